/*
 * Answers the naming and one-line questions without a window: a trimmed proposal goes through the
 * caller's check once and is kept only when accepted, and a typed question gets its default.
 */
#include "Source/Data/Parameters/UNameQuestionService.h"

namespace {

class HeadlessNameQuestions : public INameQuestionService {
public:
    bool AskForName(SInt16, SInt16, SString& name,
                    const std::function<NameDialogState(const SString&)>& check) override
    {
        // Nobody to type a name: take the proposal when the dialog would.
        SString text(name);
        text.Trim();
        // On refusal name keeps its untrimmed text, since only the local copy was trimmed.
        if (!check(text).okayEnabled)
            return false;
        name.Assign(text);
        return true;
    }

    bool Ask(const SString&, const SString& defaultAnswer, SString& answer) override
    {
        answer.Assign(defaultAnswer);
        return true;
    }
};

}  // namespace

template <>
INameQuestionService& ServiceSlot<INameQuestionService>::Default()
{
    static HeadlessNameQuestions sDefault;
    return sDefault;
}
