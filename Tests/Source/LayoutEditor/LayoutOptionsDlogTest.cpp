// The iteration options dialog of a table: what it offers, what it stores
// on OK in each mode, and the discriminator's text form.
#include "Source/UI/LayoutEditor/FLayout/FLayoutOptionsDlog.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Source/LayoutEditor/OptionsDlogTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Each case goes through JoinDiscriminator and back through SplitDiscriminator, so the escaping
// has to be reversible. The plus inside the keyword "A+B" is written twice and the separator once,
// giving "A++B+C", which splits into "A+B" and "C" again.
TEST(LayoutDiscriminator, KeywordsJoinWithPlusAndADoubledPlusIsLiteral)
{
    const struct {
        std::vector<const char*> keywords;
        const char* text;
    } cases[] = {
        {{}, ""}, {{"Tube"}, "Tube"}, {{"$SRC", "Tube"}, "$SRC+Tube"}, {{"A+B", "C"}, "A++B+C"},
    };
    for (const auto& c : cases) {
        SStringArray keywords;
        // Indexing at the current count appends a new element, which the assignment then fills.
        for (const char* k : c.keywords) *keywords[keywords.GetCount()] = SString(k);
        SString text;
        JoinDiscriminator(keywords, text);
        EXPECT_EQ(Str(text), c.text);
        SStringArray back;
        SplitDiscriminator(text, back);
        // The loop below indexes both arrays with the same i, so unequal counts must end the test
        // here.
        ASSERT_EQ(back.GetCount(), keywords.GetCount()) << c.text;
        for (SInt32 i = 0; i < back.GetCount(); ++i) EXPECT_EQ(Str(*back[i]), Str(*keywords[i]));
    }
    // Empty pieces are dropped.
    SStringArray pieces;
    // The leading and trailing plus enclose nothing and yield no piece. In the run of three, the
    // first two make a literal plus that ends "A+", and the third separates it from "B".
    SplitDiscriminator(SString("+A+++B+"), pieces);
    ASSERT_EQ(pieces.GetCount(), 2);
    EXPECT_EQ(Str(*pieces[0]), "A+");
    EXPECT_EQ(Str(*pieces[1]), "B");
}

namespace {

// Runs the options dialog unattended on one selected table. A test selects the table, queues its
// answers, then constructs the dialog, whose constructor carries the whole exchange; Settings()
// afterwards shows what was stored. Answers must be queued before construction and are used in the
// order queued.
class TableOptionsDlogTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        workspace = std::make_unique<FWorkspace>();
        // The tests pick these keywords by name in the dialog's menus, so renaming one here breaks
        // those choices.
        for (const char* name : {"a.fcs", "b.fcs"})
            wssample::AddBareSample(*workspace, name, {{"$DATE", "1-1-2020"}, {"TUBE", "1"}, {"PANEL", "T"}},
                                    wssample::kBareSampleListKeywords);
        editor = workspace->GetTableEditor();
    }
    void TearDown() override
    {
        workspace.reset();
        AnsweredDialogsTest::TearDown();
    }
    void SelectTable(const char* xml)
    {
        SXMLElement table;
        ASSERT_TRUE(ParseTableXMLText(table, SString(xml)));
        // Clears the old selection first, so that the new record is the only one selected.
        editor->SelectNone();
        editor->SetSelected(editor->MakeRecordFromXML(&table));
    }
    // Joins iterator, discriminator and group with bars; the summary is fetched but left out. In
    // Every Nth mode the discriminator place holds N, as in "*IterateByNth*|3|", where the group
    // is empty.
    std::string Settings()
    {
        SString iterator, discriminator, group, summary;
        editor->GetAdditionalTableInformation(iterator, discriminator, group, summary);
        return Str(iterator) + "|" + Str(discriminator) + "|" + Str(group);
    }
    static StDialogHandler::AnswerFunc Act(std::function<void(LWindow&)> act, MessageT message)
    {
        return optionsdlog::Act(std::move(act), message);
    }
    static void Choose(LWindow& d, PaneIDT id, const char* text) { optionsdlog::Choose(d, id, text); }
    static void Radio(LWindow& d, bool nth)
    {
        // Sets both buttons explicitly, so exactly one is on whatever the state before.
        dynamic_cast<LControl*>(d.FindPaneByID('INth'))->SetValue(nth ? 1 : 0);
        dynamic_cast<LControl*>(d.FindPaneByID('IKey'))->SetValue(nth ? 0 : 1);
    }
    std::unique_ptr<FWorkspace> workspace;
    // Borrowed from the workspace, so it must not be used once TearDown has reset that.
    FTableEditor* editor = nullptr;
};

}  // namespace

TEST_F(TableOptionsDlogTest, EveryNthIsAlwaysStored)
{
    SelectTable("<Table name=\"T\" />");
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            // Every Nth is chosen and N shown; the keyword controls wait.
            EXPECT_EQ(dynamic_cast<LControl*>(d.FindPaneByID('INth'))->GetValue(), 1);
            EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Numb'))->GetText(), "1");
            EXPECT_FALSE(d.FindPaneByID('KGrp')->IsEnabled());
            dynamic_cast<LEditField*>(d.FindPaneByID('Numb'))->SetText("3");
        },
        'Okay'));
    FLayoutOptionsDlog dialog(editor);
    EXPECT_EQ(Settings(), "*IterateByNth*|3|");
}

TEST_F(TableOptionsDlogTest, KeywordIterationStoresTheKeywordItsMatchesAndTheGroup)
{
    SelectTable("<Table name=\"T\" />");
    // A 'Disc' answer picks one keyword and leaves the dialog open, so two keywords take two
    // answers before the one with 'Okay'.
    StDialogHandler::PrepareAnswer(Act([](LWindow& d) { Choose(d, 'Disc', "TUBE"); }, 'Disc'));
    StDialogHandler::PrepareAnswer(Act([](LWindow& d) { Choose(d, 'Disc', "PANEL"); }, 'Disc'));
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            // The caption lists the chosen keywords in list order.
            Str255 caption;
            d.FindPaneByID('CurD')->GetDescriptor(caption);
            EXPECT_EQ(PStr(caption), "PANEL+TUBE");
            // A table without stored iteration settings opens in Every Nth mode, so the test has
            // to switch to keyword mode itself.
            Radio(d, false);
            Choose(d, 'Keyw', "$DATE");
            Choose(d, 'Grop', "All Samples");
        },
        'Okay'));
    FLayoutOptionsDlog dialog(editor);
    EXPECT_EQ(Settings(), "$DATE|PANEL+TUBE|All Samples");
}

TEST_F(TableOptionsDlogTest, NothingChangedOrCancelledStoresNothing)
{
    // The lower-case "$date" and "all samples" differ from the menu spellings on purpose: a
    // rewrite of the settings would show up as "$DATE" and "All Samples", as it does in the Select
    // None case.
    const char* table = "<Table name=\"K\" iterator=\"$date\" discriminator=\"TUBE\" iterationGroup=\"all samples\" />";
    const struct {
        const char* what;
        std::function<void(LWindow&)> act;
        MessageT answer;
        const char* settings;
    } cases[] = {
        // Compared without regard to case: unchanged.
        {"OK without change", [](LWindow&) {}, 'Okay', "$date|TUBE|all samples"},
        {"Cancel after choices", [](LWindow& d) { Radio(d, true); }, 'Cncl', "$date|TUBE|all samples"},
        {"Select None", [](LWindow& d) { Choose(d, 'Disc', "Select None"); }, 'Disc', "$DATE||All Samples"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the table of the previous case, so each case starts from a single fresh record.
        editor->SelectNone();
        while (editor->CountVisibleElements() > 0) editor->DeleteRecord(0);
        SelectTable(table);
        StDialogHandler::PrepareAnswer(Act(c.act, c.answer));
        // Select None does not close the dialog, so a plain OK must follow to store the change.
        if (c.answer == 'Disc') StDialogHandler::PrepareAnswer('Okay');
        FLayoutOptionsDlog dialog(editor);
        EXPECT_EQ(Settings(), c.settings);
    }
}
