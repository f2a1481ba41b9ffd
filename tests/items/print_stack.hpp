#pragma once
// Readable stacks in test failure messages: [id, count] or [id, 1, uses].

#include "items/stack.hpp"

#include <ostream>

namespace tv {

inline void PrintTo(const Stack& s, std::ostream* os) {
    *os << "[" << s.id << ", " << s.count;
    if (s.durability) *os << ", " << *s.durability;
    *os << "]";
}

}  // namespace tv
