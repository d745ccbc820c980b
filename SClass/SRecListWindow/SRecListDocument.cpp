/*
 * Keeps a sorted list of named records in step with a list window and an editor window. Rows,
 * editor fields and the packed handle exchange records through one shared buffer, fRecordBuffer:
 * GetRecord loads it from a row, ReadFields and WriteFields trade it with the editor, and
 * PackRecord and UnpackRecord trade it with bytes. Find gives the sorted position of a name, which
 * the naming and inserting methods share. Pending edits have to be stored with UpdateRecord before
 * the selection, the windows or the buffer change. fEditState decides which window Select, Show
 * and Hide act on.
 */
#include "SClass/SRecListWindow/SRecListDocument.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/SRecListWindow/SEditListView.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Strings/SXMLWPElement.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <bit>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// Works on the unsigned value, so a negative number does not drag its sign bits through the right
// shift: 0xFF80 gives 0x80FF, and 0x1234 gives 0x3412.
int16_t RecListSwap16(int16_t v)
{
    uint16_t u = static_cast<uint16_t>(v);
    return static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
}

void RecListSwapRect(Rect& r)
{
    r.top = RecListSwap16(r.top);
    r.left = RecListSwap16(r.left);
    r.bottom = RecListSwap16(r.bottom);
    r.right = RecListSwap16(r.right);
}

}  // namespace

// Swapping twice gives the first value back, so the host-to-big direction can call this same
// function. On a big-endian host the record is left as it is.
void SRecListDocument::SwapPersistanceRecBigToHost(SRecListPersistanceRec& rec)
{
    if constexpr (std::endian::native == std::endian::big)
        return;
    // Each rectangle is four separate 16-bit numbers and must be swapped field by field, while
    // flags is one 32-bit number swapped whole.
    RecListSwapRect(rec.listWindow);
    RecListSwapRect(rec.editorWindow);
    rec.flags = __builtin_bswap32(rec.flags);
}

// ---- elements kept as read ------------------------------------------------------------

namespace {

// The text fetched is thrown away; GetContent is called for its effect of marking the content
// read. The recursion does the same for nested elements at every depth.
void RecListMarkContentRead(SXMLElement* element)
{
    SString content;
    element->GetContent(content);
    for (SInt32 i = 0, n = element->GetElementCount(); i < n; ++i) {
        if (SXMLElement* child = element->GetElementAt(i))
            RecListMarkContentRead(child);
    }
}

}  // namespace

void KeepXMLElement(SXMLElement* element, SString& text)
{
    element->StreamTo(text);
    element->SetAllRead();
    RecListMarkContentRead(element);
}

SXMLElement* RestoreXMLElement(const SString& text)
{
    // Held by unique_ptr so that a failed parse deletes the half-built element; release hands it
    // to the caller only after success.
    auto element = std::make_unique<SXMLElement>();
    SString copy(text);
    if (!element->StreamFrom(copy))
        return nullptr;
    return element.release();
}



// ---- the document ----------------------------------------------------------------------

namespace {

// Also true for inverted rectangles. The all-zero rectangle ContentRect returns for a missing
// window counts as empty, so the placement setters leave the window where it is.
bool RecListRectEmpty(const Rect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// The pointers in e are left dangling, so the caller must blank the record afterwards, as SetData
// does with InitRecord.
void RecListFreeHandles(DataListElement& e)
{
    if (e.payload)
        SMemoryManager::MyDisposeHandle(e.payload);
    if (e.milestones)
        SMemoryManager::MyDisposeHandle(e.milestones);
}

// A name as the comparison of written names sees it: upper-cased ASCII.
std::string RecListUpperName(const SString& name)
{
    std::string s(name.Data(), static_cast<size_t>(name.Length()));
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Writes the highest byte first whatever the host's order: 258, or 0x00000102, becomes the bytes
// 0, 0, 1, 2.
void RecListPutBig32(char* p, UInt32 v)
{
    p[0] = static_cast<char>(v >> 24);
    p[1] = static_cast<char>(v >> 16);
    p[2] = static_cast<char>(v >> 8);
    p[3] = static_cast<char>(v);
}

UInt32 RecListBig32(const char* p)
{
    // Read as unsigned bytes, since a plain char of 0x80 or more could sign-extend and spoil the
    // higher bytes of the sum.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (UInt32(u[0]) << 24) | (UInt32(u[1]) << 16) | (UInt32(u[2]) << 8) | UInt32(u[3]);
}

}  // namespace

SRecListDocument::SRecListDocument(LCommander* super) : LDocument(super)
{
    InitRecordBuffer(fRecordBuffer);
    // The comparator and the sorted mode belong together: Find can then tell where a missing name
    // belongs, and the inserting methods rely on that position.
    SetComparator(new RecListComparator, true);
    SetKeepSorted(true);
}

SRecListDocument::~SRecListDocument()
{
    // Set before anything is torn down, so that a DeleteSelection reached from here on does not
    // add a fresh record to the emptied list.
    fBeingDestroyed = true;
    // The windows go while the rows they show are still here.
    delete fEditorWindow;
    fEditorWindow = nullptr;
    delete fWindow;
    fWindow = nullptr;
    InitRecordBuffer(fRecordBuffer);
    // Removes from the end so that no remaining row changes its number. Overrides in subclasses
    // are not reached from a destructor, so anything a subclass must do for its rows belongs in
    // its own destructor.
    while (CountVisibleElements() > 0)
        SRecListDocument::DeleteRecord(CountVisibleElements() - 1);
}

void SRecListDocument::FinishCreateSelf(SInt16 listID, SInt16 editorID, SInt16 nEditorViews)
{
    // Each window is created and then initialized with the same ID it was built from. Until both
    // exist, the placement calls work on fPlacement instead of on windows.
    fWindow = SRecListWindow::CreateWindow(listID, 0, this);
    AssertMsg_(fWindow != nullptr, "fWindow");
    fWindow->Init(this, listID);
    fEditorWindow = SRecListWindow::CreateWindow(editorID, nEditorViews, this);
    AssertMsg_(fEditorWindow != nullptr, "fEditorWindow");
    fEditorWindow->Init(this, editorID);
}

SEditListView* SRecListDocument::EditorList() const
{
    return fEditorWindow != nullptr ? fEditorWindow->GetEditListView() : nullptr;
}

// Blanks the buffer and must not dispose the handles it names: SetData calls this right after a
// row has taken them over, and frees them itself when no row has.
void SRecListDocument::InitRecord()
{
    InitRecordBuffer(fRecordBuffer);
}

void SRecListDocument::ClearRecordBuffer()
{
    InitRecordBuffer(fRecordBuffer);
}

void SRecListDocument::DoIt()
{
    if (IsDirty())
        UpdateRecord(false);
}

void SRecListDocument::TakeOffDuty()
{
    // Stores pending edits when the document leaves the chain of command. This works only while
    // the editor window is still visible, because UpdateRecord stores nothing otherwise.
    if (IsDirty())
        UpdateRecord(false);
}

Boolean SRecListDocument::AttemptQuitSelf(SInt32)
{
    // Quitting is allowed whatever the save option says; the window belonging to the current state
    // is only hidden, not deleted.
    Hide();
    return true;
}

void SRecListDocument::ListenToMessage(MessageT message, void* param)
{
    // The record buttons send their command numbers as messages, so clicks and menu commands take
    // the same path through ObeyCommand.
    ObeyCommand(static_cast<CommandT>(message), param);
}

Boolean SRecListDocument::ObeyCommand(CommandT command, void* param)
{
    switch (command) {
    case cmd_AddRecord:
        AddRecord(true, 0);
        return true;
    case cmd_DuplicateRecord:
        AddRecord(false, 0);
        return true;
    case cmd_RemoveRecords:
        DeleteSelection();
        return true;
    case cmd_DoIt:
        DoIt();
        return true;
    case cmd_Mode:
        // Toggles between the two windows. The pending state kEditorChosen counts as not editing,
        // so the first toggle from it opens the editor.
        if (fEditState == kEditing)
            FloatingBrowser(true);
        else
            ModelessEditor(true);
        return true;
    case cmd_Close:
        if (fEditorWindow != nullptr)
            fEditorWindow->Close();
        return true;
    case cmd_Save:
        return DoRecListSave();
    case cmd_Clear:
        if (fEditorWindow != nullptr)
            fEditorWindow->ClearFields();
        return true;
    default:
        return LDocument::ObeyCommand(command, param);
    }
}

// ---- names -----------------------------------------------------------------------------

bool SRecListDocument::NameExists(const SString& name) const
{
    bool found = false;
    Find(name, found);
    return found;
}

void SRecListDocument::GetDefaultRowName(SString& name)
{
    name.Assign(kRecListStrings, kDefaultNameIndex);
}

SInt32 SRecListDocument::EnsureUnique(SString& name, bool strict)
{
    bool found = false;
    SInt32 row = Find(name, found);
    if (!found)
        return row;
    // A name that one row alone bears passes when not strict, so a record already in the list can
    // keep its own name.
    SInt32 exact = CountEntries(name.PStr());
    if (exact == 0 || (exact == 1 && !strict))
        return row;
    // The row is looked up again after each change, because the new name may sort elsewhere. With
    // "Foo" and "Foo-1" taken, a strict call for "Foo" ends with "Foo-2" and the row where that
    // belongs.
    do {
        name.IncrementName();
        row = Find(name, found);
    } while (found);
    return row;
}

void SRecListDocument::MakeDuplicateRowName(const SString& from, SString& to)
{
    to.Assign(from);
    SString suffix;
    suffix.Assign(kRecListStrings, kDuplicateSuffixIndex);
    // The suffix's bytes as a C string (the string's buffer need not end
    // in a NUL).
    const std::string suffixText(suffix.Data(), static_cast<size_t>(suffix.Length()));
    // A name that already ends in the suffix does not get it twice, so a duplicate of a duplicate
    // differs only by the number added below.
    if (suffixText.empty() || !from.EndsWith(suffixText.c_str()))
        to.Append(suffix);
    while (NameExists(to))
        to.IncrementName();
}

// ---- rows ------------------------------------------------------------------------------

SInt16 SRecListDocument::GetRecord(SInt32 row)
{
    GetNthVisibleElement(row, fRecordBuffer);
    return fRecordBuffer.kind;
}

SInt16 SRecListDocument::GetRecord(SInt32 row, DataListElement& e) const
{
    GetNthVisibleElement(row, e);
    return e.kind;
}

void SRecListDocument::SetRecord(SInt32 row)
{
    SetNthVisibleElement(row, fRecordBuffer);
}

void SRecListDocument::InsertRecord(SInt32 row)
{
    InsertRecord(row, fRecordBuffer);
}

void SRecListDocument::InsertRecord(SInt32 row, DataListElement& e)
{
    // Rows count from 0 but array items from 1, so row 0 is item 1. The row takes over the handles
    // in e, and the caller must not dispose them afterwards.
    InsertItemsAt(1, row + 1, &e);
    for (SRecListWindow* w : {fWindow, fEditorWindow}) {
        if (w != nullptr && w->GetEditListView() != nullptr)
            w->GetEditListView()->RecomputeSizes();
    }
}

// Renames e itself when its name is taken, so the caller can read the name finally used from e.
void SRecListDocument::InsertRecord(DataListElement& e)
{
    SString name(e.name);
    SInt32 row = EnsureUnique(name, true);
    SetListElementName(e, name);
    InsertRecord(row, e);
}

void SRecListDocument::ReplaceRecord(SInt32 row, DataListElement& e)
{
    SetNthVisibleElement(row, e);
}

void SRecListDocument::DeleteRecord(SInt32 row)
{
    SListData::DeleteRecord(row);
}

SInt32 SRecListDocument::UpdateRecord(bool clearAfter)
{
    AssertMsg_(fEditorWindow != nullptr, "editWindow");
    // A hidden editor has nothing to store. The dirty flag and the buffer are left untouched on
    // this path, unlike on the one below.
    if (!fEditorWindow->IsVisible())
        return -1;
    SInt32 stored = -1;
    const bool anySelected = AnySelected();
    if (anySelected) {
        ReadFields();
        bool found = false;
        // The target row is found by the name ReadFields put in the buffer, not by the selection.
        // When no row bears that name, nothing is stored and the result stays -1.
        SInt32 row = Find(fRecordBuffer.name, found);
        if (found) {
            // The selected flag lives in the row's own flags, so it is copied from the row first;
            // otherwise storing the buffer could change what is selected.
            if (TestSelected(row))
                fRecordBuffer.flags |= kListSelected;
            else
                fRecordBuffer.flags &= static_cast<UInt16>(~kListSelected);
            SetRecord(row);
            stored = row;
        }
    }
    if (clearAfter && anySelected)
        ClearFields();
    // The buffer is blank from here on even when a row was stored, so a caller that still needs
    // the record must load it again.
    InitRecord();
    SetDirty(false);
    ClearUndoBuffer();
    return stored;
}

void SRecListDocument::AddRecord(bool isNew, SInt16 kind)
{
    SEditListView* list = EditorList();
    if (fEditorWindow == nullptr || list == nullptr)
        return;
    // Read before UpdateRecord, which may clear the editor's fields; a duplicate takes its name
    // from this one.
    SString alias;
    list->GetAliasName(alias);
    // A new record asks for cleared fields, while a duplicate leaves the original's values in the
    // editor for ReadFields to pick up below.
    UpdateRecord(isNew);
    fEditorWindow->EnablePlaceholder(true);
    if (kind != 0)
        fEditorWindow->SetContentType(kind);
    SString name;
    if (isNew)
        GetDefaultRowName(name);
    else
        MakeDuplicateRowName(alias, name);
    SInt32 row = EnsureUnique(name, true);
    SetListElementName(fRecordBuffer, name);
    // Taken back from the buffer so that the alias field shows the name exactly as the record
    // holds it.
    name.Assign(fRecordBuffer.name);
    fEditorWindow->SetEditMode();
    list->SetSelectAliasField(name);
    ReadFields();
    // Runs after ReadFields so that a subclass can adjust the values read from the editor before
    // they become a row.
    InitializeRecord();
    InsertRecord(row);
    // The row may have gone elsewhere when the fields renamed the record.
    bool found = false;
    SInt32 inserted = Find(fRecordBuffer.name, found);
    SelectNone();
    if (found)
        SetSelected(inserted);
    list->HiliteListButtons();
    fEditorWindow->Refresh();
    SetDirty(true);
}

void SRecListDocument::DeleteSelection()
{
    // The buffer may still describe a row that is about to go, along with its handles, so it is
    // blanked first.
    InitRecord();
    SInt32 lowest = -1;
    // Goes from the last row to the first so that a deletion does not renumber rows still to be
    // tested. With rows 2 and 4 selected, 4 goes first, then 2, and lowest ends as 2.
    for (SInt32 row = CountVisibleElements() - 1; row >= 0; --row) {
        if (TestSelected(row)) {
            DeleteRecord(row);
            lowest = row;
        }
    }
    if (lowest < 0)
        lowest = 0;
    ClearFields();
    if (fEditorWindow != nullptr)
        fEditorWindow->EnablePlaceholder(false);
    for (SRecListWindow* w : {fWindow, fEditorWindow}) {
        if (w == nullptr)
            continue;
        if (SEditListView* l = w->GetEditListView())
            l->RecomputeSizes();
        w->Refresh();
    }
    SEditListView* list = EditorList();
    if (list != nullptr)
        list->HiliteListButtons();
    if (fBeingDestroyed)
        return;
    if (CountVisibleElements() == 0)
        AddRecord(true, 0);
    if (list != nullptr && CountVisibleElements() > 0) {
        // Selects the row above the lowest one deleted, or row 0 when there is none above: after
        // deleting rows 2 and 4, row 1 is chosen. The simulated click is otherwise zeroed, so it
        // carries no modifier keys.
        SInt32 row = lowest > 0 ? lowest - 1 : 0;
        EventRecord click{};
        click.what = mouseDown;
        click.message = 'NoMv';
        list->SelectOrDragCell(row, click);
    }
}

// ---- all records as one handle -------------------------------------------------------

Handle SRecListDocument::GetData(SCommonStreamIO* stream)
{
    // Pending edits go into their row first, because the loop below loads every row over the
    // buffer.
    if (fEditorWindow != nullptr)
        UpdateRecord(false);
    StCurRecordSaver saver(this);
    // Four bytes are reserved for the length, which is known only after PackRecord has appended
    // the records.
    Handle data = NewHandle(4);
    ThrowIfMemFail_(data);
    std::memset(*data, 0, 4);
    try {
        // Every name written, so that generated names clash with none.
        std::set<std::string> written;
        for (SInt32 row = 0; row < CountVisibleElements(); ++row)
            written.insert(RecListUpperName(GetNthName(row)));
        for (SInt32 row = 0, n = CountVisibleElements(); row < n; ++row) {
            GetRecord(row);
            SString name(fRecordBuffer.name);
            if (name.Length() == 0) {
                GetDefaultRowName(name);
                // The lenient call may leave a name that one row already bears; the loop below
                // rejects such a name and counts on.
                EnsureUnique(name, false);
                for (;;) {
                    // Cut before the test, so that the name checked for clashes is the one that
                    // will be written.
                    if (name.Length() > 63)
                        name.Truncate(63, 0);
                    if (!NameExists(name) && written.count(RecListUpperName(name)) == 0)
                        break;
                    name.IncrementName();
                }
                written.insert(RecListUpperName(name));
                // Only the bytes written bear it; the row stays unnamed.
                SetListElementName(fRecordBuffer, name);
            }
            // The stream receives only log milestones here; the records themselves go into the
            // handle.
            if (stream != nullptr) {
                stream->LogMilestone(SStringSt("Record"), name);
                SString log(fRecordBuffer.milestones);
                if (!log.IsBlank())
                    stream->AppendMilestones(log);
                else
                    stream->LogMilestone(
                        SStringSt("... For layouts, view in QY before saving to record sub-milestones."),
                        SStringSt(""));
            }
            PackRecord(data);
        }
    } catch (...) {
        DisposeHandle(data);
        throw;
    }
    // The length leaves out its own four bytes: two records of 100 bytes make a handle of 204
    // bytes that begins with 200.
    RecListPutBig32(*data, static_cast<UInt32>(GetHandleSize(data) - 4));
    return data;
}

void SRecListDocument::SetData(Handle data)
{
    if (data == nullptr || *data == nullptr || GetHandleSize(data) == 0)
        return;
    const Size size = GetHandleSize(data);
    // The stored length must account for the whole handle: one that begins with 200 has to be 204
    // bytes long.
    AssertMsg_(size >= 4 && RecListBig32(*data) + 4 == static_cast<UInt32>(size),
               "hanSize == totalFileLen + sizeof(long)");
    const SInt32 total = static_cast<SInt32>(RecListBig32(*data));
    SInt32 skipped = 0;
    SInt32 p = 4;
    while (total > 0 && p < total) {
        SInt32 n = UnpackRecord(*data + p, total - p);
        // A record that claims nothing or more than the handle holds ends
        // the reading: what follows cannot be found.
        if (n <= 0 || n > total + 4 - p) {
            InitRecord();
            SysBeep(3);
            break;
        }
        if (fRecordBuffer.name[0] == 0) {
            SString name;
            GetDefaultRowName(name);
            EnsureUnique(name, true);
            SetListElementName(fRecordBuffer, name);
            // Tests the name as the buffer holds it, not the string it was made from, since the
            // buffer's copy is what gets inserted.
            while (NameExists(SString(fRecordBuffer.name))) {
                name.Assign(fRecordBuffer.name);
                name.IncrementName();
                SetListElementName(fRecordBuffer, name);
            }
        }
        bool found = false;
        SInt32 row = Find(fRecordBuffer.name, found);
        if (found) {
            // The record kept is the one already present; this copy's
            // handles belong to nobody.
            RecListFreeHandles(fRecordBuffer);
            InitRecord();
            ++skipped;
        } else {
            InsertRecord(row);
            // The row owns those handles now.
            InitRecord();
        }
        // Advances by the record's full size whether it was inserted or skipped, so the next one
        // is read from its own start.
        p += n;
    }
    if (skipped > 0)
        RecordsSkipped(skipped);
    if (fEditorWindow != nullptr)
        ResetWindowInfo();
}

void SRecListDocument::ResetWindowInfo()
{
    AssertMsg_(fEditorWindow != nullptr, "fEditorWindow");
    SEditListView* list = EditorList();
    if (list == nullptr)
        return;
    list->HiliteListButtons();
    if (CountVisibleElements() > 0) {
        // With no row selected this is negative, and the editor's fields stay as they are.
        SInt32 row = FirstSelectedRow();
        if (row >= 0) {
            GetRecord(row);
            WriteFields(false);
        }
    }
}

// ---- text export and import -------------------------------------------------------------

Handle SRecListDocument::Export()
{
    if (fEditorWindow != nullptr)
        UpdateRecord(false);
    // Must follow UpdateRecord, which stores the editor's fields only while a row is selected.
    SelectNone();
    SHandleStream stream;
    SString headers;
    ColumnHeaders(headers);
    stream.Put(headers);
    for (SInt32 row = 0; row < CountVisibleElements(); ++row) {
        // ExportRow gets no row number and finds its record in the buffer. Nothing restores the
        // buffer afterwards, so it is left holding the last row.
        GetRecord(row);
        ExportRow(stream);
    }
    return stream.DetachDataHandle();
}

void SRecListDocument::Import(Handle text)
{
    if (text == nullptr || *text == nullptr || GetHandleSize(text) <= 4)
        return;
    if (fEditorWindow != nullptr)
        UpdateRecord(false);
    SelectNone();
    Handle copy = NewHandle(GetHandleSize(text));
    ThrowIfMemFail_(copy);
    std::memcpy(*copy, *text, static_cast<size_t>(GetHandleSize(text)));
    SHandleStream stream(copy);
    while (stream.MoreData()) {
        Str255 line;
        stream.GetLine(line);
        if (line[0] == 0)
            break;
    }
}

// ---- states and windows ----------------------------------------------------------------

SInt16 SRecListDocument::GetCurType() const
{
    return fEditorWindow != nullptr ? fEditorWindow->GetCurType() : 0;
}

Rect SRecListDocument::ContentRect(SRecListWindow* window)
{
    Rect r{0, 0, 0, 0};
    if (window != nullptr)
        window->GetGlobalBounds(r);
    return r;
}

bool SRecListDocument::IsWindowVisible(SRecListWindow* window)
{
    return window != nullptr && window->IsVisible();
}

void SRecListDocument::ModelessEditor(bool loadSelection)
{
    // The editor needs a record to work on, so an empty list gets a default one, which is then
    // selected.
    if (CountVisibleElements() == 0) {
        AddRecord(true, 0);
        if (CountVisibleElements() > 0) {
            SelectNone();
            SetSelected(0);
        }
    }
    if (fEditState == kEditing)
        return;
    fEditState = kEditing;
    if (fWindow != nullptr) {
        // The window-transition hook draws nothing here.
        fWindow->Hide();
    }
    if (fEditorWindow == nullptr)
        return;
    fEditorWindow->SetEditMode();
    // Without loadSelection the state changes and the list window is hidden, but showing the
    // editor is left to the caller.
    if (loadSelection) {
        SInt32 row = FirstSelectedRow();
        if (row >= 0)
            GetRecord(row);
        WriteFields(false);
        fEditorWindow->Show();
        fEditorWindow->Select();
    }
}

void SRecListDocument::FloatingBrowser(bool show)
{
    if (fEditState == kBrowsing)
        return;
    fEditState = kBrowsing;
    if (fEditorWindow != nullptr) {
        // Must come before Hide, because UpdateRecord stores nothing from a hidden editor.
        UpdateRecord(true);
        fEditorWindow->Hide();
    }
    if (fWindow == nullptr)
        return;
    fWindow->SetBrowseMode();
    // Without show the document is put in browse state with the list window prepared but not
    // brought up.
    if (show) {
        fWindow->Show();
        fWindow->Select();
        fWindow->SetBrowseMode();
    }
    if (LWindow* front = LWindow::FrontWindow())
        LCommander::SwitchTarget(front);
}

void SRecListDocument::Select()
{
    if (CountVisibleElements() == 0)
        ModelessEditor(true);
    // kEditorChosen means the editor is wanted but not yet opened. The first Select or Show turns
    // it into kEditing; here the selected record's fields are loaded too.
    if (fEditState == kEditorChosen) {
        fEditState = kEditing;
        SInt32 row = FirstSelectedRow();
        if (row >= 0) {
            GetRecord(row);
            WriteFields(false);
        }
    }
    SRecListWindow* w = fEditState == kEditing ? fEditorWindow : fWindow;
    if (w == nullptr)
        return;
    w->Show();
    w->Select();
    if (SEditListView* list = w->GetEditListView())
        list->HiliteListButtons();
}

void SRecListDocument::Show()
{
    if (fEditState == kEditorChosen)
        fEditState = kEditing;
    SRecListWindow* w = fEditState == kEditing ? fEditorWindow : fWindow;
    if (w != nullptr)
        w->Show();
    // Unlike Select, Show starts with empty fields and no selection, so no record appears to be
    // under edit.
    if (fEditState == kEditing)
        ClearFields();
    SelectNone();
}

void SRecListDocument::Hide()
{
    SRecListWindow* w = fEditState == kEditing ? fEditorWindow : fWindow;
    if (w != nullptr)
        w->Hide();
}

void SRecListDocument::GetSRecListBoundsRec(SRecListBoundsRec& rec) const
{
    rec.listWindow = ContentRect(fWindow);
    rec.editorWindow = ContentRect(fEditorWindow);
    rec.listVisible = IsWindowVisible(fWindow);
    rec.editorVisible = IsWindowVisible(fEditorWindow);
}

void SRecListDocument::SetSRecListBoundsRec(const SRecListBoundsRec& rec)
{
    // An empty or off-screen rectangle is ignored and the window keeps its present bounds, so a
    // placement from another screen arrangement cannot put it out of reach.
    if (fWindow != nullptr && !RecListRectEmpty(rec.listWindow) && CheckIfRectOnscreen(rec.listWindow))
        fWindow->DoSetBounds(rec.listWindow);
    if (fEditorWindow != nullptr && !RecListRectEmpty(rec.editorWindow) &&
        CheckIfRectOnscreen(rec.editorWindow))
        fEditorWindow->DoSetBounds(rec.editorWindow);
    if (rec.listVisible && fWindow != nullptr)
        fWindow->Show();
    // ModelessEditor hides the list window when it enters the editing state, so with both flags
    // set the editor wins.
    if (rec.editorVisible)
        ModelessEditor(true);
}

void SRecListDocument::ApplyXMLWindowPosition(const Rect& editorWindow, bool open)
{
    // The list rectangle stays empty, so the list window keeps its place.
    SRecListPersistanceRec rec{};
    rec.editorWindow = editorWindow;
    rec.flags = open ? UInt32(kEditorWindowVisible) : 0;
    SetSRecListPersistanceRec(rec, open);
}

void SRecListDocument::PlaceWindowsInScreenCorners(SInt16 topInset, SInt16 inset)
{
    GDHandle device = GetMainDevice();
    if (device == nullptr || fWindow == nullptr || fEditorWindow == nullptr)
        return;
    // On a screen 1024 wide and 768 high, with topInset 20 and inset 10, the area runs from 30 to
    // 758 down and from 10 to 1014 across. An editor 400 wide then starts at left 614, top 30, and
    // a list 300 high at left 10, top 458.
    Rect area = (*device)->gdRect;
    area.top += topInset + inset;
    area.left += inset;
    area.bottom -= inset;
    area.right -= inset;
    Rect editor;
    fEditorWindow->GetGlobalBounds(editor);
    fEditorWindow->DoSetPosition(Point{area.top, static_cast<SInt16>(area.right - (editor.right - editor.left))});
    Rect list;
    fWindow->GetGlobalBounds(list);
    fWindow->DoSetPosition(Point{static_cast<SInt16>(area.bottom - (list.bottom - list.top)), area.left});
}

void SRecListDocument::GetSRecListPersistanceRec(SRecListPersistanceRec& rec)
{
    if (fWindow == nullptr || fEditorWindow == nullptr) {
        rec = fPlacement;
        return;
    }
    rec.listWindow = ContentRect(fWindow);
    rec.editorWindow = ContentRect(fEditorWindow);
    rec.flags = 0;
    if (IsWindowVisible(fWindow))
        rec.flags |= kListWindowVisible;
    if (IsWindowVisible(fEditorWindow))
        rec.flags |= kEditorWindowVisible;
    // Both kEditorChosen and kEditing count, so a visible editor under edit with a hidden list
    // gives 2 + 16 = 18.
    if (fEditState != kBrowsing)
        rec.flags |= kEditStateSet;
}

void SRecListDocument::SetSRecListPersistanceRec(const SRecListPersistanceRec& rec, bool restoreVisibility)
{
    if (fWindow == nullptr || fEditorWindow == nullptr) {
        fPlacement = rec;
        return;
    }
    if (!RecListRectEmpty(rec.listWindow) && CheckIfRectOnscreen(rec.listWindow))
        fWindow->DoSetBounds(rec.listWindow);
    if (!RecListRectEmpty(rec.editorWindow) && CheckIfRectOnscreen(rec.editorWindow)) {
        fEditorWindow->DoSetBounds(rec.editorWindow);
    } else if (restoreVisibility) {
        if (rec.flags & kListWindowVisible)
            fWindow->Show();
        else if (rec.flags & kEditorWindowVisible)
            ModelessEditor(true);
    } else if (rec.flags & kEditStateSet) {
        fEditState = kEditorChosen;
    }
    fWindow->Refresh();
    fEditorWindow->Refresh();
}

void SRecListDocument::DoModalDlog(SInt16 dialogID)
{
    SRecListWindow* dialog = SRecListWindow::CreateWindow(dialogID, 0, this);
    if (dialog == nullptr)
        return;
    dialog->Init(this, dialogID);
    StDialogHandler handler(dialog, this);
    WriteFields(false);
    dialog->Show();
    // The loop ends when the code handling a message sets this flag through the param pointer.
    bool done = false;
    while (!done) {
        MessageT message = handler.DoDialog();
        if (message != msg_Nothing)
            ListenToMessage(message, &done);
    }
}

// ---- menus -----------------------------------------------------------------------------

SInt16 SRecListDocument::FillMenu(MenuRef menu)
{
    if (menu == nullptr)
        return 0;
    // Items up to the last one starting with a dash are kept and the rest are replaced. For Open,
    // Save, a dash line, A, B, keep is 3 and items 5 and 4 go; without a dash line the whole menu
    // is emptied.
    SInt32 keep = 0;
    for (SInt32 item = CountMenuItems(menu); item >= 1; --item) {
        Str255 text;
        GetMenuItemText(menu, static_cast<MenuItemIndex>(item), text);
        if (text[0] > 0 && text[1] == '-') {
            keep = item;
            break;
        }
    }
    while (CountMenuItems(menu) > keep)
        DeleteMenuItem(menu, CountMenuItems(menu));
    StCurRecordSaver saver(this);
    // The limit counts the kept items too: a row is still added at 64 items, so filling stops at
    // 65.
    for (SInt32 row = 0; row < CountVisibleElements() && CountMenuItems(menu) <= 64; ++row) {
        GetRecord(row);
        if ((fRecordBuffer.flags & kListInMenus) == 0)
            continue;
        // AppendMenu treats some characters in its text as formatting, so a placeholder is added
        // first and the record's name is then set literally.
        AppendMenu(menu, reinterpret_cast<ConstStr255Param>("\5dummy"));
        SetMenuItemText(menu, CountMenuItems(menu), fRecordBuffer.name);
    }
    return static_cast<SInt16>(CountMenuItems(menu));
}

bool SRecListDocument::NthPopupItem(SInt32 n, SString& name)
{
    StCurRecordSaver saver(this);
    SInt32 seen = 0;
    for (SInt32 row = 0; row < CountVisibleElements(); ++row) {
        const DataListElement* e = RowAt(row);
        if ((e->flags & kListInMenus) == 0)
            continue;
        // n counts from 0 over the listed rows alone: with A and C listed and B not, n = 1 gives
        // C. When there are too few, name is left unchanged.
        if (seen++ == n) {
            name.Assign(e->name);
            return true;
        }
    }
    return false;
}

void SRecListDocument::SetMenuItemFlag(bool listed)
{
    // Changes only the buffer; the row keeps its old flag until the buffer is stored with
    // SetRecord.
    if (listed)
        fRecordBuffer.flags |= kListInMenus;
    else
        fRecordBuffer.flags &= static_cast<UInt16>(~kListInMenus);
}

// ---- StCurRecordSaver ------------------------------------------------------------------

StCurRecordSaver::StCurRecordSaver(SRecListDocument* document) : fDocument(document), fRow(-1)
{
    // Remembers a row number found by name, not the buffer's contents. Edits not yet stored are
    // therefore lost on reload, and rows must not be added, removed or reordered while the saver
    // lives.
    DataListElement current = document->CurRecord();
    bool found = false;
    SInt32 row = document->Find(current.name, found);
    fRow = found ? row : -1;
}

StCurRecordSaver::~StCurRecordSaver()
{
    // Also runs when an exception leaves the scope, so a failed PackRecord in GetData still gets
    // the buffer reset.
    if (fRow >= 0)
        fDocument->GetRecord(fRow);
    else
        fDocument->ClearRecordBuffer();
}
