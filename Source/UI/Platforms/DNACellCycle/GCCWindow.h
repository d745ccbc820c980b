#pragma once
// GCCWindow: the window of a cell-cycle node (layout 602). The histogram
// pane 'Ctnt' on top, the model statistics table 'Tabl' below it and three
// groups of controls that open and close: the models and features, the
// peak constraints, the drawing options. The window keeps no model state:
// every edit goes to the node, every display is refreshed from it.
#include "SClass/Strings/SString.h"
#include "Source/UI/GraphWindow/TFitWindow.h"
#include "Source/UI/Platforms/DNACellCycle/GCCPane.h"   // complete for TFitWindow's members
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"

class TwistWidget;
class FPopulationNode;
class FGraphTable;
class FSample;
class LPane;
class SPopupMenu;

constexpr ResIDT kCCWindowLayoutID = 602;
// The sound played after the table was copied.
constexpr ResIDT kCCCopySound = 132;
// The help page of the window.
constexpr SInt16 kCCHelpPage = 39;
// The usage counter of opened cell-cycle windows.
constexpr SInt16 kCCUsageCounter = 24;
// Group boxes open by their height less this caption height.
constexpr SInt16 kCCGroupCaptionHeight = 15;

// Pane IDs the window works with.
enum : PaneIDT {
    kCCPaneGraph = 'Ctnt',
    kCCPaneGraphEnclosure = 'GEnc',
    kCCPaneEnclosure1 = 'Enc1',
    kCCPaneTriangle1 = 'Tri1',
    kCCPaneTriangle2 = 'Tri2',
    kCCPaneTriangle3 = 'Tri3',
    kCCPaneTable = 'Tabl',
    kCCPaneScroller = 'Scrl',
    kCCPaneGate = 'Gate',
    kCCPaneCalc = 'Calc',
    kCCPaneCopy = 'Copy',
    kCCPaneHelp = 'Help',
    kCCPaneXPopup = 'pop1',
    kCCPanePath = 'Path',
    kCCPaneStat = 'Stat',
    kCCPaneScale = 'Scal',
    kCCPaneOverlay = 'Over',
};

// Menu commands the window obeys.
constexpr CommandT kCCCmdChangeXAxis = 5505;
constexpr CommandT kCCCmdChooseStatistic = 6005;

class GCCWindow : public TFitWindow<GCCPane> {
public:
    enum { class_ID = 'GCCW' };

    explicit GCCWindow(LStream* stream);

    // A new window of node for the sample, registered as the node's window
    // 1; offscreen windows serve only for pictures and are never shown.
    // Null when the layout cannot be built.
    static GCCWindow* CreateCCWindow(FSample* sample, FWorkspace* workspace, FCCNode* node, bool offscreen);
    void Init(FSample* sample);
    GCCPane* FindObjPane();

    // ---- accessors and the node's callbacks ----
    FCCNode* GetCCNode();
    void SetCCNode(FCCNode* node);
    FGraphTable* Table() const { return fTable; }
    CellCycleGInfo GetGInfo();
    void RangesChanged();
    void SetStatName(const SString& name);
    void EnableGatingButton(bool enable);
    void EnableRecalcButton(bool enable);
    void ModelValid(bool valid);
    bool IsOffscreen() const { return fOffscreen; }

    // ---- recomputing after edits ----
    void Apply();
    void ModelChanged();
    // Takes the panels without recomputing; 'Calc' recomputes later.
    void ModelChangedAsynch();

    // ---- commands ----
    Boolean ObeyGraphCommand(long command, void* param, short recursion) override;
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    // The sample pop-up as the base fills it; a mean menu gets the ranges.
    void LoadMenuItems(SMenuUtility* menu) override;

    // ---- samples and the X parameter ----
    void NextSample(bool next, void* param) override;
    void GotoSample(long item) override;
    void SetAxesPopups() override;
    bool ChangeXAxis();

    // ---- control groups ----
    void DiscloseOptions(unsigned long triangle);
    void CloseTriangle(unsigned long triangle);
    void ResizeGraph(long dv);
    void MoveEnclosures(unsigned long id, long dv);

    // ---- the statistics table and copying (GCCWindowTable.cpp) ----
    void InitializeTable();
    void SetRowCount(long n);
    void SetColumnCount(long n);
    void AdjustTableToWindow();
    bool InstallTable(PicItem*& item) override;
    void CopyTable();
    void CopyText() override;
    void DoCopy(bool alternate) override;
    void CopyToVavArer(bool alternate) override;

    // ---- the option panels (GCCWindowFields.cpp) ----
    void SetCellCycleFields(bool closeGroups);
    void GetCellCycleFields();
    void AdjustCellCycleFields();
    void SetModelsPanel(CCModelsOptions& options, CellCycleGInfo& info, UInt32 flags);
    void GetModelsPanel(CCModelsOptions& options, CellCycleGInfo& info, UInt32& flags);
    void GetDrawOptions(UInt32& flags);
    void AdjustDrawOptionsFields();
    void SetConstraintPanel(FixValueOptions& mean, FixValueOptions& cv, unsigned long prefix);
    void GetConstraintPanel(FixValueOptions& mean, FixValueOptions& cv, unsigned long prefix);
    void AdjustConstraintPanel(FixValueOptions& mean, FixValueOptions& cv, unsigned long prefix);
    // The range items of a mean menu (items after the two fixed ones).
    void LoadMeanMenuItems(SMenuUtility* menu);
    short FindRangeInMeanMenu(SPopupMenu* menu, SString& name);
    SString ParseRangeFromMenuItem(SPopupMenu* menu, long item);
    static void GetMeanMenuPrefixSuffix(SString& prefix, SString& suffix);

protected:
    void FinishCreateSelf() override;

private:
    // The path of the analysed population: names joined by " + ", outermost
    // first; "Ungated" directly under the sample.
    SString MakePathText();
    // Opens or closes group n's body and moves what lies around it.
    void ShowGroup(unsigned long triangle, bool open);

    FGraphTable* fTable = nullptr;
    // The node's Y display limits, written back unchanged with the panels.
    SInt32 fYMinimum = 0;
    SInt32 fYMaximum = 0;
    // Set while CloseTriangle turns a triangle, whose message is then ignored.
    bool fClosingTriangle = false;
    bool fOffscreen = false;
};

// The cell-cycle node's open window; null when none is open.
GCCWindow* CCWindowOf(FCCNode* node);
// The node's fitted models into the window's table.
void CCStatisticsIntoWindow(FCCNode& node, GCCWindow& window);
// The node's header row and one row per model into a table already sized
// for them.
void CCStatsIntoGraphTable(FCCNode& node, FGraphTable& table, const unsigned char* flags);
// The cell-cycle node of the pane's first selected population, made when it
// has none, opened; null when no population is selected.
FCCNode* OpenCellCycle(TwistWidget* pane);
