// The comparison node's window: opening, finding and telling it.
#include "Platform/PowerPlant/LWindow.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Platforms/Comparison/FComparisonNode.h"
#include "Source/UI/Platforms/Comparison/FHistoButtonView.h"
#include "Source/UI/Platforms/Comparison/GComparisonPane.h"
#include "Source/UI/Platforms/Comparison/GComparisonWindow.h"

GComparisonWindow* FComparisonNode::GetComparisonWindow() { return OwnWindow<GComparisonWindow>(); }

GComparisonPane* FComparisonNode::GetComparisonPane()
{
    GComparisonWindow* window = GetComparisonWindow();
    return window != nullptr ? window->GetComparisonPane() : nullptr;
}

FCompHistoButtonView* FComparisonNode::GetMultiParmButtonView()
{
    GComparisonWindow* window = GetComparisonWindow();
    return window != nullptr ? window->GetMultiParmButtonView() : nullptr;
}

void FComparisonNode::RefreshComparisonWindow()
{
    if (GComparisonWindow* window = GetComparisonWindow()) window->InvalidateGraph();
}

void FComparisonNode::UpdateDimensionMenuSelf()
{
    if (GComparisonWindow* window = GetComparisonWindow()) window->UpdateDimensionMenu();
}

void FComparisonNode::Open() { Open(static_cast<Rect*>(nullptr)); }

bool FComparisonNode::Open(Rect* frame)
{
    if (ParentSample() == nullptr) return false;
    if (GComparisonWindow* window = GetComparisonWindow()) {
        RaiseGraphWindow(window, frame);
        return true;
    }
    InvalidateData(false);
    FComparisonNode* master = Alias(0);
    GComparisonWindow* window = GComparisonWindow::CreateComparisonWindow(master, false);
    if (window == nullptr) return false;
    if (master != this) SetWindow(window, 1);
    PlaceNewWindow(window, frame, [](const Rect& place) { return place.right != 0 && place.right != place.left; });
    window->SetAxesPopups();
    window->Show();
    window->SetView(IsMultiDimensional());
    return true;
}

// What the node's changes tell an open window.

void FComparisonNode::TellWindowControlChanged()
{
    if (GComparisonWindow* window = GetComparisonWindow()) window->SetControl(false);
}

void FComparisonNode::TellWindowParametersChanged()
{
    if (GComparisonWindow* window = GetComparisonWindow()) window->ListenToMessage(kCompParametersChanged, nullptr);
}

void FComparisonNode::TellWindowBinCountChanged()
{
    if (GComparisonWindow* window = GetComparisonWindow()) window->SetBinCountDisplay();
}

void FComparisonNode::TellWindowStatsInvalid()
{
    if (GComparisonWindow* window = GetComparisonWindow()) {
        window->RescheduleStats();
        window->RefreshStats();
    }
}

void FComparisonNode::TellGridErase()
{
    if (FCompHistoButtonView* grid = GetMultiParmButtonView()) grid->ListenToMessage(kHistoButtonsErase, nullptr);
}

void FComparisonNode::TellGridParametersChanged()
{
    if (FCompHistoButtonView* grid = GetMultiParmButtonView()) grid->ResetupButtons();
}

void FComparisonNode::TellPaneSettingsChanged()
{
    if (GComparisonPane* pane = GetComparisonPane()) pane->GetSettingsFromNode();
}

void FComparisonNode::RefreshWindowStats()
{
    if (GComparisonWindow* window = GetComparisonWindow()) window->RefreshStats();
}
