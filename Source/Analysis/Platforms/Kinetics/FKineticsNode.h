#pragma once
// The kinetics node (type 9, XML "Kinetics"): under a population it follows
// one statistic of a y parameter over acquisition time. It keeps the
// settings, the y parameter's name and its named time slices (owned, sorted
// by start time), builds the time series on demand and reaches its window
// through IKineticsView, so it works without one.
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Analysis/Platforms/Kinetics/GTimeSeries.h"
#include "Source/Analysis/Workspace/Nodes/TFitNode.h"

#include <vector>

class FGroup;
class FLayoutView;
class FPopulationNode;
class FSample;
class GParameter;
class IKineticsView;
class ObDrawList;
class OKineticsMarker;
class SMemberMgr;
class SXMLElement;
struct SampleIDT;

extern const char* const kText_KineticsName;  // "Kinetics"
extern const char* const kText_AllEvents;     // "All Events"

// Entries 0-10; 2-9 are the eight slice statistics in their order.
constexpr SInt32 kKineticsStatCount = 11;
extern const char* const kQyntelKineticsStats[kKineticsStatCount];
constexpr SInt32 kKineticsFirstSliceStat = 2;
constexpr SInt32 kKineticsLastSliceStat = 9;

// A slice name fits 63 characters.
constexpr SInt32 kKineticsSliceNameMax = 63;

// Format versions of the node's record.
constexpr SInt32 kKineticsOldSettingsVersion = 15;   // padded settings blocks
constexpr SInt32 kKineticsSliceColourVersion = 54;   // colours written after this

// The layout graph's frame and plot area.
constexpr Rect kKineticsLayoutRect{0, 0, 208, 502};
constexpr Rect kKineticsContentRect{11, 57, 162, 498};

struct ThresholdInfo {
    SInt16 type = 0;        // 0 an absolute value, 1 a percentile in a slice
    float value = -1.0f;    // -1: no threshold defined yet
    SString sliceName;      // at most 63 characters
};

struct KineticsSpec {
    // The node's defaults: no smoothing (width 3), median, percentile 90;
    // autoscale.
    TimeSeriesInfo timeSeriesInfo{0, 3, 0, 0.0f, 90.0f};
    ScalingInfo scalingInfo{0.0, 0.0, 1};
    ThresholdInfo thresholdInfo;
};

// The bin layout of a series: width in whole time units and bin count.
struct KineticsBinLayout {
    SInt32 width = 1;
    SInt32 bins = 0;
};

class FKineticsNode : public TFitNode<FKineticsNode> {
public:
    // An empty node for the XML reader.
    explicit FKineticsNode(UInt32 type);
    // A new node under population (under none when null).
    explicit FKineticsNode(FPopulationNode* population);
    // The graph node's part, the defaults, then the node's own record.
    FKineticsNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace);
    // Settings and y parameter; no slices.
    explicit FKineticsNode(FKineticsNode* other);
    ~FKineticsNode() override;

    // The workspace's kinetics command on population: opens its child
    // "Kinetics" when that is a kinetics node, else makes one.
    static FKineticsNode* OpenForPopulation(FPopulationNode* population);

    // ---- tree hooks ----
    STreeNode* CopyNode() override;
    TwistListNode* DupSelf(FGateOwner* owner) override;
    void CopyContentSelf(TwistListNode* source) override;
    bool Rename() override { return false; }
    void InvalidateDataSelf() override;
    bool NewParmInvalidateDataSelf(GParameter** changed, SInt16 count) override;
    void UpdateDimensionMenuSelf() override;
    void RecalculateSelf(bool force) override;
    void GetLayoutRect(Rect& r) override;
    void GetContentRect(Rect& r) override;
    bool PlaceItemsBehindGraph() override { return true; }
    // The node this one was copied from, else itself.
    FKineticsNode* Alias(SInt32) const override;
    using FGraphNode::Alias;

    // ---- window ----
    void Open() override;
    using FGraphNode::Open;
    virtual bool Open(Rect* bounds);
    bool Open(GraphSpec* spec, bool force, bool noShow, bool separate) override;
    LWindow* GetKWindow();
    // The open window's view, null when none.
    IKineticsView* GetKView();
    virtual void RefreshKWindow();

    // ---- storage ----
    void WriteSelf(SCommonStreamIO& stream) override;
    using FGraphNode::ReadSelf;
    void ReadSelf(SCommonStreamIO& stream) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;

    // ---- settings ----
    virtual void InitKineticsData();
    const TimeSeriesInfo& GetTimeSeriesInfo() const { return fSpec.timeSeriesInfo; }
    virtual void SetTimeSeriesInfo(const TimeSeriesInfo& info);
    const ScalingInfo& GetScaleInfo() const { return fSpec.scalingInfo; }
    virtual void SetScaleInfo(const ScalingInfo& info);
    const ThresholdInfo& GetThresholdInfo() const { return fSpec.thresholdInfo; }
    virtual void SetThresholdInfo(const ThresholdInfo& info);
    const KineticsSpec& GetKineticsSpec() const { return fSpec; }
    virtual void SetKineticsSpec(const KineticsSpec& spec);
    virtual void SetKineticsInfo(const TimeSeriesInfo& series, const ScalingInfo& scaling);
    // True when the two specs give the same series.
    static bool CompareKineticsInfo(const KineticsSpec& a, const KineticsSpec& b);

    // ---- parameters ----
    // The sample's time parameter; load reloads the sample and the values.
    virtual GParameter* GetTimeParameter(bool load);
    virtual GParameter* GetYParameter();
    virtual void GetYParameter(SString& name) const;
    virtual void SetYParameter(GParameter* parameter);
    virtual GParameter* SetDefaultYParm();
    using FGraphNode::GetYParm;
    GParameter* GetYParm(bool load, GraphSpec* spec) override;

    // ---- series and limits ----
    // The bin layout for a time span, calculation, percentile and event count.
    static KineticsBinLayout ComputeBinLayout(float span, UInt8 calculation, float percentile, SInt32 events);
    // The events a bin needs on average for a calculation.
    static SInt32 EventsPerBin(UInt8 calculation, float percentile);
    // Padded y limits of a series with y range lo..hi.
    static void PadAxisLimits(double lo, double hi, float& ymin, float& ymax);
    virtual GTimeSeries* GetTimeSeries();
    virtual void MakeTimeSeries();
    virtual void DeleteTimeSeries();
    virtual void GetMinMaxTime(float& tmin, float& tmax);
    virtual void GetMinMaxValues(float& tmin, float& tmax, float& ymin, float& ymax);
    using FGraphNode::SetLimits;
    void SetLimits(GraphSpec* spec) override;
    UInt32 GetPictureOptions(GraphSpec* spec) override;
    const GVector* GetPlotSeries() override;
    // The effective threshold; -1 for a percentile whose slice is missing.
    virtual float ComputeThreshold(FSample* sample, SInt32 mask, GParameter* y, GParameter* time);
    bool IsBuilding() const { return fBuilding != 0; }

    // ---- time slices ----
    SInt32 CountTimeSlices() const { return SInt32(fTimeSlices.size()); }
    // n is 1-based; null outside.
    virtual OKineticsMarker* NthTimeRange(SInt32 n) const;
    // Exact name; index receives the 1-based position (0 when none).
    virtual OKineticsMarker* FindMarkerByName(const SString& name, SInt32* index) const;
    virtual void AddTimeSlice(OKineticsMarker* slice);
    virtual bool DeleteTimeSlice(const SString& name);
    virtual void DeleteSliceFromList(OKineticsMarker* slice);
    virtual void RemoveAllRanges();
    virtual void RangeChanged(OKineticsMarker* slice);
    // "All Events" exactly, or a slice other than except named so ignoring case.
    virtual bool NameExists(const SString& name, OKineticsMarker* except) const;
    virtual void EnsureUnique(SString& name) const;
    virtual RGBColor FindUnusedColor() const;
    virtual void AddAllPolys(ObDrawList& list);
    void DrawItems(GraphSpec* spec, SInt16 gate, Rect& frame, bool showFrequencies, bool showNames,
                   bool useSpecColour, SInt16 parentBit) override;
    virtual void CheckGroupOwnership();
    // Renames a slice (cut to 63 characters); the threshold follows it.
    virtual void RenameTimeSlice(OKineticsMarker* slice, const SString& name);

    // ---- statistics ----
    // False when no slice has that name.
    virtual bool ComputeRangeStats(const SString& sliceName, float& peakTime, float& peak, float& slope,
                                   float& meanY, float& start, float& end);
    // 2-9, or -1.
    static SInt32 FindAttributeByName(const SString& name);
    // Fills the window's table (nothing without a window).
    virtual void RangeDataIntoTable();
    // One row of the window's table in colour (nothing without a window).
    virtual void RangeStatsToTable(const SString& sliceName, SInt32 row, const RGBColor& colour);
    void ClearStoredStats();

    // ---- statistic outputs (FKineticsNodeStats.cpp) ----
    // A slice statistic by name ("Peak t", ...) of a slice or "All Events";
    // other names and unknown slices go to the parent.
    bool GetStatValue(const SString& statistic, const SString& sliceName, SString& out) override;
    virtual bool GetStatValue(const SString& statistic, const SString& sliceName, SString& out, bool passOn,
                              bool compute);
    // Eight "statistic:slice" commands per slice, "All Events" first.
    void GetQYMLStatCommands(SStringArray& commands, SString& path) override;
    virtual void RangeInfoIntoStatArray(SStringArray& commands, OKineticsMarker* slice);
    SXMLElement* GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32 unused) override;
    virtual void RangeInfoIntoTableEditor(SXMLElement* element, OKineticsMarker* slice, const SString& subset,
                                          const SampleIDT& sampleID);
    SString GetTrailingAnnotations(bool flag) override;
    void GetAdditionalAnnotations(SString& out, bool flag) override;
    // One annotation line; a slice without statistics is "(Not found)".
    virtual SString FormatRangeStats(OKineticsMarker* slice);
    // The node named "Kinetics" answers its slice statistics of a slice it has.
    bool SuppliesStatistic(const SString& statistic, const SString& parameter) override;
    // The layout table's cells: the subset and the statistic names, then a
    // row of QYML commands per slice, "All Events" first.
    std::vector<std::vector<SString>> LayoutTableCells();
    // With the workspace's LE_AddPlatformTables, the table right of rect.
    void AddAdditionalLayoutObjects(FLayoutView* view, Rect& rect) override;

protected:
    // The cache row of a slice name (ignoring case), -1 when not cached.
    SInt32 FindCachedStats(const SString& sliceName) const;
    // Inserts in start-time order.
    void InsertSorted(OKineticsMarker* slice);
    // A copy of source bound to this node, mask bit 1, same name and colour.
    OKineticsMarker* CopySliceFor(const OKineticsMarker* source);
    // The graph node's part of the readers.
    void AddReadSlice(const SString& name, float start, float end, SInt16 vertical, const RGBColor* colour);

    std::vector<OKineticsMarker*> fTimeSlices;  // owned, sorted by sTimeComparator
    GTimeSeries* fTimeSeries = nullptr;         // owned
    SString fYParameterName;
    UInt8 fBuilding = 0;
    KineticsSpec fSpec;
    UInt8 fTimeLimitsValid = 0;
    float fTimeMin = 0.0f;
    float fTimeMax = 0.0f;
    // The statistics cache, index-aligned: slice names and their numbers,
    // so that values derived from them match the window's table.
    struct CachedSliceStats {
        float peakTime = 0, peak = 0, slope = 0, mean = 0, start = 0, end = 0;
    };
    SStringArray fStatNames;
    std::vector<CachedSliceStats> fStatValues;
};
