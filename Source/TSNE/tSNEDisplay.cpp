#include "Source/TSNE/tSNEDisplay.h"

void tSNEBuildDisplayMenus(tSNERun&) {}
void tSNEGraphTypeAndOverlays(tSNERun&) {}
void tSNEBuildLegend(tSNERun& run) { run.legendDirty = false; }
void tSNERedraw(tSNERun&) {}
void tSNESaveMovie(tSNERun&) {}
void tSNEDiscardMovie(tSNERun&) {}
