// The typed reads and writes of the application's preferences object.
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "SClass/Utilities/PicFiles.h"

#include "SClass/FunctionLibraries/SAppLaunch.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Preferences/PreferencesApplication.h"
#include "Source/Data/Preferences/WorkspaceColumns.h"

#include <cmath>

namespace {

// Edits the list it is given, so a caller passing a stored preference changes the preference
// itself. It runs from the end because a deletion shifts the later entries.
void RemoveEmptyPreferenceStrings(SStringArray& list)
{
    for (SInt32 i = list.GetCount() - 1; i >= 0; --i)
        if (list[i]->Length() == 0) list.Delete(i);
}

}  // namespace

// A non-zero setting hands over to the version without an argument. With zero, the number of
// figures follows from the size of x: q is 1 / sqrt(|x|), so n is half the base-10 logarithm of
// |x|, cut to a whole number and limited to sMinSigFigs..sMaxSigFigs. For x = 50000 the logarithm
// is about 4.70, half of it 2.35, and n is 2 before the limits.
SInt32 QyntelAppPreferences::GetSigFigs(float x)
{
    const SInt16 setting = static_cast<SInt16>(GetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures);
    if (setting != 0) return GetSigFigs();
    const double a = std::fabs(static_cast<double>(x));
    float q = 1.0f;
    // Zero would divide by zero, so zero and NaN keep q at 1, whose logarithm gives n = 0.
    if (a != 0.0 && !std::isnan(a)) q = static_cast<float>(std::sqrt(a) / a);
    double n = std::trunc(-std::log10(static_cast<double>(q)));
    // An infinite x gets here as NaN, since infinity divided by infinity has no value; it must be
    // replaced before the comparisons, which NaN would pass unchanged into the integer cast.
    if (std::isnan(n)) n = 0;
    if (n < sMinSigFigs) n = sMinSigFigs;
    if (n > sMaxSigFigs) n = sMaxSigFigs;
    return static_cast<SInt32>(n);
}

void QyntelAppPreferences::SetUseTransforms()
{
    // The record is looked up by preference id, so the id in the call and the field after the
    // arrow must name the same preference.
    SetPreferenceSource(DT_UseCustomTransform)->DT_UseCustomTransform = true;
    Synchronize(DT_UseCustomTransform);
}

void QyntelAppPreferences::SetCustomVisValues(float decades, float extra)
{
    SetPreferenceSource(DT_32BitFPDecades)->DT_32BitFPDecades = decades;
    SetPreferenceSource(DT_32BitFPExtra)->DT_32BitFPExtra = extra;
    Synchronize(DT_32BitFPExtra);
}

// The width has no FP field of its own: it goes to DT_32BitCustomWidth, which Get32BitCustomValues
// reads too. Setting it here therefore changes the result of both getters, while decades and extra
// stay separate.
void QyntelAppPreferences::SetCustomVisValues(float decades, float extra, float width)
{
    SetPreferenceSource(DT_32BitFPDecades)->DT_32BitFPDecades = decades;
    SetPreferenceSource(DT_32BitFPExtra)->DT_32BitFPExtra = extra;
    SetPreferenceSource(DT_32BitCustomWidth)->DT_32BitCustomWidth = width;
    Synchronize(DT_32BitFPExtra);
}

void QyntelAppPreferences::GetCustomVisValues(float& decades, float& extra, float& width)
{
    decades = GetPreferenceSource(DT_32BitFPDecades)->DT_32BitFPDecades;
    extra = GetPreferenceSource(DT_32BitFPExtra)->DT_32BitFPExtra;
    width = GetPreferenceSource(DT_32BitCustomWidth)->DT_32BitCustomWidth;
}

// Reads the 32BitCustom decades and extra, not the FP pair that GetCustomVisValues returns; only
// the width is common to both.
void QyntelAppPreferences::Get32BitCustomValues(float& decades, float& extra, float& width)
{
    decades = GetPreferenceSource(DT_32BitCustomDecades)->DT_32BitCustomDecades;
    extra = GetPreferenceSource(DT_32BitCustomExtra)->DT_32BitCustomExtra;
    width = GetPreferenceSource(DT_32BitCustomWidth)->DT_32BitCustomWidth;
}

void QyntelAppPreferences::Get32BitConversionFactors(bool& logScaleTopEnd, SInt32& firstChannel,
                                                     float& topDecadeOffset, float& areaDecades,
                                                     float& otherDecades, UInt32& convertToLog,
                                                     float& customDecades, float& customExtra,
                                                     float& customWidth, bool& fpUseCustom)
{
    logScaleTopEnd = GetPreferenceSource(DT_32BitLogScaleTopEnd)->DT_32BitLogScaleTopEnd;
    firstChannel = GetPreferenceSource(DT_32BitFirstChannel)->DT_32BitFirstChannel;
    topDecadeOffset = GetPreferenceSource(DT_32BitTopDecadeOffset)->DT_32BitTopDecadeOffset;
    areaDecades = GetPreferenceSource(DT_32BitAreaDecades)->DT_32BitAreaDecades;
    otherDecades = GetPreferenceSource(DT_32BitOtherDecades)->DT_32BitOtherDecades;
    // The flags are worked out by LogConversionFlags from the whole preferences object and are not
    // read from one field like the values around them.
    convertToLog = LogConversionFlags(static_cast<Preferences&>(*this));
    Get32BitCustomValues(customDecades, customExtra, customWidth);
    fpUseCustom = GetPreferenceSource(DT_32BitFPUseCustom)->DT_32BitFPUseCustom;
}

bool QyntelAppPreferences::EnDisableGeneralUndo()
{
    // Flips the stored setting and answers the new state, so a caller can update its display
    // without reading again.
    const bool enabled = !GetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo;
    SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = enabled;
    return enabled;
}

bool QyntelAppPreferences::AutoSelectGateTool(SInt16 tool, bool force)
{
    // These three tools, and any tool when force is set, are selected whatever the preference
    // says; note that 5535 is not among them. The preference is stored as a "don't", hence the
    // negation below.
    if (tool == 5533 || tool == 5534 || tool == 5536 || force) return true;
    return !GetPreferenceSource(GW_DontAutoselectGateTools)->GW_DontAutoselectGateTools;
}

// Writes no field itself: changes must already have been made in the list that
// GetStandardGateNames hands out.
void QyntelAppPreferences::SaveStdGateNames() { Synchronize(GW_StandardGateNames); }

bool QyntelAppPreferences::GetStandardGateNames(SStringArray*& list)
{
    // list points at the stored array, not at a copy, so the caller must not delete it, and edits
    // through it change the preference directly. Any empty names are dropped from the stored array
    // at the same time.
    list = &GetPreferenceSource(GW_StandardGateNames)->GW_StandardGateNames;
    RemoveEmptyPreferenceStrings(*list);
    return list->GetCount() > 0;
}

void QyntelAppPreferences::SaveFavoriteURLs(SStringArray& urls)
{
    GetPreferenceSource(QY_FavoriteURLs)->QY_FavoriteURLs = urls;
    Synchronize(QY_FavoriteURLs);
}

bool QyntelAppPreferences::GetFavoriteURLs(SStringArray& out)
{
    SStringArray& stored = GetPreferenceSource(QY_FavoriteURLs)->QY_FavoriteURLs;
    // The stored list is cleaned before it is copied, so out has no empty entries and the answer
    // is false when only empty ones were stored. Unlike the gate names, out is the caller's own
    // list.
    RemoveEmptyPreferenceStrings(stored);
    out = stored;
    return out.GetCount() > 0;
}

// This and the next two only synchronize; the data must have been changed in the record
// beforehand.
void QyntelAppPreferences::SaveRemoteMessageIDs() { Synchronize(QY_RemoteMessageList); }
void QyntelAppPreferences::SavePreferenceSets() { Synchronize(QY_PreferenceSets); }
void QyntelAppPreferences::SaveMultiGraphOverlayPreferences() { Synchronize(OP_Definitions); }

// The suffix table lives with the picture files.
SString QyntelAppPreferences::LookUpGraphicsSuffix(OSType type) { return PicFileSuffix(type); }

// Only '8BPS' has a creator of its own; any other type, unknown ones included, gets 'ogle'.
OSType QyntelAppPreferences::LookUpCreator(OSType type) { return type == '8BPS' ? '8BIM' : 'ogle'; }

void QyntelAppPreferences::SaveLEGraphTraits(TextTraitsRecord stat, TextTraitsRecord axes, TextTraitsRecord labels)
{
    SetPreferenceSource(LE_GraphStatTraits)->LE_GraphStatTraits = stat;
    SetPreferenceSource(LE_GraphAxesTraits)->LE_GraphAxesTraits = axes;
    SetPreferenceSource(LE_GraphLabelTraits)->LE_GraphLabelTraits = labels;
    Synchronize(LE_GraphStatTraits);
    // Sent last, so that a listener reading the traits in response finds all three already
    // changed.
    BroadcastMessage(msg_PreferencesChanged);
}

void QyntelAppPreferences::SetLayoutPrefs(SInt32 batchOutput, SInt32 panelsPerPage, SInt32 defaultColumns,
                                          SInt32 printColumns)
{
    SetPreferenceSource(LE_DefaultBatchOutput)->LE_DefaultBatchOutput = batchOutput;
    // A reference into the record, so only the three fields below change and the rest of the
    // stored layout stays as it was.
    LayoutInfoRec& info = SetPreferenceSource(LE_DefaultViewInformation)->LE_DefaultViewInformation;
    info.batchPanelsPerPage = panelsPerPage;
    info.defaultColumns = defaultColumns;
    info.printColumns = printColumns;
    Synchronize(LE_DefaultViewInformation);
}

// Copies only the fields listed and leaves the others in the target alone. Both
// GetDefaultLayoutInfo and SetDefaultLayoutInfo go through it, so a new layout field that should
// be remembered as a default has to be added here.
void QyntelAppPreferences::CopyRelevantLayoutInfo(const LayoutInfoRec& from, LayoutInfoRec& to)
{
    to.reportType = from.reportType;
    to.printColumns = from.printColumns;
    to.layoutFlags = from.layoutFlags;
    to.defaultColumns = from.defaultColumns;
    to.pageBreaks = from.pageBreaks;
    to.batchPanelsPerPage = from.batchPanelsPerPage;
    to.batchBodyHeight = from.batchBodyHeight;
    to.batchBodyWidth = from.batchBodyWidth;
    to.batchPanelArrangement = from.batchPanelArrangement;
    to.batchPanelJustification = from.batchPanelJustification;
    to.singlePageBodyWidth = from.singlePageBodyWidth;
    to.singlePageBodyHeight = from.singlePageBodyHeight;
    to.singlePageHideHeader = from.singlePageHideHeader;
    to.singlePageHideFooter = from.singlePageHideFooter;
}

void QyntelAppPreferences::GetDefaultLayoutInfo(LayoutInfoRec& r)
{
    // Must come first: it fills the whole record, and the copy after it replaces only the
    // remembered fields. In the other order the defaults would overwrite the stored values.
    DefaultLayoutInfo(r);
    CopyRelevantLayoutInfo(GetPreferenceSource(LE_DefaultViewInformation)->LE_DefaultViewInformation, r);
    // The report type and flags are fixed for a default layout, whatever was stored: with stored
    // flags of 7 the caller still gets 3. These lines must follow the copy, which brings in the
    // stored ones.
    r.reportType = 0;
    r.layoutFlags = 3;
}

void QyntelAppPreferences::SetDefaultLayoutInfo(LayoutInfoRec& r)
{
    // Fields outside the copied list are not remembered, so a later GetDefaultLayoutInfo returns
    // their built-in defaults.
    CopyRelevantLayoutInfo(r, GetPreferenceSource(LE_DefaultViewInformation)->LE_DefaultViewInformation);
    Synchronize(LE_DefaultViewInformation);
}

// A null pict means there is nothing to draw, either because no picture is set or because it is
// hidden. position and justification are then left untouched, so callers must test pict before
// using them. The picture is not duplicated here.
void QyntelAppPreferences::GetHeaderPict(PicHandle& pict, SInt32& position, SInt8& justification)
{
    pict = nullptr;
    if (!GetPreferenceSource(PR_HeaderPict)->PR_HeaderPict) return;
    if (GetPreferenceSource(PR_HideHeaderPict)->PR_HideHeaderPict) return;
    pict = GetPreferenceSource(PR_HeaderPict)->PR_HeaderPict.Get();
    position = GetPreferenceSource(PR_HeaderPictPosition)->PR_HeaderPictPosition;
    justification = static_cast<SInt8>(GetPreferenceSource(PR_HeaderPictJustification)->PR_HeaderPictJustification);
}

// Follows the rules of GetHeaderPict with the body's own picture, hide flag and placement.
void QyntelAppPreferences::GetBodyPict(PicHandle& pict, SInt32& position, SInt8& justification)
{
    pict = nullptr;
    if (!GetPreferenceSource(PR_BodyPict)->PR_BodyPict) return;
    if (GetPreferenceSource(PR_HideBodyPict)->PR_HideBodyPict) return;
    pict = GetPreferenceSource(PR_BodyPict)->PR_BodyPict.Get();
    position = GetPreferenceSource(PR_BodyPictPosition)->PR_BodyPictPosition;
    justification = static_cast<SInt8>(GetPreferenceSource(PR_BodyPictJustification)->PR_BodyPictJustification);
}

// Again as GetHeaderPict; the footer's hide flag is independent of the other two.
void QyntelAppPreferences::GetFooterPict(PicHandle& pict, SInt32& position, SInt8& justification)
{
    pict = nullptr;
    if (!GetPreferenceSource(PR_FooterPict)->PR_FooterPict) return;
    if (GetPreferenceSource(PR_HideFooterPict)->PR_HideFooterPict) return;
    pict = GetPreferenceSource(PR_FooterPict)->PR_FooterPict.Get();
    position = GetPreferenceSource(PR_FooterPictPosition)->PR_FooterPictPosition;
    justification = static_cast<SInt8>(GetPreferenceSource(PR_FooterPictJustification)->PR_FooterPictJustification);
}

// Gives the caller a copy. Empty strings are kept, unlike in GetFavoriteURLs, so a list of blank
// fields still answers true.
bool QyntelAppPreferences::GetFooterFields(SStringArray& out)
{
    out = GetPreferenceSource(PR_FooterFields)->PR_FooterFields;
    return out.GetCount() > 0;
}

bool QyntelAppPreferences::GetHeaderFields(SStringArray& out)
{
    out = GetPreferenceSource(PR_HeaderFields)->PR_HeaderFields;
    return out.GetCount() > 0;
}

void QyntelAppPreferences::SetSampleSortCriteria(TSArray<SVColumn>& list)
{
    SetPreferenceSource(WS_SortCriteria)->WS_SortCriteria = list;
    Synchronize(WS_SortCriteria);
}

void QyntelAppPreferences::GetSampleSortCriteria(TSArray<SVColumn>& out)
{
    out = GetPreferenceSource(WS_SortCriteria)->WS_SortCriteria;
}

void QyntelAppPreferences::SetGroupDisclosureState(UInt8 state)
{
    // The field is signed, so states above 127 are stored as negative numbers (255 becomes -1); a
    // reader must cast back to UInt8 to get the original.
    SetPreferenceSource(WS_GroupDisclosureState)->WS_GroupDisclosureState = static_cast<SInt8>(state);
    Synchronize(WS_GroupDisclosureState);
}

void QyntelAppPreferences::SaveCompWizardSettings(bool exactMath, bool showMatrix, bool showGraphs,
                                                  bool disallowNegatives, Rect& windowRect, bool showYByY,
                                                  SInt32 hPaneSize, SInt32 vPaneSize, bool addCleanupGates,
                                                  bool addScatterGates, SInt32 applyMenuItem, bool spectral,
                                                  bool specShowRange, bool specShowAll, bool specSortDetectors,
                                                  bool specSortLaser)
{
    SetPreferenceSource(CW_ExactMath)->CW_ExactMath = exactMath;
    SetPreferenceSource(CW_ShowMatrix)->CW_ShowMatrix = showMatrix;
    SetPreferenceSource(CW_ShowGraphs)->CW_ShowGraphs = showGraphs;
    SetPreferenceSource(CW_DisallowNegatives)->CW_DisallowNegatives = disallowNegatives;
    SetPreferenceSource(CW_WindowRect)->CW_WindowRect = windowRect;
    SetPreferenceSource(CW_ShowYByY)->CW_ShowYByY = showYByY;
    // In the argument list the horizontal size comes before the vertical one. Both are SInt32, so
    // a caller that swaps them still compiles.
    SetPreferenceSource(CW_WindowVPaneSize)->CW_WindowVPaneSize = vPaneSize;
    SetPreferenceSource(CW_WindowHPaneSize)->CW_WindowHPaneSize = hPaneSize;
    SetPreferenceSource(CW_AddCleanupGates)->CW_AddCleanupGates = addCleanupGates;
    SetPreferenceSource(CW_AddScatterGates)->CW_AddScatterGates = addScatterGates;
    SetPreferenceSource(CW_ApplyMenuItem)->CW_ApplyMenuItem = applyMenuItem;
    SetPreferenceSource(CW_Spectral)->CW_Spectral = spectral;
    SetPreferenceSource(CW_SpecShowRange)->CW_SpecShowRange = specShowRange;
    SetPreferenceSource(CW_SpecShowAll)->CW_SpecShowAll = specShowAll;
    SetPreferenceSource(CW_SpecSortDetectors)->CW_SpecSortDetectors = specSortDetectors;
    SetPreferenceSource(CW_SpecSortLaser)->CW_SpecSortLaser = specSortLaser;
    // One call after all sixteen fields are written; a setting added to this method should be
    // written above it.
    Synchronize(CW_ShowMatrix);
}

void QyntelAppPreferences::SetConsistencyValues(UInt8 check, UInt8 checkKinetic, UInt8 checkTrend, UInt8 checkRate,
                                                UInt8 trendsOnScatterOnly, float kineticSDThreshold,
                                                float trendThreshold, float rateThreshold, SInt32 minimumEvents,
                                                SStringArray& noConsistencyParameters)
{
    // The flags arrive as bytes and any non-zero value counts as true, so 2 is stored as true.
    SetPreferenceSource(DV_CheckConsistency)->DV_CheckConsistency = check != 0;
    SetPreferenceSource(DV_CheckKineticConsistency)->DV_CheckKineticConsistency = checkKinetic != 0;
    SetPreferenceSource(DV_CheckTrendConsistency)->DV_CheckTrendConsistency = checkTrend != 0;
    SetPreferenceSource(DV_CheckRateConsistency)->DV_CheckRateConsistency = checkRate != 0;
    SetPreferenceSource(DV_TrendsOnScatterOnly)->DV_TrendsOnScatterOnly = trendsOnScatterOnly != 0;
    SetPreferenceSource(DV_KineticSDTreshold)->DV_KineticSDTreshold = kineticSDThreshold;
    SetPreferenceSource(DV_TrendThreshold)->DV_TrendThreshold = trendThreshold;
    SetPreferenceSource(DV_NoConsistencyParameters)->DV_NoConsistencyParameters = noConsistencyParameters;
    SetPreferenceSource(DV_RateThreshold)->DV_RateThreshold = rateThreshold;
    SetPreferenceSource(DV_MinimumEvents)->DV_MinimumEvents = minimumEvents;
    Synchronize(DV_CheckConsistency);
}

// Colours and fullyGated are passed by reference but only read. The gated type comes before the
// ungated one, and nothing but the order tells them apart.
void QyntelAppPreferences::SetBackgatePrefs(SInt32 gatedType, SInt32 ungatedType, RGBColor& gated,
                                            RGBColor& ungated, RGBColor& background, bool& fullyGated)
{
    SetPreferenceSource(BG_GatedEventColor)->BG_GatedEventColor = gated;
    SetPreferenceSource(BG_UngatedEventColor)->BG_UngatedEventColor = ungated;
    SetPreferenceSource(BG_BackgroundColor)->BG_BackgroundColor = background;
    SetPreferenceSource(BG_GatedGraphType)->BG_GatedGraphType = gatedType;
    SetPreferenceSource(BG_UngatedGraphType)->BG_UngatedGraphType = ungatedType;
    SetPreferenceSource(BG_FullyGated)->BG_FullyGated = fullyGated;
    Synchronize(BG_GatedEventColor);
}

// Bit 0x10 of the result depends on the preference alone, whatever the caller passed, and the
// other bits go through unchanged. With uncompensated parameters shown, 0x13 becomes 0x03; with
// them hidden, 0x03 becomes 0x13.
UInt32 QyntelAppPreferences::GetParameterDisplayOptions(UInt32 options)
{
    if (GetPreferenceSource(QY_ShowUncompensatedParameters)->QY_ShowUncompensatedParameters)
        return options & ~UInt32(0x10);
    return options | 0x10;
}

// A stored row holds the set's name first and its parameters after it: "Set", "A", "B" gives the
// name "Set" and the parameters A and B. An index out of range answers false and leaves both
// outputs alone; an empty row answers true with an empty name and no parameters.
bool QyntelAppPreferences::GetMultiGraphSet(SInt32 n, SString& name, SStringArray& parameters)
{
    const SStringTable& sets = GetPreferenceSource(GW_GraphSetDefinition)->GW_GraphSetDefinition;
    if (n < 0 || n >= sets.GetNRows()) return false;
    // A copy, because the name is deleted from the row below and the stored table must keep it.
    SStringArray row = *sets.GetRow(n);
    name = row.GetCount() > 0 ? *row[0] : SString();
    if (row.GetCount() > 0) row.Delete(0);
    parameters = row;
    return true;
}

void QyntelAppPreferences::SetTableColumnFormatting(SString& xml)
{
    SetPreferenceSource(TE_DefaultColumnFormatting)->TE_DefaultColumnFormatting = xml;
    Synchronize(TE_DefaultColumnFormatting);
}


namespace {
// The program for one kind of export: set, or chosen now and recorded under
// creator.
bool VerifyExportApplication(QyntelAppPreferences& prefs, UInt32 id, OSType& (*field)(PreferencesRecord&),
                             SInt16 confirmation, OSType creator)
{
    // A program chosen earlier is accepted without asking. field returns a reference, so the same
    // accessor serves for this read and for the write below.
    if (field(*prefs.GetPreferenceSource(id)) != 0) return true;
    // Cancelling leaves the preference unwritten.
    if (!ConfirmButtonNames(confirmation, "Select", "Cancel", 0)) return false;
    OSType& value = field(*prefs.SetPreferenceSource(id));
    // If no program is picked, 0 is stored, which the first test reads as not set, so the next
    // export asks again.
    value = AskForApp(creator) ? creator : 0;
    prefs.Synchronize(id);
    return value != 0;
}
}  // namespace

bool QyntelAppPreferences::VerifyTableApp()
{
    // The lambda captures nothing and so converts to the plain function pointer that the helper
    // takes.
    return VerifyExportApplication(
        *this, TE_DefaultApplication, [](PreferencesRecord& r) -> OSType& { return r.TE_DefaultApplication; }, 33,
        kTableApplicationCreator);
}

bool QyntelAppPreferences::VerifyLayoutApp()
{
    // Same steps as for tables, with the layout's own field, confirmation and creator, so the two
    // choices are independent.
    return VerifyExportApplication(
        *this, LE_DefaultApplication, [](PreferencesRecord& r) -> OSType& { return r.LE_DefaultApplication; }, 34,
        kLayoutApplicationCreator);
}

void QyntelAppPreferences::SavePageFormat(Handle format)
{
    // Only the standard body size is taken from this temporary record. Saving a page format thus
    // also resets the stored single-page height and width, and a size kept by SetDefaultLayoutInfo
    // is lost; the other layout fields stay.
    LayoutInfoRec standard{};
    InitializeLayoutRecordLayoutInfo(standard);
    LayoutInfoRec& layout = SetPreferenceSource(LE_DefaultViewInformation)->LE_DefaultViewInformation;
    layout.singlePageBodyHeight = standard.singlePageBodyHeight;
    layout.singlePageBodyWidth = standard.singlePageBodyWidth;
    SetPreferenceSource(PR_PageFormat)->PR_PageFormat.Reset(format);
    Synchronize(PR_PageFormat);
}

SVColumn** QyntelAppPreferences::GetWorkspaceColumnInfo()
{
    PreferenceHandle& columns = GetPreferenceSource(WS_ColumnInformation)->WS_ColumnInformation;
    // The default columns are made on first use and kept in the record, so later calls return the
    // same set instead of building another. The result is a handle, hence the double pointer:
    // callers dereference twice to reach the columns.
    if (!columns) columns.Reset(reinterpret_cast<Handle>(MakeDefaultColumnSet()));
    return reinterpret_cast<SVColumn**>(columns.Get());
}

bool QyntelAppPreferences::UseLiveWindowDrags()
{
    // A failed screen check rules out live dragging whatever the user chose; only otherwise does
    // the preference count, and it is stored in the negative.
    if (PreferencesApplication::Get().FailedCheckOnScreen()) return false;
    return !GetPreferenceSource(QY_NoLiveWindowResizing)->QY_NoLiveWindowResizing;
}
