/*
 * Fixes the values of the named colours, the ramp and the colour sequences, and the arithmetic
 * that derives one colour from another. The constants are compared with literal channel values, so
 * a changed entry fails here instead of quietly altering a plot. Channels run from 0 to 65535.
 */
#include "SClass/FunctionLibraries/ColorConstants.h"

#include <gtest/gtest.h>

TEST(ColorConstantsTest, GraysAndPurplesComeFromTheRamp)
{
    struct Case {
        RGBColor colour;
        SInt32 rampIndex;
        RGBColor expected;
    };
    const Case cases[] = {
        {kWhite, 0, {65535, 65535, 65535}},  {kGray1, 1, {61166, 61166, 61166}},
        {kGray5, 5, {43690, 43690, 43690}},  {kGray11, 11, {17476, 17476, 17476}},
        {kGray12, 12, {8738, 8738, 8738}},   {kBlack, 13, {0, 0, 0}},
        {kGrayA1, 14, {13107, 13107, 13107}}, {kGrayA2, 15, {4369, 4369, 4369}},
        {kPurple1, 16, {52428, 52428, 65535}}, {kPurple4, 19, {13107, 13107, 39321}},
    };
    // The constant and the ramp entry are checked separately against the same literal, which ties
    // each name to its index.
    for (const Case& c : cases) {
        EXPECT_EQ(c.colour, c.expected) << c.rampIndex;
        EXPECT_EQ(UGAColorRamp::GetColor(c.rampIndex), c.expected) << c.rampIndex;
    }
    // Grays step down by 0x1111 from white to gray 11.
    const RGBColor grays[] = {kWhite, kGray1, kGray2, kGray3, kGray4, kGray5,
                              kGray6, kGray7, kGray8, kGray9, kGray10, kGray11};
    // 0x1111 is 4369, so gray 11 is 65535 - 48059 = 17476. Gray 12 is two steps lower at 8738 and
    // therefore not in this loop.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(grays[i].red, 65535 - 0x1111 * i) << i;
}

TEST(ColorConstantsTest, Sequences)
{
    EXPECT_EQ(kRGBColorSequence[0], kBlue);
    EXPECT_EQ(kRGBColorSequence[12], kDarkBrown);
    EXPECT_EQ(kRGBColorSequence[RGBColorSequenceCt - 1], kBilliardGreen);
    EXPECT_EQ(RGBColorSequence2Ct, 14);
    const RGBColor second[] = {kBlue, kRed, kHalfGreen, kPurple, kHalfBlue, kHalfRed, kHalfYellow,
                               kHalfCyan, kHalfPurple, kLightBrown, kOrange, kBlueCyan, kDarkPurple, kBilliardGreen};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(kRGBColorSequence2[i], second[i]) << i;
    // Group 14 of the discriminant-analysis plot starts over.
    EXPECT_EQ(kRGBColorSequence2[14 % RGBColorSequence2Ct], kBlue);
}

TEST(SColorUtilitiesTest, DarkenLightenContrast)
{
    // Darken halves each channel and drops the remainder: 65535 / 2 gives 32767.
    EXPECT_EQ(SColorUtilities::Darken(kWhite), (RGBColor{32767, 32767, 32767}));
    EXPECT_EQ(SColorUtilities::Darken(kOrange), (RGBColor{32767, 16384, 0}));
    EXPECT_EQ(SColorUtilities::Lighten(kBlack), (RGBColor{32767, 32767, 32767}));
    EXPECT_EQ(SColorUtilities::Lighten(kWhite), kWhite);
    // Lighten moves each channel halfway to 65535: 32768 becomes 49151 and 0 becomes 32767.
    EXPECT_EQ(SColorUtilities::Lighten(kHalfRed), (RGBColor{49151, 32767, 32767}));

    struct Case {
        RGBColor a, b;
        bool contrast;
    };
    // One channel that differs by at least 32768 is enough for contrast; 32767 is not, and two
    // middle grays 13107 apart are not either.
    const Case cases[] = {
        {kBlack, kHalfRed, true},             // red differs by exactly 32768
        {kGray5, kGray8, false},
        {kWhite, kYellow, true},              // blue differs by 65535
        {kBlack, RGBColor{32767, 0, 0}, false},
        {kHalfBlue, kHalfBlue, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SColorUtilities::GoodContrast(c.a, c.b), c.contrast);
        // The swapped call makes sure that the order of the two colours does not matter.
        EXPECT_EQ(SColorUtilities::GoodContrast(c.b, c.a), c.contrast);
    }
}

TEST(ColorConstantsTest, SequencedColorsAreFiveBandsOfNineDistinctHues)
{
    ASSERT_EQ(kSequencedColorCt, 45);
    const RGBColor firstBand[9] = {{65280, 0, 0},     {65280, 44544, 0}, {41216, 65280, 0},
                                   {0, 65280, 3328},  {0, 65280, 47872}, {0, 38144, 65280},
                                   {6656, 0, 65280},  {51200, 0, 65280}, {65280, 0, 34816}};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(kSequencedColors[i], firstBand[i]) << i;
    // Each later band starts with its full-scale red and keeps the hue's zeros.
    const UInt16 bands[5] = {65280, 57344, 49664, 41728, 34048};
    // Band b begins at index b * 9. Offset 5 is the hue without red whose blue is at full scale,
    // so it shows the band's level in another channel.
    for (int b = 0; b < 5; ++b) {
        EXPECT_EQ(kSequencedColors[b * 9], (RGBColor{bands[b], 0, 0})) << b;
        EXPECT_EQ(kSequencedColors[b * 9 + 5].red, 0) << b;
        EXPECT_EQ(kSequencedColors[b * 9 + 5].blue, bands[b]) << b;
    }
    // Starting j after i compares each of the 990 pairs once and no colour with itself.
    for (int i = 0; i < kSequencedColorCt; ++i)
        for (int j = i + 1; j < kSequencedColorCt; ++j)
            EXPECT_FALSE(SameRGBColor(kSequencedColors[i], kSequencedColors[j])) << i << " " << j;
}
