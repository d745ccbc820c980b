#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/PanesAndViews/SFocusBox.h"

#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// What the list told its listener.
struct ListBroadcastLog : LListener {
    struct Entry {
        MessageT message;
        SInt32 value;                // 234: the row parameter
        void* pointer;               // the double-click message: the list
        DropRowInfoRec drop;         // 235
    };
    std::vector<Entry> entries;
    std::function<void(const DropRowInfoRec&)> onDrop;
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        Entry e{inMessage, 0, ioParam, {}};
        if (inMessage == msg_ListSelectionChanged) e.value = *static_cast<SInt32*>(ioParam);
        if (inMessage == msg_ListDragReceived) {
            e.drop = *static_cast<DropRowInfoRec*>(ioParam);
            if (onDrop) onDrop(e.drop);
        }
        entries.push_back(e);
    }
    std::vector<MessageT> Messages() const
    {
        std::vector<MessageT> out;
        for (const Entry& e : entries) out.push_back(e.message);
        return out;
    }
};

std::vector<SInt32> ListSelection(const SListData& data)
{
    std::vector<SInt32> out;
    for (SInt32 r = data.FirstSelectedRow(); r >= 0; r = data.NextSelectedRow(r)) out.push_back(r);
    return out;
}

std::vector<std::string> ListRowNames(const SListData& data)
{
    std::vector<std::string> out;
    for (SInt32 r = 0; r < data.CountVisibleElements(); ++r) out.push_back(Str(data.GetNthName(r)));
    return out;
}

class ListBoxTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        LCommander::SetDefaultCommander(nullptr);
        Pump().FixTicks(1000);
    }
    void TearDown() override
    {
        Pump().button = false;
        Pump().ReleaseTicks();
        mList = nullptr;
        QtWindowsTest::TearDown();
        URegistrar::RegisterFrameworkClasses();  // one test builds from the application's classes
    }

    // A window holding one list (height in rows) over the given names.
    template <class ListClass = SListBox>
    ListClass* MakeList(std::vector<std::string> names, SInt16 heightRows = 6)
    {
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' title=\"List\" bounds=100,80,220,160 { }\n"));
        SPaneInfo pane{'List', 200, static_cast<SInt16>(heightRows * 17), true, true,
                       {false, false, false, false}, 4, 4, 0, mWindow};
        SViewInfo view{};
        view.scrollUnit = {1, 17};
        auto* list = new ListClass(pane, view);
        list->SetSuperCommander(mWindow);
        list->InitListBox(&mLog);
        for (const std::string& n : names) mData.Append(SString(n.c_str()));
        list->SetDataList(&mData);
        mWindow->Show();
        mList = list;
        return list;
    }

    // A mouse-down on a row (its middle), a fresh click unless told.
    SMouseDownEvent RowClick(SInt32 row, EventModifiers mods, bool soon = false)
    {
        SPoint32 image;
        mList->GetImageLocation(image);
        SMouseDownEvent m{};
        m.wherePort = {static_cast<SInt16>(image.v + row * 17 + 8), static_cast<SInt16>(image.h + 40)};
        m.macEvent.what = mouseDown;
        mClickTime += soon ? 5 : 200;
        m.macEvent.when = mClickTime;
        m.macEvent.modifiers = mods;
        m.macEvent.where = m.wherePort;
        mList->PortToGlobalPoint(m.macEvent.where);
        return m;
    }
    void ClickRow(SInt32 row, EventModifiers mods = 0, bool soon = false)
    {
        SMouseDownEvent m = RowClick(row, mods, soon);
        mList->Click(m);
    }
    void Key(UInt8 c, EventModifiers mods = 0)
    {
        EventRecord e{};
        e.what = keyDown;
        e.message = c;
        e.modifiers = mods;
        mList->HandleKeyPress(e);
    }
    Point GlobalOfRow(SListBox* list, SInt32 row)
    {
        SPoint32 image;
        list->GetImageLocation(image);
        Point p = {static_cast<SInt16>(image.v + row * 17 + 3), static_cast<SInt16>(image.h + 40)};
        list->PortToGlobalPoint(p);
        return p;
    }

    LWindow* mWindow = nullptr;
    SListBox* mList = nullptr;
    SListData mData;
    ListBroadcastLog mLog;
    UInt32 mClickTime = 10000;
};

// A list whose Shift-click anchor a test may place.
struct AnchoredListBox : SListBox {
    using SListBox::SListBox;
    void SetAnchor(SInt32 inRow) { fAnchorRow = inRow; }
};

const std::vector<std::string> kEightNames = {"Alpha", "Bravo", "Charlie", "Delta",
                                              "Echo", "Foxtrot", "Golf", "Hotel"};

TEST_F(ListBoxTest, ImageIsTwoRowsTallerThanTheRowsAndWidensForPayloadText)
{
    SListBox* list = MakeList({});
    SDimension32 image;
    list->GetImageSize(image);
    EXPECT_EQ(image.height, 2 * 17);
    const SInt32 widthBefore = image.width;

    mData.Append(SString("1: SListPayloadName"));
    std::string longText(120, 'W');
    DataListElement e;
    mData.GetNthVisibleElement(0, e);
    e.payload = SMemoryManager::MyNewHandle(static_cast<SInt32>(longText.size()));
    std::memcpy(*e.payload, longText.data(), longText.size());
    mData.SetNthVisibleElement(0, e);
    mData.Append(SString("short"));
    list->RecomputeSizes();
    list->GetImageSize(image);
    EXPECT_EQ(image.height, 4 * 17);
    EXPECT_GT(list->GetWidestText(), 300);
    EXPECT_EQ(image.width, std::max(widthBefore, list->GetWidestText()));
    SString shown;
    ASSERT_TRUE(list->RowText(0, shown));
    EXPECT_EQ(Str(shown), longText);

    Rect r;
    list->GetRowRect(0, r);
    EXPECT_EQ(r.top, 1);
    list->GetRowRect(3, r);
    EXPECT_EQ(r.top, 51);
    EXPECT_EQ(r.bottom, 68);
    EXPECT_EQ(r.left, 2);
}

TEST_F(ListBoxTest, VisibleRowsLeaveOutSliversAtTheEdges)
{
    SListBox* list = MakeList(kEightNames, 3);
    SInt32 first = -1, last = -1;
    list->GetVisibleRows(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    list->ScrollImageTo(0, 10, false);  // row 0 shows only 7 pixels
    list->GetVisibleRows(first, last);
    EXPECT_EQ(first, 0);
    list->ScrollImageTo(0, 13, false);  // ...and here 4: no longer visible
    list->GetVisibleRows(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
}

// Clicks with and without modifiers: the selection, the anchor and what is
// broadcast, from a given starting selection.
TEST_F(ListBoxTest, ClicksSelectByModifierRules)
{
    struct Case {
        const char* what;
        std::vector<SInt32> before;
        SInt32 anchorBefore;
        SInt32 row;
        EventModifiers mods;
        std::vector<SInt32> after;
        SInt32 anchorAfter;
        std::vector<std::pair<MessageT, SInt32>> told;
    } cases[] = {
        {"plain click", {}, -1, 3, 0, {3}, 3, {{234, 3}}},
        {"plain click replaces", {1, 2}, 1, 5, 0, {5}, 5, {{234, 5}}},
        {"plain click on a selected row keeps the group", {1, 2, 3}, 1, 2, 0, {1, 2, 3}, 1, {}},
        {"command adds", {1}, 1, 4, cmdKey, {1, 4}, 4, {}},
        {"command removes", {1, 4}, 4, 4, cmdKey, {1}, -1, {}},
        {"command removes the last", {4}, 4, 4, cmdKey, {}, -1, {{234, 255}}},
        {"shift below", {2}, 2, 5, shiftKey, {2, 3, 4, 5}, 2, {}},
        {"shift above", {4, 5}, 4, 1, shiftKey, {1, 2, 3, 4, 5}, 5, {}},
        {"shift with nothing selected", {}, -1, 3, shiftKey, {0, 1, 2, 3}, 0, {}},
        {"shift on a selected row", {2, 3, 4}, 2, 3, shiftKey, {3}, 2, {}},
        {"option alone", {2}, 2, 5, optionKey, {2}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mData.Clear();
        auto* list = MakeList<AnchoredListBox>(kEightNames);
        for (SInt32 r : c.before) mData.SetSelected(r);
        list->SetAnchor(c.anchorBefore);
        mLog.entries.clear();
        ClickRow(c.row, c.mods);
        EXPECT_EQ(ListSelection(mData), c.after);
        EXPECT_EQ(list->GetAnchorRow(), c.anchorAfter);
        std::vector<std::pair<MessageT, SInt32>> told;
        for (auto& e : mLog.entries) told.emplace_back(e.message, e.value);
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(list->IsTarget());
        delete mWindow;
    }
}

TEST_F(ListBoxTest, ClicksOffTheRowsAndDoubleClicks)
{
    SListBox* list = MakeList({"a", "b", "c"});
    mData.SetSelected(1);
    ClickRow(5);  // below the last row
    ASSERT_EQ(mLog.entries.size(), 1u);
    EXPECT_EQ(mLog.entries[0].message, msg_ListSelectionChanged);
    EXPECT_EQ(mLog.entries[0].value, -1);
    EXPECT_EQ(ListSelection(mData), (std::vector<SInt32>{1}));

    mLog.entries.clear();
    ClickRow(2);
    ClickRow(2, 0, true);
    EXPECT_EQ(mLog.Messages(), (std::vector<MessageT>{234, 'DoIt'}));
    EXPECT_EQ(mLog.entries[1].pointer, list);
    // A third quick click is neither.
    ClickRow(2, 0, true);
    EXPECT_EQ(mLog.entries.size(), 2u);

    // Row 0 of a list that keeps its first row ignores clicks.
    list->RetainFirst(true);
    mLog.entries.clear();
    ClickRow(0);
    EXPECT_EQ(ListSelection(mData), (std::vector<SInt32>{2}));
    EXPECT_TRUE(mLog.entries.empty());

    // A list that never takes the target still selects, and ignores keys.
    list->SetDontBeTarget(true);
    Key(kListUpArrowKey);
    EXPECT_EQ(ListSelection(mData), (std::vector<SInt32>{2}));
}

TEST_F(ListBoxTest, ArrowKeysMoveOrExtendTheSelection)
{
    struct Case {
        std::vector<SInt32> before;
        UInt8 key;
        EventModifiers mods;
        std::vector<SInt32> after;
    } cases[] = {
        {{3}, kListUpArrowKey, 0, {2}},
        {{3}, kListDownArrowKey, 0, {4}},
        {{3, 4}, kListUpArrowKey, shiftKey, {2, 3, 4}},
        {{3, 4}, kListDownArrowKey, shiftKey, {3, 4, 5}},
        {{0}, kListUpArrowKey, 0, {0}},
        {{7}, kListDownArrowKey, 0, {7}},
        {{}, kListDownArrowKey, 0, {}},
        {{}, kListUpArrowKey, 0, {}},
        {{2, 5}, kListDownArrowKey, 0, {6}},
        {{2, 5}, kListUpArrowKey, 0, {1}},
        {{3}, kListLeftArrowKey, 0, {3}},
    };
    SListBox* list = MakeList(kEightNames, 3);
    for (const Case& c : cases) {
        mData.SelectNone();
        for (SInt32 r : c.before) mData.SetSelected(r);
        mLog.entries.clear();
        Key(c.key, c.mods);
        EXPECT_EQ(ListSelection(mData), c.after) << int(c.key);
        EXPECT_TRUE(mLog.entries.empty());
    }
    // The moved selection is scrolled into view.
    mData.SelectNone();
    mData.SetSelected(6);
    Key(kListDownArrowKey);
    SInt32 first = 0, last = 0;
    list->GetVisibleRows(first, last);
    EXPECT_LE(first, 7);
    EXPECT_GE(last, 7);
    Key(kListHomeKey);
    SPoint32 scroll;
    list->GetScrollPosition(scroll);
    EXPECT_EQ(scroll.v, 0);
    Key(kListEndKey);
    list->GetScrollPosition(scroll);
    EXPECT_EQ(scroll.v, 10 * 17 - 3 * 17);
}

// Type-ahead: the typed text grows while keys come quickly and starts again
// after 90 ticks; the first row starting with it is chosen, else the first
// after it alphabetically, else the last row.
TEST_F(ListBoxTest, TypeAheadSelectsByTypedPrefixAndForgetsAfterAPause)
{
    SListBox* list = MakeList({"(all)", "Apple", "banana", "Blueberry", "cherry", "Date", "fig"});
    struct Step {
        char c;
        UInt32 pause;
        const char* text;
        SInt32 row;
    } steps[] = {
        {'b', 0, "B", 2},
        {'l', 10, "BL", 3},
        {'u', 90, "BLU", 3},     // exactly 90 ticks: still the same word
        {'c', 91, "C", 4},      // more than 90: a new one
        {'d', 120, "D", 5},
        {'a', 5, "DA", 5},
        {'x', 5, "DAX", 6},    // "Date" is before "DAX": the first after it
        {'z', 200, "Z", 6},      // past every name: the last row
        {'e', 200, "E", 6},      // none starts with E: the first after it, fig
        {'a', 200, "A", 1},      // row 0 is not searched
    };
    for (const Step& s : steps) {
        Pump().AdvanceTicks(s.pause);
        Key(static_cast<UInt8>(s.c));
        EXPECT_EQ(Str(list->GetTypeAheadText()), s.text);
        EXPECT_EQ(ListSelection(mData), (std::vector<SInt32>{s.row})) << s.text;
    }
    EXPECT_TRUE(mLog.entries.empty());

    list->SetFirstNavigatableRow(0);
    Pump().AdvanceTicks(200);
    Key('(');
    EXPECT_EQ(ListSelection(mData), (std::vector<SInt32>{0}));
    list->SetFirstNavigatableRow(40);
    Pump().AdvanceTicks(200);
    Key('a');
    EXPECT_EQ(ListSelection(mData), (std::vector<SInt32>{6}));
    // Command keys are not typed.
    Pump().AdvanceTicks(200);
    Key('b', cmdKey);
    EXPECT_EQ(ListSelection(mData), (std::vector<SInt32>{6}));

    mData.Clear();
    list->RecomputeSizes();
    Key('x');
    EXPECT_EQ(mData.CountVisibleElements(), 0);
}

TEST_F(ListBoxTest, MoveRowPutsTheRowBeforeTheTarget)
{
    struct Case {
        SInt32 from, to;
        std::vector<std::string> names;
    } cases[] = {
        {2, 5, {"A", "B", "D", "E", "C", "F"}},
        {5, 2, {"A", "B", "F", "C", "D", "E"}},
        {0, 6, {"B", "C", "D", "E", "F", "A"}},
        {3, 3, {"A", "B", "C", "D", "E", "F"}},
        {9, 1, {"A", "B", "C", "D", "E", "F"}},
    };
    for (const Case& c : cases) {
        mData.Clear();
        SListBox* list = MakeList({"A", "B", "C", "D", "E", "F"});
        mData.SelectAll();
        list->MoveRow(c.from, c.to);
        EXPECT_EQ(ListRowNames(mData), c.names) << c.from << "->" << c.to;
        delete mWindow;
    }
}

TEST_F(ListBoxTest, AcceptsDropsByFlavour)
{
    SListBox* list = MakeList({"a"});
    DragRef drag = nullptr;
    ASSERT_EQ(NewDrag(&drag), noErr);
    SInt32 row = 0;
    AddDragItemFlavor(drag, 1, 'Rows', &row, sizeof row, 0);
    AddDragItemFlavor(drag, 2, 'TEXT', "x", 1, 0);
    struct Case {
        FlavorType drop, drag;
        bool item1, item2;
    } cases[] = {
        {0, 0, false, false}, {0xFFFF, 0, true, true}, {'Rows', 0, true, false},
        {'Othr', 'Rows', true, false}, {'Othr', 0, false, false}, {'TEXT', 'Rows', true, true},
    };
    for (const Case& c : cases) {
        list->SetDropFlavor(c.drop)->SetDragFlavor(c.drag);
        EXPECT_EQ(list->ItemIsAcceptable(drag, 1), c.item1);
        EXPECT_EQ(list->ItemIsAcceptable(drag, 2), c.item2);
    }
    list->SetDropFlavorS('Othr', 'TEXT');
    EXPECT_EQ(list->GetDragSourceFlavor(drag), 0);  // two items
    DragRef one = nullptr;
    NewDrag(&one);
    AddDragItemFlavor(one, 1, 'TEXT', "x", 1, 0);
    EXPECT_EQ(list->GetDragSourceFlavor(one), 2);
    list->SetDropFlavorS('Othr');
    EXPECT_EQ(list->GetDragSourceFlavor(one), 0);
    DisposeDrag(one);
    DisposeDrag(drag);
}

// A row dragged within the list: the drag carries the row, the drop tells
// the listener where, and the listener moves the row.
TEST_F(ListBoxTest, RowDragWithinTheListReordersThroughTheListener)
{
    SListBox* list = MakeList({"A", "B", "C", "D", "E"});
    list->SetDragFlavor('oCol')->SetDropFlavor('oCol');
    SInt32 draggedRow = -1;
    mLog.onDrop = [&](const DropRowInfoRec& info) {
        Size size = sizeof draggedRow;
        ASSERT_EQ(GetFlavorData(info.drag, info.item, 'oCol', &draggedRow, &size, 0), noErr);
        list->MoveRow(draggedRow, info.dropRow);
    };
    // Press on B, move away with the button down, let go over row 4 (E).
    SMouseDownEvent m = RowClick(1, 0);
    Pump().button = true;
    Pump().mouse = {static_cast<SInt16>(m.macEvent.where.v + 20), m.macEvent.where.h};
    TheDragTrackerDouble().drops.Push(GlobalOfRow(list, 4));
    list->Click(m);
    Pump().button = false;
    EXPECT_EQ(draggedRow, 1);
    EXPECT_EQ(ListRowNames(mData), (std::vector<std::string>{"A", "C", "D", "B", "E"}));
    ASSERT_EQ(mLog.Messages(), (std::vector<MessageT>{234, 235}));
    EXPECT_EQ(mLog.entries[1].drop.dropRow, 4);
    EXPECT_FALSE(list->IsDragging());
    EXPECT_TRUE(list->GetShowDropHilite());  // set when the drag left
    SString text;
    EXPECT_TRUE(list->GetListItemString(text));
    EXPECT_EQ(Str(text), "C");  // the drag row's name, after the move
}

// A list that keeps row 0 drags the next selected row instead of it.
TEST_F(ListBoxTest, DragOfARetainedFirstRowCarriesTheNextSelectedRow)
{
    SListBox* list = MakeList({"fixed", "B", "C"});
    list->RetainFirst(true)->SetDragFlavor('oCol');
    mData.SetSelected(0);
    mData.SetSelected(2);
    DragRef drag = nullptr;
    NewDrag(&drag);
    list->AddSelectionToDrag(drag);
    SInt32 row = -1;
    Size size = sizeof row;
    ASSERT_EQ(GetFlavorData(drag, 1, 'oCol', &row, &size, 0), noErr);
    EXPECT_EQ(row, 2);
    DisposeDrag(drag);

    DragInfoRec info;
    InitDragInfoRec(info);
    info.fNode = 99;
    FlavorType flavour = 0;
    mData.SetNthName(0, SString("fixed"));
    DataListElement e;
    mData.GetNthVisibleElement(0, e);
    e.kind = 130;
    mData.SetNthVisibleElement(0, e);
    EXPECT_EQ(list->GetCustomFlavor(nullptr, flavour, info), 0u);
    EXPECT_EQ(flavour, 130u);
    EXPECT_EQ(info.fNode, 0u);
    EXPECT_EQ(GetDragSender(info), static_cast<SAbstractDragItem*>(list));
}

TEST_F(ListBoxTest, ColumnListShowsAnInsertionLineAndScrollsNearTheBottom)
{
    auto* list = MakeList<SColumnListBox>(kEightNames, 3);
    list->SetDropFlavor('oCol');
    DragRef drag = nullptr;
    NewDrag(&drag);
    AddDragItemFlavor(drag, 1, 'oCol', "\0\0\0\0", 4, 0);
    Point over = GlobalOfRow(list, 1);
    ASSERT_TRUE(DeliverDragOver(drag, over));
    EXPECT_EQ(list->GetInsertionRow(), 1);
    // Within 8 pixels of the bottom: one row per pass until the end shows.
    SPoint32 image;
    list->GetImageLocation(image);
    Rect port;
    list->CalcPortFrameRect(port);
    Point low = {static_cast<SInt16>(port.bottom - 3), static_cast<SInt16>(port.left + 40)};
    list->PortToGlobalPoint(low);
    SPoint32 scroll;
    for (int pass = 1; pass <= 20; ++pass) {
        DeliverDragOver(drag, low);
        list->GetScrollPosition(scroll);
        if (pass <= 7) {
            EXPECT_EQ(scroll.v, pass * 17);
        }
    }
    EXPECT_EQ(scroll.v, 10 * 17 - 3 * 17);
    list->UnhiliteDropArea(drag);
    EXPECT_EQ(list->GetInsertionRow(), -1);

    // With no drop flavour nothing shows.
    list->SetDropFlavor(0);
    DeliverDragOver(drag, over);
    EXPECT_EQ(list->GetInsertionRow(), -1);
    DisposeDrag(drag);
}

TEST_F(ListBoxTest, LayoutsBuildBothListsByTheirClassIDs)
{
    RegisterClasses();
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Lists\" bounds=100,80,300,160 {\n"
        "    'LIST' id='Srce' frame=4,4,140,150 usercon=1\n"
        "    'PJLB' id='Dest' frame=150,4,140,150\n}\n"));
    ASSERT_NE(window, nullptr);
    auto* source = dynamic_cast<SListBox*>(window->FindPaneByID('Srce'));
    auto* dest = dynamic_cast<SColumnListBox*>(window->FindPaneByID('Dest'));
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(dynamic_cast<SColumnListBox*>(source), nullptr);
    ASSERT_NE(dest, nullptr);
    source->InitListBox(nullptr);
    source->SetDataList(&mData);
    EXPECT_EQ(source->GetCellHeight(), 17);
    // The drop area is the list's own window.
    EXPECT_EQ(LWindowOf(source->GetMacWindow()), window);
    EXPECT_EQ(LWindowOf(dest->GetMacWindow()), window);
}

// Rows lie further down than 16-bit coordinates reach (row 40,000 starts
// at pixel 680,000): clicks, scrolling and drawing still find the right row.
TEST_F(ListBoxTest, RowsFarDownALongListAreClickedAndDrawnWhereTheyAre)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40010; ++i) names.push_back("row " + std::to_string(i));
    SListBox* list = MakeList(names, 6);
    mData.SetSelected(39990);
    Key(kListDownArrowKey);
    EXPECT_EQ(ListSelection(mData), (std::vector<SInt32>{39991}));
    SInt32 first = 0, last = 0;
    list->GetVisibleRows(first, last);
    EXPECT_LE(first, 39991);
    EXPECT_GE(last, 39991);

    ClickRow(first + 2);
    EXPECT_EQ(ListSelection(mData), (std::vector<SInt32>{first + 2}));
    ASSERT_EQ(mLog.entries.back().value, first + 2);

    list->Refresh();
    EventPumpService::Get().Pump(kEventPassNoInput);
    std::vector<UInt32> px;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(mWindow->GrabPixels(px, w, h));
    mWindow->WriteImagePNG((ScreenshotDir() / "list-box-far-down.png").string().c_str());
    SPoint32 scroll;
    list->GetScrollPosition(scroll);
    // The selected row's band, in window pixels: the list sits at (4, 4).
    const SInt32 top = 4 + (first + 2) * 17 - scroll.v;
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
    EXPECT_NE(at(190, top + 3), 0xFFFFFFu);
    EXPECT_EQ(at(190, top - 3), 0xFFFFFFu);
    EXPECT_EQ(at(190, top + 17 + 3), 0xFFFFFFu);
}

TEST_F(ListBoxTest, ListIsWrittenAsPNG)
{
    std::vector<std::string> names = {"FSC-A", "SSC-A", "CD3 FITC", "CD4 PE", "CD8 APC", "CD19 PerCP"};
    SListBox* list = MakeList(names, 6);
    mData.SetSelected(2);
    mData.SetSelected(3);
    list->Refresh();
    EventPumpService::Get().Pump(kEventPassNoInput);
    auto file = ScreenshotDir() / "list-box.png";
    std::filesystem::remove(file);
    ASSERT_TRUE(mWindow->WriteImagePNG(file.string().c_str()));
    std::vector<UInt32> px;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(mWindow->GrabPixels(px, w, h));
    // The selection grey fills the selected rows; the others stay white.
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
    const UInt32 grey = at(190, 4 + 2 * 17 + 2);
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_NEAR(static_cast<int>(grey & 0xFF), 50000 * 255 / 65535, 1);
    EXPECT_EQ(at(190, 4 + 3 * 17 + 2), grey);
    EXPECT_EQ(at(190, 4 + 5 * 17 + 2), 0xFFFFFFu);
}

}  // namespace

namespace {

// A row's kind names its icon: the art of Resources/icns goes left of the
// name, vertically centred; a kind without art, or 0, leaves the place blank.
TEST_F(ListBoxTest, RowsShowTheIconOfTheirKindBesideTheName)
{
    SListBox* list = MakeList({"Plain", "Folder", "Unknown"}, 4);
    const SInt16 kinds[] = {0, 1701, 9999};
    for (SInt32 row = 0; row < 3; ++row) {
        DataListElement e;
        ASSERT_TRUE(mData.GetNthVisibleElement(row, e));
        e.kind = kinds[row];
        mData.SetNthVisibleElement(row, e);
    }
    list->Refresh();
    EventPumpService::Get().Pump(kEventPassNoInput);
    mWindow->WriteImagePNG((ScreenshotDir() / "list-box-icons.png").string().c_str());
    std::vector<UInt32> px;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(mWindow->GrabPixels(px, w, h));
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
    // The icon's square: 16 wide, its right edge 2 pixels left of the text
    // (cell height 17 + 4 from the row's left of 2); the list lies at (4, 4).
    const int iconLeft = 4 + 2 + 17 + 4 - 2 - 16;
    auto iconAt = [&](SInt32 row, int x, int y) { return at(iconLeft + x, 4 + row * 17 + y); };
    EXPECT_EQ(iconAt(1, 0, 6), 0u);              // the outline
    EXPECT_EQ(iconAt(1, 14, 15), 0u);
    const UInt32 yellow = iconAt(1, 1, 3);
    EXPECT_GT(yellow >> 16, 0xC0u);               // red and green high, blue low
    EXPECT_LT(yellow & 0xFF, 0x60u);
    const UInt32 green = iconAt(1, 7, 9);
    EXPECT_GT((green >> 8) & 0xFF, green >> 16);
    EXPECT_EQ(iconAt(1, 15, 0), 0xFFFFFFu);      // clear in the art
    for (SInt32 blank : {0, 2}) {
        EXPECT_EQ(iconAt(blank, 0, 6), 0xFFFFFFu) << blank;
        EXPECT_EQ(iconAt(blank, 7, 9), 0xFFFFFFu) << blank;
    }
}

// A list whose user constant has bit 0 gets a focus ring around it, shown
// while it is the target; the ring follows its size and takes no clicks.
TEST_F(ListBoxTest, FocusBoxShowsWhileTheListIsTheTarget)
{
    RegisterClasses();
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Focus\" bounds=100,80,300,200 {\n"
        "    'LIST' id='Ring' frame=10,10,120,100 usercon=1\n"
        "    'LIST' id='None' frame=150,10,120,100\n"
        "    'sclv' id='Scrl' frame=10,130,140,60 scrollview='Insd' {\n"
        "        'LIST' id='Insd' frame=0,0,125,60 usercon=3 bind=1,1,1,1\n"
        "    }\n}\n"));
    ASSERT_NE(window, nullptr);
    mWindow = window;
    auto* ring = dynamic_cast<SListBox*>(window->FindPaneByID('Ring'));
    auto* none = dynamic_cast<SListBox*>(window->FindPaneByID('None'));
    auto* inside = dynamic_cast<SListBox*>(window->FindPaneByID('Insd'));
    ASSERT_TRUE(ring != nullptr && none != nullptr && inside != nullptr);
    for (SListBox* l : {ring, none, inside}) {
        l->SetSuperCommander(window);
        l->InitListBox(&mLog);
        l->SetDataList(&mData);
    }
    mData.Append(SString("Alpha"));
    ASSERT_NE(ring->GetFocusBox(), nullptr);
    EXPECT_EQ(none->GetFocusBox(), nullptr);
    // A list in a scroller is ringed around the scroller.
    ASSERT_NE(inside->GetFocusBox(), nullptr);
    EXPECT_EQ(inside->GetFocusBox()->GetHost(), window->FindPaneByID('Scrl'));
    window->Show();

    auto ringPixel = [&](int x, int y) {
        EventPumpService::Get().Pump(kEventPassNoInput);
        std::vector<UInt32> px;
        SInt32 w = 0, h = 0;
        EXPECT_TRUE(window->GrabPixels(px, w, h));
        return px.empty() ? 0u : px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
    };
    // The ring lies 3 pixels outside the frame, 2 pixels thick.
    EXPECT_EQ(ringPixel(10 - 3, 50), ringPixel(5, 5));
    LCommander::SwitchTarget(ring);
    window->Refresh();
    const UInt32 shown = ringPixel(10 - 3, 50);
    EXPECT_NE(shown, ringPixel(5, 5));
    EXPECT_EQ(ringPixel(10 + 120 + 1, 50), shown);
    EXPECT_EQ(ringPixel(60, 10 - 2), shown);
    window->WriteImagePNG((ScreenshotDir() / "list-box-focus.png").string().c_str());
    // Clicks and the mouse-over help see the list, not the ring around it.
    EXPECT_EQ(window->FindDeepSubPaneContaining(20, 20), ring);

    // The ring follows the list's size.
    ring->ResizeFrameBy(10, 20, true);
    SDimension16 box{};
    ring->GetFocusBox()->GetFrameSize(box);
    EXPECT_EQ(box.width, 120 + 10 + 6);
    EXPECT_EQ(box.height, 100 + 20 + 6);

    LCommander::SwitchTarget(none);
    window->Refresh();
    EXPECT_EQ(ringPixel(10 - 3, 50), ringPixel(5, 5));
    EXPECT_FALSE(ring->GetFocusBox()->IsVisible());
    // The window takes the ring along when it goes, whichever goes first.
    mList = nullptr;
}

}  // namespace
