#pragma once
// Numbered preferences and their chain of sources. A preferences object holds
// a value of every preference, a flag per id saying whether it defines it, and
// an optional source that supplies the values it does not define. Application-
// wide preferences live only in the application's object.
//
// Every preference has a key (its name in the "Preferences" XML element) and a
// value type; the key table below drives the XML reader and writer, copying
// and adoption.
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SHandleArray.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"

#include <cstddef>
#include <utility>

class SXMLElement;

enum : UInt32 { kPID_NumberOfPreferences = 241 };
enum : SInt32 { kNumberOfLegendColors = 36 };

// Preference ids; the record's field of each id carries the same name. Ids 0,
// 26 and 27 are reserved.
enum EPreferenceID : UInt32 {
    QY_UseVectorGraphics = 1,
    QY_EmptyCacheOnQuit = 2,
    QY_MaximumCacheSizeMB = 3,
    QY_CacheInUserFolder = 4,
    QY_DisableSMP = 5,
    QY_TurboCharge = 6,
    QY_HideTaskWindow = 7,
    QY_MuteSounds = 8,
    QY_NoLiveWindowResizing = 9,
    QY_AddEventNumberParameter = 10,
    QY_DontUseSystemKeychain = 11,
    QY_LaunchOpensNewWorkspace = 12,
    QY_DontCheckNewVersions = 13,
    QY_AlwaysCheckNewBetaVersion = 14,
    QY_ShowAllKeywords = 15,
    QY_FavoriteURLs = 16,
    QY_BrowserAppType = 17,
    QY_MemoryUtilization = 18,
    QY_SignificantFigures = 19,
    QY_IgnorePnGKeyword = 20,
    QY_MinimumStatisticPercentileEvents = 21,
    QY_RandomizeChannelValues = 22,
    QY_RemoteMessageList = 23,
    QY_DefaultTaskWindowPosition = 24,
    QY_SequentialKeyValue = 25,
    QY_RecentWorkspaces = 28,
    QY_RecentItemNumber = 29,
    QY_ClickDelayToMenu = 30,
    QY_PersistDialogAnswers = 31,
    QY_DialogTimeout = 32,
    QY_DialogAnswers = 33,
    QY_HistosArePolygons = 34,
    QY_EnableGeneralUndo = 35,
    QY_UseSFTP = 36,
    QY_RecodeFTPAsHTTP = 37,
    QY_PreferenceSets = 38,
    QY_FCSFileBufferSize = 39,
    QY_AuthenticateHTTP = 40,
    QY_UsageReport = 41,
    QY_ShowUncompensatedParameters = 42,
    QY_ParmList_InterleaveComps = 43,
    QY_ParmList_OnlyFluorArea = 44,
    QY_ParmList_SortList = 45,
    QY_ParmList_SortStain = 46,
    QY_ParmList_HideStrings = 47,
    QY_ParmList_KeepStrings = 48,
    Gr_DontTintCopiedGates = 49,
    Gr_AxesUseScientificNotation = 50,
    Gr_ShowGridOnGraphs = 51,
    Gr_GridContrast = 52,
    Gr_AxesHideParameterName = 53,
    Gr_AxesHideParameterStain = 54,
    Gr_GraphicsFileFormat = 55,
    Gr_DrawDotsAsFilledRects = 56,
    Gr_GraphicsCompression = 57,
    Gr_HTMLOutputFormat = 58,
    Gr_CopySVGToClipboard = 59,
    Gr_CopyPDFToClipboard = 60,
    Gr_HideAxesTicks = 61,
    Gr_HideAxesLabels = 62,
    Gr_HideAxesNumbers = 63,
    Gr_HideAnnotationBackground = 64,
    Gr_MoveClippedLabels = 65,
    GR_LargeDotSize = 66,
    GW_GraphSetDefinition = 67,
    GW_IncludeGatesWhenCopy = 68,
    GW_ForwardScatterOnXAxis = 69,
    GW_SubsetsHaveNewAxes = 70,
    GW_SubsetsGraphType = 71,
    GW_DontShowQuadStats = 72,
    GW_AlwaysAskQuadPrefix = 73,
    GW_IncludeQuadStains = 74,
    GW_IncludeQuadNumber = 75,
    GW_DontAutoselectGateTools = 76,
    GW_AutoTintNewGates = 77,
    GW_ShowGateFrequenciesOnGraphs = 78,
    GW_GateAnnotationQYML = 79,
    GW_AutoselectRectangleGate = 80,
    GW_ShowGateNamesOnGraphs = 81,
    GW_StandardGateNames = 82,
    GW_GraphGateFrequencyTextTraits = 83,
    GW_ShowGateOffsetLine = 84,
    GW_GraphAxesTextTraits = 85,
    GW_GraphForeColor = 86,
    GW_GraphBackColor = 87,
    GW_DefaultGateColor = 88,
    GW_DefaultGatePenWidth = 89,
    GW_AxesEventsWarningThreshold = 90,
    GW_AxesEventsDisplayThreshold = 91,
    GW_DefaultGraphType = 92,
    GW_DefaultGraphFlags = 93,
    GW_DefaultContourLevels = 94,
    GW_DefaultDotsToDraw = 95,
    GW_DefaultDotsToDrawIsPercent = 96,
    GW_GateAnnotationPosition = 97,
    GW_DefaultWindowSize = 98,
    BG_GatedEventColor = 99,
    BG_UngatedEventColor = 100,
    BG_BackgroundColor = 101,
    BG_GatedGraphType = 102,
    BG_UngatedGraphType = 103,
    BG_FullyGated = 104,
    CW_ShowMatrix = 105,
    CW_ShowGraphs = 106,
    CW_DisallowNegatives = 107,
    CW_WindowRect = 108,
    CW_WindowHPaneSize = 109,
    CW_WindowVPaneSize = 110,
    CW_ShowYByY = 111,
    CW_AddCleanupGates = 112,
    CW_AddScatterGates = 113,
    CW_Spectral = 114,
    CW_SpecShowRange = 115,
    CW_SpecShowAll = 116,
    CW_SpecSortDetectors = 117,
    CW_SpecSortLaser = 118,
    CW_ApplyMenuItem = 119,
    CW_ExactMath = 120,
    OP_Definitions = 121,
    WS_ShowTimeSinceSave = 122,
    WS_HideRowLines = 123,
    WS_HideColumnLines = 124,
    WS_ShowFilename = 125,
    WS_AutoSave = 126,
    WS_AutoSaveMinutes = 127,
    WS_DontRecalculateIfNoDataRead = 128,
    WS_AlwaysRecalculate = 129,
    WS_ShowFrequencyOfParent = 130,
    WS_MapKeywordsAsFilename = 131,
    WS_FileVersioning = 132,
    WS_ShowGateFrequencies = 133,
    WS_ColumnInformation = 134,
    WS_KeywordsToMapAsFilename = 135,
    WS_TextTraits = 136,
    WS_SamplePaneHeight = 137,
    WS_GroupPaneHeight = 138,
    WS_WindowWidth = 139,
    WS_GroupDisclosureState = 140,
    WS_SortCriteria = 141,
    PR_FooterFields = 142,
    PR_HeaderFields = 143,
    PR_HeaderPict = 144,
    PR_BodyPict = 145,
    PR_FooterPict = 146,
    PR_HeaderPictPosition = 147,
    PR_BodyPictPosition = 148,
    PR_FooterPictPosition = 149,
    PR_HeaderPictJustification = 150,
    PR_BodyPictJustification = 151,
    PR_FooterPictJustification = 152,
    PR_HideHeaderPict = 153,
    PR_HideBodyPict = 154,
    PR_HideFooterPict = 155,
    PR_HeaderFooterTraits = 156,
    PR_PageFormat = 157,
    CC_UsePulseArea = 158,
    CC_UseWatson = 159,
    CC_UseDJF = 160,
    CC_RemoveDoublets = 161,
    CC_RemoveDebris = 162,
    CC_DrawSum = 163,
    CC_DrawComponents = 164,
    CC_PatternFill = 165,
    CC_LayoutTableStatistics = 166,
    PP_LayoutTableStatistics = 167,
    LE_AutoCreateGateTable = 168,
    LE_UsePlaceholders = 169,
    LE_BordersOnTextboxes = 170,
    LE_MoviePalindromeLooping = 171,
    LE_DontShowAnnotation = 172,
    LE_Annotate_Title = 173,
    LE_Annotate_NoSample = 174,
    LE_Annotate_NoPath = 175,
    LE_Annotate_Frequency = 176,
    LE_Annotate_NoCount = 177,
    LE_AllowStainMismatch = 178,
    LE_Annotate_CopyComment = 179,
    LE_Annotate_ShowFullPath = 180,
    LE_UseMultiItemUI = 181,
    LE_AddPlatformTables = 182,
    LE_3DOverlayOffset = 183,
    LE_GraphAxesTraits = 184,
    LE_GraphLabelTraits = 185,
    LE_TextboxTraits = 186,
    LE_AnnotationTraits = 187,
    LE_DefaultViewInformation = 188,
    LE_GraphForeColor = 189,
    LE_GraphBackColor = 190,
    LE_LegendColors = 191,
    LE_LegendPosition = 192,
    LE_DefaultBatchOutput = 193,
    LE_DefaultApplication = 194,
    LE_ShowLegend = 195,
    LE_FillHistograms = 196,
    LE_GraphStatTraits = 197,
    LE_FixedScaleHistoOverlays = 198,
    LE_DefaultOverlayDashLength = 199,
    LE_DefaultOverlayPenWidth = 200,
    LE_LegendColumns = 201,
    TE_UseShortStatNames = 202,
    TE_ShowSummaryStatistics = 203,
    TE_DefaultApplication = 204,
    TE_DefaultStatistic = 205,
    TE_DefaultColumnFormatting = 206,
    DT_UseCustomTransform = 207,
    DT_TransformCompByDefault = 208,
    DT_TransformAllPararameters = 209,
    DT_32BitLogScaleTopEnd = 210,
    DT_32BitFirstChannel = 211,
    DT_32BitTopDecadeOffset = 212,
    DT_32BitAreaDecades = 213,
    DT_32BitOtherDecades = 214,
    DT_32BitCustomDecades = 215,
    DT_32BitCustomExtra = 216,
    DT_32BitCustomWidth = 217,
    DT_32BitFPUseCustom = 218,
    DT_32BitFPExtra = 219,
    DT_32BitFPDecades = 220,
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
    DV_CheckKineticConsistency = 232,
    DV_KineticSDTreshold = 233,
    DV_CheckTrendConsistency = 234,
    DV_TrendThreshold = 235,
    DV_NoConsistencyParameters = 236,
    DV_TrendsOnScatterOnly = 237,
    DV_CheckRateConsistency = 238,
    DV_RateThreshold = 239,
    DV_MinimumEvents = 240,
};

inline TextTraitsRecord MakeTextTraits(const char* font, SInt16 size)
{
    TextTraitsRecord t{};
    t.size = size;
    t.mode = 1;   // srcOr
    SInt32 n = 0;
    while (font[n] != 0 && n < 255) {
        t.fontName[n + 1] = static_cast<unsigned char>(font[n]);
        ++n;
    }
    t.fontName[0] = static_cast<unsigned char>(n);
    return t;
}

// The standard text style of graph axes, labels and annotations.
inline TextTraitsRecord StandardGraphTextTraits() { return MakeTextTraits("Helvetica", 10); }
// The text style of the workspace's outline panes.
inline TextTraitsRecord StandardWorkspaceTextTraits() { return MakeTextTraits("Geneva", 10); }

// A memory block owned by a preferences record: a copy duplicates the block,
// so two records never share one.
template <class H>
class TPreferenceHandle {
public:
    TPreferenceHandle() = default;
    explicit TPreferenceHandle(H h) : fHandle(h) {}
    TPreferenceHandle(const TPreferenceHandle& other) : fHandle(Duplicate(other.fHandle)) {}
    TPreferenceHandle(TPreferenceHandle&& other) noexcept : fHandle(std::exchange(other.fHandle, nullptr)) {}
    TPreferenceHandle& operator=(const TPreferenceHandle& other)
    {
        if (this != &other) Reset(Duplicate(other.fHandle));
        return *this;
    }
    TPreferenceHandle& operator=(TPreferenceHandle&& other) noexcept
    {
        if (this != &other) Reset(std::exchange(other.fHandle, nullptr));
        return *this;
    }
    ~TPreferenceHandle() { Reset(); }

    H Get() const { return fHandle; }
    explicit operator bool() const { return fHandle != nullptr; }
    // Takes h, freeing the block held before.
    void Reset(H h = nullptr)
    {
        H old = std::exchange(fHandle, h);
        if (old != nullptr && old != h) DisposeHandle(reinterpret_cast<Handle>(old));
    }
    // The caller owns the block from now on.
    H Release() { return std::exchange(fHandle, nullptr); }

private:
    static H Duplicate(H h)
    {
        if (h == nullptr) return nullptr;
        Handle copy = reinterpret_cast<Handle>(h);
        if (HandToHand(&copy) != noErr) return nullptr;
        return reinterpret_cast<H>(copy);
    }
    H fHandle = nullptr;
};
using PreferenceHandle = TPreferenceHandle<Handle>;
using PreferencePicture = TPreferenceHandle<PicHandle>;

// One value of every preference, in the order of the key table. A new record
// holds the factory defaults.
struct PreferencesRecord {
    PreferencesRecord();

    bool QY_UseVectorGraphics = false;
    bool QY_EmptyCacheOnQuit = false;
    bool QY_CacheInUserFolder = true;
    SInt32 QY_MaximumCacheSizeMB = 2000;
    bool QY_DisableSMP = false;
    bool QY_TurboCharge = false;
    bool QY_HideTaskWindow = false;
    bool QY_MuteSounds = false;
    bool QY_NoLiveWindowResizing = false;
    bool QY_AddEventNumberParameter = false;
    bool QY_DontUseSystemKeychain = false;
    bool QY_LaunchOpensNewWorkspace = true;
    bool QY_DontCheckNewVersions = false;
    bool QY_AlwaysCheckNewBetaVersion = false;
    bool QY_ShowAllKeywords = false;
    SStringArray QY_FavoriteURLs;
    OSType QY_BrowserAppType = 'MSIE';
    float QY_MemoryUtilization = 0.7f;
    SInt32 QY_SignificantFigures = 3;
    bool QY_IgnorePnGKeyword = false;
    SInt32 QY_MinimumStatisticPercentileEvents = 1;
    bool QY_RandomizeChannelValues = true;
    SStringArray QY_RemoteMessageList;
    // 0 bottom left, 1 bottom right, 2 top right, 3 top left, 4 centre.
    SInt32 QY_DefaultTaskWindowPosition = 0;
    // The last key handed to a database-table row.
    SInt32 QY_SequentialKeyValue = 0;
    SInt32 QY_RecentItemNumber = 10;
    SInt32 QY_ClickDelayToMenu = 20;
    bool QY_PersistDialogAnswers = false;
    SHandleArray QY_RecentWorkspaces;
    // Histogram curves: the polygon style (else the path style).
    bool QY_HistosArePolygons = true;
    SInt32 QY_DialogTimeout = 0;
    SStringTable QY_DialogAnswers;
    bool QY_EnableGeneralUndo = false;
    bool QY_UseSFTP = false;
    bool QY_RecodeFTPAsHTTP = false;
    SStringArray QY_PreferenceSets;
    // Kilobytes.
    SInt32 QY_FCSFileBufferSize = 2000;
    bool QY_AuthenticateHTTP = false;
    bool QY_UsageReport = true;
    bool QY_ShowUncompensatedParameters = false;
    bool QY_ParmList_InterleaveComps = false;
    bool QY_ParmList_OnlyFluorArea = true;
    bool QY_ParmList_SortList = false;
    bool QY_ParmList_SortStain = false;
    SStringArray QY_ParmList_HideStrings;
    SStringArray QY_ParmList_KeepStrings;
    bool Gr_DontTintCopiedGates = false;
    bool Gr_AxesUseScientificNotation = true;
    bool Gr_ShowGridOnGraphs = false;
    float Gr_GridContrast = 20.0f;
    bool Gr_AxesHideParameterName = false;
    bool Gr_AxesHideParameterStain = false;
    OSType Gr_GraphicsFileFormat = 'PICT';
    bool Gr_DrawDotsAsFilledRects = false;
    SInt16 Gr_GraphicsCompression = 4;
    OSType Gr_HTMLOutputFormat = 'JPEG';
    bool Gr_CopySVGToClipboard = false;
    bool Gr_CopyPDFToClipboard = true;
    bool Gr_HideAxesTicks = false;
    bool Gr_HideAxesLabels = false;
    bool Gr_HideAxesNumbers = false;
    bool Gr_HideAnnotationBackground = false;
    bool Gr_MoveClippedLabels = true;
    // Default graphs and multi-graph sets: a row per set, its name, then x
    // and y parameter names in pairs (a blank y: a one-parameter graph).
    SStringTable GW_GraphSetDefinition;
    bool GW_IncludeGatesWhenCopy = true;
    bool GW_ForwardScatterOnXAxis = true;
    bool GW_SubsetsHaveNewAxes = false;
    SInt32 GW_SubsetsGraphType = 2;
    bool GW_DontShowQuadStats = false;
    bool GW_AlwaysAskQuadPrefix = false;
    bool GW_IncludeQuadNumber = true;
    bool GW_IncludeQuadStains = true;
    bool GW_DontAutoselectGateTools = false;
    bool GW_AutoTintNewGates = false;
    bool GW_ShowGateFrequenciesOnGraphs = true;
    SString GW_GateAnnotationQYML;
    bool GW_AutoselectRectangleGate = false;
    bool GW_ShowGateNamesOnGraphs = false;
    bool GW_ShowGateOffsetLine = true;
    SStringArray GW_StandardGateNames;
    TextTraitsRecord GW_GraphGateFrequencyTextTraits = StandardGraphTextTraits();
    TextTraitsRecord GW_GraphAxesTextTraits = StandardGraphTextTraits();
    RGBColor GW_GraphForeColor = {0, 0, 0};
    RGBColor GW_GraphBackColor = {65535, 65535, 65535};
    // The no-fill colour: chosen per graph.
    RGBColor GW_DefaultGateColor = {1, 0, 0};
    SInt16 GW_DefaultGatePenWidth = 1;
    SInt32 GW_AxesEventsWarningThreshold = 2;
    SInt32 GW_AxesEventsDisplayThreshold = 8;
    SInt32 GW_DefaultGraphType = 5524;
    SInt32 GW_DefaultGraphFlags = 4;
    SInt32 GW_DefaultContourLevels = 20;
    SInt32 GW_DefaultDotsToDraw = 8000;
    bool GW_DefaultDotsToDrawIsPercent = false;
    SInt32 GW_GateAnnotationPosition = 4;
    SInt32 GW_DefaultWindowSize = 0;
    RGBColor BG_GatedEventColor = {65535, 0, 0};
    RGBColor BG_UngatedEventColor = {39321, 39321, 39321};
    RGBColor BG_BackgroundColor = {65535, 65535, 65535};
    // Back-gating graph types: 1 and 2 dot plots, 3 contour, 4 density.
    SInt32 BG_GatedGraphType = 2;
    SInt32 BG_UngatedGraphType = 1;
    bool BG_FullyGated = false;
    SInt32 GR_LargeDotSize = 2;
    bool CW_ExactMath = false;
    bool CW_ShowMatrix = false;
    bool CW_ShowGraphs = true;
    bool CW_DisallowNegatives = true;
    Rect CW_WindowRect = {0, 0, 0, 0};
    SInt32 CW_WindowHPaneSize = 0;
    SInt32 CW_WindowVPaneSize = 0;
    bool CW_ShowYByY = false;
    bool CW_AddCleanupGates = true;
    bool CW_AddScatterGates = true;
    bool CW_Spectral = false;
    bool CW_SpecShowRange = true;
    bool CW_SpecShowAll = true;
    bool CW_SpecSortDetectors = true;
    bool CW_SpecSortLaser = true;
    SInt32 CW_ApplyMenuItem = 2;
    SStringTable OP_Definitions;
    bool WS_ShowTimeSinceSave = true;
    bool WS_HideRowLines = false;
    bool WS_HideColumnLines = false;
    bool WS_ShowFilename = false;
    bool WS_AutoSave = true;
    SInt32 WS_AutoSaveMinutes = 5;
    bool WS_DontRecalculateIfNoDataRead = false;
    bool WS_AlwaysRecalculate = true;
    bool WS_ShowFrequencyOfParent = true;
    bool WS_MapKeywordsAsFilename = false;
    bool WS_FileVersioning = false;
    bool WS_ShowGateFrequencies = true;
    // 70-byte column records (SVColumn), host order.
    PreferenceHandle WS_ColumnInformation;
    SStringArray WS_KeywordsToMapAsFilename;
    TextTraitsRecord WS_TextTraits = StandardWorkspaceTextTraits();
    SInt32 WS_SamplePaneHeight = 0;
    SInt32 WS_GroupPaneHeight = 0;
    SInt32 WS_WindowWidth = 0;
    SInt8 WS_GroupDisclosureState = 0;
    TSArray<SVColumn> WS_SortCriteria;
    SStringArray PR_FooterFields;
    SStringArray PR_HeaderFields;
    PreferencePicture PR_HeaderPict;
    PreferencePicture PR_BodyPict;
    PreferencePicture PR_FooterPict;
    SInt32 PR_HeaderPictPosition = 1;
    SInt32 PR_BodyPictPosition = 4;
    SInt32 PR_FooterPictPosition = 7;
    SInt32 PR_HeaderPictJustification = 4;
    SInt32 PR_BodyPictJustification = 4;
    SInt32 PR_FooterPictJustification = 4;
    bool PR_HideHeaderPict = false;
    bool PR_HideBodyPict = false;
    bool PR_HideFooterPict = false;
    TextTraitsRecord PR_HeaderFooterTraits = StandardGraphTextTraits();
    // The printing service's flattened page format.
    PreferenceHandle PR_PageFormat;
    bool CC_UsePulseArea = false;
    bool CC_UseWatson = false;
    bool CC_UseDJF = false;
    bool CC_RemoveDoublets = false;
    bool CC_RemoveDebris = false;
    bool CC_DrawSum = true;
    bool CC_DrawComponents = true;
    bool CC_PatternFill = false;
    SStringArray CC_LayoutTableStatistics;
    SStringArray PP_LayoutTableStatistics;
    bool LE_AutoCreateGateTable = false;
    bool LE_UsePlaceholders = false;
    bool LE_BordersOnTextboxes = false;
    bool LE_MoviePalindromeLooping = false;
    bool LE_DontShowAnnotation = false;
    bool LE_Annotate_Title = false;
    bool LE_Annotate_NoSample = false;
    bool LE_Annotate_NoPath = false;
    bool LE_Annotate_Frequency = false;
    bool LE_Annotate_NoCount = false;
    bool LE_AllowStainMismatch = true;
    bool LE_Annotate_CopyComment = false;
    bool LE_Annotate_ShowFullPath = false;
    bool LE_UseMultiItemUI = false;
    bool LE_AddPlatformTables = false;
    bool LE_3DOverlayOffset = false;
    TextTraitsRecord LE_GraphAxesTraits = StandardGraphTextTraits();
    TextTraitsRecord LE_GraphLabelTraits = StandardGraphTextTraits();
    TextTraitsRecord LE_TextboxTraits = StandardGraphTextTraits();
    TextTraitsRecord LE_AnnotationTraits = StandardGraphTextTraits();
    LayoutInfoRec LE_DefaultViewInformation{};
    RGBColor LE_GraphForeColor = {0, 0, 0};
    RGBColor LE_GraphBackColor = {65535, 65535, 65535};
    RGBColor LE_LegendColors[kNumberOfLegendColors]{};
    SInt32 LE_LegendPosition = 0;
    // 'Tile' held as a number.
    SInt32 LE_DefaultBatchOutput = 1416195173;
    OSType LE_DefaultApplication = 0;
    bool LE_ShowLegend = false;
    bool LE_FillHistograms = false;
    TextTraitsRecord LE_GraphStatTraits = StandardGraphTextTraits();
    bool LE_FixedScaleHistoOverlays = false;
    SInt16 LE_DefaultOverlayDashLength = 0;
    SInt16 LE_DefaultOverlayPenWidth = 1;
    SStringArray LE_LegendColumns;
    bool TE_UseShortStatNames = false;
    bool TE_ShowSummaryStatistics = true;
    OSType TE_DefaultApplication = 0;
    // The default statistic of populations: 0 frequency of parent, 1 of
    // total, 2 count, 3 as WS_ShowFrequencyOfParent says.
    SInt32 TE_DefaultStatistic = 3;
    // XML text of the table editor's column formatting.
    SString TE_DefaultColumnFormatting;
    bool DT_UseCustomTransform = true;
    bool DT_TransformCompByDefault = true;
    bool DT_TransformAllPararameters = false;
    bool DT_32BitLogScaleTopEnd = false;
    SInt32 DT_32BitFirstChannel = 3;
    float DT_32BitTopDecadeOffset = 0.0f;
    float DT_32BitAreaDecades = 5.0f;
    float DT_32BitOtherDecades = 4.0f;
    float DT_32BitCustomDecades = 4.5f;
    float DT_32BitCustomExtra = 0.0f;
    float DT_32BitCustomWidth = -10.0f;
    bool DT_32BitFPUseCustom = true;
    float DT_32BitFPExtra = 0.0f;
    float DT_32BitFPDecades = 4.5f;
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
    bool DV_CheckConsistency = false;
    bool DV_AddQCParameter = false;
    bool DV_CheckKineticConsistency = true;
    float DV_KineticSDTreshold = 4.0f;
    bool DV_CheckTrendConsistency = true;
    float DV_TrendThreshold = 0.1f;
    SStringArray DV_NoConsistencyParameters;
    bool DV_TrendsOnScatterOnly = false;
    bool DV_CheckRateConsistency = true;
    float DV_RateThreshold = 5.0f;
    SInt32 DV_MinimumEvents = 2000;
};

// ---- the key table ---------------------------------------------------------------------

// Value types of preferences.
enum EPreferenceType : UInt8 {
    kPrefBool,
    kPrefLong,
    kPrefShort,
    kPrefSByte,
    kPrefFloat,
    kPrefOSType,
    kPrefString,
    kPrefXMLString,      // an SString holding one XML element
    kPrefStringArray,
    kPrefStringTable,
    kPrefHandleArray,
    kPrefTextTraits,
    kPrefColor,
    kPrefRect,
    kPrefPicture,        // PreferencePicture
    kPrefHandle,         // PreferenceHandle
    kPrefColumnHandle,   // PreferenceHandle of SVColumn records
    kPrefColumnArray,    // TSArray<SVColumn>
    kPrefLayoutInfo,
    kPrefLegendColors    // RGBColor[kNumberOfLegendColors]
};

struct PreferenceKey {
    UInt32 id;
    const char* key;
    EPreferenceType type;
    void* (*field)(PreferencesRecord& record);   // the id's field
};

// The keys in the record's field order (reserved ids have none).
const PreferenceKey* PreferenceKeysBegin();
const PreferenceKey* PreferenceKeysEnd();
// The key of id, or null for a reserved or unknown id.
const PreferenceKey* FindPreferenceKey(UInt32 id);
// Whether values of the type are written as child elements (else attributes).
bool IsCompoundPreference(EPreferenceType type);

// Which preferences a reader takes: all of them, or those a workspace keeps
// for itself (not the application's own settings).
enum class EPreferenceScope : UInt8 { kAll, kWorkspace };

// The 27 application-wide ids (their values live only in the application's
// object once it marks them); ends with 0.
extern const UInt32 kApplicationWidePreferences[];
bool IsApplicationWidePreference(UInt32 id);
// The preferences a workspace does not offer for its own settings (its
// preferences command leaves them out); ends with 0.
extern const UInt32 kWorkspaceExcludedPreferences[];
// The data-transformation preferences a new workspace defines as its own
// (DT_UseCustomTransform .. DT_ParameterRangeOverride); ends with 0.
extern const UInt32 kWorkspaceAdoptedPreferences[];
// What a layout's own preference set defines when the user edits it: the
// graphics output, back-gating, gate, print header and footer and layout
// settings (80 ids); ends with 0.
extern const UInt32 kLayoutViewPreferences[];
// Taken from a workspace's file: every preference except the excluded and
// the application-wide ones; the adopted data transformations always are.
bool IsWorkspaceScopedPreference(UInt32 id);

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

    // This object defines id from now on, with the value it sees now (with
    // fromMaster: the value at the end of the chain).
    virtual void AdoptPreference(UInt32 id, bool fromMaster) = 0;
    // Adds one entry per preference to element: every one with all, else
    // only those this object defines.
    virtual void GetPreferencesAsXML(SXMLElement& element, bool all) = 0;
    // Replaces the values and defined flags from element. With the workspace
    // scope only workspace-scoped keys are taken; the keys present but not
    // taken are appended to unreadKeys (when given) and stay unread in the
    // element.
    virtual void SetPreferencesFromXML(SXMLElement& element, EPreferenceScope scope = EPreferenceScope::kAll,
                                       SStringArray* unreadKeys = nullptr);
    virtual void WritePreferencesToFile() {}
    virtual bool ReadPreferencesFromFile() { return false; }
    virtual void PreferencesChanged() {}

    // Writes the store when this object lives in it.
    void Synchronize();
    // Synchronize on the object that holds id's value.
    void Synchronize(UInt32 id);
    // This object lives in the store from now on; reads it.
    void SynchronizeToFile();

    // text becomes the "Preferences" element's text (no prologue).
    void StorePreferences(SString& text, bool all);
    // Reads the element's text, then synchronises and announces the change.
    // Text that does not parse yields the entries found before the fault.
    void LoadPreferences(SString& text);
    void LoadPreferences(SString& text, EPreferenceScope scope, SStringArray* unreadKeys);
    // This object defines what other defines, with other's values; with
    // takeSource it also follows other's source.
    void CopyPreferencesFrom(Preferences& other, bool takeSource);

    // The object's own record (not the chain's).
    PreferencesRecord& OwnRecord() { return fPrefs; }
    const PreferencesRecord& OwnRecord() const { return fPrefs; }

protected:
    Preferences* fSource = nullptr;
    PreferencesRecord fPrefs;
    bool fDefined[kPID_NumberOfPreferences];
    bool fInStore = false;
};

// The application's preferences object; null until it is set up.
extern Preferences* gApplicationPreferences;
