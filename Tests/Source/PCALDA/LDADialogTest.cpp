// The discriminant tool headless with prepared answers, over two real
// single-stain controls (the FL1 and the FL2 one of a compensation set),
// each with a gated population: the population list and what it takes from
// outline drops, the list editing keys, computing and the table, parameters
// made alike in both samples and the same values after the workspace is
// saved and opened again, and the copy of a stored series' coefficients.
// The window is left as <build>/screenshots/lda-tool.png.
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/PCALDA/LDADialog.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/PCALDA/LDAAnalysis.h"
#include "Source/UI/PCALDA/LDANodeList.h"
#include "Source/Data/Parameters/DerivedParameterCommon.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/PCALDA/ReductionToolTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/NodeDragSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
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

// The order matters: the tests pick these by index, and the result table puts the coefficient of
// entry j in column 2 + j, after the number and the ratio. FL2-H is therefore the heading of
// column 2 and FL4-H's coefficient stands in column 3.
const char* const kLDTParameters[] = {"FL2-H", "FL4-H", "FSC-H"};

// Returns the stored specification as text, so that two samples can be compared with a plain
// string comparison. The lookup passes false; the tests that go on to read event values pass true.
std::string LDTSpecOf(FSample* sample, const char* name)
{
    return reductiontest::SpecOf(sample, sample->FindParmByName(SString(name), false));
}

// Two samples in one workspace, each with a population of its first half. The sample, node and
// population pointers are plain ones into that workspace and must not be used once it is reset. A
// test that needs the files asks HaveFiles first, because SetUp stops early when one is missing.
class LDADialogTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        // A task manager that is already there is used as it is; mTasks then stays empty and
        // TearDown leaves that manager standing.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        mWorkspace = std::make_unique<FWorkspace>();
        for (int i = 0; i < 2; ++i) {
            const char* file = i == 0 ? "compensation/060909.002" : "compensation/060909.003";
            mSamples[i] = LoadSharedSampleFile(file, *mWorkspace, mNodes[i]);
            // Returning here leaves this pointer and the later ones null, which is what HaveFiles
            // looks at. The test body still runs, so it has to do the skipping itself.
            if (mSamples[i] == nullptr) return;
            // The gate is made through the sample's gate manager, so there has to be one before
            // the next step.
            if (mSamples[i]->GetGateMgr() == nullptr) mSamples[i]->MakeGateMgr();
            // The first half of the events.
            FEventNumberGate* gate = mSamples[i]->GetGateMgr()->MakeEventGate();
            // The bounds are zero-based and both belong to the gate: 5001 events give 0 to 2499,
            // which is 2500 events or GetNRows() / 2, the count that the list test expects in the
            // Events column.
            gate->SetGateBounds(0, mSamples[i]->GetNRows() / 2 - 1);
            mPops[i] = wstree::AddPopulation(mNodes[i], mNodes[i], i == 0 ? "FL1 half" : "FL2 half", gate);
        }
    }
    void TearDown() override
    {
        // The workspace goes first, while the task manager still exists; then the remaining tasks,
        // and the manager last. A test may have reset the workspace already, in which case this
        // does nothing.
        mWorkspace.reset();
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        mTasks.reset();
        AnsweredDialogsTest::TearDown();
    }
    bool HaveFiles() const { return mSamples[0] != nullptr && mSamples[1] != nullptr; }

    // Computes over both populations and the second half of the first
    // sample (three classes, two discriminants) and creates the series of
    // base with count discriminants; table checks in check.
    void ComputeAndCreate(const char* base, const char* count,
                          std::function<void(LDADialog&, LWindow&)> check = nullptr)
    {
        // The third population is made at the first call and used again by later ones, so repeated
        // calls do not pile up populations in the outline. It starts at GetNRows() / 2, the event
        // after the last one of the first half, so the two classes of this sample share no event.
        if (mRest == nullptr) {
            FEventNumberGate* gate = mSamples[0]->GetGateMgr()->MakeEventGate();
            gate->SetGateBounds(mSamples[0]->GetNRows() / 2, mSamples[0]->GetNRows() - 1);
            mRest = wstree::AddPopulation(mNodes[0], mNodes[0], "FL1 rest", gate);
        }
        FAnalysisNode* nodes[] = {mPops[0], mPops[1], mRest};
        LDADialog dialog(nodes, 3);
        // A failed ASSERT leaves this helper but not the test that called it; the caller goes on
        // to its own checks.
        ASSERT_TRUE(dialog.IsOpen());
        PrepareChoices(dialog, {kLDTParameters[0], kLDTParameters[1], kLDTParameters[2]});
        // Prepared answers are used up in the order they are queued, one for each pass of the
        // dialog's loop. A callback therefore sees the window as the answer before it left it:
        // here the next one finds the computed result.
        StDialogHandler::PrepareAnswer(MessageT('Comp'));
        // The references stay good because the callback runs inside Run, before this function
        // returns. The check comes before the fields are changed, so it sees the window as
        // computing left it.
        StDialogHandler::PrepareAnswer([&, base, count](LWindow& d) {
            if (check) check(dialog, d);
            SetField(d, 'PNam', base);
            SetField(d, 'NDim', count);
            return MessageT('Cre8');
        });
        StDialogHandler::PrepareAnswer(MessageT('Clos'));
        dialog.Run();
    }

    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<FWorkspace> mWorkspace;
    FSample* mSamples[2] = {nullptr, nullptr};
    FSampleNode* mNodes[2] = {nullptr, nullptr};
    FPopulationNode* mPops[2] = {nullptr, nullptr};
    FPopulationNode* mRest = nullptr;
};

}  // namespace

TEST_F(LDADialogTest, OnlyPopulationsOpenTheToolAndTheSelectionRuleTakesTwoToFive)
{
    // These checks need no sample, so they stand before the test for the files and run without
    // them.
    EXPECT_FALSE(LDADialog(nullptr, 0).IsOpen());
    // A selection of two to five opens the tool with that many; every other count in the table,
    // nothing selected included, falls back to one. Six gives 1, not 5: the selection is not cut
    // down to the limit.
    const struct { long selected, opened; } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}, {6, 1}};
    for (const auto& c : cases) EXPECT_EQ(LDADialog::SelectionCountToOpen(c.selected), c.opened) << c.selected;
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    // The null entry is passed over and a sample's own node counts as a population, so three
    // entries make two classes and mNodes[1] moves up to index 1.
    FAnalysisNode* nodes[] = {nullptr, mPops[0], mNodes[1]};
    LDADialog dialog(nodes, 3);
    ASSERT_TRUE(dialog.IsOpen());
    ASSERT_EQ(dialog.GetPopulations().size(), 2u);
    EXPECT_EQ(dialog.GetPopulations()[1], mNodes[1]);
}

TEST_F(LDADialogTest, TheListShowsSamplesOnlyWhenTheyDiffer)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    // Both nodes belong to the first sample, so there is no Sample column and the name is in
    // column 0. With nodes of two samples, further down, the same name moves to column 1.
    FAnalysisNode* same[] = {mPops[0], mNodes[0]};
    LDADialog one(same, 2);
    LDANodeList& list = *one.GetList();
    ASSERT_EQ(list.GetNRows(), 3);
    EXPECT_EQ(reductiontest::Cell(list, 0, 0), "Subset");
    EXPECT_EQ(reductiontest::Cell(list, 0, 1), "Events");
    EXPECT_EQ(reductiontest::Cell(list, 1, 0), "FL1 half");
    EXPECT_EQ(reductiontest::Cell(list, 1, 1), std::to_string(mSamples[0]->GetNRows() / 2));
    EXPECT_EQ(reductiontest::Cell(list, 2, 1), std::to_string(mSamples[0]->GetNRows()));

    FAnalysisNode* both[] = {mPops[0], mNodes[1]};
    LDADialog two(both, 2);
    LDANodeList& list2 = *two.GetList();
    EXPECT_EQ(reductiontest::Cell(list2, 0, 0), "Sample");
    EXPECT_EQ(reductiontest::Cell(list2, 0, 1), "Subset");
    EXPECT_EQ(reductiontest::Cell(list2, 1, 0), "compensation/060909.002");
    EXPECT_EQ(reductiontest::Cell(list2, 1, 1), "FL1 half");
    EXPECT_EQ(reductiontest::Cell(list2, 2, 1), "") << "a sample node is its own subset";
    // Each row in its class's colour, the header in bold.
    EXPECT_EQ(list2.GetRowTextTraits(0).style, 1);
    for (SInt32 r = 1; r <= 2; ++r) {
        // Row 0 is the header, so row r takes colour r - 1 of the sequence: FL1 half in row 1 has
        // entry 0.
        const RGBColor c = list2.GetRowTextTraits(r).color;
        EXPECT_TRUE(c.red == kRGBColorSequence2[r - 1].red && c.green == kRGBColorSequence2[r - 1].green &&
                    c.blue == kRGBColorSequence2[r - 1].blue)
            << r;
    }
}

TEST_F(LDADialogTest, DropsListTreesOfThisProcessOnly)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FAnalysisNode* nodes[] = {mPops[0]};
    LDADialog dialog(nodes, 1);
    LDANodeList& list = *dialog.GetList();
    auto count = [&] { return dialog.GetPopulations().size(); };

    // A sample brings itself and every population below it; a population
    // dropped again is another class.
    DropNodeRecords(list, {mNodes[1], mPops[0]}, 'Flv2');
    // One population was there at the start; the sample node adds itself and its FL2 half, and the
    // FL1 half comes in a second time: 1 + 2 + 1 = 4. The next lines fix the order, a sample
    // before what lies below it.
    ASSERT_EQ(count(), 4u);
    EXPECT_EQ(dialog.GetPopulations()[1], mNodes[1]);
    EXPECT_EQ(dialog.GetPopulations()[2], mPops[1]);
    EXPECT_EQ(dialog.GetPopulations()[3], mPops[0]);

    // Another process's record names nothing here.
    SCarriedDrag carried;
    carried.originMark = "elsewhere";
    DragInfoRec record;
    InitDragInfoRec(record);
    // The record names a population that exists in this workspace, so a list that took it despite
    // the foreign origin would grow to five. The count below would show that.
    SetDragNode(record, mPops[1]);
    carried.flavors.push_back(SCarriedFlavor{1, 'Flv3', 0, std::string(reinterpret_cast<char*>(&record), 40)});
    Boolean isNew = false;
    DragRef foreign = ReceiveCarriedDrag(carried, isNew);
    list.DoDragReceive(foreign);
    EXPECT_EQ(count(), 4u);

    // An item without a node record ends the drop there.
    DragRef drag = nullptr;
    NewDrag(&drag);
    AddDragItemFlavor(drag, 1, 'TEXT', "x", 1, 0);
    // The second item is a usable record placed after the unusable one. If the list skipped the
    // bad item instead of stopping there, the count would become five.
    AddDragItemFlavor(drag, 2, 'Flv3', &record, sizeof record, 0);
    list.DoDragReceive(drag);
    DisposeDrag(drag);
    EXPECT_EQ(count(), 4u);

    // More than 20 items ask first; "Don't Add" adds none.
    std::vector<TwistListNode*> many(25, mPops[1]);
    // The button that confirms is "Don't Add", so the meaning is turned round: a confirm leaves
    // the list at 4, while a cancel lets all 25 in, 4 + 25 = 29. The answer is pushed before the
    // drop because the question comes up during it.
    TheNotificationDouble().confirmAnswers.Push(kDialogConfirmMessage);
    DropNodeRecords(list, many, 'Flv3');
    EXPECT_EQ(count(), 4u);
    TheNotificationDouble().confirmAnswers.Push(kDialogCancelMessage);
    DropNodeRecords(list, many, 'Flv3');
    EXPECT_EQ(count(), 29u);
    // Two questions in the whole test: the smaller drops above asked nothing.
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 2u);
    EXPECT_EQ(TheNotificationDouble().confirmations[0].confirmName.value_or(""), "Don't Add");
}

// A drag let go over the list (the window system finds the drop area under
// the point) lists what it carries, as a drop in any other node list does.
TEST_F(LDADialogTest, ADragLetGoOverTheListIsTaken)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FAnalysisNode* nodes[] = {mPops[0]};
    LDADialog dialog(nodes, 1);
    LDANodeList& list = *dialog.GetList();
    // The drop is found by its place on the screen, so the window has to be showing and in front
    // before the drag is delivered.
    dialog.GetDialog()->Show();
    dialog.GetDialog()->Select();
    Rect frame;
    ASSERT_TRUE(list.CalcPortFrameRect(frame));
    // A Point holds the vertical coordinate first, hence top and bottom before left and right. The
    // middle of the frame keeps clear of the edges; the next line turns it from port into global
    // coordinates, which the delivery works in.
    Point where = {static_cast<SInt16>((frame.top + frame.bottom) / 2), static_cast<SInt16>((frame.left + frame.right) / 2)};
    list.PortToGlobalPoint(where);
    DragRef drag = NewWorkspaceNodesDrag({mPops[1]}, mWorkspace.get());
    // Asking whether the list accepts the drag and letting it go are separate steps, as in a real
    // drag. The drag belongs to the test and is disposed of after both.
    EXPECT_TRUE(DeliverDragOver(drag, where)) << "the list refuses the outline's population";
    EXPECT_EQ(DeliverDrop(drag, where), noErr);
    DisposeDrag(drag);
    ASSERT_EQ(dialog.GetPopulations().size(), 2u);
    EXPECT_EQ(dialog.GetPopulations()[1], mPops[1]);
}

TEST_F(LDADialogTest, DeleteKeysRemoveOnlyOneSelectedPopulation)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FAnalysisNode* nodes[] = {mPops[0], mPops[1], mNodes[1]};
    LDADialog dialog(nodes, 3);
    LDANodeList& list = *dialog.GetList();
    EventRecord key{};
    // The cases build on each other. Removing row 2 of three leaves FL1 half in row 1, which the
    // last case then removes, so the order cannot be changed without new counts. 8 is the
    // backspace character and 127 the delete character.
    const struct { SInt32 selectRow; char key; size_t left; } cases[] = {
        {-1, 8, 3},    // nothing selected
        {0, 127, 3},   // the header
        {2, 127, 2},   // FL2 half
        {1, 8, 1},     // FL1 half
    };
    for (const auto& c : cases) {
        // Without this the header chosen by one case would still be selected in the next, and that
        // case would no longer have a single row selected.
        list.ClearAllSelections(false);
        // The qualified name calls the base table's version directly, past any override in the
        // list class.
        if (c.selectRow >= 0) list.SStringTableByRow::SetRowSelected(c.selectRow, true, true);
        key.message = UInt8(c.key);
        // The result is false even when a row was removed, so it does not tell whether the key did
        // anything; the number of populations does.
        EXPECT_FALSE(list.HandleKeyPress(key));
        EXPECT_EQ(dialog.GetPopulations().size(), c.left) << c.selectRow;
    }
    EXPECT_EQ(dialog.GetPopulations()[0], mNodes[1]);
    EXPECT_EQ(list.GetNRows(), 2);
}

TEST_F(LDADialogTest, ComputeShowsRatiosAndCreateWritesOneSpecIntoEachSample)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FAnalysisNode* nodes[] = {mPops[0]};
    LDADialog dialog(nodes, 1);
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(Visible(d, 'Htxt')) << "one population";
        Choose(dialog, d, kLDTParameters[0]);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Choose(dialog, d, kLDTParameters[1]);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // Two parameters are chosen by now, so the missing second class is what keeps Compute off.
        // Dropping one here turns it on in the next pass, before the third parameter is added.
        EXPECT_FALSE(Enabled(d, 'Comp')) << "one population";
        DropNodeRecords(*dialog.GetList(), {mPops[1]}, 'Flv3');
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_FALSE(Visible(d, 'Htxt'));
        EXPECT_TRUE(Enabled(d, 'Comp'));
        Choose(dialog, d, kLDTParameters[2]);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer(MessageT('Comp'));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(Enabled(d, 'Cre8'));
        EXPECT_FALSE(Enabled(d, 'Comp'));
        // An ASSERT cannot be used in a callback that returns a message, so the failure is
        // recorded and the window closed. The lines below read the result and need one to exist.
        if (!dialog.IsComputed()) {
            ADD_FAILURE() << "not computed";
            return MessageT('Clos');
        }
        // Two classes have one discriminant, whatever the parameters.
        const SStringTableRender& table = dialog.GetRender();
        EXPECT_EQ(table.GetNRows(), 2);
        EXPECT_EQ(dialog.GetDiscriminants().GetColumns(), 1);
        EXPECT_EQ(reductiontest::Cell(table, 0, 0), "Disc #");
        EXPECT_EQ(reductiontest::Cell(table, 0, 1), "Var. Ratio");
        EXPECT_NE(reductiontest::Cell(table, 0, 2).find("FL2-H"), std::string::npos);
        std::vector<double> ratios;
        for (SInt32 k = 0; k < 1; ++k) {
            // VarianceReduction is a fraction and the table shows percent: 0.25 stands there as
            // 25. The expected text goes through the same Assign with two decimals, so both sides
            // are rounded alike.
            ratios.push_back(100.0 * dialog.VarianceReduction(k));
            SString ratio, coefficient;
            ratio.Assign(ratios.back(), 2);
            // In the discriminants the row is the parameter and the column the discriminant. Row 1
            // is the second parameter, shown in table column 3.
            coefficient.Assign(dialog.GetDiscriminants().At(1, k), 2);
            EXPECT_EQ(reductiontest::Cell(table, k + 1, 0), std::to_string(k + 1));
            EXPECT_EQ(reductiontest::Cell(table, k + 1, 1), reductiontest::Text(ratio));
            EXPECT_EQ(reductiontest::Cell(table, k + 1, 3), reductiontest::Text(coefficient));
        }
        // The stains separate the controls: the first discriminant leaves
        // little of its variance within the classes.
        EXPECT_LT(ratios[0], 50.0);
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('NDim'))->GetValue(), 1);
        EXPECT_EQ(dialog.GetPicturePane()->GetPicture(), nullptr) << "no pair of discriminants to plot";
        // Both halves are counted in full, so the computation took the gated events of both
        // samples and not all their events.
        EXPECT_EQ(dialog.GetEventRows(), mSamples[0]->GetNRows() / 2 + mSamples[1]->GetNRows() / 2);
        SetField(d, 'PNam', "Stain");
        SetField(d, 'NDim', "2");
        return MessageT('Cre8');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_FALSE(dialog.IsComputed());
        EXPECT_TRUE(Visible(d, 'Dele'));
        return MessageT('Clos');
    });
    dialog.Run();
    // Asked for two, the one discriminant there is.
    for (FSample* sample : mSamples)
        EXPECT_EQ(reductiontest::NamesStarting(sample, "LDA "), (std::vector<std::string>{"LDA Stain 1/1"}));
    const std::string spec = LDTSpecOf(mSamples[0], "LDA Stain 1/1");
    // Checked first because two empty texts would also compare equal.
    EXPECT_FALSE(spec.empty());
    EXPECT_EQ(spec, LDTSpecOf(mSamples[1], "LDA Stain 1/1"));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// Three single-stain controls over four parameters: k classes have at most
// k - 1 discriminants, each separating the classes; the plot shows their
// one pair and asking for more makes only those.
TEST_F(LDADialogTest, ThreeClassesHaveAtMostTwoDiscriminants)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FSampleNode* thirdNode = nullptr;
    FSample* third = LoadSharedSampleFile("compensation/060909.004", *mWorkspace, thirdNode);
    if (third == nullptr) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    if (third->GetGateMgr() == nullptr) third->MakeGateMgr();
    FEventNumberGate* gate = third->GetGateMgr()->MakeEventGate();
    gate->SetGateBounds(0, third->GetNRows() / 2 - 1);
    FPopulationNode* fl4 = wstree::AddPopulation(thirdNode, thirdNode, "FL4 half", gate);

    FAnalysisNode* nodes[] = {mPops[0], mPops[1], fl4};
    LDADialog dialog(nodes, 3);
    PrepareChoices(dialog, {kLDTParameters[0], kLDTParameters[1], kLDTParameters[2], "SSC-H"});
    StDialogHandler::PrepareAnswer(MessageT('Comp'));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        if (!dialog.IsComputed()) {
            ADD_FAILURE() << "not computed";
            return MessageT('Clos');
        }
        const SStringTableRender& table = dialog.GetRender();
        EXPECT_EQ(table.GetNRows(), 3);
        // Rows follow the four parameters and columns the classes less one: 3 - 1 = 2. The table
        // above has one row more, for its header.
        EXPECT_EQ(dialog.GetDiscriminants().GetRows(), 4);
        EXPECT_EQ(dialog.GetDiscriminants().GetColumns(), 2);
        // A discriminant that exists leaves part of its variance between
        // the classes.
        for (SInt32 k = 0; k < 2; ++k) EXPECT_LT(dialog.VarianceReduction(k), 0.99) << k;
        EXPECT_LE(dynamic_cast<LEditField*>(d.FindPaneByID('NDim'))->GetValue(), 2);
        EXPECT_NE(dialog.GetPicturePane()->GetPicture(), nullptr) << "the eigen plot";
        SetField(d, 'PNam', "Three");
        // Four are asked for and two exist, so the names below end in 1/2 and 2/2. The picture is
        // taken after the fields are filled and before Create, while the result is still showing.
        SetField(d, 'NDim', "4");
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "lda-tool.png").string().c_str()));
        return MessageT('Cre8');
    });
    StDialogHandler::PrepareAnswer(MessageT('Clos'));
    dialog.Run();
    for (FSample* sample : {mSamples[0], mSamples[1], third})
        EXPECT_EQ(reductiontest::NamesStarting(sample, "LDA "),
                  (std::vector<std::string>{"LDA Three 1/2", "LDA Three 2/2"}));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(LDADialogTest, CreateReplacesTheSeriesInEverySampleAndDeleteAsks)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    // The first call asks for three but three classes give two, so it already makes S 1/2 and S
    // 2/2. The third call has to replace those, not add a second pair, and must leave S2 alone
    // although that name also begins with S.
    ComputeAndCreate("S", "3");
    ComputeAndCreate("S2", "1");
    ComputeAndCreate("S", "2");
    for (FSample* sample : mSamples)
        EXPECT_EQ(reductiontest::NamesStarting(sample, "LDA "), (std::vector<std::string>{"LDA S 1/2", "LDA S 2/2", "LDA S2 1/1"}));

    // Nothing is computed in this second dialog: deleting goes by the name in the field. The name
    // is set in one pass and the button looked at in the next, after the dialog has had its turn.
    FAnalysisNode* nodes[] = {mPops[0], mPops[1]};
    LDADialog dialog(nodes, 2);
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        SetField(d, 'PNam', "S");
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(Visible(d, 'Dele'));
        return MessageT('Dele');
    });
    TheNotificationDouble().confirmAnswers.Push(kDialogConfirmMessage);
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_FALSE(Visible(d, 'Dele'));
        return MessageT('Clos');
    });
    dialog.Run();
    for (FSample* sample : mSamples)
        EXPECT_EQ(reductiontest::NamesStarting(sample, "LDA "), (std::vector<std::string>{"LDA S2 1/1"}));
    // One question covers both samples, and replacing the series S earlier asked none.
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().confirmations[0].message,
              "This will delete all LDA parameters with \"S\" in their ID.  You cannot undo this and will have "
              "to re-create them.");
}

TEST_F(LDADialogTest, APopulationDeletedInTheOutlineLeavesTheList)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    // The same population is listed twice on purpose: deleting it has to take out both rows, which
    // leaves one of three.
    FAnalysisNode* nodes[] = {mPops[0], mPops[1], mPops[0]};
    LDADialog dialog(nodes, 3);
    PrepareChoices(dialog, {kLDTParameters[0], kLDTParameters[1]});
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        mPops[0]->Delete();   // as the outline's Delete key does while the tool is open
        // The node is gone after Delete, so the fixture's pointer to it is cleared. Compute is
        // sent in the same pass, so the tool meets that message with a list that held the deleted
        // node.
        mPops[0] = nullptr;
        return MessageT('Comp');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(dialog.GetPopulations(), std::vector<FPopulationNode*>{mPops[1]});
        EXPECT_EQ(dialog.GetList()->GetNRows(), 2);
        EXPECT_FALSE(dialog.IsComputed());
        EXPECT_FALSE(Enabled(d, 'Comp')) << "one class left";
        EXPECT_TRUE(Visible(d, 'Htxt'));
        return MessageT('Clos');
    });
    dialog.Run();
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}

TEST_F(LDADialogTest, ClosingTheWindowEndsTheTool)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FAnalysisNode* nodes[] = {mPops[0], mPops[1]};
    LDADialog dialog(nodes, 2);
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        // In PowerPlant a window about to close asks its supercommander through this call. False
        // keeps the window from being removed under the running loop; the tool ends the loop
        // itself.
        EXPECT_FALSE(dialog.AllowSubRemoval(nullptr));
        return MessageT(msg_Nothing);
    });
    // The next message that is none of the tool's ends the loop.
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    dialog.Run();
}

TEST_F(LDADialogTest, CreatedParametersRecomputeEqualAfterASaveAndReopen)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    ComputeAndCreate("Kept", "2");
    // Keyed by sample index and name, such as "0LDA Kept 1/2", because both samples hold
    // parameters of the same names.
    std::map<std::string, std::vector<UInt16>> before;
    for (int i = 0; i < 2; ++i)
        for (const char* name : {"LDA Kept 1/2", "LDA Kept 2/2"}) {
            GParameter* p = mSamples[i]->FindParmByName(SString(name), true);
            ASSERT_NE(p, nullptr);
            for (SInt32 e = 0; e < mSamples[i]->GetNRows(); ++e) before[std::to_string(i) + name].push_back(p->GetShort(e));
        }
    ScratchFolder folder;
    FSSpec binary = folder.Spec("lda.qn"), xml = folder.Spec("lda.xml");
    mWorkspace->DoAESave(binary, '****');
    mWorkspace->SaveAsXML(xml, kDuplicateFileRefuse);
    // The values are copied and both files written by now. The workspace goes before either file
    // is opened, so the comparison rests on what was saved; mSamples must not be read from here
    // on.
    mWorkspace.reset();
    for (const auto& [spec, kind] : {std::pair{binary, kWorkspaceAppFile}, std::pair{xml, kXMLWorkspaceAppFile}}) {
        SCOPED_TRACE(kind == kWorkspaceAppFile ? "binary" : "XML");
        // The loop's spec is const, while the open call gets the address of one it may change.
        FSSpec file = spec;
        FWorkspace opened(nullptr);
        opened.FinishCreateSelf(&file, kind, kNoUndoRedoAction);
        ASSERT_EQ(opened.GetSampleMgr()->SampleCount(), 2);
        for (int i = 0; i < 2; ++i) {
            // GetSample counts from 1, the fixture's arrays from 0.
            FSample* sample = opened.GetSampleMgr()->GetSample(i + 1);
            ASSERT_NE(sample, nullptr);
            sample->Reload(true);
            for (const char* name : {"LDA Kept 1/2", "LDA Kept 2/2"}) {
                GParameter* p = sample->FindParmByName(SString(name), true);
                ASSERT_NE(p, nullptr) << name;
                const std::vector<UInt16>& want = before[std::to_string(i) + name];
                // Guards the indexing below. A key missing from the map would give an empty list
                // here and fail this check instead of reading past its end.
                ASSERT_EQ(SInt32(want.size()), sample->GetNRows());
                // Differences are counted so that a failure prints one line for a parameter, not
                // one for each event.
                SInt32 differ = 0;
                for (SInt32 e = 0; e < sample->GetNRows(); ++e) differ += p->GetShort(e) != want[size_t(e)];
                EXPECT_EQ(differ, 0) << i << " " << name;
            }
        }
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(LDADialogTest, CopyEigenvectorPutsTheChosenSeriesOnTheClipboard)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FSample* sample = mSamples[0];
    DerivedParameterManager dp(*sample);
    // Makes a record from the specification, adds it and then disposes of it: the record stays the
    // caller's even after it was added.
    auto add = [&](const char* name, const char* spec) {
        SString text(spec), n(name), label;
        char* record = dp.CreatePCAParameterSpec(text, n, label, false, 4096, 0.0, 0.0f, 1.0f);
        ASSERT_NE(dp.AddNewDerivedParm(record), kDPNotAdded) << name;
        DisposeDPRecord(record);
    };
    LDADialog::CopyEigenvector(nullptr);
    LDADialog::CopyEigenvector(sample);
    EXPECT_TRUE(TheClipboardDouble().flavors.empty()) << "no series";

    // After four leading fields the specification holds pairs of parameter name and coefficient.
    // The base has a space in it, so its end has to be found before the "1/2" and not at the first
    // space.
    add("LDA two words 1/2", "1\t2\t0\t1\tFL1-H\t0.5\tFL2-H\t-0.25\t");
    add("LDA two 1/1", "1\t1\t0\t1\tFL1-H\t3\t");   // another base that shares the beginning
    add("LDA two words 2/2", "1\t2\t0\t1\tFL1-H\t1e-3\tFL2-H\t2\t");
    // One series of each base: asked which.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<SPopupMenu*>(d.FindPaneByID('AskM'))->SetValue(2);   // the first series
        return MessageT('Okay');
    });
    LDADialog::CopyEigenvector(sample);
    std::string text;
    ASSERT_TRUE(TheClipboardDouble().Fetch('TEXT', text));
    // The rows are the members of the chosen series and nothing from "LDA two". The coefficients
    // come out as they were stored: 1e-3 is not rewritten as 0.001.
    EXPECT_EQ(text, "Parameter #\tFL1-H\tFL2-H\r1\t0.5\t-0.25\r2\t1e-3\t2\r");

    // A cancel copies nothing.
    TheClipboardDouble().Reset();
    // The clipboard was emptied just before, so finding it empty afterwards shows that the cancel
    // wrote nothing.
    StDialogHandler::PrepareAnswer(MessageT('Cncl'));
    LDADialog::CopyEigenvector(sample);
    EXPECT_TRUE(TheClipboardDouble().flavors.empty());

    // A single series is copied without a question.
    DerivedParameterManager(*mSamples[1]).DeleteLDAParms(SString());
    DerivedParameterManager dp1(*mSamples[1]);
    // A series named PCA is copied by the same command. No dialog answer is prepared for this
    // call, since a single series brings up no question.
    SString spec("1\t1\t0\t1\tFSC-H\t-7\t"), name("PCA P 1/1"), label;
    char* record = dp1.CreatePCAParameterSpec(spec, name, label, false, 4096, 0.0, 0.0f, 1.0f);
    ASSERT_NE(dp1.AddNewDerivedParm(record), kDPNotAdded);
    DisposeDPRecord(record);
    LDADialog::CopyEigenvector(mSamples[1]);
    ASSERT_TRUE(TheClipboardDouble().Fetch('TEXT', text));
    EXPECT_EQ(text, "Parameter #\tFSC-H\r1\t-7\r");
}
