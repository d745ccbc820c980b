#pragma once
// Windows of the application's own panes over FrameworkWindowsTest.h.
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Tests/Support/FrameworkWindowsTest.h"

#include <gtest/gtest.h>

#include <string>

// Windows of the application's own panes: its classes registered for the
// test, the framework's alone again afterwards so that other suites of the
// same program build what they expect.
class AppWindowsTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        RegisterClasses();
    }
    void TearDown() override
    {
        QtWindowsTest::TearDown();
        URegistrar::RegisterFrameworkClasses();
    }
    // The window a layout text builds, shown and in front; null when the
    // text builds no window.
    static LWindow* BuildShownWindow(const std::string& inLayout)
    {
        auto* w = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(inLayout));
        if (w != nullptr) {
            w->Show();
            w->Select();
        }
        return w;
    }
    // One pass of the idlers, as the event loop gives them between events.
    static void IdleOnce()
    {
        EventRecord e{};
        e.what = nullEvent;
        LPeriodical::DevoteTimeToIdlers(e);
    }
};

// Modal dialogs of the application that find only prepared answers: a
// dialog without one fails the test, and so does an answer left unused.
class AnsweredDialogsTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
    }
    void TearDown() override
    {
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        AppWindowsTest::TearDown();
    }
};
