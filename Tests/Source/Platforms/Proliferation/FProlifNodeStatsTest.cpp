// The proliferation node's statistics as texts, named values and table
// columns, its drawing and vertical range, and a synthetic fit through the
// node with its generation gates.
#include "Source/Analysis/Platforms/Proliferation/FProlifNodeStats.h"

#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/PicFiles.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Tests/Source/Platforms/Proliferation/ProlifNodeFixture.h"
#include "Tests/Source/Platforms/Proliferation/ProlifSyntheticHistograms.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Tests/Source/Sample/SampleGateSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

namespace {

using prolifnodetest::ProlifTree;

// Checks what a proliferation node reports and draws once it has a model: texts, statistics by
// name, commands, table columns, vertical range and curves. Most tests set the fit by hand and
// read the expected figures straight from the model, so they test labels, order and routing, not
// the fitting. The last test runs a real fit on synthetic events and compares it with figures
// worked out from the known generations. There the order matters: fit, create the gates,
// recalculate, then count. The number format is a shared static, changed for the life of a fixture
// and then restored.
struct ProlifStatsFigures {
    SInt32 saved = SString::fFloatingPointSigFigs;
    ProlifStatsFigures() { SString::fFloatingPointSigFigs = 7; }
    ~ProlifStatsFigures() { SString::fFloatingPointSigFigs = saved; }
};

// Reads one attribute from the record's first model, so a model must already exist. Generations
// are asked for by the complement of their number: ~0 is -1 for generation 0, ~2 is -3 for
// generation 2. These negative codes keep them apart from the named attributes.
std::string ProlifStatsAttr(FProlifNode& node, SInt16 code)
{
    CCModelsInfo* record = node.GetModelsInfo();
    SString text;
    record->models[0]->GetModelAttribute(record->histogram, code, false, text);
    return Str(text);
}

class ProlifStatsTest : public ProlifTree {
protected:
    // Three generations at 800, 400 and 200 with differing heights.
    FProlifNode* FittedNode(FPopulationNode* parent)
    {
        FProlifNode* node = AddProlif(parent);
        node->SetNGenerations(3);
        // Four peak values, then one height per generation, so the list must agree with the
        // generation count set above. The ratio 0.5 takes the peak from 800 to 400 and 200.
        // Unequal heights make a mix-up of generations show in the counts.
        prolifnodetest::SetFit(*node, parameter, 1024, {800.0f, 20.0f, 0.5f, 0.0f, 100.0f, 300.0f, 500.0f});
        return node;
    }
    // As a fixture member this sets seven significant figures before the test body runs and puts
    // the old value back when the fixture is destroyed, even after a failed assertion. Expected
    // and actual texts are thus formatted alike.
    ProlifStatsFigures figures;
};

}  // namespace

// Both statistics texts: the same values, the window's with ": " and a
// space before a generation's number, the copy with tabs and none.
TEST_F(ProlifStatsTest, WindowAndTabSeparatedTexts)
{
    FProlifNode* node = FittedNode(a);
    auto attr = [&](SInt16 code) { return ProlifStatsAttr(*node, code); };
    // Only the labels, their order, the separators and the peak count are spelled out here; the
    // other figures come from the model. Lines end in a carriage return, and blank lines part the
    // division statistics, the peak shape, the counts and the two residual figures.
    const std::string window = "%Divided: " + attr(kAttrPctDivided) + "\rProl. Index: " +
                               attr(kAttrProliferationIndex) + "\rExp. Index: " + attr(kAttrExpansionIndex) +
                               "\rDiv. Index: " + attr(kAttrDivisionIndex) + "\rRep. Index: " +
                               attr(kAttrReplicationIndex) + "\rSD(Div): " + attr(kAttrSDDivided) +
                               "\r\r#Peaks: 3\rPeak cv: " + attr(kAttrPeakCV) + "\rPeak ratio: " +
                               attr(kAttrPeakRatio) + "\rFluor. Bckgrd: " + attr(kAttrFluorBackground) +
                               "\r\rCell Counts: \rGeneration 0: " + attr(~0) + "\rGeneration 1: " + attr(~1) +
                               "\rGeneration 2: " + attr(~2) + "\r\rmRMS: " + attr(kAttrMRMS) +
                               "\r\rmRMSV: " + attr(kAttrMRMSV) + "\r";
    SString text;
    ASSERT_TRUE(ProlifStatisticsText(*node, text));
    EXPECT_EQ(Str(text), window);

    // The copied text has its own order, with the peak figures first and the background after the
    // division statistics, so it cannot be derived from the window's text by swapping separators.
    const std::string tabs = "#Peaks\t3\rPeak cv\t" + attr(kAttrPeakCV) + "\rPeak ratio\t" + attr(kAttrPeakRatio) +
                             "\rDiv. Index\t" + attr(kAttrDivisionIndex) + "\rProl. Index\t" +
                             attr(kAttrProliferationIndex) + "\r%Divided\t" + attr(kAttrPctDivided) +
                             "\rExp. Index\t" + attr(kAttrExpansionIndex) + "\rRep. Index\t" +
                             attr(kAttrReplicationIndex) + "\rSD(Div)\t" + attr(kAttrSDDivided) +
                             "\rFluor. Bckgrd\t" + attr(kAttrFluorBackground) + "\r\rCell Counts\t\rGeneration0\t" +
                             attr(~0) + "\rGeneration1\t" + attr(~1) + "\rGeneration2\t" + attr(~2) +
                             "\r\rmRMS\t" + attr(kAttrMRMS) + "\r\rmRMSV\t" + attr(kAttrMRMSV) + "\r";
    // The string still holds the window's text, so the comparison also shows that the call
    // replaces the content and does not append to it.
    node->StatsIntoTabDelimitedText(text);
    EXPECT_EQ(Str(text), tabs);

    node->GetAdditionalAnnotations(text, false);
    EXPECT_EQ(Str(text), "%Divided = " + attr(kAttrPctDivided) + "; Div. Index = " + attr(kAttrDivisionIndex) +
                             "; Prol. Index = " + attr(kAttrProliferationIndex) + "; Exp. Index = " +
                             attr(kAttrExpansionIndex) + "; Rep. Index = " + attr(kAttrReplicationIndex) + ".");
    // The flag chooses the short form, which names the model and leaves out the five statistics.
    node->GetAdditionalAnnotations(text, true);
    EXPECT_EQ(Str(text), "Proliferation.");
}

// A node whose model is not computed: no window text, "(Invalid model)",
// an "Invalid." annotation that asks for a recalculation.
TEST_F(ProlifStatsTest, UncomputedModelTexts)
{
    FProlifNode* node = AddProlif(a);
    // Makes the models without fitting them, which is the state under test: a model is there but
    // has no valid result.
    node->CreateModelsFromOptions();
    SString text("kept");
    EXPECT_FALSE(ProlifStatisticsText(*node, text));
    node->StatsIntoTabDelimitedText(text);
    EXPECT_EQ(Str(text), "(Invalid model)");
    // Checked before the annotation is asked for, to show that the two text requests above
    // schedule nothing. The pending task found further down therefore comes from the annotation
    // call.
    EXPECT_FALSE(node->IsTaskPending());
    node->GetAdditionalAnnotations(text, false);
    EXPECT_EQ(Str(text), "Invalid.");
    EXPECT_TRUE(node->IsTaskPending());

    // An uncomputed model gives false and leaves the caller's string alone. This differs from a
    // fitted model asked for a statistic it lacks, which gives true and \"(n/a)\".
    text.Assign("unchanged");
    EXPECT_FALSE(node->GetStatValue(SString("%Divided"), SString("Proliferation"), text, false, false));
    EXPECT_EQ(Str(text), "unchanged");
}

// Statistics by name: the node's model answers its own, another model name
// goes to the parent population, a node without parent answers "(n/a)".
TEST_F(ProlifStatsTest, StatisticValuesByName)
{
    FProlifNode* node = FittedNode(a);
    struct Case {
        const char* statistic;
        std::string expected;
    };
    // Generation names count from 0 and map to the complement codes, so \"Generation #1\" is ~1.
    // With three generations fitted only 0 to 2 exist, hence no figure for #5.
    const Case cases[] = {
        {"%Divided", ProlifStatsAttr(*node, kAttrPctDivided)},
        {"Prol. Index", ProlifStatsAttr(*node, kAttrProliferationIndex)},
        {"Generation #1", ProlifStatsAttr(*node, ~1)},
        {"Generation #5", "(n/a)"},   // beyond the fitted generations
        {"%G1", "(n/a)"},             // a cell-cycle statistic
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statistic);
        SString value;
        EXPECT_TRUE(node->GetStatValue(SString(c.statistic), SString("Proliferation"), value, false, false));
        EXPECT_EQ(Str(value), c.expected);
    }
    EXPECT_TRUE(node->ModelInUse(SString("Proliferation")));
    EXPECT_FALSE(node->ModelInUse(SString("Watson Pragmatic")));

    // The node's answer is compared with the parent's own, both the return value and the text, so
    // the test needs no fixed count and holds whatever state the parent is in.
    SString fromNode, fromParent;
    const bool nodeAnswer = node->GetStatValue(SString("Count"), SString(""), fromNode, false, false);
    const bool parentAnswer = a->GetStatValue(SString("Count"), SString(""), fromParent, false, false);
    EXPECT_EQ(nodeAnswer, parentAnswer);
    EXPECT_EQ(Str(fromNode), Str(fromParent));

    // This node has a valid fit, so the \"(n/a)\" below can only come from the missing parent.
    FProlifNode alone(static_cast<FPopulationNode*>(nullptr));
    prolifnodetest::SetFit(alone, parameter, 1024, {800.0f, 20.0f, 0.5f, 0.0f, 100.0f});
    SString value;
    EXPECT_TRUE(alone.GetStatValue(SString("Count"), SString(""), value, false, false));
    EXPECT_EQ(Str(value), "(n/a)");
}

// Eight generations: thirteen attributes and eight generations per model,
// as statistic commands and as table columns; under the sample node the
// subset is "Ungated".
TEST_F(ProlifStatsTest, CommandsAndTableColumns)
{
    struct Case {
        FPopulationNode* parent;
        std::string subset;
    };
    SString aPath;
    a->PopulationPath(aPath);
    for (const Case& c : {Case{a, Str(aPath)}, Case{root, "Ungated"}}) {
        SCOPED_TRACE(c.subset);
        FProlifNode* node = AddProlif(c.parent);
        // Creating the models is enough here, because commands and columns name the statistics and
        // carry no computed figures.
        node->CreateModelsFromOptions();
        SStringArray commands;
        SString path;
        node->GetQYMLStatCommands(commands, path);
        SString nodePath;
        node->PopulationPath(nodePath);
        EXPECT_EQ(Str(path), Str(nodePath));
        // Thirteen attributes fill 0 to 12 and eight generations 13 to 20, so the four indexes
        // checked are the two ends of each group.
        ASSERT_EQ(commands.GetCount(), 21);
        EXPECT_EQ(Str(*commands[0]), "Undiv. \xB5:Proliferation");
        EXPECT_EQ(Str(*commands[12]), "Rep. Index:Proliferation");
        EXPECT_EQ(Str(*commands[13]), "Generation #0:Proliferation");
        EXPECT_EQ(Str(*commands[20]), "Generation #7:Proliferation");

        // The caller owns the returned element, so the smart pointer frees it on each pass, also
        // when an assertion leaves the test early.
        std::unique_ptr<SXMLElement> columns(node->GetTableColumnsXML(nullptr, 0, 0));
        ASSERT_NE(columns, nullptr);
        ASSERT_EQ(columns->GetElementCount(), 21);
        auto text = [&](SInt32 i) {
            SString out;
            columns->GetElementAt(i)->StreamTo(out);
            return Str(out);
        };
        SString id;
        sample->GetSampleID().ConvertToString(id);
        const std::string head = "<Column SampleID=\"" + Str(id) + "\" valueType=\"statistic\" subset=\"" + c.subset +
                                 "\" statistic=\"";
        EXPECT_EQ(text(0), head + "Undiv. \xB5\" parameter=\"Proliferation\" />\r");
        EXPECT_EQ(text(20), head + "Generation #7\" parameter=\"Proliferation\" />\r");
    }
}

// The vertical maximum scales the model histogram's central peak by the
// real ratio of its buckets to 256; a fixed maximum is kept.
TEST_F(ProlifStatsTest, VerticalRangeFromModelHistogram)
{
    FProlifNode* node = AddProlif(a);
    // The three sizes give the factors 4, 1 and 0.5. With 128 buckets an integer division by 256
    // would yield 0, so that case proves the ratio is taken as a real number.
    for (SInt32 buckets : {1024, 256, 128}) {
        SCOPED_TRACE(buckets);
        // The peak at 80 lies below the smallest bucket count, 128, so the same fit serves all
        // three sizes.
        prolifnodetest::SetFit(*node, parameter, buckets, {80.0f, 2.0f, 0.5f, 0.0f, 100.0f});
        const float height = node->GetModelsInfo()->histogram->CentralPeakHeight();
        // A height of zero would make the expected maximum zero for any factor, and the comparison
        // would prove nothing.
        ASSERT_GT(height, 0.0f);
        GraphSpec spec(nullptr);
        spec.SetYAxisLimits(0.0f, 0.0f, true);
        node->SetLimits(&spec);
        float yMin = -1.0f, yMax = -1.0f;
        spec.GetYAxisLimits(yMin, yMax);
        EXPECT_FLOAT_EQ(yMax, GHistogram::GetScalerFactor() * height * static_cast<float>(buckets) / 256.0f);
        EXPECT_TRUE(spec.GetAutoY());

        // With the automatic range off, the same call must leave the 42 untouched although the
        // model would suggest another maximum.
        spec.SetYAxisLimits(0.0f, 42.0f, false);
        node->SetLimits(&spec);
        spec.GetYAxisLimits(yMin, yMax);
        EXPECT_FLOAT_EQ(yMax, 42.0f);
    }
}

// The curves and the generation numbers are drawn over the graph's items,
// and neither without a curve to draw.
TEST_F(ProlifStatsTest, DrawsCurvesAndGenerationNumbers)
{
    FProlifNode* node = FittedNode(a);
    // Draws the node into a fresh recorded picture and returns its drawing commands as text, so
    // that tests can search for what was drawn. The fixed vertical range keeps the scale equal
    // between calls, leaving the three switches as the difference.
    auto listing = [&](bool components, bool sum, bool annotations) {
        node->SetModelDrawOptions(components, sum, false, annotations);
        GraphSpec* spec = node->GetGraphSpec(1);
        spec->SetYAxisLimits(0.0f, 600.0f, false);
        Pic pic;
        Rect frame = {0, 0, 300, 500};
        sPicGraph.OpenPicForRecording(&pic, frame);
        node->DrawItems(spec, -2, frame, false, false, false, -1);
        // Recording has to be closed before the picture is turned into text.
        sPicGraph.ClosePicture(&pic);
        SString out;
        pic.RenderAsText(frame, out);
        return Str(out);
    };
    // Annotations are on here but both curves are off: the numbers belong to the curves and must
    // vanish with them. This listing is also the baseline for the size comparison below.
    const std::string none = listing(false, false, true);
    EXPECT_EQ(none.find("DrawText"), std::string::npos);
    const std::string curves = listing(true, true, false);
    EXPECT_GT(curves.size(), none.size());
    EXPECT_EQ(curves.find("DrawText"), std::string::npos);
    const std::string numbers = listing(true, false, true);
    for (const char* label : {"DrawText 0", "DrawText 1", "DrawText 2"}) EXPECT_NE(numbers.find(label), std::string::npos) << label;
    EXPECT_EQ(numbers.find("DrawText 3"), std::string::npos);
}

namespace {

// Synthetic generations on a 4-decade log parameter, under a population of
// every event.
class ProlifSyntheticNodeTest : public QtWindowsTest {
protected:
    // The service doubles are needed because creating gates asks for a name prefix, which the test
    // answers from a queue in place of a dialog.
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        InstallServiceDoubles();
    }
    // Runs the recalculation that the test schedules; without it the new gates' populations would
    // not be counted.
    TaskManager manager;
};

}  // namespace

// Through the node: the fitted statistics by name match the known
// generations, and each generation gate holds exactly the events of its
// channel range.
TEST_F(ProlifSyntheticNodeTest, FitStatisticsAndGateCounts)
{
    const std::vector<double> cells = {4000, 6000, 9000, 12000, 14000, 10000, 6000, 3000};
    auto data = prolifsynth::MakeProlifData({cells}, 2024u);
    data->histogram.reset();
    // The sample goes with its node.
    FSample* sample = data->sample.release();
    const SInt32 events = sample->GetNRows();
    FGateMgr* gates = sampletest::LoadEventsAndGates(*sample, events);
    auto* root = new FSampleNode(sample, SString("S"), data->workspace.get());
    // The event range is inclusive, so it runs from 0 to one less than the row count to take in
    // every event.
    FPopulationNode* all = stattree::AddEventPopulation(root, gates, root, "All", 0, events - 1);
    auto* node = new FProlifNode(all);
    all->InsertChild(node, false);
    // The node must have picked the synthetic parameter by itself, since the test never sets one.
    // The gate counts further down read that parameter's channels.
    ASSERT_EQ(node->GetXParameter(), data->parameter);
    ASSERT_TRUE(node->CalcModels());

    const double total = std::accumulate(cells.begin(), cells.end(), 0.0);
    // A cell found in generation g stands for 1/2^g of an original cell: 6000 cells in generation
    // 1 come from 3000, 9000 in generation 2 from 2250. Over all eight this gives about 12055
    // originals, of which 8055 divided, or 66.8 percent. Weighting by g gives 17789, so the
    // division index is about 1.48 over all originals and the proliferation index about 2.21 over
    // the divided ones.
    double precursors = 0, divided = 0, divisions = 0;
    for (size_t g = 0; g < cells.size(); ++g) {
        const double p = cells[g] / std::ldexp(1.0, static_cast<int>(g));
        precursors += p;
        divided += g > 0 ? p : 0.0;
        divisions += static_cast<double>(g) * p;
    }
    // Turns the reported text back into a number. A text such as \"(n/a)\" reads as 0, which then
    // fails the comparisons below.
    auto stat = [&](const std::string& name) {
        SString value;
        EXPECT_TRUE(node->GetStatValue(SString(name.c_str()), SString("Proliferation"), value, false, false));
        return std::atof(Str(value).c_str());
    };
    // The allowance is 2 percent of the total of 64000, that is 1280 cells for each generation
    // whatever its own size, because neighbouring peaks can trade cells in the fit.
    for (size_t g = 0; g < cells.size(); ++g)
        EXPECT_NEAR(stat("Generation #" + std::to_string(g)), cells[g], 0.02 * total) << g;
    EXPECT_NEAR(stat("%Divided"), 100.0 * divided / precursors, 2.0);
    EXPECT_NEAR(stat("Div. Index"), divisions / precursors, 0.05);
    EXPECT_NEAR(stat("Prol. Index"), divisions / divided, 0.05);
    EXPECT_NEAR(stat("Peak ratio"), 0.5, 0.01);

    // The answer must be queued before the gates are created, since the prefix is asked for during
    // that call.
    TheNameQuestionDouble().answers.Push(std::optional<std::string>("G"));
    node->CreateGates();
    ASSERT_EQ(node->CurGateListNum(), 8);
    // Scheduling only queues the work; the task manager then carries it out, and the counts below
    // are read after that.
    root->ScheduleRecalculate(true);
    manager.DoTasks(false);
    const UInt16* channels = data->parameter->GetDataPtr();
    SInt32 gated = 0;
    for (FAnalysisNode* child = all->Child(); child != nullptr; child = child->Next()) {
        auto* population = dynamic_cast<FPopulationNode*>(child);
        // The proliferation node hangs under the same parent as the gates it made, so it is met in
        // this loop and passed over.
        if (population == nullptr) continue;
        auto* gate = dynamic_cast<FPolygonGate*>(population->GetGate());
        ASSERT_NE(gate, nullptr);
        auto* marker = dynamic_cast<ObRangeMarker*>(gate->GetPolygon());
        ASSERT_NE(marker, nullptr);
        SInt16 low = 0, high = 0;
        marker->GetGateRange(low, high);
        // A gate holds its frame units from the lower end up to, not
        // including, the upper one; a unit is four of the 1024 channels.
        const SInt32 first = low * 4, last = high * 4 - 1;
        // Counts directly from the channel data with the gate's limits, so the expected number
        // does not depend on the gating code it checks.
        SInt32 plain = 0;
        for (SInt32 i = 0; i < events; ++i) plain += channels[i] >= first && channels[i] <= last ? 1 : 0;
        SString name;
        population->GetName(name);
        EXPECT_EQ(population->Count(false), plain) << Str(name);
        // Summed for the check after the loop: gates that were all empty would match their plain
        // counts of 0, so together they must also hold more than nine tenths of the events.
        gated += plain;
    }
    // Consecutive gates meet without a gap or an overlap.
    EXPECT_GT(gated, static_cast<SInt32>(0.9 * events));

    // The graph with its curves, generation numbers and gates, for a person
    // to look at.
    GraphSpec* spec = node->GetGraphSpec(1);
    // Fits the vertical range to the model before the picture is made, so that the curves are
    // drawn to scale.
    node->SetLimits(spec);
    Rect outRect{};
    std::unique_ptr<PicItem> graph(node->GetPicture(spec, -2, 0, nullptr, outRect, 0));
    ASSERT_NE(graph, nullptr);
    Rect frame = outRect;
    Pic pic;
    {
        // The inner block bounds the recording: the picture is closed when this object goes out of
        // scope, before it is saved. White is painted first, so the graph does not lie on an empty
        // ground.
        StPicOpen open(&pic, frame);
        sPicGraph.PaintRect(frame, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
        graph->Draw(&frame);
    }
    FSSpec shot{};
    FSPathMakeFSSpec((ScreenshotDir() / "prolif-node-generations.png").string(), &shot);
    EXPECT_TRUE(SavePictToFile(shot, &pic, 'ogle', 'PNGf'));
    // Comes last because deleting the root takes the whole tree with it, including the node, the
    // gates and the sample released above; the plain pointers to them are dead from here on.
    root->Delete();
}
