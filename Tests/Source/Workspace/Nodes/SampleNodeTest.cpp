// The sample node: the whole sample as a population, the row's name and
// columns, sorting, new and deleted populations, reagent groups, comments,
// copies sharing the sample, and both saved forms.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Framework/LListener.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ByteString = std::string;

// Builds the length byte followed by the text, so "Tube 1" becomes the byte 6 and six characters.
// One byte holds the length, so the text may be at most 255 bytes long.
ByteString PascalBytesOf(const std::string& s) { return ByteString(1, char(s.size())) + s; }

// A direction of 1 reverses the order and a textSort of 1 compares values as text instead of
// numbers. The defaults suit the display tests, where just the kind and the heading matter.
SVColumn SampleColumn(UInt8 kind, const char* heading = "", SInt16 direction = 0, SInt16 textSort = 0)
{
    return ColumnOfType(kind, heading, direction, textSort);   // as a sort criterion stores them
}

// A sample with events in memory and a file name of the test's choosing.
class NamedSample : public FSample {
public:
    explicit NamedSample(FWorkspace* workspace) : FSample(workspace) {}
    // Reads the public field at call time, so a test can change the file name between cases
    // without building a new sample.
    void GetFileName(SString& out) override { out.Assign(fileName.c_str()); }
    void ReagentString(SString& out) override { out.Assign(reagents.c_str()); }
    // Together with the empty Reload below, this makes the sample claim its events are present, so
    // a test needs no data file.
    bool DataLoaded() const override { return true; }
    SInt16 Reload(bool) override { return 0; }
    std::string fileName;
    std::string reagents;
};

// Keeps what it hears in two parallel lists: params[i] came with messages[i], so both must be
// appended together.
class Recorder : public LListener {
public:
    void ListenToMessage(MessageT message, void* param) override
    {
        messages.push_back(message);
        params.push_back(param);
    }
    std::vector<MessageT> messages;
    std::vector<void*> params;
};

// Each test starts with one sample of 50 events named "Tube 1" and its node. The nodes list owns
// the sample nodes, and a sample lives as long as a node refers to it.
class SampleNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // The double is shared between tests, so reports left by an earlier one must go before
        // this test is judged by them in TearDown.
        TheFailedCheckDouble().reports.clear();
        sample = NewSample("Tube 1", 50);
        node = sample->GetNode();
    }
    void TearDown() override
    {
        // A failed check that the test did not clear counts as a test failure. A test that
        // provokes one on purpose has to inspect the reports and clear them itself.
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "failed check " << r.expression << " at " << r.file << ":" << r.line;
        // Deletes what is still listed. A test that deletes a listed node must also take it out of
        // the list, or it would be deleted twice here.
        for (FSampleNode* n : nodes) n->Delete();
    }

    // Makes a sample with a header, a row count and a node, and registers it with the workspace.
    // Once it returns, GetNode on the sample finds the new node, which is also last in the nodes
    // list.
    NamedSample* NewSample(const char* name, SInt32 events)
    {
        auto* s = new NamedSample(&workspace);
        s->SetFCSHeader(new FFCSHeader);
        s->SetNRows(events);
        nodes.push_back(new FSampleNode(s, SString(name), &workspace));
        workspace.GetSampleMgr()->Add(s);
        return s;
    }
    // Relies on the header that NewSample installs. A sample made in another way would need one
    // first.
    void Key(FSample* s, const char* key, const char* value)
    {
        s->GetFCSHeader()->SetKeywordValue(SString(key), SString(value));
    }
    // Returns the record that holds the given preference. The id passed and the field set through
    // the result must name the same preference, hence the doubled names at the calls.
    PreferencesRecord* Prefs(UInt32 id) { return workspace.WorkspacePreferences()->SetPreferenceSource(id); }
    std::string ColumnText(FSampleNode* n, const SVColumn& column)
    {
        // Starts with text so that a column which leaves its output alone fails the comparison
        // instead of passing for an empty one.
        SString out("stale");
        n->GetDisplayColumn(column, out);
        return Str(out);
    }

    // Members are built in this order and destroyed in reverse, so the task manager exists before
    // the workspace and outlives it.
    TaskManager manager;
    FWorkspace workspace;
    NamedSample* sample = nullptr;
    FSampleNode* node = nullptr;
    std::vector<FSampleNode*> nodes;
};

TEST_F(SampleNodeTest, TheWholeSampleIsItsPopulation)
{
    EXPECT_EQ(node->Parent()->GetType(), kOutlineRootNodeType);
    EXPECT_EQ(node->GetSample(), sample);
    EXPECT_EQ(node->ParentSample(), sample);
    // There is no gate to compute, so asking for a computation or not gives the same 50.
    for (bool compute : {false, true}) EXPECT_EQ(node->Count(compute), 50);
    EXPECT_FLOAT_EQ(node->Frequency(false), 1.0f);
    EXPECT_TRUE(node->ComputePopulationGates());
    // The count follows the sample, never a cached value.
    sample->SetNRows(70);
    EXPECT_EQ(node->Count(false), 70);
    // Its parent is the outline root: no frequency of parent.
    SString out("x");
    // The call succeeds and must empty the text. The initial "x" tells a cleared result from an
    // untouched one.
    EXPECT_TRUE(node->GetStatValue(kStat_FreqOfParent, SString(), out, 0, false, false));
    EXPECT_EQ(Str(out), "");
    for (UInt8 kind : {UInt8(1), UInt8(2), UInt8(7), UInt8(200)}) EXPECT_TRUE(node->UsesColumnType(kind));
    EXPECT_FALSE(node->DisallowDuplicateNames());
    // Sample rows may share names.
    NewSample("Tube 1", 10);
    EXPECT_EQ(Str(nodes.back()->OwnName()), "Tube 1");
}

// Mapped keywords come first: those with a value are joined by a space. If none has a value the
// file name is used, and if that is empty the node's own name. Without mapping, column 1 shows the
// node's name unless the file name is asked for, while column 8 prefers the file name regardless.
TEST_F(SampleNodeTest, TheRowNameComesFromKeywordsTheFileOrTheNode)
{
    Key(sample, "$SRC", "Blood");
    Key(sample, "TUBE", "T1");
    struct Case {
        bool showFile;
        bool mapKeywords;
        std::vector<const char*> keywords;
        const char* file;
        const char* name;        // column 1
        const char* fileColumn;  // column 8
    } cases[] = {
        {false, false, {}, "a.fcs", "Tube 1", "a.fcs"},
        {true, false, {}, "a.fcs", "a.fcs", "a.fcs"},
        {true, false, {}, "", "Tube 1", "Tube 1"},
        {false, true, {"$SRC", "TUBE"}, "a.fcs", "Blood T1", "Blood T1"},
        {false, true, {"$NONE", "$GONE"}, "a.fcs", "a.fcs", "a.fcs"},
        {true, true, {"$NONE"}, "", "Tube 1", "Tube 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs(WS_ShowFilename)->WS_ShowFilename = c.showFile;
        Prefs(WS_MapKeywordsAsFilename)->WS_MapKeywordsAsFilename = c.mapKeywords;
        SStringArray& keywords = Prefs(WS_KeywordsToMapAsFilename)->WS_KeywordsToMapAsFilename;
        // The list lives in the workspace's preferences and survives from case to case, so
        // keywords of the previous case must be removed first.
        keywords.Clear();
        for (size_t i = 0; i < c.keywords.size(); ++i) keywords[SInt32(i)]->Assign(c.keywords[i]);
        sample->fileName = c.file;
        EXPECT_EQ(ColumnText(node, SampleColumn(1)), c.name);
        EXPECT_EQ(ColumnText(node, SampleColumn(8)), c.fileColumn);
        // GetName and GetInfo have to agree with column 1, so that callers using different routes
        // see the same row name.
        EXPECT_EQ(Str(node->GetName()), c.name);
        SString info;
        UInt32 indent = 0, type = 0;
        node->GetInfo(info, indent, type);
        EXPECT_EQ(Str(info), c.name);
        // The stored name is untouched.
        EXPECT_EQ(Str(node->OwnName()), "Tube 1");
    }
}

TEST_F(SampleNodeTest, OutlineColumnsShowTheSamplesValues)
{
    Key(sample, "$SRC", "Blood");
    // The second string is what a column of kind 6 shows for the parameter. FSC-H has an empty one
    // and SSC-H is not in the sample at all; both cases give empty text.
    sample->AddParameter(new GParameter(SString("FL1-H"), SString("CD4"), sample), false);
    sample->AddParameter(new GParameter(SString("FSC-H"), SString(), sample), false);
    node->SetAnnotation(SString("note"));
    struct Case {
        SVColumn column;
        const char* text;
    } cases[] = {
        {SampleColumn(3, "#Cells"), "50"},
        {SampleColumn(5, "$SRC"), "Blood"},
        {SampleColumn(5, "$ABSENT"), ""},
        {SampleColumn(6, "FL1-H"), "CD4"},
        {SampleColumn(6, "FSC-H"), ""},
        {SampleColumn(6, "SSC-H"), ""},
        {SampleColumn(7, "Compensation matrix"), ""},   // compensator 0
        {SampleColumn(14), ""},
        {SampleColumn(17, "FCS Version"), ""},   // version 0
        {SampleColumn(10), "note"},
        {SampleColumn(2, "Statistic"), ""},
        {SampleColumn(12), ""},
        {SampleColumn(19), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.column.columnType));
        EXPECT_EQ(ColumnText(node, c.column), c.text);
    }
    sample->SetFCSVersion(3.1f);
    // Checks just the start of the text, since 3.1 has no exact float value and the number of
    // digits printed is not the point here.
    EXPECT_EQ(ColumnText(node, SampleColumn(17)).rfind("3.1", 0), 0u);
}

TEST_F(SampleNodeTest, RowsSortByDateTextOrNumber)
{
    NamedSample* other = NewSample("Tube 2", 5);
    FSampleNode* second = other->GetNode();
    Key(sample, "$DATE", "01-JAN-2020");
    Key(other, "$DATE", "15-MAR-2019");
    Key(sample, "TUBE", "S2");
    Key(other, "TUBE", "S10");
    Key(sample, "VOL", "1e1");
    Key(other, "VOL", "9");
    // The order is the sign of the first sample's value against the second's: 1 if it sorts after,
    // -1 if before, 0 if equal.
    struct Case {
        SVColumn column;
        SInt16 order;
    } cases[] = {
        {SampleColumn(5, "$date"), 1},          // later date, not the text
        {SampleColumn(5, "$DATE", 1), -1},      // descending
        {SampleColumn(5, "TUBE", 0, 1), -1},    // digit runs by value
        {SampleColumn(5, "TUBE", 1, 1), 1},
        {SampleColumn(5, "VOL"), 1},            // 10 > 9 as numbers
        {SampleColumn(5, "VOL", 0, 1), -1},     // "1e1" < "9" as text
        {SampleColumn(5, "$ABSENT"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Str(SString().Assign(c.column.heading)));
        EXPECT_EQ(node->CompareDisplayValues(second, c.column), c.order);
        // Swapping the operands must flip the sign, otherwise a sort over these rows would have no
        // consistent order.
        EXPECT_EQ(second->CompareDisplayValues(node, c.column), -c.order);
    }
}

TEST_F(SampleNodeTest, NewPopulationsAreCleanedNamedShownAndAnnounced)
{
    Recorder recorder;
    node->AddListener(&recorder);
    // The leading space and tab and the trailing space are stripped, and the slash becomes a
    // hyphen.
    SString name(" \tCD3/CD4 ");
    FPopulationNode* top = node->CreatePopulationNode(name, nullptr, 0);
    EXPECT_EQ(Str(name), "CD3-CD4");   // the caller's text changes too
    EXPECT_EQ(Str(top->OwnName()), "CD3-CD4");
    EXPECT_EQ(top->GetIndent(), 1u);
    EXPECT_EQ(top->GetType(), kPopulationNodeType);
    EXPECT_EQ(top->Parent(), nullptr);   // not inserted yet
    // Creating a population and inserting it are separate steps: the first sets name and indent,
    // while the second gives it a parent and sends the announcement.
    node->AddPopulationNode(top, nullptr);
    EXPECT_EQ(top->Parent(), node);
    // Picks out the nodes announced as added, in order, so that other messages the node may send
    // do not disturb the check.
    auto announced = [&] {
        std::vector<void*> nodes;
        for (size_t i = 0; i < recorder.messages.size(); ++i)
            if (recorder.messages[i] == kNodeAddedMessage) nodes.push_back(recorder.params[i]);
        return nodes;
    };
    EXPECT_EQ(announced(), std::vector<void*>{top});

    FPopulationNode* below = node->CreatePopulationNode(SString("Q1"), top, 0);
    EXPECT_EQ(below->GetIndent(), top->GetIndent() + 1);
    node->AddPopulationNode(below, top);
    EXPECT_EQ(below->Parent(), top);
    // The listener sits on the sample node, yet it also hears of a population inserted further
    // down the tree.
    EXPECT_EQ(announced(), (std::vector<void*>{top, below}));
}

TEST_F(SampleNodeTest, ADeletedPopulationIsAnnouncedByTheSampleAfterTheEvent)
{
    Recorder recorder;
    // Listens to the sample, not to its node, because the sample is the executor of the queued
    // task and sends the message.
    sample->AddListener(&recorder);
    FPopulationNode* population = node->CreatePopulationNode(SString("P"), nullptr, 0);
    node->AddPopulationNode(population, nullptr);
    // This queues a task and sends nothing yet. Listeners hear of it when DoTasks runs, after the
    // current event has finished with the tree.
    node->PopulationDeleted(population);
    ASSERT_EQ(manager.TaskCount(), 1);
    const TaskItem* task = manager.QueuedTasks().front();
    EXPECT_EQ(task->input.code, kSampleTaskNodeDeleted);
    EXPECT_EQ(task->priority, kPopulationDeletedPriority);
    EXPECT_EQ(task->executor, sample);
    EXPECT_TRUE(recorder.messages.empty());
    manager.DoTasks(false);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0], kSampleTaskNodeDeleted);
    // The parameter is the sample's node, not the deleted population, so a listener gets no
    // pointer to a node that is going away.
    EXPECT_EQ(recorder.params[0], node);

    // Nothing is queued while the workspace closes.
    workspace.SetClosing(true);
    node->PopulationDeleted(population);
    EXPECT_EQ(manager.TaskCount(), 0);
    // Restored so that TearDown deletes the nodes in a workspace that is not closing.
    workspace.SetClosing(false);
}

TEST_F(SampleNodeTest, ReagentGroupsFilterByNodeName)
{
    // The filter is a piece of the name with case ignored: "UBE 1" is found inside "Tube 1", while
    // an empty filter lets the node through.
    struct Case {
        const char* filter;
        bool added;
    } cases[] = {{"", true}, {"tube", true}, {"UBE 1", true}, {"Tube 2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // A fresh group per case, so its count comes from a single call.
        FGroup group(&workspace);
        node->PutReagentsIntoGroupSelf(&group, nullptr, SString(c.filter));
        EXPECT_EQ(group.GetCount(), c.added ? 1 : 0);
    }
}

// The reagent list shows each distinct reagent text once, in a row whose
// payload holds the text; groups by reagent take the matching siblings.
TEST_F(SampleNodeTest, ReagentsFillTheListOnceEachAndGroupTheMatchingSiblings)
{
    sample->reagents = "CD3,\tCD4";
    // Differs from the first sample in case alone, so the two share one row, which keeps the
    // spelling met first.
    NewSample("Tube 2", 10)->reagents = "cd3,\tcd4";
    NewSample("Tube 3", 10)->reagents = "CD8,\t\xC9";
    NewSample("Tube 4", 10)->reagents = "";
    SListData data;
    SListBox list(SPaneInfo{'List', 200, 100, true, true, {false, false, false, false}, 0, 0, 0, nullptr}, SViewInfo{});
    list.InitListBox(nullptr);
    list.SetDataList(&data);
    for (FSampleNode* n : nodes) n->PutReagentsIntoListSelf(&list);
    // A node without a sample adds no row. Had it added one, the count below would be four.
    FSampleNode detached(nullptr, SString("none"), &workspace);
    detached.PutReagentsIntoListSelf(&list);
    ASSERT_EQ(data.CountVisibleElements(), 3);
    const char* texts[] = {"CD3,\tCD4", "CD8,\t\xC9", ""};
    for (SInt32 row = 0; row < 3; ++row) {
        // The element's own name is the row number with a fixed ending; the reagent text is in the
        // payload, which RowText must show instead.
        EXPECT_EQ(Str(data.GetNthName(row)), std::to_string(row + 1) + ": SListPayloadName");
        SString shown("stale");
        ASSERT_TRUE(list.RowText(row, shown));
        EXPECT_EQ(Str(shown), texts[row]);
        DataListElement e;
        data.GetNthVisibleElement(row, e);
        // The payload is the bare text without a length byte or terminator: 8 bytes for the first
        // row and 0 for the empty one.
        EXPECT_EQ(e.payloadLength, std::strlen(texts[row]));
    }

    // A null reagent text accepts any sample, while an empty one matches just the sample whose
    // reagents are empty. So null gives 4 members and "" gives 1. The filter then applies to the
    // node names, as "tube 3" shows.
    struct Case {
        const char* reagents;  // null: any
        const char* filter;
        SInt32 members;
    } cases[] = {{"CD3,\tCD4", "", 2}, {nullptr, "", 4}, {nullptr, "tube 3", 1}, {"", "", 1}, {"CD5", "", 0}};
    for (const Case& c : cases) {
        FGroup group(&workspace);
        SString reagents(c.reagents != nullptr ? c.reagents : "");
        node->PutReagentsIntoGroup(&group, c.reagents != nullptr ? &reagents : nullptr, SString(c.filter));
        EXPECT_EQ(group.GetCount(), c.members) << (c.reagents ? c.reagents : "any") << " " << c.filter;
    }
}

TEST_F(SampleNodeTest, TheCommentKeywordBecomesTheAnnotationWhenAsked)
{
    // A null comment stands for an absent keyword. $Comment wins over $Com, and with neither
    // present, or with copying switched off, the annotation stays as it was.
    struct Case {
        bool copy;
        const char* comment;
        const char* com;
        const char* annotation;
    } cases[] = {
        {false, "long", "short", "old"},
        {true, "long", "short", "long"},
        {true, nullptr, "short", "short"},
        {true, nullptr, nullptr, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.annotation);
        FFCSHeader* header = sample->GetFCSHeader();
        // The header is shared by the cases, so both keywords are removed before those of the
        // present case are set.
        header->DeleteKeyword(SString("$Comment"));
        header->DeleteKeyword(SString("$Com"));
        if (c.comment) Key(sample, "$Comment", c.comment);
        if (c.com) Key(sample, "$Com", c.com);
        Prefs(LE_Annotate_CopyComment)->LE_Annotate_CopyComment = c.copy;
        node->SetAnnotation(SString("old"));
        node->ExtractComment();
        SString annotation;
        node->GetAnnotation(annotation);
        EXPECT_EQ(Str(annotation), c.annotation);
    }
}

// New parameters of one sample renew the menus of its own graph windows,
// from whichever row the change comes; the samples beside it in the outline
// keep theirs (a plate of wells must not renew every well per well).
TEST_F(SampleNodeTest, NewParametersRenewTheMenusOfTheirOwnSampleOnly)
{
    NewSample("Tube 2", 10);
    NewSample("Tube 3", 10);
    std::vector<LWindow*> windows;
    for (FSampleNode* n : nodes) {
        // A graph needs two parameters to show.
        for (const char* name : {"FSC-H", "SSC-H"})
            n->GetSample()->AddParameter(new GParameter(SString(name), SString(), n->GetSample()), false);
        n->Open();
        windows.push_back(n->GetWindow(1));
        ASSERT_NE(windows.back(), nullptr);
    }
    for (size_t changed = 0; changed < nodes.size(); ++changed) {
        SCOPED_TRACE("sample " + std::to_string(changed + 1));
        // The counters of the window doubles keep growing, so the counts are taken before each
        // change and compared by difference.
        std::vector<SInt32> before;
        for (LWindow* w : windows) before.push_back(TheGraphWindowDouble().Find(w)->dimensionMenus);
        nodes[changed]->OwnerDimensionsChanged();
        // Each sample takes a turn as the changed one. Its window must gain exactly one renewal
        // and the other two none.
        for (size_t k = 0; k < nodes.size(); ++k)
            EXPECT_EQ(TheGraphWindowDouble().Find(windows[k])->dimensionMenus - before[k], k == changed ? 1 : 0)
                << "window of sample " << k + 1;
    }
}

TEST_F(SampleNodeTest, CopiesShareTheSampleAndTheLastNodeDeletesIt)
{
    // The counts run from before to before + 2 with the copy and the duplicate. Deleting the
    // duplicate and then the master brings them back to before, now held by the copy alone.
    const SInt16 before = sample->GetNodeReferenceCount();
    auto* copy = static_cast<FSampleNode*>(node->CopyNode());
    EXPECT_EQ(copy->GetSample(), sample);
    EXPECT_EQ(sample->GetNode(), node);   // the copy is not the sample's node
    EXPECT_EQ(sample->GetNodeReferenceCount(), before + 1);
    auto* dup = static_cast<FSampleNode*>(node->DupSelf(nullptr));
    EXPECT_EQ(sample->GetNodeReferenceCount(), before + 2);
    delete dup;

    // The master goes: the sample stays for the copy.
    node->Delete();
    // The node is gone, so it must leave the list or TearDown would delete it again.
    nodes.erase(nodes.begin());
    EXPECT_EQ(sample->GetNodeReferenceCount(), before);
    EXPECT_EQ(copy->Count(false), 50);
    // The manager drops the sample as soon as its master node goes, even though the copy still
    // keeps the sample alive.
    EXPECT_EQ(workspace.GetSampleMgr()->SampleCount(), 0);   // the manager was told
    // This was the last reference, so the sample goes too and its pointer must not be used from
    // here on.
    delete copy;

    // A node without sample cannot be copied.
    FSampleNode empty(kSampleNode);
    empty.SetWorkspace(&workspace);
    try {
        FSampleNode bad(&empty);
        ADD_FAILURE() << "copied without sample";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
    }
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "fSample");
    // The failed check was expected. Left in place, it would make TearDown report a failure.
    TheFailedCheckDouble().reports.clear();
}

// ---- saved forms ----

class SampleNodeFormsTest : public SampleNodeTest {
protected:
    // Writes the sample alone at the given version, so a node's record can be compared with it
    // without fixing the sample's own layout here.
    ByteString SampleRecord(FSample* s, SInt32 version)
    {
        CommonHandleStream out;
        out.SetVersion(version);
        s->WriteSelf(out);
        return StreamString(out);
    }
    ByteString Write(FSampleNode* n, SInt32 version = kCurrentVersion)
    {
        CommonHandleStream out;
        // Writer and reader each begin with an empty list of specifications, so a record must
        // carry what is needed to read it back.
        SStringArray specs;
        out.SetGSCompression(&specs);
        out.SetVersion(version);
        n->WriteSelf(out);
        return StreamString(out);
    }
    std::unique_ptr<FSampleNode> Read(const ByteString& bytes, FWorkspace* into, SInt32 version = kCurrentVersion)
    {
        CommonHandleStream in;
        SStringArray specs;
        in.SetGSCompression(&specs);
        in.SetVersion(version);
        in.WriteBlock(bytes.data(), static_cast<SInt32>(bytes.size()));
        in.SetMarker(0, streamFrom_Start);
        auto read = std::make_unique<FSampleNode>(in, kSampleNode, into);
        // The reader must stop exactly at the end. Reading too little or too much would put
        // whatever follows in a document out of step.
        EXPECT_EQ(in.GetMarker(), static_cast<SInt32>(bytes.size()));
        return read;
    }
    std::string XML(FSampleNode* n)
    {
        std::unique_ptr<SXMLElement> element(n->StreamToXML(nullptr));
        SString text;
        element->StreamTo(text);
        return Str(text);
    }
};

TEST_F(SampleNodeFormsTest, TheBinaryRecordIsThePopulationThenDeletedByteSampleAndChildren)
{
    // The outline record, the graph node's specifications (theirs to pin),
    // the count, no gate, the deleted byte, the sample's record, no children.
    auto expectRecord = [&](UInt32 flags, char deleted, const ByteString& children) {
        const ByteString record = Write(node);
        const ByteString outline = Be32(kSampleNode) + Be32(flags) + PascalBytesOf("Tube 1") + PascalBytesOf("") + Be32(0);
        const ByteString tail = Be32(50) + Be32(0) + ByteString(1, deleted) + SampleRecord(sample, kCurrentVersion) + children;
        // Leaves room for the graph specifications between the two known ends, and keeps the
        // offset computed from the tail below from running under zero.
        ASSERT_GT(record.size(), outline.size() + tail.size());
        EXPECT_EQ(record.substr(0, outline.size()), outline);
        EXPECT_EQ(record.substr(outline.size(), 4), Be32(1));   // one graph specification
        EXPECT_EQ(record.substr(record.size() - tail.size()), tail);
    };
    expectRecord(0, '\0', Be32(0));

    FPopulationNode* child = node->CreatePopulationNode(SString("A"), nullptr, 0);
    node->AddPopulationNode(child, nullptr);
    const ByteString withChild = Write(node);
    const ByteString sampleRecord = SampleRecord(sample, kCurrentVersion);
    // The children follow directly after the sample's record, so finding that record gives the
    // place where their count begins.
    const size_t at = withChild.find(sampleRecord);
    ASSERT_NE(at, ByteString::npos);
    // One child, a population record named "A".
    EXPECT_EQ(withChild.substr(at + sampleRecord.size(), 15),
              Be32(1) + Be32(kPopulationNode) + Be32(0) + PascalBytesOf("A") + PascalBytesOf(""));

    // A deleted node keeps its sample but writes no children.
    node->SetDeleted(true);
    // The deletion shows twice, as flag value 2 in the outline record and as the deleted byte. The
    // child is still attached to the node but the count written is 0.
    expectRecord(2, '\1', Be32(0));
}

TEST_F(SampleNodeFormsTest, TheBinaryRecordReadsBackWithItsTree)
{
    FPopulationNode* a = node->CreatePopulationNode(SString("A"), nullptr, 0);
    node->AddPopulationNode(a, nullptr);
    FPopulationNode* b = node->CreatePopulationNode(SString("B"), a, 0);
    node->AddPopulationNode(b, a);
    node->SetAnnotation(SString("first tube"));
    const ByteString bytes = Write(node);

    // A separate workspace, so the node read must bring its own sample from the record. It is
    // declared before the nodes read into it and therefore outlives them.
    FWorkspace other;
    std::unique_ptr<FSampleNode> read = Read(bytes, &other);
    ASSERT_NE(read->GetSample(), nullptr);
    EXPECT_EQ(read->GetSample()->GetNode(), read.get());
    EXPECT_EQ(read->GetSample()->GetNodeReferenceCount(), 1);
    EXPECT_EQ(read->Count(false), 50);
    EXPECT_FALSE(read->WasDeleted());
    ASSERT_NE(read->Child(), nullptr);
    EXPECT_EQ(Str(read->Child()->OwnName()), "A");
    ASSERT_NE(read->Child()->Child(), nullptr);
    EXPECT_EQ(Str(read->Child()->Child()->OwnName()), "B");
    // Writing the copy again must give the same bytes, which also covers the annotation and other
    // parts not checked singly.
    EXPECT_EQ(Write(read.get()), bytes);

    // Deleted: no children come back.
    node->SetDeleted(true);
    std::unique_ptr<FSampleNode> gone = Read(Write(node), &other);
    EXPECT_TRUE(gone->WasDeleted());
    EXPECT_EQ(gone->Child(), nullptr);
}

TEST_F(SampleNodeFormsTest, ABrokenRecordGivesItsSampleBack)
{
    ByteString bytes = Write(node);
    // The record of a node without children ends in a four-byte count of 0. Changing that to 3
    // makes the reader look for a child where the stream has ended.
    bytes.replace(bytes.size() - 4, 4, Be32(3));   // three children that are not there
    FWorkspace other;
    CommonHandleStream in;
    SStringArray specs;
    in.SetGSCompression(&specs);
    in.SetVersion(kCurrentVersion);
    in.WriteBlock(bytes.data(), static_cast<SInt32>(bytes.size()));
    in.SetMarker(0, streamFrom_Start);
    // When a constructor throws, the destructor of that object does not run, so the sample already
    // read has to be released on the way out.
    EXPECT_THROW(FSampleNode(in, kSampleNode, &other), LException);
}

TEST_F(SampleNodeFormsTest, XMLCarriesTheIdentityAndDropsTheAnalysisOfADeletedNode)
{
    FPopulationNode* a = node->CreatePopulationNode(SString("A"), nullptr, 0);
    node->AddPopulationNode(a, nullptr);
    const std::string id = std::to_string(sample->GetSampleID().sampleID);
    // Joins the names of the direct child elements, so one comparison checks which parts are
    // written and in what order.
    auto childNames = [&] {
        std::unique_ptr<SXMLElement> element(node->StreamToXML(nullptr));
        std::string names;
        for (SInt32 i = 0; i < element->GetElementCount(); ++i)
            names += (names.empty() ? "" : " ") + Str(element->GetElementAt(i)->GetName());
        return names;
    };
    // Compares the opening tag up to the first return, including the order of the attributes. For
    // the deleted node the extra attribute stands right after the sample's identity.
    EXPECT_EQ(XML(node).substr(0, XML(node).find('\r')),
              "<SampleNode sampleID=\"" + id + "\" nodeName=\"Tube 1\" count=\"50\">");
    EXPECT_EQ(childNames(), "GraphInformation Population");
    node->SetDeleted(true);
    EXPECT_EQ(XML(node).substr(0, XML(node).find('\r')),
              "<SampleNode sampleID=\"" + id + "\" deleted=\"1\" nodeName=\"Tube 1\" count=\"50\">");
    EXPECT_EQ(childNames(), "GraphInformation");
}

TEST_F(SampleNodeFormsTest, XMLFindsTheWorkspacesSampleAndSkipsAnUnknownOne)
{
    // With its gate, as every population of a sample is written.
    sample->MakeGateMgr();
    // The gate manager must exist before a gate can be made. The population takes the gate's bit,
    // and SetPopulation then ties the gate back to it.
    FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
    FPopulationNode* a = node->CreatePopulationNode(SString("A"), nullptr, gate->GetGateBit());
    node->AddPopulationNode(a, nullptr);
    gate->SetPopulation(a);
    // As a document holds it: written out and parsed again.
    SString text;
    std::unique_ptr<SXMLElement>(node->StreamToXML(nullptr))->StreamTo(text);
    auto element = std::make_unique<SXMLElement>();
    ASSERT_TRUE(element->StreamFrom(text));
    const SInt16 references = sample->GetNodeReferenceCount();

    FAnalysisReadContext context;
    FSampleNode* read = FSampleNode::NodeFromXML(element.get(), &workspace, context);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetSample(), sample);
    // The sample is found by its identity rather than created, so the new node adds one reference
    // while the original stays the sample's own node.
    EXPECT_EQ(sample->GetNodeReferenceCount(), references + 1);
    EXPECT_EQ(sample->GetNode(), node);
    // The sample is the context of its own tree only.
    EXPECT_EQ(context.sample, nullptr);
    ASSERT_NE(read->Child(), nullptr);
    EXPECT_EQ(Str(read->Child()->OwnName()), "A");
    // The node read was not put into an outline, so it is discarded here. The reference it held
    // must go with it.
    FAnalysisNode::DiscardDetached(read);
    EXPECT_EQ(sample->GetNodeReferenceCount(), references);

    // An identity the workspace does not hold: skipped with its subtree,
    // reported once.
    for (int i = 0; i < 2; ++i) {
        SString text("<SampleNode sampleID=\"99\" nodeName=\"Lost\">\r <Population nodeName=\"X\" />\r</SampleNode>\r");
        SXMLElement lost;
        ASSERT_TRUE(lost.StreamFrom(text));
        EXPECT_EQ(FSampleNode::NodeFromXML(&lost, &workspace, context), nullptr);
    }
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

}  // namespace
