/*
 * Answers the model's questions about names, confirmations and limited text with modal dialogs and
 * message boxes. A naming question builds a window, fills its name field and loops on the dialog
 * handler until a button settles it; the caller's string is written only when the answer is
 * accepted. The message classes have no fields and pass their arguments on to free functions.
 * InstallAppDialogServices registers the objects, so it has to run before the questions can reach
 * these dialogs.
 */
#include "App/AppDialogServices.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGateNaming.h"
#include "Source/UI/Platforms/Calibration/FCalibrationDialogs.h"
#include "Source/UI/Platforms/DerivedParameters/FDeriveParametersDialog.h"
#include "Source/UI/Workspace/FSampleInfoDialog.h"
#include "Source/UI/Platforms/DerivedParameters/ReTransformer.h"
#include "Source/UI/Sample/FConcatenatorDialog.h"
#include "Source/UI/Sample/FExportDialogWindow.h"
#include "Source/UI/Sample/FFileSearchDialog.h"
#include "Source/UI/Platforms/Compensation/FCompWindow.h"
#include "Source/UI/Platforms/Compensation/UScriptEditorWindows.h"
#include "Source/UI/LayoutEditor/StatTables/FLEStatTableInfo.h"
#include "Source/UI/FTP/FRemoteFilesService.h"
#include "Source/Data/FTP/FURLQuestions.h"
#include "Source/UI/Platforms/Comparison/MDCCutoffDialog.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"

#include <cstring>
#include <string>

namespace {

// The pane ids are the link to the code: the functions below look up 'EBox', 'BadN', 'Okay' and
// 'Inst' by them, and compare messages with the button ids. 'BadN' starts hidden, so Ask, which
// does not touch it, leaves it unseen.
const char* const kNameLayout =
    "PPob 0\n"
    "'dlog' kind=modal title=\"\" bounds=200,160,360,140 default='Okay' cancel='Cncl' target='EBox' {\n"
    "  'capt' id='Inst' frame=16,12,328,16 text=\"Enter a name:\"\n"
    "  'bref' id='EBox' frame=16,36,328,22\n"
    "  'capt' id='BadN' frame=16,66,328,16 text=\"A sibling already has this name.\" visible=0\n"
    "  'pbut' id='Cncl' frame=182,100,76,24 text=\"Cancel\"\n"
    "  'pbut' id='Okay' frame=266,100,78,24 text=\"OK\"\n"
    "}\n";

LWindow* DialogFromText(const char* inLayout)
{
    // A top object that is not a window makes the cast null; it is deleted before the throw so
    // that it does not leak, and deleting null does nothing when no object came back. Callers
    // therefore get a window or an exception.
    LPane* top = UReanimator::ReadObjectsFromText(inLayout);
    auto* dialog = dynamic_cast<LWindow*>(top);
    if (dialog == nullptr) {
        delete top;
        Throw_(paramErr);
    }
    return dialog;
}

// The application's layout inID, or the built-in one when it has none.
LWindow* DialogFromLayout(ResIDT inID, const char* inFallback)
{
    try {
        return LWindow::CreateWindow(inID, nullptr);
    } catch (const LException& e) {
        // Only a missing layout leads to the built-in text. Other errors go on to the caller, so a
        // layout that exists but fails to load is not silently replaced.
        if (e.GetErrorCode() != resNotFound) throw;
    }
    return DialogFromText(inFallback);
}

void SetPaneText(LWindow* inDialog, PaneIDT inID, const char* inText, SInt32 inLength)
{
    LPane* pane = inDialog->FindPaneByID(inID);
    if (pane == nullptr) return;
    Str255 text;
    // A Str255 has one length byte and room for 255 more, so longer text is cut: 300 bytes give n
    // = 255, 12 give 12. inLength must not be negative.
    size_t n = inLength > 255 ? 255 : static_cast<size_t>(inLength);
    text[0] = static_cast<unsigned char>(n);
    std::memcpy(text + 1, inText, n);
    pane->SetDescriptor(text);
}

void SetPaneText(LWindow* inDialog, PaneIDT inID, const SString& inText)
{
    SetPaneText(inDialog, inID, inText.Data(), inText.Length());
}

LEditField& NameField(LWindow* inDialog)
{
    auto* field = dynamic_cast<LEditField*>(inDialog->FindPaneByID('EBox'));
    // The calibration naming layout calls its field 'Name'.
    if (field == nullptr) field = dynamic_cast<LEditField*>(inDialog->FindPaneByID('Name'));
    if (field == nullptr) Throw_(paramErr);
    return *field;
}

// Shows the proposal, all of it selected, in the field that takes the keys.
void StartField(LEditField& ioField, const SString& inText)
{
    ioField.SetText(std::string(inText.Data(), static_cast<size_t>(inText.Length())));
    ioField.SelectAll();
    LCommander::SwitchTarget(&ioField);
}

void ShowPane(LWindow* inDialog, PaneIDT inID, bool inShow)
{
    if (LPane* pane = inDialog->FindPaneByID(inID)) {
        if (inShow) pane->Show();
        else pane->Hide();
    }
}

}  // namespace

// Each pass reads the field, has the text judged, updates 'BadN' and 'Okay' to match and then
// waits for one message. Cancel returns false with name untouched; a message that settles nothing
// starts another pass, which judges the field afresh.
bool NameQuestionDialog::AskForName(SInt16 dialogID, SInt16 helpPage, SString& name,
                                    const std::function<NameDialogState(const SString&)>& check)
{
    StDialogHandler handler(DialogFromLayout(dialogID, kNameLayout), LCommander::GetTarget());
    LWindow* dialog = handler.GetDialog();
    LEditField& field = NameField(dialog);
    LPane* okay = dialog->FindPaneByID('Okay');
    // Help shows the caller's page; without one it is hidden.
    ShowPane(dialog, 'Help', helpPage > 0);
    StartField(field, name);
    for (;;) {
        std::string typed = field.GetText();
        SString text(typed.data(), static_cast<SInt32>(typed.size()));
        // Without a check the only rule is that the name is not empty: "" gives {false, false} and
        // "A" gives {false, true}.
        NameDialogState state = check ? check(text) : NameDialogState{false, !typed.empty()};
        ShowPane(dialog, 'BadN', state.nameInUse);
        if (okay != nullptr) {
            if (state.okayEnabled) okay->Enable();
            else okay->Disable();
        }
        MessageT message = handler.DoDialog();
        if (message == 'Cncl') return false;
        if (message == 'Help' && helpPage > 0) LaunchHelpUrl(helpPage);
        // A click reaches 'Okay' only while it is enabled.
        if (message == 'Okay' && (okay == nullptr || okay->IsEnabled())) {
            // This is the text read at the top of the pass, so the name handed back is the very
            // one that was judged.
            name = text;
            return true;
        }
    }
}

// Uses the built-in layout and applies no check, so an empty answer is accepted. The field is read
// after 'Okay' arrives, and answer keeps its old value on Cancel.
bool NameQuestionDialog::Ask(const SString& prompt, const SString& defaultAnswer, SString& answer)
{
    StDialogHandler handler(DialogFromText(kNameLayout), LCommander::GetTarget());
    LWindow* dialog = handler.GetDialog();
    LEditField& field = NameField(dialog);
    SetPaneText(dialog, 'Inst', prompt);
    StartField(field, defaultAnswer);
    for (;;) {
        MessageT message = handler.DoDialog();
        if (message == 'Cncl') return false;
        if (message == 'Okay') {
            std::string typed = field.GetText();
            answer = SString(typed.data(), static_cast<SInt32>(typed.size()));
            return true;
        }
    }
}

bool MessageWorkspaceQuestions::Confirm(const SString& text, const char* confirmButton, const char* cancelButton)
{
    // Built from the file (a user's name): never parsed for markers.
    return ConfirmPlainText(text, confirmButton, cancelButton);
}

bool MessageWorkspaceQuestions::ConfirmNumbered(SInt16 index, const SString& name, const char* confirmButton,
                                                const char* cancelButton, SInt32 dontRemember)
{
    // name comes as data with a length, while the call takes a zero-terminated string, so the copy
    // must live until it returns. An empty name is passed as null instead of an empty string.
    const std::string text(name.Data(), static_cast<size_t>(name.Length()));
    return ::ConfirmButtonNames(text.empty() ? nullptr : text.c_str(), index, confirmButton, cancelButton,
                                dontRemember);
}

namespace {

// Files a later start handed over that are not open yet.
bool HandedOverFilesWaiting() { return gApplication != nullptr && gApplication->ForwardedRequestCount() > 0; }

}  // namespace

bool MessageWorkspaceQuestions::MayAskUnprompted()
{
    return !LEventDispatcher::PersonIsBusy() && !HandedOverFilesWaiting();
}

std::optional<bool> MessageWorkspaceQuestions::ConfirmUnprompted(SInt16 index, const SString& name,
                                                                 const char* confirmButton,
                                                                 const char* cancelButton, SInt32 dontRemember)
{
    const std::string text(name.Data(), static_cast<size_t>(name.Length()));
    // HandedOverFilesWaiting is passed as a function, not as its result, so the condition can be
    // tested again while the question is open. The optional keeps a withdrawn question apart from
    // a plain false.
    return ::ConfirmUnlessWithdrawn(text.empty() ? nullptr : text.c_str(), index, confirmButton, cancelButton,
                                    dontRemember, HandedOverFilesWaiting);
}

bool MessageAnalysisNodeQuestions::ConfirmButtonNames(SInt16 index, const char* ok, const char* cancel)
{
    // kDialogCancelMessage fills the dontRemember place, so a cancel is not stored and the
    // question comes up again next time.
    return ::ConfirmButtonNames(index, ok, cancel, kDialogCancelMessage);
}

bool MessageGroupNodeDialogs::AskLimited(const SString& prompt, SString& answer, const SStringArray& taken,
                                         const char* message, bool allowEmpty)
{
    // The leading :: is needed: the member has the same name and parameters, so a plain call would
    // call itself without end.
    return ::AskLimited(prompt, answer, taken, message, allowEmpty);
}

void MessageGroupNodeDialogs::ShowHelpPage(SInt16 page)
{
    LaunchHelpUrl(page);
}

void InstallAppDialogServices()
{
    InstallRemoteFilesService();
    // Install receives only an address, so these objects must outlast the function. Being static,
    // they are made on the first call and reused by a later one.
    static NameQuestionDialog sNames;
    static MessageWorkspaceQuestions sWorkspaceQuestions;
    static MessageAnalysisNodeQuestions sNodeQuestions;
    static MessageGroupNodeDialogs sGroupDialogs;
    WorkspaceQuestions::Install(&sWorkspaceQuestions);
    AnalysisNodeQuestions::Install(&sNodeQuestions);
    GroupNodeDialogs::Install(&sGroupDialogs);
    NameQuestionService::Install(&sNames);
    // Gate names and node renames: the gate-name dialog.
    static GGateNameDialogService sGateNames;
    GateNameService::Install(&sGateNames);
    // Derived parameters: the derive-parameters dialog.
    InstallDeriveParametersDialog();
    // Get Info: the keyword table of the chosen sample.
    InstallSampleInfoDialog();
    // The transformation table window.
    InstallTransformTableWindow();
    // Concatenation: dialog 280 and the folder for batches.
    InstallConcatenationWindowService();
    // Moved data files and event-data export: their dialogs.
    InstallFileSearchDialog();
    InstallExportDialogWindow();
    // Defining calibrations: dialogs 1200-1202 (1203 names the standard).
    InstallCalibrationDialogs();
    // Automatic-compensation scripts: editor dialog 176.
    InstallScriptEditorWindows();
    // The compensation set-up window, over the windows installed above.
    InstallCompSetupWindow();
    // The statistic table window of layout pages.
    InstallStatTableDialogs(true);
    // Transfers: the unknown SFTP host key question.
    InstallURLQuestions();
    // Tree gates: the cutoff dialog 651.
    InstallCutoffDialog();
}
