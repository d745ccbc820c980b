/*
 * Keeps the graph settings of a node and the windows that show them, both for plain graph nodes
 * and for the populations and other kinds built on them. Windows and specifications are parallel
 * lists: the window at a position shows the specification there, and position 1 is the main one.
 * The first specification is built only when something needs it. Opening a window prepares a
 * specification, creates the window through the window service, lists it and then applies the
 * settings; closing writes the place back into the specification. Masks, counts and parameters
 * come from the sample and the parent nodes.
 */
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

IGraphWindowService& Windows() { return GraphWindowService::Get(); }

GenericPreferences* PreferencesOf(FWorkspace* workspace)
{
    IAnalysisHost* host = AnalysisHostOf(workspace);
    return host != nullptr ? host->AnalysisPreferences() : nullptr;
}

// Streams up to this version carry one specification as a handle after a
// byte nobody reads; up to kLastHandleVersion every specification is a handle.
constexpr SInt32 kLastSingleSpecVersion = 69;
// Versions 0 to 69 hold one handle, 70 to 119 a count and that many handles, and later ones, or an
// unknown version of -1, a count and compressed specifications.
constexpr SInt32 kLastHandleVersion = 119;

// A specification read as a handle from the stream (nothing for a null handle).
void ReadSpecHandle(SCommonStreamIO& stream, GraphSpec* spec)
{
    Handle handle = nullptr;
    stream.ReadHandle(handle);
    if (handle == nullptr) return;
    StHandleBlock holder(handle);
    spec->CopyFromHandle(handle, false);
}

// Sets a flag for the length of a call.
class StFlagSetter {
public:
    // The destructor writes 0, not the earlier value, so setters for the same flag must not be
    // nested: the inner one would clear it for the outer.
    explicit StFlagSetter(UInt8& flag) : fFlag(flag) { fFlag = 1; }
    ~StFlagSetter() { fFlag = 0; }
    StFlagSetter(const StFlagSetter&) = delete;
    StFlagSetter& operator=(const StFlagSetter&) = delete;

private:
    UInt8& fFlag;
};

}  // namespace

// ---- construction -------------------------------------------------------------------------

FGraphNode::FGraphNode(UInt32 type) : FAnalysisNode(type) { Init(); }

FGraphNode::FGraphNode(const SString& name, UInt32 indent, UInt32 type, FWorkspace* workspace)
    : FAnalysisNode(nullptr, indent, type, name, workspace)
{
    Init();
}

FGraphNode::FGraphNode(FAnalysisNode* previous, const SString& name, UInt32 type, UInt32 indent,
                       FWorkspace* workspace)
    : FAnalysisNode(previous, indent, type, name, workspace)
{
    Init();
}

FGraphNode::FGraphNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace)
    : FAnalysisNode(stream, type, workspace)
{
    // Init has to come before ReadSelf, because it sets up the pending first specification that
    // ReadSelf fills.
    Init();
    FGraphNode::ReadSelf(stream);
}

// Copies the specifications but no windows: Init gives the copy its own empty window entry.
FGraphNode::FGraphNode(FGraphNode* source) : FAnalysisNode(source)
{
    Init();
    if (source == nullptr) return;
    // The places of the source's open windows are written into its specifications first, so that
    // the copy takes where they stand now.
    source->SaveWindowPosition();
    // Undefined specifications stay undefined: the copy gets its default
    // graph once it is in a tree.
    for (SInt32 i = 1; i <= source->CountGraphSpecs(); ++i) {
        while (CountGraphSpecs() < i) AddDefaultGraphSpec();
        SpecAt(i)->CopyFromGraphSpec(source->SpecAt(i));
    }
}

FGraphNode::~FGraphNode()
{
    SetDestroying(true);
    // Only a master, or a node without alias, tells its parent and its windows; a copy that goes
    // leaves them alone. A graph parent that is itself being destroyed is not told to redraw.
    if (fAlias == nullptr || fAlias == this) {
        FAnalysisNode* parent = Parent();
        if (auto* graphParent = dynamic_cast<FGraphNode*>(parent);
            graphParent != nullptr && !graphParent->IsDestroying())
            graphParent->DrawObjectChanged();
        if (ValidWindow(1)) {
            for (LWindow*& window : fWindowList) {
                if (window != nullptr && Windows().IsGraphWindow(window)) Windows().NodeDeleting(window);
                window = nullptr;
            }
        }
    }
}

STreeNode* FGraphNode::CopyNode() { return new FGraphNode(this); }

TwistListNode* FGraphNode::DupSelf(FGateOwner*)
{
    SaveWindowPosition();
    return new FGraphNode(this);
}

// The window list gets one null entry, so position 1 exists before a window does, and SetWindow
// later fills that entry. No specification is built; just the preference set it will be built from
// is noted.
void FGraphNode::Init()
{
    fOpeningWindow = 0;
    SetWindow(nullptr, 1);
    fDefaultSpec = PendingSpec{};
    fDefaultSpec.pending = true;
    fDefaultSpec.values = PreferencesOf(GetWorkspace());
}

namespace {

// The graph type stays undefined and the axis names empty, because the sample may not be known
// yet. SetCurrentDefaultGraph is called later for a specification that still has the undefined
// type.
std::unique_ptr<GraphSpec> DefaultGraphSpec(GenericPreferences* prefs)
{
    auto spec = std::make_unique<GraphSpec>(prefs);
    // A preference of 0 counts as not set: 0 gives 20 levels, while 12 stays 12.
    const SInt32 levels = PreferenceOrFactory(prefs, GW_DefaultContourLevels).GW_DefaultContourLevels;
    spec->SetGraphSpec(SString(), SString(), kGraphTypeUndefined,
                       UInt32(PreferenceOrFactory(prefs, GW_DefaultGraphFlags).GW_DefaultGraphFlags),
                       levels != 0 ? levels : 20);
    return spec;
}

}  // namespace

// Builds the postponed first specification; once it is built, further calls do nothing. It goes in
// at the front, so it takes position 1 whatever the list holds. It can be called from const
// methods such as SpecAt, so reading a specification may change the list. With plain, the default
// graph values are left out.
void FGraphNode::MakePendingSpec(bool plain) const
{
    if (!fDefaultSpec.pending) return;
    auto spec = plain ? std::make_unique<GraphSpec>(fDefaultSpec.values) : DefaultGraphSpec(fDefaultSpec.values);
    // sourceSet tells a source that SetWorkspace set to null from one that was not set at all.
    if (fDefaultSpec.sourceSet) spec->SetPrefsSource(fDefaultSpec.source);
    fGraphSpecs.insert(fGraphSpecs.begin(), std::move(spec));
    fDefaultSpec = PendingSpec{};
}

// The pending specification is built first, so the new one lands behind it and not at position 1.
void FGraphNode::AddDefaultGraphSpec()
{
    MakePendingSpec();
    fGraphSpecs.push_back(DefaultGraphSpec(PreferencesOf(GetWorkspace())));
}

// Positions count from 1; 0 also means the first and -1 the last. Any other position outside the
// list gives null. The list holds owning pointers, so a specification obtained here stays valid
// when the list grows or is reordered.
GraphSpec* FGraphNode::SpecAt(SInt32 index) const
{
    MakePendingSpec();
    const SInt32 n = CountGraphSpecs();
    if (index == 0) index = 1;
    if (index == -1) index = n;
    if (index < 1 || index > n) return nullptr;
    return fGraphSpecs[size_t(index - 1)].get();
}

// ---- fixed layout geometry ----------------------------------------------------------------

void FGraphNode::GetLayoutRect(Rect& r) { r = Rect{0, 0, 300, 336}; }

// The Rect order is top, left, bottom, right, so the plot is a square of 255 by 255 (261 - 6 and
// 306 - 51) inside the layout of 300 high and 336 wide.
void FGraphNode::GetContentRect(Rect& r) { r = Rect{6, 51, 261, 306}; }

void FGraphNode::GetAdditionalAnnotations(SString& out, bool) { out.Clear(); }

SString FGraphNode::GetTrailingAnnotations(bool) { return SString(); }

void FGraphNode::GetAltYInfo(double& min, double& max, SString& label) const
{
    min = 0;
    max = 100;
    label.Clear();
}

// ---- notifications and invalidation -------------------------------------------------------

void FGraphNode::DrawObjectChanged() { BroadcastMessage(kNodeDataInvalidatedMessage, this); }

// Acts on the parent population, because this node's gate is drawn in the parent's graphs. The
// parent broadcasts to its listeners with this node as the parameter, then each of its gating
// windows is told. Nothing happens when the parent is not a population.
void FGraphNode::DefiningGateChanged()
{
    auto* parent = dynamic_cast<FPopulationNode*>(Parent());
    if (parent == nullptr) return;
    parent->BroadcastMessage(kDefiningGateChangedMessage, this);
    for (LWindow* w = parent->GetGraphWindow(1); w != nullptr; w = parent->NextGraphWindow(w))
        if (Windows().IsGatingGraphWindow(w)) Windows().PolygonAdded(w);
}

// Counts the nodes from this one up to, but without, the sample node. Graph and platform nodes
// take one off and so answer the depth of their parent: population B under A has depth 2, and a
// graph on B counts 3 - 1 = 2 as well. In a tree without a sample node the root is counted too.
SInt32 FGraphNode::Depth()
{
    SInt32 depth = 0;
    for (FAnalysisNode* at = Alias(0); at != nullptr && at->GetType() != kSampleNode; at = at->Parent(0))
        ++depth;
    const UInt32 type = GetType();
    if (type == kGraphNode || (type >= kKineticsNode && type <= kOverlayNode)) --depth;
    return depth;
}

void FGraphNode::InvalidateGraph()
{
    for (LWindow* w = GetGraphWindow(1); w != nullptr; w = NextGraphWindow(w)) Windows().InvalidateGraph(w);
}

void FGraphNode::InvalidateDataSelf()
{
    InvalidateGraph();
    FAnalysisNode::InvalidateDataSelf();
}

void FGraphNode::CopyContentSelf(TwistListNode* source)
{
    // The graph is invalidated before the new content is taken over.
    InvalidateDataSelf();
    FAnalysisNode::CopyContentSelf(source);
}

// A graph has no value of its own to compute, so recalculating just replots the open windows and
// ignores the force argument.
void FGraphNode::RecalculateSelf(bool)
{
    for (LWindow* w = GetGraphWindow(1); w != nullptr; w = NextGraphWindow(w))
        Windows().ObeyCommand(w, kReplotGraphCommand, nullptr);
}

void FGraphNode::UpdateDimensionMenuSelf()
{
    for (LWindow* w = GetGraphWindow(1); w != nullptr; w = NextGraphWindow(w))
        if (Windows().IsGatingGraphWindow(w)) Windows().UpdateDimensionMenu(w);
}

// Moves the specifications to the preferences of the new workspace.
void FGraphNode::SetWorkspace(FWorkspace* workspace)
{
    FAnalysisNode::SetWorkspace(workspace);
    GenericPreferences* preferences = PreferencesOf(workspace);
    // A pending default graph keeps no set but the application's and this
    // one alive, as a made one would hold no other.
    if (fDefaultSpec.values != nullptr && fDefaultSpec.values != preferences) MakePendingSpec();
    // A specification still pending here is not built for this; the new source is noted, and
    // MakePendingSpec applies it when the specification is made.
    if (fDefaultSpec.pending) {
        fDefaultSpec.source = preferences;
        fDefaultSpec.sourceSet = true;
    }
    for (auto& spec : fGraphSpecs) spec->SetPrefsSource(preferences);
}

void FGraphNode::ListenToMessage(MessageT message, void* param) { FAnalysisNode::ListenToMessage(message, param); }

// Checks each graph against the parameters the sample has now. When one of its parameters is gone,
// its window is closed and it gets a default graph. When all are present and its x or y axis shows
// a changed parameter, the node is invalidated. The inherited method runs in every case and gives
// the result.
bool FGraphNode::NewParmInvalidateDataSelf(GParameter** parameters, SInt16 count)
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return FAnalysisNode::NewParmInvalidateDataSelf(parameters, count);
    bool invalidated = false;
    const SInt32 last = CountWindows() < 2 ? 1 : CountWindows();
    // Runs from the last position down, because closing a window moves its entries to the end of
    // both lists. The lower positions not yet visited keep their places that way; going upwards,
    // the next graph would slide into the place just handled and be missed.
    for (SInt32 i = last; i >= 1; --i) {
        GraphSpec* spec = SpecAt(i);
        if (spec == nullptr) continue;
        GParameter* x = sample->FindParmByName(spec->GetXAxisName(), false);
        GParameter* y = spec->Dimensions() == 2 ? sample->FindParmByName(spec->GetYAxisName(), false) : nullptr;
        bool present = x != nullptr && (spec->Dimensions() != 2 || y != nullptr);
        if (spec->GetType() == kGraphTypePolyChromatic)
            for (SInt32 c = 0; c < 3 && present; ++c) {
                const SString& name = spec->GetPCPlotParameter(c).name;
                if (!name.IsBlank() && sample->FindParmByName(name, false) == nullptr) present = false;
            }
        if (present) {
            // One invalidation covers all windows of the node, but the loop goes on, since a later
            // graph may still have lost its parameters.
            if (invalidated) continue;
            for (SInt16 k = 0; k < count && parameters != nullptr; ++k)
                if (parameters[k] != nullptr && (parameters[k] == x || parameters[k] == y)) {
                    InvalidateDataSelf();
                    invalidated = true;
                    break;
                }
        } else {
            if (LWindow* w = GetGraphWindow(i)) Windows().AttemptClose(w);
            // Closing the window may have moved this specification to another position, but the
            // pointer still leads to the same one.
            SetDefaultGraphCharacteristics(sample, spec);
        }
    }
    return FAnalysisNode::NewParmInvalidateDataSelf(parameters, count);
}

// ---- gating and counts --------------------------------------------------------------------

SInt16 FGraphNode::GetMaskBit()
{
    // A graph has no gate of its own and answers with its parent's mask bit, or 0 without a
    // parent.
    FAnalysisNode* parent = Parent();
    return parent != nullptr ? parent->GetMaskBit() : SInt16(0);
}

// Builds a new mask on each call and sets the bit of each gate above this node. The walk starts at
// the parent: a graph on population B under A, with bits 5 and 2, gets both bits set. A sample
// node gets the mask as it was made. The node must have a sample with a gate manager.
SInt32 FGraphNode::GetFullMask()
{
    FSample* sample = ParentSample();
    FGateMgr* manager = sample != nullptr ? sample->GetGateMgr() : nullptr;
    AssertMsg_(manager != nullptr, "gateMgr");
    const SInt32 mask = GMM_NewMask(manager->GetMaskSize());
    if (GetType() == kSampleNode) return mask;
    for (FAnalysisNode* node = Parent(); node != nullptr && node->GetType() != kSampleNode; node = node->Parent()) {
        const SInt16 bit = node->GetMaskBit();
        // Only bits above 0 stand for a gate; 0 is the answer of a node that has none.
        if (bit > 0) GMM_ModifyBit(mask, bit, 1);
    }
    return mask;
}

bool FGraphNode::ComputePopulationGates()
{
    auto* parent = dynamic_cast<FGraphNode*>(Parent());
    return parent != nullptr ? parent->ComputePopulationGates() : true;
}

// Counts belong to the population, so the request climbs to the nearest graph-type parent that
// answers it itself. Without such a parent the result is -1, which callers must not use as a
// count.
SInt32 FGraphNode::Count(bool compute)
{
    auto* parent = dynamic_cast<FGraphNode*>(Parent());
    return parent != nullptr ? parent->Count(compute) : -1;
}

float FGraphNode::Frequency(bool compute)
{
    auto* parent = dynamic_cast<FGraphNode*>(Parent());
    return parent != nullptr ? parent->Frequency(compute) : -1.0f;
}

// The caller owns the histogram returned. It is null when there is no sample or the sample has no
// parameter of that name.
GHistogram* FGraphNode::Histogram(const SString& name, bool everyOther)
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return nullptr;
    GParameter* parameter = sample->FindParmByName(name, true);
    if (parameter == nullptr) return nullptr;
    StGetFullMask mask(this);
    return new GHistogram(parameter, sample->GetGateMgr(), mask, 256, 0, -1, everyOther, true);
}

// ---- windows ------------------------------------------------------------------------------

LWindow* FGraphNode::GetWindow(SInt32 index)
{
    // Follows the same numbering as SpecAt: 0 and 1 are the main window and -1 is the last. Null
    // can also mean that position 1 holds just the empty entry made by Init.
    const SInt32 n = CountWindows();
    if (index == 0) index = 1;
    if (index == -1) index = n;
    if (index < 1 || index > n) return nullptr;
    return fWindowList[size_t(index - 1)];
}

bool FGraphNode::ValidWindow(SInt32 index) { return GetWindow(index) != nullptr; }

// After Init the list is one null entry, so the first window set with -1 fills it and the count
// stays 1. The next one set with -1 is appended as window 2. Other positions replace an existing
// entry and must lie inside the list.
void FGraphNode::SetWindow(LWindow* window, SInt32 index)
{
    // The placeholder of the main window is filled first.
    if (!fWindowList.empty() && fWindowList.front() == nullptr) index = 1;
    // The list is empty inside Init, and again once WindowClosing has taken out the last window;
    // any index then appends.
    if (fWindowList.empty() || index == -1) {
        fWindowList.push_back(window);
        return;
    }
    if (index == 0) index = 1;
    if (index < 1 || index > CountWindows()) AssertionFailed("iWinIndex <= fWindowList.GetCount()", __FILE__, __LINE__);
    fWindowList[size_t(index - 1)] = window;
}

LWindow* FGraphNode::GetGraphWindow(SInt32 index)
{
    LWindow* window = GetWindow(index);
    return window != nullptr && Windows().IsGraphWindow(window) ? window : nullptr;
}

namespace {

// The 1-based position of window in list; 0 when not there.
SInt32 PositionOf(const std::vector<LWindow*>& list, LWindow* window)
{
    if (window == nullptr) return 0;
    auto it = std::find(list.begin(), list.end(), window);
    return it == list.end() ? 0 : SInt32(it - list.begin()) + 1;
}

}  // namespace

LWindow* FGraphNode::NextGraphWindow(LWindow* window)
{
    // A window that is no longer in the list has position 0, so the walk would start over at the
    // first window. Loops that close windows therefore collect them beforehand, as CloseWindow
    // does. The walk ends at the first position without a graph window.
    return GetGraphWindow(PositionOf(fWindowList, window) + 1);
}

SInt32 FGraphNode::GetWindowIndex(LPane* pane)
{
    const SInt32 index = PositionOf(fWindowList, pane != nullptr ? Windows().WindowOf(pane) : nullptr);
    // A pane outside this node's windows, or none, is taken to mean the main window. WindowClosing
    // does its own search, because this fallback would make it remove the main window for a pane
    // that is not the node's.
    return index > 0 ? index : 1;
}

// Moves one entry and lets those between shift by one: with windows A, B, C, moving 3 to 1 gives
// C, A, B. Both lists are moved alike, so each window keeps its settings. Positions outside the
// window list, or a specification list shorter than the window list, change nothing.
void FGraphNode::ChangeWindowOrder(SInt32 from, SInt32 to)
{
    const SInt32 n = CountWindows();
    if (from < 1 || from > n || to < 1 || to > n || from == to || CountGraphSpecs() < n) return;
    auto move = [from, to](auto& list) {
        auto item = std::move(list[size_t(from - 1)]);
        list.erase(list.begin() + (from - 1));
        list.insert(list.begin() + (to - 1), std::move(item));
    };
    // The pending specification has to be in the list before positions are used on it, otherwise
    // they would point at the wrong entry or past the end.
    MakePendingSpec();
    move(fWindowList);
    move(fGraphSpecs);
}

void FGraphNode::WindowActivated(LWindow* window)
{
    const SInt32 idx = PositionOf(fWindowList, window);
    AssertMsg_(idx > 0, "idx > 0");
    // The window in use becomes the main one, so the settings at position 1 are those of the graph
    // last worked with.
    ChangeWindowOrder(idx, 1);
}

void FGraphNode::WindowClosing(LPane* pane)
{
    const SInt32 index = PositionOf(fWindowList, pane != nullptr ? Windows().WindowOf(pane) : nullptr);
    if (index <= 0) return;
    // The place is saved while the window is still listed and can be asked for it.
    SaveWindowPosition();
    // Window and specification go to the end together, then just the window is dropped. Closing
    // the first of A, B, C leaves windows B, C and specifications B, C, A, so the remaining pairs
    // still match and the closed graph's settings are kept.
    ChangeWindowOrder(index, CountWindows());
    fWindowList.pop_back();
}

// Writes where each open graph window stands into the specification at the same position. Empty
// entries are skipped, so a place stored earlier survives while no window is open.
void FGraphNode::SaveWindowPosition()
{
    for (SInt32 i = 1; i <= CountWindows(); ++i) {
        LWindow* window = fWindowList[size_t(i - 1)];
        GraphSpec* spec = SpecAt(i);
        if (window != nullptr && spec != nullptr && Windows().IsGraphWindow(window))
            spec->SetGraphSizesInfo(Windows().GetGraphInfoRect(window));
    }
}

void FGraphNode::CloseWindow()
{
    // Closing reorders the list: close what was open when asked.
    std::vector<LWindow*> open;
    for (LWindow* w = GetGraphWindow(1); w != nullptr; w = NextGraphWindow(w)) open.push_back(w);
    // A window may leave the list while another one closes, so each pointer is looked up again
    // before it is used.
    for (LWindow* w : open)
        if (PositionOf(fWindowList, w) > 0) Windows().AttemptClose(w);
}

void FGraphNode::Open() { OpenWindow(true, false); }

bool FGraphNode::OpenSeparate() { return (OpenWindow(true, true) & 0xFF) != 0; }

void FGraphNode::ShowBackgateWindow() { Windows().OpenBackgateWindow(FindDependentGateNode()); }

std::vector<NodeWindowPlace> FGraphNode::OpenWindowPlaces()
{
    std::vector<NodeWindowPlace> places;
    for (SInt32 i = 1; i <= CountWindows(); ++i) {
        LWindow* window = GetGraphWindow(i);
        // Hidden windows and those about to be deleted are not recorded. The index stays the
        // position in the window list, so it may skip numbers.
        if (window == nullptr || !window->IsVisible() || Windows().WillBeDeleted(window)) continue;
        NodeWindowPlace place;
        place.window = window;
        place.index = i;
        place.place = Windows().GetGraphInfoRect(window);
        place.windowNoticesTold = Windows().NoticesTold(window);
        // The node's notices are told once per opening, so only the main window's entry carries
        // them.
        place.nodeNoticesTold = i == 1 && OpeningNoticesTold();
        places.push_back(place);
    }
    return places;
}

LWindow* FGraphNode::OpenWindowAgain(const NodeWindowPlace& was)
{
    {
        StFlagSetter carried(fOpeningNoticesCarried);
        // The setter raised the flag; it is lowered again when the notices had not been told, so
        // that they appear in this opening. At the end of the block the flag is cleared in either
        // case, before the window is looked up.
        if (!was.nodeNoticesTold) fOpeningNoticesCarried = 0;
        if (was.index == 1) {
            // The window opens with its stored place and size.
            if (GraphSpec* spec = GetGraphSpec(1)) spec->SetGraphSizesInfo(was.place);
            Open();
        } else {
            OpenSeparate();
        }
    }
    // A window opened separately is appended, so -1 finds it; the main one is at position 1.
    LWindow* window = GetGraphWindow(was.index == 1 ? 1 : -1);
    if (window == nullptr) return nullptr;
    // A separate window opens beside the main one, so it has to be moved back to its recorded
    // place. The recorded Rect holds top and left first, as Point does.
    Windows().MoveTo(window, Point{was.place.top, was.place.left});
    Windows().SetNoticesTold(window, was.windowNoticesTold);
    return window;
}

// Gives 1 when the main window was already open and has just been selected, 0 when a window was
// created and -1 when creating it failed. The node must stand under a sample.
SInt16 FGraphNode::OpenWindow(bool show, bool separate)
{
    if (LWindow* main = GetWindow(1)) {
        Windows().Select(main);
        if (!separate) return 1;
    }
    FSample* sample = ParentSample();
    AssertMsg_(sample != nullptr, "samp");
    SInt32 index = 1;
    if (separate) {
        // The placeholder entry counts.
        index = CountWindows() + 1;
        while (CountGraphSpecs() < index) AddDefaultGraphSpec();
        if (index > 1) {
            // Saving first lets the new window's specification, copied from the main one, start
            // from the main window's present place. The copy also overwrites settings left at this
            // position by a window closed earlier.
            SaveWindowPosition();
            SpecAt(index)->CopyFromGraphSpec(SpecAt(1));
        }
    }
    GraphSpec* spec = SpecAt(index);
    // The sample is known by now, so a graph still undefined gets its default axes and type.
    if (spec->GetType() == kGraphTypeUndefined) SetCurrentDefaultGraph(index);
    auto* master = dynamic_cast<FGraphNode*>(Alias(0));
    LWindow* window = Windows().CreateGraphWindow(sample, GetWorkspace(), master != nullptr ? master : this);
    if (window == nullptr) return -1;
    // The window must be in the list before the settings are applied, because SetGraphSpec finds
    // the window to notify through its position.
    SetWindow(window, -1);
    Windows().SetGateSequence(window, this);

    // Top and left of the window, height and width of its graph.
    Rect saved = spec->GetGraphSizesInfo();
    if (separate && index > 1) {
        if (LWindow* main = GetWindow(1)) {
            // A separate window opens with its left edge at the main window's right edge: a main
            // window reaching to 500 puts it at 500, with the top unchanged.
            saved.left = Windows().GetGlobalBounds(main).right;
            spec->SetGraphSizesInfo(saved);
        }
    }
    // The right field holds the graph's width here. A width of 0 means no place has been saved
    // yet, and PlaceNewWindow finds one instead.
    if (saved.right != 0) {
        SetGraphSpec(spec, true, index);
        Windows().SetAxesPopups(window);
        if (show) Windows().Show(window);
        return 0;
    }
    PlaceNewWindow(window, show);
    return 0;
}

// Places a window that has no saved position: a little down and to the right of the parent
// population's place when that is known, otherwise where ShoulderToShoulder puts it.
void FGraphNode::PlaceNewWindow(LWindow* window, bool show)
{
    const Rect desktop = Windows().DesktopBounds();
    // The window is moved and its axis menus are set before it is shown, so it does not appear at
    // the wrong place first.
    auto finish = [window, show](Point topLeft) {
        Windows().MoveTo(window, topLeft);
        Windows().SetAxesPopups(window);
        if (show) Windows().Show(window);
    };
    if (auto* parent = dynamic_cast<FPopulationNode*>(Parent())) {
        // Brings the parent's stored place up to date in case its window was moved since.
        parent->SaveWindowPosition();
        if (GraphSpec* parentSpec = static_cast<FGraphNode*>(parent)->SpecAt(1)) {
            Rect r = parentSpec->GetGraphSizesInfo();
            // The step is taken only when 200 units stay free towards the desktop edge. With the
            // edge at 1024, a left that would pass 824 is kept as it is. Left and top are judged
            // separately.
            if (r.left + kWindowStagger <= desktop.right - 200) r.left = SInt16(r.left + kWindowStagger);
            if (r.top + kWindowStagger <= desktop.bottom - 200) r.top = SInt16(r.top + kWindowStagger);
            // A width of 0 means the parent's graph has no saved place to step from.
            if (r.right != 0) {
                finish(Point{r.top, r.left});
                return;
            }
        }
    }
    // A window already there is stepped past as the window is shown.
    Windows().ShoulderToShoulder(GetWorkspace(), window);
    const Rect r = Windows().GetGlobalBounds(window);
    finish(Point{r.top, r.left});
}

bool FGraphNode::Open(GraphSpec* spec, bool force, bool noShow, bool separate)
{
    // A call made while another is still running is refused. The flag is cleared on every way out
    // by the setter below.
    if (fOpeningWindow) return false;
    StFlagSetter opening(fOpeningWindow);
    // Tested before anything opens, so a specification the sample cannot show leaves no window
    // behind.
    if (!AcceptableGSpec(spec)) return false;
    SInt32 index = 1;
    LWindow* main = GetWindow(1);
    if (separate || main == nullptr) {
        // The window is opened hidden, so that the requested graph is in place before it is shown.
        if (OpenWindow(false, true) < 0) return false;
        index = CountWindows();
    } else if (Windows().IsGraphWindow(main) && Windows().WillBeDeleted(main)) {
        return false;
    }
    // The node copies the settings into its own specification; the caller keeps the one passed in.
    SetGraphSpec(spec, force, index);
    if (!noShow)
        if (LWindow* window = GetWindow(index)) Windows().Show(window);
    NodeModified();
    return true;
}

// ---- graph specifications -----------------------------------------------------------------

GraphSpec* FGraphNode::GetGraphSpec(SInt32 index)
{
    // Unlike SpecAt, a position outside the list is a failed check here, and an undefined graph
    // gets its default once the node has a parent. Code that must see an undefined graph as it is,
    // like the copy constructor, uses SpecAt.
    GraphSpec* spec = SpecAt(index);
    if (spec == nullptr) AssertionFailed("index <= fGraphSpecs.GetCount()", __FILE__, __LINE__);
    if (spec->GetType() == kGraphTypeUndefined && Parent() != nullptr) SetCurrentDefaultGraph(index);
    return spec;
}

GraphSpec* FGraphNode::GetGraphSpec(LPane* pane) { return GetGraphSpec(GetWindowIndex(pane)); }

void FGraphNode::SetGraphSpec(GraphSpec* spec, bool force, LPane* pane)
{
    SetGraphSpec(spec, force, GetWindowIndex(pane));
}

// Takes over the settings by value and notifies the window at that position, if there is one.
// Settings the sample cannot show are ignored without notice, and equal ones are skipped unless
// force is set.
void FGraphNode::SetGraphSpec(GraphSpec* spec, bool force, SInt32 index)
{
    if (spec == nullptr || !AcceptableGSpec(spec)) return;
    GraphSpec* current = SpecAt(index);
    if (current == nullptr) AssertionFailed("index <= fGraphSpecs.GetCount()", __FILE__, __LINE__);
    if (!force && current->IsEqual(spec)) return;
    current->CopyFromGraphSpec(spec);
    current->SetColorSourceForGraphs();
    current->SetTraitsForGraphs();
    if (LWindow* window = GetWindow(index)) {
        // The window gets the address of this local, so the value can be read only while
        // ObeyCommand runs.
        bool forced = force;
        Windows().ObeyCommand(window, kGraphSpecChangedCommand, &forced);
    }
}

// Decides whether the sample has the parameters a graph needs: y alone for a time series, both for
// two dimensions, and either one for the rest. Without a sample nothing is acceptable. The lookups
// pass false for load, as only presence matters.
bool FGraphNode::AcceptableGSpec(GraphSpec* spec)
{
    FSample* sample = ParentSample();
    if (spec == nullptr || sample == nullptr) return false;
    GParameter* x = sample->FindParmByName(spec->GetXAxisName(), false);
    GParameter* y = sample->FindParmByName(spec->GetYAxisName(), false);
    if (spec->GetType() == kGraphTypeTimeSeries) return y != nullptr;
    if (spec->Dimensions() == 2) return x != nullptr && y != nullptr;
    return x != nullptr || y != nullptr;
}

GParameter* FGraphNode::GetXParm(bool load, GraphSpec* spec)
{
    FSample* sample = ParentSample();
    return sample != nullptr && spec != nullptr ? sample->FindParmByName(spec->GetXAxisName(), load) : nullptr;
}

GParameter* FGraphNode::GetYParm(bool load, GraphSpec* spec)
{
    FSample* sample = ParentSample();
    // A one-dimensional graph has no y parameter, even if its specification still carries a y-axis
    // name.
    if (sample == nullptr || spec == nullptr || spec->Dimensions() == 1) return nullptr;
    return sample->FindParmByName(spec->GetYAxisName(), load);
}

// Uses the gates of the population this node depends on, which must exist, and not those above
// this node alone. Each call returns a new mask.
SInt32 FGraphNode::NewPlottedMask()
{
    FPopulationNode* population = FindDependentGateNode();
    Assert_(population);
    return population->GetFullMask();
}

GParameter* FGraphNode::GetGraphParameter(SInt32 index, bool load, GraphSpec* spec)
{
    FSample* sample = ParentSample();
    return sample != nullptr && spec != nullptr ? sample->FindParmByName(spec->GetGraphParameterName(index), load)
                                                : nullptr;
}

// The list gets one entry per axis name, with null for a parameter that is missing, so positions
// match those of the names. With no specification it is left empty.
void FGraphNode::GetGraphParms(bool load, GraphSpec* spec, TSArray<GParameter*>& out)
{
    out.Clear();
    if (spec == nullptr) return;
    FSample* sample = ParentSample();
    const SStringArray& names = spec->GetAxisNames();
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        GParameter* p = sample != nullptr && names[i] != nullptr ? sample->FindParmByName(*names[i], load) : nullptr;
        out.InsertItem(out.GetCount(), p);
    }
}

void FGraphNode::GetGraphParms(bool load, GraphSpec* spec, StPtrTNoCheck<GParameter*>& out)
{
    // The array is left as it was here, while the list version above empties its result.
    if (spec == nullptr) return;
    FSample* sample = ParentSample();
    const SStringArray& names = spec->GetAxisNames();
    out.ResetSize(names.GetCount());
    // A refused block leaves nothing to fill.
    if (out.Get() == nullptr) return;
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        out[i] = sample != nullptr && names[i] != nullptr ? sample->FindParmByName(*names[i], load) : nullptr;
}

// ---- y-axis limits ------------------------------------------------------------------------

void FGraphNode::SetLimits(GraphSpec* spec)
{
    // The holder keeps the mask until the limits have been computed from it.
    StGetFullMask mask(FindDependentGateNode());
    SetLimits(spec, mask.Get());
}

// Sets the y limits of histograms and cumulative graphs; other types keep theirs. Limits the
// person set are kept when they are usable and automatic scaling is off, though a cumulative graph
// still has them fitted into 0 to 100.
void FGraphNode::SetLimits(GraphSpec* spec, SInt32 mask)
{
    if (spec == nullptr) return;
    float min = 0, max = 0;
    spec->GetYAxisLimits(min, max);
    const bool invalid = min >= max || min < 0;
    const bool autoY = spec->GetAutoY();
    switch (spec->GetType()) {
        case kGraphTypeHistogram: {
            if (!invalid && !autoY) return;
            GParameter* parameter = GetXParm(true, spec);
            FSample* sample = ParentSample();
            if (parameter == nullptr || sample == nullptr) return;
            // The sample and the parameter are loaded before the histogram is counted from them.
            sample->Reload(true);
            sample->LoadParm(parameter);
            GHistogram histogram(parameter, sample->GetGateMgr(), mask, 256, 0, -1, false, true);
            // Smoothing changes the height of the peak, so it has to be done before the peak is
            // measured.
            if (spec->TestFlag(kGraphFlagSmoothing)) histogram.Smooth(-1, 0, 99999999);
            float peak = histogram.CentralPeakHeight();
            // An empty population has a peak of 0, and limits from 0 to 0 would count as invalid.
            // A peak of 1 keeps a usable axis.
            if (peak == 0) peak = 1;
            spec->SetYAxisLimits(0, GHistogram::GetScalerFactor() * peak, autoY);
            return;
        }
        case kGraphTypeCDF:
            if (invalid || autoY) {
                min = 0;
                max = 100;
            } else {
                // Cutting min to 99.99 leaves room below 100: limits of 120 and 130 become 99.99
                // and 100, while 20 and 150 become 20 and 100. It also keeps the bounds of the
                // second clamp in order.
                min = std::clamp(min, 0.0f, 99.99f);
                max = std::clamp(max, min, 100.0f);
            }
            spec->SetYAxisLimits(min, max, autoY);
            return;
        default: return;
    }
}

// ---- tasks --------------------------------------------------------------------------------

void FGraphNode::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    switch (input.code) {
        case kMakeTimeFrameTask: MakeTimeFrame(input, output); break;
        case kMakeParmFrameTask: MakeParmFrame(input, output); break;
        case kMakeLayoutFrameTask: MakeLayoutFrame(input, output); break;
        case kDrawAnnotationBoxTask: DrawAnnotationBox(input, output); break;
        default: FAnalysisNode::ExecuteTask(input, output);
    }
}

void FGraphNode::TaskFinished(TaskOutput& output)
{
    // A finished recalculation or gating can change what the parent's gating windows show, so they
    // are told. The drawing tasks handled above end without this.
    if (output.code == kRecalculateTreeTask || output.code == kRecalculateSelfTask ||
        output.code == kGatePopulationTask)
        DefiningGateChanged();
    FAnalysisNode::TaskFinished(output);
}

// ---- saved forms --------------------------------------------------------------------------

void FGraphNode::WriteSelf(SCommonStreamIO& stream)
{
    // The places of open windows are stored first, so the file holds where they stand at the time
    // of writing.
    SaveWindowPosition();
    FAnalysisNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Graph node specifics for node"), fName);
    // The pending specification is built before the count is written, so that the count equals the
    // number of specifications that follow. ReadSelf depends on this.
    MakePendingSpec();
    stream << SInt32(CountGraphSpecs());
    for (auto& spec : fGraphSpecs) spec->CompressToStream(stream);
}

void FGraphNode::ReadSelf(SCommonStreamIO& stream)
{
    // Settings only a damaged file holds were given new ones: told.
    bool repaired = false;
    // An unknown version (-1) is the current form.
    const SInt32 version = stream.GetVersion();
    if (version >= 0 && version <= kLastSingleSpecVersion) {
        UInt8 unused = 0;
        // The byte has no use but must be taken from the stream, or the handle would be read one
        // byte too early.
        stream >> unused;
        ReadSpecHandle(stream, SpecAt(1));
        repaired = SpecAt(1)->RepairedOnRead();
    } else {
        SInt32 n = 0;
        stream >> n;
        for (SInt32 i = 1; i <= n; ++i) {
            // The compressed form is read into plain specifications, the handle form into default
            // ones.
            if (version < 0 || version > kLastHandleVersion) {
                SpecToDecompress(i)->DecompressFromStream(stream);
            } else {
                while (CountGraphSpecs() < i) AddDefaultGraphSpec();
                ReadSpecHandle(stream, SpecAt(i));
            }
            repaired = repaired || SpecAt(i)->RepairedOnRead();
        }
    }
    // Repairs are reported once for the node, however many of its specifications needed them.
    if (repaired) {
        SString nodeName;
        GetName(nodeName);
        SString what("Graph settings of \"");
        what.Append(nodeName);
        what.Append("\"");
        StXMLDroppedParts::Record(what, SString());
    }
}

// The compressed form stores every value that a default graph sets beyond
// what the preferences give a new specification (axis names, type, flags,
// limits, levels, placement, saved 2-D settings), so a specification read
// from it starts from a plain specification.
GraphSpec* FGraphNode::SpecToDecompress(SInt32 index)
{
    // Position 1 has to be plain as well, so the pending specification is made without the default
    // graph values.
    MakePendingSpec(true);
    while (CountGraphSpecs() < index)
        fGraphSpecs.push_back(std::make_unique<GraphSpec>(PreferencesOf(GetWorkspace())));
    return SpecAt(index);
}

void FGraphNode::StreamSelfToXML(SXMLElement* element)
{
    FAnalysisNode::StreamSelfToXML(element);
    // The pending graph is written too. The elements follow the order of the list, and the reader
    // gives them positions in the same order.
    MakePendingSpec();
    for (auto& spec : fGraphSpecs)
        if (SXMLElement* child = spec->StreamToXML()) element->AddElement(child);
}

void FGraphNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    FAnalysisNode::StreamSelfFromXML(element, context);
    const char* name = nullptr;
    // The element name depends on the document's version. For any other version no graph is read,
    // and the node keeps its default one.
    switch (context.version) {
        case 1: name = XMLElem_GR_GraphSpecification; break;
        case 2: name = XMLElem_GR_Graph; break;
        case 3: name = XMLElem_GR_GraphInformation; break;
        default: return;
    }
    SXMLElement* child = nullptr;
    for (SInt32 i = 1; element->GetNextUnreadElement(name, child) != nullptr; ++i) {
        while (CountGraphSpecs() < i) AddDefaultGraphSpec();
        // Damage in one graph is caught here, so the node's other graphs are still read.
        try {
            SpecAt(i)->StreamFromXML(child, context);
        } catch (const LException& e) {
            // A graph node is nothing but its graph: it goes. Any other node
            // keeps its populations and results and shows a new graph.
            if (!MayDropAsDamaged(e) || GetType() == kGraphNode) throw;
            // The half-read specification is replaced by a fresh default one: it is appended,
            // moved into position i and the emptied end is removed. The list keeps its length, and
            // later graphs keep their positions.
            AddDefaultGraphSpec();
            fGraphSpecs[size_t(i - 1)] = std::move(fGraphSpecs.back());
            fGraphSpecs.pop_back();
            // The rest of the damaged element counts as read, so nothing in it is taken up again.
            child->SetAllRead();
            SString nodeName;
            GetName(nodeName);
            SString what("Graph of \"");
            what.Append(nodeName);
            what.Append("\"");
            StXMLDroppedParts::Record(what, XMLReadingPath());
        }
    }
}
