#pragma once
// The application's preferences object set up as at start-up.
#include "Source/Preferences/QyntelAppPreferences.h"

#include <gtest/gtest.h>

#include <memory>

class AppPreferencesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<GenericPreferences>();
        app->AllPreferencesDefined();
        Preferences::SetApplicationWidePreferences(app.get());
        QyntelPrefsObject::DefineApplicationPreferences();
        gPrefsMgr = app.get();
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<GenericPreferences> app;
};
