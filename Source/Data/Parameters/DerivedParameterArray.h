#pragma once
// The stored array of derived-parameter records: variable-sized items whose
// numeric fields are big-endian on disk.
#include "SClass/ListsAndIterators/SwappableArrays.h"

class DerivedParameterArray : public SwappableVariableArray {
public:
    DerivedParameterArray(LComparator* comparator, unsigned char keepSorted)
        : SwappableVariableArray(comparator, keepSorted) {}
    DerivedParameterArray(const DerivedParameterArray& other) = default;

    // Logs the milestone "Derived parameters array." first.
    void WriteSelf(SCommonStreamIO& stream) const override;

protected:
    void SwapItem(char* item, UInt32 size) const override;
};
