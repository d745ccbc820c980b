#pragma once
// The gate manager of a sample's populations. Minimal form: the membership
// matrix with its owner; gate creation and computation come with the gating
// engine.
#include "Source/Gates/SMemberMgr.h"

class FGateOwner;

class FGateMgr : public SMemberMgr {
public:
    // New columns start with every event inside until computed.
    explicit FGateMgr(FGateOwner* owner) : SMemberMgr(0, 1), fOwner(owner) {}
    FGateOwner* GetOwner() const { return fOwner; }

private:
    FGateOwner* fOwner;
};
