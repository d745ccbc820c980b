// The file-search dialog (layout 1006) on its real window: each button's
// choice (Browse with the Option key searching), Help keeping the dialog
// open, the panes filled from the sample, re-mount offered only for a
// missing disk, missing panes reported; and a moved real file found again
// through the dialog and the open-file dialog. Pictures under
// <build>/screenshots/file-search-dialog*.png.
#include "Source/UI/Sample/FFileSearchDialog.h"

#include "Platform/PowerPlant/LTextTableView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads a pane's text as a C++ string. GetDescriptor fills a Pascal string, where byte 0 holds the
// length and the characters start at byte 1, so "a.fcs" comes as a 5 followed by its five letters.
// The pane must be in the window's layout.
std::string FileSearchText(LWindow& d, PaneIDT id)
{
    Str255 text;
    d.FindPaneByID(id)->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Runs the real dialog against answers prepared beforehand. mDialog is also installed as the
// relocation service, so that reloading a sample whose file is gone reaches the same dialog that
// other tests call directly.
class FileSearchDialogTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        // Install hands back the service it replaces; TearDown needs it to undo the swap.
        mOld = FCSRelocationService::Install(&mDialog);
        TheNotificationDouble().Reset();
        TheFileDialogDouble().Reset();
        TheFailedCheckDouble().Reset();
        // The Option key changes what Browse means, so a modifier left over from another test
        // would change the choice.
        Pump().modifiers = 0;
    }
    void TearDown() override
    {
        // Counted before the answers are cleared: one left over means the dialog closed before it
        // was used.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the dialog ended early or late";
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // mDialog dies with the fixture, so the former service goes back while mDialog still
        // exists.
        FCSRelocationService::Install(mOld);
        Pump().modifiers = 0;
        // The task manager is a global that may not exist; a cancel left set on it would outlast
        // this test.
        if (gTaskManager != nullptr) gTaskManager->SetCancelled(false);
        AppWindowsTest::TearDown();
    }
    FFileSearchDialog mDialog;
    IFCSRelocationService* mOld = nullptr;
};

}  // namespace

// Every case sends three messages through one run of the dialog: 'Grps', 'Help', then the button.
// The first two must leave it open and the third must end it with the expected choice.
TEST_F(FileSearchDialogTest, EachButtonGivesItsChoiceAndHelpKeepsTheDialogOpen)
{
    struct Case {
        MessageT button;
        EventModifiers modifiers;
        SInt16 choice;
    };
    // 'Brow' is listed twice with the same message; the modifier alone turns the result from
    // browsing into searching.
    const Case kCases[] = {
        {'Brow', 0, kFileSearchBrowse},
        {'Brow', optionKey, kFileSearchSearch},
        {'Remo', 0, kFileSearchRemount},
        {'Srch', 0, kFileSearchSearch},
        {'Canc', 0, kFileSearchCancel},
    };
    FWorkspace workspace;
    FSample sample(&workspace);
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.button), 4) + " modifiers " +
                     std::to_string(c.modifiers));
        Pump().modifiers = c.modifiers;
        bool open = false;
        // A message of no button (the table's) and Help are no answer.
        StDialogHandler::PrepareAnswer(MessageT('Grps'));
        // A function as an answer runs while the dialog is up, so it can look at the window.
        // Finding it visible here shows that the 'Grps' message before it did not close it.
        StDialogHandler::PrepareAnswer([&open](LWindow& d) {
            open = d.IsVisible();
            return MessageT('Help');
        });
        StDialogHandler::PrepareAnswer(c.button);
        EXPECT_EQ(mDialog.AskFileSearchOption(&sample, SString("a.fcs"), SString("/old/run"), true), c.choice);
        EXPECT_TRUE(open);
        // All three answers must be used up by this one call, or the leftovers would answer the
        // next case's dialog.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    }
    EXPECT_TRUE(LWindow::WindowList().empty()) << "the dialog stays behind";
}

TEST_F(FileSearchDialogTest, PanesShowTheFileItsDateAndGroupsAndRemountOnlyForAMissingDisk)
{
    FWorkspace workspace;
    auto* sample = new FSample(&workspace);
    auto* header = new FFCSHeader;
    header->SetKeywordValue(SString("$DATE"), SString("01-JAN-2020"));
    header->SetKeywordValue(SString("$BTIM"), SString("10:20:30"));
    sample->SetFCSHeader(header);
    workspace.GetSampleMgr()->Add(sample);
    SStringTable report;
    ASSERT_NE(workspace.GetGroupMgr(), nullptr);
    // The expected rows come from the group manager's own report, so the test holds whatever
    // groups a new workspace starts with.
    workspace.GetGroupMgr()->ReportSampleMembership(report, sample);
    SString when;
    header->GetDateTimeString(when);

    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "disk missing" : "file missing");
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            EXPECT_EQ(FileSearchText(d, 'File'), "a.fcs");
            EXPECT_EQ(FileSearchText(d, 'Path'), "/media/usb/run");
            EXPECT_EQ(FileSearchText(d, 'Date'), Str(when));
            // Without this, the comparison above would also pass if the header gave no date and
            // the pane stayed blank.
            EXPECT_FALSE(FileSearchText(d, 'Date').empty());
            auto* groups = dynamic_cast<LTextTableView*>(d.FindPaneByID('Grps'));
            UInt32 rows = 0, cols = 0;
            groups->GetTableSize(rows, cols);
            EXPECT_EQ(rows, UInt32(report.GetNRows()));
            // The report counts rows and columns from 0 and the table from 1, so report cell (0,
            // 0) is compared with table cell (1, 1).
            for (SInt32 r = 0; r < report.GetNRows(); ++r)
                for (SInt32 c = 0; c < report.GetNCols(); ++c)
                    EXPECT_EQ(groups->GetCellData(STableCell{UInt32(r + 1), UInt32(c + 1)}),
                              Str(*report.GetCell(r, c)));
            // The button and its caption must appear and vanish together, following the last
            // argument of AskFileSearchOption.
            EXPECT_EQ(bool(d.FindPaneByID('Remo')->IsVisible()), missing);
            EXPECT_EQ(bool(d.FindPaneByID('RmCp')->IsVisible()), missing);
            EXPECT_TRUE(d.WriteImagePNG(
                (ScreenshotDir() / (missing ? "file-search-dialog-disk-missing.png" : "file-search-dialog.png"))
                    .string()
                    .c_str()));
            return MessageT('Canc');
        });
        EXPECT_EQ(mDialog.AskFileSearchOption(sample, SString("a.fcs"), SString("/media/usb/run"), missing),
                  kFileSearchCancel);
    }
    // The manager was given this sample by Add, so it is told of the deletion while the pointer is
    // still valid.
    workspace.GetSampleMgr()->SampleNodeDeleted(sample);
    delete sample;
}

// Renames one pane at a time in an otherwise complete layout and expects a report, then fills the
// untouched layout as a control.
TEST_F(FileSearchDialogTest, AMissingPaneIsAFailedCheck)
{
    const std::string full =
        "PPob 0\n'dlog' kind=modal bounds=10,10,300,200 {\n"
        "  'pbut' id='Remo' frame=1,1,10,10\n  'capt' id='RmCp' frame=1,1,10,10\n"
        "  'capt' id='File' frame=1,1,10,10\n  'capt' id='Path' frame=1,1,10,10\n"
        "  'capt' id='Date' frame=1,1,10,10\n  'tabv' id='Grps' frame=1,1,10,10\n}\n";
    for (const char* id : {"'Remo'", "'Path'", "'Grps'"}) {
        SCOPED_TRACE(id);
        TheFailedCheckDouble().Reset();
        std::string layout = full;
        // The quotes belong to the search text, so 'Remo' is 6 characters long and is replaced by
        // another 6. Each id stands once in the layout, so the first match is the right one.
        layout.replace(layout.find(id), 6, "'Xxxx'");
        std::unique_ptr<LWindow> d(BuildShownWindow(layout));
        ASSERT_NE(d, nullptr);
        // Filling may throw once a pane is missing; the test accepts that and judges by the report
        // alone.
        try {
            FFileSearchDialog::FillFileSearchPanes(d.get(), nullptr, SString("a"), SString("/b"), false);
        } catch (...) {
        }
        EXPECT_FALSE(TheFailedCheckDouble().reports.empty());
    }
    TheFailedCheckDouble().Reset();
    std::unique_ptr<LWindow> d(BuildShownWindow(full));
    // The same null sample and texts give no report here, so the reports above come from the
    // missing panes and not from these arguments.
    FFileSearchDialog::FillFileSearchPanes(d.get(), nullptr, SString("a"), SString("/b"), false);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}

// A real file whose recorded place lies on a disk that is gone: the dialog
// offers re-mounting; re-mounting finds nothing (notice 53), and the file
// the person then picks is taken once it holds the sample's data.
TEST_F(FileSearchDialogTest, AFileOnAMissingDiskIsFoundThroughTheDialogs)
{
    const std::string source = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/Data001.fcs";
    if (source.empty() || !fs::exists(source)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    ScratchFolder folder;
    // The sample works on a copy in the scratch folder, whose path is later compared with the
    // place found.
    fs::copy_file(source, folder.File("Data001.fcs"));
    FWorkspace workspace;
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(folder.File("Data001.fcs"), &spec), noErr);
    auto* sample = new FSample(spec, &workspace);
    ASSERT_EQ(sample->Reload(false), 0);
    workspace.GetSampleMgr()->Add(sample);
    // Taken while the first load is in place, to compare with the events read after the file is
    // found again.
    const SInt32 events = sample->GetNRows();

    // Recorded on a removable disk that is not mounted now.
    FSSpec gone;
    FSPathMakeFSSpec("/media/qy-absent-disk/run1/Data001.fcs", &gone);
    sample->SetSpecAndAlias(gone);
    sample->Purge(0);

    // The recorded path is shown in two parts, the name in 'File' and its folder in 'Path'.
    // Answering 'Remo' starts the search that fails and leads on to the open-file dialog.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_EQ(FileSearchText(d, 'File'), "Data001.fcs");
        EXPECT_EQ(FileSearchText(d, 'Path'), "/media/qy-absent-disk/run1");
        EXPECT_TRUE(d.FindPaneByID('Remo')->IsVisible());
        return MessageT('Remo');
    });
    // Queued before the reload, because the open-file dialog is reached inside that call.
    TheFileDialogDouble().choices.Push(std::vector<std::string>{folder.File("Data001.fcs")});
    ASSERT_EQ(sample->Reload(true), 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    // rfind with position 0 matches at the start of the text only, so this checks how the notice
    // begins and leaves the rest open.
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("Qyntel still can't find the file \"Data001.fcs\".", 0),
              0u);
    // Both the file spec and the alias must move to the picked file, or a later reload could go
    // back to the absent disk.
    EXPECT_EQ(FSSpecPath(sample->GetFSSpec()), folder.File("Data001.fcs"));
    EXPECT_EQ(AliasPath(sample->GetAlias()), folder.File("Data001.fcs"));
    EXPECT_TRUE(sample->DataLoaded());
    EXPECT_EQ(sample->GetNRows(), events);
    workspace.GetSampleMgr()->SampleNodeDeleted(sample);
    delete sample;
}
