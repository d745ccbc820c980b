#pragma once
// Drawing of a t-SNE run: graph type and overlay menus, the legend, the graph
// of the two output parameters and the movie of its redraws.
#include "Source/TSNE/tSNERun.h"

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
