/*
 * These tests pin down the exact bytes that swappable arrays put on a stream, and show that
 * reading those bytes restores the items. A typical case fills an array in host order, writes it
 * to a handle stream, compares the bytes with a literal list, rewinds the stream and reads it into
 * a second array. LArray kinds write one length-prefixed block, TSArray kinds write an item count
 * and a byte size before the items, and DerivedParameterArray writes an item block followed by a
 * block of offsets. The literals containing little-endian data assume a little-endian host.
 */
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "Source/Data/Parameters/DerivedParameterArray.h"

#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "Source/Data/Parameters/DerivedParameterCommon.h"
#include "Tests/SClass/ListsAndIterators/ArrayTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A handle stream with the system's stream mix-in, for the writers that take
// an SCommonStreamIO.

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives the value's bytes as they lie in memory, in host order and with padding. Callers that need
// a big-endian 32-bit number pass it through __builtin_bswap32 first.
template <class T>
Bytes RawBytes(const T& value)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&value);
    return Bytes(p, p + sizeof(T));
}

// Indices count from 1. A failed fetch is recorded by EXPECT_TRUE but does not stop the test, so
// the item returned then need not hold meaningful data.
template <class T>
T ItemAt(const LArray& a, ArrayIndexT i)
{
    T item;
    EXPECT_TRUE(a.FetchItemAt(i, &item));
    return item;
}

} // namespace

TEST(SwappableArrayTest, SInt32ItemsAreWrittenBigEndianAndLeftUnchanged)
{
    SwappableSInt32Array a;
    for (SInt32 v : {1, -2})
        a.AddItem(&v);
    // The first four bytes are the length of the data, 8, for two 4-byte items. Then come 1 and
    // -2, the latter as FF FF FF FE.
    const Bytes expected = {0, 0, 0, 8, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE};

    CommonHandleStream common;
    // The cast selects the SCommonStreamIO form of WriteSelf. The plain handle stream below takes
    // the other route, and both must give the same bytes.
    a.WriteSelf(static_cast<SCommonStreamIO&>(common));
    EXPECT_EQ(WrittenBytes(common), expected);
    LHandleStream plain;
    a.WriteSelf(plain);
    EXPECT_EQ(WrittenBytes(plain), expected);
    // The array must still hold host-order values after two writes. If a write left its items
    // swapped, 1 would read back as 0x01000000.
    EXPECT_EQ(ItemAt<SInt32>(a, 1), 1);
    EXPECT_EQ(ItemAt<SInt32>(a, 2), -2);

    SwappableSInt32Array b;
    // Writing leaves the marker behind the data, so the stream has to be rewound before it is
    // read.
    plain.SetMarker(0, streamFrom_Start);
    b.ReadSelf(plain);
    ASSERT_EQ(b.GetCount(), 2u);
    EXPECT_EQ(ItemAt<SInt32>(b, 2), -2);
}

TEST(SwappableArrayTest, EmptyArrayIsAnAbsentBlock)
{
    SwappableColorLArray a;
    LHandleStream s;
    a.WriteSelf(s);
    // An empty array is written as the length FF FF FF FF with nothing after it, not as a length
    // of 0.
    EXPECT_EQ(WrittenBytes(s), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));

    SwappableColorLArray b;
    RGBColor c = {1, 2, 3};
    // The target starts with one item, so the count of 0 below shows that reading an absent block
    // empties the array and does not merely add nothing.
    b.AddItem(&c);
    s.SetMarker(0, streamFrom_Start);
    b.ReadSelf(s);
    EXPECT_EQ(b.GetCount(), 0u);
}

TEST(SwappableArrayTest, ReadingIgnoresTrailingBytes)
{
    LHandleStream s;
    // The block length is 14 and a colour takes 6 bytes, so 14 / 6 gives two whole items. The last
    // two bytes, AA BB, belong to the block but form no item and are dropped.
    FillStream(s, {0, 0, 0, 14, 0x12, 0x34, 0, 1, 0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0, 0xAA, 0xBB});
    SwappableColorLArray a;
    a.ReadSelf(s);
    ASSERT_EQ(a.GetCount(), 2u);
    EXPECT_EQ(ItemAt<RGBColor>(a, 1), (RGBColor{0x1234, 1, 0xFFFF}));
    EXPECT_EQ(ItemAt<RGBColor>(a, 2), (RGBColor{0, 0, 0x8000}));
}

TEST(SwappableArrayTest, RecordRulesSwapOnlyTheirFields)
{
    {
        SwappableLeafDivArray a;
        // Four 4-byte fields make a 16-byte record. The value 0x0200 is written as 00 00 02 00,
        // which shows that a field is reversed as a whole.
        LeafDivision d = {1, 0x0200, 3, -1};
        a.AddItem(&d);
        LHandleStream s;
        a.WriteSelf(s);
        EXPECT_EQ(WrittenBytes(s), (Bytes{0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    {
        SwappableTraitsArray a;
        TextTraitsRecord t;
        // Clearing the whole record also sets any padding and the unused part of fontName, which
        // the memcmp after the round trip compares too.
        std::memset(&t, 0, sizeof t);
        t.size = 12;
        t.style = 1;
        t.justification = -1;
        t.mode = 0x0102;
        t.color = RGBColor{0x1122, 0x3344, 0x5566};
        t.fontNumber = 3;
        t.fontName[0] = 2;
        t.fontName[1] = 'A';
        t.fontName[2] = 'b';
        a.AddItem(&t);
        LHandleStream s;
        a.WriteSelf(s);
        Bytes got = WrittenBytes(s);
        // The record is 272 bytes, 0x0110, hence the length bytes 0, 0, 1, 16 in the next check.
        ASSERT_EQ(got.size(), 4u + 272u);
        // The 19 bytes compared are eight 2-byte fields in big-endian order, 16 bytes, then the
        // start of fontName: its length byte 2 and two characters, which are not swapped.
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 4 + 19),
                  (Bytes{0, 0, 1, 16, 0, 12, 0, 1, 0xFF, 0xFF, 1, 2, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 3, 2, 'A',
                         'b'}));
        SwappableTraitsArray b;
        s.SetMarker(0, streamFrom_Start);
        b.ReadSelf(s);
        TextTraitsRecord back = ItemAt<TextTraitsRecord>(b, 1);
        EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);
    }
    {
        SwappableTableCellArray a;
        STableCellFormat f;
        std::memset(&f, 0, sizeof f);
        f.backgroundColor = 1;
        f.textStyle = 2;
        f.borderColor[3] = 4;
        f.borderWidth.value[0] = 100;
        f.textMargin.value[3] = -1;
        f.hJustification = -1;
        f.vJustification = 1;
        a.AddItem(&f);
        LHandleStream s;
        a.WriteSelf(s);
        // Colours, style and justifications are single bytes and stay as they are, while widths
        // and margins are 2-byte values: 100 becomes 0, 100. The last margin, -1, fills bytes 28
        // and 29 of the record, and the two justifications follow as FF and 1.
        const Bytes expected = {0, 0, 0, 32, 1, 2, 0, 0, 0, 4, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 1};
        EXPECT_EQ(WrittenBytes(s), expected);

        // The record's own form is the same 32 bytes.
        CommonHandleStream c;
        f.PutSelf(c);
        EXPECT_EQ(WrittenBytes(c), Bytes(expected.begin() + 4, expected.end()));
        STableCellFormat g;
        c.SetMarker(0, streamFrom_Start);
        g.GetSelf(c);
        EXPECT_EQ(std::memcmp(&f, &g, sizeof f), 0);
        // From position 10 only 22 of the 32 bytes are left, so GetSelf must fail with readErr.
        c.SetMarker(10, streamFrom_Start);
        EXPECT_EQ(ThrownCode([&] { g.GetSelf(c); }), readErr);
    }
}

TEST(SwappableTSArrayTest, PlainAndSwappableColourArraysDifferOnlyInItemOrder)
{
    TSArray<RGBColor> plain;
    SwappableColorTSArray swappable;
    for (RGBColor c : {RGBColor{0x0102, 0x0304, 0x0506}, RGBColor{0xFFFF, 0, 0x8000}}) {
        // Assigning through NextNewElement appends an item. The same two colours go into both
        // arrays, so any difference in the output comes from the array kind.
        plain[SArray::NextNewElement] = c;
        swappable[SArray::NextNewElement] = c;
    }
    LHandleStream p, s;
    plain.StreamTo(p);
    swappable.StreamTo(s);
    // Plain: the whole capacity (11 slots), little-endian; swappable: the
    // items only, big-endian.
    Bytes plainExpected = {0, 0, 0, 2, 0, 0, 0, 66, 2, 1, 4, 3, 6, 5, 0xFF, 0xFF, 0, 0, 0, 0x80};
    // Two items take 12 of the 66 data bytes. The resize adds the other nine 6-byte slots, which
    // are expected to be zero.
    plainExpected.resize(8 + 66, 0);
    EXPECT_EQ(WrittenBytes(p), plainExpected);
    EXPECT_EQ(WrittenBytes(s), (Bytes{0, 0, 0, 2, 0, 0, 0, 12, 1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 0, 0, 0x80, 0}));
    EXPECT_EQ(swappable[0], (RGBColor{0x0102, 0x0304, 0x0506}));   // unchanged by writing

    SwappableColorTSArray back;
    s.SetMarker(0, streamFrom_Start);
    back.StreamFrom(s);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back[1], (RGBColor{0xFFFF, 0, 0x8000}));
}

TEST(SwappableTSArrayTest, RecordByteForms)
{
    {
        SwappableAxisScalingArray a;
        // Assigning to index 0 of an empty array creates the item, as the count of 1 in the
        // written header shows.
        a[0] = AxisScaling{1, {0, 0, 0}, 1.0f, 2.0f};
        LHandleStream s;
        a.StreamTo(s);
        // The one-byte autoScale and the three bytes after it are not swapped. The floats are
        // reversed: 1.0 is 3F 80 00 00 and 2.0 is 40 00 00 00.
        EXPECT_EQ(WrittenBytes(s), (Bytes{0, 0, 0, 1, 0, 0, 0, 12, 1, 0, 0, 0, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0}));
        SwappableAxisScalingArray b;
        s.SetMarker(0, streamFrom_Start);
        b.StreamFrom(s);
        EXPECT_EQ(b[0].autoScale, 1);
        EXPECT_EQ(b[0].minimum, 1.0f);
        EXPECT_EQ(b[0].maximum, 2.0f);
    }
    {
        SwappableParmTransArray a;
        a[0] = ParameterTransformation{1.0f, -2.0f, 0.5f};
        LHandleStream s;
        a.StreamTo(s);
        EXPECT_EQ(WrittenBytes(s),
                  (Bytes{0, 0, 0, 1, 0, 0, 0, 12, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0}));
    }
    {
        SwappableSVColumnArray a;
        SVColumn col;
        std::memset(&col, 0, sizeof col);
        col.tabPosition = 0x0102;
        col.columnWidth = 0x0304;
        col.justification = -1;
        col.columnType = 2;
        col.heading[0] = 4;
        std::memcpy(col.heading + 1, "Name", 4);
        a[0] = col;
        LHandleStream s;
        a.StreamTo(s);
        Bytes got = WrittenBytes(s);
        ASSERT_EQ(got.size(), 8u + 70u);
        // The two 2-byte fields are big-endian. Justification, column type and the length-prefixed
        // heading are bytes and keep their order.
        EXPECT_EQ(Bytes(got.begin() + 8, got.begin() + 8 + 11),
                  (Bytes{1, 2, 3, 4, 0xFF, 2, 4, 'N', 'a', 'm', 'e'}));

        // Swapping a single record must give the same 70 bytes as the array's own writing, and the
        // opposite swap must bring the host value back.
        SVColumn single = col;
        SwapSVColumnHostToBig(&single);
        EXPECT_EQ(RawBytes(single), Bytes(got.begin() + 8, got.end()));
        SwapSVColumnBigToHost(&single);
        EXPECT_EQ(single.tabPosition, 0x0102);
    }
}

// ---------------------------------------------------------------------------

namespace {

// Builds a record in host order: the common part first, zeros after it, and a 4-byte value at
// kDPKind6ValueOffset when the record reaches that far. The size must be at least
// sizeof(DerivedParameterCommon), because the common part is copied without a check.
std::vector<char> DerivedRecord(UInt8 kind, size_t size)
{
    std::vector<char> r(size, 0);
    DerivedParameterCommon c;
    std::memset(&c, 0, sizeof c);
    c.name[0] = 3;
    std::memcpy(c.name + 1, "CD4", 3);
    c.kind = kind;
    c.range = 0x0102;
    c.log = 1;
    c.offset = 1.0;
    c.decades = 4.0f;
    c.gain = 0.5f;
    std::memcpy(r.data(), &c, sizeof c);
    if (size >= kDPKind6ValueOffset + 4) {
        const UInt32 tail = 0x0A0B0C0D;
        std::memcpy(r.data() + kDPKind6ValueOffset, &tail, 4);
    }
    return r;
}

} // namespace

TEST(DerivedParameterArrayTest, WritesItemsThenOffsetsBigEndian)
{
    DerivedParameterArray a(nullptr, false);
    const std::vector<char> pca = DerivedRecord(kDPPCA, 136);
    // Offset 14432 plus 8 gives 14440 bytes, enough for the tail value. The 136-byte record above
    // is too short to have one.
    const std::vector<char> kind6 = DerivedRecord(kDPKindWithTailValue, kDPKind6ValueOffset + 8);
    std::vector<char> other = DerivedRecord(kDPLDA, kDPKind6ValueOffset + 8);
    const UInt32 untouched = 0x0A0B0C0D;
    std::memcpy(other.data() + kDPKind6ValueOffset, &untouched, 4);
    a.AddItem(pca.data(), static_cast<UInt32>(pca.size()));
    a.AddItem(kind6.data(), static_cast<UInt32>(kind6.size()));
    a.AddItem(other.data(), static_cast<UInt32>(other.size()));

    CommonHandleStream s;
    // Logging is switched on before the write, so that the milestone text searched for below is
    // recorded.
    s.EnableMilestoneLogging();
    a.WriteSelf(s);
    std::string log(s.GetMilestones().Data(), s.GetMilestones().Length());
    EXPECT_NE(log.find("Derived parameters array."), std::string::npos);

    const Bytes got = WrittenBytes(s);
    const size_t itemsLen = pca.size() + kind6.size() + other.size();
    // A 4-byte length and the items come first, then another 4-byte length and 16 bytes of
    // offsets: four offsets for three items.
    ASSERT_EQ(got.size(), 4 + itemsLen + 4 + 16);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), RawBytes(__builtin_bswap32(static_cast<UInt32>(itemsLen))));
    const unsigned char* item1 = got.data() + 4;
    // Name and label unchanged; fields at 98, 100, 104, 112 and 116 big-endian.
    EXPECT_EQ(Bytes(item1, item1 + 4), (Bytes{3, 'C', 'D', '4'}));
    EXPECT_EQ(item1[96], kDPPCA);
    // Range 0x0102 and log 1 are adjacent 2-byte fields, giving 1, 2 and 0, 1.
    EXPECT_EQ(Bytes(item1 + 98, item1 + 102), (Bytes{1, 2, 0, 1}));
    EXPECT_EQ(Bytes(item1 + 104, item1 + 112), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(item1 + 112, item1 + 120), (Bytes{0x40, 0x80, 0, 0, 0x3F, 0, 0, 0}));
    // Kind 6 also swaps the value at 14432; another kind leaves it.
    const unsigned char* item2 = item1 + pca.size();
    EXPECT_EQ(Bytes(item2 + kDPKind6ValueOffset, item2 + kDPKind6ValueOffset + 4), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
    const unsigned char* item3 = item2 + kind6.size();
    // For this kind the tail keeps its host order, 0D 0C 0B 0A on a little-endian machine,
    // although the record has the same size and the same value as the previous one.
    EXPECT_EQ(Bytes(item3 + kDPKind6ValueOffset, item3 + kDPKind6ValueOffset + 4), RawBytes(untouched));
    // Offsets: a block of 4 of them.
    const unsigned char* offs = got.data() + 4 + itemsLen;
    EXPECT_EQ(Bytes(offs, offs + 12), (Bytes{0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 136}));
    // The third item starts at 136 + 14440 = 14576.
    EXPECT_EQ(Bytes(offs + 12, offs + 16), RawBytes(__builtin_bswap32(static_cast<UInt32>(pca.size() + kind6.size()))));

    // Writing left the array alone; reading restores it exactly.
    DerivedParameterArray b(nullptr, false);
    s.SetMarker(0, streamFrom_Start);
    b.ReadSelf(s);
    ASSERT_EQ(b.GetCount(), 3u);
    for (ArrayIndexT i = 1; i <= 3; ++i) {
        // The sizes are asserted first because the memcmp reads that many bytes from both items.
        ASSERT_EQ(b.GetItemSize(i), a.GetItemSize(i));
        EXPECT_EQ(std::memcmp(b.GetItemPtr(i), a.GetItemPtr(i), a.GetItemSize(i)), 0) << i;
    }
    // Comparing with the original input shows that the source array itself was not changed.
    // Comparing the two arrays with each other could not show that.
    EXPECT_EQ(std::memcmp(a.GetItemPtr(1), pca.data(), pca.size()), 0);
}

TEST(DerivedParameterArrayTest, AbsentItemsAndDamagedOffsets)
{
    DerivedParameterArray a(nullptr, false);
    const std::vector<char> rec = DerivedRecord(kDPFormula, 120);
    a.AddItem(rec.data(), 120);

    CommonHandleStream absent;
    // The item block is absent, and the offsets block holds a single 0. Reading this must remove
    // the item added above.
    FillStream(absent, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 4, 0, 0, 0, 0});
    a.ReadSelf(absent);
    EXPECT_EQ(a.GetCount(), 0u);

    struct Case {
        const char* what;
        Bytes offsets;
    };
    // The offsets are judged against a block of 4 item bytes. Thus 0, 9 runs past the end, 1, 4
    // leaves the first byte without an owner, and 0, 4, 2 goes backwards.
    const Case cases[] = {
        {"past the items", {0, 0, 0, 0, 0, 0, 0, 9}},
        {"not starting at 0", {0, 0, 0, 1, 0, 0, 0, 4}},
        {"decreasing", {0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 2}},
        {"no offsets", {}},
    };
    for (const Case& c : cases) {
        Bytes bytes = {0, 0, 0, 4, 1, 2, 3, 4};
        const Bytes len = RawBytes(__builtin_bswap32(static_cast<UInt32>(c.offsets.size())));
        // The case without offsets gets the absent marker FF FF FF FF as its length, not a length
        // of 0.
        bytes = Concat({bytes, c.offsets.empty() ? Bytes{0xFF, 0xFF, 0xFF, 0xFF} : len, c.offsets});
        CommonHandleStream s;
        FillStream(s, bytes);
        DerivedParameterArray b(nullptr, false);
        EXPECT_EQ(ThrownCode([&] { b.ReadSelf(s); }), err_BadStreamData) << c.what;
    }
}
