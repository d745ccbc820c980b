#pragma once
// An ordered list of samples (1-based positions, order of insertion) with a
// lookup table by sample number for the numbers below 10000, and an index by
// number for all of them, so that finding and taking out a sample cost the
// same however many are listed. The list refers to samples; it never owns or
// deletes them.
#include "Platform/Framework/LArray.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <unordered_map>
#include <vector>

class FSample;
class GParameter;
class SString;

// Sample numbers below this are found through the lookup table.
constexpr UInt32 kSampleListLookupLimit = 10000;

class FSampleList : public LArray {
public:
    FSampleList();
    // Copies the ordered list only: every search in the copy scans.
    FSampleList(FSampleList& other);
    ~FSampleList() override;
    FSampleList& operator=(const FSampleList&) = delete;

    // From the last sample to the first, deletes each sample's node in the
    // analysis tree; the samples stay listed. Every sample must have a node.
    virtual void DeleteRemainingNodes();
    // Appends (duplicates are not checked); returns the new count.
    virtual SInt32 Add(FSample* sample);
    // 1-based position, -1 when absent.
    virtual SInt32 GetIndexOf(FSample* sample);
    // Clears the sample's lookup entry and removes its first occurrence.
    virtual void TakeOut(FSample* sample);
    // By sample number alone (batch and reserved numbers are not compared).
    virtual FSample* FindByID(SampleIDT id);
    // The first sample whose attribute "Sample" equals name, ignoring case.
    virtual FSample* FindBySampleName(const SString& name);
    virtual FSample* GetFirst();
    // The sample at a 1-based position, null outside the list.
    virtual FSample* Get(SInt32 index);
    // The first parameter of that name in any sample, in list order.
    virtual GParameter* FirstParameterOfName(SString& name);
    // Appends every sample, in list order (the array is not cleared).
    virtual void Convert(TSArray<FSample*>& out);
    // Gives a sample a new identity; a listed sample's lookup entry moves
    // with it.
    void Renumber(FSample* sample, SampleIDT id);

    // Entries of the lookup table (for checks of the invariant).
    SInt32 GetLookupCount() const { return fLookup.GetCount(); }
    FSample* GetLookupEntry(SInt32 number) const;

private:
    void EnterInLookup(FSample* sample);
    // Points the entry of number at the first listed sample of that number,
    // or clears it.
    void RefillLookup(UInt32 number);
    // The first listed sample of that number, null for none.
    FSample* FirstOfNumber(UInt32 number);
    // The index: each listed occurrence filed under the number it had when
    // it was listed (or renumbered here), in list order. Files the sample's
    // occurrences under number, and one more when another.
    void File(FSample* sample, UInt32 number, bool another);
    // False when the sample was not filed under that number.
    bool Unfile(FSample* sample, UInt32 number);

    TSArray<FSample*> fLookup;
    // A copy starts without the index: its searches scan.
    bool fIndexed = true;
    std::unordered_map<UInt32, std::vector<FSample*>> fByNumber;
    std::unordered_map<FSample*, UInt32> fFiledNumber;
};
