/*
 * Runs the dialog that edits one graph item of a layout: its graph specification, fonts,
 * annotations, scale and the control marks of its layers. HandleDialog fills the panes in a fixed
 * order, since later steps use the node, the panes and the editor that earlier ones stored, and
 * then enters the loop. OK, Apply and Cancel merely set fOK and fDone; the loop reacts by copying
 * the whole dialog into the item, so OK and Apply share one path. Graph specifications are changed
 * on copies and handed back to the item. Layer marks wait in fControlBits until then.
 */
#include "Source/UI/LayoutEditor/FLayout/FLayoutItemInfo.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/SClassUtils.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphSpecEditor.h"
#include "Source/UI/GraphWindow/PCController.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

#include <algorithm>
#include <cmath>

// Shared by all dialogs of this class, so that the next one opens on the panel last used. Panels
// count from 1.
SInt16 FLayoutItemInfo::sCurPanel = 1;

namespace {

const char* const kItemInfoSource = "FLayoutItemInfo";

// Type-menu items of the graph option editor.
constexpr SInt16 kInfoPseudocolorItem = 4;
constexpr SInt16 kInfoPolychromaticItem = 6;
constexpr SInt16 kInfoHistogramItem = 7;
constexpr SInt16 kInfoCDFItem = 8;
// The control mark of a row of the layer list (its icon).
constexpr SInt16 kInfoControlRowKind = 24;
// Longest text of a row in the layer list, the ellipsis of a shortened one included.
constexpr SInt32 kInfoLegendTextLength = 62;
constexpr char kInfoEllipsis = char(0xC9);  // Mac Roman
// ResetMenu puts this text into the layer menu and ListenToMessage compares against it, so both
// must use the same constant.
const char* const kInfoChoosePrompt = "Choose...";

// Show-flag check boxes: pane, bit, whether a checked box clears the bit.
struct InfoFlagPane {
    PaneIDT pane;
    UInt32 bit;
    bool inverted;
};
// Read when the dialog is filled and again when it is applied, so one row here carries a flag both
// ways. For the two inverted rows a checked box means that the bit is clear.
constexpr InfoFlagPane kInfoShowPanes[] = {
    {'Smpl', kShowSampleName, false},  {'Cont', kShowCount, false},
    {'Freq', kShowFrequency, false},   {'Gate', kShowGates, false},
    {'Path', kShowPath, false},        {'Full', kShowFullPath, false},
    {'Titl', kShowTitle, false},       {'Hist', kShowGatingHistory, false},
    {'Horz', kLIHistoryHorizontal, false}, {'HEql', kLIHistorySizeEqual, false},
    {'HBak', kLIHistoryBackGate, false},   {'GBak', kShowFullyGated, false},
    {'AllG', kShowLayerGates, false},  {'GFrq', kShowNoGateFrequencies, true},
    {'GNam', kShowNoGateNames, true},  {'Lgnd', kShowLegend, false},
    {'HBox', kShowHideLegendColorLine, false}, {'ShSt', kShowStatTable, false},
    {'OOHG', kShow3DOverlayOffset, false},
};
// These bits live in the flags of the graph specification, not in the item's show flags, and so
// travel separately.
constexpr InfoFlagPane kInfoAxisPanes[] = {
    {'HiXT', kGraphFlagHideXTicks, false},  {'HiXN', kGraphFlagHideXNumbers, false},
    {'HiXL', kGraphFlagHideXLabel, false},  {'HiYT', kGraphFlagHideYTicks, false},
    {'HiYN', kGraphFlagHideYNumbers, false}, {'HiYL', kGraphFlagHideYLabel, false},
    {'Grid', kGraphFlagDrawGrid, false},
};

// Each code must go with the same set of traits in InstallFontSpecs and in ExtractFontSpecs, or
// the fonts of gates, axes and labels would change places.
constexpr UInt32 kInfoGateFonts = 'GFn0';
constexpr UInt32 kInfoAxisFonts = 'NFn0';
constexpr UInt32 kInfoLabelFonts = 'LFn0';

// Gives null for a missing window, a missing pane or a pane of another class, so optional panes
// can simply be tested.
template <class T>
T* InfoPane(LWindow* window, PaneIDT id)
{
    return window != nullptr ? dynamic_cast<T*>(window->FindPaneByID(id)) : nullptr;
}

// For panes the dialog cannot do without: a missing one is reported under the given check name.
template <class T>
T* InfoRequiredPane(LWindow* window, PaneIDT id, const char* check)
{
    T* pane = InfoPane<T>(window, id);
    if (pane == nullptr) AssertionFailed(check, kItemInfoSource, __LINE__);
    return pane;
}

bool InfoChecked(const LControl* box) { return box != nullptr && box->GetValue() != 0; }

// A box that is checked but disabled does not count, so whatever depends on it goes off together
// with it.
bool InfoCheckedAndEnabled(const LControl* box) { return InfoChecked(box) && box->IsEnabled(); }

// A missing field reads as empty text.
SString InfoFieldText(LWindow* window, PaneIDT id)
{
    auto* field = InfoPane<LEditField>(window, id);
    return field != nullptr ? SString(field->GetText().c_str()) : SString();
}

void InfoSetFieldText(LWindow* window, PaneIDT id, const SString& text)
{
    if (auto* field = InfoPane<LEditField>(window, id)) field->SetText(std::string(text.Data(), size_t(text.Length())));
}

void InfoSetCaption(LPane* pane, const SString& text)
{
    Str255 p{};
    // A Str255 has room for 255 characters, so a longer text is cut.
    text.CopyTo(p, 0, std::min<SInt32>(text.Length(), 255));
    pane->SetDescriptor(p);
}

// Relies on the order of the node type constants: whatever lies between these two counts as a
// platform type.
bool InfoIsPlatformType(SInt16 type) { return type >= SInt16(kKineticsNode) && type <= SInt16(kOverlayNode); }

// Widened before subtracting, because the distance between two 16-bit coordinates can reach 65535.
SInt32 InfoWidth(const Rect& r) { return SInt32(r.right) - SInt32(r.left); }
SInt32 InfoHeight(const Rect& r) { return SInt32(r.bottom) - SInt32(r.top); }

// An edge at origin + extent, the extent kept at least 1 and within the
// coordinate range so that a mistyped percentage cannot wrap the item.
SInt16 InfoScaledEdge(SInt16 origin, double extent)
{
    const double room = 32767.0 - double(origin);
    // Written as a negated comparison so that a NaN also ends up as 1.
    if (!(extent >= 1.0)) extent = 1.0;
    // With origin 100 the room is 32667, so an extent of 40000 is cut to that and the edge lands
    // on 32767.
    if (extent > room) extent = room;
    return SInt16(SInt32(origin) + SInt32(extent));
}

}  // namespace

// ---- construction -----------------------------------------------------------------------------

FLayoutItemInfo::FLayoutItemInfo(FLayoutItem& item)
    : StDialogHandler(kLayoutItemInfoLayout, LCommander::GetTopCommander()), fItem(&item)
{
    fWindow = GetDialog();
    if (fWindow == nullptr) AssertionFailed("fWindow", kItemInfoSource, __LINE__);
    // The dialog shows itself when its loop starts.
    fWindow->Hide();
    // Kept as text with three decimals, the form in which InstallAnnotations shows it.
    fOffsetPercentText.Assign(item.GetOffsetPercent(), 3);
    fOffsetAngleText.Assign(item.GetOffsetAngle(), 3);
}

FLayoutItemInfo::~FLayoutItemInfo()
{
    delete fSpecEditor;
    fSpecEditor = nullptr;
    // The list box outlives its rows: it must not draw them once they are gone.
    if (auto* list = InfoPane<SListBox>(fWindow, 'Clst')) list->SetDataList(nullptr);
    // The rows belong to this dialog, not to the list box that showed them.
    delete fControlListData;
    fControlListData = nullptr;
}

bool FLayoutItemInfo::HandleDialog()
{
    // Without a node to edit, the dialog ends here and its window is never shown.
    if (!Initialize()) return false;
    InstallGraphSpecs();
    // Must follow InstallGraphSpecs, which stores the fShowGates pane used there.
    InstallAnnotations();
    InitializeControlList();
    return DlogLoop();
}

SInt32 FLayoutItemInfo::LayerCount() const { return fItem->GetLegendCount(); }

// ---- filling the dialog -----------------------------------------------------------------------

bool FLayoutItemInfo::Initialize()
{
    // 1. An overlay draws neither pseudo-colour nor polychromatic plots.
    if (LayerCount() > 1) {
        if (auto* types = InfoPane<SPopupMenu>(fWindow, 'Grf1')) {
            types->DisableItem(kInfoPseudocolorItem);
            types->DisableItem(kInfoPolychromaticItem);
        }
    }
    // 2. Apply would re-enter the task that is running.
    auto* apply = InfoRequiredPane<LControl>(fWindow, 'Appl', "applyButton");
    // A running task hides Apply as well as disabling it; OK stays available.
    const bool busy = gTaskManager != nullptr && gTaskManager->CurrentTask() != nullptr;
    ShowHide(apply, !busy);
    EnDisable(apply, !busy);

    // 3. Every panel made, then the one last shown.
    auto* controller = InfoRequiredPane<LTabsControl>(fWindow, 'Tabs', "controller");
    auto* panels = InfoRequiredPane<LMultiPanelView>(fWindow, 'PMVw', "pView");
    const SInt16 count = panels->CountPanels();
    // Goes down to panel 1, visiting each one, because the steps that follow look panes up by ID
    // on whichever panel they lie.
    for (SInt16 i = count; i >= 1; --i) panels->SwitchToPanel(i);
    controller->AddListener(panels);
    // The remembered panel may lie outside this dialog's range, in which case the first one is
    // shown.
    if (sCurPanel < 1 || sCurPanel > count) sCurPanel = 1;
    controller->SetValue(sCurPanel);
    panels->SwitchToPanel(sCurPanel);

    // 4. Population name.
    if (auto* colours = InfoPane<LControl>(fWindow, 'PCPl')) colours->AddListener(this);
    auto* population = InfoRequiredPane<LPane>(fWindow, 'Popn', "popCaption");
    SString name;
    fItem->GetPopulationName(name);
    if (name.IsEmpty()) name.Assign("(Ungated)");
    InfoSetCaption(population, name);

    // 5. The node the dialog edits.
    fNode = fItem->GetNode();
    // When the item has no current node, the original graph node of layer 1 serves instead. If
    // that is missing too, the user gets a notice and the dialog does not open.
    if (fNode == nullptr) fNode = fItem->OriginalGraphNode(1);
    if (fNode == nullptr) {
        Notify(kPopulationNotFoundNotice, "");
        return false;
    }

    // 6. Keywords to insert into the annotation.
    fKeyMenu = InfoRequiredPane<SPopupMenu>(fWindow, 'KeyV', "fKeyMenu");
    {
        SMenuUtility* menu = fKeyMenu->GetMenuUtility();
        // Silent while it is filled, so that setting the first item does not count as choosing a
        // keyword. The earlier broadcasting state is put back afterwards.
        const bool was = menu->SetBroadcasting(false);
        fKeyMenu->RemoveAll();
        fKeyMenu->Append(SString("Select..."));
        FWorkspace* workspace = fItem->GetWorkspace();
        GenericPreferences* prefs = PrefObj(WorkspacePrefsOf(workspace));
        const bool all = prefs != nullptr && prefs->GetPreferenceSource(QY_ShowAllKeywords)->QY_ShowAllKeywords;
        SStringArray keywords;
        FGroup::GetAllAttributeNames(workspace, keywords, all, true);
        fKeyMenu->Append(keywords);
        fKeyMenu->SetValue(1);
        menu->SetBroadcasting(was);
    }
    fKeyMenu->AddListener(this);

    // 7. History only below the sample; the sample's name.
    auto* graph = dynamic_cast<FGraphNode*>(fNode);
    // The cast gives null for a node that is not a graph, which disables the history box just like
    // a depth of 0 does.
    if (auto* history = InfoPane<LControl>(fWindow, 'Hist')) EnDisable(history, graph != nullptr && graph->Depth() > 0);
    auto* caption = InfoRequiredPane<LPane>(fWindow, 'SCap', "caption");
    SString descriptor;
    if (FSample* sample = fNode->ParentSample()) sample->GetDescriptor(descriptor);
    InfoSetCaption(caption, descriptor);
    return true;
}

void FLayoutItemInfo::InstallGraphSpecs()
{
    const SInt16 type = fItem->GraphType();
    auto* specView = InfoRequiredPane<LPane>(fWindow, 'Spc2', "specView");
    // Among the platform types, just cell cycle and proliferation keep this view enabled; other
    // graphs always have it.
    EnDisable(specView, !InfoIsPlatformType(type) || type == SInt16(kCellCycleNode) ||
                             type == SInt16(kProliferationNode));
    fShowGates = InfoRequiredPane<LControl>(fWindow, 'Gate', "showGates");
    EnDisable(fShowGates, !InfoIsPlatformType(type) || type == SInt16(kKineticsNode));

    fSample = fNode->ParentSample();
    auto* xPop = InfoRequiredPane<SPopupMenu>(fWindow, 'XPar', "xPop");
    auto* yPop = InfoRequiredPane<SPopupMenu>(fWindow, 'YPar', "yPop");
    // Without a sample the axis menus are not attached to any parameters, and showParameter then
    // selects item 0.
    if (fSample != nullptr) {
        fSample->AttachToPopup(xPop, false, 0);
        fSample->AttachToPopup(yPop, true, 0);
    }

    GraphSpec* own = fItem->GetGraphSpec();
    // The fields are filled from this copy. The item's own specification stays untouched until
    // ExtractGraphSpecs sets a new one.
    GraphSpec copy(own, own->GetPrefsSource());
    delete fSpecEditor;
    // Nulled before the new editor is made: if its constructor throws, the destructor must not
    // delete the old one a second time.
    fSpecEditor = nullptr;
    fSpecEditor = new GraphSpecEditor(&copy, fWindow);
    float yMin = 0, yMax = 0;
    copy.GetYAxisLimits(yMin, yMax);
    fSpecEditor->SetYRange(yMin, yMax);

    // The axes' parameters as the menus name them.
    auto showParameter = [this](SPopupMenu* pop, const SString& name) {
        GParameter* parameter = fSample != nullptr ? fSample->FindParmByName(name, false) : nullptr;
        // No sample, or a name the sample does not have: the menu shows no choice instead of a
        // wrong one.
        if (parameter == nullptr) {
            pop->SetValue(0);
            return;
        }
        // The menu lists descriptors, so the parameter's name cannot be used to select its item.
        SString text;
        parameter->GetDescriptor(text);
        pop->SetStringValue(text);
    };
    showParameter(xPop, copy.GetXAxisName());
    // A one-dimensional graph has no parameter for its y axis, so that menu is left as it is.
    if (copy.Dimensions() > 1) showParameter(yPop, copy.GetYAxisName());

    fControlBits = 0;
    if (fItem->GetLegendData() == nullptr) AssertionFailed("data", kItemInfoSource, __LINE__);
    // Bit i belongs to layer i and bit 0 is unused: marks on layers 1 and 3 give 2 + 8 = 10. The
    // bound of 32 keeps the shift within the word, so higher layers are not recorded.
    for (SInt32 i = 1; i <= LayerCount() && i < 32; ++i)
        if (LegendSpec* layer = fItem->GetLayer(i); layer != nullptr && (layer->flags & kLayerControlFlag) != 0)
            fControlBits |= 1u << i;

    fFontPref = InfoRequiredPane<LControl>(fWindow, 'FPrf', "fFontPref");
    // Checked when the traits come from the preferences, which makes EnDisableChecks turn the font
    // panes off.
    fFontPref->SetValue(copy.TraitsSetByPrefs() ? 1 : 0);
    InstallFontSpecs(fWindow, copy.GetGateAnnotationTraits(), kInfoGateFonts);
    InstallFontSpecs(fWindow, copy.GetAxisLabelTraits(), kInfoLabelFonts);
    InstallFontSpecs(fWindow, copy.GetAxisTraits(), kInfoAxisFonts);
    fFontDefs = InfoRequiredPane<LView>(fWindow, 'Fnts', "fFontDefs");
}

void FLayoutItemInfo::InstallAnnotations()
{
    const UInt32 flags = fItem->GetShowFlags();
    for (const InfoFlagPane& p : kInfoShowPanes) SetPaneFromFlagBit(fWindow, long(p.pane), flags, p.bit, p.inverted);
    const UInt32 graphFlags = fItem->GetGraphSpec()->GetFlags();
    for (const InfoFlagPane& p : kInfoAxisPanes)
        SetPaneFromFlagBit(fWindow, long(p.pane), graphFlags, p.bit, p.inverted);
    // ExtractAnnotations compares with this state to see whether the offset was switched while the
    // dialog was open.
    fOffsetOverlayAtInstall = (flags & kShow3DOverlayOffset) != 0;

    auto* legend = InfoRequiredPane<LControl>(fWindow, 'Lgnd', "legend");
    auto* hideLine = InfoRequiredPane<LControl>(fWindow, 'HBox', "hideColorLine");
    legend->Enable();
    EnDisable(hideLine, InfoChecked(legend));
    fShowGates->Enable();
    fHistoryCBox = InfoRequiredPane<LControl>(fWindow, 'Hist', "fHistoryCBox");
    // An overlay shows no gating history. Unchecking the box also clears its flag in the item at
    // the next apply, since the flag is read from the box's value.
    if (fItem->IsOverlay()) {
        fHistoryCBox->Disable();
        fHistoryCBox->SetValue(0);
    }
    SetPaneFromFlagBit(fWindow, 'ShAn', flags, kShowAnnotation, false);
    SString annotation;
    fItem->GetAnnotation(annotation);
    InfoSetFieldText(fWindow, 'ATxt', annotation);
    // Has to come before the two fields are filled, because it computes the texts they show.
    ComputeItemScale();
    InfoSetFieldText(fWindow, 'HSc%', fWidthText);
    InfoSetFieldText(fWindow, 'VSc%', fHeightText);
    InfoSetFieldText(fWindow, 'Off%', fOffsetPercentText);
    InfoSetFieldText(fWindow, 'OffA', fOffsetAngleText);
}

// The percentage compares the item's present size with the graph's natural one and is kept as a
// whole number.
void FLayoutItemInfo::ComputeItemScale()
{
    Rect layout{};
    if (auto* graph = dynamic_cast<FGraphNode*>(fNode)) graph->GetLayoutRect(layout);
    const Rect bounds = fItem->GetBounds();
    // A graph without a natural size counts as shown at it.
    const SInt32 w = InfoWidth(layout), h = InfoHeight(layout);
    // A natural width of 200 and bounds 300 wide give 150.
    fWidthText.Assign(w > 0 ? 100.0f * float(InfoWidth(bounds)) / float(w) : 100.0f, 0);
    fHeightText.Assign(h > 0 ? 100.0f * float(InfoHeight(bounds)) / float(h) : 100.0f, 0);
}

void FLayoutItemInfo::InitializeControlList()
{
    auto* list = InfoPane<SListBox>(fWindow, 'Clst');
    if (list == nullptr) return;
    list->InitListBox(this);
    list->SetAllowDrags(false);
    // Detached before the old rows are deleted, so that the box never points at freed rows.
    list->SetDataList(nullptr);
    delete fControlListData;
    fControlListData = new SListData;
    for (SInt32 layer = 1; layer <= LayerCount(); ++layer) {
        SString text;
        UInt8 control = 0;
        fItem->GetLegendInfo(layer, text, control);
        // A text of 70 characters keeps its first 61 and gets the ellipsis as its 62nd.
        if (text.Length() > kInfoLegendTextLength) {
            text.Truncate(kInfoLegendTextLength - 1);
            text.Append(SString(&kInfoEllipsis, 1));
        }
        // The last layer ends up as the first row.
        fControlListData->Insert(text, 0);
        DataListElement row{};
        // The row just inserted is read back to set its mark, always at index 0, where each layer
        // arrives.
        if (fControlListData->GetNthVisibleElement(0, row)) {
            row.kind = control != 0 ? kInfoControlRowKind : 0;
            fControlListData->SetNthVisibleElement(0, row);
        }
    }
    // Attached when all rows are in place, so the box does not have to follow each insertion.
    list->SetDataList(fControlListData);
    list->AdjustImageSize();
}

// ---- the loop ---------------------------------------------------------------------------------

bool FLayoutItemInfo::DlogLoop()
{
    fWindow->Show();
    fWindow->Select();
    fDone = false;
    while (!fDone) {
        // Cleared on each pass, or one press of Apply would be carried out again and again.
        fOK = false;
        // Repeated on each pass because a click on one box can enable or disable others.
        EnDisableChecks();
        fSpecEditor->AdjustFields(fSample);
        // Controls report to ListenToMessage themselves; a prepared answer
        // only returns its message.
        const MessageT answered = DoDialog();
        if (answered != msg_Nothing) ListenToMessage(answered, nullptr);
        // Gives waiting tasks a turn, so that work goes on while the dialog is open.
        if (gTaskManager != nullptr) gTaskManager->DoOneTask();
        // Apply and OK both come through here; Apply leaves fDone false, so the loop goes on.
        if (fOK) ApplyToItem();
    }
    auto* panels = InfoRequiredPane<LMultiPanelView>(fWindow, 'PMVw', "pView");
    // Remembered after Cancel too.
    sCurPanel = panels->GetCurrentIndex();
    // True when OK ended the dialog. After Cancel it is false, even if an earlier Apply has
    // already changed the item.
    return fOK;
}

void FLayoutItemInfo::ApplyToItem()
{
    // Must be read before the extraction below replaces the flags, since the dependents are made
    // or removed by comparing the two states.
    const UInt32 before = fItem->GetShowFlags();
    if (FAnnotationItem* annotation = fItem->GetAnnotationItem()) annotation->InvalidateText(nullptr);
    ExtractGraphSpecs();
    ExtractAnnotations();
    fItem->InvalidatePicture();
    // Follows ExtractGraphSpecs because the line style is taken from the specification just set.
    if (FLegendItem* legend = fItem->GetLegendItem()) legend->SetShowLineStyle(fItem->GetGraphSpec()->ShowLineStyle());
    const UInt32 after = fItem->GetShowFlags();
    // A dependent follows its box: made when turned on, removed when turned off.
    auto follow = [&](UInt32 bit, bool exists, void (FChartItem::*make)(), void (FChartItem::*remove)()) {
        // The exclusive or is zero for a bit that did not change, and its dependent is then left
        // alone.
        if (((before ^ after) & bit) == 0) return;
        if ((after & bit) != 0) {
            // Both directions look at what exists first, so nothing is created twice and nothing
            // missing is destroyed.
            if (!exists) (fItem->*make)();
        } else if (exists) {
            (fItem->*remove)();
        }
    };
    follow(kShowLegend, fItem->GetLegendItem() != nullptr, &FChartItem::CreateLegend, &FChartItem::DestroyLegend);
    follow(kShowAnnotation, fItem->GetAnnotationItem() != nullptr, &FChartItem::CreateAnnotation,
           &FChartItem::DestroyAnnotation);
    follow(kShowStatTable, fItem->GetStatTable() != nullptr, &FChartItem::CreateStatTable,
           &FChartItem::DestroyStatTable);
}

void FLayoutItemInfo::ListenToMessage(MessageT message, void* /*param*/)
{
    switch (message) {
    case 'Appl':
        // Nothing is copied here; the loop does that after this method returns.
        fOK = true;
        fDone = false;
        break;
    case 'Okay':
        fOK = true;
        fDone = true;
        break;
    case 'Cncl':
        fOK = false;
        fDone = true;
        break;
    case 'Crls': {
        auto* pop = InfoPane<SPopupMenu>(fWindow, 'Crls');
        if (pop == nullptr) break;
        const SInt32 n = LayerCount();
        const SInt32 v = pop->GetValue();
        // Values that name no layer are dropped before the subtraction below.
        if (v < 1 || v > n) break;
        // The prompt the menu is reset to names no layer.
        SString chosen;
        pop->GetStringValue(chosen);
        if (chosen.IsEqual(SString(kInfoChoosePrompt))) break;
        // The items run from the last layer to the first: with four layers, item 1 is layer 4 and
        // item 4 is layer 1.
        ToggleLayerControl(n + 1 - v);
        SMenuUtility* menu = pop->GetMenuUtility();
        if (menu == nullptr) AssertionFailed("menuObj", kItemInfoSource, __LINE__);
        // Returns the menu to its prompt, so that the next choice starts afresh.
        ResetMenu(menu);
        break;
    }
    case 'DoIt': ToggleControlState(InfoPane<SListBox>(fWindow, 'Clst')); break;
    case 'Help': LaunchHelpUrl(kLayoutElementsHelpPage); break;
    case 'KeyV': AddKeywordCommand(); break;
    case 'PCPl': {
        FLayoutItem* items[] = {fItem};
        // This controller gets the item itself at once; its work does not wait for OK or Apply.
        PCController::DoPCController(items, 1);
        break;
    }
    default: break;
    }
}

void FLayoutItemInfo::AddKeywordCommand()
{
    // Item 1 is the "Select..." entry and names no keyword.
    if (fKeyMenu == nullptr || fKeyMenu->GetValue() < 2) return;
    SString keyword;
    fKeyMenu->GetStringValue(keyword);
    FGroup::AddToGlobalAttributeFavorites(keyword);
    SampleIDT identity{};
    // Stays null when the node has no sample, and the command is then built without an identity.
    SampleIDT* sample = nullptr;
    if (fSample != nullptr) {
        identity = fSample->GetSampleID();
        sample = &identity;
    }
    SString command;
    QYML::ConstructKeyCommand(command, keyword, sample, false);
    SString text = InfoFieldText(fWindow, 'ATxt');
    // Added at the end of what the field holds. The item's annotation changes only when the dialog
    // is applied.
    text.Append(command);
    InfoSetFieldText(fWindow, 'ATxt', text);
    SMenuUtility* menu = fKeyMenu->GetMenuUtility();
    // Going back to "Select..." is not a choice by the user, so the menu stays silent for it.
    const bool was = menu->SetBroadcasting(false);
    fKeyMenu->SetValue(1);
    menu->SetBroadcasting(was);
}

void FLayoutItemInfo::ResetMenu(SMenuUtility* menu)
{
    if (menu == nullptr) return;
    const bool was = menu->SetBroadcasting(false);
    // Removes the items from the first one on, which makes the prompt appended below item 1.
    menu->RemoveAllItemsAfter(0);
    menu->ResetMenu();
    menu->AppendMenu(SString(kInfoChoosePrompt), true);
    menu->SetValue(1);
    menu->SetBroadcasting(was);
}

void FLayoutItemInfo::ToggleLayerControl(SInt32 layer)
{
    // The same range as in the loops that read and write the layer flags. Shifting by 32 or more
    // would be undefined.
    if (layer < 1 || layer >= 32) return;
    // Changes just the pending bits; ExtractGraphSpecs writes them to the layers, so Cancel drops
    // them.
    fControlBits ^= 1u << layer;
}

void FLayoutItemInfo::ToggleControlState(SListBox* box)
{
    if (box == nullptr) AssertionFailed("inBox", kItemInfoSource, __LINE__);
    SListData* rows = box->GetDataList();
    if (rows == nullptr) return;
    const SInt32 n = LayerCount();
    // Icon and bit are flipped together and must therefore start out in agreement. With three
    // layers, row 0 is layer 3 and row 2 is layer 1.
    for (SInt32 row = rows->FirstSelectedRow(); row >= 0; row = rows->NextSelectedRow(row)) {
        DataListElement e{};
        if (!rows->GetNthVisibleElement(row, e)) continue;
        e.kind = e.kind == kInfoControlRowKind ? 0 : kInfoControlRowKind;
        rows->SetNthVisibleElement(row, e);
        // Rows run from the last layer to the first.
        ToggleLayerControl(n - row);
    }
    box->Refresh();
}

// ---- enabling ---------------------------------------------------------------------------------

void FLayoutItemInfo::EnDisableChecks()
{
    const SInt16 type = fItem->GraphType();
    const bool overlay = fItem->IsOverlay();
    auto* fore = InfoRequiredPane<LPane>(fWindow, 'GFor', "foreColor");
    EnDisable(fore, !overlay);
    auto* allLayers = InfoRequiredPane<LControl>(fWindow, 'AllG', "allLayers");
    auto* showPath = InfoRequiredPane<LControl>(fWindow, 'Path', "showPath");
    auto* showFull = InfoRequiredPane<LControl>(fWindow, 'Full', "showFull");
    // The full path is a refinement of the path and is offered only while that box is checked and
    // enabled.
    EnDisable(showFull, InfoCheckedAndEnabled(showPath));
    EnDisable(fFontDefs, !InfoChecked(fFontPref));

    if (fHistoryCBox != nullptr) {
        // The layout options of the history follow this one condition, so switching the history
        // off greys them together.
        const bool history = InfoCheckedAndEnabled(fHistoryCBox);
        EnDisable(InfoPane<LPane>(fWindow, 'Horz'), history);
        EnDisable(InfoPane<LPane>(fWindow, 'HEql'), history);
        auto* backGate = InfoPane<LControl>(fWindow, 'HBak');
        EnDisable(backGate, history);
        EnDisable(InfoPane<LPane>(fWindow, 'GBak'), InfoChecked(backGate));
    }
    if (fShowGates != nullptr) {
        const bool gates = InfoCheckedAndEnabled(fShowGates);
        EnDisable(InfoPane<LPane>(fWindow, 'GFrq'), gates);
        EnDisable(InfoPane<LPane>(fWindow, 'GNam'), gates);
        // Gates of all layers make sense for an overlay whose gates are shown, so both conditions
        // are needed.
        EnDisable(allLayers, gates && overlay);
    }

    const bool oneD = fSpecEditor != nullptr && fSpecEditor->CurrentlyOneDimensional();
    auto* offsetOverlay = InfoPane<LControl>(fWindow, 'OOHG');
    EnDisable(offsetOverlay, oneD);
    // The offset fields need a one-dimensional graph and also a checked offset box.
    EnDisable(InfoPane<LPane>(fWindow, 'Offs'), oneD && InfoChecked(offsetOverlay));
    ShowHide(InfoPane<LPane>(fWindow, 'PCPl'),
             fSpecEditor != nullptr && fSpecEditor->GetType() == kGraphTypePolyChromatic);

    if (type == SInt16(kKineticsNode)) {
        for (PaneIDT id : {PaneIDT('Axes'), PaneIDT('GSpc'), PaneIDT('1DGr')}) EnDisable(InfoPane<LPane>(fWindow, id), false);
    } else if (type == SInt16(kCellCycleNode) || type == SInt16(kProliferationNode)) {
        for (PaneIDT id : {PaneIDT('Axes'), PaneIDT('GSpc'), PaneIDT('Spc3')}) EnDisable(InfoPane<LPane>(fWindow, id), false);
    }
    // With such parameters the axes cannot be edited, and the histogram and CDF types are
    // withdrawn from the menu.
    if (fItem->GetGraphSpec()->UsesNonOrthogonalTransformedParms()) {
        EnDisable(InfoPane<LPane>(fWindow, 'Axes'), false);
        if (auto* types = InfoPane<SPopupMenu>(fWindow, 'Grf1')) {
            types->DisableItem(kInfoHistogramItem);
            types->DisableItem(kInfoCDFItem);
        }
    }
    auto* legend = InfoRequiredPane<LControl>(fWindow, 'Lgnd', "legend");
    auto* hideLine = InfoRequiredPane<LControl>(fWindow, 'HBox', "hideColorLine");
    EnDisable(hideLine, InfoChecked(legend));
}

// ---- dialog to item ---------------------------------------------------------------------------

void FLayoutItemInfo::ExtractGraphSpecs()
{
    GraphSpec* own = fItem->GetGraphSpec();
    GraphSpec copy(own, own->GetPrefsSource());
    // The copy starts from the item's specification and then takes over what the panes show now.
    fSpecEditor->GetCurrentFields(&copy, fSample);

    // While the preferences rule, the contents of the font panes are ignored and the layout
    // preferences supply the traits.
    if (InfoChecked(fFontPref)) {
        copy.SetDefaultTraits(kGraphPrefsLayoutPreferences);
    } else {
        // The three records begin with the present traits, and ExtractFontSpecs then reads the
        // panes into them.
        TextTraitsRecord gate = copy.GetGateAnnotationTraits();
        TextTraitsRecord axis = copy.GetAxisTraits();
        TextTraitsRecord label = copy.GetAxisLabelTraits();
        ExtractFontSpecs(fWindow, gate, kInfoGateFonts);
        ExtractFontSpecs(fWindow, axis, kInfoAxisFonts);
        ExtractFontSpecs(fWindow, label, kInfoLabelFonts);
        copy.SetGraphTraits(gate, label, axis);
        if (auto* save = InfoPane<LControl>(fWindow, 'SPrf'); InfoChecked(save)) {
            auto* prefs = dynamic_cast<QyntelAppPreferences*>(gPrefsMgr);
            if (prefs == nullptr) AssertionFailed("savePrefs", kItemInfoSource, __LINE__);
            prefs->SaveLEGraphTraits(gate, axis, label);
            // The preferences now hold these very fonts, so the item follows them from here on and
            // the boxes are set to match. Clearing the save box keeps the next Apply from saving
            // again.
            copy.SetDefaultTraits(kGraphPrefsLayoutPreferences);
            save->SetValue(0);
            fFontPref->SetValue(1);
        }
    }
    // Shown again because the traits may just have come from the preferences and differ from the
    // panes.
    InstallFontSpecs(fWindow, copy.GetGateAnnotationTraits(), kInfoGateFonts);
    InstallFontSpecs(fWindow, copy.GetAxisLabelTraits(), kInfoLabelFonts);
    InstallFontSpecs(fWindow, copy.GetAxisTraits(), kInfoAxisFonts);
    fItem->SetGraphSpec(&copy);

    // Layers from 32 on have no bit and keep the flag they had.
    for (SInt32 i = 1; i <= LayerCount() && i < 32; ++i) {
        LegendSpec* layer = fItem->GetLayer(i);
        if (layer == nullptr) continue;
        if ((fControlBits & (1u << i)) != 0)
            layer->flags |= kLayerControlFlag;
        else
            layer->flags &= ~kLayerControlFlag;
    }
    // Comes after SetGraphSpec, because the controller is handed the item and not the copy.
    if (copy.GetType() == kGraphTypePolyChromatic) {
        FLayoutItem* items[] = {fItem};
        PCController::DoPCControllerIfUnitialized(items, 1);
    }
}

void FLayoutItemInfo::ExtractAnnotations()
{
    // Starts from the present flags, so bits that have no check box survive.
    unsigned long flags = fItem->GetShowFlags();
    for (const InfoFlagPane& p : kInfoShowPanes) GetFlagBitFromPane(fWindow, long(p.pane), flags, p.bit, p.inverted);
    // Needs ExtractGraphSpecs to have run: this is the specification set there, and just its flags
    // are replaced below.
    GraphSpec* own = fItem->GetGraphSpec();
    unsigned long graphFlags = own->GetFlags();
    for (const InfoFlagPane& p : kInfoAxisPanes)
        GetFlagBitFromPane(fWindow, long(p.pane), graphFlags, p.bit, p.inverted);
    {
        GraphSpec copy(own, own->GetPrefsSource());
        copy.SetFlags(UInt32(graphFlags));
        fItem->SetGraphSpec(&copy);
    }
    // A changed stagger changes the graph's width: apply the percentage again.
    if (((flags & kShow3DOverlayOffset) != 0) != fOffsetOverlayAtInstall) fWidthText.Clear();
    GetFlagBitFromPane(fWindow, 'ShAn', flags, kShowAnnotation, false);
    fItem->SetShowFlags(SInt32(flags));

    SString annotation = InfoFieldText(fWindow, 'ATxt');
    fItem->SetAnnotation(annotation);

    SString width = InfoFieldText(fWindow, 'HSc%');
    SString height = InfoFieldText(fWindow, 'VSc%');
    // The percentages as typed. If the offset was switched, fWidthText has been emptied above, so
    // that unchanged percentages are applied to the new natural width as well.
    SetItemScale(width, height);

    fOffsetPercentText = InfoFieldText(fWindow, 'Off%');
    fOffsetAngleText = InfoFieldText(fWindow, 'OffA');
    float percent = 0, angle = 0;
    fOffsetPercentText.CopyTo(percent);
    fOffsetAngleText.CopyTo(angle);
    fItem->SetOffsetPercent(percent);
    fItem->SetOffsetAngle(angle);
}

void FLayoutItemInfo::SetItemScale(SString& widthText, SString& heightText)
{
    // Leaves an untouched scale alone. The texts are rounded: a graph of natural width 300 shown
    // 301 wide reads 100, and applying that would shrink it to 300.
    if (widthText.IsEqual(fWidthText) && heightText.IsEqual(fHeightText)) return;
    SInt32 widthPercent = 0, heightPercent = 0;
    widthText.CopyTo(widthPercent);
    heightText.CopyTo(heightPercent);
    Rect layout{};
    if (auto* graph = dynamic_cast<FGraphNode*>(fNode)) graph->GetLayoutRect(layout);
    Rect bounds = fItem->GetBounds();
    // The top left corner stays and the other edges move. A natural width of 200 at 150 percent
    // with left at 50 puts the right edge at 350.
    bounds.right = InfoScaledEdge(bounds.left, std::trunc(double(InfoWidth(layout)) * widthPercent * 0.01));
    bounds.bottom = InfoScaledEdge(bounds.top, std::trunc(double(InfoHeight(layout)) * heightPercent * 0.01));
    fItem->SetBounds(bounds);
    // Kept so that the next Apply with the same texts returns at the top.
    fWidthText = widthText;
    fHeightText = heightText;
}

// ---- flag bits and check boxes ----------------------------------------------------------------

void FLayoutItemInfo::SetPaneFromFlagBit(LWindow* window, long paneID, unsigned long flags, unsigned long bit,
                                         bool inverted)
{
    auto* box = InfoPane<LStdCheckBox>(window, PaneIDT(paneID));
    if (box == nullptr) return;
    const bool set = (flags & bit) != 0;
    // Inverted rows turn the meaning round: a set bit leaves the box unchecked and a clear bit
    // checks it.
    box->SetValue(set != inverted ? 1 : 0);
}

void FLayoutItemInfo::GetFlagBitFromPane(LWindow* window, long paneID, unsigned long& flags, unsigned long bit,
                                         bool inverted)
{
    auto* box = InfoPane<LStdCheckBox>(window, PaneIDT(paneID));
    // A missing check box leaves the bit as it was, where treating it as unchecked would change
    // the flag.
    if (box == nullptr) return;
    const bool checked = box->GetValue() != 0;
    // The reverse of SetPaneFromFlagBit: a box nobody touched gives back the bit it was filled
    // from.
    if (checked != inverted)
        flags |= bit;
    else
        flags &= ~bit;
}
