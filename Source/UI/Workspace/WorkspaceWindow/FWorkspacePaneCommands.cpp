// Workspace commands carried out by the outline panes themselves.
#include "Source/UI/Workspace/WorkspaceWindowWork.h"

#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"

// Adds the 'CCsm' command: its status hands c.Other true only with both a sample selection and a
// selected population; its handler has the samples pane concatenate files and returns true even
// without a pane.
void RegisterWorkspacePaneCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    table.Add('CCsm', [](Status& c) { return c.Other(c.s.sampleSelection && c.s.populationSelected); }, [](Call& c) {
        if (FSampleTwistWidget* pane = c.workspace.GetSampleWidget()) pane->ConcatenateFiles();
        return true;
    });
}
