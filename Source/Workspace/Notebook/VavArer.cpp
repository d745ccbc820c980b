/*
 * Stores a notebook as an ordered list of entries, each with a type code, a data handle and named
 * attributes, and converts it to and from a binary stream and XML. The notebook owns its entries,
 * and each entry owns its handle. Loading goes through AddItem like any other addition, but the
 * fLoading flag holds back the notices for single items, and the view is told once at the end.
 * Edits outside loading notify the view and mark the workspace modified.
 */
#include "Source/Workspace/Notebook/VavArer.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/HIViewSources/XChunkHandleStream.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Notebook/VavArerView.h"

#include <algorithm>
#include <cstring>

const char* const kSB_AttrName = "Name";
const char* const kSB_AttrDate = "Date";
const char* const kSB_AttrTime = "Time";
const char* const kSB_AttrComments = "Comments";
const char* const kSB_AttrMovie = "Movie";
const char* const kSB_AttrFrame = "Frame";
const char* const kSB_AttrNFrames = "#Frames";
const char* const kSB_AttrTPName = "TiledPictName";
const char* const kSB_AttrTPGroup = "TiledPictGroup";
const char* const kSB_AttrTPInfo = "TiledPictInfo";

namespace {

constexpr const char* kXMLEntry = "Entry";
constexpr const char* kXMLType = "type";
constexpr const char* kXMLAttributes = "Attributes";
constexpr const char* kXMLPictureList = "PictureList";
constexpr const char* kXMLPicture = "Picture";

struct EntryKind {
    OSType type;
    const char* xmlName;
};
// StreamToXML looks names up here, while StreamFromXML compares with literals of its own, so a new
// kind has to be added in both places.
constexpr EntryKind kKinds[] = {{'Text', "Text"}, {'Tabl', "Table"}, {'TPic', "TiledPict"}, {'PICT', "Picture"}};

// The smallest entry: type, data length and an empty attribute table.
constexpr SInt32 kMinEntryBytes = 12;

SInt32 VavBytesLeft(const LStream& s) { return std::max<SInt32>(0, s.GetLength() - s.GetMarker()); }

Handle CopyOf(Handle h)
{
    if (h == nullptr) return nullptr;
    // HandToHand replaces the handle in the variable with the duplicate. After a failure the
    // variable cannot be relied on as a copy, so the function throws instead of returning it.
    Handle copy = h;
    if (HandToHand(&copy) != noErr) ThrowIfMemFail_(nullptr);
    return copy;
}

// A table's binary form in a chunked block; the spare room after the form is
// zeroed so that nothing stray is stored with it.
Handle TableToData(SStringTable& table)
{
    XChunkHandleStream stream;
    table.StreamTo(static_cast<SCommonStreamIO&>(stream));
    // The marker has to be read before the handle is detached; it tells where the form ends and
    // the spare room begins.
    const SInt32 used = stream.GetMarker();
    Handle h = stream.DetachDataHandle();
    ThrowIfNil_(h);
    const Size size = GetHandleSize(h);
    if (size > used) std::memset(*h + used, 0, static_cast<size_t>(size - used));
    return h;
}

bool DataToTable(Handle data, SStringTable& table)
{
    if (data == nullptr) return false;
    // The stream takes over the handle it is given, so it gets a copy and the caller's data
    // survives.
    LHandleStream stream(CopyOf(data));
    return table.StreamFrom(stream);
}

}  // namespace

// ---- entries ------------------------------------------------------------------------------

VavArerEntry::VavArerEntry(FWorkspace* workspace) : fWorkspace(workspace) {}

VavArerEntry::~VavArerEntry()
{
    if (fData != nullptr) DisposeHandle(fData);
}

// Takes ownership of the handle. Passing the handle already held is harmless, and passing null
// drops the data.
void VavArerEntry::SetData(Handle data)
{
    if (fData != nullptr && fData != data) DisposeHandle(fData);
    fData = data;
}

bool VavArerEntry::GetValue(const SString& key, SString& value) const
{
    // A key that is not found leaves the value empty, not at its earlier content.
    value.Clear();
    return fAttributes.GetValue(key, value);
}

void VavArerEntry::SetValue(const SString& key, const SString& value) { fAttributes.AddItem(key, value); }

SInt32 VavArerEntry::GetSize() const
{
    return fAttributes.GetSize() + (fData != nullptr ? static_cast<SInt32>(GetHandleSize(fData)) : 0);
}

// Writes type, data and attribute table, in the order StreamFrom reads them.
void VavArerEntry::StreamTo(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("VavArer Entry."), SString());
    stream << static_cast<UInt32>(fType);
    stream.WriteHandle(fData);
    // The attribute rows in the plain table form: key and value per row.
    SStringTable rows;
    SString key, value;
    // GetPair ends the loop by returning false at the first index past the last pair.
    for (SInt32 i = 0; fAttributes.GetPair(i, key, value); ++i) {
        SStringArray* row = rows[SStringArray::NextNewElement];
        (*row)[0]->Assign(key);
        (*row)[1]->Assign(value);
    }
    rows.StreamTo(stream);
}

void VavArerEntry::StreamFrom(LStream& stream)
{
    UInt32 type = 0;
    stream >> type;
    Handle data = nullptr;
    stream.ReadHandle(data);   // checks the length against the bytes left
    // Guards the handle while the table is read. The entry's own fields change only after both
    // parts have been read, so a bad table throws and leaves the entry as it was.
    StHandleBlock ownData(data);
    SStringTable rows;
    if (!rows.StreamFrom(stream)) Throw_(err_BadStreamData);
    fType = type;
    SetData(ownData.Release());
    fAttributes.Clear();
    for (SInt32 i = 0; i < rows.GetNRows(); ++i) {
        const SString* key = rows.GetCell(i, 0);
        const SString* value = rows.GetCell(i, 1);
        // A row without a key is skipped; a key without a value is kept with an empty text.
        if (key != nullptr) fAttributes.AddItem(*key, value != nullptr ? *value : SString());
    }
}

SXMLElement* VavArerEntry::StreamToXML()
{
    // Held by a smart pointer so that a throw in one of the conversions below does not leak the
    // element.
    auto element = std::make_unique<SXMLElement>(SString(kXMLEntry), 2);
    const EntryKind* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                         [this](const EntryKind& k) { return k.type == fType; });
    if (kind != std::end(kKinds)) element->AddAttribute(kXMLType, SString(kind->xmlName));
    element->AddElement(fAttributes.StreamToXML());
    // An entry of unknown type or without data is written with its attributes alone; an unknown
    // type also gets no type attribute.
    if (kind == std::end(kKinds) || fData == nullptr) return element.release();

    SXMLElement* data = nullptr;
    switch (fType) {
        case 'Text': {
            SString text;
            text.Assign(*fData, static_cast<SInt32>(GetHandleSize(fData)));
            data = text.StreamToXML();
            break;
        }
        case 'Tabl': {
            SStringTable table;
            // A table that cannot be decoded leaves data null, and the entry is written without
            // it.
            if (DataToTable(fData, table)) data = table.StreamToXML();
            break;
        }
        case 'TPic': {
            PicList list(fData);
            data = list.StreamToXML();
            break;
        }
        case 'PICT': {
            // Works on a duplicate, so the entry's own handle is not tied to the picture object.
            Pic pic(reinterpret_cast<PicHandle>(CopyOf(fData)), nullptr);
            data = pic.StreamToXML();
            break;
        }
        default: break;
    }
    if (data != nullptr) element->AddElement(data);
    return element.release();
}

// Returns whether data was found. The attributes and the type are taken over even when the result
// is false.
bool VavArerEntry::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr) return false;
    fAttributes.Clear();
    if (SXMLElement* attributes = element->GetFirstElement(kXMLAttributes)) fAttributes.StreamFromXML(attributes);
    SString type;
    element->GetAttributeValue(kXMLType, type);
    // The longest known name has 9 characters, so a text cut to 32 cannot match by accident.
    if (type.Length() > 32) type.Truncate(32);
    fType = kVavArerNoType;
    Handle data = nullptr;
    auto is = [&type](const char* name) { return std::strcmp(static_cast<const char*>(type), name) == 0; };
    if (is("TiledPict")) {
        fType = 'TPic';
        if (SXMLElement* child = element->GetFirstElement(kXMLPictureList)) {
            std::unique_ptr<PicItem> item(PicItem::StreamFromXML(child));
            if (auto* list = dynamic_cast<PicList*>(item.get())) data = list->ConvertToHandle();
        }
    } else if (is("Picture")) {
        fType = 'PICT';
        if (SXMLElement* child = element->GetFirstElement(kXMLPicture)) {
            std::unique_ptr<PicItem> item(PicItem::StreamFromXML(child));
            // The picture object is destroyed at the end of this block, so the entry needs a copy
            // of its handle. A null handle stays null.
            if (auto* pic = dynamic_cast<Pic*>(item.get())) data = CopyOf(reinterpret_cast<Handle>(pic->GetPicHandle()));
        }
    } else if (is("Text")) {
        fType = 'Text';
        // The plain string element is preferred; the quoted form is tried only when there is none.
        SXMLElement* child = element->GetFirstElement(XMLElem_String);
        if (child == nullptr) child = element->GetFirstElement(XMLElem_QuotedString);
        if (child != nullptr) {
            SString text;
            text.StreamFromXML(child);
            // An empty text still gives a handle, of length 0, so the entry counts as having data.
            data = NewHandle(text.Length());
            ThrowIfMemFail_(data);
            if (text.Length() > 0) std::memcpy(*data, text.Data(), static_cast<size_t>(text.Length()));
        }
    } else if (is("Table")) {
        fType = 'Tabl';
        if (SXMLElement* child = element->GetFirstElement(XMLElem_StringTable)) {
            SStringTable table;
            table.StreamFromXML(child);
            data = TableToData(table);
        }
    }
    // Earlier data is replaced even when nothing was found, so that it cannot remain beside the
    // new type.
    SetData(data);
    return data != nullptr;
}

// ---- the notebook -------------------------------------------------------------------------

VavArer::VavArer() = default;

VavArer::~VavArer()
{
    fEntries.clear();
    delete fView;   // its destructor clears fView
}

// When the index is out of range, entry is left untouched and must not be used.
bool VavArer::GetItem(SInt32 index, VavArerEntry*& entry) const
{
    if (index < 0 || index >= GetCount()) return false;
    entry = fEntries[static_cast<size_t>(index)].get();
    return true;
}

// Takes ownership of the entry and returns its index at the end of the list. While loading,
// neither the view nor the workspace is told.
SInt32 VavArer::AddItem(VavArerEntry* entry)
{
    fEntries.emplace_back(entry);
    const SInt32 index = GetCount() - 1;
    if (!fLoading) {
        if (fView != nullptr) fView->BookItemAdded(index);
        if (fWorkspace != nullptr) fWorkspace->SetModified(true);
    }
    return index;
}

void VavArer::Changed()
{
    if (fView != nullptr) fView->BookChanged();
    if (fWorkspace != nullptr) fWorkspace->SetModified(true);
}

void VavArer::DeleteItem(SInt32 index)
{
    // An index out of range is ignored, and the workspace is then not marked modified.
    if (index < 0 || index >= GetCount()) return;
    fEntries.erase(fEntries.begin() + index);
    Changed();
}

void VavArer::MoveItem(SInt32 from, SInt32 to)
{
    if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount()) return;
    auto entry = std::move(fEntries[static_cast<size_t>(from)]);
    fEntries.erase(fEntries.begin() + from);
    // The target index counts after the removal. Moving 0 to 2 in A, B, C, D first leaves B, C, D
    // and then gives B, C, A, D; a target of 3 puts A last.
    fEntries.insert(fEntries.begin() + to, std::move(entry));
    Changed();
}

void VavArer::StreamTo(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("VavArer."), SString());
    stream << kVavArerStreamVersion << GetCount();
    for (auto& entry : fEntries) entry->StreamTo(stream);
}

void VavArer::StreamFrom(LStream& stream)
{
    // Resets the flag on every way out, including a throw; otherwise later additions would go
    // unannounced.
    struct StLoading {
        VavArer& book;
        explicit StLoading(VavArer& b) : book(b) { book.fLoading = true; }
        ~StLoading() { book.fLoading = false; }
    } loading(*this);
    SInt32 version = 0, count = 0;
    stream >> version;
    // Accepts versions from 1 up to the current one.
    if (version <= 0 || version > kVavArerStreamVersion) Throw_(err_BadStreamData);
    stream >> count;
    // Stops an impossible count before any entry is made: with 120 bytes left, at most 10 entries
    // of 12 bytes fit. A negative count passes, and the loop then reads nothing.
    if (count > VavBytesLeft(stream) / kMinEntryBytes) Throw_(err_BadStreamData);
    for (SInt32 i = 0; i < count; ++i) {
        auto entry = std::make_unique<VavArerEntry>(fWorkspace);
        entry->StreamFrom(stream);
        // Entries are appended to those already in the book, and the ones added before a failure
        // remain there.
        AddItem(entry.release());
    }
    if (fView != nullptr) fView->BookChanged();
}

SXMLElement* VavArer::StreamToXML()
{
    auto element = std::make_unique<SXMLElement>(SString(kXMLElementName), GetCount());
    for (auto& entry : fEntries) element->AddElement(entry->StreamToXML());
    return element.release();
}

// Appends the entries found and returns true even when there were none; only a null element gives
// false.
bool VavArer::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr) return false;
    fLoading = true;
    try {
        SXMLElement* child = nullptr;
        while (element->GetNextUnreadElement(kXMLEntry, child) != nullptr) {
            auto entry = std::make_unique<VavArerEntry>(fWorkspace);
            // The result is not used, so an entry without data is still added with its attributes.
            entry->StreamFromXML(child);
            AddItem(entry.release());
        }
    } catch (...) {
        // The flag must be cleared before the exception travels on, or AddItem would stay silent
        // afterwards.
        fLoading = false;
        throw;
    }
    fLoading = false;
    if (fView != nullptr) fView->BookChanged();
    return true;
}
