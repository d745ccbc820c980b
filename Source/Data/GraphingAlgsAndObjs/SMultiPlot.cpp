/*
 * Holds the specification, flags and rectangles that a plot works from, and builds a grey message
 * picture for a graph that cannot be drawn. SetValues has to supply the plot rectangle before
 * BlankGraph runs, because the picture, its text position and the list around it are all derived
 * from that rectangle.
 */
#include "Source/Data/GraphingAlgsAndObjs/SMultiPlot.h"

#include "Platform/Framework/UGAColorRamp.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "SClass/Utilities/Pic.h"

#include <memory>

SMultiPlot::SMultiPlot() = default;

SMultiPlot::~SMultiPlot() = default;

UInt32 SMultiPlot::GetType() const
{
    return fSpec != nullptr ? fSpec->GetType() : 0;
}

void SMultiPlot::SetAlternateYAxis(double min, double max, const SString& label)
{
    fAltYMin = min;
    fAltYMax = max;
    fAltYLabel = label;
    fDrawAltYAxis = 1;
}

void SMultiPlot::SetValues(GraphSpec* spec, UInt32 flags, const Rect& plotRect, const Rect* frameRect)
{
    fSpec = spec;
    fFlags = flags;
    fPlotRect = plotRect;
    // Without a frame the earlier frame rectangle stays in force; it is not reset.
    if (frameRect != nullptr) fFrameRect = *frameRect;
}

PicList* SMultiPlot::BlankGraph(bool error)
{
    Rect r = fPlotRect;
    auto pic = std::make_unique<Pic>("BlankGraph pic");
    {
        // The enclosing block ends the recording before the picture is added to the list.
        StPicOpen recording(pic.get(), r);
        const RGBColor gray = UGAColorRamp::GetColor(UGAColorRamp::kGray2);
        const RGBColor black{0, 0, 0};
        sPicGraph.PaintRect(r, gray);
        sPicGraph.PenNormal();
        sPicGraph.RGBForeColor(&black);
        sPicGraph.TextSize(12);
        sPicGraph.TextFace(bold);
        const SString message(error ? "Error reading file" : "(Graph type has not been selected)");
        const SInt16 n = static_cast<SInt16>(message.Length());
        const SInt16 width = ::TextWidth(message.Data(), 0, n);
        // Centres the text: left 100, right 300 and width 80 give 100 + 100 - 40 = 160. The
        // baseline lies a quarter of the way down.
        const SInt16 h = static_cast<SInt16>(r.left + (r.right - r.left) / 2 - width / 2);
        const SInt16 v = static_cast<SInt16>(r.top + (r.bottom - r.top) / 4);
        sPicGraph.MoveTo(h, v);
        sPicGraph.DrawText(message.Data(), 0, n);
    }
    auto list = std::make_unique<PicList>(fPlotRect, "BlankGraph Parent", 'PLst');
    list->AddPic(pic.release(), fPlotRect, 0x7FFFFFFF);
    return list.release();
}
