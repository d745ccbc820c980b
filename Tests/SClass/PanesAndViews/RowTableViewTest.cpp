/*
 * Drives row table views in a window through simulated clicks, keys and drags, and checks
 * selection, reordering, scrolling, the pinned header, cell editing and deletion. The fixture
 * makes the window before each test, Fill gives a view known rows and column widths, and ClickAt
 * turns image points into clicks. RowViewLog listens to a view, records the messages it hears and
 * can refuse or change some of them by writing into the sender's data. The drag tests set the
 * event pump's mouse before the click, because the whole drag is over by the time that click
 * returns.
 */
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Tests/Support/FrameworkWindowsTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A row table view that counts its selection notifications.
class CountingRowTableView : public RowTableView {
public:
    using RowTableView::RowTableView;
    // Does not call the base method, so in these tests a selection change has no other effect here
    // than the count.
    void SelectionChanged() override { ++selectionChanges; }
    int selectionChanges = 0;
};

// The two vectors grow by one entry per message, so one index names a message and its decoded
// parameter. A test that clears only the first can still use Count but can no longer match the two
// by index.
struct RowViewLog : LListener {
    std::vector<MessageT> heard;
    std::vector<std::vector<SInt32>> records;
    // Changes a refusable record: 'RTdi' row or 'ERae' cell or 'ERpc' text.
    SInt32 refuseDragFrom = -2;
    // The default matches no real cell, so nothing is refused until a test sets it.
    RTVCell refuseCell = {-1, -1};
    // While this is null, the text offered for change is left as the sender passed it.
    const char* replaceText = nullptr;
    // The type behind ioParam depends on the message, so each case casts to what its own message
    // carries. Messages without a decoded parameter get an empty record.
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        heard.push_back(inMessage);
        std::vector<SInt32> record;
        switch (inMessage) {
        case msg_RTVDoubleClickRecord: {
            auto* r = static_cast<RTVDoubleClickRecord*>(ioParam);
            record = {r->row, r->paneID, r->column};
            break;
        }
        case msg_RTVDoubleClickCell:
        case msg_ERTVCellChanged:
        case msg_ERTVAboutToEdit: {
            auto* c = static_cast<RTVCell*>(ioParam);
            record = {c->row, c->column};
            // The record is filled before the row is changed, so the log keeps the cell that was
            // asked for while the sender sees the altered row.
            if (inMessage == msg_ERTVAboutToEdit && c->row == refuseCell.row && c->column == refuseCell.column) ++c->row;
            break;
        }
        // The row number travels in the pointer value itself, so it must not be dereferenced: row
        // 1 arrives as the pointer value 1.
        case msg_RTVDoubleClickRow: record = {static_cast<SInt32>(reinterpret_cast<intptr_t>(ioParam))}; break;
        case msg_RTVRowDragged: {
            auto* m = static_cast<RTVRowMove*>(ioParam);
            record = {m->from, m->to};
            break;
        }
        case msg_ERTVFinishing: record = {*static_cast<SInt32*>(ioParam)}; break;
        case msg_RTVDragInitiate:
            // Writing -1 over the row is how the listener says no to the drag.
            if (*static_cast<SInt32*>(ioParam) == refuseDragFrom) *static_cast<SInt32*>(ioParam) = -1;
            break;
        case msg_ERTVPreChange:
            if (replaceText != nullptr) static_cast<SString*>(ioParam)->Assign(replaceText);
            break;
        default: break;
        }
        // Runs for undecoded messages too, which keeps the records in step with the messages.
        records.push_back(record);
    }
    size_t Count(MessageT inMessage) const { return static_cast<size_t>(std::count(heard.begin(), heard.end(), inMessage)); }
};

// A missing cell reads as an empty string, so this helper cannot tell it from a cell that is
// really empty.
std::string RowViewCell(SStringTableByRow& table, SInt32 r, SInt32 c)
{
    const SString* s = table.GetCell(r, c);
    return s != nullptr ? std::string(s->Data(), static_cast<size_t>(s->Length())) : std::string();
}

// Rows come out in ascending order, whatever order they were selected in, so expected lists must
// be sorted.
std::vector<SInt32> RowViewSelection(const SStringTableByRow& table)
{
    std::vector<SInt32> rows;
    for (SInt32 r = 0; r < table.GetNRows(); ++r)
        if (table.GetRowSelected(r)) rows.push_back(r);
    return rows;
}

// Returns one entry per row in table order, so comparing the result checks the row count as well
// as the order.
std::vector<std::string> RowViewColumn(SStringTableByRow& table, SInt32 c)
{
    std::vector<std::string> cells;
    for (SInt32 r = 0; r < table.GetNRows(); ++r) cells.push_back(RowViewCell(table, r, c));
    return cells;
}

// Only the character goes into the message; the rest of the event stays zero.
EventRecord RowViewKey(UInt8 c, EventModifiers mods = 0)
{
    EventRecord e{};
    e.what = keyDown;
    e.message = c;
    e.modifiers = mods;
    return e;
}

constexpr SInt32 kRowViewRowH = 16;  // table-wide row height: rows start every 16 pixels

}  // namespace

class RowTableViewTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' title=\"Rows\" bounds=100,60,420,260 { }\n"));
        // A fatal failure in SetUp keeps the test body from running, so tests use the window
        // without checking it again.
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
    }
    // Needs the window from SetUp. At 16 pixels a row, the height of 160 shows about ten rows: the
    // five-row tables fit, while those of 40 and 100000 rows must scroll.
    SPaneInfo ViewInfo(PaneIDT inID = 'RTV ') const
    {
        SPaneInfo info;
        info.paneID = inID;
        info.width = 300;
        info.height = 160;
        info.left = 10;
        info.top = 10;
        info.superView = mWindow;
        return info;
    }
    // Rows of three columns; widths 50, 0 (hidden) and 60.
    template <class View>
    void Fill(View& view, const std::vector<std::string>& names)
    {
        // The rows must exist before their cells can be assigned. The third column gets the row's
        // original number.
        view.ExpandTo(static_cast<SInt32>(names.size()), 3);
        for (size_t r = 0; r < names.size(); ++r) {
            (*view[static_cast<SInt32>(r)])[0]->Assign(names[r].c_str());
            (*view[static_cast<SInt32>(r)])[1]->Assign("hidden");
            (*view[static_cast<SInt32>(r)])[2]->Assign(std::to_string(r).c_str());
        }
        view.SetTableRowHeight(kRowViewRowH);
        view.SetTableTextTraits(TextTraitsRecord{12, 0, 0, 0, {0, 0, 0}, 0, {0}});
        // With these widths an h of 5 falls in column 0, 55 skips the zero-width column and falls
        // in column 2, and 200 lies to the right of them all. The click tests depend on this.
        view.SetColWidth(0, 50);
        view.SetColWidth(1, 0);
        view.SetColWidth(2, 60);
    }
    // A click at an image point of the view.
    static void ClickAt(RowTableView& view, SInt32 h, SInt32 v, EventModifiers mods = 0, UInt32 when = 1000)
    {
        SPoint32 port;
        view.ImageToPortPoint(SPoint32{h, v}, port);
        SMouseDownEvent down{};
        // A Point holds v before h, in 16 bits each. Image points far down a tall table fit only
        // because the view was scrolled near them first, which makes the port point small.
        down.wherePort = Point{static_cast<SInt16>(port.v), static_cast<SInt16>(port.h)};
        down.macEvent.what = mouseDown;
        down.macEvent.modifiers = mods;
        // Two clicks close together in time can count as a double click, so tests that want single
        // clicks space these values out.
        down.macEvent.when = when;
        view.Click(down);
    }
    // Goes one step further than ClickAt, to global coordinates, which is what the pump's mouse
    // uses.
    static Point GlobalOf(RowTableView& view, SInt32 h, SInt32 v)
    {
        SPoint32 port;
        view.ImageToPortPoint(SPoint32{h, v}, port);
        Point p = {static_cast<SInt16>(port.v), static_cast<SInt16>(port.h)};
        view.PortToGlobalPoint(p);
        return p;
    }
    LWindow* mWindow = nullptr;
};

TEST_F(RowTableViewTest, ClicksSelectRows)
{
    struct Step {
        SInt32 row;  // -1: below the last row
        EventModifiers mods;
    };
    struct Case {
        const char* what;
        bool multiple;
        std::vector<Step> steps;
        std::vector<SInt32> selected;
        // The total over all steps. A plain click on an unselected row adds 2, a shift or command
        // click with multiple selection adds 1, and a plain click on a selected row or below the
        // table adds none. So "command toggles" gives 2 + 1 + 1 = 4.
        int notifications;
    } cases[] = {
        {"plain", true, {{2, 0}}, {2}, 2},
        {"plain on a selected row changes nothing", true, {{2, 0}, {2, 0}}, {2}, 2},
        {"shift with nothing selected", true, {{3, shiftKey}}, {3}, 1},
        {"shift extends from the nearest above", true, {{1, 0}, {3, shiftKey}}, {1, 2, 3}, 3},
        {"shift extends from below", true, {{3, 0}, {1, shiftKey}}, {1, 2, 3}, 3},
        {"command toggles", true, {{1, 0}, {3, cmdKey}, {1, cmdKey}}, {3}, 4},
        {"command without multiple acts plainly", false, {{1, 0}, {3, cmdKey}}, {3}, 4},
        {"command without multiple deselects", false, {{1, 0}, {1, cmdKey}}, {}, 3},
        {"below the last row clears quietly", true, {{1, 0}, {-1, 0}}, {}, 2},
    };
    // Each case gets a new view, so that its selection and its count start from nothing.
    for (const Case& c : cases) {
        auto* view = new CountingRowTableView(ViewInfo(), SViewInfo{});
        Fill(*view, {"a", "b", "c", "d", "e"});
        view->AllowMultipleSelect(c.multiple);
        UInt32 when = 1000;
        for (const Step& s : c.steps) {
            // Row 2 gives v 35. A row of -1 gives 83, past the 80 pixels that the five rows take.
            ClickAt(*view, 5, s.row < 0 ? 5 * kRowViewRowH + 3 : s.row * kRowViewRowH + 3, s.mods, when);
            when += 1000;  // never a double click
        }
        EXPECT_EQ(RowViewSelection(*view), c.selected) << c.what;
        EXPECT_EQ(view->selectionChanges, c.notifications) << c.what;
        delete view;
    }
}

TEST_F(RowTableViewTest, DoubleClicksReportRowAndColumn)
{
    auto* view = new RowTableView(ViewInfo('Dbl '), SViewInfo{});
    Fill(*view, {"a", "b", "c"});
    RowViewLog log;
    view->AddListener(&log);
    struct Case {
        SInt32 h;
        SInt32 column;
    } cases[] = {{5, 0}, {55, 2}, {200, 0}};  // right of the last column: 0
    for (const Case& c : cases) {
        log.heard.clear();
        log.records.clear();
        ClickAt(*view, c.h, kRowViewRowH + 2, 0, 5000);
        // One pixel away and ten ticks later, this still pairs with the click before it.
        ClickAt(*view, c.h + 1, kRowViewRowH + 3, 0, 5010);
        // One double click sends three messages in a fixed order. A mismatch must stop the test,
        // since the lines below index the records.
        ASSERT_EQ(log.heard, (std::vector<MessageT>{'RTdb', 'RTdc', 'RTdr'})) << c.h;
        EXPECT_EQ(log.records[0], (std::vector<SInt32>{1, 'Dbl ', c.column}));
        EXPECT_EQ(log.records[1], (std::vector<SInt32>{1, c.column}));
        EXPECT_EQ(log.records[2], (std::vector<SInt32>{1}));
    }
    EXPECT_EQ(view->GetLastDoubleClickedRow(), 1);
    log.heard.clear();
    ClickAt(*view, 5, 3, 0, 9000);
    ClickAt(*view, 5, 3, 0, 9000 + GetDblTime() + 1);  // too late
    // The row was clicked twice, yet nothing was heard: single clicks send these listeners no
    // message.
    EXPECT_TRUE(log.heard.empty());
}

TEST_F(RowTableViewTest, DraggingSelectedRowsReordersThem)
{
    struct Case {
        const char* what;
        std::vector<SInt32> selected;
        SInt32 grab;        // row clicked
        SInt32 dropAtV;     // image v of the release, -1: back on the grabbed row
        std::vector<std::string> order;
        std::vector<SInt32> after;
        // Counts the per-row messages: moving two rows sends two, while the general change message
        // comes once for the whole drag.
        size_t moves;
    } cases[] = {
        {"above row 0", {1, 3}, 1, 2, {"r1", "r3", "r0", "r2", "r4"}, {0, 1}, 2},
        {"below the last row", {0, 2}, 2, 5 * kRowViewRowH + 10, {"r1", "r3", "r4", "r0", "r2"}, {3, 4}, 2},
        {"back on the start row", {1}, 1, -1, {"r0", "r1", "r2", "r3", "r4"}, {1}, 0},
    };
    // In the first case rows 1 and 3 are dropped at v 2, over row 0. They keep their order, land
    // in rows 0 and 1 and stay selected there.
    for (const Case& c : cases) {
        auto* view = new RowTableView(ViewInfo('Drag'), SViewInfo{});
        Fill(*view, {"r0", "r1", "r2", "r3", "r4"});
        view->SetAllowRowDrags(true);
        for (SInt32 r : c.selected) view->SetRowSelected(r, true, true);
        RowViewLog log;
        view->AddListener(&log);
        const SInt32 startV = c.grab * kRowViewRowH + 4;
        // For -1 the release is one pixel below the press, still within the same row.
        const SInt32 endV = c.dropAtV < 0 ? startV + 1 : c.dropAtV;
        // The mouse and button must be set before the click, because tracking reads them while the
        // click is being handled.
        Pump().mouse = GlobalOf(*view, 20, startV);
        Pump().button = true;
        // The hand first moves 8 pixels within the grabbed row, from 20 to 28 for row 1. It then
        // stays at the drop point for two steps with the button down and releases there; the last
        // entry is what ends the drag.
        Pump().PlayHand({{GlobalOf(*view, 20, startV + 8), true},
                         {GlobalOf(*view, 20, endV), true},
                         {GlobalOf(*view, 20, endV), true},
                         {GlobalOf(*view, 20, endV), false}});
        ClickAt(*view, 20, startV, 0, 20000);
        // Takes the scripted hand off the pump, so it cannot play on into the next case.
        Pump().onPump = nullptr;
        Pump().button = false;
        EXPECT_EQ(RowViewColumn(*view, 0), c.order) << c.what;
        EXPECT_EQ(RowViewSelection(*view), c.after) << c.what;
        EXPECT_EQ(log.Count('RwDr'), c.moves) << c.what;
        EXPECT_EQ(log.Count('RChg'), c.moves > 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(view->GetInsertionLine(), -1);
        delete view;
        // Throws away events still queued from this drag before the next case begins.
        FlushEvents(everyEvent, 0);
    }
}

TEST_F(RowTableViewTest, ARefusedDragMovesNothing)
{
    auto* view = new RowTableView(ViewInfo('NoDr'), SViewInfo{});
    Fill(*view, {"r0", "r1", "r2"});
    view->SetAllowRowDrags(true);
    RowViewLog log;
    log.refuseDragFrom = 2;
    view->AddListener(&log);
    Pump().button = false;  // released before any move
    // The v of 36 lies in row 2, the row the log is set to refuse; the two must agree.
    ClickAt(*view, 20, 2 * kRowViewRowH + 4);
    EXPECT_EQ(RowViewColumn(*view, 0), (std::vector<std::string>{"r0", "r1", "r2"}));
    EXPECT_EQ(log.Count('RwDr'), 0u);
    FlushEvents(everyEvent, 0);
}

TEST_F(RowTableViewTest, TallTablesScrollAndHitTheLastRow)
{
    auto* view = new CountingRowTableView(ViewInfo('Tall'), SViewInfo{});
    // At 16 pixels each these rows take 1600000 pixels, far beyond what a 16-bit coordinate can
    // hold.
    std::vector<std::string> names(100000);
    for (size_t i = 0; i < names.size(); ++i) names[i] = "row " + std::to_string(i);
    Fill(*view, names);
    SDimension32 image;
    view->GetImageSize(image);
    // The image is 4 pixels taller than its rows, which makes 1600004 here.
    EXPECT_EQ(image.height, 4 + 100000 * kRowViewRowH);
    view->ScrollToRow(99999);
    SInt32 top = 0, bottom = 0;
    view->GetVisibleImageRange(top, bottom);
    // The last row runs from 1599984 to 1600000, and the visible range has to contain all of it.
    EXPECT_LE(top, 99999 * kRowViewRowH);
    EXPECT_GE(bottom, 100000 * kRowViewRowH);
    ClickAt(*view, 5, 99999 * kRowViewRowH + 3);
    EXPECT_EQ(RowViewSelection(*view), (std::vector<SInt32>{99999}));
    ClickAt(*view, 5, 99990 * kRowViewRowH + 3);
    EXPECT_EQ(RowViewSelection(*view), (std::vector<SInt32>{99990}));
    // Scrolling to a visible row does nothing.
    SInt32 before = top;
    // The saved top dates from the first scroll, so the check below also shows that the two clicks
    // did not move the image.
    view->ScrollToRow(99995);
    view->GetVisibleImageRange(top, bottom);
    EXPECT_EQ(top, before);
}

TEST_F(RowTableViewTest, BlockedImageResizesHappenOnceAtTheEnd)
{
    auto* view = new RowTableView(ViewInfo('Blck'), SViewInfo{});
    Fill(*view, {"a"});
    SDimension32 image;
    {
        // The block lasts as long as this object. The inner scope ends it, so the checks after the
        // brace see the resize that was held back.
        StRTV_BlockImageResizes block(view);
        view->ExpandTo(50);
        view->GetImageSize(image);
        // The table already has 50 rows, but the image keeps its one-row height of 20.
        EXPECT_EQ(image.height, 4 + kRowViewRowH);
        EXPECT_FALSE(view->GetResizeImage());
    }
    EXPECT_TRUE(view->GetResizeImage());
    view->GetImageSize(image);
    // Now 4 + 50 * 16 = 804.
    EXPECT_EQ(image.height, 4 + 50 * kRowViewRowH);
    // The columns take only 110 pixels, yet the image is as wide as the 300-pixel view.
    EXPECT_EQ(image.width, view->GetWidth());
}

TEST_F(RowTableViewTest, AFixedHeaderStaysAtTheTop)
{
    auto* view = new RowTableView(ViewInfo('Head'), SViewInfo{});
    std::vector<std::string> names(40);
    for (size_t i = 0; i < names.size(); ++i) names[i] = "r" + std::to_string(i);
    Fill(*view, names);
    view->SetFixedHeader(true);
    // 200 lies 8 pixels into row 12, which runs from 192 to 208, so the header covers parts of
    // rows 12 and 13.
    view->ScrollPinnedImageTo(0, 200, false);
    SInt32 top = 0, bottom = 0;
    view->GetVisibleImageRange(top, bottom);
    // The points below are computed from this top, so they mean nothing if the scroll stopped
    // elsewhere.
    ASSERT_EQ(top, 200);
    SInt32 row = -1;
    // By position alone, v 203 would be row 12. The pinned header takes the first 16 visible
    // pixels, so it must give row 0.
    ASSERT_TRUE(view->PixelToRow(top + 3, row));
    EXPECT_EQ(row, 0);
    ASSERT_TRUE(view->PixelToRow(top + kRowViewRowH + 3, row));
    // Below the header the usual division holds again: 219 / 16 is row 13.
    EXPECT_EQ(row, (200 + kRowViewRowH + 3) / kRowViewRowH);
    ClickAt(*view, 5, top + 3);
    EXPECT_EQ(RowViewSelection(*view), (std::vector<SInt32>{0}));

    // A picture of the window with the header over row 12 and row 0 selected.
    mWindow->UpdatePort();
    EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "row-table-fixed-header.png").string().c_str()));
}

TEST_F(RowTableViewTest, APictureOfARowTable)
{
    auto* view = new RowTableView(ViewInfo('Pict'), SViewInfo{});
    const char* rows[][4] = {{"Population", "Events", "%Parent", "Median FSC"},
                             {"Lymphocytes", "48211", "62.4", "51230"},
                             {"CD3+", "30117", "62.5", "50874"},
                             {"CD4+", "19544", "64.9", "50902"},
                             {"CD8+", "8820", "29.3", "50611"},
                             {"Monocytes", "9930", "12.9", "88140"}};
    view->ExpandTo(6, 4);
    for (SInt32 r = 0; r < 6; ++r)
        for (SInt32 c = 0; c < 4; ++c) (*(*view)[r])[c]->Assign(rows[r][c]);
    TextTraitsRecord traits{};
    traits.size = 12;
    view->SetTableTextTraits(traits);
    view->SetTableRowHeight(18);
    view->SetSpacing(4, 4, 12, 2);
    view->SetGrid(1, 1, RGBColor{0x9000, 0x9000, 0x9000});
    // The widths are taken from the text, so the cells and the text size must be set before this
    // call.
    view->SizeWidthsToText(0);
    const RGBColor red = {0xC000, 0, 0};
    // Row 4, column 2 is the cell that reads 29.3.
    view->SetOverrideColor(4, 2, &red);
    view->SetRowSelected(2, true, true);
    mWindow->UpdatePort();
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    // Checks that the window can be read back; the pixel values are not compared with anything.
    ASSERT_TRUE(mWindow->GrabPixels(pixels, w, h));
    EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "row-table.png").string().c_str()));
}

// ---- editing ----------------------------------------------------------------------------------------

class EditRowTableViewTest : public RowTableViewTest {
protected:
    // Builds an editable view with its edit field inside. The field is never stored here: it joins
    // the view as its superview, and tests reach it through GetEditField.
    EditRowTableView* MakeEditor(const std::vector<std::string>& names)
    {
        auto* view = new EditRowTableView(ViewInfo('ERTV'), SViewInfo{});
        Fill(*view, names);
        SPaneInfo field;
        field.paneID = 'Edit';
        field.width = 50;
        field.height = 16;
        field.superView = view;
        const unsigned char none[] = {0};
        new SSmartEditField(field, none, 255, nullptr, view, 0);
        // Comes after the field is created, so the view can find it among its subpanes.
        view->FinishCreate();
        view->fEditOnActivate = false;
        view->fKeepWidths = true;
        view->SetEditedColumn(0);
        return view;
    }
    // Reads the text in the editor, not the stored cell; the two differ from the first typed key
    // until the edit is committed or undone.
    static std::string EditorText(EditRowTableView& view)
    {
        SString text;
        view.GetCurrentEditValue(text);
        return std::string(text.Data(), static_cast<size_t>(text.Length()));
    }
    // Sends one key event per character straight to the field, so a cell must already be in
    // editing.
    static void TypeInto(EditRowTableView& view, const char* text)
    {
        for (const char* c = text; *c != 0; ++c) view.GetEditField()->ProcessKeyPress(RowViewKey(static_cast<UInt8>(*c)));
    }
};

TEST_F(EditRowTableViewTest, ClickEditsReturnCommitsAndMovesDown)
{
    EditRowTableView* view = MakeEditor({"a", "b", "c"});
    ASSERT_NE(view->GetEditField(), nullptr);
    RowViewLog log;
    view->AddListener(&log);
    ClickAt(*view, 5, kRowViewRowH + 3);
    ASSERT_TRUE(view->IsEditing());
    EXPECT_EQ(view->GetEditedRow(), 1);
    EXPECT_EQ(EditorText(*view), "b");
    EXPECT_TRUE(view->GetEditField()->IsVisible());
    EXPECT_EQ(LCommander::GetTarget(), view->GetEditField());
    // The cell ends up as "x" and not "bx", so starting an edit leaves the old text selected for
    // replacement.
    TypeInto(*view, "x");
    view->GetEditField()->ProcessKeyPress(RowViewKey(13));  // up to the view: next row
    EXPECT_EQ(RowViewCell(*view, 1, 0), "x");
    EXPECT_EQ(view->GetEditedRow(), 2);
    EXPECT_EQ(EditorText(*view), "c");
    // Typing asks for the editor's values ('ERns': the view has none of its own).
    const std::vector<MessageT> expected = {'ERae', 'ERnp', 'ERfl', 'ERns', 'ERfe', 'ERpc',
                                            'ERfc', 'ERae', 'ERnp', 'ERfl'};
    // The first three messages start the edit on row 1, the fourth comes from typing, the next
    // three commit the text and the last three start the edit on row 2.
    EXPECT_EQ(log.heard, expected);
    EXPECT_EQ(log.records[4], (std::vector<SInt32>{'ERTV'}));  // 'ERfe' names the view
    EXPECT_EQ(log.records[6], (std::vector<SInt32>{1, 0}));     // 'ERfc': the cell

    // Escape puts the stored text back; editing goes on.
    TypeInto(*view, "zz");
    view->GetEditField()->ProcessKeyPress(RowViewKey(27));
    EXPECT_EQ(EditorText(*view), "c");
    EXPECT_TRUE(view->IsEditing());
    // A click in another column selects nothing and does not edit in single column mode.
    view->FinishEditing();
    // The edit was finished just before, so the check below concerns this click alone, which falls
    // in column 2 of row 0.
    ClickAt(*view, 55, 3);
    EXPECT_FALSE(view->IsEditing());
}

TEST_F(EditRowTableViewTest, TabWrapsAndListenersRefuse)
{
    EditRowTableView* view = MakeEditor({"h", "a", "b", "c"});
    // Row 0 now acts as a header: moving past the last row wraps to row 1 and skips it.
    view->fFirstRowFixed = true;
    RowViewLog log;
    view->AddListener(&log);
    view->TargetCell(3, 0);
    view->HandleKeyPress(RowViewKey(9));  // past the last: the first editable row
    EXPECT_EQ(view->GetEditedRow(), 1);
    view->HandleKeyPress(RowViewKey(9, shiftKey));  // before the first: the last
    EXPECT_EQ(view->GetEditedRow(), 3);
    log.refuseCell = {1, 0};
    // From row 3 the move wraps to row 1. The log raises the row in the shared record, and the
    // edit goes to row 2.
    view->HandleKeyPress(RowViewKey(31));  // down: row 1 refused, row 2 taken
    EXPECT_EQ(view->GetEditedRow(), 2);

    // A listener that restores the cell's text: nothing stored, no 'ERfc'.
    log.heard.clear();
    // This is what row 2 already holds, so the typed "q" turns back into the old value before it
    // is stored.
    log.replaceText = "b";
    TypeInto(*view, "q");
    view->FinishEditing();
    EXPECT_EQ(RowViewCell(*view, 2, 0), "b");
    EXPECT_EQ(log.Count('ERfc'), 0u);
    // The listener is still asked once, because the comparison with the old text can only follow
    // its answer.
    EXPECT_EQ(log.Count('ERpc'), 1u);
}

TEST_F(EditRowTableViewTest, TypeAheadSelectsOnTheColumn)
{
    EditRowTableView* view = MakeEditor({"apple", "Apricot", "banana", "cherry"});
    view->fTypeAheadColumn = 0;
    // Stops the clock so that only AdvanceTicks moves it. A gap of 10 ticks extends the typed
    // prefix and one of 100 starts a new one, however slowly the test runs.
    Pump().FixTicks(100);
    // The chosen row is the first whose text is at or after the typed letters, ignoring case.
    // "APR" sorts after "apple", so it reaches "Apricot". This needs the column to be sorted.
    struct Case {
        char key;
        UInt32 ticksLater;
        SInt32 row;
    } cases[] = {
        {'a', 0, 0},      // rows 0 and 1 both start with A: row 0
        {'p', 10, 0},     // "AP"
        {'r', 10, 1},     // "APR"
        {'c', 100, 3},    // after a pause: "C"
        {'z', 100, 3},    // nothing at or after: the last row
        {'b', 100, 2},
    };
    for (const Case& c : cases) {
        Pump().AdvanceTicks(c.ticksLater);
        view->HandleKeyPress(RowViewKey(static_cast<UInt8>(c.key)));
        EXPECT_EQ(RowViewSelection(*view), (std::vector<SInt32>{c.row})) << c.key;
    }
    // Lets the clock run again for later tests. The loop uses EXPECT, not ASSERT, so a failed case
    // does not skip this.
    Pump().ReleaseTicks();
}

TEST_F(RowTableViewTest, ListDeletesSelectedRowsByKey)
{
    auto* view = new ListTableView(ViewInfo('List'), SViewInfo{});
    Fill(*view, {"a", "b", "c", "d"});
    RowViewLog log;
    view->AddListener(&log);
    ClickAt(*view, 5, 3);
    // The command key adds row 2 to the selection, and the later time keeps this from pairing with
    // the first click.
    ClickAt(*view, 5, 2 * kRowViewRowH + 3, cmdKey, 5000);
    // The click made the view the target.
    EXPECT_EQ(LCommander::GetTarget(), view);
    log.heard.clear();
    view->ProcessKeyPress(RowViewKey(8));
    EXPECT_EQ(RowViewColumn(*view, 0), (std::vector<std::string>{"b", "d"}));
    // One message per deleted row, then a single one for the whole change.
    EXPECT_EQ(log.Count('SelD'), 2u);
    EXPECT_EQ(log.Count('RChg'), 1u);
    view->fAllowDeletion = false;
    view->ProcessKeyPress(RowViewKey(127));
    EXPECT_EQ(view->GetNRows(), 2);
}
