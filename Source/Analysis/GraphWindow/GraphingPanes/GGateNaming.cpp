/*
 * Asks the user to name a gate or rename a node, through a dialog or, without a screen, through a
 * question service, with the same naming rules behind both. The dialog runs a loop that reads the
 * field, judges the text, sets the warnings and buttons to match, then waits for a message. An
 * accepted name passes through CleanName and then RememberName, which stores it in the
 * preferences' standard list or in gNonStdEnteredNames. CandidateNames reads both lists back to
 * feed the predictor the next time the dialog opens.
 */
#include "Source/Analysis/GraphWindow/GraphingPanes/GGateNaming.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SString.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/TextClasses/SSmartEditor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

#include <cstring>
#include <memory>
#include <string>

SStringArray gNonStdEnteredNames;

namespace {

constexpr const char* kRenameInstruction = "Enter a new name for this node:";
// The room of the hidden 'Help' and 'Slct' buttons that 'Cncl' takes.
constexpr SInt32 kCancelShiftWhenRenaming = 87;

// A null node and a node without a host both end as a null argument to PrefObj. Callers still test
// the result for null.
GenericPreferences* GateNamePrefsOf(TwistListNode* node)
{
    IAnalysisHost* host = node != nullptr ? node->GetHost() : nullptr;
    return PrefObj(host != nullptr ? host->AnalysisPreferences() : nullptr);
}

// A pane of the dialog; a missing one is an internal error naming it.
template <class T>
T* GateNamePane(LWindow* dialog, PaneIDT id, const char* what)
{
    // The cast gives null for a pane of the wrong class as well as for a missing one, so both are
    // reported under the same name.
    T* pane = dynamic_cast<T*>(dialog->FindPaneByID(id));
    if (pane == nullptr)
        AssertionFailed(what, __FILE__, __LINE__);
    return pane;
}

void GateNameShow(LPane* pane, bool shown)
{
    if (shown)
        pane->Show();
    else
        pane->Hide();
}

void GateNameEnable(LPane* pane, bool enabled)
{
    if (enabled)
        pane->Enable();
    else
        pane->Disable();
}

void GateNamePaneText(LPane* pane, const char* text)
{
    Str255 pascal;
    // A Pascal string keeps its length in byte 0, so at most 255 characters fit and longer text is
    // cut. The 31 characters of kRenameInstruction give a length byte of 31 and text in bytes 1 to
    // 31.
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    pascal[0] = static_cast<unsigned char>(n);
    std::memcpy(pascal + 1, text, n);
    pane->SetDescriptor(pascal);
}

SString GateNameFieldText(const LEditField& field)
{
    const std::string typed = field.GetText();
    return SString(typed.data(), static_cast<SInt32>(typed.size()));
}

}  // namespace

// ---- rules ------------------------------------------------------------------------------

bool GGateNaming::ReplaceSeparators(SString& name)
{
    return name.Replace('/', '-') > 0;
}

// " CD4/CD8\t" becomes "CD4-CD8". A lone "/" becomes "-", which the trim keeps, so it does not
// count as blank.
void GGateNaming::CleanName(SString& name)
{
    ReplaceSeparators(name);
    name.Trim(3, " \t");
}

bool GGateNaming::NameExists(TwistListNode* node, bool gateMode, const SString& name)
{
    // Without a node there is nothing to compare with, so no name counts as taken.
    if (node == nullptr)
        return false;
    return gateMode ? node->NameExistsInChildren(name) : node->NameExistsInGeneration(name);
}

bool GGateNaming::CloneExists(TwistListNode* node, const SString& name)
{
    auto* analysis = dynamic_cast<FAnalysisNode*>(node);
    return analysis != nullptr && analysis->CloneExistsWithName(name);
}

void GGateNaming::GetStandardGateNames(TwistListNode* node, SStringArray& out)
{
    // Cleared first, so that a caller gets an empty list rather than stale names when there are no
    // preferences or no list.
    out.Clear();
    GenericPreferences* prefs = GateNamePrefsOf(node);
    SStringArray* list = nullptr;
    if (prefs != nullptr && prefs->GetStandardGateNames(list) && list != nullptr)
        out.Append(*list);
}

void GGateNaming::CandidateNames(TwistListNode* node, SStringArray& out)
{
    // Must come first, because it clears out.
    GetStandardGateNames(node, out);
    // Compared as the standard names are: ignoring case.
    out.SetCaseSensitive(false);
    // Returning here keeps a stray empty entry off the end of the list when no name has been
    // entered.
    if (gNonStdEnteredNames.GetCount() == 0)
        return;
    out.InsertItemAt(out.GetCount(), SString());
    for (SInt32 i = 0; i < gNonStdEnteredNames.GetCount(); ++i) {
        const SString& entered = *gNonStdEnteredNames[i];
        // RememberName can make a name standard that was entered earlier and leaves it in the
        // entered list; this test keeps it from being offered twice. With "Lymphocytes" and
        // "Singlets" standard and "singlets" and "Blasts" entered, the result is Lymphocytes,
        // Singlets, an empty entry, Blasts.
        if (out.FindIndexOf(entered) < 0)
            out.InsertItemAt(out.GetCount(), entered);
    }
}

void GGateNaming::RememberName(TwistListNode* node, const SString& proposal, const SString& accepted,
                               bool addToStandard)
{
    // An unchanged proposal is not stored, even with addToStandard set. The accepted name arrives
    // cleaned, so a proposal "A/B" taken as "A-B" counts as changed.
    if (accepted.IsEqual(proposal))
        return;
    GenericPreferences* prefs = GateNamePrefsOf(node);
    SStringArray* standard = nullptr;
    if (prefs != nullptr)
        prefs->GetStandardGateNames(standard);
    // When the preferences yield no list, a name meant for the standard names falls through to the
    // entered names instead of being lost.
    if (addToStandard && standard != nullptr) {
        if (standard->FindIndexOf(accepted) < 0)
            standard->InsertItemAt(standard->GetCount(), accepted);
        prefs->SaveStdGateNames();
        return;
    }
    if (standard != nullptr && standard->FindIndexOf(accepted) >= 0)
        return;
    if (gNonStdEnteredNames.FindIndexOf(accepted) < 0)
        gNonStdEnteredNames.InsertItemAt(gNonStdEnteredNames.GetCount(), accepted);
}

// ---- the dialog -------------------------------------------------------------------------

bool GGateNaming::GetGateName(SString& name, bool gateMode, unsigned char& optionHeld, unsigned char& openAfter,
                              TwistListNode* node, LWindow* /*window*/)
{
    // Copied now because name is overwritten from the field before RememberName compares the two.
    const SString proposal(name);
    openAfter = 0;
    optionHeld = 0;
    // The predictor serves the field while the dialog lives: made after the
    // dialog, it goes after it.
    std::unique_ptr<SSmartEditor> predictor;
    StDialogHandler handler(kGateNameDialog, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr)
        AssertionFailed("dialog", __FILE__, __LINE__);
    LPane* hint = GateNamePane<LPane>(dialog, 'Hint', "hint");
    LPane* instructions = GateNamePane<LPane>(dialog, 'Inst', "instructions");
    LPane* helper = GateNamePane<LPane>(dialog, 'Help', "helper");
    LPane* selecter = GateNamePane<LPane>(dialog, 'Slct', "selecter");
    LPane* canceler = GateNamePane<LPane>(dialog, 'Cncl', "canceler");
    LPane* addName = GateNamePane<LPane>(dialog, 'AddN', "addName");
    auto* field = GateNamePane<LEditField>(dialog, 'EBox', "theField");
    LPane* okButton = GateNamePane<LPane>(dialog, 'Okay', "okButton");
    LPane* clon = GateNamePane<LPane>(dialog, 'Clon', "clon");
    LPane* warn = GateNamePane<LPane>(dialog, 'BadN', "warn");

    // Renaming does without help and without opening the result. The loop enables the selecter in
    // gate mode only, so it stays disabled here.
    if (!gateMode) {
        GateNamePaneText(instructions, kRenameInstruction);
        hint->Hide();
        helper->Hide();
        helper->Disable();
        selecter->Hide();
        selecter->Disable();
        canceler->MoveBy(kCancelShiftWhenRenaming, 0, false);
    }
    SStringArray candidates;
    CandidateNames(node, candidates);
    predictor = std::make_unique<SSmartEditor>(candidates, dialog, 'EBox');

    // The text goes in before it is selected, so that the first keystroke replaces the whole
    // proposal.
    field->SetText(std::string(name.Data(), static_cast<size_t>(name.Length())));
    field->SelectAll();
    dialog->SetLatentSub(field);
    LCommander::SwitchTarget(field);
    dialog->Show();
    GateNameShow(hint, gateMode);
    warn->Hide();

    MessageT ending = msg_Nothing;
    while (ending == msg_Nothing) {
        SString copy = GateNameFieldText(*field);
        // The field is rewritten only when a separator was replaced, so other passes leave the
        // caret and selection alone. Typing "CD4/" shows "CD4-" with the caret at 4.
        if (ReplaceSeparators(copy)) {
            field->SetText(std::string(copy.Data(), static_cast<size_t>(copy.Length())));
            field->SetSelection(copy.Length(), copy.Length());
        }
        // Judged as it will be taken: trimmed. A blank name is refused too.
        SString judged(copy);
        judged.Trim(3, " \t");
        const bool exists = NameExists(node, gateMode, judged);
        // Clones are looked up only when no other node bears the name, so the two warnings do not
        // show together. A blank name shows neither and just disables the buttons.
        const bool clone = !exists && CloneExists(node, judged);
        const bool acceptable = !exists && !clone && !judged.IsBlank();
        GateNameShow(hint, gateMode && !exists && !clone);
        GateNameShow(warn, exists);
        GateNameShow(clon, clone);
        GateNameEnable(okButton, acceptable);
        if (gateMode)
            GateNameEnable(selecter, acceptable);

        // A message not matched below, or one whose button is disabled, leaves ending unset, and
        // the next pass judges the field again.
        const MessageT message = handler.DoDialog();
        if (message == 'Help')
            LaunchHelpUrl(kGateNameHelpPage);
        else if (message == 'Cncl')
            ending = 'Cncl';
        else if (message == 'Okay' && okButton->IsEnabled())
            ending = 'Okay';
        else if (message == 'Slct' && gateMode && selecter->IsEnabled())
            ending = 'Slct';
    }
    openAfter = ending == 'Slct' ? 1 : 0;
    optionHeld = OptionKeyIsDown() ? 1 : 0;
    // The field holds the untrimmed text, so it is cleaned again to match what was judged. This
    // precedes the cancel test, so name changes on a cancel too.
    name = GateNameFieldText(*field);
    CleanName(name);
    if (ending == 'Cncl')
        return false;
    RememberName(node, proposal, name, addName->GetValue() != 0);
    return true;
}

bool GGateNameDialogService::GetGateName(SString& name, bool gateMode, unsigned char& optionHeld,
                                         unsigned char& openAfter, TwistListNode* node)
{
    return GGateNaming::GetGateName(name, gateMode, optionHeld, openAfter, node, nullptr);
}

// ---- without a screen ---------------------------------------------------------------------

namespace {

// Asks the naming question under the dialog's rules; nothing to open, no
// Option key.
class HeadlessGateNames : public IGateNameService {
public:
    bool GetGateName(SString& name, bool gateMode, unsigned char& optionHeld, unsigned char& openAfter,
                     TwistListNode* node) override
    {
        optionHeld = 0;
        openAfter = 0;
        const SString proposal(name);
        // Judges a cleaned copy, leaving the text itself as typed. A sibling's or a clone's name
        // sets nameInUse; a blank one only turns okayEnabled off.
        const auto check = [node, gateMode](const SString& text) {
            SString judged(text);
            GGateNaming::CleanName(judged);
            NameDialogState state;
            state.nameInUse = GGateNaming::NameExists(node, gateMode, judged) || GGateNaming::CloneExists(node, judged);
            state.okayEnabled = !state.nameInUse && !judged.IsBlank();
            return state;
        };
        SString typed(name);
        // A refusal leaves the caller's name untouched, unlike a cancel in the dialog.
        if (!NameQuestionService::Get().AskForName(GGateNaming::kGateNameDialog, GGateNaming::kGateNameHelpPage,
                                                   typed, check))
            return false;
        GGateNaming::CleanName(typed);
        name = typed;
        // Passing false keeps the name out of the standard list; it can only join the entered
        // names.
        GGateNaming::RememberName(node, proposal, name, false);
        return true;
    }
};

}  // namespace

IGateNameService& QuestionGateNames()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for whoever installs it.
    static HeadlessGateNames sNames;
    return sNames;
}
