// Alignment, distribution and grid placement of a list's objects.
#include "SClass/ObjectDrawing/ObAlign.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawList.h"

#include <algorithm>
#include <vector>

// A low and a high edge flag together stand for centres: cmd_AlignHorzCenters gives 0x2 | 0x40 |
// 0x80 = 0xC2. An unknown command gives 0, with which Align still runs both passes but moves each
// object by 0.
UInt32 AlignFlagsForCommand(SInt32 command)
{
    switch (command) {
    case cmd_AlignLeft: return AlignHorz | LeftFlag;
    case cmd_AlignRight: return AlignHorz | RightFlag;
    case cmd_AlignHorzCenters: return AlignHorz | LeftFlag | RightFlag;
    case cmd_DistributeHorz: return DistHorz | LeftFlag;
    case cmd_AlignTop: return AlignVert | TopFlag;
    case cmd_AlignBottom: return AlignVert | BotFlag;
    case cmd_AlignVertCenters: return AlignVert | BotFlag | TopFlag;
    case cmd_DistributeVert: return DistVert | TopFlag;
    case cmd_AlignToGrid: return AlignGrid;
    case cmd_DistributeToGrid: return DistGrid;
    default: return 0;
    }
}

// The arguments point at list items that are themselves ObDraw pointers, hence the double
// indirection. The 16-bit difference orders two objects correctly as long as their edges lie no
// more than 32767 apart. A mode other than the two known ones makes all objects equal.
SInt32 ObDrawObjectComparator::Compare(const void* one, const void* two, UInt32, UInt32) const
{
    const Rect a = (*static_cast<ObDraw* const*>(one))->GetBounds();
    const Rect b = (*static_cast<ObDraw* const*>(two))->GetBounds();
    SInt16 d = 0;
    if (fMode == kByTop)
        d = static_cast<SInt16>(a.top - b.top);
    else if (fMode == kByLeft)
        d = static_cast<SInt16>(a.left - b.left);
    if (!fAscending) d = static_cast<SInt16>(-d);
    return d;
}

// Equal means the same top or left edge, not the same object: two objects that start at the same
// left are equal in kByLeft mode.
Boolean ObDrawObjectComparator::IsEqualTo(const void* one, const void* two, UInt32 sizeOne, UInt32 sizeTwo) const
{
    return Compare(one, two, sizeOne, sizeTwo) == 0;
}

namespace {

// Copies the pointers from the 1-based list into a 0-based vector, so object k of the vector is
// item k + 1 of the list. The objects themselves are not copied.
std::vector<ObDraw*> Objects(const ObDrawList& list)
{
    std::vector<ObDraw*> out;
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(list.GetCount()); ++i) out.push_back(list.At(i));
    return out;
}

// One axis of an alignment: the vertical one works on tops and bottoms, the
// horizontal one on lefts and rights.
struct AlignAxis {
    bool vertical;
    UInt32 alignFlag, distFlag, loFlag, hiFlag;
    SInt16 mode;
    // The lowest low edge and the highest high edge over the whole list. Align measures them once,
    // before either pass moves an object.
    SInt32 minLo, maxHi;
    SInt16 sum;

    SInt32 Lo(const Rect& r) const { return vertical ? r.top : r.left; }
    SInt32 Hi(const Rect& r) const { return vertical ? r.bottom : r.right; }
    SInt32 Size(const Rect& r) const { return static_cast<SInt16>(Hi(r) - Lo(r)); }
    void Move(ObDraw* object, SInt16 d) const
    {
        if (vertical)
            object->Move(0, d);
        else
            object->Move(d, 0);
    }
};

// Moves the objects along one axis. Only the flags of that axis count, so the pass for the other
// axis leaves d at 0 throughout. The list must not be empty, since the first and last objects are
// read unconditionally; Align has already turned away lists of fewer than two.
void AlignPass(const ObDrawList& list, const AlignAxis& axis, UInt32 flags, bool option)
{
    // A copy is sorted, so the order of the caller's list does not change.
    ObDrawList sorted(list);
    sorted.SetComparator(new ObDrawObjectComparator(axis.mode, true), true);
    sorted.Sort();
    const std::vector<ObDraw*> objects = Objects(sorted);
    const SInt32 n = static_cast<SInt32>(objects.size());
    // The first and last bounds are taken before the loop, because the loop moves those objects
    // too and the spans must come from the old positions.
    const Rect F = objects.front()->GetAlignmentBounds(option);
    const Rect L = objects.back()->GetAlignmentBounds(option);
    const SInt32 span = axis.maxHi - axis.minLo;
    // With minLo 10 and maxHi 110 the centre is 60. An object from 30 to 50 has its middle at 40
    // and so moves by 20.
    const SInt32 centre = axis.minLo + span / 2;
    const SInt32 firstCentre = axis.Lo(F) + axis.Size(F) / 2;
    const SInt32 spanMids = (axis.Lo(L) + axis.Hi(L)) / 2 - (axis.Lo(F) + axis.Hi(F)) / 2;
    const SInt32 spanLos = axis.Lo(L) - axis.Lo(F);
    const SInt32 spanHis = axis.Hi(L) - axis.Hi(F);
    const bool lo = (flags & axis.loFlag) != 0;
    const bool hi = (flags & axis.hiFlag) != 0;
    SInt32 pos = axis.minLo;
    for (SInt32 i = 0; i < n; ++i) {
        ObDraw* object = objects[static_cast<size_t>(i)];
        const Rect r = object->GetAlignmentBounds(option);
        SInt32 d = 0;
        if (flags & axis.alignFlag) {
            if (lo && hi)
                d = centre - (axis.Lo(r) + axis.Size(r) / 2);
            else if (lo)
                d = axis.minLo - axis.Lo(r);
            else if (hi)
                d = axis.maxHi - axis.Hi(r);
            else {
                // An align flag with neither edge flag packs the objects from minLo on, each
                // overlapping the one before by one pixel. With sizes 20 and 30 from 0, the second
                // starts at 19.
                d = pos - axis.Lo(r);
                pos += axis.Size(r) - 1;
            }
        } else if (flags & axis.distFlag) {
            if (axis.sum > span) {
                // They do not fit into their span: stacked edge to edge.
                d = pos - axis.Lo(r);
                // Three objects of size 40 in a span of 100 add up to 120, so they start at 0, 40
                // and 80 from minLo and the last one ends beyond the old span.
                pos += axis.Size(r);
            } else if (n <= 2) {
                // One or two objects have nothing between them to space out, so they stay.
                d = 0;
            } else {
                // f runs from 0 for the first object to 1 for the last, and n is at least 3 here,
                // so the divisor is not 0. Lefts of 0, 10 and 100 give spanLos 100; the middle
                // object has f = 0.5 and moves by 50 - 10 = 40. The high edge case counts back
                // from maxHi instead, and the centre case runs from the first object's middle.
                const float f = static_cast<float>(i) / static_cast<float>(n - 1);
                if (lo && hi)
                    d = static_cast<SInt32>(static_cast<float>(firstCentre) + f * static_cast<float>(spanMids) -
                                            static_cast<float>(axis.Lo(r) + axis.Size(r) / 2));
                else if (lo)
                    d = static_cast<SInt32>(static_cast<float>(axis.minLo) + f * static_cast<float>(spanLos) -
                                            static_cast<float>(axis.Lo(r)));
                else if (hi)
                    d = static_cast<SInt32>((static_cast<double>(f) - 1.0) * spanHis + axis.maxHi - axis.Hi(r));
                else {
                    d = pos - axis.Lo(r);
                    // Without an edge flag the gaps are made equal rather than the edges or
                    // centres. The division drops the remainder: four objects of size 15 in a span
                    // of 100 leave 40 / 3 = 13 per gap, so the last one ends at 99.
                    pos += axis.Size(r) + (span - axis.sum) / (n - 1);
                }
            }
        }
        // d was computed in 32 bits and is narrowed here to the 16-bit distance that Move is
        // given.
        axis.Move(object, static_cast<SInt16>(d));
    }
}

// Looks at the first upTo items only, so while cells are still being handed out the caller passes
// the number assigned so far, and 0 finds nothing taken. Items count from 1, so the default except
// of -1 skips none.
bool CellTaken(const LArray& cells, SInt32 upTo, SInt32 row, SInt32 column, SInt32 except = -1)
{
    for (SInt32 i = 1; i <= upTo; ++i) {
        if (i == except) continue;
        ObGridCell c;
        cells.FetchItemAt(i, &c);
        if (c.row == row && c.column == column) return true;
    }
    return false;
}

}  // namespace

void ObDrawList::Align(SInt32 command)
{
    // The option key, read when the command runs, is passed on to GetAlignmentBounds and so can
    // change the bounds that objects are aligned by.
    const bool option = (EventPumpService::Get().Modifiers() & optionKey) != 0;
    Align(AlignFlagsForCommand(command), option);
}

void ObDrawList::Align(UInt32 flags, bool option)
{
    if (GetCount() < 2) return;
    // The grid flags win over all others, and AlignGrid wins over DistGrid when both are set.
    if (flags & (AlignGrid | DistGrid)) {
        AlignToGrid((flags & AlignGrid) ? 1 : 0, option);
        return;
    }
    // The start values lie outside the expected coordinates, so the first object replaces them.
    // The extents are right for coordinates within -32000 to 32000.
    SInt32 minLeft = 32000, maxRight = -32000, minTop = 32000, maxBottom = -32000;
    SInt16 sumH = 0, sumW = 0;
    for (ObDraw* object : Objects(*this)) {
        const Rect r = object->GetAlignmentBounds(option);
        minLeft = std::min<SInt32>(minLeft, r.left);
        maxRight = std::max<SInt32>(maxRight, r.right);
        minTop = std::min<SInt32>(minTop, r.top);
        maxBottom = std::max<SInt32>(maxBottom, r.bottom);
        sumH = static_cast<SInt16>(sumH + (r.bottom - r.top));
        sumW = static_cast<SInt16>(sumW + (r.right - r.left));
    }
    const AlignAxis vertical{true, AlignVert, DistVert, TopFlag, BotFlag, ObDrawObjectComparator::kByTop,
                             minTop, maxBottom, sumH};
    const AlignAxis horizontal{false, AlignHorz, DistHorz, LeftFlag, RightFlag, ObDrawObjectComparator::kByLeft,
                               minLeft, maxRight, sumW};
    // The vertical pass moves objects by 0 horizontally, so the left and right extents measured
    // above still hold for the second pass.
    AlignPass(*this, vertical, flags, option);
    AlignPass(*this, horizontal, flags, option);
}

// Renumbers the cells so that each row and column index below the new extents is in use. With no
// cells at all both extents fall to 0; with at least one cell they stay at 1 or more, which lets
// the callers divide by them.
void ObDrawList::RemoveEmptyRowsAndColumns(LArray& cells, SInt32& rows, SInt32& columns)
{
    const SInt32 n = static_cast<SInt32>(cells.GetCount());
    auto squeeze = [&](SInt32& extent, SInt32 ObGridCell::*field) {
        // Going from the top index down keeps the lower indexes valid while higher ones shift.
        // Rows 0, 2, 2 with an extent of 4: 3 is unused, 2 is used, 1 is unused and turns each 2
        // into 1, leaving 0, 1, 1 and an extent of 2.
        for (SInt32 index = extent - 1; index >= 0; --index) {
            bool used = false;
            for (SInt32 i = 1; i <= n && !used; ++i) {
                ObGridCell c;
                cells.FetchItemAt(i, &c);
                used = c.*field == index;
            }
            if (used) continue;
            for (SInt32 i = 1; i <= n; ++i) {
                ObGridCell c;
                cells.FetchItemAt(i, &c);
                if (c.*field > index) {
                    --(c.*field);
                    cells.SetItemAt(i, &c);
                }
            }
            --extent;
        }
    };
    squeeze(rows, &ObGridCell::row);
    squeeze(columns, &ObGridCell::column);
}

// Gives each object its own cell, with item k + 1 of cells belonging to object k of the list. It
// starts from n rows by n columns, so a free cell is left for every object, and then shrinks that
// grid.
void ObDrawList::AssignToOptimalGrid(LArray& cells, SInt32& rows, SInt32& columns)
{
    cells.RemoveAllItemsAfter(0);
    const std::vector<ObDraw*> objects = Objects(*this);
    const SInt32 n = static_cast<SInt32>(objects.size());
    rows = columns = n;
    // No objects, no grid (and no cell size to divide by).
    if (n == 0) return;
    const Rect B = BoundingRect(false);
    const SInt32 width = B.right - B.left, height = B.bottom - B.top;

    // Whole-pixel cell sizes: a width of 90 with three columns gives 30, with column centres at
    // 15, 45 and 75. An object centred at 40 is nearest to column 1.
    SInt32 cw = width / columns, ch = height / rows;
    for (SInt32 k = 0; k < n; ++k) {
        const Rect b = objects[static_cast<size_t>(k)]->GetBounds();
        const SInt32 ch0 = (b.left + b.right) / 2, cv0 = (b.top + b.bottom) / 2;
        ObGridCell best{0, 0};
        SInt64 bestD = -1;
        for (SInt32 column = 0; column < columns; ++column)
            for (SInt32 row = 0; row < rows; ++row) {
                if (CellTaken(cells, k, row, column)) continue;
                // The squares are taken in 64 bits, because a distance of 65535 squared does not
                // fit into 32.
                const SInt64 dx = B.left + column * cw + cw / 2 - ch0;
                const SInt64 dy = B.top + row * ch + ch / 2 - cv0;
                const SInt64 d = dx * dx + dy * dy;
                // A strict comparison keeps the first cell found on a tie, which is the one in the
                // lower column and, within it, the lower row. Objects earlier in the list choose
                // first.
                if (bestD < 0 || d < bestD) {
                    bestD = d;
                    best = ObGridCell{row, column};
                }
            }
        cells.AddItem(&best);
    }
    RemoveEmptyRowsAndColumns(cells, rows, columns);

    // Compaction: objects move up, then left, into free cells that their
    // bounds reach into, until a whole cycle moves nothing.
    for (bool movedInCycle = true; movedInCycle;) {
        // The loop ends because every move lowers one row or column index and squeezing only
        // lowers them further, while none goes below 0.
        movedInCycle = false;
        for (int pass = 0; pass < 2; ++pass) {
            const bool upward = pass == 0;
            for (bool restart = true; restart;) {
                restart = false;
                for (SInt32 k = 0; k < n; ++k) {
                    // Recomputed for each object, since a move may have removed a row or column
                    // and so made the remaining cells larger.
                    cw = width / columns;
                    ch = height / rows;
                    ObGridCell c;
                    cells.FetchItemAt(k + 1, &c);
                    const Rect b = objects[static_cast<size_t>(k)]->GetBounds();
                    const SInt32 x0 = B.left + c.column * cw, y0 = B.top + c.row * ch;
                    ObGridCell target = c;
                    // With height 100 and two rows, row 1 starts 50 below the top of the bounds.
                    // An object in it whose top is at 40 reaches into row 0 and moves there if
                    // that cell is free.
                    if (upward && c.row > 0 && b.top < y0)
                        --target.row;
                    else if (!upward && c.column > 0 && b.left < x0)
                        --target.column;
                    else
                        continue;
                    if (CellTaken(cells, n, target.row, target.column, k + 1)) continue;
                    cells.SetItemAt(k + 1, &target);
                    RemoveEmptyRowsAndColumns(cells, rows, columns);
                    // After a move the grid may have changed for every object, so the scan starts
                    // again from the first one.
                    movedInCycle = restart = true;
                    break;
                }
            }
        }
    }
}

// A nonzero packed value makes cells just large enough for their largest object; 0 also spreads
// them over the list's bounding rect.
void ObDrawList::AlignToGrid(UInt32 packed, bool option)
{
    LArray cells(sizeof(ObGridCell));
    SInt32 rows = 0, columns = 0;
    AssignToOptimalGrid(cells, rows, columns);
    if (rows <= 0 || columns <= 0) return;
    const std::vector<ObDraw*> objects = Objects(*this);
    std::vector<SInt32> rowH(static_cast<size_t>(rows), 0), colW(static_cast<size_t>(columns), 0);
    for (size_t k = 0; k < objects.size(); ++k) {
        ObGridCell c;
        cells.FetchItemAt(static_cast<ArrayIndexT>(k + 1), &c);
        const Rect r = objects[k]->GetAlignmentBounds(option);
        rowH[static_cast<size_t>(c.row)] = std::max<SInt32>(rowH[static_cast<size_t>(c.row)], r.bottom - r.top);
        colW[static_cast<size_t>(c.column)] =
            std::max<SInt32>(colW[static_cast<size_t>(c.column)], r.right - r.left);
    }
    // Running sums turn sizes into end positions: heights 20, 30 and 10 become 20, 50 and 60.
    for (size_t i = 1; i < rowH.size(); ++i) rowH[i] += rowH[i - 1];
    for (size_t j = 1; j < colW.size(); ++j) colW[j] += colW[j - 1];
    if (packed == 0) {
        // Measured before any object moves. The space left over is divided with the remainder
        // dropped, and is negative when the cells together exceed the bounding rect.
        const Rect B = BoundingRect(false);
        const SInt32 extraW = ((B.right - B.left) - colW.back()) / columns;
        const SInt32 extraH = ((B.bottom - B.top) - rowH.back()) / rows;
        for (size_t j = 1; j < colW.size(); ++j) colW[j] += static_cast<SInt32>(j) * extraW;
        for (size_t i = 1; i < rowH.size(); ++i) rowH[i] += static_cast<SInt32>(i) * extraH;
    }
    // The grid starts at the view origin: each object's top-left corner
    // goes to its cell's top-left corner.
    for (size_t k = 0; k < objects.size(); ++k) {
        ObGridCell c;
        cells.FetchItemAt(static_cast<ArrayIndexT>(k + 1), &c);
        const Rect r = objects[k]->GetAlignmentBounds(option);
        // A cell starts where the one before it ends, and the first one starts at 0.
        const SInt32 x = c.column > 0 ? colW[static_cast<size_t>(c.column - 1)] : 0;
        const SInt32 y = c.row > 0 ? rowH[static_cast<size_t>(c.row - 1)] : 0;
        objects[k]->Move(static_cast<SInt16>(x - r.left), static_cast<SInt16>(y - r.top));
    }
}
