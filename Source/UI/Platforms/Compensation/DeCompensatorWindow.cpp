// The compensation matrix editor's window: the matrix menu, the table of
// percentages applied to the workspace as each value changes, restoring,
// stepping, new matrices, saving, printing and copying.
#include "Source/UI/Platforms/Compensation/DeCompensator.h"
#include "Source/UI/Platforms/Compensation/FCompWizard.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LFileChooser.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// DoDialog copies the check box into this at the start of each pass and ImplementChangedTable
// reads it, so a click on the box counts from the next pass on.
bool DeCompensator::pImmediateRecalc = false;

namespace {

constexpr SInt32 kDeCompWinFigures = 4;
constexpr SInt16 kDeCompEditHelpPage = 62;
constexpr SInt16 kDeCompCreateHelpPage = 63;
constexpr ResIDT kDeCompHeaderTraits = 100;
constexpr ResIDT kDeCompListTraits = 100;
// These two cap the table frame that FillTable asks for, not the window around it; a larger table
// has to scroll.
constexpr SInt32 kDeCompMaxWidth = 1200;
constexpr SInt32 kDeCompMaxHeight = 600;
// After this message the window and table pointers are dropped, and later messages do nothing but
// get recorded.
constexpr MessageT kDeCompWindowGone = 202;
const char* const kDeCompCreateItem = "Create New Matrix...";
const char* const kDeCompSpectralHelp =
    "Spectral matrices cannot be directly edited. Values are the additional compensation to apply from a row's "
    "probe into a column's probe. Negative values decrease compensation. Values are percent (%) offsets.";
const char* const kDeCompSquareHelp =
    "Each entry specifies the amount of spillover (%) from that row's fluorochrome into that column's detector. "
    "Thus, each row specifies how much a detector's primary reagent spills over into other detectors.";

// A null view, a missing pane and a pane of another class all give null, each reported through
// AssertionFailed with check as its text. The report does not replace a null check where the pane
// may be absent.
template <class T>
T* DeCompPane(LView* view, PaneIDT id, const char* check)
{
    auto* pane = view != nullptr ? dynamic_cast<T*>(view->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    return pane;
}

void DeCompShow(LView* view, PaneIDT id, bool on)
{
    LPane* pane = view != nullptr ? view->FindPaneByID(id) : nullptr;
    if (pane != nullptr) pane->SetVisible(on);
}

// Sets a control without its listeners hearing of it. Broadcasting is turned back on only if it
// was on before, so a caller that had already silenced the control keeps it silent.
void DeCompSetQuietly(LControl* control, SInt32 value)
{
    if (control == nullptr) return;
    const Boolean was = control->IsBroadcasting();
    control->StopBroadcasting();
    control->SetValue(value);
    if (was) control->StartBroadcasting();
}

// The text passes through a Str255, which holds at most 255 characters, so the two help texts
// above have to stay within that length.
void DeCompSetCaption(LPane* pane, const char* text)
{
    if (pane == nullptr) return;
    Str255 p;
    StdToPString(text, p);
    pane->SetDescriptor(p);
}

// An empty cell counts as 0.
double DeCompNumber(const SString& text)
{
    double v = 0;
    if (!text.IsEmpty()) text.CopyTo(v);
    return v;
}

SString DeCompPercent(double v)
{
    SString text;
    text.Assign(v, kDeCompWinFigures);
    return text;
}

// Digits, a sign, a point and an exponent; arrows go up to the editor,
// which steps the value with them.
EKeyStatus DeCompDecimalKeys(const EventRecord& keyEvent)
{
    const UInt8 c = static_cast<UInt8>(keyEvent.message & charCodeMask);
    // Codes 0x1C to 0x1F are left, right, up and down. Passed up, they reach HandleKeyPress, which
    // steps the value instead of moving the insertion point. With Command held they go through the
    // ordinary editing-key test below.
    if (c >= 0x1C && c <= 0x1F && !(keyEvent.modifiers & cmdKey)) return keyStatus_PassUp;
    Boolean editing = false;
    const EKeyStatus status = UKeyFilters::EditingKey(keyEvent, editing);
    if (editing) return status;
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E' ? keyStatus_Input
                                                                                                : keyStatus_Reject;
}

std::string DeCompStd(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// Walks nested views as well, since a control inside a group would otherwise go unheard. A pane
// that is both a control and a view is registered and then searched too.
void DeCompHearControls(LView* view, LListener* listener)
{
    for (LPane* sub : view->GetSubPanes()) {
        if (auto* control = dynamic_cast<LControl*>(sub)) control->AddListener(listener);
        if (auto* inner = dynamic_cast<LView*>(sub)) DeCompHearControls(inner, listener);
    }
}

}  // namespace

// ---- life -----------------------------------------------------------------------------------------

DeCompensator::DeCompensator(FWorkspace* workspace, FSample* sample)
    : LCommander(workspace), fWorkspace(workspace), fSample(sample)
{
    fCalcDimMgr = workspace != nullptr ? workspace->GetCalcDimMgr() : nullptr;
    // Held until the destructor's UnblockClose, so the workspace stays open while an editor still
    // points at it. The two calls must stay paired.
    if (fWorkspace != nullptr) fWorkspace->BlockClose();
}

DeCompensator::~DeCompensator()
{
    // The table's listener goes before the window.
    if (fTable != nullptr && fWindow != nullptr) fTable->RemoveListener(this);
    fTable = nullptr;
    // Destroying the handler ends the window it runs, so the table pointer is cleared before it
    // and fWindow right after it. The workspace is unblocked last, when nothing here needs it any
    // more.
    fHandler.reset();
    fWindow = nullptr;
    FreeBlocks();
    if (fWorkspace != nullptr) fWorkspace->UnblockClose();
}

void DeCompensator::Activate()
{
    if (fWindow != nullptr) fWindow->Select();
}

// Closing the window arrives here as a request to remove the handler. Refusing it keeps the
// handler and its panes alive while calls on them are still on the stack; fDone ends the loop, and
// the destructor frees the handler later.
Boolean DeCompensator::AllowSubRemoval(LCommander* sub)
{
    if (fHandler != nullptr && sub == fHandler.get()) {
        fDone = true;
        return false;
    }
    return LCommander::AllowSubRemoval(sub);
}

// ---- the modal loop ---------------------------------------------------------------------------------

void DeCompensator::DoDialog()
{
    // The order matters: DisplayWindow finds the menu pane that FillMatrixMenu fills and the test
    // below counts.
    DisplayWindow();
    FillMatrixMenu();
    bool hasKeywordMatrix = fSample != nullptr && fSample->HasKeywordDefinedCompMatrix(nullptr, nullptr);
    // A count of 1 means that the menu holds nothing but the creation item. Creation is also
    // offered first when the sample brings a keyword matrix but has no compensator chosen yet. If
    // the menu still has no matrix afterwards there is nothing to edit, and the dialog ends.
    if (fMatrixMenu->GetCount() <= 1 ||
        (hasKeywordMatrix && fSample != nullptr && fSample->GetCompensatorID() <= 0)) {
        CreateNewMatrix(true);
        if (fMatrixMenu->GetCount() <= 1) return;
    }
    fDone = false;
    while (!fDone && fWindow != nullptr) {
        if (fImmediateRecalc != nullptr) pImmediateRecalc = fImmediateRecalc->GetValue() != 0;
        // The menu is polled rather than listened to: ListenToMessage has no case for it.
        // FillMatrixMenu leaves fShownMenuValue at -1, which no item has, so the first pass fills
        // the table.
        if (fMatrixMenu->GetValue() != fShownMenuValue) FillTable();
        // FillTable may have run the nested creation dialog, so the flag is tested again before
        // another event is awaited.
        if (fDone) break;
        DoEvents();
    }
}

void DeCompensator::DoEvents()
{
    // The task manager's pass dispatches events too: a click it delivers
    // reaches the editor through the controls it hears (DisplayWindow).
    if (gTaskManager != nullptr) gTaskManager->DoOneTask();
    // The task just run may have delivered the click that ends the editor, so the state is checked
    // afresh.
    if (fHandler == nullptr || fDone) return;
    // Cleared after the task and before the handler's pass, so the list holds just what this pass
    // broadcasts. A click on Save, for example, is broadcast to ListenToMessage and also returned
    // by DoDialog; finding it in the list keeps the file dialog from opening twice.
    fHeard.clear();
    const MessageT message = fHandler->DoDialog();
    // A click was heard already; a prepared answer was not.
    if (message != msg_Nothing && std::find(fHeard.begin(), fHeard.end(), message) == fHeard.end())
        ListenToMessage(message, nullptr);
}

void DeCompensator::DisplayWindow()
{
    fHandler = std::make_unique<StDialogHandler>(kDeCompensatorWindow, this);
    fWindow = fHandler->GetDialog();
    fTable = DeCompPane<EditRowTableView>(fWindow, 'CTab', "fTable");
    fMatrixMenu = DeCompPane<SPopupMenu>(fWindow, 'Matr', "fMatrixMenu");
    DeCompPane<LPane>(fWindow, 'RVal', "restoreValue");
    DeCompPane<LPane>(fWindow, 'RMat', "restoreMatrix");
    fQuadControl = DeCompPane<LView>(fWindow, 'QCnt', "fQuadControl");
    fImmediateRecalc = DeCompPane<LStdCheckBox>(fWindow, 'RCal', "fImmediateRecalc");
    auto* edit = DeCompPane<LEditField>(fWindow, 'Edit', "editField");
    DeCompPane<LPane>(fWindow, 'ThCp', "stdCap");

    fTable->AddListener(this);
    DeCompHearControls(fWindow, this);
    fTable->SetSpacing(0, 2, 20, 4);
    fTable->SetGrid(1, 1, kGray5);
    fTable->fSingleColumn = false;
    fTable->fFirstRowFixed = true;
    fTable->fFirstColumnFixed = true;
    // Arrow keys are kept from moving between cells because they step the value being edited
    // (HandleKeyPress).
    fTable->fArrowsNavigate = false;
    fTable->fReturnAdvances = true;
    fTable->SetSelectOnClick(false);
    CompareMatrices();
    // Restoring a single value makes sense only while a cell is being edited, so its button starts
    // hidden; msg_ERTVNowPlacing shows it.
    fWindow->FindPaneByID('RVal')->Hide();
    fQuadControl->Hide();
    // Set quietly, so that carrying over the last editor's choice is not heard as a click.
    DeCompSetQuietly(fImmediateRecalc, pImmediateRecalc ? 1 : 0);
    fWindow->Show();
    edit->SetKeyFilter(DeCompDecimalKeys);
}

// Rebuilds the menu with the matrices first and the creation item last, a position that FillTable,
// SetMatrixMenuTo and AddMatrixText rely on. Because the wizard's matrices are skipped, an item's
// number need not be its matrix's id, so ids are looked up by name.
void DeCompensator::FillMatrixMenu()
{
    fMatrixMenu->StopBroadcasting();
    fMatrixMenu->RemoveAll();
    const SInt32 count = fCalcDimMgr != nullptr ? fCalcDimMgr->GetCount() : 0;
    for (SInt32 id = 1; id <= count; ++id) {
        SString name;
        fCalcDimMgr->GetName(id, name);
        // The wizard's temporary matrices are never offered here.
        if (name.IsEqual(SString(kWizLUMatrixName)) || name.IsEqual(SString(kWizQRMatrixName)))
            continue;
        fMatrixMenu->AppendMenu(name, true);
    }
    fMatrixMenu->AppendMenu(SString(kDeCompCreateItem), true);
    fMatrixMenu->SetMaxValue(fMatrixMenu->GetCount());
    fMatrixMenu->SetValue(1);
    if (fSample != nullptr && fSample->GetCompensatorID() > 0 && fCalcDimMgr != nullptr) {
        SString name;
        fCalcDimMgr->GetName(fSample->GetCompensatorID(), name);
        SetMatrixMenuTo(name);
    }
    fMatrixMenu->StartBroadcasting();
    // No item has this value, so the next pass of DoDialog loads the table even if the menu's
    // value is the same as before.
    fShownMenuValue = -1;
}

void DeCompensator::SetMatrixMenuTo(const SString& name)
{
    const Boolean was = fMatrixMenu->IsBroadcasting();
    fMatrixMenu->StopBroadcasting();
    // Stops short of the last item, which is the creation command and not a matrix. A name that is
    // not in the menu leaves the choice as it was.
    for (SInt32 item = 1; item < fMatrixMenu->GetCount(); ++item) {
        SString text;
        fMatrixMenu->GetMenuItemText(short(item), text);
        if (text.IsEqual(name)) {
            fMatrixMenu->SetValue(item);
            break;
        }
    }
    if (was) fMatrixMenu->StartBroadcasting();
}

SString DeCompensator::MenuText() const
{
    SString text;
    fMatrixMenu->GetMenuItemText(short(fMatrixMenu->GetValue()), text);
    return text;
}

// ---- loading -----------------------------------------------------------------------------------------

void DeCompensator::FillTable()
{
    if (fTable == nullptr || fMatrixMenu == nullptr) return;
    // An open edit is ended while the cells still belong to the matrix shown so far, before
    // another one is loaded over them.
    fTable->FinishEditing();
    // The last item starts a creation. On success AddMatrixText has already selected and loaded
    // the new matrix; on Cancel the menu is set back to the old one. Recording the value again
    // afterwards keeps DoDialog from filling the table a second time or reopening the dialog.
    if (fMatrixMenu->GetValue() == fMatrixMenu->GetCount()) {
        fShownMenuValue = fMatrixMenu->GetValue();
        CreateNewMatrix(false);
        fShownMenuValue = fMatrixMenu->GetValue();
        return;
    }
    // Recorded before the lookup, so that a matrix that cannot be found is reported once and not
    // on every pass of the loop.
    fShownMenuValue = fMatrixMenu->GetValue();
    const SString name = MenuText();
    const SInt32 id = fCalcDimMgr != nullptr ? fCalcDimMgr->FindByName(name) : 0;
    AssertMsg_(id > 0, "matrixID > 0");
    if (id <= 0) return;
    SString text;
    fCalcDimMgr->GetText(id, text);
    LoadMatrixText(text);
    // A leading asterisk in the name marks a spectral matrix. Its cells are offsets to add, so the
    // caption differs and restoring a cell means 0.
    fSpectral = name.StartsWith('*');
    if (LPane* caption = fWindow->FindPaneByID('ThCp'))
        DeCompSetCaption(caption, fSpectral ? kDeCompSpectralHelp : kDeCompSquareHelp);

    TextTraitsRecord traits;
    SStringTableByRow::LoadTextTraits(kDeCompHeaderTraits, traits);
    fTable->SetRowTextTraits(0, traits);
    fTable->SetRowHeight(0, traits.size + 4);
    fTable->SizeWidthsToText(0);
    fTable->RowsChanged();

    // The window grows (or shrinks) to show the whole table, within bounds.
    SDimension16 frame;
    fTable->GetFrameSize(frame);
    const SInt32 wantW = std::min<SInt32>(fTable->GetWidth() + 5, kDeCompMaxWidth);
    const SInt32 wantH = std::min<SInt32>(fTable->GetHeight() + 5, kDeCompMaxHeight);
    // When either side is too small, both are fitted. With a frame of 700 by 300 and a table of
    // 900 by 200, the wanted size is 905 by 205: the right edge moves out by 205 and the bottom
    // edge up by 95. A frame large enough both ways is left alone.
    if (frame.width < wantW || frame.height < wantH) {
        // The table's frame follows the window's.
        Rect bounds;
        fWindow->GetGlobalBounds(bounds);
        bounds.right = SInt16(bounds.right + wantW - frame.width);
        bounds.bottom = SInt16(bounds.bottom + wantH - frame.height);
        fWindow->DoSetBounds(bounds);
    }
    CompareMatrices();
    fTable->Refresh();
}

// Used as a model alone, the editor has no window and this does nothing.
void DeCompensator::ShowDifferences(bool differs)
{
    if (fWindow == nullptr) return;
    LPane* restore = fWindow->FindPaneByID('RMat');
    AssertMsg_(restore != nullptr, "restoreMatrix");
    if (restore == nullptr) return;
    if (differs)
        restore->Enable();
    else
        restore->Disable();
    if (fTable != nullptr) fTable->Refresh();
}

// ---- applying --------------------------------------------------------------------------------------

void DeCompensator::ImplementChangedTable()
{
    // Looks up the matrix whose cells are in the table, not the menu's choice, which may already
    // have moved on to another item. CompareMatrices has to run first, as it turns the cells of a
    // spectral matrix into the edit factors that go into the text.
    const SInt32 id = fCalcDimMgr != nullptr ? fCalcDimMgr->FindByName(fMatrixName) : 0;
    AssertMsg_(id > 0, "curMatrix > 0");
    if (id <= 0) return;
    SString text;
    ConstructSpecification(fMatrixName, text);
    // The whole text is replaced under the same id, so the matrix keeps its place in the list.
    fCalcDimMgr->Replace(id, text);
    if (fWorkspace == nullptr) return;
    fWorkspace->ForceRecompensation(id, 0, false);
    // Recompensation is requested for every change, but the current group's analyses are
    // recalculated right away only when the box is ticked, as that can be slow with each step of a
    // value.
    if (pImmediateRecalc)
        if (FGroup* group = fWorkspace->GetCurrentGroup()) group->RecalculateAll(false);
}

// ---- messages ---------------------------------------------------------------------------------------

Boolean DeCompensator::ObeyCommand(CommandT command, void*)
{
    // Menu commands and button messages share one switch; 6, for instance, saves just as 'Save'
    // does. Returning true for every command means that unknown ones stop here and do not travel
    // on to the workspace.
    ListenToMessage(MessageT(command), nullptr);
    return true;
}

void DeCompensator::FindCommandStatus(CommandT command, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                      Str255 outName)
{
    // The three commands that ListenToMessage carries out itself; the workspace decides about the
    // rest.
    if (command == 6 || command == 9 || command == 13) {
        outEnabled = true;
        return;
    }
    if (fWorkspace != nullptr)
        fWorkspace->DisableCommands(command, outEnabled, outUsesMark, outMark, outName);
    else
        outEnabled = false;
}

// The one place where buttons, menu commands and the table's editing messages arrive. What param
// points to depends on the message: a cell for msg_ERTVAboutToEdit, a text for msg_ERTVPreChange,
// and null for commands and for answers passed on by DoEvents.
void DeCompensator::ListenToMessage(MessageT message, void* param)
{
    if (message == msg_BroadcasterDied) return;
    // Recorded before anything is handled, so that DoEvents can tell that the message was heard.
    fHeard.push_back(message);
    if (message == kDeCompWindowGone) {
        fWindow = nullptr;
        fTable = nullptr;
        return;
    }
    if (fWindow == nullptr || fTable == nullptr) return;
    switch (message) {
    case 6:
    case 'Save': Save(); break;
    case 9: Print(); break;
    case 13: CopyTable(); break;
    case 'Done':
    case 'Cncl':
    case 'Canc': fDone = true; break;
    case msg_ERTVAboutToEdit: {
        auto* cell = static_cast<RTVCell*>(param);
        // Only percentages off the diagonal can be edited. Cell (2, 3) passes unchanged, while (2,
        // 2), the name row (0, 3) and the name column (2, 0) are turned into (-1, -1), which is no
        // cell of the table.
        if (cell != nullptr && !(cell->row != cell->column && cell->row != 0 && cell->column != 0))
            cell->row = cell->column = -1;
        break;
    }
    // While a cell is open, Restore Value takes the place of Restore Matrix; msg_ERTVFinishing
    // swaps them back.
    case msg_ERTVNowPlacing:
        DeCompShow(fWindow, 'RVal', true);
        DeCompShow(fWindow, 'RMat', false);
        break;
    case msg_ERTVFinishing:
        DeCompShow(fWindow, 'RMat', true);
        DeCompShow(fWindow, 'RVal', false);
        if (fQuadControl != nullptr) fQuadControl->Hide();
        break;
    case msg_ERTVPreChange: {
        auto* text = static_cast<SString*>(param);
        if (text == nullptr) break;
        const double v = DeCompNumber(*text);
        // The text is changed in place before the table takes it. Beyond 1000% either way the
        // cell's present text is put back, so 1000 is accepted and 1000.1 is not.
        if (v > 1000 || v < -1000) {
            const SString* cell = fTable->GetCell(fTable->GetEditedRow(), fTable->GetEditedColumn());
            text->Assign(cell != nullptr ? *cell : SString());
        }
        break;
    }
    case msg_ERTVCellChanged:
        // Compare first, then apply: the comparison reads the new cell into the factors that the
        // matrix text is made from.
        CompareMatrices();
        ImplementChangedTable();
        break;
    case 'LgUp': ChangeCurrentValue(5); break;
    case 'LgDn': ChangeCurrentValue(-5); break;
    case 'SmUp': ChangeCurrentValue(0.2); break;
    case 'SmDn': ChangeCurrentValue(-0.2); break;
    case 'RVal': RestoreValue(); break;
    case 'RMat': RestoreMatrix(); break;
    case 'Help': LaunchHelpUrl(kDeCompEditHelpPage); break;
    default: break;
    }
}

// Without modifiers the step is 0.2, with Option 0.1, and with Command 1, whether or not Option is
// down too. Control alone gives 1, Control with Command 2, and Control with Option 5, with or
// without Command.
double DeCompensator::ArrowStep(UInt16 modifiers)
{
    const bool control = (modifiers & controlKey) != 0;
    const bool option = (modifiers & optionKey) != 0;
    const bool command = (modifiers & cmdKey) != 0;
    if (control) {
        if (!option) return command ? 2 : 1;
        return 5;
    }
    if (!option) return command ? 1 : 0.2;
    return command ? 1 : 0.1;
}

Boolean DeCompensator::HandleKeyPress(const EventRecord& keyEvent)
{
    const UInt8 key = static_cast<UInt8>(keyEvent.message & charCodeMask);
    if (fTable != nullptr && fTable->IsEditing() && key >= 28 && key <= 31) {
        const double step = ArrowStep(keyEvent.modifiers);
        // Codes 29 and 30, right and up, raise the value; 28 and 31, left and down, lower it. When
        // no cell is being edited the arrows go the usual way up the command chain.
        ChangeCurrentValue(key == 29 || key == 30 ? step : -step);
        return true;
    }
    return LCommander::HandleKeyPress(keyEvent);
}

// ---- stepping and restoring -----------------------------------------------------------------------

double DeCompensator::SteppedValue(double v, double step)
{
    const double s = std::fabs(step);
    const double t = 0.1 * s;
    const double q = std::fabs(v) / s;
    double k = std::floor(q);
    // Division can fall just short of a whole number: 0.6 / 0.2 gives 2.9999999999999996, whose
    // floor is 2. Raised to 3, the value steps up to 0.8; left at 2, it would step to 0.6 and
    // never move.
    if (std::fabs(q - k - 1) < t) k += 1;
    // k counts steps away from zero, so a negative value going up needs a smaller k: -0.4 has k =
    // 2 and goes to -0.2. Zero counts as positive here, and a step down from it gives -0.2.
    if (std::fabs(q - k) <= t) {
        if (step > 0) return v >= 0 ? (k + 1) * s : -(k - 1) * s;
        return v >= 0 ? (k - 1) * s : -(k + 1) * s;
    }
    // Between multiples, k is the multiple nearer to zero. For -0.3 and a step of 0.2, k is 1: up
    // gives -0.2 and down gives -0.4.
    if (step > 0) return v > 0 ? (k + 1) * s : -k * s;
    return v >= 0 ? k * s : -(k + 1) * s;
}

void DeCompensator::ChangeCurrentValue(double step)
{
    if (fTable == nullptr || !fTable->IsEditing()) return;
    SString current;
    fTable->GetCurrentEditValue(current);
    double v = SteppedValue(DeCompNumber(current), step);
    if (v == 0) v = 0;   // no "-0"
    const SString text = DeCompPercent(v);
    // The open field and the cell behind it are both set, because the comparison and the matrix
    // text work from the cells while the user sees the field.
    fTable->SetCurrentEditValue(text);
    SetCell(fTable->GetEditedRow(), fTable->GetEditedColumn(), text);
    fTable->Refresh();
    CompareMatrices();
    ImplementChangedTable();
}

void DeCompensator::RestoreValue()
{
    if (fTable == nullptr || fUneditedMatrix == nullptr) return;
    const SInt32 r = fTable->GetEditedRow(), c = fTable->GetEditedColumn();
    // Names and the diagonal have no value to restore. The table is square, so fNRows bounds the
    // columns as well.
    if (r < 1 || c < 1 || r == c || r > fNRows || c > fNRows) return;
    SString text("0");
    if (fSpectral) {
        // The factors are stored column by column from 0, while the table counts from 1: in a
        // matrix of 3, cell (2, 3) is at 1 + 2 * 3 = 7. A spectral cell holds an offset, so its
        // unedited value is always 0.
        fSpecEditFactors[(r - 1) + (c - 1) * fNRows] = 0;
    } else {
        double v = fUneditedMatrix[(r - 1) + (c - 1) * fNRows];
        // The matrix holds fractions and the table percentages. A fraction below 0.0005, which is
        // 0.05%, is shown as a plain 0.
        if (std::fabs(v) < minSignificantAbsDifference) v = 0;
        text = DeCompPercent(v * 100);
    }
    SetCell(r, c, text);
    fTable->SetCurrentEditValue(text);
    CompareMatrices();
    ImplementChangedTable();
}

void DeCompensator::RestoreMatrix()
{
    if (fTable == nullptr || fUneditedMatrix == nullptr) return;
    // Ended first, so that an open field cannot put its old text back over a restored cell.
    fTable->FinishEditing();
    for (SInt32 r = 1; r <= fNRows; ++r)
        for (SInt32 c = 1; c <= fNRows; ++c) {
            if (r == c) continue;
            if (fSpectral) {
                fSpecEditFactors[(r - 1) + (c - 1) * fNRows] = 0;
                SetCell(r, c, SString("0"));
            } else {
                double v = fUneditedMatrix[(r - 1) + (c - 1) * fNRows];
                if (std::fabs(v) < minSignificantAbsDifference) v = 0;
                SetCell(r, c, DeCompPercent(v * 100));
            }
        }
    fTable->SizeWidthsToText(0);
    // Compared and applied once after all cells are set, so the samples are not compensated again
    // for each cell.
    CompareMatrices();
    ImplementChangedTable();
}

// ---- new matrices ----------------------------------------------------------------------------------

void DeCompensator::AllMatrixNames(SStringArray& names) const
{
    // The order is relied on: matrix ids 1 to count come first, the wizard's included, and the
    // keyword matrix last. CreateNewMatrix turns a place in its menu back into an id from this.
    names.Initialize(0);
    const SInt32 count = fCalcDimMgr != nullptr ? fCalcDimMgr->GetCount() : 0;
    for (SInt32 id = 1; id <= count; ++id)
        fCalcDimMgr->GetName(id, *names[SStringArray::NextNewElement]);
    if (fSample != nullptr && fSample->HasKeywordDefinedCompMatrix(nullptr, nullptr))
        *names[SStringArray::NextNewElement] = SString(kAcquisitionDefinedName);
}

// Adds the text to the workspace's list, then makes it the chosen and shown matrix. Returns its
// id, or 0 when there is no list or the list refuses it. Callers use fMatrixName afterwards,
// because the name they passed may not be the one stored.
SInt32 DeCompensator::AddMatrixText(SString& text)
{
    if (fCalcDimMgr == nullptr) return 0;
    bool notified = false;
    const SInt32 id = fCalcDimMgr->Add(text, notified);
    if (id <= 0) return 0;
    // The list may have renamed it.
    SString stored;
    fCalcDimMgr->GetName(id, stored);
    fMatrixMenu->StopBroadcasting();
    // Inserted just ahead of the creation item, which has to stay last. With items A, B and the
    // creation item, the new one goes in after item 2, the count becomes 4 and item 3 is selected.
    fMatrixMenu->InsertMenuItem(stored, short(fMatrixMenu->GetCount() - 1), true);
    fMatrixMenu->SetMaxValue(fMatrixMenu->GetCount());
    fMatrixMenu->SetValue(fMatrixMenu->GetCount() - 1);
    fMatrixMenu->StartBroadcasting();
    fMatrixName = stored;
    FillTable();
    return id;
}

namespace {

bool DeCompNameTaken(const SStringArray& names, const SString& name)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i]->IsEqual(name)) return true;
    return false;
}

// The first line of a matrix text is its name. The return that ends it is kept; a text without one
// is replaced entirely.
void DeCompReplaceFirstLine(SString& text, const SString& name)
{
    SInt32 end = 0;
    while (end < text.Length() && text.Data()[end] != '\r') ++end;
    text.Replace(0, end, DeCompStd(name).c_str());
}

SString DeCompFirstLine(const SString& text)
{
    SInt32 end = 0;
    while (end < text.Length() && text.Data()[end] != '\r') ++end;
    return SString(text.Data(), end);
}

SString DeCompFieldText(LEditField* field)
{
    const std::string t = field != nullptr ? field->GetText() : std::string();
    return SString(t.data(), SInt32(t.size()));
}

}  // namespace

// Makes a matrix in one of two ways: from the sample's keywords, asking only for a name, or
// through window 174, from chosen parameters or a copy of another matrix. Both end in
// AddMatrixText, which shows the result.
void DeCompensator::CreateNewMatrix(bool fromKeywords)
{
    SStringArray names;
    AllMatrixNames(names);
    SString name(fSpectral ? "*CompMatrix" : "CompMatrix");
    // The suggested name is advanced until no existing matrix has it.
    while (DeCompNameTaken(names, name))
        name.IncrementName();
    const bool keywordMatrix = fSample != nullptr && fSample->HasKeywordDefinedCompMatrix(nullptr, nullptr);

    if (fromKeywords && keywordMatrix) {
        if (!Ask(SString("Enter the name for the new Matrix"), name)) return;
        // Leading asterisks are removed, since they would make the editor treat the copied matrix
        // as spectral.
        while (name.StartsWith('*'))
            name.Delete(0, 1);
        if (name.IsBlank()) return;
        SString text;
        // The id -1 asks for the matrix defined by the sample's own keywords; only its name line
        // is changed before it is added.
        FCalcDimMgr::FindByID(-1, text, fSample);
        DeCompReplaceFirstLine(text, name);
        const SInt32 id = AddMatrixText(text);
        if (id <= 0) return;
        // Tables made for a keyword matrix are known by its fixed name, a colon and the matrix's
        // hash. They are copied under the name the list gave the new matrix, and then uses of that
        // hash are reassigned to the new id.
        UInt32 hash = 0;
        fSample->GetMatrixHashValue(hash);
        SString source(kAcquisitionDefinedName);
        source.Append(":");
        source.Append(hash);
        if (fWorkspace != nullptr) {
            fWorkspace->DuplicateTablesForMatrix(source, fMatrixName);
            fWorkspace->ReassignMatrix(id, hash, false);
        }
        return;
    }

    StDialogHandler dialog(kDeCompensatorCreateDialog, this);
    LWindow* d = dialog.GetDialog();
    auto* list = DeCompPane<RowTableView>(d, 'List', "listBox");
    auto* nameField = DeCompPane<LEditField>(d, 'Name', "name");
    auto* matrices = DeCompPane<SPopupMenu>(d, 'CMat', "matrices");
    LPane* errMsg = DeCompPane<LPane>(d, 'ErrM', "errMsg");
    LPane* create = DeCompPane<LPane>(d, 'Cre8', "createButton");
    if (list == nullptr || nameField == nullptr || matrices == nullptr || errMsg == nullptr || create == nullptr)
        return;

    list->AllowMultipleSelect(true);
    list->SetSelectOnClick(true);
    // The layout gives the list no row height: without one its rows are
    // neither drawn nor hit by a click.
    TextTraitsRecord traits;
    SStringTableByRow::LoadTextTraits(kDeCompListTraits, traits);
    list->SetTableTextTraits(traits);
    list->SetTableRowHeight(traits.size + 4);
    list->SetSpacing(0, 4, 5, 0);
    SInt32 rows = 0;
    if (fSample != nullptr)
        for (SInt16 i = 0; i < fSample->GetNParms(); ++i) {
            GParameter* p = fSample->GetParmNoLoad(i);
            // Only fluorescence parameters of kind 0 can be rows and columns of a matrix. The row
            // counter is separate from i, so skipped parameters leave no gaps.
            if (p == nullptr || p->GetKind() != 0 || !GParameter::IsFluorescenceParameter(p->Name(), p)) continue;
            list->ExpandTo(rows + 1, 1);
            (*list)[rows]->operator[](0)->Assign(p->Name());
            ++rows;
        }
    list->SizeWidthsToText(0);
    list->RowsChanged();
    nameField->SetText(DeCompStd(name));
    matrices->StopBroadcasting();
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        matrices->AppendMenu(*names[i], true);
    matrices->SetMaxValue(matrices->GetCount());
    matrices->SetValue(1);
    matrices->StartBroadcasting();
    if (names.GetCount() == 0) matrices->Disable();
    errMsg->Hide();
    create->Disable();

    while (true) {
        const MessageT message = dialog.DoDialog();
        const bool baseChosen = matrices->GetValue() > 1;
        // A base matrix and chosen parameters exclude each other: whichever
        // came last wins.
        if (message == 'CMat' && baseChosen) list->ClearAllSelections(false);
        // Reached with both chosen only when the list was clicked last, as choosing a base has
        // just cleared the list. The menu is reset quietly so that this does not come back as a
        // new choice.
        if (list->AnySelected() && matrices->GetValue() > 1) DeCompSetQuietly(matrices, 1);
        const SString typed = DeCompFieldText(nameField);
        // Checked after every message, so the error text and the button follow the typing. A blank
        // name is not an error: a made-up one is put in later.
        if (DeCompNameTaken(names, typed)) {
            errMsg->Show();
            create->Disable();
        } else {
            errMsg->Hide();
            // A new matrix needs a base or at least two parameters, since a single one has nothing
            // to spill into.
            if (matrices->GetValue() > 1 || list->SelectionCount() >= 2)
                create->Enable();
            else
                create->Disable();
        }
        if (message == 'Help') {
            LaunchHelpUrl(kDeCompCreateHelpPage);
            continue;
        }
        if (message == 'Cncl' || message == 'Canc') {
            // The editor's menu still stands on the creation item; it goes back to the matrix in
            // the table, which needs no reloading.
            SetMatrixMenuTo(fMatrixName);
            fShownMenuValue = fMatrixMenu->GetValue();
            return;
        }
        // The message alone is not enough: the button must also be enabled after the checks above.
        if (message != 'Cre8' || !create->IsEnabled()) continue;

        SString newName = typed;
        SString text;
        SString oldName;
        const SInt32 item = matrices->GetValue();
        if (item <= 1) {
            SStringArray chosen;
            for (SInt32 r = 0; r < list->GetNRows(); ++r)
                if (list->GetRowSelected(r)) *chosen[SStringArray::NextNewElement] = *list->GetCell(r, 0);
            const SInt32 n = chosen.GetCount();
            if (newName.IsBlank()) newName = SString("MadeUpName");
            // Builds an identity matrix, which compensates nothing until it is edited. For
            // parameters A and B the lines are the name, the pair of brackets with a tab between
            // them, A and B, then 1 and 0, then 0 and 1, with tabs within lines and a return after
            // each.
            text = newName;
            text.Append("\r<\t>\r");
            for (SInt32 i = 0; i < n; ++i) {
                text.Append(*chosen[i]);
                text.Append(i + 1 < n ? '\t' : '\r');
            }
            for (SInt32 j = 0; j < n; ++j)
                for (SInt32 k = 0; k < n; ++k) {
                    text.Append(j == k ? "1" : "0");
                    text.Append(k + 1 < n ? '\t' : '\r');
                }
        } else {
            const SInt32 count = fCalcDimMgr != nullptr ? fCalcDimMgr->GetCount() : 0;
            // Item 1 stands for no base, so item - 1 is the matrix id. With two matrices in the
            // list, items 2 and 3 are ids 1 and 2, and item 4 gives 3, past the count, which means
            // the keyword matrix.
            const bool fromKeywordMatrix = item - 1 > count;
            if (fromKeywordMatrix)
                FCalcDimMgr::FindByID(-1, text, fSample);
            else
                fCalcDimMgr->GetText(item - 1, text);
            // Read before the name line is replaced, because the base's tables are found by this
            // name below.
            oldName = DeCompFirstLine(text);
            // The copy has to stay of its base's kind, which the asterisk decides: from "*Panel",
            // "Mine" becomes "*Mine"; from "Panel", "*Mine" becomes "Mine". Removing asterisks can
            // leave nothing, so the blank test comes after this.
            if (oldName.StartsWith('*') && !newName.StartsWith('*')) newName.Insert(0, "*");
            if (!oldName.StartsWith('*'))
                while (newName.StartsWith('*'))
                    newName.Delete(0, 1);
            if (newName.IsBlank()) newName = SString("MadeUpName");
            DeCompReplaceFirstLine(text, newName);
            if (fromKeywordMatrix && fSample != nullptr) {
                UInt32 hash = 0;
                fSample->GetMatrixHashValue(hash);
                oldName.Append(":");
                oldName.Append(hash);
            }
        }
        // Only a copy has tables to take over; a matrix made from parameters starts without any.
        if (AddMatrixText(text) > 0 && item > 1 && fWorkspace != nullptr)
            fWorkspace->DuplicateTablesForMatrix(oldName, fMatrixName);
        return;
    }
}

// ---- saving, printing, copying ---------------------------------------------------------------------

OSErr DeCompensator::SaveTo(const FSSpec& file)
{
    // The saved text carries the file's name as its matrix name, so a matrix saved under another
    // file name is also renamed inside the file. The workspace's own matrix is not changed.
    SString name(FSSpecLeafName(file).c_str());
    SString text;
    ConstructSpecification(name, text);
    // Through a temporary file of a unique name beside it: the old file
    // stays whole (and keeps its permissions) until the new one is complete.
    FSSpec target = file;
    return WriteFile(const_cast<char*>(text.Data()), text.Length(), target, 0, 'TEXT');
}

bool DeCompensator::Save()
{
    // Ends an open edit first, so that the value being typed is part of what is saved; Print and
    // CopyTable do the same.
    if (fTable != nullptr) fTable->FinishEditing();
    LFileDesignator designator;
    if (!designator.AskDesignateFile(DeCompStd(fMatrixName))) return false;
    FSSpec file;
    designator.GetFileSpec(file);
    const OSErr error = SaveTo(file);
    if (error == noErr) return true;
    NotifyFileError(kSaveFailedNotice, file, error);
    return false;
}

void DeCompensator::Print()
{
    if (fTable == nullptr) return;
    fTable->FinishEditing();
    long error = noErr;
    FPrint job(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr, &error);
    // An error or a job without a session ends the printing before any layout or picture is made.
    if (error != noErr || !job.HasSession()) return;
    PageLayout layout;
    SString layoutName, groupName;
    FPrint::DefaultLayout(layout, fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr, fWorkspace,
                          layoutName, groupName);
    SStringArray& fields = layout.headerFields;
    // Puts the matrix name into the first empty header field, trying 4 and then 1. If both are in
    // use, field 3 is overwritten, so the name is printed in any case.
    for (SInt32 f : {4, 1, 3}) {
        if (f == 3 || fields[f]->IsEmpty()) {
            fields[f]->Assign(fMatrixName);
            break;
        }
    }
    std::unique_ptr<Pic> picture(fTable->GetPic());
    if (picture == nullptr) return;
    job.PrintOnePage(picture.get(), 4, layout, true);
}

void DeCompensator::CopyTable()
{
    if (fTable == nullptr) return;
    fTable->FinishEditing();
    SString text;
    // One more than the matrix size, for the row and column of names. A matrix of 2 is copied as
    // three lines of three cells, with tabs between cells and a return after every line.
    const SInt32 side = fNRows + 1;
    for (SInt32 r = 0; r < side; ++r) {
        for (SInt32 c = 0; c < side; ++c) {
            SString cell;
            GetCell(r, c, cell);
            text.Append(cell);
            if (c + 1 < side) text.Append('\t');
        }
        text.Append('\r');
    }
    // The scrap is cleared only once the text is complete, and before the new data is put there.
    UScrap::ClearData();
    UScrap::SetData('TEXT', text.Data(), text.Length(), true);
}
