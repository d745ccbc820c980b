// The gate pane draws each gate over the plot with its annotation: a text
// box of the gate's name and frequency in the gate's colour, placed by the
// polygon (dragged by the user through the gating pane).
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>

namespace {

// The preferences of a node's workspace; null without one.
GenericPreferences* GatePaneWorkspacePrefs(FAnalysisNode* node)
{
    FWorkspace* workspace = node != nullptr ? node->GetWorkspace() : nullptr;
    return workspace != nullptr ? PrefObj(WorkspacePrefsOf(workspace)) : nullptr;
}

// The prefs may be null, since GatePaneWorkspacePrefs returns null for a node without a workspace.
const PreferencesRecord& GatePanePrefRecord(GenericPreferences* prefs, UInt32 id)
{
    return PreferenceOrFactory(prefs, id);
}

// Lends a drawing object another preference source for a scope.
class StGatePanePrefsSource {
public:
    // The item is used at once and again in the destructor, so it must not be null and must
    // outlive this object.
    StGatePanePrefsSource(ObDraw* item, GenericPreferences* prefs) : fItem(item), fSaved(item->GetPrefsSource())
    {
        fItem->SetPrefsSource(prefs);
    }
    // Runs on early returns and exceptions too, so the borrowed source never stays behind in the
    // item. Copying is deleted because a second destructor would set the source again at a later
    // time.
    ~StGatePanePrefsSource() { fItem->SetPrefsSource(fSaved); }
    StGatePanePrefsSource(const StGatePanePrefsSource&) = delete;
    StGatePanePrefsSource& operator=(const StGatePanePrefsSource&) = delete;

private:
    ObDraw* fItem;
    GenericPreferences* fSaved;
};

}  // namespace

// The order matters: the polygon gets its preference source, is turned to the axes, then drawn,
// and the annotation goes on top of it. The scope objects undo the borrowed source and the pen
// state on each return.
void GatePane::DrawPolyAndAnnotation(ObPolygon* polygon, RGBColor& color, short& penWidth)
{
    FGraphNode* node = GetTwistNode();
    FSample* sample = node != nullptr ? GetSample() : nullptr;
    // Gates lie over events: without them nothing is drawn until the
    // sample is loaded and the pane redrawn.
    if (polygon == nullptr || sample == nullptr || !sample->DataLoaded()) return;
    StGatePanePrefsSource prefsSource(polygon, GatePaneWorkspacePrefs(node));
    StColorPenState pen;
    PenNormal();

    GraphSpec* spec = GetGraphSpec();
    SString x = spec->GetXAxisName(), y = spec->GetYAxisName();
    // The same gate can be shown with its axes exchanged, so its outline must match the current x
    // and y before it is drawn.
    polygon->Orient(x, y);
    polygon->Draw(&color, penWidth, 0, 0);
    if (GetIdentifyVertices() && polygon->GetSelect()) polygon->DrawVertexInfo(color);
    if (!polygon->ShowAnnotation()) return;

    StPicGroup group(true);
    SString name;
    polygon->GetName(name);
    // The annotation comes from the population that bears the polygon's name. Without one the
    // outline stands alone.
    FPopulationNode* population = FindChildPopulation(name);
    if (population == nullptr) return;
    GenericPreferences* prefs = GatePaneWorkspacePrefs(population);
    const bool frequencies =
        GatePanePrefRecord(prefs, GW_ShowGateFrequenciesOnGraphs).GW_ShowGateFrequenciesOnGraphs;
    const bool names = GatePanePrefRecord(prefs, GW_ShowGateNamesOnGraphs).GW_ShowGateNamesOnGraphs;
    SString annotation, text;
    // Two steps: the first fills annotation according to the two switches, the second takes it and
    // fills text, which is what gets drawn.
    population->CreateGateAnnotationString(prefs, annotation, frequencies, names);
    population->GetGateAnnotationString(annotation, text, true, prefs);
    DrawAnnotation(polygon, text, color);
}

void GatePane::DrawAnnotation(ObPolygon* polygon, SString& text, RGBColor& color)
{
    if (polygon == nullptr || GetTwistNode() == nullptr) return;
    StPicTextState textState;
    // When called from DrawPolyAndAnnotation this nests inside the caller's guard. Each saves what
    // it found, so leaving in reverse order restores the original source.
    StGatePanePrefsSource prefsSource(polygon, GatePaneWorkspacePrefs(GetTwistNode()));
    GraphSpec* spec = GetGraphSpec();
    GenericPreferences* specPrefs = spec->GetPrefsSource();

    const TextTraitsRecord& traits =
        GatePanePrefRecord(specPrefs, GW_GraphGateFrequencyTextTraits).GW_GraphGateFrequencyTextTraits;
    // Font, size and face must be set before GetFontInfo and the width are asked for, as both
    // measure with the current text settings.
    sPicGraph.TextFont(traits.fontNumber);
    sPicGraph.TextSize(traits.size);
    sPicGraph.TextFace(traits.style);
    // A local copy, so the change of colour further down does not reach the caller's color.
    RGBColor textColor = polygon->ColorDefined() ? polygon->GetFillColor() : color;

    FontInfo info;
    GetFontInfo(&info);
    const char* chars = text.Data();
    // Lines are separated by carriage returns, so n returns make n + 1 lines.
    const SInt32 returns = SInt32(std::count(chars, chars + text.Length(), '\r'));
    const SInt16 lineHeight = SInt16(info.ascent + info.descent);
    const SInt16 width = SInt16(text.MultiLineTextWidth());
    // The last line counts with its ascent only. With ascent 9, descent 3 and two returns the
    // height is 2 * 12 + 9 = 33.
    const SInt16 height = SInt16(returns * lineHeight + info.ascent);

    Point topLeft{0, 0};
    SInt16 justification = 0;
    // The polygon needs the finished size to place the box, and fills in the corner and the
    // justification.
    polygon->GetAnnotationPosition(topLeft, justification, width, height);

    const RGBColor back = spec->GetBackColor();
    // A box is painted behind the text unless the graph's background is the no-fill colour or the
    // preferences hide it.
    const bool withBackground = !SameRGBColor(back, gColorOfNoFill) &&
                                !GatePanePrefRecord(specPrefs, Gr_HideAnnotationBackground).Gr_HideAnnotationBackground;
    // Text in the background's own colour would vanish.
    if (SameRGBColor(textColor, back)) textColor = spec->GetForeColor();
    sPicGraph.RGBForeColor(&textColor);
    sPicGraph.TextMode(srcOr);
    text.DrawMultiLineText(topLeft.h, topLeft.v, width, lineHeight, justification, 0x4000, 1, info.ascent,
                           withBackground ? &back : nullptr);
    // Must be the size just drawn, or the hit test would no longer match the box on screen.
    polygon->SetTempAnnoSize(width, height);
}
