/*
 * Checks how a running application takes requests from later starts of the program through a
 * socket file and opens them from its own event loop. The fixture makes the application listen in
 * a scratch directory, and LaterStart plays the second start on a thread while the test thread
 * keeps turning the loop. Taking a request and opening it are separate steps, so some tests queue
 * one by hand and look at the state in between. The remaining tests call the application directly
 * for menus, document lists, recent entries and choosers. Outcomes are read from workspace counts
 * and from the notification, print and file dialog doubles.
 */
#include "App/AppDialogServices.h"
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UInstanceChannel.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/Data/Sample/FSampleMgr.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include "Tests/Support/TestHelpers.h"

namespace {

// A running application object listening for later starts; the later start
// runs on a thread while the application's loop turns.
class QyntelForwardTest : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        // The process id keeps test processes that run at the same time out of each other's socket
        // and files.
        mDir = std::filesystem::path(testing::TempDir()) / ("qy-forward-" + std::to_string(::getpid()));
        // A directory left by an earlier process with the same id would bring a stale socket or
        // files into this run.
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
        mSocket = (mDir / "qyntel.sock").string();
        // A fatal failure here makes the framework skip the test body, so no test runs without a
        // listening application.
        ASSERT_TRUE(mApp->ListenForLaterStarts(mSocket));
    }
    void TearDown() override
    {
        QyntelAppFixture::TearDown();
        // Removed only after the base teardown, so the socket's directory is still there for
        // whatever that teardown does with the application.
        std::filesystem::remove_all(mDir);
    }
    // A later start hands the request over; the running one's loop passes
    // until the later start has its answer, then once more to open.
    EInstanceForward LaterStart(const InstanceRequest& request, std::string* reason = nullptr)
    {
        // Atomic because the loop below reads it while the other thread writes it; a plain bool
        // would be a data race.
        std::atomic<bool> done{false};
        EInstanceForward result = EInstanceForward::Failed;
        // Capturing locals by reference is sound because the thread is joined before this function
        // returns.
        std::thread t([&]() {
            result = ForwardToRunningInstance(mSocket, request, reason);
            done = true;
        });
        while (!done) EventPumpService::Get().Wait(kEventPassFull, 1);
        t.join();
        // Delivered means the request was taken, not that its files are open. Without this pass a
        // caller could count workspaces before the new one exists.
        mApp->ProcessNextEvent();
        return result;
    }

    std::filesystem::path mDir;
    std::string mSocket;
};

TEST_F(QyntelForwardTest, ForwardedDataFilesJoinOneNewWorkspaceAndUnreadableOnesAreReported)
{
    const std::vector<std::string> readable = {FCSFile("111.fcs"), FCSFile("3FITC_4PE_004.fcs"), FCSFile("Data001.fcs")};
    for (const std::string& f : readable)
        if (!std::filesystem::exists(f)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/" << f);
    // Nothing creates this file in the fresh directory, so it is certain to be absent.
    const std::string missing = (mDir / "gone.fcs").string();
    // The missing file stands second of four, so the two after it show that a failure does not end
    // the list: three samples and one notice are expected.
    EXPECT_EQ(LaterStart({false, {readable[0], missing, readable[1], readable[2]}}), EInstanceForward::Delivered);
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    FWorkspace* ws = mApp->GetWorkspaceList().front();
    EXPECT_EQ(ws->GetSampleMgr()->SampleCount(), 3);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);

    // Each later start is a request of its own: a second workspace.
    EXPECT_EQ(LaterStart({false, {readable[0]}}), EInstanceForward::Delivered);
    ASSERT_EQ(mApp->GetOpenWSCount(), 2);
    EXPECT_EQ(mApp->GetWorkspaceList().back()->GetSampleMgr()->SampleCount(), 1);

    // Print requests open their files, then the print dialog comes up for
    // the workspace they made (cancelled here).
    bool asked = false;
    // The answer has to be queued before the request is sent, since the dialog comes up inside
    // LaterStart.
    ThePrintDialogDouble().answers.Push([&asked](PMPageFormat, PMPrintSettings) {
        asked = true;
        return false;
    });
    EXPECT_EQ(LaterStart({true, {readable[1]}}), EInstanceForward::Delivered);
    // Cancelling the print leaves the workspace open, so the count still rises from 2 to 3.
    EXPECT_EQ(mApp->GetOpenWSCount(), 3);
    EXPECT_TRUE(asked);
}

TEST_F(QyntelForwardTest, ALaterStartWithoutFilesBringsTheFrontWorkspaceForwardAndOpensNothing)
{
    FWorkspace* first = mApp->NewWorkspace();
    // With two workspaces open, the checks below can tell the front one from just any workspace.
    FWorkspace* second = mApp->NewWorkspace();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The person is in another program: our front window is not active.
    second->GetWindow()->Deactivate();
    // Proves the starting state; otherwise the IsActive check at the end could pass without the
    // request doing anything.
    ASSERT_FALSE(second->GetWindow()->IsActive());
    EXPECT_EQ(LaterStart({false, {}}), EInstanceForward::Delivered);
    EXPECT_EQ(mApp->GetOpenWSCount(), 2);
    ASSERT_NE(LWindow::FrontWindow(), nullptr);
    EXPECT_EQ(LWindow::FrontWindow(), second->GetWindow());
    EXPECT_TRUE(second->GetWindow()->IsActive());
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(QyntelForwardTest, WhileQuittingRequestsAreRefusedAndThoseTakenBeforeAreDropped)
{
    const std::string a = FCSFile("111.fcs");
    if (!std::filesystem::exists(a)) QY_FAIL_OR_SKIP_MISSING("a real FCS file in Tests/Data/fcs");
    // Taken, then the program starts to quit before its loop opens it.
    EXPECT_TRUE(mApp->TakeForwardedRequest({false, {a}}));
    mApp->QuitNow();
    // Once quitting has begun this empties the queue without opening: both the workspace count and
    // the request count are 0 afterwards.
    mApp->OpenForwardedRequests();
    EXPECT_EQ(mApp->GetOpenWSCount(), 0);
    EXPECT_EQ(mApp->ForwardedRequestCount(), 0u);

    // A later start is told so and nothing is kept for later.
    std::atomic<bool> done{false};
    // Starts as the opposite of what is expected, so Refused can only have come from the call.
    EInstanceForward result = EInstanceForward::Delivered;
    std::string reason;
    // Same handover as LaterStart but without its closing ProcessNextEvent, so an empty queue
    // below cannot be the work of that extra pass.
    std::thread t([&]() {
        result = ForwardToRunningInstance(mSocket, {false, {a}}, &reason);
        done = true;
    });
    while (!done) EventPumpService::Get().Wait(kEventPassFull, 1);
    t.join();
    EXPECT_EQ(result, EInstanceForward::Refused);
    EXPECT_NE(reason.find("quitting"), std::string::npos) << reason;
    EXPECT_EQ(mApp->ForwardedRequestCount(), 0u);
    EXPECT_EQ(mApp->GetOpenWSCount(), 0);
}

// Files handed over by a later start open before the offer to save may be
// asked: the question would hold them back until answered.
TEST_F(QyntelForwardTest, TheOfferToSaveWaitsUntilHandedOverFilesAreOpen)
{
    const std::string a = FCSFile("111.fcs");
    if (!std::filesystem::exists(a)) QY_FAIL_OR_SKIP_MISSING("a real FCS file in Tests/Data/fcs");
    MessageWorkspaceQuestions questions;
    ASSERT_TRUE(questions.MayAskUnprompted());
    EXPECT_TRUE(mApp->TakeForwardedRequest({false, {a}}));
    // One waiting request is enough to hold the question back; it is allowed again once the queue
    // has been opened.
    EXPECT_FALSE(questions.MayAskUnprompted());
    mApp->OpenForwardedRequests();
    EXPECT_EQ(mApp->GetOpenWSCount(), 1);
    EXPECT_TRUE(questions.MayAskUnprompted());
}

TEST_F(QyntelForwardTest, TheSocketGoesWithTheApplicationAndTheNextOneListensAgain)
{
    mApp.reset();
    EXPECT_FALSE(std::filesystem::exists(mSocket));
    // Called directly on the test thread: with no application left there is no loop to turn while
    // waiting.
    EXPECT_EQ(ForwardToRunningInstance(mSocket, {false, {}}), EInstanceForward::NoInstance);
    // The new application goes into mApp because LaterStart turns the loop of that one.
    mApp = std::make_unique<QyntelApp>();
    EXPECT_TRUE(mApp->ListenForLaterStarts(mSocket));
    EXPECT_EQ(LaterStart({false, {}}), EInstanceForward::Delivered);
}

// A target that notes the commands it is sent.
class MenuPrepRecorder : public LCommander {
public:
    explicit MenuPrepRecorder(LCommander* super) : LCommander(super) {}
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override
    {
        // Noted before passing it on, so a command is recorded whatever the base class makes of
        // it.
        heard.push_back(inCommand);
        return LCommander::ObeyCommand(inCommand, ioParam);
    }
    std::vector<CommandT> heard;
};

TEST_F(QyntelForwardTest, OpeningAMenuOfTheBarPreparesTheSubmenusAndRemovesTheSplash)
{
    mApp->MakeMenuBarForTest();
    FWorkspace* ws = mApp->NewWorkspace();
    ASSERT_NE(ws, nullptr);
    LWindow* window = ws->GetWindow();
    ASSERT_NE(window, nullptr);
    LEventDispatcher::ProcessNextEvent(0);  // the loop gives the window the bar
    mApp->ShowSplash();
    mApp->VersionCheck();
    // The splash must be up here, or finding it gone later would prove nothing.
    ASSERT_NE(mApp->GetSplash(), nullptr);
    mApp->AddRecentItem((mDir / "kept.qn").string());
    MenuPrepRecorder target(mApp.get());
    LCommander::SwitchTarget(&target);

    // 129 is the id of the menu fetched again below to look up the remote commands.
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, 129, 0));
    EXPECT_NE(std::find(target.heard.begin(), target.heard.end(), cmd_BuildCompensationMenu), target.heard.end());
    EXPECT_NE(std::find(target.heard.begin(), target.heard.end(), cmd_BuildDerivedParameterMenu),
              target.heard.end());
    EXPECT_EQ(mApp->GetSplash(), nullptr);
    // The recent entry added since the last opening is in the submenu now.
    LMenuBar::SItemState state{};
    ASSERT_TRUE(LMenuBar::GetWindowItemState(window, kFirstRecentFileCommand, state));
    // The item shows the file name alone, although the entry was added with its full path.
    EXPECT_EQ(state.textUTF8, "kept.qn");
    // Puts the application back as target while the recorder, a local, still exists.
    LCommander::SwitchTarget(mApp.get());

    // Alt turns the remote Open into the remote Recover, as for local files.
    LMenu* file = mApp->GetMenuBar()->FetchMenu(129);
    ASSERT_NE(file, nullptr);
    const SInt16 open = file->IndexFromCommand(cmd_OpenRemoteWorkspace);
    const SInt16 recover = file->IndexFromCommand(cmd_RecoverRemoteWorkspace);
    // Item positions count from 1, so 0 would mean the command is not in the menu.
    ASSERT_GT(open, 0);
    ASSERT_GT(recover, 0);
    // Shift is tried as well, to show that the option key alone makes the swap and not any
    // modifier. In each round exactly one of the two items is visible.
    for (EventModifiers held : {EventModifiers(0), EventModifiers(optionKey), EventModifiers(shiftKey)}) {
        const bool alt = held == optionKey;
        EXPECT_EQ(LMenuBar::ItemIsVisible(file->GetMacMenuH(), open, held), !alt) << held;
        EXPECT_EQ(LMenuBar::ItemIsVisible(file->GetMacMenuH(), recover, held), alt) << held;
    }
}

TEST_F(QyntelForwardTest, DocumentsOfNoKnownKindAreRefusedAndTheOthersStillOpen)
{
    const std::string a = FCSFile("111.fcs");
    if (!std::filesystem::exists(a)) QY_FAIL_OR_SKIP_MISSING("a real FCS file in Tests/Data/fcs");
    // Each row becomes a file that must be refused. The last has a data file's extension but no
    // content, so the name alone does not get a file accepted.
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"notes.txt", "hello, this is no data file"},
        {"old.csd", "CSDATA and more bytes"},
        {"empty.fcs", ""},
    };
    std::vector<std::string> paths;
    for (const Row& r : rows) {
        const std::string path = (mDir / r.name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(r.bytes.data(), 1, r.bytes.size(), f);
        std::fclose(f);
        paths.push_back(path);
    }
    // The good file comes last, so it opens only if the three refusals before it do not stop the
    // list.
    paths.push_back(a);
    mApp->OpenOrPrintDocList(paths, false);
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    EXPECT_EQ(mApp->GetWorkspaceList().front()->GetSampleMgr()->SampleCount(), 1);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 3u);
}

TEST_F(QyntelForwardTest, AWorkspaceOpenUnderAnotherPathIsNotOpenedTwiceAndAVanishedRecentEntryGoes)
{
    const std::string a = FCSFile("111.fcs");
    if (!std::filesystem::exists(a)) QY_FAIL_OR_SKIP_MISSING("a real FCS file in Tests/Data/fcs");
    mApp->OpenOrPrintDocList({a}, false);
    FWorkspace* ws = mApp->GetWorkspaceList().front();
    const std::string saved = (mDir / "ws.qn").string();
    FSSpec spec{};
    FSPathMakeFSSpec(saved, &spec);
    ws->DoAESave(spec, '****');
    // With the modified flag cleared, the close below has no unsaved changes to ask about.
    ws->SetModified(false);
    ws->AttemptClose(false);
    ASSERT_EQ(mApp->GetOpenWSCount(), 0);
    // The directory has to exist, because the file system resolves "sub/.." through it.
    std::filesystem::create_directories(mDir / "sub");
    std::filesystem::create_symlink(saved, mDir / "link.qn");
    mApp->OpenOrPrintDocList({saved}, false);
    // With the first opening, one file is asked for under three spellings: plain, through
    // "sub/..", and through a symbolic link. Comparing path strings would give three workspaces;
    // one is expected.
    for (const std::filesystem::path& other : {mDir / "sub" / ".." / "ws.qn", mDir / "link.qn"})
        mApp->OpenOrPrintDocList({other.string()}, false);
    EXPECT_EQ(mApp->GetOpenWSCount(), 1);

    // A recent entry whose file went is reported and taken off the list.
    const std::string gone = (mDir / "gone.qn").string();
    mApp->AddRecentItem(gone);
    // A new entry goes to the front of the list, which is why the first recent command below
    // refers to it.
    ASSERT_EQ(mApp->GetRecentItems().front(), gone);
    // Drops notices from the steps above, so the count of 1 belongs to the vanished file alone.
    TheNotificationDouble().Reset();
    mApp->OpenRecent(kFirstRecentFileCommand);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(std::count(mApp->GetRecentItems().begin(), mApp->GetRecentItems().end(), gone), 0);
    EXPECT_EQ(mApp->GetOpenWSCount(), 1);
}

TEST_F(QyntelForwardTest, OpenAndRecoverAskForOneWorkspaceFileAndRecoverOffersNoSummaries)
{
    const std::string a = FCSFile("111.fcs");
    if (!std::filesystem::exists(a)) QY_FAIL_OR_SKIP_MISSING("a real FCS file in Tests/Data/fcs");
    mApp->OpenOrPrintDocList({a}, false);
    FWorkspace* ws = mApp->GetWorkspaceList().front();
    const std::string saved = (mDir / "chosen.qn").string();
    FSSpec spec{};
    FSPathMakeFSSpec(saved, &spec);
    ws->DoAESave(spec, '****');
    ws->SetModified(false);
    ws->AttemptClose(false);
    ASSERT_EQ(mApp->GetOpenWSCount(), 0);

    FileDialogDouble& dialogs = TheFileDialogDouble();
    dialogs.Reset();
    dialogs.choices.Push(std::vector<std::string>{});  // cancelled
    // The choosers take their answers in the order pushed, so the empty choice goes to Open and
    // the saved file to Recover.
    dialogs.choices.Push(std::vector<std::string>{saved});
    // A cancelled chooser still counts as a handled command: the result is true although nothing
    // opened.
    EXPECT_TRUE(mApp->ObeyCommand(cmd_Open, nullptr));
    EXPECT_EQ(mApp->GetOpenWSCount(), 0);
    EXPECT_TRUE(mApp->ObeyCommand(cmd_RecoverWorkspace, nullptr));
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    EXPECT_TRUE(mApp->GetWorkspaceList().front()->IsRecovering());
    // Fatal, because the two requests are indexed right after.
    ASSERT_EQ(dialogs.chooserRequests.size(), 2u);
    const FileChooserRequest& open = dialogs.chooserRequests[0];
    const FileChooserRequest& recover = dialogs.chooserRequests[1];
    EXPECT_EQ(open.title, "Open Workspace");
    EXPECT_EQ(open.message, "Choose a workspace file to open.");
    EXPECT_FALSE(open.allowMultiple);
    EXPECT_EQ(open.types, (std::vector<OSType>{'FWks', 'WSum', 'TEXT'}));
    // The same list as for Open, less 'WSum'.
    EXPECT_EQ(recover.types, (std::vector<OSType>{'FWks', 'TEXT'}));
}

}  // namespace
