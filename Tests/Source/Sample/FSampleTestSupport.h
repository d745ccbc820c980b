/*
 * Supplies doubles that note the calls they receive in public vectors and counters, which tests
 * read and clear directly. SampleFixture ties them to one sample on the heap: the header and
 * listener are attached to the sample and the layout editor to its workspace, so a test can change
 * the sample and see who was told. Until MakeNode is called the fixture deletes the sample itself;
 * afterwards the node does.
 */
#pragma once
// A sample with a keyword store, a node that records what it is told, a
// listener that records broadcasts, and a workspace whose preferences a test
// can set.
#include "Platform/Framework/LListener.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/TestHelpers.h"

#include <memory>
#include <string>
#include <vector>

namespace sampletest {

// The overrides do not call the base class, so its own reaction to these calls does not take
// place.
class RecordingNode : public FSampleNode {
public:
    RecordingNode(FSample* sample, const char* name) : FSampleNode(sample, SString(name), nullptr) {}
    void NewParmInvalidateData(bool, GParameter** parameters, SInt16 count) override
    {
        // Keeps just the first parameter of the list: a call with three records parameters[0], and
        // a count of 0 or a null list records null. The pointers are not owned.
        invalidations.push_back(count > 0 && parameters ? parameters[0] : nullptr);
    }
    void UpdateDimensionMenu() override { ++menuUpdates; }
    std::vector<GParameter*> invalidations;   // null: "all parameters"
    int menuUpdates = 0;
};

class RecordingListener : public LListener {
public:
    void ListenToMessage(MessageT message, void* param) override
    {
        messages.push_back(message);
        // The parameter is cast for this message alone, since other messages may carry something
        // else. Keywords can therefore be fewer than messages, and their indexes need not match.
        if (message == kSampleChangedMessage)
            keywords.push_back(Str(static_cast<SampleChangeMessage*>(param)->keyword));
    }
    std::vector<MessageT> messages;
    std::vector<std::string> keywords;
};

class RecordingLayoutEditor : public FLayoutEditor {
public:
    void StatisticChanged(FAnalysisNode*) override { ++statisticChanges; }
    void CompensationChanged(FSample*) override { ++compensationChanges; }
    int statisticChanges = 0, compensationChanges = 0;
};

// The sample is owned by its node when one is made (the node deletes it).
struct SampleFixture {
    // Must stay ahead of the sample: members are initialized in this order, and the sample's
    // initializer uses the workspace.
    std::unique_ptr<FWorkspace> workspace = std::make_unique<FWorkspace>();
    FSample* sample = new FSample(workspace.get());
    // Handed to the sample in the constructor and released by it, so the fixture does not delete
    // it.
    FFCSHeader* header = new FFCSHeader;
    std::unique_ptr<RecordingNode> node;
    RecordingListener listener;
    RecordingLayoutEditor editor;

    SampleFixture()
    {
        sample->SetFCSHeader(header);
        sample->AddListener(&listener);
        workspace->SetLayoutEditor(&editor);
    }
    ~SampleFixture()
    {
        // With a node, deleting the sample here as well would free it twice.
        if (node) {
            // The node deletes itself alone: what a test put under it goes first.
            FAnalysisNode::DiscardDetached(node->Child(short(0)));
            // Clears the link to the child just discarded, so the node does not keep a dangling
            // pointer when it is destroyed.
            node->SetChild(nullptr);
            node.reset();
        } else
            delete sample;
    }
    void MakeNode(const char* name = "Specimen_001") { node = std::make_unique<RecordingNode>(sample, name); }
    PreferencesRecord* Prefs(UInt32 id) { return workspace->WorkspacePreferences()->SetPreferenceSource(id); }
    void Key(const char* key, const char* value) { header->SetKeywordValue(SString(key), SString(value)); }
    std::string Value(const char* key, bool raw = false)
    {
        SString v;
        sample->GetKeywordValue(SString(key), v, raw);
        return Str(v);
    }
    GParameter* Add(const char* name, const char* stain = "", UInt8 kind = kParmMeasured)
    {
        auto* p = new GParameter(SString(name), SString(stain), sample);
        // The kind is set before the parameter is added, so the sample sees the final kind. The
        // sample owns the returned pointer.
        p->SetKind(kind);
        sample->AddParameter(p, false);
        return p;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        // Follows the list order, so a test can compare order as well as content.
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) out.push_back(Str(sample->GetParmNoLoad(i)->Name()));
        return out;
    }
};

}  // namespace sampletest
