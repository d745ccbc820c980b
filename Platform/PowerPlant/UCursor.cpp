/*
 * Holds the current cursor ID, the animation state and the alert sound's mute and count as
 * program-wide state. The cursor setters end in SetCursorID, which stores the ID and passes it
 * with the animation flag to the display service. The default display draws nothing, so the state
 * can be read back without a screen.
 */
#include "Platform/PowerPlant/UCursor.h"

#include "Platform/PowerPlant/PPQt.h"

#include <QApplication>

namespace {

ResIDT sCursorID = kArrowCursorID;
Boolean sAnimated = false;
Boolean sMuted = false;
SInt32 sBeeps = 0;

// Sends both values together, so a new cursor keeps the animation and switching the animation
// keeps the cursor.
void Show() { CursorDisplayService::Get().ShowCursor(sCursorID, sAnimated); }

class HeadlessCursorDisplay : public ICursorDisplay {
public:
    void ShowCursor(ResIDT, Boolean) override {}
};

}  // namespace

template <>
ICursorDisplay& ServiceSlot<ICursorDisplay>::Default()
{
    static HeadlessCursorDisplay sDefault;
    return sDefault;
}

void UCursor::Normalize() { SetCursorID(kArrowCursorID); }
void UCursor::SetWatch() { SetCursorID(watchCursor); }
void UCursor::SetIBeam() { SetCursorID(iBeamCursor); }
void UCursor::SetCross() { SetCursorID(crossCursor); }
void UCursor::SetPlus() { SetCursorID(plusCursor); }
void UCursor::SetHand() { SetCursorID(kHandCursorID); }

void UCursor::SetCursorID(ResIDT inCursorID)
{
    sCursorID = inCursorID;
    Show();
}

// Several theme cursors share one ID: the spinning cursor becomes the watch, and the three hands
// become one. Those without a case, such as the resize cursors, become the arrow.
void UCursor::SetTheme(ThemeCursor inCursor)
{
    switch (inCursor) {
    case kThemeIBeamCursor: SetCursorID(iBeamCursor); break;
    case kThemeCrossCursor: SetCursorID(crossCursor); break;
    case kThemePlusCursor: SetCursorID(plusCursor); break;
    case kThemeWatchCursor:
    case kThemeSpinningCursor: SetCursorID(watchCursor); break;
    case kThemeClosedHandCursor:
    case kThemeOpenHandCursor:
    case kThemePointingHandCursor: SetCursorID(kHandCursorID); break;
    default: SetCursorID(kArrowCursorID); break;
    }
}

void UCursor::SetAnimated(Boolean inAnimated)
{
    sAnimated = inAnimated;
    Show();
}

Boolean UCursor::IsAnimated() { return sAnimated; }

ResIDT UCursor::GetCurrentCursorID() { return sCursorID; }

void InitCursor() { UCursor::Normalize(); }

void SetThemeCursor(ThemeCursor inCursor) { UCursor::SetTheme(inCursor); }

void SysBeep(SInt16)
{
    // Counted before the mute test, so muted alerts are in the count too.
    ++sBeeps;
    if (sMuted) return;
    // Only a program with a window system has a speaker to ask.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

void SetAlertSoundMuted(Boolean inMuted) { sMuted = inMuted; }
Boolean GetAlertSoundMuted() { return sMuted; }
SInt32 GetAlertSoundCount() { return sBeeps; }
