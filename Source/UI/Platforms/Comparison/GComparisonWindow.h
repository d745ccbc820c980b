#pragma once
// GComparisonWindow: the window of a comparison node (layout 620). Two
// tabbed panels: the one-parameter panel with the comparison graph, its X
// parameter and graph-kind pop-ups, the statistics switches, the bin count
// and the four statistics texts; the multi-parameter panel with the
// parameter button grid and the tree-gate controls. A drop box takes the
// control population, from the node's own workspace only. The window keeps
// no comparison state: every control edits the node.
#include "SClass/Strings/SString.h"
#include "Source/UI/GraphWindow/TFitWindow.h"
#include "Source/UI/Platforms/Comparison/GComparisonPane.h"   // complete for TFitWindow's members

class FCompHistoButtonView;
class FComparisonNode;

constexpr ResIDT kCompWindowLayoutID = 620;
constexpr SInt16 kCompHelpPage = 49;
constexpr SInt16 kCompUsageCounter = 25;

enum : PaneIDT {
    kCompPaneTabs = 'Tabs',
    kCompPanePanels = 'CMVw',
    kCompPaneGraph = 'Ctnt',
    kCompPaneKSBox = 'KSBx',
    kCompPaneChiBox = 'Chi2',
    kCompPaneGrid = 'Hsts',
    kCompPaneGate = 'Gate',
    kCompPaneAskBins = 'SBin',
    kCompPaneHigher = 'Bigr',
    kCompPaneLower = 'Smlr',
    kCompPaneBinCount = '#Bin',
    kCompPanePath = 'Path',
    kCompPaneGraphEnclosure = 'GEnc',
};

// Messages the window hears beyond its controls' own.
constexpr MessageT kCompTabChanged = 'CTab';
constexpr MessageT kCompParametersChanged = 'PrmL';
constexpr CommandT kCompCmdChangeXAxis = 5505;
constexpr CommandT kCompCmdPreviousSample = 5515;
constexpr CommandT kCompCmdNextSampleAlt = 5516;

// Reads a desired bin count as typed: at least 2, at most events when
// events is positive; text that is no number reads as 0.
SInt32 ComparisonBinCountFromText(const SString& text, SInt32 events);

class GComparisonWindow : public TFitWindow<GComparisonPane> {
public:
    enum { class_ID = 'GCmp' };

    explicit GComparisonWindow(LStream* stream);

    // A new window of node, registered as its window 1; null when the
    // layout cannot be built. An offscreen window serves pictures only and
    // is never shown.
    static GComparisonWindow* CreateComparisonWindow(FComparisonNode* node, bool offscreen);
    void Init(FComparisonNode* node);

    // ---- overrides ----
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    void AttemptClose() override;
    bool AreAnyElementsExecuting() override;
    void SetAxesPopups() override;
    void ListenToMessage(MessageT message, void* param) override;
    Boolean ObeyGraphCommand(long command, void* param, short recursion) override;
    void NextSample(bool forward, void* param) override;

    // ---- what the window adds ----
    GComparisonPane* FindObjPane();
    GComparisonPane* GetComparisonPane() { return fObjPane; }
    FCompHistoButtonView* GetMultiParmButtonView();
    // Shows the multi-parameter panel or the one-parameter panel.
    void SetView(bool multiParameter);
    bool ChangeXAxis();
    bool ChangeYAxis();
    void RefreshStats();
    void RescheduleStats();
    FComparisonNode* GetComparisonNode();
    void SetComparisonNode(FComparisonNode* node);
    // With fromDrop the dropped population becomes the node's control; then
    // the drop box and the path show the node's control.
    void SetControl(bool fromDrop);
    void SetBinCountDisplay();
    // Asks for the desired bin count of the multi-parameter comparison.
    void SetNewBinCount();
    // The gate button is enabled with a control, a side to gate and parameters.
    void AdjustGatingButtons();
    void MakeGate();
    bool IsOffscreen() const { return fOffscreen; }

protected:
    void FinishCreateSelf() override;

private:
    bool fOffscreen = false;
};

// The comparison node's open window, its graph pane and its grid of
// parameter buttons; null when no window is open.
GComparisonWindow* ComparisonWindowOf(FComparisonNode* node);
GComparisonPane* ComparisonPaneOf(FComparisonNode* node);
FCompHistoButtonView* ComparisonGridOf(FComparisonNode* node);
