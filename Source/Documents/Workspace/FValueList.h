#pragma once
// The iteration values of a group: what a batch layout shows one page of per
// value, and what a table makes one row of per value.
//   "*IterateByNth*"  one value per block of N consecutive samples, written
//                     "k: name" (k the 1-based position of the block's first
//                     sample, name that sample's);
//   "Sample" or ""    one value per sample name (a repeated name once);
//   any other text    the keyword's distinct non-empty values.
// Samples are visited in the order of the workspace window's sample list.
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

class FGroup;
class FWorkspace;
class SPopupMenu;

class FValueList : public SStringArray {
public:
    FValueList();
    ~FValueList() override = default;

    // The values of the current group.
    virtual bool AddValueForCurrentGroup(FWorkspace* workspace, const SString& attribute,
                                         const SString& discriminator);
    // Appends the values of the group named groupName (the current group
    // when the name is empty); false, adding nothing, without a workspace
    // or without such a group.
    virtual bool AddValueForSampleGroup(FWorkspace* workspace, const SString& attribute,
                                        const SString& discriminator, const SString& groupName);
    // The entry after current; empty when current is the last one or not
    // in the list.
    virtual void NextValue(const SString& current, SString& out);
    // The same, looking first at the entry at hint (where current is
    // expected, e.g. the entry this list handed out last); hint becomes the
    // index of the entry handed out, -1 when there is none.
    void NextValue(const SString& current, SString& out, SInt32& hint);
    // "Off", then the values; the pop-up's maximum is their count + 1.
    virtual void FillPopup(SPopupMenu* popup);

    // The group named groupName, or the current group for an empty name.
    static FGroup* FindIterationGroup(FWorkspace* workspace, const SString& groupName);
    // N of "*IterateByNth*": the discriminator as a number, at least 1.
    static SInt32 EveryNthCount(const SString& discriminator);

private:
    bool fDuplicateNamesTold = false;
};
