#include "Source/HighLevelAppObjects/QyntelHelpers.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Strings/SString.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The caption as a layout builds it, following the mouse over real panes.
class QyntelHelperWindowTest : public AppWindowsTest {
protected:
    static std::string Caption(SCaption* c)
    {
        SStringSt s;
        c->GetDescriptor(s);
        return Str(s);
    }
    // A helper pane in a window of its own; any window's table answers it.
    static QyntelHelper* MakeHelper()
    {
        auto* w = BuildShownWindow("PPob 1\n'wind' bounds=100,100,300,60 { 'Fhlp' id='Whlp' frame=10,5,280,16 }");
        return w != nullptr ? dynamic_cast<QyntelHelper*>(w->FindPaneByID('Whlp')) : nullptr;
    }
};

TEST_F(QyntelHelperWindowTest, TextsPerWindowAndPane)
{
    const struct {
        SInt32 window;
        SInt32 pane;
        int text;  // 0: no text, answer false
    } cases[] = {
        // The workspace window: a code, a numeric pane, no control.
        {'Whlp', 'PsiB', 491},
        {'Whlp', 6001, 2},
        {'Whlp', 'CMgr', 11},
        {'Whlp', 'MvSp', 11},
        {'Whlp', 0, 0},
        {'Whlp', 'Zzzz', 0},
        // Two windows give every other pane, and the empty area, a default.
        {'MIHp', 'Wght', 222},
        {'MIHp', 'Zzzz', 221},
        {'MIHp', 0, 221},
        {'ProH', 'PkID', 436},
        {'ProH', 'Zzzz', 336},
        {'ProH', 0, 336},
        // Runs of codes, first and last included.
        {'CGHp', 'Atr1', 125},
        {'CGHp', 'Atr3', 125},
        {'CGHp', 'Atr4', 125},
        {'CGHp', 'Atr0', 0},
        {'CGHp', 'Atr5', 0},
        {'CGHp', 'VL12', 129},
        {'CGHp', 110, 114},
        {'Xhlp', 'Chi0', 249},
        {'Xhlp', 'Chi2', 249},
        {'Xhlp', 'Chi3', 0},
        // One text for a button and its numeric twin.
        {'LVhp', 'Copy', 46},
        {'LVhp', 13, 46},
        {'LVhp', 'Save', 47},
        {'LVhp', 5, 47},
        {'LVhp', 'Prnt', 49},
        {'LVhp', 9, 49},
        // The preferences dialog: its cell-cycle defaults each have their own text.
        {'Phlp', 'MWat', 518},
        {'Phlp', 'MDJF', 519},
        {'Phlp', 'Dubs', 520},
        {'Phlp', 'Debs', 521},
        {'Phlp', 'DSum', 522},
        {'Phlp', 'DCmp', 523},
        {'Phlp', 'FCmp', 524},
        {'Phlp', -2, 163},
        {'Phlp', 1, 56},
        {'Phlp', 'Undo', 572},
        {'Phlp', 'PChk', 601},
        // The same pane names differ between windows.
        {'Chlp', 'Debs', 394},
        {'Chlp', 'DCmp', 309},
        {'Chlp', 6005, 407},
        {'Ghlp', 6005, 14},
        {'Ghlp', 'EvLm', 531},
        {'LIHp', 'GFor', 345},
        {'Ghlp', 'GFor', 346},
        {'Thlp', 'Attr', 572},
        {'TVhp', 'SciB', 492},
        {'Bch?', 'Mult', 539},
        {'PLO?', 'Mult', 539},
        {'ChiT', 'OKay', 335},
        {'ChiT', 'Okay', 0},
        {'ScHp', 'PSep', 499},
        {'Khlp', 'SmpS', 324},
        {'Lhlp', 1, 50},
        {'DPHp', 'FxnP', 515},
    };
    QyntelHelper* helper = MakeHelper();
    ASSERT_NE(helper, nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(QyntelHelper::FindHelpText(c.window, c.pane), c.text) << c.window << " " << c.pane;
        SStringSt text("left over");
        EXPECT_EQ(helper->GetPaneText(c.window, c.pane, text), c.text != 0) << c.window << " " << c.pane;
        EXPECT_EQ(Str(text), kQyntelHelperStrings[c.text]) << c.window << " " << c.pane;
    }
}

TEST(QyntelHelperTableTest, EveryWindowKnowsItsHelpButton)
{
    const SInt32 windows[] = {'Bch?', 'CGHp', 'ChiT', 'Chlp', 'Ghlp', 'Khlp', 'LIHp', 'LVhp', 'Lhlp',
                              'MIHp', 'PLO?', 'Phlp', 'ProH', 'ScHp', 'TVhp', 'Thlp', 'Whlp', 'Xhlp'};
    for (SInt32 window : windows) EXPECT_EQ(QyntelHelper::FindHelpText(window, 'Help'), 1) << window;
    // The derived-parameters dialog has a Help text of its own.
    EXPECT_EQ(QyntelHelper::FindHelpText('DPHp', 'Help'), 111);
}

TEST(QyntelHelperTableTest, UnknownWindowIsAFailedCheck)
{
    for (SInt32 window : {SInt32{'Zhlp'}, SInt32{0}, SInt32{'whlp'}}) {
        TheFailedCheckDouble().reports.clear();
        try {
            QyntelHelper::FindHelpText(window, 'Help');
            ADD_FAILURE() << window;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "false");
        EXPECT_EQ(AssertionFileName(TheFailedCheckDouble().reports[0].file.c_str()), std::string("QyntelHelpers"));
        EXPECT_EQ(TheFailedCheckDouble().reports[0].line, 971);
    }
}

TEST(QyntelHelperTableTest, TextsByNumber)
{
    EXPECT_STREQ(kQyntelHelperStrings[0], "");
    for (int n = 1; n < kQyntelHelperStringCount; ++n) EXPECT_GT(std::strlen(kQyntelHelperStrings[n]), 0u) << n;
    const struct {
        int number;
        const char* text;
    } cases[] = {
        {1, "Launch web browser for help"},
        {72, "Select the  type of contour plot (# of lines drawn)."},
        {221, "Hint:  A box with a \"-\" means \"Don't change that attribute for any items.\""},
        {454, "Arrange the panels in this many columns (\"Across\") or rows (\"Down\") on each page"},
        {521, "Remove Debris on new analyses"},
        {523, "Draw the model components on new analyses"},
    };
    for (const auto& c : cases) EXPECT_STREQ(kQyntelHelperStrings[c.number], c.text) << c.number;
}

TEST_F(QyntelHelperWindowTest, LayoutHelperShowsTheTextOfThePaneUnderTheMouse)
{
    auto* w = BuildShownWindow("PPob 1\n'wind' title=\"Work\" bounds=100,100,300,160 { "
                               "'Fhlp' id='Whlp' frame=10,5,280,16 "
                               "'pane' id='PsiB' frame=10,40,50,20 "
                               "'pane' id='Zzzz' frame=70,40,50,20 "
                               "'pane' id=6001 frame=130,40,50,20 }");
    ASSERT_NE(w, nullptr);
    auto* helper = dynamic_cast<QyntelHelper*>(w->FindPaneByID('Whlp'));
    ASSERT_NE(helper, nullptr);
    helper->Deactivate();  // switched on as a window activation would
    helper->Activate();
    auto hoverOver = [&](PaneIDT inID) {
        LPane* p = w->FindPaneByID(inID);
        ASSERT_NE(p, nullptr);
        Rect r;
        p->CalcPortFrameRect(r);
        Point where = {static_cast<SInt16>(r.top + 5), static_cast<SInt16>(r.left + 5)};
        w->PortToGlobalPoint(where);
        EventRecord e{};
        e.what = nullEvent;
        e.where = where;
        helper->SpendTime(e);
    };
    hoverOver('PsiB');
    EXPECT_EQ(Caption(helper), kQyntelHelperStrings[491]);
    hoverOver(6001);
    EXPECT_EQ(Caption(helper), kQyntelHelperStrings[2]);
    // A control without help empties the caption.
    hoverOver('Zzzz');
    EXPECT_EQ(Caption(helper), "");
    hoverOver('PsiB');
    EXPECT_EQ(Caption(helper), kQyntelHelperStrings[491]);
    helper->Deactivate();
    EXPECT_EQ(Caption(helper), "");
}

}  // namespace
