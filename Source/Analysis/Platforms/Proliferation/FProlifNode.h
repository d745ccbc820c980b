#pragma once
// The proliferation node (type 12, XML "Proliferation"): under a population
// it fits generation peaks (one CCProlif) to the histogram of a dye-dilution
// parameter, keeps the user's settings, the range that bounds the undivided
// peak, the coefficient texts of the last fit and the populations it made
// for the generations, and carries them in both workspace forms. It keeps
// the cell-cycle node's model records (FCCFitNode) but is a class of its own.
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Workspace/Nodes/TFitNode.h"

#include <vector>

class FGroup;
class FLayoutView;
class FPopulationNode;
class FSample;
class ObDrawList;
class ObRangeMarker;
class SXMLElement;

extern const char* const kProlifNodeName;  // "Proliferation"

constexpr SInt32 kProlifMinGenerations = 1;
constexpr SInt32 kProlifMaxGenerations = 12;
constexpr SInt32 kProlifDefaultGenerations = 8;
constexpr float kProlifDefaultRatio = 0.5f;
constexpr float kProlifDefaultCV = 5.0f;
constexpr float kProlifDefaultBackground = 0.0f;

// Stream versions that added fields to the node's record.
constexpr SInt32 kProlifSettingsVersion = 47;
constexpr SInt32 kProlifConstrainedVersion = 48;
constexpr SInt32 kProlifBackgroundVersion = 50;
constexpr SInt32 kProlifDrawOptionsVersion = 52;
constexpr SInt32 kProlifAnnotationsVersion = 66;
constexpr SInt32 kProlifCoefficientsVersion = 74;

// The task the window's calculate command schedules.
constexpr UInt32 kProlifCalcTask = 'ProC';

class FProlifNode : public TFitNode<FProlifNode, FCCFitNode> {
public:
    // An empty node for the XML reader.
    explicit FProlifNode(UInt32 type);
    // A new node under population (under none when null).
    explicit FProlifNode(FPopulationNode* population);
    // The outline and graph part, then the node's own record.
    FProlifNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace, const FAnalysisReadContext& context);
    // Graph info, an uncomputed model and the options; the settings, draw
    // options, ranges and coefficient texts take their defaults.
    explicit FProlifNode(FProlifNode* other);
    ~FProlifNode() override;
    // The workspace's proliferation command on population: opens its child
    // "Proliferation" when that is a proliferation node, else makes one.
    static FProlifNode* OpenForPopulation(FPopulationNode* population);

    // ---- tree hooks ----
    STreeNode* CopyNode() override;
    TwistListNode* DupSelf(FGateOwner* owner) override;
    void CopyContentSelf(TwistListNode* source) override;
    bool Rename() override { return false; }
    void InvalidateDataSelf() override;
    void UpdateDimensionMenuSelf() override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    void RecalculateSelf(bool force) override;
    void GetLayoutRect(Rect& r) override;
    void GetContentRect(Rect& r) override;
    // The node this one was copied from, else itself.
    FProlifNode* Alias(SInt32) const override;
    using FGraphNode::Alias;

    // ---- window ----
    void Open() override;
    using FGraphNode::Open;
    virtual bool Open(Rect* bounds);
    virtual void RefreshProliferationWindow();
    // What the open window is told (nothing when none is open): whether the
    // model fitted, that the ranges changed, that settings and ranges were
    // copied in.
    void TellWindowModelValid(bool valid);
    void TellWindowModelFailed();
    void TellWindowRangesChanged();
    void TellWindowSettingsChanged();

    // ---- storage ----
    void WriteSelf(SCommonStreamIO& stream) override;
    using FGraphNode::ReadSelf;
    // The node's own record; its ranges are placed on sample's scales.
    void ReadSelf(SCommonStreamIO& stream, FSample* sample);
    // The record is read only with its sample: a failed check.
    void ReadSelf(SCommonStreamIO& stream) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;
    // Applies the geometry of ranges read before their sample was known.
    void SetGateStainNames() override;

    // ---- records (the models, options and X parameter: FCCFitNode) ----
    virtual void InitProlifInfo();

    // ---- X parameter and graph ----
    virtual GParameter* GetXParameter();
    using FCCFitNode::GetXParameter;
    virtual GParameter* SetDefaultXParm();
    void CheckGroupOwnership() override;

    // ---- computation ----
    void CreateModelsFromOptions() override;
    virtual void AddModel(SInt16 kind);
    void MakeModelHistogram();
    // The ten option entries with their named ranges in model-histogram
    // buckets.
    virtual void ConvertOptions(CCParameterOptions* out);
    // True when computed (now or before); false while computing or when the
    // fit failed.
    virtual bool CalcModels();
    virtual void InvalidateModels();

    // ---- settings (a value of -1 keeps the stored one) ----
    virtual void SetFixedRatio(bool fixed, float value);
    virtual void SetFixedCV(bool fixed, float value);
    virtual void SetFixedBackground(bool fixed, float value);
    virtual void SetNGenerations(SInt32 n);
    virtual void SetConstrained(bool constrained);
    virtual void GetParameterValues(SInt32& generations, bool& fixedCV, float& cv, bool& fixedRatio, float& ratio,
                                    bool& fixedBackground, float& background, bool& constrained) const;
    virtual void SetModelDrawOptions(bool drawComponents, bool drawSum, bool fillModels, bool drawAnnotations);
    virtual void GetModelDrawOptions(bool& drawComponents, bool& drawSum, bool& fillModels,
                                     bool& drawAnnotations) const;
    virtual SInt32 GetGenerationCount() const { return fGenerations; }

    // ---- fitted values (all 0 while not computed; false without a model) ----
    virtual bool GetLastComputedParameters(SInt32& peaks, float& cv, float& ratio, float& background);
    // generationCells is a new array of peaks values (null when there are
    // none); the caller deletes it with delete[].
    virtual bool GetStats(SInt32& peaks, float& cv, float& ratio, float*& generationCells, float& divisionIndex,
                          float& background, float& mRMS, float& mRMSV, float& proliferationIndex,
                          float& percentDivided, float& expansionIndex, float& sdDiv, float& replicationIndex);

    // ---- ranges ----
    // n is 1-based; the node keeps at most one range.
    virtual ObRangeMarker* NthCCRange(SInt16 n) const;
    // position (1-based) of the marker found, 0 when none.
    virtual ObRangeMarker* FindMarkerByName(const SString& name, SInt16* position) const;
    virtual bool DeleteRange(const SString& name);
    virtual bool RangeInUse(const SString& name) const;
    virtual void RangeChanged(ObRangeMarker* marker);
    virtual void AddRange(ObRangeMarker* marker);
    virtual void DeleteRangeFromList(ObRangeMarker* marker);
    virtual void AddAllPolys(ObDrawList& list);
    SInt32 CountRanges() const { return SInt32(fRanges.size()); }

    // ---- generation gates ----
    virtual void CreateGates();
    virtual void ShowOverlay();
    virtual SInt32 CurGateListNum() const { return SInt32(fGenerationNodes.size()); }

    // ---- statistics, tables, layouts and drawing ----
    // flags has room for 51 codes; returns how many are set.
    SInt16 BuildAttributeList(unsigned char* flags);
    virtual void StatsIntoTable();
    virtual void StatsIntoTabDelimitedText(SString& out);
    void GetAdditionalAnnotations(SString& out, bool brief) override;
    bool GetStatValue(const SString& statistic, const SString& model, SString& result) override;
    virtual bool GetStatValue(const SString& statistic, const SString& model, SString& result, bool flag,
                              bool compute);
    virtual bool ModelInUse(const SString& name);
    void GetQYMLStatCommands(SStringArray& commands, SString& path) override;
    SXMLElement* GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32 unused) override;
    void AddAdditionalLayoutObjects(FLayoutView* view, Rect& frame) override;
    // The layout table's text: subset and statistic names, then a row of
    // statistic commands per model.
    SString LayoutTableText();
    void DrawItems(GraphSpec* spec, SInt16 gate, Rect& frame, bool showFrequencies, bool showNames,
                   bool useSpecColour, SInt16 parentBit) override;
    using FGraphNode::SetLimits;
    void SetLimits(GraphSpec* spec) override;

private:
    // Frees model, histogram, ranges and the generation list without notifying.
    void ReleaseOwned();
    // The range marker as the readers make it: raw points when the sample
    // knows the X parameter, else its geometry joins the pending text.
    void AddReadRange(const SString& name, Point lower, Point upper, FSample* sample);
    // The settings DupSelf and CopyContentSelf carry over, by the setters.
    void CopySettingsFrom(FProlifNode* source);
    enum class FixedSetting { kCV, kRatio, kBackground };
    // The fixed-value setters' common rule: stores the flag and the value
    // and invalidates the fit when they change what the fit found.
    void SetFixedValue(FixedSetting which, bool fixed, float value);

    UInt8 fDrawComponents = 1;
    UInt8 fDrawSum = 1;
    UInt8 fFillModels = 0;
    UInt8 fDrawAnnotations = 1;
    SInt32 fGenerations = kProlifDefaultGenerations;
    UInt8 fFixedRatio = 0;
    UInt8 fFixedCV = 0;
    UInt8 fFixedBackground = 0;
    float fRatio = kProlifDefaultRatio;
    float fCV = kProlifDefaultCV;
    float fBackground = kProlifDefaultBackground;
    UInt8 fConstrained = 0;
    std::vector<FPopulationNode*> fGenerationNodes;     // the tree owns the populations
};
