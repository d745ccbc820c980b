#pragma once
// A batch-output job that collects pictures while tasks run: the drawers of
// its pictures count themselves in while their tasks are outstanding and
// out when they have drawn. When it goes, it tells them (202) so that none
// draws into a list that has gone. Its placeholder window comes with the
// batch output.
//
// A movie job queues one task per frame on itself (AddTask) and is handed
// the master list of frames (MakeMovie); once its last task has finished
// it turns the list into a movie and shows it in a movie window. A task
// that fails or is cancelled ends the job without a movie, and so do tasks
// that can no longer come (removed unreported with their executor): at
// idle time, with nothing of the job queued or running, it gives up.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LPeriodical.h"
#include "SClass/Strings/SString.h"
#include "Source/QYML/QYMLDrawer.h"
#include "Source/Tasks/TaskUtilities.h"

#include <memory>
#include <set>

class FWorkspace;
class GenericPreferences;
class PicList;
class SMovie;

class MultiTaskPlaceHolder : public QYMLDrawerJob, public TaskScheduler, public LPeriodical {
public:
    MultiTaskPlaceHolder(FWorkspace* workspace, GenericPreferences* preferences, SInt16 titleIndex,
                         const SString& name);
    // Withdraws the job's queued tasks and discards an unfinished movie list.
    ~MultiTaskPlaceHolder() override;
    MultiTaskPlaceHolder(const MultiTaskPlaceHolder&) = delete;
    MultiTaskPlaceHolder& operator=(const MultiTaskPlaceHolder&) = delete;

    // A job kept alive by the placeholder registry until its movie is made
    // (or it had none); finished jobs go at the next creation or at
    // DeleteFinishedJobs.
    static MultiTaskPlaceHolder* CreateMTPH(FWorkspace* workspace, GenericPreferences* preferences,
                                            SInt16 titleIndex, const SString& name);
    static void DeleteFinishedJobs();
    // Deletes every job the registry holds, finished or not.
    static void DeleteAllJobs();
    static bool IsLiveJob(const MultiTaskPlaceHolder* job);

    void IncrementTasks() override { ++fPending; }
    void DecrementTasks(UInt8 cancelled) override;
    LBroadcaster& JobBroadcaster() override { return fBroadcaster; }

    // Queues one task of the job with the job as its scheduler, and counts it.
    void AddTask(SInt16 titleIndex, UInt32 priority, TaskExecutor* executor, TaskInput& input);
    void TaskFinished(TaskOutput& output) override;
    // Idle time: the lost-task check.
    void SpendTime(const EventRecord& event) override;

    // The master list (the job's from now on; null: no movie) and rectangle
    // of a movie made when the last task has finished.
    void MakeMovie(PicList* list, Rect rect);
    // Withdraws the queued tasks and deletes the movie list, if any.
    void DiscardMovie();

    SInt32 PendingTasks() const { return fPending; }
    SInt32 CancelledTasks() const { return fCancelled; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    GenericPreferences* GetPreferences() const { return fPreferences; }
    const SString& GetName() const { return fName; }
    SInt16 GetTitleIndex() const { return fTitleIndex; }
    PicList* GetMovieList() const { return fMovieList.get(); }
    Rect GetMovieRect() const { return fMovieRect; }
    // True once the job has nothing left to do.
    bool IsFinished() const { return fFinished; }
    // A task of the job failed or was cancelled: the job makes no movie.
    bool HasFailed() const { return fFailed; }
    // The movie made (null when none was made); once it is shown, its
    // window owns it and the pointer is good only while that window is open.
    SMovie* GetMovie() const { return fMovie; }
    // The folder (directory number) the movie's temporary file goes to;
    // the private temporary folder unless set.
    void SetMovieFolder(SInt32 dirID) { fMovieFolder = dirID; }
    // Whether the finished movie opens in a movie window (the default).
    void SetShowMovie(bool show) { fShowMovie = show; }

private:
    void FinishMovie();
    void Fail();

    FWorkspace* fWorkspace;
    GenericPreferences* fPreferences;
    SInt16 fTitleIndex;
    SString fName;
    SInt32 fPending = 0;
    SInt32 fCancelled = 0;
    std::unique_ptr<PicList> fMovieList;
    Rect fMovieRect{0, 0, 0, 0};
    bool fMovieAsked = false;
    bool fFinished = false;
    bool fFailed = false;
    bool fShowMovie = true;
    SInt32 fMovieFolder = 0;
    SMovie* fMovie = nullptr;
    bool fOwnsMovie = false;
    // The codes of the tasks queued here, to withdraw them, and how many
    // of them are outstanding.
    std::set<UInt32> fTaskCodes;
    SInt32 fQueuedHere = 0;
    // Last: it tells the drawers while the rest of the job still exists.
    LBroadcaster fBroadcaster;
};
