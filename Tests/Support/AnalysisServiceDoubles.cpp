/*
 * Answers the analysis layer's questions, dialogs, graph windows, text boxes and population
 * lookups from state a test sets up beforehand, and records what was asked so the test can check
 * it afterwards. One pair of functions, handed over by AddAnalysisServiceDoubles, installs four
 * doubles as the current services and resets them between uses. The cutoff dialog is reset with
 * them but not installed, and the populations double is in neither function. Apart from that last
 * one, each double lives in a static object, so prepared answers and open windows last until a
 * reset.
 */
#include "Tests/Support/AnalysisServiceDoubles.h"

#include <gtest/gtest.h>

namespace {

void InstallAnalysisServiceDoubles()
{
    AnalysisNodeQuestions::Install(&TheAnalysisNodeQuestionsDouble());
    GroupNodeDialogs::Install(&TheGroupNodeDialogsDouble());
    GraphWindowService::Install(&TheGraphWindowDouble());
    AnnotationBoxService::Install(&TheAnnotationBoxDouble());
    TheGraphWindowDouble().Reset();
    TheAnnotationBoxDouble().Reset();
}

void ResetAnalysisServiceDoubles()
{
    TheAnalysisNodeQuestionsDouble().Reset();
    TheGroupNodeDialogsDouble().Reset();
    TheGraphWindowDouble().Reset();
    TheAnnotationBoxDouble().Reset();
    // Cleared although it is not installed above: a test that swapped it in may leave steps
    // behind, and the object is shared.
    TheCutoffDialogDouble().Reset();
}

}  // namespace

void AddAnalysisServiceDoubles() { AddServiceDoubles(&InstallAnalysisServiceDoubles, &ResetAnalysisServiceDoubles); }

bool AnalysisNodeQuestionsDouble::ConfirmButtonNames(SInt16 index, const char*, const char*)
{
    // Recorded before the answer is taken, so the index is kept whatever the answer turns out to
    // be.
    confirmed.push_back(index);
    return confirms.Take("confirmation " + std::to_string(index));
}

OSType AnalysisNodeQuestionsDouble::AskDupAction()
{
    ++dupAsked;
    return dupActions.Take();
}

AnalysisNodeQuestionsDouble& TheAnalysisNodeQuestionsDouble()
{
    // Built on the first call and kept at one address. Reset assigns into this object, so the
    // pointer given to Install stays valid.
    static AnalysisNodeQuestionsDouble d;
    return d;
}

namespace {

// Keeps its own copy of the control values, which the steps change, while the owner keeps what
// Setup was given. It refers to the owner throughout, so the double must outlive the dialog.
class ScriptedGroupNamingDialog : public IGroupNamingDialog {
public:
    explicit ScriptedGroupNamingDialog(GroupNodeDialogsDouble& owner) : fOwner(owner) {}
    void Setup(bool creating, const SString& name, const RGBColor& color, SInt16 style) override
    {
        fOwner.setupCreating = creating;
        fOwner.setupName.assign(name.Data(), static_cast<size_t>(name.Length()));
        fOwner.setupColor = color;
        fOwner.setupStyle = style;
        fName = fOwner.setupName;
        fColor = color;
        fStyle = style;
    }
    void GetName(SString& out) override { out.Assign(fName.c_str()); }
    RGBColor GetColor() override { return fColor; }
    SInt16 GetStyle() override { return fStyle; }
    void ShowHint(bool shown) override { fOwner.hints.push_back(shown); }
    MessageT RunOnce() override
    {
        // Fields left unset keep the value of the pass before. After a step with name "A" and then
        // one with only a color, GetName still gives "A" and GetColor the new color.
        const GroupNodeDialogsDouble::Step step = fOwner.steps.Take();
        if (step.name) fName = *step.name;
        if (step.color) fColor = *step.color;
        if (step.style) fStyle = *step.style;
        return step.hit;
    }

private:
    GroupNodeDialogsDouble& fOwner;
    std::string fName;
    RGBColor fColor{0, 0, 0};
    SInt16 fStyle = 1;
};

}  // namespace

std::unique_ptr<IGroupNamingDialog> GroupNodeDialogsDouble::OpenGroupNamingDialog(FWorkspace*)
{
    // A refused dialog is neither counted nor does it clear the hints of the previous one.
    if (refuse) return nullptr;
    ++opened;
    hints.clear();
    return std::make_unique<ScriptedGroupNamingDialog>(*this);
}

// Plays the question's retry loop without a screen. With "Group A" taken, allowEmpty false and "",
// "group a", "B" prepared, the first two are refused and the answer is "B". Each refusal uses up
// one prepared text.
bool GroupNodeDialogsDouble::AskLimited(const SString& prompt, SString& answer, const SStringArray& takenNames,
                                        const char*, bool allowEmpty)
{
    prompts.emplace_back(prompt.Data(), static_cast<size_t>(prompt.Length()));
    // Holds the names of the latest question only, whereas prompts grows with each question until
    // Reset.
    taken.clear();
    for (SInt32 i = 0; i < takenNames.GetCount(); ++i)
        taken.emplace_back(takenNames[i]->Data(), static_cast<size_t>(takenNames[i]->Length()));
    for (;;) {
        const std::optional<std::string> next = typed.Take(prompts.back());
        // Cancelling leaves answer as the caller passed it.
        if (!next) return false;
        const SString text(next->c_str());
        // When empty text is allowed it still has to pass the comparison with the taken names
        // below.
        if (text.IsEmpty() && !allowEmpty) continue;
        bool refused = false;
        for (SInt32 i = 0; i < takenNames.GetCount() && !refused; ++i) refused = takenNames[i]->IsEqualCaseless(text);
        if (refused) continue;
        answer.Assign(text);
        return true;
    }
}

GroupNodeDialogsDouble& TheGroupNodeDialogsDouble()
{
    static GroupNodeDialogsDouble d;
    return d;
}


// ---- graph windows ------------------------------------------------------------------------

#include "Platform/PowerPlant/LWindow.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

GraphWindowDouble& TheGraphWindowDouble()
{
    static GraphWindowDouble d;
    return d;
}

// ---- annotation text boxes ----------------------------------------------------------------

#include "SClass/Utilities/Pic.h"

PicItem* AnnotationBoxDouble::DrawTextBoxPic(const SString& text, const Rect& box, const Rect& second,
                                             const TextTraitsRecord& traits)
{
    ++calls;
    // The parameters hide the members text, box and traits, so this-> is needed to reach the
    // records.
    this->text.assign(text.Data(), size_t(text.Length()));
    this->box = box;
    secondBox = second;
    this->traits = traits;
    return new Pic("Text Box");
}

AnnotationBoxDouble& TheAnnotationBoxDouble()
{
    static AnnotationBoxDouble d;
    return d;
}

// Uses the pointer only as a key and never follows it, so asking about a window that has been
// closed is allowed and gives null. The result points into the map and is valid until that entry
// is erased.
GraphWindowDouble::Window* GraphWindowDouble::Find(LWindow* window)
{
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

LWindow* GraphWindowDouble::CreateGraphWindow(FSample*, FWorkspace*, FGraphNode* node)
{
    if (refuseWindows) return nullptr;
    auto* window = new LWindow;
    Window w;
    w.node = node;
    // Rect order is top, left, bottom, right: the default 256 by 256 graph gives {0, 0, 300, 336},
    // the margins being 44 and 80.
    w.bounds = {0, 0, SInt16(w.graphHeight + kMarginV), SInt16(w.graphWidth + kMarginH)};
    windows[window] = w;
    made.push_back(window);
    // Runs after the window is registered, so the callback can already find it through made or
    // windows.
    if (duringCreate) duringCreate(node);
    return window;
}

bool GraphWindowDouble::IsGatingGraphWindow(LWindow* window)
{
    Window* w = Find(window);
    return w != nullptr && w->gating;
}

LWindow* GraphWindowDouble::WindowOf(LPane* pane)
{
    // Starts at the pane itself, so a window passed in is its own answer; a null pane gives null.
    for (LPane* at = pane; at != nullptr; at = at->GetSuperView())
        if (auto* window = dynamic_cast<LWindow*>(at)) return window;
    return nullptr;
}

bool GraphWindowDouble::WillBeDeleted(LWindow* window)
{
    Window* w = Find(window);
    return w != nullptr && w->willBeDeleted;
}

std::vector<LWindow*> GraphWindowDouble::GatingGraphWindows()
{
    std::vector<LWindow*> out;
    // Goes by the map's pointer order, not the order of creation; made has that order.
    for (auto& [window, w] : windows)
        if (w.gating) out.push_back(window);
    return out;
}

void GraphWindowDouble::Select(LWindow* window)
{
    if (Window* w = Find(window)) ++w->selected;
}

void GraphWindowDouble::Show(LWindow* window)
{
    if (Window* w = Find(window)) w->shown = true;
}

// When closing is refused, the node hears nothing and the window stays registered. A closed
// window's pointer remains in made, where it may be counted or compared but not followed.
void GraphWindowDouble::AttemptClose(LWindow* window)
{
    Window* w = Find(window);
    if (w == nullptr || refuseClose) return;
    // The node is told while the window still exists and is registered, so it can still ask this
    // service about it. Erasing or deleting first would leave it with a dead pointer.
    if (w->node != nullptr) w->node->WindowClosing(window);
    windows.erase(window);
    delete window;
}

Rect GraphWindowDouble::GetGlobalBounds(LWindow* window)
{
    Window* w = Find(window);
    return w != nullptr ? w->bounds : Rect{0, 0, 0, 0};
}

Rect GraphWindowDouble::GetStructureRect(LWindow* window)
{
    Rect r = GetGlobalBounds(window);
    // Only the top moves: content at {0, 0, 300, 336} has the structure {-22, 0, 300, 336}.
    r.top = SInt16(r.top - kTitleBar);
    return r;
}

void GraphWindowDouble::MoveTo(LWindow* window, Point topLeft)
{
    Window* w = Find(window);
    if (w == nullptr) return;
    // Keeps the size. Moving {0, 0, 300, 336} to v 60, h 400 gives {60, 400, 360, 736}; the old
    // edges are all read before the new rectangle is assigned.
    w->bounds = {topLeft.v, topLeft.h, SInt16(topLeft.v + w->bounds.bottom - w->bounds.top),
                 SInt16(topLeft.h + w->bounds.right - w->bounds.left)};
}

void GraphWindowDouble::ObeyCommand(LWindow* window, CommandT command, void* param)
{
    Window* w = Find(window);
    if (w == nullptr) return;
    w->commands.push_back(command);
    // Other commands, and windows without a node, end here, so entries in forced do not line up by
    // index with those in commands.
    if (command != kGraphSpecChangedCommand || w->node == nullptr) return;
    w->forced.push_back(param != nullptr && *static_cast<bool*>(param));
    // The window takes the placement its specification stores.
    const Rect saved = w->node->GetGraphSpec(static_cast<LPane*>(window))->GetGraphSizesInfo();
    // In the saved rectangle bottom and right hold the graph's height and width, not edges. A zero
    // width is taken as no stored placement, and the window keeps its own.
    if (saved.right == 0) return;
    w->graphHeight = saved.bottom;
    w->graphWidth = saved.right;
    // A saved {50, 100, 200, 300} becomes the bounds {50, 100, 294, 480}: 50 + 200 + 44 and 100 +
    // 300 + 80.
    w->bounds = {saved.top, saved.left, SInt16(saved.top + saved.bottom + kMarginV),
                 SInt16(saved.left + saved.right + kMarginH)};
}

void GraphWindowDouble::SetGateSequence(LWindow* window, FGraphNode* node)
{
    if (Window* w = Find(window)) w->gateSequence = node;
}

Rect GraphWindowDouble::GetGraphInfoRect(LWindow* window)
{
    Window* w = Find(window);
    if (w == nullptr) return {0, 0, 0, 0};
    // Mixes the window's corner with the graph's size, the same layout ObeyCommand reads from the
    // specification. A new window moved to v 60, h 400 gives {60, 400, 256, 256}.
    return {w->bounds.top, w->bounds.left, w->graphHeight, w->graphWidth};
}

void GraphWindowDouble::SetAxesPopups(LWindow* window)
{
    if (Window* w = Find(window)) ++w->axesPopups;
}

void GraphWindowDouble::InvalidateGraph(LWindow* window)
{
    if (Window* w = Find(window)) ++w->invalidated;
}

void GraphWindowDouble::UpdateDimensionMenu(LWindow* window)
{
    if (Window* w = Find(window)) ++w->dimensionMenus;
}

void GraphWindowDouble::PolygonAdded(LWindow* window)
{
    if (Window* w = Find(window)) ++w->polygonsAdded;
}

void GraphWindowDouble::NodeDeleting(LWindow* window)
{
    if (Window* w = Find(window)) {
        w->nodeDeleting = true;
        // The window outlives its node, so the link is cut; otherwise a later AttemptClose or
        // ObeyCommand would call into a deleted node.
        w->node = nullptr;
    }
}

void GraphWindowDouble::SelectPolygon(LWindow* window, ObDraw* polygon)
{
    if (Window* w = Find(window)) w->selectedPolygons.push_back(polygon);
}

void GraphWindowDouble::SelectionChanged(LWindow* window)
{
    if (Window* w = Find(window)) ++w->selectionChanges;
}

void GraphWindowDouble::RemovePolygon(LWindow* window, ObDraw* polygon)
{
    if (Window* w = Find(window)) w->removedPolygons.push_back(polygon);
}

void GraphWindowDouble::PolygonRenamed(LWindow* window, const SString& oldName)
{
    if (Window* w = Find(window)) w->renamedFrom.emplace_back(static_cast<const char*>(oldName));
}

void GraphWindowDouble::ResetStatistics(LWindow* window)
{
    if (Window* w = Find(window)) ++w->statisticsResets;
}

void GraphWindowDouble::ShoulderToShoulder(FWorkspace*, LWindow* window) { MoveTo(window, shoulder); }

void GraphWindowDouble::Reset()
{
    // Deletes directly instead of through AttemptClose, so refuseClose cannot keep a window and
    // nodes that may be gone are not called. The map owns its windows: one deleted elsewhere while
    // still listed would be deleted twice here.
    for (auto& [window, w] : windows) delete window;
    windows.clear();
    made.clear();
    backgates.clear();
    refuseWindows = refuseClose = false;
    duringCreate = nullptr;
    desktop = screen = {0, 0, 1024, 1600};
    shoulder = {60, 400};
}

SInt16 CutoffDialogDouble::SelectCutoff(CutoffQuestion& question)
{
    ++asked;
    // The step gets the question by reference, so its changes reach the caller along with the
    // button it returns.
    return steps.Take("cutoff dialog")(question);
}

CutoffDialogDouble& TheCutoffDialogDouble()
{
    static CutoffDialogDouble d;
    return d;
}

#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

// With no parent given, sample must be set and have a node, since the population goes under it.
FPopulationNode* PopulationsDouble::Add(FSample* sample, const char* name, SInt16 bit, SInt32 count,
                                        FAnalysisNode* parent)
{
    auto* node = new FPopulationNode(SString(name));
    (parent != nullptr ? parent : sample->GetNode())->InsertChild(node, false);
    Population p;
    p.sample = sample;
    p.bit = bit;
    // Sets the optional even for a negative count, so Count returns this number as it is. To have
    // events counted through the mask, a test registers a Population without a count in
    // populations itself.
    p.count = count;
    p.path = name;
    populations[node] = p;
    return node;
}

const PopulationsDouble::Population* PopulationsDouble::Find(FPopulationNode* node, const char* question)
{
    const auto it = populations.find(node);
    if (it != populations.end()) return &it->second;
    // Marks the test as failed but does not stop it, so callers must handle the null that follows.
    ADD_FAILURE() << question << " of a population the test did not make";
    return nullptr;
}

FPopulationNode* PopulationsDouble::FindByPath(FPopulationNode*, const SString& path, bool)
{
    const std::string wanted(path.Data(), static_cast<size_t>(path.Length()));
    // Compares whole paths and ignores the starting node and the relative flag. If two populations
    // share a path, the one first in pointer order wins, so tests should keep paths distinct.
    for (const auto& [node, p] : populations)
        if (p.path == wanted) return node;
    return nullptr;
}

void PopulationsDouble::PopulationPath(FAnalysisNode* node, SString& out)
{
    const auto it = paths.find(node);
    // Looks only in paths, which Add does not fill; a node missing there gives an empty string and
    // no test failure.
    out.Assign(it == paths.end() ? "" : it->second.c_str());
}

void PopulationsDouble::Path(FPopulationNode*, SString& out) { out.Clear(); }

bool PopulationsDouble::ComputePopulationGates(FPopulationNode*)
{
    ++computed;
    return true;
}

SInt32 PopulationsDouble::GetFullMask(FPopulationNode* node)
{
    const Population* p = Find(node, "the mask");
    // Bit 0 is a real gate bit; only negative values mean none.
    if (p == nullptr || p->bit < 0) return -1;
    const SInt32 mask = NewMask(*p);
    masks.push_back(mask);
    return mask;
}

// Callers check first that the bit is not negative, as it goes straight to GMM_ModifyBit.
SInt32 PopulationsDouble::NewMask(const Population& p)
{
    FGateMgr* gates = p.sample != nullptr ? p.sample->GetGateMgr() : nullptr;
    const SInt32 mask = GMM_NewMask(gates != nullptr ? gates->GetMaskSize() : SInt16(0));
    // Without a gate manager the mask starts at size 0 and has to grow before a bit can be set in
    // it.
    if (gates == nullptr) GMM_ExpandMask(mask, 1);
    GMM_ModifyBit(mask, p.bit, 1);
    return mask;
}

SInt32 PopulationsDouble::Count(FPopulationNode* node, bool)
{
    const Population* p = Find(node, "the count");
    if (p == nullptr) return -1;
    // Tests whether a count is present, not its value, so a stored 0 is returned rather than
    // recounted.
    if (p->count) return *p->count;
    // Not recorded in masks: released here, it is nobody's to check.
    const SInt32 mask = p->bit < 0 ? -1 : NewMask(*p);
    // Here, unlike in NewMask, the population needs a sample with a gate manager, because the
    // manager does the counting.
    const SInt32 n = p->sample->GetGateMgr()->Count(mask);
    GMM_ReleaseMask(mask);
    return n;
}

FSample* PopulationsDouble::ParentSample(FPopulationNode* node)
{
    const Population* p = Find(node, "the sample");
    // Null can also mean a registered population without a sample; only an unregistered one fails
    // the test.
    return p != nullptr ? p->sample : nullptr;
}
