#pragma once
// Saves the current port's text style and foreground colour and puts them
// back through the recording layer, so a picture records the restore too.
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/SPicGraphics.h"

class StPicTextState {
public:
    StPicTextState()
    {
        GrafPtr port = QyCurrentPort();
        fFont = GetPortTextFont(port);
        fSize = GetPortTextSize(port);
        fFace = GetPortTextFace(port);
        fMode = GetPortTextMode(port);
        GetForeColor(&fFore);
    }
    ~StPicTextState()
    {
        sPicGraph.TextFont(fFont);
        sPicGraph.TextSize(fSize);
        sPicGraph.TextFace(fFace);
        sPicGraph.TextMode(fMode);
        sPicGraph.RGBForeColor(&fFore);
    }
    StPicTextState(const StPicTextState&) = delete;
    StPicTextState& operator=(const StPicTextState&) = delete;

private:
    SInt16 fFont, fSize, fMode;
    Style fFace;
    RGBColor fFore{};
};
