#include "Source/Sample/FSampleList.h"

#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

FSampleList::FSampleList() : LArray(sizeof(FSample*)) {}

FSampleList::FSampleList(FSampleList& other) : LArray(other) {}

FSampleList::~FSampleList() = default;

FSample* FSampleList::GetLookupEntry(SInt32 number) const
{
    return number >= 0 && number < fLookup.GetCount() ? fLookup[number] : nullptr;
}

void FSampleList::EnterInLookup(FSample* sample)
{
    const UInt32 number = sample->GetSampleID().sampleID;
    if (number >= kSampleListLookupLimit) return;
    while (static_cast<UInt32>(fLookup.GetCount()) <= number)
        fLookup.InsertItem(fLookup.GetCount(), static_cast<FSample*>(nullptr));
    fLookup[static_cast<SInt32>(number)] = sample;
}

void FSampleList::RefillLookup(UInt32 number)
{
    if (number >= static_cast<UInt32>(fLookup.GetCount())) return;
    FSample* found = nullptr;
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()) && found == nullptr; ++i) {
        FSample* s = Get(i);
        if (s != nullptr && s->GetSampleID().sampleID == number) found = s;
    }
    fLookup[static_cast<SInt32>(number)] = found;
}

void FSampleList::DeleteRemainingNodes()
{
    for (ArrayIndexT i = static_cast<ArrayIndexT>(GetCount()); i >= 1; --i) {
        // Deleting a node may take its sample out of this list.
        if (i > static_cast<ArrayIndexT>(GetCount())) continue;
        FSample* sample = Get(i);
        if (sample != nullptr && sample->GetNode() != nullptr) sample->GetNode()->Delete();
    }
}

SInt32 FSampleList::Add(FSample* sample)
{
    AddItem(&sample, sizeof(FSample*));
    if (sample != nullptr) EnterInLookup(sample);
    return static_cast<SInt32>(GetCount());
}

SInt32 FSampleList::GetIndexOf(FSample* sample)
{
    const ArrayIndexT index = FetchIndexOf(&sample, sizeof(FSample*));
    return index == index_Bad ? -1 : static_cast<SInt32>(index);
}

void FSampleList::TakeOut(FSample* sample)
{
    for (SInt32 i = 0; i < fLookup.GetCount(); ++i) {
        if (fLookup[i] == sample) {
            fLookup[i] = nullptr;
            break;
        }
    }
    Remove(&sample, sizeof(FSample*));
    // Another listed sample of that number (or this one listed twice) takes
    // the entry.
    if (sample != nullptr) RefillLookup(sample->GetSampleID().sampleID);
}

FSample* FSampleList::FindByID(SampleIDT id)
{
    if (id.sampleID < static_cast<UInt32>(fLookup.GetCount()))
        return fLookup[static_cast<SInt32>(id.sampleID)];
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        FSample* s = Get(i);
        if (s != nullptr && s->GetSampleID().sampleID == id.sampleID) return s;
    }
    return nullptr;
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
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) out.InsertItem(out.GetCount(), Get(i));
}

void FSampleList::Renumber(FSample* sample, SampleIDT id)
{
    const UInt32 old = sample->GetSampleID().sampleID;
    sample->SetSampleID(id);
    if (GetIndexOf(sample) < 0) return;
    RefillLookup(old);
    EnterInLookup(sample);
}
