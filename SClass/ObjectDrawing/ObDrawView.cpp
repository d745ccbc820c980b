/*
 * Keeps a pane's drawing objects in three lists (all, visible, selected) and brings the image
 * size, the command status and the screen into line when they change. Adding, removing and
 * selecting go through a few small methods that the bulk and by-name operations call in turn.
 * Object geometry is unmagnified; GetPosMagnification supplies the factor for image size and
 * coordinate conversion, and in "fit" mode it measures the objects to find it. List indices start
 * at 1, and an object leaves the lists before it is destroyed, since the lists hold plain
 * pointers.
 */
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <memory>
#include <vector>

ObDrawView::ObDrawView()
{
    InitView();
}

ObDrawView::ObDrawView(LStream* stream) : LView(stream)
{
    InitView();
}

ObDrawView::ObDrawView(const SPaneInfo& pane, const SViewInfo& view) : LView(pane, view)
{
    InitView();
}

ObDrawView::~ObDrawView()
{
    // Objects made for the view may outlive it: they stop following its set.
    if (fPreferences) {
        // The followers are told while the set still exists; only then is it destroyed.
        PrefsAdherent::PrefSourceDeleting(fPreferences);
        PreferencesService::Get().DeleteViewPreferences(fPreferences);
    }
    fVisibleObjects.RemoveAll();
}

void ObDrawView::InitView()
{
    fTool = kObToolArrow;
    // A second InitView keeps the set it finds, so the view never holds more than one to give back
    // in the destructor.
    if (!fPreferences)
        fPreferences = PreferencesService::Get().NewViewPreferences();
    fPrinting = false;
    fTargetable = true;
    fEditObject = nullptr;
    fMagnification = 1.0f;
}

// ---- objects --------------------------------------------------------------------------------

void ObDrawView::AddDrawObject(ObDraw* object)
{
    if (!object)
        return;
    fObjects.Add(object);
    fVisibleObjects.Add(object);
    // An object can arrive already selected. SelectObject would return at once for it, so it is
    // put into the selection list here.
    if (object->GetSelect())
        fSelection.Add(object);
    AdjustImageSize();
    Refresh();
}

ObDraw* ObDrawView::InstantiateDrawObject(SInt32 type)
{
    return ObDrawFoundry::InstantiateDrawObject(type, this);
}

ObDraw* ObDrawView::InstantiateFromStream(SHandleStream& stream)
{
    return ObDrawFoundry::InstantiateFromStream(stream, this);
}

void ObDrawView::DrawObjectAdded()
{
    SelectionChanged(true);
    Refresh();
}

SInt32 ObDrawView::MapCoordinateSpace(Point* points, SInt32 n)
{
    // A null array skips the conversion, yet the count is still returned unchanged.
    for (SInt32 i = 0; points && i < n; ++i)
        PortToLocalPoint(points[i]);
    return n;
}

void ObDrawView::RemoveAllDrawObjects()
{
    fSelection.RemoveAll();
    fVisibleObjects.RemoveAll();
    fObjects.RemoveAll();
}

void ObDrawView::DeleteAllDrawObjects()
{
    fSelection.RemoveAll();
    fVisibleObjects.RemoveAll();
    while (ObDraw* object = fObjects.First()) {
        // The entry goes before the object does, so that First moves on and the list never holds a
        // destroyed object.
        fObjects.RemoveItemsAt(1, 1);
        object->DeleteExec();
    }
}

ObDraw* ObDrawView::FindDrawObjectByName(const SString& name)
{
    return fObjects.FindByName(name);
}

ObDraw* ObDrawView::FindDrawObjectByID(UInt32 id)
{
    return fObjects.FindByObjectIDs(id);
}

void ObDrawView::RemoveDrawObjectByName(const SString& name)
{
    if (ObDraw* object = FindDrawObjectByName(name))
        RemoveDrawObject(object);
}

void ObDrawView::RemoveDrawObject(ObDraw* object)
{
    // The membership tests limit the repaint and the command update to removals that change
    // something. The object's own selected flag is not touched here, so an object still flagged
    // goes back into the selection when AddDrawObject takes it again.
    if (fSelection.ExistsInList(object)) {
        fSelection.Remove(&object);
        SelectionChanged(true);
    }
    if (fVisibleObjects.ExistsInList(object)) {
        fVisibleObjects.Remove(&object);
        Refresh();
    }
    fObjects.Remove(&object);
}

void ObDrawView::DeleteDrawObject(ObDraw* object)
{
    RemoveDrawObject(object);
    if (object)
        object->DeleteExec();
}

void ObDrawView::DefaultColor(RGBColor& color)
{
    color = RGBColor{0, 0, 0};
}

void ObDrawView::DrawObjectChanged(ObDraw* object)
{
    // An object outside the visible list is not drawn by DrawSelf, so its changes need no repaint.
    if (fVisibleObjects.ExistsInList(object))
        Refresh();
}

void ObDrawView::DrawObjectRenamed(SString& name)
{
    LWindow* window = GetWindow();
    LCaption* caption = window ? dynamic_cast<LCaption*>(window->FindPaneByID('PNam')) : nullptr;
    if (!caption)
        return;
    Str255 text;
    caption->GetDescriptor(text);
    // The caption is not written here. A differing name goes through SelectionChanged, and a
    // caption that already shows the name costs no repaint.
    if (!SString(text).IsEqual(name))
        SelectionChanged(true);
}

void ObDrawView::RecordStreamIDs(LArray* objects)
{
    if (!objects)
        return;
    // The loop itself does not change the counter, so any step from one number to the next has to
    // come from SetStreamIdentifier.
    SInt32 counter = 100000;
    for (ArrayIndexT i = static_cast<ArrayIndexT>(objects->GetCount()); i >= 1; --i) {
        ObDraw* object = nullptr;
        if (objects->FetchItemAt(i, &object) && object)
            object->SetStreamIdentifier(counter);
    }
}

void ObDrawView::AssignDependents(LArray* objects)
{
    if (!objects)
        return;
    for (ArrayIndexT i = static_cast<ArrayIndexT>(objects->GetCount()); i >= 1; --i) {
        ObDraw* object = nullptr;
        if (objects->FetchItemAt(i, &object) && object)
            object->AssignDependentsFrom(objects);
    }
}

// ---- selection ------------------------------------------------------------------------------

void ObDrawView::SelectObject(ObDraw* object)
{
    // The selected flag is the guard against duplicates: an object that has it set is not appended
    // a second time.
    if (!object || object->GetSelect())
        return;
    // List and flag are both set before SelectionChanged, so an override of it sees them agree.
    fSelection.Append(object);
    object->Select(true);
    SelectionChanged(true);
}

void ObDrawView::UnselectObject(ObDraw* object)
{
    if (!object)
        return;
    if (object->GetSelect()) {
        object->Unselect();
        SelectionChanged(true);
    }
    // Outside the test on purpose of consistency: an entry whose object has already lost its flag
    // is dropped as well.
    fSelection.Remove(&object);
}

void ObDrawView::SelectDrawObject(ObDraw* object)
{
    // Clearing first makes the object the only one selected. A null object leaves nothing
    // selected.
    UnselectAll();
    SelectObject(object);
}

void ObDrawView::SelectDrawObjectByName(const SString& name)
{
    if (ObDraw* object = FindDrawObjectByName(name))
        SelectDrawObject(object);
}

void ObDrawView::UnselectDrawObjectByName(const SString& name)
{
    if (ObDraw* object = FindDrawObjectByName(name))
        UnselectObject(object);
}

void ObDrawView::UnselectAll()
{
    // Walks all objects, because UnselectObject removes entries from fSelection and an index
    // running over that list would skip some.
    for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i)
        UnselectObject(fObjects.At(i));
}

void ObDrawView::SelectAllDrawObjects()
{
    for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i)
        SelectObject(fVisibleObjects.At(i));
}

bool ObDrawView::SelectRect(Rect r)
{
    bool any = false;
    for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i) {
        ObDraw* object = fVisibleObjects.At(i);
        // Objects selected earlier are passed over, so the answer is false when the rectangle
        // holds nothing but those.
        if (object && !object->GetSelect() && object->IntersectsRect(r, true)) {
            SelectObject(object);
            any = true;
        }
    }
    return any;
}

void ObDrawView::SelectEquivalentDrawObjects()
{
    // The types are collected before anything is selected, because SelectObject makes fSelection
    // grow. Duplicates do no harm: two lines and a box give three entries, and the search stops at
    // the first match.
    std::vector<UInt32> types;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
        if (ObDraw* object = fSelection.At(i))
            types.push_back(object->GetType());
    for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i) {
        ObDraw* object = fVisibleObjects.At(i);
        if (!object)
            continue;
        for (UInt32 t : types)
            if (object->GetType() == t) {
                SelectObject(object);
                break;
            }
    }
}

void ObDrawView::SelectionChanged(bool redraw)
{
    if (redraw)
        Refresh();
    // Asked for even without a redraw, because the available commands can depend on what is
    // selected.
    LCommander::SetUpdateCommandStatus(true);
}

bool ObDrawView::AnySelected()
{
    return fSelection.Count() > 0;
}

SInt32 ObDrawView::NSelected()
{
    return static_cast<SInt32>(fSelection.Count());
}

SInt32 ObDrawView::VisibleItemCount()
{
    return static_cast<SInt32>(fVisibleObjects.Count());
}

ObDrawList ObDrawView::Selection()
{
    return fSelection;
}

void ObDrawView::DeleteSelection()
{
    while (ObDraw* object = fSelection.First()) {
        RemoveDrawObject(object);
        // Never loop on an object that will not leave the selection.
        fSelection.Remove(&object);
        // The dependents are dealt with while the object still exists, after it has left the
        // lists.
        object->DeleteDependents();
        object->DeleteExec();
    }
    // RemoveDrawObject leaves the image size alone, so it is brought up to date once for the whole
    // batch.
    AdjustImageSize();
}

ObTextBox* ObDrawView::AddTextAtPoint(Point global, const SString& text, SInt32 length)
{
    GlobalToPortPoint(global);
    PortToLocalPoint(global);
    const float m = GetPosMagnification();
    // View-local to model, truncated: at magnification 2 a local h of 101 becomes 50.
    global.h = static_cast<SInt16>(global.h / m);
    global.v = static_cast<SInt16>(global.v / m);
    return AddTextAtLocalPoint(global, text, length);
}

ObTextBox* ObDrawView::AddTextAtLocalPoint(Point p, const SString& text, SInt32 length)
{
    ObDraw* made = InstantiateDrawObject(kObTextType);
    auto* box = dynamic_cast<ObTextBox*>(made);
    if (!box) {
        // An object of another class is of no use here and is in no list yet, so it is destroyed
        // at once.
        if (made)
            made->DeleteExec();
        return nullptr;
    }
    // Provisional bounds, 1000 wide and 10000 high, give the text room while it is measured;
    // SetVertices replaces them.
    box->SetBounds(Rect{0, 0, 10000, 1000});
    if (length < 0 || length > text.Length())
        length = text.Length();
    box->SetText(text.Data(), length);
    const Rect r = box->GetTextBounds(true);
    // Adds 4 to each dimension and keeps the box at least 50 wide. Text measuring 30 by 12 at h
    // 200, v 100 ends at h 250, v 116; text 80 wide would end at h 284.
    Point corners[2] = {p, Point{static_cast<SInt16>(p.v + (r.bottom - r.top) + 4),
                                 static_cast<SInt16>(p.h + std::max(r.right - r.left + 4, 50))}};
    box->SetVertices(corners, 2);
    // Added only with its final bounds, because AddDrawObject sizes the image from them.
    AddDrawObject(box);
    return box;
}

void ObDrawView::DeleteSelectedDrawObjects()
{
    // The undo record is made from the selection, so it has to come before the deletion.
    PrepareUndoBuffer(kUndoDeletion, fSelection, 0.0f);
    DeleteSelection();
}

ObDraw* ObDrawView::PointToHitObject(Point p, bool next)
{
    // A selected object wins over an unselected one in front of it. With next set, the search goes
    // on past it, and it remains the answer when nothing further is hit.
    if (ObDraw* selected = fSelection.FirstHit(p)) {
        if (!next)
            return selected;
        ObDraw* after = fVisibleObjects.NextHit(p, selected);
        return after ? after : selected;
    }
    return fVisibleObjects.FirstHit(p);
}

// ---- target, handles, tool ---------------------------------------------------------------------

void ObDrawView::BeTarget()
{
    LCommander::BeTarget();
    if (fTargetable)
        ChangeDrawState();
}

void ObDrawView::DontBeTarget()
{
    // Editing ends while the view is still the target, before the base class gives that up.
    if (fEditObject)
        fEditObject->StopEditing();
    LCommander::DontBeTarget();
    if (fTargetable)
        ChangeDrawState();
}

void ObDrawView::ChangeDrawState()
{
    // Handles belong to selected objects, so without a selection there is nothing to repaint.
    if (AnySelected())
        Refresh();
}

bool ObDrawView::DrawTargettedHandles()
{
    // A targetable view shows handles while it is the target itself; any other follows the pane's
    // active state. BeTarget and DontBeTarget therefore redraw for the first kind, ActivateSelf
    // and DeactivateSelf for the second.
    if (fTargetable)
        return LCommander::GetTarget() == static_cast<LCommander*>(this);
    return IsActive();
}

RGBColor ObDrawView::GetBackgroundColor()
{
    return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

void ObDrawView::SetTool(UInt32 tool)
{
    // The selection survives only a switch to the add-vertex tool or from it back to the arrow.
    // Choosing the arrow while it is already current clears the selection.
    const bool keep = tool == kObToolAddVertex || (fTool == kObToolAddVertex && tool == kObToolArrow);
    if (!keep) {
        UnselectAll();
        SelectionChanged(true);
    }
    fTool = tool;
}

// ---- magnification and image -----------------------------------------------------------------

float ObDrawView::GetPosMagnification()
{
    if (fMagnification > 0.0f)
        return fMagnification;
    if (fMagnification == kObMagnificationFit && fHeldFit > 0.0f)
        return fHeldFit;
    if (fMagnification == kObMagnificationFit && !fMeasuringFit) {
        // The image at magnification 1, so that the answer does not depend
        // on the image size the previous answer produced.
        Rect bounds;
        {
            fMeasuringFit = true;
            try {
                // Objects that ask for the magnification during this call get 1, because the flag
                // closes the "fit" branch. It is reset on an exception too, or "fit" would stay at
                // 1 from then on.
                bounds = fObjects.BoundingRect(false);
            } catch (...) {
                fMeasuringFit = false;
                throw;
            }
            fMeasuringFit = false;
        }
        const SInt32 margin = GetAdditionalScrollSize();
        const float wi = static_cast<float>(bounds.right + margin);
        const float hi = static_cast<float>(bounds.bottom + margin);
        const SDimension16 frame = GetFrameSize();
        // No ratio can be formed from an empty image or frame, so the answer is 1.
        if (wi <= 0.0f || hi <= 0.0f || frame.width <= 0 || frame.height <= 0)
            return 1.0f;
        // The smaller ratio: the whole image fits the frame.
        const float byWidth = static_cast<float>(frame.width) / wi;
        // With bounds ending at 964 by 464 and a margin of 36 the image is 1000 by 500. A frame of
        // 500 by 400 gives 0.5 and 0.8, and 0.5 is used.
        const float byHeight = static_cast<float>(frame.height) / hi;
        return byWidth < byHeight ? byWidth : byHeight;
    }
    return 1.0f;
}

void ObDrawView::SetMagnification(float m)
{
    // Compares the stored settings, not the effective ones, so a change from 1 to "fit" goes
    // through even when both show the same size.
    if (m == fMagnification)
        return;
    // The zoom record names no objects; the old setting is all it is given. SetTheMagnification
    // makes no record.
    ObDrawList none;
    PrepareUndoBuffer(kUndoZoom, none, fMagnification);
    SetTheMagnification(m);
}

void ObDrawView::SetTheMagnification(float m)
{
    SPoint32 scroll;
    GetScrollPosition(scroll);
    // Effective values: "fit" and 0 scroll by what they show, never by -1 or 0.
    const float before = GetPosMagnification();
    fMagnification = m;
    // Scrolling scales with the picture: from 1 to 2 the ratio is 2, and a scroll position of 100
    // becomes 200.
    const float ratio = GetPosMagnification() / before;
    // A text box whose editor closes here may leave the view: walk a copy.
    const ObDrawList visible = fVisibleObjects;
    for (ArrayIndexT i = 1; i <= visible.Count(); ++i)
        if (ObDraw* object = visible.At(i))
            object->MagnificationChanged();
    // The image gets its new size before the scroll, so that the position is applied to the image
    // it was computed for.
    AdjustImageSize();
    ScrollImageTo(static_cast<SInt16>(static_cast<SInt32>(scroll.h * ratio)),
                  static_cast<SInt16>(static_cast<SInt32>(scroll.v * ratio)), false);
    Refresh();
}

void ObDrawView::AdjustImageSize()
{
    Rect r;
    ScaleRect(fObjects.BoundingRect(false), GetPosMagnification(), r);
    // Measured from the origin, not from the leftmost object: a right edge of 300 at magnification
    // 2 with a margin of 36 gives 636.
    const SInt32 width = r.right + GetAdditionalScrollSize();
    const SInt32 height = r.bottom + GetAdditionalScrollSize();
    SDimension32 image;
    GetImageSize(image);
    if (width == image.width && height == image.height)
        return;
    // One scroll step is a 25th of the image but never below 4: a width of 636 gives 25, a width
    // of 100 gives 4.
    SetScrollUnit(SPoint32{width > 124 ? width / 25 : 4, height > 124 ? height / 25 : 4});
    ResizeImageTo(width, height, false);
    Refresh();
}

SDimension16 ObDrawView::GetFrameSize()
{
    SDimension16 size;
    LPane::GetFrameSize(size);
    return size;
}

void ObDrawView::SetPrintMagnificationAbsolute(float)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

// ---- coordinates -------------------------------------------------------------------------------

namespace {
SInt16 ObViewTrunc16(float v)
{
    // Truncates toward zero, so -1.5 becomes -1. The step through 32 bits keeps a value too large
    // for 16 bits from being converted directly from float, which is undefined; 40000 comes out as
    // -25536.
    return static_cast<SInt16>(static_cast<SInt32>(v));
}
} // namespace

Point ObDrawView::ModelToLocal(Point p)
{
    const float m = GetPosMagnification();
    return Point{ObViewTrunc16(p.v * m), ObViewTrunc16(p.h * m)};
}

Point ObDrawView::LocalToModel(Point p)
{
    // Both directions truncate, so a round trip can lose a unit: at 1.5 a model value of 3 becomes
    // 4 locally and 2 on the way back.
    const float inverse = 1.0f / GetPosMagnification();
    return Point{ObViewTrunc16(p.v * inverse), ObViewTrunc16(p.h * inverse)};
}

Rect ObDrawView::ModelToLocal(const Rect& r)
{
    Rect out;
    ScaleRect(r, GetPosMagnification(), out);
    return out;
}

Rect ObDrawView::LocalToModel(const Rect& r)
{
    Rect out;
    ScaleRect(r, 1.0f / GetPosMagnification(), out);
    return out;
}

// ---- drawing ------------------------------------------------------------------------------------

void ObDrawView::DrawSelf()
{
    Rect frame;
    if (!CalcLocalFrameRect(frame))
        return;
    const RGBColor back = GetBackgroundColor();
    sPicGraph.RGBBackColor(&back);
    sPicGraph.EraseRect(&frame);
    // Every object asks for the magnification; "fit" measures all of them,
    // so it is measured once for the redraw.
    struct HoldFit {
        float& held;
        // Runs on an exception as well. A value left behind would keep later "fit" answers from
        // following the frame and the objects.
        ~HoldFit() { held = 0.0f; }
    } holdFit{fHeldFit};
    if (fMagnification == kObMagnificationFit)
        fHeldFit = GetPosMagnification();
    // Painter's order, last to first, so that the first object is in front.
    // (The list's occluding Draw keeps each object from painting over the
    // ones behind it, which would show the back object on top.) Outlines
    // that take the caller's pen (polygons, ellipses) get one pixel.
    for (ArrayIndexT i = fVisibleObjects.Count(); i >= 1; --i)
        if (ObDraw* object = fVisibleObjects.At(i))
            object->Draw(nullptr, 1, 0, 0);
}

void ObDrawView::ActivateSelf()
{
    // The base class goes first, so that the pane's state has changed before the handles are
    // redrawn.
    LView::ActivateSelf();
    if (!fTargetable)
        ChangeDrawState();
}

void ObDrawView::DeactivateSelf()
{
    LView::DeactivateSelf();
    if (!fTargetable)
        ChangeDrawState();
}

namespace {
// Magnification 1 for a scope, also when an exception passes.
class StObUnitMagnification {
public:
    // Writes the field directly: no undo record, image resize or repaint results. The view has to
    // outlive this object, which keeps a reference to its field.
    explicit StObUnitMagnification(float& m) : fM(m), fSaved(m) { fM = 1.0f; }
    ~StObUnitMagnification() { fM = fSaved; }
    StObUnitMagnification(const StObUnitMagnification&) = delete;
    StObUnitMagnification& operator=(const StObUnitMagnification&) = delete;

private:
    float& fM;
    float fSaved;
};
} // namespace

Pic* ObDrawView::MakePictFromObjects(bool selectionOnly, bool fromOrigin)
{
    StObUnitMagnification unit(fMagnification);
    // Owned here until release hands it to the caller, so an exception while drawing does not leak
    // it.
    auto picture = std::make_unique<Pic>("DrawView Pict Create");
    ObDrawList& list = selectionOnly ? fSelection : fVisibleObjects;
    Rect r = list.BoundingRect(fromOrigin);
    if (!fromOrigin)
        ModifyListBounds(&list, r);
    if (!::EmptyRect(&r)) {
        StPicOpen open(picture.get(), r);
        // A group is opened only for two or more objects. Being declared after the open picture,
        // it is closed before it.
        StPicGroup group(list.Count() > 1);
        list.DrawWithoutHandles(selectionOnly);
    }
    return picture.release();
}

SDimension32 ObDrawView::GetGraphicSize()
{
    StObUnitMagnification unit(fMagnification);
    const Rect r = fVisibleObjects.BoundingRect(false);
    return SDimension32{r.right - r.left, r.bottom - r.top};
}

LWindow* ObDrawView::GetWindow()
{
    return GetParentLWindow(this);
}

bool ObDrawView::AskForDrawObjectName(SString& name, bool&, bool& choice)
{
    // The base accepts at once with an empty name; the unnamed option is left as the caller set
    // it.
    name = "";
    choice = false;
    return true;
}

void ObDrawView::DrawWindowNow()
{
    LWindow* window = GetWindow();
    if (window && window->GetWidget()) {
        // Refresh only marks the area; UpdatePort then repaints without waiting for the event
        // loop.
        Refresh();
        UpdatePort();
    } else {
        Draw();
    }
}

// ---- hooks -----------------------------------------------------------------------------------------

bool ObDrawView::AllowTinting()
{
    return PreferencesService::Get().AllowTinting();
}

Rect ObDrawView::GetBoundingRect()
{
    return fObjects.BoundingRect(false);
}

// ---- view setter ------------------------------------------------------------------------------------

StObDrawViewSetter::StObDrawViewSetter(ObDraw* item, ObDrawView* view)
    : fItem(item), fPreviousView(nullptr)
{
    if (!item || !view)
        AssertionFailed("inItem and inView", __FILE__, __LINE__);
    // Read before the new view is set, or there would be nothing to restore.
    fPreviousView = item->GetDrawView();
    item->SetDrawView(view);
}

StObDrawViewSetter::~StObDrawViewSetter()
{
    // The item has to outlive the setter. Nested setters on one item unwind in reverse order and
    // end at the first view.
    fItem->SetDrawView(fPreviousView);
}
