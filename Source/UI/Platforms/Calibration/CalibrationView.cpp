/*
 * Draws the plot in one pass from state that two setters leave behind: SetInformation supplies the
 * borrowed histogram, parameter and peaks, and SetFit supplies the line and its vertical scale.
 * Both setters just store and call Refresh, and the painting is done in DrawSelf. Entered values
 * and the fitted line both go through ValueToV and so share one vertical scale, while peaks are
 * placed across the frame by channel. The peak list stays shared with its owner, who can change it
 * in place and then call SetFit to have it redrawn.
 */
#include "Source/UI/Platforms/Calibration/CalibrationView.h"

#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphingAlgsAndObjs/SMultiPlot.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Data/Platforms/Calibration/CalibrationDefinition.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr ResIDT kCalibrationPeakTraits = 554;
constexpr RGBColor kCalibrationWhite = {65535, 65535, 65535};
constexpr RGBColor kCalibrationBlack = {0, 0, 0};
constexpr RGBColor kCalibrationGrey = {40000, 40000, 40000};
constexpr RGBColor kCalibrationEnteredColour = {0, 43000, 65535};
constexpr RGBColor kCalibrationLineColour = {0, 40000, 0};
constexpr RGBColor kCalibrationAxisColour = {0, 0, 32000};

void CalibrationDrawText(const std::string& text, SInt16 h, SInt16 v)
{
    // QuickDraw takes the pen position as the left end of the baseline, so v is where the letters
    // stand, not their top.
    sPicGraph.MoveTo(h, v);
    sPicGraph.DrawText(text.data(), 0, static_cast<short>(text.size()));
}

SInt16 CalibrationTextWidth(const std::string& text)
{
    // The width depends on the port's current font, so the text traits must be set before this is
    // called.
    return ::TextWidth(text.data(), 0, static_cast<SInt16>(text.size()));
}

}  // namespace

CalibrationView::CalibrationView(LStream* inStream) : LView(inStream) {}

CalibrationView::~CalibrationView() = default;

// Runs once the subpanes exist, so the lookup can succeed; with no such pane the result is null
// and PlotFrame falls back to the view itself.
void CalibrationView::FinishCreateSelf() { fHistView = FindPaneByID('Hist'); }

void CalibrationView::SetInformation(GHistogram* histogram, GParameter* parameter, std::vector<PeakInfoT>* peaks)
{
    // These pointers are used again at each redraw, so the objects must outlive the view or be
    // replaced by another call.
    fHistogram = histogram;
    fParameter = parameter;
    fPeaks = peaks;
    FSample* sample = parameter != nullptr ? parameter->GetSample() : nullptr;
    fWorkspace = sample != nullptr ? sample->GetWorkspace() : nullptr;
    Refresh();
}

void CalibrationView::SetFit(bool valid, float intercept, float slope, float lowest, float highest)
{
    fFitValid = valid;
    fIntercept = intercept;
    fSlope = slope;
    // An empty span would put every value on the bottom edge; the 0 to 0 that RunPeaksDialog
    // passes at the start becomes -1 to 1 here.
    if (lowest == highest) {
        lowest -= 1.0f;
        highest += 1.0f;
    }
    fLowest = lowest;
    fHighest = highest;
    Refresh();
}

void CalibrationView::PlotFrame(Rect& outFrame) const
{
    if (fHistView != nullptr) fHistView->CalcLocalFrameRect(outFrame);
    else CalcLocalFrameRect(outFrame);
}

SInt16 CalibrationView::ValueToV(const Rect& frame, double value) const
{
    // The lowest value falls on the bottom edge and the highest on the top: with a frame from 1 to
    // 201 and a scale of 0 to 10, the value 5 gives 201 - 0.5 x 200 = 101. The span can still be
    // zero for very large floats, where adding 1 is lost to rounding, so the division is guarded.
    const double span = static_cast<double>(fHighest) - fLowest;
    const double f = span != 0.0 ? (value - fLowest) / span : 0.0;
    const double v = frame.bottom - f * (frame.bottom - frame.top);
    // Coordinates are 16 bit, so a value far off the scale is limited first; casting a double that
    // does not fit would be undefined.
    return static_cast<SInt16>(std::clamp(v, -30000.0, 30000.0));
}

void CalibrationView::DrawSelf()
{
    Rect frame;
    PlotFrame(frame);
    sPicGraph.PenNormal();
    sPicGraph.PaintRect(frame, kCalibrationWhite);
    sPicGraph.RGBForeColor(&kCalibrationBlack);
    sPicGraph.FrameRect(&frame);
    // Keeps the plot inside the border just drawn; the positions below all use this smaller frame.
    InsetRect(&frame, 1, 1);
    const SInt16 width = static_cast<SInt16>(frame.right - frame.left);
    const SInt16 height = static_cast<SInt16>(frame.bottom - frame.top);
    if (fHistogram != nullptr) fHistogram->Plot(frame.left, frame.bottom, width, height, 0, 0, nullptr);
    if (fParameter == nullptr) return;
    // At least 1, because peak positions are divided by it.
    const double range = std::max<double>(fParameter->GetDataRange(false), 1.0);

    if (fPeaks != nullptr) {
        UTextTraits::SetPortTextTraits(kCalibrationPeakTraits);
        for (size_t i = 0; i < fPeaks->size(); ++i) {
            const PeakInfoT& peak = (*fPeaks)[i];
            // The position is in channels: with a range of 1024 and a width of 400, channel 512
            // lands 200 to the right of the left edge.
            const SInt16 x = static_cast<SInt16>(frame.left + width * peak.position / range);
            const std::string number = std::to_string(i + 1);
            const SInt16 w = CalibrationTextWidth(number);
            SInt16 h = static_cast<SInt16>(x - w / 2);
            // Keeps the number 4 away from each side. In a very narrow frame the upper bound is
            // raised to the lower one, since std::clamp needs its bounds in order.
            h = std::clamp<SInt16>(h, static_cast<SInt16>(frame.left + 4),
                                   static_cast<SInt16>(std::max(frame.left + 4, frame.right - 4 - w)));
            sPicGraph.RGBForeColor(&kCalibrationBlack);
            CalibrationDrawText(number, h, static_cast<SInt16>(frame.top + 12));
            sPicGraph.RGBForeColor(&kCalibrationGrey);
            sPicGraph.MoveTo(x, static_cast<SInt16>(frame.top + 15));
            sPicGraph.LineTo(x, frame.bottom);
            // RunPeaksDialog resets spare to kCalibrationNoValue, so a peak has no square until
            // spare holds something else.
            if (peak.spare != kCalibrationNoValue) {
                const SInt16 y = ValueToV(frame, peak.spare);
                // Rect lists top, left, bottom, right, so the y terms come first.
                const Rect square = {static_cast<SInt16>(y - 4), static_cast<SInt16>(x - 4), static_cast<SInt16>(y + 4),
                                     static_cast<SInt16>(x + 4)};
                sPicGraph.PaintRect(square, kCalibrationEnteredColour);
            }
        }
    }

    if (fFitValid) {
        // Clipped by hand to the frame: the line from the intercept at the
        // left edge to intercept + slope x range at the right edge.
        double x0 = frame.left, x1 = frame.right;
        double y0 = ValueToV(frame, fIntercept), y1 = ValueToV(frame, fIntercept + fSlope * range);
        // Returns false when both ends lie beyond the limit; otherwise moves the one outside end
        // along the line to it. With ends (0, 250) and (400, 50) and a bottom limit of 200, x
        // becomes 0 + (-50 / -200) x 400 = 100. The division happens only when the ends are on
        // different sides, so y1 - y0 is not zero.
        auto clipTo = [&](double limit, bool aboveIsOutside) {
            const bool out0 = aboveIsOutside ? y0 < limit : y0 > limit;
            const bool out1 = aboveIsOutside ? y1 < limit : y1 > limit;
            if (out0 && out1) return false;
            if (out0 != out1) {
                const double x = x0 + (limit - y0) / (y1 - y0) * (x1 - x0);
                if (out0) {
                    x0 = x;
                    y0 = limit;
                } else {
                    x1 = x;
                    y1 = limit;
                }
            }
            return true;
        };
        // The second call works on the ends already trimmed by the first.
        const bool inside = clipTo(frame.top, true) && clipTo(frame.bottom, false);
        if (inside) {
            sPicGraph.PenSize(2, 2);
            sPicGraph.RGBForeColor(&kCalibrationLineColour);
            sPicGraph.MoveTo(static_cast<SInt16>(x0), static_cast<SInt16>(y0));
            sPicGraph.LineTo(static_cast<SInt16>(x1), static_cast<SInt16>(y1));
            sPicGraph.PenNormal();
        }
    }

    // Axes in the workspace's graph-axes text: the calibrated units up the
    // side for a fitted line, else the parameter's own scale along the bottom.
    GenericPreferences* prefs = WorkspacePrefsOf(fWorkspace);
    const TextTraitsRecord traits = prefs != nullptr
                                        ? prefs->GetPreferenceSource(GW_GraphAxesTextTraits)->GW_GraphAxesTextTraits
                                        : StandardGraphTextTraits();
    UTextTraits::SetPortTextTraits(traits);
    const bool custom = fParameter->HasCustomLookup();
    // A parameter with a custom lookup keeps its bottom axis even when the fit is valid, and one
    // axis at most is drawn in a pass.
    if (fFitValid && !custom) {
        sPicGraph.RGBForeColor(&kCalibrationAxisColour);
        SMultiPlot::LabelLinearAxis(false, frame.left, frame.bottom, fLowest, fHighest, nullptr, range, height, true,
                                    true, nullptr, 0.0);
    } else {
        sPicGraph.RGBForeColor(&kCalibrationBlack);
        UInt8 isLog = 0;
        double logOffset = 0.0;
        float decades = 0.0f, channelRange = 0.0f;
        fParameter->GetAxisValues(isLog, logOffset, decades, channelRange);
        const double top = fParameter->ChannelToScaleF(channelRange);
        if (custom)
            SMultiPlot::LabelCustomAxis(prefs, true, frame.left, frame.bottom, fParameter, width, true, true, nullptr,
                                        0.0);
        else if (isLog)
            SMultiPlot::LabelLogAxis(prefs, true, frame.left, frame.bottom, top, decades, logOffset, fParameter,
                                     channelRange, width, true, true, nullptr, 0.0);
        else
            SMultiPlot::LabelLinearAxis(true, frame.left, frame.bottom, 0.0, top, fParameter, channelRange, width,
                                        true, true, nullptr, 0.0);
    }
    sPicGraph.RGBForeColor(&kCalibrationBlack);
}
