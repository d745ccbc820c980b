// The analysis tree's XML form and the node factories of the XML reader and
// of the binary stream.
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNodeXMLNames.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

const char* const XMLElem_AN_Population = "Population";
const char* const XMLElem_AN_Graph = "Graph";
const char* const XMLElem_AN_Statistic = "Statistic";
const char* const XMLElem_AN_GroupNode = "GroupNode";
const char* const XMLElem_AN_Kinetics = "Kinetics";
const char* const XMLElem_AN_CellCycle = "CellCycle";
const char* const XMLElem_AN_Comparison = "Comparison";
const char* const XMLElem_AN_Proliferation = "Proliferation";
const char* const XMLElem_AN_Overlay = "OverlayGraphs";
const char* const XMLElem_AN_WildGuess = "WildGuess";

XMLNameList XMLElem_AN_Nodes_v2 = {&XMLElem_AN_Population, &XMLElem_AN_WildGuess,   &XMLElem_AN_Statistic,
                                   &XMLElem_AN_Kinetics,   &XMLElem_AN_CellCycle,   &XMLElem_AN_Proliferation,
                                   &XMLElem_AN_Comparison, &XMLElem_AN_Overlay,     &XMLElem_AN_Sample_v2,
                                   &XMLElem_AN_GroupNode,  &XMLTerminator};
// Version-3 documents write graph nodes as "Graph" children, so they read
// them back as nodes too.
XMLNameList XMLElem_AN_Nodes_v3 = {&XMLElem_AN_Population, &XMLElem_AN_Graph,         &XMLElem_AN_WildGuess,
                                   &XMLElem_AN_Statistic,  &XMLElem_AN_Kinetics,      &XMLElem_AN_CellCycle,
                                   &XMLElem_AN_Proliferation, &XMLElem_AN_Comparison, &XMLElem_AN_Overlay,
                                   &XMLElem_AN_Sample_v2,  &XMLElem_AN_GroupNode,     &XMLTerminator};

namespace {

// The node kinds by element name, in the order they are tried.
FAnalysisNode* NewNodeForElement(const SString& name, const FAnalysisReadContext& context)
{
    // Compared in place: a document names a node for every element read.
    auto is = [&name](const char* text) {
        const size_t n = std::strlen(text);
        return size_t(name.Length()) == n && std::memcmp(name.Data(), text, n) == 0;
    };
    // A group's populations become group populations once groups carry
    // analyses.
    if (is(XMLElem_AN_Population)) {
        // A group's tree is being read: its populations are group populations.
        if (context.group != nullptr) return new FGroupPopulationNode(kPopulationNode);
        return new FPopulationNode(kPopulationNode);
    }
    if (is(XMLElem_AN_Graph)) return new FGraphNode(kGraphNode);
    if (is(XMLElem_AN_Statistic)) return new FStatNode(kStatisticNode);
    if (is(XMLElem_AN_Overlay)) return new FOverlayNode(kOverlayNode);
    if (is(XMLElem_AN_CellCycle)) return new FCCNode(kCellCycleNode);
    if (is(XMLElem_AN_Proliferation)) return new FProlifNode(kProliferationNode);
    if (is(XMLElem_AN_Comparison)) return new FComparisonNode(kComparisonNode);
    if (is(XMLElem_AN_Kinetics)) return new FKineticsNode(kKineticsNode);
    if (is(XMLElem_AN_Sample_v2)) return new FSampleNode(kSampleNode);
    if (is(XMLElem_AN_GroupNode)) return new FGroupNode(kGroupNode);
    // "WildGuess", like any other name, matches no node kind.
    return nullptr;
}

// The names of the nodes being read, root first: where a dropped child was.
// Names are short as a rule: held inline, a node read costs no heap block.
std::vector<SString32>& ReadingPath()
{
    static std::vector<SString32> path;
    return path;
}

class StReadingNode {
public:
    explicit StReadingNode(const TwistListNode& node)
    {
        SString32 name;
        node.GetName(name);
        ReadingPath().push_back(name);
    }
    ~StReadingNode() { ReadingPath().pop_back(); }
    StReadingNode(const StReadingNode&) = delete;
    StReadingNode& operator=(const StReadingNode&) = delete;
};

}  // namespace

SString FAnalysisNode::XMLReadingPath()
{
    SString where;
    for (const SString& name : ReadingPath()) {
        if (!where.IsEmpty()) where.Append("/");
        where.Append(name);
    }
    return where;
}

const char* FAnalysisNode::XMLElementName(UInt32 type)
{
    switch (type) {
        case kSampleNode: return XMLElem_AN_Sample_v2;
        case kPopulationNode: return XMLElem_AN_Population;
        case kGraphNode: return XMLElem_AN_Graph;
        case kStatisticNode: return XMLElem_AN_Statistic;
        case kGroupNode: return XMLElem_AN_GroupNode;
        case kKineticsNode: return XMLElem_AN_Kinetics;
        case kCellCycleNode: return XMLElem_AN_CellCycle;
        case kComparisonNode: return XMLElem_AN_Comparison;
        case kProliferationNode: return XMLElem_AN_Proliferation;
        case kOverlayNode: return XMLElem_AN_Overlay;
        default: return nullptr;
    }
}

SXMLElement* FAnalysisNode::StreamToXML(SXMLElement* element)
{
    std::unique_ptr<SXMLElement> made;
    if (element == nullptr) {
        const char* name = XMLElementName(GetType());
        made = std::make_unique<SXMLElement>(SString(name != nullptr ? name : ""), CountChildren() + 5);
        element = made.get();
    }
    StreamSelfToXML(element);
    for (FAnalysisNode* child = Child(); child != nullptr; child = child->Next())
        element->AddElement(child->StreamToXML(nullptr));
    made.release();
    return element;
}

void FAnalysisNode::StreamSelfToXML(SXMLElement* element) { TwistListNode::StreamSelfToXML(element); }

void FAnalysisNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    TwistListNode::StreamSelfFromXML(element, context);
}

void FAnalysisNode::CutReadName(const SString& kind)
{
    if (fName.Length() <= kMaxNodeNameLength) return;
    // Only damage makes a longer name: the outline's name fields and the
    // binary record hold this many. The node stays, and the person is told.
    SString what(kind);
    what.Append(" \"");
    what.Append(fName.Data(), 32);
    what.Append(static_cast<char>(0xC9));   // an ellipsis
    what.Append("\": its name's characters past the ");
    what.Append(SString(kMaxNodeNameLength));
    what.Append("th (of ");
    what.Append(SString(fName.Length()));
    what.Append(")");
    fName.Truncate(kMaxNodeNameLength);
    StXMLDroppedParts::Record(what, XMLReadingPath());
}

FAnalysisNode* FAnalysisNode::StreamFromXML(SXMLElement* element, FWorkspace* workspace,
                                            FAnalysisReadContext& context)
{
    if (element == nullptr) return nullptr;
    struct Discard {
        void operator()(FAnalysisNode* n) const { FAnalysisNode::DiscardDetached(n); }
    };
    std::unique_ptr<FAnalysisNode, Discard> node(NewNodeForElement(element->GetName(), context));
    if (node == nullptr) return nullptr;
    // The sample or group a node names is that of its subtree, not of the
    // siblings read after it.
    struct Restore {
        FAnalysisReadContext& context;
        const FAnalysisReadContext saved;
        ~Restore() { context = saved; }
    } restore{context, context};
    node->Alias(0)->SetWorkspace(workspace);
    node->StreamSelfFromXML(element, context);
    node->CutReadName(element->GetName());
    StReadingNode reading(*node);
    XMLNameListPtr children = context.version == 3 ? XMLElem_AN_Nodes_v3 : XMLElem_AN_Nodes_v2;
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(children, child) != nullptr) {
        // A statistic or a graph would hand a child to its parent, which it
        // does not have yet: one written under it is damage, never read.
        if (!node->TakesChildren()) {
            DropDamagedElement(*child, "nodeName", XMLReadingPath());
            continue;
        }
        // Sample and group nodes are the panes' roots, read by the workspace:
        // one under a node is damage. Read, it would claim a sample or group
        // that has its node already.
        static const SString kSampleNode(XMLElem_AN_Sample_v2), kGroupNode(XMLElem_AN_GroupNode);
        const SString& kind = child->GetName();
        if (kind.IsEqual(kSampleNode) || kind.IsEqual(kGroupNode)) {
            DropDamagedElement(*child, "nodeName", XMLReadingPath());
            continue;
        }
        std::unique_ptr<FAnalysisNode, Discard> childNode;
        try {
            childNode.reset(StreamFromXML(child, workspace, context));
        } catch (const LException& e) {
            if (!MayDropAsDamaged(e)) throw;
            // It goes with what lies under it; its siblings stay.
            DropDamagedElement(*child, "nodeName", XMLReadingPath());
            continue;
        }
        if (childNode == nullptr) continue;
        node->InsertChild(childNode.get(), false);
        childNode.release();
    }
    return node.release();
}

bool FAnalysisNode::KeepReadChild(TwistListNode* child, const FAnalysisReadContext& context)
{
    FPopulationNode* damaged = child != nullptr ? child->AsPopulationNode() : nullptr;
    if (damaged == nullptr || !damaged->ReadAsDamaged()) return true;
    TreeIterator walk(child, false, true);
    STreeNode* at = nullptr;
    while (walk.Next(at))
        if (FPopulationNode* population = at->AsPopulationNode()) population->GiveBackReadGate(context);
    RecordDroppedChild(child, nullptr);
    child->TakeOut();
    DiscardDetached(child);
    return false;
}

void FAnalysisNode::RecordDroppedChild(TwistListNode* child, const char* why, bool kept)
{
    SString where;
    // From the sample or group down: the outline's root is no one's name.
    for (FAnalysisNode* above = this; above != nullptr && above->GetType() != kOutlineRootNodeType;
         above = above->Parent()) {
        SString name;
        above->GetName(name);
        if (!where.IsEmpty()) name.Append("/");
        name.Append(where);
        where = name;
    }
    const char* kind = XMLElementName(child->GetType());
    SString what(kind != nullptr ? kind : "Node");
    SString name;
    child->GetName(name);
    what.Append(" \"");
    what.Append(name);
    what.Append("\"");
    if (why != nullptr && *why != 0) {
        what.Append(" ");
        what.Append(why);
    }
    if (kept)
        StXMLDroppedParts::RecordKept(what, where);
    else
        StXMLDroppedParts::Record(what, where);
}

TwistListNode* FAnalysisNode::MakeNewNode(SCommonStreamIO& stream, TwistListNode* parent,
                                          const FAnalysisReadContext& context)
{
    // The type code that starts the record, peeked.
    const SInt32 mark = stream.GetMarker();
    UInt32 type = 0;
    stream >> type;
    stream.SetMarker(mark, streamFrom_Start);
    FWorkspace* workspace = parent != nullptr ? parent->GetWorkspace() : GetWorkspace();
    switch (type) {
        case kPopulationNode:
            if (context.group != nullptr)
                return new FGroupPopulationNode(stream, static_cast<SInt16>(kPopulationNode), workspace, parent,
                                                context);
            return new FPopulationNode(stream, kPopulationNode, workspace, nullptr, context);
        case kStatisticNode:
            return new FStatNode(stream, kStatisticNode, workspace);
        case kGraphNode:
            return new FGraphNode(stream, kGraphNode, workspace);
        case kOverlayNode:
            return new FOverlayNode(stream, kOverlayNode, workspace);
        case kCellCycleNode:
            return new FCCNode(stream, kCellCycleNode, workspace, context);
        case kProliferationNode:
            return new FProlifNode(stream, kProliferationNode, workspace, context);
        case kComparisonNode:
            return new FComparisonNode(stream, kComparisonNode, workspace);
        case kKineticsNode:
            return new FKineticsNode(stream, kKineticsNode, workspace);
        // Platform records are read by their kinds'
        // stream constructors once those kinds exist; a record nobody can
        // read is refused rather than misread.
        default:
            Throw_(err_BadStreamData);
    }
}
