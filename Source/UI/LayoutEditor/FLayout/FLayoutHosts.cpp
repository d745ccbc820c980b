// The windows as the layout items see them (Source/LayoutEditor/LayoutHosts.h).
#include "Source/LayoutEditor/LayoutHosts.h"

#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/Workspace/FWorkspace.h"

LayoutEditorHost* WorkspaceLayoutEditor(FWorkspace* workspace)
{
    return workspace != nullptr ? workspace->GetLayoutEditor() : nullptr;
}

MultiTaskProcessor* BatchJobOf(MultiTaskPlaceHolder* job) { return job; }

GenericPreferences* BatchJobPreferences(MultiTaskPlaceHolder* job)
{
    return job != nullptr ? job->GetPreferences() : nullptr;
}
