#pragma once
// GParentGraphWindow: the base of every window that shows the graph of one
// analysis node. It routes commands (with Option, to every graph window),
// steps through samples by keys and the sample pop-up 'SmpS', applies a
// changed graph specification to its size, and never deletes itself while
// a task of the window or its pane may still run: a busy window hides and
// is deleted by a close task ('ClGW') that names it by a registered window
// ID, so a window that went meanwhile is simply not found.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "Source/Data/Tasks/TaskUtilities.h"

#include <vector>

class FGraphNode;
class FWorkspace;
class Pic;
struct PreferencesRecord;
class PicItem;
class PicList;
class GGraphPane;
class GraphSpec;
class SMenuUtility;
class SPopupMenuDot;

// The close task: input code, task type ("Cleaning up...") and priority.
constexpr UInt32 kGraphWindowCloseTask = 'ClGW';
constexpr SInt16 kGraphWindowCloseTaskType = 57;
constexpr UInt32 kGraphWindowClosePriority = 9990;
// The sample pop-up.
constexpr PaneIDT kGraphSamplePopup = 'SmpS';
// Commands graph windows obey.
constexpr CommandT kGraphCmdClose = 4;
constexpr CommandT kGraphCmdInvalidate = 5502;
constexpr CommandT kGraphCmdNextSample = 5514;
constexpr CommandT kGraphCmdPreviousSample = 5515;
constexpr CommandT kGraphCmdNextSampleAll = 5516;
constexpr CommandT kGraphCmdPreviousSampleAll = 5517;
constexpr CommandT kGraphCmdCloseThis = 8001;
constexpr CommandT kGraphCmdCloseAll = 8003;
constexpr CommandT kGraphCmdSpecChanged = 'GSCg';
constexpr CommandT kGraphCmdPrefsChanged = 'PrfC';

class GParentGraphWindow : public LWindow,
                           public LListener,
                           public TaskExecutor,
                           public TaskScheduler,
                           public MenuValueProvider {
public:
    explicit GParentGraphWindow(LStream* stream);
    ~GParentGraphWindow() override;
    GParentGraphWindow(const GParentGraphWindow&) = delete;
    GParentGraphWindow& operator=(const GParentGraphWindow&) = delete;

    // ---- added operations ----
    void LoadMenuItems(SMenuUtility* menu) override;
    virtual void InvalidateGraph();
    virtual bool AreAnyElementsExecuting();
    virtual FGraphNode* GetGraphNode() = 0;
    virtual GGraphPane* GetGraphPane() = 0;
    virtual GraphSpec* GetGraphSpec();
    virtual bool CmdForAllWindows(long command);
    virtual bool TranslateCmd(long& command);
    void ListenToMessage(MessageT message, void* param) override;
    virtual long GetRecursionValue(long command);
    virtual void GraphReady();
    virtual Boolean ObeyGraphCommand(long command, void* param, short recursion);
    virtual FWorkspace* GetWorkspace() { return fWorkspace; }
    virtual void SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }
    virtual void ScheduleClose(bool force);
    virtual void SetAxesPopups() = 0;
    virtual void GraphSpecChanged(bool moveWindow);
    void TaskFinished(TaskOutput& output) override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    virtual bool WillBeDeleted() const { return fBeingDeleted; }
    virtual void AllowDeletion() { fBeingDeleted = false; }
    virtual void NodeDeleting();
    virtual void GotoSample(long item);
    virtual void NextSample(bool next, void* param) = 0;
    // The count of nodes before the window's own in the menu.
    virtual long LoadNodeMenu(SMenuUtility* menu);
    virtual Rect ConvertGraphInfoToRect(const Rect& info);
    virtual Rect GetGraphInfoRect();
    // Hooks of the gating pane: its tool changed; its selection changed.
    virtual void ChangeTool(PaneIDT, PaneIDT) {}
    virtual void AdjustGateAttributes() {}

    // ---- copying, printing and the workspace (GParentGraphWindowCommands.cpp) ----
    // Copy hides axis parts as the preferences ask, calls DoCopy and puts
    // the graph's flags back; a failing copy leaves no trace.
    virtual void Copy(bool alternate);
    // The graph node on the node clipboard, marked by a 4-byte 'QYNL' flavour.
    virtual void DoCopy(bool alternate);
    virtual void CopyText() {}
    virtual void CopyToVavArer(bool) {}
    virtual void ShowWorkspace();
    virtual void SetRowAdornment();
    virtual void ClearRowAdornment();
    virtual void Print();
    // The graph's picture (with gates when the preference says); the caller owns it.
    virtual bool InstallGraph(Pic*& graph);
    // The window's table picture; none here.
    virtual bool InstallTable(PicItem*& table);
    // A double click on a row of the window's table.
    virtual void EditRow(short) {}
    // The page Print puts on paper: the graph above the table, each centred;
    // null when neither gives a picture. The list owns both.
    PicList* MakePrintPage();
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    // The clocker's commands and their states: windows that offer it answer true.
    virtual bool ObeyClockerCommand(long) { return false; }
    virtual bool ClockerCommandStatus(CommandT, Boolean&) { return false; }

    // ---- framework overrides ----
    Boolean ObeyCommand(CommandT command, void* param) override;
    Boolean HandleKeyPress(const EventRecord& event) override;
    void AttemptClose() override;
    void Click(SMouseDownEvent& event) override;

    // ---- the registry of live graph windows ----
    UInt32 GetWindowID() const { return fWindowID; }
    // The live graph window of that ID; null when it went.
    static GParentGraphWindow* FindByID(UInt32 id);
    // Every live graph window, front to back.
    static std::vector<GParentGraphWindow*> AllGraphWindows();
    // The close task's executor (runs 'ClGW').
    static TaskExecutor& Closer();
    // The graph nodes the sample pop-up offers, in menu order.
    const std::vector<FGraphNode*>& GetNodeList() const { return fNodeList; }

protected:
    void FinishCreateSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    SPopupMenuDot* SamplePopup();

    FWorkspace* fWorkspace = nullptr;
    bool fBeingDeleted = false;
    std::vector<FGraphNode*> fNodeList;

private:
    // The node this window made the statistics target (compared, never used).
    FGraphNode* fStatsTargetNode = nullptr;

    static bool IsGraphMatrixCommand(long command);
    // The commands carried out by the workspace or its sample outline for
    // the graph node; false for the others.
    bool ObeyWorkspaceGraphCommand(long command, Boolean& result);
    // Undo or redo of the workspace (gates made or deleted), run as a task
    // that opens this graph again in the rebuilt workspace.
    void ScheduleWorkspaceUndo(bool redo);
    const PreferencesRecord* GraphPreferences(UInt32 key) const;
    bool IncludeGatesWhenCopying() const;

    UInt32 fWindowID = 0;
};
