#pragma once
// A document of named records of one kind, kept sorted by name and unique
// without regard to case, shown in two windows: a list window for browsing
// and an editor window where the selected record's fields are edited next to
// the record list. The payload of a record, its editor fields and its byte
// form belong to subclasses.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LDocument.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/PanesAndViews/SWindowBounds.h"  // CheckIfRectOnscreen
#include "SClass/Strings/SString.h"

#include <string>
#include <vector>

class SCommonStreamIO;
class SEditListView;
class SHandleStream;
class SRecListWindow;
class SXMLElement;
class LView;

// An XML element kept exactly as read by an owner that does not interpret
// it yet: its text, the element and everything in it (content included)
// marked read; and a new element (the caller's) parsed back from the text,
// null when the text does not parse.
void KeepXMLElement(SXMLElement* element, SString& text);
SXMLElement* RestoreXMLElement(const SString& text);

// Placement of the list window and the editor window (20 bytes; host order
// in memory, big-endian in files).
struct SRecListPersistanceRec {
    Rect listWindow;     // content rectangle, global coordinates
    Rect editorWindow;
    UInt32 flags;        // kListWindowVisible, kEditorWindowVisible, kEditStateSet
};
static_assert(sizeof(SRecListPersistanceRec) == 20);

// The same placement without flags, for first positions (never in files).
struct SRecListBoundsRec {
    Rect listWindow;
    Rect editorWindow;
    Boolean listVisible;
    Boolean editorVisible;
};


// Rows by name, case ignored, runs of digits by value.
class RecListComparator : public SListNameComparator {
public:
    LComparator* Clone() override { return new RecListComparator; }
};

class SRecListDocument : public LDocument, public LListener, public SListData {
public:
    enum : UInt32 {
        kListWindowVisible = 1,
        kEditorWindowVisible = 2,
        kEditStateSet = 16
    };
    enum : UInt8 {
        kBrowsing = 0,
        kEditorChosen = 1,
        kEditing = 2
    };
    // Commands of the record buttons (their pane IDs).
    enum : CommandT {
        cmd_AddRecord = 'Add ',
        cmd_DuplicateRecord = 'Dupl',
        cmd_RemoveRecords = 'Remv',
        cmd_DoIt = 'DoIt',
        cmd_Mode = 'Mode'
    };
    // String list 145: item 3 the default record name, item 7 the suffix of
    // duplicated names.
    static constexpr SInt16 kRecListStrings = 145;
    static constexpr SInt16 kDefaultNameIndex = 3;
    static constexpr SInt16 kDuplicateSuffixIndex = 7;

    explicit SRecListDocument(LCommander* super = nullptr);
    ~SRecListDocument() override;
    SRecListDocument(const SRecListDocument&) = delete;
    SRecListDocument& operator=(const SRecListDocument&) = delete;

    // ---- creation ----
    // Builds the list window (no content views) and the editor window.
    virtual void FinishCreateSelf(SInt16 listID, SInt16 editorID, SInt16 nEditorViews);

    // ---- the current record ----
    virtual void InitRecord();
    virtual void DoIt();
    virtual void SetDirty(bool dirty) { fDirty = dirty; }
    virtual bool IsDirty() const { return fDirty; }
    virtual void PostCheckForDrops() {}
    virtual bool DoRecListSave() { return true; }

    // ---- all records as one handle ----
    // Adds the records of such a handle (not taken over); sizes that
    // disagree are a failed check. An empty or null handle adds nothing.
    virtual void SetData(Handle data);
    virtual void ResetWindowInfo();
    // A new handle the caller owns: u32 big-endian length of the rest, then
    // every record as PackRecord wrote it. Unnamed rows are written under a
    // generated name unique against the rows and every name written.
    virtual Handle GetData(SCommonStreamIO* stream = nullptr);
    virtual void PackRecord(Handle data) = 0;
    // Fills the current record from data; returns the bytes consumed.
    virtual SInt32 UnpackRecord(char* data, SInt32 length) = 0;

    // ---- text export and import ----
    virtual void ColumnHeaders(SString& text) { text.Assign("\r"); }
    virtual Handle Export();
    virtual void Import(Handle text);
    virtual void ExportRow(SHandleStream&) {}
    virtual SInt32 ImportRow(SHandleStream&) { return 0; }

    virtual SInt16 GetNRecords() const { return static_cast<SInt16>(CountVisibleElements()); }
    virtual bool ValidRecordData(Handle) { return true; }

    // ---- adding, naming, storing, removing ----
    virtual void AddRecord(bool isNew, SInt16 kind);
    virtual void InitializeRecord() {}
    virtual void MakeDuplicateRowName(const SString& from, SString& to);
    // The row where a record of that name belongs; the name gets -1, -2 ...
    // when taken (strict: even when only one row bears it).
    virtual SInt32 EnsureUnique(SString& name, bool strict);
    // Stores the editor's fields over the row of the current record; the
    // row stored or -1.
    virtual SInt32 UpdateRecord(bool clearAfter);
    virtual void ClearRecordBuffer();
    virtual DataListElement CurRecord() const { return fRecordBuffer; }
    // The record list renamed the current record's row.
    virtual void SetCurRecordName(const SString& name) { SetListElementName(fRecordBuffer, name); }
    virtual SInt16 GetRecord(SInt32 row);
    virtual SInt16 GetRecord(SInt32 row, DataListElement& e) const;
    virtual void SetRecord(SInt32 row);
    virtual void InsertRecord(SInt32 row);
    virtual void InsertRecord(SInt32 row, DataListElement& e);
    virtual void InsertRecord(DataListElement& e);
    virtual void ReplaceRecord(SInt32 row, DataListElement& e);
    virtual void DeleteSelection();
    void DeleteRecord(SInt32 row) override;

    // ---- states and windows ----
    virtual void DoModalDlog(SInt16 dialogID);
    virtual void ModelessEditor(bool loadSelection);
    virtual void FloatingBrowser(bool show);
    virtual UInt8 GetEditState() const { return fEditState; }
    virtual bool NameExists(const SString& name) const;
    virtual void ClearFields() { WriteFields(true); }
    virtual void GetDefaultRowName(SString& name);
    virtual SInt16 GetCurType() const;
    virtual void SetWantsKeyNav(bool wants) { fWantsKeyNav = wants; }
    virtual bool WantsKeyNav() const { return fWantsKeyNav; }
    virtual void Select();
    virtual void Show();
    virtual void Hide();
    virtual void GetSRecListBoundsRec(SRecListBoundsRec& rec) const;
    virtual void SetSRecListBoundsRec(const SRecListBoundsRec& rec);
    virtual void GetSRecListPersistanceRec(SRecListPersistanceRec& rec);
    virtual void SetSRecListPersistanceRec(const SRecListPersistanceRec& rec, bool restoreVisibility);
    virtual SRecListWindow* GetListWindow() const { return fWindow; }
    virtual SRecListWindow* GetEditorWindow() const { return fEditorWindow; }

    // ---- records in menus (flag kListInMenus) ----
    // Returns the item count (0 for no menu).
    virtual SInt16 FillMenu(MenuRef menu);
    virtual bool NthPopupItem(SInt32 n, SString& name);
    virtual void SetMenuItemFlag(bool listed);
    virtual bool TestMenuItemFlag() const { return (fRecordBuffer.flags & kListInMenus) != 0; }

    // ---- hooks ----
    virtual void ValueChanged() {}
    virtual void ClearUndoBuffer() {}
    virtual bool ControlsDrags() { return false; }
    virtual void ListDragReceive(DragReference) {}
    virtual bool ListItemIsAcceptable(DragReference, ItemReference) { return false; }
    virtual void WriteFields(bool clear) = 0;
    virtual void ReadFields() = 0;
    virtual void LinkTextFieldsToEditList(SEditListView* list) = 0;
    virtual void AddDragInfo(SInt32 row, DragReference drag, ItemReference item) = 0;
    virtual LView* GetScrollView() = 0;
    // After SetData: how many records were dropped because a record of
    // their name was already present (the editor tells the person once).
    virtual void RecordsSkipped(SInt32) {}

    // The binary form of an editor's records: the milestone, then the
    // record-list handle (GetData) as one block.
    void WriteRecordBlock(SCommonStreamIO& stream, const char* milestone);
    // The editor window's rectangle and open state from the "WindowPosition"
    // child of an editor's XML element (marked read); false when none.
    static bool ReadXMLWindowPosition(SXMLElement* element, Rect& editorWindow, bool& open);
    // Applies what ReadXMLWindowPosition read: the editor window's rectangle,
    // opened again when it was open.
    void ApplyXMLWindowPosition(const Rect& editorWindow, bool open);
    // The editor window at the top right of the main screen, the list window
    // at its bottom left, both inset from its edges (the top below the menu
    // bar by topInset).
    void PlaceWindowsInScreenCorners(SInt16 topInset, SInt16 inset);

    // ---- placement record in file order ----
    static void SwapPersistanceRecBigToHost(SRecListPersistanceRec& rec);
    static void SwapPersistanceRecHostToBig(SRecListPersistanceRec& rec)
    {
        SwapPersistanceRecBigToHost(rec);
    }

    // ---- commander and listener ----
    Boolean ObeyCommand(CommandT command, void* param) override;
    void ListenToMessage(MessageT message, void* param) override;
    Boolean AttemptQuitSelf(SInt32 saveOption) override;

    bool IsBeingDestroyed() const { return fBeingDestroyed; }

protected:
    void TakeOffDuty() override;
    // The record list of the editor window (null without one).
    SEditListView* EditorList() const;
    void SetEditState(UInt8 state) { fEditState = state; }
    // The rectangle of a window's content in global coordinates.
    static Rect ContentRect(SRecListWindow* window);
    static bool IsWindowVisible(SRecListWindow* window);

    SRecListWindow* fWindow = nullptr;
    SRecListWindow* fEditorWindow = nullptr;
    UInt8 fEditState = kEditorChosen;
    DataListElement fRecordBuffer{};
    UInt32 fSpare = 0;
    bool fDirty = false;
    bool fBeingDestroyed = false;
    bool fWantsKeyNav = false;
    // The placement given while the windows are not built yet, returned as
    // given until they are.
    SRecListPersistanceRec fPlacement{};
};

// Keeps the current record across an operation that loads other records:
// reloads its row afterwards, or clears the buffer when its name was in no
// row.
class StCurRecordSaver {
public:
    explicit StCurRecordSaver(SRecListDocument* document);
    ~StCurRecordSaver();
    StCurRecordSaver(const StCurRecordSaver&) = delete;
    StCurRecordSaver& operator=(const StCurRecordSaver&) = delete;

private:
    SRecListDocument* fDocument;
    SInt32 fRow;
};

// A record-list document whose records are kept exactly as stored, for the
// editors that do not interpret their records yet: the record-list handle
// of the binary workspace and the record elements of its XML, each written
// back as it was read. Its placement is kept as given.
class SKeptRecListDocument : public SRecListDocument {
public:
    explicit SKeptRecListDocument(LCommander* super = nullptr) : SRecListDocument(super) {}

    // GetData: a copy of the handle last set (an empty list when none).
    // SetData copies (null: no records).
    Handle GetData(SCommonStreamIO* stream = nullptr) override;
    void SetData(Handle data) override;
    // True when the handle's first field is its size minus 4.
    static bool IsRecordListHandle(Handle data);
    // The editor window's title (its window comes with the editor).
    const SString& GetWindowTitle() const { return fWindowTitle; }

    void PackRecord(Handle) override {}
    SInt32 UnpackRecord(char*, SInt32 length) override { return length + 4; }
    void WriteFields(bool) override {}
    void ReadFields() override {}
    void LinkTextFieldsToEditList(SEditListView*) override {}
    void AddDragInfo(SInt32, DragReference, ItemReference) override {}
    LView* GetScrollView() override { return nullptr; }

protected:
    // Binary form: the milestone, then the handle as one block. Reading
    // throws on a block cut short; the handle is returned unkept (caller
    // owns it, null for none).
    void WriteRecordData(SCommonStreamIO& stream, const char* milestone) { WriteRecordBlock(stream, milestone); }
    static Handle ReadRecordBlock(SCommonStreamIO& stream);
    // XML form: an element named name holding "WindowPosition" (the editor
    // window's placement), then the record elements kept, each written back
    // exactly as it was read. Reading takes "WindowPosition" into the
    // placement and keeps every unread child named recordName (marked read).
    SXMLElement* RecordsToXML(const char* name);
    bool RecordsFromXML(SXMLElement* element, const char* recordName);
    SInt32 GetKeptRecordCount() const { return static_cast<SInt32>(fRecordElements.size()); }
    // The title becomes name + suffix.
    void SetWindowTitle(const SString& name, const char* suffix)
    {
        fWindowTitle.Assign(name);
        fWindowTitle.Append(suffix);
    }

    std::string fRecordData;               // empty: none set
    std::vector<SString> fRecordElements;  // the record elements' text
    SString fWindowTitle;
};
