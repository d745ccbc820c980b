#pragma once
// The gate on the selected leaves of a probability-binning division tree:
// each node splits one parameter at one channel of a 1024-channel scale and
// the gate holds the events that end in a leaf marked selected. The gate
// manager walks the events down the tree.
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "Source/Data/Gates/FGate.h"

#include <vector>

// The division records (LeafDivision) are numbered from 1; lowerLeaf and
// upperLeaf name the children (values below channel1024 go lower). A record
// whose lowerLeaf is 0 is a leaf, selected when its upperLeaf is -1. The
// gate keeps them in a plain vector; the swappable array is the stored form
// other trees use.
using LeafDivisionList = std::vector<LeafDivision>;

// Division methods and their XML names.
enum : UInt8 {
    kDivisionSequential = 0,
    kDivisionMaxVariance = 1,
    kDivisionVariableCluster = 2,
    kDivisionManual = 3,
};

// The four fields of a tree, as the comparison platform lays out its own
// trees. A copy: it never refers into the gate.
struct LeafComparison {
    UInt8 divisionMethod = kDivisionSequential;
    SStringArray treeParameters;
    LeafDivisionList divisions;
    SInt32 maxLeafEvents = 0;
};

// Raises 10001 unless every record of a non-empty tree that the walk from
// the root (the last record) reaches is a leaf or names a parameter below
// parameterCount and two children in 1..count, and no walk comes back to a
// record it passed.
void ValidateLeafDivisions(const LeafDivisionList& divisions, SInt32 parameterCount);

class FTreeGate : public FGate {
public:
    FTreeGate();
    FTreeGate(const FTreeGate& source, SInt16 gateBit, FPopulationNode* population);
    // Reads the kind's data after the common record; raises the stream's
    // error on short data and 10001 on a damaged tree.
    FTreeGate(UInt32 code, SCommonStreamIO& stream, FSample* sample);
    ~FTreeGate() override;

    void StreamSelfToXML(SXMLElement* element) override;
    // Raises 10001 on a damaged tree.
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    bool IsGateEquivalent(FGate* other) override;
    bool IsTreeGate() override { return true; }
    void WriteSelf(SCommonStreamIO& stream) override;
    void InitStainNames(FSample* sample) override;
    void GetParmNames(SStringArray& names) override { names = fTreeParameters; }

    virtual LeafComparison GetLeafComparison() const;
    virtual void Init();

    // For the platforms that build trees; the tree is validated (10001).
    void SetLeafComparison(const LeafComparison& tree);

private:
    UInt8 fDivisionMethod = kDivisionSequential;
    SStringArray fTreeParameters;
    LeafDivisionList fDivisions;
    SInt32 fMaxLeafEvents = 0;
};
