#pragma once
// Feeds a text field as the keyboard does: a step "#name" is a key, handed to type_char (the
// field's controls, "#backspace"); any other step is typed text, handed to type_text.

#include <string>
#include <string_view>
#include <vector>

template <class Field>
void feed(Field& field, const std::vector<std::string>& steps) {
    for (const std::string& s : steps) {
        if (s.size() > 1 && s[0] == '#') field.type_char(std::string_view(s).substr(1));
        else field.type_text(s);
    }
}
