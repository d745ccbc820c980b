/*
 * Builds, identifies and tears down a sample, and runs the tasks queued for it. Each constructor
 * goes through Init first, then fills in the file or the record and parameters, which the sample
 * owns from then on. Parameters, histogram columns and the record's parameterCount share one
 * index, so they are set up together. Background work arrives at ExecuteTask, which dispatches on
 * the task code and disposes of the task's data handle or hands it on. The workspace host and the
 * owner may both be null, and the code here tests for that before using them.
 */
#include "Source/Data/Sample/FSample.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "Source/Data/Parameters/DerivedParameterArray.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MemoryMgmt/SSlabPool.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSampleValidityCheck.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Sample/GEvNumParameter.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/USampleConcatenation.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <cstring>

const SString kSampleURL("#File_URL");
const SString kSampleURLServer("#File_RemoteServer");
const SString kSampleURLPath("#File_RemotePath");
const SString sQY_ParentDirectory("QY_ParentDirectory");
const SString sQY_CXPScaleCorrection("QY_CXPScaleCorrection");
const SString kText_Sample("Sample");
const SString kOpenFormula("{{");
const SString kCloseFormula("}}");

namespace {

// Never destroyed: samples may outlive every static object.
SSlabPool& TheSamplePool()
{
    // Made at the first call, so a sample constructed during static initialization already finds
    // its pool.
    static SSlabPool* pool = new SSlabPool(sizeof(FSample));
    return *pool;
}

}  // namespace

void* FSample::operator new(size_t size)
{
    // Kinds of sample with members of their own are sized otherwise.
    if (size != sizeof(FSample)) return ::operator new(size);
    return TheSamplePool().Take();
}

void FSample::operator delete(void* p, size_t size) noexcept
{
    if (p == nullptr) return;
    // The same size test as in operator new, so that a block goes back to the allocator it came
    // from; changing one test without the other would mix pool and heap blocks.
    if (size != sizeof(FSample)) {
        ::operator delete(p);
        return;
    }
    TheSamplePool().Give(p);
}

// ---- construction -------------------------------------------------------------------------------

FSample::FSample(SampleWorkspaceRef workspace) { Init(workspace); }

FSample::FSample(FSSpec& file, SampleWorkspaceRef workspace)
{
    Init(workspace);
    SetSpecAndAlias(file);
}

// Takes over the parameter objects (the destructor deletes them) but not the array that lists
// them. Empty labels are filled in order, number first and then name: with sampleID 7 and both
// empty, the number becomes 7 and the name copies it.
FSample::FSample(SampleInfo* info, GParameter** parameters, SampleWorkspaceRef workspace)
{
    Init(workspace);
    // Has to follow Init, which resets the record and would wipe the copied values.
    CopySampleInfo(*info, fSampleInfo);
    if (fSampleInfo.sampleNumber.IsEmpty()) fSampleInfo.sampleNumber.Assign(fSampleInfo.sampleID.sampleID);
    if (fSampleInfo.name.IsEmpty()) fSampleInfo.name.Assign(fSampleInfo.sampleNumber);
    for (SInt16 i = 0; i < fSampleInfo.parameterCount; ++i) {
        parameters[i]->SetSample(this);
        fParameters.InsertItem(i, parameters[i]);
    }
    fHistograms.ExpandTo(fHistograms.GetUsedRows(), fSampleInfo.parameterCount);
    MakeGateMgr();
}

// Differs from the constructor above in the argument order, which selects it, and in leaving an
// empty number or name empty.
FSample::FSample(SampleInfo* info, SampleWorkspaceRef workspace, GParameter** parameters)
{
    Init(workspace);
    CopySampleInfo(*info, fSampleInfo);
    for (SInt16 i = 0; i < fSampleInfo.parameterCount; ++i) {
        parameters[i]->SetSample(this);
        fParameters.InsertItem(i, parameters[i]);
    }
    fHistograms.ExpandTo(fHistograms.GetUsedRows(), fSampleInfo.parameterCount);
    MakeGateMgr();
}

// Gives the members the starting state the constructors build on. It assigns pointers without
// releasing what they held, so it is for a new object only.
void FSample::Init(SampleWorkspaceRef workspace)
{
    SetPriority(7);
    fFCSVersion = 0.0f;
    fFCSHeader = nullptr;
    fLoading = fDataLoaded = fCompensated = fEventCountSet = 0;
    ClearAllConsistencyChecks();
    fEventNumParm = nullptr;
    fWorkspace = workspace.document;
    fWorkspaceHost = workspace.host;
    fNode = nullptr;
    fOwner = nullptr;
    fNodeRefCount = 0;
    InitSampleInfo(fSampleInfo);
    SetFileLocator(kFileLocMacAlias);
    SetSampleID(0, 0, 0);
    fDerivationSpecs = new DerivedParameterArray(nullptr, 0);
    // Needs fWorkspaceHost, set above, because SamplePreferences asks the host. The scale settings
    // are copied into the sample, so a later change of preferences does not reach these members by
    // itself.
    GenericPreferences* prefs = SamplePreferences();
    const PreferencesRecord& r = PreferenceOrFactory(prefs, DT_32BitLogScaleTopEnd);
    f32BitLogScaleTopEnd = r.DT_32BitLogScaleTopEnd;
    f32BitFirstChannel = r.DT_32BitFirstChannel;
    f32BitTopDecadeOffset = r.DT_32BitTopDecadeOffset;
    f32BitAreaDecades = r.DT_32BitAreaDecades;
    f32BitOtherDecades = r.DT_32BitOtherDecades;
    fWideScale = WideDataScaleOf(prefs);
    fDefaultUncompTransform = 1;
}

FSample::~FSample()
{
    // Its decoding writes into parameters made for this sample.
    DropReadAhead();
    GParameter** p = fParameters.GetData();
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i) {
        // The event number parameter may also sit in the parameter list; forgetting it here keeps
        // the delete after the loop from freeing it a second time.
        if (p[i] == fEventNumParm) fEventNumParm = nullptr;
        delete p[i];
        // The histograms of column i go with the histogram cache.
    }
    fParameters.Clear();
    delete fEventNumParm;
    fEventNumParm = nullptr;
    if (fFCSHeader != nullptr) fFCSHeader->DeleteExec();
    fFCSHeader = nullptr;
    delete fDerivationSpecs;
    if (fAlias != nullptr) DisposeHandle(fAlias);
    fAlias = nullptr;
}

void FSample::InitSampleInfo(SampleInfo& info)
{
    info.eventCount = 0;
    info.parameterCount = 0;
    info.sampleID.Clear();
    info.name.Clear();
    info.sampleNumber.Clear();
    info.locationKind = kFileLocNone;
    info.compensationID = 0;
}

// Copies parameterCount but no parameters: the constructors insert that many right afterwards.
void FSample::CopySampleInfo(const SampleInfo& from, SampleInfo& to)
{
    to.eventCount = from.eventCount;
    to.parameterCount = from.parameterCount;
    to.sampleID = from.sampleID;
    to.url.Assign(from.url);
    to.name.Assign(from.name);
    to.sampleNumber.Assign(from.sampleNumber);
    to.locationKind = from.locationKind;
    to.compensationID = from.compensationID;
}


GenericPreferences* FSample::SamplePreferences() const
{
    return PrefObj(fWorkspaceHost ? fWorkspaceHost->WorkspacePreferences() : nullptr);
}

// ---- identity and record ------------------------------------------------------------------------

void FSample::SetNRows(SInt32 n)
{
    // The flag tells a count that was given, even 0, from the 0 that Init leaves. Gates learn the
    // new count before the workspace is refreshed.
    fSampleInfo.eventCount = n;
    fEventCountSet = 1;
    if (fGateMgr != nullptr) fGateMgr->SetNewRowCount(n);
    if (fWorkspaceHost != nullptr) fWorkspaceHost->Refresh();
}

void FSample::SetSampleID(SInt32 reserved, SInt32 batch, SInt32 sample)
{
    fSampleInfo.sampleID.reservedID = static_cast<UInt32>(reserved);
    fSampleInfo.sampleID.batchID = static_cast<UInt32>(batch);
    fSampleInfo.sampleID.sampleID = static_cast<UInt32>(sample);
}


// Takes the first source available: the owner's name, then the recorded name, then the name of the
// file.
void FSample::GetDescriptor(SString& out) const
{
    if (fOwner != nullptr) {
        fOwner->GetOwnerName(out);
    } else if (!fSampleInfo.name.IsEmpty()) {
        out.Assign(fSampleInfo.name);
    } else {
        out.Assign(FileSpecNow().name);
    }
}

void FSample::SetNode(FSampleNode* node, ISampleOwner* owner)
{
    // The first node stays: once one is set, later calls change neither node nor owner.
    if (fNode != nullptr) return;
    fNode = node;
    fOwner = owner;
}

bool FSample::WasDeleted() const { return fOwner != nullptr && fOwner->OwnerWasDeleted(); }

void FSample::SetFCSHeader(FFCSHeader* header)
{
    // Null detaches the copy without releasing it (for its owner's use).
    if (header != nullptr && fFCSHeader != nullptr) AssertionFailed("!fFCSHeader", __FILE__, __LINE__);
    // The sample owns the header from here on and releases it in its destructor through
    // DeleteExec.
    fFCSHeader = header;
}

bool FSample::HasDerivedParameters() const
{
    return fDerivationSpecs != nullptr && fDerivationSpecs->GetCount() > 0;
}

// ---- validity -----------------------------------------------------------------------------------

void FSample::ClearAllConsistencyChecks()
{
    fTimeChecked = fTrendChecked = fRateChecked = Pending;
}

// Only queues the check; ExecuteTask does it under kSampleTaskValidity. Without clearFirst the
// earlier results stay in place until then.
void FSample::VerifyValidity(bool clearFirst)
{
    if (clearFirst) ClearAllConsistencyChecks();
    if (gTaskManager == nullptr) AssertionFailed("gTaskManager", __FILE__, __LINE__);
    TaskInput input;
    input.code = kSampleTaskValidity;
    gTaskManager->AddTask(kSampleTaskTypeValidity, kSampleTaskPriorityValidity, this, input, nullptr,
                          false);
}

// ---- tasks --------------------------------------------------------------------------------------

void FSample::ExecuteTask(TaskInput& in, TaskOutput& out)
{
    switch (in.code) {
    case kSampleTaskNodeDeleted:
        BroadcastMessage(kSampleTaskNodeDeleted, fNode);
        if (in.data != nullptr) DisposeHandle(in.data);
        in.data = nullptr;
        break;
    case kSampleTaskValidity:
        FSampleValidityCheck::CheckDataConsistency(this);
        if (in.data != nullptr) DisposeHandle(in.data);
        in.data = nullptr;
        break;
    case kSampleTaskExport: {
        Handle settings = in.data;
        // Cleared before the call, so the task input no longer refers to a handle that has been
        // passed on. Concatenation below does the same.
        in.data = nullptr;
        WriteTheFile(settings);
        break;
    }
    case kSampleTaskConcatenate: {
        Handle record = in.data;
        in.data = nullptr;
        Concatenate(record);
        break;
    }
    default:
        FGateOwner::ExecuteTask(in, out);
        break;
    }
}

void FSample::Concatenate(char** record) { SampleConcatenation::Get().Concatenate(*this, record); }

namespace {

// Without a workspace no record can name a population to write.
class HeadlessSampleConcatenation : public ISampleConcatenation {
public:
    void Concatenate(FSample&, char** record) override
    {
        // The record belongs to the callee, so it is freed even though nothing is written.
        if (record != nullptr) DisposeHandle(record);
    }
};

}  // namespace

template <>
ISampleConcatenation& ServiceSlot<ISampleConcatenation>::Default()
{
    static HeadlessSampleConcatenation sHeadless;
    return sHeadless;
}

SInt32 FSample::SampleLoaded(TaskInput&) { return DataStatus(); }

// Tests the nearest place first: events in memory win over a cached file. The disk cache is asked
// only for the two remote kinds of location, and by the resolved URL when there is one, otherwise
// by the recorded one.
SInt32 FSample::DataStatus() const
{
    if (fDataLoaded) return kTaskEventsInMemory;
    const EFileLocationT kind = GetFileLocator();
    if ((kind == kFileLocElectricDesk || kind == kFileLocURL) && qyCacheMgr != nullptr &&
        qyCacheMgr->Resident(fResolvedURL.IsEmpty() ? fSampleInfo.url : fResolvedURL))
        return kTaskEventsInDiskCache;
    return kTaskEventsNotLoaded;
}

void FSample::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples)
{
    // The list is emptied first, so the caller gets this sample alone whatever it passed in.
    samples.Clear();
    samples.InsertItem(0, this);
}

// ---- purgeable ----------------------------------------------------------------------------------

SInt64 FSample::GetSize() const
{
    // Summed in 64 bits because large samples exceed 32: ten parameters of 300,000,000 bytes make
    // 3,000,000,000, above the SInt32 limit of 2,147,483,647. Null slots count as nothing.
    SInt64 size = 0;
    GParameter* const* p = fParameters.GetData();
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i)
        if (p[i] != nullptr) size += p[i]->GetSize();
    return size;
}
