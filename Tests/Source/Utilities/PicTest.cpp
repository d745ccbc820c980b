/*
 * Exercises Pic, PicList and PicBitmap by recording through sPicGraph and then examining the
 * result in three ways: the record's bytes, the bounds and titles, and the pixels left in a World
 * after drawing. Recording is opened mostly through StPicOpen, whose end of scope closes it, and
 * the item can be inspected after that. sPicGraph is shared by all the tests, so the fixture
 * checks before and after each one that its fCurrentPic holds a single entry. Expected records are
 * put together from pictest's Opening, Bytes and Closing.
 */
#include "SClass/Utilities/Pic.h"

#include "Platform/Framework/LException.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using pictest::Bytes;
using pictest::RecordOf;
using pictest::World;

namespace {


class PicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheFailedCheckDouble().reports.clear();
        // One entry is the resting state. The check is fatal, so a recording leaked by an earlier
        // test stops this one here and does not distort its results.
        ASSERT_EQ(sPicGraph.fCurrentPic.GetCount(), 1);
    }
    void TearDown() override { EXPECT_EQ(sPicGraph.fCurrentPic.GetCount(), 1); }

    // A recorded picture that paints r (in its own frame) in red.
    static Pic* BlockPic(const char* title, Rect frame, Rect r)
    {
        // The order of these two declarations matters: open is destroyed first, so the picture is
        // closed while the Pic still exists, even when an exception unwinds the function. The
        // caller owns the returned pointer.
        auto pic = std::make_unique<Pic>(title);
        StPicOpen open(pic.get(), frame);
        sPicGraph.RGBForeColor(&kRed);
        sPicGraph.PaintRect(&r);
        return pic.release();
    }
    static std::string Title(const PicItem& item)
    {
        SStringSt t;
        item.GetTitle(t);
        return std::string(t.Data(), t.Length());
    }
};

// ---- Pic -----------------------------------------------------------------------------------

TEST_F(PicTest, NeverOpenedPicIsEmptyAndDrawsNothing)
{
    Pic pic("never");
    EXPECT_EQ(pic.GetSize(), 0);
    EXPECT_EQ(pic.BoundingRect(false), (Rect{0, 0, 0, 0}));
    EXPECT_EQ(pic.GetPicHandle(), nullptr);
    World world(10, 10);
    Rect r{0, 0, 10, 10};
    // Drawing an item without a picture is a quiet no-op: no pixels change and no notice is
    // raised.
    pic.Draw(&r);
    EXPECT_EQ(world.CountMarked(), 0);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(PicTest, RecordingKeepsBothThePictureAndTheRecord)
{
    // The frame starts away from the origin, so a lost offset would show. It is 60 - 20 = 40 wide
    // and 40 - 10 = 30 high.
    const Rect frame{10, 20, 40, 60};
    std::unique_ptr<Pic> pic(BlockPic("blocks", frame, Rect{12, 22, 20, 30}));
    EXPECT_FALSE(pic->IsRecording());
    // For a Pic the argument true does not stretch the bounds to the origin, as it does for a
    // PicList.
    EXPECT_EQ(pic->BoundingRect(true), frame);
    EXPECT_EQ(pic->OriginalRect(), frame);
    EXPECT_GT(pic->GetSize(), 10);
    EXPECT_EQ(pic->GraphicSize().width, 40);
    EXPECT_EQ(pic->GraphicSize().height, 30);
    const std::string record = RecordOf(*pic);
    const std::string head = pictest::Opening(frame, "blocks"), tail = pictest::Closing("blocks");
    EXPECT_EQ(record.substr(0, head.size()), head);
    EXPECT_EQ(record.substr(record.size() - tail.size()), tail);

    // Drawn at its own bounds it paints its block where it was recorded.
    World world(80, 80);
    pic->Draw(nullptr);
    EXPECT_EQ(world.CountMarked(), 8 * 8);
    // GetCPixel reads the current port, so the world is selected first. It takes the horizontal
    // coordinate before the vertical: (22, 12) is the top left pixel of the block.
    world.MakeCurrent();
    RGBColor c;
    GetCPixel(22, 12, &c);
    EXPECT_EQ(c, kRed);
}

TEST_F(PicTest, DrawingIntoALargerRectangleScales)
{
    std::unique_ptr<Pic> pic(BlockPic("", Rect{0, 0, 10, 10}, Rect{0, 0, 5, 5}));
    World world(40, 40);
    // The 10 by 10 frame is mapped onto 20 by 20, so the 5 by 5 block doubles to 10 by 10 pixels.
    Rect twice{0, 0, 20, 20};
    pic->Draw(&twice);
    EXPECT_EQ(world.CountMarked(), 10 * 10);
}

TEST_F(PicTest, TitlesAreCutTo255Characters)
{
    const std::string longTitle(300, 't');
    Pic pic(longTitle.c_str());
    EXPECT_EQ(Title(pic), std::string(255, 't'));
    Rect r{0, 0, 2, 2};
    { StPicOpen open(&pic, r); }
    // The cut title is also what the record's opening carries, not just what GetTitle returns.
    EXPECT_EQ(RecordOf(pic).substr(0, pictest::Opening(r, std::string(255, 't')).size()),
              pictest::Opening(r, std::string(255, 't')));
}

TEST_F(PicTest, ReopeningDiscardsTheFormerPicture)
{
    Pic pic;
    Rect a{0, 0, 10, 10}, b{0, 0, 20, 30};
    { StPicOpen open(&pic, a); }
    { StPicOpen open(&pic, b); }
    // The bounds are those of the second recording alone. The test leaves both recordings empty,
    // as opening is enough to replace the former picture.
    EXPECT_EQ(pic.BoundingRect(false), b);
}

TEST_F(PicTest, RecordingOverAnEmptyRectangleStillRecords)
{
    Pic pic;
    Rect empty{5, 5, 5, 5};
    {
        // A rectangle without area must not be taken as a reason to skip recording: the frame
        // command below still has to land in the record.
        StPicOpen open(&pic, empty, true);
        EXPECT_TRUE(sPicGraph.IsRecording());
        const Rect r{0, 0, 1, 1};
        sPicGraph.FrameRect(&r);
    }
    EXPECT_EQ(RecordOf(pic), pictest::Opening(empty) + pictest::Bytes().Code("RF").R(0, 0, 1, 1).str() + pictest::Closing());
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(PicTest, ScopedRecordingClosesWhenLeftByAnException)
{
    World world(10, 10);
    Pic pic("thrown");
    Rect frame{0, 0, 10, 10};
    try {
        StPicOpen open(&pic, frame);
        EXPECT_NE(QyCurrentPort(), world.Get()) << "records in a world of its own";
        sPicGraph.PaintRect(&frame);
        // Unwinding destroys open before the handler runs, and that has to close the picture and
        // bring back the former port. What was drawn up to here stays in the Pic.
        throw std::runtime_error("abandoned");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(pic.IsRecording());
    EXPECT_FALSE(sPicGraph.IsRecording());
    EXPECT_EQ(QyCurrentPort(), world.Get());
    const std::string record = RecordOf(pic);
    const std::string tail = pictest::Closing("thrown");
    EXPECT_EQ(record.substr(record.size() - tail.size()), tail);
    EXPECT_NE(pic.GetPicHandle(), nullptr);
    EXPECT_EQ(world.CountMarked(), 0) << "the window's pixels were never touched";
}

TEST_F(PicTest, OpeningWhileThePortRecordsIsRefusedWithNotice119)
{
    World world(10, 10);
    OpenCPicParams params{};
    params.srcRect = Rect{0, 0, 10, 10};
    // Resolutions are 16.16 fixed-point numbers, so 0x00480000 is 72 dots per inch.
    params.hRes = params.vRes = 0x00480000;
    // OpenCPicture requires -2 in this field.
    params.version = -2;
    PicHandle foreign = OpenCPicture(&params);
    ASSERT_NE(foreign, nullptr);
    Pic pic;
    Rect r{0, 0, 10, 10};
    // The port is already recording the foreign picture, so the Pic refuses: it stays closed,
    // leaves sPicGraph alone and raises one notice.
    pic.OpenPicture(r);
    EXPECT_FALSE(pic.IsRecording());
    EXPECT_FALSE(sPicGraph.IsRecording());
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("report error #1(PicOpen)"), std::string::npos);
    pic.Close();   // nothing to close
    ::ClosePicture();
    // The foreign picture belongs to the test, and it has to be closed before it may be killed.
    KillPicture(foreign);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

TEST_F(PicTest, PicFromAHandleRecordsItAndConsumesIt)
{
    std::unique_ptr<Pic> source(BlockPic("", Rect{0, 0, 8, 8}, Rect{2, 2, 4, 4}));
    // A copy of the source's QuickDraw picture, for the new Pic to consume.
    Handle copy = reinterpret_cast<Handle>(source->GetPicHandle());
    // HandToHand replaces copy with a new handle holding the same bytes. Without it the new Pic
    // would consume the picture that source still owns.
    ASSERT_EQ(HandToHand(&copy), noErr);
    Pic pic(reinterpret_cast<PicHandle>(copy), "made");
    // The Pic plays the given picture into a recording of its own and does not adopt the handle,
    // so copy must not be used or disposed of afterwards.
    EXPECT_NE(reinterpret_cast<Handle>(pic.GetPicHandle()), copy);
    EXPECT_EQ(pic.BoundingRect(false), (Rect{0, 0, 8, 8}));
    const std::string record = RecordOf(pic);
    EXPECT_EQ(record.substr(pictest::Opening(Rect{0, 0, 8, 8}, "made").size(), 2), "GT");
    World world(8, 8);
    pic.Draw(nullptr);
    EXPECT_EQ(world.CountMarked(), 4);
}

TEST_F(PicTest, DestroyingARecordingPicClosesItFirst)
{
    Rect r{0, 0, 4, 4};
    World world(4, 4);
    {
        Pic pic;
        // Opened directly, without StPicOpen, so that the destructor is what has to end the
        // recording. Otherwise sPicGraph would go on recording for a Pic that no longer exists.
        pic.OpenPicture(r);
        EXPECT_TRUE(sPicGraph.IsRecording());
    }
    EXPECT_FALSE(sPicGraph.IsRecording());
}

// ---- PicList ------------------------------------------------------------------------------

TEST_F(PicTest, ListBoundsAreTheUnionOfItemPlaces)
{
    struct Case {
        std::vector<Rect> places;
        Rect withOrigin;
        Rect without;
    };
    // In the third case the empty place is ignored: without the origin the top is min(10, 25) = 10
    // and the left min(20, 5) = 5, where counting it would give 0 for both. In the fourth the
    // place already contains the origin, so both answers agree.
    const Case cases[] = {
        {{}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{{50, 50, 100, 100}, {50, 50, 100, 100}}, {0, 0, 100, 100}, {50, 50, 100, 100}},
        {{{10, 20, 30, 40}, {0, 0, 0, 0}, {25, 5, 60, 30}}, {0, 0, 60, 40}, {10, 5, 60, 40}},
        {{{-10, -5, 20, 20}}, {-10, -5, 20, 20}, {-10, -5, 20, 20}},
    };
    for (const Case& c : cases) {
        PicList list(Rect{0, 0, 100, 100}, "list");
        for (const Rect& place : c.places) list.AddPic(new Pic, place, 0x7FFFFFFF);
        EXPECT_EQ(list.BoundingRect(true), c.withOrigin);
        EXPECT_EQ(list.BoundingRect(false), c.without);
    }
}

TEST_F(PicTest, AddPicPlacesByIndexAndShiftsWhenTheListIsPlaced)
{
    PicList list(Rect{0, 0, 10, 10}, "l");
    // Null is refused with 0, which no successful call here returns.
    EXPECT_EQ(list.AddPic(nullptr, Rect{}, 1), 0);
    EXPECT_EQ(list.GetCount(), 0u);
    Pic* a = new Pic("a");
    Pic* b = new Pic("b");
    Pic* c = new Pic("c");
    EXPECT_EQ(list.AddPic(a, Rect{0, 0, 1, 1}, 0x7FFFFFFF), 1);
    // The result is the new count, not the position: b becomes item 1 and the call returns 2.
    // Items are numbered from 1, so 0 and count + 1 both give null.
    EXPECT_EQ(list.AddPic(b, Rect{0, 0, 2, 2}, 1), 2);   // before a
    EXPECT_EQ(list.GetItem(1), b);
    EXPECT_EQ(list.GetItem(0), nullptr);
    EXPECT_EQ(list.GetItem(3), nullptr);
    // Once the list has a rectangle of its own, an index given to AddPic means one position later.
    // Index 1 then puts c second, giving b, c, a.
    list.SetListRect(Rect{0, 0, 5, 5});
    EXPECT_EQ(list.AddPic(c, Rect{0, 0, 3, 3}, 1), 3);   // position 2 now
    EXPECT_EQ(list.GetItem(2), c);
    EXPECT_EQ(c->GetListRect(), (Rect{0, 0, 3, 3}));
}

TEST_F(PicTest, ReplacePurgeAndDelete)
{
    PicList list(Rect{0, 0, 100, 100}, "l");
    list.AddPic(new Pic("one"), Rect{10, 10, 20, 30}, 0x7FFFFFFF);
    list.AddPic(new Pic("two"), Rect{40, 40, 50, 50}, 0x7FFFFFFF);

    Pic* outside = new Pic("outside");
    list.Replace(0, outside, false);
    list.Replace(3, outside, false);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(Title(*list.GetItem(1)), "one");
    // An index outside the list leaves the new item with the caller, so it has to be deleted here.
    // After a successful Replace the list owns it.
    delete outside;

    std::unique_ptr<Pic> sized(BlockPic("sized", Rect{0, 0, 7, 9}, Rect{0, 0, 1, 1}));
    list.Replace(1, sized.release(), true);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(Title(*list.GetItem(1)), "sized");
    // With true the top left corner is kept and the size comes from the new picture: 10 + 7 = 17
    // and 10 + 9 = 19. With false, as below, the old rectangle is kept whole.
    EXPECT_EQ(list.GetItem(1)->GetListRect(), (Rect{10, 10, 17, 19}));
    list.Replace(2, new Pic("kept place"), false);
    EXPECT_EQ(list.GetItem(2)->GetListRect(), (Rect{40, 40, 50, 50}));
    list.Replace(2, list.GetItem(2), false);   // an item replacing itself stays alive
    EXPECT_EQ(Title(*list.GetItem(2)), "kept place");

    // The later item moves down, so what was item 2 is now item 1. Purging a position that does
    // not exist changes nothing.
    list.PurgeItem(1);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(Title(*list.GetItem(1)), "kept place");
    list.PurgeItem(5);
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST_F(PicTest, ReplaceWithAHandleMakesAPicAtTheSamePlace)
{
    std::unique_ptr<Pic> source(BlockPic("", Rect{0, 0, 8, 8}, Rect{2, 2, 4, 4}));
    Handle copy = reinterpret_cast<Handle>(source->GetPicHandle());
    ASSERT_EQ(HandToHand(&copy), noErr);
    PicList list(Rect{0, 0, 100, 100}, "l");
    list.AddPic(new Pic("old"), Rect{1, 2, 3, 4}, 0x7FFFFFFF);
    // The handle is given up to the new Pic, which is why a copy is passed. The place keeps its 2
    // by 2 size although the picture itself is 8 by 8.
    list.Replace(1, reinterpret_cast<PicHandle>(copy));
    EXPECT_EQ(Title(*list.GetItem(1)), "Replace PicHandle");
    EXPECT_EQ(list.GetItem(1)->GetListRect(), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(list.GetItem(1)->BoundingRect(false), (Rect{0, 0, 8, 8}));
    EXPECT_EQ(list.Add(nullptr, Rect{}), 0);
}

TEST_F(PicTest, CopyPicAddsATitledCopyAndLeavesTheOriginal)
{
    std::unique_ptr<Pic> original(BlockPic("orig", Rect{0, 0, 10, 10}, Rect{0, 0, 5, 5}));
    const std::string before = RecordOf(*original);
    PicList list(Rect{0, 0, 100, 100}, "l");
    // The list gets a new item marked by a star after the title, and the unique_ptr goes on owning
    // the original.
    EXPECT_EQ(list.CopyPic(original.get(), Rect{0, 0, 10, 10}, 0x7FFFFFFF), 1);
    EXPECT_EQ(Title(*list.GetItem(1)), "orig*");
    EXPECT_EQ(RecordOf(*original), before);
    EXPECT_EQ(list.GetItem(1)->BoundingRect(false), (Rect{0, 0, 10, 10}));
    World world(10, 10);
    list.GetItem(1)->Draw(nullptr);
    EXPECT_EQ(world.CountMarked(), 25);
}

TEST_F(PicTest, ListDrawsItemsMappedIntoTheTarget)
{
    // Items fill (0,0)-(10,10) and (10,10)-(20,20) of a 20 x 20 frame.
    PicList list(Rect{0, 0, 20, 20}, "l");
    list.AddPic(BlockPic("", Rect{0, 0, 10, 10}, Rect{0, 0, 10, 10}), Rect{0, 0, 10, 10}, 0x7FFFFFFF);
    list.AddPic(BlockPic("", Rect{0, 0, 10, 10}, Rect{0, 0, 10, 10}), Rect{10, 10, 20, 20}, 0x7FFFFFFF);
    Rect target{0, 0, 40, 40};
    // The 20 by 20 frame fills 40 by 40, so coordinates double and (10, 10, 20, 20) becomes (20,
    // 20, 40, 40). An item number past the end gives an empty rectangle.
    EXPECT_EQ(list.GetItemRect(2, &target), (Rect{20, 20, 40, 40}));
    EXPECT_EQ(list.GetItemRect(3, &target), (Rect{0, 0, 0, 0}));
    {
        World world(40, 40);
        list.Draw(&target);
        EXPECT_EQ(world.CountMarked(), 2 * 20 * 20);
    }
    {
        World world(40, 40);
        Rect clip{0, 0, 15, 15};   // misses the second item
        list.DrawClipped(target, clip);
        // The first item covers (0, 0) to (20, 20) in the target, so the whole 15 by 15 clip is
        // painted and nothing outside it.
        EXPECT_EQ(world.CountMarked(), 15 * 15);
    }
}

TEST_F(PicTest, GroupedListRecordsOneGroup)
{
    PicList list(Rect{0, 0, 10, 10}, "l");
    list.AddPic(BlockPic("", Rect{0, 0, 10, 10}, Rect{0, 0, 1, 1}), Rect{0, 0, 10, 10}, 0x7FFFFFFF);
    for (bool grouped : {false, true}) {
        list.SetGrouped(grouped);
        EXPECT_EQ(list.IsGrouped(), grouped);
        Pic outer;
        Rect f{0, 0, 10, 10};
        {
            StPicOpen open(&outer, f);
            list.Draw(nullptr);
        }
        // With the opening removed, the body starts with the list's own bracket; the closing one
        // sits in the two characters before the record's tail. CS and CE are the same codes that
        // StPicGroup writes.
        const std::string body = RecordOf(outer).substr(pictest::Opening(f).size());
        const size_t tail = pictest::Closing().size();
        EXPECT_EQ(body.substr(0, 2), grouped ? "CS" : "GP");
        EXPECT_EQ(body.substr(body.size() - tail - 2, 2), grouped ? "CE" : "GE");
    }
}

TEST_F(PicTest, RecordingThroughAListAppendsAPic)
{
    PicList list(Rect{0, 0, 50, 50}, "l");
    list.AddPic(new Pic("first"), Rect{0, 0, 5, 5}, 0x7FFFFFFF);
    Rect r{10, 10, 30, 30};
    {
        StPicOpen open(&list, r);
        // The list holds a record item only while it is open; closing turns it into an ordinary
        // last item placed at r.
        EXPECT_NE(list.GetRecordItem(), nullptr);
        sPicGraph.PaintRect(&r);
    }
    EXPECT_EQ(list.GetRecordItem(), nullptr);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(Title(*list.GetItem(2)), "PicList open picture");
    EXPECT_EQ(list.GetItem(2)->GetListRect(), r);
    EXPECT_EQ(list.GetItem(2)->BoundingRect(false), r);

    // Closing a list that is not recording counts as a programming error, so it both throws and
    // reports a failed check, unlike Pic::Close, which ignores such a call.
    EXPECT_THROW(list.Close(), LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "fPicRecordItem");
}

TEST_F(PicTest, RecursionFindsItemsAtAnyDepth)
{
    PicList outer(Rect{0, 0, 10, 10}, "outer");
    auto* inner = new PicList(Rect{0, 0, 10, 10}, "inner");
    Pic* deep = new Pic("deep");
    inner->AddPic(deep, Rect{}, 0x7FFFFFFF);
    outer.AddPic(inner, Rect{}, 0x7FFFFFFF);
    Pic stranger;
    EXPECT_TRUE(outer.Recursion(inner));
    EXPECT_TRUE(outer.Recursion(deep));
    EXPECT_FALSE(outer.Recursion(&stranger));
    // The search marks lists as it goes. A mark left behind would make this second search for deep
    // miss what the first one found.
    EXPECT_TRUE(outer.Recursion(deep)) << "the flag is cleared after each call";
}

TEST_F(PicTest, SetListTiledFramesTheItemsFromTheOrigin)
{
    PicList list(Rect{0, 0, 1, 1}, "l");
    list.AddPic(new Pic, Rect{50, 60, 70, 90}, 0x7FFFFFFF);
    list.SetListTiled(false);
    EXPECT_FALSE(list.IsTiled());
    // The tile starts at the origin and reaches the far edges of the items, so 70 and 90 come from
    // the item's place. SetBoundingRect(false) then trims it to the item itself, and OriginalRect
    // follows.
    EXPECT_EQ(list.TileSize(), (Rect{0, 0, 70, 90}));
    EXPECT_EQ(list.SetBoundingRect(false), (Rect{50, 60, 70, 90}));
    EXPECT_EQ(list.OriginalRect(), (Rect{50, 60, 70, 90}));
}

// ---- bitmaps and comments --------------------------------------------------------------------

TEST_F(PicTest, BitmapItemDrawsWhatWasDrawnIntoIt)
{
    PicBitmap bitmap(32, nullptr, nullptr, "bits");
    EXPECT_EQ(bitmap.GetSize(), 0);
    {
        World world(5, 5);
        bitmap.Draw(nullptr);   // nothing before it is opened
        EXPECT_EQ(world.CountMarked(), 0);
    }
    Rect r{0, 0, 4, 6};
    {
        StPicOpen open(&bitmap, r);
        // An open bitmap receives pixels directly. sPicGraph passes the drawing on without keeping
        // a record.
        EXPECT_FALSE(sPicGraph.IsRecording());
        const Rect dot{1, 2, 2, 3};
        sPicGraph.RGBForeColor(&kRed);
        sPicGraph.PaintRect(&dot);
    }
    EXPECT_EQ(bitmap.GetType(), static_cast<OSType>('BMap'));
    EXPECT_EQ(bitmap.BoundingRect(false), (Rect{0, 0, 4, 6}));
    // 4 rows of 6 pixels at 4 bytes each, as the depth is 32 bits: 96 bytes.
    EXPECT_EQ(bitmap.GetSize(), 4 * 6 * 4);
    World world(10, 10);
    bitmap.Draw(nullptr);
    EXPECT_EQ(world.CountMarked(), 1);
    RGBColor c;
    GetCPixel(2, 1, &c);
    EXPECT_EQ(c, kRed);
}

TEST_F(PicTest, MakeBitmapDrawsTheItemAndDimsOnRequest)
{
    // The red block fills the two upper rows of four. The pixel at row 0 therefore tests the
    // drawing and the one at row 3 the background.
    std::unique_ptr<Pic> pic(BlockPic("", Rect{0, 0, 4, 4}, Rect{0, 0, 2, 4}));
    Rect r{0, 0, 4, 4};
    for (bool dim : {false, true}) {
        std::unique_ptr<CMultiPlotBitMap> bm(pic->MakeBitmap(r, dim));
        ASSERT_NE(bm, nullptr);
        EXPECT_EQ(bm->GetBounds(), r);
        bm->SetAsCurrentGWorld();
        RGBColor top, bottom;
        GetCPixel(1, 0, &top);
        GetCPixel(1, 3, &bottom);
        // The former world is restored before bm goes out of scope, so the current port does not
        // point at a destroyed bitmap.
        bm->RestoreCurrentGWorld();
        EXPECT_GT(top.red, 30000) << dim;
        EXPECT_LT(top.green, 10000) << dim;
        if (dim) {
            // Dimming must darken the white background to a middle grey while the red stays
            // recognisable, so the test uses ranges and not exact values.
            EXPECT_LT(bottom.red, 50000);
            EXPECT_GT(bottom.red, 36000);
        } else {
            EXPECT_EQ(bottom.red, 0xFFFF);
        }
    }
}

TEST_F(PicTest, CommentScopesBracketTheirDrawing)
{
    Pic pic;
    Rect f{0, 0, 10, 10};
    {
        StPicOpen open(&pic, f);
        { StPicGroup inactive(false); }
        { StPicGroup group(true); }
        { StPicGroup named("name"); }
        { StPicPoly poly; }
    }
    // A group made with false leaves no trace, and the name given to a group does not show up in
    // the record. That leaves two CS and CE pairs and one CP and CQ pair.
    EXPECT_EQ(RecordOf(pic), pictest::Opening(f) + pictest::Bytes().Code("CS").Code("CE").Code("CS").Code("CE").Code("CP").Code("CQ").str() +
                                 pictest::Closing());
}

}  // namespace

namespace {

// A placeholder is a picture of its rectangle with the text wrapped and
// centred inside it, bold and red-grey.
TEST_F(PicTest, PlaceholderShowsItsTextCentredInItsRectangle)
{
    const Rect r{10, 20, 70, 140};
    std::unique_ptr<Pic> pic(Pic::PlaceholderPict("Layout Item Computing", r));
    ASSERT_NE(pic, nullptr);
    EXPECT_FALSE(pic->IsRecording());
    EXPECT_EQ(Title(*pic), "Layout Item Computing");
    EXPECT_EQ(pic->BoundingRect(false), r);
    const std::string record = RecordOf(*pic);
    // The words are looked up one at a time because wrapping may break the text between them.
    EXPECT_NE(record.find("Layout"), std::string::npos);
    EXPECT_NE(record.find("Computing"), std::string::npos);
    const RGBColor grey{35535, 15535, 15535};
    const std::string colour = pictest::Bytes().Code("XF").str() + (pictest::Bytes() << grey).str();
    EXPECT_NE(record.find(colour), std::string::npos) << "the text's colour is recorded";

    World world(160, 80);
    pic->Draw(nullptr);
    world.MakeCurrent();
    // The limits start inside out, so the first coloured pixel sets them all. If nothing was
    // drawn, right is still -1 and the check after the loop stops the test.
    int left = 1000, right = -1, top = 1000, bottom = -1, inColour = 0;
    for (SInt16 v = 0; v < 80; ++v)
        for (SInt16 h = 0; h < 160; ++h) {
            RGBColor c;
            GetCPixel(h, v, &c);
            if (c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF) continue;
            left = std::min<int>(left, h);
            right = std::max<int>(right, h);
            top = std::min<int>(top, v);
            bottom = std::max<int>(bottom, v);
            // The text colour has a red excess of 35535 - 15535 = 20000, above the limit of
            // 0x3000, which is 12288. The sum is done in int, so it cannot wrap at 16 bits.
            inColour += c.red > c.green + 0x3000 && c.green == c.blue;
        }
    ASSERT_GE(right, 0) << "the text shows";
    EXPECT_GT(left, r.left);
    EXPECT_LT(right, r.right - 1);
    EXPECT_GT(top, r.top);
    EXPECT_LT(bottom, r.bottom);
    // Both sides are twice the centre, which avoids halves. The + 1 turns the last pixel into an
    // outer edge like r.right, and a difference of 4 allows the text to be 2 pixels off.
    EXPECT_LE(std::abs((left + right + 1) - (r.left + r.right)), 4) << "centred";
    EXPECT_GT(bottom - top, 15) << "wrapped over two lines at least";
    EXPECT_GT(inColour, 20);
}

}  // namespace
