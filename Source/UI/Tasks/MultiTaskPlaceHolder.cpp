#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"

#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/LayoutEditor/HTMLGeneration/SHtml.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Utilities/FPrinting.h"

#include <algorithm>
#include <vector>

namespace {

constexpr SInt16 kHtmlPagesFailedNotice = 37;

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
}

MultiTaskPlaceHolder::MultiTaskPlaceHolder(LStream* inStream)
    : LWindow(inStream), fWorkspace(nullptr), fPreferences(nullptr), fTitleIndex(0)
{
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
    job->fDeletesItself = true;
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

void MultiTaskPlaceHolder::DeleteJob()
{
    if (!fDeletesItself) {
        StopIdling();
        return;
    }
    for (auto& job : PlaceHolderJobs())
        if (job.get() == this) {
            std::unique_ptr<MultiTaskPlaceHolder> self(std::move(job));
            return;
        }
}

void MultiTaskPlaceHolder::MakeMovie(PicList* list, Rect rect)
{
    fMovieRect = rect;
    fMovieMode = true;
    SetPicList(list);
}

void MultiTaskPlaceHolder::MakePicListController(const LayoutInfoRec& layout, const SString& text,
                                                 const SString& text2)
{
    fControllerMode = true;
    fLayout = layout;
    fText = text;
    fText2 = text2;
}

void MultiTaskPlaceHolder::DestinationPrint(const LayoutInfoRec& layout, const SString& text, const SString& text2)
{
    fPrintMode = true;
    fLayout = layout;
    fText = text;
    fText2 = text2;
}

void MultiTaskPlaceHolder::SetHtmlObject(SHtml* page, SAttribValueSet* attributes)
{
    fHtml.reset(page);
    fHtmlAttributes.reset(attributes);
}

void MultiTaskPlaceHolder::SetPicList(PicList* list)
{
    if (HasEnded()) {
        delete list;
        return;
    }
    fMovieList.reset(list);
    fMovieAsked = true;
    if (list == nullptr || HasFailed()) {
        // Nothing to wait for: tasks queued for a list that was never handed over do nothing.
        KillProcessor(true);
        return;
    }
    EndIfDone();
}

void MultiTaskPlaceHolder::AllTasksFinished(bool cancelled)
{
    if (cancelled) {
        DiscardMovie();
        fHtml.reset();
        fHtmlAttributes.reset();
        EndWindow();
        return;
    }
    EndWindow();
    std::unique_ptr<PicList> list(std::move(fMovieList));
    if (fControllerMode) {
        if (!list) return;
        SPicListController* controller = SPicListController::New(fPreferences);
        controller->MakeWindow(list.release(), nullptr, fText, &fLayout, fWorkspace, fText2);
        fController = controller;
    } else if (fMovieMode) {
        fMovieList = std::move(list);
        FinishMovie();
    } else if (fHtml) {
        FinishHtml(std::move(list));
    } else if (fPrintMode) {
        FinishPrint(std::move(list));
    }
}

void MultiTaskPlaceHolder::FinishHtml(std::unique_ptr<PicList> list)
{
    std::unique_ptr<SHtml> page(std::move(fHtml));
    std::unique_ptr<SAttribValueSet> attributes(std::move(fHtmlAttributes));
    // A picture that could not be written is said so, and the page ends
    // without the batch's attributes.
    if (list) {
        if (const OSErr err = page->FormatPicList(*list)) {
            page->EndPage();
            page->NotifyFailure(kHtmlPagesFailedNotice, err);
            return;
        }
    }
    page->EndPage(attributes.get());
    // The page's bytes reach its file as it ends.
    if (page->GetPageError() != noErr) page->NotifyFailure(kHtmlPagesFailedNotice, page->GetPageError());
}

void MultiTaskPlaceHolder::DiscardMovie()
{
    WithdrawTasks();
    fMovieList.reset();
}
void MultiTaskPlaceHolder::FinishPrint(std::unique_ptr<PicList> list)
{
    if (!list || list->GetCount() == 0) return;
    PageLayout page;
    SString text = fText, text2 = fText2;
    FPrint::DefaultLayout(page, fPreferences, fWorkspace, text, text2);
    if ((fLayout.layoutFlags & kLayoutBatchHideHeader) != 0) page.headerHeight = 0;
    if ((fLayout.layoutFlags & kLayoutBatchHideFooter) != 0) page.footerHeight = 0;
    page.downFirst = (fLayout.layoutFlags & kLayoutPrintDown) != 0;
    // The body the batch options arranged the panels on, when they did.
    const bool continuous = fLayout.batchPanelsPerPage < 0;
    const SInt32 bodyWidth = continuous ? fLayout.singlePageBodyWidth : fLayout.batchBodyWidth;
    const SInt32 bodyHeight = continuous ? fLayout.singlePageBodyHeight : fLayout.batchBodyHeight;
    if (bodyWidth > 0 && bodyHeight > 0) {
        page.pageWidth = bodyWidth;
        page.pageHeight = bodyHeight;
    }
    // The arrangement as the batch options chose it: the print columns,
    // counted as columns (else rows) by the constant-columns bit.
    TileArrangement arrangement;
    arrangement.panels = fLayout.batchPanelsPerPage == 0 ? 1 : fLayout.batchPanelsPerPage;
    arrangement.dimension = std::max<SInt32>(1, fLayout.printColumns > 0 ? fLayout.printColumns : fLayout.defaultColumns);
    arrangement.fillAcross = arrangement.fillAcrossShown = (fLayout.layoutFlags & kLayoutSizeByColumns) != 0;
    arrangement.placement = fLayout.batchPanelArrangement;
    arrangement.spread = UInt8(std::clamp<SInt32>(fLayout.batchPanelJustification, 0, 4));
    long error = 0;
    FPrint job(fPreferences, &error);
    if (!job.HasSession()) return;
    // A negative count spreads each picture over the pages it covers.
    if (arrangement.panels < 0)
        job.PrintSeparatePagesContinuous(list.get(), arrangement, page);
    else
        job.PrintSeparatePages(list.get(), arrangement, page);
}

void MultiTaskPlaceHolder::FinishMovie()
{
    std::unique_ptr<PicList> list(std::move(fMovieList));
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
