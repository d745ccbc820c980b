// The analysis tree's XML form and node factories.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Takes the length from the string itself, so the result does not depend on a terminator.
std::string Text(SXMLElement* element)
{
    SString out;
    element->StreamTo(out);
    return std::string(out.Data(), static_cast<size_t>(out.Length()));
}

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. A parse
// failure is reported, and the caller still gets an element, never null.
std::unique_ptr<SXMLElement> ParseNodeXML(const char* text)
{
    auto element = std::make_unique<SXMLElement>();
    SString source(text);
    EXPECT_TRUE(element->StreamFrom(source)) << text;
    return element;
}

// The element of a node's graph that is not defined yet, at the indent.
std::string DefaultGraph(const std::string& in)
{
    // Compared character for character with the written XML, so the attribute order, the spelling
    // "dimemsion" and the carriage returns must match the writer exactly. The indent is one space
    // for each level: one for the graph of the top node, two for the graph of its child.
    return in + "<GraphInformation type=\"Undefined\" highResolution=\"1\" prevGraphType=\"Pseudocolor\" "
                "prevHighResolution=\"1\" foreColor=\"Black\" backColor=\"White\">\r" +
           in + " <Axis name=\"\" dimemsion=\"1\" />\r" + in + " <Axis name=\"\" dimemsion=\"2\" />\r" + in +
           " <WindowPosition y=\"0\" x=\"0\" width=\"0\" height=\"0\" />\r" + in +
           " <AxisText size=\"10\" justification=\"Default\" macFontNumber=\"0\" macFontName=\"Helvetica\" />\r" + in +
           " <AxisLabelText size=\"10\" justification=\"Default\" color=\"Transparent\" macFontNumber=\"0\" "
           "macFontName=\"Helvetica\" />\r" +
           in + " <GateText size=\"10\" justification=\"Default\" macFontNumber=\"0\" macFontName=\"Helvetica\" />\r" +
           in + " <EventLimit Type=\"GlobalPreferences\" />\r" + in + "</GraphInformation>\r";
}

// Replaces plain delete in NodePtr, so a detached tree is discarded through the node class even
// when an ASSERT leaves the test early.
struct Discard {
    void operator()(FAnalysisNode* node) const { FAnalysisNode::DiscardDetached(node); }
};
using NodePtr = std::unique_ptr<FAnalysisNode, Discard>;

// Lists the direct children only, as type code and name in sibling order, for example "3:X 3:x-1";
// a node without children gives an empty string.
std::string ChildSummary(FAnalysisNode* node)
{
    std::string out;
    for (FAnalysisNode* c = node->Child(); c != nullptr; c = c->Next()) {
        SString name;
        c->GetName(name);
        out += (out.empty() ? "" : " ") + std::to_string(c->GetType()) + ":" +
               std::string(name.Data(), static_cast<size_t>(name.Length()));
    }
    return out;
}

class NodeXMLTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }

    // A fixture member, so it outlives the nodes that a test holds in local variables.
    FWorkspace workspace;
};

TEST_F(NodeXMLTest, ElementNamesFollowTheNodeType)
{
    // A null name marks a type that has no XML element.
    const struct {
        UInt32 type;
        const char* name;
    } cases[] = {{kSampleNode, "SampleNode"},       {kPopulationNode, "Population"}, {kGraphNode, "Graph"},
                 {kStatisticNode, "Statistic"},     {kGroupNode, "GroupNode"},      {kKineticsNode, "Kinetics"},
                 {kCellCycleNode, "CellCycle"},     {kComparisonNode, "Comparison"},
                 {kProliferationNode, "Proliferation"}, {kOverlayNode, "OverlayGraphs"},
                 {kAnalysisNodeType, nullptr},     {6, nullptr},                   {kOutlineRootNodeType, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const char* name = FAnalysisNode::XMLElementName(c.type);
        // The null case needs its own branch: EXPECT_STREQ compares text, and here the pointer
        // itself is the answer.
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, c.name);
    }
}

TEST_F(NodeXMLTest, ATreeIsWrittenWithItsChildrenInOrder)
{
    auto* top = new FPopulationNode(SString("Lymph"));
    // Set on the top node before it is written; the children are added without one of their own.
    top->SetWorkspace(&workspace);
    top->SetAnnotation(SString("gated & checked"));
    top->InsertChild(new FPopulationNode(SString("CD4")), false);
    top->InsertChild(new FPopulationNode(SString("CD8")), false);
    top->ShowSublist(true);
    // Owns the top node, and with it the two children inserted above.
    NodePtr owner(top);

    // The caller owns the returned element, here through a unique_ptr.
    std::unique_ptr<SXMLElement> element(top->StreamToXML(nullptr));
    // The node's own graph comes first, then the children in the order they were inserted. The
    // opened node writes expanded, the childless ones write hasTwistDown as 0, and the ampersand
    // in the annotation is escaped.
    EXPECT_EQ(Text(element.get()),
              "<Population expanded=\"1\" nodeName=\"Lymph\" annotation=\"gated &amp; checked\">\r" +
                  DefaultGraph(" ") + " <Population hasTwistDown=\"0\" nodeName=\"CD4\">\r" + DefaultGraph("  ") +
                  " </Population>\r" + " <Population hasTwistDown=\"0\" nodeName=\"CD8\">\r" + DefaultGraph("  ") +
                  " </Population>\r" + "</Population>\r");

    // A node of no kind gets an element without a name.
    FAnalysisNode plain(kAnalysisNodeType);
    // XMLElementName gives null for this type, and writing still returns an element rather than
    // null.
    std::unique_ptr<SXMLElement> unnamed(plain.StreamToXML(nullptr));
    EXPECT_TRUE(unnamed->GetName().IsEmpty());
}

TEST_F(NodeXMLTest, ReadingBuildsTheSubtreeAndSkipsElementsOfNoNodeKind)
{
    // The names X and x differ only in case and count as equal among siblings, so the second is
    // read as "x-1". WildGuess and Unknown are no node kinds and are skipped without failing the
    // read.
    const char* document =
        "<Population nodeName=\"Lymph\" expanded=\"1\">\r"
        " <Population nodeName=\"X\" />\r"
        " <WildGuess nodeName=\"W\" />\r"
        " <Population nodeName=\"x\">\r  <Population nodeName=\"Deep\" />\r </Population>\r"
        " <Graph nodeName=\"Plot\" type=\"Histogram\" prevGraphType=\"Dot Plot\">\r  <Axis name=\"FL1\" />\r </Graph>\r"
        " <Unknown nodeName=\"U\" />\r"
        "</Population>\r";
    struct Case {
        UInt8 version;
        const char* children;
    };
    // Graph children are graph nodes only in version-3 documents; in
    // version 2 they are the population's graphs.
    for (const Case& c : {Case{2, "3:X 3:x-1"}, Case{3, "4:Plot 3:X 3:x-1"}}) {
        // Names the version in any failure below, since both cases share the same document.
        SCOPED_TRACE(int(c.version));
        auto element = ParseNodeXML(document);
        FAnalysisReadContext readContext;
        readContext.version = c.version;
        NodePtr node(FAnalysisNode::StreamFromXML(element.get(), &workspace, readContext));
        // Must stop the test here, because the checks below go through the pointer.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetType(), kPopulationNode);
        // The type code alone would not show that the right class was built.
        EXPECT_NE(dynamic_cast<FPopulationNode*>(node.get()), nullptr);
        EXPECT_TRUE(node->TestShowSublist());
        EXPECT_EQ(node->GetWorkspace(), &workspace);
        // In version 3 the plot comes first although it is the last known child in the document,
        // as it is placed ahead of the populations.
        EXPECT_EQ(ChildSummary(node.get()), c.children);
        FAnalysisNode* numbered = dynamic_cast<FAnalysisNode*>(node->Child()->FindByName(SString("x-1")));
        ASSERT_NE(numbered, nullptr);
        // The renamed node keeps its own child.
        EXPECT_EQ(ChildSummary(numbered), "3:Deep");
        // The workspace is handed down to nodes below the top one as well.
        EXPECT_EQ(numbered->GetWorkspace(), &workspace);
    }

    // At the top, an element of no node kind gives null instead of an exception, so callers must
    // check the result.
    for (const char* other : {"<WildGuess nodeName=\"W\" />", "<Foo />"}) {
        auto element = ParseNodeXML(other);
        FAnalysisReadContext readContext;
        EXPECT_EQ(FAnalysisNode::StreamFromXML(element.get(), &workspace, readContext), nullptr) << other;
    }
}

TEST_F(NodeXMLTest, AGraphNodeSurvivesAVersion3RoundTripUnchanged)
{
    auto* top = new FPopulationNode(SString("P"));
    NodePtr owner(top);
    auto* plot = new FGraphNode(SString("Plot"), 2, kGraphNode, &workspace);
    // Gives the graph a defined type, so that the round trip has more to keep than the default
    // values.
    plot->GetGraphSpec(1)->SetGraphSpec(SString("FL1-H"), SString(), kGraphTypeHistogram, 0, 20);
    top->InsertChild(plot, false);
    std::unique_ptr<SXMLElement> first(top->StreamToXML(nullptr));
    // The reference text, both parsed below and compared with the second writing.
    const std::string text = Text(first.get());

    auto element = ParseNodeXML(text.c_str());
    // The version is left at its default, under which a Graph child is read as a node of its own.
    FAnalysisReadContext readContext;
    NodePtr node(FAnalysisNode::StreamFromXML(element.get(), &workspace, readContext));
    ASSERT_NE(node, nullptr);
    // The graph's specification is its own, not a child node.
    EXPECT_EQ(ChildSummary(node.get()), "4:Plot");
    auto* read = dynamic_cast<FGraphNode*>(node->Child());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Child(), nullptr);
    // Checked first because GetGraphSpec(1) needs a specification to exist; the specifications are
    // counted from 1.
    ASSERT_EQ(read->CountGraphSpecs(), 1);
    EXPECT_EQ(read->GetGraphSpec(1)->GetType(), UInt32(kGraphTypeHistogram));

    std::unique_ptr<SXMLElement> written(node->StreamToXML(nullptr));
    // Comparing the whole text also catches a lost or changed attribute that the checks above do
    // not look at.
    EXPECT_EQ(Text(written.get()), text);
}

TEST_F(NodeXMLTest, BinaryChildRecordsOfUnreadableTypesStopTheRead)
{
    for (UInt32 type : {7u, 2u, 8u, 0u}) {
        FPopulationNode parent(kPopulationNode);
        CommonHandleStream stream;
        // One child whose record starts with the type code.
        stream << UInt32(1) << type << UInt32(0);
        // Writing left the marker at the end, so go back to the start. Reading the four-byte child
        // count then moves it to 4, where the type code begins.
        stream.SetMarker(0, streamFrom_Start);
        // A try block rather than EXPECT_THROW, because the error code matters too and not just
        // the exception's type.
        try {
            parent.ReadChildren(stream, FAnalysisReadContext());
            // Reached only when ReadChildren returns normally, which would mean the type was
            // accepted.
            ADD_FAILURE() << "type " << type << " was read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData) << type;
        }
        // The failed read leaves no partly built child behind.
        EXPECT_EQ(parent.Child(), nullptr);
        // The type code was peeked, not consumed.
        EXPECT_EQ(stream.GetMarker(), 4);
    }
}

}  // namespace
