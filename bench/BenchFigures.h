#pragma once

// What the benchmarks measure with: medians, and this process's memory from /proc/self/status.

#include <algorithm>
#include <malloc.h>
#include <fstream>
#include <string>
#include <vector>

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

inline double residentMiB()
{
    return double(statusKiB("VmRSS")) / 1024.0;
}

// The peak of resident memory that work adds, in MiB: memory the allocator keeps is given back
// and the kernel's high-water mark is reset first.
template<typename F> double extraPeakMiB(F &&work)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS");
    work();
    return double(statusKiB("VmHWM") - before) / 1024.0;
}
