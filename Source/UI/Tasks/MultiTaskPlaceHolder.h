#pragma once
// A batch-output job that collects pictures while tasks run: a counting job
// (MultiTaskProcessor) whose drawers count themselves in while their tasks
// are outstanding and out when they have drawn. When it goes, it tells them
// (202) so that none draws into a list that has gone.
//
// Made by CreateMTPH, the job is also its own window: the job's title, the
// tasks still to run, a progress bar and Stop. Stop withdraws the job's
// tasks; the job then ends as cancelled at the next idle time. The window
// is hidden once the job has ended and goes with the job. A job made with
// the plain constructor has no window (a counting job for drawers).
//
// A movie job queues one task per frame on itself (AddTask) and is handed
// the master list of frames (MakeMovie); once its last task has finished
// it turns the list into a movie and shows it in a movie window. A task
// that fails or is cancelled ends the job without a movie, and so do tasks
// that can no longer come (removed unreported with their executor): at
// idle time, with nothing of the job queued or running, it gives up.
//
// Other batches hand the job their output the same way: a controller
// (MakePicListController), an HTML page (SetHtmlObject) or a print-out
// (DestinationPrint), then the list of pictures (SetPicList), which the job
// owns from then on. Once the list is handed over and no task is
// outstanding, the first output that applies is produced: controller,
// movie, HTML page, print-out.
//
// A job made by CreateMTPH deletes itself at the idle time after it has
// ended; callers and drawers keep a MultiTaskJobRef, never the pointer.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"
#include "Source/Data/Tasks/MultiTaskProcessor.h"

#include <memory>

class FWorkspace;
class GenericPreferences;
class LCaption;
class LProgressBar;
class LStdButton;
class PicList;
class SAttribValueSet;
class SHtml;
class SMovie;
class SPicListController;

class MultiTaskPlaceHolder : public MultiTaskProcessor, public LWindow, public LListener {
public:
    enum { class_ID = 'MTPH' };
    enum { kLayoutID = 902 };

    // A job without a window, belonging to whoever made it.
    MultiTaskPlaceHolder(FWorkspace* workspace, GenericPreferences* preferences, SInt16 titleIndex,
                         const SString& name);
    // The job's window from its layout (CreateMTPH sets the rest).
    explicit MultiTaskPlaceHolder(LStream* inStream);
    // Withdraws the job's queued tasks and discards an unfinished movie list.
    ~MultiTaskPlaceHolder() override;
    MultiTaskPlaceHolder(const MultiTaskPlaceHolder&) = delete;
    MultiTaskPlaceHolder& operator=(const MultiTaskPlaceHolder&) = delete;

    // A job kept alive by the placeholder registry until its movie is made
    // (or it had none); finished jobs go at the next creation or at
    // DeleteFinishedJobs. Builds, titles, shows and draws the job's window
    // (a missing layout throws 'nilP').
    static MultiTaskPlaceHolder* CreateMTPH(FWorkspace* workspace, GenericPreferences* preferences,
                                            SInt16 titleIndex, const SString& name);
    static void DeleteFinishedJobs();
    // Deletes every job the registry holds, finished or not.
    static void DeleteAllJobs();
    static bool IsLiveJob(const MultiTaskPlaceHolder* job);

    // The master list (the job's from now on; null: no movie) and rectangle
    // of a movie made when the last task has finished.
    void MakeMovie(PicList* list, Rect rect);
    // Withdraws the queued tasks and deletes the movie list, if any.
    void DiscardMovie();

    // ---- other outputs: choose one, then hand over the list
    // The finished batch goes to a new picture-list controller.
    void MakePicListController(const LayoutInfoRec& layout, const SString& text, const SString& text2);
    // The finished batch is printed on the layout's batch settings.
    void DestinationPrint(const LayoutInfoRec& layout, const SString& text, const SString& text2);
    // The finished batch is written into the page, which is then ended with
    // the attributes; both are the job's from now on.
    void SetHtmlObject(SHtml* page, SAttribValueSet* attributes);
    // Hands over the pictures (the job's from now on; null: no output).
    void SetPicList(PicList* list);
    // The controller made at the end (null before or without one); the
    // controller lives on after the job.
    SPicListController* GetController() const { return fController; }

    FWorkspace* GetWorkspace() const { return fWorkspace; }
    GenericPreferences* GetPreferences() const override { return fPreferences; }
    const SString& GetName() const { return fName; }
    SInt16 GetTitleIndex() const { return fTitleIndex; }
    PicList* GetMovieList() const { return fMovieList.get(); }
    Rect GetMovieRect() const { return fMovieRect; }
    // True once the job has nothing left to do.
    bool IsFinished() const { return HasEnded(); }
    // The movie made (null when none was made); once it is shown, its
    // window owns it and the pointer is good only while that window is open.
    SMovie* GetMovie() const { return fMovie; }
    // The folder (directory number) the movie's temporary file goes to;
    // the private temporary folder unless set.
    void SetMovieFolder(SInt32 dirID) { fMovieFolder = dirID; }
    // Whether the finished movie opens in a movie window (the default).
    void SetShowMovie(bool show) { fShowMovie = show; }

    // ---- the window
    // Title entry titleIndex of the task titles followed by text.
    void SetTitle(SInt16 titleIndex, const SString& text);
    // The frame count and, unless a count was announced, the bar.
    void UpdateTaskCount() override;
    // Announces how many items are expected (0: none): the bar then follows
    // SetAccrualBar and a message takes Stop's place.
    void SetAccruing(SInt32 expected);
    void SetAccrualBar(SInt32 done);
    // 'Stop': hides the window and withdraws the job's tasks.
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // Closing the window stops the job; the registry still owns it.
    void AttemptClose() override;
    void SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }
    void SetPreferences(GenericPreferences* preferences) { fPreferences = preferences; }
    SInt32 ExpectedCount() const { return fExpected; }
    // Stop was pressed (or the window closed).
    bool WasStopped() const { return fStopped; }
    bool HasWindow() const { return fHasWindow; }

protected:
    void FinishCreateSelf() override;
    // The list handed over and nothing outstanding: the output; cancelled,
    // the pictures and the page go unused.
    void AllTasksFinished(bool cancelled) override;
    // The job waits for its list as well as for its tasks.
    bool ReadyToEnd() const override { return fMovieAsked; }
    // Its maker may lay out the batch under idle time before queuing.
    bool GivesUpWithoutTasks() const override { return false; }
    // The registry lets go of a job made by CreateMTPH; a windowless one is
    // its maker's.
    void DeleteJob() override;

private:
    // The registry takes a job made by CreateMTPH.
    static void AdoptJob(MultiTaskPlaceHolder* job);
    void FinishMovie();
    void FinishHtml(std::unique_ptr<PicList> list);
    void FinishPrint(std::unique_ptr<PicList> list);
    // The job has ended: its window goes off screen.
    void EndWindow();
    void DrawNow();

    FWorkspace* fWorkspace;
    GenericPreferences* fPreferences;
    SInt16 fTitleIndex;
    SString fName;
    SInt32 fExpected = -1;
    bool fStopped = false;
    bool fHasWindow = false;
    LCaption* fTitleCaption = nullptr;
    LCaption* fCountCaption = nullptr;
    LCaption* fMessageCaption = nullptr;
    LProgressBar* fBar = nullptr;
    LStdButton* fStopButton = nullptr;
    std::unique_ptr<PicList> fMovieList;
    Rect fMovieRect{0, 0, 0, 0};
    bool fMovieAsked = false;   // the list is handed over (any output)
    bool fMovieMode = false;
    bool fControllerMode = false;
    bool fPrintMode = false;
    LayoutInfoRec fLayout{};
    SString fText;
    SString fText2;
    std::unique_ptr<SHtml> fHtml;
    std::unique_ptr<SAttribValueSet> fHtmlAttributes;
    SPicListController* fController = nullptr;
    // Made by CreateMTPH: the job deletes itself once it has ended.
    bool fDeletesItself = false;
    bool fShowMovie = true;
    SInt32 fMovieFolder = 0;
    SMovie* fMovie = nullptr;
    bool fOwnsMovie = false;
    // CreateMTPH's copy of the preferences it was given: the job outlives
    // the caller's set.
    std::unique_ptr<GenericPreferences> fPreferencesCopy;
};

// A checked reference to a batch job: null once that job has gone, even when
// another job now lives at the same address.
class MultiTaskJobRef {
public:
    MultiTaskJobRef() = default;
    explicit MultiTaskJobRef(MultiTaskPlaceHolder* job) : fRef(job) {}
    MultiTaskPlaceHolder* Get() const { return static_cast<MultiTaskPlaceHolder*>(fRef.Get()); }

private:
    MultiTaskProcessor::Ref fRef;
};
