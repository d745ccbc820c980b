#pragma once
// The gate that keeps a number or a percent of its parent population's
// events, chosen by position, at random, or by local density in the manner
// of SPADE down-sampling. The selection is computed by the gate manager.
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FGate.h"

extern const char* const XMLAttr_GT_DS_Alg_FirstN;        // "firstN"
extern const char* const XMLAttr_GT_DS_Alg_LastN;         // "lastN"
extern const char* const XMLAttr_GT_DS_Alg_FirstAndLast;  // "firstAndLast"
extern const char* const XMLAttr_GT_DS_Alg_Selected;      // "selected"
extern const char* const XMLAttr_GT_DS_Alg_RandomSubset;  // "randomSubset"
extern const char* const XMLAttr_GT_DS_Alg_DensLinear;    // "densityLinear"
extern const char* const XMLAttr_GT_DS_Alg_DensLog;       // "densityLog"
extern const char* const XMLAttr_GT_DS_Alg_DensSPADE;     // "densityStrong"
extern const char* const XMLAttr_GT_DS_Alg_DetSPADE;      // "densityDeterministicStrong"
extern XMLNameList XMLAttr_GT_DS_Algorithms;  // the nine, then &XMLTerminator
extern const char* const XMLAttr_GT_DS_Algorithm;             // "algorithm"
extern const char* const XMLAttr_GT_DS_ConstraintIsPercent;   // "constraintIsPercent"
extern const char* const XMLAttr_GT_DS_Constraint;            // "constraintValue"
extern const char* const XMLAttr_GT_DS_DistThresh;            // "distanceThreshold"
extern const char* const XMLAttr_GT_DS_ThreshCt;              // "countThreshold"

enum : SInt32 {
    kDSFirstN = 0,
    kDSLastN = 1,
    kDSFirstAndLast = 2,
    kDSSelected = 3,
    kDSRandomSubset = 4,
    kDSDensityLinear = 5,
    kDSDensityLog = 6,
    kDSDensitySPADE = 7,
    kDSDeterministicSPADE = 8,
};

class FDownSampleGate : public FGate {
public:
    FDownSampleGate();
    FDownSampleGate(const FDownSampleGate& source, SInt16 gateBit, FPopulationNode* population);
    FDownSampleGate(UInt32 code, SCommonStreamIO& stream, FSample* sample);
    ~FDownSampleGate() override;

    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    bool IsGateEquivalent(FGate* other) override;
    bool IsDownSampleGate() override { return true; }
    // The constraint and thresholds are finite.
    bool HasValuesInRange() const override;
    void WriteSelf(SCommonStreamIO& stream) override;
    void InitStainNames(FSample*) override { fStainNames.Clear(); }
    // The parameter names for the density algorithms 5-8, else none.
    void GetParmNames(SStringArray& names) override;

    // What the computation needs; the parent and its count come from the
    // gate's population node.
    virtual void GetDSValues(SInt32& target, SInt32& parentCount, SInt32& algorithm,
                             FPopulationNode*& parent, float& distanceThreshold,
                             SInt32& countThreshold);
    virtual void GetValues(bool& isPercent, float& constraint, SInt32& algorithm,
                           float& distanceThreshold) const;
    virtual void SetValues(bool isPercent, float constraint, SInt32 algorithm,
                           float distanceThreshold);
    virtual void Init();

    // The dialog that makes a down-sample gate under node, or with edit
    // changes node's own down-sample gate.
    static void CreateEditNewDSGate(FAnalysisNode* node, bool edit);

    // The target and count threshold for a parent of parentCount events.
    void TargetsFor(SInt32 parentCount, SInt32& target, SInt32& countThreshold) const;
    float GetCountThreshold() const { return fCountThreshold; }

private:
    UInt8 fConstraintIsPercent = 0;
    float fConstraintValue = 50.0f;
    SInt32 fAlgorithm = 0;
    float fDistanceThreshold = 16.0f;
    float fCountThreshold = 50.0f;
};
