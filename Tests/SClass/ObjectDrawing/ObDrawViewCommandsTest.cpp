/*
 * Drives a drawing view through its commands, keys, drags and right clicks, then checks its object
 * lists, selection, clipboard and undo item. The fixture installs a preferences double and empties
 * the shared clipboard around each test. Rectangles made by AddRect belong to the view, which
 * deletes them in its destructor. One command, 11, both undoes and redoes, so the tests tell the
 * two states apart by the menu text. A record has to be prepared before the change it covers, and
 * some undos put new objects in place of the old ones, which makes earlier pointers stale.
 */
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Rect Rc(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) { return Rect{top, left, bottom, right}; }

// A view that reads serialised objects back in, as the layout views do,
// and deletes its objects with itself.
struct InsertingView : ObDrawView {
    // Undoing a deletion or a specification change reads objects back in, so those undos need a
    // view that answers true here.
    bool CanInsertItems() override { return true; }
    // The caller's flag is ignored and true is passed on regardless.
    void InsertItems(char** items, bool) override { InsertObjectsFromHandle(items, true); }
    // Runs before the base part of the view is destroyed, so the objects still have a live view
    // while they are being deleted.
    ~InsertingView() override { DeleteAllDrawObjects(); }
    // Gives the tests direct write access to the scale. A write through it records no undo, so the
    // tests prepare the record themselves.
    float& Scale() { return fScale; }
};

// The base view (it cannot insert); deletes its objects with itself.
struct PlainView : ObDrawView {
    ~PlainView() override { DeleteAllDrawObjects(); }
};

// General undo on, sounds muted, for a test's scope.
class ObDrawCommandsTest : public ::testing::Test {
protected:
    // A preference is on when its name is in the set, so a test switches one off by erasing it.
    // Install hands back the previous service, which has to be kept for TearDown. The clipboard
    // outlives a single test and must start out empty.
    void SetUp() override
    {
        prefs.on = {"QY_EnableGeneralUndo", "QY_MuteSounds"};
        oldPrefs = PreferencesService::Install(&prefs);
        UScrap::ClearData();
    }
    void TearDown() override
    {
        UScrap::ClearData();
        // The double is a member of the fixture and dies with it; leaving it installed would leave
        // the service pointer dangling.
        PreferencesService::Install(oldPrefs);
    }

    // The view owns the new rectangle, which goes to the front of the list, so the last one made
    // is First(). Selecting adds to the selection: two calls with true leave two objects selected.
    // The returned pointer is good only until the view deletes or replaces the object.
    static ObRectangle* AddRect(ObDrawView& view, Rect bounds, bool selected)
    {
        auto* r = new ObRectangle(&view);
        r->SetBounds(bounds);
        view.AddDrawObject(r);
        if (selected) view.SelectObject(r);
        return r;
    }
    // The inputs start out opposite to what is expected, so a mark flag that is never cleared
    // fails the check. The name is a Pascal string: for "Undo Move" name[0] is 9 and the text
    // starts at name + 1. A name left untouched has length 0 and comes back as an empty string.
    static std::string ItemText(ObDrawView& view, CommandT command, Boolean& enabled)
    {
        Str255 name = {0};
        Boolean usesMark = true;
        UInt16 mark = 0;
        enabled = false;
        view.FindCommandStatus(command, enabled, usesMark, mark, name);
        EXPECT_FALSE(usesMark);
        return std::string(reinterpret_cast<char*>(name + 1), name[0]);
    }
    // A disabled item reads "(disabled)" whatever its text, so one comparison covers both the
    // state and the wording.
    static std::string UndoText(ObDrawView& view)
    {
        Boolean enabled = false;
        std::string text = ItemText(view, 11, enabled);
        return enabled ? text : "(disabled)";
    }
    // List positions count from 1, front first. The rectangles are copied, so they can still be
    // compared after an undo has replaced the objects themselves.
    static std::vector<Rect> BoundsOf(ObDrawList& list)
    {
        std::vector<Rect> out;
        for (ArrayIndexT i = 1; i <= list.Count(); ++i) out.push_back(list.At(i)->GetBounds());
        return out;
    }
    // The cast to UInt8 keeps a character above 127 from being sign-extended into the upper bytes
    // of the message. The key code stays 0, so the view has to recognise the key by its character.
    static EventRecord Key(char c, EventModifiers mods = 0)
    {
        EventRecord e{};
        e.what = keyDown;
        e.message = static_cast<UInt8>(c);
        e.modifiers = mods;
        return e;
    }

    SwitchPreferencesDouble prefs;
    IPreferencesService* oldPrefs = nullptr;
};

TEST_F(ObDrawCommandsTest, DeletionUndoesAndRedoesWithItsMenuTexts)
{
    InsertingView view;
    AddRect(view, Rc(0, 0, 10, 10), false);
    view.ObeyCommand(15, nullptr);  // nothing selected: nothing to undo
    EXPECT_EQ(UndoText(view), "(disabled)");
    ObRectangle* b = AddRect(view, Rc(20, 30, 40, 50), true);
    b->SetFillColor(RGBColor{0x1111, 0x2222, 0x3333});

    view.ObeyCommand(15, nullptr);  // Clear
    ASSERT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(UndoText(view), "Undo Deletion");

    view.ObeyCommand(11, nullptr);
    ASSERT_EQ(view.Objects().Count(), 2);
    // The undo reads the object back from its recorded data as a new one in front, so b must not
    // be used from here on.
    ObDraw* back = view.Objects().First();
    EXPECT_EQ(back->GetBounds(), Rc(20, 30, 40, 50));
    EXPECT_EQ(back->GetFillColor().green, 0x2222);
    EXPECT_TRUE(back->GetSelect());
    EXPECT_EQ(UndoText(view), "Redo Deletion");

    view.ObeyCommand(11, nullptr);  // redo deletes it again
    ASSERT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(view.Objects().First()->GetBounds(), Rc(0, 0, 10, 10));
    EXPECT_EQ(UndoText(view), "Undo Deletion");

    // With general undo off the item is disabled.
    prefs.on.erase("QY_EnableGeneralUndo");
    EXPECT_EQ(UndoText(view), "(disabled)");
}

// Selecting other objects between the action and its undo or redo changes
// nothing of what they replace.
TEST_F(ObDrawCommandsTest, UndoAndRedoReplaceOnlyTheRecordedObjects)
{
    InsertingView view;
    ObRectangle* keep = AddRect(view, Rc(0, 0, 10, 10), false);
    AddRect(view, Rc(20, 20, 30, 30), true);
    view.ObeyCommand(15, nullptr);
    view.SelectObject(keep);
    view.Undo();
    EXPECT_EQ(view.Objects().Count(), 2);
    // The undo leaves only the restored object selected, although keep was the selected one before
    // it.
    EXPECT_EQ(view.NSelected(), 1);
    view.SelectObject(keep);
    view.Undo();  // redo deletes the restored object only
    ASSERT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(view.Objects().First(), keep);

    // A specification undo replaces the object it was recorded for.
    keep->SetFillColor(RGBColor{0, 0, 1});
    view.SelectDrawObject(keep);
    ObDrawList selection = view.Selection();
    // The record is taken while the fill is still 1. Blue 1 after the undo therefore shows the
    // recorded state, and 2 would show the later one.
    view.PrepareUndoBuffer(ObDrawView::kUndoSpecification, selection, 0);
    keep->SetFillColor(RGBColor{0, 0, 2});
    ObRectangle* other = AddRect(view, Rc(40, 40, 50, 50), false);
    view.SelectDrawObject(other);
    view.Undo();
    ASSERT_EQ(view.Objects().Count(), 2);
    EXPECT_TRUE(view.Objects().ExistsInList(other));
    // The test does not depend on where the restored object ends up: whichever of the two is not
    // other must be the one.
    ObDraw* restored = view.Objects().First() == other ? view.Objects().At(2) : view.Objects().First();
    EXPECT_EQ(restored->GetFillColor().blue, 1);
    EXPECT_EQ(restored->GetBounds(), Rc(0, 0, 10, 10));
}

// The deletion itself goes through, but a view that cannot read objects back in offers no undo for
// it. A move record holds positions rather than objects to insert, so the same view does offer
// that one, even for an empty list.
TEST_F(ObDrawCommandsTest, BaseViewOffersNoUndoOfRecordsItCannotInsert)
{
    // Redoing there would delete whatever is selected then.
    PlainView view;
    AddRect(view, Rc(0, 0, 10, 10), true);
    view.ObeyCommand(15, nullptr);
    EXPECT_EQ(view.Objects().Count(), 0);
    EXPECT_EQ(UndoText(view), "(disabled)");
    ObDrawList none;
    view.PrepareUndoBuffer(ObDrawView::kUndoMove, none, 0);
    EXPECT_EQ(UndoText(view), "Undo Move");
}

TEST_F(ObDrawCommandsTest, MoveFromAlignmentUndoesAndRedoes)
{
    InsertingView view;
    AddRect(view, Rc(0, 10, 10, 20), true);
    AddRect(view, Rc(30, 40, 50, 60), true);
    const std::vector<Rect> before = BoundsOf(view.Objects());
    EXPECT_TRUE(view.HandleKeyPress(Key('L')));  // align left edges
    const std::vector<Rect> aligned = BoundsOf(view.Objects());
    // If the alignment had moved nothing, the comparisons after undo and redo would pass without
    // proving anything.
    ASSERT_NE(aligned, before);
    EXPECT_EQ(aligned[0].left, aligned[1].left);
    EXPECT_EQ(UndoText(view), "Undo Move");
    view.Undo();
    EXPECT_EQ(BoundsOf(view.Objects()), before);
    EXPECT_EQ(UndoText(view), "Redo Move");
    view.Undo();
    EXPECT_EQ(BoundsOf(view.Objects()), aligned);
}

// The record names both objects, but one has been freed and the other has left the view by the
// time it is undone. The undo must look up what is still in the view before it touches anything: b
// keeps 25, 25, 35, 35, its start of 20, 20, 30, 30 moved by 5.
TEST_F(ObDrawCommandsTest, UndoSkipsObjectsRemovedOrDeletedSinceTheRecord)
{
    InsertingView view;
    ObRectangle* a = AddRect(view, Rc(0, 0, 10, 10), true);
    ObRectangle* b = AddRect(view, Rc(20, 20, 30, 30), true);
    ObDrawList list = view.Selection();
    view.PrepareUndoBuffer(ObDrawView::kUndoMove, list, 0);
    a->Move(5, 5);
    b->Move(5, 5);
    view.DeleteDrawObject(a);  // freed
    view.RemoveDrawObject(b);  // alive, out of the view
    view.Undo();
    EXPECT_EQ(b->GetBounds(), Rc(25, 25, 35, 35));
    // RemoveDrawObject gave b back without deleting it, so the view's destructor will not free it.
    delete b;

    // A resize record naming a deleted object does nothing.
    ObRectangle* c = AddRect(view, Rc(0, 0, 10, 10), true);
    ObDrawList one = view.Selection();
    view.PrepareUndoBuffer(ObDrawView::kUndoResize, one, 0);
    view.DeleteDrawObject(c);
    view.Undo();
    EXPECT_EQ(view.Objects().Count(), 0);
}

// A resize undo changes the bounds of the same object and swaps the old and new rectangles, so r
// stays valid through both steps. The specification undo replaces the object instead.
TEST_F(ObDrawCommandsTest, ResizeUndoesAndRedoes)
{
    InsertingView view;
    ObRectangle* r = AddRect(view, Rc(0, 0, 10, 10), true);
    ObDrawList list = view.Selection();
    view.PrepareUndoBuffer(ObDrawView::kUndoResize, list, 0);
    r->SetBounds(Rc(0, 0, 40, 80));
    EXPECT_EQ(UndoText(view), "Undo Resize");
    view.Undo();
    EXPECT_EQ(r->GetBounds(), Rc(0, 0, 10, 10));
    view.Undo();
    EXPECT_EQ(r->GetBounds(), Rc(0, 0, 40, 80));
    EXPECT_EQ(UndoText(view), "Undo Resize");
}

TEST_F(ObDrawCommandsTest, SpecificationUndoesAndRedoes)
{
    InsertingView view;
    ObRectangle* r = AddRect(view, Rc(0, 0, 10, 10), true);
    r->SetFillColor(RGBColor{1, 2, 3});
    ObDrawList list = view.Selection();
    view.PrepareUndoBuffer(ObDrawView::kUndoSpecification, list, 0);
    r->SetFillColor(RGBColor{7, 8, 9});
    EXPECT_EQ(UndoText(view), "Undo Specification");
    view.Undo();
    // The undo puts another object in place of r, so from here on the object is fetched from the
    // list instead of through the old pointer.
    ASSERT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(view.Objects().First()->GetFillColor().blue, 3);
    EXPECT_EQ(UndoText(view), "Redo Specification");
    view.Undo();
    ASSERT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(view.Objects().First()->GetFillColor().blue, 9);
}

// Successive zooms without an undo between them form one run that keeps its first value: 1 to 2 to
// 4 goes back to 1 in one step, and redo returns to 4. The last argument is the magnification
// before the change. Scale changes follow the same rule, so 1, 3, 5 returns to 1 and then to 5.
TEST_F(ObDrawCommandsTest, ZoomRunUndoesToItsStartAndScaleExchanges)
{
    InsertingView view;
    ObDrawList none;
    view.PrepareUndoBuffer(ObDrawView::kUndoZoom, none, 1.0f);
    view.SetTheMagnification(2.0f);
    view.PrepareUndoBuffer(ObDrawView::kUndoZoom, none, 2.0f);
    view.SetTheMagnification(4.0f);
    EXPECT_EQ(UndoText(view), "Undo Zoom");
    view.Undo();
    EXPECT_EQ(view.GetMagnification(), 1.0f);
    EXPECT_EQ(UndoText(view), "Redo Zoom");
    view.Undo();
    EXPECT_EQ(view.GetMagnification(), 4.0f);

    view.Scale() = 1.0f;
    view.PrepareUndoBuffer(ObDrawView::kUndoScaleChange, none, 1.0f);
    view.Scale() = 3.0f;
    view.PrepareUndoBuffer(ObDrawView::kUndoScaleChange, none, 3.0f);
    view.Scale() = 5.0f;
    EXPECT_EQ(UndoText(view), "Undo Scale Change");
    view.Undo();
    EXPECT_EQ(view.Scale(), 1.0f);
    view.Undo();
    EXPECT_EQ(view.Scale(), 5.0f);

    view.ClearUndoBuffer();
    EXPECT_EQ(UndoText(view), "(disabled)");
}

// Cut, Clear and the delete keys share one path: the deletion is recorded
// for undo, and only Cut fills the clipboard.
TEST_F(ObDrawCommandsTest, CutClearAndDeleteKeyRecordTheirDeletion)
{
    struct Case {
        const char* name;
        CommandT command;  // 0: the Backspace key
        bool fillsClipboard;
    };
    for (const Case& c : {Case{"Cut", 12, true}, Case{"Clear", 15, false}, Case{"Backspace", 0, false}}) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty clipboard; otherwise the objects left by Cut would make
        // the next case look as if it had filled it.
        UScrap::ClearData();
        InsertingView view;
        AddRect(view, Rc(0, 0, 10, 10), false);
        AddRect(view, Rc(20, 20, 30, 40), true);
        AddRect(view, Rc(50, 50, 60, 60), true);
        if (c.command)
            view.ObeyCommand(c.command, nullptr);
        else
            view.HandleKeyPress(Key(8));
        ASSERT_EQ(view.Objects().Count(), 1);
        EXPECT_EQ(view.NSelected(), 0);
        EXPECT_EQ(UScrap::HasData('Objs'), c.fillsClipboard);
        EXPECT_EQ(UndoText(view), "Undo Deletion");
        view.Undo();
        ASSERT_EQ(view.Objects().Count(), 3);
        EXPECT_EQ(view.NSelected(), 2);
    }

    InsertingView view;
    AddRect(view, Rc(0, 0, 10, 10), true);
    // The direct call records its deletion too, without going through a command or a key.
    view.DeleteSelectedDrawObjects();
    EXPECT_EQ(view.Objects().Count(), 0);
    EXPECT_EQ(UndoText(view), "Undo Deletion");
}

// A zoom from the menu or a pop-up can be undone and redone; a value that
// changes nothing leaves the record alone.
TEST_F(ObDrawCommandsTest, SetMagnificationRecordsItsZoom)
{
    InsertingView view;
    AddRect(view, Rc(0, 0, 100, 100), false);
    // The view already stands at 1.0, so this call changes nothing and must not create a record.
    view.SetMagnification(1.0f);
    EXPECT_EQ(UndoText(view), "(disabled)");
    view.SetMagnification(2.0f);
    EXPECT_EQ(UndoText(view), "Undo Zoom");
    view.Undo();
    EXPECT_EQ(view.GetMagnification(), 1.0f);
    view.Undo();
    EXPECT_EQ(view.GetMagnification(), 2.0f);
}

// A zoom after an undone zoom starts a new record: its undo returns to the
// magnification it started from, not to the value the undo left behind.
TEST_F(ObDrawCommandsTest, ZoomAfterAnUndoneZoomRecordsItsOwnStart)
{
    InsertingView view;
    AddRect(view, Rc(0, 0, 100, 100), false);
    view.SetMagnification(2.0f);
    view.Undo();
    ASSERT_EQ(view.GetMagnification(), 1.0f);
    // The undone record now holds 2, the value its exchange left behind. Treating this zoom as
    // part of the old run would keep that 2 as the start, and the next undo would go to 2 instead
    // of 1.
    view.SetMagnification(3.0f);
    EXPECT_EQ(UndoText(view), "Undo Zoom");
    view.Undo();
    EXPECT_EQ(view.GetMagnification(), 1.0f);
    view.Undo();
    EXPECT_EQ(view.GetMagnification(), 3.0f);

    // The same for scale changes.
    view.Scale() = 1.0f;
    ObDrawList none;
    view.PrepareUndoBuffer(ObDrawView::kUndoScaleChange, none, 1.0f);
    view.Scale() = 2.0f;
    view.Undo();
    ASSERT_EQ(view.Scale(), 1.0f);
    view.PrepareUndoBuffer(ObDrawView::kUndoScaleChange, none, 1.0f);
    view.Scale() = 4.0f;
    view.Undo();
    EXPECT_EQ(view.Scale(), 1.0f);
}

// A copy offers other programs a picture of the selection beside the objects.
TEST_F(ObDrawCommandsTest, CopyAddsAPictureOfTheSelection)
{
    InsertingView view;
    AddRect(view, Rc(0, 0, 10, 10), false);
    ObRectangle* a = AddRect(view, Rc(20, 30, 40, 70), true);
    a->SetFillColor(RGBColor{0xFFFF, 0, 0});
    // The old text is put there so that the copy has something to clear; on an empty clipboard the
    // check below would prove nothing.
    UScrap::SetData('TEXT', "old", 3, true);
    view.ObeyCommand(13, nullptr);
    EXPECT_FALSE(UScrap::HasData('TEXT'));  // the copy starts a new clipboard
    EXPECT_GT(UScrap::GetData('Objs', nullptr), 0);
    Handle data = NewHandle(0);
    ASSERT_GT(UScrap::GetData('PICT', data), 0);
    Rect bounds{};
    QDGetPictureBounds(reinterpret_cast<PicHandle>(data), &bounds);
    // Only the size is compared, not the origin: 70 - 30 is 40 across and 40 - 20 is 20 down. The
    // unselected rectangle at the top left would make both larger if it were included.
    EXPECT_EQ(bounds.right - bounds.left, 40);
    EXPECT_EQ(bounds.bottom - bounds.top, 20);
    DisposeHandle(data);

    // Only the picture in the clipboard: a paste makes a picture object.
    UScrap::ClearData();
    view.ObeyCommand(13, nullptr);
    Handle pict = NewHandle(0);
    UScrap::GetData('PICT', pict);
    // True makes this store replace the whole clipboard. The objects from the copy are gone, and
    // the paste has nothing but the picture to work from.
    UScrap::SetData(ResType('PICT'), pict, Boolean(true));
    DisposeHandle(pict);
    view.ObeyCommand(14, nullptr);
    ASSERT_EQ(view.Objects().Count(), 3);
    EXPECT_EQ(view.Objects().First()->GetType(), UInt32('TPic'));
}

TEST_F(ObDrawCommandsTest, CommandStatusFollowsTheSelection)
{
    // Every row gets a fresh view with three rectangles, the first few of them selected. Grouping
    // needs two selected objects, while reordering and the properties need one. Ungrouping and the
    // table commands stay off because plain rectangles are neither groups nor grids. The grid item
    // is enabled either way and changes only its wording with the selection.
    struct Case {
        CommandT command;
        int selected;  // of three visible rectangles
        bool enabled;
        const char* text;  // null: left as given ("")
    } cases[] = {
        {16, 0, true, nullptr},
        {2032, 0, false, "Select All Equivalent Objects"},
        {2032, 1, true, "Select All Equivalent Objects"},
        {12001, 0, false, nullptr},
        {12004, 1, true, nullptr},
        {12101, 1, false, nullptr},
        {12114, 2, true, nullptr},
        {12100, 2, true, nullptr},
        {'Grup', 1, false, nullptr},
        {'Grup', 2, true, nullptr},
        {'Ungp', 2, false, nullptr},
        {'Tabl', 0, true, "Create New Grid..."},
        {'Tabl', 1, true, "Put Into Grid"},
        {'UTbl', 1, false, nullptr},
        {'TInf', 1, false, nullptr},
        {'Prop', 0, false, nullptr},
        {'Prop', 1, true, nullptr},
        {'RPic', 0, true, nullptr},
        {'bigr', 0, true, nullptr},
        {14, 0, false, nullptr},  // empty clipboard
    };
    for (const Case& c : cases) {
        InsertingView view;
        for (int i = 0; i < 3; ++i) AddRect(view, Rc(0, SInt16(20 * i), 10, SInt16(20 * i + 10)), i < c.selected);
        Boolean enabled = false;
        const std::string text = ItemText(view, c.command, enabled);
        // Boolean is a character type, so without the conversion a failure would print a raw
        // character instead of true or false.
        EXPECT_EQ(bool(enabled), c.enabled) << c.command << " with " << c.selected;
        EXPECT_EQ(text, c.text ? c.text : "") << c.command;
    }
}

// A statistics table as the view sees it: it counts its information requests.
struct CountingStatTable : ObRectangle {
    // The type code is what marks this rectangle as a statistics table; everything but the
    // information request is inherited.
    explicit CountingStatTable(ObDrawView* view) : ObRectangle(view, 'StTb') {}
    // Counts the request and returns at once, so no dialog has to be answered during the test.
    SInt32 DoInfoDlog(SInt32) override
    {
        ++asked;
        return 1;
    }
    int asked = 0;
};

// The request must reach the table wherever it stands in the selection. Looking only at the first
// selected object would miss the case in which the rectangle was picked before it. The count has
// to be exactly 1, so a rectangle selected beside the table must not cause a second request.
TEST_F(ObDrawCommandsTest, GridInformationReachesASelectedStatisticsTable)
{
    struct Case {
        const char* name;
        bool tableFirst;   // selected before the rectangle
        bool withRect;     // a rectangle selected as well
    } cases[] = {
        {"the table alone", true, false},
        {"the table picked first", true, true},
        {"the table picked after a rectangle", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainView view;
        ObRectangle* rect = AddRect(view, Rc(0, 0, 10, 10), false);
        auto* table = new CountingStatTable(&view);
        table->SetBounds(Rc(20, 20, 40, 60));
        view.AddDrawObject(table);
        if (c.withRect && !c.tableFirst) view.SelectObject(rect);
        view.SelectObject(table);
        if (c.withRect && c.tableFirst) view.SelectObject(rect);
        Boolean enabled = false;
        ItemText(view, 'TInf', enabled);
        EXPECT_TRUE(enabled);
        EXPECT_TRUE(view.ObeyCommand('TInf', nullptr));
        EXPECT_EQ(table->asked, 1);
    }
    // A rectangle alone offers nothing to ask.
    PlainView view;
    AddRect(view, Rc(0, 0, 10, 10), true);
    Boolean enabled = true;
    ItemText(view, 'TInf', enabled);
    EXPECT_FALSE(enabled);
}

// One press moves the object by 1 in its own coordinates, not by 1 on the screen: at magnification
// 2 left goes from 10 to 9, never to 9.5. The four moves build on one another, left then right, up
// then down, and end where they began.
TEST_F(ObDrawCommandsTest, ArrowsNudgeOneModelPixelWithoutUndoAndCommandArrowsPassOn)
{
    InsertingView view;
    ObRectangle* r = AddRect(view, Rc(10, 10, 20, 20), true);
    view.SetTheMagnification(2.0f);
    struct {
        char key;
        Rect after;
    } moves[] = {{28, Rc(10, 9, 20, 19)}, {29, Rc(10, 10, 20, 20)}, {30, Rc(9, 10, 19, 20)}, {31, Rc(10, 10, 20, 20)}};
    for (const auto& m : moves) {
        view.HandleKeyPress(Key(m.key));
        EXPECT_EQ(r->GetBounds(), m.after) << int(m.key);
    }
    // State 0 means that no record exists: neither SetTheMagnification nor the nudges made one.
    EXPECT_EQ(view.GetUndoState(), 0);
    // With the command key held the arrow is not a nudge, so the bounds stay the same.
    view.HandleKeyPress(Key(28, cmdKey));
    EXPECT_EQ(r->GetBounds(), Rc(10, 10, 20, 20));

    view.HandleKeyPress(Key(127));  // Delete clears
    EXPECT_EQ(view.Objects().Count(), 0);
}

TEST_F(ObDrawCommandsTest, ReorderKeepsEndsInPlace)
{
    struct Case {
        CommandT command;
        int which;  // index (1 front) of the one selected object
        // order[i] is the original index of the object that ends up at position i + 1. For 12002
        // on the third object, {1, 3, 2} says that it passed the second one and no more.
        std::vector<int> order;  // resulting order by original index
    } cases[] = {
        {12001, 3, {3, 1, 2}},
        {12002, 1, {1, 2, 3}},  // the front one stays
        {12002, 3, {1, 3, 2}},
        {12003, 3, {1, 2, 3}},  // the last one stays
        {12003, 1, {2, 1, 3}},
        {12004, 1, {2, 3, 1}},
    };
    for (const Case& c : cases) {
        InsertingView view;
        std::vector<ObDraw*> made;
        for (int i = 0; i < 3; ++i) made.push_back(AddRect(view, Rc(0, 0, 10, 10), false));
        // Each was added at the front: index 1 is the last made.
        std::vector<ObDraw*> byIndex = {made[2], made[1], made[0]};
        view.SelectObject(byIndex[c.which - 1]);
        view.ObeyCommand(c.command, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(view.Objects().At(i + 1), byIndex[c.order[i] - 1]) << c.command << " " << c.which;
            // The visible list is kept separately and has to follow the same order, or the two
            // would disagree about which object lies in front.
            EXPECT_EQ(view.VisibleObjects().At(i + 1), byIndex[c.order[i] - 1]);
        }
    }
}

// Obeying the command with one object selected must do nothing, even though the menu would not
// have offered it. Ungrouping leaves both members selected, so they can be grouped again at once.
TEST_F(ObDrawCommandsTest, GroupNeedsTwoAndUngroupGivesThemBack)
{
    InsertingView view;
    AddRect(view, Rc(0, 0, 10, 10), true);
    view.ObeyCommand('Grup', nullptr);
    EXPECT_EQ(view.Objects().First()->GetType(), UInt32('Trct'));
    AddRect(view, Rc(20, 20, 30, 30), true);
    view.ObeyCommand('Grup', nullptr);
    ASSERT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(view.Objects().First()->GetType(), UInt32('Grup'));
    Boolean enabled = false;
    ItemText(view, 'Ungp', enabled);
    EXPECT_TRUE(enabled);
    view.ObeyCommand('Ungp', nullptr);
    EXPECT_EQ(view.Objects().Count(), 2);
    EXPECT_EQ(view.NSelected(), 2);
}

TEST_F(ObDrawCommandsTest, CopyAndPasteRoundTripObjectsInProcess)
{
    InsertingView view;
    AddRect(view, Rc(0, 0, 10, 10), false);
    view.ObeyCommand(13, nullptr);  // nothing selected: the clipboard is left alone
    EXPECT_FALSE(UScrap::HasData('Objs'));

    ObRectangle* a = AddRect(view, Rc(5, 6, 15, 26), true);
    a->SetLineColor(RGBColor{0xAAAA, 0, 0});
    // The count runs on across tests, so it is compared with its value just before the copy rather
    // than with 0.
    const SInt32 alerts = GetAlertSoundCount();
    view.ObeyCommand(13, nullptr);
    EXPECT_GT(UScrap::GetData('Objs', nullptr), 0);
    EXPECT_EQ(GetAlertSoundCount(), alerts);  // muted
    Boolean enabled = false;
    ItemText(view, 14, enabled);
    EXPECT_TRUE(enabled);

    // Both flavours present: the objects are taken.
    UScrap::SetData('PICT', "pict", 4, false);
    view.ObeyCommand(14, nullptr);
    ASSERT_EQ(view.Objects().Count(), 3);
    ObDraw* pasted = view.Objects().First();
    EXPECT_NE(pasted, a);
    EXPECT_EQ(pasted->GetType(), UInt32('Trct'));
    // The paste applies no offset: the new object lies exactly over the one it was copied from,
    // and only the selection tells them apart.
    EXPECT_EQ(pasted->GetBounds(), a->GetBounds());
    EXPECT_EQ(pasted->GetLineColor().red, 0xAAAA);
    EXPECT_EQ(view.NSelected(), 1);
    EXPECT_TRUE(pasted->GetSelect());
    EXPECT_FALSE(a->GetSelect());

    // Cut takes the selection out and can be undone.
    view.ObeyCommand(12, nullptr);
    EXPECT_EQ(view.Objects().Count(), 2);
    // The undo reads the cut object back in, which takes the count from 2 to 3 again.
    view.ObeyCommand(11, nullptr);
    EXPECT_EQ(view.Objects().Count(), 3);
}

TEST_F(ObDrawCommandsTest, PictureAloneBecomesAPictureObject)
{
    InsertingView view;
    ObRectangle* a = AddRect(view, Rc(0, 0, 10, 10), true);
    PicHandle pic = nullptr;
    {
        // Recording a picture needs a current port. The block keeps this one alive until
        // ClosePicture has run and then lets it go.
        pictest::World world(40, 40);
        OpenCPicParams params{Rect{0, 0, 20, 30}, 0x00480000, 0x00480000, -2, 0, 0};
        pic = OpenCPicture(&params);
        Rect r{2, 2, 10, 10};
        PaintRect(&r);
        ClosePicture();
    }
    UScrap::SetData('PICT', reinterpret_cast<Handle>(pic), Boolean(true));
    // The clipboard keeps its own copy, so the picture can be freed before the paste.
    KillPicture(pic);
    EXPECT_TRUE(view.PasteableItems());
    view.ObeyCommand(14, nullptr);
    ASSERT_EQ(view.Objects().Count(), 2);
    EXPECT_EQ(view.Objects().First()->GetType(), UInt32('TPic'));
    // The object takes its size from the picture's frame, 20 high and 30 wide, and not from the
    // small square painted inside it.
    EXPECT_EQ(view.Objects().First()->GetBounds(), Rc(0, 0, 20, 30));
    EXPECT_FALSE(a->GetSelect());
}

// The data begins with a valid type code and then breaks off after two more bytes. The paste must
// give up without adding a half-read object, but it has already dropped the old selection by then.
TEST_F(ObDrawCommandsTest, DamagedObjectDataPastesNothing)
{
    InsertingView view;
    ObRectangle* a = AddRect(view, Rc(0, 0, 10, 10), true);
    const char junk[] = "Trct\x01\x02";
    // The subtraction leaves out the terminating zero, so 6 bytes are stored.
    UScrap::SetData('Objs', junk, sizeof junk - 1, true);
    view.ObeyCommand(14, nullptr);
    EXPECT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(view.Objects().First(), a);
    EXPECT_EQ(view.NSelected(), 0);
}

TEST_F(ObDrawCommandsTest, ObjectsFromAnotherProcessAreRefused)
{
    ScopedService<ClipboardService> clipboardSwap(nullptr);
    InstallQtClipboard();
    // SetUp emptied the clipboard that was installed then; this one has just taken its place and
    // has to be emptied separately.
    UScrap::ClearData();
    {
        InsertingView source;
        AddRect(source, Rc(0, 0, 10, 10), true);
        Handle data = source.CopySelection();
        // The length is given explicitly because the data may contain zero bytes, and the copy is
        // made before the handle is disposed of.
        const std::string bytes(*data, static_cast<size_t>(GetHandleSize(data)));
        DisposeHandle(data);

        InsertingView view;
        AddRect(view, Rc(40, 40, 50, 50), true);
        QtClipboardPutAsOtherProcess('Objs', bytes, "4242:00000000deadbeef");
        EXPECT_FALSE(view.PasteableItems());
        view.ObeyCommand(14, nullptr);
        // A refused paste adds nothing, yet it still clears the selection, just as the damaged
        // data does.
        EXPECT_EQ(view.Objects().Count(), 1);
        EXPECT_EQ(view.NSelected(), 0);

        // The same bytes from this process are taken.
        QtClipboardPutAsOtherProcess('Objs', bytes, QyProcessOriginMark());
        view.ObeyCommand(14, nullptr);
        EXPECT_EQ(view.Objects().Count(), 2);
    }
    UScrap::ClearData();
}

TEST_F(ObDrawCommandsTest, TransposeReachesOnlySelectedGrids)
{
    InsertingView view;
    // The view goes by the type code, so a plain rectangle carrying the grid's code is enough to
    // stand for a grid here.
    auto* grid = new ObRectangle(&view, 'TTbl');
    auto* plain = new ObRectangle(&view);
    for (ObDraw* o : {static_cast<ObDraw*>(grid), static_cast<ObDraw*>(plain)}) {
        o->SetXAxisName(SString("FSC"));
        o->SetYAxisName(SString("SSC"));
        view.AddDrawObject(o);
        view.SelectObject(o);
    }
    Boolean enabled = false;
    ItemText(view, 'Ttrn', enabled);
    EXPECT_TRUE(enabled);
    // Both objects are selected and have the same axis names, so the type is the only thing that
    // can decide which one is transposed.
    view.ObeyCommand('Ttrn', nullptr);
    SString x;
    grid->GetXAxisName(x);
    EXPECT_EQ(StdOfSString(x), "SSC");
    plain->GetXAxisName(x);
    EXPECT_EQ(StdOfSString(x), "FSC");
}

// A dependent whose controller is selected too is left to follow its
// controller: alignment does not place it on its own, and it ends selected.
TEST_F(ObDrawCommandsTest, AlignmentHoldsBackDependentsOfSelectedControllers)
{
    struct Dependent : ObRectangle {
        Dependent(ObDrawView* v, ObDraw* c) : ObRectangle(v), controller(c) {}
        bool IsADependent() override { return true; }
        ObDraw* GetDependentsController() override { return controller; }
        ObDraw* controller;
    };
    InsertingView view;
    ObRectangle* controller = AddRect(view, Rc(0, 50, 10, 60), true);
    ObRectangle* other = AddRect(view, Rc(20, 10, 30, 20), true);
    auto* dependent = new Dependent(&view, controller);
    dependent->SetBounds(Rc(40, 70, 50, 80));
    view.AddDrawObject(dependent);
    view.SelectObject(dependent);
    // The left edges at 50 and 10 are brought together. Nothing in this test makes the controller
    // carry its dependent along, so a left edge still at 70 shows that alignment itself left the
    // dependent out.
    view.ObeyCommand(12101, nullptr);  // left edges
    EXPECT_EQ(controller->GetBounds().left, other->GetBounds().left);
    EXPECT_EQ(dependent->GetBounds(), Rc(40, 70, 50, 80));
    EXPECT_TRUE(dependent->GetSelect());
    EXPECT_EQ(view.NSelected(), 3);
}

// Each dragged object travels as its own item: a 40-byte record that names
// the view and the object by ids of live objects, never by address.
TEST_F(ObDrawCommandsTest, DraggedObjectsCarryTokensThatGoStale)
{
    // Kept outside the block so that the id can still be looked up after its view is gone.
    UInt32 senderId = 0;
    {
        InsertingView view;
        ObRectangle* a = AddRect(view, Rc(0, 0, 10, 10), true);
        ObRectangle* b = AddRect(view, Rc(20, 20, 30, 30), true);
        AddRect(view, Rc(40, 40, 50, 50), false);
        DragRef drag = nullptr;
        ASSERT_EQ(NewDrag(&drag), noErr);
        view.AddSelectionToDrag(drag);
        UInt16 count = 0;
        CountDragItems(drag, &count);
        ASSERT_EQ(count, 2);
        std::vector<DragInfoRec> records;
        // Drag items are numbered from 1.
        for (UInt16 i = 1; i <= count; ++i) {
            ItemReference item = 0;
            GetDragItemReferenceNumber(drag, i, &item);
            DragInfoRec rec{};
            // Goes in as the room available and comes back as the number of bytes delivered, so it
            // is set again for every item.
            Size size = sizeof rec;
            ASSERT_EQ(GetFlavorData(drag, item, 'Tyle', &rec, &size, 0), noErr);
            EXPECT_EQ(size, Size(40));
            EXPECT_EQ(rec.fKind, UInt32('Tyle'));
            // The cast to the base comes before the one to void, so that the address compared is
            // that of the ObDrawView part.
            EXPECT_EQ(GetDragSender(rec), static_cast<void*>(static_cast<ObDrawView*>(&view)));
            records.push_back(rec);
        }
        DisposeDrag(drag);
        // The items follow the order in which the objects were selected, a first, although b lies
        // in front of it.
        EXPECT_EQ(ObDraw::FindByDragToken(records[0].fNode), a);
        EXPECT_EQ(ObDraw::FindByDragToken(records[1].fNode), b);
        view.DeleteDrawObject(a);
        EXPECT_EQ(ObDraw::FindByDragToken(records[0].fNode), nullptr);
        senderId = records[0].fSender;
        // An id of 0 would make the final lookup fail for the wrong reason, so it is ruled out
        // while the view is still alive.
        EXPECT_NE(senderId, 0u);
    }
    EXPECT_EQ(SLiveObjects::Find(senderId, SLiveObjects::kSender), nullptr);
}

// A cancelled drag leaves every object in place and records a move.
TEST_F(ObDrawCommandsTest, CancelledDragKeepsTheObjects)
{
    InsertingView view;
    AddRect(view, Rc(0, 0, 10, 10), true);
    SMouseDownEvent down{};
    down.macEvent.what = mouseDown;
    // A Point lists the vertical value first, so this is 5 down and 6 across, inside the
    // rectangle.
    down.whereLocal = Point{5, 6};
    // An empty answer stands for a drag that ends without a drop.
    TheDragTrackerDouble().drops.Push(std::nullopt);
    view.Drag(down);
    EXPECT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(ObDrawView::fDragStartPoint.h, 6);
    // The record is made although nothing moved, so the item offers an undo even after a cancelled
    // drag.
    EXPECT_EQ(UndoText(view), "Undo Move");
}

}  // namespace

namespace {

// Taking a grid apart ('UTbl'): the members go back into the view where they
// were, selected, and the grid goes; other selected objects stay as they are.
TEST_F(ObDrawCommandsTest, TakingAGridApartGivesItsMembersBackSelected)
{
    InsertingView view;
    ObRectangle* loose = AddRect(view, Rc(200, 200, 210, 210), false);
    auto* grid = new ObTable(&view, Point{20, 20}, 2, 2, false);
    ObRectangle* members[2] = {new ObRectangle(&view), new ObRectangle(&view)};
    for (int i = 0; i < 2; ++i) {
        members[i]->SetBounds(Rc(0, 0, 12, 30));
        // The members go to the diagonal cells 0, 0 and 1, 1, and 0 is the answer for success. The
        // grid may move them, so their bounds are noted after this step and not before.
        ASSERT_EQ(grid->AssignItemToTable(members[i], i, i), 0);
    }
    const Rect placed[2] = {members[0]->GetBounds(), members[1]->GetBounds()};
    view.AddDrawObject(grid);
    view.UnselectAll();
    Boolean enabled = false;
    ItemText(view, 'UTbl', enabled);
    EXPECT_FALSE(enabled);
    view.SelectObject(grid);
    view.SelectObject(loose);
    ItemText(view, 'UTbl', enabled);
    EXPECT_TRUE(enabled);

    EXPECT_TRUE(view.ObeyCommand('UTbl', nullptr));
    // The grid was one of two objects; it goes and its two members come back, which makes three
    // with the loose rectangle. The members are the same objects as before, so their pointers
    // remain valid.
    EXPECT_EQ(view.Objects().Count(), 3);
    EXPECT_FALSE(view.Objects().ContainsObjectOfType(kObTableType));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(view.Objects().ExistsInList(members[i]));
        EXPECT_TRUE(members[i]->GetSelect());
        EXPECT_EQ(members[i]->GetBounds(), placed[i]);
    }
    EXPECT_TRUE(loose->GetSelect());
    EXPECT_EQ(view.NSelected(), 3);
}

}  // namespace

namespace {

// The item of a command in the drawing views' pop-up.
SInt16 ContextItemOf(CommandT command)
{
    // The position is looked up in the menu itself, so reordering the items does not break the
    // tests. Positions count from 1, hence the subtraction where the texts are indexed.
    LMenu menu(4322);
    return menu.IndexFromCommand(command);
}

// The same point serves as window, port and local position, which holds as long as the view is
// neither offset nor scrolled.
SMouseDownEvent RightClickAt(Point local)
{
    SMouseDownEvent e{};
    e.macEvent.what = mouseDown;
    e.macEvent.message = kSecondaryClickMessage;
    e.macEvent.where = local;
    e.whereLocal = local;
    e.wherePort = local;
    return e;
}

}  // namespace

// A right click selects what it hits (or clears the selection beside every
// object), offers the view's commands as the view enables and names them,
// and carries out the chosen one; a disabled choice does nothing.
TEST_F(ObDrawCommandsTest, RightClickOffersTheViewsCommandsForWhatItHits)
{
    struct Case {
        const char* what;
        Point at;            // (v, h); the rectangles made lie at h 0..10, 20..30, 40..50
        int selectedBefore;  // the first n made (from the back) are selected
        CommandT chosen;     // 0: nothing chosen
        int selectedAfter;   // -1: not checked
        const char* gridText;
        int objectsAfter;
        int frontAfter;      // which made one is in front; -1: not checked
    } cases[] = {
        {"an unselected object, alone", Point{5, 25}, 1, 12001, 1, "Put Into Grid", 3, 1},
        {"a selected one keeps the selection", Point{5, 25}, 2, 'Grup', -1, "Put Into Grid", 2, -1},
        {"beside every object", Point{40, 60}, 2, 0, 0, "Create New Grid...", 3, 2},
        {"a disabled choice", Point{40, 60}, 1, 12001, 0, "Create New Grid...", 3, 2},
        {"the front one, nothing chosen", Point{5, 45}, 0, 0, 1, "Put Into Grid", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InsertingView view;
        std::vector<ObRectangle*> made;
        for (int i = 0; i < 3; ++i)
            made.push_back(AddRect(view, Rc(0, SInt16(20 * i), 10, SInt16(20 * i + 10)), false));
        for (int i = 0; i < c.selectedBefore; ++i) view.SelectObject(made[size_t(i)]);
        TheMenuTrackerDouble().Reset();
        // The tracker double answers with an item position instead of showing a menu; 0 means that
        // nothing was chosen.
        TheMenuTrackerDouble().answers.Push(c.chosen != 0 ? ContextItemOf(c.chosen) : SInt16{0});
        view.ClickSelf(RightClickAt(c.at));
        const std::vector<std::string>& texts = TheMenuTrackerDouble().lastTexts;
        // The tracker must have been given every item of the menu, disabled ones included; only
        // then do the positions looked up below point to the right texts.
        ASSERT_EQ(texts.size(), size_t(LMenu(4322).CountItems()));
        EXPECT_EQ(texts[size_t(ContextItemOf(12001) - 1)], "Bring to Front");
        EXPECT_EQ(texts[size_t(ContextItemOf('Tabl') - 1)], c.gridText);
        if (c.selectedAfter >= 0) {
            EXPECT_EQ(view.NSelected(), c.selectedAfter);
        }
        EXPECT_EQ(view.Objects().Count(), c.objectsAfter);
        if (c.frontAfter >= 0) {
            // The last one made starts in front. In the first case the object hit, number 1, is
            // brought ahead of it; in the disabled case the selection has been cleared, so number
            // 2 stays there.
            EXPECT_EQ(view.Objects().First(), made[size_t(c.frontAfter)]);
        }
        if (c.chosen == 'Grup') {
            EXPECT_EQ(view.Objects().First()->GetType(), UInt32('Grup'));
        }
    }
    // The double is shared between tests, so no answer or text may be left in it.
    TheMenuTrackerDouble().Reset();
}
