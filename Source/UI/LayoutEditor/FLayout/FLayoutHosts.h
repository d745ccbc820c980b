#pragma once
// Installs the windows that run the layout items' own dialogs
// (LayoutItemDialogs, Source/LayoutEditor/LayoutHosts.h).
void InstallLayoutItemDialogs();
