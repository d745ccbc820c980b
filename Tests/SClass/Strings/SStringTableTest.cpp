// String tables: shape, sorting, text forms, stream and XML forms.
#include "SClass/Strings/SStringTable.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Indexing a row or cell that does not exist yet creates it, so both the table and the row grow as
// cells are filled in. An empty cell list still makes the row, with no cells in it.
void SetRow(SStringTable& t, SInt32 r, std::initializer_list<const char*> cells)
{
    SStringArray* row = t[r];
    row->Clear();
    SInt32 c = 0;
    for (const char* text : cells)
        (*row)[c++]->Assign(text, -1);
}

// Rows are set in order from 0, so each one lies just past the end and grows the table by a single
// row.
SStringTable MakeTable(std::initializer_list<std::initializer_list<const char*>> rows)
{
    SStringTable t(0);
    SInt32 r = 0;
    for (auto& row : rows)
        SetRow(t, r++, row);
    return t;
}

// Rows joined by '/', cells by ','.
std::string Dump(const SStringTable& t)
{
    std::string out;
    for (SInt32 r = 0; r < t.GetNRows(); ++r) {
        if (r)
            out += '/';
        // A row without cells adds nothing between its slashes, so {"a","b"}, {}, {"c"} gives
        // "a,b//c". A row holding one empty cell looks the same, and tests that care must check
        // the cell count.
        const SStringArray* row = t.GetRow(r);
        for (SInt32 c = 0; c < row->GetCount(); ++c)
            out += (c ? "," : "") + Str(*(*row)[c]);
    }
    return out;
}

}  // namespace

TEST(SStringTable, RowsGrowOnAccessWithinLimits)
{
    SStringTable t(0);
    // Touching row 3 of an empty table also creates rows 0 to 2.
    t[3];
    EXPECT_EQ(t.GetNRows(), 4);
    t[SStringArray::NextNewElement];
    EXPECT_EQ(t.GetNRows(), 5);
    // With five rows the last index is 4, so this index asks for one row more than the limit. The
    // count checked below also shows that the refused access added no rows.
    EXPECT_THROW(t[5 + kMaxArraysToAddByImplication], LException);
    t[4 + kMaxArraysToAddByImplication];   // nine rows at once are allowed
    EXPECT_EQ(t.GetNRows(), 5 + kMaxArraysToAddByImplication);
    EXPECT_THROW(t[-1], LException);
}

TEST(SStringTable, ColumnsAndCopyTo)
{
    SStringTable t = MakeTable({{"a", "b"}, {"1", "2", "3", "4", "5"}, {}});
    // The widest row sets the column count.
    EXPECT_EQ(t.GetNCols(), 5);
    SString out;
    t.CopyTo(out, ',', '\n', false);
    // Short rows are padded to the full width: "a", "b" gets three more tabs, and the row without
    // cells becomes four tabs.
    EXPECT_EQ(Str(out), "a\tb\t\t\t\r1\t2\t3\t4\t5\r\t\t\t\t\r");
    t.CopyTo(out, ',', '\n', true);
    // With the last flag set there is no padding, and the row without cells disappears. The
    // earlier contents of out are replaced, not extended.
    EXPECT_EQ(Str(out), "a\tb\r1\t2\t3\t4\t5\r");
}

TEST(SStringTable, ColumnOperations)
{
    SStringTable t = MakeTable({{"a", "", "c"}, {"d", "", "f", ""}});
    // Column 3 exists in the second row alone and is empty there, so it goes together with column
    // 1.
    t.DeleteEmptyColumns(false);
    EXPECT_EQ(Dump(t), "a,c/d,f");
    t.InsertColumn(1);
    EXPECT_EQ(Dump(t), "a,,c/d,,f");
    // The target is the position after the move: the first column ends up at index 2.
    t.MoveColumn(0, 2);
    EXPECT_EQ(Dump(t), ",c,a/,f,d");
    t.DeleteColumn(0);
    // There is no column 7, and the request changes nothing.
    t.DeleteColumn(7);
    EXPECT_EQ(Dump(t), "c,a/f,d");

    SStringArray col(0);
    t.ColumnToArray(1, col);
    ASSERT_EQ(col.GetCount(), 2);
    EXPECT_EQ(Str(*col[0]) + Str(*col[1]), "ad");

    SStringTable other(0);
    // The target table starts empty, so the copy has to create two rows and put empty cells in
    // columns 0 and 1.
    t.CopyColumnTo(0, other, 2);
    EXPECT_EQ(Dump(other), ",,c/,,f");
}

TEST(SStringTable, RowOperations)
{
    SStringTable t = MakeTable({{"a"}, {" \t"}, {}, {"b", "x"}});
    // With false, a cell of blank and tab counts as content, so the row without cells is the one
    // removed. With true, white space counts as empty too.
    t.DeleteEmptyRows(false);
    EXPECT_EQ(Dump(t), "a/ \t/b,x");
    t.DeleteEmptyRows(true);
    EXPECT_EQ(Dump(t), "a/b,x");
    t.InsertRow(0);
    // Index 2 counts after the insertion, when "b,x" has moved down from row 1.
    t.CopyRow(2, 0);
    EXPECT_EQ(Dump(t), "b,x/a/b,x");
    t.MoveRow(0, 2);
    EXPECT_EQ(Dump(t), "a/b,x/b,x");
    // Row "a" has no cell 1 at all, and a missing cell counts as blank.
    t.DeleteRowsWithBlankCol(1);
    EXPECT_EQ(Dump(t), "b,x/b,x");

    SStringArray row(2);
    row[0]->Assign("b");
    row[1]->Assign("x");
    // An equal row is already there, so its index comes back and nothing is added. The changed row
    // below is new and lands at index 2.
    EXPECT_EQ(t.AddUnique(row), 0);
    row[1]->Assign("X");
    EXPECT_EQ(t.AddUnique(row), 2);   // byte for byte
}

TEST(SStringTable, SearchIsCaselessAndContentChangeIsSeen)
{
    SStringTable t = MakeTable({{"x", "Sample"}, {"y", "other"}});
    EXPECT_EQ(t.FindFirstInColumn(1, SStringSt("SAMPLE")), 0);
    EXPECT_TRUE(t.HasValueInColumn(0, SStringSt("Y")));
    EXPECT_EQ(t.FindFirstInColumn(1, SStringSt("none")), -1);

    // Asking also resets the state, so a second call without a change between them returns false.
    EXPECT_TRUE(t.ContentChanged());
    EXPECT_FALSE(t.ContentChanged());
    (*t[1])[0]->Assign("z");
    EXPECT_TRUE(t.ContentChanged());
    // An added row counts as a change even while it has no cells.
    t[SStringArray::NextNewElement];
    EXPECT_TRUE(t.ContentChanged());
}

TEST(SStringTable, Sorting)
{
    SStringTable t = MakeTable({{"head"}, {"b"}, {"C"}, {"a"}});
    t.Sort(0, true, true, false);
    EXPECT_EQ(Dump(t), "head/a/b/C");
    // The header flag is off here, so "head" is sorted with the rest. It still comes first because
    // h, c, b, a is the descending order when case is ignored.
    t.Sort(0, false, false, false);
    EXPECT_EQ(Dump(t), "head/C/b/a");

    SStringTable n = MakeTable({{"value"}, {"10"}, {"-2.5"}, {"3"}});
    n.SortNumericFast(0, true, true);
    // As text, "10" would come before "3"; here the values are compared as numbers.
    EXPECT_EQ(Dump(n), "value/-2.5/3/10");
    n.SortNumericFast(0, false, true);
    EXPECT_EQ(Dump(n), "value/10/3/-2.5");
    // The header stays first even next to values where "smallest - 1"
    // would tie.
    SStringTable big = MakeTable({{"h"}, {"1e30"}, {"2e30"}});
    big.SortNumericFast(0, true, true);
    EXPECT_EQ(Dump(big), "h/1e30/2e30");

    SStringTable mixed = MakeTable({{"x10"}, {"x9"}, {"x1"}});
    EXPECT_FALSE(mixed.IsNumeric(0, false));
    // The column is not numeric, yet the digits inside the text count as numbers: plain text order
    // would give x1, x10, x9.
    mixed.SortPossibleNumeric(0, true, false, false);
    EXPECT_EQ(Dump(mixed), "x1/x9/x10");

    SStringTable keys = MakeTable({{"b", "2"}, {"a", "2"}, {"c", "1"}});
    TSArray<TableSortInfo> info(0);
    // The first entry is the main key, column 1 descending. The second, column 0 ascending,
    // settles the tie between the two rows with "2".
    info[0] = TableSortInfo{1, false, true, false, false};
    info[1] = TableSortInfo{0, true, false, false, false};
    keys.SortWithInfo(info);
    EXPECT_EQ(Dump(keys), "a,2/b,2/c,1");
}

TEST(SStringTable, ParseTextToTable)
{
    SStringTable t(0);
    t.ParseTextToTable(SStringSt("a\t b \r\rc\r"), "\r", "\t");
    // The return at the end closes the third row and does not open a fourth. Blanks around "b" are
    // kept.
    EXPECT_EQ(t.GetNRows(), 3);
    EXPECT_EQ(Dump(t), "a, b /" "/c");
    EXPECT_EQ(t.GetRow(1)->GetCount(), 0);
    // Parsing replaces the old rows.
    t.ParseTextToTable(SStringSt("x"), "\r", "\t");
    EXPECT_EQ(Dump(t), "x");
}

TEST(SStringTable, RowColumnValueText)
{
    SStringTable one = MakeTable({{"a,b"}});
    SString text;
    one.StreamToString(text);
    // The form is row, column, value, and a comma inside a value is doubled, so that reading can
    // tell it from a separator.
    EXPECT_EQ(Str(text), "0,0,a,,b");
    SStringTable back(0);
    EXPECT_TRUE(back.StreamFromString(text));
    EXPECT_EQ(Dump(back), "a,b");

    // Empty cells are left out, so a table with gaps reads back as written.
    SStringTable gaps = MakeTable({{"", "x", ""}, {"y"}, {}, {"", "z"}});
    gaps.StreamToString(text);
    // Row 2 has no cells and writes nothing. It comes back because the index 3 of the next triple
    // makes the table grow past it.
    EXPECT_EQ(Str(text), "0,1,x,1,0,y,3,1,z");
    EXPECT_TRUE(back.StreamFromString(text));
    EXPECT_EQ(Dump(back), ",x/y//,z");

    SStringTable empty(0);
    empty.StreamToString(text);
    EXPECT_TRUE(text.IsEmpty());

    SString bad("0,0,a,q,1,b");
    // The second triple has "q" where a row number belongs, which stops the reading.
    EXPECT_FALSE(back.StreamFromString(bad));
    EXPECT_EQ(Dump(back), "a");   // what came before the bad triple stays
    SString shortText("0,0");
    // A row and column without a value is an incomplete triple.
    EXPECT_FALSE(back.StreamFromString(shortText));
}

TEST(SStringTable, BinaryForm)
{
    SStringTable empty(0);
    LHandleStream s;
    EXPECT_TRUE(empty.StreamTo(s));
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(std::string(*s.GetDataHandle(), 4), std::string("\0\0\0\0", 4));

    SStringTable t = MakeTable({{"a", "b"}, {}, {"c"}});
    LHandleStream out;
    EXPECT_TRUE(t.StreamTo(out));
    // The row count comes first, as four bytes with the highest byte first.
    EXPECT_EQ(std::string(*out.GetDataHandle(), 4), std::string("\0\0\0\3", 4));
    out.SetMarker(0, streamFrom_Start);
    // The two rows made here must be replaced by what is read, not added to.
    SStringTable back(2);
    EXPECT_TRUE(back.StreamFrom(out));
    EXPECT_EQ(Dump(back), "a,b//c");

    LHandleStream negative;
    negative << static_cast<SInt32>(-4);
    negative.SetMarker(0, streamFrom_Start);
    // A negative row count reads as an empty table and is not reported as a failure.
    EXPECT_TRUE(back.StreamFrom(negative));
    EXPECT_EQ(back.GetNRows(), 0);
}

TEST(SStringTable, XMLFormRoundTrip)
{
    SStringTable t = MakeTable({{"a", "b<"}, {"c"}});
    // The caller owns the returned element. The "<" in a cell makes the way through text below
    // depend on escaping.
    std::unique_ptr<SXMLElement> e(t.StreamToXML());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Str(e->GetName()), "StringTable");
    EXPECT_EQ(e->GetElementCount(), 2);
    SString text;
    e->StreamTo(text);
    SXMLElement read;
    ASSERT_TRUE(read.StreamFrom(text));
    SStringTable back(0);
    EXPECT_TRUE(back.StreamFromXML(&read));
    EXPECT_EQ(Dump(back), "a,b</c");
    EXPECT_FALSE(back.StreamFromXML(nullptr));
}

TEST(SStringTable, CopyKeepsRowsApart)
{
    SStringTable t = MakeTable({{"a"}, {"b", "c"}});
    SStringTable copy(t);
    (*copy[0])[0]->Assign("z");
    EXPECT_EQ(Dump(t), "a/b,c");
    EXPECT_EQ(Dump(copy), "z/b,c");
    EXPECT_EQ(t.GetSize(), 3);
}

TEST(SStringTable, PutOnClipboardReplacesSeparatorsInCells)
{
    SStringTable t = MakeTable({{"a\tb", "c"}, {"d\re"}, {"x", "y", "z"}});
    EXPECT_EQ(t.PutOnClipboard(SStringSt("\t"), SStringSt("\r")), 0);
    // A tab or return inside a cell becomes a backslash, since it would otherwise split the cell
    // or row when pasted. Short rows are padded to three columns.
    EXPECT_EQ(TheClipboardDouble().flavors['TEXT'], "a\\b\tc\t\rd\\e\t\t\rx\ty\tz\r");

    // A range of rows and columns, without clearing first.
    TheClipboardDouble().Reset();
    // Rows run from 2 to the end (-1) and columns from 1 to 5. The column range is cut at the last
    // existing column, so no empty cells follow "z".
    t.PutOnClipboard(SStringSt(","), SStringSt(";"), 2, -1, 1, 5, false);
    EXPECT_EQ(TheClipboardDouble().flavors['TEXT'], "y,z;");
    EXPECT_EQ(TheClipboardDouble().clears, 0);
}
