// Numbers in the workspace window after a change that blanks them: a gate
// pasted or dropped onto other samples and groups, and a statistic whose
// parameter is rewritten, show their values again once the queued tasks
// have run, without a Compute.
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/TestHelpers.h"

#include <string>
#include <vector>

namespace {

constexpr UInt8 kRecalcFrequencyColumn = 2;  // also a statistic row's value
constexpr UInt8 kRecalcCountColumn = 3;

class WorkspaceRecalculationTest : public QyntelAppFixture {
protected:
    // A rectangle on FSC-H and SSC-H (raw grid points) under the sample.
    static FPopulationNode* RectanglePopulation(FSample* s, const char* name)
    {
        FPopulationNode* node = wstree::AddSampleGate(s, s->GetNode(), name, "FSC-H", "SSC-H",
                                                      {{20, 30}, {20, 200}, {150, 200}, {150, 30}}, false);
        return node;
    }

    static FPopulationNode* ChildPopulation(FAnalysisNode* parent, const char* name)
    {
        return dynamic_cast<FPopulationNode*>(wstree::ChildNamed(parent, name));
    }

    static std::string Cell(TwistListNode* node, UInt8 kind)
    {
        SString out;
        node->GetDisplayColumn(ColumnOfType(kind, "", 0, 80), out, 0, false, nullptr);
        return Str(out);
    }

    // What the event loop does between events: the queued tasks run.
    static void RunQueuedTasks()
    {
        for (int pass = 0; pass < 50 && gTaskManager->TaskCount() > 0; ++pass) gTaskManager->DoTasks(false);
    }

    FSample* SampleNamed(FWorkspace* ws, const char* file)
    {
        FSampleTwistWidget* pane = ws->GetSampleWidget();
        for (SInt32 r = 0; r < pane->CountRows(); ++r)
            if (auto* node = dynamic_cast<FSampleNode*>(pane->NodeAtRow(r))) {
                SString name;
                node->GetSample()->GetFileName(name);
                if (Str(name) == file) return node->GetSample();
            }
        return nullptr;
    }

    // The same rectangle gated on the sample itself: the count a copy must show.
    static SInt32 ReferenceCount(FSample* s)
    {
        FPopulationNode* reference = RectanglePopulation(s, "Reference");
        reference->ComputePopulationGates();
        const SInt32 count = reference->Count(false);
        reference->Delete();
        return count;
    }
};

}  // namespace

TEST_F(WorkspaceRecalculationTest, PastedAndGroupDroppedGatesShowTheirNumbersOnceTheTasksRan)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs", "3FITC_4PE_004.fcs", "compensation/060909.002"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSample* source = SampleNamed(ws, "Data001.fcs");
    FSample* pasted = SampleNamed(ws, "3FITC_4PE_004.fcs");
    FSample* grouped = SampleNamed(ws, "060909.002");
    ASSERT_TRUE(source != nullptr && pasted != nullptr && grouped != nullptr);
    const SInt32 pastedExpected = ReferenceCount(pasted);
    const SInt32 groupedExpected = ReferenceCount(grouped);
    ASSERT_GT(pastedExpected, 0);
    ASSERT_GT(groupedExpected, 0);
    RunQueuedTasks();

    FPopulationNode* lymph = RectanglePopulation(source, "Lymphocytes");
    lymph->ComputePopulationGates();
    ASSERT_GT(lymph->Count(false), 0);

    // Edit > Copy on the population, Edit > Paste on the other sample's row.
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    samples->GetListHead()->Child(0)->SelectNone();
    lymph->SetSelected(true);
    samples->CopyToScrap(false, false);
    samples->GetListHead()->Child(0)->SelectNone();
    pasted->GetNode()->SetSelected(true);
    samples->PasteFromScrap();
    FPopulationNode* copy = ChildPopulation(pasted->GetNode(), "Lymphocytes");
    ASSERT_NE(copy, nullptr);

    // A drop on a group's node goes to each member.
    SString groupName("Tubes");
    FGroup* group = ws->CreateNewGroup(groupName);
    ASSERT_NE(group, nullptr);
    ws->GetGroupMgr()->AddSampleToGroup(grouped->GetSampleID(), group->GetID());
    UInt32 flags = kDefaultDropControlFlags;
    ws->GetGroupWidget()->DropNodeOntoNode(lymph, group->GetNode(), flags);
    FPopulationNode* member = ChildPopulation(grouped->GetNode(), "Lymphocytes");
    ASSERT_NE(member, nullptr);

    RunQueuedTasks();
    struct Expectation {
        FPopulationNode* node;
        SInt32 count;
        FSample* sample;
    };
    for (const Expectation& e : {Expectation{copy, pastedExpected, pasted}, Expectation{member, groupedExpected, grouped}}) {
        EXPECT_EQ(e.node->Count(false), e.count);
        EXPECT_EQ(Cell(e.node, kRecalcCountColumn), std::to_string(e.count));
        const std::string text = Cell(e.node, kRecalcFrequencyColumn);
        ASSERT_FALSE(text.empty());
        const double shown = std::stod(text);
        EXPECT_NEAR(shown, 100.0 * e.count / e.sample->GetNRows(), 0.05 * shown);
    }
}

TEST_F(WorkspaceRecalculationTest, AStatisticOfARewrittenParameterIsComputedAgain)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS file Data001.fcs in Tests/Data/fcs");
    FSample* sample = SampleNamed(ws, "Data001.fcs");
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(sample->Reload(true), 0);
    FPopulationNode* lymph = RectanglePopulation(sample, "Lymphocytes");
    RunQueuedTasks();

    // The output parameter of a reduction run, made and written as t-SNE does.
    SString name("tSNE run 1/2");
    auto* out = new GParameter(name, SString(), sample);
    out->SetKind(kParmTSNE);
    out->SetDataLength(8);
    out->SetDataRange(256);
    out->SetGain(1.0f);
    sample->AddParameter(out, true);
    auto write = [&](UInt8 channel) {
        out->CreateDataArray(-1);
        for (SInt32 i = 0; i < sample->GetNRows(); ++i) out->SetByte(i, channel);
        out->SNEDataToBlob(sample->GetNRows());
        GParameter* changed[1] = {out};
        sample->GetNode()->NewParmInvalidateData(false, changed, 1);
    };
    write(40);
    auto* median = new FStatNode(SString("Median"), lymph->GetIndent() + 1, kStat_Median, name, SString(), 0, ws);
    lymph->InsertChild(median, false);
    median->RecalculateSelf(true);
    const std::string first = Cell(median, kRecalcFrequencyColumn);
    ASSERT_FALSE(first.empty());

    // A second run writes other values: the median goes blank, then comes back.
    write(200);
    EXPECT_TRUE(Cell(median, kRecalcFrequencyColumn).empty());
    RunQueuedTasks();
    const std::string second = Cell(median, kRecalcFrequencyColumn);
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, first);
}
