// The layout's iteration options dialog, opened by the editor's options
// command: what it shows for the layout, and what OK writes to the layout
// record (iteration, matching keywords, group, batch mode).
#include "Source/UI/LayoutEditor/FLayout/FLayoutOptionsDlog.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Tests/Source/LayoutEditor/LayoutEditorWindowFixture.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Source/LayoutEditor/OptionsDlogTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

// Each test puts an iteration on the layout with Iterate, queues answers for the dialog, sends the
// editor 'Optn' and compares Record() with one four-part string. The answers have to be queued
// before the command, because the dialog takes them while ObeyCommand runs.
class LayoutOptionsDlogTest : public layouteditorwindow::LayoutEditorWorkspaceTest {
protected:
    void SetUp() override
    {
        LayoutEditorWorkspaceTest::SetUp();
        // Prepared answers are static state of StDialogHandler, so leftovers from another test
        // could be taken by this test's first dialog.
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        // These three keywords are the ones the tests choose from. GONE, used further down, must
        // stay out of this list.
        for (const char* name : {"a.fcs", "b.fcs"})
            wssample::AddBareSample(*workspace, name, {{"$DATE", "1-1-2020"}, {"TUBE", "1"}, {"PANEL", "T"}},
                                    wssample::kBareSampleListKeywords);
        AddLayout("Page");
        editor->SetSelected(0);
        ASSERT_TRUE(editor->EnsureWindows());
        ASSERT_TRUE(workspace->ObeyCommand(2027, nullptr));
        view = editor->GetLayoutView();
        // Iterate dereferences the view without a check, so a null one has to stop the test here.
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        // A count above zero means that a dialog took fewer rounds than the test planned. The
        // check comes before the clear, which would hide that.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        LayoutEditorWorkspaceTest::TearDown();
    }
    // The page's iteration as the editor holds it.
    void Iterate(const char* attribute, const char* discriminator, const char* group, bool batch)
    {
        editor->SetDiscriminator(SString(discriminator));
        editor->SetIterationAttribute(SString(attribute));
        // The group goes in through the whole record: read it, change one field, write it back, so
        // the other fields keep their values.
        LayoutInfoRec info{};
        view->GetLayoutInfo(info);
        info.SetGroupName(SString(group));
        view->SetLayoutInfo(info);
        editor->SetBatchFlag(batch);
    }
    // The stored layout record: iterator|discriminator|group|batch.
    std::string Record()
    {
        // The record is brought up to date before the XML is taken from it.
        editor->UpdateRecord(false);
        std::unique_ptr<SXMLElement> layout(editor->GetLayoutAsXML(0));
        EXPECT_NE(layout, nullptr);
        if (layout == nullptr) return "";
        // The returned element may be the layout itself or a parent that holds it, and both are
        // accepted.
        SXMLElement* page = layout->GetName().IsEqual(SStringSt(XMLElem_LE_Layout))
                                ? layout.get()
                                : layout->GetFirstElement(XMLElem_LE_Layout);
        EXPECT_NE(page, nullptr);
        if (page == nullptr) return "";
        SString iterator, discriminator, group;
        // The empty default makes an absent attribute and an empty one look the same in the
        // result.
        page->GetAttributeValue("iterator", iterator, "");
        page->GetAttributeValue("discriminator", discriminator, "");
        page->GetAttributeValue("group", group, "");
        // The batch part is the editor's flag and not an attribute of the element.
        return Str(iterator) + "|" + Str(discriminator) + "|" + Str(group) + "|" +
               (editor->GetBatchFlag() ? "batch" : "single");
    }
    // The act runs on the open dialog first, then the message is its answer. 'Disc' reports a menu
    // choice and leaves the dialog open for the next answer, while 'Okay' and 'Cncl' end it.
    static StDialogHandler::AnswerFunc Act(std::function<void(LWindow&)> act, MessageT message)
    {
        return optionsdlog::Act(std::move(act), message);
    }
    static void Choose(LWindow& d, PaneIDT id, const char* text) { optionsdlog::Choose(d, id, text); }
    static std::string Caption(LWindow& d)
    {
        Str255 caption;
        d.FindPaneByID('CurD')->GetDescriptor(caption);
        return PStr(caption);
    }
    // Gives null when there is no such pane or it is not an LControl.
    static LControl* Control(LWindow& d, PaneIDT id) { return dynamic_cast<LControl*>(d.FindPaneByID(id)); }

    FLayoutView* view = nullptr;
};

}  // namespace

TEST_F(LayoutOptionsDlogTest, KeywordChoicesAndBatchModeGoToTheLayoutRecord)
{
    Iterate("$DATE", "", "", false);
    const std::string shot = (ScreenshotDir() / "iteration-options-dialog.png").string();
    // Three answers serve one dialog, so the choices add up. TUBE is chosen before PANEL, yet the
    // caption reads PANEL+TUBE: the text does not follow the order of choosing.
    StDialogHandler::PrepareAnswer(Act([](LWindow& d) { Choose(d, 'Disc', "TUBE"); }, 'Disc'));
    StDialogHandler::PrepareAnswer(Act([](LWindow& d) { Choose(d, 'Disc', "PANEL"); }, 'Disc'));
    StDialogHandler::PrepareAnswer(Act(
        [shot](LWindow& d) {
            EXPECT_EQ(Caption(d), "PANEL+TUBE");
            // A keyword iteration opens with the keyword button on and the group for Nth disabled.
            EXPECT_EQ(Control(d, 'IKey')->GetValue(), 1);
            EXPECT_EQ(Control(d, 'Btch')->GetValue(), 0);
            EXPECT_FALSE(d.FindPaneByID('NGrp')->IsEnabled());
            // Chosen keywords carry the bullet; the popup is back on "Choose...".
            auto* disc = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Disc'));
            EXPECT_EQ(disc->GetValue(), 1);
            SMenuUtility* menu = disc->GetMenuUtility();
            EXPECT_TRUE(menu->IsItemChecked(menu->Find(SString("TUBE"))));
            EXPECT_FALSE(menu->IsItemChecked(menu->Find(SString("$DATE"))));
            // The changes come after the checks, which therefore see the dialog as it opened plus
            // the two keyword choices.
            Choose(d, 'Grop', "All Samples");
            Control(d, 'Btch')->SetValue(1);
            d.UpdatePort();
            EXPECT_TRUE(d.WriteImagePNG(shot.c_str()));
        },
        'Okay'));
    editor->ObeyCommand('Optn', nullptr);
    EXPECT_EQ(Record(), "$DATE|PANEL+TUBE|All Samples|batch");
}

// An older layout stepping through every sample opens as every Nth with
// N = 1; Nth is stored on OK even unchanged. Cancel stores nothing.
TEST_F(LayoutOptionsDlogTest, EverySampleOpensAsEveryNthAndCancelKeepsTheRecord)
{
    Iterate("Sample", "", "Stained", true);
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            EXPECT_EQ(Control(d, 'INth')->GetValue(), 1);
            EXPECT_EQ(Control(d, 'IKey')->GetValue(), 0);
            EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Numb'))->GetText(), "1");
            EXPECT_FALSE(d.FindPaneByID('KGrp')->IsEnabled());
            EXPECT_EQ(Control(d, 'Btch')->GetValue(), 1);
            // The layout's group, though the workspace has none of that name.
            Str255 group;
            d.FindPaneByID('Grop')->GetDescriptor(group);
            EXPECT_EQ(PStr(group), "Stained");
            // Both changes differ from the stored values, so a Cancel that stored anything would
            // show up as "single" or as an empty group.
            Control(d, 'Btch')->SetValue(0);
            Choose(d, 'Grop', "Current Group");
        },
        'Cncl'));
    editor->ObeyCommand('Optn', nullptr);
    EXPECT_EQ(Record(), "Sample||Stained|batch");

    // A bare message answers without touching a control. The result shows that N is kept in the
    // discriminator field, here as "1".
    StDialogHandler::PrepareAnswer('Okay');
    editor->ObeyCommand('Optn', nullptr);
    EXPECT_EQ(Record(), "*IterateByNth*|1|Stained|batch");
}

// A matching keyword the workspace no longer has stays marked at the end of
// the menu, is shown and kept; OK without a change stores nothing.
TEST_F(LayoutOptionsDlogTest, AKeywordTheWorkspaceLostIsShownAndKept)
{
    // The lower case in "$date" and "all samples" tells whether OK rewrote the record. Unchanged,
    // both stay as typed; after a group change the iterator comes back as "$DATE" and "Current
    // Group" is stored as an empty text.
    const struct {
        const char* what;
        std::function<void(LWindow&)> act;
        const char* record;
    } cases[] = {
        {"unchanged", [](LWindow&) {}, "$date|TUBE+GONE|all samples|single"},
        {"another group", [](LWindow& d) { Choose(d, 'Grop', "Current Group"); }, "$DATE|TUBE+GONE||single"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, since both cases share one editor and the OK before may have
        // changed the record.
        Iterate("$date", "TUBE+GONE", "all samples", false);
        StDialogHandler::PrepareAnswer(Act(
            [&c](LWindow& d) {
                EXPECT_EQ(Caption(d), "TUBE+GONE");
                SMenuUtility* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Disc'))->GetMenuUtility();
                // Menu positions count from 1, so an index equal to the count is the last entry.
                EXPECT_EQ(menu->Find(SString("GONE")), menu->GetCount());
                EXPECT_TRUE(menu->IsItemChecked(menu->GetCount()));
                c.act(d);
            },
            'Okay'));
        editor->ObeyCommand('Optn', nullptr);
        EXPECT_EQ(Record(), c.record);
    }
}

// "Select None" empties the caption; choosing a chosen keyword again
// takes it out.
TEST_F(LayoutOptionsDlogTest, SelectNoneAndAgainTakeKeywordsOut)
{
    Iterate("$DATE", "PANEL+TUBE", "", false);
    // TUBE is already chosen, so choosing it takes it out and leaves PANEL.
    StDialogHandler::PrepareAnswer(Act([](LWindow& d) { Choose(d, 'Disc', "TUBE"); }, 'Disc'));
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            EXPECT_EQ(Caption(d), "PANEL");
            Choose(d, 'Disc', "Select None");
        },
        'Disc'));
    StDialogHandler::PrepareAnswer(Act([](LWindow& d) { EXPECT_EQ(Caption(d), ""); }, 'Okay'));
    editor->ObeyCommand('Optn', nullptr);
    // Without keywords the discriminator is empty, but the iterator stays.
    EXPECT_EQ(Record(), "$DATE|||single");
}
