#pragma once
// The top of a printed page's panes: a view built on its own, outside any
// window, whose frame is the page's printable area (points).
#include "Platform/PowerPlant/LView.h"

class LPrintout : public LView {
public:
    enum { class_ID = 'prnt' };
    LPrintout(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    explicit LPrintout(LStream* inStream);

    // The page: the printout's frame size.
    SDimension16 GetPageSize() const;
};
