#include "SClass/FilesAndStreams/SHandleStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SStreamBytes.h"
#include "SClass/FilesAndStreams/SStreamText.h"
#include "SClass/ListsAndIterators/ScalePointSet.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Windows of the text scanners.
constexpr SInt32 kTextWindow = 250;
constexpr SInt32 kLineCRWindow = 256;
constexpr SInt32 kPointWindow = 255;

inline bool IsStreamWhiteSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void SetStreamPString(unsigned char* out, const unsigned char* bytes, SInt32 n)
{
    n = std::clamp<SInt32>(n, 0, 255);
    if (n > 0)
        std::memmove(out + 1, bytes, static_cast<size_t>(n));
    out[0] = static_cast<unsigned char>(n);
}

// A whole number from text, white space around it ignored; 0 when none.
SInt32 ReadStreamWholeNumber(const char* begin, const char* end)
{
    char buf[64];
    while (begin < end && IsStreamWhiteSpace(static_cast<unsigned char>(*begin)))
        ++begin;
    size_t n = std::min<size_t>(sizeof buf - 1, static_cast<size_t>(std::max<std::ptrdiff_t>(end - begin, 0)));
    std::memcpy(buf, begin, n);
    buf[n] = 0;
    return static_cast<SInt32>(std::strtol(buf, nullptr, 10));
}

}  // namespace

SHandleStream::SHandleStream() : fMode(0) {}

SHandleStream::SHandleStream(Handle inHandle) : LHandleStream(inHandle), fMode(0) {}

SHandleStream::~SHandleStream() = default;

// ---- marker -------------------------------------------------------------------------

bool SHandleStream::MoreData()
{
    return GetMarker() < GetLength();
}

void SHandleStream::BumpMarker(SInt32 inDelta)
{
    SetMarker(inDelta, streamFrom_Marker);
}

void SHandleStream::Reset()
{
    SetMarker(0, streamFrom_Start);
}

// ---- binary writers -----------------------------------------------------------------

void SHandleStream::Put(Handle inHandle)
{
    unsigned char b[4];
    if (inHandle == nullptr) {
        BigEndianBytes::Put32(b, 0xFFFFFFFFu);
        WriteBlock(b, 4);
        return;
    }
    const Size n = GetHandleSize(inHandle);
    BigEndianBytes::Put32(b, static_cast<UInt32>(n));
    WriteBlock(b, 4);
    if (n > 0) {
        StHandleLocker lock(inHandle);
        WriteBlock(*inHandle, n);
    }
}

void SHandleStream::Put(char inValue) { WriteBlock(&inValue, 1); }
void SHandleStream::Put(unsigned char inValue) { WriteBlock(&inValue, 1); }
void SHandleStream::Put(signed char inValue) { WriteBlock(&inValue, 1); }
void SHandleStream::PutByte(unsigned char inValue) { WriteBlock(&inValue, 1); }

void SHandleStream::Put(bool inValue)
{
    unsigned char b = inValue ? 1 : 0;
    WriteBlock(&b, 1);
}

void SHandleStream::Put(SInt32 inValue) { PutLong(static_cast<UInt32>(inValue)); }
void SHandleStream::PutLong(SInt32 inValue) { PutLong(static_cast<UInt32>(inValue)); }

void SHandleStream::PutLong(UInt32 inValue)
{
    unsigned char b[4];
    BigEndianBytes::Put32(b, inValue);
    WriteBlock(b, 4);
}

void SHandleStream::Put(SInt16 inValue) { PutShort(static_cast<UInt16>(inValue)); }

void SHandleStream::PutShort(UInt16 inValue)
{
    unsigned char b[2];
    BigEndianBytes::Put16(b, inValue);
    WriteBlock(b, 2);
}

void SHandleStream::Put(float inValue)
{
    UInt32 bits;
    std::memcpy(&bits, &inValue, 4);
    PutLong(bits);
}

void SHandleStream::Put(RGBColor inColor)
{
    unsigned char b[6];
    BigEndianBytes::Put16(b, inColor.red);
    BigEndianBytes::Put16(b + 2, inColor.green);
    BigEndianBytes::Put16(b + 4, inColor.blue);
    WriteBlock(b, 6);
}

void SHandleStream::PutRect(const Rect& inRect)
{
    unsigned char b[8];
    BigEndianBytes::Put16(b, static_cast<UInt16>(inRect.top));
    BigEndianBytes::Put16(b + 2, static_cast<UInt16>(inRect.left));
    BigEndianBytes::Put16(b + 4, static_cast<UInt16>(inRect.bottom));
    BigEndianBytes::Put16(b + 6, static_cast<UInt16>(inRect.right));
    WriteBlock(b, 8);
}

void SHandleStream::PutPoint(const Point& inPoint)
{
    unsigned char b[4];
    BigEndianBytes::Put16(b, static_cast<UInt16>(inPoint.v));
    BigEndianBytes::Put16(b + 2, static_cast<UInt16>(inPoint.h));
    WriteBlock(b, 4);
}

void SHandleStream::Put(LineStyleT inStyle)
{
    WriteBlock(&inStyle, sizeof inStyle);
}

void SHandleStream::PutLongArray(const SInt32* inValues, SInt32 inCount)
{
    // Swapped in chunks: the caller's array stays as it was.
    constexpr SInt32 kChunk = 256;
    unsigned char b[kChunk * 4];
    for (SInt32 done = 0; done < inCount;) {
        SInt32 n = std::min(kChunk, inCount - done);
        for (SInt32 i = 0; i < n; ++i)
            BigEndianBytes::Put32(b + 4 * i, static_cast<UInt32>(inValues[done + i]));
        WriteBlock(b, 4 * n);
        done += n;
    }
}

void SHandleStream::PutScalePointSet(const ScalePointSet& inSet)
{
    const SInt32 count = inSet.GetCount();
    PutLong(count);
    const FloatPoint* points = inSet.GetPoints();
    for (SInt32 i = 0; i < count; ++i) {
        unsigned char b[8];
        UInt32 bits;
        std::memcpy(&bits, &points[i].x, 4);
        BigEndianBytes::Put32(b, bits);
        std::memcpy(&bits, &points[i].y, 4);
        BigEndianBytes::Put32(b + 4, bits);
        WriteBlock(b, 8);
    }
    SInt16 h, v;
    inSet.GetRawComputationalOffset(h, v);
    Put(h);
    Put(v);
    float x, y;
    inSet.GetScalers(x, y);
    Put(x);
    Put(y);
}

// ---- text writers ---------------------------------------------------------------------

void SHandleStream::PutText(const void* inText, SInt32 inCount)
{
    if (inCount > 0)
        WriteBlock(inText, inCount);
    if (fMode == kHandleStreamTabMode) {
        char tab = '\t';
        WriteBlock(&tab, 1);
    }
}

void SHandleStream::Put(const char* inCString)
{
    PutText(inCString, inCString ? static_cast<SInt32>(std::strlen(inCString)) : 0);
}

void SHandleStream::Put(const unsigned char* inPString)
{
    PutText(inPString ? inPString + 1 : nullptr, inPString ? inPString[0] : 0);
}

void SHandleStream::Put(const SString& inString)
{
    PutText(inString.Data(), inString.Length());
}

void SHandleStream::Put(const Point& inPoint)
{
    char text[64];
    int n = std::snprintf(text, sizeof text, "( %d, %d )", inPoint.h, inPoint.v);
    PutText(text, n);
}

void SHandleStream::Put(const Rect& inRect)
{
    char text[96];
    int n = std::snprintf(text, sizeof text, "( %d, %d, %d, %d )", inRect.left, inRect.top,
                          inRect.right, inRect.bottom);
    PutText(text, n);
}

void SHandleStream::Put(const FSSpec& inSpec)
{
    // One text form that Get(FSSpec&) reads back: "[ volume directory name ]".
    char head[48];
    int n = std::snprintf(head, sizeof head, "[ %d %d ", inSpec.vRefNum, static_cast<int>(inSpec.parID));
    WriteBlock(head, n);
    PutText(inSpec.name + 1, inSpec.name[0]);
    WriteBlock(" ]", 2);
}

void SHandleStream::PutAscii(SInt32 inValue)
{
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", static_cast<int>(inValue));
    WriteBlock(text, n);
}

void SHandleStream::PutAscii(float inValue, SInt32 inDigits)
{
    SString text;
    text.Assign(inValue, inDigits);
    if (text.Length() > 0)
        WriteBlock(text.Data(), text.Length());
}

// ---- binary readers -----------------------------------------------------------------------

void SHandleStream::GetByte(unsigned char& outValue) { ReadBlock(&outValue, 1); }
void SHandleStream::Get(signed char& outValue) { ReadBlock(&outValue, 1); }

void SHandleStream::Get(bool& outValue)
{
    unsigned char b;
    ReadBlock(&b, 1);
    outValue = b != 0;
}

void SHandleStream::GetLong(UInt32& outValue)
{
    unsigned char b[4];
    ReadBlock(b, 4);
    outValue = BigEndianBytes::Get32(b);
}

void SHandleStream::GetLong(SInt32& outValue)
{
    UInt32 v;
    GetLong(v);
    outValue = static_cast<SInt32>(v);
}

void SHandleStream::GetShort(UInt16& outValue)
{
    unsigned char b[2];
    ReadBlock(b, 2);
    outValue = BigEndianBytes::Get16(b);
}

void SHandleStream::GetShort(SInt16& outValue)
{
    UInt16 v;
    GetShort(v);
    outValue = static_cast<SInt16>(v);
}

void SHandleStream::GetFloat(float& outValue)
{
    UInt32 bits;
    GetLong(bits);
    std::memcpy(&outValue, &bits, 4);
}

void SHandleStream::Get(RGBColor& outColor)
{
    unsigned char b[6];
    ReadBlock(b, 6);
    outColor.red = BigEndianBytes::Get16(b);
    outColor.green = BigEndianBytes::Get16(b + 2);
    outColor.blue = BigEndianBytes::Get16(b + 4);
}

void SHandleStream::Get(LineStyleT& outStyle)
{
    ReadBlock(&outStyle, sizeof outStyle);
}

void SHandleStream::GetRect(Rect& outRect)
{
    unsigned char b[8];
    ReadBlock(b, 8);
    outRect.top = static_cast<SInt16>(BigEndianBytes::Get16(b));
    outRect.left = static_cast<SInt16>(BigEndianBytes::Get16(b + 2));
    outRect.bottom = static_cast<SInt16>(BigEndianBytes::Get16(b + 4));
    outRect.right = static_cast<SInt16>(BigEndianBytes::Get16(b + 6));
}

void SHandleStream::GetPoint(Point& outPoint)
{
    unsigned char b[4];
    ReadBlock(b, 4);
    outPoint.v = static_cast<SInt16>(BigEndianBytes::Get16(b));
    outPoint.h = static_cast<SInt16>(BigEndianBytes::Get16(b + 2));
}

void SHandleStream::GetLongArray(SInt32* outValues, SInt32 inCount)
{
    if (inCount <= 0)
        return;
    Assert_(inCount <= 0x7FFFFFFF / 4);
    ReadBlock(outValues, inCount * 4);
    for (SInt32 i = 0; i < inCount; ++i)
        outValues[i] = static_cast<SInt32>(BigEndianBytes::Swap32(static_cast<UInt32>(outValues[i])));
}

void SHandleStream::GetFloatArray(float* outValues, SInt32 inCount)
{
    if (inCount <= 0)
        return;
    Assert_(inCount <= 0x7FFFFFFF / 4);
    ReadBlock(outValues, inCount * 4);
    for (SInt32 i = 0; i < inCount; ++i) {
        UInt32 bits;
        std::memcpy(&bits, &outValues[i], 4);
        bits = BigEndianBytes::Swap32(bits);
        std::memcpy(&outValues[i], &bits, 4);
    }
}

// ---- text readers -------------------------------------------------------------------------

SInt32 SHandleStream::ReadWindow(unsigned char* outWindow, SInt32 inSize)
{
    const SInt32 m = GetMarker();
    SInt32 n = ReadData(outWindow, inSize);
    SetMarker(m, streamFrom_Start);
    return n;
}

void SHandleStream::Get(char& outValue)
{
    unsigned char w[kTextWindow];
    const SInt32 m = GetMarker();
    const SInt32 n = ReadWindow(w, kTextWindow);
    SInt32 i = 0;
    while (i < n && IsStreamWhiteSpace(w[i]))
        ++i;
    if (i < n) {
        outValue = static_cast<char>(w[i]);
        SetMarker(m + i + 1, streamFrom_Start);
    } else {
        outValue = 0;
        SetMarker(m + n, streamFrom_Start);
    }
}

void SHandleStream::GetTilWhitespace(unsigned char* outPString)
{
    unsigned char w[kTextWindow];
    const SInt32 m = GetMarker();
    const SInt32 n = ReadWindow(w, kTextWindow);
    SInt32 i = 0;
    while (i < n && IsStreamWhiteSpace(w[i]))
        ++i;
    while (i < n && !IsStreamWhiteSpace(w[i]))
        ++i;
    SetStreamPString(outPString, w, i);
    SetMarker(m + (i < n ? i + 1 : n), streamFrom_Start);
}

void SHandleStream::GetTilDelim(unsigned char* outPString, char& outDelimiter)
{
    unsigned char w[kTextWindow];
    const SInt32 m = GetMarker();
    const SInt32 n = ReadWindow(w, kTextWindow);
    SInt32 i = 0;
    while (i < n && IsStreamWhiteSpace(w[i]))
        ++i;
    while (i < n && w[i] >= 32 && w[i] < 128)
        ++i;
    SetStreamPString(outPString, w, i);
    if (i < n) {
        outDelimiter = static_cast<char>(w[i]);
        SetMarker(m + i + 1, streamFrom_Start);
    } else {
        outDelimiter = 0;
        SetMarker(m + n, streamFrom_Start);
    }
}

void SHandleStream::Get(unsigned char* outPString, const char* inDelimiters, SInt16 inMaxLen)
{
    AssertMsg_(inMaxLen < 256, "maxLen < 256");
    char text[256];
    Get(text, inDelimiters, inMaxLen);
    SetStreamPString(outPString, reinterpret_cast<const unsigned char*>(text),
               static_cast<SInt32>(std::strlen(text)));
}

void SHandleStream::Get(char* outCString, const char* inDelimiters, SInt16 inMaxLen)
{
    AssertMsg_(inMaxLen < 256, "maxLen < 256");
    unsigned char w[256];
    const SInt32 m = GetMarker();
    const SInt32 n = inMaxLen > 0 ? ReadWindow(w, inMaxLen) : 0;
    auto isDelimiter = [inDelimiters](unsigned char c) {
        return inDelimiters && c != 0 && std::strchr(inDelimiters, c) != nullptr;
    };
    SInt32 i = 0;
    while (i < n && IsStreamWhiteSpace(w[i]) && !isDelimiter(w[i]))
        ++i;
    const SInt32 start = i;
    while (i < n && w[i] != 0 && !isDelimiter(w[i]))
        ++i;
    std::memcpy(outCString, w + start, static_cast<size_t>(i - start));
    outCString[i - start] = 0;
    SetMarker(m + (i < n ? i + 1 : n), streamFrom_Start);
}

namespace {

// The line of a window: leading spaces skipped, up to NUL, CR or LF.
// Returns the bytes consumed; the line is [outStart, outEnd).
SInt32 ScanStreamLine(const unsigned char* w, SInt32 n, SInt32& outStart, SInt32& outEnd)
{
    SInt32 i = 0;
    while (i < n && w[i] == ' ')
        ++i;
    outStart = i;
    while (i < n && w[i] != 0 && w[i] != '\r' && w[i] != '\n')
        ++i;
    outEnd = i;
    if (i >= n)
        return n;
    if (w[i] == '\r' && i + 1 < n && w[i + 1] == '\n')
        return i + 2;
    return i + 1;
}

}  // namespace

void SHandleStream::GetLine(unsigned char* outPString)
{
    unsigned char w[kTextWindow];
    const SInt32 m = GetMarker();
    const SInt32 n = ReadWindow(w, kTextWindow);
    SInt32 start, end;
    const SInt32 consumed = ScanStreamLine(w, n, start, end);
    SetStreamPString(outPString, w + start, end - start);
    SetMarker(m + consumed, streamFrom_Start);
}

void SHandleStream::GetLineCRorLF(unsigned char* outPString)
{
    GetLine(outPString);
}

void SHandleStream::GetLine(char* outCString)
{
    unsigned char w[kTextWindow];
    const SInt32 m = GetMarker();
    const SInt32 n = ReadWindow(w, kTextWindow);
    SInt32 start, end;
    const SInt32 consumed = ScanStreamLine(w, n, start, end);
    std::memcpy(outCString, w + start, static_cast<size_t>(end - start));
    outCString[end - start] = 0;
    SetMarker(m + consumed, streamFrom_Start);
}

void SHandleStream::GetLineCR(unsigned char* outPString)
{
    unsigned char w[kLineCRWindow];
    const SInt32 m = GetMarker();
    const SInt32 n = ReadWindow(w, kLineCRWindow);
    SInt32 i = 0;
    while (i < n && w[i] != '\r' && w[i] != 0)
        ++i;
    // A longer line is cut at 255 characters; the rest is read next time.
    const SInt32 copied = std::min<SInt32>(i, 255);
    SetStreamPString(outPString, w, copied);
    if (i < n && copied == i)
        SetMarker(m + i + 1, streamFrom_Start);
    else
        SetMarker(m + copied, streamFrom_Start);
}

SInt32 SHandleStream::GetBlock(char* outCString, char inStart, char inEnd, SInt16 inMaxLen)
{
    return StreamText::GetBlock(*this, outCString, inStart, inEnd, inMaxLen);
}

SInt32 SHandleStream::GetBlock(unsigned char* outPString, char inStart, char inEnd, SInt16 inMaxLen)
{
    AssertMsg_(inMaxLen < 256, "maxLen < 256");
    char text[257];
    SInt32 result = GetBlock(text, inStart, inEnd, inMaxLen);
    SetStreamPString(outPString, reinterpret_cast<const unsigned char*>(text),
               static_cast<SInt32>(std::strlen(text)));
    return result;
}

void SHandleStream::Get(Point& outPoint)
{
    char text[kPointWindow + 1];
    outPoint.h = 0;
    outPoint.v = 0;
    GetBlock(text, '(', ')', kPointWindow);
    const char* end = text + std::strlen(text);
    const char* p = text[0] ? text + 1 : text;   // the writer's space
    const char* comma = std::find(p, end, ',');
    outPoint.h = static_cast<SInt16>(ReadStreamWholeNumber(p, comma));
    if (comma < end)
        outPoint.v = static_cast<SInt16>(ReadStreamWholeNumber(comma + 1, end));
}

void SHandleStream::Get(Rect& outRect)
{
    // Reads the "( left, top, right, bottom )" form that Put(const Rect&) writes.
    char text[kTextWindow + 1];
    outRect = Rect{0, 0, 0, 0};
    GetBlock(text, '(', ')', kTextWindow);
    const char* p = text;
    const char* end = text + std::strlen(text);
    SInt16 values[4] = {0, 0, 0, 0};
    int found = 0;
    while (found < 4 && p < end) {
        const char* comma = std::find(p, end, ',');
        values[found++] = static_cast<SInt16>(ReadStreamWholeNumber(p, comma));
        p = comma < end ? comma + 1 : end;
    }
    if (found == 4) {
        outRect.left = values[0];
        outRect.top = values[1];
        outRect.right = values[2];
        outRect.bottom = values[3];
    }
}

void SHandleStream::Get(FSSpec& outSpec)
{
    char text[kTextWindow + 1];
    GetBlock(text, '[', ']', kTextWindow);
    const char* p = text;
    const char* end = text + std::strlen(text);
    char* after;
    int nFields = 0;
    long volume = std::strtol(p, &after, 10);
    if (after != p) {
        ++nFields;
        p = after;
        long directory = std::strtol(p, &after, 10);
        if (after != p) {
            ++nFields;
            p = after;
            while (p < end && IsStreamWhiteSpace(static_cast<unsigned char>(*p)))
                ++p;
            const char* nameEnd = end;
            while (nameEnd > p && IsStreamWhiteSpace(static_cast<unsigned char>(nameEnd[-1])))
                --nameEnd;
            if (nameEnd > p) {
                ++nFields;
                Str255 name;
                SetStreamPString(name, reinterpret_cast<const unsigned char*>(p),
                           static_cast<SInt32>(nameEnd - p));
                if (name[0] > 63)
                    name[0] = 63;
                // The numbers are meaningful only within the writing process.
                FSMakeFSSpec(static_cast<SInt16>(volume), static_cast<SInt32>(directory), name, &outSpec);
            }
        }
    }
    AssertMsg_(nFields == 3, "nFields == 3");
}

SInt32 SHandleStream::LocateDelimStr(const char* inText)
{
    const SInt32 m = GetMarker();
    const SInt32 length = GetLength();
    if (m > length)
        return -1;
    const size_t textLen = inText ? std::strlen(inText) : 0;
    Handle h = GetDataHandle();
    if (h != nullptr && *h != nullptr) {
        const char* data = *h;
        const char* found = std::search(data + m, data + length, inText, inText + textLen);
        if (found != data + length || textLen == 0) {
            const SInt32 at = static_cast<SInt32>(found - data);
            SetMarker(at, streamFrom_Start);
            return at;
        }
    }
    SetMarker(length, streamFrom_Start);
    return -1;
}
