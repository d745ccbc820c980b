/*
 * Checks which object answers a preference lookup: the one asked, an object further along its
 * chain of sources, or the application. The chain tests link local objects with SetSource, define
 * values through SetPreferenceSource, and then look at the record that GetPreferenceSource
 * returns, by address or by value. The fixture supplies app, which PrefObj(nullptr) gives while it
 * exists. A last test, without the fixture, covers the global flags that SetTestVersionFlags
 * derives from a version string.
 */
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Platform/Framework/LException.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST_F(AppPreferencesFixture, PrefObjFallsBackToApplication)
{
    GenericPreferences workspace;
    EXPECT_EQ(PrefObj(nullptr), app.get());
    EXPECT_EQ(PrefObj(&workspace), &workspace);
    // Destroying the application object must also clear gPrefsMgr, or PrefObj(nullptr) would
    // return a dangling pointer.
    app.reset();
    EXPECT_EQ(gPrefsMgr, nullptr);
    EXPECT_EQ(PrefObj(nullptr), nullptr);
}

TEST_F(AppPreferencesFixture, SigFigsLimitedWhenPositive)
{
    // Negative settings pass through unchanged; zero and above are held to 2 through 8, so 0 gives
    // 2 and 9 gives 8.
    struct Case {
        SInt32 setting;
        SInt32 expected;
    } cases[] = {{-1, -1}, {-5, -5}, {0, 2}, {1, 2}, {2, 2}, {5, 5}, {8, 8}, {9, 8}, {100, 8}};
    for (const Case& c : cases) {
        app->SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = c.setting;
        EXPECT_EQ(app->GetSigFigs(), c.expected) << c.setting;
    }
}

TEST_F(AppPreferencesFixture, ChainAndApplicationWideLookup)
{
    GenericPreferences workspace;
    workspace.SetSource(app.get());
    EXPECT_FLOAT_EQ(app->GetPreferenceSource(QY_MemoryUtilization)->QY_MemoryUtilization, 0.7f);

    // Application-wide: written through the workspace, lands in the application.
    workspace.SetPreferenceSource(QY_MemoryUtilization)->QY_MemoryUtilization = 0.5f;
    EXPECT_FALSE(workspace.DefinesPreference(QY_MemoryUtilization));
    EXPECT_FLOAT_EQ(PrefObj(nullptr)->GetPreferenceSource(QY_MemoryUtilization)->QY_MemoryUtilization,
                    0.5f);

    // Ordinary: the workspace answers for what it defines, else its source.
    EXPECT_EQ(workspace.GetPreferenceSource(QY_SignificantFigures), app->GetPreferenceSource(QY_SignificantFigures));
    workspace.SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = 6;
    EXPECT_EQ(workspace.GetSigFigs(), 6);
    EXPECT_EQ(app->GetSigFigs(), 3);
    workspace.UndefinePreference(QY_SignificantFigures);
    EXPECT_EQ(workspace.GetSigFigs(), 3);

    // A source loop answers from the application.
    GenericPreferences a, b;
    // Neither object defines anything or links to app, so following sources alone would go round
    // without end.
    a.SetSource(&b);
    b.SetSource(&a);
    EXPECT_EQ(a.GetPreferenceSource(QY_SignificantFigures), app->GetPreferenceSource(QY_SignificantFigures));
}

TEST_F(AppPreferencesFixture, LookupEdgesOfTheChain)
{
    GenericPreferences workspace, dialog, lone, self;
    workspace.SetSource(app.get());
    dialog.SetSource(&workspace);
    self.SetSource(&self);

    // An application-wide id answers from the application even where a
    // lower object has its flag set.
    workspace.AllPreferencesDefined();
    EXPECT_EQ(workspace.GetPreferenceSource(QY_RecentItemNumber), &app->OwnRecord());
    // The flags must go before the table runs, or the workspace would answer for dialog in place
    // of app.
    workspace.UndefineAllPreferences();

    const struct {
        Preferences* asked;
        PreferencesRecord* want;
        const char* what;
    } kCases[] = {
        {&dialog, &app->OwnRecord(), "three objects, defined at the end"},
        {&lone, &lone.OwnRecord(), "no source, not defined"},
        {&self, &app->OwnRecord(), "its own source"},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.asked->GetPreferenceSource(WS_ShowTimeSinceSave), c.want) << c.what;
    // Asking for the record to write defines the id even though nothing is assigned, so the walk
    // from dialog now stops here.
    workspace.SetPreferenceSource(WS_ShowTimeSinceSave);
    EXPECT_EQ(dialog.GetPreferenceSource(WS_ShowTimeSinceSave), &workspace.OwnRecord());

    // Adoption: the value in effect, or with fromMaster the chain's end;
    // nothing for an id already defined here.
    workspace.OwnRecord().WS_AutoSaveMinutes = 9;
    workspace.SetPreferenceSource(WS_AutoSaveMinutes);
    dialog.AdoptPreference(WS_AutoSaveMinutes, true);
    // The chain's end holds 5, and the workspace's nearer 9 is passed over.
    EXPECT_EQ(dialog.OwnRecord().WS_AutoSaveMinutes, 5);
    dialog.OwnRecord().WS_AutoSaveMinutes = 7;
    dialog.AdoptPreference(WS_AutoSaveMinutes, false);
    EXPECT_EQ(dialog.OwnRecord().WS_AutoSaveMinutes, 7);
    // A fresh object is needed, because dialog has defined the id since its first adoption and
    // would ignore another.
    GenericPreferences other;
    other.SetSource(&workspace);
    other.AdoptPreference(WS_AutoSaveMinutes, false);
    EXPECT_EQ(other.OwnRecord().WS_AutoSaveMinutes, 9);
    EXPECT_TRUE(other.DefinesPreference(WS_AutoSaveMinutes));
}

TEST_F(AppPreferencesFixture, IdOutOfRangeIsFailedCheck)
{
    TheFailedCheckDouble().reports.clear();
    EXPECT_THROW(app->GetPreferenceSource(241), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "prefID < kPID_NumberOfPreferences");
}

}  // namespace

#include "SClass/Utilities/AppGlobals.h"

namespace {

TEST(TestVersionFlags, LettersAfterFirstCharacter)
{
    // An a after the first character sets both flags, and b or d sets beta alone. In a10 the
    // letter comes first, so neither is set.
    struct Case {
        const char* version;
        bool beta;
        bool alpha;
    } cases[] = {{"10.2.1", false, false}, {"10.3a4", true, true}, {"10.3b2", true, false},
                 {"10.3d7", true, false},  {"a10", false, false},  {"", false, false}};
    for (const Case& c : cases) {
        SetTestVersionFlags(c.version);
        EXPECT_EQ(betaTestVersion, c.beta) << c.version;
        EXPECT_EQ(alphaTestVersion, c.alpha) << c.version;
    }
    // The flags are global, so they are put back to false for whatever test runs next.
    SetTestVersionFlags("");
}

}  // namespace
