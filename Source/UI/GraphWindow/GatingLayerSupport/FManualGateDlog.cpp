/*
 * Runs a dialog that makes gates from typed numbers: a single range or rectangle, a quadrant set,
 * or a grid of equal gates. The constructor finds the panes and reads the axes; DlogLoop then
 * matches the display to the controls before each DoDialog and acts on the message that comes
 * back. MakeFromFields passes a single gate to MakeGate and a grid to MakeMultiGate, which calls
 * MakeGate cell by cell. Values go from the chosen unit to channels in ToChannel, then to pixels
 * in MakeGate. The gate pane is held by pointer and has to outlive the dialog.
 */
#include "Source/UI/GraphWindow/GatingLayerSupport/FManualGateDlog.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr SInt16 kManualGateBoundsNotice = 47;
constexpr SInt16 kManualGateManyGatesQuestion = 52;
constexpr const char* kManualGateBadWidths = "The gate widths must be numbers above 0.";
constexpr const char* kManualGatePrefixPrompt = "Enter prefix for created gates:";
constexpr const char* kManualGateCountCaption = "Total number of gates: ";

// A pane that is missing and one of another class end alike, since the cast gives null for both;
// the name in check says which one was wanted.
template <class T>
T* ManualGatePane(LWindow* dialog, PaneIDT id, const char* check)
{
    T* pane = dynamic_cast<T*>(dialog->FindPaneByID(id));
    if (pane == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    return pane;
}

void ManualGateShow(LPane* pane, bool shown)
{
    if (shown)
        pane->Show();
    else
        pane->Hide();
}

// The temporary copy lives until SetDescriptor returns, which keeps the Pascal string valid for
// the call.
void ManualGateCaption(LPane* pane, const SString& text) { pane->SetDescriptor(SString(text).PStr()); }

std::string ManualGateStd(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// The field's number; false for text that is no finite number.
bool ManualGateNumber(LEditField* field, double& value)
{
    // The whole text must be a number, apart from blanks after it: "12.5 " gives 12.5, while "12x"
    // and an empty field fail. "1e999" overflows to infinity and is refused by the last test. The
    // value is written even on failure, so callers must look at the result first.
    const std::string text = field->GetText();
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0' && std::isfinite(value);
}

}  // namespace

FManualGateDlog::FManualGateDlog(GatePane* pane)
    : StDialogHandler(kManualGateDialog, LCommander::GetTopCommander()), fPane(pane)
{
    LWindow* dialog = GetDialog();
    if (dialog == nullptr) AssertionFailed("dialog", __FILE__, __LINE__);
    fY.scalePopup = ManualGatePane<LPane>(dialog, 'Yscl', "yScale");
    fX.scalePopup = ManualGatePane<LPane>(dialog, 'Xscl', "xScale");
    fY.bounds = ManualGatePane<LPane>(dialog, 'Ybnd', "yBound");
    fX.bounds = ManualGatePane<LPane>(dialog, 'Xbnd', "xBound");
    LPane* yName = ManualGatePane<LPane>(dialog, 'Ynam', "yName");
    LPane* xName = ManualGatePane<LPane>(dialog, 'Xnam', "xName");
    fLowName = ManualGatePane<LPane>(dialog, 'LwNm', "lowName");
    fHighName = ManualGatePane<LPane>(dialog, 'UpNm', "highName");
    fQuadName = ManualGatePane<LPane>(dialog, 'QdNm', "quadName");
    fEvery1 = ManualGatePane<LPane>(dialog, 'Eve1', "every1");
    // Looked up only so that its absence is reported; the pointer is not kept.
    ManualGatePane<LPane>(dialog, 'LimC', "limitText");
    fRangeName = ManualGatePane<LPane>(dialog, 'RnNm', "gateRange");
    fEvery2 = ManualGatePane<LPane>(dialog, 'Eve2', "every2");
    fNumGates = ManualGatePane<LPane>(dialog, 'NGat', "numbGates");
    fY.low = ManualGatePane<LEditField>(dialog, 'YLow', "yLow");
    fX.low = ManualGatePane<LEditField>(dialog, 'XLow', "xLow");
    fY.up = ManualGatePane<LEditField>(dialog, 'Yupr', "yUp");
    fX.up = ManualGatePane<LEditField>(dialog, 'Xupr', "xUp");
    fQuad = ManualGatePane<LPane>(dialog, 'Quad', "quad");
    fMulti = ManualGatePane<LPane>(dialog, 'Mult', "multi");
    fEvery1->Hide();
    fEvery2->Hide();
    fNumGates->Hide();
    // The dialog opens with the grid off. Control and remembered state are set together, so the
    // first pass of DlogLoop sees no change there and leaves the panes just hidden alone.
    fMulti->SetValue(0);
    fQuadShown = fQuad->GetValue();
    fMultShown = 0;

    fSpec = fPane->GetGraphSpec();
    fTwoD = fSpec->Dimensions() == 2;
    for (LPane* p : {fY.scalePopup, fY.bounds, yName, static_cast<LPane*>(fY.low), static_cast<LPane*>(fY.up), fQuad})
        EnDisableShowHide(p, fTwoD);
    const SString xAxis = fSpec->GetXAxisName();
    SetUpAxis(fX, xAxis, "xParm");
    ManualGateCaption(xName, xAxis);
    // On a one-dimensional graph the Y axis is never set up and its parameter is not looked up, so
    // later uses of fY have to stay behind fTwoD.
    if (fTwoD) {
        const SString yAxis = fSpec->GetYAxisName();
        SetUpAxis(fY, yAxis, "yParm");
        ManualGateCaption(yName, yAxis);
    }
    dialog->Show();
}

FManualGateDlog::~FManualGateDlog() = default;

void FManualGateDlog::SetUpAxis(AxisState& axis, const SString& name, const char* check)
{
    FGraphNode* node = fPane->GetTwistNode();
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    axis.parm = sample != nullptr ? sample->FindParmByName(name, false) : nullptr;
    if (axis.parm == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    // Channels count from 0, so a data range of 1024 has 1023 as its top channel. The scale bounds
    // are the scale values of the first and the top channel.
    axis.topChannel = SInt32(axis.parm->GetDataRange(true)) - 1;
    axis.minScale = axis.parm->ChannelToScale(0, false, true, 0);
    axis.maxScale = axis.parm->ChannelToScaleF(float(axis.topChannel));
}

void FManualGateDlog::ShowAxisMode(AxisState& axis)
{
    const SInt16 mode = SInt16(axis.scalePopup->GetValue());
    // Acts only when the mode changes, because the lines below overwrite what was typed in both
    // fields.
    if (mode == axis.shownMode) return;
    axis.shownMode = mode;
    SInt32 digits = 0;
    switch (mode) {
    case kModeScale:
        axis.lower = axis.minScale, axis.upper = axis.maxScale, digits = 2;
        break;
    case kModePercentile:
        axis.lower = 0, axis.upper = 100, digits = 1;
        break;
    case kModeChannel:
        axis.lower = 0, axis.upper = axis.topChannel, digits = 0;
        break;
    default:
        return;
    }
    // CountGates divides this span by the gate width, so an axis must have been through here
    // before gates are counted.
    axis.span = axis.upper - axis.lower;
    SString lower, upper;
    lower.Assign(axis.lower, digits);
    upper.Assign(axis.upper, digits);
    SString bounds(lower);
    bounds.Append(" - ");
    bounds.Append(upper);
    ManualGateCaption(axis.bounds, bounds);
    axis.low->SetText(ManualGateStd(lower));
    // In grid mode this field holds the gate width. A change to percentiles therefore puts 100
    // there, and the axis starts again with one gate across its whole span.
    axis.up->SetText(ManualGateStd(upper));
}

// Answers 1 when the grid is off and 0 when a width is missing or not above 0; DlogLoop relies on
// 0 to refuse the grid.
SInt32 FManualGateDlog::CountGates()
{
    if (fMulti->GetValue() == 0) return 1;
    auto columns = [](const AxisState& axis, double& n) {
        double width = 0;
        if (!ManualGateNumber(axis.up, width) || width <= 0) return false;
        // Counts the gates that start within the first 99 percent of the span, so a last start
        // that falls on the end adds no sliver. Over percentiles, width 25 gives floor(3.96) + 1 =
        // 4 gates, starting at 0, 25, 50 and 75. Width 30 also gives 4, the last reaching past
        // 100.
        n = std::floor(0.99 * axis.span / width) + 1;
        return std::isfinite(n);
    };
    // Rows stay at 1 on a one-dimensional graph. With two axes the counts multiply: 4 columns and
    // 5 rows make 20 gates.
    double n = 0, rows = 1;
    if (!columns(fX, n) || (fTwoD && !columns(fY, rows))) return 0;
    // Beyond any limit that matters: kept from overflowing.
    return SInt32(std::min(n * rows, 2.0e9));
}

bool FManualGateDlog::ValuesValid(const AxisState& axis, SInt16 mode, double low, double high, bool quad) const
{
    double lo = 0, hi = 0;
    switch (mode) {
    case kModeScale: {
        // Widened by a little of the span, so that values shown rounded
        // and the negative end of a biexponential scale pass.
        const double slack = 0.01 * std::fabs(axis.maxScale - axis.minScale);
        lo = axis.minScale - slack, hi = axis.maxScale + slack;
        break;
    }
    case kModePercentile:
        lo = 0, hi = 100;
        break;
    case kModeChannel:
        lo = 0, hi = axis.topChannel;
        break;
    default:
        return true;
    }
    // Either value may be the larger one; both lie within the bounds.
    if (!(low >= lo && low <= hi)) return false;
    // For a quadrant set the caller has not read the upper field, so high is not judged.
    return quad || (high >= lo && high <= hi);
}

// The mode is passed in for each value, as the two axes may be set to different units. Channel
// values pass through unchanged.
double FManualGateDlog::ToChannel(AxisState& axis, SInt16 mode, double value)
{
    auto* parm = static_cast<GParameter*>(axis.parm);
    switch (mode) {
    case kModeScale:
        return parm->ScaleToChannel(value, true);
    case kModePercentile: {
        // Percentiles of the displayed population: the events of every gate
        // on the path to the node.
        FGraphNode* node = fPane->GetTwistNode();
        FSample* sample = node->ParentSample();
        sample->LoadParm(parm);
        // The mask is declared before the histogram that uses it, so it is destroyed after it. All
        // of this is done anew for each value: a rectangle with both axes in percentiles builds
        // four histograms.
        StGetFullMask mask(node);
        GHistogram histogram(parm, sample->GetGateMgr(), mask.Get(), SInt32(parm->GetDataRange(true)), 0, -1, false,
                             false);
        return histogram.ChannelPercentile(float(value), false);
    }
    default:
        return value;
    }
}

// Gives null when no object was made, but also after making a quadrant set. MakeMultiGate can read
// null as failure only because DlogLoop switches the quadrant control off when the grid goes on.
ObDraw* FManualGateDlog::MakeGate(float xLow, float xHigh, float yLow, float yHigh, SInt16 xMode, SInt16 yMode,
                                  SString& name)
{
    SDimension16 size;
    static_cast<LPane*>(fPane)->GetFrameSize(size);
    const double w = size.width, h = size.height;
    double x0 = ToChannel(fX, xMode, xLow), x1 = ToChannel(fX, xMode, xHigh);
    // ValuesValid lets the larger value stand in either field, so the ends are put in order here.
    if (x0 > x1) std::swap(x0, x1);
    const double rx = double(static_cast<GParameter*>(fX.parm)->GetDataRange(true));
    Point points[2];
    // Scales channels to the pane's width: channel 512 of 1024 in a pane 256 wide lands at 128.
    points[0].h = SInt16(x0 * w / rx);
    points[1].h = SInt16(x1 * w / rx);
    if (fTwoD) {
        double y0 = ToChannel(fY, yMode, yLow), y1 = ToChannel(fY, yMode, yHigh);
        if (y0 > y1) std::swap(y0, y1);
        const double ry = double(static_cast<GParameter*>(fY.parm)->GetDataRange(true));
        // Vertical pixels grow downwards while channels grow upwards, hence the subtraction:
        // channel 256 of 1024 in a pane 256 high lands at 256 - 64 = 192. After the swap, the
        // first point is the lower left corner and the second the upper right.
        points[0].v = SInt16(h - y0 * h / ry);
        points[1].v = SInt16(h - y1 * h / ry);
        if (fQuad->GetValue() != 0) {
            // The centre is handed over in the pane's own coordinates; the other shapes are
            // converted to port coordinates first.
            fPane->CreateNewQuadrant(points[0]);
            return nullptr;
        }
        for (Point& p : points) fPane->LocalToPortPoint(p);
        return fPane->CreateNewDrawObject(points, 2, 'Tpy4', name);
    }
    // Ranges of a grid are staggered so that each can be told apart.
    const SInt32 count = std::max<SInt32>(fShownCount, 1);
    // Four gates in a pane 200 high are drawn at 40, 80, 120 and 160. The count is the one
    // DlogLoop last showed, raised to at least 1. A single range lies at half height.
    const SInt16 v = fMulti->GetValue() != 0 ? SInt16(SInt32(h) * fColumn / (count + 1)) : SInt16(h / 2);
    points[0].v = points[1].v = v;
    for (Point& p : points) fPane->LocalToPortPoint(p);
    return fPane->CreateNewDrawObject(points, 2, 'Trng', name);
}

void FManualGateDlog::MakeMultiGate(SInt16 xMode, SInt16 yMode)
{
    double wx = 0, wy = 0;
    // In a grid the upper fields hold widths, not bounds; the lower fields are hidden and not
    // read.
    if (!ManualGateNumber(fX.up, wx) || wx <= 0) return;
    if (fTwoD && (!ManualGateNumber(fY.up, wy) || wy <= 0)) return;
    SString prefix("Gate");
    // Declining the prefix leaves before any gate is made.
    if (!Ask(SString(kManualGatePrefixPrompt), prefix)) return;
    double x = fX.lower, y = fTwoD ? fY.lower : 0;
    fColumn = 1;
    fRow = 1;
    for (;;) {
        // The column runs fastest, so two-dimensional names go "Gate (1,1)", "Gate (2,1)" and so
        // on; with one axis they are "Gate (1)", "Gate (2)".
        SString name(prefix);
        name.Append(" (");
        name.Append(std::to_string(fColumn).c_str());
        if (fTwoD) {
            name.Append(",");
            name.Append(std::to_string(fRow).c_str());
        }
        name.Append(")");
        // A gate that could not be made (reported) ends the grid: the next
        // ones would fail the same way.
        if (MakeGate(float(x), float(x + wx), float(y), float(y + wy), xMode, yMode, name) == nullptr) break;
        ++fColumn;
        x += wx;
        // The step past the last column starts a new row, or ends the grid when there is one axis.
        // With an upper bound of 100 and width 25, the start at 75 is still used and the one at
        // 100 is not.
        if (x > 0.99 * fX.upper) {
            fColumn = 1;
            if (!fTwoD) break;
            ++fRow;
            x = fX.lower;
            y += wy;
            if (y > 0.99 * fY.upper) break;
        }
    }
    fColumn = 1;
    fRow = 1;
}

// False means that the typed values were refused and the user has been told, so DlogLoop keeps the
// dialog open.
bool FManualGateDlog::MakeFromFields()
{
    const SInt16 xMode = SInt16(fX.scalePopup->GetValue());
    const SInt16 yMode = fTwoD ? SInt16(fY.scalePopup->GetValue()) : 0;
    if (fMulti->GetValue() != 0) {
        MakeMultiGate(xMode, yMode);
        fPane->Refresh();
        return true;
    }
    const bool quad = fQuad->GetValue() != 0;
    double xl = 0, xu = 0, yl = 0, yu = 0;
    // With a quadrant set the upper text is skipped altogether, so whatever is left in that hidden
    // field cannot make the input invalid.
    bool valid = ManualGateNumber(fX.low, xl) && (quad || ManualGateNumber(fX.up, xu)) &&
                 ValuesValid(fX, xMode, xl, xu, quad);
    if (valid && fTwoD)
        valid = ManualGateNumber(fY.low, yl) && (quad || ManualGateNumber(fY.up, yu)) &&
                ValuesValid(fY, yMode, yl, yu, quad);
    if (!valid) {
        Notify(kManualGateBoundsNotice, nullptr);
        return false;
    }
    // A quadrant set has its centre only: the upper fields are not read.
    if (quad) xu = xl, yu = yl;
    SString name;
    MakeGate(float(xl), float(xu), float(yl), float(yu), xMode, yMode, name);
    fPane->Refresh();
    return true;
}

void FManualGateDlog::DlogLoop()
{
    for (;;) {
        // Comes before CountGates, which needs the span set here for the current mode.
        ShowAxisMode(fX);
        if (fTwoD) ShowAxisMode(fY);
        const SInt32 quad = fQuad->GetValue();
        if (quad != fQuadShown) {
            fQuadShown = quad;
            // The Y field is left out on a one-dimensional graph even when the quadrant control is
            // off.
            for (LPane* p : {static_cast<LPane*>(fX.up), static_cast<LPane*>(fY.up), fLowName, fHighName})
                ManualGateShow(p, quad == 0 && (fTwoD || (p != fY.up)));
            ManualGateShow(fQuadName, quad != 0);
            ManualGateShow(fX.low, true);
            ManualGateShow(fY.low, fTwoD);
            for (LPane* p : {fEvery1, fEvery2, fRangeName, fNumGates}) p->Hide();
            if (quad != 0) {
                fMulti->SetValue(0);
                // Without this the block below would take the grid for newly switched off and show
                // the upper fields again, which a quadrant set does not use.
                fMultShown = 0;
            }
        }
        const SInt32 multi = fMulti->GetValue();
        if (multi != fMultShown) {
            fMultShown = multi;
            ManualGateShow(fX.up, true);
            ManualGateShow(fY.up, fTwoD);
            fQuadName->Hide();
            ManualGateShow(fEvery1, multi != 0);
            ManualGateShow(fEvery2, multi != 0 && fTwoD);
            ManualGateShow(fNumGates, multi != 0);
            ManualGateShow(fRangeName, multi != 0);
            ManualGateShow(fX.low, multi == 0);
            ManualGateShow(fY.low, multi == 0 && fTwoD);
            ManualGateShow(fLowName, multi == 0);
            ManualGateShow(fHighName, multi == 0);
            if (multi != 0) {
                fQuad->SetValue(0);
                // Likewise keeps the next pass from running the quadrant block, which would hide
                // the grid's panes again.
                fQuadShown = 0;
            }
            fShownCount = 1;
        }
        const SInt32 count = CountGates();
        // The caption is rewritten only when the number changes. The remembered count also serves
        // MakeGate, which spaces the ranges of a grid by it.
        if (count != fShownCount) {
            fShownCount = count;
            SString text(kManualGateCountCaption);
            text.Append(std::to_string(count).c_str());
            ManualGateCaption(fNumGates, text);
        }

        const MessageT message = DoDialog();
        if (message == 'Cncl') return;
        if (message == 'Help') {
            LaunchHelpUrl(kManualGateHelpPage);
            continue;
        }
        // Any other message just goes round again, which is how a changed popup or checkbox
        // reaches the display.
        if (message != 'Okay' && message != 'Cre8') continue;
        if (fMulti->GetValue() != 0) {
            if (count <= 0) {
                Notify(kManualGateBadWidths);
                continue;
            }
            // The hard limit is tested before the question below, so nobody is asked to confirm a
            // grid that would then be refused.
            if (count > kMaxGridGates) {
                const std::string refused = "A grid of " + std::to_string(count) +
                                            " gates is more than the " + std::to_string(kMaxGridGates) +
                                            " gates a graph can hold; choose wider gates.";
                Notify(refused.c_str());
                continue;
            }
        }
        if (count > kConfirmGateCount &&
            !ConfirmButtonNames(kManualGateManyGatesQuestion, "Create Gates", "Cancel", 0))
            continue;
        // 'Okay' closes the dialog once the values were accepted; 'Cre8' leaves it open for
        // further gates. Gates made that way stay when the dialog is cancelled later.
        if (MakeFromFields() && message == 'Okay') return;
    }
}
