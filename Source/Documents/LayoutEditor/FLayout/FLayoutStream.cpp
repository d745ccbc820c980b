/*
 * Holds a layout page as a list of drawing items plus its layout record and preferences, and moves
 * it between a binary handle and XML. The handle holds a lead word, the record size, the record, a
 * preferences text when the record version is above 99, and then the items one after another.
 * Reading takes the record first because its version becomes the stream version that item readers
 * branch on. Reading XML rebuilds the binary data as well, giving out missing identifiers before
 * items are stored. The static methods peek at, overwrite or step over the record in a raw handle
 * without building items.
 */
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/Data/Preferences/QYXMLElement.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

const char* const kLayoutPreferencesElement = "Preferences";

SInt32 LayoutBytesLeft(const LStream& stream)
{
    return stream.GetLength() - stream.GetMarker();
}

void RequireLayoutBytes(const LStream& stream, SInt32 count)
{
    // A negative count fails as well, so lengths read from the data can be passed in unchecked.
    if (count < 0 || LayoutBytesLeft(stream) < count)
        Throw_(err_BadStreamData);
}

// A short read inside the data is damaged data, whoever reads it.
template <typename F>
void ReadingLayoutData(F&& read)
{
    try {
        read();
    } catch (const LException& e) {
        // Only these two codes are translated. Other errors, such as running out of memory, keep
        // their own code, so callers can tell them from damaged data.
        if (e.GetErrorCode() == readErr || e.GetErrorCode() == eofErr)
            Throw_(err_BadStreamData);
        throw;
    }
}

// The record of a stored handle starts after the lead word and its size.
void RequireStoredRecord(char** handle)
{
    if (handle == nullptr || GetHandleSize(handle) < kLayoutRecordOffset + kLayoutRecordSize)
        Throw_(err_BadStreamData);
}

// Objects read without a stream identifier (a negative one counts as none)
// take free ones before the stream stores them; identifiers read are kept,
// since dependents name their owners by them.
void LsAssignMissingStreamIDs(LArray& items)
{
    std::vector<ObDraw*> all;
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(items.GetCount()); ++i) {
        ObDraw* item = nullptr;
        if (!items.FetchItemAt(i, &item) || item == nullptr)
            continue;
        // The deep walk also reaches objects inside groups, since those need identifiers of their
        // own.
        for (SInt32 n = 1, count = item->DeepMemberCt(); n <= count; ++n)
            if (ObDraw* object = item->GetDeepMember(n))
                all.push_back(object);
    }
    // All identifiers in use are gathered before any is given out; otherwise an early object could
    // take the number that a later one already has.
    std::set<SInt32> used;
    for (ObDraw* object : all)
        if (object->GetStreamIdentifier() >= 0)
            used.insert(object->GetStreamIdentifier());
    SInt32 next = 100000;
    for (ObDraw* object : all) {
        // Objects that have members are passed over here; their members are in the list
        // themselves.
        if (object->GetStreamIdentifier() >= 0 || object->MemberCt() > 0)
            continue;
        // With 100000 and 100001 in use, the first object without an identifier gets 100002 and
        // the next one 100003, because each number given out joins the set.
        while (used.count(next) != 0)
            ++next;
        // A copy is passed so that next keeps its value for the insert below, whatever the call
        // does with its argument.
        SInt32 counter = next;
        object->SetStreamIdentifier(counter);
        used.insert(next);
    }
}

}  // namespace

void RegisterLayoutItemKinds()
{
    RegisterLayoutDependentKinds();
    RegisterLayoutGraphKind();
}

// ---- construction ----------------------------------------------------------------------------

FLayoutStream::FLayoutStream(char** handle, LayoutPageHost* view, FWorkspace* workspace, unsigned char addToView,
                             long trailingBytes)
    : SLayoutStream(handle), fWorkspace(workspace)
{
    // The foundry must know the item kinds before the first item is read from the stream.
    RegisterLayoutItemKinds();
    try {
        AssertMsg_(view != nullptr, "inView");
        // An empty handle is a new layout: it gets the default record and no items, and nothing is
        // read.
        if (GetLength() == 0) {
            QyntelPrefsObject::InitializeLayoutRecordLayoutInfo(fLayoutInfo);
            return;
        }
        ReadingLayoutData([&] {
            if (GetLength() < 4)
                Throw_(err_BadStreamData);
            ReadLayoutInfo();
            // The trailing bytes belong to the caller and must fit in what is left after the
            // record. With a length of 1000 and 40 trailing bytes, items are read until the marker
            // reaches 960.
            if (trailingBytes < 0 || trailingBytes > LayoutBytesLeft(*this))
                Throw_(err_BadStreamData);
            const SInt32 end = GetLength() - static_cast<SInt32>(trailingBytes);
            // No item count or item length is stored. The next item starts wherever the last one
            // stopped reading, so each item reader must consume exactly what its PutSelf wrote.
            while (GetMarker() < end) {
                ObDraw* item = view->InstantiateFromStream(*this, addToView != 0);
                if (item == nullptr)
                    Throw_('nilP');
                item->SetDrawView(&view->PageView());
                AppendItem(item);
            }
        });
        // Dependents name their owners by stream identifier, and an owner may come later in the
        // stream, so they are linked once the whole list is there.
        ObDrawView::AssignDependents(this);
    } catch (...) {
        // The items made so far go; the handle stays the caller's.
        RemoveAll(true);
        // A constructor that throws does not run its own destructor, but the base's does run. The
        // handle therefore has to be let go here, before the base is destroyed.
        DetachDataHandle();
        throw;
    }
}

FLayoutStream::FLayoutStream(Preferences& prefs, LayoutInfoRec info, FWorkspace* workspace)
    : SLayoutStream(), fWorkspace(workspace), fLayoutInfo(info)
{
    RegisterLayoutItemKinds();
    // The caller's tag and version are replaced, so the record describes the form this stream is
    // about to write. The preferences are copied before WriteLayoutInfo because it stores them
    // behind the record.
    fLayoutInfo.recordTag = kLayoutRecordTagInfo;
    fLayoutInfo.recordVersion = kLayoutStreamVersion;
    SetVersion(kLayoutStreamVersion);
    CopyPreferencesFrom(prefs, true);
    WriteLayoutInfo();
}

FLayoutStream::FLayoutStream(Preferences& prefs, FWorkspace* workspace) : SLayoutStream(), fWorkspace(workspace)
{
    RegisterLayoutItemKinds();
    fLayoutInfo.recordTag = kLayoutRecordTagHandle;
    fLayoutInfo.recordVersion = kLayoutStreamVersion;
    SetVersion(kLayoutStreamVersion);
    CopyPreferencesFrom(prefs, false);
    WriteLayoutInfo();
}

FLayoutStream::~FLayoutStream()
{
    // The items go first, while the preferences in this object are still alive.
    RemoveAll(true);
    // Whatever follows these preferences falls back before they go.
    PrefsAdherent::PrefSourceDeleting(this);
}

// ---- record and preferences ------------------------------------------------------------------

void FLayoutStream::WriteLayoutInfo()
{
    // The 692 bytes are exactly the record in disk order.
    LayoutInfoRec disk = fLayoutInfo;
    // The swap is done on a copy, so fLayoutInfo stays in host order. The same function serves
    // both directions.
    SwapLayoutBigToHost(disk);
    *this << kLayoutRecordSize;
    WriteBlock(&disk, sizeof disk);

    // The text is written whatever the version, but ReadLayoutInfo looks for it only when
    // recordVersion is above 99. A record written here needs such a version, or the text would be
    // read as the first item.
    SString text;
    StorePreferences(text, false);
    text.StreamTo(*this);
}

void FLayoutStream::ReadLayoutInfo()
{
    AssertMsg_(fWorkspace != nullptr, "fWorkspace");
    // Reading starts at the size word, so the marker must already be past the lead word.
    RequireLayoutBytes(*this, 4 + kLayoutRecordSize);
    SInt32 size = 0;
    *this >> size;
    if (size != kLayoutRecordSize)
        Throw_(err_BadStreamData);
    LayoutInfoRec read{};
    ReadBlock(&read, sizeof read);
    SwapLayoutBigToHost(read);
    fLayoutInfo = read;
    if (fWorkspace->GetFileVersion() <= kLayoutOldPageFieldsFileVersion)
        QyntelPrefsObject::InitializeLayoutRecordLayoutInfo(fLayoutInfo);
    if (fLayoutInfo.recordVersion > 99) {
        RequireLayoutBytes(*this, 4);
        SInt32 length = 0;
        *this >> length;
        // The length is looked at ahead of time so that an oversized one is refused before the
        // string is read. The marker then goes back 4 bytes, since StreamFrom reads the length
        // itself. A negative length is left for StreamFrom to judge.
        if (length >= 0)
            RequireLayoutBytes(*this, length);
        SetMarker(-4, streamFrom_Marker);
        SString text;
        if (!text.StreamFrom(*this))
            Throw_(err_BadStreamData);
        LoadPreferences(text);
    }
    // Item constructors ask the stream for this version, so it must be set before the first item
    // is read.
    SetVersion(fLayoutInfo.recordVersion);
}

void FLayoutStream::GetLayoutInfo(LayoutInfoRec& info)
{
    info = fLayoutInfo;
}

void FLayoutStream::SetLayoutInfo(LayoutInfoRec& info)
{
    // This changes the member alone. The bytes in the handle stay as they are until
    // WriteLayoutInfo writes them again.
    fLayoutInfo = info;
}

void FLayoutStream::LayoutInfoPeek(char** handle, LayoutInfoRec& info)
{
    // No handle gives the default record, while a handle too short to hold one throws and leaves
    // info untouched.
    if (handle == nullptr) {
        QyntelPrefsObject::DefaultLayoutInfo(info);
        return;
    }
    RequireStoredRecord(handle);
    StHandleLocker lock(handle);
    LayoutInfoRec read{};
    std::memcpy(&read, *handle + kLayoutRecordOffset, sizeof read);
    SwapLayoutBigToHost(read);
    info = read;
}

void FLayoutStream::OverwriteInfoRec(char** handle, LayoutInfoRec* info)
{
    if (info == nullptr)
        return;
    // The record is replaced in place and keeps its size, so the preferences text and the items
    // behind it do not move. The new recordVersion must fit those bytes, because it decides
    // whether a text is expected and how the items are read.
    RequireStoredRecord(handle);
    LayoutInfoRec disk = *info;
    SwapLayoutBigToHost(disk);
    StHandleLocker lock(handle);
    std::memcpy(*handle + kLayoutRecordOffset, &disk, sizeof disk);
}

// ---- XML -------------------------------------------------------------------------------------

UInt32 FLayoutStream::ReportTypeToXMLIndex(UInt32 reportType)
{
    // These numbers are positions in the kCodes table of XMLIndexToReportType, so both must change
    // together. An unknown type gives 0, the place of the default type.
    switch (reportType) {
        case kLayoutReportNewLayout: return 1;
        case kLayoutReportView: return 2;
        case kLayoutReportHTML: return 3;
        case kLayoutReportMovie: return 4;
        case kLayoutReportPrint: return 5;
        default: return 0;
    }
}

UInt32 FLayoutStream::XMLIndexToReportType(UInt32 index)
{
    static constexpr UInt32 kCodes[] = {kLayoutReportDefault, kLayoutReportNewLayout, kLayoutReportView,
                                        kLayoutReportHTML,    kLayoutReportMovie,     kLayoutReportPrint};
    return index < 6 ? kCodes[index] : 0;
}

void FLayoutStream::StreamRecToXML(Preferences* prefs, LayoutInfoRec& info, SXMLElement* element)
{
    if (element == nullptr)
        return;
    // Compared as unsigned, so negative values are reset too.
    if (static_cast<UInt32>(info.batchPanelArrangement) > 8)
        info.batchPanelArrangement = 4;
    if (static_cast<UInt32>(info.batchPanelJustification) > 4)
        info.batchPanelJustification = 1;
    LayoutInfoToXML(info, *element);
    if (prefs != nullptr) {
        auto child = std::make_unique<SXMLElement>(SStringSt(kLayoutPreferencesElement), 0);
        prefs->GetPreferencesAsXML(*child, false);
        element->AddElement(child.release());
    }
}

void FLayoutStream::StreamRecFromXML(Preferences* prefs, SXMLElement* element, LayoutInfoRec& info)
{
    if (element == nullptr)
        return;
    LayoutInfoFromXML(*element, info);
    // Without a preferences child the given preferences keep their values.
    if (prefs != nullptr)
        if (SXMLElement* child = element->GetFirstElement(kLayoutPreferencesElement))
            prefs->SetPreferencesFromXML(*child);
}

void FLayoutStream::StreamToXML(SXMLElement* element)
{
    if (element == nullptr)
        return;
    StreamRecToXML(this, fLayoutInfo, element);
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        ObDraw* item = nullptr;
        if (!FetchItemAt(i, &item) || item == nullptr)
            continue;
        // The foundry may return null for an item, which then adds nothing to the element.
        if (SXMLElement* child = ObDrawFoundry::StreamToXML(item))
            element->AddElement(child);
    }
}

void FLayoutStream::StreamFromXML(SXMLElement* element, LayoutPageHost* view, const SXMLReadContext& context)
{
    if (element == nullptr)
        return;
    StreamRecFromXML(this, element, fLayoutInfo);
    // The stream is written again from its start: lead word, record and preferences now, the items
    // after all of them have been read.
    SetMarker(0, streamFrom_Start);
    SetVersion(kLayoutStreamVersion);
    *this << kLayoutStreamXMLLeadWord;
    WriteLayoutInfo();
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(XMLElem_OD_Objects, child) != nullptr) {
        ObDraw* item = nullptr;
        try {
            item = ObDrawFoundry::StreamFromXML(child, view != nullptr ? &view->PageView() : nullptr, context);
        } catch (const LException& e) {
            // One damaged item goes; the page keeps the others.
            if (!MayDropAsDamaged(e))
                throw;
            SString where("layout \"");
            SString name;
            element->GetAttributeValue(XMLAttr_LE_Name, name);
            where.Append(name);
            where.Append("\"");
            DropDamagedElement(*child, nullptr, where);
            continue;
        }
        if (item != nullptr)
            AppendItem(item);
    }
    // This has to come before the loop below, because storing a graph item asserts that its
    // identifier is not negative.
    LsAssignMissingStreamIDs(*this);
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        ObDraw* item = nullptr;
        if (FetchItemAt(i, &item) && item != nullptr)
            item->PutSelf(this, nullptr);
    }
    // Nothing of what the stream held before stays behind the last item.
    SetLength(GetMarker());
}

// ---- finding the items of a copy ------------------------------------------------------------

bool FLayoutStream::FindItems(Handle data, SInt32& itemsOffset, SInt32& version)
{
    // Items begin with their four-character type, never with a lead word
    // (2, or 125 from XML) followed by the record size.
    if (data == nullptr || GetHandleSize(data) < 8)
        return false;
    // False means the data does not start like a layout stream. Data that does start like one but
    // is cut short throws instead. The two results are set only when true is returned.
    SInt32 lead = 0, size = 0;
    {
        const auto* b = reinterpret_cast<const UInt8*>(*data);
        // The bytes are joined with the highest first, whatever the host's byte order, so 0, 0, 0,
        // 125 gives 125.
        lead = SInt32(UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3]);
        size = SInt32(UInt32(b[4]) << 24 | UInt32(b[5]) << 16 | UInt32(b[6]) << 8 | b[7]);
    }
    if ((lead != kLayoutStreamLeadWord && lead != kLayoutStreamXMLLeadWord) || size != kLayoutRecordSize)
        return false;

    RequireStoredRecord(data);
    LayoutInfoRec info{};
    LayoutInfoPeek(data, info);
    SInt32 offset = kLayoutRecordOffset + kLayoutRecordSize;
    // This is the same version test as in ReadLayoutInfo, and the two must agree on whether a text
    // is present.
    if (info.recordVersion > 99) {
        const auto* b = reinterpret_cast<const UInt8*>(*data) + offset;
        if (GetHandleSize(data) < offset + 4)
            Throw_(err_BadStreamData);
        const SInt32 length = SInt32(UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3]);
        // Subtracting from the handle size, rather than adding to length, keeps a huge length from
        // overflowing the comparison.
        if (length < 0 || length > GetHandleSize(data) - offset - 4)
            Throw_(err_BadStreamData);
        // The step covers the length word and the text, so a text of 10 bytes moves the offset by
        // 14.
        offset += 4 + length;
    }
    itemsOffset = offset;
    version = info.recordVersion;
    return true;
}

namespace {

GenericPreferences* StatTablePrefsOf(ObDrawView* view) { return view != nullptr ? view->GetPreferences() : nullptr; }

}  // namespace

void RegisterLayoutDependentKinds()
{
    // The kinds are registered once per run, so later calls from further streams return at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // An element is read into a table that opens no dialog; the factory
    // then gives it its view.
    ObDrawFoundry::RegisterKind(
        {kObStatTableType, [](ObDrawView* v) -> ObDraw* { return new FLEStatTable(StatTablePrefsOf(v), nullptr); },
         [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new FLEStatTable(StatTablePrefsOf(v), s, v); },
         [](ObDrawView* v) -> ObDraw* { return new FLEStatTable(StatTablePrefsOf(v), v); }});
    ObDrawFoundry::RegisterKind(
        {kObItemStatTableType,
         [](ObDrawView* v) -> ObDraw* { return new FLEItemStatTable(StatTablePrefsOf(v), v, Point{0, 0}); },
         [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new FLEItemStatTable(StatTablePrefsOf(v), s, v); },
         nullptr});
    ObDrawFoundry::RegisterKind({kObLegendType, [](ObDrawView* v) -> ObDraw* { return new FLegendItem(v); },
                                 [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new FLegendItem(s, v); },
                                 nullptr});
    ObDrawFoundry::RegisterKind(
        {kObAnnotationType, [](ObDrawView* v) -> ObDraw* { return new FAnnotationItem(v); },
         [](SHandleStream& s, ObDrawView* v) -> ObDraw* { return new FAnnotationItem(s, v); }, nullptr});
}
