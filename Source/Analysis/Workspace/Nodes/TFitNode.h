#pragma once
// TFitNode: what the analysis nodes that study one population in a window
// of their own (cell cycle, proliferation, kinetics, comparison) do alike:
// made under a population and found there again by name, their own record
// read after the graph node's part, the alias they work through and their
// window (index 1), reached through the windows' service
// (Source/Analysis/Workspace/Nodes/UFitNodeWindows.h). Node is the subclass;
// Base is FGraphNode or a graph node that holds what a family keeps.
#include "SClass/Strings/SString.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"

// A node over one X parameter when its sample's parameters change: it goes
// when x is gone (true: deleted) and is computed again when x is among the
// changed ones.
inline bool FitNodeParametersChanged(FGraphNode& node, GParameter* x, GParameter** changed, SInt16 count)
{
    if (x == nullptr) {
        node.Delete();
        return true;
    }
    for (SInt16 i = 0; i < count; ++i)
        if (changed != nullptr && changed[i] == x) {
            node.InvalidateData(false);
            break;
        }
    return false;
}

template <class Node, class Base = FGraphNode>
class TFitNode : public Base {
public:
    // The workspace's command on population: the first child with that name
    // opens when it is a node of this kind; else a new node is inserted,
    // prepared (its default parameter, the outline) and opened. Names
    // compare ignoring case when ignoreCase, as the outline's search does.
    template <class Prepare>
    static Node* OpenUnder(FPopulationNode* population, const char* name, bool ignoreCase, Prepare prepare)
    {
        if (population == nullptr) return nullptr;
        const SString wanted(name);
        for (FAnalysisNode* child = population->Child(); child != nullptr; child = child->Next()) {
            SString held;
            child->GetName(held);
            if (ignoreCase ? !child->IsNameEquivalent(wanted) : !held.IsEqual(wanted)) continue;
            if (auto* existing = dynamic_cast<Node*>(child)) {
                existing->Open();
                return existing;
            }
            break;
        }
        auto* node = new Node(population);
        population->InsertChild(node, false);
        prepare(node);
        // The outline's picture grows by the new row, or its last row is cut off.
        if (IAnalysisHost* host = population->GetHost()) host->AdjustPaneImage(false);
        node->Open();
        return node;
    }

protected:
    // An empty node for the XML reader.
    explicit TFitNode(UInt32 type) : Base(type) {}
    // A new node named name under population (under none when null).
    TFitNode(const char* name, UInt32 type, FPopulationNode* population)
        : Base(SString(name), population != nullptr ? population->GetIndent() + 1 : 0, type,
               population != nullptr ? population->GetWorkspace() : nullptr)
    {
    }
    // The outline and graph part of a stored node.
    TFitNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace) : Base(stream, type, workspace) {}
    // The graph part of a copy.
    explicit TFitNode(FGraphNode* other) : Base(other) {}

    // Reads the node's own record with read; a read that throws first lets
    // release free what it had made, so that the half-read node leaks nothing.
    template <class Read, class Release>
    void ReadOwnRecord(Read read, Release release)
    {
        try {
            read();
        } catch (...) {
            release();
            throw;
        }
    }

    Node& Self() { return static_cast<Node&>(*this); }

    // The node this one was copied from, else itself.
    Node* AliasNode() const
    {
        auto* master = dynamic_cast<Node*>(this->fAlias);
        return master != nullptr ? master : const_cast<Node*>(static_cast<const Node*>(this));
    }

    // The node's own window, through the windows' service: opening or
    // raising it, whether it is open, telling it news.
    bool OpenOwnWindow(Rect* bounds) { return FitNodeWindows::Get().Open(Self(), bounds); }
    bool HasOwnWindow() { return FitNodeWindows::Get().HasWindow(Self()); }
    void TellWindow(FitWindowNews news) { FitNodeWindows::Get().Tell(Self(), news); }

};
