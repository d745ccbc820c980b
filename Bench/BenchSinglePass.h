#pragma once
// Whether a benchmark runs as its ctest entry runs it: one pass
// (--benchmark_min_time=0) to keep it from rotting, not to measure. Such a
// pass may use smaller inputs than a measurement.
#include <cstring>

inline bool IsSinglePass(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--benchmark_min_time=0") == 0 || std::strcmp(argv[i], "--benchmark_min_time=0s") == 0)
            return true;
    return false;
}
