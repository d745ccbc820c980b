#pragma once
// Dialogs of the analysis tree in the running program: what to do with a
// copied node whose name is taken (layout 1002) and a group's name, colour
// and style (layout 136).
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"

#include <memory>

class FWorkspace;

// 'Canc', 'Repl', 'Reta' or 'Rena'; Help opens its page and the dialog
// goes on.
OSType RunDupActionDialog();

std::unique_ptr<IGroupNamingDialog> OpenAppGroupNamingDialog(FWorkspace* workspace);
