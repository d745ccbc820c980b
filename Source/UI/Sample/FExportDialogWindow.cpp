/*
 * Shows the export dialog and carries an ExportDialogPanes record between the caller and the
 * controls. OpenExportDialog creates the handler and reports which panes the layout has. Each
 * NextExportMessage writes the record into the controls, waits for a message and reads the
 * controls back, until CloseExportDialog destroys the handler. PutPanes and TakePanes use fHandler
 * without a test, so they rely on NextExportMessage having checked that a dialog is open.
 */
#include "Source/UI/Sample/FExportDialogWindow.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LFileChooser.h"
#include "Platform/PowerPlant/LListBox.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"

#include <cstdlib>
#include <string>

namespace {

// Gives null when there is no dialog, no pane with this id, or a pane of another class, so callers
// need a single null test.
template <class T>
T* ExportDialogPane(LWindow* dialog, PaneIDT id)
{
    return dialog != nullptr ? dynamic_cast<T*>(dialog->FindPaneByID(id)) : nullptr;
}

// A null pane is accepted, and a pane already in the wanted state is left alone, since the whole
// record is put back before each wait.
void ExportDialogEnable(LPane* pane, bool enabled)
{
    if (pane == nullptr || bool(pane->IsEnabled()) == enabled) return;
    if (enabled)
        pane->Enable();
    else
        pane->Disable();
}

void ExportDialogShow(LPane* pane, bool shown)
{
    if (pane == nullptr || bool(pane->IsVisible()) == shown) return;
    if (shown)
        pane->Show();
    else
        pane->Hide();
}

// Compares first, so that putting back an unchanged record does not set the control again.
void ExportDialogValue(LControl* control, SInt32 value)
{
    if (control != nullptr && control->GetValue() != value) control->SetValue(value);
}

}  // namespace

// Defined here, where StDialogHandler is a complete type; the header only forward-declares it, and
// the unique_ptr must be able to delete it.
FExportDialogWindow::FExportDialogWindow() = default;
FExportDialogWindow::~FExportDialogWindow() = default;

void FExportDialogWindow::OpenExportDialog(ExportDialogPanes& panes)
{
    fHandler = std::make_unique<StDialogHandler>(kExportDialogID, LCommander::GetTopCommander());
    LWindow* d = fHandler->GetDialog();
    // With no window the lookups below all give null, so every has-flag becomes false and the
    // caller can decide what it cannot do without.
    panes.hasWindow = d != nullptr;
    panes.hasList = ExportDialogPane<LListBox>(d, 'List') != nullptr;
    panes.hasChoose = ExportDialogPane<LControl>(d, 'Chuz') != nullptr;
    panes.hasRows = ExportDialogPane<LEditField>(d, 'Rows') != nullptr;
    panes.hasHeaderRow = ExportDialogPane<LControl>(d, 'Incl') != nullptr;
    panes.hasKeywords = ExportDialogPane<LControl>(d, 'IKey') != nullptr;
    panes.hasLineEnd = ExportDialogPane<LStdPopupMenu>(d, 'rowD') != nullptr;
    panes.hasDelimiter = ExportDialogPane<LStdPopupMenu>(d, 'colD') != nullptr;
    panes.hasFormat = ExportDialogPane<LStdPopupMenu>(d, 'dttp') != nullptr;
    panes.hasTextGroup = ExportDialogPane<LPane>(d, 'Form') != nullptr;
    panes.hasComp = ExportDialogPane<LControl>(d, 'Comp') != nullptr;
    if (auto* list = ExportDialogPane<LListBox>(d, 'List')) list->SetAllowsMultipleRows(true);
}

void FExportDialogWindow::PutPanes(const ExportDialogPanes& panes)
{
    LWindow* d = fHandler->GetDialog();
    if (auto* list = ExportDialogPane<LListBox>(d, 'List')) {
        // Rows are rebuilt only when the labels change, so the person's
        // selection and scrolling stay.
        bool same = list->CountRows() == panes.labels.GetCount();
        // Stops at the first differing label; the row count was compared first, so GetRowText is
        // not asked for a row past the end.
        for (SInt32 i = 0; same && i < panes.labels.GetCount(); ++i)
            same = list->GetRowText(i + 1) == std::string(panes.labels[i]->Data(), size_t(panes.labels[i]->Length()));
        if (!same) {
            list->RemoveAllRows();
            for (SInt32 i = 0; i < panes.labels.GetCount(); ++i)
                list->AddRow(std::string(panes.labels[i]->Data(), size_t(panes.labels[i]->Length())));
        }
        // List rows count from 1 and the vector from 0: row 3 takes selected[2]. Rows beyond the
        // end of the vector are deselected.
        for (SInt32 r = 1; r <= list->CountRows(); ++r)
            list->SetRowSelected(r, size_t(r - 1) < panes.selected.size() && panes.selected[size_t(r - 1)]);
    }
    if (auto* choose = ExportDialogPane<LControl>(d, 'Chuz')) {
        choose->SetDescriptor(SString(panes.chooseTitle).PStr());
        ExportDialogShow(choose, panes.chooseVisible);
        ExportDialogEnable(choose, panes.chooseEnabled);
    }
    if (auto* rows = ExportDialogPane<LEditField>(d, 'Rows')) {
        const std::string text = std::to_string(panes.rows);
        if (rows->GetText() != text) rows->SetText(text);
        ExportDialogEnable(rows, panes.rowsEnabled);
    }
    ExportDialogValue(ExportDialogPane<LControl>(d, 'Incl'), panes.headerRow ? 1 : 0);
    ExportDialogValue(ExportDialogPane<LControl>(d, 'IKey'), panes.keywords ? 1 : 0);
    ExportDialogValue(ExportDialogPane<LControl>(d, 'rowD'), panes.lineEndItem);
    ExportDialogValue(ExportDialogPane<LControl>(d, 'colD'), panes.delimiterItem);
    if (auto* format = ExportDialogPane<LStdPopupMenu>(d, 'dttp')) {
        // Item 4 is touched only if the menu exists and has that many items.
        if (format->GetMacMenuH() != nullptr && format->CountMenuItems() >= 4) {
            if (panes.formatItem4Enabled)
                EnableMenuItem(format->GetMacMenuH(), 4);
            else
                DisableMenuItem(format->GetMacMenuH(), 4);
            format->SetPopupMinMaxValues();
        }
        ExportDialogValue(format, panes.formatItem);
    }
    ExportDialogEnable(ExportDialogPane<LPane>(d, 'Form'), panes.textGroupEnabled);
    ExportDialogValue(ExportDialogPane<LControl>(d, 'Comp'), panes.compChecked ? 1 : 0);
    // Visibility comes last, so a window being shown already has its controls filled.
    ExportDialogShow(d, panes.windowVisible);
}

void FExportDialogWindow::TakePanes(ExportDialogPanes& panes)
{
    LWindow* d = fHandler->GetDialog();
    if (auto* list = ExportDialogPane<LListBox>(d, 'List')) {
        // Starts with every row false and sized to the list, so rows deselected since the last
        // wait do not stay marked.
        panes.selected.assign(size_t(list->CountRows()), false);
        for (SInt32 r : list->GetSelectedRows()) panes.selected[size_t(r - 1)] = true;
    }
    if (auto* rows = ExportDialogPane<LEditField>(d, 'Rows'))
        panes.rows = static_cast<SInt32>(std::strtol(rows->GetText().c_str(), nullptr, 10));
    // From here on, a control missing from the layout leaves its field in the record as it was.
    if (auto* c = ExportDialogPane<LControl>(d, 'Incl')) panes.headerRow = c->GetValue() != 0;
    if (auto* c = ExportDialogPane<LControl>(d, 'IKey')) panes.keywords = c->GetValue() != 0;
    if (auto* c = ExportDialogPane<LControl>(d, 'rowD')) panes.lineEndItem = SInt16(c->GetValue());
    if (auto* c = ExportDialogPane<LControl>(d, 'colD')) panes.delimiterItem = SInt16(c->GetValue());
    if (auto* c = ExportDialogPane<LControl>(d, 'dttp')) {
        const SInt16 item = SInt16(c->GetValue());
        // A disabled item cannot be chosen, whatever the widget let through.
        if (item != 4 || panes.formatItem4Enabled) panes.formatItem = item;
    }
    if (auto* c = ExportDialogPane<LControl>(d, 'Comp')) panes.compChecked = c->GetValue() != 0;
}

// Without an open dialog this answers Cancel and leaves the record untouched, which also ends the
// caller's loop. Otherwise the controls are read back for every message, Cancel included.
SInt32 FExportDialogWindow::NextExportMessage(ExportDialogPanes& panes)
{
    if (fHandler == nullptr) return kExportDialogCancel;
    PutPanes(panes);
    MessageT message = msg_Nothing;
    while (message == msg_Nothing) message = fHandler->DoDialog();
    TakePanes(panes);
    return message;
}

// Destroys the handler; a second call finds it null and does nothing.
void FExportDialogWindow::CloseExportDialog() { fHandler.reset(); }

void FExportDialogWindow::ShowHelpPage(SInt16 page) { LaunchHelpUrl(page); }

bool FExportDialogWindow::ChooseParentFolder(FSSpec& folder)
{
    LFileChooser chooser;
    chooser.GetDialogOptions()->windowTitle = "Choose the folder for the exported data";
    return chooser.AskChooseFolder(folder);
}

void InstallExportDialogWindow()
{
    // The static object lasts until the program ends, so the pointer given to the service stays
    // valid.
    static FExportDialogWindow sWindow;
    ExportDialogService::Install(&sWindow);
}
