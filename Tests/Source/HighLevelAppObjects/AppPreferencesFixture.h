#pragma once
// The application's preferences object set up as at start-up.
#include "Source/Preferences/QyntelAppPreferences.h"

#include <gtest/gtest.h>

#include <memory>

// An application object whose store writes are counted, not made.
class CountingStorePreferences : public GenericPreferences {
public:
    void WritePreferencesToFile() override { ++writes; }
    bool ReadPreferencesFromFile() override { return true; }
    int writes = 0;
};

// Makes p the application's object, in the store, as at start-up.
inline void InstallCountingApplicationPreferences(CountingStorePreferences& p)
{
    p.AllPreferencesDefined();
    Preferences::SetApplicationWidePreferences(&p);
    QyntelPrefsObject::DefineApplicationPreferences();
    gPrefsMgr = &p;
    p.SynchronizeToFile();
}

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
