/*
 * Checks outline rows as users see and store them: sorting and naming, binary and XML records,
 * display-order walks, visibility, selection and columns. Two ways of building trees are used.
 * Insert goes through the sorting overload, which may also change a name, while the fixture's Add
 * appends rows as given, so that their positions are fixed. The record tests compare exact bytes
 * and check where reading stops, since one record directly follows another. The row tests share a
 * fixture with one collapsed and one invisible row, because the two hide rows in different ways.
 */
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisReadContext.h"

#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Tests/Source/Workspace/Nodes/TreeNodeTestRow.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace treenodetest;

namespace {

using ByteString = std::string;

// Lists the direct children in sibling order. Child(0) and Next(0) yield TwistListNode pointers,
// so the chain can be followed without casts.
std::vector<std::string> ChildNames(TwistListNode* parent)
{
    std::vector<std::string> out;
    for (TwistListNode* c = parent->Child(0); c != nullptr; c = c->Next(0)) out.push_back(Name(c));
    return out;
}

// Inserts through the sorting overload, which also makes the name unique. The row may therefore
// end up elsewhere than last and under another name than the one passed; the parent's children
// must be deleted by the test.
TestRow* Insert(TwistListNode* parent, UInt32 type, const char* name)
{
    auto* row = new TestRow(type, name);
    parent->InsertChild(row, false);
    return row;
}

// A stream holding bytes, positioned at its start, of a format version.
std::unique_ptr<CommonHandleStream> Reader(const ByteString& bytes, SInt32 version)
{
    auto s = std::make_unique<CommonHandleStream>();
    s->WriteBlock(bytes.data(), static_cast<SInt32>(bytes.size()));
    // Writing leaves the marker behind the last byte, so it has to go back before anything can be
    // read.
    s->SetMarker(0, streamFrom_Start);
    s->SetVersion(version);
    return s;
}

// Collects the names from one display-order walk. The last argument chooses between stepping over
// all rows and stepping over those on show.
std::vector<std::string> Walk(TwistListNode* start, bool siblings, bool climb, bool visibleOnly)
{
    std::vector<std::string> out;
    TwistWidgetIterator walk(start, siblings, climb);
    for (TwistListNode* row = nullptr; visibleOnly ? walk.NextVisible(row) : walk.Next(row);)
        out.push_back(Name(row));
    return out;
}

// ---- sibling order and names ----

TEST(TwistListOrder, ChildrenRunByTypePriorityThenNaturalName)
{
    // The first three cases insert the same rows in different orders and expect one result, so the
    // type decides before the name. Among equal types, digits compare as numbers (P9 before P10)
    // and case is ignored. Samples are the exception: s2 stays ahead of s1 because it came first.
    const struct {
        std::vector<std::pair<UInt32, const char*>> inserted;
        std::vector<std::string> expected;
    } cases[] = {
        {{{kPopulation, "pop"}, {kGraph, "graph"}, {kStatistic, "stat"}}, {"stat", "graph", "pop"}},
        {{{kStatistic, "stat"}, {kPopulation, "pop"}, {kGraph, "graph"}}, {"stat", "graph", "pop"}},
        {{{kGraph, "graph"}, {kStatistic, "stat"}, {kPopulation, "pop"}}, {"stat", "graph", "pop"}},
        {{{kPopulation, "P10"}, {kPopulation, "P9"}}, {"P9", "P10"}},
        {{{kPopulation, "b"}, {kPopulation, "A"}, {kPopulation, "c"}}, {"A", "b", "c"}},
        {{{kSample, "s2"}, {kGroup, "g"}, {kSample, "s1"}}, {"g", "s2", "s1"}},   // samples keep their order
    };
    for (const auto& c : cases) {
        TestRow parent(kPopulation, "parent");
        for (const auto& [type, name] : c.inserted) Insert(&parent, type, name);
        EXPECT_EQ(ChildNames(&parent), c.expected);
        // Back links and indents follow.
        for (TwistListNode* child = parent.Child(0); child != nullptr; child = child->Next(0)) {
            EXPECT_EQ(child->Parent(0), &parent);
            // The parent stands at indent 1, so its children are expected at 2.
            EXPECT_EQ(child->GetIndent(), 2u);
            if (child->Next(0) != nullptr) {
                EXPECT_EQ(child->Next(0)->Prev(0), child);
            }
        }
        EXPECT_TRUE(parent.TestHasTwistDown());
        // The parent is a local whose destructor does not free its children, so they are deleted
        // before it goes out of scope.
        parent.DeleteChildren();
    }
}

TEST(TwistListOrder, InsertedNamesAreMadeUniqueAmongChildrenExceptUnderTheRoot)
{
    // The second name clashes with cd4 because case is ignored, and becomes CD4-1. The third finds
    // that taken too and becomes CD4-2, and the graph gets CD4-3. The graph is listed first
    // because its type sorts ahead of populations.
    TestRow parent(kPopulation, "parent");
    Insert(&parent, kPopulation, "cd4");
    Insert(&parent, kPopulation, "CD4");
    Insert(&parent, kPopulation, "CD4");
    Insert(&parent, kGraph, "CD4");   // names are unique across types too
    EXPECT_EQ(ChildNames(&parent), (std::vector<std::string>{"CD4-3", "cd4", "CD4-1", "CD4-2"}));
    parent.DeleteChildren();

    // Rows directly under the root are exempt, so two samples may share a name.
    TestRow root(kOutlineRootNodeType, "Root");
    Insert(&root, kSample, "s");
    Insert(&root, kSample, "s");
    EXPECT_EQ(ChildNames(&root), (std::vector<std::string>{"s", "s"}));
    root.DeleteChildren();
}

TEST(TwistListOrder, SetNameRefusesSiblingNamesAndKeepsTheOrder)
{
    TestRow parent(kPopulation, "parent");
    TestRow* a = Insert(&parent, kPopulation, "A");
    TestRow* b = Insert(&parent, kPopulation, "B");
    Insert(&parent, kPopulation, "C");

    // Refused because B differs from the wanted name only by case; the old name must survive the
    // refusal.
    EXPECT_FALSE(a->SetName(SString("b")));
    EXPECT_EQ(Name(a), "A");
    // An accepted name moves the row to its new sorted place, here from first to last, under the
    // same parent.
    EXPECT_TRUE(a->SetName(SString("Z")));
    EXPECT_EQ(ChildNames(&parent), (std::vector<std::string>{"B", "C", "Z"}));
    EXPECT_EQ(a->Parent(0), &parent);
    // Only the case changes: stored in place.
    EXPECT_TRUE(b->SetName(SString("b")));
    EXPECT_EQ(ChildNames(&parent), (std::vector<std::string>{"b", "C", "Z"}));
    parent.DeleteChildren();
}

TEST(TwistListOrder, RenameAsksForTheNameAndGroupDerivedNodesConfirmFirst)
{
    TestRow parent(kPopulation, "parent");
    TestRow* a = Insert(&parent, kPopulation, "A");
    Insert(&parent, kPopulation, "B");

    // Queues the answer that the name dialog double will give. The double also records the name
    // proposed to the user, which is the current one.
    TheNameQuestionDouble().names.Push("Lymphs");
    EXPECT_TRUE(a->Rename());
    EXPECT_EQ(Name(a), "Lymphs");
    EXPECT_EQ(TheNameQuestionDouble().proposals, std::vector<std::string>{"A"});
    // A sibling's name is not accepted by the dialog: nothing changes.
    TheNameQuestionDouble().names.Push("b");
    EXPECT_TRUE(a->Rename());
    EXPECT_EQ(Name(a), "Lymphs");
    // A row without a source group is renamed without a confirmation.
    EXPECT_TRUE(TheAnalysisNodeQuestionsDouble().confirmed.empty());

    FGroup group;
    a->SetSource(&group, false);
    EXPECT_EQ(a->GetSource(), &group);
    // Forgets the earlier proposals, so the emptiness check below speaks for the next rename
    // alone.
    TheNameQuestionDouble().Reset();
    // The first confirmation is declined and the second accepted. Declining makes Rename() return
    // false before the name dialog is shown, so the queued name is still there for the second
    // attempt.
    TheAnalysisNodeQuestionsDouble().confirms.Push(false, true);
    TheNameQuestionDouble().names.Push("T cells");
    EXPECT_FALSE(a->Rename());
    EXPECT_TRUE(TheNameQuestionDouble().proposals.empty());
    EXPECT_TRUE(a->Rename());
    EXPECT_EQ(Name(a), "T cells");
    // Each attempt asked for confirmation once, the declined one included.
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed, (std::vector<SInt16>{11, 11}));
    a->SetSource(nullptr, false);
    parent.DeleteChildren();
}

TEST(TwistListOrder, DeletingAnOnlyChildClearsTheParentsTwistDown)
{
    TestRow parent(kPopulation, "parent");
    TestRow* a = Insert(&parent, kPopulation, "a");
    TestRow* b = Insert(&parent, kPopulation, "b");
    // Deleting a row also unlinks it from its parent. The triangle stays while a is left and goes
    // when the parent has no child.
    b->Delete();
    EXPECT_TRUE(parent.TestHasTwistDown());
    a->Delete();
    EXPECT_FALSE(parent.TestHasTwistDown());
    EXPECT_EQ(parent.Child(0), nullptr);
}

// ---- binary records ----

const ByteString kPopRecord("\0\0\0\x03"      // type
                       "\0\0\0\x07"      // expanded, twist-down, selected
                       "\x03Pop"         // name
                       "\x00"            // owning group
                       "\0\0\0\x04note", // annotation
                       21);

// The expected record has 21 bytes: 4 for the type, 4 for the state bits, 4 for the name with its
// length byte, 1 for the group, and 8 for the annotation with its four-byte length. The row number
// 3 given to SetSelected leaves no trace, as the state holds a single bit for the selection.
TEST(TwistListRecord, WritesTheRecordBytes)
{
    TestRow row(kPopulation, "Pop");
    row.ShowSublist(true);
    row.SetHasTwistDown(true);
    row.SetSelected(3);
    row.SetAnnotation(SString("note"));
    CommonHandleStream out;
    row.WriteSelf(out);
    EXPECT_EQ(StreamString(out), kPopRecord);
}

TEST(TwistListRecord, ReadsEveryFormatVersion)
{
    // Placed straight after each record. If a version reads one byte too few or too many, the next
    // word no longer comes out as this value.
    const ByteString sentinel("\xCA\xFE\xBA\xBE", 4);
    const ByteString head("\0\0\0\x03\0\0\0\x07\x05 Pop\t\x00", 15);
    // The annotation is present from format 30 on. Format 119 adds two words, and the second one
    // is n: with 6, two more bytes follow (6 mod 4), and with 8 none do. Skipping a wrong number
    // of bytes would shift everything behind the record.
    const struct {
        const char* what;
        SInt32 version;
        ByteString bytes;
        const char* annotation;
    } cases[] = {
        {"current", kCurrentVersion, head + ByteString("\0\0\0\x04note", 8), "note"},
        {"29 has no annotation", 29, head, ""},
        {"30 has it", 30, head + ByteString("\0\0\0\x01x", 5), "x"},
        {"119: two words, then n mod 4 bytes", 119,
         head + ByteString("\0\0\0\x01x", 5) + ByteString("\0\0\0\x09\0\0\0\x06", 8) + ByteString("zz", 2), "x"},
        {"119 with n a multiple of 4", 119, head + ByteString("\0\0\0\0", 4) + ByteString("\0\0\0\0\0\0\0\x08", 8), ""},
    };
    for (const auto& c : cases) {
        // The record is read by the constructor, which takes the version from the stream.
        auto in = Reader(c.bytes + sentinel, c.version);
        TestRow row(*in);
        EXPECT_EQ(Name(&row), "Pop") << c.what;   // trimmed of blanks and tabs
        SString annotation;
        row.GetAnnotation(annotation);
        EXPECT_EQ(Str(annotation), c.annotation) << c.what;
        EXPECT_EQ(row.GetType(), kPopulation) << c.what;
        EXPECT_TRUE(row.TestSelected() && row.TestShowSublist() && row.TestHasTwistDown()) << c.what;
        UInt32 next = 0;
        *in >> next;
        EXPECT_EQ(next, 0xCAFEBABEu) << c.what;
    }
}

TEST(TwistListRecord, ReadingSetsTheStateOfTheAliasAndClearsItsFlags)
{
    TestRow master(kPopulation, "master");
    // A mark set beforehand shows that reading resets the flags instead of adding to them.
    master.SetFlags(kTreeNodeTakenFlag);
    TestRow copy(&master);
    copy.SetAlias(&master);
    auto in = Reader(kPopRecord, kCurrentVersion);
    // Reading through a copy splits the record: the state bits go to the master, while the name
    // stays with the copy.
    copy.ReadSelf(*in, nullptr);
    EXPECT_EQ(master.GetFlags(), 0u);
    EXPECT_TRUE(master.TestSelected());
    EXPECT_TRUE(master.TestShowSublist());
    EXPECT_TRUE(master.TestHasTwistDown());
    EXPECT_EQ(Name(&copy), "Pop");     // the name is the copy's own
    EXPECT_EQ(Name(&master), "master");
}

// Rows go in as P, stat, A and are stored sorted as stat, A, P, with Q nested under P. Reading
// must rebuild the same order, links and indents.
TEST(TwistListRecord, ChildrenRoundTripInStoredOrder)
{
    TestRow parent(kSample, "sample");
    TestRow* p = Insert(&parent, kPopulation, "P");
    Insert(p, kPopulation, "Q");
    Insert(&parent, kStatistic, "stat");
    Insert(&parent, kPopulation, "A");

    CommonHandleStream out;
    parent.WriteChildren(out);
    const ByteString bytes = StreamString(out);
    ASSERT_GE(bytes.size(), 4u);
    // The leading count covers direct children only: 3, not 4, since Q belongs to what is written
    // for P.
    EXPECT_EQ(bytes.substr(0, 4), ByteString("\0\0\0\x03", 4));

    auto in = Reader(bytes, kCurrentVersion);
    TestRow copy(kSample, "sample");
    copy.ReadChildren(*in, FAnalysisReadContext());
    EXPECT_EQ(ChildNames(&copy), (std::vector<std::string>{"stat", "A", "P"}));
    TwistListNode* readP = copy.Child(0)->Next(0)->Next(0);
    EXPECT_EQ(ChildNames(readP), std::vector<std::string>{"Q"});
    EXPECT_EQ(readP->Child(0)->Parent(0), readP);
    // Indents are worked out again from the tree: 1 for the sample, 2 for P and 3 for Q.
    EXPECT_EQ(readP->Child(0)->GetIndent(), 3u);
    EXPECT_EQ(copy.Child(0)->GetType(), kStatistic);
    // The marker at the very end shows that the read used up exactly what was written.
    EXPECT_EQ(in->GetMarker(), static_cast<SInt32>(bytes.size()));
    parent.DeleteChildren();
    copy.DeleteChildren();
}

TEST(TwistListRecord, AChildCountOfZeroOrLessReadsNothingMore)
{
    // The count is signed, so the second value is -2 and must not be taken for a huge number. The
    // word behind it could pass for a population's type; the marker staying at 4 proves that it
    // was not touched.
    for (const ByteString& count : {ByteString("\0\0\0\0", 4), ByteString("\xFF\xFF\xFF\xFE", 4)}) {
        auto in = Reader(count + ByteString("\0\0\0\x03", 4), kCurrentVersion);
        TestRow parent(kSample, "s");
        parent.ReadChildren(*in, FAnalysisReadContext());
        EXPECT_EQ(parent.Child(0), nullptr);
        EXPECT_EQ(in->GetMarker(), 4);
    }
}

// ---- XML attributes ----

std::string XMLText(TwistListNode& row)
{
    // Gives the row a bare element to add its attributes to, then returns the element as text.
    SXMLElement element(SString("Population"), 0);
    row.StreamSelfToXML(&element);
    SString text;
    element.StreamTo(text);
    return Str(text);
}

TEST(TwistListXML, WritesOnlyAttributesThatDifferFromTheirDefaults)
{
    TestRow plain(kPopulation, "P");
    EXPECT_EQ(XMLText(plain), "<Population nodeName=\"P\" />\r");

    TestRow full(kPopulation, "Lymphs");
    full.ShowSublist(true);
    full.SetHasTwistDown(true);
    // Row number 0 still means selected. The attribute records just the fact, not the number.
    full.SetSelected(0);
    // The ampersand has to be escaped in the written attribute.
    full.SetAnnotation(SString("a&b"));
    EXPECT_EQ(XMLText(full),
              "<Population expanded=\"1\" hasTwistDown=\"1\" Selected=\"1\" nodeName=\"Lymphs\" "
              "annotation=\"a&amp;b\" />\r");
}

TEST(TwistListXML, ReadsCurrentAndOlderAttributes)
{
    // Newer attributes win over older ones: name over nodeName, and expanded over ShowSubsets,
    // even when expanded is 0 and ShowSubsets is 1. A state attribute that is missing leaves its
    // state off.
    const struct {
        const char* element;
        const char* name;
        bool expanded, selected, twistDown;
        const char* annotation;
    } cases[] = {
        {"<P name=\"new\" nodeName=\"old\" />", "new", false, false, false, ""},
        {"<P nodeName=\"old\" />", "old", false, false, false, ""},
        {"<P nodeName=\"n\" ShowSubsets=\"1\" />", "n", true, false, false, ""},
        {"<P nodeName=\"n\" ShowSubsets=\"1\" expanded=\"0\" />", "n", false, false, false, ""},
        {"<P nodeName=\"n\" Selected=\"1\" hasTwistDown=\"1\" annotation=\"x\" />", "n", false, true, true, "x"},
    };
    for (const auto& c : cases) {
        SXMLElement element;
        SString text(c.element);
        // Fatal on purpose: without a parsed element, the checks below would mean nothing.
        ASSERT_TRUE(element.StreamFrom(text)) << c.element;
        // The initial name differs from all expected ones, so a match proves that it came from the
        // element.
        TestRow row(kPopulation, "before");
        FAnalysisReadContext context;
        row.StreamSelfFromXML(&element, context);
        EXPECT_EQ(Name(&row), c.name) << c.element;
        EXPECT_EQ(row.TestShowSublist(), c.expanded) << c.element;
        EXPECT_EQ(row.TestSelected(), c.selected) << c.element;
        EXPECT_EQ(row.TestHasTwistDown(), c.twistDown) << c.element;
        SString annotation;
        row.GetAnnotation(annotation);
        EXPECT_EQ(Str(annotation), c.annotation) << c.element;
    }
}

// ---- outline rows ----

// Root
//  a (expanded)
//   a1
//   a2 (collapsed)
//    a2x
//  b (invisible)
//  c (expanded)
//   c1
class TwistListRows : public ::testing::Test {
public:
    void SetUp() override
    {
        // Add keeps the rows in the order given, so the row numbers expected by the tests do not
        // depend on sorting.
        a = Add(&root, kPopulation, "a");
        a1 = Add(a, kPopulation, "a1");
        a2 = Add(a, kPopulation, "a2");
        a2x = Add(a2, kPopulation, "a2x");
        b = Add(&root, kPopulation, "b");
        c = Add(&root, kPopulation, "c");
        c1 = Add(c, kPopulation, "c1");
        // a2 is left collapsed, which keeps a2x off the display although a2x itself is not marked
        // invisible.
        a->ShowSublist(true);
        c->ShowSublist(true);
        b->SetVisible(false);
    }
    void TearDown() override { root.DeleteChildren(); }

    TestRow root{kOutlineRootNodeType, "Root"};
    TestRow *a, *a1, *a2, *a2x, *b, *c, *c1;
};

TEST_F(TwistListRows, DisplayOrderWalks)
{
    using V = std::vector<std::string>;
    // Without siblings or climbing, a walk stays in the start row's subtree. With siblings it goes
    // on through the rows after the start, but not past their parent. Climbing continues with the
    // rows after each ancestor as well, so a1 leads on to b and c. The visible walk drops b, which
    // is invisible, and a2x, whose parent is collapsed.
    const struct {
        const char* what;
        // Names a fixture field instead of holding a row; the loop resolves it for the current
        // fixture through this.
        TestRow* TwistListRows::*start;
        bool siblings, climb, visible;
        V expected;
    } cases[] = {
        {"subtree only", &TwistListRows::a, false, false, false, V{"a", "a1", "a2", "a2x"}},
        {"with siblings", &TwistListRows::a, true, false, false, V{"a", "a1", "a2", "a2x", "b", "c", "c1"}},
        {"a leaf alone", &TwistListRows::a1, false, false, false, V{"a1"}},
        {"siblings of a leaf", &TwistListRows::a1, true, false, false, V{"a1", "a2", "a2x"}},
        {"climbing", &TwistListRows::a1, false, true, false, V{"a1", "a2", "a2x", "b", "c", "c1"}},
        {"visible rows", &TwistListRows::a, true, false, true, V{"a", "a1", "a2", "c", "c1"}},
        {"an invisible start moves on", &TwistListRows::b, true, false, true, V{"c", "c1"}},
        {"visible without siblings keeps depth 0 rows", &TwistListRows::a1, false, false, true, V{"a1"}},
    };
    for (const auto& t : cases) EXPECT_EQ(Walk(this->*t.start, t.siblings, t.climb, t.visible), t.expected) << t.what;

    // An invisible start with no visible following sibling looks at its parent.
    c1->SetVisible(false);
    // c1 has no sibling to move on to, so the walk turns to its parent and finds c on show.
    EXPECT_EQ(Walk(c1, true, false, true), V{"c"});
}

TEST_F(TwistListRows, VisibleRowCounts)
{
    // Counts on through the following siblings: a, a1, a2, c and c1.
    EXPECT_EQ(a->CountVisibleElements(), 5);
    // The limit row is counted too: a, a1 and a2 make 3.
    EXPECT_EQ(a->CountVisibleElements(a2), 3);
    EXPECT_EQ(a->CountVisibleElements(a2x), 5);   // hidden: not met, all counted
    // Positions start at 0, so 3 is the row after a, a1 and a2. With five rows on show, position 5
    // is already past the end.
    EXPECT_EQ(a->GetNthVisibleElement(3), c);
    EXPECT_EQ(a->GetNthVisibleElement(5), nullptr);
    // Of the three top rows, b is invisible and does not count.
    EXPECT_EQ(root.CountVisibleChildren(), 2);
    EXPECT_EQ(a->CountVisibleDescendants(), 2);
    EXPECT_EQ(a1->CountVisibleDescendants(), 0);
}

TEST_F(TwistListRows, SetVisibleShowsTheAncestorsAndByTypeReachesFollowingSiblings)
{
    c->SetVisible(false);
    c1->SetVisible(false);
    // Showing a row also shows the ancestors it hangs from, since it could not appear otherwise.
    c1->SetVisible(true);
    EXPECT_TRUE(c->IsVisible());

    // Started on a, this covers its subtree and also b, c and c1 after it. All of them are
    // populations, so none stays visible.
    a->SetVisibleByType(kPopulation, false);
    for (TestRow* row : {a, a1, a2, a2x, b, c, c1}) EXPECT_FALSE(row->IsVisible()) << Name(row);
}

TEST_F(TwistListRows, Selection)
{
    EXPECT_FALSE(a->AnySelected());
    TwistListNode *first = nullptr, *last = nullptr;
    // Both start at a value other than -1, so the checks prove that the call stores -1 when
    // nothing is selected.
    SInt32 firstRow = 0, lastRow = 0;
    a->SelectionRange(first, firstRow, last, lastRow);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(firstRow, -1);
    EXPECT_EQ(lastRow, -1);

    // The argument is the row number that GetRow() returns later. The numbers match the display
    // positions: a is 0, a1 is 1, a2 is 2 and c is 3.
    a1->SetSelected(1);
    c->SetSelected(3);
    EXPECT_EQ(a->FirstSelected(), a1);
    EXPECT_EQ(a->LastSelected(), c);
    EXPECT_EQ(a->NodesSelected(), 2);
    EXPECT_EQ(a1->NextSelected(true), c);
    // The search may start from a row that is neither selected nor on show.
    EXPECT_EQ(a2x->NextSelected(false), c);
    EXPECT_EQ(c->NextSelected(false), nullptr);
    a->SelectionRange(first, firstRow, last, lastRow);
    EXPECT_EQ(first, a1);
    EXPECT_EQ(last, c);
    EXPECT_EQ(firstRow, 1);
    EXPECT_EQ(lastRow, 3);

    a->SelectNone();
    EXPECT_FALSE(a->AnySelected());
    a->SelectAll();
    // All seven rows are selected, including invisible b and a2x in its collapsed parent.
    EXPECT_EQ(a->NodesSelected(), 7);
    // Clears a's children and everything below them, but neither a itself nor the rows after it.
    a->DeselectChildren();
    EXPECT_TRUE(a->TestSelected());
    EXPECT_FALSE(a2x->TestSelected());
    // Only the first child's chain and its subtrees.
    EXPECT_TRUE(c->TestSelected());
    EXPECT_TRUE(c1->TestSelected());
}

TEST_F(TwistListRows, SelectSibsUntilNumbersVisibleRows)
{
    // Numbers the rows from 10 while selecting them. Invisible b is skipped and uses up no number,
    // so c gets 10 + 1 + 2 = 13. The result is false here because the end row was met.
    EXPECT_FALSE(a->SelectSibsUntil(c, 10));
    EXPECT_TRUE(a->TestSelected());
    EXPECT_EQ(a->GetRow(), 10u);
    EXPECT_FALSE(b->TestSelected());
    EXPECT_EQ(c->GetRow(), 13u);   // a, then a's two visible rows
    a->SelectNone();
    // Without an end row the run goes through the remaining siblings and returns true.
    EXPECT_TRUE(a1->SelectSibsUntil(nullptr, 0));
    EXPECT_TRUE(a2->TestSelected());
}

TEST_F(TwistListRows, DeleteSelectionDeletesTheSelectedRowsOnly)
{
    a1->SetSelected(0);
    a2x->SetSelected(0);
    c->SetSelected(0);
    // Called on a, this also reaches c, a later sibling, and a2x inside a collapsed row. The
    // unselected a2 stays, but it loses its triangle together with its last child.
    a->DeleteSelection();
    EXPECT_EQ(ChildNames(&root), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ChildNames(a), std::vector<std::string>{"a2"});
    EXPECT_EQ(a2->Child(0), nullptr);
    EXPECT_FALSE(a2->TestHasTwistDown());
}

TEST_F(TwistListRows, OpenSelectedElements)
{
    a1->SetSelected(0);
    a2->SetSelected(0);
    // The two flags choose the way of opening. Here each selected row is handed to the row the
    // call was made on, so the count rises on a. With the first flag set, each row opens
    // separately, and with neither, each is opened by its own Open().
    a->OpenSelectedElements(false, true);
    EXPECT_EQ(a->openedChildren, 2);
    a->OpenSelectedElements(true, false);
    EXPECT_EQ(a1->openedSeparately + a2->openedSeparately, 2);
    a->OpenSelectedElements(false, false);
    EXPECT_EQ(a1->opened + a2->opened, 2);
}

TEST_F(TwistListRows, ACopyShowsAndChangesItsMastersRowState)
{
    // The copy keeps its own links, but its expansion, selection and row number are those of the
    // master. A change made through the copy therefore shows on a, and the reverse holds too.
    std::unique_ptr<TestRow> copy(CopyOf(a));
    EXPECT_EQ(Name(copy.get()), "a");
    EXPECT_FALSE(copy->TestSelected());
    EXPECT_FALSE(copy->TestHasTwistDown() && copy->Child(0) != nullptr);
    EXPECT_TRUE(copy->TestShowSublist());
    copy->ShowSublist(false);
    EXPECT_FALSE(a->TestShowSublist());
    copy->SetSelected(4);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_EQ(a->GetRow(), 4u);
    // Expands a again after the copy collapsed it.
    a->ShowSublist(true);

    // A copy leaving its copied parent leaves the master's triangle alone.
    TestRow* child = CopyOf(a1);
    copy->InsertChild(static_cast<STreeNode*>(child));
    // The copied parent loses its last child here, while a still has a1 and a2 and must keep its
    // triangle.
    delete child;
    EXPECT_TRUE(a->TestHasTwistDown());
}

TEST_F(TwistListRows, FindEquivalentChildFollowsTheNamePath)
{
    TestRow sample1(kSample, "s1");
    TestRow* p = Add(&sample1, kPopulation, "P");
    TestRow* q = Add(p, kPopulation, "Q");
    TestRow sample2(kSample, "s2");
    TestRow* p2 = Add(&sample2, kPopulation, "p");
    TestRow* q2 = Add(p2, kPopulation, "q");
    // The path from the sample down to q is P, then Q. It is followed by name in the other sample,
    // ignoring case, which leads to p and then q.
    EXPECT_EQ(sample2.FindEquivalentChild(q), q2);
    EXPECT_EQ(sample2.FindEquivalentChild(p), p2);
    // One name on the path that no longer matches is enough for the search to find nothing.
    q2->SetName(SString("other"));
    EXPECT_EQ(sample2.FindEquivalentChild(q), nullptr);
    sample1.DeleteChildren();
    sample2.DeleteChildren();

    // The search begins at a and goes on to its siblings, which is how it reaches c.
    EXPECT_EQ(root.Child(0)->FindByName(SString("C")), c);
    EXPECT_EQ(a2x->FindAncestorByName(SString("A")), a);
    // A sibling's name counts, but the row's own does not, so a row never conflicts with itself.
    EXPECT_TRUE(a1->NameExistsInGeneration(SString("A2")));
    EXPECT_FALSE(a1->NameExistsInGeneration(SString("a1")));
    EXPECT_TRUE(a->NameExistsInChildren(SString("a1")));
}

TEST(TwistListColumns, NameColumnWidth)
{
    // Builds a column with just its kind and width set; the empty braces zero the other fields.
    auto column = [](UInt8 kind, SInt16 width) {
        SVColumn c{};
        c.columnType = kind;
        c.columnWidth = width;
        return c;
    };
    // The name may run over the columns after it until one that is in use. In the third case the
    // widths 100 and 50 add up to 150, and the column of kind 10 ends the sum, so neither its 70
    // nor the 40 after it counts.
    const struct {
        const char* what;
        std::vector<SVColumn> columns;
        SInt32 expected;
    } cases[] = {
        {"none", {}, 0},
        {"one column", {column(1, 100)}, 100},
        {"up to the next used column", {column(1, 100), column(3, 50), column(10, 70), column(2, 40)}, 150},
        {"the last column is not examined", {column(1, 100), column(3, 50), column(10, 40)}, 150 - 10},
    };
    TestRow row(kPopulation, "r");
    for (const auto& c : cases)
        EXPECT_EQ(row.GetNameColumnWidth(c.columns.data(), static_cast<SInt32>(c.columns.size()), 5), c.expected)
            << c.what;

    SString text;
    row.SetAnnotation(SString("note"));
    // Kind 1 shows the row's name and kind 10 its annotation. The width is 0 in these calls, as
    // the text depends on the kind.
    row.GetDisplayColumn(column(1, 0), text);
    EXPECT_EQ(Str(text), "r");
    row.GetDisplayColumn(column(10, 0), text);
    EXPECT_EQ(Str(text), "note");
    row.GetDisplayColumn(column(3, 0), text);
    EXPECT_EQ(Str(text), "");
}

}  // namespace
