// The realias list: samples whose data files were located anew, so that
// other missing files are looked for near theirs.
#include "Source/Documents/Workspace/FWorkspace.h"

#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspaceXMLNames.h"

bool FWorkspace::GetRealiasedSampleFSpec(FSSpec& out, SInt16 index, SInt16 criterion)
{
    if (index < 0 || index >= GetNRealiases()) return false;
    FSample* sample = fSampleMgr != nullptr ? fSampleMgr->GetSample(fRealiases[index]) : nullptr;
    if (sample != nullptr) out = sample->GetFSSpec();
    fLastRealiasIndex = index;
    fLastRealiasCriterion = criterion;
    return sample != nullptr;
}

void FWorkspace::AddNewRealiasedSampleID(SampleIDT id)
{
    for (SInt32 i = 0; i < fRealiases.GetCount(); ++i) {
        if (fRealiases[i].sampleID == id.sampleID) {
            fRealiases.DeleteItem(i);
            break;
        }
    }
    fRealiases.InsertItem(fRealiases.GetCount(), id);
}

SXMLElement* FWorkspace::SaveRealiasingToXML() const
{
    if (fRealiases.GetCount() == 0) return nullptr;
    auto* element = new SXMLElement(SString(XMLElem_WS_Realiases), fRealiases.GetCount());
    for (SInt32 i = 0; i < fRealiases.GetCount(); ++i) element->AddElement(fRealiases[i].StreamToXMLAsElement());
    return element;
}

SInt32 FWorkspace::GetRealiasingFromXML(SXMLElement* element)
{
    if (element == nullptr) return 0;
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(XMLAttr_SampleIDT, child) != nullptr) {
        SampleIDT id;
        // Missing or odd parts read as 0; the entry is kept as it stands.
        id.StreamFromXMLAsElement(child);
        fRealiases.InsertItem(fRealiases.GetCount(), id);
    }
    return 0;
}
