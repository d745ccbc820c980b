#pragma once
// A gate given as a set of cells of the 256 x 256 grid of two parameters'
// 8-bit channel values: an event belongs to it when the cell of its (x, y)
// values is listed. The comparison dialogs make them from the cells where
// two samples differ.
#include "Source/Data/Gates/FGate.h"

class FPopulationNode;

// Most cells a gate keeps: every cell of the grid.
constexpr SInt32 kMaxRegionCells = 65536;

class FRegionGate : public FGate {
public:
    FRegionGate();
    FRegionGate(FRegionGate& source, SInt16 gateBit, FPopulationNode* population);
    // The kind's data of a binary record; raises 10001 on a count that the
    // grid cannot hold.
    FRegionGate(UInt32 type, SCommonStreamIO& stream, FSample* sample);
    ~FRegionGate() override;

    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    bool IsGateEquivalent(FGate* other) override;
    bool IsRegionGate() override { return true; }
    void WriteSelf(SCommonStreamIO& stream) override;
    void InitStainNames(FSample*) override { fStainNames.Clear(); }
    void GetParmNames(SStringArray& names) override { names = fParmNames; }

    // Replaces the cells by count pairs of (x, y) bytes.
    virtual void CopyFrom(SInt32 count, const UInt8* cells);
    // The count and the gate's own block (not a copy).
    virtual void GetRegion(SInt32& count, UInt8*& cells);
    virtual void Init();

    // Makes the gate and its population name under parent (a sample or
    // population node); null and nothing added when no bit is free.
    static FRegionGate* CreateRegionGate(FAnalysisNode* parent, SString& name, UInt8* cells,
                                         SInt32 count, SStringArray& parameterNames);

private:
    SInt32 fNCoordinates = 0;
    UInt8* fCoordinates = nullptr;
};
