#pragma once
// Number and value text shared by the options file, the save files, the debug text and the
// developer hooks' check lines.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

// Shortest decimal text that reads back to the same double, always with a decimal point:
// 130.0, 0.5, 67.5, 0.0001; very large and small values in exponent form (1e+16, 1.5e-07).
std::string format_real(double v);

// x with exactly `places` decimals, correctly rounded from its exact binary value, exact ties
// to the even digit: (2.675, 2) -> "2.67", (0.125, 2) -> "0.12", (2.5, 0) -> "2", (-0.4, 0) -> "-0".
std::string format_fixed(double x, int places);
// The same appended to `out`: no allocation while `out` has room (for a finite x).
void append_fixed(std::string& out, double x, int places);

// x rounded to `places` decimals (0 and up), exact ties to even, as the nearest double:
// (1000.05, 1) -> 1000.0, (2.675, 2) -> 2.67, (1.0005, 3) -> 1.0.
double round_to_places(double x, int places);

// x rounded to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Values beyond the range of long long saturate; NaN gives 0.
long long round_to_even_int(double x);

// A real that holds an integer as an integer ("120"), any other through format_real ("12.5").
std::string format_number(double x);

// "True" or "False".
std::string format_bool(bool b);

// Elements joined by ", " inside square brackets ("[1, 1]") or parentheses ("(120, 167, 255)").
std::string format_list(std::initializer_list<std::string> items);
std::string format_tuple(std::initializer_list<std::string> items);

// A decimal number: blanks around it allowed, an optional sign, digits with an optional fraction
// and exponent (".5" and "5." too), single underscores between digits ("1_000"). Hexadecimal and
// other text give nothing; "inf", "infinity" and "nan" (any case) parse to values that are not
// finite.
std::optional<double> parse_real(std::string_view text);

}  // namespace tv
