// Table definitions as the workspace stores them: packed records, the
// binary record, the "TableEditor" and "TableAsScrap" elements, old column
// records converted, and damaged records taken as erased tables.
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/Tables/FTableEditor.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One packed table record.
std::string TableRecordBytes(UInt16 kind, UInt16 flags, const std::string& name, const std::string& payload)
{
    // The length word in front counts the body but not itself. With name "A" and a payload of 3
    // bytes the body is 2 + 2 + 1 + 1 + 4 + 3 = 13 bytes, and the record 17.
    std::string body = Be16(kind) + Be16(flags) + name + "\t" + Be32(static_cast<UInt32>(payload.size())) + payload;
    return Be32(static_cast<UInt32>(body.size())) + body;
}

// The word in front holds the number of bytes in all records together, not the number of records.
std::string TableListBytes(const std::string& records)
{
    return Be32(static_cast<UInt32>(records.size())) + records;
}

// Holds a handle for the length of a scope and disposes of it at the end. It must not be copied,
// since both copies would dispose of the same handle.
struct TableHandle {
    Handle h = nullptr;
    explicit TableHandle(const std::string& bytes)
    {
        h = NewHandle(static_cast<Size>(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
    }
    // Takes over a handle that already exists, such as the one GetData returns, without copying
    // its bytes.
    explicit TableHandle(Handle taken) : h(taken) {}
    ~TableHandle()
    {
        if (h != nullptr) DisposeHandle(h);
    }
    // The length comes from the handle's size, because the packed records contain zero bytes that
    // would end a C string early.
    std::string Bytes() const { return std::string(*h, static_cast<size_t>(GetHandleSize(h))); }
};

// Text that fails to parse is reported as a failure but the element is still returned, so callers
// get a non-null pointer either way. The attributes are converted after parsing, before anything
// reads them.
std::unique_ptr<SXMLElement> ParseTableXML(const std::string& text)
{
    auto element = std::make_unique<SXMLElement>();
    EXPECT_TRUE(ParseTableXMLText(*element, SString(text.c_str()))) << text;
    element->ConvertAttributes();
    return element;
}

std::string TableXMLText(SXMLElement& element)
{
    SString text;
    element.StreamTo(text);
    return Str(text);
}

// Lists the names in row order, which is by name and not by the order of adding; the expected
// lists in the tests below rely on this.
std::vector<std::string> TableNames(FTableEditor& editor)
{
    std::vector<std::string> names;
    for (SInt32 row = 0; row < editor.CountVisibleElements(); ++row) names.push_back(Str(editor.GetNthName(row)));
    return names;
}

std::string TableAttribute(SXMLElement* element, const char* name)
{
    SString value;
    if (element == nullptr || !element->GetAttributeValue(name, value)) return "<none>";
    return Str(value);
}

// The columns of record row, parsed.
struct TableColumns {
    // Owns the parsed tree that the column pointers lead into, so the columns are valid only as
    // long as this object lives.
    std::unique_ptr<SXMLElement> table;
    TSArray<SXMLElement*> columns;
    TableColumns(FTableEditor& editor, SInt32 row) : table(editor.GetRecordAsXML(row, true, false))
    {
        FTableEditor::GetPointersToColumns(table.get(), columns);
    }
};

}  // namespace

// ---- packed records ----

TEST(TableRecords, PackedRecordsAndTheListHandleArePinned)
{
    FTableEditor editor(nullptr, nullptr);
    // The name's tab becomes a space in the record only; the payload keeps it.
    auto table = ParseTableXML("<Table name=\"CD4\ttable\" iterator=\"*IterateByNth*\" />");
    // The result is the row the record landed in. The next table also gets row 0, since "A" sorts
    // before "CD4 table" and pushes it down.
    ASSERT_EQ(editor.MakeRecordFromXML(table.get()), 0);
    auto plain = ParseTableXML("<Table name=\"A\" type=\"7\" flags=\"2\" />");
    ASSERT_EQ(editor.MakeRecordFromXML(plain.get()), 0);

    TableHandle data(editor.GetData());
    const std::string payloadA = TableXMLText(*plain);
    const std::string payloadCD4 = TableXMLText(*table);
    EXPECT_NE(payloadCD4.find("name=\"CD4\ttable\""), std::string::npos) << payloadCD4;
    // Written out by hand as the pinned format. Kind 7 and flags 2 come from the type and flags
    // attributes of "A"; the other table has neither and gets 52 and 0.
    const std::string records =
        TableRecordBytes(7, 2, "A", payloadA) + TableRecordBytes(52, 0, "CD4 table", payloadCD4);
    EXPECT_EQ(data.Bytes(), TableListBytes(records));

    // Read back: the same rows, kinds, flags and bytes.
    FTableEditor back(nullptr, nullptr);
    // The handle stays with its owner: data is still compared further down and disposes of it at
    // the end of the test.
    back.SetData(data.h);
    EXPECT_EQ(TableNames(back), (std::vector<std::string>{"A", "CD4 table"}));
    DataListElement a;
    back.GetRecord(0, a);
    EXPECT_EQ(a.kind, 7);
    EXPECT_EQ(a.flags, 2);
    TableHandle again(back.GetData());
    EXPECT_EQ(again.Bytes(), data.Bytes());
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// Kind and flags live in the record's header, and the XML made from it mentions them only when
// they differ from the defaults.
TEST(TableRecords, DefaultKindAndFlagsAreLeftOutAndReadAsDefaults)
{
    FTableEditor editor(nullptr, nullptr);
    auto table = ParseTableXML("<Table name=\"T\" />");
    editor.MakeRecordFromXML(table.get());
    DataListElement record;
    editor.GetRecord(0, record);
    EXPECT_EQ(record.kind, kTableRecordKind);
    EXPECT_EQ(record.flags, 0);
    std::unique_ptr<SXMLElement> xml(editor.GetRecordAsXML(0, true, false));
    EXPECT_EQ(TableAttribute(xml.get(), XMLAttr_TE_Type), "<none>");
    EXPECT_EQ(TableAttribute(xml.get(), XMLAttr_TE_Flags), "<none>");
}

// A record that does not hold together is kept under its name with an
// empty definition; the person hears of it once, the counter counts each.
TEST(TableRecords, DamagedRecordsBecomeEmptyTablesWithOneNotice)
{
    // An intact record that goes next to damaged ones, to show that the reading carries on past
    // them.
    const std::string good = TableRecordBytes(52, 0, "Good", "<Table name=\"Good\" />");
    std::string oneTooLong = TableRecordBytes(52, 0, "Long", "<Table/>");
    // The payload claims one byte more than the record holds.
    oneTooLong.replace(4 + 4 + 5, 4, Be32(9));
    std::string negative = TableRecordBytes(52, 0, "Neg", "xyz");
    // The name is one letter shorter here, so the length word starts at byte 12. Read as a signed
    // number the new value is -16.
    negative.replace(4 + 4 + 4, 4, Be32(0xFFFFFFF0u));
    // The record length of 8 covers kind, flags and four letters. Cutting the string to 12 bytes
    // leaves "Tabl" as the name, with neither a tab nor a payload length behind it.
    std::string noTab = Be32(8) + Be16(52) + Be16(0) + "Tabless";
    noTab.resize(12);
    // Each case gives the raw list, the names expected in sorted order, and the number of tables
    // counted as erased.
    const struct {
        const char* what;
        std::string list;
        std::vector<std::string> names;
        float erased;
    } cases[] = {
        {"payload one byte past its record", TableListBytes(oneTooLong + good), {"Good", "Long"}, 1},
        {"negative payload length", TableListBytes(negative + good), {"Good", "Neg"}, 1},
        {"name without its tab", TableListBytes(noTab + good), {"Good", "Tabl"}, 1},
        {"two damaged records", TableListBytes(oneTooLong + negative), {"Long", "Neg"}, 2},
        // A record longer than the list: the rest of the list is that record.
        {"record past the list", TableListBytes(Be32(400) + good.substr(4)), {"Good"}, 1},
        // The list's length word disagrees: read as far as the bytes go.
        {"list length word wrong", Be32(3) + good, {"Good"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Notices and usage counts gather in shared doubles, so without this reset each case would
        // also see those of the cases before it.
        ResetServiceDoubles();
        FTableEditor editor(nullptr, nullptr);
        TableHandle data(c.list);
        editor.SetData(data.h);
        EXPECT_EQ(TableNames(editor), c.names);
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_EQ(TheNotificationDouble().notices[0].message,
                  "This workspace had one or more corrupted Tables that were erased.");
        // Counts every erased table, so the case with two damaged records expects 2 here while the
        // notice above still comes once.
        EXPECT_EQ(TheTaskApplicationDouble().usage[72], c.erased);
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
        // An erased table is an empty definition of its name, saved as such.
        for (SInt32 row = 0; row < editor.CountVisibleElements(); ++row) {
            TableColumns read(editor, row);
            EXPECT_EQ(TableAttribute(read.table.get(), XMLAttr_TE_Name), c.names[static_cast<size_t>(row)]);
        }
        // Saving writes the erased tables as well-formed records. Reading them back must therefore
        // give the same names and leave the number of notices at 1.
        TableHandle saved(editor.GetData());
        FTableEditor back(nullptr, nullptr);
        back.SetData(saved.h);
        EXPECT_EQ(TableNames(back), c.names);
        EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    }
}

// ---- the binary workspace record ----

TEST(TableRecords, BinaryRecordIsTheListAsOneBlock)
{
    FTableEditor editor(nullptr, nullptr);
    auto table = ParseTableXML("<Table name=\"T\"><Column valueType=\"Keyword\" keyword=\"$FIL\" /></Table>");
    editor.MakeRecordFromXML(table.get());
    TableHandle list(editor.GetData());

    CommonHandleStream out;
    editor.Write(out);
    const std::string written(*out.GetDataHandle(), static_cast<size_t>(out.GetMarker()));
    // Two length words follow each other: the first is the size of the whole list block, the
    // second is the list's own word, which is part of the block and is therefore 4 less.
    EXPECT_EQ(written, Be32(static_cast<UInt32>(GetHandleSize(list.h))) + list.Bytes());

    // Both versions must read the payload as XML just as it was written; the tests with versions
    // 92 and 80 further down take the conversion of old columns instead.
    for (SInt32 version : {93, -1}) {
        SCOPED_TRACE(version);
        // The same stream is read in each pass, so the marker has to go back to the start every
        // time.
        out.SetMarker(0, streamFrom_Start);
        out.SetVersion(version);
        FTableEditor back(nullptr, nullptr);
        back.Read(out);
        TableHandle again(back.GetData());
        EXPECT_EQ(again.Bytes(), list.Bytes());
    }
    // A fresh editor writes the empty list.
    FTableEditor fresh(nullptr, nullptr);
    CommonHandleStream empty;
    fresh.Write(empty);
    // The block is 4 bytes long and consists of nothing but the list's length word, which is 0.
    EXPECT_EQ(std::string(*empty.GetDataHandle(), 8), Be32(4) + Be32(0));
}

// ---- old records ----

namespace {

// One column in the old binary form: the length of the text, the kind, then the text. The length
// counts neither itself nor the two bytes of the kind.
std::string OldColumnEntry(SInt16 kind, const std::string& text)
{
    return Be32(static_cast<UInt32>(text.size())) + Be16(static_cast<UInt16>(kind)) + text;
}

}  // namespace

TEST(TableRecords, OldColumnRecordsBecomeTableElements)
{
    ScopedAppPreferences prefs;
    // Set to something other than the factory formatting, so that the check at the end can tell
    // which of the two a converted column receives.
    prefs.Set(TE_DefaultColumnFormatting)->TE_DefaultColumnFormatting =
        SString("<Formatting><Specification comparator=\"Less\" firstValue=\"5\" /></Formatting>");

    // The text has five fields parted by tabs and ended by a return: keyword or gate, statistic,
    // parameter, stain and column name. A keyword column leaves the middle three empty, hence the
    // four tabs in a row.
    const std::string payload = OldColumnEntry(6, "$FIL\t\t\t\tFile\r") +
                                OldColumnEntry(1, "Lymph/CD4\tMedian\tFL1-H\tCD4 FITC\tCD4 median\r") +
                                // A text length past the payload: the text ends at its return.
                                OldColumnEntry(2, "Lymph\tCount\t\t\tN\r").replace(0, 4, Be32(0x7FFFFFFF));
    // The first record carries flags 1, which must survive the conversion. The second has no
    // payload at all and must become a table without columns, not a damaged one.
    const std::string list = TableListBytes(TableRecordBytes(52, 1, "Old", payload) +
                                            TableRecordBytes(52, 0, "Empty", ""));
    CommonHandleStream in;
    // Builds the stream the way Write lays it out, with the block's size before the list, and then
    // rewinds it for reading.
    in.WriteBlock(Be32(static_cast<UInt32>(list.size())).data(), 4);
    in.WriteBlock(list.data(), static_cast<SInt32>(list.size()));
    in.SetMarker(0, streamFrom_Start);
    // The version has to be set before Read, as it is what tells old column payloads from XML
    // ones.
    in.SetVersion(92);
    FTableEditor editor(nullptr, nullptr);
    editor.Read(in);
    ASSERT_EQ(TableNames(editor), (std::vector<std::string>{"Empty", "Old"}));

    // An old record without columns still gets the iterator and discriminator that a converted
    // table starts with.
    TableColumns empty(editor, 0);
    EXPECT_EQ(empty.columns.GetCount(), 0);
    EXPECT_EQ(TableAttribute(empty.table.get(), XMLAttr_TE_Iterator), "*IterateByNth*");
    EXPECT_EQ(TableAttribute(empty.table.get(), XMLAttr_TE_Discriminator), "1");

    TableColumns old(editor, 1);
    EXPECT_EQ(TableAttribute(old.table.get(), XMLAttr_TE_Flags), "1");
    // Kind 52 is the default, so it's left out of the XML, while the flags differ from 0 and are
    // written.
    EXPECT_EQ(TableAttribute(old.table.get(), XMLAttr_TE_Type), "<none>");
    ASSERT_EQ(old.columns.GetCount(), 3);
    const struct {
        const char* attribute;
        const char* values[3];
    } expected[] = {
        {XMLAttr_TE_CO_ValueType, {"Keyword", "Statistic", "Statistic"}},
        {XMLAttr_TE_CO_KeywordName, {"$FIL", "<none>", "<none>"}},
        {XMLAttr_TE_CO_Gate, {"<none>", "Lymph/CD4", "Lymph"}},
        {XMLAttr_TE_CO_Statistic, {"<none>", "Median", "Count"}},
        {XMLAttr_TE_CO_Parameter, {"<none>", "FL1-H", ""}},
        {XMLAttr_TE_CO_Stain, {"<none>", "CD4 FITC", ""}},
        {XMLAttr_TE_CO_Name, {"File", "CD4 median", "N"}},
        {XMLElem_TE_CO_Sample, {"0.0.0", "0.0.0", "0.0.0"}},
    };
    for (const auto& e : expected)
        for (SInt32 c = 0; c < 3; ++c)
            EXPECT_EQ(TableAttribute(old.columns[c], e.attribute), e.values[c]) << e.attribute << " of column " << c;
    // The formatting of the preferences now, not the factory one.
    SXMLElement* formatting = old.columns[1]->GetFirstElement(XMLElem_TE_CO_Formatting);
    ASSERT_NE(formatting, nullptr);
    EXPECT_EQ(TableAttribute(formatting->GetFirstElement(XMLElem_TE_CF_Specification), XMLAttr_TE_CF_Comparator),
              "Less");
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST(TableRecords, AnOldListWithAWrongLengthIsReadAsFarAsItGoes)
{
    const std::string record = TableRecordBytes(52, 0, "Old", OldColumnEntry(6, "$DATE\t\t\t\tDate\r"));
    // Only the list's own word is wrong, claiming 1000 bytes; the block size written before it is
    // right. The record itself is whole, so its column must come through, though the mismatch
    // still brings one notice.
    const std::string list = Be32(1000) + record;
    CommonHandleStream in;
    in.WriteBlock(Be32(static_cast<UInt32>(list.size())).data(), 4);
    in.WriteBlock(list.data(), static_cast<SInt32>(list.size()));
    in.SetMarker(0, streamFrom_Start);
    in.SetVersion(80);
    FTableEditor editor(nullptr, nullptr);
    editor.Read(in);
    ASSERT_EQ(TableNames(editor), (std::vector<std::string>{"Old"}));
    TableColumns old(editor, 0);
    ASSERT_EQ(old.columns.GetCount(), 1);
    EXPECT_EQ(TableAttribute(old.columns[0], XMLAttr_TE_CO_KeywordName), "$DATE");
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}

// ---- the workspace XML ----

TEST(TableRecords, TablesOfTheSameNameAreKeptUnderUniqueNames)
{
    // The first table spells out the default type and flags and the second leaves them out. The
    // Other element is there to show that unknown children are passed over.
    auto element = ParseTableXML(
        "<TableEditor><WindowPosition y=\"5\" x=\"6\" width=\"300\" height=\"200\" open=\"0\" />"
        "<Table name=\"T\" type=\"52\" flags=\"0\"><Column valueType=\"Formula\" /></Table>"
        "<Table name=\"T\"><Column /><Column /></Table><Other /></TableEditor>");
    FTableEditor editor(nullptr, nullptr);
    EXPECT_EQ(editor.StreamFromXML(element.get()), 1);
    EXPECT_EQ(editor.StreamFromXML(nullptr), 0);
    ASSERT_EQ(TableNames(editor), (std::vector<std::string>{"T", "T-1"}));
    EXPECT_EQ(TableColumns(editor, 0).columns.GetCount(), 1);
    TableColumns second(editor, 1);
    EXPECT_EQ(second.columns.GetCount(), 2);
    // The new name has to be in the definition as well as in the list, or the two would differ
    // once the table is saved.
    EXPECT_EQ(TableAttribute(second.table.get(), XMLAttr_TE_Name), "T-1");
    // Starts zeroed, so the top of 5 below can only have come from the y attribute of the window
    // position.
    SRecListPersistanceRec placement{};
    editor.GetSRecListPersistanceRec(placement);
    EXPECT_EQ(placement.editorWindow.top, 5);
    EXPECT_EQ(placement.flags, 0u);

    std::unique_ptr<SXMLElement> written(editor.StreamToXML());
    SString text;
    written->StreamTo(text);
    EXPECT_EQ(written->CountElements(XMLElem_TE_Table), 2);
    // The bracket right after the name shows that default type and flags are not written.
    EXPECT_NE(Str(text).find("<Table name=\"T-1\">"), std::string::npos) << Str(text);
    EXPECT_EQ(Str(text).find("Other"), std::string::npos);
}

// The table chosen in the list comes back chosen from either stored form,
// so the reopened editor can make its table at once.
TEST(TableRecords, TheChosenTableComesBackFromTheXMLAsFromTheBinaryRecord)
{
    FTableEditor editor(nullptr, nullptr);
    for (const char* text : {"<Table name=\"A\"><Column /></Table>", "<Table name=\"B\"><Column /></Table>"}) {
        auto table = ParseTableXML(text);
        editor.MakeRecordFromXML(table.get());
    }
    // Row 1 is "B". A choice of row 0 could be mistaken for a plain default when it comes back.
    editor.SetSelected(1);

    CommonHandleStream binary;
    editor.Write(binary);
    binary.SetMarker(0, streamFrom_Start);
    FTableEditor fromBinary(nullptr, nullptr);
    fromBinary.Read(binary);
    EXPECT_EQ(fromBinary.FirstSelectedRow(), 1);

    std::unique_ptr<SXMLElement> written(editor.StreamToXML());
    SString text;
    written->StreamTo(text);
    // The choice is stored as flags 1 on the table element, the one thing here that makes the
    // flags differ from their default and be written.
    EXPECT_NE(Str(text).find("<Table name=\"B\" flags=\"1\""), std::string::npos) << Str(text);
    // An unchosen table still writes no flags.
    EXPECT_NE(Str(text).find("<Table name=\"A\">"), std::string::npos) << Str(text);
    auto reread = ParseTableXML(Str(text).c_str());
    FTableEditor fromXML(nullptr, nullptr);
    fromXML.StreamFromXML(reread.get());
    EXPECT_EQ(fromXML.FirstSelectedRow(), fromBinary.FirstSelectedRow());
    EXPECT_EQ(fromXML.NSelected(), 1);

    // Chosen no longer: the flags go from the written table again.
    editor.ClearSelected(1);
    std::unique_ptr<SXMLElement> again(editor.StreamToXML());
    SString plain;
    again->StreamTo(plain);
    EXPECT_EQ(Str(plain).find("flags="), std::string::npos) << Str(plain);
}

TEST(TableRecords, ColumnValueTypesAreMatchedWithoutRegardToCase)
{
    // An unknown type, a missing attribute and a null element all count as keyword columns; the
    // other types match in any mix of capitals.
    const struct {
        const char* xml;
        SInt16 type;
    } cases[] = {
        {"<Column valueType=\"statistic\" />", kTableColumnStatistic},
        {"<Column valueType=\"FORMULA\" />", kTableColumnFormula},
        {"<Column valueType=\"Attribute\" />", kTableColumnAttribute},
        {"<Column valueType=\"Percent\" />", kTableColumnKeyword},
        {"<Column />", kTableColumnKeyword},
    };
    for (const auto& c : cases) {
        auto column = ParseTableXML(c.xml);
        EXPECT_EQ(GetTableColumnValueType(column.get()), c.type) << c.xml;
    }
    EXPECT_EQ(GetTableColumnValueType(nullptr), kTableColumnKeyword);
}

TEST(TableRecords, FactoryFormattingIsThePreferencesFactoryValue)
{
    SString text;
    FTableEditor::FactoryDefaultFormatting(text);
    // With no preferences given, the lookup falls back on the factory record, which must hold the
    // same text as the editor's own function.
    const PreferencesRecord& factory = PreferenceOrFactory(nullptr, TE_DefaultColumnFormatting);
    EXPECT_EQ(Str(text), Str(factory.TE_DefaultColumnFormatting));
    auto formatting = ParseTableXML(Str(text));
    ASSERT_EQ(formatting->GetElementCount(), 2);
    // The outer limits come first: T-scores outside -2 to 2 are bold, italic and red, those
    // outside -1 to 1 only bold. A score of 2.5 meets both conditions, a score of 1.5 only the
    // second.
    const struct {
        const char* first;
        const char* second;
        const char* italic;
        const char* color;
    } specs[] = {{"-2", "2", "1", "Red"}, {"-1", "1", "<none>", "<none>"}};
    for (SInt32 i = 0; i < 2; ++i) {
        SXMLElement* spec = formatting->GetElementAt(i);
        EXPECT_EQ(TableAttribute(spec, XMLAttr_TE_CF_BasisType), "TScore");
        EXPECT_EQ(TableAttribute(spec, XMLAttr_TE_CF_Comparator), "NotBetween");
        EXPECT_EQ(TableAttribute(spec, XMLAttr_TE_CF_FirstValue), specs[i].first);
        EXPECT_EQ(TableAttribute(spec, XMLAttr_TE_CF_SecondValue), specs[i].second);
        EXPECT_EQ(TableAttribute(spec, XMLAttr_TE_CF_Bold), "1");
        EXPECT_EQ(TableAttribute(spec, XMLAttr_TE_CF_Italic), specs[i].italic);
        EXPECT_EQ(TableAttribute(spec, XMLAttr_TE_CF_TextColor), specs[i].color);
    }
}

// ---- the clipboard element ----

TEST(TableRecords, APastedTableBringsItsSamplesAlong)
{
    auto from = std::make_unique<FWorkspace>();
    FSample* a = wssample::AddBareSample(*from, "a.fcs", {}, wssample::kBareSampleFileName);
    FSample* b = wssample::AddBareSample(*from, "b.fcs", {}, wssample::kBareSampleFileName);
    SString ida, idb;
    a->GetSampleID().ConvertToString(ida);
    b->GetSampleID().ConvertToString(idb);
    FTableEditor* source = from->GetTableEditor();
    // Five columns that cover the cases: b twice, a once, an ID that no sample has, and no ID at
    // all. Naming b before a shows that the order follows the columns.
    auto table = ParseTableXML("<Table name=\"Mine\"><Column valueType=\"Keyword\" SampleID=\"" + Str(idb) +
                               "\" /><Column SampleID=\"" + Str(idb) + "\" /><Column SampleID=\"" + Str(ida) +
                               "\" /><Column SampleID=\"0.0.77\" /><Column /></Table>");
    source->MakeRecordFromXML(table.get());

    SampleIDTArray referenced;
    source->AddReferencedSamples(referenced);
    // Each ID is listed once, in the order the columns first name it. The unknown 77 is included,
    // while the column without an ID adds nothing.
    ASSERT_EQ(referenced.GetCount(), 3);
    EXPECT_EQ(referenced[0].sampleID, b->GetSampleID().sampleID);
    EXPECT_EQ(referenced[1].sampleID, a->GetSampleID().sampleID);
    EXPECT_EQ(referenced[2].sampleID, 77u);

    std::unique_ptr<SXMLElement> scrap(source->GetTableAsXML(0));
    ASSERT_NE(scrap, nullptr);
    EXPECT_EQ(Str(scrap->GetName()), "TableAsScrap");
    ASSERT_EQ(scrap->GetElementCount(), 2);
    EXPECT_EQ(Str(scrap->GetElementAt(0)->GetName()), "Table");
    EXPECT_EQ(Str(scrap->GetElementAt(1)->GetName()), "SampleList");

    // Into a workspace that already has samples: the pasted ones are new,
    // numbered after them, b first as the list names it.
    auto to = std::make_unique<FWorkspace>();
    // These two samples take the numbers 1 and 2, so the pasted b becomes 3 and a becomes 4,
    // whatever numbers they had in the other workspace.
    wssample::AddBareSample(*to, "there.fcs");
    wssample::AddBareSample(*to, "also.fcs");
    // Goes through text and back, so the paste can rely only on what the scrap itself carries and
    // not on objects of the first workspace.
    auto pasted = ParseTableXML(TableXMLText(*scrap));
    FTableEditor* target = to->GetTableEditor();
    target->AddNewTableFromXML(pasted.get());
    ASSERT_EQ(TableNames(*target), (std::vector<std::string>{"Mine"}));
    // Two samples were there and two came along; the unknown 77 adds none.
    EXPECT_EQ(to->GetSampleMgr()->SampleCount(), 4);
    TableColumns read(*target, 0);
    ASSERT_EQ(read.columns.GetCount(), 5);
    std::vector<UInt32> samples;
    for (SInt32 c = 0; c < 5; ++c) {
        SampleIDT id;
        GetTableColumnSampleID(read.columns[c], id);
        samples.push_back(id.sampleID);
        if (id.sampleID == 3 || id.sampleID == 4) {
            EXPECT_NE(to->GetSampleMgr()->GetSample(id), nullptr);
        }
    }
    // A column whose sample did not come along keeps its identity.
    EXPECT_EQ(samples, (std::vector<UInt32>{3, 3, 4, 77, 0}));
    // The pasted table is left chosen in the list.
    EXPECT_TRUE(target->TestSelected(0));

    // Pasting again adds a second table; nothing is replaced.
    auto again = ParseTableXML(TableXMLText(*scrap));
    target->AddNewTableFromXML(again.get());
    EXPECT_EQ(TableNames(*target), (std::vector<std::string>{"Mine", "Mine-1"}));
}

TEST(TableRecords, ClipboardTextMustBeATableScrap)
{
    FTableEditor editor(nullptr, nullptr);
    // Only a TableAsScrap element with a Table inside is accepted; a bare Table is refused even
    // though its XML is sound.
    const struct {
        const char* text;
        bool added;
    } cases[] = {
        {"", false},
        {"not xml at all <", false},
        {"<Table name=\"bare\" />", false},
        {"<TableAsScrap><Other /></TableAsScrap>", false},
        {"<TableAsScrap><Table name=\"ok\" /></TableAsScrap>", true},
    };
    // One editor takes all the texts in turn, so the single name at the end also proves that the
    // refused ones left no rows behind.
    for (const auto& c : cases) EXPECT_EQ(editor.AddTableFromScrapText(c.text), c.added) << c.text;
    EXPECT_EQ(TableNames(editor), (std::vector<std::string>{"ok"}));
}
