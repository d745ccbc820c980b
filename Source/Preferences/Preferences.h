#pragma once
// Numbered preferences and their chain of sources. A preferences object holds
// a value of every preference, a flag per id saying whether it defines it, and
// an optional source that supplies the values it does not define. Application-
// wide preferences live only in the application's object.
//
// The record holds the preferences read so far; the remaining ids keep their
// numbers here and gain fields as their readers are built.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

enum : UInt32 { kPID_NumberOfPreferences = 241 };

// Preference ids; the record's field of each id carries the same name.
enum EPreferenceID : UInt32 {
    QY_HideTaskWindow = 7,
    QY_DefaultTaskWindowPosition = 24,
    QY_AddEventNumberParameter = 10,
    QY_ShowAllKeywords = 15,
    QY_MemoryUtilization = 18,
    QY_SignificantFigures = 19,
    QY_SequentialKeyValue = 25,
    QY_MinimumStatisticPercentileEvents = 21,
    QY_IgnorePnGKeyword = 20,
    QY_RandomizeChannelValues = 22,
    QY_RecodeFTPAsHTTP = 37,
    QY_FCSFileBufferSize = 39,
    QY_ShowUncompensatedParameters = 42,
    DT_32BitLogScaleTopEnd = 210,
    DT_32BitFirstChannel = 211,
    DT_32BitTopDecadeOffset = 212,
    DT_32BitAreaDecades = 213,
    DT_32BitOtherDecades = 214,
    DT_32BitConvertFSToLog = 221,
    DT_32BitConvertSSToLog = 222,
    DT_32BitConvertFlToLog = 223,
    DT_32BitConvertAllNonScToLog = 224,
    DT_32BitKeepAsLinear = 225,
    DT_IgnoreFileScaling = 226,
    DT_DXPScalingFactor = 227,
    DT_IgnoreCXPFCS3 = 228,
    DT_ParameterRangeOverride = 229,
    DV_AddQCParameter = 230,
    DV_CheckConsistency = 231,
    // Graph specifications and biexponential transforms.
    QY_UseVectorGraphics = 1,
    Gr_ShowGridOnGraphs = 51,
    GW_SubsetsHaveNewAxes = 70,
    GW_SubsetsGraphType = 71,
    GW_GraphGateFrequencyTextTraits = 83,
    GW_GraphAxesTextTraits = 85,
    GW_GraphForeColor = 86,
    GW_GraphBackColor = 87,
    GW_DefaultGateColor = 88,
    GW_DefaultGatePenWidth = 89,
    GW_DefaultGraphType = 92,
    GW_DefaultGraphFlags = 93,
    GW_DefaultContourLevels = 94,
    GW_DefaultDotsToDraw = 95,
    GW_DefaultDotsToDrawIsPercent = 96,
    LE_GraphAxesTraits = 184,
    LE_GraphLabelTraits = 185,
    LE_GraphForeColor = 189,
    LE_GraphBackColor = 190,
    LE_GraphStatTraits = 197,
    DT_32BitCustomDecades = 215,
    DT_32BitCustomExtra = 216,
    DT_32BitCustomWidth = 217,
    DT_32BitFPUseCustom = 218,
    DT_32BitFPExtra = 219,
    DT_32BitFPDecades = 220,
    DT_TransformAllPararameters = 209,
    // The default statistic of populations.
    WS_ShowFrequencyOfParent = 130,
    TE_DefaultStatistic = 205,
    // Sample outline rows and gate labels.
    GW_GateAnnotationQYML = 79,
    WS_ShowFilename = 125,
    WS_MapKeywordsAsFilename = 131,
    WS_ShowGateFrequencies = 133,
    WS_KeywordsToMapAsFilename = 135,
    LE_Annotate_CopyComment = 179,
    // Default graphs and multi-graph sets.
    GW_GraphSetDefinition = 67,
    GW_ForwardScatterOnXAxis = 69,
    // Histogram curves.
    QY_HistosArePolygons = 34,
    // Plot rendering.
    // Axis numbers.
    Gr_AxesUseScientificNotation = 50,
    Gr_GridContrast = 52,
    Gr_DrawDotsAsFilledRects = 56,
    GR_LargeDotSize = 66,
    // Graph pictures: gate labels and back-gating history.
    Gr_HideAnnotationBackground = 64,
    GW_ShowGateFrequenciesOnGraphs = 78,
    GW_ShowGateNamesOnGraphs = 81,
    BG_GatedEventColor = 99,
    BG_UngatedEventColor = 100,
    BG_BackgroundColor = 101,
    BG_GatedGraphType = 102,
    BG_UngatedGraphType = 103,
};

// The standard text style of graph axes, labels and annotations.
inline TextTraitsRecord StandardGraphTextTraits()
{
    TextTraitsRecord t{};
    t.size = 10;
    t.mode = 1;   // srcOr
    static const char kFont[] = "Helvetica";
    t.fontName[0] = static_cast<unsigned char>(sizeof kFont - 1);
    for (size_t i = 0; i + 1 < sizeof kFont; ++i)
        t.fontName[i + 1] = static_cast<unsigned char>(kFont[i]);
    return t;
}

// One value of every preference held so far.
struct PreferencesRecord {
    bool QY_HideTaskWindow = false;
    // 0 bottom left, 1 bottom right, 2 top right, 3 top left, 4 centre.
    SInt32 QY_DefaultTaskWindowPosition = 0;
    bool QY_AddEventNumberParameter = false;
    bool QY_ShowAllKeywords = false;
    float QY_MemoryUtilization = 0.7f;
    SInt32 QY_SignificantFigures = 3;
    // The last key handed to a database-table row.
    SInt32 QY_SequentialKeyValue = 0;
    SInt32 QY_MinimumStatisticPercentileEvents = 1;
    bool QY_IgnorePnGKeyword = false;
    bool QY_RandomizeChannelValues = true;
    bool QY_RecodeFTPAsHTTP = false;
    SInt32 QY_FCSFileBufferSize = 2000;   // kilobytes
    bool QY_ShowUncompensatedParameters = false;
    bool DT_32BitLogScaleTopEnd = false;
    SInt32 DT_32BitFirstChannel = 3;
    float DT_32BitTopDecadeOffset = 0.0f;
    float DT_32BitAreaDecades = 5.0f;
    float DT_32BitOtherDecades = 4.0f;
    bool DT_32BitConvertFSToLog = false;
    bool DT_32BitConvertSSToLog = false;
    bool DT_32BitConvertFlToLog = true;
    bool DT_32BitConvertAllNonScToLog = false;
    // Parameter names (compared without regard to case) kept linear.
    SStringArray DT_32BitKeepAsLinear;
    bool DT_IgnoreFileScaling = false;
    float DT_DXPScalingFactor = 1024.0f;
    bool DT_IgnoreCXPFCS3 = false;
    float DT_ParameterRangeOverride = 0.0f;
    bool DV_AddQCParameter = false;
    bool DV_CheckConsistency = false;
    // Graph specifications and biexponential transforms.
    bool QY_UseVectorGraphics = false;
    bool Gr_ShowGridOnGraphs = false;
    bool GW_SubsetsHaveNewAxes = false;
    SInt32 GW_SubsetsGraphType = 2;
    TextTraitsRecord GW_GraphGateFrequencyTextTraits = StandardGraphTextTraits();
    TextTraitsRecord GW_GraphAxesTextTraits = StandardGraphTextTraits();
    RGBColor GW_GraphForeColor = {0, 0, 0};
    RGBColor GW_GraphBackColor = {65535, 65535, 65535};
    RGBColor GW_DefaultGateColor = {1, 0, 0};   // no fill: chosen per graph
    SInt16 GW_DefaultGatePenWidth = 1;
    SInt32 GW_DefaultGraphType = 5524;
    SInt32 GW_DefaultGraphFlags = 4;
    SInt32 GW_DefaultContourLevels = 20;
    SInt32 GW_DefaultDotsToDraw = 8000;
    bool GW_DefaultDotsToDrawIsPercent = false;
    TextTraitsRecord LE_GraphAxesTraits = StandardGraphTextTraits();
    TextTraitsRecord LE_GraphLabelTraits = StandardGraphTextTraits();
    RGBColor LE_GraphForeColor = {0, 0, 0};
    RGBColor LE_GraphBackColor = {65535, 65535, 65535};
    TextTraitsRecord LE_GraphStatTraits = StandardGraphTextTraits();
    float DT_32BitCustomDecades = 4.5f;
    float DT_32BitCustomExtra = 0.0f;
    float DT_32BitCustomWidth = -10.0f;
    bool DT_32BitFPUseCustom = true;
    float DT_32BitFPExtra = 0.0f;
    float DT_32BitFPDecades = 4.5f;
    bool DT_TransformAllPararameters = false;
    // The default statistic of populations: 0 frequency of parent, 1 of
    // total, 2 count, 3 as WS_ShowFrequencyOfParent says.
    bool WS_ShowFrequencyOfParent = true;
    SInt32 TE_DefaultStatistic = 3;
    // Sample outline rows and gate labels.
    SString GW_GateAnnotationQYML;
    bool WS_ShowFilename = false;
    bool WS_MapKeywordsAsFilename = false;
    bool WS_ShowGateFrequencies = true;
    SStringArray WS_KeywordsToMapAsFilename;
    bool LE_Annotate_CopyComment = false;
    // Default graphs and multi-graph sets: a row per set, its name, then x
    // and y parameter names in pairs (a blank y: a one-parameter graph).
    SStringTable GW_GraphSetDefinition;
    bool GW_ForwardScatterOnXAxis = true;
    // Histogram curves: the polygon style (else the path style).
    bool QY_HistosArePolygons = true;
    // Plot rendering: grid contrast in percent, filled dots, dot-size factor.
    float Gr_GridContrast = 20.0f;
    bool Gr_DrawDotsAsFilledRects = false;
    SInt32 GR_LargeDotSize = 2;
    // Axis numbers: log and custom decades in scientific form.
    bool Gr_AxesUseScientificNotation = true;
    // Graph pictures: gate labels and back-gating history (graph types 1
    // and 2 dot plots, 3 contour, 4 density).
    bool Gr_HideAnnotationBackground = false;
    bool GW_ShowGateFrequenciesOnGraphs = true;
    bool GW_ShowGateNamesOnGraphs = false;
    RGBColor BG_GatedEventColor = {65535, 0, 0};
    RGBColor BG_UngatedEventColor = {32768, 32768, 32768};
    RGBColor BG_BackgroundColor = {65535, 65535, 65535};
    SInt32 BG_GatedGraphType = 2;
    SInt32 BG_UngatedGraphType = 1;
};

class Preferences {
public:
    Preferences();
    virtual ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Clears the defined flags, the source and the store flag.
    void Initialize();

    // The record that supplies preference id along the chain.
    PreferencesRecord* GetPreferenceSource(UInt32 id);
    // The record into which a new value of id is written (marks id defined
    // here unless it is application-wide).
    PreferencesRecord* SetPreferenceSource(UInt32 id);
    // The record of the last object of the chain.
    PreferencesRecord* MasterPreferenceSource();

    bool DefinesPreference(UInt32 id) const;
    void UndefinePreference(UInt32 id);
    void UndefineAllPreferences();
    void AllPreferencesDefined();

    Preferences* GetSource() const { return fSource; }
    void SetSource(Preferences* source) { fSource = source; }

    static void SetApplicationWidePreferences(Preferences* p);
    static bool IsApplicationWide(UInt32 id);
    static void SetPreferenceAsApplicationWide(UInt32 id, bool wide);

protected:
    Preferences* fSource = nullptr;
    PreferencesRecord fPrefs;
    bool fDefined[kPID_NumberOfPreferences];
    bool fInStore = false;
};

// The application's preferences object; null until it is set up.
extern Preferences* gApplicationPreferences;
