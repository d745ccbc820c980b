/*
 * Runs the window around one graph pane: it builds the window from its layout, ties it to a sample
 * and a graph node, and keeps the axis menus, tools, option groups and size in step with the
 * node's GraphSpec. The pane found as 'Ctnt' is the shared link, since node and sample are reached
 * through it. A change of axis or type is written to the specification first, and GraphSpecChanged
 * then brings the controls in line. Stretches that set controls from code are mostly bracketed by
 * StopListening and StartListening, so that the window does not take its own changes for the
 * person's.
 */
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LControl.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "Platform/Toolbox/MacException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphSpecEditor.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphEnclosure.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <string>

namespace {

// The option groups: triangle, box, caption, enclosure, specification flag.
struct GraphWindowGroup {
    PaneIDT triangle, box, caption, enclosure;
    UInt32 flag;
};
// The order counts: MoveEnclosures moves a group together with those listed before it. The flags
// are the same bits that SetFields and GraphSpecChanged test, so a flag changed here has to be
// changed there too.
const GraphWindowGroup kGraphWindowGroups[3] = {{'Tri1', 'Box1', 'Cap1', 'Enc1', 0x40},
                                                {'Tri2', 'Box2', 'Cap2', 'Enc2', 0x80},
                                                {'Tri3', 'Box3', 'Cap3', 'Enc3', 0x4000}};
// The height a closed group keeps.
constexpr SInt16 kClosedGroupHeight = 15;

const GraphWindowGroup* GroupOfTriangle(unsigned long triangle)
{
    // Iterates by reference so that the pointer returned leads into the table itself;
    // MoveEnclosures steps backward from it through the earlier groups.
    for (const GraphWindowGroup& g : kGraphWindowGroups)
        if (static_cast<unsigned long>(g.triangle) == triangle) return &g;
    return nullptr;
}

const PreferencesRecord& GraphWindowPreference(FWorkspace* workspace, UInt32 id)
{
    return PreferenceOrFactory(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr, id);
}

SString PaneText(LPane* pane)
{
    SString text;
    if (auto* popup = dynamic_cast<SPopupMenu*>(pane)) popup->GetStringValue(text);
    return text;
}

// The sample fills the axis menu with its parameters (and, for Y, the
// one-parameter graph types). The menu detaches itself when it goes.
void AttachAxisPopup(GAxisPopup* popup, FSample* sample, bool withGraphTypes)
{
    // FinishCreateSelf may call this before the pane knows its sample. The menu is then left
    // alone, and Init attaches it later with the sample it was given.
    if (popup == nullptr || sample == nullptr || popup->GetMenuUtility() == nullptr) return;
    sample->AttachToPopup(popup->GetMenuUtility(), withGraphTypes, 0);
    popup->LoadValues();
}

void ShowPopupText(LPane* pane, const SString& text)
{
    if (auto* popup = dynamic_cast<SPopupMenu*>(pane)) {
        // A text the menu does not hold yet is appended first, so a parameter or graph type that
        // is missing from the items can still be shown as the current choice.
        if (popup->Find(text) <= 0) popup->Append(text);
        popup->SetStringValue(text);
    }
}

}  // namespace

GGraphWindow::GGraphWindow(LStream* stream) : GParentGraphWindow(stream) {}

GGraphWindow::~GGraphWindow()
{
    fGraphSpecEditor.reset();
    UWindowsUsher::RemoveWindow(this);
}

GGraphWindow* GGraphWindow::CreateGGraphWindow(FSample* sample, FWorkspace* workspace, FGraphNode* node)
{
    // The workspace commands the new window; the default is put back after.
    LCommander* formerDefault = LCommander::GetDefaultCommander();
    if (workspace != nullptr) LCommander::SetDefaultCommander(workspace);
    LPane* made = nullptr;
    try {
        made = UReanimator::ReadObjects('PPob', kGGraphWindowLayoutID);
    } catch (...) {
        LCommander::SetDefaultCommander(formerDefault);
        throw;
    }
    LCommander::SetDefaultCommander(formerDefault);
    auto* window = dynamic_cast<GGraphWindow*>(made);
    if (window == nullptr) {
        delete made;
        Throw_('nilP');
    }
    // The node has to be set before FinishCreate, because FinishCreateSelf reads it to decide on
    // the 'BGat' button. SetTwistNode can be called this early since it looks up the pane itself.
    // Init comes last, when the controls it fills are ready.
    window->SetGraphWindowStyle(kGGraphWindowLayoutID);
    window->SetWorkspace(workspace);
    window->SetTwistNode(node);
    window->FinishCreate();
    SInt32 size = GraphWindowPreference(workspace, GW_DefaultWindowSize).GW_DefaultWindowSize;
    // A stored size outside 0 to 2 falls back to the first standard size.
    window->ZoomToStdSize(size >= 0 && size <= 2 ? size : 0);
    // A failure in Init is reported to the person and returned as null, so callers have to expect
    // no window. AllowDeletion comes before the delete in both handlers, and the window is not yet
    // registered with UWindowsUsher at that point.
    try {
        window->Init(sample, node);
    } catch (const std::exception& e) {
        // A half-made window is no graph: it goes, and the person hears why.
        window->AllowDeletion();
        delete window;
        Notify((std::string("The graph window could not be opened: ") + e.what()).c_str());
        return nullptr;
    } catch (...) {
        window->AllowDeletion();
        delete window;
        Notify("The graph window could not be opened.");
        return nullptr;
    }
    UWindowsUsher::AddWindow(window);
    return window;
}

void GGraphWindow::Init(FSample* sample, FGraphNode*)
{
    SDimension16 size;
    GetFrameSize(size);
    SetStandardSize(size);
    SetUserCon('GfWn');
    GatePane* pane = FindObjPane();
    if (pane == nullptr) Throw_('nilP');
    pane->SetSample(sample);
    pane->SetTargetable(false);
    // The window is made before it knows its sample: the axis menus get
    // their items from it only now.
    AttachAxisPopup(dynamic_cast<GAxisPopup*>(FindPaneByID('pop1')), sample, false);
    AttachAxisPopup(dynamic_cast<GAxisPopup*>(FindPaneByID('pop2')), sample, true);
    fClosingTriangle = false;
    fGraphSpecEditor.reset();
    SetFields();
}

void GGraphWindow::FinishCreateSelf()
{
    AdjustToolPalette(true);
    LinkListenerToBroadcastersDeep(this, this);
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    auto* x = dynamic_cast<GAxisPopup*>(FindPaneByID('pop1'));
    auto* y = dynamic_cast<GAxisPopup*>(FindPaneByID('pop2'));
    if (x == nullptr || y == nullptr) AssertionFailed("popup", __FILE__, __LINE__);
    AttachAxisPopup(x, sample, false);
    SelectButton('Tarw', true);
    AttachAxisPopup(y, sample, true);
    GParentGraphWindow::FinishCreateSelf();
    LPane* backGate = FindPaneByID('BGat');
    if (backGate == nullptr) {
        AssertionFailed("backGateButton", __FILE__, __LINE__);
        return;
    }
    FGraphNode* node = GetGraphNode();
    FPopulationNode* dependent = node != nullptr ? node->FindDependentGateNode() : nullptr;
    FSampleNode* sampleNode = node != nullptr ? node->ParentSampleNode() : nullptr;
    // The button is meant for gates at least two levels below the sample. With a sample holding
    // gate A and A holding gate B, it shows for B but not for A, whose parent is the sample, nor
    // for the sample node itself.
    const bool show = dependent != nullptr && static_cast<TwistListNode*>(dependent) != sampleNode &&
                      dependent->Parent(0) != sampleNode;
    show ? backGate->Show() : backGate->Hide();
}

// ---- pane and node ---------------------------------------------------------------------------------

GatePane* GGraphWindow::FindObjPane()
{
    fObjPane = dynamic_cast<GatePane*>(FindPaneByID('Ctnt'));
    if (fObjPane == nullptr) AssertionFailed("fObjPane", __FILE__, __LINE__);
    return fObjPane;
}

void GGraphWindow::SetTwistNode(FGraphNode* node)
{
    // Unlike FindObjPane this lookup raises no assertion; without the pane the node is simply not
    // set.
    fObjPane = dynamic_cast<GatePane*>(FindPaneByID('Ctnt'));
    if (fObjPane != nullptr) fObjPane->SetTwistNode(node);
}

// Null when there is no pane or the pane has no node. Several methods below test this before
// asking for the specification.
FGraphNode* GGraphWindow::GetGraphNode() { return fObjPane != nullptr ? fObjPane->GetTwistNode() : nullptr; }

GGraphPane* GGraphWindow::GetGraphPane() { return fObjPane; }

void GGraphWindow::SetGateSequence(FGraphNode* node)
{
    if (fObjPane != nullptr) fObjPane->SetGateSequence(node);
}
void GGraphWindow::SelectPolygon(ObDraw* polygon)
{
    if (fObjPane != nullptr) fObjPane->SelectDrawObject(polygon);
}
void GGraphWindow::SelectionChanged()
{
    if (fObjPane != nullptr) fObjPane->SelectionChanged(true);
}
void GGraphWindow::RemovePolygon(ObDraw* polygon)
{
    if (fObjPane != nullptr) fObjPane->RemoveDrawObject(polygon);
}
void GGraphWindow::PolygonRenamed(const SString&)
{
    if (fObjPane != nullptr) fObjPane->Refresh();
}
// A child gate added or reshaped leaves this window's events as they were:
// the pane takes the gates again and redraws their outlines over the plot it
// has, without plotting anew.
void GGraphWindow::PolygonAdded()
{
    if (fObjPane != nullptr) fObjPane->DrawObjectAdded();
}
void GGraphWindow::RefreshGraphPane()
{
    if (fObjPane != nullptr) fObjPane->Refresh();
}
void GGraphWindow::UpdateDimensionMenu()
{
    if (fObjPane != nullptr) fObjPane->UpdateDimensionMenu();
}
void GGraphWindow::ResetStatistics()
{
    if (auto* enclosure = dynamic_cast<GGraphEnclosure*>(FindPaneByID('GEnc'))) enclosure->SetStatFields();
}

void GGraphWindow::GraphReady()
{
    // Fixed Y limits show in the range fields; automatic ones leave what
    // the person typed.
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    auto* minField = dynamic_cast<LEditField*>(FindPaneByID('MinS'));
    auto* maxField = dynamic_cast<LEditField*>(FindPaneByID('MaxS'));
    if (spec != nullptr && !spec->GetAutoY() && minField != nullptr && maxField != nullptr) {
        float lo = 0, hi = 0;
        spec->GetYAxisLimits(lo, hi);
        auto shown = [](float v) {
            SString t;
            t.Append(v, 0);
            return std::string(t.Data(), size_t(t.Length()));
        };
        // The window listens to these two fields, so text written here without the pause could
        // come back as if the person had typed new limits.
        StopListening();
        minField->SetText(shown(lo));
        maxField->SetText(shown(hi));
        StartListening();
    }
    GParentGraphWindow::GraphReady();
}

void GGraphWindow::AdjustFields()
{
    if (fGraphSpecEditor) fGraphSpecEditor->AdjustControls(false);
}

// ---- controls ---------------------------------------------------------------------------------

void GGraphWindow::EnDisableControl(PaneIDT id, bool enable)
{
    if (LPane* pane = FindPaneByID(id)) {
        enable ? pane->Enable() : pane->Disable();
        pane->Refresh();
    }
}

void GGraphWindow::ShowHideControl(PaneIDT id, bool show)
{
    if (LPane* pane = FindPaneByID(id)) {
        show ? pane->Show() : pane->Hide();
        pane->Refresh();
    }
}

void GGraphWindow::SelectButton(PaneIDT id, bool on)
{
    StopListening();
    if (LPane* pane = FindPaneByID(id)) pane->SetValue(on ? 1 : 0);
    StartListening();
}

void GGraphWindow::SetControlPane(PaneIDT id, bool on)
{
    // Writing the value only when it differs keeps an unchanged control from announcing a change.
    // This method does not pause listening itself, so that is left to the caller.
    if (LPane* pane = FindPaneByID(id); pane != nullptr && (pane->GetValue() != 0) != on) pane->SetValue(on ? 1 : 0);
}

void GGraphWindow::AdjustToolPalette(bool)
{
    FGraphNode* node = GetGraphNode();
    GraphSpec* spec = node != nullptr ? node->GetGraphSpec(static_cast<LPane*>(this)) : nullptr;
    // A missing specification counts as one-dimensional. For a population, 'Trng' and 'AGat' take
    // turns: a one-parameter graph shows the first, and a two-parameter graph shows the second and
    // enables the tools in the list below.
    const bool twoD = spec != nullptr && spec->Dimensions() > 1;
    // A sample node is a population node too: its ungated events are gated
    // like any population's, the new gates going directly below the sample.
    if (dynamic_cast<FPopulationNode*>(static_cast<TwistListNode*>(node)) != nullptr) {
        ShowHideControl('Trng', !twoD);
        EnDisableControl('Trng', !twoD);
        ShowHideControl('AGat', twoD);
        for (PaneIDT id : {'Tpy4', 'Tpol', 'Tqud', 'Tcqd', 'Telp', 'Ttel'}) EnDisableControl(id, twoD);
        ShowHideControl('TBsc', !twoD);
    } else {
        // Reached without a node too, since the cast of a null pointer gives null. The 'AGat' set
        // stays visible, but the gating tools are disabled.
        ShowHideControl('Trng', false);
        ShowHideControl('AGat', true);
        for (PaneIDT id : {'Tpy4', 'Tpol', 'Trng', 'Tqud', 'Tcqd', 'Telp', 'Ttel'}) EnDisableControl(id, false);
        ShowHideControl('TBsc', false);
    }
}

void GGraphWindow::ChangeTool(PaneIDT oldTool, PaneIDT newTool)
{
    if (fObjPane != nullptr)
        fObjPane->SwitchQuadStats(!GraphWindowPreference(fWorkspace, GW_DontShowQuadStats).GW_DontShowQuadStats &&
                                  (newTool == 'Tqud' || newTool == 'Tcqd' || newTool == 'TBsc'));
    // The old tool goes off before the new one comes on, so choosing the current tool again leaves
    // its button selected.
    SelectButton(oldTool, false);
    SelectButton(newTool, true);
    fTool = newTool;
}

void GGraphWindow::AdjustGateAttributes()
{
    StopListening();
    // Stays null when there is no single selected gate or when it is not an FPolygonGate. The four
    // controls are then disabled further down, and their values are left as they were.
    auto* gate = fObjPane != nullptr ? dynamic_cast<FPolygonGate*>(fObjPane->GetSingleSelectedGate()) : nullptr;
    ObPolygon* polygon = gate != nullptr ? gate->GetPolygon() : nullptr;
    auto show = [this](PaneIDT id, bool value) {
        if (LPane* control = FindPaneByID(id)) control->SetValue(value ? 1 : 0);
    };
    if (gate != nullptr) {
        // The control states the opposite of the gate's flag: it is on while the gate is not set
        // to outside.
        show('Incl', !gate->GetOutside());
        EnDisableControl('Incl', true);
        show('Magn', gate->IsMagnetic());
        // The value is shown for referential and tethered gates as well, but cannot be changed for
        // them here.
        EnDisableControl('Magn', !gate->IsReferential() && !gate->IsTethered());
        if (polygon != nullptr) show('Tint', polygon->GetTinting());
        EnDisableControl('Tint', polygon != nullptr);
        EnDisableControl('FPop', polygon != nullptr);
    } else {
        for (PaneIDT id : {'Incl', 'Magn', 'Tint', 'FPop'}) EnDisableControl(id, false);
    }
    StartListening();
}

// ---- specification ------------------------------------------------------------------------------

void GGraphWindow::SetFields()
{
    StopListening();
    // Listening resumes through this guard's destructor, so it also comes back when one of the
    // checks below throws.
    struct Resume {
        GGraphWindow* w;
        ~Resume() { w->StartListening(); }
    } resume{this};
    if (GetGraphNode() == nullptr) Throw_('nilP');
    GraphSpec* spec = GetGraphSpec();
    if (spec == nullptr) Throw_('nilP');
    fGraphSpecEditor = std::make_unique<GraphSpecEditor>(*spec, this);
    for (PaneIDT id : {'MinS', 'MaxS'})
        if (auto* field = dynamic_cast<LControl*>(FindPaneByID(id))) {
            // Each field sends its own pane ID as its message, which lets the listener tell the
            // lower limit from the upper one.
            field->SetValueMessage(id);
            field->AddListener(this);
        }
    DiscloseOptions(spec->TestFlag(0x40), spec->TestFlag(0x80), spec->TestFlag(0x4000));
}

void GGraphWindow::GraphSpecChanged(bool moveWindow)
{
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    if (spec == nullptr) return;
    // The triangles are set while the window still listens, so a change of theirs can open or
    // close its group. The buttons below only mirror the specification and are therefore set with
    // listening paused.
    SetControlPane('Tri1', spec->TestFlag(0x40));
    SetControlPane('Tri2', spec->TestFlag(0x80));
    SetControlPane('Tri3', spec->TestFlag(0x4000));
    StopListening();
    // The editor is built anew from the current specification, replacing the one that SetFields or
    // an earlier change made.
    fGraphSpecEditor = std::make_unique<GraphSpecEditor>(*spec, this);
    SetControlPane('GOut', spec->TestFlag(0x1));
    SetControlPane('GRes', spec->TestFlag(0x4));
    SetControlPane('GSmo', spec->TestFlag(0x2));
    AdjustToolPalette(true);
    StartListening();
    const bool transformed = spec->UsesTransformedParms();
    ShowHideControl('pop1', !transformed);
    ShowHideControl('pop2', !transformed);
    ShowHideControl('Clck', transformed);
    ShowHideControl('ClcC', transformed);
    ShowHideControl('PCPl', spec->GetType() == kGraphTypePolyChromatic);
    ShowPolyChromaticType();
    GParentGraphWindow::GraphSpecChanged(moveWindow);
}

void GGraphWindow::SetGraphTypeFromMenu(UInt32 type)
{
    GraphSpec* spec = GetGraphSpec();
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    if (spec == nullptr) return;
    // Read before SetType changes it; the branch below needs to know whether the graph had just
    // one parameter until now.
    const SInt16 oldDimensions = spec->Dimensions();
    spec->SetType(type);
    LPane* y = FindPaneByID('pop2');
    if (y == nullptr) AssertionFailed("yPop", __FILE__, __LINE__);
    if (GraphSpec::Dimensions(type) == 1) {
        ShowPopupText(y, SString(type == kGraphTypeHistogram ? "Histogram" : "CDF"));
    } else if (oldDimensions == 1 && sample != nullptr) {
        // A graph going from one parameter to two needs a Y axis. Parameter 0 is taken unless the
        // X axis already shows it, in which case parameter 1 is used. A sample with a single
        // parameter gets the same one on both axes.
        GParameter* parm = sample->GetParm(0, true);
        if (parm != nullptr && parm->Name().IsEqual(spec->GetXAxisName()) && sample->GetNParms() > 1)
            parm = sample->GetParm(1, true);
        if (parm != nullptr) {
            spec->SetYAxisName(parm->Name());
            SString text;
            parm->GetDescriptor(text);
            ShowPopupText(y, text);
        }
    }
    spec->SetDefaultOptions();
    GraphSpecChanged(false);
    AdjustFields();
    AdjustToolPalette(false);
}

void GGraphWindow::SetAxesPopups()
{
    LPane* x = FindPaneByID('pop1');
    LPane* y = FindPaneByID('pop2');
    if (x == nullptr) AssertionFailed("xPop", __FILE__, __LINE__);
    if (y == nullptr) AssertionFailed("yPop", __FILE__, __LINE__);
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    if (sample == nullptr || spec == nullptr || x == nullptr || y == nullptr) return;
    // An empty name falls back to parameter 1 for X and, further down, to parameter 0 for Y. This
    // affects what the menus show; the specification is not written here.
    GParameter* xp = spec->GetXAxisName().IsEmpty() ? sample->GetParm(1, false)
                                                     : sample->FindParmByName(spec->GetXAxisName(), false);
    // An X name the sample does not know raises an assertion and leaves both menus as they were,
    // whereas an unknown Y name just leaves the Y menu alone.
    if (xp == nullptr) {
        AssertionFailed("parm", __FILE__, __LINE__);
        return;
    }
    SString text;
    xp->GetDescriptor(text);
    ShowPopupText(x, text);
    if (spec->GetType() == kGraphTypeHistogram) {
        ShowPopupText(y, SString("Histogram"));
    } else if (spec->GetType() == kGraphTypeCDF) {
        ShowPopupText(y, SString("CDF"));
    } else {
        GParameter* yp = spec->GetYAxisName().IsEmpty() ? sample->GetParm(0, false)
                                                         : sample->FindParmByName(spec->GetYAxisName(), false);
        if (yp != nullptr) {
            yp->GetDescriptor(text);
            ShowPopupText(y, text);
        }
    }
}

bool GGraphWindow::ChangeXAxis()
{
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    if (sample == nullptr || spec == nullptr) return false;
    GParameter* parm = sample->FindParmByDescriptor(PaneText(FindPaneByID('pop1')), true, false);
    if (parm == nullptr) return false;
    // Loaded before the specification is touched, so if loading throws the graph keeps its old X
    // axis.
    sample->LoadParm(parm);
    spec->SetXAxisName(parm->Name());
    GraphSpecChanged(false);
    return true;
}

bool GGraphWindow::ChangeYAxis()
{
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    if (sample == nullptr || spec == nullptr) return false;
    const SString text = PaneText(FindPaneByID('pop2'));
    GParameter* parm = sample->FindParmByDescriptor(text, true, false);
    spec->SetStyle(parm != nullptr);
    if (parm != nullptr) {
        sample->LoadParm(parm);
        spec->SetYAxisName(parm->Name());
    } else {
        // The menu also holds the one-parameter graph types, so a text matching no parameter is
        // taken as one of them: "Histogram" by name, and anything else, an empty text included, as
        // CDF. The Y name is then cleared, as such a graph has no Y parameter.
        spec->SetType(text.IsEqual(SString("Histogram")) ? kGraphTypeHistogram : kGraphTypeCDF);
        spec->SetDefaultOptions();
        spec->SetYAxisName(SString());
        spec->SetYAxisLimits(0, 0, true);
    }
    GraphSpecChanged(false);
    AdjustFields();
    AdjustToolPalette(true);
    return true;
}

// ---- samples ---------------------------------------------------------------------------------

void GGraphWindow::NextSample(bool next, void*)
{
    LoadNodeMenu(nullptr);
    FGraphNode* own = GetGraphNode();
    const auto& nodes = GetNodeList();
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] == own) {
            // Menu items count from 1 while i counts from 0. For the fifth of ten nodes, i is 4
            // and the item is 6 going forward or 4 going back. From the first node back gives 0,
            // which is refused, so stepping does not wrap around.
            const long item = long(i) + 1 + (next ? 1 : -1);
            if (item >= 1 && size_t(item) <= nodes.size()) GotoSample(item);
            return;
        }
}

// ---- option groups ---------------------------------------------------------------------------------

void GGraphWindow::GetDisclosureOptions(bool& one, bool& two, bool& three)
{
    auto open = [this](PaneIDT id) {
        LPane* pane = FindPaneByID(id);
        return pane != nullptr && pane->GetValue() == 1;
    };
    one = open('Tri1');
    two = open('Tri2');
    three = open('Tri3');
}

void GGraphWindow::ResizeGraph(long delta)
{
    if (LPane* enclosure = FindPaneByID('GEnc')) enclosure->ResizeFrameBy(0, SInt16(delta), true);
}

void GGraphWindow::MoveEnclosures(unsigned long triangle, long delta)
{
    const GraphWindowGroup* group = GroupOfTriangle(triangle);
    if (group == nullptr) return;
    // Walks from the group back to the first entry: for 'Tri2', Enc2 and Enc1 move and Enc3 stays
    // where it is.
    for (const GraphWindowGroup* g = group; g >= kGraphWindowGroups; --g)
        if (LPane* enclosure = FindPaneByID(g->enclosure)) enclosure->MoveBy(0, delta, false);
}

namespace {

void ResizeGraphWindowBy(LWindow* window, SInt16 dh)
{
    Rect r;
    window->GetGlobalBounds(r);
    r.bottom = SInt16(r.bottom + dh);
    window->DoSetBounds(r);
}

SInt16 GroupBoxHeight(LView* window, const GraphWindowGroup& g)
{
    SDimension16 size = {0, 0};
    if (LPane* box = window->FindPaneByID(g.box)) box->GetFrameSize(size);
    return size.height;
}

}  // namespace

void GGraphWindow::DiscloseOptions(unsigned long triangle)
{
    // CloseTriangle sets the triangle's value itself, which can send a message that leads back
    // here. Without this test the group's height would be applied twice.
    if (fClosingTriangle) return;
    const GraphWindowGroup* g = GroupOfTriangle(triangle);
    LPane* tri = FindPaneByID(PaneIDT(triangle));
    if (g == nullptr || tri == nullptr) return;
    const bool open = tri->GetValue() != 0;
    LPane* caption = FindPaneByID(g->caption);
    LPane* box = FindPaneByID(g->box);
    const SInt16 h = GroupBoxHeight(this, *g);
    // Positive when a group closes and negative when it opens. With a box 95 high, opening gives
    // 15 - 95 = -80: the window grows by 80, the graph enclosure is resized by -80, and the
    // group's enclosure and those before it move up by 80. Closing gives 80 and reverses the three
    // steps.
    SInt16 d;
    if (open) {
        if (caption) caption->Hide();
        if (box) box->Show();
        d = SInt16(kClosedGroupHeight - h);
    } else {
        if (caption) caption->Show();
        if (box) box->Hide();
        d = SInt16(h - kClosedGroupHeight);
    }
    ResizeGraphWindowBy(this, SInt16(-d));
    ResizeGraph(d);
    MoveEnclosures(triangle, d);
    // The layout has already changed by this point, so a missing specification means that the new
    // state is shown but not recorded.
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    if (spec == nullptr) {
        AssertionFailed("spec", __FILE__, __LINE__);
        return;
    }
    spec->SetFlag(g->flag, open);
}

void GGraphWindow::CloseTriangle(unsigned long triangle)
{
    const GraphWindowGroup* g = GroupOfTriangle(triangle);
    LPane* tri = FindPaneByID(PaneIDT(triangle));
    // An already closed group is left alone, so repeated calls do not shift the layout again.
    // Unlike DiscloseOptions, this method does not write the flag, because it applies a state
    // already read from the specification.
    if (g == nullptr || tri == nullptr || tri->GetValue() == 0) return;
    fClosingTriangle = true;
    tri->SetValue(0);
    if (LPane* caption = FindPaneByID(g->caption)) caption->Show();
    if (LPane* box = FindPaneByID(g->box)) box->Hide();
    const SInt16 d = SInt16(GroupBoxHeight(this, *g) - kClosedGroupHeight);
    ResizeGraphWindowBy(this, SInt16(-d));
    ResizeGraph(d);
    MoveEnclosures(triangle, d);
    fClosingTriangle = false;
}

void GGraphWindow::DiscloseOptions(bool one, bool two, bool three)
{
    // Groups are closed here but never opened. One whose argument is true keeps its present state,
    // so after a fresh layout it has to be open already.
    if (!one) CloseTriangle('Tri1');
    if (!two) CloseTriangle('Tri2');
    if (!three) CloseTriangle('Tri3');
}

void GGraphWindow::FillPathText(LPane* text, const SString& path)
{
    if (text != nullptr) text->SetDescriptor(path.PStr());
}

// ---- zoom ---------------------------------------------------------------------------------

void GGraphWindow::ZoomToStdSize(long index)
{
    if (index < 0 || index > 2 || fObjPane == nullptr) return;
    SDimension16 pane = fObjPane->GetFrameSize(), window;
    GetFrameSize(window);
    // The space around the pane is kept and just the pane's share is exchanged. For a window 420
    // wide with a pane of 300 and a standard size of 256, the new width is 420 + 256 - 300 = 376.
    // The top left corner stays in place.
    const SInt16 w = SInt16(window.width + kGraphStdSizes[index] - pane.width);
    const SInt16 h = SInt16(window.height + kGraphStdSizes[index] - pane.height);
    Rect r;
    GetGlobalBounds(r);
    r.right = SInt16(r.left + w);
    r.bottom = SInt16(r.top + h);
    DoSetBounds(r);
}

void GGraphWindow::DoSetZoom(bool)
{
    if (fObjPane == nullptr) return;
    const SDimension16 pane = fObjPane->GetFrameSize();
    // Steps through the standard sizes in a circle, from 0 to 1, 1 to 2 and 2 back to 0. Both
    // sides of the pane have to match a size to count, so a pane resized by hand goes to size 0.
    for (long i = 0; i < 3; ++i)
        if (pane.width == kGraphStdSizes[i] && pane.height == kGraphStdSizes[i]) {
            ZoomToStdSize((i + 1) % 3);
            return;
        }
    ZoomToStdSize(0);
}
