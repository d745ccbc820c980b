// The kinetics node's window: opening it or bringing it forward.
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Analysis/Platforms/Kinetics/UKineticsWindowService.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Platforms/FitNodeWindows.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

namespace {
constexpr SInt16 kKineticsNotMonotonicNotice = 160;
}  // namespace

// A window already open is only raised, without checking the data again. A new one needs a sample,
// a time parameter and loaded data; lacking one of them, the answer is false before any window is
// made.
bool OpenKineticsNodeWindow(FKineticsNode& node, Rect* bounds)
{
    FSample* sample = node.ParentSample();
    if (sample == nullptr) return false;
    if (LWindow* window = node.ValidWindow(1) ? node.GetWindow(1) : nullptr) {
        RaiseFitNodeWindowThroughService(node, window, bounds);
        return true;
    }
    node.GetYParameter();
    if (sample->FindTimeParm(false) == nullptr) {
        AssertionFailed("xParm", __FILE__, __LINE__);
        return false;
    }
    GParameter* time = node.GetTimeParameter(true);
    if (time == nullptr || !sample->DataLoaded()) return false;
    if (!time->IsMonotonic()) {
        // Told already when the window opens again in place of one that told it.
        if (!node.OpeningNoticesCarried()) Notify(kQyntelNotifyStringsTable, kKineticsNotMonotonicNotice, "");
        // The time values are made monotonic whether or not the notice was shown, before the
        // window is created to plot them.
        time->MakeMonotonic();
    }
    LWindow* window = KineticsWindowService::Get().CreateKineticsWindow(sample, node.GetWorkspace(), node.Alias(0), false);
    if (window == nullptr) return false;
    node.SetWindow(window, 1);
    // Placing comes before Show, so the window appears where it will stay. A rectangle from 100 to
    // 300 is kept; an empty one, with right at 0, sends the window beside the workspace's.
    PlaceNewFitNodeWindow(node, window, bounds, [](const Rect& place) { return place.right != 0 && place.right - place.left != 0; });
    GraphWindowService::Get().Show(window);
    return true;
}
