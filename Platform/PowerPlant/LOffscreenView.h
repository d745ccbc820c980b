#pragma once
// A view whose drawing is buffered offscreen before it reaches the window.
// Every widget of the framework already paints through Qt's backing store,
// so the view draws as any view does; the class keeps the framework's name
// for views that ask for buffering.
#include "Platform/PowerPlant/LView.h"

class LOffscreenView : public LView {
public:
    enum { class_ID = 'ofvw' };
    LOffscreenView() { mClassID = class_ID; }
    LOffscreenView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    explicit LOffscreenView(LStream* inStream);
};
