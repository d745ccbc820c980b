#include "Source/Gates/FGateOwner.h"

#include "Source/Gates/FGateMgr.h"
#include "Source/HighLevelAppObjects/FErrMgr.h"

FGateOwner::FGateOwner() = default;

FGateOwner::~FGateOwner() { delete fGateMgr; }

void FGateOwner::MakeGateMgr()
{
    if (fGateMgr == nullptr) {
        fGateMgr = new FGateMgr(this);
        fGateMgr->SetNewRowCount(GetNRows());
    }
}

SInt16 FGateOwner::Load(bool) { return 0; }

void FGateOwner::ReadSelf(SCommonStreamIO&) {}

void FGateOwner::WriteSelf(SCommonStreamIO&) {}

void FGateOwner::ExecuteTask(TaskInput&, TaskOutput&)
{
    // No gate task codes exist yet: every code that reaches here is unknown.
    AssertionFailed("false", __FILE__, __LINE__);
}
