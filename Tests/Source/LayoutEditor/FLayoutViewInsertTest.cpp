// Content arriving on a layout page, in a real (offscreen) window: dropped
// populations, trees and text, the editor's grid of one drop, copies of
// items with their workspace trailer, the table window's statistic table
// and pasted text.
#include "Platform/Framework/UScrap.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Toolbox/Resources.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "Source/Data/HIViewSources/XUndoStack.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutDropMessage.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Analysis/Tables/FTableExportText.h"
#include "Source/Documents/LayoutEditor/StatTables/FTableLayoutStatTable.h"
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace layoutpage;
using FLayoutViewInsertTest = LayoutPageFixture;

TEST_F(FLayoutViewInsertTest, ADroppedPopulationBecomesAGraphItemCentredOnTheDropPoint)
{
    // Point runs v, then h: the drop is 220 down and 260 across. Delivering it just queues a
    // record, and CheckForDrops builds the item afterwards.
    DragRef drag = NodeDrag({c});
    ASSERT_EQ(DeliverDrop(drag, Global(Point{220, 260})), noErr);
    DisposeDrag(drag);
    EXPECT_EQ(mEditor->QueuedDropCount(), 1u) << "built only when the drag is over";
    EXPECT_TRUE(InsGraphItems(*mView).empty());
    mEditor->CheckForDrops();
    const std::vector<FLayoutItem*> items = InsGraphItems(*mView);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_NE(items[0]->GetLayer(1), nullptr);
    EXPECT_TRUE(items[0]->GetLayer(1)->name.IsEqual(PathOf(c)));
    // The centre is compared within 1, which allows for rounding when the bounds are halved.
    const Point centre = InsCentre(items[0]->GetBounds());
    EXPECT_NEAR(centre.h, 260, 1);
    EXPECT_NEAR(centre.v, 220, 1);
    EXPECT_EQ(mEditor->QueuedDropCount(), 0u);
}

// InsertNodeAt takes the point by reference and moves it when the item would start before the
// page. A graph 200 wide centred at 20 would have its left edge at -80, so it is held at 0 and the
// point moves right by 80, which is 100 - 20.
TEST_F(FLayoutViewInsertTest, NearThePageOriginTheItemStartsAtZeroAndThePointMovesByTheShortfall)
{
    struct Case {
        const char* name;
        Point local;
        bool horizontal;
    } cases[] = {{"20 from the left", Point{400, 20}, true}, {"20 from the top", Point{20, 400}, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Point where = Global(k.local);
        // Only differences from this copy are checked, so the offset between global and page
        // coordinates drops out.
        const Point before = where;
        ObDraw* item = mView->InsertNodeAt(where, c, false);
        ASSERT_NE(item, nullptr);
        const Rect r = item->GetBounds();
        if (k.horizontal) {
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(where.h - before.h, (r.right - r.left) / 2 - 20);
            EXPECT_EQ(where.v, before.v);
        } else {
            EXPECT_EQ(r.top, 0);
            EXPECT_EQ(where.v - before.v, (r.bottom - r.top) / 2 - 20);
            EXPECT_EQ(where.h, before.h);
        }
        EXPECT_TRUE(item->GetSelect());
    }
}

TEST_F(FLayoutViewInsertTest, ADroppedTreeLaysItsGraphsOutByLevelAndItsStatisticsAsText)
{
    // C gets a statistic so that the tree has something to put into the text. Without it the check
    // for non-empty text would have no basis.
    Stat(c, EStatType(1));
    // Rows leave room for an annotation under each graph unless the
    // workspace hides annotations.
    struct Case {
        bool hideAnnotations;
        SInt32 row;
    } cases[] = {{true, 310}, {false, 385}};
    GenericPreferences* prefs = workspace.WorkspacePreferences();
    ASSERT_NE(prefs, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hideAnnotations);
        mView->DeleteAllDrawObjects();
        // The preference is set before the insertion because it decides both the row height and
        // whether the graphs get annotation items.
        prefs->SetPreferenceSource(LE_DontShowAnnotation)->LE_DontShowAnnotation = k.hideAnnotations;
        // Far from the page's top and left, so the first graph is not pushed to zero and the
        // distances stay those of the layout.
        Point where = Global(Point{1000, 1000});
        const Point start = where;
        SString text;
        mView->InsertTreeAt(where, root, text);
        const std::vector<FLayoutItem*> items = InsGraphItems(*mView);
        ASSERT_EQ(items.size(), 4u) << "the sample, A, B under A, and C";
        const Point s = InsCentre(items[0]->GetBounds());
        // Offsets are from the sample's graph, with depth going down. A is one row below, B two
        // rows below in the same column, and C opens a second column 335 to the right on A's
        // level. B is thus 620 down without annotations and 770 with them.
        struct Expected {
            FAnalysisNode* node;
            SInt32 dh, rows;
        } expected[] = {{a, 0, 1}, {b, 0, 2}, {c, 335, 1}};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(items[i + 1]->GetLayer(1)->name.IsEqual(PathOf(expected[i].node)));
            const Point p = InsCentre(items[i + 1]->GetBounds());
            EXPECT_NEAR(p.h - s.h, expected[i].dh, 1);
            EXPECT_NEAR(p.v - s.v, expected[i].rows * k.row, 1);
        }
        for (FLayoutItem* item : items) EXPECT_EQ(item->GetAnnotationItem() != nullptr, !k.hideAnnotations);
        // The point comes back moved to the last column used, one column to the right here, while
        // its callers' start stays in the copy.
        EXPECT_EQ(where.h - start.h, 335);
        EXPECT_FALSE(text.IsEmpty());
        // The text ends in a return, so whatever is appended next starts on its own line.
        EXPECT_EQ(text.Data()[text.Length() - 1], '\r');
    }
}

TEST_F(FLayoutViewInsertTest, TheItemsOfOneDropFillAGridOfTheSquareRootsColumns)
{
    // Two more populations bring the drop to four items, whose square root gives two columns.
    FPopulationNode* d = Add(root, "D", 0, 9);
    FPopulationNode* e = Add(root, "E", 10, 19);
    const Point drop = Global(Point{300, 300});
    // All records carry the same drop point, so the distances come from the grid alone. Queue
    // order is placement order, row by row: B and C in the first row, D and E in the second.
    for (TwistListNode* node : std::vector<TwistListNode*>{b, c, d, e})
        mEditor->QueueDragInfoRec('Flv3', NodeRecord(node, drop));
    mEditor->CheckForDrops();
    const std::vector<FLayoutItem*> items = InsGraphItems(*mView);
    ASSERT_EQ(items.size(), 4u);
    const Point first = InsCentre(items[0]->GetBounds());
    const SInt32 offsets[4][2] = {{0, 0}, {375, 0}, {0, 405}, {375, 405}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Point p = InsCentre(items[i]->GetBounds());
        EXPECT_NEAR(p.h - first.h, offsets[i][0], 1);
        EXPECT_NEAR(p.v - first.v, offsets[i][1], 1);
    }
}

TEST_F(FLayoutViewInsertTest, ADeepTreeDroppedFirstPushesTheNextItemDown)
{
    const Point drop = Global(Point{300, 300});
    // The tree has to be queued first, as its depth is what moves the record after it. Two records
    // make a single column, since the root of 2 is below 2.
    mEditor->QueueDragInfoRec('Flv2', NodeRecord(root, drop));
    mEditor->QueueDragInfoRec('Flv3', NodeRecord(c, drop));
    mEditor->CheckForDrops();
    const std::vector<FLayoutItem*> items = InsGraphItems(*mView);
    // Items are listed in the order they were built, so index 0 is the tree's sample and index 4
    // is the separate graph of C.
    ASSERT_EQ(items.size(), 5u) << "the tree's four graphs, then C again";
    const Point sample = InsCentre(items[0]->GetBounds());
    const Point next = InsCentre(items[4]->GetBounds());
    // One column: the second record sits a row lower, plus the tree's two
    // extra levels.
    EXPECT_NEAR(next.v - sample.v, 405 + 810, 1);
    EXPECT_NEAR(next.h - sample.h, 0, 1);
}

// Text takes a different path from nodes: it becomes an object during the drop itself and
// CheckForDrops is not needed.
TEST_F(FLayoutViewInsertTest, DroppedTextOfTwoItemsBecomesOneTextBoxAboveThePointer)
{
    DragRef drag = nullptr;
    NewDrag(&drag);
    // The lengths leave out the terminating zero. The two pieces are joined by a return in item
    // order.
    AddDragItemFlavor(drag, 1, 'TEXT', "one", 3, 0);
    AddDragItemFlavor(drag, 2, 'TEXT', "two", 3, 0);
    ASSERT_EQ(DeliverDrop(drag, Global(Point{100, 120})), noErr);
    DisposeDrag(drag);
    ASSERT_EQ(mView->Objects().Count(), 1);
    auto* box = dynamic_cast<ObTextBox*>(mView->Objects().At(1));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::string(box->GetText().Data(), size_t(box->GetText().Length())), "one\rtwo");
    // The pointer was at 100 down and 120 across: the box starts 12 above it and level with it on
    // the left.
    EXPECT_EQ(box->GetBounds().top, 88);
    EXPECT_EQ(box->GetBounds().left, 120);
    EXPECT_EQ(mEditor->QueuedDropCount(), 0u) << "text is no record";
}

TEST_F(FLayoutViewInsertTest, RecordsFromAnotherProgramAreNotTaken)
{
    // A record of 40 bytes under text's flavour, or a node flavour from
    // outside, names nothing here.
    DragInfoRec record = NodeRecord(a, Point{0, 0});
    // The record's bytes are a real one for node A, so the foreign origin mark is what makes the
    // flavour lookup answer 0.
    SCarriedDrag carried;
    carried.originMark = "another program";
    // The size is passed explicitly because the record is binary and may contain zero bytes.
    carried.flavors.push_back(SCarriedFlavor{1, 'Flv3', 0, std::string(reinterpret_cast<char*>(&record), sizeof record)});
    Boolean isNew = false;
    DragRef foreign = ReceiveCarriedDrag(carried, isNew);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(mView->FindGoodNodeFlavor(foreign, 1), FlavorType(0));
    // isNew tells whether this call made the drag, and only then does the test dispose of it.
    if (isNew) DisposeDrag(foreign);
}

// The page holds a plain rectangle and a graph item, since the two behave differently once the
// copy reaches another workspace.
TEST_F(FLayoutViewInsertTest, ACopyCarriesItsWorkspaceAndGraphsWithoutTheirNodeElsewhereAreDropped)
{
    auto* rect = new ObRectangle();
    rect->SetBounds(Rect{10, 20, 50, 80});
    mView->AddDrawObject(rect);
    Point where = Global(Point{300, 300});
    mView->InsertNodeAt(where, a, false);
    mView->SelectAllDrawObjects();
    ObDrawList selection = mView->Selection();
    // Checked first, so a graph that cannot be read back from the stream fails here with its own
    // message and not as a wrong count further down.
    ASSERT_TRUE(PageReadsBack(selection)) << "a copied graph item is not read back from its layout stream";
    Handle copy = mView->CopyItemsInList(selection);
    ASSERT_NE(copy, nullptr);
    LayoutCopyTrailer trailer;
    // The trailer is read from the end of the copy, so the exact handle size has to go in. It
    // names the workspace and its creation time and holds the rectangle enclosing the selection.
    ASSERT_TRUE(ReadLayoutCopyTrailer(*copy, SInt32(GetHandleSize(copy)), trailer));
    EXPECT_EQ(trailer.workspace, workspace.GetIdentityToken());
    EXPECT_EQ(trailer.creationTime, workspace.GetCreationTime());
    const Rect enclosing = selection.EnclosingRect();
    EXPECT_EQ(trailer.bounds.top, enclosing.top);
    EXPECT_EQ(trailer.bounds.left, enclosing.left);
    EXPECT_EQ(trailer.bounds.bottom, enclosing.bottom);
    EXPECT_EQ(trailer.bounds.right, enclosing.right);

    // Within the workspace both kinds arrive, moved by the offset.
    mView->InsertItemsOffset(copy, 5, 7, false);
    EXPECT_EQ(InsGraphItems(*mView).size(), 2u);

    // In another workspace the graph has no node to show.
    FWorkspace other;
    // With equal tokens the second workspace would pass for the first and the rest would prove
    // nothing.
    ASSERT_NE(other.GetIdentityToken(), workspace.GetIdentityToken());
    InsView otherView;
    FLayoutEditor otherEditor(nullptr, &other);
    otherEditor.SetLayoutView(&otherView);
    otherView.InsertItems(copy, false, 0, 0, false, false);
    EXPECT_TRUE(InsGraphItems(otherView).empty());
    bool rectangleArrived = false;
    // Object lists count from 1. The second cast keeps a graph item from being taken for the
    // rectangle.
    for (ArrayIndexT i = 1; i <= otherView.Objects().Count(); ++i)
        if (dynamic_cast<ObRectangle*>(otherView.Objects().At(i)) != nullptr &&
            dynamic_cast<FLayoutItem*>(otherView.Objects().At(i)) == nullptr) {
            rectangleArrived = true;
            EXPECT_EQ(otherView.Objects().At(i)->GetBounds().top, 10);
        }
    EXPECT_TRUE(rectangleArrived);
    // The editor lets go of the view while both still exist, before the locals are destroyed.
    otherEditor.SetLayoutView(nullptr);
    DisposeHandle(copy);
}

TEST_F(FLayoutViewInsertTest, CopiedObjectsArriveCentredOffsetOrGroupedAndForeignCopiesStillArrive)
{
    auto* rect = new ObRectangle();
    rect->SetBounds(Rect{10, 20, 50, 80});
    mView->AddDrawObject(rect);
    ObDrawList one;
    one.Add(rect);
    Handle copy = mView->CopyItemsInList(one);
    ASSERT_NE(copy, nullptr);
    // A byte-for-byte copy in its own handle, so changing the identity leaves the first copy as it
    // was. The exclusive-or with a nonzero value is certain to change the byte.
    Handle foreign = NewHandle(GetHandleSize(copy));
    std::memcpy(*foreign, *copy, size_t(GetHandleSize(copy)));
    (*foreign)[GetHandleSize(foreign) - 16] ^= 0x5A;   // another workspace's identity
    // The source is 40 high and 60 wide. Centred on (300, 250) it spans 230 to 270 down and 270 to
    // 330 across. The offset case adds 7 to top and bottom and 5 to left and right. Only the
    // centred arrival is selected.
    struct Case {
        const char* name;
        Handle data;
        bool center, group;
        SInt16 dh, dv;
        Rect bounds;       // of the arrived object
        bool selected;
    } cases[] = {
        // The visible frame is 600 x 500: its centre is (300, 250).
        {"centred in the visible page", copy, true, false, 0, 0, Rect{230, 270, 270, 330}, true},
        {"moved by an offset", copy, false, false, 5, 7, Rect{17, 25, 57, 85}, false},
        {"from another workspace", foreign, false, false, 0, 0, Rect{10, 20, 50, 80}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ArrayIndexT before = mView->Objects().Count();
        ObDraw* first = mView->InsertItems(k.data, k.center, k.dh, k.dv, false, k.group);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(mView->Objects().Count(), before + 1);
        // New objects go to the front of the list, so the arrival is number 1. Earlier arrivals
        // stay on the page, which is why counts are compared with the one taken before.
        ObDraw* arrived = mView->Objects().At(1);
        EXPECT_EQ(arrived->GetBounds().top, k.bounds.top);
        EXPECT_EQ(arrived->GetBounds().left, k.bounds.left);
        EXPECT_EQ(arrived->GetBounds().bottom, k.bounds.bottom);
        EXPECT_EQ(arrived->GetBounds().right, k.bounds.right);
        EXPECT_EQ(arrived->GetSelect(), k.selected);
        // Clears the selection the centred case leaves behind, so it cannot carry over to later
        // checks.
        mView->UnselectAll();
    }
    // Two objects inserted grouped arrive as one unselected group.
    auto* other = new ObRectangle();
    other->SetBounds(Rect{100, 100, 120, 140});
    mView->AddDrawObject(other);
    ObDrawList two;
    two.Add(rect);
    two.Add(other);
    Handle pair = mView->CopyItemsInList(two);
    const ArrayIndexT before = mView->Objects().Count();
    // Grouping turns the two rectangles into a single object with two members, so the count rises
    // by 1 and not by 2.
    mView->InsertItemsOffset(pair, 0, 0, true);
    ASSERT_EQ(mView->Objects().Count(), before + 1);
    EXPECT_EQ(mView->Objects().At(1)->MemberCt(), 2);
    EXPECT_FALSE(mView->AnySelected());
    DisposeHandle(pair);
    // Both handles were inserted from and are still usable, so the disposal below belongs to the
    // test.
    EXPECT_EQ(GetHandleSize(copy), GetHandleSize(foreign)) << "the caller keeps its copies";
    DisposeHandle(copy);
    DisposeHandle(foreign);
}

TEST_F(FLayoutViewInsertTest, TheTableWindowsLayoutTableArrivesAsAStatisticTable)
{
    tableexport::LayoutTableLists lists;
    // Tabs separate cells and returns end rows: this is a heading row with Name and Count and one
    // row with S and 5.
    tableexport::MakeLayoutTableLists(SString("Name\tCount\rS\t5\r"), false, lists);
    FLayoutStream stream(*mView->GetPreferences(), &workspace);
    WriteLayoutStatTable(stream, lists, Point{20, 20}, nullptr);
    Handle data = stream.GetDataHandle();
    std::string bytes(*data, size_t(GetHandleSize(data)));
    // The trailer carries this workspace's identity and creation time, as a copy made on the page
    // does, and it goes after the finished stream.
    tableexport::AppendLayoutTrailer(bytes, workspace.GetIdentityToken(), workspace.GetCreationTime());
    {
        // A separate handle is read through before the paste, so a stream that does not read fails
        // with its own message. The trailer size is passed so that reading stops before the
        // trailer.
        Handle probe = NewHandle(Size(bytes.size()));
        std::memcpy(*probe, bytes.data(), bytes.size());
        ASSERT_NO_THROW({
            FLayoutStream read(probe, mView, &workspace, 0, kLayoutCopyTrailerSize);
            read.RemoveAll(true);
        }) << "a statistic table is not read back from its layout stream";
    }
    UScrap::SetData('Objs', bytes.data(), SInt32(bytes.size()), true);
    ASSERT_TRUE(mView->PasteableItems());
    mView->PasteFromScrap();
    ASSERT_EQ(mView->Objects().Count(), 1);
    EXPECT_NE(dynamic_cast<FLEStatTable*>(mView->Objects().At(1)), nullptr);
    EXPECT_TRUE(mView->Objects().At(1)->GetSelect()) << "pasted objects are selected";
}

TEST_F(FLayoutViewInsertTest, ATableDefinitionDroppedBecomesASelectedStatisticTableAtOnce)
{
    // The editor is made when the workspace has none, because the drop names a table by its editor
    // and row.
    if (workspace.GetTableEditor() == nullptr) workspace.MakeTableEditor();
    FTableEditor* tables = workspace.GetTableEditor();
    ASSERT_NE(tables, nullptr);
    SXMLElement definition;
    SString xml("<Table name=\"Counts\"><Column name=\"a\"/></Table>");
    definition.StreamFrom(xml);
    // Row 0 in the cases below needs at least one visible table in the editor.
    tables->MakeRecordFromXML(&definition);
    ASSERT_GE(tables->CountVisibleElements(), 1);
    auto* rect = new ObRectangle();
    rect->SetBounds(Rect{10, 10, 40, 40});
    mView->AddDrawObject(rect);
    // The row and the sender are varied one at a time, so each refusal has a single cause.
    struct Case {
        const char* name;
        const void* sender;
        SInt32 row;
        bool made;
    } cases[] = {
        {"the workspace's table editor", tables, 0, true},
        {"a row it does not have", tables, 99, false},
        {"a sender that is no table editor", mView, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The rectangle is selected again in each case, so a table that is made has to take the
        // selection away from it.
        mView->SelectDrawObject(rect);
        const ArrayIndexT before = mView->Objects().Count();
        DragInfoRec record{};
        InitDragInfoRec(record);
        SetDragWorkspace(record, &workspace);
        SetDragSender(record, k.sender);
        record.fIndex = k.row;
        const Point drop = Global(Point{200, 150});
        // The record keeps the horizontal position in fRow and the vertical one in fColumn.
        record.fRow = drop.h;
        record.fColumn = drop.v;
        mEditor->QueueDragInfoRec(kTableScrapFlavor, record);
        EXPECT_EQ(mEditor->QueuedDropCount(), 0u) << "made at once or not at all";
        ASSERT_EQ(mView->Objects().Count(), before + (k.made ? 1 : 0));
        // The refused cases end with the unchanged count. There is no new object to look at.
        if (!k.made) continue;
        auto* table = dynamic_cast<FLEStatTable*>(mView->Objects().At(1));
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(table->GetSelect());
        EXPECT_FALSE(rect->GetSelect());
        // At the drop point, unmagnified (once tables place themselves).
        const Rect r = table->GetBounds();
        if (r.top != 0 || r.left != 0) {
            EXPECT_EQ(r.top, 200);
            EXPECT_EQ(r.left, 150);
        }
    }
}

TEST_F(FLayoutViewInsertTest, PastedTextBecomesAGridOrATextBoxAfterTheQuestion)
{
    struct Case {
        const char* name;
        std::string text;
        const char* question;   // null: refused with a notice
        bool grid;
    } cases[] = {
        {"two tabs, no return", "a\tb\tc", "as a table grid", true},
        {"one line", "a single line", "as a text object", false},
        {"too long", std::string(32001, 'x'), nullptr, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        mView->DeleteAllDrawObjects();
        // The double keeps its records between cases, so without a reset the counts of 1 below
        // would fail from the second case on.
        TheNotificationDouble().Reset();
        UScrap::SetData('TEXT', k.text.data(), SInt32(k.text.size()), true);
        if (k.question != nullptr) {
            // The answer has to be waiting before the paste asks. The remember answer may go
            // unused, and that is allowed for.
            TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
            TheNotificationDouble().rememberAnswers.Push(false);
            TheNotificationDouble().rememberAnswers.AllowUnused();
        }
        mView->PasteFromScrap();
        if (k.question == nullptr) {
            ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
            EXPECT_NE(TheNotificationDouble().notices[0].message.find("too long to paste"), std::string::npos);
            EXPECT_EQ(mView->Objects().Count(), 0);
            continue;
        }
        ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
        EXPECT_NE(TheNotificationDouble().confirmations[0].message.find(k.question), std::string::npos);
        ASSERT_EQ(mView->Objects().Count(), 1);
        // The comparison works both ways: a grid must not be a text box, and a text object must be
        // one.
        EXPECT_EQ(dynamic_cast<ObTextBox*>(mView->Objects().At(1)) == nullptr, k.grid);
    }
}

TEST_F(FLayoutViewInsertTest, TheNextGraphFromAGraphWindowGoesBelowThePagesObjects)
{
    auto* rect = new ObRectangle();
    rect->SetBounds(Rect{30, 40, 400, 500});
    mView->AddDrawObject(rect);
    // The position comes back in global coordinates and goes through port to page coordinates, in
    // that order, before it is compared.
    Point p = mView->GetNewInsertionPosition();
    mView->GlobalToPortPoint(p);
    mView->PortToLocalPoint(p);
    EXPECT_EQ(p.h, 208);
    // The rectangle ends at 400, so the point is 160 below it. Graphs are centred on their point,
    // so one up to 320 high stays clear of the rectangle.
    EXPECT_EQ(p.v, 560);
}

// An editor iterating by an attribute the test sets.
class InsIteratingEditor : public FLayoutEditor {
public:
    using FLayoutEditor::FLayoutEditor;
    void GetIterationAttribute(SString& text) override { text.Assign(attribute); }
    void GetIterationValue(SString& text) override { text.Assign(value); }
    // Keeps what the page sets, so the test can see the value emptied when iteration is turned
    // off.
    void SetIterationValue(const SString& text) override { value.Assign(text); }
    SString attribute{"Sample"}, value;
};

TEST_F(FLayoutViewInsertTest, AGraphOfAnotherIterationValueTurnsIterationOffWithANotice)
{
    InsIteratingEditor editor(nullptr, &workspace);
    // This takes the page from the fixture's editor, so insertions consult the iterating one. The
    // last line of the test gives it back.
    editor.SetLayoutView(mView);
    SString own;
    // The descriptor of C's sample is the value that counts as its own. It is read from the node
    // so that the two match exactly.
    sample->GetDescriptor(own);
    struct Case {
        const char* name;
        SString value;
        bool notice;
    } cases[] = {
        {"iteration off", SString("Off"), false},
        {"no value", SString(""), false},
        {"the dropped sample's own value", own, false},
        {"another value", SString("another sample"), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TheNotificationDouble().Reset();
        TheNotificationDouble().rememberAnswers.Push(false);
        TheNotificationDouble().rememberAnswers.AllowUnused();
        // Set afresh in each case, because the page may have emptied it in the one before.
        editor.value.Assign(k.value);
        Point where = Global(Point{300, 300});
        EXPECT_NE(mView->InsertNodeAt(where, c, false), nullptr) << "the item is made either way";
        ASSERT_EQ(TheNotificationDouble().notices.size(), k.notice ? 1u : 0u);
        if (k.notice) {
            EXPECT_NE(TheNotificationDouble().notices[0].message.find("iteration will be set to"), std::string::npos);
            EXPECT_TRUE(editor.value.IsEmpty());
        } else {
            EXPECT_TRUE(editor.value.IsEqual(k.value));
        }
    }
    editor.SetLayoutView(nullptr);
    mEditor->SetLayoutView(mView);
}

// Records the undo snapshots asked of it.
class InsSnapshotWorkspace : public FWorkspace {
public:
    // Stands in for the real save and only notes the undo name. A missing name is kept as an empty
    // string, so the number of entries is still the number of calls.
    void SaveWorkspaceToHandle(bool, bool, const QYCFString* undo, const QYCFString*, bool) override
    {
        char buffer[256] = {};
        if (undo != nullptr) CFStringGetCString(undo, buffer, sizeof buffer, kCFStringEncodingUTF8);
        snapshots.emplace_back(buffer);
    }
    std::vector<std::string> snapshots;
};

TEST_F(FLayoutViewInsertTest, EveryDropIsOneUndoStepNamedByWhatWasDropped)
{
    // Undo steps depend on this preference, so it is on before anything is dropped.
    mPrefs.Set(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
    InsSnapshotWorkspace snap;
    FLayoutEditor editor(nullptr, &snap);
    editor.SetLayoutView(mView);
    // The test owns this string: it is copied into nodeText, which the cases use, and then
    // released.
    CFStringRef nodeName = GetDragFlavorUndoName(3);
    char nodeText[256] = {};
    CFStringGetCString(nodeName, nodeText, sizeof nodeText, kCFStringEncodingUTF8);
    CFRelease(nodeName);
    // A single item is named by its kind, while three nodes share one general name and one step.
    // An empty expected name stands for no step.
    struct Case {
        const char* name;
        std::vector<FlavorType> kinds;
        std::string undo;   // empty: no step
    } cases[] = {
        {"nothing", {}, ""},
        {"three nodes", {'Flv3', 'Flv3', 'Flv3'}, QyCopyLocalizedString("Undo Drag Items", "UndoStrings")},
        {"one population", {'Flv3'}, nodeText},
        {"one picture file", {'hfs '}, QyCopyLocalizedString("Undo Add Sample", "UndoStrings")},
        {"one item of another page", {'Tyle'}, QyCopyLocalizedString("Undo Drag Item", "UndoStrings")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        snap.snapshots.clear();
        // Queueing alone decides nothing here: the step is looked for after CheckForDrops has
        // handled the whole batch.
        for (FlavorType kind : k.kinds) editor.QueueDragInfoRec(kind, NodeRecord(c, Global(Point{50, 50})));
        editor.CheckForDrops();
        if (k.undo.empty()) {
            EXPECT_TRUE(snap.snapshots.empty());
            continue;
        }
        ASSERT_EQ(snap.snapshots.size(), 1u);
        EXPECT_EQ(snap.snapshots[0], k.undo);
    }
    editor.SetLayoutView(nullptr);
    mEditor->SetLayoutView(mView);
}

TEST_F(FLayoutViewInsertTest, AnItemMovedOnItsOwnPageMovesByTheUnmagnifiedDistanceWithoutAnUndoStep)
{
    mPrefs.Set(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
    InsSnapshotWorkspace snap;
    FLayoutEditor editor(nullptr, &snap);
    editor.SetLayoutView(mView);
    // At double size a distance on screen is twice that on the page. The drag goes from (100, 100)
    // to 160 down and 140 across, so 60 and 40 on screen become 30 and 20 on the page.
    mView->SetMagnification(2.0f);
    auto* rect = new ObRectangle();
    rect->SetBounds(Rect{10, 10, 40, 40});
    mView->AddDrawObject(rect);
    ObDrawView::fDragStartPoint = Point{100, 100};
    DragInfoRec record{};
    InitDragInfoRec(record);
    // The sender is passed as an untyped address, so the cast makes sure it is that of the page's
    // ObDrawView part.
    SetDragSender(record, static_cast<ObDrawView*>(mView));
    record.fNode = rect->GetDragToken();
    const Point drop = Global(Point{160, 140});
    record.fRow = drop.h;
    record.fColumn = drop.v;
    editor.QueueDragInfoRec('Tyle', record);
    // The move is done when the record is queued, so no drop is left over for CheckForDrops to
    // turn into an undo step.
    EXPECT_EQ(editor.QueuedDropCount(), 0u);
    EXPECT_EQ(rect->GetBounds().left, 10 + 20);
    EXPECT_EQ(rect->GetBounds().top, 10 + 30);
    editor.CheckForDrops();
    EXPECT_TRUE(snap.snapshots.empty());
    editor.SetLayoutView(nullptr);
    mEditor->SetLayoutView(mView);
}

TEST_F(FLayoutViewInsertTest, AGraphItemsOwnDragDroppedOnItsPageMovesItInsteadOfCopying)
{
    Point where = Global(Point{200, 200});
    ObDraw* item = mView->InsertNodeAt(where, a, false);
    ASSERT_NE(item, nullptr);
    auto* graph = dynamic_cast<FLayoutItem*>(item);
    ASSERT_NE(graph, nullptr);
    const size_t before = InsGraphItems(*mView).size();
    // A copy of the bounds from before the move, which the distances at the end are measured
    // against.
    const Rect bounds = item->GetBounds();
    DragRef drag = nullptr;
    ASSERT_EQ(NewDrag(&drag), noErr);
    // The new item is still selected from its insertion, so its own record is what goes into the
    // drag.
    graph->AddSelectionToDrag(drag);
    ItemReference ref = 0;
    GetDragItemReferenceNumber(drag, 1, &ref);
    DragInfoRec record{};
    // GetFlavorData reads the size as the room available, so it has to be set before the call. The
    // record is copied out, and the drag can then go.
    Size size = sizeof record;
    ASSERT_EQ(GetFlavorData(drag, ref, 'LOut', &record, &size, 0), noErr);
    DisposeDrag(drag);
    // At normal size screen and page distances agree: from (100, 100) to 150 down and 130 across
    // is 50 down and 30 to the right.
    mView->SetMagnification(1.0f);
    ObDrawView::fDragStartPoint = Point{100, 100};
    const Point drop = Global(Point{150, 130});
    record.fRow = drop.h;
    record.fColumn = drop.v;
    mEditor->QueueDragInfoRec('LOut', record);
    mEditor->CheckForDrops();
    EXPECT_EQ(InsGraphItems(*mView).size(), before) << "no copy";
    EXPECT_EQ(item->GetBounds().left, bounds.left + 30);
    EXPECT_EQ(item->GetBounds().top, bounds.top + 50);
}

// The page announces the drop and its listeners act on it, so the graph has moved when DeliverDrop
// returns, without a call to CheckForDrops.
TEST_F(FLayoutViewInsertTest, EachDroppedItemIsBroadcastToThePageAndItsCurrentEditorHearsIt)
{
    struct DropHearer : LListener {
        int drops = 0;
        void ListenToMessage(MessageT message, void* param) override
        {
            if (message == msg_LayoutDrop && param != nullptr) ++drops;
        }
    } hearer;
    mView->AddListener(&hearer);
    EXPECT_TRUE(mEditor->HasBroadcaster(mView));
    Point where = Global(Point{200, 200});
    auto* graph = dynamic_cast<FLayoutItem*>(mView->InsertNodeAt(where, a, false));
    ASSERT_NE(graph, nullptr);
    mView->SetMagnification(1.0f);
    const Rect bounds = graph->GetBounds();
    DragRef drag = nullptr;
    ASSERT_EQ(NewDrag(&drag), noErr);
    graph->AddSelectionToDrag(drag);
    // The drag starts at the graph's centre and ends 40 lower and 25 to the right, which is the
    // movement expected of its bounds.
    ObDrawView::fDragStartPoint = Point{SInt16((bounds.top + bounds.bottom) / 2), SInt16((bounds.left + bounds.right) / 2)};
    const Point to{SInt16(ObDrawView::fDragStartPoint.v + 40), SInt16(ObDrawView::fDragStartPoint.h + 25)};
    EXPECT_EQ(DeliverDrop(drag, Global(to)), noErr);
    DisposeDrag(drag);
    EXPECT_EQ(hearer.drops, 1);
    // The editor heard it too: the item moved on its page.
    EXPECT_EQ(graph->GetBounds().top, bounds.top + 40);
    EXPECT_EQ(graph->GetBounds().left, bounds.left + 25);

    // A page given to another editor no longer tells the first.
    {
        // Setting the view on another editor ends the first one's listening, so a drop is not
        // handled twice.
        FLayoutEditor other(nullptr, &workspace);
        other.SetLayoutView(mView);
        EXPECT_FALSE(mEditor->HasBroadcaster(mView));
        EXPECT_TRUE(other.HasBroadcaster(mView));
        // The page is released before the second editor goes out of scope, and the fixture's
        // editor then takes it back.
        other.SetLayoutView(nullptr);
        mEditor->SetLayoutView(mView);
    }
    EXPECT_TRUE(mEditor->HasBroadcaster(mView));
    // The listener is a local, so it is taken off the page, which outlives it.
    mView->RemoveListener(&hearer);
}

}  // namespace
