#pragma once
// The overlay node's window as the node sees it: the state handed over in
// both directions, the title, the setup menu and the window's own life. The
// window (FMGOView) implements it.
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

#include <vector>

class FPopulationNode;
class LWindow;
class SString;

class IOverlayView {
public:
    // The window's state: gate paths, graphs, colours, background, percent
    // of dots shown, bounds and graph type.
    virtual void GetInfo(SStringArray& paths, SStringTable& graphs, std::vector<RGBColor>& colors,
                         RGBColor& background, SInt32& percent, Rect& bounds, UInt32& graphType) = 0;
    virtual void SetGraphs(const SStringArray& paths, const SStringTable& graphs, const std::vector<RGBColor>& colors,
                           const RGBColor& background, SInt32 percent, const Rect& bounds, UInt32 graphType) = 0;
    // The sample's descriptor, ": " and the node's name.
    virtual void UpdateTitle() = 0;
    // Runs item of the window's setup menu; what the item answers.
    virtual long SetupMenuAction(long item, long unused) = 0;
    virtual void BringToFront() = 0;
    // The window itself; null when none could be made.
    virtual LWindow* GetWindow() const = 0;
    // The population listed (again, if listed).
    virtual void AddNode(FPopulationNode* population) = 0;
    // xName on x against every other parameter (raw: all but time and
    // compensated ones).
    virtual void CreateXbyAll(const SString& xName, bool raw) = 0;
    // The graphs made again after the sample's parameters changed.
    virtual void RecreateGraphs() = 0;
    // One graph of the two least-used axis labels; nothing without a label.
    virtual void NewGraph() = 0;
    // The window closed and deleted, without asking the node.
    virtual void Destroy() = 0;

protected:
    ~IOverlayView() = default;
};
