/*
 * Checks that picture items survive being written to a binary stream or an XML element and read
 * back, and that damaged input is refused. Binary tests spell out a record with Be, compare it
 * with the bytes from Written, and hand it to Read, which runs PicItem::StreamFrom. XML tests
 * mostly pass the element through Reparse first, so that it has been real text before
 * PicItem::StreamFromXML sees it. The fixture installs the service doubles and empties the
 * failed-check reports before each test, because one test requires that list to stay empty.
 */
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using pictest::World;

namespace {

// Big-endian record bytes.
struct Be {
    // The appenders return *this so that a record can be written as one chain in field order. W
    // and L split from the high byte down: W(0x1234) appends 0x12, then 0x34.
    std::vector<UInt8> b;
    Be& B(UInt8 x) { b.push_back(x); return *this; }
    Be& W(UInt16 x) { return B(UInt8(x >> 8)).B(UInt8(x)); }
    Be& L(UInt32 x) { return W(UInt16(x >> 16)).W(UInt16(x)); }
    // Eight bytes in the order top, left, bottom, right. A negative coordinate converts to its
    // 16-bit two's complement form.
    Be& R(SInt16 t, SInt16 l, SInt16 bo, SInt16 r) { return W(t).W(l).W(bo).W(r); }
    Be& Add(const std::vector<UInt8>& more) { b.insert(b.end(), more.begin(), more.end()); return *this; }
};

std::vector<UInt8> BytesOf(Handle h)
{
    // A null handle and a handle of size 0 both give an empty vector, so a test that must tell
    // them apart has to look at the handle itself.
    if (h == nullptr) return {};
    const UInt8* p = reinterpret_cast<const UInt8*>(*h);
    return std::vector<UInt8>(p, p + GetHandleSize(h));
}

Handle PicHandleOf(const std::vector<UInt8>& bytes)
{
    Handle h = nullptr;
    // A failed allocation is reported but does not stop the test; the caller then gets whatever is
    // left in h, which starts out null.
    EXPECT_EQ(PtrToHand(bytes.data(), &h, static_cast<Size>(bytes.size())), noErr);
    return h;
}

std::vector<UInt8> Written(PicItem& item)
{
    LHandleStream out;
    item.StreamTo(out);
    // The bytes are copied out while the stream is still in scope, so the result does not depend
    // on the stream's handle.
    return BytesOf(out.GetDataHandle());
}

std::unique_ptr<PicItem> Read(const std::vector<UInt8>& bytes)
{
    LHandleStream in(PicHandleOf(bytes));
    // StreamFrom picks the class from the type code at the front of the bytes, so callers cast the
    // result to what they expect. Exceptions pass straight through, which the damaged-data test
    // relies on.
    return std::unique_ptr<PicItem>(PicItem::StreamFrom(in));
}

// A recorded picture: a painted rectangle and an oval at (0, 0, 20, 30).
Pic* MakePic(const char* title = "pic")
{
    auto* pic = new Pic(title);
    Rect r{0, 0, 20, 30};
    // The scope ends after the return value is taken, so the caller receives a picture that is
    // already closed, and must delete it.
    StPicOpen open(pic, r);
    Rect a{2, 2, 10, 12}, o{5, 10, 18, 28};
    sPicGraph.PaintRect(&a);
    sPicGraph.FrameOval(&o);
    return pic;
}

// The element written as XML text and read back, as documents carry it.
std::unique_ptr<SXMLElement> Reparse(SXMLElement* e)
{
    SString text;
    e->StreamTo(text);
    auto out = std::make_unique<SXMLElement>();
    // A parse failure does not end the test, so the text is printed with it to explain the
    // mismatches that follow. The caller keeps ownership of e; the result is a separate tree.
    EXPECT_TRUE(out->StreamFrom(text)) << std::string(text.Data(), text.Length());
    return out;
}

std::vector<UInt8> PictureBytes(Pic& pic) { return BytesOf(reinterpret_cast<Handle>(pic.GetPicHandle())); }

class PicStreamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // The double is shared between tests, so reports left by an earlier one would otherwise
        // count against this one.
        TheFailedCheckDouble().reports.clear();
    }
    World fWorld{64, 64};
};

}  // namespace

// --- binary records ------------------------------------------------------------------------

TEST_F(PicStreamsTest, PicRecordIsTypePlaceLengthAndTheBytes)
{
    std::vector<UInt8> data(1000);
    // The values wrap at 256, so i = 37 gives 259 - 256 = 3. Neighbouring bytes differ by 7, which
    // makes a shifted or dropped byte show up in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = UInt8(i * 7);
    const std::vector<UInt8> record = Be().L('Pic ').R(10, 20, 110, 220).L(1000).Add(data).b;
    // 4 bytes of type, 8 of list rectangle, 4 of length and 1000 of data make 1016.
    ASSERT_EQ(record.size(), 1016u);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "Pic ");
    std::unique_ptr<PicItem> item = Read(record);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetType(), OSType('Pic '));
    EXPECT_TRUE(item->GetListRect() == (Rect{10, 20, 110, 220}));
    EXPECT_EQ(PictureBytes(static_cast<Pic&>(*item)), data);
    EXPECT_EQ(Written(*item), record);
}

// A length of -1, written as 0xFFFFFFFF, marks a Pic that has no picture, and no bytes follow it.
// Reading it must give a null handle again, not an empty one.
TEST_F(PicStreamsTest, PicWithoutPictureWritesMinusOne)
{
    Pic empty(nullptr);
    const std::vector<UInt8> record = Be().L('Pic ').R(0, 0, 0, 0).L(0xFFFFFFFF).b;
    EXPECT_EQ(Written(empty), record);
    std::unique_ptr<PicItem> back = Read(record);
    EXPECT_EQ(static_cast<Pic&>(*back).GetPicHandle(), nullptr);
    EXPECT_EQ(back->GetSize(), 0);
}

TEST_F(PicStreamsTest, EmptyListBodyInAHandle)
{
    PicList list(Rect{0, 0, 500, 500}, nullptr);
    Handle h = list.ConvertToHandle();
    // The handle holds just the list's body: tiled flag, grouped flag, tile rectangle and item
    // count, 1 + 1 + 8 + 4 = 14 bytes. The type code and list rectangle that start a streamed item
    // are absent.
    EXPECT_EQ(BytesOf(h), (Be().B(1).B(0).R(0, 0, 500, 500).L(0).b));
    PicList back(h);   // the handle stays ours
    EXPECT_EQ(back.GetCount(), 0u);
    EXPECT_TRUE(back.IsTiled());
    EXPECT_FALSE(back.IsGrouped());
    EXPECT_TRUE(back.TileSize() == (Rect{0, 0, 500, 500}));
    EXPECT_EQ(GetHandleSize(h), 14);
    DisposeHandle(h);

    // A body cut short: reading throws, the items read are freed once, and
    // the handle is still the caller's.
    PicList one(Rect{0, 0, 50, 50}, nullptr);
    // An index of 0x7FFFFFFF lies beyond any position in the list, so the item goes to the end.
    one.AddPic(MakePic(), Rect{0, 0, 20, 30}, 0x7FFFFFFF);
    one.AddPic(MakePic(), Rect{0, 0, 20, 30}, 0x7FFFFFFF);
    Handle body = one.ConvertToHandle();
    // Losing the last 5 bytes damages the second item only, so the first has already been read
    // when the constructor throws and must be freed on the way out.
    const Size cut = GetHandleSize(body) - 5;
    SetHandleSize(body, cut);
    EXPECT_THROW(PicList partial(body), LException);
    EXPECT_EQ(GetHandleSize(body), cut);
    DisposeHandle(body);
}

TEST_F(PicStreamsTest, NestedListsRoundTrip)
{
    auto inner = std::make_unique<PicList>(Rect{0, 0, 40, 60}, nullptr);
    inner->AddPic(MakePic("a"), Rect{1, 2, 21, 32}, 0x7FFFFFFF);
    inner->SetGrouped(true);
    PicList outer(Rect{0, 0, 100, 200}, nullptr);
    outer.AddPic(MakePic("b"), Rect{5, 6, 25, 36}, 0x7FFFFFFF);
    outer.AddPic(inner.release(), Rect{50, 60, 90, 120}, 0x7FFFFFFF);
    // This must follow the AddPic calls: it frames the items from the origin, so the tile becomes
    // (0, 0, 90, 120) in place of (0, 0, 100, 200). The grouped flag is set on the inner list
    // alone, to show that the two lists keep separate state.
    outer.SetListTiled(false);
    outer.SetListRect(Rect{3, 4, 5, 6});

    const std::vector<UInt8> bytes = Written(outer);
    std::unique_ptr<PicItem> item = Read(bytes);
    auto& back = static_cast<PicList&>(*item);
    EXPECT_EQ(back.GetType(), OSType('PLst'));
    EXPECT_TRUE(back.GetListRect() == (Rect{3, 4, 5, 6}));
    EXPECT_FALSE(back.IsTiled());
    EXPECT_FALSE(back.IsGrouped());
    EXPECT_TRUE(back.TileSize() == outer.TileSize());
    ASSERT_EQ(back.GetCount(), 2u);
    EXPECT_TRUE(back.GetItem(1)->GetListRect() == (Rect{5, 6, 25, 36}));
    EXPECT_EQ(PictureBytes(static_cast<Pic&>(*back.GetItem(1))), PictureBytes(static_cast<Pic&>(*outer.GetItem(1))));
    auto& innerBack = static_cast<PicList&>(*back.GetItem(2));
    EXPECT_TRUE(innerBack.GetListRect() == (Rect{50, 60, 90, 120}));
    EXPECT_TRUE(innerBack.IsGrouped());
    EXPECT_TRUE(innerBack.TileSize() == (Rect{0, 0, 40, 60}));
    ASSERT_EQ(innerBack.GetCount(), 1u);
    EXPECT_TRUE(innerBack.GetItem(1)->GetListRect() == (Rect{1, 2, 21, 32}));
    // Written again: the same bytes.
    EXPECT_EQ(Written(back), bytes);
}

// An unknown item type, alone, inside a list or as a bitmap's picture, is
// damaged data: a read error, never a failed check.
TEST_F(PicStreamsTest, UnknownTypesAreReadErrorsAndStreamsCutShortThrow)
{
    const std::vector<UInt8> unknown = Be().L('Xyz ').R(0, 0, 0, 0).L(0).b;
    // In order: an unknown type by itself, a zero type with nothing after its rectangle, a list
    // announcing one item of unknown type, and a bitmap whose embedded record has an unknown type.
    const std::vector<std::vector<UInt8>> damaged = {
        unknown,
        Be().L(0).R(0, 0, 0, 0).b,
        Be().L('PLst').R(0, 0, 0, 0).B(1).B(0).R(0, 0, 9, 9).L(1).Add(unknown).b,
        Be().L('BMap').R(0, 0, 0, 0).W(32).R(0, 0, 4, 4).W(0).W(0).W(0).W(0xFFFF).W(0xFFFF).W(0xFFFF).Add(unknown).b,
    };
    for (const auto& r : damaged) {
        try {
            Read(r);
            ADD_FAILURE() << "read without an error";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
    }
    // A failed check could also surface as an LException, so the error code is backed up by
    // requiring that no check was reported.
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());

    const std::vector<std::vector<UInt8>> shortRecords = {
        Be().L('Pic ').R(0, 0, 0, 0).L(10).B(1).B(2).b,               // picture cut short
        Be().L('Pic ').W(0).W(0).b,                                    // list rectangle cut short
        Be().L('PLst').R(0, 0, 0, 0).B(1).B(0).R(0, 0, 9, 9).L(2).b,   // items missing
    };
    // Here the kind of error is left open: running out of bytes need only raise some LException,
    // whichever field was being read.
    for (const auto& r : shortRecords) EXPECT_THROW(Read(r), LException);
}

TEST_F(PicStreamsTest, BitmapIsStoredAsAPictureAndReadBackAsPixels)
{
    const RGBColor red{0xFFFF, 0, 0};
    PicBitmap bitmap(32, nullptr, &red, "bits");
    // The recording rectangle is 26 - 10 = 16 high and 44 - 20 = 24 wide. The record keeps that
    // size but moves the bounds to (0, 0, 16, 24).
    Rect r{10, 20, 26, 44};
    {
        StPicOpen open(&bitmap, r);
        const RGBColor blue{0, 0, 0xFFFF};
        ::RGBForeColor(&blue);
        Rect dot{2, 3, 6, 9};
        ::PaintRect(&dot);
    }
    const std::vector<UInt8> bytes = Written(bitmap);
    // Depth, bounds, colours, then a 'Pic ' record at (0, 0, 0, 0).
    const std::vector<UInt8> head = Be().L('BMap').R(0, 0, 0, 0).W(32).R(0, 0, 16, 24).W(0).W(0).W(0)
                                        .W(0xFFFF).W(0).W(0).L('Pic ').R(0, 0, 0, 0).b;
    // Fatal on failure, because the next line would otherwise step past the end of bytes.
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + head.size()), head);

    std::unique_ptr<PicItem> item = Read(bytes);
    auto& back = static_cast<PicBitmap&>(*item);
    EXPECT_TRUE(back.BoundingRect(false) == (Rect{0, 0, 16, 24}));
    ASSERT_NE(back.GetBitMap(), nullptr);
    // World takes width before height, while Rect starts with top and left, so 24 by 16 matches
    // the 16 rows and 24 columns of the bitmap.
    World a(24, 16), b(24, 16);
    a.MakeCurrent();
    Rect where{0, 0, 16, 24};
    bitmap.Draw(&where);
    b.MakeCurrent();
    back.Draw(&where);
    EXPECT_EQ(a.Pixels(), b.Pixels());
    // Two blank worlds would also compare equal; this shows that something was drawn.
    EXPECT_GT(b.CountMarked(), 0);
}

// --- XML elements ----------------------------------------------------------------------------

TEST_F(PicStreamsTest, PicElementCarriesSizeAndEncodedBytes)
{
    std::unique_ptr<Pic> pic(MakePic());
    // A rectangle other than the default is needed here, since an item with the default one writes
    // no listRect attribute, as the empty Pic below shows.
    pic->SetListRect(Rect{1, 2, 3, 4});
    std::unique_ptr<SXMLElement> written(pic->StreamToXML());
    std::unique_ptr<SXMLElement> e = Reparse(written.get());
    EXPECT_EQ(std::string(e->GetName().Data(), e->GetName().Length()), "Picture");
    SInt32 size = 0;
    ASSERT_TRUE(e->Get("size", size));
    EXPECT_EQ(size, pic->GetSize());
    Rect listRect{};
    ASSERT_TRUE(e->Get("listRect", listRect));
    EXPECT_TRUE(listRect == (Rect{1, 2, 3, 4}));

    std::unique_ptr<PicItem> back(PicItem::StreamFromXML(e.get()));
    EXPECT_EQ(back->GetType(), OSType('Pic '));
    EXPECT_EQ(PictureBytes(static_cast<Pic&>(*back)), PictureBytes(*pic));
    EXPECT_TRUE(back->GetListRect() == (Rect{1, 2, 3, 4}));

    // Without a picture: size 0, no content, no list rectangle (the default).
    Pic empty(nullptr);
    std::unique_ptr<SXMLElement> noneWritten(empty.StreamToXML());
    std::unique_ptr<SXMLElement> none = Reparse(noneWritten.get());
    EXPECT_TRUE(none->Get("size", size));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(none->PeekContent().Length(), 0);
    EXPECT_FALSE(none->Get("listRect", listRect));
    std::unique_ptr<PicItem> emptyBack(PicItem::StreamFromXML(none.get()));
    EXPECT_EQ(static_cast<Pic&>(*emptyBack).GetPicHandle(), nullptr);
}

TEST_F(PicStreamsTest, ListElementsDefaultsAndForeignChildren)
{
    std::unique_ptr<SXMLElement> bare(new SXMLElement(SString("PictureList"), 0));
    // The reparsed element is a temporary that is gone at the end of this statement, so the item
    // must hold nothing that points into it.
    std::unique_ptr<PicItem> item(PicItem::StreamFromXML(Reparse(bare.get()).get()));
    auto& list = static_cast<PicList&>(*item);
    EXPECT_EQ(list.GetType(), OSType('PLst'));
    EXPECT_TRUE(list.IsTiled());
    EXPECT_FALSE(list.IsGrouped());
    EXPECT_TRUE(list.TileSize() == (Rect{0, 0, 0, 0}));

    // Children of other names are passed over; any other element name reads
    // as a Pic.
    PicList source(Rect{0, 0, 50, 50}, nullptr);
    source.AddPic(MakePic(), Rect{0, 0, 20, 30}, 0x7FFFFFFF);
    std::unique_ptr<SXMLElement> e(source.StreamToXML());
    e->AddElement(new SXMLElement(SString("Comment"), 0));
    e->AddElement(new SXMLElement(SString("Whatever"), 0));
    std::unique_ptr<PicItem> back(PicItem::StreamFromXML(Reparse(e.get()).get()));
    // Three children went in, but just the Picture counts. The fallback to Pic for unknown names
    // applies to the element passed to StreamFromXML, not to a list's children.
    EXPECT_EQ(static_cast<PicList&>(*back).GetCount(), 1u);

    std::unique_ptr<SXMLElement> other(new SXMLElement(SString("Drawing"), 0));
    std::unique_ptr<PicItem> asPic(PicItem::StreamFromXML(other.get()));
    EXPECT_EQ(asPic->GetType(), OSType('Pic '));
    EXPECT_EQ(PicItem::StreamFromXML(nullptr), nullptr);
}

// The element claims 0x7FFFFFF0 bytes but carries the text for four. Allocation has to be bounded
// by the text length, and the result may be longer than the real data, so the test fixes a range
// and the first four bytes.
TEST_F(PicStreamsTest, ForgedSizeCannotAskForMoreThanTheText)
{
    std::unique_ptr<SXMLElement> e(new SXMLElement(SString("Picture"), 0));
    e->Add("size", SInt32(0x7FFFFFF0));
    SString content;
    const UInt8 bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(content.EncodeBinary(bytes, 4));
    e->SetContent(content);
    std::unique_ptr<PicItem> item(PicItem::StreamFromXML(Reparse(e.get()).get()));
    const std::vector<UInt8> got = PictureBytes(static_cast<Pic&>(*item));
    ASSERT_GE(got.size(), 4u);
    EXPECT_LE(got.size(), static_cast<size_t>(content.Length()));
    EXPECT_EQ(std::vector<UInt8>(got.begin(), got.begin() + 4), (std::vector<UInt8>{1, 2, 3, 4}));
}

TEST_F(PicStreamsTest, BitmapElementReadsBackAtTheOrigin)
{
    PicBitmap bitmap(32, nullptr, nullptr, nullptr);
    Rect r{30, 40, 40, 60};
    {
        StPicOpen open(&bitmap, r);
        Rect dot{1, 1, 5, 5};
        ::PaintRect(&dot);
    }
    std::unique_ptr<SXMLElement> written(bitmap.StreamToXML());
    std::unique_ptr<SXMLElement> e = Reparse(written.get());
    EXPECT_EQ(std::string(e->GetName().Data(), e->GetName().Length()), "PictureBitmap");
    std::unique_ptr<PicItem> item(PicItem::StreamFromXML(e.get()));
    // 40 - 30 = 10 rows and 60 - 40 = 20 columns; the position (30, 40) is not kept.
    EXPECT_TRUE(item->BoundingRect(false) == (Rect{0, 0, 10, 20}));
    ASSERT_NE(static_cast<PicBitmap&>(*item).GetBitMap(), nullptr);

    // A frame placed elsewhere still reads back at (0, 0); the child's name
    // is found without regard to case.
    std::unique_ptr<Pic> pic(MakePic());
    std::unique_ptr<SXMLElement> moved(new SXMLElement(SString("PictureBitmap"), 0));
    moved->Add("depth", SInt32(32));
    // 20 rows by 30 columns, the same size as the picture from MakePic but placed away from the
    // origin.
    moved->Add("frame", Rect{30, 40, 50, 70});
    SXMLElement* child = pic->StreamToXML();
    child->SetName(SString("picture"));
    moved->AddElement(child);
    std::unique_ptr<PicItem> placed(PicItem::StreamFromXML(Reparse(moved.get()).get()));
    EXPECT_TRUE(placed->BoundingRect(false) == (Rect{0, 0, 20, 30}));
    ASSERT_NE(static_cast<PicBitmap&>(*placed).GetBitMap(), nullptr);

    // Without a "Picture" child the bitmap stays unopened.
    std::unique_ptr<SXMLElement> bare(new SXMLElement(SString("PictureBitmap"), 0));
    bare->Add("frame", Rect{0, 0, 10, 10});
    std::unique_ptr<PicItem> unopened(PicItem::StreamFromXML(Reparse(bare.get()).get()));
    // A frame alone is not enough to create pixels, so callers must be ready for a null bitmap.
    EXPECT_EQ(static_cast<PicBitmap&>(*unopened).GetBitMap(), nullptr);
}
