#include "SClass/ObjectDrawing/ObDrawView.h"

#include "Platform/Geometry/QDGeometry.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <vector>

ObDrawView::ObDrawView()
{
    InitView();
}

ObDrawView::ObDrawView(LStream* stream) : LView(stream)
{
    InitView();
}

ObDrawView::~ObDrawView()
{
    // Objects made for the view may outlive it: they stop following its set.
    if (fPreferences) {
        PrefsAdherent::PrefSourceDeleting(fPreferences);
        PreferencesService::Get().DeleteViewPreferences(fPreferences);
    }
    fVisibleObjects.RemoveAll();
}

void ObDrawView::InitView()
{
    fTool = kObToolArrow;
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
    if (fVisibleObjects.ExistsInList(object))
        Refresh();
}

void ObDrawView::RecordStreamIDs(LArray* objects)
{
    if (!objects)
        return;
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
    if (!object || object->GetSelect())
        return;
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
    fSelection.Remove(&object);
}

void ObDrawView::SelectDrawObject(ObDraw* object)
{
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
        if (object && !object->GetSelect() && object->IntersectsRect(r, true)) {
            SelectObject(object);
            any = true;
        }
    }
    return any;
}

void ObDrawView::SelectEquivalentDrawObjects()
{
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
        object->DeleteDependents();
        object->DeleteExec();
    }
    AdjustImageSize();
}

ObDraw* ObDrawView::PointToHitObject(Point p, bool next)
{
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
    if (fEditObject)
        fEditObject->StopEditing();
    LCommander::DontBeTarget();
    if (fTargetable)
        ChangeDrawState();
}

void ObDrawView::ChangeDrawState()
{
    if (AnySelected())
        Refresh();
}

bool ObDrawView::DrawTargettedHandles()
{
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
    if (fMagnification == kObMagnificationFit) {
        SDimension32 image;
        GetImageSize(image);
        const SDimension16 frame = GetFrameSize();
        // An empty image or frame has nothing to fit.
        if (image.width <= 0 || image.height <= 0 || frame.width <= 0 || frame.height <= 0)
            return 1.0f;
        const float wi = static_cast<float>(image.width), hi = static_cast<float>(image.height);
        const float wf = static_cast<float>(frame.width), hf = static_cast<float>(frame.height);
        return (wi / hi >= wf / hf) ? hf / hi : wf / wi;
    }
    return 1.0f;
}

void ObDrawView::SetMagnification(float m)
{
    if (m == fMagnification)
        return;
    SetTheMagnification(m);
}

void ObDrawView::SetTheMagnification(float m)
{
    SPoint32 scroll;
    GetScrollPosition(scroll);
    const float ratio = fMagnification != 0.0f ? m / fMagnification : 1.0f;
    fMagnification = m;
    for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i)
        if (ObDraw* object = fVisibleObjects.At(i))
            object->MagnificationChanged();
    AdjustImageSize();
    ScrollImageTo(static_cast<SInt16>(static_cast<SInt32>(scroll.h * ratio)),
                  static_cast<SInt16>(static_cast<SInt32>(scroll.v * ratio)), false);
    Refresh();
}

void ObDrawView::AdjustImageSize()
{
    Rect r;
    ScaleRect(fObjects.BoundingRect(false), GetPosMagnification(), r);
    const SInt32 width = r.right + GetAdditionalScrollSize();
    const SInt32 height = r.bottom + GetAdditionalScrollSize();
    SDimension32 image;
    GetImageSize(image);
    if (width == image.width && height == image.height)
        return;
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

// ---- hooks -----------------------------------------------------------------------------------------

bool ObDrawView::AllowTinting()
{
    return true;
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
    fPreviousView = item->GetDrawView();
    item->SetDrawView(view);
}

StObDrawViewSetter::~StObDrawViewSetter()
{
    fItem->SetDrawView(fPreviousView);
}
