/*
 * Loops on the dialog's messages until 'DoIt' or 'Cncl' returns; 'Help' and unrecognised messages
 * go round again. The handler is a local, so the dialog object still exists while the pane builds
 * its tables.
 */
#include "Source/Analysis/Tables/FDatabaseTableMaker.h"

#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/UFailedCheck.h"

FDatabaseTableMaker::FDatabaseTableMaker(IDBTableWriter* pane, unsigned char several, unsigned char severalSamples)
{
    HandleDialog(pane, several, severalSamples);
}

void FDatabaseTableMaker::HandleDialog(IDBTableWriter* pane, unsigned char, unsigned char)
{
    StDialogHandler handler(kDatabaseTableDialogLayout, LCommander::GetTopCommander());
    if (handler.GetDialog() == nullptr) AssertionFailed("window", "Source/Analysis/Tables/FDatabaseTableMaker", __LINE__);
    for (;;) {
        const MessageT message = handler.DoDialog();
        if (message == 'DoIt') {
            // With a null pane, 'DoIt' just ends the dialog.
            if (pane != nullptr) pane->BuildDBTables();
            return;
        }
        if (message == 'Cncl') return;
        if (message == 'Help') LaunchHelpUrl(kDatabaseTableHelpPage);
    }
}
