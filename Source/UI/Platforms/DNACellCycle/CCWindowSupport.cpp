/*
 * Gives the node windows their shared helpers: reading a layout, composing title and gating text,
 * keeping the X parameter pop-up in step with the graph, and copying results out.
 * CCShowXAxisInPopup carries the axis from the graph's spec to the pop-up, and
 * CCTakeXAxisFromPopup carries the choice back. The text copies build their text before they clear
 * the clipboard. No state is kept here between calls.
 */
#include "Source/UI/Platforms/DNACellCycle/CCWindowSupport.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/FGraphTable.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Documents/Workspace/VavArer.h"

#include <vector>

LPane* ReadNodeWindowLayout(ResIDT id, FWorkspace* workspace)
{
    // PowerPlant commanders made during the read take the default commander as their superior, so
    // it is switched for the read only.
    LCommander* formerDefault = LCommander::GetDefaultCommander();
    if (workspace != nullptr) LCommander::SetDefaultCommander(workspace);
    LPane* made = nullptr;
    // The exception stops here, so that the former default commander is put back whether or not
    // the read succeeds.
    try {
        made = UReanimator::ReadObjects('PPob', id);
    } catch (...) {
        made = nullptr;
    }
    LCommander::SetDefaultCommander(formerDefault);
    return made;
}

SString CCNodeWindowTitle(FAnalysisNode* node, FSample* sample, const char* kind)
{
    SString title;
    if (sample != nullptr) sample->GetDescriptor(title);
    // For a sample "A1" whose population "Live" holds the node, and a kind of "Fit", the title is
    // "A1", an ellipsis, then "Live: Fit". A parent of another type adds nothing.
    if (FAnalysisNode* parent = node != nullptr ? node->Parent() : nullptr;
        parent != nullptr && parent->GetType() == kPopulationNode) {
        SString name;
        parent->GetName(name);
        title.Append('\xC9');
        title.Append(name);
    }
    title.Append(": ");
    title.Append(kind);
    return title;
}

SString CCGatingPathText(FAnalysisNode* node)
{
    std::vector<SString> names;
    // The walk goes upwards and ends at the first ancestor that is no population, so names holds
    // the innermost first. A node under "G2" under "Live" collects G2, Live, and the reversed loop
    // below writes "Live + G2".
    for (FAnalysisNode* at = node != nullptr ? node->Parent() : nullptr;
         at != nullptr && at->GetType() == kPopulationNode; at = at->Parent()) {
        SString name;
        at->GetName(name);
        names.push_back(name);
    }
    if (names.empty()) return SString("Ungated");
    SString path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.IsEmpty()) path.Append(" + ");
        path.Append(*it);
    }
    return path;
}

void CCShowXAxisInPopup(GParentGraphWindow& window, PaneIDT popupID, FSample* sample)
{
    auto* popup = dynamic_cast<SPopupMenu*>(window.FindPaneByID(popupID));
    if (popup == nullptr) {
        AssertionFailed("xPop", __FILE__, __LINE__);
        return;
    }
    // The spec is asked for only when the window has a graph node.
    GraphSpec* spec = window.GetGraphNode() != nullptr ? window.GetGraphSpec() : nullptr;
    if (spec == nullptr || sample == nullptr || spec->GetXAxisName().IsEmpty()) return;
    GParameter* parm = sample->FindParmByName(spec->GetXAxisName(), false);
    if (parm == nullptr) {
        AssertionFailed("parm", __FILE__, __LINE__);
        return;
    }
    SString text;
    parm->GetDescriptor(text);
    // A parameter missing from the menu is appended, so that there is an item to select.
    if (popup->Find(text) <= 0) popup->Append(text);
    // Setting the value would otherwise reach the window like a choice by the user. The former
    // state is kept, so a window that was not listening stays that way.
    const bool listening = window.IsListening();
    window.StopListening();
    popup->SetStringValue(text);
    if (listening) window.StartListening();
}

GParameter* CCTakeXAxisFromPopup(GParentGraphWindow& window, PaneIDT popupID, FSample* sample)
{
    auto* popup = dynamic_cast<SPopupMenu*>(window.FindPaneByID(popupID));
    if (sample == nullptr || popup == nullptr) return nullptr;
    SString text;
    popup->GetStringValue(text);
    // The pop-up shows descriptors while the spec stores parameter names, so the text is looked up
    // in the sample first.
    GParameter* parm = sample->FindParmByDescriptor(text, true, true);
    if (parm == nullptr) return nullptr;
    // Without a spec the parameter is still returned, though no axis was set.
    if (GraphSpec* spec = window.GetGraphSpec()) spec->SetXAxisName(parm->Name());
    return parm;
}

void CCCopyHistogramText(const CCModelsInfo* info)
{
    if (info == nullptr || info->histogram == nullptr) return;
    SString text;
    info->histogram->Export(text);
    UScrap::ClearData();
    text.PutOnClipboard('TEXT', true);
}

bool CCWorkspaceFlag(FWorkspace* workspace, UInt32 key)
{
    const PreferencesRecord& r =
        PreferenceOrFactory(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr, key);
    // Any key other than QY_MuteSounds is answered with GW_IncludeGatesWhenCopy, so a further
    // preference needs its own case here.
    return key == QY_MuteSounds ? r.QY_MuteSounds : r.GW_IncludeGatesWhenCopy;
}

void CCAddToNotebook(FWorkspace* workspace, Pic* picture, SString title)
{
    if (picture == nullptr || workspace == nullptr) return;
    if (workspace->GetVavArer() == nullptr) workspace->MakeVavArer();
    // Asked for again, because making the notebook may have left none.
    if (VavArer* notebook = workspace->GetVavArer()) notebook->AddItem(picture, title);
}

void CCCopyTableText(FGraphTable& table, FAnalysisNode& node, FSample& sample, FWorkspace* workspace, SInt16 sound)
{
    // The table ends the header's line itself.
    SString header, name;
    sample.GetDescriptor(header);
    node.GetName(name);
    header.Append(SString("\t"));
    header.Append(name);
    SString text;
    table.CopyTable(header, text);
    // An empty table leaves the clipboard as it was and plays no sound.
    if (text.IsEmpty()) return;
    UScrap::ClearData();
    text.PutOnClipboard('TEXT', true);
    if (!CCWorkspaceFlag(workspace, QY_MuteSounds)) PlaySound(true, sound);
}
