// Installed-font names, metrics and width tables as documents that describe
// fonts need them.
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDFontMetrics.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// A font reference is the face's place in the installed list counted from 1, so the first name
// gives 1 and 0 is left to mean no such face. The match is exact, case included.
QyFontRef QdfmFaceNamed(const std::string& name)
{
    const auto& names = QyInstalledFontNames();
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? 0 : static_cast<QyFontRef>(it - names.begin() + 1);
}

// The lookup ignores case and answers with the family's own spelling; an unknown or empty name
// gives an empty string.
TEST(QDFontMetrics, FamiliesByNameIncludingTheClassicNames)
{
    struct Case {
        const char* asked;
        const char* family;
    } const cases[] = {
        {"liberation sans", "Liberation Sans"},
        {"DejaVu Serif", "DejaVu Serif"},
        {"Helvetica", "Liberation Sans"},   // drawn with it, so described by it
        {"Times", "Liberation Serif"},
        {"No Such Family", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QyFontFamilyFindFromName(c.asked), c.family) << c.asked;
}

TEST(QDFontMetrics, FacesHaveNamesPostScriptNamesAndMetrics)
{
    const QyFontRef regular = QdfmFaceNamed("Liberation Sans Regular");
    const QyFontRef bold = QdfmFaceNamed("Liberation Sans Bold");
    const QyFontRef book = QdfmFaceNamed("DejaVu Sans Regular");   // installed as "Book"
    // The exact names and numbers below hold for these faces alone, so a machine without them
    // skips the test.
    if (regular == 0 || bold == 0 || book == 0) GTEST_SKIP() << "Liberation Sans or DejaVu Sans is not installed";
    EXPECT_EQ(QyFontGetName(regular), "Liberation Sans Regular");
    EXPECT_EQ(QyFontGetName(0), "");
    EXPECT_EQ(QyFontGetPostScriptName(regular), "LiberationSans");
    EXPECT_EQ(QyFontGetPostScriptName(bold), "LiberationSans-Bold");
    EXPECT_EQ(QyFontGetPostScriptName(book), "DejaVuSans");

    QyHorizontalMetrics m;
    ASSERT_TRUE(QyFontGetHorizontalMetrics(regular, m));
    // Liberation Sans: 2048 units per em, hhea ascender 1854 and descender -434.
    EXPECT_NEAR(m.ascent, 1854.0 / 2048, 1e-4);
    // Metrics are fractions of the em, with the descent negative below the baseline: -434 / 2048
    // is about -0.212.
    EXPECT_NEAR(m.descent, -434.0 / 2048, 1e-4);
    EXPECT_GT(m.maxAdvanceWidth, 0.5f);
    EXPECT_LT(m.minLeftSideBearing, 0.0f);
    EXPECT_GT(m.capHeight, 0.6f);
    EXPECT_LT(m.capHeight, m.ascent);
    EXPECT_EQ(m.italicAngle, 0.0f);
    QyHorizontalMetrics italic;
    const QyFontRef oblique = QdfmFaceNamed("DejaVu Sans Oblique");
    if (oblique != 0) {
        ASSERT_TRUE(QyFontGetHorizontalMetrics(oblique, italic));
        // A face leaning to the right has a negative angle, in degrees counterclockwise from the
        // vertical.
        EXPECT_LT(italic.italicAngle, -5.0f);
    }
    EXPECT_FALSE(QyFontGetHorizontalMetrics(0, m));
}

// Widths come as 16.16 fixed-point numbers for a size of 1000, so dividing by 65536 gives
// thousandths of the em. The tolerance of 0.6 admits widths rounded to whole units as well as
// exact ones.
TEST(QDFontMetrics, WidthTableAtSizeThousand)
{
    if (QdfmFaceNamed("Liberation Sans Regular") == 0) GTEST_SKIP() << "Liberation Sans is not installed";
    // The tables have one entry for each one-byte character code, so a caller must provide all
    // 256.
    Fixed plain[256], boldWidths[256];
    QyFontWidthTable(kFontIDHelvetica, 0, plain);
    QyFontWidthTable(kFontIDHelvetica, bold, boldWidths);
    // Liberation Sans has Helvetica's widths: "H" 722, "i" 222, space 278,
    // Mac Roman 0xA5 (bullet) 350; bold "i" 278.
    EXPECT_NEAR(plain['H'] / 65536.0, 722, 0.6);
    EXPECT_NEAR(plain['i'] / 65536.0, 222, 0.6);
    EXPECT_NEAR(plain[' '] / 65536.0, 278, 0.6);
    EXPECT_NEAR(plain[0xA5] / 65536.0, 350, 0.6);
    EXPECT_NEAR(boldWidths['i'] / 65536.0, 278, 0.6);
    // NUL and carriage return are control characters and advance the pen by nothing.
    EXPECT_EQ(plain[0], 0);
    EXPECT_EQ(plain[0x0D], 0);
}

}  // namespace
