// The job's window: title, the tasks still to run, the progress bar, a
// message or Stop.
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LProgressBar.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The failed checks of this window name its source as the design did.
const char* const kPlaceHolderSource = "Source/Data/Tasks/MultiTaskPlaceHolder";

// Builds a Pascal string, whose first byte is its length, so text beyond 255 bytes is cut: 300
// bytes leave 255. The pane must not be null.
void SetPlaceHolderPaneText(LPane* pane, const std::string& text)
{
    Str255 pascal;
    const size_t n = std::min<size_t>(text.size(), 255);
    pascal[0] = static_cast<unsigned char>(n);
    std::memcpy(pascal + 1, text.data(), n);
    pane->SetDescriptor(pascal);
}

}  // namespace

MultiTaskPlaceHolder* MultiTaskPlaceHolder::CreateMTPH(FWorkspace* workspace, GenericPreferences* preferences,
                                                       SInt16 titleIndex, const SString& name)
{
    // A pointer kept to an earlier job that has ended is dead after this, which is why callers
    // hold a MultiTaskJobRef.
    DeleteFinishedJobs();
    // The reanimator builds objects through registered creators, so the class must be registered
    // before the layout is read; later calls find it there.
    if (URegistrar::FindCreator(class_ID) == nullptr) RegisterClass_(MultiTaskPlaceHolder);
    // The window belongs under the application, whatever was in front.
    LCommander* formerDefault = LCommander::GetDefaultCommander();
    // The default commander is shared by the whole application, so each way out of the read below
    // puts the former one back before going on.
    LCommander::SetDefaultCommander(LApplication::GetApplication());
    LPane* made = nullptr;
    try {
        made = UReanimator::ReadObjects('PPob', kLayoutID);
    } catch (const LException& e) {
        LCommander::SetDefaultCommander(formerDefault);
        // A missing layout is reported as 'nilP', like a layout of the wrong class; other errors
        // pass through unchanged.
        if (e.GetErrorCode() == resNotFound) Throw_('nilP');
        throw;
    } catch (...) {
        LCommander::SetDefaultCommander(formerDefault);
        throw;
    }
    LCommander::SetDefaultCommander(formerDefault);
    // The cast gives null both for an empty result and for a layout whose top object is of another
    // class; deleting null is harmless.
    auto* job = dynamic_cast<MultiTaskPlaceHolder*>(made);
    if (job == nullptr) {
        delete made;
        Throw_('nilP');
    }
    // Adopted before the rest of the set-up, so that the registry already owns the job if a later
    // step throws.
    AdoptJob(job);
    job->fTitleIndex = titleIndex;
    job->fName = name;
    job->SetWorkspace(workspace);
    job->SetTitle(titleIndex, name);
    // With null preferences no copy is made and the job's pointer is null as well.
    if (preferences != nullptr) job->fPreferencesCopy = std::make_unique<GenericPreferences>(*preferences, true);
    job->SetPreferences(job->fPreferencesCopy.get());
    // Shown before drawing, since DrawNow passes over a window that is not visible.
    job->Show();
    job->DrawNow();
    return job;
}

void MultiTaskPlaceHolder::FinishCreateSelf()
{
    LWindow::FinishCreateSelf();
    // Set before UpdateTaskCount below, which does nothing for a job without a window.
    fHasWindow = true;
    // A pane that is missing or of another class gives null here; the methods that need it check
    // for it when they are called.
    fTitleCaption = dynamic_cast<LCaption*>(FindPaneByID('Titl'));
    fCountCaption = dynamic_cast<LCaption*>(FindPaneByID('Itm#'));
    fMessageCaption = dynamic_cast<LCaption*>(FindPaneByID('HMsg'));
    fBar = dynamic_cast<LProgressBar*>(FindPaneByID('PBar'));
    fStopButton = dynamic_cast<LStdButton*>(FindPaneByID('Stop'));
    if (fStopButton != nullptr) fStopButton->AddListener(this);
    UpdateTaskCount();
}

void MultiTaskPlaceHolder::SetTitle(SInt16 titleIndex, const SString& text)
{
    if (!fHasWindow) return;
    if (fTitleCaption == nullptr) AssertionFailed("title", kPlaceHolderSource, 181);
    std::string title = GetQyntelMessage(kQyntelAnimationStrings, titleIndex);
    if (!text.IsEmpty()) title.append(text.Data(), size_t(text.Length()));
    SetPlaceHolderPaneText(fTitleCaption, title);
    DrawNow();
}

void MultiTaskPlaceHolder::UpdateTaskCount()
{
    // A failed job is ending; its window has nothing more to say.
    if (!fHasWindow || HasFailed()) return;
    if (fCountCaption == nullptr) AssertionFailed("frameCount", kPlaceHolderSource, 258);
    if (fBar == nullptr) AssertionFailed("fBar", kPlaceHolderSource, 259);
    SetPlaceHolderPaneText(fCountCaption, std::to_string(PendingTasks()));
    fBar->Enable();
    const SInt32 total = TotalTasks();
    // The bar runs from 0 to 1000: with 8 tasks in all and 2 pending it stands at 6 * 1000 / 8 =
    // 750. No tasks gives 0 rather than a division by zero, and the 64-bit product keeps large
    // counts from overflowing.
    if (fExpected == -1) fBar->SetValue(total < 1 ? 0 : SInt32(SInt64(total - PendingTasks()) * 1000 / total));
    DrawNow();
}

void MultiTaskPlaceHolder::SetAccruing(SInt32 expected)
{
    // Zero is stored as -1, the value UpdateTaskCount tests before it moves the bar itself.
    fExpected = expected == 0 ? -1 : expected;
    if (!fHasWindow) return;
    if (fMessageCaption == nullptr) AssertionFailed("cap", kPlaceHolderSource, 208);
    if (fStopButton == nullptr) AssertionFailed("but", kPlaceHolderSource, 209);
    const bool announced = fExpected != -1;
    // A counted batch shows its message where Stop would be.
    if (announced) {
        fMessageCaption->Show();
        fMessageCaption->Enable();
        fStopButton->Hide();
        fStopButton->Disable();
    } else {
        fMessageCaption->Hide();
        fMessageCaption->Disable();
        fStopButton->Show();
        fStopButton->Enable();
    }
    // The bar starts again from 0 in both cases; without an announced count the next
    // UpdateTaskCount sets it from the tasks.
    SetAccrualBar(0);
}

void MultiTaskPlaceHolder::SetAccrualBar(SInt32 done)
{
    if (!fHasWindow) return;
    if (fBar == nullptr) AssertionFailed("fBar", kPlaceHolderSource, 226);
    fBar->Enable();
    // Without an announced count there is nothing to measure against.
    const SInt64 value = fExpected > 0 ? SInt64(done) * 1000 / fExpected : 0;
    // With 40 expected, 30 done gives 750; 50 done would give 1250 and is held at 1000.
    fBar->SetValue(SInt32(std::clamp<SInt64>(value, 0, 1000)));
    DrawNow();
}

void MultiTaskPlaceHolder::ListenToMessage(MessageT inMessage, void*)
{
    // Stop works once: a second press, or one after the job has ended, changes nothing.
    if (inMessage != 'Stop' || HasEnded() || fStopped) return;
    fStopped = true;
    // Marked failed before the tasks are withdrawn, so that UpdateTaskCount leaves the window
    // alone and EndWindow skips the Stop button.
    SetFailed();
    Hide();
    // Its queued tasks go unreported and a running one is killed; the job
    // ends at the next idle time, once nothing of it is running.
    KillProcessor(false);
}

// Closing takes the same path as the button and only hides the window, so the window object, which
// is the job itself, stays alive.
void MultiTaskPlaceHolder::AttemptClose() { ListenToMessage('Stop', nullptr); }

void MultiTaskPlaceHolder::EndWindow()
{
    if (!fHasWindow) return;
    // Only a job that did not fail needs its Stop button here.
    if (!HasFailed()) {
        if (fStopButton == nullptr) AssertionFailed("fStopButton", kPlaceHolderSource, 303);
        fStopButton->Disable();
    }
    Hide();
}

void MultiTaskPlaceHolder::DrawNow()
{
    // Paints at once instead of waiting for an update event, so progress shows even while the
    // caller keeps working.
    if (fHasWindow && IsVisible()) UpdatePort();
}
