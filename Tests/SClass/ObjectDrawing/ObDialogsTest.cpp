// The information dialog of drawing objects and the alignment dialog,
// answered through prepared answers.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObAlign.h"
#include "SClass/ObjectDrawing/ObDrawInfoDialog.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/SAlignmentDlog.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes the four bytes of the id as they lie in memory, with an explicit length because no zero
// ends them. The text goes into failure messages and no check depends on it.
std::string ObDlgCode(PaneIDT id) { return std::string(reinterpret_cast<const char*>(&id), 4); }

// A missing pane or one of another class is reported and comes back as null. The check does not
// stop the test, so a caller that may meet null has to test for it, as the three value helpers
// below do.
template <class T>
T* ObDlgPane(LWindow& d, PaneIDT id)
{
    auto* pane = dynamic_cast<T*>(d.FindPaneByID(id));
    EXPECT_NE(pane, nullptr) << ObDlgCode(id);
    return pane;
}

// A real press on a control of the open dialog.
StDialogHandler::AnswerFunc ObDlgClick(PaneIDT id)
{
    // The id is captured by value because the answer runs after this function has returned, once
    // the dialog is open. The pump lets the press take effect before the next answer is asked for.
    return [id](LWindow& d) {
        EXPECT_TRUE(InjectWidgetClick(d.FindPaneByID(id))) << ObDlgCode(id);
        EventPumpService::Get().Pump(kEventPassFull);
        return msg_Nothing;
    };
}

// Looks at or changes the dialog; the messages its changes send count.
StDialogHandler::AnswerFunc ObDlgLook(std::function<void(LWindow&)> look)
{
    // look is copied into the answer, but what look itself captured by reference must outlive the
    // dialog. The tests keep to this by running the dialog in the same scope that prepares the
    // answers.
    return [look](LWindow& d) {
        look(d);
        return msg_Nothing;
    };
}

// Gives -1 when the control is missing. The check boxes and radio buttons are compared with 0 and
// 1, so a missing one cannot pass for either.
SInt32 ObDlgValue(LWindow& d, PaneIDT id)
{
    auto* control = ObDlgPane<LControl>(d, id);
    return control != nullptr ? control->GetValue() : -1;
}

SInt32 ObDlgField(LWindow& d, PaneIDT id)
{
    auto* field = ObDlgPane<LEditField>(d, id);
    return field != nullptr ? field->GetValue() : -1;
}

// Changes the control from code instead of through a press. What the dialog makes of the change is
// looked at in the next prepared answer, not in the one that made it.
void ObDlgSetValue(LWindow& d, PaneIDT id, SInt32 value)
{
    if (auto* control = ObDlgPane<LControl>(d, id)) control->SetValue(value);
}

// Starts from a zeroed record, so no field is left undefined whatever SetLineAttributes fills. The
// order of the numbers is width, height, arrow, pattern.
LineStyleT ObDlgStyle(UInt8 width, UInt8 height, UInt8 arrow, UInt8 pattern)
{
    LineStyleT style{};
    SetLineAttributes(style, width, height, arrow, pattern);
    return style;
}

// A rectangle that keeps the text traits it is given.
class ObDlgTextRect : public ObRectangle {
public:
    TextTraitsRecord GetTextTraits() override { return traits; }
    void SetTextTraits(TextTraitsRecord t) override
    {
        traits = t;
        // Counts the calls, so a test can tell that the dialog stores the traits once and not
        // before it is confirmed.
        ++setTraits;
    }
    TextTraitsRecord traits{};
    int setTraits = 0;
};

// A view with a dialog of its own for the selection.
class ObDlgMultiView : public ObDrawView {
public:
    // Opens nothing and answers true, which DoInfoDlog and the view's command take as a handled
    // dialog. The count tells whether the view was asked at all.
    bool DoMultiItemInfoDLog() override
    {
        ++asked;
        return true;
    }
    int asked = 0;
};

// Runs each dialog test with an application object, an empty queue of answers and no remembered
// alignment choices. A test queues its answers first and then starts the dialog, which works
// through them in order until one closes it.
class ObDialogsTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        // The dialogs belong to the application.
        mApp = std::make_unique<LApplication>();
        // The queue is static and outlives a test. An answer left over from another one would be
        // taken by the first dialog opened here.
        StDialogHandler::ClearPreparedAnswers();
        // A dialog shown without a prepared answer throws: nothing waits.
        StDialogHandler::SetRequireAnswers(true);
        SAlignmentDlog::ResetRememberedChoices();
    }
    void TearDown() override
    {
        // A leftover answer means that a dialog closed sooner than the test planned, and that the
        // checks inside that answer did not run.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        // Static as well, so it is switched back for tests outside this fixture.
        StDialogHandler::SetRequireAnswers(false);
        SAlignmentDlog::ResetRememberedChoices();
        AppWindowsTest::TearDown();
        // Released after the base class has torn down, so the application object still exists
        // while that runs.
        mApp.reset();
    }
    std::unique_ptr<LApplication> mApp;
    static std::string ObDlgScreenshot(const char* name) { return (ScreenshotDir() / name).string(); }
};

// ---- the information dialog ------------------------------------------------------------

TEST(ObInfoDialogValuesTest, PopupsRoundTripAndNormaliseWhatTheyCannotShow)
{
    // Each row holds two independent round trips, one for a width and one for a pattern. Values
    // without an item of their own go to a fallback: width 3 shows as item 2 and comes back as 1,
    // pattern 5 shows as item 4 and comes back as 7, pattern 200 ends at item 5 and 15.
    struct Case {
        unsigned char width;
        long widthItem;
        unsigned char widthBack;
        unsigned char pattern;
        long patternItem;
        unsigned char patternBack;
    } cases[] = {
        {0, 1, 0, 0, 1, 0},   {1, 2, 1, 1, 2, 1},   {2, 3, 2, 2, 3, 3},    {4, 4, 4, 3, 3, 3},
        {6, 5, 6, 5, 4, 7},   {8, 6, 8, 7, 4, 7},   {3, 2, 1, 15, 5, 15},  {200, 2, 1, 200, 5, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineWidthToPopupVal(c.width), c.widthItem) << int(c.width);
        EXPECT_EQ(PopupToWidth(LineWidthToPopupVal(c.width)), c.widthBack) << int(c.width);
        EXPECT_EQ(LinePatternToPopupVal(c.pattern), c.patternItem) << int(c.pattern);
        EXPECT_EQ(PopupToPattern(LinePatternToPopupVal(c.pattern)), c.patternBack) << int(c.pattern);
    }
    // Items the pop-ups do not have.
    EXPECT_EQ(PopupToWidth(0), 1);
    // The width items run from 1 to 6, so 0 and 7 lie just outside on either side and both give
    // width 1.
    EXPECT_EQ(PopupToWidth(7), 1);
    EXPECT_EQ(PopupToPattern(1), 0);
    EXPECT_EQ(PopupToPattern(9), 0);
    // Arrows have no fallback in this range: the values 1 to 4 all survive the trip through the
    // pop-up.
    for (unsigned char a = 1; a <= 4; ++a) EXPECT_EQ(PopupToArrow(LineArrowToPopupVal(a)), a);
}

TEST(ObInfoDialogValuesTest, PresetsScaleWithTheWidthAndWideLinesStayInTheTable)
{
    // The base sizes 10, 15 and 20 grow with the width and are cut to whole numbers: medium at
    // width 2 is 15 x 1.15 = 17.25, so 17. The spread belongs to the preset and does not grow.
    // Width 40 gives the same 45 as width 8, the end of the table.
    struct Case {
        ObArrowPreset preset;
        SInt32 width, size, spread;
    } cases[] = {
        {kObArrowSmall, 0, 10, 35},  {kObArrowMedium, 1, 15, 40}, {kObArrowMedium, 2, 17, 40},
        {kObArrowLarge, 8, 45, 40},  {kObArrowSmall, 5, 16, 35},  {kObArrowLarge, 40, 45, 40},
    };
    for (const Case& c : cases) {
        SInt32 size = 0, spread = 0;
        EXPECT_TRUE(ArrowPresetValues(c.preset, c.width, size, spread));
        EXPECT_EQ(size, c.size) << c.width;
        EXPECT_EQ(spread, c.spread) << c.width;
    }
    SInt32 size = 7, spread = 8;
    // Custom has no values of its own: the result is false and the size passed in stays, which
    // lets the dialog keep what the user typed.
    EXPECT_FALSE(ArrowPresetValues(kObArrowCustom, 1, size, spread));
    EXPECT_EQ(size, 7);
}

TEST_F(ObDialogsTest, TheLinesArrowHeadOpensOnItsPreset)
{
    // The dialog finds the preset by comparing the stored size and spread with those for the
    // line's width. At width 4 the large preset is 20 x 1.5 = 30, so 30 with spread 40 selects
    // 'ArLg' and 31 falls to custom. Arrow value 1 counts as no arrow too, and the stored 3 and 3
    // are then replaced on screen by medium.
    struct Case {
        UInt8 width, arrow;
        SInt32 size, spread;
        PaneIDT radio;
        SInt32 shownSize, shownSpread;
        bool groupEnabled;
    } cases[] = {
        {1, kArrowForward, 15, 40, 'ArMd', 15, 40, true},
        // 15 x 1.15 is no whole number: no preset matches.
        {2, kArrowForward, 15, 40, 'ArCs', 15, 40, true},
        {1, kArrowBoth, 10, 35, 'ArSm', 10, 35, true},
        {4, kArrowBackward, 30, 40, 'ArLg', 30, 40, true},
        {4, kArrowBackward, 31, 40, 'ArCs', 31, 40, true},
        // Without an arrow: medium for the width, the presets greyed.
        {4, kArrowNone, 99, 12, 'ArMd', 22, 40, false},
        {1, 1, 3, 3, 'ArMd', 15, 40, false},
    };
    for (const Case& c : cases) {
        ObLine line;
        line.SetLineStyle(ObDlgStyle(c.width, c.width, c.arrow, 0));
        // Copies, because SetAttribute takes the value through a pointer and the members of c are
        // const here.
        SInt32 size = c.size, spread = c.spread;
        line.SetAttribute(kObAttrArrowSize, &size);
        line.SetAttribute(kObAttrArrowSpread, &spread);
        StDialogHandler::PrepareAnswer(ObDlgLook([&](LWindow& d) {
            EXPECT_EQ(ObDlgValue(d, c.radio), 1) << ObDlgCode(c.radio) << " width " << int(c.width);
            EXPECT_EQ(ObDlgField(d, 'ArSz'), c.shownSize);
            EXPECT_EQ(ObDlgField(d, 'ArSp'), c.shownSpread);
            EXPECT_EQ(ObDlgPane<LPane>(d, 'ArHd')->IsEnabled(), c.groupEnabled);
            // The two fields can be edited with the custom preset alone; for the others they just
            // show the preset's numbers.
            EXPECT_EQ(ObDlgPane<LPane>(d, 'CusV')->IsEnabled(), c.radio == 'ArCs');
            // Typing into the fields and cancelling leaves the line alone.
            ObDlgPane<LEditField>(d, 'ArSz')->SetValue(77);
        }));
        StDialogHandler::PrepareAnswer('Cncl');
        // 0 is the result of a cancelled dialog, 1 that of a confirmed one.
        EXPECT_EQ(line.DoInfoDlog(kObInfoDialogID), 0);
        // Compared with the stored value and not the shown one: for a line without an arrow the
        // dialog displays 22, but the line must still hold 99.
        EXPECT_EQ(line.GetArrowRadius(), c.size);
        EXPECT_EQ(line.GetArrowSpread(), c.spread);
        EXPECT_EQ(line.LineWidth(), c.width);
        EXPECT_TRUE(LWindow::WindowList().empty());
    }
}

TEST_F(ObDialogsTest, ChoosingAPresetOrAWidthRefillsTheArrowFields)
{
    ObLine line;
    line.SetLineStyle(ObDlgStyle(4, 4, kArrowForward, 0));
    SInt32 size = 22, spread = 40;   // medium at width 4
    line.SetAttribute(kObAttrArrowSize, &size);
    line.SetAttribute(kObAttrArrowSpread, &spread);
    // The answers run one after the other in the same dialog. A press or a change made in one is
    // checked in the next, when the dialog has refilled its fields. Small at width 4 is 10 x 1.5 =
    // 15 with spread 35.
    StDialogHandler::PrepareAnswer(ObDlgClick('ArSm'));
    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) {
        EXPECT_EQ(ObDlgValue(d, 'ArSm'), 1);
        EXPECT_EQ(ObDlgField(d, 'ArSz'), 15);
        EXPECT_EQ(ObDlgField(d, 'ArSp'), 35);
    }));
    StDialogHandler::PrepareAnswer(ObDlgClick('ArLg'));
    // Width 8 keeps the large preset in proportion: trunc(20 x 2.25).
    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) {
        EXPECT_EQ(ObDlgField(d, 'ArSz'), 30);
        // The value is the item number and not the width: item 6 is width 8.
        ObDlgSetValue(d, 'Wght', 6);
    }));
    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) {
        EXPECT_EQ(ObDlgField(d, 'ArSz'), 45);
        EXPECT_EQ(ObDlgField(d, 'ArSp'), 40);
        EXPECT_FALSE(ObDlgPane<LPane>(d, 'CusV')->IsEnabled());
    }));
    // Custom keeps what is typed, also across a width change.
    StDialogHandler::PrepareAnswer(ObDlgClick('ArCs'));
    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) {
        EXPECT_TRUE(ObDlgPane<LPane>(d, 'CusV')->IsEnabled());
        ObDlgPane<LEditField>(d, 'ArSz')->SetValue(33);
        ObDlgPane<LEditField>(d, 'ArSp')->SetValue(50);
        // Item 3 is width 2. The width changes after the typing, so a refill from a preset would
        // overwrite the 33 that the next answer expects.
        ObDlgSetValue(d, 'Wght', 3);
    }));
    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) { EXPECT_EQ(ObDlgField(d, 'ArSz'), 33); }));
    StDialogHandler::PrepareAnswer('Okay');
    EXPECT_EQ(line.DoInfoDlog(kObInfoDialogID), 1);
    EXPECT_EQ(line.GetArrowRadius(), 33);
    EXPECT_EQ(line.GetArrowSpread(), 50);
    // Width and height both come from the one width pop-up, so they end up equal.
    EXPECT_EQ(line.LineWidth(), 2);
    EXPECT_EQ(line.LineHeight(), 2);
    EXPECT_EQ(line.LineArrow(), kArrowForward);
}

TEST_F(ObDialogsTest, ConfirmingStoresColoursAndTheLineAsThePopupsShowIt)
{
    // In the first row the height 2 is lost, since the pop-up's width 4 is stored for both. In the
    // second, width 3 shows as item 2 and is stored as 1, though the user touched nothing. In the
    // third, pattern 2 shares item 3 with pattern 3 and comes back as 3.
    struct Case {
        LineStyleT before;
        SInt32 widthItem;   // 0: left as shown
        LineStyleT after;
    } cases[] = {
        {ObDlgStyle(1, 2, 1, 0), 4, ObDlgStyle(4, 4, 1, 0)},
        // A width and a dash the pop-ups do not offer come back as theirs.
        {ObDlgStyle(3, 3, 1, 5), 0, ObDlgStyle(1, 1, 1, 7)},
        // No arrow is stored as the pop-up's "none".
        {ObDlgStyle(6, 1, 0, 2), 0, ObDlgStyle(6, 6, 1, 3)},
    };
    // Two colours without a common component, so swapping the fill and the line palette would show
    // up in the checks below.
    const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    for (const Case& c : cases) {
        ObRectangle rect;
        rect.SetLineStyle(c.before);
        StDialogHandler::PrepareAnswer(ObDlgLook([&](LWindow& d) {
            ObDlgPane<SPopUpColorPalette>(d, 'FPop')->SetColor(red);
            ObDlgPane<SPopUpColorPalette>(d, 'PPop')->SetColor(blue);
            // Item 0 does not exist in the pop-up, so it can mark a row in which the width is left
            // alone.
            if (c.widthItem != 0) ObDlgSetValue(d, 'Wght', c.widthItem);
        }));
        StDialogHandler::PrepareAnswer('Okay');
        EXPECT_EQ(rect.DoInfoDlog(kObInfoDialogID), 1);
        const LineStyleT got = rect.GetLineStyle();
        EXPECT_EQ(got.width, c.after.width);
        EXPECT_EQ(got.height, c.after.height);
        EXPECT_EQ(got.arrow, c.after.arrow);
        EXPECT_EQ(got.pattern, c.after.pattern);
        EXPECT_EQ(rect.GetFillColor().red, 0xFFFF);
        EXPECT_EQ(rect.GetFillColor().blue, 0);
        EXPECT_EQ(rect.GetLineColor().blue, 0xFFFF);
    }
}

TEST_F(ObDialogsTest, TheTextStyleShowsInTheSampleAndGoesToTheObject)
{
    // The object records what it is given, so the test can separate what the sample shows from
    // what has reached the object.
    ObDlgTextRect rect;
    rect.traits.size = 12;
    rect.traits.style = 0;
    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) {
        EXPECT_EQ(ObDlgPane<SVarFontCaption>(d, 'Smpl')->GetFontSize(), 12);
        ObDlgPane<SPopupMenu>(d, 'ObF1')->SetStringValue(SString("24"));
    }));
    // The new size is checked here and not where it was set, because the sample follows once the
    // dialog has handled the change.
    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) {
        EXPECT_EQ(ObDlgPane<SVarFontCaption>(d, 'Smpl')->GetFontSize(), 24);
        ObDlgSetValue(d, 'ObF4', 2);   // bold
    }));
    StDialogHandler::PrepareAnswer(ObDlgLook([&](LWindow& d) {
        // Item 2 of the style pop-up is stored as style 1, the bold bit.
        EXPECT_EQ(ObDlgPane<SVarFontCaption>(d, 'Smpl')->GetStyle(), 1);
        // Both changes are visible in the sample by now, yet the object has not been touched.
        // Cancelling at this point would therefore have nothing to take back.
        EXPECT_EQ(rect.setTraits, 0);
    }));
    StDialogHandler::PrepareAnswer('Okay');
    EXPECT_EQ(rect.DoInfoDlog(kObInfoDialogID), 1);
    EXPECT_EQ(rect.setTraits, 1);
    EXPECT_EQ(rect.traits.size, 24);
    EXPECT_EQ(rect.traits.style, 1);
}

TEST_F(ObDialogsTest, TheMultipleItemPreferenceHandsTheDialogToTheView)
{
    SwitchPreferencesDouble prefs;
    prefs.on = {"LE_UseMultiItemUI"};
    // The double is installed for the rest of this scope; the earlier service comes back when the
    // object is destroyed.
    ScopedService<PreferencesService> preferencesSwap(&prefs);
    ObDlgMultiView view;
    // Built with the view, so the object can hand the request on. The object named alone, further
    // down, has no view to ask.
    ObRectangle rect(&view);
    // No answer is prepared: the dialog must not open.
    EXPECT_EQ(rect.DoInfoDlog(kObInfoDialogID), 1);
    EXPECT_EQ(view.asked, 1);
    ObRectangle alone;
    // With the preference on but no view, the result is 0 and no window opens: an opened dialog
    // would throw here for want of a prepared answer.
    EXPECT_EQ(alone.DoInfoDlog(kObInfoDialogID), 0);
    EXPECT_TRUE(LWindow::WindowList().empty());
}

TEST_F(ObDialogsTest, InformationDialogScreenshot)
{
    // A line with an arrow and a dash is used because for it the arrow, dash and arrow size panes
    // are all enabled, so the picture shows the most of the dialog.
    ObLine line;
    line.SetLineStyle(ObDlgStyle(2, 2, kArrowForward, 3));
    line.SetLineColor(RGBColor{0, 0, 0xC000});
    StDialogHandler::PrepareAnswer(ObDlgLook([&](LWindow& d) {
        EXPECT_TRUE(d.WriteImagePNG(ObDlgScreenshot("object-information-dialog.png").c_str()));
    }));
    StDialogHandler::PrepareAnswer('Cncl');
    EXPECT_EQ(line.DoInfoDlog(kObInfoDialogID), 0);
}

// ---- the alignment dialog ---------------------------------------------------------------

TEST_F(ObDialogsTest, AlignmentFirstUseAlignsNothing)
{
    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) {
        for (PaneIDT box : {'AHor', 'DHor', 'AVrt', 'DVrt', 'AltA'}) EXPECT_EQ(ObDlgValue(d, box), 0);
        // The choice between axes and grid starts on 'PHoV', the axes. That is why the grid box is
        // disabled although no axis box is ticked yet.
        EXPECT_EQ(ObDlgValue(d, 'PHoV'), 1);
        EXPECT_FALSE(ObDlgPane<LPane>(d, 'GBox')->IsEnabled());
        // The options for an axis stay disabled until one of its two check boxes is ticked.
        EXPECT_FALSE(ObDlgPane<LPane>(d, 'Horz')->IsEnabled());
        EXPECT_TRUE(d.WriteImagePNG(ObDialogsTest::ObDlgScreenshot("alignment-dialog.png").c_str()));
    }));
    StDialogHandler::PrepareAnswer('Okay');
    // Both start with values the dialog cannot return here, so the zeros below prove that they
    // were written.
    unsigned long word = 99;
    unsigned char alternate = 9;
    EXPECT_TRUE(AskForAlignment(word, alternate));
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(alternate, 0);
    EXPECT_TRUE(LWindow::WindowList().empty());
}

TEST_F(ObDialogsTest, AlignmentWordFollowsTheChoices)
{
    // The word joins a mode for each axis with its edge flags. Without a further click the edges
    // are left and top. 0xC2 is AlignHorz with LeftFlag and RightFlag, which together mean
    // centres, and 0x2 is AlignHorz alone. A grid replaces the whole word, so the axis clicks
    // before it leave no trace.
    struct Case {
        const char* name;
        std::vector<PaneIDT> clicks;
        unsigned long word;
    } cases[] = {
        {"left and top", {'AHor', 'DVrt'}, AlignHorz | DistVert | LeftFlag | TopFlag},
        {"centres", {'AHor', 'HCen'}, 0xC2},
        {"width adds nothing", {'AHor', 'Widt'}, 0x2},
        {"right, bottom", {'DHor', 'Righ', 'AVrt', 'Bot '}, DistHorz | RightFlag | AlignVert | BotFlag},
        {"vertical centres", {'AVrt', 'VCen'}, AlignVert | TopFlag | BotFlag},
        {"align then distribute", {'AHor', 'DHor'}, DistHorz | LeftFlag},
        {"distribute then align", {'DVrt', 'AVrt'}, AlignVert | TopFlag},
        {"grid", {'AHor', 'DVrt', 'PGrd'}, AlignGrid},
        {"grid distributed", {'PGrd', 'GrdD'}, DistGrid},
    };
    for (const Case& c : cases) {
        // Needed for each row: a box still ticked from the row before would be switched off by the
        // click that is meant to switch it on.
        SAlignmentDlog::ResetRememberedChoices();
        for (PaneIDT id : c.clicks) StDialogHandler::PrepareAnswer(ObDlgClick(id));
        StDialogHandler::PrepareAnswer('Okay');
        unsigned long word = 0;
        unsigned char alternate = 0;
        EXPECT_TRUE(AskForAlignment(word, alternate)) << c.name;
        EXPECT_EQ(word, c.word) << c.name;
    }
}

TEST_F(ObDialogsTest, AlignmentExclusionsAndGridClearTheCheckBoxes)
{
    // Align and distribute exclude each other within an axis, so the second click clears the first
    // box. The vertical box belongs to the other axis and leaves the horizontal one ticked.
    StDialogHandler::PrepareAnswer(ObDlgClick('AHor'));
    StDialogHandler::PrepareAnswer(ObDlgClick('DHor'));
    StDialogHandler::PrepareAnswer(ObDlgClick('AVrt'));
    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) {
        EXPECT_EQ(ObDlgValue(d, 'AHor'), 0);
        EXPECT_EQ(ObDlgValue(d, 'DHor'), 1);
        EXPECT_EQ(ObDlgValue(d, 'AVrt'), 1);
        EXPECT_TRUE(ObDlgPane<LPane>(d, 'Horz')->IsEnabled());
    }));
    // Choosing the grid unticks the boxes of both axes and swaps which groups are enabled, so no
    // axis setting can get into the word.
    StDialogHandler::PrepareAnswer(ObDlgClick('PGrd'));
    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) {
        for (PaneIDT box : {'AHor', 'DHor', 'AVrt', 'DVrt'}) EXPECT_EQ(ObDlgValue(d, box), 0) << ObDlgCode(box);
        EXPECT_TRUE(ObDlgPane<LPane>(d, 'GBox')->IsEnabled());
        EXPECT_FALSE(ObDlgPane<LPane>(d, 'HBox')->IsEnabled());
        EXPECT_FALSE(ObDlgPane<LPane>(d, 'VBox')->IsEnabled());
    }));
    StDialogHandler::PrepareAnswer('Okay');
    unsigned long word = 0;
    unsigned char alternate = 0;
    EXPECT_TRUE(AskForAlignment(word, alternate));
    EXPECT_EQ(word, static_cast<unsigned long>(AlignGrid));
}

TEST_F(ObDialogsTest, AlignmentChoicesAreRememberedAlsoAfterCancel)
{
    // Between them the clicks change a mode on both axes, an edge choice on both and the alternate
    // option, so each kind of remembered state is covered.
    for (PaneIDT id : {'AHor', 'HCen', 'DVrt', 'Bot ', 'AltA'}) StDialogHandler::PrepareAnswer(ObDlgClick(id));
    StDialogHandler::PrepareAnswer('Cncl');
    unsigned long word = 0;
    unsigned char alternate = 0;
    EXPECT_FALSE(AskForAlignment(word, alternate));
    // It was 0 before the call, so a cancelled dialog still writes this result. A caller has to go
    // by the return value and not by the parameters.
    EXPECT_EQ(alternate, 1);

    StDialogHandler::PrepareAnswer(ObDlgLook([](LWindow& d) {
        // 'PHoV' and 'GrdA' were not clicked: they are the starting choices, and must come back
        // along with the others.
        for (PaneIDT id : {'AHor', 'HCen', 'DVrt', 'Bot ', 'AltA', 'PHoV', 'GrdA'})
            EXPECT_EQ(ObDlgValue(d, id), 1) << ObDlgCode(id);
    }));
    // The box opens ticked, so this press switches it off, and the alternate result below is 0.
    StDialogHandler::PrepareAnswer(ObDlgClick('AltA'));
    StDialogHandler::PrepareAnswer('Okay');
    EXPECT_TRUE(AskForAlignment(word, alternate));
    EXPECT_EQ(word, AlignHorz | RightFlag | LeftFlag | DistVert | BotFlag);
    EXPECT_EQ(alternate, 0);

    // The grid and its option come back too.
    StDialogHandler::PrepareAnswer(ObDlgClick('PGrd'));
    StDialogHandler::PrepareAnswer(ObDlgClick('GrdD'));
    StDialogHandler::PrepareAnswer('Cncl');
    EXPECT_FALSE(AskForAlignment(word, alternate));
    // No click comes before this: the DistGrid word is built purely from the choices the cancelled
    // dialog left behind.
    StDialogHandler::PrepareAnswer('Okay');
    EXPECT_TRUE(AskForAlignment(word, alternate));
    EXPECT_EQ(word, static_cast<unsigned long>(DistGrid));
}

}  // namespace

namespace {

TEST_F(ObDialogsTest, HelpOpensEachDialogsPageAndTheDialogStays)
{
    // run hides the differing signatures: each entry starts its dialog and returns whether it was
    // confirmed, so one loop can serve both.
    struct Case {
        const char* page;
        std::function<bool()> run;
    } cases[] = {
        {"html/leelements.html",
         [] {
             ObRectangle rect;
             return rect.DoInfoDlog(kObInfoDialogID) != 0;
         }},
        {"html/lealignment.html",
         [] {
             unsigned long word = 0;
             unsigned char alternate = 0;
             return AskForAlignment(word, alternate);
         }},
    };
    for (const Case& c : cases) {
        // The double collects addresses for as long as it lives, so it is emptied before each
        // dialog for the count of one to hold.
        TheURLOpenDouble().opened.clear();
        StDialogHandler::PrepareAnswer(ObDlgClick('Help'));
        StDialogHandler::PrepareAnswer(ObDlgLook([&](LWindow& d) {
            // The help button must not end the dialog. If it did, this answer would not run and
            // would be found in the queue at TearDown.
            EXPECT_TRUE(d.IsVisible());
            ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
            EXPECT_EQ(TheURLOpenDouble().opened[0], std::string("https://help.qyntel.example/") + c.page);
        }));
        // A press on the real button instead of a prepared message, to show that the dialog still
        // reacts after help was opened.
        StDialogHandler::PrepareAnswer(ObDlgClick('Cncl'));
        EXPECT_FALSE(c.run()) << c.page;
    }
}

}  // namespace

namespace {

TEST_F(ObDialogsTest, AnInformationLayoutWithoutItsWindowOrSwatchesChangesNothing)
{
    // 2010 is a one-line question: no swatches. 9 is no layout at all.
    struct Case {
        SInt32 layout;
        const char* text;
    } cases[] = {{2010, "fillColorSwatch"}, {9, "window"}};
    for (const Case& c : cases) {
        ObRectangle rect;
        rect.SetLineStyle(ObDlgStyle(4, 4, 1, 0));
        const RGBColor fill = rect.GetFillColor();
        FailedCheckRecorder recorder;
        // Collects the failed checks instead of letting the usual reporter have them. It is
        // replaced anew in each pass, so the count of one belongs to a single dialog.
        ScopedService<FailedCheckReporter> checkSwap(&recorder);
        try {
            rect.DoInfoDlog(c.layout);
            ADD_FAILURE() << "the dialog ran from layout " << c.layout;
        } catch (const LException& e) {
            // Checked by code, since an LException of another kind would mean the dialog failed
            // for a different reason.
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
        ASSERT_EQ(recorder.texts.size(), 1u);
        EXPECT_EQ(recorder.texts[0], c.text);
        EXPECT_EQ(recorder.files[0], "ObDraw.dlog");
        EXPECT_TRUE(LWindow::WindowList().empty()) << c.layout;
        // The failure comes before anything is stored, so the width of 4 and the fill colour are
        // as they were.
        EXPECT_EQ(rect.LineWidth(), 4);
        EXPECT_EQ(rect.GetFillColor().red, fill.red);
    }
}

TEST_F(ObDialogsTest, AnAlignmentLayoutWithoutAControlIsAFailedCheck)
{
    // Starts from the real layout and drops one row, so the test keeps following the layout when
    // other parts of it change.
    const EmbeddedResource* res = FindEmbeddedResource("PPob/4305.txt");
    ASSERT_NE(res, nullptr);
    const std::string layout(reinterpret_cast<const char*>(res->data), res->size);
    struct Case {
        // The quotes are part of the text, since it is appended to id= and searched for in the
        // layout. It must match a single control's row and not that of a group holding others.
        const char* line;   // the control taken out (a row of its own)
        const char* text;
        bool rememberRight;
    } cases[] = {
        {"'AltA'", "altAlign", false},
        {"'Widt'", "width", false},
        {"'AVrt'", "alignVert", false},
        {"'High'", "height", false},
        // A remembered choice whose button is gone.
        {"'Righ'", "button", true},
    };
    for (const Case& c : cases) {
        std::string text;
        size_t start = 0;
        // Copies the layout row by row and leaves out the one with the id. A last row without a
        // line break ends at the size of the text, and start then passes it, which ends the loop.
        while (start < layout.size()) {
            size_t end = layout.find('\n', start);
            if (end == std::string::npos) end = layout.size();
            const std::string row = layout.substr(start, end - start);
            if (row.find(std::string("id=") + c.line) == std::string::npos) text += row + "\n";
            start = end + 1;
        }
        auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(text));
        ASSERT_NE(window, nullptr) << c.line;
        // Set before the dialog is built, because the remembered option is looked up as a button
        // while the dialog restores its choices. The layout still has every other button, so this
        // is the one that fails.
        if (c.rememberRight) SAlignmentDlog::sLastHAlignOption = 'Righ';
        FailedCheckRecorder recorder;
        ScopedService<FailedCheckReporter> checkSwap(&recorder);
        try {
            // Construction and loop share the try block, as a missing control may be noticed in
            // either.
            SAlignmentDlog dialog(window);
            unsigned long word = 0;
            unsigned char alternate = 0;
            dialog.DlogLoop(word, alternate);
            ADD_FAILURE() << "the dialog ran without " << c.line;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
        ASSERT_EQ(recorder.texts.size(), 1u) << c.line;
        EXPECT_EQ(recorder.texts[0], c.text);
        EXPECT_EQ(recorder.files[0], "SAlignmentDlog");
        // The window was made outside the dialog, yet it has to be gone after the failure as well.
        EXPECT_TRUE(LWindow::WindowList().empty());
        // The option is static, so without this 'Righ' would be restored in the next row and could
        // fail in place of the control under test.
        SAlignmentDlog::ResetRememberedChoices();
    }
}

}  // namespace

namespace {

TEST_F(ObDialogsTest, EachKindOffersItsOwnLinePanes)
{
    struct Case {
        const char* kind;
        // A function and not an object, so that each row creates its own and the unique_ptr in the
        // loop can own it.
        std::function<ObDraw*()> make;
        bool arrow, dash, arrowFields;
    } cases[] = {
        {"rectangle", [] { return new ObRectangle; }, false, false, false},
        {"line", [] { return new ObLine; }, true, true, true},
        {"ellipse", [] { return new ObTrueEllipse; }, false, true, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ObDraw> object(c.make());
        StDialogHandler::PrepareAnswer(ObDlgLook([&](LWindow& d) {
            // A disabled pane tells the user that the attribute has no meaning for this kind: a
            // rectangle has neither arrow nor dash, an ellipse has the dash alone.
            EXPECT_EQ(ObDlgPane<LPane>(d, 'Arro')->IsEnabled(), c.arrow) << c.kind;
            EXPECT_EQ(ObDlgPane<LPane>(d, 'Dash')->IsEnabled(), c.dash) << c.kind;
            // The fields sit in the custom area: on for the line, though greyed
            // with it until the custom preset is chosen.
            EXPECT_EQ(ObDlgPane<LPane>(d, 'ArSz')->GetEnabledState() != triState_Off, c.arrowFields) << c.kind;
        }));
        StDialogHandler::PrepareAnswer('Cncl');
        EXPECT_EQ(object->DoInfoDlog(kObInfoDialogID), 0);
    }
}

}  // namespace

// The view's Align... command and its information commands reach these
// dialogs: the alignment word aligns the selection, several selected
// objects get the view's own dialog.
TEST_F(ObDialogsTest, TheViewsCommandsOpenTheAlignmentAndSelectionDialogs)
{
    // Deletes the objects that the test creates with new and adds to the view, so the test itself
    // frees none of them.
    struct OwningView : ObDlgMultiView {
        ~OwningView() override { DeleteAllDrawObjects(); }
    } view;
    ObRectangle* rects[2] = {};
    // Top, left, bottom, right: the left edges are 40 and 10, so the check after the first command
    // cannot hold unless something has moved.
    const Rect bounds[2] = {{10, 40, 30, 80}, {50, 10, 90, 60}};
    for (int i = 0; i < 2; ++i) {
        rects[i] = new ObRectangle(&view);
        rects[i]->SetBounds(bounds[i]);
        view.AddDrawObject(rects[i]);
        view.SelectObject(rects[i]);
    }
    // Left edges aligned, nothing distributed.
    StDialogHandler::PrepareAnswer(ObDlgClick('AHor'));
    StDialogHandler::PrepareAnswer('Okay');
    // The number has no alignment flags of its own; it opens the dialog, and the word chosen there
    // is applied to the two selected objects.
    view.ObeyCommand(12100, nullptr);
    EXPECT_EQ(rects[0]->GetBounds().left, rects[1]->GetBounds().left);

    // Cancelled: nothing moves.
    const Rect before = rects[1]->GetBounds();
    // The horizontal box is still ticked from the first run, so it is the cancelling that keeps
    // the objects in place and not an empty choice.
    StDialogHandler::PrepareAnswer('Cncl');
    view.ObeyCommand(12100, nullptr);
    EXPECT_EQ(rects[1]->GetBounds().top, before.top);
    EXPECT_EQ(rects[1]->GetBounds().left, before.left);

    // With two objects selected the request goes to the view, which counts it. No answer is
    // prepared, so an information dialog opening here would throw.
    view.ObeyCommand('Prop', nullptr);
    EXPECT_EQ(view.asked, 1);
}

// What a user sees of "Place on a grid": the selected objects leave where
// they were and line up from the view's origin, packed cell to cell, on top
// of whatever lies there and out of the part of the view that was scrolled
// to them; one Undo puts them back.
TEST_F(ObDialogsTest, PlacingOnAGridStartsTheGridAtTheViewOrigin)
{
    struct OwningView : ObDrawView {
        ~OwningView() override { DeleteAllDrawObjects(); }
    } view;
    SwitchPreferencesDouble prefs;
    // Switches undo on for the view, which the last part of the test depends on.
    prefs.on = {"QY_EnableGeneralUndo"};
    ScopedService<PreferencesService> preferencesSwap(&prefs);
    view.ResizeFrameTo(200, 150, false);
    auto* corner = new ObRectangle(&view);
    // Lies at the origin and is not selected, so it takes no part in the grid and stays where the
    // first cell will land.
    corner->SetBounds(Rect{0, 0, 40, 40});
    view.AddDrawObject(corner);
    // Four objects 30 high and 40 wide, two by two with gaps of 20, so they are assigned two rows
    // and two columns.
    const Rect start[4] = {{150, 200, 180, 240}, {150, 260, 180, 300}, {200, 200, 230, 240}, {200, 260, 230, 300}};
    ObRectangle* rects[4] = {};
    for (int i = 0; i < 4; ++i) {
        rects[i] = new ObRectangle(&view);
        rects[i]->SetBounds(start[i]);
        view.AddDrawObject(rects[i]);
        view.SelectObject(rects[i]);
    }
    view.ScrollImageTo(180, 130, false);
    SPoint32 scroll;
    view.GetScrollPosition(scroll);
    // Stops the test if the view did not scroll as asked, since the visible area below is worked
    // out from this position.
    ASSERT_EQ(scroll.h, 180);
    ASSERT_EQ(scroll.v, 130);

    StDialogHandler::PrepareAnswer(ObDlgClick('PGrd'));
    StDialogHandler::PrepareAnswer('Okay');
    view.ObeyCommand(12100, nullptr);

    // Packed without the gaps: the second column starts at 40, the width of the first, and the
    // second row at 30, its height.
    const Rect placed[4] = {{0, 0, 30, 40}, {0, 40, 30, 80}, {30, 0, 60, 40}, {30, 40, 60, 80}};
    // In image coordinates the view shows 130 to 280 down and 180 to 380 across. All four objects
    // started inside this area, while the placed ones reach no further than 60 and 80.
    const Rect visible{static_cast<SInt16>(scroll.v), static_cast<SInt16>(scroll.h),
                       static_cast<SInt16>(scroll.v + 150), static_cast<SInt16>(scroll.h + 200)};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Rect r = rects[i]->GetBounds();
        EXPECT_EQ(r.top, placed[i].top);
        EXPECT_EQ(r.left, placed[i].left);
        EXPECT_EQ(r.bottom, placed[i].bottom);
        EXPECT_EQ(r.right, placed[i].right);
        Rect common;
        EXPECT_FALSE(::SectRect(&r, &visible, &common)) << "still in sight";
    }
    const Rect under = corner->GetBounds();
    Rect common;
    // Shared ground with the unselected object is the expected result: the grid does not look for
    // free space.
    EXPECT_TRUE(::SectRect(&under, &placed[0], &common)) << "the first cell covers the object at the origin";

    // A single call has to bring back all four objects, so the placement must count as one step
    // and not as one per object.
    view.Undo();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rects[i]->GetBounds().top, start[i].top);
        EXPECT_EQ(rects[i]->GetBounds().left, start[i].left);
    }
}
