// The comparison node's window: opening, finding and telling it.
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/UI/Platforms/Comparison/FHistoButtonView.h"
#include "Source/UI/Platforms/Comparison/GComparisonPane.h"
#include "Source/UI/Platforms/Comparison/GComparisonWindow.h"
#include "Source/UI/Platforms/FitNodeWindows.h"

GComparisonWindow* ComparisonWindowOf(FComparisonNode* node) { return FitNodeWindowOf<GComparisonWindow>(node); }

// Gives null when the node has no open window, so callers must test the result before using it.
GComparisonPane* ComparisonPaneOf(FComparisonNode* node)
{
    GComparisonWindow* window = ComparisonWindowOf(node);
    return window != nullptr ? window->GetComparisonPane() : nullptr;
}

FCompHistoButtonView* ComparisonGridOf(FComparisonNode* node)
{
    GComparisonWindow* window = ComparisonWindowOf(node);
    return window != nullptr ? window->GetMultiParmButtonView() : nullptr;
}

// Raises the window the node already has, or builds one. False means that the node has no parent
// sample or that no window could be created.
bool OpenComparisonNodeWindow(FComparisonNode& node, Rect* frame)
{
    if (node.ParentSample() == nullptr) return false;
    if (GComparisonWindow* window = ComparisonWindowOf(&node)) {
        RaiseFitNodeWindow(node, window, frame);
        return true;
    }
    node.InvalidateData(false);
    // The window is built on alias 0 rather than on the node that was asked for. When the two
    // differ, the asking node is given the window as well, so that a later lookup through it can
    // find the same window instead of making a second.
    FComparisonNode* master = node.Alias(0);
    GComparisonWindow* window = GComparisonWindow::CreateComparisonWindow(master, false);
    if (window == nullptr) return false;
    if (master != &node) node.SetWindow(window, 1);
    // The test turns down a rectangle whose right edge is zero or whose width is zero, so an
    // all-zero frame, or one running from 40 to 40, does not count as a place.
    PlaceNewFitNodeWindow(node, window, frame, [](const Rect& place) { return place.right != 0 && place.right != place.left; });
    window->SetAxesPopups();
    window->Show();
    // The new window in front is the one the menus speak to: shown alone it
    // would leave the window it was opened from the target of its commands.
    window->Select();
    window->SetView(node.IsMultiDimensional());
    return true;
}

// Passes a change in the node on to its window. With no window open the news is dropped.
void TellComparisonNodeWindow(FComparisonNode& node, FitWindowNews news)
{
    GComparisonWindow* window = ComparisonWindowOf(&node);
    if (window == nullptr) return;
    switch (news) {
        case FitWindowNews::kControlChanged: window->SetControl(false); break;
        case FitWindowNews::kParametersChanged: window->ListenToMessage(kCompParametersChanged, nullptr); break;
        case FitWindowNews::kBinCountChanged: window->SetBinCountDisplay(); break;
        case FitWindowNews::kStatsInvalid:
            // The statistics are rescheduled before the display is refreshed; kStatsRefresh below
            // does the display half alone.
            window->RescheduleStats();
            window->RefreshStats();
            break;
        case FitWindowNews::kStatsRefresh: window->RefreshStats(); break;
        case FitWindowNews::kGridErase:
            // The grid is looked up and tested apart from the window, since a window need not have
            // one.
            if (FCompHistoButtonView* grid = window->GetMultiParmButtonView())
                grid->ListenToMessage(kHistoButtonsErase, nullptr);
            break;
        case FitWindowNews::kGridParametersChanged:
            if (FCompHistoButtonView* grid = window->GetMultiParmButtonView()) grid->ResetupButtons();
            break;
        case FitWindowNews::kPaneSettingsChanged:
            if (GComparisonPane* pane = window->GetComparisonPane()) pane->GetSettingsFromNode();
            break;
        case FitWindowNews::kRedraw: window->InvalidateGraph(); break;
        case FitWindowNews::kDimensionMenu: window->UpdateDimensionMenu(); break;
        default: break;
    }
}
