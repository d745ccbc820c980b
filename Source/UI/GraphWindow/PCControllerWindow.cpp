// The polychromatic controller window: following the polychromatic graph
// window in front, showing its channel settings and pushing every edit
// back to the graph at once; copy and paste of the settings as text.
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/PCController.h"

#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/UI/LayoutEditor/SLayout/SLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

// Edits the colour settings of a polychromatic plot through one shared controller that works on a
// private copy of the graph's spec. The source is either a graph window's node and pane or a set
// of layout items; a null fPane marks the layout case. SetSource fills the working and backup
// specs, SourceToWindow builds the menus and starts idling, and SpendTime then looks for the
// source to follow on idle passes. A control message changes fWorkingSpec, and SetCurrentGraphSpec
// pushes it out once CheckSource has confirmed that the source still exists. Code that sets the
// controls holds an StPCQuiet, so its own changes don't come back as messages.
PCController* gPCController = nullptr;

namespace {

// Control IDs of each channel (0 red, 1 green, 2 blue).
struct PCChannelControls {
    // Pane IDs in the controller window. For parm, scale, invert and slider the same value is also
    // the message that ListenToMessage matches.
    PaneIDT parm, scale, invert, slider, field;
    // Kept apart from the field's pane ID because the two can differ: blue's pane is 'BPVl' but
    // its message is 'BPVL'.
    MessageT fieldMessage;
};
// Indexed by channel, in the same order as the channel argument of GetPCPlotParameter and
// SetPCPlotParameter.
constexpr PCChannelControls kPCChannelControls[3] = {
    {'RdPm', 'ScRd', 'InRd', 'RPri', 'RPVl', 'RPVl'},
    {'GrPm', 'ScGr', 'InGr', 'GPri', 'GPVl', 'GPVl'},
    {'BlPm', 'ScBl', 'InBl', 'BPri', 'BPVl', 'BPVL'},
};

// Child element names looked up when pasted settings are checked, one for each channel.
const char* const kPCChannelElementNames[3] = {"PCPlotRedControl", "PCPlotGreenControl", "PCPlotBlueControl"};

// Listening off while the controller sets its own controls.
class StPCQuiet {
public:
    // Remembers whether the listener was listening before, so a guard made inside another one
    // doesn't switch listening back on too early; only the outer guard does.
    explicit StPCQuiet(LListener* l) : fListener(l), fWas(l->IsListening()) { l->StopListening(); }
    ~StPCQuiet()
    {
        if (fWas) fListener->StartListening();
    }
    // Not copyable: a second destructor run would restart listening while the first guard's scope
    // is still open.
    StPCQuiet(const StPCQuiet&) = delete;
    StPCQuiet& operator=(const StPCQuiet&) = delete;

private:
    LListener* fListener;
    bool fWas;
};

// A whole decimal number, nothing else in the text.
bool PCParseNumber(const SString& text, double& out)
{
    // Works on a copy that is trimmed of spaces and tabs at both ends, so " 0.5 " gives 0.5 while
    // an empty or blank text fails.
    std::string s = StdOfSString(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t')) ++start;
    if (start == s.size()) return false;
    const char* begin = s.c_str() + start;
    char* end = nullptr;
    // strtod sets errno on a range error but doesn't clear it on success, so an old ERANGE would
    // make a good number fail.
    errno = 0;
    out = std::strtod(begin, &end);
    // Four conditions must hold: something was read, nothing is left over, the value was in range
    // and it is finite. "0.5x" stops at the x, "1e999" overflows, and "nan" and "inf" parse but
    // fail isfinite. On failure out may already have been overwritten, so callers must go by the
    // result.
    return end != begin && *end == '\0' && errno != ERANGE && std::isfinite(out);
}

// A parameter counts as present if either its name or its descriptor matches, so settings that
// carry either form are accepted.
bool PCSampleHasParameter(FSample* sample, const SString& name)
{
    return sample->FindParmByName(name, false) != nullptr || sample->FindParmByDescriptor(name, true, false) != nullptr;
}

}  // namespace

// ---- making and finding --------------------------------------------------------------------

long PCController::DoPCController(FGraphNode* node, LPane* pane)
{
    if (node == nullptr || pane == nullptr) return 0;
    GraphSpec* spec = node->GetGraphSpec(pane);
    if (spec == nullptr || spec->Dimensions() == 1) return 0;
    if (gPCController == nullptr) gPCController = new PCController;
    gPCController->SetSource(node, pane);
    return 1;
}

// Brings up the controller only for a plot whose colours were not set up yet. An initialized one
// returns 1 at once, leaving the controller as it is.
long PCController::DoPCControllerIfUnitialized(FGraphNode* node, LPane* pane)
{
    if (node == nullptr || pane == nullptr) return 0;
    GraphSpec* spec = node->GetGraphSpec(pane);
    if (spec != nullptr && spec->PCPlotInitialized()) return 1;
    return DoPCController(node, pane);
}

// Only the first item decides whether the call goes ahead; SetSource then filters the whole array
// and keeps just the polychromatic items.
long PCController::DoPCController(FLayoutItem** items, long count)
{
    if (items == nullptr || count <= 0 || items[0] == nullptr) return 0;
    GraphSpec* spec = items[0]->GetGraphSpec();
    if (spec == nullptr || spec->Dimensions() == 1) return 0;
    if (gPCController == nullptr) gPCController = new PCController;
    gPCController->SetSource(items, count);
    return 1;
}

// As with the graph window variant, the first item alone is asked whether its colours are
// initialized.
long PCController::DoPCControllerIfUnitialized(FLayoutItem** items, long count)
{
    if (items == nullptr || count <= 0 || items[0] == nullptr) return 0;
    GraphSpec* spec = items[0]->GetGraphSpec();
    if (spec != nullptr && spec->PCPlotInitialized()) return 1;
    return DoPCController(items, count);
}

// Does nothing harmful when no controller exists, since deleting null is allowed. The next
// DoPCController call makes a new one.
void PCController::DeleteController()
{
    delete gPCController;
    gPCController = nullptr;
}

PCController::PCController()
    : LCommander(LApplication::GetApplication() != nullptr ? static_cast<LCommander*>(LApplication::GetApplication())
                                                           : nullptr),
      fWorkingSpec(nullptr), fBackupSpec(nullptr)
{
    // The controller is passed as the window's commander, which is why a request to close the
    // window arrives in AllowSubRemoval.
    fWindow = LWindow::CreateWindow(kPCControllerWindowID, this);
    LinkListenerToBroadcastersDeep(this, fWindow);
    // These four menus are looked up once and kept, because they are refilled for each new source.
    // The other controls are found by ID when needed.
    fRedParm = dynamic_cast<SPopupMenu*>(FindControl('RdPm', "fRedParm"));
    fGreenParm = dynamic_cast<SPopupMenu*>(FindControl('GrPm', "fGreenParm"));
    fBlueParm = dynamic_cast<SPopupMenu*>(FindControl('BlPm', "fBlueParm"));
    fSubsets = dynamic_cast<SPopupMenu*>(FindControl('Subs', "fSubsets"));
    if (fRedParm == nullptr) AssertionFailed("fRedParm", __FILE__, __LINE__);
    if (fGreenParm == nullptr) AssertionFailed("fGreenParm", __FILE__, __LINE__);
    if (fBlueParm == nullptr) AssertionFailed("fBlueParm", __FILE__, __LINE__);
    if (fSubsets == nullptr) AssertionFailed("fSubsets", __FILE__, __LINE__);
    TaskApplicationService::Get().AddUsage(kPCControllerUsageCounter, 1);
}

PCController::~PCController()
{
    // Idling ends before anything is torn down, so SpendTime can't run against a window that is
    // going away.
    StopIdling();
    if (gPCController == this) gPCController = nullptr;
    // The window is ours; it must not ask us again while going.
    LWindow* window = fWindow;
    fWindow = nullptr;
    delete window;
}

// Reports a missing pane through AssertionFailed, with role as the text, and still returns null.
// Most callers therefore test the result before using it.
LPane* PCController::FindControl(PaneIDT id, const char* role) const
{
    LPane* pane = fWindow != nullptr ? fWindow->FindPaneByID(id) : nullptr;
    if (pane == nullptr) AssertionFailed(role, __FILE__, __LINE__);
    return pane;
}

// ---- the source -----------------------------------------------------------------------------

std::vector<FLayoutItem*> PCController::SourceItems() const
{
    std::vector<FLayoutItem*> items;
    for (UInt32 token : fSourceItems)
        if (auto* item = dynamic_cast<FLayoutItem*>(ObDraw::FindByDragToken(token))) items.push_back(item);
    return items;
}

// Must succeed before the stored node, pane or sample is used, as the source may have closed since
// the last call. A failed check also clears the source, so callers can simply return.
bool PCController::CheckSource()
{
    if (fGraphNode == nullptr) return false;
    if (fPane == nullptr) {
        // A layout source lasts while its first item shows the same node.
        const std::vector<FLayoutItem*> items = SourceItems();
        if (!items.empty() && items.front()->CurrentGraphNode(1) == fGraphNode) return true;
        ClearSource();
        return false;
    }
    // The window is looked up by ID first, and the stored pointers are only compared, not
    // followed. A window that is closing, or that now shows another node or pane, counts as gone.
    GParentGraphWindow* window = GParentGraphWindow::FindByID(fSourceWindowID);
    if (window != nullptr && !window->WillBeDeleted() && window == fSourceWindow && window->GetGraphNode() == fGraphNode &&
        static_cast<LPane*>(window->GetGraphPane()) == fPane)
        return true;
    ClearSource();
    return false;
}

// Forgets the source and disables the controls but leaves the window up and idling on, so a later
// SpendTime pass can pick up another plot. Hide is the variant that also stops idling.
void PCController::ClearSource()
{
    fSourceWindow = nullptr;
    fSourceWindowID = 0;
    fGraphNode = nullptr;
    fSample = nullptr;
    fPane = nullptr;
    fSourceItems.clear();
    fWorkingSpec.SetType(kGraphTypeBlank);
    if (LPane* parent = fWindow != nullptr ? fWindow->FindPaneByID('Pare') : nullptr) parent->Disable();
}

void PCController::SetSource(FGraphNode* node, LPane* pane)
{
    if (node == nullptr || pane == nullptr) return;
    GraphSpec* spec = node->GetGraphSpec(pane);
    if (spec == nullptr) return;
    auto* window = dynamic_cast<GParentGraphWindow*>(pane->GetWindow());
    // Only graph windows are sources: they are found again by their ID.
    if (window == nullptr || window->WillBeDeleted()) return;
    // CheckSource runs first and may clear the stored fields. A source that had gone is thus
    // treated as new and gets a fresh backup.
    const bool sameSource = CheckSource() && fGraphNode == node && fPane == pane && fSourceWindow == window;
    if (sameSource) {
        // The idle follow-up comes here on every pass: the backup taken when
        // the source was set stays, or Revert would have nothing to go back to.
        if (!spec->IsEqual(&fWorkingSpec)) GetNodeSpec();
        // Shows a window that is still hidden, for example because the sample's data was not
        // loaded when the source was first set.
        if (fWindow != nullptr && !fWindow->IsVisible()) SourceToWindow();
        return;
    }
    // Both copies start out equal. Edits go to the working spec only, and the backup is what
    // Revert restores.
    fWorkingSpec.CopyFromGraphSpec(spec);
    fBackupSpec.CopyFromGraphSpec(spec);
    fSourceItems.clear();
    fGraphNode = node;
    fPane = pane;
    fSample = node->ParentSample();
    fSourceWindow = window;
    // The ID is stored beside the pointer because CheckSource needs both to recognise the window
    // again.
    fSourceWindowID = window->GetWindowID();
    SourceToWindow();
}

void PCController::SetSource(FLayoutItem** items, long count)
{
    // From here on a null pane tells CheckSource, GetNodeSpec and SetCurrentGraphSpec to work on
    // the layout items.
    fPane = nullptr;
    fSourceItems.clear();
    for (long i = 0; items != nullptr && i < count; ++i) {
        GraphSpec* spec = items[i] != nullptr ? items[i]->GetGraphSpec() : nullptr;
        // Null items and items of another graph type are passed over, so the first item kept need
        // not be items[0].
        if (spec != nullptr && spec->GetType() == kGraphTypePolyChromatic) fSourceItems.push_back(items[i]->GetDragToken());
    }
    const std::vector<FLayoutItem*> kept = SourceItems();
    if (kept.empty()) return;
    // With several items the first one kept supplies the settings shown and the backup; the others
    // receive its colour settings at the next edit.
    fWorkingSpec.CopyFromGraphSpec(kept.front()->GetGraphSpec());
    fBackupSpec.CopyFromGraphSpec(kept.front()->GetGraphSpec());
    fGraphNode = kept.front()->CurrentGraphNode(1);
    fSample = fGraphNode != nullptr ? fGraphNode->ParentSample() : nullptr;
    ObDrawView* view = items[0] != nullptr ? items[0]->GetDrawView() : nullptr;
    fSourceWindow = view != nullptr ? view->GetWindow() : nullptr;
    // No graph window ID applies here; CheckSource tests a layout source through its first item's
    // node.
    fSourceWindowID = 0;
    SourceToWindow();
}

// Returns true when the window is a layout with at least one polychromatic item selected, which
// tells SpendTime to stop searching. Any other window returns false and the search goes on.
bool PCController::FollowLayoutWindow(LWindow* window)
{
    auto* view = window != nullptr ? dynamic_cast<ObDrawView*>(window->FindPaneByID(SLayoutEditor::kViewPane)) : nullptr;
    if (LayoutPageOf(view) == nullptr) return false;
    const bool wasEmpty = fSourceItems.empty();
    std::vector<FLayoutItem*> items;
    ObDrawList selection = view->Selection();
    // The selection is counted from 1 and walked from its end, so the selected item with the
    // highest index comes first and becomes the one whose settings are shown.
    for (ArrayIndexT i = selection.Count(); i >= 1; --i) {
        auto* item = dynamic_cast<FLayoutItem*>(selection.At(i));
        GraphSpec* spec = item != nullptr ? item->GetGraphSpec() : nullptr;
        if (spec != nullptr && spec->GetType() == kGraphTypePolyChromatic) items.push_back(item);
    }
    if (items.empty()) return false;
    // Runs on idle passes, so the source is set again only if there was none or the leading item
    // differs from the working copy. After one of our own edits the two match, and the backup for
    // Revert stays.
    if (wasEmpty || !items.front()->GetGraphSpec()->IsEqual(&fWorkingSpec))
        SetSource(items.data(), static_cast<long>(items.size()));
    return true;
}

void PCController::SourceToWindow()
{
    // Without loaded data the parameter menus can't be filled, so the window is neither shown nor
    // refreshed and idling is not started here.
    if (!CheckSource() || fSample == nullptr || !fSample->DataLoaded()) return;
    for (SPopupMenu* menu : {fRedParm, fGreenParm, fBlueParm}) {
        StPCQuiet quiet(this);
        menu->RemoveAll();
        // Item 1 is the "no parameter" entry. DoMenu relies on this position and switches the
        // channel off for a value of 1 or less.
        menu->AppendMenu(SString("Choose..."), true);
        fSample->FillDimensionPopUp(menu->GetMenuUtility(), false, 1, false, false);
    }
    {
        StPCQuiet quiet(this);
        fSubsets->RemoveAll();
        // Item 1 stands for the whole sample and is stored as an empty path; DoSubsetMenu and
        // SettingsToControls both depend on that position.
        fSubsets->AppendMenu(SString("Sample"), true);
        SStringArray paths;
        if (FSampleNode* root = fGraphNode->ParentSampleNode()) root->GetAllPaths(paths, true, false);
        for (SInt32 i = 0; i < paths.GetCount(); ++i) fSubsets->AppendMenu(*paths[i], true);
        fSubsets->SetMaxValue(fSubsets->GetCount());
    }
    // Comes after the menus are filled, because the stored parameter names and subset path are
    // selected by their text and must already be among the items.
    GetNodeSpec();
    FindControl('Pare', "parentView")->Enable();
    fWindow->Refresh();
    fWindow->Show();
    StartIdling();
}

void PCController::GetNodeSpec()
{
    // If the source is gone the controls keep their last values and are only disabled, by the
    // ClearSource that CheckSource makes.
    if (!CheckSource()) return;
    GraphSpec* spec = nullptr;
    if (fPane != nullptr)
        spec = fGraphNode->GetGraphSpec(fPane);
    else if (const std::vector<FLayoutItem*> items = SourceItems(); !items.empty())
        spec = items.front()->GetGraphSpec();
    if (spec != nullptr) fWorkingSpec.CopyFromGraphSpec(spec);
    SettingsToControls();
}

void PCController::SettingsToControls()
{
    for (SInt32 c = 0; c < 3; ++c) SetColorInfo(c);
    {
        StPCQuiet quiet(this);
        const SString& path = fWorkingSpec.GetPCPlotSourcePath();
        // An empty path, or one that isn't in this sample's menu, shows as item 1. The path in the
        // working spec is left alone.
        if (path.IsEmpty() || fSubsets->SetStringValue(path) < 0) fSubsets->SetValue(1);
    }
    DrawColorLegend();
}

// Shows one channel of the working spec in its five controls. Nothing is pushed to the graph here,
// even when the channel has to be marked unused in the working copy.
void PCController::SetColorInfo(SInt32 channel)
{
    const PCChannelControls& ids = kPCChannelControls[channel];
    auto* parm = dynamic_cast<SPopupMenu*>(FindControl(ids.parm, "parmMenu"));
    LPane* scale = FindControl(ids.scale, "menu");
    LPane* invert = FindControl(ids.invert, "invbox");
    LPane* slider = FindControl(ids.slider, "slider");
    LPane* field = FindControl(ids.field, "sliderCap");
    if (parm == nullptr || scale == nullptr || invert == nullptr || slider == nullptr || field == nullptr) return;
    StPCQuiet quiet(this);
    PCPlotParameter p = fWorkingSpec.GetPCPlotParameter(channel);
    // The last test also does the selecting: a negative result from SetStringValue means the
    // sample's menu has no such parameter, and the channel is then shown as unused.
    if (p.scalingType == kPCScalingUnused || p.name.IsBlank() || parm->SetStringValue(p.name) < 0) {
        parm->SetValue(1);
        // These are the starting values for the next parameter chosen: scale item 2 without
        // inversion becomes scaling type 3 in DoScaling.
        scale->SetValue(2);
        invert->SetValue(0);
        slider->SetValue(0);
        field->SetValue(0);
        p.scalingType = kPCScalingUnused;
        fWorkingSpec.SetPCPlotParameter(channel, p);
        return;
    }
    // Types 1 to 6 are pairs: the odd one is a scale as it stands, the even one after it the same
    // scale inverted. Type 5 gives (5-1)/2+1 = item 3, not inverted; type 4 gives 3/2+1 = item 2,
    // inverted. DoScaling does the reverse, so the two must change together.
    const SInt32 kind = std::clamp<SInt32>(p.scalingType, 1, 6);
    scale->SetValue((kind - 1) / 2 + 1);
    invert->SetValue(kind % 2 == 0 ? 1 : 0);
    // Truncated toward zero, but a stored 0.57 (56.99999... times 100) still shows 57.
    const double scaled = p.priority * 100.0;
    // The clamp keeps the display within plus and minus 100, so a stored priority of 1.2 shows as
    // 100. The stored value itself isn't altered.
    const SInt32 value = std::clamp<SInt32>(static_cast<SInt32>(scaled + (scaled >= 0.0 ? 1e-9 : -1e-9)), -100, 100);
    slider->SetValue(value);
    field->SetValue(value);
}

// The one way out for edits: change fWorkingSpec first, then call this. If the source has gone,
// CheckSource blanks the working spec and the edit is dropped.
void PCController::SetCurrentGraphSpec()
{
    if (!CheckSource()) return;
    if (fPane != nullptr) {
        // A graph window's node takes the whole working spec, not just its colour part.
        fGraphNode->SetGraphSpec(&fWorkingSpec, false, fPane);
        return;
    }
    // Layout items take the colour settings only, and redraw.
    for (FLayoutItem* item : SourceItems()) {
        if (GraphSpec* spec = item->GetGraphSpec()) spec->CopyPCPlotInfo(&fWorkingSpec);
        item->InvalidatePicture();
    }
}

// Returns to the settings found when the source was set, however many edits came after. The backup
// is kept, so it can be used again after further edits.
void PCController::Revert()
{
    fWorkingSpec.CopyFromGraphSpec(&fBackupSpec);
    SetCurrentGraphSpec();
    SettingsToControls();
}

// Puts the controller away without deleting it. With the source forgotten and idling stopped it
// follows no window until SetSource is called again, which then takes a new backup.
void PCController::Hide()
{
    fSourceWindow = nullptr;
    fSourceWindowID = 0;
    fGraphNode = nullptr;
    fPane = nullptr;
    fSample = nullptr;
    fSourceItems.clear();
    if (fWindow != nullptr) {
        if (LPane* parent = fWindow->FindPaneByID('Pare')) parent->Disable();
        fWindow->Hide();
    }
    StopIdling();
}

// Closing the window only hides it: returning false refuses the removal, so the window and its
// cached menu pointers stay valid for the next use. Other subcommanders get the default answer.
Boolean PCController::AllowSubRemoval(LCommander* inSub)
{
    if (fWindow != nullptr && inSub == static_cast<LCommander*>(fWindow)) {
        Hide();
        return false;
    }
    return LCommander::AllowSubRemoval(inSub);
}

LWindow* PCController::GetLastExplorer() const
{
    const auto& all = LWindow::WindowList();
    // The remembered window may have been closed since, so its pointer is only compared with the
    // open windows and is returned just when it is among them.
    return std::find(all.begin(), all.end(), fLastExplorer) != all.end() ? fLastExplorer : nullptr;
}

// ---- following the front window ---------------------------------------------------------------

void PCController::SpendTime(const EventRecord&)
{
    if (fBusy || fWindow == nullptr) return;
    // Checked on each idle pass, since both the clipboard and the source can change without a
    // message reaching the controller.
    if (LPane* paste = fWindow->FindPaneByID('PSet')) PasteableSettings() ? paste->Enable() : paste->Disable();
    int looked = 0;
    for (LWindow* w : LWindow::WindowList()) {
        // At most three windows are considered. Hidden and floating windows and the controller's
        // own are skipped before counting, so they don't use up the limit.
        if (looked == 3) break;
        if (w == fWindow || !w->IsVisible() || w->HasAttribute(windAttr_Floating)) continue;
        ++looked;
        auto* graph = dynamic_cast<GParentGraphWindow*>(w);
        // A layout is followed only if FollowLayoutWindow finds a polychromatic item selected in
        // it; otherwise the search moves on to the next window.
        if (graph == nullptr && FollowLayoutWindow(w)) return;
        if (graph == nullptr || graph->WillBeDeleted()) continue;
        FGraphNode* node = graph->GetGraphNode();
        GGraphPane* pane = graph->GetGraphPane();
        if (node == nullptr || pane == nullptr) continue;
        GraphSpec* spec = node->GetGraphSpec(static_cast<LPane*>(pane));
        if (spec != nullptr && spec->GetType() == kGraphTypePolyChromatic) {
            // Repeated for the same plot on later passes; SetSource recognises it and then only
            // picks up changes made elsewhere.
            SetSource(node, pane);
            return;
        }
    }
    // None of the windows looked at has a polychromatic plot, so the controls are disabled until a
    // later pass finds one.
    ClearSource();
}

// ---- messages --------------------------------------------------------------------------------

void PCController::ListenToMessage(MessageT inMessage, void* ioParam)
{
    for (SInt32 c = 0; c < 3; ++c) {
        const PCChannelControls& ids = kPCChannelControls[c];
        if (inMessage == MessageT(ids.parm)) return DoMenu(c);
        // Scale and inversion are stored together in one scaling type, so a change to either one
        // works out the type again from both controls.
        if (inMessage == MessageT(ids.scale) || inMessage == MessageT(ids.invert)) return DoScaling(c);
        if (inMessage == MessageT(ids.slider)) return DoPriorityScaler(c);
        if (inMessage == ids.fieldMessage) return DoPriorityField(c);
    }
    switch (inMessage) {
    case 'Subs': DoSubsetMenu(); break;
    case 'Rese':
        // Sets the three priorities to 0; parameters and scaling stay as they are.
        for (SInt32 c = 0; c < 3; ++c) SetScaler(c, 0);
        break;
    case 'Rvrt': Revert(); break;
    case 'CSet': CopySettings(); break;
    case 'PSet': PasteSettings(); break;
    case 'CDia': CopyLegend(); break;
    case 'EPri': ExplorePriorities(); break;
    case 'ESca': ExploreScaling(); break;
    case 'PDCl':
        if (ioParam != nullptr) PictureDoubleClick(*static_cast<SPictureClick*>(ioParam));
        break;
    case 'Exit': Hide(); break;
    default: break;
    }
}

void PCController::DoMenu(SInt32 channel)
{
    auto* menu = dynamic_cast<SPopupMenu*>(FindControl(kPCChannelControls[channel].parm, "parmMenu"));
    if (menu == nullptr) return;
    // "Choose..." switches the channel off: both the type and the name are cleared, while its
    // priority stays in the working spec.
    if (menu->GetValue() <= 1) {
        PCPlotParameter p = fWorkingSpec.GetPCPlotParameter(channel);
        p.scalingType = kPCScalingUnused;
        p.name.Assign("");
        fWorkingSpec.SetPCPlotParameter(channel, p);
        SetCurrentGraphSpec();
        DrawColorLegend();
        return;
    }
    PCPlotParameter p = fWorkingSpec.GetPCPlotParameter(channel);
    menu->GetStringValue(p.name);
    fWorkingSpec.SetPCPlotParameter(channel, p);
    // Only the name has been stored so far. DoScaling replaces a possible "unused" type with the
    // one the controls show, and pushes the result to the graph.
    DoScaling(channel);
}

void PCController::DoScaling(SInt32 channel)
{
    const PCChannelControls& ids = kPCChannelControls[channel];
    LPane* scale = FindControl(ids.scale, "menu");
    LPane* invert = FindControl(ids.invert, "invbox");
    if (scale == nullptr || invert == nullptr) return;
    PCPlotParameter p = fWorkingSpec.GetPCPlotParameter(channel);
    const SInt32 item = std::clamp<SInt32>(scale->GetValue(), 1, 3);
    // Item 1 to 3 and the invert box make types 1 to 6: item 3 without inversion gives 2*3-1 = 5,
    // and item 2 with inversion gives 3+1 = 4.
    p.scalingType = 2 * item - 1 + (invert->GetValue() != 0 ? 1 : 0);
    fWorkingSpec.SetPCPlotParameter(channel, p);
    SetCurrentGraphSpec();
    DrawColorLegend();
}

void PCController::DoPriorityScaler(SInt32 channel)
{
    const PCChannelControls& ids = kPCChannelControls[channel];
    LPane* slider = FindControl(ids.slider, "slider");
    LPane* field = FindControl(ids.field, "sliderCap");
    if (slider == nullptr || field == nullptr) return;
    const SInt32 v = slider->GetValue();
    const double p = v * 0.01;
    PCPlotParameter setting = fWorkingSpec.GetPCPlotParameter(channel);
    // A slider message that changes nothing ends here, so the graph isn't set again for the same
    // priority.
    if (p == setting.priority) return;
    {
        // Without the guard, setting the field would come back as a field message and run
        // DoPriorityField in the middle of this edit.
        StPCQuiet quiet(this);
        field->SetValue(v);
        setting.priority = p;
        fWorkingSpec.SetPCPlotParameter(channel, setting);
        SetCurrentGraphSpec();
    }
    fWindow->Refresh();
}

void PCController::DoPriorityField(SInt32 channel)
{
    const PCChannelControls& ids = kPCChannelControls[channel];
    LPane* slider = FindControl(ids.slider, "slider");
    LPane* field = FindControl(ids.field, "sliderCap");
    if (slider == nullptr || field == nullptr) return;
    // Typed numbers are percentages and are limited before they are stored: -250 becomes -100, a
    // priority of -1.0.
    const SInt32 v = std::clamp<SInt32>(field->GetValue(), -100, 100);
    const double p = v * 0.01;
    PCPlotParameter setting = fWorkingSpec.GetPCPlotParameter(channel);
    if (p == setting.priority) {
        // 250 typed over a stored 1.0 still shows the clamped value.
        if (field->GetValue() != v) {
            StPCQuiet quiet(this);
            field->SetValue(v);
        }
        return;
    }
    {
        StPCQuiet quiet(this);
        field->SetValue(v);
        slider->SetValue(v);
        setting.priority = p;
        fWorkingSpec.SetPCPlotParameter(channel, setting);
        SetCurrentGraphSpec();
    }
    fWindow->Refresh();
}

// Sets the priority from code instead of from a control. The value is a percentage that is not
// clamped here, so callers must pass -100 to 100; 50 is stored as 0.5.
void PCController::SetScaler(SInt32 channel, SInt32 value)
{
    const PCChannelControls& ids = kPCChannelControls[channel];
    LPane* slider = FindControl(ids.slider, "slider");
    LPane* field = FindControl(ids.field, "sliderCap");
    if (slider == nullptr || field == nullptr) return;
    {
        StPCQuiet quiet(this);
        field->SetValue(value);
        slider->SetValue(value);
        PCPlotParameter setting = fWorkingSpec.GetPCPlotParameter(channel);
        setting.priority = value * 0.01;
        fWorkingSpec.SetPCPlotParameter(channel, setting);
    }
    SetCurrentGraphSpec();
    DrawColorLegend();
    fWindow->Refresh();
}

void PCController::DoSubsetMenu()
{
    SString path;
    // For item 1 the path stays empty, which stands for the whole sample; "Sample" is only a label
    // and must not be stored as a path.
    if (fSubsets->GetValue() > 1) fSubsets->GetStringValue(path);
    fWorkingSpec.SetPCPlotSourcePath(path);
    SetCurrentGraphSpec();
    DrawColorLegend();
    fWindow->Refresh();
}

// ---- copy and paste ----------------------------------------------------------------------------

void PCController::CopySettings()
{
    // The returned element is owned here and deleted on leaving. Its text form is what
    // ReadPasteableSettings takes back in.
    std::unique_ptr<SXMLElement> e(fWorkingSpec.PolyChromaticInfoToXML());
    SString text;
    e->StreamTo(text);
    text.PutOnClipboard();
}

// Checks the text against the sample and fills out only when all the tests pass. On false out is
// unchanged, which lets PasteSettings read straight into the working spec.
bool PCController::ReadPasteableSettings(const SString& text, FSample* sample, GraphSpec& out)
{
    if (sample == nullptr || text.IsEmpty()) return false;
    SString copy(text);
    SXMLElement e;
    if (!e.StreamFrom(copy) || !e.GetName().IsEqual(SString(XMLElem_GR_PolyChromaticPlot))) return false;
    SString path;
    e.GetAttributeValue("sourcePath", path);
    if (!path.IsEmpty()) {
        SStringArray paths;
        FSampleNode* root = sample->GetNode();
        if (root == nullptr) return false;
        root->GetAllPaths(paths, true, false);
        bool found = false;
        // The subset path must match one of this sample's paths exactly, so settings copied from a
        // sample with other gates are refused as a whole.
        for (SInt32 i = 0; i < paths.GetCount() && !found; ++i) found = paths[i]->IsEqual(path);
        if (!found) return false;
    }
    for (const char* name : kPCChannelElementNames) {
        SXMLElement* c = e.GetFirstElement(name);
        // A channel may be missing from the text, and so may its attributes: an absent type or
        // priority is tested as 0. Only values that are present but malformed cause a refusal.
        if (c == nullptr) continue;
        SString parm, kindText, priorityText;
        c->GetAttributeValue("parameter", parm);
        double kind = 0.0, priority = 0.0;
        if (c->GetAttributeValue("scalingType", kindText) && !PCParseNumber(kindText, kind)) return false;
        if (c->GetAttributeValue("displayPriority", priorityText) && !PCParseNumber(priorityText, priority))
            return false;
        // The type has to be a whole number within the known range, so 2.5 is refused instead of
        // being rounded.
        if (kind != std::floor(kind) || kind < double(kPCScalingUnused) || kind > double(kPCScalingClusteredReversed)) return false;
        // Priorities are fractions here, not the percentages shown in the controls: 0.5 passes, 50
        // doesn't.
        if (priority < -1.0 || priority > 1.0) return false;
        if (!parm.IsBlank() && !PCSampleHasParameter(sample, parm)) return false;
    }
    e.SetAllUnRead();
    out.XMLToPolyChromaticInfo(&e);
    return true;
}

bool PCController::PasteableSettings()
{
    SString text;
    if (!text.GetTextFromClipboard()) return false;
    // The sample is only trusted while its graph window is there.
    if (!CheckSource()) return false;
    // Reading needs a spec to fill; a throwaway one keeps this test from touching the settings
    // being edited.
    GraphSpec scratch(nullptr);
    return ReadPasteableSettings(text, fSample, scratch);
}

void PCController::PasteSettings()
{
    if (!CheckSource()) return;
    SString text;
    if (!text.GetTextFromClipboard()) return;
    // Checked again although the button was enabled, because the clipboard or the source may have
    // changed since the last idle pass.
    if (!ReadPasteableSettings(text, fSample, fWorkingSpec)) return;
    SetCurrentGraphSpec();
    SettingsToControls();
}
