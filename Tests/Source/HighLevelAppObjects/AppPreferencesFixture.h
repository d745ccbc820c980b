#pragma once
// The application's preferences object set up as at start-up.
#include "Source/Data/Preferences/QyntelAppPreferences.h"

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

// Application-wide preferences one test owns: none until the first Set, and
// the ones current when it was made back again after Restore (or at its end).
class ScopedAppPreferences {
public:
    ScopedAppPreferences() : fSaved(gPrefsMgr) {}
    ScopedAppPreferences(const ScopedAppPreferences&) = delete;
    ScopedAppPreferences& operator=(const ScopedAppPreferences&) = delete;
    ~ScopedAppPreferences() { Restore(); }

    // The record holding id, in this test's preferences, made current again
    // should the test have cleared them.
    PreferencesRecord* Set(UInt32 id)
    {
        if (!fPrefs) {
            fPrefs = std::make_unique<GenericPreferences>();
            fPrefs->AllPreferencesDefined();
            Preferences::SetApplicationWidePreferences(fPrefs.get());
        }
        gPrefsMgr = fPrefs.get();
        return fPrefs->SetPreferenceSource(id);
    }
    void Restore()
    {
        gPrefsMgr = fSaved;
        if (fPrefs && gApplicationPreferences == fPrefs.get()) Preferences::SetApplicationWidePreferences(nullptr);
        fPrefs.reset();
    }

private:
    GenericPreferences* fSaved;
    std::unique_ptr<GenericPreferences> fPrefs;
};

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
