/*
 * Pins the stored text of preferences and checks that reading it back restores the values and the
 * defined flags. The usual path is to fill a record, turn it into text with Store or Reparse, read
 * that into a fresh object, and use DefinedIDs to see which ids came through. Writing through
 * OwnRecord sets no defined flag, so such a value reaches the text only when everything is
 * written; SetPreferenceSource both defines the id and returns the record. Later tests cover
 * workspace scope, factory values, copying and adoption along a chain, and the QYXML value forms
 * on their own.
 */
#include "Source/Data/Preferences/QYXMLElement.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/SHandleArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// With all false, the text holds just the defined ids. With all true, undefined ids are written
// too, with whatever value the record holds.
std::string Store(Preferences& p, bool all)
{
    SString text;
    p.StorePreferences(text, all);
    return Str(text);
}

// Passes no scope, so known keys are taken whether or not they belong to a workspace. The scope
// test calls LoadPreferences itself for that reason.
void Load(Preferences& p, const std::string& text)
{
    SString s(text.data(), static_cast<SInt32>(text.size()));
    p.LoadPreferences(s);
}

// The result is in ascending id order, which need not be the order of definition or of the stored
// text. Expected lists have to be written in that order.
std::vector<UInt32> DefinedIDs(const Preferences& p)
{
    std::vector<UInt32> ids;
    for (UInt32 id = 0; id < kPID_NumberOfPreferences; ++id)
        if (p.DefinesPreference(id)) ids.push_back(id);
    return ids;
}

// The length is passed separately because many of the blocks contain zero bytes, where a string
// length would stop short. The tests hand the new block straight to a Reset or Assign, or dispose
// of it themselves.
Handle BlockOf(const char* bytes, SInt32 n)
{
    Handle h = NewHandle(n);
    std::memcpy(*h, bytes, static_cast<size_t>(n));
    return h;
}

// Null gives a marker text and a block of size zero gives an empty string, so a comparison can
// tell a missing block from an empty one.
std::string BlockText(Handle h)
{
    return h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : std::string("<none>");
}

// Parses written text back, as a reader of a stored document would see it.
std::unique_ptr<SXMLElement> Reparse(SXMLElement& written)
{
    // Going through text brings escaping and parsing into the check, which reading the written
    // element directly would skip.
    SString text;
    written.StreamTo(text);
    auto e = std::make_unique<SXMLElement>();
    e->StreamFrom(text);
    return e;
}

// ---- pinned text ------------------------------------------------------------------------------

TEST(PreferencesXMLText, DefinedOnlyAndInRecordOrder)
{
    QyntelPrefsObject p;
    // A new object defines nothing, so the element has no attributes. The carriage return at the
    // end belongs to the stored form.
    EXPECT_EQ(Store(p, false), "<Preferences />\r");

    p.SetPreferenceSource(WS_ShowTimeSinceSave)->WS_ShowTimeSinceSave = true;
    EXPECT_EQ(Store(p, false), "<Preferences WS_ShowTimeSinceSave=\"1\" />\r");

    // 4 is written before 3; a float is written as a double; a code as its
    // four characters; a string list as a child holding its own element.
    p.SetPreferenceSource(QY_MaximumCacheSizeMB)->QY_MaximumCacheSizeMB = 500;
    // The defined flag decides what is written, not the value, so a false setting still appears as
    // 0.
    p.SetPreferenceSource(QY_CacheInUserFolder)->QY_CacheInUserFolder = false;
    // 0.5 is exact in a float and stays short in text. The factory value 0.7 is not exact, and
    // after widening to double it is written as 0.699999988079071.
    p.SetPreferenceSource(QY_MemoryUtilization)->QY_MemoryUtilization = 0.5f;
    p.SetPreferenceSource(QY_BrowserAppType)->QY_BrowserAppType = 'MSIE';
    // No value is assigned, so the factory one goes out. This key is stored as a plain number and
    // not as four characters: 'Tile' is 0x54696C65, which is 1416195173 in decimal.
    p.SetPreferenceSource(LE_DefaultBatchOutput);
    *p.SetPreferenceSource(DT_32BitKeepAsLinear)->DT_32BitKeepAsLinear[0] = SString("Time");
    EXPECT_EQ(Store(p, false),
              "<Preferences QY_CacheInUserFolder=\"0\" QY_MaximumCacheSizeMB=\"500\" QY_BrowserAppType=\"MSIE\" "
              "QY_MemoryUtilization=\"0.5\" WS_ShowTimeSinceSave=\"1\" LE_DefaultBatchOutput=\"1416195173\">\r"
              " <DT_32BitKeepAsLinear>\r"
              "  <StringArray>\r"
              "   <String>Time</String>\r"
              "  </StringArray>\r"
              " </DT_32BitKeepAsLinear>\r"
              "</Preferences>\r");
}

TEST(PreferencesXMLText, AllWritesEveryKeyOnce)
{
    QyntelPrefsObject p;
    SXMLElement e(SString("Preferences"), 0);
    p.GetPreferencesAsXML(e, true);
    auto back = Reparse(e);
    // The 238 ids that carry a value give one entry apiece: 36 are child elements and the other
    // 202 are attributes. Adding a key changes one of these counts as well as the total.
    EXPECT_EQ(back->GetAttributes().GetNRows(), 238 - 36);
    EXPECT_EQ(back->GetElementCount(), 36);
}

TEST(PreferencesXMLText, FactoryValuesOfEveryScalarKey)
{
    // The keys, their record order and the factory values as stored
    // documents hold them.
    QyntelPrefsObject p;
    const std::string text = Store(p, true);
    // The comparison ends at the first closing bracket, so it pins the attributes and leaves the
    // child elements out. This works as long as no factory attribute contains that character
    // unescaped. Colours with a known name are written by name, others as three numbers, such as
    // 39321,39321,39321.
    EXPECT_EQ(text.substr(0, text.find('>') + 1),
        "<Preferences QY_UseVectorGraphics=\"0\" QY_EmptyCacheOnQuit=\"0\" QY_CacheInUserFolder=\"1\""
        " QY_MaximumCacheSizeMB=\"2000\" QY_DisableSMP=\"0\" QY_TurboCharge=\"0\" QY_HideTaskWindow=\"0\""
        " QY_MuteSounds=\"0\" QY_NoLiveWindowResizing=\"0\" QY_AddEventNumberParameter=\"0\""
        " QY_DontUseSystemKeychain=\"0\" QY_LaunchOpensNewWorkspace=\"1\" QY_DontCheckNewVersions=\"0\""
        " QY_AlwaysCheckNewBetaVersion=\"0\" QY_ShowAllKeywords=\"0\" QY_BrowserAppType=\"MSIE\""
        " QY_MemoryUtilization=\"0.699999988079071\" QY_SignificantFigures=\"3\" QY_IgnorePnGKeyword=\"0\""
        " QY_MinimumStatisticPercentileEvents=\"1\" QY_RandomizeChannelValues=\"1\""
        " QY_DefaultTaskWindowPosition=\"0\" QY_SequentialKeyValue=\"0\" QY_RecentItemNumber=\"10\""
        " QY_ClickDelayToMenu=\"20\" QY_PersistDialogAnswers=\"0\" QY_HistosArePolygons=\"1\" QY_DialogTimeout=\"0\""
        " QY_EnableGeneralUndo=\"0\" QY_UseSFTP=\"0\" QY_RecodeFTPAsHTTP=\"0\" QY_FCSFileBufferSize=\"2000\""
        " QY_AuthenticateHTTP=\"0\" QY_UsageReport=\"1\" QY_ShowUncompensatedParameters=\"0\""
        " QY_ParmList_InterleaveComps=\"0\" QY_ParmList_OnlyFluorArea=\"1\" QY_ParmList_SortList=\"0\""
        " QY_ParmList_SortStain=\"0\" Gr_DontTintCopiedGates=\"0\" Gr_AxesUseScientificNotation=\"1\""
        " Gr_ShowGridOnGraphs=\"0\" Gr_GridContrast=\"20\" Gr_AxesHideParameterName=\"0\""
        " Gr_AxesHideParameterStain=\"0\" Gr_GraphicsFileFormat=\"PICT\" Gr_DrawDotsAsFilledRects=\"0\""
        " Gr_GraphicsCompression=\"4\" Gr_HTMLOutputFormat=\"JPEG\" Gr_CopySVGToClipboard=\"0\""
        " Gr_CopyPDFToClipboard=\"1\" Gr_HideAxesTicks=\"0\" Gr_HideAxesLabels=\"0\" Gr_HideAxesNumbers=\"0\""
        " Gr_HideAnnotationBackground=\"0\" Gr_MoveClippedLabels=\"1\" GW_IncludeGatesWhenCopy=\"1\""
        " GW_ForwardScatterOnXAxis=\"1\" GW_SubsetsHaveNewAxes=\"0\" GW_SubsetsGraphType=\"2\""
        " GW_DontShowQuadStats=\"0\" GW_AlwaysAskQuadPrefix=\"0\" GW_IncludeQuadNumber=\"1\""
        " GW_IncludeQuadStains=\"1\" GW_DontAutoselectGateTools=\"0\" GW_AutoTintNewGates=\"0\""
        " GW_ShowGateFrequenciesOnGraphs=\"1\" GW_GateAnnotationQYML=\"\" GW_AutoselectRectangleGate=\"0\""
        " GW_ShowGateNamesOnGraphs=\"0\" GW_ShowGateOffsetLine=\"1\" GW_GraphForeColor=\"Black\""
        " GW_GraphBackColor=\"White\" GW_DefaultGateColor=\"Transparent\" GW_DefaultGatePenWidth=\"1\""
        " GW_AxesEventsWarningThreshold=\"2\" GW_AxesEventsDisplayThreshold=\"8\" GW_DefaultGraphType=\"5524\""
        " GW_DefaultGraphFlags=\"4\" GW_DefaultContourLevels=\"20\" GW_DefaultDotsToDraw=\"8000\""
        " GW_DefaultDotsToDrawIsPercent=\"0\" GW_GateAnnotationPosition=\"4\" GW_DefaultWindowSize=\"0\""
        " BG_GatedEventColor=\"Red\" BG_UngatedEventColor=\"39321,39321,39321\" BG_BackgroundColor=\"White\""
        " BG_GatedGraphType=\"2\" BG_UngatedGraphType=\"1\" BG_FullyGated=\"0\" GR_LargeDotSize=\"2\""
        " CW_ExactMath=\"0\" CW_ShowMatrix=\"0\" CW_ShowGraphs=\"1\" CW_DisallowNegatives=\"1\""
        " CW_WindowRect=\"0,0,0,0\" CW_WindowHPaneSize=\"0\" CW_WindowVPaneSize=\"0\" CW_ShowYByY=\"0\""
        " CW_AddCleanupGates=\"1\" CW_AddScatterGates=\"1\" CW_Spectral=\"0\" CW_SpecShowRange=\"1\""
        " CW_SpecShowAll=\"1\" CW_SpecSortDetectors=\"1\" CW_SpecSortLaser=\"1\" CW_ApplyMenuItem=\"2\""
        " WS_ShowTimeSinceSave=\"1\" WS_HideRowLines=\"0\" WS_HideColumnLines=\"0\" WS_ShowFilename=\"0\""
        " WS_AutoSave=\"1\" WS_AutoSaveMinutes=\"5\" WS_DontRecalculateIfNoDataRead=\"0\" WS_AlwaysRecalculate=\"1\""
        " WS_ShowFrequencyOfParent=\"1\" WS_MapKeywordsAsFilename=\"0\" WS_FileVersioning=\"0\""
        " WS_ShowGateFrequencies=\"1\" WS_SamplePaneHeight=\"0\" WS_GroupPaneHeight=\"0\" WS_WindowWidth=\"0\""
        " WS_GroupDisclosureState=\"0\" PR_HeaderPictPosition=\"1\" PR_BodyPictPosition=\"4\""
        " PR_FooterPictPosition=\"7\" PR_HeaderPictJustification=\"4\" PR_BodyPictJustification=\"4\""
        " PR_FooterPictJustification=\"4\" PR_HideHeaderPict=\"0\" PR_HideBodyPict=\"0\" PR_HideFooterPict=\"0\""
        " CC_UsePulseArea=\"0\" CC_UseWatson=\"0\" CC_UseDJF=\"0\" CC_RemoveDoublets=\"0\" CC_RemoveDebris=\"0\""
        " CC_DrawSum=\"1\" CC_DrawComponents=\"1\" CC_PatternFill=\"0\" LE_AutoCreateGateTable=\"0\""
        " LE_UsePlaceholders=\"0\" LE_BordersOnTextboxes=\"0\" LE_MoviePalindromeLooping=\"0\""
        " LE_DontShowAnnotation=\"0\" LE_Annotate_Title=\"0\" LE_Annotate_NoSample=\"0\" LE_Annotate_NoPath=\"0\""
        " LE_Annotate_Frequency=\"0\" LE_Annotate_NoCount=\"0\" LE_AllowStainMismatch=\"1\""
        " LE_Annotate_CopyComment=\"0\" LE_Annotate_ShowFullPath=\"0\" LE_UseMultiItemUI=\"0\""
        " LE_AddPlatformTables=\"0\" LE_3DOverlayOffset=\"0\" LE_GraphForeColor=\"Black\" LE_GraphBackColor=\"White\""
        " LE_LegendPosition=\"0\" LE_DefaultBatchOutput=\"1416195173\" LE_DefaultApplication=\"\\000\\000\\000\\000\""
        " LE_ShowLegend=\"0\" LE_FillHistograms=\"0\" LE_FixedScaleHistoOverlays=\"0\""
        " LE_DefaultOverlayDashLength=\"0\" LE_DefaultOverlayPenWidth=\"1\" TE_UseShortStatNames=\"0\""
        " TE_ShowSummaryStatistics=\"1\" TE_DefaultApplication=\"\\000\\000\\000\\000\" TE_DefaultStatistic=\"3\""
        " DT_UseCustomTransform=\"1\" DT_TransformCompByDefault=\"1\" DT_TransformAllPararameters=\"0\""
        " DT_32BitLogScaleTopEnd=\"0\" DT_32BitFirstChannel=\"3\" DT_32BitTopDecadeOffset=\"0\""
        " DT_32BitAreaDecades=\"5\" DT_32BitOtherDecades=\"4\" DT_32BitCustomDecades=\"4.5\""
        " DT_32BitCustomExtra=\"0\" DT_32BitCustomWidth=\"-10\" DT_32BitFPUseCustom=\"1\" DT_32BitFPExtra=\"0\""
        " DT_32BitFPDecades=\"4.5\" DT_32BitConvertFSToLog=\"0\" DT_32BitConvertSSToLog=\"0\""
        " DT_32BitConvertFlToLog=\"1\" DT_32BitConvertAllNonScToLog=\"0\" DT_IgnoreFileScaling=\"0\""
        " DT_DXPScalingFactor=\"1024\" DT_IgnoreCXPFCS3=\"0\" DT_ParameterRangeOverride=\"0\""
        " DV_CheckConsistency=\"0\" DV_AddQCParameter=\"0\" DV_CheckKineticConsistency=\"1\""
        " DV_KineticSDTreshold=\"4\" DV_CheckTrendConsistency=\"1\" DV_TrendThreshold=\"0.1000000014901161\""
        " DV_TrendsOnScatterOnly=\"0\" DV_CheckRateConsistency=\"1\" DV_RateThreshold=\"5\" DV_MinimumEvents=\"2000\">");
}

// ---- every value type round-trips ---------------------------------------------------------------

struct TypeCase {
    // Printed together with the stored text when a case fails.
    const char* name;
    UInt32 id;
    // Runs on the record that SetPreferenceSource returned, so the id is already defined when the
    // value is set.
    std::function<void(PreferencesRecord&)> set;
    // Gets the written record first and the record read back second. Some cases also test one side
    // against constants, so that two empty values cannot pass as equal.
    std::function<bool(PreferencesRecord&, PreferencesRecord&)> same;
};

// The scalar cases use values that differ from the factory ones. A reader that skipped the entry
// would leave the factory value in place and fail the comparison.
TEST(PreferencesXMLRoundTrip, EveryValueTypeWithDefinedOnly)
{
    // The code 0x5C01A041 is made of a backslash, a control byte, a byte above 0x7F and the letter
    // A, so it covers characters that cannot simply be copied into the text as well as one that
    // can.
    const TypeCase cases[] = {
        {"bool", QY_MuteSounds, [](PreferencesRecord& r) { r.QY_MuteSounds = true; },
         [](PreferencesRecord& a, PreferencesRecord& b) { return a.QY_MuteSounds == b.QY_MuteSounds; }},
        {"long", GW_DefaultDotsToDraw, [](PreferencesRecord& r) { r.GW_DefaultDotsToDraw = -123456; },
         [](PreferencesRecord& a, PreferencesRecord& b) { return a.GW_DefaultDotsToDraw == b.GW_DefaultDotsToDraw; }},
        {"short", LE_DefaultOverlayDashLength, [](PreferencesRecord& r) { r.LE_DefaultOverlayDashLength = -7; },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             // The negative value shows that the sign survives both the text and the narrower
             // field.
             return a.LE_DefaultOverlayDashLength == b.LE_DefaultOverlayDashLength;
         }},
        {"signed byte", WS_GroupDisclosureState, [](PreferencesRecord& r) { r.WS_GroupDisclosureState = -3; },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             return a.WS_GroupDisclosureState == b.WS_GroupDisclosureState;
         }},
        {"float", DV_TrendThreshold, [](PreferencesRecord& r) { r.DV_TrendThreshold = 0.123456f; },
         [](PreferencesRecord& a, PreferencesRecord& b) { return a.DV_TrendThreshold == b.DV_TrendThreshold; }},
        {"code with escapes", Gr_HTMLOutputFormat, [](PreferencesRecord& r) { r.Gr_HTMLOutputFormat = 0x5C01A041; },
         [](PreferencesRecord& a, PreferencesRecord& b) { return a.Gr_HTMLOutputFormat == b.Gr_HTMLOutputFormat; }},
        {"string with markup", GW_GateAnnotationQYML,
         [](PreferencesRecord& r) { r.GW_GateAnnotationQYML = SString("<b a=\"1\">&x</b>"); },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             // The value contains quotes, an ampersand and angle brackets, and it is stored as an
             // attribute. It comes back equal only if the writer escapes them and the parser
             // undoes it.
             return a.GW_GateAnnotationQYML.IsEqual(b.GW_GateAnnotationQYML);
         }},
        {"embedded XML", TE_DefaultColumnFormatting,
         [](PreferencesRecord& r) { r.TE_DefaultColumnFormatting = SString("<Formatting a=\"1\"><S b=\"2\"/></Formatting>"); },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             // The text is carried as an element: compare its parsed form.
             SXMLElement x, y;
             // A direct string comparison would fail, since the text comes back in the writer's
             // layout, with a space before the closing slash and a carriage return after it.
             // Parsing and writing both sides again gives them the same layout.
             SString s = a.TE_DefaultColumnFormatting, t = b.TE_DefaultColumnFormatting;
             x.StreamFrom(s);
             y.StreamFrom(t);
             SString u, v;
             x.StreamTo(u);
             y.StreamTo(v);
             // The name and the count of one keep two empty or factory values from passing: the
             // factory formatting has two inner elements.
             return u.IsEqual(v) && x.GetName().IsEqual(SString("Formatting")) && x.GetElementCount() == 1;
         }},
        {"string list", QY_FavoriteURLs,
         [](PreferencesRecord& r) {
             *r.QY_FavoriteURLs[0] = SString("http://a");
             *r.QY_FavoriteURLs[1] = SString("");
             *r.QY_FavoriteURLs[2] = SString("b & c");
         },
         [](PreferencesRecord& a, PreferencesRecord& b) { return a.QY_FavoriteURLs == b.QY_FavoriteURLs; }},
        {"string table", OP_Definitions,
         [](PreferencesRecord& r) {
             SStringArray& row = *r.OP_Definitions[0];
             *row[0] = SString("x");
             *row[1] = SString("y");
         },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             SString s, t;
             a.OP_Definitions.StreamToString(s);
             b.OP_Definitions.StreamToString(t);
             // The row count is checked on the written record, so two empty tables that stream to
             // the same text do not pass.
             return a.OP_Definitions.GetNRows() == 1 && s.IsEqual(t);
         }},
        {"handle list", QY_RecentWorkspaces,
         [](PreferencesRecord& r) {
             // Types are stored beside the blocks. The second block is the bytes 01 02 FF 00, so a
             // form that ended at a zero byte would return three bytes in place of four.
             r.QY_RecentWorkspaces.Assign(0, BlockOf("abc", 3), 1);
             r.QY_RecentWorkspaces.Assign(1, BlockOf("\x01\x02\xFF\x00", 4), 2);
         },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             return b.QY_RecentWorkspaces.GetCount() == 2 && b.QY_RecentWorkspaces.GetType(0) == 1 &&
                    b.QY_RecentWorkspaces.GetType(1) == 2 &&
                    BlockText(a.QY_RecentWorkspaces.GetHandle(0)) == BlockText(b.QY_RecentWorkspaces.GetHandle(0)) &&
                    BlockText(a.QY_RecentWorkspaces.GetHandle(1)) == BlockText(b.QY_RecentWorkspaces.GetHandle(1));
         }},
        {"text style", WS_TextTraits,
         [](PreferencesRecord& r) {
             r.WS_TextTraits = MakeTextTraits("Courier", 14);
             r.WS_TextTraits.style = 1;
         },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             // Eight bytes cover the seven letters of Courier and one more for a length or an end
             // mark. Bytes beyond the name are left out of the comparison.
             return a.WS_TextTraits.size == b.WS_TextTraits.size && a.WS_TextTraits.style == b.WS_TextTraits.style &&
                    std::memcmp(a.WS_TextTraits.fontName, b.WS_TextTraits.fontName, 8) == 0;
         }},
        {"colour", BG_UngatedEventColor, [](PreferencesRecord& r) { r.BG_UngatedEventColor = {1, 2, 65534}; },
         [](PreferencesRecord& a, PreferencesRecord& b) { return a.BG_UngatedEventColor == b.BG_UngatedEventColor; }},
        {"rectangle", CW_WindowRect, [](PreferencesRecord& r) { r.CW_WindowRect = {-5, 10, 300, 400}; },
         [](PreferencesRecord& a, PreferencesRecord& b) { return a.CW_WindowRect == b.CW_WindowRect; }},
        {"picture", PR_BodyPict,
         [](PreferencesRecord& r) { r.PR_BodyPict.Reset(reinterpret_cast<PicHandle>(BlockOf("\x00\x0A\x00\x00\x00\x00\x00\x10\x00\x10", 10))); },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             // The contents must match while the handles differ, which shows that the reader built
             // a block of its own from the text.
             return BlockText(reinterpret_cast<Handle>(a.PR_BodyPict.Get())) ==
                        BlockText(reinterpret_cast<Handle>(b.PR_BodyPict.Get())) &&
                    a.PR_BodyPict.Get() != b.PR_BodyPict.Get();
         }},
        {"handle", PR_PageFormat, [](PreferencesRecord& r) { r.PR_PageFormat.Reset(BlockOf("page format", 11)); },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             return BlockText(a.PR_PageFormat.Get()) == BlockText(b.PR_PageFormat.Get());
         }},
        {"column handle", WS_ColumnInformation,
         [](PreferencesRecord& r) {
             // Zeroed because whole structs are copied and compared byte by byte. Leftover bytes
             // behind a short heading would make equal columns look different.
             SVColumn c[2]{};
             c[0].tabPosition = 10;
             c[0].columnWidth = 120;
             c[0].justification = 2;
             c[0].columnType = 5;
             // A heading starts with its length, here 3, and the letters follow from index 1.
             c[0].heading[0] = 3;
             std::memcpy(c[0].heading + 1, "Abc", 3);
             // Apart from this negative position the second column is zero, so fields that hold
             // nothing must come back as zero too.
             c[1].tabPosition = -1;
             Handle h = NewHandle(sizeof c);
             std::memcpy(*h, c, sizeof c);
             r.WS_ColumnInformation.Reset(h);
         },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             return BlockText(a.WS_ColumnInformation.Get()) == BlockText(b.WS_ColumnInformation.Get());
         }},
        {"column list", WS_SortCriteria,
         [](PreferencesRecord& r) {
             // The factory list already holds one column, so writing to index 1 extends it. That
             // is why both lists must count 2 afterwards.
             SVColumn c{};
             c.columnWidth = 33;
             c.columnType = 7;
             r.WS_SortCriteria[1] = c;
         },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             return a.WS_SortCriteria.GetCount() == 2 && b.WS_SortCriteria.GetCount() == 2 &&
                    std::memcmp(&a.WS_SortCriteria[0], &b.WS_SortCriteria[0], 2 * sizeof(SVColumn)) == 0;
         }},
        {"layout record", LE_DefaultViewInformation,
         [](PreferencesRecord& r) {
             // The numeric members move away from their factory values, for example from 1 to 6
             // panels per page and from 75 to 150 for the magnification, so a reader that kept the
             // factory record would not match.
             LayoutInfoRec& i = r.LE_DefaultViewInformation;
             i.batchPanelsPerPage = 6;
             i.batchPanelArrangement = 8;
             i.batchPanelJustification = 4;
             // Bit 2 is the one bit left clear among the lowest ten. The records are compared byte
             // by byte, so a bit that is set here but not carried by the text would fail the case.
             i.layoutFlags = 0x3FB;   // every carried bit, and 6 as the factory record has it
             i.pageBreaks = 5;
             i.magnification = 150.0f;
             i.windowPosition = {1, 2, 3, 4};
             i.groupName[0] = 2;
             i.groupName[1] = 'G';
             i.groupName[2] = '1';
             i.reportType = 'Moov';
         },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             // Covers members that the case does not set as well. They match because both records
             // start from the same factory values and the reader leaves them intact.
             return std::memcmp(&a.LE_DefaultViewInformation, &b.LE_DefaultViewInformation, sizeof(LayoutInfoRec)) == 0;
         }},
        {"legend colours", LE_LegendColors, [](PreferencesRecord& r) { r.LE_LegendColors[35] = {7, 8, 9}; },
         [](PreferencesRecord& a, PreferencesRecord& b) {
             // Just entry 35 is changed. A reader that stopped early would leave the factory
             // colour 0, 23830, 11914 there, and the comparison of the whole array would show it.
             return std::memcmp(a.LE_LegendColors, b.LE_LegendColors, sizeof a.LE_LegendColors) == 0;
         }},
    };
    for (const TypeCase& c : cases) {
        QyntelPrefsObject from;
        // Defining this one id on a fresh object makes it the single entry in the text.
        c.set(*from.SetPreferenceSource(c.id));
        std::string text = Store(from, false);
        QyntelPrefsObject to;
        Load(to, text);
        // An exact match proves two things: the stored entry was found, and no key that is absent
        // from the text gained a flag.
        EXPECT_EQ(DefinedIDs(to), std::vector<UInt32>{c.id}) << c.name << "\n" << text;
        EXPECT_TRUE(c.same(from.OwnRecord(), to.OwnRecord())) << c.name << "\n" << text;
    }
}

TEST(PreferencesXMLRoundTrip, AllFactoryValuesComeBackAndEveryIdIsDefined)
{
    QyntelPrefsObject from;
    std::string text = Store(from, true);
    QyntelPrefsObject to;
    // Starts away from the factory value 5524. The final text comparison can then succeed only if
    // the load replaced it.
    to.SetPreferenceSource(GW_DefaultGraphType)->GW_DefaultGraphType = 1;
    Load(to, text);
    // There are 241 ids, from 0 to 240. Ids 0, 26 and 27 stay undefined even after a full read,
    // which leaves 238.
    EXPECT_EQ(DefinedIDs(to).size(), 238u);
    EXPECT_FALSE(to.DefinesPreference(0) || to.DefinesPreference(26) || to.DefinesPreference(27));
    // Writing again gives the same text: nothing was lost or changed.
    EXPECT_EQ(Store(to, true), text);
}

TEST(PreferencesXMLRoundTrip, EveryEntryIsMarkedRead)
{
    // A document reader reports what no reader touched: a full element read
    // back must leave nothing over.
    QyntelPrefsObject from;
    // These values are not defined, but writing everything puts them in the text anyway. They need
    // content, because an empty list or a null block would give an element with no inner parts
    // that a reader could miss.
    PreferencesRecord& r = from.OwnRecord();
    *r.QY_FavoriteURLs[0] = SString("http://example.org");
    *(*r.QY_DialogAnswers[0])[0] = SString("1");
    r.QY_RecentWorkspaces.Assign(0, BlockOf("alias", 5), 'alis');
    r.PR_HeaderPict.Reset(reinterpret_cast<PicHandle>(BlockOf("pict", 4)));
    r.PR_PageFormat.Reset(BlockOf("page", 4));
    SVColumn column{};
    column.columnType = 5;
    column.heading[0] = 1;
    column.heading[1] = 'K';
    Handle columns = NewHandle(sizeof column);
    std::memcpy(*columns, &column, sizeof column);
    r.WS_ColumnInformation.Reset(columns);
    SXMLElement written(SString("Preferences"), 0);
    from.GetPreferencesAsXML(written, true);
    auto parsed = Reparse(written);
    QyntelPrefsObject to;
    // Reading leaves its marks on the parsed element, so this same object has to be asked for
    // unread entries afterwards. Parsing the text again would lose the marks.
    to.SetPreferencesFromXML(*parsed);
    SStringTable unread;
    parsed->RecordUnreadElements(unread);
    // Joins the four cells of an unread row with slashes and puts a line end after the last, so a
    // failure names the entries that were left over. Cells that come back as null are skipped.
    std::string rows;
    for (SInt32 i = 0; i < unread.GetNRows(); ++i)
        for (SInt32 c = 0; c < 4; ++c)
            if (const SString* cell = unread.GetCell(i, c)) rows += Str(*cell) + (c == 3 ? "\n" : "/");
    EXPECT_EQ(rows, "");
    EXPECT_EQ(DefinedIDs(to).size(), 238u);
}

// ---- what the reader tolerates ------------------------------------------------------------------

TEST(PreferencesXMLReader, AbsentMalformedAndUnknownEntries)
{
    QyntelPrefsObject p;
    // 5531 differs from the factory value 5524 and from zero, so the check below can tell a kept
    // value from one that was reset or cleared.
    p.SetPreferenceSource(GW_DefaultGraphType)->GW_DefaultGraphType = 5531;
    p.OwnRecord().PR_HeaderPict.Reset(reinterpret_cast<PicHandle>(BlockOf("pict", 4)));
    // FutureKey and FutureElement match no known id. They must be passed over without an error and
    // without adding to the defined ids.
    Load(p, "<Preferences QY_MuteSounds=\"true\" QY_SignificantFigures=\"x7\" FutureKey=\"1\" "
            "DT_32BitCustomDecades=\"abc\"><FutureElement a=\"1\"/></Preferences>");

    // Absent: undefined; the value stays, except codes, pictures and the page
    // format, which become none.
    EXPECT_FALSE(p.DefinesPreference(GW_DefaultGraphType));
    EXPECT_EQ(p.OwnRecord().GW_DefaultGraphType, 5531);
    EXPECT_FALSE(p.DefinesPreference(Gr_GraphicsFileFormat));
    // The object started with the factory code PICT, so zero here shows that the load cleared it.
    EXPECT_EQ(p.OwnRecord().Gr_GraphicsFileFormat, 0u);
    EXPECT_EQ(p.OwnRecord().PR_HeaderPict.Get(), nullptr);
    // Present but malformed: read as the text allows, and defined.
    EXPECT_TRUE(p.DefinesPreference(QY_MuteSounds));
    // The stored form of a flag is 1 or 0. The word true is neither and reads as false.
    EXPECT_FALSE(p.OwnRecord().QY_MuteSounds);
    EXPECT_TRUE(p.DefinesPreference(QY_SignificantFigures));
    // The text does not begin with a digit, so the number is 0; the 7 further on is not picked up.
    EXPECT_EQ(p.OwnRecord().QY_SignificantFigures, 0);
    EXPECT_TRUE(p.DefinesPreference(DT_32BitCustomDecades));
    // The three malformed entries with known keys account for the whole set.
    EXPECT_EQ(DefinedIDs(p).size(), 3u);
}

TEST(PreferencesXMLReader, BrokenTextKeepsWhatWasReadAndDoesNotThrow)
{
    // The texts fail at different points: with nothing to parse, without markup, inside an
    // attribute value, and inside nested elements. The last two are complete but state an
    // impossible block size, one far larger than its two characters of data and one negative.
    const char* texts[] = {"", "garbage", "<Preferences QY_MuteSounds=\"1\" WS_AutoSaveMinutes=\"9",
                           "<Preferences QY_MuteSounds=\"1\"><QY_FavoriteURLs><StringArray>",
                           "<Preferences><PR_HeaderPict Size=\"2000000000\"><Data>ab</Data></PR_HeaderPict></Preferences>",
                           "<Preferences><PR_HeaderPict Size=\"-4\"/></Preferences>"};
    for (const char* t : texts) {
        QyntelPrefsObject p;
        EXPECT_NO_THROW(Load(p, t)) << t;
        // For the two texts with a wrong size, null shows that no partly filled block is left in
        // the record.
        EXPECT_EQ(p.OwnRecord().PR_HeaderPict.Get(), nullptr) << t;
    }
    QyntelPrefsObject p;
    // The attribute was complete before the text broke off inside the child element, so its value
    // must be kept.
    Load(p, "<Preferences QY_MuteSounds=\"1\"><QY_FavoriteURLs><StringArray>");
    EXPECT_TRUE(p.OwnRecord().QY_MuteSounds);
}

TEST(PreferencesXMLReader, EmptyPictureElementIsDefinedAsNone)
{
    QyntelPrefsObject p;
    p.OwnRecord().PR_HeaderPict.Reset(reinterpret_cast<PicHandle>(BlockOf("pict", 4)));
    // An element without size or data is a stored none, so the id becomes defined and the old
    // picture goes. If the element were absent, the picture would go as well, but the id would
    // stay undefined.
    Load(p, "<Preferences><PR_HeaderPict/></Preferences>");
    EXPECT_TRUE(p.DefinesPreference(PR_HeaderPict));
    EXPECT_EQ(p.OwnRecord().PR_HeaderPict.Get(), nullptr);
}

// ---- workspace scope ----------------------------------------------------------------------------

TEST(PreferencesXMLWorkspaceScope, ApplicationSettingsAreNotTakenAndAreReported)
{
    // Holds eight entries, of which two belong to a workspace. WS_SamplePaneHeight and
    // DV_MinimumEvents are among the six refused ones, although other ids with their prefixes are
    // accepted.
    const std::string text =
        "<Preferences QY_MemoryUtilization=\"0.25\" WS_SamplePaneHeight=\"400\" Gr_GraphicsFileFormat=\"TIFF\" "
        "DT_32BitLogScaleTopEnd=\"1\" WS_ShowFilename=\"1\" DV_MinimumEvents=\"5\">"
        "<GW_StandardGateNames><StringArray><String>Lymph</String></StringArray></GW_StandardGateNames>"
        "<QY_FavoriteURLs><StringArray><String>http://x</String></StringArray></QY_FavoriteURLs>"
        "</Preferences>";
    QyntelPrefsObject p;
    SString s(text.data(), static_cast<SInt32>(text.size()));
    SStringArray unread;
    p.LoadPreferences(s, EPreferenceScope::kWorkspace, &unread);

    // Workspace settings, and the transformation settings a workspace keeps
    // as its own, are taken.
    EXPECT_TRUE(p.DefinesPreference(WS_ShowFilename));
    EXPECT_TRUE(p.OwnRecord().WS_ShowFilename);
    EXPECT_TRUE(p.DefinesPreference(DT_32BitLogScaleTopEnd));
    EXPECT_EQ(DefinedIDs(p).size(), 2u);
    // The others are neither defined nor changed.
    PreferencesRecord factory;
    // Compared with an untouched record: the 0.25 in the text must not get through.
    EXPECT_FLOAT_EQ(p.OwnRecord().QY_MemoryUtilization, factory.QY_MemoryUtilization);
    EXPECT_EQ(p.OwnRecord().WS_SamplePaneHeight, 0);
    // A refused code keeps its value. This differs from a code that is absent in a full read,
    // which becomes zero.
    EXPECT_EQ(p.OwnRecord().Gr_GraphicsFileFormat, factory.Gr_GraphicsFileFormat);
    EXPECT_EQ(p.OwnRecord().GW_StandardGateNames.GetCount(), 0);
    EXPECT_EQ(p.OwnRecord().DV_MinimumEvents, 2000);

    std::vector<std::string> keys;
    // The keys arrive in an order of the reader's own, not that of the text: QY_FavoriteURLs is
    // the last entry in the text but the first reported, and attributes and elements are mixed.
    for (SInt32 i = 0; i < unread.GetCount(); ++i) keys.push_back(Str(*unread[i]));
    EXPECT_EQ(keys, (std::vector<std::string>{"QY_FavoriteURLs", "QY_MemoryUtilization", "Gr_GraphicsFileFormat",
                                               "GW_StandardGateNames", "WS_SamplePaneHeight", "DV_MinimumEvents"}));

    // The same text read whole takes everything.
    QyntelPrefsObject all;
    all.LoadPreferences(s);
    // The two accepted ids and the six refused ones add up to 8.
    EXPECT_EQ(DefinedIDs(all).size(), 8u);
}

TEST(PreferencesXMLWorkspaceScope, ScopeOfKnownIds)
{
    // The prefix does not settle the scope: WS_ShowTimeSinceSave is inside and
    // WS_GroupDisclosureState outside, and the CW and DV pairs split likewise. Ids without a
    // value, such as 0 and 26, give false, and so does 241, the first id past the end, where
    // GetPreferenceSource would throw.
    struct Case {
        UInt32 id;
        bool scoped;
    } cases[] = {{WS_ShowTimeSinceSave, true},  {DT_UseCustomTransform, true}, {DT_DXPScalingFactor, true},
                 {DT_ParameterRangeOverride, true}, {QY_SequentialKeyValue, false}, {QY_EnableGeneralUndo, false},
                 {WS_GroupDisclosureState, false}, {CW_ExactMath, true},       {CW_ApplyMenuItem, false},
                 {DV_AddQCParameter, true},     {DV_CheckConsistency, false}, {0, false},
                 {26, false},                   {241, false}};
    for (const Case& c : cases) EXPECT_EQ(IsWorkspaceScopedPreference(c.id), c.scoped) << c.id;
}

// ---- defaults --------------------------------------------------------------------------------------

TEST(PreferencesDefaults, NewObjectHoldsTheFactoryValuesAndDefinesNothing)
{
    QyntelPrefsObject p;
    const PreferencesRecord& r = p.OwnRecord();
    // Factory values sit in the record without being defined. That lets an object in a chain pass
    // a lookup on to its source although its own record is filled.
    EXPECT_TRUE(DefinedIDs(p).empty());
    EXPECT_EQ(r.QY_BrowserAppType, static_cast<OSType>('MSIE'));
    EXPECT_EQ(r.Gr_GraphicsFileFormat, static_cast<OSType>('PICT'));
    EXPECT_EQ(r.LE_DefaultBatchOutput, static_cast<SInt32>('Tile'));
    EXPECT_EQ(r.GW_DefaultGraphType, 5524);
    EXPECT_EQ(r.DV_MinimumEvents, 2000);
    EXPECT_FLOAT_EQ(r.DV_TrendThreshold, 0.1f);
    EXPECT_FLOAT_EQ(r.DT_32BitCustomWidth, -10.0f);
    EXPECT_EQ(r.BG_UngatedEventColor, (RGBColor{39321, 39321, 39321}));
    // This near-black marks the transparent colour; the text form writes it as Transparent.
    EXPECT_EQ(r.GW_DefaultGateColor, (RGBColor{1, 0, 0}));
    EXPECT_TRUE(r.WS_AutoSave);
    EXPECT_EQ(r.WS_AutoSaveMinutes, 5);
    EXPECT_EQ(r.LE_LegendColors[12], r.LE_LegendColors[0]);
    EXPECT_EQ(r.LE_LegendColors[0], (RGBColor{65535, 0, 0}));
    EXPECT_EQ(r.LE_LegendColors[35], (RGBColor{0, 23830, 11914}));
    ASSERT_EQ(r.WS_SortCriteria.GetCount(), 1);
    EXPECT_EQ(r.WS_SortCriteria[0].columnType, 1);
    // Byte 0 gives the length, so the string is built from that count and the bytes after it, not
    // from an end mark.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.WS_SortCriteria[0].heading + 1), r.WS_SortCriteria[0].heading[0]),
              "Name");
    const LayoutInfoRec& l = r.LE_DefaultViewInformation;
    // 67 is 64 + 2 + 1, so bits 0, 1 and 6 are set.
    EXPECT_EQ(l.layoutFlags, 67u);
    EXPECT_EQ(l.batchPanelsPerPage, 1);
    EXPECT_EQ(l.printColumns, 1);
    EXPECT_EQ(l.defaultColumns, 4);
    EXPECT_EQ(l.pageBreaks, 2);
    EXPECT_EQ(l.batchPanelArrangement, 4);
    EXPECT_EQ(l.batchPanelJustification, 1);
    EXPECT_FLOAT_EQ(l.magnification, 75.0f);
    EXPECT_EQ(l.recordVersion, 125);
    // This value is itself the text of an element, kept in the writer's layout with one space of
    // indent per level and a carriage return after each line.
    EXPECT_EQ(Str(r.TE_DefaultColumnFormatting),
              "<Formatting>\r"
              " <Specification BasisValue=\"TScore\" comparator=\"NotBetween\" firstValue=\"-2\" secondValue=\"2\" "
              "useBold=\"1\" useItalic=\"1\" textColor=\"Red\" />\r"
              " <Specification BasisValue=\"TScore\" comparator=\"NotBetween\" firstValue=\"-1\" secondValue=\"1\" "
              "useBold=\"1\" />\r"
              "</Formatting>\r");
}

TEST(PreferencesDefaults, ResetKeepsGraphSetsNoConsistencyListFlagsAndExtraEntries)
{
    QyntelPrefsObject p;
    // The reference is used again after the reset, so InitializePreferences has to refill this
    // record in place and not put another in its stead.
    PreferencesRecord& r = p.OwnRecord();
    p.SetPreferenceSource(WS_AutoSaveMinutes)->WS_AutoSaveMinutes = 30;
    *(*r.GW_GraphSetDefinition[0])[0] = SString("Set");
    *r.DV_NoConsistencyParameters[0] = SString("Time");
    *r.PR_HeaderFields[0] = SString("changed");
    *r.PR_HeaderFields[7] = SString("extra");
    *r.PR_FooterFields[4] = SString("changed");
    r.PR_HeaderPict.Reset(reinterpret_cast<PicHandle>(BlockOf("pict", 4)));

    // The reset changes values but not flags: the minutes go from 30 back to 5 and the id remains
    // defined.
    p.InitializePreferences(false);

    EXPECT_EQ(r.WS_AutoSaveMinutes, 5);
    EXPECT_TRUE(p.DefinesPreference(WS_AutoSaveMinutes));
    // Graph sets are outside the reset, as is the list checked next, so the entries made above are
    // still there.
    EXPECT_EQ(r.GW_GraphSetDefinition.GetNRows(), 1);
    EXPECT_EQ(Str(*r.DV_NoConsistencyParameters[0]), "Time");
    EXPECT_EQ(r.PR_HeaderPict.Get(), nullptr);
    std::vector<std::string> header, footer;
    for (SInt32 i = 0; i < r.PR_HeaderFields.GetCount(); ++i) header.push_back(Str(*r.PR_HeaderFields[i]));
    for (SInt32 i = 0; i < r.PR_FooterFields.GetCount(); ++i) footer.push_back(Str(*r.PR_FooterFields[i]));
    // The reset puts the factory entries back by position and does not empty the list first. Entry
    // 0 becomes #file again, while entry 7 lies beyond them and survives.
    EXPECT_EQ(header, (std::vector<std::string>{"#file", "#group", "#batchname", "", "", "", "", "extra"}));
    EXPECT_EQ(footer,
              (std::vector<std::string>{"", "", "", "#date #time", "Page #page of #totalPages", "#version"}));
}

// ---- copying and adoption ---------------------------------------------------------------------

class PreferencesChainFixture : public AppPreferencesFixture {};

TEST_F(PreferencesChainFixture, CopyTakesExactlyTheDefinedValues)
{
    GenericPreferences workspace;
    workspace.SetSource(app.get());
    // A source that defines nothing leaves the copy's values as they were.
    GenericPreferences target;
    // Set without defining it, so that the copy below has something it could wrongly overwrite.
    target.OwnRecord().GW_DefaultGraphType = 1;
    target.CopyPreferencesFrom(workspace, false);
    EXPECT_TRUE(DefinedIDs(target).empty());
    EXPECT_EQ(target.OwnRecord().GW_DefaultGraphType, 1);

    workspace.SetPreferenceSource(WS_FileVersioning)->WS_FileVersioning = true;
    workspace.SetPreferenceSource(GW_DefaultGraphType)->GW_DefaultGraphType = 5533;
    GenericPreferences copy(workspace, true);
    // The ids come back in numeric order, which puts the graph type first although it was defined
    // second.
    EXPECT_EQ(DefinedIDs(copy), (std::vector<UInt32>{GW_DefaultGraphType, WS_FileVersioning}));
    EXPECT_EQ(copy.OwnRecord().GW_DefaultGraphType, 5533);
    // The constructor takes over the link to the source too, so ids that the copy does not define
    // are still answered further along the chain.
    EXPECT_EQ(copy.GetSource(), app.get());
}

// A working copy whose value was emptied hands the empty value on: the
// target that held something before must end up empty, not keep its own.
TEST_F(PreferencesChainFixture, CopyHandsOnEmptiedValues)
{
    struct EmptiedCase {
        const char* name;
        UInt32 id;
        // Must leave a value that isEmpty rejects, or the assertion in the loop ends the test.
        std::function<void(PreferencesRecord&)> fill;
        // Runs on the working copy, after it has received the filled value.
        std::function<void(PreferencesRecord&)> empty;
        // Used twice per case: it must be false once the filled value has been copied, and true
        // after the emptied one has been copied back.
        std::function<bool(PreferencesRecord&)> isEmpty;
    };
    // The cases capture this by reference, so it has to be declared ahead of them and stay alive
    // while they run.
    auto oneColumn = [] {
        SVColumn c{};
        c.columnWidth = 80;
        c.columnType = 3;
        return c;
    };
    const EmptiedCase cases[] = {
        {"sort criteria", WS_SortCriteria, [&](PreferencesRecord& r) { r.WS_SortCriteria[0] = oneColumn(); },
         [](PreferencesRecord& r) { r.WS_SortCriteria.Clear(); },
         [](PreferencesRecord& r) { return r.WS_SortCriteria.GetCount() == 0; }},
        {"column handle, none", WS_ColumnInformation,
         [&](PreferencesRecord& r) {
             SVColumn c = oneColumn();
             // BlockOf copies the bytes, so the local column may go out of scope.
             r.WS_ColumnInformation.Reset(BlockOf(reinterpret_cast<const char*>(&c), sizeof c));
         },
         [](PreferencesRecord& r) { r.WS_ColumnInformation.Reset(); },
         [](PreferencesRecord& r) {
             Handle h = r.WS_ColumnInformation.Get();
             // A null handle and a block of size zero both mean no columns, so a copy may produce
             // either form.
             return h == nullptr || GetHandleSize(h) == 0;
         }},
        {"column handle, no columns", WS_ColumnInformation,
         [&](PreferencesRecord& r) {
             SVColumn c = oneColumn();
             r.WS_ColumnInformation.Reset(BlockOf(reinterpret_cast<const char*>(&c), sizeof c));
         },
         [](PreferencesRecord& r) { r.WS_ColumnInformation.Reset(NewHandle(0)); },
         [](PreferencesRecord& r) {
             Handle h = r.WS_ColumnInformation.Get();
             return h == nullptr || GetHandleSize(h) == 0;
         }},
        {"page format", PR_PageFormat, [](PreferencesRecord& r) { r.PR_PageFormat.Reset(BlockOf("fmt", 3)); },
         [](PreferencesRecord& r) { r.PR_PageFormat.Reset(); },
         [](PreferencesRecord& r) { return r.PR_PageFormat.Get() == nullptr; }},
        {"string list", DT_32BitKeepAsLinear,
         [](PreferencesRecord& r) { *r.DT_32BitKeepAsLinear[0] = SString("FSC-A"); },
         [](PreferencesRecord& r) { r.DT_32BitKeepAsLinear.Clear(); },
         [](PreferencesRecord& r) { return r.DT_32BitKeepAsLinear.GetCount() == 0; }},
    };
    for (const EmptiedCase& c : cases) {
        // The edited object holds a value; its working copy empties it.
        GenericPreferences edited;
        c.fill(*edited.SetPreferenceSource(c.id));
        GenericPreferences working;
        // Gives the working object its own filled value. The assertion that follows confirms it
        // arrived, since emptying something that was already empty would prove nothing.
        working.CopyPreferencesFrom(edited, false);
        ASSERT_FALSE(c.isEmpty(working.OwnRecord())) << c.name;
        // Goes through SetPreferenceSource so that the id is defined while its value is empty.
        // Copying passes over undefined ids, and the old value would then remain in edited.
        c.empty(*working.SetPreferenceSource(c.id));

        edited.CopyPreferencesFrom(working, false);
        EXPECT_TRUE(edited.DefinesPreference(c.id)) << c.name;
        EXPECT_TRUE(c.isEmpty(edited.OwnRecord())) << c.name << "\n" << Store(working, false);
    }
}

TEST_F(PreferencesChainFixture, AdoptionDefinesTheValueInEffect)
{
    GenericPreferences workspace;
    // Without a source nothing happens.
    workspace.AdoptPreference(DT_32BitCustomDecades, false);
    EXPECT_FALSE(workspace.DefinesPreference(DT_32BitCustomDecades));

    workspace.SetSource(app.get());
    *app->SetPreferenceSource(DT_32BitKeepAsLinear)->DT_32BitKeepAsLinear[0] = SString("FSC-A");
    app->SetPreferenceSource(PR_PageFormat)->PR_PageFormat.Reset(BlockOf("fmt", 3));
    // 241 is past the last id, and adoption must ignore it without throwing. The conversions give
    // the list a single element type, which the loop needs.
    for (UInt32 id : {UInt32(DT_32BitKeepAsLinear), UInt32(PR_PageFormat), UInt32(241)})
        workspace.AdoptPreference(id, false);
    EXPECT_EQ(DefinedIDs(workspace), (std::vector<UInt32>{PR_PageFormat, DT_32BitKeepAsLinear}));

    // The workspace keeps its own copies when the application changes.
    *app->SetPreferenceSource(DT_32BitKeepAsLinear)->DT_32BitKeepAsLinear[0] = SString("SSC-A");
    // Drops the application's block. The workspace can still read fmt below only because adoption
    // copied the bytes and did not share the handle.
    app->SetPreferenceSource(PR_PageFormat)->PR_PageFormat.Reset();
    EXPECT_EQ(Str(*workspace.GetPreferenceSource(DT_32BitKeepAsLinear)->DT_32BitKeepAsLinear[0]), "FSC-A");
    EXPECT_EQ(BlockText(workspace.GetPreferenceSource(PR_PageFormat)->PR_PageFormat.Get()), "fmt");
}

// ---- the value forms on their own ----------------------------------------------------------------

TEST(QYXMLForms, MemoryBlocks)
{
    QYXMLElement e(SString("X"), 0);
    e.Add("Null", Handle(nullptr));
    Handle three = BlockOf("a<b", 3);
    e.Add("Three", three);
    SString text;
    e.StreamTo(text);
    // Size counts the raw bytes, 3, and not the six characters of the escaped text. The data
    // starts with a star and ends with a carriage return, and a null handle gives an element with
    // no size at all.
    EXPECT_EQ(Str(text), "<X>\r <Null />\r <Three Size=\"3\">\r  <Data>*a&lt;b\r</Data>\r </Three>\r</X>\r");

    auto back = Reparse(e);
    Handle h = BlockOf("old", 3);
    // The last argument decides what a stored null does: with false the old block stays, with true
    // the handle becomes null. The result is true both times, because the element exists.
    EXPECT_TRUE(QYXML::Get(*back, "Null", h, false));
    EXPECT_EQ(BlockText(h), "old");
    EXPECT_TRUE(QYXML::Get(*back, "Null", h, true));
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(QYXML::Get(*back, "Three", h, false));
    EXPECT_EQ(BlockText(h), "a<b");
    // A missing element is the one case that returns false, and it leaves the handle and its
    // contents as they were.
    EXPECT_FALSE(QYXML::Get(*back, "Missing", h, false));
    EXPECT_EQ(BlockText(h), "a<b");
    // The handle now refers to the block that was read from Three, and the test has to release it.
    // The block passed to Add also still belongs to the test.
    DisposeHandle(h);
    DisposeHandle(three);
}

TEST(QYXMLForms, ColourArrayReadsWhatIsThere)
{
    QYXMLElement e(SString("X"), 0);
    RGBColor four[4] = {{1, 2, 3}, {65535, 0, 0}, {4, 5, 6}, {0, 0, 0}};
    e.Add("C", four, 4);
    auto back = Reparse(e);
    RGBColor six[6];
    // Filled with nines because zero is a stored colour here; entries that were not read can then
    // be told from black.
    for (RGBColor& c : six) c = {9, 9, 9};
    // Six colours are asked for and four are stored. That still counts as success, and the two
    // entries past the end keep their nines.
    EXPECT_TRUE(QYXML::Get(*back, "C", six, 6));
    EXPECT_EQ(six[0], four[0]);
    EXPECT_EQ(six[1], four[1]);
    EXPECT_EQ(six[3], four[3]);
    EXPECT_EQ(six[4], (RGBColor{9, 9, 9}));
    EXPECT_EQ(six[5], (RGBColor{9, 9, 9}));
}

TEST(QYXMLForms, HandleListStopsAtTheFirstMissingItemAndSkipsItemsWithoutData)
{
    SHandleArray list;
    list.Assign(0, BlockOf("one", 3), 1);
    list.Assign(1, BlockOf("two", 3), 2);
    QYXMLElement e(SString("X"), 0);
    e.Add("L", list);
    auto back = Reparse(e);
    SHandleArray read;
    EXPECT_TRUE(QYXML::Get(*back, "L", read, false));
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetType(1), 2u);
    EXPECT_EQ(BlockText(read.GetHandle(1)), "two");

    // Element_1 is missing, so the list ends after Element_0 and Element_2 is not reached.
    SString gap("<X><L><Element_0 Type=\"4\"><Data Size=\"1\"><Data>*z\r</Data></Data></Element_0>"
                "<Element_2 Type=\"5\"><Data Size=\"1\"><Data>*y\r</Data></Data></Element_2></L></X>");
    SXMLElement g;
    g.StreamFrom(gap);
    EXPECT_TRUE(QYXML::Get(g, "L", read, false));
    // The list still held two items from the earlier read, so a count of 1 also shows that reading
    // replaces the old contents.
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_EQ(read.GetType(0), 4u);
    EXPECT_EQ(BlockText(read.GetHandle(0)), "z");

    // An item without its block is left out; the items after it are kept.
    SString hole("<X><L><Element_0 Type=\"4\"><Data Size=\"1\"><Data>*z\r</Data></Data></Element_0>"
                 "<Element_1 Type=\"9\" />"
                 "<Element_2 Type=\"5\"><Data Size=\"1\"><Data>*y\r</Data></Data></Element_2></L></X>");
    SXMLElement h;
    h.StreamFrom(hole);
    EXPECT_TRUE(QYXML::Get(h, "L", read, false));
    // The item without a block takes no place in the list, so the type 5 item moves from number 2
    // in the text to index 1.
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetType(0), 4u);
    EXPECT_EQ(read.GetType(1), 5u);
    EXPECT_EQ(BlockText(read.GetHandle(1)), "y");
}

TEST(QYXMLForms, ColumnsCountsAndHeadings)
{
    SVColumn c[3]{};
    for (SInt32 i = 0; i < 3; ++i) c[i].tabPosition = static_cast<SInt16>(i + 1);
    Handle h = NewHandle(sizeof c);
    std::memcpy(*h, c, sizeof c);
    // A count of -1 means as many columns as the block holds, 3 here. A count of 2 writes just the
    // first two.
    for (SInt32 n : {-1, 2}) {
        QYXMLElement e(SString("X"), 0);
        e.AddColumns("Cols", h, n);
        EXPECT_EQ(e.GetElementAt(0)->GetElementCount(), n < 0 ? 3 : 2) << n;
    }
    DisposeHandle(h);

    // Longer than a heading can be: of the 70 letters 63 are kept, and the length byte says so.
    std::string longHeading(70, 'h');
    SString text(("<X><Col heading=\"" + longHeading + "\" justification=\"Right\" columnWidth=\"7\"/></X>").c_str());
    SXMLElement e;
    e.StreamFrom(text);
    SVColumn read{};
    EXPECT_TRUE(QYXML::Get(e, "Col", read, true));
    EXPECT_EQ(read.heading[0], 63);
    EXPECT_EQ(read.justification, 2);
    EXPECT_EQ(read.columnWidth, 7);

    // Both stored forms of the justification come back: names and numbers.
    const struct {
        const char* text;
        SInt8 want;
    } kJustifications[] = {{"Left", 0}, {"center", 1}, {"Right", 2}, {"2", 2}, {"-1", -1}, {"Top", 0}};
    // A name in lower case, such as center, is accepted, and digits are read as a number with its
    // sign. An unknown name such as Top ends as 0, the same value as Left.
    for (const auto& c : kJustifications) {
        SString t((std::string("<X><Col justification=\"") + c.text + "\"/></X>").c_str());
        SXMLElement j;
        j.StreamFrom(t);
        SVColumn col{};
        EXPECT_TRUE(QYXML::Get(j, "Col", col, true));
        EXPECT_EQ(col.justification, c.want) << c.text;
    }
}

TEST(QYXMLForms, EmbeddedXMLGivesTheInnerElementOnly)
{
    SString text("<X><F><Formatting a=\"1\"/></F></X>");
    SXMLElement e;
    e.StreamFrom(text);
    SString xml;
    EXPECT_TRUE(QYXML::GetXMLString(e, "F", xml, true));
    // The wrapper F is not part of the result. The inner element is written afresh, which adds the
    // space before the slash and the carriage return.
    EXPECT_EQ(Str(xml), "<Formatting a=\"1\" />\r");
    EXPECT_FALSE(QYXML::GetXMLString(e, "Missing", xml, true));
    // The string held text from the call before, so a missing element must clear it as well as
    // return false.
    EXPECT_EQ(xml.Length(), 0);
}

TEST(QYXMLForms, LayoutRecordDefaultsAreLeftOut)
{
    LayoutInfoRec info;
    QyntelPrefsObject::DefaultLayoutInfo(info);
    SXMLElement e(SString("L"), 0);
    // Adds its attributes to an element that the caller has already named, which is why the tag
    // below is L.
    LayoutInfoToXML(info, e);
    SString text;
    e.StreamTo(text);
    // Some members are written as words, such as Center, Best and Show, and others as numbers. For
    // this record printColumns and recordVersion do not appear, so a reader can get them only from
    // the record it starts with.
    EXPECT_EQ(Str(text),
              "<L batchBodyHeight=\"0\" batchBodyWidth=\"0\" batchPanelArrangement=\"Center\" "
              "batchPanelJustification=\"Best\" singlePageBodyHeight=\"732\" singlePageBodyWidth=\"612\" "
              "batchable=\"0\" pageBreaks=\"Show\" magnification=\"75\" iterator=\"*IterateByNth*\" "
              "discriminator=\"1\" iteratorValue=\"Off\" reportType=\"Default\" />\r");
}

}  // namespace
