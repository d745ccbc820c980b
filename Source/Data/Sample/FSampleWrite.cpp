// The export task: one population of one sample written as an FCS file or
// as delimited text, and the TEXT pieces shared with concatenation.
#include "Source/Data/Sample/FSampleWrite.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/ParameterKinds.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

// ---- layout ---------------------------------------------------------------------------------

FCSWriteLayout ComputeFCSWriteLayout(SInt64 textLength, SInt64 dataBytes)
{
    // HEADER fills bytes 0 to 57, so TEXT starts at 58 and ends at 57 + textLength. DATA starts at
    // the first multiple of 256 past the end of TEXT. A TEXT of 1000 bytes ends at 1057; 1057 /
    // 256 is 4, so DATA begins at 1280, and 4000 bytes of data end at 5279. Both ends are
    // inclusive; with no data, dataEnd is dataBegin - 1.
    FCSWriteLayout l;
    l.textEnd = 57 + textLength;
    l.dataBegin = (l.textEnd / 256 + 1) * 256;
    l.dataEnd = l.dataBegin + dataBytes - 1;
    // Past the limit the end of DATA no longer fits its HEADER field, so FCSWriteHeader writes 0
    // there and a reader has to take the end from $ENDDATA.
    l.version3 = l.dataEnd > kFCSHeaderOffsetLimit;
    // The end of TEXT must fit HEADER, since it is written there whatever the version. The bound
    // on dataEnd also keeps both data offsets inside the signed 32 bits that WriteTheFile casts
    // them to.
    l.valid = textLength > 0 && dataBytes >= 0 && l.textEnd <= kFCSHeaderOffsetLimit &&
              l.dataEnd < 0x7FFFFFFF;
    return l;
}

// Builds exactly 58 bytes, ten for the version and six fields of eight, which is why TEXT can
// start at 58. WriteTheFile writes it twice from the same layout, before the events and after
// them.
std::string FCSWriteHeader(const FCSWriteLayout& l)
{
    // Right-justifies in eight characters. The width is a minimum: a longer number would push the
    // later fields out of place, so an offset above the limit must be replaced by 0 before it
    // comes here.
    auto field = [](SInt64 v) {
        char b[32];
        std::snprintf(b, sizeof b, "%8lld", static_cast<long long>(v));
        return std::string(b);
    };
    std::string h = l.version3 ? "FCS3.0    " : "FCS2.0    ";
    h += field(58) + field(l.textEnd);
    // The two data offsets are judged separately: a large file may still give its DATA begin here
    // while its end is 0.
    h += field(l.dataBegin <= kFCSHeaderOffsetLimit ? l.dataBegin : 0);
    h += field(l.version3 ? 0 : l.dataEnd);
    // The ANALYSIS segment's begin and end; both 0 because none is written.
    h += field(0) + field(0);
    return h;
}

namespace {

// Holds a mask of the pool for the task and releases it on every path.
class StTaskMask {
public:
    // A negative mask means that there is none, and nothing is released then.
    explicit StTaskMask(SInt32 mask) : fMask(mask) {}
    ~StTaskMask()
    {
        if (fMask >= 0) GMM_ReleaseMask(fMask);
    }
    // A copy would release the same mask a second time.
    StTaskMask(const StTaskMask&) = delete;
    StTaskMask& operator=(const StTaskMask&) = delete;

private:
    SInt32 fMask;
};

// Quotes a copy, so the caller's string stays as it was, and ends the token with the delimiter. An
// empty value becomes one blank: otherwise its two delimiters would stand side by side and
// TokenEnd would read them as a doubled one inside a longer token.
void AppendQuoted(SString& text, const SString& s, unsigned char d, bool blankWhenEmpty)
{
    if (s.IsEmpty() && blankWhenEmpty) {
        text.Append(' ');
    } else {
        SString q(s);
        q.QuoteSelf(static_cast<char>(d));
        text.Append(q);
    }
    text.Append(static_cast<char>(d));
}

// Writes no leading delimiter: text must already end with one, as it does after the first
// backslash or after an earlier pair.
void AppendPair(SString& text, const char* key, const SString& value, unsigned char d)
{
    AppendQuoted(text, SString(key), d, false);
    AppendQuoted(text, value, d, true);
}

// The end (exclusive) of the TEXT token starting at i: the next delimiter
// that is not doubled.
SInt32 TokenEnd(const SString& text, SInt32 i, char d)
{
    // With a backslash as d, the text a\\b\c read from 0 gives 4: the pair at 1 and 2 is stepped
    // over as part of the token, and the single one at 4 ends it. A token that no delimiter ends
    // runs to the length of the text, which FindPair uses to notice a keyword without a value.
    const char* p = text.Data();
    const SInt32 n = text.Length();
    while (i < n) {
        if (p[i] == d) {
            if (i + 1 < n && p[i + 1] == d) {
                i += 2;
                continue;
            }
            return i;
        }
        ++i;
    }
    return n;
}

// Expects the key in upper case. FSample::CreateFCSInfo replaces whatever keywords match here by a
// single $SPILLOVER, or by nothing when the matrix is to be dropped.
bool IsSpilloverKeyword(const SString& upper)
{
    return upper.IsEqual(SString("SPILL")) || upper.IsEqual(SString("$SPILL")) ||
           upper.IsEqual(SString("$SPILLOVER")) || upper.IsEqual(SString("$COMP")) ||
           upper.StartsWith("$DFC");
}

// Keywords the writer makes itself, and those that describe the source
// file rather than the new one: its segments (a supplementary TEXT's
// offsets would point into the new file's DATA), the step its time was read
// with, and its parameters under the source's numbers (the writer writes
// them again under the new ones).
bool IsWriterKeyword(const SString& upper)
{
    // These are compared whole, while the tests below go by prefix. A keyword added to what the
    // writer makes itself belongs here too, or a source file holding it would bring it into the
    // TEXT twice.
    static const char* const kOwn[] = {"$FIL", "CREATOR", "$NEXTDATA", "$MODE", "$TOT",
                                       "$PAR", "$DATATYPE", "$BYTEORD", "$BEGINDATA",
                                       "$ENDDATA", "$BEGINANALYSIS", "$ENDANALYSIS",
                                       "$BEGINTEXT", "$ENDTEXT",
                                       // the source file's, junk in this one
                                       "$BEGINSTEXT", "$ENDSTEXT", "QY_$TIMESTEP"};
    for (const char* k : kOwn)
        if (upper.IsEqual(SString(k))) return true;
    if (upper.StartsWith("QY_$P")) return true;
    const char* p = upper.Data();
    const SInt32 n = upper.Length();
    // Tests the length before it reads the character, so a short key such as $P is not read past
    // its end.
    auto digitAt = [&](SInt32 i) { return n > i && p[i] >= '0' && p[i] <= '9'; };
    // The digit is what marks a numbered parameter keyword: $P3N and #P3X are dropped, while $PROJ
    // passes because an R follows the P.
    if ((p[0] == '$' || p[0] == '#') && n >= 2 && p[1] == 'P' && digitAt(2)) return true;
    // The same without a prefix: P3DISPLAY is dropped, PLATE is kept.
    return n >= 1 && p[0] == 'P' && digitAt(1);
}

// Puts the most significant byte first, as the $BYTEORD of 4,3,2,1 promises. The shifts make the
// result independent of the machine's own byte order.
void PutBE32(char* out, UInt32 v)
{
    out[0] = static_cast<char>(v >> 24);
    out[1] = static_cast<char>(v >> 16);
    out[2] = static_cast<char>(v >> 8);
    out[3] = static_cast<char>(v);
}

// The file of the task, created new: on a duplicate name the name is
// incremented (a four-character extension kept), a bounded number of times.
// Any other error ends the export (notice 48).
bool CreateExportFile(const FSSpec& requested, FSSpec& created, OSErr& outErr)
{
    FSSpec folder;
    outErr = FSpGetParentFolder(&requested, &folder);
    if (outErr != noErr) return false;
    std::string name;
    // MakeSafeFileName tells only success or failure, so the error for the caller is set
    // beforehand; the same is done before the call inside the loop.
    outErr = bdNamErr;
    if (!MakeSafeFileName(FSSpecLeafName(requested), name)) return false;
    for (SInt32 attempt = 1; attempt <= kExportFileNameTries; ++attempt) {
        // The creation itself finds out whether the name is taken, so there is no gap between a
        // test and the creation in which another program could take it.
        outErr = SafeCreateFileExclusive(folder, name, created);
        if (outErr == noErr) return true;
        if (outErr != dupFNErr) return false;
        // Given once, when the tenth name in a row was taken; the loop then goes on to its own
        // limit.
        if (attempt == 10) Notify(kNoticeManyExportNames, nullptr);
        std::string extension;
        // Run.fcs is split into Run and .fcs, so that the stem is incremented and the extension
        // stays at the end. The name must be longer than four characters, which leaves a stem to
        // increment: a file called just .fcs is not split.
        if (name.size() > 4 && name[name.size() - 4] == '.') {
            extension = name.substr(name.size() - 4);
            name.resize(name.size() - 4);
        }
        SString stem(name.c_str());
        stem.IncrementName();
        std::string next(stem.Data(), static_cast<size_t>(stem.Length()));
        outErr = bdNamErr;
        if (!MakeSafeFileName(next + extension, name)) return false;
    }
    // Every try met a taken name, and that is the error reported.
    outErr = dupFNErr;
    return false;
}

// The bytes of the stream's file at marker.
void WriteAt(SBufferedFileStream& stream, SInt32 marker, const void* bytes, SInt32 n)
{
    // Leaves the stream just behind the bytes written. WriteTheFile relies on this: it writes
    // HEADER at 0 and then TEXT with a plain WriteBytes, which lands at 58.
    stream.SetMarker(marker, streamFrom_Start);
    ThrowIfOSErr_(stream.WriteBytes(bytes, n));
}

}  // namespace

// Tells for which parameters WriteTheFile passes a scale value through FCSRealOnItsChannel. Time
// is excepted because it is written as ticks, not as a scale value.
bool FCSRealKeptOnChannel(GParameter* p)
{
    return !p->IsTime() && (p->IsLog() || p->HasCustomLookup());
}

// Stricter than FCSRealKeptOnChannel: a log scale and a custom table must both be present. One
// such parameter among those written turns a whole integer FCS export into reals.
bool FCSChannelsNeedReals(GParameter* p)
{
    return !p->IsTime() && p->HasCustomLookup() && p->IsLog();   // tables serve log scales only
}

// The value given is where the channel starts, and the slightest rounding down would make a reader
// put the event one channel lower. The value is therefore moved a thousandth of the way to the
// next channel: from 100, with the next at 110, to 100.01.
float FCSRealOnItsChannel(GParameter* p, double value, UInt16 channel)
{
    const double next = p->ChannelToScale(static_cast<SInt32>(channel) + 1, false, false);
    // Where the next channel gives no finite or no larger value there is no width to move in, and
    // the value stays.
    if (std::isfinite(next) && next > value) value += (next - value) * 1e-3;
    float v = static_cast<float>(value);
    // The cast to float may still have rounded it below the edge. Up to four of the smallest float
    // steps bring it up; the bound ends the loop even where the scale never reaches the channel.
    for (int i = 0; i < 4 && p->ScaleToChannel(v, true) < channel; ++i)
        v = std::nextafter(v, std::numeric_limits<float>::infinity());
    return v;
}

// ---- measured reals -------------------------------------------------------------------------

namespace {

// True only for a keyword that is present and reads as one finite number. On false the value must
// not be used.
bool KeywordNumber(FSample& sample, const SString& key, double& value)
{
    SString text;
    return sample.GetKeywordValue(key, text, false) && text.CopyTo(value) == 1 && std::isfinite(value);
}

}  // namespace

// Reads the source file's own floats for the parameters given, one column each. Every early return
// leaves the columns empty, and Value then answers false, so the caller falls back on the channels
// without having to know why.
FCSMeasuredReals::FCSMeasuredReals(FSample& sample, const std::vector<GParameter*>& parameters)
    : fParameters(parameters), fColumns(parameters.size())
{
    SString type, order;
    sample.GetKeywordValue(SString("$DATATYPE"), type, false);
    type.Trim();
    type.ToUpper();
    double par = 0.0;
    // The range of $PAR is tested while it is still a double, before the cast to an integer and
    // before it sets the number of keywords looked up below.
    if (!type.IsEqual(SString("F")) || !KeywordNumber(sample, SString("$PAR"), par) || par < 1.0 ||
        par > kFCSMaxParameters || !sample.GetKeywordValue(SString("$BYTEORD"), order, false))
        return;
    order.Trim();
    // The decoder below knows two orders, plain little-endian and plain big-endian; these mixed
    // ones are neither. An order that is not listed as little is read as big-endian.
    if (order.IsEqual(SString("3,4,1,2")) || order.IsEqual(SString("3412"))) return;
    const bool little = order.IsEqual(SString("1,2,3,4")) || order.IsEqual(SString("1,2")) ||
                        order.IsEqual(SString("1234")) || order.IsEqual(SString("12"));
    const SInt32 nPar = static_cast<SInt32>(par);
    // Every value 4 bytes, so that an event's place follows from its number.
    for (SInt32 n = 1; n <= nPar; ++n) {
        // With 32 bits throughout, parameter i of event e lies 4 * (e * nPar + i) bytes into DATA,
        // both counted from 0. With 10 parameters, parameter 2 of event 3 is at 4 * 32 = 128.
        SString key("$P");
        key.Append(n);
        key.Append('B');
        double b = 0.0;
        if (!KeywordNumber(sample, key, b) || b != 32.0) return;
    }
    // For each parameter asked for, its position within an event of the file, or -1 when its
    // values are not to be read from there.
    std::vector<SInt32> number(parameters.size(), -1);
    bool any = false;
    for (size_t j = 0; j < parameters.size(); ++j) {
        GParameter* p = parameters[j];
        // Computed and compensated parameters have no such values in the file, and time is
        // exported as ticks. The channel data must be present because Value compares each float
        // with it.
        if (p == nullptr || p->GetKind() != kParmMeasured || p->IsCompensated() || p->IsTime() ||
            p->IsEventNumber() || p->GetDataPtr() == nullptr)
            continue;
        const SInt32 i = sample.FindParmIndex(p);
        // The sample may hold more parameters than the file has; those past $PAR have no place in
        // its events.
        if (i < 0 || i >= nPar) continue;
        number[j] = i;
        any = true;
    }
    const SInt32 rows = sample.GetNRows();
    if (!any || rows <= 0) return;

    try {
        FSSpec file = sample.GetFSSpec();
        FCSFileStream stream(file, nullptr);
        stream.Open();
        stream.SetMarker(0, streamFrom_Start);
        if (stream.ReadFCSHeader(0) != noErr || stream.GetSpecialKind() != kFCSSpecialNone) return;
        SInt32 textBegin = 0, textEnd = 0, dataBegin = 0, dataEnd = 0;
        stream.GetSectionPtrs(textBegin, textEnd, dataBegin, dataEnd);
        double begin = dataBegin, end = dataEnd;
        // A HEADER offset of 0 means that the real one stands in TEXT, as FCS 3 files do when DATA
        // lies too far out for eight digits.
        if (dataBegin == 0 && !KeywordNumber(sample, SString("$BEGINDATA"), begin)) return;
        if (dataEnd == 0 && !KeywordNumber(sample, SString("$ENDDATA"), end)) return;
        const SInt64 eventBytes = SInt64{4} * nPar;
        const SInt64 need = eventBytes * rows;
        // The sample's rows must fit both the DATA segment, whose end is inclusive, and the file
        // as it now is. For 1000 rows of 10 parameters that is 40000 bytes. The comparison is made
        // in doubles because the keywords may hold numbers larger than an SInt32.
        if (!(begin > 0.0) || end - begin + 1.0 < static_cast<double>(need) ||
            begin + static_cast<double>(need) > static_cast<double>(stream.GetLength()))
            return;
        std::vector<std::vector<float>> columns(parameters.size());
        for (size_t j = 0; j < parameters.size(); ++j)
            if (number[j] >= 0) columns[j].resize(static_cast<size_t>(rows));
        // Whole events at a time, a few megabytes each.
        const SInt64 perRead = std::max<SInt64>(1, (SInt64{4} << 20) / eventBytes);
        // Four megabytes divided by the event size, and at least one event: 10 parameters take 40
        // bytes, which gives 104857 events a read. Since no event is split between two reads, the
        // decoding below needs no carry-over.
        std::vector<unsigned char> buffer(static_cast<size_t>(perRead * eventBytes));
        stream.SetMarker(static_cast<SInt32>(begin), streamFrom_Start);
        for (SInt64 first = 0; first < rows; first += perRead) {
            const SInt64 count = std::min<SInt64>(perRead, rows - first);
            const SInt32 bytes = static_cast<SInt32>(count * eventBytes);
            // A short read gives up the whole attempt, including the columns already decoded.
            if (stream.ReadData(buffer.data(), bytes) != bytes) return;
            for (size_t j = 0; j < parameters.size(); ++j) {
                if (number[j] < 0) continue;
                // Starts at this parameter's value in the first event of the buffer and moves on
                // by a whole event each time, so one pass picks out one column.
                const unsigned char* at = buffer.data() + 4 * number[j];
                float* out = columns[j].data() + first;
                for (SInt64 e = 0; e < count; ++e, at += eventBytes) {
                    // The word is put together by value, so the result is right on a machine of
                    // either byte order; its bits are then copied into the float unchanged.
                    const UInt32 w = little ? UInt32(at[0]) | UInt32(at[1]) << 8 | UInt32(at[2]) << 16 | UInt32(at[3]) << 24
                                            : UInt32(at[3]) | UInt32(at[2]) << 8 | UInt32(at[1]) << 16 | UInt32(at[0]) << 24;
                    std::memcpy(out + e, &w, 4);
                }
            }
        }
        // Handed over only after the last read, so Value sees complete columns or empty ones,
        // never a partly filled set.
        fColumns = std::move(columns);
    } catch (const LException&) {
        // A file that cannot be read again gives no values: the channels serve.
    }
}

// The index j is the position in the vector given to the constructor, not the sample's parameter
// number. On false, value is left as it was and the caller has to make the number from the
// channel.
bool FCSMeasuredReals::Value(size_t j, SInt32 e, float& value) const
{
    if (j >= fColumns.size() || fColumns[j].empty() || e < 0 || static_cast<size_t>(e) >= fColumns[j].size())
        return false;
    const float v = fColumns[j][static_cast<size_t>(e)];
    // A float whose channel is more than one away from the sample's is refused: for an event on
    // channel 512, those reading as 511 to 513 pass. NaN and infinity are refused before they
    // reach the scale.
    GParameter* p = fParameters[j];
    // A value that is not the sample's (the file changed, or a scale that
    // no longer reads the file's units) is not written. The reader's
    // conversion and the scale's formula may round a value on a channel's
    // edge to neighbouring channels.
    if (!std::isfinite(v) || std::abs(p->ScaleToChannel(v, true) - static_cast<SInt32>(p->GetDataPtr()[e])) > 1)
        return false;
    value = v;
    return true;
}

// ---- TEXT pieces ----------------------------------------------------------------------------

void FSample::CreateFCSInfo(unsigned char delimiter, SInt32 events, SInt16 parameters,
                            SString& fileName, SString& text, bool realData, bool dropSpillover)
{
    // Appends to text, which must already end with the delimiter. The writer's own keywords come
    // first, then the source header's, with those that IsWriterKeyword names passed over so that
    // none appears twice.
    const unsigned char d = delimiter;
    SString n;
    n.Append(events);
    AppendPair(text, "$TOT", n, d);
    n.Clear();
    n.Append(static_cast<SInt32>(parameters));
    AppendPair(text, "$PAR", n, d);
    AppendPair(text, "$MODE", SString("L"), d);
    AppendPair(text, "$BYTEORD", SString("4,3,2,1"), d);
    AppendPair(text, "$FIL", fileName, d);
    AppendPair(text, "$NEXTDATA", SString("0"), d);
    AppendPair(text, "$DATATYPE", SString(realData ? "F" : "I"), d);

    FFCSHeader* header = GetFCSHeader();
    bool spilloverWritten = false;
    if (header != nullptr) {
        // The header's keywords are counted from 1.
        for (SInt32 i = 1; i <= static_cast<SInt32>(header->GetCount()); ++i) {
            SString key, value;
            header->GetKeywordValueByIndex(i, key, value);
            if (key.IsBlank()) continue;
            // The upper-case copy serves the comparisons only; a keyword that is carried over
            // keeps the spelling of the source.
            SString upper(key);
            upper.ToUpper();
            if (IsSpilloverKeyword(upper)) {
                // One matrix, written once however many keywords held one.
                SString matrix;
                // The flag is set only after a matrix was really obtained, so a later spillover
                // keyword asks again if an earlier one got none.
                if (!dropSpillover && !spilloverWritten && GetCompMatrixAsKeyword(matrix)) {
                    AppendPair(text, "$SPILLOVER", matrix, d);
                    spilloverWritten = true;
                }
                continue;
            }
            if (IsWriterKeyword(upper)) continue;
            // The values written are the program's, a subset at that: not
            // the instrument's original data set.
            if (upper.IsEqual(SString("$ORIGINALITY"))) {
                AppendPair(text, "$ORIGINALITY", SString("DataModified"), d);
                continue;
            }
            // A blank value says nothing, and FCS 3.1 allows none.
            if (value.IsBlank()) continue;
            AppendQuoted(text, key, d, false);
            AppendQuoted(text, value, d, true);
        }
    }
    AppendPair(text, "CREATOR", SString("Qyntel"), d);
}

namespace {

// Where the pair of keyword (exactly, case counting) lies in a TEXT under
// construction: the keyword's first byte and the value's bounds. The pairs
// are walked, so a keyword inside a value, or a doubled delimiter, is never
// taken for the keyword.
bool FindPair(const SString& text, char d, const SString& key, SInt32& keyStart, SInt32& valueStart,
              SInt32& valueEnd)
{
    // Steps over the delimiter that opens a TEXT, so the first token is a keyword and keywords and
    // values alternate from there.
    SInt32 i = text.StartsWith(d) ? 1 : 0;
    while (i < text.Length()) {
        const SInt32 keyEnd = TokenEnd(text, i, d);
        // A last keyword with no value behind it ends the search.
        if (keyEnd >= text.Length()) break;
        // The three results are set for each pair on the way, so they mean something only when
        // true is returned.
        keyStart = i;
        valueStart = keyEnd + 1;
        valueEnd = TokenEnd(text, valueStart, d);
        if (keyEnd - i == key.Length() && std::memcmp(text.Data() + i, key.Data(), static_cast<size_t>(key.Length())) == 0)
            return true;
        i = valueEnd + 1;
    }
    return false;
}

}  // namespace

bool RemoveFCSKeyword(unsigned char delimiter, SString& text, const char* keyword)
{
    SInt32 keyStart = 0, valueStart = 0, valueEnd = 0;
    if (!FindPair(text, static_cast<char>(delimiter), SString(keyword), keyStart, valueStart, valueEnd)) return false;
    // The pair and the delimiter that ends its value.
    text.Replace(keyStart, std::min(valueEnd + 1, text.Length()) - keyStart, "");
    return true;
}

// Puts the value in place between its delimiters, so a value of equal quoted length moves nothing
// else in the text. WriteTheFile builds on this when it fills in the offsets and $TOT after the
// layout is fixed. A keyword that is not there yet is appended, and text must then end with a
// delimiter.
void FSample::ReplaceFCSInfo(unsigned char delimiter, SString& text, const char* keyword,
                             SString& value)
{
    const char d = static_cast<char>(delimiter);
    SString v(value);
    // An empty value would bring two delimiters together, which read as one doubled delimiter.
    if (v.IsEmpty()) v.Assign(" ");
    v.QuoteSelf(d);
    const SString key(keyword);
    SInt32 keyStart = 0, valueStart = 0, valueEnd = 0;
    if (FindPair(text, d, key, keyStart, valueStart, valueEnd)) {
        text.Replace(valueStart, valueEnd - valueStart, static_cast<const char*>(v));
        return;
    }
    AppendQuoted(text, key, delimiter, false);
    text.Append(v);
    text.Append(d);
}

// Describes one parameter under number n; with n = 3 the keys are $P3N, $P3B and so on. On a log
// scale minimum and maximum must both be above 0, and on a linear one they must differ, since the
// gain divides by their difference.
void FSample::CreateKeywordParmFCSInfo(bool real, SString& text, unsigned char delimiter, SInt32 n,
                                       SString& name, float minimum, float maximum,
                                       bool logarithmic)
{
    auto key = [&](const char* prefix, const char* suffix) {
        SString k(prefix);
        k.Append(n);
        k.Append(suffix);
        return k;
    };
    auto pair = [&](const SString& k, const SString& v) {
        AppendQuoted(text, k, delimiter, false);
        AppendQuoted(text, v, delimiter, true);
    };
    pair(key("$P", "N"), name);
    pair(key("$P", "B"), SString(real ? "32" : "16"));
    pair(key("$P", "R"), SString("4096"));
    if (logarithmic) {
        // $PnE is 0,0 in both branches, so the stored values count as linear; the log scale is
        // told by the display keyword alone.
        pair(key("$P", "E"), SString("0,0"));
        SString display("MANUAL_LOG=(");
        // The number of decades, then where they start: a range from 1 to 10000 gives 4 decades
        // from 1.
        display.Append(static_cast<float>(std::log10(maximum) - std::log10(minimum)), 0);
        display.Append(',');
        display.Append(minimum, 0);
        display.Append(')');
        pair(key("P", "DISPLAY"), display);
    } else {
        SString gain;
        // A range from 0 to 1024 spread over 4096 channels gives a gain of 4.
        gain.Append(4096.0f / (maximum - minimum), 0);
        pair(key("$P", "G"), gain);
        pair(key("$P", "E"), SString("0,0"));
        pair(key("P", "DISPLAY"), SString("LINEAR"));
    }
    pair(key("QY_P", "TYPE"), SString("Keyword"));
}

// ---- the export task ------------------------------------------------------------------------

void FSample::WriteTheFile(char** request)
{
    // Runs in a fixed order: take over the request, load the sample, settle the population and the
    // parameters, create the file, write the head, then the events, and for FCS the head once
    // more. What can be refused early is refused before a file exists.
    ExportTaskRecord r;
    {
        // Owned before the null test and the parsing, so the handle goes on each way out of this
        // block. From here on the request is known only through r.
        StHandleBlock owned(request);   // the task's handle is ours
        if (request == nullptr) return;
        try {
            r.FromHandle(request);
        } catch (const LException&) {
            Notify(kNoticeExportFailed, nullptr);
            return;
        }
    }
    // From here every return gives the mask back. As it is declared before the loop setup, it is
    // also destroyed after it.
    StTaskMask maskHolder(r.mask);

    if (Reload(true) != 0 || !DataLoaded()) return;

    SString dataType;
    GetKeywordValue(SString("$DATATYPE"), dataType, true);
    dataType.ToUpper();
    bool real = dataType.StartsWith('F');
    const UInt8 format = r.format;
    const SStringArray& names = r.parameters;

    // The population.
    FGateMgr* matrix = GetGateMgr();
    // A negative mask and a clear one both mean the whole sample, and no gate is computed then.
    const bool wholeSample = r.mask < 0 || GMM_IsClear(r.mask);
    // The gate must be computed before its events are counted on the next line.
    if (!wholeSample && matrix != nullptr) matrix->ComputeGate(r.mask);
    const SInt32 population = wholeSample || matrix == nullptr ? GetNRows() : matrix->Count(r.mask);
    // An event count below 1 asks for the whole population, and a larger one is cut to it: 5000
    // asked of 3000 gives 3000.
    SInt32 n = r.eventCount < 1 ? population : std::min(r.eventCount, population);

    StRealSigFigs figures(7);

    // Left out whether or not the list names them (an empty list means all
    // parameters, so dropping names from it could not leave them out): the
    // event number of an integer FCS file, and the uncompensated
    // fluorescence of a compensated sample unless they are to be kept.
    const bool dropUncompensated = !r.keepUncompensated && IsCompensated();
    // Holds real by reference. While the parameters are chosen it still tells the source's data
    // type; the switch to reals further down comes after the choice, so it does not bring the
    // event number back.
    auto leftOut = [&](GParameter* p) {
        if (format == kExportFCS && !real && p->IsEventNumber()) return true;
        return dropUncompensated && !p->IsCompensated() &&
               GParameter::IsFluorescenceParameter(p->Name(), p);
    };
    std::vector<GParameter*> written;
    bool dropSpillover = false;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p == nullptr) continue;
        // An empty list of names takes every parameter; leftOut is then applied in either case, so
        // naming a parameter does not override it.
        bool take = names.GetCount() == 0;
        for (SInt32 k = 0; !take && k < names.GetCount(); ++k) take = names[k]->IsEqual(p->Name());
        take = take && !leftOut(p);
        if (take) {
            // Loads the data only of a parameter that will be written. If it cannot be had, the
            // export ends before any file is made.
            p = GetParm(i, true);
            if (p == nullptr || p->GetDataPtr() == nullptr) {
                Notify(kNoticeExportFailed, nullptr);
                return;
            }
            written.push_back(p);
            // The values written are compensated already; with the matrix in the file a reader
            // would apply it a second time.
            if (p->IsCompensated()) dropSpillover = true;
        } else if (p->GetKind() == kParmMeasured) {
            // The matrix no longer matches the parameters written.
            dropSpillover = true;
        }
    }
    if (written.empty()) return;
    // Channels whose scale no standard keyword describes would read as
    // plain channel numbers to every other reader: the file holds reals.
    if (format == kExportFCS && !real)
        real = std::any_of(written.begin(), written.end(), [](GParameter* p) { return FCSChannelsNeedReals(p); });
    const SInt16 nWritten = static_cast<SInt16>(written.size());

    bool allEvents = wholeSample;
    bool noData = false;
    SInt32 slot = -1;
    std::unique_ptr<StLoopSetup> loop;
    if (!wholeSample) {
        if (matrix == nullptr) {
            Notify(kNoticeExportFailed, nullptr);
            return;
        }
        // Fills allEvents, noData and slot; the slot is what LoopingTest needs for each event
        // below. Made on the heap because it is needed only with a mask and is released before the
        // function ends.
        loop = std::make_unique<StLoopSetup>(matrix, r.mask, allEvents, noData, slot);
        if (loop->Error() != noErr || (noData && !allEvents)) {
            Notify(kNoticeExportFailed, nullptr);
            return;
        }
    }

    FSSpec file = r.file;
    OSErr createErr = noErr;
    // A request to replace a file that does not exist is treated as a new file.
    const bool replacing = r.replace && FSpExists(&r.file);
    // The file created may bear another name than the one asked for, so everything below uses
    // file, not r.file, for the name in $FIL and for notices.
    if (!replacing && !CreateExportFile(r.file, file, createErr)) {
        NotifyFileError(kNoticeExportFailed, r.file, createErr);
        return;
    }

    bool cancelled = false;
    bool failed = false;
    ExceptionCode failure = noErr;
    try {
        // The name is taken (or is the file being replaced); the bytes go
        // through a temporary file that takes it once complete, and both
        // go on a failure or a cancel, but a replaced file stays.
        StSafeNewFile safe(file, replacing);
        SBufferedFileStream stream(safe.Temporary());
        stream.OpenDataFork(fsRdWrPerm);
        try {
            const unsigned char d = '\\';
            SString text;
            FCSWriteLayout layout;
            SString endValue;
            // The digits of the planned event count. $TOT is later padded to this width, so the
            // TEXT cannot change length when the final count has fewer digits.
            const SInt32 totWidth = [&] {
                SString t;
                t.Append(n);
                return t.Length();
            }();
            const std::string leaf = FSSpecLeafName(file);
            if (format == kExportFCS) {
                text.Append('\\');
                // TEXT is UTF-8; the name is the file's own.
                SString fileName(leaf.c_str());
                CreateFCSInfo(d, n, nWritten, fileName, text, real, dropSpillover);
                for (SInt16 j = 0; j < nWritten; ++j)
                    written[size_t(j)]->CreateFCSInfo('\\', static_cast<SInt16>(j + 1), text, false,
                                                     real ? 32 : 16, real, this);
                // The offsets depend on the length of TEXT, and TEXT contains the offsets.
                // Fixed-width placeholders break the circle: the length is final before the
                // offsets are known, and the numbers then replace them in the same width.
                SString placeholder("0");
                placeholder.RightJustify(kFCSOffsetValueWidth);
                ReplaceFCSInfo(d, text, "$BEGINDATA", placeholder);
                ReplaceFCSInfo(d, text, "$ENDDATA", placeholder);
                // $TIMESTEP describes the file as a whole, so the first time parameter sets it and
                // the loop stops there.
                for (SInt16 j = 0; j < nWritten; ++j) {
                    GParameter* p = written[size_t(j)];
                    if (!p->IsTime()) continue;
                    // Time is written as its ticks, 1 / gain seconds each; to
                    // the float's own precision, so late times keep their tick.
                    SString step;
                    // A gain of 100 gives a step of 0.01 seconds.
                    step.Append(1.0 / static_cast<double>(p->GetGain()), 9);
                    ReplaceFCSInfo(d, text, "$TIMESTEP", step);
                    break;
                }
                // Reckoned in 64 bits: a large export would overflow 32 before
                // ComputeFCSWriteLayout could refuse it.
                const SInt64 bytes = SInt64(real ? 4 : 2) * nWritten * n;
                layout = ComputeFCSWriteLayout(text.Length(), bytes);
                // Thrown before the first byte is written.
                if (!layout.valid) Throw_(fsDataTooBigErr);
                SString begin, end;
                begin.Append(static_cast<SInt32>(layout.dataBegin));
                begin.RightJustify(kFCSOffsetValueWidth);
                end.Append(static_cast<SInt32>(layout.dataEnd));
                end.RightJustify(kFCSOffsetValueWidth);
                endValue = end;
                const SInt32 before = text.Length();
                ReplaceFCSInfo(d, text, "$BEGINDATA", begin);
                ReplaceFCSInfo(d, text, "$ENDDATA", end);
                // A change in length here would put HEADER, the blanks and DATA out of step with
                // the layout.
                Assert_(text.Length() == before);
                const std::string header = FCSWriteHeader(layout);
                WriteAt(stream, 0, header.data(), static_cast<SInt32>(header.size()));
                ThrowIfOSErr_(stream.WriteBytes(text.Data(), text.Length()));
                // Fills the gap between TEXT and DATA, so the events that follow start exactly at
                // dataBegin. With TEXT ending at 1057 and DATA at 1280 that is 222 blanks.
                const std::string blanks(size_t(layout.dataBegin - layout.textEnd - 1), ' ');
                ThrowIfOSErr_(stream.WriteBytes(blanks.data(), static_cast<SInt32>(blanks.size())));
            } else {
                const char* sep = static_cast<const char*>(r.delimiter);
                const char* eol = static_cast<const char*>(r.lineEnd);
                SString lines;
                FFCSHeader* header = GetFCSHeader();
                if (r.keywords && header != nullptr) {
                    // The keyword section opens with a line holding the number of keyword lines
                    // that follow.
                    lines.Append(static_cast<SInt32>(header->GetCount()));
                    lines.Append(eol);
                    // Only a comma needs the CSV quoting; with another delimiter keys and values
                    // go out as they are.
                    const bool csv = r.delimiter.IsEqual(SString(","));
                    for (SInt32 i = 1; i <= static_cast<SInt32>(header->GetCount()); ++i) {
                        SString k, v;
                        header->GetKeywordValueByIndex(i, k, v);
                        if (csv) {
                            k.ToCSV();
                            v.ToCSV();
                        }
                        lines.Append(k);
                        lines.Append(sep);
                        lines.Append(v);
                        lines.Append(eol);
                    }
                }
                if (r.headerRow) {
                    // The two well columns lead here, and the event loop writes them in the same
                    // order.
                    if (format == kExportIndexedText) {
                        lines.Append("Row");
                        lines.Append(sep);
                        lines.Append("Column");
                        lines.Append(sep);
                    }
                    for (SInt16 j = 0; j < nWritten; ++j) {
                        SString descriptor;
                        written[size_t(j)]->GetDescriptor(descriptor);
                        lines.Append(descriptor);
                        lines.Append(j + 1 < nWritten ? sep : eol);
                    }
                }
                ThrowIfOSErr_(stream.WriteBytes(lines.Data(), lines.Length()));
            }

            // The events.
            SAnimationCursor cursor(0, 0, 0, kExportingDataTitle);
            // Dithered values lie inside their channel already.
            std::vector<char> onEdge(written.size(), 0);
            // Compensated parameters are excepted, because their scale values are spread within
            // the channel and need no move off its edge.
            for (size_t j = 0; j < written.size(); ++j)
                onEdge[j] = real && !written[j]->IsCompensated() && FCSRealKeptOnChannel(written[j]);
            // Real output, and scale values as text, write what the file
            // measured, below a scale's first channel too; the channels
            // serve where it cannot.
            std::optional<FCSMeasuredReals> measured;
            // Integer FCS and channel text leave measured unset. The event loop dereferences it
            // without a test, so a new format that writes scale values must be added here as well.
            if ((real && format == kExportFCS) || format == kExportScaleText || format == kExportIndexedText)
                measured.emplace(*this, written);
            // Spreads the events kept over the whole run instead of taking the first n. For 400 of
            // 1000 the ratio is 2.5, and event c is kept when c > done * 2.5: the 1st, 3rd, 6th,
            // 8th and so on. At 1.0 each event of the population is kept.
            const double ratio = n > 0 && population > n ? double(population) / double(n) : 1.0;
            SStringArray wellRows, wellColumns;
            if (format == kExportIndexedText)
                FEventNumberGate::GetIndexPositionsByEvent(this, wellColumns, wellRows);
            // The loop runs over the sample's rows, not over the population, as the gated events
            // may lie anywhere among them.
            const SInt32 rows = GetNRows();
            SInt64 c = 0;
            SInt32 done = 0;
            std::vector<char> block;
            SString line;
            const char* sep = static_cast<const char*>(r.delimiter);
            const char* eol = static_cast<const char*>(r.lineEnd);
            auto flush = [&] {
                if (!block.empty())
                    ThrowIfOSErr_(stream.WriteBytes(block.data(), static_cast<SInt32>(block.size())));
                block.clear();
            };
            for (SInt32 e = 0; e < rows && done < n; ++e) {
                // Progress and cancel are looked at every 50000 rows. A cancel only leaves the
                // loop: the stream is still flushed and closed, but the file is not committed.
                if (e > 0 && e % 50000 == 0 && cursor.DoTick(float(e) / float(rows))) {
                    cancelled = true;
                    break;
                }
                // Tested before c is counted, so the thinning goes by events of the population and
                // not by rows.
                if (!allEvents && !matrix->LoopingTest(e, slot)) continue;
                ++c;
                if (!(double(c) > double(done) * ratio)) continue;
                ++done;
                if (format == kExportFCS) {
                    for (size_t j = 0; j < written.size(); ++j) {
                        GParameter* p = written[j];
                        if (real) {
                            // Time goes as its ticks: $TIMESTEP (1 / gain) turns
                            // them into seconds, and a reader keeps every tick.
                            float v = 0.0f;
                            if (p->IsTime())
                                v = float(p->GetDataPtr()[e]);
                            else if (!measured->Value(j, e, v))
                                v = onEdge[j] != 0 ? FCSRealOnItsChannel(p, p->GetScaleValue(e, false), p->GetDataPtr()[e])
                                                   : static_cast<float>(p->GetScaleValue(e, p->IsCompensated()));
                            UInt32 bits;
                            std::memcpy(&bits, &v, 4);
                            char b[4];
                            PutBE32(b, bits);
                            block.insert(block.end(), b, b + 4);
                        } else {
                            // The channel as 16 bits, high byte first, in keeping with $BYTEORD.
                            const UInt16 v = p->GetDataPtr()[e];
                            block.push_back(static_cast<char>(v >> 8));
                            block.push_back(static_cast<char>(v));
                        }
                    }
                } else {
                    line.Clear();
                    if (format == kExportIndexedText) {
                        // A row without a well leaves the cell empty but still gets its
                        // separators, so the later columns stay under their headings.
                        if (e < wellRows.GetCount()) line.Append(*wellRows[e]);
                        line.Append(sep);
                        if (e < wellColumns.GetCount()) line.Append(*wellColumns[e]);
                        line.Append(sep);
                    }
                    for (SInt16 j = 0; j < nWritten; ++j) {
                        GParameter* p = written[size_t(j)];
                        float v = 0.0f;
                        if (format == kExportChannelText)
                            line.Append(static_cast<SInt32>(p->GetDataPtr()[e]));
                        else if (measured->Value(size_t(j), e, v))
                            line.Append(static_cast<double>(v), 9);
                        else
                            line.Append(p->GetScaleValue(e, p->IsCompensated()), 9);
                        line.Append(j + 1 < nWritten ? sep : eol);
                    }
                    block.insert(block.end(), line.Data(), line.Data() + line.Length());
                }
                // Checked after a whole event, so a block may grow somewhat past 65536 bytes
                // before it is written.
                if (block.size() >= 65536) flush();
            }
            flush();

            if (format == kExportFCS && !cancelled) {
                // $TOT keeps its width, so the HEADER offsets stay right.
                SString tot;
                tot.Append(done);
                tot.RightJustify(totWidth);
                const SInt32 before = text.Length();
                // Second pass over the head, now with the count of events really written. A count
                // of 9500 where 12000 was planned goes out padded to five characters. TEXT is
                // rewritten over itself and the events behind it are not touched.
                ReplaceFCSInfo(d, text, "$ENDDATA", endValue);
                ReplaceFCSInfo(d, text, "$TOT", tot);
                Assert_(text.Length() == before);
                const std::string header = FCSWriteHeader(layout);
                WriteAt(stream, 0, header.data(), static_cast<SInt32>(header.size()));
                ThrowIfOSErr_(stream.WriteBytes(text.Data(), text.Length()));
            }
            // Closed before the commit, so the temporary file is complete when it takes the final
            // name.
            stream.CloseDataFork();
            // An incomplete file is not left behind.
            if (!cancelled) safe.Commit();
        } catch (...) {
            // A second error while closing is swallowed, so that the first one, the cause, is what
            // reaches the handler below.
            try {
                stream.CloseDataFork();
            } catch (...) {
            }
            throw;
        }
    } catch (const LException& e) {
        failed = true;
        failure = e.GetErrorCode();
    }
    // Ends the loop setup before the notice is shown and before maskHolder releases the mask it
    // was made for.
    loop.reset();
    // A cancel is the user's own choice and brings no notice, even if the clean-up after it fails.
    if (failed && !cancelled) NotifyFileError(kNoticeExportFailed, file, failure);
}
