#pragma once

// This process's memory as the kernel counts it, for the benchmarks' counters.

#include <cstring>
#include <fstream>
#include <string>

// A "/proc/self/status" field in kB ("VmRSS:", "VmHWM:"), in MiB; 0 when absent.
inline double statusMiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stod (line.substr (std::strlen (field))) / 1024.0;

    return 0.0;
}

// The resident set's peak so far.
inline double peakMiB() { return statusMiB ("VmHWM:"); }
