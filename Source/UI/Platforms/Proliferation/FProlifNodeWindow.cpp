// The proliferation node's window: opening, finding and telling it.
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Platforms/Proliferation/FProlifNode.h"
#include "Source/Sample/FSample.h"
#include "Source/UI/Platforms/FitNodeWindows.h"
#include "Source/UI/Platforms/Proliferation/GProlifWindow.h"

GProlifWindow* FProlifNode::GetProliferationWindow() { return OwnWindow<GProlifWindow>(); }

void FProlifNode::RefreshProliferationWindow()
{
    if (GProlifWindow* window = GetProliferationWindow()) window->InvalidateGraph();
}

void FProlifNode::UpdateDimensionMenuSelf()
{
    if (GProlifWindow* window = GetProliferationWindow()) window->UpdateDimensionMenu();
}

void FProlifNode::Open() { Open(static_cast<Rect*>(nullptr)); }

bool FProlifNode::Open(Rect* bounds)
{
    if (LWindow* window = ValidWindow(1) ? GetWindow(1) : nullptr) {
        RaiseFitNodeWindowThroughService(*this, window, bounds);
        return true;
    }
    FSample* sample = ParentSample();
    if (sample == nullptr) return true;
    InvalidateModels();
    GetXParameter();
    GProlifWindow* window = GProlifWindow::CreateProlifWindow(sample, GetWorkspace(), Alias(0), false);
    if (window == nullptr) return true;
    SetWindow(window, 1);
    PlaceNewFitNodeWindow(*this, window, bounds, [](const Rect& place) { return place.top != 0 && place.right - place.left != 0; });
    window->Show();
    // A stored fit is fitted again from its coefficients.
    if (fSaved.GetCount() > 0) window->ObeyGraphCommand(kProlifPaneCalc, nullptr, 0);
    return true;
}

void FProlifNode::TellWindowModelValid(bool valid)
{
    if (GProlifWindow* window = GetProliferationWindow()) window->ModelValid(valid);
}

void FProlifNode::TellWindowModelFailed()
{
    if (GProlifWindow* window = GetProliferationWindow()) window->ModelFailed();
}

void FProlifNode::TellWindowRangesChanged()
{
    if (GProlifWindow* window = GetProliferationWindow()) window->RangesChanged();
}

void FProlifNode::TellWindowSettingsChanged()
{
    if (GProlifWindow* window = GetProliferationWindow()) {
        window->SetProlifFields();
        window->RangesChanged();
    }
}
