#pragma once
// The framework's gray ramp: white through the grays to black, two extra
// grays and four purples, by index.
#include "Platform/Toolbox/MacTypes.h"

class UGAColorRamp {
public:
    enum {
        kWhite = 0, kGray1, kGray2, kGray3, kGray4, kGray5, kGray6, kGray7, kGray8, kGray9,
        kGray10, kGray11, kGray12, kBlack, kGrayA1, kGrayA2,
        kPurple1, kPurple2, kPurple3, kPurple4,
        kRampSize
    };

    // The colour at a ramp index; black outside the ramp.
    static constexpr RGBColor GetColor(SInt32 index)
    {
        // 0x3333 sits at A1 (index 14), not between gray 11 and gray 12.
        constexpr RGBColor kRamp[kRampSize] = {
            {0xFFFF, 0xFFFF, 0xFFFF}, {0xEEEE, 0xEEEE, 0xEEEE}, {0xDDDD, 0xDDDD, 0xDDDD},
            {0xCCCC, 0xCCCC, 0xCCCC}, {0xBBBB, 0xBBBB, 0xBBBB}, {0xAAAA, 0xAAAA, 0xAAAA},
            {0x9999, 0x9999, 0x9999}, {0x8888, 0x8888, 0x8888}, {0x7777, 0x7777, 0x7777},
            {0x6666, 0x6666, 0x6666}, {0x5555, 0x5555, 0x5555}, {0x4444, 0x4444, 0x4444},
            {0x2222, 0x2222, 0x2222}, {0x0000, 0x0000, 0x0000}, {0x3333, 0x3333, 0x3333},
            {0x1111, 0x1111, 0x1111}, {0xCCCC, 0xCCCC, 0xFFFF}, {0x9999, 0x9999, 0xFFFF},
            {0x6666, 0x6666, 0xCCCC}, {0x3333, 0x3333, 0x9999}};
        return (index >= 0 && index < kRampSize) ? kRamp[index] : RGBColor{0, 0, 0};
    }
    static void GetColor(SInt32 index, RGBColor& out) { out = GetColor(index); }
};
