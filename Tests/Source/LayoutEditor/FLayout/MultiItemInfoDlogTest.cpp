// The display options of several selected layout items at once: mixed
// values left alone, definite ones written to every item that has the
// attribute, controls no item has disabled for good, the graph type's
// effect on the other controls, the events-to-display field, numbers that
// do not read, the keyword menu, and the way in from a graph item's info
// command under the multi-item preference. A picture of the dialog as
// <build>/screenshots/multi-item-dialog.png.
#include "Source/UI/LayoutEditor/FLayout/MultiItemInfoDlog.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Tests/Source/LayoutEditor/FLayout/GraphItemDialogFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Answers are queued with PrepareAnswer before the dialog runs, and DoDlog takes them in that
// order. An answer ending in msg_Nothing leaves the dialog open, so the next one sees what its
// edits caused.
class MultiItemInfoDlogTest : public layoutitems::GraphItemDialogFixture {
protected:
    void SetUp() override
    {
        GraphItemDialogFixture::SetUp();
        mPrefs.Set(LE_UseMultiItemUI)->LE_UseMultiItemUI = true;
    }
    FLayoutItem* AddGraph(SInt16 left)
    {
        // Rect runs top, left, bottom, right, so this is a 200 by 200 square starting 10 down.
        // Lefts of 10 and 250 give spans 10 to 210 and 250 to 450, which do not overlap.
        Rect bounds{10, left, 210, SInt16(left + 200)};
        SString name("graph");
        auto* item = new FLayoutItem(view.get(), name, bounds, a, true);
        item->SetBounds(bounds);
        view->AddDrawObject(item);
        return item;
    }
    ObTextBox* AddTextBox()
    {
        auto* box = new ObTextBox(view.get());
        view->AddDrawObject(box);
        return box;
    }
    // The caller's T has to match what the attribute holds: bool for 28, 31, 36, 40 and 41, float
    // for 66, 67 and 74.
    template <class T>
    static void Set(ObDraw* item, SInt32 attribute, T value)
    {
        item->SetAttribute(ObAttribute(attribute), &value);
    }
    template <class T>
    static T Get(ObDraw* item, SInt32 attribute)
    {
        // Zeroed first, so an attribute that writes nothing reads as false or 0 instead of
        // garbage.
        T value{};
        item->GetAttribute(ObAttribute(attribute), &value, false);
        return value;
    }
    bool Run()
    {
        // The selection is made before the dialog is built on the view, since it is the selected
        // items that the dialog edits.
        view->SelectAllDrawObjects();
        MultiItemInfoDlog dialog(view.get());
        return dialog.DoDlog();
    }
    // Null when the pane is missing or is no LControl. Value and the edits use the result
    // directly, so the id has to name an existing control.
    static LControl* Control(LWindow& d, PaneIDT id) { return dynamic_cast<LControl*>(d.FindPaneByID(id)); }
    static SInt32 Value(LWindow& d, PaneIDT id) { return Control(d, id)->GetValue(); }
    static bool Enabled(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsEnabled(); }
    static std::string Text(LWindow& d, PaneIDT id) { return FieldText(d, id); }
    // The title of the dialog an answer sees.
    static StDialogHandler::AnswerFunc TitleSeen(std::string& title)
    {
        // The title is captured by reference, so the caller's string must outlive the run of the
        // dialog. Ending in Cancel keeps the items unchanged.
        return Act(
            [&title](LWindow& d) {
                // A Pascal string: text[0] holds the length and the characters start at text + 1.
                Str255 text{};
                d.GetDescriptor(text);
                title.assign(reinterpret_cast<const char*>(text + 1), text[0]);
            },
            'Cncl');
    }
};

// Attribute 28 differs between the two items, so its checkbox opens at 2, the mixed state, and OK
// writes nothing for it. Setting it to 1 makes it definite and both items get true. Attribute 41
// starts false on both and follows 'Titl'.
TEST_F(MultiItemInfoDlogTest, MixedValuesStayAsTheyAreAndDefiniteOnesReachEveryItem)
{
    struct Case {
        const char* what;
        std::function<void(LWindow&)> edit;
        MessageT message;
        bool smoothFirst, smoothSecond;
        bool titleBoth;
        bool result;
    } cases[] = {
        {"OK untouched", [](LWindow& d) { EXPECT_EQ(Value(d, 'GSmo'), 2); }, 'Okay', true, false, false, true},
        {"OK with smoothing on", [](LWindow& d) { Control(d, 'GSmo')->SetValue(1); }, 'Okay', true, true, false, true},
        {"OK with titles shown", [](LWindow& d) { Control(d, 'Titl')->SetValue(1); }, 'Okay', true, false, true, true},
        {"Cancel", [](LWindow& d) { Control(d, 'GSmo')->SetValue(0); }, 'Cncl', true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both items are made anew for each case, because an earlier case may have written to
        // them. The pointers from the previous pass are not used again.
        view->DeleteAllDrawObjects();
        FLayoutItem* first = AddGraph(10);
        FLayoutItem* second = AddGraph(250);
        Set<bool>(first, 28, true);
        Set<bool>(second, 28, false);
        Set<bool>(first, 40, true);
        Set<bool>(second, 40, true);
        Set<bool>(first, 41, false);
        Set<bool>(second, 41, false);
        StDialogHandler::PrepareAnswer(Act(c.edit, c.message));
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(Get<bool>(first, 28), c.smoothFirst);
        EXPECT_EQ(Get<bool>(second, 28), c.smoothSecond);
        EXPECT_EQ(Get<bool>(first, 41), c.titleBoth);
        EXPECT_EQ(Get<bool>(second, 41), c.titleBoth);
    }
}

TEST_F(MultiItemInfoDlogTest, ControlsNoSelectedItemHasStayDisabledWhateverIsChosen)
{
    AddTextBox();
    AddTextBox();
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            // The failure text shows the id's bytes in memory order, so on a little-endian machine
            // 'GSmo' prints as omSG.
            for (PaneIDT id : {'GSmo', 'Grf1', 'MinS', 'Auto', 'ShAn', 'XLab', 'GFor', 'EvLm', 'Row#'})
                EXPECT_FALSE(Enabled(d, id)) << std::string(reinterpret_cast<const char*>(&id), 4);
            // The text boxes' own attributes are there.
            EXPECT_TRUE(Enabled(d, 'ObF1'));
            EXPECT_TRUE(Enabled(d, 'AdjW'));
            // A graph type chosen would open the one-dimensional controls.
            auto* type = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Grf1'));
            // Entry 1 is the don't-change choice, which puts the menu's own item 7 at value 8. The
            // effect is checked in the next answer, after the dialog has handled the change.
            type->SetValue(8);
        },
        msg_Nothing));
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            for (PaneIDT id : {'Auto', 'MinS', 'MaxS', 'OOHG', 'GSmo', 'GLev'})
                EXPECT_FALSE(Enabled(d, id)) << std::string(reinterpret_cast<const char*>(&id), 4);
        },
        'Cncl'));
    EXPECT_FALSE(Run());
}

// Four answers walk one dialog through a type change, the automatic range switched off, and back
// to don't-change. Both items agree on 28 and 31, so the controls open with definite values that
// can be compared afterwards.
TEST_F(MultiItemInfoDlogTest, AOneDimensionalTypeOpensItsControlsAndDontChangeRestoresTheOptions)
{
    FLayoutItem* first = AddGraph(10);
    FLayoutItem* second = AddGraph(250);
    Set<bool>(first, 28, true);
    Set<bool>(second, 28, true);
    Set<bool>(first, 31, false);
    Set<bool>(second, 31, false);
    SInt32 opened = 0;
    StDialogHandler::PrepareAnswer(Act(
        [&](LWindow& d) {
            opened = Value(d, 'GSmo');
            // Histogram is the type menu's own item 7.
            dynamic_cast<SPopupMenu*>(d.FindPaneByID('Grf1'))->SetValue(8);
        },
        msg_Nothing));
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            EXPECT_TRUE(Enabled(d, 'Auto'));
            EXPECT_TRUE(Enabled(d, 'OOHG'));
            EXPECT_FALSE(Enabled(d, 'YPar'));
            EXPECT_EQ(Text(d, 'MinS'), "0");
            EXPECT_EQ(Text(d, 'MaxS'), "100");
            // The limits are open while the range is not automatic.
            Control(d, 'Auto')->SetValue(0);
        },
        msg_Nothing));
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            EXPECT_TRUE(Enabled(d, 'MinS'));
            EXPECT_TRUE(Enabled(d, 'MaxS'));
            dynamic_cast<SPopupMenu*>(d.FindPaneByID('Grf1'))->SetValue(1);
        },
        msg_Nothing));
    StDialogHandler::PrepareAnswer(Act(
        [&](LWindow& d) {
            EXPECT_EQ(Value(d, 'GSmo'), opened);
            EXPECT_EQ(Value(d, 'GOut'), 0);
        },
        'Cncl'));
    Run();
    // Checked after the run: had the first answer not been taken, opened would still be 0.
    EXPECT_EQ(opened, 1);
}

// The sign of attribute 74 carries the unit: -20 opens as 20 with the percent button on, and OK
// writes -20 back.
TEST_F(MultiItemInfoDlogTest, EventsToDisplayAdjustToTheirUnitAndComeBackUnchanged)
{
    FLayoutItem* first = AddGraph(10);
    FLayoutItem* second = AddGraph(250);
    Set<float>(first, 74, -20.0f);
    Set<float>(second, 74, -20.0f);
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            EXPECT_EQ(Value(d, '%Dot'), 1);
            EXPECT_EQ(Text(d, 'Disp'), "20");
        },
        'Okay'));
    EXPECT_TRUE(Run());
    EXPECT_EQ(Get<float>(first, 74), -20.0f);
    EXPECT_EQ(Get<float>(second, 74), -20.0f);

    Set<float>(first, 74, 0.0f);
    Set<float>(second, 74, 0.0f);
    // The steps share one dialog, so each starts from the field the last one left. After 250 as a
    // number, switching to percent without typing gives 100, as 250 is no percentage. An empty
    // field gets 100 for percent and 8000 for a number.
    struct Step {
        const char* typed;   // null: leave the field
        PaneIDT radio;
        const char* shown;
    } steps[] = {
        {"", '%Dot', "100"},
        {"250", 'Numb', "250"},
        {nullptr, '%Dot', "100"},
        {"", 'Numb', "8000"},
        {"", 'Pref', ""},
        {"12", '%Dot', "12"},
    };
    for (const Step& s : steps)
        StDialogHandler::PrepareAnswer(Act(
            [s](LWindow& d) {
                if (s.typed != nullptr) Type(d, 'Disp', s.typed);
                Control(d, s.radio)->SetValue(1);
                EXPECT_EQ(Text(d, 'Disp'), s.shown) << s.typed;
                for (PaneIDT other : {'Numb', '%Dot', 'Pref'})
                    EXPECT_EQ(Value(d, other), other == s.radio ? 1 : 0);
            },
            msg_Nothing));
    StDialogHandler::PrepareAnswer('Okay');
    EXPECT_TRUE(Run());
    // Only the state at OK is written: the last step left 12 with percent chosen, hence -12.
    EXPECT_EQ(Get<float>(first, 74), -12.0f);
    EXPECT_EQ(Get<float>(second, 74), -12.0f);
}

TEST_F(MultiItemInfoDlogTest, ANumberThatDoesNotReadLeavesTheAttributeAndMarksItsField)
{
    FLayoutItem* first = AddGraph(10);
    FLayoutItem* second = AddGraph(250);
    for (FLayoutItem* item : {first, second}) {
        Set<bool>(item, 36, true);
        Set<float>(item, 66, 10.0f);
        Set<float>(item, 67, 45.0f);
    }
    // The dialog is built here instead of through Run, because the second answer has to ask it for
    // its bad fields while it is open.
    view->SelectAllDrawObjects();
    MultiItemInfoDlog dialog(view.get());
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            Type(d, 'Off%', "12abc");
            Type(d, 'OffA', "30");
        },
        'Okay'));
    // OK keeps the dialog open on the field that did not read.
    LEditField* marked = nullptr;
    StDialogHandler::PrepareAnswer(Act(
        [&](LWindow& d) {
            const auto& bad = dialog.BadNumberFields();
            // The assertion leaves the answer when the set is empty, before begin() is
            // dereferenced.
            ASSERT_EQ(bad.size(), 1u);
            marked = *bad.begin();
            EXPECT_EQ(marked, d.FindPaneByID('Off%'));
            // Blanks around a number are accepted, so this reads as 15 and the second OK closes
            // the dialog.
            Type(d, 'Off%', " 15 ");
        },
        'Okay'));
    EXPECT_TRUE(dialog.DoDlog());
    EXPECT_NE(marked, nullptr);
    EXPECT_TRUE(dialog.BadNumberFields().empty());
    for (FLayoutItem* item : {first, second}) {
        EXPECT_EQ(Get<float>(item, 66), 15.0f);
        EXPECT_EQ(Get<float>(item, 67), 30.0f);
    }

    // The cases run in order on the same items. The first four keep the 15 written above, and 7.5
    // comes last because it replaces that value.
    struct Case {
        const char* typed;
        float kept;
    } cases[] = {{"1e", 15.0f}, {"--3", 15.0f}, {"0x10", 15.0f}, {"", 15.0f}, {"7.5", 7.5f}};
    for (const Case& c : cases) {
        // Apply writes the fields without closing the dialog, so a Cancel has to follow. That is
        // why Run gives false even when 7.5 was stored.
        StDialogHandler::PrepareAnswer(Act([c](LWindow& d) { Type(d, 'Off%', c.typed); }, 'Appl'));
        StDialogHandler::PrepareAnswer('Cncl');
        EXPECT_FALSE(Run()) << c.typed;
        EXPECT_EQ(Get<float>(first, 66), c.kept) << c.typed;
    }
}

TEST_F(MultiItemInfoDlogTest, AKeywordPickedJoinsTheAnnotationTextAndTheMenuGoesBack)
{
    AddGraph(10);
    AddGraph(250);
    SString expected;
    SString keyword("$CYT");
    // The expected text is built by the same function that makes keyword commands, so the test
    // does not spell out their form.
    QYML::ConstructKeyCommand(expected, keyword, nullptr, false);
    StDialogHandler::PrepareAnswer(Act(
        [&](LWindow& d) {
            Type(d, 'AnnT', "Cells ");
            auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('KeyV'));
            menu->AppendMenu(keyword, true);
            // The appended keyword is the last entry, so the count picks it whatever the menu held
            // before. The choice fires at once and the menu is back at 1 when SetValue returns.
            menu->SetValue(menu->GetCount());
            EXPECT_EQ(menu->GetValue(), 1);
            EXPECT_EQ(Text(d, 'AnnT'), "Cells " + std::string(expected.Data(), size_t(expected.Length())));
            EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "multi-item-dialog.png").string().c_str()));
        },
        'Cncl'));
    Run();
}

TEST_F(MultiItemInfoDlogTest, AGraphItemsInfoOpensTheDialogUnderThePreferenceOnly)
{
    FLayoutItem* first = AddGraph(10);
    AddGraph(250);
    view->SelectAllDrawObjects();
    UseMultiItemDialog(true);
    // The title tells the two dialogs apart. It is still the first dialog's title before the
    // second run, so a second dialog that did not open would fail the last check.
    std::string title;
    StDialogHandler::PrepareAnswer(TitleSeen(title));
    EXPECT_EQ(first->DoInfoDlog(0), 0);
    EXPECT_EQ(title, "Display Options of the Selection");

    UseMultiItemDialog(false);
    StDialogHandler::PrepareAnswer(TitleSeen(title));
    first->DoInfoDlog(0);
    EXPECT_EQ(title, "Graph Item");
}

}  // namespace
