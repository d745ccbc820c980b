#pragma once
// Installs the windows that run the layout items' own dialogs and menus
// (LayoutItemDialogs, Source/Documents/LayoutEditor/LayoutHosts.h).
class FLayoutItem;
struct SMouseDownEvent;

void InstallLayoutItemDialogs();

// The graph item's pop-up menus (FLayoutItemMenus.cpp): the graph menu at a
// click on the plot, an axis menu at a click on an axis.
void LayoutItemGraphMenu(FLayoutItem& item, const SMouseDownEvent& event);
void LayoutItemAxisMenu(FLayoutItem& item, const SMouseDownEvent& event, bool yAxis);
