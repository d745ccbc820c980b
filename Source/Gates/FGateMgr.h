#pragma once
// The gate manager of a sample's populations. Minimal form: the membership
// matrix knows its event-row count; gates and masks come with the gating
// engine.
#include "Platform/Toolbox/MacTypes.h"

class FGateOwner;

class SMemberMgr {
public:
    SMemberMgr() = default;
    virtual ~SMemberMgr() = default;
    SMemberMgr(const SMemberMgr&) = delete;
    SMemberMgr& operator=(const SMemberMgr&) = delete;

    // The membership matrix gets n event rows.
    virtual void SetNewRowCount(SInt32 n) { fRowCount = n; }
    SInt32 GetRowCount() const { return fRowCount; }

protected:
    SInt32 fRowCount = 0;
};

class FGateMgr : public SMemberMgr {
public:
    explicit FGateMgr(FGateOwner* owner) : fOwner(owner) {}
    FGateOwner* GetOwner() const { return fOwner; }

private:
    FGateOwner* fOwner;
};
