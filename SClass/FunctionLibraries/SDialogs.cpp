/*
 * Runs modal notices, questions, text and menu prompts, and opens help pages in a browser. The
 * Notify and Confirm functions lead to RunMessageEngine, which fetches the text, reads its
 * markers, looks for a remembered answer and otherwise hands a request to NotificationService.
 * InstallMessageDialogs makes SMessageDialogs that service, so it has to run before the first
 * notice or question. SMessageDialogs builds the window and runs DoHelpDialog over
 * SStTimedDialogHandler, whose DoDialog also drives the countdown. sWindowOpen limits the engine
 * to one dialog at a time; Ask, AskLimited, AskMenu and LongNotifyString run their own loops
 * without it.
 */
#include "SClass/FunctionLibraries/SDialogs.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/ULaunchService.h"
#include "Platform/Framework/UNotificationService.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LFileChooser.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/FileErrors.h"
#include "Platform/Toolbox/ReportedException.h"
#include "Platform/Toolbox/Resources.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/UAppMessages.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "SClass/Utilities/UserCancel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

// As the first character of a text, this lets the answer be remembered under its table and index;
// the character itself is not shown.
const char kUsePreviousAnswerCharacter[] = "*";
// Splits a text in two: what stands before it is shown, what follows it is the page opened by the
// Help button.
const char kHelpURLSeparator[] = "*URL*";
// Stands in a table text for the caller's message, so "Delete *STR*?" with "Plan" is shown as
// "Delete Plan?".
const char kStringSubstituteMarker[] = "*STR*";

namespace {

constexpr const char* kDialogsSource = "SClass/Function Libraries/SDialogs";
// Entry 1 of this table is the base address put before a page name; LaunchHelpUrl by index reads
// its page names from the same table.
constexpr SInt16 kHelpURLTable = 141;
constexpr SInt16 kApplicationChooserStrings = 200;
constexpr SInt16 kNoHelpNotification = 29;
constexpr SInt32 kMaxButtonTitleWidth = 160;
// The same four characters are the Help button's pane ID and the message DoHelpDialog waits for.
constexpr UInt32 kDialogHelpMessage = 'Help';
// At the 60 ticks a second used by StartCountdown, 8 ticks is a little over an eighth of a second.
constexpr SInt32 kCountdownPressTicks = 8;
// A Str255 has one length byte and room for 255 bytes of text, so this limit cannot be raised
// without changing SetDialogPaneText.
constexpr size_t kDialogMessageFieldLength = 255;

// One notification or confirmation at a time: one asked for while another is
// up (from an event handled inside it) answers at once.
bool sWindowOpen = false;

// Holds sWindowOpen for a scope. The destructor clears it again on early returns and exceptions
// too, and it puts back the value it found, so a nested guard would not end the outer one's claim.
class StMessageDialogOpen {
public:
    StMessageDialogOpen() : mWasOpen(sWindowOpen) { sWindowOpen = true; }
    ~StMessageDialogOpen() { sWindowOpen = mWasOpen; }
    StMessageDialogOpen(const StMessageDialogOpen&) = delete;
    StMessageDialogOpen& operator=(const StMessageDialogOpen&) = delete;

private:
    bool mWasOpen;
};

std::string DialogStdText(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

SString DialogSText(const std::string& s) { return SString(s.data(), static_cast<SInt32>(s.size())); }

// Every occurrence, left to right, resuming after the inserted text.
void DialogReplaceAll(std::string& ioText, const std::string& inMarker, const std::string& inWith)
{
    // Resuming past the inserted text keeps a replacement that itself contains the marker from
    // being expanded forever. The marker must not be empty, as an empty one is found at every
    // position.
    size_t at = ioText.find(inMarker);
    while (at != std::string::npos) {
        ioText.replace(at, inMarker.size(), inWith);
        at = ioText.find(inMarker, at + inWith.size());
    }
}

// Hands the text over as a Pascal string, cut to 255 bytes: of a 300-byte text the last 45 are
// dropped. A null pane is skipped, so callers can pass the result of FindPaneByID for panes a
// layout may lack.
void SetDialogPaneText(LPane* inPane, const std::string& inText)
{
    if (inPane == nullptr) return;
    Str255 text;
    const size_t n = std::min<size_t>(inText.size(), kDialogMessageFieldLength);
    text[0] = static_cast<unsigned char>(n);
    std::memcpy(text + 1, inText.data(), n);
    inPane->SetDescriptor(text);
}

void ShowDialogPane(LPane* inPane, bool inShow)
{
    if (inPane == nullptr) return;
    if (inShow) inPane->Show();
    else inPane->Hide();
}

// The layout's window, or the failed check "window".
LWindow* MakeDialogWindow(ResIDT inPPobID)
{
    LWindow* window = nullptr;
    // A thrown LException and a null result are brought to the same case, so both end in the one
    // failed check below. Exceptions of other types pass through.
    try {
        window = LWindow::CreateWindow(inPPobID, nullptr);
    } catch (const LException&) {
        window = nullptr;
    }
    if (window == nullptr) AssertionFailed("window", kDialogsSource, __LINE__);
    return window;
}

// A pane the dialog's layout must have, of its class.
template <class T>
T* RequiredDialogPane(LWindow* inDialog, PaneIDT inID, const char* inExpression)
{
    // The cast gives null for a missing pane as well as for one of another class, so both are
    // reported with the caller's expression.
    auto* pane = dynamic_cast<T*>(inDialog->FindPaneByID(inID));
    if (pane == nullptr) AssertionFailed(inExpression, kDialogsSource, __LINE__);
    return pane;
}

// Retitles a button, widening it to the left for a long title (at most 160
// pixels); the buttons to its left move with it.
void RetitleDialogButton(LWindow* inDialog, PaneIDT inButton, PaneIDT inAlsoMove, const char* inTitle)
{
    auto* button = dynamic_cast<LStdButton*>(inDialog->FindPaneByID(inButton));
    if (button == nullptr || inTitle == nullptr) return;
    std::string title(inTitle);
    if (title.size() > 255) title.resize(255);
    SDimension16 size;
    button->GetFrameSize(size);
    // A title measuring 90 asks for 110 pixels; one measuring 150 would ask for 170 and gets 160.
    // The title is set in full even when the cap makes the button narrower than it needs.
    const SInt32 wanted = std::min<SInt32>(button->MeasureTitleWidth(title) + 20, kMaxButtonTitleWidth);
    const SInt32 d = wanted - size.width;
    // Buttons are widened here but not narrowed. With a 70-pixel button and 110 wanted, d is 40:
    // moving left by 40 and then growing by 40 leaves the right edge where it was.
    if (d > 0) {
        button->MoveBy(-d, 0, true);
        button->ResizeFrameBy(static_cast<SInt16>(d), 0, true);
        // Shifted by the same distance, so the gap between the two buttons stays as the layout has
        // it. An ID of 0 means there is no neighbour to move.
        if (LPane* other = inAlsoMove ? inDialog->FindPaneByID(inAlsoMove) : nullptr) other->MoveBy(-d, 0, true);
    }
    SetDialogPaneText(button, title);
}

// The long text in its scrolling view until OK; Copy puts it on the clipboard.
void RunLongTextDialog(const std::string& inText)
{
    StDialogHandler handler(MakeDialogWindow(kLongTextDialogLayout), LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    auto* view = RequiredDialogPane<LTextEditView>(dialog, 'TMsg', "text");
    view->SetText(inText);
    // Copy leaves the dialog open and can be used again; only the confirm message ends the loop.
    // There is no countdown and no Cancel here.
    for (;;) {
        const MessageT message = handler.DoDialog();
        if (message == 'Copy') {
            UScrap::SetData('TEXT', inText.data(), static_cast<SInt32>(inText.size()), true);
        } else if (message == kDialogConfirmMessage) {
            // Closing leaves the clipboard as the person had it.
            return;
        }
    }
}

// The message dialogs over the framework's dialog handlers.
class SMessageDialogs : public INotificationService {
public:
    // Offers a single answer, so the only thing worth returning is whether the person asked not to
    // see it again. Unlike RunMessageEngine, nothing is stored here; that is left to the caller.
    bool ShowNotice(const std::string& message, const std::string& helpPage, bool mayRemember) override
    {
        MessageDialogRequest request;
        request.layout = kNotifyDialogLayout;
        request.message = message;
        request.helpPage = helpPage;
        request.answers = {kDialogConfirmMessage};
        request.mayRemember = mayRemember;
        return RunMessageDialog(request).remember;
    }

    MessageDialogResult RunMessageDialog(const MessageDialogRequest& request) override
    {
        // The long text has one way out, so the result is fixed: confirmed, not remembered. Help
        // page, button names and withdrawal test in the request are not used on this path.
        if (request.layout == kLongTextDialogLayout) {
            RunLongTextDialog(request.message);
            return MessageDialogResult{kDialogConfirmMessage, false};
        }
        const UInt32 seconds = PreferencesService::Get().DialogTimeoutSeconds();
        // The confirm message is the default, so when the countdown runs out the confirm button is
        // pressed. A setting of 0 seconds means no countdown.
        SStTimedDialogHandler handler(MakeDialogWindow(request.layout), LCommander::GetTopCommander(),
                                      kDialogConfirmMessage, seconds);
        LWindow* dialog = handler.GetDialog();
        dialog->SetContentColor(kGray1);

        // Widening the confirm button pushes Cancel to the left; Cancel itself is retitled with 0,
        // as no other button has to make way for it.
        if (request.confirmName)
            RetitleDialogButton(dialog, 'Conf', 'Canc', request.confirmName->c_str());
        if (request.cancelName) RetitleDialogButton(dialog, 'Canc', 0, request.cancelName->c_str());

        // Both a page in the request and a Help pane in the layout are needed for the button to
        // appear.
        LPane* help = dialog->FindPaneByID('Help');
        if (!request.helpPage.empty() && help != nullptr) {
            help->Enable();
            help->Show();
        } else {
            ShowDialogPane(help, false);
        }
        // A tab in a message is a space between words; the caption would
        // draw it as nothing.
        std::string shown = request.message;
        std::replace(shown.begin(), shown.end(), '\t', ' ');
        SetDialogPaneText(dialog->FindPaneByID('Mesg'), shown);
        if (LPane* version = dialog->FindPaneByID('Vers')) {
            SetDialogPaneText(version, "Version: " + DialogStdText(GetAppVersionString()));
            version->Show();
        }

        // A withdrawn dialog gives the last answer, which is the cancel in a question. The list
        // must therefore hold at least one answer, since back() on an empty vector is undefined;
        // the engine sees to that.
        if (request.withdrawWhen) handler.EndWhen(request.withdrawWhen, request.answers.back());
        // Travels both ways through DoHelpDialog: 1 going in offers the check box, and the value
        // coming out tells whether it was ticked.
        UInt8 remember = request.mayRemember ? 1 : 0;
        MessageDialogResult result;
        result.answer = DoHelpDialog(DialogSText(request.helpPage), &handler, request.answers.data(),
                                     static_cast<SInt16>(request.answers.size()), &remember);
        result.withdrawn = handler.EndedByTest();
        // DoHelpDialog reads the check box even when it was hidden, so mayRemember is tested again
        // here. A withdrawn dialog was not answered by the person, so nothing of it may be
        // remembered.
        result.remember = request.mayRemember && remember != 0 && !result.withdrawn;
        return result;
    }

    // The alert number is used directly as the layout ID, and any message at all closes the
    // dialog, whichever button sent it.
    void ShowAlert(int16_t alertID) override
    {
        StDialogHandler handler(MakeDialogWindow(alertID), LCommander::GetTopCommander());
        while (handler.DoDialog() == msg_Nothing) {}
    }
};

// The question asked before a computation stops: confirmation 4.
class SMessageDialogCancelConfirm : public ICancelConfirmService {
public:
    bool ConfirmStopCalculating() override { return ConfirmButtonNames(4, "Stop Calculating", "Continue", 0); }
};

// Every message asked for, shown or answered from a remembered answer.
UInt32 sMessageDialogsAsked = 0;

UInt32 RunMessageEngine(SInt16 inTable, SInt16 inStrIndex, const char* inMessage, SInt16 inPPobID,
                        const UInt32* inAnswers, SInt16 inAnswerCount, const char* inConfirmName,
                        const char* inCancelName, SInt32 inDontRemember, bool inParseMarkers,
                        const std::string* inDetails = nullptr, bool inMayRunLong = false,
                        std::function<bool()> inWithdrawWhen = nullptr, bool* outWithdrawn = nullptr)
{
    // Counted before any early return, so messages answered without a dialog are included.
    ++sMessageDialogsAsked;
    // The first answer is read without looking at the count, so inAnswers must point to at least
    // one value. The confirm functions list the confirm answer first and so return true when
    // another engine dialog is up. outWithdrawn is left untouched.
    if (sWindowOpen) return inAnswers[0];
    StMessageDialogOpen open;

    SString fetched;
    // An index of 0 or less means the caller's message is the whole text, with null taken as
    // empty. With a positive index the message is instead what replaces the substitute marker.
    if (inStrIndex <= 0) fetched.Assign(inMessage ? inMessage : "");
    else GetDialogText(inTable, inStrIndex, fetched);
    std::string text = DialogStdText(fetched);

    bool mayRemember = false;
    std::string helpPage;
    // The markers are read in a fixed order. From "*Delete *STR*?*URL*del.html" with the message
    // "Plan", the first star goes and allows remembering, "del.html" becomes the help page, and
    // "Delete *STR*?" is then filled in as "Delete Plan?".
    if (inParseMarkers) {
        if (!text.empty() && text[0] == kUsePreviousAnswerCharacter[0]) {
            text.erase(0, 1);
            // A caller's text has no number of its own to be remembered by.
            if (inStrIndex > 0) {
                SInt32 previous = 0;
                // A stored answer ends the call here with no window built; the guard above
                // releases sWindowOpen on the way out.
                if (PreferencesService::Get().GetPreviousDialogAnswer(inTable, inStrIndex, previous))
                    return static_cast<UInt32>(previous);
                mayRemember = true;
            }
        }
        // A marker at position 0 is left alone, because cutting there would leave no text to show.
        const size_t marker = text.find(kHelpURLSeparator);
        if (marker != std::string::npos && marker > 0) {
            helpPage = text.substr(marker + std::strlen(kHelpURLSeparator));
            text.resize(marker);
        }
        // Done after the help page has been split off, so a message that happens to contain
        // "*URL*" is shown as it is and cannot change the page. A null or empty message leaves the
        // marker standing in the text.
        if (inStrIndex > 0 && inMessage != nullptr && *inMessage != 0)
            DialogReplaceAll(text, kStringSubstituteMarker, inMessage);
    }
    // Added once the markers have been read, so nothing inside the details is taken for one.
    if (inDetails != nullptr && !inDetails->empty()) {
        text += "  ";
        text += *inDetails;
    }

    MessageDialogRequest request;
    request.layout = inPPobID;
    // A notice too long for the message field is shown whole in the
    // scrolling text: what it names is what the person must read.
    if (inMayRunLong && inAnswerCount <= 1 && text.size() > kDialogMessageFieldLength)
        request.layout = kLongTextDialogLayout;
    // The whole text is passed on; in the ordinary layouts SetDialogPaneText cuts it to 255 bytes.
    request.message = text;
    request.helpPage = helpPage;
    // A count below 1 still copies one answer, which keeps the calls to back() valid.
    request.answers.assign(inAnswers, inAnswers + std::max<SInt16>(inAnswerCount, 1));
    if (inConfirmName) request.confirmName = std::string(inConfirmName);
    if (inCancelName) request.cancelName = std::string(inCancelName);
    request.mayRemember = mayRemember;
    request.withdrawWhen = std::move(inWithdrawWhen);

    // Does not return until the dialog is over. Events handled meanwhile may ask for further
    // messages, and those are answered at once because sWindowOpen is still set.
    MessageDialogResult result = NotificationService::Get().RunMessageDialog(request);
    if (outWithdrawn != nullptr) *outWithdrawn = result.withdrawn;
    // An answer the dialog does not offer is taken as the last one (the
    // cancel of a question), never as a confirmation.
    if (std::find(request.answers.begin(), request.answers.end(), result.answer) == request.answers.end())
        result.answer = request.answers.back();
    // An answer equal to inDontRemember is returned but not stored. Passing the cancel message
    // there means a ticked box saves only the confirmation, and a cancelled question is asked
    // again next time.
    if (mayRemember && result.remember && static_cast<SInt32>(result.answer) != inDontRemember)
        PreferencesService::Get().AddDialogAnswer(inTable, inStrIndex, static_cast<SInt32>(result.answer));
    return result.answer;
}

}  // namespace

// ---- the engine and its entry points ----

UInt32 MessageDialogsAsked() { return sMessageDialogsAsked; }

UInt32 DialogHelpURL(SInt16 inTable, SInt16 inStrIndex, const char* inMessage, SInt16 inPPobID,
                     const UInt32* inAnswers, SInt16 inAnswerCount, const char* inConfirmName,
                     const char* inCancelName, SInt32 inDontRemember)
{
    static const UInt32 kOnlyConfirm[] = {kDialogConfirmMessage};
    // Without a usable list the dialog becomes a plain notice with the confirm answer alone, which
    // also meets the engine's need for at least one answer.
    if (inAnswers == nullptr || inAnswerCount < 1) {
        inAnswers = kOnlyConfirm;
        inAnswerCount = 1;
    }
    return RunMessageEngine(inTable, inStrIndex, inMessage, inPPobID, inAnswers, inAnswerCount, inConfirmName,
                            inCancelName, inDontRemember, true);
}

void GetDialogText(SInt16 table, SInt16 index, SString& out)
{
    std::string text;
    // The notice and confirmation tables come from the message service; other table numbers are
    // looked up with QyGetIndString, where a failed lookup counts as an empty text.
    if (table == kQyntelNotifyStringsTable || table == kQyntelConfirmStringsTable)
        text = AppMessageService::Get().MessageText(table, index);
    else if (!QyGetIndString(table, index, text))
        text.clear();
    out.Assign(text.data(), static_cast<SInt32>(text.size()));
    // Fewer than two characters counts as missing, so a one-character text also gets this added
    // after it. For table 141 and index 5 the addition ends in "R#141 and S#5". The caller thus
    // never gets an empty text.
    if (out.Length() < 2) {
        // Let the person report which text is missing.
        out.Append("Internal Qyntel Error: please inform Qyntel Administrators, R#");
        out.Append(static_cast<SInt32>(table));
        out.Append(" and S#");
        out.Append(static_cast<SInt32>(index));
    }
}

UInt32 Notify(SInt16 table, SInt16 index, const char* text)
{
    // With neither an index nor a text there is nothing to show, so a general message is used.
    // That call passes a non-null text and so cannot come back to this branch.
    if (index <= 0 && !text)
        return Notify("An internal error has occurred.  Please save your workspace and quit Qyntel.");
    const UInt32 answers[] = {kDialogConfirmMessage};
    // Table 0 stands for the standard notice table.
    return DialogHelpURL(table == 0 ? kQyntelNotifyStringsTable : table, index, text, kNotifyDialogLayout, answers,
                         1, nullptr, nullptr, 0);
}

UInt32 Notify(SInt16 n, const char* text) { return Notify(kQyntelNotifyStringsTable, n, text); }

// Index 0 makes the text itself the message. Its markers are still read: a leading star is dropped
// and "*URL*" starts a help page. Text that must appear untouched belongs in NotifyPlainText.
UInt32 Notify(const char* text) { return Notify(0, 0, text); }

// Marker reading is off, so stars and "*URL*" in the text are shown literally and nothing is
// remembered. A text over 255 bytes moves to the scrolling dialog.
UInt32 NotifyPlainText(const SString& inText)
{
    const UInt32 answers[] = {kDialogConfirmMessage};
    const std::string text = DialogStdText(inText);
    return RunMessageEngine(kQyntelNotifyStringsTable, 0, text.c_str(), kNotifyDialogLayout, answers, 1, nullptr,
                            nullptr, 0, false, nullptr, true);
}

// Markers are read in the table's text but not in the details. If the two together exceed 255
// bytes they are shown in the scrolling dialog, so the details at the end are not cut off.
UInt32 NotifyWithDetails(SInt16 n, const SString& inDetails)
{
    const UInt32 answers[] = {kDialogConfirmMessage};
    const std::string details = DialogStdText(inDetails);
    return RunMessageEngine(kQyntelNotifyStringsTable, n, nullptr, kNotifyDialogLayout, answers, 1, nullptr, nullptr, 0,
                            true, &details, true);
}

// ---- files that could not be written -----------------------------------------------------

SString FileDisplayName(const FSSpec& inFile)
{
    // Path names are UTF-8 while dialog text is Mac Roman, hence the conversion. The name held in
    // the FSSpec serves only when no leaf name can be had.
    const std::string leaf = UTF8ToMacRoman(FSSpecLeafName(inFile));
    if (!leaf.empty()) return SString(leaf.data(), static_cast<SInt32>(leaf.size()));
    return SString(inFile.name);
}

// For the name "Plan" and the reason "disk full" the details read: File "Plan": disk full. With an
// empty reason they are just: File "Plan".
UInt32 NotifyAboutFile(SInt16 n, const SString& inFileName, const SString& inReason)
{
    // The file name is the person's text: shown as it is, never read for
    // the dialog's markers.
    SString details("File \"");
    details.Append(inFileName);
    details.Append("\"");
    if (!inReason.IsEmpty()) {
        details.Append(": ");
        details.Append(inReason);
    }
    details.Append(".");
    return NotifyWithDetails(n, details);
}

UInt32 NotifyFileError(SInt16 n, const FSSpec& inFile, ExceptionCode inError)
{
    const std::string reason = FileErrorReason(inError);
    return NotifyAboutFile(n, SString(inFile.name), SString(reason.c_str()));
}

// Call this only from inside a catch block: the bare throw below needs a current exception, and
// without one the program is terminated.
void RethrowFileError(SInt16 n, const FSSpec& inFile)
{
    try {
        throw;
    } catch (const LException& e) {
        // A silent failure goes on to the outer handler unchanged, with no notice shown.
        if (IsSilentFailure(e)) throw;
    } catch (...) {
    }
    // The inner handlers have finished, but the caller's exception is still the one being handled,
    // so its code can be read here. The same code is then used for the notice and for the throw.
    const ExceptionCode failure = CaughtExceptionCode();
    NotifyFileError(n, inFile, failure);
    ThrowReported(failure);
}

// The counterpart of NotifyPlainText for questions: no markers are read, so there is no help page
// and no remembered answer. It stays in the confirm layout, where text beyond 255 bytes is not
// shown.
bool ConfirmPlainText(const SString& inText, const char* inConfirmName, const char* inCancelName)
{
    const UInt32 answers[] = {kDialogConfirmMessage, kDialogCancelMessage};
    const std::string text = DialogStdText(inText);
    return RunMessageEngine(kQyntelConfirmStringsTable, 0, text.c_str(), kConfirmDialogLayout, answers, 2,
                            inConfirmName, inCancelName, 0, false) == kDialogConfirmMessage;
}

bool Confirm(SInt16 inTable, SInt16 inStrIndex, const char* inMessage, const char* inConfirmName,
             const char* inCancelName, SInt32 inDontRemember)
{
    // A text must come from somewhere: either a positive index into the table or a message from
    // the caller.
    if (inStrIndex <= 0 && inMessage == nullptr)
        AssertionFailed("inStrIndex > 0 or inMessage", kDialogsSource, __LINE__);
    const UInt32 answers[] = {kDialogConfirmMessage, kDialogCancelMessage};
    return DialogHelpURL(inTable, inStrIndex, inMessage, kConfirmDialogLayout, answers, 2, inConfirmName,
                         inCancelName, inDontRemember) == kDialogConfirmMessage;
}

// Index 0 means the message is the whole question. A help page can still be given with "*URL*",
// but the answer is not remembered, as there is no number to store it under.
bool ConfirmButtonNames(const char* inMessage, const char* inConfirmName, const char* inCancelName)
{
    const UInt32 answers[] = {kDialogConfirmMessage, kDialogCancelMessage};
    return DialogHelpURL(0, 0, inMessage, kConfirmDialogLayout, answers, 2, inConfirmName, inCancelName, 0) ==
           kDialogConfirmMessage;
}

std::optional<bool> ConfirmUnlessWithdrawn(const char* inMessage, SInt16 inStrIndex, const char* inConfirmName,
                                           const char* inCancelName, SInt32 inDontRemember,
                                           std::function<bool()> inWithdrawWhen)
{
    const UInt32 answers[] = {kDialogConfirmMessage, kDialogCancelMessage};
    bool withdrawn = false;
    // withdrawn starts as false because the engine leaves it alone when it answers without a
    // dialog, from a stored answer or because another one is open.
    const UInt32 answer = RunMessageEngine(kQyntelConfirmStringsTable, inStrIndex, inMessage, kConfirmDialogLayout,
                                           answers, 2, inConfirmName, inCancelName, inDontRemember, true, nullptr,
                                           false, std::move(inWithdrawWhen), &withdrawn);
    // Tested before the answer, since a withdrawn dialog also reports the cancel answer and would
    // otherwise look like a refusal by the person.
    if (withdrawn) return std::nullopt;
    return answer == kDialogConfirmMessage;
}

// With a positive index the message fills "*STR*" in the table's question; with 0 or less it is
// the question itself.
bool ConfirmButtonNames(const char* inMessage, SInt16 inStrIndex, const char* inConfirmName,
                        const char* inCancelName, SInt32 inDontRemember)
{
    return Confirm(kQyntelConfirmStringsTable, inStrIndex, inMessage, inConfirmName, inCancelName,
                   inDontRemember);
}

// For questions that need no message filled in. The index must be positive, or the check in
// Confirm fails.
bool ConfirmButtonNames(SInt16 inStrIndex, const char* inConfirmName, const char* inCancelName,
                        SInt32 inDontRemember)
{
    return Confirm(kQyntelConfirmStringsTable, inStrIndex, nullptr, inConfirmName, inCancelName,
                   inDontRemember);
}

// True only for dialogs run through RunMessageEngine. The Ask functions, LongNotifyString,
// ShowNotice and ShowAlert do not set the flag.
bool IsMessageDialogOpen() { return sWindowOpen; }

void ClearRememberedDialogAnswers() { PreferencesService::Get().ClearDialogAnswers(); }

// ---- the button loop ----

MessageT DoHelpDialog(const SString& inHelpURL, StDialogHandler* inHandler, const UInt32* inAnswers,
                      SInt16 inAnswerCount, UInt8* ioRemember)
{
    LWindow* dialog = inHandler->GetDialog();
    LPane* remember = dialog->FindPaneByID('Futu');
    LPane* note = dialog->FindPaneByID('PPrf');
    // A non-zero value on entry asks for the check box to be offered. It is cleared right away, so
    // it reads as not ticked unless an answer sets it below.
    if (ioRemember != nullptr && *ioRemember) {
        ShowDialogPane(remember, true);
        *ioRemember = 0;
    } else {
        ShowDialogPane(remember, false);
    }
    const bool persist = PreferencesService::Get().PreferenceOn(nullptr, "QY_PersistDialogAnswers");
    for (;;) {
        // Worked out before each DoDialog, so the note appears and disappears as the box is ticked
        // and cleared. It stays hidden when the preference is on.
        ShowDialogPane(note, remember != nullptr && remember->GetValue() != 0 && !persist);
        const MessageT message = inHandler->DoDialog();
        if (message == kDialogHelpMessage) {
            // Help leaves the dialog open, and with no page the button does nothing.
            if (inHelpURL.Length() > 0) LaunchHelpUrl(inHelpURL);
            continue;
        }
        // The loop ends only on a message from the list, so a count of 0 or less would keep the
        // dialog up for good. Callers must pass at least one answer.
        if (message == msg_Nothing || inAnswerCount <= 0) continue;
        for (SInt16 i = 0; i < inAnswerCount; ++i) {
            if (message != static_cast<MessageT>(inAnswers[i])) continue;
            if (ioRemember != nullptr && remember != nullptr) *ioRemember = remember->GetValue() != 0 ? 1 : 0;
            return message;
        }
    }
}

// ---- the count-down handler ----

SStTimedDialogHandler::SStTimedDialogHandler(ResIDT inPPobID, LCommander* inSuper, MessageT inDefaultMessage,
                                             UInt32 inSeconds)
    : StDialogHandler(inPPobID, inSuper), mSeconds(inSeconds), mDefaultMessage(inDefaultMessage)
{
    // Done in the body, when the base class has been constructed, because it looks for panes
    // through GetDialog.
    InitCountdown();
}

SStTimedDialogHandler::SStTimedDialogHandler(LWindow* inDialog, LCommander* inSuper, MessageT inDefaultMessage,
                                             UInt32 inSeconds)
    : StDialogHandler(inDialog, inSuper), mSeconds(inSeconds), mDefaultMessage(inDefaultMessage)
{
    InitCountdown();
}

void SStTimedDialogHandler::InitCountdown()
{
    LWindow* dialog = GetDialog();
    ShowDialogPane(dialog->FindPaneByID('TVuw'), mSeconds > 0);
    // The countdown runs only if the layout has a caption to show it in. Without that pane, or
    // with 0 seconds, no deadline is set and the Stop button is hidden.
    if (mSeconds > 0) mCountdownCaption = dialog->FindPaneByID('Time');
    if (mSeconds > 0 && mCountdownCaption != nullptr) StartCountdown();
    else ShowDialogPane(dialog->FindPaneByID('Stop'), false);
}

void SStTimedDialogHandler::StartCountdown()
{
    // Kept as a tick count, 60 to the second: 30 seconds puts the deadline 1800 ticks ahead.
    mDeadline = UEventPump::Ticks() + mSeconds * 60;
    mCounting = true;
    SetDialogPaneText(mCountdownCaption, std::to_string(GetRemainingSeconds()));
}

void SStTimedDialogHandler::StopCountdown()
{
    // A deadline of 0 marks the countdown as not running, and GetRemainingSeconds then gives 0.
    mCounting = false;
    mDeadline = 0;
}

UInt32 SStTimedDialogHandler::GetRemainingSeconds() const
{
    if (mSeconds == 0 || mDeadline == 0) return 0;
    const UInt32 now = UEventPump::Ticks();
    // Needed before the subtraction, because the values are unsigned and a passed deadline would
    // wrap round to a huge number.
    if (now >= mDeadline) return 0;
    // The added 1 counts a started second as a whole one: 90 ticks left gives 2 and 1 tick left
    // gives 1, so 0 appears only once the deadline is reached.
    return (mDeadline - now) / 60 + 1;
}

MessageT SStTimedDialogHandler::DoDialog()
{
    // Cleared first, so that only a message heard during this call can be returned by it.
    mHeard = msg_Nothing;
    MessageT message = StDialogHandler::DoDialog();
    // Comes after the base class has handled its event. A press made by the countdown is therefore
    // too late for the base class's result, and it is picked up from mHeard on the next line.
    if (mCounting) SpendTime();
    if (message == msg_Nothing) message = mHeard;
    // The test is asked only when no message came in, so a button pressed in the same pass wins
    // over the withdrawal.
    if (message == msg_Nothing && mEndTest && mEndTest()) {
        mEndedByTest = true;
        return mEndMessage;
    }
    return message;
}

// The test runs on each pass without a message, so it should be quick. Under DoHelpDialog the
// message must be one of the offered answers, or the loop will not end.
void SStTimedDialogHandler::EndWhen(std::function<bool()> inTest, MessageT inMessage)
{
    mEndTest = std::move(inTest);
    mEndMessage = inMessage;
}

void SStTimedDialogHandler::SpendTime()
{
    // The countdown is stopped before the button is pressed, so the press happens once; later
    // passes find mCounting false.
    if (mSeconds > 0 && mCounting && UEventPump::Ticks() >= mDeadline) {
        // Pressed as if clicked: shown pressed for 8 ticks, then the control
        // broadcasts its own message.
        StopCountdown();
        // Relies on the button's pane ID being equal to the message it sends. If no such control
        // exists, the countdown simply ends and the dialog waits for the person.
        LPane* pane = GetDialog()->FindPaneByID(static_cast<PaneIDT>(mDefaultMessage));
        if (auto* control = dynamic_cast<LControl*>(pane)) {
            auto* button = dynamic_cast<LStdButton*>(control);
            if (button != nullptr) {
                button->SetPressedLook(true);
                // Pumped between changing the look and pausing, so events can be handled before
                // the wait and again after the button is released.
                EventPumpService::Get().Pump(kEventPassNoInput);
                Pause(kCountdownPressTicks);
                button->SetPressedLook(false);
                EventPumpService::Get().Pump(kEventPassNoInput);
            }
            control->SimulateHotSpotClick(kControlButtonPart);
        }
    }
    // After a press by the countdown this shows 0. After Stop it is not reached, so the caption
    // keeps its last number.
    if (mCountdownCaption != nullptr) SetDialogPaneText(mCountdownCaption, std::to_string(GetRemainingSeconds()));
}

void SStTimedDialogHandler::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // Stop is used up here: it is neither kept in mHeard nor passed on, so the dialog stays open
    // without a time limit.
    if (inMessage == 'Stop') {
        StopCountdown();
        return;
    }
    // A broadcaster going away is no choice by the person, so it is not kept as a result, but the
    // base class still hears of it.
    if (inMessage != msg_BroadcasterDied) mHeard = inMessage;
    StDialogHandler::ListenToMessage(inMessage, ioParam);
}

// ---- questions ----

namespace {
// The old answer is selected and the field made the target, so typing replaces it at once.
void StartDialogField(LEditField* ioField, const SString& inText)
{
    ioField->SetText(DialogStdText(inText));
    ioField->SelectAll();
    LCommander::SwitchTarget(ioField);
}

SString DialogFieldText(LEditField* inField)
{
    std::string text = inField->GetText();
    if (text.size() > 255) text.resize(255);
    return DialogSText(text);
}
}  // namespace

// The prompt is set on the window itself. ioAnswer supplies the starting text and changes only on
// OK; after Cancel it is as the caller passed it.
bool Ask(SString inPrompt, SString& ioAnswer)
{
    StDialogHandler handler(MakeDialogWindow(kAskDialogLayout), LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    auto* field = RequiredDialogPane<LEditField>(dialog, 'Edit', "fld");
    SetDialogPaneText(dialog, DialogStdText(inPrompt));
    StartDialogField(field, ioAnswer);
    for (;;) {
        const MessageT message = handler.DoDialog();
        if (message == 'Cncl') return false;
        if (message == 'Okay') {
            ioAnswer = DialogFieldText(field);
            return true;
        }
    }
}

bool AskLimited(const SString& inPrompt, SString& ioAnswer, const SStringArray& inTaken,
                const char* inTakenMessage, bool inAllowEmpty)
{
    StDialogHandler handler(MakeDialogWindow(kAskLimitedDialogLayout), LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    auto* okay = RequiredDialogPane<LControl>(dialog, 'Okay', "okButton");
    auto* field = RequiredDialogPane<LEditField>(dialog, 'Edit', "fld");
    LPane* message = RequiredDialogPane<LPane>(dialog, 'BdMs', "msgCap");
    SetDialogPaneText(dialog, DialogStdText(inPrompt));
    // Without a message from the caller the layout's own text stays in the caption.
    if (inTakenMessage != nullptr && *inTakenMessage != 0) SetDialogPaneText(message, inTakenMessage);
    StartDialogField(field, ioAnswer);
    SStringArray taken(inTaken);
    for (;;) {
        // ioAnswer is overwritten on each pass, so unlike in Ask it holds the edited text even
        // after Cancel. Callers must go by the returned value.
        ioAnswer = DialogFieldText(field);
        const bool isTaken = taken.FindIndexOf(ioAnswer) >= 0;
        // The taken list is checked first, so an empty entry in it forbids an empty answer even
        // when inAllowEmpty is set.
        if (isTaken) {
            message->Show();
            okay->Disable();
        } else if (inAllowEmpty || ioAnswer.Length() > 0) {
            message->Hide();
            okay->Enable();
        } else {
            okay->Disable();
        }
        const MessageT hit = handler.DoDialog();
        if (hit == 'Cncl') return false;
        // A disabled OK broadcasts nothing; a prepared 'Okay' must not pass it either.
        if (hit == 'Okay' && okay->IsEnabled()) return true;
    }
}

SInt32 AskMenu(SString inPrompt, const SStringArray& inChoices)
{
    StDialogHandler handler(MakeDialogWindow(kAskMenuDialogLayout), LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    auto* menu = RequiredDialogPane<SPopupMenu>(dialog, 'AskM', "aMenu");
    menu->RemoveAll();
    // Takes up item 1, so the choices start at item 2; the subtraction at the end of this function
    // depends on it.
    menu->Append(SString("Choose..."));
    // Appended as literal texts: a choice's own marks are not menu syntax.
    for (SInt32 i = 0; i < inChoices.GetCount(); ++i) menu->Append(*inChoices[i]);
    menu->SetValue(1);
    SetDialogPaneText(dialog, DialogStdText(inPrompt));
    for (;;) {
        const MessageT message = handler.DoDialog();
        if (message == 'Cncl') return -1;
        // Item 2 gives 0, the first index in inChoices. OK with "Choose..." still selected gives 1
        // - 2 = -1, the same as Cancel.
        if (message == 'Okay') return menu->GetValue() - 2;
    }
}

// Goes round the engine: it is not counted, reads no markers, and appears even while an engine
// dialog is open.
void LongNotifyString(SString inText) { RunLongTextDialog(DialogStdText(inText)); }

bool AskForApplicationFile(FSSpec& outSpec)
{
    LFileChooser chooser;
    chooser.GetDialogOptions()->allowMultipleFiles = false;
    std::string title;
    // If the title cannot be found, the chooser keeps the one it has.
    if (QyGetIndString(kApplicationChooserStrings, 3, title)) chooser.GetDialogOptions()->windowTitle = title;
    return chooser.AskChooseOneFile(LFileTypeList(), outSpec);
}

LApplication* GetApplication()
{
    auto* application = dynamic_cast<LApplication*>(LCommander::GetTopCommander());
    if (application == nullptr)
        AssertionFailed("Application not valid. Suggest Quitting.", "SClass/Utilities/SClassUtils", __LINE__);
    return application;
}

namespace {

constexpr SInt16 kOtherURLTable = 142;
// While this is empty the folder is worked out from the program's own path.
std::string sHelpDocumentationFolder;

// For a program at "/Apps/Qyntel" the result is "/Apps/documentation". An empty string means the
// program's place could not be found; whether the folder exists is checked by GetLocalHelpFolder.
std::string HelpDocumentationFolder()
{
    if (!sHelpDocumentationFolder.empty()) return sHelpDocumentationFolder;
    FSSpec app;
    if (GetAppSpec(&app) != noErr) return std::string();
    std::string path = FSSpecPath(app);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1) + "documentation";
}

}  // namespace

// An empty string brings back the folder beside the program.
void SetHelpDocumentationFolder(const std::string& inFolder)
{
    sHelpDocumentationFolder = inFolder;
}

// Rebuilds the page part by part under the folder: "/docs/" with "a/../b.html" gives
// "/docs/a/b.html", because ".." is skipped rather than followed. If no part is left the result is
// false and outPath is untouched.
bool LocalHelpPagePath(const std::string& inFolder, const std::string& inPage, std::string& outPath)
{
    if (inFolder.empty()) return false;
    std::string path = inFolder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    bool any = false;
    size_t start = 0;
    // The last part has no slash after it, so its end is set to the text's length; start then
    // becomes one more than that, which ends the loop.
    while (start <= inPage.size()) {
        size_t end = inPage.find('/', start);
        if (end == std::string::npos) end = inPage.size();
        const std::string part = inPage.substr(start, end - start);
        // "." and ".." are dropped like empty parts: a page never leaves the folder.
        if (!part.empty() && part != "." && part != "..") {
            path += '/';
            path += part;
            any = true;
        }
        start = end + 1;
    }
    if (!any) return false;
    outPath = path;
    return true;
}

// ioPage goes in as a page name and comes back as the full path of the file. Both outputs are
// written only on success, so after false they still hold the caller's values.
bool GetLocalHelpFolder(FSSpec& outFile, SString& ioPage)
{
    const std::string folder = HelpDocumentationFolder();
    FSSpec folderSpec;
    Boolean isFolder = false;
    // The order matters: the spec is filled by the second test before the third one uses it.
    if (folder.empty() || FSPathMakeFSSpec(folder, &folderSpec) != noErr ||
        FSpIsFolder(&folderSpec, &isFolder) != noErr || !isFolder)
        return false;
    std::string path;
    if (!LocalHelpPagePath(folder, MacRomanToUTF8(DialogStdText(ioPage)), path)) return false;
    FSSpec file;
    if (FSPathMakeFSSpec(path, &file) != noErr) return false;
    outFile = file;
    ioPage = DialogSText(UTF8ToMacRoman(path));
    return true;
}

OSStatus LaunchBrowser(const SString& inURL)
{
    return QyOpenURL(MacRomanToUTF8(DialogStdText(inURL)));
}

OSStatus LaunchBrowserToFile(const FSSpec& inFile, const SString& /*inPath*/)
{
    const std::string path = FSSpecPath(inFile);
    if (path.empty()) return kLSApplicationNotFoundErr;
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Bytes are taken as unsigned, since a negative char would be invalid for isalnum and would
    // index outside kHex. Slashes are kept, a space becomes %20, and a two-byte UTF-8 letter such
    // as C3 A9 becomes %C3%A9.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return QyOpenURL(url);
}

void LaunchUrl(SInt16 inIndex)
{
    const std::string address = AppMessageService::Get().MessageText(kOtherURLTable, inIndex);
    if (!address.empty()) LaunchBrowser(DialogSText(address));
}

void LaunchHelpUrl(const SString& inPage)
{
    std::string page = DialogStdText(inPage);
    if (page.empty()) return;
    std::string address;
    // Text with "://" is a full address and is used as it stands; without it the text is a page
    // name and gets the base address from the table.
    const size_t scheme = page.find("://");
    if (scheme == std::string::npos) {
        address = AppMessageService::Get().MessageText(kHelpURLTable, 1) + page;
    } else {
        address = page;
    }
    std::string lower = address.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    // Addresses with other schemes are not handed to the browser. Having a scheme, they have no
    // local copy either, and so end at the notice below.
    if (web && QyOpenURL(MacRomanToUTF8(address)) == 0) return;
    // No browser: the copy of the documentation beside the program, for a
    // page name only (a full address has no local copy).
    FSSpec file;
    SString local(inPage);
    if (scheme == std::string::npos && GetLocalHelpFolder(file, local)) {
        LaunchBrowserToFile(file, local);
        return;
    }
    // Reached from the Help button of an engine dialog, this notice is answered at once, because
    // that dialog is still open.
    Notify(kNoHelpNotification, nullptr);
}

void LaunchHelpUrl(SInt16 inIndex)
{
    // The page text may itself be a name or a full address; the other overload sorts that out.
    const std::string page = AppMessageService::Get().MessageText(kHelpURLTable, inIndex);
    if (page.empty()) {
        Notify(kNoHelpNotification, nullptr);
        return;
    }
    LaunchHelpUrl(DialogSText(page));
}

// ---- installation ----

INotificationService& MessageDialogService()
{
    // Built on first use and kept until the program ends, so the reference stays good for whoever
    // holds it.
    static SMessageDialogs sDialogs;
    return sDialogs;
}

void InstallMessageDialogs()
{
    // Static because only its address is handed over, and the object must outlive this call.
    static SMessageDialogCancelConfirm sCancel;
    NotificationService::Install(&MessageDialogService());
    CancelConfirmService::Install(&sCancel);
}
