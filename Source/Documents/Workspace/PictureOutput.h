#pragma once
// A window's picture handed to the person's choice of output: the clipboard
// ('Copy'), a file in the preferred graphics format ('Save'; 'Exec' opens it
// in the external graphics program afterwards), one printed page ('Prin')
// or the workspace's notebook ('SciB'). Other codes do nothing.
#include "SClass/Strings/SString.h"

#include <functional>

class FWorkspace;
class PicItem;

// fileName is the name the save dialog proposes; notebookName is asked only
// for the notebook. With printOverPages a picture list prints its pictures
// one after another over as many pages as they need.
void OutputPicture(PicItem* picture, UInt32 code, FWorkspace* workspace, const SString& fileName,
                   const std::function<SString()>& notebookName, bool printOverPages = false);
