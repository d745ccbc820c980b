/*
 * Runs the modal preferences dialog on a working copy, mWorking, whose settings reach the edited
 * object in Commit, after OK. The constructor fills mWorking from the edited object, SetControls
 * shows it in the controls, and Extract reads the controls back. DlogLoop takes messages until OK
 * or Cancel, while ListenToMessage handles control changes as they happen, with mListening cutting
 * off messages set off by its own changes. Tables pair pane IDs with record fields, so showing,
 * reading and locking can share rows. DisableUndefinedControls records locked panes in mLocked,
 * which EnDisablePref respects.
 */
#include "Source/UI/HighLevelAppObjects/QyntelPrefsDlog.h"

#include "Source/Data/Preferences/UPreferencesDialogs.h"

#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphSpecEditor.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Tasks/TaskProgressWindowService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kPrefsDlogSource = "Source/Data/HighLevelAppObjects/QyntelPrefsDlog";
constexpr SInt16 kPrefsHelpPage = 17;
constexpr SInt16 kTooFewDotsNotification = 51;
constexpr SInt16 kCacheFolderNotification = 171;
constexpr SInt16 kQuadNameNotification = 175;
constexpr SInt16 kFSSSNotification = 133;
constexpr SInt16 kSortOrderNotification = 176;
constexpr SInt16 kMemoryUseConfirmation = 45;
// Goes into 'Dtct' when the count button 'Numb' is chosen, and again when ValidateOK refuses a
// count below 1000.
constexpr SInt32 kDefaultDotCount = 8000;
constexpr SInt16 kResetConfirmation = 35;
constexpr SInt16 kPrefsDeleteSetConfirmation = 48;
// While this dialog handles commands, the preferences command is taken over: ObeyCommand turns it
// into a reset and FindCommandStatus renames its menu item.
constexpr CommandT kPreferencesCommand = 27;
constexpr const char kResetPreferencesItem[] = "Reset Preferences...";

// Counted from 1 and shared by successive dialogs. It may hold a number past the last panel,
// because SetMostRecentPanel stores what it is given; the constructor limits it before use.
SInt32 sMostRecentPanel = 1;
// Nothing here sets it back to false, so the 'FSXA' notice appears at most once while the program
// runs, however many dialogs are opened.
bool gFSSSPreferenceNotified = false;

// One row serves three passes: SetControls shows the field, Extract reads it back, and
// DisableUndefinedControls locks the pane by its preference. Adding a row therefore needs a
// control with that pane ID in the layout, or SetPrefsControl and GetPrefsControl report a failed
// check.
struct PrefsTwoStateControl {
    PaneIDT pane;
    UInt32 pref;
    // Pointer to member, so the loops can read and write the field of whichever record they hold
    // with r.*c.field.
    bool PreferencesRecord::*field;
    // True where the control says the opposite of the stored value. 'KeCh' is on when
    // QY_DontUseSystemKeychain is false, and turning it off stores true.
    bool inverted;
};

// Every checkbox (and the two radio buttons) that shows one true/false value.
const PrefsTwoStateControl kPrefsTwoStateControls[] = {
    {'GExp', QY_UseVectorGraphics, &PreferencesRecord::QY_UseVectorGraphics, false},
    {'Cach', QY_EmptyCacheOnQuit, &PreferencesRecord::QY_EmptyCacheOnQuit, false},
    {'CacU', QY_CacheInUserFolder, &PreferencesRecord::QY_CacheInUserFolder, false},
    {'Snds', QY_MuteSounds, &PreferencesRecord::QY_MuteSounds, false},
    {'WDrg', QY_NoLiveWindowResizing, &PreferencesRecord::QY_NoLiveWindowResizing, false},
    {'EvPm', QY_AddEventNumberParameter, &PreferencesRecord::QY_AddEventNumberParameter, false},
    {'KeCh', QY_DontUseSystemKeychain, &PreferencesRecord::QY_DontUseSystemKeychain, true},
    {'New1', QY_LaunchOpensNewWorkspace, &PreferencesRecord::QY_LaunchOpensNewWorkspace, false},
    {'NVer', QY_DontCheckNewVersions, &PreferencesRecord::QY_DontCheckNewVersions, false},
    {'Beta', QY_AlwaysCheckNewBetaVersion, &PreferencesRecord::QY_AlwaysCheckNewBetaVersion, false},
    {'AKIM', QY_ShowAllKeywords, &PreferencesRecord::QY_ShowAllKeywords, false},
    {'IPnG', QY_IgnorePnGKeyword, &PreferencesRecord::QY_IgnorePnGKeyword, false},
    {'Rand', QY_RandomizeChannelValues, &PreferencesRecord::QY_RandomizeChannelValues, false},
    {'SDia', QY_PersistDialogAnswers, &PreferencesRecord::QY_PersistDialogAnswers, false},
    {'HPol', QY_HistosArePolygons, &PreferencesRecord::QY_HistosArePolygons, false},
    {'Undo', QY_EnableGeneralUndo, &PreferencesRecord::QY_EnableGeneralUndo, false},
    {'Sftp', QY_UseSFTP, &PreferencesRecord::QY_UseSFTP, false},
    {'RFTP', QY_RecodeFTPAsHTTP, &PreferencesRecord::QY_RecodeFTPAsHTTP, false},
    {'NRep', QY_UsageReport, &PreferencesRecord::QY_UsageReport, true},
    {'HUnc', QY_ShowUncompensatedParameters, &PreferencesRecord::QY_ShowUncompensatedParameters, false},
    {'PLgr', QY_ParmList_InterleaveComps, &PreferencesRecord::QY_ParmList_InterleaveComps, true},
    {'PLar', QY_ParmList_OnlyFluorArea, &PreferencesRecord::QY_ParmList_OnlyFluorArea, false},
    {'PLst', QY_ParmList_SortList, &PreferencesRecord::QY_ParmList_SortList, false},
    {'PLss', QY_ParmList_SortStain, &PreferencesRecord::QY_ParmList_SortStain, false},
    {'SciN', Gr_AxesUseScientificNotation, &PreferencesRecord::Gr_AxesUseScientificNotation, false},
    {'Grid', Gr_ShowGridOnGraphs, &PreferencesRecord::Gr_ShowGridOnGraphs, false},
    {'ShPN', Gr_AxesHideParameterName, &PreferencesRecord::Gr_AxesHideParameterName, true},
    {'ShPS', Gr_AxesHideParameterStain, &PreferencesRecord::Gr_AxesHideParameterStain, true},
    {'Can7', Gr_DrawDotsAsFilledRects, &PreferencesRecord::Gr_DrawDotsAsFilledRects, false},
    {'CSVG', Gr_CopySVGToClipboard, &PreferencesRecord::Gr_CopySVGToClipboard, false},
    {'CPDF', Gr_CopyPDFToClipboard, &PreferencesRecord::Gr_CopyPDFToClipboard, false},
    {'HAxT', Gr_HideAxesTicks, &PreferencesRecord::Gr_HideAxesTicks, false},
    {'HAxL', Gr_HideAxesLabels, &PreferencesRecord::Gr_HideAxesLabels, false},
    {'HAxN', Gr_HideAxesNumbers, &PreferencesRecord::Gr_HideAxesNumbers, false},
    {'AnEr', Gr_HideAnnotationBackground, &PreferencesRecord::Gr_HideAnnotationBackground, false},
    {'Gate', GW_IncludeGatesWhenCopy, &PreferencesRecord::GW_IncludeGatesWhenCopy, false},
    {'FSXA', GW_ForwardScatterOnXAxis, &PreferencesRecord::GW_ForwardScatterOnXAxis, false},
    {'SSPm', GW_SubsetsHaveNewAxes, &PreferencesRecord::GW_SubsetsHaveNewAxes, false},
    {'ShQd', GW_DontShowQuadStats, &PreferencesRecord::GW_DontShowQuadStats, true},
    {'QdNm', GW_AlwaysAskQuadPrefix, &PreferencesRecord::GW_AlwaysAskQuadPrefix, false},
    {'QdSt', GW_IncludeQuadStains, &PreferencesRecord::GW_IncludeQuadStains, false},
    {'QNum', GW_IncludeQuadNumber, &PreferencesRecord::GW_IncludeQuadNumber, false},
    {'AsTl', GW_DontAutoselectGateTools, &PreferencesRecord::GW_DontAutoselectGateTools, true},
    {'ATGt', GW_AutoTintNewGates, &PreferencesRecord::GW_AutoTintNewGates, false},
    {'FqCk', GW_ShowGateFrequenciesOnGraphs, &PreferencesRecord::GW_ShowGateFrequenciesOnGraphs, false},
    {'PRct', GW_AutoselectRectangleGate, &PreferencesRecord::GW_AutoselectRectangleGate, false},
    {'AnNm', GW_ShowGateNamesOnGraphs, &PreferencesRecord::GW_ShowGateNamesOnGraphs, false},
    {'STet', GW_ShowGateOffsetLine, &PreferencesRecord::GW_ShowGateOffsetLine, false},
    {'GBak', BG_FullyGated, &PreferencesRecord::BG_FullyGated, false},
    {'WSSv', WS_ShowTimeSinceSave, &PreferencesRecord::WS_ShowTimeSinceSave, false},
    {'WSRB', WS_HideRowLines, &PreferencesRecord::WS_HideRowLines, true},
    {'WSCB', WS_HideColumnLines, &PreferencesRecord::WS_HideColumnLines, true},
    {'SNfn', WS_ShowFilename, &PreferencesRecord::WS_ShowFilename, false},
    {'WSAS', WS_AutoSave, &PreferencesRecord::WS_AutoSave, false},
    {'NSta', WS_ShowFrequencyOfParent, &PreferencesRecord::WS_ShowFrequencyOfParent, false},
    {'SNke', WS_MapKeywordsAsFilename, &PreferencesRecord::WS_MapKeywordsAsFilename, false},
    {'WSvr', WS_FileVersioning, &PreferencesRecord::WS_FileVersioning, false},
    {'ShFr', WS_ShowGateFrequencies, &PreferencesRecord::WS_ShowGateFrequencies, false},
    {'CCPA', CC_UsePulseArea, &PreferencesRecord::CC_UsePulseArea, false},
    {'MWat', CC_UseWatson, &PreferencesRecord::CC_UseWatson, false},
    {'MDJF', CC_UseDJF, &PreferencesRecord::CC_UseDJF, false},
    {'Dubs', CC_RemoveDoublets, &PreferencesRecord::CC_RemoveDoublets, false},
    {'Debs', CC_RemoveDebris, &PreferencesRecord::CC_RemoveDebris, false},
    {'DSum', CC_DrawSum, &PreferencesRecord::CC_DrawSum, false},
    {'DCmp', CC_DrawComponents, &PreferencesRecord::CC_DrawComponents, false},
    {'FCmp', CC_PatternFill, &PreferencesRecord::CC_PatternFill, false},
    {'ACGT', LE_AutoCreateGateTable, &PreferencesRecord::LE_AutoCreateGateTable, false},
    {'UPlc', LE_UsePlaceholders, &PreferencesRecord::LE_UsePlaceholders, false},
    {'Bord', LE_BordersOnTextboxes, &PreferencesRecord::LE_BordersOnTextboxes, false},
    {'Loop', LE_MoviePalindromeLooping, &PreferencesRecord::LE_MoviePalindromeLooping, false},
    {'Titl', LE_Annotate_Title, &PreferencesRecord::LE_Annotate_Title, false},
    {'Smpl', LE_Annotate_NoSample, &PreferencesRecord::LE_Annotate_NoSample, true},
    {'Path', LE_Annotate_NoPath, &PreferencesRecord::LE_Annotate_NoPath, true},
    {'Freq', LE_Annotate_Frequency, &PreferencesRecord::LE_Annotate_Frequency, false},
    {'Cont', LE_Annotate_NoCount, &PreferencesRecord::LE_Annotate_NoCount, true},
    {'Full', LE_Annotate_ShowFullPath, &PreferencesRecord::LE_Annotate_ShowFullPath, false},
    {'MIUI', LE_UseMultiItemUI, &PreferencesRecord::LE_UseMultiItemUI, false},
    {'PltT', LE_AddPlatformTables, &PreferencesRecord::LE_AddPlatformTables, false},
    {'OffH', LE_3DOverlayOffset, &PreferencesRecord::LE_3DOverlayOffset, false},
    {'ShLg', LE_ShowLegend, &PreferencesRecord::LE_ShowLegend, false},
    {'FxSc', LE_FixedScaleHistoOverlays, &PreferencesRecord::LE_FixedScaleHistoOverlays, false},
    {'Shrt', TE_UseShortStatNames, &PreferencesRecord::TE_UseShortStatNames, false},
    {'Smmy', TE_ShowSummaryStatistics, &PreferencesRecord::TE_ShowSummaryStatistics, false},
    {'CstT', DT_UseCustomTransform, &PreferencesRecord::DT_UseCustomTransform, false},
    {'TCmp', DT_TransformCompByDefault, &PreferencesRecord::DT_TransformCompByDefault, false},
    {'IgF3', DT_IgnoreCXPFCS3, &PreferencesRecord::DT_IgnoreCXPFCS3, false},
    {'PChk', DV_AddQCParameter, &PreferencesRecord::DV_AddQCParameter, false},
    {'KChk', DV_CheckConsistency, &PreferencesRecord::DV_CheckConsistency, false}
};

// Controls locked by a value other than a two-state one.
struct PrefsLockPair {
    // A pane may stand in several rows, and a preference may lock several panes. One undefined
    // preference is enough to lock the pane: 'MWin' is locked if either QY_HideTaskWindow or
    // QY_DefaultTaskWindowPosition is undefined.
    PaneIDT pane;
    UInt32 pref;
};
// Used for locking alone; the values of these controls are shown and read by individual lines in
// SetControls and Extract or by the smaller tables. A new control that is not a two-state one
// needs a row here, otherwise it stays usable in a locked dialog.
const PrefsLockPair kPrefsOtherLocks[] = {
    {'Size', QY_MaximumCacheSizeMB}, {'MemU', QY_MemoryUtilization}, {'Dtct', GW_DefaultDotsToDraw},
    {'%Dot', GW_DefaultDotsToDrawIsPercent}, {'AnPs', GW_GateAnnotationPosition},
    {'ASvM', WS_AutoSaveMinutes}, {'Ovrr', DT_ParameterRangeOverride}, {'OvrV', DT_ParameterRangeOverride},
    {'ShAn', LE_DontShowAnnotation}, {'MWin', QY_HideTaskWindow}, {'MWin', QY_DefaultTaskWindowPosition},
    {'SgFg', QY_SignificantFigures}, {'MStE', QY_MinimumStatisticPercentileEvents},
    {'RecF', QY_RecentItemNumber}, {'Clck', QY_ClickDelayToMenu}, {'AAns', QY_DialogTimeout},
    {'BufS', QY_FCSFileBufferSize}, {'GrCn', Gr_GridContrast}, {'StdN', GW_StandardGateNames},
    {'ZEex', GW_AxesEventsWarningThreshold}, {'ZEgw', GW_AxesEventsDisplayThreshold},
    {'Extr', DT_32BitFPExtra}, {'Deca', DT_32BitFPDecades}, {'GFmt', Gr_GraphicsFileFormat},
    {'HFmt', Gr_HTMLOutputFormat}, {'PLhd', QY_ParmList_HideStrings}, {'PLsh', QY_ParmList_KeepStrings},
    {'Qual', Gr_GraphicsCompression}, {'LgDt', GR_LargeDotSize}, {'EdSt', GW_GraphSetDefinition},
    {'SSGr', GW_SubsetsGraphType}, {'ForC', GW_GraphForeColor}, {'BckC', GW_GraphBackColor},
    {'GCol', GW_DefaultGateColor}, {'GWgt', GW_DefaultGatePenWidth}, {'GSEd', GW_DefaultGraphType},
    {'GSEd', GW_DefaultGraphFlags}, {'GSEd', GW_DefaultContourLevels}, {'NwWn', GW_DefaultWindowSize},
    {'BGGC', BG_GatedEventColor}, {'BGUC', BG_UngatedEventColor}, {'BGBC', BG_BackgroundColor},
    {'BGGG', BG_GatedGraphType}, {'BGUG', BG_UngatedGraphType}, {'SNst', WS_ShowFilename},
    {'SNks', WS_KeywordsToMapAsFilename}, {'SrtO', WS_SortCriteria}, {'Dflt', WS_ColumnInformation},
    {'Tppg', LE_DefaultViewInformation}, {'Cppg', LE_DefaultViewInformation}, {'LFor', LE_GraphForeColor},
    {'LBck', LE_GraphBackColor}, {'LgPs', LE_LegendPosition}, {'BchT', LE_DefaultBatchOutput},
    {'LnSt', LE_FillHistograms}, {'LnSt', LE_DefaultOverlayDashLength}, {'LnSt', LE_DefaultOverlayPenWidth},
    {'TbSt', TE_DefaultStatistic}, {'Foos', PR_FooterFields}, {'Foos', PR_HeaderFields},
    {'Foos', PR_HeaderPict}, {'Foos', PR_BodyPict}, {'Foos', PR_FooterPict}, {'Foos', PR_HeaderPictPosition},
    {'Foos', PR_BodyPictPosition}, {'Foos', PR_FooterPictPosition}, {'Foos', PR_HeaderPictJustification},
    {'Foos', PR_BodyPictJustification}, {'Foos', PR_FooterPictJustification}, {'Foos', PR_HideHeaderPict},
    {'Foos', PR_HideBodyPict}, {'Foos', PR_HideFooterPict}, {'32Bt', DT_32BitFirstChannel},
    {'LgdP', LE_LegendColors}, {'LApp', LE_DefaultApplication}, {'TApp', TE_DefaultApplication},
    {'CCLT', CC_LayoutTableStatistics}, {'PrLT', PP_LayoutTableStatistics}, {'LgIt', LE_LegendColumns},
    {'Stat', GW_GraphGateFrequencyTextTraits}, {'GwAx', GW_GraphAxesTextTraits}, {'WkLs', WS_TextTraits},
    {'PrHF', PR_HeaderFooterTraits}, {'Axes', LE_GraphAxesTraits}, {'AxLb', LE_GraphLabelTraits},
    {'TBxs', LE_TextboxTraits}, {'Anto', LE_AnnotationTraits}, {'LESt', LE_GraphStatTraits},
};

// The text styles by index: the button that chooses each and the preference it edits.
struct PrefsTextStyle {
    // Also the message the button sends, so a new style needs its ID in the case list of
    // ListenToMessage as well as a row in this table.
    PaneIDT pane;
    TextTraitsRecord PreferencesRecord::*field;
};
// The order is part of the logic: mTextTraits uses the same index, kPrefsWorkspaceListStyle is the
// position of 'WkLs', and SetTextTraitToID tests positions 0, 2 and 3 directly. Moving a row means
// changing those numbers too.
const PrefsTextStyle kPrefsTextStyles[kPrefsTextStyleCount] = {
    {'Stat', &PreferencesRecord::GW_GraphGateFrequencyTextTraits},
    {'Axes', &PreferencesRecord::LE_GraphAxesTraits},
    {'Anto', &PreferencesRecord::LE_AnnotationTraits},
    {'TBxs', &PreferencesRecord::LE_TextboxTraits},
    {'WkLs', &PreferencesRecord::WS_TextTraits},
    {'GwAx', &PreferencesRecord::GW_GraphAxesTextTraits},
    {'PrHF', &PreferencesRecord::PR_HeaderFooterTraits},
    {'LESt', &PreferencesRecord::LE_GraphStatTraits},
    {'AxLb', &PreferencesRecord::LE_GraphLabelTraits},
};
// Position of 'WkLs' in kPrefsTextStyles. For this style the colour, justification and style
// controls are disabled, and Extract overwrites those values with fixed ones.
constexpr SInt32 kPrefsWorkspaceListStyle = 4;
constexpr SInt16 kPrefsStyleCopiedSound = 132;

// The justification pop-up 'TxF2': left, right, centred, default.
const SInt16 kPrefsJustifications[] = {-2, -1, 1, 0};
// Fonts the font menu always offers; a style's own font is added when missing.
const char* const kPrefsFontNames[] = {"Geneva", "Helvetica", "Times", "Courier", "Monaco", "New York", "Symbol"};

// Batch output codes of 'BchT', by item.
const SInt32 kPrefsReportCodes[] = {0, 'Layo', 'Tile', 'HTML', 'Moov', 'Prin'};

// Colour pop-ups and the colours they show.
struct PrefsColorControl {
    PaneIDT pane;
    // The exact colour, which may differ from what the swatch can show; GetColorControl takes care
    // not to round it.
    RGBColor PreferencesRecord::*field;
};
// SetControls and Extract both walk this table. The lock rows for the same panes are in
// kPrefsOtherLocks and must be kept in step.
const PrefsColorControl kPrefsColorControls[] = {
    {'ForC', &PreferencesRecord::GW_GraphForeColor},   {'BckC', &PreferencesRecord::GW_GraphBackColor},
    {'GCol', &PreferencesRecord::GW_DefaultGateColor}, {'BGGC', &PreferencesRecord::BG_GatedEventColor},
    {'BGUC', &PreferencesRecord::BG_UngatedEventColor}, {'BGBC', &PreferencesRecord::BG_BackgroundColor},
    {'LFor', &PreferencesRecord::LE_GraphForeColor},   {'LBck', &PreferencesRecord::LE_GraphBackColor},
};

// Pop-ups whose item is the value itself, or the value + 1.
struct PrefsMenuControl {
    PaneIDT pane;
    SInt32 PreferencesRecord::*field;
    // Added when showing and subtracted when reading. Menu items count from 1, so a value that
    // starts at 0 needs 1: GW_GateAnnotationPosition 0 shows as item 1 of 'AnPs' and reads back as
    // 0.
    SInt32 offset;
};
const PrefsMenuControl kPrefsMenuControls[] = {
    {'SSGr', &PreferencesRecord::GW_SubsetsGraphType, 0},   {'BGGG', &PreferencesRecord::BG_GatedGraphType, 0},
    {'BGUG', &PreferencesRecord::BG_UngatedGraphType, 0},   {'AnPs', &PreferencesRecord::GW_GateAnnotationPosition, 1},
    {'NwWn', &PreferencesRecord::GW_DefaultWindowSize, 1},  {'LgPs', &PreferencesRecord::LE_LegendPosition, 1},
    {'TbSt', &PreferencesRecord::TE_DefaultStatistic, 1},
};

// The item of 'MWin' that hides the task window. The other items are the window position + 1, so
// positions 0 to 5 use items 1 to 6; a position of 6 would show as this item and be read back as
// hidden.
constexpr SInt32 kHiddenTaskWindowItem = 7;

// The order must match the items of 'GFmt', since the item number is the position here + 1.
const OSType sFileTypes[] = {'PICT', 'PDF ', 'svg ', 'JPEG', '8BPS', 'TIFF', 'PNGf', 'qtif', 'BMPf', '.SGI'};
// The same rule for 'HFmt', whose order differs: 'JPEG' is item 2 here but item 4 in sFileTypes.
// The two tables cannot stand in for each other.
const OSType sWebFileTypes[] = {'svg ', 'JPEG', 'PNGf', 'TIFF', 'PICT', 'BMPf', 'qtif', '8BPS'};

// The table is passed by reference so that N is its real length, and one function serves both
// tables.
template <size_t N>
SInt32 PrefsFormatItem(const OSType (&inTable)[N], OSType inType)
{
    // Position to menu item: 'JPEG' stands at index 3 of sFileTypes and gives item 4.
    for (size_t i = 0; i < N; ++i)
        if (inTable[i] == inType) return static_cast<SInt32>(i) + 1;
    // A type that is not in the table shows as the first item, so the menu has a valid choice.
    // Extract then stores the first type in its place.
    return 1;
}

// The inverse of PrefsFormatItem for types in the table. The range test matters because PaneValue
// gives 0 for a pane that is not there, and 0 - 1 would index before the table.
template <size_t N>
OSType PrefsFormatOfItem(const OSType (&inTable)[N], SInt32 inItem)
{
    // An item outside the menu reads as the first.
    if (inItem < 1 || static_cast<size_t>(inItem) > N) return inTable[0];
    return inTable[inItem - 1];
}

// Entries one a line (CR), the last line without its CR.
std::string PrefsListText(const SStringArray& inList)
{
    // The CR goes in front of each entry but the first, so no empty line is left at the end, which
    // ReadPrefsListText would take for another entry.
    std::string text;
    for (SInt32 i = 0; i < inList.GetCount(); ++i) {
        if (i > 0) text += '\r';
        text += StdOfSString(*inList[i]);
    }
    return text;
}

// Lines trimmed of tabs and spaces, each kept once; an empty line is an empty entry.
void ReadPrefsListText(const std::string& inText, SStringArray& outList)
{
    // The list is replaced, not extended. "A\r B \rA" gives the two entries "A" and "B": the
    // blanks around B are cut and the second A is a duplicate.
    outList.Clear();
    size_t start = 0;
    // The body runs at least once, so text without a line break is still read as one line. CR and
    // LF each end a line, which makes a CR LF pair yield an empty line between them.
    for (;;) {
        size_t end = inText.find_first_of("\r\n", start);
        std::string line = inText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t first = line.find_first_not_of(" \t");
        // A line of blanks alone has no first character to start from, and substr with npos would
        // throw, so it becomes an empty string here.
        line = first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(" \t") - first + 1);
        outList.AddUnique(SStringOfStd(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// A missing pane, an empty field and text that does not begin with a number all give 0, so callers
// have to limit or replace the result. Text after the number is ignored: "12 x" reads as 12.
double PrefsFieldNumber(LPane* inPane)
{
    if (inPane == nullptr) return 0.0;
    Str255 text;
    inPane->GetDescriptor(text);
    // A Str255 holds its length in byte 0 and has no closing NUL. The std::string made from it
    // supplies the one strtod needs.
    return std::strtod(std::string(reinterpret_cast<const char*>(text + 1), text[0]).c_str(), nullptr);
}

// The format must take exactly one double. Longer output is cut to 63 characters by snprintf.
std::string PrefsNumberText(double inValue, const char* inFormat)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, inFormat, inValue);
    return buffer;
}

// Unlike PrefsFieldNumber, this does not test the pane, so the caller must have found it first.
std::string PrefsFieldText(LPane* inPane)
{
    Str255 text;
    inPane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Text beyond 255 characters is cut, as the length has to fit the single leading byte of a Str255.
// The pane must not be null.
void SetPrefsFieldText(LPane* inPane, const std::string& inText)
{
    Str255 text;
    const size_t n = std::min<size_t>(inText.size(), 255);
    text[0] = static_cast<UInt8>(n);
    std::copy_n(inText.data(), n, text + 1);
    inPane->SetDescriptor(text);
}

}  // namespace

// This and the next three functions give the format tables to code outside this file; the tables
// themselves are private to it.
SInt32 GraphicsFormatToMenuIndex(OSType inType) { return PrefsFormatItem(sFileTypes, inType); }
SInt32 WebGraphicsFormatToMenuIndex(OSType inType) { return PrefsFormatItem(sWebFileTypes, inType); }
OSType MenuIndexToGraphicsFormat(SInt32 inItem) { return PrefsFormatOfItem(sFileTypes, inItem); }
OSType MenuIndexToWebGraphicsFormat(SInt32 inItem) { return PrefsFormatOfItem(sWebFileTypes, inItem); }

// The number is remembered between dialogs. Commit stores the tab in view, and a positive inPanel
// given to the constructor replaces it; Cancel stores nothing.
SInt32 QyntelPrefsDlog::MostRecentPanel() { return sMostRecentPanel; }
void QyntelPrefsDlog::SetMostRecentPanel(SInt32 inPanel) { sMostRecentPanel = inPanel; }

QyntelPrefsDlog::QyntelPrefsDlog(Preferences& inEdited, bool inLock, const SString& inTitle, SInt32 inPanel)
    : StDialogHandler(kPreferencesDialogLayout, LCommander::GetTopCommander()), mEdited(inEdited)
{
    // The working copy starts at the factory defaults with nothing defined,
    // then takes what the edited object defines.
    mWorking.InitializePreferences(true);
    // The defaults fill in values for fields the edited object does not define, while the cleared
    // definitions let DisablePref tell which preferences really came from it. Both steps must
    // precede the copy, which would otherwise be overwritten.
    mWorking.UndefineAllPreferences();
    mWorking.SetSource(nullptr);
    // Zero or less keeps the remembered panel.
    if (inPanel > 0) sMostRecentPanel = inPanel;
    if (LPane* caption = PrefPane('PSrc')) SetPrefsFieldText(caption, std::string(inTitle.Data(), inTitle.Length()));
    mWorking.CopyPreferencesFrom(mEdited, false);

    auto* panels = dynamic_cast<LMultiPanelView*>(PrefPane('PMVw'));
    auto* tabs = dynamic_cast<LControl*>(PrefPane('Tabs'));
    if (panels == nullptr || tabs == nullptr) {
        AssertionFailed("fPanels", kPrefsDlogSource, __LINE__);
    } else {
        // Panels count from 1. A remembered 9 in a layout with 7 panels opens panel 7.
        const SInt32 panel = std::clamp<SInt32>(sMostRecentPanel, 1, panels->CountPanels());
        tabs->SetValue(panel);
        panels->SwitchToPanel(static_cast<SInt16>(panel));
    }
    // Must be set before SetControls, which disables 'SNke' and leaves the keyword menu without
    // names when there is no workspace.
    mTopWorkspace = FWorkspace::GetTopWorkspace();
    // The column default is taken from a workspace; one of the two captions says so.
    if (LPane* caption = PrefPane(mTopWorkspace != nullptr ? 'NoWS' : 'CpWS')) caption->Hide();
    if (LPane* columns = PrefPane('Dflt'); columns != nullptr && mTopWorkspace == nullptr) columns->Disable();
    mTextTraitIndex = 0;
    // The menu is rebuilt before SetControls runs, because InstallFontControls selects by item
    // text and adds a font it cannot find.
    if (auto* fonts = dynamic_cast<LStdPopupMenu*>(PrefPane('TxF0'))) {
        fonts->DeleteAllMenuItems();
        for (const char* name : kPrefsFontNames) fonts->AppendMenuItem(name);
    }
    // Needs the copied preferences, since the set names are read from mWorking.
    BuildPreferenceSetsMenu();
    AttachEditorMenus();
    SetControls();
    // Locking comes last: SetControls enables some panes according to their values, such as
    // 'OvrV', and would undo a lock made earlier.
    if (inLock) DisableUndefinedControls();
}

QyntelPrefsDlog::~QyntelPrefsDlog()
{
    // Kept on OK and Cancel alike. SetControls reads it, so the next dialog starts on the text
    // style that was being edited.
    QyntelAppPreferences::fTextTraitIndex = mTextTraitIndex;
    // The editor was built on this dialog's window, so it goes while the window still exists.
    mGraphEditor.reset();
    // The preferences item gets its own name back.
    LCommander::SetUpdateCommandStatus(true);
}

// ---- colours --------------------------------------------------------------------------------

void QyntelPrefsDlog::SetColorControl(PaneIDT inID, const RGBColor& inColor)
{
    if (auto* palette = dynamic_cast<SPopUpPalette*>(PrefPane(inID))) palette->SetColor(inColor);
}

// ioColor must arrive holding the stored colour; it is both the value compared with the swatch and
// the result when nothing was chosen.
void QyntelPrefsDlog::GetColorControl(PaneIDT inID, RGBColor& ioColor) const
{
    auto* palette = dynamic_cast<SPopUpPalette*>(PrefPane(inID));
    if (palette == nullptr) return;
    // The swatch shows the nearest palette colour; an untouched swatch keeps the exact colour.
    if (palette->GetValue() == ColorToIndex(ioColor, palette->GetRows(), palette->GetCols(), kSwatchPaletteID)) return;
    // Reached when the swatch index differs from the index of the stored colour, which means
    // another colour was picked.
    ioColor = palette->GetColor();
}

// ---- text styles ----------------------------------------------------------------------------

void QyntelPrefsDlog::SetTextTraits(SInt32 inIndex, const TextTraitsRecord& inTraits)
{
    if (inIndex < 0 || inIndex >= kPrefsTextStyleCount) return;
    mTextTraits[inIndex] = inTraits;
}

// Returns the stored entry, which for the style being edited may lag behind the controls until
// FinalizeTextSettings runs. An index outside the table gets the traits loaded for ID 0.
TextTraitsRecord QyntelPrefsDlog::GetTextTraits(SInt32 inIndex) const
{
    if (inIndex >= 0 && inIndex < kPrefsTextStyleCount) return mTextTraits[inIndex];
    TextTraitsRecord system{};
    UTextTraits::LoadTextTraits(0, system);
    return system;
}

PaneIDT QyntelPrefsDlog::TextTraitIndexToPaneID(SInt32 inIndex)
{
    if (inIndex < 0 || inIndex >= kPrefsTextStyleCount) return 0;
    return kPrefsTextStyles[inIndex].pane;
}

SInt32 QyntelPrefsDlog::PaneIDToIndex(PaneIDT inPaneID) const
{
    for (SInt32 i = 0; i < kPrefsTextStyleCount; ++i)
        if (kPrefsTextStyles[i].pane == inPaneID) return i;
    // An unknown pane gives the current index, which ActiveTextTraitChanged treats as no change.
    return mTextTraitIndex;
}

// Shows one style in the five controls 'TxF0' to 'TxF4'. Values the font and size menus lack are
// appended to them, so that ReadFontControls gets back what was put in and does not swap it for a
// listed one.
void QyntelPrefsDlog::InstallFontControls(const TextTraitsRecord& inTraits)
{
    if (auto* fonts = dynamic_cast<LStdPopupMenu*>(PrefPane('TxF0'))) {
        std::string name(reinterpret_cast<const char*>(inTraits.fontName + 1), inTraits.fontName[0]);
        // A style may carry just a font number; its name is then looked up, because the menu is
        // matched by text.
        if (name.empty()) {
            Str255 known;
            GetFontName(inTraits.fontNumber, known);
            name.assign(reinterpret_cast<const char*>(known + 1), known[0]);
        }
        SInt16 item = 0;
        for (SInt16 i = 1; i <= fonts->CountMenuItems() && item == 0; ++i)
            if (fonts->GetMenuItemText(i) == name) item = i;
        if (item == 0 && !name.empty()) {
            fonts->AppendMenuItem(name);
            item = fonts->CountMenuItems();
        }
        // Item 1 is the fallback when no name could be found at all.
        fonts->SetValue(item > 0 ? item : 1);
    }
    if (auto* sizes = dynamic_cast<LStdPopupMenu*>(PrefPane('TxF1'))) {
        const std::string size = std::to_string(inTraits.size);
        SInt16 item = 0;
        for (SInt16 i = 1; i <= sizes->CountMenuItems() && item == 0; ++i)
            if (sizes->GetMenuItemText(i) == size) item = i;
        // Zero or a negative size is not added to the menu; the first item is selected for it.
        if (item == 0 && inTraits.size > 0) {
            sizes->AppendMenuItem(size);
            item = sizes->CountMenuItems();
        }
        sizes->SetValue(item > 0 ? item : 1);
    }
    // Starts at item 4, the entry for 0, so an unknown justification shows as the default. The
    // stored values -2, -1, 1 and 0 give items 1, 2, 3 and 4.
    SInt32 justification = static_cast<SInt32>(std::size(kPrefsJustifications));
    for (size_t i = 0; i < std::size(kPrefsJustifications); ++i)
        if (kPrefsJustifications[i] == inTraits.justification) justification = static_cast<SInt32>(i) + 1;
    SetPaneValue('TxF2', justification);
    SetColorControl('TxF3', inTraits.color);
    // Menu items start at 1, so style 0 is item 1; ReadFontControls takes the 1 off again.
    SetPaneValue('TxF4', inTraits.style + 1);
}

// Updates the record passed in, so whatever the controls cannot supply keeps its former value. It
// reads the menus by item text, which also covers fonts and sizes InstallFontControls appended.
void QyntelPrefsDlog::ReadFontControls(TextTraitsRecord& ioTraits) const
{
    if (auto* fonts = dynamic_cast<LStdPopupMenu*>(PrefPane('TxF0'))) {
        const std::string name = fonts->GetMenuItemText(static_cast<SInt16>(fonts->GetValue()));
        if (!name.empty()) {
            const size_t n = std::min<size_t>(name.size(), 255);
            ioTraits.fontName[0] = static_cast<UInt8>(n);
            std::copy_n(name.data(), n, ioTraits.fontName + 1);
            // The number is looked up again from the chosen name, so that name and number describe
            // the same font.
            GetFNum(ioTraits.fontName, &ioTraits.fontNumber);
        }
    }
    if (auto* sizes = dynamic_cast<LStdPopupMenu*>(PrefPane('TxF1'))) {
        const SInt32 size = std::atoi(sizes->GetMenuItemText(static_cast<SInt16>(sizes->GetValue())).c_str());
        // atoi gives 0 for an item that is not a number, and the old size is then kept.
        if (size > 0) ioTraits.size = static_cast<SInt16>(size);
    }
    if (PrefPane('TxF2') != nullptr) {
        const SInt32 item = PaneValue('TxF2');
        // Item 4, and any value outside the menu, means the default justification 0.
        ioTraits.justification = item >= 1 && item <= 3 ? kPrefsJustifications[item - 1] : 0;
    }
    GetColorControl('TxF3', ioTraits.color);
    // A value of 0 from the control would give -1, hence the lower limit of 0.
    if (PrefPane('TxF4') != nullptr) ioTraits.style = static_cast<SInt16>(std::max<SInt32>(PaneValue('TxF4') - 1, 0));
    ioTraits.mode = 1;
}

void QyntelPrefsDlog::SetTextTraitToID(SInt32 inIndex)
{
    // An index outside the table falls back to the first style, which protects the array access
    // below.
    if (inIndex < 0 || inIndex >= kPrefsTextStyleCount) inIndex = 0;
    // The index changes before the controls are filled, and TextTraitInfoChanged uses it at the
    // end. Unsaved edits of the previous style must already have been stored by
    // FinalizeTextSettings.
    mTextTraitIndex = inIndex;
    InstallFontControls(mTextTraits[inIndex]);
    auto enable = [this](PaneIDT inID, bool inOn) {
        if (LPane* pane = PrefPane(inID)) {
            if (inOn) pane->Enable(); else pane->Disable();
        }
    };
    enable('TxF3', inIndex != 0 && inIndex != kPrefsWorkspaceListStyle);
    // Just 'Anto' and 'TBxs', at positions 2 and 3, have a choice of justification.
    enable('TxF2', inIndex == 2 || inIndex == 3);
    enable('TxF4', inIndex != kPrefsWorkspaceListStyle);
    if (GetDialog() != nullptr) GetDialog()->Refresh();
    TextTraitInfoChanged();
}

void QyntelPrefsDlog::ActiveTextTraitChanged(PaneIDT inPaneID, SInt32 inValue)
{
    const SInt32 index = PaneIDToIndex(inPaneID);
    // A button that is being turned off reports 0 and needs no work; the button turned on in its
    // place makes the switch.
    if (inValue == 0 || index == mTextTraitIndex) return;
    // The five controls are shared by the styles, so their contents must be stored under the old
    // index before SetTextTraitToID overwrites them.
    FinalizeTextSettings();
    SetTextTraitToID(index);
}

void QyntelPrefsDlog::FinalizeTextSettings()
{
    ReadFontControls(mTextTraits[mTextTraitIndex]);
}

void QyntelPrefsDlog::TextTraitInfoChanged()
{
    // Works on a copy: the sample caption follows the controls at once, while mTextTraits keeps
    // the old style until FinalizeTextSettings.
    TextTraitsRecord traits = mTextTraits[mTextTraitIndex];
    ReadFontControls(traits);
    if (auto* sample = dynamic_cast<SVarFontCaption*>(PrefPane('SMpl'))) sample->SetTextTraits(traits, true);
}

void QyntelPrefsDlog::SetAllTextTraits()
{
    TextTraitsRecord traits = mTextTraits[mTextTraitIndex];
    ReadFontControls(traits);
    // The style being edited is filled too, so its pending control changes are stored as well. The
    // workspace list style gets the same record here, but Extract later reduces it to font and
    // size.
    mTextTraits.fill(traits);
    PlaySound(true, kPrefsStyleCopiedSound);
}

// ---- file-name keywords ---------------------------------------------------------------------

void QyntelPrefsDlog::BuildFileNameKeywordMenu()
{
    // HandleFileNameKeywordMenu relies on this order: item 1 is the prompt, item 2 clears, and
    // items from 3 on are keywords. Without a workspace the first two are all there is.
    auto* menu = dynamic_cast<LStdPopupMenu*>(PrefPane('SNks'));
    if (menu == nullptr) return;
    menu->DeleteAllMenuItems();
    menu->AppendMenuItem("Choose...");
    menu->AppendMenuItem("Clear Keywords");
    if (mTopWorkspace != nullptr) {
        SStringArray names;
        mTopWorkspace->GetKeywordList().FillArray(names);
        for (SInt32 i = 0; i < names.GetCount(); ++i) menu->AppendMenuItem(StdOfSString(*names[i]));
    }
    menu->SetValue(1);
}

// Shows the chosen keywords in one line, such as "A + B", and enables the caption and the menu by
// the state of 'SNke'. It must therefore run after that button is set.
void QyntelPrefsDlog::FillFNKeyList()
{
    const SStringArray& keywords = mWorking.OwnRecord().WS_KeywordsToMapAsFilename;
    std::string joined;
    for (SInt32 i = 0; i < keywords.GetCount(); ++i) {
        if (i > 0) joined += " + ";
        joined += StdOfSString(*keywords[i]);
    }
    if (LPane* caption = PrefPane('SNky')) {
        SetPrefsFieldText(caption, joined);
        if (PaneOn('SNke')) caption->Enable(); else caption->Disable();
    }
    // The menu respects a lock through mLocked; the caption above, which merely displays text,
    // does not.
    EnDisablePref(mLocked, PrefPane('SNks'), PaneOn('SNke'));
}

void QyntelPrefsDlog::HandleFileNameKeywordMenu()
{
    auto* menu = dynamic_cast<LStdPopupMenu*>(PrefPane('SNks'));
    if (menu == nullptr) return;
    const SInt16 item = static_cast<SInt16>(menu->GetValue());
    // The list is edited directly in mWorking, not collected by Extract, so Cancel drops the
    // change along with the rest of the copy.
    SStringArray& keywords = mWorking.OwnRecord().WS_KeywordsToMapAsFilename;
    if (item == 2) {
        keywords.Clear();
    } else if (item > 2) {
        keywords.AddUnique(SStringOfStd(menu->GetMenuItemText(item)));
    }
    FillFNKeyList();
    // Back to the prompt, as the menu is a list of actions and the caption shows the result.
    menu->SetValue(1);
}

// ---- preference sets ------------------------------------------------------------------------

void QyntelPrefsDlog::BuildPreferenceSetsMenu()
{
    auto* menu = dynamic_cast<LStdPopupMenu*>(PrefPane('PfSt'));
    if (menu == nullptr) return;
    // The title comes from the layout and has to be read before the items are deleted.
    const std::string first = menu->GetMenuItemText(1);
    menu->DeleteAllMenuItems();
    menu->AppendMenuItem(first);
    menu->AppendMenuItem("Set to Factory Default...");
    menu->AppendMenuItem("Save this Set of Preferences...");
    const SStringArray& sets = mWorking.GetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
    // Each set appears twice, once to copy and once to delete. With two sets, items 5 and 6 copy,
    // 7 is the separator, and 8 and 9 delete. HandlePreferenceSetMenu decodes these positions, so
    // the two methods have to change together.
    if (sets.GetCount() > 0) {
        menu->AppendMenuItem("-");
        for (SInt32 i = 0; i < sets.GetCount(); ++i) menu->AppendMenuItem("Copy Preferences From " + StdOfSString(*sets[i]));
        menu->AppendMenuItem("-");
        for (SInt32 i = 0; i < sets.GetCount(); ++i) menu->AppendMenuItem("Delete Set " + StdOfSString(*sets[i]));
    }
    menu->SetValue(1);
}

void QyntelPrefsDlog::HandlePreferenceSetMenu()
{
    const SInt32 item = PaneValue('PfSt');
    SStringArray& sets = mWorking.SetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
    const SInt32 count = sets.GetCount();
    QyntelAppPreferences* app = gPrefsMgr;
    if (item == 2) {
        ResetToFactoryDefaults();
    } else if (item == 3) {
        SString name;
        if (Ask(SString("Name this Preference Set"), name) && name.Length() > 0) {
            // Brings mWorking up to date first, so the saved set holds what the controls show now
            // and not what they showed when last read.
            Extract();
            if (app != nullptr) app->SavePreferenceSet(name, mWorking);
            mWorking.SetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets.AddUnique(name);
            BuildPreferenceSetsMenu();
        }
    } else if (item >= 5) {
        // Turns the item into an index into sets. With two sets, item 6 gives 6 - 5 = 1 for
        // copying and item 8 gives 8 - 6 - 2 = 0 for deleting. The second separator, item 7, gives
        // -1 and ends in the failed check.
        const bool copying = item < 5 + count;
        const SInt32 set = copying ? item - 5 : item - 6 - count;
        if (set < 0 || set >= count) {
            AssertionFailed("iSet < nSets", kPrefsDlogSource, __LINE__);
        } else if (copying) {
            SString key(kPrefSetPrefix);
            key.Append(*sets[set]);
            // The prefix and the set name form the key of the stored set. The working copy changes
            // here, so the controls have to be filled again from it.
            mWorking.SwitchToPreferences(key);
            SetControls();
            if (GetDialog() != nullptr) GetDialog()->Refresh();
        } else if (ConfirmButtonNames(kPrefsDeleteSetConfirmation, "Delete", "Cancel", 0)) {
            // The name is copied before the entry is deleted, because it is still needed to remove
            // the set from the application preferences.
            const SString name = *sets[set];
            sets.Delete(set);
            if (app != nullptr) app->DeletePreferenceSet(name);
            BuildPreferenceSetsMenu();
        }
    }
    // Returns to the title after any choice, including a cancelled one.
    SetPaneValue('PfSt', 1);
}

// Gives null both when the dialog does not exist and when it has no such pane; callers are
// expected to test.
LPane* QyntelPrefsDlog::PrefPane(PaneIDT inID) const
{
    return GetDialog() != nullptr ? GetDialog()->FindPaneByID(inID) : nullptr;
}

// A missing pane reads as 0, the same as a control that is off. Where 0 would be a harmful value,
// Extract tests for the pane before storing.
SInt32 QyntelPrefsDlog::PaneValue(PaneIDT inID) const
{
    LPane* pane = PrefPane(inID);
    return pane != nullptr ? pane->GetValue() : 0;
}

void QyntelPrefsDlog::SetPaneValue(PaneIDT inID, SInt32 inValue)
{
    if (LPane* pane = PrefPane(inID)) pane->SetValue(inValue);
}

void QyntelPrefsDlog::SetPrefsControl(SInt32 inPaneID, bool inValue, bool inInvert)
{
    auto* control = dynamic_cast<LControl*>(PrefPane(static_cast<PaneIDT>(inPaneID)));
    if (control == nullptr) {
        AssertionFailed("check", kPrefsDlogSource, __LINE__);
        return;
    }
    // With inInvert the shown state is the opposite of the value: true with inInvert gives 0,
    // false with inInvert gives 1.
    control->SetValue(inValue != inInvert ? 1 : 0);
}

void QyntelPrefsDlog::GetPrefsControl(SInt32 inPaneID, bool& outValue, bool inInvert)
{
    auto* control = dynamic_cast<LControl*>(PrefPane(static_cast<PaneIDT>(inPaneID)));
    // outValue is left as it was, so a missing control does not alter the preference.
    if (control == nullptr) {
        AssertionFailed("check", kPrefsDlogSource, __LINE__);
        return;
    }
    outValue = (control->GetValue() != 0) != inInvert;
}

void QyntelPrefsDlog::SetControls()
{
    // Filling the controls could set off their own messages and run the handlers on half-filled
    // data. The former state is put back at the end, not simply true, because this also runs
    // inside ListenToMessage, where listening must stay off.
    const bool wasListening = mListening;
    mListening = false;
    PreferencesRecord& r = mWorking.OwnRecord();
    // Both radio pairs start with neither button on; the lines below turn on one of each pair.
    for (PaneIDT radio : {'%Dot', 'Numb', 'SFig', 'DFig'}) SetPaneValue(radio, 0);
    {
        GraphSpec spec(&mWorking);
        spec.SetGraphSpec(SString(), SString(), static_cast<UInt32>(r.GW_DefaultGraphType),
                          static_cast<UInt32>(r.GW_DefaultGraphFlags), r.GW_DefaultContourLevels);
        // The old editor is destroyed before the new one is built. A plain assignment would build
        // the new one first, leaving two editors on the same dialog for a moment.
        mGraphEditor.reset();
        mGraphEditor = std::make_unique<GraphSpecEditor>(spec, GetDialog());
    }
    for (const PrefsTwoStateControl& c : kPrefsTwoStateControls) SetPrefsControl(c.pane, r.*c.field, c.inverted);
    // One of the three sample-name buttons is on.
    SetPaneValue('SNst', 0);
    // The table loop has just set 'SNfn' and 'SNke' from separate fields, which could leave both
    // on, so they are cleared before one is chosen.
    SetPaneValue('SNfn', 0);
    SetPaneValue('SNke', 0);
    // Keywords win over the file name. If both fields are true, just 'SNke' is turned on, and the
    // next Extract stores WS_ShowFilename as false.
    SetPaneValue(r.WS_MapKeywordsAsFilename ? 'SNke' : r.WS_ShowFilename ? 'SNfn' : 'SNst', 1);
    if (mTopWorkspace == nullptr) {
        if (LPane* keywords = PrefPane('SNke')) keywords->Disable();
    }
    for (const PrefsColorControl& c : kPrefsColorControls) SetColorControl(c.pane, r.*c.field);
    for (const PrefsMenuControl& c : kPrefsMenuControls) SetPaneValue(c.pane, r.*c.field + c.offset);
    SetPaneValue('Qual', r.Gr_GraphicsCompression + 1);
    SetPaneValue('GWgt', r.GW_DefaultGatePenWidth);
    // The menu shows sizes as text, so the item is found by its wording. A size not listed leaves
    // the selection alone.
    if (auto* dots = dynamic_cast<LStdPopupMenu*>(PrefPane('LgDt'))) {
        const std::string size = std::to_string(r.GR_LargeDotSize);
        for (SInt16 i = 1; i <= dots->CountMenuItems(); ++i)
            if (dots->GetMenuItemText(i) == size) dots->SetValue(i);
    }
    SetPaneValue('Tppg', r.LE_DefaultViewInformation.batchPanelsPerPage);
    SetPaneValue('Cppg', r.LE_DefaultViewInformation.defaultColumns);
    // A code the menu does not know leaves it as it is.
    for (size_t i = 0; i < std::size(kPrefsReportCodes); ++i)
        if (kPrefsReportCodes[i] == r.LE_DefaultBatchOutput) SetPaneValue('BchT', static_cast<SInt32>(i) + 1);
    if (auto* hide = dynamic_cast<LTextEditView*>(PrefPane('PLhd'))) hide->SetText(PrefsListText(r.QY_ParmList_HideStrings));
    if (auto* keep = dynamic_cast<LTextEditView*>(PrefPane('PLsh'))) keep->SetText(PrefsListText(r.QY_ParmList_KeepStrings));
    // The array has to be filled before SetTextTraitToID, which shows its entry from there.
    for (SInt32 i = 0; i < kPrefsTextStyleCount; ++i) mTextTraits[i] = r.*kPrefsTextStyles[i].field;
    SetTextTraitToID(QyntelAppPreferences::fTextTraitIndex);
    if (auto* group = dynamic_cast<LRadioGroupView*>(PrefPane('FnRG')))
        group->SetCurrentRadioID(TextTraitIndexToPaneID(mTextTraitIndex));
    BuildFileNameKeywordMenu();
    SetPrefsControl('ShAn', r.LE_DontShowAnnotation, true);
    SetPaneValue('Size', r.QY_MaximumCacheSizeMB);
    // Stored as a fraction and shown as a percentage: 0.75 appears as 75, and Extract multiplies
    // by 0.01 to go back.
    SetPaneValue('MemU', static_cast<SInt32>(r.QY_MemoryUtilization * 100.0f));
    SetPaneValue('Dtct', std::abs(r.GW_DefaultDotsToDraw));
    SetPaneValue(r.GW_DefaultDotsToDrawIsPercent ? '%Dot' : 'Numb', 1);
    SetPaneValue('ASvM', r.WS_AutoSaveMinutes);
    if (LPane* minutes = PrefPane('ASvM'); minutes != nullptr && r.WS_AutoSaveMinutes == 0) minutes->Disable();
    // The hidden state takes precedence over the position, which stays in the record.
    SetPaneValue('MWin', r.QY_HideTaskWindow ? kHiddenTaskWindowItem : r.QY_DefaultTaskWindowPosition + 1);
    // The sign tells the two modes apart: 3 turns on 'SFig' and shows 3, while -2 turns on 'DFig'
    // and shows 2. Zero counts as 'DFig'.
    SetPaneValue(r.QY_SignificantFigures >= 1 ? 'SFig' : 'DFig', 1);
    SetPaneValue('SgFg', std::abs(r.QY_SignificantFigures));
    SetPaneValue('MStE', r.QY_MinimumStatisticPercentileEvents);
    SetPaneValue('RecF', r.QY_RecentItemNumber);
    // Stored in ticks, 60 to the second, and shown in seconds: 30 appears as 0.5. Extract compares
    // against text made with this same format, so the two must match.
    if (LPane* clicks = PrefPane('Clck')) SetPrefsFieldText(clicks, PrefsNumberText(r.QY_ClickDelayToMenu / 60.0, "%.2g"));
    SetPaneValue('AAns', r.QY_DialogTimeout);
    SetPaneValue('BufS', r.QY_FCSFileBufferSize);
    SetPaneValue('GrCn', static_cast<SInt32>(r.Gr_GridContrast));
    SetPaneValue('GFmt', GraphicsFormatToMenuIndex(r.Gr_GraphicsFileFormat));
    SetPaneValue('HFmt', WebGraphicsFormatToMenuIndex(r.Gr_HTMLOutputFormat));
    SetPaneValue('ZEex', r.GW_AxesEventsWarningThreshold);
    SetPaneValue('ZEgw', r.GW_AxesEventsDisplayThreshold);
    if (auto* names = dynamic_cast<LTextEditView*>(PrefPane('StdN'))) names->SetText(PrefsListText(r.GW_StandardGateNames));
    // There is no stored flag for this switch; it is derived from the text being non-empty.
    // Extract stores an empty text when it is off.
    SetPaneValue('GQYe', r.GW_GateAnnotationQYML.Length() > 0 ? 1 : 0);
    if (auto* qyml = dynamic_cast<LTextEditView*>(PrefPane('GAQY'))) qyml->SetText(StdOfSString(r.GW_GateAnnotationQYML));
    if (LPane* extra = PrefPane('Extr')) SetPrefsFieldText(extra, PrefsNumberText(r.DT_32BitFPExtra, "%g"));
    if (LPane* decades = PrefPane('Deca')) SetPrefsFieldText(decades, PrefsNumberText(r.DT_32BitFPDecades, "%g"));
    // Zero stands for no override, so the switch is derived from the value here too.
    const bool overridden = r.DT_ParameterRangeOverride > 0.0f;
    SetPaneValue('Ovrr', overridden ? 1 : 0);
    if (LPane* value = PrefPane('OvrV')) {
        // to_string writes six decimals, and the text is cut to 12 characters: 262144 becomes
        // "262144.000000" and is shown as "262144.00000".
        SetPrefsFieldText(value, overridden ? std::to_string(r.DT_ParameterRangeOverride).substr(0, 12) : "");
        if (overridden) value->Enable(); else value->Disable();
    }
    // Depends on 'SNke', which was set above.
    FillFNKeyList();
    SetEditorControls();
    mListening = wasListening;
}

// Reads the controls into mWorking and leaves mEdited alone. It runs for OK and also when a
// preference set is saved, so it may run several times in one dialog, and it can show notices
// along the way.
void QyntelPrefsDlog::Extract()
{
    PreferencesRecord& r = mWorking.OwnRecord();
    // The style being edited exists in its latest form just in the font controls, so it is stored
    // before the styles are copied from mTextTraits further down.
    FinalizeTextSettings();
    if (mGraphEditor != nullptr) {
        GraphSpec spec(&mWorking);
        mGraphEditor->GetCurrentFields(spec);
        r.GW_DefaultGraphType = static_cast<SInt32>(spec.GetType());
        r.GW_DefaultGraphFlags = static_cast<SInt32>(spec.GetFlags());
        r.GW_DefaultContourLevels = spec.GetLevels();
    }
    GetPrefsControl('ShAn', r.LE_DontShowAnnotation, true);
    // Remembered before the loop overwrites it, so the notice appears just when the setting
    // changes. A second Extract with no further change stays quiet.
    const bool cacheInUserFolder = r.QY_CacheInUserFolder;
    for (const PrefsTwoStateControl& c : kPrefsTwoStateControls) GetPrefsControl(c.pane, r.*c.field, c.inverted);
    if (r.QY_CacheInUserFolder != cacheInUserFolder) Notify(kCacheFolderNotification, nullptr);
    // If 'QNum' is locked, the user could not have chosen otherwise, so the rule below is not
    // forced on the record.
    const bool qNumLocked = std::find(mLocked.begin(), mLocked.end(), static_cast<SInt32>('QNum')) != mLocked.end();
    if (!r.GW_AlwaysAskQuadPrefix && !r.GW_IncludeQuadStains && !r.GW_IncludeQuadNumber && !qNumLocked) {
        Notify(kQuadNameNotification, nullptr);
        // With all three choices off, the number is turned on, so at least one way of naming
        // quadrants stays selected.
        r.GW_IncludeQuadNumber = true;
    }
    r.QY_MaximumCacheSizeMB = PaneValue('Size');
    r.QY_MemoryUtilization = static_cast<float>(PaneValue('MemU')) * 0.01f;
    r.GW_DefaultDotsToDraw = PaneValue('Dtct');
    r.GW_DefaultDotsToDrawIsPercent = PaneOn('%Dot');
    r.WS_AutoSaveMinutes = std::clamp<SInt32>(PaneValue('ASvM'), 0, 255);
    // Stays 0, which means no override, unless the switch is on.
    float range = 0.0f;
    if (PaneOn('Ovrr')) {
        if (LPane* value = PrefPane('OvrV')) range = std::strtof(PrefsFieldText(value).c_str(), nullptr);
    }
    r.DT_ParameterRangeOverride = range;
    const SInt32 taskItem = PaneValue('MWin');
    r.QY_HideTaskWindow = taskItem == kHiddenTaskWindowItem;
    // When the window is hidden, the former position is kept and returns once the window is shown
    // again. The mask keeps the stored value between 0 and 255.
    if (!r.QY_HideTaskWindow) r.QY_DefaultTaskWindowPosition = (taskItem - 1) & 0xFF;
    const SInt32 figures = std::abs(PaneValue('SgFg'));
    // The inverse of the display in SetControls: 2 with 'DFig' on is stored as -2. The abs drops a
    // minus sign typed by the user, so that the button alone decides the mode.
    r.QY_SignificantFigures = PaneOn('DFig') ? -figures : figures;
    r.QY_MinimumStatisticPercentileEvents = static_cast<SInt32>(PrefsFieldNumber(PrefPane('MStE')));
    r.QY_RecentItemNumber = PaneValue('RecF');
    // A field still showing the value keeps it: its two-figure text read
    // back would lose a tick or more on every OK (20 shows as 0.33, 19.8).
    if (LPane* clicks = PrefPane('Clck');
        clicks != nullptr && PrefsFieldText(clicks) != PrefsNumberText(r.QY_ClickDelayToMenu / 60.0, "%.2g"))
        r.QY_ClickDelayToMenu = std::clamp<SInt32>(static_cast<SInt32>(PrefsFieldNumber(clicks) * 60.0), 10, 180);
    r.QY_DialogTimeout = PaneValue('AAns');
    // An empty field reads as 0 and is raised to 64.
    r.QY_FCSFileBufferSize = std::clamp<SInt32>(static_cast<SInt32>(PrefsFieldNumber(PrefPane('BufS'))), 64, 15000);
    r.Gr_GridContrast = static_cast<float>(std::clamp<SInt32>(PaneValue('GrCn'), 0, 100));
    if (PrefPane('GFmt') != nullptr) r.Gr_GraphicsFileFormat = MenuIndexToGraphicsFormat(PaneValue('GFmt'));
    if (PrefPane('HFmt') != nullptr) r.Gr_HTMLOutputFormat = MenuIndexToWebGraphicsFormat(PaneValue('HFmt'));
    r.GW_AxesEventsWarningThreshold = std::clamp<SInt32>(PaneValue('ZEex'), 0, 100);
    r.GW_AxesEventsDisplayThreshold = std::clamp<SInt32>(PaneValue('ZEgw'), 0, 100);
    if (auto* names = dynamic_cast<LTextEditView*>(PrefPane('StdN')))
        ReadPrefsListText(names->GetText(), r.GW_StandardGateNames);
    if (auto* qyml = dynamic_cast<LTextEditView*>(PrefPane('GAQY')))
        r.GW_GateAnnotationQYML = PaneOn('GQYe') ? SStringOfStd(qyml->GetText()) : SString();
    r.DT_32BitFPExtra = static_cast<float>(PrefsFieldNumber(PrefPane('Extr')));
    const float decades = static_cast<float>(PrefsFieldNumber(PrefPane('Deca')));
    // Anything below 1, including the 0 of an empty field, is replaced by 4.5.
    r.DT_32BitFPDecades = decades < 1.0f ? 4.5f : decades;
    for (const PrefsColorControl& c : kPrefsColorControls) GetColorControl(c.pane, r.*c.field);
    for (const PrefsMenuControl& c : kPrefsMenuControls)
        if (PrefPane(c.pane) != nullptr) r.*c.field = PaneValue(c.pane) - c.offset;
    if (PrefPane('Qual') != nullptr) r.Gr_GraphicsCompression = static_cast<SInt16>(PaneValue('Qual') - 1);
    if (PrefPane('GWgt') != nullptr) r.GW_DefaultGatePenWidth = static_cast<SInt16>(PaneValue('GWgt'));
    if (auto* dots = dynamic_cast<LStdPopupMenu*>(PrefPane('LgDt')))
        r.GR_LargeDotSize = std::atoi(dots->GetMenuItemText(static_cast<SInt16>(dots->GetValue())).c_str());
    if (PrefPane('Tppg') != nullptr) {
        const SInt32 panels = PaneValue('Tppg');
        r.LE_DefaultViewInformation.batchPanelsPerPage = panels;
        // The smallest square grid that holds the panels, as its number of columns: 4 panels give
        // floor(1.73) + 1 = 2, and 5 give floor(2) + 1 = 3. Taking 1 off first keeps exact squares
        // from gaining a column, and the limit of 0 keeps the root valid for 0 panels.
        r.LE_DefaultViewInformation.printColumns =
            static_cast<SInt32>(std::floor(std::sqrt(static_cast<double>(std::max<SInt32>(panels - 1, 0))))) + 1;
    }
    if (PrefPane('Cppg') != nullptr) r.LE_DefaultViewInformation.defaultColumns = PaneValue('Cppg');
    const SInt32 report = PaneValue('BchT');
    // An item outside the menu leaves the stored code alone, so a code that SetControls could not
    // show is not replaced by a wrong table entry.
    if (report >= 1 && report <= static_cast<SInt32>(std::size(kPrefsReportCodes)))
        r.LE_DefaultBatchOutput = kPrefsReportCodes[report - 1];
    if (auto* hide = dynamic_cast<LTextEditView*>(PrefPane('PLhd'))) ReadPrefsListText(hide->GetText(), r.QY_ParmList_HideStrings);
    if (auto* keep = dynamic_cast<LTextEditView*>(PrefPane('PLsh'))) ReadPrefsListText(keep->GetText(), r.QY_ParmList_KeepStrings);
    for (SInt32 i = 0; i < kPrefsTextStyleCount; ++i) r.*kPrefsTextStyles[i].field = mTextTraits[i];
    // Workspace lists take only the font and the size.
    r.WS_TextTraits.style = 0;
    r.WS_TextTraits.justification = 0;
    r.WS_TextTraits.mode = 1;
    r.WS_TextTraits.color = RGBColor{0, 0, 0};
    ExtractSortMenu();
}

// Used when the dialog edits something other than the application preferences. Settings the edited
// object does not define are shown but cannot be changed.
void QyntelPrefsDlog::DisableUndefinedControls()
{
    for (const PrefsTwoStateControl& c : kPrefsTwoStateControls) {
        // These follow the workspace whatever it defines.
        if (c.pane == 'ACGT' || c.pane == 'TCmp' || c.pane == 'IgF3' || c.pane == 'PChk') continue;
        DisablePref(c.pane, c.pref);
    }
    for (const PrefsLockPair& p : kPrefsOtherLocks) DisablePref(p.pane, p.pref);
}

void QyntelPrefsDlog::DisablePref(SInt32 inPaneID, UInt32 inPrefID)
{
    LPane* pane = PrefPane(static_cast<PaneIDT>(inPaneID));
    if (pane == nullptr) {
        AssertionFailed("prefPane", kPrefsDlogSource, __LINE__);
        return;
    }
    // Application-wide preferences are locked even if defined, because they do not belong to a
    // single edited object.
    if (!IsApplicationWidePreference(inPrefID) && mWorking.DefinesPreference(inPrefID)) return;
    pane->Disable();
    // The ID is remembered so that EnDisablePref will not enable the pane again. A pane with
    // several rows in the lock table is entered once.
    if (std::find(mLocked.begin(), mLocked.end(), inPaneID) == mLocked.end()) mLocked.push_back(inPaneID);
}

// Use this for a pane that depends on a switch: a pane in inLocked is left as it is, so turning
// the switch on cannot open a locked setting.
void QyntelPrefsDlog::EnDisablePref(const std::vector<SInt32>& inLocked, LPane* inPane, bool inEnable)
{
    if (inPane == nullptr) return;
    if (std::find(inLocked.begin(), inLocked.end(), static_cast<SInt32>(inPane->GetPaneID())) != inLocked.end())
        return;
    if (inEnable) inPane->Enable(); else inPane->Disable();
}

// Runs after each DoDialog, whatever the message, and recomputes the states from the controls, so
// it needs no record of what changed.
void QyntelPrefsDlog::ApplyEnablingRules()
{
    if (PaneValue('ASvM') > 255) SetPaneValue('ASvM', 255);
    EnDisablePref(mLocked, PrefPane('ASvM'), PaneOn('WSAS'));
    // The full path makes sense just when both the path and the annotation itself are shown.
    EnDisablePref(mLocked, PrefPane('Full'), PaneOn('Path') && PaneOn('ShAn'));
    EnDisablePref(mLocked, PrefPane('Can7'), PaneOn('GExp'));
    EnDisablePref(mLocked, PrefPane('AnPs'), PaneOn('FqCk') || PaneOn('AnNm'));
    EnDisablePref(mLocked, PrefPane('NSta'), PaneOn('ShFr'));
    EnDisablePref(mLocked, PrefPane('Beta'), !PaneOn('NVer'));
    EnDisablePref(mLocked, PrefPane('FCmp'), PaneOn('DCmp'));
    EnDisablePref(mLocked, PrefPane('OvrV'), PaneOn('Ovrr'));
    // A percentage above 100 is cut back: 8000 typed with '%Dot' on becomes 100.
    if (PaneOn('%Dot') && PaneValue('Dtct') > 100) SetPaneValue('Dtct', 100);
    // Not guarded: these follow their switch even in a locked dialog.
    auto follow = [this](PaneIDT inID, bool inEnable) {
        if (LPane* pane = PrefPane(inID)) {
            if (inEnable) pane->Enable(); else pane->Disable();
        }
    };
    // With 'GQYe' on, the annotation text takes over, so the name and frequency switches are
    // disabled and the text field is enabled.
    follow('AnNm', !PaneOn('GQYe'));
    follow('FqCk', !PaneOn('GQYe'));
    follow('GAQY', PaneOn('GQYe'));
    follow('GQYM', PaneOn('GQYe'));
    follow('PLgr', PaneOn('HUnc'));
    follow('PLss', PaneOn('PLst'));
}

bool QyntelPrefsDlog::ValidateOK()
{
    bool accepted = true;
    LPane* dots = PrefPane('Dtct');
    const SInt32 dotCount = PaneValue('Dtct');
    // Checked just for an enabled field holding a count: 999 is refused, 1000 passes, and so does
    // 0. After a refusal the field holds the default count and the dialog stays open for the user
    // to look at it.
    if (dots != nullptr && dots->IsEnabled() && dotCount != 0 && !PaneOn('%Dot') && dotCount <= 999) {
        Notify(kTooFewDotsNotification, nullptr);
        SetPaneValue('Dtct', kDefaultDotCount);
        accepted = false;
    }
    LPane* memory = PrefPane('MemU');
    const SInt32 percent = PaneValue('MemU');
    // When it asks, the answer alone decides.
    if (memory != nullptr && memory->IsEnabled() && (percent < 50 || percent > 100))
        accepted = ConfirmButtonNames(kMemoryUseConfirmation, "Yes", "Cancel", 0);
    return accepted;
}

void QyntelPrefsDlog::Commit()
{
    Extract();
    sMostRecentPanel = PaneValue('Tabs');
    Preferences* app = gPrefsMgr;
    // Read before the copy, because mEdited may be the application preferences themselves, and the
    // old value would then be lost.
    const bool hideTasks = app != nullptr ? app->GetPreferenceSource(QY_HideTaskWindow)->QY_HideTaskWindow : false;
    // Sets made or deleted while the dialog was open outlive the copy.
    const SStringArray sets = mWorking.GetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
    // The single place where the edited object receives the settings; before this, Cancel discards
    // the changes made to the working copy.
    mEdited.CopyPreferencesFrom(mWorking, false);
    mWorking.SetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets = sets;
    if (app != nullptr) {
        app->SetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets = sets;
        // A smaller recent-item count takes effect at once.
        gPrefsMgr->TrimRecentList();
        // Compares the value after the copy with the one read before, so the task window is
        // touched just when the setting changed.
        if (app->GetPreferenceSource(QY_HideTaskWindow)->QY_HideTaskWindow != hideTasks)
            gPrefsMgr->SetShowTasks(!gPrefsMgr->fDontShowTaskWindow);
    }
    // The progress window follows a new default position.
    if (gTaskManager != nullptr) {
        if (ITaskProgressWindow* progress = gTaskManager->GetProgressWindow()) progress->SetPosition();
    }
}

void QyntelPrefsDlog::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // A message that arrives while another is being handled, or while the controls are being
    // filled, is dropped and does not reach the base class either. This keeps a handler that
    // changes a control from calling itself.
    if (!mListening) return;
    mListening = false;
    bool handled = true;
    switch (inMessage) {
        case '%Dot':
            if (PaneOn('%Dot')) {
                // The number has a different meaning in each mode, so switching replaces it: 100
                // for percent, the default count for 'Numb'. The other button is turned off by
                // hand, because its own message would be ignored here.
                SetPaneValue('Dtct', 100);
                SetPaneValue('Numb', 0);
            }
            break;
        case 'Numb':
            if (PaneOn('Numb')) {
                SetPaneValue('%Dot', 0);
                SetPaneValue('Dtct', kDefaultDotCount);
            }
            break;
        case 'SFig':
            if (PaneOn('SFig')) SetPaneValue('DFig', 0);
            break;
        case 'DFig':
            if (PaneOn('DFig')) SetPaneValue('SFig', 0);
            break;
        case 'Stat': case 'Axes': case 'Anto': case 'TBxs': case 'WkLs':
        case 'GwAx': case 'PrHF': case 'LESt': case 'AxLb':
            // The new button value comes through ioParam when the sender supplies it; otherwise it
            // is read from the control.
            ActiveTextTraitChanged(static_cast<PaneIDT>(inMessage), ioParam != nullptr ? *static_cast<SInt32*>(ioParam)
                                                                                       : PaneValue(static_cast<PaneIDT>(inMessage)));
            break;
        case 'TxF0': case 'TxF1': case 'TxF2': case 'TxF3': case 'TxF4':
            TextTraitInfoChanged();
            break;
        case 'SAll':
            SetAllTextTraits();
            break;
        case 'PfSt':
            HandlePreferenceSetMenu();
            break;
        case 'SNke':
            FillFNKeyList();
            break;
        case 'SNks':
            HandleFileNameKeywordMenu();
            break;
        case 'CDSt':
            mWorking.ClearDialogAnswerSettings(true);
            break;
        case 'PDef':
            ResetToFactoryDefaults();
            break;
        default:
            handled = false;
            break;
    }
    // No case may return early, or this line would be skipped and the dialog would stop reacting
    // to its controls.
    mListening = true;
    // Passed on after listening is on again, so messages raised during this call are not dropped.
    if (!handled) StDialogHandler::ListenToMessage(inMessage, ioParam);
}

void QyntelPrefsDlog::ResetToFactoryDefaults()
{
    if (!ConfirmButtonNames(kResetConfirmation, "Reset", "Cancel", 0)) return;
    // The names of the saved sets are carried across the reset, so the sets stay available in the
    // menu. Just the working copy is reset, and Cancel still leaves the edited settings as they
    // were.
    const SStringArray sets = mWorking.GetPreferenceSource(QY_PreferenceSets)->QY_PreferenceSets;
    mWorking.InitializePreferences(false);
    mWorking.OwnRecord().QY_PreferenceSets = sets;
    SetControls();
    if (GetDialog() != nullptr) GetDialog()->Refresh();
}

Boolean QyntelPrefsDlog::ObeyCommand(CommandT inCommand, void* ioParam)
{
    if (inCommand == kPreferencesCommand) {
        // Goes through ListenToMessage and not straight to the reset, so the same mListening guard
        // applies as for the button.
        ListenToMessage('PDef', nullptr);
        return true;
    }
    return StDialogHandler::ObeyCommand(inCommand, ioParam);
}

void QyntelPrefsDlog::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, Str255 outName)
{
    if (inCommand != kPreferencesCommand) {
        StDialogHandler::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
        return;
    }
    outEnabled = true;
    outUsesMark = false;
    // The closing NUL is left out: the name has 20 characters, so outName[0] becomes 20 and the
    // text starts at outName[1], as a Pascal string requires.
    const size_t n = sizeof kResetPreferencesItem - 1;
    outName[0] = static_cast<UInt8>(n);
    std::copy_n(kResetPreferencesItem, n, outName + 1);
}

// Returns true after Commit and false on Cancel. A refused OK goes round again with the controls
// as ValidateOK left them.
bool QyntelPrefsDlog::DlogLoop()
{
    for (;;) {
        if (mGraphEditor != nullptr) mGraphEditor->AdjustControls(false);
        const MessageT message = DoDialog();
        // Comes before the message is examined, so ValidateOK sees values already limited, and
        // panes enabled or disabled to match their switches.
        ApplyEnablingRules();
        // The editors get the message first; one they handle does not reach the switch below.
        if (HandleEditorMessage(message)) continue;
        switch (message) {
            case 'Okay':
                if (ValidateOK()) {
                    Commit();
                    return true;
                }
                break;
            case 'Cncl':
                return false;
            case 'FSXA':
                if (!gFSSSPreferenceNotified) {
                    Notify(kFSSSNotification, nullptr);
                    gFSSSPreferenceNotified = true;
                }
                break;
            case 'SrtO':
                if (PaneValue('SrtO') == 3) Notify(kSortOrderNotification, nullptr);
                break;
            case 'Help':
                LaunchHelpUrl(kPrefsHelpPage);
                break;
            default:
                break;
        }
    }
}

namespace {

// Connects the IPreferencesDialogs interface to this dialog, so callers can edit preferences
// without knowing the dialog class.
class WindowPreferencesDialogs final : public IPreferencesDialogs {
public:
    bool EditPreferences(QyntelAppPreferences& edited, const SString& title, SInt32 page) override
    {
        // The address decides the mode: the application preferences open unlocked, while any other
        // object opens with its undefined and application-wide settings locked.
        QyntelPrefsDlog dialog(edited, &edited != gPrefsMgr, title, page);
        return dialog.DlogLoop();
    }
    void EditFooter(PreferencesRecord& record) override { QyntelPrefsDlog::DoFooterDialog(record); }
};

}  // namespace

void InstallPreferencesDialogs()
{
    // Static because Install receives its address, which has to stay valid after this function
    // returns.
    static WindowPreferencesDialogs sDialogs;
    PreferencesDialogs::Install(&sDialogs);
}
