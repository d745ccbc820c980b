// A sample's events: read on demand (all of them, or only the HEADER and
// TEXT), dropped under memory pressure and read again later.
#include "Source/Data/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UNotificationService.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/Data/Gates/GateComputeAhead.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSampleValidityCheck.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/GEvNumParameter.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/ParmKeywordMemo.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// What a count a workspace held for a sample waits for (fStoredCount).
constexpr UInt8 kNoStoredCount = 0;
constexpr UInt8 kStoredCountReadable = 1;
constexpr UInt8 kStoredCountUnreadable = 2;

// Workspaces created after this moment (seconds since 1904, compared
// unsigned) read their files with the newer scaling rules.
constexpr UInt32 kNewWorkspaceTime = 0xC0ADACFEu;

// Restores a flag byte on every path out of a scope.
class StFlagSetter {
public:
    explicit StFlagSetter(UInt8& flag) : fFlag(flag), fSaved(flag) { fFlag = 1; }
    ~StFlagSetter() { fFlag = fSaved; }
    StFlagSetter(const StFlagSetter&) = delete;
    StFlagSetter& operator=(const StFlagSetter&) = delete;

private:
    UInt8& fFlag;
    UInt8 fSaved;
};

void ResortTasks(FSample* sample)
{
    if (gTaskManager != nullptr) gTaskManager->SampleReadinessChanged(sample);
}

// Compensates through the sample's own preparation: the pieces read the
// stream's parameters, whose events the decoder is filling, and write the
// sample's compensated parameters.
class SampleReadCompensation : public IReadCompensationService {
public:
    bool HasCompensator(FSample* sample) override
    {
        if (sample == nullptr || sample->GetCompensatorID() == 0) return false;
        // Parameters are never made during a read: only a sample that has its
        // compensated parameters already is compensated here.
        for (SInt16 i = 0; i < sample->GetNParms(); ++i)
            if (GParameter* p = sample->GetParmNoLoad(i); p != nullptr && p->GetKind() == kParmCompensated) return true;
        return false;
    }
    void PreCompensate(FSample* sample, MP_CompData& setup, SInt32 slots) override
    {
        try {
            sample->PreCompensate(setup, slots);
        } catch (...) {
            // The arrays made before the failure hold no values.
            if (setup.compParms != nullptr)
                GParameter::DestroyParmData(static_cast<GParameter**>(setup.compParms), setup.rows);
            sample->ReleaseCompStructures(setup);
            throw;
        }
        fInputs = static_cast<GParameter**>(setup.sourceParms);
        fColumns = setup.columns;
    }
    bool LinkParameters(FSample*, TSArray<GParameter*>& streamParms) override
    {
        if (fInputs == nullptr) return false;
        for (SInt32 k = 0; k < fColumns; ++k) {
            GParameter* match = nullptr;
            for (SInt32 j = 0; j < streamParms.GetCount() && match == nullptr; ++j) {
                GParameter* p = streamParms.GetData()[j];
                if (p != nullptr && fInputs[k] != nullptr && p->Name().IsEqual(fInputs[k]->Name())) match = p;
            }
            if (match == nullptr) return false;
            fInputs[k] = match;
        }
        return true;
    }
    void ClearLinks(FSample*) override {}
    void ReleaseCompStructures(FSample* sample, MP_CompData& setup) override
    {
        if (setup.sourceParms == static_cast<void*>(fInputs)) fInputs = nullptr;
        sample->ReleaseCompStructures(setup);
    }
    void SetCompensated(FSample* sample) override { sample->SetCompensated(); }

private:
    GParameter** fInputs = nullptr;
    SInt32 fColumns = 0;
};

// Whether a keyword of the store may be a formula ("QYML=..."), whose value
// depends on the sample and so differs during and after a read. The text
// holds every value; bytes below 32 are dropped when a value is read.
bool HasFormula(const FFCSHeader& header)
{
    const char* text = header.TextData();
    const SInt32 length = header.Text().Length();
    static constexpr char kBack[] = "LMYQ";
    for (const char* eq = static_cast<const char*>(std::memchr(text, '=', static_cast<size_t>(length)));
         eq != nullptr;
         eq = static_cast<const char*>(std::memchr(eq + 1, '=', static_cast<size_t>(text + length - eq - 1)))) {
        SInt32 matched = 0;
        for (const char* c = eq; matched < 4 && c > text;) {
            const unsigned char ch = static_cast<unsigned char>(*--c);
            if (ch < 32) continue;
            if (std::toupper(ch) != kBack[matched]) break;
            ++matched;
        }
        if (matched == 4) return true;
    }
    return false;
}

// An amplifier keyword "decades,offset" whose decades are plainly zero: the
// parameter is read on a linear scale.
bool LinearAmplifier(const char* d, SInt32 n)
{
    // One pass up to the first comma, which must follow at least one byte.
    bool zero = false;
    for (SInt32 i = 0; i < n; ++i) {
        const char c = d[i];
        if (c == ',') return i > 0 && zero;
        if (c == '0')
            zero = true;
        else if (c != '.')
            return false;
    }
    return false;
}

// Shows nothing while a read ahead runs: a read that would tell the person
// something is dropped and made again when its events are wanted, where
// the notice comes in its place.
class QuietNotices : public INotificationService {
public:
    bool ShowNotice(const std::string&, const std::string&, bool) override { return false; }
    void ShowAlert(int16_t) override {}
};

class StQuietNotices {
public:
    StQuietNotices() : fSaved(NotificationService::Install(&fQuiet)), fAsked(MessageDialogsAsked()) {}
    ~StQuietNotices() { NotificationService::Install(fSaved); }
    StQuietNotices(const StQuietNotices&) = delete;
    StQuietNotices& operator=(const StQuietNotices&) = delete;
    bool Told() const { return MessageDialogsAsked() != fAsked; }

private:
    QuietNotices fQuiet;
    INotificationService* fSaved;
    UInt32 fAsked;
};

// Keeps what a load ahead of need would tell, to be told once the load
// stands (a load that fails tells nothing: the sample's own load does).
class KeptNotices : public INotificationService {
public:
    bool ShowNotice(const std::string& message, const std::string& helpPage, bool mayRemember) override
    {
        fKept.push_back({message, helpPage, mayRemember, 0});
        return false;
    }
    void ShowAlert(int16_t alertID) override { fKept.push_back({{}, {}, false, alertID}); }
    void TellTo(INotificationService& service) const
    {
        for (const Kept& k : fKept) {
            if (k.alert != 0)
                service.ShowAlert(k.alert);
            else
                service.ShowNotice(k.message, k.helpPage, k.mayRemember);
        }
    }

private:
    struct Kept {
        std::string message, helpPage;
        bool mayRemember;
        int16_t alert;
    };
    std::vector<Kept> fKept;
};

// The samples with a read ahead not yet taken over.
std::vector<FSample*>& ReadingAhead()
{
    static std::vector<FSample*> sSamples;
    return sSamples;
}

void NoLongerReadingAhead(FSample* sample)
{
    auto& list = ReadingAhead();
    list.erase(std::remove(list.begin(), list.end(), sample), list.end());
    GateComputeAhead::SetReadsAhead(static_cast<SInt32>(list.size()));
}

}  // namespace

// A read started ahead of need: the stream (its decoding perhaps still
// under way) and what it was started with.
struct FSample::ReadAheadState {
    FSSpec file{};
    std::unique_ptr<FCSFileStream> stream;
    bool newRules = false;
    FFCSHeader* storedKeywords = nullptr;
    SInt32 compensator = 0;
};

template <>
IReadCompensationService& ServiceSlot<IReadCompensationService>::Default()
{
    static SampleReadCompensation sSample;
    return sSample;
}

FCSReadTarget* FCSReadTargetOf(FSample* sample)
{
    return sample != nullptr ? &sample->ReadTarget() : nullptr;
}

FCSReadTarget& FSample::ReadTarget()
{
    FCSReadTarget& t = fReadTarget;
    t.storedKeywords = GetFCSHeader();
    t.name = &fSampleInfo.name;
    t.preferences = SamplePreferences();
    t.parameters = &fParameters;
    t.ClearLeft();
    // A table built on a store of an earlier read (freed since) must not
    // answer for the new read's store should it come at the same address.
    fParmKeywordTable.store = nullptr;
    return t;
}

bool FSample::WorkspaceIsNew() const
{
    return fWorkspaceHost != nullptr && fWorkspaceHost->GetCreationDate() > kNewWorkspaceTime;
}

bool FSample::DataTypeIsFloatingPoint()
{
    // On the stack: a read asks twice.
    SStringSt type;
    GetKeywordValue(SStringSt("$DATATYPE"), type, true);
    type.Trim(3, " ");
    type.ToUpper();
    return type.Length() == 1 && (type.Data()[0] == 'F' || type.Data()[0] == 'D');
}

void FSample::ReconfigureParameters(bool workspaceIsNew)
{
    fWideScale = WideDataScaleOf(SamplePreferences());
    GParameter** p = fParameters.GetData();
    auto settled = [this, p](SInt32 i) {
        return i < static_cast<SInt32>(fReadSettled.size()) && fReadSettled[static_cast<size_t>(i)] == p[i];
    };
    SInt32 first = 0;
    while (first < fParameters.GetCount() && (p[first] == nullptr || settled(first))) ++first;
    if (first == fParameters.GetCount()) return;
    // A read that settled parameters has looked the data type up already.
    const bool real = fReadSettled.empty() ? DataTypeIsFloatingPoint() : fReadSettledReal;
    for (SInt32 i = first; i < fParameters.GetCount(); ++i)
        if (p[i] != nullptr && p[i]->GetSample() != nullptr && !settled(i))
            p[i]->ReconfigureAttributes(real, workspaceIsNew, -1);
}

void FSample::TakeStoredEventCount(SInt32 n, bool readable)
{
    // Only what is shown before the file is read: never the rows a read or
    // a gate computation goes by once the file's own count is known.
    fSampleInfo.eventCount = readable ? std::max<SInt32>(n, 0) : 0;
    fStoredCount = readable ? kStoredCountReadable : kStoredCountUnreadable;
    if (fGateMgr != nullptr) fGateMgr->SetNewRowCount(static_cast<UInt32>(fSampleInfo.eventCount));
}

void FSample::SettleEventCount(SInt32 stored, SInt32 inFile)
{
    const UInt8 held = std::exchange(fStoredCount, kNoStoredCount);
    if (held != kNoStoredCount && (held == kStoredCountUnreadable || stored != inFile)) {
        SString sample, file;
        GetDescriptor(sample);
        GetFileName(file);
        SString notice("The workspace gives sample \"");
        notice.Append(sample);
        notice.Append("\" ");
        if (held == kStoredCountReadable) {
            notice.Append(SString(stored));
            notice.Append(" events, but its data file \"");
        } else {
            notice.Append("no readable number of events; its data file \"");
        }
        notice.Append(file);
        notice.Append("\" holds ");
        notice.Append(SString(inFile));
        notice.Append(" ($TOT). Qyntel uses the file's count.");
        NotifyPlainText(notice);
    }
    if (fGateMgr != nullptr && fGateMgr->GetTotalCount() != fSampleInfo.eventCount)
        fGateMgr->SetNewRowCount(static_cast<UInt32>(std::max<SInt32>(fSampleInfo.eventCount, 0)));
}

bool FSample::HoldsItsEvents()
{
    for (SInt16 i = 0; i < GetNParms(); ++i)
        if (GParameter* p = GetParmNoLoad(i); p != nullptr && p->GetKind() == kParmMeasured && !p->IsLoaded())
            return false;
    return true;
}

bool FSample::HasDataFile() const
{
    switch (GetFileLocator()) {
        case kFileLocMacAlias:
        case kFileLocFilePath:
            return fAlias != nullptr || !FSSpecIsEmpty(FileSpecNow());
        case kFileLocElectricDesk:
        case kFileLocURL:
            return !fSampleInfo.url.IsEmpty();
        default:
            return false;
    }
}

SInt16 FSample::LoadFile(bool full)
{
    // The memory manager must not purge the sample while it is read.
    StObjectLocker lock(this);
    fParmKeywordTable.store = nullptr;
    RemoveEventNumParm();
    SInt16 result = noErr;
    // A sample that never had a data file (made in memory) keeps what it
    // holds: there is nothing to read. One read from a workspace that keeps
    // no place for its data file (its stored count was never held to a
    // file's) has nothing either: as for a file that is gone, it fails and
    // its stored values stay.
    if (!HasDataFile() && full && fStoredCount != kNoStoredCount && !HoldsItsEvents()) {
        if (fNoPlaceTold == 0) {
            fNoPlaceTold = 1;
            SString sample;
            GetDescriptor(sample);
            SString notice("Qyntel can't find the data file of sample \"");
            notice.Append(sample);
            notice.Append("\": the workspace keeps no place for it.");
            NotifyPlainText(notice);
        }
        result = fnfErr;
    } else if (HasDataFile()) {
        // The settled parameters name this read's objects: never kept past
        // it, however it ends.
        struct ForgetSettled {
            std::vector<GParameter*>& settled;
            ~ForgetSettled() { settled.clear(); }
        } forget{fReadSettled};
        try {
            result = PrepForRead(full);
            if (result == noErr) {
                TranslateURL();
                // The cache keeps the file while it is read.
                StIgnoreCacheMgrFile inUse(fResolvedURL);
                result = ReadDataFile(full);
            }
            if (result == noErr) {
                ReconfigureParameters(WorkspaceIsNew());
                fReadSettled.clear();   // the steps below see every parameter afresh
                if (full) {
                    FixKeywords();
                    CompensatedFollowFinerChannels();
                    // Neither changes which parameter is time.
                    GParameter* time = FindTimeParameter();
                    StepFollowsFinerTimeChannels(time);
                    RescaleTimeParameter(time);
                    AdjustTimeParameterGain(time);
                }
            }
        } catch (const LException& e) {
            result = static_cast<SInt16>(e.GetErrorCode());
            if (result == noErr) result = memFullErr;
        }
    }
    AddEventNumParm(false);
    if (result == noErr) {
        ResortTasks(this);
        result = FGateOwner::Load(full);
    }
    if (result != noErr) {
        Purge(0);
        if (fWorkspaceHost != nullptr) fWorkspaceHost->LayoutForcePlaceHolders();
        return result;
    }
    fDataLoaded = full ? 1 : 0;
    if (full) {
        SetPurged(false);
        GenericPreferences* prefs = SamplePreferences();
        if (prefs && prefs->GetPreferenceSource(DV_CheckConsistency)->DV_CheckConsistency)
            FSampleValidityCheck::CheckDataConsistency(this);
        if (fOwner != nullptr) fOwner->OwnerDataLoaded();
    }
    return noErr;
}

SInt16 FSample::Reload(bool full)
{
    // A load of this sample is under way further up the chain.
    if (fLoading) return noErr;
    Touch();
    SInt16 result = noErr;
    if (!fDataLoaded) {
        StFlagSetter loading(fLoading);
        result = LoadFile(full);
    }
    if (fWorkspaceHost != nullptr) fWorkspaceHost->Refresh();
    return result;
}

bool FSample::ReadAhead()
{
    if (fReadAhead != nullptr) return true;
    MPTaskController* pool = gMPTaskController;
    if (fDataLoaded || fLoading || pool == nullptr || pool->GetProcessorCount() <= 0) return false;
    const EFileLocationT kind = GetFileLocator();
    if (kind != kFileLocMacAlias && kind != kFileLocFilePath) return false;
    auto state = std::make_unique<ReadAheadState>();
    state->file = FileSpecNow();
    // A file that is gone fails its opening below, quietly: asking the
    // system first cost the main thread a call per well.
    if (FSSpecIsEmpty(state->file)) return false;
    state->newRules = WorkspaceIsNew();
    state->storedKeywords = fFCSHeader;
    state->compensator = GetCompensatorID();
    {
        StQuietNotices quiet;
        SInt16 parsed = noErr;
        try {
            state->stream = std::make_unique<FCSFileStream>(state->file, this);
            state->stream->SetReadAhead(true);
            state->stream->Open();
            // Read as a load reads: no sub-population count.
            parsed = state->stream->Parse(true, 0, state->newRules);
        } catch (const LException&) {
            parsed = memFullErr;
        }
        // Only a read whose decoding is under way is kept (a file too large
        // to hand out at once, or of another kind, is read when wanted).
        if (quiet.Told() || parsed != kFCSDecodePending) {
            // Read again when wanted, where what it has to say is said.
            state.reset();
            return false;
        }
    }
    fReadAhead = state.release();
    ReadingAhead().push_back(this);
    GateComputeAhead::SetReadsAhead(static_cast<SInt32>(ReadingAhead().size()));
    return true;
}

bool FSample::LoadReadAhead()
{
    if (fReadAhead == nullptr || fDataLoaded || fLoading) return false;
    SInt16 decoded = noErr;
    {
        StQuietNotices quiet;
        try {
            decoded = fReadAhead->stream->FinishParse();
        } catch (const LException&) {
            decoded = memFullErr;
        }
        if (quiet.Told() && decoded == noErr) decoded = kFCSNotReadAhead;
    }
    if (decoded != noErr) {
        DropReadAhead();
        return false;
    }
    // What the load says is told once it stands; a load that fails says
    // nothing here, since the sample's own load fails again and says it.
    KeptNotices kept;
    INotificationService* saved = NotificationService::Install(&kept);
    SInt16 result = noErr;
    try {
        result = Reload(true);
    } catch (...) {
        NotificationService::Install(saved);
        throw;
    }
    NotificationService::Install(saved);
    if (result != noErr || fDataLoaded == 0) return false;
    kept.TellTo(NotificationService::Get());
    return true;
}

void FSample::DropReadAhead()
{
    if (fReadAhead == nullptr) return;
    std::unique_ptr<ReadAheadState> state(std::exchange(fReadAhead, nullptr));
    NoLongerReadingAhead(this);
}

void FSample::DropAllReadAheads()
{
    // Copied: dropping takes each sample off the list.
    const std::vector<FSample*> samples = ReadingAhead();
    for (FSample* s : samples) s->DropReadAhead();
}

std::unique_ptr<FSample::ReadAheadState> FSample::TakeReadAhead(const FSSpec& file, SInt32 masks, bool newRules)
{
    if (fReadAhead == nullptr) return nullptr;
    std::unique_ptr<ReadAheadState> state(std::exchange(fReadAhead, nullptr));
    NoLongerReadingAhead(this);
    // Only a read of what a read now would read is taken over.
    const bool same = FSSpecsEqual(state->file, file) && masks == 0 && state->newRules == newRules &&
                      state->storedKeywords == fFCSHeader && state->compensator == GetCompensatorID();
    if (!same) return nullptr;
    return state;
}

SInt32 FSample::ReadAheadDepth()
{
    MPTaskController* pool = gMPTaskController;
    if (pool == nullptr) return 0;
    // No more than the pool has workers (a pool made smaller than the machine).
    SInt32 inFlight = pool->GetProcessorCount();
    if (pool->WorkerCount() > 0) inFlight = std::min(inFlight, pool->WorkerCount());
    return std::max<SInt32>(inFlight, 0);
}

SInt16 FSample::ReadWholeDataFile(bool full, SInt32 masks, bool newRules)
{
    FSSpec file = FileSpecNow();
    std::unique_ptr<ReadAheadState> ahead = full ? TakeReadAhead(file, masks, newRules) : nullptr;
    DropReadAhead();
    std::unique_ptr<FCSFileStream> held;
    SInt16 result = noErr;
    if (ahead != nullptr) {
        held = std::move(ahead->stream);
        result = held->FinishParse();
        // A file that changed under the read ahead is read again, where what
        // there is to say about it is said.
        if (result == kFCSNotReadAhead) held.reset();
    }
    if (held == nullptr) {
        held = std::make_unique<FCSFileStream>(file, this);
        held->Open();
        result = held->Parse(full, masks, newRules);
    }
    FCSFileStream& stream = *held;
    const SInt32 stored = fSampleInfo.eventCount;
    fFCSVersion = stream.GetFCSVersion();
    // A one-parameter histogram's events were counted from its DATA.
    if (fReadTarget.histogramEvents >= 0) SetNRows(std::exchange(fReadTarget.histogramEvents, -1));
    if (result == noErr) {
        // The sample's own store keeps the mark of its earlier reads; only
        // the file's TEXT says the file was written on the corrected scale.
        SStringSt mark;
        FFCSHeader* text = stream.GetFCSHeader(false);
        fFileScaleMark = text != nullptr && text->GetKeywordValue(sQY_CXPScaleCorrection, mark, true) &&
                                 mark.IsEqual(SString("Yes"))
                             ? 1
                             : 0;
        const SInt32 events = fSampleInfo.eventCount;
        stream.GetInfo(fSampleInfo);
        const SInt32 inFile = fSampleInfo.eventCount;
        // An event count fixed by SetNRows survives re-reading; events the
        // file does not have are never counted.
        if (fEventCountSet) fSampleInfo.eventCount = std::min(events, inFile);
        SettleEventCount(stored, inFile);
        // A sample read for the first time takes the reader's keywords
        // before its parameters: what the read set up is checked on them.
        const bool fresh = fFCSHeader == nullptr && fParameters.GetCount() == 0;
        if (fFCSHeader == nullptr) {
            // The reader's store is taken over rather than copied: the read
            // is over, and the keyword table built on it serves as it is.
            FFCSHeader* read = stream.GetFCSHeader(false);
            if (read->StandInForCopy()) {
                fFCSHeader = stream.HandOverFCSHeader();
            } else {
                fFCSHeader = new FFCSHeader(*read);
                ParmKeywordTableFollows(read, fFCSHeader);
            }
            if (fWorkspaceHost != nullptr) fWorkspaceHost->AddFCSHeader(fFCSHeader);
        } else {
            ReplacePriorRuleTimestep(stream);
        }
        const std::vector<ReadParmKeywords> read = fresh ? FetchReadParmKeywords(stream) : std::vector<ReadParmKeywords>();
        AdoptReadParameters(stream, read);
        if (read.empty())
            ResynchHeaderAndParmInfo(GetNParms());
        else
            ResynchHeaderAndParmInfo(GetNParms(), read);
    }
    stream.Close();
    return result;
}

void FSample::ReplacePriorRuleTimestep(FCSStream& stream)
{
    // The step earlier versions computed for this file, stored with the
    // sample, would give time in other seconds than the file's. It is
    // recognised by its text: what that rule gives for the file's own step
    // (kept as read), which must be the one stored too. A step of any other
    // text was set by a person and stays.
    const SString& prior = stream.PriorRuleTimestep();
    FFCSHeader* read = stream.GetFCSHeader(false);
    if (prior.IsEmpty() || read == nullptr || fFCSHeader == nullptr) return;
    const SStringSt timestep("$TIMESTEP"), asRead(sKeywordTimestepAsRead);
    SStringSt stored, storedAsRead, fileAsRead, now;
    if (!fFCSHeader->GetKeywordValue(timestep, stored, false) || !stored.IsEqual(prior)) return;
    if (!fFCSHeader->GetKeywordValue(asRead, storedAsRead, false) ||
        !read->GetKeywordValue(asRead, fileAsRead, false) || !storedAsRead.IsEqual(fileAsRead))
        return;
    if (!read->GetKeywordValue(timestep, now, false) || now.IsEqual(stored)) return;
    SetKeywordValue(timestep, now, true, true);
}

bool FSample::FileRange(SInt32 n, double& r)
{
    // A time range a read rewrote keeps the file's aside.
    char key[40] = {'Q', 'Y', '_'};
    const SStringSt fileRangeKey(key, ParmKeywordMemo::KeyName(key + 3, n, "R") + 3);
    SStringSt text;
    if (!GetKeywordValue(fileRangeKey, text, true) && !GetParmKeyword(n, "R", text)) return false;
    return text.CopyTo(r) == 1 && r >= 1.0 && std::isfinite(r);
}

void FSample::TakeFileDescription(SInt32 n, GParameter* p)
{
    // A read set a wide parameter up for display: its range became that of
    // its channels, and one shown on a log scale is marked log, which would
    // keep the next set-up from converting its values so. The DATA alone is
    // read into the parameter as the file describes it, as a whole read
    // does: the mask of its values comes from the file's range.
    double r = 0.0;
    if (FileRange(n, r)) p->SetDataRange(r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UInt32>(r));
    SStringSt amplifiers;
    if (!GetParmKeyword(n, "E", amplifiers)) return;
    // A table a person chose for the parameter stays.
    const SInt16 table = p->GetCalibrationTable();
    const float offset = static_cast<float>(p->GetLogOffset()), decades = p->GetDecades();
    p->SetAmplifiers(amplifiers);
    if (table > 0) p->SetCalibrationTable(table, offset, decades);
}

bool FSample::TimeStepsFromFile(GParameter* time, SString& prior, SString& now)
{
    // Worked out from what the sample holds: the step and range the file
    // states, kept as read, and the time parameter's width.
    if (time == nullptr || time->GetKind() == kParmDerived || fFCSHeader == nullptr) return false;
    SStringSt asRead;
    if (!fFCSHeader->GetKeywordValue(SStringSt(sKeywordTimestepAsRead), asRead, false)) return false;
    double t = 0.0, r = 0.0;
    if (asRead.CopyTo(t) != 1 || !(t > 0.0) || !std::isfinite(t) || !FileRange(FindParmIndex(time) + 1, r))
        return false;
    // The whole range a read sets from that range.
    const double range = std::min(std::trunc(r), 4294967295.0);
    TimeStepText(PriorRuleTimeStep(t, r, range), prior);
    TimeStepText(t * r / TimeChannels(time->GetDataLength(), r), now);
    return true;
}

void FSample::ReplacePriorRuleTimestepAsStored()
{
    // As above, for the step the sample holds.
    GParameter* time = FindTimeParameter();
    const SStringSt timestep("$TIMESTEP");
    SStringSt stored, prior, now;
    if (!TimeStepsFromFile(time, prior, now) || !fFCSHeader->GetKeywordValue(timestep, stored, false)) return;
    if (prior.IsEqual(now) || !stored.IsEqual(prior)) return;
    SetKeywordValue(timestep, now, true, true);
}

void FSample::StepFollowsFinerTimeChannels(GParameter* time)
{
    // A wide time whose values lie far below its range is read into finer
    // channels than its TEXT alone gives; the stream's step follows them.
    // A step the sample took from a read of the TEXT alone (a sample just
    // added), or kept through a read of the DATA alone, counts the coarser
    // channels and would show time that many times too long. A step of any
    // other text was set by a person and stays.
    if (time == nullptr || time->Get32BitDataCut() <= 0) return;
    const SStringSt timestep("$TIMESTEP");
    SStringSt stored, prior, coarse, finer;
    if (!TimeStepsFromFile(time, prior, coarse) || !fFCSHeader->GetKeywordValue(timestep, stored, false) ||
        !stored.IsEqual(coarse) || !TimeStepAfterCut(coarse, time->Get32BitDataCut(), finer) ||
        finer.IsEqual(stored))
        return;
    SetKeywordValue(timestep, finer, true, true);
}

void FSample::CompensatedFollowFinerChannels()
{
    // A wide column whose values lie far below its range is read into finer
    // channels than its TEXT gives. Compensated parameters outlive the read
    // and were made on the scale their measured one had then: they show
    // their values on its scale now, and values made on the coarser one go.
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParm(i, false);
        if (p == nullptr || p->GetKind() != kParmCompensated) continue;
        GParameter* u = UncompensatedEquivalent(p);
        if (u == nullptr || u == p || u->Get32BitDataCut() == p->Get32BitDataCut()) continue;
        CompensatedTakesGainOf(p, u);
        p->Set32BitDataCut(u->Get32BitDataCut());
    }
}

void FSample::CompensatedTakesGainOf(GParameter* p, GParameter* u)
{
    if (p->IsLoaded()) {
        p->Purge();
        fCompensated = 0;
    }
    p->SetGain(u->GetGain());
}

SInt16 FSample::ReadDataFile(bool full)
{
    fFileScaleMark = -1;
    // The sub-population count only sizes the membership estimate; it comes
    // with the analysis tree.
    const SInt32 masks = 0;
    const bool newRules = WorkspaceIsNew();
    const EFileLocationT kind = GetFileLocator();
    // A remote file's copy in the cache is a whole data file: it is read as
    // a local one, its parameters described afresh from its TEXT. Decoding
    // into descriptions already configured for display would mask and shift
    // wide values twice. The sample keeps its address.
    if (kind == kFileLocURL && full) {
        const SString url(fSampleInfo.url);
        SInt16 result = noErr;
        try {
            result = ReadWholeDataFile(full, masks, newRules);
        } catch (...) {
            fSampleInfo.url = url;
            throw;
        }
        fSampleInfo.url = url;
        return result;
    }
    switch (kind) {
        case kFileLocMacAlias:
        case kFileLocFilePath:
            return ReadWholeDataFile(full, masks, newRules);
        case kFileLocElectricDesk:
        case kFileLocURL: {
            if (full) {
                FSSpec file = FileSpecNow();
                // The layout of the DATA is read from the sample's keywords.
                FCSFileStream stream(file, this);
                stream.Open();
                GenericPreferences* prefs = SamplePreferences();
                const bool ignoreGain =
                    prefs && prefs->GetPreferenceSource(QY_IgnorePnGKeyword)->QY_IgnorePnGKeyword;
                const bool real = DataTypeIsFloatingPoint();
                SInt16 count = 0;
                for (SInt16 i = 0; i < GetNParms(); ++i) {
                    GParameter* p = GetParmNoLoad(i);
                    if (p == nullptr || p->GetKind() != kParmMeasured) continue;
                    SString gain;
                    if (!GetParmKeyword(i + 1, "G", gain) || gain.IsBlank()) gain.Assign("1.0");
                    p->SetGain(ignoreGain ? SString("1.0") : gain);
                    if (p->GetDataLength() > 16 && !real) TakeFileDescription(i + 1, p);
                    ++count;
                }
                ReplacePriorRuleTimestepAsStored();
                // The stored $TOT describes the DATA; the workspace's count
                // may say otherwise, and the DATA may hold fewer.
                const SInt32 stored = fSampleInfo.eventCount;
                SInt32 events = stored;
                SString tot;
                double total = 0.0;
                if (GetKeywordValue(SString("$TOT"), tot, false) && tot.CopyTo(total) == 1 && total >= 0.0 &&
                    total <= double(INT32_MAX))
                    events = SInt32(total);
                else if (fStoredCount == kStoredCountUnreadable)
                    events = INT32_MAX;
                const SInt16 result = stream.ParseDataOnly(events, count, fParameters, static_cast<SInt16>(masks),
                                                           newRules);
                if (result == noErr) {
                    const SInt32 held = stream.GetNEvents();
                    fSampleInfo.eventCount = fEventCountSet ? std::min(stored, held) : held;
                    SettleEventCount(stored, held);
                }
                if (fReadTarget.histogramEvents >= 0) SetNRows(std::exchange(fReadTarget.histogramEvents, -1));
                fHistograms.ExpandTo(fHistograms.GetUsedRows(), count);
                stream.Close();
                return result;
            }
            return noErr;
        }
        default:
            return noErr;
    }
}

void FSample::AdoptReadParameters(FCSStream& stream, const std::vector<ReadParmKeywords>& read)
{
    // The measured parameters take over what the file says, in the objects
    // that graphs and gates already point at; compensated and derived ones
    // stay after them (the reader has linked them to the new events).
    // Room for every parameter at once: the arrays would grow twice.
    TSArray<GParameter*> measured(std::max<SInt32>(fParameters.GetCount(), static_cast<SInt32>(read.size()))), kept;
    // Slots the arrays hold are read in place; items are added at the end
    // through the slot past the last (no insertion to shift around).
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i) {
        GParameter* p = fParameters.GetData()[i];
        if (p == nullptr || p == fEventNumParm) continue;
        TSArray<GParameter*>& to = p->GetKind() == kParmMeasured ? measured : kept;
        to[to.GetCount()] = p;
    }
    // A sample read for the first time has no objects to keep: a settled
    // parameter of the reader becomes the sample's itself, with what its
    // attribute pass set up (a copy would lose that).
    // Arrays filled whole have their count set once and their slots written
    // in place (growing by one slot at a time costs a call each).
    fReadSettled.clear();
    if (measured.GetCount() == 0 && !read.empty()) {
        const SInt32 count = static_cast<SInt32>(read.size());
        fReadSettled.resize(read.size(), nullptr);
        measured[count - 1] = nullptr;
        GParameter** slots = measured.GetData();
        for (SInt32 i = 0; i < count; ++i) {
            GParameter* mine = read[static_cast<size_t>(i)].settled ? stream.GetParm(i) : nullptr;
            slots[i] = mine;
            fReadSettled[static_cast<size_t>(i)] = mine;
        }
    }
    const SInt32 had = measured.GetCount();
    stream.GetParms(measured);
    const SInt32 now = stream.GetNParms();
    // A file with fewer parameters than before: the extra objects go.
    GParameter** m = measured.GetData();
    for (SInt32 i = now; i < had; ++i) delete m[i];
    fParameters.Clear();
    const SInt32 taken = std::min(now, measured.GetCount());
    SInt32 total = kept.GetCount();
    for (SInt32 i = 0; i < taken; ++i)
        if (m[i] != nullptr) ++total;
    fParameters.ExpandTo(total);
    if (total > 0) fParameters[total - 1] = nullptr;
    GParameter** to = fParameters.GetData();
    SInt32 at = 0;
    // What a plain parameter asks the sample is the same for all: asked once.
    SInt32 events = 0;
    SInt8 dither = -1;
    for (SInt32 i = 0; i < taken; ++i) {
        if (m[i] == nullptr) continue;
        if (typeid(*m[i]) == typeid(GParameter)) {
            if (dither < 0) {
                m[i]->SetSample(this);
                events = m[i]->GetNumEvents();
                dither = m[i]->GetDither() ? 1 : 0;
            } else {
                m[i]->SetSampleAsAsked(this, events, dither != 0);
            }
        } else {
            m[i]->SetSample(this);
        }
        to[at++] = m[i];
    }
    for (SInt32 i = 0; i < kept.GetCount(); ++i) to[at++] = kept.GetData()[i];
    fSampleInfo.parameterCount = static_cast<SInt16>(fParameters.GetCount());
    fHistograms.ExpandTo(fHistograms.GetUsedRows(), fSampleInfo.parameterCount);
}

bool FSample::NarrowRangeStays(SInt32 n, SInt16 bits)
{
    SStringSt text;
    double range = 0;
    if (!GetParmKeyword(n, "R", text) || text.CopyTo(range) != 1) return true;
    return range < 1 || range > 4000000000.0 || static_cast<UInt32>(range) <= (UInt32{1} << bits);
}

std::vector<FSample::ReadParmKeywords> FSample::FetchReadParmKeywords(FCSStream& stream)
{
    std::vector<ReadParmKeywords> read;
    // The reader's attribute pass ran with the data type the reader decoded;
    // the sample's runs with the one its keyword names.
    const UInt8 type = stream.GetDataType();
    const bool real = type == kFCSDataTypeFloat || type == kFCSDataTypeDouble;
    if (stream.GetSpecialKind() != kFCSSpecialNone || stream.GetMode() != kFCSModeList ||
        (type != kFCSDataTypeInteger && !real) || fFCSHeader == nullptr || HasFormula(*fFCSHeader) ||
        DataTypeIsFloatingPoint() != real)
        return read;
    fReadSettledReal = real;
    const SInt32 n = stream.GetNParms();
    // The parameters, their names and texts on the stack for the usual few.
    constexpr SInt32 kOnStack = 64;
    GParameter* parmsOnStack[kOnStack];
    std::vector<GParameter*> parmsOnHeap;
    if (n > kOnStack) parmsOnHeap.resize(static_cast<size_t>(n));
    GParameter** parms = n > kOnStack ? parmsOnHeap.data() : parmsOnStack;
    for (SInt32 i = 0; i < n; ++i)
        if ((parms[i] = stream.GetParm(i)) == nullptr) return read;
    read.resize(static_cast<size_t>(n));
    // Filled for every parameter below before any is read (no initializers:
    // the arrays are not cleared first).
    struct NameInPlace {
        const char* data;
        size_t size;
    };
    NameInPlace namesOnStack[kOnStack];
    std::vector<NameInPlace> namesOnHeap(static_cast<size_t>(n > kOnStack ? n : 0));
    NameInPlace* names = n > kOnStack ? namesOnHeap.data() : namesOnStack;
    // The amplifier and name keywords, in the store's text where the table
    // tells them (held: false), else in the strings of read. The resynch
    // needs the strings only of parameters whose pass does not stand: they
    // are filled last. Nothing here changes keywords, which keeps the texts.
    struct InPlace {
        const char* amplifiers;
        SInt32 amplifiersLength;
        const char* name;
        SInt32 nameLength;
        bool held;
    };
    InPlace textsOnStack[kOnStack];
    std::vector<InPlace> textsOnHeap(static_cast<size_t>(n > kOnStack ? n : 0));
    InPlace* texts = n > kOnStack ? textsOnHeap.data() : textsOnStack;
    for (SInt32 i = 0; i < n; ++i) {
        ReadParmKeywords& k = read[static_cast<size_t>(i)];
        InPlace& t = texts[static_cast<size_t>(i)];
        GParameter* p = parms[i];
        // The gain comes last, for the parameters the resynch sets up again.
        static const SInt32 kKinds[] = {ParmKeywordMemo::kAmplifiers, ParmKeywordMemo::kName,
                                        ParmKeywordMemo::kStain};
        const char* text[3];
        SInt32 length[3];
        bool found[3];
        if (TabledParmKeywordTexts(i + 1, kKinds, text, length, found, 3)) {
            k.hasAmplifiers = found[0];
            k.hasName = found[1];
            k.hasStain = found[2];
            t = {text[0], length[0], text[1], length[1], false};
            if (k.hasStain) k.stain.Assign(text[2], length[2]);
        } else {
            k.hasAmplifiers = GetParmKeyword(i + 1, "E", ParmKeywordMemo::kAmplifiers, k.amplifiers);
            k.hasName = GetParmKeyword(i + 1, "N", ParmKeywordMemo::kName, k.name);
            k.hasStain = GetParmKeyword(i + 1, "S", ParmKeywordMemo::kStain, k.stain);
            t = {k.amplifiers.Data(), k.amplifiers.Length(), k.name.Data(), k.name.Length(), true};
        }
        // The names must stay as read: the parameters' keywords are found
        // through them. Compared in place, without the blanks a resynch
        // trims off its end.
        if (k.hasName && !(t.nameLength > 0 && t.name[0] == '-')) {
            const char* d = t.name;
            SInt32 length = t.nameLength;
            while (length > 0 && (d[length - 1] == ' ' || d[length - 1] == '\t'))
                --length;
            const SString& own = p->Name();
            if (length != own.Length() || std::memcmp(d, own.Data(), static_cast<size_t>(length)) != 0) return {};
        }
        names[i] = {p->Name().Data(), static_cast<size_t>(p->Name().Length())};
    }
    // Repeated names are made unique after the read, renaming parameters.
    // A few names are compared pair by pair, many sorted first.
    if (n <= 32) {
        for (SInt32 i = 1; i < n; ++i)
            for (SInt32 j = 0; j < i; ++j)
                if (names[i].size == names[j].size && std::memcmp(names[i].data, names[j].data, names[i].size) == 0)
                    return {};
    } else {
        std::vector<std::string_view> sorted(static_cast<size_t>(n));
        for (SInt32 i = 0; i < n; ++i) sorted[static_cast<size_t>(i)] = std::string_view(names[i].data, names[i].size);
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return {};
    }
    const bool biexponentialAllowed =
        fWorkspaceHost != nullptr && PreferenceOrFactory(nullptr, DT_32BitFPUseCustom).DT_32BitFPUseCustom;
    const bool transformAll = PreferenceOrFactory(nullptr, DT_TransformAllPararameters).DT_TransformAllPararameters;
    for (SInt32 i = 0; i < n; ++i) {
        ReadParmKeywords& k = read[static_cast<size_t>(i)];
        GParameter* p = parms[i];
        // Wide values only (narrower ones have their range checked again
        // after the pass), on a linear amplifier the resynch resets to what
        // the reader read (a log one makes the pass depend on the range it
        // changed); a narrow "SSC-W" is told apart by its range too; a
        // default transform must have been made.
        const bool biexponential = real && p->GetLogConversion() == 1 && biexponentialAllowed &&
                                   (p->GetPulseKind() == 1 || transformAll) && p->GetCalibrationTable() <= 0;
        const SInt16 bits = p->GetDataLength();
        if (p->GetKind() != kParmMeasured || p->GetLogConversion() == 0) continue;
        if (bits == 32)
            k.settled = p->GetDataRange(false) != 0 && k.hasAmplifiers &&
                        LinearAmplifier(texts[static_cast<size_t>(i)].amplifiers,
                                        texts[static_cast<size_t>(i)].amplifiersLength) &&
                        !(p->Name().Length() == 5 && ParmKeywordMemo::BeginsCapitalised(p->Name().Data(), 5, "SSC-W")) &&
                        !biexponential;
        // Up to 16 bits the pass reads only the name and the range keyword;
        // a range it rounds up beyond the bits was cut back after it, which
        // the sample's pass would undo.
        else if (bits >= 1 && bits <= 16)
            k.settled = p->GetCalibrationTable() == 0 && !p->IsTime() && NarrowRangeStays(i + 1, bits);
    }
    // Nothing above changes keywords: the gain reads as it would have first.
    // A standing parameter's name matters to the resynch only when it
    // begins with "-" (its keyword goes).
    for (SInt32 i = 0; i < n; ++i) {
        ReadParmKeywords& k = read[static_cast<size_t>(i)];
        const InPlace& t = texts[static_cast<size_t>(i)];
        if (!t.held) {
            const bool cut = t.nameLength > 0 && t.name[0] == '-';
            if (k.hasAmplifiers && !k.settled) k.amplifiers.Assign(t.amplifiers, t.amplifiersLength);
            if (k.hasName && (!k.settled || cut)) k.name.Assign(t.name, t.nameLength);
        }
        if (!k.settled) k.hasGain = GetParmKeyword(i + 1, "G", ParmKeywordMemo::kGain, k.gain);
    }
    return read;
}

void FSample::Purge(SInt32)
{
    // A read ahead's worker may be compensating into the arrays that go.
    DropReadAhead();
    // Event values go even when a failed load left some behind.
    GParameter** p = fParameters.GetData();
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i)
        if (p[i] != nullptr) p[i]->Purge();
    FGateOwner::Purge();
    SetPurged(true);
    fDataLoaded = 0;
    fCompensated = 0;
    if (fWorkspaceHost != nullptr) fWorkspaceHost->Refresh();
    ResortTasks(this);
}

SInt32 FSample::PurgeAndUntransform()
{
    Purge(0);
    return 0;
}
