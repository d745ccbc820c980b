// The table exports read back: the tab-separated text split at carriage
// returns and tabs, the XML document through Qt's reader and xmllint, the
// layout table's lists and the trailer of its clipboard data.
#include "Source/Analysis/Tables/FTableExportText.h"

#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QXmlStreamReader>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::vector<std::string>>;

// The text split at carriage returns and tabs; the final carriage return
// must be there and gives no line.
Lines ExportLinesOf(const SString& text)
{
    // Splits by hand so that empty cells survive: "s2.fcs\t99\t" gives three cells, the last one
    // empty. A text without its final carriage return is still split, after the failure has been
    // recorded.
    std::string s = Str(text);
    Lines lines;
    EXPECT_TRUE(!s.empty() && s.back() == '\r') << "every line ends with a carriage return";
    // ASSERT_TRUE needs a function returning void, so the check above cannot stop the parsing. The
    // condition is tested again here because pop_back on an empty string is undefined, and an
    // unterminated last line must keep its last character.
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
    size_t start = 0;
    while (true) {
        size_t end = s.find('\r', start);
        std::string line = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The reference stays valid because lines does not grow again until the inner loop has
        // taken this line's last cell.
        std::vector<std::string>& cells = lines.emplace_back();
        size_t from = 0;
        while (true) {
            size_t tab = line.find('\t', from);
            cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Four columns, the third hidden; titles with doubled commas; two data rows
// and a summary row.
FTableExportGrid ExportFixtureGrid()
{
    // labels, hidden and each row run in parallel: index i in all of them is the same column, so a
    // change to one needs the others changed too.
    FTableExportGrid grid;
    grid.labels = {SString("Sample"), SString("Lymph,Count"), SString("Hidden"),
                   SString("A,,B,Mean,FL1-H:")};
    grid.hidden = {false, false, true, false};
    // The hidden column's x, y and z appear in none of the expected texts, so a hidden cell that
    // slips through makes the comparison fail.
    grid.rows = {{SString("s1.fcs"), SString("120"), SString("x"), SString("3.5")},
                 {SString("s2.fcs"), SString("99"), SString("y"), SString("")},
                 {SString("Mean"), SString("109.5"), SString("z"), SString("3.5")}};
    return grid;
}

}  // namespace

TEST(TableExportText, PlainAndTransposedTextsGiveTheVisibleCells)
{
    struct Case {
        bool transpose;
        Lines expected;
    };
    // Plain, the grid gives four lines of three cells. Transposed, each visible column becomes a
    // line, giving three lines of four cells, and the corner title "Sample" is replaced by
    // "Statistic". Both ways "A,,B" is written as "A,B" while the closing colon stays.
    const Case cases[] = {
        {false,
         {{"Sample", "Lymph,Count", "A,B,Mean,FL1-H:"},
          {"s1.fcs", "120", "3.5"},
          {"s2.fcs", "99", ""},
          {"Mean", "109.5", "3.5"}}},
        {true,
         {{"Statistic", "s1.fcs", "s2.fcs", "Mean"},
          {"Lymph,Count", "120", "99", "109.5"},
          {"A,B,Mean,FL1-H:", "3.5", "", "3.5"}}},
    };
    const FTableExportGrid grid = ExportFixtureGrid();
    for (const Case& c : cases) {
        SString out;
        tableexport::ConvertText(grid, c.transpose, out);
        EXPECT_EQ(ExportLinesOf(out), c.expected) << "transpose " << c.transpose;
        // Cells holding commas are written bare, without the quoting a comma-separated format
        // would need.
        EXPECT_EQ(Str(out).find('"'), std::string::npos);
    }
}

TEST(TableExportText, ShortRowsArePaddedAndNoRowsGiveTheTitlesOnly)
{
    FTableExportGrid grid;
    grid.labels = {SString("Sample"), SString("K")};
    grid.hidden = {false, false};
    SString out;
    tableexport::ConvertText(grid, false, out);
    EXPECT_EQ(Str(out), "Sample\tK\r");
    // One cell for two labels: the missing second cell is written as an empty one, so the line
    // still has its tab and the columns stay aligned.
    grid.rows = {{SString("only")}};
    // out still holds the titles from the first call; the expected text shows that ConvertText
    // replaces what is there instead of appending.
    tableexport::ConvertText(grid, false, out);
    EXPECT_EQ(Str(out), "Sample\tK\ronly\t\r");
}

TEST(TableExportText, CommaSplittingKeepsDoubledCommasInsidePieces)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Commas are paired from the left. In ",,," the first two make one literal comma and the third
    // separates, which leaves an empty last piece. Empty text gives one empty piece, not none.
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b,c", {"a,b", "c"}},
        {"a,", {"a", ""}},
        {",,,", {",", ""}},
    };
    for (const Case& c : cases) {
        std::vector<SString> pieces;
        tableexport::SplitAtCommas(SString(c.text), pieces);
        std::vector<std::string> got;
        for (const SString& p : pieces) got.push_back(Str(p));
        EXPECT_EQ(got, c.pieces) << c.text;
    }
}

TEST(TableExportText, LatinOneKeepsWhatItHasAndReferencesTheRest)
{
    struct Case {
        std::string macRoman;
        std::string latin1;
    };
    // Characters that Latin-1 has become its single byte, the others a decimal character
    // reference. The markup characters pass through unchanged, so escaping them is not this
    // function's work and has to happen before references are put in.
    const Case cases[] = {
        {"plain <&>", "plain <&>"},
        {"\x8E", "\xE9"},                 // e acute
        {"\xA5", "&#8226;"},              // bullet
        {"\xC9", "&#8230;"},              // ellipsis
        {"\xB2\xB3\xAD\xD0", "&#8804;&#8805;&#8800;&#8211;"},
        {"\xA1\xA7", "\xB0\xDF"},         // degree, sharp s
    };
    for (const Case& c : cases) {
        std::string out;
        tableexport::MacRomanToLatin1(c.macRoman.data(), c.macRoman.size(), out);
        EXPECT_EQ(out, c.latin1);
    }
}

namespace {

// The map sorts by attribute name, so comparisons through it ignore the order in the document;
// XMLAttributesFollowTheTitleForm checks the order on the element's text.
struct ReadEntry {
    std::map<std::string, std::string> attributes;
};

// The document through Qt's reader: the Row elements with their Entry
// attributes (as UTF-8), the document type, and any error.
struct ReadTableXML {
    std::vector<std::vector<ReadEntry>> rows;
    std::string docType;
    std::string error;
};

ReadTableXML ReadTableXMLBytes(const std::string& bytes)
{
    ReadTableXML read;
    // The reader gets raw bytes, not a QString, so that it decodes them by the encoding named in
    // the XML declaration, and a wrong declaration would show in the values.
    QXmlStreamReader reader(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // atEnd is also true after a parse error, so a malformed document ends the loop; the rows read
    // up to then are kept and the error is picked up below.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isDTD())
            read.docType = reader.dtdName().toString().toStdString();
        if (!reader.isStartElement())
            continue;
        const QString name = reader.name().toString();
        if (name == "Row") {
            read.rows.emplace_back();
        } else if (name == "Entry" && !read.rows.empty()) {
            // An Entry joins the latest Row. One that comes before the first Row is passed over,
            // since back() needs a non-empty vector.
            ReadEntry& entry = read.rows.back().emplace_back();
            for (const QXmlStreamAttribute& a : reader.attributes())
                entry.attributes[a.name().toString().toStdString()] = a.value().toString().toStdString();
        }
    }
    if (reader.hasError())
        read.error = reader.errorString().toStdString();
    return read;
}

}  // namespace

TEST(TableExportText, XMLDocumentReadsBackAsTheCells)
{
    // Titles: a three-piece title whose parameter ends with a colon, a name,
    // an empty title; a blank line and a blank cell.
    const SString text(
        "Sample\tLymph,Median, FL1-H:\tCD4 %\t\r"
        "s1.fcs\t12.5\t\xA5\tz\r"
        " \t \r"
        "s2 & <x>\t\t7\t\r");
    std::string bytes;
    tableexport::MakeXMLDocument(text, bytes);

    const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r<!DOCTYPE Qyntel_Table>\r";
    // Compared as bytes because the reader would accept other line ends and spacing; this pins the
    // carriage returns and the exact declaration.
    EXPECT_EQ(bytes.substr(0, head.size()), head);

    const ReadTableXML read = ReadTableXMLBytes(bytes);
    // This has to stop the test: after an error the rows are incomplete, and the indexing below
    // relies on their sizes.
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.docType, "Qyntel_Table");
    // Three lines follow the titles, but the one holding only blanks makes no Row.
    ASSERT_EQ(read.rows.size(), 2u);
    ASSERT_EQ(read.rows[0].size(), 3u);
    // The title ", FL1-H:" loses both its leading space and its closing colon on the way to the
    // parameter attribute.
    const std::map<std::string, std::string> first = {
        {"sample", "s1.fcs"}, {"population", "Lymph"}, {"statistic", "Median"},
        {"parameter", "FL1-H"}, {"value", "12.5"}};
    EXPECT_EQ(read.rows[0][0].attributes, first);
    // The bullet goes the whole way round: byte A5 in the table, a numeric reference in the
    // document, then the three UTF-8 bytes from the reader.
    const std::map<std::string, std::string> second = {
        {"sample", "s1.fcs"}, {"name", "CD4 %"}, {"value", "\xE2\x80\xA2"}};
    EXPECT_EQ(read.rows[0][1].attributes, second);
    const std::map<std::string, std::string> untitled = {{"sample", "s1.fcs"}, {"value", "z"}};
    EXPECT_EQ(read.rows[0][2].attributes, untitled);
    // Of this line's three value cells two are empty and get no Entry. What remains is the 7 under
    // "CD4 %", so an entry's position does not tell its column.
    ASSERT_EQ(read.rows[1].size(), 1u);
    EXPECT_EQ(read.rows[1][0].attributes.at("sample"), "s2 & <x>");
    EXPECT_EQ(read.rows[1][0].attributes.at("name"), "CD4 %");

    const std::string xmllint = exttools::FindTool("xmllint");
    // The skip leaves the test at once, so it stands after the checks that need no outside tool.
    if (xmllint.empty())
        GTEST_SKIP() << "xmllint is not installed";
    const auto path = exttools::WriteOutputFile(exttools::OutputDir("table-exports") / "table.xml",
                                                bytes.data(), bytes.size());
    // With --noout xmllint prints just its complaints, and taking both streams brings them into
    // the failure message.
    const auto lint = exttools::RunTool({xmllint, "--noout", path.string()}, exttools::ToolOutput::kStdoutAndStderr);
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
}

TEST(TableExportText, XMLAttributesFollowTheTitleForm)
{
    struct Case {
        const char* title;
        std::vector<std::pair<std::string, std::string>> attributes;   // in order, between sample and value
    };
    // A title without commas becomes a name; one with commas is split into population, statistic
    // and parameter, and an empty piece gives no attribute. "A,,B" has a single piece yet counts
    // as a population because the raw title holds commas. From "  Q:: " the blanks and one colon
    // go, leaving "Q:".
    const Case cases[] = {
        {"CD4", {{"name", "CD4"}}},
        {"Lymph,Count", {{"population", "Lymph"}, {"statistic", "Count"}}},
        {",Mean,FL2-A:", {{"statistic", "Mean"}, {"parameter", "FL2-A"}}},
        {"P,S,  Q:: ", {{"population", "P"}, {"statistic", "S"}, {"parameter", "Q:"}}},
        {"A,,B", {{"population", "A,B"}}},
    };
    for (const Case& c : cases) {
        SString text("Sample\t");
        text.Append(c.title);
        text.Append("\rs\tv\r");
        std::unique_ptr<SXMLElement> tree(tableexport::MakeXMLTree(text));
        // The counts are asserted at each level before element 0 is taken, and row and entry are
        // used while the unique_ptr holds the tree.
        ASSERT_EQ(tree->GetElementCount(), 1) << c.title;
        SXMLElement* row = tree->GetElementAt(0);
        ASSERT_EQ(row->GetElementCount(), 1) << c.title;
        SXMLElement* entry = row->GetElementAt(0);
        std::string expected = "<Entry sample=\"s\"";
        for (const auto& [name, value] : c.attributes)
            expected += " " + name + "=\"" + value + "\"";
        expected += " value=\"v\" />\r";
        EXPECT_EQ(ElementText(*entry), expected) << c.title;
    }
}

TEST(TableExportText, LayoutHeaderTitlesHaveFourLines)
{
    struct Case {
        const char* title;
        const char* lines;
    };
    // Short titles are padded to three carriage returns, which makes four lines. Longer ones are
    // not cut: five pieces give four returns and a fifth line. The piece "a,,b" counts as one.
    const Case cases[] = {
        {"CD4 %", "CD4 %\r\r\r"},
        {"Lymph,Median,FL1-H", "Lymph\rMedian\rFL1-H\r"},
        {"a,,b,c", "a,b\rc\r\r"},
        {"1,2,3,4,5", "1\r2\r3\r4\r5"},
    };
    for (const Case& c : cases) {
        SString out;
        tableexport::LayoutHeaderTitle(SString(c.title), out);
        EXPECT_EQ(Str(out), c.lines) << c.title;
    }
}

TEST(TableExportText, LayoutListsTakeColumnsFromTheFirstLineAndRowsFromCommands)
{
    SampleIDT first;
    first.reservedID = 0;
    first.batchID = 3;
    first.sampleID = 17;
    SampleIDT second = first;
    second.sampleID = 18;
    SString statPath("Lymph/CD4"), stat("Median:FL1-H"), keyword("$FIL");
    SString empty;
    SString stat1, key1, stat2;
    // The two statistic commands differ in the sample alone, while the keyword command is made for
    // the first sample and used in both lines. The 18 expected of the second row therefore has to
    // come from the statistic cell.
    QYML::ConstructCommand(stat1, kQYMLStatisticPiece, first, statPath, stat, false);
    QYML::ConstructCommand(key1, kQYMLKeywordPiece, first, empty, keyword, false);
    QYML::ConstructCommand(stat2, kQYMLStatisticPiece, second, statPath, stat, false);

    SString source("Sample\tLymph/CD4,Median,FL1-H\tFile\tNote\r");
    for (const SString* cells : {&stat1, &stat2}) {
        source.Append("row\t");
        source.Append(*cells);
        source.Append('\t');
        source.Append(key1);
        source.Append("\tfree text\r");
    }
    // A line without any command names no sample, so it gives no row: three data lines, two rows.
    source.Append("plain\tno command\t\t\r");

    tableexport::LayoutTableLists lists;
    tableexport::MakeLayoutTableLists(source, true, lists);

    std::vector<std::string> titles;
    for (const SString& t : lists.titles) titles.push_back(Str(t));
    EXPECT_EQ(titles, (std::vector<std::string>{"Ancestry\rSubset\rValue Type\rFor", "Lymph/CD4\rMedian\rFL1-H\r",
                                               "File\r\r\r", "Note\r\r\r"}));

    // The first column is the sample name whatever its cells hold; the other three are read from
    // the first data line, where a cell that is no command becomes a text column.
    ASSERT_EQ(lists.columns.size(), 4u);
    EXPECT_EQ(lists.columns[0].type, kQYMLPropertyPiece);
    EXPECT_EQ(Str(lists.columns[0].command), "SampleName");
    EXPECT_EQ(lists.columns[1].type, kQYMLStatisticPiece);
    EXPECT_EQ(Str(lists.columns[1].path), "Lymph/CD4");
    EXPECT_EQ(Str(lists.columns[1].command), "Median:FL1-H");
    EXPECT_EQ(lists.columns[2].type, kQYMLKeywordPiece);
    EXPECT_EQ(Str(lists.columns[2].command), "$FIL");
    EXPECT_EQ(lists.columns[3].type, kQYMLTextPiece);
    EXPECT_EQ(Str(lists.columns[3].command), "free text");

    ASSERT_EQ(lists.rows.size(), 2u);
    EXPECT_EQ(lists.rows[0].sample.batchID, 3u);
    EXPECT_EQ(lists.rows[0].sample.sampleID, 17u);
    EXPECT_EQ(lists.rows[1].sample.sampleID, 18u);
    EXPECT_TRUE(lists.rows[0].control);
    // The statistic's path belongs to the column; the row takes the sample from the command but
    // not the path.
    EXPECT_TRUE(lists.rows[0].path.IsEmpty());

    // Without data lines the empty line after the titles gives the sample
    // column alone.
    tableexport::MakeLayoutTableLists(SString("Sample\tK\r"), false, lists);
    // lists still held four titles and two rows, so these sizes also show that each call starts
    // afresh. Two titles stand beside one column here: do not index one list by the size of the
    // other.
    ASSERT_EQ(lists.titles.size(), 2u);
    EXPECT_EQ(Str(lists.titles[0]), "ID");
    EXPECT_EQ(lists.columns.size(), 1u);
    EXPECT_TRUE(lists.rows.empty());
}

TEST(TableExportText, TrailerNamesTheWorkspaceAndTheRectangle)
{
    std::string data = "items";
    tableexport::AppendLayoutTrailer(data, 0x11223344u, 0xC0ADACFFu);
    // Both numbers are written high byte first on any machine, followed by four 16-bit values, 25,
    // 25, 50 and 50. The length 8 must be given, because the literal begins with a zero byte and
    // would otherwise make an empty string.
    const std::string expected = std::string("items") + "\x11\x22\x33\x44" + "\xC0\xAD\xAC\xFF" +
                                 std::string("\x00\x19\x00\x19\x00\x32\x00\x32", 8);
    EXPECT_EQ(data, expected);
}
