// Resident memory of this process as Linux reports it, for the benchmarks' peak figures.
#pragma once
#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status ("VmRSS:" now, "VmHWM:" the peak since the last reset), MiB.
inline double statusMiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            double kb = 0;
            in >> kb;
            return kb / 1024;
        }
        in.ignore(1 << 10, '\n');
    }
    return 0;
}
inline double peakMiB() { return statusMiB("VmHWM:"); }
// Starts a new peak (VmHWM) from the memory resident now.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
