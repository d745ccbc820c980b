/*
 * Tests text edit panes, captions and twist triangles, first as bare objects and then inside shown
 * windows. The bare tests read text, selections and settings back through the panes' own calls, or
 * draw into an offscreen world and count pixels. The window tests build panes from a layout
 * string, grab the window's pixels to judge ink, and feed scripted mouse presses through the event
 * dispatcher. Text travels in Handles and Pascal strings, so lengths come from the handle's size
 * or from the first byte, not from a terminator.
 */
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/STextEdit.h"
#include "SClass/PanesAndViews/STwistTriangle.h"
#include "SClass/Strings/SString.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ScopedService.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A text pane outside any window: the text and selection work without a
// widget.
std::unique_ptr<STextEdit> NewTextEditPane(const std::string& inText)
{
    SPaneInfo info;
    info.width = 200;
    info.height = 100;
    return std::make_unique<STextEdit>(info, inText);
}

// A null handle reads as a visible marker, so a missing text cannot pass for an empty one in a
// comparison.
std::string TextOfTextHandle(Handle h) { return h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : "<null>"; }

std::string SelectedTextOfPane(STextEdit& pane)
{
    // GetSelectionContents gives the caller a handle of its own, so it is disposed once copied.
    // The handle from GetTextHandle is only read in these tests and must be left to the pane.
    Handle h = pane.GetSelectionContents();
    std::string s = TextOfTextHandle(h);
    SMemoryManager::MyDisposeHandle(h);
    return s;
}

TEST(TextPaneInterfaceTest, DescriptorKeepsAtMost255Bytes)
{
    // A Str255 keeps its length in the first byte, so 255 is the most it can hold: a text of 300
    // bytes comes back as its first 255.
    const struct {
        size_t length;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {255, 255}, {300, 255}};
    for (const auto& c : cases) {
        std::string text(c.length, 'a');
        // The letters run from a to z and start over, so a copy that begins at the wrong place
        // does not match, as it would with equal letters.
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        auto pane = NewTextEditPane(text);
        Str255 out;
        // Fills the buffer with a byte other than 0, so the empty case passes only if the pane
        // really writes a length of 0.
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(pane->GetDescriptor(out), out);
        EXPECT_EQ(out[0], c.expected) << c.length;
        EXPECT_EQ(PStr(out), text.substr(0, static_cast<size_t>(c.expected))) << c.length;
        // The cut applies to the descriptor alone; the pane keeps its full text.
        EXPECT_EQ(pane->TextLength(), static_cast<SInt32>(c.length));
    }
}

TEST(TextPaneInterfaceTest, SelectionRangesPlaceTheSelection)
{
    // A range is a start and a length, while the expected values are a start and an end: 2 with
    // length 3 selects 2 up to 5, and 0 with length 100 stops at 10, the length of the text.
    const struct {
        Range32T range;
        SInt32 start, end;
        bool anySelected;
    } cases[] = {
        {Range32T(2, 3), 2, 5, true},
        {Range32T(4, 0), 4, 4, false},       // 0 stands for empty: an insertion point
        {Range32T(4, -7), 4, 4, false},      // negative: an insertion point at the start
        {Range32T(1, Range32T::kEmptyLength), 1, 1, false},
        {Range32T(0, 100), 0, 10, true},     // pinned to the text
    };
    auto pane = NewTextEditPane("0123456789");
    // Starts from a wide selection, so the first case has to replace something.
    pane->SetSelect(0, 9);
    for (const auto& c : cases) {
        pane->SetSelectionRange(c.range);
        Range32T got;
        pane->GetSelectionRange(got);
        EXPECT_EQ(got.start, c.start);
        // An empty selection comes back with a negative marker as its length. Raising that to 0
        // makes the end equal to the start.
        EXPECT_EQ(got.start + std::max<SInt32>(got.length, 0), c.end) << c.range.start << "," << c.range.length;
        EXPECT_EQ(pane->AnySelected(), c.anySelected);
    }
    // An empty selection reads as the empty marker, not as a length of 0.
    pane->SetSelect(3, 3);
    Range32T got;
    pane->GetSelectionRange(got);
    EXPECT_EQ(got.length, Range32T::kEmptyLength);
    EXPECT_EQ(SelectedTextOfPane(*pane), "");
    // The ends 7 and 3 become 3 and 7, which select the characters 3, 4, 5 and 6.
    pane->SetSelect(7, 3);  // given backwards: the pane orders the ends
    EXPECT_EQ(SelectedTextOfPane(*pane), "3456");
}

TEST(TextPaneInterfaceTest, SetAppendClearAndSelectionEdits)
{
    auto pane = NewTextEditPane("old text");
    std::string fresh = "new";
    pane->Set(fresh.data(), fresh.size());
    EXPECT_EQ(TextOfTextHandle(pane->GetTextHandle()), "new");

    std::string tail = " words";
    pane->Append(tail.data(), tail.size());
    EXPECT_EQ(TextOfTextHandle(pane->GetTextHandle()), "new words");
    Range32T sel;
    pane->GetSelectionRange(sel);
    // "new" and " words" make 9 characters, so the insertion point stands at the very end.
    EXPECT_EQ(sel.start, 9);  // the insertion point follows the appended text
    EXPECT_FALSE(pane->AnySelected());

    // Through handles; a null handle changes nothing.
    Handle h = NewHandle(3);
    std::memcpy(*h, "abc", 3);
    // The handle is used again by Append and disposed by the test further down, while the pane's
    // text is still being checked. Set and Append therefore have to copy the bytes and leave
    // ownership with the caller.
    pane->Set(h);
    EXPECT_EQ(TextOfTextHandle(pane->GetTextHandle()), "abc");
    pane->Append(h);
    EXPECT_EQ(TextOfTextHandle(pane->GetTextHandle()), "abcabc");
    // The cast picks the overload that takes a handle; a bare nullptr does not say which pointer
    // type is meant.
    pane->Insert(static_cast<char**>(nullptr));
    EXPECT_EQ(TextOfTextHandle(pane->GetTextHandle()), "abcabc");
    DisposeHandle(h);

    // Insert works at the selection, so the insertion point is moved to the front first. Without
    // this the new character would not land before the text.
    pane->SelectStart();
    std::string head = ">";
    pane->Insert(head.data(), head.size());
    EXPECT_EQ(TextOfTextHandle(pane->GetTextHandle()), ">abcabc");
    // Positions 1 to 4 of ">abcabc" hold the first "abc", so deleting them leaves ">abc".
    pane->SetSelect(1, 4);
    EXPECT_EQ(SelectedTextOfPane(*pane), "abc");
    pane->Delete();
    EXPECT_EQ(TextOfTextHandle(pane->GetTextHandle()), ">abc");
    pane->SelectAll();
    EXPECT_EQ(SelectedTextOfPane(*pane), ">abc");
    pane->Clear();
    EXPECT_EQ(pane->TextLength(), 0);
    // The cleared pane still has a handle, of size 0: a null one would read as "<null>" and fail
    // here.
    EXPECT_EQ(TextOfTextHandle(pane->GetTextHandle()), "");
}

// --- captions ------------------------------------------------------------------------

TEST(CaptionTest, SameTextKeepsTheStringNewTextRebuildsIt)
{
    SPaneInfo info;
    info.width = 100;
    info.height = 16;
    // The text comes from a temporary string that dies at the end of this statement, so the
    // caption has to take its own copy.
    SCaption caption(info, SStringSt("first").PStr(), 0);
    EXPECT_EQ(caption.GetCFString(), nullptr);  // made when first needed
    caption.SetDescriptor(SStringSt("first"));
    CFStringRef made = caption.GetCFString();
    ASSERT_NE(made, nullptr);
    caption.SetDescriptor(SStringSt("first"));
    // Comparing the pointers shows that the very same string object was kept, which comparing the
    // characters could not tell.
    EXPECT_EQ(caption.GetCFString(), made);
    caption.SetDescriptor(SStringSt("second"));
    EXPECT_NE(caption.GetCFString(), nullptr);
    char buf[32] = {};
    CFStringGetCString(caption.GetCFString(), buf, sizeof buf, kCFStringEncodingUTF8);
    EXPECT_STREQ(buf, "second");
}

TEST(CaptionTest, NumbersBecomeTheText)
{
    SPaneInfo info;
    SCaption caption(info, SStringSt("").PStr(), 0);
    SStringSt text;
    // The argument's type chooses the overload: signed, unsigned long and float are each tried
    // once.
    caption.SetValue(SInt32{-12});
    caption.GetDescriptor(text);
    EXPECT_EQ(Str(text), "-12");
    caption.SetValue(7UL);
    caption.GetDescriptor(text);
    EXPECT_EQ(Str(text), "7");
    caption.SetValue(2.5f);
    caption.GetDescriptor(text);
    // The expected text is made by the string class itself, so this holds the caption to the same
    // conversion without fixing what it gives for 2.5.
    EXPECT_EQ(Str(text), Str(SStringSt().Assign(2.5f, 0)));
    // The framework's descriptor sees the same text.
    Str255 p;
    caption.GetDescriptor(p);
    EXPECT_EQ(PStr(p), Str(text));
}

TEST(CaptionTest, VarFontCaptionStartsCentredAndTakesTraits)
{
    SPaneInfo info;
    SVarFontCaption caption(info, SStringSt("text").PStr());
    EXPECT_EQ(caption.GetJustification(), 1);
    EXPECT_EQ(caption.GetFontNumber(), 0);
    EXPECT_EQ(caption.GetFontSize(), 0);
    EXPECT_FALSE(caption.IsFramed());
    TextTraitsRecord traits{};
    traits.fontNumber = 21;
    traits.size = 18;
    traits.style = 1;
    traits.justification = -1;
    traits.color = {0x1111, 0x2222, 0x3333};
    // The count so far is taken as a base, because building the caption may already have asked for
    // refreshes. The second argument decides: false stores the traits quietly, true adds exactly
    // one refresh.
    SInt32 refreshes = caption.GetRefreshCount();
    caption.SetTextTraits(traits, false);
    EXPECT_EQ(caption.GetRefreshCount(), refreshes);
    caption.SetTextTraits(traits, true);
    EXPECT_EQ(caption.GetRefreshCount(), refreshes + 1);
    EXPECT_EQ(caption.GetFontNumber(), 21);
    EXPECT_EQ(caption.GetFontSize(), 18);
    EXPECT_EQ(caption.GetStyle(), 1);
    EXPECT_EQ(caption.GetJustification(), -1);
    EXPECT_EQ(caption.GetColor().blue, 0x3333);
}

class TextPanesWindowTest : public AppWindowsTest {
protected:
    LWindow* Build(const std::string& inBody)
    {
        return BuildShownWindow("PPob 1\n'wind' title=\"Panes\" bounds=100,100,240,120 { " + inBody + " }");
    }
    // The darkest pixel inside a port rectangle of the window.
    static UInt32 DarkestIn(LWindow* w, const Rect& r)
    {
        // Scans the rectangle row by row, clipped to the right and bottom of the grabbed picture,
        // and ranks pixels by the sum of red, green and blue. Text edges blend into the
        // background, so the darkest pixel is the one closest to the true ink colour.
        std::vector<UInt32> px;
        SInt32 width = 0, height = 0;
        // Masked pixels have an empty top byte, so this value cannot come from a real one. Read as
        // a colour it is white, which matches none of the inks expected below.
        if (!w->GrabPixels(px, width, height)) return 0xFFFFFFFF;
        UInt32 best = 0xFFFFFF;
        // One more than white's sum of 765, so the first pixel looked at is taken even when it is
        // white.
        int bestSum = 3 * 255 + 1;
        for (int y = r.top; y < r.bottom && y < height; ++y)
            for (int x = r.left; x < r.right && x < width; ++x) {
                UInt32 c = px[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
                int sum = int(c >> 16) + int((c >> 8) & 0xFF) + int(c & 0xFF);
                if (sum < bestSum) {
                    bestSum = sum;
                    best = c;
                }
            }
        return best;
    }
};

TEST_F(TextPanesWindowTest, TextPaneInAWindowScrollsAndKeepsItsText)
{
    // Two copies of the text are built: one with a backslash and an r for the layout parser to
    // turn into a return, the other with the return itself to compare with.
    std::string layoutText, text;  // the layout writes CR as \r
    for (int i = 0; i < 60; ++i) {
        layoutText += "line " + std::to_string(i) + "\\r";
        text += "line " + std::to_string(i) + "\r";
    }
    LWindow* w = Build("'Text' id='Text' frame=10,10,200,80 text=\"" + layoutText + "\"");
    ASSERT_NE(w, nullptr);
    auto* pane = dynamic_cast<STextEdit*>(w->FindPaneByID('Text'));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetTextTraitsID(), 128);
    EXPECT_EQ(TextOfTextHandle(pane->GetTextHandle()), text);
    // ScrollTextBy(0) moves nothing and serves as a reading of the present offset. Sixty lines are
    // far more than the 80-pixel pane can show, so there is room to scroll between the two pinned
    // ends.
    pane->VScroll(-100000);  // pinned at the top
    EXPECT_EQ(pane->ScrollTextBy(0), 0);
    pane->VScroll(100);
    SInt32 down = pane->ScrollTextBy(0);
    // The bounds allow the pane to stop somewhat short of the 100 pixels asked for, but not to go
    // past them.
    EXPECT_GT(down, 50);
    EXPECT_LE(down, 100);
    pane->VScroll(100000);  // pinned at the bottom
    SInt32 bottom = pane->ScrollTextBy(0);
    EXPECT_GT(bottom, down);
    pane->VScroll(100);
    EXPECT_EQ(pane->ScrollTextBy(0), bottom);
    std::string more = "added";
    pane->Append(more.data(), more.size());
    EXPECT_EQ(TextOfTextHandle(pane->GetTextHandle()), text + "added");
}

TEST_F(TextPanesWindowTest, CaptionInkFollowsStateAndCaptionColour)
{
    LWindow* w = Build("'SCap' id='Capt' frame=10,10,200,30 text=\"HHHHHHHH\" traits=130");
    ASSERT_NE(w, nullptr);
    auto* caption = dynamic_cast<SCaption*>(w->FindPaneByID('Capt'));
    ASSERT_NE(caption, nullptr);
    // Rect is written top, left, bottom, right, so the layout's frame at 10,10 with width 200 and
    // height 30 becomes 10, 10, 40, 210.
    const Rect area = {10, 10, 40, 210};
    const struct {
        bool enabled;
        bool captionColour;
        UInt32 ink;
    } cases[] = {
        {true, false, 0x000000},   // the traits' black
        {false, false, 0x7F7F7F},  // lightened halfway to white
        {true, true, 0x0000FF},
        {false, true, 0x0000FF},   // a caption colour is never greyed
    };
    for (const auto& c : cases) {
        // Both the colour and the enabled state are set in every pass, so no case depends on the
        // one before it.
        if (c.captionColour)
            caption->SetCaptionColor(RGBColor{0, 0, 0xFFFF});
        else
            caption->ClearCaptionColor();
        c.enabled ? caption->Enable() : caption->Disable();
        UInt32 ink = DarkestIn(w, area);
        // Compares one 8-bit channel at a time and allows a difference of 2, since halfway between
        // 0 and 255 may round to 127 or 128.
        auto near = [](UInt32 a, UInt32 b) {
            for (int s = 0; s < 24; s += 8)
                if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 2) return false;
            return true;
        };
        EXPECT_TRUE(near(ink, c.ink)) << std::hex << ink << " for enabled " << c.enabled << " colour "
                                      << c.captionColour;
    }
    // The first draw made the string although no text was set.
    EXPECT_NE(caption->GetCFString(), nullptr);
}

// --- triangles ------------------------------------------------------------------------

TEST(TwistTriangleTest, WidthAndIconRect)
{
    STwistTriangle a, b;
    EXPECT_EQ(a.GetWidth(), 15);
    EXPECT_EQ(b.GetWidth(), 15);
    // The icon is 16 by 16, starts at the point's horizontal position and sits 4 pixels above it:
    // 30 - 4 = 26 for the top, and 26 + 16 = 42 for the bottom.
    Rect r = STwistTriangle::GetIconRect(P(20, 30));
    EXPECT_EQ(r.top, 26);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 42);
    EXPECT_EQ(r.right, 36);
    ASSERT_NE(STwistTriangle::sIconHierCondensed, nullptr);
    ASSERT_NE(STwistTriangle::sIconHierExpanded, nullptr);
    ASSERT_NE(STwistTriangle::sIconHierBeingFlipped, nullptr);
}

TEST(TwistTriangleTest, DrawsEachLookAndNothingForOtherStates)
{
    Rect bounds = {0, 0, 32, 32};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort;
    GDHandle savedDevice;
    // Drawing calls go to the current port, so the old one is remembered here. It must be current
    // again before the world is disposed, or later drawing would go to freed memory.
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    // Red marks pixels that nothing has touched, as the icons' ink is grey. The back colour is
    // white because that is what an erase paints with.
    auto fillRed = [&] {
        RGBColor red = {0xFFFF, 0, 0};
        RGBForeColor(&red);
        PaintRect(&bounds);
        RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
        RGBBackColor(&white);
    };
    auto count = [&](auto pred) {
        int n = 0;
        for (SInt16 y = 0; y < 32; ++y)
            for (SInt16 x = 0; x < 32; ++x) {
                RGBColor c;
                GetCPixel(x, y, &c);
                if (pred(c)) ++n;
            }
        return n;
    };
    auto isRed = [](const RGBColor& c) { return c.red > 0xF000 && c.green < 0x1000 && c.blue < 0x1000; };
    // Ink is any grey clearly darker than white, so the erased background is not counted.
    auto isInk = [](const RGBColor& c) { return c.red == c.green && c.green == c.blue && c.red < 0x9000; };

    int inkOf[3] = {};
    std::string shapeOf[3];
    // Writes the 32 by 32 pixels as 1024 characters, ink or no ink. Shade is left out, so a
    // hilited icon can be compared with the plain one.
    auto shape = [&] {
        std::string s;
        for (SInt16 y = 0; y < 32; ++y)
            for (SInt16 x = 0; x < 32; ++x) {
                RGBColor c;
                GetCPixel(x, y, &c);
                s += isInk(c) ? 'X' : '.';
            }
        return s;
    };
    for (int state = 0; state <= 4; ++state) {
        // The plain pass has to come first: it stores the ink count and shape that the hilited
        // pass is compared with.
        for (bool hilite : {false, true}) {
            fillRed();
            STwistTriangle::DrawTriangle(static_cast<ETriangleState>(state), P(8, 8), hilite, false);
            if (state > 2) {
                EXPECT_EQ(count(isRed), 32 * 32) << state;  // not even erased
                continue;
            }
            // Of 1024 pixels, 1024 - 256 = 768 must still be red. This also shows that no ink
            // falls outside the icon's rectangle.
            EXPECT_EQ(count(isRed), 32 * 32 - 256) << state;  // the 16-by-16 icon rect is erased
            int ink = count(isInk);
            EXPECT_GT(ink, 10) << state;
            if (!hilite) {
                inkOf[state] = ink;
                shapeOf[state] = shape();
            }
            // Hilited draws the same shape darker.
            if (hilite) {
                EXPECT_EQ(ink, inkOf[state]) << state;
                EXPECT_EQ(shape(), shapeOf[state]) << state;
                int black = count([](const RGBColor& k) { return k.red == 0 && k.green == 0 && k.blue == 0; });
                EXPECT_GT(black, 0) << state;
            }
        }
    }
    // The three looks differ.
    EXPECT_NE(shapeOf[0], shapeOf[1]);
    EXPECT_NE(shapeOf[0], shapeOf[2]);
    EXPECT_NE(shapeOf[1], shapeOf[2]);
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
}

// Keeps each message with the value its parameter points to, read during the call. A null
// parameter is stored as -99, which no triangle value in this test equals.
class TwistListener : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        messages.push_back({inMessage, ioParam ? *static_cast<SInt32*>(ioParam) : -99});
    }
    std::vector<std::pair<MessageT, SInt32>> messages;
};

TEST_F(TextPanesWindowTest, TriangleClicksFlipThroughTheTurningLook)
{
    LWindow* w = Build("'CTri' id='Tri ' frame=20,20,24,24 message='Flip'");
    ASSERT_NE(w, nullptr);
    auto* tri = dynamic_cast<STwistControl*>(w->FindPaneByID('Tri '));
    ASSERT_NE(tri, nullptr);
    TwistListener listener;
    tri->AddListener(&listener);
    Rect port;
    // The scripted mouse works in screen coordinates, so the centre of the frame is converted from
    // the window's port. The frame is 24 wide, so 100 pixels to the right is well outside.
    tri->CalcPortFrameRect(port);
    Point inside = P(static_cast<SInt16>((port.left + port.right) / 2), static_cast<SInt16>((port.top + port.bottom) / 2));
    tri->PortToGlobalPoint(inside);
    Point outside = inside;
    outside.h = static_cast<SInt16>(outside.h + 100);

    // The looks seen while the mouse is held, as "state/hilite".
    // The hand is scripted on a headless pump: the Qt pump runs no scripts.
    std::vector<std::string> looks;
    HeadlessEventPump hand;
    ScopedService<EventPumpService> eventPumpSwap(&hand);
    // Plays one press from start to end: it posts the mouse-down, lets the dispatcher run and
    // feeds one scripted step per pump call.
    auto press = [&](std::vector<HeadlessEventPump::HandStep> steps_) {
        looks.clear();
        hand.Reset();
        hand.FixTicks(1000);
        hand.mouse = inside;
        hand.button = true;
        hand.PostMouse(mouseDown, inside);
        // Shared pointers let the callback move the script on even though its captures are
        // constant, and keep any copies of it at the same step.
        auto steps = std::make_shared<std::vector<HeadlessEventPump::HandStep>>(std::move(steps_));
        auto next = std::make_shared<size_t>(0);
        hand.onPump = [&, steps, next](HeadlessEventPump& p) {
            std::string look = std::to_string(tri->GetShownState()) + "/" + (tri->GetShownHilite() ? "h" : "-");
            // A look is noted only when it differs from the last, so a long hold leaves one entry.
            if (looks.empty() || looks.back() != look) looks.push_back(look);
            // The clock is fixed, so it advances only here. Without this tick the turning look,
            // which waits for 8 of them, would not end. It comes before the check for remaining
            // steps, so time goes on after the script is done.
            p.AdvanceTicks(1);
            if (*next >= steps->size()) return;
            const auto& s = (*steps)[(*next)++];
            // The mouse-up is posted only when the button goes from down to up, so a script gives
            // one release however many steps it has.
            bool released = p.button && !s.button;
            p.mouse = s.mouse;
            p.button = s.button;
            if (released) p.PostMouse(mouseUp, s.mouse);
        };
        // A press posts both a mouse-down and a mouse-up, and the extra passes leave room for
        // whatever the first one does not take.
        for (int i = 0; i < 3; ++i) LEventDispatcher::ProcessNextEvent(0);
        hand.onPump = nullptr;
    };

    // A click inside: hilited, turning for 8 ticks, then expanded (still hilited).
    press({{inside, true}, {inside, false}});
    EXPECT_EQ(tri->GetValue(), 1);
    // The listener is not emptied between presses, so its count runs on: 1 here, 2 after the next
    // flip and still 2 after the release outside.
    ASSERT_EQ(listener.messages.size(), 1u);
    EXPECT_EQ(listener.messages[0].first, static_cast<MessageT>('Flip'));
    EXPECT_EQ(listener.messages[0].second, 1);
    EXPECT_NE(std::find(looks.begin(), looks.end(), "1/h"), looks.end());
    EXPECT_EQ(tri->GetShownState(), kTriangleExpanded);
    EXPECT_TRUE(tri->GetShownHilite());

    // Out and back in toggles the hilite without a change; released inside flips back.
    press({{inside, true}, {outside, true}, {outside, true}, {inside, true}, {inside, false}});
    EXPECT_EQ(tri->GetValue(), 0);
    // State 2 without hilite is the expanded triangle while the mouse is away from it, before the
    // release flips it.
    EXPECT_NE(std::find(looks.begin(), looks.end(), "2/-"), looks.end());
    EXPECT_EQ(listener.messages.size(), 2u);

    // Released outside: nothing changes, the triangle is shown unhilited.
    press({{inside, true}, {outside, true}, {outside, false}});
    EXPECT_EQ(tri->GetValue(), 0);
    EXPECT_EQ(listener.messages.size(), 2u);
    EXPECT_EQ(tri->GetShownState(), kTriangleCondensed);
    EXPECT_FALSE(tri->GetShownHilite());
}

}  // namespace
