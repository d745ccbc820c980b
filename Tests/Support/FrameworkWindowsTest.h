#pragma once
// Tests that build real windows over the Qt event pump (offscreen): the
// framework's classes registered and the Qt pump installed with an empty
// queue and the scripted hand at rest; afterwards every window goes and the
// previous pump comes back.
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QtWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        URegistrar::RegisterFrameworkClasses();
        mOldPump = EventPumpService::Install(nullptr);
        InstallQtEventPump();
        // One pump serves every test of the program: nothing an earlier test
        // left in it or in the window system reaches this one.
        Pump().Reset();
    }
    void TearDown() override
    {
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        FlushEvents(everyEvent, 0);
        EventPumpService::Install(mOldPump);
    }
    // The installed pump, whose ticks a test may fix.
    static HeadlessEventPump& Pump() { return dynamic_cast<HeadlessEventPump&>(EventPumpService::Get()); }
    // A press at the first global point, held while the mouse passes the
    // others (four pump passes each), then let go: the hand of a pane's
    // tracking loop in the window. Presses at different times in one place
    // make double clicks.
    static void PressAndDragIn(LWindow& window, const std::vector<Point>& globalPath, UInt32 when = 1000)
    {
        auto pumps = std::make_shared<size_t>(0);
        Pump().button = true;
        Pump().mouse = globalPath.front();
        Pump().onPump = [globalPath, pumps](HeadlessEventPump& p) {
            const size_t i = (*pumps)++ / 4;
            p.button = i < globalPath.size();
            p.mouse = globalPath[std::min(i, globalPath.size() - 1)];
        };
        EventRecord e{};
        e.what = mouseDown;
        e.when = when;
        e.where = globalPath.front();
        window.ClickInContent(e);
        Pump().onPump = nullptr;
        Pump().button = false;
    }

    // <build folder>/screenshots, made when missing: where tests leave
    // pictures of windows for a person to look at.
    static std::filesystem::path ScreenshotDir()
    {
        auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
        std::filesystem::create_directories(dir);
        return dir;
    }

    IEventPump* mOldPump = nullptr;
};

// A pane's place: inID at (inLeft, inTop) in inSuper, inWidth by inHeight.
inline SPaneInfo PaneInfoAt(PaneIDT inID, SInt16 inLeft, SInt16 inTop, SInt16 inWidth, SInt16 inHeight,
                            LView* inSuper)
{
    SPaneInfo info;
    info.paneID = inID;
    info.left = inLeft;
    info.top = inTop;
    info.width = inWidth;
    info.height = inHeight;
    info.superView = inSuper;
    return info;
}
