#pragma once
// What a vertex set asks of the axis it is drawn on: the scale value at a
// fraction of the axis (0 to 1), and back. The application answers for a
// parameter of a sample (FScaleConverter, Source/Data/Sample).

class ScaleConversion {
public:
    virtual ~ScaleConversion() = default;
    // toScale: scale = value at fraction; else fraction = position of scale.
    virtual void Convert(float& scale, float& fraction, bool toScale) = 0;
};
