/*
 * Keeps an ordered list of sample pointers and finds samples by number, name or parameter. List
 * positions start at 1, while fLookup is a table from 0 whose slot is the sample number. When
 * fIndexed is set, two maps run alongside: fByNumber holds the samples filed under a number,
 * fFiledNumber the number a sample was filed under. Add, TakeOut and Renumber keep list, table and
 * maps in step, so a listed sample's number should change through Renumber.
 */
#include "Source/Data/Sample/FSampleList.h"

#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

FSampleList::FSampleList() : LArray(sizeof(FSample*)) {}

// The maps are not carried over, so the index is off in the copy and File and Unfile do nothing
// there.
FSampleList::FSampleList(FSampleList& other) : LArray(other), fIndexed(false) {}

FSampleList::~FSampleList() = default;

FSample* FSampleList::GetLookupEntry(SInt32 number) const
{
    return number >= 0 && number < fLookup.GetCount() ? fLookup[number] : nullptr;
}

void FSampleList::EnterInLookup(FSample* sample)
{
    const UInt32 number = sample->GetSampleID().sampleID;
    // Keeps one large number from growing the table without bound; FindByID searches for such
    // samples instead.
    if (number >= kSampleListLookupLimit) return;
    // Pads the gap with null: number 5 in an empty table makes slots 0 to 5.
    while (static_cast<UInt32>(fLookup.GetCount()) <= number)
        fLookup.InsertItem(fLookup.GetCount(), static_cast<FSample*>(nullptr));
    // The latest sample entered takes the slot, even if another one has the same number.
    fLookup[static_cast<SInt32>(number)] = sample;
}

void FSampleList::RefillLookup(UInt32 number)
{
    if (number >= static_cast<UInt32>(fLookup.GetCount())) return;
    // Becomes null when no listed sample has this number any more.
    fLookup[static_cast<SInt32>(number)] = FirstOfNumber(number);
}

FSample* FSampleList::FirstOfNumber(UInt32 number)
{
    if (fIndexed) {
        auto found = fByNumber.find(number);
        // The front is the sample filed earliest under this number, which need not be the first in
        // list order.
        return found == fByNumber.end() || found->second.empty() ? nullptr : found->second.front();
    }
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        FSample* s = Get(i);
        if (s != nullptr && s->GetSampleID().sampleID == number) return s;
    }
    return nullptr;
}

// With another set, one more occurrence is filed; without it, existing occurrences only move to
// the new number.
void FSampleList::File(FSample* sample, UInt32 number, bool another)
{
    if (!fIndexed || sample == nullptr) return;
    auto filed = fFiledNumber.find(sample);
    if (filed != fFiledNumber.end() && filed->second != number) {
        // Filed under another number: every occurrence moves.
        const UInt32 old = filed->second;
        std::vector<FSample*>& entries = fByNumber[old];
        size_t moved = 0;
        for (size_t i = 0; i < entries.size();)
            if (entries[i] == sample) {
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                ++moved;
            } else {
                ++i;
            }
        if (entries.empty()) fByNumber.erase(old);
        std::vector<FSample*>& now = fByNumber[number];
        // A sample listed twice has two entries here, so both are put back under the new number.
        now.insert(now.end(), moved, sample);
    }
    fFiledNumber[sample] = number;
    if (another) fByNumber[number].push_back(sample);
}

bool FSampleList::Unfile(FSample* sample, UInt32 number)
{
    if (!fIndexed || sample == nullptr) return false;
    auto found = fByNumber.find(number);
    if (found == fByNumber.end()) return false;
    std::vector<FSample*>& entries = found->second;
    bool removed = false, more = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] != sample) continue;
        if (removed) {
            more = true;
            break;
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
        // Stays on the same position after the erase; at 0 the unsigned index wraps and ++i brings
        // it back to 0. For {A, B, A}, the first A goes and the second sets more.
        --i;
    }
    if (entries.empty()) fByNumber.erase(found);
    // The filed number stays while another occurrence remains; TakeOut relies on this to tell
    // whether the sample was listed once.
    if (removed && !more) fFiledNumber.erase(sample);
    return removed;
}

void FSampleList::DeleteRemainingNodes()
{
    // Runs backwards because the list shrinks as samples go.
    for (ArrayIndexT i = static_cast<ArrayIndexT>(GetCount()); i >= 1; --i) {
        // Deleting a node may take its sample out of this list.
        if (i > static_cast<ArrayIndexT>(GetCount())) continue;
        FSample* sample = Get(i);
        if (sample != nullptr && sample->GetOwner() != nullptr) {
            sample->GetOwner()->DeleteOwner();
        } else if (sample != nullptr && sample->GetNodeReferenceCount() <= 0) {
            // No node holds it (a workspace read that stopped before every
            // sample had one): nothing else frees it.
            TakeOut(sample);
            sample->DeleteExec();
        }
    }
}

SInt32 FSampleList::Add(FSample* sample)
{
    AddItem(&sample, sizeof(FSample*));
    if (sample != nullptr) {
        EnterInLookup(sample);
        File(sample, sample->GetSampleID().sampleID, true);
    }
    return static_cast<SInt32>(GetCount());
}

SInt32 FSampleList::GetIndexOf(FSample* sample)
{
    // The index can rule out an unlisted sample without a scan.
    if (fIndexed && sample != nullptr && fFiledNumber.find(sample) == fFiledNumber.end()) return -1;
    const ArrayIndexT index = FetchIndexOf(&sample, sizeof(FSample*));
    return index == index_Bad ? -1 : static_cast<SInt32>(index);
}

void FSampleList::TakeOut(FSample* sample)
{
    const UInt32 number = sample != nullptr ? sample->GetSampleID().sampleID : 0;
    auto filed = fIndexed && sample != nullptr ? fFiledNumber.find(sample) : fFiledNumber.end();
    const bool isFiled = filed != fFiledNumber.end();
    // The sample's own number may differ from the one it was filed under, so both slots are tried
    // below.
    const UInt32 filedNumber = isFiled ? filed->second : number;
    // The entry that points at the sample is the one of the number it was
    // listed under; a list without index searches the table for it.
    bool cleared = false;
    for (UInt32 slot : {filedNumber, number}) {
        if (!cleared && slot < static_cast<UInt32>(fLookup.GetCount()) && fLookup[static_cast<SInt32>(slot)] == sample) {
            fLookup[static_cast<SInt32>(slot)] = nullptr;
            cleared = true;
        }
    }
    for (SInt32 i = 0; !cleared && !fIndexed && i < fLookup.GetCount(); ++i) {
        if (fLookup[i] == sample) {
            fLookup[i] = nullptr;
            cleared = true;
        }
    }
    ArrayIndexT index = index_Bad;
    if (isFiled) {
        Unfile(sample, filedNumber);
        // Listed once: closing takes samples out from the end, so look there.
        if (fFiledNumber.find(sample) == fFiledNumber.end()) {
            for (ArrayIndexT i = static_cast<ArrayIndexT>(GetCount()); i >= 1 && index == index_Bad; --i)
                if (Get(i) == sample) index = i;
        } else {
            index = FetchIndexOf(&sample, sizeof(FSample*));
        }
    } else if (!fIndexed || sample == nullptr) {
        index = FetchIndexOf(&sample, sizeof(FSample*));
    }
    // Removal comes before the refill, or a scan could find this same occurrence again.
    if (index != index_Bad) RemoveItemsAt(1, index);
    // Another listed sample of that number (or this one listed twice) takes
    // the entry.
    if (sample != nullptr) RefillLookup(number);
}

FSample* FSampleList::FindByID(SampleIDT id)
{
    // Within the table an empty slot is the answer: null is returned without a search.
    if (id.sampleID < static_cast<UInt32>(fLookup.GetCount()))
        return fLookup[static_cast<SInt32>(id.sampleID)];
    return FirstOfNumber(id.sampleID);
}

FSample* FSampleList::FindBySampleName(const SString& name)
{
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        FSample* s = Get(i);
        if (s != nullptr && s->AttributeValueMatch(kText_Sample, name)) return s;
    }
    return nullptr;
}

FSample* FSampleList::GetFirst() { return Get(1); }

FSample* FSampleList::Get(SInt32 index)
{
    FSample* sample = nullptr;
    if (!FetchItemAt(index, &sample)) return nullptr;
    return sample;
}

GParameter* FSampleList::FirstParameterOfName(SString& name)
{
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        FSample* s = Get(i);
        if (s == nullptr) continue;
        if (GParameter* p = s->FindParmByName(name, false)) return p;
    }
    return nullptr;
}

void FSampleList::Convert(TSArray<FSample*>& out)
{
    // Appends to whatever out already holds, null items included.
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) out.InsertItem(out.GetCount(), Get(i));
}

void FSampleList::Renumber(FSample* sample, SampleIDT id)
{
    const UInt32 old = sample->GetSampleID().sampleID;
    sample->SetSampleID(id);
    // An unlisted sample still gets its new number, but table and maps stay untouched.
    if (GetIndexOf(sample) < 0) return;
    // Must precede the refill: going from 3 to 7, the index would otherwise still offer this
    // sample for slot 3.
    File(sample, id.sampleID, false);
    RefillLookup(old);
    EnterInLookup(sample);
}
