#pragma once
// The cell-cycle node (type 10, XML "CellCycle"): under a population it
// keeps the histogram of one parameter, the models fitted to it, the user's
// model options, feature flags, the named ranges that constrain peaks and
// the debris boundaries, and carries them in both workspace forms.
#include "Platform/PowerPlant/PP_Types.h"
#include "SClass/ListsAndIterators/FloatPoint.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModelOptions.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCFitNode.h"
#include "Source/Analysis/Workspace/Nodes/TFitNode.h"

#include <functional>
#include <vector>

class CCModel;
class LArray;
class ObDrawList;
class FGraphTable;
class FLayoutView;
class FPolygonGate;
class FPopulationNode;
class FSample;
class TwistWidget;
class ObRangeMarker;
class SCommonStreamIO;
class SXMLElement;
struct PeakInfoT;

extern const char* const kCellCycleNodeName;  // "Cell Cycle"

constexpr SInt32 kCCMaxHistogramBuckets = 1024;
constexpr SInt32 kCCMaxPhasePoints = 10;

// Feature flags; the names are the XML attributes.
enum : UInt32 {
    kCCFilterDebris = 0x1,
    kCCFilterDoublets = 0x2,
    kCCModelApoptosis = 0x4,
    kCCSplitSPhase = 0x8,
    kCCAutoScale = 0x10,
    kCCFillModels = 0x20,
    kCCDrawComponents = 0x40,
    kCCDrawSum = 0x80,
    kCCHideModelUI = 0x100,
    kCCHideConstraintsUI = 0x200,
    kCCHideAdvancedUI = 0x400,
    kCCOverlayStats = 0x800,
    kCCDefaultFeatureFlags = kCCHideConstraintsUI | kCCHideAdvancedUI
};

// Stream versions that changed the node's record.
constexpr SInt32 kCCDrawFlagsVersion = 24;
constexpr SInt32 kCCFillFlagVersion = 26;
constexpr SInt32 kCCFeatureWordVersion = 57;
constexpr SInt32 kCCStatisticVersion = 58;
constexpr SInt32 kCCCoefficientsVersion = 74;

// Shared by the cell-cycle and proliferation nodes.
// Deletes the histogram and the models of a record.
void CCDeleteModelsOf(CCModelsInfo& info);
// Copies of another record's models (at most ten) into an emptied record.
void CCCopyModelsInto(CCModelsInfo& into, const CCModelsInfo& from);
// The ten option slots with their named ranges (found by find) in histogram
// buckets; ranges are kept in 256ths, scaled by the real bucket ratio.
void CCConvertOptions(const CCModelsOptions& options, const CCModelsInfo& models,
                      const std::function<ObRangeMarker*(const SString&)>& find, CCParameterOptions* out);
// A stored range on the X parameter xName: placed when the sample knows the
// parameter, else its geometry waits in pending (name and four numbers, tabbed).
// The XML of the model options ("ModelOptions") and of the range markers
// ("Range" elements), the same in both nodes.
void CCOptionsToXML(SXMLElement* element, const CCModelsOptions& options);
void CCOptionsFromXML(SXMLElement* element, CCModelsOptions& options);
void CCRangesToXML(SXMLElement* element, const std::vector<ObRangeMarker*>& ranges);
void CCRangesFromXML(SXMLElement* element, const std::function<void(const SString&, Point, Point)>& add);
// The binary form of the range markers: a count, then each name and its two
// raw points. Reading answers false on a negative count (a damaged stream).
void CCWriteRanges(SCommonStreamIO& stream, const std::vector<ObRangeMarker*>& ranges);
bool CCReadRanges(SCommonStreamIO& stream, const std::function<void(const SString&, Point, Point)>& add);
ObRangeMarker* CCNewReadRange(const SString& name, Point first, Point second, const SString& xName,
                              FSample* sample, SString& pending);

class FCCNode : public TFitNode<FCCNode, FCCFitNode> {
public:
    // An empty node for the XML reader.
    explicit FCCNode(UInt32 type);
    // Under no population when population is null.
    explicit FCCNode(FPopulationNode* population);
    // The outline and graph part, then the node's own record.
    FCCNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace, const FAnalysisReadContext& context);
    // Graph info, models (uncomputed), options and flags; not the ranges,
    // saved coefficients, statistic or debris boundaries.
    explicit FCCNode(FCCNode* other);
    ~FCCNode() override;

    // The cell-cycle command on population: a population keeps one
    // cell-cycle node, so a second request opens the one it has.
    static FCCNode* OpenForPopulation(FPopulationNode* population);

    STreeNode* CopyNode() override;
    TwistListNode* DupSelf(FGateOwner* owner) override;
    void CopyContentSelf(TwistListNode* source) override;
    bool Rename() override { return false; }
    void InvalidateDataSelf() override;
    void GetLayoutRect(Rect& r) override;
    void GetContentRect(Rect& r) override;
    bool UseAltYAxis() override { return OverlayLineGraph(); }
    void GetAltYInfo(double& min, double& max, SString& label) const override;

    // ---- storage ----
    void WriteSelf(SCommonStreamIO& stream) override;
    using FGraphNode::ReadSelf;
    // The node's own record; its ranges are placed on sample's scales.
    void ReadSelf(SCommonStreamIO& stream, FSample* sample);
    // The record is read only with its sample: a failed check.
    void ReadSelf(SCommonStreamIO& stream) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;
    static void StreamFVOToXML(SXMLElement* parent, const char* name, const FixValueOptions& o);
    static void StreamXMLToFVO(SXMLElement* parent, const char* name, FixValueOptions& o);

    // ---- records (the models, options and X parameter: FCCFitNode) ----
    virtual void InitCCInfo();
    virtual void InvalidateModels(bool cancel);
    void CreateModelsFromOptions() override;
    virtual void AddModel(SInt16 kind);
    // The ten slots with named ranges in histogram buckets (needs the histogram).
    virtual void ConvertOptions(CCParameterOptions* out);
    virtual bool ValidModelExists();
    // The node this one was copied from, else itself.
    FCCNode* Alias(SInt32) const override;
    using FGraphNode::Alias;

    // ---- X parameter and graph ----
    virtual GParameter* GetXParameter(bool load);
    using FCCFitNode::GetXParameter;
    virtual GParameter* SetDefaultXParm();
    virtual void RefreshCCWindow();

    // ---- group ownership ----
    void CheckGroupOwnership() override;
    static bool CompareCellCycleFields(const CellCycleGInfo& a, const CellCycleGInfo& b, const CCModelsOptions& oa,
                                       const CCModelsOptions& ob);

    // ---- ranges ----
    virtual SInt32 CCRanges() const { return SInt32(fRanges.size()); }
    virtual ObRangeMarker* NthCCRange(SInt32 position) const;
    virtual ObRangeMarker* FindMarkerByName(const SString& name, SInt32* position) const;

    // ---- flags and small state ----
    virtual UInt32 GetFeatureFlags() const { return fFeatures; }
    virtual void SetFeatureFlags(UInt32 flags) { fFeatures = flags; }
    virtual bool ShowSSubPhases() const { return (fFeatures & kCCSplitSPhase) != 0; }
    virtual SInt16 NSSubPhases() const { return ShowSSubPhases() ? 4 : 1; }
    virtual bool OverlayLineGraph() const { return (fFeatures & kCCOverlayStats) != 0; }
    virtual void SetBoundary(float low, float high);
    virtual void GetBoundary(float& low, float& high) const;
    virtual bool BoundarySet() const { return fBoundarySet != 0; }
    virtual void SetAltYInfo(double min, double max, const SString& label);
    virtual void GetPhaseStats(SInt16& count, FloatPoint*& points, double& min, double& range);
    virtual void InvalidateSaved() { fSaved.Clear(); }

    // ---- statistics ----
    // The overlay statistic, an attribute text (empty for none); the window
    // shows it and the node computes again.
    virtual void SetStat(SString attributes);
    virtual SString GetStat() const;
    virtual bool AnyStats() const { return !fStats.empty(); }
    virtual void RemoveAllStats() { fStats.clear(); }
    const std::vector<SString>& GetStats() const { return fStats; }

    // Computation, gates and ranges
    // Wide data the program itself put on a log scale: each channel's linear
    // values are known, so the fit takes the histogram of those.
    static bool FitsLinearValues(GParameter* x);
    // The histogram of x's linear values (nBuckets over 0 .. x's top value,
    // resolution x's data range) from a histogram of x's channels: each
    // channel's count is shared over the buckets its value interval covers.
    static GHistogram* LinearHistogram(GParameter* x, const GHistogram& channels, SInt32 nBuckets);
    // The X parameter's channel of a position in the fitted histogram's
    // units (scale units, or linear channels for FitsLinearValues).
    float XChannelOfFitUnits(GParameter* x, float value) const;
    virtual void CalcModels();
    virtual void PreflightFit();
    // A new histogram (the caller's), or null when the doublet peaks are not found.
    virtual GHistogram* SubtractDoublets(GHistogram* h, float g1Mean, float g2Mean);
    static bool FindPeakClosestTo(LArray* peaks, long channel, PeakInfoT& out);
    virtual void GetGateBoundaries(CCModel* model, GHistogram* h, float& g1Low, float& g1High, float& g2Low,
                                   float& g2High);
    virtual void CalculatePhaseStats(GHistogram* h);
    virtual float CalculateStat(long lower, long upper);
    void RecalculateSelf(bool force) override;
    GHistogram* Histogram(const SString& name, bool everyOther) override;
    // The graph draws what is fitted: cut to the debris boundaries, on the
    // Y axis the models are drawn on (SetLimits).
    bool CutPlottedHistogram(GHistogram& histogram) override;
    // Range positions are 1-based (NthCCRange, FindMarkerByName).
    virtual void AddRange(ObRangeMarker* marker);
    virtual bool RangeInUse(const SString& name) const;
    virtual bool DeleteRange(const SString& name);
    virtual void DeleteRangeFromList(ObRangeMarker* marker);
    virtual void RangeChanged(ObRangeMarker* marker);
    // A new list (the caller's): prefix + name + suffix per range, no duplicates.
    virtual SStringArray* CCRanges(const char* prefix, const char* suffix) const;
    virtual void AddAllPolys(ObDrawList& list);
    virtual void CreateGates();
    virtual void CreateGate(const SString& name, float low, float high, float level);
    void SetGateStainNames() override;
    // A range gate under the parent population over [low, high] of the X
    // parameter (gain applied); throws 'nilP' when an object it needs is missing.
    FPolygonGate* MakePhaseGate(const SString& name, float low, float high, float level,
                                FPopulationNode*& population);

    // Statistics, tables and drawing
    // Holds the statistic without telling anyone; the readers use it.
    void StoreStat(const SString& attributes);
    // "statType:" then the stain, or the channel when there is no stain.
    virtual SString GetPresentableStat() const;
    static void ReadStatString(const SString& s, EStatType& kind, SString& channel, SString& stain,
                               SInt32& percentile);
    // flags holds kCCAttributeCount entries; answers how many are set.
    SInt16 BuildAttributeList(unsigned char* flags, bool usePreference);
    virtual bool ModelInUse(const char* name);
    // attribute of the model named model (exactly); other names go to the parent.
    virtual bool GetStatValue(const SString& attribute, const SString& model, SString& out, bool flag, bool recalc);
    bool GetStatValue(const SString& attribute, const SString& model, SString& out) override;
    using FAnalysisNode::GetStatValue;
    void GetQYMLStatCommands(SStringArray& commands, SString& path) override;
    virtual void StatsIntoTable();
    SXMLElement* GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32 kind) override;
    void AddAdditionalLayoutObjects(FLayoutView* view, Rect& r) override;
    void GetAdditionalAnnotations(SString& out, bool brief) override;
    void DrawItems(GraphSpec* spec, SInt16 which, Rect& frame, bool a, bool b, bool baseOnly, SInt16 c) override;
    using FGraphNode::SetLimits;
    void SetLimits(GraphSpec* spec) override;
    // Phase codes (20..27) read from the phase points; false for other codes.
    bool PhaseAttributeValue(SInt16 code, SString& text);
    // Attribute code of model: a phase value, else the model's own answer.
    void ModelAttributeValue(CCModel* model, SInt16 code, SString& text);
    // The layout table's text: subset and attribute names, then a row of
    // statistic commands per model.
    SString LayoutTableText();
    // The graph shows the X parameter as it is fitted: for FitsLinearValues
    // a linear stand-in of it (the events' linear values on the parameter's
    // channel count, the node's), else the sample's parameter.
    GParameter* GetGraphParameter(SInt32 index, bool load, GraphSpec* spec) override;
    // lineColour: the line's colour when not the symbols' (the window draws it red).
    void DrawPhaseStatistic(SDimension16 size, const RGBColor* lineColour = nullptr);

    // Window
    void Open() override;
    // Brings the window forward (bounds become its size) or makes it.
    virtual bool Open(Rect* bounds);
    using FGraphNode::Open;
    // What the open window is told (nothing when none is open): whether the
    // models fitted, that the ranges or the overlay statistic changed.
    void TellWindowModelValid(bool valid);
    void TellWindowRangesChanged();
    void TellWindowStatChanged();
    void UpdateDimensionMenuSelf() override;

private:
    // Frees models, histogram, ranges and statistics without notifying.
    void ReleaseOwned();
    // The range marker as the readers make it: raw points when the sample
    // knows the X parameter, else its geometry joins the pending text.
    void AddReadRange(const SString& name, Point first, Point second, FSample* sample);

    UInt32 fFeatures = kCCDefaultFeatureFlags;
    std::vector<SString> fStats;
    FloatPoint fPhasePoints[kCCMaxPhasePoints];
    SInt16 fPhasePointCount = 0;
    double fAltYMin = 0.0;
    double fAltYMax = 0.0;
    SString fAltYLabel;
    float fDebrisLow = 0.0f;
    float fDebrisHigh = 0.0f;
    UInt8 fBoundarySet = 0;
    // The log-scale notice is given once per opening of the window.
    UInt8 fLogNoticeGiven = 0;
    bool OpeningNoticesTold() override { return fLogNoticeGiven != 0; }
    // The linear stand-in of fLinearOf shown by the graph (owned); made
    // again after every invalidation of the models.
    GParameter* LinearStandIn(GParameter* x, bool load);
    void ReleaseLinearStandIn();
    GParameter* fLinearX = nullptr;
    GParameter* fLinearOf = nullptr;
};
