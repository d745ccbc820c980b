#pragma once
// A concrete outline row for the tree-node tests, and helpers to build small
// trees and name what a walk returns.
#include "Platform/Framework/LHandleStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"
#include "Tests/Support/TestHelpers.h"

#include <functional>
#include <string>

namespace treenodetest {

// Node kinds the test rows take.
constexpr UInt32 kSample = 2;
constexpr UInt32 kPopulation = 3;
constexpr UInt32 kGraph = 4;
constexpr UInt32 kStatistic = 5;
constexpr UInt32 kGroup = 8;

class TestRow : public TwistListNode {
public:
    TestRow(UInt32 type, const char* name) : TwistListNode(nullptr, 1, type, SString(name)) {}
    explicit TestRow(TestRow* source) : TwistListNode(source) {}
    explicit TestRow(SCommonStreamIO& stream) : TwistListNode(stream, 0, nullptr) {}
    ~TestRow() override
    {
        if (deleted != nullptr) *deleted = true;
    }

    STreeNode* CopyNode() override { return new TestRow(this); }
    TwistListNode* DeepDup(FGateOwner*, TwistListNode*, bool) override { return nullptr; }
    TwistListNode* DupSelf(FGateOwner*) override { return new TestRow(this); }
    void Open() override { ++opened; }
    bool OpenSeparate() override
    {
        ++openedSeparately;
        return true;
    }
    bool Open(TwistListNode*) override
    {
        ++openedChildren;
        return true;
    }
    void Recalculate(bool) override {}
    void RecalculateSelf(bool) override {}
    void InvalidateData(bool) override {}
    TwistListNode* MakeNewNode(SCommonStreamIO& stream, TwistListNode*, const FAnalysisReadContext&) override
    {
        return new TestRow(stream);
    }
    void ExecuteTask(TaskInput&, TaskOutput&) override
    {
        if (task) task();
    }
    SInt32 SampleLoaded(TaskInput&) override { return kTaskNeedsNoEvents; }

    bool* deleted = nullptr;
    std::function<void()> task;
    int opened = 0;
    int openedSeparately = 0;
    int openedChildren = 0;
};

// Appends a new row as the last child of parent (no sorting).
inline TestRow* Add(STreeNode* parent, UInt32 type, const char* name)
{
    auto* row = new TestRow(type, name);
    if (parent != nullptr) parent->InsertChild(static_cast<STreeNode*>(row));
    return row;
}

// A copy standing for master, as node lists make them.
inline TestRow* CopyOf(TestRow* master)
{
    auto* copy = new TestRow(master);
    copy->SetAlias(master);
    return copy;
}

inline std::string Name(const STreeNode* node)
{
    const SString& name = static_cast<const TwistListNode*>(node)->OwnName();
    return std::string(name.Data(), static_cast<size_t>(name.Length()));
}

}  // namespace treenodetest
