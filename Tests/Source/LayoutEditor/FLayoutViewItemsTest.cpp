// The layout view's serialised objects: copies written as layout streams,
// pasted and undone with the inserted objects selected, duplicated for an
// Option-drag, and the view's own objects dropped back on it.
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The arguments keep the Toolbox order of top, left, bottom, right, so the vertical value comes
// first here just as it does in a Point written as {v, h}.
Rect LvRect(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) { return Rect{top, left, bottom, right}; }

// Puts the long together with the most significant byte first, so the result doesn't depend on the
// host's byte order: 00 00 02 b4 reads as 692. There is no bounds check; the caller makes sure
// that four bytes follow at.
SInt32 LvLong(const std::string& bytes, size_t at)
{
    const auto* b = reinterpret_cast<const UInt8*>(bytes.data() + at);
    return SInt32(UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3]);
}

// The size comes from the handle rather than from a terminator, so zero bytes in the stream are
// kept. The handle remains the caller's to dispose of.
std::string LvBytes(Handle h) { return std::string(*h, static_cast<size_t>(GetHandleSize(h))); }

// The reverse of LvBytes. The caller owns the new handle and must dispose of it.
Handle LvHandle(const std::string& bytes)
{
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Layout and plain views that delete their objects with themselves.
struct TestLayoutView : FLayoutView {
    using FLayoutView::FLayoutView;
    ~TestLayoutView() override { DeleteAllDrawObjects(); }
};
struct TestPlainView : ObDrawView {
    ~TestPlainView() override { DeleteAllDrawObjects(); }
};

// The test views delete the object through DeleteAllDrawObjects, so callers keep the returned
// pointer only to look at it and never delete it. The object is selected only after it has joined
// the view.
ObRectangle* LvAddRect(ObDrawView& view, Rect bounds, bool selected)
{
    auto* r = new ObRectangle(&view);
    r->SetBounds(bounds);
    view.AddDrawObject(r);
    if (selected) view.SelectObject(r);
    return r;
}

ObLine* LvAddLine(ObDrawView& view, Point from, Point to, bool selected)
{
    auto* line = new ObLine(&view);
    Point ends[] = {from, to};
    line->SetVertices(ends, 2);
    view.AddDrawObject(line);
    if (selected) view.SelectObject(line);
    return line;
}

// Indexes are 1-based and last is inclusive; a negative last means the end of the list. An empty
// list gives a count of 0, so the loop doesn't run and the result is empty.
std::vector<Rect> LvBounds(const ObDrawList& list, ArrayIndexT first = 1, ArrayIndexT last = -1)
{
    std::vector<Rect> out;
    if (last < 0) last = list.Count();
    for (ArrayIndexT i = first; i <= last; ++i) out.push_back(list.At(i)->GetBounds());
    return out;
}

// In a fixed order, for comparing what was inserted with what was copied.
std::vector<Rect> LvSorted(std::vector<Rect> bounds)
{
    // Comparing all four edges means that only identical rectangles tie, so two lists with the
    // same rectangles sort to the same sequence.
    std::sort(bounds.begin(), bounds.end(), [](const Rect& a, const Rect& b) {
        return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
    });
    return bounds;
}

// Asks for the status of command 11, the one the tests send to undo and redo. The name is a Pascal
// string, with its length in name[0] and its text from name + 1. A disabled command gives a marker
// that no expected menu text matches.
std::string LvUndoText(ObDrawView& view)
{
    Str255 name = {0};
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    view.FindCommandStatus(11, enabled, usesMark, mark, name);
    return enabled ? std::string(reinterpret_cast<char*>(name + 1), name[0]) : "(disabled)";
}

// ---- the stream's head ----------------------------------------------------------------------

TEST(FLayoutStreamTest, HeadHoldsLeadWordEmptyRecordAndPreferencesText)
{
    // The expected text is made from the same preferences that go to the stream, so the test
    // compares the two without spelling the text out. It must not be empty, or the checks on the
    // text would prove nothing.
    GenericPreferences prefs;
    prefs.AdoptPreference(QY_SignificantFigures, false);
    SString text;
    prefs.StorePreferences(text, false);
    ASSERT_GT(text.Length(), 0);

    FLayoutStream stream(prefs, nullptr);
    // The qualified call asks the base class for its version, the number the record has to carry
    // as well.
    EXPECT_EQ(stream.SHandleStream::GetVersion(), 125);
    // A long written straight after construction marks where the items begin, so anything extra or
    // missing in the head would shift it.
    stream.PutLong(SInt32('Trec'));
    Handle h = stream.DetachDataHandle();
    const std::string bytes = LvBytes(h);
    DisposeHandle(h);

    // Two longs make 8 bytes, then come the record of 692, a long with the text's length, and the
    // text itself. The length therefore sits at 8 + 692 = 700 and the text starts at 704.
    const size_t items = 8 + 692 + 4 + static_cast<size_t>(text.Length());
    ASSERT_EQ(bytes.size(), items + 4);
    EXPECT_EQ(LvLong(bytes, 0), 2);
    EXPECT_EQ(LvLong(bytes, 4), 692);
    EXPECT_EQ(bytes.substr(8, 4), "Hndl");
    EXPECT_EQ(LvLong(bytes, 8 + 660), 125);  // recordVersion
    EXPECT_EQ(bytes.substr(8 + 664, 4), std::string(4, '\0'));  // no report type
    // Starts at 12 because bytes 8 to 11 hold "Hndl", and stops at 668, where the version begins.
    // The message gives the offset within the record, not within the stream.
    for (size_t i = 12; i < 8 + 660; ++i) ASSERT_EQ(bytes[i], '\0') << "record byte " << i - 8;
    EXPECT_EQ(LvLong(bytes, 700), text.Length());
    EXPECT_EQ(bytes.substr(704, static_cast<size_t>(text.Length())), std::string(text.Data(), text.Length()));
    EXPECT_EQ(bytes.substr(items), "Trec");

    // Reads the same bytes back: the offset found must be where the marker was written, and the
    // version must come from the record.
    Handle again = LvHandle(bytes);
    SInt32 offset = -1, version = -1;
    EXPECT_TRUE(FLayoutStream::FindItems(again, offset, version));
    EXPECT_EQ(offset, static_cast<SInt32>(items));
    EXPECT_EQ(version, 125);
    DisposeHandle(again);
}

TEST(FLayoutStreamTest, FindItemsTellsObjectsAloneFromAHeadAndRefusesACutHead)
{
    // The byte strings are built with explicit lengths because they contain zeros, which would end
    // an ordinary C string. The third case differs from a real head only in its size, 0x2b5 or 693
    // instead of 0x2b4 or 692, and so counts as no head. The fourth has both the lead word and the
    // right size but only 108 of the 700 bytes needed, so it must raise instead of passing for
    // objects alone.
    struct Case {
        const char* what;
        std::string bytes;
        bool found;
        bool raises;
    } cases[] = {
        {"objects alone", std::string("Trec") + std::string(40, '\1'), false, false},
        {"shorter than a head", std::string("\0\0\0\2", 4), false, false},
        {"lead word but another size", std::string("\0\0\0\2\0\0\2\xb5", 8) + std::string(700, '\0'), false, false},
        {"head cut inside the record", std::string("\0\0\0\2\0\0\2\xb4", 8) + std::string(100, '\0'), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle h = LvHandle(c.bytes);
        // Neither number is a result FindItems could give for these bytes, so finding them
        // unchanged shows that a false answer leaves both outputs alone.
        SInt32 offset = 7, version = 9;
        if (c.raises) {
            EXPECT_ANY_THROW(FLayoutStream::FindItems(h, offset, version));
        } else {
            EXPECT_EQ(FLayoutStream::FindItems(h, offset, version), c.found);
            EXPECT_EQ(offset, 7);
            EXPECT_EQ(version, 9);
        }
        DisposeHandle(h);
    }
}

// ---- copy, paste, undo, duplication ----------------------------------------------------------

class FLayoutViewItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs.on = {"QY_EnableGeneralUndo", "QY_MuteSounds"};
        oldPrefs = PreferencesService::Install(&prefs);
        // Starts with an empty scrap, so what a test finds there was put there by its own copy.
        UScrap::ClearData();
    }
    void TearDown() override
    {
        UScrap::ClearData();
        // The earlier service goes back before the fixture, which holds the double, is destroyed;
        // otherwise the installed pointer would outlive its object.
        PreferencesService::Install(oldPrefs);
    }
    SwitchPreferencesDouble prefs;
    IPreferencesService* oldPrefs = nullptr;
};

TEST_F(FLayoutViewItemsTest, CopyPasteRoundTripLeavesOnlyThePastedObjectsSelected)
{
    TestLayoutView view;
    EXPECT_TRUE(view.CanInsertItems());
    // Left unselected so that the copy must pass it over: three objects and two copies make the
    // five expected after the paste.
    LvAddRect(view, LvRect(0, 0, 10, 10), false);
    LvAddLine(view, Point{30, 20}, Point{60, 50}, true);   // its arrow fields follow the stream's version
    LvAddRect(view, LvRect(70, 80, 90, 100), true);

    view.ObeyCommand(13, nullptr);  // Copy
    Handle objs = NewHandle(0);
    // The copy must be on the scrap as 'Objs' and must begin with a layout head, which FindItems
    // confirms.
    ASSERT_GT(UScrap::GetData('Objs', objs), 0);
    SInt32 offset = 0, version = 0;
    EXPECT_TRUE(FLayoutStream::FindItems(objs, offset, version));
    DisposeHandle(objs);

    // Taken before the paste, because pasting moves the selection to the new objects. Sorting
    // leaves the order of the two copies open.
    const std::vector<Rect> copied = LvSorted(LvBounds(view.Selection()));
    view.ObeyCommand(14, nullptr);  // Paste
    ASSERT_EQ(view.Objects().Count(), 5);
    EXPECT_EQ(view.NSelected(), 2);
    // The copies come in front, where the originals are, and only they are selected.
    EXPECT_EQ(LvSorted(LvBounds(view.Objects(), 1, 2)), copied);
    for (ArrayIndexT i = 1; i <= view.Objects().Count(); ++i)
        EXPECT_EQ(view.Objects().At(i)->GetSelect(), i <= 2) << "object " << i;
    // The line may be either of the two front objects, so both places are tried.
    ObLine* line = dynamic_cast<ObLine*>(view.Objects().At(1));
    if (line == nullptr) line = dynamic_cast<ObLine*>(view.Objects().At(2));
    ASSERT_NE(line, nullptr);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(line->GetStartPoint(), (Point{30, 20}));
    EXPECT_EQ(line->GetEndPoint(), (Point{60, 50}));
}

TEST_F(FLayoutViewItemsTest, PlainViewCopiesAndDamagedCopiesInsert)
{
    TestPlainView plain;
    LvAddLine(plain, Point{30, 20}, Point{60, 50}, true);
    LvAddRect(plain, LvRect(70, 80, 90, 100), true);
    const std::vector<Rect> plainBounds = LvSorted(LvBounds(plain.Objects()));
    // CopySelection hands over a handle that the test must dispose of; its bytes are kept as a
    // string so that they can be cut and reused.
    Handle h = plain.CopySelection();
    const std::string objectsAlone = LvBytes(h);
    DisposeHandle(h);

    TestLayoutView source;
    LvAddRect(source, LvRect(5, 5, 15, 15), true);
    h = source.CopySelection();
    const std::string layoutCopy = LvBytes(h);
    DisposeHandle(h);

    // Each damaged case expects an empty view. Cutting 3 bytes from the end breaks the only object
    // in the copy, and no half-read object may stay behind. Cutting at 300 bytes ends inside the
    // 700 before the text, where FindItems raises; InsertItems must not let that escape, since an
    // exception here would fail the test.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Rect> inserted;
    } cases[] = {
        {"a plain view's copy", objectsAlone, plainBounds},
        {"a layout copy", layoutCopy, {LvRect(5, 5, 15, 15)}},
        {"a layout copy cut inside its last object", layoutCopy.substr(0, layoutCopy.size() - 3), {}},
        {"a layout copy cut inside its head", layoutCopy.substr(0, 300), {}},
        {"an unknown object", std::string("Zzzz") + std::string(60, '\0'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new view for each case, so the objects and the selection count come from this
        // insertion alone.
        TestLayoutView view;
        Handle data = LvHandle(c.bytes);
        view.InsertItems(data, true);
        EXPECT_EQ(GetHandleSize(data), static_cast<Size>(c.bytes.size()));  // the caller's still
        DisposeHandle(data);
        EXPECT_EQ(LvSorted(LvBounds(view.Objects())), c.inserted);
        EXPECT_EQ(view.NSelected(), static_cast<SInt32>(c.inserted.size()));
    }
}

TEST_F(FLayoutViewItemsTest, DeletionAndSpecificationUndoAndRedoOnTheirOwnObjects)
{
    TestLayoutView view;
    ObRectangle* keep = LvAddRect(view, LvRect(0, 0, 10, 10), false);
    ObRectangle* gone = LvAddRect(view, LvRect(20, 30, 40, 50), true);
    // A colour unlike the default shows that undo brings back the object's attributes and not just
    // its bounds.
    gone->SetFillColor(RGBColor{0x1111, 0x2222, 0x3333});

    view.ObeyCommand(15, nullptr);  // Clear
    ASSERT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(LvUndoText(view), "Undo Deletion");
    view.ObeyCommand(11, nullptr);
    ASSERT_EQ(view.Objects().Count(), 2);
    // The restored object is fetched from the list because gone must not be used once Clear has
    // deleted its object.
    ObDraw* back = view.Objects().First();
    EXPECT_EQ(back->GetBounds(), LvRect(20, 30, 40, 50));
    EXPECT_EQ(back->GetFillColor().green, 0x2222);
    EXPECT_TRUE(back->GetSelect());
    EXPECT_EQ(LvUndoText(view), "Redo Deletion");

    // The user selects the other object too: the redo still deletes only
    // the restored one.
    view.SelectObject(keep);
    view.ObeyCommand(11, nullptr);
    ASSERT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(view.Objects().First(), keep);

    // A specification record puts the old form back and redoes the new.
    view.UnselectAll();
    view.SelectObject(keep);
    ObDrawList selection = view.Selection();
    // The record is made before the colour changes, since it has to capture the old form.
    view.PrepareUndoBuffer(ObDrawView::kUndoSpecification, selection, 0.0f);
    keep->SetFillColor(RGBColor{0xAAAA, 0, 0});
    EXPECT_EQ(LvUndoText(view), "Undo Specification");
    view.ObeyCommand(11, nullptr);
    ASSERT_EQ(view.Objects().Count(), 1);
    // Read through First() rather than keep, so the check holds whether undo changes the object in
    // place or puts another in its stead.
    EXPECT_NE(view.Objects().First()->GetFillColor().red, 0xAAAA);
    EXPECT_TRUE(view.Objects().First()->GetSelect());
    view.ObeyCommand(11, nullptr);
    ASSERT_EQ(view.Objects().Count(), 1);
    EXPECT_EQ(view.Objects().First()->GetFillColor().red, 0xAAAA);
}

// ---- drops on the view (a real window) -----------------------------------------------------

class FLayoutViewDropTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        oldPrefs = PreferencesService::Install(&prefs);
        prefs.on = {"QY_EnableGeneralUndo", "QY_MuteSounds"};
        mWindow = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Layout\" bounds=100,60,440,320 { }\n"));
        // A fatal failure in SetUp also keeps the test body from running, so the tests can use
        // mWindow and mView without checking them.
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mView = new TestLayoutView(PaneInfoAt('LyVw', 10, 10, 320, 240, mWindow), SViewInfo{});
        mView->SetSuperCommander(mWindow);
        TheDragTrackerDouble().Reset();
    }
    void TearDown() override
    {
        TheDragTrackerDouble().Reset();
        // The window framework is torn down while the preferences double is still installed; the
        // earlier service returns last.
        QtWindowsTest::TearDown();
        PreferencesService::Install(oldPrefs);
    }
    // Goes from local through port to global coordinates. The point is passed by value, so the
    // caller's local point is unchanged.
    Point GlobalOfLocal(Point local)
    {
        mView->LocalToPortPoint(local);
        mView->PortToGlobalPoint(local);
        return local;
    }
    // A drag of the selection pressed at local start and let go at local end.
    void DragSelection(Point start, Point end)
    {
        SMouseDownEvent down{};
        down.macEvent.what = mouseDown;
        down.whereLocal = start;
        // The drop point is queued before Drag is called, because the tracking takes place inside
        // that call.
        TheDragTrackerDouble().drops.Push(GlobalOfLocal(end));
        mView->Drag(down);
    }

    SwitchPreferencesDouble prefs;
    IPreferencesService* oldPrefs = nullptr;
    LWindow* mWindow = nullptr;
    TestLayoutView* mView = nullptr;
};

TEST_F(FLayoutViewDropTest, OwnObjectsDroppedBackMoveByTheUnmagnifiedOffset)
{
    // At magnification 2 the press at v 50, h 60 is model 25, 30 and the release at 91, 141 is 45,
    // 70 after dropping the halves, so the rectangle moves down 20 and right 40, as in the
    // unmagnified case. In the last case 51, 61 also comes to 25, 30, so nothing moves.
    struct Case {
        float magnification;
        Point start, end;   // local (magnified)
        Rect moved;         // model
    } cases[] = {
        {1.0f, Point{25, 30}, Point{45, 70}, LvRect(40, 60, 60, 100)},
        {2.0f, Point{50, 60}, Point{91, 141}, LvRect(40, 60, 60, 100)},   // 141/2 - 60/2 = 40
        {2.0f, Point{50, 60}, Point{51, 61}, LvRect(20, 20, 40, 60)},     // less than a model pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magnification);
        // The cases share one view, so the objects of the previous case have to go before the next
        // pair is added.
        mView->DeleteAllDrawObjects();
        mView->PokeMagnification(c.magnification);
        ObRectangle* r = LvAddRect(*mView, LvRect(20, 20, 40, 60), true);
        ObRectangle* other = LvAddRect(*mView, LvRect(100, 100, 110, 110), false);
        DragSelection(c.start, c.end);
        EXPECT_EQ(TheDragTrackerDouble().tracked, 1);
        // Clears the count, so each case can expect exactly one tracked drag.
        TheDragTrackerDouble().Reset();
        EXPECT_EQ(r->GetBounds(), c.moved);
        EXPECT_EQ(other->GetBounds(), LvRect(100, 100, 110, 110));
        // The drag recorded the move.
        mView->Undo();
        EXPECT_EQ(r->GetBounds(), LvRect(20, 20, 40, 60));
    }
}

// The whole gesture: an Option-press on the selection that moves copies it,
// and the copies are what lands where the hand lets go.
TEST_F(FLayoutViewDropTest, OptionPressAndMoveDropsCopiesThroughTheMouse)
{
    HeadlessEventPump& pump = TheEventPumpDouble();
    pump.Reset();
    // The pump double stands in only for this test's scope; the swap ends with the object.
    ScopedService<EventPumpService> eventPumpSwap(&pump);
    pump.FixTicks(1000);
    ObRectangle* original = LvAddRect(*mView, LvRect(20, 20, 40, 60), true);
    const Point press{30, 30}, release{80, 35};   // local v, h
    auto port = [this](Point local) {
        mView->LocalToPortPoint(local);
        return local;
    };
    pump.mouse = port(press);
    pump.button = true;
    pump.modifiers = optionKey;
    // The hand goes down at the press, moves with the button held, reaches the release point and
    // only then lets go, so the last two entries differ only in the button.
    pump.PlayHand({{port(press), true}, {port(Point{50, 32}), true}, {port(release), true}, {port(release), false}});
    TheDragTrackerDouble().drops.Push(GlobalOfLocal(release));

    SMouseDownEvent down{};
    down.macEvent.what = mouseDown;
    down.macEvent.modifiers = optionKey;
    down.macEvent.when = 60;
    down.wherePort = port(press);
    down.macEvent.where = down.wherePort;
    down.whereLocal = press;
    mView->ClickSelf(down);
    // Reset before the assertions, so that a fatal failure can't leave the scripted mouse and
    // Option key behind for a later test.
    pump.Reset();

    EXPECT_EQ(TheDragTrackerDouble().tracked, 1);
    ASSERT_EQ(mView->Objects().Count(), 2);
    ObDraw* copy = mView->Objects().First();
    EXPECT_NE(copy, original);
    // The hand travels 50 down and 5 right, from 30, 30 to 80, 35, and the copy lies that far from
    // the original, which keeps its place.
    EXPECT_EQ(copy->GetBounds(), LvRect(70, 25, 90, 65));
    EXPECT_TRUE(copy->GetSelect());
    EXPECT_EQ(original->GetBounds(), LvRect(20, 20, 40, 60));
}

TEST_F(FLayoutViewDropTest, DragsOfOthersAreRefused)
{
    ObRectangle* r = LvAddRect(*mView, LvRect(20, 20, 40, 60), true);
    DragInfoRec record;
    InitDragInfoRec(record);
    record.fKind = 'Tyle';
    SetDragSender(record, static_cast<ObDrawView*>(mView));
    record.fNode = r->GetDragToken();
    const std::string data(reinterpret_cast<const char*>(&record), sizeof record);
    const Point where = GlobalOfLocal(Point{60, 90});
    // Stands in for the start of a real drag. If a drop were accepted, the rectangle would move by
    // 30 down and 60 right to 50, 80, 70, 120, so unchanged bounds do show a refusal.
    ObDrawView::fDragStartPoint = Point{30, 30};

    // The same record from another process names nothing here.
    SCarriedDrag carried;
    // The mark names a different origin, although the sender and token inside the record are valid
    // in this process. The refusal must therefore rest on where the drag came from, not on a bad
    // record.
    carried.originMark = "4242:00000000deadbeef";
    carried.flavors.push_back(SCarriedFlavor{1, 'Tyle', 0, data});
    Boolean isNew = false;
    DragRef foreign = ReceiveCarriedDrag(carried, isNew);
    ASSERT_TRUE(isNew);
    EXPECT_NE(DeliverDrop(foreign, where), noErr);
    DisposeDrag(foreign);
    EXPECT_EQ(r->GetBounds(), LvRect(20, 20, 40, 60));

    // Objects of another view of this process stay where they are.
    TestPlainView elsewhere;
    ObRectangle* theirs = LvAddRect(elsewhere, LvRect(20, 20, 40, 60), true);
    // This record is sound and its sender is a live view of this process, but not the one under
    // the pointer. Both rectangles are checked, since neither view's object may move.
    DragInfoRec theirRecord = record;
    SetDragSender(theirRecord, static_cast<ObDrawView*>(&elsewhere));
    theirRecord.fNode = theirs->GetDragToken();
    DragRef drag = nullptr;
    ASSERT_EQ(NewDrag(&drag), noErr);
    AddDragItemFlavor(drag, 1, 'Tyle', &theirRecord, sizeof theirRecord, 0);
    EXPECT_NE(DeliverDrop(drag, where), noErr);
    DisposeDrag(drag);
    EXPECT_EQ(theirs->GetBounds(), LvRect(20, 20, 40, 60));
    EXPECT_EQ(r->GetBounds(), LvRect(20, 20, 40, 60));
}

// Text boxes on the page take their own drops, and the page's own objects
// move even when they are let go over a text box.
TEST_F(FLayoutViewDropTest, TextDroppedOnATextBoxReachesTheBoxAndObjectsMoveOverIt)
{
    auto* box = new ObTextBox(mView);
    box->SetBounds(LvRect(40, 40, 80, 200));
    mView->AddDrawObject(box);
    ObRectangle* r = LvAddRect(*mView, LvRect(100, 20, 120, 60), true);
    // The release at 60, 100 lies inside the box, yet the drag still moves the rectangle, by 50 up
    // and 70 right.
    DragSelection(Point{110, 30}, Point{60, 100});
    EXPECT_EQ(r->GetBounds(), LvRect(50, 90, 70, 130));
    EXPECT_EQ(box->GetBounds(), LvRect(40, 40, 80, 200));

    DragRef drag = nullptr;
    ASSERT_EQ(NewDrag(&drag), noErr);
    const std::string text = "dropped";
    AddDragItemFlavor(drag, 1, 'TEXT', text.data(), static_cast<Size>(text.size()), 0);
    // The same point as the object drag, so what is being dragged, not where, decides whether the
    // box takes it.
    EXPECT_EQ(DeliverDrop(drag, GlobalOfLocal(Point{60, 100})), noErr);
    DisposeDrag(drag);
    EXPECT_NE(std::string(box->GetText().Data(), box->GetText().Length()).find("dropped"), std::string::npos);

    // Text let go on the bare page is not the page's to take.
    ASSERT_EQ(NewDrag(&drag), noErr);
    AddDragItemFlavor(drag, 1, 'TEXT', text.data(), static_cast<Size>(text.size()), 0);
    EXPECT_NE(DeliverDrop(drag, GlobalOfLocal(Point{200, 250})), noErr);
    DisposeDrag(drag);
}

// Near an edge with more of the page beyond it, a drag scrolls the page by
// one unit; elsewhere, or with nothing beyond, it stays.
TEST_F(FLayoutViewDropTest, DragNearAnEdgeScrollsTowardsTheRestOfThePage)
{
    // An object far below and to the right makes the page larger than the view once the image size
    // is adjusted; without it there would be nothing to scroll to.
    LvAddRect(*mView, LvRect(600, 900, 620, 940), false);
    mView->AdjustImageSize();
    Rect frame{};
    ASSERT_TRUE(mView->CalcLocalFrameRect(frame));
    // The cases run in order and build on each other, since the scroll position carries over. The
    // right edge brings h to 1, the corner adds one unit each way for 2 and 1, and the left edge
    // then takes h back to 1 while v stays.
    struct Case {
        const char* what;
        Point local;   // v, h
        SInt32 h, v;   // the scroll position after, in scroll units
    } cases[] = {
        {"middle", Point{100, 100}, 0, 0},
        {"left edge, nothing to the left", Point{100, 2}, 0, 0},
        {"right edge", Point{100, 317}, 1, 0},
        {"bottom right corner", Point{237, 317}, 2, 1},
        {"left edge after scrolling", Point{100, 4}, 1, 1},
    };
    SPoint32 unit{};
    mView->GetScrollUnit(unit);
    ASSERT_GT(unit.h, 1);
    DragRef drag = nullptr;
    // The drag carries no flavors, so the scrolling tested here can't depend on what is being
    // dragged.
    ASSERT_EQ(NewDrag(&drag), noErr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SPoint32 at{};
        mView->GetScrollPosition(at);
        // Local coordinates move with the page, so the current scroll position is added to keep
        // the point at the same place in the visible frame. Without it, h 317 would no longer be
        // near the right edge after the first scroll.
        const Point local{static_cast<SInt16>(c.local.v + at.v), static_cast<SInt16>(c.local.h + at.h)};
        DeliverDragOver(drag, GlobalOfLocal(local));
        mView->GetScrollPosition(at);
        EXPECT_EQ(at.h, c.h * unit.h);
        EXPECT_EQ(at.v, c.v * unit.v);
    }
    DisposeDrag(drag);
}

}  // namespace
