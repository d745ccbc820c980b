#pragma once
// The gate that separates positive from negative events in compensated
// fluorescence parameters, raising each gated parameter's threshold by the
// background that the event's other parameters spread into it. The spread
// is modelled by a table of break points stored in the compensation
// specification after its "BackgroundInfo" line.
#include "Source/Data/Gates/FGate.h"

#include <vector>

class GParameter;
class PicList;

extern const char* const XMLElem_GT_BG_Basis;      // "BasisInformation"
extern const char* const XMLAttr_GT_BG_Parameter;  // "parameter"
extern const char* const XMLAttr_GT_BG_Value;      // "value"
extern const char* const XMLAttr_GT_BG_Positive;   // "positive"
extern const char* const kBackgroundInfoTag;       // "BackgroundInfo"

// Exponent of the background model, and the factor by which the high
// control's percentile must exceed the low one's to model a spread.
extern const float kLogSlope;                  // 0.5
extern const float kMinSignificantDifference;  // 2.0

class FBackgroundGate : public FGate {
public:
    FBackgroundGate();
    FBackgroundGate(const SStringArray& names, const float* thresholds,
                    const unsigned char* positive);
    FBackgroundGate(const FBackgroundGate& source, SInt16 gateBit, FPopulationNode* population);
    FBackgroundGate(UInt32 code, SCommonStreamIO& stream, FSample* sample);
    ~FBackgroundGate() override;

    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    bool IsGateEquivalent(FGate* other) override;
    bool IsBackgroundGate() override { return true; }
    // Every threshold is finite.
    bool HasValuesInRange() const override;
    void WriteSelf(SCommonStreamIO& stream) override;
    void InitStainNames(FSample* sample) override;
    // The gated names, then "\xD0" (en dash) when the population's sample has
    // no background information.
    void GetParmNames(SStringArray& names) override;

    // The three fields themselves, for the gate manager (valid while the
    // gate lives and is not changed).
    virtual void GetComputeInfo(SStringArray*& names, float*& thresholds,
                                unsigned char*& positive);
    virtual void Init();

    // A gate of the values and its population name under parent (a sample
    // or population node); the new node, or null and nothing added when no
    // bit is free.
    static FPopulationNode* CreateNewBackgroundGate(SString& name, FAnalysisNode* parent,
                                                    SStringArray& names, float* thresholds,
                                                    unsigned char* positive);
    // The one-parameter gate named prefix + parameter + "+" (positive) or
    // "-"; with an empty prefix the person names it (that text proposed).
    // False when they cancelled or nothing was made.
    static bool CreateNewSingleBackgroundGate(FAnalysisNode* parent, SString parameter,
                                              float threshold, unsigned char positive,
                                              SString& prefix);
    // The two-parameter gate (the quadrants of a graph).
    static FPopulationNode* CreateNewDoubleBackgroundGate(SString& name, FAnalysisNode* parent,
                                                          SString parameter1, float threshold1,
                                                          unsigned char positive1,
                                                          SString parameter2, float threshold2,
                                                          unsigned char positive2);
    // The population's one-parameter histogram of parameter as a picture
    // (the caller's); null without node or parameter. colour is not used.
    static PicList* GetHistogramPlot(FPopulationNode* node, GParameter* parameter, RGBColor& colour);
    // The dialog that makes background gates under the population node.
    static void CreateBackgroundGate(FAnalysisNode* node);

private:
    SStringArray fBackgroundParms;
    std::vector<float> fThresholds;
    std::vector<UInt8> fPositive;
};

// The matrix's parameter names and its n x n break-point table (row: the
// spreading parameter, column: the receiving one), from the specification
// of the sample's compensation matrix. Raises 10001 when the text is empty,
// has no "BackgroundInfo" line or a short row.
void GetBackgroundSpec(FSample* sample, SStringArray& names, std::vector<float>& table);
// The same from the specification text: line 2 the prefix and suffix of
// the names, line 3 the names, then after the "BackgroundInfo" line one
// row per line, numbers separated by tabs.
void ParseBackgroundSpec(const SString& spec, SStringArray& names, std::vector<float>& table);

// One break point from the controls' percentiles and medians of the
// spreading parameter (0 when the spread is not significant).
double ComputeBreakPoint(double pLow, double pHigh, double medLow, double medHigh);

// One parameter's controls for the break points: the parameter's name and
// its low (negative) and high (positive) control populations.
struct CompensatorRec {
    SString* name = nullptr;
    FPopulationNode* low = nullptr;
    FPopulationNode* high = nullptr;
};

// Fills the n x n table (row i: spreading parameter i) from the controls,
// after applying matrix matrixID to every control's sample, with the
// percentile-th percentile of the compensated parameters. False when the
// person cancels (the table is then incomplete).
bool ComputeBreakPoints(SInt32 matrixID, float percentile, SInt32 n, double* table, CompensatorRec* controls);
