/*
 * Defines shared colours and tables as compile-time constants: fixed RGB triples, gray-ramp
 * entries, two ordered sequences, and a table computed by scaling nine hues to five brightness
 * bands. Components are 16-bit, from 0 to 65535. Small constexpr helpers compare, darken, lighten
 * and test the contrast of colours one component at a time.
 */
#pragma once
// The named colours every unit shares, and the two sequences used to colour
// series. The grays and purples are entries of the framework's gray ramp.
#include "Platform/Framework/UGAColorRamp.h"
#include "Platform/Toolbox/MacTypes.h"

// Equal in all three components.
inline constexpr bool SameRGBColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

inline constexpr RGBColor kBlue = {0, 0, 65535};
inline constexpr RGBColor kRed = {65535, 0, 0};
inline constexpr RGBColor kGreen = {0, 65535, 0};
inline constexpr RGBColor kYellow = {65535, 65535, 0};
inline constexpr RGBColor kCyan = {0, 65535, 65535};
inline constexpr RGBColor kPurple = {65535, 0, 65535};
// The half colours use 32768, while Darken turns 65535 into 32767, so Darken(kBlue) is not equal
// to kHalfBlue under SameRGBColor.
inline constexpr RGBColor kHalfBlue = {0, 0, 32768};
inline constexpr RGBColor kHalfRed = {32768, 0, 0};
inline constexpr RGBColor kHalfGreen = {0, 32768, 0};
inline constexpr RGBColor kHalfYellow = {32768, 32768, 0};
inline constexpr RGBColor kHalfCyan = {0, 32768, 32768};
inline constexpr RGBColor kHalfPurple = {32768, 0, 32768};
inline constexpr RGBColor kDarkBrown = {23830, 11915, 0};
inline constexpr RGBColor kLightBrown = {41704, 20852, 0};
inline constexpr RGBColor kOrange = {65535, 32768, 0};
inline constexpr RGBColor kBlueCyan = {0, 17873, 35746};
inline constexpr RGBColor kDarkPurple = {35746, 0, 17873};
inline constexpr RGBColor kBilliardGreen = {0, 23830, 11914};

// Constant-initialised from the ramp, so they are set before any code runs.
inline constexpr RGBColor kWhite = UGAColorRamp::GetColor(UGAColorRamp::kWhite);
inline constexpr RGBColor kGray1 = UGAColorRamp::GetColor(UGAColorRamp::kGray1);
inline constexpr RGBColor kGray2 = UGAColorRamp::GetColor(UGAColorRamp::kGray2);
inline constexpr RGBColor kGray3 = UGAColorRamp::GetColor(UGAColorRamp::kGray3);
inline constexpr RGBColor kGray4 = UGAColorRamp::GetColor(UGAColorRamp::kGray4);
inline constexpr RGBColor kGray5 = UGAColorRamp::GetColor(UGAColorRamp::kGray5);
inline constexpr RGBColor kGray6 = UGAColorRamp::GetColor(UGAColorRamp::kGray6);
inline constexpr RGBColor kGray7 = UGAColorRamp::GetColor(UGAColorRamp::kGray7);
inline constexpr RGBColor kGray8 = UGAColorRamp::GetColor(UGAColorRamp::kGray8);
inline constexpr RGBColor kGray9 = UGAColorRamp::GetColor(UGAColorRamp::kGray9);
inline constexpr RGBColor kGray10 = UGAColorRamp::GetColor(UGAColorRamp::kGray10);
inline constexpr RGBColor kGray11 = UGAColorRamp::GetColor(UGAColorRamp::kGray11);
inline constexpr RGBColor kGray12 = UGAColorRamp::GetColor(UGAColorRamp::kGray12);
inline constexpr RGBColor kBlack = UGAColorRamp::GetColor(UGAColorRamp::kBlack);
inline constexpr RGBColor kGrayA1 = UGAColorRamp::GetColor(UGAColorRamp::kGrayA1);
inline constexpr RGBColor kGrayA2 = UGAColorRamp::GetColor(UGAColorRamp::kGrayA2);
inline constexpr RGBColor kPurple1 = UGAColorRamp::GetColor(UGAColorRamp::kPurple1);
inline constexpr RGBColor kPurple2 = UGAColorRamp::GetColor(UGAColorRamp::kPurple2);
inline constexpr RGBColor kPurple3 = UGAColorRamp::GetColor(UGAColorRamp::kPurple3);
inline constexpr RGBColor kPurple4 = UGAColorRamp::GetColor(UGAColorRamp::kPurple4);

// These counts are the bounds of the arrays below. A count too small for its list fails to
// compile, but one too large compiles and fills the extra entries with zeros, which is black.
inline constexpr SInt32 RGBColorSequenceCt = 18;
inline constexpr SInt32 RGBColorSequence2Ct = 14;

// Entries 0 to 5 are the full-strength colours and 6 to 11 their halves in the same order, so
// entry i + 6 is the dark partner of entry i: 1 is kRed and 7 is kHalfRed.
inline constexpr RGBColor kRGBColorSequence[RGBColorSequenceCt] = {
    kBlue, kRed, kGreen, kYellow, kCyan, kPurple, kHalfBlue, kHalfRed, kHalfGreen,
    kHalfYellow, kHalfCyan, kHalfPurple, kDarkBrown, kLightBrown, kOrange, kBlueCyan,
    kDarkPurple, kBilliardGreen};

// The first sequence without green, yellow, cyan and dark brown.
inline constexpr RGBColor kRGBColorSequence2[RGBColorSequence2Ct] = {
    kBlue, kRed, kHalfGreen, kPurple, kHalfBlue, kHalfRed, kHalfYellow, kHalfCyan,
    kHalfPurple, kLightBrown, kOrange, kBlueCyan, kDarkPurple, kBilliardGreen};

// 45 distinct colours: nine hues in five brightness bands, the later bands
// the first one's hues scaled to a lower full scale.
inline constexpr SInt32 kSequencedColorCt = 45;
namespace ColorConstantsDetail {
// Each hue has a component at 65280, the full scale used here, so its brightest component in a
// band equals that band's value exactly.
inline constexpr RGBColor kSequencedHues[9] = {
    {65280, 0, 0},     {65280, 44544, 0},  {41216, 65280, 0}, {0, 65280, 3328},     {0, 65280, 47872},
    {0, 38144, 65280}, {6656, 0, 65280},   {51200, 0, 65280}, {65280, 0, 34816}};
// The first band equals the divisor used in scaling, so the first nine table entries are the hues
// unchanged.
inline constexpr UInt16 kSequencedBands[5] = {65280, 57344, 49664, 41728, 34048};
inline constexpr UInt16 ScaleSequencedComponent(UInt16 c, UInt16 band)
{
    // The product needs 32 unsigned bits: its largest value, 65280 * 65280 = 4261478400, still
    // fits. The division truncates, so 44544 in band 57344 becomes 39128.
    return static_cast<UInt16>(static_cast<UInt32>(c) * band / 65280u);
}
// A function cannot return a plain array, so the colours are wrapped in a struct to be built by a
// constexpr call.
struct SequencedColorTable {
    RGBColor colors[kSequencedColorCt];
};
inline constexpr SequencedColorTable MakeSequencedColors()
{
    SequencedColorTable t{};
    for (int b = 0; b < 5; ++b)
        for (int h = 0; h < 9; ++h) {
            const RGBColor& hue = kSequencedHues[h];
            // Bands follow one another in blocks of nine. Entry 10 is band 1, hue 1, which works
            // out as {57344, 39128, 0}.
            t.colors[b * 9 + h] = RGBColor{ScaleSequencedComponent(hue.red, kSequencedBands[b]),
                                           ScaleSequencedComponent(hue.green, kSequencedBands[b]),
                                           ScaleSequencedComponent(hue.blue, kSequencedBands[b])};
        }
    return t;
}
inline constexpr SequencedColorTable kSequencedColorTable = MakeSequencedColors();
}  // namespace ColorConstantsDetail
// A reference to the array, not a pointer, keeps the bound of 45 in the type and makes no second
// copy of the table.
inline constexpr const RGBColor (&kSequencedColors)[kSequencedColorCt] = ColorConstantsDetail::kSequencedColorTable.colors;

class SColorUtilities {
public:
    // Each component halved.
    static constexpr RGBColor Darken(const RGBColor& c)
    {
        // The shift rounds down, so a component of 1 becomes 0.
        return RGBColor{static_cast<UInt16>(c.red >> 1), static_cast<UInt16>(c.green >> 1),
                        static_cast<UInt16>(c.blue >> 1)};
    }
    // Each component moved halfway to white.
    static constexpr RGBColor Lighten(const RGBColor& c)
    {
        // Adding 65535u makes the sum at least 32 bits wide, so it cannot overflow the 16-bit
        // component. 0 becomes 32767, and 65535 stays as it is.
        return RGBColor{static_cast<UInt16>((c.red + 65535u) / 2), static_cast<UInt16>((c.green + 65535u) / 2),
                        static_cast<UInt16>((c.blue + 65535u) / 2)};
    }
    // Whether some component differs by more than 32767.
    static constexpr bool GoodContrast(const RGBColor& a, const RGBColor& b)
    {
        // One component is enough, and the limit is strict: kBlack against kHalfBlue differs by
        // 32768 and passes, while kBlue against kHalfBlue differs by 32767 and does not.
        return Diff(a.red, b.red) > 32767 || Diff(a.green, b.green) > 32767 || Diff(a.blue, b.blue) > 32767;
    }

private:
    // Subtracting the smaller from the larger gives the distance without a sign, so the order of
    // the two colours does not matter.
    static constexpr SInt32 Diff(UInt16 x, UInt16 y) { return x > y ? x - y : y - x; }
};
