/*
 * Checks how an axis is divided and labelled. Tables of ranges and values run through
 * AxisNotation, LinearAxisGridValues, SciNotationText and ExponentTextSize, which hand back plain
 * numbers and texts. The two drawing tests need a pictest::World to be built first, because text
 * widths and text size belong to the current port. They then compare DrawValueWithSciNotation with
 * widths measured here: first in its measuring mode, then by looking at the pixels it leaves.
 */
#include "Source/Data/GraphingAlgsAndObjs/AxisNotation.h"

#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SString.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Width of text in the current port at the given size. The port's own size is put back before
// returning, so measuring leaves the size used by later drawing unchanged.
SInt16 WidthAt(const char* text, SInt16 size)
{
    const SInt16 saved = GetPortTextSize(QyCurrentPort());
    ::TextSize(size);
    const SInt16 w = ::TextWidth(text, 0, static_cast<SInt16>(std::strlen(text)));
    ::TextSize(saved);
    return w;
}

}  // namespace

TEST(AxisNotationTest, TicksForRanges)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The minor count is the number of ticks between two major ones. For 0 to 13 the majors are 0,
    // 3, 6, 9 and 12, with 3 / 1 - 1 = 2 minors between them. A range without extent, reversed or
    // endless gives one tick at its minimum, with both steps 1.
    const struct {
        double min, max;
        double firstTick, majorStep, minorStep;
        SInt16 nTicks, nMinor, decimals;
    } cases[] = {
        {0, 100, 0, 20, 5, 6, 3, 0},
        {0, 1000, 0, 200, 50, 6, 3, 0},
        {0, 1, 0, 0.2, 0.05, 6, 3, 1},
        {0, 3, 0, 1, 0.25, 4, 3, 0},         // e up to 5
        {0, 13, 0, 3, 1, 5, 2, 0},           // e 12 to 14
        {0, 29, 0, 5, 1, 6, 4, 0},           // e 15 and more
        {-50, 50, -40, 20, 5, 5, 3, 0},      // negative start moved up to the step
        {1, 1000, 200, 200, 50, 5, 3, 0},    // positive, spanning decades
        {-1000, -1, -1000, 200, 50, 5, 3, 0},  // negative, spanning decades
        {5, 5, 5, 1, 1, 1, 0, 0},            // no range
        {7, 2, 7, 1, 1, 1, 0, 0},
        {0, inf, 0, 1, 1, 1, 0, 0},          // no round steps for an endless range
    };
    for (const auto& c : cases) {
        // No expected result is -99, so an output that AxisNotation leaves unset fails its
        // comparison.
        double first = -99, major = -99, minor = -99;
        SInt16 nTicks = -99, nMinor = -99, decimals = -99;
        AxisNotation(c.min, c.max, first, major, minor, nTicks, nMinor, decimals);
        const std::string at = std::to_string(c.min) + " .. " + std::to_string(c.max);
        EXPECT_NEAR(first, c.firstTick, 1e-9) << at;
        EXPECT_NEAR(major, c.majorStep, 1e-9) << at;
        EXPECT_NEAR(minor, c.minorStep, 1e-9) << at;
        EXPECT_EQ(nTicks, c.nTicks) << at;
        EXPECT_EQ(nMinor, c.nMinor) << at;
        EXPECT_EQ(decimals, c.decimals) << at;
    }
}

TEST(AxisNotationTest, GridLinesStayBetweenTenAndNinetyPercent)
{
    // Values are fractions of the axis length, not axis values. For -50 to 50 the ticks -40, -20,
    // 0, 20 and 40 lie at 0.1, 0.3, 0.5, 0.7 and 0.9. With room for four, the doubled step leaves
    // -40 and 0, thus 0.1 and 0.5.
    const struct {
        double min, max;
        SInt32 maxSize;
        std::vector<float> values;
    } cases[] = {
        {0, 100, 10, {0.2f, 0.4f, 0.6f, 0.8f}},        // lines at 0 % and 100 % dropped
        {-50, 50, 10, {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}},  // 10 % and 90 % kept
        {-50, 50, 5, {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}},
        {-50, 50, 4, {0.1f, 0.5f}},                     // 5 lines halve to 2 at twice the step
        {-50, 50, 2, {0.1f, 0.5f}},
        {-50, 50, 1, {0.1f}},
        {3, 3, 10, {}},                                 // no axis to divide
    };
    for (const auto& c : cases) {
        // Two spare slots follow the permitted ones, so a write just past maxSize lands in the
        // buffer and shows up as a changed -1.
        std::vector<float> values(static_cast<size_t>(c.maxSize) + 2, -1.0f);
        SInt32 count = -1;
        LinearAxisGridValues(c.min, c.max, values.data(), c.maxSize, count);
        const std::string at = std::to_string(c.min) + " .. " + std::to_string(c.max) + " max " +
                               std::to_string(c.maxSize);
        ASSERT_EQ(count, static_cast<SInt32>(c.values.size())) << at;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(values[i], c.values[i], 1e-6) << at << " line " << i;
        EXPECT_EQ(values[static_cast<size_t>(c.maxSize)], -1.0f) << at;   // nothing past maxSize
    }
    float value = -1.0f;
    SInt32 count = 0;
    // Room for no line at all is an error, unlike an axis without extent, which gives a count of
    // 0.
    EXPECT_THROW(LinearAxisGridValues(0, 100, &value, 0, count), LException);
}

TEST(AxisNotationTest, NumberTexts)
{
    // Each form other than kPlain turns on one of the three flags of SciNotationText; kPlain
    // leaves all three off. An empty exponent means the whole number is in the mantissa text.
    enum { kPlain, kPowers, kSci, kSuffix };
    const struct {
        float value;
        int form;
        const char* mantissa;
        const char* exponent;
    } cases[] = {
        {1000.0f, kPowers, "10", "3"},
        {100000.0f, kPowers, "10", "5"},
        {0.001f, kPowers, "10", "-3"},
        {2500.0f, kPowers, "2500", ""},    // not a whole power of ten
        {0.0f, kPowers, "0", ""},          // zero and negatives never take the power form
        {-100.0f, kPowers, "-100", ""},
        {2500.0f, kSci, "2.5x10", "3"},    // mantissa trimmed, then "x10"
        {1000.0f, kSci, "1x10", "3"},
        {1234567.0f, kSuffix, "1.23M", ""},
        {2000000.0f, kSuffix, "2M", ""},   // zeros and the point trimmed
        {1.5e9f, kSuffix, "1.5G", ""},
        {100000.0f, kSuffix, "100K", ""},  // zeros before the point stay
        {9999.0f, kSuffix, "9999", ""},
        {1.5e9f, kPlain, "1.5x10", "9"},   // the plain form may itself be scientific
        {0.25f, kPlain, "0.25", ""},
    };
    for (const auto& c : cases) {
        SString mantissa, exponent;
        SciNotationText(c.value, c.form == kPowers, c.form == kSci, c.form == kSuffix, mantissa, exponent);
        EXPECT_EQ(Str(mantissa), c.mantissa) << c.value << " form " << c.form;
        EXPECT_EQ(Str(exponent), c.exponent) << c.value << " form " << c.form;
    }
}

TEST(AxisNotationTest, ExponentSizes)
{
    // From 6 to 17 the exponent sizes are even numbers close below the text size, such as 17 to
    // 16. The cases from 20 up fit four fifths truncated: 24 gives 19 and 40 gives 32.
    const struct { SInt16 text, exponent; } cases[] = {
        {1, 0}, {5, 4}, {6, 6}, {8, 6}, {9, 8}, {10, 8}, {11, 10}, {12, 10}, {13, 12}, {14, 12},
        {15, 14}, {16, 14}, {17, 16}, {20, 16}, {21, 16}, {24, 19}, {40, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(ExponentTextSize(c.text), c.exponent) << c.text;
}

TEST(AxisNotationTest, ExtentFollowsJustificationAndTheRaisedExponent)
{
    pictest::World world(200, 60);
    ::TextSize(12);
    const SInt16 mantissa = WidthAt("10", 12);
    // The exponent is measured at 10, the size ExponentTextSize gives for text of size 12.
    const SInt16 exponent = WidthAt("3", 10);
    const SInt16 plain = WidthAt("2500", 12);
    ASSERT_GT(mantissa, 0);
    const SInt16 total = static_cast<SInt16>(mantissa + exponent);
    // The baseline is 50 and the text size 12, so plain text reaches up to 38. An exponent is
    // raised by half the text size to 44 and is 10 high, which gives the top of 34. When centred,
    // the right edge is the left edge plus the full width, so an odd total loses no pixel to the
    // halving.
    const struct {
        float value;
        EJustificationT justification;
        Rect extent;   // top, left, bottom, right
    } cases[] = {
        {1000.0f, kJustifyLeft, {34, 100, 50, static_cast<SInt16>(100 + total)}},
        {1000.0f, kJustifyCenter, {34, static_cast<SInt16>(100 - total / 2), 50,
                                   static_cast<SInt16>(100 - total / 2 + total)}},
        {1000.0f, kJustifyRight, {34, static_cast<SInt16>(100 - total), 50, 100}},
        {2500.0f, kJustifyRight, {38, static_cast<SInt16>(100 - plain), 50, 100}},
    };
    for (const auto& c : cases) {
        // An all-zero rectangle counts as empty and is replaced. If it were widened instead, top
        // and left would stay 0.
        Rect r{0, 0, 0, 0};
        DrawValueWithSciNotation(c.value, 100, 50, c.justification, true, false, false, &r, true);
        EXPECT_EQ(r.top, c.extent.top) << c.value << " " << c.justification;
        EXPECT_EQ(r.left, c.extent.left) << c.value << " " << c.justification;
        EXPECT_EQ(r.bottom, c.extent.bottom) << c.value << " " << c.justification;
        EXPECT_EQ(r.right, c.extent.right) << c.value << " " << c.justification;
    }
    // A rectangle that holds something is widened, not replaced.
    Rect r{0, 0, 10, 10};
    DrawValueWithSciNotation(2500.0f, 100, 50, kJustifyLeft, false, false, false, &r, true);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 50);
    EXPECT_EQ(r.right, 100 + plain);
    EXPECT_EQ(world.CountMarked(), 0);   // measuring draws nothing
    EXPECT_EQ(GetPortTextSize(QyCurrentPort()), 12);
    DrawValueWithSciNotation(1000.0f, 100, 50, kJustifyCenter, true, false, false, nullptr, true);   // no rect
}

TEST(AxisNotationTest, DrawnNumberStaysInItsExtentWithTheExponentRaised)
{
    pictest::World world(200, 60);
    ::TextSize(12);
    Rect r{0, 0, 0, 0};
    DrawValueWithSciNotation(1000.0f, 100, 50, kJustifyCenter, true, false, false, &r, false);
    EXPECT_EQ(GetPortTextSize(QyCurrentPort()), 12);
    // Without marked pixels the checks in the loop below would pass without testing anything.
    ASSERT_GT(world.CountMarked(), 0);
    const SInt16 exponentLeft = static_cast<SInt16>(r.left + WidthAt("10", 12));
    const std::vector<UInt16> pixels = world.Pixels();
    int exponentPixels = 0;
    for (SInt16 v = 0; v < 60; ++v)
        for (SInt16 h = 0; h < 200; ++h) {
            // Pixels are stored row by row, 200 to a row, with three values for each.
            const size_t i = (static_cast<size_t>(v) * 200 + static_cast<size_t>(h)) * 3;
            if (pixels[i] == 0xFFFF && pixels[i + 1] == 0xFFFF && pixels[i + 2] == 0xFFFF)
                continue;
            EXPECT_TRUE(h >= r.left && h < r.right && v >= r.top && v < r.bottom) << h << "," << v;
            if (h >= exponentLeft) {
                ++exponentPixels;
                // The raised baseline is 50 - 6 = 44, and no exponent pixel may lie below it.
                EXPECT_LE(v, 50 - 12 / 2) << h << "," << v;   // on the raised baseline
            }
        }
    EXPECT_GT(exponentPixels, 0);
}
