// The overlay node without its window: which populations it keeps, its
// binary record in every stream version that wrote one, and its XML element.
#include "Platform/Framework/LException.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
// GetView is the window's, defined beside it.
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace stattree;
using gatekinds::BE32;
using gatekinds::Bytes;
using gatekinds::Cat;
using gatekinds::Contents;
using gatekinds::HandleOf;
using gatekinds::MemoryStream;
using gatekinds::Names;

namespace {

// The inherited StatTree supplies root, workspace and the populations a and c, whose paths read
// "A" and "C" below. The helpers stay static where they need no tree.
class OverlayNodeTest : public StatTree {
protected:
    // The node goes straight under root, which is what gives it root's indent plus one. The tests
    // never delete the pointer they get here, whereas copies and nodes read back are held by
    // unique_ptr or on the stack.
    FOverlayNode* NewOverlay()
    {
        auto* node = new FOverlayNode(SString("Overlay Graphs"), root);
        root->InsertChild(node, false);
        return node;
    }
    // Copying the paths into std::string lets a test compare the whole list, order included, with
    // one EXPECT_EQ and get a readable difference.
    static std::vector<std::string> Paths(const FOverlayNode& node)
    {
        std::vector<std::string> out;
        for (SInt32 i = 0; i < node.GetGatePaths().GetCount(); ++i) out.push_back(Str(*node.GetGatePaths()[i]));
        return out;
    }
    static std::string OverlayXMLText(SXMLElement* element)
    {
        SString text;
        element->StreamTo(text);
        return Str(text);
    }
    // Returns void because ASSERT_TRUE leaves the function with a bare return. A failed parse
    // therefore ends only this helper, and the calling test carries on without graph rows.
    static void SetGraphs(FOverlayNode& node, std::initializer_list<std::pair<const char*, const char*>> rows)
    {
        // Graph rows come from an XML element, as a saved workspace gives them.
        std::string xml = "<OverlayGraphs name=\"Overlay Graphs\">";
        // An empty y leaves the attribute out altogether: {"FL1-H", ""} becomes <graphList
        // xParameter="FL1-H"/>, a row for a histogram. y is dereferenced here, so a row must pass
        // "" and not a null pointer.
        for (const auto& [x, y] : rows)
            xml += std::string("<graphList xParameter=\"") + x + "\"" +
                   (y[0] != 0 ? std::string(" yParameter=\"") + y + "\"" : std::string()) + "/>";
        // The carriage return closes the document text. Each text parsed in these tests ends with
        // one, and text written by a node gets it appended before it is read back.
        xml += "</OverlayGraphs>\r";
        SXMLElement element;
        SString text(xml.c_str());
        ASSERT_TRUE(element.StreamFrom(text));
        FAnalysisReadContext context;
        node.StreamSelfFromXML(&element, context);
    }
};

}  // namespace

TEST_F(OverlayNodeTest, AClosedNodeKeepsEachPathOnceAndIgnoresWindowRequests)
{
    // Adding a twice and then a null pointer must leave the single path "A".
    FOverlayNode* overlay = NewOverlay();
    EXPECT_EQ(overlay->GetType(), UInt32(kOverlayNode));
    EXPECT_EQ(overlay->GetIndent(), root->GetIndent() + 1);
    overlay->AddPopulation(a);
    overlay->AddPopulation(a);
    overlay->AddPopulation(nullptr);
    EXPECT_EQ(Paths(*overlay), (std::vector<std::string>{"A"}));
    // The tree: the root and every population below it, in walk order.
    overlay->AddPopulationTree(a);
    // "A" was listed before its tree was added, so the tree contributes only "A/B", and C then
    // lands third.
    overlay->AddPopulation(c);
    EXPECT_EQ(Paths(*overlay), (std::vector<std::string>{"A", "A/B", "C"}));
    // A copy of a population stands for the population it was copied from.
    std::unique_ptr<FPopulationNode> copy(new FPopulationNode(c));
    // The copy resolves to C, which is already listed, so the count stays at 3.
    overlay->AddPopulation(copy.get());
    EXPECT_EQ(Paths(*overlay).size(), 3u);
    // Without a window: no colours yet, and the arrangements do nothing.
    EXPECT_TRUE(overlay->GetColors().empty());
    // The setup number is refused with 0 and CreateXbyAll leaves the graph list without rows,
    // since both need an open window to act on.
    EXPECT_EQ(overlay->SetViewSetup(3), 0);
    overlay->CreateXbyAll(SString("FL1-H"), true);
    EXPECT_EQ(overlay->GetGraphList().GetNRows(), 0);
    EXPECT_EQ(overlay->GetGraphType(), UInt32(kOverlayDotplot));

    // A copy takes everything but the window.
    std::unique_ptr<FOverlayNode> dup(new FOverlayNode(overlay));
    // Compared with the source node and not with a literal list, so the check follows whatever
    // paths were collected above.
    EXPECT_EQ(Paths(*dup), Paths(*overlay));
    EXPECT_EQ(dup->GetGraphList().GetNRows(), 0);
    EXPECT_EQ(dup->GetView(), nullptr);
}

TEST_F(OverlayNodeTest, TheRecordReadsEveryVersionsFieldsAndWritesThemAll)
{
    FOverlayNode* overlay = NewOverlay();
    SetGraphs(*overlay, {{"FL1-H", "FL1-H"}, {"FL1-H", ""}});
    overlay->AddPopulation(a);
    overlay->AddPopulation(c);
    // The second a is deliberate: the record must hold two paths, which the reading loop checks as
    // {"A", "C"}.
    overlay->AddPopulation(a);
    MemoryStream out;
    overlay->WriteSelf(out);
    const Bytes written = Contents(out);
    // The tail: no colours, background black, 100 %, an empty rectangle, type 1.
    const Bytes tail = Cat({BE32(0), {0, 0, 0, 0, 0, 0}, BE32(100), {0, 0, 0, 0, 0, 0, 0, 0}, BE32(1)});
    // Guards the iterator arithmetic on the next line. The tail is 4 + 6 + 4 + 8 + 4 = 26 bytes,
    // and a shorter record would put the start of the comparison before the buffer.
    ASSERT_GT(written.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), written.end() - std::ptrdiff_t(tail.size())));

    // Later versions add the percent (61), the rectangle (62) and the type:
    // 2 bytes in 63, 4 from 64 on.
    const Bytes head(written.begin(), written.end() - 16);
    const Bytes percent = BE32(40);
    // Four big-endian 16-bit numbers in the order top, left, bottom, right: 1, 44 is 256 + 44 =
    // 300 and 2, 88 is 512 + 88 = 600.
    const Bytes rect = {0, 10, 0, 20, 1, 44, 2, 88};   // 10, 20, 300, 600
    // One stream version with its complete record and the values the node must hold after reading
    // it.
    struct Case {
        SInt32 version;
        Bytes bytes;
        SInt32 percent;
        Rect rect;
        UInt32 type;
    };
    const Rect none = {0, 0, 0, 0};
    const Rect saved = {10, 20, 300, 600};
    // A field the version does not have must come out as its default: 100 percent, an empty
    // rectangle, type 1. Fields that are present carry other values, so a skipped field shows.
    // Version -1 is read like the newest layout, with a 4-byte type.
    const Case cases[] = {
        {60, head, 100, none, 1},
        {61, Cat({head, percent}), 40, none, 1},
        {62, Cat({head, percent, rect}), 40, saved, 1},
        {63, Cat({head, percent, rect, {0, 3}}), 40, saved, 3},
        {64, Cat({head, percent, rect, BE32(4)}), 40, saved, 4},
        {-1, Cat({head, percent, rect, BE32(2)}), 40, saved, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        MemoryStream in(HandleOf(k.bytes));
        in.SetVersion(k.version);
        FOverlayNode read(in, kOverlayNode, &workspace);
        // The reader must use up the record exactly. Taking 2 bytes for the type in version 64
        // would leave two unread and give 0 instead of 4, and taking 4 in version 63 would run
        // past the end.
        EXPECT_EQ(in.GetMarker(), in.GetLength());
        EXPECT_EQ(Str(read.OwnName()), "Overlay Graphs");
        EXPECT_EQ(Paths(read), (std::vector<std::string>{"A", "C"}));
        ASSERT_EQ(read.GetGraphList().GetNRows(), 2);
        EXPECT_EQ(Str(*read.GetGraphList().GetCell(0, 1)), "FL1-H");
        // The second graph has no y. After a binary read the cell may be missing or hold an empty
        // string, and both count as blank.
        const SString* y = read.GetGraphList().GetCell(1, 1);
        EXPECT_TRUE(y == nullptr || y->IsEmpty());
        EXPECT_EQ(read.GetPercentOfDots(), k.percent);
        EXPECT_TRUE(read.GetWindowRect() == k.rect);
        EXPECT_EQ(read.GetGraphType(), k.type);
    }
    // The workspace reader makes an overlay node for type 13.
    MemoryStream in(HandleOf(written));
    // The untouched record is used here with the current layout, so its last field is the 4-byte
    // type 1.
    in.SetVersion(-1);
    // The caller owns the node that comes back. The dynamic_cast checks the class that was built,
    // since a plain node would also fit the returned pointer type.
    std::unique_ptr<TwistListNode> made(root->MakeNewNode(in, root, FAnalysisReadContext()));
    EXPECT_NE(dynamic_cast<FOverlayNode*>(made.get()), nullptr);
}

TEST_F(OverlayNodeTest, TheXMLElementOmitsDefaultsAndReadsCaselessTypes)
{
    FOverlayNode* overlay = NewOverlay();
    SetGraphs(*overlay, {{"FL1-H", "FL1-H"}, {"FL1-H", ""}});
    overlay->AddPopulation(a);
    overlay->AddPopulation(c);
    // Both repeats must vanish before the element is written, as the read-back below finds just A
    // and C.
    overlay->AddPopulation(a);
    overlay->AddPopulation(c);
    std::unique_ptr<SXMLElement> element(overlay->StreamToXML(nullptr));
    const std::string text = OverlayXMLText(element.get());
    EXPECT_NE(text.find("<OverlayGraphs"), std::string::npos) << text;
    // Paths added while closed have no colour yet, and none is written. A
    // histogram has no y.
    EXPECT_NE(text.find("<subsetList gatePath=\"A\" />"), std::string::npos) << text;
    // The search is case-sensitive, so "color" does not match inside "backgroundColor". That is
    // why the background has a check of its own.
    EXPECT_EQ(text.find("color"), std::string::npos) << text;
    // The match includes the closing " />", so writing an empty yParameter would fail here.
    EXPECT_NE(text.find("<graphList xParameter=\"FL1-H\" />"), std::string::npos) << text;
    EXPECT_EQ(text.find("backgroundColor"), std::string::npos) << text;
    EXPECT_EQ(text.find("percentOfDots"), std::string::npos) << text;
    // The rectangle and the graph type are written even at their defaults, unlike the background
    // and the percent.
    EXPECT_NE(text.find("windowRect=\"0,0,0,0\""), std::string::npos) << text;
    EXPECT_NE(text.find("graphType=\"Dotplot\""), std::string::npos) << text;

    // Read back from the text, as a saved document gives it.
    SXMLElement parsed;
    SString source((text + "\r").c_str());
    ASSERT_TRUE(parsed.StreamFrom(source));
    FAnalysisReadContext readContext;
    // The static reader picks the node class from the element, and the cast confirms it chose an
    // overlay. node keeps ownership; read only borrows it.
    std::unique_ptr<FAnalysisNode> node(FAnalysisNode::StreamFromXML(&parsed, &workspace, readContext));
    auto* read = dynamic_cast<FOverlayNode*>(node.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Paths(*read), (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(read->GetColors().empty());
    ASSERT_EQ(read->GetGraphList().GetNRows(), 2);
    // From XML the missing y has to be an existing empty string, because the cell is dereferenced
    // without a null test. The binary test above also accepts a missing cell.
    EXPECT_EQ(Str(*read->GetGraphList().GetCell(1, 1)), "");

    struct Case {
        const char* attributes;
        UInt32 type;
        SInt32 percent;
        RGBColor background;
    };
    // Type names match in any letter case, and an unknown or absent name falls back to 1, the
    // dotplot. Each row also shows that the attributes it leaves out keep their defaults, such as
    // 100 percent and a black background.
    const Case cases[] = {
        {"graphType=\"contour\"", 2, 100, {0, 0, 0}},
        {"graphType=\"CONTOUROUTLIERS\" percentOfDots=\"25\"", 3, 25, {0, 0, 0}},
        {"graphType=\"Density\" backgroundColor=\"White\"", 4, 100, {65535, 65535, 65535}},
        {"graphType=\"Nonsense\"", 1, 100, {0, 0, 0}},
        {"", 1, 100, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.attributes);
        SXMLElement source;
        SString xml((std::string("<OverlayGraphs name=\"O\" ") + k.attributes + "/>\r").c_str());
        ASSERT_TRUE(source.StreamFrom(xml));
        FAnalysisReadContext readContext;
        std::unique_ptr<FAnalysisNode> n(FAnalysisNode::StreamFromXML(&source, &workspace, readContext));
        auto* o = dynamic_cast<FOverlayNode*>(n.get());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetGraphType(), k.type);
        EXPECT_EQ(o->GetPercentOfDots(), k.percent);
        EXPECT_TRUE(o->GetBackgroundColor() == k.background);
        EXPECT_TRUE(o->GetWindowRect() == (Rect{0, 0, 0, 0}));
    }
}

TEST_F(OverlayNodeTest, ColoursStayWithTheirPathsAndEndAtTheFirstPathWithout)
{
    // The window gives every path past the colour list the next default
    // colour, so a later colour cannot be kept without the one before it.
    struct Case {
        const char* subsets;
        std::vector<RGBColor> colors;
    };
    const RGBColor red = {65535, 0, 0};
    const RGBColor custom = {1, 2, 3};
    // In the last row A has no colour, so the colour given for C is dropped too and the list is
    // empty. Keeping it would place C's colour at index 0, where A's belongs.
    const Case cases[] = {
        {"<subsetList gatePath=\"A\" color=\"Red\"/><subsetList gatePath=\"C\" color=\"1,2,3\"/>", {red, custom}},
        {"<subsetList gatePath=\"A\" color=\"Red\"/><subsetList gatePath=\"C\"/>", {red}},
        {"<subsetList gatePath=\"A\"/><subsetList gatePath=\"C\" color=\"1,2,3\"/>", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.subsets);
        SXMLElement source;
        SString xml((std::string("<OverlayGraphs name=\"O\">") + k.subsets + "</OverlayGraphs>\r").c_str());
        ASSERT_TRUE(source.StreamFrom(xml));
        FAnalysisReadContext readContext;
        std::unique_ptr<FAnalysisNode> n(FAnalysisNode::StreamFromXML(&source, &workspace, readContext));
        auto* o = dynamic_cast<FOverlayNode*>(n.get());
        ASSERT_NE(o, nullptr);
        // Losing a colour never loses a path: both stay in each case.
        EXPECT_EQ(Paths(*o), (std::vector<std::string>{"A", "C"}));
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(o->GetColors().size(), k.colors.size());
        for (size_t i = 0; i < k.colors.size(); ++i) EXPECT_TRUE(o->GetColors()[i] == k.colors[i]) << i;
        // Written again: colour attributes only where there are colours.
        std::unique_ptr<SXMLElement> again(o->StreamToXML(nullptr));
        const std::string text = OverlayXMLText(again.get());
        size_t colours = 0;
        // Moving on by one character after each hit makes the search advance. A backgroundColor
        // attribute would not be counted, as its C is a capital.
        for (size_t at = text.find("color="); at != std::string::npos; at = text.find("color=", at + 1)) ++colours;
        EXPECT_EQ(colours, k.colors.size()) << text;
    }
}

TEST_F(OverlayNodeTest, TheCurrentRecordIsPinnedByteForByte)
{
    FOverlayNode* overlay = NewOverlay();
    SXMLElement element;
    // Each attribute differs from its default, so none of the fields compared below could match
    // merely because it was never set. One graph has a y and one has none.
    SString xml(
        "<OverlayGraphs name=\"Overlay Graphs\" backgroundColor=\"White\" percentOfDots=\"40\" "
        "windowRect=\"10,20,300,600\" graphType=\"Density\">"
        "<graphList xParameter=\"FL1-H\" yParameter=\"FL2-H\"/><graphList xParameter=\"FL3-H\"/>"
        "<subsetList gatePath=\"A\" color=\"Red\"/><subsetList gatePath=\"C\" color=\"1,2,515\"/>"
        "</OverlayGraphs>\r");
    ASSERT_TRUE(element.StreamFrom(xml));
    FAnalysisReadContext context;
    overlay->StreamSelfFromXML(&element, context);
    MemoryStream out;
    overlay->WriteSelf(out);
    const Bytes written = Contents(out);
    // In the second colour 515 is 2 * 256 + 3, stored as the bytes 2, 3. A value with two
    // different non-zero bytes exposes a swapped byte order, which 0xFFFF could not.
    const Bytes record = Cat({
        BE32(2), Names({"FL1-H", "FL2-H"}), Names({"FL3-H", ""}),     // graph list
        Names({"A", "C"}),                                             // paths
        BE32(2), {0xFF, 0xFF, 0, 0, 0, 0}, {0, 1, 0, 2, 2, 3},         // colours
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},                          // background
        BE32(40),                                                      // percent of dots
        {0, 10, 0, 20, 1, 44, 2, 88},                                  // top, left, bottom, right
        BE32(4),                                                       // graph type
    });
    ASSERT_GT(written.size(), record.size());
    EXPECT_TRUE(std::equal(record.begin(), record.end(), written.end() - std::ptrdiff_t(record.size())));

    // The same bytes read back give the same bytes again.
    MemoryStream in(HandleOf(written));
    // The version is set before the node is constructed, as the constructor does the reading.
    in.SetVersion(64);
    FOverlayNode read(in, kOverlayNode, &workspace);
    EXPECT_EQ(in.GetMarker(), in.GetLength());
    MemoryStream again;
    read.WriteSelf(again);
    // Covers the whole record, including the leading part that the comparison above leaves out.
    EXPECT_EQ(Contents(again), written);

    // A record cut anywhere in the overlay's part is the stream's error.
    for (size_t keep = written.size() - record.size(); keep < written.size(); keep += 3) {
        SCOPED_TRACE(keep);
        MemoryStream cut(HandleOf(Bytes(written.begin(), written.begin() + std::ptrdiff_t(keep))));
        cut.SetVersion(64);
        EXPECT_THROW(FOverlayNode(cut, kOverlayNode, &workspace), LException);
    }
}
