/*
 * Plays the program's dialogs, menus, windows, clipboard and other outside services in tests. The
 * doubles record what they are asked and reply from queued answers or from plain fields and hooks
 * that a test sets. Queues enter themselves in one shared list, so a single pass can find leftover
 * answers and a single pass can clear them. InstallServiceDoubles puts the shared instances into
 * the service slots, and ResetServiceDoubles empties them for the next test. UnusedPreparedAnswers
 * has to be asked before that reset, which throws away the answers it counts.
 */
#include "Tests/Support/ServiceDoubles.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/StDialogHandler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

// ---- prepared answers -----------------------------------------------------------------------

namespace {

// A function-local static is built at its first use, so a queue constructed during static
// initialisation already finds the mutex ready. Because it is finished before such a queue is, it
// is also destroyed after it.
std::mutex& QueuesMutex()
{
    static std::mutex m;
    return m;
}

// Holds plain addresses and owns none of them; a queue enters and leaves in its own constructor
// and destructor. Read or change the list only while holding QueuesMutex. The lock covers the
// list, not the answers inside the queues.
std::vector<PreparedAnswersBase*>& Queues()
{
    static std::vector<PreparedAnswersBase*> queues;
    return queues;
}

// Set for a whole test by AllowUnusedAnswers and put back to false by ResetServiceDoubles, so the
// permission does not leak into the next test.
bool& UnusedAnswersAllowed()
{
    static bool allowed = false;
    return allowed;
}

}  // namespace

// The list keeps the address of this object, so the destructor must take it off again before the
// memory goes.
PreparedAnswersBase::PreparedAnswersBase(const char* name) : fName(name)
{
    std::lock_guard<std::mutex> lock(QueuesMutex());
    Queues().push_back(this);
}

// A copy is a queue of its own at a new address and has to register like one. Without that,
// answers left in a copy would escape UnusedPreparedAnswers and the final clearing in
// ResetServiceDoubles.
PreparedAnswersBase::PreparedAnswersBase(const PreparedAnswersBase& other)
    : fAllowUnused(other.fAllowUnused), fName(other.fName)
{
    std::lock_guard<std::mutex> lock(QueuesMutex());
    Queues().push_back(this);
}

// Registration is left alone on purpose: both sides were entered by their constructors, and a
// second push_back would list this queue twice and report its leftovers twice.
PreparedAnswersBase& PreparedAnswersBase::operator=(const PreparedAnswersBase& other)
{
    fAllowUnused = other.fAllowUnused;
    fName = other.fName;
    return *this;
}

// Removes by address, so a copy with the same name stays listed. A queue that is not in the list
// changes nothing.
PreparedAnswersBase::~PreparedAnswersBase()
{
    std::lock_guard<std::mutex> lock(QueuesMutex());
    auto& queues = Queues();
    queues.erase(std::remove(queues.begin(), queues.end(), this), queues.end());
}

// Returns a copy of the list, so callers can walk it without holding the lock while they call into
// the queues. The pointers are good only as long as the queues themselves live.
std::vector<PreparedAnswersBase*> PreparedAnswersBase::All()
{
    std::lock_guard<std::mutex> lock(QueuesMutex());
    return Queues();
}

// ADD_FAILURE records a failure without ending the test, so the code that asked carries on and its
// caller still needs some value to work with.
void PreparedAnswersBase::FailUnprepared(const std::string& detail) const
{
    ADD_FAILURE() << fName << ": asked without a prepared answer" << (detail.empty() ? "" : ": ") << detail;
}

void AllowUnusedAnswers() { UnusedAnswersAllowed() = true; }

// Gives one line per source with leftovers; a queue named "names" holding two answers yields
// "names: 2 unused". An empty result means nothing is left that was not excused.
std::vector<std::string> UnusedPreparedAnswers()
{
    std::vector<std::string> out;
    // Leaves before the StDialogHandler count too, so AllowUnusedAnswers excuses the framework's
    // dialogs as well as the queues. A single queue is excused through its own UnusedAllowed
    // instead.
    if (UnusedAnswersAllowed()) return out;
    for (const PreparedAnswersBase* q : PreparedAnswersBase::All())
        if (q->Unused() != 0 && !q->UnusedAllowed())
            out.push_back(std::string(q->Name()) + ": " + std::to_string(q->Unused()) + " unused");
    // The framework's dialogs keep their answers outside the queue list, so they need a count of
    // their own.
    if (const SInt32 n = StDialogHandler::CountPreparedAnswers(); n != 0)
        out.push_back("StDialogHandler: " + std::to_string(n) + " unused");
    return out;
}

// Answers from a field, not a queue: the same choice is returned for each failed check until a
// test changes it, and the reports show how many there were.
IFailedCheckService::Choice FailedCheckDouble::ReportFailedCheck(const std::string& expression,
                                                                 const std::string& file,
                                                                 int32_t line)
{
    reports.push_back({expression, file, line});
    return answer;
}

// The instance is shared: the service slot, the reset and the tests all reach the same object,
// which is how an answer prepared in a test gets to the code that asks. The other accessors of
// this kind work the same way.
FailedCheckDouble& TheFailedCheckDouble()
{
    static FailedCheckDouble sDouble;
    return sDouble;
}

// The order of the && matters: a notice that may not be remembered takes nothing from
// rememberAnswers, so an answer prepared for a later notice stays in place.
bool NotificationDouble::ShowNotice(const std::string& message, const std::string& helpPage,
                                    bool mayRemember)
{
    notices.push_back({message, helpPage, mayRemember});
    return mayRemember && rememberAnswers.TakeOrDefault();
}

MessageDialogResult NotificationDouble::RunMessageDialog(const MessageDialogRequest& request)
{
    // A request with no more than one answer offers no choice, so it goes to the interface's own
    // handling and neither appears in confirmations nor uses up a confirmAnswers entry.
    if (request.answers.size() <= 1) return INotificationService::RunMessageDialog(request);
    confirmations.push_back(request);
    MessageDialogResult result;
    result.answer = confirmAnswers.Take("confirmation: " + request.message);
    // Taken after the main answer and only when the request offers to remember, so the two queues
    // advance independently.
    result.remember = request.mayRemember && rememberAnswers.TakeOrDefault();
    return result;
}

void NotificationDouble::ShowAlert(int16_t alertID) { alerts.push_back(alertID); }

void NotificationDouble::Reset()
{
    notices.clear();
    confirmations.clear();
    alerts.clear();
    rememberAnswers.Clear();
    confirmAnswers.Clear();
}

NotificationDouble& TheNotificationDouble()
{
    static NotificationDouble sDouble;
    return sDouble;
}

// The field title holds the latest text, while titles keeps the whole sequence for checks on
// order.
void ProgressDouble::SetTitle(const std::string& t)
{
    title = t;
    titles.push_back(t);
}

bool ProgressDouble::DoTick(float fraction, bool moveBar, bool)
{
    ticks.push_back({fraction, moveBar});
    // Runs after the tick is recorded and before the stop answer is taken, so the hook can look at
    // this tick and can still queue a stop that takes effect on it.
    if (onTick) onTick();
    return stopAnswers.TakeOrDefault();
}

// Fields are put back one by one here, so a field added to this double needs its own line. Doubles
// that assign a fresh object to themselves do not have that need.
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

// An empty path stands for a cancelled dialog: the result is false and outSpec is left as it was.
// The save, open and folder dialogs draw on the same answerPaths, so prepare the paths in the
// order in which the dialogs will appear.
bool FileDialogDouble::AskSaveFile(const std::string& defaultName, FSSpec& outSpec)
{
    asked.push_back(defaultName);
    const std::string path = answerPaths.Take("save dialog offering " + defaultName);
    if (path.empty())
        return false;
    // The result is not looked at, unlike in the open and folder dialogs, because a file about to
    // be saved need not exist yet.
    FSPathMakeFSSpec(path, &outSpec);
    return true;
}

bool FileDialogDouble::AskChooseFolder(const std::string& title, const std::string&, FSSpec& outFolder)
{
    asked.push_back(title);
    const std::string path = answerPaths.Take("folder chooser titled " + title);
    if (path.empty())
        return false;
    // A chosen folder has to exist, so a path that gives any error counts as no choice.
    return FSPathMakeFSSpec(path, &outFolder) == noErr;
}

bool FileDialogDouble::AskOpenFile(const std::string& title, const std::string& message,
                                   const std::vector<OSType>& types, FSSpec& outSpec)
{
    // Title and message are joined into one entry, such as "Open|Choose a file". The accepted
    // types go to openTypes at the same position of that list, counting open dialogs only.
    asked.push_back(title + "|" + message);
    openTypes.push_back(types);
    const std::string path = answerPaths.Take("open dialog titled " + title);
    if (path.empty())
        return false;
    return FSPathMakeFSSpec(path, &outSpec) == noErr;
}

// Cancelling leaves outReplacing untouched. Otherwise it becomes true only if the test set
// agreeToReplace and the file is already there; an existing file without that consent still
// returns true, with outReplacing false.
bool FileDialogDouble::AskSaveFileReplacing(const std::string& defaultName, FSSpec& outSpec, bool& outReplacing)
{
    if (!AskSaveFile(defaultName, outSpec)) return false;
    outReplacing = agreeToReplace && FSpExists(&outSpec);
    return true;
}

bool FileDialogDouble::AskChooseItems(const FileChooserRequest& request, std::vector<FSSpec>& outItems)
{
    chooserRequests.push_back(request);
    // One queue entry is the complete selection of one dialog, not a single path. An empty
    // selection plays a cancel: outItems ends up empty and the result is false.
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

// Replaces whatever was stored under this type and leaves the other types alone. A negative length
// is treated as zero and stores an empty flavour, which Fetch still reports as present.
void ClipboardDouble::Put(ResType type, const void* data, SInt32 length)
{
    const char* p = static_cast<const char*>(data);
    flavors[type].assign(p, p + (length > 0 ? length : 0));
}

// Tells an absent flavour from an empty one: absent returns false and leaves outData alone, empty
// returns true with an empty string.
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

// Left and top edges belong to the frame, right and bottom do not. With left 10 and right 20, h
// from 10 to 19 is inside and 20 is outside; an empty frame contains no point.
bool TaskProgressWindowDouble::ContainsPoint(Point where)
{
    return where.h >= frame.left && where.h < frame.right && where.v >= frame.top &&
           where.v < frame.bottom;
}

// Assigning a fresh object restores each field to its declared default, the hooks and recorded
// lists included, so a new field needs no line here.
void TaskProgressWindowDouble::Reset() { *this = TaskProgressWindowDouble(); }

TaskProgressWindowDouble& TheTaskProgressWindowDouble()
{
    static TaskProgressWindowDouble sDouble;
    return sDouble;
}

// When a hook is set it replaces the event fetch altogether and nothing goes into processed. The
// call is counted either way.
void TaskApplicationDouble::ProcessNextEvent()
{
    ++processCalls;
    if (onProcessNextEvent) {
        onProcessNextEvent();
        return;
    }
    EventRecord e;
    // GetNextEvent returns false for a null event, so idle passes raise processCalls without
    // adding to processed. The event is only recorded here, not sent on to DispatchEvent.
    if (GetNextEvent(everyEvent, &e))
        processed.push_back(e);
}

// The event is stored before the hook runs, so a hook that reads dispatched finds the current
// event at its end.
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

// Plays the name dialog in two stages: check runs on the proposed name, as when the dialog opens,
// and again on the typed one. An answered question therefore leaves two entries in states and a
// cancelled one leaves one. The caller's name changes only if the typed one is accepted.
bool NameQuestionDouble::AskForName(SInt16, SInt16, SString& name,
                                    const std::function<NameDialogState(const SString&)>& check)
{
    proposals.emplace_back(name.Data(), static_cast<size_t>(name.Length()));
    states.push_back(check(name));
    const std::optional<std::string> answer = names.Take(proposals.back());
    // No value means cancel. An empty string is different: it counts as typed text and still goes
    // through check.
    if (!answer)
        return false;
    const SString typed(answer->c_str());
    const NameDialogState state = check(typed);
    states.push_back(state);
    // With the OK button disabled the user could not have confirmed, so the typed name is dropped
    // and the question ends like a cancel.
    if (!state.okayEnabled)
        return false;
    name.Assign(typed);
    return true;
}

// Works like AskForName but without a check, so any typed text is accepted, an empty one included.
// A cancel leaves answer as it was.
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

// Counts the call and notes the slots before it may throw, so a test can see the attempt even when
// failPrepare makes it end as a memory failure.
void ReadCompensationDouble::PreCompensate(FSample*, MP_CompData&, SInt32 slots)
{
    ++prepared;
    slotsAsked = slots;
    if (failPrepare)
        Throw_(memFullErr);
}

// Keeps the pointers of the latest call only, in stream order. The parameters are not copied, so
// look at them while their owner is still alive.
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
    // The file name is passed along to name the question if no choice was prepared. It is read
    // back from the record just made, so the push_back has to come first.
    return choices.Take(asked.back().fileName);
}

// False comes from an empty path, which plays a cancel, and also from a path that cannot be turned
// into a file spec. The attempt is counted in both cases.
bool FCSRelocationDouble::ChooseDataFile(FSample*, FSSpec& outSpec)
{
    ++browsed;
    const std::string path = files.Take();
    return !path.empty() && FSPathMakeFSSpec(path, &outSpec) == noErr;
}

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

// Copies the flags saying which parts the dialog has, so a test can play a layout that lacks some
// of them. Other fields of panes are not touched. A new flag in the layout has to be copied here
// too, or the exporting code will not see it.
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

SInt32 ExportDialogDouble::NextExportMessage(ExportDialogPanes& panes)
{
    // Stored before the step runs, so seen shows the panes as the exporting code left them,
    // without the edits the step is about to make.
    seen.push_back(panes);
    // A step is a function that edits the panes as a user would and returns the message of the
    // control hit. One step is used for each message asked for.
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

// The prepared answer is a function: it fills in the settings and returns whether the dialog was
// confirmed. Of the samples only their number is recorded.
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

// Plays the end of a drag: a prepared point delivers the drop there, and an entry without a point
// is a drag let go over nothing. A drop that fails for whatever reason is reported as
// userCanceledErr, so the caller never sees the receiver's own error code.
OSErr DragTrackerDouble::Track(DragRef inDrag, const EventRecord&)
{
    ++tracked;
    const std::optional<Point> where = drops.Take();
    if (!where) return userCanceledErr;
    return DeliverDrop(inDrag, *where) == noErr ? noErr : static_cast<OSErr>(userCanceledErr);
}

// Records the menu as it stood when it popped up, then returns the chosen item number. The texts
// and enabled flags are those of the latest menu only, while shownItems goes on growing over
// calls.
SInt16 MenuTrackerDouble::TrackPopUp(MenuRef inMenu, Point, SInt16 inPopUpItem)
{
    shownItems.push_back(inPopUpItem);
    lastTexts.clear();
    lastEnabled.clear();
    // Menu items count from 1, and a null menu is recorded as having none.
    for (MenuItemIndex i = 1, n = inMenu != nullptr ? CountMenuItems(inMenu) : 0; i <= n; ++i) {
        MenuItemAttributes attributes = 0;
        GetMenuItemAttributes(inMenu, i, &attributes);
        Str255 text{};
        // A separator keeps the zeroed text and is recorded as an empty string. Skipping it
        // instead would shift the later entries and break the link between list position and item
        // number.
        if ((attributes & kMenuItemAttrSeparator) == 0) GetMenuItemText(inMenu, i, text);
        // A Str255 carries its length in the first byte and the characters after it, so the text
        // starts at index 1 and is not ended by a zero.
        lastTexts.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
        lastEnabled.push_back(IsMenuItemEnabled(inMenu, i));
    }
    // Text answers go first; the numbered ones are used only once no text is waiting. Do not mix
    // the two kinds expecting them to be taken in the order they were prepared.
    if (textAnswers.Unused() > 0) {
        const std::string text = textAnswers.Take();
        const auto found = std::find(lastTexts.begin(), lastTexts.end(), text);
        // Turns a list position into an item number: in "Cut", "", "Copy" the text "Copy" is at
        // position 2 and gives item 3. The first match wins, and a text that is not in the menu
        // gives 0, meaning nothing was chosen.
        return found == lastTexts.end() ? SInt16(0) : SInt16(found - lastTexts.begin() + 1);
    }
    return answers.Take();
}

bool PrintDialogDouble::PageSetup(PMPageFormat ioFormat)
{
    // Page setup and print share one queue of functions, so prepare them in the order the dialogs
    // open. Page setup has no print settings, hence the null second argument, which a prepared
    // function must allow for.
    return answers.Take("page setup")(ioFormat, nullptr);
}

bool PrintDialogDouble::Print(PMPrintSettings ioSettings, PMPageFormat inFormat)
{
    // The prepared function takes the page format first and the settings second, the reverse of
    // the order in which Print receives them.
    return answers.Take("print")(inFormat, ioSettings);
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

bool AnalysisNodeQuestionsDouble::ConfirmButtonNames(SInt16 index, const char*, const char*)
{
    confirmed.push_back(index);
    return confirms.Take("confirmation " + std::to_string(index));
}

OSType AnalysisNodeQuestionsDouble::AskDupAction()
{
    ++dupAsked;
    return dupActions.Take();
}

AnalysisNodeQuestionsDouble& TheAnalysisNodeQuestionsDouble()
{
    static AnalysisNodeQuestionsDouble d;
    return d;
}

namespace {

// One opened group naming dialog. It holds the current contents of the fields, while the script
// and the records live in the owner, which must therefore outlive it.
class ScriptedGroupNamingDialog : public IGroupNamingDialog {
public:
    explicit ScriptedGroupNamingDialog(GroupNodeDialogsDouble& owner) : fOwner(owner) {}
    // Stores the starting values twice: in the owner for the test to check, and here as the
    // contents that the steps then edit. Without an edit the getters give back exactly what was
    // set up.
    void Setup(bool creating, const SString& name, const RGBColor& color, SInt16 style) override
    {
        fOwner.setupCreating = creating;
        fOwner.setupName.assign(name.Data(), static_cast<size_t>(name.Length()));
        fOwner.setupColor = color;
        fOwner.setupStyle = style;
        fName = fOwner.setupName;
        fColor = color;
        fStyle = style;
    }
    void GetName(SString& out) override { out.Assign(fName.c_str()); }
    RGBColor GetColor() override { return fColor; }
    SInt16 GetStyle() override { return fStyle; }
    void ShowHint(bool shown) override { fOwner.hints.push_back(shown); }
    // Takes one step of the script and changes only the fields that step carries; the others keep
    // what earlier steps left. If the first step types a name and the second only hits a button,
    // GetName still gives the typed name after the second.
    MessageT RunOnce() override
    {
        const GroupNodeDialogsDouble::Step step = fOwner.steps.Take();
        if (step.name) fName = *step.name;
        if (step.color) fColor = *step.color;
        if (step.style) fStyle = *step.style;
        return step.hit;
    }

private:
    GroupNodeDialogsDouble& fOwner;
    std::string fName;
    RGBColor fColor{0, 0, 0};
    SInt16 fStyle = 1;
};

}  // namespace

// With refuse set, null is returned and the attempt is not counted. Hints are cleared for each
// dialog, so they belong to the latest one, but steps still waiting are kept and go to the new
// dialog.
std::unique_ptr<IGroupNamingDialog> GroupNodeDialogsDouble::OpenGroupNamingDialog(FWorkspace*)
{
    if (refuse) return nullptr;
    ++opened;
    hints.clear();
    return std::make_unique<ScriptedGroupNamingDialog>(*this);
}

// Plays a dialog that stays open until it gets an acceptable name. With "Alpha" taken, typing
// "alpha" and then "Beta" refuses the first, since case is ignored, and returns "Beta". The prompt
// is recorded once, however many tries it takes.
bool GroupNodeDialogsDouble::AskLimited(const SString& prompt, SString& answer, const SStringArray& takenNames,
                                        const char*, bool allowEmpty)
{
    prompts.emplace_back(prompt.Data(), static_cast<size_t>(prompt.Length()));
    taken.clear();
    for (SInt32 i = 0; i < takenNames.GetCount(); ++i)
        taken.emplace_back(takenNames[i]->Data(), static_cast<size_t>(takenNames[i]->Length()));
    for (;;) {
        // Each refused text uses up one entry, so prepare the bad tries and then either a good
        // name or an entry without a value, which plays a cancel and leaves answer unchanged.
        const std::optional<std::string> next = typed.Take(prompts.back());
        if (!next) return false;
        const SString text(next->c_str());
        if (text.IsEmpty() && !allowEmpty) continue;
        bool refused = false;
        for (SInt32 i = 0; i < takenNames.GetCount() && !refused; ++i) refused = takenNames[i]->IsEqualCaseless(text);
        if (refused) continue;
        answer.Assign(text);
        return true;
    }
}

GroupNodeDialogsDouble& TheGroupNodeDialogsDouble()
{
    static GroupNodeDialogsDouble d;
    return d;
}

// Saves nothing: it counts the call, writes a line such as "emergency save: 2" to the error output
// and returns the number the test has set.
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

// The slots keep the addresses of the shared instances, which live until the program ends. What
// stood in a slot before is not remembered, so for a change limited to one scope use
// ScopedService. A new double belongs both here and in ResetServiceDoubles.
void InstallServiceDoubles()
{
    EmergencySaveService::Install(&TheEmergencySaveDouble());
    AnalysisNodeQuestions::Install(&TheAnalysisNodeQuestionsDouble());
    GroupNodeDialogs::Install(&TheGroupNodeDialogsDouble());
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
    GraphWindowService::Install(&TheGraphWindowDouble());
    AnnotationBoxService::Install(&TheAnnotationBoxDouble());
    WorkspaceGroupDialogs::Install(&TheWorkspaceGroupDialogsDouble());
    RemoteFilesService::Install(&TheRemoteFilesDouble());
    WorkspaceQuestions::Install(&TheWorkspaceQuestionsDouble());
    WorkspaceFileService::Install(&TheWorkspaceFileDouble());
    WorkspaceWindowService::Install(&TheWorkspaceWindowDouble());
    // Tests install again in the middle to start the workspace doubles afresh.
    TheSampleInfoDouble().Reset();
    TheGraphWindowDouble().Reset();
    TheAnnotationBoxDouble().Reset();
    TheWorkspaceGroupDialogsDouble().Reset();
    TheRemoteFilesDouble().Reset();
    TheWorkspaceQuestionsDouble().Reset();
    TheWorkspaceFileDouble().Reset();
    TheWorkspaceWindowDouble().Reset();
    // Set again here and in ResetServiceDoubles because a test fixture may have switched it off,
    // as the TearDown of AnsweredDialogsTest does.
    StDialogHandler::SetRequireAnswers(true);
}

// Call this after the leftovers have been collected and while no test still uses the windows of
// TheGraphWindowDouble, since resetting that double deletes them. The service slots are not
// changed.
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
    TheAnalysisNodeQuestionsDouble().Reset();
    TheGroupNodeDialogsDouble().Reset();
    TheEmergencySaveDouble().Reset();
    TheGraphWindowDouble().Reset();
    TheAnnotationBoxDouble().Reset();
    TheWorkspaceQuestionsDouble().Reset();
    TheWorkspaceGroupDialogsDouble().Reset();
    TheRemoteFilesDouble().Reset();
    TheWorkspaceFileDouble().Reset();
    TheWorkspaceWindowDouble().Reset();
    // Queues of copies a test may still hold, and the framework's dialogs:
    // a dialog opened without a prepared answer fails at once.
    for (PreparedAnswersBase* q : PreparedAnswersBase::All()) q->Clear();
    UnusedAnswersAllowed() = false;
    StDialogHandler::ClearPreparedAnswers();
    StDialogHandler::SetRequireAnswers(true);
}

std::string SourceDir() { return QY_SOURCE_DIR; }

std::string RealDataDir()
{
    // The real files the tests read are kept in the repository, so a plain
    // clone runs every test.
    return (std::filesystem::path(QY_SOURCE_DIR) / "Tests" / "Data").string();
}

// ---- graph windows ------------------------------------------------------------------------

#include "Platform/PowerPlant/LWindow.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Workspace/Nodes/FGraphNode.h"

GraphWindowDouble& TheGraphWindowDouble()
{
    static GraphWindowDouble d;
    return d;
}

// ---- annotation text boxes ----------------------------------------------------------------

#include "SClass/Utilities/Pic.h"

// Draws nothing: it notes the arguments of the latest call and hands back a new picture. No
// pointer to the picture is kept here, so it belongs to the receiver.
PicItem* AnnotationBoxDouble::DrawTextBoxPic(const SString& text, const Rect& box, const Rect& second,
                                             const TextTraitsRecord& traits)
{
    ++calls;
    this->text.assign(text.Data(), size_t(text.Length()));
    this->box = box;
    secondBox = second;
    this->traits = traits;
    return new Pic("Text Box");
}

AnnotationBoxDouble& TheAnnotationBoxDouble()
{
    static AnnotationBoxDouble d;
    return d;
}

// The address serves only as a key and is not followed, so asking about a window already closed is
// fine and gives null. Most methods below rely on that to ignore windows not made here. The entry
// returned is valid until AttemptClose or Reset removes it.
GraphWindowDouble::Window* GraphWindowDouble::Find(LWindow* window)
{
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

LWindow* GraphWindowDouble::CreateGraphWindow(FSample*, FWorkspace*, FGraphNode* node)
{
    if (refuseWindows) return nullptr;
    auto* window = new LWindow;
    Window w;
    w.node = node;
    // Rect lists top, left, bottom, right, so the height goes into the third place and the width
    // into the fourth, each widened by the margin around the graph.
    w.bounds = {0, 0, SInt16(w.graphHeight + kMarginV), SInt16(w.graphWidth + kMarginH)};
    windows[window] = w;
    made.push_back(window);
    // Runs once the window is in the map, so a hook that calls back into this service already
    // finds it.
    if (duringCreate) duringCreate(node);
    return window;
}

bool GraphWindowDouble::IsGatingGraphWindow(LWindow* window)
{
    Window* w = Find(window);
    return w != nullptr && w->gating;
}

// Starts at the pane itself, so a window passed in is returned as its own window. A pane with no
// window above it, or a null one, gives null.
LWindow* GraphWindowDouble::WindowOf(LPane* pane)
{
    for (LPane* at = pane; at != nullptr; at = at->GetSuperView())
        if (auto* window = dynamic_cast<LWindow*>(at)) return window;
    return nullptr;
}

bool GraphWindowDouble::WillBeDeleted(LWindow* window)
{
    Window* w = Find(window);
    return w != nullptr && w->willBeDeleted;
}

std::vector<LWindow*> GraphWindowDouble::GatingGraphWindows()
{
    std::vector<LWindow*> out;
    for (auto& [window, w] : windows)
        if (w.gating) out.push_back(window);
    return out;
}

void GraphWindowDouble::Select(LWindow* window)
{
    if (Window* w = Find(window)) ++w->selected;
}

void GraphWindowDouble::Show(LWindow* window)
{
    if (Window* w = Find(window)) w->shown = true;
}

// With refuseClose set the window stays open and its node hears nothing, as when closing is
// cancelled. Otherwise the window is deleted, and its address stays in made only as a record that
// must not be followed.
void GraphWindowDouble::AttemptClose(LWindow* window)
{
    Window* w = Find(window);
    if (w == nullptr || refuseClose) return;
    // The node is told first, while the window and its entry still exist. The entry then goes
    // before the window does, so no lookup can return a window already destroyed.
    if (w->node != nullptr) w->node->WindowClosing(window);
    windows.erase(window);
    delete window;
}

Rect GraphWindowDouble::GetGlobalBounds(LWindow* window)
{
    Window* w = Find(window);
    return w != nullptr ? w->bounds : Rect{0, 0, 0, 0};
}

// Adds only the title bar above the content; the sides and the bottom have no border here, so they
// match GetGlobalBounds.
Rect GraphWindowDouble::GetStructureRect(LWindow* window)
{
    Rect r = GetGlobalBounds(window);
    r.top = SInt16(r.top - kTitleBar);
    return r;
}

void GraphWindowDouble::MoveTo(LWindow* window, Point topLeft)
{
    Window* w = Find(window);
    if (w == nullptr) return;
    // Keeps the size while moving: bounds of 10, 20, 110, 220 (top, left, bottom, right) moved to
    // v 50 and h 60 become 50, 60, 150, 260. The new rectangle is complete before it is assigned,
    // so the old edges are still there to be read.
    w->bounds = {topLeft.v, topLeft.h, SInt16(topLeft.v + w->bounds.bottom - w->bounds.top),
                 SInt16(topLeft.h + w->bounds.right - w->bounds.left)};
}

// Any command is recorded, but only a changed graph specification on a window that still has its
// node goes further. For that command param is read as a pointer to bool, and null counts as
// false.
void GraphWindowDouble::ObeyCommand(LWindow* window, CommandT command, void* param)
{
    Window* w = Find(window);
    if (w == nullptr) return;
    w->commands.push_back(command);
    if (command != kGraphSpecChangedCommand || w->node == nullptr) return;
    w->forced.push_back(param != nullptr && *static_cast<bool*>(param));
    // The window takes the placement its specification stores.
    const Rect saved = w->node->GetGraphSpec(static_cast<LPane*>(window))->GetGraphSizesInfo();
    // A stored width of zero means the specification holds no placement yet, so the window keeps
    // its present size and position.
    if (saved.right == 0) return;
    // The stored rectangle is not made of four edges: bottom holds the graph's height and right
    // its width. Stored as 40, 60, 300, 400, it gives a graph 300 high and 400 wide, with bounds
    // ending at 340 plus kMarginV and 460 plus kMarginH.
    w->graphHeight = saved.bottom;
    w->graphWidth = saved.right;
    w->bounds = {saved.top, saved.left, SInt16(saved.top + saved.bottom + kMarginV),
                 SInt16(saved.left + saved.right + kMarginH)};
}

void GraphWindowDouble::SetGateSequence(LWindow* window, FGraphNode* node)
{
    if (Window* w = Find(window)) w->gateSequence = node;
}

Rect GraphWindowDouble::GetGraphInfoRect(LWindow* window)
{
    Window* w = Find(window);
    if (w == nullptr) return {0, 0, 0, 0};
    // Uses the same layout that ObeyCommand reads back: the window's top and left, then the
    // graph's height and width in place of bottom and right.
    return {w->bounds.top, w->bounds.left, w->graphHeight, w->graphWidth};
}

void GraphWindowDouble::SetAxesPopups(LWindow* window)
{
    if (Window* w = Find(window)) ++w->axesPopups;
}

void GraphWindowDouble::InvalidateGraph(LWindow* window)
{
    if (Window* w = Find(window)) ++w->invalidated;
}

void GraphWindowDouble::UpdateDimensionMenu(LWindow* window)
{
    if (Window* w = Find(window)) ++w->dimensionMenus;
}

void GraphWindowDouble::PolygonAdded(LWindow* window)
{
    if (Window* w = Find(window)) ++w->polygonsAdded;
}

// The node is going away, so the pointer to it is dropped; a later ObeyCommand or AttemptClose
// then does not call into it. The window itself stays open.
void GraphWindowDouble::NodeDeleting(LWindow* window)
{
    if (Window* w = Find(window)) {
        w->nodeDeleting = true;
        w->node = nullptr;
    }
}

void GraphWindowDouble::SelectPolygon(LWindow* window, ObDraw* polygon)
{
    if (Window* w = Find(window)) w->selectedPolygons.push_back(polygon);
}

void GraphWindowDouble::SelectionChanged(LWindow* window)
{
    if (Window* w = Find(window)) ++w->selectionChanges;
}

void GraphWindowDouble::RemovePolygon(LWindow* window, ObDraw* polygon)
{
    if (Window* w = Find(window)) w->removedPolygons.push_back(polygon);
}

void GraphWindowDouble::PolygonRenamed(LWindow* window, const SString& oldName)
{
    if (Window* w = Find(window)) w->renamedFrom.emplace_back(static_cast<const char*>(oldName));
}

void GraphWindowDouble::ResetStatistics(LWindow* window)
{
    if (Window* w = Find(window)) ++w->statisticsResets;
}

// Moves the window to the fixed point in shoulder, so the resulting position is known in advance
// and does not depend on the workspace.
void GraphWindowDouble::ShoulderToShoulder(FWorkspace*, LWindow* window) { MoveTo(window, shoulder); }

void GraphWindowDouble::Reset()
{
    // Deletes the windows still open without calling WindowClosing, because their nodes may be
    // gone by now. Windows closed through AttemptClose have left the map and are not deleted
    // twice.
    for (auto& [window, w] : windows) delete window;
    windows.clear();
    made.clear();
    backgates.clear();
    refuseWindows = refuseClose = false;
    duringCreate = nullptr;
    desktop = screen = {0, 0, 1024, 1600};
    shoulder = {60, 400};
}

// ---- confirmations while a workspace file opens ------------------------------------------

bool WorkspaceQuestionsDouble::Confirm(const SString& text, const char* confirmButton, const char* cancelButton)
{
    questions.push_back({std::string(text.Data(), static_cast<size_t>(text.Length())), confirmButton, cancelButton});
    return answers.Take(questions.back().text);
}

WorkspaceQuestionsDouble& TheWorkspaceQuestionsDouble()
{
    static WorkspaceQuestionsDouble d;
    return d;
}

// ---- the workspace's group dialogs and remote files ----------------------------------------

WorkspaceGroupDialogsDouble& TheWorkspaceGroupDialogsDouble()
{
    static WorkspaceGroupDialogsDouble d;
    return d;
}

namespace {

// Clears first, so the record shows the list of the latest call only.
void RecordStrings(SStringArray& list, std::vector<std::string>& out)
{
    out.clear();
    for (SInt32 i = 0; i < list.GetCount(); ++i) out.emplace_back(list[i]->Data(), static_cast<size_t>(list[i]->Length()));
}

// Plays a download: writes the prepared summary to the given name in the test's folder and points
// outSpec at it. Folder "/tmp/a" and name "s.xml" give "/tmp/a/s.xml". The name is recorded even
// when a prepared error stops the call before any file is written, and the folder has to exist,
// otherwise the result is ioErr.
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

bool RemoteFilesDouble::NavView(SStringArray& ioList, SInt16 mode)
{
    modes.push_back(mode);
    const std::vector<std::string> chosen = browsed.Take();
    // An empty selection plays a cancel. It is tested before the list is cleared, so the caller
    // keeps its old entries.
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

// ---- saving and reverting workspaces --------------------------------------------------------

#include "Source/FCSAndRelated/FCSFileStream.h"
#include "Source/Workspace/FWorkspace.h"

// Stored as path text, so a test can compare it with a plain string.
void WorkspaceFileDouble::AddToRecentItems(const FSSpec& file) { recentFiles.push_back(FSSpecPath(file)); }

void WorkspaceFileDouble::AddToRecentItems(const SString& url)
{
    recentURLs.emplace_back(url.Data(), static_cast<size_t>(url.Length()));
}

void WorkspaceFileDouble::ReplaceRecentItem(const FSSpec& oldFile, const FSSpec& newFile)
{
    replacedRecent.emplace_back(FSSpecPath(oldFile), FSSpecPath(newFile));
}

// Nothing is sent anywhere; the request is recorded and the prepared result returned.
OSErr WorkspaceFileDouble::UploadFile(const FSSpec& file, const SString& url, bool useSFTP)
{
    uploads.push_back({FSSpecPath(file), std::string(url.Data(), static_cast<size_t>(url.Length())), useSFTP});
    return uploadResult;
}

// Hands out the one path the test prepared; an empty one plays a cache that cannot supply a file.
OSErr WorkspaceFileDouble::CreateNewCacheEntry(FSSpec& outFile)
{
    if (cacheFile.empty()) return fnfErr;
    std::remove(cacheFile.c_str());
    const OSErr err = FSPathMakeFSSpec(cacheFile, &outFile);
    // The file was just removed, so fnfErr is the expected outcome and means the spec is ready for
    // a new file. Other errors are passed on.
    return err == fnfErr ? OSErr(noErr) : err;
}

// Really destroys the workspace, so any pointer to it, lastOpened included, must not be used
// afterwards.
void WorkspaceFileDouble::CloseWorkspace(FWorkspace* workspace)
{
    ++closed;
    delete workspace;
}

// Builds a real workspace from the file and hands it to the caller. The file is recorded before
// anything can fail, while lastOpened changes only after a successful load.
FWorkspace* WorkspaceFileDouble::OpenWorkspaceFile(const FSSpec& file)
{
    openedFiles.push_back(FSSpecPath(file));
    FSSpec spec = file;
    const SInt16 kind = FCSFileStream::GetQyntelFileType(spec);
    auto* workspace = new FWorkspace(nullptr);
    try {
        workspace->FinishCreateSelf(&spec, static_cast<EAppFileType>(kind), kNoUndoRedoAction);
    } catch (...) {
        // The caller never receives a pointer when loading throws, so the half-built workspace has
        // to be deleted here before the exception goes on.
        delete workspace;
        throw;
    }
    lastOpened = workspace;
    return workspace;
}

// Records the address and opens nothing, so the caller has to cope with a null workspace.
FWorkspace* WorkspaceFileDouble::OpenWorkspaceRemoteFile(const SString& url)
{
    openedURLs.emplace_back(url.Data(), static_cast<size_t>(url.Length()));
    return nullptr;
}

WorkspaceFileDouble& TheWorkspaceFileDouble()
{
    static WorkspaceFileDouble d;
    return d;
}

// ---- the workspace window -------------------------------------------------------------------

WorkspaceWindowParts WorkspaceWindowDouble::MakeWorkspaceWindow(FWorkspace*)
{
    // Returns empty parts, so the workspace under test runs without a window; the count shows
    // whether it asked for one.
    ++windowsMade;
    return {};
}

IWorkspaceWindowService::SaveChangesAnswer WorkspaceWindowDouble::AskSaveChanges(FWorkspace*, bool)
{
    ++saveQuestions;
    return saveAnswers.Take();
}

bool WorkspaceWindowDouble::ModifyPreferences(const SString& title, GenericPreferences& edited,
                                              GenericPreferences&)
{
    ++preferenceDialogs;
    preferenceTitles.emplace_back(title.Data(), title.Length());
    // The prepared answer is a function that edits the preferences in place and returns the result
    // of the dialog. The title just recorded names the dialog if no answer was prepared.
    return preferenceAnswers.Take(preferenceTitles.back())(edited);
}

WorkspaceWindowDouble& TheWorkspaceWindowDouble()
{
    static WorkspaceWindowDouble d;
    return d;
}
