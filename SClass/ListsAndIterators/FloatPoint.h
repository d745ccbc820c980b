#pragma once
// A point of two single-precision values (scale values, fit data).

struct FloatPoint {
    float x;
    float y;
};
static_assert(sizeof(FloatPoint) == 8);
