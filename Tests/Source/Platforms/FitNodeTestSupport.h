#pragma once
// What the tests of the cell-cycle, proliferation, kinetics and comparison
// nodes share: a node made under a population or read from its element's
// text, its binary record written and read back, and a population carried
// through the binary form with the node found again below it.
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Workspace/Nodes/GraphNodeRecords.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace fitnode {

using graphnoderec::OwnRecord;
using graphnoderec::XMLText;

inline gatekinds::Bytes BE16(UInt16 v) { return {UInt8(v >> 8), UInt8(v)}; }

// A new node under parent, as the workspace's command puts it there.
template <class Node>
Node* AddUnder(FPopulationNode* parent)
{
    auto* node = new Node(parent);
    parent->InsertChild(node, false);
    return node;
}

// A node read from text (the node's element) as part of current's tree
// (none: a tree of no sample), inserted under parent; null, with a failure, when the text does
// not make a node of that class.
template <class Node>
Node* FromXML(const std::string& text, FWorkspace& workspace, FAnalysisNode* parent, FSample* current = nullptr)
{
    auto element = gatekinds::ParseXML(text);
    EXPECT_NE(element, nullptr) << text;
    if (element == nullptr) return nullptr;
    FAnalysisReadContext context;
    context.sample = current;
    FAnalysisNode* read = FAnalysisNode::StreamFromXML(element.get(), &workspace, context);
    auto* node = dynamic_cast<Node*>(read);
    EXPECT_NE(node, nullptr) << text;
    if (node != nullptr && parent != nullptr) parent->InsertChild(node, false);
    return node;
}

// The node's whole binary record (graph part first), graph specifications
// through the stream's dictionary; written at version when one is given.
inline gatekinds::Bytes Written(FGraphNode& node, std::optional<SInt32> version = std::nullopt)
{
    SStringArray written;
    gatekinds::MemoryStream out;
    if (version) out.SetVersion(*version);
    out.SetGSCompression(&written);
    node.WriteSelf(out);
    return gatekinds::Contents(out);
}

// A node read from a record of version 125 as part of current's tree (none:
// a tree of no sample); the read must use the whole record.
template <class Node>
std::unique_ptr<Node> ReadBack(const gatekinds::Bytes& record, UInt32 type, FWorkspace& workspace,
                               FSample* current = nullptr)
{
    SStringArray read;
    gatekinds::MemoryStream in(gatekinds::HandleOf(record));
    in.SetVersion(125);
    in.SetGSCompression(&read);
    FAnalysisReadContext context;
    context.sample = current;
    std::unique_ptr<Node> node;
    // Only the nodes whose records refer to the sample are told it.
    if constexpr (std::is_constructible_v<Node, SCommonStreamIO&, UInt32, FWorkspace*, const FAnalysisReadContext&>)
        node = std::make_unique<Node>(in, type, &workspace, context);
    else
        node = std::make_unique<Node>(in, type, &workspace);
    EXPECT_EQ(in.GetMarker(), in.GetLength());
    return node;
}

// A copy of population with its subtree through the binary form (deleted
// with it) and the first node of class Node below the copy (null, with a
// failure, when there is none).
template <class Node>
struct CarriedPopulation {
    std::unique_ptr<FPopulationNode, void (*)(FPopulationNode*)> copy{nullptr, [](FPopulationNode* p) {
                                                                          FAnalysisNode::DiscardDetached(p);
                                                                      }};
    Node* node = nullptr;
};
template <class Node>
CarriedPopulation<Node> ThroughStream(FPopulationNode* population, FSample* sample, FWorkspace& workspace)
{
    CarriedPopulation<Node> out;
    out.copy.reset(stattree::ThroughStream(population, sample, &workspace));
    for (FAnalysisNode* child = out.copy->Child(); child != nullptr && out.node == nullptr; child = child->Next())
        out.node = dynamic_cast<Node*>(child);
    EXPECT_NE(out.node, nullptr);
    return out;
}

}  // namespace fitnode
