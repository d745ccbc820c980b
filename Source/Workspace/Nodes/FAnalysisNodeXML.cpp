// The analysis tree's XML form and the node factories of the XML reader and
// of the binary stream.
#include "Source/Workspace/Nodes/FAnalysisNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

#include <memory>
#include <string>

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

// Attribute names are not kept NUL-terminated.
void AddAttributeCopy(SXMLElement* element, const SString& name, const SString& value)
{
    const std::string terminated(name.Data(), static_cast<size_t>(name.Length()));
    element->AddAttribute(terminated.c_str(), value);
}

// A copy of an element with its attributes, content and children.
SXMLElement* CopyElement(SXMLElement* source)
{
    auto copy = std::make_unique<SXMLElement>(source->GetName(), source->GetElementCount());
    source->ConvertAttributes();
    SStringAVTable& attributes = source->GetAttributes();
    SString name, value;
    for (SInt32 row = 0; row < attributes.GetNRows(); ++row)
        if (attributes.GetPair(row, name, value)) AddAttributeCopy(copy.get(), name, value);
    if (source->GetElementCount() == 0) {
        if (!source->PeekContent().IsEmpty()) copy->SetContent(source->PeekContent());
    } else {
        for (SInt32 i = 0; i < source->GetElementCount(); ++i)
            if (SXMLElement* child = source->GetElementAt(i)) copy->AddElement(CopyElement(child));
    }
    return copy.release();
}

// A graph node read from a version-3 document, kept as its element until
// graph nodes have their own class, so that it is written back unchanged.
class FGraphElementNode : public FAnalysisNode {
public:
    FGraphElementNode() : FAnalysisNode(kGraphNode) {}
    explicit FGraphElementNode(FGraphElementNode* source)
        : FAnalysisNode(source), fElement(source->fElement ? CopyElement(source->fElement.get()) : nullptr)
    {
    }

    STreeNode* CopyNode() override { return new FGraphElementNode(this); }
    TwistListNode* DupSelf(FGateOwner*) override { return new FGraphElementNode(this); }
    void Open() override {}
    bool ReceiveDrop(FAnalysisNode*, UInt32&) override { return false; }
    SXMLElement* GetTableColumnsXML(FGroup*, SInt32, SInt32) override { return nullptr; }

    void StreamSelfFromXML(SXMLElement* element) override
    {
        FAnalysisNode::StreamSelfFromXML(element);
        fElement.reset(CopyElement(element));
        // Its children belong to the kept element, not to the tree.
        element->SetAllRead();
    }
    SXMLElement* StreamToXML(SXMLElement* element) override
    {
        if (fElement == nullptr) return FAnalysisNode::StreamToXML(element);
        SXMLElement* copy = CopyElement(fElement.get());
        if (element == nullptr) return copy;
        // Filling a given element: its own attributes and children move over.
        std::unique_ptr<SXMLElement> owned(copy);
        SString name, value;
        for (SInt32 row = 0; row < copy->GetAttributes().GetNRows(); ++row)
            if (copy->GetAttributes().GetPair(row, name, value)) AddAttributeCopy(element, name, value);
        for (SInt32 i = 0; i < copy->GetElementCount(); ++i)
            if (SXMLElement* child = copy->GetElementAt(i)) element->AddElement(CopyElement(child));
        return element;
    }

private:
    std::unique_ptr<SXMLElement> fElement;
};

// The node kinds by element name, in the order they are tried.
FAnalysisNode* NewNodeForElement(const SString& name)
{
    auto is = [&name](const char* text) { return name.IsEqual(SString(text)); };
    // A group's populations become group populations once groups carry
    // analyses.
    if (is(XMLElem_AN_Population)) return new FPopulationNode(kPopulationNode);
    if (is(XMLElem_AN_Graph)) return new FGraphElementNode;
    // Statistic, platform and group nodes have no class yet: their elements
    // yield no node.
    if (is(XMLElem_AN_Sample_v2)) return new FSampleNode(kSampleNode);
    return nullptr;
}

}  // namespace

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

void FAnalysisNode::StreamSelfFromXML(SXMLElement* element) { TwistListNode::StreamSelfFromXML(element); }

FAnalysisNode* FAnalysisNode::StreamFromXML(SXMLElement* element, FWorkspace* workspace)
{
    if (element == nullptr) return nullptr;
    struct Discard {
        void operator()(FAnalysisNode* n) const { FAnalysisNode::DiscardDetached(n); }
    };
    std::unique_ptr<FAnalysisNode, Discard> node(NewNodeForElement(element->GetName()));
    if (node == nullptr) return nullptr;
    node->Alias(0)->SetWorkspace(workspace);
    node->StreamSelfFromXML(element);
    XMLNameListPtr children = SXMLElement::gXMLVersion == 3 ? XMLElem_AN_Nodes_v3 : XMLElem_AN_Nodes_v2;
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(children, child) != nullptr) {
        std::unique_ptr<FAnalysisNode, Discard> childNode(StreamFromXML(child, workspace));
        if (childNode == nullptr) continue;
        node->InsertChild(childNode.get(), false);
        childNode.release();
    }
    return node.release();
}

TwistListNode* FAnalysisNode::MakeNewNode(SCommonStreamIO& stream, TwistListNode* parent)
{
    // The type code that starts the record, peeked.
    const SInt32 mark = stream.GetMarker();
    UInt32 type = 0;
    stream >> type;
    stream.SetMarker(mark, streamFrom_Start);
    FWorkspace* workspace = parent != nullptr ? parent->GetWorkspace() : GetWorkspace();
    switch (type) {
        case kPopulationNode:
            return new FPopulationNode(stream, kPopulationNode, workspace, nullptr);
        // Graph, statistic and platform records are read by their kinds'
        // stream constructors once those kinds exist; a record nobody can
        // read is refused rather than misread.
        default:
            Throw_(err_BadStreamData);
    }
}
