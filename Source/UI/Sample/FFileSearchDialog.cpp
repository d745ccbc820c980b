/*
 * Asks what to do about a data file that has to be located, and lets the person pick one.
 * AskFileSearchOption opens the dialog, has FillFileSearchPanes show the file's name, folder, date
 * and group membership, then turns the button pressed into a kFileSearch result. It carries out
 * none of these choices itself; the caller acts on the result. ChooseDataFile is a separate step
 * with its own file chooser.
 */
#include "Source/UI/Sample/FFileSearchDialog.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LFileChooser.h"
#include "Platform/PowerPlant/LTextTableView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

#include <string>

namespace {

constexpr ResIDT kFileSearchDialogID = 1006;
constexpr SInt16 kFileSearchHelpPage = 38;
constexpr SInt32 kFileSearchUsageCounter = 14;

// Reports a missing pane under the name given in check, so a failure tells which pane the layout
// lacks.
LPane* FileSearchPane(LWindow* dialog, PaneIDT id, const char* check)
{
    LPane* pane = dialog != nullptr ? dialog->FindPaneByID(id) : nullptr;
    if (pane == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    return pane;
}

}  // namespace

void FFileSearchDialog::FillFileSearchPanes(LWindow* dialog, FSample* sample, const SString& fileName,
                                            const SString& folderPath, bool volumeMissing)
{
    LPane* remount = FileSearchPane(dialog, 'Remo', "remount");
    LPane* remountCaption = FileSearchPane(dialog, 'RmCp', "remountCaption");
    LPane* file = FileSearchPane(dialog, 'File', "fileName");
    LPane* path = FileSearchPane(dialog, 'Path', "filePath");
    LPane* date = FileSearchPane(dialog, 'Date', "fileDate");
    auto* groups = dynamic_cast<LTextTableView*>(FileSearchPane(dialog, 'Grps', "groups"));
    if (groups == nullptr) AssertionFailed("groups", __FILE__, __LINE__);

    file->SetDescriptor(SString(fileName).PStr());
    path->SetDescriptor(SString(folderPath).PStr());
    SString when;
    // Without a sample or a header the text stays empty, and the date pane is blanked instead of
    // keeping the layout's text.
    if (sample != nullptr && sample->GetFCSHeader() != nullptr) sample->GetFCSHeader()->GetDateTimeString(when);
    date->SetDescriptor(when.PStr());

    SStringTable table;
    FWorkspace* workspace = sample != nullptr ? sample->GetWorkspace() : nullptr;
    // Inside this if, groups means the group manager and hides the table view of the same name;
    // after it, groups is the view again. With no workspace or manager the table stays empty.
    if (FGroupMgr* groups = workspace != nullptr ? AnalysisHostOf(workspace)->GroupManager() : nullptr)
        groups->ReportSampleMembership(table, sample);
    UInt32 oldRows = 0, oldCols = 0;
    groups->GetTableSize(oldRows, oldCols);
    // Old rows are removed before new ones go in, whereas columns are only ever added: a view with
    // 2 columns and a table with 5 gets 3 more after column 2.
    if (oldRows > 0) groups->RemoveRows(oldRows, 1);
    const UInt32 cols = UInt32(table.GetNCols());
    if (cols > oldCols) groups->InsertCols(cols - oldCols, oldCols);
    if (table.GetNRows() > 0) groups->InsertRows(UInt32(table.GetNRows()), 0);
    // The string table counts from 0 and the view from 1, so cell (0, 0) goes to row 1, column 1.
    // A null cell is skipped.
    for (SInt32 r = 0; r < table.GetNRows(); ++r)
        for (SInt32 c = 0; c < table.GetNCols(); ++c)
            if (const SString* cell = table.GetCell(r, c))
                groups->SetCellData(STableCell{UInt32(r + 1), UInt32(c + 1)},
                                    std::string(cell->Data(), size_t(cell->Length())));

    // Re-mounting makes sense only when the file's disk is missing.
    if (!volumeMissing) {
        remount->Hide();
        remountCaption->Hide();
    }
}

SInt16 FFileSearchDialog::AskFileSearchOption(FSample* sample, const SString& fileName,
                                              const SString& folderPath, bool volumeMissing)
{
    // Counted once per call, before the dialog opens, so cancelled dialogs count too.
    TaskApplicationService::Get().AddUsage(kFileSearchUsageCounter, 1);
    StDialogHandler handler(kFileSearchDialogID, LCommander::GetTopCommander());
    FillFileSearchPanes(handler.GetDialog(), sample, fileName, folderPath, volumeMissing);
    // Help and unknown messages go round the loop again; every other case returns, and the local
    // handler is then destroyed.
    for (;;) {
        const MessageT message = handler.DoDialog();
        switch (message) {
        case 'Help': LaunchHelpUrl(kFileSearchHelpPage); break;
        case 'Brow':
            // Holding Option while pressing Browse gives the same result as the Search button.
            return (UEventPump::Modifiers() & optionKey) != 0 ? kFileSearchSearch : kFileSearchBrowse;
        case 'Remo': return kFileSearchRemount;
        case 'Srch': return kFileSearchSearch;
        case 'Canc': return kFileSearchCancel;
        default: break;
        }
    }
}

bool FFileSearchDialog::ChooseDataFile(FSample*, FSSpec& outSpec)
{
    LFileChooser chooser;
    chooser.GetDialogOptions()->windowTitle = "Find the data file";
    // One file is asked for, since outSpec can hold just one.
    chooser.GetDialogOptions()->allowMultipleFiles = false;
    return chooser.AskChooseOneFile(LFileTypeList(), outSpec);
}

void InstallFileSearchDialog()
{
    // Static, so the installed pointer stays valid for the rest of the run.
    static FFileSearchDialog sDialog;
    FCSRelocationService::Install(&sDialog);
}
