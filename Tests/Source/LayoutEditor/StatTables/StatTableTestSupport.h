#pragma once
// Helpers of the layout statistic table's tests.
#include "SClass/ListsAndIterators/SwappableArrays.h"

#include <vector>

// The entries of a list of sizes, in order.
inline std::vector<SInt32> StatTableSizes(SwappableSInt32Array& list)
{
    std::vector<SInt32> out;
    for (UInt32 i = 1; i <= list.GetCount(); ++i) {
        SInt32 v = 0;
        list.FetchItemAt(ArrayIndexT(i), &v);
        out.push_back(v);
    }
    return out;
}
