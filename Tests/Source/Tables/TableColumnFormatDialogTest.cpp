// The formatting dialog of a table column, driven as a person would: what it
// shows of a column, how the fields follow the comparators, and the column
// XML that Apply and Apply to All write.
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LView.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Tests/Source/Tables/TableDialogTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"

using namespace tabledlgtest;

namespace {

const char* const kFormatTwoSpecs =
    "<Column valueType=\"Statistic\" subset=\"Lymphocytes\" statistic=\"Median\" parameter=\"FL1-H\" name=\"Md\">"
    "<Formatting>"
    "<Specification BasisValue=\"TScore\" comparator=\"Greater\" firstValue=\"2.5\" useBold=\"1\"/>"
    "<Specification comparator=\"Between\" firstValue=\"10\" secondValue=\"20\" useItalic=\"1\"/>"
    "</Formatting></Column>";

std::string FormatColumnWith(const std::string& specs)
{
    return "<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"File\"><Formatting>" + specs +
           "</Formatting></Column>";
}

class TableColumnFormatDialogTest : public TableDialogFixture {};

}  // namespace

// What the dialog shows of each kind of column, and which of its buttons.
TEST_F(TableColumnFormatDialogTest, ShowsWhatTheColumnHoldsAndOffersItsOwnEditor)
{
    struct Case {
        const char* what;
        std::string xml;
        const char* type;
        const char* value;
        const char* name;
        bool formulaButton;
        bool keywordButton;
        bool controlEnabled;
    };
    const Case cases[] = {
        {"statistic", kFormatTwoSpecs, "Statistic", "Lymphocytes: Median FL1-H", "Md", false, false, true},
        {"keyword", "<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"File\" control=\"1\"/>", "Keyword", "$FIL",
         "File", false, true, true},
        {"keyword in lower case has no keyword button",
         "<Column valueType=\"keyword\" keyword=\"$FIL\" name=\"File\"/>", "keyword", "$FIL", "File", false, false,
         true},
        {"formula", "<Column valueType=\"Formula\" expression=\"1+2\" name=\"F\"/>", "Formula", "Formula: 1+2", "F",
         true, false, false},
        {"attribute", "<Column valueType=\"Attribute\" subset=\"Ungated\" attribute=\"Comment\" name=\"C\"/>",
         "Attribute", "Ungated: Comment", "C", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.Clear();
        Add(c.xml);
        Look([&](LWindow& d) {
            EXPECT_EQ(CaptionOf(d, 'Type'), c.type);
            EXPECT_EQ(CaptionOf(d, 'Valu'), c.value);
            EXPECT_EQ(FieldText(d, 'CNam'), c.name);
            EXPECT_EQ(PaneOf<LPane>(d, 'NFrm')->IsVisible(), c.formulaButton);
            EXPECT_EQ(PaneOf<LPane>(d, 'NKey')->IsVisible(), c.keywordButton);
            EXPECT_EQ(PaneOf<LPane>(d, 'Ctrl')->IsEnabled(), c.controlEnabled);
        });
        Press('Canc');
        list->EditAttributes(0);
    }
}

// A column without formatting opens with the user's default (here the
// factory one: two T-score conditions) and carries it once applied.
TEST_F(TableColumnFormatDialogTest, AColumnWithoutFormattingOpensWithTheDefaultAndKeepsItOnApply)
{
    Add("<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"File\"/>");
    Look([](LWindow& d) {
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VTp1')->GetValue(), 2);
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VCm1')->GetValue(), 9);
        EXPECT_EQ(FieldText(d, 'VL11'), "-2");
        EXPECT_EQ(FieldText(d, 'VL21'), "2");
        EXPECT_EQ(PaneOf<LControl>(d, 'Bld1')->GetValue(), 1);
        EXPECT_EQ(PaneOf<LControl>(d, 'Ita1')->GetValue(), 1);
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VCm2')->GetValue(), 9);
        EXPECT_EQ(FieldText(d, 'VL12'), "-1");
        EXPECT_EQ(PaneOf<LControl>(d, 'Ita2')->GetValue(), 0);
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VCm3')->GetValue(), 1);
    });
    // A condition without a stored one starts plain: black text, no fill.
    SetValue('VCm3', 3);
    Press('Appl');
    list->EditAttributes(0);

    const std::vector<std::string> specs = Specifications(0);
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_EQ(specs[2], "BasisValue=BasisValue comparator=NotEqual firstValue=-1 secondValue=1");
    const std::string first = "BasisValue=TScore comparator=NotBetween firstValue=-2 secondValue=2 useBold=1 useItalic=1";
    EXPECT_EQ(specs[0].substr(0, first.size()), first);
    EXPECT_NE(specs[0].find("textColor="), std::string::npos);
    EXPECT_EQ(specs[1], "BasisValue=TScore comparator=NotBetween firstValue=-1 secondValue=1 useBold=1");
}

// How stored conditions read back into the dialog's fields.
TEST_F(TableColumnFormatDialogTest, StoredConditionsReadBackIntoTheFields)
{
    struct Case {
        const char* what;
        const char* spec;
        SInt32 basis;
        SInt32 comparator;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"all defaults", "<Specification/>", 1, 2, "-1", "1"},
        {"T score in lower case", "<Specification BasisValue=\"tscore\" comparator=\"Less\"/>", 2, 6, "-1", "1"},
        {"comparator in other case", "<Specification comparator=\"notbetween\"/>", 1, 9, "-1", "1"},
        {"misspelt comparator is Equal", "<Specification comparator=\"Greatr\" firstValue=\"3\"/>", 1, 2, "3", "1"},
        {"six significant figures", "<Specification comparator=\"Between\" firstValue=\"0.123456789\" "
                                    "secondValue=\"123456789\"/>",
         1, 8, "0.123457", "1.23457e8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.Clear();
        Add(FormatColumnWith(c.spec));
        Look([&](LWindow& d) {
            EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VTp1')->GetValue(), c.basis);
            EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VCm1')->GetValue(), c.comparator);
            EXPECT_EQ(FieldText(d, 'VL11'), c.first);
            EXPECT_EQ(FieldText(d, 'VL21'), c.second);
        });
        Press('Canc');
        list->EditAttributes(0);
    }
}

// Conditions left at "no condition" are dropped and the rest close up; a
// fifth stored specification does not survive; text that is no number is 0.
TEST_F(TableColumnFormatDialogTest, ApplyWritesTheSetConditionsInOrder)
{
    Add(FormatColumnWith("<Specification comparator=\"Equal\" firstValue=\"1\"/>"
                         "<Specification comparator=\"Equal\" firstValue=\"2\"/>"
                         "<Specification comparator=\"Equal\" firstValue=\"3\"/>"
                         "<Specification comparator=\"Equal\" firstValue=\"4\"/>"
                         "<Specification comparator=\"Equal\" firstValue=\"5\"/>"));
    SetValue('VCm2', 1);
    SetValue('VCm4', 1);
    SetValue('VCm3', 4);  // Greater
    SetValue('VTp3', 2);
    SetField('VL13', "abc");
    SetValue('Bld3', 1);
    Press('Appl');
    list->EditAttributes(0);
    EXPECT_EQ(Specifications(0), (std::vector<std::string>{
                                     "BasisValue=BasisValue comparator=Equal firstValue=1 secondValue=1",
                                     "BasisValue=TScore comparator=Greater firstValue=0 secondValue=1 useBold=1"}));

    // Reopened, they are conditions 1 and 2.
    Look([](LWindow& d) {
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VCm1')->GetValue(), 2);
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VCm2')->GetValue(), 4);
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VTp2')->GetValue(), 2);
        EXPECT_EQ(PaneOf<LControl>(d, 'Bld2')->GetValue(), 1);
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VCm3')->GetValue(), 1);
    });
    Press('Canc');
    list->EditAttributes(0);
}

// Two-value comparators show "and" and the second field beside a narrowed
// first; one-value comparators stretch the first to the second's right edge.
TEST_F(TableColumnFormatDialogTest, TheFirstFieldWidensWhenOneValueIsCompared)
{
    Add(kFormatTwoSpecs);
    struct Geometry {
        SInt16 width = 0;
        SInt32 left = 0;
    };
    auto geometryOf = [](LWindow& d, PaneIDT id) {
        SDimension16 size;
        SPoint32 at;
        PaneOf<LPane>(d, id)->GetFrameSize(size);
        PaneOf<LPane>(d, id)->GetFrameLocation(at);
        return Geometry{size.width, at.h};
    };
    Look([&](LWindow& d) {
        // Condition 1 compares one value (Greater), condition 2 two (Between).
        const Geometry first1 = geometryOf(d, 'VL11');
        const Geometry first2 = geometryOf(d, 'VL12');
        const Geometry second2 = geometryOf(d, 'VL22');
        EXPECT_FALSE(PaneOf<LPane>(d, 'And1')->IsVisible());
        EXPECT_FALSE(PaneOf<LPane>(d, 'VL21')->IsVisible());
        EXPECT_TRUE(PaneOf<LPane>(d, 'And2')->IsVisible());
        EXPECT_TRUE(PaneOf<LPane>(d, 'VL22')->IsVisible());
        EXPECT_EQ(first1.left + first1.width, second2.left + second2.width);
        EXPECT_LT(first2.width, first1.width);
    });
    SetValue('VCm2', 4);  // Greater
    SetValue('VCm1', 8);  // Between
    Look([&](LWindow& d) {
        const Geometry first1 = geometryOf(d, 'VL11');
        const Geometry first2 = geometryOf(d, 'VL12');
        const Geometry second1 = geometryOf(d, 'VL21');
        EXPECT_TRUE(PaneOf<LPane>(d, 'And1')->IsVisible());
        EXPECT_TRUE(PaneOf<LPane>(d, 'VL21')->IsVisible());
        EXPECT_FALSE(PaneOf<LPane>(d, 'And2')->IsVisible());
        EXPECT_FALSE(PaneOf<LPane>(d, 'VL22')->IsVisible());
        EXPECT_EQ(first2.left + first2.width, second1.left + second1.width);
        EXPECT_LT(first1.width, first2.width);
        Screenshot(d, "table_column_formatting_4216.png");
    });
    Press('Canc');
    list->EditAttributes(0);
}

// Apply to All gives every column the formats; the name, hidden, control
// and significant figures belong to the edited column alone. The change is
// reported, so the workspace knows it must be saved.
TEST_F(TableColumnFormatDialogTest, ApplyToAllFormatsEveryColumnButHidesOnlyTheEditedOne)
{
    Add("<Column valueType=\"Keyword\" keyword=\"A\" name=\"A\"/>");
    Add("<Column valueType=\"Keyword\" keyword=\"B\" name=\"B\" hidden=\"1\"/>");
    Add("<Column valueType=\"Keyword\" keyword=\"C\" name=\"C\"/>");
    data.SetSelected(1);
    SetValue('Hide', 1);
    Look([](LWindow& d) { EXPECT_FALSE(PaneOf<LPane>(d, 'Form')->IsEnabled()); });
    SetValue('Ctrl', 1);
    SetField('SgFg', "4");
    SetField('CNam', "Renamed");
    SetValue('VCm1', 2);
    SetValue('VCm2', 1);
    Press('AppA');
    list->EditAttributes(-1);

    const std::string one = "BasisValue=TScore comparator=Equal firstValue=-2 secondValue=2 useBold=1 useItalic=1";
    for (SInt32 row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const std::vector<std::string> specs = Specifications(row);
        ASSERT_EQ(specs.size(), 1u);
        EXPECT_EQ(specs[0].substr(0, one.size()), one);
    }
    EXPECT_EQ(Attribute(1, XMLAttr_TE_CO_Name), "Renamed");
    EXPECT_EQ(Attribute(1, XMLAttr_TE_CO_Hidden), "1");
    EXPECT_EQ(Attribute(1, XMLAttr_TE_CO_Control), "1");
    EXPECT_EQ(Attribute(1, XMLAttr_TE_CO_SigFigs), "4");
    for (SInt32 row : {0, 2}) {
        EXPECT_FALSE(HasAttribute(row, XMLAttr_TE_CO_Hidden));
        EXPECT_FALSE(HasAttribute(row, XMLAttr_TE_CO_Control));
        EXPECT_FALSE(HasAttribute(row, XMLAttr_TE_CO_SigFigs));
    }
    EXPECT_TRUE(Editor()->IsDirty());
}

// Attributes at their defaults are removed, an empty name keeps the old one,
// and Cancel leaves the column and the workspace as they were.
TEST_F(TableColumnFormatDialogTest, DefaultsAreRemovedAndCancelWritesNothing)
{
    Add("<Column valueType=\"Keyword\" keyword=\"A\" name=\"A\" hidden=\"1\" control=\"1\" "
        "signficantFigures=\"3\"/>");
    SString before;
    Column(0)->StreamTo(before);
    Editor()->SetDirty(false);

    SetValue('Hide', 0);
    SetField('CNam', "Lost");
    Press('Canc');
    list->EditAttributes(0);
    SString after;
    Column(0)->StreamTo(after);
    EXPECT_EQ(Str(after), Str(before));
    EXPECT_FALSE(Editor()->IsDirty());

    SetValue('Hide', 0);
    SetValue('Ctrl', 0);
    SetField('SgFg', "0");
    SetField('CNam', "");
    Press('Appl');
    list->EditAttributes(0);
    EXPECT_FALSE(HasAttribute(0, XMLAttr_TE_CO_Hidden));
    EXPECT_FALSE(HasAttribute(0, XMLAttr_TE_CO_Control));
    EXPECT_FALSE(HasAttribute(0, XMLAttr_TE_CO_SigFigs));
    EXPECT_EQ(Attribute(0, XMLAttr_TE_CO_Name), "A");
}

// "Use these formats for new columns" keeps the written formatting as the
// user's default; colours other than the defaults are written.
TEST_F(TableColumnFormatDialogTest, KeepingTheFormatsMakesThemTheDefault)
{
    ScopedAppPreferences prefs;
    prefs.Set(TE_DefaultColumnFormatting);
    Add(kFormatTwoSpecs);
    SetValue('VCm2', 1);
    Look([](LWindow& d) {
        PaneOf<SPopUpColorPalette>(d, 'BCl1')->SetColor(RGBColor{0xFFFF, 0, 0});
        PaneOf<SPopUpColorPalette>(d, 'TCl1')->SetColor(RGBColor{0, 0, 0});
    });
    SetValue('Pref', 1);
    Press('Appl');
    list->EditAttributes(0);

    const std::vector<std::string> specs = Specifications(0);
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].find("textColor="), std::string::npos);
    EXPECT_NE(specs[0].find("backgroundColor="), std::string::npos);
    const std::string stored = Str(
        PreferenceOrFactory(workspace->WorkspacePreferences(), TE_DefaultColumnFormatting).TE_DefaultColumnFormatting);
    EXPECT_NE(stored.find("backgroundColor"), std::string::npos) << stored;

    // A column without formatting now opens with the kept formats.
    Add("<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"File\"/>");
    Look([](LWindow& d) {
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VTp1')->GetValue(), 2);
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VCm1')->GetValue(), 4);
        EXPECT_EQ(FieldText(d, 'VL11'), "2.5");
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'VCm2')->GetValue(), 1);
    });
    Press('Canc');
    list->EditAttributes(1);
}

// The keyword button without any sample in the workspace closes the dialog
// at once: nothing of what was typed is applied.
TEST_F(TableColumnFormatDialogTest, ChoosingAKeywordWithoutSamplesClosesTheDialog)
{
    Add("<Column valueType=\"Keyword\" keyword=\"A\" name=\"A\"/>");
    SetField('CNam', "Typed");
    Press('NKey');
    list->EditAttributes(0);
    EXPECT_EQ(Attribute(0, XMLAttr_TE_CO_Name), "A");
    EXPECT_EQ(Column(0)->GetFirstElement(XMLElem_TE_CO_Formatting), nullptr);
}

// A keyword chosen through the keyword button is stored at once, with the
// sample it was taken from, even when the dialog is then cancelled; the
// column's name changes only on Apply.
TEST_F(TableColumnFormatDialogTest, AChosenKeywordIsStoredAtOnce)
{
    FSample* sample = wssample::AddBareSample(*workspace, "A", {{"OPERATOR", "Ann"}});
    ASSERT_GT(SInt32(workspace->GetAllSamplesGroup()->GetSampleList()->GetCount()), 0);
    Add("<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"File\"/>");
    Editor()->SetDirty(false);
    Press('NKey');
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'))->SetRowSelected(0, true, false);
        return MessageT('Okay');
    });
    Look([](LWindow& d) {
        EXPECT_EQ(CaptionOf(d, 'Valu'), "OPERATOR");
        EXPECT_EQ(FieldText(d, 'CNam'), "OPERATOR");
    });
    Press('Canc');
    list->EditAttributes(0);

    EXPECT_EQ(Attribute(0, XMLAttr_TE_CO_KeywordName), "OPERATOR");
    EXPECT_EQ(Attribute(0, XMLAttr_TE_CO_Name), "File");
    SampleIDT stored{};
    EXPECT_TRUE(stored.StreamFromXML(XMLElem_TE_CO_Sample, Column(0).get()));
    EXPECT_EQ(stored.sampleID, sample->GetSampleID().sampleID);
    EXPECT_NE(stored.sampleID, 0u);
    EXPECT_TRUE(Editor()->IsDirty());
}

// The formula button runs the formula dialog on the column: what it
// creates is stored at once and shown; Apply then keeps the shown name.
TEST_F(TableColumnFormatDialogTest, TheFormulaButtonEditsTheFormulaAtOnce)
{
    Add("<Column valueType=\"Keyword\" keyword=\"K\" name=\"K\"/>");
    Add("<Column valueType=\"Formula\" expression=\"1\" name=\"F\"/>");
    Press('NFrm');
    SetField('FNam', "Twice");
    Look([](LWindow& d) { dynamic_cast<LTextEditView*>(d.FindPaneByID('Edit'))->SetText("2 * <Column \"K\">"); });
    Press('Cre8');
    Look([](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'CNam'), "Twice");
        EXPECT_EQ(CaptionOf(d, 'Valu'), "2 * <Column \"K\">");
    });
    Press('Canc');
    list->EditAttributes(1);
    EXPECT_EQ(Attribute(1, XMLAttr_TE_CO_FormulaExpression), "2 * <Column \"K\">");
    EXPECT_EQ(Attribute(1, XMLAttr_TE_CO_Name), "Twice");
}

// Help opens its page and the dialog stays; nothing selected opens nothing.
TEST_F(TableColumnFormatDialogTest, HelpKeepsTheDialogAndNoSelectionOpensNothing)
{
    Add(kFormatTwoSpecs);
    list->EditAttributes(-1);  // no prepared answer: no dialog may open

    Press('Help');
    Press('Canc');
    list->EditAttributes(0);
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_NE(TheURLOpenDouble().opened[0].find("html/defineattributes.html"), std::string::npos);
}
