// The information dialog of a layout graph item: what OK, Apply and Cancel
// leave on the item (show flags, axis flags, size percentages, overlay
// offsets, control layers, the dependents that follow their boxes), the
// keyword menu, the menus an overlay cannot use, an item without its
// population, the panel kept between dialogs and the way in by double-click.
#include "Source/UI/LayoutEditor/FLayout/FLayoutItemInfo.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Source/LayoutEditor/FLayout/GraphItemDialogFixture.h"
#include "Tests/Source/LayoutEditor/LayoutItemTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using layoutitems::ItemTestEditor;
using layoutitems::ItemTestView;

// The graph node's natural size, which the percentages refer to.
constexpr SInt16 kInfoNodeWidth = 336;
// The percentages used on this height divide without a remainder: 80 percent of 300 is 240 and
// half is 150, so the expected sizes need no rounding rule.
constexpr SInt16 kInfoNodeHeight = 300;

// Each test scripts the dialog before opening it. Answers queued with
// StDialogHandler::PrepareAnswer are taken in the order they were queued, one for every pass of
// the open dialog. An answer is either a plain message or a function that edits or inspects the
// window and returns a message; msg_Nothing leaves the dialog open for the next answer.
class LayoutItemInfoTest : public layoutitems::GraphItemDialogFixture {
protected:
    void SetUp() override
    {
        GraphItemDialogFixture::SetUp();
        // One test expects exactly one notice, so a notice left by an earlier test would make its
        // count wrong.
        TheNotificationDouble().notices.clear();
        mPrefs.Set(LE_UseMultiItemUI)->LE_UseMultiItemUI = false;
        // The current panel is static and outlives a dialog. Without this reset, a test that
        // leaves panel 3 behind would decide where the dialogs of the next test open.
        FLayoutItemInfo::SetCurrentPanel(1);
    }
    // A graph item of node on the page at its natural size.
    FLayoutItem* ItemOf(FAnalysisNode* node)
    {
        SString name("graph");
        // Rect takes top, left, bottom, right, so this item spans 10 to 310 down and 20 to 356
        // across. Tests that check the corner rely on top 10 and left 20.
        Rect bounds{10, 20, SInt16(10 + kInfoNodeHeight), SInt16(20 + kInfoNodeWidth)};
        auto* item = new FLayoutItem(view.get(), name, bounds, node, true);
        item->SetBounds(bounds);
        // The view takes the item into its page and no test deletes it. Tests that call this in a
        // loop pile their items up at the same place, which does no harm because each looks at its
        // own item.
        view->AddDrawObject(item);
        return item;
    }
    static bool Run(FLayoutItem& item)
    {
        // The result tells how the dialog was closed: true after 'Okay', false after 'Cncl'. The
        // queued answers must end with one of the two, or nothing prepared closes the dialog.
        FLayoutItemInfo dialog(item);
        return dialog.HandleDialog();
    }
    // The cast result is used without a test, so id has to name a pane that exists and is an
    // LControl.
    static void Check(LWindow& d, PaneIDT id, bool on) { dynamic_cast<LControl*>(d.FindPaneByID(id))->SetValue(on ? 1 : 0); }
    static bool IsChecked(LWindow& d, PaneIDT id) { return dynamic_cast<LControl*>(d.FindPaneByID(id))->GetValue() != 0; }
    // The subtraction is done in int, so the extent of a Rect with 16-bit edges cannot overflow
    // here.
    static SInt32 Width(const Rect& r) { return r.right - r.left; }
    static SInt32 Height(const Rect& r) { return r.bottom - r.top; }
};

// ---- OK, Apply and Cancel ---------------------------------------------------------------------

TEST_F(LayoutItemInfoTest, OkMovesEachSettingIntoTheItem)
{
    // A row edits the open window in edit and inspects the item in expect after the dialog has
    // closed. Its message is what the edit answer sends; the default keeps the dialog open, and
    // the control layer row replaces it with 'DoIt' to act on the selected list row.
    struct Case {
        const char* what;
        std::function<void(LWindow&)> edit;
        std::function<void(FLayoutItem&)> expect;
        MessageT message = msg_Nothing;
    };
    const std::vector<Case> cases = {
        {"sample name off", [](LWindow& d) { Check(d, 'Smpl', false); },
         [](FLayoutItem& i) { EXPECT_EQ(i.GetShowFlags() & kShowSampleName, 0u); }},
        {"title on", [](LWindow& d) { Check(d, 'Titl', true); },
         [](FLayoutItem& i) { EXPECT_NE(i.GetShowFlags() & kShowTitle, 0u); }},
        {"history back-gating", [](LWindow& d) { Check(d, 'HBak', true); },
         [](FLayoutItem& i) { EXPECT_NE(i.GetShowFlags() & kLIHistoryBackGate, 0u); }},
        // The two gate boxes say what is shown; the bits say what is hidden.
        {"gate frequencies unchecked hides them", [](LWindow& d) { Check(d, 'GFrq', false); },
         [](FLayoutItem& i) { EXPECT_NE(i.GetShowFlags() & kShowNoGateFrequencies, 0u); }},
        {"gate names checked shows them", [](LWindow& d) { Check(d, 'GNam', true); },
         [](FLayoutItem& i) { EXPECT_EQ(i.GetShowFlags() & kShowNoGateNames, 0u); }},
        {"offset overlay", [](LWindow& d) { Check(d, 'OOHG', true); },
         [](FLayoutItem& i) { EXPECT_NE(i.GetShowFlags() & kShow3DOverlayOffset, 0u); }},
        {"X ticks hidden", [](LWindow& d) { Check(d, 'HiXT', true); },
         [](FLayoutItem& i) { EXPECT_TRUE(i.GetGraphSpec()->TestFlag(kGraphFlagHideXTicks)); }},
        {"Y label hidden", [](LWindow& d) { Check(d, 'HiYL', true); },
         [](FLayoutItem& i) { EXPECT_TRUE(i.GetGraphSpec()->TestFlag(kGraphFlagHideYLabel)); }},
        {"grid", [](LWindow& d) { Check(d, 'Grid', true); },
         [](FLayoutItem& i) { EXPECT_TRUE(i.GetGraphSpec()->TestFlag(kGraphFlagDrawGrid)); }},
        {"half width", [](LWindow& d) { Type(d, 'HSc%', "50"); },
         [](FLayoutItem& i) {
             // 50 percent of 336 is 168. The height field was not typed in, so the height has to
             // remain 300.
             EXPECT_EQ(Width(i.GetBounds()), kInfoNodeWidth / 2);
             EXPECT_EQ(Height(i.GetBounds()), kInfoNodeHeight);
         }},
        // Only the whole number a typed percentage begins with counts.
        {"height 80.6 is 80 percent", [](LWindow& d) { Type(d, 'VSc%', "80.6"); },
         [](FLayoutItem& i) { EXPECT_EQ(Height(i.GetBounds()), SInt32(kInfoNodeHeight * 80 / 100)); }},
        {"offsets", [](LWindow& d) { Type(d, 'Off%', "12.5"); Type(d, 'OffA', "30"); },
         [](FLayoutItem& i) {
             // Unlike the size percentages, the offset keeps its fraction: 12.5 must not arrive as
             // 12.
             EXPECT_FLOAT_EQ(i.GetOffsetPercent(), 12.5f);
             EXPECT_FLOAT_EQ(i.GetOffsetAngle(), 30.0f);
         }},
        {"annotation text", [](LWindow& d) { Type(d, 'ATxt', "Day 3 & <CD4>"); },
         [](FLayoutItem& i) {
             SString text;
             i.GetAnnotation(text);
             // Characters that mean something in markup must come back exactly as typed, neither
             // escaped nor dropped. The string is built from data and length, so the comparison
             // covers the whole text.
             EXPECT_EQ(std::string(text.Data(), size_t(text.Length())), "Day 3 & <CD4>");
         }},
        {"own text styles",
         [](LWindow& d) {
             // The preference box is cleared first and the size picked afterwards; the size is
             // chosen by its text, not by its row number.
             Check(d, 'FPrf', false);
             dynamic_cast<SPopupMenu*>(d.FindPaneByID('GFn1'))->SetStringValue(SString("14"));
         },
         [](FLayoutItem& i) {
             // Two things must have reached the graph spec: it no longer takes its text styles
             // from the preferences, and the gate annotations have the chosen size.
             EXPECT_FALSE(i.GetGraphSpec()->TraitsSetByPrefs());
             EXPECT_EQ(i.GetGraphSpec()->GetGateAnnotationTraits().size, 14);
         }},
        {"a selected row becomes a control layer",
         [](LWindow& d) { dynamic_cast<SListBox*>(d.FindPaneByID('Clst'))->GetDataList()->SetSelected(0); },
         [](FLayoutItem& i) { EXPECT_TRUE(i.GetLayer(1)->IsControl()); }, 'DoIt'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new item for every row keeps the edits of one row from satisfying or spoiling the
        // next.
        FLayoutItem* item = ItemOf(b);
        // These start flags make the edits real changes. The sample name is on so it can go off,
        // gate names are hidden so they can be shown, and the title and hidden-frequencies bits
        // are clear so they can be set.
        item->SetShowFlags(SInt32(kShowSampleName | kShowGates | kShowNoGateNames));
        StDialogHandler::PrepareAnswer(Act(c.edit, c.message));
        StDialogHandler::PrepareAnswer('Okay');
        EXPECT_TRUE(Run(*item));
        c.expect(*item);
        // Nothing may be left in the queue. A leftover answer would mean that the dialog closed
        // before OK was reached, and the next dialog would take it as its own.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    }
}

// The edits reach every kind of state the dialog handles here: show flags, graph flags, size,
// offset, annotation and control layer. All of them have to wait in the dialog until OK or Apply.
TEST_F(LayoutItemInfoTest, CancelLeavesTheItemAsItWas)
{
    FLayoutItem* item = ItemOf(b);
    item->SetShowFlags(SInt32(kShowSampleName | kShowGates));
    SString note("note");
    item->SetAnnotation(note);
    const UInt32 flags = item->GetShowFlags();
    // The grid box ends up in the graph spec and not in the show flags, so both sets of flags are
    // recorded for the comparison.
    const UInt32 graphFlags = item->GetGraphSpec()->GetFlags();
    const Rect bounds = item->GetBounds();
    const float percent = item->GetOffsetPercent();
    StDialogHandler::PrepareAnswer(Act(
        [](LWindow& d) {
            Check(d, 'Smpl', false);
            Check(d, 'Titl', true);
            Check(d, 'Grid', true);
            Type(d, 'HSc%', "40");
            Type(d, 'Off%', "50");
            Type(d, 'ATxt', "changed");
            // List rows count from 0 and layers from 1. This item has a single layer, so row 0 is
            // layer 1, the one checked at the end.
            dynamic_cast<SListBox*>(d.FindPaneByID('Clst'))->GetDataList()->SetSelected(0);
        },
        'DoIt'));
    StDialogHandler::PrepareAnswer('Cncl');
    EXPECT_FALSE(Run(*item));
    EXPECT_EQ(item->GetShowFlags(), flags);
    EXPECT_EQ(item->GetGraphSpec()->GetFlags(), graphFlags);
    EXPECT_EQ(item->GetBounds(), bounds);
    EXPECT_FLOAT_EQ(item->GetOffsetPercent(), percent);
    // 'DoIt' was sent before Cancel, so this shows that the control choice, too, is held in the
    // dialog and not written to the layer at once.
    EXPECT_FALSE(item->GetLayer(1)->IsControl());
    SString text;
    item->GetAnnotation(text);
    EXPECT_EQ(std::string(text.Data(), size_t(text.Length())), "note");
}

TEST_F(LayoutItemInfoTest, ApplyWritesTheItemWhileTheDialogStaysOpenAndCancelKeepsIt)
{
    FLayoutItem* item = ItemOf(b);
    item->SetShowFlags(SInt32(kShowSampleName));
    bool seenApplied = false;
    StDialogHandler::PrepareAnswer(Act([](LWindow& d) { Check(d, 'Titl', true); }, 'Appl'));
    // This answer runs after 'Appl' has been handled and before the dialog closes. Reading the
    // item here is what separates a write by Apply from a write made on closing.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        seenApplied = (item->GetShowFlags() & kShowTitle) != 0;
        EXPECT_TRUE(d.IsVisible());
        return MessageT('Cncl');
    });
    // False although the item has changed: the result reports that Cancel closed the dialog, not
    // whether anything was applied.
    EXPECT_FALSE(Run(*item));
    EXPECT_TRUE(seenApplied);
    EXPECT_NE(item->GetShowFlags() & kShowTitle, 0u);
}

TEST_F(LayoutItemInfoTest, OkWithoutEditsKeepsLongAndMultiLineAnnotations)
{
    // The first text has three lines parted by carriage returns. The second has 600 characters,
    // more than the 255 a Pascal string can hold, followed by markup characters and a byte outside
    // ASCII. Neither may be cut, split or converted on its way through the edit field.
    for (const std::string& text : {std::string("first\rsecond\rthird"), std::string(600, 'x') + "&<\xC9>"}) {
        FLayoutItem* item = ItemOf(b);
        SString annotation(text.c_str());
        item->SetAnnotation(annotation);
        StDialogHandler::PrepareAnswer('Okay');
        EXPECT_TRUE(Run(*item));
        SString after;
        item->GetAnnotation(after);
        EXPECT_EQ(std::string(after.Data(), size_t(after.Length())), text);
    }
}

TEST_F(LayoutItemInfoTest, ApplyingUnchangedPercentagesKeepsTheBounds)
{
    // 200 of 336 points shows as a rounded percentage; applying it again
    // must not turn the rounding into a new size.
    FLayoutItem* item = ItemOf(b);
    // Top, left, bottom, right again: 250 high and 200 wide. That is 83.33 percent of 300 and
    // 59.52 percent of 336. Recomputed from 83 and 60 percent, the item would become 249 high and
    // 201 wide.
    const Rect odd{10, 20, 10 + 250, 20 + 200};
    item->SetBounds(odd);
    // Two Applies and an OK write the item three times, so a rounding error that grows with every
    // write would show up as well.
    StDialogHandler::PrepareAnswer('Appl');
    StDialogHandler::PrepareAnswer('Appl');
    StDialogHandler::PrepareAnswer('Okay');
    EXPECT_TRUE(Run(*item));
    EXPECT_EQ(item->GetBounds(), odd);
}

TEST_F(LayoutItemInfoTest, PercentagesOutsideTheCoordinateRangeStayOnThePage)
{
    struct Case {
        const char* width;
        const char* height;
    };
    // The three pairs cover products far beyond a 16-bit coordinate, a negative and a zero
    // percentage, and text with no number in it.
    for (const Case& c : {Case{"99999999", "100000"}, Case{"-50", "0"}, Case{"abc", "100"}}) {
        SCOPED_TRACE(c.width);
        FLayoutItem* item = ItemOf(b);
        StDialogHandler::PrepareAnswer(Act(
            [&c](LWindow& d) {
                Type(d, 'HSc%', c.width);
                Type(d, 'VSc%', c.height);
            },
            'Okay'));
        // OK still closes the dialog with true; the bad number does not keep it open.
        EXPECT_TRUE(Run(*item));
        const Rect r = item->GetBounds();
        // The top left corner must stay put, and the checks below require a width and height above
        // zero. The exact size is left open on purpose of the check: an edge that wrapped round 16
        // bits could land left of or above the corner.
        EXPECT_EQ(r.left, 20);
        EXPECT_EQ(r.top, 10);
        EXPECT_GT(r.right, r.left);
        EXPECT_GT(r.bottom, r.top);
    }
}

TEST_F(LayoutItemInfoTest, DependentsFollowTheirBoxes)
{
    // The last three fields say which dependents must exist afterwards. makeAnnotation supplies
    // one beforehand, since switching the annotation off proves nothing unless there is one to
    // remove.
    struct Case {
        const char* what;
        UInt32 startFlags;
        bool makeAnnotation;
        PaneIDT box;
        bool checked;
        bool legend, annotation, table;
    };
    const std::vector<Case> cases = {
        {"legend on", 0, false, 'Lgnd', true, true, false, false},
        // Off while the legend is missing: nothing to make.
        {"legend off while missing", kShowLegend, false, 'Lgnd', false, false, false, false},
        {"annotation off", kShowAnnotation, true, 'ShAn', false, false, false, false},
        {"annotation on", 0, false, 'ShAn', true, false, true, false},
        {"statistics table on", 0, false, 'ShSt', true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FLayoutItem* item = ItemOf(b);
        item->SetShowFlags(SInt32(c.startFlags));
        if (c.makeAnnotation) item->CreateAnnotation();
        StDialogHandler::PrepareAnswer(Act([&c](LWindow& d) { Check(d, c.box, c.checked); }, 'Okay'));
        EXPECT_TRUE(Run(*item));
        // All three dependents are compared in every row, which also shows that a box leaves the
        // other two alone.
        EXPECT_EQ(item->GetLegendItem() != nullptr, c.legend);
        EXPECT_EQ(item->GetAnnotationItem() != nullptr, c.annotation);
        EXPECT_EQ(item->GetStatTable() != nullptr, c.table);
    }
}

TEST_F(LayoutItemInfoTest, OverlayOffsetsOpenOnlyForOneDimensionalGraphsWithTheBoxChecked)
{
    // boxEnabled is the state expected of the offset box 'OOHG', fieldsEnabled that of the group
    // 'Offs' with the offset fields.
    struct Case {
        UInt32 type;
        bool offsetOverlay;
        bool boxEnabled, fieldsEnabled;
    };
    // The dot plot has the overlay flag set and still gets a disabled box, so the graph type
    // outweighs the flag. The two histograms differ in the flag alone, which then decides about
    // the fields.
    for (const Case& c : {Case{kGraphTypeDotPlot, true, false, false}, Case{kGraphTypeHistogram, false, true, false},
                          Case{kGraphTypeHistogram, true, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.offsetOverlay);
        FLayoutItem* item = ItemOf(b);
        item->GetGraphSpec()->SetType(c.type);
        item->SetShowFlags(c.offsetOverlay ? SInt32(kShow3DOverlayOffset) : 0);
        StDialogHandler::PrepareAnswer([&c](LWindow& d) {
            EXPECT_EQ(bool(d.FindPaneByID('OOHG')->IsEnabled()), c.boxEnabled);
            EXPECT_EQ(bool(d.FindPaneByID('Offs')->IsEnabled()), c.fieldsEnabled);
            return MessageT('Cncl');
        });
        Run(*item);
    }
}

TEST_F(LayoutItemInfoTest, TheControlsMenuTogglesTheLayerOfItsRowButNotForItsPrompt)
{
    FLayoutItem* item = ItemOf(b);
    item->AddToLegend(a);
    // The item needs two layers; with one, row 2 of the menu would name no layer and the test
    // could not tell the layers apart.
    ASSERT_EQ(item->GetLegendCount(), 2);
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        auto* pop = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Crls'));
        // The prompt names no layer, wherever it stands.
        pop->RemoveAll();
        pop->Append(SString("other"));
        pop->Append(SString("Choose..."));
        // The prompt is put at row 2, a row that does stand for a layer, so the test fails if the
        // row number alone decides.
        pop->SetValue(2);
        // Rows as the list shows them, last layer first: row 2 is layer 1.
        pop->RemoveAll();
        pop->Append(SString("second"));
        pop->Append(SString("first"));
        pop->SetValue(2);
        SString text;
        // After a choice the menu has to show its prompt again, although the rows put in above do
        // not include it.
        pop->GetStringValue(text);
        EXPECT_EQ(std::string(text.Data(), size_t(text.Length())), "Choose...");
        return MessageT('Okay');
    });
    EXPECT_TRUE(Run(*item));
    // This also catches a prompt that acts: it would switch layer 1 on, and the second choice of
    // row 2 would switch it off again.
    EXPECT_TRUE(item->GetLayer(1)->IsControl());
    EXPECT_FALSE(item->GetLayer(2)->IsControl());
}

TEST_F(LayoutItemInfoTest, QueuedTasksRunOneAPassWhileTheDialogIsOpen)
{
    std::unique_ptr<TaskManager> own;
    // A task manager is made just when none exists yet, and own destroys it when the test ends.
    // The next line relies on the constructor having set gTaskManager.
    if (gTaskManager == nullptr) own = std::make_unique<TaskManager>();
    // Tasks left by earlier tests would upset the exact counts below.
    gTaskManager->DeleteAllTasks();
    FLayoutItem* item = ItemOf(b);
    FLayoutItem* other = ItemOf(a);
    item->RequestContents();
    other->RequestContents();
    ASSERT_EQ(gTaskManager->TaskCount(), 2);
    std::vector<SInt32> seen;
    // The answers run later, inside Run, when this loop is over. That is why i is captured by
    // value, while seen outlives the dialog and can be captured by reference.
    for (int i = 0; i < 3; ++i)
        StDialogHandler::PrepareAnswer([&seen, i](LWindow&) {
            seen.push_back(gTaskManager->TaskCount());
            return i == 2 ? MessageT('Cncl') : msg_Nothing;
        });
    Run(*item);
    // The first pass still sees both tasks and every further pass one less. Had the dialog run the
    // whole queue at once, the second entry would be 0.
    EXPECT_EQ(seen, (std::vector<SInt32>{2, 1, 0}));
    gTaskManager->DeleteAllTasks();
}

// ---- what the dialog shows --------------------------------------------------------------------

TEST_F(LayoutItemInfoTest, ShowsTheItemAndItsNaturalSizePercentages)
{
    FLayoutItem* item = ItemOf(b);
    // The item is 150 high and 672 wide, half the natural height and twice the natural width, so
    // the fields must read 50 and 200.
    item->SetBounds(Rect{10, 20, SInt16(10 + kInfoNodeHeight / 2), SInt16(20 + kInfoNodeWidth * 2)});
    // Two bits are set and two are left clear, which gives both a checked and an unchecked box for
    // each sense: title on and sample name off, frequencies hidden and gate names shown.
    item->SetShowFlags(SInt32(kShowTitle | kShowNoGateFrequencies));
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'HSc%'), "200");
        EXPECT_EQ(FieldText(d, 'VSc%'), "50");
        EXPECT_TRUE(IsChecked(d, 'Titl'));
        EXPECT_FALSE(IsChecked(d, 'Smpl'));
        EXPECT_FALSE(IsChecked(d, 'GFrq'));
        EXPECT_TRUE(IsChecked(d, 'GNam'));
        // History exists below the sample only; B is two levels down.
        EXPECT_TRUE(d.FindPaneByID('Hist')->IsEnabled());
        Str255 name;
        d.FindPaneByID('Popn')->GetDescriptor(name);
        // A Str255 keeps its length in byte 0 and its characters from byte 1 on.
        EXPECT_NE(std::string(reinterpret_cast<char*>(name + 1), name[0]).find('B'), std::string::npos);
        return MessageT('Cncl');
    });
    EXPECT_FALSE(Run(*item));
}

TEST_F(LayoutItemInfoTest, AnOverlayCannotChooseColourMapsOrHistory)
{
    FLayoutItem* item = ItemOf(b);
    item->AddToLegend(a);
    ASSERT_EQ(item->GetLegendCount(), 2);
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        SMenuUtility* types = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Grf1'))->GetMenuUtility();
        // Items 4 and 6 must be off while item 5 between them stays on, so a menu disabled as a
        // whole would not pass.
        EXPECT_FALSE(types->IsItemEnabled(4));
        EXPECT_FALSE(types->IsItemEnabled(6));
        EXPECT_TRUE(types->IsItemEnabled(5));
        EXPECT_FALSE(IsChecked(d, 'Hist'));
        EXPECT_FALSE(d.FindPaneByID('Hist')->IsEnabled());
        // One row a layer, the last layer first.
        EXPECT_EQ(dynamic_cast<SListBox*>(d.FindPaneByID('Clst'))->GetDataList()->CountVisibleElements(), 2);
        // Row 0 is the last layer, layer 2. Below, layer 2 has to be the control and layer 1 not,
        // which would come out reversed if rows were taken as layers in order.
        dynamic_cast<SListBox*>(d.FindPaneByID('Clst'))->GetDataList()->SetSelected(0);
        return MessageT('DoIt');
    });
    StDialogHandler::PrepareAnswer('Okay');
    EXPECT_TRUE(Run(*item));
    EXPECT_FALSE(item->GetLayer(1)->IsControl());
    EXPECT_TRUE(item->GetLayer(2)->IsControl());
}

TEST_F(LayoutItemInfoTest, AKeywordAppendsItsCommandAndTheMenuReturnsToSelect)
{
    FLayoutItem* item = ItemOf(b);
    SString keyword("$CYT");
    SampleIDT id = sample->GetSampleID();
    SString command;
    // The expected text comes from the same function that builds keyword commands, given this
    // sample's ID, so the test does not depend on the wording of a command.
    QYML::ConstructKeyCommand(command, keyword, &id, false);
    const std::string expected = "Day " + std::string(command.Data(), size_t(command.Length()));
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        Type(d, 'ATxt', "Day ");
        auto* keys = dynamic_cast<SPopupMenu*>(d.FindPaneByID('KeyV'));
        // Appended last, so that GetCount gives its row further down whatever else the menu holds.
        keys->Append(SString("$CYT"));
        // "Select..." itself adds nothing.
        keys->SetValue(1);
        EXPECT_EQ(FieldText(d, 'ATxt'), "Day ");
        keys->SetValue(keys->GetMenuUtility()->GetCount());
        // Setting the value runs the choice at once: the menu is back on its first row by the time
        // SetValue returns.
        EXPECT_EQ(keys->GetValue(), 1);
        return msg_Nothing;
    });
    // The field is read in the next pass, before OK carries the text into the item. This separates
    // a fault in the field from one in the transfer.
    StDialogHandler::PrepareAnswer([&expected](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'ATxt'), expected);
        return MessageT('Okay');
    });
    EXPECT_TRUE(Run(*item));
    SString text;
    item->GetAnnotation(text);
    EXPECT_EQ(std::string(text.Data(), size_t(text.Length())), expected);
}

TEST_F(LayoutItemInfoTest, AnItemWithoutItsPopulationOpensNoDialog)
{
    // Made from the workspace instead of a node, the item has no population to show.
    auto* item = new FLayoutItem(view.get(), &workspace);
    view->AddDrawObject(item);
    EXPECT_FALSE(Run(*item));
    // An ASSERT, because front() below must not be called on an empty list.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices.front().message.find("cannot be found"), std::string::npos);
}

TEST_F(LayoutItemInfoTest, TheNextDialogOpensOnThePanelLastShown)
{
    FLayoutItem* item = ItemOf(b);
    // Panel 3 differs from the panel 1 chosen in SetUp, so finding 3 later cannot be the starting
    // value.
    StDialogHandler::PrepareAnswer(Act([](LWindow& d) { dynamic_cast<LControl*>(d.FindPaneByID('Tabs'))->SetValue(3); },
                                       'Okay'));
    EXPECT_TRUE(Run(*item));
    EXPECT_EQ(FLayoutItemInfo::CurrentPanel(), 3);
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // Run builds a new dialog object, so the panel can come from the static value alone. The
        // shown panel and the selected tab are separate panes and have to agree.
        EXPECT_EQ(dynamic_cast<LMultiPanelView*>(d.FindPaneByID('PMVw'))->GetCurrentIndex(), 3);
        EXPECT_EQ(dynamic_cast<LControl*>(d.FindPaneByID('Tabs'))->GetValue(), 3);
        return MessageT('Cncl');
    });
    Run(*item);
}

TEST_F(LayoutItemInfoTest, ADoubleClickOnTheItemOpensItsDialog)
{
    FLayoutItem* item = ItemOf(b);
    // With no flags set at the start, the title bit can come from the dialog alone.
    item->SetShowFlags(0);
    StDialogHandler::PrepareAnswer(Act([](LWindow& d) { Check(d, 'Titl', true); }, 'Okay'));
    // The call returns after the dialog has closed. It gives no result to check, so the title flag
    // is the evidence that the dialog opened and OK was taken.
    item->DoDoubleClick(Point{0, 0});
    EXPECT_NE(item->GetShowFlags() & kShowTitle, 0u);
}

TEST_F(LayoutItemInfoTest, Screenshot)
{
    FLayoutItem* item = ItemOf(b);
    item->AddToLegend(a);
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // Setting the tab switches the panel before the image is written. The test checks that
        // both files could be written, not what they show.
        dynamic_cast<LControl*>(d.FindPaneByID('Tabs'))->SetValue(2);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "layout-item-info.png").string().c_str()));
        dynamic_cast<LControl*>(d.FindPaneByID('Tabs'))->SetValue(1);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "layout-item-info-graph.png").string().c_str()));
        return MessageT('Cncl');
    });
    Run(*item);
}

}  // namespace
