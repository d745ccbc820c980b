#pragma once
// The stored forms of a graph node's subclass as tests compare them: the
// subclass's own part of the binary record (what follows the graph node's
// part) and an element's text.
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace graphnoderec {

// Both parts are written at version when one is given.
inline gatekinds::Bytes OwnRecord(FGraphNode& node, std::optional<SInt32> version = std::nullopt)
{
    SStringArray whole, base;
    gatekinds::MemoryStream all, graph;
    if (version) {
        all.SetVersion(*version);
        graph.SetVersion(*version);
    }
    all.SetGSCompression(&whole);
    graph.SetGSCompression(&base);
    node.WriteSelf(all);
    node.FGraphNode::WriteSelf(graph);
    const gatekinds::Bytes a = gatekinds::Contents(all), b = gatekinds::Contents(graph);
    EXPECT_GE(a.size(), b.size());
    return gatekinds::Bytes(a.begin() + std::ptrdiff_t(b.size()), a.end());
}

inline std::string XMLText(SXMLElement* e)
{
    SString out;
    e->StreamTo(out);
    return std::string(out.Data(), size_t(out.Length()));
}

}  // namespace graphnoderec
