// The stored forms of a layout's statistic tables, legends and annotations,
// and how they find their graph item again when a page is read.
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Documents/LayoutEditor/StatTables/FTableLayoutStatTable.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Source/LayoutEditor/ChartItemDouble.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Texts that must survive both forms: markup characters, quotes, non-ASCII
// (Mac Roman), a tab and a return.
const char* const kDepHostile[] = {"a<b>&\"c\"", "'quoted' & <tag/>", "Gr\x9Fn \xA5 CD3+", "tab\there\rline"};

std::string DepBytes(SHandleStream& s) { return StreamString(s); }

// An object's binary form written by itself.
std::string DepWrite(ObDraw& object, SInt32 version = kCurrentVersion)
{
    SHandleStream out;
    out.SetVersion(version);
    object.PutSelf(&out, nullptr);
    return DepBytes(out);
}

// A stream over bytes, at a version.
std::unique_ptr<SHandleStream> DepStream(const std::string& bytes, SInt32 version = kCurrentVersion)
{
    // An empty string gives a handle of size 0 and skips the copy. The version has to be set
    // before an object reads from the stream, because the readers choose their fields by it.
    Handle h = NewHandle(Size(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    auto s = std::make_unique<SHandleStream>(h);
    s->SetVersion(version);
    return s;
}

// Written as an element, streamed out as text, parsed back.
std::unique_ptr<SXMLElement> DepXMLRoundTrip(ObDraw& object, std::string* text = nullptr)
{
    // Going through text and a second parse tests the escaping as well as the attribute names. A
    // failed parse is recorded with the text that caused it, but the element is still returned, so
    // callers go on with whatever was parsed.
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(&object));
    SString out;
    e->StreamTo(out);
    if (text) *text = Str(out);
    auto back = std::make_unique<SXMLElement>();
    EXPECT_TRUE(back->StreamFrom(out)) << Str(out);
    return back;
}

void DepExpectWellFormed(const std::string& xml, const char* name)
{
    // GTEST_SKIP returns from this helper, not from the test that called it, so the caller's later
    // checks still run. The macro needs a function returning void, as the ASSERT macros do.
    if (!exttools::HasTool("xmllint")) GTEST_SKIP() << "xmllint not installed";
    const auto file = exttools::WriteOutputFile(exttools::OutputDir("layout-dependents") / name, xml.data(),
                                                xml.size());
    // With --noout xmllint parses the file and prints just its complaints, so exit code 0 means
    // the markup is well formed. Both output streams are captured to show the complaint beside the
    // XML on failure.
    const exttools::ToolRun run =
        exttools::RunTool({"xmllint", "--noout", file.string()}, exttools::ToolOutput::kStdoutAndStderr);
    EXPECT_EQ(run.exitCode, 0) << run.output << "\n" << xml;
}

// A table with every part of its form set away from the defaults.
void DepFillTable(FLEStatTable& t, bool titles)
{
    // Without titles the list stays empty, which tests a stored count of 0 in front of the row
    // records.
    if (titles)
        for (const char* title : kDepHostile)
            *t.HeaderTitles()[SStringArray::NextNewElement] = SString(title);
    for (int i = 0; i < 3; ++i) {
        auto* row = new FLEStatTableRow;
        // The three identifiers come from separate ranges, so fields read in the wrong order
        // cannot match by chance: row 1 has reserved 1, batch 11 and sample 101, and it is the one
        // control row.
        row->sample.reservedID = UInt32(i);
        row->sample.batchID = UInt32(10 + i);
        row->sample.sampleID = UInt32(100 + i);
        row->path = kDepHostile[i];
        row->control = i == 1;
        t.AppendRow(row);
    }
    // Types 0 to 3 each get a column with a different hostile text as the command. Type 2 alone
    // has a path, so empty and filled paths are both stored.
    for (UInt8 type = 0; type < 4; ++type) {
        auto* column = new FLEStatTableColumn;
        column->pieceType = type;
        column->path = type == 2 ? "CD3" : "";
        column->command = kDepHostile[type];
        t.AppendColumn(column);
    }
    FLEStatTable::Style& s = t.GetStyle();
    s.firstRowHeader = 0;
    s.firstColHeader = 1;
    s.rowsAreSamples = 1;
    s.createdByTableEditor = 1;
    s.headerFillColor = RGBColor{1, 2, 3};
    s.headerBorderColor = RGBColor{4, 5, 6};
    s.outerBorderColor = RGBColor{7, 8, 9};
    s.stGridColor = RGBColor{10, 11, 12};
    s.stFillColor = RGBColor{13, 14, 15};
    s.headerBorderWidth = 3;
    s.tableBorderWidth = 4;
    s.tableGridWidth = 5;
    s.horizontalMargin = 6;
    s.verticalMargin = 7;
    s.horizontalJustification = -1;
    s.verticalJustification = 2;
    s.tableText.size = 14;
    s.headerText.style = 1;
    // The height and width lists must have their entries before the loop and the width below
    // overwrite them. Later changes to rows or columns would no longer match these sizes.
    t.FillStatTable(false);
    for (UInt32 i = 1; i <= t.RowHeights().GetCount(); ++i) {
        // List items count from 1, so the heights become 21, 22, 23 and so on. Differing values
        // reveal a list read back shifted or out of order.
        const SInt32 h = SInt32(20 + i);
        t.RowHeights().SetItemAt(i, &h, sizeof h);
    }
    // A negative width has to keep its sign through both stored forms, so the second column gets
    // one.
    const SInt32 w = -37;
    t.ColumnWidths().SetItemAt(2, &w, sizeof w);
    t.SetBounds(Rect{10, 20, 110, 220});
}

std::vector<SInt32> DepSizes(SwappableSInt32Array& list)
{
    // The list is copied into a vector so that two lists compare in one expectation and a failure
    // prints both. FetchItemAt copies the item out and counts from 1.
    std::vector<SInt32> out;
    for (UInt32 i = 1; i <= list.GetCount(); ++i) {
        SInt32 v = 0;
        list.FetchItemAt(i, &v);
        out.push_back(v);
    }
    return out;
}

// Counts are asserted before the items are indexed, so a shorter list ends the comparison instead
// of being read past its end. The bounds are not compared here; a caller that cares about them has
// to check them itself.
void DepExpectSameTable(FLEStatTable& a, FLEStatTable& b)
{
    ASSERT_EQ(a.HeaderTitles().GetCount(), b.HeaderTitles().GetCount());
    for (SInt32 i = 0; i < a.HeaderTitles().GetCount(); ++i)
        EXPECT_EQ(Str(*a.HeaderTitles()[i]), Str(*b.HeaderTitles()[i]));
    ASSERT_EQ(a.CountRows(), b.CountRows());
    for (SInt32 i = 0; i < a.CountRows(); ++i) {
        EXPECT_EQ(a.RowAt(i)->sample.sampleID, b.RowAt(i)->sample.sampleID);
        EXPECT_EQ(a.RowAt(i)->sample.batchID, b.RowAt(i)->sample.batchID);
        EXPECT_EQ(a.RowAt(i)->sample.reservedID, b.RowAt(i)->sample.reservedID);
        EXPECT_EQ(Str(a.RowAt(i)->path), Str(b.RowAt(i)->path));
        EXPECT_EQ(a.RowAt(i)->control, b.RowAt(i)->control);
    }
    ASSERT_EQ(a.CountColumns(), b.CountColumns());
    for (SInt32 i = 0; i < a.CountColumns(); ++i) {
        EXPECT_EQ(a.ColumnAt(i)->pieceType, b.ColumnAt(i)->pieceType);
        EXPECT_EQ(Str(a.ColumnAt(i)->path), Str(b.ColumnAt(i)->path));
        EXPECT_EQ(Str(a.ColumnAt(i)->command), Str(b.ColumnAt(i)->command));
    }
    const FLEStatTable::Style& s = a.GetStyle();
    const FLEStatTable::Style& t = b.GetStyle();
    EXPECT_EQ(s.firstRowHeader, t.firstRowHeader);
    EXPECT_EQ(s.firstColHeader, t.firstColHeader);
    EXPECT_EQ(s.rowsAreSamples, t.rowsAreSamples);
    EXPECT_EQ(s.createdByTableEditor, t.createdByTableEditor);
    EXPECT_TRUE(s.headerFillColor == t.headerFillColor && s.headerBorderColor == t.headerBorderColor &&
                s.outerBorderColor == t.outerBorderColor && s.stGridColor == t.stGridColor &&
                s.stFillColor == t.stFillColor);
    EXPECT_EQ(s.headerBorderWidth, t.headerBorderWidth);
    EXPECT_EQ(s.tableBorderWidth, t.tableBorderWidth);
    EXPECT_EQ(s.tableGridWidth, t.tableGridWidth);
    EXPECT_EQ(s.horizontalMargin, t.horizontalMargin);
    EXPECT_EQ(s.verticalMargin, t.verticalMargin);
    EXPECT_EQ(s.horizontalJustification, t.horizontalJustification);
    EXPECT_EQ(s.verticalJustification, t.verticalJustification);
    EXPECT_EQ(s.tableText.size, t.tableText.size);
    EXPECT_EQ(s.headerText.style, t.headerText.style);
    EXPECT_EQ(DepSizes(a.RowHeights()), DepSizes(b.RowHeights()));
    EXPECT_EQ(DepSizes(a.ColumnWidths()), DepSizes(b.ColumnWidths()));
    EXPECT_EQ(a.IsLive(), b.IsLive());
}

}  // namespace

// ---- layout statistic table ----

TEST(LayoutStatTableStorage, BinaryFormReadsBackAndWritesTheSameBytes)
{
    for (const bool titles : {true, false}) {
        SCOPED_TRACE(titles ? "with header titles" : "without");
        FLEStatTable table(nullptr, nullptr);
        DepFillTable(table, titles);
        SStringTable frozen(2);
        *(*frozen[1])[0] = "1,234";
        *(*frozen[1])[1] = "x";
        // Fixed texts turn the table from live to static, so the record also carries the text
        // table and IsLive has a value other than that of a new table to bring back.
        table.UseStaticTable(frozen);
        const std::string bytes = DepWrite(table);

        auto in = DepStream(bytes);
        std::unique_ptr<ObDraw> read(ObDrawFoundry::InstantiateFromStream(*in, nullptr));
        // The foundry gives null while it does not know the kind. The kinds are then registered
        // and the read is repeated on a fresh stream, because the first attempt may have moved the
        // marker.
        if (read == nullptr) {
            RegisterLayoutDependentKinds();
            in = DepStream(bytes);
            read.reset(ObDrawFoundry::InstantiateFromStream(*in, nullptr));
        }
        auto* back = dynamic_cast<FLEStatTable*>(read.get());
        ASSERT_NE(back, nullptr);
        // A marker short of the end would mean that fields were left unread, and the next object
        // on a page would then start in the middle of this one.
        EXPECT_EQ(in->GetMarker(), in->GetLength()) << "the whole record is read";
        DepExpectSameTable(table, *back);
        SStringTable frozenBack = back->StaticTable();
        EXPECT_EQ(Str(*(*frozenBack[1])[0]), "1,234");
        // Writing the copy again also covers what DepExpectSameTable leaves out, such as the
        // bounds: a difference in a stored field shows up as different bytes.
        EXPECT_EQ(DepWrite(*back), bytes);
    }
}

// The row and column records lie in the stream as the system reads them:
// reserved, batch, sample, path, control; then path, kind, command.
TEST(LayoutStatTableStorage, RecordsKeepTheirFieldOrder)
{
    FLEStatTable table(nullptr, nullptr);
    auto* row = new FLEStatTableRow;
    // The three numbers differ so that the order reserved, batch, sample can be told from the
    // bytes.
    row->sample = SampleIDT{1, 2, 3};
    row->path = "P";
    row->control = true;
    table.AppendRow(row);
    auto* column = new FLEStatTableColumn;
    column->path = "S";
    column->pieceType = 2;
    column->command = "Count";
    table.AppendColumn(column);
    const std::string bytes = DepWrite(table);
    // One row is 22 bytes with its count: count 1, then 1, 2, 3, the path as length 1 and "P", and
    // a single byte for the control flag.
    const std::string rowBytes = Be32(1) + Be32(1) + Be32(2) + Be32(3) + Be32(1) + "P" + std::string(1, '\1');
    // The kind takes four bytes in the stream, so 2 is stored as 00 00 00 02. The command follows
    // as length 5 and its characters, with no terminating null.
    const std::string columnBytes = Be32(1) + Be32(1) + "S" + Be32(2) + Be32(5) + "Count";
    // The titles' empty list comes right before the rows.
    EXPECT_NE(bytes.find(Be32(0) + rowBytes + columnBytes), std::string::npos);
}

// What the table window puts on the clipboard is what the layout reads.
TEST(LayoutStatTableStorage, ReadsTheTableWindowsClipboardForm)
{
    tableexport::LayoutTableLists lists;
    lists.titles = {SString("ID"), SString("Count")};
    tableexport::LayoutTableRow r;
    r.sample = SampleIDT{0, 2, 9};
    r.path = "Lymph";
    r.control = true;
    lists.rows.push_back(r);
    tableexport::LayoutTableColumn c;
    c.type = kQYMLStatisticPiece;
    c.command = "Count";
    lists.columns.push_back(c);
    SStringTable texts(2);
    *(*texts[1])[0] = "9";

    for (const bool frozen : {false, true}) {
        SHandleStream out;
        // A null text table asks for a live table, and a filled one for a static table. The Point
        // is given vertical first, so {25, 30} must come back as top 25 and left 30.
        WriteLayoutStatTable(out, lists, Point{25, 30}, frozen ? &texts : nullptr);
        auto in = DepStream(StreamString(out));
        FLEStatTable table(nullptr, *in, nullptr);
        EXPECT_EQ(in->GetMarker(), in->GetLength());
        EXPECT_EQ(table.GetBounds().top, 25);
        EXPECT_EQ(table.GetBounds().left, 30);
        ASSERT_EQ(table.CountRows(), 1);
        EXPECT_EQ(table.RowAt(0)->sample.sampleID, 9u);
        EXPECT_TRUE(table.RowAt(0)->control);
        ASSERT_EQ(table.CountColumns(), 1);
        // The writer was given kQYMLStatisticPiece and the reader answers with
        // kStatTableStatistic, so the two sets of constants have to agree on the stored number.
        EXPECT_EQ(table.ColumnAt(0)->pieceType, kStatTableStatistic);
        EXPECT_EQ(table.GetStyle().createdByTableEditor, 1);
        EXPECT_EQ(table.IsLive(), !frozen);
    }
}

// The static texts enter the record with version 112. A frozen table written at 111 therefore
// loses them and is shorter, and a reader at 111 must stop at the column widths instead of looking
// for more.
TEST(LayoutStatTableStorage, OlderStreamsEndAfterTheColumnWidths)
{
    FLEStatTable table(nullptr, nullptr);
    DepFillTable(table, true);
    table.UseStaticTable(SStringTable(1));
    const std::string v111 = DepWrite(table, 111);
    const std::string v112 = DepWrite(table, 112);
    EXPECT_LT(v111.size(), v112.size());
    // The stream gets the version it was written with. Read as the current version, the same bytes
    // would end before the fields the reader expects.
    auto in = DepStream(v111, 111);
    FLEStatTable back(nullptr, *in, nullptr);
    EXPECT_EQ(in->GetMarker(), in->GetLength());
    EXPECT_TRUE(back.IsLive()) << "a table before static texts is live";
}

// A record cut anywhere, or with counts larger than the bytes left, is bad
// data, never a read past the end.
TEST(LayoutStatTableStorage, DamagedRecordsAreBadData)
{
    FLEItemStatTable table(nullptr, nullptr, Point{5, 5});
    DepFillTable(table, true);
    const std::string bytes = DepWrite(table);
    // The step of 7 makes the cuts fall at different places inside four-byte fields: 60, 67, 74
    // and 81 leave remainders 0, 3, 2 and 1. The first 60 bytes are not cut into.
    for (size_t cut = 60; cut < bytes.size(); cut += 7) {
        auto in = DepStream(bytes.substr(0, cut));
        // The constructor does the reading, so building the object is the whole test. CodeOf runs
        // the lambda and returns the code of the error it raised, with 0 standing for none.
        EXPECT_EQ(CodeOf([&] { FLEItemStatTable t(nullptr, *in, nullptr); }), err_BadStreamData) << "cut at " << cut;
    }
    // The row count is the first count after the titles.
    FLEStatTable plain(nullptr, nullptr);
    std::string huge = DepWrite(plain);
    // The position is counted back from the end: the terms add up to 16 + 544 + 30 + 10 + 2 + 8 +
    // 1 + 4 = 615 bytes. This holds for a table without rows, columns or static texts, and a field
    // added to the tail changes the sum.
    const size_t rows = huge.size() - 4 * 4 - 2 * (2 + 2 + 2 + 2 + 6 + 2 + 256) - 15 * 2 - 5 * 2 - 2 - 8 - 1 - 4;
    // Checks that the computed position holds a zero count before it is overwritten. If the layout
    // has changed, the test is meant to stop here and not damage some other field.
    ASSERT_EQ(huge.substr(rows, 4), Be32(0));
    // The new count is still positive as a signed 32-bit number, so a test for negative counts
    // would not catch it. It has to be held against the bytes that remain.
    huge.replace(rows, 4, Be32(0x7FFFFFF0));
    auto in = DepStream(huge);
    EXPECT_EQ(CodeOf([&] { FLEStatTable t(nullptr, *in, nullptr); }), err_BadStreamData);
}

TEST(LayoutStatTableStorage, XMLFormReadsBackWithHostileTexts)
{
    for (const bool titles : {true, false}) {
        SCOPED_TRACE(titles ? "with header titles" : "without");
        FLEStatTable table(nullptr, nullptr);
        DepFillTable(table, titles);
        std::string text;
        auto element = DepXMLRoundTrip(table, &text);
        // Without a declaration an XML parser assumes UTF-8, in which a lone byte such as 0x9F is
        // an error. ISO-8859-1 gives a meaning to each byte value, so the Mac Roman texts can
        // pass.
        DepExpectWellFormed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + text, "stat-table.xml");
        EXPECT_EQ(Str(element->GetName()), "StatisticsTable");
        FLEStatTable back(nullptr, nullptr);
        // The reader gets the parsed element, not the one built from the table, so the values have
        // been through text once.
        back.StreamSelfFromXML(element.get(), SXMLReadContext());
        DepExpectSameTable(table, back);
    }
}

// Names are matched without regard to case; absent attributes take their
// defaults.
TEST(LayoutStatTableStorage, XMLValuesReadAsTheSystemWritesThem)
{
    SXMLElement e(SString("StatisticsTable"), 2);
    e.AddAttribute("horizontalJustification", SString("Default"));
    auto* columns = new SXMLElement(SString("Columns"), 2);
    struct {
        const char* type;
        UInt8 kind;
    } cases[] = {{"statistic", 2}, {"PROPERTY", 3}, {"Key", 1}, {"nonsense", 0}};
    // Spellings in lower, upper and mixed case must all be recognised, and an unknown word must
    // give kind 0 without dropping the column or failing the read.
    for (const auto& c : cases) {
        auto* column = new SXMLElement(SString("Column"), 0);
        column->AddAttribute("type", SString(c.type));
        columns->AddElement(column);
    }
    e.AddElement(columns);
    SString text;
    e.StreamTo(text);
    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(text));
    FLEStatTable table(nullptr, nullptr);
    table.StreamSelfFromXML(&parsed, SXMLReadContext());
    ASSERT_EQ(table.CountColumns(), 4);
    for (SInt32 i = 0; i < 4; ++i)
        EXPECT_EQ(table.ColumnAt(i)->pieceType, cases[i].kind) << cases[i].type;
    // The word "Default" is stored as -1, while a missing attribute gives 0. The two are different
    // values and must not be merged.
    EXPECT_EQ(table.GetStyle().horizontalJustification, -1);
    EXPECT_EQ(table.GetStyle().verticalJustification, 0) << "absent";
    EXPECT_EQ(table.GetStyle().firstRowHeader, 0) << "absent";
    EXPECT_EQ(table.CountRows(), 0);
}

// ---- graph-attached table ----

TEST(ItemStatTable, StartsWithGateNameAndFrequencyColumns)
{
    FLEItemStatTable table(nullptr, nullptr, P(40, 30));
    EXPECT_EQ(table.GetType(), UInt32(kObItemStatTableType));
    // P takes the horizontal coordinate first and Rect starts with the top, so P(40, 30) becomes
    // top 30 and left 40. A new table is 10 by 10 until it is laid out.
    EXPECT_EQ(table.GetBounds(), (Rect{30, 40, 40, 50}));
    ASSERT_EQ(table.CountColumns(), 2);
    EXPECT_EQ(table.ColumnAt(0)->pieceType, kStatTableProperty);
    EXPECT_EQ(Str(table.ColumnAt(0)->command), "GateName");
    EXPECT_EQ(table.ColumnAt(1)->pieceType, kStatTableStatistic);
    EXPECT_EQ(Str(table.ColumnAt(1)->command), "Freq. of Parent");
    ASSERT_EQ(table.HeaderTitles().GetCount(), 2);
    EXPECT_EQ(Str(*table.HeaderTitles()[0]), "Gate name");
    EXPECT_TRUE(table.GetStyle().headerFillColor == (RGBColor{0xDDDD, 0xDDDD, 0xDDDD}));
    // Off by default, so Recreate looks at the last layer until SetShowLayerGates(true) is called.
    EXPECT_FALSE(table.GetShowLayerGates());
    EXPECT_EQ(table.GetParentItem(), nullptr);
}

// ---- legend ----

TEST(LegendSpecStorage, BinaryBytesAndXMLDefaults)
{
    LegendSpec spec;
    spec.name = "Lymph/CD3";
    spec.sample = SampleIDT{0, 1, 7};
    spec.fillColor = RGBColor{0x1111, 0x2222, 0x3333};
    spec.lineColor = RGBColor{0x4444, 0x5555, 0x6666};
    spec.flags = kLegendSpecControl;
    spec.dashLength = 4;
    spec.penWidth = 2;
    spec.filled = 1;
    SHandleStream out;
    // With false the name is left out and the record has a fixed size: 12 bytes of identifiers, 12
    // of colours, 4 of flags, 2 each for dash and pen, and 1 for filled, which makes 33.
    spec.PutSelf(&out, false);
    EXPECT_EQ(StreamString(out), Be32(0) + Be32(1) + Be32(7) + Be16(0x1111) + Be16(0x2222) + Be16(0x3333) +
                                     Be16(0x4444) + Be16(0x5555) + Be16(0x6666) + Be32(1) + Be16(4) + Be16(2) +
                                     std::string(1, '\1'));
    SHandleStream named;
    spec.PutSelf(&named, true);
    auto in = DepStream(StreamString(named));
    LegendSpec back;
    // The reader is told that a name is present, exactly as the writer was. The stream does not
    // say so itself, and with differing flags the fields after it would be read from the wrong
    // place.
    back.GetSelf(in.get(), true);
    EXPECT_EQ(Str(back.name), "Lymph/CD3");
    EXPECT_EQ(back.sample.sampleID, 7u);
    EXPECT_EQ(back.flags, kLegendSpecControl);
    EXPECT_EQ(back.penWidth, 2);

    LegendSpec plain;
    SXMLElement layer(SString("Layer"), 0);
    plain.StreamToXML(&layer);
    const std::string xml = ElementText(layer);
    for (const char* omitted : {"dashLength", "penWidth", "filled", "control"})
        EXPECT_EQ(xml.find(omitted), std::string::npos) << omitted << " at its default is left out";
    SXMLElement bare(SString("Layer"), 0);
    LegendSpec read;
    // The fields start away from their defaults to show that an absent attribute resets them.
    // Since the writer omits defaults, a reader that left fields alone would keep old values. The
    // pen width goes back to 1, not 0.
    read.penWidth = 9;
    read.filled = 1;
    read.flags = kLegendSpecControl;
    read.StreamFromXML(&bare);
    EXPECT_EQ(read.penWidth, 1);
    EXPECT_EQ(read.filled, 0);
    EXPECT_EQ(read.flags, 0u);
}

TEST(LegendStorage, ColumnsAndGridColourByStreamVersion)
{
    FLegendItem legend(nullptr);
    legend.AddColumnAt(0, FLegendColumn{kStatTableKeyword, SString("$CYT"), SString("Cytometer")});
    legend.AddColumnAt(1, FLegendColumn{kStatTableStatistic, SString("Count"), SString()});
    legend.SetGridColor(RGBColor{1, 2, 3});
    struct Case {
        SInt32 version;
        std::vector<std::string> commands;
        std::vector<std::string> headings;
        RGBColor grid;
    } cases[] = {
        {76, {"SampleName", "Path"}, {"Sample", "Path"}, kGray2},
        {77, {"$CYT", "Count"}, {"", ""}, kGray2},
        {110, {"$CYT", "Count"}, {"", ""}, RGBColor{1, 2, 3}},
        {125, {"$CYT", "Count"}, {"Cytometer", ""}, RGBColor{1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // A stream of each version holds what that version wrote.
        SHandleStream box;
        // The qualified call writes just the text box part of the legend. The legend's own fields
        // are then added by hand below, in the shape that belongs to the version under test.
        legend.ObTextBox::PutSelf(&box, nullptr);
        std::string boxBytes = StreamString(box);
        // The flag is the last byte of the text box record, so dropping one byte gives the shorter
        // form used up to version 97.
        if (c.version <= 97) boxBytes.pop_back();   // no resize-to-text flag yet
        SHandleStream out;
        out.SetVersion(c.version);
        out.WriteBlock(boxBytes.data(), SInt32(boxBytes.size()));
        out.PutLong(SInt32(0));
        if (c.version >= 77) {
            out.PutLong(SInt32(2));
            for (SInt32 i = 0; i < 2; ++i) {
                // A bit above the low byte is set on purpose: type 2 goes out as 0x102 and must
                // come back as 2. The reader has to mask the long before using it.
                out.PutLong(SInt32(legend.ColumnAt(i).type) | 0x100);
                legend.ColumnAt(i).command.StreamTo(out);
                if (c.version > 110) legend.ColumnAt(i).heading.StreamTo(out);
            }
            if (c.version > 77) out.Put(legend.GetGridColor());
        }
        auto in = DepStream(StreamString(out), c.version);
        FLegendItem back(*in, nullptr);
        EXPECT_EQ(in->GetMarker(), in->GetLength());
        ASSERT_EQ(back.CountColumns(), SInt32(c.commands.size()));
        for (SInt32 i = 0; i < back.CountColumns(); ++i) {
            EXPECT_EQ(Str(back.ColumnAt(i).command), c.commands[size_t(i)]);
            EXPECT_EQ(Str(back.ColumnAt(i).heading), c.headings[size_t(i)]);
            EXPECT_LE(back.ColumnAt(i).type, 3) << "the low byte is the type";
        }
        EXPECT_TRUE(back.GetGridColor() == c.grid);
    }
    // The current form is what the legend writes itself.
    auto in = DepStream(DepWrite(legend));
    FLegendItem back(*in, nullptr);
    // The bytes are compared instead of the fields, so the text box part is covered along with the
    // columns and the grid colour.
    EXPECT_EQ(DepWrite(back), DepWrite(legend));
}

TEST(LegendStorage, XMLFormReadsBackWithHostileTexts)
{
    FLegendItem legend(nullptr);
    for (SInt32 i = 0; i < 4; ++i)
        legend.AddColumnAt(i, FLegendColumn{UInt8(i), SString(kDepHostile[i]), SString(kDepHostile[3 - i])});
    legend.SetGridColor(RGBColor{0x1234, 0x5678, 0x9ABC});
    std::string text;
    auto element = DepXMLRoundTrip(legend, &text);
    DepExpectWellFormed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + text, "legend.xml");
    EXPECT_EQ(Str(element->GetName()), "Legend");
    FLegendItem back(nullptr);
    back.StreamSelfFromXML(element.get(), SXMLReadContext());
    EXPECT_EQ(back.GetType(), UInt32(kObLegendType));
    ASSERT_EQ(back.CountColumns(), 4);
    for (SInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(back.ColumnAt(i).type, i);
        EXPECT_EQ(Str(back.ColumnAt(i).command), kDepHostile[i]);
        EXPECT_EQ(Str(back.ColumnAt(i).heading), kDepHostile[3 - i]);
    }
    EXPECT_TRUE(back.GetGridColor() == (RGBColor{0x1234, 0x5678, 0x9ABC}));
}

TEST(LegendColumns, EnsureColumnsFollowsLayersAndPreference)
{
    // The specs come from new and stay the test's own: the array holds just their addresses, and
    // the loop at the end of each case deletes them.
    auto layer = [](UInt32 sample, const char* name) {
        auto* spec = new LegendSpec;
        spec->sample.sampleID = sample;
        spec->name = name;
        return spec;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<UInt32, const char*>> layers;
        std::vector<const char*> preference;
        bool frequencyOfParent;
        std::vector<std::string> headings;
    } cases[] = {
        {"one sample, one gate", {{1, "Lymph"}, {1, "Lymph"}}, {}, true, {"Gate", "%"}},
        {"samples differ, names too", {{1, "A"}, {2, "B"}, {1, "A"}}, {}, false, {"Sample", "Gate", "%Total"}},
        {"samples differ, same name", {{1, "A"}, {2, "A"}}, {}, true, {"Sample", "%"}},
        {"ungated", {{1, "Ungated"}, {1, "Ungated"}}, {}, true, {"Gate", "Count"}},
        {"preference entries",
         {{1, "A"}},
         {"GateName", "nothing", "Keyword: $FIL", "Freq. of Total"},
         true,
         {"Gate", "$FIL", "%Total"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preferences are made inside the loop so that one case's settings do not reach the
        // next. The entries are also cleared before the case's own are appended.
        ScopedAppPreferences prefs;
        prefs.Set(WS_ShowFrequencyOfParent)->WS_ShowFrequencyOfParent = c.frequencyOfParent;
        SStringArray& entries = prefs.Set(LE_LegendColumns)->LE_LegendColumns;
        entries.Clear();
        for (const char* e : c.preference)
            *entries[SStringArray::NextNewElement] = e;
        LArray layers(sizeof(LegendSpec*));
        for (const auto& [sample, name] : c.layers) {
            LegendSpec* spec = layer(sample, name);
            // The array copies raw bytes from the address it is given, so it gets the address of
            // the pointer, and what it stores is the pointer itself.
            layers.AddItem(&spec, sizeof spec);
        }
        FLegendItem legend(nullptr);
        legend.SetLegendData(&layers);
        legend.EnsureColumns();
        std::vector<std::string> headings;
        for (SInt32 i = 0; i < legend.CountColumns(); ++i) {
            const FLegendColumn& col = legend.ColumnAt(i);
            // A column without a heading is judged by its command, so the expected lists hold
            // whichever of the two texts is present.
            headings.push_back(Str(col.heading.IsEmpty() ? col.command : col.heading));
        }
        EXPECT_EQ(headings, c.headings);
        // The legend reads the layers through the array, so it lets go of them before the specs
        // are deleted and the array ends.
        legend.SetLegendData(nullptr);
        for (UInt32 i = 1; i <= layers.GetCount(); ++i) {
            LegendSpec* spec = nullptr;
            layers.FetchItemAt(i, &spec);
            delete spec;
        }
    }
}

// Rows stand bottom up under the header: layer 1 at the bottom.
TEST(LegendGeometry, RowsStandUnderTheHeaderLastLayerFirst)
{
    LArray layers(sizeof(LegendSpec*));
    std::vector<std::unique_ptr<LegendSpec>> owned;
    for (int i = 0; i < 3; ++i) {
        owned.push_back(std::make_unique<LegendSpec>());
        LegendSpec* spec = owned.back().get();
        layers.AddItem(&spec, sizeof spec);
    }
    FLegendItem legend(nullptr);
    legend.SetLegendData(&layers);
    legend.SetBounds(Rect{100, 10, 200, 210});
    legend.SetRowHeightValue(12);
    // With top 100 and row height 12 the first row starts at 100 + 12 + 3 = 115. The header text
    // keeps 3 clear on both sides, from 103 to 112.
    EXPECT_EQ(legend.GetHeaderTextRect().top, 103);
    EXPECT_EQ(legend.GetHeaderTextRect().bottom, 115 - 3);
    // Rows are numbered from 0 and the last stands highest: the top is 115 + (2 - row) * 12,
    // giving 115 for row 2, 127 for row 1 and 139 for row 0.
    EXPECT_EQ(legend.GetRowRect(2).top, 115);
    EXPECT_EQ(legend.GetRowRect(2).bottom, 127);
    EXPECT_EQ(legend.GetRowRect(0).top, 139);
    EXPECT_EQ(legend.GetRowRect(0).bottom, 151);
    // The points are horizontal first, so 140 is the height that falls in row 0 (139 to 151) and
    // 120 falls in row 2. A point in the header gives a number past the last row, which callers
    // must check before using it.
    EXPECT_EQ(legend.Point2Row(P(50, 140)), 0);
    EXPECT_EQ(legend.Point2Row(P(50, 120)), 2);
    EXPECT_GE(legend.Point2Row(P(50, 104)), 3) << "the header";
    legend.SetLegendData(nullptr);
}

// ---- annotation ----

TEST(AnnotationStorage, BothFormsKeepTextAndOwner)
{
    FAnnotationItem note(nullptr);
    note.SetText(kDepHostile[0], -1);
    note.SetBounds(Rect{5, 6, 40, 90});
    EXPECT_EQ(note.GetType(), UInt32(kObAnnotationType));
    EXPECT_EQ(note.PointToHandleIndex(P(6, 5)), -1) << "no handles";

    const std::string bytes = DepWrite(note);
    auto in = DepStream(bytes);
    FAnnotationItem back(*in, nullptr);
    EXPECT_EQ(in->GetMarker(), in->GetLength());
    EXPECT_EQ(Str(back.GetText()), kDepHostile[0]);
    EXPECT_EQ(DepWrite(back), bytes);
    // The owner's identifier is the last field of the record, and 0 stands for an annotation that
    // belongs to no graph item.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), Be32(0)) << "no owner";

    std::string text;
    auto element = DepXMLRoundTrip(note, &text);
    DepExpectWellFormed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + text, "annotation.xml");
    EXPECT_EQ(Str(element->GetName()), "Annotation");
    FAnnotationItem fromXML(nullptr);
    fromXML.StreamSelfFromXML(element.get(), SXMLReadContext());
    EXPECT_EQ(Str(fromXML.GetText()), kDepHostile[0]);
    EXPECT_EQ(Str(SString(kAnnotationIndicator)), "<Annotation>");
}

// Justification and rotation are the graph item's; font and size are not.
TEST(AnnotationAttributes, JustificationAndRotationDoNotApply)
{
    FAnnotationItem note(nullptr);
    SInt16 value = 1;
    for (SInt32 attribute : {11, 13}) {
        // The refusal has to be visible to the caller: GetAttribute returns 0 and SetAttribute
        // returns false, so nothing is shown or changed for these attributes.
        EXPECT_EQ(note.GetAttribute(ObAttribute(attribute), &value, false), 0) << attribute;
        EXPECT_FALSE(note.SetAttribute(ObAttribute(attribute), &value)) << attribute;
    }
    FLegendItem legend(nullptr);
    for (SInt32 attribute : {10, 11, 13})
        EXPECT_FALSE(legend.SetAttribute(ObAttribute(attribute), &value)) << attribute;
}

// ---- finding the graph item again ----

class DependentsParentLink : public ::testing::Test {
protected:
    // The pointers are plain and nothing here deletes the objects. The tests hand them to the view
    // with AddDrawObject. All() gives them as base pointers, in the order note, legend, table.
    struct ReadDependents {
        FAnnotationItem* note;
        FLegendItem* legend;
        FLEItemStatTable* table;
        std::vector<ObDraw*> All() const { return {note, legend, table}; }
    };

    // A graph item on the page with the stream identifier given.
    ChartItemDouble* AddItem(SInt32 id)
    {
        auto* item = new ChartItemDouble(&mView);
        mView.AddDrawObject(item);
        item->SetStreamIdentifier(id);
        return item;
    }
    // The three dependents as written by the objects given and read back,
    // not yet on the page.
    ReadDependents Reread(ObDraw& note, ObDraw& legend, ObDraw& table)
    {
        // Each object gets a stream of its own, since the constructors called below read a single
        // record from its start.
        auto noteIn = DepStream(DepWrite(note));
        auto legendIn = DepStream(DepWrite(legend));
        auto tableIn = DepStream(DepWrite(table));
        return {new FAnnotationItem(*noteIn, &mView), new FLegendItem(*legendIn, &mView),
                new FLEItemStatTable(nullptr, *tableIn, &mView)};
    }
    // Dependents written while attached to the item and read back.
    ReadDependents WrittenAttachedTo(ChartItemDouble* item)
    {
        FAnnotationItem note(&mView);
        FLegendItem legend(&mView);
        FLEItemStatTable table(nullptr, &mView, Point{0, 0});
        // The originals must be held while they are written, because that is where the owner's
        // identifier in the bytes comes from. They live on the stack, so the item releases them
        // before they go out of scope.
        item->Hold(&note, &legend, &table);
        ReadDependents read = Reread(note, legend, table);
        item->Hold(nullptr, nullptr, nullptr);
        return read;
    }

    DependentsTestView mView;
};

TEST_F(DependentsParentLink, DependentsFindTheirItemByStreamIdentifier)
{
    ChartItemDouble* item = AddItem(500);
    const SInt32 id = item->GetStreamIdentifier();

    // Written while attached, read back detached with the owner's identifier.
    const auto [readNote, readLegend, readTable] = WrittenAttachedTo(item);
    // Reading restores just the number. The pointer to the item stays null until AssignDependents
    // has looked the number up among the objects on the page.
    EXPECT_EQ(readNote->GetParentStreamID(), id);
    EXPECT_EQ(readLegend->GetParentStreamID(), id);
    EXPECT_EQ(readTable->GetParentStreamID(), id);
    EXPECT_EQ(readTable->GetParentItem(), nullptr);

    // The dependents must be in the view's list before AssignDependents runs, because it works on
    // that list and looks for both dependents and owners there.
    for (ObDraw* o : std::vector<ObDraw*>{readNote, readLegend, readTable})
        mView.AddDrawObject(o);
    ObDrawView::AssignDependents(&mView.Objects());
    EXPECT_EQ(readNote->GetParentItem(), item);
    EXPECT_EQ(readLegend->GetParentItem(), item);
    EXPECT_EQ(readTable->GetParentItem(), item);
    EXPECT_EQ(item->attached.size(), 3u);
    EXPECT_EQ(readTable->GetDependentsController(), item);
    EXPECT_TRUE(readTable->IsADependent());
}

// A stored owner of 0, one that names nothing, or one that names something
// other than a graph item leaves the dependent on the page by itself.
TEST_F(DependentsParentLink, UnknownOwnersLeaveDependentsDetached)
{
    auto* rect = new ObRectangle(&mView);
    mView.AddDrawObject(rect);
    SInt32 counter = 700;
    rect->SetStreamIdentifier(counter);
    // The four owners cover the ways to miss: 0 names nobody, -3 and 9999 match no object, and 700
    // is the rectangle added above, which exists but cannot hold dependents.
    for (const SInt32 owner : {0, -3, 9999, 700}) {
        SCOPED_TRACE(owner);
        SXMLElement built(SString("GateStatTable"), 0);
        built.Add("ownerStreamIdentifier", owner);
        SString text;
        built.StreamTo(text);
        SXMLElement e;
        ASSERT_TRUE(e.StreamFrom(text));
        auto* table = new FLEItemStatTable(nullptr, &mView, Point{0, 0});
        table->StreamSelfFromXML(&e, SXMLReadContext());
        auto* legend = new FLegendItem(&mView);
        // Reading marks the parts of an element as used. The marks are cleared so that the next
        // object sees the same element as if it were fresh.
        e.SetAllUnRead();
        legend->StreamSelfFromXML(&e, SXMLReadContext());
        auto* note = new FAnnotationItem(&mView);
        e.SetAllUnRead();
        note->StreamSelfFromXML(&e, SXMLReadContext());
        for (ObDraw* o : std::vector<ObDraw*>{table, legend, note})
            mView.AddDrawObject(o);
        // An unmatched owner is an ordinary case, not bad data, so the call must finish without
        // raising an error.
        EXPECT_EQ(CodeOf([&] { ObDrawView::AssignDependents(&mView.Objects()); }), 0);
        EXPECT_EQ(table->GetParentItem(), nullptr);
        EXPECT_EQ(legend->GetParentItem(), nullptr);
        EXPECT_EQ(note->GetParentItem(), nullptr);
        // Detached, they write owner 0: the page is renumbered on save, and
        // the identifier read could then name another graph item and attach
        // them to it on the next read.
        for (ObDraw* o : std::vector<ObDraw*>{table, legend, note}) {
            std::unique_ptr<SXMLElement> out(ObDrawFoundry::StreamToXML(o));
            EXPECT_NE(ElementText(*out).find("ownerStreamIdentifier=\"0\""), std::string::npos);
        }
        auto* row = new FLEStatTableRow;
        row->path = "kept";
        table->AppendRow(row);
        table->Recreate();   // nothing to rebuild from: the rows stay
        EXPECT_EQ(table->CountRows(), 1);
        for (ObDraw* o : std::vector<ObDraw*>{table, legend, note}) {
            // The objects leave the page before they are deleted, so the view keeps no pointer to
            // them and the next owner starts with just the rectangle.
            mView.RemoveDrawObject(o);
            delete o;
        }
    }
}

// Dependents read with their owner's identifier and then left by it (the
// graph item deleted) write owner 0: the next save renumbers the page, and a
// new item given that identifier must not collect them on the next read.
TEST_F(DependentsParentLink, LeftByTheirItemTheyWriteNoOwner)
{
    ChartItemDouble* item = AddItem(500);
    const ReadDependents first = WrittenAttachedTo(item);
    const std::vector<ObDraw*> read = first.All();
    for (ObDraw* o : read)
        mView.AddDrawObject(o);
    ObDrawView::AssignDependents(&mView.Objects());
    ASSERT_EQ(item->attached.size(), 3u);

    // Deleting the item must make the dependents forget both the pointer and the identifier they
    // were read with. The identifier is what could otherwise be written out again.
    mView.RemoveDrawObject(item);
    delete item;
    // The new item takes the same identifier, 500, so a number left over in a dependent would find
    // it.
    ChartItemDouble* newcomer = AddItem(500);
    for (ObDraw* o : read) {
        std::unique_ptr<SXMLElement> out(ObDrawFoundry::StreamToXML(o));
        EXPECT_NE(ElementText(*out).find("ownerStreamIdentifier=\"0\""), std::string::npos) << ElementText(*out);
    }
    // Read again, nothing names the newcomer.
    for (ObDraw* o : Reread(*first.note, *first.legend, *first.table).All())
        mView.AddDrawObject(o);
    ObDrawView::AssignDependents(&mView.Objects());
    EXPECT_TRUE(newcomer->attached.empty());
}

TEST_F(DependentsParentLink, MovesAreReportedAndDeletionDetaches)
{
    auto* item = new ChartItemDouble(&mView);
    mView.AddDrawObject(item);
    auto* note = new FAnnotationItem(&mView);
    auto* legend = new FLegendItem(&mView);
    auto* table = new FLEItemStatTable(nullptr, &mView, Point{0, 0});
    item->Hold(note, legend, table);
    table->Move(5, 0);
    legend->Move(0, -3);
    note->Move(2, 2);
    using Report = std::tuple<std::string, SInt16, SInt16>;
    // The reports come in the order of the moves, with the horizontal distance first: the table's
    // 5 also shows up as left 5 in its bounds below.
    EXPECT_EQ(item->reports, (std::vector<Report>{{"table", 5, 0}, {"legend", 0, -3}, {"annotation", 2, 2}}));
    EXPECT_EQ(table->GetBounds().left, 5);

    // Each destructor has to tell the item, which then drops its pointer. Without that the getters
    // below would return deleted objects.
    delete table;
    delete legend;
    delete note;
    EXPECT_EQ(item->clears, 3);
    EXPECT_EQ(item->GetStatTable(), nullptr);
    EXPECT_EQ(item->GetLegendItem(), nullptr);
    EXPECT_EQ(item->GetAnnotationItem(), nullptr);

    // Without a parent nothing is told.
    FLEItemStatTable alone(nullptr, &mView, Point{0, 0});
    // The count of reports stays at 3, so a table without a parent moves quietly and does not
    // reach the item that held the earlier one.
    alone.Move(1, 1);
    EXPECT_EQ(item->reports.size(), 3u);
}

// Rebuilding looks at the last layer, or at every layer in order; layers of
// different samples get the sample named, once however often it is rebuilt.
TEST_F(DependentsParentLink, RecreateLooksAtTheLayersAsAsked)
{
    auto* item = new ChartItemDouble(&mView);
    mView.AddDrawObject(item);
    item->layerCount = 3;
    FLEItemStatTable table(nullptr, &mView, P(0, 0));
    item->Hold(nullptr, nullptr, &table);

    table.Recreate();
    // Layers are asked for by number from 1, so with three layers the last is 3, and it is the one
    // asked about when layer gates are not shown.
    EXPECT_EQ(item->layersAsked, (std::vector<SInt32>{3}));
    EXPECT_EQ(table.CountColumns(), 2) << "one sample: no sample column";
    // The record is emptied so that the next comparison sees the second rebuild alone.
    item->layersAsked.clear();
    table.SetShowLayerGates(true);
    table.Recreate();
    EXPECT_EQ(item->layersAsked, (std::vector<SInt32>{1, 2, 3}));

    item->homosampular = false;
    table.Recreate();
    table.Recreate();
    // Two rebuilds must still give three columns, not four: Recreate has to notice that the sample
    // column is already there. Its title goes in front too, so titles and columns stay in step.
    ASSERT_EQ(table.CountColumns(), 3);
    EXPECT_EQ(Str(table.ColumnAt(0)->command), "SampleName");
    EXPECT_EQ(table.ColumnAt(0)->pieceType, kStatTableProperty);
    ASSERT_EQ(table.HeaderTitles().GetCount(), 3);
    EXPECT_EQ(Str(*table.HeaderTitles()[0]), "Sample");
    EXPECT_EQ(Str(*table.HeaderTitles()[1]), "Gate name");
    EXPECT_EQ(table.CountRows(), 0) << "no populations under the layers' nodes";
    item->Hold(nullptr, nullptr, nullptr);
}

// The annotation's text is the graph item's, rebuilt when it is invalidated.
TEST_F(DependentsParentLink, AnnotationTakesItsTextFromTheItem)
{
    auto* item = new ChartItemDouble(&mView);
    mView.AddDrawObject(item);
    FAnnotationItem note(&mView);
    note.SetText("old", -1);
    EXPECT_FALSE(note.InvalidateText(nullptr)) << "no parent";
    item->Hold(&note, nullptr, nullptr);
    item->annotationText = "Lymph\rCount 1,234";
    // Invalidating does not fetch the text; it marks the content as needed and reports that a
    // parent exists. The new text arrives with the next DrawSelf, so GetText may still give the
    // old one until then.
    EXPECT_TRUE(note.InvalidateText(nullptr));
    EXPECT_EQ(note.GetValidityByte(), kObContentNeeded);
    note.DrawSelf(nullptr, 1, 0, 0);
    EXPECT_EQ(Str(note.GetText()), "Lymph\rCount 1,234");

    // A parent without a node gives an empty text, and the note is settled.
    item->annotationText = "";
    note.InvalidateText(nullptr);
    note.DrawSelf(nullptr, 1, 0, 0);
    EXPECT_EQ(Str(note.GetText()), "");
    // An empty answer must also count as done. If the note stayed marked as needing content, it
    // would ask its parent again on later draws.
    EXPECT_EQ(note.GetValidityByte(), kObContentReady);
    // The note is on the stack while the item stays with the view, so the link is cut before the
    // note goes away.
    item->Hold(nullptr, nullptr, nullptr);
}
