// The cell-cycle window's option panels: check boxes, ratio and width fields
// and the constraint menus, copied between the controls and the node.
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Tests/Source/Platforms/DNACellCycle/CCWindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using ccwindowtest::CCWindowTest;

// The cast gives null both for a missing pane and for a pane of another class, so one ASSERT_NE on
// the result covers both.
SDecimalNumberField* CCFieldsNumber(LPane* p) { return dynamic_cast<SDecimalNumberField*>(p); }
SPopupMenu* CCFieldsMenu(LPane* p) { return dynamic_cast<SPopupMenu*>(p); }

// Builds a named marker gated from low to high. It is created with new and the tests pass it
// straight to AddRange without deleting it themselves.
ObRangeMarker* CCFieldsRange(const char* name, SInt16 low, SInt16 high)
{
    auto* marker = new ObRangeMarker();
    marker->SetName(SString(name));
    marker->SetGateRange(low, high, 0.5f);
    return marker;
}

// The stored name is length-prefixed: byte 0 holds the count and the text starts at byte 1, so "B"
// is stored as 1, 'B'. A length of 0 gives an empty string, which is what a slot without a range
// is compared with.
std::string CCFieldsName(const FixValueOptions& o) { return std::string(reinterpret_cast<const char*>(o.name + 1), o.name[0]); }

// Opens a window on the node and cuts it off from its controls, so a value set on a pane reaches
// the node only when a test calls one of the window's copying methods.
class CCFieldsTest : public CCWindowTest {
protected:
    void SetUp() override
    {
        CCWindowTest::SetUp();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // use the window without checking it again.
        ASSERT_NE(Open(), nullptr);
        // The test plays the window's part: control messages would edit the node.
        window->StopListening();
    }
    void Check(PaneIDT id, bool on)
    {
        LPane* p = Pane(id);
        // ASSERT_NE returns from this helper only. A wrong id fails the test and prints the id,
        // but the calling test goes on with its next line.
        ASSERT_NE(p, nullptr) << id;
        p->SetValue(on ? 1 : 0);
    }
    // Reads the panels into the node and adjusts them, as every edit does.
    void ReadBack()
    {
        // Reading comes first, so the controls are adjusted when the node already holds the new
        // settings.
        window->GetCellCycleFields();
        window->AdjustCellCycleFields();
    }
};

// 'Sync' counts only with 'MDJF' and '2Div' only with 'M2pp'. With 'Sync' alone checked, the third
// case, every stored flag stays 0 although the box is on.
TEST_F(CCFieldsTest, ModelBoxesStoreTheirFlagsAndVariantsOnlyWithTheirModel)
{
    struct Case {
        bool wat, djf, sync, twoPops, dividing;
        // The expected flags stand in the same order as the five box states before them.
        UInt8 show[kCCModelFlags];
    };
    const Case cases[] = {
        {true, false, false, false, false, {1, 0, 0, 0, 0}},
        {false, true, true, false, false, {0, 1, 1, 0, 0}},
        {false, false, true, false, false, {0, 0, 0, 0, 0}},   // Sync without Dean-Jett-Fox
        {false, false, false, true, true, {0, 0, 0, 1, 1}},
        {false, false, false, false, true, {0, 0, 0, 0, 0}},   // dividing without two populations
        {true, true, false, true, false, {1, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        // All cases run on one window, so each sets all five boxes; one left out would keep its
        // state from the case before.
        Check('MWat', c.wat);
        Check('MDJF', c.djf);
        Check('Sync', c.sync);
        Check('M2pp', c.twoPops);
        Check('2Div', c.dividing);
        ReadBack();
        const CCModelsOptions o = node->GetModelsOptions();
        for (SInt32 i = 0; i < kCCModelFlags; ++i) EXPECT_EQ(o.show[i], c.show[i]) << "flag " << i;
        // A variant's box is enabled by its model alone, whether or not it is checked itself,
        // while the variant's own panel needs both. In the third case 'Sync' is checked but
        // disabled, and 'SyBx' is disabled too.
        EXPECT_EQ(Enabled(Pane('Sync')), c.djf);
        EXPECT_EQ(Enabled(Pane('2Div')), c.twoPops);
        EXPECT_EQ(Enabled(Pane('SyBx')), c.djf && c.sync);
        EXPECT_EQ(Enabled(Pane('21Bx')), c.twoPops);
        EXPECT_EQ(Enabled(Pane('22Bx')), c.twoPops && c.dividing);
    }
}

TEST_F(CCFieldsTest, FeatureAndDrawingBoxesFollowTheNodeFlagsBothWays)
{
    // The first three sets together hold each of the eight tested flags once, so each box is seen
    // on at least once; the final 0 has them all off.
    const UInt32 boxFlags[] = {kCCFilterDebris | kCCSplitSPhase | kCCDrawSum,
                               kCCFilterDoublets | kCCModelApoptosis | kCCDrawComponents | kCCFillModels,
                               kCCOverlayStats, 0};
    const std::pair<PaneIDT, UInt32> boxes[] = {{'Debs', kCCFilterDebris}, {'Dubs', kCCFilterDoublets},
                                                {'Apop', kCCModelApoptosis}, {'SubS', kCCSplitSPhase},
                                                {'FCmp', kCCFillModels}, {'DCmp', kCCDrawComponents},
                                                {'DSum', kCCDrawSum}, {'Over', kCCOverlayStats}};
    for (UInt32 flags : boxFlags) {
        // Groups open: the hidden-group bits follow the triangles, not this.
        node->SetFeatureFlags(flags);
        window->SetCellCycleFields(false);
        for (const auto& [id, bit] : boxes) EXPECT_EQ(Pane(id)->GetValue(), (flags & bit) ? 1 : 0) << id;
        // The node gets the opposite of what the boxes show, within the low eight bits and with
        // auto-scale left clear. A box that was not read back would then leave its inverted bit
        // behind and fail the comparison.
        node->SetFeatureFlags(~flags & 0xFFu & ~UInt32(kCCAutoScale));
        window->GetCellCycleFields();
        // Auto-scale and the three hidden-group bits belong to none of the boxes listed above, so
        // they are masked out before comparing.
        EXPECT_EQ(node->GetFeatureFlags() & ~UInt32(kCCAutoScale | kCCHideModelUI | kCCHideConstraintsUI |
                                                     kCCHideAdvancedUI),
                  flags);
    }
}

// The panels win over the node: 777 is shown, the node is changed to 5, and reading the panels
// brings 777 back.
TEST_F(CCFieldsTest, ReadingThePanelsKeepsTheYLimitsAndDropsSavedFits)
{
    CellCycleGInfo info = node->GetGInfo();
    info.minimum = 3;
    info.maximum = 777;
    node->SetGInfo(info);
    window->SetCellCycleFields(false);
    info.maximum = 5;   // the node changes meanwhile; the panels hold what they showed
    node->SetGInfo(info);
    // One saved entry is put in beforehand, so the count of 0 after the reading shows that the
    // reading emptied the list.
    node->GetSavedCoefficients().InsertItemAt(0, SString("1 2 3"));
    window->GetCellCycleFields();
    EXPECT_EQ(node->GetGInfo().minimum, 3);
    EXPECT_EQ(node->GetGInfo().maximum, 777);
    EXPECT_EQ(node->GetSavedCoefficients().GetCount(), 0);
}

// G1 ratios are held between 0.25 and 0.8, G2 ratios between 1.25 and 4. A typed 0.9 for G1
// becomes 0.8 and 0.1 becomes 0.25, but 0 is not pinned to the lower bound: it gives the default,
// 0.5 for 'G1Mv' and 2 for 'G2Mv'.
TEST_F(CCFieldsTest, RatioFieldsArePinnedIntoTheirRangeAndTheNodeStoresThePinnedRatio)
{
    struct Case {
        PaneIDT field;
        SInt32 slot;
        float typed, shown;
    };
    const Case cases[] = {
        {'G1Mv', kCCSlotG1Mean, 0.9f, 0.8f},  {'G1Mv', kCCSlotG1Mean, 0.1f, 0.25f},
        {'G1Mv', kCCSlotG1Mean, 0.0f, 0.5f},  {'G1Mv', kCCSlotG1Mean, 0.6f, 0.6f},
        {'G2Mv', kCCSlotG2Mean, 5.0f, 4.0f},  {'G2Mv', kCCSlotG2Mean, 1.0f, 1.25f},
        {'G2Mv', kCCSlotG2Mean, 0.0f, 2.0f},  {'SyMv', kCCSlotSynchMean, 0.1f, 0.25f},
        {'21Mv', kCCSlotSecondG1Mean, 0.9f, 0.8f}, {'22Mv', kCCSlotSecondG2Mean, 1.0f, 1.25f},
    };
    for (const Case& c : cases) {
        SDecimalNumberField* field = CCFieldsNumber(Pane(c.field));
        ASSERT_NE(field, nullptr) << c.field;
        field->SetValue(double(c.typed));
        // Reading alone must already store the pinned ratio. The field's own text is checked only
        // after the adjusting call, which is why ReadBack is not used here.
        window->GetCellCycleFields();
        EXPECT_FLOAT_EQ(node->GetModelsOptions().slot[c.slot].value, c.shown) << c.field << " " << c.typed;
        window->AdjustCellCycleFields();
        EXPECT_FLOAT_EQ(field->GetFloatValue(), c.shown) << c.field << " " << c.typed;
    }
}

// The 0 is replaced only when shown; the width of 7.5 next to it passes through unchanged.
TEST_F(CCFieldsTest, AWidthOfZeroIsShownAsFive)
{
    CCModelsOptions o = node->GetModelsOptions();
    o.slot[kCCSlotG2CV].value = 0.0f;
    o.slot[kCCSlotG1CV].value = 7.5f;
    node->SetModelsOptions(o);
    window->SetCellCycleFields(false);
    EXPECT_FLOAT_EQ(CCFieldsNumber(Pane('G2Cv'))->GetFloatValue(), 5.0f);
    EXPECT_FLOAT_EQ(CCFieldsNumber(Pane('G1Cv'))->GetFloatValue(), 7.5f);
}

// The same item number means different kinds in different panels: item 3 is FixedToValue in 'G1CV'
// but LessThanValue in 'SyCV', and item 2 is BasedOnOther in the one and FixedToValue in the
// other. The value field shows only for the kinds that need a number.
TEST_F(CCFieldsTest, WidthMenusStoreTheKindsOfTheirPanel)
{
    struct Case {
        PaneIDT menu;
        SInt32 slot;
        SInt32 item;
        UInt8 kind;
        bool valueShown;
    };
    const Case cases[] = {
        {'G1CV', kCCSlotG1CV, 1, NotFixed, false},        {'G1CV', kCCSlotG1CV, 2, BasedOnOther, false},
        {'G1CV', kCCSlotG1CV, 3, FixedToValue, true},     {'SyCV', kCCSlotSynchCV, 1, NotFixed, false},
        {'SyCV', kCCSlotSynchCV, 2, FixedToValue, true},  {'SyCV', kCCSlotSynchCV, 3, LessThanValue, true},
        {'22CV', kCCSlotSecondG2CV, 3, FixedToValue, true},
    };
    for (const Case& c : cases) {
        SPopupMenu* menu = CCFieldsMenu(Pane(c.menu));
        ASSERT_NE(menu, nullptr) << c.menu;
        menu->SetValue(c.item);
        ReadBack();
        EXPECT_EQ(node->GetModelsOptions().slot[c.slot].kind, c.kind) << c.menu << " item " << c.item;
        // The value field's id is the menu's with its last two characters replaced: the mask keeps
        // 'G1' of 'G1CV', and 'C' and 'v' are put in the low bytes, giving 'G1Cv'.
        const PaneIDT value = (c.menu & 0xFFFF0000) | ('C' << 8) | 'v';
        EXPECT_EQ(Shown(Pane(value)), c.valueShown) << c.menu << " item " << c.item;
        // And back: the stored kind selects the same item.
        menu->SetValue(1);
        window->SetCellCycleFields(false);
        EXPECT_EQ(menu->GetValue(), c.item) << c.menu;
    }
}

TEST_F(CCFieldsTest, RatioFieldAppearsWithARatioKindAndTakesItsDefault)
{
    struct Case {
        PaneIDT menu, field;
        float defaultRatio;
    };
    const Case cases[] = {{'G1MV', 'G1Mv', 0.5f}, {'G2MV', 'G2Mv', 2.0f}, {'21MV', '21Mv', 0.5f}};
    for (const Case& c : cases) {
        SPopupMenu* menu = CCFieldsMenu(Pane(c.menu));
        SDecimalNumberField* field = CCFieldsNumber(Pane(c.field));
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(field, nullptr);
        menu->SetValue(1);
        ReadBack();
        EXPECT_FALSE(Shown(field)) << c.field;
        // A zero is left in the hidden field, so the ratio seen after item 2 is chosen must be the
        // default and not a number from before.
        field->SetValue(0.0);
        menu->SetValue(2);
        ReadBack();
        EXPECT_TRUE(Shown(field)) << c.field;
        EXPECT_FLOAT_EQ(field->GetFloatValue(), c.defaultRatio) << c.field;
    }
}

TEST_F(CCFieldsTest, RangesAreOfferedInTheMeanMenusAndChosenByName)
{
    node->AddRange(CCFieldsRange("S", 250, 330));
    node->AddRange(CCFieldsRange("Peak", 150, 250));
    SPopupMenu* menu = CCFieldsMenu(Pane('G1MV'));
    ASSERT_NE(menu, nullptr);
    SString name("Peak");
    const short item = window->FindRangeInMeanMenu(menu, name);
    // Items 1 and 2 are the menu's fixed entries, not fixed and ratio, so a range can only come
    // after them.
    ASSERT_GT(item, 2);
    SString text;
    menu->GetMenuItemText(item, text);
    EXPECT_EQ(Str(text), "In Peak");
    // The menu shows the range with "In " before it; parsing the item gives back the bare name
    // that the node stores.
    EXPECT_EQ(Str(window->ParseRangeFromMenuItem(menu, item)), "Peak");
    menu->SetValue(item);
    ReadBack();
    FixValueOptions slot = node->GetModelsOptions().slot[kCCSlotG1Mean];
    EXPECT_EQ(slot.kind, WithinRange);
    EXPECT_EQ(CCFieldsName(slot), "Peak");
    // Shown again from the node by name.
    menu->SetValue(1);
    window->SetCellCycleFields(false);
    EXPECT_EQ(menu->GetValue(), item);
}

TEST_F(CCFieldsTest, SecondItemOfTheSynchronisedMeanMenuNamesItsRange)
{
    // For the other panels item 2 is a ratio; here it is a range by its own text.
    struct Case {
        PaneIDT menu;
        SInt32 slot;
        UInt8 kind;
        const char* name;
    };
    // The test adds no range itself. Item 2 of 'SyMV' still stores WithinRange with the name
    // "Sync", while item 2 of 'G1MV' stores a ratio kind and an empty name.
    const Case cases[] = {{'SyMV', kCCSlotSynchMean, WithinRange, "Sync"}, {'G1MV', kCCSlotG1Mean, BasedOnOther, ""}};
    for (const Case& c : cases) {
        SPopupMenu* menu = CCFieldsMenu(Pane(c.menu));
        ASSERT_NE(menu, nullptr);
        menu->SetValue(2);
        ReadBack();
        const FixValueOptions slot = node->GetModelsOptions().slot[c.slot];
        EXPECT_EQ(slot.kind, c.kind) << c.menu;
        EXPECT_EQ(CCFieldsName(slot), c.name) << c.menu;
    }
}

TEST_F(CCFieldsTest, AConstraintWhoseRangeWentShowsUnfixedAndIsStoredSo)
{
    // A is added before B, so that deleting it changes the list that B's menu item comes from.
    node->AddRange(CCFieldsRange("A", 100, 150));
    node->AddRange(CCFieldsRange("B", 150, 250));
    SPopupMenu* menu = CCFieldsMenu(Pane('G2MV'));
    ASSERT_NE(menu, nullptr);
    SString b("B");
    menu->SetValue(window->FindRangeInMeanMenu(menu, b));
    ReadBack();
    ASSERT_EQ(CCFieldsName(node->GetModelsOptions().slot[kCCSlotG2Mean]), "B");

    // A range before it goes: the menu, refilled, still names B.
    node->DeleteRangeFromList(node->FindMarkerByName(SString("A"), nullptr));
    menu->GetMenuUtility()->LoadMenuItems();
    SString chosen;
    menu->GetMenuItemText(short(menu->GetValue()), chosen);
    EXPECT_EQ(Str(chosen), "In B");

    // B itself goes: item 1, read back as not fixed.
    node->DeleteRangeFromList(node->FindMarkerByName(SString("B"), nullptr));
    // Showing the node finds no range named B and falls back to item 1; the ReadBack further down
    // then stores NotFixed in the node.
    window->SetCellCycleFields(false);
    EXPECT_EQ(menu->GetValue(), 1);
    ReadBack();
    EXPECT_EQ(node->GetModelsOptions().slot[kCCSlotG2Mean].kind, NotFixed);
}

TEST_F(CCFieldsTest, DrawingOptionsGoToTheNodeAtOnceAndFillNeedsComponents)
{
    Check('DCmp', false);
    Check('FCmp', true);
    Check('DSum', true);
    window->AdjustDrawOptionsFields();
    EXPECT_FALSE(Enabled(Pane('FCmp')));
    // The fill flag stays set while its box is disabled, unlike the model variants, whose flags
    // drop to 0 without their model. AdjustDrawOptionsFields has stored the flags by itself, with
    // no call to GetCellCycleFields.
    EXPECT_EQ(node->GetFeatureFlags() & (kCCDrawComponents | kCCFillModels | kCCDrawSum),
              UInt32(kCCFillModels | kCCDrawSum));
    Check('DCmp', true);
    window->AdjustDrawOptionsFields();
    EXPECT_TRUE(Enabled(Pane('FCmp')));
    EXPECT_TRUE(node->GetFeatureFlags() & kCCDrawComponents);
}

TEST_F(CCFieldsTest, OverlayBoxNeedsAStatistic)
{
    window->AdjustCellCycleFields();
    EXPECT_FALSE(Enabled(Pane('Over')));
    node->SetStat(SString("Median : DNA-A"));
    // The box is looked at again only after another adjusting call, since setting the statistic on
    // the node does not go through the window.
    window->AdjustCellCycleFields();
    EXPECT_TRUE(Enabled(Pane('Over')));
}

TEST_F(CCFieldsTest, AClosedGroupIsClosedAgainInTheNextWindow)
{
    LPane* triangle = Pane('Tri2');
    ASSERT_NE(triangle, nullptr);
    // Starts from an open group. An open triangle, value 1, reads back as the hide bit clear, a
    // closed one as the bit set.
    node->SetFeatureFlags(node->GetFeatureFlags() & ~UInt32(kCCHideConstraintsUI));
    window->SetCellCycleFields(false);
    triangle->SetValue(1);
    window->GetCellCycleFields();
    EXPECT_FALSE(node->GetFeatureFlags() & kCCHideConstraintsUI);
    window->CloseTriangle('Tri2');
    window->GetCellCycleFields();
    EXPECT_TRUE(node->GetFeatureFlags() & kCCHideConstraintsUI);

    window->AllowDeletion();
    delete window;
    // Cleared so that the deleted window cannot be reached through this pointer if opening the
    // next one fails.
    window = nullptr;
    ASSERT_NE(Open(), nullptr);
    // SetUp silenced only the first window, so the new one has to be silenced as well.
    window->StopListening();
    // The node outlived the first window and carries the hide bit, from which the new window
    // closes the triangle and hides its box.
    EXPECT_EQ(Pane('Tri2')->GetValue(), 0);
    EXPECT_FALSE(Shown(Pane('Box2')));
}

TEST_F(CCFieldsTest, PanelsNeedANode)
{
    window->SetCCNode(nullptr);
    const std::function<void()> calls[] = {[&] { window->SetCellCycleFields(false); },
                                           [&] { window->GetCellCycleFields(); },
                                           [&] { window->AdjustCellCycleFields(); },
                                           [&] { window->AdjustDrawOptionsFields(); }};
    for (const auto& call : calls) {
        try {
            call();
            // Reached only when the call returns without throwing. The failure is not fatal, so
            // the remaining calls are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), 'nilP');
        }
    }
    window->SetCCNode(node);
}

}  // namespace
