/*
 * Checks address opening, cursors, the alert sound and the screen list through their public calls,
 * with test doubles recording what would otherwise reach the desktop. The address and cursor tests
 * compare a call's own result with what arrived at the double, so a refusal must also leave no
 * trace there. Doubles and the mute flag outlive a single call, so each test undoes what it
 * changed: the address record is cleared at the end, the cursor display is swapped in by a scoped
 * object, and the mute flag is put back.
 */
#include "Platform/CoreFoundation/CFURL.h"
#include "Platform/Framework/ULaunchService.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UScreens.h"

#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

TEST(LaunchServices, OnlyWebAndFileAddressesAreOpened)
{
    struct Row {
        const char* url;
        bool opened;
    } rows[] = {
        {"http://example.org/help", true},
        {"https://example.org/a?b=c", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"file:///tmp/page.html", true},
        {"javascript:alert(1)", false},
        {"ftp://example.org/file", false},
        {"mailto:someone@example.org", false},
        {"smb://server/share", false},
        {"/tmp/page.html", false},  // no scheme
        {":http", false},
        {"", false},
        {"http://example.org/\nfile:///etc/passwd", false},
    };
    // A running total, so the record must be empty on entry. After the four accepted rows it stays
    // at 4 through the eight refused ones, and an address that was refused but still passed on
    // fails at its own row.
    size_t expectedOpened = 0;
    for (const Row& r : rows) {
        OSStatus status = QyOpenURL(r.url);
        EXPECT_EQ(status, r.opened ? noErr : kLSApplicationNotFoundErr) << r.url;
        if (r.opened) ++expectedOpened;
        // An assertion that ends the test, because back() below needs at least one element.
        ASSERT_EQ(TheURLOpenDouble().opened.size(), expectedOpened) << r.url;
        if (r.opened) {
            EXPECT_EQ(TheURLOpenDouble().opened.back(), r.url);
        }
    }
    // The CoreFoundation form goes the same way.
    CFStringRef text = CFStringCreateWithCString(nullptr, "https://example.org/x", kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithString(nullptr, text, nullptr);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(LSOpenCFURLRef(url, nullptr), noErr);
    EXPECT_EQ(TheURLOpenDouble().opened.back(), "https://example.org/x");
    CFRelease(url);
    CFRelease(text);
    text = CFStringCreateWithCString(nullptr, "ftp://example.org/x", kCFStringEncodingUTF8);
    url = CFURLCreateWithString(nullptr, text, nullptr);
    EXPECT_EQ(LSOpenCFURLRef(url, nullptr), kLSApplicationNotFoundErr);
    // A null reference gets the same error as an unsupported scheme.
    EXPECT_EQ(LSOpenCFURLRef(nullptr, nullptr), kLSApplicationNotFoundErr);
    CFRelease(url);
    CFRelease(text);
    TheURLOpenDouble().Reset();
}

TEST(Cursors, StandardThemeAndAnimatedCursorsReachTheDisplay)
{
    CursorDisplayDouble display;
    ScopedService<CursorDisplayService> cursorSwap(&display);
    struct Row {
        void (*set)();
        ResIDT id;
    } rows[] = {
        {UCursor::SetIBeam, iBeamCursor}, {UCursor::SetCross, crossCursor}, {UCursor::SetWatch, watchCursor},
        {UCursor::SetHand, kHandCursorID}, {UCursor::Normalize, kArrowCursorID},
    };
    for (const Row& r : rows) {
        r.set();
        EXPECT_EQ(UCursor::GetCurrentCursorID(), r.id);
        // Both sides are compared: the id the framework remembers and the id the display was last
        // given.
        EXPECT_EQ(display.shown, r.id);
    }
    UCursor::SetCursorID(1201);
    EXPECT_EQ(display.shown, 1201);
    SetThemeCursor(kThemeIBeamCursor);
    EXPECT_EQ(UCursor::GetCurrentCursorID(), iBeamCursor);
    UCursor::SetAnimated(true);
    EXPECT_TRUE(display.animated);
    UCursor::Normalize();  // the animation stays over the cursor set
    EXPECT_TRUE(display.animated);
    EXPECT_EQ(display.shown, kArrowCursorID);
    UCursor::SetAnimated(false);
    EXPECT_FALSE(display.animated);
}

TEST(AlertSound, MutedSoundsAreCountedButNotPlayed)
{
    Boolean wasMuted = GetAlertSoundMuted();
    SetAlertSoundMuted(true);
    // The count is compared as a difference, since earlier sounds in the same process may already
    // have raised it.
    SInt32 before = GetAlertSoundCount();
    SysBeep(3);
    SysBeep(3);
    EXPECT_EQ(GetAlertSoundCount(), before + 2);
    EXPECT_TRUE(GetAlertSoundMuted());
    SetAlertSoundMuted(wasMuted);
}

TEST(Screens, TheMainScreenHoldsWhatNoOtherDoesAndTheBarTakesNoHeight)
{
    EXPECT_EQ(GetMBarHeight(), 0);
    GDHandle main = GetMainDevice();
    EXPECT_EQ(GetDeviceList(), main);
    Rect inside = {10, 10, 100, 100};
    EXPECT_EQ(FindDominantDevice(inside), main);
    // Rect is written top, left, bottom, right, so this one lies thousands of pixels above and
    // left of the origin.
    Rect faraway = {-3000, -3000, -2000, -2000};
    EXPECT_EQ(FindDominantDevice(faraway), main);
    EXPECT_GE(QyCountScreens(), 1);
}
