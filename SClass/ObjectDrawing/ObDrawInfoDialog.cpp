// The information dialog of drawing objects: fill and line colours, line
// width, arrow, dash, arrow-head size and the text style of the object.
#include "SClass/ObjectDrawing/ObDrawInfoDialog.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/SClassUtils.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <memory>

namespace {

// The failed checks of the dialog name its layout's source.
constexpr const char* kObInfoDlogSource = "SClass/ObjectDrawing/ObDraw.dlog";
// The first ID of the font panes, handed to InstallFontSpecs and ExtractFontSpecs. The message
// loop in DoInfoDlog spells out 'ObF0' to 'ObF4' itself, so a change here needs the same change
// there.
constexpr unsigned long kObInfoFontPanes = 'ObF0';
constexpr SInt16 kObInfoHelpIndex = 40;

// Arrow heads grow with the line that carries them.
constexpr double kObArrowRadiusFactor[9] = {1.0, 1.0, 1.15, 1.3, 1.5, 1.65, 1.85, 2.05, 2.25};

// Gives null for a missing window, a missing pane and a pane of another class alike, so callers
// need just one test before they use the result.
template <class T>
T* ObInfoPane(LWindow* window, PaneIDT id)
{
    return window != nullptr ? dynamic_cast<T*>(window->FindPaneByID(id)) : nullptr;
}

// A missing field reads as 0. A spread of 0 matches no preset, so in DoInfoDlog an object with
// arrows and no spread field ends up as custom.
SInt32 ObInfoFieldNumber(LEditField* field) { return field != nullptr ? field->GetValue() : 0; }

// Puts the preset's values for the width into the arrow fields; the custom
// preset leaves them as typed.
void ObInfoShowPreset(LEditField* size, LEditField* spread, ObArrowPreset preset, SInt32 width)
{
    SInt32 s = 0, p = 0;
    if (!ArrowPresetValues(preset, width, s, p)) return;
    if (size != nullptr) size->SetValue(s);
    if (spread != nullptr) spread->SetValue(p);
}

ObArrowPreset ObInfoPresetOfRadio(PaneIDT id)
{
    switch (id) {
        case 'ArSm': return kObArrowSmall;
        case 'ArLg': return kObArrowLarge;
        case 'ArCs': return kObArrowCustom;
        default: return kObArrowMedium;
    }
}

// Indexed by ObArrowPreset, so the order must follow the enum's values: kObArrowLarge is 2 and
// picks 'ArLg'.
constexpr PaneIDT kObInfoPresetRadios[4] = {'ArSm', 'ArMd', 'ArLg', 'ArCs'};

}  // namespace

// ---- pop-up values -----------------------------------------------------------------------

long LineWidthToPopupVal(unsigned char width)
{
    switch (width) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 4: return 4;
        case 6: return 5;
        case 8: return 6;
        // A width the pop-up does not offer, such as 3, comes back from PopupToWidth as 1 once it
        // has been shown here.
        default: return 2;
    }
}

unsigned char PopupToWidth(long item)
{
    switch (item) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        case 4: return 4;
        case 5: return 6;
        case 6: return 8;
        default: return 1;
    }
}

long LineArrowToPopupVal(unsigned char arrow) { return arrow; }
unsigned char PopupToArrow(long item) { return static_cast<unsigned char>(item); }

// Patterns between the stored values round up to the next one: 5 shows as item 4, which
// PopupToPattern stores as 7, and 2 shows as item 3, which stores 3.
long LinePatternToPopupVal(unsigned char pattern)
{
    if (pattern == 0) return 1;
    if (pattern == 1) return 2;
    if (pattern <= 3) return 3;
    if (pattern <= 7) return 4;
    return 5;
}

unsigned char PopupToPattern(long item)
{
    switch (item) {
        case 2: return 1;
        case 3: return 3;
        case 4: return 7;
        case 5: return 15;
        default: return 0;
    }
}

double ArrowRadiusFactor(SInt32 width)
{
    // A stored width beyond the offered ones must not read past the table.
    return kObArrowRadiusFactor[std::clamp<SInt32>(width, 0, 8)];
}

// The size is cut to a whole number, not rounded. At width 4 the factor is 1.5, so the medium
// preset gives 15.0 * 1.5 = 22.5, stored as 22, with spread 40. The custom preset leaves both
// outputs untouched.
bool ArrowPresetValues(ObArrowPreset preset, SInt32 width, SInt32& size, SInt32& spread)
{
    const double f = ArrowRadiusFactor(width);
    switch (preset) {
        case kObArrowSmall: size = static_cast<SInt32>(10.0 * f); spread = 35; return true;
        case kObArrowMedium: size = static_cast<SInt32>(15.0 * f); spread = 40; return true;
        case kObArrowLarge: size = static_cast<SInt32>(20.0 * f); spread = 40; return true;
        default: return false;
    }
}

// ---- the dialog --------------------------------------------------------------------------

SInt32 ObDraw::DoInfoDlog(SInt32 dialogID)
{
    // With this preference on, the view's own dialog takes over and dialogID is not used. An
    // object without a view then returns 0.
    if (PreferencesService::Get().PreferenceOn(nullptr, "LE_UseMultiItemUI"))
        return fView != nullptr && fView->DoMultiItemInfoDLog() ? 1 : 0;

    // The window is filled before it shows; a layout without its window or
    // swatches ends here with nothing shown and nothing changed.
    std::unique_ptr<LWindow> built;
    // An LException while building is turned into an empty pointer, so both ways of failing meet
    // in the one check below. Until the handler takes the window over, built deletes it on any
    // early exit.
    try {
        built.reset(LWindow::CreateWindow(static_cast<ResIDT>(dialogID), nullptr));
    } catch (const LException&) {
        built.reset();
    }
    if (!built) AssertionFailed("window", kObInfoDlogSource, 43);
    LWindow* window = built.get();

    auto* fillSwatch = ObInfoPane<SPopUpColorPalette>(window, 'FPop');
    // The swatches are required, unlike the other panes: they are used here and again under 'Okay'
    // without a further null test.
    if (fillSwatch == nullptr) AssertionFailed("fillColorSwatch", kObInfoDlogSource, 45);
    fillSwatch->SetColor(GetFillColor());
    auto* penSwatch = ObInfoPane<SPopUpColorPalette>(window, 'PPop');
    if (penSwatch == nullptr) AssertionFailed("penColorSwatch", kObInfoDlogSource, 49);
    penSwatch->SetColor(GetLineColor());

    // The height is read because the call returns it, but the dialog has a single width pop-up and
    // does not show it.
    UInt8 width = 0, height = 0, arrow = 0, pattern = 0;
    GetLineAttributes(GetLineStyle(), width, height, arrow, pattern);
    auto* widthPopup = ObInfoPane<SPopupMenu>(window, 'Wght');
    auto* arrowPopup = ObInfoPane<SPopupMenu>(window, 'Arro');
    auto* dashPopup = ObInfoPane<SPopupMenu>(window, 'Dash');
    if (widthPopup != nullptr) widthPopup->SetValue(LineWidthToPopupVal(width));
    if (arrowPopup != nullptr) arrowPopup->SetValue(LineArrowToPopupVal(arrow));
    if (dashPopup != nullptr) dashPopup->SetValue(LinePatternToPopupVal(pattern));

    // This copy stays as it is while the dialog runs. Each later read of the font panes starts
    // from it in a record of its own.
    TextTraitsRecord traits = GetTextTraits();
    SetFontSpecs(window, traits);
    SetCaptionsFontSpecs(window, traits);
    // Must come before the size and spread fields are read below, because ObLine's version fills
    // them from the object and the preset is worked out from those numbers.
    EnableInfoPanes(window);

    auto* sizeField = ObInfoPane<LEditField>(window, 'ArSz');
    auto* spreadField = ObInfoPane<LEditField>(window, 'ArSp');
    auto* radioGroup = ObInfoPane<LRadioGroupView>(window, 'ArHd');
    LView* customArea = ObInfoPane<LView>(window, 'CusV');
    ObArrowPreset preset = kObArrowMedium;
    if (sizeField != nullptr) {
        const double f = ArrowRadiusFactor(width);
        const SInt32 s = ObInfoFieldNumber(sizeField), p = ObInfoFieldNumber(spreadField);
        // An arrow value of 1 or less means no arrow head, so whatever the fields hold is replaced
        // by the medium preset as a starting point.
        if (arrow <= 1) {
            ObInfoShowPreset(sizeField, spreadField, kObArrowMedium, width);
            preset = kObArrowMedium;
        } else if (s == 10.0 * f && p == 35) {
            preset = kObArrowSmall;
        } else if (p == 40 && s == 15.0 * f) {
            preset = kObArrowMedium;
        } else if (s == 20.0 * f && p == 40) {
            preset = kObArrowLarge;
        } else {
            preset = kObArrowCustom;
        }
        // Turned on before lastRadio is taken below, so that the starting choice is not mistaken
        // for a new one in the loop.
        if (auto* radio = ObInfoPane<LControl>(window, kObInfoPresetRadios[preset])) radio->SetValue(1);
    }

    // release() hands the window to the handler. The pane pointers fetched above are used until
    // the function returns, so the handler has to live as long as the loop.
    StDialogHandler handler(built.release(), GetApplication());
    PaneIDT lastRadio = radioGroup != nullptr ? radioGroup->GetCurrentRadioID() : PaneIDT_Undefined;
    // No width from PopupToWidth is negative, so the first call of followWidth reports a change
    // and sets the fields before the dialog first waits for input.
    SInt32 lastWidth = -1;
    auto currentWidth = [widthPopup]() -> SInt32 {
        return widthPopup != nullptr ? PopupToWidth(widthPopup->GetValue()) : 1;
    };
    // The arrow follows the width the pop-up shows from the start.
    auto followWidth = [&]() -> bool {
        const SInt32 w = currentWidth();
        if (w == lastWidth) return false;
        lastWidth = w;
        // Going from width 1 to 4 with the medium preset changes the size from 15 to 22. With the
        // custom preset the typed numbers stay.
        if (sizeField != nullptr) ObInfoShowPreset(sizeField, spreadField, preset, w);
        return true;
    };

    for (;;) {
        // Worked out again on each pass, so a choice made in the last message takes effect before
        // the next wait. Item 1 is the line without arrow heads, for which the radio buttons have
        // no use.
        EnDisable(radioGroup, arrowPopup != nullptr && arrowPopup->GetValue() > 1);
        EnDisable(customArea, preset == kObArrowCustom);
        // This cannot loop forever: followWidth has stored the new width, so the next pass finds
        // it unchanged and goes on to DoDialog.
        if (followWidth()) continue;

        MessageT message = handler.DoDialog();
        const PaneIDT radio = radioGroup != nullptr ? radioGroup->GetCurrentRadioID() : PaneIDT_Undefined;
        // A radio button may change without a message of its own. Comparing with the last known
        // button turns such a change into that button's message.
        if (message == msg_Nothing && radio != lastRadio) message = radio;
        // The button a choice turns off speaks last; the one now on counts.
        if (radioGroup != nullptr && std::find(std::begin(kObInfoPresetRadios), std::end(kObInfoPresetRadios),
                                               message) != std::end(kObInfoPresetRadios))
            message = radio;
        lastRadio = radio;
        if (followWidth()) continue;

        switch (message) {
            case 'ArSm':
            case 'ArMd':
            case 'ArLg':
                preset = ObInfoPresetOfRadio(message);
                // lastWidth is current here, because followWidth has just compared it with the
                // pop-up.
                ObInfoShowPreset(sizeField, spreadField, preset, lastWidth);
                break;
            // The fields keep the numbers of the preset before, as a start for typing. The top of
            // the loop then enables the custom area.
            case 'ArCs': preset = kObArrowCustom; break;
            case 'ObF0':
            case 'ObF1':
            case 'ObF2':
            case 'ObF3':
            // Only the sample caption changes here. The object gets its new text traits under
            // 'Okay', so cancelling needs no undo.
            case 'ObF4': {
                TextTraitsRecord chosen = traits;
                ReadFontSpecs(handler.GetDialog(), chosen);
                SetCaptionsFontSpecs(handler.GetDialog(), chosen);
                break;
            }
            case 'Help': LaunchHelpUrl(kObInfoHelpIndex); break;
            // No setter of the object has run before this point, so it keeps its old values.
            case 'Cncl': return 0;
            case 'Okay': {
                SetFillColor(fillSwatch->GetColor());
                SetLineColor(penSwatch->GetColor());
                // The one width is stored as both width and height of the line. A missing pop-up
                // stores 1 for its attribute.
                const UInt8 newWidth = widthPopup != nullptr ? PopupToWidth(widthPopup->GetValue()) : 1;
                const UInt8 newArrow = arrowPopup != nullptr ? PopupToArrow(arrowPopup->GetValue()) : 1;
                const UInt8 newPattern = dashPopup != nullptr ? PopupToPattern(dashPopup->GetValue()) : 1;
                ::SetLineAttributes(fLineStyle, newWidth, newWidth, newArrow, newPattern);
                // Presets and custom values take the same way out: a preset has already put its
                // numbers into the fields, so only the fields are read.
                if (sizeField != nullptr) {
                    SInt32 v = sizeField->GetValue();
                    SetAttribute(kObAttrArrowSize, &v);
                }
                if (spreadField != nullptr) {
                    SInt32 v = spreadField->GetValue();
                    SetAttribute(kObAttrArrowSpread, &v);
                }
                TextTraitsRecord chosen = traits;
                ReadFontSpecs(handler.GetDialog(), chosen);
                SetTextTraits(chosen);
                if (fView != nullptr) fView->Refresh();
                return 1;
            }
            default: break;
        }
    }
}

void ObDraw::ReadFontSpecs(LWindow* window, TextTraitsRecord& traits)
{
    // The order matters: preferences go in first and the window's font panes second, so a trait
    // set by both ends with the pane's value.
    PreferencesService::Get().TextTraits(GetPrefsSource(), "LE_TextboxTraits", traits);
    ExtractFontSpecs(window, traits, kObInfoFontPanes);
}

void ObDraw::SetFontSpecs(LWindow* window, TextTraitsRecord traits)
{
    InstallFontSpecs(window, traits, kObInfoFontPanes);
}

void ObDraw::SetCaptionsFontSpecs(LWindow* window, TextTraitsRecord traits)
{
    if (auto* sample = ObInfoPane<SVarFontCaption>(window, 'Smpl')) sample->SetTextTraits(traits, true);
}

// Opens nothing and changes nothing. When DoInfoDlog hands over to this version, it returns 0, the
// same result as a cancelled dialog.
bool ObDrawView::DoMultiItemInfoDLog() { return false; }

// ---- the kinds' own panes ----------------------------------------------------------------

void ObLine::EnableInfoPanes(LWindow* window)
{
    ObDraw::EnableInfoPanes(window);
    if (auto* arrows = ObInfoPane<SPopupMenu>(window, 'Arro')) arrows->Enable();
    if (auto* dash = ObInfoPane<SPopupMenu>(window, 'Dash')) dash->Enable();
    // The values set here do more than show the line's arrow: DoInfoDlog reads them back to choose
    // the radio button that starts on.
    if (auto* size = ObInfoPane<LEditField>(window, 'ArSz')) {
        size->Enable();
        size->SetValue(GetArrowRadius());
    }
    if (auto* spread = ObInfoPane<LEditField>(window, 'ArSp')) {
        spread->Enable();
        spread->SetValue(GetArrowSpread());
    }
}

// A true ellipse gains just the dash pop-up on top of what ObDraw enables; its arrow panes are
// left as the base method leaves them.
void ObTrueEllipse::EnableInfoPanes(LWindow* window)
{
    ObDraw::EnableInfoPanes(window);
    if (auto* dash = ObInfoPane<SPopupMenu>(window, 'Dash')) dash->Enable();
}
