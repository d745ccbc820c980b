/*
 * Turns the state of a t-SNE run into pictures: menus, legend, graph and movie frames. Menu
 * changes alter run.graphType and run.overlayPaths and raise run.redraw and run.legendDirty; the
 * legend and graph steps each act on their flag and clear it. The legend has to be rebuilt before
 * the graph is redrawn, because a movie frame copies run.legendLabels. Position 0 stands for the
 * run's own population and position k for overlay k - 1, in the labels as well as in the plots,
 * which is what keeps their colours in step. Frames collect in run.movie until it is saved or
 * discarded.
 */
#include "Source/TSNE/tSNEDisplay.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/SMovie/SMovieWindow.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/FCSAndRelated/QyntelCache.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Sample/FSample.h"
#include "Source/LayoutEditor/SLayout/SLayoutOptionRec.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <memory>
#include <vector>

// Indexed by population position modulo ktSNEColorCount in the legend, the plots and the movie
// annotation alike. Reordering the entries recolours all three together; each channel runs from 0
// to 0xFFFF.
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

// The order matters: menu items count from 1 and an item's number is stored directly as
// run.graphType.
const char* const kGraphTypeItems[] = {"Small Dots", "Large Dots", "Small Pseudocolor", "Large Pseudocolor",
                                       "Smoothed Pseudocolor"};
// Has to equal the number of names above, since tSNEBuildDisplayMenus fills the menu from the
// array but checks run.graphType against this count.
constexpr SInt32 kGraphTypeItemCount = 5;
const char* const kChooseSubsetItem = "Choose subset...";
// Graph-specification flags the graph-type items set and clear.
constexpr UInt32 kTypeFlagAdded = 2;
constexpr UInt32 kTypeFlagRemoved = 4;
constexpr RGBColor kBlack = {0, 0, 0};
constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

// Joins the last n parts with "/": for the parts a, b, c and n = 2 the result is "b/c". An n
// beyond the number of parts takes them all, and an empty list gives an empty label.
SString LastComponents(const SStringArray& parts, SInt32 n)
{
    const SInt32 count = parts.GetCount();
    n = std::min(n, count);
    SString label;
    for (SInt32 i = count - n; i < count; ++i) {
        if (i > count - n) label.Append('/');
        label.Append(*parts[i]);
    }
    return label;
}

TextTraitsRecord RunTextTraits()
{
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(ktSNETextTraits, traits);
    return traits;
}

// Limits a coordinate to the QuickDraw range instead of letting it wrap: 40000 becomes 32767,
// where a bare cast would turn it negative.
SInt16 Short(SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32768, 32767)); }

// Where movies wait before they are saved: the disk cache's folder, else the
// temporary folder.
SInt32 MovieTempFolder()
{
    // Folder 0 means "none" here: it covers a missing cache manager as well as a cache without a
    // folder, and is also the answer when FindFolder fails.
    SInt32 folder = qyCacheMgr != nullptr ? qyCacheMgr->GetCacheFolderID() : 0;
    if (folder == 0) {
        SInt16 volume = 0;
        if (FindFolder(0, kTemporaryFolderType, true, &volume, &folder) != noErr) folder = 0;
    }
    return folder;
}

}  // namespace

// ---- pieces -----------------------------------------------------------------------------------

void tSNELegendLabels(const SStringArray& paths, bool runIsDownSampled, SStringArray& labels)
{
    // Components split at "/", empty ones kept.
    std::vector<SStringArray> parts(size_t(paths.GetCount()));
    for (SInt32 i = 0; i < paths.GetCount(); ++i) paths[i]->GetTokens(parts[size_t(i)], "/");
    auto label = [&](size_t i, SInt32 depth) {
        // At depth 1 the own path of a down-sampled run shows its parent too: "S/T cells/Down"
        // gives "T cells/Down" instead of just "Down". From depth 2 on it is treated like the
        // others.
        const SInt32 n = (i == 0 && depth == 1 && runIsDownSampled) ? 2 : depth;
        return LastComponents(parts[i], n);
    };
    // Takes the smallest depth at which no two labels are equal. "A/CD4" and "B/CD4" both give
    // "CD4" at depth 1, so the search goes on and depth 2 tells them apart. With no paths the
    // first round succeeds with an empty list.
    for (SInt32 depth = 1; depth < ktSNEMaxLegendDepth; ++depth) {
        labels.Clear();
        bool distinct = true;
        for (size_t i = 0; i < parts.size() && distinct; ++i) distinct = labels.AddUnique(label(i, depth));
        if (distinct) return;
    }
    // At the greatest depth duplicates are accepted. InsertItemAt is used instead of AddUnique so
    // that there is still one label per path; a dropped label would shift the colours of those
    // after it.
    labels.Clear();
    for (size_t i = 0; i < parts.size(); ++i) labels.InsertItemAt(labels.GetCount(), label(i, ktSNEMaxLegendDepth));
}

// Removal is tried first, so a full list can still shrink. A refusal leaves paths and graphType as
// they were. Adding turns a pseudocolour type into dots: small and large each step back two items
// to the dots of the same size, and smoothed, which has no such partner, becomes large dots.
// Removing the last overlay does not bring the earlier type back.
tSNEOverlayChange tSNEToggleOverlay(SStringArray& paths, const SString& path, SInt32& graphType)
{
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

// The caller passes the flags its spec already has, and at most one bit changes, so unrelated bits
// survive. Incoming flags of 5 become 1 for large dots, which clears the 4, and 7 for small dots,
// which sets the 2.
void tSNEGraphTypeFlags(SInt32 item, UInt32& type, UInt32& flags)
{
    switch (item) {
    case ktSNESmallDots:
        type = kGraphTypeDotPlot;
        flags |= kTypeFlagAdded;
        break;
    // Leaves flags alone, so the result depends on what the caller passed in.
    case ktSNESmallPseudo: type = kGraphTypePseudocolor; break;
    case ktSNELargePseudo:
        type = kGraphTypePseudocolor;
        flags &= ~kTypeFlagRemoved;
        break;
    case ktSNESmoothedPseudo:
        type = kGraphTypePseudocolor;
        flags |= kTypeFlagAdded;
        break;
    // Large dots, and also any item number outside the menu.
    default:
        type = kGraphTypeDotPlot;
        flags &= ~kTypeFlagRemoved;
        break;
    }
}

// Returns a new Pic that the caller has to take over. Label i gets colour i, as in the plots, and
// sits on the baseline (i + 1) * (size + 4): with size 9 the lines fall at 13, 26, 39. Labels
// beyond the height are still drawn into the recording.
Pic* tSNERecordLegend(const SStringArray& labels, SInt16 width, SInt16 height, const TextTraitsRecord& traits)
{
    auto pic = std::make_unique<Pic>("sneLegend");
    Rect r{0, 0, height, width};
    {
        // The inner block limits the recording, so it is closed before the Pic is released to the
        // caller.
        StPicOpen open(pic.get(), r);
        SetTextMode(traits, nullptr);
        const SInt32 lineHeight = traits.size + 4;
        for (SInt32 i = 0; i < labels.GetCount(); ++i) {
            sPicGraph.RGBForeColor(&overColors[i % ktSNEColorCount]);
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
    case ktSNEInitSpecified: start.Append(s.randSeed); break;
    default: {
        // Items from ktSNEInitFirstPair on name a pair of parameters by their common base, so a
        // base "P" gives "Seed=P 1&2". An index outside pairBases leaves the base out rather than
        // reading past the list.
        const SInt32 pair = s.initItem - ktSNEInitFirstPair;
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
    // Stays empty on purpose of layout: tSNEAppendMovieFrame skips an empty middle cell, leaving
    // room for the wider texts at both sides.
    cells[3][1].Clear();
    // Rate over the time since the set-up ended; none yet at its very start.
    const double elapsed = double(Microseconds() - run.clockStartUs) * 1e-6;
    SString rate;
    // A counter of 300 after 20 seconds gives 15. The test on elapsed keeps the division from
    // running with zero.
    rate.Assign(float(elapsed > 0.0 ? run.counter / elapsed : 0.0), 3);
    cells[3][2] = SString("Iterations/sec=").Append(rate);
}

// A null movie starts a new list and fixes frameRect; later calls reuse both. The frame size
// therefore comes from the labels and options of the first frame, and the caller must keep movie
// and frameRect together between calls.
void tSNEAppendMovieFrame(PicList*& movie, Rect& frameRect, Pic& graph, const Rect& content,
                          const tSNEFrameText& text)
{
    const SInt32 s = text.traits.size;
    const SInt32 lineHeight = s + 4;
    const SInt32 nLabels = text.labels.GetCount();
    if (movie == nullptr) {
        // At least one line is reserved even without labels, because the iteration number is
        // written on the first line. With size 10 and three labels a is 3 * 14 = 42, and b is 44
        // when settings are shown.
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
        // Draws from a copy, which leaves the Pic on screen untouched. If no copy can be made, the
        // frame still gets its border and texts, so the movie keeps its frame count.
        std::unique_ptr<Pic> copy(graph.MakeNewPic(c));
        if (copy != nullptr) {
            Rect down = content;
            // One pixel down, so the graph begins below the top line of the border.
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
            // The iteration number shares the first legend line, at the right in italics; the
            // style is put back afterwards for the text that follows.
            sPicGraph.TextFace(italic);
            SString iteration("Iter #");
            iteration.Append(text.counter);
            iteration.DrawTextRight(Short(content.right - 1), Short(y0), 0, 0);
            sPicGraph.TextFace(text.traits.style);
            y = y0 + nLabels * lineHeight;
        }
        if (text.settings) {
            // Two points smaller than the labels but still spaced by s. Without annotation and
            // with s = 10 the four baselines lie 14, 24, 34 and 44 below the content, inside the
            // 46 added to the frame.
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
    // The frame is released only after the block above has closed its recording; from here on the
    // list holds it.
    movie->AddPic(frame.release(), frameRect, 0x7FFFFFFF);
}

// ---- hooks -------------------------------------------------------------------------------------

void tSNEBuildDisplayMenus(tSNERun& run)
{
    SPopupMenu* types = run.ui.graphMenu;
    SPopupMenu* overlays = run.ui.overlayMenu;
    if (types != nullptr) {
        types->RemoveAll();
        for (const char* item : kGraphTypeItems) types->AppendMenu(SString(item), true);
        // Replaces an out-of-range type before it is selected, so the menu and run.graphType agree
        // from the start.
        if (run.graphType < 1 || run.graphType > kGraphTypeItemCount) run.graphType = ktSNELargeDots;
        types->SetValue(run.graphType);
    }
    if (overlays == nullptr) return;
    overlays->RemoveAll();
    // Item 1 is a prompt, not a population. That is why the code here and in
    // tSNEGraphTypeAndOverlays takes only items above 1 as paths.
    overlays->AppendMenu(SString(kChooseSubsetItem), true);
    SStringArray paths;
    SString own;
    if (run.node != nullptr) {
        run.node->GetAllPaths(paths, true, false);
        run.node->PopulationPath(own);
    }
    // The run's own population is left out, as it is already drawn at position 0.
    for (SInt32 i = 0; i < paths.GetCount(); ++i)
        if (!paths[i]->IsEqual(own)) overlays->AppendMenu(*paths[i], true);
    overlays->SetValue(1);
    // Runs backwards because Delete moves the later entries down; going forwards would skip the
    // one after each deletion.
    for (SInt32 i = run.overlayPaths.GetCount() - 1; i >= 0; --i) {
        const SInt32 item = SInt32(overlays->Find(*run.overlayPaths[i]));
        if (item > 1)
            overlays->SetItemMark(SInt16(item), ktSNEOverlayMark);
        else
            run.overlayPaths.Delete(i);
    }
}

// Works by comparing the menus with the run on each pass, so it needs no message from them. If
// either menu is absent, neither is looked at.
void tSNEGraphTypeAndOverlays(tSNERun& run)
{
    SPopupMenu* types = run.ui.graphMenu;
    SPopupMenu* overlays = run.ui.overlayMenu;
    if (types == nullptr || overlays == nullptr) return;
    const SInt32 type = types->GetValue();
    if (type != run.graphType) {
        run.graphType = type;
        run.redraw = true;
    }
    const SInt32 chosen = overlays->GetValue();
    if (chosen > 1) {
        SString path;
        overlays->GetMenuItemText(SInt16(chosen), path);
        SInt32 newType = run.graphType;
        switch (tSNEToggleOverlay(run.overlayPaths, path, newType)) {
        case tSNEOverlayChange::kRemoved: overlays->SetItemMark(SInt16(chosen), 0); break;
        case tSNEOverlayChange::kAdded:
            overlays->SetItemMark(SInt16(chosen), ktSNEOverlayMark);
            // The menu is set first and run.graphType read back from it, so the next pass sees no
            // difference and does not take this for a choice by the user.
            if (newType != run.graphType) types->SetValue(newType);
            run.graphType = types->GetValue();
            break;
        case tSNEOverlayChange::kRefused: break;
        }
        // Back to the prompt, or the next pass would find the same item chosen and toggle it off
        // again. This and the two flags apply to a refused choice as well.
        overlays->SetValue(1);
        run.legendDirty = true;
        run.redraw = true;
    }
    // Keeps the user from choosing a pseudocolour type while overlays exist, matching the switch
    // to dots in tSNEToggleOverlay. The loop relies on the three pseudocolour items having
    // consecutive numbers.
    for (SInt16 item = ktSNESmallPseudo; item <= ktSNESmoothedPseudo; ++item) {
        if (run.overlayPaths.GetCount() > 0)
            types->DisableItem(item);
        else
            types->EnableItem(item);
    }
}

void tSNEBuildLegend(tSNERun& run)
{
    if (!run.legendDirty) return;
    run.legendDirty = false;
    SStringArray paths;
    SString own;
    if (run.node != nullptr) run.node->PopulationPath(own);
    // Inserted even when empty, so that overlays start at position 1 and keep their colours.
    paths.InsertItemAt(0, own);
    paths.Append(run.overlayPaths);
    tSNELegendLabels(paths, run.downSample, run.legendLabels);
    // The labels are ready by now: movie frames use them even when the window has no legend pane.
    if (run.ui.legend == nullptr) return;
    const SInt16 width = Short(run.legendFrame.right - run.legendFrame.left);
    const SInt16 height = Short(run.legendFrame.bottom - run.legendFrame.top);
    run.ui.legend->SetPicture(tSNERecordLegend(run.legendLabels, width, height, RunTextTraits()), true);
    run.ui.legend->Draw();
}

namespace {

// The population's plot in its colour, or null when it draws nothing.
PicList* tSNEPlotPopulation(tSNERun& run, FGraphNode* node, const RGBColor& color)
{
    FWorkspace* sampleWorkspace = run.sample != nullptr ? run.sample->GetWorkspace() : nullptr;
    FWorkspace* nodeWorkspace = node->GetWorkspace();
    FMultiPlot plot(sampleWorkspace != nullptr ? sampleWorkspace->WorkspacePreferences() : nullptr);
    GraphSpec spec(nodeWorkspace != nullptr ? nodeWorkspace->WorkspacePreferences() : nullptr);
    spec.SetXAxisName(*run.outNames[1]);
    spec.SetYAxisName(*run.outNames[0]);
    UInt32 type = kGraphTypeDotPlot;
    UInt32 flags = spec.GetFlags();
    tSNEGraphTypeFlags(run.graphType, type, flags);
    spec.SetType(type);
    spec.SetFlags(flags);
    spec.SetForeColor(color);
    // Without a fill, a plot laid over another covers it only where it draws dots.
    spec.SetBackColor(gColorOfNoFill);
    SLayoutOptionRec options;
    options.overlay = 1;
    options.layer = 1;
    options.layerCount = 1;
    options.lineColor = color;
    options.fillColor = kWhite;
    const Rect r{0, 0, ktSNERenderSide, ktSNERenderSide};
    return plot.PlotGraph(node, &spec, spec.GetFlags(), &options, -1, &r, nullptr);
}

}  // namespace

void tSNERedraw(tSNERun& run)
{
    if (!run.redraw || run.state == ktSNEIdle) return;
    // Cleared before the checks below, so a request without a population, two outputs or a picture
    // pane is dropped. A request made while the run is idle stays pending instead.
    run.redraw = false;
    if (run.node == nullptr || run.outNames.GetCount() < 2 || run.ui.picture == nullptr) return;

    std::vector<std::unique_ptr<PicList>> plots;
    for (SInt32 k = 0; k <= run.overlayPaths.GetCount(); ++k) {
        FGraphNode* node = run.node;
        if (k > 0) {
            // A path that no longer finds a population draws nothing.
            auto* population = dynamic_cast<FPopulationNode*>(run.node->FindByPath(*run.overlayPaths[k - 1], false));
            // Skipping moves on to the next k without renumbering, so the remaining overlays keep
            // the colours the legend shows for them.
            if (population == nullptr || !population->ComputePopulationGates()) continue;
            node = population;
        }
        if (PicList* plot = tSNEPlotPopulation(run, node, overColors[k % ktSNEColorCount])) plots.emplace_back(plot);
    }
    const Rect whole{0, 0, Short(run.dispFrame.bottom - run.dispFrame.top),
                     Short(run.dispFrame.right - run.dispFrame.left)};
    auto graph = std::make_unique<Pic>("sneGraph");
    {
        Rect r = whole;
        StPicOpen open(graph.get(), r);
        // Later populations lie over earlier ones.
        for (auto& plot : plots) {
            Rect where = whole;
            plot->Draw(&where);
        }
    }
    plots.clear();
    // Kept as a plain pointer because the movie frame at the end is copied from the same Pic after
    // the pane has received it.
    Pic* shown = graph.release();
    run.ui.picture->SetPicture(shown, true);
    run.ui.picture->Draw();

    if (!run.settings.makeMovie) return;
    tSNEFrameText text;
    text.annotate = run.settings.annoMovie;
    text.settings = run.settings.fullLegend;
    text.counter = run.counter;
    text.labels = run.legendLabels;
    text.traits = RunTextTraits();
    if (text.settings) tSNEFrameSettingsCells(run, text.cells);
    Rect content;
    run.node->GetContentRect(content);
    tSNEAppendMovieFrame(run.movie, run.movieFrame, *shown, content, text);
}

// Takes over frames on every path, including the early failures, so the caller must not use or
// delete the list afterwards. Null gives invalidMovie.
OSErr tSNEShowAndSaveMovie(PicList* frames, const FSSpec* target)
{
    std::unique_ptr<PicList> list(frames);
    if (list == nullptr) return invalidMovie;
    auto movie = std::make_unique<SMovie>(*list, MovieTempFolder());
    if (movie->GetMovie() == nullptr) return invalidMovie;   // SMovie has told the user
    SMovie* shown = movie.get();
    // Needs the list for its bounds, so the list can only be freed after this call; the plain
    // pointer stays usable once the window has the movie.
    shown->Display(list->BoundingRect(false), false, false);
    movie.release();   // the movie window's now
    list.reset();
    FSSpec file{};
    if (target != nullptr) file = *target;
    // A save that fails says so itself.
    const OSErr err = target != nullptr ? shown->SaveAs(file) : shown->SaveAs();
    // The window takes the movie and its temporary file along.
    delete shown->GetMovieWindow();
    return err;
}

void tSNESaveMovie(tSNERun& run)
{
    PicList* frames = run.movie;
    // Cleared before the call, which frees the list, so the run never points at deleted frames.
    // The next redraw then starts a new movie with a newly measured frame.
    run.movie = nullptr;
    if (frames != nullptr) tSNEShowAndSaveMovie(frames, nullptr);
}

void tSNEDiscardMovie(tSNERun& run)
{
    delete run.movie;
    // Null makes a second discard harmless and lets tSNEAppendMovieFrame start afresh.
    run.movie = nullptr;
}
