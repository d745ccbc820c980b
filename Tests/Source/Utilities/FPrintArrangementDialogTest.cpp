// The print-arrangement dialog answered silently and driven through prepared
// answers, and its preview pictures drawn offscreen.
#include "Source/Data/Utilities/FPrinting.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SMouseHelpers.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Unpacks the id from its high byte down, so a failure message shows 'Show' as the four letters
// Show and not as a number.
std::string ArrDlgCode(PaneIDT id) { return std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)}; }

// The cast gives null both for an id the window lacks and for a pane of another class. Either way
// the failure names the id, and the null is still returned because EXPECT does not leave the
// function.
template <class T>
T* ArrDlgPane(LWindow& d, PaneIDT id)
{
    auto* pane = dynamic_cast<T*>(d.FindPaneByID(id));
    EXPECT_NE(pane, nullptr) << ArrDlgCode(id);
    return pane;
}

std::string ArrDlgText(LWindow& d, PaneIDT id)
{
    // A Str255 keeps its length in byte 0 and its characters from byte 1, with no terminator to
    // rely on. That is why the string is built from text + 1 and text[0].
    Str255 text{};
    ArrDlgPane<LPane>(d, id)->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

SInt32 ArrDlgValue(LWindow& d, PaneIDT id) { return ArrDlgPane<LPane>(d, id)->GetValue(); }
bool ArrDlgEnabled(LWindow& d, PaneIDT id) { return ArrDlgPane<LPane>(d, id)->IsEnabled(); }

// Looks at or changes the open dialog; the step answers nothing.
StDialogHandler::AnswerFunc ArrDlgLook(std::function<void(LWindow&)> look)
{
    // The function is captured by value because the step runs later, inside the dialog, when the
    // caller's temporary is long gone.
    return [look](LWindow& d) {
        look(d);
        return msg_Nothing;
    };
}

StDialogHandler::AnswerFunc ArrDlgType(PaneIDT id, const char* text)
{
    // Only the pointer is kept, so the text must still exist when the step runs. The string
    // literals passed here do.
    return ArrDlgLook([id, text](LWindow& d) { ArrDlgPane<LEditField>(d, id)->SetText(text); });
}

// One step of little arrows: up (more) or down (less).
StDialogHandler::AnswerFunc ArrDlgStep(PaneIDT id, bool up)
{
    // Calls the arrow's track action directly, one call for one step, without any mouse event.
    // ArrDlgClick below goes through the event queue instead.
    return ArrDlgLook([id, up](LWindow& d) {
        ArrDlgPane<SLittleArrows>(d, id)->DoTrackAction(up ? SLittleArrows::kUpArrowPart
                                                           : SLittleArrows::kDownArrowPart);
    });
}

// A real press on a control.
StDialogHandler::AnswerFunc ArrDlgClick(PaneIDT id)
{
    return [id](LWindow& d) {
        // The click is injected first and the events pumped after it, so that its effects are in
        // place before the next prepared step looks at the dialog.
        EXPECT_TRUE(InjectWidgetClick(d.FindPaneByID(id))) << ArrDlgCode(id);
        EventPumpService::Get().Pump(kEventPassFull);
        return msg_Nothing;
    };
}

// What the dialog answered.
struct ArrDlgResult {
    bool ok = false;
    SDimension32 page{0, 0};
    // -1 marks a band height that was not filled in. 0 would not do, since it is a real answer:
    // the height of a hidden band.
    long footer = -1, header = -1;
    TileArrangement arrangement;
    bool save = false, saveDefault = false;
};

// Gives each test an application, an open print job and an empty queue of prepared answers. A test
// queues its steps first and then calls Run, which takes them in order while the dialog is open.
// The last step normally answers 'Prin' or 'Cncl' to close it.
class FPrintArrangementDialogTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        mApp = std::make_unique<LApplication>();
        ThePrintDialogDouble().Reset();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        mJob = std::make_unique<FPrint>(&mPrefs, nullptr);
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // job without a session. TearDown still runs.
        ASSERT_TRUE(mJob->HasSession());
    }
    void TearDown() override
    {
        // A step left in the queue means the dialog closed before reaching it, so its checks never
        // ran. Counting the leftovers turns that into a failure, and the clearing after it keeps
        // them from the next test.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // The job goes first, while the windows and the application it was created under still
        // exist. The application goes last, after the base class has cleaned up.
        mJob.reset();
        AppWindowsTest::TearDown();
        mApp.reset();
    }

    // A page of 0 x 0 leaves the orientation to the search, while 540 x 756 asks for portrait. The
    // default panel is the portrait body between two bands of 30: 756 - 60 = 696.
    ArrDlgResult Run(long count, SDimension32 cell, TileArrangement arrangement, bool silent,
                     SDimension32 page = {0, 0}, bool hideHeader = false, bool hideFooter = false,
                     SDimension32 panel = {540, 696}, PicList* list = nullptr)
    {
        ArrDlgResult r;
        // The page and the arrangement are input and output at once. They are copied into the
        // result first, so the call overwrites the copies and the caller's table of cases stays
        // unchanged.
        r.page = page;
        r.arrangement = arrangement;
        r.ok = mJob->GetArrangementSettings(r.page, r.footer, r.header, count, cell, r.arrangement, r.save,
                                            r.saveDefault, panel.width, panel.height, hideHeader, hideFooter,
                                            list, silent);
        return r;
    }

    static std::string Shot(const char* name) { return (ScreenshotDir() / name).string(); }

    // Declared before mJob, which is given its address. Members are destroyed in reverse order, so
    // the preferences outlive the job.
    GenericPreferences mPrefs;
    std::unique_ptr<FPrint> mJob;
    std::unique_ptr<LApplication> mApp;
};

}  // namespace

// The job's page is 540 x 756 on 612 x 792 paper; bands of 30 leave bodies
// of 540 x 696 (portrait) and 756 x 480 (landscape).
TEST_F(FPrintArrangementDialogTest, SilentAnswersTheFirstPass)
{
    struct Case {
        const char* name;
        SDimension32 cell;
        TileArrangement in;
        SDimension32 pageIn;
        bool hideHeader;
        SInt32 panels, dimension;
        bool portrait;
        // The body divided by the scale that makes the grid fit. In the first row four cells of
        // 600 x 100 stand in one column, 400 high, and the expected numbers count one point more:
        // the scale is 480 / 401, and 756 x 401 / 480 gives 631. With the header hidden the
        // portrait body is 726 high, and 726 x 601 / 540 gives 808.
        SDimension32 page;   // picture units; +-1
        long header;
    } const cases[] = {
        // One wide cell needs 1.11 of the portrait width but only 0.83 of the landscape height.
        {"wide cells turn automatic to landscape", {600, 100}, {4, 3, true, true, 4, 0}, {0, 0}, false, 4, 1, false,
         {631, 401}, 30},
        // The same cells kept portrait: the width decides (540 / 601).
        {"fixed portrait", {600, 100}, {4, 3, true, true, 4, 0}, {540, 756}, false, 4, 1, true, {601, 774}, 30},
        // Tall cells, four across, fit best on landscape.
        {"tall cells across", {100, 300}, {4, 1, true, true, 4, 0}, {0, 0}, false, 4, 4, false, {474, 301}, 30},
        // Filled down: one row of four.
        {"filled down", {100, 300}, {4, 3, false, false, 4, 0}, {0, 0}, false, 4, 1, false, {474, 301}, 30},
        // No header: a taller portrait body.
        {"header hidden", {600, 100}, {4, 3, true, true, 4, 0}, {540, 756}, true, 4, 1, true, {601, 808}, 0},
        // Panels of 0 count as 1.
        {"no panels", {200, 200}, {0, 5, true, true, 4, 0}, {540, 756}, false, 1, 1, true, {201, 259}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArrDlgResult r = Run(7, c.cell, c.in, true, c.pageIn, c.hideHeader);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.arrangement.panels, c.panels);
        // The dimension passed in is only a starting value here: the first row goes in with 3 and
        // comes back with 1, the grid that fits best.
        EXPECT_EQ(r.arrangement.dimension, c.dimension);
        EXPECT_EQ(r.arrangement.fillAcrossShown, r.arrangement.fillAcross);
        EXPECT_EQ(FPrinting::IsPortrait(r.page.width, r.page.height), c.portrait);
        EXPECT_NEAR(r.page.width, c.page.width, 1);
        EXPECT_NEAR(r.page.height, c.page.height, 1);
        EXPECT_EQ(r.header, c.header);
        EXPECT_EQ(r.footer, 30);
        EXPECT_FALSE(r.save);
        EXPECT_FALSE(r.saveDefault);
    }
    // The silent form answers without a dialog, so no window may be left in the list.
    EXPECT_TRUE(LWindow::WindowList().empty());
}

TEST_F(FPrintArrangementDialogTest, EmptyTileAndPanelCountAsOnePoint)
{
    // 0 x 0 tiles: no division by zero, a sensible grid and a positive page.
    ArrDlgResult r = Run(3, {0, 0}, {4, 1, true, true, 4, 0}, true);
    // With tiles counted as 1 x 1 the four panels are square, and two columns by two rows allow
    // the largest scale on either orientation.
    EXPECT_EQ(r.arrangement.dimension, 2);
    EXPECT_GT(r.page.width, 0);
    EXPECT_GT(r.page.height, 0);
    // The multi-page form keeps its mark; an empty panel counts as 1 x 1.
    r = Run(3, {100, 100}, {-1, 1, true, true, 4, 0}, true, {0, 0}, false, false, {0, 0});
    EXPECT_TRUE(r.ok);
    // -1 in panels is the mark of the multi-page form. It must come back as it is and not be
    // raised to 1, as a count of 0 is.
    EXPECT_EQ(r.arrangement.panels, -1);
}

TEST_F(FPrintArrangementDialogTest, PanelsStepperAndMultiPageCaptions)
{
    // These steps form one chain: each look checks the state the steps before it left behind, so
    // they cannot be reordered on their own.
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        // Seven pictures at four a page take (7 - 1) / 4 + 1 = 2 pages.
        EXPECT_EQ(ArrDlgText(d, 'Show'), "Shown below: Panels 1-4 of 7; page 1 of 2.");
        EXPECT_EQ(ArrDlgText(d, 'pags'), "2");
        EXPECT_EQ(ArrDlgText(d, 'pnls'), "7");
        EXPECT_EQ(ArrDlgValue(d, 'Pppg'), 4);
        EXPECT_TRUE(ArrDlgEnabled(d, 'Layo'));
        EXPECT_EQ(ArrDlgValue(d, 'Auto'), 1);
        EXPECT_FALSE(ArrDlgEnabled(d, 'Defa'));
    }));
    StDialogHandler::PrepareAnswer(ArrDlgStep('PpgC', true));
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        EXPECT_EQ(ArrDlgValue(d, 'Pppg'), 5);
        EXPECT_EQ(ArrDlgText(d, 'Show'), "Shown below: Panels 1-5 of 7; page 1 of 2.");
    }));
    // Down to one and no further.
    for (int i = 0; i < 6; ++i) StDialogHandler::PrepareAnswer(ArrDlgStep('PpgC', false));
    // The count stood at 5, so four of the six steps bring it to 1 and the last two must change
    // nothing.
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        EXPECT_EQ(ArrDlgValue(d, 'Pppg'), 1);
        EXPECT_EQ(ArrDlgText(d, 'Show'), "Shown below: Panel 1 of 7; page 1 of 7.");
        EXPECT_EQ(ArrDlgText(d, 'pags'), "7");
        EXPECT_FALSE(ArrDlgEnabled(d, 'Layo'));
    }));
    // A typed count beyond the limit is taken as 100.
    StDialogHandler::PrepareAnswer(ArrDlgType('Pppg', "250"));
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        EXPECT_EQ(ArrDlgValue(d, 'Pppg'), 100);
        // The caption's range ends at the number of pictures, not at the panels per page: 100
        // panels still read 1-7.
        EXPECT_EQ(ArrDlgText(d, 'Show'), "Shown below: Panels 1-7 of 7; page 1 of 1.");
    }));
    StDialogHandler::PrepareAnswer(ArrDlgClick('Mult'));
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        EXPECT_EQ(ArrDlgText(d, 'Show'), "Shown below: Panel 1 of 7, page 1 of 7.");
        // One picture spread over several pages has no grid, so the controls for panels,
        // orientation, header and footer, and layout are all off in this form.
        for (PaneIDT id : {'PpPg', 'Orie', 'HdFt', 'Layo'}) EXPECT_FALSE(ArrDlgEnabled(d, id)) << ArrDlgCode(id);
    }));
    StDialogHandler::PrepareAnswer(ArrDlgClick('Mult'));
    // Switching the multi-page form off brings back the earlier count of 100 panels, which is why
    // all seven pictures are again on one page.
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        EXPECT_EQ(ArrDlgText(d, 'Show'), "Shown below: Panels 1-7 of 7; page 1 of 1.");
        EXPECT_TRUE(ArrDlgEnabled(d, 'PpPg'));
    }));
    StDialogHandler::PrepareAnswer('Cncl');
    const ArrDlgResult r = Run(7, {100, 100}, {4, 2, true, true, 4, 0}, false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(LWindow::WindowList().empty());
}

TEST_F(FPrintArrangementDialogTest, MultiPageCaptionCountsThePagesOfAPanel)
{
    struct Case {
        SDimension32 cell;
        const char* caption;
    } const cases[] = {
        {{500, 600}, "Shown below: Panel 1 of 7, page 1 of 7."},
        // 1000 x 800 over panels of 540 x 696: two across, two down.
        {{1000, 800}, "Shown below: Panel 1 of 7, pages 1-4 of 28."},
    };
    for (const Case& c : cases) {
        // Capturing the case by reference works because Run, further down in the same pass of the
        // loop, uses up the step before c moves on.
        StDialogHandler::PrepareAnswer(ArrDlgLook([&c](LWindow& d) {
            EXPECT_EQ(ArrDlgValue(d, 'Mult'), 1);
            // The second cell needs 2 x 2 = 4 pages, so seven panels make 28, and the first panel
            // covers pages 1-4. The first cell fits into 540 x 696 and takes one page each.
            EXPECT_EQ(ArrDlgText(d, 'Show'), c.caption);
        }));
        StDialogHandler::PrepareAnswer('Prin');
        const ArrDlgResult r = Run(7, c.cell, {-1, 1, true, true, 4, 0}, false);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.arrangement.panels, -1);
    }
}

TEST_F(FPrintArrangementDialogTest, TypedColumnsAreKeptAndTheOrderSwitchConvertsThem)
{
    // The number field 'ncol' serves both directions. Only the caption beside it changes, 'cols'
    // when filling across and 'rows' when filling down.
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        EXPECT_TRUE(ArrDlgPane<LPane>(d, 'cols')->IsVisible());
        EXPECT_FALSE(ArrDlgPane<LPane>(d, 'rows')->IsVisible());
    }));
    StDialogHandler::PrepareAnswer(ArrDlgType('ncol', "5"));
    // More panels: the typed count stays, no search replaces it.
    StDialogHandler::PrepareAnswer(ArrDlgStep('PpgC', true));
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        // Six panels plus one step make 7. The 5 was typed, so the search for the best grid must
        // leave it alone.
        EXPECT_EQ(ArrDlgValue(d, 'Pppg'), 7);
        EXPECT_EQ(ArrDlgValue(d, 'ncol'), 5);
    }));
    // Filled down: (7 - 1) / 5 + 1 = 2 rows.
    StDialogHandler::PrepareAnswer(ArrDlgClick('Down'));
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        EXPECT_EQ(ArrDlgValue(d, 'ncol'), 2);
        EXPECT_FALSE(ArrDlgPane<LPane>(d, 'cols')->IsVisible());
        EXPECT_TRUE(ArrDlgPane<LPane>(d, 'rows')->IsVisible());
    }));
    // One step up from the 2 rows just worked out gives the 3 that the result is checked for
    // below.
    StDialogHandler::PrepareAnswer(ArrDlgStep('ColC', true));
    StDialogHandler::PrepareAnswer('Prin');
    const ArrDlgResult r = Run(9, {100, 100}, {6, 2, true, true, 4, 0}, false);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.arrangement.panels, 7);
    EXPECT_EQ(r.arrangement.dimension, 3);
    EXPECT_FALSE(r.arrangement.fillAcross);
    EXPECT_FALSE(r.arrangement.fillAcrossShown);
}

TEST_F(FPrintArrangementDialogTest, ScaleBandsPopUpsAndSaveFlags)
{
    // A silent run at 100 % supplies the page size to compare with. It hides the header because
    // the dialog run below switches it off too; otherwise the two bodies would differ in height.
    const ArrDlgResult full = Run(4, {200, 150}, {4, 2, true, true, 4, 0}, true, {540, 756}, true);
    StDialogHandler::PrepareAnswer(ArrDlgStep('ScaC', true));   // at 100 already
    StDialogHandler::PrepareAnswer(ArrDlgStep('ScaC', false));
    // The step up at 100 did nothing and the step down took off 10.
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) { EXPECT_EQ(ArrDlgValue(d, 'perc'), 90); }));
    StDialogHandler::PrepareAnswer(ArrDlgType('perc', "55"));
    StDialogHandler::PrepareAnswer(ArrDlgStep('ScaC', true));
    // The arrows move to the next multiple of ten rather than adding ten: 55 goes up to 60, not to
    // 65. The step down after this gives 50.
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) { EXPECT_EQ(ArrDlgValue(d, 'perc'), 60); }));
    StDialogHandler::PrepareAnswer(ArrDlgStep('ScaC', false));
    // 10 or less is not taken.
    StDialogHandler::PrepareAnswer(ArrDlgType('perc', "7"));
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) { EXPECT_EQ(ArrDlgValue(d, 'perc'), 50); }));
    StDialogHandler::PrepareAnswer(ArrDlgClick('Head'));
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        // The pop-up items count from 1 and the stored values from 0, so item 9 comes back as
        // placement 8 and item 2 of 'Just' as spread 1.
        ArrDlgPane<LControl>(d, 'Plac')->SetValue(9);
        ArrDlgPane<LControl>(d, 'Just')->SetValue(2);
    }));
    StDialogHandler::PrepareAnswer(ArrDlgClick('Save'));
    // 'Defa' starts out disabled and can be pressed only once 'Save' is on, so the two clicks have
    // to come in this order.
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) { EXPECT_TRUE(ArrDlgEnabled(d, 'Defa')); }));
    StDialogHandler::PrepareAnswer(ArrDlgClick('Defa'));
    StDialogHandler::PrepareAnswer('Prin');
    const ArrDlgResult r = Run(4, {200, 150}, {4, 2, true, true, 4, 0}, false, {540, 756});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.header, 0);
    EXPECT_EQ(r.footer, 30);
    EXPECT_EQ(r.arrangement.placement, 8);
    EXPECT_EQ(r.arrangement.spread, 1);
    EXPECT_TRUE(r.save);
    EXPECT_TRUE(r.saveDefault);
    // At 50 % the page holds twice as much of the pictures.
    EXPECT_NEAR(r.page.width, 2 * full.page.width, 2);
    EXPECT_NEAR(r.page.height, 2 * full.page.height, 2);
}

TEST_F(FPrintArrangementDialogTest, ScreenshotWithThePreview)
{
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        auto* preview = ArrDlgPane<SPicture>(d, 'Page');
        // ASSERT needs a function returning void, which this one is. On failure it leaves only
        // this look; the wrapper still returns msg_Nothing and the dialog goes on to 'Cncl'.
        ASSERT_NE(preview->GetPicture(), nullptr);
        SString title;
        preview->GetPicture()->GetTitle(title);
        EXPECT_EQ(StdOfSString(title), "DTA");
        EXPECT_TRUE(d.WriteImagePNG(Shot("print-arrangement-dialog.png").c_str()));
    }));
    StDialogHandler::PrepareAnswer('Cncl');
    Run(7, {200, 150}, {4, 2, true, true, 4, 0}, false);

    // The multi-page form shows the first picture cut over its four pages.
    PicList list(Rect{0, 0, 800, 1000}, "pictures");
    auto* picture = new Pic("big");
    // A Rect lists top, left, bottom, right, so this is 1000 wide and 800 high, the same as the
    // cell {1000, 800} handed to Run.
    Rect frame{0, 0, 800, 1000};
    {
        // The recording lasts as long as this object. The inner block closes it before AddPic
        // receives the picture.
        StPicOpen recording(picture, frame);
        const RGBColor blue{0, 0, 0xFFFF};
        Rect inner{40, 40, 760, 960};
        sPicGraph.PaintRect(inner, blue);
        sPicGraph.PenSize(20, 20);
        sPicGraph.MoveTo(0, 0);
        // The diagonal runs from corner to corner and so crosses the cuts between the pages, where
        // a wrong offset would show in the screenshot.
        sPicGraph.LineTo(1000, 800);
    }
    list.AddPic(picture, frame, 1);
    StDialogHandler::PrepareAnswer(ArrDlgLook(
        [](LWindow& d) { EXPECT_TRUE(d.WriteImagePNG(Shot("print-arrangement-dialog-multi.png").c_str())); }));
    StDialogHandler::PrepareAnswer('Cncl');
    // The defaults are written out only to reach the last parameter, the list whose first picture
    // the preview shows.
    Run(7, {1000, 800}, {-1, 2, true, true, 4, 0}, false, {0, 0}, false, false, {540, 696}, &list);
}

// A pane the window lacks (here: of another class) is an internal error
// named after the pane; no window stays behind.
TEST_F(FPrintArrangementDialogTest, MissingPaneIsAFailedCheck)
{
    const std::pair<ClassIDT, const char*> cases[] = {{'popm', "placement"}, {'Pict', "preview"}};
    for (const auto& [classID, name] : cases) {
        SCOPED_TRACE(name);
        // Registers a plain LView under the id of the real class. The window is then built with a
        // pane of the right id but the wrong type, which the dialog cannot use.
        TRegistrar<LView>::Register(classID);
        FailedCheckRecorder recorder;
        // The recorder takes the reporter's place for this pass of the loop only, so the expected
        // failure is collected in texts and each case starts with an empty list.
        ScopedService<FailedCheckReporter> checkSwap(&recorder);
        try {
            Run(7, {100, 100}, {4, 2, true, true, 4, 0}, false);
            ADD_FAILURE() << "the dialog ran without its pane";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
        // Puts the real classes back before the checks. ASSERT_EQ below may leave the test, and
        // the next case as well as later tests need the proper pane classes.
        URegistrar::RegisterFrameworkClasses();
        RegisterClasses();
        ASSERT_EQ(recorder.texts.size(), 1u);
        EXPECT_EQ(recorder.texts[0], name);
        EXPECT_TRUE(LWindow::WindowList().empty());
    }
}

// The preview drawn offscreen at known sizes: a page of 100 x 80 with bands
// of 10 is a sheet of 100 x 100, fitted into 200 x 200 at 0.9: 180 x 180 from
// (10, 10); bands 18 high; body (10, 28)-(190, 172). Cells of 40 x 30 become
// 72 x 54; a 2 x 2 block centred leaves 18 on every side: cells from (28, 46).
TEST_F(FPrintArrangementDialogTest, PreviewPaintsPaperBandsBodyAndCells)
{
    LWindow* window = BuildShownWindow("PPob 1\n'wind' title=\"Preview\" bounds=40,40,240,240 { }\n");
    ASSERT_NE(window, nullptr);
    auto* pane = new SPicture(PaneInfoAt('Page', 0, 0, 200, 200, window), SViewInfo{});
    TileArrangement arrangement{4, 2, true, true, 4, 0};
    // Three pictures for four panels, so the last cell stays empty. Both fractions are 1.0, which
    // lets the page with its bands fill the whole sheet.
    mJob->DrawTileArrangement(pane, {100, 80}, {40, 30}, arrangement, 3, 1.0f, 1.0f, 10, 10, nullptr);
    ASSERT_NE(pane->GetPicture(), nullptr);

    pictest::World world(200, 200);
    pane->GetPicture()->Draw(nullptr);
    EXPECT_TRUE(pictest::SavePNG(world, "print-arrangement-preview.png"));
    const std::vector<UInt16> px = world.Pixels();
    // Three 16-bit channels for each pixel, rows of 200. The result holds only the high bytes, so
    // its fields run from 0 to 255.
    auto at = [&](int h, int v) {
        const size_t i = (size_t(v) * 200 + h) * 3;
        return RGBColor{UInt16(px[i] >> 8), UInt16(px[i + 1] >> 8), UInt16(px[i + 2] >> 8)};
    };
    // The two sides differ in scale: got comes from at() and is already 8 bits, while want is a
    // full 16-bit colour and is shifted here. One step of difference is allowed for rounding.
    auto is = [](RGBColor got, RGBColor want) {
        return std::abs(got.red - (want.red >> 8)) <= 1 && std::abs(got.green - (want.green >> 8)) <= 1 &&
               std::abs(got.blue - (want.blue >> 8)) <= 1;
    };
    const RGBColor brown{41704, 20852, 0};
    // The cells share their edges: cell 1 spans 28-100 by 46-100, cell 2 ends at 172 and cell 3 at
    // 154. The right and bottom frames lie on the last pixel inside, 171 and 153. The spot for
    // cell 4 is where its right frame would be if it were drawn.
    struct Spot {
        const char* what;
        int h, v;
        RGBColor colour;
    } const spots[] = {
        {"pane corner", 2, 2, kGray5},       {"pane below the sheet", 100, 195, kGray5},
        {"header band", 100, 15, brown},     {"footer band", 100, 185, brown},
        {"body margin", 15, 100, kWhite},    {"body above the block", 100, 35, kWhite},
        {"cell 1 left frame", 28, 60, kBlack}, {"cell 1 top frame", 40, 46, kBlack},
        {"cell 2 right frame", 171, 60, kBlack}, {"cell 3 bottom frame", 40, 153, kBlack},
        {"cell 1 inside", 32, 50, kWhite},   {"cell 4 not drawn", 171, 130, kWhite},
    };
    for (const Spot& s : spots) {
        const RGBColor got = at(s.h, s.v);
        EXPECT_TRUE(is(got, s.colour)) << s.what << " at (" << s.h << ", " << s.v << "): " << got.red << ","
                                       << got.green << "," << got.blue;
    }
    // Each drawn cell holds its number: dark pixels around its centre.
    for (auto [ch, cv] : {std::pair{64, 73}, std::pair{136, 73}, std::pair{64, 127}}) {
        // The centre of cell 1 is 28 + 36 = 64 across and 46 + 27 = 73 down. The window of 8
        // pixels each way stays clear of the frames, so only the number can add dark pixels.
        int dark = 0;
        for (int v = cv - 8; v <= cv + 8; ++v)
            for (int h = ch - 8; h <= ch + 8; ++h)
                if (at(h, v).red < 128) ++dark;
        EXPECT_GT(dark, 3) << "number in the cell at " << ch << "," << cv;
    }

    // A printable page smaller than the paper leaves gray 2 paper around it.
    mJob->DrawTileArrangement(pane, {100, 80}, {40, 30}, arrangement, 3, 0.8f, 0.8f, 10, 10, nullptr);
    // A new world, so that nothing of the first preview remains under the second.
    pictest::World paper(200, 200);
    pane->GetPicture()->Draw(nullptr);
    const std::vector<UInt16> p2 = paper.Pixels();
    // The pixel at (13, 100), just inside the sheet's left edge at 10. With fractions of 1.0 the
    // body began at that edge, and (15, 100) was white.
    const size_t i = (size_t(100) * 200 + 13) * 3;
    EXPECT_TRUE(is(RGBColor{UInt16(p2[i] >> 8), UInt16(p2[i + 1] >> 8), UInt16(p2[i + 2] >> 8)}, kGray2));
}

// Editing header and footer and asking for help leave the dialog open.
TEST_F(FPrintArrangementDialogTest, EditFooterAndHelpStayInTheDialog)
{
    URLOpenDouble& urls = TheURLOpenDouble();
    // The double is shared between tests, so links recorded earlier have to go before the count at
    // the end means anything.
    urls.Reset();
    // 'EdFt' opens a second dialog, which takes the next prepared answer. The footer step must
    // therefore follow directly, and its 'Okay' closes only that inner dialog.
    StDialogHandler::PrepareAnswer('EdFt');
    // The header and footer dialog.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        ArrDlgPane<LEditField>(d, 'Fld1')->SetText("edited footer");
        return MessageT('Okay');
    });
    StDialogHandler::PrepareAnswer('Help');
    // This look is answered by the arrangement dialog again, which shows that it is still open
    // with its caption unchanged after both side trips.
    StDialogHandler::PrepareAnswer(ArrDlgLook([](LWindow& d) {
        EXPECT_EQ(ArrDlgText(d, 'Show'), "Shown below: Panels 1-4 of 7; page 1 of 2.");
    }));
    StDialogHandler::PrepareAnswer('Prin');
    const ArrDlgResult r = Run(7, {100, 100}, {4, 2, true, true, 4, 0}, false);
    EXPECT_TRUE(r.ok);
    SStringArray footer;
    // The job was created on mPrefs, so the edited text is looked up there and not in the result
    // of Run.
    mPrefs.GetFooterFields(footer);
    ASSERT_GT(footer.GetCount(), 0);
    EXPECT_EQ(StdOfSString(*footer[0]), "edited footer");
    EXPECT_EQ(urls.opened.size(), 1u);
}
