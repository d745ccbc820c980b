// Picture panes, the scaled picture view and picture windows: magnification
// items and the automatic fit, clicks told to listeners, ownership of the
// picture, the window's commands, and pictures of the window.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SPictureWindow.h"
#include "SClass/PanesAndViews/ScaledPictureView.h"
#include "SClass/Utilities/Pic.h"
#include "Tests/Support/QtWindowsTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr RGBColor kPicRed = {0xFFFF, 0, 0};
constexpr RGBColor kPicBlue = {0, 0, 0xFFFF};

// A picture that notes its clipboard and file calls and its deletion.
class PwinRecordingPic : public Pic {
public:
    // The flag belongs to the test and is written from the destructor, so it must outlive the
    // picture. Null means nobody is watching.
    explicit PwinRecordingPic(bool* ioDeleted = nullptr) : fDeleted(ioDeleted) {}
    ~PwinRecordingPic() override
    {
        if (fDeleted != nullptr) *fDeleted = true;
    }
    void PutScrap(bool inAll) override { scraps.push_back(inAll); }
    bool SaveToFile(SString& name, OSType creator, bool open, OSType format) override
    {
        // Nothing is written to disk. Returning true makes the caller see a successful save.
        saves.push_back({StdOfSString(name), creator, open, format});
        return true;
    }
    struct Save {
        std::string name;
        OSType creator;
        bool open;
        OSType format;
    };
    std::vector<bool> scraps;
    std::vector<Save> saves;

private:
    bool* fDeleted;
};

// A picture of inWidth by inHeight: red, with a blue square of 40 in its
// bottom-right corner (seen only when the whole picture is).
template <class T = Pic>
T* PwinMakePicture(SInt16 inWidth, SInt16 inHeight, T* ioPic = nullptr)
{
    // Passing ioPic draws into an object the caller already made, which allows a derived class
    // with constructor arguments or a picture on the stack. Otherwise a new T is allocated and the
    // caller must see to its ownership.
    T* pic = ioPic != nullptr ? ioPic : new T();
    Rect frame{0, 0, inHeight, inWidth};
    {
        StPicOpen open(pic, frame);
        sPicGraph.PaintRect(frame, kPicRed);
        // Rect takes top, left, bottom, right, so height comes before width. For a picture 120
        // wide and 80 high the square is {40, 80, 80, 120}. Both sides must be at least 40 for it
        // to lie inside the frame.
        sPicGraph.PaintRect(Rect{static_cast<SInt16>(inHeight - 40), static_cast<SInt16>(inWidth - 40), inHeight, inWidth},
                            kPicBlue);
    }
    return pic;
}

struct PwinHeard : public LListener {
    std::vector<MessageT> messages;
    bool setHandled = false;
    SPictureClick last{};
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        messages.push_back(inMessage);
        // ioParam is cast to a click record for these two messages only. For others, such as
        // msg_SPictureAdjustMouse, just the message is noted and last keeps the previous click.
        if (inMessage == msg_SPictureSingleClick || inMessage == msg_SPictureDoubleClick) {
            auto* click = static_cast<SPictureClick*>(ioParam);
            // The record is copied so the test can read it after Click returns, while handled is
            // written to the sender's own record as the listener's answer.
            last = *click;
            click->handled = setHandled;
        }
    }
};

// A pane that counts its prints instead of printing.
class PwinPrintingPicture : public SPicture {
public:
    using SPicture::SPicture;
    void Print() override { ++sPrints; }
    // The count is static, so it is shared by all panes of this class and outlives them. A test
    // has to set it to zero before it counts.
    static inline int sPrints = 0;
};

// The menu holds nine items separated by \r: item 1 is 400%, item 5 is 100%, item 8 is 25% and
// item 9 is Auto. The tests below use these numbers directly. The picture pane is 400 by 300 and
// bound on all four sides, so it grows and shrinks with the tile view.
const char* const kScaledViewLayout =
    "PPob 1\n'Wind' title=\"Scaled\" bounds=40,40,420,330 {\n"
    "  'PVue' id='Tile' frame=0,0,420,330 {\n"
    "    'bbut' id='PMag' frame=4,4,90,20 text=\"Auto\" "
    "items=\"400%\\r300%\\r200%\\r150%\\r100%\\r75%\\r50%\\r25%\\rAuto\"\n"
    "    'bbut' id='smlr' frame=100,4,20,20 text=\"-\"\n"
    "    'bbut' id='bigr' frame=124,4,20,20 text=\"+\"\n"
    "    'Pict' id='Pict' frame=0,30,400,300 bind=1,1,1,1\n"
    "  }\n"
    "}\n";

std::string PwinTitle(LPane& inPane)
{
    // The descriptor is a Pascal string: t[0] holds the length and the text starts at t + 1, with
    // no terminator to rely on. "Auto" has 4 in t[0].
    Str255 t;
    inPane.GetDescriptor(t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

}  // namespace

TEST(PictureMagnification, ItemTextsAndTheFit)
{
    // -1 stands for the automatic fit. "Auto" matches in either case, and text that holds no
    // percentage, including an empty item, gives -1 as well.
    struct Case {
        const char* item;
        float value;
    } items[] = {{"400%", 4.0f}, {"100%", 1.0f}, {"25%", 0.25f}, {"Auto", -1.0f}, {"AUTO", -1.0f}, {"", -1.0f}, {"x", -1.0f}};
    for (const Case& c : items) EXPECT_FLOAT_EQ(ScaledPictureItemValue(SString(c.item)), c.value) << c.item;

    // The expected value is the smaller of frame width over picture width and frame height over
    // picture height. The first case gives 400/800 = 0.5 against 300/300 = 1, so 0.5. In the third
    // only the size counts, not the offset: 200 by 150 gives 2 both ways. A zero side would make
    // the ratio meaningless, so those cases expect 1.
    struct Fit {
        SInt32 fw, fh;
        Rect picture;
        float expected;
    } fits[] = {
        {400, 300, Rect{0, 0, 300, 800}, 0.5f},    // twice as wide as the frame: widths
        {400, 300, Rect{0, 0, 600, 400}, 0.5f},    // taller in proportion: heights
        {400, 300, Rect{10, 20, 160, 220}, 2.0f},  // the same proportions, smaller
        {0, 300, Rect{0, 0, 100, 50}, 1.0f},       // no frame: the picture's own size
        {400, 300, Rect{0, 0, 0, 0}, 1.0f},        // an empty picture changes nothing
    };
    for (const Fit& f : fits) EXPECT_FLOAT_EQ(ScaledPictureFit(f.fw, f.fh, f.picture), f.expected) << f.fw;
}

class PictureWindowTest : public AppWindowsTest {};

TEST_F(PictureWindowTest, PaneSizesItsImageAndOwnsItsPicture)
{
    auto* window = BuildShownWindow("PPob 1\n'Wind' bounds=40,40,300,200 { 'Pict' id='Pict' frame=0,0,300,200 }");
    ASSERT_NE(window, nullptr);
    auto* pane = dynamic_cast<SPicture*>(window->FindPaneByID('Pict'));
    ASSERT_NE(pane, nullptr);
    // A pane with no picture reports empty bounds, so callers need not test for a picture first.
    EXPECT_EQ(pane->GetPicBounds(), (Rect{0, 0, 0, 0}));

    // Never magnified: at 1.
    bool firstGone = false;
    // The last argument, true, makes the pane the owner. The helper returns the same pointer it
    // was given, so firstGone is set when the pane deletes this picture.
    pane->SetPicture(PwinMakePicture<PwinRecordingPic>(120, 80, new PwinRecordingPic(&firstGone)), true);
    SDimension32 size{};
    pane->GetImageSize(size);
    EXPECT_EQ(size.width, 120);
    EXPECT_EQ(size.height, 80);
    EXPECT_FLOAT_EQ(pane->GetMagnification(), 1.0f);

    // An owned picture goes when replaced; one lent stays after the pane.
    bool lentGone = false;
    // This picture lives on the stack, so the pane must not delete it. That is why it is passed
    // with false below.
    PwinRecordingPic lent(&lentGone);
    PwinMakePicture<PwinRecordingPic>(50, 40, &lent);
    // The magnification is set while the first picture is still shown and must carry over to the
    // next one: 50 by 40 at 2 gives the 100 by 80 expected below.
    pane->SetMagnification(2.0f);
    pane->SetPicture(&lent, false);
    EXPECT_TRUE(firstGone);
    pane->GetImageSize(size);
    EXPECT_EQ(size.width, 100);
    EXPECT_EQ(size.height, 80);
    // The window goes while lent is still in scope. A set flag after this could only mean that the
    // pane had deleted a picture it did not own.
    delete window;
    EXPECT_FALSE(lentGone);
}

TEST_F(PictureWindowTest, PaneStartsAtTheTileViewsMagnification)
{
    auto* window = BuildShownWindow(kScaledViewLayout);
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<ScaledPictureView*>(window->FindPaneByID('Tile'));
    ASSERT_NE(view, nullptr);
    // The view's magnification has to be set before the new pane is built, because the pane takes
    // its starting value from the view it is placed in. At 0.5 the 200 by 100 picture measures 100
    // by 50.
    view->SetMagnification(0.5f);
    auto* second = new SPicture(PaneInfoAt('Pic2', 0, 0, 50, 50, view), SViewInfo{});
    second->SetPicture(PwinMakePicture(200, 100), true);
    SDimension32 size{};
    second->GetImageSize(size);
    EXPECT_EQ(size.width, 100);
    EXPECT_EQ(size.height, 50);
}

TEST_F(PictureWindowTest, ClicksAreToldToListeners)
{
    auto* window = BuildShownWindow("PPob 1\n'Wind' bounds=40,40,300,200 { 'Pict' id='Pict' frame=0,0,300,200 }");
    ASSERT_NE(window, nullptr);
    auto* pane = dynamic_cast<SPicture*>(window->FindPaneByID('Pict'));
    pane->SetPicture(PwinMakePicture(150, 90), true);
    pane->SetInformation(SString("gate 3"));
    PwinHeard heard;
    pane->AddListener(&heard);
    // Only the time differs between clicks. The place stays the same, so the interval alone
    // decides between single and double.
    auto click = [&](UInt32 when) {
        SMouseDownEvent down{};
        down.wherePort = Point{20, 30};
        down.macEvent.what = mouseDown;
        down.macEvent.when = when;
        pane->Click(down);
    };
    click(1000);
    click(1005);
    // The second click comes 5 ticks after the first and counts as its double. This one lies about
    // ten double-click times later, so it starts afresh as a single.
    click(1000 + 10 * GetDblTime());
    ASSERT_EQ(heard.messages.size(), 3u);
    EXPECT_EQ(heard.messages[0], msg_SPictureSingleClick);
    EXPECT_EQ(heard.messages[1], msg_SPictureDoubleClick);
    EXPECT_EQ(heard.messages[2], msg_SPictureSingleClick);
    EXPECT_EQ(heard.last.picture, pane);
    // The record holds the third click. The picture is not pinned, so the image is its own size at
    // magnification 1, 90 high and 150 wide.
    EXPECT_EQ(heard.last.image, (Rect{0, 0, 90, 150}));
    EXPECT_FLOAT_EQ(heard.last.magnification, 1.0f);
    ASSERT_NE(heard.last.information, nullptr);
    EXPECT_EQ(StdOfSString(*heard.last.information), "gate 3");

    // The pointer over the pane is told too.
    EventRecord moved{};
    moved.what = nullEvent;
    pane->AdjustMouse(Point{20, 30}, moved, nullptr);
    EXPECT_EQ(heard.messages.back(), msg_SPictureAdjustMouse);

    // Pinned, the record carries the frame.
    pane->PinToFrame();
    click(50000);
    // The image is now the pane's 200 by 300 frame instead of the picture's 90 by 150. Either kind
    // of click fills the record, so this check does not depend on which one was told.
    EXPECT_EQ(heard.last.image, (Rect{0, 0, 200, 300}));
}

TEST_F(PictureWindowTest, ScaledViewMenuStepsAndFits)
{
    auto* window = BuildShownWindow(kScaledViewLayout);
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<ScaledPictureView*>(window->FindPaneByID('Tile'));
    auto* menu = dynamic_cast<LBevelButton*>(window->FindPaneByID('PMag'));
    auto* pane = dynamic_cast<SPicture*>(window->FindPaneByID('Pict'));
    ASSERT_TRUE(view != nullptr && menu != nullptr && pane != nullptr);
    // The view starts with its last item, Auto, chosen.
    EXPECT_EQ(menu->GetCurrentMenuItem(), 9);
    EXPECT_EQ(PwinTitle(*menu), "Auto");

    // A picture twice as wide (in proportion) as the 400 by 300 pane.
    pane->SetPicture(PwinMakePicture(1600, 600), true);
    // The message is sent by hand, as the menu would broadcast it, so that the view applies the
    // chosen item to the picture just set.
    view->ListenToMessage('PMag', nullptr);
    // The view keeps the negative value that means Auto, while the pane gets the factor worked out
    // from it: the smaller of 400/1600 = 0.25 and 300/600 = 0.5. The image is then 400 by 150.
    EXPECT_LT(view->GetMagnification(), 0.0f);
    EXPECT_FLOAT_EQ(pane->GetMagnification(), 0.25f);
    SDimension32 size{};
    pane->GetImageSize(size);
    EXPECT_EQ(size.width, 400);
    EXPECT_EQ(size.height, 150);

    // A narrower view fits again while "Auto" is chosen.
    view->ResizeFrameBy(-200, 0, false);
    // The bound pane loses the same 200 and is 200 wide, so the fit becomes 200/1600 = 0.125. The
    // height ratio stays at 0.5 and does not decide.
    EXPECT_FLOAT_EQ(pane->GetMagnification(), 0.125f);
    view->ResizeFrameBy(200, 0, false);
    EXPECT_FLOAT_EQ(pane->GetMagnification(), 0.25f);

    // 'bigr' and 'smlr' count from 100% (item 5) while "Auto" is chosen;
    // going smaller never reaches "Auto", going bigger stops at item 1.
    struct Step {
        SInt16 from;
        MessageT message;
        SInt16 to;
        float magnification;
    } steps[] = {
        {9, 'bigr', 4, 1.5f}, {9, 'smlr', 6, 0.75f}, {8, 'smlr', 8, 0.25f}, {1, 'bigr', 1, 4.0f}, {3, 'smlr', 4, 1.5f},
    };
    // Each step sets its own starting item, so the order of the rows does not matter. In the first
    // row Auto counts as item 5, and one step bigger is item 4, 150%.
    for (const Step& s : steps) {
        menu->SetCurrentMenuItem(s.from);  // broadcasts 'PMag': the item applies
        view->ListenToMessage(s.message, nullptr);
        EXPECT_EQ(menu->GetCurrentMenuItem(), s.to) << s.from;
        // The button's title must follow the chosen item, including when the item did not change.
        EXPECT_EQ(PwinTitle(*menu), menu->GetMenuItemText(s.to)) << s.from;
        EXPECT_FLOAT_EQ(pane->GetMagnification(), s.magnification) << s.from;
    }

    // From 100% scrolled to (50, 80), 200% scrolls to (100, 160).
    menu->SetCurrentMenuItem(5);
    // At 100% the picture is 1600 by 600 in a 400 by 300 pane, so this position is within the
    // range that can be scrolled.
    pane->ScrollImageTo(50, 80, false);
    menu->SetCurrentMenuItem(3);
    SPoint32 scroll{};
    pane->GetScrollPosition(scroll);
    EXPECT_EQ(scroll.h, 100);
    EXPECT_EQ(scroll.v, 160);
    pane->GetImageSize(size);
    EXPECT_EQ(size.width, 3200);
}

TEST_F(PictureWindowTest, WindowCommandsReachThePicture)
{
    // The class is registered before the window is made, because the window's 'Pict' pane is built
    // through the registrar. Registered later, the pane would be a plain one and its prints would
    // not be counted.
    TRegistrar<PwinPrintingPicture>::Register('Pict');
    PwinPrintingPicture::sPrints = 0;
    // The test keeps a raw pointer to read the noted calls. The window owns the picture, so each
    // use of pic has to come before the window is deleted.
    auto* pic = PwinMakePicture<PwinRecordingPic>(300, 200, new PwinRecordingPic());
    SPictureWindow* window = SPictureWindow::MakePictWindow(pic, kPictureWindowID, SString("Explorer").PStr());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitleUTF8(), "Explorer");
    EXPECT_TRUE(window->IsFront());
    ASSERT_NE(window->GetPicture(), nullptr);
    EXPECT_EQ(window->GetPicture()->GetPic(), pic);
    // This is a reference to the live list, not a copy, so the same name shows the window's
    // removal at the end of the test.
    const auto& listed = UWindowsUsher::Windows();
    EXPECT_NE(std::find(listed.begin(), listed.end(), window), listed.end());

    struct Status {
        CommandT command;
        bool enabled;
    } statuses[] = {{cmd_SaveAs, true}, {cmd_Print, true}, {cmd_Copy, true}, {cmd_Paste, false}, {cmd_Clear, false}};
    for (const Status& s : statuses) {
        // Both flags start false on every pass, so an answer left from the previous command cannot
        // pass for this one.
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name{};
        window->FindCommandStatus(s.command, enabled, usesMark, mark, name);
        EXPECT_EQ(bool(enabled), s.enabled) << s.command;
    }

    EXPECT_TRUE(window->ObeyCommand(cmd_Copy, nullptr));
    ASSERT_EQ(pic->scraps.size(), 1u);
    EXPECT_TRUE(pic->scraps[0]);
    EXPECT_TRUE(window->ObeyCommand(cmd_SaveAs, nullptr));
    ASSERT_EQ(pic->saves.size(), 1u);
    // Save As gives the picture an empty name, the creator 'PICT', no request to open the file and
    // format 0. The values are checked one by one because the recording picture accepts any of
    // them.
    EXPECT_EQ(pic->saves[0].name, "");
    EXPECT_EQ(pic->saves[0].creator, OSType('PICT'));
    EXPECT_FALSE(pic->saves[0].open);
    EXPECT_EQ(pic->saves[0].format, 0u);
    EXPECT_TRUE(window->ObeyCommand(cmd_Print, nullptr));
    EXPECT_EQ(PwinPrintingPicture::sPrints, 1);

    delete window;
    // The deleted window's address is only compared here, not followed.
    EXPECT_EQ(std::find(listed.begin(), listed.end(), window), listed.end());
}

TEST_F(PictureWindowTest, WindowMagnificationKeepsTheScrolledPoint)
{
    // A null title is accepted, and the window still opens.
    SPictureWindow* window = SPictureWindow::MakePictWindow(PwinMakePicture(1000, 800), kPictureWindowID, nullptr);
    ASSERT_NE(window, nullptr);
    auto* popup = dynamic_cast<LStdPopupMenu*>(window->FindPaneByID('PMag'));
    SPicture* pane = window->GetPicture();
    ASSERT_TRUE(popup != nullptr && pane != nullptr);
    EXPECT_EQ(popup->GetMenuItemText(popup->GetCurrentMenuItem()), "100%");
    // Auto is the last item, which is why the next test can choose it by the item count.
    EXPECT_EQ(popup->GetMenuItemText(popup->CountMenuItems()), "Auto");

    pane->ScrollImageTo(50, 80, false);
    popup->SetValue(3);  // "200%", broadcast to the window
    EXPECT_FLOAT_EQ(pane->GetMagnification(), 2.0f);
    SPoint32 scroll{};
    pane->GetScrollPosition(scroll);
    // Going from 100% to 200% doubles the scroll position as well, from (50, 80) to (100, 160), so
    // the same point of the picture stays at the pane's corner.
    EXPECT_EQ(scroll.h, 100);
    EXPECT_EQ(scroll.v, 160);

    struct Step {
        SInt16 from;
        MessageT control;
        // The window's popup steps by the same rules as the scaled view's button. From Auto, item
        // 9, the count starts at item 5. Item 8 does not go on to Auto, and item 1 has nothing
        // bigger.
        SInt16 to;
    } steps[] = {{5, 'bigr', 4}, {5, 'smlr', 6}, {8, 'smlr', 8}, {1, 'bigr', 1}, {9, 'bigr', 4}, {9, 'smlr', 6}};
    for (const Step& s : steps) {
        popup->SetValue(s.from);
        window->ListenToMessage(s.control, nullptr);
        EXPECT_EQ(popup->GetCurrentMenuItem(), s.to) << s.from;
        // The expected factor is read from the text of the item arrived at. No row ends on Auto,
        // so the value is a real magnification and not the -1 marker.
        EXPECT_FLOAT_EQ(pane->GetMagnification(),
                        ScaledPictureItemValue(SString(popup->GetMenuItemText(s.to).c_str())))
            << s.from;
    }
}

TEST_F(PictureWindowTest, PicturesOfTheWindowAt100AndAuto)
{
    SPictureWindow* window =
        SPictureWindow::MakePictWindow(PwinMakePicture(900, 700), kPictureWindowID, SString("Picture").PStr());
    ASSERT_NE(window, nullptr);
    SPicture* pane = window->GetPicture();
    auto* popup = dynamic_cast<LStdPopupMenu*>(window->FindPaneByID('PMag'));
    ASSERT_TRUE(pane != nullptr && popup != nullptr);

    // Blue pixels inside the pane: the picture's corner square.
    auto bluePixels = [&] {
        std::vector<UInt32> px;
        SInt32 width = 0, height = 0;
        EXPECT_TRUE(window->GrabPixels(px, width, height));
        // The mask drops the top byte and leaves red, green and blue. Only exact blue counts, so
        // pixels blended along an edge are left out. The pixels come from the whole window, not
        // just the pane.
        return std::count_if(px.begin(), px.end(), [](UInt32 p) { return (p & 0xFFFFFF) == 0x0000FF; });
    };
    auto redPixels = [&] {
        std::vector<UInt32> px;
        SInt32 width = 0, height = 0;
        EXPECT_TRUE(window->GrabPixels(px, width, height));
        return std::count_if(px.begin(), px.end(), [](UInt32 p) { return (p & 0xFFFFFF) == 0xFF0000; });
    };
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "picture-window-100.png").string().c_str()));
    // At 100% the 900 by 700 picture is larger than the pane, and its corner square lies out of
    // view. Red must cover more than 120,000 pixels, which shows that the picture itself was
    // drawn.
    EXPECT_EQ(bluePixels(), 0);
    EXPECT_GT(redPixels(), 400 * 300);

    popup->SetValue(popup->CountMenuItems());
    SDimension16 frame{};
    pane->GetFrameSize(frame);
    // The frame is measured at run time, so the check holds for whatever pane size the window's
    // layout gives.
    EXPECT_FLOAT_EQ(pane->GetMagnification(), std::min(frame.width / 900.0f, frame.height / 700.0f));
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "picture-window-auto.png").string().c_str()));
    // Once the whole picture fits, the corner square is visible. Its side of 40 shrinks with the
    // fit, so more than 20 by 20 pixels needs a factor above about one half.
    EXPECT_GT(bluePixels(), 20 * 20);
}
