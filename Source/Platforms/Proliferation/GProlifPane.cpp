/*
 * Draws the fitted generation curves and their numbers over the histogram, and links the pane to
 * its node through TCCRangePane. The draw options live in the node, not the pane, so both option
 * methods need an attached node. DrawModels reads them, refits on request, takes the node's models
 * info and draws each model, then the labels on top.
 */
#include "Source/Platforms/Proliferation/GProlifPane.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Platforms/DNACellCycle/CCRangePaneImpl.h"
#include "Source/Platforms/Proliferation/CCProlif.h"
#include "Source/Platforms/Proliferation/FProlifNode.h"
#include "Source/Preferences/Preferences.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/FWorkspace.h"

namespace {

// Restores the port's text font, face and size on every way out.
class StProlifPaneTextState {
public:
    // Must be constructed before the first SetTextMode call, since it saves whatever the port
    // holds at that moment.
    StProlifPaneTextState()
        : fFont(::GetPortTextFont(QyCurrentPort())),
          fFace(::GetPortTextFace(QyCurrentPort())),
          fSize(::GetPortTextSize(QyCurrentPort()))
    {
    }
    ~StProlifPaneTextState() { SetTextMode(fFont, fSize, fFace, nullptr); }
    // A copy would restore the port a second time, perhaps after later text changes.
    StProlifPaneTextState(const StProlifPaneTextState&) = delete;
    StProlifPaneTextState& operator=(const StProlifPaneTextState&) = delete;

private:
    SInt16 fFont;
    Style fFace;
    SInt16 fSize;
};

// The same text serves for measuring the strip and for drawing, so the two agree.
SString ProlifGenerationLabel(SInt32 g)
{
    SString text;
    text.Append(g);
    return text;
}

}  // namespace

// Instantiates the template's members here, where CCRangePaneImpl.h is included.
template class TCCRangePane<FProlifNode>;

GProlifPane::GProlifPane(LStream* stream) : TCCRangePane<FProlifNode>(stream) {}

FProlifNode* GProlifPane::GetProlifNode() { return GetRangeNode(); }

void GProlifPane::SetProlifNode(FProlifNode* node) { SetRangeNode(node); }

void GProlifPane::SetModelDrawOptions(bool components, bool sum, bool fill, bool labels)
{
    if (FProlifNode* node = GetProlifNode()) node->SetModelDrawOptions(components, sum, fill, labels);
}

void GProlifPane::GetModelDrawOptions(bool& components, bool& sum, bool& fill, bool& labels)
{
    // Cleared first, so that a pane without a node reports all four options off.
    components = sum = fill = labels = false;
    if (FProlifNode* node = GetProlifNode()) node->GetModelDrawOptions(components, sum, fill, labels);
}

ObDraw* GProlifPane::CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString&)
{
    return GObjectPane::CreateNewDrawObject(points, n, type, SString(kProlifRangeName));
}

// ---- plotting ----------------------------------------------------------------------------------

void GProlifPane::DrawModels(bool compute)
{
    FProlifNode* node = GetProlifNode();
    if (node == nullptr) return;
    bool components = false, sum = false, fill = false, labels = false;
    node->GetModelDrawOptions(components, sum, fill, labels);
    // Labels alone draw nothing: they need the components or the sum switched on.
    if (!components && !sum) return;
    // The fit runs before the info is fetched, so the checks and curves below see its result.
    if (compute) node->CalcModels();
    CCModelsInfo* info = node->GetModelsInfo();
    if (info == nullptr || !info->valid || info->histogram == nullptr) return;
    float yLow = 0, yHigh = 0;
    GetYAxisLimits(yLow, yHigh);
    const SDimension16 size = GetFrameSize();
    // Bounded by kCCMaxModels as well as nModels, so a larger count cannot run past the limit;
    // empty slots are skipped. Every model gets the same x range, 0 to nBuckets, and the pane's y
    // limits, which keeps the curves on one scale.
    for (SInt32 i = 0; i < info->nModels && i < kCCMaxModels; ++i)
        if (CCModel* model = info->models[i])
            model->Draw(size, 0.0f, float(info->nBuckets), yLow, yHigh, info->histogram, components, sum, fill);
    if (labels) DrawGenerationLabels(*node);
}

void GProlifPane::DrawGenerationLabels(FProlifNode& node)
{
    GParameter* x = node.GetXParameter();
    const SInt32 range = x != nullptr ? SInt32(x->GetDataRange(true)) : 0;
    const SInt32 n = node.GetGenerationCount();
    CCModelsInfo* info = node.GetModelsInfo();
    // A missing parameter counts as range 0 and stops here, before centre divides by range.
    if (range <= 0 || n <= 0 || info == nullptr) return;

    StProlifPaneTextState textState;
    FWorkspace* workspace = node.GetWorkspace();
    const TextTraitsRecord traits =
        PreferenceOrFactory(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr,
                            GW_GraphGateFrequencyTextTraits)
            .GW_GraphGateFrequencyTextTraits;
    FontInfo font{};
    // Also fills font, whose ascent sets the strip's height and the labels' baseline.
    SetTextMode(traits, &font);
    const SInt32 width = GetFrameSize().width;
    auto centre = [&](SInt32 g) {
        // Multiplies before dividing, as integer division would lose the fraction: peak 512 of
        // range 1024 in a width of 300 gives 153600 / 1024 = 150, where 512 / 1024 first would
        // give 0.
        return SInt32(CCProlif::GetProlifPeakPosition(g, *info, x)) * width / range;
    };
    // Dye halves with each division, so the last generation lies leftmost and generation 0
    // rightmost. Each end reaches half a label beyond its centre plus 2 pixels: a centre of 40 and
    // a label 12 wide start the strip at 40 - 6 - 2 = 32.
    const Rect strip{0, SInt16(centre(n - 1) - ProlifGenerationLabel(n - 1).TextWidth() / 2 - 2),
                     SInt16(font.ascent + 2), SInt16(centre(0) + ProlifGenerationLabel(0).TextWidth() / 2 + 2)};
    // A graph without a background colour shows the labels without a strip.
    const GraphSpec* spec = GetGraphSpec();
    const RGBColor back = spec != nullptr ? spec->GetBackColor() : gColorOfNoFill;
    if (!SameRGBColor(back, gColorOfNoFill)) sPicGraph.PaintRect(strip, back);
    SetTextMode(traits, nullptr);
    for (SInt32 g = 0; g < n; ++g)
        ProlifGenerationLabel(g).DrawTextCentered(short(centre(g)), short(font.ascent + 1), 0, 0x4000);
}
