#pragma once
// How the nodes that study one population in a window of their own
// (TFitNode) reach that window: opening or raising it, and telling it what
// changed in the node. The class library's start-up installs the windows'
// service; the headless default has no windows: nothing opens and nobody is
// told.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class FCCNode;
class FLayoutView;
class FComparisonNode;
class FKineticsNode;
class FOverlayNode;
class IOverlayView;
class FProlifNode;

// What changed in a node, for its open window; each family's window takes
// the news it knows and ignores the rest.
enum class FitWindowNews {
    kModelValid,    // the fit holds
    kModelInvalid,  // the fit is gone
    kModelFailed,   // the fit was tried and failed
    kRangesChanged,
    kStatChanged,      // the statistic shown changed
    kSettingsChanged,  // the fit's settings changed
    kStatistics,       // the results go into the window's table
    kRedraw,
    kDimensionMenu,  // the parameter menu is rebuilt
    // comparison only
    kControlChanged,
    kParametersChanged,
    kBinCountChanged,
    kStatsInvalid,  // the statistics are computed again and shown
    kStatsRefresh,  // the statistics' texts are shown again
    kGridErase,     // the grid of parameter buttons is erased
    kGridParametersChanged,
    kPaneSettingsChanged,  // the graph pane takes the node's settings
};

class IFitNodeWindows {
public:
    virtual ~IFitNodeWindows() = default;
    // Opens the node's window, or brings the open one forward; bounds, when
    // given, become its graph's size. The answer is the node's Open's.
    virtual bool Open(FCCNode& node, Rect* bounds) = 0;
    virtual bool Open(FProlifNode& node, Rect* bounds) = 0;
    virtual bool Open(FComparisonNode& node, Rect* bounds) = 0;
    virtual bool Open(FKineticsNode& node, Rect* bounds) = 0;
    virtual bool Open(FOverlayNode& node, Rect* bounds) = 0;
    // Whether the node's own window is open.
    virtual bool HasWindow(FCCNode& node) = 0;
    virtual bool HasWindow(FProlifNode& node) = 0;
    virtual bool HasWindow(FComparisonNode& node) = 0;
    // The node's open window, if any, takes the news.
    virtual void Tell(FCCNode& node, FitWindowNews news) = 0;
    virtual void Tell(FProlifNode& node, FitWindowNews news) = 0;
    virtual void Tell(FComparisonNode& node, FitWindowNews news) = 0;
    // The fit's tables put into the layout beside its graph at rect
    // (AddAdditionalLayoutObjects).
    virtual void AddLayoutObjects(FCCNode& node, FLayoutView* view, Rect& rect) = 0;
    virtual void AddLayoutObjects(FProlifNode& node, FLayoutView* view, Rect& rect) = 0;
    virtual void AddLayoutObjects(FComparisonNode& node, FLayoutView* view, Rect& rect) = 0;
    virtual void AddLayoutObjects(FKineticsNode& node, FLayoutView* view, Rect& rect) = 0;
    // The overlay's window made (not shown) over bounds; null without windows.
    virtual IOverlayView* MakeView(FOverlayNode& node, const Rect& bounds) = 0;
};
using FitNodeWindows = ServiceSlot<IFitNodeWindows>;
