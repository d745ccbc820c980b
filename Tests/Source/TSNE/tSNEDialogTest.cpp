// The t-SNE window driven with prepared answers: the early returns, the
// question above 100,000 events, the validation rules, the run states of
// Start, Pause, Continue and Reset, a run that writes both parameters and
// their blob and reuses them, a raised iteration count, deletion of one base
// by exact names, and the input gathering and channel conversion beneath.
#include "Source/UI/TSNE/tSNEDialog.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FRegionGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Platform/Framework/LException.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/TSNE/TSNE.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Panes hand out their text as a Pascal string, with the length in byte 0 and the characters from
// byte 1 on, which is why the result is built from text + 1. The pane must exist, since the
// pointer is used unchecked here and in the helpers below.
std::string TsneText(LWindow& d, PaneIDT id)
{
    Str255 text;
    // A zero length first, so a pane that writes nothing reads as empty text instead of stack
    // contents.
    text[0] = 0;
    d.FindPaneByID(id)->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

bool TsneShown(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsVisible(); }
// Live means visible and enabled together: a hidden pane is not live even if it is still enabled.
bool TsneLive(LWindow& d, PaneIDT id) { return TsneShown(d, id) && d.FindPaneByID(id)->IsEnabled(); }

// The id must name an LEditField. The cast gives null for a pane of another class, and the call
// goes through it unchecked.
void TsneSetText(LWindow& d, PaneIDT id, const char* text)
{
    dynamic_cast<LEditField*>(d.FindPaneByID(id))->SetText(text);
}

void TsneSetNumber(LWindow& d, PaneIDT id, float value)
{
    dynamic_cast<SDecimalNumberField*>(d.FindPaneByID(id))->SetValue(value);
}

// Menu items count from 1, so the loop runs up to and including GetCount(); a menu of four items
// is read at 1, 2, 3 and 4. The vector that comes back is 0-based.
std::vector<std::string> TsneMenuItems(LWindow& d, PaneIDT id)
{
    auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID(id));
    std::vector<std::string> items;
    for (long i = 1; i <= menu->GetCount(); ++i) {
        SString text;
        menu->GetMenuItemText(static_cast<short>(i), text);
        items.push_back(Str(text));
    }
    return items;
}

// Compares whole item texts, so "tSNE P 1/2" is not found in a menu that holds only "tSNE Pop
// 1/2".
bool TsneHasItem(LWindow& d, PaneIDT id, const std::string& text)
{
    for (const std::string& item : TsneMenuItems(d, id))
        if (item == text) return true;
    return false;
}

// The person's side of a session: stages in order, each waiting (passes
// answering nothing) until its condition holds, then acting once. Only one
// answer is ever prepared, so a stage that never comes fails the test.
class TsneScript {
public:
    using Ready = std::function<bool(LWindow&)>;
    using Act = std::function<MessageT(LWindow&)>;

    // Add the stages before the dialog opens. Step keeps a reference into fStages while an act
    // runs, so an act must not add stages itself: a growing vector would move the one in use.
    void Then(Ready ready, Act act) { fStages.push_back({std::move(ready), std::move(act)}); }
    // Prepares an answer for the current stage, or none once all stages have acted. The prepared
    // answer captures this, so the script must stay alive until tSNEDialog has returned.
    void Start()
    {
        if (fNext < fStages.size()) StDialogHandler::PrepareAnswer([this](LWindow& d) { return Step(d); });
    }
    bool Finished() const { return fNext == fStages.size(); }

private:
    MessageT Step(LWindow& d)
    {
        Stage& stage = fStages[fNext];
        // The condition is tested before the counter moves, so a stage that is ready at once costs
        // no patience. Passes 1 to 19,999 without success prepare the same stage again; the
        // 20,000th brings fWaited to kPatience and falls through to the expectation below.
        if (!stage.ready(d) && ++fWaited < kPatience) {
            Start();
            return msg_Nothing;
        }
        // This expectation records the failure but does not stop the test: the stage acts anyway,
        // so the script moves on towards the stage that closes the window instead of waiting
        // forever.
        EXPECT_LT(fWaited, kPatience) << "stage " << fNext << " never came";
        fWaited = 0;
        // Moves on before Start runs again, because Start prepares whatever stage fNext points at;
        // otherwise the same stage would act twice.
        ++fNext;
        const MessageT message = stage.act(d);
        Start();
        return message;
    }

    // Counts passes through the dialog, not time, so the real wait depends on how fast the passes
    // come.
    static constexpr int kPatience = 20000;
    struct Stage {
        Ready ready;
        Act act;
    };
    std::vector<Stage> fStages;
    size_t fNext = 0;
    int fWaited = 0;
};

bool TsneAlways(LWindow&) { return true; }
bool TsneRunning(LWindow& d) { return TsneLive(d, 'Paus'); }
// Continue must be enabled here, not just visible. After a finished run it is shown but disabled,
// and only a raised iteration count makes this condition true again.
bool TsnePaused(LWindow& d) { return TsneLive(d, 'Cont') && TsneShown(d, 'Rese'); }
// Start and Continue are visible together only after a finished run: a paused window hides Start,
// and a running or idle one hides Continue.
bool TsneFinished(LWindow& d) { return TsneShown(d, 'Star') && TsneShown(d, 'Cont'); }
// Pause is visible but disabled while nothing runs. The hidden Continue tells this state from a
// paused or finished run.
bool TsneIdle(LWindow& d) { return TsneShown(d, 'Paus') && !TsneLive(d, 'Paus') && !TsneShown(d, 'Cont'); }

// The remembered settings, put back after each test.
struct TsneSavedSettings {
    // The initialisers copy the globals at the moment the struct is constructed. A new remembered
    // setting needs both a field here and a line in Restore, or a test's value leaks into the next
    // test.
    SString base = tSNE_Save_parmBase;
    long maxIter = tSNE_Save_maxIter;
    double theta = tSNE_Save_theta, perplexity = tSNE_Save_perplexity;
    long seed = tSNE_Save_randseed;
    float lieIter = tSNE_Save_LieIter, lieFactor = tSNE_Save_LieFactor, momIter = tSNE_Save_momIter;
    float momStart = tSNE_Save_momStart, momFinal = tSNE_Save_momFinal, eta = tSNE_Save_eta;
    long update = tSNE_Save_iterUpdate;
    UInt8 randUnstained = tSNE_Save_RandUnstained;
    float threshold = tSNE_Save_RandThreshold;
    long init = tSNE_Save_initMenu;
    SString pair = tSNE_Save_initMenu_PCAParm;
    long graphType = tSNE_Save_graphType;
    UInt8 movie = tSNE_Save_makeMovie, anno = tSNE_Save_annoMovie, legend = tSNE_Save_fullLegend;
    SStringArray parms = tSNE_Save_parms, paths = tSNE_Save_paths;

    void Restore()
    {
        tSNE_Save_parmBase = base;
        tSNE_Save_maxIter = maxIter;
        tSNE_Save_theta = theta;
        tSNE_Save_perplexity = perplexity;
        tSNE_Save_randseed = seed;
        tSNE_Save_LieIter = lieIter;
        tSNE_Save_LieFactor = lieFactor;
        tSNE_Save_momIter = momIter;
        tSNE_Save_momStart = momStart;
        tSNE_Save_momFinal = momFinal;
        tSNE_Save_eta = eta;
        tSNE_Save_iterUpdate = update;
        tSNE_Save_RandUnstained = randUnstained;
        tSNE_Save_RandThreshold = threshold;
        tSNE_Save_initMenu = init;
        tSNE_Save_initMenu_PCAParm = pair;
        tSNE_Save_graphType = graphType;
        tSNE_Save_makeMovie = movie;
        tSNE_Save_annoMovie = anno;
        tSNE_Save_fullLegend = legend;
        tSNE_Save_parms = parms;
        tSNE_Save_paths = paths;
    }
};

// Makes a parameter shaped like a t-SNE output: 8 bits, 256 channels, with its data array created
// so that SetByte and GetByte can be used. Tests that need another kind call SetKind on the
// result.
GParameter* TsneAddOutputLike(FSample& sample, const char* name)
{
    auto* p = new GParameter(SString(name), SString(), &sample);
    p->SetKind(kParmTSNE);
    p->SetDataLength(8);
    p->SetDataRange(256);
    sample.AddParameter(p, true);
    p->CreateDataArray(-1);
    return p;
}

// A mask of the pool holding one gate bit; the caller releases it.
SInt32 TsneMaskOfBit(FGateMgr& gates, SInt16 bit)
{
    const SInt32 mask = GMM_NewMask(static_cast<SInt16>(gates.GetMaskSize()));
    GMM_ModifyBit(mask, bit, 1);
    return mask;
}

// Counts every parameter with exactly this name, so a duplicate shows up as 2. A lookup by name
// would return one parameter and hide that a second run had added another.
SInt32 TsneCountNamed(FSample& sample, const char* name)
{
    SInt32 n = 0;
    for (SInt16 i = 0; i < sample.GetNParms(); ++i)
        if (GParameter* p = sample.GetParm(i, false); p != nullptr && Str(p->Name()) == name) ++n;
    return n;
}

// Each test gets an empty workspace, a task manager and settings for a short run. A test then
// calls LoadPopulation for real data or adds a bare sample, prepares its answers, and only then
// calls tSNEDialog, which returns after an answer has closed the window.
class tSNEDialogTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        // A task manager that already exists is used as it is, and mTasks then stays empty.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        TheTaskApplicationDouble().Reset();
        mWorkspace = std::make_unique<FWorkspace>();
        // No parameters are chosen at first, so a test that skips LoadPopulation sees the window
        // with Start disabled.
        tSNE_Save_parms.Clear();
        tSNE_Save_paths.Clear();
        tSNE_Save_parmBase = "P";
        tSNE_Save_maxIter = 60;
        tSNE_Save_iterUpdate = 20;
        // Perplexity 10 is above the three parameters LoadPopulation chooses, and its trunc(3 x
        // 10) = 30 neighbours need 31 events, well within the more than 100 that LoadPopulation
        // requires. The remembered settings therefore pass validation as they are.
        tSNE_Save_perplexity = 10.0;
        tSNE_Save_initMenu = ktSNEInitRandom;
        tSNE_Save_makeMovie = 0;
    }
    void TearDown() override
    {
        mSaved.Restore();
        mWorkspace.reset();
        // Tasks go before mTasks.reset(), which destroys the manager if this fixture made it. With
        // a manager that was there before, this keeps one test's tasks from reaching the next.
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        mTasks.reset();
        AnsweredDialogsTest::TearDown();
    }

    // The small real file with a population of about half its events over
    // its first two parameters; the first three parameters are remembered
    // as chosen. False when the file is absent.
    bool LoadPopulation()
    {
        // The result is also false when the gate or its population cannot be made or holds 100
        // events or fewer; the tests treat that like an absent file.
        mSample = LoadSharedSampleFile("Yeast_B1_B01.fcs", *mWorkspace, mSampleNode);
        if (mSample == nullptr) return false;
        SStringArray names;
        for (SInt16 i = 0; i < 3; ++i) names[i]->Assign(mSample->GetParm(i, true)->Name());
        tSNE_Save_parms = names;
        SStringArray axes;
        axes[0]->Assign(*names[0]);
        axes[1]->Assign(*names[1]);
        // The events whose first channel lies below its median.
        GParameter* x = mSample->GetParm(0, true);
        std::vector<UInt8> channels;
        for (SInt32 i = 0; i < mSample->GetNRows(); ++i) channels.push_back(x->GetByte(i));
        // nth_element puts the median at its place without a full sort. It reorders only the
        // copied channels, so the sample's own events keep their order.
        std::nth_element(channels.begin(), channels.begin() + channels.size() / 2, channels.end());
        const SInt32 median = channels[channels.size() / 2];
        std::vector<UInt8> cells;
        // Lists cell pairs (cx, cy) for each column left of the median over the full height of
        // 256, so the second parameter excludes nothing. A median of 100 gives 25,600 cells in
        // 51,200 bytes, hence the size divided by 2 below. Events exactly at the median stay
        // outside.
        for (SInt32 cx = 0; cx < median; ++cx)
            for (SInt32 cy = 0; cy < 256; ++cy) {
                cells.push_back(static_cast<UInt8>(cx));
                cells.push_back(static_cast<UInt8>(cy));
            }
        SString title("Half");
        FRegionGate* gate = FRegionGate::CreateRegionGate(mSampleNode, title, cells.data(),
                                                          static_cast<SInt32>(cells.size() / 2), axes);
        if (gate == nullptr) return false;
        mPopulation = gate->GetPopulation();
        if (mPopulation != nullptr) mPopulation->ComputePopulationGates();
        return mPopulation != nullptr && mPopulation->Count(true) > 100;
    }

    static void Screenshot(LWindow& d, const char* name)
    {
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / name).string().c_str())) << name;
    }

    // Constructed with the fixture, before SetUp overwrites the globals, so it holds the values
    // from before the test.
    TsneSavedSettings mSaved;
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<FWorkspace> mWorkspace;
    FSample* mSample = nullptr;
    FSampleNode* mSampleNode = nullptr;
    FPopulationNode* mPopulation = nullptr;
};

}  // namespace

TEST_F(tSNEDialogTest, NothingToEmbedReturnsWithoutAWindow)
{
    // No prepared answers: a window that opened would fail the test.
    tSNEDialog(nullptr);
    // A bare sample has no events, so the tool returns before it asks or opens anything, but still
    // counts as one use.
    FSample* empty = wssample::AddBareSample(*mWorkspace, "Empty");
    tSNEDialog(empty->GetNode());
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
    tSNEDialog(static_cast<FAnalysisNode*>(nullptr));
    EXPECT_EQ(TheTaskApplicationDouble().usage[ktSNEUsageCounter], 1.0f);   // only the sample counted
}

// Tests both sides of the limit: 100,000 events open the window at once, 100,001 ask first. The
// two button codes read against their titles in this question: 'Conf' stops the tool and 'Canc'
// lets it go on.
TEST_F(tSNEDialogTest, MoreThanAHundredThousandEventsAskFirst)
{
    const struct {
        SInt32 events;
        bool asked;
        uint32_t answer;   // 'Conf' is the button titled "Cancel"
        bool opens;
    } cases[] = {
        {100000, false, 0, true},
        {100001, true, 'Conf', false},
        {100001, true, 'Canc', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        // The double collects requests across calls, so it is cleared for each case; otherwise the
        // expected count of 0 or 1 would include earlier questions.
        TheNotificationDouble().Reset();
        FSample* sample = wssample::AddBareSample(*mWorkspace, "Big");
        sampletest::LoadEventsAndGates(*sample, c.events);
        if (c.asked) TheNotificationDouble().confirmAnswers.Push(c.answer);
        bool opened = false;
        // An answer is prepared only where the window should open. In the refused case an opening
        // window finds none and fails the test.
        if (c.opens)
            StDialogHandler::PrepareAnswer([&](LWindow& d) {
                opened = true;
                // Nothing chosen: the window says so and Start stays off.
                EXPECT_EQ(TsneText(d, 'ErrM'), "Select 2 or more parameters to visualize");
                EXPECT_FALSE(TsneLive(d, 'Star'));
                return MessageT('Clos');
            });
        tSNEDialog(sample->GetNode());
        EXPECT_EQ(opened, c.opens);
        ASSERT_EQ(TheNotificationDouble().confirmations.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const MessageDialogRequest& q = TheNotificationDouble().confirmations[0];
            EXPECT_NE(q.message.find("tSNE may take a long time"), std::string::npos) << q.message;
        }
    }
}

TEST_F(tSNEDialogTest, ValidationNamesTheFirstProblem)
{
    // The base settings pass with 3 parameters and 1000 events: perplexity 30 lies between 3 and
    // 200. A row changes a copy of them, so its message comes from what that row breaks.
    tSNESettings good;
    good.perplexity = 30.0;
    const struct {
        const char* what;
        std::function<void(tSNESettings&)> change;
        SInt32 parameters;
        SInt32 events;
        const char* message;
    } cases[] = {
        {"valid", [](tSNESettings&) {}, 3, 1000, ""},
        {"one parameter", [](tSNESettings&) {}, 1, 1000, "Select 2 or more parameters to visualize"},
        {"49 iterations", [](tSNESettings& s) { s.maxIter = 49; }, 3, 1000, "Minimum 50 iterations"},
        {"50 iterations", [](tSNESettings& s) { s.maxIter = 50; }, 3, 1000, ""},
        {"999999 iterations", [](tSNESettings& s) { s.maxIter = 999999; }, 3, 1000, ""},
        {"1000000 iterations", [](tSNESettings& s) { s.maxIter = 1000000; }, 3, 1000, "Minimum 50 iterations"},
        {"theta above 1", [](tSNESettings& s) { s.theta = 1.01; }, 3, 1000, "Theta must be 0 - 1"},
        {"theta below 0", [](tSNESettings& s) { s.theta = -0.1; }, 3, 1000, "Theta must be 0 - 1"},
        {"perplexity 3 over 3", [](tSNESettings& s) { s.perplexity = 3.0; }, 3, 1000,
         "Perplexity must be > # parameters and <200"},
        {"perplexity 3.5 over 3", [](tSNESettings& s) { s.perplexity = 3.5; }, 3, 1000, ""},
        {"perplexity 200", [](tSNESettings& s) { s.perplexity = 200.0; }, 3, 1000,
         "Perplexity must be > # parameters and <200"},
        {"factor 100", [](tSNESettings& s) { s.lieFactor = 100.0f; }, 3, 1000, "P value factor must be 0-100"},
        {"lying iteration", [](tSNESettings& s) { s.lieIter = -1.0f; }, 3, 1000, "P value lying iteration must be >=0"},
        {"switch iteration", [](tSNESettings& s) { s.momIter = -1.0f; }, 3, 1000,
         "Momentum switch iteration must be >=0"},
        {"initial momentum", [](tSNESettings& s) { s.momStart = 1.5f; }, 3, 1000, "Initial momentum must be 0-1"},
        {"final below initial", [](tSNESettings& s) { s.momFinal = 0.4f; }, 3, 1000,
         "Final momentum must be >initial and <1"},
        {"eta", [](tSNESettings& s) { s.eta = 100001.0f; }, 3, 1000, "Eta must be 0 - 100,000"},
        {"update", [](tSNESettings& s) { s.iterUpdate = 0; }, 3, 1000, "Iteration update must be >1"},
        {"first failure wins", [](tSNESettings& s) { s.maxIter = 10; s.eta = -1.0f; }, 3, 1000,
         "Minimum 50 iterations"},
        // K = trunc(3 x 30) = 90 neighbours need at least 91 events.
        {"90 events", [](tSNESettings&) {}, 3, 90, "You need more events to compute."},
        {"91 events", [](tSNESettings&) {}, 3, 91, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tSNESettings s = good;
        c.change(s);
        SString message;
        // Success and message must agree: the result is true exactly when the row expects an empty
        // message.
        EXPECT_EQ(tSNEValidateSettings(s, c.parameters, c.events, message), *c.message == 0);
        EXPECT_EQ(Str(message), c.message);
    }
}

// Walks one window through idle, running, paused, running, finished, then paused again by a raised
// count, finished at 80, and a second run that is paused and reset. The checks after the window
// closes look at what those runs left in the sample.
TEST_F(tSNEDialogTest, TheWindowFollowsTheRunStatesAndWritesBothParameters)
{
    if (!LoadPopulation()) QY_FAIL_OR_SKIP_MISSING("a real FCS file in Tests/Data/fcs");
    TsneScript script;
    script.Then(TsneAlways, [](LWindow& d) {
        EXPECT_TRUE(TsneIdle(d));
        EXPECT_EQ(TsneText(d, 'ErrM'), "");
        EXPECT_TRUE(TsneLive(d, 'Star'));
        EXPECT_FALSE(TsneShown(d, 'Dele'));   // no parameters of base P yet
        // The random start shows the seed it used, not the seed field.
        EXPECT_FALSE(TsneShown(d, 'RSee'));
        EXPECT_TRUE(TsneShown(d, 'SdUs'));
        // An update interval below 1 counts as 1.
        TsneSetNumber(d, 'ItUp', 0.5f);
        return MessageT('Star');
    });
    script.Then(TsneRunning, [](LWindow& d) {
        EXPECT_FALSE(TsneLive(d, 'Star'));
        EXPECT_FALSE(TsneLive(d, 'Clos'));
        EXPECT_FALSE(TsneShown(d, 'Cont'));
        EXPECT_FALSE(TsneShown(d, 'Rese'));
        EXPECT_FALSE(TsneShown(d, 'Dele'));
        const std::string used = TsneText(d, 'SdUs');
        // rfind with position 0 tests for a prefix. "(Used: " is 7 characters long, so substr(7)
        // starts at the digits, and stol stops at whatever follows them.
        EXPECT_EQ(used.rfind("(Used: ", 0), 0u) << used;
        const long seed = std::stol(used.substr(7));
        EXPECT_GE(seed, 10001);
        EXPECT_LE(seed, 99998);
        return MessageT('Paus');
    });
    // Declared outside the stages because one stage writes it and the test reads it after the
    // dialog has returned.
    std::string pausedAt;
    script.Then(TsnePaused, [&](LWindow& d) {
        EXPECT_FALSE(TsneShown(d, 'Star'));
        EXPECT_FALSE(TsneShown(d, 'Paus'));
        EXPECT_TRUE(TsneLive(d, 'Clos'));
        pausedAt = TsneText(d, 'ItNm');
        return MessageT('Cont');
    });
    script.Then(TsneFinished, [&](LWindow& d) {
        EXPECT_EQ(TsneText(d, 'ItNm'), "60");
        EXPECT_FALSE(TsneLive(d, 'Cont'));
        EXPECT_TRUE(TsneLive(d, 'Star'));
        EXPECT_TRUE(TsneShown(d, 'Dele'));
        EXPECT_TRUE(TsneHasItem(d, 'Parm', "tSNE P 1/2"));
        Screenshot(d, "tsne-window-finished.png");
        // More iterations: the run waits, paused, to go on.
        TsneSetText(d, 'MaxI', "80");
        // Typing the higher count is the whole action, so no button message is sent; the next
        // stage waits until the window has turned to its paused state by itself.
        return MessageT(msg_Nothing);
    });
    script.Then(TsnePaused, [](LWindow& d) {
        EXPECT_EQ(TsneText(d, 'ItNm'), "60");
        return MessageT('Cont');
    });
    // Being finished is not enough here, since the window was already finished at 60; the count of
    // 80 shows that the continued run has ended.
    script.Then([](LWindow& d) { return TsneFinished(d) && TsneText(d, 'ItNm') == "80"; },
                [](LWindow&) { return MessageT('Star'); });   // a second run with the same base
    script.Then(TsneRunning, [](LWindow&) { return MessageT('Paus'); });
    script.Then(TsnePaused, [](LWindow&) { return MessageT('Rese'); });
    // The second run was reset before it finished, yet Delete is shown, because the parameters
    // written by the first run are still in the sample.
    script.Then(TsneIdle, [](LWindow& d) {
        EXPECT_FALSE(TsneShown(d, 'Rese'));
        EXPECT_TRUE(TsneLive(d, 'Star'));
        EXPECT_TRUE(TsneShown(d, 'Dele'));
        return MessageT('Clos');
    });
    script.Start();
    tSNEDialog(mPopulation);
    EXPECT_TRUE(script.Finished());
    // Shows that the pause really came in the middle of the run and not after its last iteration.
    EXPECT_NE(pausedAt, "60");

    // One pair of parameters for both runs, type 4, 8 bits.
    EXPECT_EQ(TsneCountNamed(*mSample, "tSNE P 1/2"), 1);
    EXPECT_EQ(TsneCountNamed(*mSample, "tSNE P 2/2"), 1);
    StGetFullMask mask(mPopulation);
    FGateMgr* gates = mSample->GetGateMgr();
    for (const char* name : {"tSNE P 1/2", "tSNE P 2/2"}) {
        SCOPED_TRACE(name);
        GParameter* p = mSample->FindParmByName(SString(name), true);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetKind(), kParmTSNE);
        SInt32 inside = 0, wrong = 0;
        for (SInt32 i = 0; i < mSample->GetNRows(); ++i) {
            const UInt8 v = p->GetByte(i);
            if (gates->Test(i, mask)) {
                // Channel 0 is kept for events outside the population, so a zero inside it is as
                // wrong as a nonzero value outside it. Counting the errors gives one failure
                // instead of one for each event.
                ++inside;
                wrong += v == 0;
            } else {
                wrong += v != 0;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(inside, mPopulation->Count(true));
        // The blob lists exactly the population's events with their values.
        Handle blob = p->GetBlobHandle();
        ASSERT_NE(blob, nullptr);
        // The blob has no header: its size is exactly one SNEDataValue for each event inside, so
        // 200 events give 200 records. The loop below relies on this and must not run if the size
        // differs.
        ASSERT_EQ(GetHandleSize(blob), static_cast<Size>(inside * sizeof(SNEDataValue)));
        const auto* values = reinterpret_cast<const SNEDataValue*>(*blob);
        for (SInt32 k = 0; k < inside; ++k) {
            ASSERT_TRUE(gates->Test(values[k].eventIndex, mask)) << k;
            ASSERT_EQ(values[k].value, p->GetByte(values[k].eventIndex)) << k;
        }
    }
    // The window's settings are remembered.
    EXPECT_EQ(tSNE_Save_maxIter, 80);
    EXPECT_EQ(tSNE_Save_iterUpdate, 0);   // the field as typed, without the floor of 1
    EXPECT_EQ(tSNE_Save_parms.GetCount(), 3);
}

// The base is "P", and "tSNE Pop 1/2" begins with "tSNE P" too, so matching by prefix would also
// remove the second series. Both series are put into the sample and the remembered selection to
// show that only exact names go.
TEST_F(tSNEDialogTest, DeleteRemovesOnlyTheSeriesOfTheBase)
{
    if (!LoadPopulation()) QY_FAIL_OR_SKIP_MISSING("a real FCS file in Tests/Data/fcs");
    for (const char* name : {"tSNE P 1/2", "tSNE P 2/2", "tSNE Pop 1/2", "tSNE Pop 2/2"})
        TsneAddOutputLike(*mSample, name);
    *tSNE_Save_parms[3] = "tSNE P 1/2";
    *tSNE_Save_parms[4] = "tSNE Pop 1/2";
    // In this question 'Conf' does confirm the deletion, unlike the question about many events. It
    // is queued before the window opens because the question comes while the dialog handles
    // 'Dele'.
    TheNotificationDouble().confirmAnswers.Push('Conf');
    TsneScript script;
    script.Then(TsneAlways, [](LWindow& d) {
        EXPECT_TRUE(TsneShown(d, 'Dele'));
        return MessageT('Dele');
    });
    script.Then(TsneAlways, [](LWindow& d) {
        EXPECT_FALSE(TsneHasItem(d, 'Parm', "tSNE P 1/2"));
        EXPECT_FALSE(TsneHasItem(d, 'Parm', "tSNE P 2/2"));
        EXPECT_TRUE(TsneHasItem(d, 'Parm', "tSNE Pop 1/2"));
        EXPECT_TRUE(TsneHasItem(d, 'Parm', "tSNE Pop 2/2"));
        // Delete disappears once the base has no parameters left, although those of "Pop" remain.
        EXPECT_FALSE(TsneShown(d, 'Dele'));
        return MessageT('Clos');
    });
    script.Start();
    tSNEDialog(mPopulation);
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_NE(TheNotificationDouble().confirmations[0].message.find("with \"P\" in their ID"), std::string::npos);
    EXPECT_EQ(TsneCountNamed(*mSample, "tSNE P 1/2"), 0);
    EXPECT_EQ(TsneCountNamed(*mSample, "tSNE P 2/2"), 0);
    EXPECT_EQ(TsneCountNamed(*mSample, "tSNE Pop 1/2"), 1);
    EXPECT_EQ(TsneCountNamed(*mSample, "tSNE Pop 2/2"), 1);
    // The deleted name left the remembered selection; the other stayed.
    std::vector<std::string> kept;
    // Closing the window stored the selection, so this reads what the dialog kept and not the
    // names assigned above.
    for (SInt32 i = 0; i < tSNE_Save_parms.GetCount(); ++i) kept.push_back(Str(*tSNE_Save_parms[i]));
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "tSNE P 1/2"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "tSNE Pop 1/2"), 1);
}

TEST_F(tSNEDialogTest, InputChannelsAndTheSpreadOfUnstainedEvents)
{
    FSample* sample = wssample::AddBareSample(*mWorkspace, "Channels");
    FGateMgr* gates = sampletest::LoadEventsAndGates(*sample, 8);
    GParameter* p = TsneAddOutputLike(*sample, "A");
    // Event i gets channel 10 x i, so a value in the result tells which event it came from. The
    // odd events 1, 3, 5 and 7 carry 10, 30, 50 and 70.
    for (SInt32 i = 0; i < 8; ++i) p->SetByte(i, static_cast<UInt8>(10 * i));
    const SInt16 bit = sampletest::MarkEvents(*gates, 8, [](SInt32 i) { return i % 2 == 1; });
    const SInt32 odd = TsneMaskOfBit(*gates, bit);
    // Releases the mask at the end of the test, even when an ASSERT returns early.
    StMask holdOdd(odd);
    const struct {
        const char* what;
        SInt32 mask;
        SInt32 N;
        bool spread;
        float threshold;
        std::vector<float> want;
    } cases[] = {
        {"all events", -1, 8, false, 0.0f, {0, 10, 20, 30, 40, 50, 60, 70}},
        {"the population", odd, 4, false, 0.0f, {10, 30, 50, 70}},
        {"stops at N", odd, 2, false, 0.0f, {10, 30}},
        // Channels below 35 become the event index modulo 35.
        {"spread below", -1, 8, true, 35.0f, {0, 1, 2, 3, 40, 50, 60, 70}},
        // A threshold at channel 0 has nothing below it: values stay.
        {"threshold at channel 0", -1, 8, true, 0.0f, {0, 10, 20, 30, 40, 50, 60, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSArray<float> X;
        tSNEGatherInput(sample, c.mask, c.N, {p}, c.spread, c.threshold, X);
        // With one parameter the table has one value for each gathered event, so its size equals
        // N: 4 for the population, 2 for the case that stops early.
        ASSERT_EQ(X.GetCount(), static_cast<SInt32>(c.want.size()));
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(X[static_cast<SInt32>(i)], c.want[i]) << i;
    }
    // A table beyond 32-bit indexes is a memory failure, not a wrapped size.
    TSArray<float> X;
    try {
        // 2^30 events with three parameters make 3,221,225,472 values, more than the 2,147,483,647
        // a signed 32-bit index can reach. The sample has only 8 events, so the failure must come
        // from the requested size.
        tSNEGatherInput(sample, -1, 1 << 30, {p, p, p}, false, 0.0f, X);
        ADD_FAILURE() << "no failure";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), memFullErr);
    }
    // The failure leaves the caller's array empty, not partly filled.
    EXPECT_EQ(X.GetCount(), 0);
}

// Y holds the points one after another as x, y pairs, and point k belongs to the k-th event of the
// population. In the first case x runs over 0, 1, 2, 4 and becomes 1, 64, 128, 255, while y is 5
// throughout and becomes 1: a layout without extent must neither divide by zero nor give channel
// 0.
TEST_F(tSNEDialogTest, LayoutChannelsSpreadOverTheRangeAndStayZeroOutside)
{
    FSample* sample = wssample::AddBareSample(*mWorkspace, "Layout");
    FGateMgr* gates = sampletest::LoadEventsAndGates(*sample, 6);
    GParameter* out[2] = {TsneAddOutputLike(*sample, "tSNE L 1/2"), TsneAddOutputLike(*sample, "tSNE L 2/2")};
    const SInt16 bit = sampletest::MarkEvents(*gates, 6, [](SInt32 i) { return i != 0 && i != 4; });
    const SInt32 mask = TsneMaskOfBit(*gates, bit);
    StMask holdMask(mask);
    const struct {
        const char* what;
        SInt32 N;
        std::vector<float> Y;
        std::vector<int> first, second;
    } cases[] = {
        // Events 1, 2, 3 and 5 are the population.
        {"spread", 4, {0, 5, 1, 5, 2, 5, 4, 5}, {0, 1, 64, 128, 0, 255}, {0, 1, 1, 1, 0, 1}},
        // Only two points: the later population events get nothing.
        {"stops at N", 2, {0, 0, 2, 1}, {0, 1, 255, 0, 0, 0}, {0, 1, 255, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases write to the same two parameters, so the second also shows that old values
        // are cleared: event 3 held 128 and event 5 held 255 in the first output, and both must
        // return to 0.
        tSNELayoutToChannels(c.Y.data(), c.N, sample, mask, out);
        for (SInt32 i = 0; i < 6; ++i) {
            EXPECT_EQ(out[0]->GetByte(i), c.first[i]) << i;
            EXPECT_EQ(out[1]->GetByte(i), c.second[i]) << i;
        }
    }
}

// The cases build on each other: the one without pairs must run first, because the parameters
// added for the second stay in the sample. A remembered pair is found by its base name and shown
// in place of the remembered item number 3.
TEST_F(tSNEDialogTest, StartMenuOffersPairsAndTakesTheRememberedOne)
{
    if (!LoadPopulation()) QY_FAIL_OR_SKIP_MISSING("a real FCS file in Tests/Data/fcs");
    const struct {
        const char* what;
        bool pairs;
        long remembered;
        const char* rememberedPair;
        long shown;
    } cases[] = {
        {"item 6 without pairs", false, 6, "", ktSNEInitPrincipal},
        {"random seed", true, ktSNEInitRandom, "", ktSNEInitRandom},
        {"the remembered pair", true, 3, "PCA Base", ktSNEInitFirstPair},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Added once, for the first case that wants pairs; a second round would leave duplicate
        // names.
        if (c.pairs && TsneCountNamed(*mSample, "PCA Base 1/5") == 0)
            for (const char* name : {"PCA Base 1/5", "PCA Base 2/5", "PCA Base 3/5", "LDA Lone 1/2"})
                TsneAddOutputLike(*mSample, name)->SetKind(kParmDerived);
        tSNE_Save_initMenu = c.remembered;
        tSNE_Save_initMenu_PCAParm = c.rememberedPair;
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            std::vector<std::string> want = {"Deterministic", "Principal Components", "Random seed", "Specified seed"};
            // Three PCA parameters give a single entry for numbers 1 and 2. "LDA Lone 1/2" has no
            // second parameter, so no entry is expected for it.
            if (c.pairs) want.push_back("PCA Parameters Base 1 & 2");
            EXPECT_EQ(TsneMenuItems(d, 'Init'), want);
            EXPECT_EQ(d.FindPaneByID('Init')->GetValue(), c.shown);
            return MessageT('Clos');
        });
        tSNEDialog(mPopulation);
        // Closing remembers the pair by its base.
        EXPECT_EQ(tSNE_Save_initMenu, c.shown);
        EXPECT_EQ(Str(tSNE_Save_initMenu_PCAParm), c.shown >= ktSNEInitFirstPair ? "PCA Base" : "");
    }
    // A run that starts from the pair.
    TsneScript script;
    script.Then(TsneAlways, [](LWindow& d) {
        // 50 is the smallest count validation accepts, which keeps the run short.
        TsneSetText(d, 'MaxI', "50");
        return MessageT('Star');
    });
    script.Then(TsneFinished, [](LWindow& d) {
        EXPECT_EQ(TsneText(d, 'ItNm'), "50");
        return MessageT('Clos');
    });
    script.Start();
    tSNEDialog(mPopulation);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(TsneCountNamed(*mSample, "tSNE P 1/2"), 1);
}

// The chosen name still exists when the window opens and is gone when Start sets the run up. The
// failed check then leaves tSNEDialog as an exception, past the point where closing would store
// the settings.
TEST_F(tSNEDialogTest, AChosenParameterGoneAtSetUpEndsTheToolWithoutRemembering)
{
    if (!LoadPopulation()) QY_FAIL_OR_SKIP_MISSING("a real FCS file in Tests/Data/fcs");
    for (const char* name : {"tSNE Q 1/2", "tSNE Q 2/2"}) TsneAddOutputLike(*mSample, name);
    *tSNE_Save_parms[3] = "tSNE Q 1/2";
    // Cleared first so the expected count of one report covers this dialog alone.
    TheFailedCheckDouble().Reset();
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        TsneSetText(d, 'MaxI', "777");
        // Another part of the program deletes the chosen parameter.
        DerivedParameterManager(*mSample).DeletetSNEParms(SString("Q"));
        return MessageT('Star');
    });
    EXPECT_THROW(tSNEDialog(mPopulation), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "parms[i]");
    // 777 was typed into the window, but SetUp's 60 is still remembered.
    EXPECT_EQ(tSNE_Save_maxIter, 60);   // as before the window opened
    // The report was expected, so it is removed from the double before the test ends.
    TheFailedCheckDouble().Reset();
}
