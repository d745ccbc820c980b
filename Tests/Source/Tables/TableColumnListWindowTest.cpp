// The column list and its heading strip in a real (offscreen) window: rows
// of each kind drawn with their icons and grid, headings that follow the
// list's scrolling, and a picture of it for a person to look at.
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "Source/UI/Tables/FTableColTitleBar.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Platform/Framework/LListener.h"
#include "Tests/Source/Tables/TableColumnTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "SClass/FunctionLibraries/ColorConstants.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// 56797 is 221 * 257, so each channel's high byte is 0xDD and the fill compares as 0xDDDDDD once
// packed to 8 bits a channel.
const RGBColor kTableTitleCellFillForTest = {56797, 56797, 56797};

// The 18 high heading strip and the 202 high list below it fill the 220 high window. SetUp finds
// the two panes by the ids given here, 'TITL' and 2, so both places have to change together.
const char* const kColumnWindowLayout =
    "PPob 1\n"
    "'wind' title=\"Table Columns\" bounds=100,60,640,220 {\n"
    "    'FTCT' id='TITL' frame=0,0,640,18 bind=1,1,1,0\n"
    "    'TCLB' id=2 frame=0,18,640,202 image=640,202 bind=1,1,1,1\n"
    "}\n";

// Each test starts with a shown window holding an empty column list under its heading bar. The
// fixture owns the rows in data and the workspace whose table editor is the list's parent; window,
// list and bar are plain pointers to panes that the window layout creates.
class TableColumnListWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        window = BuildShownWindow(kColumnWindowLayout);
        ASSERT_NE(window, nullptr);
        // A pane of another class turns into null here just as a missing one does, so the two
        // asserts below cover both. A failed assert in SetUp keeps the test body from running, but
        // TearDown still runs.
        list = dynamic_cast<FTableColumnListBox*>(window->FindPaneByID(2));
        bar = dynamic_cast<FTableColTitleBar*>(window->FindPaneByID('TITL'));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(bar, nullptr);
        list->SetDataList(&data);
        list->SetParent(workspace->GetTableEditor());
        list->SetDiscriminator(SString("TUBE"));
    }
    void TearDown() override
    {
        // The workspace's editor goes with its own windows still there.
        workspace.reset();
        AppWindowsTest::TearDown();
    }
    void Add(const std::string& xml) { tablecolumns::AddColumn(*list, xml); }
    // The top byte of a pixel is masked off before comparing. One match anywhere in the picture is
    // enough, so a hit proves that the colour was drawn but not where.
    static bool HasColour(const std::vector<UInt32>& pixels, UInt32 rgb)
    {
        for (UInt32 p : pixels)
            if ((p & 0xFFFFFF) == rgb) return true;
        return false;
    }

    // Held by pointer so that TearDown can end it before the base class does its own clearing up;
    // a plain member would live until after TearDown.
    std::unique_ptr<FWorkspace> workspace = std::make_unique<FWorkspace>();
    SListData data;
    LWindow* window = nullptr;
    FTableColumnListBox* list = nullptr;
    FTableColTitleBar* bar = nullptr;
};

TEST_F(TableColumnListWindowTest, RowsOfEachKindUnderTheirHeadings)
{
    // The fixture never hands the list to the bar, so this shows that the bar has found it by
    // itself.
    EXPECT_EQ(bar->GetListBox(), list);
    Add("<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"File\"/>");
    Add("<Column valueType=\"Statistic\" subset=\"Lymphocytes/CD4+\" statistic=\"Freq. of Parent\" name=\"CD4 %\"/>");
    Add("<Column valueType=\"Statistic\" subset=\"Lymphocytes\" statistic=\"Median\" parameter=\"FL1-H\" "
        "name=\"Median FL1\"/>");
    Add("<Column valueType=\"Attribute\" subset=\"Lymphocytes/CD4+\" attribute=\"GateName\" name=\"Gate\"/>");
    // The entities keep the quotes and angle brackets from ending the attribute; once parsed, the
    // expression reads <Column "CD4 %"> * 2.
    Add("<Column valueType=\"Formula\" expression=\"&lt;Column &quot;CD4 %&quot;&gt; * 2\" name=\"Twice\"/>");
    // Rows count from 0, so this selects the median column. Without a selected row the selection
    // grey looked for below would have no reason to appear.
    data.SetSelected(2);
    window->UpdatePort();
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(window->GrabPixels(pixels, w, h));
    // The heading cells' grey, the grid's cyan and the selection's grey.
    EXPECT_TRUE(HasColour(pixels, 0xDDDDDD));
    EXPECT_TRUE(HasColour(pixels, 0x98E8E8));
    EXPECT_TRUE(HasColour(pixels, 0xC3C3C3));
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "table-column-list.png").string().c_str()));
}

TEST_F(TableColumnListWindowTest, HeadingCellsFollowTheTabStopsAndTheScroll)
{
    Add("<Column valueType=\"Statistic\" subset=\"" + std::string(60, 'P') + "\" statistic=\"Mean\" name=\"m\"/>");
    Rect first = bar->HeadingCell(1);
    Rect frame;
    bar->CalcLocalFrameRect(frame);
    // The first cell starts one pixel outside the frame, and it is wider than its column by the
    // icon area, which has no heading of its own.
    EXPECT_EQ(first.left, frame.left - 1);
    EXPECT_EQ(first.right - first.left, list->GetColWidth(1) + FTableColTitleBar::kIconAreaWidth);
    // Heading cells count from 1. Each one has to start exactly where its left neighbour ends and
    // be as wide as its list column, or headings and grid lines would drift apart.
    for (SInt16 i = 2; i <= 5; ++i) {
        EXPECT_EQ(bar->HeadingCell(i).left, bar->HeadingCell(static_cast<SInt16>(i - 1)).right) << i;
        EXPECT_EQ(bar->HeadingCell(i).right - bar->HeadingCell(i).left, list->GetColWidth(i)) << i;
    }
    // Kept from before the scroll, because the last cell is expected to hold its right edge while
    // the cells before it move left.
    const Rect fifth = bar->HeadingCell(5);
    // The image must be wider than the 640 frame, or there would be no room to scroll sideways.
    // After scrolling by 40, the first cell's left goes from frame.left - 1 to frame.left - 41.
    list->ResizeImageTo(2000, 400, false);
    list->ScrollPinnedImageBy(40, 0, true);
    EXPECT_EQ(bar->HeadingCell(1).left, first.left - 40);
    EXPECT_EQ(bar->HeadingCell(3).left, bar->HeadingCell(2).right);
    // Text 5 still reaches the visible right edge.
    EXPECT_EQ(bar->HeadingCell(5).right, fifth.right);

    // A discriminator column of no width leaves only its line.
    list->SetIterationAttribute(SString("*IterateByNth*"));
    list->SetDiscriminator(SString("1"));
    EXPECT_EQ(bar->HeadingCell(4).left, bar->HeadingCell(4).right);
    // Draws once with a cell of no width; nothing is compared afterwards, the drawing only has to
    // get through.
    window->UpdatePort();
}

// Each heading is a raised bevel around the light grey: outer edges
// kGray9 / kGrayA1, inner white highlight and kGray7 shadow.
TEST_F(TableColumnListWindowTest, HeadingCellsAreRaisedBevels)
{
    window->UpdatePort();
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(window->GrabPixels(pixels, w, h));
    // RGBColor has 16 bits a channel and the grabbed pixels 8, so only the high byte counts: 65535
    // becomes 0xFF and 56797 becomes 0xDD.
    auto rgb = [](const RGBColor& c) -> UInt32 {
        return (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | UInt32(c.blue >> 8);
    };
    // The second cell is sampled because the first starts one pixel left of the frame, which puts
    // its left edge out of the picture.
    const Rect cell = bar->HeadingCell(2);
    // A Point holds the vertical coordinate first, hence top before left. Only this corner needs
    // converting to port coordinates, as the cell's size is the same in both systems.
    Point topLeft = {cell.top, cell.left};
    bar->LocalToPortPoint(topLeft);
    const SInt32 x0 = topLeft.h, y0 = topLeft.v;
    // A Rect's right and bottom lie just past its last pixel, so one is taken off: a cell 100 wide
    // starting at x 50 ends at x 149.
    const SInt32 x1 = x0 + (cell.right - cell.left) - 1, y1 = y0 + (cell.bottom - cell.top) - 1;
    // More than 12 pixels across leaves xm at least 9 to the right of x0, well away from the left
    // bevel. The two asserts after it keep the far corner within the picture that at() indexes.
    ASSERT_GT(x1 - x0, 12);
    ASSERT_LT(x1, w);
    ASSERT_LT(y1, h);
    // The pixels lie row after row, w to a row, so the point (3, 2) in a picture 640 wide is entry
    // 1283.
    auto at = [&](SInt32 x, SInt32 y) { return pixels[size_t(y * w + x)] & 0xFFFFFF; };
    const SInt32 xm = x1 - 4;   // clear of the centred heading text
    // Outer edges are read on the cell's last pixel and the inner bevel one pixel further in.
    // Along an edge the points keep 4 pixels from the corners, where two bevel colours meet.
    struct Case {
        const char* where;
        SInt32 x, y;
        RGBColor colour;
    } cases[] = {
        {"inner highlight, top", xm, y0 + 1, kWhite},
        {"inner highlight, left", x0 + 1, y0 + 4, kWhite},
        {"inner shadow, right", x1 - 1, y0 + 4, kGray7},
        {"inner shadow, bottom", xm, y1 - 1, kGray7},
        {"outer edge, right", x1, y0 + 4, kGrayA1},
        {"fill", xm, y0 + 4, kTableTitleCellFillForTest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(at(c.x, c.y), rgb(c.colour)) << c.where;
}

// Remembers the drop row of each drag message in the order received. Other messages are skipped
// before ioParam is touched, since only the drag message is known to carry a DropRowInfoRec.
class ColumnDropRecorder : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        if (inMessage == msg_ListDragReceived) dropRows.push_back(static_cast<DropRowInfoRec*>(ioParam)->dropRow);
    }
    std::vector<SInt32> dropRows;
};

TEST_F(TableColumnListWindowTest, TheInsertionLineLastsOnlyWhileTheDragIsOverTheList)
{
    for (const char* name : {"a", "b", "c", "d"})
        Add(std::string("<Column valueType=\"Keyword\" name=\"") + name + "\"/>");
    DragRef drag = nullptr;
    ASSERT_EQ(NewDrag(&drag), noErr);
    list->InsideDropArea(drag);
    EXPECT_EQ(list->GetInsertionRow(), 0);
    EXPECT_EQ(list->CountSubPanes(), 1);
    // A second call while the drag stays inside must reuse the line; the count of sub panes would
    // show a second one.
    list->InsideDropArea(drag);
    EXPECT_EQ(list->CountSubPanes(), 1);
    // Leaving takes the line's pane out again and sets the insertion row back to -1, which stands
    // for none.
    list->LeaveDropArea(drag);
    EXPECT_EQ(list->GetInsertionRow(), -1);
    EXPECT_EQ(list->CountSubPanes(), 0);
    DisposeDrag(drag);

    // A row dragged within the list reaches its listener with the drop row
    // and leaves no line behind.
    ColumnDropRecorder recorder;
    list->AddListener(&recorder);
    data.SetSelected(0);
    Rect row3;
    list->GetRowRect(3, row3);
    // The point lies 5 below the top of row 3, and the drop is expected to report that row. It is
    // then taken from local through port to global coordinates, in that order.
    Point where = {static_cast<SInt16>(row3.top + 5), static_cast<SInt16>(row3.left + 40)};
    list->LocalToPortPoint(where);
    list->PortToGlobalPoint(where);
    // The drop point is queued before the drag starts, because the whole drag runs inside
    // CreateDragEvent.
    TheDragTrackerDouble().drops.Push(where);
    EventRecord down{};
    down.what = mouseDown;
    EXPECT_TRUE(list->CreateDragEvent(0, down));
    // Comparing the whole vector checks two things at once: that one message came, and that it
    // named row 3.
    EXPECT_EQ(recorder.dropRows, (std::vector<SInt32>{3}));
    EXPECT_EQ(list->GetInsertionRow(), -1);
    EXPECT_EQ(list->CountSubPanes(), 0);
}

TEST_F(TableColumnListWindowTest, TheEditorWindowShowsTheTablesColumnsUnderTheirHeadings)
{
    FTableEditor* editor = workspace->GetTableEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->EnsureWindows());
    auto table = tablecolumns::ColumnFromXML(
        "<Table name=\"Counts\" iterator=\"TUBE\" discriminator=\"TUBE\">"
        "<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"File\"/>"
        "<Column valueType=\"Statistic\" subset=\"Lymphocytes/CD4+\" statistic=\"Count\" name=\"CD4 count\"/>"
        "<Column valueType=\"Attribute\" subset=\"Lymphocytes\" attribute=\"Path\" name=\"Path\"/>"
        "<Column valueType=\"Formula\" expression=\"&lt;Column &quot;CD4 count&quot;&gt; / 2\" name=\"Half\"/>"
        "</Table>");
    const SInt32 row = editor->MakeRecordFromXML(table.get());
    ASSERT_GE(row, 0);
    // The columns come in through the editor's own record here, not through AddColumn: the record
    // is fetched by the row just made and its fields are written before the window is shown.
    editor->GetRecord(row);
    editor->WriteFields(false);
    auto* shown = dynamic_cast<LWindow*>(editor->GetEditorWindow());
    ASSERT_NE(shown, nullptr);
    shown->Show();
    shown->Select();
    FTableColumnListBox* columns = editor->GetColumnListBox();
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(tablecolumns::ColumnNamesOf(*columns),
              (std::vector<std::string>{"File", "CD4 count", "Path", "Half"}));
    // The fixture's window is open too and has a 'TITL' pane as well, so the lookup goes through
    // the editor's window.
    auto* headings = dynamic_cast<FTableColTitleBar*>(shown->FindPaneByID('TITL'));
    ASSERT_NE(headings, nullptr);
    EXPECT_EQ(headings->GetListBox(), columns);
    shown->UpdatePort();
    EXPECT_TRUE(shown->WriteImagePNG((ScreenshotDir() / "table-editor-columns.png").string().c_str()));
}

TEST_F(TableColumnListWindowTest, ABarWithoutAListReportsItAndDrawsNothing)
{
    LWindow* lone = BuildShownWindow("PPob 1\n'wind' title=\"Bar\" bounds=100,300,300,40 {\n"
                                     "    'FTCT' id='TITL' frame=0,0,300,18\n}\n");
    ASSERT_NE(lone, nullptr);
    auto* loneBar = dynamic_cast<FTableColTitleBar*>(lone->FindPaneByID('TITL'));
    ASSERT_NE(loneBar, nullptr);
    EXPECT_EQ(loneBar->GetListBox(), nullptr);
    // An assert, not an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "fListBox");
    // Drawing with no list to ask for column widths must still get through.
    lone->UpdatePort();
}

}  // namespace
