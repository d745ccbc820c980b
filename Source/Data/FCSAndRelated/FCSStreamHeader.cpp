// The FCS reader's HEADER step: the offsets of the segments and their checks.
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

// ---- the HEADER ------------------------------------------------------------------------------

char FCSStream::ReadChar()
{
    // A failed or short read gives 0, so a caller cannot tell the end of the stream from a zero
    // byte in the file.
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
    // The string is sized for n bytes first and then cut to the count that arrived. A short read
    // thus shows as a shorter string, which ReadFCSHeader relies on to detect a truncated file; a
    // negative count gives an empty one.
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
        // The three bytes of the mark are skipped before the comparison. With the mark present
        // only XML is accepted: "FCS" after a mark is still unknown.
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
    // Prefixes are in upper case because they are compared with the upper-cased copy. The first
    // match wins, so a new prefix that begins with an existing one must stand before it.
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

// Keeps the reason in words and hands the code back, so that a check can fail in a single return
// statement. The text stays until it is cleared or replaced, and FailureReasonFor prefers it to
// its own wording.
SInt16 FCSStream::FailWith(SInt16 inCode, const std::string& inReason) const
{
    fFailureReason.Assign(inReason.data(), static_cast<SInt32>(inReason.size()));
    return inCode;
}

SString FCSStream::FailureReasonFor(SInt32 result) const
{
    // The reason stored by the failing check carries the actual offsets or version, so it goes
    // before the general sentence for the code. A reason left over from an earlier failure would
    // win here too, which is why ReadFCSHeader clears it first.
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
    return fTarget != nullptr && fTarget->name != nullptr ? SString(*fTarget->name) : SString();
}

void FCSStream::NotifyAboutData(SInt16 n, const SString& reason) const
{
    // Without a file name the notice falls back to the reason alone, and without a reason to the
    // bare notice.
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

// Reads from the stream's current position: start is only added to the offsets and does not move
// the marker. A caller that wants a later data set must set the marker there first, as
// CheckCXPFileBullShit does.
SInt16 FCSStream::ReadFCSHeader(SInt32 start)
{
    fFailureReason.Clear();
    SString first;
    ReadStr(first, kFCSVersionFieldLength);
    SString up(first);
    up.ToUpper();
    if (up.StartsWith(kQyTextDataMagic) || up.StartsWith(kQyRealDataMagic)) {
        // These files have no segments: the whole stream, from byte 0 whatever start is, goes into
        // fFileText. The return comes before any offset is set, and CheckSegmentOffsets lets such
        // files pass by their fSpecialKind.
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
    // The two arrays run in parallel, so a new version needs an entry in both and a higher loop
    // bound. A version not listed is parsed as a number and still passes if it lies within the
    // limits below.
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
        // Text that is no finite number becomes 0, so the range check below always compares a real
        // number.
        if (version.CopyTo(v) != 1 || !std::isfinite(v))
            v = 0.0;
        fFCSVersion = static_cast<float>(v);
    }
    if (!(fFCSVersion >= kFCSMinVersion && fFCSVersion <= kFCSMaxVersion))
        return FailWith(kFCSErrBadVersion, "its version \"FCS" + std::string(version.Data(), static_cast<size_t>(version.Length())) +
                                               "\" is not one that Qyntel reads");

    // The six offset fields follow the version field directly, in the order TEXT, DATA, ANALYSIS,
    // each as begin and end.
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
        // Offsets count from the start of their own data set. With start 5000, a TEXT begin of 58
        // becomes 5058, while a DATA begin of 0 stays 0. The sum is made in 64 bits and capped, so
        // that a huge field cannot wrap to a negative offset.
        SInt64 v = static_cast<SInt64>(r) + start;
        return v > INT32_MAX ? INT32_MAX : static_cast<SInt32>(v);
    };
    // The members are overwritten before the checks below, so a failure leaves the new offsets in
    // place. A caller that wants to go on with the previous data set must save and restore them.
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
    // An end of 0 is left for the keywords to settle. An empty segment may be written with its end
    // one before its begin, such as 1000 to 999, and passes while fNEvents is 0.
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
    // Set only after every check has passed; until then CheckSegmentOffsets has nothing to judge
    // and returns noErr.
    fHeaderRead = true;
    return noErr;
}

// Repeats the DATA checks once the TEXT has been read, because keywords may have supplied offsets
// that the HEADER left at 0. With needData, missing offsets are an error if there are events.
SInt16 FCSStream::CheckSegmentOffsets(bool needData) const
{
    if (!fHeaderRead || fSpecialKind != kFCSSpecialNone)
        return noErr;
    const SInt32 length = GetLength();
    // Put into words only for a failure: every read passes here.
    auto range = [this] { return FCSByteRange(fDataBegin, fDataEnd); };
    if (fDataBegin < 0 || fDataEnd < 0)
        return FailWith(kFCSErrNotFCS, "the offsets of the DATA segment (" + range() + ") are negative");
    if (fDataBegin == 0 && fDataEnd == 0) {
        // Without DATA offsets the events would be read from the HEADER.
        return needData && fNEvents > 0 ? FailWith(kFCSErrNotFCS, "neither the HEADER nor the TEXT gives the DATA segment's offsets")
                                        : SInt16(noErr);
    }
    if (fDataEnd > length)
        return FailWith(kFCSErrNotFCS, "the DATA segment (" + range() + ") reaches past the end of the file (" +
                                           FCSFileLength(length) + "); the file is truncated");
    // A begin exactly one past the end, such as 1000 to 999, is an empty segment and passes; the
    // overlap checks below are then skipped, as it holds no bytes.
    if (fDataBegin > fDataEnd + 1)
        return FailWith(kFCSErrNotFCS, "the DATA segment (" + range() + ") ends before it begins");
    if (fDataBegin <= fDataEnd) {
        // The DATA may overlap neither its HEADER nor its TEXT.
        if (fDataBegin < static_cast<SInt64>(fDataSetStart) + kFCSHeaderLength &&
            fDataEnd >= fDataSetStart)
            return FailWith(kFCSErrNotFCS, "the DATA segment (" + range() + ") overlaps the HEADER segment");
        // Both ends are inclusive: with TEXT at 58 to 1000, DATA from 1000 shares a byte and
        // fails, while DATA from 1001 passes.
        if (fDataBegin <= fTextEnd && fDataEnd >= fTextBegin)
            return FailWith(kFCSErrNotFCS, "the DATA segment (" + range() + ") overlaps the TEXT segment (" +
                                               FCSByteRange(fTextBegin, fTextEnd) + ")");
    }
    return noErr;
}
