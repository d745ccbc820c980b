// The movie definition dialog driven through prepared answers: the settings
// it returns and remembers, the frame-count limits, the time box and the
// samples it refuses.
#include "Source/UI/GraphWindow/FMovieDefDialog.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Source/GraphWindow/GraphDialogsTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace graphdlgtest;

namespace {

// Fixture that drives the real dialog without a user. Run queues callbacks with StDialogHandler,
// and the dialog's loop takes them in order: each gets the open window, looks at or changes its
// panes, and returns a message. The confirmed settings live in statics of FMovieDefDialog, so they
// outlast each dialog. That is what lets a test open a second dialog and see what the first one
// remembered, and why SetUp has to wipe them.
class FMovieDefDialogTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        TheFailedCheckDouble().Reset();
        mApp = std::make_unique<LApplication>();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        // Every test starts as the first movie of a run.
        FMovieDefDialog::RememberedSettings() = MovieSettings();
        // The flag is reset together with the settings. Both are statics reached by reference, so
        // otherwise a test would start from whatever the previous test confirmed.
        FMovieDefDialog::RememberedSettingsInitialized() = false;
        // The tests rely on this mix: the first parameter has no stain, two later ones do, and
        // there is a Time parameter, so the time box starts open.
        mSample = NewSample({{"FSC-A", ""}, {"SSC-A", ""}, {"FL1-A", "CD3"}, {"FL2-A", "CD4"}, {"Time", ""}});
    }
    void TearDown() override
    {
        // Answers left over mean a dialog closed sooner than the test expected. This is an EXPECT
        // and not an ASSERT, so the cleanup below still runs and the leftovers can't reach the
        // next test.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        AppWindowsTest::TearDown();
        mSamples.clear();
        mApp.reset();
    }

    // Each pair is a name and a stain; the menu shows "FL1-A: CD3" for a stained parameter and
    // just "FSC-A" without a stain. The fixture keeps ownership. The returned pointer stays good
    // when mSamples grows, because only the unique_ptrs move, not the samples.
    FSample* NewSample(const std::vector<std::pair<const char*, const char*>>& names)
    {
        mSamples.push_back(std::make_unique<FSample>(&mWorkspace));
        GDlgAddParameters(*mSamples.back(), names);
        return mSamples.back().get();
    }

    // Runs one dialog over sample with the answers; the result and settings.
    bool Run(FSample* sample, std::vector<StDialogHandler::AnswerFunc> answers, MovieSettings& settings,
             SInt32 visibleObjects = 2)
    {
        // The answers must be queued before DlogLoop starts, since the loop does not return to the
        // test until one of them ends it.
        for (auto& a : answers) StDialogHandler::PrepareAnswer(a);
        // A fresh dialog for every run, so anything carried from one run to the next comes through
        // the remembered settings alone.
        FMovieDefDialog dialog(sample, visibleObjects);
        return dialog.DlogLoop(settings);
    }

    // Declared before mSamples so that it is destroyed after them: every sample is built with this
    // workspace's address.
    FWorkspace mWorkspace;
    std::vector<std::unique_ptr<FSample>> mSamples;
    FSample* mSample = nullptr;
    std::unique_ptr<LApplication> mApp;
};

// An answer that leaves the window alone and only sends a message. 'MMov' confirms and makes
// DlogLoop return true, 'Canc' makes it return false, and 'Help' leaves the dialog open for the
// next answer.
StDialogHandler::AnswerFunc MovieDlgAnswer(MessageT message)
{
    return [message](LWindow&) { return message; };
}

TEST_F(FMovieDefDialogTest, FirstOpeningShowsTheDefaultsAndConfirmsThem)
{
    MovieSettings settings;
    const bool ok = Run(mSample,
                        {GDlgLook([](LWindow& d) {
                             EXPECT_EQ(GDlgText(d, 'Frms'), "20");
                             // The first parameter's descriptor is looked up as a name:
                             // FSC-A has no stain, so it is found.
                             EXPECT_EQ(GDlgMenuText(d, 'PopM'), "FSC-A");
                             for (PaneIDT box : {'Time', 'Accu', 'EqCh', 'Gate'}) EXPECT_EQ(GDlgValue(d, box), 0);
                             for (PaneIDT on : {'Time', 'EqCh', 'PopM', 'Gate'}) EXPECT_TRUE(GDlgEnabled(d, on));
                             // The frame count is the target at opening, so typing goes there
                             // without a click. Both sides are compared as LCommander pointers.
                             EXPECT_EQ(LCommander::GetTarget(), dynamic_cast<LCommander*>(GDlgPane<LEditField>(d, 'Frms')));
                             EXPECT_TRUE(d.WriteImagePNG((QtWindowsTest::ScreenshotDir() / "movie-definition-dialog.png")
                                                             .string()
                                                             .c_str()));
                         }),
                         MovieDlgAnswer('MMov')},
                        settings);
    ASSERT_TRUE(ok);
    EXPECT_EQ(settings.frameCount, 20);
    EXPECT_EQ(Str(settings.parameter), "FSC-A");
    EXPECT_FALSE(settings.accumulate || settings.equalChannels || settings.timeMovie || settings.showGates);
}

TEST_F(FMovieDefDialogTest, FrameCountIsLimited)
{
    struct Case {
        const char* typed;
        SInt32 frames;
    };
    // Too small and empty counts are raised to 2 and too large ones cut to kMaxFrames, while 2 and
    // 36 pass unchanged. SetUp runs once for the whole table, so from the second case on the field
    // opens with the count of the case before, and GDlgType has to replace it.
    const Case cases[] = {{"0", 2}, {"1", 2}, {"", 2}, {"2", 2}, {"36", 36}, {"99999", FMovieDefDialog::kMaxFrames}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MovieSettings settings;
        const std::string typed = c.typed;
        ASSERT_TRUE(Run(mSample, {GDlgLook([typed](LWindow& d) { GDlgType(d, 'Frms', typed); }), MovieDlgAnswer('MMov')}, settings));
        EXPECT_EQ(settings.frameCount, c.frames);
        // The limited count is remembered, not the typed one: after "0" the next dialog starts
        // from 2.
        EXPECT_EQ(FMovieDefDialog::RememberedSettings().frameCount, c.frames);
    }
}

TEST_F(FMovieDefDialogTest, ChoicesAreReturnedAndRememberedByName)
{
    MovieSettings settings;
    ASSERT_TRUE(Run(mSample,
                    {GDlgLook([](LWindow& d) {
                         GDlgType(d, 'Frms', "12");
                         // The item is picked by its full menu text, name and stain together.
                         GDlgChoose(d, 'PopM', "FL1-A: CD3");
                     }),
                     GDlgSet('Accu', 1), GDlgSet('EqCh', 1), GDlgSet('Gate', 1), MovieDlgAnswer('MMov')},
                    settings));
    EXPECT_EQ(settings.frameCount, 12);
    EXPECT_EQ(Str(settings.parameter), "FL1-A: CD3");   // the caller gets the menu's text
    EXPECT_TRUE(settings.accumulate && settings.equalChannels && settings.showGates);
    EXPECT_FALSE(settings.timeMovie);
    EXPECT_EQ(Str(FMovieDefDialog::RememberedSettings().parameter), "FL1-A");   // remembered as a name

    // Another sample stains FL1-A differently: its FL1-A is chosen, and the
    // other settings come back as they were confirmed.
    FSample* other = NewSample({{"FSC-A", ""}, {"FL1-A", "CD8"}, {"FL2-A", "CD4"}});
    MovieSettings second;
    ASSERT_TRUE(Run(other,
                    {GDlgLook([](LWindow& d) {
                         EXPECT_EQ(GDlgMenuText(d, 'PopM'), "FL1-A: CD8");
                         EXPECT_EQ(GDlgText(d, 'Frms'), "12");
                         for (PaneIDT box : {'Accu', 'EqCh', 'Gate'}) EXPECT_EQ(GDlgValue(d, box), 1);
                         // No time parameter: the box is off and closed.
                         EXPECT_EQ(GDlgValue(d, 'Time'), 0);
                         EXPECT_FALSE(GDlgEnabled(d, 'Time'));
                     }),
                     MovieDlgAnswer('MMov')},
                    second));
    EXPECT_EQ(Str(second.parameter), "FL1-A: CD8");
}

TEST_F(FMovieDefDialogTest, CancelLeavesEverythingAsItWas)
{
    MovieSettings settings;
    // Confirms 7 frames and a time movie first, so that the cancelled run has remembered values it
    // could damage.
    ASSERT_TRUE(Run(mSample, {GDlgLook([](LWindow& d) { GDlgType(d, 'Frms', "7"); }), GDlgSet('Time', 1), MovieDlgAnswer('MMov')},
                    settings));
    ASSERT_TRUE(settings.timeMovie);
    MovieSettings untouched;
    // The dialog can't return -9, as its least count is 2, so any write to the caller's settings
    // on cancel would show.
    untouched.frameCount = -9;
    EXPECT_FALSE(Run(mSample,
                     {GDlgLook([](LWindow& d) {
                          GDlgType(d, 'Frms', "50");
                          GDlgChoose(d, 'PopM', "FL2-A: CD4");
                      }),
                      GDlgSet('Accu', 1), MovieDlgAnswer('Help'), MovieDlgAnswer('Canc')},
                     untouched));
    EXPECT_EQ(untouched.frameCount, -9);
    EXPECT_TRUE(untouched.parameter.IsEmpty());
    const MovieSettings& remembered = FMovieDefDialog::RememberedSettings();
    // Still the 7 of the confirmed run, not the 50 typed before the cancel.
    EXPECT_EQ(remembered.frameCount, 7);
    EXPECT_TRUE(remembered.timeMovie);
    EXPECT_FALSE(remembered.accumulate);
}

TEST_F(FMovieDefDialogTest, TheTimeBoxClosesTheParameterChoices)
{
    MovieSettings settings;
    // The box goes on, off and on again, which checks that the choices close and reopen, and
    // leaves a time movie remembered for the second half of the test.
    ASSERT_TRUE(Run(mSample,
                    {GDlgSet('Time', 1), GDlgLook([](LWindow& d) {
                         EXPECT_FALSE(GDlgEnabled(d, 'PopM'));
                         EXPECT_FALSE(GDlgEnabled(d, 'EqCh'));
                     }),
                     GDlgSet('Time', 0), GDlgLook([](LWindow& d) {
                         EXPECT_TRUE(GDlgEnabled(d, 'PopM'));
                         EXPECT_TRUE(GDlgEnabled(d, 'EqCh'));
                     }),
                     GDlgSet('Time', 1), MovieDlgAnswer('MMov')},
                    settings));
    EXPECT_TRUE(settings.timeMovie);

    // A later sample without a time parameter shows the box off and closed,
    // and the remembered time movie is dropped.
    FSample* noTime = NewSample({{"FSC-A", ""}, {"SSC-A", ""}});
    MovieSettings second;
    ASSERT_TRUE(Run(noTime,
                    {GDlgLook([](LWindow& d) {
                         EXPECT_EQ(GDlgValue(d, 'Time'), 0);
                         EXPECT_FALSE(GDlgEnabled(d, 'Time'));
                         // The parameter choices follow the box as shown, not the remembered time
                         // movie, so they are open here.
                         EXPECT_TRUE(GDlgEnabled(d, 'PopM'));
                     }),
                     MovieDlgAnswer('MMov')},
                    second));
    EXPECT_FALSE(second.timeMovie);
    EXPECT_FALSE(FMovieDefDialog::RememberedSettings().timeMovie);
}

TEST_F(FMovieDefDialogTest, ParameterFallsBackToTheSecond)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> parameters;
        const char* shown;
    };
    // At the first opening the first parameter's descriptor is looked up as a name.
    const Case cases[] = {
        {"stained first parameter", {{"FL1-A", "CD3"}, {"FL2-A", "CD4"}}, "FL2-A: CD4"},
        {"one stained parameter", {{"FL1-A", "CD3"}}, "FL1-A: CD3"},   // empty text: item 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set back for each case, because the first one leaves FL2-A remembered and the second
        // must again count as a first opening. In the first case the descriptor "FL1-A: CD3"
        // matches no parameter name, so the menu falls to item 2; in the second there is no item 2
        // and item 1 stays.
        FMovieDefDialog::RememberedSettingsInitialized() = false;
        FSample* sample = NewSample(c.parameters);
        MovieSettings settings;
        const std::string shown = c.shown;
        ASSERT_TRUE(Run(sample, {GDlgLook([shown](LWindow& d) { EXPECT_EQ(GDlgMenuText(d, 'PopM'), shown); }), MovieDlgAnswer('MMov')},
                        settings));
        EXPECT_EQ(Str(settings.parameter), c.shown);
    }
}

TEST_F(FMovieDefDialogTest, ShowGatesNeedsObjectsOnThePane)
{
    MovieSettings settings;
    ASSERT_TRUE(Run(mSample, {GDlgSet('Gate', 1), MovieDlgAnswer('MMov')}, settings));
    ASSERT_TRUE(settings.showGates);
    MovieSettings second;
    // The last argument, 0, replaces the default of 2 visible objects. The sample is the same in
    // both runs, so the count alone closes the box, even though show gates was confirmed just
    // before.
    ASSERT_TRUE(Run(mSample, {GDlgLook([](LWindow& d) { EXPECT_FALSE(GDlgEnabled(d, 'Gate')); }), MovieDlgAnswer('MMov')}, second,
                    0));
}

// A real file with a time parameter: its parameters are offered by their
// descriptors, and a time movie can be chosen.
TEST_F(FMovieDefDialogTest, RealFileOffersItsParametersAndTime)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(RealDataDir() + "/fcs/Data001.fcs", &spec), noErr);
    mSamples.push_back(std::make_unique<FSample>(spec, &mWorkspace));
    FSample& sample = *mSamples.back();
    ASSERT_EQ(sample.Reload(true), 0);
    ASSERT_TRUE(FMovieDefDialog::CanMakeMovie(&sample));
    std::vector<std::string> expected;
    // Parameters count from 0 and menu items from 1, so parameter i is expected at item i + 1.
    for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
        SString descriptor;
        sample.GetParmNoLoad(i)->GetDescriptor(descriptor);
        expected.push_back(Str(descriptor));
    }
    // With a single parameter the fallback would also land on item 1, and the last check could not
    // tell it from a successful lookup.
    ASSERT_GE(expected.size(), 2u);
    MovieSettings settings;
    ASSERT_TRUE(Run(&sample,
                    {GDlgLook([&expected](LWindow& d) {
                         auto* menu = GDlgPane<SPopupMenu>(d, 'PopM');
                         std::vector<std::string> items;
                         for (SInt16 i = 1; i <= menu->CountMenuItems(); ++i) items.push_back(menu->GetMenuItemText(i));
                         EXPECT_EQ(items, expected);
                         EXPECT_TRUE(GDlgEnabled(d, 'Time'));
                     }),
                     GDlgSet('Time', 1), MovieDlgAnswer('MMov')},
                    settings));
    EXPECT_TRUE(settings.timeMovie);
    // The time box closes the parameter menu, but its text is still returned.
    EXPECT_EQ(Str(settings.parameter), expected[0]);
}

TEST_F(FMovieDefDialogTest, SamplesWithoutParametersMakeNoMovie)
{
    FSample* empty = NewSample({});
    EXPECT_FALSE(FMovieDefDialog::CanMakeMovie(nullptr));
    EXPECT_FALSE(FMovieDefDialog::CanMakeMovie(empty));
    EXPECT_TRUE(FMovieDefDialog::CanMakeMovie(mSample));
    // Opened anyway, the dialog reports an internal error instead of reading
    // a parameter that is not there.
    EXPECT_THROW(std::make_unique<FMovieDefDialog>(empty, 1), LException);
    // An ASSERT, because the next line reads reports[0]. SetUp reset the double, so the report
    // comes from this test.
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "fSample");
    // The failed constructor leaves the flag unset, so the next dialog still counts as the first
    // opening.
    EXPECT_FALSE(FMovieDefDialog::RememberedSettingsInitialized());
}

// A graph pane whose count of shown objects the test sets.
class MovieCountedPane : public graphpanetest::PlotTestPane {
public:
    MovieCountedPane() : PlotTestPane(SPaneInfo{}, SViewInfo{}) {}
    // The dialog takes its count of visible objects from here when it is built from a pane.
    SInt32 VisibleItemCount() override { return shown; }
    SInt32 shown = 0;
};

// From a graph window the dialog takes the sample of the pane's node and
// offers show gates only when the pane shows an object.
TEST_F(FMovieDefDialogTest, PaneGivesItsNodesSampleAndItsShownObjects)
{
    // The node owns its sample: it goes with the node.
    auto* sample = new FSample(&mWorkspace);
    GDlgAddParameters(*sample, {{"FSC-A", ""}, {"SSC-A", ""}, {"FL1-A", "CD3"}});
    auto* node = new FSampleNode(sample, SString("movie"), &mWorkspace);
    MovieCountedPane pane;
    pane.SetTwistNode(node);
    for (SInt32 shown : {0, 3}) {
        SCOPED_TRACE(shown);
        pane.shown = shown;
        // Queued by hand, because Run builds its dialog from a sample and this test needs the
        // constructor that takes a pane.
        StDialogHandler::PrepareAnswer(GDlgLook([shown](LWindow& d) {
            EXPECT_EQ(GDlgEnabled(d, 'Gate'), shown > 0);
            auto* menu = GDlgPane<SPopupMenu>(d, 'PopM');
            // A failure here leaves only the lambda, and the test itself goes on.
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->GetMenuItemText(3), "FL1-A: CD3");
        }));
        StDialogHandler::PrepareAnswer(MovieDlgAnswer('MMov'));
        FMovieDefDialog dialog(&pane);
        MovieSettings settings;
        EXPECT_TRUE(dialog.DlogLoop(settings));
    }
    // The pane lets go of the node before it is deleted, so it never holds a dead pointer, and the
    // check below gets a pane without a node.
    pane.SetTwistNode(nullptr);
    delete node;
    // A pane without a node has no sample: reported, never read.
    EXPECT_THROW(std::make_unique<FMovieDefDialog>(&pane), LException);
    // One report for the whole test: the two dialogs in the loop added none.
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 1u);
}

}  // namespace
