// The graph item's pop-up menus (graph, X axis, Y axis) and its display
// attributes, which the menus and the multi-item dialog change alike.
#include "Source/LayoutEditor/FLayout/FLayoutItem.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Fonts.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphSpecEditor.h"
#include "Source/HighLevelAppObjects/QyntelContextualMenuItems.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/Nodes/FGraphNode.h"
#include "Source/Workspace/Nodes/TwistListNode.h"

#include <cstring>
#include <memory>

namespace {

constexpr ResIDT kLIGraphMenuID = 173;
constexpr ResIDT kLIAxisMenuID = 4405;
constexpr PaneIDT kLIMenuPaneID = 'TmpP';
// Fixed items of the graph menu after its eight graph types.
constexpr SInt32 kLIGraphMenuInfoItem = 10;
constexpr SInt32 kLIGraphMenuOpenItem = 11;
constexpr SInt32 kLIGraphTypeItems = 8;

// Indexes into the contextual menu texts.
enum : int {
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
    SString text = LIMenuText(shown ? kLIMenuHide : kLIMenuShow);
    text.Append(" ");
    text.Append(kQyntelContextualMenuItems[noun]);
    return text;
}

bool LIIsPlatformType(SInt16 type)
{
    return type >= SInt16(kKineticsNode) && type <= SInt16(kOverlayNode);
}

// The attributes a platform item still takes.
bool LIPlatformAttribute(SInt32 a)
{
    return a == kLIAttrAnnotation || (a >= kLIAttrHideXTicks && a <= kLIAttrHideYLabel) ||
           a == kLIAttrWidthPercent || a == kLIAttrHeightPercent ||
           (a >= kLIAttrXAxisLabel && a <= kLIAttrBackColor) || (a >= kLIAttrLabelFontName && a <= kLIAttrAxisFontStyle);
}

// One comparison: true when not comparing or equal; store writes the value.
template <class T>
bool LIGetTest(void* buffer, const T& value, bool compare, bool store)
{
    T* slot = static_cast<T*>(buffer);
    bool same = true;
    if (compare) same = *slot == value;
    if (store) *slot = value;
    return same;
}

template <>
bool LIGetTest<SString>(void* buffer, const SString& value, bool compare, bool store)
{
    auto* slot = static_cast<SString*>(buffer);
    bool same = true;
    if (compare) same = slot->IsEqual(value);
    if (store) *slot = value;
    return same;
}

template <>
bool LIGetTest<RGBColor>(void* buffer, const RGBColor& value, bool compare, bool store)
{
    auto* slot = static_cast<RGBColor*>(buffer);
    bool same = true;
    if (compare) same = slot->red == value.red && slot->green == value.green && slot->blue == value.blue;
    if (store) *slot = value;
    return same;
}

SString LIFontName(const TextTraitsRecord& t)
{
    return SString(reinterpret_cast<const char*>(t.fontName + 1), t.fontName[0]);
}

void LISetFontName(TextTraitsRecord& t, const SString& name)
{
    const SInt32 n = std::min<SInt32>(name.Length(), 255);
    t.fontName[0] = UInt8(n);
    std::memcpy(t.fontName + 1, name.Data(), size_t(n));
    SInt16 number = 0;
    GetFNum(t.fontName, &number);
    t.fontNumber = number;
}

// A temporary pop-up made at the click in the item's window.
class StLIMenuPopup {
public:
    StLIMenuPopup(ObDrawView* view, const SMouseDownEvent& event, ResIDT menuID)
    {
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
        fPopup->AppendMenu(text, true);
        return fPopup->GetCount();
    }
    // Taken literally, "-" would show as an item of its own.
    void AppendSeparator() { fPopup->AppendMenu(SString("-"), false); }
    SInt32 Show(const SMouseDownEvent& event, ObDraw* item)
    {
        SMouseDownEvent down = event;
        fPopup->Click(down);
        fPopup->Hide();
        item->Refresh();
        return fPopup->GetValue();
    }

private:
    std::unique_ptr<SPopupMenu> fPopup;
};

}  // namespace

// ---- attributes ---------------------------------------------------------------------------------

SInt16 FLayoutItem::GetCompareAttribute(ObAttribute attribute, void* value, bool compare, bool store)
{
    const SInt32 a = attribute;
    if (a >= kObAttrLineWidth && a <= kObAttrFillColor) return 0;
    if (a < kLIAttrXAxisName || a > kLIAttrAxisFontStyle || a == 30)
        return FChartItem::GetAttribute(attribute, value, compare);
    GraphSpec& spec = *fGraphSpec;
    const bool overlay = IsOverlay();
    const bool noHistory = fDepth == 0 || overlay;
    auto flag = [&](UInt32 bits) { return LIGetTest<bool>(value, spec.TestFlag(bits), compare, store); };
    auto show = [&](UInt32 bits) { return LIGetTest<bool>(value, (fShowFlags & bits) != 0, compare, store); };
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    spec.GetXAxisLimits(xMin, xMax);
    spec.GetYAxisLimits(yMin, yMax);
    bool same = true;
    switch (a) {
        case kLIAttrXAxisName: same = LIGetTest<SString>(value, spec.GetXAxisName(), compare, store); break;
        case kLIAttrYAxisName:
            if (spec.GetType() == kGraphTypeTimeSeries) return 0;
            same = LIGetTest<SString>(value, spec.GetYAxisName(), compare, store);
            break;
        case kLIAttrGraphType: same = LIGetTest<UInt32>(value, UInt32(spec.GetIndexedType()), compare, store); break;
        case kLIAttrContourLevels: same = LIGetTest<SInt32>(value, spec.GetLevels(), compare, store); break;
        case kLIAttrSmoothing: same = flag(kGraphFlagSmoothing); break;
        case kLIAttrHighResolution: same = flag(kGraphFlagHighResolution); break;
        case kLIAttrOutliers: same = flag(kGraphFlagOutliers); break;
        case kLIAttrAutoX: same = LIGetTest<bool>(value, spec.GetAutoX(), compare, store); break;
        case kLIAttrXMin: same = LIGetTest<float>(value, xMin, compare, store); break;
        case kLIAttrXMax: same = LIGetTest<float>(value, xMax, compare, store); break;
        case kLIAttrAutoY: same = LIGetTest<bool>(value, spec.GetAutoY(), compare, store); break;
        case kLIAttrOffsetOverlay: same = show(kShow3DOverlayOffset); break;
        case kLIAttrYMin: same = LIGetTest<float>(value, yMin, compare, store); break;
        case kLIAttrYMax: same = LIGetTest<float>(value, yMax, compare, store); break;
        case kLIAttrStatTable: same = show(kShowStatTable); break;
        case kLIAttrAnnotation: same = show(kShowAnnotation); break;
        case kLIAttrGraphTitle: same = show(kShowTitle); break;
        case kLIAttrHideLegendColorLine: same = show(kShowHideLegendColorLine); break;
        case kLIAttrShowSample: same = show(kShowSampleName); break;
        case kLIAttrShowPath: same = show(kShowPath); break;
        case kLIAttrShowFullPath: same = show(kShowFullPath); break;
        case kLIAttrShowFrequency:
            if (overlay) return 0;
            same = show(kShowFrequency);
            break;
        case kLIAttrShowCount:
            if (overlay) return 0;
            same = show(kShowCount);
            break;
        case kLIAttrLegend: same = show(kShowLegend); break;
        case kLIAttrHideXTicks: same = flag(kGraphFlagHideXTicks); break;
        case kLIAttrHideYTicks: same = flag(kGraphFlagHideYTicks); break;
        case kLIAttrHideXNumbers: same = flag(kGraphFlagHideXNumbers); break;
        case kLIAttrHideYNumbers: same = flag(kGraphFlagHideYNumbers); break;
        case kLIAttrHideXLabel: same = flag(kGraphFlagHideXLabel); break;
        case kLIAttrHideYLabel: same = flag(kGraphFlagHideYLabel); break;
        case kLIAttrHistory:
            if (noHistory) return 0;
            same = show(kShowGatingHistory);
            break;
        case kLIAttrShowGates: same = show(kShowGates); break;
        case kLIAttrHistoryHorizontal:
            if (noHistory) return 0;
            same = show(kLIHistoryHorizontal);
            break;
        case kLIAttrGatedOverlay:
            if (noHistory) return 0;
            same = show(kShowFullyGated);
            break;
        case kLIAttrHistoryBackGate:
            if (noHistory) return 0;
            same = show(kLIHistoryBackGate);
            break;
        case kLIAttrHistorySizeEqual:
            if (noHistory) return 0;
            same = show(kLIHistorySizeEqual);
            break;
        case kLIAttrAllLayersGates:
            if (noHistory) return 0;
            same = show(kShowLayerGates);
            break;
        case kLIAttrGateFrequencies:
            same = LIGetTest<bool>(value, (fShowFlags & kShowNoGateFrequencies) == 0, compare, store);
            break;
        case kLIAttrGateNames:
            same = LIGetTest<bool>(value, (fShowFlags & kShowNoGateNames) == 0, compare, store);
            break;
        case kLIAttrWidthPercent:
        case kLIAttrHeightPercent: {
            FGraphNode* original = OriginalGraphNode(1);
            if (original == nullptr) return 0;
            Rect layout{};
            original->GetLayoutRect(layout);
            const bool width = a == kLIAttrWidthPercent;
            const SInt32 base = width ? layout.right - layout.left : layout.bottom - layout.top;
            const SInt32 size = width ? fBounds.right - fBounds.left : fBounds.bottom - fBounds.top;
            const float percent = base != 0 ? 100.0f * float(size) / float(base) : 0.0f;
            same = LIGetTest<float>(value, percent, compare, store);
            break;
        }
        case kLIAttrOffsetPercent: same = LIGetTest<float>(value, fOffsetPercent, compare, store); break;
        case kLIAttrOffsetAngle: same = LIGetTest<float>(value, fOffsetAngle, compare, store); break;
        case kLIAttrXAxisLabel: same = LIGetTest<SString>(value, spec.GetXAxisLabel(), compare, store); break;
        case kLIAttrYAxisLabel: same = LIGetTest<SString>(value, spec.GetYAxisLabel(), compare, store); break;
        case kLIAttrForeColor: same = LIGetTest<RGBColor>(value, spec.GetForeColor(), compare, store); break;
        case kLIAttrBackColor: same = LIGetTest<RGBColor>(value, spec.GetBackColor(), compare, store); break;
        case kLIAttrGrid: same = flag(kGraphFlagDrawGrid); break;
        case kLIAttrAnnotationText: same = LIGetTest<SString>(value, fAnnotation, compare, store); break;
        case kLIAttrEventsToDisplay: same = LIGetTest<float>(value, spec.ActualEventsDisplay(), compare, store); break;
        case kLIAttrTraitsByPrefs: same = LIGetTest<bool>(value, spec.TraitsSetByPrefs(), compare, store); break;
        default: {
            // The three text styles: gate annotation, axis label, axis.
            const SInt32 which = (a - kLIAttrGateFontName) / 3;
            const SInt32 part = (a - kLIAttrGateFontName) % 3;
            const TextTraitsRecord t = which == 0   ? spec.GetGateAnnotationTraits()
                                       : which == 1 ? spec.GetAxisLabelTraits()
                                                    : spec.GetAxisTraits();
            if (part == 0)
                same = LIGetTest<SString>(value, LIFontName(t), compare, store);
            else
                same = LIGetTest<SInt16>(value, part == 1 ? t.size : t.style, compare, store);
            break;
        }
    }
    return same ? 1 : 2;
}

SInt16 FLayoutItem::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    return GetCompareAttribute(attribute, value, compare, true);
}

bool FLayoutItem::SetAttribute(ObAttribute attribute, void* value)
{
    const SInt32 a = attribute;
    if (a < kLIAttrXAxisName || a > kLIAttrAxisFontStyle || a == 30) {
        if (a >= kObAttrLineWidth && a <= kObAttrFillColor) return false;
        return FChartItem::SetAttribute(attribute, value);
    }
    if (LIIsPlatformType(fNodeType) && !LIPlatformAttribute(a)) return false;
    if (GetCompareAttribute(attribute, value, true, false) != 2) return false;
    GraphSpec& spec = *fGraphSpec;
    TextTraitsRecord traits[3] = {spec.GetGateAnnotationTraits(), spec.GetAxisLabelTraits(), spec.GetAxisTraits()};
    // The buffer holds the type the attribute names; read only that.
    auto on = [value] { return *static_cast<bool*>(value); };
    auto number = [value] { return *static_cast<float*>(value); };
    auto flag = [&](UInt32 bits) { spec.SetFlag(bits, on()); };
    auto show = [&](UInt32 bits) { SetShowFlagBits(bits, on() ? 1 : 0); };
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    spec.GetXAxisLimits(xMin, xMax);
    spec.GetYAxisLimits(yMin, yMax);
    switch (a) {
        case kLIAttrXAxisName:
        case kLIAttrYAxisName: {
            SString& name = *static_cast<SString*>(value);
            if (!ParmNameExists(name)) return false;
            if (a == kLIAttrXAxisName)
                spec.SetXAxisName(name);
            else
                spec.SetYAxisName(name);
            break;
        }
        case kLIAttrGraphType: spec.SetIndexedType(SInt32(*static_cast<UInt32*>(value))); break;
        case kLIAttrContourLevels: spec.SetLevels(*static_cast<SInt32*>(value)); break;
        case kLIAttrSmoothing: flag(kGraphFlagSmoothing); break;
        case kLIAttrHighResolution: flag(kGraphFlagHighResolution); break;
        case kLIAttrOutliers: flag(kGraphFlagOutliers); break;
        case kLIAttrAutoX: spec.SetXAxisLimits(xMin, xMax, on()); break;
        case kLIAttrAutoY: spec.SetYAxisLimits(yMin, yMax, on()); break;
        case kLIAttrXMin: spec.SetXAxisLimits(number(), xMax, spec.GetAutoX()); break;
        case kLIAttrXMax: spec.SetXAxisLimits(xMin, number(), spec.GetAutoX()); break;
        case kLIAttrYMin: spec.SetYAxisLimits(number(), yMax, spec.GetAutoY()); break;
        case kLIAttrYMax: spec.SetYAxisLimits(yMin, number(), spec.GetAutoY()); break;
        case kLIAttrOffsetOverlay: {
            // The item keeps its width relative to the graph when the
            // staggering changes the graph's layout rectangle.
            float width = 0;
            const bool hasWidth = GetCompareAttribute(ObAttribute(kLIAttrWidthPercent), &width, false, true) != 0;
            show(kShow3DOverlayOffset);
            if (hasWidth) SetAttribute(ObAttribute(kLIAttrWidthPercent), &width);
            break;
        }
        case kLIAttrStatTable:
            if (on() && fStatTable == nullptr) CreateStatTable();
            if (!on() && fStatTable != nullptr) DestroyStatTable();
            show(kShowStatTable);
            break;
        case kLIAttrAnnotation:
            if (on() && fAnnotationItem == nullptr) CreateAnnotation();
            if (!on() && fAnnotationItem != nullptr) DestroyAnnotation();
            show(kShowAnnotation);
            break;
        case kLIAttrLegend:
            if (on() && fLegendItem == nullptr) CreateLegend();
            if (!on() && fLegendItem != nullptr) DestroyLegend();
            show(kShowLegend);
            break;
        case kLIAttrGraphTitle: show(kShowTitle); break;
        case kLIAttrHideLegendColorLine: show(kShowHideLegendColorLine); break;
        case kLIAttrShowSample: show(kShowSampleName); break;
        case kLIAttrShowPath: show(kShowPath); break;
        case kLIAttrShowFullPath: show(kShowFullPath); break;
        case kLIAttrShowFrequency: show(kShowFrequency); break;
        case kLIAttrShowCount: show(kShowCount); break;
        case kLIAttrHideXTicks: flag(kGraphFlagHideXTicks); break;
        case kLIAttrHideYTicks: flag(kGraphFlagHideYTicks); break;
        case kLIAttrHideXNumbers: flag(kGraphFlagHideXNumbers); break;
        case kLIAttrHideYNumbers: flag(kGraphFlagHideYNumbers); break;
        case kLIAttrHideXLabel: flag(kGraphFlagHideXLabel); break;
        case kLIAttrHideYLabel: flag(kGraphFlagHideYLabel); break;
        case kLIAttrHistory: show(kShowGatingHistory); break;
        case kLIAttrShowGates: show(kShowGates); break;
        case kLIAttrHistoryHorizontal: show(kLIHistoryHorizontal); break;
        case kLIAttrGatedOverlay: show(kShowFullyGated); break;
        case kLIAttrHistoryBackGate: show(kLIHistoryBackGate); break;
        case kLIAttrHistorySizeEqual: show(kLIHistorySizeEqual); break;
        case kLIAttrAllLayersGates: show(kShowLayerGates); break;
        case kLIAttrGateFrequencies: SetShowFlagBits(kShowNoGateFrequencies, on() ? 0 : 1); break;
        case kLIAttrGateNames: SetShowFlagBits(kShowNoGateNames, on() ? 0 : 1); break;
        case kLIAttrWidthPercent:
        case kLIAttrHeightPercent: {
            FGraphNode* original = OriginalGraphNode(1);
            if (original == nullptr) return false;
            Rect layout{};
            original->GetLayoutRect(layout);
            Rect r = fBounds;
            if (a == kLIAttrWidthPercent)
                r.right = SInt16(r.left + SInt32(number() * float(layout.right - layout.left) * 0.01f));
            else
                r.bottom = SInt16(r.top + SInt32(number() * float(layout.bottom - layout.top) * 0.01f));
            SetBounds(r);
            break;
        }
        case kLIAttrOffsetPercent: fOffsetPercent = number(); break;
        case kLIAttrOffsetAngle: fOffsetAngle = number(); break;
        case kLIAttrXAxisLabel: spec.SetXAxisLabel(*static_cast<SString*>(value)); break;
        case kLIAttrYAxisLabel: spec.SetYAxisLabel(*static_cast<SString*>(value)); break;
        case kLIAttrForeColor:
            spec.SetForeColor(*static_cast<RGBColor*>(value));
            ColorChange();
            break;
        case kLIAttrBackColor:
            spec.SetBackColor(*static_cast<RGBColor*>(value));
            ColorChange();
            break;
        case kLIAttrGrid: flag(kGraphFlagDrawGrid); break;
        case kLIAttrAnnotationText: fAnnotation = *static_cast<SString*>(value); break;
        case kLIAttrEventsToDisplay: spec.SetEventsToDisplay(number()); break;
        case kLIAttrTraitsByPrefs:
            spec.SetDefaultTraits(on() ? kGraphPrefsLayoutPreferences : kGraphPrefsOwnValues);
            break;
        default: {
            const SInt32 which = (a - kLIAttrGateFontName) / 3;
            const SInt32 part = (a - kLIAttrGateFontName) % 3;
            TextTraitsRecord& t = traits[which];
            if (part == 0)
                LISetFontName(t, *static_cast<SString*>(value));
            else if (part == 1)
                t.size = *static_cast<SInt16*>(value);
            else
                t.style = *static_cast<SInt16*>(value);
            spec.SetGraphTraits(traits[0], traits[1], traits[2]);
            break;
        }
    }
    InvalidatePicture();
    return true;
}

// ---- the graph menu -----------------------------------------------------------------------------

void FLayoutItem::DoGraphMenu(const SMouseDownEvent& event)
{
    auto* view = dynamic_cast<FLayoutView*>(GetDrawView());
    if (view == nullptr) AssertionFailed("view", __FILE__, __LINE__);
    GraphSpec copy(fGraphSpec, fGraphSpec->GetPrefsSource());
    const UInt32 oldType = copy.GetType();
    const UInt32 oldFlags = copy.GetFlags();

    StLIMenuPopup menu(view, event, kLIGraphMenuID);
    if (copy.UsesTransformedParms()) {
        menu->DisableItem(7);
        menu->DisableItem(8);
    }
    const SInt32 polyVariate = menu.Append(LIMenuText(kLIMenuPolyVariate));
    SInt32 outliers = -1, smooth = -1, dots = -1, polyOptions = -1;
    const bool contour = oldType == kGraphTypeContour;
    const bool smoothing = copy.TestFlag(kGraphFlagSmoothing);
    const bool outliersOn = copy.TestFlag(kGraphFlagOutliers);
    if (copy.GraphSupportsOption(kGraphOptionOutliers) && (contour || smoothing))
        outliers = menu.Append(LIShowHide(outliersOn, kLIMenuOutliers));
    if (copy.GraphSupportsOption(kGraphOptionSmoothing))
        smooth = menu.Append(LIMenuText(smoothing ? kLIMenuSmoothingOff : kLIMenuSmooth));
    if (copy.GraphSupportsOption(kGraphOptionHighResolution) &&
        (oldType == kGraphTypeDotPlot || oldType == kGraphTypePolyChromatic || outliersOn))
        dots = menu.Append(LIMenuText(copy.TestFlag(kGraphFlagHighResolution) ? kLIMenuBigDots : kLIMenuSmallDots));
    if (oldType == kGraphTypePolyChromatic) polyOptions = menu.Append(SString("PolyChromatic Options..."));
    const SInt32 gates = menu.Append(LIShowHide(TestShowFlagBits(kShowGates), kLIMenuGates));
    const SInt32 grid = menu.Append(LIShowHide(copy.TestFlag(kGraphFlagDrawGrid), kLIMenuGrid));
    menu.AppendSeparator();
    const SInt32 nByN = menu.Append(LIMenuText(kLIMenuNByN));
    const SInt32 pcNByN = menu.Append(LIMenuText(kLIMenuPCNByN));
    menu->SetValue(GraphSpecEditor::CmdToGraphMenuItem(long(oldType)));
    const SInt32 choice = menu.Show(event, this);

    auto toggle = [&](SInt32 attribute) {
        bool current = false;
        GetCompareAttribute(ObAttribute(attribute), &current, false, true);
        bool next = !current;
        SetAttribute(ObAttribute(attribute), &next);
    };
    if (choice <= 0) return;
    if (choice == kLIGraphMenuInfoItem) {
        DoInfoDlog(0);
    } else if (choice == kLIGraphMenuOpenItem) {
        if (FGraphNode* node = CurrentGraphNode(1)) {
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
        view->CreateYByY(this);
    } else if (choice == pcNByN) {
        view->CreatePCYByY(this);
    } else if (choice <= kLIGraphTypeItems) {
        const UInt32 type = GraphSpecEditor::GraphMenuItemToCmd(choice);
        if (type == oldType) return;
        if (GraphSpec::Dimensions(oldType) == 2 && GraphSpec::Dimensions(type) == 1)
            copy.SetGraph2DSave(oldType, oldFlags);
        if (GraphSpec::Dimensions(oldType) == 1 && GraphSpec::Dimensions(type) == 2) {
            FGraphNode* node = CurrentGraphNode(1);
            FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
            if (GParameter* p = sample != nullptr ? sample->GetParm(0, true) : nullptr) copy.SetYAxisName(p->Name());
        }
        copy.SetType(type);
        copy.SetDefaultOptions();
        SetGraphSpec(&copy);
        InvalidatePicture();
    }
}

// ---- the axis menus -----------------------------------------------------------------------------

void FLayoutItem::DoAxisMenu(const SMouseDownEvent& event, bool yAxis)
{
    GraphSpec copy(fGraphSpec, fGraphSpec->GetPrefsSource());
    if (copy.UsesTransformedParms()) return;
    FGraphNode* node = CurrentGraphNode(1);
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample == nullptr) return;
    const SString axisName = yAxis ? copy.GetYAxisName() : copy.GetXAxisName();
    GParameter* parameter = sample->FindParmByName(axisName, false);
    if (!yAxis && parameter == nullptr) return;

    const bool option = (GetCurrentKeyModifiers() & optionKey) != 0;
    SStringArray strings;
    sample->GetParameterList(strings, true, GetPrefsSource(), option ? 0x1 : 0);
    const SInt32 parameterCount = strings.GetCount();
    SString current;
    bool oneDimensional = false;
    if (parameter != nullptr) {
        for (SInt32 i = 0; i < parameterCount; ++i)
            if (sample->FindParmByDescriptor(*strings[i], true, false) == parameter) {
                current = *strings[i];
                break;
            }
    } else {
        current.Assign(copy.GetType() == kGraphTypeHistogram ? "Histogram" : "CDF");
        oneDimensional = true;
    }
    if (yAxis) FSample::AddGraphTypes(strings);
    const UInt32 ticks = yAxis ? kGraphFlagHideYTicks : kGraphFlagHideXTicks;
    const UInt32 numbers = yAxis ? kGraphFlagHideYNumbers : kGraphFlagHideXNumbers;
    const UInt32 label = yAxis ? kGraphFlagHideYLabel : kGraphFlagHideXLabel;
    const bool allHidden = copy.TestFlag(ticks) && copy.TestFlag(numbers) && copy.TestFlag(label);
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

    StLIMenuPopup menu(GetDrawView(), event, kLIAxisMenuID);
    SInt32 currentItem = 0;
    for (SInt32 i = 0; i < strings.GetCount(); ++i) {
        if (i + 1 == separator)
            menu.AppendSeparator();
        else
            menu.Append(*strings[i]);
        if (currentItem == 0 && !current.IsEmpty() && strings[i]->IsEqual(current)) currentItem = i + 1;
    }
    if (currentItem > 0) menu->SetValue(currentItem);
    const SInt32 choice = menu.Show(event, this);
    if (choice <= 0 || choice == currentItem) return;

    const SInt32 ticksAttr = yAxis ? kLIAttrHideYTicks : kLIAttrHideXTicks;
    const SInt32 numbersAttr = yAxis ? kLIAttrHideYNumbers : kLIAttrHideXNumbers;
    const SInt32 labelAttr = yAxis ? kLIAttrHideYLabel : kLIAttrHideXLabel;
    auto set = [&](SInt32 attribute, bool on) { SetAttribute(ObAttribute(attribute), &on); };
    if (choice <= SInt32(strings.GetCount()) && choice < allItem - 1) {
        const SString text(*strings[choice - 1]);
        GParameter* chosen = choice <= parameterCount ? sample->FindParmByDescriptor(text, true, false) : nullptr;
        if (chosen != nullptr) {
            if (!chosen->Name().IsEqual(axisName)) {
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
                SetGraphSpec(&copy);
                InvalidatePicture();
            }
        } else if (yAxis && (text.IsEqual(SString("Histogram")) || text.IsEqual(SString("CDF")))) {
            const UInt32 type = text.IsEqual(SString("Histogram")) ? kGraphTypeHistogram : kGraphTypeCDF;
            if (type != copy.GetType()) {
                if (GraphSpec::Dimensions(copy.GetType()) == 2) copy.SetGraph2DSave(copy.GetType(), copy.GetFlags());
                copy.SetType(type);
                SetGraphSpec(&copy);
                InvalidatePicture();
            }
        }
    } else if (choice == ticksItem) {
        set(ticksAttr, !copy.TestFlag(ticks));
    } else if (choice == numbersItem) {
        set(numbersAttr, !copy.TestFlag(numbers));
    } else if (choice == labelItem) {
        set(labelAttr, !copy.TestFlag(label));
    } else if (choice == labelText) {
        SString answer(axisName);
        if (Ask(SString("Enter text to use as axis label:"), answer)) {
            SetAttribute(ObAttribute(yAxis ? kLIAttrYAxisLabel : kLIAttrXAxisLabel), &answer);
            set(labelAttr, false);
        }
    } else if (choice == allItem) {
        const bool hide = !allHidden;
        set(numbersAttr, hide);
        set(ticksAttr, hide);
        set(labelAttr, hide);
    }
}
