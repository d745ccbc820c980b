#pragma once
// ObDrawView: the pane that holds, selects and edits drawing objects. It
// keeps three lists front first (visible objects, all objects, selection),
// the current tool, the magnification and a preference set of its own.
// Coordinates: model (unmagnified, object geometry) and view-local
// (magnified); local = trunc(model x GetPosMagnification()), model =
// trunc(local / GetPosMagnification()).
//
// Commands, clipboard and undo (ObDrawViewCommands.cpp) and mouse tracking
// (ObDrawViewTrack.cpp) are further blocks of this class.
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LView.h"
#include "SClass/ObjectDrawing/ObDrawList.h"

class GenericPreferences;
class ObDraw;
class SHandleStream;
class SString;

class FSample;
class LWindow;
class Pic;

// Tools of a drawing view.
enum : UInt32 { kObToolArrow = 'Tarw', kObToolAddVertex = 'AdVx' };
// Magnification that fits the image into the frame.
constexpr float kObMagnificationFit = -1.0f;

class ObDrawView : public LView, public LCommander {
public:
    ObDrawView();
    explicit ObDrawView(LStream* stream);
    // A view placed by code (inside a window or another view).
    ObDrawView(const SPaneInfo& pane, const SViewInfo& view);
    // Empties the lists; deletes no object.
    ~ObDrawView() override;
    ObDrawView(const ObDrawView&) = delete;
    ObDrawView& operator=(const ObDrawView&) = delete;

    void InitView();

    // The view's own preference set, following the application's (made by
    // the preferences service; null without one).
    GenericPreferences* GetPreferences() { return fPreferences; }

    // ---- objects (model coordinates) -------------------------------------------------
    // Front of the object and visible lists (once each); front of the
    // selection when the object is selected.
    virtual void AddDrawObject(ObDraw* object);
    // Through ObDrawFoundry; null for an unknown code.
    virtual ObDraw* InstantiateDrawObject(SInt32 type);
    virtual ObDraw* InstantiateFromStream(SHandleStream& stream);
    virtual void DrawObjectAdded();
    // Port to view-local for each point; returns the count.
    virtual SInt32 MapCoordinateSpace(Point* points, SInt32 n);
    virtual void RemoveAllDrawObjects();
    virtual void DeleteAllDrawObjects();
    virtual ObDraw* FindDrawObjectByName(const SString& name);
    virtual ObDraw* FindDrawObjectByID(UInt32 id);
    virtual void RemoveDrawObjectByName(const SString& name);
    // Out of the three lists; not destroyed.
    virtual void RemoveDrawObject(ObDraw* object);
    virtual void DeleteDrawObject(ObDraw* object);
    virtual void DefaultColor(RGBColor& color);
    virtual void DrawObjectChanged(ObDraw* object);
    // Asks the caption pane 'PNam' of the window to follow a new name.
    virtual void DrawObjectRenamed(SString& name);
    // Numbers the objects from 100000, last to first, members included.
    static void RecordStreamIDs(LArray* objects);
    static void AssignDependents(LArray* objects);

    // ---- selection -------------------------------------------------------------------
    virtual void SelectDrawObject(ObDraw* object);
    virtual void SelectDrawObjectByName(const SString& name);
    virtual void UnselectDrawObjectByName(const SString& name);
    virtual void SelectAllDrawObjects();
    virtual void SelectEquivalentDrawObjects();
    virtual bool AnySelected();
    virtual SInt32 NSelected();
    // Selects the visible unselected objects lying wholly inside r; true
    // when any was selected.
    virtual bool SelectRect(Rect r);
    virtual void SelectionChanged(bool redraw);
    virtual void DeleteSelection();
    virtual void UnselectAll();
    virtual void UnselectObject(ObDraw* object);
    virtual void SelectObject(ObDraw* object);
    // A copy of the selection list.
    virtual ObDrawList Selection();
    virtual SInt32 VisibleItemCount();
    // The first selected object hit (next: the next visible object hit after
    // it), else the first visible object hit; null when none.
    virtual ObDraw* PointToHitObject(Point p, bool next);

    // ---- target, handles, tool ------------------------------------------------------------
    void BeTarget() override;
    void DontBeTarget() override;
    virtual void ChangeDrawState();
    virtual bool DrawTargettedHandles();
    virtual bool DrawHandlesForSelections() { return true; }
    virtual RGBColor GetBackgroundColor();
    virtual void SetTargetable(bool on) { fTargetable = on; }
    virtual UInt32 GetTool() { return fTool; }
    virtual void SetTool(UInt32 tool);
    virtual void ResetTool() { SetTool(kObToolArrow); }
    virtual ObDraw* GetEditObject() { return fEditObject; }
    virtual void SetEditObject(ObDraw* object) { fEditObject = object; }
    virtual void ClearEditObject() { fEditObject = nullptr; }

    // ---- magnification and image ------------------------------------------------------------
    virtual float GetMagnification() { return GetPosMagnification(); }
    // Stores the value without any other effect.
    virtual void PokeMagnification(float m) { fMagnification = m; }
    // fMagnification above 0; "fit" for -1; 1 otherwise.
    virtual float GetPosMagnification();
    virtual void SetMagnification(float m);
    virtual void SetTheMagnification(float m);
    // The image follows the objects' bounds plus the scroll margin.
    virtual void AdjustImageSize();
    virtual SInt32 GetAdditionalScrollSize() { return 36; }
    virtual SDimension16 GetFrameSize();
    // Printing views scale to an absolute size; the base cannot.
    virtual void SetPrintMagnificationAbsolute(float m);

    // ---- coordinates: model (unmagnified) <-> view-local (magnified), truncating ----------
    Point ModelToLocal(Point p);
    Point LocalToModel(Point p);
    Rect ModelToLocal(const Rect& r);
    Rect LocalToModel(const Rect& r);

    // ---- drawing -----------------------------------------------------------------------------
    // Background, then the visible objects back to front; selected objects
    // draw their handles when DrawTargettedHandles() says so.
    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    // A picture of the selection or of the visible objects at magnification
    // 1; the caller owns it. Empty lists give an unopened picture.
    virtual Pic* MakePictFromObjects(bool selectionOnly, bool fromOrigin);
    // Width and height of the visible objects at magnification 1.
    virtual SDimension32 GetGraphicSize();

    // ---- hooks -----------------------------------------------------------------------------
    virtual bool AllowTinting();
    virtual bool GetForcePlaceholders() { return false; }
    virtual Rect GetBoundingRect();
    virtual LWindow* GetWindow();
    virtual void AboutToClose() {}
    virtual FSample* GetSampleFor(ObDraw* /*object*/) { return nullptr; }
    virtual void ModifyListBounds(ObDrawList* /*list*/, Rect& /*bounds*/) {}
    // The name of a new object; false cancels. The base asks nothing.
    virtual bool AskForDrawObjectName(SString& name, bool& option, bool& choice);
    virtual void SetPrinting(bool on) { fPrinting = on; }
    virtual bool GetPrinting() { return fPrinting; }
    virtual void TrackingFeedback() {}
    // Resize tracking of one object (mouse tracking); nothing here yet.
    virtual void TrackResize(ObDraw* object, Point p);

    // Direct access to the lists for the view's subclasses and tests.
    ObDrawList& VisibleObjects() { return fVisibleObjects; }
    ObDrawList& Objects() { return fObjects; }

protected:
    GenericPreferences* fPreferences = nullptr;
    bool fPrinting = false;
    bool fTargetable = true;
    UInt32 fTool = kObToolArrow;
    ObDraw* fEditObject = nullptr;
    float fMagnification = 1.0f;
    float fScale = 1.0f;
    ObDrawList fVisibleObjects;
    ObDrawList fObjects;
    ObDrawList fSelection;
    // Set while "fit" measures the objects: they see magnification 1 (line
    // bounds ask the view for it, which would otherwise recurse).
    bool fMeasuringFit = false;
    // "Fit" measured once for a whole redraw (above 0 while held).
    float fHeldFit = 0.0f;
};

// Gives an object another view for a scope.
class StObDrawViewSetter {
public:
    StObDrawViewSetter(ObDraw* item, ObDrawView* view);
    ~StObDrawViewSetter();
    StObDrawViewSetter(const StObDrawViewSetter&) = delete;
    StObDrawViewSetter& operator=(const StObDrawViewSetter&) = delete;

private:
    ObDraw* fItem;
    ObDrawView* fPreviousView;
};
