/*
 * Handles commands, sample switching, sizing and closing for a window that shows one graph node.
 * Menu commands, keys and pop-up messages meet in ObeyCommand, which passes them to this window's
 * ObeyGraphCommand or to that of each open graph window. Windows are registered under an ID, and
 * delayed work refers to them by that ID because they can be deleted in between. A busy window is
 * hidden and handed to a close task, which deletes it once nothing in it is executing. fNodeList
 * holds the nodes behind the sample pop-up's items, in the same order, and is rebuilt before an
 * item number is used.
 */
#include "Source/UI/GraphWindow/GParentGraphWindow.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenuDot.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SWindowBounds.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/WindowIDRegistry.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <algorithm>
#include <map>

namespace {

// Never destroyed: a workspace that outlives main (a static one) closes its
// graph windows during static teardown, after a plain static would be gone.
TWindowIDRegistry<GParentGraphWindow>& GraphWindowRegistry()
{
    static auto* registry = new TWindowIDRegistry<GParentGraphWindow>;
    return *registry;
}

// Runs the close tasks of graph windows.
class GraphWindowCloseExecutor : public TaskExecutor {
public:
    // A close reads no events: it is ready whenever the queue is sorted.
    SInt32 SampleLoaded(TaskInput&) override { return kTaskNeedsNoEvents; }
    // The result starts as cancelled, so unreadable input or a window that is already gone ends
    // the task quietly. While the window or its pane is still executing the task asks to be
    // retried, because deleting then would pull the window from under running work.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override
    {
        output.result = kTaskCancelled;
        UInt32 id = 0;
        if (!ReadWindowIDTaskInput(input, kGraphWindowCloseTask, id)) return;
        GParentGraphWindow* window = GParentGraphWindow::FindByID(id);
        if (window == nullptr) return;
        if (window->AreAnyElementsExecuting()) {
            output.result = kTaskRetryLater;
            return;
        }
        window->AllowDeletion();
        delete window;
        output.result = kTaskDone;
    }
};

}  // namespace

// Registration gives the window the ID by which close tasks and command loops find it again; the
// destructor takes it out.
GParentGraphWindow::GParentGraphWindow(LStream* stream)
    : LWindow(stream), fWorkspace(nullptr), fWindowID(GraphWindowRegistry().Add(this))
{
}

GParentGraphWindow::~GParentGraphWindow()
{
    // Unregistered first, so that FindByID cannot return a window that is partly destroyed.
    GraphWindowRegistry().Remove(fWindowID);
    fNodeList.clear();
    FStatDialog::ClearTarget(fStatsTargetNode);
}

GParentGraphWindow* GParentGraphWindow::FindByID(UInt32 id)
{
    return GraphWindowRegistry().Find(id);
}

// Includes windows that are already closing; callers that must not touch those filter with
// WillBeDeleted, as ObeyCommand does.
std::vector<GParentGraphWindow*> GParentGraphWindow::AllGraphWindows()
{
    std::vector<GParentGraphWindow*> all;
    for (LWindow* w : LWindow::WindowList())
        if (auto* g = dynamic_cast<GParentGraphWindow*>(w)) all.push_back(g);
    return all;
}

// One executor serves the close tasks of all graph windows. It keeps no state, and being static it
// outlives the window that scheduled the task.
TaskExecutor& GParentGraphWindow::Closer()
{
    static GraphWindowCloseExecutor closer;
    return closer;
}

void GParentGraphWindow::FinishCreateSelf()
{
    LWindow::FinishCreateSelf();
    // The pop-up is looked up here and not in the constructor, since the window's panes do not
    // exist until it has been built from the stream. As its provider, this window fills the menu
    // in LoadMenuItems.
    if (SPopupMenuDot* popup = SamplePopup()) {
        popup->AddListener(this);
        if (popup->GetMenuUtility() != nullptr) AttachProvider(popup->GetMenuUtility());
    }
}

SPopupMenuDot* GParentGraphWindow::SamplePopup()
{
    return dynamic_cast<SPopupMenuDot*>(FindPaneByID(kGraphSamplePopup));
}

void GParentGraphWindow::ActivateSelf()
{
    LWindow::ActivateSelf();
    SetRowAdornment();
    if (FGraphNode* node = GetGraphNode()) node->WindowActivated(this);
    // The statistics window adds to the graph in front.
    fStatsTargetNode = GetGraphNode();
    // The node is kept in fStatsTargetNode so that deactivation or destruction clears the same
    // target that was set here, even if GetGraphNode has a different answer by then.
    if (fStatsTargetNode != nullptr) FStatDialog::StatTarget(fStatsTargetNode);
}

void GParentGraphWindow::DeactivateSelf()
{
    LWindow::DeactivateSelf();
    FStatDialog::ClearTarget(fStatsTargetNode);
    fStatsTargetNode = nullptr;
}

// ---- commands --------------------------------------------------------------------------------

bool GParentGraphWindow::CmdForAllWindows(long command)
{
    switch (command) {
    case kGraphCmdClose:
    case 5501:
    case 5511:
    case kGraphCmdNextSample:
    case kGraphCmdPreviousSample:
    case 'PCPl':
    case 'SmpS':
        return true;
    default:
        return (command >= 5521 && command <= 5526) || (command >= 5551 && command <= 5557);
    }
}

// Rewrites an "all" command to its single-window form and returns true when it is meant for all
// windows. kGraphCmdCloseThis is also rewritten, but returns false and so stays with this window.
bool GParentGraphWindow::TranslateCmd(long& command)
{
    switch (command) {
    case kGraphCmdNextSampleAll: command = kGraphCmdNextSample; return true;
    case kGraphCmdPreviousSampleAll: command = kGraphCmdPreviousSample; return true;
    case kGraphCmdCloseAll: command = kGraphCmdClose; return true;
    case kGraphCmdCloseThis: command = kGraphCmdClose; return false;
    default: return false;
    }
}

Boolean GParentGraphWindow::ObeyCommand(CommandT command, void* param)
{
    if (fBeingDeleted) return false;
    long cmd = long(command);
    // With Option down and a command from the list, TranslateCmd is not called. Otherwise it may
    // change cmd, so cmd must not be used for dispatch before this line.
    const bool all = (OptionKeyIsDown() && CmdForAllWindows(cmd)) || TranslateCmd(cmd);
    if (!all) return ObeyGraphCommand(cmd, param, 0);
    // Read once, before any window reacts, so that all windows get the item number chosen in this
    // one.
    const short recursion = short(GetRecursionValue(cmd));
    std::vector<GParentGraphWindow*> windows;
    for (GParentGraphWindow* w : AllGraphWindows())
        if (!w->WillBeDeleted()) windows.push_back(w);
    // Windows may close on the way: each is looked up again by its ID.
    std::vector<UInt32> ids;
    for (GParentGraphWindow* w : windows) ids.push_back(w->GetWindowID());
    Boolean result = false;
    // Goes from the end of the list to its start: IDs 3, 7, 9 are handled as 9, 7, 3. This window
    // may itself be deleted on the way, so the loop uses only locals and static functions.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        if (GParentGraphWindow* w = FindByID(*it); w != nullptr && !w->WillBeDeleted())
            result = w->ObeyGraphCommand(cmd, param, recursion) || result;
    return result;
}

long GParentGraphWindow::GetRecursionValue(long command)
{
    if (command == kGraphSamplePopup)
        if (SPopupMenuDot* popup = SamplePopup()) return popup->GetValue();
    return 0;
}

// Clocker commands are tried first, then workspace commands, whose own result is returned even
// when it is false. What the switch does not know goes to LWindow.
Boolean GParentGraphWindow::ObeyGraphCommand(long command, void* param, short recursion)
{
    if (ObeyClockerCommand(command)) return true;
    if (Boolean result = false; ObeyWorkspaceGraphCommand(command, result)) return result;
    switch (command) {
    case 13:   // Copy
        UScrap::ClearData();
        Copy(false);
        return true;
    case 'CpyC':
        UScrap::ClearData();
        Copy(true);
        return true;
    case 'CpyT':
        UScrap::ClearData();
        CopyText();
        return true;
    case kGraphCmdInvalidate:
    case kGraphCmdPrefsChanged:
        InvalidateGraph();
        return true;
    case kGraphCmdNextSample:
        NextSample(true, param);
        return true;
    case kGraphCmdPreviousSample:
        NextSample(false, param);
        return true;
    case kGraphCmdSpecChanged:
        // A null param counts as false: the graph is updated but the window keeps its place and
        // size.
        GraphSpecChanged(param != nullptr && *static_cast<bool*>(param));
        return true;
    case kGraphSamplePopup:
        // A nonzero recursion value wins over param. With neither, item 0 is passed, which
        // GotoSample turns down after refreshing the list.
        GotoSample(recursion != 0 ? long(recursion) : (param != nullptr ? *static_cast<SInt32*>(param) : 0));
        return true;
    case kGraphCmdClose:
        AttemptClose();
        return true;
    default:
        return LWindow::ObeyCommand(CommandT(command), param);
    }
}

// Pop-up messages are treated as commands, so Option can extend a pop-up choice to all windows as
// it does for a menu command.
void GParentGraphWindow::ListenToMessage(MessageT message, void* param)
{
    if (!fBeingDeleted) ObeyCommand(CommandT(message), param);
}

// Codes 0x0C and 0x0B work without the Command key; the four others need it and otherwise fall
// through to the pane. Keys turned into commands go through ObeyCommand, so holding Option can
// apply them to all graph windows.
Boolean GParentGraphWindow::HandleKeyPress(const EventRecord& event)
{
    const UInt8 key = UInt8(event.message & charCodeMask);
    const bool command = (event.modifiers & cmdKey) != 0;
    CommandT send = 0;
    if (key == 0x0C)
        send = kGraphCmdNextSample;
    else if (key == 0x0B)
        send = kGraphCmdPreviousSample;
    else if (command && key == 0x1D)
        send = kGraphCmdNextSample;
    else if (command && key == 0x1C)
        send = kGraphCmdPreviousSample;
    else if (command && key == 0x1E)
        send = 'UpBn';
    else if (command && key == 0x1F)
        send = 'DnBn';
    if (send != 0) {
        ObeyCommand(send, nullptr);
        return true;
    }
    if (GGraphPane* pane = GetGraphPane(); pane != nullptr && pane->HandleKeyPress(event)) return true;
    return LCommander::HandleKeyPress(event);
}

void GParentGraphWindow::Click(SMouseDownEvent& event)
{
    if (!fBeingDeleted) LWindow::Click(event);
}

// ---- the graph ---------------------------------------------------------------------------------

void GParentGraphWindow::InvalidateGraph()
{
    if (GGraphPane* pane = GetGraphPane()) pane->InvalidateGraph();
}

// Covers tasks run by the pane as well as by the window; the close task waits for both.
bool GParentGraphWindow::AreAnyElementsExecuting()
{
    GGraphPane* pane = GetGraphPane();
    return (pane != nullptr && pane->IsExecuting()) || IsExecuting();
}

GraphSpec* GParentGraphWindow::GetGraphSpec()
{
    FGraphNode* node = GetGraphNode();
    if (node == nullptr) {
        AssertionFailed("node", __FILE__, __LINE__);
        return nullptr;
    }
    return node->GetGraphSpec(static_cast<LPane*>(this));
}

void GParentGraphWindow::GraphReady() { Refresh(); }

// This class expects no task results or work of its own, so a call that ends up here is reported
// as an assertion failure.
void GParentGraphWindow::TaskFinished(TaskOutput&) { AssertionFailed("false", __FILE__, __LINE__); }

void GParentGraphWindow::ExecuteTask(TaskInput&, TaskOutput&) { AssertionFailed("false", __FILE__, __LINE__); }

SInt32 GParentGraphWindow::SampleLoaded(TaskInput&)
{
    FGraphNode* node = GetGraphNode();
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    return sample != nullptr ? sample->DataStatus() : kTaskEventsNotLoaded;
}

// The list ends up with one sample, or empty when there is no node or the node has no sample.
void GParentGraphWindow::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples)
{
    samples.Clear();
    FGraphNode* node = GetGraphNode();
    if (FSample* sample = node != nullptr ? node->ParentSample() : nullptr) samples.InsertItem(samples.GetCount(), sample);
}

// ---- closing ---------------------------------------------------------------------------------

void GParentGraphWindow::AttemptClose()
{
    SetBeingDeleted();
    if (GGraphPane* pane = GetGraphPane()) pane->SetBeingDeleted();
    ScheduleClose(false);
}

// Closes at once when nothing is running, otherwise hides the window and leaves its deletion to a
// task. With force the task is used even when idle, so the window survives the call that is
// closing it. Later calls return at the first line.
void GParentGraphWindow::ScheduleClose(bool force)
{
    if (fBeingDeleted) return;
    fBeingDeleted = true;
    GGraphPane* pane = GetGraphPane();
    // An object change in the pane also counts as busy, because the window must not be deleted
    // from inside it.
    const bool busy = AreAnyElementsExecuting() || (pane != nullptr && pane->InObjectChange());
    if (!busy && !force) {
        SetBeingDeleted();
        // The framework's close deletes the window.
        fBeingDeleted = false;
        LWindow::AttemptClose();
        // The window may no longer exist here, so no member can be used after the close.
        return;
    }
    if (pane != nullptr) pane->RequestCancel();
    RequestCancel();
    Hide();
    if (gTaskManager == nullptr) return;
    // The task carries the ID, not the pointer. If the window is deleted some other way first, the
    // lookup fails and the task is cancelled.
    TaskInput input = MakeWindowIDTaskInput(kGraphWindowCloseTask, fWindowID);
    gTaskManager->AddTask(kGraphWindowCloseTaskType, kGraphWindowClosePriority, &Closer(), input, nullptr, 0);
}

void GParentGraphWindow::NodeDeleting()
{
    // The pane lets go of its node first, because the close can be delayed until after the node is
    // gone.
    if (GGraphPane* pane = GetGraphPane()) pane->SetTwistNode(nullptr);
    AttemptClose();
}

// ---- samples ---------------------------------------------------------------------------------

void GParentGraphWindow::LoadMenuItems(SMenuUtility* menu)
{
    if (menu == nullptr) return;
    menu->RemoveAllItemsAfter(0);
    if (menu->GetPaneID() != kGraphSamplePopup) {
        AssertionFailed("false", __FILE__, __LINE__);
        return;
    }
    const long before = LoadNodeMenu(menu);
    // Items count from 1, so with two nodes before this window's own, its item is 3.
    menu->SetItemMark(short(before + 1), 0xA5);
    menu->SetValue(SInt32(before + 1));
}

// Fills fNodeList with this window's node and the equivalent nodes on both sides of it, and
// returns how many stand before it. With A before and C after own node B, the list is A, B, C and
// the result 1. A null menu builds the list alone, as GotoSample needs without a pop-up.
long GParentGraphWindow::LoadNodeMenu(SMenuUtility* menu)
{
    fNodeList.clear();
    if (menu != nullptr) menu->SetValue(1);
    FGraphNode* own = GetGraphNode();
    if (own == nullptr) return 0;
    FSampleTwistWidget* widget = SampleWidgetOf(fWorkspace);
    auto nameOf = [](FGraphNode* node) {
        SString name;
        if (FSample* sample = node->ParentSample()) sample->GetDescriptor(name);
        return name;
    };
    std::vector<SString> names;
    fNodeList.push_back(own);
    names.push_back(nameOf(own));
    long before = 0;
    if (widget != nullptr) {
        for (TwistListNode* at = widget->FindAdjacentEquivNode(own, true, false); at != nullptr;
             at = widget->FindAdjacentEquivNode(at, true, false)) {
            auto* node = dynamic_cast<FGraphNode*>(at);
            // Coming back to the own node ends the walk, as does a neighbour that is not a graph
            // node.
            if (node == nullptr || node == own) break;
            fNodeList.push_back(node);
            names.push_back(nameOf(node));
        }
        for (TwistListNode* at = widget->FindAdjacentEquivNode(own, false, false); at != nullptr;
             at = widget->FindAdjacentEquivNode(at, false, false)) {
            auto* node = dynamic_cast<FGraphNode*>(at);
            if (node == nullptr || node == own ||
                std::find(fNodeList.begin(), fNodeList.end(), node) != fNodeList.end())
                break;
            // The walk moves away from the own node, so each find goes to the front; this keeps
            // the list in order.
            fNodeList.insert(fNodeList.begin(), node);
            names.insert(names.begin(), nameOf(node));
            ++before;
        }
    }
    if (menu != nullptr) {
        // A node without a sample still gets an item, which keeps item numbers in step with
        // fNodeList.
        for (const SString& name : names) menu->AppendMenu(name, true);
        menu->SetMenuMinMax();
    }
    return before;
}

// Opens the chosen node with this window's graph spec and then closes this window. The list is
// rebuilt first, since nodes may have come or gone since the menu was last filled. An item out of
// range, or this window's own, changes nothing.
void GParentGraphWindow::GotoSample(long item)
{
    SPopupMenuDot* popup = SamplePopup();
    if (popup != nullptr) {
        // Reloading sets the pop-up's value, which it broadcasts.
        const bool listening = IsListening();
        // Heard by this window, that broadcast would come back through ListenToMessage as a new
        // sample choice and call GotoSample again.
        StopListening();
        popup->LoadValues();
        if (listening) StartListening();
    } else {
        LoadNodeMenu(nullptr);
    }
    if (item < 1 || size_t(item) > fNodeList.size()) return;
    if (popup != nullptr && popup->GetCount() < item) return;
    FGraphNode* target = fNodeList[size_t(item - 1)];
    FGraphNode* own = GetGraphNode();
    if (target == nullptr || target == own) return;
    GraphSpec* spec = GetGraphSpec();
    if (own != nullptr) own->SaveWindowPosition();
    // If the target does not open, this window stays as it is.
    if (spec == nullptr || !target->Open(spec, true, false, true)) return;
    fNodeList.clear();
    // Forced, so that the window is only hidden now and deleted later by the task, not in the
    // middle of handling its pop-up.
    ScheduleClose(true);
}

// ---- size and position -------------------------------------------------------------------------

Rect GParentGraphWindow::GetGraphInfoRect()
{
    Rect bounds;
    GetGlobalBounds(bounds);
    SDimension16 size = {0, 0};
    if (GGraphPane* pane = GetGraphPane()) size = pane->GetFrameSize();
    return Rect{bounds.top, bounds.left, SInt16(size.height), SInt16(size.width)};
}

// Turns such a position and pane size into window bounds by keeping the space around the pane.
// With a window 400 high, a pane of 300 and a stored height of 350, the new window is 450 high.
Rect GParentGraphWindow::ConvertGraphInfoToRect(const Rect& info)
{
    SDimension16 window = {0, 0}, pane = {0, 0};
    GetFrameSize(window);
    if (GGraphPane* graph = GetGraphPane()) pane = graph->GetFrameSize();
    Rect r;
    r.top = info.top;
    r.left = info.left;
    r.bottom = SInt16(r.top + window.height + (info.bottom - pane.height));
    r.right = SInt16(r.left + window.width + (info.right - pane.width));
    return r;
}

void GParentGraphWindow::GraphSpecChanged(bool moveWindow)
{
    GraphSpec* spec = moveWindow ? GetGraphSpec() : nullptr;
    // A stored width of 0 means there is no size to apply, so the window is left alone.
    if (spec != nullptr && spec->GetGraphSizesInfo().right > 0) {
        Rect r = ConvertGraphInfoToRect(spec->GetGraphSizesInfo());
        if (!IsRectOnScreen(r)) {
            // Off every screen: the size stays, the place is the window's own.
            Rect now;
            GetGlobalBounds(now);
            OffsetRect(&r, SInt16(now.left - r.left), SInt16(now.top - r.top));
        }
        const SInt16 w = SInt16(r.right - r.left), h = SInt16(r.bottom - r.top);
        Rect minMax;
        // Top and left hold the smallest height and width, bottom and right the largest. The
        // minimum is applied last and wins if the two conflict.
        GetMinMaxSize(minMax);
        if (w > minMax.right) r.right = SInt16(r.left + minMax.right);
        if (h > minMax.bottom) r.bottom = SInt16(r.top + minMax.bottom);
        if (r.right - r.left < minMax.left) r.right = SInt16(r.left + minMax.left);
        if (r.bottom - r.top < minMax.top) r.bottom = SInt16(r.top + minMax.top);
        DoSetBounds(r);
    }
    // Done whether or not the window moved, and after any resize, so the pane takes up the spec at
    // its final size.
    SetAxesPopups();
    if (GGraphPane* pane = GetGraphPane()) pane->GraphSpecChanged();
}
