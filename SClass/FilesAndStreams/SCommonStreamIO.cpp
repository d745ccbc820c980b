/*
 * Turns structured values into fixed byte layouts and back, and keeps a text table of where in the
 * stream things were written or read. Each record operator assembles its fields in a local array
 * and moves it with one WriteBlock or ReadBlock, so the two directions of a type must agree on
 * every byte position. Strings do their own streaming and only have their result checked here. The
 * member milestone calls do nothing until EnableMilestoneLogging has run; the static LogMilestone
 * depends on its handle instead.
 */
#include "SClass/FilesAndStreams/SCommonStreamIO.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SStreamBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(FSRef) >= kFSRefStoredSize);

SCommonStreamIO::SCommonStreamIO()
    : fLogMilestones(false), fGSCompression(nullptr), fBGCompression(nullptr),
      fMirrorStream(nullptr), fMirrorStart(0)
{
}

// The mirror string and both dictionaries are borrowed: nothing here deletes them, so their owners
// must keep them alive while attached.
SCommonStreamIO::~SCommonStreamIO() = default;

void SCommonStreamIO::SetMirrorStream(SString* inMirror)
{
    fMirrorStream = inMirror;
    // Taken on every call, also when null detaches the mirror, so the start belongs to the latest
    // call.
    fMirrorStart = GetMarker();
}

// ---- structured values -------------------------------------------------------------

SCommonStreamIO& SCommonStreamIO::operator<<(const SString& inString)
{
    // The string record writes through WriteBlock, which raises; a false
    // result without an exception still means bytes were lost.
    if (!inString.StreamTo(*this))
        Throw_(writErr);
    return *this;
}

SCommonStreamIO& SCommonStreamIO::operator>>(SString& outString)
{
    // A false result becomes an exception, so chained reads need no check between them.
    if (!outString.StreamFrom(*this))
        Throw_(ShortReadError());
    return *this;
}

SCommonStreamIO& SCommonStreamIO::operator<<(const FSRef& inRef)
{
    UInt8 stored[kFSRefStoredSize];
    FSRefToStored(inRef, stored);
    WriteBlock(stored, kFSRefStoredSize);
    return *this;
}

SCommonStreamIO& SCommonStreamIO::operator>>(FSRef& outRef)
{
    UInt8 stored[kFSRefStoredSize];
    // The whole stored form is consumed before it is converted. A reference that cannot be
    // resolved therefore raises nothing and leaves the marker at the next value; callers recognise
    // it by the empty path.
    ReadBlock(stored, kFSRefStoredSize);
    // A reference written by another process names nothing here.
    if (FSRefFromStored(stored, &outRef) != noErr)
        outRef.path[0] = 0;
    return *this;
}

SCommonStreamIO& SCommonStreamIO::operator<<(const RGBColor& inColor)
{
    unsigned char b[6];
    BigEndianBytes::Put16(b, inColor.red);
    BigEndianBytes::Put16(b + 2, inColor.green);
    BigEndianBytes::Put16(b + 4, inColor.blue);
    WriteBlock(b, 6);
    return *this;
}

SCommonStreamIO& SCommonStreamIO::operator>>(RGBColor& outColor)
{
    unsigned char b[6];
    ReadBlock(b, 6);
    outColor.red = BigEndianBytes::Get16(b);
    outColor.green = BigEndianBytes::Get16(b + 2);
    outColor.blue = BigEndianBytes::Get16(b + 4);
    return *this;
}

SCommonStreamIO& SCommonStreamIO::operator<<(const ScalingInfo* inInfo)
{
    // Packed field by field to keep struct padding out of the stream: yMinimum at 0, yMaximum at
    // 8, autoScale at 16, 17 bytes in all. The pointer must not be null.
    unsigned char b[kScalingInfoStreamSize];
    UInt64 bits;
    std::memcpy(&bits, &inInfo->yMinimum, 8);
    BigEndianBytes::Put64(b, bits);
    std::memcpy(&bits, &inInfo->yMaximum, 8);
    BigEndianBytes::Put64(b + 8, bits);
    b[16] = inInfo->autoScale;
    WriteBlock(b, kScalingInfoStreamSize);
    return *this;
}

SCommonStreamIO& SCommonStreamIO::operator>>(ScalingInfo* outInfo)
{
    unsigned char b[kScalingInfoStreamSize];
    ReadBlock(b, kScalingInfoStreamSize);
    UInt64 bits = BigEndianBytes::Get64(b);
    std::memcpy(&outInfo->yMinimum, &bits, 8);
    bits = BigEndianBytes::Get64(b + 8);
    std::memcpy(&outInfo->yMaximum, &bits, 8);
    outInfo->autoScale = b[16];
    return *this;
}

SCommonStreamIO& SCommonStreamIO::operator<<(const TimeSeriesInfo* inInfo)
{
    unsigned char b[kTimeSeriesInfoStreamSize];
    b[0] = inInfo->smoothingAlgorithm;
    // Starts at the odd position 1, without alignment. A width of -2 is stored as FF FE, and the
    // cast on reading restores the sign.
    BigEndianBytes::Put16(b + 1, static_cast<UInt16>(inInfo->width));
    b[3] = inInfo->calculation;
    UInt32 bits;
    std::memcpy(&bits, &inInfo->threshold, 4);
    BigEndianBytes::Put32(b + 4, bits);
    std::memcpy(&bits, &inInfo->percentile, 4);
    BigEndianBytes::Put32(b + 8, bits);
    WriteBlock(b, kTimeSeriesInfoStreamSize);
    return *this;
}

SCommonStreamIO& SCommonStreamIO::operator>>(TimeSeriesInfo* outInfo)
{
    unsigned char b[kTimeSeriesInfoStreamSize];
    ReadBlock(b, kTimeSeriesInfoStreamSize);
    outInfo->smoothingAlgorithm = b[0];
    outInfo->width = static_cast<SInt16>(BigEndianBytes::Get16(b + 1));
    outInfo->calculation = b[3];
    UInt32 bits = BigEndianBytes::Get32(b + 4);
    std::memcpy(&outInfo->threshold, &bits, 4);
    bits = BigEndianBytes::Get32(b + 8);
    std::memcpy(&outInfo->percentile, &bits, 4);
    return *this;
}

// ---- milestone log ------------------------------------------------------------------

namespace {

// "offset TAB 0xHEX TAB label[: detail] CR"
void AppendMilestoneRow(SString& ioTable, SInt32 inOffset, const SString& inLabel,
                        const SString& inDetail)
{
    char head[48];
    // Offset 4660 gives "4660", tab, "0x001234", tab. The longest result is 23 characters, so n
    // never exceeds the array.
    int n = std::snprintf(head, sizeof head, "%d\t0x%06X\t", static_cast<int>(inOffset),
                          static_cast<unsigned>(inOffset));
    ioTable.Append(head, n);
    ioTable.Append(inLabel);
    if (!inDetail.IsEmpty()) {
        ioTable.Append(": ", 2);
        ioTable.Append(inDetail);
    }
    ioTable.Append('\r');
}

}  // namespace

void SCommonStreamIO::EnableMilestoneLogging()
{
    fLogMilestones = true;
    // Enabling a second time discards the rows gathered so far.
    fMilestones.Clear();
    fMilestones.Append("Offset\tHex\tMilestone\r");
}

void SCommonStreamIO::LogMilestone(const SString& inLabel, const SString& inDetail)
{
    if (!fLogMilestones)
        return;
    AppendMilestoneRow(fMilestones, GetMarker(), inLabel, inDetail);
}

void SCommonStreamIO::LogMilestone(LStream& inStream, Handle& ioTable, const SString& inLabel,
                                   const SString& inDetail)
{
    // A null handle switches this form off; fLogMilestones plays no part.
    if (ioTable == nullptr)
        return;
    SString row;
    AppendMilestoneRow(row, inStream.GetMarker(), inLabel, inDetail);
    Size oldSize = GetHandleSize(ioTable);
    SetHandleSize(ioTable, oldSize + row.Length());
    // Must precede the copy: after a failed resize the new row would land beyond the block. The
    // handle is dereferenced only afterwards because resizing may move its memory.
    ThrowIfMemError_();
    std::memcpy(*ioTable + oldSize, row.Data(), static_cast<size_t>(row.Length()));
}

// Merges a table whose offsets count from its own start, adding the current marker to each. At
// marker 1000, a row with offset 24 becomes 1024 with 0x000400. The table must not be fMilestones
// itself, which grows while p walks the input.
void SCommonStreamIO::AppendMilestones(SString& inTable)
{
    if (!fLogMilestones)
        return;
    const SInt32 shift = GetMarker();
    const char* p = inTable.Data();
    const char* end = p + inTable.Length();
    while (p < end) {
        // A last row without a CR runs to the end of the table.
        const char* rowEnd = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (rowEnd == nullptr)
            rowEnd = end;
        // Columns: offset, hexadecimal offset, label.
        const char* cols[3] = {p, nullptr, nullptr};
        const char* colEnds[3] = {rowEnd, rowEnd, rowEnd};
        int nCols = 1;
        // Splits at the first two tabs; a third one ends the label, and the text after it is
        // dropped.
        for (const char* q = p; q < rowEnd && nCols < 4; ++q) {
            if (*q == '\t') {
                colEnds[nCols - 1] = q;
                if (nCols == 3)
                    break;
                cols[nCols++] = q + 1;
            }
        }
        char number[32];
        // strtol needs a terminated string, which a column is not, so at most 31 characters are
        // copied out. An empty column counts as 0.
        size_t numLen = std::min<size_t>(sizeof number - 1, static_cast<size_t>(colEnds[0] - cols[0]));
        std::memcpy(number, cols[0], numLen);
        number[numLen] = 0;
        SInt32 k = static_cast<SInt32>(std::strtol(number, nullptr, 10));
        SString label;
        if (nCols >= 3)
            label.Assign(cols[2], static_cast<SInt32>(colEnds[2] - cols[2]));
        // The hexadecimal column is rebuilt from the shifted offset, not copied. Any detail is
        // already part of the label, hence the empty one here.
        AppendMilestoneRow(fMilestones, k + shift, label, SString());
        p = rowEnd + 1;
    }
}
