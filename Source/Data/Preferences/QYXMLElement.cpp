/*
 * Turns string lists, memory blocks, pictures, column records, colours and layout records into XML
 * and reads them back. A writer hangs a child of the given name on the caller's element through
 * AddQYChild and fills it; the matching reader finds that child by name and reports whether it was
 * there. Columns, colours and handles are numbered from 0 with QYItemName, and their readers count
 * up until a number is missing. Layout records go through LayoutInfoToXML and LayoutInfoFromXML,
 * which share the name and flag tables, so a change to a table changes both directions at once.
 */
#include "Source/Data/Preferences/QYXMLElement.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/SHandleArray.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>
#include <cstring>
#include <memory>

// These names are part of the stored form: after a change, entries written earlier are no longer
// found. The extern declarations in the header give the constants external linkage, which a const
// at namespace scope would not have by itself.
const char* const XMLAttr_QY_Size = "Size";
const char* const XMLElem_QY_Data = "Data";
const char* const XMLAttr_QY_Type = "Type";
const char* const XMLElem_QY_Element = "Element_";

QYXMLElement::~QYXMLElement() = default;

namespace {

// Item 3 becomes "Element_3". Writers and readers both build the name here, so the numbering
// cannot drift apart.
SString QYItemName(SInt32 i)
{
    SString name(XMLElem_QY_Element);
    name.Append(i);
    return name;
}

// A new child of e named name; e owns it.
SXMLElement* AddQYChild(SXMLElement& e, const char* name, SInt32 capacity = 0)
{
    auto child = std::make_unique<QYXMLElement>(SString(name), capacity);
    // The plain pointer is taken before release() empties the unique_ptr. It stays usable only as
    // long as e keeps the child.
    SXMLElement* raw = child.get();
    e.AddElement(child.release());
    return raw;
}

bool HasQYAttribute(SXMLElement& e, const char* name)
{
    // The text itself is thrown away; the result alone tells a missing attribute from one that
    // holds 0 or an empty string.
    SString ignored;
    return e.GetAttributeValue(name, ignored);
}

void PutColumn(SXMLElement& item, const SVColumn& c)
{
    item.Add("tabPosition", SInt32(c.tabPosition));
    item.Add("columnWidth", SInt32(c.columnWidth));
    item.Add("justification", SInt32(c.justification));
    // The type byte goes through SInt8, so 255 is stored as -1. ReadColumn casts back the same way
    // and gets 255 again.
    item.Add("valueType", SInt32(static_cast<SInt8>(c.columnType)));
    // The heading is a Pascal string: byte 0 holds the length and the characters start at byte 1,
    // with no terminating zero to rely on.
    SString heading(reinterpret_cast<const char*>(c.heading + 1), c.heading[0]);
    item.AddAttribute("heading", heading);
}

// Numbers are stored; the names of the horizontal justifications are read
// too, so either form of a stored column comes back.
SInt8 ReadJustification(SXMLElement& item)
{
    // The names are tried first and without regard to case, so "center" gives 1. Other text is
    // read as a number, so "2" gives 2 just as "Right" does. A missing attribute gives 0.
    SString text;
    if (!item.GetAttributeValue("justification", text)) return 0;
    static const char* const kNames[] = {"Left", "Center", "Right"};
    for (SInt8 i = 0; i < 3; ++i)
        if (text.IsEqualCaseless(SString(kNames[i]))) return i;
    SInt32 n = 0;
    item.Get("justification", n);
    return static_cast<SInt8>(n);
}

void ReadColumn(SXMLElement& item, SVColumn& c)
{
    // n is set back to 0 before each number is read, so that a column without one of the
    // attributes does not take over the value of the attribute before it.
    SInt32 n = 0;
    item.Get("tabPosition", n);
    c.tabPosition = static_cast<SInt16>(n);
    n = 0;
    item.Get("columnWidth", n);
    c.columnWidth = static_cast<SInt16>(n);
    c.justification = ReadJustification(item);
    n = 0;
    item.Get("valueType", n);
    c.columnType = static_cast<UInt8>(static_cast<SInt8>(n));
    SString heading;
    item.GetAttributeValue("heading", heading);
    // At most 63 characters are kept, which with the length byte fill 64 bytes. A heading of 80
    // characters is cut to its first 63.
    SInt32 length = std::min<SInt32>(heading.Length(), 63);
    c.heading[0] = static_cast<unsigned char>(length);
    if (length > 0) std::memcpy(c.heading + 1, heading.Data(), static_cast<size_t>(length));
}

// Reads the column items of N into a list; false when none was read.
bool ReadColumns(SXMLElement& e, const char* name, TSArray<SVColumn>& out)
{
    // Counting stops at the first gap: with Element_0, Element_1 and Element_3 present, two
    // columns are read. A list that is present but empty gives false, the same as a missing one.
    SXMLElement* list = e.GetFirstElement(name);
    if (list == nullptr) return false;
    for (SInt32 i = 0;; ++i) {
        SXMLElement* item = list->GetFirstElement(static_cast<const char*>(QYItemName(i)));
        if (item == nullptr) break;
        // Zeroing the record gives the heading bytes behind the text a fixed value, which matters
        // because ColumnsAsHandle copies whole records.
        SVColumn c{};
        ReadColumn(*item, c);
        // Assigning at index GetCount() appends to the array.
        out[out.GetCount()] = c;
    }
    return out.GetCount() > 0;
}

Handle ColumnsAsHandle(const TSArray<SVColumn>& columns)
{
    // The records are copied byte for byte into one block, two columns making 2 x 70 = 140 bytes.
    // The caller owns the handle; failing to get the memory throws before anything is copied.
    SInt32 n = columns.GetCount();
    Handle h = NewHandle(n * static_cast<SInt32>(sizeof(SVColumn)));
    ThrowIfMemFail_(h);
    for (SInt32 i = 0; i < n; ++i)
        std::memcpy(*h + i * sizeof(SVColumn), &columns[i], sizeof(SVColumn));
    return h;
}

void AddColumnItems(SXMLElement& e, const char* name, const SVColumn* columns, SInt32 n)
{
    SXMLElement* list = AddQYChild(e, name, n);
    // The temporary name lives until the end of the whole statement, so the pointer taken from it
    // is still valid while the child is made. Storing that pointer for a later statement would
    // leave it dangling.
    for (SInt32 i = 0; i < n; ++i) PutColumn(*AddQYChild(*list, static_cast<const char*>(QYItemName(i))), columns[i]);
}

}  // namespace

namespace QYXML {

void Add(SXMLElement& e, const char* name, SStringArray& list)
{
    // The list makes an element of its own, which sits one level below the named child. Get looks
    // for it there under XMLElem_StringArray.
    AddQYChild(e, name, 1)->AddElement(list.StreamToXML());
}

void Add(SXMLElement& e, const char* name, SStringTable& table)
{
    AddQYChild(e, name, 1)->AddElement(table.StreamToXML());
}

void AddOSType(SXMLElement& e, const char* name, const UInt32& code)
{
    // The code becomes an attribute of e itself, not a child element, so it shares its name space
    // with the other attributes of e.
    SString text;
    text.AssignOSType(code);
    e.AddAttribute(name, text);
}

void Add(SXMLElement& e, const char* name, Handle block)
{
    // The child is added even for a null block. Having no "Size", it is read back as an entry that
    // is present but has no block, which differs from an empty block with a "Size" of 0.
    SXMLElement* child = AddQYChild(e, name);
    if (block == nullptr) return;
    SInt32 size = GetHandleSize(block);
    child->Add(XMLAttr_QY_Size, size);
    SString text;
    {
        // The block is locked while its bytes are encoded, because growing the text may allocate
        // memory and an unlocked block could then move under the pointer.
        StHandleLocker lock(block);
        text.EncodeBinary(*block, size);
    }
    child->AddAsElement(XMLElem_QY_Data, text);
}

// A picture is stored as the plain bytes of its handle. The cast picks the overload for Handle;
// without it the call would come back here.
void Add(SXMLElement& e, const char* name, PicHandle picture) { Add(e, name, reinterpret_cast<Handle>(picture)); }

void Add(SXMLElement& e, const char* name, const LayoutInfoRec& info) { LayoutInfoToXML(info, *AddQYChild(e, name)); }

void Add(SXMLElement& e, const char* name, const RGBColor* colours, SInt32 n)
{
    SXMLElement* child = AddQYChild(e, name);
    // Each colour is an attribute named by its index, not a child element, which is why the reader
    // tests for it with HasQYAttribute.
    for (SInt32 i = 0; i < n; ++i) child->Add(static_cast<const char*>(QYItemName(i)), colours[i]);
}

void AddXMLString(SXMLElement& e, const char* name, const SString& xml)
{
    SXMLElement* child = AddQYChild(e, name, 1);
    // The text is parsed into a separate element first, so e receives a tree and not escaped text.
    // The unique_ptr frees that element when it is not handed over.
    auto inner = std::make_unique<SXMLElement>();
    SString text(xml);
    inner->StreamFrom(text);
    // Text that holds no element leaves the entry empty.
    if (!inner->GetName().IsEmpty()) child->AddElement(inner.release());
}

void Add(SXMLElement& e, const char* name, SHandleArray& list)
{
    // Each item holds its code as "Type" and its block as a "Data" child. That child is itself a
    // block entry, so the encoded text lies in a second "Data" inside the first.
    SInt32 n = list.GetCount();
    SXMLElement* child = AddQYChild(e, name, n);
    for (SInt32 i = 0; i < n; ++i) {
        SXMLElement* item = AddQYChild(*child, static_cast<const char*>(QYItemName(i)), 1);
        Add(*item, XMLElem_QY_Data, list.GetHandle(i));
        item->Add(XMLAttr_QY_Type, static_cast<SInt32>(list.GetType(i)));
    }
}

void Add(SXMLElement& e, const char* name, const SVColumn& column) { PutColumn(*AddQYChild(e, name), column); }

void AddColumns(SXMLElement& e, const char* name, Handle columns, SInt32 n)
{
    // A partial record at the end is left out. For a handle of 215 bytes, 215 / 70 gives 3
    // records; n = 2 then writes 2, while n = -1 or n = 9 writes all 3.
    SInt32 records = columns ? GetHandleSize(columns) / static_cast<SInt32>(sizeof(SVColumn)) : 0;
    if (n >= 0 && n < records) records = n;
    if (columns == nullptr) {
        // A null handle still leaves an empty list element under the name. GetColumns reads no
        // column from it and returns false.
        AddColumnItems(e, name, nullptr, 0);
        return;
    }
    // The columns are read straight out of the block while elements are being allocated, so the
    // block must stay locked until AddColumnItems returns.
    StHandleLocker lock(columns);
    AddColumnItems(e, name, reinterpret_cast<const SVColumn*>(*columns), records);
}

void Add(SXMLElement& e, const char* name, const TSArray<SVColumn>& columns)
{
    AddColumnItems(e, name, columns.GetData(), columns.GetCount());
}

bool Get(SXMLElement& e, const char* name, SStringArray& list, bool clear)
{
    if (clear) list.Clear();
    SXMLElement* child = e.GetFirstElement(name);
    if (child == nullptr) return false;
    list.StreamFromXML(child->GetFirstElement(XMLElem_StringArray));
    return true;
}

bool Get(SXMLElement& e, const char* name, SStringTable& table, bool clear)
{
    if (clear) table.Clear();
    SXMLElement* child = e.GetFirstElement(name);
    if (child == nullptr) return false;
    SXMLElement* inner = child->GetFirstElement(XMLElem_StringTable);
    // A child without the inner table stands for an empty table, so the old contents go even when
    // clear is false.
    if (inner != nullptr)
        table.StreamFromXML(inner);
    else
        table.Clear();
    return true;
}

bool GetOSType(SXMLElement& e, const char* name, UInt32& code, bool clear)
{
    if (clear) code = 0;
    SString text;
    if (!e.GetAttributeValue(name, text)) return false;
    text.CopyToOSType(code);
    return true;
}

bool Get(SXMLElement& e, const char* name, Handle& block, bool clear)
{
    // With clear set the old block is gone before the lookup, so a missing entry leaves null
    // behind. The handle must therefore be owned by the caller and not shared.
    if (clear && block != nullptr) {
        DisposeHandle(block);
        block = nullptr;
    }
    SXMLElement* child = e.GetFirstElement(name);
    if (child == nullptr) return false;
    SInt32 size = 0;
    if (!HasQYAttribute(*child, XMLAttr_QY_Size)) return true;
    child->Get(XMLAttr_QY_Size, size);
    SXMLElement* data = nullptr;
    // The search starts from a null pointer and takes the first "Data" not read yet. If there is
    // none, text stays empty and the size test below accepts only a size of 0.
    child->GetNextUnreadElement(XMLElem_QY_Data, data);
    SString text;
    if (data != nullptr) data->GetContent(text);
    // Every encoded byte takes at least one character: a larger size is a
    // damaged entry, and the block stays as it was.
    if (size < 0 || size > text.Length()) return true;
    // The new block is cleared and filled before the old one is disposed. Bytes that decoding does
    // not reach are therefore zero, and a failed allocation throws with block still pointing at
    // the old data.
    Handle fresh = NewHandleClear(size);
    ThrowIfMemFail_(fresh);
    if (size > 0 && text.Length() >= 2) {
        StHandleLocker lock(fresh);
        SInt32 count = size;
        text.DecodeBinary(*fresh, count);
    }
    if (block != nullptr) DisposeHandle(block);
    block = fresh;
    return true;
}

bool Get(SXMLElement& e, const char* name, PicHandle& picture, bool clear)
{
    if (clear && picture != nullptr) {
        KillPicture(picture);
        picture = nullptr;
    }
    // The bytes are read into a handle of their own, so the old picture is released with
    // KillPicture and not with DisposeHandle. An entry without a block returns true and leaves the
    // picture null.
    Handle fresh = nullptr;
    if (!Get(e, name, fresh, true)) return false;
    if (picture != nullptr) KillPicture(picture);
    picture = reinterpret_cast<PicHandle>(fresh);
    return true;
}

bool Get(SXMLElement& e, const char* name, LayoutInfoRec& info, bool clear)
{
    if (clear) QyntelPrefsObject::DefaultLayoutInfo(info);
    SXMLElement* child = e.GetFirstElement(name);
    if (child == nullptr) return false;
    // The defaults go in even when clear is false, because LayoutInfoFromXML leaves the fields it
    // does not carry as they are. Without this step, recordVersion and the flag bits without an
    // attribute would remain from the earlier contents.
    QyntelPrefsObject::DefaultLayoutInfo(info);
    LayoutInfoFromXML(*child, info);
    return true;
}

bool Get(SXMLElement& e, const char* name, RGBColor* colours, SInt32 n)
{
    SXMLElement* child = e.GetFirstElement(name);
    if (child == nullptr) return false;
    for (SInt32 i = 0; i < n; ++i) {
        // The name is kept in a variable because its characters are needed by two statements. With
        // items 0, 1 and 3 stored, only colours 0 and 1 are read.
        SString item = QYItemName(i);
        if (!HasQYAttribute(*child, static_cast<const char*>(item))) break;
        child->Get(static_cast<const char*>(item), colours[i], colours[i]);
    }
    return true;
}

bool GetXMLString(SXMLElement& e, const char* name, SString& xml, bool clear)
{
    if (clear) xml.Clear();
    SXMLElement* child = e.GetFirstElement(name);
    // An entry without an inner element counts as missing, matching AddXMLString, which leaves the
    // child empty when the text holds no element.
    if (child == nullptr || child->GetElementCount() == 0) return false;
    SXMLElement* inner = child->GetElementAt(0);
    inner->StreamTo(xml);
    // The inner tree is handed out as text and its parts are not read one by one, so the whole of
    // it is marked as read here.
    inner->SetAllRead();
    return true;
}

bool Get(SXMLElement& e, const char* name, SHandleArray& list, bool clear)
{
    if (clear) list.Clear();
    SXMLElement* child = e.GetFirstElement(name);
    if (child == nullptr) return false;
    // Once the entry is found it replaces the list, whatever clear says.
    list.Clear();
    SInt32 kept = 0;
    for (SInt32 i = 0;; ++i) {
        SXMLElement* item = child->GetFirstElement(static_cast<const char*>(QYItemName(i)));
        if (item == nullptr) break;
        Handle block = nullptr;
        // An item without its block is skipped; the ones after it still count.
        if (!Get(*item, XMLElem_QY_Data, block, true)) continue;
        SInt32 type = 0;
        item->Get(XMLAttr_QY_Type, type);
        // An item whose "Data" gave no block gets an empty handle and keeps its place and type, so
        // a null handle that was written comes back as one of length 0.
        if (block == nullptr) {
            block = NewHandle(0);
            ThrowIfMemFail_(block);
        }
        // kept counts the accepted items and i the stored ones: if Element_0 has no "Data",
        // Element_1 becomes item 0 and the list has no hole.
        list.Assign(kept++, block, static_cast<UInt32>(type));
    }
    return true;
}

bool Get(SXMLElement& e, const char* name, SVColumn& column, bool clear)
{
    if (clear) {
        column.tabPosition = 0;
        column.columnWidth = 0;
        column.justification = 0;
        column.columnType = 0;
        // A length byte of 0 is enough to empty the heading; the characters behind it are not
        // cleared.
        column.heading[0] = 0;
    }
    SXMLElement* child = e.GetFirstElement(name);
    if (child == nullptr) return false;
    ReadColumn(*child, column);
    return true;
}

bool GetColumns(SXMLElement& e, const char* name, Handle& columns, bool clear)
{
    if (clear && columns != nullptr) {
        DisposeHandle(columns);
        columns = nullptr;
    }
    // The columns are collected in a local array first. Unless clear is set, a missing or empty
    // list therefore leaves the caller's handle as it was.
    TSArray<SVColumn> read;
    if (!ReadColumns(e, name, read)) return false;
    Handle fresh = ColumnsAsHandle(read);
    if (columns != nullptr) DisposeHandle(columns);
    columns = fresh;
    return true;
}

bool Get(SXMLElement& e, const char* name, TSArray<SVColumn>& columns, bool clear)
{
    if (clear) columns.Clear();
    TSArray<SVColumn> read;
    if (!ReadColumns(e, name, read)) return false;
    columns = read;
    return true;
}

}  // namespace QYXML

// ---- the layout record's attributes ----------------------------------------------------------

namespace {

// In these tables the position of a name is the value held in the record, so "Center" is 4.
// Inserting or reordering names would give records a different meaning.
const char* const kArrangementNames[] = {"TopLeft",    "TopCenter",  "TopRight",     "CenterLeft", "Center",
                                         "CenterRight", "BottomLeft", "BottomCenter", "BottomRight"};
const char* const kPanelJustificationNames[] = {"None", "Best", "FillVertical", "FillHorizontal", "FillPage"};
const char* const kPageBreakNames[] = {" ", "None", "Show", "AvoidCutoff", "ScaleToPage", "ScaleToTile"};
const char* const kReportTypeNames[] = {"Default", "NewLayout", "View", "HTML", "Movie", "Print"};
// Runs parallel to kReportTypeNames: entry 2 pairs 'Tile' with "View". Both arrays must keep the
// same length and order.
const OSType kReportTypeCodes[] = {0, 'Layo', 'Tile', 'Html', 'Moov', 'Prin'};

// A value outside the list is written as fallback.
template <size_t N>
void AddListValue(SXMLElement& e, const char* name, const char* const (&names)[N], SInt32 index,
                  SInt32 fallback = 0)
{
    // The fallback is used as an index without a test of its own, so callers must pass one that
    // lies inside the list.
    if (index < 0 || static_cast<size_t>(index) >= N) index = fallback;
    e.AddAttribute(name, SString(names[index]));
}

template <size_t N>
SInt32 GetListValue(SXMLElement& e, const char* name, const char* const (&names)[N])
{
    // A missing attribute and an unknown name both give 0, the first entry of the list.
    SString text;
    if (!e.GetAttributeValue(name, text)) return 0;
    for (size_t i = 0; i < N; ++i)
        if (text.IsEqualCaseless(SString(names[i]))) return static_cast<SInt32>(i);
    return 0;
}

SString LayoutText(const unsigned char* p, size_t capacity)
{
    // The stored length is capped by the field, so a length byte of 200 in a 64-byte field yields
    // 63 characters and reading stays within the field.
    size_t n = std::min<size_t>(p[0], capacity - 1);
    return SString(reinterpret_cast<const char*>(p + 1), static_cast<SInt32>(n));
}

void SetLayoutText(unsigned char* p, size_t capacity, const SString& text)
{
    // Longer text is cut to capacity - 1 characters. The length has to fit into one byte, so
    // capacity may be at most 256.
    size_t n = std::min<size_t>(static_cast<size_t>(text.Length()), capacity - 1);
    p[0] = static_cast<unsigned char>(n);
    if (n > 0) std::memcpy(p + 1, text.Data(), n);
}

// Ties one bit of layoutFlags to a boolean attribute. With inverted set the attribute says the
// opposite of the bit: printAcross is true while 0x200 is clear.
struct LayoutFlagAttribute {
    const char* name;
    UInt32 bit;
    bool defaultValue;
    bool inverted;
};
const LayoutFlagAttribute kLayoutFlagAttributes[] = {
    {"tileAcross", 0x1, true, false},       {"constantColumnNo", 0x2, true, false},
    {"batchable", 0x8, true, false},        {"hideBatchUI", 0x10, false, false},
    {"saveBatchSettings", 0x20, false, false}, {"hideHeader", 0x80, false, false},
    {"hideFooter", 0x100, false, false},    {"printAcross", 0x200, true, true}};

}  // namespace

void LayoutInfoToXML(const LayoutInfoRec& info, SXMLElement& e)
{
    // A default passed to Add here must equal the one LayoutInfoFromXML passes to Get for the same
    // attribute; change them in pairs.
    e.Add("batchPanelsPerPage", info.batchPanelsPerPage, 0);
    e.Add("batchBodyHeight", info.batchBodyHeight);
    e.Add("batchBodyWidth", info.batchBodyWidth);
    AddListValue(e, "batchPanelArrangement", kArrangementNames, info.batchPanelArrangement, 4);
    AddListValue(e, "batchPanelJustification", kPanelJustificationNames, info.batchPanelJustification, 1);
    e.Add("singlePageBodyHeight", info.singlePageBodyHeight);
    e.Add("singlePageBodyWidth", info.singlePageBodyWidth);
    e.Add("singlePageHideHeader", info.singlePageHideHeader != 0, false);
    e.Add("singlePageHideFooter", info.singlePageHideFooter != 0, false);
    for (const LayoutFlagAttribute& f : kLayoutFlagAttributes) {
        bool on = (info.layoutFlags & f.bit) != 0;
        e.Add(f.name, f.inverted ? !on : on, f.defaultValue);
    }
    e.Add("defaultColumns", info.defaultColumns, 0);
    e.Add("printColumns", info.printColumns, 0);
    // 6, which the layout view stores for its last menu item, shows the breaks.
    AddListValue(e, "pageBreaks", kPageBreakNames, info.pageBreaks, 2);
    e.Add("magnification", static_cast<double>(info.magnification), 100.0);
    e.Add("windowPosition", info.windowPosition, Rect{0, 0, 0, 0});
    e.AddAttribute("iterator", LayoutText(info.iterator, sizeof info.iterator), "");
    e.AddAttribute("layoutName", LayoutText(info.layoutName, sizeof info.layoutName), "");
    e.AddAttribute("discriminator", LayoutText(info.discriminator, sizeof info.discriminator), "");
    e.AddAttribute("iteratorValue", LayoutText(info.iterationValue, sizeof info.iterationValue), "");
    e.AddAttribute("group", LayoutText(info.groupName, sizeof info.groupName), "");
    // A code that is not in the table leaves report at 0, so it is written as "Default" and reads
    // back as 0.
    SInt32 report = 0;
    for (SInt32 i = 1; i < 6; ++i)
        if (info.reportType == kReportTypeCodes[i]) report = i;
    AddListValue(e, "reportType", kReportTypeNames, report);
}

void LayoutInfoFromXML(SXMLElement& e, LayoutInfoRec& info)
{
    info.recordTag = 'Info';
    e.Get("batchPanelsPerPage", info.batchPanelsPerPage, 0);
    e.Get("batchBodyHeight", info.batchBodyHeight);
    e.Get("batchBodyWidth", info.batchBodyWidth);
    info.batchPanelArrangement = GetListValue(e, "batchPanelArrangement", kArrangementNames);
    info.batchPanelJustification = GetListValue(e, "batchPanelJustification", kPanelJustificationNames);
    e.Get("singlePageBodyHeight", info.singlePageBodyHeight);
    e.Get("singlePageBodyWidth", info.singlePageBodyWidth);
    bool flag = false;
    e.Get("singlePageHideHeader", flag, false);
    info.singlePageHideHeader = flag ? 1 : 0;
    e.Get("singlePageHideFooter", flag, false);
    info.singlePageHideFooter = flag ? 1 : 0;
    for (const LayoutFlagAttribute& f : kLayoutFlagAttributes) {
        e.Get(f.name, flag, f.defaultValue);
        bool set = f.inverted ? !flag : flag;
        // Only bits listed in the table are touched. For printAcross read as false, set becomes
        // true and 0x200 is switched on, while a bit such as 0x40 keeps the value it had on entry.
        info.layoutFlags = set ? (info.layoutFlags | f.bit) : (info.layoutFlags & ~f.bit);
    }
    e.Get("defaultColumns", info.defaultColumns, 0);
    e.Get("printColumns", info.printColumns, 0);
    info.pageBreaks = GetListValue(e, "pageBreaks", kPageBreakNames);
    // The attribute is read as a double and narrowed afterwards, since the record holds a float.
    double magnification = 100.0;
    e.Get("magnification", magnification, 100.0);
    info.magnification = static_cast<float>(magnification);
    e.Get("windowPosition", info.windowPosition, Rect{0, 0, 0, 0});
    SString text;
    e.GetAttributeValue("iterator", text, "");
    SetLayoutText(info.iterator, sizeof info.iterator, text);
    e.GetAttributeValue("layoutName", text, "");
    SetLayoutText(info.layoutName, sizeof info.layoutName, text);
    e.GetAttributeValue("discriminator", text, "");
    SetLayoutText(info.discriminator, sizeof info.discriminator, text);
    e.GetAttributeValue("iteratorValue", text, "");
    SetLayoutText(info.iterationValue, sizeof info.iterationValue, text);
    e.GetAttributeValue("group", text, "");
    SetLayoutText(info.groupName, sizeof info.groupName, text);
    info.reportType = kReportTypeCodes[GetListValue(e, "reportType", kReportTypeNames)];
}
