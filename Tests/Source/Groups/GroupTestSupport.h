#pragma once
// A workspace with samples whose keywords the tests choose, for the group
// tests.
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace group_test {

// One rule of a group: keyword and value as Pascal strings.
inline ValCriteria MakeCriterion(UInt8 connector, UInt8 comparator, const char* keyword, const char* value)
{
    ValCriteria c{};
    c.connector = connector;
    c.comparator = comparator;
    c.keyword[0] = static_cast<unsigned char>(std::strlen(keyword));
    std::memcpy(c.keyword + 1, keyword, c.keyword[0]);
    c.value[0] = static_cast<unsigned char>(std::strlen(value));
    std::memcpy(c.value + 1, value, c.value[0]);
    return c;
}

using Keywords = std::vector<std::pair<const char*, const char*>>;

class GroupFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheAnalysisNodeQuestionsDouble().Reset();
        FGroup::ResetDefaultGroupIDs();
    }

    // A live sample of the workspace (numbered, in All Samples and the
    // outline); listed keywords also go into the workspace's keyword list
    // unless listed is false.
    FSample* NewSample(const char* name, const Keywords& keywords, bool listed = true)
    {
        using namespace wssample;
        return AddBareSample(w, name, keywords, kBareSampleFileName | (listed ? kBareSampleListKeywords : 0u));
    }

    FGroup* NewGroup(const char* name) { return w.GetGroupMgr()->CreateNewGroup(SString(name), &w); }

    static ValCriteria Criterion(UInt8 connector, UInt8 comparator, const char* keyword, const char* value)
    {
        return MakeCriterion(connector, comparator, keyword, value);
    }

    static void SetCriteria(GroupAttributes& a, const std::vector<ValCriteria>& criteria)
    {
        a.criteria.Clear();
        for (const ValCriteria& c : criteria) a.criteria.InsertItem(a.criteria.GetCount(), c);
        a.nCriteria = static_cast<SInt16>(criteria.size());
    }

    FWorkspace w;
};

// A group "G" in the groups pane whose tree the tests build.
class GroupTreeFixture : public GroupFixture {
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        TheProgressDouble().Reset();
        group = NewGroup("G");
        w.GetGroupWidget()->InsertNodeElement(group->GetNode(), nullptr, true);
        node = group->GetNode();
    }

    // A group population with an event gate (first..last) in the group's
    // gate manager.
    FGroupPopulationNode* AddPopulation(FAnalysisNode* parent, const char* name, SInt32 first = 0,
                                        SInt32 last = 9)
    {
        FEventNumberGate* gate = group->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(first, last);
        auto* population = new FGroupPopulationNode(SString(name), 1, gate->GetGateBit(), kPopulationNode, &w);
        parent->InsertChild(population, false);
        gate->SetPopulation(population);
        return population;
    }

    // A sample with two measured parameters and a gate manager, ready for
    // copies of gated populations and their graphs.
    FSample* GatedSample(const char* name, const Keywords& keywords)
    {
        FSample* s = NewSample(name, keywords);
        for (const char* parameter : {"FSC-A", "SSC-A"}) {
            auto* p = new GParameter(SString(parameter), SString(""), s);
            p->SetDataLength(16);
            p->SetDataRange(1024);
            s->AddParameter(p, true);
        }
        s->MakeGateMgr();
        return s;
    }

    // A sample in the group with the group's analysis.
    FSample* Member(const char* name)
    {
        FSample* s = GatedSample(name, {});
        group->Add(s->GetSampleID());
        group->AddAnalysesToSample(s);
        return s;
    }

    static FAnalysisNode* ChildNamed(FAnalysisNode* parent, const char* name)
    {
        if (parent == nullptr) return nullptr;
        for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next())
            if (Str(c->OwnName()) == name) return c;
        return nullptr;
    }

    static std::vector<std::string> Children(FAnalysisNode* parent)
    {
        std::vector<std::string> names;
        for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next()) names.push_back(Str(c->OwnName()));
        return names;
    }

    FGroup* group = nullptr;
    FGroupNode* node = nullptr;
};

}  // namespace group_test
