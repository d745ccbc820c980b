#pragma once
// ObDrawView: the pane that holds, selects and edits drawing objects. It
// keeps three lists front first (visible objects, all objects, selection),
// the current tool, the magnification and a preference set of its own.
// Coordinates: model (unmagnified, object geometry) and view-local
// (magnified); local = trunc(model x GetPosMagnification()), model =
// trunc(local / GetPosMagnification()).
//
// This is the part of the view that the drawing objects rely on; commands,
// clipboard, undo and mouse tracking come with the view's own work.
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LView.h"
#include "SClass/ObjectDrawing/ObDrawList.h"

class GenericPreferences;
class ObDraw;
class ObPolygon;
class SCaptionValueDisplayer;
class SHandleStream;
class SString;

// Tools of a drawing view.
enum : UInt32 { kObToolArrow = 'Tarw', kObToolAddVertex = 'AdVx' };
// Magnification that fits the image into the frame.
constexpr float kObMagnificationFit = -1.0f;

class ObDrawView : public LView, public LCommander {
public:
    ObDrawView();
    explicit ObDrawView(LStream* stream);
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

    // ---- hooks -----------------------------------------------------------------------------
    virtual bool AllowTinting();
    virtual bool GetForcePlaceholders() { return false; }
    virtual Rect GetBoundingRect();
    virtual void SetPrinting(bool on) { fPrinting = on; }
    virtual bool GetPrinting() { return fPrinting; }
    virtual void TrackingFeedback() {}
    // Resize tracking of one object by the handle under p (model).
    virtual void TrackResize(ObDraw* object, Point p);

    // Direct access to the lists for the view's subclasses and tests.
    ObDrawList& VisibleObjects() { return fVisibleObjects; }
    ObDrawList& Objects() { return fObjects; }

    // ---- mouse tracking (ObDrawViewTrack.cpp) ---------------------------------------------
    // Points are model coordinates unless named local or port.
    void ClickSelf(const SMouseDownEvent& event) override;
    virtual void HandleSelectionEvent(const SMouseDownEvent& event);
    // The tracking of the current tool from a click at p.
    virtual void Track(Point p, SInt16 modifiers);
    // p view-local: a rubber band selecting the objects wholly inside it.
    virtual void TrackNewSelection(Point p, SInt16 modifiers);
    // start and end in port coordinates; Shift makes a square.
    virtual void TrackRectangleOval(Point start, Point& end, bool oval, bool eraseAtEnd);
    // p view-local for the next three.
    virtual void TrackNewRectangle(Point p, bool oval);
    virtual void TrackNewEllipse(Point p);
    virtual void TrackNewLine(Point p);
    virtual void TrackNewPolygon(Point p);
    // One polygon edge from anchor (port): 0 a new click, -1 Backspace, 1
    // Escape, 2 another key; current gets the pointer.
    static SInt16 TrackLine(Point anchor, Point* current, Point first, Rect& pin);
    // Drops the last vertex; answers the new last one.
    static Point PopSegment(Point* vertices, SInt16& count);
    // points in port coordinates; the tool returns to the arrow.
    virtual ObDraw* CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name);
    // points view-local.
    virtual void InstallVertices(ObDraw* object, Point* points, SInt32 n);
    virtual void TrackVertex(const SMouseDownEvent& event, ObDraw* object);
    // True when p was on a handle or the body.
    virtual bool TrackResize(ObDraw* object, Point p, SCaptionValueDisplayer* displayer);
    // corner and anchor view-local; constraints 1 horizontal only, 2 vertical
    // only, 4 keep the proportions. Answers the outline in model coordinates.
    virtual Rect TrackRect(Point corner, Point anchor, SCaptionValueDisplayer* displayer, UInt16 constraints);
    // start and end (the moving end's first place) in port coordinates; true
    // when the range ended at most a pixel wide.
    virtual bool Track1DRange(Point start, Point& end, bool vertical, bool annotation);
    // The polygons other than except with a handle under p; they end selected.
    virtual void PointToHitObjectList(Point p, TSArray<ObPolygon*>& found, ObPolygon* except);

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
