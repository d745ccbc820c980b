// The one-click tools of the gating pane: quadrants ('Tqud'), background
// quadrants ('Tcqd') and the bisecting range ('TBsc'). Each makes its gates
// at the clicked point and names them itself; the quadrant tools show an
// exclusive-or cross-hair while the mouse is over the pane.
#include "Source/UI/GraphWindow/GatingLayerSupport/GObjectPane.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include <algorithm>

namespace {

// Exclusive-or pen of the cross-hair: drawing it twice takes it off.
constexpr SInt16 kGObjQuadCrossPatXor = 10;
// The minus of quadrant names is the en dash (Mac Roman).
constexpr char kGObjQuadMinusSign = '\xD0';
// Stops a name search on a tree that answers "in use" for everything.
constexpr int kGObjQuadNameTries = 10000;

GenericPreferences* GObjQuadPrefsOf(FGraphNode* node)
{
    FWorkspace* workspace = node != nullptr ? node->GetWorkspace() : nullptr;
    return PrefObj(WorkspacePrefsOf(workspace));
}

// The stain of a parameter, or its name when the stain is blank; empty
// without a parameter.
SString GObjQuadStainOf(GParameter* parameter)
{
    SString stain;
    if (parameter == nullptr) return stain;
    parameter->GetStain(stain);
    if (stain.IsBlank()) parameter->GetName(stain);
    return stain;
}

// The largest quadrant number among the node's children named pattern, an
// optional "C", then digits (up to the first ":"); 0 when there is none.
SInt32 GObjQuadLargestNumber(FGraphNode* node, const SString& pattern)
{
    SInt32 largest = 0;
    if (node == nullptr) return largest;
    for (TwistListNode* child = node->Child(0); child != nullptr; child = child->Next(0)) {
        SString name;
        child->GetName(name);
        if (name.Length() < pattern.Length() ||
            SString::Compare(name.Data(), pattern.Data(), pattern.Length(), pattern.Length()) != 0)
            continue;
        SInt32 at = pattern.Length();
        if (at < name.Length() && name.Data()[at] == 'C') ++at;
        SInt32 number = 0;
        for (; at < name.Length() && name.Data()[at] != ':'; ++at) {
            const char c = name.Data()[at];
            if (c < '0' || c > '9') break;
            number = std::min<SInt32>(number * 10 + (c - '0'), 1000000000);
        }
        largest = std::max(largest, number);
    }
    return largest;
}

}  // namespace

// ---- the cross-hair --------------------------------------------------------------------------

void GObjectPane::TrackQuadrant(Point local)
{
    if (local.h == fQuadrantPoint.h && local.v == fQuadrantPoint.v) return;
    if (fQuadrantPoint.h != -1 || fQuadrantPoint.v != -1) DrawQuadLines(fQuadrantPoint, false);
    const SDimension16 size = GetFrameSize();
    if (local.h < 0 || local.v < 0 || local.h > size.width || local.v > size.height) {
        fQuadrantPoint = Point{-1, -1};
        return;
    }
    DrawQuadLines(local, true);
    fQuadrantPoint = local;
}

void GObjectPane::DrawQuadLines(Point local, bool)
{
    StColorPenState pen;
    PenNormal();
    PenMode(kGObjQuadCrossPatXor);
    const SDimension16 size = GetFrameSize();
    SInt16 right = size.width, top = 0;
    if (GetEGTool() == kGraphToolCorrectedQuadrant) {
        // Only the lower-left arms and a tenth of the pane beyond the click.
        right = SInt16(std::min<SInt32>(local.h + size.width / 10, size.width));
        top = SInt16(std::min<SInt32>(local.v - size.height / 10, size.height));
    }
    // Drawn in port coordinates, as the tracking loops draw.
    auto line = [this](Point a, Point b) {
        LocalToPortPoint(a);
        LocalToPortPoint(b);
        MoveTo(a.h, a.v);
        LineTo(b.h, b.v);
    };
    line(Point{local.v, 0}, Point{local.v, right});
    line(Point{top, local.h}, Point{size.height, local.h});
}

// ---- quadrants -------------------------------------------------------------------------------

void GObjectPane::CreateNewQuadrant(Point local)
{
    const EGraphTool tool = GetEGTool();
    Point click = local;
    LocalToPortPoint(click);
    UnselectAll();
    SelectionChanged(true);
    // Back to the arrow now: once a gate is added the pane waits for its
    // plot and refuses tool changes.
    ResetTool();
    const SDimension16 size = GetFrameSize();
    const SInt16 W = size.width, H = size.height;
    FGraphNode* node = GetTwistNode();
    GenericPreferences* prefs = GObjQuadPrefsOf(node);
    const bool askPrefix = prefs != nullptr && prefs->GetPreferenceSource(GW_AlwaysAskQuadPrefix)->GW_AlwaysAskQuadPrefix;
    const bool stains = prefs == nullptr || prefs->GetPreferenceSource(GW_IncludeQuadStains)->GW_IncludeQuadStains;
    bool number = prefs == nullptr || prefs->GetPreferenceSource(GW_IncludeQuadNumber)->GW_IncludeQuadNumber;

    SString prefix;
    bool goOn = true;
    if (askPrefix)
        goOn = Ask(SString("Enter prefix for gate names:"), prefix);
    else if (!stains && !number)
        number = true;  // four gates are never left without telling names

    SInt32 base = 1;
    if (number) {
        if (!prefix.IsEmpty()) prefix.Append(' ');
        SString pattern(prefix);
        pattern.Append('Q');
        const SInt32 largest = GObjQuadLargestNumber(node, pattern);
        base = largest <= 0 ? 1 : 4 * ((largest - 1) / 4) + 5;
        prefix.Append('Q');
        if (tool == kGraphToolCorrectedQuadrant) prefix.Append('C');
    }
    if (!goOn) {
        fQuadrantPoint = Point{-1, -1};
        ResetTool();
        Refresh();
        return;
    }

    GParameter* x = GetXParm();
    GParameter* y = GetYParm();
    SString xName, yName;
    if (x != nullptr) x->GetName(xName);
    if (y != nullptr) y->GetName(yName);
    struct QuadSpec {
        SInt16 dv, dh;  // the rectangle's top-left, in frames from the click
        bool xPositive, yPositive;
    };
    const QuadSpec quads[4] = {
        {-1, -1, false, true},
        {-1, 0, true, true},
        {0, 0, true, false},
        {0, -1, false, false},
    };
    for (SInt32 q = 0; q < 4; ++q) {
        const QuadSpec& k = quads[q];
        const SInt16 ov = SInt16(click.v + k.dv * H), oh = SInt16(click.h + k.dh * W);
        Point vertices[4] = {
            {ov, oh}, {SInt16(ov + H), oh}, {SInt16(ov + H), SInt16(oh + W)}, {ov, SInt16(oh + W)}};

        SString name(prefix);
        if (number) {
            name.Append(base + q);
            if (stains) name.Append(": ");
        }
        if (stains) {
            name.Append(GObjQuadStainOf(x));
            name.Append(k.xPositive ? '+' : kGObjQuadMinusSign);
            name.Append(", ");
            name.Append(GObjQuadStainOf(y));
            name.Append(k.yPositive ? '+' : kGObjQuadMinusSign);
        }
        name.Replace('/', '-');
        for (int tries = 0; tries < kGObjQuadNameTries && NameInUse(name); ++tries) name.IncrementName();

        if (tool == kGraphToolCorrectedQuadrant) {
            if (x == nullptr || y == nullptr || W <= 0 || H <= 0) continue;
            const double xChannel = double(local.h) / double(W) * double(x->GetDataRange(true));
            const double yChannel = double(H - local.v) / double(H) * double(y->GetDataRange(true));
            const float xValue = float(x->ChannelToScaleF(float(xChannel)));
            const float yValue = float(y->ChannelToScaleF(float(yChannel)));
            FBackgroundGate::CreateNewDoubleBackgroundGate(name, dynamic_cast<FAnalysisNode*>(node), xName, xValue,
                                                          k.xPositive ? 1 : 0, yName, yValue, k.yPositive ? 1 : 0);
            continue;
        }
        ObDraw* object = CreateNewDrawObject(vertices, 4, SInt32(kGraphToolPoly4), name);
        if (object == nullptr) continue;
        object->SetXAxisName(xName);
        object->SetYAxisName(yName);
        if (auto* polygon = dynamic_cast<ObPolygon*>(object)) polygon->ResetAnnotationOffset();
    }
    fQuadrantPoint = Point{-1, -1};
    ResetTool();
    Refresh();
}

// ---- bisecting range -------------------------------------------------------------------------

void GObjectPane::CreateBisectRange(Point local)
{
    UnselectAll();
    SelectionChanged(true);
    Point click = local;
    LocalToPortPoint(click);
    const SInt16 W = GetFrameSize().width;
    GParameter* x = GetXParm();
    SString stain = GObjQuadStainOf(x), xName;
    if (x != nullptr) x->GetName(xName);

    // The stain is numbered, not the whole name: a second bisect gives
    // "CD4-1+" and "CD4-1-".
    auto nameWith = [&stain, this](char sign) {
        SString name(stain);
        name.Append(sign);
        for (int tries = 0; tries < kGObjQuadNameTries && NameInUse(name); ++tries) {
            stain.IncrementName();
            name = stain;
            name.Append(sign);
        }
        return name;
    };
    auto makeRange = [&](Point other, char sign) -> ObDraw* {
        Point points[2] = {click, other};
        ObDraw* object = CreateNewDrawObject(points, 2, SInt32(kGraphToolRange), nameWith(sign));
        if (object == nullptr) return nullptr;
        object->SetXAxisName(xName);
        if (auto* polygon = dynamic_cast<ObPolygon*>(object)) polygon->ResetAnnotationOffset();
        return object;
    };
    ObDraw* upper = makeRange(Point{click.v, SInt16(click.h + W)}, '+');
    makeRange(Point{click.v, SInt16(click.h - W)}, '-');
    if (upper != nullptr && !upper->GetSelect()) SelectObject(upper);
    SelectionChanged(false);
    ResetTool();
    Refresh();
}
