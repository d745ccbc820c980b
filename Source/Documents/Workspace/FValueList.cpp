/*
 * Collects the values a batch or table steps through for one group of samples, and hands them out
 * one after another. A group is resolved by name, its samples are walked in list order, and each
 * sample yields a block label, its name or a keyword value that is appended to the list. Names and
 * keyword values are kept distinct, which lets NextValue find its place by comparing text alone.
 * Adding does not clear earlier entries, so a caller that wants a fresh list must empty it first.
 */
#include "Source/Documents/Workspace/FValueList.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

#include <string_view>
#include <unordered_set>

namespace {

constexpr SInt16 kDuplicateSampleNamesNotice = 137;
const char* const kValueListOff = "Off";

}  // namespace

FValueList::FValueList()
{
    // Keyword values that differ only in case are different values.
    SetCaseSensitive(true);
}

FGroup* FValueList::FindIterationGroup(FWorkspace* workspace, const SString& groupName)
{
    IAnalysisHost* host = AnalysisHostOf(workspace);
    if (host == nullptr)
        return nullptr;
    if (groupName.IsEmpty())
        return host->CurrentGroup();
    FGroupMgr* groups = host->GroupManager();
    return groups != nullptr ? groups->FindByName(groupName) : nullptr;
}

SInt32 FValueList::EveryNthCount(const SString& discriminator)
{
    SInt32 n = 1;
    // A text that does not convert, and numbers such as 0 or -2, all end as 1.
    // AddValueForSampleGroup divides by this count, so it must not be zero.
    if (discriminator.CopyTo(n) != 1 || n < 1)
        n = 1;
    return n;
}

bool FValueList::AddValueForCurrentGroup(FWorkspace* workspace, const SString& attribute,
                                         const SString& discriminator)
{
    AssertMsg_(workspace != nullptr, "inWkspc");
    if (workspace == nullptr)
        return false;
    SString name;
    IAnalysisHost* host = AnalysisHostOf(workspace);
    if (FGroup* current = host != nullptr ? host->CurrentGroup() : nullptr)
        current->GetName(name);
    // Without a host or a current group the name stays empty. The call then looks for the current
    // group itself, finds none and returns false.
    return AddValueForSampleGroup(workspace, attribute, discriminator, name);
}

bool FValueList::AddValueForSampleGroup(FWorkspace* workspace, const SString& attribute,
                                        const SString& discriminator, const SString& groupName)
{
    FGroup* group = FindIterationGroup(workspace, groupName);
    if (group == nullptr)
        return false;
    // The group's list is in the order of the workspace window's samples.
    FSampleList* samples = group->GetSampleList();
    const SInt32 count = samples != nullptr ? static_cast<SInt32>(samples->GetCount()) : 0;

    if (attribute.IsEqual(SString(kText_IterateByNth))) {
        const SInt32 n = EveryNthCount(discriminator);
        // Counts only the samples that exist, so a null entry does not shift the blocks. It is
        // raised before the label is written, which makes the label 1-based: with n = 3 and seven
        // samples, the entries start with "1: ", "4: " and "7: ".
        SInt32 counter = 0;
        for (SInt32 position = 1; position <= count; ++position) {
            FSample* sample = samples->Get(position);
            if (sample == nullptr)
                continue;
            const bool startsBlock = counter % n == 0;
            ++counter;
            if (!startsBlock)
                continue;
            SString name;
            sample->GetDescriptor(name);
            SString entry;
            entry.Append(counter);
            entry.Append(": ");
            entry.Append(name);
            InsertItemAt(GetCount(), entry);
        }
        return true;
    }

    const bool bySample = attribute.IsEmpty() || attribute.IsEqualCaseless(kText_Sample);
    // The values so far, byte for byte as the list's case-sensitive
    // comparator tells them apart: a plate's thousands of samples are not
    // each looked for along the whole list.
    std::unordered_set<std::string_view> seen;
    seen.reserve(static_cast<size_t>(GetCount() + count));
    const auto view = [](const SString& s) { return std::string_view(s.Data(), static_cast<size_t>(s.Length())); };
    for (SInt32 i = 0; i < GetCount(); ++i)
        seen.insert(view(*(*this)[i]));
    for (SInt32 position = 1; position <= count; ++position) {
        FSample* sample = samples->Get(position);
        if (sample == nullptr)
            continue;
        SString value;
        if (bySample)
            sample->GetDescriptor(value);
        else if (!sample->GetKeywordValue(attribute, value, false))
            value.Clear();
        // A sample without the keyword and one whose value is empty both add nothing, so the list
        // may be shorter than the group or stay empty while the result is still true.
        if (value.IsEmpty())
            continue;
        if (seen.count(view(value)) != 0) {
            // A repeated keyword value is expected and passes silently, but a repeated sample name
            // is reported. The flag stays set for the life of this list, so the notice comes once,
            // however many names repeat.
            if (bySample && !fDuplicateNamesTold) {
                fDuplicateNamesTold = true;
                Notify(kDuplicateSampleNamesNotice, "");
            }
            continue;
        }
        InsertItemAt(GetCount(), value);
        // The view must point into the list's own entry, since value goes out of scope at the end
        // of this pass.
        seen.insert(view(*(*this)[GetCount() - 1]));
    }
    return true;
}

void FValueList::NextValue(const SString& current, SString& out)
{
    // Cleared before the search, so out must not be the same string as current.
    out.Clear();
    const SInt32 at = FindIndexOf(current);
    if (at >= 0 && at + 1 < GetCount())
        out = *(*this)[at + 1];
}

void FValueList::NextValue(const SString& current, SString& out, SInt32& hint)
{
    out.Clear();
    // For the values A, B, C and a hint of -1, asking after A searches the list, returns B and
    // sets the hint to 1. Asking after B then matches entry 1 at once and returns C with hint 2.
    // After C the result is empty and the hint is -1 again. A stale hint costs only the search.
    SInt32 at = -1;
    // The values are distinct, so an entry equal to current is its first.
    if (hint >= 0 && hint < GetCount()) {
        const SString& expected = *(*this)[hint];
        if (SString::Compare(expected.Data(), current.Data(), expected.Length(), current.Length()) == 0) at = hint;
    }
    if (at < 0) at = FindIndexOf(current);
    hint = -1;
    if (at >= 0 && at + 1 < GetCount()) {
        hint = at + 1;
        out = *(*this)[hint];
    }
}

void FValueList::FillPopup(SPopupMenu* popup)
{
    if (popup == nullptr)
        return;
    popup->RemoveAll();
    popup->Append(SString(kValueListOff));
    popup->Append(static_cast<SStringArray&>(*this));
    // "Off" is item 1, so the value at index i of the list is item i + 2.
    popup->SetMaxValue(GetCount() + 1);
}
