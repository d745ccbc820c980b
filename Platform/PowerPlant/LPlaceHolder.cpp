/*
 * Borrows a pane from its superview and later puts it back as it was. InstallOccupant records the
 * pane's superview, place and size before moving it, and RemoveOccupant plays that record back.
 * The occupant pointer tells whether the record is in use, so both are set and cleared together.
 */
#include "Platform/PowerPlant/LPlaceHolder.h"

#include "Platform/PowerPlant/LLayout.h"

LPlaceHolder::LPlaceHolder(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

LPlaceHolder::LPlaceHolder(LStream* inStream) : LView(inStream)
{
    mClassID = class_ID;
    const SInt32 placement = LayoutOf(inStream).GetNumber("placement", kPlaceTopLeft);
    if (placement >= kPlaceTopLeft && placement <= kPlaceFill) mPlacement = static_cast<SInt16>(placement);
}

LPlaceHolder::~LPlaceHolder()
{
    // The occupant is lent, not given: it outlives the holder.
    RemoveOccupant();
}

void LPlaceHolder::InstallOccupant(LPane* inOccupant, SInt16 inPlacement)
{
    // Also done for a null pane, so installing null just empties the holder. Reinstalling the
    // current occupant sends it home first, so the home recorded below is its real one and not
    // this holder.
    RemoveOccupant();
    if (inOccupant == nullptr || inOccupant == this) return;
    mOccupant = inOccupant;
    mOccupantHome = inOccupant->GetSuperView();
    // Home, place and size must be read before PutInside changes the superview.
    inOccupant->GetFrameInSuperImage(mOccupantPlace, mOccupantSize);
    inOccupant->PutInside(this, true);
    SDimension16 mine{};
    GetFrameSize(mine);
    switch (inPlacement) {
    case kPlaceFill:
        inOccupant->ResizeFrameTo(mine.width, mine.height, false);
        inOccupant->PlaceInSuperFrameAt(0, 0, false);
        break;
    case kPlaceCentred:
        // A holder 200 wide puts an occupant 120 wide at 40; one 220 wide goes to -10 and sticks
        // out equally on both sides.
        inOccupant->PlaceInSuperFrameAt((mine.width - mOccupantSize.width) / 2, (mine.height - mOccupantSize.height) / 2,
                                        false);
        break;
    default: inOccupant->PlaceInSuperFrameAt(0, 0, false); break;
    }
    Refresh();
}

void LPlaceHolder::RemoveSubPane(LPane* inSub)
{
    if (inSub == mOccupant) {
        mOccupant = nullptr;
        mOccupantHome = nullptr;
    }
    LView::RemoveSubPane(inSub);
}

LPane* LPlaceHolder::RemoveOccupant()
{
    LPane* occupant = mOccupant;
    LView* home = mOccupantHome;
    if (occupant == nullptr) return nullptr;
    // Cleared before the move, so a RemoveSubPane for this pane finds no occupant to forget; the
    // locals carry the pointers on.
    mOccupant = nullptr;
    mOccupantHome = nullptr;
    occupant->PutInside(home, true);
    occupant->ResizeFrameTo(mOccupantSize.width, mOccupantSize.height, false);
    occupant->PlaceInSuperImageAt(mOccupantPlace.h, mOccupantPlace.v, false);
    Refresh();
    return occupant;
}
