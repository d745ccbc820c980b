#pragma once
// The layout page: a layout view with the layout's record (page size, page
// breaks, magnification, batch and iteration settings), the items made from
// a layout stream by their tags, the page written back as a layout stream,
// page breaks, page scaling and the dragged page corner, and the editor's
// notifications passed on to every object.
//
// Blocks of the class by file: the page, drawing and persistence in
// FLayoutView.cpp; content arriving on the page in FLayoutViewInsert.cpp,
// FLayoutViewDrops.cpp and FLayoutViewItems.cpp; selection commands and
// QYML sample lookups in FLayoutViewSelection.cpp; Y-by-Y grids in
// FLayoutViewYByY.cpp.
#include "Platform/Framework/LListener.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/UI/LayoutEditor/SLayout/SLayoutView.h"
#include "Source/Data/Parameters/SampleIDT.h"

class FLayoutEditor;
class FLayoutItem;
class FLayoutStream;
class FSample;
class LCaption;
class SPopupMenu;
class SString;
class SStringArray;
struct QYMLPieceInfo;
enum QYMLPieceType : UInt8;

// What the selected objects answer for one attribute: none has it, all that
// have it agree, or they differ.
enum ObAttributeState : SInt16 { kObAttrStateNone = 0, kObAttrStateSame = 1, kObAttrStateMixed = 2 };

// Layout view messages.
enum : MessageT {
    msg_LayoutIterationChanged = 9001,  // to every object: the iteration value changed
    msg_LayoutDrop = 235                // through the view's broadcaster: an item dropped
};

class FLayoutView : public SLayoutView, public LListener, public LayoutPageHost {
public:
    FLayoutView();
    explicit FLayoutView(LStream* stream);
    FLayoutView(const SPaneInfo& pane, const SViewInfo& view);
    // Runs EditorDeleting.
    ~FLayoutView() override;
    // Made only from the layout editor window's layout.
    static constexpr ClassIDT class_ID = 'LOut';

    // ---- creation and links (FLayoutView.cpp) ----
    void FinishCreateSelf() override;
    ObDrawView& PageView() override { return *this; }
    void ListenToMessage(MessageT message, void* param) override;
    // Follows the workspace's preferences and takes their default record.
    void SetLayoutEditor(SLayoutEditor* editor) override;
    // The workspace of the view's editor, or null.
    FWorkspace* GetWorkspace() override { return GetLayoutWorkspace(); }
    virtual void SetStatbox(LCaption* caption) { fStatusCaption = caption; }
    virtual void GetLayoutInfo(LayoutInfoRec& info) { info = fLayoutInfo; }
    // Does not redraw.
    virtual void SetLayoutInfo(const LayoutInfoRec& info) { fLayoutInfo = info; }
    // Deletes every object (with an editor set) and forgets the editor.
    virtual void EditorDeleting();

    // ---- drawing ----
    void DrawSelf() override;
    virtual void DrawObjects();
    virtual void EraseThenDrawObjects();
    // Ignored while the view draws.
    void Refresh() override;
    bool IsDrawingEnabled() const { return fDrawingEnabled != 0; }

    // ---- page ----
    virtual Rect GetPageRect();
    virtual void GetScaledPageSize(float& width, float& height);
    virtual void SetScaledPageSize(float width, float height);
    virtual Rect GetImageRect();
    SInt32 GetAdditionalScrollSize() override;
    void AdjustImageSize() override;
    virtual void DrawPageBoundaries();
    virtual void DrawPageBoundaries(float width, float height, bool erase);
    virtual void SetPageBreaks(SInt32 value);
    virtual void ScaleToPage(int kind);
    virtual void ScaleToRect(int kind, SInt32 width, SInt32 height);
    virtual void MoveItemsToAvoidBreaks();
    virtual void TrackPageSize(Point where);
    virtual void PageSetup(SInt32 item);
    virtual void SetPageSetupMenuValues();
    // Whether a view-local point lies on a page corner (within 6 units).
    bool IsOnPageCorner(Point local);

    // ---- batch and iteration state ----
    bool IsBatchable() override;
    virtual bool GetBatchFlag() { return IsBatchable(); }
    virtual void SetBatchResult(bool flag);
    virtual void SetBatchFlag(bool flag) { SetBatchResult(!flag); }
    virtual void HiliteListButtons();
    virtual void GetIterationAttribute(SString& attribute);
    virtual void GetDiscriminator(SString& discriminator);
    virtual void GetIterationValue(SString& value);
    virtual void SetIterationAttribute(const SString& attribute);
    virtual void SetDiscriminator(const SString& discriminator);
    virtual void SetIterationValue(SString& value);
    bool IsIterating() override;
    virtual bool IsDiscriminating();
    virtual void RecordBatchIDs(const SString& discriminator);
    // The batch loop turns relinking off while it runs.
    void SetRelinkOnIteration(bool on) { fRelinkOnIteration = on ? 1 : 0; }
    bool GetRelinkOnIteration() const { return fRelinkOnIteration != 0; }

    // ---- mouse, keys, tools, selection ----
    void AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle region) override;
    void ClickSelf(const SMouseDownEvent& event) override;
    Boolean HandleKeyPress(const EventRecord& event) override;
    void SetTool(UInt32 tool) override;
    virtual void SetToolCallback(SInt32 tool);
    // The window's tool buttons show the current tool, exactly one of them on.
    void ShowToolInButtons();
    using SLayoutView::SelectionChanged;
    void SelectionChanged(bool redraw) override;
    virtual void SelectionChanged(SString& text);
    void DrawObjectChanged(ObDraw* object) override;

    // ---- notifications from the editor ----
    virtual void StatisticChanged(FAnalysisNode* node);
    virtual void ChangePlaceholder();
    virtual void CompensationChanged(FSample* sample);
    virtual void NodesAddedToWS();
    virtual void CancelTasks();
    virtual bool AllObjectsValid();
    virtual bool AnyObjectsComputing();
    bool GetForcePlaceholders() override;

    // ---- persistence ----
    ObDraw* InstantiateFromStream(SHandleStream& stream) override;
    ObDraw* InstantiateFromStream(FLayoutStream& stream, bool addToView) override;
    // A new layout-stream handle of the page (caller owns it); null without
    // an editor or while the page is unreadable.
    Handle GetData(Handle extra) override;
    // Replaces the page. A handle that does not load leaves the page empty
    // and unreadable; the caller keeps data.
    void SetData(Handle data) override;
    // Set when the last SetData could not load its layout: the page must
    // not be written back over the stored one.
    bool IsPageUnreadable() const { return fPageUnreadable; }
    // Legends and annotations without their graph item, appended oldest
    // first. Changes nothing.
    virtual void DeleteOrphans(TSArray<ObDraw*>& list);

    // ---- content arriving on the page (FLayoutViewInsert.cpp, FLayoutViewDrops.cpp,
    //      FLayoutViewItems.cpp) ----
    // The node flavours 'Flv1' to 'Flv=', then 'LOut', 'Tyle', 'TEXT',
    // 'PICT' and 'hfs ': the first the item has; 0 when none.
    FlavorType FindGoodNodeFlavor(DragReference drag, ItemReference item) override;
    Boolean ItemIsAcceptable(DragReference drag, ItemReference item) override;
    bool PasteableItems() override;
    void ProcessTextItems(DragReference drag, UInt16 count) override;
    // A layout graph item (FLayoutItem) with its top-left at where for a
    // graph node that may appear in layouts; null for other nodes.
    ObDraw* InsertNodeAt(Point& where, FAnalysisNode* node, bool select) override;
    virtual void InsertTreeAt(Point& where, FAnalysisNode* root, SString& text);
    virtual Point GetNewInsertionPosition();
    virtual Point CalcDropOffset(Point globalPoint, Rect bounds);
    SInt32 MapCoordinateSpace(Point* points, SInt32 n) override;
    // The points a shape was drawn with are page coordinates already.
    void InstallVertices(ObDraw* object, Point* points, SInt32 n) override;
    Handle CopyItemsInList(ObDrawList& list) override;
    // Adds the objects of a copy (a layout stream, or a plain drawing
    // view's form) and selects them; the caller keeps the handle. A damaged
    // copy adds nothing.
    void InsertItems(char** data, bool paste) override;
    // The first object inserted, or null.
    virtual ObDraw* InsertItems(char** data, bool center, SInt16 dh, SInt16 dv, bool rebind, bool group);
    virtual ObDraw* InsertItemsOffset(char** data, SInt16 dh, SInt16 dv, bool group);
    void ModifyListBounds(ObDrawList* list, Rect& bounds) override;
    void PasteFromScrap() override;
    std::vector<UInt32> DroppedNodeTree(const DragInfoRec& record) override;
    // Graph nodes through InsertNodeAt, statistic nodes as a text box of
    // their QYML statistic text, both at (0, 0).
    ObDraw* MakeItemForNode(UInt32 nodeId) override;
    // An editor showing this view forgets it when the view goes.
    struct DropEditorGuard {
        FLayoutView* view;
        explicit DropEditorGuard(FLayoutView* v) : view(v) {}
        DropEditorGuard(const DropEditorGuard&) = delete;
        DropEditorGuard& operator=(const DropEditorGuard&) = delete;
        ~DropEditorGuard();
    };
    DropEditorGuard fDropEditorGuard{this};
    // Copies are layout streams written on the view's preference set,
    // without a workspace.
    SHandleStream* NewItemsStream() override;
    bool CanInsertItems() override { return true; }

    // ---- selection commands and QYML lookups (FLayoutViewSelection.cpp) ----
    virtual bool SingleGraphSelected();
    virtual bool SelectedIncludeGraphs();
    virtual bool AnySelectedGraphsNonOrthogonal();
    virtual void TransposeAxes();
    virtual void OpenOriginalNodes();
    virtual void PolyChromatize();
    virtual void Clockerize();
    virtual void UniformOverlays();
    virtual void InsertCompMatrix();
    bool DoMultiItemInfoDLog() override;
    virtual void IterateGetValue(ObAttribute attribute, ObAttributeState& state, void* value);
    virtual void IterateSetValue(ObAttribute attribute, void* value);
    virtual void IterateFillParameterMenu(SPopupMenu* menu);
    void AddItemToMenu(SStringArray& names, SStringArray& stains, ObDraw* item, long& count) override;
    virtual void GetQYMLSamples(SString& parameter, SString& path, SString& sampleIDText, SString& statistic,
                                SampleArray& samples, SInt32 maxCount);
    virtual FSample* GetQYMLSample(SString& parameter, SString& path, SString& sampleIDText, SString& statistic);
    void GetSamplesFor(QYMLPieceType type, SString& command, SampleArray& samples) override;
    void GetSampleFor(QYMLPieceType type, SString& command, SampleIDT& id) override;
    using ObDrawView::GetSampleFor;
    void FillTextPieceInfo(QYMLPieceInfo& piece, char*& text) override;

    // ---- Y-by-Y grids (FLayoutViewYByY.cpp) ----
    virtual void CreateYByY(FLayoutItem* item);
    virtual void CreatePCYByY(FLayoutItem* item);

protected:
    friend class StPreventViewUpdates;

    LCaption* fStatusCaption = nullptr;
    LayoutInfoRec fLayoutInfo{};
    UInt8 fDrawingEnabled = 1;
    UInt8 fInDrawSelf = 0;
    UInt8 fRelinkOnIteration = 1;
    UInt8 fNodesAddedPending = 0;
    bool fPageUnreadable = false;

    void InitLayoutView();
    // The default record of prefs, or the factory record without any.
    void TakeDefaultLayoutInfo(GenericPreferences* prefs);
    // The editor as the workspace's layout editor, or null.
    FLayoutEditor* LayoutEditor();
    // The editor marked dirty, and the workspace modified when asked.
    void MarkEditorDirty(bool workspaceToo);
    // The page-break lines of a page of width x height (view units) over the
    // frame, each point moved by offset, in the current pen.
    void DrawPageBreakLines(float width, float height, Point offset);
};

// Suspends the drawing of a layout view for a scope; at the end drawing
// comes back as it was and, when it was on and asked for, the view is
// refreshed.
class StPreventViewUpdates : public LListener {
public:
    StPreventViewUpdates(FLayoutView* view, bool refreshAtEnd);
    ~StPreventViewUpdates() override;
    StPreventViewUpdates(const StPreventViewUpdates&) = delete;
    StPreventViewUpdates& operator=(const StPreventViewUpdates&) = delete;
    void ListenToMessage(MessageT, void*) override {}

private:
    UInt8 fRefreshAtEnd;
    UInt8 fPreviousDrawing;
    FLayoutView* fView;
};
