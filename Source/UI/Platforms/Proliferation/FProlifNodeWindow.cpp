// The proliferation node's window: opening, finding and telling it.
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/UI/Platforms/FitNodeWindows.h"
#include "Source/UI/Platforms/Proliferation/GProlifWindow.h"

GProlifWindow* ProliferationWindowOf(FProlifNode* node) { return FitNodeWindowOf<GProlifWindow>(node); }

// Raises the window the node already has, or else makes one. Every path returns true, even when
// the node has no parent sample or no window could be made, so the result does not tell whether a
// window is open.
bool OpenProlifNodeWindow(FProlifNode& node, Rect* bounds)
{
    if (LWindow* window = node.ValidWindow(1) ? node.GetWindow(1) : nullptr) {
        RaiseFitNodeWindowThroughService(node, window, bounds);
        return true;
    }
    FSample* sample = node.ParentSample();
    if (sample == nullptr) return true;
    node.InvalidateModels();
    node.GetXParameter();
    GProlifWindow* window = GProlifWindow::CreateProlifWindow(sample, node.GetWorkspace(), node.Alias(0), false);
    if (window == nullptr) return true;
    // Slot 1 is the one tested at the top, so from here on a second opening raises this window
    // instead of making another.
    node.SetWindow(window, 1);
    // The test accepts a rectangle only if its top is not 0 and its width is not 0; one with left
    // and right both 10 is refused.
    PlaceNewFitNodeWindow(node, window, bounds, [](const Rect& place) { return place.top != 0 && place.right - place.left != 0; });
    window->Show();
    // The new window in front is the one the menus speak to.
    window->Select();
    // A stored fit is fitted again from its coefficients.
    if (node.GetSavedCoefficients().GetCount() > 0) window->ObeyGraphCommand(kProlifPaneCalc, nullptr, 0);
    return true;
}

// A node without an open window drops the news; nothing is kept for a window opened later.
void TellProlifNodeWindow(FProlifNode& node, FitWindowNews news)
{
    GProlifWindow* window = ProliferationWindowOf(&node);
    if (window == nullptr) return;
    switch (news) {
        case FitWindowNews::kModelValid: window->ModelValid(true); break;
        case FitWindowNews::kModelInvalid: window->ModelValid(false); break;
        case FitWindowNews::kModelFailed: window->ModelFailed(); break;
        case FitWindowNews::kRangesChanged: window->RangesChanged(); break;
        case FitWindowNews::kSettingsChanged:
            // The fields are set from the node before the ranges are announced, so the window
            // reacts to the ranges with its new settings already showing.
            window->SetProlifFields();
            window->RangesChanged();
            break;
        case FitWindowNews::kStatistics: ProlifStatisticsIntoWindow(node, *window); break;
        case FitWindowNews::kRedraw: window->InvalidateGraph(); break;
        case FitWindowNews::kDimensionMenu: window->UpdateDimensionMenu(); break;
        default: break;
    }
}
