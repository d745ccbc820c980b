#pragma once
// Orders sample rows (items: FSampleNode pointers) by the workspace's sort
// criteria, the most significant first.
#include "Platform/Framework/LComparator.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/ListsAndIterators/TSArray.h"

class FSampleNodeListComparator : public LComparator {
public:
    // The criteria stay the caller's.
    explicit FSampleNodeListComparator(TSArray<SVColumn>* criteria) : fCriteria(criteria) {}
    ~FSampleNodeListComparator() override;

    // The first criterion on which the two rows differ decides; 0 without
    // criteria or when every criterion ties.
    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    LComparator* Clone() override;

private:
    TSArray<SVColumn>* fCriteria;
};
