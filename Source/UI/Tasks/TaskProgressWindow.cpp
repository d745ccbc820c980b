/*
 * Shows the task manager's progress in a window: a title, the tasks left, a bar, the memory in
 * use, and Stop and Pause buttons. Requests to show or hide are recorded with their time, and
 * SpendTime carries them out once the wait is over, though a show without delay happens at once.
 * The setters for title, count and bar update the panes and then call ForceRefresh, which limits
 * how often the window is drawn. Button presses go back to gTaskManager. CreateTaskProgressWindow
 * installs the window as the shared service, and the destructor withdraws it.
 */
#include "Source/UI/Tasks/TaskProgressWindow.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LProgressBar.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Platform/Toolbox/MacErrors.h"

#include <cstring>

namespace {

// The failed checks of this window name its source as the design did.
const char* const kSourcePath = "Source/Data/Tasks/TaskProgressWindow";

// Pascal strings hold 255 bytes, so longer text is cut. A missing pane is passed over, which lets
// the layout leave out the count.
void SetPaneText(LPane* inPane, const std::string& inText)
{
    if (inPane == nullptr) return;
    Str255 text;
    size_t n = inText.size() > 255 ? 255 : inText.size();
    text[0] = static_cast<unsigned char>(n);
    std::memcpy(text + 1, inText.data(), n);
    inPane->SetDescriptor(text);
}

}  // namespace

// Up to 9999 the count is written in full; above that the thousands are cut, not rounded: 10000
// gives "10K" and 12999 gives "12K".
std::string TaskCountText(SInt32 inTasks)
{
    if (inTasks <= 9999) return std::to_string(inTasks);
    return std::to_string(inTasks / 1000) + "K";
}

// Units are decimal and fractions are dropped: 999999 bytes give "999 Kb", 2750000 give "2 Mb".
std::string MemoryInUseText(UInt64 inBytes)
{
    if (inBytes < 1000000) return std::to_string(inBytes / 1000) + " Kb";
    return std::to_string(inBytes / 1000000) + " Mb";
}

TaskProgressWindow::TaskProgressWindow(LStream* inStream) : LWindow(inStream) {}

// The manager and the service both keep a pointer to the window. Each is cleared only if it points
// here, so that another window installed since then stays in place.
TaskProgressWindow::~TaskProgressWindow()
{
    if (gTaskManager != nullptr && gTaskManager->GetProgressWindow() == this)
        gTaskManager->ClearProgressWindow();
    if (&TaskProgressWindowService::Get() == this) TaskProgressWindowService::Install(nullptr);
}

// Sixty ticks make a second. The result is in whole seconds, so waits measured with it can be off
// by almost one.
UInt32 TaskProgressWindow::NowSeconds() { return UEventPump::Ticks() / 60; }

// Without a preferences manager the window counts as allowed.
bool TaskProgressWindow::HiddenByPreference() { return gPrefsMgr != nullptr && gPrefsMgr->fDontShowTaskWindow; }

void TaskProgressWindow::FinishCreateSelf()
{
    LWindow::FinishCreateSelf();
    fTaskTitle = dynamic_cast<LCaption*>(FindPaneByID('Titl'));
    fBlockFree = dynamic_cast<LCaption*>(FindPaneByID('FBig'));
    mStopButton = dynamic_cast<LStdButton*>(FindPaneByID('Stop'));
    mPauseButton = dynamic_cast<LStdButton*>(FindPaneByID('Paus'));
    fBar = dynamic_cast<LProgressBar*>(FindPaneByID('PBar'));
    mTaskCount = dynamic_cast<LCaption*>(FindPaneByID('Tsk#'));
    // Title, memory and bar are required. The buttons and the task count may be missing, and the
    // code that uses them allows for null.
    if (fTaskTitle == nullptr) AssertionFailed("fTaskTitle", kSourcePath, 67);
    if (fBlockFree == nullptr) AssertionFailed("fBlockFree", kSourcePath, 68);
    if (fBar == nullptr) AssertionFailed("fBar", kSourcePath, 71);
    // The bar moves per task; ForceRefresh and the idle time draw it.
    if (fBar != nullptr) fBar->SetDrawValueLater(true);
    // The buttons stay disabled until CheckButtons finds something to stop or pause.
    for (LStdButton* button : {mStopButton, mPauseButton}) {
        if (button == nullptr) continue;
        button->AddListener(this);
        button->Disable();
    }
    SetPauseMessage(false);
    // Idle time drives SpendTime, which brings the memory figure and the bar up to date.
    StartIdling();
    SetPosition();
}

// --- showing and hiding -----------------------------------------------------------------

void TaskProgressWindow::ShowSoon(SInt32 inSeconds)
{
    if (HiddenByPreference()) return;
    // The first request sets the clock and the delay; later ones keep both. ShowSoon(3) at second
    // 100 followed by ShowSoon(10) at 101 still shows the window at 103. A request without delay
    // does not wait for the pending one.
    if (!mChangePending) {
        mChangePending = true;
        mRequestTime = NowSeconds();
        mShowDelay = static_cast<UInt32>(inSeconds < 0 ? 0 : inSeconds);
        // Repeating time lets SpendTime see the delay run out; ShowNow ends it.
        if (inSeconds <= 0) ShowNow();
        else StartRepeating();
    } else if (inSeconds <= 0) {
        ShowNow();
    }
    mDesiredVisible = true;
}

void TaskProgressWindow::HideSoon()
{
    // A hide that comes while a show is pending turns that request round and keeps its start time,
    // so a short task may never bring the window up.
    if (!mChangePending) {
        mChangePending = true;
        mRequestTime = NowSeconds();
    }
    mDesiredVisible = false;
}

void TaskProgressWindow::ShowNow()
{
    // When the preference hides the window nothing is shown, but the request is still closed, so
    // that SpendTime does not try again.
    if (!HiddenByPreference()) {
        StopRepeating();
        CheckButtons();
        Show();
        ForceRefresh();
    }
    mChangePending = false;
    mDesiredVisible = true;
}

void TaskProgressWindow::ChangeDesiredState(bool inShow)
{
    // Acts only while the window is wanted, and leaves mDesiredVisible alone, so a window hidden
    // here can be brought back by a later call.
    if (!mDesiredVisible) return;
    if (inShow) Show();
    else Hide();
}

void TaskProgressWindow::SpendTime(const EventRecord&)
{
    if (mChangePending) {
        // One clock serves both directions: a show waits for mShowDelay, a hide for mHideTime.
        UInt32 waited = NowSeconds() - mRequestTime;
        if (mDesiredVisible) {
            if (waited >= mShowDelay) ShowNow();
        } else if (waited >= mHideTime) {
            StopRepeating();
            mChangePending = false;
            Hide();
        }
    }
    if (fBar != nullptr) fBar->DrawValueNow();
    std::string memory = MemoryInUseText(SMemoryManager::GetAllocatedMemory());
    // Compared as text, so the pane is set again only when the rounded figure changes.
    if (memory != mMemoryShown) {
        mMemoryShown = memory;
        SetPaneText(fBlockFree, memory);
    }
}

void TaskProgressWindow::ResetAndHide()
{
    // Turning the barber pole off asks the manager to hide the window, so the rest is left to that
    // request.
    if (mBarberPole) {
        SetBarberPole(false);
        return;
    }
    SetBar(0);
    SetTitle(GetQyntelMessage(kQyntelAnimationStrings, TaskManager::idlingMessage));
    SetTasksRemaining(mTasksRemaining);
    HideSoon();
}

void TaskProgressWindow::AttemptClose()
{
    // The current "don't show" flag is passed as the new "show" value, which flips the preference:
    // while the flag is false, closing passes false.
    if (gPrefsMgr != nullptr) gPrefsMgr->SetShowTasks(gPrefsMgr->fDontShowTaskWindow);
    Hide();
}

bool TaskProgressWindow::ContainsPoint(Point inGlobalWhere)
{
    if (!IsVisible()) return false;
    Rect bounds;
    GetGlobalBounds(bounds);
    return PtInRect(inGlobalWhere, &bounds);
}

void TaskProgressWindow::SetPosition()
{
    // The setting picks a corner or the centre; without preferences it is 0, which gives the
    // bottom left.
    SInt32 where = gPrefsMgr != nullptr
                       ? gPrefsMgr->GetPreferenceSource(QY_DefaultTaskWindowPosition)->QY_DefaultTaskWindowPosition
                       : 0;
    Rect bounds, offsets;
    GetGlobalBounds(bounds);
    GetStructureOffsets(offsets);
    // The screen that holds most of the window; the desktop region starts
    // below the menu bar.
    Rect screen = (**FindDominantDevice(bounds)).gdRect;
    SInt32 W = screen.right - screen.left, H = screen.bottom - screen.top, T = GetMBarHeight();
    // The size includes the frame around the contents, so that the title bar and borders stay on
    // the screen too.
    SInt32 w = RectWidth(bounds) + offsets.left + offsets.right;
    SInt32 h = RectHeight(bounds) + offsets.top + offsets.bottom;
    SInt32 left = 0, top = H - h;
    // On a screen of 1024 by 768, a framed window of 200 by 100 gets left 824 and top 668 in case
    // 1. The top positions start below the menu bar.
    switch (where) {
        case 1: left = W - w; top = H - h; break;
        case 2: left = W - w; top = T; break;
        case 3: left = 0; top = T; break;
        case 4: left = (W - w) / 2; top = (H - h) / 2; break;
        default: break;
    }
    // The position set is that of the contents, so the frame's left and top are added back; the
    // screen's own origin makes it right on a second screen. Point takes the vertical value first.
    DoSetPosition(Point{static_cast<SInt16>(screen.top + top + offsets.top),
                        static_cast<SInt16>(screen.left + left + offsets.left)});
}

// --- contents ---------------------------------------------------------------------------

void TaskProgressWindow::SetBar(float fraction)
{
    // The bar runs in thousandths, so 0.25 sets it to 250.
    if (fraction > 0) fBar->SetValue(static_cast<SInt32>(fraction * 1000.0f));
    CheckButtons();
    ForceRefresh();
}

void TaskProgressWindow::SetBarberPole(bool inOn)
{
    fBar->SetIndeterminateFlag(inOn, true);
    // The flag is cleared before the manager is called, so that a ResetAndHide coming back from it
    // takes the ordinary path and does not end up here again.
    mBarberPole = inOn;
    if (!inOn && gTaskManager != nullptr) gTaskManager->HideProgressWindow();
}

// Drops the flag alone, without asking for a hide; the next ResetAndHide then resets the contents
// itself.
void TaskProgressWindow::ShowProgress() { mBarberPole = false; }

void TaskProgressWindow::SetTitle(const std::string& inTitle)
{
    // A title refused here is not stored, so setting the same one later still takes effect.
    if (SAnimationCursor::sPreventNewCursors) return;
    // Cut before the comparison, so titles that differ only after 255 bytes count as the same and
    // cause no redraw.
    std::string title = inTitle.size() > 255 ? inTitle.substr(0, 255) : inTitle;
    if (title == mTitle) return;
    mTitle = title;
    SetPaneText(fTaskTitle, mTitle);
    ForceRefresh();
}

void TaskProgressWindow::SetTitle(const SString& inTitle)
{
    SetTitle(std::string(inTitle.Data(), static_cast<size_t>(inTitle.Length())));
}

std::string TaskProgressWindow::GetTitle() { return mTitle; }

void TaskProgressWindow::GetTitle(SString& outTitle) const
{
    outTitle = SString(mTitle.data(), static_cast<SInt32>(mTitle.size()));
}

void TaskProgressWindow::SetTasksRemaining(SInt32 inTasks)
{
    if (inTasks < 0) AssertionFailed("inTasks >= 0", kSourcePath, 204);
    // Stored even when drawing is held back below, so that ChangeTasksRemaining goes on from the
    // right number.
    mTasksRemaining = inTasks;
    if (SAnimationCursor::sPreventNewCursors) return;
    SetPaneText(mTaskCount, TaskCountText(inTasks));
    CheckButtons();
    ForceRefresh();
}

// The sum must not fall below zero: 3 with -1 gives 2, but 0 with -1 fails the check in
// SetTasksRemaining.
void TaskProgressWindow::ChangeTasksRemaining(SInt32 inDelta) { SetTasksRemaining(mTasksRemaining + inDelta); }

void TaskProgressWindow::CheckButtons()
{
    // Stop is also offered while an animation cursor is active without the manager being busy;
    // Pause needs a busy manager.
    bool busy = gTaskManager != nullptr && gTaskManager->fBusy;
    bool nested = SAnimationCursor::sCurAnimationCursor != nullptr;
    if (mStopButton != nullptr) (busy || nested) ? mStopButton->Enable() : mStopButton->Disable();
    if (mPauseButton != nullptr) busy ? mPauseButton->Enable() : mPauseButton->Disable();
}

void TaskProgressWindow::SetPauseMessage(bool inPaused)
{
    // The label is set only on a change, and mPauseTextShown records which of the two is showing.
    if (inPaused == mPauseTextShown || mPauseButton == nullptr) return;
    mPauseTextShown = inPaused;
    SetPaneText(mPauseButton, inPaused ? "Continue" : "Pause");
}

void TaskProgressWindow::ListenToMessage(MessageT inMessage, void*)
{
    if (gTaskManager == nullptr) return;
    // The manager's answer picks the label: true shows "Continue". Stop just sets the cancelled
    // state and leaves the window open.
    if (inMessage == 'Paus') SetPauseMessage(gTaskManager->PauseContinue());
    else if (inMessage == 'Stop') gTaskManager->SetCancelled(true);
}

void TaskProgressWindow::ForceRefresh()
{
    UInt32 now = UEventPump::Ticks();
    // The unsigned difference stays right when the tick counter wraps. A refresh skipped here is
    // made up for the bar by SpendTime.
    if (now - mLastDrawTick <= kMaximumTickRefresh) return;
    mLastDrawTick = now;
    if (fBar != nullptr) fBar->DrawValueNow();
    if (IsVisible()) UpdatePort();
}

// --- creation ---------------------------------------------------------------------------

TaskProgressWindow* CreateTaskProgressWindow(LApplication* inApp)
{
    // Registered once, before the layout is read, since its objects are built through registered
    // creators.
    if (URegistrar::FindCreator(TaskProgressWindow::class_ID) == nullptr) RegisterClass_(TaskProgressWindow);
    LWindow* window = LWindow::CreateWindow(TaskProgressWindow::kLayoutID, inApp);
    auto* progress = dynamic_cast<TaskProgressWindow*>(window);
    // A null result and a window of another class both end here; it is deleted before the throw so
    // that it does not leak.
    if (progress == nullptr) {
        delete window;
        Throw_(paramErr);
    }
    TaskProgressWindowService::Install(progress);
    return progress;
}
