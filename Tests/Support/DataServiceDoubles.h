#pragma once
// Doubles of the platform services for tests: they record what model code
// asked and answer questions to the person from prepared answers. This
// header holds those of the platform, the class library and the data layer;
// AnalysisServiceDoubles.h and WorkspaceServiceDoubles.h those of the layers
// above, and ServiceDoubles.h all of them.
//
// Every question takes its answer from a PreparedAnswers queue; a question
// asked with nothing prepared fails the running test and answers as a
// cancel, so the code under test can go on. Before each test every double is
// back to its fresh state, and a test that leaves prepared answers unused
// fails, naming the queue (TestMain.cpp installs the listener that does so).
// A test that means to leave answers says so with AllowUnused() on the queue
// or AllowUnusedAnswers() for all of them.
#include "Platform/Framework/UServices.h"
#include "Tests/Support/ScopedService.h"

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class PreparedAnswersBase {
public:
    const char* Name() const { return fName; }
    virtual size_t Unused() const = 0;
    virtual void Clear() = 0;
    // This test means to leave answers in this queue.
    void AllowUnused() { fAllowUnused = true; }
    bool UnusedAllowed() const { return fAllowUnused; }

    // The queues alive now (those of the doubles and of any copies).
    static std::vector<PreparedAnswersBase*> All();

protected:
    explicit PreparedAnswersBase(const char* name);
    PreparedAnswersBase(const PreparedAnswersBase& other);
    PreparedAnswersBase& operator=(const PreparedAnswersBase& other);
    virtual ~PreparedAnswersBase();
    // Fails the running test: the question was asked with nothing prepared.
    void FailUnprepared(const std::string& detail) const;
    bool fAllowUnused = false;

private:
    const char* fName;
};

// The answers prepared for one question, taken in order. `unprepared` is what
// a question answers when nothing is prepared (a cancel).
template <class T>
class PreparedAnswers : public PreparedAnswersBase {
public:
    PreparedAnswers(const char* name, T unprepared) : PreparedAnswersBase(name), fUnprepared(std::move(unprepared)) {}

    template <class... A>
    void Push(A&&... answers)
    {
        (fAnswers.emplace_back(std::forward<A>(answers)), ...);
    }
    template <class Range>
    void PushAll(const Range& answers)
    {
        for (const auto& a : answers) fAnswers.emplace_back(a);
    }
    // The next answer; none prepared fails the running test (detail names
    // the question) and answers the cancel.
    T Take(const std::string& detail = std::string())
    {
        if (fAnswers.empty()) {
            FailUnprepared(detail);
            return fUnprepared;
        }
        return TakeFront();
    }
    // For the few queues that are no question to a person: the next answer,
    // or the default when none is prepared.
    T TakeOrDefault() { return fAnswers.empty() ? fUnprepared : TakeFront(); }
    size_t Unused() const override { return fAnswers.size(); }
    void Clear() override
    {
        fAnswers.clear();
        fAllowUnused = false;
    }

private:
    T TakeFront()
    {
        T answer = std::move(fAnswers.front());
        fAnswers.pop_front();
        return answer;
    }
    std::deque<T> fAnswers;
    T fUnprepared;
};

// Every double back to its fresh state, nothing prepared (before each test).
void ResetServiceDoubles();
// The test means to leave prepared answers unused, in every queue.
void AllowUnusedAnswers();
// "name: N unused" for each queue left with answers the test did not allow;
// also the framework's prepared dialog answers.
std::vector<std::string> UnusedPreparedAnswers();

struct RecordedFailedCheck {
    std::string expression;
    std::string file;
    int32_t line;
};

// Failed checks: recorded and answered Continue. The check dialog reports a
// fault inside the program rather than asking about the person's work, and
// tests that provoke one read the record; so it is no prepared question.
class FailedCheckDouble : public IFailedCheckService {
public:
    Choice ReportFailedCheck(const std::string& expression, const std::string& file,
                             int32_t line) override;
    void Reset() { *this = FailedCheckDouble(); }
    std::vector<RecordedFailedCheck> reports;
    Choice answer = kContinue;
};

FailedCheckDouble& TheFailedCheckDouble();

// The class library's failed checks while a test swaps this in for the
// application's reporter: each check's text and source file name, in order
// (the check then throws 9932).
#include "SClass/Utilities/UFailedCheck.h"

class FailedCheckRecorder : public IFailedCheckReporter {
public:
    void ReportFailedCheck(const char* expression, const char* file, SInt32 line) override;
    std::vector<std::string> texts;
    std::vector<std::string> files;   // as AssertionFileName gives them
};

// Notices: recorded; an offer to remember the answer takes the next prepared
// tick of the box. A notice is no question (the box starts unticked and the
// person just dismisses it), so none prepared means unticked, not a failure.
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Framework/UProgressService.h"
#include <functional>

struct RecordedNotice {
    std::string message;
    std::string helpPage;
    bool mayRemember;
};

// Confirmations (message dialogs with more than one answer) are questions:
// each takes the next prepared answer (a button's message; none prepared
// fails the test and answers 'Canc'), and the box's tick from
// rememberAnswers when the text may be remembered.
class NotificationDouble : public INotificationService {
public:
    bool ShowNotice(const std::string& message, const std::string& helpPage,
                    bool mayRemember) override;
    MessageDialogResult RunMessageDialog(const MessageDialogRequest& request) override;
    void ShowAlert(int16_t alertID) override;
    void Reset();
    std::vector<RecordedNotice> notices;
    std::vector<MessageDialogRequest> confirmations;
    std::vector<int16_t> alerts;
    // Notices that went to the long-text dialog (layout 2005), whole; they
    // are in notices too.
    std::vector<std::string> longNotices;
    PreparedAnswers<bool> rememberAnswers{"NotificationDouble.rememberAnswers", false};
    PreparedAnswers<uint32_t> confirmAnswers{"NotificationDouble.confirmAnswers", 'Canc'};
};

NotificationDouble& TheNotificationDouble();

// Progress window: records the ticks and titles; the person presses Stop on
// the ticks for which a prepared answer says so. Each tick only looks whether
// Stop was pressed, it asks nothing, so none prepared means no Stop.
struct RecordedTick {
    float fraction;
    bool moveBar;
};

class ProgressDouble : public IProgressService {
public:
    void ShowProgressWindow() override { ++shown; }
    void HideProgressWindow() override { ++hidden; }
    void AdjustRunningTaskCount(int32_t delta) override { runningTasks += delta; }
    std::string GetTitle() override { return title; }
    void SetTitle(const std::string& t) override;
    bool DoTick(float fraction, bool moveBar, bool saveFocus) override;
    void Reset();
    std::vector<RecordedTick> ticks;
    std::vector<std::string> titles;  // every title shown, in order
    PreparedAnswers<bool> stopAnswers{"ProgressDouble.stopAnswers", false};
    std::function<void()> onTick;  // runs on each tick, before the answer is taken
    std::string title;
    int shown = 0;
    int hidden = 0;
    int32_t runningTasks = 0;
};

ProgressDouble& TheProgressDouble();

// Save dialog: answers from the prepared paths ("" is a cancel); the replace
// confirmation goes with the chosen path.
#include "Platform/Framework/UFileDialogService.h"

class FileDialogDouble : public IFileDialogService {
public:
    bool AskSaveFile(const std::string& defaultName, FSSpec& outSpec) override;
    // With agreeToReplace the person agrees to replace a chosen file that
    // exists; else nothing is reported replaced.
    bool AskSaveFileReplacing(const std::string& defaultName, FSSpec& outSpec, bool& outReplacing) override;
    // The chooser: the next prepared paths (none: cancel); the request is
    // recorded.
    bool AskChooseItems(const FileChooserRequest& request, std::vector<FSSpec>& outItems) override;
    // A folder: the next prepared path ("" = cancel); the title is recorded in asked.
    bool AskChooseFolder(const std::string& title, const std::string& message, FSSpec& outFolder) override;
    // An existing file: the next prepared path ("" = cancel); the title and
    // message are recorded in asked as "title|message", the types in openTypes.
    bool AskOpenFile(const std::string& title, const std::string& message, const std::vector<OSType>& types,
                     FSSpec& outSpec) override;
    void Reset();
    std::vector<std::string> asked;          // the default names offered
    PreparedAnswers<std::string> answerPaths{"FileDialogDouble.answerPaths", ""};   // "" = cancel
    bool agreeToReplace = false;
    std::vector<FileChooserRequest> chooserRequests;
    PreparedAnswers<std::vector<std::string>> choices{"FileDialogDouble.choices", {}};
    std::vector<std::vector<OSType>> openTypes;
};

FileDialogDouble& TheFileDialogDouble();

// Clipboard: an in-memory store of flavours that tests can fill and read (no
// question).
#include "Platform/Framework/UScrap.h"
#include <map>

class ClipboardDouble : public IClipboardService {
public:
    void Clear() override { flavors.clear(); ++clears; }
    void Put(ResType type, const void* data, SInt32 length) override;
    bool Fetch(ResType type, std::string& outData) override;
    bool Has(ResType type) override { return flavors.count(type) != 0; }
    void Reset() { flavors.clear(); clears = 0; }
    std::map<ResType, std::string> flavors;
    int clears = 0;
};

ClipboardDouble& TheClipboardDouble();

// Event pump: the headless pump, which tests fill with events and whose
// ticks they may fix (no question).
#include "Platform/Framework/UEventPump.h"

HeadlessEventPump& TheEventPumpDouble();

// The task manager's progress window: records what it was told (no question).
#include "Source/Data/Tasks/TaskProgressWindowService.h"

class TaskProgressWindowDouble : public ITaskProgressWindow {
public:
    void ShowSoon(SInt32 delaySeconds) override { showSoon.push_back(delaySeconds); }
    void ResetAndHide() override { ++hidden; }
    void ChangeDesiredState(bool show) override { desiredShown = show; }
    void SetPosition() override { ++positioned; }
    void ShowProgress() override { barberPole = false; }
    void SetBarberPole(bool on) override { barberPole = on; }
    bool IsBarberPole() override { return barberPole; }
    void SetBar(float fraction) override { bars.push_back(fraction); }
    std::string GetTitle() override { return title; }
    void SetTitle(const std::string& t) override;
    void IncrementTaskCounter() override { ++taskCounter; }
    void DecrementTaskCounter() override { --taskCounter; }
    void Resume() override { ++resumed; }
    bool ContainsPoint(Point where) override;
    void Reset();
    std::vector<SInt32> showSoon;
    std::vector<float> bars;
    std::vector<std::string> titles;  // every title shown, in order
    std::string title;
    Rect frame = {0, 0, 0, 0};  // global; mouse-downs inside it hit the window
    SInt32 hidden = 0, positioned = 0, taskCounter = 0, resumed = 0;
    bool barberPole = false;
    bool desiredShown = true;
};

TaskProgressWindowDouble& TheTaskProgressWindowDouble();

// The application as the task manager sees it (no question): counts what it was asked;
// onProcessNextEvent / onDispatch run instead of taking the next event when
// set.
#include "Source/Data/Tasks/TaskApplicationService.h"
#include <functional>
#include <map>

class TaskApplicationDouble : public ITaskApplication {
public:
    void ProcessNextEvent() override;
    void UseIdleTime(const EventRecord&) override { ++idleCalls; }
    void DispatchEvent(const EventRecord& event) override;
    bool IsOnDuty() override { return onDuty; }
    void UpdateMenus() override { ++menuUpdates; }
    void IncrementStatistic(const char* name, double value) override { statistics[name] += value; }
    void AddUsage(SInt32 counter, float value) override { usage[counter] += value; }
    void KeepLowestUsage(SInt32 counter, float value) override
    {
        float& kept = usage[counter];
        if (kept == 0 || value < kept) kept = value;
    }
    void Reset();
    std::function<void()> onProcessNextEvent;
    std::function<void(const EventRecord&)> onDispatch;
    std::vector<EventRecord> processed;   // events taken by ProcessNextEvent
    std::vector<EventRecord> dispatched;  // restricted events of the tick
    std::map<std::string, double> statistics;
    std::map<SInt32, float> usage;
    SInt32 processCalls = 0, idleCalls = 0, menuUpdates = 0;
    bool onDuty = false;
};

TaskApplicationDouble& TheTaskApplicationDouble();

// The "Stop Calculating" / "Continue" confirmation of the user's cancel:
// answers from the prepared answers.
#include "SClass/Utilities/UserCancel.h"

class CancelConfirmDouble : public ICancelConfirmService {
public:
    bool ConfirmStopCalculating() override;
    void Reset() { *this = CancelConfirmDouble(); }
    PreparedAnswers<bool> answers{"CancelConfirmDouble.answers", true};   // true: stop
    SInt32 asked = 0;
};

CancelConfirmDouble& TheCancelConfirmDouble();

// Pop-up menus: the items and maximum value each menu was given (no question).
#include "Platform/Framework/UPopupMenuService.h"

class PopupMenuDouble : public IPopupMenuService {
public:
    void RemoveAllItems(SPopupMenu* menu) override { items[menu].clear(); ++removals; }
    void AppendItem(SPopupMenu* menu, const std::string& text) override { items[menu].push_back(text); }
    void SetMaxValue(SPopupMenu* menu, int32_t maxValue) override { maxValues[menu] = maxValue; }
    void Reset() { items.clear(); maxValues.clear(); removals = 0; }
    std::map<SPopupMenu*, std::vector<std::string>> items;
    std::map<SPopupMenu*, int32_t> maxValues;
    SInt32 removals = 0;
};

PopupMenuDouble& ThePopupMenuDouble();

// Naming dialogs and typed questions: prepared answers (nullopt: the person
// cancels), what was proposed.
#include "Source/Data/Parameters/UNameQuestionService.h"
#include <optional>

class NameQuestionDouble : public INameQuestionService {
public:
    // Types the next prepared name; a name the dialog would not accept ends
    // it as a cancel.
    bool AskForName(SInt16 dialogID, SInt16 helpPage, SString& name,
                    const std::function<NameDialogState(const SString&)>& check) override;
    // The next prepared answer.
    bool Ask(const SString& prompt, const SString& defaultAnswer, SString& answer) override;
    void Reset() { *this = NameQuestionDouble(); }
    PreparedAnswers<std::optional<std::string>> names{"NameQuestionDouble.names", std::nullopt};
    PreparedAnswers<std::optional<std::string>> answers{"NameQuestionDouble.answers", std::nullopt};
    std::vector<std::string> proposals;
    std::vector<NameDialogState> states;
    std::vector<std::string> prompts;
};

NameQuestionDouble& TheNameQuestionDouble();

// ---- the keyword table of a sample (shown, no question) ----
#include "Source/Data/Sample/USampleInfoService.h"

class SampleInfoDouble : public ISampleInfoService {
public:
    void InfoDialog(FSample* sample, FAnalysisNode* node) override { shown.emplace_back(sample, node); }
    void Reset() { shown.clear(); }
    std::vector<std::pair<FSample*, FAnalysisNode*>> shown;
};

SampleInfoDouble& TheSampleInfoDouble();

// ---- compensation while the FCS reader decodes (set up, no question) ----
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"

class ReadCompensationDouble : public IReadCompensationService {
public:
    bool HasCompensator(FSample*) override { return compensated; }
    // failPrepare: throws as a failed set-up does.
    void PreCompensate(FSample* sample, MP_CompData& setup, SInt32 slots) override;
    // Keeps the stream's parameters; answers linkAnswer.
    bool LinkParameters(FSample* sample, TSArray<GParameter*>& streamParms) override;
    void ClearLinks(FSample*) override { ++clears; }
    void ReleaseCompStructures(FSample*, MP_CompData&) override { ++releases; }
    void SetCompensated(FSample*) override { ++setCompensated; }
    void Reset();
    bool compensated = false;
    bool failPrepare = false;
    bool linkAnswer = true;
    SInt32 prepared = 0, slotsAsked = 0, clears = 0, releases = 0, setCompensated = 0;
    std::vector<GParameter*> linked;
};

ReadCompensationDouble& TheReadCompensationDouble();

// ---- the export dialog (1000) and the folder choice of an export ----
#include "Source/Data/Sample/UExportDialogService.h"
#include <functional>

class ExportDialogDouble : public IExportDialogService {
public:
    // Clears the pane flags that layout lacks.
    void OpenExportDialog(ExportDialogPanes& panes) override;
    // Records the panes, then runs the next prepared step (it may change the
    // panes as the person would) and answers its message.
    SInt32 NextExportMessage(ExportDialogPanes& panes) override;
    void CloseExportDialog() override { ++closes; }
    void ShowHelpPage(SInt16 page) override { helpPages.push_back(page); }
    // The next prepared folder path ("": cancel).
    bool ChooseParentFolder(FSSpec& folder) override;
    void Reset();
    ExportDialogPanes layout;   // which panes dialog 1000 has
    PreparedAnswers<std::function<SInt32(ExportDialogPanes&)>> steps{
        "ExportDialogDouble.steps", [](ExportDialogPanes&) { return SInt32(kExportDialogCancel); }};
    std::vector<ExportDialogPanes> seen;
    PreparedAnswers<std::string> folderAnswers{"ExportDialogDouble.folderAnswers", ""};
    std::vector<SInt16> helpPages;
    int opens = 0, closes = 0;
};

ExportDialogDouble& TheExportDialogDouble();

// Finding a moved data file: the file-search dialog and the open-file
// dialog answer from prepared lists; the searches themselves are the real
// ones. A dialog without a prepared answer fails the test.
#include "Source/Data/FCSAndRelated/FCSStream.h"

class FCSRelocationDouble : public IFCSRelocationService {
public:
    SInt16 AskFileSearchOption(FSample* sample, const SString& fileName, const SString& folderPath,
                               bool volumeMissing) override;
    // The next prepared path ("" cancels).
    bool ChooseDataFile(FSample* sample, FSSpec& outSpec) override;
    void Reset();
    PreparedAnswers<SInt16> choices{"FCSRelocationDouble.choices", kFileSearchCancel};
    PreparedAnswers<std::string> files{"FCSRelocationDouble.files", ""};
    struct Asked {
        std::string fileName, folderPath;
        bool volumeMissing;
    };
    std::vector<Asked> asked;
    int browsed = 0;
};

FCSRelocationDouble& TheFCSRelocationDouble();

// Concatenation dialog: each run takes the next prepared answer; an answer
// may change the settings.
#include "Source/Data/Sample/FConcatenator.h"

class ConcatenationDialogDouble : public IConcatenationDialogService {
public:
    bool RunConcatenationDialog(FWorkspace* workspace, TSArray<FSample*>& samples,
                                TSArray<FAnalysisNode*>& nodes, ConcatenationSettings& settings) override;
    // The next prepared folder path ("": cancel).
    bool ChooseFolder(FSSpec& folder) override;
    void Reset();
    PreparedAnswers<std::function<bool(ConcatenationSettings&)>> answers{
        "ConcatenationDialogDouble.answers", [](ConcatenationSettings&) { return false; }};
    std::vector<SInt32> sampleCounts;   // samples offered per run
    PreparedAnswers<std::string> folderAnswers{"ConcatenationDialogDouble.folderAnswers", ""};
};

ConcatenationDialogDouble& TheConcatenationDialogDouble();

// Opening addresses: each allowed address is recorded, none is opened (no
// question).
#include "Platform/Framework/ULaunchService.h"

class URLOpenDouble : public IURLOpenService {
public:
    // Every address is recorded; status stands for a browser that fails.
    OSStatus OpenURL(const std::string& inURL) override { opened.push_back(inURL); return status; }
    void Reset() { opened.clear(); status = noErr; }
    std::vector<std::string> opened;
    OSStatus status = noErr;
};

URLOpenDouble& TheURLOpenDouble();

// Drags, pop-up menus and print dialogs take prepared answers: a drag is
// dropped at the next prepared global point (nullopt: the person lets it go
// where nobody takes it), a pop-up answers the next prepared item and a print
// dialog the next prepared acceptance.
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/PowerPlant/UPrinting.h"

class DragTrackerDouble : public IDragTracker {
public:
    OSErr Track(DragRef inDrag, const EventRecord& inEvent) override;
    void Reset() { *this = DragTrackerDouble(); }
    PreparedAnswers<std::optional<Point>> drops{"DragTrackerDouble.drops", std::nullopt};
    int tracked = 0;
};

class MenuTrackerDouble : public IMenuTracker {
public:
    SInt16 TrackPopUp(MenuRef inMenu, Point inGlobalTopLeft, SInt16 inPopUpItem) override;
    void Reset() { *this = MenuTrackerDouble(); }
    PreparedAnswers<SInt16> answers{"MenuTrackerDouble.answers", 0};
    // While texts are prepared a pop-up takes the next one instead and
    // answers the first enabled item of that text (0, a dismissal, when none
    // has it: a disabled item cannot be chosen).
    PreparedAnswers<std::string> textAnswers{"MenuTrackerDouble.textAnswers", ""};
    std::vector<SInt16> shownItems;  // the item put under the mouse, per pop-up
    std::vector<std::string> lastTexts;  // the last pop-up's items, a separator as ""
    std::vector<bool> lastEnabled;       // whether each of them was enabled
    std::vector<SInt16> lastMarked;      // the last pop-up's items with a check mark
    bool lastInstalled = false;          // whether it stood in the menu list while shown
};

class PrintDialogDouble : public IPrintDialogService {
public:
    bool PageSetup(PMPageFormat ioFormat) override;
    bool Print(PMPrintSettings ioSettings, PMPageFormat inFormat) override;
    void Reset() { *this = PrintDialogDouble(); }
    PreparedAnswers<std::function<bool(PMPageFormat, PMPrintSettings)>> answers{
        "PrintDialogDouble.answers", [](PMPageFormat, PMPrintSettings) { return false; }};
};


// The cursor on screen, for a test that swaps this in: the one shown last and
// whether it was animated, and each change of cursor in order (a cursor shown
// again while it already shows is no change).
#include "Platform/PowerPlant/UCursor.h"

class CursorDisplayDouble : public ICursorDisplay {
public:
    void ShowCursor(ResIDT inCursorID, Boolean inAnimated) override;
    ResIDT shown = -1;
    Boolean animated = false;
    std::vector<ResIDT> changes;
};

DragTrackerDouble& TheDragTrackerDouble();
MenuTrackerDouble& TheMenuTrackerDouble();
PrintDialogDouble& ThePrintDialogDouble();

// Emergency save of every workspace: counted; says "emergency save: N" on
// stderr so that death tests can see it ran (no question).
#include "Source/Data/HighLevelAppObjects/EmergencySaveService.h"

class EmergencySaveDouble : public IEmergencySaveService {
public:
    SInt32 EmergencySave() override;
    void Reset() { *this = EmergencySaveDouble(); }
    SInt32 calls = 0;
    SInt32 saved = 0;  // what it answers
};

EmergencySaveDouble& TheEmergencySaveDouble();

// The polygon gates as a graph's check of a gate's shape sees them, for a
// test that swaps this in: no transform decides, so the axis names compare,
// those given in xAxis and yAxis or else the graph's own; every gate is
// referential (with no formulas) while `referential`, and tethered by
// `tether` over FL1-H when that is not empty.
#include "SClass/ObjectDrawing/UPolygonGateService.h"

class PolygonGateDouble : public IPolygonGateService {
public:
    ETransformMatch MatchTransforms(FGate* gate, GraphSpec* spec, SString& specX, SString& specY) override;
    bool IsReferential(FGate*) override { return referential; }
    void GetReferentialQYML(FGate*, SString& out) override;
    void SetReferentialQYML(FGate*, SString&) override {}
    bool GetTethering(FGate* gate, SString& text, SString& xName, SString& yName) override;
    std::string xAxis, yAxis;
    bool referential = false;
    std::string tether;
};

// Whether the person may change what every account of this computer uses
// (the version lock): as `administrator` says, for a test that swaps this in.
#include "Platform/Framework/UAuthorizationService.h"

class AdministratorDouble : public IAuthorizationService {
public:
    bool IsAdministrator() override { return administrator; }
    bool administrator = false;
};

// Installs every double as its service; the workspace doubles start afresh.
// The doubles of the layers added below are installed too.
void InstallServiceDoubles();
// The doubles of a higher layer, added once by the test main of a program
// that links that layer: InstallServiceDoubles and ResetServiceDoubles then
// install and reset them with the others.
void AddServiceDoubles(void (*install)(), void (*reset)());

// Directory of the repository, for fixtures.
std::string SourceDir();
// Tests/Data: the real FCS files (fcs/), transform references (transforms/)
// and the t-SNE table (tsne/), with their sources and licences.
std::string RealDataDir();


// Remote files: the browser answers the next prepared list (empty: cancelled);
// building a summary records its input and, unless refused, writes the
// prepared summary text into a file of the given name in folder.
#include "Source/Data/FTP/URemoteFilesService.h"

class RemoteFilesDouble : public IRemoteFilesService {
public:
    bool NavView(SStringArray& ioList, SInt16 mode) override;
    OSErr GetRemoteFiles(SStringArray& list, const SString& name, FSSpec& outSpec) override;
    OSErr GetRemoteFilesList(SStringArray& urls, FSSpec& outSpec, const SString& name) override;
    void Reset() { *this = RemoteFilesDouble(); }
    PreparedAnswers<std::vector<std::string>> browsed{"RemoteFilesDouble.browsed", {}};   // empty: cancel
    std::vector<SInt16> modes;
    std::vector<std::string> given;        // the list or the addresses last given
    std::vector<std::string> names;        // the summary names asked for
    OSErr result = noErr;
    std::string folder;                    // where summaries are written
    std::string summary;                   // their text
};

RemoteFilesDouble& TheRemoteFilesDouble();


// Preferences with nothing stored: the on/off preferences named in `on` are
// on, every other is off.
#include "SClass/Utilities/UPreferencesService.h"
#include <set>

class SwitchPreferencesDouble : public IPreferencesService {
public:
    GenericPreferences* AppPreferences() override { return nullptr; }
    SInt16 SignificantFigures() override { return 4; }
    bool MemoryUtilization(float&) override { return false; }
    GenericPreferences* NewViewPreferences() override { return nullptr; }
    void DeleteViewPreferences(GenericPreferences*) override {}
    bool PreferenceOn(GenericPreferences*, const char* key) override { return on.count(key) != 0; }
    bool TextTraits(GenericPreferences*, const char*, TextTraitsRecord&) override { return false; }
    std::set<std::string> on;
};
