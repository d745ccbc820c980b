// The FCS reader's TEXT step: the keywords of FCS and text data files, and the checks of what they describe.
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
    // Text values carry their own widths. Real values have the width of
    // their type, so a writer may leave $PnB out of a parameter it names;
    // unless the TEXT shows a lost or added delimiter, when a missing width
    // is the damage's trace.
    if (fDataType == kFCSDataTypeASCII)
        return noErr;
    const bool real = fDataType == kFCSDataTypeFloat || fDataType == kFCSDataTypeDouble;
    const bool widthByType = real && !fTextEndsOnKeyword;
    const SInt32 count = fromStore ? declared : std::max<SInt32>(fNParms, declared);
    // Headers stamped alike hold the same keywords (files of one instrument
    // in a row): those of a sort all of them, those of a parse its first
    // ones. When these alone described every parameter, for the same count
    // and kind, they do again.
    struct Passed {
        UInt64 stamp = 0;
        SInt32 count = 0;
        char kind = 0;
    };
    static thread_local Passed sPassed;
    const char kind = widthByType ? 'N' : 'B';
    const UInt32 pairs = fFCSHeader->GetCount();
    const UInt64 sorted = fFCSHeader->KeywordStamp();
    const UInt64 stamp = sorted != 0 ? sorted : fFCSHeader->ParsedStamp();
    const UInt32 parsed = sorted != 0 ? pairs : fFCSHeader->ParsedCount();
    if (stamp != 0 && sPassed.stamp == stamp && sPassed.count == count && sPassed.kind == kind)
        return noErr;
    SInt32 marked = 0, markedByParse = 0;
    // Every read passes here: the marks of the usual few parameters live on
    // the stack.
    constexpr SInt32 kOnStack = 256;
    UInt8 onStack[kOnStack] = {};
    std::vector<UInt8> onHeap;
    if (count > kOnStack)
        onHeap.assign(static_cast<size_t>(count), 0);
    UInt8* const widths = count > kOnStack ? onHeap.data() : onStack;
    auto mark = [&](std::string_view key) __attribute__((always_inline)) {
        if (key.size() < 4 || key[0] != '$' || key[1] != 'P' || key.back() != kind)
            return;
        size_t end = 0;
        const SInt32 n = DigitRun(key, 2, end);
        if (n >= 1 && n <= count && end == key.size() - 1 && !widths[n - 1]) {
            widths[n - 1] = 1;
            ++marked;
        }
    };
    if (fFCSHeader->EntriesHoldNoControlBytes() && pairs > 0 && fFCSHeader->GetItemSize() == sizeof(KeyValueIndex)) {
        // Keywords read in place: the entries lie end to end.
        const char* items = static_cast<const char*>(fFCSHeader->GetItemPtr(1));
        const char* text = fFCSHeader->TextData();
        for (UInt32 i = 0; i < pairs; ++i) {
            if (i == parsed) markedByParse = marked;
            KeyValueIndex pair;
            std::memcpy(&pair, items + static_cast<size_t>(i) * sizeof(KeyValueIndex), sizeof pair);
            mark(std::string_view(text + pair.keyStart, static_cast<size_t>(pair.keyLength)));
        }
    } else {
        for (UInt32 i = 1; i <= pairs; ++i) {
            if (i - 1 == parsed) markedByParse = marked;
            std::string_view key, text;
            PairInPlace(fFCSHeader, false, fFCSHeader->EntryAt(static_cast<ArrayIndexT>(i)), keyCopy, value, key,
                        text);
            mark(key);
        }
    }
    for (SInt32 n = 1; n <= count; ++n)
        if (!widths[n - 1])
            return FailWith(kFCSErrBadStructure,
                            "its TEXT segment describes " + std::to_string(count) + " parameters but gives no $P" +
                                std::to_string(n) +
                                (widthByType ? "N (the name)" : "B (the bits of each value)") +
                                " for parameter " + std::to_string(n));
    if (parsed == pairs) markedByParse = marked;
    if (stamp != 0 && markedByParse == count) sPassed = {stamp, count, kind};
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
