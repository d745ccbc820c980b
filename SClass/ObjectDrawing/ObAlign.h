#pragma once
// Alignment of a list's objects: the flags and commands of
// ObDrawList::Align, the comparator that orders objects by top or left, and
// the grid cells of ObDrawList::AssignToOptimalGrid.
#include "Platform/Framework/LComparator.h"
#include "Platform/Toolbox/MacTypes.h"

// Alignment flags.
enum : UInt32 {
    AlignVert = 0x1,
    AlignHorz = 0x2,
    DistVert = 0x4,
    DistHorz = 0x8,
    TopFlag = 0x10,
    BotFlag = 0x20,
    LeftFlag = 0x40,
    RightFlag = 0x80,
    AlignGrid = 0x1000,
    DistGrid = 0x2000
};

// Alignment commands of the views' menus.
enum : SInt32 {
    cmd_AlignLeft = 12101,
    cmd_AlignRight = 12102,
    cmd_AlignHorzCenters = 12103,
    cmd_DistributeHorz = 12104,
    cmd_AlignTop = 12111,
    cmd_AlignBottom = 12112,
    cmd_AlignVertCenters = 12113,
    cmd_DistributeVert = 12114,
    cmd_AlignToGrid = 12121,
    cmd_DistributeToGrid = 12122
};

// The flags of a command; 0 for any other number.
UInt32 AlignFlagsForCommand(SInt32 command);

// One grid cell of an object (an 8-byte item of the cell list).
struct ObGridCell {
    SInt32 row;
    SInt32 column;
};
static_assert(sizeof(ObGridCell) == 8);

// Orders ObDraw* items by the top (mode 1) or left (mode 2) of their bounds,
// in 16-bit arithmetic; descending when not ascending.
class ObDrawObjectComparator : public LComparator {
public:
    enum : SInt16 { kByTop = 1, kByLeft = 2 };
    ObDrawObjectComparator(SInt16 mode, bool ascending) : fMode(mode), fAscending(ascending) {}

    SInt32 Compare(const void* one, const void* two, UInt32 sizeOne, UInt32 sizeTwo) const override;
    Boolean IsEqualTo(const void* one, const void* two, UInt32 sizeOne, UInt32 sizeTwo) const override;
    LComparator* Clone() override { return new ObDrawObjectComparator(fMode, fAscending); }

private:
    SInt16 fMode;
    bool fAscending;
};
