/*
 * Supplies the fit-window service used when no other is installed. Each call does nothing and
 * gives the answer for no window: false, or null for a view. Nodes can therefore call the service
 * without first asking whether windows exist.
 */
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"

namespace {

// Without windows a node computes and stores, and nothing opens.
class HeadlessFitNodeWindows : public IFitNodeWindows {
public:
    bool Open(FCCNode&, Rect*) override { return false; }
    bool Open(FProlifNode&, Rect*) override { return false; }
    bool Open(FComparisonNode&, Rect*) override { return false; }
    bool Open(FKineticsNode&, Rect*) override { return false; }
    bool Open(FOverlayNode&, Rect*) override { return false; }
    // Callers must be ready for null here.
    IOverlayView* MakeView(FOverlayNode&, const Rect&) override { return nullptr; }
    bool HasWindow(FCCNode&) override { return false; }
    bool HasWindow(FProlifNode&) override { return false; }
    bool HasWindow(FComparisonNode&) override { return false; }
    void Tell(FCCNode&, FitWindowNews) override {}
    void Tell(FProlifNode&, FitWindowNews) override {}
    void Tell(FComparisonNode&, FitWindowNews) override {}
    void AddLayoutObjects(FCCNode&, FLayoutView*, Rect&) override {}
    void AddLayoutObjects(FProlifNode&, FLayoutView*, Rect&) override {}
    void AddLayoutObjects(FComparisonNode&, FLayoutView*, Rect&) override {}
    void AddLayoutObjects(FKineticsNode&, FLayoutView*, Rect&) override {}
};

}  // namespace

// The static is built on the first call and lives until the program ends, so callers share one
// stateless object and must not delete it.
template <>
IFitNodeWindows& ServiceSlot<IFitNodeWindows>::Default()
{
    static HeadlessFitNodeWindows windows;
    return windows;
}
