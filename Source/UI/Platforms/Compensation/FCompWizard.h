#pragma once
// The compensation wizard: a window that collects single-stain controls,
// tells for each its primary colour and its positive and negative
// populations, and makes a square spillover matrix or a spectral matrix
// from them. One wizard owns one window and deletes itself when the window
// closes or its workspace closes.
//
// The class is filled in by several files of this folder:
//   FCompWizard.cpp          window, rows, commands, refresh, lifecycle
//   CompWizList.cpp          the control table's clicks, editing, drops
//   FCompWizardGating.cpp    gating of the controls
//   FCompWizardFluors.cpp    fluorochrome assignment
//   FCompWizardMatrix.cpp    matrix computation
//   FCompWizardSpectral.cpp  spectral computation and weights
//   FCompWizardGraphics.cpp  graphs
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SMatrix.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Tasks/TaskUtilities.h"

#include <vector>

class CompWizList;
class FGraphNode;
class FPopulationNode;
class FSample;
class FSampleNode;
class FWorkspace;
class GParameter;
class LPane;
class LWindow;
class Pic;
class SMenuUtility;
class TwistListNode;
struct SPictureClick;

// ---- the window -------------------------------------------------------------------------------

constexpr ResIDT kCompWizardWindowID = 175;
// Help page and web link of the Help button.
constexpr SInt16 kCompWizardHelpPage = 71;
constexpr SInt16 kCompWizardSpectralWebLink = 13;
// Slot of the usage tracker counting opened wizards.
constexpr SInt32 kUsageCompWizard = 37;

// Notifications and confirmations.
constexpr SInt16 kNoteCompWizardNeedsTwoFluors = 44;
constexpr SInt16 kNoteCompWizardSameName = 192;
constexpr SInt16 kNoteCompWizardNoCommonParameter = 199;
constexpr SInt16 kConfirmCompWizardClose = 55;
constexpr SInt16 kConfirmCompWizardManySamples = 56;
constexpr SInt16 kConfirmCompWizardManyDropped = 57;

// Advice messages ('TEXT' resources of the same numbers).
constexpr SInt32 kCompWizMsgNone = 0;
constexpr SInt32 kCompWizMsgIntro = 7000;
constexpr SInt32 kCompWizMsgTooFewColours = 7001;
constexpr SInt32 kCompWizMsgColourTwice = 7002;
constexpr SInt32 kCompWizMsgNoPositive = 7003;
constexpr SInt32 kCompWizMsgNoNegative = 7004;
constexpr SInt32 kCompWizMsgComputable = 7005;
constexpr SInt32 kCompWizMsgReserved = 7006;
constexpr SInt32 kCompWizMsgNoPopulation = 7007;

// Columns of the control table.
enum CompWizColumn : SInt32 {
    kCWColUse = 0,
    kCWColSampleName = 1,
    kCWColPrimaryColor = 2,
    kCWColCompName = 3,
    kCWColPositive = 4,
    kCWColNegative = 5,
    kCWColUserColor = 6,
    kCWColumnCount = 7
};

// Pane IDs of window 175.
enum : PaneIDT {
    kCWPaneControlTable = 'CTab',
    kCWPaneMatrixTable = 'MTab',
    kCWPanePicture = 'Rend',
    kCWPanePictureScroller = 'PScr',
    kCWPaneLeft = 'Left',
    kCWPaneVSep = 'VSep',
    kCWPaneHSep = 'HSep',
    kCWPaneView1 = 'Vuw1',
    kCWPaneView2 = 'Vuw2',
    kCWPaneView3 = 'Vuw3',
    kCWPaneGraphOutput = 'GOut',
    kCWPaneSpecMenu = 'SpcM',
    kCWPaneYByY = 'YbyY',
    kCWPaneSpecPlots = 'SpcP',
    kCWPaneSpectral = 'Spec',
    kCWPaneOptimize = 'Opti',
    kCWPanePinZero = 'PinZ',
    kCWPaneGraphs = 'Grph',
    kCWPaneMatrix = 'Matr',
    kCWPaneCleanup = 'Clen',
    kCWPaneScatter = 'Scat',
    kCWPaneApply = 'Appl',
    kCWPaneMessages = 'Msgs',
    kCWPaneCreate = 'Cre8',
    kCWPaneSSM = 'SSMc',
    kCWPaneCopyMatrix = 'CMat',
    kCWPaneExact = 'Exac',
    kCWPaneDeselect = 'Dese',
    kCWPaneCancel = 'Canc',
    kCWPaneHelp = 'Help',
    kCWPaneEditField = 'SmEd'
};

// Strings of this unit.
extern const char* const kUnstained;            // "Unstained"
extern const char* const kClearEntry;           // "(Clear Entry)"
extern const char* const kOpenGraphic;          // "Open Graphic"
extern const char* const kSampleGateSeparator;  // " : "
extern const char* const kApplyTo;              // "Apply to "
extern const char* const kCleanedGatePrefix;    // "cw_"
extern const char* const kManualGatePrefix;     // "mcw_"
extern const char* const kScatterGateSuffix;    // "Size"
extern const char* const kWizLUMatrixName;      // "QY Wizard Matrix (temporary)"
extern const char* const kWizQRMatrixName;      // "*QY Wizard Matrix (temporary)"
extern const char* const sLasers;               // "DUVIBGYORMF"

// Application-wide: every Comp Name given in any wizard, each once; the
// solver's detector weights while an optimisation tries them.
extern SStringArray gPreviouslyDefinedCompNames;
extern TSArray<double> gQRWeights;

// One small graph drawn in the picture, for double clicks.
struct CompWizGraphInfo {
    Rect rect;
    SInt32 row;
    SInt32 flag;
    FPopulationNode* population;
};

// Orders parameter names by laser letter and wavelength.
class SStringParmComparator : public LComparator {
public:
    explicit SStringParmComparator(bool inLaserFirst) : laserFirst(inLaserFirst) {}
    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    static SInt32 FindLaserID(const SString& name);
    bool laserFirst;
};

class FCompWizard : public LListener,
                    public LCommander,
                    public TaskExecutor,
                    public MenuValueProvider,
                    public RTVDrawer {
public:
    // ---- window, rows, commands, lifecycle (FCompWizard.cpp) ----
    FCompWizard(FWorkspace* workspace, TSArray<FSampleNode*>& nodes);
    ~FCompWizard() override;
    FCompWizard(const FCompWizard&) = delete;
    FCompWizard& operator=(const FCompWizard&) = delete;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    Boolean AllowSubRemoval(LCommander* inSub) override;
    void LoadMenuItems(SMenuUtility* inMenu) override;

    void AddNode(FSampleNode* node);
    bool SampleAcceptable(FSampleNode* node);
    bool SampleIncluded(UInt32 row) const;
    void SetSampleInclusion(UInt32 row, bool on);
    void DeselectAll();
    void DeleteSelectedRows();
    void NewNodeOnSample(TwistListNode* node);
    void FormatList();
    void ReassignSampleList();
    void Sort();
    void CompDefChanged();
    void SetMessage(SInt32 id);
    void SetDesiredMessageID(SInt32 id);
    void CheckMessageStatus();
    bool IsUniversalNegative(UInt32 row) const;
    bool UserSelectedColor(UInt32 row) const;

    // ---- the control table (CompWizList.cpp) ----
    void ClickWizList(UInt32 row, UInt32 col);
    void DoubleClick(UInt32 row, UInt32 col);
    void GetMenuChoices(UInt32 row, UInt32 col, SStringArray& list);
    void HandleEditField();

    // ---- gating of controls (FCompWizardGating.cpp) ----
    FPopulationNode* GetPositiveGate(UInt32 row);
    FPopulationNode* GetNegativeGate(UInt32 row, bool useUniversal);
    void FindPosNegGates(UInt32 row, bool takeColourFromName);
    void CreateGatingHierarchy(UInt32 row, bool byUser);
    void AddCleanups(SInt32 row, bool byUser);
    void RemoveCleanups();
    void ChangeCleanups();
    FPopulationNode* CleanedGate(FPopulationNode* positive, SString& colour, bool byUser);
    FPopulationNode* CreateCleanupGate(FPopulationNode* parent, GParameter* parameter, long low, long high,
                                       SString name);
    FPopulationNode* RemoveOtherCleanedGates(FPopulationNode* node, SString& keepSuffix, bool includeManual);
    void GateChangedFor(FGraphNode* node);
    void ChangeScatterGates();
    bool UseAreaParameters(FSample* sample);
    bool UseParameter(FSample* sample, GParameter* parameter, bool area);

    // ---- fluorochrome assignment (FCompWizardFluors.cpp) ----
    void AssignFluorToRow(UInt32 row, SString name);
    void MakeListOfAcceptableParms();
    void GuessParameter(UInt32 row);
    void AssignFluors();
    void HandleFluorNameOperation(UInt32 row, UInt32 col, SString& text);
    bool LookForFluorName(SString& name);
    static void SortParameterNames(SStringArray& names, bool laserFirst);

    // ---- matrix computation (FCompWizardMatrix.cpp) ----
    void ComputeMatrix(SStringArray& names, TSArray<float>& matrix, bool compensated);
    void CreateMatrix();
    void ApplyCurrentMatrixToControls(SStringArray& detectors, SStringArray& names, TSArray<float>& matrix,
                                      const SString& matrixName);
    bool MatrixComputable();
    void ReconcilePosNegFailures();
    void RemoveCompFromControls(SString& matrixName);
    void RemoveCompFromControls();
    float ComputeUniNegCompStat(FPopulationNode* population);
    void ComputeUniversalNegativeStats(UInt32 row);
    void ScheduleRecalc();
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput& input) override;

    // ---- spectral computation and weights (FCompWizardSpectral.cpp) ----
    void ComputeQRMatrix(SStringArray& detectors, SStringArray& fluors, TSArray<float>& matrix,
                         SStringArray* compNames);
    void ComputeSpectralPcts(bool withPercentiles);
    void ComputeSSM(bool optimize);
    void Optimize();
    void OptimizeWeights(SStringArray& detectors, SStringArray& fluors, TSArray<float>& ssm,
                         SStringArray& compNames);
    double EvaluateSSM(TSArray<float>& ssm, long n);
    void AddSSMToReport(SString& report, TSArray<float>& ssm, SStringArray& names);
    void HandleSpecMenu();

    // ---- graphics (FCompWizardGraphics.cpp) ----
    void RecreateGraphs();
    void DrawGraphs();
    void GetGatePic(long row, Pic*& pic, Rect& rect, bool positive, RGBColor& eventColour, RGBColor& background,
                    RGBColor& gateColour);
    void GetSpecPlot(long row, bool showRange, Pic*& pic, Rect& rect, RGBColor& colour, RGBColor& background,
                     RGBColor& axisColour, bool drawGraph);
    void CreateSpectralOverlay(TSArray<Pic*>& pics, TSArray<Rect>& rects, Rect rect, bool showRange);
    void DrawSpectralGraph(long row, Rect& rect, bool showRange, RGBColor& colour, RGBColor& axisColour,
                           bool drawLabels, bool drawAxes, bool drawWeights);
    void GetFluorPic(Pic*& pic, Rect& rect, RGBColor& positiveColour, RGBColor& negativeColour,
                     RGBColor& plotBackground, RGBColor& spare);
    void DrawDotPlot(Rect& rect, SString& xName, SString& yName, FPopulationNode* population,
                     RGBColor& dotColour, RGBColor& background, long order);
    void GraphicDoubleClick(SPictureClick& info);
    void OpenGraphic(UInt32 row, bool positiveCell, bool negativeCell);
    void OutputGraphic(long command);
    void SwitchGraphView();
    void SwitchMatrixView();
    void DrawRTVTable(RowTableView* view, Rect& rect) override;

    // ---- access for the table and for tests ----
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    LWindow* GetWindow() const { return fWindow; }
    CompWizList* GetWizList() const { return fWizList; }
    RowTableView* GetMatrixTable() const { return fMatrix; }
    SInt32 GetShownMessage() const { return fShownMessage; }
    bool IsBusy() const { return fBusy; }
    bool IsChanged() const { return fChanged; }
    bool IsComputable() const { return fComputable; }
    // Number of control rows (the table's rows less the header).
    UInt32 ControlCount() const;
    FSampleNode* ControlNode(UInt32 row) const;
    // Whether the check box or disclosure with that pane ID is on.
    bool PaneIsOn(PaneIDT id) const;
    bool SpectralMode() const { return PaneIsOn(kCWPaneSpectral); }

    // ---- data (declaration order is the wizard's record) ----
    bool fRecalcPending = false;
    FWorkspace* fWorkspace = nullptr;
    long fCurrentMatrixID = 0;
    LWindow* fWindow = nullptr;
    TSArray<FSampleNode*> fControlNodes;
    TSArray<float> fUniNegStats;
    CompWizList* fWizList = nullptr;
    RowTableView* fMatrix = nullptr;
    bool fMatrixShown = true;
    bool fConstructing = true;
    bool fGraphsShown = true;
    bool fNoCommonParmNotified = false;
    bool fComputable = false;
    bool fChanged = false;
    SInt32 fShownMessage = 0;
    SInt32 fDesiredMessage = 0;
    SStringArray fAcceptableParms;
    bool fBusy = false;
    TSArray<Rect> fRowBands;
    Pic* fDrawnPic = nullptr;
    TSArray<CompWizGraphInfo> fGraphInfo;
    SString fLastOffscaleMessage;
    bool fHasWeights = false;
    TSArray<double> fWeights;
    bool fHasOrigin = false;
    TSArray<double> fOrigin;
    SMatrix<float> fSpecMedians;
    SMatrix<float> fSpecLow;
    SMatrix<float> fSpecHigh;
    SStringArray fSpecDetectors;
    bool fSpecShowRange = false;
    bool fSpecShowAll = false;
    bool fSpecSortDetectors = false;
    bool fSpecSortLaser = false;
    // ---- matrix computation state (FCompWizardMatrix.cpp, FCompWizardSpectral.cpp) ----
    // The control that gave no matrix in the last computation because its
    // signal above its negative (own detector, or largest over the
    // detectors) was not positive; empty when a matrix came out.
    SString fNoSignalControl;
    // The median (percentile 50) or a percentile of the population on a
    // parameter of its sample; NaN when the sample has no such parameter.
    static float PopulationValue(FPopulationNode* population, const SString& name, float percentile);

    // Whether the wizard at that address is alive (wizards delete themselves).
    static bool IsLive(const FCompWizard* wizard);
    // Notifications 192 and 44 are shown once per run; tests start over.
    static void ResetRunNotices();
    // A cell of the control table; empty past its end.
    SString CellText(UInt32 row, UInt32 col) const;
    void SetCellText(UInt32 row, UInt32 col, const SString& text);

private:
    // Lifecycle helpers of FCompWizard.cpp.
    class DeferredDelete;
    friend class DeferredDelete;
    LPane* FindWizardPane(PaneIDT id, const char* role) const;
    void SaveSettings();
    // Closing from a control of the window waits for the control's
    // broadcast to end (the next idle pass); deletion asked for while a
    // command or message of the wizard runs waits until it returns.
    void DeleteSelf(bool now);
    void DeleteIfRequested();
    void FillMatrixTable();
    void ShowSpectralControls();
    void RowDied(void* broadcaster);
    DeferredDelete* fDeferredDelete = nullptr;
    bool fDeleteRequested = false;
    bool fDeleting = false;
    SInt32 fCommandDepth = 0;
};
