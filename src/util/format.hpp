#pragma once
// Number text shared by the options file, the save files and the developer hooks.

#include <string>

namespace tv {

// Shortest decimal text that reads back to the same double, always with a decimal point:
// 130.0, 0.5, 67.5, 0.0001; very large and small values in exponent form (1e+16, 1.5e-07).
std::string format_real(double v);

}  // namespace tv
