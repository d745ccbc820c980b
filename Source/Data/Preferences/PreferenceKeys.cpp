/*
 * Ties each preference id to its text key, value type and record field, and answers questions
 * about single ids from that table. The rows stand in field order rather than id order, so a
 * look-up by id goes through an index that is built from the table on first use and holds row
 * positions. Four zero-terminated id lists group the preferences, and the predicates at the end
 * search three of them to tell what is application-wide and what belongs to a workspace. The table
 * and lists are constant and the index is only read once built, so callers need no set-up call.
 */
#include "Source/Data/Preferences/Preferences.h"

#include <algorithm>

// The key of a preference is the name of its id and of its record field.
#define PREF(name, type) {name, #name, type, [](PreferencesRecord& r) -> void* { return &r.name; }}

namespace {

// Rows follow the field order of PreferencesRecord, which differs from the id order:
// QY_CacheInUserFolder has id 4 but stands at position 2, just ahead of QY_MaximumCacheSizeMB with
// id 3. The accessor returns the field's address as void*, so the compiler cannot check the type
// tag against the field. Change a tag together with the field's declared type, or code that casts
// the pointer by its tag would use the wrong type. Renaming a field also changes its key text,
// because the key is the spelled-out name.
const PreferenceKey kPreferenceKeys[] = {
    PREF(QY_UseVectorGraphics, kPrefBool),
    PREF(QY_EmptyCacheOnQuit, kPrefBool),
    PREF(QY_CacheInUserFolder, kPrefBool),
    PREF(QY_MaximumCacheSizeMB, kPrefLong),
    PREF(QY_DisableSMP, kPrefBool),
    PREF(QY_TurboCharge, kPrefBool),
    PREF(QY_HideTaskWindow, kPrefBool),
    PREF(QY_MuteSounds, kPrefBool),
    PREF(QY_NoLiveWindowResizing, kPrefBool),
    PREF(QY_AddEventNumberParameter, kPrefBool),
    PREF(QY_DontUseSystemKeychain, kPrefBool),
    PREF(QY_LaunchOpensNewWorkspace, kPrefBool),
    PREF(QY_DontCheckNewVersions, kPrefBool),
    PREF(QY_AlwaysCheckNewBetaVersion, kPrefBool),
    PREF(QY_ShowAllKeywords, kPrefBool),
    PREF(QY_FavoriteURLs, kPrefStringArray),
    PREF(QY_BrowserAppType, kPrefOSType),
    PREF(QY_MemoryUtilization, kPrefFloat),
    PREF(QY_SignificantFigures, kPrefLong),
    PREF(QY_IgnorePnGKeyword, kPrefBool),
    PREF(QY_MinimumStatisticPercentileEvents, kPrefLong),
    PREF(QY_RandomizeChannelValues, kPrefBool),
    PREF(QY_RemoteMessageList, kPrefStringArray),
    PREF(QY_DefaultTaskWindowPosition, kPrefLong),
    PREF(QY_SequentialKeyValue, kPrefLong),
    PREF(QY_RecentItemNumber, kPrefLong),
    PREF(QY_ClickDelayToMenu, kPrefLong),
    PREF(QY_PersistDialogAnswers, kPrefBool),
    PREF(QY_RecentWorkspaces, kPrefHandleArray),
    PREF(QY_HistosArePolygons, kPrefBool),
    PREF(QY_DialogTimeout, kPrefLong),
    PREF(QY_DialogAnswers, kPrefStringTable),
    PREF(QY_EnableGeneralUndo, kPrefBool),
    PREF(QY_UseSFTP, kPrefBool),
    PREF(QY_RecodeFTPAsHTTP, kPrefBool),
    PREF(QY_PreferenceSets, kPrefStringArray),
    PREF(QY_FCSFileBufferSize, kPrefLong),
    PREF(QY_AuthenticateHTTP, kPrefBool),
    PREF(QY_UsageReport, kPrefBool),
    PREF(QY_ShowUncompensatedParameters, kPrefBool),
    PREF(QY_ParmList_InterleaveComps, kPrefBool),
    PREF(QY_ParmList_OnlyFluorArea, kPrefBool),
    PREF(QY_ParmList_SortList, kPrefBool),
    PREF(QY_ParmList_SortStain, kPrefBool),
    PREF(QY_ParmList_HideStrings, kPrefStringArray),
    PREF(QY_ParmList_KeepStrings, kPrefStringArray),
    PREF(Gr_DontTintCopiedGates, kPrefBool),
    PREF(Gr_AxesUseScientificNotation, kPrefBool),
    PREF(Gr_ShowGridOnGraphs, kPrefBool),
    PREF(Gr_GridContrast, kPrefFloat),
    PREF(Gr_AxesHideParameterName, kPrefBool),
    PREF(Gr_AxesHideParameterStain, kPrefBool),
    PREF(Gr_GraphicsFileFormat, kPrefOSType),
    PREF(Gr_DrawDotsAsFilledRects, kPrefBool),
    PREF(Gr_GraphicsCompression, kPrefShort),
    PREF(Gr_HTMLOutputFormat, kPrefOSType),
    PREF(Gr_CopySVGToClipboard, kPrefBool),
    PREF(Gr_CopyPDFToClipboard, kPrefBool),
    PREF(Gr_HideAxesTicks, kPrefBool),
    PREF(Gr_HideAxesLabels, kPrefBool),
    PREF(Gr_HideAxesNumbers, kPrefBool),
    PREF(Gr_HideAnnotationBackground, kPrefBool),
    PREF(Gr_MoveClippedLabels, kPrefBool),
    PREF(GW_GraphSetDefinition, kPrefStringTable),
    PREF(GW_IncludeGatesWhenCopy, kPrefBool),
    PREF(GW_ForwardScatterOnXAxis, kPrefBool),
    PREF(GW_SubsetsHaveNewAxes, kPrefBool),
    PREF(GW_SubsetsGraphType, kPrefLong),
    PREF(GW_DontShowQuadStats, kPrefBool),
    PREF(GW_AlwaysAskQuadPrefix, kPrefBool),
    PREF(GW_IncludeQuadNumber, kPrefBool),
    PREF(GW_IncludeQuadStains, kPrefBool),
    PREF(GW_DontAutoselectGateTools, kPrefBool),
    PREF(GW_AutoTintNewGates, kPrefBool),
    PREF(GW_ShowGateFrequenciesOnGraphs, kPrefBool),
    PREF(GW_GateAnnotationQYML, kPrefString),
    PREF(GW_AutoselectRectangleGate, kPrefBool),
    PREF(GW_ShowGateNamesOnGraphs, kPrefBool),
    PREF(GW_ShowGateOffsetLine, kPrefBool),
    PREF(GW_StandardGateNames, kPrefStringArray),
    PREF(GW_GraphGateFrequencyTextTraits, kPrefTextTraits),
    PREF(GW_GraphAxesTextTraits, kPrefTextTraits),
    PREF(GW_GraphForeColor, kPrefColor),
    PREF(GW_GraphBackColor, kPrefColor),
    PREF(GW_DefaultGateColor, kPrefColor),
    PREF(GW_DefaultGatePenWidth, kPrefShort),
    PREF(GW_AxesEventsWarningThreshold, kPrefLong),
    PREF(GW_AxesEventsDisplayThreshold, kPrefLong),
    PREF(GW_DefaultGraphType, kPrefLong),
    PREF(GW_DefaultGraphFlags, kPrefLong),
    PREF(GW_DefaultContourLevels, kPrefLong),
    PREF(GW_DefaultDotsToDraw, kPrefLong),
    PREF(GW_DefaultDotsToDrawIsPercent, kPrefBool),
    PREF(GW_GateAnnotationPosition, kPrefLong),
    PREF(GW_DefaultWindowSize, kPrefLong),
    PREF(BG_GatedEventColor, kPrefColor),
    PREF(BG_UngatedEventColor, kPrefColor),
    PREF(BG_BackgroundColor, kPrefColor),
    PREF(BG_GatedGraphType, kPrefLong),
    PREF(BG_UngatedGraphType, kPrefLong),
    PREF(BG_FullyGated, kPrefBool),
    PREF(GR_LargeDotSize, kPrefLong),
    PREF(CW_ExactMath, kPrefBool),
    PREF(CW_ShowMatrix, kPrefBool),
    PREF(CW_ShowGraphs, kPrefBool),
    PREF(CW_DisallowNegatives, kPrefBool),
    PREF(CW_WindowRect, kPrefRect),
    PREF(CW_WindowHPaneSize, kPrefLong),
    PREF(CW_WindowVPaneSize, kPrefLong),
    PREF(CW_ShowYByY, kPrefBool),
    PREF(CW_AddCleanupGates, kPrefBool),
    PREF(CW_AddScatterGates, kPrefBool),
    PREF(CW_Spectral, kPrefBool),
    PREF(CW_SpecShowRange, kPrefBool),
    PREF(CW_SpecShowAll, kPrefBool),
    PREF(CW_SpecSortDetectors, kPrefBool),
    PREF(CW_SpecSortLaser, kPrefBool),
    PREF(CW_ApplyMenuItem, kPrefLong),
    PREF(OP_Definitions, kPrefStringTable),
    PREF(WS_ShowTimeSinceSave, kPrefBool),
    PREF(WS_HideRowLines, kPrefBool),
    PREF(WS_HideColumnLines, kPrefBool),
    PREF(WS_ShowFilename, kPrefBool),
    PREF(WS_AutoSave, kPrefBool),
    PREF(WS_AutoSaveMinutes, kPrefLong),
    PREF(WS_DontRecalculateIfNoDataRead, kPrefBool),
    PREF(WS_AlwaysRecalculate, kPrefBool),
    PREF(WS_ShowFrequencyOfParent, kPrefBool),
    PREF(WS_MapKeywordsAsFilename, kPrefBool),
    PREF(WS_FileVersioning, kPrefBool),
    PREF(WS_ShowGateFrequencies, kPrefBool),
    PREF(WS_ColumnInformation, kPrefColumnHandle),
    PREF(WS_KeywordsToMapAsFilename, kPrefStringArray),
    PREF(WS_TextTraits, kPrefTextTraits),
    PREF(WS_SamplePaneHeight, kPrefLong),
    PREF(WS_GroupPaneHeight, kPrefLong),
    PREF(WS_WindowWidth, kPrefLong),
    PREF(WS_GroupDisclosureState, kPrefSByte),
    PREF(WS_SortCriteria, kPrefColumnArray),
    PREF(PR_FooterFields, kPrefStringArray),
    PREF(PR_HeaderFields, kPrefStringArray),
    PREF(PR_HeaderPict, kPrefPicture),
    PREF(PR_BodyPict, kPrefPicture),
    PREF(PR_FooterPict, kPrefPicture),
    PREF(PR_HeaderPictPosition, kPrefLong),
    PREF(PR_BodyPictPosition, kPrefLong),
    PREF(PR_FooterPictPosition, kPrefLong),
    PREF(PR_HeaderPictJustification, kPrefLong),
    PREF(PR_BodyPictJustification, kPrefLong),
    PREF(PR_FooterPictJustification, kPrefLong),
    PREF(PR_HideHeaderPict, kPrefBool),
    PREF(PR_HideBodyPict, kPrefBool),
    PREF(PR_HideFooterPict, kPrefBool),
    PREF(PR_HeaderFooterTraits, kPrefTextTraits),
    PREF(PR_PageFormat, kPrefHandle),
    PREF(CC_UsePulseArea, kPrefBool),
    PREF(CC_UseWatson, kPrefBool),
    PREF(CC_UseDJF, kPrefBool),
    PREF(CC_RemoveDoublets, kPrefBool),
    PREF(CC_RemoveDebris, kPrefBool),
    PREF(CC_DrawSum, kPrefBool),
    PREF(CC_DrawComponents, kPrefBool),
    PREF(CC_PatternFill, kPrefBool),
    PREF(CC_LayoutTableStatistics, kPrefStringArray),
    PREF(PP_LayoutTableStatistics, kPrefStringArray),
    PREF(LE_AutoCreateGateTable, kPrefBool),
    PREF(LE_UsePlaceholders, kPrefBool),
    PREF(LE_BordersOnTextboxes, kPrefBool),
    PREF(LE_MoviePalindromeLooping, kPrefBool),
    PREF(LE_DontShowAnnotation, kPrefBool),
    PREF(LE_Annotate_Title, kPrefBool),
    PREF(LE_Annotate_NoSample, kPrefBool),
    PREF(LE_Annotate_NoPath, kPrefBool),
    PREF(LE_Annotate_Frequency, kPrefBool),
    PREF(LE_Annotate_NoCount, kPrefBool),
    PREF(LE_AllowStainMismatch, kPrefBool),
    PREF(LE_Annotate_CopyComment, kPrefBool),
    PREF(LE_Annotate_ShowFullPath, kPrefBool),
    PREF(LE_UseMultiItemUI, kPrefBool),
    PREF(LE_AddPlatformTables, kPrefBool),
    PREF(LE_3DOverlayOffset, kPrefBool),
    PREF(LE_GraphAxesTraits, kPrefTextTraits),
    PREF(LE_GraphLabelTraits, kPrefTextTraits),
    PREF(LE_TextboxTraits, kPrefTextTraits),
    PREF(LE_AnnotationTraits, kPrefTextTraits),
    PREF(LE_DefaultViewInformation, kPrefLayoutInfo),
    PREF(LE_GraphForeColor, kPrefColor),
    PREF(LE_GraphBackColor, kPrefColor),
    PREF(LE_LegendColors, kPrefLegendColors),
    PREF(LE_LegendPosition, kPrefLong),
    PREF(LE_DefaultBatchOutput, kPrefLong),
    PREF(LE_DefaultApplication, kPrefOSType),
    PREF(LE_ShowLegend, kPrefBool),
    PREF(LE_FillHistograms, kPrefBool),
    PREF(LE_GraphStatTraits, kPrefTextTraits),
    PREF(LE_FixedScaleHistoOverlays, kPrefBool),
    PREF(LE_DefaultOverlayDashLength, kPrefShort),
    PREF(LE_DefaultOverlayPenWidth, kPrefShort),
    PREF(LE_LegendColumns, kPrefStringArray),
    PREF(TE_UseShortStatNames, kPrefBool),
    PREF(TE_ShowSummaryStatistics, kPrefBool),
    PREF(TE_DefaultApplication, kPrefOSType),
    PREF(TE_DefaultStatistic, kPrefLong),
    PREF(TE_DefaultColumnFormatting, kPrefXMLString),
    PREF(DT_UseCustomTransform, kPrefBool),
    PREF(DT_TransformCompByDefault, kPrefBool),
    PREF(DT_TransformAllPararameters, kPrefBool),
    PREF(DT_32BitLogScaleTopEnd, kPrefBool),
    PREF(DT_32BitFirstChannel, kPrefLong),
    PREF(DT_32BitTopDecadeOffset, kPrefFloat),
    PREF(DT_32BitAreaDecades, kPrefFloat),
    PREF(DT_32BitOtherDecades, kPrefFloat),
    PREF(DT_32BitCustomDecades, kPrefFloat),
    PREF(DT_32BitCustomExtra, kPrefFloat),
    PREF(DT_32BitCustomWidth, kPrefFloat),
    PREF(DT_32BitFPUseCustom, kPrefBool),
    PREF(DT_32BitFPExtra, kPrefFloat),
    PREF(DT_32BitFPDecades, kPrefFloat),
    PREF(DT_32BitConvertFSToLog, kPrefBool),
    PREF(DT_32BitConvertSSToLog, kPrefBool),
    PREF(DT_32BitConvertFlToLog, kPrefBool),
    PREF(DT_32BitConvertAllNonScToLog, kPrefBool),
    PREF(DT_32BitKeepAsLinear, kPrefStringArray),
    PREF(DT_IgnoreFileScaling, kPrefBool),
    PREF(DT_DXPScalingFactor, kPrefFloat),
    PREF(DT_IgnoreCXPFCS3, kPrefBool),
    PREF(DT_ParameterRangeOverride, kPrefFloat),
    PREF(DV_CheckConsistency, kPrefBool),
    PREF(DV_AddQCParameter, kPrefBool),
    PREF(DV_CheckKineticConsistency, kPrefBool),
    PREF(DV_KineticSDTreshold, kPrefFloat),
    PREF(DV_CheckTrendConsistency, kPrefBool),
    PREF(DV_TrendThreshold, kPrefFloat),
    PREF(DV_NoConsistencyParameters, kPrefStringArray),
    PREF(DV_TrendsOnScatterOnly, kPrefBool),
    PREF(DV_CheckRateConsistency, kPrefBool),
    PREF(DV_RateThreshold, kPrefFloat),
    PREF(DV_MinimumEvents, kPrefLong),
};

#undef PREF

// Taken from the array's size, so adding a row needs no second edit here.
constexpr size_t kNPreferenceKeys = sizeof kPreferenceKeys / sizeof kPreferenceKeys[0];
// With 241 as the id limit this demands 238 rows: ids 1 to 240 without 26 and 27. A new id needs a
// higher limit and a row of its own. Only the number of rows is compared, so each id has to appear
// exactly once.
static_assert(kNPreferenceKeys == kPID_NumberOfPreferences - 3, "every id but the three reserved ones");

// Index into kPreferenceKeys by id; -1 for the reserved ids.
struct PreferenceKeyIndex {
    // Sixteen bits hold the positions 0 to 237 and leave -1 free to mean that an id has no row.
    SInt16 index[kPID_NumberOfPreferences];
    PreferenceKeyIndex()
    {
        // Position 0 is a real row, that of QY_UseVectorGraphics, so zero cannot mark an empty
        // slot. Ids 0, 26 and 27 keep the -1 because no row names them.
        std::fill(std::begin(index), std::end(index), SInt16(-1));
        // Inverts the table: the first row stores 0 in index[1], the third stores 2 in index[4].
        // Row ids are used as subscripts without a test and must stay below
        // kPID_NumberOfPreferences.
        for (size_t i = 0; i < kNPreferenceKeys; ++i) index[kPreferenceKeys[i].id] = static_cast<SInt16>(i);
    }
};

const PreferenceKeyIndex& KeyIndex()
{
    // Constructed on the first call only. The language makes threads that arrive at the same time
    // wait for that one construction, and afterwards the object is only read.
    static const PreferenceKeyIndex sIndex;
    return sIndex;
}

// Linear search that relies on the closing 0; a list without it would be read past its end.
bool InPreferenceList(const UInt32* list, UInt32 id)
{
    // The terminator is tested before the comparison, so id 0 is never reported as a member.
    for (; *list != 0; ++list)
        if (*list == id) return true;
    return false;
}

}  // namespace

// Naming an id here does not redirect it by itself: GetPreferenceSource and SetPreferenceSource go
// by the flags that SetPreferenceAsApplicationWide sets. Five of these ids, QY_EnableGeneralUndo,
// Gr_GraphicsFileFormat, Gr_CopySVGToClipboard, Gr_CopyPDFToClipboard and WS_GroupDisclosureState,
// are absent from kWorkspaceExcludedPreferences, so this list alone keeps them out of the
// workspace scope.
const UInt32 kApplicationWidePreferences[] = {
    QY_EmptyCacheOnQuit, QY_MaximumCacheSizeMB, QY_CacheInUserFolder, QY_DisableSMP, QY_TurboCharge,
    QY_HideTaskWindow, QY_DontUseSystemKeychain, QY_LaunchOpensNewWorkspace, QY_DontCheckNewVersions,
    QY_AlwaysCheckNewBetaVersion, QY_MemoryUtilization, QY_RemoteMessageList, QY_DefaultTaskWindowPosition,
    QY_RecentWorkspaces, QY_RecentItemNumber, QY_ClickDelayToMenu, QY_PersistDialogAnswers, QY_DialogTimeout,
    QY_DialogAnswers, QY_EnableGeneralUndo, QY_PreferenceSets, QY_FCSFileBufferSize, Gr_GraphicsFileFormat,
    Gr_CopySVGToClipboard, Gr_CopyPDFToClipboard, GW_StandardGateNames, WS_GroupDisclosureState, 0};

// Four ids stand in kWorkspaceAdoptedPreferences as well: DT_32BitLogScaleTopEnd,
// DT_32BitTopDecadeOffset, DT_DXPScalingFactor and DT_IgnoreCXPFCS3. IsWorkspaceScopedPreference
// searches that list first, so they count as workspace-scoped despite their entry here.
const UInt32 kWorkspaceExcludedPreferences[] = {
    QY_EmptyCacheOnQuit, QY_MaximumCacheSizeMB, QY_CacheInUserFolder, QY_DisableSMP,
    QY_TurboCharge, QY_HideTaskWindow, QY_DontUseSystemKeychain, QY_LaunchOpensNewWorkspace,
    QY_DontCheckNewVersions, QY_AlwaysCheckNewBetaVersion, QY_FavoriteURLs, QY_BrowserAppType,
    QY_MemoryUtilization, QY_RemoteMessageList, QY_DefaultTaskWindowPosition,
    QY_SequentialKeyValue, QY_RecentWorkspaces, QY_RecentItemNumber, QY_ClickDelayToMenu,
    QY_PersistDialogAnswers, QY_DialogTimeout, QY_DialogAnswers, QY_PreferenceSets,
    QY_FCSFileBufferSize, QY_AuthenticateHTTP, QY_UsageReport, GW_StandardGateNames,
    CW_WindowHPaneSize, CW_WindowVPaneSize, CW_AddCleanupGates, CW_AddScatterGates, CW_Spectral,
    CW_SpecShowRange, CW_SpecShowAll, CW_SpecSortDetectors, CW_SpecSortLaser, CW_ApplyMenuItem,
    WS_ColumnInformation, WS_SamplePaneHeight, WS_GroupPaneHeight, WS_WindowWidth,
    WS_SortCriteria, DT_32BitLogScaleTopEnd, DT_32BitTopDecadeOffset, DT_DXPScalingFactor,
    DT_IgnoreCXPFCS3, DV_CheckConsistency, DV_CheckKineticConsistency, DV_KineticSDTreshold,
    DV_CheckTrendConsistency, DV_TrendThreshold, DV_NoConsistencyParameters,
    DV_TrendsOnScatterOnly, DV_CheckRateConsistency, DV_RateThreshold, DV_MinimumEvents, 0};

// Holds the 23 ids from 207 to 229 without a gap. Membership outranks the other lists, so an id
// added here becomes workspace-scoped even if it is excluded above.
const UInt32 kWorkspaceAdoptedPreferences[] = {
    DT_UseCustomTransform, DT_TransformCompByDefault, DT_TransformAllPararameters, DT_32BitLogScaleTopEnd,
    DT_32BitFirstChannel, DT_32BitTopDecadeOffset, DT_32BitAreaDecades, DT_32BitOtherDecades,
    DT_32BitCustomDecades, DT_32BitCustomExtra, DT_32BitCustomWidth, DT_32BitFPUseCustom, DT_32BitFPExtra,
    DT_32BitFPDecades, DT_32BitConvertFSToLog, DT_32BitConvertSSToLog, DT_32BitConvertFlToLog,
    DT_32BitConvertAllNonScToLog, DT_32BitKeepAsLinear, DT_IgnoreFileScaling, DT_DXPScalingFactor,
    DT_IgnoreCXPFCS3, DT_ParameterRangeOverride, 0};

// Gr_CopySVGToClipboard, Gr_CopyPDFToClipboard and Gr_GraphicsFileFormat are also on the
// application-wide list. Once they are flagged as such and an application object exists,
// SetPreferenceSource returns that object's record and leaves the asking object's defined flag
// alone, so writing them through it does not make them local to a layout.
const UInt32 kLayoutViewPreferences[] = {
    QY_UseVectorGraphics, QY_SignificantFigures, QY_MinimumStatisticPercentileEvents, Gr_CopySVGToClipboard,
    Gr_CopyPDFToClipboard, Gr_GraphicsFileFormat, Gr_AxesUseScientificNotation, Gr_AxesHideParameterName,
    Gr_AxesHideParameterStain, Gr_DrawDotsAsFilledRects, Gr_GraphicsCompression, Gr_HTMLOutputFormat,
    Gr_HideAxesTicks, Gr_HideAxesLabels, Gr_HideAxesNumbers, Gr_HideAnnotationBackground, Gr_MoveClippedLabels,
    GR_LargeDotSize, BG_GatedEventColor, BG_UngatedEventColor, BG_BackgroundColor, BG_GatedGraphType,
    BG_UngatedGraphType, BG_FullyGated, GW_DefaultGateColor, GW_DefaultGatePenWidth, GW_GateAnnotationQYML,
    GW_ShowGateOffsetLine,
    // The print header and footer.
    PR_FooterFields, PR_HeaderFields, PR_HeaderPict, PR_BodyPict, PR_FooterPict, PR_HeaderPictPosition,
    PR_BodyPictPosition, PR_FooterPictPosition, PR_HeaderPictJustification, PR_BodyPictJustification,
    PR_FooterPictJustification, PR_HideHeaderPict, PR_HideBodyPict, PR_HideFooterPict, PR_HeaderFooterTraits,
    PR_PageFormat,
    // The layout settings.
    CC_LayoutTableStatistics, PP_LayoutTableStatistics, LE_AutoCreateGateTable, LE_UsePlaceholders,
    LE_BordersOnTextboxes, LE_MoviePalindromeLooping, LE_DontShowAnnotation, LE_Annotate_Title,
    LE_Annotate_NoSample, LE_Annotate_NoPath, LE_Annotate_Frequency, LE_Annotate_NoCount, LE_AllowStainMismatch,
    LE_Annotate_CopyComment, LE_Annotate_ShowFullPath, LE_UseMultiItemUI, LE_AddPlatformTables,
    LE_3DOverlayOffset, LE_GraphAxesTraits, LE_GraphLabelTraits, LE_TextboxTraits, LE_AnnotationTraits,
    LE_DefaultViewInformation, LE_GraphForeColor, LE_GraphBackColor, LE_LegendColors, LE_LegendPosition,
    LE_DefaultBatchOutput, LE_DefaultApplication, LE_ShowLegend, LE_FillHistograms, LE_GraphStatTraits,
    LE_FixedScaleHistoOverlays, LE_DefaultOverlayDashLength, LE_DefaultOverlayPenWidth, LE_LegendColumns, 0};
// The 81 elements are 28 graphics, back-gating and gate ids, 16 print ids, 36 layout ids and the
// closing 0.
static_assert(sizeof kLayoutViewPreferences / sizeof kLayoutViewPreferences[0] == 81);
// The print and layout groups cover whole id ranges: 142 to 157 is a distance of 15 and so 16 ids,
// 166 to 201 a distance of 35 and so 36. An id inserted into either range changes the distance and
// stops the build until the list and these numbers agree with it again.
static_assert(PR_PageFormat - PR_FooterFields == 15 && LE_LegendColumns - CC_LayoutTableStatistics == 35);

// Forms a half-open range with PreferenceKeysEnd, so a loop over both visits the rows in field
// order.
const PreferenceKey* PreferenceKeysBegin() { return kPreferenceKeys; }
// Points one past the last row and must not be dereferenced.
const PreferenceKey* PreferenceKeysEnd() { return kPreferenceKeys + kNPreferenceKeys; }

// Maps an id to its row in constant time. Id 4 gives position 2 and so the row of
// QY_CacheInUserFolder; id 26 finds -1 and id 241 fails the range test, and both yield null. The
// result points into the static table, so it stays valid while the program runs and the caller
// does not free it.
const PreferenceKey* FindPreferenceKey(UInt32 id)
{
    // Has to precede the subscript below, since the index has slots for 0 to 240 only. A negative
    // number converted to UInt32 becomes large and is turned away too.
    if (id >= kPID_NumberOfPreferences) return nullptr;
    SInt16 i = KeyIndex().index[id];
    // The sign test keeps -1 from forming an address in front of the table.
    return i < 0 ? nullptr : &kPreferenceKeys[i];
}

// Decides by the type tag alone, so the answer is the same for empty and filled values.
bool IsCompoundPreference(EPreferenceType type)
{
    switch (type) {
        case kPrefBool:
        case kPrefLong:
        case kPrefShort:
        case kPrefSByte:
        case kPrefFloat:
        case kPrefOSType:
        // Plain text is simple, whereas kPrefXMLString holds an element of its own and falls to
        // the default.
        case kPrefString:
        // Colours and rectangles count as simple although they have several components.
        case kPrefColor:
        case kPrefRect:
            return false;
        // Takes in the arrays, tables, handles, text styles, the layout record and XML text. A
        // type added to EPreferenceType also lands here, so a new single-valued type needs a case
        // above.
        default:
            return true;
    }
}

// Answers from the fixed list, unlike Preferences::IsApplicationWide, which reads the run-time
// flags. The two differ for a listed id until SetPreferenceAsApplicationWide has marked it.
bool IsApplicationWidePreference(UInt32 id) { return id != 0 && InPreferenceList(kApplicationWidePreferences, id); }

// The order of the tests decides the result. DT_DXPScalingFactor is both adopted and excluded, and
// the adopted list accepts it first. QY_SignificantFigures is on none of the three lists and
// passes the last line.
bool IsWorkspaceScopedPreference(UInt32 id)
{
    // Reserved and out-of-range ids are on no list, so without this test 26 or 500 would pass the
    // last line as workspace-scoped.
    if (FindPreferenceKey(id) == nullptr) return false;
    // The transformation settings a workspace was made with stay its own.
    if (InPreferenceList(kWorkspaceAdoptedPreferences, id)) return true;
    // Neither test covers the other: QY_FavoriteURLs is only excluded, QY_EnableGeneralUndo is
    // only application-wide, and both must be refused.
    return !InPreferenceList(kWorkspaceExcludedPreferences, id) && !IsApplicationWidePreference(id);
}
