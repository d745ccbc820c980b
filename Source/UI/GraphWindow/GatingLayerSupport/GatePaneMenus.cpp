// The gate pane's two pop-up menus: the gate menu of a press held on a gate
// and the graph menu of a press held on the plot away from the gates. Both
// act through the pane's graph window.
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphSpecEditor.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Data/HighLevelAppObjects/QyntelContextualMenuItems.h"

#include <memory>

namespace {

constexpr PaneIDT kGatePaneMenuPaneID = 'TmpP';
constexpr ResIDT kGatePaneGateMenuID = 178;
constexpr ResIDT kGatePaneGraphMenuID = 174;
// The gate menu's own items.
enum : SInt32 { kGateMenuRename = 1, kGateMenuOpenReplacing = 2, kGateMenuOpen = 3, kGateMenuDelete = 4 };
// Window commands the gate menu sends.
constexpr CommandT kGatePaneCmdQYMLGate = 'QYgt';
// The graph menu's last graph type and the separator after it, which
// transformed parameters switch off.
constexpr SInt16 kGraphMenuFirstDisabledWhenTransformed = 8;

SString GatePaneMenuText(int entry) { return SString(kQyntelContextualMenuItems[entry]); }

// A pop-up control with no size at the click in the pane's window, made for
// one menu and destroyed with the scope.
class StGatePaneMenuPopup {
public:
    StGatePaneMenuPopup(GatePane& pane, const SMouseDownEvent& event, ResIDT menuID) : fPane(pane)
    {
        SPaneInfo info;
        info.paneID = kGatePaneMenuPaneID;
        info.width = 0;
        info.height = 0;
        info.left = event.wherePort.h;
        info.top = event.wherePort.v;
        info.superView = pane.GetWindow();
        fPopup = std::make_unique<SPopupMenu>(info, msg_Nothing, menuID, 0, 0, 0);
    }
    StGatePaneMenuPopup(const StGatePaneMenuPopup&) = delete;
    StGatePaneMenuPopup& operator=(const StGatePaneMenuPopup&) = delete;

    SPopupMenu& operator*() { return *fPopup; }
    SPopupMenu* operator->() { return fPopup.get(); }

    // An appended item's number.
    SInt32 Append(const SString& text)
    {
        fPopup->AppendMenu(text, true);
        return fPopup->GetCount();
    }
    // The menu opens under the mouse; the chosen item, or the value it had
    // when the menu is closed without a choice.
    SInt32 Show(const SMouseDownEvent& event)
    {
        SMouseDownEvent down = event;
        fPopup->Click(down);
        fPopup->Hide();
        fPane.Refresh();
        return fPopup->GetValue();
    }

private:
    GatePane& fPane;
    std::unique_ptr<SPopupMenu> fPopup;
};

}  // namespace

GGraphWindow* GatePane::GraphWindowOfPane() { return dynamic_cast<GGraphWindow*>(GetWindow()); }

bool GatePane::DoCmdPolyMenu(const SMouseDownEvent& event)
{
    if (GetWindow() == nullptr) return true;
    StGatePaneMenuPopup menu(*this, event, kGatePaneGateMenuID);
    SInt32 qymlItem = 0, tetherItem = 0;
    ObPolygon* single = SingleSelectedPolygon();
    FGate* singleGate = single != nullptr ? single->GetGate() : nullptr;
    if (singleGate != nullptr && singleGate->IsReferential()) qymlItem = menu.Append(SString("Edit QYML gate..."));
    if (fVisibleObjects.Count() > 1 && fVisibleObjects.Count() > NSelected())
        tetherItem = menu.Append(SString("Tether gate..."));
    // Appending moves the value onto the first item: nothing is checked.
    menu->SetMinValue(0);
    menu->PokeValue(0);

    const SInt32 chosen = menu.Show(event);
    if (chosen <= 0) return true;
    GGraphWindow* window = GraphWindowOfPane();
    switch (chosen) {
    case kGateMenuRename:
        if (window != nullptr) window->ObeyCommand(cmd_RenameGate, nullptr);
        return true;
    case kGateMenuOpenReplacing: DoubleClickSelected(true); return true;
    case kGateMenuOpen: DoubleClickSelected(false); return true;
    case kGateMenuDelete: DeleteSelectedDrawObjects(); return true;
    default: break;
    }
    if (chosen == qymlItem) {
        if (window != nullptr) window->ObeyCommand(kGatePaneCmdQYMLGate, nullptr);
    } else if (chosen == tetherItem) {
        TetherGates(dynamic_cast<ObPolygon*>(PointToHitObject(event.whereLocal, false)));
    }
    return true;
}

bool GatePane::DoCmdGraphMenu(const SMouseDownEvent& event)
{
    GraphSpec* spec = GetTwistNode() != nullptr ? GetGraphSpec() : nullptr;
    if (GetWindow() == nullptr || spec == nullptr) return true;
    const UInt32 type = spec->GetType();
    const bool outliers = spec->TestFlag(kGraphFlagOutliers);
    const bool smoothing = spec->TestFlag(kGraphFlagSmoothing);
    const bool highResolution = spec->TestFlag(kGraphFlagHighResolution);

    StGatePaneMenuPopup menu(*this, event, kGatePaneGraphMenuID);
    if (spec->UsesTransformedParms())
        for (SInt16 item : {kGraphMenuFirstDisabledWhenTransformed, SInt16(kGraphMenuFirstDisabledWhenTransformed + 1)})
            DisableMenuItem(menu->GetMacMenuH(), MenuItemIndex(item));

    const SInt32 polyVariateItem = menu.Append(GatePaneMenuText(kContextItemPolyVariatePlot));
    SInt32 outliersItem = 0, smoothingItem = 0, dotsItem = 0, polyChromaticItem = 0;
    if (spec->GraphSupportsOption(kGraphOptionOutliers) && (type == kGraphTypeContour || smoothing)) {
        SString text = GatePaneMenuText(outliers ? kContextItemHide : kContextItemShow);
        text.Append(" ");
        text.Append(GatePaneMenuText(kContextItemOutliers));
        outliersItem = menu.Append(text);
    }
    if (spec->GraphSupportsOption(kGraphOptionSmoothing))
        smoothingItem = menu.Append(GatePaneMenuText(smoothing ? kContextItemSmoothingOff : kContextItemSmooth));
    if (spec->GraphSupportsOption(kGraphOptionHighResolution) &&
        (type == kGraphTypeDotPlot || type == kGraphTypePolyChromatic || outliers))
        dotsItem = menu.Append(GatePaneMenuText(highResolution ? kContextItemBigDots : kContextItemSmallDots));
    if (spec->GraphSupportsOption(kGraphOptionPCPlot))
        polyChromaticItem = menu.Append(SString("PolyChromatic Options..."));
    menu->AppendMenu(SString("-"), false);
    const SInt32 copyItem = menu.Append(GatePaneMenuText(kContextItemCopyGraphToLayout));
    const SInt32 copyAllItem = menu.Append(GatePaneMenuText(kContextItemCopyAllGraphsToLayout));

    const SInt32 current = GraphSpecEditor::CmdToGraphMenuItem(long(type));
    menu->PokeValue(current);
    const SInt32 chosen = menu.Show(event);
    GGraphWindow* window = GraphWindowOfPane();
    if (window == nullptr || chosen <= 0) return true;
    // A value of 1 switches an option off where it is on, 2 on where it is off.
    auto toggle = [](bool on) { return short(on ? 1 : 2); };
    if (chosen == polyVariateItem)
        window->ObeyGraphCommand('Clck', nullptr, 0);
    else if (chosen == polyChromaticItem)
        window->ObeyGraphCommand(kGraphOptionPCPlot, nullptr, 0);
    else if (chosen == copyItem)
        window->ObeyGraphCommand('CpLE', nullptr, 0);
    else if (chosen == copyAllItem)
        window->ObeyGraphCommand('CpLG', nullptr, 0);
    else if (chosen == outliersItem)
        window->ObeyGraphCommand(kGraphOptionOutliers, nullptr, toggle(outliers));
    else if (chosen == smoothingItem)
        window->ObeyGraphCommand(kGraphOptionSmoothing, nullptr, toggle(smoothing));
    else if (chosen == dotsItem)
        window->ObeyGraphCommand(kGraphOptionHighResolution, nullptr, toggle(highResolution));
    else if (chosen <= GraphSpecEditor::kGraphMenuItems && chosen != current)
        window->ObeyGraphCommand(long(GraphSpecEditor::GraphMenuItemToCmd(chosen)), nullptr, 0);
    return true;
}

