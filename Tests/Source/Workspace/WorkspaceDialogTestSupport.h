#pragma once
// Shared by the tests of the workspace's sample dialogs: service doubles,
// group numbers from the start, dialogs answered only from prepared answers,
// and bare samples with header keywords.
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

namespace wsdlgtest {

class WorkspaceDialogFixture : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        FGroup::ResetDefaultGroupIDs();
        TheNotificationDouble().Reset();
        TheClipboardDouble().Reset();
    }
    static FSample* Add(FWorkspace& ws, const char* name, const wssample::HeaderKeywords& keywords)
    {
        return wssample::AddBareSample(ws, name, keywords, wssample::kBareSampleListKeywords);
    }
};

}  // namespace wsdlgtest
