#pragma once
// Edits the type and contour levels of a graph specification through the
// controls 'GTyp' (graph type pop-up) and 'GLev' (contour levels) of a
// window; the flags travel unchanged.
#include "Platform/PowerPlant/PP_Types.h"

class GraphSpec;
class LView;

class GraphSpecEditor {
public:
    // Shows inSpec's type and levels in inWindow's controls.
    GraphSpecEditor(const GraphSpec& inSpec, LView* inWindow);

    // The levels field is only open for the types that draw contours.
    void AdjustControls(bool inWithSample);
    // The controls into ioSpec: type, levels, and the flags it was built with.
    void GetCurrentFields(GraphSpec& ioSpec) const;

    // Graph-type menu: item (from 1) of a type, 0 when the menu lacks it.
    static SInt32 TypeToMenuItem(UInt32 inType);
    static UInt32 MenuItemToType(SInt32 inItem);

private:
    LView* mWindow;
    UInt32 mShownType;
    SInt32 mShownItem;
    UInt32 mFlags;
    SInt32 mLevels;
};
