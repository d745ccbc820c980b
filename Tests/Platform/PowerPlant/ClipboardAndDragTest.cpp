/*
 * Checks the scrap and the Qt clipboard behind it, the drag manager's item and flavour calls, and
 * whole drags between two panes of a window. Clipboard data goes in through UScrap or posed as
 * another process's, and is read back through UScrap and through Qt's view of it. Drag tests climb
 * from bare DragRef calls, over a drag packed for carrying and received again, to LDragTask, whose
 * drop point must be queued in the tracker double before DoDrag. Raw addresses travel as flavour
 * data in both halves, so origin marks decide who gets them back. The installed clipboard and
 * tracker services are shared state, so tests that swap them put them back.
 */
#include "Platform/Framework/UEventPump.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"

#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Gives the flavour's bytes, or an empty string when GetData reports an error or no data. An empty
// result is therefore ambiguous by itself; callers that care pass outResult and look at the size
// or error code in it.
std::string ScrapData(ResType inType, SInt32* outResult = nullptr)
{
    Handle h = NewHandle(0);
    SInt32 size = UScrap::GetData(inType, h);
    if (outResult) *outResult = size;
    // The bytes are copied out before the handle goes. The size test also keeps a negative error
    // code from being cast to a huge length.
    std::string data = size > 0 ? std::string(*h, static_cast<size_t>(size)) : std::string();
    DisposeHandle(h);
    return data;
}

// The system clipboard through Qt for the scope (offscreen: this process's).
class QtClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Install hands back the service it replaces, which TearDown needs to restore. The clear
        // comes after the Qt service is in, so it empties that clipboard of anything an earlier
        // test left there.
        mOld = ClipboardService::Install(nullptr);
        InstallQtClipboard();
        UScrap::ClearData();
    }
    void TearDown() override { ClipboardService::Install(mOld); }
    IClipboardService* mOld = nullptr;
};

}  // namespace

TEST(ClipboardFlavors, MimeTypesNameFlavorsBothWays)
{
    // A type of four letters or digits stands in the name as it is; any other is written as x and
    // eight hex digits. 'hfs ' ends in a space, so its bytes 68 66 73 20 give x68667320.
    struct Row {
        OSType type;
        const char* mime;
    } rows[] = {
        {'TEXT', "application/x-qyntel-TEXT"},
        {'QYNL', "application/x-qyntel-QYNL"},
        {'Flv2', "application/x-qyntel-Flv2"},
        {'hfs ', "application/x-qyntel-x68667320"},  // not all letters and digits
        {0x00000001, "application/x-qyntel-x00000001"},
        // Picture forms other programs read go by their standard names.
        {'svg ', "image/svg+xml"},
        {'PDF ', "application/pdf"},
        {'MooV', "video/quicktime"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MimeTypeForFlavor(r.type), r.mime);
        OSType back = 0;
        // ASSERT rather than EXPECT: after a refused name there is no converted type worth
        // comparing.
        ASSERT_TRUE(FlavorFromMimeType(r.mime, back)) << r.mime;
        EXPECT_EQ(back, r.type);
    }
    // Near misses of the private form: no type at all, three characters instead of four, a hyphen
    // inside the type, and a hex form whose last character is no hex digit. The plain text type is
    // refused too, as it names no flavour here.
    for (const char* junk : {"text/plain", "application/x-qyntel-", "application/x-qyntel-TEX",
                             "application/x-qyntel-T-XT", "application/x-qyntel-x1234567Z"}) {
        OSType ignored;
        EXPECT_FALSE(FlavorFromMimeType(junk, ignored)) << junk;
    }
}

TEST_F(QtClipboardTest, FlavorsRoundTripInProcessAndTextReachesOtherPrograms)
{
    // Without a fourth argument SetData starts the scrap afresh, while false keeps what is there.
    // That is why 'QYNL' below joins the text, and why 'Objs' further down drives both out.
    UScrap::SetData('TEXT', "one\rtwo", 7);
    UInt32 listAddress = 0x12345678;
    UScrap::SetData('QYNL', &listAddress, 4, false);  // added beside the text
    EXPECT_EQ(ScrapData('TEXT'), "one\rtwo");
    // Compared as the four raw bytes in memory, so the check holds whatever the machine's byte
    // order.
    EXPECT_EQ(ScrapData('QYNL'), std::string(reinterpret_cast<char*>(&listAddress), 4));
    EXPECT_TRUE(UScrap::HasData('QYNL'));
    // Other programs get UTF-8 text with their line ends.
    EXPECT_EQ(QtClipboardPlainTextUTF8(), "one\ntwo");
    // A reset replaces every flavour.
    UScrap::SetData('Objs', "x", 1);
    EXPECT_FALSE(UScrap::HasData('TEXT'));
    SInt32 result = 0;
    ScrapData('QYNL', &result);
    EXPECT_EQ(result, scrapFlavorNotFoundErr);
}

TEST_F(QtClipboardTest, DataOfAnotherProcessIsRefusedExceptTextAndPictures)
{
    // Four bytes shaped like an address. All are below 0x80, so the 'TEXT' row gets them back
    // unchanged even though text passes through a conversion.
    const std::string address("\x78\x56\x34\x12", 4);
    struct Row {
        OSType type;
        std::string mark;  // "" no mark at all; "own": this process's
        bool accepted;
    } rows[] = {
        {'QYNL', "4242:00000000deadbeef", false},
        {'QYNL', "", false},
        {'Objs', "4242:00000000deadbeef", false},
        {'QYNL', "own", true},
        {'TEXT', "4242:00000000deadbeef", true},
        {'PICT', "4242:00000000deadbeef", true},
    };
    for (const Row& r : rows) {
        // The table can't hold this run's mark, since it is known only at run time; the word "own"
        // is swapped for it here.
        QtClipboardPutAsOtherProcess(r.type, address, r.mark == "own" ? QyProcessOriginMark() : r.mark);
        // HasData and GetData must agree: a refused flavour has to look absent to both, or a
        // caller that asks first would then fail on the read.
        EXPECT_EQ(UScrap::HasData(r.type), r.accepted) << r.mark;
        SInt32 result = 0;
        std::string got = ScrapData(r.type, &result);
        if (r.accepted) EXPECT_EQ(got, address);
        else EXPECT_EQ(result, scrapFlavorNotFoundErr);
    }
    // The mark is this run's own: a process with the same pid but another
    // token is a stranger.
    std::string mark = QyProcessOriginMark();
    // The mark is the process id in decimal, a colon, then the run's token. Keeping everything up
    // to and including the colon and adding sixteen zeros makes a mark that differs in the token
    // alone.
    EXPECT_EQ(mark.substr(0, mark.find(':')), std::to_string(::getpid()));
    std::string sameProcessOtherRun = mark.substr(0, mark.find(':') + 1) + "0000000000000000";
    QtClipboardPutAsOtherProcess('QYNL', address, sameProcessOtherRun);
    EXPECT_FALSE(UScrap::HasData('QYNL'));
}

TEST_F(QtClipboardTest, PlainTextOfOtherProgramsBecomesMacRomanText)
{
    // 0x8E is e-acute in Mac Roman and C3 A9 is the same letter in UTF-8, so the text is converted
    // on the way out and back again on the read, together with CR and LF.
    QtClipboardPutAsOtherProcess('TEXT', "Caf\x8E\rline", "");
    // The clipboard text other programs see is UTF-8 with LF.
    EXPECT_EQ(QtClipboardPlainTextUTF8(), "Caf\xC3\xA9\nline");
    EXPECT_EQ(ScrapData('TEXT'), "Caf\x8E\rline");
}

TEST_F(QtClipboardTest, PicturesAreAlsoOfferedAsImages)
{
    GWorldPtr world = nullptr;
    // A Rect lists top, left, bottom, right, so this one is 30 high and 40 wide.
    Rect bounds = {0, 0, 30, 40};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    // The picture records what is drawn in the current port, so the offscreen world must be set
    // before OpenCPicture. The saved port goes back before the world is disposed, or the current
    // port would be left pointing at freed memory.
    SetGWorld(world, nullptr);
    OpenCPicParams params{bounds, 0x00480000, 0x00480000, -2, 0, 0};
    PicHandle pic = OpenCPicture(&params);
    // Smaller than the picture's frame on purpose: 25 by 15 is painted, yet the image must come
    // out 40 by 30, from the frame and not from the drawing.
    Rect r = {5, 5, 20, 30};
    PaintRect(&r);
    ClosePicture();
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);

    UScrap::SetData('PICT', reinterpret_cast<Handle>(pic));
    SInt32 w = 0, h = 0;
    EXPECT_TRUE(QtClipboardHasImage(&w, &h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    // The test still owns the picture after SetData: it measures the handle here and then frees it
    // itself.
    EXPECT_EQ(ScrapData('PICT').size(), static_cast<size_t>(GetHandleSize(reinterpret_cast<Handle>(pic))));
    KillPicture(pic);
    // Bytes that are no picture are kept, but no image is made of them.
    UScrap::SetData('PICT', "junk", 4);
    EXPECT_FALSE(QtClipboardHasImage());
    EXPECT_EQ(ScrapData('PICT'), "junk");
}

// --- drags -------------------------------------------------------------------------------

TEST(DragManager, ItemsFlavorsAndTheirErrors)
{
    // Item references such as 7 and 9 are the caller's own numbers, and adding a flavour under a
    // new one creates the item. Indexes, by contrast, run from 1 in order of adding, so index 2
    // gives reference 9, and 0 and 3 are out of range.
    DragRef drag = nullptr;
    ASSERT_EQ(NewDrag(&drag), noErr);
    EXPECT_EQ(AddDragItemFlavor(drag, 7, 'TEXT', "hello", 5, 0), noErr);
    // Null data is fine with size 0, which declares a flavour without its bytes. The same null
    // with size 3 is refused below.
    EXPECT_EQ(AddDragItemFlavor(drag, 7, 'Flv2', nullptr, 0, flavorSenderOnly), noErr);
    EXPECT_EQ(AddDragItemFlavor(drag, 9, 'TEXT', "x", 1, 0), noErr);
    EXPECT_EQ(AddDragItemFlavor(drag, 7, 'TEXT', "again", 5, 0), duplicateFlavorErr);
    EXPECT_EQ(AddDragItemFlavor(drag, 7, 'Bad ', nullptr, 3, 0), paramErr);
    UInt16 count = 0;
    EXPECT_EQ(CountDragItems(drag, &count), noErr);
    EXPECT_EQ(count, 2);
    ItemReference item = 0;
    EXPECT_EQ(GetDragItemReferenceNumber(drag, 2, &item), noErr);
    EXPECT_EQ(item, 9u);
    EXPECT_EQ(GetDragItemReferenceNumber(drag, 3, &item), badDragItemErr);
    EXPECT_EQ(GetDragItemReferenceNumber(drag, 0, &item), badDragItemErr);
    EXPECT_EQ(CountDragItemFlavors(drag, 7, &count), noErr);
    // 'TEXT' and 'Flv2'; the refused duplicate and the refused 'Bad ' left nothing behind.
    EXPECT_EQ(count, 2);
    FlavorFlags flags = 0;
    EXPECT_EQ(GetFlavorFlags(drag, 7, 'Flv2', &flags), noErr);
    EXPECT_EQ(flags, flavorSenderOnly);

    // Reads: whole, from an offset, clipped to the data, and the errors.
    struct Row {
        // The size is the room offered on the way in and the bytes copied on the way out. Asking
        // for 100 from offset 1 of the five bytes gives 4, "ello"; offset 6 lies beyond the data
        // and is an error.
        ItemReference item;
        FlavorType type;
        Size size;
        UInt32 offset;
        OSErr err;
        const char* data;
    } rows[] = {
        {7, 'TEXT', 5, 0, noErr, "hello"},
        {7, 'TEXT', 3, 2, noErr, "llo"},
        {7, 'TEXT', 100, 1, noErr, "ello"},
        {7, 'TEXT', 4, 6, cantGetFlavorErr, ""},
        {7, 'PICT', 4, 0, badDragFlavorErr, ""},
        {8, 'TEXT', 4, 0, badDragItemErr, ""},
    };
    for (const Row& r : rows) {
        char buffer[128] = {};
        Size size = r.size;
        EXPECT_EQ(GetFlavorData(drag, r.item, r.type, buffer, &size, r.offset), r.err) << r.data;
        if (r.err == noErr) {
            EXPECT_EQ(std::string(buffer, static_cast<size_t>(size)), r.data);
        }
    }
    Size size = 0;
    EXPECT_EQ(GetFlavorDataSize(drag, 7, 'TEXT', &size), noErr);
    EXPECT_EQ(size, 5);
    // Writes one byte at offset 0 and leaves the rest, so "hello" turns into "Jello" and stays
    // five long.
    EXPECT_EQ(SetDragItemFlavorData(drag, 7, 'TEXT', "J", 1, 0), noErr);
    char buffer[8] = {};
    size = 8;
    GetFlavorData(drag, 7, 'TEXT', buffer, &size, 0);
    EXPECT_EQ(std::string(buffer, 5), "Jello");

    EXPECT_EQ(DisposeDrag(drag), noErr);
    // A disposed drag is refused, not read.
    EXPECT_EQ(CountDragItems(drag, &count), badDragRefErr);
    size = 4;
    EXPECT_EQ(GetFlavorData(drag, 7, 'TEXT', buffer, &size, 0), badDragRefErr);
    EXPECT_EQ(DisposeDrag(drag), badDragRefErr);
}

TEST(DragManager, CarriedDragsFromOtherProcessesKeepOnlyText)
{
    DragRef drag = nullptr;
    NewDrag(&drag);
    void* node = &drag;  // an address, as the outline's flavours carry
    AddDragItemFlavor(drag, 1, 'Flv2', &node, sizeof node, 0);
    AddDragItemFlavor(drag, 1, 'TEXT', "Lymphocytes", 11, 0);
    AddDragItemFlavor(drag, 1, 'Priv', "p", 1, flavorSenderOnly);
    SCarriedDrag carried;
    CarryDrag(drag, carried);
    ASSERT_EQ(carried.flavors.size(), 2u);  // the sender-only flavour stays home
    EXPECT_EQ(carried.plainTextUTF8, "Lymphocytes");
    EXPECT_EQ(carried.originMark, QyProcessOriginMark());

    // Our own mark and a live drag: the drag itself, addresses and all.
    Boolean isNew = true;
    // The serial finds the live drag and the mark proves it is ours. With isNew false the result
    // is the sender's own drag, so it must not be disposed as a received copy would be.
    EXPECT_EQ(ReceiveCarriedDrag(carried, isNew), drag);
    EXPECT_FALSE(isNew);

    struct Row {
        const char* why;
        std::string mark;
        UInt64 serial;
    } rows[] = {
        {"another process", "4242:00000000deadbeef", carried.dragSerial},
        {"no mark", "", carried.dragSerial},
        {"our mark, a drag that is gone", QyProcessOriginMark(), carried.dragSerial + 1000},
    };
    for (const Row& r : rows) {
        SCarriedDrag foreign = carried;
        foreign.originMark = r.mark;
        foreign.dragSerial = r.serial;
        DragRef received = ReceiveCarriedDrag(foreign, isNew);
        // Must stop here if the drag isn't new: the DisposeDrag at the end of the loop would
        // otherwise destroy the sender's drag, which the later rows still rely on.
        ASSERT_TRUE(isNew) << r.why;
        UInt16 flavors = 0;
        CountDragItemFlavors(received, 1, &flavors);
        // Just the text is left. The carried 'Flv2' holds an address that means nothing outside
        // the process and drag it came from.
        EXPECT_EQ(flavors, 1) << r.why;
        Size size = 0;
        EXPECT_EQ(GetFlavorDataSize(received, 1, 'Flv2', &size), badDragFlavorErr) << r.why;
        EXPECT_EQ(GetFlavorDataSize(received, 1, 'TEXT', &size), noErr) << r.why;
        DragAttributes attrs = 1;
        GetDragAttributes(received, &attrs);
        EXPECT_EQ(attrs & kDragInsideSenderApplication, 0u) << r.why;
        DisposeDrag(received);
    }
    // Text only from a program of another kind.
    SCarriedDrag text;
    // No mark, serial or flavours, just UTF-8 text. It arrives as item 1 with a 'TEXT' flavour in
    // Mac Roman, five bytes becoming four.
    text.plainTextUTF8 = "Caf\xC3\xA9";
    DragRef received = ReceiveCarriedDrag(text, isNew);
    char buffer[8] = {};
    Size size = 8;
    ASSERT_EQ(GetFlavorData(received, 1, 'TEXT', buffer, &size, 0), noErr);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(size)), "Caf\x8E");
    DisposeDrag(received);
    DisposeDrag(drag);
}

namespace {

// A pane that takes drags of 'Flv2' items and keeps what it received.
struct DropPane : LDragAndDrop {
    DropPane(LWindow* inWindow, LPane* inPane) : LDragAndDrop(WindowPtrOf(inWindow), inPane) {}
    // Asks for the flags alone: an error means the item lacks the flavour, and no data has to be
    // copied to find out.
    Boolean ItemIsAcceptable(DragReference inDrag, ItemReference inItem) override
    {
        FlavorFlags flags;
        return GetFlavorFlags(inDrag, inItem, 'Flv2', &flags) == noErr;
    }
    void EnterDropArea(DragReference inDrag, Boolean inLeft) override
    {
        ++entered;
        LDragAndDrop::EnterDropArea(inDrag, inLeft);
        // Read after the base class has had its turn, and kept once true, because the hilite is
        // gone again by the time DoDrag returns.
        wasHilited = wasHilited || IsHilited();
    }
    void ReceiveDragItem(DragReference inDrag, DragAttributes inAttrs, ItemReference inItem, Rect&) override
    {
        // Stays null if the read fails, so a lost address shows up in the received list instead of
        // passing unnoticed.
        void* p = nullptr;
        Size size = sizeof p;
        GetFlavorData(inDrag, inItem, 'Flv2', &p, &size, 0);
        received.push_back(p);
        attributes = inAttrs;
    }
    std::vector<void*> received;
    DragAttributes attributes = 0;
    int entered = 0;
    bool wasHilited = false;
};

class DragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window text names its classes by code, so they have to be registered before it is
        // read.
        URegistrar::RegisterFrameworkClasses();
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' title=\"Drops\" bounds=100,50,300,200 {\n"
            "  'view' id='Left' frame=0,0,150,200 { }\n"
            "  'view' id='Rght' frame=150,0,150,200 { }\n"
            "}\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mLeft = mWindow->FindPaneByID('Left');
        mRight = mWindow->FindPaneByID('Rght');
    }
    void TearDown() override
    {
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
    }
    // The middle of the pane's frame in global coordinates, as mouse events and drop points need.
    // A frame from 0 to 150 across gives 75 before the move to global.
    static Point Centre(LPane* inPane)
    {
        Rect frame;
        inPane->CalcPortFrameRect(frame);
        Point p = {static_cast<SInt16>((frame.top + frame.bottom) / 2), static_cast<SInt16>((frame.left + frame.right) / 2)};
        inPane->PortToGlobalPoint(p);
        return p;
    }
    EventRecord ClickAt(LPane* inPane)
    {
        EventRecord e{};
        e.what = mouseDown;
        e.where = Centre(inPane);
        e.modifiers = optionKey;
        return e;
    }
    LWindow* mWindow = nullptr;
    LPane* mLeft = nullptr;
    LPane* mRight = nullptr;
};

}  // namespace

TEST_F(DragTest, ItemsTravelToTheDropAreaWithTheirAddresses)
{
    DropPane area(mWindow, mRight);
    int node = 0;
    void* nodeAddress = &node;
    Rect itemRect = {10, 10, 30, 100};
    LDragTask task(ClickAt(mLeft), itemRect, 1, 'Flv2', &nodeAddress, sizeof nodeAddress, 0);
    // Queued first, because DoDrag runs the whole drag, drop included, before it returns.
    TheDragTrackerDouble().drops.Push(Centre(mRight));
    EXPECT_EQ(task.DoDrag(), noErr);
    ASSERT_EQ(area.received.size(), 1u);
    EXPECT_EQ(area.received[0], nodeAddress);
    EXPECT_TRUE(area.attributes & kDragInsideSenderWindow);
    EXPECT_TRUE(area.attributes & kDragInsideSenderApplication);
    EXPECT_TRUE(area.wasHilited);
    EXPECT_FALSE(area.IsHilited());  // taken away when the drop is over
    SInt16 mods = 0;
    GetDragModifiers(task.GetDragReference(), &mods, nullptr, nullptr);
    // The option key came in with the mouse-down that ClickAt made, so the drag takes its
    // modifiers from that event.
    EXPECT_EQ(mods, optionKey);
    EXPECT_TRUE(CheckIfViewIsAlsoSender(task.GetDragReference()));
    // The outline holds the item's frame, moved to global coordinates.
    Rect box;
    GetRegionBounds(task.GetDragRegion(), &box);
    Point topLeft = {10, 10};
    mWindow->PortToGlobalPoint(topLeft);
    EXPECT_EQ(box.left, topLeft.h);
    EXPECT_EQ(box.top, topLeft.v);
    // From the item rectangle's left 10 to its right 100.
    EXPECT_EQ(box.right - box.left, 90);
}

// Items are numbered in 16 bits: a drop of 65,535 items takes each one,
// and a drag of more is counted as its first 65,535, not wrapped round.
TEST_F(DragTest, DropsOfTheMostItemsSixteenBitsNumberAreTakenWhole)
{
    // 65,535 is the largest 16-bit count. 66,000 wrapped round would be 464, which the count check
    // would catch.
    for (const UInt32 items : {65535u, 66000u}) {
        SCOPED_TRACE(items);
        DropPane area(mWindow, mRight);
        DragRef drag = nullptr;
        ASSERT_EQ(NewDrag(&drag), noErr);
        for (UInt32 i = 1; i <= items; ++i) {
            // The item's own number dressed as an address. It is compared and not followed, so the
            // first and last received tell which items came through.
            void* address = reinterpret_cast<void*>(uintptr_t(i));
            ASSERT_EQ(AddDragItemFlavor(drag, i, 'Flv2', &address, sizeof address, 0), noErr);
        }
        UInt16 count = 0;
        EXPECT_EQ(CountDragItems(drag, &count), noErr);
        EXPECT_EQ(count, 65535);
        // Called directly, without a tracker, since the numbering of items is what counts here.
        area.DoDragReceive(drag);
        ASSERT_EQ(area.received.size(), 65535u);
        EXPECT_EQ(area.received.front(), reinterpret_cast<void*>(uintptr_t(1)));
        EXPECT_EQ(area.received.back(), reinterpret_cast<void*>(uintptr_t(65535)));
        EXPECT_EQ(DisposeDrag(drag), noErr);
    }
}

TEST_F(DragTest, DropsOutsideAreasOrOfUnwantedItemsAreNotTaken)
{
    DropPane area(mWindow, mRight);
    struct Row {
        const char* why;
        FlavorType flavor;
        bool onArea;
    } rows[] = {
        {"dropped beside the area", 'Flv2', false},
        {"an item the area does not take", 'Flv3', true},
    };
    for (const Row& r : rows) {
        int node = 0;
        void* p = &node;
        Rect itemRect = {0, 0, 10, 10};
        LDragTask task(ClickAt(mLeft), itemRect, 1, r.flavor, &p, sizeof p, 0);
        TheDragTrackerDouble().drops.Push(Centre(r.onArea ? mRight : mLeft));
        // A drop nobody takes ends like a cancelled drag, whether the place or the flavour was
        // wrong.
        EXPECT_EQ(task.DoDrag(), userCanceledErr) << r.why;
        EXPECT_FALSE(area.wasHilited) << r.why;
    }
    EXPECT_TRUE(area.received.empty());
    // Without a tracker that carries it nobody gets the drag.
    DragTrackerService::Install(nullptr);
    int node = 0;
    void* p = &node;
    Rect itemRect = {0, 0, 10, 10};
    LDragTask task(ClickAt(mLeft), itemRect, 1, 'Flv2', &p, sizeof p, 0);
    EXPECT_EQ(task.DoDrag(), userCanceledErr);
    // Back to the double, since the service outlives this test and later drags would find no
    // tracker.
    DragTrackerService::Install(&TheDragTrackerDouble());
    EXPECT_TRUE(area.received.empty());
}
