#pragma once
// A view that lends its place to another pane for a while (a pane shown in
// a printout or a dialog, then given back): the occupant moves inside,
// aligned in the holder's frame, and goes back to its own superview, place
// and size when removed or when the holder goes.
#include "Platform/PowerPlant/LView.h"

class LPlaceHolder : public LView {
public:
    enum { class_ID = 'plac' };
    // How an occupant is placed: at the holder's top-left keeping its size,
    // centred keeping its size, or sized to fill the holder.
    enum EOccupantPlacement : SInt16 { kPlaceTopLeft = 0, kPlaceCentred = 1, kPlaceFill = 2 };

    LPlaceHolder(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    // Layout key placement: 0, 1 or 2 as above (default 0).
    explicit LPlaceHolder(LStream* inStream);
    ~LPlaceHolder() override;

    // A previous occupant goes back first.
    void InstallOccupant(LPane* inOccupant, SInt16 inPlacement);
    void InstallOccupant(LPane* inOccupant) { InstallOccupant(inOccupant, mPlacement); }
    // Gives the occupant back; null when there is none.
    LPane* RemoveOccupant();
    LPane* GetOccupant() const { return mOccupant; }
    // An occupant deleted while it is here is forgotten.
    void RemoveSubPane(LPane* inSub) override;

private:
    SInt16 mPlacement = kPlaceTopLeft;
    LPane* mOccupant = nullptr;
    LView* mOccupantHome = nullptr;
    SPoint32 mOccupantPlace = {0, 0};
    SDimension16 mOccupantSize = {0, 0};
};
