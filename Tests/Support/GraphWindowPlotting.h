#pragma once
// Shows a graph window, draws it and runs the queued tasks until its graph
// pane has plotted; false when it has not after the given passes.
#include "Platform/PowerPlant/LWindow.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <vector>

inline bool DrawGraphWindowPlotted(LWindow& window, GGraphPane& pane, int passes = 8)
{
    window.Show();
    for (int i = 0; i < passes; ++i) {
        window.UpdatePort();
        std::vector<UInt32> pixels;
        SInt32 w = 0, h = 0;
        window.GrabPixels(pixels, w, h);
        gTaskManager->DoTasks(false);
        if (i > 0 && pane.GetPlotState() == kGraphPlotted) break;
    }
    window.UpdatePort();
    return pane.GetPlotState() == kGraphPlotted;
}
