#pragma once
// The multi-sample comparison window: samples and populations dropped from
// the workspace into a table, some flagged as controls, compared on the
// ticked parameters by probability binning against the pooled controls.
// The controller lives as long as its window.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Documents/Workspace/WorkspaceWindowsAgain.h"

#include <vector>

class FPopulationNode;
class FWorkspace;
class LBevelButton;
class LControl;
class LWindow;
class SCaption;
struct DragInfoRec;

constexpr ResIDT kMultiNodeComparisonWindowID = 650;
constexpr SInt16 kMultiNodeComparisonHelpPage = 52;

// Stands between a window and the window's former super commander; while
// removal is not allowed the window cannot close.
class PassThruCommander : public LCommander {
public:
    PassThruCommander() : LCommander(nullptr) {}
    // Given a commander: takes over its super commander and becomes its
    // super commander. Given none: gives the commander passed through so far
    // back to this one's super commander.
    virtual void SetPassThru(LCommander* commander);
    Boolean AllowSubRemoval(LCommander*) override { return fAllowRemoval; }

    bool fAllowRemoval = false;
    LCommander* fPassThru = nullptr;
};

// The table of compared populations. Row 0 is the header; row i holds node
// i - 1 of the node list. Nodes are kept by their live-object ids, so a row
// whose node died resolves to nothing and is dropped.
class MNCSampleList : public ListTableView {
public:
    enum { class_ID = 'SDPL' };
    explicit MNCSampleList(LStream* inStream);
    ~MNCSampleList() override;

    // The live nodes, one per row, after dropping the rows of dead ones.
    virtual std::vector<FPopulationNode*> GetNodeListArray();
    virtual void AddTree(DragInfoRec& record);
    // Appends a row for the node unless it has one; true when it was added
    // (the caller tells the rows changed).
    bool AddNode(FPopulationNode* node, bool control);
    virtual void DeleteRow(unsigned long row);
    void DeleteRow(UInt32 row) override { DeleteRow(static_cast<unsigned long>(row)); }
    virtual void Clear();
    // Flag i + 1 into flags[i].
    virtual void FillCtrlFlags(bool* flags);
    virtual void SetSelectedAsCtrls();
    virtual void SetAllAsCtrls();
    virtual void ClearAllAsCtrls();
    virtual void ClearSelectedAsCtrls();
    virtual void SetRowTraits();
    virtual long GetCtrlCt();
    virtual void DoubleClick(unsigned long row);
    virtual void SetRowSelected(unsigned long row, bool selected);

    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    void DoDragReceive(DragReference inDragRef) override;
    void DoubleClick(SInt32 inRow, SInt32 inColumn) override;
    void DeleteSelectedRows() override;
    void SelectionChanged() override;

    // Drops the rows whose node died; true when any went.
    bool DropDeadRows();
    SInt32 CountNodes() const { return static_cast<SInt32>(fNodeIDs.size()); }
    bool IsControl(SInt32 index) const;

private:
    std::vector<UInt32> fNodeIDs;
    std::vector<UInt8> fCtrlFlags;
};

class FMultiNodeComparison : public LListener, public LCommander, public IWorkspaceWindow {
public:
    explicit FMultiNodeComparison(FWorkspace* workspace);
    ~FMultiNodeComparison() override;
    FMultiNodeComparison(const FMultiNodeComparison&) = delete;
    FMultiNodeComparison& operator=(const FMultiNodeComparison&) = delete;

    void ListenToMessage(MessageT message, void* param) override;
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    virtual void Compute(bool makeGates);
    virtual void RowsChanged();
    virtual void SelectionChanged();
    virtual void GetSelectedParms(SStringArray& names, bool removeBoxes);
    virtual void ParmOrCtrlSelection();
    virtual void SetBinCt();
    virtual void GetBinCt();
    virtual void ClearStats();

    // Opened again on a rebuilt workspace with the rows whose nodes are
    // still there, their control flags, the ticked parameters, the bin
    // count and the gate options; the values of a run are not carried, as
    // a change of rows clears them.
    LWindow* ShownWindow() override { return fWindow; }
    FWorkspace* ShownWorkspace() override { return fWorkspace; }
    WindowAgain Again() override;

    LWindow* GetWindow() const { return fWindow; }
    MNCSampleList* GetTable() const { return fTable; }
    SInt32 GetBinCount() const { return fBins; }
    PassThruCommander& GetPassThru() { return fPassThru; }

private:
    struct Settings {
        std::vector<bool> controls;  // one per node
        SStringArray parameters;
        SInt32 bins = 1000;
        bool bigger = false, smaller = false;
    };
    void ApplySettings(const std::vector<FAnalysisNode*>& nodes, const Settings& settings);
    LControl* Control(PaneIDT id, const char* checkName) const;
    bool Ticked(PaneIDT id, const char* checkName) const;
    void ChangeFlags(void (MNCSampleList::*change)());
    // Rows 1 to the last: tab between cells, CR after each row.
    void CopyTable();

    FWorkspace* fWorkspace = nullptr;
    LWindow* fWindow = nullptr;
    MNCSampleList* fTable = nullptr;
    SCaption* fBinCt = nullptr;
    LBevelButton* fCopyBtn = nullptr;
    SInt32 fBins = 1000;
    PassThruCommander fPassThru;
};

// The whole number a person typed for a bin count, held to 2..1,000,000
// (text that is no number gives 2).
SInt32 MultiNodeBinCountFromText(const SString& text);
