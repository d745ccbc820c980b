#pragma once
// The population-comparison node (type 11, XML "Comparison"): under a
// population it compares that population with a control population, found
// again at every use by the control's sample identity and population path,
// on its X parameter (Kolmogorov-Smirnov, chi-squared, Overton, SED) or on a
// list of parameters (probability binning). It keeps the switches, the list,
// the desired bin count and the last results, and carries them in both
// workspace forms.
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Analysis/Workspace/Nodes/TFitNode.h"

class FPopulationNode;
class GVector;
class SXMLElement;
class FLayoutView;
class FGateMgr;
class Pic;

extern const char* const kComparisonNodeName;  // "Population Comparison"

// The comparison's statistic names by index (1..8; 0 and 9 are empty).
constexpr SInt16 kCompStatCount = 10;
constexpr SInt16 kCompStatBins = 7;  // listed in multi-parameter mode only
extern const char* const kQyntelComparisonStats[kCompStatCount];

// The feature word: four switches and, in its top byte, the chi-squared
// bin count.
constexpr UInt32 kCompFeatureKS = 0x1;
constexpr UInt32 kCompFeatureShowDifference = 0x2;
constexpr UInt32 kCompFeatureChiSquared = 0x4;
constexpr UInt32 kCompFeatureOverton = 0x8;
constexpr UInt32 kCompFeatureBinsShift = 24;
constexpr UInt8 kCompDefaultChiSquaredBins = 50;
constexpr SInt32 kCompDefaultDesiredBins = 300;

// Stream versions that added fields to the node's record.
constexpr SInt32 kCompOwnSampleVersion = 42;
constexpr SInt32 kCompMultiParameterVersion = 45;
constexpr SInt32 kCompResultsVersion = 46;
constexpr SInt32 kCompSEDVersion = 53;

// The results of the last computation.
struct ComparisonResults {
    SInt32 bins = 0;            // bucket of the largest difference, or bins used
    float scale = 0;            // X scale value at that bucket
    float maxDifference = 0;    // Kolmogorov-Smirnov D
    float lambda = 0;
    float probability = 0;
    float chiSquared = 0;
    float chiT = 0;
    float maxChiT = 0;
    float overton = 0;
    float sed = 0;
};

class FComparisonNode : public TFitNode<FComparisonNode> {
public:
    // A new node under parent (under none when null).
    explicit FComparisonNode(FPopulationNode* parent);
    // An empty node for the XML reader.
    explicit FComparisonNode(UInt32 type);
    // The outline and graph part, then the node's own record.
    FComparisonNode(SCommonStreamIO& stream, SInt16 type, FWorkspace* workspace);
    // The graph part and the control's identity; the rest takes its
    // defaults (DupSelf fills it in).
    explicit FComparisonNode(FComparisonNode* source);
    ~FComparisonNode() override;
    // The workspace's comparison command on population: opens its child
    // "Population Comparison" when that is a comparison node, else makes one.
    static FComparisonNode* OpenForPopulation(FPopulationNode* population);

    // ---- tree hooks ----
    STreeNode* CopyNode() override;
    TwistListNode* DupSelf(FGateOwner* owner) override;
    void CopyContentSelf(TwistListNode* source) override;
    void ListenToMessage(MessageT message, void* param) override;
    void RecalculateSelf(bool force) override;
    bool NewParmInvalidateDataSelf(GParameter** changed, SInt16 count) override;
    void InvalidateDataSelf() override;
    void UpdateDimensionMenuSelf() override;
    bool AllowInLayoutEditor() override { return !IsMultiDimensional(); }
    // The node this one was copied from, else itself.
    FComparisonNode* Alias(SInt32) const override;
    using FGraphNode::Alias;

    // ---- storage ----
    void WriteSelf(SCommonStreamIO& stream) override;
    using FGraphNode::ReadSelf;
    void ReadSelf(SCommonStreamIO& stream) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;

    // ---- set-up ----
    virtual void InitComparisonInfo();
    virtual void SetDefaultXParm();

    // ---- window ----
    void Open() override;
    using FGraphNode::Open;
    // True when a window is shown.
    virtual bool Open(Rect* frame);
    virtual void RefreshComparisonWindow();

    // ---- group, computation ----
    virtual void CheckGroupOwnership();
    virtual void RecalcStats(bool makeGate, bool higher, bool lower);
    // All numbers 0 and the text empty while not valid. shortConfidence,
    // when given, gets the short form of the confidence text.
    virtual void GetStats(SInt32& bins, float& scaleAtMaximum, float& maximumDifference, float& lambda,
                          float& probability, float& chiSquared, float& chiT, float& maximumChiT, float& overton,
                          float& sed, SString& confidence, SString* shortConfidence);
    virtual bool IsComputing() const { return fComputing != 0; }
    // The smoothed test-minus-control histogram; the caller owns it.
    virtual GVector* GetDifference();
    virtual void GetStatsText(SString& chiText, SString& ksText, SString& overtonText, SString& sedText);
    virtual void InvalidateStats();
    bool IsValid() const { return fValid != 0; }

    // ---- control population ----
    virtual void SetControlPopulation(FPopulationNode* control, bool ownSample);
    virtual FPopulationNode* GetControlPopulation();
    virtual SampleIDT GetControlSample() const { return fControlSample; }
    virtual const SString& GetControlName() const { return fControlPath; }
    virtual void SetControlName(const SString& path) { fControlPath = path; }
    virtual void SetControlSample(SampleIDT id) { fControlSample = id; }
    virtual void SetControlSampleID(SampleIDT id) { fControlSample = id; }
    virtual void SetOwnSampleAsControl(bool own) { fOwnSampleAsControl = own ? 1 : 0; }
    virtual bool UsesOwnSampleAsControl() const { return fOwnSampleAsControl != 0; }

    // ---- switches ----
    // The three statistics are always computed and reported, whatever
    // their stored bits say.
    virtual void SetShowDifference(bool show);
    virtual bool GetShowDifference() const { return (fFeatures & kCompFeatureShowDifference) != 0; }
    virtual void SetChiSquaredActive(bool active);
    virtual bool GetChiSquaredActive() const { return true; }
    virtual UInt8 GetChiSquaredNBins() const { return UInt8(fFeatures >> kCompFeatureBinsShift); }
    virtual void SetChiSquaredNBins(UInt8 bins);
    virtual void SetKSActive(bool active);
    virtual bool GetKSActive() const { return true; }
    virtual void SetOvertonActive(bool active);
    virtual bool GetOvertonActive() const { return true; }
    virtual void SetFeatureFlags(UInt32 flags) { fFeatures = flags; }
    virtual UInt32 GetFeatureFlags() const { return fFeatures; }

    // ---- multi-parameter comparison ----
    virtual const SStringArray& GetParameterList() const { return fParameters; }
    // The parent sample's parameter at index joins or leaves the list.
    virtual void IncludeParameter(UInt32 index, bool include);
    virtual void SetDimensionality(bool oneParameter);
    virtual void SetDesiredBinCount(SInt32 n);
    virtual SInt32 GetDesiredBinCount() const { return fDesiredBins; }
    virtual bool IsMultiDimensional() const { return fMultiParameter != 0; }

    // ---- reports ----
    // Index 1..8 of the statistic named so (case ignored), else -1.
    static SInt16 FindAttributeByName(const SString& name);
    // Whether the statistic of that index is listed in this mode.
    bool IsStatListed(SInt16 index) const { return index != kCompStatBins || IsMultiDimensional(); }
    // The X axis name, or in multi-parameter mode the list joined with "+".
    SString GetParameterText();
    // False while valid results come from no comparison at all (no control,
    // no gate manager, a parameter the control lacks).
    bool HasComparison() const { return fNoComparison == 0; }
    bool GetStatValue(const SString& statistic, const SString& modifier, SString& result) override;
    virtual bool GetStatValue(const SString& statistic, const SString& modifier, SString& result, bool flag,
                              bool force);
    void GetQYMLStatCommands(SStringArray& commands, SString& path) override;
    SXMLElement* GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32 unused) override;
    void AddAdditionalLayoutObjects(FLayoutView* view, Rect& graphFrame) override;
    void GetAdditionalAnnotations(SString& annotation, bool force) override;
    // The control's curve and the difference curve; isOverlay must be false.
    Pic* DrawGraphItems(GraphSpec* spec, SInt16 gate, bool showFrequencies, bool showNames, bool isOverlay,
                        SInt16 parentBit) override;
    using FGraphNode::SetLimits;
    void SetLimits(GraphSpec* spec) override;
    // Window hook: an open comparison window shows the new statistics texts.
    virtual void RefreshWindowStats();

    // Read access for the comparison's own code and tests.
    const ComparisonResults& GetResults() const { return fResults; }
    const SString& GetConfidenceText() const { return fConfidence; }

protected:
    // Stores the results of a completed computation and marks them valid.
    void SetResults(const ComparisonResults& results, const SString& confidence);
    // The one- and multi-parameter computations; false when no comparison
    // could be made (results left 0).
    bool ComputeOneParameter(FPopulationNode* test, FPopulationNode* control, FGateMgr* gateMgr, SInt32 mask,
                             ComparisonResults& results, SString& confidence);
    bool ComputeMultiParameter(FPopulationNode* test, FPopulationNode* control, bool makeGate, bool higher,
                               bool lower, ComparisonResults& results);

private:
    void SetFeatureBit(UInt32 bit, bool on);
    // The part of CopyContentSelf and DupSelf that follows the control.
    void CopySettingsFrom(FComparisonNode* source, SampleIDT control);
    void StopListeningToControl();

    // What the node's changes tell an open window (nothing when none is open).
    void TellWindowControlChanged();
    void TellWindowParametersChanged();
    void TellWindowBinCountChanged();
    void TellWindowStatsInvalid();
    void TellGridErase();
    void TellGridParametersChanged();
    void TellPaneSettingsChanged();

    UInt8 fComputing = 0;
    SampleIDT fControlSample;
    SString fControlPath;
    UInt32 fFeatures = 0;
    UInt8 fOwnSampleAsControl = 0;
    UInt8 fMultiParameter = 0;
    SStringArray fParameters;   // sorted, no duplicates
    SInt32 fDesiredBins = kCompDefaultDesiredBins;
    UInt8 fValid = 0;
    UInt8 fNoComparison = 0;  // in memory only
    ComparisonResults fResults;
    SString fConfidence;
};
