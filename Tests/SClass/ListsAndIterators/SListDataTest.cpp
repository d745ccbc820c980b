/*
 * Exercises a list of named records, kept either in name order or in the order they were added. A
 * search answers a row and a found flag, and insertion by name builds on the same search.
 * Selection is a flag stored in each record, so it travels with a record when that is copied or
 * moved. Rows also own handles, and the tests follow those through the global handle count. Rows
 * are numbered from 0, but the insert calls answer a position counted from 1, which matters when
 * one result feeds another call.
 */
#include "SClass/ListsAndIterators/SListData.h"

#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SString.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A list kept in name order, as the record lists keep theirs.
struct SortedListFixture {
    SListData list;
    explicit SortedListFixture(std::initializer_list<const char*> names)
    {
        // The comparator and the sorted flag are set while the list is still empty, so each name
        // is placed by that order as it comes in.
        list.SetComparator(new SListNameComparator, true);
        list.SetKeepSorted(true);
        for (const char* n : names) list.InsertAlphabetically(SString(n), true);
    }
};

std::vector<std::string> ListNames(const SListData& list)
{
    std::vector<std::string> out;
    for (SInt32 r = 0; r < list.CountVisibleElements(); ++r) out.push_back(Str(list.GetNthName(r)));
    return out;
}

// The walk ends at -1, so an empty result means that nothing is selected.
std::vector<SInt32> ListDataSelection(const SListData& list)
{
    std::vector<SInt32> out;
    for (SInt32 r = list.FirstSelectedRow(); r >= 0; r = list.NextSelectedRow(r)) out.push_back(r);
    return out;
}

TEST(SListDataTest, SortedFindAnswersRowAndFoundFlag)
{
    // Order ignores case and compares runs of digits as numbers, which puts x2 before x10.
    SortedListFixture f({"gamma", "alpha", "Beta", "x10", "x2"});
    EXPECT_EQ(ListNames(f.list), (std::vector<std::string>{"alpha", "Beta", "gamma", "x2", "x10"}));
    ASSERT_TRUE(f.list.IsSorted());
    // On a miss the row is where the key would be inserted: x3 belongs between x2 at row 3 and x10
    // at row 4, so the answer is 4. A key after all names gives 5, the row count.
    struct Case { const char* key; SInt32 row; bool found; } cases[] = {
        {"BETA", 1, true}, {"b", 1, false}, {"alpha", 0, true}, {"a", 0, false},
        {"zeta", 5, false}, {"X10", 4, true}, {"x3", 4, false}, {"X2", 3, true}, {"", 0, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a Find that fails to set the flag is
        // caught.
        bool found = !c.found;
        EXPECT_EQ(f.list.Find(SString(c.key), found), c.row) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
    }
    // The caller's key is searched as a copy.
    Str255 key = "\x04" "beta";
    bool found = false;
    f.list.Find(key, found);
    EXPECT_EQ(PStr(key), "beta");
}

TEST(SListDataTest, BinarySearchOverMoreRowsThanSixteenBitsCount)
{
    SortedListFixture f({});
    // The last rows lie past 32767, where a signed 16-bit row number would turn negative.
    for (int i = 0; i < 40000; ++i) {
        DataListElement e;
        SListData::InitRecordBuffer(e);
        SetListElementName(e, SString(("n" + std::to_string(i)).c_str()));
        // Goes straight to the end without a search. The order still holds because the numbers
        // rise and digits compare by value, n9 before n10.
        f.list.InsertItemsAt(1, LArray::index_Last, &e);
    }
    ASSERT_TRUE(f.list.IsSorted());
    bool found = false;
    EXPECT_EQ(f.list.Find(SString("n39999"), found), 39999);
    EXPECT_TRUE(found);
    EXPECT_EQ(f.list.Find(SString("n40000"), found), 40000);
    EXPECT_FALSE(found);
}

TEST(SListDataTest, UnsortedListSearchesLinearlyAndInsertsUnknownNamesFirst)
{
    SListData list;
    list.Append(SString("b"));
    list.Append(SString("a"));
    list.Append(SString("c"));
    ASSERT_FALSE(list.IsSorted());
    bool found = false;
    EXPECT_EQ(list.Find(SString("A"), found), 1);
    EXPECT_TRUE(found);
    // In an unsorted list a miss answers row 0, which is also a valid row, so only the flag tells
    // a miss from a match.
    EXPECT_EQ(list.Find(SString("zz"), found), 0);
    EXPECT_FALSE(found);
    // The miss at row 0 puts the new name first, and the answer 1 is its position counted from 1.
    EXPECT_EQ(list.InsertAlphabetically(SString("zz"), false), 1);
    EXPECT_EQ(ListNames(list), (std::vector<std::string>{"zz", "b", "a", "c"}));
    EXPECT_EQ(list.Insert(SString("q"), 2), 3);
    EXPECT_EQ(ListNames(list), (std::vector<std::string>{"zz", "b", "q", "a", "c"}));
}

TEST(SListDataTest, InsertAlphabeticallyRefusesOrPlacesDuplicatesAndCutsNames)
{
    SListData list;
    EXPECT_EQ(list.InsertAlphabetically(SString("one"), false), 1);
    // Equal but for case, so the name is refused. Positions start at 1, which leaves 0 free to
    // mean that nothing was inserted.
    EXPECT_EQ(list.InsertAlphabetically(SString("ONE"), false), 0);
    EXPECT_EQ(list.CountVisibleElements(), 1);
    // Allowed: the duplicate comes before the row it equals.
    list.SetNthName(0, SString("one"));
    DataListElement e;
    SListData::InitRecordBuffer(e);
    e.kind = 7;
    SetListElementName(e, SString("One"));
    EXPECT_EQ(list.InsertAlphabetically(e, true), 1);
    ASSERT_EQ(list.CountVisibleElements(), 2);
    DataListElement got;
    ASSERT_TRUE(list.GetNthVisibleElement(0, got));
    EXPECT_EQ(got.kind, 7);
    EXPECT_EQ(list.CountEntries(reinterpret_cast<const unsigned char*>("\x03" "oNe")), 2);

    std::string seventy(70, 'k');
    list.Append(SString(seventy.c_str()));
    // This list is unsorted, so the unknown name goes to row 0 and pushes the appended one from
    // row 2 to row 3. Both names are cut to 63 characters.
    list.InsertAlphabetically(SString(("z" + seventy).c_str()), false);
    EXPECT_EQ(Str(list.GetNthName(3)), seventy.substr(0, 63));
    EXPECT_EQ(Str(list.GetNthName(0)), "z" + seventy.substr(0, 62));
    list.SetNthName(1, SString(seventy.c_str()));
    EXPECT_EQ(list.GetNthName(1).Length(), 63);
    EXPECT_EQ(Str(list.GetNthName(9)), "");
    Str255 none = "\x01" "x";
    // For a missing row this form answers false and leaves the caller's string alone, while the
    // form above returns an empty name.
    EXPECT_FALSE(list.GetNthName(9, none));
    EXPECT_EQ(PStr(none), "x");
}

TEST(SListDataTest, SelectionWalks)
{
    SListData list;
    for (const char* n : {"a", "b", "c", "d", "e", "f", "g", "h"}) list.Append(SString(n));
    EXPECT_EQ(list.FirstSelectedRow(), -1);
    EXPECT_EQ(list.LastSelectedRow(), -1);
    EXPECT_FALSE(list.AnySelected());
    SInt32 rows[8] = {};
    EXPECT_EQ(list.SelectedRows(rows, 8), 0);

    // The ends may come in either order: 5 and 2 select rows 2 to 5. The calls below add 7, switch
    // 4 off and clear 2, leaving 3, 5 and 7.
    list.SelectRange(5, 2, true);
    EXPECT_EQ(ListDataSelection(list), (std::vector<SInt32>{2, 3, 4, 5}));
    list.SetSelected(7);
    list.InvertSelected(4);
    list.ClearSelected(2);
    list.SetSelected(99);  // a missing row: nothing
    EXPECT_EQ(ListDataSelection(list), (std::vector<SInt32>{3, 5, 7}));
    EXPECT_EQ(list.NSelected(), 3);
    EXPECT_EQ(list.NextSelectedRow(3), 5);
    EXPECT_EQ(list.NextSelectedRow(7), -1);
    EXPECT_EQ(list.PreviousSelectedRow(5), 3);
    EXPECT_EQ(list.PreviousSelectedRow(3), -1);
    EXPECT_EQ(list.LastSelectedRow(), 7);
    EXPECT_FALSE(list.TestSelected(4));
    EXPECT_FALSE(list.TestSelected(-1));
    DataListElement e;
    EXPECT_EQ(list.GetFirstSelection(e), 3);
    EXPECT_EQ(PStr(e.name), "d");
    EXPECT_EQ(list.GetNextSelection(3, e), 5);
    EXPECT_EQ(PStr(e.name), "f");

    list.SelectAll();
    EXPECT_EQ(list.NSelected(), 8);
    // The second argument limits how many rows are stored, and the answer is the number stored,
    // not the 8 selected. A limit of zero or less gives 0.
    EXPECT_EQ(list.SelectedRows(rows, 2), 2);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[1], 1);
    EXPECT_EQ(list.SelectedRows(rows, 0), 0);
    EXPECT_EQ(list.SelectedRows(rows, -3), 0);
    list.SelectNone();
    EXPECT_FALSE(list.AnySelected());
}

TEST(SListDataTest, RowsOwnTheirHandles)
{
    SListData list;
    list.Append(SString("a"));
    list.Append(SString("b"));
    DataListElement e;
    ASSERT_TRUE(list.GetNthVisibleElement(0, e));
    // The record was copied out, so the new handle reaches the list only through
    // SetNthVisibleElement. From then on the row owns it, and e.payload serves only for
    // comparison.
    e.payload = SMemoryManager::MyNewHandle(3);
    std::memcpy(*e.payload, "xyz", 3);
    e.payloadLength = 3;
    e.flags = kListSelected | kListInMenus;
    list.SetNthVisibleElement(0, e);
    // Row 1 is overwritten, not pushed down, so the list still has two rows.
    list.DupElement(0, 1);
    DataListElement copy;
    ASSERT_TRUE(list.GetNthVisibleElement(1, copy));
    EXPECT_EQ(PStr(copy.name), "a");
    EXPECT_EQ(copy.flags, kListSelected | kListInMenus);
    EXPECT_EQ(copy.payloadLength, 3u);
    ASSERT_NE(copy.payload, nullptr);
    // Each row needs its own handle, since deleting a row frees its payload and would otherwise
    // leave the other row with a dead one.
    EXPECT_NE(copy.payload, e.payload);
    EXPECT_EQ(std::string(*copy.payload, 3), "xyz");
    EXPECT_EQ(copy.milestones, nullptr);

    // Two payloads exist here: deleting row 0 frees one, and Clear frees the other.
    SInt32 handlesBefore = SMemoryManager::sNHandles;
    list.DeleteRecord(0);
    EXPECT_EQ(SMemoryManager::sNHandles, handlesBefore - 1);
    list.DeleteRecord(5);
    EXPECT_EQ(list.CountVisibleElements(), 1);
    list.Clear();
    EXPECT_EQ(list.CountVisibleElements(), 0);
    EXPECT_EQ(SMemoryManager::sNHandles, handlesBefore - 2);
}

// The selected row of a sorted list is renamed: in place when it stays where
// it is, else moved to its new place, still the only selected row, with its
// payload; a name already borne by another row changes nothing.
TEST(SListDataTest, SetSelectedNameKeepsOrderAndRefusesClashes)
{
    // A result of -1 stands for a moved row as well as a refused name, so only the names tell them
    // apart. "b" searches to row 1 and is renamed in place. "beta2" sorts after the old "beta",
    // which points to row 2, so it counts as a move although it ends at row 1 again.
    struct Case {
        SInt32 select;
        const char* newName;
        SInt32 result;
        std::vector<std::string> names;
        SInt32 selectedAfter;
    } cases[] = {
        {1, "BETA", 1, {"alpha", "BETA", "delta", "gamma"}, 1},
        {1, "b", 1, {"alpha", "b", "delta", "gamma"}, 1},
        {1, "beta2", -1, {"alpha", "beta2", "delta", "gamma"}, 1},
        {0, "zulu", -1, {"beta", "delta", "gamma", "zulu"}, 3},
        {2, "aardvark", -1, {"aardvark", "alpha", "beta", "gamma"}, 0},
        {1, "Gamma", -1, {"alpha", "beta", "delta", "gamma"}, 1},
        {3, "ALPHA", -1, {"alpha", "beta", "delta", "gamma"}, 3},
        {-1, "zulu", -1, {"alpha", "beta", "delta", "gamma"}, -1},
    };
    for (const Case& c : cases) {
        SortedListFixture f({"gamma", "alpha", "delta", "beta"});
        // Taken before the payload is made, so the final comparison shows that the rename neither
        // lost the handle nor left a second one behind.
        SInt32 handlesBefore = SMemoryManager::sNHandles;
        if (c.select >= 0) {
            DataListElement e;
            f.list.GetNthVisibleElement(c.select, e);
            e.payload = SMemoryManager::MyNewHandle(4);
            std::memcpy(*e.payload, "data", 4);
            e.payloadLength = 4;
            // Adds the selection to the flags the row already has.
            e.flags |= kListSelected;
            f.list.SetNthVisibleElement(c.select, e);
        }
        EXPECT_EQ(f.list.SetSelectedName(SString(c.newName)), c.result) << c.newName;
        EXPECT_EQ(ListNames(f.list), c.names) << c.newName;
        std::vector<SInt32> expected;
        if (c.selectedAfter >= 0) expected.push_back(c.selectedAfter);
        EXPECT_EQ(ListDataSelection(f.list), expected) << c.newName;
        if (c.selectedAfter >= 0) {
            DataListElement e;
            f.list.GetNthVisibleElement(c.selectedAfter, e);
            ASSERT_NE(e.payload, nullptr) << c.newName;
            EXPECT_EQ(std::string(*e.payload, 4), "data");
            EXPECT_EQ(e.payloadLength, 4u);
        }
        f.list.Clear();
        EXPECT_EQ(SMemoryManager::sNHandles, handlesBefore) << c.newName;
    }
}

}  // namespace
