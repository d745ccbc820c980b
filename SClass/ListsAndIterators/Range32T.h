#pragma once
// A start and length (text selections), and a pair of them. A length of
// 0x80000000 marks an empty range; readers treat a length below 1 as empty.
#include "Platform/Toolbox/MacTypes.h"

struct Range32T {
    static constexpr SInt32 kEmptyLength = static_cast<SInt32>(0x80000000u);

    SInt32 start = 0;
    SInt32 length = kEmptyLength;

    constexpr Range32T() = default;
    constexpr Range32T(SInt32 s, SInt32 len) : start(s), length(len) {}

    // Negative lengths throw paramErr (-50); 0 stores the empty marker.
    void SetLength(SInt32 len);
    bool IsEmpty() const { return length < 1; }

    static const Range32T sUndefined;   // start 0, length -1
    static const Range32T sAll;         // start 0, length 0x7FFFFFFF
};

struct Domain32T {
    Range32T first;
    Range32T second;

    constexpr Domain32T() = default;
    constexpr Domain32T(const Range32T& a, const Range32T& b) : first(a), second(b) {}

    static const Domain32T sAll;
    static const Domain32T sUndefined;
};
