// A gate tree of a real sample dropped onto a group: every sample of the
// group, and a sample that joins the group afterwards, counts each
// population as the same gates counted plainly over that file's decoded
// events. Skipped without the real test data.
#include "Platform/Toolbox/Files.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace gatecompute;

namespace {

// The gates of the dragged tree, in the 256-step grid of the gates
// (points are v = y, h = x).
const std::vector<Point> kLymphPolygon = {{20, 30}, {40, 200}, {150, 220}, {180, 60}};      // FSC-H, SSC-H
const std::vector<Point> kCD4Rectangle = {{10, 60}, {10, 250}, {200, 250}, {200, 60}};     // FL1-H, FL2-H
const std::vector<Point> kQuadrant = {{0, 128}, {0, 256}, {128, 256}, {128, 128}};         // FL1-H, FL2-H

// The second vertex of the gate drawn for a population path.
Point RawPointDrawn(const std::string& path)
{
    if (path == "Lymph") return kLymphPolygon[1];
    if (path == "Lymph/CD4+") return kCD4Rectangle[1];
    return kQuadrant[1];
}

bool InRectangle(const std::vector<Point>& r, SInt32 x, SInt32 y)
{
    return x >= r[0].h && x < r[1].h && y >= r[0].v && y < r[2].v;
}

class SampleDropsRealFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
        if (dir.empty() || !std::filesystem::is_directory(dir)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
        InstallServiceDoubles();
        FGroup::ResetDefaultGroupIDs();
        TheNotificationDouble().Reset();
    }

    FSample* Add(const std::string& name)
    {
        FSSpec spec;
        EXPECT_EQ(FSPathMakeFSSpec(dir + "/" + name, &spec), noErr) << name;
        FSample* sample = nullptr;
        EXPECT_EQ(ws.AddFile(spec, sample, nullptr), 1) << name;
        if (sample != nullptr && sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        return sample;
    }

    FGate* Shape(FSample* s, UInt32 type, const char* x, const char* y, const std::vector<Point>& raw)
    {
        GraphSpec spec;
        spec.SetXAxisName(SString(x));
        spec.SetYAxisName(SString(y));
        ObPolygon* outline = gatecompute::Outline(type, raw);
        outline->SetXAxisName(SString(x));
        outline->SetYAxisName(SString(y));
        FGate* gate = s->GetGateMgr()->MakeGate(&spec, outline, nullptr);
        // Drawn on the sample's graph: the vertices are data values of its
        // parameters, as a copy into another sample expects.
        gate->AttachConverters(s);
        outline->SetRawPoints(raw.data(), SInt32(raw.size()));
        return gate;
    }

    // Lymph (polygon) > CD4+ (rectangle), Q (quadrant), and "CD4 or Q"
    // (Boolean); the top-level nodes in drag order.
    std::vector<FAnalysisNode*> BuildTree(FSample* s)
    {
        FSampleNode* root = s->GetNode();
        FPopulationNode* lymph =
            wstree::AddPopulation(root, root, "Lymph", Shape(s, kObPolygonType, "FSC-H", "SSC-H", kLymphPolygon));
        wstree::AddPopulation(root, lymph, "CD4+", Shape(s, kObRectangleType, "FL1-H", "FL2-H", kCD4Rectangle));
        FPopulationNode* q =
            wstree::AddPopulation(root, root, "Q", Shape(s, kObPoly4Type, "FL1-H", "FL2-H", kQuadrant));
        FBooleanGate* either = s->GetGateMgr()->MakeBooleanGate();
        SStringArray paths;
        paths.InsertItemAt(0, SString("Lymph/CD4+"));
        paths.InsertItemAt(1, SString("Q"));
        either->SetPaths(paths);
        either->SetSpecification(SString("G0 | G1"));
        FPopulationNode* both = wstree::AddPopulation(root, root, "CD4 or Q", either);
        return {lymph, q, both};
    }

    // The populations' counts by path, computed plainly from the events.
    static std::map<std::string, SInt32> PlainCounts(FSample* s)
    {
        EXPECT_EQ(s->Reload(true), 0);
        GParameter* fsc = s->FindParmByName(SString("FSC-H"), true);
        GParameter* ssc = s->FindParmByName(SString("SSC-H"), true);
        GParameter* fl1 = s->FindParmByName(SString("FL1-H"), true);
        GParameter* fl2 = s->FindParmByName(SString("FL2-H"), true);
        std::map<std::string, SInt32> counts;
        if (!(fsc && ssc && fl1 && fl2 && fsc->GetDataPtr() && fl1->GetDataPtr())) {
            ADD_FAILURE() << "parameters of the file";
            return counts;
        }
        for (SInt32 e = 0; e < s->GetNRows(); ++e) {
            const bool lymph = gatecompute::PlainInside(kLymphPolygon, PlainByte(fsc, e), PlainByte(ssc, e));
            const SInt32 x = PlainByte(fl1, e), y = PlainByte(fl2, e);
            const bool cd4 = lymph && InRectangle(kCD4Rectangle, x, y);
            const bool q = InRectangle(kQuadrant, x, y);
            counts["Lymph"] += lymph;
            counts["Lymph/CD4+"] += cd4;
            counts["Q"] += q;
            counts["CD4 or Q"] += cd4 || q;
        }
        return counts;
    }

    void Recalculate(FSample* s)
    {
        s->GetNode()->ScheduleRecalculate(true);
        manager.DoTasks(false);
    }

    void ExpectPlainCounts(FSample* s)
    {
        SString file;
        s->GetFileName(file);
        SCOPED_TRACE(Str(file));
        Recalculate(s);
        for (const auto& [path, expected] : PlainCounts(s)) {
            FPopulationNode* node = ws.FindPopulationByPath(s->GetSampleID(), SString(path.c_str()));
            ASSERT_NE(node, nullptr) << path;
            EXPECT_EQ(node->GetSource(), group) << path;
            // The files share the source's channel scales, so the copied
            // gates lie on the same grid as drawn.
            if (auto* polygon = dynamic_cast<FPolygonGate*>(node->GetGate())) {
                ASSERT_EQ(Str(polygon->GetPolygon()->GetRawPoint(1)), Str(RawPointDrawn(path))) << path;
            }
            EXPECT_EQ(node->Count(true), expected) << path;
        }
    }

    TaskManager manager;
    StPool pool;
    std::string dir;
    FWorkspace ws;
    FGroup* group = nullptr;
};

}  // namespace

TEST_F(SampleDropsRealFileTest, AGateTreeDroppedOnAGroupCountsInEveryMemberAsThePlainRule)
{
    FSample* source = Add("Data001.fcs");
    std::vector<FSample*> members = {Add("3FITC_4PE_004.fcs"), Add("compensation/060909.002")};
    ASSERT_TRUE(source != nullptr && members[0] != nullptr && members[1] != nullptr);
    SString name("Runs");
    group = ws.CreateNewGroup(name);
    ASSERT_NE(group, nullptr);
    for (FSample* s : members) ws.GetGroupMgr()->AddSampleToGroup(s->GetSampleID(), group->GetID());

    // One drag of the three top-level nodes onto the group's row, which is
    // selected as the current group.
    ws.SetGroup(group->GetID(), true);
    ASSERT_TRUE(group->GetNode()->IsSelected());
    UInt32 flags = kDefaultDropControlFlags;
    for (FAnalysisNode* node : BuildTree(source))
        ws.GetSampleWidget()->DropNodeOntoNode(node, group->GetNode(), flags, nullptr);
    EXPECT_FALSE(TestBits(flags, kDropCancelled));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());

    for (FSample* s : members) ExpectPlainCounts(s);

    // A sample that joins later receives the same tree.
    FSample* late = Add("compensation/060909.001");
    ASSERT_NE(late, nullptr);
    ws.GetGroupMgr()->AddSampleToGroup(late->GetSampleID(), group->GetID());
    ExpectPlainCounts(late);
}

TEST_F(SampleDropsRealFileTest, ASampleDraggedInFromAnotherWorkspaceComesWithItsAnalysis)
{
    FWorkspace other;
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(dir + "/Data001.fcs", &spec), noErr);
    FSample* dragged = nullptr;
    ASSERT_EQ(other.AddFile(spec, dragged, nullptr), 1);
    dragged->MakeGateMgr();
    FPopulationNode* lymph = wstree::AddPopulation(
        dragged->GetNode(), dragged->GetNode(), "Lymph", Shape(dragged, kObPolygonType, "FSC-H", "SSC-H", kLymphPolygon));
    wstree::AddPopulation(dragged->GetNode(), lymph, "CD4+",
                          Shape(dragged, kObRectangleType, "FL1-H", "FL2-H", kCD4Rectangle));

    DragInfoRec record;
    InitDragInfoRec(record);
    SetDragWorkspace(record, &other);
    SetDragNode(record, dragged->GetNode());
    unsigned long flags = kDefaultDropControlFlags;

    // Within its own workspace a sample drop changes nothing.
    other.GetSampleWidget()->HandleDrop(record, nullptr, flags);
    EXPECT_EQ(other.GetSampleMgr()->SampleCount(), 1);

    ws.GetSampleWidget()->HandleDrop(record, nullptr, flags);
    ASSERT_EQ(ws.GetSampleMgr()->SampleCount(), 1);
    FSample* copy = ws.GetSampleMgr()->GetSample(1);
    ASSERT_NE(copy, dragged);
    FPopulationNode* cd4 = ws.FindPopulationByPath(copy->GetSampleID(), SString("Lymph/CD4+"));
    ASSERT_NE(cd4, nullptr);
    EXPECT_EQ(cd4->GetSource(), nullptr);
    Recalculate(copy);
    EXPECT_EQ(cd4->Count(true), PlainCounts(copy)["Lymph/CD4+"]);

    // A record whose node died since resolves to nothing.
    DragInfoRec stale;
    InitDragInfoRec(stale);
    SetDragWorkspace(stale, &other);
    SetDragNode(stale, lymph);
    lymph->Delete();
    lymph = nullptr;
    FSample* other2 = Add("3FITC_4PE_004.fcs");
    ws.GetSampleWidget()->HandleDrop(stale, other2->GetNode(), flags);
    EXPECT_EQ(other2->GetNode()->Child(), nullptr);
}
