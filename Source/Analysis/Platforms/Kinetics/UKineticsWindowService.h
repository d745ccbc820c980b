#pragma once
// How a kinetics node reaches its window. The node asks the service to make
// the window and then talks to it through IKineticsView only; the headless
// default makes no window, so the node computes and stores without one.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class FKineticsNode;
class FSample;
class FWorkspace;
class LWindow;
class SString;

// The kinetics window as its node sees it. Table rows and columns are
// 1-based; row 1 is the window's header row.
class IKineticsView {
public:
    virtual ~IKineticsView() = default;
    // The plot is drawn again.
    virtual void InvalidateGraph() = 0;
    // The caption describing the calculation is rebuilt.
    virtual void FillFunctionName() = 0;
    // The y-parameter menu is rebuilt.
    virtual void UpdateDimensionMenu() = 0;
    // The controls take the node's settings again.
    virtual void SetKineticsFields() = 0;
    // The controls adapt after the table changed size.
    virtual void AdjustKineticsFields() = 0;
    // The y-range fields show the node's limits.
    virtual void SetMinMaxFields() = 0;
    // The node's slices were added, removed or replaced.
    virtual void RangesChanged() = 0;

    // ---- the statistics table ----
    virtual void SetRowCount(SInt32 rows) = 0;
    virtual void SetCell(SInt32 row, SInt32 column, const SString& text) = 0;
    // A real written with precision digits.
    virtual void SetCell(SInt32 row, SInt32 column, double value, SInt16 precision) = 0;
    virtual void SetRowColor(SInt32 row, const RGBColor& colour) = 0;
    virtual void SetFirstLegendRow(SInt32 row) = 0;
    virtual void RemoveRow(SInt32 row) = 0;
    // The table adapts to its size and redraws.
    virtual void TableChanged() = 0;
};

class IKineticsWindowService {
public:
    virtual ~IKineticsWindowService() = default;
    // A new hidden kinetics window of node for the sample; null when none
    // can be made. An offscreen window is never shown.
    virtual LWindow* CreateKineticsWindow(FSample* sample, FWorkspace* workspace, FKineticsNode* node,
                                          bool offscreen) = 0;
    // The view of a kinetics window; null for any other window.
    virtual IKineticsView* ViewOf(LWindow* window) = 0;
};
using KineticsWindowService = ServiceSlot<IKineticsWindowService>;
