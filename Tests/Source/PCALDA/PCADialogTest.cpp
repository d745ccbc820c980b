// The principal-component tool on a real file, headless with prepared
// answers: choosing parameters, the variance table and suggested count,
// creating and deleting a series of parameters (exact series names), the
// created values against the projection computed here from the 4096
// channels and the stored specification, and the same values after the
// workspace is saved and opened again. The window is left as
// <build>/screenshots/pca-tool.png.
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/PCALDA/PCADialog.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Parameters/DerivedParameterCommon.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/PCALDA/ReductionToolTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

using reductiontest::Choose;
using reductiontest::Enabled;
using reductiontest::PrepareChoices;
using reductiontest::SetField;
using reductiontest::Visible;

// Chosen in this order, which is also the order of the stored names and of the coefficient
// columns: entry j stands in table column 3 + j, after the number, the share and the cumulative
// share.
const char* const kPDParameters[] = {"FSC-A", "SSC-A", "B515-A", "G560-A"};

std::string PDCell(ReductionToolDialog& dialog, SInt32 row, SInt32 column)
{
    return reductiontest::Cell(dialog.GetRender(), row, column);
}

// One sample and a population of its first two thirds in a workspace of their own. Tests that read
// the file ask HaveFile first, since SetUp returns early without it. The task manager is declared
// before the workspace, so it also outlives it when the members are destroyed.
class PCADialogTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        mWorkspace = std::make_unique<FWorkspace>();
        FSampleNode* node = nullptr;
        mSample = LoadSharedSampleFile("111.fcs", *mWorkspace, node);
        if (mSample == nullptr) return;
        if (mSample->GetGateMgr() == nullptr) mSample->MakeGateMgr();
        // Kept as a number of its own, so it can still be used after the workspace and its sample
        // are gone.
        mEvents = mSample->GetNRows();
        // The first two thirds of the events: a population that is not the
        // whole sample.
        FEventNumberGate* gate = mSample->GetGateMgr()->MakeEventGate();
        // Both bounds belong to the gate: 900 events give 0 to 599, the first 600.
        // ExpectChannelsOfSpec works out the same number to tell who is in the population, so the
        // two expressions have to stay alike.
        gate->SetGateBounds(0, mEvents * 2 / 3 - 1);
        mPopulation = wstree::AddPopulation(node, node, "Early", gate);
    }
    void TearDown() override
    {
        // The workspace goes while the task manager still stands, then the tasks, then the manager
        // if this fixture made it.
        mWorkspace.reset();
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        mTasks.reset();
        AnsweredDialogsTest::TearDown();
    }
    bool HaveFile() const { return mSample != nullptr; }

    // The projection of every event on the stored coefficients, and the
    // channel it gives, computed plainly; checks the parameter against it.
    void ExpectChannelsOfSpec(FSample* sample, const std::string& name, bool populationEnds)
    {
        SCOPED_TRACE(name);
        GParameter* created = sample->FindParmByName(SString(name.c_str()), true);
        ASSERT_NE(created, nullptr);
        PCAParameterSpec spec;
        // The coefficients come from the text stored with the parameter and not from the dialog,
        // so the check also shows that the stored text is enough to get the channels back.
        ASSERT_TRUE(ReadPCAParameterSpec(SString(reductiontest::SpecOf(sample, created).c_str()), spec));
        std::vector<GParameter*> sources;
        for (const SString& n : spec.names) {
            sources.push_back(sample->FindParmByName(n, true));
            // Stops here because the loop below reads through these pointers for every event.
            ASSERT_NE(sources.back(), nullptr);
        }
        const SInt32 early = mEvents * 2 / 3;
        // Starting from plus and minus infinity lets the first event set both ends. The second
        // value may use the first because the declarators are worked out from left to right.
        double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
        SInt32 atLowest = -1, atHighest = -1;
        for (SInt32 e = 0; e < sample->GetNRows(); ++e) {
            double v = 0;
            for (size_t j = 0; j < sources.size(); ++j) v += spec.coefficients[j] * double(sources[j]->Get4096(e));
            // With offset 100 and scale 2 a projection of 150 gives channel 100, and one of 50
            // gives -100, held at 0. Events outside the population can fall beyond either end, so
            // the clamp is needed; it comes before the cast, which then cuts off the fraction.
            const SInt32 want = SInt32(std::clamp((v - spec.offset) * double(spec.scale), 0.0, 4095.0));
            // An ASSERT, so that a wrong formula reports its first event and not all of them.
            ASSERT_EQ(created->GetShort(e), want) << "event " << e;
            // Only events of the population count for the ends. The comma keeps both assignments
            // under the one if, and the strict comparison keeps the first event when several share
            // the extreme.
            if (e < early && v < lowest) lowest = v, atLowest = e;
            if (e < early && v > highest) highest = v, atHighest = e;
        }
        // The checks below hold only when the parameter was computed over the first two thirds; a
        // caller with another population passes false.
        if (!populationEnds) return;
        // The population spreads over the whole range.
        EXPECT_EQ(created->GetShort(atLowest), 0);
        EXPECT_EQ(created->GetShort(atHighest), 4095);
        // The stored offset is the population's lowest projection, which is why that event lands
        // in channel 0.
        EXPECT_DOUBLE_EQ(spec.offset, lowest);
    }

    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<FWorkspace> mWorkspace;
    FSample* mSample = nullptr;
    FPopulationNode* mPopulation = nullptr;
    SInt32 mEvents = 0;
};

}  // namespace

TEST_F(PCADialogTest, OnlyAPopulationOpensTheTool)
{
    EXPECT_FALSE(PCADialog(nullptr).IsOpen());
    if (!HaveFile()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    EXPECT_TRUE(PCADialog(mPopulation).IsOpen());
    // A sample's own node opens the tool as well as a population below it. These dialogs are made
    // and destroyed without Run.
    EXPECT_TRUE(PCADialog(mSample->GetNode()).IsOpen());
    // Nothing was asked: no window ran.
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(PCADialogTest, ComputeShowsTheTableAndCreateMakesTheProjectionOfEachComponent)
{
    if (!HaveFile()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    // Emptied at the start so that the check after computing can tell whether computing wrote to
    // the clipboard.
    TheClipboardDouble().Reset();
    PCADialog dialog(mPopulation);
    ASSERT_TRUE(dialog.IsOpen());
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // The state before a parameter is chosen: nothing to compute, create or delete, and a
        // table of one header row.
        EXPECT_FALSE(Enabled(d, 'Comp'));
        EXPECT_FALSE(Enabled(d, 'Cre8'));
        EXPECT_FALSE(Visible(d, 'Dele'));
        EXPECT_EQ(PDCell(dialog, 0, 0), "Prin Comp");
        EXPECT_EQ(dialog.GetRender().GetNRows(), 1);
        Choose(dialog, d, kPDParameters[0]);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Choose(dialog, d, kPDParameters[1]);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // Looked at before the third choice is made, so it sees two parameters. The next callback
        // sees three and finds Compute on.
        EXPECT_FALSE(Enabled(d, 'Comp')) << "two parameters";
        Choose(dialog, d, kPDParameters[2]);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(Enabled(d, 'Comp')) << "three parameters";
        Choose(dialog, d, kPDParameters[3]);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer(MessageT('Comp'));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(dialog.IsComputed());
        EXPECT_FALSE(Enabled(d, 'Comp'));
        EXPECT_TRUE(Enabled(d, 'Cre8'));
        EXPECT_TRUE(TheClipboardDouble().flavors.empty()) << "only the copy commands fill the clipboard";
        // Header, then one row per component: share and cumulative share of
        // the variance, then the coefficients under the parameters' labels.
        const TSArray<double>& values = dialog.GetEigenvalues();
        // The first index of At is the parameter and the second the component, so a column holds
        // the coefficients of one component.
        const T2DSArray<double>& vectors = dialog.GetEigenvectors();
        EXPECT_EQ(dialog.GetRender().GetNRows(), 5);
        EXPECT_EQ(PDCell(dialog, 0, 1), "%Variance");
        EXPECT_EQ(PDCell(dialog, 0, 2), "Cumulative");
        EXPECT_NE(PDCell(dialog, 0, 3).find("FSC-A"), std::string::npos);
        double sum = 0;
        for (SInt32 k = 0; k < 4; ++k) sum += values[k];
        double cumulative = 0;
        SInt32 suggested = 0;
        for (SInt32 k = 0; k < 4; ++k) {
            // The last value is compared with 0, which also shows that none of the variances is
            // negative.
            EXPECT_GE(values[k], k + 1 < 4 ? values[k + 1] : 0.0) << "largest first";
            cumulative += values[k] / sum;
            // The suggested count is the first that reaches 70 percent of the variance. Shares of
            // 0.5, 0.3, 0.15 and 0.05 add up to 0.5 and then 0.8, so two would be suggested; the
            // test for 0 keeps later components from replacing that.
            if (suggested == 0 && cumulative >= 0.7) suggested = k + 1;
            SString share, total, coefficient;
            share.Assign(100.0 * values[k] / sum, 2);
            total.Assign(100.0 * cumulative, 2);
            // Index 2 is the third parameter, which the table shows in column 3 + 2 = 5.
            coefficient.Assign(vectors.At(2, k), 2);
            EXPECT_EQ(PDCell(dialog, k + 1, 0), std::to_string(k + 1));
            EXPECT_EQ(PDCell(dialog, k + 1, 1), reductiontest::Text(share));
            EXPECT_EQ(PDCell(dialog, k + 1, 2), reductiontest::Text(total));
            EXPECT_EQ(PDCell(dialog, k + 1, 5), reductiontest::Text(coefficient));
        }
        // Trailing zeros are dropped even with two decimals asked for, so the full share reads 100
        // and not 100.00.
        EXPECT_EQ(PDCell(dialog, 4, 2), "100");
        // Each coefficient's cell is tinted blue by its size.
        for (SInt32 k = 0; k < 4; ++k)
            for (SInt32 j = 0; j < 4; ++j) {
                STableCellFormat format{};
                RGBColor tint{};
                dialog.GetRender().GetFormat(k + 1, 3 + j, format);
                dialog.GetRender().GetCurrentBackgroundColor(format, tint);
                // The tint goes in steps of 1/32 and ignores the sign. A coefficient of 0.5 gives
                // 2048 * 16 = 32768, so red and green are 32767. One of 1.0 gives 65536, which is
                // held at 65535 and leaves pure blue; one below 1/32 leaves the cell white.
                const SInt32 lower = std::min<SInt32>(65535, 2048 * SInt32(32.0 * std::fabs(vectors.At(j, k))));
                EXPECT_EQ(tint.red, 65535 - lower) << k << " " << j;
                EXPECT_EQ(tint.green, 65535 - lower) << k << " " << j;
                EXPECT_EQ(tint.blue, 65535);
            }
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('NDim'))->GetValue(), suggested);
        EXPECT_NE(dialog.GetPicturePane()->GetPicture(), nullptr) << "the eigen plot";
        // A count above the parameters makes one parameter per parameter.
        SetField(d, 'NDim', "9");
        SetField(d, 'PNam', "Early");
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "pca-tool.png").string().c_str()));
        return MessageT('Cre8');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // Creating uses the analysis up: the same one cannot be created from twice, and Compute is
        // offered again. Delete shows because the name in the field now has a series.
        EXPECT_FALSE(dialog.IsComputed());
        EXPECT_TRUE(Enabled(d, 'Comp'));
        EXPECT_FALSE(Enabled(d, 'Cre8'));
        EXPECT_TRUE(Visible(d, 'Dele'));
        // The table and the picture stay.
        EXPECT_EQ(dialog.GetRender().GetNRows(), 5);
        EXPECT_NE(dialog.GetPicturePane()->GetPicture(), nullptr);
        return MessageT('Clos');
    });
    dialog.Run();
    const std::vector<std::string> made = reductiontest::NamesStarting(mSample, "PCA ");
    ASSERT_EQ(made, (std::vector<std::string>{"PCA Early 1/4", "PCA Early 2/4", "PCA Early 3/4", "PCA Early 4/4"}));
    // True because the analysis ran over mPopulation, so its ends must land in channels 0 and
    // 4095.
    for (const std::string& name : made) ExpectChannelsOfSpec(mSample, name, true);
    // Each component's coefficients are stored in full.
    PCAParameterSpec spec;
    // The second of four is component index 1, hence column 1 of the eigenvectors below.
    ASSERT_TRUE(ReadPCAParameterSpec(SString(reductiontest::SpecOf(mSample, mSample->FindParmByName(SString("PCA Early 2/4"), false)).c_str()), spec));
    for (SInt32 j = 0; j < 4; ++j) {
        EXPECT_EQ(reductiontest::Text(spec.names[size_t(j)]), kPDParameters[j]);
        // The table shows two decimals; the stored text has to carry nearly the whole precision of
        // a double, or the recomputed channels would drift.
        EXPECT_NEAR(spec.coefficients[size_t(j)], dialog.GetEigenvectors().At(j, 1), 1e-15);
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(PCADialogTest, CreateReplacesOnlyItsOwnSeriesAndDeleteAsksFirst)
{
    if (!HaveFile()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    {
        // The block ends the first dialog before a second one is opened over the same population.
        PCADialog dialog(mPopulation);
        PrepareChoices(dialog, {kPDParameters[0], kPDParameters[1], kPDParameters[2]});
        // Two series whose bases share a beginning; the second made twice.
        for (const char* base : {"Early2", "Early", "Early"}) {
            // Computing is asked for in each round because Create discards the analysis. These
            // answers are queued behind the parameter choices above and are met in that order.
            StDialogHandler::PrepareAnswer(MessageT('Comp'));
            // The base is captured by value: the loop has ended by the time Run calls the
            // function.
            StDialogHandler::PrepareAnswer([base](LWindow& d) {
                SetField(d, 'PNam', base);
                SetField(d, 'NDim', "2");
                return MessageT('Cre8');
            });
        }
        StDialogHandler::PrepareAnswer(MessageT('Clos'));
        dialog.Run();
    }
    // Early was made twice and is here once, so the second run replaced it. Early2 is still there
    // although its name begins with Early.
    const std::vector<std::string> both{"PCA Early 1/2", "PCA Early 2/2", "PCA Early2 1/2", "PCA Early2 2/2"};
    ASSERT_EQ(reductiontest::NamesStarting(mSample, "PCA "), both);

    // A later run: its parameter menu offers measured parameters only.
    PCADialog dialog(mPopulation);
    PrepareChoices(dialog, {kPDParameters[0]});
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // 0 means that the menu has no such item. The parameter does exist in the sample at this
        // point, as the check above showed.
        EXPECT_EQ(dialog.GetParameterMenu()->ItemOfName(SString("PCA Early2 1/2")), 0);
        SetField(d, 'PNam', "Early");
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(Visible(d, 'Dele'));
        return MessageT('Dele');
    });
    // Questions are answered from a queue of their own, apart from the window's answers. The
    // cancel serves the first Delete and the confirm the second, so these two pushes must keep
    // their order.
    TheNotificationDouble().confirmAnswers.Push(kDialogCancelMessage);
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(Visible(d, 'Dele')) << "cancelled";
        EXPECT_EQ(reductiontest::NamesStarting(mSample, "PCA "), both);
        return MessageT('Dele');
    });
    TheNotificationDouble().confirmAnswers.Push(kDialogConfirmMessage);
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_FALSE(Visible(d, 'Dele'));
        EXPECT_EQ(reductiontest::NamesStarting(mSample, "PCA "), (std::vector<std::string>{"PCA Early2 1/2", "PCA Early2 2/2"}));
        EXPECT_EQ(dialog.GetSelectedParms().GetCount(), 1) << "the selection keeps its parameter";
        return MessageT('Clos');
    });
    dialog.Run();
    // Both are from the two Deletes; making Early again in the first dialog asked nothing.
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 2u);
    EXPECT_EQ(TheNotificationDouble().confirmations[0].message,
              "This will delete all PCA parameters with \"Early\" in their ID.  You cannot undo this and will have "
              "to re-create them.");
    EXPECT_EQ(TheNotificationDouble().confirmations[0].confirmName.value_or(""), "Delete");
}

TEST_F(PCADialogTest, AParameterMenuActionDiscardsTheAnalysis)
{
    if (!HaveFile()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    PCADialog dialog(mPopulation);
    PrepareChoices(dialog, {kPDParameters[0], kPDParameters[1], kPDParameters[2], kPDParameters[3]});
    StDialogHandler::PrepareAnswer(MessageT('Comp'));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(dialog.IsComputed());
        // Taking a parameter away.
        Choose(dialog, d, kPDParameters[3]);
        // The parameter was already selected, so choosing it again took it out. The effect is
        // looked at in the next pass.
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_FALSE(dialog.IsComputed());
        EXPECT_EQ(dialog.GetSelectedParms().GetCount(), 3);
        // A change of the selection clears the table and the plot, unlike Create, which leaves
        // both standing. Compute stays on because three parameters remain.
        EXPECT_EQ(dialog.GetRender().GetNRows(), 1) << "header only";
        EXPECT_EQ(dialog.GetPicturePane()->GetPicture(), nullptr);
        EXPECT_FALSE(Enabled(d, 'Cre8'));
        EXPECT_TRUE(Enabled(d, 'Comp'));
        return MessageT('Clos');
    });
    dialog.Run();
}

TEST_F(PCADialogTest, FewerEventsThanParametersAreRefused)
{
    if (!HaveFile()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FEventNumberGate* gate = mSample->GetGateMgr()->MakeEventGate();
    // Both bounds belong to the gate, so 10 to 11 holds two events, fewer than the three
    // parameters chosen below.
    gate->SetGateBounds(10, 11);
    FPopulationNode* two = wstree::AddPopulation(mSample->GetNode(), mSample->GetNode(), "Two", gate);
    PCADialog dialog(two);
    PrepareChoices(dialog, {kPDParameters[0], kPDParameters[1], kPDParameters[2]});
    StDialogHandler::PrepareAnswer(MessageT('Comp'));
    // The refusal leaves the window open with nothing computed, so the loop still needs an answer
    // that closes it.
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        EXPECT_FALSE(dialog.IsComputed());
        return MessageT('Clos');
    });
    dialog.Run();
    // Stops the test if the list is empty, since the next line reads its first entry.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "You need more events to compute.");
}

TEST_F(PCADialogTest, CreatedParametersRecomputeEqualAfterASaveAndReopen)
{
    if (!HaveFile()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    {
        // The dialog is built on a population of the workspace, so the block destroys it before
        // that workspace is reset below.
        PCADialog dialog(mPopulation);
        PrepareChoices(dialog, {kPDParameters[0], kPDParameters[1], kPDParameters[2], kPDParameters[3]});
        StDialogHandler::PrepareAnswer(MessageT('Comp'));
        StDialogHandler::PrepareAnswer([](LWindow& d) {
            SetField(d, 'PNam', "Kept");
            SetField(d, 'NDim', "3");
            return MessageT('Cre8');
        });
        StDialogHandler::PrepareAnswer(MessageT('Clos'));
        dialog.Run();
    }
    const std::vector<std::string> names = reductiontest::NamesStarting(mSample, "PCA Kept ");
    ASSERT_EQ(names.size(), 3u);
    std::map<std::string, std::vector<UInt16>> before;
    for (const std::string& name : names) {
        GParameter* p = mSample->FindParmByName(SString(name.c_str()), true);
        ASSERT_NE(p, nullptr);
        // All events are kept, also those outside the population the analysis was computed over.
        for (SInt32 e = 0; e < mEvents; ++e) before[name].push_back(p->GetShort(e));
    }
    ScratchFolder folder;
    FSSpec binary = folder.Spec("pca.qn"), xml = folder.Spec("pca.xml");
    mWorkspace->DoAESave(binary, '****');
    mWorkspace->SaveAsXML(xml, kDuplicateFileRefuse);
    // Reset before the files are opened, so that the values compared come from the files. mEvents,
    // names and before are copies and stay good; the sample pointer is cleared on the next line.
    mWorkspace.reset();
    mSample = nullptr;
    for (const auto& [spec, kind] : {std::pair{binary, kWorkspaceAppFile}, std::pair{xml, kXMLWorkspaceAppFile}}) {
        SCOPED_TRACE(kind == kWorkspaceAppFile ? "binary" : "XML");
        FSSpec file = spec;
        FWorkspace opened(nullptr);
        opened.FinishCreateSelf(&file, kind, kNoUndoRedoAction);
        ASSERT_EQ(opened.GetSampleMgr()->SampleCount(), 1);
        FSample* sample = opened.GetSampleMgr()->GetSample(1);
        ASSERT_NE(sample, nullptr);
        // Done before the parameters are looked up and their events read. The stored names are
        // compared next, then the values of each one.
        sample->Reload(true);
        EXPECT_EQ(reductiontest::NamesStarting(sample, "PCA Kept "), names);
        for (const std::string& name : names) {
            GParameter* p = sample->FindParmByName(SString(name.c_str()), true);
            ASSERT_NE(p, nullptr) << name;
            SInt32 differ = 0;
            for (SInt32 e = 0; e < mEvents; ++e) differ += p->GetShort(e) != before[name][size_t(e)];
            EXPECT_EQ(differ, 0) << name;
        }
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(PCADialogTest, ALargePopulationStartsWithoutPointsUntilTheyAreAskedFor)
{
    // 600,000 events of three parameters in a sample of the test's own.
    constexpr SInt32 kLarge = 600000;
    // This test builds its own sample and needs no file, so it does not ask HaveFile.
    FWorkspace workspace;
    auto* sample = new FSample(&workspace);
    sample->SetNRows(kLarge);
    for (SInt32 j = 0; j < 3; ++j) {
        auto* p = new GParameter(SString(kPDParameters[j]), SString(), sample);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        sample->AddParameter(p, true);
        p->SetNumEvents(kLarge);
        p->CreateDataArray(kLarge);
        // The multipliers 7, 13 and 19 and the periods 5, 6 and 7 keep the three parameters from
        // being copies of one another. For j = 0, event 3 gives 21 + 291 = 312. The remainder
        // keeps the values below the range of 1024, and the largest product, about 11.4 million,
        // fits in 32 bits.
        for (SInt32 i = 0; i < kLarge; ++i) p->SetShort(i, UInt16((i * (7 + 6 * j) + (i % (5 + j)) * 97) % 1024));
    }
    auto* root = new FSampleNode(sample, SString("Large"), &workspace);
    workspace.GetSampleMgr()->Add(sample);
    PCADialog dialog(root);
    ASSERT_TRUE(dialog.IsOpen());
    PrepareChoices(dialog, {kPDParameters[0], kPDParameters[1], kPDParameters[2]});
    StDialogHandler::PrepareAnswer(MessageT('Comp'));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(dialog.IsComputed());
        // Points are off but the plot is there: the next line finds a picture.
        EXPECT_EQ(d.FindPaneByID('ShPt')->GetValue(), 0) << "the first plot has no points";
        EXPECT_NE(dialog.GetPicturePane()->GetPicture(), nullptr);
        // The click's own message reaches the dialog.
        d.FindPaneByID('ShPt')->SetValue(1);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(d.FindPaneByID('ShPt')->GetValue(), 1) << "asked for again: drawn";
        return MessageT('Clos');
    });
    dialog.Run();
}

TEST_F(PCADialogTest, ClosingTheWindowEndsTheTool)
{
    if (!HaveFile()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    PCADialog dialog(mPopulation);
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    // The close is asked for on the window itself and no 'Clos' is sent, so Run has to return
    // because of the close alone.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        d.AttemptClose();
        return MessageT(msg_Nothing);
    });
    // One more pass ends the loop; a further one would find no answer.
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    dialog.Run();
}

TEST_F(PCADialogTest, CopiesPutTheTableAndThePlotOnTheClipboard)
{
    if (!HaveFile()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    TheClipboardDouble().Reset();
    PCADialog dialog(mPopulation);
    PrepareChoices(dialog, {kPDParameters[0], kPDParameters[1], kPDParameters[2]});
    StDialogHandler::PrepareAnswer(MessageT('Comp'));
    // Two components make a plot whatever count the table suggests.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        SetField(d, 'NDim', "2");
        // The field's own ID goes back as the message, so the dialog deals with the new count
        // before the copy in the next pass.
        return MessageT('NDim');
    });
    StDialogHandler::PrepareAnswer(MessageT('Copy'));
    std::string expected;
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        // Tabs between cells, a carriage return after every row.
        for (SInt32 r = 0; r < dialog.GetRender().GetNRows(); ++r) {
            // The expected text is built from the cells as shown. It starts with "Prin Comp", a
            // tab and "%Variance"; the last cell of a row is followed by the return and not by a
            // tab.
            for (SInt32 c = 0; c < dialog.GetRender().GetNCols(); ++c)
                expected += (c > 0 ? "\t" : "") + PDCell(dialog, r, c);
            expected += "\r";
        }
        std::string text;
        EXPECT_TRUE(TheClipboardDouble().Fetch('TEXT', text));
        EXPECT_EQ(text, expected);
        // Emptied so that the picture found in the next pass can only come from the plot's copy
        // command.
        TheClipboardDouble().Reset();
        return MessageT('CpGr');
    });
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        EXPECT_TRUE(TheClipboardDouble().Has('PICT')) << "the eigen plot";
        return MessageT('Clos');
    });
    dialog.Run();
    // A header and three components make four rows; three leading columns and three coefficients
    // make six.
    EXPECT_EQ(dialog.GetRender().GetNRows(), 4);
    EXPECT_EQ(dialog.GetRender().GetNCols(), 6);
}

// A count of one component still shows the plot (two components, the fewest
// a panel needs), and every coefficient is readable on its tint: light
// numbers on dark cells, dark ones on light cells.
TEST_F(PCADialogTest, OneComponentStillPlotsAndCoefficientsAreReadableOnTheirTint)
{
    if (!HaveFile()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    PCADialog dialog(mPopulation);
    ASSERT_TRUE(dialog.IsOpen());
    PrepareChoices(dialog, {kPDParameters[0], kPDParameters[1], kPDParameters[2], kPDParameters[3]});
    StDialogHandler::PrepareAnswer(MessageT('Comp'));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(dialog.IsComputed());
        SetField(d, 'NDim', "1");
        return MessageT('NDim');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        PicItem* picture = dialog.GetPicturePane()->GetPicture();
        EXPECT_NE(picture, nullptr) << "the eigen plot of one component";
        // An EXPECT does not stop the callback, so the pointer is tested again before it is used.
        if (picture != nullptr) {
            EXPECT_GT(picture->OriginalRect().right - picture->OriginalRect().left, 100);
        }
        SInt32 dark = 0, light = 0;
        // Starts below the header and right of the number and the two shares, so it covers the
        // four by four coefficients.
        for (SInt32 k = 1; k <= 4; ++k)
            for (SInt32 j = 3; j < 7; ++j) {
                SCOPED_TRACE(testing::Message() << k << " " << j);
                STableCellFormat format{};
                RGBColor tint{};
                dialog.GetRender().GetFormat(k, j, format);
                dialog.GetRender().GetCurrentBackgroundColor(format, tint);
                TextTraitsRecord traits{};
                dialog.GetRender().GetTraitsForCell(k, j, traits);
                // Brightness from 0 to 1 with the usual weights for red, green and blue. Pure blue
                // comes to 0.114 and counts as dark; red and green at half strength with full blue
                // come to about 0.557 and count as light.
                const double luma = (0.299 * tint.red + 0.587 * tint.green + 0.114 * tint.blue) / 65535.0;
                const double text = (0.299 * traits.color.red + 0.587 * traits.color.green + 0.114 * traits.color.blue) / 65535.0;
                // On a background of 0.557 the text may be at most 0.107, since nothing is
                // brighter than 1. A middle grey would fail on cells of either kind.
                EXPECT_GE(std::fabs(luma - text), 0.45) << "background " << luma << ", text " << text;
                // The conditional picks one of the two counters and the increment works on that
                // variable. Both have to end above 0, or one of the two text colours would have
                // gone untested.
                ++(luma < 0.5 ? dark : light);
            }
        EXPECT_GT(dark, 0) << "the file gives some large coefficients";
        EXPECT_GT(light, 0);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "pca-tool-one-component.png").string().c_str()));
        return MessageT('Clos');
    });
    dialog.Run();
}
