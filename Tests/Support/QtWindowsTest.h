#pragma once
// Tests that build real windows over the Qt event pump (offscreen): the
// framework's classes registered and the Qt pump installed with an empty
// queue; afterwards every window goes and the previous pump comes back.
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"

#include <gtest/gtest.h>

#include <filesystem>

class QtWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        URegistrar::RegisterFrameworkClasses();
        mOldPump = EventPumpService::Install(nullptr);
        InstallQtEventPump();
        FlushEvents(everyEvent, 0);
    }
    void TearDown() override
    {
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        FlushEvents(everyEvent, 0);
        EventPumpService::Install(mOldPump);
    }
    // The installed pump, whose ticks a test may fix.
    static HeadlessEventPump& Pump() { return dynamic_cast<HeadlessEventPump&>(EventPumpService::Get()); }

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
