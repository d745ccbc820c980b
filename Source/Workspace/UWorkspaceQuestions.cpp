/*
 * Gives WorkspaceQuestions its fallback: one static object, built on first use, whose Confirm
 * returns false whatever it is asked.
 */
#include "Source/Workspace/UWorkspaceQuestions.h"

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
