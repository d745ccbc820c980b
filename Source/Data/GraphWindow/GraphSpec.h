#pragma once
// GraphSpec: what one graph shows and how (parameters on the axes, graph type
// and options, axis ranges, window placement, text styles and colours, the
// event limit, an optional vector transformation of several parameters onto
// the two axes, and the three channels of a polychromatic plot), with its
// XML, handle and compressed stream forms.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/ParameterTransformation.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/GraphWindow/GraphTypes.h"

#include <memory>

class GenericPreferences;
class LStream;
class SCommonStreamIO;
class SXMLElement;
struct SXMLReadContext;
struct PreferencesRecord;
struct AxisScaling;
class SwappableAxisScalingArray;
class SwappableParmTransArray;

// One channel of a polychromatic plot; scaling type 0 = channel unused.
struct PCPlotParameter {
    SString name;
    SInt32 scalingType = 0;
    double priority = 0;
};

// The process-wide table of text styles that specifications index. Indices
// are valid within one run only; every stored form writes whole records.
extern TSArray<TextTraitsRecord> gTextTraitsArray;
// The index of the first equal entry, appending the record when none.
void TraitsToTT(const TextTraitsRecord& traits, UInt16& index);
void TTToTraits(UInt16 index, TextTraitsRecord& traits);
// Record form 17: eight 16-bit words and the font name as a string.
void TextTraitsToStream(LStream& stream, UInt16 index);
void TextTraitsFromStream(LStream& stream, UInt16& index);

// (|dr| + |dg| + |db|) / 3.
SInt32 ColorDistance(const RGBColor& a, const RGBColor& b);

// Names of the XML form.
extern const char* const XMLElem_GR_GraphInformation;    // "GraphInformation"
extern const char* const XMLElem_GR_Graph;               // "Graph" (older documents)
extern const char* const XMLElem_GR_GraphSpecification;  // "GraphSpecification" (older)
extern const char* const XMLElem_GR_PolyChromaticPlot;   // "PolyChromaticPlot"

class GraphSpec {
public:
    // Versions of the handle form.
    static constexpr UInt8 kGraphSpecStreamVersion = 17;
    static constexpr UInt8 kMinimumReadableVersion = 1;

    explicit GraphSpec(GenericPreferences* prefs = nullptr);
    GraphSpec(const GraphSpec* other, GenericPreferences* prefs);
    virtual ~GraphSpec();
    GraphSpec(const GraphSpec&) = delete;
    GraphSpec& operator=(const GraphSpec&) = delete;

    // The preference source: the one set, or the application's.
    virtual GenericPreferences* GetPrefsSource() const;
    void SetPrefsSource(GenericPreferences* prefs);

    // ---- construction and copying
    virtual void InitGraphSpec(GenericPreferences* prefs);
    virtual void CopyFromGraphSpec(const GraphSpec* other);
    virtual void CopySingleGraphInfo(const GraphSpec* other, bool forSubset);
    virtual void SetGraphSpec(const SString& xName, const SString& yName, UInt32 type, UInt32 flags,
                              SInt32 levels);

    // ---- storage
    // A new handle (the caller's); compact leaves out the axis names, type,
    // flags, window information and saved 2-D settings.
    virtual Handle CopyToHandle(bool compact = false) const;
    // Reads handle versions 1 to 17; the handle stays the caller's.
    virtual void CopyFromHandle(Handle handle, bool compact);
    virtual void CompressToStream(SCommonStreamIO& stream) const;
    virtual void DecompressFromStream(SCommonStreamIO& stream);
    virtual SXMLElement* StreamToXML() const;
    // The element as written in the context's version of the document form.
    virtual bool StreamFromXML(SXMLElement* element, const SXMLReadContext& context);
    virtual SXMLElement* PolyChromaticInfoToXML() const;
    virtual void XMLToPolyChromaticInfo(SXMLElement* element);
    static SInt32 GraphOptionToXMLLabelIndex(UInt32 type);
    static UInt32 XMLLabelIndexToGraphOption(SInt32 index);
    // Whether type is one of the graph types there are (has an XML name).
    static bool IsKnownGraphType(UInt32 type);
    // True when the last binary read (handle or compressed form) found a
    // value only a damaged file holds and gave it what a new graph has: a
    // type that is none (a histogram for one parameter, else a dot plot),
    // a saved 2-D type that is none (a dot plot), a text or colour source
    // beyond the three there are. Every specification read can be saved.
    bool RepairedOnRead() const { return fRepairedOnRead != 0; }

    // ---- type, flags, levels and placement
    UInt32 GetType() const { return fType; }
    virtual bool SetType(UInt32 type);
    virtual bool SetIndexedType(SInt32 index) { return SetType(ConvertIndexToType(index)); }
    virtual SInt32 GetIndexedType() const { return GetIndexedType(fType); }
    UInt32 GetFlags() const { return fFlags; }
    virtual bool SetFlags(UInt32 flags);
    bool TestFlag(UInt32 bits) const { return (fFlags & bits) == bits; }
    virtual void SetFlag(UInt32 bits) { fFlags |= bits; }
    virtual void ClrFlag(UInt32 bits) { fFlags &= ~bits; }
    virtual void SetFlag(UInt32 bits, bool on) { on ? SetFlag(bits) : ClrFlag(bits); }
    virtual bool ChangeFlag(UInt32 bits) { fFlags ^= bits; return true; }
    SInt32 GetLevels() const { return fLevels; }
    virtual bool SetLevels(SInt32 levels);
    Rect GetGraphSizesInfo() const { return fWindowInfo; }
    virtual bool SetGraphSizesInfo(const Rect& r);
    void GetGraph2DSave(UInt32& type, UInt32& flags) const { type = fSaved2DType; flags = fSaved2DFlags; }
    virtual void SetGraph2DSave(UInt32 type, UInt32 flags) { fSaved2DType = type; fSaved2DFlags = flags; }
    virtual void SetStyle(bool restore);
    virtual void SetDefaultOptions();
    virtual SInt16 Dimensions() const;
    bool ShowLineStyle() const { return Dimensions() == 1; }
    virtual bool GraphSupportsOption(UInt32 option) const
    {
        return GraphSupportsOption(fType, option, fLevels);
    }

    // ---- axes
    SString GetXAxisName() const;
    SString GetYAxisName() const;
    virtual bool SetXAxisName(const SString& name);
    virtual bool SetYAxisName(const SString& name);
    SString GetGraphParameterName(SInt32 index) const;
    SStringArray& GetAxisNames() { return fAxisNames; }
    void GetAxisNames(SStringArray*& names) { names = &fAxisNames; }
    const SStringArray& GetAxisNames() const { return fAxisNames; }
    SString GetXAxisLabel(const SString& defaultLabel) const;
    SString GetYAxisLabel(const SString& defaultLabel) const;
    SString GetXAxisLabel() const { return Label(0); }
    SString GetYAxisLabel() const { return Label(1); }
    virtual void SetXAxisLabel(const SString& label) { fOverrideLabels[0]->Assign(label); }
    virtual void SetYAxisLabel(const SString& label) { fOverrideLabels[1]->Assign(label); }
    virtual void ClearOverrides();
    bool GetAutoX() const;
    bool GetAutoY() const;
    void GetAutoScaling(bool& x, bool& y) const { x = GetAutoX(); y = GetAutoY(); }
    void GetXAxisLimits(float& min, float& max) const;
    void GetYAxisLimits(float& min, float& max) const;
    virtual bool SetXAxisLimits(float min, float max, bool autoScale) { return SetLimits(0, min, max, autoScale); }
    virtual bool SetYAxisLimits(float min, float max, bool autoScale) { return SetLimits(1, min, max, autoScale); }
    SInt32 GetScalingCount() const;

    // ---- colours and text styles
    RGBColor GetForeColor() const;
    RGBColor GetBackColor() const;
    virtual void SetForeColor(const RGBColor& c) { fForeColor = c; fColorSource = kGraphPrefsOwnValues; }
    virtual void SetBackColor(const RGBColor& c) { fBackColor = c; fColorSource = kGraphPrefsOwnValues; }
    virtual void SetColorSource(UInt8 source) { fColorSource = source; }
    UInt8 GetColorSource() const { return fColorSource; }
    virtual void SetColorSourceForLayouts();
    virtual void SetColorSourceForGraphs();
    TextTraitsRecord GetAxisTraits() const;
    TextTraitsRecord GetAxisLabelTraits() const;
    TextTraitsRecord GetGateAnnotationTraits() const;
    virtual void SetGraphTraits(const TextTraitsRecord& gateTraits, const TextTraitsRecord& labelTraits,
                                const TextTraitsRecord& axisTraits);
    virtual void SetDefaultTraits(UInt8 source) { fTraitsSource = source; }
    virtual void SetTraitsForLayouts();
    virtual void SetTraitsForGraphs();
    bool TraitsSetByPrefs() const { return fTraitsSource != kGraphPrefsOwnValues; }
    UInt8 GetTraitsSource() const { return fTraitsSource; }

    // ---- events to display: > 0 a count, < 0 a percentage, 0 the preference
    SInt32 EventsToDisplay(SInt32 available) const;
    void SetEventsToDisplay(float n) { fEventsToDisplay = n; }
    void SetPercentEventsToDisplay(float p) { fEventsToDisplay = -p; }
    void DefaultEventsToDisplay() { fEventsToDisplay = 0; }
    float ActualEventsDisplay() const { return fEventsToDisplay; }

    // ---- presentation
    SInt16 GraphBitDepth() const { return GraphBitDepth(fType); }
    bool StoreBitmap() const;
    bool SimpleDisplay(SInt32 eventCount) const;
    bool CanExportPict(SInt32 eventCount) const;
    bool ShouldExportPict() const;
    RGBColor GetDefaultPolygonStyle(SInt16& penWidth) const;
    void GetDescriptor(SString& text, bool withOptions, bool flag = false);
    void GraphNameAxes(SString& text, bool withOptions, bool flag = false);
    bool IsEqual(const GraphSpec* other) const;
    void Transpose();

    // ---- vector transformation
    bool UsesTransformedParms() const { return UsesNonOrthogonalTransformedParms() || UsesScaledTransformedAxes(); }
    bool UsesNonOrthogonalTransformedParms() const;
    bool UsesScaledTransformedAxes() const;
    void AdjustOptionsForTransforms();
    void SetTransformations(StPtrTNoCheck<ParameterTransformation>& triples);
    void SetTransformations(const ParameterTransformation* triples, SInt32 count);
    void ClearTransformations();
    void GetTransformations(StPtrTNoCheck<ParameterTransformation>& holder) const;
    const SwappableParmTransArray* GetTransformations() const { return fVectors.get(); }
    float GetTransformPivot() const { return fPivot; }
    // A pivot outside 0 < p < 1 is refused (false, nothing stored).
    bool SetTransformPivot(float pivot);
    void GetTransformMinMax(float& xMin, float& xMax, float& yMin, float& yMax) const;
    // A window whose maximum is not above its minimum is refused.
    bool SetTransformMinMax(float xMin, float xMax, float yMin, float yMax);
    void GetTransValue(const float* values, SInt32 count, float& x, float& y) const;
    bool CompareTransformTo(const SwappableParmTransArray& vectors, float pivot, float xMin, float xMax,
                            float yMin, float yMax) const;

    // ---- polychromatic channels (0 red, 1 green, 2 blue)
    const PCPlotParameter& GetPCPlotParameter(SInt32 channel) const { return fChannels[Channel(channel)]; }
    void SetPCPlotParameter(SInt32 channel, const PCPlotParameter& p) { fChannels[Channel(channel)] = p; }
    bool PCPlotInitialized() const;
    bool PolyChromaticInfo() const;
    void CopyPCPlotInfo(const GraphSpec* other);
    const SString& GetPCPlotSourcePath() const { return fPCSourcePath; }
    void SetPCPlotSourcePath(const SString& path) { fPCSourcePath.Assign(path); }

    // ---- static
    static SInt16 Dimensions(UInt32 type);
    static bool GraphSupportsOption(UInt32 type, UInt32 option, SInt32 levels);
    static SInt32 GetIndexedType(UInt32 type);
    static UInt32 ConvertIndexToType(SInt32 index);
    static SInt16 GraphBitDepth(UInt32) { return 32; }
    // The transformed position (0..0.999 each) of one event whose values are
    // normalised to 0..1 in axis-name order. Pure: worker threads call it.
    // NaN values, pivots and windows give defined positions, never NaN.
    static void GetScaledTransValue(const float* values, SInt32 count, float pivot, float xMin, float xMax,
                                    float yMin, float yMax, const ParameterTransformation* vectors, float& x,
                                    float& y);

private:
    // The record of this specification's preference chain that defines id.
    const PreferencesRecord& Pref(UInt32 id) const;
    AxisScaling Scaling(SInt32 index) const;
    bool SetLimits(SInt32 index, float min, float max, bool autoScale);
    SString Label(SInt32 index) const;
    bool AxisNameIsCaseless(SInt32 index, const SString& name) const;
    static SInt32 Channel(SInt32 c) { return c < 0 ? 0 : c > 2 ? 2 : c; }
    void ResetWindow();
    // Storage helpers (GraphSpecStorage.cpp).
    void WriteHandleForm(LStream& stream, bool compact) const;
    // The handle form from its version byte on.
    void ReadHandleForm(LStream& stream, bool compact);
    void ReadModernHandle(LStream& stream, UInt8 version, bool compact);
    void ReadOldHandle(LStream& stream, UInt8 version);
    void ReadFrameworkTraits(LStream& stream, UInt16& index);
    void ReadVectorBlock(LStream& stream);
    void SanitiseTransformation();
    // Sets fRepairedOnRead (see RepairedOnRead).
    void RepairStoredValues();

    GenericPreferences* fPrefs = nullptr;
    UInt32 fType = kGraphTypeDotPlot;
    UInt32 fFlags = 0;
    Rect fWindowInfo = {0, 0, 0, 0};
    UInt32 fSaved2DType = kGraphTypeDotPlot;
    UInt32 fSaved2DFlags = 0;
    SInt32 fLevels = 20;
    SStringArray fAxisNames;
    SStringArray fOverrideLabels;
    std::unique_ptr<SwappableAxisScalingArray> fScalings;
    UInt8 fTraitsSource = kGraphPrefsGraphPreferences;
    UInt16 fAxisTraits = 0;
    UInt16 fGateTraits = 0;
    UInt16 fLabelTraits = 0;
    UInt8 fColorSource = kGraphPrefsGraphPreferences;
    RGBColor fForeColor = {0, 0, 0};
    RGBColor fBackColor = {65535, 65535, 65535};
    float fEventsToDisplay = 0;
    std::unique_ptr<SwappableParmTransArray> fVectors;
    float fPivot = 0.25f;
    float fXMin = 0, fYMin = 0, fXMax = 1, fYMax = 1;
    PCPlotParameter fChannels[3];
    SString fPCSourcePath;
    UInt8 fRepairedOnRead = 0;
};
