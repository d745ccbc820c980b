// The message dialogs: the engine's text rules against the notification
// double, and the real dialogs (layouts 2002 to 2012) driven offscreen with
// clicks and keys.
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/FunctionLibraries/SStdLib.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "SClass/Utilities/UserCancel.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The string is built from pointer and length, not read as a C string, so a zero byte inside the
// text would not cut the comparison short.
std::string DlgText(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

std::string DlgPaneText(LWindow& inDialog, PaneIDT inID)
{
    LPane* pane = inDialog.FindPaneByID(inID);
    if (pane == nullptr) return "<none>";
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// A pane that does not exist counts as hidden. An EXPECT_FALSE on this therefore passes for a
// hidden pane and for one the layout lacks, while an EXPECT_TRUE needs both the pane and its
// visibility.
bool DlgPaneVisible(LWindow& inDialog, PaneIDT inID)
{
    LPane* pane = inDialog.FindPaneByID(inID);
    return pane != nullptr && pane->IsVisible();
}

// ---- the engine's texts, through the notification double ----

class MessageEngineTest : public ::testing::Test {
protected:
    // A remembered answer makes a confirmation return without being shown. One left by an earlier
    // test would upset the counts here, so the answers are cleared on both sides of the test.
    void SetUp() override { ClearRememberedDialogAnswers(); }
    void TearDown() override { ClearRememberedDialogAnswers(); }
    // A reference, not a copy: the tests see what the engine records while they run, and clearing
    // a list here clears the double's own list.
    NotificationDouble& dialogs = TheNotificationDouble();
};

TEST_F(MessageEngineTest, NumbersOutsideTheTablesShowTheInternalErrorLine)
{
    struct Case {
        SInt16 table, index;
        bool internal;   // the internal error line, naming table and index
    };
    // The first number past each table's last entry.
    const SInt16 pastNotices = kQyntelNotifyStringsSlots, pastQuestions = kQyntelConfirmStringsSlots;
    const Case cases[] = {
        {138, 31, true},              // an empty entry
        {138, pastNotices, true},     // past the last notification
        {138, -3, false},             // a caller's text is never checked
        {137, pastQuestions, true},
        {137, 4, false},
        {30000, 2, true},             // no such string list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.table << "/" << c.index);
        // Cleared for each row so that notices[0] is the notice of this call.
        dialogs.notices.clear();
        Notify(c.table, c.index, "x");
        ASSERT_EQ(dialogs.notices.size(), 1u);
        const std::string& shown = dialogs.notices[0].message;
        const size_t at = shown.find("Internal Qyntel Error: please inform Qyntel Administrators, ");
        if (!c.internal) {
            EXPECT_EQ(at, std::string::npos) << shown;
        } else {
            ASSERT_NE(at, std::string::npos) << shown;
            const std::string line = "R#" + std::to_string(c.table) + " and S#" + std::to_string(c.index);
            // The message must end with the line, for example "R#138 and S#31" for the first row.
            // The subtraction cannot go below zero, because the ASSERT above has already found a
            // prefix that is longer than any of these lines.
            EXPECT_EQ(shown.substr(shown.size() - line.size()), line);
        }
    }
}

TEST_F(MessageEngineTest, CallersTextReplacesEveryMarkerOnce)
{
    // Notification 34: "... at least *STR*K bytes available.*URL*html/notify034.html"
    struct Case {
        const char* text;
        const char* expected;
    };
    // The number 34 picks the text and the caller's string goes in at the marker: "512" turns
    // "*STR*K" into "512K". With an empty or null string nothing is put in and the marker stays
    // readable in the message.
    const Case cases[] = {
        {"512", "at least 512K bytes"},
        {"a*STR*b", "at least a*STR*bK bytes"},   // the inserted text is not searched again
        {"", "at least *STR*K bytes"},
        {nullptr, "at least *STR*K bytes"},
    };
    for (const Case& c : cases) {
        dialogs.notices.clear();
        Notify(34, c.text);
        ASSERT_EQ(dialogs.notices.size(), 1u);
        EXPECT_NE(dialogs.notices[0].message.find(c.expected), std::string::npos) << dialogs.notices[0].message;
        // The part after *URL* is taken off the message and handed over as the help page. It is
        // the same for all rows, so the caller's string has no effect on it.
        EXPECT_EQ(dialogs.notices[0].helpPage, "html/notify034.html");
    }
    // Outside text is shown as it is, markers and all.
    dialogs.notices.clear();
    // The text carries a leading "*", a *URL* and a *STR*, each of which means something in a
    // table text. Here none of them may act: no box to remember the answer, no help page, no
    // substitution.
    NotifyPlainText(SString("*name*URL*javascript:x *STR*"));
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].message, "*name*URL*javascript:x *STR*");
    EXPECT_EQ(dialogs.notices[0].helpPage, "");
    EXPECT_FALSE(dialogs.notices[0].mayRemember);
}

TEST_F(MessageEngineTest, ConfirmationAnswersAndTitles)
{
    // The answers are used up in order, one per confirmation shown: the first call gets 'Conf' and
    // returns true, the second gets 'Canc' and returns false.
    dialogs.confirmAnswers.Push(UInt32('Conf'), UInt32('Canc'));
    EXPECT_TRUE(ConfirmButtonNames(14, "Revert", "Keep", 0));
    // This overload takes the message itself instead of a number in the table, so there is no
    // entry under which an answer could be filed.
    EXPECT_FALSE(ConfirmButtonNames("Delete *STR*?", "Delete", "Cancel"));
    ASSERT_EQ(dialogs.confirmations.size(), 2u);
    EXPECT_EQ(dialogs.confirmations[0].layout, kConfirmDialogLayout);
    EXPECT_EQ(*dialogs.confirmations[0].confirmName, "Revert");
    EXPECT_EQ(*dialogs.confirmations[0].cancelName, "Keep");
    EXPECT_EQ(dialogs.confirmations[1].message, "Delete *STR*?");   // no number: no substitution
    EXPECT_EQ(dialogs.confirmations[1].answers, (std::vector<uint32_t>{'Conf', 'Canc'}));

    // An answer the dialog does not offer never counts as a confirmation.
    dialogs.confirmAnswers.Push(UInt32('Help'));
    EXPECT_FALSE(ConfirmButtonNames(4, nullptr, nullptr, 0));

    // Neither a number nor a text is a failed check.
    TheFailedCheckDouble().reports.clear();
    EXPECT_THROW(Confirm(137, 0, nullptr), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "inStrIndex > 0 or inMessage");
}

TEST_F(MessageEngineTest, RememberedAnswersByTableAndNumber)
{
    // Confirmation 3 starts with "*"; Cancel is never to be remembered.
    struct Step {
        UInt32 button;
        bool tick;
        bool shown;
        bool result;
    };
    // The steps run in order and build on each other. Step 1 ticks the box but cancels, so step 2
    // must be asked again; step 3 confirms without a tick, so step 4 is asked too; only step 4
    // stores something, and step 5 is answered without a dialog.
    const Step steps[] = {
        {'Canc', true, true, false},   // ticked, but Cancel is not stored
        {'Canc', false, true, false},
        {'Conf', false, true, true},   // not ticked: not stored
        {'Conf', true, true, true},    // stored
        {0, false, false, true},       // answered from memory
    };
    for (const Step& s : steps) {
        const size_t before = dialogs.confirmations.size();
        // Answers are queued only for a step that should show a dialog. One queued for the last
        // step would stay unused and be taken by the confirmation at the end of the test.
        if (s.shown) {
            dialogs.confirmAnswers.Push(s.button);
            dialogs.rememberAnswers.Push(s.tick);
        }
        // The last argument names the answer that must not be remembered. With 'Canc' there, a
        // ticked box stores a confirmation but not a cancellation.
        EXPECT_EQ(ConfirmButtonNames(3, nullptr, nullptr, 'Canc'), s.result);
        // For the last step the count must not move: a result of true alone would not show whether
        // the answer came from memory or from a dialog.
        EXPECT_EQ(dialogs.confirmations.size(), before + (s.shown ? 1 : 0));
        if (s.shown) {
            EXPECT_TRUE(dialogs.confirmations.back().mayRemember);
        }
    }
    SInt32 stored = 0;
    // An answer is filed under the string list and the number together, and comes back through the
    // last argument. Reading it through the service checks the store itself, apart from the
    // confirmation function.
    EXPECT_TRUE(PreferencesService::Get().GetPreviousDialogAnswer(137, 3, stored));
    EXPECT_EQ(static_cast<UInt32>(stored), UInt32('Conf'));
    // Another number, and the same number of another table, are not it.
    EXPECT_FALSE(PreferencesService::Get().GetPreviousDialogAnswer(137, 5, stored));
    EXPECT_FALSE(PreferencesService::Get().GetPreviousDialogAnswer(138, 3, stored));
    // Texts without the "*" are never offered.
    dialogs.confirmAnswers.Push(UInt32('Conf'));
    ConfirmButtonNames(4, nullptr, nullptr, 0);
    EXPECT_FALSE(dialogs.confirmations.back().mayRemember);
}

TEST_F(MessageEngineTest, RememberedAnswersLiveInThePreferences)
{
    GenericPreferences app;
    GenericPreferences* saved = gPrefsMgr;
    // The remembered answers are read and written through gPrefsMgr. Pointing it at a fresh object
    // gives the test an empty table whose rows it can count.
    gPrefsMgr = &app;
    // Two answers for three calls: the second question about number 6 must be met from the stored
    // row, or it would ask the double for an answer that was not queued.
    dialogs.confirmAnswers.Push(UInt32('Conf'), UInt32('Canc'));
    dialogs.rememberAnswers.Push(true, true);
    EXPECT_TRUE(ConfirmButtonNames(5, nullptr, nullptr, 0));
    EXPECT_FALSE(ConfirmButtonNames(6, nullptr, nullptr, 0));   // 0: Cancel may be remembered too
    EXPECT_FALSE(ConfirmButtonNames(6, nullptr, nullptr, 0));   // not asked again
    // One row per remembered answer, in the order they were given: column 0 holds the string list,
    // column 1 the number, column 2 the answer.
    const SStringTable& rows = app.GetPreferenceSource(QY_DialogAnswers)->QY_DialogAnswers;
    ASSERT_EQ(rows.GetNRows(), 2);
    EXPECT_EQ(DlgText(*rows.GetCell(0, 0)), "137");
    EXPECT_EQ(DlgText(*rows.GetCell(0, 1)), "5");
    // The four-letter answer is stored as a signed decimal number in text form. With the usual
    // packing, first letter in the highest byte, 'Conf' is 0x436F6E66 and the cell reads
    // "1131376230".
    EXPECT_EQ(DlgText(*rows.GetCell(0, 2)), std::to_string(static_cast<SInt32>('Conf')));
    EXPECT_EQ(DlgText(*rows.GetCell(1, 2)), std::to_string(static_cast<SInt32>('Canc')));
    // A new answer under a key overwrites its row.
    app.AddDialogAnswer(137, 5, 7);
    EXPECT_EQ(rows.GetNRows(), 2);
    EXPECT_EQ(DlgText(*rows.GetCell(0, 2)), "7");
    ClearRememberedDialogAnswers();
    // The table is fetched from the preferences again, so this check does not depend on the
    // earlier reference still standing for the current table.
    EXPECT_EQ(app.GetPreferenceSource(QY_DialogAnswers)->QY_DialogAnswers.GetNRows(), 0);
    gPrefsMgr = saved;
}

TEST_F(MessageEngineTest, HelpPagesOpenOnlyOnTheWeb)
{
    URLOpenDouble& urls = TheURLOpenDouble();
    struct Case {
        const char* page;
        const char* opened;   // null: refused, notification 29 shown
    };
    const Case cases[] = {
        {"html/notify005.html", "https://help.qyntel.example/html/notify005.html"},
        {"https://www.qyntel.example/x", "https://www.qyntel.example/x"},
        {"HTTP://old.example/", "HTTP://old.example/"},
        {"file:///etc/passwd", nullptr},
        {"javascript://alert(1)", nullptr},
        {"smb://server/share", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        urls.opened.clear();
        dialogs.notices.clear();
        LaunchHelpUrl(SString(c.page));
        // Both sides are checked in either case: an opened page must come without a notice, and a
        // refused one must give a notice without opening anything.
        if (c.opened) {
            ASSERT_EQ(urls.opened.size(), 1u);
            EXPECT_EQ(urls.opened[0], c.opened);
            EXPECT_TRUE(dialogs.notices.empty());
        } else {
            EXPECT_TRUE(urls.opened.empty());
            ASSERT_EQ(dialogs.notices.size(), 1u);
            EXPECT_NE(dialogs.notices[0].message.find("can't provide help"), std::string::npos);
        }
    }
    // By number: entry 2 of the help-address table; past its end, nothing to open.
    urls.opened.clear();
    dialogs.notices.clear();
    // The cast picks the overload that takes a number in the help-address table rather than a page
    // name.
    LaunchHelpUrl(static_cast<SInt16>(2));
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0], "https://help.qyntel.example/html/reference.html");
    LaunchHelpUrl(static_cast<SInt16>(30000));
    // The list was not cleared after entry 2, so a size of 1 means that the number past the end
    // added nothing. The single notice comes from that second call.
    EXPECT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(dialogs.notices.size(), 1u);
}

TEST(LocalHelpTest, PagePartsStayInsideTheFolder)
{
    struct Case {
        const char* page;
        const char* path;   // null: nothing left of the page
    };
    // The page is split at the slashes, and empty parts, "." and ".." are dropped. A ".." does not
    // climb and does not remove the part before it: "html/../..//x" leaves "html" and "x" and
    // gives "/doc/html/x". If no part remains, the function returns false.
    const Case cases[] = {
        {"html/reference.html", "/doc/html/reference.html"},
        {"html//reference.html", "/doc/html/reference.html"},
        {"/html/./reference.html/", "/doc/html/reference.html"},
        {"../../etc/passwd", "/doc/etc/passwd"},
        {"html/../..//x", "/doc/html/x"},
        {"", nullptr},
        {"/./../", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // A start value that no case produces shows that a refused page leaves the output argument
        // untouched.
        std::string path = "unchanged";
        EXPECT_EQ(LocalHelpPagePath("/doc/", c.page, path), c.path != nullptr);
        EXPECT_EQ(path, c.path ? c.path : "unchanged");
    }
}

class LocalHelpFallbackTest : public MessageEngineTest {
protected:
    void SetUp() override
    {
        MessageEngineTest::SetUp();
        // The process number in the folder name keeps test runs going on at the same time apart.
        // The extra "documentation" level gives the test a parent folder in which it can name a
        // folder that does not exist.
        folder = std::filesystem::temp_directory_path() / ("qy-help-" + std::to_string(::getpid())) / "documentation";
        std::filesystem::create_directories(folder / "html");
        // The stream is a temporary, closed at the end of this statement, so the page is complete
        // on disk before a test looks for it.
        std::ofstream(folder / "html" / "reference.html") << "<html></html>";
        SetHelpDocumentationFolder(folder.string());
        TheURLOpenDouble().Reset();
        dialogs.notices.clear();
    }
    // Undoes SetUp in reverse, with the base class last. The URL double is shared with other tests
    // and the table below ends with its status at an error, so it is reset here. Removing the
    // parent path takes away the whole "qy-help-" folder, not just "documentation".
    void TearDown() override
    {
        SetHelpDocumentationFolder(std::string());
        TheURLOpenDouble().Reset();
        std::filesystem::remove_all(folder.parent_path());
        MessageEngineTest::TearDown();
    }
    std::filesystem::path folder;
};

TEST_F(LocalHelpFallbackTest, WithoutABrowserTheLocalCopyOpens)
{
    URLOpenDouble& urls = TheURLOpenDouble();
    // The folder is an absolute path that starts with a slash, so the address begins with three
    // slashes.
    const std::string local = "file://" + (folder / "html" / "reference.html").string();
    struct Case {
        const char* page;
        OSStatus browser;
        std::vector<std::string> opened;
        bool notice;
    };
    // The addresses are listed in the order they are tried: the web page first, and the local copy
    // only when no browser was found. The failed web attempt is recorded as well, hence two
    // entries. The web address keeps the page as written, "html//reference.html", while the local
    // one has the double slash removed. A notice appears only when there is no local copy to turn
    // to.
    const Case cases[] = {
        {"html/reference.html", noErr, {"https://help.qyntel.example/html/reference.html"}, false},
        {"html/reference.html", kLSApplicationNotFoundErr,
         {"https://help.qyntel.example/html/reference.html", local}, false},
        {"html//reference.html", kLSApplicationNotFoundErr,
         {"https://help.qyntel.example/html//reference.html", local}, false},
        {"html/missing.html", kLSApplicationNotFoundErr,
         {"https://help.qyntel.example/html/missing.html"}, true},
        // A full address has no local copy.
        {"https://www.qyntel.example/html/reference.html", kLSApplicationNotFoundErr,
         {"https://www.qyntel.example/html/reference.html"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.browser));
        urls.opened.clear();
        // Sets what the double reports for an open; kLSApplicationNotFoundErr stands for a machine
        // without a browser.
        urls.status = c.browser;
        dialogs.notices.clear();
        LaunchHelpUrl(SString(c.page));
        EXPECT_EQ(urls.opened, c.opened);
        EXPECT_EQ(dialogs.notices.size(), c.notice ? 1u : 0u);
    }
    // The page becomes the local file's full path.
    FSSpec file;
    SString page("html//reference.html");
    // The page argument goes both ways: it enters as a page name relative to the folder and comes
    // back as the full path of the file found. The file specification must name the same file.
    ASSERT_TRUE(GetLocalHelpFolder(file, page));
    EXPECT_EQ(DlgText(page), (folder / "html" / "reference.html").string());
    EXPECT_EQ(FSSpecPath(file), (folder / "html" / "reference.html").string());
    // Without the folder there is no local copy.
    SetHelpDocumentationFolder((folder.parent_path() / "absent").string());
    EXPECT_FALSE(GetLocalHelpFolder(file, page));
}

TEST_F(MessageEngineTest, WebLinksOpenByNumberAndEmptyEntriesDoNothing)
{
    URLOpenDouble& urls = TheURLOpenDouble();
    urls.Reset();
    // The numbers 0 and 18 have no address to open, and the call returns without a notice, which
    // the check at the end of the test covers.
    LaunchUrl(0);
    LaunchUrl(18);
    EXPECT_TRUE(urls.opened.empty());
    LaunchUrl(7);
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0], "https://help.qyntel.example/html/versionnotes.html");
    // A file name with spaces and non-ASCII letters becomes an escaped file address.
    FSSpec spec;
    // The path holds a space and the two UTF-8 bytes of one accented letter. In the address the
    // space becomes %20 and each byte is escaped by itself, giving %C3%A9, while the slashes stay
    // as separators.
    FSPathMakeFSSpec("/tmp/a b/\xC3\xA9.html", &spec);
    urls.Reset();
    LaunchBrowserToFile(spec, SString());
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0], "file:///tmp/a%20b/%C3%A9.html");
    EXPECT_TRUE(dialogs.notices.empty());
}

TEST_F(MessageEngineTest, ApplicationChooserTakesOneFile)
{
    FileDialogDouble& files = TheFileDialogDouble();
    // Two results are queued, one per request. The first holds two files, of which the function
    // takes the first; the second is empty, which is how a cancelled chooser looks.
    files.choices.Push(std::vector<std::string>{"/usr/bin/env", "/usr/bin/true"}, std::vector<std::string>{});
    FSSpec chosen;
    EXPECT_TRUE(AskForApplicationFile(chosen));
    EXPECT_EQ(FSSpecPath(chosen), "/usr/bin/env");
    // The double ignores the limit and hands over two files, so the request itself is checked for
    // asking for a single file and no folders.
    ASSERT_EQ(files.chooserRequests.size(), 1u);
    EXPECT_FALSE(files.chooserRequests[0].allowMultiple);
    EXPECT_FALSE(files.chooserRequests[0].allowFolders);
    EXPECT_FALSE(AskForApplicationFile(chosen));   // cancelled
}

// ---- the real dialogs ----

// A click on a pane of the open dialog: a real press on its widget, delivered
// by a full pass.
StDialogHandler::AnswerFunc DlgClick(PaneIDT inPane)
{
    // The pane number is captured by value because the function runs later, inside the dialog's
    // loop. It returns msg_Nothing, so a dialog closes through the click's own message and not
    // through this return value.
    return [inPane](LWindow& d) {
        // The result tells only whether the click could be delivered; a click on a disabled button
        // passes too. On failure the pane number is printed as its four raw bytes, which come out
        // reversed on a little-endian machine ('Conf' as "fnoC").
        EXPECT_TRUE(InjectWidgetClick(d.FindPaneByID(inPane))) << std::string(reinterpret_cast<const char*>(&inPane), 4);
        EventPumpService::Get().Pump(kEventPassFull);
        return msg_Nothing;
    };
}

StDialogHandler::AnswerFunc DlgType(const std::string& inKeys)
{
    // The keys are copied into the function, since the caller's string may be a temporary that is
    // gone by the time the dialog runs.
    return [inKeys](LWindow& d) {
        // After each key a full pass runs and the queue is emptied, so the dialog has dealt with
        // one key before the next arrives. The cast keeps bytes above 127 from becoming negative
        // key codes.
        for (char c : inKeys) {
            EXPECT_TRUE(InjectKeyPress(&d, static_cast<UInt8>(c), 0));
            EventPumpService::Get().Pump(kEventPassFull);
            while (LEventDispatcher::ProcessNextEvent(0)) {}
        }
        return msg_Nothing;
    };
}

StDialogHandler::AnswerFunc DlgLook(std::function<void(LWindow&)> inLook)
{
    // A prepared step that only looks: it returns msg_Nothing and the dialog stays up for the next
    // one. The inner function returns void, which the ASSERT macros need in order to leave it
    // early. Locals it captures by reference must live until the call that shows the dialog
    // returns.
    return [inLook](LWindow& d) {
        inLook(d);
        return msg_Nothing;
    };
}

// The dialogs' layouts build the application's panes (captions, pop-ups).
class MessageDialogsTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        // A dialog shown without a prepared answer throws: nothing waits.
        StDialogHandler::SetRequireAnswers(true);
        // Puts the real dialogs in place of the double and keeps the former service for TearDown.
        // Without this the tests below would only fill the double's lists and no window would
        // open.
        mOldNotification = NotificationService::Install(&MessageDialogService());
        ClearRememberedDialogAnswers();
        mSavedPrefs = gPrefsMgr;
        // From here on settings and remembered answers go to the fixture's own preferences, so a
        // timeout or a persistence flag set by a test does not reach the next one.
        gPrefsMgr = &mPrefs;
    }
    void TearDown() override
    {
        // The pointer goes back first: mPrefs is destroyed together with the fixture, and nothing
        // may use it after that.
        gPrefsMgr = mSavedPrefs;
        ClearRememberedDialogAnswers();
        NotificationService::Install(mOldNotification);
        // A step left over means that a dialog closed earlier than the test expected. This is what
        // makes "the dialog stays" testable: the steps prepared after a click must all have been
        // used. The list is then emptied so that leftovers cannot answer a dialog of the next
        // test.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        AppWindowsTest::TearDown();
    }
    void SetTimeout(SInt32 seconds) { mPrefs.SetPreferenceSource(QY_DialogTimeout)->QY_DialogTimeout = seconds; }
    std::string Screenshot(const char* name)
    {
        return (ScreenshotDir() / name).string();
    }

    GenericPreferences mPrefs;
    GenericPreferences* mSavedPrefs = nullptr;
    INotificationService* mOldNotification = nullptr;
};

TEST_F(MessageDialogsTest, NotificationShowsMessageVersionAndHelpControl)
{
    struct Case {
        const char* text;
        bool help;
        size_t shownLength;
    };
    // Declared before the table, which keeps only a pointer to its characters.
    const std::string longText(300, 'w');
    const Case cases[] = {
        {"Plain notice.", false, 13},
        {"With help.*URL*html/notify005.html", true, 10},
        {longText.c_str(), false, 255},   // the caption takes 255 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Prepared steps run in order while the dialog is up, so this look comes before the click
        // on 'Conf' that closes it.
        StDialogHandler::PrepareAnswer(DlgLook([&](LWindow& d) {
            // The expected lengths show what was cut: "With help." is 10 characters once *URL* and
            // the page are gone, and 300 letters are cut to 255.
            EXPECT_EQ(DlgPaneText(d, 'Mesg').size(), c.shownLength);
            EXPECT_EQ(DlgPaneVisible(d, 'Help'), c.help);
            // Searching backwards from position 0 can match only at the start, so this tests how
            // the text begins without depending on the version that follows.
            EXPECT_EQ(DlgPaneText(d, 'Vers').rfind("Version: ", 0), 0u);
            EXPECT_TRUE(DlgPaneVisible(d, 'Vers'));
            EXPECT_FALSE(DlgPaneVisible(d, 'Futu'));   // a caller's text is never remembered
            EXPECT_FALSE(DlgPaneVisible(d, 'TVuw'));   // no count-down
            EXPECT_FALSE(DlgPaneVisible(d, 'Stop'));
        }));
        StDialogHandler::PrepareAnswer(DlgClick('Conf'));
        EXPECT_EQ(Notify(c.text), 'Conf');
        // Notify has returned, so its window must be gone; one left open would be in the way of
        // the next case.
        EXPECT_TRUE(LWindow::WindowList().empty());
    }
}

// A tab in a message is drawn as a space between its words: the table's own
// notice 166 and a caller's text alike.
TEST_F(MessageDialogsTest, TabInAMessageIsShownAsASpace)
{
    std::string shown;
    // Captures the string by reference and is used for both notices; the second look overwrites
    // what the first one stored.
    const auto look = [&shown](LWindow& d) { shown = DlgPaneText(d, 'Mesg'); };
    StDialogHandler::PrepareAnswer(DlgLook(look));
    StDialogHandler::PrepareAnswer(DlgClick('Conf'));
    Notify(166, nullptr);
    EXPECT_NE(shown.find("an explanation of why"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\t'), std::string::npos);

    StDialogHandler::PrepareAnswer(DlgLook(look));
    StDialogHandler::PrepareAnswer(DlgClick('Conf'));
    NotifyWithDetails(22, SString("File \"a\tb.fcs\": the file is empty."));
    // The details follow the table's sentence after two spaces, and the tab inside the quoted file
    // name has become one space.
    EXPECT_EQ(shown, "This is not a legal FCS file.  File \"a b.fcs\": the file is empty.");
}

TEST_F(MessageDialogsTest, HelpOpensThePageAndTheDialogStays)
{
    TheURLOpenDouble().opened.clear();
    StDialogHandler::PrepareAnswer(DlgClick('Help'));
    // This step can run only if the click on Help did not close the dialog. Otherwise it would
    // stay in the list and fail the count in TearDown.
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) {
        EXPECT_TRUE(d.IsVisible());
        ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
        EXPECT_EQ(TheURLOpenDouble().opened[0], "https://help.qyntel.example/html/notify005.html");
    }));
    StDialogHandler::PrepareAnswer(DlgClick('Conf'));
    EXPECT_EQ(Notify("You can't rename the All Samples group.*URL*html/notify005.html"), 'Conf');
}

TEST_F(MessageDialogsTest, NotificationScreenshot)
{
    StDialogHandler::PrepareAnswer(DlgLook([&](LWindow& d) {
        EXPECT_TRUE(d.WriteImagePNG(Screenshot("notification.png").c_str()));
    }));
    StDialogHandler::PrepareAnswer(DlgClick('Conf'));
    Notify(1, nullptr);   // a long text with a help page and the remember box
}

TEST_F(MessageDialogsTest, NotAvailableAlertIsLayout4000)
{
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) {
        EXPECT_NE(d.FindPaneByID('Okay'), nullptr);
        EXPECT_TRUE(d.IsVisible());
    }));
    // This alert has an 'Okay' button where the notices have 'Conf'.
    StDialogHandler::PrepareAnswer(DlgClick('Okay'));
    TBDAlert();
    EXPECT_TRUE(LWindow::WindowList().empty());
}

TEST_F(MessageDialogsTest, TickedBoxRemembersUntilCleared)
{
    // Confirmation 3 starts with "*"; the box shows and its note too while the
    // answers are not to persist.
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) {
        EXPECT_TRUE(DlgPaneVisible(d, 'Futu'));
        EXPECT_FALSE(DlgPaneVisible(d, 'PPrf'));
    }));
    // The click ticks the box. The look after it must now find the note 'PPrf', which was hidden
    // while the box was empty.
    StDialogHandler::PrepareAnswer(DlgClick('Futu'));
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) { EXPECT_TRUE(DlgPaneVisible(d, 'PPrf')); }));
    StDialogHandler::PrepareAnswer(DlgClick('Conf'));
    EXPECT_TRUE(ConfirmButtonNames(3, nullptr, nullptr, 'Canc'));
    // Not shown again: a dialog now would find no prepared answer and throw.
    EXPECT_TRUE(ConfirmButtonNames(3, nullptr, nullptr, 'Canc'));

    // Cancel is never remembered: ticked and cancelled, it is asked again.
    StDialogHandler::PrepareAnswer(DlgClick('Futu'));
    StDialogHandler::PrepareAnswer(DlgClick('Canc'));
    // Two questions with the same number need two prepared cancels. Had the first one been stored,
    // the second cancel would be left over and TearDown would report it.
    EXPECT_FALSE(ConfirmButtonNames(5, nullptr, nullptr, 'Canc'));
    StDialogHandler::PrepareAnswer(DlgClick('Canc'));
    EXPECT_FALSE(ConfirmButtonNames(5, nullptr, nullptr, 'Canc'));

    // Persisting answers: the note stays hidden.
    mPrefs.SetPreferenceSource(QY_PersistDialogAnswers)->QY_PersistDialogAnswers = true;
    StDialogHandler::PrepareAnswer(DlgClick('Futu'));
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) { EXPECT_FALSE(DlgPaneVisible(d, 'PPrf')); }));
    StDialogHandler::PrepareAnswer(DlgClick('Canc'));
    // Uses number 6, which has no stored answer at this point, so the dialog is certain to appear
    // and the note can be looked at.
    ConfirmButtonNames(6, nullptr, nullptr, 'Canc');
}

TEST_F(MessageDialogsTest, CountDownPressesOKAsAClick)
{
    SetTimeout(5);
    // Holds the clock still, so time moves only through AdvanceTicks and the outcome does not
    // depend on how fast the test runs. A second is 60 ticks, which makes the deadline 300 ticks
    // away.
    Pump().FixTicks(1000);
    std::vector<std::string> shown;
    auto step = [&](UInt32 ticks) {
        // The number of ticks is captured by value because each step has its own; the list of
        // shown texts is captured by reference because the steps share it.
        return DlgLook([&shown, ticks](LWindow& d) {
            EXPECT_TRUE(DlgPaneVisible(d, 'TVuw'));
            shown.push_back(DlgPaneText(d, 'Time'));
            // The count-down and the remembered-answer note are captions: look at them drawn.
            if (shown.size() == 2) {
                EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "confirmation-count-down.png").string().c_str()));
            }
            Pump().AdvanceTicks(ticks);
        });
    };
    StDialogHandler::PrepareAnswer(DlgClick('Futu'));   // ticked before the deadline
    // The caption shows the full seconds left plus one. With 300 ticks left it reads 300/60 + 1 =
    // 6, then 5, 4, 3 and 2 after each 60 ticks. After 59 more, one tick is left and it reads 0 +
    // 1 = 1. The last tick reaches the deadline. No click on 'Conf' is prepared, so the dialog has
    // to close by itself.
    for (UInt32 ticks : {60u, 60u, 60u, 60u, 59u, 1u}) StDialogHandler::PrepareAnswer(step(ticks));
    // The deadline passes on the sixth pass: OK is pressed by itself.
    EXPECT_EQ(ConfirmButtonNames(8, nullptr, nullptr, 'Canc'), true);
    EXPECT_EQ(shown, (std::vector<std::string>{"6", "5", "4", "3", "2", "1"}));
    // The pressed answer counts as the person's: it was remembered.
    SInt32 stored = 0;
    EXPECT_TRUE(PreferencesService::Get().GetPreviousDialogAnswer(137, 8, stored));
    // Lets the clock run again; a clock still held would stop time for whatever uses the pump
    // next.
    Pump().ReleaseTicks();
}

TEST_F(MessageDialogsTest, StopFreezesTheCountDown)
{
    SetTimeout(2);
    Pump().FixTicks(5000);
    StDialogHandler::PrepareAnswer(DlgClick('Stop'));
    std::string frozen;
    StDialogHandler::PrepareAnswer(DlgLook([&](LWindow& d) {
        frozen = DlgPaneText(d, 'Time');
        // The limit is 2 seconds, or 120 ticks, so 10000 ticks go far past it. If Stop had not
        // worked, the dialog would confirm itself before the next look.
        Pump().AdvanceTicks(10000);
    }));
    StDialogHandler::PrepareAnswer(DlgLook([&](LWindow& d) {
        EXPECT_TRUE(d.IsVisible());   // long past the deadline, still up
        EXPECT_EQ(DlgPaneText(d, 'Time'), frozen);
    }));
    StDialogHandler::PrepareAnswer(DlgClick('Canc'));
    // False shows that the person's click on Cancel gave the answer; a count-down that ran out
    // would have returned true.
    EXPECT_FALSE(ConfirmButtonNames(14, nullptr, nullptr, 0));
    Pump().ReleaseTicks();
}

// A question nobody asked for (the offer to save) steps aside unanswered as
// soon as something that must not wait comes in; a box ticked on it is not
// remembered. Until then it is answered as any other.
TEST_F(MessageDialogsTest, AnUnpromptedQuestionStepsAsideUnanswered)
{
    bool filesCame = false;
    StDialogHandler::PrepareAnswer(DlgClick('Futu'));
    StDialogHandler::PrepareAnswer(DlgLook([&](LWindow& d) {
        EXPECT_TRUE(d.IsVisible());
        // Set inside the dialog's loop, so the condition turns true while the question is up. No
        // click is prepared after this step: the dialog must close on its own.
        filesCame = true;
    }));
    // The result has three values. An empty one means the question was withdrawn, which a caller
    // can tell from false, the answer of a person who cancelled.
    EXPECT_EQ(ConfirmUnlessWithdrawn(nullptr, 14, "Save", "Cancel", 'Canc', [&]() { return filesCame; }),
              std::nullopt);
    SInt32 stored = 0;
    EXPECT_FALSE(PreferencesService::Get().GetPreviousDialogAnswer(137, 14, stored));

    // An empty look keeps the dialog up for a further pass, so the condition is consulted before
    // the click and its false must not withdraw the question.
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow&) {}));
    StDialogHandler::PrepareAnswer(DlgClick('Canc'));
    EXPECT_EQ(ConfirmUnlessWithdrawn(nullptr, 14, "Save", "Cancel", 'Canc', []() { return false; }),
              std::optional<bool>(false));
    StDialogHandler::PrepareAnswer(DlgClick('Conf'));
    EXPECT_EQ(ConfirmUnlessWithdrawn(nullptr, 14, "Save", "Cancel", 'Canc', []() { return false; }),
              std::optional<bool>(true));
}

TEST_F(MessageDialogsTest, LongButtonTitlesGrowToTheLeft)
{
    struct Frames {
        SPoint32 confAt, cancAt;
        SDimension16 conf, canc;
    };
    auto frames = [](LWindow& d) {
        Frames f;
        d.FindPaneByID('Conf')->GetFrameLocation(f.confAt);
        // Position and size are read together, so each button's right edge can be worked out as
        // its left edge plus its width.
        d.FindPaneByID('Canc')->GetFrameLocation(f.cancAt);
        d.FindPaneByID('Conf')->GetFrameSize(f.conf);
        d.FindPaneByID('Canc')->GetFrameSize(f.canc);
        return f;
    };
    // The layout as drawn: 'Canc' at 240 wide 80, 'Conf' at 330 wide 90.
    struct Case {
        const char* confirm;
        const char* cancel;
        bool confGrows, cancGrows;
        const char* screenshot;
    };
    const Case cases[] = {
        {"OK", "No", false, false, nullptr},
        {"Replace the Whole Workspace With This One", "Cancel", true, false, nullptr},   // capped at 160
        {"Duplicate & Rename", "Cancel", true, false, "confirmation-long-title.png"},
        {"Go", "Keep Every Sample As It Is Now", false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.confirm);
        StDialogHandler::PrepareAnswer(DlgLook([&](LWindow& d) {
            const Frames f = frames(d);
            EXPECT_EQ(DlgPaneText(d, 'Conf'), c.confirm);
            EXPECT_EQ(DlgPaneText(d, 'Canc'), c.cancel);
            // 'Conf' starts at 330 with a width of 90, so its right edge is 420. At the cap of 160
            // its left edge would be 260.
            EXPECT_EQ(f.confAt.h + f.conf.width, 420);   // the right edge stays
            if (c.confGrows) {
                // The title's width and 20, at most 160; Cancel moves along.
                auto* conf = dynamic_cast<LStdButton*>(d.FindPaneByID('Conf'));
                // The width depends on the font in use, so it is measured by the button and not
                // written down as a number.
                const SInt32 wanted = std::min<SInt32>(conf->MeasureTitleWidth(c.confirm) + 20, 160);
                EXPECT_EQ(f.conf.width, wanted);
                // Cancel moves left by as much as 'Conf' grew, which keeps the gap of 10 between
                // them. At the cap that is 160 - 90 = 70, so Cancel goes from 240 to 170 and ends
                // at 250, 10 before 260.
                EXPECT_EQ(f.cancAt.h, 240 - (wanted - 90));
            } else {
                EXPECT_EQ(f.conf.width, 90);
            }
            if (c.cancGrows) {
                EXPECT_GT(f.canc.width, 80);
                // In the one case where Cancel grows, 'Conf' keeps its width, so Cancel's right
                // edge stays at 240 + 80 = 320 and the growth goes to the left.
                EXPECT_EQ(f.cancAt.h + f.canc.width, 320);
            } else {
                EXPECT_EQ(f.canc.width, 80);
            }
            if (c.screenshot) {
                EXPECT_TRUE(d.WriteImagePNG(Screenshot(c.screenshot).c_str()));
            }
        }));
        StDialogHandler::PrepareAnswer(DlgClick('Conf'));
        EXPECT_TRUE(ConfirmButtonNames(40, c.confirm, c.cancel, 0));
    }
}

TEST_F(MessageDialogsTest, ConfirmationWhileAMessageIsUpAnswersAtOnce)
{
    ScopedService<CancelConfirmService> noCancelConfirm(nullptr);
    InstallMessageDialogs();
    // A start value that is neither 0 nor 1 shows that the cancel writes exactly 1 into the flag.
    UInt8 flag = 9;
    StCancelFlag registered(flag);
    bool answered = false;
    // Everything in this step runs while the outer notice is still up. No steps are prepared for
    // the nested questions: a nested dialog would take the click on 'Conf' meant for the outer
    // one, or find none and throw.
    StDialogHandler::PrepareAnswer(DlgLook([&](LWindow&) {
        EXPECT_TRUE(IsMessageDialogOpen());
        // Ctrl+. during the notice: confirmation 4 answers "Stop Calculating".
        auto& pump = Pump();
        EventRecord key{};
        key.what = keyDown;
        key.message = '.';
        key.modifiers = cmdKey;
        pump.Post(key);
        answered = UserCancelEvent(true);
        // With a notice already up, a question returns its confirming answer and a notice returns
        // 'Conf', both without a window.
        EXPECT_TRUE(ConfirmButtonNames("Anything?", "Yes", "No"));
        EXPECT_EQ(Notify("Nested"), 'Conf');
    }));
    StDialogHandler::PrepareAnswer(DlgClick('Conf'));
    Notify("Working...");
    EXPECT_TRUE(answered);
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(IsMessageDialogOpen());
}

TEST_F(MessageDialogsTest, UserCancelAsksConfirmationFour)
{
    ScopedService<CancelConfirmService> noCancelConfirm(nullptr);
    InstallMessageDialogs();
    struct Case {
        PaneIDT button;
        bool stops;
    };
    // Each round has its own flag and its own registration, which ends with the round, so the
    // first round's cancel cannot show in the second.
    for (Case c : {Case{'Conf', true}, Case{'Canc', false}}) {
        UInt8 flag = 0;
        StCancelFlag registered(flag);
        EventRecord key{};
        key.what = keyDown;
        key.message = '.';
        key.modifiers = cmdKey;
        // Posted before UserCancelEvent is called, so the key is already waiting when that
        // function looks for a cancel.
        Pump().Post(key);
        StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) {
            EXPECT_EQ(DlgPaneText(d, 'Mesg'), "Are you sure you wish to cancel this operation?");
            EXPECT_EQ(DlgPaneText(d, 'Conf'), "Stop Calculating");
            EXPECT_EQ(DlgPaneText(d, 'Canc'), "Continue");
        }));
        StDialogHandler::PrepareAnswer(DlgClick(c.button));
        EXPECT_EQ(UserCancelEvent(true), c.stops);
        EXPECT_EQ(flag, c.stops ? 1 : 0);
        UInt8 later = 0;
        StCancelFlag afterwards(later);
        EXPECT_EQ(later, 0);   // registered after the cancel
    }
}

TEST_F(MessageDialogsTest, AskLimitedRefusesTakenAndEmptyAnswers)
{
    SStringArray taken;
    taken.InsertItemAt(0, SString("CD4"));
    taken.InsertItemAt(1, SString("CD8"));
    // The proposal "CD4" is itself in the list, so the dialog opens with the message showing and
    // Okay disabled, before any key is typed.
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) {
        EXPECT_EQ(d.GetTitleUTF8(), "Rename the group");
        EXPECT_TRUE(DlgPaneVisible(d, 'BdMs'));   // "CD4" is taken
        EXPECT_EQ(DlgPaneText(d, 'BdMs'), "A group has this name.");
        EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled());
    }));
    StDialogHandler::PrepareAnswer(DlgClick('Okay'));   // disabled: nothing
    // Three backspaces empty the field whether the proposal is selected or is removed letter by
    // letter.
    StDialogHandler::PrepareAnswer(DlgType("\b\b\b"));  // empty, not allowed
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled());
        EXPECT_TRUE(DlgPaneVisible(d, 'BdMs'));   // left as it was
    }));
    // On the way the field holds "C" and "CD", neither of them taken; the look that follows judges
    // only the finished "CD8".
    StDialogHandler::PrepareAnswer(DlgType("CD8"));
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) { EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled()); }));
    StDialogHandler::PrepareAnswer(DlgType("a"));
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('Okay')->IsEnabled());
        EXPECT_FALSE(DlgPaneVisible(d, 'BdMs'));
    }));
    StDialogHandler::PrepareAnswer(DlgClick('Okay'));
    SString answer("CD4");
    // The answer argument is both the proposal and the result. The last argument says whether an
    // empty answer is allowed: false here, true in the second call.
    EXPECT_TRUE(AskLimited(SString("Rename the group"), answer, taken, "A group has this name.", false));
    EXPECT_EQ(DlgText(answer), "CD8a");

    // Cancel leaves the field's last text in the answer.
    StDialogHandler::PrepareAnswer(DlgType("x"));
    StDialogHandler::PrepareAnswer(DlgClick('Cncl'));
    answer = SString("");
    EXPECT_FALSE(AskLimited(SString("Name"), answer, taken, "", true));
    EXPECT_EQ(DlgText(answer), "x");
}

TEST_F(MessageDialogsTest, AskMenuAndAsk)
{
    SStringArray choices;
    for (const char* s : {"Mean", "Median", "Mode"}) choices.InsertItemAt(choices.GetCount(), SString(s));
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) {
        auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('AskM'));
        ASSERT_NE(menu, nullptr);
        // Three choices and the "Choose..." line make four items. Menu items count from 1, so the
        // choices are items 2 to 4.
        EXPECT_EQ(menu->CountMenuItems(), 4);
        EXPECT_EQ(menu->GetMenuItemText(1), "Choose...");
        EXPECT_EQ(menu->GetMenuItemText(4), "Mode");
    }));
    StDialogHandler::PrepareAnswer(DlgClick('Okay'));
    EXPECT_EQ(AskMenu(SString("Statistic"), choices), -1);   // "Choose..." still chosen
    StDialogHandler::PrepareAnswer(DlgLook([](LWindow& d) { d.FindPaneByID('AskM')->SetValue(3); }));
    StDialogHandler::PrepareAnswer(DlgClick('Okay'));
    // The result is the index in the list of choices, counted from 0: menu item 3, "Median", gives
    // 3 - 2 = 1. "Choose..." gives -1, the same as Cancel, so a caller cannot tell those two
    // apart.
    EXPECT_EQ(AskMenu(SString("Statistic"), choices), 1);
    StDialogHandler::PrepareAnswer(DlgClick('Cncl'));
    EXPECT_EQ(AskMenu(SString("Statistic"), choices), -1);

    StDialogHandler::PrepareAnswer(DlgType("7"));   // replaces the selected proposal
    StDialogHandler::PrepareAnswer(DlgClick('Okay'));
    SString answer("12");
    EXPECT_TRUE(Ask(SString("How many?"), answer));
    EXPECT_EQ(DlgText(answer), "7");
    StDialogHandler::PrepareAnswer(DlgType("9"));
    StDialogHandler::PrepareAnswer(DlgClick('Cncl'));
    EXPECT_FALSE(Ask(SString("How many?"), answer));
    // Unlike AskLimited, which hands back the typed text even on Cancel, Ask leaves the answer as
    // it was: the typed "9" is dropped and "7" remains.
    EXPECT_EQ(DlgText(answer), "7");
}

TEST_F(MessageDialogsTest, LongTextCopiesOnlyOnCopy)
{
    ClipboardDouble& clipboard = TheClipboardDouble();
    // 2004 characters with a carriage return near the end, so a cut or a converted line end would
    // show in the comparison.
    const std::string text = std::string(2000, 'a') + "\rend";
    StDialogHandler::PrepareAnswer(DlgLook([&](LWindow& d) {
        auto* view = dynamic_cast<LTextEditView*>(d.FindPaneByID('TMsg'));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetText(), text);   // no 255-character limit
    }));
    StDialogHandler::PrepareAnswer(DlgClick('Conf'));
    LongNotifyString(SString(text.c_str()));
    EXPECT_EQ(clipboard.clears, 0);   // closing leaves the clipboard alone
    EXPECT_TRUE(clipboard.flavors.empty());

    // Copy leaves the dialog open, so a click on 'Conf' is still needed to end it. The earlier
    // round closed without Copy and had to leave the clipboard untouched.
    StDialogHandler::PrepareAnswer(DlgClick('Copy'));
    StDialogHandler::PrepareAnswer(DlgClick('Conf'));
    LongNotifyString(SString(text.c_str()));
    EXPECT_EQ(clipboard.flavors['TEXT'], text);
}

// Notices built from the person's names show them all: past the message
// field's 255 characters they go to the scrolling text whole; up to it they
// stay ordinary notices; a table text with a caller's string is still cut.
TEST_F(MessageDialogsTest, NoticesThatNameThingsAreNeverCut)
{
    std::string names;
    // Thirty lines of 29 or 30 characters, 890 in all, far past the 255 that the message field
    // takes.
    for (int i = 0; i < 30; ++i) names += "\rPopulation " + std::to_string(i) + " of sample A.fcs";
    // Exactly the field's size: the longest text that must still come as an ordinary notice.
    const std::string fitting(255, 'f');
    enum class Call { plain, details, stringMarker };
    struct Case {
        const char* what;
        Call call;
        std::string text;
        bool whole;          // shown whole in the long-text dialog
        // A length of 0 means that it is not checked; the short file notice is compared by its
        // text instead.
        size_t captionLength;  // else what the message field shows
    };
    const Case cases[] = {
        {"plain, long", Call::plain, "Left out:" + names, true, 0},
        {"plain, exactly the field", Call::plain, fitting, false, 255},
        {"file details, long", Call::details, "its parts:" + names, true, 0},
        {"file details, short", Call::details, "one part", false, 0},
        {"table text with a long string", Call::stringMarker, names, false, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string longText;
        std::string caption;
        bool sawCaption = false;
        // One look serves both dialogs and finds out which one opened: the long-text dialog has
        // the pane 'TMsg', the ordinary notice has 'Mesg'. A separate flag records the caption, so
        // an empty caption is not mistaken for a missing one.
        StDialogHandler::PrepareAnswer(DlgLook([&](LWindow& d) {
            if (auto* view = dynamic_cast<LTextEditView*>(d.FindPaneByID('TMsg'))) longText = view->GetText();
            if (d.FindPaneByID('Mesg') != nullptr) {
                sawCaption = true;
                caption = DlgPaneText(d, 'Mesg');
            }
        }));
        StDialogHandler::PrepareAnswer(DlgClick('Conf'));
        const UInt32 asked = MessageDialogsAsked();
        UInt32 answer = 0;
        switch (c.call) {
            case Call::plain: answer = NotifyPlainText(SString(c.text.c_str())); break;
            case Call::details: answer = NotifyAboutFile(34, SString("Run.qn"), SString(c.text.c_str())); break;
            case Call::stringMarker: answer = Notify(34, c.text.c_str()); break;
        }
        EXPECT_EQ(answer, 'Conf');
        // The counter must rise by one, so a long text is not shown first as a cut notice and then
        // again in full.
        EXPECT_EQ(MessageDialogsAsked(), asked + 1);
        EXPECT_TRUE(LWindow::WindowList().empty());
        if (c.whole) {
            EXPECT_FALSE(sawCaption);
            EXPECT_NE(longText.find(c.text), std::string::npos) << longText;
            if (c.call == Call::details) {
                // Message 34 comes first and the file's name and details follow. Its help marker
                // must be gone, since the scrolling text would show it as plain characters.
                EXPECT_EQ(longText.rfind("There is not enough free disk space", 0), 0u) << longText;   // the table's message leads
                EXPECT_NE(longText.find("File \"Run.qn\": its parts:"), std::string::npos) << longText;
                EXPECT_EQ(longText.find("*URL*"), std::string::npos) << longText;
            }
        } else {
            EXPECT_TRUE(sawCaption);
            EXPECT_TRUE(longText.empty());
            if (c.captionLength > 0) {
                EXPECT_EQ(caption.size(), c.captionLength);
            }
            if (c.call == Call::details) {
                // The details are passed without a full stop, "one part", and the notice adds one.
                EXPECT_NE(caption.find("File \"Run.qn\": one part."), std::string::npos) << caption;
            }
        }
    }
}

}  // namespace
