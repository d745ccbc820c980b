/*
 * Holds the numeric rules of the wizard's graphics, free of drawing and of stored state. The heat
 * map asks for a last row and then a colour per value; the triangle computes one layout and places
 * each cell from it, so both must use the same layout.
 */
#include "Source/Data/Platforms/Compensation/CompWizGraphicsRules.h"

#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringTable.h"

#include <algorithm>
#include <cstring>

RGBColor CompWizHeatColour(double value)
{
    double v = value;
    if (!(v >= 0.5)) v = 0;  // NaN counts as nothing to show
    else if (v > 20) v = 19.5;
    else v -= 0.5;
    // Truncation gives whole steps of 1024: 10.5 becomes 10, then step 32, so green and blue are
    // 32767. At 19.5 the 64 steps make 65536, which is why the next line limits the value.
    const SInt64 step = static_cast<SInt64>(v * 3.2820513) * 1024;
    const UInt16 gb = static_cast<UInt16>(65535 - std::min<SInt64>(65535, step));
    return RGBColor{65535, gb, gb};
}

SInt32 CompWizHeatLastRow(const SStringTable& table)
{
    const SString* corner = table.GetCell(0, 0);
    if (corner == nullptr || corner->Length() != 3 || std::memcmp(corner->Data(), "SSM", 3) != 0) return 0;
    SInt32 last = table.GetNRows() - 1;
    const SString* first = table.GetCell(last, 0);
    // A table of 8 rows ending in Origin has last = 7, and the matrix ends at row 4.
    if (first != nullptr && first->Length() >= 6 && std::memcmp(first->Data(), "Origin", 6) == 0) last -= 3;
    return std::max<SInt32>(last, 0);
}

CompWizYByYLayout CompWizYByYGeometry(SInt32 n)
{
    CompWizYByYLayout l{};
    l.cell = n <= 5 ? 132 : 66;
    l.gap = n <= 5 ? 10 : 5;
    // There are n - 1 cells and n - 2 gaps per side plus a margin of 20: for n = 4, 396 + 20 + 20
    // = 436.
    const SInt32 base = l.cell * (n - 1) + l.gap * (n - 2) + 20;
    l.width = l.height = base;
    if (n == 2) {
        l.extra = l.cell + l.gap + 20;
        l.width += l.extra;
    } else if (n == 3) {
        l.extra = l.cell / 4;
        l.width += l.extra;
        l.height += l.extra;
    }
    return l;
}

Rect CompWizYByYCell(const CompWizYByYLayout& layout, SInt32 a, SInt32 b)
{
    const SInt32 top = a * (layout.cell + layout.gap);
    const SInt32 left = 20 + layout.extra + (b - 1) * (layout.cell + layout.gap);
    return Rect{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(top + layout.cell),
                static_cast<SInt16>(left + layout.cell)};
}

bool CompWizApplySpecMenuItem(SInt32 item, CompWizSpecOptions& o)
{
    switch (item) {
    case 3: o.showAll = !o.showAll; return true;
    case 4: o.showRange = !o.showRange; return true;
    case 6:
    case 7: {
        const bool laserFirst = item == 6;
        // Choosing the active order again switches sorting off; choosing the other one changes the
        // order and keeps sorting on.
        if (o.sortDetectors && o.sortLaserFirst == laserFirst) {
            o.sortDetectors = false;
        } else {
            o.sortDetectors = true;
            o.sortLaserFirst = laserFirst;
        }
        return true;
    }
    default: return false;
    }
}

SInt32 CompWizDetectorX(SInt32 areaLeft, SInt32 areaWidth, SInt32 d, SInt32 i)
{
    if (d <= 0) return areaLeft;
    // Half a slot is left free at each side. Width 100 with 4 detectors gives margin 12 and places
    // them at 12, 31, 50 and 69.
    const SInt32 margin = areaWidth / d / 2;
    const SInt32 w = areaWidth - 2 * margin;
    return areaLeft + margin + w * i / d;
}
