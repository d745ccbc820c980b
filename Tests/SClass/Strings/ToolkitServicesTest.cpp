// The toolkit services that the foundation calls: notices, the
// not-available alert and the nested progress reporter.
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Remembered answers outlive a test, so they are cleared before and after each one; a ticked box
// could otherwise suppress a notice in a later test.
class ToolkitServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRememberedDialogAnswers();
    }
    void TearDown() override { ClearRememberedDialogAnswers(); }
    NotificationDouble& notices = TheNotificationDouble();
    ProgressDouble& progress = TheProgressDouble();
};

TEST_F(ToolkitServices, NotifyGivenTextKeepsItsMarkers)
{
    EXPECT_EQ(Notify("Plain *STR* text"), 'Conf');
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].message, "Plain *STR* text");
    EXPECT_EQ(notices.notices[0].helpPage, "");
    EXPECT_FALSE(notices.notices[0].mayRemember);
}

TEST_F(ToolkitServices, NotifySplitsHelpPageAndSubstitutes)
{
    Notify("Folder \"*STR*\" exists.*URL*html/notify049.html");
    ASSERT_EQ(notices.notices.size(), 1u);
    // A given text is shown as it is: no substitution without a text number.
    EXPECT_EQ(notices.notices[0].message, "Folder \"*STR*\" exists.");
    EXPECT_EQ(notices.notices[0].helpPage, "html/notify049.html");

    // After the leading "*" goes, a marker at position 0 is not split off;
    // a caller's text is never offered for remembering.
    Notify("**URL*at start");
    EXPECT_EQ(notices.notices[1].message, "*URL*at start");
    EXPECT_FALSE(notices.notices[1].mayRemember);
}

TEST_F(ToolkitServices, NotifyTableEntryWithSubstitution)
{
    const std::string entry = GetQyntelMessage(kQyntelNotifyStrings, 34);
    // Stops with a clear message if entry 34 no longer has the marker, since the checks below
    // would then fail for a less visible reason.
    ASSERT_NE(entry.find("*STR*"), std::string::npos) << "notification 34 lost its *STR* place: " << entry;
    Notify(34, "512");
    // An empty replacement leaves the marker in place, so *STR*K appears where the first notice
    // has 512K.
    Notify(34, "");
    ASSERT_EQ(notices.notices.size(), 2u);
    EXPECT_NE(notices.notices[0].message.find("512K"), std::string::npos);
    EXPECT_EQ(notices.notices[0].message.find("*STR*"), std::string::npos);
    EXPECT_NE(notices.notices[1].message.find("*STR*K"), std::string::npos);
}

TEST_F(ToolkitServices, MissingTextShowsInternalErrorLine)
{
    SString text;
    GetDialogText(138, 0, text);   // slot 0 is empty
    // The list and slot numbers are put into the line, so R#138 and S#0 tell which text was not
    // found.
    EXPECT_EQ(std::string(text.Data(), static_cast<size_t>(text.Length())),
              "Internal Qyntel Error: please inform Qyntel Administrators, R#138 and S#0");
    GetDialogText(30000, 5, text);   // no such list
    EXPECT_EQ(std::string(text.Data(), static_cast<size_t>(text.Length())),
              "Internal Qyntel Error: please inform Qyntel Administrators, R#30000 and S#5");

    // The casts choose the overload that takes two numbers, as a bare 0 could also stand for a
    // null pointer. Notify then shows its own general text, not the line that GetDialogText
    // builds.
    Notify(static_cast<SInt16>(0), static_cast<SInt16>(0), nullptr);
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].message,
              "An internal error has occurred.  Please save your workspace and quit Qyntel.");
}

TEST_F(ToolkitServices, RememberedNoticeIsNotShownAgain)
{
    // Notification 13 starts with "*".
    notices.rememberAnswers.Push(true);
    // The prepared true ticks the box on the first call. The second returns the same 'Conf'
    // without showing a notice, so just one is recorded.
    EXPECT_EQ(Notify(13, nullptr), 'Conf');
    EXPECT_EQ(Notify(13, nullptr), 'Conf');
    ASSERT_EQ(notices.notices.size(), 1u);
    // A match found by rfind at position 0 means the message starts with these words, so the
    // leading "*" is gone.
    EXPECT_EQ(notices.notices[0].message.rfind("With plain+black", 0), 0u);
    EXPECT_TRUE(notices.notices[0].mayRemember);

    // Forgetting the answer brings the notice back. With the box left unticked nothing is
    // remembered, so both calls show it and the count goes from 1 to 3.
    ClearRememberedDialogAnswers();
    Notify(13, nullptr);   // no answer prepared: box unticked
    Notify(13, nullptr);
    EXPECT_EQ(notices.notices.size(), 3u);

    // Callers' texts share one key, so none of them is ever remembered.
    notices.rememberAnswers.Push(true);
    Notify("*Do not bother me again.");
    Notify("*Another text under the same key.");
    EXPECT_EQ(notices.notices.size(), 5u);
    EXPECT_FALSE(notices.notices[3].mayRemember);
    // The true prepared above was not used, since these notices do not offer the box; the leftover
    // is accepted here.
    notices.rememberAnswers.AllowUnused();
}

TEST_F(ToolkitServices, TBDAlertShowsAlert4000)
{
    TBDAlert();
    ASSERT_EQ(notices.alerts.size(), 1u);
    EXPECT_EQ(notices.alerts[0], 4000);
}

TEST_F(ToolkitServices, NestedProgressRanges)
{
    progress.SetTitle("Idle");
    {
        // The braces matter: when a nested cursor's scope ends, the enclosing cursor is current
        // again and its title returns. Three cursors come and go, yet the display is hidden just
        // once.
        SAnimationCursor outer(128, 95, 10, 100, false);
        EXPECT_EQ(SAnimationCursor::sCurAnimationCursor, &outer);
        EXPECT_EQ(progress.shown, 1);
        EXPECT_EQ(progress.runningTasks, 1);
        EXPECT_EQ(progress.title, SAnimationCursor::TaskTitle(100));
        // The second argument sets aside a part of the bar for nested cursors: 0.25 from 0.5 on
        // gives them 0.5 to 0.75.
        EXPECT_FALSE(outer.DoTick(0.5f, 0.25f));
        {
            SAnimationCursor inner(128, 95, 10, 94, false);
            EXPECT_EQ(SAnimationCursor::sCurAnimationCursor, &inner);
            EXPECT_EQ(progress.title, SAnimationCursor::TaskTitle(94));
            // Inner fractions are scaled into that part: 0.5 + 0.2 * 0.25 is 0.55, and the step
            // 0.1 shrinks to 0.025. The innermost 0.5 then lands at 0.55 + 0.5 * 0.025, or 0.5625.
            inner.DoTick(0.2f, 0.1f);
            {
                SAnimationCursor innermost(128, 95, 10, 1, false);
                innermost.DoTick(0.5f, 0.0f);
            }
            EXPECT_EQ(progress.title, SAnimationCursor::TaskTitle(94));
        }
        EXPECT_EQ(SAnimationCursor::sCurAnimationCursor, &outer);
        EXPECT_EQ(progress.title, SAnimationCursor::TaskTitle(100));
        outer.DoTick(0.9f, 0.5f);   // the step is limited to the rest of the range
        EXPECT_FLOAT_EQ(outer.GetRangeEnd(), 1.0f);
        outer.DoTick(1.5f, 0.0f);
        progress.stopAnswers.Push(true);   // the person presses Stop
        EXPECT_TRUE(SAnimationCursor::AnyTick());
    }
    EXPECT_EQ(SAnimationCursor::sCurAnimationCursor, nullptr);
    EXPECT_EQ(SAnimationCursor::sInUseCount, 0);
    EXPECT_EQ(progress.hidden, 1);
    EXPECT_EQ(progress.runningTasks, 0);
    EXPECT_EQ(progress.title, "Idle");

    // Five DoTick calls and one AnyTick; the fraction 1.5 is reported as 1.0.
    ASSERT_EQ(progress.ticks.size(), 6u);
    EXPECT_FLOAT_EQ(progress.ticks[0].fraction, 0.5f);
    EXPECT_FLOAT_EQ(progress.ticks[1].fraction, 0.55f);
    EXPECT_FLOAT_EQ(progress.ticks[2].fraction, 0.5625f);
    EXPECT_FLOAT_EQ(progress.ticks[3].fraction, 0.9f);
    EXPECT_FLOAT_EQ(progress.ticks[4].fraction, 1.0f);
    EXPECT_FLOAT_EQ(progress.ticks[5].fraction, -1.0f);   // AnyTick never moves the bar
    EXPECT_FALSE(progress.ticks[5].moveBar);
}

TEST_F(ToolkitServices, CancelAnswerComesBack)
{
    SAnimationCursor cursor(128, 95, 10, 2, false);
    // These answer the first two ticks; the third finds none left and comes back false.
    progress.stopAnswers.Push(false, true);
    EXPECT_FALSE(cursor.DoTick(0.1f, 0.1f));
    EXPECT_TRUE(cursor.DoTick(0.2f, 0.1f));
    EXPECT_FALSE(cursor.DoTick(-1.0f, 0.0f));   // a negative fraction still checks
    EXPECT_FLOAT_EQ(progress.ticks.back().fraction, -1.0f);
    EXPECT_FLOAT_EQ(cursor.GetRangeStart(), 0.2f);   // and leaves the range alone
}

}  // namespace

#include "SClass/SRecListWindow/SRecListDocument.h"

#include <cstring>

namespace {

TEST(RecListPlacement, FileFormIsBigEndian)
{
    // Eight 16-bit coordinates and 32-bit flags make 20 bytes without padding. 0x0102 shows the
    // byte order, as it must give 01 02, while -1 gives FF FF either way.
    SRecListPersistanceRec rec{{1, 2, 3, 4}, {-1, 0x0102, 0, 0x7FFF}, SRecListDocument::kEditorWindowVisible};
    SRecListDocument::SwapPersistanceRecHostToBig(rec);
    unsigned char bytes[20];
    std::memcpy(bytes, &rec, sizeof bytes);
    const unsigned char expected[20] = {0, 1, 0, 2, 0, 3, 0, 4, 0xFF, 0xFF, 0x01, 0x02,
                                        0, 0, 0x7F, 0xFF, 0, 0, 0, 2};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
    // The fields can be compared again once swapped back; on a little-endian machine they hold
    // reversed bytes until then, 0x0102 reading as 0x0201.
    SRecListDocument::SwapPersistanceRecBigToHost(rec);
    EXPECT_EQ(rec.editorWindow.left, 0x0102);
    EXPECT_EQ(rec.flags, 2u);

    SKeptRecListDocument document;
    document.SetSRecListPersistanceRec(rec, false);
    SRecListPersistanceRec back{};
    document.GetSRecListPersistanceRec(back);
    EXPECT_EQ(back.listWindow, rec.listWindow);
}

}  // namespace
