#pragma once
// Doubles of the analysis layer's services: the tree's questions and
// dialogs, graph windows, annotation text boxes; and, for the tests that swap
// them in, population nodes, the cutoff dialog and the QYML gate window (see
// DataServiceDoubles.h).
#include "Tests/Support/DataServiceDoubles.h"

// Adds these doubles to those InstallServiceDoubles and ResetServiceDoubles
// handle (once; the analysis and application test mains call it).
void AddAnalysisServiceDoubles();

// ---- questions of the analysis tree: prepared answers ----
#include "Source/Analysis/Workspace/Nodes/UAnalysisNodeQuestions.h"

class AnalysisNodeQuestionsDouble : public IAnalysisNodeQuestions {
public:
    // The next prepared answer; the index is recorded.
    bool ConfirmButtonNames(SInt16 index, const char* ok, const char* cancel) override;
    // The next prepared action ('Canc' cancels); counted.
    OSType AskDupAction() override;
    void Reset() { *this = AnalysisNodeQuestionsDouble(); }
    PreparedAnswers<bool> confirms{"AnalysisNodeQuestionsDouble.confirms", false};
    std::vector<SInt16> confirmed;
    PreparedAnswers<OSType> dupActions{"AnalysisNodeQuestionsDouble.dupActions", 'Canc'};
    int dupAsked = 0;
};

AnalysisNodeQuestionsDouble& TheAnalysisNodeQuestionsDouble();

// ---- dialogs of the group tree: a prepared naming dialog, limited answers ----
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"

#include <optional>

class GroupNodeDialogsDouble : public IGroupNodeDialogs {
public:
    // One pass of the naming dialog: what the person leaves in the controls
    // (unset: unchanged), then the message of the control hit (0: none).
    struct Step {
        std::optional<std::string> name;
        std::optional<RGBColor> color;
        std::optional<SInt16> style;
        MessageT hit = 0;
    };
    // Plays the prepared steps; null when refuse is set.
    std::unique_ptr<IGroupNamingDialog> OpenGroupNamingDialog(FWorkspace* workspace) override;
    // Types the prepared texts in turn; the first the question accepts is
    // the answer (nullopt: the person cancels). Records the taken list and
    // the prompt.
    bool AskLimited(const SString& prompt, SString& answer, const SStringArray& taken, const char* message,
                    bool allowEmpty) override;
    void ShowHelpPage(SInt16 page) override { helpPages.push_back(page); }
    void Reset()
    {
        *this = GroupNodeDialogsDouble();
    }
    PreparedAnswers<Step> steps{"GroupNodeDialogsDouble.steps", Step{{}, {}, {}, kGroupNameCancel}};
    bool refuse = false;
    SInt32 opened = 0;
    // What the last dialog was set up with, and the hint of each pass.
    bool setupCreating = false;
    std::string setupName;
    RGBColor setupColor{0, 0, 0};
    SInt16 setupStyle = 0;
    std::vector<bool> hints;
    PreparedAnswers<std::optional<std::string>> typed{"GroupNodeDialogsDouble.typed", std::nullopt};
    std::vector<std::string> taken;
    std::vector<std::string> prompts;
    std::vector<SInt16> helpPages;
};

GroupNodeDialogsDouble& TheGroupNodeDialogsDouble();

// Graph windows of analysis nodes: real framework windows that are never
// shown on a screen, with what the graph windows were told. A window closes
// at once (its node hears WindowClosing) unless closing is refused (no
// question).
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

#include <functional>
#include <map>

class GraphWindowDouble : public IGraphWindowService {
public:
    struct Window {
        FGraphNode* node = nullptr;       // the master it was made for
        FGraphNode* gateSequence = nullptr;
        Rect bounds = {0, 0, 0, 0};       // global content bounds
        SInt16 graphHeight = 256, graphWidth = 256;
        bool shown = false, gating = true, willBeDeleted = false, nodeDeleting = false;
        SInt32 selected = 0, axesPopups = 0, invalidated = 0, dimensionMenus = 0, polygonsAdded = 0;
        std::vector<CommandT> commands;
        std::vector<bool> forced;         // the force flag of each 'GSCg'
        std::vector<ObDraw*> selectedPolygons, removedPolygons;
        std::vector<std::string> renamedFrom;   // old names told by PolygonRenamed
        SInt32 selectionChanges = 0, statisticsResets = 0;
    };

    LWindow* CreateGraphWindow(FSample* sample, FWorkspace* workspace, FGraphNode* node) override;
    void OpenBackgateWindow(FPopulationNode* population) override { backgates.push_back(population); }
    bool IsGraphWindow(LWindow* window) override { return Find(window) != nullptr; }
    bool IsGatingGraphWindow(LWindow* window) override;
    LWindow* WindowOf(LPane* pane) override;
    bool WillBeDeleted(LWindow* window) override;
    std::vector<LWindow*> GatingGraphWindows() override;
    void Select(LWindow* window) override;
    void Show(LWindow* window) override;
    void AttemptClose(LWindow* window) override;
    Rect GetGlobalBounds(LWindow* window) override;
    Rect GetStructureRect(LWindow* window) override;
    void MoveTo(LWindow* window, Point topLeft) override;
    void ObeyCommand(LWindow* window, CommandT command, void* param) override;
    void SetGateSequence(LWindow* window, FGraphNode* node) override;
    Rect GetGraphInfoRect(LWindow* window) override;
    void SetAxesPopups(LWindow* window) override;
    void InvalidateGraph(LWindow* window) override;
    void UpdateDimensionMenu(LWindow* window) override;
    void PolygonAdded(LWindow* window) override;
    void NodeDeleting(LWindow* window) override;
    void SelectPolygon(LWindow* window, ObDraw* polygon) override;
    void SelectionChanged(LWindow* window) override;
    void RemovePolygon(LWindow* window, ObDraw* polygon) override;
    void PolygonRenamed(LWindow* window, const SString& oldName) override;
    void ResetStatistics(LWindow* window) override;
    Rect DesktopBounds() override { return desktop; }
    Rect ScreenBounds(FWorkspace*) override { return screen; }
    void ShoulderToShoulder(FWorkspace*, LWindow* window) override;

    Window* Find(LWindow* window);
    // Closes every window left (without telling nodes) and clears the record.
    void Reset();

    std::vector<LWindow*> made;           // every window made, in order
    std::map<LWindow*, Window> windows;   // the windows still open
    std::vector<FPopulationNode*> backgates;
    bool refuseWindows = false;           // CreateGraphWindow answers null
    bool refuseClose = false;
    // Runs while a window is being made, before the node takes it.
    std::function<void(FGraphNode*)> duringCreate;
    Rect desktop = {0, 0, 1024, 1600};
    Rect screen = {0, 0, 1024, 1600};
    Point shoulder = {60, 400};           // where the workspace puts a new window
    static constexpr SInt16 kTitleBar = 22;   // structure above the content
    static constexpr SInt16 kMarginH = 80, kMarginV = 44;   // content around the graph
};

GraphWindowDouble& TheGraphWindowDouble();

// Text boxes of layout annotations: records what it was asked to draw and
// answers an empty picture titled "Text Box" (the caller owns it; no
// question).
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

class AnnotationBoxDouble : public IAnnotationBoxService {
public:
    PicItem* DrawTextBoxPic(const SString& text, const Rect& box, const Rect& secondBox,
                            const TextTraitsRecord& traits) override;
    void Reset() { *this = AnnotationBoxDouble(); }
    SInt32 calls = 0;
    std::string text;  // Mac Roman bytes of the last text
    Rect box{}, secondBox{};
    TextTraitsRecord traits{};
};

AnnotationBoxDouble& TheAnnotationBoxDouble();

// The cutoff dialog of a multi-dimensional comparison, for a test that swaps
// this in: each question takes the next prepared step, which may change the
// question as the person would and answers its button (none prepared fails
// the test and cancels).
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"

class CutoffDialogDouble : public ICutoffDialog {
public:
    SInt16 SelectCutoff(CutoffQuestion& question) override;
    void Reset() { *this = CutoffDialogDouble(); }
    PreparedAnswers<std::function<SInt16(CutoffQuestion&)>> steps{
        "CutoffDialogDouble.steps", [](CutoffQuestion&) { return SInt16(kCutoffCancel); }};
    SInt32 asked = 0;
};

CutoffDialogDouble& TheCutoffDialogDouble();

// The QYML vertex window, for a test that swaps this in: there, and records
// the polygon and population it was opened on.
#include "Source/Analysis/QYML/UQYMLGateWindow.h"

class QYMLGateWindowDouble : public IQYMLGateWindow {
public:
    bool IsAvailable() override { return true; }
    void OpenGateVertices(ObPolygon* polygon, FPopulationNode* population) override
    {
        opened.push_back({polygon, population});
    }
    std::vector<std::pair<ObPolygon*, FPopulationNode*>> opened;
};

// The analysis tree's population nodes as the gates and the samples ask them,
// for a test that swaps this in. The test makes or registers each population
// with its sample, its gate bit (-1: none) in a gate manager (the sample's
// when none is given), its count (negative: unknown) and its path.
// A full mask holds the population's bit, sized by the manager (one byte
// without one); each mask handed out is kept in `masks`. Nodes that are no
// population find their path in `paths`. Asking about a population the test
// did not register fails the test.
#include "Source/Data/Gates/GatePopulationAccess.h"

class PopulationsDouble : public IGatePopulationAccess {
public:
    struct Population {
        FSample* sample = nullptr;
        SInt16 bit = -1;
        std::optional<SInt32> count;   // none: counted through the mask
        std::string path;
    };
    // A new population node named name under parent (the sample's node when
    // null), registered with its path the name.
    FPopulationNode* Add(FSample* sample, const char* name, SInt16 bit, SInt32 count,
                         FAnalysisNode* parent = nullptr);
    FPopulationNode* FindByPath(FPopulationNode* from, const SString& path, bool relative) override;
    void PopulationPath(FAnalysisNode* node, SString& out) override;
    void Path(FPopulationNode*, SString& out) override;
    bool ComputePopulationGates(FPopulationNode* node) override;
    void ComputeNotGate(FPopulationNode*) override {}
    SInt32 GetFullMask(FPopulationNode* node) override;
    SInt32 GetNotMask(FPopulationNode*) override { return -1; }
    FPopulationNode* ParentPopulation(FPopulationNode*) override { return nullptr; }
    SInt32 Count(FPopulationNode* node, bool compute) override;
    FSample* ParentSample(FPopulationNode* node) override;

    std::map<FPopulationNode*, Population> populations;
    std::map<FAnalysisNode*, std::string> paths;
    std::vector<SInt32> masks;
    int computed = 0;

private:
    const Population* Find(FPopulationNode* node, const char* question);
    // The population's events as a new mask (all events without a sample).
    static SInt32 NewMask(const Population& p);
};
