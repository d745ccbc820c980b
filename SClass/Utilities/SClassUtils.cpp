/*
 * Copies font settings between a record and a dialog's panes, each found by its offset from the
 * base ID. InstallFontSpecs and ExtractFontSpecs must agree on these offsets and on the menu item
 * numbers. A round trip is not exact, because some values share a menu item.
 */
#include "SClass/Utilities/SClassUtils.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/Fonts.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

SPopupMenu* FontSpecsPopup(LWindow* inWindow, unsigned long inID)
{
    // dynamic_cast turns both a missing pane and one of another class into null, which the callers
    // take as a skip.
    return inWindow != nullptr ? dynamic_cast<SPopupMenu*>(inWindow->FindPaneByID(static_cast<PaneIDT>(inID))) : nullptr;
}

SPopUpPalette* FontSpecsPalette(LWindow* inWindow, unsigned long inID)
{
    return inWindow != nullptr ? dynamic_cast<SPopUpPalette*>(inWindow->FindPaneByID(static_cast<PaneIDT>(inID)))
                               : nullptr;
}

}  // namespace

void InstallFontSpecs(LWindow* inWindow, TextTraitsRecord inTraits, unsigned long inBaseID)
{
    if (SPopupMenu* font = FontSpecsPopup(inWindow, inBaseID))
        font->SetStringValue(SString(inTraits.fontName));
    if (SPopupMenu* size = FontSpecsPopup(inWindow, inBaseID + 1))
        size->SetStringValue(SString(static_cast<SInt32>(inTraits.size)));
    // -1 selects item 2, 1 selects item 3 and every other value item 1.
    if (SPopupMenu* just = FontSpecsPopup(inWindow, inBaseID + 2))
        just->SetValue(inTraits.justification == -1 ? 2 : (inTraits.justification == 1 ? 3 : 1));
    if (SPopUpPalette* color = FontSpecsPalette(inWindow, inBaseID + 3))
        color->SetColor(inTraits.color);
    // Style 0 is item 1; styles from 3 up share item 4, so style 5 reads back as 3.
    if (SPopupMenu* style = FontSpecsPopup(inWindow, inBaseID + 4))
        style->SetValue(std::min<SInt32>(inTraits.style + 1, 4));
}

void ExtractFontSpecs(LWindow* inWindow, TextTraitsRecord& outTraits, unsigned long inBaseID)
{
    try {
        if (SPopupMenu* style = FontSpecsPopup(inWindow, inBaseID + 4))
            outTraits.style = static_cast<SInt16>(style->GetValue() - 1);
        if (SPopupMenu* font = FontSpecsPopup(inWindow, inBaseID)) {
            SString name;
            font->GetStringValue(name);
            const SInt32 n = std::min<SInt32>(name.Length(), 255);
            // A Pascal string: the length byte comes first, hence the cap of 255.
            outTraits.fontName[0] = static_cast<unsigned char>(n);
            std::memcpy(outTraits.fontName + 1, name.Data(), static_cast<size_t>(n));
            SInt16 number = 0;
            GetFNum(outTraits.fontName, &number);
            outTraits.fontNumber = number;
        }
        if (SPopupMenu* size = FontSpecsPopup(inWindow, inBaseID + 1)) {
            SString text;
            size->GetStringValue(text);
            outTraits.size = static_cast<SInt16>(std::atoi(std::string(text.Data(), size_t(text.Length())).c_str()));
        }
        if (SPopupMenu* just = FontSpecsPopup(inWindow, inBaseID + 2)) {
            const SInt32 v = just->GetValue();
            // Item 1 reads back as -2, so a record installed with 0 returns with -2; both show as
            // item 1.
            outTraits.justification = static_cast<SInt16>(v == 2 ? -1 : (v == 3 ? 1 : (v == 1 ? -2 : 0)));
        }
        if (SPopUpPalette* color = FontSpecsPalette(inWindow, inBaseID + 3))
            outTraits.color = color->GetColor();
        // Skipped when a read above throws, so mode then keeps its old value.
        outTraits.mode = 1;
    } catch (...) {
    }
}
