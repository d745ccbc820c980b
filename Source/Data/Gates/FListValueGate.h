#pragma once
// The gate of the events whose value in one sample-information parameter
// (an integer code per event, such as the well it came from) is one of a
// list of integers. Also the sample-information table files that name the
// integers.
#include "Source/Data/Gates/FGate.h"

#include <vector>

extern const char* const XMLAttr_GT_LV_NValues;  // "nValues"
extern const char* const XMLAttr_GT_LV_Values;   // "values"

// The most values a gate reads from a file.
constexpr SInt32 kMaxListValues = 1000000;

// A sample-information table: the first column holds integer values of the
// parameter, the others texts in named columns.
struct SampleInfoTable {
    SStringArray columnNames;             // the header's cells after the first
    std::vector<SInt32> values;           // first cell of each row
    std::vector<SStringArray> texts;      // further cells of each row
};

class FListValueGate : public FGate {
public:
    FListValueGate();
    FListValueGate(const FListValueGate& source, SInt16 gateBit, FPopulationNode* population);
    FListValueGate(UInt32 code, SCommonStreamIO& stream, FSample* sample);
    ~FListValueGate() override;

    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    bool IsGateEquivalent(FGate* other) override;
    bool IsListValueGate() override { return true; }
    void WriteSelf(SCommonStreamIO& stream) override;
    void InitStainNames(FSample*) override { fStainNames.Clear(); }
    void GetParmNames(SStringArray& names) override { names = fParmNames; }

    // The list itself.
    virtual void GetListValues(TSArray<SInt32>*& values) { values = &fListValues; }
    virtual void Init();
    void SetListValues(const TSArray<SInt32>& values) { fListValues = values; }

    // Parameter n (from 1) carries sample information: keyword "QY_P" + n +
    // "TYPE" whose value begins with "K".
    static bool IsSampleInformationParameter(FSample* sample, SInt32 n);
    // LF becomes CR, double quotes go, blank lines are dropped; the first
    // line is the header. Rows past kMaxListValues are not read.
    static void ParseSampleInfoTable(const SString& text, SampleInfoTable& table);
    // The values of a gate for a value text: with column < 0 the one integer
    // the text begins with (0 when none); otherwise every value whose text in
    // that column equals the value text, in table order.
    static void ValuesForText(const SampleInfoTable& table, SInt32 column,
                              const SString& valueText, TSArray<SInt32>& values);
    // A gate of the values on the parameters and its population name under
    // parent (a sample or population node); the new node, or null and
    // nothing added when no bit is free.
    static FPopulationNode* CreateListValueGate(FAnalysisNode* parent, SString& name,
                                                TSArray<SInt32>& values, SStringArray& parmNames);
    // The dialog that makes list-value gates under node (a sample or
    // population node); a notice instead when the sample has no
    // sample-information parameter.
    static void AskForListValueGate(FAnalysisNode* node);

private:
    TSArray<SInt32> fListValues;
};
