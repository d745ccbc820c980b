// Batch output of the layout editor: a layout produced over the values of
// its iteration attribute, one panel per value, into a new layout, the batch
// output window, printed pages or HTML pages.
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/SRecListWindow/SEditListView.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/LayoutEditor/FLayout/FBatchOptionDlog.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Documents/LayoutEditor/HTMLGeneration/SHtml.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/Documents/Workspace/FValueList.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// MakeLayoutLoop throws this code when the person stops a batch from the progress cursor.
// MakeLayout compares against it and stays silent, while any other error code brings up the
// failure notice.
constexpr SInt32 kUserStoppedBatch = 12047;
constexpr SInt16 kEmptyLayoutNotice = 93;
constexpr SInt16 kBatchFailedNotice = 94;
constexpr SInt16 kGroupGoneNotice = 208;
constexpr SInt16 kCurrentGroupEmptyNotice = 209;
constexpr SInt16 kGroupEmptyNotice = 210;
constexpr SInt16 kInefficientBatchConfirm = 61;
constexpr SInt16 kBuildingLayoutTitle = 5;
constexpr SInt16 kAssemblingTitle = 65;
// The comparison with this limit is strict: a new layout of 8 panels is made at once, and one of 9
// asks first.
constexpr SInt32 kManyPanels = 8;
constexpr UInt32 kAppendPicture = 0x7FFFFFFF;
// Usage counters of batches: by destination, then by kind of iteration.
constexpr SInt32 kUsageBatchNewLayout = 57;
constexpr SInt32 kUsageBatchView = 58;
constexpr SInt32 kUsageBatchPrint = 59;
constexpr SInt32 kUsageBatchHTML = 60;
constexpr SInt32 kUsageBatchEveryNth = 61;
constexpr SInt32 kUsageBatchOther = 62;
constexpr SInt32 kUsageBatchKeyword = 63;
const char* const kLayoutsGenerated = "Layouts generated";
const Rect kPanelListBounds = {0, 0, 500, 500};

bool BatchIsEveryNth(const SString& attribute) { return attribute.IsEqualCaseless(SString(kLayoutIterateByNth)); }

// An iteration by every nth also passes this test, since its name is neither empty nor "Sample".
// Callers therefore combine it with BatchIsEveryNth when they mean a real attribute.
bool BatchIsKeyword(const SString& attribute)
{
    return !attribute.IsEmpty() && !attribute.IsEqualCaseless(SString("Sample"));
}

void BatchUsage(SInt32 counter) { TaskApplicationService::Get().AddUsage(counter, 1); }

// "Building Layout: attribute = value…"
SString BatchProgressTitle(const SString& attribute, const SString& value)
{
    // The title text may end in spaces. They are stripped first so that exactly one space stands
    // before the attribute.
    SString title(SAnimationCursor::TaskTitle(kBuildingLayoutTitle).c_str());
    while (title.Length() > 0 && title.Data()[title.Length() - 1] == ' ') title.Delete(title.Length() - 1, 1);
    title.Append(" ");
    title.Append(attribute);
    title.Append(" = ");
    title.Append(value);
    title.Append('\xC9');   // the ellipsis in Mac Roman
    return title;
}

// A stored layout opened as a stream of its items; the record keeps its
// own handle.
std::unique_ptr<FLayoutStream> OpenBatchStream(Handle data, FLayoutView* view, FWorkspace* workspace)
{
    // HandToHand replaces the handle in its argument by a duplicate, so it works on the local
    // variable and the caller's handle stays as it was.
    Handle copy = data;
    if (copy == nullptr || HandToHand(&copy) != noErr || copy == nullptr) ThrowMemError();
    try {
        return std::make_unique<FLayoutStream>(copy, view, workspace, 0, 0);
    } catch (...) {
        // If no stream came into being, nobody else owns the duplicate, so it is given back here
        // before the error goes on.
        DisposeHandle(copy);
        throw;
    }
}

// Counts one piece of work of a batch job while the panels are made. On
// every path the count is given back; a path that ended by an error stops
// the job, so that its window goes.
class StBatchJobPiece {
public:
    // The job is kept as a reference that can turn null, not as a bare pointer, because the job
    // may go away while the panels are being made. A null job is allowed and counts nothing.
    explicit StBatchJobPiece(MultiTaskPlaceHolder* job) : fJob(job)
    {
        if (job != nullptr) job->IncrementTasks();
    }
    // The argument is the number of failures: 0 after Finished, otherwise 1. Nothing may escape
    // from here, because the destructor also runs while an exception unwinds, and a second one
    // would end the program.
    ~StBatchJobPiece()
    {
        try {
            if (MultiTaskPlaceHolder* job = fJob.Get()) job->DecrementTasks(fFinished ? 0 : 1);
        } catch (...) {
        }
    }
    StBatchJobPiece(const StBatchJobPiece&) = delete;
    StBatchJobPiece& operator=(const StBatchJobPiece&) = delete;
    // Call this as the last step, after the pictures have been handed to the job. An early return
    // or an exception before it leaves the piece counted as failed.
    void Finished() { fFinished = true; }

private:
    MultiTaskJobRef fJob;
    bool fFinished = false;
};

// Sets a value for a scope and puts the old one back.
template <class T>
class StBatchValue {
public:
    // The old value is copied in the initializer list, before the body overwrites the place. The
    // place is held by reference and must outlive this object.
    StBatchValue(T& place, T value) : fPlace(place), fSaved(place) { place = value; }
    ~StBatchValue() { fPlace = fSaved; }
    StBatchValue(const StBatchValue&) = delete;
    StBatchValue& operator=(const StBatchValue&) = delete;

private:
    T& fPlace;
    T fSaved;
};

// Switches relinking off while panels are inserted. The former setting is put back, not simply
// true, so a view that had it off keeps it off.
class StBatchRelink {
public:
    explicit StBatchRelink(FLayoutView* view) : fView(view), fSaved(view->GetRelinkOnIteration())
    {
        view->SetRelinkOnIteration(false);
    }
    ~StBatchRelink() { fView->SetRelinkOnIteration(fSaved); }
    StBatchRelink(const StBatchRelink&) = delete;
    StBatchRelink& operator=(const StBatchRelink&) = delete;

private:
    FLayoutView* fView;
    bool fSaved;
};

// Holds the view at another magnification for a scope. Saved gives the former one, which
// MakeFramePic needs to tell its items whether the view was really at 100 %.
class StBatchMagnification {
public:
    StBatchMagnification(FLayoutView* view, float m) : fView(view), fSaved(view->GetMagnification())
    {
        view->SetMagnification(m);
    }
    ~StBatchMagnification() { fView->SetMagnification(fSaved); }
    StBatchMagnification(const StBatchMagnification&) = delete;
    StBatchMagnification& operator=(const StBatchMagnification&) = delete;
    float Saved() const { return fSaved; }

private:
    FLayoutView* fView;
    float fSaved;
};

// Lasts as long as the program runs. It is set before the question is asked, so whichever button
// is chosen, later large batches go straight to the new layout.
bool sInefficientBatchConfirmed = false;

// The editor's iteration texts and the number of values they give over the
// group (the current one for an empty name); groupFound tells whether the
// group exists.
SInt32 CountBatchValues(FLayoutEditor& editor, const SString& group, SString& attribute, SString& discriminator,
                        bool* groupFound = nullptr, FValueList* out = nullptr)
{
    // Both texts are results: whatever the caller had in them is overwritten by the editor's
    // present iteration settings, so those must be set before this call.
    editor.GetIterationAttribute(attribute);
    editor.GetDiscriminator(discriminator);
    FValueList own;
    // Callers that need only the number leave out the list, and a scratch list is used. The loops
    // pass their own and then step through exactly the values counted here.
    FValueList& values = out != nullptr ? *out : own;
    // A missing group and an empty one can both give a count of 0. The result is kept apart so
    // that MakeLayout can choose the right notice.
    const bool found = values.AddValueForSampleGroup(editor.GetWorkspace(), attribute, discriminator, group);
    if (groupFound != nullptr) *groupFound = found;
    return values.GetCount();
}

}  // namespace

// ---- the command --------------------------------------------------------------------------------

void FLayoutEditor::DoIt() { DoIt('DoIt'); }

void FLayoutEditor::DoIt(SInt32 command)
{
    SRecListDocument::DoIt();
    // The rows are collected before any work starts, because making a new layout changes which row
    // is selected, and testing the selection during the loop would then follow the wrong rows.
    std::vector<SInt32> rows;
    for (SInt32 row = 0; row < CountVisibleElements(); ++row)
        if (TestSelected(row)) rows.push_back(row);
    try {
        for (SInt32 row : rows) {
            // The page being edited is written back first, since GetRecord then fills the record
            // buffer with another row.
            UpdateRecord(false);
            GetRecord(row);
            // Rows without a payload, or with one at most 16 bytes larger than an empty layout,
            // are passed over without a notice. MakeLayout still checks the item count of the
            // rest.
            if (fRecordBuffer.payload == nullptr ||
                SInt32(fRecordBuffer.payloadLength) <= FLayoutStream::SizeOfEmptyLayout() + 16)
                continue;
            // While the options dialog is up the editor window goes off duty and
            // writes the page back, which replaces the record buffer's handles:
            // the batch works on a copy of its own.
            DataListElement source = fRecordBuffer;
            // The struct copy still shares its handles with the record buffer. Only the payload is
            // duplicated below, so this handle is cleared instead of being left to point at
            // something that may be replaced.
            source.milestones = nullptr;
            if (HandToHand(&source.payload) != noErr || source.payload == nullptr) ThrowMemError();
            // Disposes the duplicated payload at the end of each pass, also when MakeLayout
            // throws. MakeLayout must therefore not keep the handle; its stream works on a further
            // duplicate.
            struct StSourceCopy {
                Handle h;
                ~StSourceCopy() { DisposeHandle(h); }
            } keep{source.payload};
            MakeLayout(&source, command);
        }
    } catch (const LException&) {
        // The batch that failed has told the person; the others wait.
    }
    for (SRecListWindow* window : {GetEditorWindow(), GetListWindow()})
        if (window != nullptr && window->IsVisible()) window->Refresh();
}

// Settles the settings, counts the values and only then picks a destination. Command 13 uses the
// record without asking; for any other command the dialog's report type replaces the command that
// came in.
void FLayoutEditor::MakeLayout(DataListElement* element, SInt32 command)
{
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr && element != nullptr, "view");
    std::unique_ptr<FLayoutStream> stream = OpenBatchStream(element->payload, view, fWorkspace);
    if (view->GetPreferences() != nullptr) stream->CopyPreferencesFrom(*view->GetPreferences(), true);
    LayoutInfoRec record;
    stream->GetLayoutInfo(record);
    if (stream->GetCount() == 0) {
        Notify(kEmptyLayoutNotice, "");
        return;
    }
    GenericPreferences* viewPrefs = view->GetPreferences();
    // The output kind and the three panel numbers come from the view's preferences, or the factory
    // settings, and override what the stored layout holds. The remaining fields stay as the stream
    // gave them.
    record.reportType = OSType(PreferenceOrFactory(viewPrefs, LE_DefaultBatchOutput).LE_DefaultBatchOutput);
    const LayoutInfoRec& defaults = PreferenceOrFactory(viewPrefs, LE_DefaultViewInformation).LE_DefaultViewInformation;
    record.batchPanelsPerPage = defaults.batchPanelsPerPage;
    record.defaultColumns = defaults.defaultColumns;
    record.printColumns = defaults.printColumns;

    const SString sourceName(element->name);
    bool goOn = true;
    if (command != 13) {
        goOn = AskBatchLayout(sourceName, &record);
        command = SInt32(record.reportType);
    }
    // Read after the dialog, which may have changed the group in the record.
    const SString groupName = record.GetGroupName();
    SString attribute, discriminator;
    bool groupFound = false;
    const SInt32 valueCount = CountBatchValues(*this, groupName, attribute, discriminator, &groupFound);
    // Counted even when the dialog was cancelled, which is why the test of goOn comes later. Every
    // nth with a discriminator of "1" goes to the other counter, as does an empty attribute or
    // "Sample".
    if (BatchIsEveryNth(attribute) && !discriminator.IsEqual(SString("1")))
        BatchUsage(kUsageBatchEveryNth);
    else if (BatchIsKeyword(attribute) && !BatchIsEveryNth(attribute))
        BatchUsage(kUsageBatchKeyword);
    else
        BatchUsage(kUsageBatchOther);
    if (!goOn) return;

    if (valueCount == 0) {
        // Three cases: the group does not exist, a named group exists but gives no values, or the
        // name is empty and the current group gives none.
        Notify(!groupFound ? kGroupGoneNotice : !groupName.IsEmpty() ? kGroupEmptyNotice : kCurrentGroupEmptyNotice,
               "");
        return;
    }
    // Reached only with an accepted dialog and at least one value, so a cancelled or empty batch
    // leaves the saved settings alone. They are stored under the source's name, not the output's.
    if ((record.layoutFlags & kLayoutSaveSettings) != 0) SetState(sourceName, record);
    const SString outputName = record.GetLayoutName();

    // Applies only to a new layout. Declining turns the batch into a tiled preview, and the report
    // type is changed along with the command because the output methods receive the record, not
    // the command.
    if (command == 'Layo' && valueCount > kManyPanels && !sInefficientBatchConfirmed) {
        sInefficientBatchConfirmed = true;
        if (!ConfirmButtonNames(kInefficientBatchConfirm, "New Layout", "Preview", 0)) {
            command = 'Tile';
            record.reportType = 'Tile';
        }
    }
    // This path works from the element's stored bytes instead of the stream. It returns before the
    // interceptor below is set up, and BatchLayoutLoop sets its own while inserting.
    if (command == 'Layo') {
        BatchedLayout(record, element);
        return;
    }

    StEventInterceptor restricted(1);
    try {
        switch (command) {
        case 13:
        case 'SciB': OutputOneFrame(*stream, command); break;
        case 'Html': MakeHTMLLayout(*stream, sourceName, outputName, record); break;
        // The three view kinds share one method. The record passed along still carries the report
        // type that tells them apart.
        case 'Moov':
        case 'Tile':
        case 'View': OutputToView(*stream, sourceName, outputName, record); break;
        case 'Prin': OutputToPrint(*stream, sourceName, outputName, record); break;
        default: break;
        }
        view->Refresh();
        TaskApplicationService::Get().IncrementStatistic(kLayoutsGenerated, 1);
    } catch (const LException& e) {
        // A stop by the person needs no message, since they asked for it. Other failures are
        // reported here and go no further, so the next selected row is still tried.
        if (e.GetErrorCode() != kUserStoppedBatch) Notify(kBatchFailedNotice, "");
    }
}

// Returns false only when the dialog is cancelled, and then the record has not been changed.
// Otherwise the record leaves with its final settings and an output name within the length limit.
bool FLayoutEditor::AskBatchLayout(const SString& name, LayoutInfoRec* record)
{
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr && record != nullptr, "view");
    SString attribute, discriminator;
    const SInt32 valueCount = CountBatchValues(*this, record->GetGroupName(), attribute, discriminator);

    const bool hidden = (record->layoutFlags & kLayoutAskForSettings) != 0;
    // Shown unless exactly one of the two says otherwise.
    if (OptionKeyDown() == hidden) {
        // Stays null when placeholders are forced or the page gives no picture, and the dialog is
        // then opened without a preview. It is declared ahead of the dialog because the dialog
        // gets only a bare pointer.
        std::unique_ptr<PicList> preview;
        if (!GetForcePlaceholders()) {
            if (Pic* page = view->MakePictFromObjects(false, true)) {
                const Rect bounds = page->BoundingRect(false);
                preview = std::make_unique<PicList>(bounds, "ABL");
                preview->AddPic(page, bounds, kAppendPicture);
            }
        }
        // One panel is as large as the page's objects at 100 %.
        FBatchOptionDlog dialog(this, view, name, record, valueCount, view->GetGraphicSize(), preview.get());
        if (!dialog.DlogLoop()) return false;
        dialog.Extract(record);
    }
    // Done whether or not the dialog was shown. The length is cut after EnsureUnique because
    // making a name unique may lengthen it.
    SString outputName = record->GetLayoutName();
    EnsureUnique(outputName, false);
    if (outputName.Length() > kLayoutNameMax) outputName.Delete(kLayoutNameMax, outputName.Length() - kLayoutNameMax);
    record->SetLayoutName(outputName);
    return true;
}

// ---- panels as pictures -------------------------------------------------------------------------

void FLayoutEditor::MakeLayoutLoop(FLayoutStream& stream, PicList* pictures, MultiTaskPlaceHolder* job,
                                   LayoutInfoRec record)
{
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr, "view");
    // Ticks and drawing can let the job disappear during the loop, so later uses ask this
    // reference again instead of trusting the pointer.
    MultiTaskJobRef jobRef(job);
    // Must stand before the iteration attribute is changed: it keeps the editor's own settings and
    // restores them on every way out, including the throw after a stop.
    StIterationInfoSaver saved(this);
    SetIterationAttribute(record.GetIterator());
    SString group = record.GetGroupName();
    SString attribute, discriminator;
    // The values are made once: the loop steps through them.
    FValueList values;
    const SInt32 n = CountBatchValues(*this, group, attribute, discriminator, nullptr, &values);

    StPreventViewUpdates noUpdates(view, false);
    StBatchValue<UInt8> generating(fGeneratingOutput, 1);
    SAnimationCursor cursor(128, 95, 5, 5, false);
    ResetPanelNumber();
    ResetIterationValue();
    if (job != nullptr) job->SetAccruing(n);
    StBatchValue<SString> batchGroup(fBatchGroupName, group);

    SInt32 done = 0;
    // Lives outside the loop so that all steps share it; -1 means that no step has been made yet.
    SInt32 hint = -1;
    // Never more panels than values, whatever the page does with a value.
    while (done < n && StepIterationValue(values, hint)) {
        SString value;
        GetIterationValue(value);
        cursor.SetTitle(BatchProgressTitle(attribute, value));
        if (MultiTaskPlaceHolder* live = jobRef.Get()) {
            live->SetTitle(kAssemblingTitle, value);
            live->SetAccrualBar(done);
        }
        // Raised before the panel is drawn, so items that show the panel number see that of the
        // panel being made.
        ++fPanelNumber;
        if (pictures != nullptr) {
            std::unique_ptr<PicList> panel(MakeFramePic(stream, jobRef.Get()));
            if (panel) {
                panel->SetTitle(value);
                // Fetched in its own statement because the order of evaluating arguments is not
                // fixed: within the call below, release might already have emptied the pointer.
                const Rect bounds = panel->BoundingRect(false);
                pictures->AddPic(panel.release(), bounds, kAppendPicture);
            }
        }
        ++done;
        // The fraction counts finished panels: after the first of 4 it is 0.25, after the last
        // 1.0. A true result means the person asked to stop.
        if (cursor.DoTick(n > 0 ? float(done) / float(n) : 1.0f)) {
            // The job is stopped before the throw. The callers' StBatchJobPiece then finds either
            // a live job or none, and copes with both.
            if (MultiTaskPlaceHolder* live = jobRef.Get()) live->KillProcessor(true);
            Throw_(kUserStoppedBatch);
        }
    }
    if (MultiTaskPlaceHolder* live = jobRef.Get()) live->SetAccruing(-1);
}

// Draws the page for the present iteration value as one grouped list, with a picture for each
// item. The caller owns the result.
PicList* FLayoutEditor::MakeFramePic(FLayoutStream& stream, MultiTaskPlaceHolder* job)
{
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr, "view");
    // Panels are made at 100 % whatever the view shows, and the guard restores the view's
    // magnification even if an item fails to draw.
    StBatchMagnification unmagnified(view, 1.0f);
    auto frame = std::make_unique<PicList>(kPanelListBounds, "Frame List");
    frame->SetGrouped(true);
    ObDraw* item = nullptr;
    // A pass of its own, ahead of the drawing: the iteration value has moved on since the last
    // panel, and no item should be drawn while another still holds samples of the former value.
    stream.Reset();
    while (stream.NextItem(item))
        if (item != nullptr) item->ClearSampleListCache();
    stream.Reset();
    while (stream.NextItem(item)) {
        if (item == nullptr) continue;
        const bool selected = item->GetSelect();
        // Drawn unselected so that the selection does not affect the output. The former state is
        // put back on both the normal and the failing path, as these are the items of a stream
        // used again for the next panel.
        item->Select(false);
        Rect bounds = item->GetBounds();
        std::unique_ptr<PicList> picture;
        try {
            picture.reset(item->MakePicture(bounds, job, unmagnified.Saved() != 1.0f));
        } catch (...) {
            item->Select(selected);
            throw;
        }
        item->Select(selected);
        // An item that gives no picture is left out, and the rest of the panel is still made.
        if (picture) frame->AddPic(picture.release(), bounds, kAppendPicture);
        SAnimationCursor::AnyTick();
    }
    stream.Reset();
    // Comes after the last item, because MakeLayoutLoop reads this rectangle to place the panel in
    // the list of all panels.
    frame->SetBoundingRect(false);
    return frame.release();
}

namespace {

// The panels of every value into a batch job, which then opens the batch
// output window with them or prints them once their graphs are drawn.
void BatchThroughJob(FLayoutEditor& editor, FLayoutStream& stream, const SString& sourceName,
                     const SString& outputName, LayoutInfoRec& record, bool print)
{
    FWorkspace* workspace = editor.GetWorkspace();
    auto pictures = std::make_unique<PicList>(kPanelListBounds, "View List");
    MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(workspace, &stream, kBuildingLayoutTitle, outputName);
    MultiTaskJobRef jobRef(job);
    // Counted before the first panel is made, so that a graph finishing early cannot bring the
    // job's count to zero while later panels are still being added.
    StBatchJobPiece piece(job);
    editor.MakeLayoutLoop(stream, pictures.get(), job, record);
    MultiTaskPlaceHolder* live = jobRef.Get();
    // The job went away during the loop, so there is nobody to give the panels to; the unique
    // pointer frees them.
    if (live == nullptr) return;
    live->SetTitle(kBuildingLayoutTitle, outputName);
    SString group;
    if (FGroup* current = FValueList::FindIterationGroup(workspace, SString())) current->GetName(group);
    if (print) {
        live->DestinationPrint(record, sourceName, group);
    } else {
        pictures->SetListTiled(true);
        live->MakePicListController(record, sourceName, group);
    }
    // The destination is set above before the job gets the pictures. From here the job owns them,
    // and only then is the piece marked as finished.
    live->SetPicList(pictures.release());
    piece.Finished();
}

}  // namespace

void FLayoutEditor::OutputToView(FLayoutStream& stream, const SString& sourceName, const SString& outputName,
                                 LayoutInfoRec& record)
{
    BatchUsage(kUsageBatchView);
    BatchThroughJob(*this, stream, sourceName, outputName, record, false);
}

void FLayoutEditor::OutputToPrint(FLayoutStream& stream, const SString& sourceName, const SString& outputName,
                                  LayoutInfoRec& record)
{
    BatchUsage(kUsageBatchPrint);
    BatchThroughJob(*this, stream, sourceName, outputName, record, true);
}

void FLayoutEditor::MakeHTMLLayout(FLayoutStream& stream, const SString& sourceName, const SString& outputName,
                                   LayoutInfoRec& record)
{
    BatchUsage(kUsageBatchHTML);
    auto html = std::make_unique<SHtml>();
    // A new folder named after the output, in the folder the person chooses.
    SString folderName = record.GetLayoutName();
    const OSErr made = html->GetTargetDirectory(&folderName);
    // This result ends the batch quietly, without a notice. Other errors are thrown, and
    // MakeLayout reports them.
    if (made == -1) return;
    if (made != noErr) Throw_(made);

    SString workspaceName;
    if (fWorkspace != nullptr) fWorkspace->GetDescriptor(workspaceName);
    SString title(workspaceName);
    title.Append(" - ");
    title.Append(outputName);
    // A page that cannot be started is said so (the caller's notice), never passed over.
    // An SString holds no terminator: the page takes C strings.
    const std::string titleText(title.Data(), size_t(title.Length()));
    const std::string outputText(outputName.Data(), size_t(outputName.Length()));
    const std::string workspaceText(workspaceName.Data(), size_t(workspaceName.Length()));
    const OSErr started = html->StartPage(titleText.c_str(), outputText.c_str(), workspaceText.c_str());
    if (started != noErr) Throw_(started);
    // StartPage can return no error and still leave no open page. That is turned into an error
    // here, before any panel is made for a page that cannot take it.
    if (!html->IsPageOpen()) Throw_(dupFNErr);

    // MakeLayoutLoop resets and steps the iteration value, so the present one is kept and set
    // again at the end, whether or not the job is still there.
    SString savedValue;
    GetIterationValue(savedValue);
    auto pictures = std::make_unique<PicList>(kPanelListBounds, "HTML List");
    MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(fWorkspace, &stream, kBuildingLayoutTitle, sourceName);
    MultiTaskJobRef jobRef(job);
    StBatchJobPiece piece(job);
    MakeLayoutLoop(stream, pictures.get(), job, record);
    MultiTaskPlaceHolder* live = jobRef.Get();
    if (live != nullptr) {
        live->SetTitle(kBuildingLayoutTitle, outputName);
        auto attributes = std::make_unique<SAttribValueSet>();
        SString version, date;
        GetAppVersionString(version);
        GetDateAndTimeStr(date, 0);
        // The temporary string supplies the terminator that SString lacks, and it lives until the
        // call has returned.
        attributes->AddAttribute("layout", std::string(outputName.Data(), size_t(outputName.Length())).c_str());
        attributes->AddAttribute("workspace", std::string(workspaceName.Data(), size_t(workspaceName.Length())).c_str());
        attributes->AddAttribute("version", std::string(version.Data(), size_t(version.Length())).c_str());
        attributes->AddAttribute("date", std::string(date.Data(), size_t(date.Length())).c_str());
        // The job takes over the page and its attributes. If the job has gone, this is skipped and
        // the unique pointers free the page and pictures instead.
        live->SetHtmlObject(html.release(), attributes.release());
        live->SetPicList(pictures.release());
        piece.Finished();
    }
    SetIterationValue(savedValue);
}

// Writes one table row whose contents are the markup of the stream's items in their order. The
// stream is reset before and after, so the next reader starts at the first item.
void FLayoutEditor::MakeRowMarkup(FLayoutStream& stream, SHtml* html)
{
    AssertMsg_(html != nullptr, "htmlObject");
    if (html == nullptr) return;
    const char* open = "<tr>\r";
    html->AddBytes(open, long(std::strlen(open)));
    ObDraw* item = nullptr;
    stream.Reset();
    while (stream.NextItem(item))
        if (item != nullptr) item->GetMarkup(html);
    stream.Reset();
    const char* close = "</tr>\r";
    html->AddBytes(close, long(std::strlen(close)));
}

// ---- a new layout of all panels -----------------------------------------------------------------

void FLayoutEditor::BatchedLayout(LayoutInfoRec record, DataListElement* source)
{
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr && source != nullptr, "view");
    BatchUsage(kUsageBatchNewLayout);
    SString attribute, discriminator;
    // Both are read before AddRecord makes the new layout current, since they describe the source.
    GetIterationAttribute(attribute);
    GetDiscriminator(discriminator);
    const bool everyNth = BatchIsEveryNth(attribute);
    const SInt32 n = FValueList::EveryNthCount(discriminator);
    if (!everyNth && BatchIsKeyword(attribute)) {
        // The new layout shows fixed samples: what told them apart becomes
        // what their replacements must share.
        SString quoted;
        // Each plus sign in the attribute is doubled so that a single one can serve as the
        // separator. Attribute "A+B" with discriminator "x" becomes "A++B+x".
        for (SInt32 i = 0; i < attribute.Length(); ++i) {
            if (attribute.Data()[i] == '+') quoted.Append('+');
            quoted.Append(attribute.Data()[i]);
        }
        if (!discriminator.IsEmpty()) {
            quoted.Append('+');
            quoted.Append(discriminator);
        }
        discriminator = quoted;
    }

    // The source's stored layout, kept while the duplicate becomes current.
    Handle data = source->payload;
    AssertMsg_(data != nullptr && SInt32(source->payloadLength) == SInt32(GetHandleSize(data)),
               "size == element->payloadLength");
    if (HandToHand(&data) != noErr || data == nullptr) ThrowMemError();
    struct StBatchHandle {
        Handle h;
        ~StBatchHandle() { DisposeHandle(h); }
    } keep{data};

    // Taken from the source's view, before the new record becomes current.
    float m = view->GetMagnification();
    const SInt16 rowsBefore = GetNRecords();
    AddRecord(false, 0);
    // If no row was added, the steps that rename the row are skipped, and only the current record
    // and the name field get the name.
    const bool added = GetNRecords() > rowsBefore;
    // Each limit passed halves the magnification, to fit more panels in the window. Starting at
    // 100 %, 2 columns give 50 %, 4 give 25 %, and 8 give 12.5 %, which the conversion to whole
    // percent cuts to 12.
    for (SInt32 limit : {1, 3, 7})
        if (record.defaultColumns > limit) m /= 2;
    SInt32 percent = SInt32(m * 100.0f);
    ChangeMagnification('SetM', &percent);

    SString name = record.GetLayoutName();
    if (name.Length() > kLayoutNameMax) name.Delete(kLayoutNameMax, name.Length() - kLayoutNameMax);
    if (added) {
        // The new row takes the name as well: storing the page looks its row
        // up by name, and a row left under the old name would keep a handle
        // the store gives up.
        EnsureUnique(name, true);
        SetSelectedName(name);
        const SInt32 named = FirstSelectedRow();
        // Read back from the list, so that the record gets exactly the name its row carries.
        if (named >= 0) name = GetNthName(named);
    }
    SetCurRecordName(name);
    if (SRecListWindow* window = GetEditorWindow())
        if (LPane* field = window->FindPaneByID(kNameFieldPane)) field->SetDescriptor(name.PStr());
    if ((record.layoutFlags & kLayoutBatchable) != 0) view->SetBatchResult(true);
    SetDirty(true);

    // Measured before the page is emptied. Its right and bottom edges become the distance between
    // neighbouring panels.
    const Rect page = view->GetBoundingRect();
    view->DeleteAllDrawObjects();
    SInt32 count = 0;
    BatchLayoutLoop(data, record, page.right, page.bottom, count);

    if (everyNth) {
        SetIterationAttribute(SString(kLayoutIterateByNth));
        SString panels;
        // The new layout must advance past everything it already shows: 4 panels with an n of 3
        // give a step of 12.
        panels.Append(count * n);
        SetDiscriminator(panels);
    } else {
        // BatchLayoutLoop has already restored the iteration settings when it returned, so the new
        // layout's own are set only now, and before UpdateRecord stores the page.
        SetIterationAttribute(SString());
        SetDiscriminator(discriminator);
    }
    UpdateRecord(false);
    view->Refresh();
}

// Inserts the stored items once for each value, each time shifted to the next cell of a grid. The
// count is handed back even when it is 0, and then nothing is inserted.
void FLayoutEditor::BatchLayoutLoop(Handle data, LayoutInfoRec record, SInt16 width, SInt16 height, SInt32& count)
{
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr, "view");
    StIterationInfoSaver saved(this);
    SetIterationAttribute(record.GetIterator());
    SetDiscriminator(record.GetDiscriminator());
    SString group = record.GetGroupName();
    SString attribute, discriminator;
    FValueList values;
    count = CountBatchValues(*this, group, attribute, discriminator, nullptr, &values);
    if (count == 0) return;

    // At least 1, because the grid calculation divides by it.
    const SInt32 lines = std::max<SInt32>(record.defaultColumns, 1);
    const bool byColumns = (record.layoutFlags & kLayoutSizeByColumns) != 0;
    // The setting fixes one side of the grid and the other is rounded up. With 10 values and a
    // setting of 3, sizing by columns gives 3 columns and 4 rows; otherwise it gives 3 rows and 4
    // columns.
    const SInt32 columns = byColumns ? lines : (count + lines - 1) / lines;
    const SInt32 rows = byColumns ? (count + lines - 1) / lines : lines;
    const bool across = (record.layoutFlags & kLayoutTileAcross) != 0;

    {
        // These guards sit in a block of their own so that updates are allowed again before the
        // Refresh that follows it.
        StPreventViewUpdates noUpdates(view, false);
        StBatchRelink noRelink(view);
        StEventInterceptor restricted(1);
        SAnimationCursor cursor(128, 95, 5, 5, false);
        ResetPanelNumber();
        ResetIterationValue();
        StForcePlaceHolder placeholders(this);
        StBatchValue<SString> batchGroup(fBatchGroupName, group);
        SInt32 hint = -1;
        for (SInt32 i = 0; i < count && StepIterationValue(values, hint); ++i) {
            SString value;
            GetIterationValue(value);
            cursor.SetTitle(BatchProgressTitle(attribute, value));
            // With 4 columns and 3 rows, panel 5 (counted from 0) lands in column 1, row 1 when
            // tiling across, and in column 1, row 2 when tiling down.
            const SInt32 dx = across ? width * (i % columns) : width * (i / rows);
            const SInt32 dy = across ? height * (i / columns) : height * (i % rows);
            ++fPanelNumber;
            // Offsets are 16 bits wide. A page 800 wide reaches 32800 at column 41, which would
            // wrap to a negative offset; clamping holds it at 32767.
            view->InsertItemsOffset(data, SInt16(std::clamp<SInt32>(dx, -32767, 32767)),
                                    SInt16(std::clamp<SInt32>(dy, -32767, 32767)), false);
            // A stop here ends the loop without throwing, so the panels inserted so far stay and
            // BatchedLayout goes on to store the layout.
            if (cursor.DoTick(float(i + 1) / float(count))) break;
        }
    }
    view->Refresh();
}
