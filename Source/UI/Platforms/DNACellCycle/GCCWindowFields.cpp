// The option panels of the cell-cycle window: model and feature check
// boxes, drawing options and the five peak-constraint panels, copied
// between the controls and the node.
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LControl.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Packs two characters into the upper half of a pane code and leaves the lower half zero: 'S'
// (0x53) and 'y' (0x79) give 0x53790000. The casts to UInt8 keep a negative char from spreading
// its sign over the other bytes.
constexpr UInt32 CCPanelPrefix(char a, char b) { return UInt32(UInt8(a)) << 24 | UInt32(UInt8(b)) << 16; }
// Fills the lower half of the code by OR, so the prefix must have zeros there. The prefix of 'G1'
// with 'M' and 'v' gives 'G1Mv'.
constexpr PaneIDT CCPanelPane(UInt32 prefix, char a, char b) { return prefix | UInt32(UInt8(a)) << 8 | UInt8(b); }

constexpr UInt32 kCCPrefixSync = CCPanelPrefix('S', 'y');

// One constraint panel: its prefix, its option slots and the range its
// ratio field is kept in.
struct CCPanelDef {
    UInt32 prefix;
    // The slot of the mean; the CV of the same peak is expected in the slot right after it, and
    // the callers use meanSlot + 1 for it.
    SInt32 meanSlot;
    float low, high, zeroDefault;
};
// The loops over panels and CCFindPanel run on this table, so a further panel needs a row here,
// its four controls in the layout and two neighbouring option slots.
constexpr CCPanelDef kCCPanels[] = {
    {CCPanelPrefix('G', '1'), kCCSlotG1Mean, 0.25f, 0.8f, 0.5f},
    {CCPanelPrefix('G', '2'), kCCSlotG2Mean, 1.25f, 4.0f, 2.0f},
    {kCCPrefixSync, kCCSlotSynchMean, 0.25f, 4.0f, 2.0f},
    {CCPanelPrefix('2', '1'), kCCSlotSecondG1Mean, 0.25f, 0.8f, 0.5f},
    {CCPanelPrefix('2', '2'), kCCSlotSecondG2Mean, 1.25f, 4.0f, 2.0f},
};

// The lower half of the argument is masked off, so a complete pane code such as 'G1Mv' finds its
// row as well as the bare prefix does. An unknown prefix gives null.
const CCPanelDef* CCFindPanel(unsigned long prefix)
{
    for (const CCPanelDef& p : kCCPanels)
        if (p.prefix == (prefix & 0xFFFF0000UL)) return &p;
    return nullptr;
}

// A ratio as its field keeps it: 0 takes the default, others are pinned
// into the panel's range.
float CCPinRatio(const CCPanelDef& panel, float value)
{
    // Zero is tested first, otherwise it would be pinned to the low end. In the 'G1' panel 0
    // becomes 0.5, 0.1 becomes 0.25, 0.9 becomes 0.8 and 0.6 stays.
    if (value == 0.0f) return panel.zeroDefault;
    if (value < panel.low) return panel.low;
    if (value > panel.high) return panel.high;
    return value;
}

// The check boxes and the option flag or feature flag each edits.
constexpr PaneIDT kCCModelBoxes[kCCModelFlags] = {'MWat', 'MDJF', 'Sync', 'M2pp', '2Div'};
struct CCFlagBox {
    PaneIDT pane;
    UInt32 flag;
};
constexpr CCFlagBox kCCFeatureBoxes[] = {
    {'Debs', kCCFilterDebris}, {'Dubs', kCCFilterDoublets}, {'Apop', kCCModelApoptosis},
    {'SubS', kCCSplitSPhase}, {'Over', kCCOverlayStats}};
constexpr CCFlagBox kCCDrawBoxes[] = {{'DCmp', kCCDrawComponents}, {'DSum', kCCDrawSum}, {'FCmp', kCCFillModels}};
// These flags work the other way round from those of the check boxes: a set bit means the group is
// closed.
struct CCGroupFlag {
    PaneIDT triangle;
    UInt32 flag;
    const char* check;
};
constexpr CCGroupFlag kCCGroupFlags[] = {
    {kCCPaneTriangle1, kCCHideModelUI, "tri1"},
    {kCCPaneTriangle2, kCCHideConstraintsUI, "tri2"},
    {kCCPaneTriangle3, kCCHideAdvancedUI, "tri3"}};

// Only the value 1 counts as checked, so an absent box and a box in a mixed state both read as
// off.
bool CCBoxChecked(LPane* box) { return box != nullptr && box->GetValue() == 1; }

void CCSetBox(LPane* box, bool on)
{
    if (box != nullptr) box->SetValue(on ? 1 : 0);
}

// A box that is absent leaves its flag as it was.
void CCReadBox(LPane* box, UInt32 bit, UInt32& flags)
{
    if (box == nullptr) return;
    if (box->GetValue() == 1) flags |= bit;
    else flags &= ~bit;
}

// The four controls of one panel; each is a failed check when absent.
struct CCPanelControls {
    // Menu and field codes differ only in the case of the last letter: 'V' for the menus, 'v' for
    // the number fields. A mix-up finds a pane of the wrong class.
    SPopupMenu* meanMenu;
    SPopupMenu* cvMenu;
    SDecimalNumberField* meanValue;
    SDecimalNumberField* cvValue;
};

CCPanelControls CCFindPanelControls(LView* window, unsigned long prefix)
{
    const UInt32 p = UInt32(prefix) & 0xFFFF0000U;
    return {FindRequiredPane<SPopupMenu>(window, CCPanelPane(p, 'M', 'V'), "meanMenu"),
            FindRequiredPane<SPopupMenu>(window, CCPanelPane(p, 'C', 'V'), "cvMenu"),
            FindRequiredPane<SDecimalNumberField>(window, CCPanelPane(p, 'M', 'v'), "meanValue"),
            FindRequiredPane<SDecimalNumberField>(window, CCPanelPane(p, 'C', 'v'), "cvValue")};
}

bool CCIsSync(unsigned long prefix) { return (prefix & 0xFFFF0000UL) == kCCPrefixSync; }

// A text into a 32-byte name, cut to the 31 characters it holds.
void CCPutRangeName(const SString& text, Str31 out)
{
    out[0] = 0;
    text.CopyTo(out, 0, 31);
}

}  // namespace

// ---- whole panels ----------------------------------------------------------------------------

void GCCWindow::SetCellCycleFields(bool closeGroups)
{
    FCCNode* node = GetCCNode();
    if (node == nullptr) Throw_('nilP');
    CellCycleGInfo info = node->GetGInfo();
    // The panels are filled from a local copy of the options. Defaults that SetConstraintPanel
    // puts into it don't reach the node here; they get there once GetCellCycleFields reads the
    // controls.
    CCModelsOptions options = node->GetModelsOptions();
    const UInt32 flags = node->GetFeatureFlags();
    SetModelsPanel(options, info, flags);
    for (const CCPanelDef& p : kCCPanels)
        SetConstraintPanel(options.slot[p.meanSlot], options.slot[p.meanSlot + 1], p.prefix);
    // Only Init asks for the closing step in the code at hand, as a window fresh from its layout
    // has yet to take on the folded state kept in the node.
    if (!closeGroups) return;
    for (const CCGroupFlag& g : kCCGroupFlags)
        if (flags & g.flag) CloseTriangle(g.triangle);
}

void GCCWindow::GetCellCycleFields()
{
    FCCNode* node = GetCCNode();
    if (node == nullptr) Throw_('nilP');
    CellCycleGInfo info = node->GetGInfo();
    CCModelsOptions options = node->GetModelsOptions();
    // The three records start from the node's present values, so whatever has no control, or whose
    // control is absent, goes back unchanged.
    UInt32 flags = node->GetFeatureFlags();
    GetModelsPanel(options, info, flags);
    for (const CCGroupFlag& g : kCCGroupFlags) {
        LPane* triangle = FindRequiredPane<LPane>(this, g.triangle, g.check);
        if (triangle == nullptr) continue;
        // The triangle's state is stored with the other flags, so that a window opened later for
        // this node can fold the same groups.
        if (triangle->GetValue() == 0) flags |= g.flag;
        else flags &= ~g.flag;
    }
    for (const CCPanelDef& p : kCCPanels)
        GetConstraintPanel(options.slot[p.meanSlot], options.slot[p.meanSlot + 1], p.prefix);
    // The node is written only after the panels have been read, so an exception during reading
    // leaves its settings as they were. The saved state is invalidated last, when the new settings
    // are in place.
    node->SetFeatureFlags(flags);
    node->SetGInfo(info);
    node->SetModelsOptions(options);
    node->InvalidateSaved();
}

void GCCWindow::AdjustCellCycleFields()
{
    FCCNode* node = GetCCNode();
    if (node == nullptr) Throw_('nilP');
    for (const CCPanelDef& p : kCCPanels) {
        auto* field = dynamic_cast<SDecimalNumberField*>(FindPaneByID(CCPanelPane(p.prefix, 'M', 'v')));
        if (field == nullptr) continue;
        const float value = field->GetFloatValue();
        const float pinned = CCPinRatio(p, value);
        // The field is written only when pinning changed the number. GetConstraintPanel pins by
        // the same function, so the node and the field end up with the same ratio: 5.0 in the 'G2'
        // panel becomes 4.0 in both.
        if (pinned != value) field->SetValue(pinned);
    }
    const bool djf = CCBoxChecked(FindPaneByID('MDJF'));
    const bool twoPops = CCBoxChecked(FindPaneByID('M2pp'));
    EnDisable(FindPaneByID('Sync'), djf);
    EnDisable(FindPaneByID('2Div'), twoPops);
    // The kinds come from the node, not from the menus, so GetCellCycleFields has to run before
    // this method for a new menu choice to count.
    CCModelsOptions options = node->GetModelsOptions();
    for (const CCPanelDef& p : kCCPanels)
        AdjustConstraintPanel(options.slot[p.meanSlot], options.slot[p.meanSlot + 1], p.prefix);
    // Both boxes are tested, because 'Sync' keeps its mark while 'MDJF' is off, and its panel must
    // not be usable then. The '22Bx' panel follows the same rule with 'M2pp' and '2Div'.
    EnDisable(FindPaneByID('SyBx'), djf && CCBoxChecked(FindPaneByID('Sync')));
    EnDisable(FindPaneByID('21Bx'), twoPops);
    EnDisable(FindPaneByID('22Bx'), twoPops && CCBoxChecked(FindPaneByID('2Div')));
    AdjustDrawOptionsFields();
    EnDisable(FindPaneByID(kCCPaneOverlay), node->AnyStats());
}

// ---- models, features and drawing --------------------------------------------------------------

void GCCWindow::SetModelsPanel(CCModelsOptions& options, CellCycleGInfo& info, UInt32 flags)
{
    // The position in kCCModelBoxes is the index into options.show, so the two orders must agree.
    for (SInt32 i = 0; i < kCCModelFlags; ++i) CCSetBox(FindPaneByID(kCCModelBoxes[i]), options.show[i] != 0);
    for (const CCFlagBox& b : kCCFeatureBoxes) CCSetBox(FindPaneByID(b.pane), (flags & b.flag) != 0);
    for (const CCFlagBox& b : kCCDrawBoxes) CCSetBox(FindPaneByID(b.pane), (flags & b.flag) != 0);
    fYMinimum = info.minimum;
    fYMaximum = info.maximum;
}

void GCCWindow::GetModelsPanel(CCModelsOptions& options, CellCycleGInfo& info, UInt32& flags)
{
    bool checked[kCCModelFlags];
    for (SInt32 i = 0; i < kCCModelFlags; ++i) {
        LPane* box = FindPaneByID(kCCModelBoxes[i]);
        checked[i] = box != nullptr ? CCBoxChecked(box) : options.show[i] != 0;
    }
    // The variants count only with the model they refine.
    checked[kCCShowDeanJettFoxSynch] = checked[kCCShowDeanJettFoxSynch] && checked[kCCShowDeanJettFox];
    // Only the stored option is cleared, not the check box. With 'M2pp' off and '2Div' on, the
    // node gets 0 for the dividing variant, and checking 'M2pp' again brings the variant back
    // without another click.
    checked[kCCShow2PopulationsDividing] = checked[kCCShow2PopulationsDividing] && checked[kCCShow2Populations];
    for (SInt32 i = 0; i < kCCModelFlags; ++i) options.show[i] = checked[i] ? 1 : 0;
    for (const CCFlagBox& b : kCCFeatureBoxes) CCReadBox(FindPaneByID(b.pane), b.flag, flags);
    info.minimum = fYMinimum;
    info.maximum = fYMaximum;
    GetDrawOptions(flags);
}

void GCCWindow::GetDrawOptions(UInt32& flags)
{
    for (const CCFlagBox& b : kCCDrawBoxes) CCReadBox(FindPaneByID(b.pane), b.flag, flags);
}

void GCCWindow::AdjustDrawOptionsFields()
{
    FCCNode* node = GetCCNode();
    if (node == nullptr) Throw_('nilP');
    // Starts from the node's flags and replaces just the drawing bits, so the filter and folding
    // flags survive. The result is written back here, which lets the drawing commands skip the
    // full reading of the panels.
    UInt32 flags = node->GetFeatureFlags();
    GetDrawOptions(flags);
    EnDisable(FindPaneByID('FCmp'), CCBoxChecked(FindPaneByID('DCmp')));
    node->SetFeatureFlags(flags);
}

// ---- constraint panels ----------------------------------------------------------------------

void GCCWindow::SetConstraintPanel(FixValueOptions& mean, FixValueOptions& cv, unsigned long prefix)
{
    const CCPanelControls c = CCFindPanelControls(this, prefix);
    const bool sync = CCIsSync(prefix);
    if (c.meanMenu != nullptr) c.meanMenu->SetValuesProvider(this);
    if (c.meanValue != nullptr) c.meanValue->SetValue(double(mean.value));
    // A CV of 0 is shown as 5, so the field offers a usable number if the user then fixes the CV.
    if (cv.value == 0.0f) cv.value = 5.0f;
    if (c.cvValue != nullptr) c.cvValue->SetValue(double(cv.value));
    if (c.meanMenu != nullptr) {
        // Item 1 is the unfixed choice and also the fallback for a kind this menu has no item for.
        // Range items start at 3 and are looked up by name, since their positions change with the
        // ranges.
        SInt32 item = 1;
        if (mean.kind == WithinRange) {
            SString name(mean.name);
            item = FindRangeInMeanMenu(c.meanMenu, name);
        } else if (mean.kind == BasedOnOther && !sync) {
            item = 2;
        }
        c.meanMenu->SetValue(item);
    }
    if (c.cvMenu != nullptr) {
        // The same item means different things in the two menu layouts: item 3 is a fixed value in
        // the ordinary panels but an upper limit in the 'Sy' panel. A kind the layout doesn't
        // offer leaves 0, and the menu then keeps its item. GetConstraintPanel holds the reverse
        // mapping, so both must change together.
        SInt32 item = 0;
        switch (cv.kind) {
        case NotFixed: item = 1; break;
        case BasedOnOther: item = sync ? 0 : 2; break;
        case FixedToValue: item = sync ? 2 : 3; break;
        case LessThanValue: item = sync ? 3 : 0; break;
        default: break;
        }
        if (item != 0) c.cvMenu->SetValue(item);
    }
}

void GCCWindow::GetConstraintPanel(FixValueOptions& mean, FixValueOptions& cv, unsigned long prefix)
{
    const CCPanelControls c = CCFindPanelControls(this, prefix);
    const bool sync = CCIsSync(prefix);
    // The ratio as the field will show it once adjusted, so that the node
    // never fits with a value the window does not show.
    if (c.meanValue != nullptr) {
        const CCPanelDef* panel = CCFindPanel(prefix);
        const float value = c.meanValue->GetFloatValue();
        mean.value = panel != nullptr ? CCPinRatio(*panel, value) : value;
    }
    if (c.cvValue != nullptr) cv.value = c.cvValue->GetFloatValue();
    if (c.meanMenu != nullptr) {
        const SInt32 m = c.meanMenu->GetValue();
        // The name is cleared before the kind is chosen, so a constraint that no longer refers to
        // a range doesn't carry the old range's name along.
        std::memset(mean.name, 0, sizeof mean.name);
        if (m <= 1) {
            mean.kind = NotFixed;
        } else if (m == 2 && !sync) {
            mean.kind = BasedOnOther;
        } else {
            mean.kind = WithinRange;
            CCPutRangeName(ParseRangeFromMenuItem(c.meanMenu, m), mean.name);
        }
    }
    if (c.cvMenu != nullptr) {
        const SInt32 item = c.cvMenu->GetValue();
        // Reverse of the mapping in SetConstraintPanel; an item other than 2 or 3 counts as not
        // fixed.
        if (sync) cv.kind = item == 2 ? FixedToValue : item == 3 ? LessThanValue : NotFixed;
        else cv.kind = item == 2 ? BasedOnOther : item == 3 ? FixedToValue : NotFixed;
    }
}

void GCCWindow::AdjustConstraintPanel(FixValueOptions& mean, FixValueOptions& cv, unsigned long prefix)
{
    const CCPanelControls c = CCFindPanelControls(this, prefix);
    const bool showMean = mean.kind == BasedOnOther || mean.kind == FixedToValue;
    if (c.meanValue != nullptr) {
        // The default depends on the second character of the prefix: for 'G1', 0x47310000 shifted
        // by 16 and masked leaves 0x31, the digit '1', and gives 0.5. 'G2', '22' and 'Sy' give
        // 2.0. A field already visible keeps what the user typed.
        if (showMean && c.meanValue->GetVisibleState() == triState_Off && c.meanValue->GetFloatValue() == 0.0f)
            c.meanValue->SetValue(((prefix >> 16) & 0xFF) == '1' ? 0.5 : 2.0);
        EnDisableShowHide(c.meanValue, showMean);
    }
    // An upper limit needs a number just as a fixed value does, but only the 'Sy' menu offers one.
    const bool showCV = cv.kind == FixedToValue || (CCIsSync(prefix) && cv.kind == LessThanValue);
    EnDisableShowHide(c.cvValue, showCV);
}

// ---- mean menus -----------------------------------------------------------------------------

void GCCWindow::LoadMeanMenuItems(SMenuUtility* menu)
{
    if (menu == nullptr) return;
    FCCNode* node = GetCCNode();
    if (node == nullptr) Throw_('nilP');
    const SInt32 value = menu->GetValue();
    SString chosen;
    // The text is fetched before the items are removed, since it can't be read afterwards. Items 1
    // and 2 are fixed and need no text.
    if (value > 2) menu->GetItemText(value, chosen);
    menu->RemoveAllItemsAfter(2);
    SString prefix, suffix;
    GetMeanMenuPrefixSuffix(prefix, suffix);
    // The array belongs to this method and is freed when it returns; a null result leaves the menu
    // with its two fixed items.
    std::unique_ptr<SStringArray> names(node->CCRanges(StdOfSString(prefix).c_str(), StdOfSString(suffix).c_str()));
    if (names != nullptr) menu->Append(names.get());
    // A range item is found again by its text: its place moves when ranges
    // before it go, and one that went leaves its constraint unfixed.
    SInt32 restored = value;
    if (value > 2) {
        restored = 1;
        // With ranges A and B at items 3 and 4 and B chosen, deleting A puts B at item 3, and the
        // search selects it there. If B itself is gone, item 1 remains.
        for (SInt32 i = 3; i <= menu->GetCount(); ++i) {
            SString text;
            menu->GetItemText(i, text);
            if (text.IsEqual(chosen)) {
                restored = i;
                break;
            }
        }
    }
    // Restoring the choice isn't an edit by the user. With broadcasting on, its message could
    // start ModelChangedAsynch while the menu is only being refilled. The former state is put
    // back, as the menu may have been silent already.
    const bool was = menu->SetBroadcasting(false);
    menu->SetValue(restored);
    menu->SetBroadcasting(was);
}

short GCCWindow::FindRangeInMeanMenu(SPopupMenu* menu, SString& name)
{
    if (menu == nullptr) return 1;
    // The menu is reloaded first, so the search runs over the node's current ranges. The name is
    // wrapped as the items are, so "CC Range" is looked for as "In CC Range", and a range that no
    // longer exists gives item 1, the unfixed choice.
    LoadMeanMenuItems(menu->GetMenuUtility());
    SString prefix, suffix;
    GetMeanMenuPrefixSuffix(prefix, suffix);
    SString wanted(prefix);
    wanted.Append(name);
    wanted.Append(suffix);
    const long count = menu->GetCount();
    for (long i = 1; i <= count; ++i) {
        SString text;
        menu->GetMenuItemText(short(i), text);
        if (text.IsEqual(wanted)) return short(i);
    }
    return 1;
}

// Undoes the wrapping to get the bare range name that the constraint stores. A null menu gives an
// empty text.
SString GCCWindow::ParseRangeFromMenuItem(SPopupMenu* menu, long item)
{
    SString text;
    if (menu == nullptr) return text;
    menu->GetMenuItemText(short(item), text);
    SString prefix, suffix;
    GetMeanMenuPrefixSuffix(prefix, suffix);
    std::string s = StdOfSString(text);
    const std::string pre = StdOfSString(prefix), post = StdOfSString(suffix);
    if (!post.empty() && s.size() >= post.size() && s.compare(s.size() - post.size(), post.size(), post) == 0)
        s.erase(s.size() - post.size());
    // The prefix is removed once and only at the start, so a range called "In vitro", listed as
    // "In In vitro", comes back whole.
    if (s.compare(0, pre.size(), pre) == 0) s.erase(0, pre.size());
    return SString(s.c_str());
}

// The one place that sets the wording around a range name. Loading, searching and parsing rely on
// getting the same pair. Constraints store the name without it, so new wording here doesn't affect
// the names they hold.
void GCCWindow::GetMeanMenuPrefixSuffix(SString& prefix, SString& suffix)
{
    prefix = "In ";
    suffix = "";
}
