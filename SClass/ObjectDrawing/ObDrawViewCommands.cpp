// The drawing view's commands, keys, clipboard and one-step undo.
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "SClass/ObjectDrawing/SAlignmentDlog.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ObjectDrawing/ObAlign.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/ObjectDrawing/ObPicture.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTableDialogs.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// Turns commands, keys, clipboard requests and drags into changes to the view's selected objects,
// and keeps a single record through which the last recorded change can be undone and redone.
// Commands and keys go to a lone selected object first and then to the view. Copying writes
// objects into a stream handle with CopyItemsInList, and InsertObjectsFromHandle reads such a
// stream back. PrepareUndoBuffer must run before a change, because it captures the old state; Undo
// exchanges the recorded state with the current one and flips between undo and redo. gInUndo is
// true while Undo works, so that its own edits cannot overwrite the record it is reading.
bool gInUndo = false;
// Static, so one value is shared by the drawing views. Drag sets it to the mouse-down point, in
// the local coordinates of the view where the drag starts.
Point ObDrawView::fDragStartPoint = {0, 0};

namespace {

// Undo and redo texts by verb (index 2 x verb - 1 undo, 2 x verb redo).
const char* const kQyntelDrawUndoStrings[14] = {
    "Undo Deletion", "Redo Deletion", "Undo Move", "Redo Move",
    "Undo Resize", "Redo Resize", "Undo Specification", "Redo Specification",
    "Undo Zoom", "Redo Zoom", "Undo Scale Change", "Redo Scale Change", "", ""};

// Commands of the drawing views.
enum : SInt32 {
    kObCmdUndo = 11, kObCmdCut = 12, kObCmdCopy = 13, kObCmdPaste = 14, kObCmdClear = 15,
    kObCmdSelectAll = 16, kObCmdSelectEquivalent = 2032,
    kObCmdBringToFront = 12001, kObCmdBringForward = 12002, kObCmdSendBackward = 12003,
    kObCmdSendToBack = 12004, kObCmdAlignDialog = 12100,
    kObCmdGroup = 'Grup', kObCmdUngroup = 'Ungp', kObCmdNewGrid = 'Tabl', kObCmdUnGrid = 'UTbl',
    kObCmdTransposeGrid = 'Ttrn', kObCmdGridInfo = 'TInf', kObCmdProperties = 'Prop',
    kObCmdNewPicture = 'RPic', kObCmdViewPrefs = 'LPrf', kObCmdZoomIn = 'bigr', kObCmdZoomOut = 'smlr'
};

// Accepts two runs of codes with a gap between them: 12104 and 12111 pass, 12105 does not. The
// dialog command 12100 is outside both, which is why callers test for it separately.
bool ObCmdIsAlignment(SInt32 c)
{
    return (c >= 12101 && c <= 12104) || (c >= 12111 && c <= 12114);
}

// The view as the drag task sees it.
class ObDrawViewDragSource : public SAbstractDragItem {
public:
    // The view is borrowed, not owned, and must outlive this object. Drag creates it on the stack
    // for the length of one drag.
    explicit ObDrawViewDragSource(ObDrawView* view) : fView(view) {}
    void SetLocalFrame() override { fView->SetLocalFrame(); }
    void DoQDInstructions() override { fView->DoQDInstructions(); }
    bool AddIconRgn(RgnHandle rgn) override { return fView->AddIconRgn(rgn); }
    void FillListItemData(ListItemData&) override {}
    FlavorType GetCustomFlavor() override { return fView->GetCustomFlavor(); }
    void AddSelectionToDrag(DragReference drag) override { fView->AddSelectionToDrag(drag); }

private:
    ObDrawView* fView;
};

// Writes a Pascal string: the length goes into byte 0 and there is no terminating zero. "Undo
// Move" gives 9 followed by nine characters. Text beyond 255 characters is cut, since the length
// has to fit one byte, and a null name is ignored.
void ObCmdSetItemText(Str255 name, const char* text)
{
    if (!name)
        return;
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    name[0] = static_cast<UInt8>(n);
    std::memcpy(name + 1, text, n);
}

}  // namespace

// ---- undo data holder ----------------------------------------------------------------------

ObDrawView::UndoDataHolder::~UndoDataHolder()
{
    Reset();
}

void ObDrawView::UndoDataHolder::Reset(Handle replacement)
{
    // The holder owns its handle, so the old one is disposed before the replacement is taken over.
    // Passing the handle already held must not dispose it, or the holder would keep a dead handle.
    if (h && h != replacement)
        DisposeHandle(h);
    h = replacement;
}

Handle ObDrawView::UndoDataHolder::Release()
{
    // Gives up ownership without disposing: the holder is left empty and the caller has to dispose
    // the result.
    Handle out = h;
    h = nullptr;
    return out;
}

// ---- commands -------------------------------------------------------------------------------

Boolean ObDrawView::ObeyCommand(CommandT command, void* param)
{
    // A lone selected object may take over a command, even Copy or Clear; its true ends the
    // handling here. With several objects selected none of them is asked.
    if (NSelected() == 1)
        if (ObDraw* only = fSelection.First(); only && only->ObeyCommand(command, param))
            return true;

    if (ObCmdIsAlignment(command) || command == kObCmdAlignDialog) {
        Align(command);
        return true;
    }
    switch (command) {
    case kObCmdUndo:
        Undo();
        return true;
    case kObCmdCut:
        if (!AnySelected())
            return true;  // nothing to take, and no empty record to undo
        // The scrap is filled first because CopyToScrap reads the selection that the deletion
        // removes.
        CopyToScrap();
        DeleteSelectedDrawObjects();
        Refresh();
        return true;
    case kObCmdCopy:
        // Unlike Cut and Clear, which count as handled when nothing is selected, Copy is then
        // passed on to LCommander.
        if (!AnySelected())
            return LCommander::ObeyCommand(command, param);
        CopyToScrap();
        return true;
    case kObCmdPaste:
        PasteFromScrap();
        return true;
    case kObCmdClear:
        if (!AnySelected())
            return true;
        DeleteSelectedDrawObjects();
        Refresh();
        return true;
    case kObCmdSelectAll:
        SelectAllDrawObjects();
        return true;
    case kObCmdSelectEquivalent:
        SelectEquivalentDrawObjects();
        return true;
    case kObCmdBringToFront:
    case kObCmdBringForward:
    case kObCmdSendBackward:
    case kObCmdSendToBack:
        Reorder(command);
        return true;
    case kObCmdGroup:
        Group();
        return true;
    case kObCmdUngroup:
        Ungroup();
        return true;
    case kObCmdUnGrid:
        UnTable();
        return true;
    case kObCmdTransposeGrid:
        TransposeTable();
        return true;
    case kObCmdViewPrefs:
        DrawViewPrefs();
        return true;
    case kObCmdNewGrid:
        if (ObDraw* grid = InstantiateDrawObject(kObTableType))
            AddDrawObject(grid);
        return true;
    case kObCmdGridInfo:
        // The cast also yields null for an empty selection. The search below then finds nothing
        // and the command ends without a dialog.
        if (auto* grid = dynamic_cast<ObTable*>(fSelection.First())) {
            grid->DoInfoDlogForTable();
        } else {
            // The item is offered whenever a statistics table is selected,
            // so the first one answers even when it was not picked first.
            for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i) {
                ObDraw* object = fSelection.At(i);
                if (object != nullptr && object->GetType() == kObStatTableType) {
                    object->DoInfoDlog(0);
                    break;
                }
            }
        }
        return true;
    case kObCmdProperties:
        // Recorded before the dialog opens, so that the copies hold the objects as they were
        // before editing.
        PrepareUndoBuffer(kUndoSpecification, fSelection, 0.0f);
        if (NSelected() > 1)
            DoMultiItemInfoDLog();
        else if (ObDraw* only = fSelection.First())
            only->DoInfoDlog(4304);
        return true;
    case kObCmdNewPicture:
        if (ObDraw* picture = InstantiateDrawObject(kObPictType)) {
            AddDrawObject(picture);
            SelectObject(picture);
        }
        return true;
    default:
        return LCommander::ObeyCommand(command, param);
    }
}

void ObDrawView::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                                   Str255 name)
{
    usesMark = false;
    if (NSelected() == 1)
        if (ObDraw* only = fSelection.First()) {
            // The object answers into copies, so if it declines, the caller's values are still
            // untouched when the view works out its own answer. The item text is the exception:
            // name is handed over directly.
            bool on = enabled, marks = false;
            UInt16 m = mark;
            if (only->FindCommandStatus(command, on, marks, m, name)) {
                enabled = on;
                usesMark = marks;
                mark = m;
                return;
            }
        }

    const SInt32 selected = NSelected();
    if (ObCmdIsAlignment(command) || command == kObCmdAlignDialog) {
        enabled = selected > 1;
        return;
    }
    switch (command) {
    case kObCmdUndo: {
        SString text;
        // Undoable fills the text only when it returns true, so the item keeps its present name
        // otherwise.
        enabled = Undoable(text);
        if (enabled)
            ObCmdSetItemText(name, StdOfSString(text).c_str());
        return;
    }
    case kObCmdPaste:
        enabled = PasteableItems();
        return;
    case kObCmdSelectAll:
    case kObCmdViewPrefs:
    case kObCmdNewPicture:
    case kObCmdZoomIn:
    case kObCmdZoomOut:
        enabled = true;
        return;
    case kObCmdSelectEquivalent:
        enabled = selected > 0;
        ObCmdSetItemText(name, "Select All Equivalent Objects");
        return;
    case kObCmdBringToFront:
    case kObCmdBringForward:
    case kObCmdSendBackward:
    case kObCmdSendToBack:
        // Changing the order needs a second visible object to move past.
        enabled = selected > 0 && VisibleItemCount() > 1;
        return;
    case 12050:
    case 12051:
    case kObCmdGroup:
        enabled = selected > 1;
        return;
    case kObCmdUngroup:
        // One group among the selected objects is enough, because Ungroup skips the ones that are
        // not groups. The grid commands below follow the same rule.
        enabled = fSelection.ContainsObjectOfType(kObGroupType);
        return;
    case kObCmdNewGrid:
        enabled = true;
        // The same texts as the application's alternative menu items.
        ObCmdSetItemText(name, selected == 0 ? "Create New Grid..." : "Put Into Grid");
        return;
    case kObCmdUnGrid:
    case kObCmdTransposeGrid:
        enabled = fSelection.ContainsObjectOfType(kObTableType);
        return;
    case kObCmdGridInfo:
        // Mirrors the handler: a grid has to be the sole selection, while a statistics table may
        // sit anywhere in a larger one.
        enabled = (selected == 1 && fSelection.First() && fSelection.First()->GetType() == kObTableType) ||
                  fSelection.ContainsObjectOfType(kObStatTableType);
        return;
    case kObCmdProperties:
        enabled = selected > 0;
        return;
    default:
        LCommander::FindCommandStatus(command, enabled, usesMark, mark, name);
        return;
    }
}

Boolean ObDrawView::HandleKeyPress(const EventRecord& event)
{
    // Asked before the letters below are looked at, so an object that takes typed text receives an
    // "l" as text and the view does not align on it.
    if (NSelected() == 1)
        if (ObDraw* only = fSelection.First(); only && only->HandleKeyPress(event))
            return true;
    // Keys held with Command go to LCommander, so a shortcut such as Command-B cannot trigger the
    // alignment bound to plain "b".
    if (event.modifiers & cmdKey)
        return LCommander::HandleKeyPress(event);

    const char c = static_cast<char>(event.message & charCodeMask);
    switch (c) {
    // Character code 3 is the Enter key. It ends editing if an object is being edited and is
    // consumed either way.
    case 3:
        if (fEditObject)
            fEditObject->StopEditing();
        return true;
    // Backspace (8) and forward delete (127) go through ObeyCommand rather than deleting directly,
    // so they follow the same path as the Clear command.
    case 8:
    case 127:
        ObeyCommand(kObCmdClear, nullptr);
        return true;
    // The Mac character codes for the arrows are 28 left, 29 right, 30 up and 31 down. They index
    // the two step tables: 30 gives entry 2, so dh is 0 and dv is -1, which is up because v grows
    // downward.
    case 28: case 29: case 30: case 31: {
        static const SInt16 dh[] = {-1, 1, 0, 0}, dv[] = {0, 0, -1, 1};
        // One model pixel at any magnification; no undo for nudges.
        fSelection.MoveAll(dh[c - 28], dv[c - 28]);
        AdjustImageSize();
        Refresh();
        return true;
    }
    default:
        break;
    }
    static const struct {
        char key;
        SInt32 command;
    } kAlignKeys[] = {{'l', 12101}, {'r', 12102}, {'h', 12103}, {'s', 12104},
                      {'t', 12111}, {'b', 12112}, {'v', 12113}, {'d', 12114}};
    // Folds A to Z only, so that Shift or Caps Lock makes no difference: "L" matches the entry for
    // "l". Other characters are compared unchanged.
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    for (const auto& k : kAlignKeys)
        if (k.key == lower) {
            Align(k.command);
            return true;
        }
    return LCommander::HandleKeyPress(event);
}

// ---- alignment, order, groups ----------------------------------------------------------------

void ObDrawView::Align(SInt32 command)
{
    // Splits the selection in two. A dependent whose controller is also selected is held back and
    // deselected for the duration, since aligning it as well would move it a second time.
    ObDrawList toAlign, held;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i) {
        ObDraw* object = fSelection.At(i);
        if (!object)
            continue;
        ObDraw* controller = object->IsADependent() ? object->GetDependentsController() : nullptr;
        if (controller && controller->GetSelect()) {
            // Follows its controller through the dependency instead.
            held.Append(object);
            object->Select(false);
        } else {
            toAlign.Append(object);
        }
    }
    // Bounds are recorded for the objects that are aligned directly, before the dialog or the
    // alignment can move them.
    PrepareUndoBuffer(kUndoMove, toAlign, 0.0f);
    if (command == kObCmdAlignDialog) {
        unsigned long word = 0;
        unsigned char alternate = 0;
        // When the dialog returns false nothing is aligned, but the code still runs on so that the
        // held objects get their selection back.
        if (AskForAlignment(word, alternate))
            toAlign.Align(UInt32(word), alternate != 0);
    } else if (ObCmdIsAlignment(command)) {
        toAlign.Align(command);
    }
    for (ArrayIndexT i = 1; i <= held.Count(); ++i)
        held.At(i)->Select(true);
    AdjustImageSize();
    Refresh();
}

void ObDrawView::Reorder(SInt32 command)
{
    // Works from a copy of the selection while the lists change. Each move acts on the order the
    // previous one left, so when several objects are brought to the front, the last one in the
    // selection ends at index 1.
    ObDrawList selection = fSelection;
    for (ArrayIndexT s = 1; s <= selection.Count(); ++s) {
        ObDraw* object = selection.At(s);
        // The visible list and the full list each have their own order, so the object is looked up
        // and moved in both; a list that does not contain it is skipped.
        for (ObDrawList* list : {&fVisibleObjects, &fObjects}) {
            const ArrayIndexT i = list->FetchIndexOf(&object);
            if (i == LArray::index_Bad)
                continue;
            // Index 1 is the front. From index 3 in a list of five, bring forward gives 2 and send
            // backward gives 4. The wide signed type lets a step forward from 1 become 0, which
            // the range test below rejects, so an object already in front stays there.
            long long to = i;
            switch (command) {
            case 12001: to = 1; break;
            case 12002: to = static_cast<long long>(i) - 1; break;
            case 12003: to = static_cast<long long>(i) + 1; break;
            case 12004: to = VisibleItemCount(); break;
            default: break;
            }
            if (to >= 1 && to <= list->Count() && to != i)
                list->MoveItem(i, static_cast<ArrayIndexT>(to));
        }
    }
    Refresh();
}

void ObDrawView::Group()
{
    if (NSelected() <= 1)
        return;
    // A copy, so that selection changes while the group is being built cannot alter the list of
    // members.
    ObDrawList members = fSelection;
    new ObGroup(members, this);
    Refresh();
}

void ObDrawView::Ungroup()
{
    // The groups are gathered before the first is taken apart, so the loop does not walk a
    // selection that Ungroup may be changing. Selected objects of other types are left alone.
    std::vector<ObGroup*> groups;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
        if (ObDraw* object = fSelection.At(i); object && object->GetType() == kObGroupType)
            if (auto* group = dynamic_cast<ObGroup*>(object))
                groups.push_back(group);
    for (ObGroup* group : groups)
        group->Ungroup();
    Refresh();
}

void ObDrawView::UnTable()
{
    // Collected first: taking a grid apart changes the selection.
    std::vector<ObTable*> grids;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
        if (ObDraw* object = fSelection.At(i); object && object->GetType() == kObTableType)
            if (auto* grid = dynamic_cast<ObTable*>(object))
                grids.push_back(grid);
    for (ObTable* grid : grids)
        grid->UnTable();
    Refresh();
}

void ObDrawView::TransposeTable()
{
    std::vector<ObDraw*> grids;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
        if (ObDraw* object = fSelection.At(i); object && object->GetType() == kObTableType)
            grids.push_back(object);
    for (ObDraw* grid : grids) {
        // Called through the base class, so no cast is needed here. The change is reported for
        // each grid instead of refreshing the whole view.
        grid->Transpose();
        DrawObjectChanged(grid);
    }
}

void ObDrawView::DoDoubleClick(Point p)
{
    // Taken before a dialog can open, as for the Properties command, so that the record holds the
    // state before editing.
    PrepareUndoBuffer(kUndoSpecification, fSelection, 0.0f);
    if (NSelected() > 1) {
        if (DoMultiItemInfoDLog())
            Refresh();
        return;
    }
    if (ObDraw* first = fSelection.First())
        if (first->DoDoubleClick(p))
            DrawObjectChanged(first);
}

// ---- clipboard ---------------------------------------------------------------------------------

Handle ObDrawView::CopyItemsInList(ObDrawList& list)
{
    // Unselected dependents travel with their controllers, at the front.
    ObDrawList withDependents;
    // The list is extended for the copy and restored afterwards. First the unselected dependents
    // are gathered; those already in the list are filtered out below so that no object is written
    // twice.
    for (ArrayIndexT i = list.Count(); i >= 1; --i)
        if (ObDraw* object = list.At(i))
            object->AddUnselectedDependentsToList(&withDependents);
    std::vector<ObDraw*> added;
    for (ArrayIndexT i = 1; i <= withDependents.Count(); ++i)
        if (ObDraw* dependent = withDependents.At(i); dependent && !list.ExistsInList(dependent)) {
            list.Add(dependent);
            // Remembers what was put into the list. CopySelection passes fSelection itself, so
            // without the removal at the end these dependents would stay in the selection after a
            // copy.
            added.push_back(dependent);
        }

    // Holds the objects in the order in which they are written. For a list A, B, C it becomes C,
    // B, A, which is also the order in which the reader collects them, so RecordStreamIDs and
    // AssignDependents see the same sequence.
    ObDrawList reversed;
    for (ArrayIndexT i = 1; i <= list.Count(); ++i)
        reversed.Add(list.At(i));
    RecordStreamIDs(&reversed);

    std::unique_ptr<SHandleStream> stream(NewItemsStream());
    for (ArrayIndexT i = list.Count(); i >= 1; --i)
        if (ObDraw* object = list.At(i))
            object->PutSelf(stream.get(), nullptr);

    for (ObDraw* dependent : added)
        list.Remove(&dependent);
    // The data handle is detached before the stream is destroyed and passes to the caller, who
    // must dispose it.
    return stream->DetachDataHandle();
}

SHandleStream* ObDrawView::NewItemsStream()
{
    // Returns an empty stream that the caller owns; CopyItemsInList keeps it in a unique_ptr.
    return new SHandleStream;
}

Handle ObDrawView::CopySelection()
{
    // Null means nothing was selected. Otherwise the caller owns the handle.
    return AnySelected() ? CopyItemsInList(fSelection) : nullptr;
}

void ObDrawView::CopyToScrap()
{
    if (!AnySelected())
        return;
    if (Handle data = CopySelection()) {
        // True clears the scrap before the objects go in. The picture further down passes false so
        // that it joins them; clearing there would throw the objects away.
        UScrap::SetData('Objs', data, Boolean(true));
        DisposeHandle(data);
    }
    if (NSelected() == 1)
        if (ObDraw* only = fSelection.First())
            only->CopyAdditionalInformationToScrap();
    // The picture goes beside the objects for other programs (the clipboard
    // adds its image form); an empty picture adds nothing.
    std::unique_ptr<Pic> picture(MakePictFromObjects(true, false));
    if (picture)
        if (PicHandle h = picture->GetPicHandle())
            UScrap::SetData('PICT', reinterpret_cast<Handle>(h), Boolean(false));
    PlaySound(true, 132);
}

bool ObDrawView::PasteableItems()
{
    // With a null handle GetData reports only the size of the data, so this tests for presence
    // without loading anything.
    return UScrap::GetData('Objs', nullptr) > 0 || UScrap::GetData('PICT', nullptr) > 0;
}

void ObDrawView::PasteFromScrap()
{
    UnselectAll();
    // Objects are preferred over the picture, because CopyToScrap can leave both on the scrap and
    // the objects can still be edited after pasting.
    if (UScrap::GetData('Objs', nullptr) > 0) {
        Handle data = NewHandle(0);
        UScrap::GetData('Objs', data);
        InsertItems(data, true);
        DisposeHandle(data);
    } else if (UScrap::GetData('PICT', nullptr) > 0) {
        Handle data = NewHandle(0);
        UScrap::GetData('PICT', data);
        // The picture object keeps the handle.
        AddDrawObject(new ObPict(this, reinterpret_cast<PicHandle>(data)));
        Refresh();
    }
}

bool ObDrawView::InsertObjectsFromHandle(Handle data, bool select, SInt32 offset, SInt32 version)
{
    if (!data)
        return false;
    const Size size = GetHandleSize(data);
    // The offset skips bytes in front of the first object. With 100 bytes and offset 4, 96 bytes
    // are copied; offset 100 is allowed and gives an empty stream, for which the method returns
    // false.
    if (offset < 0 || offset > size)
        return false;
    // The stream gets its own copy, so the caller's handle is left unchanged and remains the
    // caller's to dispose.
    Handle copy = NewHandle(size - offset);
    std::memcpy(*copy, *data + offset, static_cast<size_t>(size - offset));
    SHandleStream stream(copy);
    // Objects whose form grew over the versions read their newer fields only
    // when the stream says so.
    stream.SetVersion(version);
    ObDrawList read;
    // Reading is kept apart from inserting: no object enters the view until the whole stream has
    // been read, so a failure needs no more than deleting the objects read so far.
    try {
        // Grids mended on the way are reported once for the whole paste.
        StObTableRepairNotice mendedGrids;
        while (stream.GetMarker() < stream.GetLength()) {
            ObDraw* object = InstantiateFromStream(stream);
            // An object that cannot be made before the end: the rest cannot
            // be found either.
            if (object == nullptr)
                Throw_('nilP');
            read.Append(object);
        }
    } catch (...) {
        // A damaged record inserts nothing.
        for (ArrayIndexT i = 1; i <= read.Count(); ++i)
            delete read.At(i);
        return false;
    }
    // Runs after the last object has been read, because a dependency may point to an object that
    // comes later in the stream.
    AssignDependents(&read);
    // Written last to first: adding each at the front puts the first written at the back.
    for (ArrayIndexT i = 1; i <= read.Count(); ++i) {
        ObDraw* object = read.At(i);
        // Clears the object's selected state before it is added, so that being selected depends on
        // the select argument alone.
        object->Select(false);
        AddDrawObject(object);
        if (select)
            SelectObject(object);
    }
    AdjustImageSize();
    Refresh();
    return read.Count() > 0;
}

void ObDrawView::DuplicateSelectionForDrag()
{
    // The copies are made before the originals are unselected, since CopySelection reads the
    // selection. With nothing selected it returns null and the selection is not touched.
    if (Handle data = CopySelection()) {
        UnselectAll();
        InsertItems(data, false);
        DisposeHandle(data);
    }
}

// ---- drag ------------------------------------------------------------------------------------

ObDrawView::DragSenderGuard::~DragSenderGuard()
{
    // Ties the withdrawal of the view from SLiveObjects to the guard's lifetime, so it also
    // happens when an exception unwinds.
    SLiveObjects::Forget(view);
}

void ObDrawView::Drag(const SMouseDownEvent& event)
{
    // The old bounds must be stored before the drag task runs, as the drag may move the objects.
    PrepareUndoBuffer(kUndoMove, fSelection, 0.0f);
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
        if (ObDraw* object = fSelection.At(i))
            object->PrepareForDrag();
    fDragStartPoint = event.whereLocal;
    // Declared before the task, which points to it, so it is also destroyed after the task. DoDrag
    // tracks the mouse until the drag ends, so both can live on the stack.
    ObDrawViewDragSource source(this);
    SDragTask task(event.macEvent, &source);
    task.DoDrag();
    SelectionChanged(true);
    Refresh();
}

void ObDrawView::AddSelectionToDrag(DragReference drag)
{
    DragInfoRec record;
    InitDragInfoRec(record);
    // The record's kind and the flavor given to AddToDrag below come from the same call, so the
    // two agree.
    record.fKind = GetCustomFlavor();
    SetDragSender(record, this);
    fSelection.AddToDrag(drag, static_cast<SInt32>(GetCustomFlavor()), record);
}

void ObDrawView::SetLocalFrame()
{
    Rect frame{};
    CalcPortFrameRect(frame);
    // Point stores v before h, hence top before left. The two corners are converted separately and
    // then put back together in Rect's order of top, left, bottom, right.
    Point topLeft{frame.top, frame.left}, bottomRight{frame.bottom, frame.right};
    PortToGlobalPoint(topLeft);
    PortToGlobalPoint(bottomRight);
    fDragFrame = Rect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
}

void ObDrawView::DoQDInstructions()
{
    // Finds where the view's local origin lies on the screen, going through port coordinates, and
    // uses it as the offset for the outlines. Frame takes h first, the reverse of Point's field
    // order.
    Point origin{0, 0};
    LocalToPortPoint(origin);
    PortToGlobalPoint(origin);
    fSelection.Frame(origin.h, origin.v, true);
}

// ---- undo ------------------------------------------------------------------------------------

ObDraw* ObDrawView::UndoTokenObject(UInt32 token)
{
    // Undo records hold tokens instead of pointers, because an object may have been deleted since.
    // Token 0 stands for no object, and the check against fObjects rejects one that does not
    // belong to this view.
    ObDraw* object = token ? ObDraw::FindByDragToken(token) : nullptr;
    return object && fObjects.ExistsInList(object) ? object : nullptr;
}

void ObDrawView::RememberUndoSelection()
{
    fUndoTokens.clear();
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
        if (ObDraw* object = fSelection.At(i))
            fUndoTokens.push_back(object->GetDragToken());
}

void ObDrawView::SelectUndoObjects()
{
    UnselectAll();
    // Objects that no longer exist are passed over, so the resulting selection can be smaller than
    // the remembered one.
    for (UInt32 token : fUndoTokens)
        if (ObDraw* object = UndoTokenObject(token))
            SelectObject(object);
}

bool ObDrawView::Undoable(SString& text)
{
    if (!PreferencesService::Get().PreferenceOn(fPreferences, "QY_EnableGeneralUndo") || fUndoState == 0)
        return false;
    // Without inserting, a redo of these would act on whatever is selected.
    if ((fUndoVerb == kUndoDeletion || fUndoVerb == kUndoSpecification) && !CanInsertItems())
        return false;
    // Keeps the index below inside the text table.
    if (fUndoVerb < kUndoDeletion || fUndoVerb > kUndoScaleChange)
        return false;
    // Verb 2 in state 1 gives index 3, which is table entry 2, "Undo Move"; in state 2 it gives 4,
    // entry 3, "Redo Move". The index counts from 1, hence the subtraction.
    const SInt32 index = fUndoState == 1 ? 2 * fUndoVerb - 1 : 2 * fUndoVerb;
    text = kQyntelDrawUndoStrings[index - 1];
    return true;
}

void ObDrawView::ClearUndoBuffer()
{
    // State 0 alone makes Undoable return false. The bounds, tokens and data are emptied by the
    // next PrepareUndoBuffer.
    fUndoState = 0;
    fUndoVerb = kUndoNone;
    fUndoValue = 100.0f;
}

void ObDrawView::SetUndoState()
{
    // State 1 means the record can be undone, 2 that it can be redone.
    fUndoState = fUndoState == 1 ? 2 : 1;
}

void ObDrawView::PrepareUndoBuffer(EUndoVerb verb, ObDrawList& list, float value)
{
    if (gInUndo)
        return;
    // A zoom or scale change continues a run only while the run's record can
    // still be undone; after its undo the record holds the undone value.
    const bool continuesRun = fUndoVerb == verb && fUndoState == 1;
    // Must come after the run test above, which needs the old state.
    fUndoState = 1;
    fUndoBounds.clear();
    fUndoTokens.clear();
    fUndoData.Reset();
    switch (verb) {
    case kUndoMove:
        // Stores bounds and token for each object, so that Undo can find it again and work out how
        // far to move it back.
        for (ArrayIndexT i = 1; i <= list.Count(); ++i)
            if (ObDraw* object = list.At(i))
                fUndoBounds.push_back({object->GetBounds(), object->GetDragToken()});
        break;
    case kUndoDeletion:
    case kUndoSpecification:
        // Copies the current selection and not the list argument, so the objects concerned have to
        // be selected when this is called.
        fUndoData.Reset(CopySelection());
        RememberUndoSelection();
        break;
    case kUndoResize: {
        ObDraw* first = list.First();
        // Only the first object of the list is recorded. The holder takes ownership of the vertex
        // handle.
        fUndoObject = first ? first->GetDragToken() : 0;
        if (first)
            fUndoData.Reset(first->GetVertexInfo());
        break;
    }
    case kUndoZoom:
    case kUndoScaleChange:
        // Successive zooms count as one step. Calls with 100 and then 150 keep 100, so a single
        // undo returns to the start of the run. After an undo the state is 2, and the next zoom
        // starts a new record.
        if (!continuesRun) {
            fUndoObject = 0;
            fUndoValue = value;
        }
        break;
    default:
        break;
    }
    fUndoVerb = verb;
}

void ObDrawView::Undo()
{
    // Makes PrepareUndoBuffer return at once during the work below, since deleting or changing
    // objects could otherwise replace the record in use.
    gInUndo = true;
    try {
        switch (fUndoVerb) {
        case kUndoDeletion:
            // Only the objects of the record are restored and deleted again,
            // whatever the user selected in between.
            if (fUndoState == 1 && fUndoData.h) {
                UnselectAll();
                InsertItems(fUndoData.h, false);
                // The data has served its purpose; a redo makes a fresh copy before it deletes.
                // The tokens are taken anew from the selection, so the restored objects have to be
                // selected at this point for the redo to find them.
                fUndoData.Reset();
                RememberUndoSelection();
            } else {
                SelectUndoObjects();
                fUndoData.Reset(CopySelection());
                DeleteSelection();
            }
            Refresh();
            break;
        case kUndoMove:
            for (UndoBoundsEntry& entry : fUndoBounds) {
                ObDraw* object = UndoTokenObject(entry.token);
                if (!object)
                    continue;
                // Read before the move so that the entry can be turned round. With a recorded left
                // of 10 and a current left of 50 the object moves by -40 and the entry keeps 50,
                // so the next call moves it by +40.
                const Rect cur = object->GetBounds();
                object->Move(static_cast<SInt16>(entry.bounds.left - cur.left),
                             static_cast<SInt16>(entry.bounds.top - cur.top));
                entry.bounds = cur;
                DrawObjectChanged(object);
            }
            AdjustImageSize();
            break;
        case kUndoResize:
            if (ObDraw* object = UndoTokenObject(fUndoObject)) {
                // The present vertices are fetched before the old ones are applied. Reset comes
                // last because it disposes the old handle, which SetVertexInfo still needs.
                Handle cur = object->GetVertexInfo();
                object->SetVertexInfo(fUndoData.h);
                fUndoData.Reset(cur);
                DrawObjectChanged(object);
            }
            break;
        case kUndoSpecification:
            if (fUndoData.h) {
                SelectUndoObjects();
                // The edited objects are copied before they are deleted, and that copy becomes the
                // record for the opposite step. The old data must be inserted before Reset
                // disposes it.
                Handle cur = CopySelection();
                DeleteSelection();
                UnselectAll();
                InsertItems(fUndoData.h, false);
                fUndoData.Reset(cur);
                // The reinserted objects replace the deleted ones, so the remembered tokens have
                // to be renewed for the next step.
                RememberUndoSelection();
            }
            Refresh();
            break;
        case kUndoZoom: {
            const float cur = GetMagnification();
            SetTheMagnification(fUndoValue);
            fUndoValue = cur;
            break;
        }
        case kUndoScaleChange:
            // The swap applies the recorded scale and keeps the present one for the opposite step.
            std::swap(fScale, fUndoValue);
            break;
        default:
            break;
        }
    } catch (...) {
        // Without this, a failed undo would leave the flag set and later changes would no longer
        // be recorded. The rethrow also skips SetUndoState, so the record keeps its direction.
        gInUndo = false;
        throw;
    }
    gInUndo = false;
    SetUndoState();
}
