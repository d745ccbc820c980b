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
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "SClass/ObjectDrawing/ObDrawList.h"

#include <vector>

class GenericPreferences;
class ObDraw;
class ObPolygon;
class SCaptionValueDisplayer;
class SHandleStream;
class SString;

class FSample;
class LWindow;
class Pic;
class ObTextBox;
class ObLayoutViewLink;
struct QYMLPieceInfo;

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
    // A text box holding text (length < 0: all of it, never past its end)
    // with its top-left at p, sized to the text; null when the view makes no
    // text boxes. The first takes a global point, the second a model one.
    virtual ObTextBox* AddTextAtPoint(Point global, const SString& text, SInt32 length);
    virtual ObTextBox* AddTextAtLocalPoint(Point p, const SString& text, SInt32 length);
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
    // DeleteSelection with a deletion undo record (Cut, Clear, keys).
    virtual void DeleteSelectedDrawObjects();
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
    // The window drawn at once (a synchronous repaint of its widget), or the
    // view's own drawing when it has no window on screen. Live drags time it:
    // a redraw longer than kLiveDragTicks turns them into outlines.
    void DrawWindowNow();
    static constexpr UInt32 kLiveDragTicks = 14;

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
    // A handle in the format of CopyItemsInList; paste is false for undo and
    // drag duplication. Views that can take objects read it.
    virtual void InsertItems(char** /*items*/, bool /*paste*/) {}
    // Resize tracking of one object by the handle under p (model).
    virtual void TrackResize(ObDraw* object, Point p);
    // The layout side of a layout view (ObLayoutLink.h); null for others.
    virtual ObLayoutViewLink* GetLayoutLink() { return nullptr; }

    // Direct access to the lists for the view's subclasses and tests.
    ObDrawList& VisibleObjects() { return fVisibleObjects; }
    ObDrawList& Objects() { return fObjects; }

    // ---- information dialog (ObDrawInfoDialog.cpp) -------------------------------------------
    // The dialog for the whole selection; views without one answer false.
    virtual bool DoMultiItemInfoDLog();

    // ---- commands, keys, clipboard and undo (ObDrawViewCommands.cpp) ----------------------
    enum EUndoVerb : SInt32 {
        kUndoNone = 0, kUndoDeletion = 1, kUndoMove = 2, kUndoResize = 3,
        kUndoSpecification = 4, kUndoZoom = 5, kUndoScaleChange = 6
    };
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    Boolean HandleKeyPress(const EventRecord& event) override;
    virtual void Align(SInt32 command);
    virtual void Reorder(SInt32 command);
    virtual void Group();
    virtual void Ungroup();
    // Each selected grid exchanges its rows and columns.
    virtual void TransposeTable();
    virtual void DoDoubleClick(Point p);
    // The serialised objects ('Objs'): a new handle (caller owns), or null
    // for an empty list.
    virtual Handle CopyItemsInList(ObDrawList& list);
    virtual Handle CopySelection();
    virtual void CopyToScrap();
    virtual bool PasteableItems();
    virtual void PasteFromScrap();
    // Whether InsertItems reads objects in; the base view's does nothing.
    virtual bool CanInsertItems() { return false; }
    virtual void DuplicateSelectionForDrag();
    // The view as the source of a drag of its selected objects: one item per
    // object under GetCustomFlavor(), each carrying a DragInfoRec that names
    // the view as sender and the object by its drag token. Never deletes.
    virtual void Drag(const SMouseDownEvent& event);
    virtual FlavorType GetCustomFlavor() { return 'Tyle'; }
    virtual void AddSelectionToDrag(DragReference drag);
    virtual void SetLocalFrame();
    virtual void DoQDInstructions();
    virtual bool AddIconRgn(RgnHandle) { return false; }
    // Where the last drag of objects started (view-local).
    static Point fDragStartPoint;
    virtual bool Undoable(SString& text);
    virtual void ClearUndoBuffer();
    virtual void PrepareUndoBuffer(EUndoVerb verb, ObDrawList& list, float value);
    virtual void Undo();
    virtual void SetUndoState();
    SInt32 GetUndoState() const { return fUndoState; }
    EUndoVerb GetUndoVerb() const { return fUndoVerb; }
    // Reads every object of a CopyItemsInList handle (left the caller's)
    // into the view in its order, selected when asked; nothing from a
    // damaged one. For the subclasses that can insert.
    // offset and version: where the objects start in the handle and the
    // stream version they were written at.
    bool InsertObjectsFromHandle(Handle data, bool select, SInt32 offset = 0,
                                 SInt32 version = kItemsStreamVersion);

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

    // ---- the stream serialised objects are written to (FLayoutViewItems.cpp) ----
    // A new stream (caller owns) positioned where CopyItemsInList writes the
    // first object. The plain view's form is the objects alone; layout views
    // start theirs with the layout stream's head.
    virtual SHandleStream* NewItemsStream();
    // The form the program writes its objects in now; a copy without a
    // head is read back in it.
    static constexpr SInt32 kItemsStreamVersion = 125;

    // ---- the view's own preferences (ObDrawViewPrefs.cpp) ----
    // Notice 185, then the preferences dialog on a temporary set of the
    // layout settings; OK copies them into the view's set.
    virtual void DrawViewPrefs();

    // ---- text boxes' context (ObTextBoxEditing.cpp) ----
    // Completes a piece of a text box's text (its sample) from the view's
    // context; a plain view knows none.
    virtual void FillTextPieceInfo(QYMLPieceInfo& /*piece*/, char*& /*text*/) {}

    // ---- cursor (ObDrawViewCursors.cpp); taking grids apart (ObDrawViewCommands.cpp) ----------
    // The cursor for the pointer at a port point: the one selected object
    // under it decides, otherwise the tool.
    void AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle region) override;
    // 'UTbl': each selected grid hands its members back to the view, selected,
    // and goes.
    virtual void UnTable();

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

    // Undo record of the commands. Objects are named by drag token and
    // resolved (and checked to be still in the view) when undone, so a
    // removed or deleted object is never reached.
    struct UndoBoundsEntry {
        Rect bounds;
        UInt32 token;
    };
    SInt32 fUndoState = 0;
    EUndoVerb fUndoVerb = kUndoNone;
    UInt32 fUndoObject = 0;
    float fUndoValue = 100.0f;
    std::vector<UndoBoundsEntry> fUndoBounds;
    // Deletion and specification records: the objects the record's data
    // stand for in the view now, which its undo or redo replaces.
    std::vector<UInt32> fUndoTokens;
    void RememberUndoSelection();
    // Selects exactly the remembered objects still in the view.
    void SelectUndoObjects();
    // Owns its handle: freed on replacement and with the view.
    struct UndoDataHolder {
        Handle h = nullptr;
        UndoDataHolder() = default;
        UndoDataHolder(const UndoDataHolder&) = delete;
        UndoDataHolder& operator=(const UndoDataHolder&) = delete;
        ~UndoDataHolder();
        void Reset(Handle replacement = nullptr);
        Handle Release();
    };
    UndoDataHolder fUndoData;
    // Drops the view's drag-sender id when the view dies.
    struct DragSenderGuard {
        ObDrawView* view;
        explicit DragSenderGuard(ObDrawView* v) : view(v) {}
        DragSenderGuard(const DragSenderGuard&) = delete;
        DragSenderGuard& operator=(const DragSenderGuard&) = delete;
        ~DragSenderGuard();
    };
    DragSenderGuard fDragSenderGuard{this};
    // The port frame in global coordinates, kept by SetLocalFrame.
    Rect fDragFrame{};
    // Resolves an undo token to an object still held by the view.
    ObDraw* UndoTokenObject(UInt32 token);
    // Set while "fit" measures the objects: they see magnification 1 (line
    // bounds ask the view for it, which would otherwise recurse).
    bool fMeasuringFit = false;
    // "Fit" measured once for a whole redraw (above 0 while held).
    float fHeldFit = 0.0f;
};

// True while a view undoes; no view records undo then.
extern bool gInUndo;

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

// A drop area owned by an object of a view that forwards the drop protocol to
// it. Drops are found by window: the area follows its view's, and without a
// view takes the one windowWithoutView answers (none when that is null).
template <class Target>
class ObForwardingDropArea : public LDragAndDrop {
public:
    ObForwardingDropArea(Target& target, ObDrawView* view, LWindow* (*windowWithoutView)() = nullptr)
        : LDragAndDrop(nullptr, view), fTarget(target), fWindowWithoutView(windowWithoutView)
    {
        Attach(view);
    }
    void Attach(ObDrawView* view)
    {
        mPane = view;
        LWindow* window = view != nullptr ? view->GetWindow()
                          : fWindowWithoutView != nullptr ? fWindowWithoutView()
                                                          : nullptr;
        mMacWindow = window != nullptr ? WindowPtrOf(window) : nullptr;
    }
    Boolean ItemIsAcceptable(DragReference drag, ItemReference item) override
    {
        return fTarget.ItemIsAcceptable(drag, item);
    }
    Boolean PointInDropArea(Point globalPoint) override { return fTarget.PointInDropArea(globalPoint); }
    // Only the target is hilited, not the whole view.
    void HiliteDropArea(DragReference drag) override
    {
        fTarget.HiliteDropArea(drag);
        mIsHilited = true;
    }

protected:
    Target& fTarget;

private:
    LWindow* (*fWindowWithoutView)();
};
