/*
 * Runs the alignment dialog as a loop that alternates between AdjustFields and DoDialog until OK
 * or Cancel. AdjustFields reads the controls, settles conflicts between them, builds the alignment
 * word and stores the choices in static fields. DlogLoop sets the controls from those fields at
 * the start, which is how choices carry over from one dialog object to the next. The controls are
 * looked up by pane ID on each use, and a failed lookup is reported through AssertionFailed.
 */
#include "SClass/ObjectDrawing/SAlignmentDlog.h"

#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LGroupBox.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObAlign.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"

namespace {

constexpr const char* kAlignDlogSource = "SClass/ObjectDrawing/SAlignmentDlog";
constexpr SInt16 kAlignDlogHelpIndex = 41;

// The control of the window, or the failed check named by text.
template <class T>
T* AlignDlogPane(LWindow* window, PaneIDT id, const char* text, SInt32 line)
{
    // The cast also yields null for a pane of another type, so a wrong ID and a wrong class end in
    // the same failed check.
    T* pane = window != nullptr ? dynamic_cast<T*>(window->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(text, kAlignDlogSource, line);
    return pane;
}

// A macro, so that __LINE__ names the line of the lookup. It uses fWindow and therefore works only
// inside the dialog's methods.
#define ALIGN_PANE(T, id, text) AlignDlogPane<T>(fWindow, id, text, __LINE__)

bool AlignDlogOn(LControl* control) { return control->GetValue() != 0; }

}  // namespace

bool SAlignmentDlog::sLastAlternate = false;
PaneIDT SAlignmentDlog::sLastHAlignDist = 0;
PaneIDT SAlignmentDlog::sLastVAlignDist = 0;
PaneIDT SAlignmentDlog::sLastHAlignOption = 0;
PaneIDT SAlignmentDlog::sLastVAlignOption = 0;
PaneIDT SAlignmentDlog::sLastPositionType = 'PHoV';
PaneIDT SAlignmentDlog::sLastGridOption = 'GrdA';

// Repeats the initial values of the static fields above; the two must stay in step. An ID of 0
// means that no control is remembered.
void SAlignmentDlog::ResetRememberedChoices()
{
    sLastAlternate = false;
    sLastHAlignDist = sLastVAlignDist = sLastHAlignOption = sLastVAlignOption = 0;
    sLastPositionType = 'PHoV';
    sLastGridOption = 'GrdA';
}

// The handler links the window's controls to itself and shows the window.
SAlignmentDlog::SAlignmentDlog() : StDialogHandler(kAlignmentDialogID, GetApplication())
{
    fWindow = GetDialog();
}

SAlignmentDlog::SAlignmentDlog(LWindow* dialog) : StDialogHandler(dialog, GetApplication())
{
    fWindow = GetDialog();
}

bool SAlignmentDlog::DlogLoop(unsigned long& word, unsigned char& alternate)
{
    alternate = sLastAlternate ? 1 : 0;
    auto* alignH = ALIGN_PANE(LStdCheckBox, 'AHor', "alignHoriz");
    auto* alignV = ALIGN_PANE(LStdCheckBox, 'AVrt', "alignVert");
    auto* distH = ALIGN_PANE(LStdCheckBox, 'DHor', "distHoriz");
    auto* distV = ALIGN_PANE(LStdCheckBox, 'DVrt', "distVert");
    auto* altAlign = ALIGN_PANE(LStdCheckBox, 'AltA', "altAlign");
    altAlign->SetValue(alternate);

    // The defaults contain IDs of 0, which match no control and must be skipped before the lookup.
    for (PaneIDT box : {sLastHAlignDist, sLastVAlignDist})
        if (box != 0) ALIGN_PANE(LStdCheckBox, box, "box")->SetValue(1);
    for (PaneIDT button : {sLastHAlignOption, sLastVAlignOption, sLastPositionType, sLastGridOption})
        if (button != 0) ALIGN_PANE(LStdRadioButton, button, "button")->SetValue(1);

    AdjustFields(word);
    for (;;) {
        // The word handed back on OK is the one computed here, before DoDialog returned the
        // message; a change to a control enters it on the next pass.
        AdjustFields(word);
        const MessageT message = DoDialog();
        switch (message) {
            // Align and distribute of one direction exclude each other.
            case 'AHor': distH->SetValue(0); break;
            // Needed before the next AdjustFields: there align wins over distribute, so with
            // 'AHor' still on, the newly ticked 'DHor' would be cleared again.
            case 'DHor': alignH->SetValue(0); break;
            case 'AVrt': distV->SetValue(0); break;
            case 'DVrt': alignV->SetValue(0); break;
            case 'Help': LaunchHelpUrl(kAlignDlogHelpIndex); break;
            case 'Okay':
            case 'Cncl':
                // Cancel also passes here, so alternate and the remembered flag change in both
                // cases; only the return value tells them apart.
                alternate = AlignDlogOn(altAlign) ? 1 : 0;
                sLastAlternate = alternate != 0;
                return message == 'Okay';
            default: break;
        }
    }
}

void SAlignmentDlog::AdjustFields(unsigned long& word)
{
    auto* horiz = ALIGN_PANE(LRadioGroupView, 'Horz', "horiz");
    auto* vert = ALIGN_PANE(LRadioGroupView, 'Vert', "vert");
    auto* gridBox = ALIGN_PANE(LRadioGroupView, 'GBox', "gridBox");
    auto* vBox = ALIGN_PANE(LTextGroupBox, 'VBox', "vBox");
    auto* hBox = ALIGN_PANE(LTextGroupBox, 'HBox', "hBox");
    auto* right = ALIGN_PANE(LStdRadioButton, 'Righ', "right");
    auto* left = ALIGN_PANE(LStdRadioButton, 'Left', "left");
    auto* top = ALIGN_PANE(LStdRadioButton, 'Top ', "top");
    auto* bottom = ALIGN_PANE(LStdRadioButton, 'Bot ', "bottom");
    auto* centerH = ALIGN_PANE(LStdRadioButton, 'HCen', "centerH");
    auto* centerV = ALIGN_PANE(LStdRadioButton, 'VCen', "centerV");
    auto* width = ALIGN_PANE(LStdRadioButton, 'Widt', "width");
    auto* height = ALIGN_PANE(LStdRadioButton, 'High', "height");
    auto* useGrid = ALIGN_PANE(LStdRadioButton, 'PGrd', "useGrid");
    auto* alignGrid = ALIGN_PANE(LStdRadioButton, 'GrdA', "alignGrid");
    auto* alignH = ALIGN_PANE(LStdCheckBox, 'AHor', "alignHoriz");
    auto* alignV = ALIGN_PANE(LStdCheckBox, 'AVrt', "alignVert");
    auto* distH = ALIGN_PANE(LStdCheckBox, 'DHor', "distHoriz");
    auto* distV = ALIGN_PANE(LStdCheckBox, 'DVrt', "distVert");

    // These four values are read before any box is changed, and the steps below depend on them.
    const bool grid = AlignDlogOn(useGrid);
    const bool gridAlign = AlignDlogOn(alignGrid);
    const bool aV = AlignDlogOn(alignV);
    const bool aH = AlignDlogOn(alignH);

    EnDisable(gridBox, grid);
    EnDisable(hBox, !grid);
    EnDisable(vBox, !grid);

    // Distribute is cleared first and read again afterwards, so that dV is false whenever aV is
    // true, and dH whenever aH is. If both boxes of a direction are on, align stays and distribute
    // goes.
    if (grid || aV) distV->SetValue(0);
    if (grid || aH) distH->SetValue(0);
    const bool dV = AlignDlogOn(distV);
    const bool dH = AlignDlogOn(distH);
    if (grid || dV) alignV->SetValue(0);
    if (grid || dH) alignH->SetValue(0);

    EnDisable(vert, aV || dV);
    EnDisable(horiz, aH || dH);

    word = aH ? UInt32(AlignHorz) : (dH ? UInt32(DistHorz) : 0u);
    word += aV ? UInt32(AlignVert) : (dV ? UInt32(DistVert) : 0u);
    // An option counts only while its group is in use.
    auto chosen = [](LStdRadioButton* b) { return b->IsEnabled() && AlignDlogOn(b); };
    // Flags are added and not ORed, so none may go in twice; this relies on one button at most
    // being on in each group. 'AHor' with 'HCen' gives AlignHorz + RightFlag + LeftFlag. The
    // buttons 'Widt' and 'High' add nothing, leaving just the direction's own flag.
    if (chosen(right)) word += RightFlag;
    if (chosen(left)) word += LeftFlag;
    if (chosen(centerH)) word += RightFlag + LeftFlag;
    if (chosen(top)) word += TopFlag;
    if (chosen(bottom)) word += BotFlag;
    if (chosen(centerV)) word += TopFlag + BotFlag;
    // Grid placement replaces the whole word, including anything added above.
    if (grid) word = gridAlign ? AlignGrid : DistGrid;

    sLastHAlignDist = aH ? 'AHor' : (dH ? 'DHor' : 0);
    sLastVAlignDist = aV ? 'AVrt' : (dV ? 'DVrt' : 0);
    // Unlike chosen, this ignores whether a button is enabled, so an option is still remembered
    // while its group is out of use. With no button on, the earlier ID stays.
    for (LStdRadioButton* b : {right, left, centerH, width})
        if (AlignDlogOn(b)) sLastHAlignOption = b->GetPaneID();
    for (LStdRadioButton* b : {top, bottom, centerV, height})
        if (AlignDlogOn(b)) sLastVAlignOption = b->GetPaneID();
    sLastPositionType = grid ? 'PGrd' : 'PHoV';
    sLastGridOption = gridAlign ? 'GrdA' : 'GrdD';
}

// The dialog object lasts only for this call; word and alternate are written on Cancel too.
bool AskForAlignment(unsigned long& word, unsigned char& alternate)
{
    SAlignmentDlog dialog;
    return dialog.DlogLoop(word, alternate);
}
