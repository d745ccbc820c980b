#pragma once
// NewHandle and NewPtr for bulk data such as event arrays and file buffers:
// blocks of about kLargeDataBlock bytes and more start on a 2 MiB boundary
// and ask for transparent huge pages, so that first use faults once per
// 2 MiB instead of once per 4 KiB. They are disposed and resized as any
// other block of MacMemory. A disposed large handle's block (4 KiB or more)
// is kept for a later one it fits with at most a quarter to spare (within a
// bound) until memory runs short or ReleaseKeptLargeDataBlocks gives them back
// (with the small pointer blocks the calling thread keeps).
#include "Platform/Toolbox/MacTypes.h"

#include <cstddef>
#include <vector>

constexpr Size kLargeDataBlock = 2 * 1024 * 1024;

// Under the address sanitizer every disposed block goes back at once, so
// that a use after disposal is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepsDisposedLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepsDisposedLargeBlocks = false;
#else
constexpr bool kKeepsDisposedLargeBlocks = true;
#endif
#else
constexpr bool kKeepsDisposedLargeBlocks = true;
#endif

Handle NewLargeDataHandle(Size byteCount);
Ptr NewLargeDataPtr(Size byteCount);
void ReleaseKeptLargeDataBlocks();

// A fresh large block left unmapped (StLargeDataLeftUnmapped).
struct UnmappedLargeBlock {
    void* p;
    size_t n;
};

// Fresh large blocks made on this thread while one lives are left unmapped
// rather than mapped at once: the thread that writes them later maps them,
// through MapLargeDataForWriting with the blocks listed in *made (when
// given), or takes their first-use faults.
class StLargeDataLeftUnmapped {
public:
    explicit StLargeDataLeftUnmapped(std::vector<UnmappedLargeBlock>* made = nullptr);
    ~StLargeDataLeftUnmapped();
    StLargeDataLeftUnmapped(const StLargeDataLeftUnmapped&) = delete;
    StLargeDataLeftUnmapped& operator=(const StLargeDataLeftUnmapped&) = delete;

private:
    bool fSaved;
    std::vector<UnmappedLargeBlock>* fSavedList;
};

// Maps the pages of blocks left unmapped for writing, one call a block, on
// any thread. It changes no byte, so a block disposed of since costs at most
// the mapping.
void MapLargeDataForWriting(const UnmappedLargeBlock* blocks, size_t count);
