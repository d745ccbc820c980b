/*
 * Prepares what the t-SNE window shows around its graph: the list of overlaid populations, their
 * legend, the settings text and the frames of the movie. Populations, labels and overColors are
 * matched by position alone, so label i has to stay in the order of path i. tSNELegendLabels
 * supplies labels for tSNERecordLegend and for the frame text, and tSNEFrameSettingsCells fills a
 * 4 by 3 table of the kind tSNEAppendMovieFrame prints under the graph. Pictures are recorded
 * inside a scope that ends before they are handed on.
 */
#include "Source/Data/TSNE/tSNEDisplay.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphWindow/GraphTypes.h"
#include "Source/Data/Parameters/SampleTypes.h"

#include <algorithm>
#include <memory>
#include <vector>

// Indexed by label position modulo the count, in the legend and in the movie alike, so a
// population has the same colour in both.
const RGBColor overColors[ktSNEColorCount] = {
    {0, 0, 0},                 // black: the run's population
    {0xFFFF, 0, 0},            // red
    {0, 0x8000, 0},            // half green
    {0, 0, 0xFFFF},            // blue
    {0xFFFF, 0, 0xFFFF},       // purple
    {0, 0xFFFF, 0xFFFF},       // cyan
    {0xFFFF, 0x8000, 0},       // orange
};

namespace {

// Graph-specification flags the graph-type items set and clear.
constexpr UInt32 kTypeFlagAdded = 2;
constexpr UInt32 kTypeFlagRemoved = 4;

SString LastComponents(const SStringArray& parts, SInt32 n)
{
    const SInt32 count = parts.GetCount();
    // Paths with fewer components are used whole: "a/b/c" gives "b/c" for n = 2 and "a/b/c" for n
    // = 5.
    n = std::min(n, count);
    SString label;
    for (SInt32 i = count - n; i < count; ++i) {
        if (i > count - n) label.Append('/');
        label.Append(*parts[i]);
    }
    return label;
}

// Clamps where a plain cast would wrap: 40000 becomes 32767 and not -25536, so an oversized
// coordinate stays on its own side.
SInt16 Short(SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32768, 32767)); }

}  // namespace

// ---- pieces -----------------------------------------------------------------------------------

void tSNELegendLabels(const SStringArray& paths, bool runIsDownSampled, SStringArray& labels)
{
    // Components split at "/", empty ones kept.
    std::vector<SStringArray> parts(size_t(paths.GetCount()));
    for (SInt32 i = 0; i < paths.GetCount(); ++i) paths[i]->GetTokens(parts[size_t(i)], "/");
    auto label = [&](size_t i, SInt32 depth) {
        // The first path is the run's own population; when down-sampled it shows two components
        // even where the others show one.
        const SInt32 n = (i == 0 && depth == 1 && runIsDownSampled) ? 2 : depth;
        return LastComponents(parts[i], n);
    };
    // Looks for the smallest depth at which no two labels are equal. "A/x" and "B/x" clash as "x"
    // at depth 1, so both are shown in full at depth 2.
    for (SInt32 depth = 1; depth < ktSNEMaxLegendDepth; ++depth) {
        labels.Clear();
        bool distinct = true;
        for (size_t i = 0; i < parts.size() && distinct; ++i) distinct = labels.AddUnique(label(i, depth));
        if (distinct) return;
    }
    // Drops the labels of the last failed try. At the greatest depth duplicates are accepted, as
    // each path must keep its own label and colour.
    labels.Clear();
    for (size_t i = 0; i < parts.size(); ++i) labels.InsertItemAt(labels.GetCount(), label(i, ktSNEMaxLegendDepth));
}

tSNEOverlayChange tSNEToggleOverlay(SStringArray& paths, const SString& path, SInt32& graphType)
{
    // Looked for before the limit is tested, so an overlay can still be taken off a full list.
    // Removal leaves the graph type alone.
    for (SInt32 i = 0; i < paths.GetCount(); ++i)
        if (paths[i]->IsEqual(path)) {
            paths.Delete(i);
            return tSNEOverlayChange::kRemoved;
        }
    if (paths.GetCount() >= ktSNEMaxOverlays) return tSNEOverlayChange::kRefused;
    paths.InsertItemAt(paths.GetCount(), path);
    // Pseudo-colour of several populations would hide all but the last.
    if (graphType == ktSNESmoothedPseudo)
        graphType = ktSNELargeDots;
    else if (graphType == ktSNESmallPseudo || graphType == ktSNELargePseudo)
        graphType -= 2;
    return tSNEOverlayChange::kAdded;
}

// The type is replaced but flags is only adjusted, so its other bits carry over from the caller.
// Starting from flags 4, small dots give 6 and large pseudo-colour gives 0. Large dots and unknown
// items share the default case.
void tSNEGraphTypeFlags(SInt32 item, UInt32& type, UInt32& flags)
{
    switch (item) {
    case ktSNESmallDots:
        type = kGraphTypeDotPlot;
        flags |= kTypeFlagAdded;
        break;
    case ktSNESmallPseudo: type = kGraphTypePseudocolor; break;
    case ktSNELargePseudo:
        type = kGraphTypePseudocolor;
        flags &= ~kTypeFlagRemoved;
        break;
    case ktSNESmoothedPseudo:
        type = kGraphTypePseudocolor;
        flags |= kTypeFlagAdded;
        break;
    default:
        type = kGraphTypeDotPlot;
        flags &= ~kTypeFlagRemoved;
        break;
    }
}

Pic* tSNERecordLegend(const SStringArray& labels, SInt16 width, SInt16 height, const TextTraitsRecord& traits)
{
    auto pic = std::make_unique<Pic>("sneLegend");
    Rect r{0, 0, height, width};
    {
        StPicOpen open(pic.get(), r);
        SetTextMode(traits, nullptr);
        const SInt32 lineHeight = traits.size + 4;
        for (SInt32 i = 0; i < labels.GetCount(); ++i) {
            sPicGraph.RGBForeColor(&overColors[i % ktSNEColorCount]);
            // The baseline of line i lies i + 1 line heights down: at text size 10 these are 14,
            // 28 and so on. Labels that pass the bottom are not held back here.
            labels[i]->DrawTextRight(Short(width - 2), Short((i + 1) * lineHeight), 0, 0);
        }
        sPicGraph.RGBForeColor(&kBlack);
    }
    return pic.release();
}

void tSNEFrameSettingsCells(const tSNERun& run, SString cells[4][3])
{
    const tSNESettings& s = run.settings;
    SString start;
    switch (s.initItem) {
    case ktSNEInitDeterministic: start = "Deterministic"; break;
    case ktSNEInitPrincipal: start = "PCA"; break;
    case ktSNEInitRandom:
    // Both kinds of seeded start show the seed number, so a random run can be told from another by
    // its frame.
    case ktSNEInitSpecified: start.Append(s.randSeed); break;
    default: {
        const SInt32 pair = s.initItem - ktSNEInitFirstPair;
        // Items from ktSNEInitFirstPair on count through pairBases. The range test keeps an
        // outdated item from reading past the list; only the ending " 1&2" is shown then.
        if (pair >= 0 && pair < run.pairBases.GetCount()) start.Append(*run.pairBases[pair]);
        start.Append(" 1&2");
        break;
    }
    }
    auto text = [](const char* label, float value) {
        SString t(label);
        t.Append(value, 0);
        return t;
    };
    cells[0][0] = SString("Seed=").Append(start);
    cells[0][1] = text("Eta=", s.eta);
    cells[0][2] = text("Moment Iter=", s.momIter);
    cells[1][0] = text("Perplexity=", float(s.perplexity));
    cells[1][1] = text("PVal Iter=", s.lieIter);
    cells[1][2] = text("Moment start=", s.momStart);
    cells[2][0] = text("Theta=", float(s.theta));
    cells[2][1] = text("PVal Factor=", s.lieFactor);
    cells[2][2] = text("Moment final=", s.momFinal);

    SString seconds;
    seconds.Assign(float(run.startupMs * 0.001), 3);
    cells[3][0] = SString("Init time=").Append(seconds).Append(" sec");
    // Left empty on purpose: tSNEAppendMovieFrame draws the middle cell only when it holds text.
    cells[3][1].Clear();
    // Rate over the time since the set-up ended; none yet at its very start.
    const double elapsed = double(Microseconds() - run.clockStartUs) * 1e-6;
    SString rate;
    rate.Assign(float(elapsed > 0.0 ? run.counter / elapsed : 0.0), 3);
    cells[3][2] = SString("Iterations/sec=").Append(rate);
}

void tSNEAppendMovieFrame(PicList*& movie, Rect& frameRect, Pic& graph, const Rect& content,
                          const tSNEFrameText& text)
{
    const SInt32 s = text.traits.size;
    const SInt32 lineHeight = s + 4;
    const SInt32 nLabels = text.labels.GetCount();
    // The first call creates the movie and fixes frameRect; later calls reuse both. The caller
    // must pass the same rectangle back each time, and labels added later do not enlarge the
    // frame.
    if (movie == nullptr) {
        // At least one line is reserved, because the iteration count is drawn even without labels.
        // With size 10, two labels and both texts on, a is 28 and b is 44, so the frame ends 74
        // below the content.
        const SInt32 a = text.annotate ? std::max<SInt32>(nLabels, 1) * lineHeight : 0;
        const SInt32 b = text.settings ? 4 * s + 4 : 0;
        frameRect = content;
        frameRect.right = Short(frameRect.right + 2);
        frameRect.bottom = Short(frameRect.bottom + 2 + a + b);
        movie = new PicList(frameRect, nullptr, 'PLst');
    }
    auto frame = std::make_unique<Pic>("sneFrame");
    {
        StPicOpen open(frame.get(), frameRect);
        sPicGraph.PenNormal();
        sPicGraph.RGBForeColor(&kBlack);
        const Rect border{content.top, content.left, Short(content.bottom + 2), Short(content.right + 2)};
        sPicGraph.FrameRect(&border);
        Rect c = content;
        std::unique_ptr<Pic> copy(graph.MakeNewPic(c));
        // Without a copy of the graph the frame is still added, with its border and texts, so the
        // movie keeps its count of frames.
        if (copy != nullptr) {
            Rect down = content;
            OffsetRect(&down, 0, 1);
            copy->Draw(&down);
        }
        const SInt32 y0 = content.bottom + s + 4;
        SInt32 y = y0;
        if (text.annotate) {
            SetTextMode(text.traits, nullptr);
            for (SInt32 i = 0; i < nLabels; ++i) {
                sPicGraph.RGBForeColor(&overColors[i % ktSNEColorCount]);
                text.labels[i]->DrawText(Short(content.left + 2), Short(y0 + i * lineHeight), 0, 0);
            }
            sPicGraph.RGBForeColor(&kBlack);
            // Italic applies to the iteration count alone, which shares the first label's baseline
            // from the right; the style is put back afterwards for what follows.
            sPicGraph.TextFace(italic);
            SString iteration("Iter #");
            iteration.Append(text.counter);
            iteration.DrawTextRight(Short(content.right - 1), Short(y0), 0, 0);
            sPicGraph.TextFace(text.traits.style);
            y = y0 + nLabels * lineHeight;
        }
        if (text.settings) {
            // The letters are two points smaller than the traits ask for while the rows stay s
            // apart, which leaves a gap between them. In the example of size 10 and two labels,
            // the rows lie 42, 52, 62 and 72 below the content, inside the 74 reserved.
            SetTextMode(text.traits.fontNumber, Short(s - 2), text.traits.style, nullptr);
            sPicGraph.RGBForeColor(&kBlack);
            const SInt16 centre = Short((content.left + content.right) / 2);
            for (SInt32 row = 0; row < 4; ++row) {
                const SInt16 v = Short(y + row * s);
                text.cells[row][0].DrawText(Short(content.left + 2), v, 0, 0);
                if (!text.cells[row][1].IsEmpty()) text.cells[row][1].DrawTextCentered(centre, v, 0, 0);
                text.cells[row][2].DrawTextRight(Short(content.right - 1), v, 0, 0);
            }
        }
    }
    movie->AddPic(frame.release(), frameRect, 0x7FFFFFFF);
}
