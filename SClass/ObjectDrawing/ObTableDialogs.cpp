// The grid's dialogs: creating an empty grid, the grid's information
// dialog, and the notice about a mended stored grid.
#include "SClass/ObjectDrawing/ObTableDialogs.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawInfoDialog.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <exception>
#include <memory>
#include <vector>

namespace {

// The failed checks of the dialogs name their layouts' source.
constexpr const char* kObTableDlogSource = "SClass/ObjectDrawing/ObTable.dlog";
constexpr SInt16 kObTableDlogHelpIndex = 44;

// A pane of the dialog; a required one that is missing is a failed check
// named by text.
template <class T>
T* ObTableDlogPane(LWindow* window, PaneIDT id, const char* text, SInt32 line)
{
    // A pane of the wrong class fails the cast and counts as missing, just like an absent pane or
    // a null window. With a null text the caller gets null back without a failed check and has to
    // test for it.
    T* pane = window != nullptr ? dynamic_cast<T*>(window->FindPaneByID(id)) : nullptr;
    if (pane == nullptr && text != nullptr) AssertionFailed(text, kObTableDlogSource, line);
    return pane;
}

bool ObTableDlogOn(LControl* control) { return control->GetValue() != 0; }

// Justification to pop-up item and back: centre 2, right or bottom 3,
// anything else 1; an item the pop-up does not have leaves the value.
long ObTableJustToItem(UInt8 justification)
{
    // Serves both axes, since the two justification enums are passed in as plain bytes.
    // kObJustBottom (2) shows item 3, and ObTableItemToJust turns item 3 back into 2.
    if (justification == 1) return 2;
    if (justification == 2) return 3;
    return 1;
}

// The caller loads justification with the current value first, so a false return means that value
// stays in force.
bool ObTableItemToJust(long item, UInt8& justification)
{
    switch (item) {
        case 1: justification = 0; return true;
        case 2: justification = 1; return true;
        case 3: justification = 2; return true;
        default: return false;
    }
}

}  // namespace

// ---- the creation dialog ---------------------------------------------------------------------

STableCreatorDialog::STableCreatorDialog()
    : StDialogHandler(kObTableCreatorDialogID, LCommander::GetTopCommander())
{
    FindPanes();
}

STableCreatorDialog::STableCreatorDialog(LWindow* dialog) : StDialogHandler(dialog, LCommander::GetTopCommander())
{
    // Takes a window the caller already has; from here on both constructors leave the same state.
    FindPanes();
}

void STableCreatorDialog::FindPanes()
{
    // Both flags start false so that DlogLoop runs at least one step and leaving by any way but
    // Okay reads as a cancel.
    fDone = false;
    fOK = false;
    fRows = ObTableDlogPane<LEditField>(GetDialog(), 'Row#', "fRows", __LINE__);
    fCols = ObTableDlogPane<LEditField>(GetDialog(), 'Col#', "fCols", __LINE__);
    fOkay = ObTableDlogPane<LPushButton>(GetDialog(), 'Okay', "fOkay", __LINE__);
}

bool STableCreatorDialog::DlogLoop(long& rows, long& cols)
{
    while (!fDone) {
        // Brought up to date before each step, because the Okay case in ListenToMessage relies on
        // the button's state to accept or refuse the counts.
        EnDisableButtons();
        // A button's broadcast has already been heard; a message that only
        // came back from the step (a key, a prepared answer) is heard here.
        ListenToMessage(DoDialog(), nullptr);
    }
    // The fields are copied out after a cancel too, so the caller must look at the result before
    // using them. They are not limited here; NewTable does that.
    rows = fRows->GetValue();
    cols = fCols->GetValue();
    return fOK;
}

void STableCreatorDialog::ListenToMessage(MessageT message, void* param)
{
    StDialogHandler::ListenToMessage(message, param);
    switch (message) {
        case 'Okay':
            // Return cannot confirm counts the button refuses.
            if (!fOkay->IsEnabled()) break;
            // Only this case sets fOK. Cncl ends the loop with fDone alone, which makes DlogLoop
            // return false.
            fOK = true;
            fDone = true;
            break;
        case 'Cncl':
            fDone = true;
            break;
        default:
            break;
    }
}

void STableCreatorDialog::EnDisableButtons()
{
    // Only the lower bound is checked: 0 rows by 5 columns disables the button, while 500 by 5 is
    // accepted and cut to 100 by 5 afterwards.
    EnDisable(fOkay, fRows->GetValue() >= 1 && fCols->GetValue() >= 1);
}

ObTable* ObDrawFoundry::NewTable(ObDrawView* view)
{
    // With objects selected no counts are asked for; the constructor builds the grid around the
    // selection.
    if (view != nullptr && view->NSelected() > 0) return new ObTable(view, true);

    long rows = 0, cols = 0;
    {
        // The inner block ends the dialog's life before the view is measured and the grid is made.
        // A cancel returns null, so callers must expect no grid.
        STableCreatorDialog dialog;
        if (!dialog.DlogLoop(rows, cols)) return nullptr;
    }
    // The counts are limited as the information dialog limits them.
    rows = ObTable::ClampUserCount(rows);
    cols = ObTable::ClampUserCount(cols);
    Point centre{0, 0};
    if (view != nullptr) {
        Rect frame{};
        view->CalcLocalFrameRect(frame);
        const float m = view->GetPosMagnification();
        // The midpoint is taken in local coordinates and then divided by the magnification to
        // reach model coordinates: a frame from 0 to 400 at magnification 2 gives 200 / 2 = 100.
        // Without a view the centre stays at (0, 0).
        centre.v = static_cast<SInt16>(((frame.top + frame.bottom) / 2) / m);
        centre.h = static_cast<SInt16>(((frame.left + frame.right) / 2) / m);
    }
    return new ObTable(view, centre, rows, cols, true);
}

// ---- the grid's information dialog -------------------------------------------------------------

SInt32 ObTable::DoInfoDlog(SInt32 /*dialogID*/)
{
    // The dialog ID passed in is ignored on both paths. Two or more selected cells, or a single
    // empty one, fall through to the grid's own dialog.
    if (fSelectedCells.size() == 1)
        if (ObDraw* member = GetObjectInCell(fSelectedCells[0].row, fSelectedCells[0].col, nullptr))
            return member->DoInfoDlog(kObInfoDialogID);
    return DoInfoDlogForTable() ? 1 : 0;
}

void ObTable::EnableInfoPanes(LWindow* window)
{
    ObDraw::EnableInfoPanes(window);
    // Done after the base class has set its panes, so the dash pop-up ends up enabled whatever the
    // base did with it. A window without that pane is left as it is.
    if (auto* dash = ObTableDlogPane<SPopupMenu>(window, 'Dash', nullptr, 0)) dash->Enable();
}

bool ObTable::DoInfoDlogForTable()
{
    // With this preference on, the view's multi-item dialog takes over and none of the panes below
    // are built. Without a view the answer is false, meaning no change.
    if (PreferencesService::Get().PreferenceOn(GetPrefsSource(), "LE_UseMultiItemUI"))
        return fView != nullptr && fView->DoMultiItemInfoDLog();

    // Owns the window until the handler takes it over, so an exception during the pane setup still
    // deletes it.
    std::unique_ptr<LWindow> built;
    try {
        // A framework exception is turned into a null window, so both kinds of failure reach the
        // one check below.
        built.reset(LWindow::CreateWindow(kObTableInfoDialogID, nullptr));
    } catch (const LException&) {
        built.reset();
    }
    if (!built) AssertionFailed("window", kObTableDlogSource, __LINE__);
    LWindow* window = built.get();

// A macro rather than a direct call so that __LINE__ is the line of each pane's own lookup, which
// tells failed checks apart.
#define OB_TABLE_PANE(T, id, text) ObTableDlogPane<T>(window, id, text, __LINE__)
    auto* fillSwatch = OB_TABLE_PANE(SPopUpColorPalette, 'FPop', "fillColorSwatch");
    auto* penSwatch = OB_TABLE_PANE(SPopUpColorPalette, 'PPop', "penColorSwatch");
    // The width, arrow and dash pop-ups are optional: their null text suppresses the failed check,
    // and each later use tests the pointer.
    auto* widthPopup = OB_TABLE_PANE(SPopupMenu, 'Wght', nullptr);
    auto* arrowPopup = OB_TABLE_PANE(SPopupMenu, 'Arro', nullptr);
    auto* dashPopup = OB_TABLE_PANE(SPopupMenu, 'Dash', nullptr);
    auto* autoSize = OB_TABLE_PANE(LStdCheckBox, 'ASiz', "autoSize");
    auto* resizeCells = OB_TABLE_PANE(LStdCheckBox, 'RSiz', "resizeSelCells");
    auto* rowHead = OB_TABLE_PANE(LStdCheckBox, 'RowH', "rowHead");
    auto* colHead = OB_TABLE_PANE(LStdCheckBox, 'ColH', "colHead");
    auto* forceSize = OB_TABLE_PANE(LStdCheckBox, 'GSiz', "forceSize");
    auto* horizPopup = OB_TABLE_PANE(SPopupMenu, 'HJus', "horizPopup");
    auto* vertPopup = OB_TABLE_PANE(SPopupMenu, 'VJus', "vertPopup");
    auto* rowsField = OB_TABLE_PANE(LEditField, 'Row#', "rows");
    auto* colsField = OB_TABLE_PANE(LEditField, 'Col#', "cols");
    auto* warning = OB_TABLE_PANE(SCaption, 'Warn', "warnCap");
#undef OB_TABLE_PANE

    fillSwatch->SetColor(GetFillColor());
    penSwatch->SetColor(GetLineColor());
    UInt8 width = 0, height = 0, arrow = 0, pattern = 0;
    GetLineAttributes(GetLineStyle(), width, height, arrow, pattern);
    if (widthPopup != nullptr) widthPopup->SetValue(LineWidthToPopupVal(width));
    if (arrowPopup != nullptr) arrowPopup->SetValue(LineArrowToPopupVal(arrow));
    if (dashPopup != nullptr) dashPopup->SetValue(LinePatternToPopupVal(pattern));
    autoSize->SetValue(fDynamicSizing ? 1 : 0);
    rowHead->SetValue(fFirstRowHeader ? 1 : 0);
    colHead->SetValue(fFirstColumnHeader ? 1 : 0);
    forceSize->SetValue(fForceResize ? 1 : 0);
    // This box is a one-time request carried out on Okay, not a stored attribute, so it starts off
    // each time. It can only be ticked when there are selected cells to act on.
    resizeCells->SetValue(0);
    EnDisable(resizeCells, !fSelectedCells.empty());
    horizPopup->SetValue(ObTableJustToItem(fHorizJustification));
    vertPopup->SetValue(ObTableJustToItem(fVertJustification));
    // What the fields showed first: a count counts as asked for only when
    // the user changed it, so a stored grid of more than 100 rows is not
    // cut by changing its colours.
    const SInt32 shownRows = fNRows, shownCols = fNCols;
    rowsField->SetValue(shownRows);
    colsField->SetValue(shownCols);
    warning->Hide();
    EnableInfoPanes(window);

    // release() hands the window to the handler. The raw pane pointers stay usable because the
    // handler lives until the function returns.
    StDialogHandler handler(built.release(), GetApplication());
    bool first = true;
    SInt32 lastForce = 0;
    // The warning follows the counts, the justification the force-resize box.
    auto follow = [&]() {
        // Compared with the grid's present counts, which do not change before Okay. In a grid of 5
        // rows, typing 4 shows the warning, because members that no longer fit would leave the
        // grid; typing 5 or more hides it unless the columns shrink.
        if (rowsField->GetValue() < fNRows || colsField->GetValue() < fNCols)
            warning->Show();
        else
            warning->Hide();
        const SInt32 force = forceSize->GetValue();
        // The first pass must set the pop-ups even when the box is off, since lastForce starts at
        // 0 and would look unchanged.
        if (first || force != lastForce) {
            EnDisable(horizPopup, force == 0);
            EnDisable(vertPopup, force == 0);
        }
        first = false;
        lastForce = force;
    };
    follow();

    for (;;) {
        const MessageT message = handler.DoDialog();
        follow();
        switch (message) {
            case 'Help': LaunchHelpUrl(kObTableDlogHelpIndex); break;
            // Nothing has been written to the grid before Okay, so leaving here needs no undo.
            case 'Cncl': return false;
            case 'Okay': {
                SetFillColor(fillSwatch->GetColor());
                SetLineColor(penSwatch->GetColor());
                const UInt8 newWidth = widthPopup != nullptr ? PopupToWidth(widthPopup->GetValue()) : 1;
                const UInt8 newArrow = arrowPopup != nullptr ? PopupToArrow(arrowPopup->GetValue()) : 1;
                const UInt8 newPattern = dashPopup != nullptr ? PopupToPattern(dashPopup->GetValue()) : 1;
                // Starts from the current style and replaces its parts. The one width is passed
                // for both pen dimensions, and a pop-up the window lacks contributes 1.
                LineStyleT style = GetLineStyle();
                ::SetLineAttributes(style, newWidth, newWidth, newArrow, newPattern);
                SetLineStyle(style);
                // The attributes are stored before the resize and reposition calls below, so those
                // already work with the new settings.
                fDynamicSizing = ObTableDlogOn(autoSize) ? 1 : 0;
                fForceResize = ObTableDlogOn(forceSize) ? 1 : 0;
                fFirstRowHeader = ObTableDlogOn(rowHead) ? 1 : 0;
                fFirstColumnHeader = ObTableDlogOn(colHead) ? 1 : 0;
                UInt8 h = fHorizJustification, v = fVertJustification;
                if (ObTableItemToJust(horizPopup->GetValue(), h)) fHorizJustification = static_cast<EJustificationT>(h);
                if (ObTableItemToJust(vertPopup->GetValue(), v)) fVertJustification = static_cast<EVertJustificationT>(v);
                const SInt32 typedRows = rowsField->GetValue(), typedCols = colsField->GetValue();
                // An axis the user left alone passes its present count unclamped. With 150 rows
                // shown and columns changed from 3 to 4 the call is (150, 4); typing 250 rows
                // gives 100.
                if (typedRows != shownRows || typedCols != shownCols)
                    ResizeTableTo(typedRows != shownRows ? ClampUserCount(typedRows) : fNRows,
                                  typedCols != shownCols ? ClampUserCount(typedCols) : fNCols);
                RepositionCellItems();
                if (ObTableDlogOn(resizeCells)) ResizeSelectedCells();
                if (fView != nullptr) fView->Refresh();
                // Okay is reported as a change even when no value differs, so DoInfoDlog then
                // returns 1.
                return true;
            }
            default: break;
        }
    }
}

// ---- the layout's parameter menu ---------------------------------------------------------------

void ObTable::IterateFillParameterMenu(SStringArray& names, SStringArray& stains, long& count)
{
    // Without a view or a layout link the lists and the count are left untouched.
    ObLayoutViewLink* layout = fView != nullptr ? fView->GetLayoutLink() : nullptr;
    if (layout == nullptr) return;
    // Walks a copy, so the loop stays valid even if fSelectedCells changes while the menu is being
    // filled.
    for (const SelectedCell& s : std::vector<SelectedCell>(fSelectedCells))
        layout->AddItemToMenu(names, stains, GetObjectInCell(s.row, s.col, nullptr), count);
}

// ---- the repair notice -------------------------------------------------------------------------

const char* const StObTableRepairNotice::kNoticeText =
    "A grid in what was read was damaged and has been repaired. Objects that lay outside the grid "
    "or shared a cell are now free objects of the layout; check the grid's rows and columns.";
SInt32 StObTableRepairNotice::sDepth = 0;
SInt32 StObTableRepairNotice::sRepairedInRead = 0;

// Remembers how many exceptions were already in flight, so the destructor can tell a failure of
// this read from one that was there before.
StObTableRepairNotice::StObTableRepairNotice() : fUncaught(std::uncaught_exceptions())
{
    // Only the outermost notice clears the count; nested ones add to the same total.
    if (sDepth++ == 0) sRepairedInRead = 0;
}

StObTableRepairNotice::~StObTableRepairNotice()
{
    // Inner notices leave the count for the outermost. With two nested and one grid mended in the
    // inner read, depth goes 2 to 1 silently, then 1 to 0 shows a single message.
    if (--sDepth > 0) return;
    const SInt32 repaired = sRepairedInRead;
    // Cleared before the early return below, so repairs from a failed read do not carry over.
    sRepairedInRead = 0;
    // A read that failed has its own error to report.
    if (repaired == 0 || std::uncaught_exceptions() > fUncaught) return;
    // A destructor is noexcept by default, so an exception escaping from here would end the
    // program.
    try {
        Notify(kNoticeText);
    } catch (...) {
        // The read itself went well; a notice that cannot be shown must not
        // undo it.
    }
}

void StObTableRepairNotice::GridRepaired()
{
    ++sRepairedInRead;
}
