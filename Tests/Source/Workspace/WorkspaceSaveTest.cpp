// Saving, opening and reverting workspaces: the safe save (temporary file,
// rename, old file kept on failure), numbered versions, Save As, the XML
// hand-over, templates, remote addresses, requests from outside, opening a
// file and reverting.
#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/AppGlobals.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Utilities/FFileStream.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/FWorkspaceUndo.h"
#include "Source/Documents/Workspace/UWorkspaceFileService.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"
// The binary file's columns and editors come with the program's windows.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

UInt32 BigEndian32(const Bytes& b, size_t at)
{
    return (UInt32(b.at(at)) << 24) | (UInt32(b.at(at + 1)) << 16) | (UInt32(b.at(at + 2)) << 8) | UInt32(b.at(at + 3));
}

std::string Prefix(const Bytes& b, size_t n) { return std::string(b.begin(), b.begin() + std::min(n, b.size())); }

// The notification of that number, as the dialogs show it.
std::string SaveNotifyText(SInt16 n)
{
    SString text;
    GetDialogText(kQyntelNotifyStringsTable, n, text);
    std::string s = Str(text);
    if (!s.empty() && s[0] == '*') s.erase(0, 1);
    const size_t url = s.find("*URL*");
    return url == std::string::npos ? s : s.substr(0, url);
}

bool SaveNotified(SInt16 n)
{
    const std::string text = SaveNotifyText(n);
    for (const RecordedNotice& notice : TheNotificationDouble().notices)
        if (notice.message.find(text) != std::string::npos) return true;
    return false;
}

// A workspace whose section writer fails while failWrite is set; it counts
// the resets of its undo mark, which fail while failReset is set.
class FailingWorkspace : public FWorkspace {
public:
    void Write(SCommonStreamIO* stream) override
    {
        if (failWrite) Throw_(ioErr);
        FWorkspace::Write(stream);
    }
    void ResetUndoable() override
    {
        ++resets;
        if (failReset) Throw_(memFullErr);
        FWorkspace::ResetUndoable();
    }
    bool failWrite = false;
    bool failReset = false;
    int resets = 0;
};

// A workspace file whose folder refuses the temporary file of a save.
class RefusingFolderStream : public FFileStream {
public:
    using FFileStream::FFileStream;
    OSErr MakeTempFileOld(FSSpec&, OSType, OSType) override { return afpAccessDenied; }
};

UInt32 sNow = 0;
UInt32 TestClock() { return sNow; }

class WorkspaceSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        ws = std::make_unique<FailingWorkspace>();
    }
    void TearDown() override
    {
        ws.reset();
        SetVersioning(false);
        SetWorkspaceClock(nullptr);
    }

    // The workspace's first file, written by the save a new file gets.
    FSSpec SaveAs(const std::string& name)
    {
        FSSpec spec = folder.Spec(name);
        ws->DoAESave(spec, '****');
        return spec;
    }
    void SetVersioning(bool on)
    {
        if (ws) ws->WorkspacePreferences()->SetPreferenceSource(WS_FileVersioning)->WS_FileVersioning = on;
    }
    // The workspace file of that name opened as a new workspace would be.
    std::unique_ptr<FWorkspace> Open(const std::string& name)
    {
        FSSpec spec = folder.Spec(name);
        auto opened = std::make_unique<FWorkspace>(nullptr);
        opened->FinishCreateSelf(&spec, kWorkspaceAppFile, kNoUndoRedoAction);
        return opened;
    }
    Bytes Read(const std::string& name) const { return ReadFileBytes(folder.File(name)); }
    // The save of an alpha build with the Option key down.
    void SaveModifiedWithStreamLog()
    {
        const bool wasAlpha = alphaTestVersion;
        alphaTestVersion = true;
        TheEventPumpDouble().modifiers = optionKey;
        ws->SetModified(true);
        ws->DoSave();
        TheEventPumpDouble().modifiers = 0;
        alphaTestVersion = wasAlpha;
    }

    TaskManager manager;
    ScratchFolder folder;
    std::unique_ptr<FailingWorkspace> ws;
};

// ---- the save itself --------------------------------------------------------------------

TEST_F(WorkspaceSaveTest, SaveWritesTheWholeFileThroughATemporaryFileAndMarksItInUse)
{
    ws->SetModified(true);
    SaveAs("A.qn");

    EXPECT_EQ(folder.Names(), std::vector<std::string>{"A.qn"});   // no temporary file left
    const Bytes bytes = Read("A.qn");
    ASSERT_GE(bytes.size(), 1024u);
    EXPECT_EQ(Prefix(bytes, 7), std::string("Qyntel\0", 7));
    EXPECT_EQ(BigEndian32(bytes, 8), 125u);
    EXPECT_EQ(BigEndian32(bytes, 88), bytes.size());
    EXPECT_NE(BigEndian32(bytes, 100), 0u) << "the in-use mark is written back after the save";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 168), "9.9.6");

    EXPECT_FALSE(ws->IsModified());
    EXPECT_TRUE(ws->IsSpecified());
    EXPECT_EQ(Str(ws->GetDescriptor()), "A.qn");
    EXPECT_EQ(FSSpecPath(ws->GetFSSpec()), folder.File("A.qn"));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_EQ(TheTaskApplicationDouble().usage[6], 1.0f);
}

TEST_F(WorkspaceSaveTest, ASavedWorkspaceOpensWithWhatWasSaved)
{
    SaveAs("A.qn");
    ws->AddStainChannelName(SString("CD4 FITC"));
    ws->SetModified(true);
    ws->DoSave();
    ws.reset();   // clears the in-use mark

    auto opened = Open("A.qn");
    EXPECT_EQ(opened->GetStainChannelList().FindIndexOf(SString("CD4 FITC"), false), 0);
    EXPECT_EQ(Str(opened->GetDescriptor()), "A.qn");
    EXPECT_TRUE(opened->IsSpecified());
    EXPECT_FALSE(opened->IsModified());
    ASSERT_NE(opened->GetFileStream(), nullptr);
    EXPECT_EQ(TheWorkspaceFileDouble().recentFiles, std::vector<std::string>{folder.File("A.qn")});
    EXPECT_TRUE(TheWorkspaceQuestionsDouble().questions.empty()) << "the mark was cleared on closing";

    // Opened for reading only, it still saves over its file.
    opened->AddStainChannelName(SString("CD8 PE"));
    opened->SetModified(true);
    EXPECT_TRUE(opened->SaveWorkspaceToFile(false, false));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"A.qn"});
    opened.reset();
    EXPECT_GE(Open("A.qn")->GetStainChannelList().FindIndexOf(SString("CD8 PE"), false), 0);
}

TEST_F(WorkspaceSaveTest, AFailingWriterLeavesTheOldFileAndTheWorkspaceModified)
{
    SaveAs("A.qn");
    const Bytes before = Read("A.qn");
    ws->AddStainChannelName(SString("lost"));
    ws->SetModified(true);
    ws->failWrite = true;

    EXPECT_FALSE(ws->SaveWorkspaceToFile(false, false));
    EXPECT_EQ(Read("A.qn"), before);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"A.qn"}) << "the temporary file is removed";
    EXPECT_TRUE(ws->IsModified());
    EXPECT_TRUE(SaveNotified(24));
    EXPECT_FALSE(ws->IsReading());

    // The next save, with the writer mended, goes to the same file.
    ws->failWrite = false;
    EXPECT_TRUE(ws->SaveWorkspaceToFile(false, false));
    EXPECT_NE(Read("A.qn"), before);
    EXPECT_FALSE(ws->IsModified());
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"A.qn"});
}

TEST_F(WorkspaceSaveTest, AReadOnlyFolderRefusesTheSaveWithNotification28)
{
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
    SaveAs("A.qn");
    const Bytes before = Read("A.qn");
    ws->SetModified(true);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(ws->SaveWorkspaceToFile(false, false));
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(SaveNotified(28));
    EXPECT_FALSE(SaveNotified(24));
    EXPECT_EQ(Read("A.qn"), before);
    EXPECT_TRUE(ws->IsModified());
}

TEST_F(WorkspaceSaveTest, NothingIsWrittenWithoutAFileOrWhileAReadOrSaveRuns)
{
    ws->SetModified(true);
    EXPECT_FALSE(ws->SaveWorkspaceToFile(false, false)) << "no file stream";
    EXPECT_TRUE(ws->IsModified());

    SaveAs("A.qn");
    const Bytes before = Read("A.qn");
    ws->SetModified(true);
    {
        FWorkspace::StReading reading(*ws);
        EXPECT_FALSE(ws->SaveWorkspaceToFile(false, false));
    }
    EXPECT_EQ(Read("A.qn"), before);
    EXPECT_TRUE(ws->IsModified());
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(WorkspaceSaveTest, EachOutcomeOfASaveLeavesTheUndoMarkSaveTimeAndModifiedFlagAsItShould)
{
    SetWorkspaceClock(TestClock);
    SaveAs("A.qn");
    const FSSpec file = folder.Spec("A.qn");
    const struct {
        const char* situation;
        std::function<void()> setup;
        bool written;
        int resets;
        SInt16 notice;
    } cases[] = {
        {"written", [] {}, true, 1, 0},
        {"writer fails", [&] { ws->failWrite = true; }, false, 1, 24},
        {"temporary file refused", [&] { ws->SetFileStream(new RefusingFolderStream(file)); }, false, 0, 28},
        {"a read runs", [&] { ws->SetReading(true); }, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const Bytes before = Read("A.qn");
        TheNotificationDouble().Reset();
        sNow = 3'000'000'000u;
        ws->SetLastSaveTime(1);
        ws->SetModified(true);
        ws->resets = 0;
        c.setup();

        EXPECT_EQ(ws->SaveWorkspaceToFile(false, false), c.written);
        EXPECT_EQ(ws->resets, c.resets);
        EXPECT_EQ(ws->GetLastSaveTime(), c.written ? sNow : 1u) << "the save time is the workspace clock's";
        EXPECT_EQ(ws->IsModified(), !c.written);
        if (c.notice != 0) {
            EXPECT_TRUE(SaveNotified(c.notice));
            EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
        } else {
            EXPECT_TRUE(TheNotificationDouble().notices.empty());
        }
        if (!c.written) {
            EXPECT_EQ(Read("A.qn"), before);
        }
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"A.qn"});

        ws->failWrite = false;
        ws->SetReading(false);
        ws->SetFileStream(new FFileStream(file));
    }
}

// ---- numbered versions ------------------------------------------------------------------

TEST_F(WorkspaceSaveTest, NextVersionNames)
{
    const std::string longStem(60, 'w');
    struct Case {
        std::string descriptor;
        bool numbered;
        std::string next;
    } cases[] = {
        {"x.qn", true, "x.001.qn"},
        {"x.001.qn", true, "x.002.qn"},
        {"x.998.qn", true, "x.999.qn"},
        {"x.999.qn", false, ""},
        {"x.QN", true, "x.001.QN"},
        {"x.qyntel", true, "x.001.qyntel"},
        {"x.ws", true, "x.001.ws"},
        {"x", true, "x.001"},
        {"x.12.qn", true, "x.12.001.qn"},
        // Number and extension fit 63 characters.
        {longStem + ".qn", true, longStem.substr(0, 56) + ".001.qn"},
    };
    for (const Case& c : cases) {
        ws->SetDescriptor(SString(c.descriptor.c_str()));
        SString next;
        EXPECT_EQ(ws->NextVersionName(next), c.numbered) << c.descriptor;
        if (c.numbered) {
            EXPECT_EQ(Str(next), c.next) << c.descriptor;
        }
        EXPECT_LE(next.Length(), 63) << c.descriptor;
    }
}

TEST_F(WorkspaceSaveTest, VersioningMovesEachSaveToTheNextNumberedFile)
{
    SaveAs("V.qn");
    SetVersioning(true);
    const Bytes first = Read("V.qn");
    ws->SetModified(true);
    ws->DoSave();
    EXPECT_EQ(Str(ws->GetDescriptor()), "V.001.qn");
    EXPECT_EQ(FSSpecPath(ws->GetFSSpec()), folder.File("V.001.qn"));
    ws->DoSave();
    EXPECT_EQ(Str(ws->GetDescriptor()), "V.002.qn");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"V.001.qn", "V.002.qn", "V.qn"}));
    EXPECT_EQ(Read("V.qn"), first) << "older versions stay as they were";
    EXPECT_EQ(Read("V.001.qn").size(), Read("V.002.qn").size());
    ASSERT_EQ(TheWorkspaceFileDouble().replacedRecent.size(), 2u);
    EXPECT_EQ(TheWorkspaceFileDouble().replacedRecent[1],
              std::make_pair(folder.File("V.001.qn"), folder.File("V.002.qn")));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    // No in-use mark while versions are kept.
    EXPECT_EQ(BigEndian32(Read("V.002.qn"), 100), 0u);
}

TEST_F(WorkspaceSaveTest, VersioningStaysInThePresentFileAtTheLastNumberOrWhenTheNextExists)
{
    SaveAs("V.999.qn");
    SetVersioning(true);
    ws->SetModified(true);
    ws->DoSave();
    EXPECT_TRUE(SaveNotified(158));
    EXPECT_EQ(Str(ws->GetDescriptor()), "V.999.qn");
    EXPECT_FALSE(ws->IsModified()) << "saved into the present file";
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"V.999.qn"});

    TheNotificationDouble().Reset();
    WriteFileBytes(folder.File("W.001.qn"), BytesOf("someone else's"));
    ws->SetDescriptor(SString("W.qn"));
    ws->SetModified(true);
    ws->DoSave();
    EXPECT_TRUE(SaveNotified(159));
    EXPECT_EQ(Read("W.001.qn"), BytesOf("someone else's"));
    EXPECT_FALSE(ws->IsModified());
}

// ---- Save As and the Apple-event save -------------------------------------------------------

TEST_F(WorkspaceSaveTest, SaveAsMovesToTheChosenFileAndClearsTheOldFilesMark)
{
    SaveAs("Old.qn");
    ASSERT_NE(BigEndian32(Read("Old.qn"), 100), 0u);
    SetVersioning(false);
    TheFileDialogDouble().answerPaths.Push(folder.File("New.qn"));
    FSSpec chosen;
    EXPECT_TRUE(ws->AskSaveAs(chosen, false));

    EXPECT_EQ(TheFileDialogDouble().asked, std::vector<std::string>{"Old.qn"});
    EXPECT_EQ(FSSpecPath(chosen), folder.File("New.qn"));
    EXPECT_EQ(BigEndian32(Read("Old.qn"), 100), 0u) << "in-use mark cleared before moving";
    EXPECT_NE(BigEndian32(Read("New.qn"), 100), 0u);
    EXPECT_EQ(Str(ws->GetDescriptor()), "New.qn");
    EXPECT_FALSE(ws->IsSavingAs());
    EXPECT_EQ(TheWorkspaceFileDouble().recentFiles, std::vector<std::string>{folder.File("New.qn")});
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"New.qn", "Old.qn"}));
}

// The old file's in-use mark that cannot be cleared stops the Save As before
// anything is written, and the notice names that file and says why.
TEST_F(WorkspaceSaveTest, SaveAsStopsWhenTheOldFilesMarkCannotBeCleared)
{
    SaveAs("Old.qn");
    const Bytes before = Read("Old.qn");
    SetVersioning(false);
    TheNotificationDouble().Reset();
    TheFileDialogDouble().answerPaths.Push(folder.File("New.qn"));
    QyFileFaultPlan plan;
    plan.kinds = kQyFileStepWrite;
    plan.failAt = 1;
    plan.error = permErr;
    QyArmFileFaults(plan);
    FSSpec chosen;
    EXPECT_FALSE(ws->AskSaveAs(chosen, false));
    const bool fired = QyFileFaultFired();
    QyDisarmFileFaults();
    EXPECT_TRUE(fired);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("\"Old.qn\": no permission to write there."),
              std::string::npos)
        << TheNotificationDouble().notices[0].message;
    EXPECT_EQ(Read("Old.qn"), before);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Old.qn"});
}

// A workspace whose file was deleted or moved away behind its back (another
// program, a share gone) can still be kept: Save As writes the new file, and
// a plain save writes its own file again.
TEST_F(WorkspaceSaveTest, AWorkspaceWhoseFileWentAwayIsStillSaved)
{
    SaveAs("Old.qn");
    SetVersioning(false);
    ASSERT_EQ(unlink(folder.File("Old.qn").c_str()), 0);
    TheNotificationDouble().Reset();
    TheFileDialogDouble().answerPaths.Push(folder.File("New.qn"));
    FSSpec chosen;
    EXPECT_TRUE(ws->AskSaveAs(chosen, false));
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << TheNotificationDouble().notices[0].message;
    EXPECT_EQ(Prefix(Read("New.qn"), 6), "Qyntel");
    EXPECT_EQ(Str(ws->GetDescriptor()), "New.qn");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"New.qn"});

    ASSERT_EQ(unlink(folder.File("New.qn").c_str()), 0);
    ws->SetModified(true);
    ws->DoSave();
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << TheNotificationDouble().notices[0].message;
    EXPECT_EQ(Prefix(Read("New.qn"), 6), "Qyntel");
    EXPECT_FALSE(ws->IsModified());
}

// A workspace whose folder went away (a share unmounted, a folder moved):
// the save tells the file and why in words, keeps the changes, and Save As
// still takes them elsewhere.
TEST_F(WorkspaceSaveTest, ASaveWhoseFolderWentAwaySaysWhyAndSaveAsStillKeepsTheWork)
{
    ASSERT_EQ(mkdir(folder.File("sub").c_str(), 0700), 0);
    FSSpec inSub = folder.Spec("sub/Old.qn");
    ws->DoAESave(inSub, '****');
    ASSERT_EQ(Prefix(Read("sub/Old.qn"), 6), "Qyntel");
    SetVersioning(false);
    std::filesystem::remove_all(folder.File("sub"));
    TheNotificationDouble().Reset();
    ws->SetModified(true);
    ws->DoSave();
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("\"Old.qn\": the folder was not found."),
              std::string::npos)
        << TheNotificationDouble().notices[0].message;
    EXPECT_TRUE(ws->IsModified());

    TheNotificationDouble().Reset();
    TheFileDialogDouble().answerPaths.Push(folder.File("New.qn"));
    FSSpec chosen;
    EXPECT_TRUE(ws->AskSaveAs(chosen, false));
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << TheNotificationDouble().notices[0].message;
    EXPECT_EQ(Prefix(Read("New.qn"), 6), "Qyntel");
    EXPECT_FALSE(ws->IsModified());
}

// The file of another open workspace is that window's saved work: Save As,
// Save As Template and Save As XML refuse to write over it, and say so.
TEST_F(WorkspaceSaveTest, NoSaveWritesOverTheFileOfAnotherOpenWorkspace)
{
    SaveAs("Other.qn");
    const Bytes before = Read("Other.qn");
    FWorkspace second;
    TheFileDialogDouble().agreeToReplace = true;
    const struct {
        const char* what;
        std::function<bool()> save;   // Save As: whether it says it saved
    } cases[] = {
        {"Save As", [&second]() {
             FSSpec chosen;
             return second.AskSaveAs(chosen, false) != 0;
         }},
        {"Save As Template", [&second]() {
             second.SaveAsTemplate();
             return false;
         }},
        {"Save As XML", [&second]() {
             second.SaveAsXML();
             return false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        TheFileDialogDouble().answerPaths.Push(folder.File("Other.qn"));
        EXPECT_FALSE(c.save());
        EXPECT_EQ(Read("Other.qn"), before) << "the other workspace's file was written over";
        ASSERT_FALSE(TheNotificationDouble().notices.empty());
        EXPECT_NE(TheNotificationDouble().notices.back().message.find("File \"Other.qn\": the file is in use."),
                  std::string::npos)
            << TheNotificationDouble().notices.back().message;
    }
    // Its own file, Save As writes as before.
    TheNotificationDouble().Reset();
    TheFileDialogDouble().answerPaths.Push(folder.File("Other.qn"));
    FSSpec chosen;
    EXPECT_TRUE(ws->AskSaveAs(chosen, false));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// The data file a sample of an open workspace reads its events from is not
// written over by a workspace's save either.
TEST_F(WorkspaceSaveTest, NoSaveWritesOverASamplesDataFile)
{
    const std::string data = RealDataDir().empty() ? std::string() : RealDataDir() + "/fcs/Data001.fcs";
    if (data.empty() || !std::filesystem::exists(data)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    std::filesystem::copy_file(data, folder.File("Data001.fcs"));
    const Bytes before = Read("Data001.fcs");
    FSSpec spec = folder.Spec("Data001.fcs");
    FSample* sample = nullptr;
    ASSERT_EQ(ws->AddFile(spec, sample, nullptr), 1);
    TheFileDialogDouble().agreeToReplace = true;
    TheNotificationDouble().Reset();
    TheFileDialogDouble().answerPaths.Push(folder.File("Data001.fcs"));
    FSSpec chosen;
    EXPECT_FALSE(ws->AskSaveAs(chosen, false));
    EXPECT_EQ(Read("Data001.fcs"), before) << "the sample's data file was written over";
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("File \"Data001.fcs\": the file is in use."),
              std::string::npos)
        << TheNotificationDouble().notices[0].message;
}

TEST_F(WorkspaceSaveTest, SaveAsWithVersioningWritesTheChosenNameUnnumbered)
{
    SaveAs("Old.qn");
    SetVersioning(true);
    TheFileDialogDouble().answerPaths.Push(folder.File("New.qn"));
    FSSpec chosen;
    EXPECT_TRUE(ws->AskSaveAs(chosen, false));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"New.qn", "Old.qn"}));
    EXPECT_EQ(Str(ws->GetDescriptor()), "New.qn");
}

TEST_F(WorkspaceSaveTest, SaveAsOverAnExistingFileKeepsItUntilTheNewContentsAreWritten)
{
    SaveAs("A.qn");
    WriteFileBytes(folder.File("B.qn"), BytesOf("kept"));
    TheFileDialogDouble().agreeToReplace = true;

    // A failing save leaves the replaced file whole.
    TheFileDialogDouble().answerPaths.Push(folder.File("B.qn"));
    ws->failWrite = true;
    FSSpec chosen;
    EXPECT_FALSE(ws->AskSaveAs(chosen, false));
    EXPECT_EQ(Read("B.qn"), BytesOf("kept"));
    EXPECT_TRUE(SaveNotified(24));

    ws->failWrite = false;
    TheFileDialogDouble().answerPaths.Push(folder.File("B.qn"));
    EXPECT_TRUE(ws->AskSaveAs(chosen, false));
    EXPECT_EQ(Prefix(Read("B.qn"), 6), "Qyntel");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"A.qn", "B.qn"}));
}

TEST_F(WorkspaceSaveTest, SaveAsCancelledChangesNothing)
{
    SaveAs("A.qn");
    const Bytes before = Read("A.qn");
    TheFileDialogDouble().answerPaths.Push("");
    FSSpec chosen;
    EXPECT_FALSE(ws->AskSaveAs(chosen, false));
    EXPECT_EQ(Read("A.qn"), before);
    EXPECT_EQ(Str(ws->GetDescriptor()), "A.qn");
}

TEST_F(WorkspaceSaveTest, TheAppleEventSaveRefusesAnExistingFileAndKeepsThePresentOne)
{
    SaveAs("A.qn");
    WriteFileBytes(folder.File("Taken.qn"), BytesOf("taken"));
    FSSpec taken = folder.Spec("Taken.qn");
    try {
        ws->DoAESave(taken, '****');
        ADD_FAILURE() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), dupFNErr);
    }
    EXPECT_EQ(Read("Taken.qn"), BytesOf("taken"));
    EXPECT_EQ(FSSpecPath(ws->GetFSSpec()), folder.File("A.qn"));
    ASSERT_NE(ws->GetFileStream(), nullptr);
    FSSpec streamSpec;
    ws->GetFileStream()->GetSpecifier(streamSpec);
    EXPECT_EQ(FSSpecPath(streamSpec), folder.File("A.qn"));
    EXPECT_EQ(Str(ws->GetDescriptor()), "A.qn");
}

TEST_F(WorkspaceSaveTest, TheXMLFileTypeWritesTheDocumentAndKeepsTheWorkspacesFile)
{
    SaveAs("A.qn");
    FSSpec xml = folder.Spec("A.xml");
    ws->DoAESave(xml, 'Sxml');
    const Bytes bytes = Read("A.xml");
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(Prefix(bytes, 5), "<?xml");
    EXPECT_EQ(FSSpecPath(ws->GetFSSpec()), folder.File("A.qn"));
    EXPECT_EQ(Str(ws->GetDescriptor()), "A.qn");
}

TEST_F(WorkspaceSaveTest, RequestsFromOutside)
{
    SaveAs("A.qn");
    ws->SetModified(true);

    // Without interaction a binary save is refused as a user cancel.
    TheWorkspaceFileDouble().mayInteract = false;
    WorkspaceSaveEvent save;
    try {
        ws->HandleAESave(save);
        ADD_FAILURE() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), userCanceledErr);
    }
    EXPECT_TRUE(ws->IsModified());

    // The XML type writes the given file even then.
    save.fileType = 'Sxml';
    save.hasFile = true;
    save.file = folder.Spec("Out.xml");
    ws->HandleAESave(save);
    EXPECT_FALSE(Read("Out.xml").empty());

    // With interaction the workspace saves in place.
    TheWorkspaceFileDouble().mayInteract = true;
    ws->HandleAESave(WorkspaceSaveEvent{});
    EXPECT_FALSE(ws->IsModified());

    // A close without interaction neither asks nor saves.
    ws->SetModified(true);
    const Bytes before = Read("A.qn");
    TheWorkspaceFileDouble().mayInteract = false;
    WorkspaceSaveEvent close;
    close.saveOption = 'yes ';
    ws.release()->DoAEClose(close);
    EXPECT_EQ(close.saveOption, OSType('no  '));
    EXPECT_EQ(TheWorkspaceFileDouble().closed, 1);
    EXPECT_EQ(Read("A.qn").size(), before.size());
    EXPECT_EQ(BigEndian32(Read("A.qn"), 100), 0u) << "closing cleared the mark, nothing else";
}

// ---- templates -----------------------------------------------------------------------------

TEST_F(WorkspaceSaveTest, ATemplateIsWrittenWithoutMarkAndTheWorkspaceKeepsItsFileAndState)
{
    SaveAs("Lab.qn");
    ws->SetModified(true);
    const Bytes own = Read("Lab.qn");
    TheFileDialogDouble().answerPaths.Push(folder.File("Lab.qnt"));
    ws->SaveAsTemplate();

    EXPECT_EQ(TheFileDialogDouble().asked, std::vector<std::string>{"Lab.qnt"});
    const Bytes tmpl = Read("Lab.qnt");
    ASSERT_GE(tmpl.size(), 1024u);
    EXPECT_EQ(BigEndian32(tmpl, 100), 0u) << "a template is never marked in use";
    EXPECT_EQ(Read("Lab.qn"), own);
    EXPECT_EQ(FSSpecPath(ws->GetFSSpec()), folder.File("Lab.qn"));
    EXPECT_EQ(Str(ws->GetDescriptor()), "Lab.qn");
    EXPECT_TRUE(ws->IsModified()) << "its own file still lacks the changes";
    EXPECT_EQ(TheWorkspaceFileDouble().recentFiles, std::vector<std::string>{folder.File("Lab.qnt")});
    EXPECT_EQ(TheTaskApplicationDouble().usage[11], 1.0f);
}

TEST_F(WorkspaceSaveTest, ATemplateCannotReplaceTheWorkspacesOwnFile)
{
    SaveAs("Lab.qn");
    const Bytes own = Read("Lab.qn");
    TheFileDialogDouble().agreeToReplace = true;
    TheFileDialogDouble().answerPaths.Push(folder.File("Lab.qn"));
    ws->SaveAsTemplate();
    EXPECT_TRUE(SaveNotified(147));
    EXPECT_EQ(Read("Lab.qn"), own);
}

TEST_F(WorkspaceSaveTest, AWorkspaceOpenedFromATemplateHasNoFileAndSavesAsANewOne)
{
    SaveAs("Lab.qn");
    TheFileDialogDouble().answerPaths.Push(folder.File("Panel.qnt"));
    ws->SaveAsTemplate();
    ws.reset();

    auto fromTemplate = Open("Panel.qnt");
    EXPECT_TRUE(fromTemplate->IsFromTemplate());
    EXPECT_EQ(fromTemplate->GetFileStream(), nullptr);
    EXPECT_EQ(Str(fromTemplate->GetDescriptor()), "Panel");
    EXPECT_FALSE(fromTemplate->SaveWorkspaceToFile(false, false));

    TheFileDialogDouble().answerPaths.Push(folder.File("Run1.qn"));
    FSSpec chosen;
    EXPECT_TRUE(fromTemplate->AskSaveAs(chosen, false));
    EXPECT_FALSE(fromTemplate->IsFromTemplate());
    EXPECT_EQ(BigEndian32(Read("Panel.qnt"), 100), 0u);
}

TEST_F(WorkspaceSaveTest, AFailedTemplateLeavesNoFileBehindAndTheWorkspaceOnItsOwn)
{
    SaveAs("Lab.qn");
    ws->SetModified(true);
    FFileStream* own = ws->GetFileStream();
    WriteFileBytes(folder.File("Old.qnt"), BytesOf("older template"));

    ws->failWrite = true;
    TheFileDialogDouble().answerPaths.Push(folder.File("Lab.qnt"));
    ws->SaveAsTemplate();
    EXPECT_TRUE(SaveNotified(24));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Lab.qn", "Old.qnt"})) << "no empty template is left";

    TheFileDialogDouble().agreeToReplace = true;
    TheFileDialogDouble().answerPaths.Push(folder.File("Old.qnt"));
    ws->SaveAsTemplate();
    EXPECT_EQ(Read("Old.qnt"), BytesOf("older template")) << "a replaced template survives the failure";

    EXPECT_EQ(ws->GetFileStream(), own);
    EXPECT_EQ(FSSpecPath(ws->GetFSSpec()), folder.File("Lab.qn"));
    EXPECT_TRUE(ws->IsModified());
    EXPECT_TRUE(TheWorkspaceFileDouble().recentFiles.empty());

    // An exception leaving the save still gives the workspace its own file
    // back, never the template's dead stream.
    ws->failWrite = false;
    ws->failReset = true;
    TheFileDialogDouble().answerPaths.Push(folder.File("New.qnt"));
    EXPECT_THROW(ws->SaveAsTemplate(), LException);
    ws->failReset = false;
    EXPECT_EQ(ws->GetFileStream(), own);
    EXPECT_EQ(FSSpecPath(ws->GetFSSpec()), folder.File("Lab.qn"));
    EXPECT_TRUE(ws->IsModified());
}

// ---- remote addresses -----------------------------------------------------------------------

TEST_F(WorkspaceSaveTest, RemoteAddressesAreKeptAndShownWithoutCredentials)
{
    struct Case {
        const char* given;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"ftp://server.org/a/b/c/d/run.qn", "ftp://server.org/a/b/c/d/run.qn",
         "ftp://server.org/\xC9/d/run.qn"},
        {"sftp://joe:secret@server.org/a/b/c/d/run.qn", "sftp://server.org/a/b/c/d/run.qn",
         "sftp://server.org/\xC9/d/run.qn"},
        {"http://server.org/a/b/run.qn", "http://server.org/a/b/run.qn", "http://server.org/a/b/run.qn"},
        {"ftp://joe@server.org/run.qn", "ftp://server.org/run.qn", "ftp://server.org/run.qn"},
    };
    for (const Case& c : cases) {
        ws->SetRemoteURL(SString(c.given));
        EXPECT_EQ(Str(ws->GetRemoteURL()), c.stored) << c.given;
        EXPECT_EQ(Str(ws->GetDescriptor()), c.shown) << c.given;
    }
}

TEST_F(WorkspaceSaveTest, SavingToARemoteAddressUploadsTheCachedFile)
{
    SaveAs("Local.qn");
    TheRemoteFilesDouble().browsed.Push(std::vector<std::string>{"ftp://joe:pw@server.org/lab/run.qn"});
    TheWorkspaceFileDouble().cacheFile = folder.File("cached.qn");
    ws->SaveAsToRemoteURL();

    ASSERT_EQ(TheRemoteFilesDouble().modes, std::vector<SInt16>{1});
    EXPECT_EQ(Str(ws->GetRemoteURL()), "ftp://server.org/lab/run.qn");
    ASSERT_EQ(TheWorkspaceFileDouble().uploads.size(), 1u);
    EXPECT_EQ(TheWorkspaceFileDouble().uploads[0].path, folder.File("cached.qn"));
    EXPECT_EQ(TheWorkspaceFileDouble().uploads[0].url, "ftp://server.org/lab/run.qn");
    EXPECT_FALSE(TheWorkspaceFileDouble().uploads[0].sftp);
    EXPECT_EQ(Prefix(Read("cached.qn"), 6), "Qyntel");
    EXPECT_EQ(Str(ws->GetDescriptor()), "ftp://server.org/lab/run.qn");
    EXPECT_EQ(BigEndian32(Read("cached.qn"), 100), 0u) << "a remote copy carries no in-use mark";

    // Every later save uploads again; versioning is off for remote copies.
    SetVersioning(true);
    ws->SetModified(true);
    ws->DoSave();
    EXPECT_EQ(TheWorkspaceFileDouble().uploads.size(), 2u);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Local.qn", "cached.qn"}));

    // A template is never uploaded over the remote copy.
    TheFileDialogDouble().answerPaths.Push(folder.File("T.qnt"));
    ws->SaveAsTemplate();
    EXPECT_EQ(TheWorkspaceFileDouble().uploads.size(), 2u);
    EXPECT_EQ(Str(ws->GetRemoteURL()), "ftp://server.org/lab/run.qn");
}

TEST_F(WorkspaceSaveTest, ARemoteSaveWithoutACacheFileKeepsTheWorkspaceWhereItWas)
{
    SaveAs("Local.qn");
    TheRemoteFilesDouble().browsed.Push(std::vector<std::string>{"ftp://server.org/lab/run.qn"});
    ws->SaveAsToRemoteURL();   // the cache refuses
    EXPECT_TRUE(ws->GetRemoteURL().IsEmpty());
    EXPECT_EQ(FSSpecPath(ws->GetFSSpec()), folder.File("Local.qn"));
    EXPECT_TRUE(TheWorkspaceFileDouble().uploads.empty());
}

TEST_F(WorkspaceSaveTest, TheInUseMarkLeavesTheOldFileOnlyWhenTheWorkspaceMovedAway)
{
    const struct {
        const char* situation;
        std::function<void()> move;
        bool moved;
    } cases[] = {
        {"saved into a new file", [&] { SaveAs("New.qn"); }, true},
        {"refused by an existing file",
         [&] {
             WriteFileBytes(folder.File("Taken.qn"), BytesOf("taken"));
             EXPECT_THROW(SaveAs("Taken.qn"), LException);
         },
         false},
        {"saved to a remote address",
         [&] {
             TheRemoteFilesDouble().browsed.Push(std::vector<std::string>{"ftp://server.org/lab/run.qn"});
             TheWorkspaceFileDouble().cacheFile = folder.File("cached.qn");
             ws->SaveAsToRemoteURL();
         },
         true},
        {"remote save without a cache file",
         [&] {
             TheRemoteFilesDouble().browsed.Push(std::vector<std::string>{"ftp://server.org/lab/run.qn"});
             ws->SaveAsToRemoteURL();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        ws = std::make_unique<FailingWorkspace>();
        TheWorkspaceFileDouble().Reset();
        TheRemoteFilesDouble().Reset();
        for (const std::string& name : folder.Names()) std::filesystem::remove(folder.File(name));
        SaveAs("Old.qn");
        ASSERT_NE(BigEndian32(Read("Old.qn"), 100), 0u);

        c.move();
        EXPECT_EQ(BigEndian32(Read("Old.qn"), 100) == 0, c.moved);
        if (!c.moved) {
            EXPECT_EQ(FSSpecPath(ws->GetFSSpec()), folder.File("Old.qn"));
        }
        if (c.moved && ws->GetRemoteURL().IsEmpty()) {
            EXPECT_NE(BigEndian32(Read("New.qn"), 100), 0u);
        }
    }
}

// ---- opening and reverting ------------------------------------------------------------------

TEST_F(WorkspaceSaveTest, OpeningAFileThatIsNoWorkspaceNeverLetsASaveOverwriteIt)
{
    WriteFileBytes(folder.File("notes.txt"), BytesOf("plain text notes"));
    FSSpec spec = folder.Spec("notes.txt");
    EXPECT_EQ(ws->OpenFile(spec), 0);
    EXPECT_EQ(ws->GetFileStream(), nullptr);
    ws->SetModified(true);
    EXPECT_FALSE(ws->SaveWorkspaceToFile(false, false));
    EXPECT_EQ(Read("notes.txt"), BytesOf("plain text notes"));
}

TEST_F(WorkspaceSaveTest, AnXMLWorkspaceBehindAByteOrderMarkOpens)
{
    FGroup* group = ws->GetGroupMgr()->CreateNewGroup(SString("Tubes"), ws.get());
    ws->GetGroupWidget()->InsertNodeElement(group->GetNode(), nullptr, true);
    FSSpec spec = folder.Spec("marked.xml");
    ws->SaveAsXML(spec, kDuplicateFileReplace);
    Bytes bytes = Read("marked.xml");
    ASSERT_FALSE(bytes.empty());
    bytes.insert(bytes.begin(), {0xEF, 0xBB, 0xBF});
    WriteFileBytes(folder.File("marked.xml"), bytes);
    ws.reset();

    // As the program opens a file it was handed: by the kind its first bytes say.
    FSSpec marked = folder.Spec("marked.xml");
    ASSERT_EQ(FCSFileStream::GetQyntelFileType(marked), kQyFileXML);
    TheNotificationDouble().Reset();
    auto opened = std::make_unique<FWorkspace>(nullptr);
    ASSERT_NO_THROW(opened->FinishCreateSelf(&marked, kXMLWorkspaceAppFile, kNoUndoRedoAction));
    EXPECT_NE(opened->GetGroupMgr()->FindByName(SString("Tubes")), nullptr);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(WorkspaceSaveTest, AWorkspaceFileThatMayOnlyBeReadOpens)
{
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
    SaveAs("A.qn");
    ws.reset();
    std::filesystem::permissions(folder.File("A.qn"), std::filesystem::perms::owner_read);
    const Bytes before = Read("A.qn");
    std::unique_ptr<FWorkspace> opened;
    EXPECT_NO_THROW(opened = Open("A.qn"));
    std::filesystem::permissions(folder.File("A.qn"), std::filesystem::perms::owner_all);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened->GetFileStream(), nullptr);
    EXPECT_EQ(Str(opened->GetDescriptor()), "A.qn");
    EXPECT_EQ(Read("A.qn"), before);
}

TEST_F(WorkspaceSaveTest, RevertOpensTheSavedStateInANewWorkspace)
{
    SaveAs("A.qn");
    ws->AddStainChannelName(SString("saved"));
    ws->SetModified(true);
    ws->DoSave();
    ws->AddStainChannelName(SString("unsaved"));
    ws->SetModified(true);

    ws.release()->DoRevert();
    WorkspaceFileDouble& app = TheWorkspaceFileDouble();
    EXPECT_EQ(app.closed, 1);
    ASSERT_EQ(app.openedFiles, std::vector<std::string>{folder.File("A.qn")});
    std::unique_ptr<FWorkspace> reverted(app.lastOpened);
    ASSERT_NE(reverted, nullptr);
    EXPECT_GE(reverted->GetStainChannelList().FindIndexOf(SString("saved"), false), 0);
    EXPECT_LT(reverted->GetStainChannelList().FindIndexOf(SString("unsaved"), false), 0);
    EXPECT_FALSE(reverted->IsModified());
}

TEST_F(WorkspaceSaveTest, RevertWithoutAFileDoesNothingAndARemoteOneReopensTheAddress)
{
    ws->DoRevert();
    EXPECT_EQ(TheWorkspaceFileDouble().closed, 0);

    SaveAs("A.qn");
    ws->SetRemoteURL(SString("ftp://server.org/run.qn"));
    ws.release()->DoRevert();
    EXPECT_EQ(TheWorkspaceFileDouble().closed, 1);
    EXPECT_TRUE(TheWorkspaceFileDouble().openedFiles.empty());
    EXPECT_EQ(TheWorkspaceFileDouble().openedURLs, std::vector<std::string>{"ftp://server.org/run.qn"});
}

// File > Revert throws every change since the save away: it asks first, and
// Cancel keeps the workspace as it is.
TEST_F(WorkspaceSaveTest, TheRevertCommandAsksBeforeItThrowsTheChangesAway)
{
    SaveAs("A.qn");
    ws->SetModified(true);
    TheWorkspaceQuestionsDouble().answers.Push(false);
    EXPECT_TRUE(ws->ObeyCommand(cmd_Revert, nullptr));
    ASSERT_EQ(TheWorkspaceQuestionsDouble().questions.size(), 1u);
    const RecordedWorkspaceQuestion& asked = TheWorkspaceQuestionsDouble().questions[0];
    EXPECT_EQ(asked.text, "Discard the changes to \"A.qn\" and go back to the version last saved?");
    EXPECT_EQ(asked.confirmButton, "Revert");
    EXPECT_EQ(asked.cancelButton, "Cancel");
    EXPECT_EQ(TheWorkspaceFileDouble().closed, 0);
    EXPECT_TRUE(ws->IsModified());

    TheWorkspaceQuestionsDouble().answers.Push(true);
    FailingWorkspace* reverting = ws.release();
    EXPECT_TRUE(reverting->ObeyCommand(cmd_Revert, nullptr));
    EXPECT_EQ(TheWorkspaceFileDouble().closed, 1);
    ASSERT_EQ(TheWorkspaceFileDouble().openedFiles, std::vector<std::string>{folder.File("A.qn")});
    std::unique_ptr<FWorkspace> reverted(TheWorkspaceFileDouble().lastOpened);
    EXPECT_NE(reverted, nullptr);
}

// A workspace whose file (or folder) went away since the save is not
// closed by Revert: nothing could be read back in its place.
TEST_F(WorkspaceSaveTest, RevertKeepsTheWorkspaceWhenItsSavedFileIsGone)
{
    const struct {
        const char* what;
        const char* file;
        const char* reason;
    } cases[] = {
        {"file deleted", "A.qn", "the file was not found"},
        {"folder gone", "sub/A.qn", "the folder was not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ws = std::make_unique<FailingWorkspace>();
        std::filesystem::create_directories(folder.File("sub"));
        SaveAs(c.file);
        std::filesystem::remove(folder.File("A.qn"));
        std::filesystem::remove_all(folder.File("sub"));
        ws->SetModified(true);
        TheNotificationDouble().Reset();
        TheWorkspaceFileDouble().Reset();
        ws->DoRevert();
        EXPECT_EQ(TheWorkspaceFileDouble().closed, 0);
        EXPECT_TRUE(TheWorkspaceFileDouble().openedFiles.empty());
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        const std::string& told = TheNotificationDouble().notices[0].message;
        EXPECT_NE(told.find(SaveNotifyText(216)), std::string::npos) << told;
        EXPECT_NE(told.find(std::string("File \"A.qn\": ") + c.reason + "."), std::string::npos) << told;
        EXPECT_TRUE(ws->IsModified());
    }
}

// ---- the workspace's overridable steps ------------------------------------------------------

// A workspace that notes the overridable steps its saves, opens and
// snapshots go through.
class StepsWorkspace : public FWorkspace {
public:
    using FWorkspace::FWorkspace;
    bool ReadWorkspace() override { Note("ReadWorkspace"); return FWorkspace::ReadWorkspace(); }
    void Read() override { Note("Read"); FWorkspace::Read(); }
    void Write(SCommonStreamIO* stream) override { Note("Write"); FWorkspace::Write(stream); }
    bool MarkAsOpen() override { Note("MarkAsOpen"); return FWorkspace::MarkAsOpen(); }
    void MarkAsNotOpen() override { Note("MarkAsNotOpen"); FWorkspace::MarkAsNotOpen(); }
    void SaveWorkspace(bool t, bool v) override { Note("SaveWorkspace"); FWorkspace::SaveWorkspace(t, v); }
    void ResetUndoable() override { Note("ResetUndoable"); FWorkspace::ResetUndoable(); }
    void WriteHandleSpecificPrefixData(SCommonStreamIO& s) override
    {
        Note("WritePrefix");
        FWorkspace::WriteHandleSpecificPrefixData(s);
    }
    void WriteHandleSpecificSuffixData(SCommonStreamIO& s) override
    {
        Note("WriteSuffix");
        FWorkspace::WriteHandleSpecificSuffixData(s);
    }
    std::vector<std::string> steps;

private:
    void Note(const char* step) { steps.emplace_back(step); }
};

TEST_F(WorkspaceSaveTest, SavesOpensAndSnapshotsGoThroughTheWorkspacesOverridableSteps)
{
    SaveAs("A.qn");
    ws.reset();
    auto steps = std::make_unique<StepsWorkspace>(nullptr);
    StepsWorkspace& w = *steps;
    FSSpec fileB = folder.Spec("B.qn");
    struct Case {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"open",
         [&] {
             FSSpec spec = folder.Spec("A.qn");
             w.FinishCreateSelf(&spec, kWorkspaceAppFile, kNoUndoRedoAction);
         },
         {"ReadWorkspace", "Read", "MarkAsOpen"}},
        {"save",
         [&] {
             w.SetModified(true);
             w.DoSave();
         },
         {"SaveWorkspace", "Write", "MarkAsOpen", "ResetUndoable"}},
        {"save to another file", [&] { w.DoAESave(fileB, '****'); },
         {"MarkAsNotOpen", "Write", "MarkAsOpen", "ResetUndoable"}},
        {"snapshot",
         [&] {
             w.WorkspacePreferences()->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
             w.SaveWorkspaceToHandle(false, false, nullptr, nullptr, false);
         },
         {"WritePrefix", "Write", "WriteSuffix"}},
    };
    for (const Case& c : cases) {
        w.steps.clear();
        c.run();
        EXPECT_EQ(w.steps, c.expected) << c.what;
    }
    EXPECT_EQ(w.GetUndoStack().GetCount(), 1) << "the snapshot was taken";
}

// ---- the stream log ---------------------------------------------------------------------------

TEST_F(WorkspaceSaveTest, TheStreamLogOfAnAlphaBuildGoesToTheClipboardAndBesideTheFile)
{
    SaveAs("A.qn");
    SaveModifiedWithStreamLog();

    const Bytes log = Read("A.qn.stones");
    const std::string text(log.begin(), log.end());
    EXPECT_EQ(text.rfind("Offset\tHex\tMilestone", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("0\t0x000000\tInitiating stream.\r"), std::string::npos);
    EXPECT_EQ(TheClipboardDouble().flavors['TEXT'], text);
    ASSERT_FALSE(TheNotificationDouble().notices.empty());
    EXPECT_EQ(TheNotificationDouble().notices.back().message, "Stream log copied to the clipboard AND saved to disk.");
}

TEST_F(WorkspaceSaveTest, AStreamLogThatCannotBeWrittenDoesNotKeepTheUploadBack)
{
    SaveAs("Local.qn");
    TheRemoteFilesDouble().browsed.Push(std::vector<std::string>{"ftp://server.org/lab/run.qn"});
    TheWorkspaceFileDouble().cacheFile = folder.File("cached.qn");
    ws->SaveAsToRemoteURL();
    ASSERT_EQ(TheWorkspaceFileDouble().uploads.size(), 1u);
    // A folder where the log file should go.
    std::filesystem::create_directories(folder.File("cached.qn.stones") + "/inside");

    SaveModifiedWithStreamLog();

    EXPECT_FALSE(ws->IsModified());
    EXPECT_EQ(TheWorkspaceFileDouble().uploads.size(), 2u);
}

// A new file that cannot be made (a read-only disk or folder, a folder
// that is a file) ends a Save As with one notice naming the file and why;
// the workspace stays with its present file and nothing is left behind.
TEST_F(WorkspaceSaveTest, ASaveAsWhoseNewFileCannotBeMadeIsTold)
{
    SaveAs("A.qn");
    WriteFileBytes(folder.File("plain"), BytesOf("a file, not a folder"));
    struct Case {
        const char* what;
        std::string target;
        OSErr injected;   // at the create; noErr: none
        bool askFirst;    // through the Save As dialog, else as an Apple event
        const char* reason;
    };
    const Case cases[] = {
        {"read-only disk", folder.File("New.qn"), vLckdErr, false, "the disk or folder is read-only"},
        {"read-only disk, dialog", folder.File("New.qn"), vLckdErr, true, "the disk or folder is read-only"},
        {"folder that is a file", folder.File("plain") + "/New.qn", noErr, false, "the folder was not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        if (c.injected != noErr) QyArmFileFaults(QyFileFaultPlan{kQyFileStepCreate, 1, c.injected, nullptr});
        if (c.askFirst) {
            TheFileDialogDouble().answerPaths.Push(c.target);
            FSSpec chosen;
            EXPECT_FALSE(ws->AskSaveAs(chosen, false));
        } else {
            FSSpec target;
            FSPathMakeFSSpec(c.target, &target);
            EXPECT_THROW(ws->DoAESave(target, '****'), LException);
        }
        const bool fired = QyFileFaultFired();
        QyDisarmFileFaults();
        EXPECT_TRUE(fired || c.injected == noErr);
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        const std::string notice = TheNotificationDouble().notices.front().message;
        EXPECT_NE(notice.find(SaveNotifyText(24)), std::string::npos) << notice;
        EXPECT_NE(notice.find("File \"New.qn\": " + std::string(c.reason) + "."), std::string::npos) << notice;
        EXPECT_EQ(FSSpecPath(ws->GetFSSpec()), folder.File("A.qn"));
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"A.qn", "plain"}));
    }
}

}  // namespace
