#pragma once
// The message dialogs: every notice, confirmation and short question the
// program puts to the person. Notices and confirmations are numbered texts of
// the message tables (138 the notifications, 137 the confirmations, any other
// number a string list) or a given text. A text may start with "*" (the
// person may ask not to be asked again), hold "*STR*" (replaced by the
// caller's text) and end with "*URL*" and a help page. One engine,
// DialogHelpURL, runs them all; the dialog windows come from the layouts
// 2002 to 2012 through the notification service, which tests replace with a
// double.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"

#include <functional>
#include <optional>
#include <string>

class LApplication;
class LPane;
class SString;
class SStringArray;

constexpr SInt16 kQyntelNotifyStringsTable = 138;
constexpr SInt16 kQyntelConfirmStringsTable = 137;
constexpr UInt32 kDialogConfirmMessage = 'Conf';
constexpr UInt32 kDialogCancelMessage = 'Canc';

// Layouts of the dialogs.
constexpr ResIDT kConfirmDialogLayout = 2002;
constexpr ResIDT kNotifyDialogLayout = 2004;
constexpr ResIDT kLongTextDialogLayout = 2005;
constexpr ResIDT kAskDialogLayout = 2010;
constexpr ResIDT kAskLimitedDialogLayout = 2011;
constexpr ResIDT kAskMenuDialogLayout = 2012;

extern const char kUsePreviousAnswerCharacter[];  // "*"
extern const char kHelpURLSeparator[];            // "*URL*"
extern const char kStringSubstituteMarker[];      // "*STR*"

// The engine. inStrIndex <= 0: inMessage is the whole text; else the text
// comes from the table and inMessage replaces every "*STR*". The dialog ends
// on one of the inAnswerCount messages of inAnswers, the first of which is
// also the answer while another message dialog is up. inConfirmName and
// inCancelName retitle 'Conf' and 'Canc' (null keeps the layout's). An answer
// equal to inDontRemember is never remembered. Texts of callers (inStrIndex
// <= 0) are never remembered either: their key would be shared by all.
UInt32 DialogHelpURL(SInt16 inTable, SInt16 inStrIndex, const char* inMessage, SInt16 inPPobID,
                     const UInt32* inAnswers, SInt16 inAnswerCount, const char* inConfirmName,
                     const char* inCancelName, SInt32 inDontRemember);

// How many notices and questions were asked for so far (also those a
// remembered answer or an open dialog kept from showing). An opener that
// fails compares it with the count from before to know whether the person
// was already told.
UInt32 MessageDialogsAsked();

// Message n of the notification table with text in place of "*STR*".
UInt32 Notify(SInt16 n, const char* text);
// The same from an explicit table (0 means the notification table).
UInt32 Notify(SInt16 table, SInt16 index, const char* text);
// The given text, markers included.
UInt32 Notify(const char* text);
// Text from outside the program (a file, a server): shown as it is, never
// parsed for markers. A text longer than the message field (255 characters)
// is shown whole in the long-text dialog instead, as below.
UInt32 NotifyPlainText(const SString& inText);
// Notification n with the caller's details (a file's name and what is wrong
// with it) after its message and before its help page; the details are shown
// as they are, never parsed for markers. Details that may list names (what a
// read left out) can run long: past 255 characters the whole notice shows in
// the long-text dialog (layout 2005, no help button) rather than being cut.
UInt32 NotifyWithDetails(SInt16 n, const SString& inDetails);

// The same for a yes/no question built from outside text.
bool ConfirmPlainText(const SString& inText, const char* inConfirmName, const char* inCancelName);

// True for 'Conf'. Asserts that there is a text number or a text.
bool Confirm(SInt16 inTable, SInt16 inStrIndex, const char* inMessage, const char* inConfirmName = nullptr,
             const char* inCancelName = nullptr, SInt32 inDontRemember = 0);
bool ConfirmButtonNames(const char* inMessage, const char* inConfirmName, const char* inCancelName);
// Confirmation inStrIndex with inMessage in place of "*STR*".
// The same for a question nobody asked for: empty when inWithdrawWhen took it
// away unanswered.
std::optional<bool> ConfirmUnlessWithdrawn(const char* inMessage, SInt16 inStrIndex, const char* inConfirmName,
                                           const char* inCancelName, SInt32 inDontRemember,
                                           std::function<bool()> inWithdrawWhen);
bool ConfirmButtonNames(const char* inMessage, SInt16 inStrIndex, const char* inConfirmName,
                        const char* inCancelName, SInt32 inDontRemember);
bool ConfirmButtonNames(SInt16 inStrIndex, const char* inConfirmName, const char* inCancelName,
                        SInt32 inDontRemember);

// Runs a dialog handler until one of the messages arrives; 'Help' opens the
// help page and goes on. ioRemember (may be null): in, whether to offer the
// 'Futu' box; out, whether it was ticked.
MessageT DoHelpDialog(const SString& inHelpURL, StDialogHandler* inHandler, const UInt32* inAnswers,
                      SInt16 inAnswerCount, UInt8* ioRemember);

// The prompt is the window's title. True on 'Okay' with the field's text.
bool Ask(SString inPrompt, SString& ioAnswer);
// While the text is one of inTaken (the list's own comparison) 'BdMs' shows
// and OK is disabled; an empty text is accepted only with inAllowEmpty.
// ioAnswer follows the field on every pass.
bool AskLimited(const SString& inPrompt, SString& ioAnswer, const SStringArray& inTaken,
                const char* inTakenMessage, bool inAllowEmpty);
// The 0-based index of the chosen string, -1 on cancel or with "Choose..."
// still chosen.
SInt32 AskMenu(SString inPrompt, const SStringArray& inChoices);
// A text of any length with a Copy button.
void LongNotifyString(SString inText);

// The file chooser for an application (a program file or a desktop entry),
// titled by string 3 of list 200; true and outSpec filled when one was chosen.
bool AskForApplicationFile(FSSpec& outSpec);

// The top commander as the application; a failed check when it is none.
LApplication* GetApplication();

// Opens a help page in the browser: a page relative to the web-help base
// address (entry 1 of the help-address table), or a complete http or https
// address. When the browser cannot be started, a page name opens from the
// local documentation; failing that (and for any other address), notification 29.
void LaunchHelpUrl(const SString& inPage);
// The same for entry inIndex of the help-address table.
void LaunchHelpUrl(SInt16 inIndex);
// Entry inIndex of the web-link table in the browser; an empty entry does nothing.
void LaunchUrl(SInt16 inIndex);
// An address (http, https or file) in the browser; 0 or the opener's status.
OSStatus LaunchBrowser(const SString& inURL);
// A local file in the browser as a file address; the path is not used.
OSStatus LaunchBrowserToFile(const FSSpec& inFile, const SString& inPath);
// The local copy of a help page: "documentation" beside the program. On
// success outFile is the page's file and ioPage its full path.
bool GetLocalHelpFolder(FSSpec& outFile, SString& ioPage);
// The page's path inside inFolder: parts split at "/", empty, "." and ".."
// parts dropped; false when nothing is left.
bool LocalHelpPagePath(const std::string& inFolder, const std::string& inPage, std::string& outPath);
// Where local help is looked for; empty restores the folder beside the program.
void SetHelpDocumentationFolder(const std::string& inFolder);

// A message dialog with a count-down: after the given seconds it presses the
// control of the default message by itself; 'Stop' freezes the count.
class SStTimedDialogHandler : public StDialogHandler {
public:
    SStTimedDialogHandler(ResIDT inPPobID, LCommander* inSuper, MessageT inDefaultMessage, UInt32 inSeconds);
    SStTimedDialogHandler(LWindow* inDialog, LCommander* inSuper, MessageT inDefaultMessage, UInt32 inSeconds);

    MessageT DoDialog() override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void SpendTime();

    void StartCountdown();
    void StopCountdown();
    bool IsCounting() const { return mCounting; }
    // (deadline - now) / 60 + 1, 0 without seconds or past the deadline.
    UInt32 GetRemainingSeconds() const;
    // From now on DoDialog ends with inMessage once inTest says so.
    void EndWhen(std::function<bool()> inTest, MessageT inMessage);
    bool EndedByTest() const { return mEndedByTest; }

private:
    void InitCountdown();

    UInt32 mSeconds;
    UInt32 mDeadline = 0;
    MessageT mDefaultMessage;
    MessageT mHeard = 0;
    bool mCounting = false;
    LPane* mCountdownCaption = nullptr;
    std::function<bool()> mEndTest;
    MessageT mEndMessage = msg_Nothing;
    bool mEndedByTest = false;
};

// Whether a notification or confirmation is on screen.
bool IsMessageDialogOpen();

// The text of entry index of a table as the dialogs fetch it, with the
// internal-error line appended when it is shorter than 2 characters.
void GetDialogText(SInt16 table, SInt16 index, SString& out);

// Forgets every remembered answer (the application does so when it quits
// unless answers are to persist).
void ClearRememberedDialogAnswers();

// The message dialogs as the notification service, and the confirmation
// of the user's cancel through confirmation 4 (the program installs them).
class INotificationService;
INotificationService& MessageDialogService();
void InstallMessageDialogs();
