/*
 * Answers the export dialog with no window: the first message asked for is already Cancel, so a
 * caller's message loop ends at once.
 */
#include "Source/Data/Sample/UExportDialogService.h"

namespace {

// Without a screen nobody can choose: the dialog is cancelled.
class HeadlessExportDialog : public IExportDialogService {
public:
    // The panes stay as the caller set them, hasWindow included, though no window is made.
    void OpenExportDialog(ExportDialogPanes&) override {}
    SInt32 NextExportMessage(ExportDialogPanes&) override { return kExportDialogCancel; }
    void CloseExportDialog() override {}
    void ShowHelpPage(SInt16) override {}
    bool ChooseParentFolder(FSSpec&) override { return false; }
};

}  // namespace

template <>
IExportDialogService& ServiceSlot<IExportDialogService>::Default()
{
    static HeadlessExportDialog sDefault;
    return sDefault;
}
