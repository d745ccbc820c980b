#pragma once
// Scoped, nested progress reporter of long computations. A reporter created
// inside the step of an outer one fills the part of the outer range that the
// outer reserved for that step; the absolute fraction goes to the progress
// window (IProgressService), which also answers the user's cancel.
#include "Platform/Toolbox/MacTypes.h"

#include <string>

class SString;

class SAnimationCursor {
public:
    // titleIndex: entry of the task-title table. The cursor arguments only
    // mattered to the old spinning cursor; they have no effect now.
    SAnimationCursor(SInt16 firstCursorID, SInt16 cursorCount, SInt16 step, SInt16 titleIndex,
                     Boolean disable = false);
    virtual ~SAnimationCursor();

    SAnimationCursor(const SAnimationCursor&) = delete;
    SAnimationCursor& operator=(const SAnimationCursor&) = delete;

    // Reports that this computation reached fraction (0 to 1) of its work and
    // that the coming step takes span of it. True means stop.
    virtual bool DoTick(float fraction, float span = 0.0f, bool saveFocus = false);

    // Lets events and the cancel check happen without moving the bar.
    static bool AnyTick(bool saveFocus = false);

    void SetTitle(SInt16 titleIndex);
    void SetTitle(const SString& title);

    float GetRangeStart() const { return mRangeStart; }
    float GetRangeEnd() const { return mRangeEnd; }

    // The innermost live reporter, null when none.
    static SAnimationCursor* sCurAnimationCursor;
    static SInt32 sInUseCount;
    // While set, the progress window ignores titles and task counts.
    static bool sPreventNewCursors;

    // Text of entry titleIndex of the task-title table (empty when absent).
    static std::string TaskTitle(SInt16 titleIndex);

private:
    float mRangeStart = 0.0f;
    float mRangeEnd = 1.0f;
    SAnimationCursor* mEnclosing = nullptr;
    bool mCountedTask = false;
    bool mTitleSet = false;
    std::string mSavedTitle;  // the window's title before this reporter's
};
