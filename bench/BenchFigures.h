// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the benchmarks measure with: medians, and this process's memory from /proc/self/status.

#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median of the ratios a[i] / b[i] of pairs measured one right after the other.
inline double medianRatio(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return median(ratios);
}

// The first three fields of /proc/loadavg (1, 5 and 15 minutes), for the figures' context.
inline std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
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
