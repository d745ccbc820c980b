// Typed XML attributes, text styles and window positions.
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Strings/SXMLWPElement.h"

#include "SClass/SRecListWindow/SRecListDocument.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Written attributes become readable once converted, as after a read.
void AsRead(SXMLElement& e) { e.ConvertAttributes(); }

// Starts from zero bytes, so what is not set below, such as the colour, stays 0. The font name is
// stored as a length byte and its characters, with no closing NUL: "Geneva" becomes 6 and six
// letters.
TextTraitsRecord Traits(SInt16 size, SInt16 style, SInt16 just, const char* font)
{
    TextTraitsRecord t;
    std::memset(&t, 0, sizeof t);
    t.size = size;
    t.style = style;
    t.justification = just;
    t.mode = 1;
    t.fontNumber = 3;
    t.fontName[0] = static_cast<unsigned char>(std::strlen(font));
    std::memcpy(t.fontName + 1, font, t.fontName[0]);
    return t;
}

}  // namespace

// A Rect is written in member order, but a Point puts its second member first, so Point{5, 6}
// becomes "6,5". Colours that have a name are written by name, others as three numbers.
TEST(SXMLTypedAttributes, TextFormsAreFixed)
{
    SXMLElement e(SStringSt("E"), 0);
    e.Add("b", true);
    e.Add("f", false);
    SInt32 n = -5;
    e.Add("l", n);
    e.Add("r", Rect{1, 2, 3, 4});
    e.Add("p", Point{5, 6});
    e.Add("c1", RGBColor{1, 0, 0});
    e.Add("c2", RGBColor{65535, 0, 65535});
    e.Add("c3", RGBColor{100, 200, 300});
    EJustificationT j = kJustifyRight;
    e.Add("j", j);
    EXPECT_EQ(ElementText(e), "<E b=\"1\" f=\"0\" l=\"-5\" r=\"1,2,3,4\" p=\"6,5\" c1=\"Transparent\" "
                          "c2=\"Magenta\" c3=\"100,200,300\" j=\"Right\" />\r");
}

// The third argument is the default, and a value equal to it leaves no attribute, so a reader must
// pass the same default to Get. Pending is left out even without a stated default.
TEST(SXMLTypedAttributes, ValuesEqualToTheirDefaultAreLeftOut)
{
    SXMLElement e(SStringSt("E"), 0);
    SInt32 seven = 7;
    e.Add("l", seven, 7);
    e.Add("d", 0.5, 0.5);
    e.Add("b", false, false);
    e.Add("r", Rect{1, 2, 3, 4}, Rect{1, 2, 3, 4});
    e.Add("p", Point{1, 2}, Point{1, 2});
    e.Add("c", RGBColor{0, 0, 0}, RGBColor{0, 0, 0});
    e.Add("v", Pending);
    EXPECT_EQ(ElementText(e), "<E />\r");
    e.Add("r2", Rect{1, 2, 3, 4}, Rect{1, 2, 3, 5});
    EXPECT_EQ(ElementText(e), "<E r2=\"1,2,3,4\" />\r");
}

// Get returns whether the name was found, not whether its text made sense: "junk" returns true and
// gives 0 for a number. When the name is missing, these variables are still overwritten, with a
// default or zeros.
TEST(SXMLTypedAttributes, ValuesReadBack)
{
    SXMLElement e(SStringSt("E"), 0);
    SInt32 n = -123456;
    e.Add("l", n);
    e.Add("d", 1234.5678);
    e.Add("b", true);
    e.Add("r", Rect{-1, 2, 300, 400});
    e.Add("p", Point{-7, 8});
    e.Add("c", RGBColor{100, 200, 300});
    e.Add("t", RGBColor{1, 0, 0});
    e.Add("v", Invalid);
    e.AddAttribute("spaced", SStringSt(" 1 , 2,\t3 "));
    e.AddAttribute("lower", SStringSt("red"));
    e.AddAttribute("junk", SStringSt("x"));
    AsRead(e);

    SInt32 l = 0;
    EXPECT_TRUE(e.Get("l", l));
    EXPECT_EQ(l, -123456);
    double d = 0;
    EXPECT_TRUE(e.Get("d", d));
    EXPECT_DOUBLE_EQ(d, 1234.5678);
    bool b = false;
    EXPECT_TRUE(e.Get("B", b));   // names are caseless
    EXPECT_TRUE(b);
    Rect r{};
    EXPECT_TRUE(e.Get("r", r));
    EXPECT_TRUE(r == (Rect{-1, 2, 300, 400}));
    EXPECT_TRUE(e.Get("spaced", r));
    EXPECT_TRUE(r == (Rect{1, 2, 3, 0}));   // a missing piece gives 0
    Point p{};
    EXPECT_TRUE(e.Get("p", p));
    EXPECT_TRUE(p == (Point{-7, 8}));
    RGBColor c{};
    EXPECT_TRUE(e.Get("c", c));
    EXPECT_TRUE(c == (RGBColor{100, 200, 300}));
    EXPECT_TRUE(e.Get("t", c));
    EXPECT_TRUE(c == (RGBColor{1, 0, 0}));
    EXPECT_TRUE(e.Get("lower", c));   // names match in their own case only
    EXPECT_TRUE(c == (RGBColor{0, 0, 0}));
    EXPECT_TRUE(e.Get("junk", l));
    EXPECT_EQ(l, 0);

    ValidityFlag v = Valid;
    EXPECT_TRUE(e.Get("v", v));
    EXPECT_EQ(v, Invalid);
    // The default Valid does not apply here, because the attribute exists; text that names no flag
    // reads as Pending.
    EXPECT_TRUE(e.Get("junk", v, Valid));
    EXPECT_EQ(v, Pending);
    EXPECT_FALSE(e.Get("missing", v, Valid));
    EXPECT_EQ(v, Valid);
    EXPECT_FALSE(e.Get("missing", v));
    EXPECT_EQ(v, Pending);

    EXPECT_FALSE(e.Get("missing", l, 42));
    EXPECT_EQ(l, 42);
    EXPECT_FALSE(e.Get("missing", r));
    EXPECT_TRUE(r == (Rect{0, 0, 0, 0}));
}

TEST(SXMLTypedAttributes, PendingWithAnotherDefaultIsWritten)
{
    // A reader with default Valid must get Pending back.
    SXMLElement e(SStringSt("E"), 0);
    // Pending is left out when no default is given, but here the default is Valid, so it has to
    // appear in the text. w equals its default and does not.
    e.Add("v", Pending, Valid);
    e.Add("w", Valid, Valid);
    EXPECT_EQ(ElementText(e), "<E v=\"Pending\" />\r");
    AsRead(e);
    ValidityFlag v = Valid;
    e.Get("v", v, Valid);
    EXPECT_EQ(v, Pending);
}

// Justification names match in their own case: "center" reads as kJustifyLeft, the same value a
// missing attribute gives, and the return value is what tells the two apart.
TEST(SXMLTypedAttributes, Justification)
{
    SXMLElement e(SStringSt("E"), 0);
    e.AddAttribute("a", SStringSt("Center"));
    e.AddAttribute("b", SStringSt("center"));
    AsRead(e);
    EJustificationT j = kJustifyRight;
    EXPECT_TRUE(e.Get("a", j));
    EXPECT_EQ(j, kJustifyCenter);
    EXPECT_TRUE(e.Get("b", j));
    EXPECT_EQ(j, kJustifyLeft);
    EXPECT_FALSE(e.Get("c", j));
    EXPECT_EQ(j, kJustifyLeft);
}

// A text style becomes a child element named by the key, not an attribute. Style 1 | 8 writes bold
// for the 1 and nothing for the 8; mode 1 and black are left out, and reading supplies them again.
TEST(SXMLTypedAttributes, TextStyleForm)
{
    SXMLElement e(SStringSt("E"), 0);
    e.Add("TS", Traits(12, 1 | 8, 1, "Geneva"));
    EXPECT_EQ(ElementText(e), "<E>\r <TS size=\"12\" justification=\"Center\" bold=\"1\" macFontNumber=\"3\" "
                          "macFontName=\"Geneva\" />\r</E>\r");

    // A justification outside -2..1 writes the fallback record.
    SXMLElement bad(SStringSt("E"), 0);
    // Justification 7 is out of range, so size 30, font 3 and "Times" give way to 12, 0 and an
    // empty name, while mode 2 and the red colour appear as given.
    TextTraitsRecord t = Traits(30, 0, 7, "Times");
    t.mode = 2;
    t.color = RGBColor{65535, 0, 0};
    bad.Add("TS", t);
    EXPECT_EQ(ElementText(bad), "<E>\r <TS size=\"12\" justification=\"Default\" mode=\"2\" color=\"Red\" "
                            "macFontNumber=\"0\" macFontName=\"\" />\r</E>\r");
}

struct TraitsCase {
    SInt16 justification;
    const char* written;   // null: no attribute
};

class SXMLTextStyleJustification : public ::testing::TestWithParam<TraitsCase> {};

// Checks both the written name and the value read back. -2 writes no attribute and must still come
// back, so a missing justification has to read as -2.
TEST_P(SXMLTextStyleJustification, RoundTrip)
{
    const TraitsCase& c = GetParam();
    SXMLElement e(SStringSt("E"), 0);
    e.Add("TS", Traits(9, 0, c.justification, "F"));
    std::string text = ElementText(e);
    if (c.written)
        EXPECT_NE(text.find(std::string("justification=\"") + c.written + "\""), std::string::npos) << text;
    else
        EXPECT_EQ(text.find("justification"), std::string::npos) << text;
    e.ConvertAttributes();
    TextTraitsRecord back;
    // The filler exposes a field that Get failed to set: a 16-bit one would then hold 0x5555, or
    // 21845.
    std::memset(&back, 0x55, sizeof back);
    ASSERT_TRUE(e.Get("ts", back));
    EXPECT_EQ(back.justification, c.justification);
    EXPECT_EQ(back.size, 9);
    EXPECT_EQ(back.fontName[0], 1);
    EXPECT_EQ(back.fontName[1], 'F');
}

INSTANTIATE_TEST_SUITE_P(Cases, SXMLTextStyleJustification,
                         ::testing::Values(TraitsCase{-2, nullptr}, TraitsCase{-1, "Right"},
                                           TraitsCase{0, "Default"}, TraitsCase{1, "Center"}));

TEST(SXMLTypedAttributes, TextStyleReading)
{
    SXMLElement e(SStringSt("E"), 0);
    e.Add("TS", Traits(10, 1 | 8 | 64, -2, "Geneva"));
    auto* legacy = new SXMLElement(SStringSt("Old"), 0);
    legacy->AddAttribute("justification", SStringSt("Left"));
    e.AddElement(legacy);
    e.ConvertAttributes();

    TextTraitsRecord t;
    ASSERT_TRUE(e.Get("TS", t));
    EXPECT_EQ(t.style, 1 | 64);   // outline is not stored
    EXPECT_EQ(t.mode, 1);
    EXPECT_TRUE(t.color == (RGBColor{0, 0, 0}));

    ASSERT_TRUE(e.Get("Old", t));
    EXPECT_EQ(t.justification, -1);   // files that wrote flush right as "Left"
    // The old element carries nothing but a justification, so the rest comes from fallbacks: size
    // 12, font number 0 and an empty name.
    EXPECT_EQ(t.size, 12);
    EXPECT_EQ(t.fontNumber, 0);
    EXPECT_EQ(t.fontName[0], 0);

    TextTraitsRecord untouched = Traits(77, 0, 0, "X");
    // Unlike the Get calls for numbers and rectangles, this one leaves the record alone when the
    // element is missing and no default is passed.
    EXPECT_FALSE(e.Get("Missing", untouched));
    EXPECT_EQ(untouched.size, 77);
    TextTraitsRecord dflt = Traits(5, 2, 1, "D");
    EXPECT_FALSE(e.Get("Missing", untouched, dflt));
    EXPECT_EQ(std::memcmp(&untouched, &dflt, sizeof dflt), 0);
}

// The numbers go in as y, x, height and width. An open state of false writes no attribute in the
// constructor, whereas AddAttributes writes open="0".
TEST(SXMLWPElement, WrittenForms)
{
    SXMLWPElement open(10, 20, 300, 400, true);
    EXPECT_EQ(ElementText(open), "<WindowPosition y=\"10\" x=\"20\" width=\"400\" height=\"300\" open=\"1\" />\r");
    SXMLWPElement closed(10, 20, 300, 400, false);
    EXPECT_EQ(ElementText(closed), "<WindowPosition y=\"10\" x=\"20\" width=\"400\" height=\"300\" />\r");

    SXMLWPElement fromRect;
    // Edges become position and size: 350 - 50 gives width 300, and 240 - 40 gives height 200.
    Rect r{40, 50, 240, 350};
    fromRect.AddAttributes(r, false);
    EXPECT_EQ(ElementText(fromRect), "<WindowPosition y=\"40\" x=\"50\" width=\"300\" height=\"200\" open=\"0\" />\r");
    SXMLWPElement empty;
    Rect none{0, 0, 0, 0};
    // For an all-zero rectangle nothing is written, not even the open state passed as true.
    empty.AddAttributes(none, true);
    EXPECT_EQ(ElementText(empty), "<WindowPosition />\r");
}

TEST(SXMLWPElement, RectangleAndOpenStatus)
{
    SXMLWPElement e;
    Rect r{40, 50, 240, 350};
    e.AddAttributes(r, false);
    e.ConvertAttributes();
    Rect back{};
    EXPECT_TRUE(e.GetRect(back));
    EXPECT_TRUE(back == r);
    bool open = true;
    EXPECT_TRUE(e.GetOpenStatus(open));
    EXPECT_FALSE(open);

    SXMLWPElement noOpen(1, 2, 3, 4, false);
    noOpen.ConvertAttributes();
    // Without an open attribute the call returns false and sets the variable by whether y is
    // present: true here, false for the empty element below.
    EXPECT_FALSE(noOpen.GetOpenStatus(open));
    EXPECT_TRUE(open);   // "y" present

    SXMLWPElement nothing;
    EXPECT_FALSE(nothing.GetOpenStatus(open));
    EXPECT_FALSE(open);
    EXPECT_FALSE(nothing.GetRect(back));
    EXPECT_TRUE(back == (Rect{0, 0, 0, 0}));
}

// The position comes from editorWindow, not listWindow. A visible editor leaves the open attribute
// out and a hidden one writes open="0", the reverse of the constructor that takes numbers.
TEST(SXMLWPElement, FromARecordListDocument)
{
    SKeptRecListDocument doc;
    SRecListPersistanceRec rec{};
    rec.listWindow = Rect{1, 1, 2, 2};
    rec.editorWindow = Rect{40, 50, 240, 350};
    rec.flags = SRecListDocument::kEditorWindowVisible;
    doc.SetSRecListPersistanceRec(rec, false);
    SXMLWPElement open(&doc);
    EXPECT_EQ(ElementText(open), "<WindowPosition y=\"40\" x=\"50\" width=\"300\" height=\"200\" />\r");
    rec.flags = SRecListDocument::kListWindowVisible;
    doc.SetSRecListPersistanceRec(rec, false);
    SXMLWPElement closed(&doc);
    EXPECT_EQ(ElementText(closed), "<WindowPosition y=\"40\" x=\"50\" width=\"300\" height=\"200\" open=\"0\" />\r");
    SXMLWPElement none(static_cast<SRecListDocument*>(nullptr));
    EXPECT_EQ(ElementText(none), "<WindowPosition open=\"0\" />\r");
}
