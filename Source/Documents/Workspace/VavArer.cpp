/*
 * Keeps a notebook of texts, tables, single pictures and picture lists, where each entry holds a
 * four-character type, one data handle and an attribute table. The AddItem overloads for content
 * ask for a name through GetName, turn the content into a handle and meet in AddContent, which
 * stamps the entry and appends it to fEntries. From then on the type decides how the handle is
 * read when the entry is measured, drawn, put out or written as XML. Changes reach the view and
 * mark the workspace modified, except while fLoading is set during reading.
 */
#include "Source/Documents/Workspace/VavArer.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/HIViewSources/XChunkHandleStream.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/PowerPlant/LFileChooser.h"
#include "SClass/FunctionLibraries/SAppLaunch.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Strings/SStringTableByRow.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>
#include <cstring>
#include <string>

// Keys of an entry's attribute table. StreamTo writes them next to their values, so a renamed key
// would no longer find what existing files hold under the old one.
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
// StreamToXML takes the names from here, while StreamFromXML compares the same words written out
// there. A new kind has to be added in both places; a type missing here is written without its
// content.
constexpr EntryKind kKinds[] = {{'Text', "Text"}, {'Tabl', "Table"}, {'TPic', "TiledPict"}, {'PICT', "Picture"}};

// The smallest entry: type, data length and an empty attribute table.
constexpr SInt32 kMinEntryBytes = 12;

// A marker past the end counts as nothing left, so the entry count in VavArer::StreamFrom is not
// compared with a negative room.
SInt32 VavBytesLeft(const LStream& s) { return std::max<SInt32>(0, s.GetLength() - s.GetMarker()); }

// HandToHand replaces the handle in the variable it is given, so h stays with its owner and the
// caller owns the result. Null gives null; a failed copy throws.
Handle CopyOf(Handle h)
{
    if (h == nullptr) return nullptr;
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
    // The marker is the length of the form, while the detached block may be longer and keeps its
    // size. With 300 bytes used in a block of 1024, the last 724 are zeroed.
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
    // The stream disposes of the handle it is given, so it reads a copy and the entry keeps its
    // own.
    LHandleStream stream(CopyOf(data));
    return table.StreamFrom(stream);
}

constexpr const char* kVavArerSource = "Source/Documents/Workspace/Notebook/VavArer";
constexpr ResIDT kVavArerNameDialog = 201;
// "Could not delete previously-existing file with the same name; new file
// not created.": only where something stood in the way; else the plain
// failed save (kSaveFailedNotice).
constexpr SInt16 kVavFileNotReplacedNotice = 35;
constexpr SInt32 kVavArerMaxText = 30000;
constexpr SInt16 kVavArerDoneSound = 132;
constexpr ResIDT kVavArerEntryTraits = 100;

// An empty text still gets a handle, of zero bytes, so its entry counts as having data; the output
// and drawing methods turn away only a null handle.
Handle VavHandleOfBytes(const char* bytes, SInt32 n)
{
    Handle h = NewHandle(n);
    ThrowIfMemFail_(h);
    if (n > 0) std::memcpy(*h, bytes, static_cast<size_t>(n));
    return h;
}

SString VavAttr(const VavArerEntry& entry, const char* key)
{
    SString value;
    entry.GetValue(SString(key), value);
    return value;
}

// "7" gives 7, while an empty or non-numeric text gives 0, which ChosenFrame takes as the first
// frame.
SInt32 VavNumber(const SString& text)
{
    return static_cast<SInt32>(std::strtol(static_cast<const char*>(text), nullptr, 10));
}

// The table as a row table in the entry's text style, columns sized to the
// texts: what a table entry shows.
void VavBuildRowTable(const SStringTable& table, SStringTableByRow& rows)
{
    rows.CopyArray(table);
    TextTraitsRecord traits{};
    SStringTableByRow::LoadTextTraits(kVavArerEntryTraits, traits);
    rows.SetTableTextTraits(traits);
    rows.SetTableRowHeight(traits.size + 4);
    rows.SetSpacing(0, 2, 20, 4);
    rows.SetGrid(1, 1, kGray5);
    // Widths depend on the texts and on their traits, so they are sized after both are set.
    // GetEntryRect and Render both build the table through this function and therefore agree on
    // its size.
    rows.SizeWidthsToText(0);
}

// Asks where to save under the prompt; the chosen file, false on cancel.
bool VavAskSaveFile(const SString& defaultName, FSSpec& file)
{
    LFileDesignator designator;
    if (!designator.AskDesignateFile(StdOfSString(defaultName))) return false;
    designator.GetFileSpec(file);
    return true;
}

// Draws text word-wrapped into frame from its top-left; answers the part
// used (top-left of frame, as wide as the widest line).
Rect VavDrawTextBox(const SString& text, const Rect& frame, bool draw)
{
    TextTraitsRecord traits{};
    SStringTableByRow::LoadTextTraits(kVavArerEntryTraits, traits);
    // The traits go onto the current port before anything is measured, because GetFontInfo and
    // TextWidth answer for the port's font.
    UTextTraits::SetPortTextTraits(traits);
    FontInfo info{};
    GetFontInfo(&info);
    const SInt16 lineHeight = static_cast<SInt16>(info.ascent + info.descent + info.leading);
    const SInt16 width = static_cast<SInt16>(std::max(1, frame.right - frame.left));
    const char* p = text.Data();
    const SInt32 n = text.Length();
    SInt16 v = frame.top;
    SInt16 widest = 0;
    SInt32 start = 0;
    // Takes one finished line. The widest line and the height are tracked whether or not anything
    // is drawn, so measuring and drawing give the same rectangle.
    auto emit = [&](SInt32 from, SInt32 count) {
        const SInt16 w = TextWidth(p, static_cast<SInt16>(from), static_cast<SInt16>(count));
        widest = std::max(widest, w);
        if (draw) {
            MoveTo(frame.left, static_cast<SInt16>(v + info.ascent));
            DrawText(p, static_cast<SInt16>(from), static_cast<SInt16>(count));
        }
        v = static_cast<SInt16>(v + lineHeight);
    };
    while (start < n) {
        SInt32 end = start;
        while (end < n && p[end] != '\r' && p[end] != '\n') ++end;
        // One paragraph, broken at spaces to the frame's width.
        SInt32 lineStart = start;
        while (lineStart < end) {
            // Takes as many characters as fit, then goes back to just after the last space. With
            // room for 8 equally wide characters, "red green blue" first fits "red gree" and is
            // cut to "red "; the next line starts at 4 and becomes "green ", and "blue" reaches
            // the end and is kept whole. A word without a space is broken where the room ends.
            SInt32 fit = lineStart, lastBreak = -1;
            while (fit < end && TextWidth(p, static_cast<SInt16>(lineStart), static_cast<SInt16>(fit + 1 - lineStart)) <= width) {
                if (p[fit] == ' ') lastBreak = fit;
                ++fit;
            }
            if (fit < end && lastBreak >= lineStart) fit = lastBreak + 1;
            if (fit == lineStart) fit = lineStart + 1;   // a character wider than the frame
            emit(lineStart, fit - lineStart);
            lineStart = fit;
        }
        if (start == end) v = static_cast<SInt16>(v + lineHeight);   // an empty line
        // A return followed by a line feed counts as one break. A break at the very end of the
        // text adds no empty line, because start has then reached n.
        start = (end < n && p[end] == '\r' && end + 1 < n && p[end + 1] == '\n') ? end + 2 : end + 1;
    }
    return Rect{frame.top, frame.left, v, static_cast<SInt16>(frame.left + widest)};
}

// Prints the picture on one page, fitted to the printable page, after the
// print dialog.
bool VavPrintPicture(PicHandle picture)
{
    // All three start null, so the releases at the end can tell which were made, whichever step
    // failed.
    PMPrintSession session = nullptr;
    PMPageFormat format = nullptr;
    PMPrintSettings settings = nullptr;
    bool done = false;
    if (PMCreateSession(&session) == kPMNoError && PMCreatePageFormat(&format) == kPMNoError &&
        PMCreatePrintSettings(&settings) == kPMNoError) {
        PMSessionDefaultPageFormat(session, format);
        PMSessionDefaultPrintSettings(session, settings);
        PMSetFirstPage(settings, 1, false);
        PMSetLastPage(settings, 1, false);
        Boolean accepted = false;
        if (PMSessionPrintDialog(session, settings, format, &accepted) == kPMNoError && accepted &&
            PMSessionBeginDocument(session, settings, format) == kPMNoError) {
            PMRect page{};
            PMGetAdjustedPageRect(format, &page);
            if (PMSessionBeginPage(session, format, nullptr) == kPMNoError) {
                GrafPtr port = nullptr;
                PMSessionGetGraphicsContext(session, &port);
                if (port != nullptr) {
                    GrafPtr saved = nullptr;
                    // Drawing goes to the session's port, and the earlier port is put back before
                    // the page ends.
                    GetPort(&saved);
                    SetPort(port);
                    Rect r{};
                    QDGetPictureBounds(picture, &r);
                    // Picture and page both start at 0,0, because AdjustRect shifts by half the
                    // spare room and does not itself bring the picture to the page.
                    OffsetRect(&r, static_cast<SInt16>(-r.left), static_cast<SInt16>(-r.top));
                    const Rect pageRect{0, 0, static_cast<SInt16>(page.bottom - page.top),
                                        static_cast<SInt16>(page.right - page.left)};
                    VavArerEntry::AdjustRect(r, pageRect);
                    DrawPicture(picture, &r);
                    if (saved != nullptr) SetPort(saved);
                }
                done = PMSessionEndPage(session) == kPMNoError;
            }
            // A document that was begun is ended even when its page could not begin; the answer is
            // true only when page and document both end without error.
            if (PMSessionEndDocument(session) != kPMNoError) done = false;
        }
    }
    if (settings != nullptr) PMRelease(settings);
    if (format != nullptr) PMRelease(format);
    if (session != nullptr) PMRelease(session);
    return done;
}

}  // namespace

// ---- entries ------------------------------------------------------------------------------

VavArerEntry::VavArerEntry(FWorkspace* workspace) : fWorkspace(workspace) {}

VavArerEntry::~VavArerEntry()
{
    if (fData != nullptr) DisposeHandle(fData);
}

// Takes over the handle and disposes of the one held before. Passing the handle already held
// changes nothing, and null empties the entry.
void VavArerEntry::SetData(Handle data)
{
    if (fData != nullptr && fData != data) DisposeHandle(fData);
    fData = data;
}

// The value is cleared first so that text from an earlier use cannot be mistaken for the
// attribute.
bool VavArerEntry::GetValue(const SString& key, SString& value) const
{
    value.Clear();
    return fAttributes.GetValue(key, value);
}

void VavArerEntry::SetValue(const SString& key, const SString& value) { fAttributes.AddItem(key, value); }

SInt32 VavArerEntry::GetSize() const
{
    return fAttributes.GetSize() + (fData != nullptr ? static_cast<SInt32>(GetHandleSize(fData)) : 0);
}

// Writes the type, the data and then the attribute rows; StreamFrom depends on exactly this order.
void VavArerEntry::StreamTo(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("VavArer Entry."), SString());
    stream << static_cast<UInt32>(fType);
    stream.WriteHandle(fData);
    // The attribute rows in the plain table form: key and value per row.
    SStringTable rows;
    SString key, value;
    for (SInt32 i = 0; fAttributes.GetPair(i, key, value); ++i) {
        SStringArray* row = rows[SStringArray::NextNewElement];
        (*row)[0]->Assign(key);
        (*row)[1]->Assign(value);
    }
    rows.StreamTo(stream);
}

// Type, data and rows are read into locals and moved into the entry only after the last of them
// has been read, so a throw on the way leaves the entry as it was.
void VavArerEntry::StreamFrom(LStream& stream)
{
    UInt32 type = 0;
    stream >> type;
    Handle data = nullptr;
    stream.ReadHandle(data);   // checks the length against the bytes left
    // Holds the data while the rows are read; without it, bad rows would throw and leave the
    // handle undisposed.
    StHandleBlock ownData(data);
    SStringTable rows;
    if (!rows.StreamFrom(stream)) Throw_(err_BadStreamData);
    fType = type;
    SetData(ownData.Release());
    fAttributes.Clear();
    for (SInt32 i = 0; i < rows.GetNRows(); ++i) {
        const SString* key = rows.GetCell(i, 0);
        const SString* value = rows.GetCell(i, 1);
        // A row without a value cell keeps its key with an empty value; a row without a key is
        // skipped.
        if (key != nullptr) fAttributes.AddItem(*key, value != nullptr ? *value : SString());
    }
}

SXMLElement* VavArerEntry::StreamToXML()
{
    // The caller owns the element handed out; until then the pointer deletes it if a step throws.
    auto element = std::make_unique<SXMLElement>(SString(kXMLEntry), 2);
    const EntryKind* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                         [this](const EntryKind& k) { return k.type == fType; });
    if (kind != std::end(kKinds)) element->AddAttribute(kXMLType, SString(kind->xmlName));
    element->AddElement(fAttributes.StreamToXML());
    // An unknown type is written without a type attribute and an empty entry without content, but
    // the attributes are kept in both cases.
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
            // A table that cannot be read leaves data null, so the entry is written with its type
            // and attributes alone.
            if (DataToTable(fData, table)) data = table.StreamToXML();
            break;
        }
        case 'TPic': {
            PicList list(fData);
            data = list.StreamToXML();
            break;
        }
        case 'PICT': {
            // The Pic gets a copy, so its end does not touch the picture the entry holds.
            Pic pic(reinterpret_cast<PicHandle>(CopyOf(fData)), nullptr);
            data = pic.StreamToXML();
            break;
        }
        default: break;
    }
    if (data != nullptr) element->AddElement(data);
    return element.release();
}

// False means that no content was found. Type and attributes stay as read even then, and
// VavArer::StreamFromXML adds such an entry all the same.
bool VavArerEntry::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr) return false;
    fAttributes.Clear();
    if (SXMLElement* attributes = element->GetFirstElement(kXMLAttributes)) fAttributes.StreamFromXML(attributes);
    SString type;
    element->GetAttributeValue(kXMLType, type);
    // The longest name compared below, "TiledPict", has 9 characters, so a name cut at 32 cannot
    // turn into a match.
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
            // The handle belongs to the item, which is deleted at the end of this block, so the
            // entry needs a copy of its own.
            if (auto* pic = dynamic_cast<Pic*>(item.get())) data = CopyOf(reinterpret_cast<Handle>(pic->GetPicHandle()));
        }
    } else if (is("Text")) {
        fType = 'Text';
        // The text may stand in either of two string elements; the plain one is looked for first.
        SXMLElement* child = element->GetFirstElement(XMLElem_String);
        if (child == nullptr) child = element->GetFirstElement(XMLElem_QuotedString);
        if (child != nullptr) {
            SString text;
            text.StreamFromXML(child);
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
    // Called with null too, so content held before the reading does not remain under the new type.
    SetData(data);
    return data != nullptr;
}


// ---- showing and output --------------------------------------------------------------------

void VavArerEntry::AdjustRect(Rect& r, const Rect& f)
{
    auto height = [](const Rect& x) { return static_cast<SInt16>(x.bottom - x.top); };
    auto width = [](const Rect& x) { return static_cast<SInt16>(x.right - x.left); };
    // Shrinks r in proportion, first to the width of f and then to its height; a smaller r is
    // centred but not enlarged. An r 400 wide and 300 high in an f of 200 by 100 becomes 200 by
    // 150 in the width step and 133 by 100 in the height step, and is then moved 33 to the right.
    if (width(r) > width(f) || height(r) > height(f)) {
        if (width(r) > width(f)) {
            // The bottom goes first because the ratio needs the old width; the height step
            // likewise sets the right edge before the bottom.
            r.bottom = static_cast<SInt16>(r.top + static_cast<SInt16>(height(r) * width(f) / width(r)));
            r.right = static_cast<SInt16>(r.left + width(f));
        }
        if (height(r) > height(f)) {
            r.right = static_cast<SInt16>(r.left + static_cast<SInt16>(width(r) * height(f) / height(r)));
            r.bottom = static_cast<SInt16>(r.top + height(f));
        }
    }
    // The shift counts from where r stands, so callers first bring the top-left of r to that of
    // the frame.
    const SInt16 dh = static_cast<SInt16>((width(f) - width(r)) / 2);
    const SInt16 dv = static_cast<SInt16>((height(f) - height(r)) / 2);
    OffsetRect(&r, dh, dv);
}

// The stored number counts from 0 and GetItem from 1, hence the + 1 at the callers. With 5
// pictures, "2" picks item 3, while "5", a negative number or a missing attribute falls back to
// item 1. The count must be above 0, which callers check.
SInt32 VavArerEntry::ChosenFrame(VavArerEntry& entry, SInt32 count)
{
    const SInt32 n = VavNumber(VavAttr(entry, kSB_AttrFrame));
    return (n < 0 || n >= count) ? 0 : n;
}

// Measured on first need and kept in fRect; once that is no longer empty, the data is not looked
// at again. Text has no case here, so its rectangle stays empty until Render has wrapped it.
Rect VavArerEntry::GetEntryRect()
{
    const Rect empty{0, 0, 0, 0};
    if (!EqualRect(&fRect, &empty) || fData == nullptr) return fRect;
    switch (fType) {
        case 'PICT':
            QDGetPictureBounds(reinterpret_cast<PicHandle>(fData), &fRect);
            break;
        case 'TPic': {
            PicList list(fData);
            const SInt32 count = static_cast<SInt32>(list.GetCount());
            if (PicItem* item = count > 0 ? list.GetItem(ChosenFrame(*this, count) + 1) : nullptr)
                fRect = item->BoundingRect(true);
            break;
        }
        case 'Tabl': {
            SStringTable table;
            if (DataToTable(fData, table)) {
                SStringTableByRow rows;
                VavBuildRowTable(table, rows);
                fRect = Rect{0, 0, static_cast<SInt16>(rows.GetHeight()), static_cast<SInt16>(rows.GetWidth())};
            }
            break;
        }
        default: break;
    }
    return fRect;
}

// Pictures and tables are brought to the frame's top-left and then shrunk and centred by
// AdjustRect. Text is not scaled but wrapped to the frame's width. Unreadable or empty content
// draws nothing.
void VavArerEntry::Render(Rect& frame)
{
    if (fData == nullptr) return;
    switch (fType) {
        case 'PICT': {
            Rect r{};
            QDGetPictureBounds(reinterpret_cast<PicHandle>(fData), &r);
            OffsetRect(&r, static_cast<SInt16>(frame.left - r.left), static_cast<SInt16>(frame.top - r.top));
            AdjustRect(r, frame);
            sPicGraph.DrawPicture(reinterpret_cast<PicHandle>(fData), &r);
            break;
        }
        case 'TPic': {
            PicList list(fData);
            const SInt32 count = static_cast<SInt32>(list.GetCount());
            PicItem* item = count > 0 ? list.GetItem(ChosenFrame(*this, count) + 1) : nullptr;
            if (item == nullptr) break;
            Rect r = item->BoundingRect(true);
            OffsetRect(&r, static_cast<SInt16>(frame.left - r.left), static_cast<SInt16>(frame.top - r.top));
            AdjustRect(r, frame);
            item->Draw(&r);
            break;
        }
        case 'Tabl': {
            SStringTable table;
            if (!DataToTable(fData, table)) break;
            SStringTableByRow rows;
            VavBuildRowTable(table, rows);
            Rect r{0, 0, static_cast<SInt16>(rows.GetHeight()), static_cast<SInt16>(rows.GetWidth())};
            // Recorded on a port of its own: the display is usually
            // recording a picture of this entry on the current one.
            Pic recording("VavArer table");
            {
                // The inner block ends the recording, so it is complete before it is drawn at its
                // final size below.
                StPicOpen open(&recording, r);
                rows.DrawTable(r);
            }
            OffsetRect(&r, frame.left, frame.top);
            AdjustRect(r, frame);
            recording.Draw(&r);
            break;
        }
        case 'Text': {
            SString text;
            text.Assign(*fData, static_cast<SInt32>(GetHandleSize(fData)));
            // Set again at each drawing, so the rectangle follows the width of the frame last
            // used.
            fRect = VavDrawTextBox(text, frame, true);
            break;
        }
        default: break;
    }
}

// False covers a cancelled dialog, a failure and a command the type does not support; the sound is
// played only after a true answer.
bool VavArerEntry::DoOutput(UInt32 command)
{
    bool done = false;
    switch (fType) {
        case 'PICT': done = OutputPicture(command); break;
        case 'TPic': done = OutputTiles(command); break;
        case 'Tabl': done = OutputTable(command); break;
        case 'Text': done = OutputText(command); break;
        default: return false;
    }
    if (done) PlaySound(true, kVavArerDoneSound);
    return done;
}

bool VavArerEntry::OutputPicture(UInt32 command)
{
    if (fData == nullptr) return false;
    PicHandle picture = reinterpret_cast<PicHandle>(fData);
    switch (command) {
        case 'Copy':
            UScrap::SetData(ResType('PICT'), fData, Boolean(true));
            return true;
        case 'Prin':
            return VavPrintPicture(picture);
        case 'Save':
        case 'Exec': {
            GenericPreferences* prefs = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr;
            // The external program is checked before anything is saved, so a failed check leaves
            // no file behind.
            if (command == 'Exec' && (prefs == nullptr || !prefs->VerifyLayoutApp())) return false;
            SString name = VavAttr(*this, kSB_AttrName);
            // A blank name is replaced by the workspace's name with a suffix, and any name is then
            // cut to 30 characters. A workspace name of 25 characters grows to 37 with the suffix
            // and ends in "-VavA" after the cut.
            if (name.IsBlank()) {
                name.Clear();
                if (fWorkspace != nullptr) name.Assign(fWorkspace->GetDescriptor());
                name.Append("-VavArerItem");
            }
            if (name.Length() > 30) name.Truncate(30);
            // Saved in the format the person chooses, the workspace's first.
            OSType format = 'PICT';
            if (prefs != nullptr) format = prefs->GetPreferenceSource(Gr_GraphicsFileFormat)->Gr_GraphicsFileFormat;
            // Saving works on a copy, so neither the conversion nor the end of the Pic can touch
            // the entry's data.
            Handle copy = fData;
            if (HandToHand(&copy) != noErr || copy == nullptr) return false;
            Pic pic(reinterpret_cast<PicHandle>(copy), "notebook picture");
            return pic.SaveToFile(name, 'PICT', command == 'Exec', format);
        }
        default: return false;
    }
}

namespace {

// Lets OutputTiles call the service without first asking whether windows exist; opening then does
// nothing.
class NoEntryWindows : public INotebookEntryWindows {
public:
    void OpenEntry(VavArerEntry&, FWorkspace*) override {}
};

}  // namespace

// Without the windows layer there is no window to open an entry in.
template <>
INotebookEntryWindows& ServiceSlot<INotebookEntryWindows>::Default()
{
    static NoEntryWindows sNone;
    return sNone;
}

bool VavArerEntry::OutputTiles(UInt32)
{
    // Every output of a batch goes through its own window: the entry opens
    // there again, on the panel it was stored from, and the person copies,
    // prints or saves from it.
    if (fData != nullptr) NotebookEntryWindows::Get().OpenEntry(*this, fWorkspace);
    return true;
}

// Copy, Save and Exec are carried out here; printing has no case and answers false.
bool VavArerEntry::OutputTable(UInt32 command)
{
    if (fData == nullptr) return false;
    SStringTable table;
    if (!DataToTable(fData, table)) return false;
    switch (command) {
        case 'Copy':
            table.PutOnClipboard(SString("\t"), SString("\r"));
            return true;
        case 'Save':
        case 'Exec': {
            GenericPreferences* prefs = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr;
            // As with pictures, the external program is checked first, before the person is asked
            // for a file.
            if (command == 'Exec' && (prefs == nullptr || !prefs->VerifyTableApp())) return false;
            FSSpec file{};
            if (!VavAskSaveFile(SString("Save Table As:"), file)) return false;
            // The file holds the table's text, as Copy gives it.
            SString text;
            table.CopyTo(text, '\t', '\r', true);
            // Without preferences the creator is 0. Only 'Save' can get here that way, since
            // 'Exec' has already returned.
            const OSType creator = prefs != nullptr ? prefs->GetPreferenceSource(TE_DefaultApplication)->TE_DefaultApplication : 0;
            // Looked up before writing, because the notice for a failure depends on whether a file
            // stood there beforehand, which cannot be told afterwards.
            const bool existed = FSpExists(&file);
            if (const OSErr err = WriteFile(const_cast<char*>(text.Data()), text.Length(), file, creator, 'TEXT')) {
                NotifyFileError(existed ? kVavFileNotReplacedNotice : kSaveFailedNotice, file, err);
                return false;
            }
            if (command == 'Exec') {
                FSSpec app{};
                unsigned char running = 0;
                ProcessSerialNumber process{};
                // When no program is found for the creator, the specification is cleared and the
                // launch is still tried. A failed launch gives a notice but the answer stays true,
                // as the file has been written by then.
                if (FindAppFromSig(creator, &app, &running, &process) != noErr) FSClearSpec(&app);
                if (LaunchAppWithDoc(running, &app, &process, &file, 0, 0x4C00) != noErr) Notify(128, "");
            }
            return true;
        }
        default: return false;
    }
}

// Text can be copied or saved; 'Exec' and 'Prin' have no case and answer false. The handle's whole
// length is the text, with no terminator stored.
bool VavArerEntry::OutputText(UInt32 command)
{
    if (fData == nullptr) return false;
    SString text;
    text.Assign(*fData, static_cast<SInt32>(GetHandleSize(fData)));
    switch (command) {
        case 'Copy':
            text.PutOnClipboard();
            return true;
        case 'Save': {
            FSSpec file{};
            if (!VavAskSaveFile(SString("Save Table As:"), file)) return false;
            const bool existed = FSpExists(&file);
            if (const OSErr err = WriteFile(const_cast<char*>(text.Data()), text.Length(), file, 'TTXT', 'TEXT')) {
                NotifyFileError(existed ? kVavFileNotReplacedNotice : kSaveFailedNotice, file, err);
                return false;
            }
            return true;
        }
        default: return false;
    }
}

// ---- the notebook -------------------------------------------------------------------------

VavArer::VavArer() = default;

VavArer::~VavArer()
{
    fEntries.clear();
    delete fView;   // its destructor clears fView
}

bool VavArer::fVavArerOpenWhenDone = false;

// Runs the naming dialog until it is confirmed or cancelled. The strings passed in fill the fields
// at the start and receive the person's entries on confirmation; a null text means that the
// content itself cannot be edited here.
bool VavArer::GetName(SString& name, SString& comments, bool editing, SString* text)
{
    StDialogHandler handler(kVavArerNameDialog, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) {
        name.Clear();
        return false;
    }
    LPane* textView = dialog->FindPaneByID('TVew');
    LPane* openIt = dialog->FindPaneByID('Open');
    auto* textPane = dynamic_cast<LTextEditView*>(dialog->FindPaneByID('Text'));
    LPane* save = dialog->FindPaneByID('AddS');
    LPane* replace = dialog->FindPaneByID('Repl');
    auto* nameField = dynamic_cast<LEditField*>(dialog->FindPaneByID('Name'));
    auto* commentsView = dynamic_cast<LTextEditView*>(dialog->FindPaneByID('Comm'));
    const std::pair<const void*, const char*> needed[] = {{textView, "textView"}, {openIt, "openIt"},
                                                          {textPane, "text"},     {save, "save"},
                                                          {replace, "replace"},   {nameField, "name"},
                                                          {commentsView, "comments"}};
    // The check goes through the whole list before giving up, so one run reports every missing
    // pane. The fields can be used below without further tests.
    bool complete = true;
    for (const auto& [pane, label] : needed)
        if (pane == nullptr) {
            AssertionFailed(label, kVavArerSource, __LINE__);
            complete = false;
        }
    if (!complete) {
        name.Clear();
        return false;
    }

    // The setting is static, so the box starts as it was left at the last confirmation, in
    // whichever notebook that was.
    openIt->SetValue(fVavArerOpenWhenDone ? 1 : 0);
    if (text != nullptr) {
        SString shown(*text);
        // A text of 40000 characters is cut to 30000 after a notice. The confirmed text is read
        // back from the field, so the part cut off is not stored either.
        if (shown.Length() > kVavArerMaxText) {
            Notify(168, "");
            shown.Truncate(kVavArerMaxText);
        }
        textPane->SetText(StdOfSString(shown));
    } else {
        // Without a text to show, its view is hidden and the dialog is made shorter by that view's
        // height. The height is taken while the view still has its place.
        SDimension16 size{};
        textView->GetFrameSize(size);
        textView->Hide();
        Rect bounds{};
        dialog->GetGlobalBounds(bounds);
        bounds.bottom = static_cast<SInt16>(bounds.bottom - size.height);
        dialog->DoSetBounds(bounds);
    }
    if (editing) {
        save->Hide();
        replace->Show();
    } else {
        replace->Hide();
        save->Show();
    }
    nameField->SetText(StdOfSString(name));
    commentsView->SetText(StdOfSString(comments));
    LCommander::SwitchTarget(nameField);
    dialog->Show();

    for (;;) {
        const MessageT message = handler.DoDialog();
        // Nothing but name is changed on a cancel: comments and text are written here alone, so
        // the caller's strings survive a cancelled dialog.
        if (message == 'AddS') {
            name.Assign(nameField->GetText().c_str(), static_cast<SInt32>(nameField->GetText().size()));
            const std::string c = commentsView->GetText();
            comments.Assign(c.data(), static_cast<SInt32>(c.size()));
            if (text != nullptr) {
                const std::string t = textPane->GetText();
                text->Assign(t.data(), static_cast<SInt32>(t.size()));
            }
            fVavArerOpenWhenDone = openIt->GetValue() != 0;
            // The view is shown before the caller adds the entry, so the new entry arrives in a
            // visible view.
            if (fVavArerOpenWhenDone && fView != nullptr) fView->Show();
            return true;
        }
        if (message == 'Cncl') {
            name.Clear();
            return false;
        }
    }
}

// Takes over data. The block holds it until the entry does, so it is disposed of if making the
// entry throws. The table handed back belongs to the entry: callers may set further attributes
// through it, but only while the entry is in the notebook.
SStringAVTable* VavArer::AddContent(OSType type, Handle data, const SString& name, const SString& comments)
{
    StHandleBlock owned(data);
    auto entry = std::make_unique<VavArerEntry>(fWorkspace);
    entry->SetType(type);
    entry->SetData(owned.Release());
    const UInt32 now = QyGetDateTime();
    Str255 date, time;
    DateString(now, shortDate, date);
    TimeString(now, true, time);
    entry->SetValue(SString(kSB_AttrName), name);
    // These are Pascal strings: the first byte is the length and the characters follow. A date of
    // 8 characters has 8 in date[0] and its text from date + 1.
    entry->SetValue(SString(kSB_AttrDate), SString(reinterpret_cast<const char*>(date + 1), date[0]));
    entry->SetValue(SString(kSB_AttrTime), SString(reinterpret_cast<const char*>(time + 1), time[0]));
    entry->SetValue(SString(kSB_AttrComments), comments);
    VavArerEntry* added = entry.release();
    // Added only when its attributes are complete, because the view is told of the new entry at
    // once.
    AddItem(added);
    return &added->GetAttributes();
}

SStringAVTable* VavArer::AddItem(const SString& text, SString& name)
{
    // The dialog lets the person edit the text, so it works on a copy, and that edited copy is
    // stored.
    SString copy(text), comments;
    if (!GetName(name, comments, false, &copy)) return nullptr;
    return AddContent('Text', VavHandleOfBytes(copy.Data(), copy.Length()), name, comments);
}

SStringAVTable* VavArer::AddItem(const SStringTable& table, SString& name)
{
    // An empty table is turned away before the dialog, so nobody names something that will not be
    // stored.
    if (table.GetNRows() <= 0) return nullptr;
    SString comments;
    if (!GetName(name, comments, false, nullptr)) return nullptr;
    // TableToData needs a table it may change, while the caller's is const.
    SStringTable copy;
    copy.CopyArray(table);
    return AddContent('Tabl', TableToData(copy), name, comments);
}

// The list is turned into a handle only after the dialog is confirmed, so a cancel leaves nothing
// to dispose of.
SStringAVTable* VavArer::AddItem(PicList* list, SString& name)
{
    if (list == nullptr) return nullptr;
    SString comments;
    if (!GetName(name, comments, false, nullptr)) return nullptr;
    return AddContent('TPic', list->ConvertToHandle(), name, comments);
}

// The caller keeps its picture and the entry gets a copy. Null is turned away before the dialog,
// and the two overloads below end here.
SStringAVTable* VavArer::AddItem(Picture** picture, SString& name)
{
    if (picture == nullptr) return nullptr;
    SString comments;
    if (!GetName(name, comments, false, nullptr)) return nullptr;
    return AddContent('PICT', CopyOf(reinterpret_cast<Handle>(picture)), name, comments);
}

SStringAVTable* VavArer::AddItem(Pic* pic, SString& name)
{
    if (pic == nullptr) return nullptr;
    return AddItem(pic->GetPicHandle(), name);
}

// Draws an item of whatever kind into one new picture and stores that. The overload is chosen by
// the pointer's declared type, so a PicList passed as a PicItem is stored as a single 'PICT' and
// not as tiles.
SStringAVTable* VavArer::AddItem(PicItem* item, SString& name)
{
    if (item == nullptr) return nullptr;
    Rect bounds = item->BoundingRect(false);
    std::unique_ptr<Pic> pic(item->MakeNewPic(bounds));
    return AddItem(pic.get(), name);
}

// The entry stays with the notebook, so the pointer holds only until that entry is deleted. An
// index out of range leaves the caller's pointer unchanged.
bool VavArer::GetItem(SInt32 index, VavArerEntry*& entry) const
{
    if (index < 0 || index >= GetCount()) return false;
    entry = fEntries[static_cast<size_t>(index)].get();
    return true;
}

// Takes over the entry and answers its index. While loading, neither view nor workspace is told:
// the view hears once at the end, and opening a file does not mark it modified.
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

// Erasing destroys the entry with its data, so pointers to it or to its attribute table are dead
// afterwards, and later entries move down by one. An index out of range does nothing and leaves
// the workspace unmodified.
void VavArer::DeleteItem(SInt32 index)
{
    if (index < 0 || index >= GetCount()) return;
    fEntries.erase(fEntries.begin() + index);
    Changed();
}

// The target counts in the list as it is after the move. Moving 0 to 2 in A, B, C, D first leaves
// B, C, D and then gives B, C, A, D. Both indexes must be in range, so the insertion cannot run
// past the end.
void VavArer::MoveItem(SInt32 from, SInt32 to)
{
    if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount()) return;
    auto entry = std::move(fEntries[static_cast<size_t>(from)]);
    fEntries.erase(fEntries.begin() + from);
    fEntries.insert(fEntries.begin() + to, std::move(entry));
    Changed();
}

void VavArer::StreamTo(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("VavArer."), SString());
    stream << kVavArerStreamVersion << GetCount();
    for (auto& entry : fEntries) entry->StreamTo(stream);
}

// Appends what it reads to the entries already there. Entries read before a throw stay in the
// notebook.
void VavArer::StreamFrom(LStream& stream)
{
    // Resets the flag on a throw as well; left set, it would keep later additions from reaching
    // the view and the workspace.
    struct StLoading {
        VavArer& book;
        explicit StLoading(VavArer& b) : book(b) { book.fLoading = true; }
        ~StLoading() { book.fLoading = false; }
    } loading(*this);
    SInt32 version = 0, count = 0;
    stream >> version;
    // Versions from 1 up to the current one are read; newer ones are refused because their layout
    // is not known here.
    if (version <= 0 || version > kVavArerStreamVersion) Throw_(err_BadStreamData);
    stream >> count;
    // Checks the count against the room it would need: with 120 bytes left, 10 entries are
    // possible and 11 are refused. A damaged count is thus caught before an entry is made.
    if (count > VavBytesLeft(stream) / kMinEntryBytes) Throw_(err_BadStreamData);
    for (SInt32 i = 0; i < count; ++i) {
        // The entry is held here until it has been read whole, so a throw deletes it and no
        // half-read entry is added.
        auto entry = std::make_unique<VavArerEntry>(fWorkspace);
        entry->StreamFrom(stream);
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

// Like StreamFrom, appends to the entries already held. It is false only without an element; a
// notebook without entries still counts as read.
bool VavArer::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr) return false;
    fLoading = true;
    try {
        SXMLElement* child = nullptr;
        while (element->GetNextUnreadElement(kXMLEntry, child) != nullptr) {
            auto entry = std::make_unique<VavArerEntry>(fWorkspace);
            // The answer is not used: an entry whose content is missing keeps its place with its
            // name, date and comments.
            entry->StreamFromXML(child);
            AddItem(entry.release());
        }
    } catch (...) {
        // The flag must be cleared before the exception leaves, or later additions would go
        // unreported.
        fLoading = false;
        throw;
    }
    fLoading = false;
    if (fView != nullptr) fView->BookChanged();
    return true;
}
