#include "Source/FCSAndRelated/FCSStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/FileErrors.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MemoryMgmt/StThreadScratch.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/FCSAndRelated/FCSKeywords.h"
#include "Source/FCSAndRelated/FFCSHeader.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/FCSAndRelated/FCSReadTarget.h"
#include "Source/Sample/GParameter.h"
#include "Source/Sample/SampleInfo.h"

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

const char* const kQyTextDataMagic = "QYTEXTDATA";
const char* const kQyRealDataMagic = "QYREALDATA";
const char* const sKeywordCXPCorrection = "QY_CXPCorrection";
const char* const sKeywordValueCorrected = "Yes";
const char* const sKeywordTimestepAsRead = "QY_$TIMESTEP";

bool monitorReads = false;

namespace {

// The sample's own searches; nobody is asked (the dialogs answer "not found").
class HeadlessRelocationService : public IFCSRelocationService {};

// SString's bytes need not end with a NUL: compare by length.
bool Is(const SString& s, const char* text)
{
    size_t n = std::strlen(text);
    return static_cast<size_t>(s.Length()) == n && std::memcmp(s.Data(), text, n) == 0;
}

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view TextOf(const SString& s)
{
    return s.IsEmpty() ? std::string_view() : std::string_view(s.Data(), static_cast<size_t>(s.Length()));
}

// A value of one to nine digits and nothing else (most numbers of a TEXT),
// read without the C library; the library reads such a text the same way.
bool PlainDigits(std::string_view value, SInt32& n)
{
    if (value.empty() || value.size() > 9)
        return false;
    SInt32 v = 0;
    for (char c : value) {
        if (!IsDigitChar(c))
            return false;
        v = v * 10 + (c - '0');
    }
    n = v;
    return true;
}

// A number's text without a fraction of zeros ("1.0" is "1"), else as it is.
std::string_view WithoutZeroFraction(std::string_view value)
{
    const size_t point = value.rfind('.');
    if (point == std::string_view::npos || value.find_first_not_of('0', point + 1) != std::string_view::npos)
        return value;
    return value.substr(0, point);
}

// Other numbers go through the library, which needs a terminated copy.
SInt32 ToLong(std::string_view value)
{
    SInt32 v = 0;
    if (!PlainDigits(value, v))
        SStringSt(value.data(), static_cast<SInt32>(value.size())).CopyTo(v);
    return v;
}

SInt32 ToLong(const SString& value)
{
    SInt32 v = 0;
    if (!PlainDigits(TextOf(value), v))
        value.CopyTo(v);
    return v;
}

double ToReal(std::string_view value)
{
    SInt32 n = 0;
    if (PlainDigits(value, n))
        return n;
    double v = 0.0;
    SStringSt(value.data(), static_cast<SInt32>(value.size())).CopyTo(v);
    return v;
}

// The run of digits at start, saturated; -1 when there is none. Inline:
// every parameter keyword's number is read here.
[[gnu::always_inline]] inline SInt32 DigitRun(std::string_view s, size_t start, size_t& end)
{
    SInt64 n = 0;
    end = start;
    while (end < s.size() && IsDigitChar(s[end])) {
        n = std::min<SInt64>(n * 10 + (s[end] - '0'), INT32_MAX);
        ++end;
    }
    return end == start ? -1 : static_cast<SInt32>(n);
}

// The parameter number of a "$Pn..." or "#Pn..." key (digits from its
// third byte), ending at end; 0 when there is none or it is out of range.
inline SInt32 KeyParameterNumber(std::string_view key, size_t& end)
{
    if (key.size() < 3 || !IsDigitChar(key[2]))
        return 0;
    const SInt32 n = DigitRun(key, 2, end);
    return n >= 1 && n <= kFCSMaxParameters ? n : 0;
}

// As SString::ToUpper, inline: every keyword's name passes here.
inline char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Caseless equality with an upper-case ASCII name.
bool NamedCaseless(std::string_view key, const char* name, size_t length)
{
    if (key.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (UpperAscii(key[i]) != name[i])
            return false;
    return true;
}

// The standard keywords the handlers act on, found without the full
// table: every keyword of a TEXT passes here.
EFCSKeyword HandledStandardKeyword(std::string_view key)
{
    static constexpr EFCSKeyword kHandled[] = {
        kFCS_DATATYPE, kFCS_PAR, kFCS_MODE, kFCS_BYTEORD, kFCS_FIL, kFCS_SMNO, kFCS_CELLS,
        kFCS_TOT, kFCS_ENCRYPT, kFCS_BEGINDATA, kFCS_ENDDATA, kFCS_BEGINANALYSIS, kFCS_ENDANALYSIS};
    static const auto sLengths = [] {
        std::array<size_t, std::size(kHandled)> lengths{};
        for (size_t i = 0; i < lengths.size(); ++i)
            lengths[i] = std::strlen(FCSKeywords[kHandled[i]]);
        return lengths;
    }();
    for (size_t i = 0; i < sLengths.size(); ++i)
        if (NamedCaseless(key, FCSKeywords[kHandled[i]], sLengths[i]))
            return kHandled[i];
    return kFCS_ZEROTH;
}

// Whether a $BYTEORD names a plain order, blanks ignored: "k,...,2,1" (or
// "k...21") the most significant byte first, "1,2,...,k" the least. An
// eight-byte ascending order is how some writers name little-endian doubles.
bool NamesPlainOrder(const SString& value, bool mostSignificantFirst)
{
    const char* d = value.Data();
    const SInt32 n = value.Length();
    const bool commas = n > 0 && std::memchr(d, ',', static_cast<size_t>(n)) != nullptr;
    // The byte numbers are checked as they come: 1, 2, 3 ... or, most
    // significant first, a count down from the first to 1.
    SInt32 count = 0, first = 0;
    bool inOrder = true;
    auto take = [&](SInt32 number) {
        if (count == 0)
            first = number;
        inOrder = inOrder && number == (mostSignificantFirst ? first - count : count + 1);
        ++count;
    };
    SInt32 current = -1;
    for (SInt32 i = 0; i < n; ++i) {
        const char c = d[i];
        if (c == ' ')
            continue;
        if (IsDigitChar(c) && !commas) {
            take(c - '0');
        } else if (IsDigitChar(c)) {
            current = std::max<SInt32>(current, 0) * 10 + (c - '0');
            if (current > 64)
                return false;
        } else if (c == ',' && current >= 0) {
            take(current);
            current = -1;
        } else {
            return false;
        }
    }
    if (commas) {
        if (current < 0)
            return false;
        take(current);
    }
    if (!inOrder || (mostSignificantFirst && count != first))
        return false;
    // A lone "1" stays most significant first, as it always was read.
    return mostSignificantFirst ? count > 0 : count >= 2;
}

// A HEADER offset field: leading blanks, an optional sign, digits; anything
// after them is ignored. Blank is 0.
SInt32 OffsetField(const char* field)
{
    SInt32 i = 0;
    while (i < kFCSOffsetFieldLength && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < kFCSOffsetFieldLength && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    SInt32 n = 0;
    while (i < kFCSOffsetFieldLength && IsDigitChar(field[i]))
        n = n * 10 + (field[i++] - '0');
    return negative ? -n : n;
}

// Keys made here are short: on the stack, not the heap.
SStringSt MakeParmKey(SInt32 n, char letter)
{
    SStringSt key("$P");
    key.Append(n);
    key.Append(letter);
    return key;
}

// A parameter name cut before the first blank or hyphen after its first
// character.
void CutName(SString& name)
{
    for (SInt32 i = 1; i < name.Length(); ++i) {
        char c = name.Data()[i];
        if (c == ' ' || c == '-') {
            name.Truncate(i);
            return;
        }
    }
}

void Unquote(SString& value)
{
    if (value.Length() >= 2 && value.Data()[0] == '"' && value.Data()[value.Length() - 1] == '"') {
        value.Delete(value.Length() - 1, 1);
        value.Delete(0, 1);
    }
}

// TAB-separated fields of a line.
void SplitTabs(const SString& line, std::vector<SString>& fields)
{
    fields.clear();
    SInt32 start = 0;
    for (;;) {
        SInt32 tab = line.Find('\t', start);
        if (tab < 0) {
            fields.emplace_back(line.Data() + start, line.Length() - start);
            return;
        }
        fields.emplace_back(line.Data() + start, tab - start);
        start = tab + 1;
    }
}

void TrimBlanks(SString& s)
{
    s.Trim(3, " \t");
}

// A keyword line of the system's text files: key, tab, value, both trimmed;
// a line without a tab is all key.
void SplitKeywordLine(const SString& line, SString& key, SString& value)
{
    const SInt32 tab = line.Find('\t');
    if (tab < 0) {
        key.Assign(line);
    } else {
        key.Assign(line.Data(), tab);
        value.Assign(line.Data() + tab + 1, line.Length() - tab - 1);
    }
    TrimBlanks(key);
    TrimBlanks(value);
}

// Points the sample at the reader's keywords and parameters for a scope.
class StSampleReadSource {
public:
    StSampleReadSource(IFCSReadTarget* target, FFCSHeader* keywords, const TSArray<GParameter*>* parms)
        : fTarget(target)
    {
        if (fTarget != nullptr) fTarget->ReadTargetSource(keywords, parms);
    }
    ~StSampleReadSource()
    {
        if (fTarget != nullptr) fTarget->ReadTargetSource(nullptr, nullptr);
    }
    StSampleReadSource(const StSampleReadSource&) = delete;
    StSampleReadSource& operator=(const StSampleReadSource&) = delete;

private:
    IFCSReadTarget* fTarget;
};

}  // namespace

// What the handlers decide from a keyword's name alone.
struct FCSStream::KeywordRoute {
    // kParameterCount: a parameter keyword whose letter sets nothing (its
    // number may still add parameters).
    enum Kind : UInt8 { kNotHandled, kIgnored, kStandard, kParameter, kHiLo, kTitle, kParameterCount };
    Kind kind = kNotHandled;
    // kParameter: the letter after the number (0: none); kHiLo: 'H', 'L' or 0.
    char letter = 0;
    // Begins with "$P": the light pass skips it.
    bool parameterPrefix = false;
    // kStandard: the keyword; kParameter, kHiLo: the parameter's number.
    SInt32 number = 0;
};

bool FCSDescribeLostFloat(GParameter* parm)
{
    if (parm == nullptr)
        return false;
    const bool noBits = parm->GetDataLength() <= 0;
    if (noBits)
        parm->SetDataLength(32);
    const bool noRange = parm->GetDataLength() >= 32 && parm->GetDataRange(false) == 0;
    if (noRange)
        parm->SetDataRange(kFCSFloatDefaultRange);
    return noBits || noRange;
}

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
    DeleteFCSHeader();
    for (SInt32 i = 0; i < fParms.GetCount(); ++i) {
        delete ParmSlot(i);
        ParmSlot(i) = nullptr;
    }
}

void FCSStream::ForgetDescription()
{
    for (SInt32 i = 0; i < fParms.GetCount(); ++i) {
        delete fParms[i];
        fParms[i] = nullptr;
    }
    FSample* sample = fSample;
    IFCSReadTarget* target = fTarget;
    InitFields();
    fSample = sample;
    fTarget = target;
}

void FCSStream::InitFields()
{
    fSpecialKind = kFCSSpecialNone;
    fTextPos = 0;
    fDataTextPos = 0;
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
    if (info.parameterCount == 0)
        info.parameterCount = fNParms;
    if (info.name.IsEmpty())
        GetTitle(info.name);
    info.url.Clear();
}

void FCSStream::GetTitle(SString& out)
{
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
        if (i < parms.GetCount() && slotOf(i) == mine) {
            ParmSlot(i) = nullptr;
            continue;
        }
        if (i >= parms.GetCount() || slotOf(i) == nullptr) {
            GParameter* made = new GParameter(fSample);
            slotOf(i) = made;
        }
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
            header->DeleteExec();
            throw;
        }
        fFCSHeader = header;
        return fFCSHeader;
    }
    SString text;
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
    FFCSHeader* header = fFCSHeader;
    fFCSHeader = nullptr;
    return header;
}

void FCSStream::DeleteFCSHeader()
{
    if (fFCSHeader != nullptr) {
        FFCSHeader* header = fFCSHeader;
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
    value.Clear();
    // A few look-ups: searching beats sorting the whole store here; the
    // store is sorted later by its own task.
    if (fFCSHeader != nullptr)
        fFCSHeader->GetKeywordValue(key, value, true);
}

// The pairs of the store in the order of the TEXT (the store may have been
// sorted by keyword meanwhile; not when it holds a parse's entries as they
// were parsed).
static void StorePairs(FFCSHeader* store, std::vector<KeyValueIndex>& pairs)
{
    SInt32 n = static_cast<SInt32>(store->GetCount());
    pairs.clear();
    // The entries lie end to end in the store: one copy.
    const void* first = n > 0 ? store->GetItemPtr(1) : nullptr;
    if (first != nullptr && store->GetItemSize() == sizeof(KeyValueIndex)) {
        pairs.resize(static_cast<size_t>(n));
        std::memcpy(pairs.data(), first, static_cast<size_t>(n) * sizeof(KeyValueIndex));
    } else {
        pairs.reserve(static_cast<size_t>(std::max<SInt32>(n, 0)));
        for (SInt32 i = 1; i <= n; ++i)
            pairs.push_back(store->EntryAt(i));
    }
    auto bySequence = [](const KeyValueIndex& a, const KeyValueIndex& b) { return a.sequence < b.sequence; };
    // A store not sorted since it was read is in that order already.
    if (store->ParseStamp() == 0 && !std::is_sorted(pairs.begin(), pairs.end(), bySequence))
        std::stable_sort(pairs.begin(), pairs.end(), bySequence);
}

// A pair's keyword and value as the store hands them out (bytes below 32
// dropped), read in place in its text; only a pair holding such bytes is
// copied, into keyCopy and valueCopy. clean: EntriesHoldNoControlBytes.
static inline void PairInPlace(const FFCSHeader* store, bool clean, const KeyValueIndex& pair, SString& keyCopy,
                               SString& valueCopy, std::string_view& key, std::string_view& value)
{
    const char* text = store->TextData();
    key = std::string_view(text + pair.keyStart, static_cast<size_t>(pair.keyLength));
    value = std::string_view(text + pair.valueStart, static_cast<size_t>(pair.valueLength));
    if (!clean && (KeywordWords::HasBytesBelow32(key.data(), key.size()) ||
                   KeywordWords::HasBytesBelow32(value.data(), value.size()))) {
        store->GetKeyVal(pair, keyCopy, valueCopy);
        key = TextOf(keyCopy);
        value = TextOf(valueCopy);
    }
}

// ---- the HEADER ------------------------------------------------------------------------------

char FCSStream::ReadChar()
{
    char c = 0;
    SInt32 n = 1;
    if (GetBytes(&c, n) != noErr || n != 1)
        return 0;
    return c;
}

void FCSStream::ReadStr(SString& out, SInt32 n)
{
    out.Clear();
    if (n <= 0)
        return;
    char* buffer = out.RCStr(n);
    SInt32 got = ReadData(buffer, n);
    out.SetLength(std::max<SInt32>(got, 0));
}

SInt16 FCSStream::GetQyntelFileType(const SString& firstBytes)
{
    // Editors that save XML as UTF-8 may put a byte-order mark before the
    // declaration; the document reader skips it on its way to "?>". No other
    // kind of file carries one.
    static const char kUTF8Mark[] = "\xEF\xBB\xBF";
    if (firstBytes.StartsWith(kUTF8Mark)) {
        SString rest(firstBytes.Data() + 3, firstBytes.Length() - 3);
        rest.ToUpper();
        return rest.StartsWith("<?XML") ? SInt16{kQyFileXML} : SInt16{kQyFileUnknown};
    }
    SString up(firstBytes);
    up.ToUpper();
    struct Rule {
        const char* prefix;
        SInt16 kind;
    };
    static const Rule kRules[] = {
        {"FCS", kQyFileData},          {"CSDATA", kQyFileCSData},    {"QYNTEL", kQyFileWorkspace},
        {"EXPORT_II", kQyFileExport},  {"QYTEXTDATA", kQyFileData},  {"QYREALDATA", kQyFileData},
        {"SUMMARY_FILE", kQyFileSummary}, {"URL_LIST", kQyFileURLList}, {"<?XML", kQyFileXML},
    };
    for (const Rule& r : kRules)
        if (up.StartsWith(r.prefix))
            return r.kind;
    return kQyFileUnknown;
}

SInt16 FCSStream::FailWith(SInt16 inCode, const std::string& inReason) const
{
    fFailureReason.Assign(inReason.data(), static_cast<SInt32>(inReason.size()));
    return inCode;
}

SString FCSStream::FailureReasonFor(SInt32 result) const
{
    if (!fFailureReason.IsEmpty()) return fFailureReason;
    switch (result) {
    case kFCSErrBadVersion: return SString("its FCS version is not one that Qyntel reads");
    case kFCSErrBadStructure: return SString("its TEXT segment describes a data layout that Qyntel cannot read");
    case kFCSErrNoData: return SString("it holds no parameters or no events");
    case kFCSErrEncrypted: return SString("its data are encrypted");
    case kFCSErrPDP11: return SString("its data are in the PDP-11 byte order, which Qyntel does not read");
    case kFCSErrWrongFile:
        return SString("its $TOT, $DATE or $BTIM differ from the sample's, and no other file was chosen");
    case memFullErr: return SString("there is not enough memory for its events");
    case kFCSErrNotFCS: return SString("its HEADER or TEXT segment cannot be read");
    default: break;
    }
    const std::string reason = FileErrorReason(result);
    return SString(reason.data(), static_cast<SInt32>(reason.size()));
}

SString FCSStream::FileDisplayName() const
{
    return fTarget != nullptr ? fTarget->ReadTargetName() : SString();
}

void FCSStream::NotifyAboutData(SInt16 n, const SString& reason) const
{
    const SString name = FileDisplayName();
    if (!name.IsEmpty())
        NotifyAboutFile(n, name, reason);
    else if (!reason.IsEmpty())
        NotifyWithDetails(n, reason);
    else
        Notify(n, nullptr);
}

void FCSStream::NotifyReadFailure(SInt16 n, SInt32 result) const
{
    NotifyAboutData(n, FailureReasonFor(result));
}

namespace {

std::string FCSByteRange(SInt64 inBegin, SInt64 inEnd)
{
    return "bytes " + std::to_string(inBegin) + " to " + std::to_string(inEnd);
}

std::string FCSFileLength(SInt64 inLength) { return "the file has " + std::to_string(inLength) + " bytes"; }

}  // namespace

SInt16 FCSStream::ReadFCSHeader(SInt32 start)
{
    fFailureReason.Clear();
    SString first;
    ReadStr(first, kFCSVersionFieldLength);
    SString up(first);
    up.ToUpper();
    if (up.StartsWith(kQyTextDataMagic) || up.StartsWith(kQyRealDataMagic)) {
        SetMarker(0, streamFrom_Start);
        ReadStr(fFileText, GetLength());
        fSpecialKind = up.StartsWith(kQyTextDataMagic) ? kFCSSpecialText : kFCSSpecialReal;
        fTextPos = 11;
        return noErr;
    }
    if (first.Length() < kFCSVersionFieldLength || !up.StartsWith("FCS"))
        return FailWith(kFCSErrNotFCS, first.Length() < kFCSVersionFieldLength
                                           ? "the file ends within the HEADER segment; it is truncated"
                                           : "the HEADER segment does not begin with \"FCS\"");

    SString version(up.Data() + 3, up.Length() - 3);
    TrimBlanks(version);
    static const char* const kKnown[] = {"1.0", "2.0", "3.0", "3.1", "3.2"};
    static const float kKnownValue[] = {1.0f, 2.0f, 3.0f, 3.1f, 3.2f};
    bool known = false;
    for (size_t i = 0; i < 5; ++i) {
        if (Is(version, kKnown[i])) {
            fFCSVersion = kKnownValue[i];
            known = true;
        }
    }
    if (!known) {
        double v = 0.0;
        if (version.CopyTo(v) != 1 || !std::isfinite(v))
            v = 0.0;
        fFCSVersion = static_cast<float>(v);
    }
    if (!(fFCSVersion >= kFCSMinVersion && fFCSVersion <= kFCSMaxVersion))
        return FailWith(kFCSErrBadVersion, "its version \"FCS" + std::string(version.Data(), static_cast<size_t>(version.Length())) +
                                               "\" is not one that Qyntel reads");

    char fields[6 * kFCSOffsetFieldLength];
    if (ReadData(fields, sizeof fields) != static_cast<SInt32>(sizeof fields))
        return FailWith(kFCSErrNotFCS, "the file ends within the HEADER segment; it is truncated");
    SInt32 raw[6];
    for (int i = 0; i < 6; ++i)
        raw[i] = OffsetField(fields + i * kFCSOffsetFieldLength);
    for (SInt32 r : raw)
        if (r < 0)
            return FailWith(kFCSErrNotFCS, "an offset of the HEADER segment is not a number");

    // A DATA or ANALYSIS field of 0 means "given by the keywords": it stays
    // 0 so that the keyword handlers take the keyword's value.
    auto shifted = [start](SInt32 r, bool keepZero) -> SInt32 {
        if (r == 0 && keepZero)
            return 0;
        SInt64 v = static_cast<SInt64>(r) + start;
        return v > INT32_MAX ? INT32_MAX : static_cast<SInt32>(v);
    };
    fDataSetStart = start;
    fTextBegin = shifted(raw[0], false);
    fTextEnd = shifted(raw[1], false);
    fDataBegin = shifted(raw[2], true);
    fDataEnd = shifted(raw[3], true);
    fAnalysisBegin = shifted(raw[4], true);
    fAnalysisEnd = shifted(raw[5], true);

    const SInt32 length = GetLength();
    if (fTextBegin > fTextEnd)
        return FailWith(kFCSErrNotFCS, "the HEADER gives the TEXT segment an end (" + std::to_string(fTextEnd) +
                                           ") before its start (" + std::to_string(fTextBegin) + ")");
    // The TEXT must lie in the stream; an end one past the last byte is
    // tolerated like the DATA end.
    if (fTextEnd > length || fTextBegin >= length)
        return FailWith(kFCSErrNotFCS, "the TEXT segment (" + FCSByteRange(fTextBegin, fTextEnd) +
                                           ") reaches past the end of the file (" + FCSFileLength(length) +
                                           "); the file is truncated");
    if (fDataEnd > 0 && fDataEnd < fDataBegin) {
        bool emptyData = fDataBegin == fDataEnd + 1 && fNEvents == 0;
        if (!emptyData)
            return FailWith(kFCSErrNotFCS, "the HEADER gives the DATA segment an end (" + std::to_string(fDataEnd) +
                                               ") before its start (" + std::to_string(fDataBegin) + ")");
    }
    if (fDataEnd > length)
        return FailWith(kFCSErrNotFCS, "the DATA segment (" + FCSByteRange(fDataBegin, fDataEnd) +
                                           ") reaches past the end of the file (" + FCSFileLength(length) +
                                           "); the file is truncated");
    fHeaderRead = true;
    return noErr;
}

SInt16 FCSStream::CheckSegmentOffsets(bool needData) const
{
    if (!fHeaderRead || fSpecialKind != kFCSSpecialNone)
        return noErr;
    const SInt32 length = GetLength();
    const std::string range = FCSByteRange(fDataBegin, fDataEnd);
    if (fDataBegin < 0 || fDataEnd < 0)
        return FailWith(kFCSErrNotFCS, "the offsets of the DATA segment (" + range + ") are negative");
    if (fDataBegin == 0 && fDataEnd == 0) {
        // Without DATA offsets the events would be read from the HEADER.
        return needData && fNEvents > 0 ? FailWith(kFCSErrNotFCS, "neither the HEADER nor the TEXT gives the DATA segment's offsets")
                                        : SInt16(noErr);
    }
    if (fDataEnd > length)
        return FailWith(kFCSErrNotFCS, "the DATA segment (" + range + ") reaches past the end of the file (" +
                                           FCSFileLength(length) + "); the file is truncated");
    if (fDataBegin > fDataEnd + 1)
        return FailWith(kFCSErrNotFCS, "the DATA segment (" + range + ") ends before it begins");
    if (fDataBegin <= fDataEnd) {
        // The DATA may overlap neither its HEADER nor its TEXT.
        if (fDataBegin < static_cast<SInt64>(fDataSetStart) + kFCSHeaderLength &&
            fDataEnd >= fDataSetStart)
            return FailWith(kFCSErrNotFCS, "the DATA segment (" + range + ") overlaps the HEADER segment");
        if (fDataBegin <= fTextEnd && fDataEnd >= fTextBegin)
            return FailWith(kFCSErrNotFCS, "the DATA segment (" + range + ") overlaps the TEXT segment (" +
                                               FCSByteRange(fTextBegin, fTextEnd) + ")");
    }
    return noErr;
}

// ---- the TEXT ------------------------------------------------------------------------------

bool FCSStream::NextTextLine(SString& line, char lineEnd)
{
    line.Clear();
    const SInt32 n = fFileText.Length();
    if (fTextPos >= n)
        return false;
    const char* data = fFileText.Data();
    SInt32 i = fTextPos;
    while (i < n && (lineEnd != 0 ? data[i] != lineEnd : data[i] != '\r' && data[i] != '\n'))
        ++i;
    line.Assign(data + fTextPos, i - fTextPos);
    fTextPos = i < n ? i + 1 : n;
    return true;
}

SInt16 FCSStream::ReadTextDataKeywords(bool scan)
{
    FFCSHeader* store = fFCSHeader;
    // Past the end of line 1.
    fTextPos = kFCSVersionFieldLength;
    SString line;
    NextTextLine(line);
    NextTextLine(line);
    SInt32 k = std::max<SInt32>(ToLong(line), 0);
    for (SInt32 i = 0; i < k && NextTextLine(line); ++i) {
        SString key, value;
        SplitKeywordLine(line, key, value);
        if (!(scan && key.StartsWith("$P"))) {
            if (key.StartsWith('$'))
                HandleStdKey(key, value);
            else
                HandleUserKey(TextOf(key), TextOf(value));
        }
        store->AddKeywordValue(key, value);
    }
    fDataTextPos = fTextPos;
    return noErr;
}

SInt16 FCSStream::ReadRealDataKeywords()
{
    FFCSHeader* store = fFCSHeader;
    const char* data = fFileText.Data();
    const SInt32 length = fFileText.Length();
    // Line 1 decides the line end of the whole file.
    SInt32 firstEnd = kFCSVersionFieldLength;
    while (firstEnd < length && data[firstEnd] != '\r' && data[firstEnd] != '\n')
        ++firstEnd;
    const char lineEnd = firstEnd < length ? data[firstEnd] : '\r';
    fTextPos = firstEnd < length ? firstEnd + 1 : length;

    SString line;
    NextTextLine(line, lineEnd);
    std::vector<SString> fields;
    SplitTabs(line, fields);
    SInt32 k = std::max<SInt32>(fields.empty() ? 0 : ToLong(fields[0]), 0);
    SInt32 h = std::max<SInt32>(fields.size() > 1 ? ToLong(fields[1]) : 0, 0);
    const SInt32 bodyStart = fTextPos;

    // Columns from the last non-blank line; events are the non-blank lines
    // after the keyword and header lines (the last one also without a line
    // end).
    SInt32 columns = 0;
    SInt64 events = 0;
    {
        SInt32 lineIndex = 0;
        SInt32 pos = bodyStart;
        SString last;
        while (pos < length) {
            SInt32 end = pos;
            while (end < length && data[end] != lineEnd)
                ++end;
            SString l(data + pos, end - pos);
            if (!l.IsBlank()) {
                last.Assign(l);
                if (lineIndex >= static_cast<SInt64>(k) + h)
                    ++events;
            }
            ++lineIndex;
            pos = end + 1;
        }
        SplitTabs(last, fields);
        for (const SString& f : fields)
            if (!f.IsBlank())
                ++columns;
    }
    if (columns > kFCSMaxParameters)
        return kFCSErrBadStructure;

    HandleStdKey("$DATATYPE", "F");
    HandleStdKey("$PAR", SString(columns));
    HandleStdKey("$TOT", SString(static_cast<SInt32>(std::min<SInt64>(events, INT32_MAX))));
    HandleStdKey("$MODE", "L");
    HandleStdKey("$FIL", "ConvertedData.txt");
    for (SInt32 i = 1; i <= columns; ++i) {
        SString name("P");
        name.Append(i);
        HandleStdKey(MakeParmKey(i, 'N'), name);
        HandleStdKey(MakeParmKey(i, 'B'), "32");
        HandleStdKey(MakeParmKey(i, 'R'), "262144");
        HandleStdKey(MakeParmKey(i, 'G'), "1");
        HandleStdKey(MakeParmKey(i, 'E'), "0, 0");
    }

    auto apply = [&](const SString& key, const SString& value) {
        if (key.StartsWith('$'))
            HandleStdKey(key, value);
        else
            HandleUserKey(TextOf(key), TextOf(value));
        store->AddKeywordValue(key, value);
    };
    for (SInt32 i = 0; i < k && NextTextLine(line, lineEnd); ++i) {
        SString key, value;
        SplitKeywordLine(line, key, value);
        Unquote(value);
        apply(key, value);
    }
    for (SInt32 i = 0; i < h && NextTextLine(line, lineEnd); ++i) {
        SplitTabs(line, fields);
        if (fields.empty() || fields.back().IsBlank())
            continue;
        const SString pattern = fields.back();
        SInt32 count = std::min<SInt32>(static_cast<SInt32>(fields.size()) - 1, columns);
        for (SInt32 c = 0; c < count; ++c) {
            SString key(pattern);
            SString number(c + 1);
            key.Replace("#", static_cast<const char*>(number));
            SString value(fields[static_cast<size_t>(c)]);
            Unquote(value);
            apply(key, value);
        }
    }
    fDataTextPos = fTextPos;
    return noErr;
}

// Inline: every keyword a TEXT sets something with passes here.
[[gnu::always_inline]] inline SInt16 FCSStream::FollowRoute(const KeywordRoute& route, std::string_view value)
{
    switch (route.kind) {
    case KeywordRoute::kStandard:
        return StandardValue(static_cast<SInt16>(route.number), value);
    case KeywordRoute::kParameter:
        return ParameterValue(route.number, route.letter, value);
    case KeywordRoute::kParameterCount:
        if (route.number > fNParms)
            IncreaseParmCt(route.number);
        return noErr;
    case KeywordRoute::kHiLo:
        HiLoValue(route.number, route.letter, value);
        return noErr;
    case KeywordRoute::kTitle:
        TitleValue(value);
        return noErr;
    case KeywordRoute::kIgnored:
        return noErr;
    default:
        return kFCSErrKeywordNotHandled;
    }
}

SInt16 FCSStream::HandleStoredKeywords(FFCSHeader* store, bool scan)
{
    // The routes of the last TEXT's keywords serve a store parsed into the
    // same keywords (its parse stamp tells), in the order of the TEXT; with
    // them the pairs whose routes set something.
    // Kept per thread; a nested parse finds them taken and uses its own.
    struct RouteMemory {
        UInt64 stamp = 0;
        std::vector<KeywordRoute> routes;
        std::vector<UInt32> followed;
    };
    static thread_local RouteMemory sharedRoutes;
    StThreadScratch<RouteMemory> borrowedRoutes(sharedRoutes);
    RouteMemory& memory = borrowedRoutes.Get();
    // The preferences do not change while one TEXT's keywords are handled.
    struct StIgnorePnGOfText {
        FCSStream& stream;
        const SInt8 saved;
        explicit StIgnorePnGOfText(FCSStream& s) : stream(s), saved(s.fIgnorePnG)
        {
            stream.fIgnorePnG = stream.PrefsIgnorePnG() ? 1 : 0;
        }
        ~StIgnorePnGOfText() { stream.fIgnorePnG = saved; }
    } ignorePnG(*this);
    SStringSt keyCopy, valueCopy;
    // The handlers do not change the store's text.
    const bool clean = store->EntriesHoldNoControlBytes();
    auto follow = [&](const KeywordRoute& route, const KeyValueIndex& pair) __attribute__((always_inline)) -> SInt16 {
        std::string_view key, value;
        PairInPlace(store, clean, pair, keyCopy, valueCopy, key, value);
        const SInt16 result = FollowRoute(route, value);
        if (result == noErr || result == kFCSErrKeywordNotHandled)
            return noErr;
        KeywordValueFailed(result, key, value);
        return result;
    };
    const UInt64 stamp = store->ParseStamp();
    const UInt32 count = store->GetCount();
    if (stamp != 0 && memory.stamp == stamp && memory.routes.size() == count &&
        store->GetItemSize() == sizeof(KeyValueIndex)) {
        // A stamped store holds its entries in the order of the TEXT, end
        // to end: only the pairs that set something are read. The handlers
        // change neither its entries nor its text (the values they are
        // handed point into it), so both are found once.
        const char* items = count > 0 ? static_cast<const char*>(store->GetItemPtr(1)) : nullptr;
        const char* text = store->TextData();
        for (const UInt32 k : memory.followed) {
            const KeywordRoute& route = memory.routes[k];
            if (scan && route.parameterPrefix)
                continue;
            KeyValueIndex pair;
            std::memcpy(&pair, items + static_cast<size_t>(k) * sizeof(KeyValueIndex), sizeof pair);
            if (!clean) {
                if (SInt16 result = follow(route, pair); result != noErr)
                    return result;
                continue;
            }
            const std::string_view value(text + pair.valueStart, static_cast<size_t>(pair.valueLength));
            const SInt16 result = FollowRoute(route, value);
            if (result == noErr || result == kFCSErrKeywordNotHandled)
                continue;
            KeywordValueFailed(result, std::string_view(text + pair.keyStart, static_cast<size_t>(pair.keyLength)), value);
            return result;
        }
        return noErr;
    }
    // One list per thread, kept between parses: opening a workspace parses
    // many TEXTs in a row, and a fresh block of this size each time churns
    // the allocator. A nested parse finds the list taken and uses its own.
    static thread_local std::vector<KeyValueIndex> sharedPairs;
    StThreadScratch<std::vector<KeyValueIndex>> borrowedPairs(sharedPairs);
    std::vector<KeyValueIndex>& pairs = borrowedPairs.Get();
    StorePairs(store, pairs);
    memory.stamp = 0;
    memory.routes.resize(pairs.size());
    memory.followed.clear();
    for (size_t k = 0; k < pairs.size(); ++k) {
        std::string_view key, value;
        PairInPlace(store, clean, pairs[k], keyCopy, valueCopy, key, value);
        const KeywordRoute& route = memory.routes[k] = RouteOf(key);
        // Most keywords of a TEXT set nothing.
        if (route.kind == KeywordRoute::kNotHandled || route.kind == KeywordRoute::kIgnored)
            continue;
        memory.followed.push_back(static_cast<UInt32>(k));
        if (scan && route.parameterPrefix)
            continue;
        if (SInt16 result = follow(route, pairs[k]); result != noErr)
            return result;
    }
    memory.stamp = stamp;
    return noErr;
}

void FCSStream::KeywordValueFailed(SInt16 result, std::string_view key, std::string_view value)
{
    if (!fFailureReason.IsEmpty())
        return;
    std::string shown(value);
    if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
    FailWith(result, "the TEXT segment's keyword " + std::string(key) + " has the value \"" + shown +
                         "\", which Qyntel cannot read");
}

SInt16 FCSStream::CheckParValue()
{
    if (fParValue < 1 || fParValue > fNParms - 1)
        return noErr;
    const SInt64 length = static_cast<SInt64>(fDataEnd) - fDataBegin + 1;
    auto bytesFor = [this](SInt32 count) {
        SInt64 bits = 0;
        for (SInt32 i = 0; i < count; ++i)
            bits += GetParmBits(i);
        return (static_cast<SInt64>(fNEvents) * bits + 7) / 8;
    };
    if (std::llabs(bytesFor(fParValue) - length) <= 1) {
        DecreaseParmCt(fParValue);
        return noErr;
    }
    if (std::llabs(bytesFor(fNParms) - length) > 1)
        return kFCSErrBadStructure;
    return noErr;
}

SInt16 FCSStream::CheckDescription(bool fromStore)
{
    if (fSpecialKind != kFCSSpecialNone || fFCSHeader == nullptr || !fHeaderRead)
        return noErr;
    SString value, keyCopy;
    StoreValue("$PAR", value);
    if (value.IsEmpty())
        return FailWith(kFCSErrBadStructure, "its TEXT segment gives no $PAR (the number of parameters)");
    const SInt32 declared = ToLong(value);
    if (declared < 1 || declared > kFCSMaxParameters) {
        std::string shown(TextOf(value));
        if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
        return FailWith(kFCSErrBadStructure, "its TEXT segment's $PAR \"" + shown + "\" is not a number of parameters");
    }
    // Text values carry their own widths.
    if (fDataType == kFCSDataTypeASCII)
        return noErr;
    const SInt32 count = fromStore ? declared : std::max<SInt32>(fNParms, declared);
    std::vector<bool> widths(static_cast<size_t>(count), false);
    const UInt32 pairs = fFCSHeader->GetCount();
    const bool clean = fFCSHeader->EntriesHoldNoControlBytes();
    for (UInt32 i = 1; i <= pairs; ++i) {
        std::string_view key, text;
        PairInPlace(fFCSHeader, clean, fFCSHeader->EntryAt(static_cast<ArrayIndexT>(i)), keyCopy, value, key, text);
        if (key.size() < 4 || !key.starts_with("$P") || key.back() != 'B')
            continue;
        size_t end = 0;
        const SInt32 n = DigitRun(key, 2, end);
        if (n >= 1 && n <= count && end == key.size() - 1)
            widths[static_cast<size_t>(n - 1)] = true;
    }
    for (SInt32 n = 1; n <= count; ++n)
        if (!widths[static_cast<size_t>(n - 1)])
            return FailWith(kFCSErrBadStructure, "its TEXT segment describes " + std::to_string(count) +
                                                     " parameters but gives no $P" + std::to_string(n) +
                                                     "B (the bits of each value) for parameter " + std::to_string(n));
    return noErr;
}

void FCSStream::NoticeOddDescription()
{
    if (fSpecialKind != kFCSSpecialNone)
        return;
    if (fTextEndsOnKeyword)
        NotifyAboutData(kNoticeInconsistentHeader,
                        SString("its TEXT segment ends with a keyword that has no value: a delimiter was lost or "
                                "added, so some keywords may be paired with the wrong values"));
    if (fParValue >= 1 && fNParms > fParValue) {
        const std::string reason = "its $PAR gives " + std::to_string(fParValue) + " parameters, but its TEXT describes " +
                                   std::to_string(fNParms) + " and its DATA segment holds that many values per event; all " +
                                   std::to_string(fNParms) + " are read";
        NotifyAboutData(kNoticeInconsistentHeader, SString(reason.c_str()));
    }
}

SInt16 FCSStream::ReadFCSText(bool reread)
{
    fParValue = 0;
    FFCSHeader* store = GetFCSHeader(reread);
    if (fSpecialKind == kFCSSpecialText && store->GetCount() == 0)
        return ReadTextDataKeywords(false);
    if (fSpecialKind == kFCSSpecialReal && store->GetCount() == 0)
        return ReadRealDataKeywords();

    SInt16 result = HandleStoredKeywords(store, false);
    if (result == noErr)
        result = CheckParValue();
    if (result == noErr && fDataType == kFCSDataTypeFloat) {
        bool lost = false;
        for (SInt32 i = 0; i < fNParms; ++i)
            lost = FCSDescribeLostFloat(ParmSlot(i)) || lost;
        if (lost)
            NotifyAboutData(kNoticeInconsistentHeader);
    }
    HandleTimeTicks();
    AlterRangeByPrefs();
    return result;
}

SInt16 FCSStream::ScanFCSText()
{
    fParValue = 0;
    FFCSHeader* store = GetFCSHeader(false);
    if (fSpecialKind == kFCSSpecialText)
        return ReadTextDataKeywords(true);
    if (fSpecialKind == kFCSSpecialReal && store->GetCount() == 0)
        return ReadRealDataKeywords();
    SInt16 result = HandleStoredKeywords(store, true);
    if (result == noErr)
        result = CheckDescription(true);
    if (result == noErr)
        result = CheckSegmentOffsets(false);
    if (result == noErr)
        result = CheckDataLength(true, false);
    return result;
}

// ---- keyword handlers --------------------------------------------------------------------------

SInt16 FCSStream::HandleStdKey(const SString& key, const SString& value)
{
    const SInt16 result = StandardKeyword(TextOf(key), TextOf(value));
    // A standard keyword that sets nothing counts as handled.
    return result == kFCSErrKeywordNotHandled && FCSKeywordLookup(key) > 0 ? SInt16(noErr) : result;
}

SInt16 FCSStream::StandardKeyword(std::string_view key, std::string_view value)
{
    return FollowRoute(StandardRouteOf(key), value);
}

SInt16 FCSStream::StandardValue(SInt16 keyword, std::string_view value)
{
    const char first = value.empty() ? 0 : UpperAscii(value[0]);
    auto offset = [this, value]() -> SInt32 {
        // Offsets of a later data set count from its start.
        SInt64 o = static_cast<SInt64>(ToLong(value)) + fDataSetStart;
        return o > INT32_MAX ? INT32_MAX : static_cast<SInt32>(o);
    };
    switch (static_cast<EFCSKeyword>(keyword)) {
    case kFCS_DATATYPE:
        switch (first) {
        case 'A': fDataType = kFCSDataTypeASCII; return noErr;
        case 'D': fDataType = kFCSDataTypeDouble; return noErr;
        case 'F': fDataType = kFCSDataTypeFloat; return noErr;
        case 'I': fDataType = kFCSDataTypeInteger; return noErr;
        default: return kFCSErrBadStructure;
        }
    case kFCS_PAR: {
        const SInt32 v = ToLong(value);
        if (v < 0 || v > kFCSMaxParameters)
            return kFCSErrBadStructure;
        fParValue = v;
        SetNParms(v);
        return noErr;
    }
    case kFCS_MODE:
        switch (first) {
        case 'C': fMode = kFCSModeCorrelated; return noErr;
        case 'L': fMode = kFCSModeList; return noErr;
        case 'U': fMode = kFCSModeUncorrelated; return noErr;
        default: return kFCSErrBadStructure;
        }
    case kFCS_BYTEORD:
        return SetByteOrder(SStringSt(value.data(), static_cast<SInt32>(value.size())));
    case kFCS_FIL:
        fFileName.Assign(value.data(), static_cast<SInt32>(value.size()));
        return noErr;
    case kFCS_SMNO:
        fSampleNumber.Assign(value.data(), static_cast<SInt32>(value.size()));
        return noErr;
    case kFCS_CELLS:
        fCells.Assign(value.data(), static_cast<SInt32>(value.size()));
        return noErr;
    case kFCS_TOT: {
        const SInt32 v = ToLong(value);
        if (v < 0)
            return kFCSErrBadStructure;
        fNEvents = v;
        return noErr;
    }
    case kFCS_ENCRYPT:
        return NamedCaseless(value, "NONE", 4) ? SInt16(noErr) : SInt16(kFCSErrEncrypted);
    case kFCS_BEGINDATA:
        if (fDataBegin == 0)
            fDataBegin = offset();
        return noErr;
    case kFCS_ENDDATA:
        if (fDataEnd == 0)
            fDataEnd = offset();
        return noErr;
    case kFCS_BEGINANALYSIS:
        if (fAnalysisBegin == 0)
            fAnalysisBegin = offset();
        return noErr;
    case kFCS_ENDANALYSIS:
        if (fAnalysisEnd == 0)
            fAnalysisEnd = offset();
        return noErr;
    default:
        return kFCSErrKeywordNotHandled;
    }
}

FCSStream::KeywordRoute FCSStream::RouteOf(std::string_view key)
{
    KeywordRoute route;
    if (key.starts_with('$'))
        route = StandardRouteOf(key);
    else if (key.starts_with("#P"))   // as HandleUserKey decides
        route = HiLoRouteOf(key);
    else if (IsTitleKeyword(key))
        route.kind = KeywordRoute::kTitle;
    route.parameterPrefix = key.starts_with("$P");
    return route;
}

FCSStream::KeywordRoute FCSStream::StandardRouteOf(std::string_view key)
{
    // No standard keyword has a digit after "$P": parameter keywords, the
    // bulk of a TEXT, skip the table.
    if (key.size() >= 3 && key[1] == 'P' && IsDigitChar(key[2]))
        return ParameterRouteOf(key);
    KeywordRoute route;
    const EFCSKeyword handled = HandledStandardKeyword(key);
    if (handled != kFCS_ZEROTH) {
        route.kind = KeywordRoute::kStandard;
        route.number = handled;
        return route;
    }
    // Gates and regions of the TEXT are not read.
    switch (key.size() >= 2 ? key[1] : 0) {
    case 'G':
    case 'R':
        route.kind = KeywordRoute::kIgnored;
        return route;
    case 'P':
        return ParameterRouteOf(key);
    default:
        return route;
    }
}

FCSStream::KeywordRoute FCSStream::ParameterRouteOf(std::string_view key)
{
    KeywordRoute route;
    size_t end = 0;
    const SInt32 n = KeyParameterNumber(key, end);
    if (n == 0)
        return route;
    route.number = n;
    route.letter = end < key.size() ? key[end] : 0;
    switch (route.letter) {
    case 'B':
    case 'E':
    case 'G':
    case 'N':
    case 'R':
    case 'S':
        route.kind = KeywordRoute::kParameter;
        break;
    default:
        route.kind = KeywordRoute::kParameterCount;
        break;
    }
    return route;
}

FCSStream::KeywordRoute FCSStream::HiLoRouteOf(std::string_view key)
{
    KeywordRoute route;
    route.kind = KeywordRoute::kIgnored;
    size_t end = 0;
    const SInt32 n = KeyParameterNumber(key, end);
    if (n == 0)
        return route;
    route.kind = KeywordRoute::kHiLo;
    route.number = n;
    const std::string_view last2 = key.substr(key.size() - 2);
    route.letter = NamedCaseless(last2, "HI", 2) ? 'H' : NamedCaseless(last2, "LO", 2) ? 'L' : 0;
    return route;
}

SInt16 FCSStream::HandleUserKey(std::string_view key, std::string_view value)
{
    if (key.starts_with("#P")) {
        ReadHiLoUserKeywords(key, value);
        return noErr;
    }
    if (IsTitleKeyword(key)) {
        TitleValue(value);
        return noErr;
    }
    return kFCSErrKeywordNotHandled;
}

bool FCSStream::IsTitleKeyword(std::string_view key)
{
    // "#TITLE" and "SAMPLE ID" name the sample.
    static const size_t sTitleLength = std::strlen(ExtraKeywords[1]);
    static const size_t sSampleIDLength = std::strlen(ExtraKeywords[6]);
    return NamedCaseless(key, ExtraKeywords[1], sTitleLength) || NamedCaseless(key, ExtraKeywords[6], sSampleIDLength);
}

void FCSStream::TitleValue(std::string_view value)
{
    if (!SString::IsBlankText(value.data(), static_cast<SInt32>(value.size())))
        fTitle.Assign(value.data(), static_cast<SInt32>(value.size()));
}

void FCSStream::ReadHiLoUserKeywords(std::string_view key, std::string_view value)
{
    FollowRoute(HiLoRouteOf(key), value);
}

void FCSStream::HiLoValue(SInt32 n, char which, std::string_view value)
{
    if (n > fNParms)
        IncreaseParmCt(n);
    if (which == 'H')
        ParmSlot(n - 1)->SetScaleHi(SStringSt(value.data(), static_cast<SInt32>(value.size())));
    else if (which == 'L')
        ParmSlot(n - 1)->SetScaleLo(SStringSt(value.data(), static_cast<SInt32>(value.size())));
}

// ---- name counts ---------------------------------------------------------------------------

void FCSStream::NameCounts::Clear(size_t expected)
{
    size_t size = 16;
    while (size < expected + expected / 2)
        size *= 2;
    fSlots.clear();
    fSlots.resize(size);
    fNames.clear();
    // Room for names of a usual length, so that adding them seldom moves
    // the text.
    fNames.reserve(expected * 8);
    fUsed = 0;
}

UInt32 FCSStream::NameCounts::Hash(const char* name, size_t length)
{
    // Eight bytes a step: names are short, and a byte-wise hash chains a
    // multiplication per character.
    UInt64 h = 0x9E3779B97F4A7C15ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        UInt64 w;
        std::memcpy(&w, name + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (i < length) {
        // The last bytes: the final eight of a longer name (overlapping the
        // step before), else gathered one by one (no library copy of a
        // variable length).
        UInt64 w = 0;
        if (length >= 8) {
            std::memcpy(&w, name + length - 8, 8);
        } else {
            w = KeywordWords::Load(name, length);
        }
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    }
    // The table uses the low bits: the high ones are folded in.
    h ^= h >> 29;
    h *= 0x85EBCA6Bu;
    h ^= h >> 32;
    return static_cast<UInt32>(h);
}

SInt32* FCSStream::NameCounts::Find(const char* name, size_t length)
{
    if (fSlots.empty())
        return nullptr;
    return FindHashed(name, length, Hash(name, length));
}

SInt32* FCSStream::NameCounts::FindHashed(const char* name, size_t length, UInt32 hash)
{
    if (fSlots.empty())
        return nullptr;
    const size_t mask = fSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = fSlots[i];
        if (slot.state == 0)
            return nullptr;
        if (slot.state == 1 && slot.hash == hash && slot.length == length &&
            std::memcmp(fNames.data() + slot.offset, name, length) == 0)
            return &slot.count;
    }
}

SInt32& FCSStream::NameCounts::Add(const char* name, size_t length)
{
    return AddHashed(name, length, Hash(name, length));
}

SInt32& FCSStream::NameCounts::AddHashed(const char* name, size_t length, UInt32 hash)
{
    // One probe: the name's slot, else the first slot not in use on the way.
    if (!fSlots.empty()) {
        const size_t mask = fSlots.size() - 1;
        size_t reuse = fSlots.size();
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = fSlots[i];
            if (slot.state == 0) {
                if (reuse == fSlots.size())
                    reuse = i;
                break;
            }
            if (slot.state == 1) {
                if (slot.hash == hash && slot.length == length &&
                    std::memcmp(fNames.data() + slot.offset, name, length) == 0)
                    return slot.count;
            } else if (reuse == fSlots.size()) {
                reuse = i;
            }
        }
        if ((fUsed + 1) * 4 < fSlots.size() * 3)
            return Place(reuse, name, length, hash);
    }
    Rehash();
    const size_t mask = fSlots.size() - 1;
    size_t i = hash & mask;
    while (fSlots[i].state == 1)
        i = (i + 1) & mask;
    return Place(i, name, length, hash);
}

SInt32& FCSStream::NameCounts::Place(size_t i, const char* name, size_t length, UInt32 hash)
{
    Slot& slot = fSlots[i];
    if (slot.state == 0)
        ++fUsed;
    slot.offset = static_cast<UInt32>(fNames.size());
    slot.length = static_cast<UInt32>(length);
    fNames.append(name, length);
    slot.count = 0;
    slot.hash = hash;
    slot.state = 1;
    return slot.count;
}

void FCSStream::NameCounts::Erase(SInt32* count)
{
    // The slot whose count this is.
    const size_t index = static_cast<size_t>(reinterpret_cast<char*>(count) -
                                              reinterpret_cast<char*>(fSlots.data())) / sizeof(Slot);
    Slot& slot = fSlots[index];
    slot.state = 2;
}

void FCSStream::NameCounts::Rehash()
{
    // At most half full afterwards; erased slots are dropped.
    size_t live = 0;
    for (const Slot& slot : fSlots)
        live += slot.state == 1 ? 1 : 0;
    size_t size = 16;
    while ((live + 1) * 2 > size)
        size *= 2;
    std::vector<Slot> old;
    old.swap(fSlots);
    fSlots.resize(size);
    fUsed = 0;
    const size_t mask = size - 1;
    for (Slot& from : old) {
        if (from.state != 1)
            continue;
        size_t i = from.hash & mask;
        while (fSlots[i].state != 0)
            i = (i + 1) & mask;
        fSlots[i] = from;
        ++fUsed;
    }
}

SInt16 FCSStream::ParameterKeyword(std::string_view key, std::string_view value)
{
    return FollowRoute(ParameterRouteOf(key), value);
}

SInt16 FCSStream::ParameterValue(SInt32 n, char letter, std::string_view value)
{
    if (n > fNParms)
        IncreaseParmCt(n);
    GParameter* parm = ParmSlot(n - 1);
    switch (letter) {
    case 'B': {
        SInt32 bits = ToLong(value);
        parm->SetDataLength(static_cast<SInt16>(std::clamp<SInt32>(bits, INT16_MIN, INT16_MAX)));
        break;
    }
    case 'E':
        parm->SetAmplifiers(value.data(), static_cast<SInt32>(value.size()));
        break;
    case 'G': {
        const bool ignore = fIgnorePnG >= 0 ? fIgnorePnG != 0 : PrefsIgnorePnG();
        SInt32 whole = 0;
        if (ignore)
            parm->SetGain(SString("1."));
        else if (PlainDigits(WithoutZeroFraction(value), whole))
            parm->SetGain(static_cast<float>(whole));   // 0 becomes 1 as from the text
        else
            parm->SetGain(SStringSt(value.data(), static_cast<SInt32>(value.size())));
        break;
    }
    case 'N':
        ParameterName(n - 1, parm, value);
        break;
    case 'R': {
        const double r = ToReal(value);
        if (r >= 4000000000.0)
            parm->SetDataRangeMax32();
        // A range of 2^31 or more must stay that wide (2^32 and above held
        // as the widest): its value mask keeps all 32 bits.
        if (r >= 2147483648.0)
            parm->SetDataRange(r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UInt32>(r));
        else if (r >= 1.0)
            parm->SetDataRange(static_cast<UInt32>(r));   // "1.5E3" is 1500, not 1
        else
            parm->SetDataRange(static_cast<UInt32>(ToLong(value)));
        break;
    }
    case 'S':
        parm->SetStain(value.data(), static_cast<SInt32>(value.size()));
        break;
    default:
        break;
    }
    return noErr;
}

bool FCSStream::PrefsIgnorePnG() const
{
    GenericPreferences* prefs = SamplePreferences();
    return prefs && prefs->GetPreferenceSource(QY_IgnorePnGKeyword)->QY_IgnorePnGKeyword;
}

// The k of a name "Pk" as a new parameter k is named (digits without a
// leading zero), else 0.
static SInt32 IndexNameNumber(const char* name, SInt32 length)
{
    if (length < 2 || length > 10 || name[0] != 'P' || name[1] < '1' || name[1] > '9')
        return 0;
    SInt64 k = 0;
    for (SInt32 i = 1; i < length; ++i) {
        if (!IsDigitChar(name[i]))
            return 0;
        k = k * 10 + (name[i] - '0');
    }
    return k <= INT32_MAX ? static_cast<SInt32>(k) : 0;
}

void FCSStream::CountParameterName(SInt32 i)
{
    GParameter* p = ParmSlot(i);
    if (p == nullptr)
        return;
    const SString& name = p->Name();
    if (IndexNameNumber(name.Data(), name.Length()) == i + 1)
        fIndexNamed[static_cast<size_t>(i)] = 1;
    else
        ++fNameCounts.Add(name.Data(), static_cast<size_t>(name.Length()));
}

void FCSStream::ParameterName(SInt32 index, GParameter* parm, std::string_view value)
{
    auto hashOf = [](const char* text, SInt32 length) {
        return NameCounts::Hash(text, static_cast<size_t>(length));
    };
    if (!fNameCountsValid) {
        // The names $PnN gives (parameters mostly keep no other).
        fNameCounts.Clear(static_cast<size_t>(std::max<SInt16>(fNParms, 0)));
        fIndexNamed.assign(static_cast<size_t>(std::max<SInt16>(fNParms, 0)), 0);
        for (SInt32 i = 0; i < fNParms; ++i)
            CountParameterName(i);
        fNameCountsValid = true;
    }
    // How many parameters carry a name: those counted by name, and the one
    // whose index name it is while it keeps that.
    auto inUse = [this](const SInt32* count, const char* text, SInt32 length) {
        if (count != nullptr && *count > 0)
            return true;
        const SInt32 k = IndexNameNumber(text, length);
        const bool indexNamed = k >= 1 && static_cast<size_t>(k) <= fIndexNamed.size() && fIndexNamed[static_cast<size_t>(k - 1)];
        return (count != nullptr ? *count : 0) + (indexNamed ? 1 : 0) > 0;
    };
    // Names never repeat within a file: a name in use by another parameter
    // is incremented until it is free.
    // A name no parameter carries any longer leaves the table (a missing
    // name counts as 0), so that the next name takes its place.
    if (static_cast<size_t>(index) < fIndexNamed.size() && fIndexNamed[static_cast<size_t>(index)]) {
        fIndexNamed[static_cast<size_t>(index)] = 0;
    } else {
        const SString& old = parm->Name();
        if (SInt32* count = fNameCounts.Find(old.Data(), static_cast<size_t>(old.Length())); count == nullptr)
            fNameCounts.Add(old.Data(), static_cast<size_t>(old.Length())) = -1;
        else if (--*count == 0)
            fNameCounts.Erase(count);
    }
    const char* text = value.data();
    const auto length = static_cast<SInt32>(value.size());
    UInt32 hash = hashOf(text, length);
    SInt32* count = fNameCounts.FindHashed(text, value.size(), hash);
    SInt32 named = length;
    if (!inUse(count, text, length)) {
        // Free as it is (nearly always): set from the text where it lies.
        parm->SetName(text, length);
    } else {
        SStringSt name(text, length);
        do {
            name.IncrementName();
            hash = hashOf(name.Data(), name.Length());
            count = fNameCounts.FindHashed(name.Data(), static_cast<size_t>(name.Length()), hash);
        } while (inUse(count, name.Data(), name.Length()));
        parm->SetName(name);
        named = name.Length();
    }
    // SetName trims the end: at an unchanged length the bytes are
    // unchanged, and so is the hash.
    const SString& kept = parm->Name();
    ++fNameCounts.AddHashed(kept.Data(), static_cast<size_t>(kept.Length()),
                            kept.Length() == named ? hash : hashOf(kept.Data(), kept.Length()));
}

SInt16 FCSStream::SetByteOrder(const SString& value)
{
    const SString& v = value;
    fUnknownByteOrder.Clear();
    // The two usual four-byte orders, before the general reading.
    if (Is(v, "1,2,3,4") || Is(v, "4,3,2,1")) {
        fByteOrder = v.Data()[0] == '1' ? orderLittleEndian : orderBigEndian;
        return noErr;
    }
    if (NamesPlainOrder(v, false)) {
        fByteOrder = orderLittleEndian;
        return noErr;
    }
    if (Is(v, "3,4,1,2") || Is(v, "3412")) {
        fByteOrder = orderPDP11;
        return kFCSErrPDP11;
    }
    fByteOrder = orderBigEndian;
    if (!NamesPlainOrder(v, true))
        fUnknownByteOrder.Assign(v);
    return noErr;
}

void FCSStream::NoticeUnknownByteOrder()
{
    if (fUnknownByteOrder.IsEmpty())
        return;
    // The value comes from the file: shown as it is, never read for markers.
    SString text("This FCS file's byte order ($BYTEORD \"");
    text.Append(fUnknownByteOrder);
    text.Append("\") is not one that Qyntel knows; its values are read most significant byte first.");
    NotifyPlainText(text);
}

// ---- parameters ------------------------------------------------------------------------------

SInt16 FCSStream::StoreBytesPerEvent()
{
    return static_cast<SInt16>(2 * fNParms);
}

SInt16 FCSStream::BitsPerEvent()
{
    SInt32 bits = 0;
    for (SInt32 i = 0; i < fNParms; ++i)
        bits += GetParmBits(i);
    return static_cast<SInt16>(std::clamp<SInt32>(bits, INT16_MIN, INT16_MAX));
}

SInt64 FCSStream::DescribedEventBits(bool fromStore, bool* packedOut)
{
    if (fSpecialKind != kFCSSpecialNone || fMode != kFCSModeList)
        return -1;
    std::vector<SInt32> widths;
    if (fromStore) {
        if (fFCSHeader == nullptr)
            return -1;
        SString value, keyCopy;
        StoreValue("$PAR", value);
        const SInt32 parameters = ToLong(value);
        if (parameters < 1 || parameters > kFCSMaxParameters)
            return -1;
        widths.assign(static_cast<size_t>(parameters), 0);
        // One pass over the store: a look-up per parameter would search it
        // once for each.
        const UInt32 count = fFCSHeader->GetCount();
        const bool clean = fFCSHeader->EntriesHoldNoControlBytes();
        for (UInt32 i = 1; i <= count; ++i) {
            std::string_view key, text;
            PairInPlace(fFCSHeader, clean, fFCSHeader->EntryAt(static_cast<ArrayIndexT>(i)), keyCopy, value, key, text);
            if (key.size() < 4 || !key.starts_with("$P") || key.back() != 'B')
                continue;
            size_t end = 0;
            const SInt32 n = DigitRun(key, 2, end);
            if (n >= 1 && n <= parameters && end == key.size() - 1)
                widths[static_cast<size_t>(n - 1)] = ToLong(text);
        }
    } else {
        widths.reserve(static_cast<size_t>(std::max<SInt16>(fNParms, 0)));
        for (SInt32 i = 0; i < fNParms; ++i)
            widths.push_back(GetParmBits(i));
    }
    if (widths.empty())
        return -1;
    // Only integer widths of 10 bits depend on the instrument.
    const bool integers = fDataType != kFCSDataTypeFloat && fDataType != kFCSDataTypeDouble &&
                          fDataType != kFCSDataTypeASCII;
    const bool tenBits = integers && std::find(widths.begin(), widths.end(), 10) != widths.end() &&
                         TenBitsInSixteen();
    SInt64 stored = 0, packedBits = 0;
    bool packed = false;
    for (SInt32 b : widths) {
        switch (fDataType) {
        case kFCSDataTypeFloat:
            stored += 32;   // whatever $PnB says
            break;
        case kFCSDataTypeDouble:
            if (b != 64)
                return -1;
            stored += 64;
            break;
        case kFCSDataTypeASCII:
            if (b < 1 || b > 20)
                return -1;
            stored += 8 * b;
            break;
        default: {
            if (tenBits && b == 10)
                b = 16;
            const SInt32 width = b < 1 ? 0 : b <= 8 ? 1 : b <= 16 ? 2 : b == 24 ? 3 : b == 32 ? 4 : 0;
            if (width == 0)
                return -1;
            packed = packed || (b != 8 && b != 16 && b != 24 && b != 32);
            stored += 8 * width;
            packedBits += b;
            break;
        }
        }
    }
    // Packed DATA is one bit stream: each value takes exactly its $PnB bits.
    if (packedOut != nullptr)
        *packedOut = packed;
    return packed ? packedBits : stored;
}

SInt16 FCSStream::CheckDataLength(bool fromStore, bool wholeOnly)
{
    if (!fHeaderRead || fNEvents <= 0 || fDataEnd < fDataBegin || (fDataBegin == 0 && fDataEnd == 0))
        return noErr;
    bool packed = false;
    const SInt64 bits = DescribedEventBits(fromStore, &packed);
    if (bits <= 0)
        return noErr;
    const SInt64 described = (static_cast<SInt64>(fNEvents) * bits + 7) / 8;
    const SInt64 segment = static_cast<SInt64>(fDataEnd) - fDataBegin + 1;
    const SInt64 extra = segment - described;
    const SInt64 event = (bits + 7) / 8;
    // Writers pad whole bytes after byte-aligned values; bit-packed values
    // fill their segment, and one bit off in a width shifts every value.
    const bool tooLong = extra > (packed ? 0 : kFCSDataPaddingAllowance) && extra >= event;
    // A DATA segment short of its events is read as far as it goes (notice
    // 193) unless the caller needs all of them.
    const bool tooShort = wholeOnly && extra < 0;
    if (!tooLong && !tooShort)
        return noErr;
    return FailWith(kFCSErrBadStructure,
                    "the TEXT segment describes " + std::to_string(fNEvents) + " events in " +
                        std::to_string(described) + " bytes, but the DATA segment (" +
                        FCSByteRange(fDataBegin, fDataEnd) + ") holds " + std::to_string(segment) + " bytes");
}

void FCSStream::SetNParms(SInt32 n)
{
    IncreaseParmCt(n);
}

void FCSStream::IncreaseParmCt(SInt32 n)
{
    n = std::clamp<SInt32>(n, 0, kFCSMaxParameters);
    const SInt32 before = fNParms;
    // Parameters taken into use add their names to the name counts below
    // (a TEXT that names parameters before $PAR adds them one at a time; a
    // rebuild each time would be quadratic); a cut count needs a rebuild.
    if (n < before)
        fNameCountsValid = false;
    // The new slots are counted (empty) at once, then filled in place.
    if (n > fParms.GetCount())
        fParms[n - 1] = nullptr;
    for (SInt32 i = fNParms; i < n; ++i) {
        // A slot left over from a count set back is used again.
        if (i < fParms.GetCount() && ParmSlot(i) != nullptr)
            continue;
        GParameter* parm = new GParameter(fSample);
        parm->SetIdx(i);
        ParmSlot(i) = parm;
    }
    fNParms = static_cast<SInt16>(n);
    if (fNameCountsValid) {
        fIndexNamed.resize(static_cast<size_t>(n), 0);
        for (SInt32 i = before; i < n; ++i)
            CountParameterName(i);
    }
}

void FCSStream::DecreaseParmCt(SInt32 n)
{
    n = std::max<SInt32>(n, 0);
    fNameCountsValid = false;
    for (SInt32 i = n; i < fNParms && i < fParms.GetCount(); ++i) {
        delete fParms[i];
        fParms[i] = nullptr;
    }
    if (n < fNParms)
        fNParms = static_cast<SInt16>(n);
}

GParameter* FCSStream::FindParmByOldName(const SString& name)
{
    if (fTarget == nullptr || fFCSHeader == nullptr)
        return nullptr;
    SString value;
    for (SInt16 i = 0; i < fTarget->ReadTargetParmCount(); ++i) {
        StoreValue(MakeParmKey(i + 1, 'N'), value);
        if (value.IsEqual(name))
            return fTarget->ReadTargetParm(i);
    }
    return nullptr;
}

GenericPreferences* FCSStream::SamplePreferences() const
{
    return fTarget ? fTarget->ReadTargetPreferences() : PrefObj(nullptr);
}

void FCSStream::HandleTimeTicks()
{
    if (fFCSHeader == nullptr)
        return;
    SStringSt text;
    const SStringSt timestep("$TIMESTEP");
    if (!fFCSHeader->GetKeywordValue(timestep, text, true))
        return;
    // Files of one instrument repeat the step read after read.
    struct LastStepValue {
        char text[32];
        size_t length = SIZE_MAX;
        double value = 0.0;
    };
    static thread_local LastStepValue lastValue;
    const std::string_view stepText = TextOf(text);
    double t;
    if (stepText.size() == lastValue.length && std::memcmp(stepText.data(), lastValue.text, stepText.size()) == 0) {
        t = lastValue.value;
    } else {
        t = ToReal(stepText);
        if (stepText.size() <= sizeof lastValue.text) {
            std::memcpy(lastValue.text, stepText.data(), stepText.size());
            lastValue.length = stepText.size();
            lastValue.value = t;
        }
    }
    // A step that is no positive number would make the gain infinite.
    if (!(t > 0.0) || !std::isfinite(t))
        return;
    for (SInt32 i = 0; i < fNParms; ++i) {
        GParameter* parm = ParmSlot(i);
        if (parm == nullptr || !parm->IsTime())
            continue;
        SStringSt rText;
        // "$PnR" put together on the stack.
        char key[16] = {'$', 'P'};
        char* end = std::to_chars(key + 2, key + 14, i + 1).ptr;
        *end++ = 'R';
        StoreValue(SStringSt(key, static_cast<SInt32>(end - key)), rText);
        double r = ToReal(TextOf(rText));
        const double range = static_cast<double>(parm->GetDataRange(false));
        if (r < 1.0)
            r = range;
        if (!(r >= 1.0))
            return;
        const double d = std::min(range, static_cast<double>(kDefaultTimeRange));
        parm->SetGain(static_cast<float>(d / (t * r)));
        fFCSHeader->SetKeywordValue(SStringSt(sKeywordTimestepAsRead), text);
        // The text is a function of the value alone (formatted in the C
        // locale); files of one instrument repeat it read after read.
        struct LastStepText {
            UInt64 bits = 0;
            bool valid = false;
            std::string text;
        };
        static thread_local LastStepText last;
        const double stepValue = t * r / d;
        SStringSt step;
        if (last.valid && last.bits == std::bit_cast<UInt64>(stepValue)) {
            step.Assign(last.text.data(), static_cast<SInt32>(last.text.size()));
        } else {
            step.Assign(stepValue, 7);
            last.text.assign(step.Data(), static_cast<size_t>(step.Length()));
            last.bits = std::bit_cast<UInt64>(stepValue);
            last.valid = true;
        }
        fFCSHeader->SetKeywordValue(timestep, step);
        return;
    }
}

void FCSStream::AlterRangeByPrefs()
{
    if (fFCSHeader == nullptr)
        return;
    SStringSt cyt;
    StoreValue("$CYT", cyt);
    cyt.ToUpper();
    if (cyt.Find("CYTOF") < 0)
        return;
    GenericPreferences* prefs = SamplePreferences();
    const float override = prefs ? prefs->GetPreferenceSource(DT_ParameterRangeOverride)->DT_ParameterRangeOverride
                                 : 0.0f;
    for (SInt32 i = 0; i < fNParms; ++i) {
        GParameter* parm = fParms[i];
        if (parm == nullptr || parm->IsTime() || IsKeptAsLinear(prefs, parm->Name()))
            continue;
        double r = override > 0.0f ? static_cast<double>(override)
                                   : static_cast<double>(parm->GetDataRange(false));
        UInt32 range = r <= 0.0 || !(r == r) ? 0u : r >= 4294967296.0 ? 4294967295u : static_cast<UInt32>(r);
        parm->SetDataRange(range);
        SString text;
        text.Assign(range);
        fFCSHeader->SetKeywordValue(MakeParmKey(i + 1, 'R'), text);
    }
}

// ---- second data sets and identity -------------------------------------------------------------

void FCSStream::CheckCXPFileBullShit()
{
    GenericPreferences* prefs = SamplePreferences();
    if (prefs && prefs->GetPreferenceSource(DT_IgnoreCXPFCS3)->DT_IgnoreCXPFCS3)
        return;
    if (FFCSHeader* stored = fTarget ? fTarget->ReadTargetKeywords() : nullptr) {
        SStringSt corrected;
        stored->GetKeywordValue(SStringSt(sKeywordCXPCorrection), corrected);
        if (!corrected.IsEqual(sKeywordValueCorrected))
            return;
    }
    if (fFCSHeader == nullptr || fSpecialKind != kFCSSpecialNone)
        return;
    SStringSt sys;
    StoreValue("$SYS", sys);
    if (!sys.StartsWith("CXP") && !sys.StartsWith("BCI"))
        return;
    SStringSt next;
    StoreValue(FCSKeywords[kFCS_NEXTDATA2], next);
    const SInt32 o = ToLong(next);
    if (!(o > 0 && o < GetLength()))
        return;
    // The first data set's offsets come back when the second one is bad.
    const SInt32 saved[] = {fTextBegin, fTextEnd, fDataBegin, fDataEnd, fAnalysisBegin,
                            fAnalysisEnd, fDataSetStart};
    const float savedVersion = fFCSVersion;
    auto restore = [&]() {
        fTextBegin = saved[0];
        fTextEnd = saved[1];
        fDataBegin = saved[2];
        fDataEnd = saved[3];
        fAnalysisBegin = saved[4];
        fAnalysisEnd = saved[5];
        fDataSetStart = saved[6];
        fFCSVersion = savedVersion;
    };
    SetMarker(o, streamFrom_Start);
    if (ReadFCSHeader(o) != noErr) {
        // The first set is as good a read, but not the one the file points to.
        std::string why(TextOf(fFailureReason));
        fFailureReason.Clear();
        restore();
        why = "its $NEXTDATA (" + std::to_string(o) + ") leads to no second data set" +
              (why.empty() ? std::string() : " (" + why + ")") + "; the first data set is read";
        NotifyAboutData(kNoticeInconsistentHeader, SString(why.c_str()));
        return;
    }
    // Pairs of a damaged TEXT would mix with the first set's in the store,
    // and the first set's description would decode the second set's DATA.
    if (!NextTextIsSound()) {
        NotifyAboutData(kNoticeInconsistentHeader);
        restore();
        return;
    }
    std::vector<SString> names, stains;
    for (SInt32 i = 0; i < fNParms; ++i) {
        SString name(fParms[i]->Name());
        CutName(name);
        names.push_back(name);
        stains.emplace_back(fParms[i]->Stain());
    }
    SInt16 second = ReadFCSText(true);
    if (second == noErr)
        second = CheckSegmentOffsets(true);
    // The first set is whole: a second one must hold every event it describes.
    if (second == noErr)
        second = CheckDataLength(false, true);
    if (second != noErr) {
        // The second TEXT has already changed the store and the parameters:
        // the first data set is read again from its own HEADER and TEXT, so
        // that no set's DATA is decoded with the other's description.
        NotifyAboutData(kNoticeInconsistentHeader);
        ForgetDescription();
        fTitle.Clear();
        fFileName.Clear();
        fSampleNumber.Clear();
        fCells.Clear();
        SetMarker(0, streamFrom_Start);
        if (ReadFCSHeader(0) == noErr)
            ReadFCSText(false);
        return;
    }
    for (SInt32 i = 0; i < fNParms; ++i) {
        SString name;
        StoreValue(MakeParmKey(i + 1, 'N'), name);
        CutName(name);
        for (size_t j = 0; j < names.size(); ++j) {
            if (names[j].IsEqual(name)) {
                fFCSHeader->SetKeywordValue(MakeParmKey(i + 1, 'S'), stains[j]);
                fParms[i]->SetStain(stains[j]);
                break;
            }
        }
    }
    fFCSHeader->SetKeywordValue(sKeywordCXPCorrection, sKeywordValueCorrected);
}

namespace {

struct DeleteHeader {
    void operator()(FFCSHeader* header) const { header->DeleteExec(); }
};

}  // namespace

bool FCSStream::NextTextIsSound()
{
    SString text;
    ReadTextBytes(text);
    const SInt32 length = text.Length();
    if (length < 2 || length != std::min(fTextEnd + 1, GetLength()) - fTextBegin)
        return false;
    const char* d = text.Data();
    const char delimiter = d[0];
    SInt32 last = length - 1;
    while (last > 0 && d[last] == ' ' && delimiter != ' ')
        --last;
    if (d[last] != delimiter || last == 0)
        return false;
    std::unique_ptr<FFCSHeader, DeleteHeader> keywords(new FFCSHeader(text));
    if (keywords->LastTextEndsOnKeyword())
        return false;
    SString value;
    auto number = [&](const SString& key, SInt32& n) {
        if (!keywords->GetKeywordValue(key, value))
            return false;
        TrimBlanks(value);
        size_t end = 0;
        n = DigitRun(TextOf(value), 0, end);
        return n >= 0 && end == static_cast<size_t>(value.Length());
    };
    SInt32 parameters = 0, n = 0;
    if (!number(SString("$PAR"), parameters) || parameters < 1 || parameters > kFCSMaxParameters ||
        !number(SString("$TOT"), n))
        return false;
    for (SInt32 i = 1; i <= parameters; ++i)
        if (!number(MakeParmKey(i, 'B'), n))
            return false;
    // Offsets the HEADER leaves to the keywords must come from this TEXT,
    // not from the first set's pairs in the store.
    if (fDataBegin == 0 && !number(SString("$BEGINDATA"), n))
        return false;
    if (fDataEnd == 0 && !number(SString("$ENDDATA"), n))
        return false;
    return true;
}

bool FCSStream::IdentityMatchesSample()
{
    FFCSHeader* stored = fTarget ? fTarget->ReadTargetKeywords() : nullptr;
    if (stored == nullptr || stored->GetCount() == 0)
        return true;
    static const char* const kIdentity[] = {"$TOT", "$DATE", "$BTIM"};
    for (const char* key : kIdentity) {
        SString mine, theirs;
        StoreValue(key, mine);
        stored->GetKeywordValue(key, theirs);
        if (!mine.IsEqual(theirs))
            return false;
    }
    return true;
}

bool FCSStream::CheckIdentity()
{
    SInt16 result = ReadFCSHeader(0);
    if (result == noErr)
        result = ReadFCSText(false);
    if (result != noErr)
        return false;
    CheckCXPFileBullShit();
    return IdentityMatchesSample();
}

void FCSStream::CompareFCSHeaderToSample(bool& match, bool& relocated)
{
    match = IdentityMatchesSample();
    relocated = false;
    if (!match)
        relocated = RelocateFile();
}

bool FCSStream::RelocateFile()
{
    IFCSRelocationService& service = FCSRelocationService::Get();
    bool result = service.MatchAgainstRealiases(fSample);
    if (!result) {
        SString fil;
        if (FFCSHeader* stored = fTarget ? fTarget->ReadTargetKeywords() : nullptr)
            stored->GetKeywordValue("$FIL", fil);
        Notify(kNoticeLocateDataFile, static_cast<const char*>(fil));
        result = service.BrowseNewFile(fSample);
    }
    Close();
    FSSpec spec;
    FSClearSpec(&spec);
    if (service.GetFSSpec(fSample, spec))
        Open(spec);
    DeleteFCSHeader();
    return result;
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
    const SInt64 capacity = std::min<SInt64>(available * 8 / bits, INT32_MAX);
    if (fNEvents > capacity) {
        NotifyAboutData(kNoticeNotEnoughEvents);
        fNEvents = static_cast<SInt32>(capacity);
    }
}

SInt16 FCSStream::Parse(bool readData, SInt32 maskCount, bool reconfigure)
{
    SAnimationCursor cursor(0, 0, 0, kReadingDataFileTitle);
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
        const SInt64 m = maskCount < 8 ? 1 : maskCount < 16 ? 2 : (maskCount / 32 + 1) * 4;
        const SInt64 needed = static_cast<SInt64>(fNEvents) * StoreBytesPerEvent() +
                              static_cast<SInt64>(fNEvents) * m + 102400;
        try {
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
            StSampleReadSource source(fTarget, GetFCSHeader(false), &fParms);
            result = ReadFCSData(false, reconfigure);
            if (result == noErr)
                result = ReadFCSAnalysis();
        }
    }
    if (result != noErr && result != kFCSErrReported)
        NotifyReadFailure(notice, result);
    return static_cast<SInt16>(result);
}

SInt16 FCSStream::ParseTextOnly()
{
    SAnimationCursor cursor(0, 0, 0, kReadingDataFileTitle);
    SInt16 result = ReadFCSText(false);
    Close();
    if (result != noErr) {
        NotifyAboutData(kNoticeFCSTextError);
        Throw_(result);
    }
    return result;
}

SInt16 FCSStream::ReadFCSAnalysis()
{
    return noErr;
}
