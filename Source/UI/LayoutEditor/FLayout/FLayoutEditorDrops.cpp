// Drops on the layout page and layouts dragged between layout lists. The page
// tells the editor of each dropped item; the editor queues a record per item
// and builds the whole queue in one pass, under one undo step, laid out on a
// grid.
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"

#include "Platform/CoreFoundation/CFBase.h"
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/LArray.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/Resources.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ObjectDrawing/ObPicture.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/SRecListWindow/SEditListView.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/PicFiles.h"
#include "Source/Data/HIViewSources/XUndoStack.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutDropMessage.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableLists.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr FlavorType kDropFirstNodeFlavor = 'Flv1';
constexpr FlavorType kDropLastNodeFlavor = 'Flv=';
constexpr FlavorType kDropPicture = 'PICT';
constexpr FlavorType kDropFile = 'hfs ';
constexpr FlavorType kDropLayoutItem = 'LOut';
constexpr FlavorType kDropPageObject = 'Tyle';
constexpr SInt32 kDropOptionFlag = 2048;
// Grid of the items of one drop.
constexpr SInt32 kDropGridColumn = 375;
// Both steps are in page units and are multiplied by the magnification when used: at 0.5 a column
// is 187 wide, from 187.5 cut off, and a row 202 high.
constexpr SInt32 kDropGridRow = 405;

// Four-character codes compare as numbers with the last character lowest, so the range runs from
// '1' (0x31) to '=' (0x3D), thirteen flavours that include ':', ';' and '<'.
bool DropIsNodeFlavor(FlavorType flavor) { return flavor >= kDropFirstNodeFlavor && flavor <= kDropLastNodeFlavor; }

// Flavours whose 40-byte record names objects of this process.
bool DropIsRecordFlavor(FlavorType flavor)
{
    // HandleDrop reads a flavour's bytes straight into a DragInfoRec only if it is listed here, so
    // a new flavour belongs in this list only when its data is such a record.
    return DropIsNodeFlavor(flavor) || flavor == kDropLayoutItem || flavor == kDropPageObject ||
           flavor == kLayoutScrapFlavor || flavor == kTableScrapFlavor || flavor == 'QYNL';
}

// What a queued picture or file record carries, by the number in its
// payload word (records hold no addresses).
struct DropPayload {
    Handle picture = nullptr;   // owned until built
    std::string path;
};

// Holds the payloads from the moment HandleDrop queues a file or picture until CheckForDrops takes
// them. The record's fNode holds the key, and a picture handle in here has no other owner.
std::map<UInt32, DropPayload>& DropPayloads()
{
    static std::map<UInt32, DropPayload> payloads;
    return payloads;
}

UInt32 DropKeepPayload(DropPayload payload)
{
    static UInt32 serial = 0;
    ++serial;
    // Skips 0 when the counter wraps from 4294967295, so that 0 never stands for a payload.
    if (serial == 0)
        ++serial;
    DropPayloads()[serial] = std::move(payload);
    return serial;
}

// Takes a queued record's payload out of the store; empty when it has none.
DropPayload DropTakePayload(UInt32 key)
{
    DropPayload payload;
    auto& all = DropPayloads();
    if (auto at = all.find(key); at != all.end()) {
        // The entry leaves the store as it is handed over, so a second call with the same key gets
        // an empty payload and the picture cannot be disposed of twice. The caller now owns the
        // handle.
        payload = std::move(at->second);
        all.erase(at);
    }
    return payload;
}

void DropSetReceiver(DragInfoRec& record, FLayoutEditor* editor)
{
    // Stores a live object's id, not an address. The cast to ObLayoutEditorLink comes first
    // because the pointer to that base may differ from the editor's own, and the senders in this
    // file are set and compared through the same base.
    record.fReserved = static_cast<SInt32>(SLiveObjects::IdOf(static_cast<ObLayoutEditorLink*>(editor), SLiveObjects::kSender));
}

void DropSetPoint(DragInfoRec& record, SInt32 h, SInt32 v)
{
    // The horizontal position goes into fRow and the vertical into fColumn, whatever the names
    // suggest. DropPointOf passes them on in that same order, so the two must change together.
    record.fRow = h;
    record.fColumn = v;
}

Point DropPointOf(const DragInfoRec& record) { return LayoutPoint16(record.fRow, record.fColumn); }

// Reads one Boolean preference: from the view's preferences, else from the workspace's, else the
// value a new PreferencesRecord starts with. The id selects the record that supplies the setting
// and field the member to read from it, so both must name the same preference.
bool DropUndoOn(FLayoutView* view, FWorkspace* workspace, UInt32 id, bool PreferencesRecord::*field)
{
    Preferences* prefs = view != nullptr ? view->GetPreferences() : nullptr;
    if (prefs == nullptr && workspace != nullptr)
        prefs = workspace->WorkspacePreferences();
    if (prefs == nullptr)
        return PreferencesRecord{}.*field;
    PreferencesRecord* source = prefs->GetPreferenceSource(id);
    return source != nullptr ? source->*field : PreferencesRecord{}.*field;
}

// The caller owns the string and has to release it. It can be null when the text cannot be
// converted, which is why DropSaveUndo tests before releasing.
CFStringRef DropUndoText(const char* key)
{
    const std::string text = QyCopyLocalizedString(key, "UndoStrings");
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// One undo step for everything the queue is about to build.
void DropSaveUndo(FLayoutView* view, FWorkspace* workspace, const std::vector<DragInfoRec>& records)
{
    if (records.empty() || workspace == nullptr ||
        !DropUndoOn(view, workspace, QY_EnableGeneralUndo, &PreferencesRecord::QY_EnableGeneralUndo))
        return;
    const bool versioning = DropUndoOn(view, workspace, WS_FileVersioning, &PreferencesRecord::WS_FileVersioning);
    CFStringRef undo = nullptr, redo = nullptr;
    // The kind of the first record names the step only when it is the sole one; several items
    // share the general wording.
    const FlavorType kind = records.front().fKind;
    if (records.size() > 1) {
        undo = DropUndoText("Undo Drag Items");
        redo = DropUndoText("Redo Drag Items");
    } else if (kind == kDropFile) {
        undo = DropUndoText("Undo Add Sample");
        redo = DropUndoText("Redo Add Sample");
    } else if (DropIsNodeFlavor(kind)) {
        // The difference is the flavour's number counted from 'Flv0': 1 for 'Flv1', 13 for 'Flv='.
        // Both names are released below like the ones from DropUndoText, so these functions must
        // return strings the caller owns.
        undo = GetDragFlavorUndoName(kind - 'Flv0');
        redo = GetDragFlavorRedoName(kind - 'Flv0');
    } else {
        undo = DropUndoText("Undo Drag Item");
        redo = DropUndoText("Redo Drag Item");
    }
    workspace->SaveWorkspaceToHandle(false, versioning, undo, redo, false);
    if (undo != nullptr)
        CFRelease(undo);
    if (redo != nullptr)
        CFRelease(redo);
}

// Each waiting delay with the live id of its editor's workspace (0 for an
// editor without one), so that an editor gone with its workspace is never
// called.
std::map<LayoutEditorDelay*, UInt32>& DropDelays()
{
    static std::map<LayoutEditorDelay*, UInt32> delays;
    return delays;
}

// The editor's address is only compared here, never followed, so it may belong to an editor that
// is already gone. The workspace is looked up by id, and it must still have this very editor.
bool DropEditorStillThere(FLayoutEditor* editor, UInt32 workspaceID)
{
    if (workspaceID == 0)
        return editor != nullptr;
    auto* workspace = static_cast<FWorkspace*>(SLiveObjects::Find(workspaceID, SLiveObjects::kWorkspace));
    return workspace != nullptr && workspace->GetLayoutEditor() == editor;
}

}  // namespace

// ---- layouts dragged out of and onto the list ----------------------------------------------------

void FLayoutEditor::AddDragInfo(SInt32 row, DragReference drag, ItemReference item)
{
    // Rows count from 0, and a row outside the list adds nothing to the drag.
    if (row < 0 || row >= CountVisibleElements())
        return;
    DragInfoRec record;
    InitDragInfoRec(record);
    record.fKind = kLayoutScrapFlavor;
    SetDragWorkspace(record, fWorkspace);
    SetDragSender(record, static_cast<ObLayoutEditorLink*>(this));
    record.fModifiers = OptionKeyDown() ? kDropOptionFlag : 0;
    // Each item carries its own row, so that every dragged layout arrives.
    record.fIndex = row;
    record.fColumn = row;
    // The flavour is visible only to the program that started the drag, as the ids in the record
    // mean nothing to another process.
    AddDragItemFlavor(drag, item, kLayoutScrapFlavor, &record, sizeof record, flavorSenderOnly);
}

bool FLayoutEditor::ListItemIsAcceptable(DragReference drag, ItemReference item)
{
    // A list that is itself the source of the drag refuses it, so dragging within one list does
    // not duplicate layouts.
    SEditListView* list = EditorList();
    if (list != nullptr && list->IsDragging())
        return false;
    FlavorFlags flags = 0;
    // The flags themselves are not used; the call serves to ask whether the item carries a layout
    // at all.
    return DragIsFromThisApplication(drag) && GetFlavorFlags(drag, item, kLayoutScrapFlavor, &flags) == noErr;
}

void FLayoutEditor::ListDragReceive(DragReference drag)
{
    if (!DragIsFromThisApplication(drag))
        return;
    UInt16 count = 0;
    if (CountDragItems(drag, &count) != noErr)
        return;
    // Drag items are numbered from 1. An item that fails a check is passed over and the rest are
    // still received.
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        Size size = 0;
        DragInfoRec record{};
        if (GetDragItemReferenceNumber(drag, i, &item) != noErr ||
            GetFlavorDataSize(drag, item, kLayoutScrapFlavor, &size) != noErr || size != Size(sizeof record))
            continue;
        // The size is tested again because the call reports how much it really delivered; a partly
        // filled record must not be used.
        if (GetFlavorData(drag, item, kLayoutScrapFlavor, &record, &size, 0) != noErr || size != Size(sizeof record))
            continue;
        // The record's ids must name a live layout editor of a live workspace.
        FWorkspace* source = GetDragWorkspace(record);
        FLayoutEditor* editor = source != nullptr ? source->GetLayoutEditor() : nullptr;
        if (editor == nullptr || GetDragSender(record) != static_cast<void*>(static_cast<ObLayoutEditorLink*>(editor)))
            continue;
        // The row belongs to the list the layout came from, so it is checked against that editor's
        // count and not this one's.
        if (record.fIndex < 0 || record.fIndex >= editor->CountVisibleElements())
            continue;
        // The source editor writes the layout as XML and this editor adds a new one from it, the
        // same form that copying and pasting use. The element is deleted here after each turn.
        std::unique_ptr<SXMLElement> scrap(editor->GetLayoutAsXML(static_cast<SInt16>(record.fIndex)));
        if (scrap != nullptr)
            AddNewLayoutFromXML(scrap.get());
    }
    if (SRecListWindow* window = GetListWindow())
        window->Refresh();
}

// ---- drops on the page ----------------------------------------------------------------------------

void FLayoutEditor::HandleDrop(void* dropRecord)
{
    // Receives one dropped item from the page through ListenToMessage. Files and pictures are
    // copied into the payload store and queued under a key; the application's own kinds arrive as
    // a ready record. Both end in QueueDragInfoRec.
    auto* message = static_cast<DropMessageRec*>(dropRecord);
    FLayoutView* view = GetLayoutView();
    if (message == nullptr || view == nullptr)
        return;
    DragRef drag = message->drag;
    const ItemReference item = message->item;
    const FlavorType flavor = view->FindGoodNodeFlavor(drag, item);
    FlavorFlags flags = 0;
    Point mouse{};
    Size size = 0;
    if (flavor == 0 || GetFlavorFlags(drag, item, flavor, &flags) != noErr ||
        GetDragMouse(drag, &mouse, nullptr) != noErr || GetFlavorDataSize(drag, item, flavor, &size) != noErr ||
        size < 0)
        return;
    view->FocusDraw();

    DragInfoRec record;
    InitDragInfoRec(record);
    if (flavor == kDropFile || flavor == kDropPicture) {
        if (size == 0)
            return;
        // The data is read into a buffer of exactly the announced size, and a shorter or longer
        // answer drops the item.
        std::string bytes(static_cast<size_t>(size), '\0');
        Size read = size;
        if (GetFlavorData(drag, item, flavor, bytes.data(), &read, 0) != noErr || read != size)
            return;
        DropPayload payload;
        if (flavor == kDropFile) {
            if (!ReadFileFlavorPath(bytes, payload.path))
                return;
        } else {
            // The picture needs a handle of its own, since the buffer goes away with this call
            // while the queue waits.
            payload.picture = NewHandle(size);
            if (payload.picture == nullptr)
                return;
            std::memcpy(*payload.picture, bytes.data(), bytes.size());
        }
        // Files and pictures of other programs wait until their drag is over.
        record.fKind = flavor;
        // From here on the store owns the picture, and the record carries just the number.
        record.fNode = DropKeepPayload(std::move(payload));
        DropSetPoint(record, message->h, message->v);
        DropSetReceiver(record, this);
        // Every file or picture starts its own delay of one second. The first to fall due builds
        // the whole queue, and those after it find nothing left unless more was dropped meanwhile.
        QueueDragInfoRec(flavor, record);
        (new LayoutEditorDelay(this, 1))->StartIdling();
        return;
    }
    // Only the records of this process's own kinds; text that happens to be
    // 40 bytes long is text.
    if (!DropIsRecordFlavor(flavor) || size != Size(sizeof record))
        return;
    Size read = size;
    if (GetFlavorData(drag, item, flavor, &record, &read, 0) != noErr || read != size)
        return;
    // Reading the flavour has overwritten the record, kind included, so the kind is set again from
    // the flavour that was really found.
    record.fKind = flavor;
    if (flavor != kLayoutScrapFlavor)
        DropSetPoint(record, mouse.h, mouse.v);
    // Without a target, CheckForDrops inserts the node on the page instead of handing it to an
    // existing object.
    record.fTargetID = 0;
    DropSetReceiver(record, this);
    QueueDragInfoRec(flavor, record);
    FWorkspace* source = GetDragWorkspace(record);
    // The count is 1 only for the first waiting record, so later items of the same drag start no
    // further delay; one pass builds them all. A record from this editor's own workspace starts
    // none here.
    if (QueuedDropCount() == 1 && source != fWorkspace)
        (new LayoutEditorDelay(this, 0))->StartIdling();
}

void FLayoutEditor::QueueDragInfoRec(FlavorType flavor, const DragInfoRec& record)
{
    if (flavor == kLayoutScrapFlavor)
        return;  // layouts are not dropped onto pages
    FLayoutView* view = GetLayoutView();
    if (flavor == kTableScrapFlavor) {
        if (view == nullptr)
            return;
        // The sender must be the table editor of the record's live workspace.
        FWorkspace* source = GetDragWorkspace(record);
        FTableEditor* tables = source != nullptr ? source->GetTableEditor() : nullptr;
        if (tables == nullptr || GetDragSender(record) != static_cast<void*>(tables) || record.fIndex < 0 ||
            record.fIndex >= tables->CountVisibleElements())
            return;
        // The arrays hold pointers to rows and columns. GetLayoutText fills them, the new table
        // reads them, and DisposeStatTableLists then clears them away, so that call must stay
        // behind the constructor.
        LArray rows(sizeof(FLEStatTableRow*)), columns(sizeof(FLEStatTableColumn*));
        SStringArray titles;
        tables->GetLayoutText(record.fIndex, rows, columns, titles);
        Point at = DropPointOf(record);
        view->GlobalToPortPoint(at);
        view->PortToLocalPoint(at);
        const double m = view->GetPosMagnification();
        // Dividing by the magnification turns the view's position into page units: at 2.0, a
        // height of 301 becomes 150. The vertical value comes first in a Point.
        at = Point{static_cast<SInt16>(std::trunc(at.v / m)), static_cast<SInt16>(std::trunc(at.h / m))};
        auto* table = new FLEStatTable(view->GetPreferences(), view, rows, columns, titles, at);
        DisposeStatTableLists(rows, columns);
        // Clears the old selection first, so that the new table ends up as the only selected
        // object.
        view->UnselectAll();
        table->Select(true);
        view->AddDrawObject(table);
        view->DrawObjectAdded();
        return;
    }
    if ((flavor == kDropLayoutItem || flavor == kDropPageObject) && view != nullptr &&
        GetDragSender(record) == static_cast<void*>(static_cast<ObDrawView*>(view))) {
        // Moved within its own page: no undo step.
        ObDraw* item = ObDraw::FindByDragToken(record.fNode);
        // The token may name an object that is gone or sits on another page; only one in this
        // view's list is moved.
        if (item == nullptr || !view->Objects().ExistsInList(item))
            return;
        Point drop = DropPointOf(record);
        view->GlobalToPortPoint(drop);
        view->PortToLocalPoint(drop);
        const double m = view->GetPosMagnification();
        const Point start = ObDrawView::fDragStartPoint;
        // Each end is brought to page units and cut off before subtracting. At 2.0, from 101 to
        // 204 gives 102 - 50 = 52, where halving the distance of 103 would give 51.
        const SInt16 dh = static_cast<SInt16>(std::trunc(drop.h / m) - std::trunc(start.h / m));
        const SInt16 dv = static_cast<SInt16>(std::trunc(drop.v / m) - std::trunc(start.v / m));
        // A drop that ends on the starting point leaves the page alone, so it is not marked as
        // changed.
        if (dh != 0 || dv != 0) {
            item->Move(dh, dv);
            view->DrawObjectChanged(item);
            view->AdjustImageSize();
            view->Refresh();
        }
        return;
    }
    if (!fDropQueue)
        fDropQueue = std::make_unique<LArray>(sizeof(DragInfoRec));
    DragInfoRec kept = record;
    kept.fKind = flavor;
    // Appends a copy of the record, so the caller's own may go out of scope. The queue keeps the
    // order of the drops, which later decides their places on the grid.
    fDropQueue->InsertItemsAt(1, LArray::index_Last, &kept, sizeof(kept));
}

size_t FLayoutEditor::QueuedDropCount() const
{
    return fDropQueue ? fDropQueue->GetCount() : 0;
}

void FLayoutEditor::CheckForDrops()
{
    if (!fDropQueue)
        return;
    // Taken first: building a drop may queue again.
    std::vector<DragInfoRec> records(fDropQueue->GetCount());
    // LArray counts from 1 and the vector from 0.
    for (size_t i = 0; i < records.size(); ++i)
        fDropQueue->FetchItemAt(static_cast<ArrayIndexT>(i + 1), &records[i]);
    fDropQueue->RemoveAllItemsAfter(0);
    FLayoutView* view = GetLayoutView();
    if (view == nullptr) {
        // No page is left to build on, but the pictures in the store still have to be freed. A
        // file's payload has only a path, so its handle is null and skipped.
        for (const DragInfoRec& record : records)
            if (record.fKind == kDropPicture || record.fKind == kDropFile)
                if (Handle picture = DropTakePayload(record.fNode).picture)
                    DisposeHandle(picture);
        return;
    }
    // Runs before the first object is added, so that the saved state is the page without the drop.
    DropSaveUndo(view, fWorkspace, records);

    const SInt32 n = static_cast<SInt32>(records.size());
    // The grid is as wide as the whole part of the square root: 5 items make 2 columns and fill 3
    // rows. The minimum of 1 keeps the divisions below valid.
    const SInt32 columns = std::max<SInt32>(1, static_cast<SInt32>(std::floor(std::sqrt(static_cast<double>(n)))));
    const double m = view->GetPosMagnification();
    SInt32 pushDown = 0;
    SString text;
    Point textPoint{};
    FWorkspace* lastWorkspace = nullptr;
    for (SInt32 i = 1; i <= n; ++i) {
        DragInfoRec& record = records[static_cast<size_t>(i - 1)];
        if (record.fKind == kDropPicture || record.fKind == kDropFile) {
            DropPayload payload = DropTakePayload(record.fNode);
            Handle picture = payload.picture;
            // A file's picture is read only now. If the path or the file cannot be used, the
            // handle stays null and the item is skipped.
            if (record.fKind == kDropFile && !payload.path.empty()) {
                FSSpec spec{};
                if (FSPathMakeFSSpec(payload.path, &spec) == noErr)
                    picture = reinterpret_cast<Handle>(ReadPictFromFile(&spec));
            }
            if (picture == nullptr)
                continue;
            auto* object = new ObPict(view, reinterpret_cast<PicHandle>(picture));
            view->AddDrawObject(object);
            const Rect bounds = object->GetBounds();
            const Point at = view->CalcDropOffset(DropPointOf(record), bounds);
            // Move takes a distance, so the present corner is subtracted from the wanted one.
            object->Move(static_cast<SInt16>(at.h - bounds.left), static_cast<SInt16>(at.v - bounds.top));
            view->DrawObjectChanged(object);
            continue;
        }
        if (record.fKind == kDropPageObject || record.fKind == kDropLayoutItem) {
            ObDraw* item = ObDraw::FindByDragToken(record.fNode);
            if (item == nullptr)
                continue;
            // Forces placeholders while the object is copied and inserted; the guard ends with
            // this turn of the loop.
            StForcePlaceHolder placeholders(this);
            ObDrawList one;
            one.Add(item);
            Handle copy = view->CopyItemsInList(one);
            if (copy != nullptr) {
                // The copy belongs to this loop, so it is disposed of both after a failed insert,
                // before the exception goes on, and after a successful one.
                try {
                    view->InsertItems(copy, true, 0, 0, true, false);
                } catch (...) {
                    DisposeHandle(copy);
                    throw;
                }
                DisposeHandle(copy);
            }
            view->Refresh();
            continue;
        }
        auto* node = dynamic_cast<FAnalysisNode*>(GetDragNode(record));
        if (node == nullptr)
            continue;
        Point p = DropPointOf(record);
        // Added in 32 bits and held within the range of a Point's 16-bit coordinate, so a tall
        // stack of trees cannot wrap round to the top.
        p.v = static_cast<SInt16>(std::clamp<SInt32>(p.v + pushDown, -32768, 32767));
        textPoint = p;
        lastWorkspace = node->GetWorkspace();
        // Column and row follow from the item's place in the queue. With 2 columns at
        // magnification 1, item 4 is moved 375 to the right and 405 down. Skipped items still use
        // up their place.
        p.h = static_cast<SInt16>(p.h + std::trunc(((i - 1) % columns) * kDropGridColumn * m));
        p.v = static_cast<SInt16>(p.v + std::trunc(((i - 1) / columns) * kDropGridRow * m));
        // A record with a target goes to that object with its number in the queue and is never
        // inserted as a tree; if the object no longer exists, the item is dropped.
        if (record.fTargetID != 0) {
            if (ObDraw* target = view->FindDrawObjectByID(record.fTargetID))
                target->ProcessDrop(record, i);
            continue;
        }
        if (fWorkspace == nullptr || node->GetWorkspace() != fWorkspace)
            continue;
        view->InsertTreeAt(p, node, text);
        SInt32 depth = 0, width = 0;
        node->MaximumTreeSize(depth, width);
        // A tree deeper than one level takes up more rows than its own, so the nodes after it move
        // down by the surplus: depth 3 at magnification 1 adds 3 * 405 - 405 = 810.
        if (depth > 1)
            pushDown += static_cast<SInt32>(std::trunc((depth * kDropGridRow - kDropGridRow) * m));
    }
    // Takes off the last character of the text gathered from the trees. A text of one character
    // becomes empty by this, hence the second test before a box is made.
    if (!text.IsEmpty())
        text.Truncate(text.Length() - 1);
    if (!text.IsEmpty()) {
        ObTextBox* box = view->AddTextAtPoint(textPoint, text, -1);
        SString attribute;
        GetIterationAttribute(attribute);
        if (box != nullptr && attribute.IsEqual(SString(kLayoutIterateByNth)))
            box->RecordBatchSampleID();
    }
    if (lastWorkspace != nullptr)
        lastWorkspace->ReleaseNodeLists();
}

// ---- the delay before queued drops are built ---------------------------------------------------

LayoutEditorDelay::LayoutEditorDelay(FLayoutEditor* editor, UInt32 delaySeconds)
    : fEditor(editor), fDueTime(EventPumpService::Get().Ticks() + delaySeconds * 60)
{
    // Due times are in ticks, 60 to the second, so a delay of 1 falls due 60 ticks from now. The
    // workspace's id is noted here, while the editor is certain to exist, for SpendTime to check
    // later.
    FWorkspace* workspace = editor != nullptr ? editor->GetWorkspace() : nullptr;
    DropDelays()[this] = SLiveObjects::IdOf(workspace, SLiveObjects::kWorkspace);
}

LayoutEditorDelay::~LayoutEditorDelay()
{
    // Removes the entry so that the map does not keep the address of a deleted delay.
    DropDelays().erase(this);
}

void LayoutEditorDelay::SpendTime(const EventRecord&)
{
    // Building can let idle time run again and call this method a second time. The flag keeps that
    // inner call from building too and from deleting the object under the outer one.
    if (fBusy != 0)
        return;
    if (EventPumpService::Get().Ticks() < fDueTime)
        return;
    fBusy = 1;
    // The editor may have gone with its workspace since the drop.
    const UInt32 workspaceID = DropDelays()[this];
    // No exception may pass this point, or the delete below would be skipped and the delay would
    // stay behind, marked busy for good.
    try {
        if (DropEditorStillThere(fEditor, workspaceID))
            fEditor->CheckForDrops();
    } catch (...) {
        // The queue is empty now: nothing to retry.
    }
    // The delay deletes itself after its single run, so it must be created with new, and nothing
    // may touch its members after this line.
    delete this;
}
