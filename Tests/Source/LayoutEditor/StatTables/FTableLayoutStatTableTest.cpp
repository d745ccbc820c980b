// The layout statistics table of a table copy, read back field by field from
// the layout stream's binary form.
#include "Source/Documents/LayoutEditor/StatTables/FTableLayoutStatTable.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the common drawing-object part.
class LayoutStatTableReadBack : public ObDraw {
public:
    explicit LayoutStatTableReadBack(SHandleStream& stream) : ObDraw(stream) {}
    void DrawSelf(RGBColor*, SInt16, SInt16, SInt16) override {}
    Rect Bounds() const { return fBounds; }
};

// Keeps only the values the test compares; the reader drops the rest. The entries of controls run
// parallel to rows, so index i in both is the same table row.
struct ReadStatTable {
    UInt32 type = 0;
    Rect bounds{};
    std::vector<std::string> titles;
    std::vector<std::pair<SampleIDT, std::string>> rows;
    std::vector<bool> controls;
    std::vector<std::tuple<std::string, SInt32, std::string>> columns;
    std::vector<UInt8> flags;
    SInt16 horizontalMargin = 0;
    UInt8 useStatic = 0;
    SString staticText;
    bool atEnd = false;
};

// Reads every part in stream order and at its exact width, since nothing marks where a part
// begins. One field too many or too few would shift all that follows and leave atEnd false. The
// handle stays the caller's to dispose of.
ReadStatTable ReadLayoutStatTableBytes(Handle data)
{
    ReadStatTable read;
    SHandleStream stream(data);
    // Building this object reads the common part and moves the marker past it, so it must come
    // before the titles are read.
    LayoutStatTableReadBack common(stream);
    read.type = common.GetType();
    read.bounds = common.Bounds();
    LStream& in = stream;
    SStringArray titles;
    titles.StreamFrom(in);
    for (SInt32 i = 0; i < titles.GetCount(); ++i)
        read.titles.push_back(Str(*titles[i]));
    UInt32 count = 0;
    in >> count;
    // Each row is three 32-bit ids, a path and one control byte. The same count variable is read
    // again for the columns.
    for (UInt32 i = 0; i < count; ++i) {
        SInt32 reserved = 0, batch = 0, sample = 0;
        in >> reserved >> batch >> sample;
        SString path;
        path.StreamFrom(in);
        UInt8 control = 0;
        in >> control;
        SampleIDT id;
        id.reservedID = UInt32(reserved);
        id.batchID = UInt32(batch);
        id.sampleID = UInt32(sample);
        read.rows.emplace_back(id, Str(path));
        read.controls.push_back(control != 0);
    }
    in >> count;
    // Each column is a path, a 32-bit kind and a command; the tuple keeps that order.
    for (UInt32 i = 0; i < count; ++i) {
        SString path, command;
        SInt32 kind = 0;
        path.StreamFrom(in);
        in >> kind;
        command.StreamFrom(in);
        read.columns.emplace_back(Str(path), kind, Str(command));
    }
    // Four single bytes, kept in stream order so that the test can compare them as one vector.
    for (int i = 0; i < 4; ++i) {
        UInt8 flag = 0;
        in >> flag;
        read.flags.push_back(flag);
    }
    // Two text styles, dropped after reading. The font name takes a fixed 256 bytes however short
    // the name is.
    for (int style = 0; style < 2; ++style) {
        TextTraitsRecord t{};
        in >> t.size >> t.style >> t.justification >> t.mode >> t.color.red >> t.color.green >> t.color.blue >>
            t.fontNumber;
        in.ReadBlock(t.fontName, 256);
    }
    // Fifteen 16-bit values, 30 bytes in all, read only to move the marker on.
    for (int i = 0; i < 15; ++i) {
        UInt16 component = 0;
        in >> component;
    }
    // Five 16-bit numbers in a row, of which only the one at index 3, the horizontal margin, is
    // kept.
    SInt16 widths[5] = {};
    for (SInt16& w : widths)
        in >> w;
    read.horizontalMargin = widths[3];
    SInt8 justification[2] = {};
    in >> justification[0] >> justification[1];
    // Both size lists must be read although nothing looks at them, because the static flag and
    // text come after them.
    SwappableSInt32Array heights, columnWidths;
    heights.ReadSelf(stream);
    columnWidths.ReadSelf(stream);
    in >> read.useStatic;
    read.staticText.StreamFrom(in);
    // True only if the writer put nothing after the static text. It is taken while the stream
    // still has its handle.
    read.atEnd = stream.GetMarker() == stream.GetLength();
    // Takes the handle back from the local stream before that is destroyed, because the caller
    // disposes of it.
    stream.DetachDataHandle();
    return read;
}

// One control row, sample 9 of batch 2 with no path, under two columns. The second title has a
// return inside and two at its end, so a reader or writer that trims or splits titles shows up.
tableexport::LayoutTableLists LayoutStatFixtureLists()
{
    tableexport::LayoutTableLists lists;
    lists.titles = {SString("ID"), SString("Lymph\rCount\r\r")};
    tableexport::LayoutTableRow row;
    row.sample.batchID = 2;
    row.sample.sampleID = 9;
    row.control = true;
    lists.rows.push_back(row);
    tableexport::LayoutTableColumn sampleColumn;
    sampleColumn.type = kQYMLPropertyPiece;
    sampleColumn.command = "SampleName";
    tableexport::LayoutTableColumn countColumn;
    countColumn.type = kQYMLStatisticPiece;
    countColumn.path = "Lymph";
    countColumn.command = "Count";
    lists.columns = {sampleColumn, countColumn};
    return lists;
}

}  // namespace

// Writes the same lists twice, first without texts (a live table), then with them (a static one).
// Apart from the static flag and text, both passes must read back alike.
TEST(TableLayoutStatTable, LiveAndStaticTablesReadBack)
{
    const tableexport::LayoutTableLists lists = LayoutStatFixtureLists();
    // Only row 1 gets texts, and they are looked up again below as cells (1, 0) and (1, 1).
    SStringTable texts(2);
    *(*texts[1])[0] = "s9.fcs";
    *(*texts[1])[1] = "1,234";

    for (const bool isStatic : {false, true}) {
        SHandleStream stream;
        WriteLayoutStatTable(stream, lists, Point{25, 25}, isStatic ? &texts : nullptr);
        // Detaching lets the bytes outlive the writing stream. Disposing of them after the read is
        // fine, as the result holds its own strings and numbers.
        Handle data = stream.DetachDataHandle();
        const ReadStatTable read = ReadLayoutStatTableBytes(data);
        DisposeHandle(data);

        EXPECT_EQ(read.type, UInt32(kObStatTableType));
        EXPECT_EQ(read.bounds.top, 25);
        EXPECT_EQ(read.bounds.left, 25);
        EXPECT_EQ(read.titles, (std::vector<std::string>{"ID", "Lymph\rCount\r\r"}));
        ASSERT_EQ(read.rows.size(), 1u);
        EXPECT_EQ(read.rows[0].first.batchID, 2u);
        EXPECT_EQ(read.rows[0].first.sampleID, 9u);
        EXPECT_EQ(read.rows[0].second, "");
        EXPECT_TRUE(read.controls[0]);
        ASSERT_EQ(read.columns.size(), 2u);
        // The kinds are compared as plain numbers, so a renumbered constant fails here instead of
        // silently changing the stored form.
        EXPECT_EQ(read.columns[0], std::make_tuple(std::string(), SInt32(3), std::string("SampleName")));
        EXPECT_EQ(read.columns[1], std::make_tuple(std::string("Lymph"), SInt32(2), std::string("Count")));
        // Header row, no header column, rows are samples, from the table editor.
        EXPECT_EQ(read.flags, (std::vector<UInt8>{1, 0, 1, 1}));
        EXPECT_EQ(read.horizontalMargin, 4);
        EXPECT_EQ(read.useStatic, isStatic ? 1 : 0);
        EXPECT_TRUE(read.atEnd);

        // The static text is one string for the whole table; parsing it back shows that cells keep
        // their row and column. The comma in "1,234" must not split the cell.
        SStringTable back;
        SString text(read.staticText);
        back.StreamFromString(text);
        if (isStatic) {
            ASSERT_NE(back.GetCell(1, 1), nullptr);
            EXPECT_EQ(Str(*back.GetCell(1, 1)), "1,234");
            EXPECT_EQ(Str(*back.GetCell(1, 0)), "s9.fcs");
        } else {
            EXPECT_TRUE(read.staticText.IsEmpty());
        }
    }
}
