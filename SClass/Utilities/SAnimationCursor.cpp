/*
 * Maps the progress of nested computations onto one absolute fraction for the progress service.
 * Live reporters form a stack linked through mEnclosing, with sCurAnimationCursor at its top.
 * DoTick stores the part of the enclosing range that the coming step covers, and a reporter built
 * during that step scales its own ticks into it. Reporters must be destroyed in reverse order of
 * construction, since the destructor makes the enclosing one current again.
 */
#include "SClass/Utilities/SAnimationCursor.h"

#include "Platform/Framework/UProgressService.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UAppMessages.h"

#include <algorithm>

SAnimationCursor* SAnimationCursor::sCurAnimationCursor = nullptr;
SInt32 SAnimationCursor::sInUseCount = 0;
bool SAnimationCursor::sPreventNewCursors = false;

std::string SAnimationCursor::TaskTitle(SInt16 titleIndex)
{
    return AppMessageService::Get().MessageText(kAppAnimationStringsTable, titleIndex);
}

SAnimationCursor::SAnimationCursor(SInt16, SInt16, SInt16, SInt16 titleIndex, Boolean)
{
    IProgressService& progress = ProgressService::Get();
    std::string title = TaskTitle(titleIndex);

    mEnclosing = sCurAnimationCursor;
    sCurAnimationCursor = this;
    if (sInUseCount > 0 && mEnclosing) {
        mRangeStart = mEnclosing->mRangeStart;
        mRangeEnd = mEnclosing->mRangeEnd;
    } else {
        mRangeStart = 0.0f;
        mRangeEnd = 1.0f;
        progress.ShowProgressWindow();
        // An outermost reporter counts itself as a task only when none is queued; mCountedTask
        // lets the destructor take back just what was added.
        if (!sPreventNewCursors && !progress.AnyTaskQueued()) {
            mCountedTask = true;
            progress.AdjustRunningTaskCount(1);
        }
    }
    if (!sPreventNewCursors) {
        mSavedTitle = progress.GetTitle();
        mTitleSet = true;
        progress.SetTitle(title);
    }
    ++sInUseCount;
}

SAnimationCursor::~SAnimationCursor()
{
    IProgressService& progress = ProgressService::Get();
    // The flag is tested instead of sPreventNewCursors, which may have changed since construction.
    if (mTitleSet)
        progress.SetTitle(mSavedTitle);
    --sInUseCount;
    if (sInUseCount <= 0) {
        sInUseCount = 0;
        sCurAnimationCursor = nullptr;
        if (mCountedTask)
            progress.AdjustRunningTaskCount(-1);
        progress.HideProgressWindow();
    } else {
        sCurAnimationCursor = mEnclosing;
    }
}

bool SAnimationCursor::DoTick(float fraction, float span, bool saveFocus)
{
    float value = fraction;
    // A negative fraction goes on unchanged and leaves the reserved range alone.
    if (fraction >= 0) {
        float f = std::min(fraction, 1.0f);
        // A step never reaches past the end of this reporter's range.
        float s = std::max(0.0f, std::min(span, 1.0f - fraction));
        float d = 0.0f;
        float e = 1.0f;
        if (mEnclosing) {
            d = mEnclosing->mRangeStart;
            e = mEnclosing->mRangeEnd - mEnclosing->mRangeStart;
        }
        // With an enclosing range of 0.2 to 0.6, fraction 0.5 and span 0.25 give 0.4 to 0.5.
        mRangeStart = d + e * f;
        mRangeEnd = mRangeStart + e * s;
        value = mRangeStart;
    }
    return ProgressService::Get().DoTick(value, !sPreventNewCursors, saveFocus);
}

bool SAnimationCursor::AnyTick(bool saveFocus)
{
    return ProgressService::Get().DoTick(-1.0f, false, saveFocus);
}

void SAnimationCursor::SetTitle(SInt16 titleIndex)
{
    if (!sPreventNewCursors)
        ProgressService::Get().SetTitle(TaskTitle(titleIndex));
}

void SAnimationCursor::SetTitle(const SString& title)
{
    if (!sPreventNewCursors)
        ProgressService::Get().SetTitle(std::string(title.Data(), static_cast<size_t>(title.Length())));
}
