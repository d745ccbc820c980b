/*
 * Grids are written as XML text and as a binary record, read back and written again, and the
 * second writing has to equal the first. The XML trips go through ObDrawFoundry; the binary tests
 * write with PutSelf, then rewind the stream and set its version before reading. The two forms
 * answer damage differently: an XML grid is mended, its misplaced members go to the view and a
 * shared repair counter rises by one, while a binary record throws. Each view is declared before
 * the grid read into it, so the grid is destroyed first.
 */
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using obtest::R;

namespace {

struct StoreView : ObDrawView {
    ~StoreView() override { DeleteAllDrawObjects(); }
};

std::string GridXML(ObTable& grid)
{
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(&grid));
    SStringSt text;
    e->StreamTo(text);
    return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

// The caller owns the grid, which is not added to the view. The cast takes it for granted that the
// root element is a Grid; a null result comes back as an empty pointer, so callers test for it
// first.
std::unique_ptr<ObTable> ReadGrid(const std::string& xml, ObDrawView* view)
{
    SXMLElement e;
    SStringSt text(xml.c_str());
    EXPECT_TRUE(e.StreamFrom(text));
    return std::unique_ptr<ObTable>(static_cast<ObTable*>(ObDrawFoundry::StreamFromXML(&e, view)));
}

// The rectangle has no owner until AssignItemToTable accepts it; from then on it belongs to the
// grid.
ObRectangle* NewRect(Rect r)
{
    auto* rect = new ObRectangle;
    rect->SetBounds(r);
    return rect;
}

// The 10 by 10 member lands in cell (0, 1), whose content area runs from (3, 48) to (18, 88). Left
// justified it starts at 48; centred in height it starts at 3 + (15 - 10) / 2 = 5, which gives the
// bounds 5,48,15,58. The vertical setting is centred and is therefore left out of the text.
TEST(ObTableStorageTest, XMLWritesFlagsOffsetsCellsAndJustificationsWhenNotCentred)
{
    ObTable grid(nullptr, Point{0, 0}, 1, 2, false);
    grid.Select(false);
    grid.SetHeaders(true, false);
    grid.SetTableAttributes(false, false, kJustifyLeft, kObJustVCentre);
    ASSERT_EQ(grid.AssignItemToTable(NewRect(R(0, 0, 10, 10)), 0, 1), 0);
    const std::string xml = GridXML(grid);
    EXPECT_EQ(xml,
              "<Grid bounds=\"0,0,21,91\" editable=\"0\" fillColor=\"White\" lineArrow=\"None\" "
              "dynamicSizing=\"0\" forceResize=\"0\" firstRowHeader=\"1\" firstColumnHeader=\"0\" "
              "rowOffsets=\"20\" columnOffsets=\"45,90\" horizontalJustification=\"0\">\r"
              " <Cell row=\"0\" column=\"1\">\r"
              "  <Rectangle bounds=\"5,48,15,58\" editable=\"0\" fillColor=\"White\" lineArrow=\"None\" />\r"
              " </Cell>\r"
              "</Grid>\r");

    // Read back and written again: the same text.
    StoreView view;
    // The counter is shared by all grids and other tests raise it, so the difference is what
    // counts: reading sound text must not add a repair.
    const SInt32 repairsBefore = ObTable::RepairedGridCount();
    auto back = ReadGrid(xml, &view);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(GridXML(*back), xml);
    EXPECT_EQ(back->HorizJustification(), kJustifyLeft);
    EXPECT_EQ(back->VertJustification(), kObJustVCentre);
    EXPECT_TRUE(back->FirstRowHeader());
    EXPECT_FALSE(back->ForceResize());
    ASSERT_EQ(back->MemberCt(), 1);
    EXPECT_EQ(back->GetMember(1)->GetContainer(), back.get());
    EXPECT_EQ(back->GetMember(1)->GetDrawView(), &view);
    EXPECT_EQ(ObTable::RepairedGridCount(), repairsBefore);
}

// dynamicSizing is "yes" and so reads as false, while the "1" of firstColumnHeader is true. Flags
// left out are false too, and the justification left out becomes centred.
TEST(ObTableStorageTest, XMLFlagsAreTrueOnlyForOneAndJustificationsDefaultToCentre)
{
    StoreView view;
    auto grid = ReadGrid("<Grid bounds=\"0,0,21,46\" dynamicSizing=\"yes\" firstColumnHeader=\"1\" "
                         "rowOffsets=\"20\" columnOffsets=\"45\" verticalJustification=\"2\" />",
                         &view);
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->DynamicSizing());
    EXPECT_FALSE(grid->ForceResize());   // absent: members are justified, not filled
    EXPECT_FALSE(grid->FirstRowHeader());
    EXPECT_TRUE(grid->FirstColumnHeader());
    EXPECT_EQ(grid->HorizJustification(), kJustifyCenter);
    EXPECT_EQ(grid->VertJustification(), kObJustBottom);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->ColumnCount(), 1);
}

// Offsets must grow from one entry to the next. One that does not, or is no number, becomes the
// previous one plus 10, so 20,20,x turns into 20, 30, 40. With no offsets there is one row and one
// column of 10. A Cell without row or column means 0, so the two cells of the last case collide
// and one member loses its place.
TEST(ObTableStorageTest, DamagedStoredGridsAreMendedOnceAndLoseNoMember)
{
    struct Case {
        const char* name;
        std::string attributes;
        std::string cells;
        std::vector<SInt32> rows, cols;
        // The last number counts members that end up loose in the view, still alive. The grid is
        // not in the view's list, so that list shows just these.
        SInt32 members, freed;
    };
    const std::string rect = "<Rectangle bounds=\"0,0,5,5\" />";
    const Case cases[] = {
        {"no offsets", "", "", {10}, {10}, 0, 0},
        {"offsets that do not grow", "rowOffsets=\"20,20,x\" columnOffsets=\"45,30\"", "",
         {20, 30, 40}, {45, 55}, 0, 0},
        {"cell outside", "rowOffsets=\"20\" columnOffsets=\"45\"",
         "<Cell row=\"0\" column=\"3\">\r" + rect + "\r</Cell>\r<Cell row=\"-1\">\r" + rect + "\r</Cell>\r", {20}, {45},
         0, 2},
        {"repeated cell", "rowOffsets=\"20\" columnOffsets=\"45\"",
         "<Cell>\r" + rect + "\r</Cell>\r<Cell row=\"0\" column=\"0\">\r" + rect + "\r</Cell>\r", {20}, {45}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreView view;
        const SInt32 before = ObTable::RepairedGridCount();
        const std::string xml = "<Grid bounds=\"0,0,21,46\" " + c.attributes +
                                (c.cells.empty() ? std::string(" />") : ">\r" + c.cells + "</Grid>\r");
        auto grid = ReadGrid(xml, &view);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->RowOffsets(), c.rows);
        EXPECT_EQ(grid->ColumnOffsets(), c.cols);
        EXPECT_EQ(grid->RowCount(), static_cast<long>(c.rows.size()));
        EXPECT_EQ(grid->ColumnCount(), static_cast<long>(c.cols.size()));
        EXPECT_EQ(grid->MemberCt(), c.members);
        EXPECT_EQ(static_cast<SInt32>(view.Objects().GetCount()), c.freed);
        // A grid adds one repair however much had to be mended: the second case corrects both rows
        // and columns.
        EXPECT_EQ(ObTable::RepairedGridCount(), before + 1);
    }
}

}  // namespace

namespace {

constexpr SInt32 kCurrentStreamVersion = 200;
// The common record of a grid without name or axis names.
constexpr size_t kCommonBytes = 37;

// Writing leaves the marker at the end, so it goes back to the start. The version must be set
// before reading because it decides whether header flags are expected.
void FillStream(SHandleStream& s, const std::string& bytes, SInt32 version)
{
    SInt32 n = static_cast<SInt32>(bytes.size());
    s.PutBytes(bytes.data(), n);
    s.SetMarker(0, streamFrom_Start);
    s.SetVersion(version);
}

TEST(ObTableStorageTest, BinaryFormIsPinnedAndRoundTrips)
{
    ObTable grid(nullptr, Point{0, 0}, 1, 2, false);
    grid.Select(false);
    grid.SetHeaders(true, false);
    SHandleStream out;
    grid.PutSelf(&out, nullptr);
    const std::string bytes = StreamString(out);
    // After the common record come four one-byte flags, two 4-byte counts, three 4-byte offsets
    // (one row, two columns) and the 4-byte member count, 28 bytes in all.
    ASSERT_EQ(bytes.size(), kCommonBytes + 4 + 8 + 12 + 4);
    EXPECT_EQ(bytes.substr(0, 4), "TTbl");
    // The length is given because the text holds zero bytes; without it the string would end at
    // the first one.
    EXPECT_EQ(bytes.substr(kCommonBytes), std::string("\x00\x01\x01\x00"
                                                      "\x00\x00\x00\x01\x00\x00\x00\x02"
                                                      "\x00\x00\x00\x14"
                                                      "\x00\x00\x00\x2d\x00\x00\x00\x5a"
                                                      "\x00\x00\x00\x00",
                                                      28));

    // With a member: read back through the factory and written again alike.
    ASSERT_EQ(grid.AssignItemToTable(NewRect(R(0, 0, 10, 10)), 0, 1), 0);
    SHandleStream full;
    grid.PutSelf(&full, nullptr);
    full.SetMarker(0, streamFrom_Start);
    full.SetVersion(kCurrentStreamVersion);
    StoreView view;
    std::unique_ptr<ObDraw> back(ObDrawFoundry::InstantiateFromStream(full, &view));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(full.GetMarker(), full.GetLength());
    auto* table = static_cast<ObTable*>(back.get());
    EXPECT_TRUE(table->FirstRowHeader());
    EXPECT_EQ(table->ColumnOffsets(), (std::vector<SInt32>{45, 90}));
    ASSERT_EQ(table->MemberCt(), 1);
    EXPECT_EQ(table->GetMember(1)->GetContainer(), table);
    SHandleStream again;
    table->PutSelf(&again, nullptr);
    EXPECT_EQ(StreamString(again), StreamString(full));
}

// The justifications ride in the low byte of the stored flags word: the
// record keeps its length and field order, so readers that know nothing of
// them read the same fields; a centred grid is written as before.
TEST(ObTableStorageTest, BinaryFormCarriesJustificationsInTheFlagsWord)
{
    constexpr size_t kFlagsLowByte = 16;  // type 4, empty name 1, bounds 8, flags 4 (big-endian)
    SHandleStream centredOut;
    {
        ObTable centred(nullptr, Point{0, 0}, 1, 2, false);
        centred.Select(false);
        centred.PutSelf(&centredOut, nullptr);
    }
    const std::string centredBytes = StreamString(centredOut);
    ASSERT_EQ(centredBytes[kFlagsLowByte], '\0');

    // The stored byte is 0x80 as a mark that justifications are present, plus 0, 1 or 2 for left,
    // centre or right, plus 0, 4 or 8 for top, centre or bottom. Right and bottom give 0x80 + 2 +
    // 8 = 0x8a. Centred both ways is stored as plain 0, without the mark.
    struct Case {
        EJustificationT h;
        EVertJustificationT v;
        char stored;
    } cases[] = {
        {kJustifyLeft, kObJustTop, '\x80'},
        {kJustifyRight, kObJustBottom, '\x8a'},
        {kJustifyCenter, kObJustBottom, '\x89'},
        {kJustifyLeft, kObJustVCentre, '\x84'},
        {kJustifyCenter, kObJustVCentre, '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.h) << "," << int(c.v));
        ObTable grid(nullptr, Point{0, 0}, 1, 2, false);
        grid.Select(false);
        grid.SetTableAttributes(false, true, c.h, c.v);
        const SInt32 flagsBefore = grid.GetAttributes();
        SHandleStream out;
        grid.PutSelf(&out, nullptr);
        EXPECT_EQ(grid.GetAttributes(), flagsBefore) << "writing leaves the object's flags alone";
        const std::string bytes = StreamString(out);
        ASSERT_EQ(bytes.size(), centredBytes.size());
        EXPECT_EQ(bytes[kFlagsLowByte], c.stored);
        std::string rest = bytes;
        rest[kFlagsLowByte] = '\0';
        EXPECT_EQ(rest, centredBytes) << "only the flags byte differs";

        SHandleStream in;
        FillStream(in, bytes, kCurrentStreamVersion);
        ObTable back(in, nullptr);
        EXPECT_EQ(back.HorizJustification(), c.h);
        EXPECT_EQ(back.VertJustification(), c.v);
        EXPECT_EQ(back.GetAttributes() & 0xFF, 0) << "the bits do not stay in the flags";
        EXPECT_EQ(in.GetMarker(), in.GetLength());
        SHandleStream again;
        back.PutSelf(&again, nullptr);
        EXPECT_EQ(StreamString(again), bytes);
    }

    // A grid written before the justifications were kept, at any version,
    // reads centred both ways.
    for (SInt32 version : {34, 125}) {
        std::string old = centredBytes;
        // Records up to version 34 lack the two header flags, which follow the two sizing flags.
        // Left in, they would shift the counts behind them.
        if (version <= 34) old.erase(kCommonBytes + 2, 2);
        SHandleStream in;
        FillStream(in, old, version);
        ObTable back(in, nullptr);
        EXPECT_EQ(back.HorizJustification(), kJustifyCenter);
        EXPECT_EQ(back.VertJustification(), kObJustVCentre);
        EXPECT_EQ(in.GetMarker(), in.GetLength());
    }
}

TEST(ObTableStorageTest, OldBinaryFormsAndDamagedOnes)
{
    ObTable grid(nullptr, Point{0, 0}, 1, 2, false);
    grid.Select(false);
    grid.SetHeaders(true, true);
    SHandleStream out;
    grid.PutSelf(&out, nullptr);
    std::string bytes = StreamString(out);

    // Version 34 and before: no header bytes; both flags false.
    std::string old = bytes;
    old.erase(kCommonBytes + 2, 2);
    SHandleStream oldStream;
    FillStream(oldStream, old, 34);
    ObTable oldGrid(oldStream, nullptr);
    EXPECT_FALSE(oldGrid.FirstRowHeader());
    EXPECT_FALSE(oldGrid.FirstColumnHeader());
    EXPECT_EQ(oldGrid.ColumnCount(), 2);
    EXPECT_EQ(oldStream.GetMarker(), oldStream.GetLength());

    // A row count the record cannot hold, or a member of no known kind.
    std::string huge = bytes;
    // 0x7f000000 is over two thousand million rows, far more offsets than the bytes that follow
    // can supply.
    huge.replace(kCommonBytes + 4, 4, std::string("\x7f\x00\x00\x00", 4));
    std::string stranger = bytes;
    stranger.replace(stranger.size() - 4, 4, std::string("\x00\x00\x00\x01", 4));
    // The changed count announces one member, and these bytes supply it: eight zeros, an unknown
    // kind and filler.
    stranger += std::string(8, '\0') + "Zzzz" + std::string(40, '\0');
    for (const std::string& damaged : {huge, stranger}) {
        SHandleStream s;
        FillStream(s, damaged, kCurrentStreamVersion);
        try {
            ObTable bad(s, nullptr);
            // ADD_FAILURE records the failure and goes on, so the second record is tried even if
            // the first one is read.
            ADD_FAILURE() << "read a damaged grid";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), 10001);
        }
    }
}

}  // namespace
