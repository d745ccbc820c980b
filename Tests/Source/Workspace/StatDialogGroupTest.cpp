// The statistics window on a group's population: the statistic reaches the
// group's population and the copy of that population in every member
// sample, once, however often Add is pressed; samples outside the group get
// nothing. A column list handed over with a group's node (no sample to name
// parameters by) gets nothing and Add stays off.
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"
#include "Tests/Source/Groups/GroupTestSupport.h"

using namespace group_test;

namespace {

class StatDialogGroupTest : public GroupTreeFixture {
protected:
    void SetUp() override
    {
        URegistrar::RegisterFrameworkClasses();
        RegisterClasses();
        GroupTreeFixture::SetUp();
        lymph = AddPopulation(node, "Lymph");
        a = Member("A");
        outsider = GatedSample("Outside", {});
        c = Member("C");
    }
    void TearDown() override
    {
        FStatDialog::CloseStatsWindow();
        FStatDialog::ClearTarget(noColumns);
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        URegistrar::RegisterFrameworkClasses();
    }
    static size_t CountsUnder(FAnalysisNode* parent)
    {
        size_t n = 0;
        if (parent == nullptr) return n;
        for (FAnalysisNode* ch = parent->Child(); ch != nullptr; ch = ch->Next())
            if (auto* s = dynamic_cast<FStatNode*>(ch); s != nullptr && s->GetStatType() == kStat_Count) ++n;
        return n;
    }

    FGroupPopulationNode* lymph = nullptr;
    FSample* a = nullptr;
    FSample* outsider = nullptr;
    FSample* c = nullptr;
    SStringArray noColumns;
};

TEST_F(StatDialogGroupTest, AStatisticOnAGroupPopulationReachesEveryMemberOnce)
{
    ASSERT_NE(ChildNamed(a->GetNode(), "Lymph"), nullptr) << "the members carry the group's analysis";
    FStatDialog::StatTarget(lymph);
    FStatDialog::ShowStatsWindow(&w, true, false);
    FStatDialog* d = FStatDialog::GetStatsWindow();
    ASSERT_NE(d, nullptr);
    d->SelectKinds({kStat_Count});
    d->HiliteAddButton();
    ASSERT_TRUE(d->GetAddButton()->IsEnabled());
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press == 0 ? "first Add" : "second Add");
        d->AddStat();
        EXPECT_EQ(CountsUnder(lymph), 1u);
        for (FSample* s : {a, c}) EXPECT_EQ(CountsUnder(ChildNamed(s->GetNode(), "Lymph")), 1u) << Str(s->GetInfo().name);
        EXPECT_EQ(ChildNamed(outsider->GetNode(), "Lymph"), nullptr);
    }
}

TEST_F(StatDialogGroupTest, AColumnListWithANodeWithoutSampleGetsNothing)
{
    ASSERT_EQ(lymph->ParentSample(), nullptr);
    SStringArray columns;
    FStatDialog* d = FStatDialog::StatTarget(columns, lymph, nullptr);
    ASSERT_NE(d, nullptr);
    d->SelectKinds({kStat_Count});
    d->HiliteAddButton();
    EXPECT_FALSE(d->GetAddButton()->IsEnabled());
    d->AddAllSelectedStats(&columns);
    EXPECT_EQ(columns.GetCount(), 0);
}

}  // namespace
