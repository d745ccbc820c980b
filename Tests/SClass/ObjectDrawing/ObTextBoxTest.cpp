/*
 * Exercises a text box drawing object from construction to display, storage and drops, using real
 * offscreen drawing rather than mocked graphics. Most tests build a box without a view, change it
 * through its setters or attributes, then read back its bounds, text, validity state, stream bytes
 * or pixels. Where translated text matters, a test double is installed as the translation service
 * for the length of the test. Its brackets show whether the text passed through translation. Tests
 * that look at pixels need a canvas built first, because drawing and pixel reads both go to the
 * current port.
 */
#include "SClass/ObjectDrawing/ObTextBox.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Support/ScopedService.h"
#include "Tests/Support/TestHelpers.h"
#include "Tests/Support/TextTranslationDouble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The argument order is that of Rect itself, top and left before bottom and right, so TBRect(10,
// 20, 40, 120) is 30 high and 100 wide.
Rect TBRect(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) { return Rect{top, left, bottom, right}; }

// EqualRect wants pointers; taking references here lets a test pass GetBounds() or a temporary
// directly.
bool TBSame(const Rect& a, const Rect& b) { return EqualRect(&a, &b); }

// The string is built from data and length, so it does not depend on a terminating NUL.
std::string TBXML(SXMLElement& e)
{
    SStringSt text;
    e.StreamTo(text);
    return std::string(text.Data(), size_t(text.Length()));
}

std::string TBText(const ObTextBox& box)
{
    const SString t = box.GetText();
    return std::string(t.Data(), size_t(t.Length()));
}

// The box has no view, and the length -1 makes SetText read up to the NUL. Nothing is measured
// here: the box keeps the given bounds until it is drawn or sized, even though a new box is set to
// resize to its text.
std::unique_ptr<ObTextBox> NewBox(const char* text, Rect bounds)
{
    auto box = std::make_unique<ObTextBox>(nullptr);
    box->SetBounds(bounds);
    box->SetText(text, -1);
    return box;
}

constexpr UInt32 kTBKnownToken = 77;

// A translator that marks what it translated ("[abc]") and knows one
// statistic by its drag token.
void MarkTranslations(TextTranslationDouble& translation)
{
    // With the marks in place, a box that showed its raw text would give "abc" where the tests
    // expect "[abc]".
    translation.before = "[";
    translation.after = "]";
    translation.statistics = {{kTBKnownToken, "<Statistic Median>"}};
}

// A white offscreen world, current while it lives.
class TextBoxCanvas {
public:
    // Width comes first here, while Rect takes the height as its bottom before the width as its
    // right.
    TextBoxCanvas(SInt16 width, SInt16 height)
    {
        // The port must be saved before SetGWorld replaces it, since the destructor restores
        // exactly what was current at this point.
        GetGWorld(&fSavedPort, &fSavedDevice);
        const Rect r{0, 0, height, width};
        NewGWorld(&fWorld, 32, &r, nullptr, nullptr, 0);
        SetGWorld(fWorld, nullptr);
        const RGBColor white{65535, 65535, 65535};
        // The back colour belongs to the current port, so it is set after the switch to the new
        // world. EraseRect then paints with it, which gives DarkPixels a background that counts as
        // zero.
        RGBBackColor(&white);
        EraseRect(&r);
    }
    ~TextBoxCanvas()
    {
        // The old port comes back first, so the world being disposed of is no longer the current
        // one.
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    // Pixels in r darker than mid-grey.
    int DarkPixels(const Rect& r)
    {
        // Coordinates are local to whichever port is current, and the right and bottom edges are
        // excluded, as in QuickDraw.
        int n = 0;
        for (SInt16 v = r.top; v < r.bottom; ++v)
            for (SInt16 h = r.left; h < r.right; ++h) {
                RGBColor c;
                GetCPixel(h, v, &c);
                // All three channels must lie below half. Yellow (65535, 65535, 0) therefore does
                // not count as dark, which lets a test look for black text on a yellow fill.
                if (c.red < 32768 && c.green < 32768 && c.blue < 32768) ++n;
            }
        return n;
    }
    GWorldPtr World() const { return fWorld; }

private:
    // Owned by the canvas and disposed of with it; the saved port and device below are borrowed
    // and merely restored.
    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

// The width the layout gives a text in a box's style, laid out freely.
SInt32 LaidOutWidth(const char* text, const TextTraitsRecord& traits)
{
    Pic scratch("measure");
    // 5000 pixels leave room for the short test strings to stay unwrapped, so the width used is
    // that of the longest line.
    Rect area{0, 0, 5000, 5000};
    // An open picture records the drawing, which keeps the measuring text off a canvas whose
    // pixels a test may count.
    StPicOpen open(&scratch, area);
    // Passed by reference to DrawTextBox, which replaces it with the area the text took up.
    Rect used = area;
    DrawTextBox(SString(text), area, traits, true, used, false, true, false, kRotationNone);
    return used.right - used.left;
}

// ---- construction, style and rotation ---------------------------------------------------------

TEST(ObTextBoxTest, NewBoxHasNoFrameNoFillAndResizesToItsText)
{
    ObTextBox box(nullptr);
    EXPECT_EQ(box.GetType(), UInt32('Ttxt'));
    EXPECT_EQ(box.GetText().Length(), 0);
    EXPECT_EQ(box.GetTextHandle(), nullptr);
    EXPECT_EQ(box.LineWidth(), 0);
    EXPECT_TRUE(box.GetFillColor() == gColorOfNoFill);
    EXPECT_EQ(box.GetSizeToText(), 1);
    EXPECT_EQ(box.GetRotation(), kRotationNone);
    EXPECT_TRUE(box.IsEditable());
    EXPECT_GT(box.GetTextTraits().size, 0);
    EXPECT_TRUE(box.SizeToTableCell());

    // A zero length, or a NUL-terminated empty text, leaves no handle.
    box.SetText("abc", 0);
    EXPECT_EQ(box.GetTextHandle(), nullptr);
    box.SetText("", -1);
    EXPECT_EQ(box.GetTextHandle(), nullptr);
    // An explicit length wins over the NUL: three of the six characters are kept.
    box.SetText("abcdef", 3);
    EXPECT_EQ(TBText(box), "abc");
    // Setting from its own handle keeps the text.
    box.SetText(box.GetTextHandle());
    EXPECT_EQ(TBText(box), "abc");
}

// The steps run on one box, so each starts from the bounds the previous one left. The corner (10,
// 20) stays, and 30 high by 100 wide becomes 100 by 30 at the first real change.
TEST(ObTextBoxTest, RotationKeepsTheCornerAndExchangesWidthAndHeight)
{
    struct Step {
        ERotation to;
        Rect expected;
    } steps[] = {
        {kRotationNone, TBRect(10, 20, 40, 120)},   // unchanged: nothing happens
        {kRotationLeft, TBRect(10, 20, 110, 50)},
        {kRotationRight, TBRect(10, 20, 40, 120)},  // left to right swaps again
        {kRotationNone, TBRect(10, 20, 110, 50)},
    };
    auto box = NewBox("x", TBRect(10, 20, 40, 120));
    for (const Step& s : steps) {
        box->ChangeRotation(s.to);
        EXPECT_EQ(box->GetRotation(), s.to);
        EXPECT_TRUE(TBSame(s.expected, box->GetBounds())) << int(s.to);
    }
    // Through the attribute as the information dialog sets it.
    SInt16 left = kRotationLeft;
    // The box arrives unrotated, 100 high and 30 wide, so setting the attribute must also exchange
    // the sides, giving 30 by 100 again. This shows that the attribute goes beyond storing the
    // value.
    EXPECT_TRUE(box->SetAttribute(ObAttribute(kObAttrRotation), &left));
    EXPECT_EQ(box->GetRotation(), kRotationLeft);
    const Rect swapped = TBRect(10, 20, 40, 120);
    EXPECT_TRUE(TBSame(swapped, box->GetBounds()));
}

TEST(ObTextBoxTest, TextAttributesAnswerAndCompareAndInvalidateTheTranslation)
{
    TextTranslationDouble translation;
    MarkTranslations(translation);
    // Declared after the double, so it is destroyed first and the service never outlives its
    // registration.
    ScopedService<ObTextTranslationService> scope(&translation);
    TextBoxCanvas canvas(200, 100);
    auto box = NewBox("abc", TBRect(0, 0, 50, 150));
    // Drawing is what fetches the translation. Without a ready state here, the later check that a
    // style change discards it would prove nothing.
    box->DrawSelf(nullptr, 0, 0, 0);
    ASSERT_EQ(box->GetValidityByte(), kObContentReady);
    EXPECT_EQ(std::string(box->GetDisplayText().Data(), size_t(box->GetDisplayText().Length())), "[abc]");

    SInt16 size = 18;
    EXPECT_TRUE(box->SetAttribute(ObAttribute(kObAttrTextSize), &size));
    EXPECT_EQ(box->GetTextTraits().size, 18);
    // A new text size makes the stored translation stale: the state falls back to needed and the
    // display text is emptied at once, not at the next drawing.
    EXPECT_EQ(box->GetValidityByte(), kObContentNeeded);
    EXPECT_EQ(box->GetDisplayText().Length(), 0);

    // With the last argument true, the call compares the value passed in with the box's own. It
    // answers 1 for equal and 2 for different, and in the second case overwrites the 9 with the
    // box's 18.
    SInt16 probe = 18;
    EXPECT_EQ(box->GetAttribute(ObAttribute(kObAttrTextSize), &probe, true), 1);
    probe = 9;
    EXPECT_EQ(box->GetAttribute(ObAttribute(kObAttrTextSize), &probe, true), 2);
    EXPECT_EQ(probe, 18);

    SString font("Courier");
    EXPECT_TRUE(box->SetAttribute(ObAttribute(kObAttrFontName), &font));
    SString back;
    EXPECT_EQ(box->GetAttribute(ObAttribute(kObAttrFontName), &back, false), 1);
    EXPECT_EQ(std::string(back.Data(), size_t(back.Length())), "Courier");

    const RGBColor red{65535, 0, 0};
    RGBColor colour = red;
    EXPECT_TRUE(box->SetAttribute(ObAttribute(kObAttrTextColor), &colour));
    EXPECT_TRUE(box->GetTextTraits().color == red);

    SInt16 off = 0;
    EXPECT_TRUE(box->SetAttribute(ObAttribute(kObAttrResizeToText), &off));
    EXPECT_EQ(box->GetSizeToText(), 0);
    // Pattern and arrow do not apply.
    UInt8 byte = 0;
    // An answer of 0 means that the attribute does not apply to this object, as distinct from 1
    // and 2 above.
    EXPECT_EQ(box->GetAttribute(kObAttrLinePattern, &byte, false), 0);
}

// ---- measuring and sizing -----------------------------------------------------------------------------

TEST(ObTextBoxTest, DrawBoundsHugTheTextUnlessTheBoxIsFramedOrFilled)
{
    TextBoxCanvas canvas(400, 200);
    auto box = NewBox("Hello there", TBRect(10, 20, 60, 320));
    const SInt32 w = LaidOutWidth("Hello there", box->GetTextTraits());
    ASSERT_GT(w, 0);
    Rect draw = box->GetDrawBounds();
    EXPECT_EQ(draw.left, 20);
    // The text width plus the box's margin of 12 and a slop of 4. The 300 pixel width of the box
    // itself plays no part while there is neither fill nor frame.
    EXPECT_EQ(draw.right - draw.left, w + 12 + 4);
    EXPECT_EQ(draw.top, 10);
    // The height may hug the text as well, so just an upper limit is checked: the bottom of the
    // box plus the slop.
    EXPECT_LE(draw.bottom, 60 + 4);

    // Filled, or framed: the box's own bounds plus the slop.
    box->SetFillColor(RGBColor{65535, 65535, 0});
    draw = box->GetDrawBounds();
    // The slop of 4 is added at the bottom and right alone: 60 becomes 64 and 320 becomes 324,
    // while top and left stay.
    const Rect filled = TBRect(10, 20, 64, 324);
    EXPECT_TRUE(EqualRect(&draw, &filled));

    // A frame of width 2 lays the text out 2 pixels inside each edge.
    box->SetFillColor(gColorOfNoFill);
    box->SetLineColor(RGBColor{0, 0, 0});
    box->SetLineWeight(2);
    const Rect sized = box->GetTextBounds(true);
    // The frame takes 2 pixels on the left and 2 on the right, so the text bounds are w + 4 + 12
    // wide.
    EXPECT_EQ(sized.right - sized.left, w + 2 * 2 + 12);

    // Right and centre justification place the width at the right edge or
    // about the middle.
    TextTraitsRecord traits = box->GetTextTraits();
    traits.justification = -1;
    box->SetTextTraits(traits);
    EXPECT_EQ(box->GetTextBounds(true).right, 320);
    traits.justification = 1;
    box->SetTextTraits(traits);
    const Rect centred = box->GetTextBounds(true);
    // The middle of the box is (20 + 320) / 2 = 170. Integer division allows for a text that
    // cannot be centred exactly: a sum of 341 still gives 170.
    EXPECT_EQ((centred.left + centred.right) / 2, (20 + 320) / 2);
}

TEST(ObTextBoxTest, SizingFollowsTheTextAndHandResizingStopsIt)
{
    TextBoxCanvas canvas(400, 300);
    // A carriage return separates lines in box text. The 10 by 10 bounds are too small on purpose,
    // so sizing has to grow them both ways.
    auto box = NewBox("one\rtwo\rthree", TBRect(0, 0, 10, 10));
    box->SizeToText();
    const Rect sized = box->GetBounds();
    EXPECT_EQ(sized.right - sized.left, LaidOutWidth("one\rtwo\rthree", box->GetTextTraits()) + 12);
    // Three lines must be taller than two text sizes, which a layout that ran the lines together
    // would not reach.
    EXPECT_GT(sized.bottom - sized.top, 2 * box->GetTextTraits().size);

    // Drawing a box that resizes to its text sizes it; a box resized by hand
    // keeps the size it was given.
    auto drawn = NewBox("A longer line of text", TBRect(5, 5, 15, 25));
    drawn->DrawSelf(nullptr, 0, 0, 0);
    EXPECT_GT(drawn->GetBounds().right - drawn->GetBounds().left, 20);
    const Rect hand = TBRect(5, 5, 80, 60);
    // A resize by hand stores the bounds and also clears resize-to-text, so the next drawing has
    // no leave to change them.
    drawn->SetBoundsFromDragResize(hand, false);
    EXPECT_EQ(drawn->GetSizeToText(), 0);
    // The text is made stale before redrawing, so unchanged bounds come from the cleared flag and
    // not from reusing an earlier result.
    drawn->InvalidateText(nullptr);
    drawn->DrawSelf(nullptr, 0, 0, 0);
    EXPECT_TRUE(TBSame(hand, drawn->GetBounds()));

    // A box with nothing to measure becomes 10 x 10 at its corner, also when it
    // was placed at a point away from the origin (no failed check).
    const struct {
        Rect placed, sized;
    } emptyCases[] = {
        {TBRect(0, 0, 0, 0), TBRect(0, 0, 10, 10)},
        {TBRect(40, 70, 40, 70), TBRect(40, 70, 50, 80)},
        {TBRect(40, 70, 90, 70), TBRect(40, 70, 50, 80)},
        {TBRect(40, 70, 90, 130), TBRect(40, 70, 90, 130)},
    };
    // What counts is whether the bounds are empty. 50 high but 0 wide is empty, so the height is
    // reset to 10 too, while 50 by 60 is kept although there is no text.
    for (const auto& c : emptyCases) {
        auto empty = NewBox("", c.placed);
        EXPECT_NO_THROW(empty->SizeToText());
        EXPECT_TRUE(TBSame(c.sized, empty->GetBounds())) << c.placed.top << "," << c.placed.left;
    }
}

// ---- translation -------------------------------------------------------------------------------------

TEST(ObTextBoxTest, PendingTranslationShowsThePlaceholderUntilComplete)
{
    TextTranslationDouble translation;
    MarkTranslations(translation);
    translation.pending = true;
    ScopedService<ObTextTranslationService> scope(&translation);
    TextBoxCanvas canvas(300, 100);
    auto box = NewBox("abc", TBRect(0, 0, 40, 200));
    // Fixed bounds keep sizing out of the way, so the draws below concern the translation state
    // alone.
    box->ChangeSizeToText(0);
    box->DrawSelf(nullptr, 0, 0, 0);
    EXPECT_EQ(box->GetValidityByte(), kObContentComputing);
    EXPECT_EQ(box->GetDisplayText().Length(), 0);

    // Nothing notifies the box that the translation is done. It asks again at the next drawing
    // because its state is still computing, and then moves to ready.
    translation.pending = false;
    box->DrawSelf(nullptr, 0, 0, 0);
    EXPECT_EQ(box->GetValidityByte(), kObContentReady);
    EXPECT_EQ(std::string(box->GetDisplayText().Data(), size_t(box->GetDisplayText().Length())), "[abc]");
    // A complete translation is kept: the next drawing does not translate.
    const int calls = translation.calls;
    box->DrawSelf(nullptr, 0, 0, 0);
    EXPECT_EQ(translation.calls, calls);
}

TEST(ObTextBoxTest, TranslatingNowNeverReadsPastTheText)
{
    TextTranslationDouble translation;
    MarkTranslations(translation);
    ScopedService<ObTextTranslationService> scope(&translation);
    auto box = NewBox("abc", TBRect(0, 0, 40, 200));
    SString out;
    // The length is limited to the text's own: 1000 becomes 3 for "abc", while 2 is within range
    // and gives "ab". The output string is replaced on each call, not appended to.
    box->TranslateQYMLNow(nullptr, 1000, out);
    EXPECT_EQ(std::string(out.Data(), size_t(out.Length())), "[abc]");
    EXPECT_EQ(translation.lastMode, IObTextTranslation::kComputeNow);
    box->TranslateQYMLNow(nullptr, 2, out);
    EXPECT_EQ(std::string(out.Data(), size_t(out.Length())), "[ab]");
    // With no text the requested 5 becomes 0. The translator is still called with nothing, which
    // is why its two marks come back.
    box->SetText(nullptr, 0);
    box->TranslateQYMLNow(nullptr, 5, out);
    EXPECT_EQ(std::string(out.Data(), size_t(out.Length())), "[]");
}

// ---- storage -----------------------------------------------------------------------------------------

TEST(ObTextBoxTest, XMLRoundTripKeepsTextStyleRotationAndResizing)
{
    auto box = NewBox("Mean: <Statistic Mean>", TBRect(10, 20, 110, 60));
    // SetRotation stores the direction and leaves the bounds alone, unlike ChangeRotation, which
    // exchanges the sides. The bounds check at the end of this test depends on that.
    box->SetRotation(kRotationLeft);
    TextTraitsRecord traits = box->GetTextTraits();
    traits.size = 14;
    traits.justification = 1;
    box->SetTextTraits(traits);

    std::unique_ptr<SXMLElement> element(ObDrawFoundry::StreamToXML(box.get()));
    const std::string xml = TBXML(*element);
    // rfind with start 0 can match at position 0 alone, so this tests how the XML begins.
    EXPECT_EQ(xml.rfind("<Text ", 0), 0u) << xml;
    EXPECT_NE(xml.find(" rotation=\"Left\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(" resizeToText=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<TextTraits "), std::string::npos) << xml;
    // The angle brackets of the statistic tag must be escaped, or they would be parsed as a child
    // element instead of as text.
    EXPECT_NE(xml.find("<Contents>Mean: &lt;Statistic Mean&gt;</Contents>"), std::string::npos) << xml;

    SXMLElement parsed;
    SString xmlText(xml.c_str());
    ASSERT_TRUE(parsed.StreamFrom(xmlText));
    std::unique_ptr<ObDraw> read(ObDrawFoundry::StreamFromXML(&parsed, nullptr));
    // The foundry returns the base type, so the cast also checks that the element name led to a
    // text box.
    auto* back = dynamic_cast<ObTextBox*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TBText(*back), "Mean: <Statistic Mean>");
    EXPECT_EQ(back->GetRotation(), kRotationLeft);
    EXPECT_EQ(back->GetSizeToText(), 1);
    EXPECT_EQ(back->GetTextTraits().size, 14);
    EXPECT_EQ(back->GetTextTraits().justification, 1);
    // The translation is not part of the stored form, so a box that was read has to fetch it
    // again.
    EXPECT_EQ(back->GetValidityByte(), kObContentNeeded);
    const Rect bounds = TBRect(10, 20, 110, 60);
    EXPECT_TRUE(TBSame(bounds, back->GetBounds()));
}

TEST(ObTextBoxTest, XMLDefaultsAndUnknownValuesRead)
{
    // A missing resizeToText reads as 0, although a newly built box starts with 1. An unknown
    // rotation falls back to none, and "left" shows that the match ignores case.
    struct Case {
        const char* xml;
        ERotation rotation;
        UInt8 resize;
        const char* text;
    } cases[] = {
        {"<Text bounds=\"0,0,10,10\" />\r", kRotationNone, 0, ""},
        {"<Text rotation=\"Right\" resizeToText=\"1\"> <Contents>x</Contents></Text>\r", kRotationRight, 1, "x"},
        {"<Text rotation=\"Sideways\" resizeToText=\"0\" />\r", kRotationNone, 0, ""},
        {"<Text rotation=\"left\" />\r", kRotationLeft, 0, ""},
    };
    for (const Case& c : cases) {
        SXMLElement e;
        SString text(c.xml);
        ASSERT_TRUE(e.StreamFrom(text)) << c.xml;
        std::unique_ptr<ObDraw> read(ObDrawFoundry::StreamFromXML(&e, nullptr));
        auto* box = dynamic_cast<ObTextBox*>(read.get());
        ASSERT_NE(box, nullptr) << c.xml;
        EXPECT_EQ(box->GetRotation(), c.rotation) << c.xml;
        EXPECT_EQ(box->GetSizeToText(), c.resize) << c.xml;
        EXPECT_EQ(TBText(*box), c.text) << c.xml;
    }
    // Written without the defaults.
    auto plain = NewBox("", TBRect(0, 0, 10, 10));
    // A value of 1 would be written out. With 0, no rotation and no text, the box matches what the
    // reader assumes for missing parts, so all three can be omitted.
    plain->ChangeSizeToText(0);
    std::unique_ptr<SXMLElement> element(ObDrawFoundry::StreamToXML(plain.get()));
    const std::string xml = TBXML(*element);
    EXPECT_EQ(xml.find("rotation"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("resizeToText"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("Contents"), std::string::npos) << xml;
}

TEST(ObTextBoxTest, BinaryFormPinsTraitsTextRotationAndResizing)
{
    auto box = NewBox("Hi", TBRect(1, 2, 3, 4));
    // Zeroed first because the whole 256-byte name field is written and compared, including the
    // bytes after the name.
    TextTraitsRecord traits{};
    traits.size = 12;
    traits.style = 1;
    traits.justification = -1;
    traits.mode = 1;
    traits.color = RGBColor{0x1122, 0x3344, 0x5566};
    traits.fontNumber = 21;
    // The font name is a Pascal string: its first byte holds the length, and no NUL ends it.
    traits.fontName[0] = 5;
    std::memcpy(traits.fontName + 1, "Times", 5);
    box->SetTextTraits(traits);
    box->SetRotation(kRotationRight);

    SHandleStream s;
    Handle log = NewHandle(0);
    box->PutSelf(&s, log);
    const std::string bytes = StreamString(s);
    // Multi-byte values are written high byte first: size 12 is 00 0C, justification -1 is FF FF
    // and font number 21 is 00 15. The explicit length 16 is needed because the literal contains
    // NUL bytes.
    std::string tail("\0\x0C\0\x01\xFF\xFF\0\x01\x11\x22\x33\x44\x55\x66\0\x15", 16);
    std::string name(256, '\0');
    name.replace(0, 6, "\x05Times");
    tail += name;
    // A four-byte length of 2 comes before the two characters of the text.
    tail += std::string("\0\0\0\x02Hi", 6);
    // The rotation takes four bytes and resize-to-text one. These sizes set how much the older
    // versions below cut off.
    tail += std::string("\0\0\0\x02\x01", 5);
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(0, 4), "Ttxt");
    // Compared from the end, so the bytes between the type code and the traits are left unchecked.
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    // The log has no terminating NUL, so its length comes from the handle size. The string is a
    // copy and stays usable after the handle is disposed of.
    const std::string logged(*log, size_t(GetHandleSize(log)));
    EXPECT_NE(logged.find("LE Text Box, contents"), std::string::npos);
    EXPECT_EQ(logged.find("Rectangle, item ID"), std::string::npos);
    DisposeHandle(log);

    // Older streams end earlier: rotation is read above version 74,
    // resize-to-text above 97.
    struct Case {
        SInt32 version;
        size_t cut;
        ERotation rotation;
        // Cutting 1 byte drops resize-to-text, and cutting 5 drops the rotation as well. The
        // missing fields then read as 0 and no rotation, not as the defaults of a new box.
        UInt8 resize;
    } cases[] = {{98, 0, kRotationRight, 1}, {97, 1, kRotationRight, 0}, {74, 5, kRotationNone, 0}};
    for (const Case& c : cases) {
        SHandleStream in;
        in.WriteBlock(bytes.data(), SInt32(bytes.size() - c.cut));
        // Writing leaves the marker at the end, so it has to go back to the start before the
        // stream can be read.
        in.SetMarker(0, streamFrom_Start);
        in.SetVersion(c.version);
        std::unique_ptr<ObDraw> read(ObDrawFoundry::InstantiateFromStream(in, nullptr));
        auto* back = dynamic_cast<ObTextBox*>(read.get());
        ASSERT_NE(back, nullptr) << c.version;
        EXPECT_EQ(TBText(*back), "Hi");
        EXPECT_EQ(back->GetRotation(), c.rotation) << c.version;
        EXPECT_EQ(back->GetSizeToText(), c.resize) << c.version;
        EXPECT_EQ(back->GetTextTraits().fontNumber, 21);
        EXPECT_EQ(back->GetTextTraits().justification, -1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->GetTextTraits().fontName + 1), 5), "Times");
        // The reader must have used up exactly the shortened stream; a field read or skipped under
        // the wrong version would show here.
        EXPECT_FALSE(in.MoreData()) << c.version;
    }

    // No text: an empty handle is written and reads back as no text.
    auto empty = NewBox("", TBRect(1, 2, 3, 4));
    SHandleStream e;
    empty->PutSelf(&e, nullptr);
    const std::string emptyBytes = StreamString(e);
    // Four zero bytes for the text length, four for no rotation, then the 1 that a new box has for
    // resize-to-text.
    EXPECT_EQ(emptyBytes.substr(emptyBytes.size() - 9), std::string("\0\0\0\0\0\0\0\0\x01", 9));
    e.SetMarker(0, streamFrom_Start);
    e.SetVersion(98);
    ObTextBox back(e, nullptr);
    EXPECT_EQ(back.GetTextHandle(), nullptr);
}

// ---- drops ---------------------------------------------------------------------------------------------

struct DropItem {
    FlavorType flavor;
    std::string data;
};

DropItem StatItem(UInt32 token, size_t size = sizeof(DragInfoRec))
{
    DragInfoRec record{};
    record.fKind = kObStatNodeFlavor;
    record.fNode = token;
    std::string data(reinterpret_cast<const char*>(&record), sizeof record);
    // With the default size this changes nothing; another size cuts the record or pads it with
    // zeros, which gives the wrong-size case.
    data.resize(size, '\0');
    return {kObStatNodeFlavor, data};
}

void DropOn(ObTextBox& box, const std::vector<DropItem>& items)
{
    DragRef drag = nullptr;
    NewDrag(&drag);
    // Each entry gets its own item reference, counting from 1, so the box sees separate items and
    // not several flavors of one.
    ItemReference ref = 1;
    for (const DropItem& item : items)
        AddDragItemFlavor(drag, ref++, item.flavor, item.data.data(), Size(item.data.size()), 0);
    box.GetDropArea()->DoDragReceive(drag);
    DisposeDrag(drag);
}

TEST(ObTextBoxTest, DropsAppendEachItemOnALineOfItsOwn)
{
    TextTranslationDouble translation;
    MarkTranslations(translation);
    ScopedService<ObTextTranslationService> scope(&translation);
    TextBoxCanvas canvas(400, 300);
    // A return goes in only if there is text that does not already end in one: "abc" becomes
    // "abc\rone", "abc\r" gives the same, and an empty box gets plain "one". A skipped item adds
    // neither text nor a return, so "N:" stays as it was.
    struct Case {
        const char* what;
        const char* before;
        std::vector<DropItem> items;
        const char* after;
    } cases[] = {
        {"two texts after a text", "abc", {{'TEXT', "one"}, {'TEXT', "two"}}, "abc\rone\rtwo"},
        {"a text ending in a return", "abc\r", {{'TEXT', "one"}}, "abc\rone"},
        {"a box without text gets one", "", {{'TEXT', "one"}, {'TEXT', "two"}}, "one\rtwo"},
        {"a known statistic", "N:", {StatItem(kTBKnownToken)}, "N:\r<Statistic Median>"},
        {"an unknown token is skipped", "N:", {StatItem(12345), {'TEXT', "t"}}, "N:\rt"},
        {"a record of the wrong size is skipped", "N:", {StatItem(kTBKnownToken, 36)}, "N:"},
        {"a null token is skipped", "", {StatItem(0)}, ""},
    };
    for (const Case& c : cases) {
        auto box = NewBox(c.before, TBRect(0, 0, 20, 20));
        box->ChangeSizeToText(0);
        // One double serves all the cases, so tokens noted for an earlier drop must be cleared
        // before the next comparison.
        translation.droppedStatistics.clear();
        DropOn(*box, c.items);
        EXPECT_EQ(TBText(*box), c.after) << c.what;
        // Only a drop that took a statistic lets its workspace release the drag's nodes.
        const bool tookStatistic = std::string(c.after).find("<Statistic") != std::string::npos;
        EXPECT_EQ(translation.droppedStatistics,
                  tookStatistic ? std::vector<UInt32>{kTBKnownToken} : std::vector<UInt32>{})
            << c.what;
    }

    // A drop sizes the box to its text whatever resize-to-text says.
    auto box = NewBox("", TBRect(0, 0, 5, 5));
    box->ChangeSizeToText(0);
    DropOn(*box, {{'TEXT', "A rather long dropped line"}});
    EXPECT_GT(box->GetBounds().right - box->GetBounds().left, 5);
}

TEST(ObTextBoxTest, OnlyEditableBoxesAcceptTextAndStatistics)
{
    DragRef drag = nullptr;
    NewDrag(&drag);
    AddDragItemFlavor(drag, 1, 'TEXT', "x", 1, 0);
    // Acceptance goes by flavor: token 1 is not one the test translator knows, and that translator
    // is not even installed here.
    const DropItem stat = StatItem(1);
    AddDragItemFlavor(drag, 2, kObStatNodeFlavor, stat.data.data(), Size(stat.data.size()), 0);
    AddDragItemFlavor(drag, 3, 'Flv1', "xxxx", 4, 0);
    ObTextBox box(nullptr);
    EXPECT_TRUE(box.ItemIsAcceptable(drag, 1));
    EXPECT_TRUE(box.ItemIsAcceptable(drag, 2));
    EXPECT_FALSE(box.ItemIsAcceptable(drag, 3));
    box.SetEditable(false);
    EXPECT_FALSE(box.ItemIsAcceptable(drag, 1));
    DisposeDrag(drag);
}

TEST(ObTextBoxTest, PicturesHoldTheTranslatedTextWithFillAndFrame)
{
    TextTranslationDouble translation;
    MarkTranslations(translation);
    ScopedService<ObTextTranslationService> scope(&translation);
    TextBoxCanvas canvas(300, 200);
    auto box = NewBox("Picture text", TBRect(20, 20, 120, 220));
    box->ChangeSizeToText(0);
    const RGBColor yellow{65535, 65535, 0};
    box->SetFillColor(yellow);
    box->SetLineColor(RGBColor{0, 0, 0});
    box->SetLineWeight(2);
    Rect frame{};
    // The caller owns the returned list, and frame receives the area the picture covers.
    std::unique_ptr<PicList> list(box->MakePicture(frame, nullptr, false));
    ASSERT_NE(list, nullptr);
    // A picture is a finished recording, so the translation has to be complete when it is made; a
    // later redraw could not fill it in.
    EXPECT_EQ(translation.lastMode, IObTextTranslation::kComputeNow);
    // A framed box's picture covers its draw bounds: the box and the slop.
    const Rect expected = TBRect(20, 20, 124, 224);
    EXPECT_TRUE(TBSame(frame, expected));
    list->Draw(&frame);
    RGBColor inside;
    // GetCPixel takes the horizontal position first. This point lies inside the box but well below
    // its single line of text, so it shows the fill.
    GetCPixel(200, 100, &inside);
    EXPECT_TRUE(inside == yellow);
    RGBColor edge;
    // Column 20 is the left edge of the box, inside the 2 pixel frame.
    GetCPixel(20, 60, &edge);
    EXPECT_TRUE(edge == (RGBColor{0, 0, 0}));
    // The area starts 3 pixels in, past the frame, and yellow does not count as dark, so what is
    // counted here is text.
    EXPECT_GT(canvas.DarkPixels(TBRect(23, 23, 50, 200)), 20);
}

TEST(ObTextBoxTest, TheDropAreaFollowsTheViewAndItsWindow)
{
    auto* window = new LWindow();
    auto* view = new ObDrawView();
    view->PutInside(window);
    ObTextBox box(view);
    EXPECT_EQ(box.GetDropArea()->GetMacWindow(), WindowPtrOf(window));
    // Taking the box off its view must also clear the window of its drop area. After that no point
    // can hit it, not even the origin.
    box.SetDrawView(nullptr);
    EXPECT_EQ(box.GetDropArea()->GetMacWindow(), nullptr);
    EXPECT_FALSE(box.PointInDropArea(Point{0, 0}));
    box.SetDrawView(view);
    EXPECT_EQ(box.GetDropArea()->GetMacWindow(), WindowPtrOf(window));
    // The box is a local and outlives the window, so it is detached before the window and the view
    // inside it are deleted.
    box.SetDrawView(nullptr);
    delete window;
}

// ---- drawing ---------------------------------------------------------------------------------------------

TEST(ObTextBoxTest, RotatedBoxesDrawTheirTextInsideTheirBounds)
{
    TextBoxCanvas canvas(420, 240);
    struct Case {
        ERotation rotation;
        Rect bounds;
    } cases[] = {
        {kRotationNone, TBRect(20, 20, 80, 200)},
        {kRotationLeft, TBRect(20, 240, 200, 300)},
        {kRotationRight, TBRect(20, 330, 200, 390)},
    };
    std::vector<std::unique_ptr<ObTextBox>> boxes;
    for (const Case& c : cases) {
        auto box = NewBox("Rotated text\rsecond line", c.bounds);
        // The bounds are already tall and narrow for the turned boxes, so the rotation is set
        // without exchanging the sides, and resizing is turned off to keep them.
        box->SetRotation(c.rotation);
        box->ChangeSizeToText(0);
        box->SetLineColor(RGBColor{0, 0, 0});
        box->SetLineWeight(1);
        TextTraitsRecord traits = box->GetTextTraits();
        traits.size = 14;
        box->SetTextTraits(traits);
        box->DrawSelf(nullptr, 0, 0, 0);
        boxes.push_back(std::move(box));
    }
    // Counting starts after all three boxes are drawn, so one box painting over another would also
    // show.
    for (const Case& c : cases) {
        Rect inside = c.bounds;
        // Two pixels in from each edge leaves out the 1 pixel frame, which would otherwise pass
        // for text.
        InsetRect(&inside, 2, 2);
        EXPECT_GT(canvas.DarkPixels(inside), 30) << int(c.rotation);
    }
    // Left turns clockwise: it reads downwards from the top, its first line
    // at the right edge. Right turns counter-clockwise: it reads upwards from
    // the bottom, its first line at the left edge.
    EXPECT_EQ(canvas.DarkPixels(TBRect(110, 242, 198, 298)), 0);
    // The strip stops at column 299 because the frame occupies that column; in the same way the
    // strip for the right-turned box starts at 331, just past its frame at 330.
    EXPECT_GT(canvas.DarkPixels(TBRect(22, 282, 110, 299)), 0);
    EXPECT_EQ(canvas.DarkPixels(TBRect(22, 332, 110, 388)), 0);
    EXPECT_GT(canvas.DarkPixels(TBRect(110, 331, 198, 348)), 0);
    // Nothing spills between the boxes.
    EXPECT_EQ(canvas.DarkPixels(TBRect(90, 20, 240, 200)), 0);
    // This is the gap between the box that ends at 300 and the one that starts at 330.
    EXPECT_EQ(canvas.DarkPixels(TBRect(20, 305, 200, 325)), 0);

    // The image goes next to the test program, whatever the working directory is. /proc/self/exe
    // ties this step to Linux, and an existing directory is no error.
    auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(QySaveGWorldPNG(canvas.World(), (dir / "text-boxes-rotated.png").string().c_str()));
}

}  // namespace
