#include "Tests/Support/DataServiceDoubles.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/StDialogHandler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

// ---- prepared answers -----------------------------------------------------------------------

namespace {

// Guards Queues(). Both are function-local statics first reached from a queue's constructor, so
// they exist before the first queue is finished and are destroyed after any static double that
// holds one.
std::mutex& QueuesMutex()
{
    static std::mutex m;
    return m;
}

// The addresses of the live queues, not owned. Touch it only while holding QueuesMutex().
std::vector<PreparedAnswersBase*>& Queues()
{
    static std::vector<PreparedAnswersBase*> queues;
    return queues;
}

bool& UnusedAnswersAllowed()
{
    static bool allowed = false;
    return allowed;
}

}  // namespace

PreparedAnswersBase::PreparedAnswersBase(const char* name) : fName(name)
{
    std::lock_guard<std::mutex> lock(QueuesMutex());
    Queues().push_back(this);
}

// A copy is a separate queue at its own address, so it registers itself instead of sharing the
// original's entry. This matters for the temporaries made by a Reset() of the form *this = X().
PreparedAnswersBase::PreparedAnswersBase(const PreparedAnswersBase& other)
    : fAllowUnused(other.fAllowUnused), fName(other.fName)
{
    std::lock_guard<std::mutex> lock(QueuesMutex());
    Queues().push_back(this);
}

// Both sides are already registered under their own addresses, so assignment copies the settings
// and leaves the registry alone. Registering here would enter the same queue twice.
PreparedAnswersBase& PreparedAnswersBase::operator=(const PreparedAnswersBase& other)
{
    fAllowUnused = other.fAllowUnused;
    fName = other.fName;
    return *this;
}

// Without this the registry would keep a dangling pointer, which All() would hand to the next
// count or reset.
PreparedAnswersBase::~PreparedAnswersBase()
{
    std::lock_guard<std::mutex> lock(QueuesMutex());
    auto& queues = Queues();
    queues.erase(std::remove(queues.begin(), queues.end(), this), queues.end());
}

// Returns a snapshot, so callers walk it without holding the lock. The pointers are good only
// while the queues live; a queue destroyed during the walk would leave a dangling entry.
std::vector<PreparedAnswersBase*> PreparedAnswersBase::All()
{
    std::lock_guard<std::mutex> lock(QueuesMutex());
    return Queues();
}

// ADD_FAILURE marks the test as failed but does not leave the function, so Take() can go on to
// return its fallback value. With an empty detail the message ends after "prepared answer",
// without a colon.
void PreparedAnswersBase::FailUnprepared(const std::string& detail) const
{
    ADD_FAILURE() << fName << ": asked without a prepared answer" << (detail.empty() ? "" : ": ") << detail;
}

// Stays in force until ResetServiceDoubles() switches it off.
void AllowUnusedAnswers() { UnusedAnswersAllowed() = true; }

// Two paths left in a file dialog's queue give "FileDialogDouble.answerPaths: 2 unused". A copied
// queue keeps its name, so a copy and its original can each add a line with the same name. Call
// this before ResetServiceDoubles(), which empties the queues.
std::vector<std::string> UnusedPreparedAnswers()
{
    std::vector<std::string> out;
    if (UnusedAnswersAllowed()) return out;
    for (const PreparedAnswersBase* q : PreparedAnswersBase::All())
        if (q->Unused() != 0 && !q->UnusedAllowed())
            out.push_back(std::string(q->Name()) + ": " + std::to_string(q->Unused()) + " unused");
    // The framework's dialog answers are not in the queue registry, so they are counted apart.
    // AllowUnused() on a queue has no effect on them; only AllowUnusedAnswers() silences this
    // line.
    if (const SInt32 n = StDialogHandler::CountPreparedAnswers(); n != 0)
        out.push_back("StDialogHandler: " + std::to_string(n) + " unused");
    return out;
}

// Both vectors grow together, so texts[i] and files[i] describe the same check.
void FailedCheckRecorder::ReportFailedCheck(const char* expression, const char* file, SInt32)
{
    texts.push_back(expression);
    files.push_back(AssertionFileName(file));
}

IFailedCheckService::Choice FailedCheckDouble::ReportFailedCheck(const std::string& expression,
                                                                 const std::string& file,
                                                                 int32_t line)
{
    reports.push_back({expression, file, line});
    return answer;
}

// Like the other accessors here, this builds its double at first use and returns the same object
// from then on. Services can therefore keep its address, and state carries over until a reset.
FailedCheckDouble& TheFailedCheckDouble()
{
    static FailedCheckDouble sDouble;
    return sDouble;
}

// The && stops early: when the notice offers no box, a prepared tick stays in the queue and later
// counts as unused.
bool NotificationDouble::ShowNotice(const std::string& message, const std::string& helpPage,
                                    bool mayRemember)
{
    notices.push_back({message, helpPage, mayRemember});
    return mayRemember && rememberAnswers.TakeOrDefault();
}

MessageDialogResult NotificationDouble::RunMessageDialog(const MessageDialogRequest& request)
{
    // Recorded before the number of answers is looked at, so a confirmation with this layout lands
    // here as well as in confirmations.
    if (request.layout == 2005) longNotices.push_back(request.message);
    // With one answer or none there is nothing to choose, so the base class handles the request
    // and no prepared answer is taken from confirmAnswers here.
    if (request.answers.size() <= 1) return INotificationService::RunMessageDialog(request);
    confirmations.push_back(request);
    MessageDialogResult result;
    result.answer = confirmAnswers.Take("confirmation: " + request.message);
    // As in ShowNotice, a tick is used up only when the request has the box.
    result.remember = request.mayRemember && rememberAnswers.TakeOrDefault();
    return result;
}

void NotificationDouble::ShowAlert(int16_t alertID) { alerts.push_back(alertID); }

// Clear() on a queue also withdraws its AllowUnused(), so that permission does not reach the next
// test.
void NotificationDouble::Reset()
{
    notices.clear();
    confirmations.clear();
    alerts.clear();
    longNotices.clear();
    rememberAnswers.Clear();
    confirmAnswers.Clear();
}

NotificationDouble& TheNotificationDouble()
{
    static NotificationDouble sDouble;
    return sDouble;
}

void ProgressDouble::SetTitle(const std::string& t)
{
    title = t;
    titles.push_back(t);
}

bool ProgressDouble::DoTick(float fraction, bool moveBar, bool)
{
    ticks.push_back({fraction, moveBar});
    // Runs after the tick is recorded and before the answer is taken, so the callback can see this
    // tick in ticks and can push a Stop that takes effect on this very tick.
    if (onTick) onTick();
    return stopAnswers.TakeOrDefault();
}

void ProgressDouble::Reset()
{
    ticks.clear();
    titles.clear();
    stopAnswers.Clear();
    onTick = nullptr;
    title.clear();
    shown = hidden = 0;
    runningTasks = 0;
}

ProgressDouble& TheProgressDouble()
{
    static ProgressDouble sDouble;
    return sDouble;
}

// Any non-empty path counts as accepted, whatever FSPathMakeFSSpec returns, unlike the folder and
// open questions, which also need noErr. On a cancel outSpec is left untouched.
bool FileDialogDouble::AskSaveFile(const std::string& defaultName, FSSpec& outSpec)
{
    asked.push_back(defaultName);
    const std::string path = answerPaths.Take("save dialog offering " + defaultName);
    if (path.empty())
        return false;
    FSPathMakeFSSpec(path, &outSpec);
    return true;
}

// Shares the asked and answerPaths lists with the save and open questions, so a test must push
// paths in the order in which the code asks, across all three.
bool FileDialogDouble::AskChooseFolder(const std::string& title, const std::string&, FSSpec& outFolder)
{
    asked.push_back(title);
    const std::string path = answerPaths.Take("folder chooser titled " + title);
    if (path.empty())
        return false;
    return FSPathMakeFSSpec(path, &outFolder) == noErr;
}

bool FileDialogDouble::AskOpenFile(const std::string& title, const std::string& message,
                                   const std::vector<OSType>& types, FSSpec& outSpec)
{
    asked.push_back(title + "|" + message);
    openTypes.push_back(types);
    const std::string path = answerPaths.Take("open dialog titled " + title);
    if (path.empty())
        return false;
    return FSPathMakeFSSpec(path, &outSpec) == noErr;
}

// On a cancel outReplacing keeps the caller's value. If the chosen file exists but agreeToReplace
// is false, the call still returns true, with outReplacing false.
bool FileDialogDouble::AskSaveFileReplacing(const std::string& defaultName, FSSpec& outSpec, bool& outReplacing)
{
    if (!AskSaveFile(defaultName, outSpec)) return false;
    outReplacing = agreeToReplace && FSpExists(&outSpec);
    return true;
}

// Two prepared paths give two specs in the same order and true. An empty list empties outItems and
// returns false, which is the cancel.
bool FileDialogDouble::AskChooseItems(const FileChooserRequest& request, std::vector<FSSpec>& outItems)
{
    chooserRequests.push_back(request);
    const std::vector<std::string> paths = choices.Take("file chooser " + request.title);
    outItems.clear();
    for (const std::string& path : paths) {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        outItems.push_back(spec);
    }
    return !outItems.empty();
}

void FileDialogDouble::Reset()
{
    asked.clear();
    answerPaths.Clear();
    agreeToReplace = false;
    chooserRequests.clear();
    choices.Clear();
    openTypes.clear();
}

FileDialogDouble& TheFileDialogDouble()
{
    static FileDialogDouble sDouble;
    return sDouble;
}

// Copies the bytes, replacing earlier data of the same type. A zero or negative length stores an
// empty flavour that still exists: Has() and Fetch() then answer true.
void ClipboardDouble::Put(ResType type, const void* data, SInt32 length)
{
    const char* p = static_cast<const char*>(data);
    flavors[type].assign(p, p + (length > 0 ? length : 0));
}

// When the type is absent outData is left as it was, so callers must go by the result.
bool ClipboardDouble::Fetch(ResType type, std::string& outData)
{
    auto it = flavors.find(type);
    if (it == flavors.end())
        return false;
    outData = it->second;
    return true;
}

ClipboardDouble& TheClipboardDouble()
{
    static ClipboardDouble sDouble;
    return sDouble;
}

HeadlessEventPump& TheEventPumpDouble()
{
    static HeadlessEventPump sPump;
    return sPump;
}

void TaskProgressWindowDouble::SetTitle(const std::string& t)
{
    title = t;
    titles.push_back(t);
}

// The left and top edges belong to the window, the right and bottom ones do not. With left 20 and
// right 40, h = 20 and h = 39 hit and h = 40 misses. The default all-zero frame therefore contains
// no point.
bool TaskProgressWindowDouble::ContainsPoint(Point where)
{
    return where.h >= frame.left && where.h < frame.right && where.v >= frame.top &&
           where.v < frame.bottom;
}

void TaskProgressWindowDouble::Reset() { *this = TaskProgressWindowDouble(); }

TaskProgressWindowDouble& TheTaskProgressWindowDouble()
{
    static TaskProgressWindowDouble sDouble;
    return sDouble;
}

// The call is counted either way, but with a callback set no event is taken from the queue and
// processed does not grow. Without one, an event is recorded only when GetNextEvent reports one.
void TaskApplicationDouble::ProcessNextEvent()
{
    ++processCalls;
    if (onProcessNextEvent) {
        onProcessNextEvent();
        return;
    }
    EventRecord e;
    if (GetNextEvent(everyEvent, &e))
        processed.push_back(e);
}

// The callback runs in addition to the recording and after it, so it finds its own event last in
// dispatched.
void TaskApplicationDouble::DispatchEvent(const EventRecord& event)
{
    dispatched.push_back(event);
    if (onDispatch)
        onDispatch(event);
}

void TaskApplicationDouble::Reset()
{
    onProcessNextEvent = nullptr;
    onDispatch = nullptr;
    processed.clear();
    dispatched.clear();
    statistics.clear();
    usage.clear();
    processCalls = idleCalls = menuUpdates = 0;
    onDuty = false;
}

TaskApplicationDouble& TheTaskApplicationDouble()
{
    static TaskApplicationDouble sDouble;
    return sDouble;
}

// With nothing prepared the test fails and the answer is true, so the calculation under test is
// stopped and not left running.
bool CancelConfirmDouble::ConfirmStopCalculating()
{
    ++asked;
    return answers.Take();
}

CancelConfirmDouble& TheCancelConfirmDouble()
{
    static CancelConfirmDouble sDouble;
    return sDouble;
}

PopupMenuDouble& ThePopupMenuDouble()
{
    static PopupMenuDouble sDouble;
    return sDouble;
}

// Runs check on the proposed name and then on the typed one, as a dialog does on opening and after
// typing. Proposing "A" with "B" prepared gives proposals {"A"}, two entries in states, and name
// "B" if the second state has okayEnabled. A prepared nullopt adds only the first state.
bool NameQuestionDouble::AskForName(SInt16, SInt16, SString& name,
                                    const std::function<NameDialogState(const SString&)>& check)
{
    proposals.emplace_back(name.Data(), static_cast<size_t>(name.Length()));
    states.push_back(check(name));
    const std::optional<std::string> answer = names.Take(proposals.back());
    if (!answer)
        return false;
    const SString typed(answer->c_str());
    const NameDialogState state = check(typed);
    states.push_back(state);
    // A refused name returns before Assign, so the caller's name still holds the proposal.
    if (!state.okayEnabled)
        return false;
    name.Assign(typed);
    return true;
}

// A prepared empty string is an accepted empty answer; only nullopt cancels. The default answer is
// not used, so a test that wants it must push it.
bool NameQuestionDouble::Ask(const SString& prompt, const SString&, SString& answer)
{
    prompts.emplace_back(prompt.Data(), static_cast<size_t>(prompt.Length()));
    const std::optional<std::string> typed = answers.Take(prompts.back());
    if (!typed)
        return false;
    answer.Assign(typed->c_str());
    return true;
}

NameQuestionDouble& TheNameQuestionDouble()
{
    static NameQuestionDouble sDouble;
    return sDouble;
}

SampleInfoDouble& TheSampleInfoDouble()
{
    static SampleInfoDouble sDouble;
    return sDouble;
}

// Counts the call and keeps slots before any throw, so a test of the failure path can still check
// both.
void ReadCompensationDouble::PreCompensate(FSample*, MP_CompData&, SInt32 slots)
{
    ++prepared;
    slotsAsked = slots;
    if (failPrepare)
        Throw_(memFullErr);
}

// Replaces the list from an earlier call. The pointers are borrowed, so read linked only while the
// stream's parameters are alive.
bool ReadCompensationDouble::LinkParameters(FSample*, TSArray<GParameter*>& streamParms)
{
    linked.assign(streamParms.GetData(), streamParms.GetData() + streamParms.GetCount());
    return linkAnswer;
}

void ReadCompensationDouble::Reset()
{
    *this = ReadCompensationDouble();
}

SInt16 FCSRelocationDouble::AskFileSearchOption(FSample*, const SString& fileName,
                                                const SString& folderPath, bool volumeMissing)
{
    asked.push_back(Asked{std::string(fileName.Data(), static_cast<size_t>(fileName.Length())),
                          std::string(folderPath.Data(), static_cast<size_t>(folderPath.Length())),
                          volumeMissing});
    return choices.Take(asked.back().fileName);
}

// An empty path ends the test before FSPathMakeFSSpec runs, so a cancel leaves outSpec untouched.
// A path that cannot be turned into a spec also answers false.
bool FCSRelocationDouble::ChooseDataFile(FSample*, FSSpec& outSpec)
{
    ++browsed;
    const std::string path = files.Take();
    return !path.empty() && FSPathMakeFSSpec(path, &outSpec) == noErr;
}

// Assigning a fresh object restores the defaults written in the class. The member queues keep
// their addresses and stay registered, while those of the temporary register and leave again
// within this statement.
void FCSRelocationDouble::Reset() { *this = FCSRelocationDouble(); }

FCSRelocationDouble& TheFCSRelocationDouble()
{
    static FCSRelocationDouble d;
    return d;
}

ReadCompensationDouble& TheReadCompensationDouble()
{
    static ReadCompensationDouble d;
    return d;
}

// Copies the flags in both directions: one that is set in layout is also set in panes, even if the
// caller had it off. Other fields of panes are not touched.
void ExportDialogDouble::OpenExportDialog(ExportDialogPanes& panes)
{
    ++opens;
    panes.hasWindow = layout.hasWindow;
    panes.hasList = layout.hasList;
    panes.hasChoose = layout.hasChoose;
    panes.hasRows = layout.hasRows;
    panes.hasHeaderRow = layout.hasHeaderRow;
    panes.hasKeywords = layout.hasKeywords;
    panes.hasLineEnd = layout.hasLineEnd;
    panes.hasDelimiter = layout.hasDelimiter;
    panes.hasFormat = layout.hasFormat;
    panes.hasTextGroup = layout.hasTextGroup;
    panes.hasComp = layout.hasComp;
}

// The snapshot is taken before the step runs, so seen[0] shows the panes as the caller first
// passed them, and changes made by the first step can show up in seen[1] at the earliest. An
// unprepared call fails the test and answers kExportDialogCancel, which lets the caller's message
// loop end.
SInt32 ExportDialogDouble::NextExportMessage(ExportDialogPanes& panes)
{
    seen.push_back(panes);
    return steps.Take()(panes);
}

bool ExportDialogDouble::ChooseParentFolder(FSSpec& folder)
{
    const std::string path = folderAnswers.Take();
    return !path.empty() && FSPathMakeFSSpec(path, &folder) == noErr;
}

void ExportDialogDouble::Reset() { *this = ExportDialogDouble(); }

ExportDialogDouble& TheExportDialogDouble()
{
    static ExportDialogDouble d;
    return d;
}

// The prepared answer is a function: it may edit settings in place, and its result says whether
// the dialog was accepted.
bool ConcatenationDialogDouble::RunConcatenationDialog(FWorkspace*, TSArray<FSample*>& samples,
                                                       TSArray<FAnalysisNode*>&, ConcatenationSettings& settings)
{
    sampleCounts.push_back(samples.GetCount());
    return answers.Take()(settings);
}

bool ConcatenationDialogDouble::ChooseFolder(FSSpec& folder)
{
    const std::string path = folderAnswers.Take();
    return !path.empty() && FSPathMakeFSSpec(path, &folder) == noErr;
}

void ConcatenationDialogDouble::Reset() { *this = ConcatenationDialogDouble(); }

ConcatenationDialogDouble& TheConcatenationDialogDouble()
{
    static ConcatenationDialogDouble d;
    return d;
}

URLOpenDouble& TheURLOpenDouble()
{
    static URLOpenDouble sDouble;
    return sDouble;
}

// The drop is really delivered at the prepared point through DeliverDrop. If that fails, its own
// error code is replaced by userCanceledErr, so the caller sees the same result as for a drag let
// go nowhere.
OSErr DragTrackerDouble::Track(DragRef inDrag, const EventRecord&)
{
    ++tracked;
    const std::optional<Point> where = drops.Take();
    if (!where) return userCanceledErr;
    return DeliverDrop(inDrag, *where) == noErr ? noErr : static_cast<OSErr>(userCanceledErr);
}

// First records how the menu looks at this moment, then chooses. The last... fields describe only
// the latest pop-up, while shownItems grows with each one.
SInt16 MenuTrackerDouble::TrackPopUp(MenuRef inMenu, Point, SInt16 inPopUpItem)
{
    shownItems.push_back(inPopUpItem);
    lastTexts.clear();
    lastEnabled.clear();
    lastMarked.clear();
    // Looks the menu up by its ID and compares handles, so another menu installed under the same
    // ID does not count.
    lastInstalled = inMenu != nullptr && GetMenuHandle(GetMenuID(inMenu)) == inMenu;
    // Menu items count from 1 and the vectors from 0, so item i is at index i - 1. A null menu
    // gives n = 0 and leaves the lists empty.
    for (MenuItemIndex i = 1, n = inMenu != nullptr ? CountMenuItems(inMenu) : 0; i <= n; ++i) {
        MenuItemAttributes attributes = 0;
        GetMenuItemAttributes(inMenu, i, &attributes);
        Str255 text{};
        // A separator keeps its empty text but still gets an entry; skipping it would shift the
        // item numbers worked out below.
        if ((attributes & kMenuItemAttrSeparator) == 0) GetMenuItemText(inMenu, i, text);
        // Str255 is a Pascal string: text[0] holds the length and the characters start at text +
        // 1.
        lastTexts.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
        lastEnabled.push_back(IsMenuItemEnabled(inMenu, i));
        CharParameter mark = 0;
        GetItemMark(inMenu, static_cast<SInt16>(i), &mark);
        if (mark != 0) lastMarked.push_back(static_cast<SInt16>(i));
    }
    // Asks Unused() first, because Take() on an empty queue would fail a test that prepared only
    // item numbers.
    if (textAnswers.Unused() > 0) {
        const std::string text = textAnswers.Take();
        // With items "Copy", a separator and an enabled "Paste", the text "Paste" matches at index
        // 2 and answers 3. A disabled item of the same text is passed over in favour of a later
        // enabled one.
        for (size_t i = 0; i < lastTexts.size(); ++i)
            if (lastTexts[i] == text && lastEnabled[i]) return static_cast<SInt16>(i + 1);
        return 0;
    }
    // The number is returned as prepared, without checking that the item exists or is enabled.
    return answers.Take();
}

// Page setup and print share one queue, so answers must be pushed in the order the dialogs open.
// The settings argument is null here, so a function prepared for page setup must not use it.
bool PrintDialogDouble::PageSetup(PMPageFormat ioFormat)
{
    return answers.Take("page setup")(ioFormat, nullptr);
}

// The prepared function takes the format first and the settings second, the reverse of this
// method's parameters.
bool PrintDialogDouble::Print(PMPrintSettings ioSettings, PMPageFormat inFormat)
{
    return answers.Take("print")(inFormat, ioSettings);
}

// Showing cursors 1, 1, 2, 1 records changes as 1, 2, 1. shown and animated follow the latest call
// even when the cursor stays the same.
void CursorDisplayDouble::ShowCursor(ResIDT inCursorID, Boolean inAnimated)
{
    if (changes.empty() || changes.back() != inCursorID) changes.push_back(inCursorID);
    shown = inCursorID;
    animated = inAnimated;
}

DragTrackerDouble& TheDragTrackerDouble()
{
    static DragTrackerDouble sDouble;
    return sDouble;
}

MenuTrackerDouble& TheMenuTrackerDouble()
{
    static MenuTrackerDouble sDouble;
    return sDouble;
}

PrintDialogDouble& ThePrintDialogDouble()
{
    static PrintDialogDouble sDouble;
    return sDouble;
}


// A death test runs its statement in a child process, where the increment of calls is lost to the
// parent; the line on stderr is what the parent can match.
SInt32 EmergencySaveDouble::EmergencySave()
{
    ++calls;
    std::fprintf(stderr, "emergency save: %d\n", static_cast<int>(saved));
    return saved;
}

EmergencySaveDouble& TheEmergencySaveDouble()
{
    static EmergencySaveDouble d;
    return d;
}

namespace {

struct LayerDoubles {
    void (*install)();
    void (*reset)();
};

std::vector<LayerDoubles>& HigherLayerDoubles()
{
    static std::vector<LayerDoubles> layers;
    return layers;
}

}  // namespace

// Only stores the pair: the layer's doubles go in at the next InstallServiceDoubles(). Repeats are
// not filtered, so a pair added twice is also run twice.
void AddServiceDoubles(void (*install)(), void (*reset)())
{
    HigherLayerDoubles().push_back({install, reset});
}

// Services receive pointers to the static doubles, so installing again connects the same objects.
// It is no full reset: most of this layer's doubles keep their records and prepared answers.
void InstallServiceDoubles()
{
    EmergencySaveService::Install(&TheEmergencySaveDouble());
    URLOpenService::Install(&TheURLOpenDouble());
    DragTrackerService::Install(&TheDragTrackerDouble());
    MenuTrackerService::Install(&TheMenuTrackerDouble());
    PrintDialogService::Install(&ThePrintDialogDouble());
    ConcatenationDialogService::Install(&TheConcatenationDialogDouble());
    ExportDialogService::Install(&TheExportDialogDouble());
    FCSRelocationService::Install(&TheFCSRelocationDouble());
    ReadCompensationService::Install(&TheReadCompensationDouble());
    NameQuestionService::Install(&TheNameQuestionDouble());
    SampleInfoService::Install(&TheSampleInfoDouble());
    PopupMenuService::Install(&ThePopupMenuDouble());
    EventPumpService::Install(&TheEventPumpDouble());
    TaskProgressWindowService::Install(&TheTaskProgressWindowDouble());
    TaskApplicationService::Install(&TheTaskApplicationDouble());
    CancelConfirmService::Install(&TheCancelConfirmDouble());
    ClipboardService::Install(&TheClipboardDouble());
    FileDialogService::Install(&TheFileDialogDouble());
    NotificationService::Install(&TheNotificationDouble());
    ProgressService::Install(&TheProgressDouble());
    FailedCheckService::Install(&TheFailedCheckDouble());
    RemoteFilesService::Install(&TheRemoteFilesDouble());
    // Tests install again in the middle to start the workspace doubles afresh.
    TheSampleInfoDouble().Reset();
    TheRemoteFilesDouble().Reset();
    // Runs after this layer's services are in place, in the order the layers were added.
    for (const LayerDoubles& layer : HigherLayerDoubles()) layer.install();
    StDialogHandler::SetRequireAnswers(true);
}

// Clears state but installs nothing, so a service that a test has swapped for something else is
// not put back here.
void ResetServiceDoubles()
{
    TheFailedCheckDouble().Reset();
    TheNotificationDouble().Reset();
    TheProgressDouble().Reset();
    TheFileDialogDouble().Reset();
    TheClipboardDouble().Reset();
    TheEventPumpDouble().Reset();
    TheTaskProgressWindowDouble().Reset();
    TheTaskApplicationDouble().Reset();
    TheCancelConfirmDouble().Reset();
    ThePopupMenuDouble().Reset();
    TheNameQuestionDouble().Reset();
    TheSampleInfoDouble().Reset();
    TheReadCompensationDouble().Reset();
    TheExportDialogDouble().Reset();
    TheFCSRelocationDouble().Reset();
    TheConcatenationDialogDouble().Reset();
    TheURLOpenDouble().Reset();
    TheDragTrackerDouble().Reset();
    TheMenuTrackerDouble().Reset();
    ThePrintDialogDouble().Reset();
    TheEmergencySaveDouble().Reset();
    TheRemoteFilesDouble().Reset();
    for (const LayerDoubles& layer : HigherLayerDoubles()) layer.reset();
    // Queues of copies a test may still hold, and the framework's dialogs:
    // a dialog opened without a prepared answer fails at once.
    for (PreparedAnswersBase* q : PreparedAnswersBase::All()) q->Clear();
    // Ends a permission given by AllowUnusedAnswers(); otherwise one test's permission would hide
    // leftovers in the tests after it.
    UnusedAnswersAllowed() = false;
    StDialogHandler::ClearPreparedAnswers();
    // Set again in case a test has turned the requirement off.
    StDialogHandler::SetRequireAnswers(true);
}

std::string SourceDir() { return QY_SOURCE_DIR; }

std::string RealDataDir()
{
    // The real files the tests read are kept in the repository, so a plain
    // clone runs every test.
    return (std::filesystem::path(QY_SOURCE_DIR) / "Tests" / "Data").string();
}


namespace {

// Replaces what out held, so the record shows the latest call only. Each string is built from its
// data and length, which does not depend on a terminator.
void RecordStrings(SStringArray& list, std::vector<std::string>& out)
{
    out.clear();
    for (SInt32 i = 0; i < list.GetCount(); ++i) out.emplace_back(list[i]->Data(), static_cast<size_t>(list[i]->Length()));
}

// The name is recorded even when the request is refused through d.result, and then no file is
// written. Otherwise folder "/tmp/x" and name "a.txt" give "/tmp/x/a.txt", overwriting an existing
// file. The folder must already exist, since fopen creates no directories; a failed open answers
// ioErr.
OSErr WriteRemoteSummary(RemoteFilesDouble& d, const SString& name, FSSpec& outSpec)
{
    d.names.emplace_back(name.Data(), static_cast<size_t>(name.Length()));
    if (d.result != noErr) return d.result;
    const std::string path = d.folder + "/" + d.names.back();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return ioErr;
    std::fwrite(d.summary.data(), 1, d.summary.size(), f);
    std::fclose(f);
    return FSPathMakeFSSpec(path, &outSpec);
}

}  // namespace

// The mode is recorded even for a cancel, which leaves ioList as the caller passed it. A choice
// replaces the whole list.
bool RemoteFilesDouble::NavView(SStringArray& ioList, SInt16 mode)
{
    modes.push_back(mode);
    const std::vector<std::string> chosen = browsed.Take();
    if (chosen.empty()) return false;
    ioList.Clear();
    for (const std::string& s : chosen) ioList[SStringArray::NextNewElement]->Assign(s.c_str());
    return true;
}

OSErr RemoteFilesDouble::GetRemoteFiles(SStringArray& list, const SString& name, FSSpec& outSpec)
{
    RecordStrings(list, given);
    return WriteRemoteSummary(*this, name, outSpec);
}

// Behaves like GetRemoteFiles with the arguments in another order; both write to given, so the
// later call of either one overwrites it.
OSErr RemoteFilesDouble::GetRemoteFilesList(SStringArray& urls, FSSpec& outSpec, const SString& name)
{
    RecordStrings(urls, given);
    return WriteRemoteSummary(*this, name, outSpec);
}

RemoteFilesDouble& TheRemoteFilesDouble()
{
    static RemoteFilesDouble d;
    return d;
}

#include "Source/Data/GraphWindow/GraphSpec.h"

// Each axis is decided by itself: with xAxis set and yAxis empty, X comes from the test and Y from
// the graph. spec is used only for an empty name, so it may be null only when both names are set.
IPolygonGateService::ETransformMatch PolygonGateDouble::MatchTransforms(FGate*, GraphSpec* spec, SString& specX,
                                                                        SString& specY)
{
    specX = xAxis.empty() ? spec->GetXAxisName() : SString(xAxis.c_str());
    specY = yAxis.empty() ? spec->GetYAxisName() : SString(yAxis.c_str());
    return kCompareAxisNames;
}

void PolygonGateDouble::GetReferentialQYML(FGate*, SString& out) { out.Clear(); }

// Fills the outputs even when it answers false: with an empty tether, text is empty and xName is
// still "FL1-H". The empty yName leaves a single axis.
bool PolygonGateDouble::GetTethering(FGate*, SString& text, SString& xName, SString& yName)
{
    text = SString(tether.c_str());
    xName = SString("FL1-H");
    yName.Clear();
    return !tether.empty();
}
