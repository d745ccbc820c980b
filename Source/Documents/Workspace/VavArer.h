#pragma once
// The workspace's notebook: saved copies of texts, tables and pictures,
// each with a name, the date and time it was added and comments. The
// notebook is stored with the workspace, in binary and in XML.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SStringAVTable.h"

#include <memory>
#include <vector>

class FWorkspace;
class LStream;
class Pic;
class PicItem;
class PicList;
class SStringTable;
struct Picture;
class SCommonStreamIO;
class SXMLElement;
class VavArerEntry;

// What the notebook asks of its window controller (the windows layer's).
class INotebookView {
public:
    virtual ~INotebookView() = default;
    // Shows and selects the window.
    virtual void Show() = 0;
    // The notebook changed / an entry was added at index.
    virtual void BookChanged() = 0;
    virtual void BookItemAdded(SInt32 index) = 0;
    // The window's global bounds and the size of its list pane.
    virtual void GetWindowInfo(Rect& bounds, SInt32& paneSize) const = 0;
    virtual void SetWindowInfo(Rect bounds, SInt32 paneSize) = 0;
};

// Opens a tiled-picture entry in a window again, on the panel it was
// stored from (the windows layer installs it; the default opens nothing).
class INotebookEntryWindows {
public:
    virtual ~INotebookEntryWindows() = default;
    virtual void OpenEntry(VavArerEntry& entry, FWorkspace* workspace) = 0;
};
using NotebookEntryWindows = ServiceSlot<INotebookEntryWindows>;

constexpr SInt32 kVavArerStreamVersion = 1;
// The type of an entry whose kind is not known.
constexpr OSType kVavArerNoType = 0xFFFFFFFFu;

// Attribute keys of an entry.
extern const char* const kSB_AttrName;        // "Name"
extern const char* const kSB_AttrDate;        // "Date"
extern const char* const kSB_AttrTime;        // "Time"
extern const char* const kSB_AttrComments;    // "Comments"
extern const char* const kSB_AttrMovie;       // "Movie"
extern const char* const kSB_AttrFrame;       // "Frame"
extern const char* const kSB_AttrNFrames;     // "#Frames"
extern const char* const kSB_AttrTPName;      // "TiledPictName"
extern const char* const kSB_AttrTPGroup;     // "TiledPictGroup"
extern const char* const kSB_AttrTPInfo;      // "TiledPictInfo"

// One notebook entry: 'Text' (the text's bytes), 'Tabl' (a string table's
// binary form), 'TPic' (a picture list's handle form) or 'PICT' (a picture).
class VavArerEntry {
public:
    explicit VavArerEntry(FWorkspace* workspace);
    virtual ~VavArerEntry();
    VavArerEntry(const VavArerEntry&) = delete;
    VavArerEntry& operator=(const VavArerEntry&) = delete;

    // XML: "Entry" with "type", the "Attributes" child, then the data child.
    // Reading answers whether data was set.
    virtual bool StreamFromXML(SXMLElement* element);
    virtual SXMLElement* StreamToXML();

    OSType GetType() const { return fType; }
    void SetType(OSType type) { fType = type; }
    // The data stays the entry's (null: none).
    Handle GetData() const { return fData; }
    // The entry takes the handle over; the old data is freed.
    void SetData(Handle data);
    bool GetValue(const SString& key, SString& value) const;
    void SetValue(const SString& key, const SString& value);
    SStringAVTable& GetAttributes() { return fAttributes; }
    // The attribute table's size plus the data's byte count.
    SInt32 GetSize() const;
    // The cached natural display rectangle ((0,0,0,0): not known yet).
    // Computed by kind on first use and cached.
    Rect GetEntryRect();
    void SetEntryRect(const Rect& r) { fRect = r; }
    // Draws the entry fitted into frame in the current port (a text sets the
    // cached rectangle to the part it used).
    void Render(Rect& frame);
    // 'Copy', 'Save', 'Exec' or 'Prin' by kind; true when it was done (a
    // sound then plays). A tiled picture opens in its batch-output window
    // for every command.
    bool DoOutput(UInt32 command);

    // Scales r down to fit f, keeping its proportions, and centres it.
    static void AdjustRect(Rect& r, const Rect& f);
    // The picture a 'TPic' entry shows: number "Frame" of the list, the
    // first one when that is out of range; null without one.
    static SInt32 ChosenFrame(VavArerEntry& entry, SInt32 count);

    // Binary: type, data length (-1: no data), data, attribute table.
    void StreamTo(SCommonStreamIO& stream);
    void StreamFrom(LStream& stream);

private:
    bool OutputPicture(UInt32 command);
    bool OutputTiles(UInt32 command);
    bool OutputTable(UInt32 command);
    bool OutputText(UInt32 command);

    OSType fType = kVavArerNoType;
    Rect fRect{0, 0, 0, 0};
    Handle fData = nullptr;
    SStringAVTable fAttributes;
    FWorkspace* fWorkspace;
};

class VavArer {
public:
    static constexpr const char* kXMLElementName = "VavArer";

    VavArer();
    virtual ~VavArer();
    VavArer(const VavArer&) = delete;
    VavArer& operator=(const VavArer&) = delete;

    // Null: false and nothing read. Otherwise appends one entry per unread
    // "Entry" child; true.
    virtual bool StreamFromXML(SXMLElement* element);
    // "VavArer" of "Entry" children; the caller owns it.
    virtual SXMLElement* StreamToXML();

    SInt32 GetCount() const { return static_cast<SInt32>(fEntries.size()); }
    // 0-based; false outside the list.
    bool GetItem(SInt32 index, VavArerEntry*& entry) const;
    // Takes the entry over; unless loading, tells the window and marks the
    // workspace modified. Answers the new 0-based index.
    SInt32 AddItem(VavArerEntry* entry);
    void DeleteItem(SInt32 index);
    void MoveItem(SInt32 from, SInt32 to);

    // The name dialog (layout 201): true when accepted, with name, comments
    // and (when given) text as the person left them; cancel clears name.
    bool GetName(SString& name, SString& comments, bool editing, SString* text);
    // Content: asks for the name, then appends a new entry. The entry's
    // attribute table, or null when nothing was added (empty content, or the
    // dialog cancelled).
    SStringAVTable* AddItem(const SString& text, SString& name);
    SStringAVTable* AddItem(const SStringTable& table, SString& name);
    SStringAVTable* AddItem(PicList* list, SString& name);
    SStringAVTable* AddItem(Picture** picture, SString& name);
    SStringAVTable* AddItem(Pic* pic, SString& name);
    SStringAVTable* AddItem(PicItem* item, SString& name);
    // The dialog's "open the notebook when done" box, for the whole program.
    static bool fVavArerOpenWhenDone;

    // Binary: version (1), count, entries. A version outside 1 .. 1, a
    // count beyond the bytes left or a short entry throws err_BadStreamData;
    // the entries read before stay.
    void StreamTo(SCommonStreamIO& stream);
    void StreamFrom(LStream& stream);

    FWorkspace* GetWorkspace() const { return fWorkspace; }
    void SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }
    // The window controller registers itself; the notebook owns it.
    INotebookView* GetView() const { return fView; }
    void SetView(INotebookView* view) { fView = view; }
    bool IsLoading() const { return fLoading; }

private:
    void Changed();
    SStringAVTable* AddContent(OSType type, Handle data, const SString& name, const SString& comments);

    std::vector<std::unique_ptr<VavArerEntry>> fEntries;
    INotebookView* fView = nullptr;
    FWorkspace* fWorkspace = nullptr;
    bool fLoading = false;
};
