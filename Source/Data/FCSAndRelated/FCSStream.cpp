/*
 * Drives the reading of an FCS data set and holds what was read: segment offsets, keyword store,
 * parameters and event count. Parse takes HEADER, TEXT, checks, DATA and ANALYSIS in that order
 * and stops at the first error; decoding left pending is completed by FinishParse. The keyword
 * store is made from the TEXT when first asked for and belongs to the stream until it is handed
 * over. GetParms likewise passes the parameters on, and what is not passed on is deleted with the
 * stream.
 */
#include "Source/Data/FCSAndRelated/FCSStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/FileErrors.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MemoryMgmt/StThreadScratch.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/FCSAndRelated/FCSReadTarget.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/SampleInfo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "Source/Data/FCSAndRelated/FCSStreamSupport.h"

const char* const kQyTextDataMagic = "QYTEXTDATA";
const char* const kQyRealDataMagic = "QYREALDATA";
const char* const sKeywordCXPCorrection = "QY_CXPCorrection";
const char* const sKeywordValueCorrected = "Yes";
const char* const sKeywordTimestepAsRead = "QY_$TIMESTEP";

bool monitorReads = false;

namespace {

// The sample's own searches; nobody is asked (the dialogs answer "not found").
class HeadlessRelocationService : public IFCSRelocationService {};

// Leaves the reader's keywords and parameters in the target for a scope.
class StLeaveReadSource {
public:
    StLeaveReadSource(FCSReadTarget* target, FFCSHeader* keywords, const TSArray<GParameter*>* parms)
        : fTarget(target)
    {
        // A stream without a sample has no target, so both ends of the scope test for null.
        if (fTarget != nullptr) {
            fTarget->readKeywords = keywords;
            fTarget->readParameters = parms;
        }
    }
    ~StLeaveReadSource()
    {
        // Runs when an exception leaves the scope too, so the target is not left pointing at a
        // store or parameter array that the stream may delete.
        if (fTarget != nullptr) {
            fTarget->readKeywords = nullptr;
            fTarget->readParameters = nullptr;
        }
    }
    // A copy would clear the target when it died, while the first object's scope was still
    // running.
    StLeaveReadSource(const StLeaveReadSource&) = delete;
    StLeaveReadSource& operator=(const StLeaveReadSource&) = delete;

private:
    FCSReadTarget* fTarget;
};

}  // namespace

SInt16 IFCSRelocationService::AskFileSearchOption(FSample*, const SString&, const SString&, bool)
{
    return kFileSearchBrowse;
}

bool IFCSRelocationService::ChooseDataFile(FSample*, FSSpec&)
{
    return false;
}

template <>
IFCSRelocationService& ServiceSlot<IFCSRelocationService>::Default()
{
    static HeadlessRelocationService sHeadless;
    return sHeadless;
}

// ---- construction --------------------------------------------------------------------------

FCSStream::FCSStream(FSample* sample)
{
    InitFields();
    fSample = sample;
    fTarget = FCSReadTargetOf(sample);
}

FCSStream::~FCSStream()
{
    // A decoding still pending writes into the parameters' arrays.
    DropPendingData();
    DeleteFCSHeader();
    for (SInt32 i = 0; i < fParms.GetCount(); ++i) {
        delete ParmSlot(i);
        ParmSlot(i) = nullptr;
    }
}

void FCSStream::ForgetDescription()
{
    // InitFields does not touch the parameters, so they are deleted here; otherwise a relocated
    // file would be read on top of the first file's objects.
    for (SInt32 i = 0; i < fParms.GetCount(); ++i) {
        delete fParms[i];
        fParms[i] = nullptr;
    }
    FSample* sample = fSample;
    FCSReadTarget* target = fTarget;
    InitFields();
    fSample = sample;
    fTarget = target;
}

void FCSStream::InitFields()
{
    fSpecialKind = kFCSSpecialNone;
    fTextPos = 0;
    fDataTextPos = 0;
    // Pointers got earlier from GetFCSHeader are invalid after this, unless the store was handed
    // over.
    DeleteFCSHeader();
    fFCSVersion = 0.0f;
    fTextBegin = fTextEnd = fDataBegin = fDataEnd = fAnalysisBegin = fAnalysisEnd = 0;
    fByteOrder = orderUndefined;
    fNEvents = 0;
    fNParms = 0;
    fDataType = kFCSDataTypeNone;
    fMode = kFCSModeList;
    fParValue = 0;
    fDataSetStart = 0;
    fHeaderRead = false;
    fTextEndsOnKeyword = false;
    fUnknownByteOrder.Clear();
    fPriorRuleTimestep.Clear();
    fNameCountsValid = false;
}

// ---- results -------------------------------------------------------------------------------

float FCSStream::GetFCSVersion()
{
    return fFCSVersion;
}

void FCSStream::GetInfo(SampleInfo& info)
{
    info.eventCount = fNEvents;
    info.sampleNumber.Assign(fSampleNumber);
    // A count or name the caller has already filled in is kept; the event count and sample number
    // are always replaced.
    if (info.parameterCount == 0)
        info.parameterCount = fNParms;
    if (info.name.IsEmpty())
        GetTitle(info.name);
    info.url.Clear();
}

void FCSStream::GetTitle(SString& out)
{
    // The first value that is not blank wins: title, file name, sample number with cells, then
    // cells alone. Sample number "7" with cells "Beads" gives "7: Beads".
    if (!fTitle.IsBlank())
        out.Assign(fTitle);
    else if (!fFileName.IsBlank())   // a $FIL of spaces would name nothing
        out.Assign(fFileName);
    else if (!fSampleNumber.IsBlank()) {
        out.Assign(fSampleNumber);
        out.Append(": ");
        out.Append(fCells);
    } else if (!fCells.IsBlank())
        out.Assign(fCells);
    else
        out.Assign("Untitled Sample");
}

void FCSStream::GetParms(TSArray<GParameter*>& parms)
{
    // Slots the array holds are read in place; one past its end grows it.
    auto slotOf = [&parms](SInt32 i) -> GParameter*& {
        return i < parms.GetCount() ? parms.GetData()[i] : parms[i];
    };
    for (SInt32 i = 0; i < fNParms && i < fParms.GetCount(); ++i) {
        GParameter* mine = ParmSlot(i);
        if (mine == nullptr)
            continue;
        // The caller's array already holds this very object, so the stream only gives up its
        // pointer; otherwise both would delete it.
        if (i < parms.GetCount() && slotOf(i) == mine) {
            ParmSlot(i) = nullptr;
            continue;
        }
        if (i >= parms.GetCount() || slotOf(i) == nullptr) {
            GParameter* made = new GParameter(fSample);
            slotOf(i) = made;
        }
        // Here the contents pass to the caller's object, while mine stays in the stream's slot and
        // is deleted with it.
        slotOf(i)->TakeOver(mine);
    }
}

void FCSStream::GetSectionPtrs(SInt32& textBegin, SInt32& textEnd, SInt32& dataBegin,
                               SInt32& dataEnd)
{
    textBegin = fTextBegin;
    textEnd = fTextEnd;
    dataBegin = fDataBegin;
    dataEnd = fDataEnd;
}

GParameter* FCSStream::GetParm(SInt32 i) const
{
    if (i < 0 || i >= fNParms || i >= fParms.GetCount())
        return nullptr;
    return fParms[i];
}

SInt32 FCSStream::GetParmBits(SInt32 i) const
{
    GParameter* p = GetParm(i);
    return p ? p->GetDataLength() : 0;
}

// ---- the keyword store -------------------------------------------------------------------------

FFCSHeader* FCSStream::GetFCSHeader(bool reread)
{
    if (!reread && fFCSHeader != nullptr)
        return fFCSHeader;
    // Special kinds get an empty store, without any TEXT being read.
    if (fSpecialKind != kFCSSpecialNone && !reread) {
        fFCSHeader = new FFCSHeader();
        return fFCSHeader;
    }
    if (!reread) {
        // The TEXT is read straight into the new header's text.
        auto* header = new FFCSHeader();
        try {
            const SInt32 count = TextByteCount();
            header->ParseTextInRoom(count > 0 ? ReadTextInto(header->TextRoom(count), count) : 0);
            fTextEndsOnKeyword = header->LastTextEndsOnKeyword();
        } catch (...) {
            // fFCSHeader is set only after a complete parse, so a failure deletes the new store
            // here and leaves the stream with none.
            header->DeleteExec();
            throw;
        }
        fFCSHeader = header;
        return fFCSHeader;
    }
    SString text;
    // A reread adds the current text range to the existing store instead of replacing it, so
    // keywords read before are kept.
    ReadTextBytes(text);
    // A store handed over is gone: a TEXT read again starts a new one.
    if (fFCSHeader != nullptr)
        fFCSHeader->AddHeaderString(text);
    else
        fFCSHeader = new FFCSHeader(text);
    return fFCSHeader;
}

SInt32 FCSStream::TextByteCount()
{
    // An end one past the stream's last byte is cut.
    const SInt32 end = std::min(fTextEnd + 1, GetLength());
    const SInt32 count = end - fTextBegin;
    return count > 0 && fTextBegin >= 0 ? count : 0;
}

void FCSStream::ReadTextBytes(SString& text)
{
    text.Clear();
    const SInt32 count = TextByteCount();
    // RCStr makes room for the whole count; the length is then cut to the bytes that were really
    // read.
    if (count > 0)
        text.SetLength(ReadTextInto(text.RCStr(count), count));
}

SInt32 FCSStream::ReadTextInto(char* room, SInt32 count)
{
    SetMarker(fTextBegin, streamFrom_Start);
    return std::max<SInt32>(ReadData(room, count), 0);
}

FFCSHeader* FCSStream::HandOverFCSHeader()
{
    // The caller now owns the store. The stream's pointer is cleared so that its destructor does
    // not delete it, and a later GetFCSHeader builds a new one from the TEXT.
    FFCSHeader* header = fFCSHeader;
    fFCSHeader = nullptr;
    return header;
}

void FCSStream::DeleteFCSHeader()
{
    if (fFCSHeader != nullptr) {
        FFCSHeader* header = fFCSHeader;
        // Cleared before the delete, so the member never points at a store that is being
        // destroyed.
        fFCSHeader = nullptr;
        header->DeleteExec();
    }
}

void FCSStream::StoreValue(const char* key, SString& value)
{
    StoreValue(SStringSt(key), value);
}

void FCSStream::StoreValue(const SString& key, SString& value)
{
    // Cleared first, so that without a store the caller gets an empty value and not an old one.
    value.Clear();
    // A few look-ups: searching beats sorting the whole store here; the
    // store is sorted later by its own task.
    if (fFCSHeader != nullptr)
        fFCSHeader->GetKeywordValue(key, value, true);
}

// ---- the whole read --------------------------------------------------------------------------

void FCSStream::BoundEventCount()
{
    if (fSpecialKind != kFCSSpecialNone || fMode != kFCSModeList || fNParms <= 0)
        return;
    SInt64 bits = 0;
    // Floats take 4 bytes each, as the decoder reads them, whatever $PnB says.
    for (SInt32 i = 0; i < fNParms; ++i)
        bits += fDataType == kFCSDataTypeFloat ? 32 : std::max<SInt32>(GetParmBits(i), 1);
    const SInt64 available = std::max<SInt64>(
        std::min<SInt64>(static_cast<SInt64>(fDataEnd) + 1, GetLength()) - fDataBegin, 0);
    // Eight parameters of 16 bits take 128 bits an event, so 16000 bytes of DATA hold 16000 * 8 /
    // 128 = 1000 events, and a stated count of 1200 is cut to 1000 with a notice. The 64-bit
    // product cannot overflow for these sizes.
    const SInt64 capacity = std::min<SInt64>(available * 8 / bits, INT32_MAX);
    if (fNEvents > capacity) {
        NotifyAboutData(kNoticeNotEnoughEvents);
        fNEvents = static_cast<SInt32>(capacity);
    }
}

SInt16 FCSStream::Parse(bool readData, SInt32 maskCount, bool reconfigure)
{
    SAnimationCursor cursor(0, 0, 0, kReadingDataFileTitle);
    // Follows the stage reached, so that one call at the end can report a failure with the fitting
    // notice.
    SInt16 notice = kNoticeNotFCS;
    auto tick = [&cursor](float fraction) {
        if (monitorReads)
            cursor.DoTick(fraction);
    };
    SInt32 result = ReadFCSHeader(0);
    tick(0.05f);
    if (result == noErr)
        result = ReadFCSText(false);
    tick(0.1f);
    if (result == noErr) {
        CheckCXPFileBullShit();
        bool match = false, relocated = false;
        CompareFCSHeaderToSample(match, relocated);
        if (!match && !relocated) {
            result = kFCSErrWrongFile;
        } else if (relocated) {
            // The relocated file is read from its own HEADER and TEXT.
            SInt32 start = 0;
            SetMarker(start, streamFrom_Start);
            // Offsets, keywords and parameters of the first file must go before the new HEADER is
            // read.
            ForgetDescription();
            result = ReadFCSHeader(0);
            if (result == noErr)
                result = ReadFCSText(false);
            if (result == noErr)
                CheckCXPFileBullShit();
            // The file chosen must be the sample's.
            if (result == noErr && !IdentityMatchesSample())
                result = kFCSErrWrongFile;
        }
    }
    // The layout matters only to a read of the events.
    if (result == noErr && readData)
        result = CheckDescription(false);
    if (result == noErr)
        result = CheckSegmentOffsets(readData);
    if (result == noErr && readData)
        result = CheckDataLength(false, false);
    if (result == noErr && readData) {
        NoticeOddDescription();
        NoticeUnknownByteOrder();
        notice = kNoticeNoMemoryForFCS;
        BoundEventCount();
        // Mask bytes per event: a maskCount of 7 gives 1, 8 gives 2, 16 gives 4 and 40 gives (40 /
        // 32 + 1) * 4 = 8. With a 32-byte store, 1000000 events and a maskCount of 20 need
        // 36000000 + 102400 bytes.
        const SInt64 m = maskCount < 8 ? 1 : maskCount < 16 ? 2 : (maskCount / 32 + 1) * 4;
        const SInt64 needed = static_cast<SInt64>(fNEvents) * StoreBytesPerEvent() +
                              static_cast<SInt64>(fNEvents) * m + 102400;
        try {
            // Both the throw here and one from MemoryCheck end in the catch below, so lack of
            // memory becomes a result code like other failures.
            if (needed > PhysicalMemoryBytes())
                Throw_(memFullErr);
            SMemoryManager::MemoryCheck(needed);
        } catch (const LException& e) {
            result = e.GetErrorCode();
        }
        if (result == noErr) {
            notice = kNoticeFCSDataError;
            // The wide-data factors come from the keywords and parameters
            // just read, which the sample does not hold yet.
            StLeaveReadSource source(fTarget, GetFCSHeader(false), &fParms);
            result = ReadFCSData(false, reconfigure);
            // Skipped while decoding is pending, since that result is not noErr; FinishParse then
            // reads the ANALYSIS.
            if (result == noErr)
                result = ReadFCSAnalysis();
        }
    }
    // Pending decoding is no failure, and kFCSErrReported and kFCSNotReadAhead also pass without a
    // notice here. The caller still gets the code.
    if (result != noErr && result != kFCSErrReported && result != kFCSDecodePending && result != kFCSNotReadAhead)
        NotifyReadFailure(notice, result);
    return static_cast<SInt16>(result);
}

SInt16 FCSStream::FinishParse()
{
    if (!fPending) return noErr;
    SInt16 result = noErr;
    {
        // The scope in Parse has ended and cleared the target, so the keywords and parameters are
        // left there again for the rest of the decoding.
        StLeaveReadSource source(fTarget, GetFCSHeader(false), &fParms);
        result = FinishPendingData();
        if (result == noErr)
            result = ReadFCSAnalysis();
    }
    if (result != noErr && result != kFCSErrReported && result != kFCSNotReadAhead)
        NotifyReadFailure(kNoticeFCSDataError, result);
    return result;
}

SInt16 FCSStream::ParseTextOnly()
{
    SAnimationCursor cursor(0, 0, 0, kReadingDataFileTitle);
    // No HEADER is read here, so the text range must already be set, as FCSHandleStream::ResetData
    // does.
    SInt16 result = ReadFCSText(false);
    // Closed before the result is looked at, so the stream is also closed when the error is thrown
    // below. A caller that gets a return value gets noErr.
    Close();
    if (result != noErr) {
        NotifyAboutData(kNoticeFCSTextError);
        Throw_(result);
    }
    return result;
}

SInt16 FCSStream::ReadFCSAnalysis()
{
    // Having no ANALYSIS reader counts as success, so Parse and FinishParse can call this for any
    // stream; a subclass overrides it to read the segment or refuse.
    return noErr;
}
