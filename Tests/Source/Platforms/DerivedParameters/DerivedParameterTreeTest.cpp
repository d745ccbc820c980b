// A derived parameter reaches the analysis above its sample: the sample's
// groups apply their analyses to it again.
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Groups/GroupTestSupport.h"

#include <gtest/gtest.h>

namespace {

using DerivedParameterTreeTest = group_test::GroupTreeFixture;

TEST_F(DerivedParameterTreeTest, AddingAParameterAppliesTheGroupsAnalysesAgain)
{
    AddPopulation(node, "Lymph");
    FSample* sample = GatedSample("A", {});
    auto* cd4 = new GParameter(SString("CD4"), SString(""), sample);
    cd4->SetDataLength(16);
    cd4->SetDataRange(1024);
    sample->AddParameter(cd4, true);
    // Filed while the workspace is read: the group's analysis is not there yet.
    w.SetReading(true);
    w.GetGroupMgr()->AddSampleToGroup(sample->GetSampleID(), group->GetID());
    w.SetReading(false);
    ASSERT_EQ(ChildNamed(sample->GetNode(), "Lymph"), nullptr);

    DerivedParameterManager derived(*sample);
    SString formula("CD4 * 2"), name("Twice"), label;
    char* record = derived.CreateAlgebraicParameterSpec(formula, name, label, false, 1024, 0.0, 0.0f, 1.0f);
    const UInt8 result = derived.AddNewDerivedParm(record);
    DisposeDPRecord(record);
    ASSERT_EQ(result, kDPAddedParameter);
    EXPECT_NE(ChildNamed(sample->GetNode(), "Lymph"), nullptr);
}

}  // namespace
