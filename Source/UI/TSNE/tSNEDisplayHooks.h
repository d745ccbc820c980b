#pragma once
// What the t-SNE window's loop does to its display: the graph type and
// overlay menus, the legend, the graph of the run's populations and the
// movie of its redraws. The pieces they are made of are in
// Source/Data/TSNE/tSNEDisplay.h.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/TSNE/tSNERun.h"

class PicList;

// ---- the loop's hooks

// Window set-up: fills 'GTyp' (selecting run.graphType) and 'Over', drops the
// overlay paths 'Over' does not list and marks the others.
void tSNEBuildDisplayMenus(tSNERun& run);
// Each loop pass: graph-type and overlay changes.
void tSNEGraphTypeAndOverlays(tSNERun& run);
// When run.legendDirty: rebuilds the legend picture and clears the flag.
void tSNEBuildLegend(tSNERun& run);
// When run.redraw and the run is not idle: redraws 'Disp', adding a movie
// frame when 'Movi' is on.
void tSNERedraw(tSNERun& run);
// 'SMov': saves the movie of the run and drops it.
void tSNESaveMovie(tSNERun& run);
// Reset, Close and a new set-up: deletes the movie list.
void tSNEDiscardMovie(tSNERun& run);

// Makes a movie of the frames (deleted here) with its temporary file in the
// disk cache's folder, shows it in a movie window, saves it (asking for the
// file when target is null) and closes the window, which takes the movie and
// its temporary file along. Failures other than a cancel are shown.
OSErr tSNEShowAndSaveMovie(PicList* frames, const FSSpec* target);
