#pragma once
// The export dialog's window (layout 1000) behind IExportDialogService: the
// panes' state goes into the controls before each wait and comes back after
// it. The folder for an export of several nodes is asked in the framework's
// folder dialog.
#include "Source/Data/Sample/UExportDialogService.h"

#include <memory>

class StDialogHandler;

class FExportDialogWindow : public IExportDialogService {
public:
    FExportDialogWindow();
    ~FExportDialogWindow() override;

    void OpenExportDialog(ExportDialogPanes& panes) override;
    SInt32 NextExportMessage(ExportDialogPanes& panes) override;
    void CloseExportDialog() override;
    void ShowHelpPage(SInt16 page) override;
    bool ChooseParentFolder(FSSpec& folder) override;

private:
    void PutPanes(const ExportDialogPanes& panes);
    void TakePanes(ExportDialogPanes& panes);
    std::unique_ptr<StDialogHandler> fHandler;
};

// Installs the window as the program's export dialog.
void InstallExportDialogWindow();
