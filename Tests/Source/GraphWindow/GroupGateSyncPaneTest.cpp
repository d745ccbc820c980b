// A gate that came from a group, edited by the hand in a member sample's
// graph window: when the group keeps its members' gates in step, the edited
// shape becomes the group's and every other member's; otherwise the edited
// population no longer comes from the group and nothing else moves. The
// group's choice must also hold in a workspace saved and opened again
// (binary and XML). Real files; skipped without the real test data.
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A gate's vertices as the values of its parameters: the form that every
// copy shares, whatever the channel scales of its sample (a group has none).
using GroupSyncShape = std::string;

ObPolygon* GroupSyncPolygonOf(FPopulationNode* population)
{
    auto* gate = population != nullptr ? dynamic_cast<FPolygonGate*>(population->GetGate()) : nullptr;
    return gate != nullptr ? gate->GetPolygon() : nullptr;
}

GroupSyncShape GroupSyncValues(FPopulationNode* population)
{
    GroupSyncShape out;
    ObPolygon* shape = GroupSyncPolygonOf(population);
    const FloatPoint* values = shape != nullptr ? shape->GetBlock() : nullptr;
    if (values == nullptr) return out;
    char text[64];
    for (SInt32 i = 0; i < shape->GetNVertices(); ++i) {
        std::snprintf(text, sizeof text, "(%.6g,%.6g)", values[i].x, values[i].y);
        out += text;
    }
    return out;
}

class GroupGateSyncPaneTest : public graphpanetest::GatePaneFixture<> {
protected:
    FSample* AddFile(const std::string& file)
    {
        FSSpec spec;
        if (FSPathMakeFSSpec(graphpanetest::SharedFcsPath(file), &spec) != noErr) return nullptr;
        FSample* sample = nullptr;
        if (mWorkspace->AddFile(spec, sample, nullptr) != kAddFileSampleAdded || sample == nullptr) return nullptr;
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        return sample;
    }

    // The group "Tubes" of three samples; a polygon "Blob" drawn on a fourth
    // sample's graph and dropped on the group, which gives every member a
    // copy tied to it. False without the data.
    bool Build(bool synched)
    {
        mWorkspace = std::make_unique<FWorkspace>();
        FSample* source = AddFile("compensation/060909.001");
        mMembers.clear();
        for (const char* file : {"Data001.fcs", "3FITC_4PE_004.fcs", "compensation/060909.002"})
            if (FSample* s = AddFile(file)) mMembers.push_back(s->GetSampleID());
        if (source == nullptr || mMembers.size() != 3) return false;
        SString name("Tubes");
        FGroup* group = mWorkspace->CreateNewGroup(name);
        if (group == nullptr) return false;
        // As the Create Group dialog leaves it.
        group->GetAttributes()->synchronized = synched ? 1 : 0;
        for (const SampleIDT& id : mMembers) mWorkspace->GetGroupMgr()->AddSampleToGroup(id, group->GetID());

        if (source->Reload(true) != 0 || !OpenGraphWindow(source->GetNode(), SString("FSC-H"), SString("SSC-H")))
            return false;
        DrawUntilPlotted(8, 8);
        std::vector<Point> corners = {Point{120, 20}, Point{110, 150}, Point{250, 170}, Point{245, 25}};
        for (Point& p : corners) mPane->LocalToPortPoint(p);
        auto* shape = dynamic_cast<ObPolygon*>(mPane->CreateNewDrawObject(corners.data(), 4, 'Tpol', SString("Blob")));
        auto* blob = shape != nullptr ? shape->GetGate()->GetPopulation() : nullptr;
        if (blob == nullptr) return false;
        UInt32 flags = kDefaultDropControlFlags;
        mWorkspace->GetSampleWidget()->DropNodeOntoNode(blob, group->GetNode(), flags, nullptr);
        CloseWindows();
        mWindow = nullptr;
        mPane = nullptr;
        return true;
    }

    // The workspace saved in that form and opened in its place, as after
    // quitting and opening the file again.
    void Reopen(EAppFileType kind)
    {
        const std::string stem = "tubes" + std::to_string(++mSaves);
        FSSpec spec = mFolder.Spec(stem + (kind == kWorkspaceAppFile ? ".qn" : ".xml"));
        if (kind == kWorkspaceAppFile)
            mWorkspace->DoAESave(spec, '****');
        else
            mWorkspace->SaveAsXML(spec, kDuplicateFileRefuse);
        CloseWindows();
        mWorkspace.reset();
        mWorkspace = std::make_unique<FWorkspace>(static_cast<LCommander*>(nullptr));
        mWorkspace->FinishCreateSelf(&spec, kind, kNoUndoRedoAction);
        for (int i = 0; i < 4; ++i) gTaskManager->DoTasks(false);
    }

    FGroup* Group() { return mWorkspace->GetGroupMgr()->FindByName(SString("Tubes")); }
    FPopulationNode* GroupBlob()
    {
        FGroup* group = Group();
        FGroupNode* node = group != nullptr ? group->GetNode() : nullptr;
        return node != nullptr ? dynamic_cast<FPopulationNode*>(node->Child()) : nullptr;
    }
    FPopulationNode* MemberBlob(size_t i)
    {
        return mWorkspace->FindPopulationByPath(mMembers[i], SString("Blob"));
    }

    void Key(UInt8 c)
    {
        EventRecord e{};
        e.what = keyDown;
        e.message = c;
        mWindow->HandleKeyPress(e);
    }

    // The first member's graph window, and its Blob edited there by the
    // hand: one vertex dragged, or the whole shape nudged with the arrow
    // keys; then the queued work runs.
    bool EditFirstMember(bool drag)
    {
        FSample* sample = mWorkspace->GetSampleByID(mMembers[0]);
        if (sample == nullptr || sample->Reload(true) != 0) return false;
        if (!OpenGraphWindow(sample->GetNode(), SString("FSC-H"), SString("SSC-H"))) return false;
        DrawUntilPlotted(8, 8);
        ObPolygon* shape = GroupSyncPolygonOf(MemberBlob(0));
        if (shape == nullptr || !mPane->Objects().ExistsInList(shape)) return false;
        // Selected alone, as after a click on it.
        mPane->SelectDrawObject(shape);
        mPane->SelectionChanged(true);
        if (drag) {
            const Point from = shape->GetMacPoint(2);
            if (mPane->PointToHitObject(from, false) != shape) return false;
            DragFromTo(from, Point{SInt16(from.v - 30), SInt16(from.h + 25)});
        } else {
            for (int i = 0; i < 5; ++i) Key(29);
        }
        DrawUntilPlotted(8, 8);
        return true;
    }

    std::vector<SampleIDT> mMembers;
    ScratchFolder mFolder;
    int mSaves = 0;
};

}  // namespace

TEST_F(GroupGateSyncPaneTest, AGateEditedInAMembersWindowMovesTheGroupAndItsMembersOnlyWhenTheyAreKeptInStep)
{
    struct Case {
        const char* name;
        bool synched;
        int reopened;  // 0: as built, else the form the workspace was opened from
        bool drag;
    } cases[] = {
        {"in step, a vertex dragged", true, 0, true},
        {"not in step, a vertex dragged", false, 0, true},
        {"in step, reopened from the binary file, nudged", true, kWorkspaceAppFile, false},
        {"in step, reopened from XML, nudged", true, kXMLWorkspaceAppFile, false},
        {"not in step, reopened from XML, nudged", false, kXMLWorkspaceAppFile, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (graphpanetest::SharedFcsPath("Data001.fcs").empty()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
        ASSERT_TRUE(Build(c.synched)) << "the group and its members";
        if (c.reopened != 0) Reopen(EAppFileType(c.reopened));
        ASSERT_NE(Group(), nullptr);
        EXPECT_EQ(Group()->GatesAreSynched(), c.synched) << "the group's choice as opened";
        const GroupSyncShape drawn = GroupSyncValues(GroupBlob());
        ASSERT_FALSE(drawn.empty());
        for (size_t i = 0; i < mMembers.size(); ++i) {
            ASSERT_NE(MemberBlob(i), nullptr) << i;
            ASSERT_EQ(GroupSyncValues(MemberBlob(i)), drawn) << "member " << i;
            ASSERT_EQ(MemberBlob(i)->GetSource(), Group()) << "member " << i;
        }

        ASSERT_TRUE(EditFirstMember(c.drag));
        const GroupSyncShape edited = GroupSyncValues(MemberBlob(0));
        ASSERT_NE(edited, drawn) << "the edit changed nothing";
        const GroupSyncShape expected = c.synched ? edited : drawn;
        EXPECT_EQ(MemberBlob(0)->GetSource(), c.synched ? Group() : nullptr) << "the edited population's tie";
        EXPECT_EQ(GroupSyncValues(GroupBlob()), expected) << "the group's gate";
        for (size_t i = 1; i < mMembers.size(); ++i) {
            EXPECT_EQ(GroupSyncValues(MemberBlob(i)), expected) << "member " << i;
            EXPECT_EQ(MemberBlob(i)->GetSource(), Group()) << "member " << i;
        }
        // The edited member's window still shows its one gate.
        EXPECT_EQ(mPane->Objects().Count(), 1);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        if (&c == &cases[0]) {
            // Another member's graph, with the shape the first member's edit gave it.
            FSample* other = mWorkspace->GetSampleByID(mMembers[1]);
            ASSERT_TRUE(other != nullptr && other->Reload(true) == 0);
            ASSERT_TRUE(OpenGraphWindow(other->GetNode(), SString("FSC-H"), SString("SSC-H")));
            DrawUntilPlotted(8, 8);
            EXPECT_EQ(mPane->Objects().Count(), 1);
            EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "group-gate-in-step.png").string().c_str()));
        }
    }
}
