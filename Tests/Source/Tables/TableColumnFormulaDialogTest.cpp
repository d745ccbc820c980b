// The formula dialog of a table column: which columns a formula may refer
// to, what the two pop-ups insert, and the column that Create and Cancel
// leave behind, for new and for existing formula columns.
#include "Platform/PowerPlant/LTextEditView.h"
#include "Source/UI/Tables/FTableColumnDialogs.h"
#include "Tests/Source/Tables/TableDialogTestSupport.h"

using namespace tabledlgtest;

namespace {

std::string FormulaKeywordXML(const char* name)
{
    return std::string("<Column valueType=\"Keyword\" keyword=\"K\" name=\"") + name + "\"/>";
}

// A formula column; refersTo names the column its expression refers to.
std::string FormulaXML(const char* name, const char* refersTo = nullptr)
{
    std::string xml = std::string("<Column valueType=\"Formula\" name=\"") + name + "\"";
    if (refersTo != nullptr) xml += std::string(" expression=\"&lt;Column &quot;") + refersTo + "&quot;&gt; + 1\"";
    return xml + "/>";
}

std::string EditText(LWindow& d)
{
    auto* view = dynamic_cast<LTextEditView*>(d.FindPaneByID('Edit'));
    return view != nullptr ? view->GetText() : std::string("(no view)");
}

class TableColumnFormulaDialogTest : public TableDialogFixture {
protected:
    std::string XMLOf(SInt32 row)
    {
        SString text;
        Column(row)->StreamTo(text);
        return Str(text);
    }
};

}  // namespace

// A formula may refer to the uniquely named columns that do not depend on
// it, directly or through other formulas.
TEST_F(TableColumnFormulaDialogTest, OffersOnlyColumnsThatMakeNoCycle)
{
    struct Case {
        const char* what;
        std::vector<std::string> columns;
        SInt32 edited;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"A refers to B, B to C: editing C offers neither",
         {FormulaXML("A", "B"), FormulaXML("B", "C"), FormulaXML("C"), FormulaKeywordXML("D")},
         2,
         {"Choose...", "D"}},
        {"editing A offers what A may reach",
         {FormulaXML("A", "B"), FormulaXML("B", "C"), FormulaXML("C"), FormulaKeywordXML("D")},
         0,
         {"Choose...", "B", "C", "D"}},
        {"two columns of one name are offered by neither",
         {FormulaKeywordXML("X"), FormulaKeywordXML("X"), FormulaKeywordXML("Z"), FormulaXML("F")},
         3,
         {"Choose...", "Z"}},
        {"unnamed columns are not offered",
         {"<Column valueType=\"Keyword\" keyword=\"K\"/>", FormulaKeywordXML("Named"), FormulaXML("F")},
         2,
         {"Choose...", "Named"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.Clear();
        for (const std::string& xml : c.columns) Add(xml);
        Look([&](LWindow& d) { EXPECT_EQ(MenuItems(d, 'Colm'), c.offered); });
        Press('Cncl');
        EXPECT_FALSE(EditTableColumnFormula(list.get(), c.edited, nullptr, nullptr));
    }
}

// The formula command on a table without columns: the new row comes and
// goes again, with the notice that formulas need named columns.
TEST_F(TableColumnFormulaDialogTest, WithoutColumnsToReferToTheNewRowIsRemovedAgain)
{
    list->InsertFormula(-1);
    EXPECT_EQ(list->CountRows(), 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("Formulas can only refer to Table Columns", 0), 0u);

    // A column that refers to the edited one is no candidate either.
    data.Clear();
    Add(FormulaXML("A", "B"));
    Add(FormulaXML("B"));
    TheNotificationDouble().Reset();
    EXPECT_FALSE(EditTableColumnFormula(list.get(), 1, nullptr, nullptr));
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

// The column pop-up inserts a quoted reference (inner quotes doubled), a
// heading of the function pop-up inserts nothing, a function its call; both
// pop-ups return to their first item.
TEST_F(TableColumnFormulaDialogTest, ThePopupsInsertReferencesAndFunctions)
{
    Add("<Column valueType=\"Keyword\" keyword=\"K\" name=\"Say &quot;hi&quot;\"/>");
    Add(FormulaXML("F"));
    Look([](LWindow& d) { PaneOf<LTextEditView>(d, 'Edit')->SetText(""); });
    SetValue('Colm', 2);
    Look([](LWindow& d) {
        EXPECT_EQ(EditText(d), "<Column \"Say \"\"hi\"\"\">");
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'Colm')->GetValue(), 1);
        Screenshot(d, "table_formula_4215.png");
        PaneOf<LTextEditView>(d, 'Edit')->SetText("");
    });
    // The first heading of the function pop-up, then the item after it.
    long heading = 0;
    Look([&](LWindow& d) {
        const std::vector<std::string> items = MenuItems(d, 'FxnP');
        for (size_t i = 0; i < items.size() && heading == 0; ++i)
            if (!items[i].empty() && items[i][0] == '[') heading = long(i + 1);
        ASSERT_GT(heading, 1);
        PaneOf<SPopupMenu>(d, 'FxnP')->SetValue(heading);
    });
    Look([&](LWindow& d) {
        EXPECT_EQ(EditText(d), "");
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'FxnP')->GetValue(), 1);
        PaneOf<SPopupMenu>(d, 'FxnP')->SetValue(heading + 1);
    });
    Look([&](LWindow& d) {
        SString item;
        PaneOf<SPopupMenu>(d, 'FxnP')->GetMenuItemText(SInt16(heading + 1), item);
        const std::string name = Str(item).substr(0, Str(item).find(' '));
        EXPECT_NE(EditText(d).find(name), std::string::npos) << EditText(d);
        EXPECT_EQ(PaneOf<SPopupMenu>(d, 'FxnP')->GetValue(), 1);
    });
    Press('Cncl');
    list->InsertFormula(1);
}

// A new formula proposes a name by its row; Create stores name, expression
// as typed and the blank-input switch, and reports the change.
TEST_F(TableColumnFormulaDialogTest, CreateStoresTheNewFormula)
{
    for (const char* name : {"A", "B", "C", "D"}) Add(FormulaKeywordXML(name));
    data.SetSelected(1);
    Editor()->SetDirty(false);
    Look([](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'FNam'), "Formula: Column 5");
        EXPECT_EQ(PaneOf<LControl>(d, 'Blnk')->GetValue(), 1);
        PaneOf<LTextEditView>(d, 'Edit')->SetText("<Column \"A\"> / (0");
        PaneOf<LControl>(d, 'Blnk')->SetValue(0);
    });
    SetField('FNam', "Ratio");
    Press('Cre8');
    list->InsertFormula(-1);  // row 1 is a keyword: a new formula is made

    ASSERT_EQ(list->CountRows(), 5);
    EXPECT_EQ(Attribute(4, XMLAttr_TE_CO_ValueType), "Formula");
    EXPECT_EQ(Attribute(4, XMLAttr_TE_CO_Name), "Ratio");
    EXPECT_EQ(Attribute(4, XMLAttr_TE_CO_FormulaExpression), "<Column \"A\"> / (0");
    EXPECT_EQ(Attribute(4, XMLAttr_TE_CO_BlankInputIsError), "0");
    EXPECT_TRUE(Editor()->IsDirty());
    EXPECT_FALSE(data.TestSelected(1));

    // Editing it again: the switch back on removes the attribute; the two
    // result strings receive what was stored.
    Look([](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'FNam'), "Ratio");
        EXPECT_EQ(PaneOf<LControl>(d, 'Blnk')->GetValue(), 0);
        PaneOf<LControl>(d, 'Blnk')->SetValue(1);
    });
    Press('Cre8');
    SString expression, name;
    EXPECT_TRUE(EditTableColumnFormula(list.get(), 4, &expression, &name));
    EXPECT_EQ(Str(expression), "<Column \"A\"> / (0");
    EXPECT_EQ(Str(name), "Ratio");
    EXPECT_FALSE(HasAttribute(4, XMLAttr_TE_CO_BlankInputIsError));
}

// Cancel removes a formula just made, and leaves an existing one untouched.
TEST_F(TableColumnFormulaDialogTest, CancelRemovesANewFormulaAndKeepsAnOldOne)
{
    Add(FormulaKeywordXML("A"));
    Add(FormulaXML("F", "A"));
    const std::string before = XMLOf(1);

    SetField('FNam', "G");
    Press('Cncl');
    list->InsertFormula(-1);
    EXPECT_EQ(list->CountRows(), 2);

    SetField('FNam', "G");
    Look([](LWindow& d) { PaneOf<LTextEditView>(d, 'Edit')->SetText("2"); });
    Press('FHlp');
    Press('Cncl');
    list->InsertFormula(1);
    EXPECT_EQ(list->CountRows(), 2);
    EXPECT_EQ(XMLOf(1), before);
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_NE(TheURLOpenDouble().opened[0].find("html/functions.html"), std::string::npos);
}
