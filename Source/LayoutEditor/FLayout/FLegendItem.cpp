#include "Source/LayoutEditor/FLayout/FLegendItem.h"

#include <cstring>

namespace {

struct LegendOverlayStyle {
    const char* name;
    short penWidth;
    bool fill;
    short dashLength;
};

const LegendOverlayStyle kLegendOverlayStyles[] = {
    {"Line, 1 point", 1, false, 0},   {"Line, 2 points", 2, false, 0},   {"Line, 3 points", 3, false, 0},
    {"Dashed, 1 point", 1, false, 4}, {"Dashed, 2 points", 2, false, 4}, {"Dotted, 1 point", 1, false, 2},
    {"Filled", 1, true, 0},
};
constexpr long kLegendOverlayStyleCount = sizeof kLegendOverlayStyles / sizeof kLegendOverlayStyles[0];

void AppendLegendStyleItem(MenuRef inMenu, const char* inText)
{
    Str255 text;
    const size_t n = std::strlen(inText);
    text[0] = static_cast<UInt8>(n);
    std::memcpy(text + 1, inText, n);
    AppendMenuItemText(inMenu, text);
}

}  // namespace

long FLegendItem::CountStyles() { return kLegendOverlayStyleCount; }

void FLegendItem::SetUpStyleMenu(MenuRef& ioMenu, short inPenWidth, bool inFill, short inDashLength, long)
{
    if (ioMenu == nullptr) return;
    while (CountMenuItems(ioMenu) > 0) DeleteMenuItem(ioMenu, CountMenuItems(ioMenu));
    AppendLegendStyleItem(ioMenu, "Histogram Style");
    for (long i = 0; i < kLegendOverlayStyleCount; ++i) {
        const LegendOverlayStyle& s = kLegendOverlayStyles[i];
        AppendLegendStyleItem(ioMenu, s.name);
        // A filled histogram matches the fill style whatever its pen.
        const bool match = inFill ? s.fill : (!s.fill && s.penWidth == inPenWidth && s.dashLength == inDashLength);
        SetItemMark(ioMenu, static_cast<SInt16>(i + 2), match ? 0xA5 : 0);
    }
}

bool FLegendItem::SetValuesFromStyleMenu(long inIndex, short& outPenWidth, bool& outFill, short& outDashLength)
{
    if (inIndex < 1 || inIndex > kLegendOverlayStyleCount) return false;
    const LegendOverlayStyle& s = kLegendOverlayStyles[inIndex - 1];
    outPenWidth = s.penWidth;
    outFill = s.fill;
    outDashLength = s.dashLength;
    return true;
}
