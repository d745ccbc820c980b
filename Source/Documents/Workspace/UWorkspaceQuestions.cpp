/*
 * Turns a numbered confirmation into text and passes it down a chain: ConfirmUnprompted asks
 * ConfirmNumbered, which asks Confirm. An implementation that overrides Confirm alone therefore
 * answers all three. The default service answers false.
 */
#include "Source/Documents/Workspace/UWorkspaceQuestions.h"

#include "SClass/FunctionLibraries/SDialogs.h"

namespace {
class HeadlessWorkspaceQuestions : public IWorkspaceQuestions {
public:
    bool Confirm(const SString&, const char*, const char*) override { return false; }
};
}  // namespace

template <>
IWorkspaceQuestions& ServiceSlot<IWorkspaceQuestions>::Default()
{
    static HeadlessWorkspaceQuestions questions;
    return questions;
}

// The last argument is dropped, as Confirm has no parameter for remembered answers.
bool IWorkspaceQuestions::ConfirmNumbered(SInt16 index, const SString& name, const char* confirmButton,
                                          const char* cancelButton, SInt32)
{
    return Confirm(ConfirmationTextWithName(index, name), confirmButton, cancelButton);
}

std::optional<bool> IWorkspaceQuestions::ConfirmUnprompted(SInt16 index, const SString& name,
                                                           const char* confirmButton, const char* cancelButton,
                                                           SInt32 dontRemember)
{
    return ConfirmNumbered(index, name, confirmButton, cancelButton, dontRemember);
}

SString ConfirmationTextWithName(SInt16 index, const SString& name)
{
    SString text;
    GetDialogText(kQyntelConfirmStringsTable, index, text);
    if (text.StartsWith(kUsePreviousAnswerCharacter[0])) text.Delete(0, 1);
    // The help part is cut off before the name goes in, so a name that happens to contain the
    // separator cannot shorten the question.
    const SInt32 help = text.Find(kHelpURLSeparator, 0, true);
    if (help >= 0) text.Truncate(help);
    if (name.Length() > 0) text.Replace(kStringSubstituteMarker, static_cast<const char*>(name));
    return text;
}
