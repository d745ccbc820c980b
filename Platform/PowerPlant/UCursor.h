#pragma once
// Cursors: the framework's standard ones and the program's cursor
// resources, by ID, shown over the program's windows; the animated cursor
// of long work. The alert sound (SysBeep) can be muted by a setting.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

// Cursor IDs of the system: 1 I-beam, 2 cross, 3 plus, 4 watch; 0 is the
// arrow here. Other IDs are the program's cursor resources (split 1026,
// column border 1027, polygon tools 1201, 1202, 1206, page corner 12...),
// shown as the nearest standard shape.
enum : ResIDT {
    kArrowCursorID = 0,
    iBeamCursor = 1,
    crossCursor = 2,
    plusCursor = 3,
    watchCursor = 4,
    kHandCursorID = 5,
};

typedef UInt32 ThemeCursor;
enum : ThemeCursor {
    kThemeArrowCursor = 0,
    kThemeCopyArrowCursor = 1,
    kThemeAliasArrowCursor = 2,
    kThemeContextualMenuArrowCursor = 3,
    kThemeIBeamCursor = 4,
    kThemeCrossCursor = 5,
    kThemePlusCursor = 6,
    kThemeWatchCursor = 7,
    kThemeClosedHandCursor = 8,
    kThemeOpenHandCursor = 9,
    kThemePointingHandCursor = 10,
    kThemeSpinningCursor = 14,
    kThemeResizeLeftRightCursor = 19,
    kThemeResizeUpDownCursor = 22,
    kThemeNotAllowedCursor = 18,
};

class UCursor {
public:
    static void Normalize();  // the arrow
    static void SetArrow() { Normalize(); }
    static void SetWatch();
    static void SetIBeam();
    static void SetCross();
    static void SetPlus();
    static void SetHand();
    static void Set(ResIDT inCursorID) { SetCursorID(inCursorID); }
    static void SetCursorID(ResIDT inCursorID);
    static void SetTheme(ThemeCursor inCursor);
    // The animated cursor of long work, on or off; it stays over whatever
    // cursor is set until switched off.
    static void SetAnimated(Boolean inAnimated);
    static Boolean IsAnimated();
    // The cursor ID now set (the theme cursors as the nearest ID).
    static ResIDT GetCurrentCursorID();
};

void InitCursor();
void SetThemeCursor(ThemeCursor inCursor);

// The cursor shown on screen follows these calls through the cursor
// display; the headless default shows nothing.
class ICursorDisplay {
public:
    virtual ~ICursorDisplay() = default;
    virtual void ShowCursor(ResIDT inCursorID, Boolean inAnimated) = 0;
};
using CursorDisplayService = ServiceSlot<ICursorDisplay>;

// The alert sound. Muted by the setting, it only counts.
void SysBeep(SInt16 inDuration);
void SetAlertSoundMuted(Boolean inMuted);
Boolean GetAlertSoundMuted();
// Alert sounds asked for since the start (muted or not), for tests.
SInt32 GetAlertSoundCount();
