// The service through which the fit nodes reach their windows: each call
// goes to the family's part beside its window.
#include "Source/UI/Platforms/FitNodeWindows.h"

#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/UI/Platforms/Comparison/GComparisonWindow.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"
#include "Source/UI/Platforms/Proliferation/GProlifWindow.h"
#include "Source/Documents/Workspace/FWorkspace.h"

namespace {

// The node's static type picks the overload, so the family is settled at compile time and no casts
// are needed. The object holds no state; it passes arguments on and returns what the family's
// function answers. Kinetics nodes have Open and AddLayoutObjects here, overlay nodes Open and
// MakeView.
class FitNodeWindowService : public IFitNodeWindows {
public:
    // The bounds pointer goes on as it came and may be null, which the helpers that raise or place
    // a window read as "no size asked for".
    bool Open(FCCNode& node, Rect* bounds) override { return OpenCCNodeWindow(node, bounds); }
    bool Open(FProlifNode& node, Rect* bounds) override { return OpenProlifNodeWindow(node, bounds); }
    bool Open(FComparisonNode& node, Rect* bounds) override { return OpenComparisonNodeWindow(node, bounds); }
    bool Open(FKineticsNode& node, Rect* bounds) override { return OpenKineticsNodeWindow(node, bounds); }
    // The overlay's window keeps the node's own bounds.
    bool Open(FOverlayNode& node, Rect*) override
    {
        // True is answered whatever OpenView does, so callers can't take it as proof that a window
        // is up.
        node.OpenView();
        return true;
    }
    // No window is remembered here: each call asks the family's lookup again, and null counts as
    // no window.
    bool HasWindow(FCCNode& node) override { return CCWindowOf(&node) != nullptr; }
    bool HasWindow(FProlifNode& node) override { return ProliferationWindowOf(&node) != nullptr; }
    bool HasWindow(FComparisonNode& node) override { return ComparisonWindowOf(&node) != nullptr; }
    void Tell(FCCNode& node, FitWindowNews news) override { TellCCNodeWindow(node, news); }
    void Tell(FProlifNode& node, FitWindowNews news) override { TellProlifNodeWindow(node, news); }
    void Tell(FComparisonNode& node, FitWindowNews news) override { TellComparisonNodeWindow(node, news); }
    void AddLayoutObjects(FCCNode& node, FLayoutView* view, Rect& rect) override
    {
        AddCellCycleLayoutTables(node, view, rect);
    }
    void AddLayoutObjects(FProlifNode& node, FLayoutView* view, Rect& rect) override
    {
        AddProliferationLayoutTables(node, view, rect);
    }
    void AddLayoutObjects(FComparisonNode& node, FLayoutView* view, Rect& rect) override
    {
        AddComparisonLayoutTables(node, view, rect);
    }
    void AddLayoutObjects(FKineticsNode& node, FLayoutView* view, Rect& rect) override
    {
        AddKineticsLayoutTables(node, view, rect);
    }
    IOverlayView* MakeView(FOverlayNode& node, const Rect& bounds) override { return new FMGOView(&node, bounds); }
};

}  // namespace

void InstallFitNodeWindows()
{
    // The object is made on the first call and lives until the program ends, so the pointer handed
    // to Install stays valid; a second call installs the same object.
    static FitNodeWindowService service;
    FitNodeWindows::Install(&service);
}

void PlaceBesideWorkspace(FGraphNode& node, LWindow* window)
{
    // A node without a workspace leaves the window where it is.
    if (FWorkspace* workspace = node.GetWorkspace()) workspace->ShoulderToShoulder(window, false);
}
