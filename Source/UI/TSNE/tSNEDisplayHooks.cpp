/*
 * Connects a running embedding to its display: it fills the graph type and overlay menus, turns
 * menu picks into run state, records the legend, plots the populations into one picture and
 * collects those pictures as movie frames. The functions share the tSNERun, whose redraw and
 * legendDirty flags are set by menu handling and cleared by the drawing functions, so unchanged
 * state costs nothing. When both flags are set, the legend has to be built before the redraw,
 * because movie frames copy run.legendLabels. The frame list in run.movie belongs to the run until
 * it is either saved or discarded.
 */
#include "Source/UI/TSNE/tSNEDisplayHooks.h"

#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/SMovie/SMovieWindow.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/TSNE/tSNEDisplay.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Menu positions count from 1 and serve directly as run.graphType, so Small Dots is 1 and Smoothed
// Pseudocolor is 5; reordering the entries changes what a stored type means.
const char* const kGraphTypeItems[] = {"Small Dots", "Large Dots", "Small Pseudocolor", "Large Pseudocolor",
                                       "Smoothed Pseudocolor"};
// Must equal the number of entries above, since it bounds the graph types accepted when the menu
// is built.
constexpr SInt32 kGraphTypeItemCount = 5;
const char* const kChooseSubsetItem = "Choose subset...";

TextTraitsRecord RunTextTraits()
{
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(ktSNETextTraits, traits);
    return traits;
}

// Toolbox rectangles hold 16-bit coordinates; a plain cast would wrap 40000 to a negative number,
// while this gives 32767.
SInt16 ClampShort(SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32768, 32767)); }

// Where movies wait before they are saved: the disk cache's folder, else the
// temporary folder.
SInt32 MovieTempFolder()
{
    SInt32 folder = qyCacheMgr != nullptr ? qyCacheMgr->GetCacheFolderID() : 0;
    if (folder == 0) {
        SInt16 volume = 0;
        // A failed lookup is reset to 0, so the caller gets either a found folder or 0.
        if (FindFolder(0, kTemporaryFolderType, true, &volume, &folder) != noErr) folder = 0;
    }
    return folder;
}

}  // namespace

// ---- hooks -------------------------------------------------------------------------------------

void tSNEBuildDisplayMenus(tSNERun& run)
{
    SPopupMenu* types = run.ui.graphMenu;
    SPopupMenu* overlays = run.ui.overlayMenu;
    if (types != nullptr) {
        types->RemoveAll();
        for (const char* item : kGraphTypeItems) types->AppendMenu(SString(item), true);
        if (run.graphType < 1 || run.graphType > kGraphTypeItemCount) run.graphType = ktSNELargeDots;
        types->SetValue(run.graphType);
    }
    if (overlays == nullptr) return;
    overlays->RemoveAll();
    overlays->AppendMenu(SString(kChooseSubsetItem), true);
    SStringArray paths;
    SString own;
    if (run.node != nullptr) {
        run.node->GetAllPaths(paths, true, false);
        run.node->PopulationPath(own);
    }
    // The run's own population is left out because it is already drawn as the base layer.
    for (SInt32 i = 0; i < paths.GetCount(); ++i)
        if (!paths[i]->IsEqual(own)) overlays->AppendMenu(*paths[i], true);
    overlays->SetValue(1);
    // Runs backwards because Delete shifts the later entries down. Item 1 is the prompt, so only a
    // position above 1 is a real population; remembered paths with no such item are dropped, and
    // the others get their mark back in the rebuilt menu.
    for (SInt32 i = run.overlayPaths.GetCount() - 1; i >= 0; --i) {
        const SInt32 item = SInt32(overlays->Find(*run.overlayPaths[i]));
        if (item > 1)
            overlays->SetItemMark(SInt16(item), ktSNEOverlayMark);
        else
            run.overlayPaths.Delete(i);
    }
}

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
    // The overlay menu rests on item 1, so a value above 1 means a fresh pick. Putting it back to
    // 1 afterwards keeps the same pick from being toggled again on the next call.
    const SInt32 chosen = overlays->GetValue();
    if (chosen > 1) {
        SString path;
        overlays->GetMenuItemText(SInt16(chosen), path);
        SInt32 newType = run.graphType;
        switch (tSNEToggleOverlay(run.overlayPaths, path, newType)) {
        case tSNEOverlayChange::kRemoved: overlays->SetItemMark(SInt16(chosen), 0); break;
        case tSNEOverlayChange::kAdded:
            overlays->SetItemMark(SInt16(chosen), ktSNEOverlayMark);
            // Adding an overlay may change the graph type through newType; the type is then read
            // back from the menu so that run and menu agree.
            if (newType != run.graphType) types->SetValue(newType);
            run.graphType = types->GetValue();
            break;
        case tSNEOverlayChange::kRefused: break;
        }
        overlays->SetValue(1);
        run.legendDirty = true;
        run.redraw = true;
    }
    // Pseudocolor types are unavailable while overlays exist, since there colour tells the
    // populations apart. This runs on each call, so removing the last overlay enables them again.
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
    // The run's population goes first and the overlays follow in order, the same order in which
    // tSNERedraw assigns its colours.
    paths.InsertItemAt(0, own);
    paths.Append(run.overlayPaths);
    tSNELegendLabels(paths, run.downSample, run.legendLabels);
    if (run.ui.legend == nullptr) return;
    const SInt16 width = ClampShort(run.legendFrame.right - run.legendFrame.left);
    const SInt16 height = ClampShort(run.legendFrame.bottom - run.legendFrame.top);
    run.ui.legend->SetPicture(tSNERecordLegend(run.legendLabels, width, height, RunTextTraits()), true);
    run.ui.legend->Draw();
}

namespace {

// The population's plot in its colour, or null when it draws nothing.
PicList* tSNEPlotPopulation(tSNERun& run, FGraphNode* node, const RGBColor& color)
{
    FWorkspace* sampleWorkspace = run.sample != nullptr ? run.sample->GetWorkspace() : nullptr;
    FWorkspace* nodeWorkspace = node->GetWorkspace();
    FMultiPlot plot(WorkspacePrefsOf(sampleWorkspace));
    GraphSpec spec(WorkspacePrefsOf(nodeWorkspace));
    spec.SetXAxisName(*run.outNames[1]);
    spec.SetYAxisName(*run.outNames[0]);
    UInt32 type = kGraphTypeDotPlot;
    UInt32 flags = spec.GetFlags();
    tSNEGraphTypeFlags(run.graphType, type, flags);
    spec.SetType(type);
    spec.SetFlags(flags);
    spec.SetForeColor(color);
    spec.SetBackColor(gColorOfNoFill);
    SLayoutOptionRec options;
    options.overlay = 1;
    options.layer = 1;
    options.layerCount = 1;
    options.lineColor = color;
    options.fillColor = kWhite;
    const Rect r{0, 0, ktSNERenderSide, ktSNERenderSide};
    // The plot is made at a fixed square size; tSNERedraw scales it to the display frame when
    // drawing it.
    return plot.PlotGraph(node, &spec, spec.GetFlags(), &options, -1, &r, nullptr);
}

}  // namespace

void tSNERedraw(tSNERun& run)
{
    // While idle the request stays pending. Past this point it is used up, even if the node,
    // output names or picture pane turn out to be lacking.
    if (!run.redraw || run.state == ktSNEIdle) return;
    run.redraw = false;
    if (run.node == nullptr || run.outNames.GetCount() < 2 || run.ui.picture == nullptr) return;

    std::vector<std::unique_ptr<PicList>> plots;
    // Index 0 is the run's population and k stands for overlay k - 1. Colours follow k and not the
    // number of plots made, so if overlay 1 is skipped, overlay 2 still gets colour 2.
    for (SInt32 k = 0; k <= run.overlayPaths.GetCount(); ++k) {
        FGraphNode* node = run.node;
        if (k > 0) {
            // A path that no longer finds a population draws nothing.
            auto* population = dynamic_cast<FPopulationNode*>(run.node->FindByPath(*run.overlayPaths[k - 1], false));
            if (population == nullptr || !population->ComputePopulationGates()) continue;
            node = population;
        }
        if (PicList* plot = tSNEPlotPopulation(run, node, overColors[k % ktSNEColorCount])) plots.emplace_back(plot);
    }
    const Rect whole{0, 0, ClampShort(run.dispFrame.bottom - run.dispFrame.top),
                     ClampShort(run.dispFrame.right - run.dispFrame.left)};
    auto graph = std::make_unique<Pic>("sneGraph");
    {
        Rect r = whole;
        // The inner block ends the recording before the picture is handed to the pane.
        StPicOpen open(graph.get(), r);
        // Later populations lie over earlier ones.
        for (auto& plot : plots) {
            Rect where = whole;
            plot->Draw(&where);
        }
    }
    plots.clear();
    // The pane takes over the picture, yet it is read again below for the movie frame, so the pane
    // must still hold it then.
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

// Takes ownership of frames and frees them on each path, including failure; a null list gives
// invalidMovie.
OSErr tSNEShowAndSaveMovie(PicList* frames, const FSSpec* target)
{
    std::unique_ptr<PicList> list(frames);
    if (list == nullptr) return invalidMovie;
    auto movie = std::make_unique<SMovie>(*list, MovieTempFolder());
    if (movie->GetMovie() == nullptr) return invalidMovie;   // SMovie has told the user
    SMovie* shown = movie.get();
    shown->Display(list->BoundingRect(false), false, false);
    // Released only after Display, when the window has the movie; until then the smart pointer
    // frees it.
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
    // Cleared before the frames are handed over, so a later discard cannot delete them twice.
    run.movie = nullptr;
    if (frames != nullptr) tSNEShowAndSaveMovie(frames, nullptr);
}

void tSNEDiscardMovie(tSNERun& run)
{
    delete run.movie;
    // Clearing the pointer makes repeated discards harmless.
    run.movie = nullptr;
}
