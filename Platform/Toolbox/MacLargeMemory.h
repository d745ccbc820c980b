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

// Fresh large blocks made on this thread while one lives are left unmapped
// rather than mapped at once: a worker that writes them later takes their
// first-use faults instead of the thread that made them.
class StLargeDataLeftUnmapped {
public:
    StLargeDataLeftUnmapped();
    ~StLargeDataLeftUnmapped();
    StLargeDataLeftUnmapped(const StLargeDataLeftUnmapped&) = delete;
    StLargeDataLeftUnmapped& operator=(const StLargeDataLeftUnmapped&) = delete;

private:
    bool fSaved;
};
