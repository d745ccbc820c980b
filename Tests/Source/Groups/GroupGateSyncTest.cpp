// A gate edited in a member sample and its group: a group that keeps its
// members' gates in step takes the edit and gives it to every member; any
// other group lets the edited population go and leaves the rest alone. The
// change travels through queued tasks, which must find nothing to do when
// the group or the membership went away in the meantime.
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Groups/GroupTestSupport.h"

#include <string>
#include <utility>
#include <vector>

using namespace group_test;

namespace {

using GateBounds = std::pair<SInt32, SInt32>;

class GroupGateSyncTest : public GroupTreeFixture {
protected:
    // A group "name" with Lymph (0..9) > CD4 (2..5) and the members A, B, C.
    void BuildGroup(const char* name, bool synched)
    {
        group = NewGroup(name);
        w.GetGroupWidget()->InsertNodeElement(group->GetNode(), nullptr, true);
        node = group->GetNode();
        group->GetAttributes()->synchronized = synched ? 1 : 0;
        AddPopulation(AddPopulation(node, "Lymph", 0, 9), "CD4", 2, 5);
        node->TieTreeToGroup();
        members.clear();
        for (const char* member : {"A", "B", "C"})
            members.push_back(Member((std::string(name) + member).c_str()));
    }

    static FPopulationNode* At(FAnalysisNode* root, const std::string& path)
    {
        FAnalysisNode* n = root;
        for (size_t from = 0; n != nullptr && from <= path.size();) {
            const size_t to = std::min(path.find('/', from), path.size());
            n = ChildNamed(n, path.substr(from, to - from).c_str());
            from = to + 1;
        }
        return dynamic_cast<FPopulationNode*>(n);
    }

    static GateBounds Bounds(FPopulationNode* population)
    {
        auto* gate = population != nullptr ? dynamic_cast<FEventNumberGate*>(population->GetGate()) : nullptr;
        GateBounds b{-1, -1};
        if (gate != nullptr) gate->GetGateBounds(b.first, b.second);
        return b;
    }

    static void SetBounds(FPopulationNode* population, SInt32 first, SInt32 last)
    {
        auto* gate = dynamic_cast<FEventNumberGate*>(population->GetGate());
        ASSERT_NE(gate, nullptr);
        gate->SetGateBounds(first, last);
    }

    // What the gating pane does when an edit of the gate is released: the
    // population is cut from its group while the gate changes and given its
    // group back afterwards.
    static void ReleaseEdit(FPopulationNode* edited, SInt32 first, SInt32 last)
    {
        FGroup* source = edited->GetSource();
        edited->SetSource(nullptr, true);
        edited->NodeContentChanged();
        SetBounds(edited, first, last);
        edited->SetSourceAndSynch(source);
    }

    // An edit that lets the gate go from its group (the gate pane's single
    // shape, the platform nodes' settings).
    static void LetGoEdit(FPopulationNode* edited, SInt32 first, SInt32 last)
    {
        SetBounds(edited, first, last);
        edited->SetSource(nullptr, false);
    }

    // The queued tasks that carry a gate between a member and its group (an
    // edit also queues the recalculation of what it blanked).
    SInt32 GroupSyncTasks() const
    {
        SInt32 n = 0;
        for (const TaskItem* item : manager.QueuedTasks())
            if (item->input.code == kCopyFromGroupTask || item->input.code == kCopyToGroupTask) ++n;
        return n;
    }

    TaskManager manager;
    std::vector<FSample*> members;
};

}  // namespace

TEST_F(GroupGateSyncTest, AMembersEditReachesTheGroupAndEveryMemberOnlyWhenTheGroupKeepsGatesInStep)
{
    struct Case {
        const char* name;
        bool synched;
        const char* path;
        void (*edit)(FPopulationNode*, SInt32, SInt32);
    } cases[] = {
        {"released, in step", true, "Lymph", ReleaseEdit},
        {"released below a population, in step", true, "Lymph/CD4", ReleaseEdit},
        {"released, not in step", false, "Lymph", ReleaseEdit},
        {"let go, in step", true, "Lymph/CD4", LetGoEdit},
        {"let go, not in step", false, "Lymph/CD4", LetGoEdit},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildGroup(("G" + std::to_string(++n)).c_str(), c.synched);
        FPopulationNode* edited = At(members[0]->GetNode(), c.path);
        ASSERT_NE(edited, nullptr);
        const GateBounds before = Bounds(At(node, c.path));
        const GateBounds after{before.first + 1, before.second - 1};

        c.edit(edited, after.first, after.second);
        // Nothing reaches the others before the tasks run.
        EXPECT_EQ(Bounds(At(node, c.path)), before);
        EXPECT_EQ(GroupSyncTasks(), c.synched ? 1 : 0);
        manager.DoTasks(false);

        const GateBounds expected = c.synched ? after : before;
        EXPECT_EQ(Bounds(edited), after) << "the edited gate";
        EXPECT_EQ(edited->GetSource(), c.synched ? group : nullptr) << "the edited population's tie";
        EXPECT_EQ(Bounds(At(node, c.path)), expected) << "the group's gate";
        for (FSample* other : {members[1], members[2]}) {
            FPopulationNode* copy = At(other->GetNode(), c.path);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(Bounds(copy), expected) << "a member's gate";
            EXPECT_EQ(copy->GetSource(), group);
        }
        // Only the edited gate moved: its relatives keep theirs and their ties.
        for (FSample* s : members) {
            FPopulationNode* cd4 = At(s->GetNode(), "Lymph/CD4");
            ASSERT_NE(cd4, nullptr);
            if (std::string(c.path) == "Lymph") {
                EXPECT_EQ(Bounds(cd4), GateBounds(2, 5));
            }
            EXPECT_EQ(cd4->GetSource(), cd4 == edited && !c.synched ? nullptr : group);
        }
        EXPECT_EQ(Children(node), std::vector<std::string>{"Lymph"}) << "the group's tree gained nothing";
        EXPECT_EQ(TheAnalysisNodeQuestionsDouble().dupAsked, 0) << "nobody was asked about namesakes";
    }
}

TEST_F(GroupGateSyncTest, AnEditWaitingForAGroupThatWentAwayOrWasLeftChangesNothingElse)
{
    struct Case {
        const char* name;
        bool groupDeleted;
    } cases[] = {
        {"the group was deleted", true},
        {"the sample left the group", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildGroup(("W" + std::to_string(++n)).c_str(), true);
        FPopulationNode* edited = At(members[0]->GetNode(), "Lymph");
        FPopulationNode* other = At(members[1]->GetNode(), "Lymph");
        ReleaseEdit(edited, 4, 6);
        ASSERT_EQ(GroupSyncTasks(), 1);
        if (c.groupDeleted) {
            node->Delete();
        } else {
            UInt32 flags = 0;
            group->TakeOut(members[0]->GetSampleID(), flags);
        }
        manager.DoTasks(false);
        EXPECT_EQ(Bounds(edited), GateBounds(4, 6));
        EXPECT_EQ(edited->GetSource(), nullptr);
        EXPECT_EQ(Bounds(other), GateBounds(0, 9));
    }
}
