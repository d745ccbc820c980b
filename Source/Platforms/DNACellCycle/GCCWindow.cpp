/*
 * Connects a graph window to its cell-cycle pane. The window keeps no node of its own: it asks the
 * pane in fObjPane for the node and hands a new one on to it, so the two cannot disagree. Without
 * a pane the getters give null. Graph commands, their status and the menu items go on to the
 * parent window class.
 */
#include "Source/Platforms/DNACellCycle/GCCWindow.h"

#include "Source/Platforms/DNACellCycle/GCCPane.h"

GCCWindow::GCCWindow(LStream* stream) : GParentGraphWindow(stream) {}

GCCWindow::~GCCWindow() {}

GCCWindow* GCCWindow::CreateCCWindow(FSample*, FWorkspace*, FCCNode*, bool) { return nullptr; }

void GCCWindow::FinishCreateSelf() { GParentGraphWindow::FinishCreateSelf(); }

void GCCWindow::Init(FSample*) {}

GCCPane* GCCWindow::FindObjPane() { return fObjPane; }

GGraphPane* GCCWindow::GetGraphPane() { return fObjPane; }

// Gives the pane's node whatever its type, while GetCCNode gives null for a node that is not an
// FCCNode.
FGraphNode* GCCWindow::GetGraphNode() { return fObjPane != nullptr ? fObjPane->GetTwistNode() : nullptr; }

FCCNode* GCCWindow::GetCCNode() { return fObjPane != nullptr ? fObjPane->GetCCNode() : nullptr; }

void GCCWindow::SetCCNode(FCCNode* node)
{
    // Without a pane the node is dropped, as the window has no other place for it; the pane must
    // be set before this call.
    if (fObjPane != nullptr) fObjPane->SetCCNode(node);
}

CellCycleGInfo GCCWindow::GetGInfo() { return CellCycleGInfo{}; }

void GCCWindow::RangesChanged() {}

void GCCWindow::UpdateDimensionMenu() {}

void GCCWindow::SetStatName(const SString&) {}

void GCCWindow::EnableGatingButton(bool) {}

void GCCWindow::EnableRecalcButton(bool) {}

void GCCWindow::ModelValid(bool) {}

void GCCWindow::Apply() {}

void GCCWindow::ModelChanged() {}

void GCCWindow::ModelChangedAsynch() {}

Boolean GCCWindow::ObeyGraphCommand(long command, void* param, short recursion)
{
    return GParentGraphWindow::ObeyGraphCommand(command, param, recursion);
}

void GCCWindow::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark, Str255 name)
{
    GParentGraphWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void GCCWindow::LoadMenuItems(SMenuUtility* menu) { GParentGraphWindow::LoadMenuItems(menu); }

void GCCWindow::NextSample(bool, void*) {}

void GCCWindow::GotoSample(long) {}

void GCCWindow::SetAxesPopups() {}

bool GCCWindow::ChangeXAxis() { return false; }

void GCCWindow::DiscloseOptions(unsigned long) {}

void GCCWindow::CloseTriangle(unsigned long) {}

void GCCWindow::ResizeGraph(long) {}

void GCCWindow::MoveEnclosures(unsigned long, long) {}

LPane* GCCWindow::FindCCPane(PaneIDT id) { return FindPaneByID(id); }

SString GCCWindow::MakePathText() { return SString(); }

void GCCWindow::ShowGroup(unsigned long, bool) {}
