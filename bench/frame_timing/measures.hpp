// What the timing harnesses measure a running game by: wall and CPU time, the process's resident
// memory and its peak, and the median and largest of a series.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace tv::timing {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// CPU time of the calling thread.
inline double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A field of /proc/self/status in MB ("VmHWM:", "VmRSS:").
inline double status_mb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string k, unit;
    double kb = 0.0;
    while (in >> k) {
        if (k == key) {
            in >> kb >> unit;
            return kb / 1024.0;
        }
    }
    return 0.0;
}

// Makes the peak resident memory start again from the present one.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double largest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

}  // namespace tv::timing
