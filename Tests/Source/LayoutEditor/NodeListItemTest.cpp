// A layout item's layers name their populations by path and sample identity:
// they find their nodes again in the workspace and in the sample of the
// current iteration, re-bind to it on a batch page, and keep, remap and
// record the identities they refer to.
#include "Tests/Source/LayoutEditor/LayoutItemTestSupport.h"

#include "SClass/FilesAndStreams/SHandleStream.h"
#include "Source/Analysis/Groups/FGroup.h"

#include <gtest/gtest.h>

namespace {

using layoutitems::ItemTestLayer;
using layoutitems::ItemTestPath;
using layoutitems::ItemTestText;

// The chart helper, view, editor and workspace come from the base. The two samples added here
// share the paths of A and B, so a test can tell a match by sample identity from a match by path
// alone, and only s1 has C, so s2 also serves as a sample where a path is missing.
class NodeListItemTest : public layoutitems::ItemTestWorkspace {
protected:
    void SetUp() override
    {
        ItemTestWorkspace::SetUp();
        s1 = &AddSample("one");
        s2 = &AddSample("two", false);  // no population C
    }
    // Neither pointer is owned here; both refer to what AddSample returned and are null until
    // SetUp has run.
    layoutitems::ItemTestSample* s1 = nullptr;
    layoutitems::ItemTestSample* s2 = nullptr;
};

// Layer numbers start at one, and the item's own sample is that of its first layer. With s2 named
// first, a search that ignored the identity and took the first sample having the path would show
// up.
TEST_F(NodeListItemTest, LayersFindTheirNodesBySampleAndPath)
{
    // The same path in two samples: the layer's identity chooses.
    auto* item = AddChart({ItemTestLayer(s2->b), ItemTestLayer(s1->a)});
    EXPECT_EQ(item->OriginalGraphNode(1), s2->b);
    EXPECT_EQ(item->OriginalGraphNode(0), s2->b) << "layer 0 means layer 1";
    EXPECT_EQ(item->OriginalGraphNode(2), s1->a);
    // There are two layers, so 3 is past the end and gives null instead of the nearest layer.
    EXPECT_EQ(item->OriginalGraphNode(3), nullptr);
    // No iteration sample is set, so the current node is the original one.
    EXPECT_EQ(item->CurrentGraphNode(1), s2->b);
    EXPECT_EQ(item->CurrentGraphNode(2), s1->a);
    EXPECT_EQ(item->OriginalSample(), s2->sample);
    EXPECT_TRUE(item->IsOverlay());
    EXPECT_FALSE(item->IsHomosampular()) << "layers of two samples";
}

TEST_F(NodeListItemTest, AMissingPathOrSampleFindsNothing)
{
    // The two layers each break one half of the lookup: gone keeps the valid identity of s1 with
    // an unknown path, while stranger keeps a valid path with an unknown identity. Neither half is
    // enough by itself.
    LegendSpec* gone = ItemTestLayer(s1->a);
    gone->name = SString("A/nowhere");
    LegendSpec* stranger = ItemTestLayer(s1->a);
    stranger->sample.sampleID = 999;
    auto* item = AddChart({gone, stranger});
    EXPECT_EQ(item->OriginalGraphNode(1), nullptr);
    EXPECT_EQ(item->CurrentGraphNode(1), nullptr);
    EXPECT_EQ(item->CurrentGraphNode(2), nullptr);
    EXPECT_EQ(AddChart({})->OriginalGraphNode(1), nullptr) << "an item without layers";
}

TEST_F(NodeListItemTest, ABatchableViewFallsBackToThePathAlone)
{
    LegendSpec* layer = ItemTestLayer(s2->b);
    layer->sample.sampleID = 999;  // its sample left the workspace
    auto* item = AddChart({layer});
    EXPECT_EQ(item->OriginalGraphNode(1), nullptr) << "not batchable";
    // Both view flags are read at lookup time, so the same item gives another answer without being
    // rebuilt.
    view->batchable = true;
    view->iterating = true;
    FGraphNode* found = item->OriginalGraphNode(1);
    ASSERT_NE(found, nullptr);
    // The paths are compared, not the pointers, because B exists in both samples and the fallback
    // may pick either.
    EXPECT_EQ(ItemTestPath(found), ItemTestPath(s2->b));
    EXPECT_EQ(item->GetLayer(1)->sample.sampleID, 999u) << "an iterating view keeps the identity";
    // Outside an iteration the fallback also writes: the identity of the sample it found replaces
    // 999 in the layer, so later lookups match by identity again.
    view->iterating = false;
    found = item->OriginalGraphNode(1);
    EXPECT_EQ(item->GetLayer(1)->sample.sampleID, found->ParentSample()->GetSampleID().sampleID);
}

TEST_F(NodeListItemTest, LayersFollowTheIterationSampleExceptControls)
{
    auto* item = AddChart({ItemTestLayer(s1->b), ItemTestLayer(s1->a, {}, kLayerControlFlag)});
    // Layer 1 moves to the B of s2, while the control layer stays with s1. The item then spans two
    // samples, which is why it is not homosampular below.
    editor->iterationSample = s2->sample;
    EXPECT_EQ(item->CurrentGraphNode(1), s2->b);
    EXPECT_EQ(item->CurrentGraphNode(2), s1->a) << "a control layer keeps its sample";
    EXPECT_FALSE(item->IsHomosampular());

    // Found samples are kept until the cache is cleared.
    editor->iterationSample = s1->sample;
    // The iteration sample is s1 again, yet the answer is still the B of s2. Code that changes the
    // iteration sample has to clear the cache before it asks for nodes.
    EXPECT_EQ(item->CurrentGraphNode(1), s2->b);
    item->ClearSampleListCache();
    EXPECT_EQ(item->CurrentGraphNode(1), s1->b);
}

TEST_F(NodeListItemTest, ReplaceSampleRebindsTheItemToTheIteration)
{
    auto* item = AddChart({ItemTestLayer(s1->b), ItemTestLayer(s1->c)});
    editor->iterationSample = s2->sample;
    // False means the item stays on the page. One layer found in the new sample is enough: B
    // exists in s2 although C does not.
    EXPECT_FALSE(item->ReplaceSample());
    const SampleIDT two = s2->sample->GetSampleID();
    EXPECT_EQ(item->GetSampleID().sampleID, two.sampleID);
    EXPECT_EQ(item->GetLayer(1)->sample.sampleID, two.sampleID);
    EXPECT_EQ(item->GetLayer(2)->sample.sampleID, 0u) << "C does not exist in the iteration sample";
    // The depth is taken over from the node that the first layer now names.
    EXPECT_EQ(item->GetDepth(), s2->b->Depth());

    // An item whose population is absent from the page's sample leaves the page.
    auto* orphan = AddChart({ItemTestLayer(s1->c)});
    // The iteration sample is still s2, which has no C, so no layer can be bound and the answer is
    // true.
    EXPECT_TRUE(orphan->ReplaceSample());
}

// A single graph takes sample, path and depth from the dropped node. An overlay takes the sample
// alone, since giving several layers the path of one node would make them all show the same
// population.
TEST_F(NodeListItemTest, ADroppedNodeRebindsNamesOnlyOfASingleGraph)
{
    struct Case {
        const char* what;
        bool overlay;
    } cases[] = {{"single graph", false}, {"overlay", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LegendSpec*> layers{ItemTestLayer(s1->a)};
        if (c.overlay)
            layers.push_back(ItemTestLayer(s1->c));
        auto* item = AddChart(layers);
        // Seven is a marker: it survives in the overlay and is overwritten in the single graph.
        item->SetDepth(7);
        EXPECT_FALSE(item->ReplaceSampleAndNode(s2->b));
        const UInt32 two = s2->sample->GetSampleID().sampleID;
        EXPECT_EQ(item->GetSampleID().sampleID, two);
        EXPECT_EQ(item->GetLayer(1)->sample.sampleID, two);
        EXPECT_EQ(ItemTestText(item->GetLayer(1)->name), c.overlay ? ItemTestPath(s1->a) : ItemTestPath(s2->b));
        EXPECT_EQ(item->GetDepth(), c.overlay ? 7 : s2->b->Depth());
        if (c.overlay) {
            EXPECT_EQ(item->GetLayer(2)->sample.sampleID, two) << "it had the item's sample";
        }
    }
}

TEST_F(NodeListItemTest, ReferencedSamplesAreListedOnceAndNeverZero)
{
    LegendSpec* empty = ItemTestLayer(s1->a);
    empty->sample.Clear();
    auto* item = AddChart({ItemTestLayer(s1->a), ItemTestLayer(s2->a), ItemTestLayer(s1->b), empty});
    SampleIDTArray list;
    // The list already holds s2, so the call must add to it without repeating it. Of the four
    // layers, the first adds s1, the second and third are duplicates and the cleared one is
    // skipped, which leaves two entries with s2 still in front.
    list[0] = s2->sample->GetSampleID();
    item->AddReferencedSamples(list);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0].sampleID, s2->sample->GetSampleID().sampleID);
    EXPECT_EQ(list[1].sampleID, s1->sample->GetSampleID().sampleID);
}

TEST_F(NodeListItemTest, RemapReplacesIdentitiesBySampleNumber)
{
    auto* item = AddChart({ItemTestLayer(s1->a), ItemTestLayer(s2->a)});
    SampleIDTArray from, to;
    // This pair matches neither layer; it puts the useful pair at index 1, so the search has to go
    // past the first entry.
    from[0] = SampleIDT{0, 0, 77};
    to[0] = SampleIDT{0, 0, 78};
    from[1] = SampleIDT{5, 6, s1->sample->GetSampleID().sampleID};  // other numbers do not matter
    to[1] = SampleIDT{1, 2, 40};
    // from and to are parallel lists: the entry of from whose sampleID matches picks the entry of
    // to that replaces the whole identity, here 1, 2, 40. The item's own identity is remapped
    // along with its layers.
    item->RemapSampleIDs(from, to);
    for (const SampleIDT& id : {item->GetSampleID(), item->GetLayer(1)->sample}) {
        EXPECT_EQ(id.reservedID, 1u);
        EXPECT_EQ(id.batchID, 2u);
        EXPECT_EQ(id.sampleID, 40u);
    }
    // The sample of the second layer is not in from, so its identity stays.
    EXPECT_EQ(item->GetLayer(2)->sample.sampleID, s2->sample->GetSampleID().sampleID);
}

TEST_F(NodeListItemTest, BatchNumbersAreGroupPositionsAndDeadLayersGo)
{
    LegendSpec* dead = ItemTestLayer(s1->a);
    dead->sample.sampleID = 999;
    // The dead layer sits in the middle so that dropping it must close the gap: the layer of s1
    // moves from 3 to 2.
    auto* item = AddChart({ItemTestLayer(s2->a), dead, ItemTestLayer(s1->a)});
    FGroup* group = workspace.GetCurrentGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(item->RecordBatchSampleID());
    ASSERT_EQ(item->GetLegendCount(), 2) << "the layer of a sample no longer in the workspace is dropped";
    EXPECT_EQ(SInt32(item->GetLayer(1)->sample.batchID), group->GetIndexOf(s2->sample));
    EXPECT_EQ(SInt32(item->GetLayer(2)->sample.batchID), group->GetIndexOf(s1->sample));
    EXPECT_EQ(SInt32(item->GetSampleID().batchID), group->GetIndexOf(s2->sample));
    // Without this, two failed group lookups giving the same number could pass the comparisons
    // above.
    EXPECT_NE(item->GetLayer(1)->sample.batchID, item->GetLayer(2)->sample.batchID);
}

TEST_F(NodeListItemTest, ColourInUseWithin4999)
{
    // The distance is the mean of the three channel differences, and a colour counts as in use
    // below 5000. For 24997 in blue that is 14997 / 3 = 4999, for 25000 it is 15000 / 3 = 5000.
    auto* item = AddChart({ItemTestLayer(s1->a, RGBColor{10000, 10000, 10000})});
    struct Case {
        RGBColor colour;
        bool inUse;
    } cases[] = {
        {{10000, 10000, 10000}, true},
        {{14999, 14999, 14999}, true},   // distance 4999
        {{15000, 15000, 15000}, false},  // distance 5000
        {{10000, 10000, 24997}, true},   // (0 + 0 + 14997) / 3
        {{10000, 10000, 25000}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(item->ColorInUse(c.colour), c.inUse) << c.colour.red << " " << c.colour.blue;
    // Without layers there is no colour to compare with, so even black is free.
    EXPECT_FALSE(AddChart({})->ColorInUse(RGBColor{0, 0, 0}));
}

TEST_F(NodeListItemTest, LayerIndexesOfTheLayerCommandsCountFromZero)
{
    auto* single = AddChart({ItemTestLayer(s1->b)});
    SString name;
    single->GetPopulationName(name);
    EXPECT_EQ(ItemTestText(name), ItemTestPath(s1->b));

    auto* item = AddChart({ItemTestLayer(s1->a), ItemTestLayer(s1->b), ItemTestLayer(s1->c)});
    item->GetPopulationName(name);
    EXPECT_EQ(ItemTestText(name), "Multiple Overlays");
    // The command's index 1 is the layer that GetLayer calls 2. Mixing up the two countings would
    // flag or remove the neighbour.
    item->ToggleControlFlag(1);
    EXPECT_FALSE(item->GetLayer(1)->IsControl());
    EXPECT_TRUE(item->GetLayer(2)->IsControl());
    EXPECT_TRUE(item->RemoveFromLegend(0));
    ASSERT_EQ(item->GetLegendCount(), 2);
    // Removing index 0 took A away, so B is now the first layer.
    EXPECT_EQ(ItemTestText(item->GetLayer(1)->name), ItemTestPath(s1->b));
}

}  // namespace

namespace {

// Layers carry no pointers: written as stored and read into an item on
// another page, they find the same nodes and follow the iteration again.
TEST_F(NodeListItemTest, StoredLayersFindTheirNodesOnAnotherPage)
{
    auto* item = AddChart({ItemTestLayer(s1->b), ItemTestLayer(s2->a, RGBColor{1, 2, 3}, kLayerControlFlag)});
    SHandleStream out;
    // The layers are written back to back without a count, so the reader has to know how many
    // there are.
    for (SInt32 i = 1; i <= item->GetLegendCount(); ++i)
        item->GetLayer(i)->PutSelf(&out, true);
    SHandleStream in(out.DetachDataHandle());

    layoutitems::ItemTestView otherPage;
    layoutitems::ItemTestChart copy(&otherPage, &workspace, 5521);
    for (int i = 0; i < 2; ++i) {
        auto* layer = new LegendSpec;
        layer->GetSelf(&in, true);
        copy.AddLayer(layer);
    }
    // The marker at the end shows that reading used exactly the bytes that writing produced; a
    // difference in one layer would shift the next.
    EXPECT_EQ(in.GetMarker(), in.GetLength());
    EXPECT_EQ(copy.OriginalGraphNode(1), s1->b);
    EXPECT_EQ(copy.CurrentGraphNode(2), s2->a);
    EXPECT_TRUE(copy.GetLayer(2)->IsControl());
    editor->iterationSample = s2->sample;
    // The lookups above have filled the copy's cache, so it must be cleared before the new
    // iteration sample can take effect.
    copy.ClearSampleListCache();
    EXPECT_EQ(copy.CurrentGraphNode(1), s2->b);
    EXPECT_EQ(copy.CurrentGraphNode(2), s2->a);
}

}  // namespace
