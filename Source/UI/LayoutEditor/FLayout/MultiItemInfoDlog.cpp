/*
 * Runs a modal dialog that shows and edits the attributes shared by several selected layout items.
 * Static tables pair attribute numbers with panes, and the pane vectors filled by GetPanes run
 * parallel to them, so an index into a table is also an index into its vector. Init asks the view
 * for the selection's common values and shows them, the loop in DoDlog keeps dependent panes
 * enabled or disabled, and Extract writes back what the user left definite. A mixed value shows as
 * a neutral setting that Extract skips, and panes for attributes the selection lacks are
 * remembered in fNotApplicable. GetPanes must run before Init, and Init before EnableFields or
 * Extract.
 */
#include "Source/UI/LayoutEditor/FLayout/MultiItemInfoDlog.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SCheckBox.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObDrawInfoDialog.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphSpecEditor.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// How the selected items hold an attribute's value.
enum class MIValueKind { kU8, kBool, kI16, kI32, kU32, kF32, kColor, kText };

// Holds one attribute value in whichever member its kind names. The view reads and writes through
// the bare address from Ptr, so the kind must match the type the view uses for that attribute. A
// mismatch would touch the wrong number of bytes and leave the named member unset.
struct MIValue {
    UInt8 u8 = 0;
    bool b = false;
    SInt16 i16 = 0;
    SInt32 i32 = 0;
    UInt32 u32 = 0;
    float f = 0;
    RGBColor c{};
    SString s;

    // The address stays valid only as long as this MIValue lives, so callers keep the value on the
    // stack across the view call.
    void* Ptr(MIValueKind k)
    {
        switch (k) {
            case MIValueKind::kU8: return &u8;
            case MIValueKind::kBool: return &b;
            case MIValueKind::kI16: return &i16;
            case MIValueKind::kI32: return &i32;
            case MIValueKind::kU32: return &u32;
            case MIValueKind::kF32: return &f;
            case MIValueKind::kColor: return &c;
            case MIValueKind::kText: return &s;
        }
        return nullptr;
    }
    // Text and colour kinds give 0, which lets ShowMenuAttribute call this before it knows whether
    // the entry is numeric.
    double Number(MIValueKind k) const
    {
        switch (k) {
            case MIValueKind::kU8: return u8;
            case MIValueKind::kBool: return b ? 1 : 0;
            case MIValueKind::kI16: return i16;
            case MIValueKind::kI32: return i32;
            case MIValueKind::kU32: return u32;
            case MIValueKind::kF32: return f;
            default: return 0;
        }
    }
    // Converts to the member's type and clamps the wider integers, so 40000 stored as kI16 becomes
    // 32767. The byte kind goes through SInt32 instead and wraps, so -1 is kept as 255.
    void SetNumber(MIValueKind k, double v)
    {
        switch (k) {
            case MIValueKind::kU8: u8 = UInt8(SInt32(v)); break;
            case MIValueKind::kBool: b = v != 0; break;
            case MIValueKind::kI16: i16 = SInt16(std::clamp(v, -32768.0, 32767.0)); break;
            case MIValueKind::kI32: i32 = SInt32(std::clamp(v, -2147483648.0, 2147483647.0)); break;
            case MIValueKind::kU32: u32 = UInt32(std::clamp(v, 0.0, 4294967295.0)); break;
            case MIValueKind::kF32: f = float(v); break;
            default: break;
        }
    }
};

// How a menu shows a value and gives one back.
enum class MIMenuConv { kWidth, kPattern, kArrow, kFont, kSize, kPlusOne, kJust, kParameter, kIndex, kLevels };

// Ties a checkbox to the attribute it edits. The member text is passed to FindRequiredPane along
// with the pane ID.
struct MICheck {
    SInt32 attribute;
    PaneIDT pane;
    const char* member;
};
// In the order the dialog reads and writes them.
constexpr MICheck kMIChecks[] = {
    {28, 'GSmo', "smooth"},         {29, 'GRes', "highRes"},        {31, 'GOut', "outlier"},
    {15, 'RowH', "gridRowHeaders"}, {16, 'ColH', "gridColHeaders"}, {20, 'GSiz', "gridResize"},
    {21, 'ASiz', "gridAutoSize"},   {40, 'ShAn', "showAnno"},       {39, 'ShSt', "showStat"},
    {48, 'Lgnd', "showLegend"},     {42, 'HBox', "hideColorLine"},  {41, 'Titl', "showAnTitle"},
    {43, 'Smpl', "showAnSample"},   {44, 'Path', "showAnPath"},     {45, 'Full', "showAnFullPath"},
    {46, 'Freq', "showAnFreq"},     {47, 'Cont', "showAnCount"},    {14, 'AdjW', "textBoxResize"},
    {49, 'XTik', "hideXAxisTicks"}, {50, 'YTik', "hideYAxisTicks"}, {51, 'XNmb', "hideXAxisNums"},
    {52, 'YNmb', "hideYAxisNums"},  {53, 'XLbl', "hideXAxisLabel"}, {54, 'YLbl', "hideYAxisLabel"},
    {72, 'Sgrd', "showGrid"},       {62, 'GFrq', "showFreq"},       {63, 'GNam', "showGateName"},
    {57, 'Horz', "horizHist"},      {59, 'HBak', "histBack"},       {60, 'HEql', "histEqual"},
    {61, 'AllG', "allLayers"},      {55, 'Hist', "showHist"},       {58, 'GBak', "gatedOverlay"},
    {56, 'Gate', "showGate"},       {35, 'Auto', "autoYScale"},     {36, 'OOHG', "offsetOverlays"},
};
// Kept out of kMIChecks because this checkbox decides whether the graph font menus are written, so
// Init and Extract handle it at its own place in their order.
constexpr SInt32 kMITextSource = 75;

// Gives the storage type behind a checkbox, used for both reading and writing. A new entry in
// kMIChecks counts as a bool unless it is listed here.
MIValueKind MICheckKind(SInt32 attribute)
{
    if (attribute == 14) return MIValueKind::kI16;
    if (attribute == 15 || attribute == 16 || attribute == 20 || attribute == 21) return MIValueKind::kU8;
    return MIValueKind::kBool;
}

// The real flag picks the type exchanged with the view: float when true, SInt32 when false. It
// also decides whether Extract uses SetFloat or SetLong.
struct MIField {
    SInt32 attribute;
    PaneIDT pane;
    const char* member;
    bool real;
};
// In the order of opening.
constexpr MIField kMIFields[] = {
    {18, 'Row#', "gridRows", false},   {19, 'Col#', "gridCols", false},   {37, 'MinS', "minScale", true},
    {38, 'MaxS', "maxScale", true},    {64, 'HSc%', "horizScale", true},  {65, 'VSc%', "vertScale", true},
    {66, 'Off%', "offsetAmtCap", true}, {67, 'OffA', "offsetAngleCap", true}, {6, 'ArSz', "arrowRadius", false},
    {7, 'ArSp', "arrowSpread", false},
};

// Also serves the text fields in kMITexts, since those need the same three facts.
struct MIColor {
    SInt32 attribute;
    PaneIDT pane;
    const char* member;
};
// Extract addresses these by position when it sets its own writing order, so moving an entry means
// changing the index list there.
constexpr MIColor kMIColors[] = {{2, 'PPop', "lineColor"},
                                 {5, 'FPop', "fillColor"},
                                 {12, 'ObF3', "textColor"},
                                 {70, 'GFor', "foreColor"},
                                 {71, 'GBck', "backColor"}};
// The annotation field must stay at index 2, because the keyword menu appends to fTexts[2].
constexpr MIColor kMITexts[] = {{68, 'XLab', "xOverrideName"}, {69, 'YLab', "yOverrideName"}, {73, 'AnnT', "annotation"}};

}  // namespace

// Describes one popup: conv says how a value maps to a menu item, kind says how the view stores
// it. Functions taking a MenuPane find the popup by pointer distance from kMIMenus, so they need a
// reference to a table element and not a copy.
struct MultiItemInfoDlog::MenuPane {
    SInt32 attribute;
    PaneIDT pane;
    const char* member;
    MIMenuConv conv;
    MIValueKind kind;
};

namespace {

using MIMenu = MultiItemInfoDlog::MenuPane;

// In the order of opening; the graph text styles (76 to 84) last.
const MIMenu kMIMenus[] = {
    {1, 'Wght', "lineWeight", MIMenuConv::kWidth, MIValueKind::kU8},
    {3, 'Dash', "lineDash", MIMenuConv::kPattern, MIValueKind::kU8},
    {4, 'Arro', "lineArrow", MIMenuConv::kArrow, MIValueKind::kU8},
    {8, 'ObF0', "font", MIMenuConv::kFont, MIValueKind::kText},
    {9, 'ObF1', "fontSize", MIMenuConv::kSize, MIValueKind::kI16},
    {10, 'ObF4', "fontStyle", MIMenuConv::kPlusOne, MIValueKind::kI16},
    {11, 'ObF2', "fontJust", MIMenuConv::kJust, MIValueKind::kI16},
    {13, 'TxRo', "fontRotate", MIMenuConv::kPlusOne, MIValueKind::kI16},
    {22, 'HJus', "tableHorizJust", MIMenuConv::kJust, MIValueKind::kU8},
    {23, 'VJus', "tableVertJust", MIMenuConv::kJust, MIValueKind::kU8},
    {17, 'TDsh', "tableDash", MIMenuConv::kPattern, MIValueKind::kU8},
    {26, 'Grf1', "graphType", MIMenuConv::kIndex, MIValueKind::kU32},
    {27, 'GLev', "graphLevels", MIMenuConv::kLevels, MIValueKind::kI32},
    {24, 'XPar', "xParameter", MIMenuConv::kParameter, MIValueKind::kText},
    {25, 'YPar', "yParameter", MIMenuConv::kParameter, MIValueKind::kText},
    {76, 'GFn0', "graphGateFont", MIMenuConv::kFont, MIValueKind::kText},
    {77, 'GFn1', "graphGateFontSize", MIMenuConv::kSize, MIValueKind::kI16},
    {78, 'GFn4', "graphGateFontStyle", MIMenuConv::kPlusOne, MIValueKind::kI16},
    {79, 'LFn0', "graphLabelFont", MIMenuConv::kFont, MIValueKind::kText},
    {80, 'LFn1', "graphLabelFontSize", MIMenuConv::kSize, MIValueKind::kI16},
    {81, 'LFn4', "graphLabelFontStyle", MIMenuConv::kPlusOne, MIValueKind::kI16},
    {82, 'NFn0', "graphNumberFont", MIMenuConv::kFont, MIValueKind::kText},
    {83, 'NFn1', "graphNumberFontSize", MIMenuConv::kSize, MIValueKind::kI16},
    {84, 'NFn4', "graphNumberFontStyle", MIMenuConv::kPlusOne, MIValueKind::kI16},
};
// Positions in kMIMenus, which must follow any change to that table. EnableFields also uses 11 for
// the graph type and 12 for the levels, and Extract splits the table at 8.
constexpr size_t kMIFirstGraphFontMenu = 15;
constexpr size_t kMIXParMenu = 13;
constexpr size_t kMIYParMenu = 14;

// Captions that follow a control: control, caption.
constexpr std::pair<PaneIDT, PaneIDT> kMICaptions[] = {
    {'Grf1', 'HTxt'}, {'Grf1', 'HTx%'}, {'Grf1', 'VTxt'}, {'Grf1', 'VTx%'}, {'Grf1', 'GFor'}, {'Grf1', 'GBck'},
    {'Row#', 'Dim#'}, {'Row#', 'RNum'}, {'Col#', 'CNum'}, {'FPop', 'FilC'}, {'PPop', 'PenC'}, {'ObF3', 'TxtC'},
};
// Captions GetPanes looks up without keeping the result. Later code finds them again by pane ID.
constexpr std::pair<PaneIDT, const char*> kMICaptionMembers[] = {
    {'Lowr', "lowerCap"}, {'Uppr', "upperCap"}, {'HTxt', "hGScaleCap"}, {'HTx%', "hGPercCap"},
    {'VTxt', "vGScaleCap"}, {'VTx%', "vGPercCap"}, {'Dim#', "dimCap"}, {'CNum', "cNumCap"},
    {'RNum', "rNumCap"}, {'FilC', "fillCap"}, {'PenC', "penCap"}, {'TxtC', "textCap"},
};

// The menu order differs from the numeric order: 0 is item 1, -1 is item 2 and 1 is item 3. Any
// other stored value is shown as item 1.
SInt32 MITextJustToPopup(SInt32 just) { return just == -1 ? 2 : just == 1 ? 3 : 1; }
// Inverse of MITextJustToPopup for items 1 to 3, so -1 goes to item 2 and comes back as -1.
SInt32 MIPopupToJust(SInt32 item) { return item == 2 ? -1 : item == 3 ? 1 : 0; }

SString MIFieldText(const LEditField* field)
{
    return field != nullptr ? SString(field->GetText().c_str()) : SString();
}

// Passes the length explicitly, so the text is copied by its counted size and not up to a
// terminator.
void MISetFieldText(LEditField* field, const SString& text)
{
    if (field != nullptr) field->SetText(std::string(text.Data(), size_t(text.Length())));
}

// A number the whole trimmed text spells, in the C form whatever the locale.
bool MIParseNumber(const std::string& text, double& value)
{
    // Narrow [a, b) to the text without outer spaces and tabs. For " 12 " this leaves a = 1 and b
    // = 3.
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    // Blank text is not a number. ReadNumber handles a completely empty field before it gets here.
    if (a == b) return false;
    const char* first = text.data() + a;
    // std::from_chars does not accept a leading plus, so it is stepped over when something follows
    // it. A lone "+" is left in place and then fails to parse.
    if (*first == '+' && b - a > 1) ++first;
    const auto [end, ec] = std::from_chars(first, text.data() + b, value);
    // Reaching the end rejects trailing text such as "12abc", and the finite test rejects "inf"
    // and "nan", which from_chars accepts. The value may already have been overwritten when this
    // returns false, so callers must not use it then.
    return ec == std::errc() && end == text.data() + b && std::isfinite(value);
}

SString MINumberText(double value)
{
    SString text;
    text.Assign(float(value), 0);
    return text;
}

// Gives null for a missing window, an unknown ID or a pane that is not a control. The EnDis family
// ignores null, but code that dereferences the result directly relies on the pane being a control.
LControl* MIControl(LWindow* window, PaneIDT id) { return window != nullptr ? dynamic_cast<LControl*>(window->FindPaneByID(id)) : nullptr; }

}  // namespace

// ---- construction ---------------------------------------------------------------------------------------

MultiItemInfoDlog::MultiItemInfoDlog(FLayoutView* view)
    : StDialogHandler(kMultiItemInfoLayout, LCommander::GetTopCommander()), fView(view)
{
}

MultiItemInfoDlog::~MultiItemInfoDlog() { fNotApplicable.clear(); }

// Fills the vectors in table order, which every later index depends on. Clearing them first keeps
// a second call from appending duplicates and shifting nothing but the old entries into use.
void MultiItemInfoDlog::GetPanes(LWindow* window)
{
    fChecks.clear();
    fFields.clear();
    fColors.clear();
    fTexts.clear();
    fMenus.clear();
    for (const MICheck& c : kMIChecks) fChecks.push_back(FindRequiredPane<SCheckBox>(window, c.pane, c.member));
    fGraphTextSource = FindRequiredPane<SCheckBox>(window, 'FPrf', "graphTextSource");
    for (const MIField& f : kMIFields) fFields.push_back(FindRequiredPane<LEditField>(window, f.pane, f.member));
    for (const MIColor& c : kMIColors) fColors.push_back(FindRequiredPane<SPopUpColorPalette>(window, c.pane, c.member));
    for (const MIColor& t : kMITexts) fTexts.push_back(FindRequiredPane<LEditField>(window, t.pane, t.member));
    for (const MIMenu& m : kMIMenus) fMenus.push_back(FindRequiredPane<SPopupMenu>(window, m.pane, m.member));
    fDotsToDisplay = FindRequiredPane<LEditField>(window, 'Disp', "dotsToDisplay");
    fDotsNumb = FindRequiredPane<LControl>(window, 'Numb', "dotsNumb");
    fDotsPerc = FindRequiredPane<LControl>(window, '%Dot', "dotsPerc");
    fDotsPref = FindRequiredPane<LControl>(window, 'Pref', "dotsPref");
    fDotLimit = FindRequiredPane<LView>(window, 'EvLm', "dotLimit");
    fKeyMenu = FindRequiredPane<SPopupMenu>(window, 'KeyV', "fKeyMenu");
    for (const auto& [id, member] : kMICaptionMembers) FindRequiredPane<LPane>(window, id, member);
    fOffsetBox = FindRequiredPane<LView>(window, 'Offs', "offsetBox");
    fGraphFonts = FindRequiredPane<LView>(window, 'GTAF', "graphFonts");
    fApplyButton = FindRequiredPane<LPane>(window, 'Appl', "applyButton");
    // Lets the palettes hold -1, the value that stands for no single colour and that SetColorF
    // refuses to write.
    for (SPopUpColorPalette* palette : fColors) palette->SetMinValue(-1);
}

// ---- running --------------------------------------------------------------------------------------------

bool MultiItemInfoDlog::DoDlog()
{
    LWindow* window = GetDialog();
    if (window == nullptr) {
        AssertionFailed("window", "MultiItemInfoDlog", __LINE__);
        return false;
    }
    GetPanes(window);
    Init();
    // Apply is offered only when no task is executing as the dialog opens. The test is made once
    // and not repeated while the dialog is up.
    if (gTaskManager != nullptr && gTaskManager->IsExecuting()) {
        fApplyButton->Hide();
        fApplyButton->Disable();
    } else {
        fApplyButton->Show();
        fApplyButton->Enable();
    }
    window->Show();
    // Captions take their control's state after Init has marked the panes that do not apply. EnDis
    // leaves those marked panes disabled even when the control is enabled.
    for (const auto& [control, caption] : kMICaptions) EnDis(MIControl(window, control), window->FindPaneByID(caption));

    fApply = fDone = false;
    while (!fDone) {
        // Cleared on each pass so one press of Apply writes once, and so a later Cancel does not
        // write at all.
        fApply = false;
        // Dependencies are recomputed each pass, so ListenToMessage does not have to update
        // dependent panes itself.
        EnableFields();
        // Controls report to ListenToMessage themselves; an answer other
        // than the message heard last is handed on here.
        fHeard = msg_Nothing;
        const MessageT answered = DoDialog();
        // Comparing with fHeard prevents one click from being handled twice, which for the keyword
        // menu would append the command twice.
        if (answered != msg_Nothing && answered != fHeard) ListenToMessage(answered, nullptr);
        // Runs pending background work a step at a time, since this loop holds control until the
        // dialog closes.
        if (gTaskManager != nullptr) gTaskManager->DoOneTask();
        if (fApply) {
            // Values are written before the failed fields are looked at, so a bad number in one
            // field does not hold back the valid ones.
            Extract();
            if (fView != nullptr) fView->Refresh();
            // A field that did not read keeps the dialog open on it.
            if (!fBadNumbers.empty()) fDone = false;
        }
    }
    fNotApplicable.clear();
    return fApply;
}

// Handles both broadcasts from controls and answers passed on by DoDlog. The buttons only set
// flags here, and the loop does the writing after this returns.
void MultiItemInfoDlog::ListenToMessage(MessageT message, void* parameter)
{
    StDialogHandler::ListenToMessage(message, parameter);
    fHeard = message;
    switch (message) {
        case 'Okay':
            fApply = true;
            fDone = true;
            break;
        case 'Appl':
            fApply = true;
            fDone = false;
            break;
        case 'Cncl': fDone = true; break;
        case 'Help': LaunchHelpUrl(kMultiItemHelpPage); break;
        case 'Numb':
        case '%Dot':
        case 'Pref':
            // SetRadio and Init change these buttons themselves, and the flag stops the resulting
            // messages from starting another round. The null test covers messages that arrive
            // before GetPanes has run.
            if (fAdjustingRadios || fDotsNumb == nullptr) break;
            // A parameter of 0 comes from a button being switched off. Only the one switched on
            // should choose the mode.
            if (parameter != nullptr && *static_cast<SInt32*>(parameter) == 0) break;
            SetRadio(PaneIDT(message));
            AdjustDotDisplay();
            break;
        case 'KeyV': {
            // Item 1 is the "Select..." prompt, so returning to it inserts nothing.
            if (fKeyMenu == nullptr || fKeyMenu->GetValue() <= 1) break;
            SString keyword;
            fKeyMenu->GetStringValue(keyword);
            SString command;
            QYML::ConstructKeyCommand(command, keyword, nullptr, false);
            // The command goes at the end of the annotation field's text. The items themselves
            // change only when Extract writes that field.
            SString text = MIFieldText(fTexts[2]);
            text.Append(command);
            MISetFieldText(fTexts[2], text);
            FGroup::AddToGlobalAttributeFavorites(keyword);
            SMenuUtility* menu = fKeyMenu->GetMenuUtility();
            // Silences the menu while it returns to its prompt, so the reset is not announced as a
            // new choice. The earlier state is then put back.
            const bool was = menu != nullptr && menu->SetBroadcasting(false);
            fKeyMenu->SetValue(1);
            if (menu != nullptr) menu->SetBroadcasting(was);
            break;
        }
        case 'LgUn': SetLegendsUniform(); break;
        default: break;
    }
}

// Makes the three buttons exclusive by setting all of them under the fAdjustingRadios guard.
// DoDlog's caller sees no write from this; the choice is read in Extract.
void MultiItemInfoDlog::SetRadio(PaneIDT chosen)
{
    fAdjustingRadios = true;
    fDotsNumb->SetValue(chosen == 'Numb' ? 1 : 0);
    fDotsPerc->SetValue(chosen == '%Dot' ? 1 : 0);
    fDotsPref->SetValue(chosen == 'Pref' ? 1 : 0);
    fAdjustingRadios = false;
}

// Acts on the view at once after confirmation, without waiting for Apply or OK, so Cancel in the
// dialog does not undo it.
void MultiItemInfoDlog::SetLegendsUniform()
{
    if (ConfirmButtonNames(kUniformOverlaysConfirm, "Make Uniform", "Cancel", 0) && fView != nullptr)
        fView->UniformOverlays();
}

// Refits the number after a change of mode and expects SetRadio to have run first. Going from a
// count of 8000 to percent gives 100 through the clamp, and the preference mode leaves the field
// empty.
void MultiItemInfoDlog::AdjustDotDisplay()
{
    double x = 0;
    // The failed parse may leave a partial number in x, so it is reset to 0 and then replaced by
    // the mode's default below.
    if (!MIParseNumber(fDotsToDisplay->GetText(), x)) x = 0;
    fDotsToDisplay->SetText("");
    if (fDotsPerc->GetValue() != 0) {
        // Anything under 0.01, including blank or unreadable text, becomes the default of 100
        // percent.
        if (x < 0.01) x = 100;
        x = std::clamp(x, 0.0, 100.0);
        MISetFieldText(fDotsToDisplay, MINumberText(x));
    } else if (fDotsNumb->GetValue() != 0) {
        if (x < 0.01) x = 8000;
        MISetFieldText(fDotsToDisplay, MINumberText(x));
    }
}

// ---- enabling -------------------------------------------------------------------------------------------

bool MultiItemInfoDlog::IsNotApplicable(const LPane* pane) const
{
    return std::find(fNotApplicable.begin(), fNotApplicable.end(), pane) != fNotApplicable.end();
}

// Recording the pane, and not just disabling it, is what keeps the later enabling passes from
// switching it back on. The list does not own the panes and is emptied when the dialog ends.
void MultiItemInfoDlog::NotApplicable(LPane* pane)
{
    if (pane == nullptr) return;
    pane->Disable();
    if (!IsNotApplicable(pane)) fNotApplicable.push_back(pane);
}

void MultiItemInfoDlog::EnableIfApplicable(LPane* pane)
{
    if (pane != nullptr && !IsNotApplicable(pane)) pane->Enable();
}

// The pane follows the control's enabled state alone. The variants below also look at the
// control's value.
void MultiItemInfoDlog::EnDis(LControl* control, LPane* pane)
{
    if (control == nullptr || pane == nullptr) return;
    if (control->IsEnabled())
        EnableIfApplicable(pane);
    else
        pane->Disable();
}

// Enables the pane when the control is on. A mixed checkbox holds 2 and counts as on, so its
// dependents stay available.
void MultiItemInfoDlog::EnDisE(LControl* control, LPane* pane)
{
    if (control == nullptr || pane == nullptr) return;
    if (control->IsEnabled() && control->GetValue() != 0)
        EnableIfApplicable(pane);
    else
        pane->Disable();
}

// The opposite of EnDisE for values: only a definite 0 enables the pane, so a mixed checkbox
// disables it.
void MultiItemInfoDlog::DisEnE(LControl* control, LPane* pane)
{
    if (control == nullptr || pane == nullptr) return;
    if (control->IsEnabled() && control->GetValue() == 0)
        EnableIfApplicable(pane);
    else
        pane->Disable();
}

// Like DisEnE, but a mixed checkbox also enables the pane, because some of the selected items may
// have the option off.
void MultiItemInfoDlog::DisEnE2(LControl* control, LPane* pane)
{
    if (control == nullptr || pane == nullptr) return;
    const SInt32 v = control->GetValue();
    if (control->IsEnabled() && (v == 0 || v == 2))
        EnableIfApplicable(pane);
    else
        pane->Disable();
}

// Type 0 means the graph type is left unchanged, so support for the option is not tested and the
// pane is enabled if it applies.
void MultiItemInfoDlog::EnDisT(SInt32 type, bool supported, LPane* pane)
{
    if (pane == nullptr) return;
    if (type == 0 || supported)
        EnableIfApplicable(pane);
    else
        pane->Disable();
}

// Recomputes which panes are usable from the current settings. The graph type is handled first,
// and controls come before the panes that depend on them: 'Path' is settled before 'Full' reads
// it, and 'HBak' before 'GBak'.
void MultiItemInfoDlog::EnableFields()
{
    LWindow* w = GetDialog();
    auto control = [w](PaneIDT id) { return MIControl(w, id); };
    auto pane = [w](PaneIDT id) { return w->FindPaneByID(id); };
    auto* minField = dynamic_cast<LEditField*>(pane('MinS'));
    auto* maxField = dynamic_cast<LEditField*>(pane('MaxS'));
    // Read before the passes below. When 'ShAn' is disabled, 'Smpl', 'Freq' and 'Cont' keep their
    // own state and are not switched off with it.
    const bool showAnnoEnabled = control('ShAn')->IsEnabled();

    SPopupMenu* typeMenu = fMenus[11];
    const SInt32 typeItem = typeMenu->GetValue();
    // The "Don't change" item shifts the menu by one. Item 1 gives type 0, and item 3 gives index
    // 2, which GraphSpec converts to a type.
    const SInt32 type = typeItem <= 1 ? 0 : SInt32(GraphSpec::ConvertIndexToType(std::clamp<SInt32>(typeItem - 1, 1, 8)));
    // Options are reset only when the type changes, so values the user has since edited survive
    // the other passes of the loop.
    if (type != fLastGraphType) {
        SPopupMenu* levelsMenu = fMenus[12];
        // Removes the same menu shift. With the levels menu at "Don't change" the value 1 becomes
        // 0, and the maximum raises it to the first real item.
        const SInt32 levels = PopupToLevels(std::max<SInt32>(levelsMenu->GetValue() - 1, 1));
        EnDisT(type, type != 0 && GraphSpec::GraphSupportsOption(UInt32(type), 5553, levels), pane('GOut'));
        EnDisT(type, type != 0 && GraphSpec::GraphSupportsOption(UInt32(type), 5552, levels), pane('GRes'));
        EnDisT(type, type != 0 && GraphSpec::GraphSupportsOption(UInt32(type), 5551, levels), pane('GSmo'));
        EnDisT(type, type != 0 && GraphSpec::GraphSupportsOption(UInt32(type), 5554, levels), pane('GLev'));
        const bool oneDimension = type != 0 && GraphSpec::Dimensions(UInt32(type)) == 1;
        for (PaneIDT id : {PaneIDT('Auto'), PaneIDT('MinS'), PaneIDT('MaxS'), PaneIDT('OOHG')})
            EnDisT(type, oneDimension, pane(id));
        EnDisT(type, type != 0 && GraphSpec::Dimensions(UInt32(type)) >= 2, pane('YPar'));
        // Going back to "Don't change" restores what Init showed. Otherwise the defaults of a type
        // the user only tried out would be written to the items.
        if (type == 0) {
            control('GSmo')->SetValue(fSavedSmooth);
            control('GRes')->SetValue(fSavedHighRes);
            control('GOut')->SetValue(fSavedOutlier);
            levelsMenu->SetValue(fSavedLevels);
        } else if (fLastGraphType != -1) {
            // Skipped on the first pass, where fLastGraphType is still -1, so the selection's own
            // options are not replaced by defaults as the dialog opens.
            unsigned char smoothing = 0, outliers = 0, highRes = 0;
            long defaultLevels = 0;
            GraphSpecEditor::GetDefaultGraphOptions(UInt32(type), smoothing, outliers, highRes, defaultLevels);
            control('GSmo')->SetValue(smoothing != 0 ? 1 : 0);
            control('GOut')->SetValue(outliers != 0 ? 1 : 0);
            control('GRes')->SetValue(highRes != 0 ? 1 : 0);
            // ContourLevelsToPopup counts the menu's own items, so 1 is added for "Don't change".
            levelsMenu->SetValue(ContourLevelsToPopup(defaultLevels) + 1);
            if (oneDimension) {
                minField->SetText("0");
                maxField->SetText("100");
            }
        }
        fLastGraphType = SInt16(type);
    }

    // Runs after the type block so that 'Auto' already has its new state. If the type disabled
    // 'Auto', both scale limits are disabled too.
    DisEnE2(control('Auto'), pane('MinS'));
    DisEnE2(control('Auto'), pane('MaxS'));
    EnDisE(control('Lgnd'), pane('HBox'));
    EnDisE(control('ShAn'), pane('Titl'));
    if (showAnnoEnabled) EnDisE(control('ShAn'), pane('Smpl'));
    EnDisE(control('ShAn'), pane('Path'));
    if (showAnnoEnabled) {
        EnDisE(control('ShAn'), pane('Freq'));
        EnDisE(control('ShAn'), pane('Cont'));
    }
    EnDisE(control('Path'), pane('Full'));
    for (PaneIDT id : {PaneIDT('Horz'), PaneIDT('HBak'), PaneIDT('HEql')}) EnDisE(control('Hist'), pane(id));
    EnDisE(control('Gate'), pane('AllG'));
    EnDisE(control('Gate'), pane('GFrq'));
    EnDisE(control('OOHG'), fOffsetBox);
    EnDisE(control('HBak'), pane('GBak'));
    EnDis(control('MinS'), pane('Lowr'));
    EnDis(control('MaxS'), pane('Uppr'));
    // The graph font menus are usable only while the text source checkbox is definitely off, the
    // same case in which Extract writes them.
    DisEnE(fGraphTextSource, fGraphFonts);
}

// ---- showing the selection's values -------------------------------------------------------------------------

void MultiItemInfoDlog::SetAttributeCheckBox(ObAttribute attribute, SCheckBox* box)
{
    MIValue value;
    ObAttributeState state = kObAttrStateNone;
    const MIValueKind kind = MICheckKind(attribute);
    fView->IterateGetValue(attribute, state, value.Ptr(kind));
    if (state == kObAttrStateNone) {
        box->SetValue(0);
        NotApplicable(box);
    } else {
        box->SetValue(state == kObAttrStateMixed ? 2 : (value.Number(kind) != 0 ? 1 : 0));
    }
}

void MultiItemInfoDlog::SetAttributeEditField(ObAttribute attribute, LEditField* field, bool real)
{
    MIValue value;
    ObAttributeState state = kObAttrStateNone;
    const MIValueKind kind = real ? MIValueKind::kF32 : MIValueKind::kI32;
    fView->IterateGetValue(attribute, state, value.Ptr(kind));
    if (state == kObAttrStateNone) {
        field->SetText("");
        NotApplicable(field);
    } else if (state == kObAttrStateMixed) {
        // Blank stands for mixed and the field stays enabled. ReadNumber treats blank as nothing
        // to write, so the items keep their different values.
        field->SetText("");
    } else {
        MISetFieldText(field, MINumberText(value.Number(kind)));
    }
}

// Shows the colour only when all items agree. Otherwise the palette goes to -1, and it is also
// marked when no item has the attribute.
void MultiItemInfoDlog::SetAttributeRGBColor(ObAttribute attribute, SPopUpColorPalette* palette)
{
    MIValue value;
    ObAttributeState state = kObAttrStateNone;
    fView->IterateGetValue(attribute, state, &value.c);
    if (state == kObAttrStateSame) {
        palette->SetColor(value.c);
        return;
    }
    palette->SetValue(-1);
    if (state == kObAttrStateNone) NotApplicable(palette);
}

void MultiItemInfoDlog::SetAttributeString(ObAttribute attribute, LEditField* field)
{
    MIValue value;
    ObAttributeState state = kObAttrStateNone;
    fView->IterateGetValue(attribute, state, &value.s);
    if (state == kObAttrStateNone) {
        field->SetText("");
        NotApplicable(field);
    } else if (state == kObAttrStateMixed) {
        // Mixed text shows a marker and not a blank, because a blank string is a real value that
        // SetString writes.
        field->SetText(kHeteroString);
    } else {
        MISetFieldText(field, value.s);
    }
}

// The item is numbered from 1 without "Don't change", so item 3 is shown as menu value 4. Mixed
// values and items outside the menu fall back to 1.
void MultiItemInfoDlog::SetAttributeMenu(SPopupMenu* menu, ObAttributeState state, long item)
{
    if (state == kObAttrStateNone) {
        menu->SetValue(1);
        NotApplicable(menu);
    } else if (state == kObAttrStateMixed || item < 1 || item + 1 > menu->GetCount()) {
        menu->SetValue(1);
    } else {
        menu->SetValue(item + 1);
    }
}

// Finds the item by its text and passes its number on to the overload above. Text that matches
// nothing leaves item at 0, which shows "Don't change".
void MultiItemInfoDlog::SetAttributeMenu(SPopupMenu* menu, ObAttributeState state, SString& text, bool beforeColon)
{
    long item = 0;
    if (state == kObAttrStateSame) {
        // Starts at 2 to skip "Don't change" and stops at the first match. A match at menu
        // position 4 gives item 3, and the overload adds the 1 back.
        for (long k = 2; k <= menu->GetCount() && item == 0; ++k) {
            SString itemText;
            menu->GetMenuItemText(short(k), itemText);
            SString head = itemText;
            if (beforeColon) {
                // Parameter items may carry a label after a colon, so "AB: label" also matches a
                // stored "AB".
                const SInt32 colon = itemText.Find(':');
                if (colon >= 0) head = SString(itemText.Data(), colon);
            }
            if (itemText.IsEqual(text) || (beforeColon && head.IsEqual(text))) item = k - 1;
        }
    }
    SetAttributeMenu(menu, state, item);
}

// Reads the attribute in the entry's kind and converts it to an item number, or to text for the
// font, size and parameter menus. GiveMenuAttribute makes the reverse trip, so both switches must
// change together.
void MultiItemInfoDlog::ShowMenuAttribute(const MenuPane& entry)
{
    SPopupMenu* menu = fMenus[size_t(&entry - kMIMenus)];
    MIValue value;
    ObAttributeState state = kObAttrStateNone;
    fView->IterateGetValue(ObAttribute(entry.attribute), state, value.Ptr(entry.kind));
    const double n = value.Number(entry.kind);
    long item = 0;
    switch (entry.conv) {
        case MIMenuConv::kWidth: item = LineWidthToPopupVal(value.u8); break;
        case MIMenuConv::kPattern: item = LinePatternToPopupVal(value.u8); break;
        case MIMenuConv::kArrow: item = LineArrowToPopupVal(value.u8); break;
        // The stored values start at 0 and menu items at 1, so a stored 0 becomes item 1 and is
        // shown as menu value 2.
        case MIMenuConv::kPlusOne: item = long(n) + 1; break;
        case MIMenuConv::kJust:
            // A byte holds -1 as 255, so it is read as signed first. Without the cast, 255 would
            // match neither -1 nor 1 and would show as item 1.
            item = MITextJustToPopup(entry.kind == MIValueKind::kU8 ? SInt32(SInt8(value.u8)) : SInt32(n));
            break;
        case MIMenuConv::kIndex: item = long(n); break;
        case MIMenuConv::kLevels: item = ContourLevelsToPopup(long(n)); break;
        case MIMenuConv::kFont: SetAttributeMenu(menu, state, value.s, false); return;
        case MIMenuConv::kParameter: SetAttributeMenu(menu, state, value.s, true); return;
        case MIMenuConv::kSize: {
            SString text;
            text.Assign(SInt32(n));
            SetAttributeMenu(menu, state, text, false);
            return;
        }
    }
    SetAttributeMenu(menu, state, item);
}

// Fills all panes from the selection, then saves the graph options and prepares the keyword menu.
// Values are shown only after the menus have their extra first item, because the menu setters
// count on that shift.
void MultiItemInfoDlog::Init()
{
    for (size_t i = 0; i < std::size(kMIChecks); ++i) SetAttributeCheckBox(ObAttribute(kMIChecks[i].attribute), fChecks[i]);
    for (size_t i = 0; i < std::size(kMIFields); ++i)
        SetAttributeEditField(ObAttribute(kMIFields[i].attribute), fFields[i], kMIFields[i].real);

    // Events to display: only a common value shows.
    {
        MIValue value;
        ObAttributeState state = kObAttrStateNone;
        fView->IterateGetValue(ObAttribute(74), state, &value.f);
        // Keeps the changes below from being taken for clicks, which would call AdjustDotDisplay
        // and rewrite the field.
        fAdjustingRadios = true;
        fDotsNumb->SetValue(0);
        fDotsPerc->SetValue(0);
        fDotsPref->SetValue(0);
        fDotsToDisplay->SetText("");
        if (state == kObAttrStateSame) {
            // One float encodes the mode: above 0 is a count, 0 means the preference and below 0
            // is a percentage. So 8000 selects 'Numb' and -25 selects '%Dot' with 25 in the field.
            if (value.f > 0) {
                SString text;
                text.Assign(SInt32(value.f));
                MISetFieldText(fDotsToDisplay, text);
                fDotsNumb->SetValue(1);
            } else if (value.f == 0) {
                fDotsPref->SetValue(1);
            } else {
                MISetFieldText(fDotsToDisplay, MINumberText(-value.f));
                fDotsPerc->SetValue(1);
            }
        }
        fAdjustingRadios = false;
        if (state == kObAttrStateNone) NotApplicable(fDotLimit);
    }

    for (size_t i = 0; i < std::size(kMIColors); ++i) SetAttributeRGBColor(ObAttribute(kMIColors[i].attribute), fColors[i]);

    // "Don't change" before every menu's own items.
    const bool nonOrthogonal = fView->AnySelectedGraphsNonOrthogonal();
    // The parameter menus are filled from the selection only when no selected graph is
    // non-orthogonal. Otherwise the loop below leaves them at "Don't change" and disabled.
    if (!nonOrthogonal) {
        fView->IterateFillParameterMenu(fMenus[kMIXParMenu]);
        fView->IterateFillParameterMenu(fMenus[kMIYParMenu]);
    }
    // Must run exactly once per menu and before any value is shown. It creates the shift by one
    // that the reading and writing code relies on.
    for (SPopupMenu* menu : fMenus) menu->InsertMenuItem(SString(kDontChange), 0, true);

    for (size_t i = 0; i < kMIFirstGraphFontMenu; ++i) {
        if (nonOrthogonal && (i == kMIXParMenu || i == kMIYParMenu)) {
            fMenus[i]->SetValue(1);
            fMenus[i]->Disable();
            continue;
        }
        ShowMenuAttribute(kMIMenus[i]);
    }
    SetAttributeCheckBox(ObAttribute(kMITextSource), fGraphTextSource);
    for (size_t i = kMIFirstGraphFontMenu; i < std::size(kMIMenus); ++i) ShowMenuAttribute(kMIMenus[i]);
    if (IsNotApplicable(fDotLimit))
        fDotLimit->Disable();
    else
        fDotLimit->Enable();
    for (size_t i = 0; i < std::size(kMITexts); ++i) SetAttributeString(ObAttribute(kMITexts[i].attribute), fTexts[i]);

    LWindow* w = GetDialog();
    // Taken after the values are shown, so EnableFields can bring them back when the graph type
    // returns to "Don't change".
    fSavedSmooth = MIControl(w, 'GSmo')->GetValue();
    fSavedHighRes = MIControl(w, 'GRes')->GetValue();
    fSavedOutlier = MIControl(w, 'GOut')->GetValue();
    fSavedLevels = fMenus[12]->GetValue();
    // No type compares equal to -1, so the first EnableFields call always sets up the
    // type-dependent panes.
    fLastGraphType = -1;

    fKeyMenu->RemoveAll();
    fKeyMenu->Append(SString("Select..."));
    SStringArray keywords;
    FWorkspace* workspace = fView->GetWorkspace();
    FGroup::GetAllAttributeNames(workspace, keywords,
                                 PreferenceOrFactory(nullptr, QY_ShowAllKeywords).QY_ShowAllKeywords, true);
    for (SInt32 k = 0; k < keywords.GetCount(); ++k) fKeyMenu->AppendMenu(*keywords[k], true);
    SMenuUtility* keyUtility = fKeyMenu->GetMenuUtility();
    // The prompt is selected without a broadcast, so setting up the menu is not heard as a keyword
    // choice.
    const bool was = keyUtility != nullptr && keyUtility->SetBroadcasting(false);
    fKeyMenu->SetValue(1);
    if (keyUtility != nullptr) keyUtility->SetBroadcasting(was);
}

// ---- writing ------------------------------------------------------------------------------------------------

void MultiItemInfoDlog::MarkBadNumber(LEditField* field)
{
    fBadNumbers.insert(field);
    LCommander::SwitchTarget(field);
    field->ObeyCommand(cmd_SelectAll, nullptr);
}

// Returns true only when there is a number to write. An empty field returns false without being
// marked, while unreadable text is marked as well.
bool MultiItemInfoDlog::ReadNumber(LEditField* field, double& value)
{
    const std::string text = field->GetText();
    if (text.empty()) return false;
    if (MIParseNumber(text, value)) return true;
    MarkBadNumber(field);
    return false;
}

void MultiItemInfoDlog::SetBoolean(LControl* control, ObAttribute attribute)
{
    if (control == nullptr || IsNotApplicable(control)) return;
    const SInt32 v = control->GetValue();
    // Only a definite on or off is written. The mixed value 2 leaves the items as they are.
    if (v != 0 && v != 1) return;
    MIValue value;
    const MIValueKind kind = MICheckKind(attribute);
    value.SetNumber(kind, v);
    fView->IterateSetValue(attribute, value.Ptr(kind));
}

void MultiItemInfoDlog::SetLong(LEditField* field, ObAttribute attribute)
{
    double x = 0;
    if (field == nullptr || IsNotApplicable(field) || !ReadNumber(field, x)) return;
    MIValue value;
    // Drops the fraction toward zero, so 3.9 gives 3 and -3.9 gives -3. SetNumber then clamps to
    // the SInt32 range.
    value.SetNumber(MIValueKind::kI32, std::trunc(x));
    fView->IterateSetValue(attribute, &value.i32);
}

void MultiItemInfoDlog::SetFloat(LEditField* field, ObAttribute attribute)
{
    double x = 0;
    if (field == nullptr || IsNotApplicable(field) || !ReadNumber(field, x)) return;
    float f = float(x);
    fView->IterateSetValue(attribute, &f);
}

void MultiItemInfoDlog::SetColorF(SPopUpColorPalette* palette, ObAttribute attribute)
{
    // A negative value means no colour was chosen for a mixed selection, so nothing is written.
    if (palette == nullptr || IsNotApplicable(palette) || palette->GetValue() < 0) return;
    RGBColor color = palette->GetColor();
    fView->IterateSetValue(attribute, &color);
}

void MultiItemInfoDlog::SetString(LEditField* field, ObAttribute attribute)
{
    if (field == nullptr || IsNotApplicable(field)) return;
    SString text = MIFieldText(field);
    // The unchanged marker means the items still differ. An empty field does not match this test
    // by itself and is written as text, unlike in the number fields.
    if (text.IsEqual(SString(kHeteroString))) return;
    fView->IterateSetValue(attribute, &text);
}

// Turns the chosen item back into the stored value and writes it to the selection. "Don't change"
// and menus that do not apply write nothing.
void MultiItemInfoDlog::GiveMenuAttribute(const MenuPane& entry)
{
    SPopupMenu* menu = fMenus[size_t(&entry - kMIMenus)];
    if (IsNotApplicable(menu)) return;
    const SInt32 shifted = menu->GetValue();
    if (shifted <= 1) return;
    // Back to the menu's own numbering. The text above is fetched with the shifted number, because
    // the menu still contains the extra item.
    const SInt32 item = shifted - 1;
    MIValue value;
    SString text;
    menu->GetMenuItemText(short(shifted), text);
    switch (entry.conv) {
        case MIMenuConv::kWidth: value.u8 = PopupToWidth(item); break;
        case MIMenuConv::kPattern: value.u8 = PopupToPattern(item); break;
        case MIMenuConv::kArrow: value.u8 = PopupToArrow(item); break;
        // Undoes the shift in ShowMenuAttribute: menu value 2 is item 1 and stores 0.
        case MIMenuConv::kPlusOne: value.SetNumber(entry.kind, item - 1); break;
        case MIMenuConv::kJust:
            if (entry.kind == MIValueKind::kU8)
                value.u8 = UInt8(SInt8(MIPopupToJust(item)));
            else
                value.SetNumber(entry.kind, MIPopupToJust(item));
            break;
        case MIMenuConv::kIndex: value.SetNumber(entry.kind, item); break;
        case MIMenuConv::kLevels: value.SetNumber(entry.kind, PopupToLevels(item)); break;
        case MIMenuConv::kFont: value.s = text; break;
        case MIMenuConv::kSize: {
            double size = 0;
            // A size item whose text is not a plain number writes nothing and does not mark a
            // field as bad.
            if (!MIParseNumber(std::string(text.Data(), size_t(text.Length())), size)) return;
            value.SetNumber(entry.kind, size);
            break;
        }
        case MIMenuConv::kParameter: {
            // Keeps the part before the label, so "AB: label" stores "AB". Text without the
            // separator is stored whole.
            const SInt32 cut = text.Find(": ");
            value.s = cut >= 0 ? SString(text.Data(), cut) : text;
            break;
        }
    }
    fView->IterateSetValue(ObAttribute(entry.attribute), value.Ptr(entry.kind));
}

// Writes every definite setting to the selection in a fixed order and collects unreadable numbers
// in fBadNumbers. It does not stop at the first one, and DoDlog checks the set afterwards.
void MultiItemInfoDlog::Extract()
{
    fBadNumbers.clear();
    for (size_t i = 0; i < std::size(kMIChecks); ++i) SetBoolean(fChecks[i], ObAttribute(kMIChecks[i].attribute));
    for (size_t i = 0; i < std::size(kMIFields); ++i)
        if (!kMIFields[i].real) SetLong(fFields[i], ObAttribute(kMIFields[i].attribute));
    for (size_t i = 0; i < std::size(kMIFields); ++i)
        if (kMIFields[i].real) SetFloat(fFields[i], ObAttribute(kMIFields[i].attribute));
    // Writes in the order fill, line, text, foreground, background, which differs from the table
    // order.
    for (size_t i : {size_t(1), size_t(0), size_t(2), size_t(3), size_t(4)})
        SetColorF(fColors[i], ObAttribute(kMIColors[i].attribute));
    for (size_t i = 0; i < std::size(kMITexts); ++i) SetString(fTexts[i], ObAttribute(kMITexts[i].attribute));
    // The first eight menus, line weight to font rotation, come before the graph text settings.
    for (size_t i = 0; i < 8; ++i) GiveMenuAttribute(kMIMenus[i]);
    const SInt32 source = fGraphTextSource->GetValue();
    if (source == 0 || source == 1) SetBoolean(fGraphTextSource, ObAttribute(kMITextSource));
    // The graph fonts are written only with the source checkbox off, and after the source itself.
    // On or mixed leaves them untouched.
    if (source == 0)
        for (size_t i = kMIFirstGraphFontMenu; i < std::size(kMIMenus); ++i) GiveMenuAttribute(kMIMenus[i]);
    for (size_t i = 8; i < kMIYParMenu; ++i) GiveMenuAttribute(kMIMenus[i]);
    // EnableFields disables this menu for a chosen graph type with fewer than two dimensions, and
    // a choice left in it must not be written then.
    if (fMenus[kMIYParMenu]->IsEnabled()) GiveMenuAttribute(kMIMenus[kMIYParMenu]);

    // Events to display.
    if (IsNotApplicable(fDotLimit)) return;
    const bool numb = fDotsNumb->GetValue() != 0, perc = fDotsPerc->GetValue() != 0, pref = fDotsPref->GetValue() != 0;
    // No button is on when the selection was mixed and the user chose none, so the items keep
    // their own settings.
    if (!numb && !perc && !pref) return;
    double x = 0;
    if (!fDotsToDisplay->GetText().empty() && !ReadNumber(fDotsToDisplay, x)) return;
    // Uses the encoding Init reads: 0 for the preference, the number itself for a count and its
    // negative for a percentage, so 25 percent is written as -25.
    float events = pref ? 0.0f : numb ? float(x) : float(-x);
    fView->IterateSetValue(ObAttribute(74), &events);
}
