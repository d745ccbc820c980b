#pragma once
// Fixture builders of layout item tests: a workspace of samples that hold the
// same population tree (events in memory), a layout view that says whether
// it is batchable and iterating, a layout editor whose batch answers a chosen
// iteration sample, and a chart item whose layer pictures are small recorded
// pictures of the layers that have a current node.
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Tests/Support/AnalysisServiceDoubles.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace layoutitems {

// A layout view whose batch state a test sets.
class ItemTestView : public FLayoutView {
public:
    using FLayoutView::FLayoutView;
    ~ItemTestView() override { DeleteAllDrawObjects(); }
    bool IsBatchable() override { return batchable; }
    bool IsIterating() override { return iterating; }
    bool GetForcePlaceholders() override { return forcePlaceholders; }
    bool batchable = false;
    bool iterating = false;
    bool forcePlaceholders = false;
};

// A layout editor whose batch shows iterationSample for every layer that is
// not a control layer while set; otherwise each layer's own living sample.
class ItemTestEditor : public FLayoutEditor {
public:
    using FLayoutEditor::FLayoutEditor;
    SInt32 GetBatchSamples(SampleIDT& id, bool useSample, SString& /*path*/, SStringArray& /*parameters*/,
                           SampleArray& out, SInt32 /*index*/) override
    {
        ++batchQuestions;
        out.Clear();
        FSample* own = GetWorkspace()->FindSampleByID(id);
        FSample* answer = iterationSample != nullptr && !useSample ? iterationSample
                          : own != nullptr && !own->WasDeleted() ? own
                                                                  : nullptr;
        if (answer != nullptr)
            out[0] = answer;
        return out.GetCount();
    }
    void ForcePlaceHolders(bool force) override
    {
        forced = force;
        FLayoutEditor::ForcePlaceHolders(force);
    }
    // New dependents for the item, placed where a new object would go.
    FLegendItem* CreateOverlayLegend(FChartItem* item) override
    {
        auto* legend = new FLegendItem(item->GetDrawView());
        legend->SetParentItem(item);
        return legend;
    }
    FAnnotationItem* CreateAnnotationItem(FChartItem* item) override
    {
        auto* annotation = new FAnnotationItem(item->GetDrawView());
        annotation->SetParentItem(item);
        return annotation;
    }
    FLEItemStatTable* CreateStatTableItem(FChartItem* item) override
    {
        auto* table = new FLEItemStatTable(nullptr, item->GetDrawView(), Point{0, 0});
        table->SetParentItem(item);
        return table;
    }
    FSample* iterationSample = nullptr;
    SInt32 batchQuestions = 0;
    bool forced = false;
};

// The graph item's picture request, and one recorded picture per layer that
// has a current node (layer 0: the first that has one).
class ItemTestChart : public FChartItem {
public:
    ItemTestChart(SLayoutView* view, FWorkspace* workspace, UInt32 graphType) : FChartItem(view)
    {
        Init();
        SetWorkspace(workspace);
        fGraphSpec->SetType(graphType);
        fGraphSpec->SetXAxisName(SString("FL1-H"));
        fGraphSpec->SetYAxisName(SString("FL1-H"));
        Rect r{10, 10, 110, 160};
        ObDraw::SetBounds(r);
    }
    PicItem* LayerPic(SInt32 layer, Rect& r, LayoutMultiLayerProcessor* /*processor*/) override
    {
        askedLayers.push_back(layer);
        FGraphNode* node = nullptr;
        for (SInt32 i = layer > 0 ? layer : 1; i <= (layer > 0 ? layer : GetLegendCount()) && node == nullptr; ++i)
            node = CurrentGraphNode(i);
        if (node == nullptr)
            return nullptr;
        r = Rect{0, 0, 50, 80};
        auto* pic = new Pic("layer");
        pic->OpenPicture(r);
        sPicGraph.FrameRect(&r);
        pic->Close();
        return pic;
    }
    void RequestContents() override
    {
        ++requests;
        InvalidatePicture();
        SetValidityByte(kObContentComputing);
        TaskInput input;
        input.code = kLayoutPictureTask;
        NewTask(kLayoutPictureTaskType, kLayoutPictureTaskPriority, this, input, kThisScheduler, 1);
    }
    bool GetLegendInfo(SInt32, SString&, UInt8&) override { return false; }

    std::vector<SInt32> askedLayers;
    SInt32 requests = 0;
};

// One sample of the workspace: events in memory and the tree
//   S, S/A (events 0..59), S/A/B (20..59), S/C (50..69).
struct ItemTestSample {
    stattree::MemorySample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* a = nullptr;
    FPopulationNode* b = nullptr;
    FPopulationNode* c = nullptr;
};

inline std::string ItemTestText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

inline std::string ItemTestPath(FAnalysisNode* node)
{
    SString path;
    node->PopulationPath(path);
    return ItemTestText(path);
}

// A layer of node's population with the node's sample, in the given colour.
inline LegendSpec* ItemTestLayer(FAnalysisNode* node, RGBColor line = RGBColor{0, 0, 0}, UInt32 flags = 0)
{
    auto* layer = new LegendSpec;
    layer->name = SString(ItemTestPath(node).c_str());
    layer->sample = node->ParentSample()->GetSampleID();
    layer->lineColor = line;
    layer->flags = flags;
    return layer;
}

// A workspace with samples, a layout view and its (test) editor.
class ItemTestWorkspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        editor = new ItemTestEditor(nullptr, &workspace);
        workspace.SetLayoutEditor(editor);
        view = std::make_unique<ItemTestView>();
        editor->SetLayoutView(view.get());
    }
    void TearDown() override
    {
        view.reset();
        workspace.SetLayoutEditor(nullptr);
        delete editor;
    }
    // A sample named name with the tree above (without "C" when withC is false).
    ItemTestSample& AddSample(const char* name, bool withC = true)
    {
        ItemTestSample s;
        s.sample = new stattree::MemorySample(&workspace);
        s.sample->GetInfo().name.Assign(name);
        FGateMgr* gates = sampletest::LoadEventsAndGates(*s.sample, stattree::kEvents);
        s.sample->AddParameter(new GParameter(SString("FL1-H"), SString(), s.sample), false);
        s.root = new FSampleNode(s.sample, SString(name), &workspace);
        workspace.GetSampleMgr()->Add(s.sample);
        s.a = stattree::AddEventPopulation(s.root, gates, s.root, "A", 0, 59);
        s.b = stattree::AddEventPopulation(s.root, gates, s.a, "B", 20, 59);
        if (withC)
            s.c = stattree::AddEventPopulation(s.root, gates, s.root, "C", 50, 69);
        samples.push_back(s);
        return samples.back();
    }
    // A chart item on the view (the view deletes it).
    ItemTestChart* AddChart(std::vector<LegendSpec*> layers, UInt32 graphType = 5521)
    {
        auto* item = new ItemTestChart(view.get(), &workspace, graphType);
        for (LegendSpec* layer : layers)
            item->AddLayer(layer);
        if (!layers.empty())
            item->SetSampleID(layers.front()->sample);
        view->AddDrawObject(item);
        return item;
    }

    TaskManager manager;
    FWorkspace workspace;
    ItemTestEditor* editor = nullptr;
    std::unique_ptr<ItemTestView> view;
    std::deque<ItemTestSample> samples;
};

}  // namespace layoutitems
