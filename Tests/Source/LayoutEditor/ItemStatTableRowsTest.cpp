// The rows of a graph's statistic table: one per population under the
// layer's node whose polygon gate shows on the graph.
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"

#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/ObjectDrawing/UPolygonGateService.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Tests/Source/LayoutEditor/ChartItemDouble.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A polygon gate over two named axes.
class AxesPolygonGate : public FPolygonGate {
public:
    AxesPolygonGate(const char* x, const char* y)
    {
        fOutline = std::make_unique<ObPolygon>();
        fOutline->SetXAxisName(SString(x));
        fOutline->SetYAxisName(SString(y));
        // The two objects point at each other: the gate owns the outline through fOutline, and the
        // outline gets a plain pointer back to the gate.
        fOutline->SetGate(this);
    }
    ObPolygon* GetPolygon() override { return fOutline.get(); }

private:
    std::unique_ptr<ObPolygon> fOutline;
};

class ItemStatTableRows : public stattree::StatTree {
protected:
    void SetUp() override
    {
        StatTree::SetUp();
        mGateService.xAxis = "FL1-H";
        mGateService.yAxis = "FL2-H";
        // Install hands back the service that was in place, and TearDown needs it to undo the
        // swap. The axes are set first, so the double is complete once it can be reached.
        mOldGates = PolygonGateService::Install(&mGateService);
    }
    void TearDown() override
    {
        // The double is a member of the fixture and dies with it, so the earlier service goes back
        // in before the base class takes its tree down.
        PolygonGateService::Install(mOldGates);
        StatTree::TearDown();
    }
    FPopulationNode* AddPolygonPopulation(FAnalysisNode* parent, const char* name, const char* x, const char* y)
    {
        auto* gate = new AxesPolygonGate(x, y);
        gates->AddGate(gate);
        // The population names its gate by bit, so the gate is added to the manager before the bit
        // is read. AddPopulationNode is the separate step that puts the node under its parent, and
        // SetPopulation gives the gate its way back.
        FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
        root->AddPopulationNode(node, parent);
        gate->SetPopulation(node);
        return node;
    }
    static std::vector<std::string> RowPaths(FLEItemStatTable& table)
    {
        std::vector<std::string> out;
        for (SInt32 i = 0; i < table.CountRows(); ++i)
            out.push_back(Str(table.RowAt(i)->path));
        return out;
    }
    static std::string PathOf(FAnalysisNode* node)
    {
        SString path;
        node->PopulationPath(path);
        return Str(path);
    }

    PolygonGateDouble mGateService;
    IPolygonGateService* mOldGates = nullptr;
    DependentsTestView mView;
};

}  // namespace

TEST_F(ItemStatTableRows, PolygonsShownOnTheGraphGiveTheRows)
{
    // Under A: B (an event range), then polygons on the graph's axes, on
    // them swapped, and on others.
    FPopulationNode* onAxes = AddPolygonPopulation(a, "Lymph", "FL1-H", "FL2-H");
    FPopulationNode* swapped = AddPolygonPopulation(a, "Mono", "FL2-H", "FL1-H");
    AddPolygonPopulation(a, "Scatter", "SSC-H", "FSC-H");
    FPopulationNode* underC = AddPolygonPopulation(c, "Gran", "FL1-H", "FL2-H");
    GraphSpec spec;
    // RowPaths and PathOf would also agree on empty strings, so a real path is required before the
    // comparisons below mean anything.
    ASSERT_FALSE(PathOf(onAxes).empty());

    ChartItemDouble item(&mView);
    item.spec = &spec;
    // The order matters: a is the last layer, so it alone gives the rows until layer gates are
    // switched on.
    item.layerNodes = {c, a};
    item.layerCount = 2;
    FLEItemStatTable table(nullptr, &mView, P(0, 0));
    item.Hold(nullptr, nullptr, &table);

    table.Recreate();
    EXPECT_EQ(RowPaths(table), (std::vector<std::string>{PathOf(onAxes), PathOf(swapped)})) << "the last layer";
    for (SInt32 i = 0; i < table.CountRows(); ++i) {
        EXPECT_EQ(table.RowAt(i)->sample.sampleID, sample->GetSampleID().sampleID);
        EXPECT_FALSE(table.RowAt(i)->control);
    }
    table.SetShowLayerGates(true);
    table.Recreate();
    // Layer c now comes first and gives Gran, then a gives Lymph and Mono. Scatter stays out in
    // both passes, since its axes are SSC-H and FSC-H.
    EXPECT_EQ(RowPaths(table), (std::vector<std::string>{PathOf(underC), PathOf(onAxes), PathOf(swapped)}))
        << "every layer, in order";
    item.Hold(nullptr, nullptr, nullptr);
}
