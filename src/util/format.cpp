/*
 * Turns doubles, booleans and lists of strings into text, and reads decimal text back into a
 * double. format_real starts from the shortest round-trip scientific form of std::to_chars and
 * places the decimal point itself. append_fixed and round_to_places share to_chars' correctly
 * rounded fixed form, so a rounded value equals its printed text. parse_real accepts blanks, a
 * sign, inf, infinity or nan in any case, and digits with single underscores, and it hands only
 * plain decimal text to strtod.
 */
#include "util/format.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tv {

// Shortest decimal text that reads back to the same double, with a decimal point in plain form
// (130.0, 0.5, 0.0001) and exponent form outside 1e-4..1e16 (1e+16, 1.5e-07).
std::string format_real(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);  // shortest round trip
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits += c;
    int exp = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);

    const int n = static_cast<int>(digits.size());
    // Tracing examples: 130.0 gives "1.3e+02", digits "13" and point 3, so the second branch pads
    // it to "130.0". 0.0001 gives "1e-04" and point -3, so it becomes "0.0001". Zero gives "0.0".
    // 1e16 has point 17 and stays in exponent form.
    const int point = exp + 1;  // digits before the decimal point
    if (point > -4 && point <= 16) {
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (point >= n) {
            out += digits;
            out.append(static_cast<std::size_t>(point - n), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(point));
            out += '.';
            out.append(digits, static_cast<std::size_t>(point));
        }
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1);
        }
        const int a = exp < 0 ? -exp : exp;
        out += exp < 0 ? "e-" : "e+";
        // The exponent keeps at least two digits, as in 1.5e-07.
        if (a < 10) out += '0';
        out += std::to_string(a);
    }
    return out;
}

std::string format_fixed(double x, int places) {
    std::string out;
    append_fixed(out, x, places);
    return out;
}

void append_fixed(std::string& out, double x, int places) {
    // places is clamped to 0..40. The 400-byte buffer then holds the largest finite double's 309
    // integer digits plus sign, point and 40 places.
    places = places < 0 ? 0 : (places > 40 ? 40 : places);
    if (!std::isfinite(x)) {
        out += format_real(x);
        return;
    }
    // Fixed notation is correctly rounded from the exact binary value, ties to even.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, places);
    out.append(buf, res.ptr);
}

double round_to_places(double x, int places) {
    if (!std::isfinite(x)) return x;
    // Rounds through the same fixed text that is printed. For example, 2.675 is stored just below
    // 2.675, so two places give 2.67, as format_fixed shows.
    const std::string text = format_fixed(x, places);
    double v = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

long long round_to_even_int(double x) {
    if (std::isnan(x)) return 0;
    // The default rounding mode rounds halves to even.
    const double r = std::nearbyint(x);
    // A rounded value at or beyond the long long bounds is clamped to LLONG_MAX or LLONG_MIN
    // instead of being converted.
    if (r >= 9.2233720368547758e18) return LLONG_MAX;
    if (r <= -9.2233720368547758e18) return LLONG_MIN;
    return static_cast<long long>(r);
}

std::string format_number(double x) {
    // Whole values under 1e15 in magnitude print without a point: 3.0 gives "3" and -0.0 gives
    // "0", while 2.5 goes to format_real.
    if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15) return std::to_string(static_cast<long long>(x));
    return format_real(x);
}

std::string format_bool(bool b) { return b ? "True" : "False"; }

namespace {

// Items are separated by ", " inside the pair; an empty list gives just "[]" or "()".
std::string joined(std::initializer_list<std::string> items, char open, char close) {
    std::string out(1, open);
    bool first = true;
    for (const std::string& s : items) {
        if (!first) out += ", ";
        out += s;
        first = false;
    }
    out += close;
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_lower(std::string_view s, std::string_view word) {
    if (s.size() != word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (lower(s[i]) != word[i]) return false;
    return true;
}

// Copies a run of digits with single underscores between them from s[i...] into out; returns the
// number of digits copied, or -1 when an underscore is misplaced.
int digit_run(std::string_view s, std::size_t& i, std::string& out) {
    // An underscore is skipped only after a digit of this run and before another digit. So "1_000"
    // copies 1000, while "_1", "1__0" and "1_" stop at the underscore and leave it for the caller
    // to reject.
    int n = 0;
    while (i < s.size()) {
        if (is_digit(s[i])) {
            out += s[i++];
            ++n;
        } else if (s[i] == '_' && n > 0 && i + 1 < s.size() && is_digit(s[i + 1])) {
            ++i;
        } else {
            break;
        }
    }
    return n;
}

}  // namespace

std::string format_list(std::initializer_list<std::string> items) { return joined(items, '[', ']'); }
std::string format_tuple(std::initializer_list<std::string> items) { return joined(items, '(', ')'); }

std::optional<double> parse_real(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The sign applies to infinity; a sign before nan is accepted and ignored.
    if (equals_lower(text, "inf") || equals_lower(text, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (equals_lower(text, "nan")) return std::nan("");

    std::string clean;
    std::size_t i = 0;
    const int whole = digit_run(text, i, clean);
    int frac = 0;
    if (i < text.size() && text[i] == '.') {
        clean += '.';
        ++i;
        frac = digit_run(text, i, clean);
    }
    // At least one digit is needed on one side of the point or the other: ".5" and "5." are read,
    // but "." and "" are not.
    if (whole + frac == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        clean += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
        if (digit_run(text, i, clean) == 0) return std::nullopt;
    }
    // Anything left over, such as a second point or trailing letters, rejects the whole text.
    if (i != text.size()) return std::nullopt;
    // The text is plain decimal by now, so strtod reads it exactly (out of range: inf or 0).
    const double v = std::strtod(clean.c_str(), nullptr);
    return negative ? -v : v;
}

}  // namespace tv
