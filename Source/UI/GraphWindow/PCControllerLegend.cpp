// The polychromatic controller's colour legend (triangle, square or bar
// for three, two or one channel in use) and the explorer windows that show
// the graph under a grid of alternative priorities or scalings, from which a
// double click takes a setting back.
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/PCController.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SPictureWindow.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Data/GraphingAlgsAndObjs/PolychromaticColorMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr ResIDT kPCLegendTextTraits = 400;
constexpr SInt32 kPCExplorerPlot = 256;
constexpr SInt32 kPCExplorerGap = 5;
// Three plots and the two gaps between them: 3 * 256 + 2 * 5 = 778.
constexpr SInt32 kPCExplorerBlock = 3 * kPCExplorerPlot + 10;   // 778
constexpr SInt32 kPCExplorerBlockGap = 30;
const char* const kPCChannelNames[3] = {"Red", "Green", "Blue"};

// The map entry for a fraction of the way along an axis: 0..255, never
// outside the table however the geometry rounds.
SInt32 PCMapIndex(double f)
{
    const double v = f * 255.0;
    // The negated test also sends a NaN to 0.
    if (!(v > 0.0)) return 0;
    // The fraction is cut, not rounded: 0.5 gives 127.5 and so entry 127.
    return v >= 255.0 ? 255 : static_cast<SInt32>(v);
}

// Row c of maps holds the 256 levels of channel c. A channel not in use adds 0, so it never tints
// the result.
RGBColor PCMapColor(SMatrix<unsigned short>& maps, const SInt32 index[3], const bool use[3])
{
    RGBColor c{0, 0, 0};
    if (use[0]) c.red = maps.Cell(0, std::clamp<SInt32>(index[0], 0, 255));
    if (use[1]) c.green = maps.Cell(1, std::clamp<SInt32>(index[1], 0, 255));
    if (use[2]) c.blue = maps.Cell(2, std::clamp<SInt32>(index[2], 0, 255));
    return c;
}

void PCPaintPixel(SInt32 x, SInt32 y, const RGBColor& color)
{
    const Rect r{SInt16(y), SInt16(x), SInt16(y + 1), SInt16(x + 1)};
    sPicGraph.PaintRect(r, color);
}

// PCParseRect reads this text back, so both must keep the order top, left, bottom, right.
SString PCRectText(const Rect& r)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d", r.top, r.left, r.bottom, r.right);
    return SString(buffer);
}

bool PCParseRect(const SString& text, Rect& r)
{
    int t = 0, l = 0, b = 0, rt = 0;
    const std::string s = StdOfSString(text);
    if (std::sscanf(s.c_str(), "%d,%d,%d,%d", &t, &l, &b, &rt) != 4) return false;
    r = Rect{SInt16(t), SInt16(l), SInt16(b), SInt16(rt)};
    return true;
}

}  // namespace

// The cross product of the line's direction and the offset to p, divided by the line's length,
// gives the perpendicular distance to the endless line through a and b. With a at h 0, v 0, b at h
// 10, v 0 and p at h 5, v 3 it is |10 * -3| / 10 = 3.
double PCController::PtToLineDistance(Point p, Point a, Point b)
{
    const double dx = double(b.h) - a.h, dy = double(b.v) - a.v;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0) return std::hypot(double(p.h) - a.h, double(p.v) - a.v);
    return std::fabs(dx * (double(a.v) - p.v) - (double(a.h) - p.h) * dy) / length;
}

// ---- legend ----------------------------------------------------------------------------------

PicItem* PCController::MakeLegendPicture(SInt16 width, SInt16 height, SMatrix<unsigned short>& maps,
                                         const SString labels[3])
{
    const SInt32 W = width, H = height;
    bool use[3];
    SInt32 n = 0;
    // An empty label is what marks a channel as unused; n, the number in use, picks triangle,
    // square or bar.
    for (SInt32 c = 0; c < 3; ++c) n += (use[c] = !labels[c].IsEmpty()) ? 1 : 0;
    Rect frame{0, 0, SInt16(H), SInt16(W)};
    auto pic = std::make_unique<Pic>("PCLegPic");
    // Even with nothing to draw the caller gets a picture, opened and closed without content, and
    // not null.
    if (n == 0 || W <= 0 || H <= 0) {
        StPicOpen open(pic.get(), frame);
        return pic.release();
    }
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    auto bitmap = std::make_unique<PicBitmap>(32, nullptr, &white, "PCLegBitmap");

    // The geometry of each form, worked out before painting.
    const SInt32 G = H - 30;
    SInt32 L = static_cast<SInt32>(G * 1.1547005383792517);
    if (L % 2 == 0) --L;
    const Point apex{SInt16(15), SInt16(W / 2)};
    const Point bottomLeft{SInt16(H - 15), SInt16(W / 2 - L / 2)};
    const Point bottomRight{SInt16(H - 15), SInt16(W / 2 - L / 2 + L)};
    // The square keeps about 20 pixels free on its tighter sides for the labels; the bar takes the
    // middle three quarters of the width and the middle half of the height.
    const SInt32 S = std::min(W, H) - 40;
    const SInt32 sqLeft = W / 2 - S / 2, sqTop = H / 2 - S / 2, sqBottom = sqTop + S;
    const SInt32 barLeft = W / 8, barRight = W - W / 8, barTop = H / 4, barBottom = H - H / 4;
    {
        StPicOpen open(bitmap.get(), frame);
        if (n == 3) {
            // No room for a triangle in a pane 30 pixels high or less.
            if (G > 0) {
                for (SInt32 j = 0; j <= G; ++j) {
                    const SInt32 y = H - 15 - j;
                    const double R = double(j) / G * L / 2.0;
                    for (SInt32 x = static_cast<SInt32>(bottomLeft.h + R); x <= bottomRight.h - R; ++x) {
                        const Point p{SInt16(y), SInt16(x)};
                        // Each channel is measured from the side opposite its own corner, so red
                        // rises towards entry 255 at the bottom left, green at the bottom right
                        // and blue at the apex, and each falls to 0 on its far side. Dividing by
                        // the height G turns the distance into a fraction.
                        const SInt32 index[3] = {PCMapIndex(PtToLineDistance(p, bottomRight, apex) / G),
                                                 PCMapIndex(PtToLineDistance(p, bottomLeft, apex) / G),
                                                 PCMapIndex(PtToLineDistance(p, bottomLeft, bottomRight) / G)};
                        PCPaintPixel(x, y, PCMapColor(maps, index, use));
                    }
                }
            }
        } else if (n == 2) {
            for (SInt32 y = sqTop; S > 0 && y < sqBottom; ++y)
                for (SInt32 x = sqLeft; x < sqLeft + S; ++x) {
                    const float fx = float(x - sqLeft) / float(S), fy = float(sqBottom - y) / float(S);
                    const SInt32 ix = PCMapIndex(fx), iy = PCMapIndex(fy);
                    // Green takes the vertical axis beside red but the horizontal one beside blue,
                    // so each pair of channels gets two different axes.
                    const SInt32 index[3] = {ix, use[0] ? iy : ix, iy};
                    PCPaintPixel(x, y, PCMapColor(maps, index, use));
                }
        } else {
            const SInt32 barWidth = barRight - barLeft;
            for (SInt32 x = barLeft; barWidth > 0 && x < barRight; ++x) {
                const SInt32 i = PCMapIndex(double(x - barLeft) / barWidth);
                const SInt32 index[3] = {i, i, i};
                const Rect column{SInt16(barTop), SInt16(x), SInt16(barBottom), SInt16(x + 1)};
                sPicGraph.PaintRect(column, PCMapColor(maps, index, use));
            }
        }
    }

    // The bitmap's StPicOpen ended with the block above, so from here on drawing goes into pic:
    // first the coloured pixels, then the labels over them.
    StPicOpen open(pic.get(), frame);
    Rect where = frame;
    bitmap->Draw(&where);
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(kPCLegendTextTraits, traits);
    FontInfo info{};
    SetTextMode(traits, &info);
    sPicGraph.RGBForeColor(&black);
    if (n == 3) {
        const SInt32 redW = labels[0].TextWidth(), greenW = labels[1].TextWidth();
        // Red and green are centred under their corners, but limited so that red does not start
        // left of the picture and green does not end right of it.
        labels[0].DrawText(SInt16(std::max<SInt32>(0, bottomLeft.h - redW / 2)), SInt16(H - 2), 0, 0x4000);
        labels[1].DrawTextRight(SInt16(std::min<SInt32>(bottomRight.h + greenW / 2, W)), SInt16(H - 2), 0, 0x4000);
        labels[2].DrawTextCentered(apex.h, 13, 0, 0x4000);
    } else if (n == 2) {
        const SString& xLabel = use[0] ? labels[0] : labels[1];
        SString yLabel = use[0] && use[1] ? labels[1] : labels[2];
        xLabel.DrawTextCentered(SInt16(sqLeft + S / 2), SInt16(sqBottom + 15), 0, 0x4000);
        const SInt32 w = yLabel.TextWidth();
        traits.justification = 0;
        // The text runs upwards from its start point, so starting w / 2 below the middle centres
        // it on the square's side.
        sPicGraph.DrawRotatedText(SInt16(sqLeft - 2), SInt16(sqTop + S / 2 + w / 2), -90, 0, yLabel, traits);
    } else {
        const SString& label = use[0] ? labels[0] : use[1] ? labels[1] : labels[2];
        label.DrawTextCentered(SInt16((barLeft + barRight) / 2), SInt16(barTop - 2), 0, 0x4000);
    }
    return pic.release();
}

void PCController::DrawColorLegend()
{
    if (!CheckSource() || fWindow == nullptr) return;
    auto* display = dynamic_cast<SPicture*>(fWindow->FindPaneByID('Disp'));
    if (display == nullptr) {
        AssertionFailed("legPic", __FILE__, __LINE__);
        return;
    }
    SDimension16 size;
    display->GetFrameSize(size);
    SString labels[3];
    SPopupMenu* menus[3] = {fRedParm, fGreenParm, fBlueParm};
    // A menu value of 1 or less leaves the label empty, which MakeLegendPicture reads as a channel
    // not in use.
    for (SInt32 c = 0; c < 3; ++c)
        if (menus[c] != nullptr && menus[c]->GetValue() > 1) menus[c]->GetStringValue(labels[c]);
    SMatrix<unsigned short> maps(3, 256);
    for (SInt32 c = 0; c < 3; ++c)
        for (SInt32 j = 0; j < 256; ++j) maps.Cell(c, j) = 0;
    {
        StBusy busy(this);
        GParameter* parms[3];
        GeneratePolychromaticColorMaps(&fWorkingSpec, fSample, maps, parms);
    }
    display->SetPicture(MakeLegendPicture(size.width, size.height, maps, labels), true);
    display->Refresh();
}

void PCController::CopyLegend()
{
    if (fWindow == nullptr) return;
    auto* display = dynamic_cast<SPicture*>(fWindow->FindPaneByID('Disp'));
    if (display != nullptr && display->GetPic() != nullptr) SPicGraphics::PutScrap(display->GetPic(), true);
}

// ---- explorers -------------------------------------------------------------------------------

void PCController::ExplorePriorities() { Explore(false); }

void PCController::ExploreScaling() { Explore(true); }

// Plots the graph once for each combination of three settings per channel in use, on a copy of
// fWorkingSpec, and lays the plots out in one picture. Each plot's place and full settings go into
// the picture's XML, from which PictureDoubleClick takes a choice back; fWorkingSpec itself does
// not change here.
void PCController::Explore(bool scaling)
{
    if (!CheckSource()) return;
    StBusy busy(this);
    GraphSpec copy(&fWorkingSpec, fWorkingSpec.GetPrefsSource());
    // PictureDoubleClick masks the same 0x3F00 bits when it takes a setting back, so the two
    // values have to agree.
    copy.SetFlag(0x3F00);
    SAnimationCursor cursor(0, 0, 0, 0);
    StEventInterceptor restricted(kQYEventsRestricted);

    // Channels in use, red first; each takes three values.
    std::vector<SInt32> used;
    for (SInt32 c = 0; c < 3; ++c)
        if (fWorkingSpec.GetPCPlotParameter(c).scalingType != kPCScalingUnused) used.push_back(c);
    const SInt32 count = SInt32(used.size());
    SInt32 plots = 1;
    for (SInt32 i = 0; i < count; ++i) plots *= 3;

    // A nonzero answer from Reload ends the method before any window is made.
    if (fSample == nullptr || fSample->Reload(true) != 0) return;
    fGraphNode->ComputePopulationGates();
    // Held to the end of the method, so the sample, a purgeable object, stays locked through all
    // the plots.
    StObjectLocker lock(static_cast<SPurgeableObject*>(fSample));

    const SInt32 blockHeight = count > 1 ? kPCExplorerBlock : kPCExplorerPlot;
    // The 15 pixels at the left and the 30 at the top are room for labels, and 60 is the two gaps
    // between three blocks. Three channels give 3 * 778 + 60 + 15 = 2409 by 808, two give 793 by
    // 808 and one gives 793 by 286.
    const SInt32 width = (count == 3 ? 3 * kPCExplorerBlock + 60 : kPCExplorerBlock) + 15;
    const Rect bounds{0, 0, SInt16(blockHeight + 30), SInt16(width)};
    auto list = std::make_unique<PicList>(bounds, "PCGraphsPic", 'PLst');
    SXMLElement info(SString("PCGraphInfo"), plots + 1);

    for (SInt32 u = 0; u < plots; ++u) {
        cursor.DoTick(float(u) / plots, 1.0f / plots);
        // Digits of u in base 3, the first channel in use the most significant.
        SInt32 digit[3] = {0, 0, 0};
        // For three channels u = 14 is 112 in base 3, so digit becomes 1, 1, 2, filled from the
        // last place back.
        for (SInt32 i = count - 1, rest = u; i >= 0; --i, rest /= 3) digit[i] = rest % 3;
        for (SInt32 c = 0; c < 3; ++c) {
            PCPlotParameter p = fWorkingSpec.GetPCPlotParameter(c);
            const auto at = std::find(used.begin(), used.end(), c);
            if (scaling) {
                // Kinds 1 to 6 form three pairs: the digit picks the pair, and whether the current
                // kind is odd or even picks the member. A channel now at 4 is tried at 2, 4 and 6,
                // one at 3 is tried at 1, 3 and 5.
                if (at != used.end()) p.scalingType = 1 + 2 * digit[at - used.begin()] + (p.scalingType % 2 == 0 ? 1 : 0);
            } else {
                // Digits 0, 1, 2 become priorities -1, 0, +1, which the labels show as -100, 0,
                // +100.
                p.priority = at != used.end() ? double(digit[at - used.begin()] - 1) : 0.0;
            }
            copy.SetPCPlotParameter(c, p);
        }
        FMultiPlot plotter(fWorkingSpec.GetPrefsSource());
        std::unique_ptr<PicList> plot(plotter.PlotGraph(fGraphNode, &copy, copy.GetFlags(), nullptr, -1, nullptr, nullptr));
        // A plot that was not made leaves its cell blank and gets no XML entry, so a double click
        // there picks nothing.
        if (plot == nullptr) continue;
        auto box = std::make_unique<Pic>("PCBoxPic");
        Rect boxRect{0, -1, 257, 256};
        {
            StPicOpen open(box.get(), boxRect);
            const RGBColor back = copy.GetBackColor(), fore = copy.GetForeColor();
            sPicGraph.PaintRect(boxRect, back);
            sPicGraph.PenNormal();
            sPicGraph.RGBForeColor(&fore);
            sPicGraph.FrameRect(&boxRect);
        }
        // Index 0 rather than -1, since the box fills its whole rectangle with the back colour and
        // would hide the plot if it lay on top.
        plot->AddPic(box.release(), boxRect, 0);
        // u / 9 is the block, and the rest gives row and column within it. For u = 14 that is
        // block 1, row 1, column 2, so x = 808 + 522 + 15 = 1345 and y = 261 + 30 = 291.
        const SInt32 x = (u / 9) * (kPCExplorerBlock + kPCExplorerBlockGap) + (u % 9 % 3) * (kPCExplorerPlot + kPCExplorerGap) + 15;
        const SInt32 y = (u % 9 / 3) * (kPCExplorerPlot + kPCExplorerGap) + 30;
        const Rect place{SInt16(y), SInt16(x), SInt16(y + kPCExplorerPlot), SInt16(x + kPCExplorerPlot)};
        list->AddPic(plot.release(), place, -1);
        auto element = std::make_unique<SXMLElement>(SString("PCGraphInfo"), 1);
        element->AddAttribute("PCGraphRect", PCRectText(place));
        element->AddElement(copy.StreamToXML());
        info.AddElement(element.release());
    }

    // The labels.
    auto text = std::make_unique<Pic>("PC exp text");
    {
        Rect r = bounds;
        StPicOpen open(text.get(), r);
        TextTraitsRecord traits;
        UTextTraits::LoadTextTraits(kPCLegendTextTraits, traits);
        FontInfo fi{};
        SetTextMode(traits, &fi);
        const RGBColor black{0, 0, 0};
        sPicGraph.RGBForeColor(&black);
        traits.color = black;
        // The order in each row has to match the digits 0, 1, 2 used for the plots above.
        const char* const values[2][3] = {{" Priority = -100", " Priority = 0", " Priority = +100"},
                                          {" = Percentile", " = Uniform", " = Clustered"}};
        auto label = [&](SInt32 channel, SInt32 value) {
            SString s(kPCChannelNames[channel]);
            s.Append(values[scaling ? 1 : 0][value]);
            return s;
        };
        // The last channel in use names the columns, the one before it the rows and, of three, the
        // first the blocks, in step with the digits of u.
        const SInt32 blocks = count == 3 ? 3 : 1;
        if (count == 3)
            for (SInt32 i = 0; i < 3; ++i)
                label(used[0], i).DrawTextCentered(SInt16(i * (kPCExplorerBlock + kPCExplorerBlockGap) + kPCExplorerBlock / 2 + 15), 13, 0, 0x4000);
        if (count >= 2)
            for (SInt32 b = 0; b < blocks; ++b)
                for (SInt32 i = 0; i < 3; ++i) {
                    SString s = label(used[size_t(count - 2)], i);
                    const SInt32 w = s.TextWidth();
                    sPicGraph.DrawRotatedText(SInt16(b * (kPCExplorerBlock + kPCExplorerBlockGap) + 13),
                                              SInt16(kPCExplorerPlot / 2 + i * (kPCExplorerPlot + kPCExplorerGap) + w / 2 + 30),
                                              -90, 0, s, traits);
                }
        if (count >= 1)
            for (SInt32 b = 0; b < blocks; ++b)
                for (SInt32 i = 0; i < 3; ++i)
                    label(used[size_t(count - 1)], i)
                        .DrawTextCentered(SInt16(b * (kPCExplorerBlock + kPCExplorerBlockGap) + i * (kPCExplorerPlot + kPCExplorerGap) +
                                                 kPCExplorerPlot / 2 + 15),
                                          28, 0, 0x4000);
    }
    list->AddPic(text.release(), bounds, -1);
    info.AddAttribute("PCGraphBounds", PCRectText(bounds));

    const char* title = scaling ? "PolyChromatic Explorer: Color Scaling" : "PolyChromatic Explorer: Color Priorities";
    Str255 pTitle;
    const size_t n = std::min<size_t>(std::strlen(title), 255);
    pTitle[0] = UInt8(n);
    std::memcpy(pTitle + 1, title, n);
    SPictureWindow* window = SPictureWindow::MakePictWindow(list.release(), kPCExplorerWindowID, pTitle);
    if (window == nullptr) return;
    fLastExplorer = window;
    if (SPicture* pane = window->GetPicture()) {
        pane->AddListener(this);
        SString xml;
        info.StreamTo(xml);
        pane->SetInformation(xml);
    }
}

void PCController::PictureDoubleClick(SPictureClick& click)
{
    if (click.picture == nullptr || click.mouseDown == nullptr) return;
    // Set before the other tests, so the click counts as handled even when it hits no plot.
    click.handled = true;
    SString text = click.information != nullptr ? *click.information : click.picture->GetInformation();
    SXMLElement info;
    if (!info.StreamFrom(text) || !info.GetName().IsEqual(SString("PCGraphInfo"))) return;
    SString boundsText;
    Rect bounds;
    if (!info.GetAttributeValue("PCGraphBounds", boundsText) || !PCParseRect(boundsText, bounds)) return;
    // The click in the image, scaled back to the stored picture.
    Point local = click.mouseDown->whereLocal;
    SPoint32 image;
    click.picture->LocalToImagePoint(local, image);
    const float shownW = float(click.image.right - click.image.left), shownH = float(click.image.bottom - click.image.top);
    const float boundsW = float(bounds.right - bounds.left), boundsH = float(bounds.bottom - bounds.top);
    if (!(shownW > 0 && shownH > 0 && boundsW > 0 && boundsH > 0)) return;
    // Dividing by the shown size over the stored size undoes any zoom: a picture 808 high shown at
    // 404 has the ratio 0.5, so image row 150 is stored row 300.
    const Point p{SInt16(SInt32(float(image.v) / (shownH / boundsH))), SInt16(SInt32(float(image.h) / (shownW / boundsW)))};
    for (SInt32 i = 0; i < info.GetElementCount(); ++i) {
        SXMLElement* child = info.GetElementAt(i);
        SString rectText;
        Rect r;
        if (child == nullptr || !child->GetAttributeValue("PCGraphRect", rectText) || !PCParseRect(rectText, r)) continue;
        if (!PtInRect(p, &r)) continue;
        SXMLElement* specElement = child->GetFirstElement(XMLElem_GR_Graph);
        if (specElement == nullptr) specElement = child->GetFirstElement(XMLElem_GR_GraphInformation);
        if (specElement == nullptr) continue;
        GraphSpec picked(nullptr);
        // Read into a separate spec, so settings that cannot be read leave fWorkingSpec as it was.
        if (!picked.StreamFromXML(specElement, SXMLReadContext())) return;
        // The plots were drawn without axis decorations; the graph keeps its own.
        const UInt32 decorations = fWorkingSpec.GetFlags() & 0x3F00u;
        fWorkingSpec.CopyFromGraphSpec(&picked);
        // Flags outside 0x3F00 come from the picked plot, those inside it from the value saved
        // before the copy.
        fWorkingSpec.SetFlags((fWorkingSpec.GetFlags() & ~0x3F00u) | decorations);
        SetCurrentGraphSpec();
        SettingsToControls();
        return;
    }
}
