// The framework's smaller classes that layouts name: picture buttons,
// place holders, the simple table, the named-kind standard control, the
// printout and the drawing attachments.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LButton.h"
#include "Platform/PowerPlant/LCicnButton.h"
#include "Platform/PowerPlant/LColorEraseAttachment.h"
#include "Platform/PowerPlant/LPaintAttachment.h"
#include "Platform/PowerPlant/LPlaceHolder.h"
#include "Platform/PowerPlant/LPrintout.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LTable.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Tests/Support/FrameworkWindowsTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps each message with the number its parameter points to, or 0 for a null parameter. It reads
// the parameter as an SInt32, so it may only listen to senders that pass one.
struct FrameworkPanesMessages : LListener {
    std::vector<std::pair<MessageT, SInt32>> heard;
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        heard.emplace_back(inMessage, ioParam != nullptr ? *static_cast<SInt32*>(ioParam) : 0);
    }
};

class FrameworkPanesTest : public QtWindowsTest {
protected:
    // Binds the eight tags used in these layouts to their classes. This has to happen before a
    // layout is read, because the reader creates its objects by tag.
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        TRegistrar<LButton>::Register('butn');
        TRegistrar<LCicnButton>::Register('cicn');
        TRegistrar<LPaintAttachment>::Register('pnta');
        TRegistrar<LColorEraseAttachment>::Register('cers');
        TRegistrar<LPlaceHolder>::Register('plac');
        TRegistrar<LPrintout>::Register('prnt');
        TRegistrar<LStdControl>::Register('sctl');
        TRegistrar<LTable>::Register('tabl');
    }
    // Registration is static and not held by the fixture, so the framework's own set is registered
    // again for whatever test runs next.
    void TearDown() override
    {
        QtWindowsTest::TearDown();
        URegistrar::RegisterFrameworkClasses();
    }
    // Puts the body inside a window and shows it, so that panes can be found by id and their
    // pixels read. The result is null if the text gives no window; text that the reader refuses
    // arrives as an LException instead.
    LWindow* Build(const std::string& inBody, const char* inBounds = "40,40,300,200")
    {
        auto* w = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            std::string("PPob 1\n'wind' title=\"Panes\" bounds=") + inBounds + " {\n" + inBody + "\n}\n"));
        if (w != nullptr) w->Show();
        return w;
    }
    static UInt32 Pixel(LWindow* w, int x, int y)
    {
        std::vector<UInt32> px;
        SInt32 width = 0, height = 0;
        // The value returned here needs a 25th bit, so a failed grab or a point beyond the picture
        // can never equal a 24-bit colour.
        if (!w->GrabPixels(px, width, height) || x >= width || y >= height) return 0x1000000;
        return px[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    }
    // Turns an offset inside the pane into port coordinates: for a pane framed at 10,10 the offset
    // 45,15 becomes h 55, v 25. The event starts zeroed, so a click has no modifier keys unless
    // the test adds them.
    static SMouseDownEvent ClickAt(LPane* inPane, SInt16 inH, SInt16 inV)
    {
        Rect r;
        inPane->CalcPortFrameRect(r);
        SMouseDownEvent e{};
        e.macEvent.what = mouseDown;
        e.wherePort = {static_cast<SInt16>(r.top + inV), static_cast<SInt16>(r.left + inH)};
        return e;
    }
};

// An attachment written inside a view joins that view and draws into it.
TEST_F(FrameworkPanesTest, AttachmentsPaintOrEraseTheViewTheyAreWrittenIn)
{
    LWindow* w = Build("'view' id='Pnt ' frame=10,10,40,40 { 'pnta' color=65535,0,0 }\n"
                       "'view' id='Ers ' frame=60,10,40,40 { 'cers' back=0,0,65535 }\n"
                       "'view' id='None' frame=110,10,40,40");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FindPaneByID('Pnt ')->CountAttachments(), 1);
    EXPECT_EQ(w->FindPaneByID('Ers ')->CountAttachments(), 1);
    EXPECT_EQ(w->FindPaneByID('None')->CountAttachments(), 0);
    EXPECT_EQ(Pixel(w, 30, 30), 0xFF0000u);
    EXPECT_EQ(Pixel(w, 80, 30), 0x0000FFu);
    // The third view has no attachment and shows neither colour, so painting stays within the view
    // that owns the attachment.
    EXPECT_NE(Pixel(w, 130, 30), 0xFF0000u);
    EXPECT_NE(Pixel(w, 130, 30), 0x0000FFu);
    // An attachment with nothing to attach to, or a bad colour, is refused.
    for (const char* bad : {"PPob 1\n'pnta' color=1,2,3", "PPob 1\n'wind' { 'view' { 'pnta' color=1,2 } }"}) {
        try {
            // The first text has no view around its attachment, the second gives only two of three
            // colour parts. The delete matters only if reading wrongly succeeds; the failure is
            // then reported on the next line.
            delete UReanimator::ReadObjectsFromText(bad);
            ADD_FAILURE() << bad;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), paramErr) << bad;
        }
    }
}

TEST_F(FrameworkPanesTest, PlaceHolderLendsItsPlaceAndGivesItBack)
{
    LWindow* w = Build("'plac' id='Plac' frame=100,100,80,60 placement=2\n"
                       "'pane' id='Occu' frame=10,10,30,20");
    ASSERT_NE(w, nullptr);
    auto* holder = dynamic_cast<LPlaceHolder*>(w->FindPaneByID('Plac'));
    LPane* occupant = w->FindPaneByID('Occu');
    ASSERT_TRUE(holder != nullptr && occupant != nullptr);
    // Gives left, top, right, bottom, unlike Rect itself, which starts with top.
    auto frameOf = [](LPane* p) {
        Rect r;
        p->CalcPortFrameRect(r);
        return std::vector<int>{r.left, r.top, r.right, r.bottom};
    };
    // The holder covers 100..180 across and 100..160 down, the occupant is 30 by 20. Centred, its
    // left is 100 + (80 - 30) / 2 = 125 and its top 100 + (60 - 20) / 2 = 120.
    const struct {
        SInt16 placement;
        std::vector<int> frame;
    } cases[] = {
        {LPlaceHolder::kPlaceFill, {100, 100, 180, 160}},
        {LPlaceHolder::kPlaceCentred, {125, 120, 155, 140}},
        {LPlaceHolder::kPlaceTopLeft, {100, 100, 130, 120}},
    };
    // Each pass ends with the occupant back in the window at its old frame, so the next placement
    // starts from the same state.
    for (const auto& c : cases) {
        holder->InstallOccupant(occupant, c.placement);
        EXPECT_EQ(occupant->GetSuperView(), holder) << c.placement;
        EXPECT_EQ(frameOf(occupant), c.frame) << c.placement;
        EXPECT_EQ(holder->RemoveOccupant(), occupant);
        EXPECT_EQ(occupant->GetSuperView(), w);
        EXPECT_EQ(frameOf(occupant), (std::vector<int>{10, 10, 40, 30}));
    }
    // Removing from an empty holder is allowed and gives null.
    EXPECT_EQ(holder->RemoveOccupant(), nullptr);
    // The layout's placement is the default; a holder that goes gives its
    // occupant back first.
    holder->InstallOccupant(occupant);
    // With no argument, the layout's placement=2 gives the same frame as kPlaceFill.
    EXPECT_EQ(frameOf(occupant), (std::vector<int>{100, 100, 180, 160}));
    delete holder;
    // The occupant was inside the holder when that was deleted; finding the same pointer in the
    // window shows it was handed back and not destroyed along with it.
    EXPECT_EQ(w->FindPaneByID('Occu'), occupant);
    EXPECT_EQ(frameOf(occupant), (std::vector<int>{10, 10, 40, 30}));
    // An occupant deleted while lent is forgotten.
    auto* second = new LPlaceHolder(PaneInfoAt('Plc2', 0, 0, 50, 50, w), SViewInfo{});
    second->InstallOccupant(occupant, LPlaceHolder::kPlaceTopLeft);
    delete occupant;
    // A holder that kept the old pointer would later reach into a destroyed pane.
    EXPECT_EQ(second->GetOccupant(), nullptr);
}

TEST_F(FrameworkPanesTest, TableKeepsARecordPerCellAndSelectsOneCell)
{
    LWindow* w = Build("'tabl' id='Tabl' frame=10,10,200,100 rows=3 cols=4 rowheight=10 colwidth=20 cellsize=4");
    ASSERT_NE(w, nullptr);
    auto* table = dynamic_cast<LTable*>(w->FindPaneByID('Tabl'));
    ASSERT_NE(table, nullptr);
    UInt32 rows = 0, cols = 0;
    table->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(cols, 4u);
    EXPECT_EQ(table->GetRowHeight(2), 10);
    EXPECT_EQ(table->GetColWidth(4), 20);
    const SInt32 stored = 4711;
    // Cells are row first, then column, both counted from 1. The record is 4 bytes, matching
    // cellsize=4 in the layout.
    table->SetCellData({2, 3}, &stored, sizeof stored);
    SInt32 back = 0;
    UInt32 size = sizeof back;
    table->GetCellData({2, 3}, &back, size);
    EXPECT_EQ(back, stored);
    EXPECT_EQ(size, 4u);

    // Cell (row 2, column 3) lies at 40..60 across, 10..20 down.
    SMouseDownEvent click = ClickAt(table, 45, 15);
    table->Click(click);
    EXPECT_EQ(table->GetFirstSelectedCell(), (STableCell{2, 3}));
    // Offset 5,25 lies in row 25 / 10 + 1 = 3 and column 5 / 20 + 1 = 1.
    click = ClickAt(table, 5, 25);
    click.macEvent.modifiers = shiftKey;  // still one cell: the simple table has no ranges
    table->Click(click);
    // Cell 0,0 lies before the first real cell, so the walk covers the whole table and would also
    // collect a leftover selection at 2,3.
    STableCell cell = {0, 0};
    std::vector<STableCell> selected;
    while (table->GetNextSelectedCell(cell)) selected.push_back(cell);
    EXPECT_EQ(selected, (std::vector<STableCell>{{3, 1}}));
}

TEST_F(FrameworkPanesTest, PictureButtonsShowTheirIconAndBroadcastOnAClick)
{
    LWindow* w = Build("'butn' id='Butn' frame=10,10,16,16 icon=1701 message='Go  '\n"
                       "'cicn' id='Cicn' frame=40,10,16,16 icon=1702 pushed=1701");
    ASSERT_NE(w, nullptr);
    auto* button = dynamic_cast<LButton*>(w->FindPaneByID('Butn'));
    auto* cicn = dynamic_cast<LCicnButton*>(w->FindPaneByID('Cicn'));
    ASSERT_TRUE(button != nullptr && cicn != nullptr);
    // The layout names no pushed icon for this button, so it falls back to its normal one.
    EXPECT_EQ(button->GetPushedGraphicID(), 1701);
    EXPECT_EQ(cicn->GetNormalGraphicID(), 1702);
    EXPECT_EQ(cicn->GetPushedGraphicID(), 1701);
    // The art of 1701: its outline row 7 (from the top, 0-based 6) is dark.
    EXPECT_EQ(Pixel(w, 10 + 0, 10 + 6), 0x282828u);
    FrameworkPanesMessages log;
    button->AddListener(&log);
    SMouseDownEvent click = ClickAt(button, 4, 4);
    button->Click(click);
    ASSERT_EQ(log.heard.size(), 1u);
    EXPECT_EQ(log.heard[0].first, static_cast<MessageT>('Go  '));
    // The button is momentary: after the click it has sent its message, but holds no value and is
    // no longer pushed.
    EXPECT_EQ(button->GetValue(), 0);
    EXPECT_FALSE(button->IsPushed());
}

TEST_F(FrameworkPanesTest, StandardControlActsAsItsKind)
{
    LWindow* w = Build("'sctl' id='Push' frame=10,10,80,20 text=\"Go\"\n"
                       "'sctl' id='Chck' frame=10,40,80,20 kind=checkbox text=\"Keep\" value=1\n"
                       "'sctl' id='Radi' frame=10,70,80,20 kind=radio text=\"One\"");
    ASSERT_NE(w, nullptr);
    auto* push = dynamic_cast<LStdControl*>(w->FindPaneByID('Push'));
    auto* check = dynamic_cast<LStdControl*>(w->FindPaneByID('Chck'));
    auto* radio = dynamic_cast<LStdControl*>(w->FindPaneByID('Radi'));
    ASSERT_TRUE(push != nullptr && check != nullptr && radio != nullptr);
    FrameworkPanesMessages log;
    for (LStdControl* c : {push, check, radio}) c->AddListener(&log);
    // Order matters, because the rows share controls: the check box goes 1 to 0 and then 0 to 1,
    // and the radio button is left on for the check after the loop. Without a message in the
    // layout, a control sends its own pane id.
    const struct {
        LStdControl* control;
        LStdControl::EStdControlKind kind;
        SInt32 before, after;
        MessageT message;
    } cases[] = {
        {push, LStdControl::kStdButton, 0, 0, 'Push'},
        {check, LStdControl::kStdCheckBox, 1, 0, 'Chck'},
        {check, LStdControl::kStdCheckBox, 0, 1, 'Chck'},
        {radio, LStdControl::kStdRadioButton, 0, 1, 'Radi'},
    };
    for (const auto& c : cases) {
        log.heard.clear();
        EXPECT_EQ(c.control->GetKind(), c.kind);
        EXPECT_EQ(c.control->GetValue(), c.before);
        c.control->SimulateHotSpotClick(kControlButtonPart);
        EXPECT_EQ(c.control->GetValue(), c.after);
        ASSERT_EQ(log.heard.size(), 1u);
        // The value sent along is the one after the change, so the first check box click reports
        // 0.
        EXPECT_EQ(log.heard[0], std::make_pair(c.message, c.after));
    }
    // A radio button that is on stays on and says nothing.
    log.heard.clear();
    radio->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_EQ(radio->GetValue(), 1);
    EXPECT_TRUE(log.heard.empty());
    Str255 title;
    check->GetDescriptor(title);
    // A Pascal string: byte 0 holds the length and the text starts at byte 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]), "Keep");
    try {
        delete UReanimator::ReadObjectsFromText("PPob 1\n'wind' { 'sctl' kind=slider }");
        ADD_FAILURE();
    } catch (const LException& e) {
        // An unknown kind is refused while reading and does not fall back to a push button.
        EXPECT_EQ(e.GetErrorCode(), paramErr);
    }
}

TEST_F(FrameworkPanesTest, PrintoutIsATopViewSizedToItsPage)
{
    // There is no window around the printout, so it is the root object itself and the test deletes
    // it. Its page size comes from the frame's width and height.
    LPane* top = UReanimator::ReadObjectsFromText(
        "PPob 1\n'prnt' frame=0,0,540,720 { 'pane' id='Body' frame=36,36,468,648 }");
    auto* printout = dynamic_cast<LPrintout*>(top);
    ASSERT_NE(printout, nullptr);
    EXPECT_EQ(printout->GetWindow(), nullptr);
    EXPECT_EQ(printout->GetPageSize().width, 540);
    EXPECT_EQ(printout->GetPageSize().height, 720);
    EXPECT_NE(printout->FindPaneByID('Body'), nullptr);
    delete printout;
}

}  // namespace
