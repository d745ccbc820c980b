// The graph item's pop-up menus (graph, X axis, Y axis); they change the
// item through its display attributes, as the multi-item dialog does.
#include "Source/UI/LayoutEditor/FLayout/FLayoutHosts.h"

#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Fonts.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphSpecEditor.h"
#include "Source/Data/HighLevelAppObjects/QyntelContextualMenuItems.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

#include <cstring>
#include <memory>

namespace {

constexpr ResIDT kLIGraphMenuID = 173;
// Menu 4405 must supply no items of its own: the axis menu numbers its entries by their place in a
// string list, so an item already in the resource would shift each choice.
constexpr ResIDT kLIAxisMenuID = 4405;
constexpr PaneIDT kLIMenuPaneID = 'TmpP';
// Fixed items of the graph menu after its eight graph types.
constexpr SInt32 kLIGraphMenuInfoItem = 10;
constexpr SInt32 kLIGraphMenuOpenItem = 11;
// Choices 1 to 8 are handed to GraphSpecEditor as graph types. Adding a type to menu 173 means
// moving this limit and the two fixed item numbers above together.
constexpr SInt32 kLIGraphTypeItems = 8;

// Indexes into the contextual menu texts.
enum : int {
    // The values index kQyntelContextualMenuItems directly and without a range check, so they have
    // to follow any reordering of that table.
    kLIMenuShow = 1,
    kLIMenuHide = 2,
    kLIMenuAxisTicks = 3,
    kLIMenuAxisNumbers = 4,
    kLIMenuChangeLabel = 5,
    kLIMenuAxisLabel = 6,
    kLIMenuAllAnnotations = 7,
    kLIMenuSmooth = 8,
    kLIMenuSmoothingOff = 9,
    kLIMenuBigDots = 10,
    kLIMenuSmallDots = 11,
    kLIMenuGates = 12,
    kLIMenuGrid = 13,
    kLIMenuOutliers = 14,
    kLIMenuPolyVariate = 15,
    kLIMenuNByN = 34,
    kLIMenuPCNByN = 39
};

SString LIMenuText(int index)
{
    return SString(kQyntelContextualMenuItems[index]);
}

// "Show Gates" / "Hide Gates".
SString LIShowHide(bool shown, int noun)
{
    // The verb names what choosing the item will do, not the present state: something shown gets
    // "Hide", something hidden gets "Show".
    SString text = LIMenuText(shown ? kLIMenuHide : kLIMenuShow);
    text.Append(" ");
    text.Append(kQyntelContextualMenuItems[noun]);
    return text;
}

// A temporary pop-up made at the click in the item's window.
class StLIMenuPopup {
public:
    StLIMenuPopup(ObDrawView* view, const SMouseDownEvent& event, ResIDT menuID)
    {
        // An empty pane at the click point, in port coordinates, gives the menu its place without
        // drawing a control of its own. With a null view it gets no superview.
        SPaneInfo info{};
        info.paneID = kLIMenuPaneID;
        info.width = 0;
        info.height = 0;
        info.left = event.wherePort.h;
        info.top = event.wherePort.v;
        info.superView = view != nullptr ? view->GetWindow() : nullptr;
        fPopup = std::make_unique<SPopupMenu>(info, msg_Nothing, menuID, 0, 0, 0);
    }
    StLIMenuPopup(const StLIMenuPopup&) = delete;
    StLIMenuPopup& operator=(const StLIMenuPopup&) = delete;
    SPopupMenu* operator->() { return fPopup.get(); }
    SInt32 Append(const SString& text)
    {
        // The new item goes last, so the count after appending is its one-based number. Callers
        // keep that number and compare it with the result of Show; if the menu held 11 items, the
        // first Append returns 12.
        fPopup->AppendMenu(text, true);
        return fPopup->GetCount();
    }
    // Taken literally, "-" would show as an item of its own.
    void AppendSeparator() { fPopup->AppendMenu(SString("-"), false); }
    SInt32 Show(const SMouseDownEvent& event, ObDraw* item)
    {
        // Click gets a local copy because the caller's event is const.
        SMouseDownEvent down = event;
        fPopup->Click(down);
        // The pane is hidden and the item refreshed before the value is read, whatever was chosen.
        // A value preset with SetValue can come back as the result, so callers must treat the
        // current entry as no change.
        fPopup->Hide();
        item->Refresh();
        return fPopup->GetValue();
    }

private:
    // Owned here, so the pop-up lives until the menu function returns.
    std::unique_ptr<SPopupMenu> fPopup;
};

}  // namespace

// ---- the graph menu -----------------------------------------------------------------------------

void LayoutItemGraphMenu(FLayoutItem& item, const SMouseDownEvent& event)
{
    GraphSpec* spec = item.FChartItem::GetGraphSpec();
    auto* view = dynamic_cast<FLayoutView*>(item.GetDrawView());
    if (view == nullptr) AssertionFailed("view", __FILE__, __LINE__);
    // Edits go into this copy; the item sees them only through SetGraphSpec. The old type and
    // flags are read now because the copy may change before they are needed.
    GraphSpec copy(spec, spec->GetPrefsSource());
    const UInt32 oldType = copy.GetType();
    const UInt32 oldFlags = copy.GetFlags();

    StLIMenuPopup menu(view, event, kLIGraphMenuID);
    // Two of the fixed type items are switched off, not removed, so the numbering of the items
    // after them stays the same.
    if (copy.UsesTransformedParms()) {
        menu->DisableItem(7);
        menu->DisableItem(8);
    }
    const SInt32 polyVariate = menu.Append(LIMenuText(kLIMenuPolyVariate));
    // Items left out keep -1. Choices of zero or less return before the comparisons below, so an
    // absent item cannot match.
    SInt32 outliers = -1, smooth = -1, dots = -1, polyOptions = -1;
    const bool contour = oldType == kGraphTypeContour;
    const bool smoothing = copy.TestFlag(kGraphFlagSmoothing);
    const bool outliersOn = copy.TestFlag(kGraphFlagOutliers);
    // Outliers are offered only for a contour plot or a smoothed graph that also supports the
    // option.
    if (copy.GraphSupportsOption(kGraphOptionOutliers) && (contour || smoothing))
        outliers = menu.Append(LIShowHide(outliersOn, kLIMenuOutliers));
    if (copy.GraphSupportsOption(kGraphOptionSmoothing))
        smooth = menu.Append(LIMenuText(smoothing ? kLIMenuSmoothingOff : kLIMenuSmooth));
    // Dot size matters where dots are drawn: in dot plots, in polychromatic plots, or as outliers.
    // The text names the size the item switches to.
    if (copy.GraphSupportsOption(kGraphOptionHighResolution) &&
        (oldType == kGraphTypeDotPlot || oldType == kGraphTypePolyChromatic || outliersOn))
        dots = menu.Append(LIMenuText(copy.TestFlag(kGraphFlagHighResolution) ? kLIMenuBigDots : kLIMenuSmallDots));
    if (oldType == kGraphTypePolyChromatic) polyOptions = menu.Append(SString("PolyChromatic Options..."));
    // Gate display comes from the item's own show flags, while the grid state comes from the graph
    // spec.
    const SInt32 gates = menu.Append(LIShowHide(item.TestShowFlagBits(kShowGates), kLIMenuGates));
    const SInt32 grid = menu.Append(LIShowHide(copy.TestFlag(kGraphFlagDrawGrid), kLIMenuGrid));
    menu.AppendSeparator();
    const SInt32 nByN = menu.Append(LIMenuText(kLIMenuNByN));
    const SInt32 pcNByN = menu.Append(LIMenuText(kLIMenuPCNByN));
    // Marks the present type. If this value comes back unchanged, the type branch below finds the
    // old type and does nothing.
    menu->SetValue(GraphSpecEditor::CmdToGraphMenuItem(long(oldType)));
    const SInt32 choice = menu.Show(event, &item);

    // Reads the attribute from the item and writes back its opposite through SetAttribute. The
    // spec copy is not involved, so these commands need no SetGraphSpec.
    auto toggle = [&](SInt32 attribute) {
        bool current = false;
        item.GetCompareAttribute(ObAttribute(attribute), &current, false, true);
        bool next = !current;
        item.SetAttribute(ObAttribute(attribute), &next);
    };
    if (choice <= 0) return;
    if (choice == kLIGraphMenuInfoItem) {
        item.DoInfoDlog(0);
    } else if (choice == kLIGraphMenuOpenItem) {
        // Without a current graph node nothing opens. The copy is still unedited here, so the
        // window starts from the item's present graph.
        if (FGraphNode* node = item.CurrentGraphNode(1)) {
            node->Open(&copy, false, false, false);
            if (LWindow* window = node->GetWindow(1)) window->Select();
        }
    } else if (choice == polyVariate) {
        view->Clockerize();
    } else if (choice == polyOptions) {
        view->PolyChromatize();
    } else if (choice == outliers) {
        toggle(kLIAttrOutliers);
    } else if (choice == smooth) {
        toggle(kLIAttrSmoothing);
    } else if (choice == dots) {
        toggle(kLIAttrHighResolution);
    } else if (choice == gates) {
        toggle(kLIAttrShowGates);
    } else if (choice == grid) {
        toggle(kLIAttrGrid);
    } else if (choice == nByN) {
        view->CreateYByY(&item);
    } else if (choice == pcNByN) {
        view->CreatePCYByY(&item);
    } else if (choice <= kLIGraphTypeItems) {
        // Tested last, after the fixed and appended items. Item 9 and the appended separator match
        // no branch and fall through without effect.
        const UInt32 type = GraphSpecEditor::GraphMenuItemToCmd(choice);
        // Choosing the present type again must leave here, or SetDefaultOptions would reset the
        // options the user has set.
        if (type == oldType) return;
        // Going from two dimensions to one stores the old type and flags in the spec, where the Y
        // axis menu finds them when a parameter is chosen again.
        if (GraphSpec::Dimensions(oldType) == 2 && GraphSpec::Dimensions(type) == 1)
            copy.SetGraph2DSave(oldType, oldFlags);
        // A one-dimensional graph may have no parameter as its Y axis, so the sample's first one
        // is filled in. If node, sample or parameter is missing, the name stays as it was.
        if (GraphSpec::Dimensions(oldType) == 1 && GraphSpec::Dimensions(type) == 2) {
            FGraphNode* node = item.CurrentGraphNode(1);
            FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
            if (GParameter* p = sample != nullptr ? sample->GetParm(0, true) : nullptr) copy.SetYAxisName(p->Name());
        }
        // The dimension tests above use the old type and the defaults are applied after the new
        // type is set, so keep this order.
        copy.SetType(type);
        copy.SetDefaultOptions();
        item.SetGraphSpec(&copy);
        item.InvalidatePicture();
    }
}

// ---- the axis menus -----------------------------------------------------------------------------

void LayoutItemAxisMenu(FLayoutItem& item, const SMouseDownEvent& event, bool yAxis)
{
    GraphSpec* spec = item.FChartItem::GetGraphSpec();
    GraphSpec copy(spec, spec->GetPrefsSource());
    // No axis menu appears for transformed parameters, nor when the item has no node or sample to
    // list parameters from.
    if (copy.UsesTransformedParms()) return;
    FGraphNode* node = item.CurrentGraphNode(1);
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample == nullptr) return;
    const SString axisName = yAxis ? copy.GetYAxisName() : copy.GetXAxisName();
    GParameter* parameter = sample->FindParmByName(axisName, false);
    // An X axis must name a known parameter. A Y axis that doesn't is taken below as a
    // one-dimensional graph.
    if (!yAxis && parameter == nullptr) return;

    const bool option = (GetCurrentKeyModifiers() & optionKey) != 0;
    SStringArray strings;
    sample->GetParameterList(strings, true, item.GetPrefsSource(), option ? 0x1 : 0);
    // Taken before graph types and commands join the list, so a choice up to this count is a
    // parameter and a later one is not.
    const SInt32 parameterCount = strings.GetCount();
    SString current;
    bool oneDimensional = false;
    if (parameter != nullptr) {
        // The list holds descriptors while the spec holds a name, so each descriptor is resolved
        // and compared by parameter. If none matches, no entry is marked.
        for (SInt32 i = 0; i < parameterCount; ++i)
            if (sample->FindParmByDescriptor(*strings[i], true, false) == parameter) {
                current = *strings[i];
                break;
            }
    } else {
        // Anything but a histogram counts as CDF here. The text must equal the entry from
        // AddGraphTypes for the mark to be found.
        current.Assign(copy.GetType() == kGraphTypeHistogram ? "Histogram" : "CDF");
        oneDimensional = true;
    }
    if (yAxis) FSample::AddGraphTypes(strings);
    const UInt32 ticks = yAxis ? kGraphFlagHideYTicks : kGraphFlagHideXTicks;
    const UInt32 numbers = yAxis ? kGraphFlagHideYNumbers : kGraphFlagHideXNumbers;
    const UInt32 label = yAxis ? kGraphFlagHideYLabel : kGraphFlagHideXLabel;
    // The flags mean hidden. One visible part is enough for the item to read "Hide", and choosing
    // it then hides the remaining parts too.
    const bool allHidden = copy.TestFlag(ticks) && copy.TestFlag(numbers) && copy.TestFlag(label);
    // Returns the new entry's one-based menu number, which is its list index plus one. With 10
    // entries, the separator becomes 11, the all-annotations item 12 and the axis label item 16.
    auto add = [&](const SString& text) {
        strings.InsertItemAt(strings.GetCount(), text);
        return strings.GetCount();
    };
    const SInt32 separator = add(SString("-"));
    const SInt32 allItem = add(LIShowHide(!allHidden, kLIMenuAllAnnotations));
    const SInt32 labelText = add(LIMenuText(kLIMenuChangeLabel));
    const SInt32 ticksItem = add(LIShowHide(!copy.TestFlag(ticks), kLIMenuAxisTicks));
    const SInt32 numbersItem = add(LIShowHide(!copy.TestFlag(numbers), kLIMenuAxisNumbers));
    const SInt32 labelItem = add(LIShowHide(!copy.TestFlag(label), kLIMenuAxisLabel));

    StLIMenuPopup menu(item.GetDrawView(), event, kLIAxisMenuID);
    SInt32 currentItem = 0;
    // Menu items are built one for one from the list, separator included, so that item n stays
    // strings[n - 1]. The first match wins if a text occurs twice.
    for (SInt32 i = 0; i < strings.GetCount(); ++i) {
        if (i + 1 == separator)
            menu.AppendSeparator();
        else
            menu.Append(*strings[i]);
        if (currentItem == 0 && !current.IsEmpty() && strings[i]->IsEqual(current)) currentItem = i + 1;
    }
    if (currentItem > 0) menu->SetValue(currentItem);
    const SInt32 choice = menu.Show(event, &item);
    // Choosing the marked entry changes nothing.
    if (choice <= 0 || choice == currentItem) return;

    const SInt32 ticksAttr = yAxis ? kLIAttrHideYTicks : kLIAttrHideXTicks;
    const SInt32 numbersAttr = yAxis ? kLIAttrHideYNumbers : kLIAttrHideXNumbers;
    const SInt32 labelAttr = yAxis ? kLIAttrHideYLabel : kLIAttrHideXLabel;
    auto set = [&](SInt32 attribute, bool on) { item.SetAttribute(ObAttribute(attribute), &on); };
    // allItem - 1 is the separator, so this branch takes only parameters and graph types; the
    // separator itself matches nothing further down.
    if (choice <= SInt32(strings.GetCount()) && choice < allItem - 1) {
        const SString text(*strings[choice - 1]);
        GParameter* chosen = choice <= parameterCount ? sample->FindParmByDescriptor(text, true, false) : nullptr;
        if (chosen != nullptr) {
            if (!chosen->Name().IsEqual(axisName)) {
                // Reached only from the Y axis menu. Choosing a parameter turns the graph
                // two-dimensional again with the saved type and flags: a dot plot switched to
                // Histogram comes back as a dot plot.
                if (oneDimensional) {
                    UInt32 type = 0, flags = 0;
                    copy.GetGraph2DSave(type, flags);
                    copy.SetType(type);
                    copy.SetFlags(flags);
                }
                if (yAxis)
                    copy.SetYAxisName(chosen->Name());
                else
                    copy.SetXAxisName(chosen->Name());
                item.SetGraphSpec(&copy);
                item.InvalidatePicture();
            }
        } else if (yAxis && (text.IsEqual(SString("Histogram")) || text.IsEqual(SString("CDF")))) {
            const UInt32 type = text.IsEqual(SString("Histogram")) ? kGraphTypeHistogram : kGraphTypeCDF;
            if (type != copy.GetType()) {
                // Saved only when leaving a two-dimensional graph. Going from Histogram to CDF
                // keeps the earlier save, so the way back is not lost.
                if (GraphSpec::Dimensions(copy.GetType()) == 2) copy.SetGraph2DSave(copy.GetType(), copy.GetFlags());
                copy.SetType(type);
                item.SetGraphSpec(&copy);
                item.InvalidatePicture();
            }
        }
    } else if (choice == ticksItem) {
        set(ticksAttr, !copy.TestFlag(ticks));
    } else if (choice == numbersItem) {
        set(numbersAttr, !copy.TestFlag(numbers));
    } else if (choice == labelItem) {
        set(labelAttr, !copy.TestFlag(label));
    } else if (choice == labelText) {
        // The prompt starts with the axis name. If it is confirmed, the label is also unhidden so
        // that the new text shows; if it is cancelled, both stay as they were.
        SString answer(axisName);
        if (Ask(SString("Enter text to use as axis label:"), answer)) {
            item.SetAttribute(ObAttribute(yAxis ? kLIAttrYAxisLabel : kLIAttrXAxisLabel), &answer);
            set(labelAttr, false);
        }
    } else if (choice == allItem) {
        // The three parts get one common state, even if they differed before.
        const bool hide = !allHidden;
        set(numbersAttr, hide);
        set(ticksAttr, hide);
        set(labelAttr, hide);
    }
}
