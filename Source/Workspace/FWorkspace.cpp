#include "Source/Workspace/FWorkspace.h"

#include "Platform/Toolbox/DateTimeUtils.h"
#include "Source/Groups/FGroupMgr.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <atomic>
#include <ctime>

namespace {
// Distinct even for workspaces made within the same second.
std::atomic<UInt32> sLastCreationTime{0};

UInt32 NewCreationTime()
{
    // Seconds since 1904, as the workspace files store it.
    UInt32 now = static_cast<UInt32>(std::time(nullptr)) + kQySecondsFrom1904To1970;
    UInt32 last = sLastCreationTime.load();
    UInt32 next;
    do {
        next = now > last ? now : last + 1;
    } while (!sLastCreationTime.compare_exchange_weak(last, next));
    return next;
}
}  // namespace

FWorkspace::FWorkspace() : fCreationTime(NewCreationTime()), fPreferences(new GenericPreferences)
{
    fPreferences->SetSource(gPrefsMgr);
    fSampleWidget = new FSampleTwistWidget(this);
    fGroupMgr = new FGroupMgr(this);
    fSampleMgr = new FSampleMgr(this);
}

FWorkspace::~FWorkspace()
{
    // The manager deletes the samples' nodes, which still reach the outline.
    delete fSampleMgr;
    delete fGroupMgr;
    delete fSampleWidget;
    delete fPreferences;
}

void FWorkspace::AddNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool sorted)
{
    fSampleWidget->InsertNodeElement(node, parent, sorted);
}

FGroup* FWorkspace::GetCurrentGroup() const
{
    return fCurrentGroup != nullptr ? fCurrentGroup : fGroupMgr->AllSamplesGroup();
}

FSample* FWorkspace::FindSampleByID(SampleIDT id) const
{
    return fSampleMgr != nullptr ? fSampleMgr->GetSample(id) : nullptr;
}

void FWorkspace::AddStainChannelName(const SString& name)
{
    if (name.IsBlank()) return;
    fStainChannelNames.AddUnique(name);
}

void FWorkspace::SampleAttributesModified(FSample*) {}

void FWorkspace::AddFCSHeader(FFCSHeader* header) { fKeywords.AddHeader(header); }

void FWorkspace::AddNewRealiasedSampleID(SampleIDT id, const FSSpec& file)
{
    for (auto it = fRealiases.begin(); it != fRealiases.end(); ++it) {
        if (it->id.reservedID == id.reservedID && it->id.batchID == id.batchID &&
            it->id.sampleID == id.sampleID) {
            fRealiases.erase(it);
            break;
        }
    }
    fRealiases.push_back(Realias{id, file});
}

bool FWorkspace::GetRealiasedSampleFSpec(FSSpec& out, SInt16 index, SInt16 criterion)
{
    if (index < 0 || index >= GetNRealiases()) return false;
    out = fRealiases[static_cast<size_t>(index)].file;
    fRealiasIndex = index;
    fRealiasCriterion = criterion;
    return true;
}
