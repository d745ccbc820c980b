/*
 * Writes the head of a layout stream and finds the end of such a head in existing data. The
 * constructor fills in the record and preferences, writes the lead word and calls WriteLayoutInfo
 * for the rest; items are appended after that. FindItems checks the first two words, then steps
 * over the record and the preferences text. Both sides depend on the same record size and field
 * order.
 */
#include "Source/LayoutEditor/FLayout/FLayoutStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"

#include <cstring>

FLayoutStream::FLayoutStream(Preferences& prefs, FWorkspace* workspace) : fWorkspace(workspace)
{
    SetVersion(kLayoutStreamVersion);
    fLayoutInfo.recordTag = kLayoutRecordTagHandle;
    fLayoutInfo.recordVersion = kLayoutStreamVersion;
    CopyPreferencesFrom(prefs, false);
    *this << kLayoutStreamLeadWord;
    WriteLayoutInfo();
}

void FLayoutStream::WriteLayoutInfo()
{
    // Field by field in the record's own order: its disk form is the
    // record in big-endian order, whatever the host's padding.
    const LayoutInfoRec& r = fLayoutInfo;
    *this << kLayoutRecordSize;
    *this << UInt32(r.recordTag) << r.batchPanelsPerPage << r.batchBodyHeight << r.batchBodyWidth
          << r.batchPanelArrangement << r.batchPanelJustification << r.singlePageBodyHeight
          << r.singlePageBodyWidth << r.singlePageHideHeader << r.singlePageHideFooter;
    // Reserved bytes are written at full size too, since leaving them out would shift every field
    // after them.
    WriteBlock(r.reservedA, sizeof r.reservedA);
    *this << r.printColumns << r.layoutFlags << r.defaultColumns << r.pageBreaks << r.magnification;
    *this << r.windowPosition.top << r.windowPosition.left << r.windowPosition.bottom << r.windowPosition.right;
    // These fields go out at their full array size, not their text length, so later fields keep
    // fixed offsets.
    WriteBlock(r.iterator, sizeof r.iterator);
    WriteBlock(r.layoutName, sizeof r.layoutName);
    WriteBlock(r.discriminator, sizeof r.discriminator);
    WriteBlock(r.iterationValue, sizeof r.iterationValue);
    WriteBlock(r.groupName, sizeof r.groupName);
    *this << r.recordVersion << UInt32(r.reportType);
    WriteBlock(r.reservedB, sizeof r.reservedB);

    SString text;
    StorePreferences(text, false);
    text.StreamTo(*this);
}

bool FLayoutStream::FindItems(Handle data, SInt32& itemsOffset, SInt32& version)
{
    // Items begin with their four-character type, never with a lead word
    // (2, or 125 from XML) followed by the record size.
    if (data == nullptr || GetHandleSize(data) < 8)
        return false;
    SInt32 lead = 0, size = 0;
    {
        // Putting the bytes together by hand gives the same value on any host: 00 00 02 B4 reads
        // as 692. The cast to UInt32 keeps the shift by 24 out of the sign bit of an int.
        const auto* b = reinterpret_cast<const UInt8*>(*data);
        lead = SInt32(UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3]);
        size = SInt32(UInt32(b[4]) << 24 | UInt32(b[5]) << 16 | UInt32(b[6]) << 8 | b[7]);
    }
    if ((lead != kLayoutStreamLeadWord && lead != kLayoutStreamVersion) || size != kLayoutRecordSize)
        return false;

    const Size length = GetHandleSize(data);
    // The head has matched by now, so short data is an error and no longer a plain false. The
    // least length is 8 + 692 = 700 bytes.
    if (length < 8 + kLayoutRecordSize)
        Throw_(-19);
    // The stream works on a copy, so reading leaves the caller's handle alone.
    Handle copy = NewHandle(length);
    std::memcpy(*copy, *data, static_cast<size_t>(length));
    SHandleStream stream(copy);
    // Counted from the start of the data this is byte 668; the last 32 bytes of the record follow
    // from there.
    constexpr SInt32 kRecordVersionAt = 8 + 660;
    stream.SetMarker(kRecordVersionAt, streamFrom_Start);
    SInt32 recordVersion = 0;
    stream >> recordVersion;
    stream.SetMarker(8 + kLayoutRecordSize, streamFrom_Start);
    // Only records above version 99 are followed by preferences text, and reading it moves the
    // marker past it. For version 99 or lower the items begin at byte 700.
    if (recordVersion > 99) {
        SString text;
        if (!text.StreamFrom(stream))
            Throw_(-19);
    }
    // Set last, so a raised error leaves both outputs untouched as well.
    itemsOffset = stream.GetMarker();
    version = recordVersion;
    return true;
}
