#include "Source/Tasks/MultiTaskPlaceHolder.h"

#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Tasks/TaskManager.h"

#include <algorithm>
#include <vector>

namespace {

// The jobs made by CreateMTPH; they outlive the code that made them. Never
// destroyed at exit: a job's lists reach registries that may be gone by then.
std::vector<std::unique_ptr<MultiTaskPlaceHolder>>& PlaceHolderJobs()
{
    static auto* jobs = new std::vector<std::unique_ptr<MultiTaskPlaceHolder>>;
    return *jobs;
}

}  // namespace

MultiTaskPlaceHolder::MultiTaskPlaceHolder(FWorkspace* workspace, GenericPreferences* preferences,
                                           SInt16 titleIndex, const SString& name)
    : fWorkspace(workspace), fPreferences(preferences), fTitleIndex(titleIndex), fName(name)
{
    // Its maker owns a windowless job, never a commander above it.
    SetSuperCommander(nullptr);
    StartIdling();
}

MultiTaskPlaceHolder::MultiTaskPlaceHolder(LStream* inStream)
    : LWindow(inStream), fWorkspace(nullptr), fPreferences(nullptr), fTitleIndex(0)
{
    StartIdling();
}

MultiTaskPlaceHolder::~MultiTaskPlaceHolder()
{
    // The frame tasks must never draw into the lists that go here.
    DiscardMovie();
    if (fOwnsMovie) delete fMovie;
    // Deleted by its super-commander (the application going): the registry
    // must not delete it again.
    for (auto& job : PlaceHolderJobs())
        if (job.get() == this) (void)job.release();
    auto& jobs = PlaceHolderJobs();
    jobs.erase(std::remove(jobs.begin(), jobs.end(), nullptr), jobs.end());
}

void MultiTaskPlaceHolder::AdoptJob(MultiTaskPlaceHolder* job)
{
    PlaceHolderJobs().push_back(std::unique_ptr<MultiTaskPlaceHolder>(job));
}

void MultiTaskPlaceHolder::DeleteFinishedJobs()
{
    auto& jobs = PlaceHolderJobs();
    // Moved out first: a job's destructor may reach the registry again.
    std::vector<std::unique_ptr<MultiTaskPlaceHolder>> finished;
    for (auto& job : jobs)
        if (job->IsFinished()) finished.push_back(std::move(job));
    jobs.erase(std::remove(jobs.begin(), jobs.end(), nullptr), jobs.end());
}

void MultiTaskPlaceHolder::DeleteAllJobs()
{
    std::vector<std::unique_ptr<MultiTaskPlaceHolder>> all;
    all.swap(PlaceHolderJobs());
}

bool MultiTaskPlaceHolder::IsLiveJob(const MultiTaskPlaceHolder* job)
{
    const auto& jobs = PlaceHolderJobs();
    return std::any_of(jobs.begin(), jobs.end(), [job](const auto& j) { return j.get() == job; });
}

void MultiTaskPlaceHolder::IncrementTasks()
{
    ++fPending;
    ++fTotal;
    UpdateTaskCount();
}

void MultiTaskPlaceHolder::DecrementTasks(UInt8 cancelled)
{
    // A drawer that reports twice must not make the count negative.
    if (fPending > 0) --fPending;
    if (cancelled != 0) ++fCancelled;
    UpdateTaskCount();
}

void MultiTaskPlaceHolder::AddTask(SInt16 titleIndex, UInt32 priority, TaskExecutor* executor, TaskInput& input)
{
    if (fFailed || fFinished) {
        // Stopped while its frames were being laid out: nothing more is queued.
        if (input.data != nullptr) DisposeHandle(input.data);
        input.data = nullptr;
        return;
    }
    fTaskCodes.insert(input.code);
    ++fQueuedHere;
    IncrementTasks();
    NewTask(titleIndex, priority, executor, input, this, false);
}

void MultiTaskPlaceHolder::TaskFinished(TaskOutput& output)
{
    if (fFinished) return;
    if (fFailed || output.result != kTaskDone) {
        // A frame that failed or was stopped spoils the movie: no partial one.
        if (output.result == kTaskCancelled) ++fCancelled;
        Fail();
        return;
    }
    if (fQueuedHere > 0) --fQueuedHere;
    DecrementTasks(0);
    if (fPending == 0 && fMovieAsked) FinishMovie();
}

void MultiTaskPlaceHolder::Fail()
{
    fFailed = true;
    fFinished = true;
    StopIdling();
    DiscardMovie();
    EndWindow();
}

void MultiTaskPlaceHolder::SpendTime(const EventRecord&)
{
    if (fFinished) return;
    if (fStopped) {
        Fail();
        return;
    }
    // Only tasks queued here can be checked; drawers count in by themselves.
    if (fQueuedHere == 0 || gTaskManager == nullptr) return;
    if (gTaskManager->IsExecuting() || gTaskManager->CurrentTask() != nullptr) return;
    for (const TaskItem* item : gTaskManager->QueuedTasks())
        if (item->scheduler == this) return;
    Fail();
}

void MultiTaskPlaceHolder::MakeMovie(PicList* list, Rect rect)
{
    fMovieList.reset(list);
    fMovieRect = rect;
    fMovieAsked = true;
    if (list == nullptr || fFailed) {
        // Nothing to wait for: tasks queued for a list that was never handed over do nothing.
        DiscardMovie();
        fFinished = true;
        StopIdling();
        EndWindow();
        return;
    }
    if (fPending == 0) FinishMovie();
}

void MultiTaskPlaceHolder::DiscardMovie()
{
    if (gTaskManager != nullptr)
        for (UInt32 code : fTaskCodes) gTaskManager->RemoveTask(this, code);
    fTaskCodes.clear();
    fQueuedHere = 0;
    fPending = 0;
    fMovieList.reset();
}

void MultiTaskPlaceHolder::FinishMovie()
{
    fFinished = true;
    StopIdling();
    EndWindow();
    std::unique_ptr<PicList> list(std::move(fMovieList));
    fTaskCodes.clear();
    if (!list || list->GetCount() == 0) return;
    SInt32 folder = fMovieFolder;
    if (folder == 0) {
        SInt16 volume = 0;
        if (FindFolder(0, kTemporaryFolderType, true, &volume, &folder) != noErr) return;
    }
    // Movie frames start at (0, 0): frames laid out above or left of it
    // (a title strip) are moved in rather than cut off.
    const SInt16 dh = SInt16(fMovieRect.left < 0 ? -fMovieRect.left : 0);
    const SInt16 dv = SInt16(fMovieRect.top < 0 ? -fMovieRect.top : 0);
    if (dh != 0 || dv != 0) {
        Rect whole = fMovieRect;
        ::OffsetRect(&whole, dh, dv);
        auto moved = std::make_unique<PicList>(whole, "movie frames", 'PLst');
        for (SInt32 i = 1; i <= SInt32(list->GetCount()); ++i) {
            PicItem* item = list->GetItem(i);
            Rect r = item->BoundingRect(false);
            ::OffsetRect(&r, dh, dv);
            auto frame = std::make_unique<Pic>("movie frame");
            {
                StPicOpen open(frame.get(), r);
                Rect where = r;
                item->Draw(&where);
            }
            moved->AddPic(frame.release(), r, 0x7FFFFFFF);
        }
        list = std::move(moved);
    }
    auto movie = std::make_unique<SMovie>(*list, folder);
    if (movie->GetMovie() == nullptr) return;   // SMovie has told the user
    if (!fName.IsEmpty()) movie->SetDescriptor(fName);
    fMovie = movie.get();
    if (fShowMovie) {
        try {
            Rect bounds = movie->GetBounds();
            movie->Display(bounds, false, false);
            movie.release();   // the movie window's now
            return;
        } catch (...) {
            // No window: the job keeps the movie.
        }
    }
    fOwnsMovie = true;
    movie.release();
}
