// Statistic nodes: their values computed in the recalculation task for every
// kind of population answer, copies that never compute, invalidation,
// parameters that change or leave the sample, names, the binary and XML
// forms (bytes pinned), and the QYML, layout, table and database texts.
#include "Platform/Framework/LListener.h"
#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using gatekinds::BE32;
using gatekinds::Bytes;
using gatekinds::Cat;
using gatekinds::Contents;
using gatekinds::HandleOf;
using gatekinds::MemoryStream;
using gatekinds::Text;
using stattree::StatTree;

using StatNodeTest = StatTree;

std::string FullName(FStatNode* node)
{
    SString out;
    node->GetFullName(out);
    return Str(out);
}

std::string XMLText(SXMLElement* element)
{
    SString text;
    element->StreamTo(text);
    return Str(text);
}

// ---- values -------------------------------------------------------------------------------------

TEST_F(StatNodeTest, EveryKindTakesItsValueFromThePopulationAbove)
{
    // The numbers follow from the events. B has 40 of A's 60, so 66.7 percent of its parent, and
    // 40 of the sample's 100, which is both grandparent and total. Channels step by 10, so a mean
    // is the middle of the first and last channel: (200 + 590) / 2 = 395 for B, 590 / 2 = 295 for
    // A and 990 / 2 = 495 for the sample.
    struct Case {
        FAnalysisNode* parent;
        EStatType kind;
        const char* parameter;
        const char* value;
        const char* fullName;
    };
    // B holds events 20..59 (channels 200..590), A 0..59, the sample 0..99.
    const Case cases[] = {
        {b, kStat_Count, "", "40", "Count = 40"},
        {b, kStat_FreqOfParent, "", "66.7", "Freq. of Parent = 66.7"},
        {b, kStat_FreqOfTotal, "", "40", "Freq. of Total = 40"},
        {b, kStat_FreqOfGrandparent, "", "40", "Freq. of Grandparent = 40"},
        {b, kStat_FreqOf, "A", "66.7", "Freq. of A = 66.7"},
        {b, kStat_Mean, "FL1-H", "395", "(FL1-H) CD4: Mean = 395"},
        {b, kStat_ChannelMean, "FL1-H", "395", "(FL1-H) CD4: Mean (Channel #) = 395"},
        {a, kStat_Mean, "FL1-H", "295", "(FL1-H) CD4: Mean = 295"},
        {root, kStat_Mean, "FL1-H", "495", "(FL1-H) CD4: Mean = 495"},
        {root, kStat_Count, "", "100", "Count = 100"},
        // A parameter the sample does not have leaves the value empty.
        {b, kStat_Median, "FL9-H", "", "(FL9-H): Median"},
    };
    std::vector<FStatNode*> nodes;
    for (const Case& k : cases) nodes.push_back(Stat(k.parent, k.kind, k.parameter));
    // Adding a statistic computes nothing, so the values checked below must come from the
    // recalculation.
    for (FStatNode* node : nodes) EXPECT_EQ(Value(node), "");

    RecalculateAll();
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(cases[i].fullName);
        EXPECT_EQ(Value(nodes[i]), cases[i].value);
        EXPECT_EQ(FullName(nodes[i]), cases[i].fullName);
        // The outline name never carries the value.
        SString name;
        nodes[i]->GetName(name);
        FStatNode* node = nodes[i];
        SString withoutValue;
        // An empty value leaves out the " = " part, which makes this the text GetName must give
        // even for the nodes that now hold a value.
        node->ConstructName(withoutValue, SString());
        EXPECT_EQ(Str(name), Str(withoutValue));
    }
}

TEST_F(StatNodeTest, DataNotLoadedWaitsUnlessForcedAndInvalidationClearsTheValue)
{
    FStatNode* mean = Stat(b, kStat_Mean, "FL1-H");
    // With the data marked as not loaded, an unforced recalculation leaves the value empty while a
    // forced one computes 395 all the same, so the argument alone decides between the two calls
    // below.
    sample->loaded = false;
    mean->RecalculateSelf(false);
    EXPECT_EQ(Value(mean), "");
    mean->RecalculateSelf(true);
    EXPECT_EQ(Value(mean), "395");

    // A computed value is kept until invalidated.
    sample->loaded = true;
    mean->InvalidateData(false);
    EXPECT_EQ(Value(mean), "");
    EXPECT_EQ(FullName(mean), "(FL1-H) CD4: Mean");
    // Invalidating the population above reaches its statistics.
    mean->RecalculateSelf(false);
    // Without a value here, the empty check after b's invalidation would pass even if nothing had
    // reached the statistic.
    ASSERT_EQ(Value(mean), "395");
    b->InvalidateData(false);
    EXPECT_EQ(Value(mean), "");
    // Opening a statistic under a sample computes it.
    mean->Open();
    EXPECT_EQ(Value(mean), "395");
}

// Remembers what the sample announces.
class SampleProbe : public LListener {
public:
    void ListenToMessage(MessageT message, void*) override { heard.push_back(message); }
    std::vector<MessageT> heard;
};

TEST_F(StatNodeTest, ValueChangesAreAnnouncedUnlessTheWorkspaceCloses)
{
    FStatNode* mean = Stat(b, kStat_Mean, "FL1-H");
    SampleProbe probe;
    sample->AddListener(&probe);
    mean->RecalculateSelf(true);
    EXPECT_FALSE(probe.heard.empty());
    probe.heard.clear();
    mean->InvalidateData(false);
    EXPECT_FALSE(probe.heard.empty());

    // A value is computed again first, since clearing an empty one would show little about the
    // closing state.
    mean->RecalculateSelf(true);
    probe.heard.clear();
    // Closing silences the messages but does not stop the clearing: the value is empty afterwards
    // with nothing heard. The flag is put back at once, as the fixture goes on using the
    // workspace.
    workspace.SetClosing(true);
    mean->InvalidateData(false);
    workspace.SetClosing(false);
    EXPECT_TRUE(probe.heard.empty());
    EXPECT_EQ(Value(mean), "");
    // The sample outlives the probe, which is a local of this test, so the probe is taken off
    // before it goes out of scope.
    sample->RemoveListener(&probe);
}

TEST_F(StatNodeTest, ACopyNeverComputesAndInvalidatingItClearsItsMaster)
{
    FStatNode* count = Stat(b, kStat_Count);
    std::unique_ptr<FStatNode> copy(static_cast<FStatNode*>(count->CopyNode()));
    // Makes count the master of the copy. From here a forced recalculation of the copy computes
    // neither its own value nor the master's, while invalidating the copy goes through to the
    // master.
    copy->SetAlias(count);
    copy->RecalculateSelf(true);
    EXPECT_EQ(Value(copy.get()), "");
    EXPECT_EQ(Value(count), "");

    count->RecalculateSelf(true);
    ASSERT_EQ(Value(count), "40");
    EXPECT_EQ(Value(copy.get()), "");  // copies keep their own (empty) value
    copy->InvalidateDataSelf();
    EXPECT_EQ(Value(count), "");

    // The copy has the master's statistic, not its value.
    EStatType kind{};
    // Starts at -1, so the 0 checked below must have been written by GetInfo.
    SInt32 percentile = -1;
    SString parm, stain;
    copy->GetInfo(kind, percentile, parm, stain);
    EXPECT_EQ(kind, kStat_Count);
    EXPECT_EQ(percentile, 0);
}

// The kind decides what SetData keeps. A count or a frequency of the parent drops both texts, a
// median keeps the parameter and takes the stain from the sample if the sample has that parameter,
// and a frequency of an ancestor keeps the ancestor's name as its parameter.
TEST_F(StatNodeTest, SetDataKeepsParameterAndStainOnlyForKindsThatNeedThem)
{
    FStatNode* node = Stat(b, kStat_Count);
    struct Case {
        EStatType kind;
        const char* parameter;
        const char* stain;
        const char* wantParameter;
        const char* wantStain;
        const char* name;
    };
    const Case cases[] = {
        {kStat_Count, "FL1-H", "X", "", "", "Count"},
        {kStat_FreqOfParent, "FL1-H", "X", "", "", "Freq. of Parent"},
        // The sample's parameter gives its own stain.
        {kStat_Median, "FL1-H", "X", "FL1-H", "CD4", "(FL1-H) CD4: Median"},
        // A parameter the sample does not have keeps the stain given.
        {kStat_Median, "FL2-H", "PE", "FL2-H", "PE", "(FL2-H) PE: Median"},
        {kStat_FreqOf, "A", "", "A", "", "Freq. of A"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The same node takes the rows in turn, so leftovers would show: the ancestor row must
        // lose the "PE" of the row before. The prefix comes from the table of display names, which
        // is indexed by kind.
        node->SetData(k.kind, SString(k.parameter), 0, SString(kQyntelStatisticStrings[k.kind]), SString(k.stain));
        EXPECT_EQ(Str(node->GetParameter()), k.wantParameter);
        EXPECT_EQ(Str(node->GetStain()), k.wantStain);
        SString name;
        node->GetName(name);
        EXPECT_EQ(Str(name), k.name);
    }
    // A percentile's prefix carries its ordinal.
    node->SetData(kStat_Percentile, SString("FL1-H"), 50, SString("50th %ile"), SString());
    node->RecalculateSelf(true);
    EXPECT_EQ(FullName(node), "(FL1-H) CD4: 50th %ile = " + Value(node));
    EXPECT_FALSE(Value(node).empty());
}

// NewParmInvalidateData is called on the population and reaches its statistics. It clears one
// whose parameter is in the list, and it deletes one whose parameter the sample lacks even when
// the list does not name it, as with FL9-H here.
TEST_F(StatNodeTest, ChangedParametersInvalidateAndAVanishedOneDeletesTheStatistic)
{
    FStatNode* mean = Stat(b, kStat_Mean, "FL1-H");
    FStatNode* count = Stat(b, kStat_Count);
    FStatNode* gone = Stat(b, kStat_Median, "FL9-H");
    RecalculateAll();
    ASSERT_EQ(Value(mean), "395");
    ASSERT_EQ(Value(count), "40");

    // Another parameter changed: values stay, but the statistic whose
    // parameter is missing goes.
    GParameter other(SString("FL2-H"), SString(), sample);
    GParameter* changed[] = {&other};
    b->NewParmInvalidateData(false, changed, 1);
    EXPECT_EQ(Value(mean), "395");
    // Looked up by kind and parameter, because the pointer from Stat() refers to a deleted node by
    // now.
    EXPECT_EQ(b->HasStatNode(kStat_Median, SString("FL9-H"), 0), nullptr);
    (void)gone;

    // Its own parameter changed: the value is cleared; a count does not care.
    changed[0] = parameter;
    b->NewParmInvalidateData(false, changed, 1);
    EXPECT_EQ(Value(mean), "");
    EXPECT_EQ(Value(count), "40");
}

// The median is matched on the parameter in brackets and on the statistic behind the stain. The
// ancestor frequency and the count have neither, and their whole name is compared, so "Freq. of B"
// is not "Freq. of A".
TEST_F(StatNodeTest, NameEquivalenceByKind)
{
    FStatNode* median = Stat(b, kStat_Median, "FL1-H");
    FStatNode* ancestor = Stat(b, kStat_FreqOf, "A");
    FStatNode* count = Stat(b, kStat_Count);
    struct Case {
        FStatNode* node;
        const char* name;
        bool equivalent;
    };
    const Case cases[] = {
        {median, "(FL1-H) CD4: Median", true},
        {median, "(FL1-H) Other: Median", true},  // the stain does not matter
        {median, "(FL1-H) CD4: median", false},   // case counts
        {median, "(FL2-H) CD4: Median", false},
        {median, "(FL1-H) CD4: Mean", false},
        {median, "FL1-H Median", false},
        {ancestor, "Freq. of A", true},
        {ancestor, "Freq. of B", false},
        {count, "Count", true},
        {count, "count", false},
    };
    for (const Case& k : cases) EXPECT_EQ(k.node->IsNameEquivalent(SString(k.name)), k.equivalent) << k.name;
}

TEST_F(StatNodeTest, RenamingIsRefusedAndTheStatisticColumnNeedsASample)
{
    FStatNode* count = Stat(b, kStat_Count);
    // Empties the notices kept by the shared double, so that the single notice counted below is
    // the one from Rename.
    TheNotificationDouble().Reset();
    EXPECT_FALSE(count->Rename());
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("You can't rename a statistics node."),
              std::string::npos);

    count->RecalculateSelf(true);
    SVColumn column{};
    SString out;
    column.columnType = 1;
    count->GetDisplayColumn(column, out);
    EXPECT_EQ(Str(out), "Count");
    column.columnType = 2;
    count->GetDisplayColumn(column, out);
    EXPECT_EQ(Str(out), "40");
    for (UInt8 kind : {1, 2, 10}) EXPECT_TRUE(count->UsesColumnType(kind)) << int(kind);
    EXPECT_FALSE(count->UsesColumnType(3));

    // This node has a workspace but no parent, hence no sample to take data from. It still has a
    // name to show, but no value column.
    FStatNode loose(SString("Count"), 1, kStat_Count, SString(), SString(), 0, &workspace);
    EXPECT_TRUE(loose.UsesColumnType(1));
    EXPECT_FALSE(loose.UsesColumnType(2));
}

// ---- binary record -----------------------------------------------------------------------------

// The outline record of a node named name (newest form: with annotation).
Bytes Outline(const std::string& name, bool annotation = true)
{
    Bytes out = Cat({BE32(5), BE32(0), {UInt8(name.size())}});
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);  // no owning group
    // The annotation is four zero bytes here. Leaving them out gives the shorter form that the
    // version 29 and 28 cases below read.
    if (annotation) out = Cat({out, BE32(0)});
    return out;
}

Bytes MedianRecord(bool annotation = true)
{
    // The kind is 6 with percentile 50, so this is a percentile and not the median kind. The texts
    // follow in the order stain, parameter, value, prefix.
    return Cat({Outline("(FL1-H) CD4: 50th %ile", annotation), BE32(6), BE32(50), Text("CD4"), Text("FL1-H"),
                Text("245"), Text("50th %ile")});
}

// A field of the old fixed record: a length byte and 31 characters.
Bytes OldField(const std::string& text)
{
    // Zeros fill the space behind the text. The text may have at most 31 characters, since the
    // copy below does not check the room left in the field.
    Bytes out(32, 0);
    out[0] = UInt8(text.size());
    std::copy(text.begin(), text.end(), out.begin() + 1);
    return out;
}

TEST(StatNodeRecordTest, TheRecordReadsInBothFormsAndWritesTheNewOne)
{
    // A parameter and a stain are given although a count drops them, so the record below must have
    // empty texts in their places, next to kind 10 and percentile 0.
    FStatNode count(SString("Count"), 1, kStat_Count, SString("FL1-H"), SString("X"), 0, nullptr);
    MemoryStream out;
    count.WriteSelf(out);
    EXPECT_EQ(Contents(out), Cat({Outline("Count"), BE32(10), BE32(0), Text(""), Text(""), Text(""), Text("Count")}));

    struct Case {
        SInt32 version;
        Bytes bytes;
    };
    // The old block holds the kind in one byte, three filler bytes, the percentile, and then the
    // four texts in the reverse of the new order: prefix, value, parameter, stain. That makes 4 +
    // 4 + 4 * 32 = 136 bytes.
    const Bytes oldBlock = Cat({{6, 0xEE, 0xEE, 0xEE}, BE32(50), OldField("50th %ile"), OldField("245"),
                                OldField("FL1-H"), OldField("CD4")});
    ASSERT_EQ(oldBlock.size(), 136u);
    // The stream's version picks the form: 28 has the fixed block and 29 the separate texts, both
    // without annotation, while 125 and -1 have the newest form.
    const Case cases[] = {
        {-1, MedianRecord()},
        {125, MedianRecord()},
        {29, MedianRecord(false)},
        {28, Cat({Outline("(FL1-H) CD4: 50th %ile", false), oldBlock})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        MemoryStream in(HandleOf(k.bytes));
        // Has to be set before the node is built, because the constructor does the reading.
        in.SetVersion(k.version);
        FStatNode read(in, kStatisticNode, nullptr);
        // The reader must stop exactly at the end of the record. Reading too little or too much
        // would put whatever follows in a stream out of step.
        EXPECT_EQ(in.GetMarker(), in.GetLength());
        EXPECT_EQ(read.GetStatType(), kStat_Percentile);
        EXPECT_EQ(read.GetPercentile(), 50);
        EXPECT_EQ(FullName(&read), "(FL1-H) CD4: 50th %ile = 245");
        MemoryStream again;
        read.WriteSelf(again);
        // Whatever form came in, the newest goes out, so a record read as version 28 gains the
        // annotation and changes the order of its texts.
        EXPECT_EQ(Contents(again), MedianRecord());
    }

    // A short record is an error, not a statistic made of garbage.
    Bytes cut = MedianRecord();
    cut.resize(cut.size() - 3);
    MemoryStream in(HandleOf(cut));
    EXPECT_THROW({ FStatNode node(in, kStatisticNode, nullptr); }, LException);
}

TEST_F(StatNodeTest, StatisticsComeBackWithTheirPopulationFromTheStream)
{
    FStatNode* mean = Stat(b, kStat_Mean, "FL1-H");
    Stat(b, kStat_Count);
    RecalculateAll();
    FPopulationNode* copy = stattree::ThroughStream(b, sample, &workspace);
    root->AddPopulationNode(copy, a);
    auto* readMean = dynamic_cast<FStatNode*>(copy->HasStatNode(kStat_Mean, SString("FL1-H"), 0));
    auto* readCount = dynamic_cast<FStatNode*>(copy->HasStatNode(kStat_Count, SString(), 0));
    ASSERT_NE(readMean, nullptr);
    ASSERT_NE(readCount, nullptr);
    // The stored values show before anything is computed.
    EXPECT_EQ(FullName(readMean), FullName(mean));
    EXPECT_EQ(Value(readCount), "40");
    copy->Delete();
}

// ---- XML --------------------------------------------------------------------------------------

TEST_F(StatNodeTest, TheElementCarriesTheStatisticAndReadsOlderNames)
{
    FStatNode* median = Stat(b, kStat_Median, "FL1-H");
    // A value not yet computed and a percentile of 0 count as defaults, and their attributes are
    // left out.
    std::unique_ptr<SXMLElement> uncomputed(median->StreamToXML(nullptr));
    EXPECT_EQ(XMLText(uncomputed.get()),
              "<Statistic nodeName=\"(FL1-H) CD4: Median\" statNode_statistic=\"statNode_Median\" stain=\"CD4\" "
              "parameter=\"FL1-H\" prefix=\"Median\" />\r");

    FStatNode* pct = Stat(b, kStat_Percentile, "FL1-H", 5, "5th %ile");
    pct->RecalculateSelf(true);
    std::unique_ptr<SXMLElement> element(pct->StreamToXML(nullptr));
    const std::string text = XMLText(element.get());
    const std::string value = Value(pct);
    ASSERT_FALSE(value.empty());
    EXPECT_EQ(text, "<Statistic nodeName=\"(FL1-H) CD4: 5th %ile\" statNode_statistic=\"statNode_Percentile\" "
                    "statisticVariable=\"5\" stain=\"CD4\" parameter=\"FL1-H\" statValue=\"" +
                        value + "\" prefix=\"5th %ile\" />\r");

    // Defaults are written when the writer is asked to.
    kStreamDefaultValues = true;
    std::unique_ptr<SXMLElement> full(median->StreamToXML(nullptr));
    // The flag is a global that changes how elements are written, so it is switched back before
    // the check and later texts do not pick up defaults.
    kStreamDefaultValues = false;
    EXPECT_NE(XMLText(full.get()).find("statisticVariable=\"0\" stain=\"CD4\" parameter=\"FL1-H\" statValue=\"\""),
              std::string::npos)
        << XMLText(full.get());

    // Rows with two values show which one wins. A known name in "statistic" marks the older form,
    // and "value" is taken: 99, not 12. Without it "statValue" wins as long as
    // "statNode_statistic" names a known kind. When neither attribute does, "value" is used again:
    // 2, not 1.
    struct Case {
        const char* element;
        EStatType kind;
        const char* value;
    };
    const Case cases[] = {
        {"<Statistic statNode_statistic=\"statNode_Percentile\" statisticVariable=\"5\" parameter=\"FL1-H\" "
         "statValue=\"12\" value=\"99\" prefix=\"5th %ile\"/>",
         kStat_Percentile, "12"},
        // The older names: "statistic" with its own list, "value".
        {"<Statistic statistic=\"Percentile\" statisticVariable=\"5\" parameter=\"FL1-H\" statValue=\"12\" "
         "value=\"99\" prefix=\"5th %ile\"/>",
         kStat_Percentile, "99"},
        {"<Statistic statistic=\"FrequencyOfGrandParent\" value=\"7\" prefix=\"Freq. of Grandparent\"/>",
         kStat_FreqOfGrandparent, "7"},
        // An old name that is unknown falls back to the current attribute.
        {"<Statistic statistic=\"Nonsense\" statNode_statistic=\"statNode_RobustSD\" statValue=\"3\" "
         "prefix=\"Robust SD\"/>",
         kStat_RobustSD, "3"},
        // No known kind: kind 0, the value from the older attribute.
        {"<Statistic statNode_statistic=\"statNode_Nonsense\" statValue=\"1\" value=\"2\" prefix=\"?\"/>",
         kStat_None, "2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.element);
        SXMLElement source;
        SString xml(k.element);
        ASSERT_TRUE(source.StreamFrom(xml));
        FAnalysisReadContext readContext;
        std::unique_ptr<FAnalysisNode> node(FAnalysisNode::StreamFromXML(&source, &workspace, readContext));
        auto* read = dynamic_cast<FStatNode*>(node.get());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetStatType(), k.kind);
        EXPECT_EQ(Value(read), k.value);
    }

    // A node of no kind writes no kind attribute and reads back as one.
    FStatNode empty(kStatisticNode);
    std::unique_ptr<SXMLElement> none(empty.StreamToXML(nullptr));
    EXPECT_EQ(XMLText(none.get()).find("statNode_statistic"), std::string::npos);
}

// ---- texts for QYML, layouts, tables and databases ---------------------------------------------

std::string StatCommand(const char* path, const char* statistic, const char* parameter, SampleIDT* id)
{
    SString out, p(path), s(statistic), m(parameter);
    // The expected command comes from the QYML builder itself, so the tests below check which
    // path, statistic, parameter and sample reach it, not the syntax of the command. A null id
    // stands for no sample.
    QYML::ConstructStatCommand(out, p, s, m, id, false);
    return Str(out);
}

TEST_F(StatNodeTest, QYMLCommandsAndLayoutTextsNameThePopulationAndTheSample)
{
    FStatNode* mean = Stat(b, kStat_Mean, "FL1-H");
    FStatNode* parent = Stat(b, kStat_FreqOfParent);
    FStatNode* count = Stat(b, kStat_Count);
    FStatNode* ungated = Stat(root, kStat_Count);

    struct Case {
        FStatNode* node;
        const char* path;
        const char* command;
    };
    for (const Case& k : {Case{mean, "A/B", "Mean:FL1-H"}, Case{count, "A/B", "Count"},
                          Case{ungated, "Ungated", "Count"}}) {
        // Both outputs start with stale content, so the node has to replace the list and the path
        // rather than add to them.
        SStringArray commands;
        commands.InsertItemAt(0, SString("stale"));
        SString path("stale");
        k.node->GetQYMLStatCommands(commands, path);
        EXPECT_EQ(Str(path), k.path);
        ASSERT_EQ(commands.GetCount(), 1);
        EXPECT_EQ(Str(*commands[0]), k.command);
    }

    SampleIDT id = sample->GetSampleID();
    SString text;
    // The two leading texts do not show up in the command, which is built from the node's own
    // place in the tree. The last argument decides whether the sample's ID goes in, as the null id
    // expected for the count shows.
    mean->GetQYMLStatText(SString("ignored"), SString("ignored"), text, true);
    EXPECT_EQ(Str(text), StatCommand("A/B", "Mean", "FL1-H", &id));
    count->GetQYMLStatText(SString(), SString(), text, false);
    EXPECT_EQ(Str(text), StatCommand("A/B", "Count", "", nullptr));

    // Frequencies get "%" after the command in layouts; counts do not.
    count->GetLayoutText(text);
    EXPECT_EQ(Str(text), "Count = " + StatCommand("A/B", "Count", "", &id));
    parent->GetLayoutText(text);
    EXPECT_EQ(Str(text), "Freq. of Parent = " + StatCommand("A/B", "Freq. of Parent", "", &id) + "%");

    // A statistic without a sample (under a group) names no sample.
    FPopulationNode group(SString("G"));
    auto* lone = new FStatNode(SString("Count"), 2, kStat_Count, SString(), SString(), 0, &workspace);
    group.InsertChild(lone, false);
    // Asks for the sample's ID, but there is no sample to give one, so the command equals the one
    // built with a null id.
    lone->GetQYMLStatText(SString(), SString(), text, true);
    EXPECT_EQ(Str(text), StatCommand("G", "Count", "", nullptr));
    std::unique_ptr<SXMLElement> columns(lone->GetTableColumnsXML(nullptr, 0, 0));
    EXPECT_EQ(XMLText(columns->GetElementAt(0)),
              "<Column valueType=\"statistic\" subset=\"G\" statistic=\"Count\" stain=\"\" parameter=\"\" />\r");
}

TEST_F(StatNodeTest, TheTableColumnNamesSampleSubsetAndStatistic)
{
    FStatNode* mean = Stat(b, kStat_Mean, "FL1-H");
    FStatNode* ungated = Stat(root, kStat_Count);
    std::unique_ptr<SXMLElement> columns(mean->GetTableColumnsXML(nullptr, 0, 0));
    ASSERT_EQ(columns->GetElementCount(), 1);
    SString id;
    sample->GetSampleID().ConvertToString(id);
    const std::string sampleID = std::to_string(sample->GetSampleID().sampleID);
    EXPECT_EQ(XMLText(columns->GetElementAt(0)),
              "<Column valueType=\"statistic\" subset=\"A/B\" statistic=\"Mean\" stain=\"CD4\" "
              "parameter=\"FL1-H\">\r <SampleID sampleID=\"" +
                  sampleID + "\" />\r</Column>\r");
    std::unique_ptr<SXMLElement> whole(ungated->GetTableColumnsXML(nullptr, 0, 0));
    EXPECT_NE(XMLText(whole->GetElementAt(0)).find("subset=\"Ungated\""), std::string::npos);
}

TEST_F(StatNodeTest, TheDatabaseRowQuotesTextAndLeavesOnlyNumbersBare)
{
    FStatNode* mean = Stat(b, kStat_Mean, "FL1-H");
    mean->RecalculateSelf(true);
    // A value that is no number, and texts with a quote and a line end.
    MemoryStream in(HandleOf(Cat({Outline("x"), BE32(1), BE32(0), Text(""), Text("FL'9"), Text("\xA5"),
                                  Text("Bob's\rmedian")})));
    in.SetVersion(125);
    FStatNode read(in, kStatisticNode, nullptr);

    ScratchFolder folder;
    WriteFileBytes(folder.File("statistics.dat"), {});
    // The first two streams stay unopened, as a statistic's row goes to the third.
    SFileStream gating, boundary, statistics(folder.Spec("statistics.dat"));
    statistics.OpenDataFork(fsRdWrPerm);
    mean->PutPopulationRecordSelf(gating, boundary, statistics, 17, 18);
    read.PutPopulationRecordSelf(gating, boundary, statistics, 18, 19);
    statistics.CloseDataFork();
    const Bytes bytes = ReadFileBytes(folder.File("statistics.dat"));
    // In the second row the quotes inside "Bob's" and "FL'9" are doubled, and the carriage return
    // becomes a backslash and an r. That keeps the row in one piece, because a bare return ends a
    // row. The value \xA5 is not a number and gets quotes, unlike 395.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "17,'Mean','FL1-H',395\r"
              "18,'Bob''s\\rmedian','FL''9','\xA5'\r");
}

}  // namespace
