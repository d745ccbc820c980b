#pragma once
// Shared by the preferences dialog tests: dialogs that run on prepared
// answers only (every one used by the end), and an application preferences
// object of the test's own, every preference defined, in place of the
// process's.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

class PrefsDialogFixture : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        TheNotificationDouble().Reset();
        mSavedPrefs = gPrefsMgr;
        mApp.AllPreferencesDefined();
        gPrefsMgr = &mApp;
    }
    void TearDown() override
    {
        gPrefsMgr = mSavedPrefs;
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        TheNotificationDouble().Reset();
        AppWindowsTest::TearDown();
    }

    GenericPreferences mApp;

private:
    GenericPreferences* mSavedPrefs = nullptr;
};
