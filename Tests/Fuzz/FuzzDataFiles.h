#pragma once
// What the targets reading data files share: the reader's workers on a
// pool, event storage bounded, and the input written where the reader
// finds it.
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

inline void InstallReadingPool()
{
    RegisterFCSWorkerFunctions();
    gMPTaskController = new MPTaskController(true);
    // Event storage sized by a hostile $TOT must fail, not exhaust the machine.
    SetAllocationLimitForTesting(256 << 20);
}

// The input as a file of this process (in memory where the system has
// it); its path, or "" when it could not be written.
inline std::string WriteDataFile(const char* stem, const uint8_t* data, size_t size)
{
    static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string path = dir + "/" + stem + "-" + std::to_string(getpid()) + ".fcs";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return std::string();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

}  // namespace fuzz
