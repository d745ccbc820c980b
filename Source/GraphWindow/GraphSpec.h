#pragma once
// What a graph shows: so far only the graph-type codes and the option bits
// of the flags word, which stored settings name.
#include "Platform/Toolbox/MacTypes.h"

// Graph types are the numbers of the graph-type commands.
enum : UInt32 {
    kGraphTypeError = 5518,
    kGraphTypeBlank = 5519,
    kGraphTypeUndefined = 5520,
    kGraphTypeDotPlot = 5521,
    kGraphTypeDensity = 5522,
    kGraphTypeContour = 5523,
    kGraphTypePseudocolor = 5524,
    kGraphTypeZebra = 5525,
    kGraphTypeParameterColorized = 5526,
    kGraphTypeHistogram = 5531,
    kGraphTypeCDF = 5532
};

// Bits of the flags word.
enum : UInt32 {
    kGraphFlagOutliers = 1u << 0,
    kGraphFlagSmoothing = 1u << 1,
    kGraphFlagHighResolution = 1u << 2,
    kGraphFlagGrayscale = 1u << 4,
    kGraphFlagZebra = 1u << 5,
    kGraphFlagShowOptions = 1u << 6,
    kGraphFlagShowGateInfo = 1u << 7,
    kGraphFlagHideXTicks = 1u << 8,
    kGraphFlagHideXNumbers = 1u << 9,
    kGraphFlagHideXLabel = 1u << 10,
    kGraphFlagHideYTicks = 1u << 11,
    kGraphFlagHideYNumbers = 1u << 12,
    kGraphFlagHideYLabel = 1u << 13,
    kGraphFlagShowStatistics = 1u << 14,
    kGraphFlagDrawGrid = 1u << 15,
    kGraphFlagIgnorePrefsGrid = 1u << 16
};

// ---- The graph specification: minimal form for the gates (axes, type,
// flags and the vector transformation, with their stored forms). The graph
// window completes it.
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SStringArray.h"
#include <vector>

class FAnalysisNode;
class GenericPreferences;
struct ParameterTransformation;
class SCommonStreamIO;
class SXMLElement;
class GraphSpec {
public:
    explicit GraphSpec(GenericPreferences* prefs = nullptr);
    virtual ~GraphSpec();
    GraphSpec(const GraphSpec&) = delete;
    GraphSpec& operator=(const GraphSpec&) = delete;

    void CopyFromGraphSpec(const GraphSpec* other);
    void SetPrefsSource(GenericPreferences* prefs) { fPrefs = prefs; }
    GenericPreferences* GetPrefsSource() const { return fPrefs; }

    UInt32 GetType() const { return fType; }
    void SetType(UInt32 type) { fType = type; }
    UInt32 GetFlags() const { return fFlags; }
    void SetFlags(UInt32 flags) { fFlags = flags; }
    // 1 for histograms and graphs without a y axis, else 2.
    SInt16 Dimensions() const;
    SString GetXAxisName() const;
    SString GetYAxisName() const;
    void SetXAxisName(const SString& name);
    void SetYAxisName(const SString& name);
    void GetAxisNames(SStringArray*& names) { names = &fAxisNames; }

    float GetTransformPivot() const { return fPivot; }
    void SetTransformPivot(float pivot) { fPivot = pivot; }
    void GetTransformMinMax(float& xMin, float& xMax, float& yMin, float& yMax) const;
    void SetTransformMinMax(float xMin, float xMax, float yMin, float yMax);
    void GetTransformations(StPtrTNoCheck<ParameterTransformation>& holder) const;
    void SetTransformations(StPtrTNoCheck<ParameterTransformation>& holder);

    // The compact stored form through the stream's dictionary of
    // specification texts (an internal error when none is attached).
    void CompressToStream(SCommonStreamIO& stream) const;
    void DecompressFromStream(SCommonStreamIO& stream);
    // The old form of streams below version 120: the specification's text in
    // a handle.
    void CopyFromHandle(Handle handle, bool);
    Handle CopyToHandle() const;
    SXMLElement* StreamToXML() const;
    void StreamFromXML(SXMLElement* element);
    // Sets this up as the graph of a new subset of parent: the parent
    // population's graph when it has one, else the defaults.
    void CreateNewSubsetGSpec(FAnalysisNode* parent);

    // The transformed position of one event: values 0..1 per parameter.
    static void GetScaledTransValue(const float* values, SInt32 count, float pivot, float xMin,
                                    float xMax, float yMin, float yMax,
                                    const ParameterTransformation* entries, float& x, float& y);

private:
    // The full text of the specification (what the dictionary holds).
    SString FullText() const;
    void FromFullText(const SString& text);

    GenericPreferences* fPrefs;
    UInt32 fType = kGraphTypeDotPlot;
    UInt32 fFlags = 0;
    SStringArray fAxisNames;
    Rect fWindow = {0, 0, 0, 0};
    float fPivot = 0.25f;
    float fXMin = 0, fXMax = 1, fYMin = 0, fYMax = 1;
    std::vector<ParameterTransformation> fTransformations;
};
