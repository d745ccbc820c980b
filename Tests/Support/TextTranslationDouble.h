#pragma once
// The application's side of text boxes, for a test that swaps it in
// (ScopedService<ObTextTranslationService>). A translation is the text
// between `before` and `after`, and with `pending` a queued one answers that
// tasks are pending; statistics are known by their drag token; analysis
// nodes are broadcasters (NodeOf); sample rewrites mark the text with what
// was asked ("replaced:", "batch:", "remapped:"); every call is recorded.
// Opening an editor window goes through `openEditor`: a test that did not
// set it expects none, and a box that asks fails the test.
#include "SClass/ObjectDrawing/ObTextBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class LBroadcaster;

class TextTranslationDouble : public IObTextTranslation {
public:
    UInt8 Translate(ObTextBox&, const char* text, SInt32 length, Mode mode, SString& out) override
    {
        ++calls;
        lastMode = mode;
        out.Assign(before.c_str());
        out.Append(text, length);
        out.Append(after.c_str());
        return mode == kQueueTasks && pending ? 2 : 0;
    }
    bool StatisticLayoutText(const DragInfoRec& record, SString& out) override
    {
        const auto known = statistics.find(record.fNode);
        if (known == statistics.end()) return false;
        out.Assign(known->second.c_str());
        return true;
    }
    void DependentNodes(ObTextBox&, const char*, SInt32, std::vector<ObTextDependency>& out) override
    {
        for (LBroadcaster* b : nodes) out.push_back(ObTextDependency{NodeOf(b), b});
    }
    bool IsExecuting(ObTextBox&) override { return executing; }
    bool RewriteSamples(ObTextBox&, const char* text, SInt32 length, SampleRewrite how, FWorkspace* workspace,
                        SampleIDTArray* oldIDs, SampleIDTArray* newIDs, SString& out) override
    {
        rewrites.push_back(how);
        lastWorkspace = workspace;
        lastIDs = {oldIDs, newIDs};
        static const char* const kMarks[] = {"replaced:", "batch:", "remapped:"};
        out.Assign(kMarks[how]);
        out.Append(text, length);
        return how != kRecordBatchSample || rewriteAll;
    }
    void AddReferencedSamples(ObTextBox&, const char*, SInt32, SampleIDTArray& ids) override { lastIDs = {&ids, &ids}; }
    void StatisticDropEnded(const DragInfoRec& record) override { droppedStatistics.push_back(record.fNode); }
    IObTextEditor* OpenEditor(ObTextBox& box, FWorkspace* workspace) override
    {
        opened.push_back(&box);
        openedFor = workspace;
        if (!openEditor) {
            ADD_FAILURE() << "TextTranslationDouble: an editor window was opened unexpectedly";
            return nullptr;
        }
        return openEditor(box);
    }
    bool DrawForJob(ObTextBox&, MultiTaskProcessor*, const Rect&, PicList* list, SInt16, const RGBColor*,
                    const RGBColor*) override
    {
        jobList = list;
        return drawsForJobs;
    }
    static FAnalysisNode* NodeOf(LBroadcaster* b) { return reinterpret_cast<FAnalysisNode*>(b); }

    // What it answers.
    std::string before, after;
    bool pending = false;
    std::map<UInt32, std::string> statistics;   // layout text by drag token
    std::vector<LBroadcaster*> nodes;
    bool executing = false;
    bool rewriteAll = true;
    bool drawsForJobs = false;
    std::function<IObTextEditor*(ObTextBox&)> openEditor;   // the editor a box gets; null when unset

    // What it was asked.
    int calls = 0;
    Mode lastMode = kComputeNow;
    std::vector<SampleRewrite> rewrites;
    FWorkspace* lastWorkspace = nullptr;
    std::pair<SampleIDTArray*, SampleIDTArray*> lastIDs{nullptr, nullptr};
    std::vector<UInt32> droppedStatistics;
    std::vector<ObTextBox*> opened;
    FWorkspace* openedFor = nullptr;
    PicList* jobList = nullptr;
};
