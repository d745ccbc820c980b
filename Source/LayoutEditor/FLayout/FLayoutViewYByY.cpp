// Y-by-Y grids of graph items on a layout page.
#include "Source/LayoutEditor/FLayout/FLayoutView.h"

void FLayoutView::CreateYByY(FLayoutItem*) {}

void FLayoutView::CreatePCYByY(FLayoutItem*) {}
