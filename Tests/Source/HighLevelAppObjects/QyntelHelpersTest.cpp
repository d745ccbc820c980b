/*
 * Checks the mouse-over help at two levels: the table that turns a window code and a pane ID into
 * a text number, and the helper pane that shows that text. The number indexes
 * kQyntelHelperStrings, where 0 stands for no help. The window tests build layouts, switch the
 * helper on, hand SpendTime a null event with a mouse position and read the caption back. The
 * table tests need no window.
 */
#include "Source/UI/HighLevelAppObjects/QyntelHelpers.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/Strings/SString.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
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
    // A window or dialog built from its layout, shown and in front; a
    // layout of a window's page is built into a plain window of its size.
    static LWindow* BuildLayoutWindow(ResIDT inLayout)
    {
        LPane* top = nullptr;
        // These two layouts hold only a page, so a plain window is made first to receive it.
        if (inLayout == 4303 || inLayout == 4206) {
            auto* frame = dynamic_cast<LWindow*>(
                UReanimator::ReadObjectsFromText("PPob 1\n'wind' bounds=40,40,724,600 { }"));
            // The default view is where newly read objects are attached, so the page becomes a
            // child of the frame. It is global state: the former view is put back on success and
            // on an exception alike, or later builds would land in this frame.
            LView* formerView = LPane::GetDefaultView();
            LPane::SetDefaultView(frame);
            try {
                UReanimator::ReadObjects('PPob', inLayout);
            } catch (...) {
                LPane::SetDefaultView(formerView);
                throw;
            }
            LPane::SetDefaultView(formerView);
            // The window is returned, not the page, because callers look up panes from the window
            // down.
            top = frame;
        } else {
            top = UReanimator::ReadObjects('PPob', inLayout);
        }
        // Gives null when the layout's top object is not a window; callers assert on that.
        auto* w = dynamic_cast<LWindow*>(top);
        if (w != nullptr) {
            w->Show();
            w->Select();
        }
        return w;
    }
    // A helper pane in a window of its own; any window's table answers it.
    static QyntelHelper* MakeHelper()
    {
        // The result is null if the window was not built or the pane is not a QyntelHelper.
        auto* w = BuildShownWindow("PPob 1\n'wind' bounds=100,100,300,60 { 'Fhlp' id='Whlp' frame=10,5,280,16 }");
        return w != nullptr ? dynamic_cast<QyntelHelper*>(w->FindPaneByID('Whlp')) : nullptr;
    }
};

TEST_F(QyntelHelperWindowTest, TextsPerWindowAndPane)
{
    // Pane 0 stands for the empty area of a window. An unknown pane such as 'Zzzz' gives 0 in
    // 'Whlp' but the default 221 in 'MIHp'. The neighbours just outside a run are listed too, so a
    // range that is one too wide fails: 'Atr1' gives 125, 'Atr0' and 'Atr5' give 0.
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
    // One helper serves all rows, because GetPaneText takes the window code as an argument.
    QyntelHelper* helper = MakeHelper();
    ASSERT_NE(helper, nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(QyntelHelper::FindHelpText(c.window, c.pane), c.text) << c.window << " " << c.pane;
        // The old content shows that a miss empties the text. For 'CGHp' with 'Atr0' the number is
        // 0, the answer is false, and the text must equal entry 0, the empty string.
        SStringSt text("left over");
        EXPECT_EQ(helper->GetPaneText(c.window, c.pane, text), c.text != 0) << c.window << " " << c.pane;
        EXPECT_EQ(Str(text), kQyntelHelperStrings[c.text]) << c.window << " " << c.pane;
    }
}

// 'MIHp' and 'ProH' have defaults of 221 and 336, so a 1 from them proves that 'Help' has an entry
// of its own.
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
    // 'whlp' differs from the known 'Whlp' only in case, so codes must match exactly.
    for (SInt32 window : {SInt32{'Zhlp'}, SInt32{0}, SInt32{'whlp'}}) {
        // The double keeps its reports between turns; without clearing, the second window would
        // count two instead of one.
        TheFailedCheckDouble().reports.clear();
        try {
            QyntelHelper::FindHelpText(window, 'Help');
            // Reached only if the lookup returned instead of throwing.
            ADD_FAILURE() << window;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "false");
        EXPECT_EQ(AssertionFileName(TheFailedCheckDouble().reports[0].file.c_str()), std::string("QyntelHelpers"));
        // The reported line is part of what is expected, so a change that alters it fails here.
        EXPECT_EQ(TheFailedCheckDouble().reports[0].line, 971);
    }
}

TEST(QyntelHelperTableTest, TextsByNumber)
{
    // Entry 0 must be empty, since callers index the table with the 0 that means no help.
    EXPECT_STREQ(kQyntelHelperStrings[0], "");
    // Finds gaps: an empty entry with a number above 0 would look like a pane without help.
    for (int n = 1; n < kQyntelHelperStringCount; ++n) EXPECT_GT(std::strlen(kQyntelHelperStrings[n]), 0u) << n;
    // Samples compared character by character, including the two blanks in "the  type". An entry
    // added or dropped in the middle would shift the later ones and show up here.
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

// Every window and dialog with mouse-over help, built from its own layout:
// the helper names its window, and a control of the window shows its text.
TEST_F(QyntelHelperWindowTest, EveryLayoutShowsTheHelpOfItsControls)
{
    // Columns are the layout, the helper's pane ID, the control to point at and its text number.
    // 'Calc' in 'ProH' expects 336, the same text that window gives an unknown pane.
    const struct {
        ResIDT layout;
        SInt32 helper;
        SInt32 pane;
        int text;
    } cases[] = {
        {550, 'Ghlp', 'Magn', 256},  {550, 'Ghlp', 'Tri1', 370},  {570, 'Khlp', 'Cre8', 419},
        {570, 'Khlp', 'Help', 1},    {602, 'Chlp', 'Gate', 307},  {602, 'Chlp', 'MWat', 388},
        {605, 'ProH', 'PKvl', 269},  {605, 'ProH', 'Calc', 336},  {620, 'Xhlp', 'SDif', 246},
        {620, 'Xhlp', 'Drop', 248},  {950, 'TVhp', 'Resi', 435},  {950, 'TVhp', 'CpLE', 516},
        {4315, 'LVhp', 'Copy', 46},  {4315, 'LVhp', 'NCol', 205}, {651, 'ChiT', 'UChT', 330},
        {651, 'ChiT', 'MinS', 326},  {4700, 'PLO?', 'Save', 453}, {4700, 'PLO?', 'ScaC', 460},
        {571, 'DPHp', 'DelA', 109},  {571, 'DPHp', 'Help', 111},  {4300, 'LIHp', 'Okay', 174},
        {4300, 'LIHp', 'Cncl', 175}, {4501, 'MIHp', 'Appl', 381}, {4501, 'MIHp', 'Okay', 240},
        {137, 'CGHp', 'Live', 115},  {137, 'CGHp', 'GrNm', 112},  {5011, 'Bch?', 'DoIt', 306},
        {5011, 'Bch?', 'Grop', 314}, {4303, 'Lhlp', 'PlcH', 144}, {4303, 'Lhlp', 'Btch', 261},
        {4206, 'Thlp', 'Attr', 572}, {4206, 'Thlp', 'STAT', 579}, {1001, 'Whlp', 'AddF', 6},
        {751, 'Phlp', 'Okay', 244},  {200, 'ScHp', 'Help', 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        LWindow* w = BuildLayoutWindow(c.layout);
        ASSERT_NE(w, nullptr);
        auto* helper = dynamic_cast<QyntelHelper*>(w->FindPaneByID(c.helper));
        ASSERT_NE(helper, nullptr);
        // The caption lies inside the window, where a person can read it.
        Rect frame, port;
        // Both rectangles are in port coordinates, so their edges can be compared directly.
        helper->CalcPortFrameRect(frame);
        w->CalcPortFrameRect(port);
        EXPECT_TRUE(frame.top >= port.top && frame.bottom <= port.bottom && frame.left >= port.left &&
                    frame.right <= port.right);
        // Switching off and on again leaves the helper active whatever state the build left it in.
        helper->Deactivate();
        helper->Activate();
        LPane* pane = w->FindPaneByID(c.pane);
        ASSERT_NE(pane, nullptr);
        Rect r;
        pane->CalcPortFrameRect(r);
        // The middle of the control, vertical first as Point has it: a control from 40 to 60 down
        // is hit at 50.
        Point where = {static_cast<SInt16>((r.top + r.bottom) / 2), static_cast<SInt16>((r.left + r.right) / 2)};
        // An event carries its mouse position in global coordinates, so the port position must be
        // converted first.
        w->PortToGlobalPoint(where);
        EventRecord e{};
        e.what = nullEvent;
        e.where = where;
        // Called directly, so the test does not depend on an event loop or on the real mouse.
        helper->SpendTime(e);
        EXPECT_EQ(Caption(helper), kQyntelHelperStrings[c.text]) << c.pane;
        // The name holds only the layout number, so for a layout with two rows the second picture
        // replaces the first.
        w->WriteImagePNG((ScreenshotDir() / ("help-line-" + std::to_string(c.layout) + ".png")).string().c_str());
        // Each row gets a fresh window, so a caption cannot be left over from the row before.
        delete w;
    }
}

TEST_F(QyntelHelperWindowTest, LayoutHelperShowsTheTextOfThePaneUnderTheMouse)
{
    // The three panes stand side by side with gaps of 10 between them, so a point inside one
    // cannot touch another.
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
    // Points five pixels inside the pane's top left corner: for 'PsiB' at 10,40 that is 15 across
    // and 45 down in the port.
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
    // Going back to the first pane shows that an emptied caption fills again.
    hoverOver('PsiB');
    EXPECT_EQ(Caption(helper), kQyntelHelperStrings[491]);
    // The mouse is still over 'PsiB', so the caption is emptied by the switching off and not by a
    // move.
    helper->Deactivate();
    EXPECT_EQ(Caption(helper), "");
}

}  // namespace
