#pragma once
// The window that edits a polygon gate's vertices as QYML expressions
// (layout 566): a table of X and Y expressions, one row per vertex, with
// vertex insertion and deletion, the whole table copied and pasted as
// tab-delimited text, statistics and gate vertices dropped into the cell
// being edited, and Apply, which stores the text in the gate and recomputes
// it for its sample. A fixed gate is converted to a referential one first,
// after the user agreed; without a gate the first Apply makes one on the
// gate pane.
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Strings/SString.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Platform/PowerPlant/UDragAndDrop.h"

class EditRowTableView;
class FAnalysisNode;
class FPolygonGate;
class FPopulationNode;
class FSample;
class GatePane;
class LControl;
class LEditField;
class LPane;
class ObPolygon;

// The cell editor of the vertex table: takes statistic nodes and
// populations dragged from the workspace outline.
class DropSmartEditField : public SSmartEditField, public LDragAndDrop {
public:
    enum { class_ID = 'DSef' };
    explicit DropSmartEditField(LStream* inStream);

    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    void DoDragReceive(DragReference inDragRef) override;
    Boolean PointInDropArea(Point inGlobalPt) override { return LDragAndDrop::PointInDropArea(inGlobalPt); }
    // The command a dropped node stands for replaces the selection.
    virtual void InsertTextForNode(FAnalysisNode* inNode);
    virtual FlavorType FindGoodFlavor(DragReference inDragRef, ItemReference inItemRef);
    // The parameter whose coordinate a dropped population's vertex gives.
    virtual void SetEditParmName(const SString& inName) { fParmName = inName; }
    const SString& GetEditParmName() const { return fParmName; }

    // The vertex command of a population's gate: "<Property /path:GateVertex_k_parm>"
    // for a whole number k from 1 to the gate's vertex count; empty otherwise.
    static SString VertexCommand(FPopulationNode* inPopulation, const SString& inAnswer, const SString& inParm);

protected:
    void ShowSelf() override;
    void HideSelf() override;

    SString fParmName;
};

class FQYMLGateDlog : public LWindow, public LListener, public LPeriodical {
public:
    enum { class_ID = 'FFGD' };
    static constexpr ResIDT kLayoutID = 566;
    static constexpr SInt16 kHelpPage = 77;
    static constexpr SInt16 kConvertConfirmation = 58;
    static constexpr SInt32 kUsageCounter = 32;
    // More vertices than a referential gate reads are not offered.
    static constexpr SInt32 kMostVertices = 10000;

    explicit FQYMLGateDlog(LStream* inStream);
    ~FQYMLGateDlog() override;

    // Builds the window for a gate pane (may be null for an existing gate),
    // a polygon (null: a new gate) and its population; null when the gate
    // is refused (the window is gone by then).
    static FQYMLGateDlog* CreateFQYMLDialog(GatePane* inPane, ObPolygon* inPolygon, FPopulationNode* inPopulation);

    virtual bool SetInfo(GatePane* inPane, ObPolygon* inPolygon, FPopulationNode* inPopulation);
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    virtual void LoadContent();
    virtual void NameWindow();
    virtual void EditStatus(bool inEditing);
    // The table as vertex text: per vertex X, tab, Y; CR between vertices.
    virtual void CreateRefQYML(SString& outText);
    virtual void NumberRows();

    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
    // Closing is carried out once the broadcast that asked for it has ended.
    void SpendTime(const EventRecord& inEvent) override;

    FPolygonGate* GetGate() const { return fGate; }
    FPopulationNode* GetPopulation() const { return fPopulation; }
    EditRowTableView* GetTable() const { return fTable; }
    DropSmartEditField* GetEditField() const { return fEditField; }
    bool IsRange() const { return fIsRange; }
    SInt32 GetKnownRows() const { return fKnownRows; }
    const SString& GetAppliedText() const { return fAppliedText; }
    bool IsClosing() const { return fCloseRequested; }

protected:
    void FinishCreateSelf() override;

private:
    GatePane* LivePane() const;
    SInt32 VertexCount() const;
    void SetVertexCount(SInt32 inCount);
    void Apply(bool inClose);
    void CopyTable();
    void PasteTable();
    void DeleteVertex();
    void InsertVertex();
    void CountChanged();
    void FitColumns();
    void RequestClose();
    void ForgetPopulation();
    SInt32 CurrentRow() const;

    GatePane* fPane = nullptr;
    FPolygonGate* fGate = nullptr;
    FPopulationNode* fPopulation = nullptr;
    FPopulationNode* fParent = nullptr;
    FSample* fParentSample = nullptr;
    LEditField* fCountField = nullptr;
    LPane* fXCaption = nullptr;
    LPane* fYCaption = nullptr;
    EditRowTableView* fTable = nullptr;
    DropSmartEditField* fEditField = nullptr;
    LControl* fDeleteButton = nullptr;
    LControl* fInsertButton = nullptr;
    LControl* fApplyButton = nullptr;
    LControl* fApplyCloseButton = nullptr;
    SInt32 fKnownRows = 0;
    SInt32 fTableWidth = 0;
    SInt32 fCaptionLeft = 0;
    SInt32 fInitialTableWidth = 0;
    SInt32 fEditedRow = -1;
    SString fAppliedText;
    SString fXName;
    SString fYName;
    bool fIsRange = false;
    bool fCloseRequested = false;
    bool fLoading = false;
};

// The QYML gate window as the workspace and the gate panes reach it.
void InstallQYMLGateWindow();
