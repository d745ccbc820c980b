#pragma once
// What the cell-cycle, proliferation and comparison windows do alike: their
// layout read, title and gating path, the X parameter pop-up, and the copies
// of the histogram and the graph.
#include "Platform/PowerPlant/LPane.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class FAnalysisNode;
class FGraphTable;
class FSample;
class FWorkspace;
class GParameter;
class GParentGraphWindow;
class Pic;
struct CCModelsInfo;

// The window of layout id, read with workspace as the default commander;
// null when the layout cannot be read.
LPane* ReadNodeWindowLayout(ResIDT id, FWorkspace* workspace);
// The same as a T; null (and nothing left over) when it is none.
template <class T>
T* ReadNodeWindow(ResIDT id, FWorkspace* workspace)
{
    LPane* made = ReadNodeWindowLayout(id, workspace);
    auto* window = dynamic_cast<T*>(made);
    if (window == nullptr) delete made;
    return window;
}
// The sample's descriptor; an ellipsis and the population's name when node
// hangs under a population; then ": " and kind.
SString CCNodeWindowTitle(FAnalysisNode* node, FSample* sample, const char* kind);
// The names of the populations above node joined by " + ", outermost
// first; "Ungated" directly under the sample.
SString CCGatingPathText(FAnalysisNode* node);
// Shows the graph's X parameter in the pop-up popupID without the window
// hearing of it (failed checks "xPop", "parm").
void CCShowXAxisInPopup(GParentGraphWindow& window, PaneIDT popupID, FSample* sample);
// The parameter the pop-up names, made the graph's X axis; null when none.
GParameter* CCTakeXAxisFromPopup(GParentGraphWindow& window, PaneIDT popupID, FSample* sample);
// The model histogram's export text onto the clipboard (nothing without one).
void CCCopyHistogramText(const CCModelsInfo* info);
// A yes/no preference of the workspace's preferences (QY_MuteSounds or
// GW_IncludeGatesWhenCopy; the defaults without preferences).
bool CCWorkspaceFlag(FWorkspace* workspace, UInt32 key);
// Adds the picture to the workspace's notebook (made when missing).
void CCAddToNotebook(FWorkspace* workspace, Pic* picture, SString title);
// The table as text after a header line (the sample's descriptor, a tab and
// the node's name) on the clipboard, then the copy sound unless muted.
void CCCopyTableText(FGraphTable& table, FAnalysisNode& node, FSample& sample, FWorkspace* workspace, SInt16 sound);
