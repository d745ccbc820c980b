// The gate pane's quadrant statistics captions: it serves them the shares
// the process's QuadStat computes around the point under the mouse.
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/QuadStat.h"

namespace {
constexpr PaneIDT kQuadStatCaptions[4] = {'Q1st', 'Q2st', 'Q3st', 'Q4st'};

// The caption's place in the table plus one, so 'Q3st' gives 3; 0 means the pane is no quadrant
// caption.
SInt16 QuadrantOfCaption(long paneID)
{
    for (SInt16 q = 0; q < 4; ++q)
        if (kQuadStatCaptions[q] == PaneIDT(paneID)) return SInt16(q + 1);
    return 0;
}
}  // namespace

void GatePane::SwitchQuadStats(unsigned char on)
{
    SetQuadrantCaptions(on != 0);
    LWindow* window = GetWindow();
    if (window == nullptr) return;
    for (PaneIDT id : kQuadStatCaptions) {
        auto* caption = dynamic_cast<SCaptionValueDisplayer*>(window->FindPaneByID(id));
        if (caption == nullptr) continue;
        // The pane becomes the provider even when the captions are switched off, so
        // ReleaseQuadStats has to undo it.
        caption->SetProvider(this);
        RGBColor fore = kBlack, back = kWhite;
        caption->SetForegroundColor(fore);
        caption->SetBackgroundColor(back);
        if (on != 0) {
            caption->Activate();
            caption->Show();
        } else {
            caption->Deactivate();
            caption->Hide();
        }
    }
}

void GatePane::ForceDrawQuadCaps()
{
    // Puts the flag back on each way out, the early return without a window included; GetQuadValue
    // hands the raised flag to the QuadStat.
    struct RestoreForce {
        UInt8& flag;
        UInt8 saved;
        ~RestoreForce() { flag = saved; }
    } restore{fForceQuadStats, fForceQuadStats};
    fForceQuadStats = 1;
    LWindow* window = GetWindow();
    if (window == nullptr) return;
    for (PaneIDT id : kQuadStatCaptions)
        if (auto* caption = dynamic_cast<SCaptionValueDisplayer*>(window->FindPaneByID(id))) caption->ForceUpdate();
}

void GatePane::GetCaptionValue(long paneID, SString& text, Point where)
{
    // An unplotted graph leaves the text as it came in, while a point outside the pane empties it.
    if (GetPlotState() != kGraphPlotted) return;
    GlobalToPortPoint(where);
    PortToLocalPoint(where);
    const Rect r = PaneRect();
    if (where.h < 0 || where.h > r.right || where.v < 0 || where.v > r.bottom) {
        text.Assign("");
        return;
    }
    if (PaneIDT(paneID) == kGraphCoordinatesCaption) {
        GetCoordsDescriptor(where, text);
        return;
    }
    if (QuadrantOfCaption(paneID) == 0) AssertionFailed("false", __FILE__, __LINE__);
    GetQuadValue(paneID, text, where);
}

void GatePane::GetQuadValue(long paneID, SString& text, Point local)
{
    text.Assign("");
    const Rect r = PaneRect();
    const SInt32 w = r.right, h = r.bottom;
    const SInt16 quadrant = QuadrantOfCaption(paneID);
    if (w <= 0 || h <= 0 || quadrant == 0 || gQuadStat == nullptr) return;
    // Pane pixels become steps of the QuadStat grid, with y counted upwards from the bottom: in a
    // pane 200 high, local.v 50 lies at three quarters of the resolution.
    const double x = double(local.h) * QuadStat::kQuadStatResolution / w;
    const double y = double(h - local.v) * QuadStat::kQuadStatResolution / h;
    const double top = QuadStat::kQuadStatResolution - 1;
    // The right and top edges scale to the full resolution, one step past the last index, and so
    // show no share.
    if (x < 0 || x > top || y < 0 || y > top) return;
    // A Point takes its vertical part first, hence y before x.
    gQuadStat->SetHistogram(this, Point{SInt16(y), SInt16(x)}, fForceQuadStats);
    float value = gQuadStat->GetQuadValue(quadrant);
    // A value of -1 leaves the caption empty; a tiny positive share such as 0.0004 is shown as
    // zero.
    if (value == -1.0f) return;
    if (value > 0 && value < 0.001f) value = 0;
    text.Assign(double(value), 3);
    text.Append("%");
}

void GatePane::ReleaseQuadStats()
{
    if (LWindow* window = GetWindow())
        for (PaneIDT id : kQuadStatCaptions) {
            auto* caption = dynamic_cast<SCaptionValueDisplayer*>(window->FindPaneByID(id));
            // A caption that another pane has since taken over keeps its provider.
            if (caption != nullptr && caption->GetProvider() == this) caption->SetProvider(nullptr);
        }
    if (gQuadStat != nullptr) gQuadStat->ForgetPane(this);
}
