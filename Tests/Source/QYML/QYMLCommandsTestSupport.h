#pragma once
// A sample of 100 events with keywords and an analysis tree
//   S (sample node) / A (events 0..59) / B (events 20..99 of A)
// and a task manager, for translating QYML texts against real nodes.
#include "Platform/Framework/LArray.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace qymltest {

// A sample whose events are in memory without a file behind them.
class LoadedSample : public FSample {
public:
    explicit LoadedSample(FWorkspace* workspace) : FSample(workspace) {}
    bool DataLoaded() const override { return true; }
    SInt16 Reload(bool) override { return 0; }
};

// The translation of a text in one go; state and all-resolved answer kept.
struct Translation {
    std::string text;        // the final text, or the current text with "?" placeholders
    UInt8 state = 1;
    bool allResolved = false;
};

// Breaks text, gives every piece sample, parses in mode.
inline Translation Translate(QYML& translator, const char* text, FSample* sample, QYMLMode mode)
{
    translator.SetUniversalSample(sample);
    char* broken = nullptr;
    LArray* pieces = nullptr;
    translator.BreakText(text, SInt32(std::string(text).size()), broken, pieces);
    Translation t;
    translator.ParseText(mode, 1000, &t.allResolved);
    char* out = nullptr;
    SInt32 length = 0;
    t.state = translator.GetParsedText(out, length);
    if (t.state == QYML::kParsedComplete) {
        t.text.assign(out, size_t(length));
    } else {
        char* current = nullptr;
        translator.GetCurrentText(current, "?");
        t.text = current;
        DisposePtr(current);
    }
    return t;
}

class QYMLTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        sample = new LoadedSample(&workspace);
        sample->SetNRows(100);
        sample->SetSampleID(0, 1, 4);
        header = new FFCSHeader;
        sample->SetFCSHeader(header);
        sample->MakeGateMgr();
        gates = sample->GetGateMgr();
        gates->SetNewRowCount(100);
        gates->Load();
        root = new FSampleNode(sample, SString("S"), &workspace);
        a = Add(root, "A", 0, 59);
        b = Add(a, "B", 20, 99);
    }
    void TearDown() override
    {
        if (root != nullptr) root->Delete();
    }

    FPopulationNode* Add(FAnalysisNode* parent, const char* name, SInt32 first, SInt32 last,
                         FPopulationNode* node = nullptr)
    {
        FEventNumberGate* gate = gates->MakeEventGate();
        gate->SetGateBounds(first, last);
        if (node == nullptr) node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
        root->AddPopulationNode(node, parent);
        gate->SetPopulation(node);
        return node;
    }
    void Key(const char* name, const char* value) { header->SetKeywordValue(SString(name), SString(value)); }
    std::string Run(const char* text, QYMLMode mode = kQYMLComputeNow)
    {
        QYML translator;
        return Translate(translator, text, sample, mode).text;
    }

    TaskManager manager;
    FWorkspace workspace;
    LoadedSample* sample = nullptr;
    FFCSHeader* header = nullptr;
    FGateMgr* gates = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* a = nullptr;
    FPopulationNode* b = nullptr;
};

}  // namespace qymltest
