#pragma once
// Drawing options of one layer of a layout item, read by the picture makers
// of graphs and histograms.
#include "Platform/Toolbox/MacTypes.h"

struct SLayoutOptionRec {
    UInt8 overlay = 0;
    SInt32 layer = 0;
    SInt32 layerCount = 0;
    RGBColor lineColor = {0, 0, 0};
    RGBColor fillColor = {0xFFFF, 0xFFFF, 0xFFFF};
    UInt8 filled = 0;
    SInt32 penWidth = 1;
    SInt32 dashLength = 0;
    float timeStart = 0.0f;
    float timeEnd = 0.0f;
    UInt32 showFlags = 0;
    UInt8 offset3D = 0;
    UInt8 offsetOverlay = 0;
    UInt8 automaticY = 1;
    float angle = 0.0f;
    float scale = 0.0f;
    float remaining = 0.0f;
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    // Height, width, vertical and horizontal offset of a one-parameter curve
    // as fractions of its frame (three-dimensional and offset overlays).
    float heightFactor = 1.0f;
    float widthFactor = 1.0f;
    float verticalOffsetFactor = 0.0f;
    float horizontalOffsetFactor = 0.0f;
};
