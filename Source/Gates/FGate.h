#pragma once
// The abstract base of every gate kind. Minimal form: the type code, the
// gate bit and the destructor through which the membership matrix frees the
// gate object of a bit; the stored forms come with the gate records.
#include "Platform/Toolbox/MacTypes.h"

class FPopulationNode;

class FGate {
public:
    FGate() = default;
    explicit FGate(UInt32 type) : fGateType(type) {}
    virtual ~FGate() = default;
    FGate(const FGate&) = delete;
    FGate& operator=(const FGate&) = delete;

    virtual UInt32 GetGateType() const { return fGateType; }
    virtual void SetGateType(SInt32 type) { fGateType = static_cast<UInt32>(type); }
    virtual FPopulationNode* GetPopulation() const { return fPopulation; }
    virtual void SetPopulation(FPopulationNode* population) { fPopulation = population; }
    virtual SInt16 GetGateBit() const { return fGateBit; }
    virtual void SetGateBit(SInt16 bit) { fGateBit = bit; }

protected:
    UInt32 fGateType = 0;
    SInt16 fGateBit = 0;
    FPopulationNode* fPopulation = nullptr;
};
