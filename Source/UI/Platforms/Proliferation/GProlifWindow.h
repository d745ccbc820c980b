#pragma once
// GProlifWindow: the window of a proliferation node (layout 605). The
// histogram pane 'Ctnt' with the fitted generations on top, the results
// text 'Pops' below it and the fit's controls. The window keeps no fit
// settings: every control change goes to the node at once, and the node
// calls back when it has fitted or its range changed.
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Strings/SString.h"
#include "Source/UI/GraphWindow/TFitWindow.h"
#include "Source/UI/Platforms/Proliferation/GProlifPane.h"   // complete for TFitWindow's members
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"

class FProlifNode;
class FSample;
class LControl;
class LPane;
class SDecimalNumberField;

constexpr ResIDT kProlifWindowLayoutID = 605;
// The sound played after the results were copied.
constexpr ResIDT kProlifCopySound = 132;
constexpr SInt16 kProlifHelpPage = 51;
// The usage counter of opened proliferation windows.
constexpr SInt16 kProlifUsageCounter = 26;
// Priority of the queued fit.
constexpr UInt32 kProlifCalcPriority = 5000;
constexpr SInt16 kProlifCalcTaskType = 3;

// Pane IDs the window works with.
enum : PaneIDT {
    kProlifPaneGraph = 'Ctnt',
    kProlifPaneXPopup = 'pop1',
    kProlifPanePath = 'Path',
    kProlifPaneResults = 'Pops',
    kProlifPanePeaks = 'PKvl',
    kProlifPaneFixRatio = 'FxRt',
    kProlifPaneRatio = 'Rtvl',
    kProlifPaneFixCV = 'FxCV',
    kProlifPaneCV = 'CVvl',
    kProlifPaneFixBackground = 'FxBk',
    kProlifPaneBackground = 'Bkvl',
    kProlifPaneConstrained = 'Cons',
    kProlifPaneComponents = 'DCmp',
    kProlifPaneSum = 'DSum',
    kProlifPaneLabels = 'PkID',
    kProlifPaneFill = 'FCmp',
    kProlifPaneCalc = 'Calc',
    kProlifPaneGate = 'Gate',
    kProlifPaneOverlay = 'ShoO',
    kProlifPaneCopy = 'Copy',
    kProlifPaneHelp = 'Help',
};

constexpr CommandT kProlifCmdChangeXAxis = 5505;

// The results text: a caption that keeps texts of any length.
class GProlifResultsText : public SCaption {
public:
    enum { class_ID = 'PfTx' };
    explicit GProlifResultsText(LStream* stream) : SCaption(stream) {}
    void SetText(const SString& text);
    SString GetText() const;
};

class GProlifWindow : public TFitWindow<GProlifPane> {
public:
    enum { class_ID = 'GPFW' };

    explicit GProlifWindow(LStream* stream);

    // A new window of node for the sample, registered as the node's window
    // 1; offscreen windows serve only for pictures and are never shown.
    // Null when the layout cannot be built.
    static GProlifWindow* CreateProlifWindow(FSample* sample, FWorkspace* workspace, FProlifNode* node,
                                             bool offscreen);
    void Init(FSample* sample);
    GProlifPane* FindObjPane();

    // ---- accessors and the node's callbacks ----
    FProlifNode* GetProlifNode();
    void SetProlifNode(FProlifNode* node);
    CellCycleGInfo GetGInfo();
    void RangesChanged();
    void FillTable(const SString& text);
    // The results text as last filled.
    SString GetTableText() const;
    // Shows the fitted values of what is not fixed.
    void AssignDefaultFields(float ratio, float cv, float background);
    void EnableFields();
    void SetProlifFields();
    void ModelValid(bool valid);
    void ModelFailed();
    void EnableRecalcButton(bool on);

    // ---- control changes ----
    void ChangePeakCount();
    void ChangeConstrained();
    void ChangeRatio();
    void ChangeCV();
    void ChangeBackground();

    // ---- commands ----
    Boolean ObeyGraphCommand(long command, void* param, short recursion) override;
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    void TaskFinished(TaskOutput& output) override;

    // ---- samples and the X parameter ----
    void NextSample(bool forward, void* param) override;
    void SetAxesPopups() override;
    bool ChangeXAxis();

    // ---- copying and pictures ----
    void CopyTable();
    void CopyText() override;
    void DoCopy(bool alternate) override;
    void CopyToVavArer(bool alternate) override;
    bool InstallTable(PicItem*& picture) override;

protected:
    void FinishCreateSelf() override;

private:
    // The graph with its fits as the copy preference (or its opposite) asks.
    Pic* MakeGraphPicture(bool alternate);
    bool IsChecked(PaneIDT id);
    float FieldNumber(SDecimalNumberField* field) const;
    void SetControlValue(PaneIDT id, SInt32 value);
    void ApplyDrawOptions();

    GProlifResultsText* fTable = nullptr;
    SInt32 fTableLength = 0;
    LPane* fFixRatio = nullptr;
    LPane* fFixCV = nullptr;
    LPane* fConstrained = nullptr;
    LPane* fFixBackground = nullptr;
    SDecimalNumberField* peakCount = nullptr;
    SDecimalNumberField* ratioVal = nullptr;
    SDecimalNumberField* cvVal = nullptr;
    SDecimalNumberField* bkVal = nullptr;
    LPane* fShowOverlay = nullptr;
};

// The proliferation node's open window; null when none is open.
GProlifWindow* ProliferationWindowOf(FProlifNode* node);
// The node's statistics into the window's table and fields.
void ProlifStatisticsIntoWindow(FProlifNode& node, GProlifWindow& window);
