#pragma once
// The movie controller: the movie drawn above a bar with a play/stop button
// and a time slider showing the selection. It plays by the event loop's
// ticks, loops (forward or back and forth), and edits the movie by whole
// frames (cut, copy, paste, clear, and an undo that toggles the last edit).
// Actions carry the published numbers of movie controllers; an installed
// filter sees every action first and may take it over.
#include "Platform/QuickTime/QTMovie.h"

#include <functional>
#include <memory>
#include <string>

enum : SInt16 {
    mcActionIdle = 1,
    mcActionDraw = 2,
    mcActionPlay = 8,
    mcActionGoToTime = 12,
    mcActionSetLooping = 21,
    mcActionSetLoopIsPalindrome = 23,
    mcActionControllerSizeChanged = 26,
    mcActionSetSelectionBegin = 29,
    mcActionSetSelectionDuration = 30,
    mcActionSetKeysEnabled = 32,
    mcActionSetFlags = 38,
    mcActionSetKeyboardFocusEnabled = 48,
    mcActionGetCursorSettingEnabled = 56,
};

enum : UInt32 {
    mcInfoUndoAvailable = 0x1,
    mcInfoCutAvailable = 0x2,
    mcInfoCopyAvailable = 0x4,
    mcInfoPasteAvailable = 0x8,
    mcInfoClearAvailable = 0x10,
    mcInfoIsPlaying = 0x40,
    mcInfoEditingEnabled = 0x200,
    mcInfoMovieIsInteractive = 0x400,
};

enum : SInt16 { mcMenuUndo = 1, mcMenuCut = 3, mcMenuCopy = 4, mcMenuPaste = 5, mcMenuClear = 6 };

// Height of the bar; width of its play button.
constexpr SInt16 kQTControllerBarHeight = 16;

class QTMovieController {
public:
    // The movie is not owned. box: where the movie is shown (port coordinates).
    QTMovieController(QTMovie* movie, const Rect& box, UInt32 creationFlags);
    ~QTMovieController();
    QTMovieController(const QTMovieController&) = delete;
    QTMovieController& operator=(const QTMovieController&) = delete;

    QTMovie* GetMovie() const { return mMovie; }
    // A number no other controller of this run has had.
    UInt64 GetSerial() const { return mSerial; }
    // Whether the controller with that serial still lives at that address
    // (something that outlives a pane, an undo action, asks before use).
    static bool IsLive(const QTMovieController* controller, UInt64 serial);

    // Every action goes to the filter first; true from it means it was handled.
    using ActionFilter = std::function<bool(SInt16 action, void* params)>;
    void SetActionFilter(ActionFilter filter) { mFilter = std::move(filter); }
    bool HasActionFilter() const { return static_cast<bool>(mFilter); }
    // Runs an action; params as movie controllers take them (a rate, a flag
    // or flags in the pointer's value; TimeRecord*; bool* for action 56).
    // Answers whether it was handled.
    bool DoAction(SInt16 action, void* params);

    UInt32 GetInfo() const;
    bool IsLooping() const { return mLooping; }
    bool IsPalindrome() const { return mPalindrome; }
    bool KeysEnabled() const { return mKeysEnabled; }
    UInt32 GetFlags() const { return mFlags; }
    TimeValue GetSelectionStart() const { return mSelStart; }
    TimeValue GetSelectionDuration() const { return mSelDuration; }

    // ---- geometry (port coordinates) ----
    // The bounds: the movie area plus the bar below it when the bar shows.
    Rect GetBounds() const { return mBounds; }
    void SetBounds(const Rect& bounds);
    // The area the controller draws in (the movie, and the bar when visible).
    Rect GetWindowRect() const;
    Rect GetMovieRect() const;
    Rect GetBarRect() const;
    bool IsVisible() const { return mBarVisible; }
    void SetVisible(bool visible);
    bool IsAttached() const { return mAttached; }
    void SetAttached(bool attached) { mAttached = attached; }
    // Narrows the bar: left added to its left end, right taken off its right.
    void InsetBar(SInt16 left, SInt16 right);
    void PositionController(const Rect& movieRect, const Rect& controllerRect, UInt32 flags);

    // ---- events ----
    // Gives the movie time; loops or stops at the ends. True when the frame changed.
    bool Idle(UInt32 nowTicks);
    // A click at a port point: the button plays or stops, the slider goes to
    // a time (with shift, extends the selection). True when it hit the bar.
    bool Click(Point where, EventModifiers modifiers);
    // Space plays or stops, the arrow keys step a frame. True when taken.
    bool Key(char charCode, EventModifiers modifiers);
    // Draws into the current port (the frame through an offscreen world).
    void Draw();
    // The slider's time at a port point's horizontal position.
    TimeValue TimeAtBarPoint(SInt16 h) const;

    // ---- editing ----
    bool IsEditingEnabled() const { return mEditing; }
    void EnableEditing(bool enabled);
    // The selected frames, removed (Cut) or not (Copy); null when none is
    // selected or editing is off.
    std::unique_ptr<QTMovie> Cut();
    std::unique_ptr<QTMovie> Copy();
    // Puts the movie's frames at the current time in place of the selection.
    OSErr Paste(const QTMovie& movie);
    OSErr Clear();
    // Takes back the last edit, or does it again: the undo toggles.
    OSErr Undo();
    // The Edit menu's text of an item ("Undo Cut", "Redo Cut", "Cut"...).
    std::string GetMenuString(EventModifiers modifiers, SInt16 item) const;
    // Whether the clipboard holds a movie (the paste flag asks it).
    static bool ClipboardHasMovie();

private:
    void RememberForUndo(const char* what);
    void SelectNothing();

    QTMovie* mMovie;
    Rect mBounds;
    UInt32 mFlags;
    ActionFilter mFilter;
    bool mBarVisible = true;
    bool mAttached = true;
    SInt16 mBarInsetLeft = 0;
    SInt16 mBarInsetRight = 0;
    bool mLooping = false;
    bool mPalindrome = false;
    bool mKeysEnabled = false;
    bool mEditing = false;
    TimeValue mSelStart = 0;
    TimeValue mSelDuration = 0;
    // The undo: the frames before the last edit, its name, whether undone.
    std::vector<QTMovie::Frame> mUndoFrames;
    std::string mUndoName;
    bool mHasUndo = false;
    bool mUndone = false;
    GWorldPtr mWorld = nullptr;
    UInt64 mSerial;
};
