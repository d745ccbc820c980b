#include "Source/Sample/FSample.h"

#include "Source/FCSAndRelated/FFCSHeader.h"
#include "Source/Sample/GParameter.h"

FSample::FSample(FWorkspace* workspace) : fWorkspace(workspace) {}

FSample::~FSample()
{
    GParameter** p = fParameters.GetData();
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i) delete p[i];
}

void FSample::SetSampleID(SInt32 reserved, SInt32 batch, SInt32 sample)
{
    fSampleID.reservedID = static_cast<UInt32>(reserved);
    fSampleID.batchID = static_cast<UInt32>(batch);
    fSampleID.sampleID = static_cast<UInt32>(sample);
}

void FSample::AddParameter(GParameter* parameter, bool setSample)
{
    if (parameter == nullptr) return;
    fParameters.InsertItem(fParameters.GetCount(), parameter);
    if (setSample) parameter->SetSample(this);
}

GParameter* FSample::GetParm(SInt16 index, bool)
{
    if (index < 0 || index >= fParameters.GetCount()) return nullptr;
    return fParameters.GetData()[index];
}

SInt32 FSample::FindParmIndex(GParameter* parameter) const
{
    GParameter* const* p = fParameters.GetData();
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i)
        if (p[i] == parameter) return i;
    return -1;
}

GParameter* FSample::FindParmByName(const SString& name, bool)
{
    GParameter** p = fParameters.GetData();
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i)
        if (p[i]->IsNamed(name)) return p[i];
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i)
        if (p[i]->IsNamedNoCase(name)) return p[i];
    return nullptr;
}

bool FSample::GetKeywordValue(const SString& key, SString& value, bool noSort)
{
    value.Clear();
    if (fFCSHeader == nullptr) return false;
    return fFCSHeader->GetKeywordValue(key, value, noSort);
}
