#pragma once
// The overlay node's window as the node sees it: the state handed over in
// both directions, the title and the setup menu. The window (FMGOView) implements it.
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

#include <vector>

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

protected:
    ~IOverlayView() = default;
};
