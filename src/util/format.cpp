#include "util/format.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tv {

// Shortest decimal text that reads back to the same double, always with a decimal point:
// 130.0, 0.5, 67.5, 0.0001, 1.0e+16.
std::string format_real(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (v == 0.0) return std::signbit(v) ? "-0.0" : "0.0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // e.g. "-1.2345e+02"
    std::string out;
    if (sci.front() == '-') {
        out = "-";
        sci.remove_prefix(1);
    }
    std::size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos))
        if (c != '.') digits += c;
    std::string_view exp_text = sci.substr(epos + 1);
    bool exp_negative = exp_text.front() == '-';
    exp_text.remove_prefix(1);
    int exp = 0;
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);
    if (exp_negative) exp = -exp;

    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            std::size_t int_len = static_cast<std::size_t>(exp) + 1;
            if (digits.size() < int_len) digits.append(int_len - digits.size(), '0');
            std::string frac = digits.substr(int_len);
            out += digits.substr(0, int_len) + "." + (frac.empty() ? "0" : frac);
        } else {
            out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        }
    } else {
        out += digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0");
        std::string e = std::to_string(exp_negative ? -exp : exp);
        if (e.size() < 2) e.insert(0, "0");
        out += std::string("e") + (exp_negative ? "-" : "+") + e;
    }
    return out;
}

}  // namespace tv
