// The cell-cycle node's statistics going out: the overlay statistic text,
// the attributes shown, statistic values by name, QYML commands, table
// editor columns, the window table, layout text, annotations and Y scaling.
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"

#include "Platform/QuickDraw/QDOffscreen.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/SPNG.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/GraphWindow/FGraphTable.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Tests/Source/Platforms/DNACellCycle/CCSyntheticHistograms.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Passes the length explicitly instead of relying on a terminating zero, so text with zero bytes
// inside, such as a recorded picture, keeps its full size.
std::string CCStatsStr(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// Expected texts are built from the same naming function the node's code has at hand, so these
// tests check placement and order rather than the wording of each name.
std::string CCStatsAttrName(SInt16 code)
{
    SString name;
    GetAttributeName(code, name);
    return CCStatsStr(name);
}

// Member order matters: the tests unpack this with structured bindings as count, points, min,
// range. The points are borrowed from the node and are not freed here.
struct CCStatsPhasePoints {
    SInt16 count = 0;
    FloatPoint* points = nullptr;
    double min = 0, range = 0;
};

// Takes a fresh snapshot from the node. The tests call it again after each CalculatePhaseStats,
// because the count and the points belong to that one calculation.
CCStatsPhasePoints CCStatsPhases(FCCNode* node)
{
    CCStatsPhasePoints p;
    node->GetPhaseStats(p.count, p.points, p.min, p.range);
    return p;
}

const ccsynth::DNACase kCCStatsCase = {"stats", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};

// Cell-cycle nodes under population A of the stat tree with models fitted
// to a synthetic DNA histogram.
class CCStatsTest : public stattree::StatTree {
protected:
    // kinds: model type codes; fitted: the models are computed.
    FCCNode* Fitted(std::vector<SInt16> kinds, bool fitted = true, FPopulationNode* parent = nullptr)
    {
        auto* node = new FCCNode(parent != nullptr ? parent : a);
        (parent != nullptr ? parent : a)->InsertChild(node, false);
        // Empties the model list first, so that index 0 in Attr means the first entry of kinds,
        // index 1 the second, and so on.
        node->DeleteModels();
        CCModelsInfo* info = node->GetModelsInfo();
        if (fitted) {
            // The raw histogram pointer is handed over to the info by release(). The histogram and
            // the valid flag have to be in place before AddModel runs below, since a model added
            // while the info is not valid is itself reported as invalid.
            info->histogram = ccsynth::MakeDNAHistogram(kCCStatsCase, 77u).release();
            info->nBuckets = 1024;
            info->valid = true;
        }
        for (SInt16 kind : kinds) node->AddModel(kind);
        return node;
    }
    // Asks the model directly, going round GetStatValue and the tables, which gives the tests an
    // independent route to the expected text. The index is not checked, so the model must exist.
    static std::string Attr(FCCNode* node, SInt32 model, SInt16 code)
    {
        SString text;
        CCModelsInfo* info = node->GetModelsInfo();
        info->models[model]->GetModelAttribute(info->histogram, code, node->ShowSSubPhases(), text);
        return CCStatsStr(text);
    }
    // Cuts the workspace preference down to two attributes. The list is cleared first so that
    // exactly these two remain, and the entries must be spelled like the attribute names for the
    // node to match them.
    void ListOnlyG1AndG2()
    {
        SStringArray& listed =
            workspace.WorkspacePreferences()->SetPreferenceSource(CC_LayoutTableStatistics)->CC_LayoutTableStatistics;
        listed.Clear();
        listed.InsertItemAt(0, SString("%G1"));
        listed.InsertItemAt(1, SString("%G2"));
    }
    // Turns the byte-per-code array into a sorted set of the codes that are switched on. The
    // ascending order is relied on by tests that take the first entry as the first column or
    // command.
    static std::set<SInt16> Flags(FCCNode* node, bool usePreference, SInt16* count = nullptr)
    {
        unsigned char flags[kCCAttributeCount];
        const SInt16 n = node->BuildAttributeList(flags, usePreference);
        if (count != nullptr) *count = n;
        std::set<SInt16> out;
        for (SInt16 i = 0; i < kCCAttributeCount; ++i)
            if (flags[i] != 0) out.insert(i);
        return out;
    }
};

}  // namespace

// ---- the overlay statistic -------------------------------------------------------------------

TEST(CCStatsText, PresentableTextAndParsedParts)
{
    // This test uses no fixture and builds bare nodes, so it has to install the service doubles
    // itself.
    InstallServiceDoubles();
    // In the second case the stain replaces the channel in the shown text, while the channel is
    // still parsed as FL1-H. The fourth shows that the attribute key matches in capitals too, and
    // that the percentile comes from parameter. Without a statType the text is the channel alone,
    // with no colon.
    struct Case {
        const char* attributes;
        const char* presentable;
        const char* channel;
        const char* stain;
        SInt32 percentile;
    } cases[] = {
        {"statType=Median channel=FL2-A", "Median:FL2-A", "FL2-A", "", 0},
        {"statType='Mean' channel=FL1-H stain=\"CD4 PE\"", "Mean:CD4 PE", "FL1-H", "CD4 PE", 0},
        {"channel=FL3-H", "FL3-H", "FL3-H", "", 0},
        {"STATTYPE='25 Percentile' parameter=25 channel=FL1-H", "25 Percentile:FL1-H", "FL1-H", "", 25},
        {"", "", "", "", 0},
    };
    for (const Case& c : cases) {
        FCCNode node(kCellCycleNode);
        node.StoreStat(SString(c.attributes));
        EXPECT_EQ(CCStatsStr(node.GetPresentableStat()), c.presentable) << c.attributes;
        EStatType kind{};
        SString channel, stain;
        // Starts at -1 so that an expected 0 proves ReadStatString wrote the value, even when the
        // text has no percentile.
        SInt32 percentile = -1;
        FCCNode::ReadStatString(SString(c.attributes), kind, channel, stain, percentile);
        EXPECT_EQ(CCStatsStr(channel), c.channel) << c.attributes;
        EXPECT_EQ(CCStatsStr(stain), c.stain) << c.attributes;
        EXPECT_EQ(percentile, c.percentile) << c.attributes;
    }
    // The kinds are compared only with each other: a named statistic must not come out the same as
    // a missing one.
    EStatType median{}, none{};
    SString channel, stain;
    SInt32 percentile = 0;
    FCCNode::ReadStatString(SString("statType=Median channel=FL2-A"), median, channel, stain, percentile);
    FCCNode::ReadStatString(SString("channel=FL2-A"), none, channel, stain, percentile);
    EXPECT_NE(median, none);
}

TEST_F(CCStatsTest, ChoosingAStatisticReplacesTheOneShownAndRecomputes)
{
    FCCNode* node = Fitted({kCCTypeWatson});
    // Going from Mean to Median and back to Mean checks that each call replaces the stored text,
    // even when the new text was in use earlier.
    node->SetStat(SString("statType=Mean channel=FL1-H"));
    node->SetStat(SString("statType=Median channel=FL1-H"));
    node->SetStat(SString("statType=Mean channel=FL1-H"));
    EXPECT_EQ(CCStatsStr(node->GetStat()), "statType=Mean channel=FL1-H");
    // Fitted left the info valid, so a false here shows that SetStat cleared the flag and the
    // models will be computed again.
    EXPECT_FALSE(node->GetModelsInfo()->valid);
    // An empty string is the way to remove the overlay statistic altogether.
    node->SetStat(SString());
    EXPECT_FALSE(node->AnyStats());
}

// ---- attributes shown ------------------------------------------------------------------------

TEST_F(CCStatsTest, AttributeListFollowsModelsOverlayAndPreference)
{
    FCCNode* bare = Fitted({});
    SInt16 count = 0;
    const std::set<SInt16> defaults = Flags(bare, false, &count);
    EXPECT_EQ(size_t(count), defaults.size());
    // With no models, no overlay and no preference, the list must agree with AttributeByDefault
    // for every code, in both directions.
    for (SInt16 i = 0; i < kCCAttributeCount; ++i) EXPECT_EQ(defaults.count(i) != 0, AttributeByDefault(i)) << i;

    FCCNode* watson = Fitted({kCCTypeWatson});
    const std::set<SInt16> withModel = Flags(watson, false);
    EXPECT_TRUE(withModel.count(kAttrPctG1) && withModel.count(kAttrPctS) && withModel.count(kAttrPctG2));

    // Codes 20 to 27 are the per-phase columns. With the S phase whole, 23, 24 and 25 drop out and
    // five remain; with it split, all eight appear.
    struct Case {
        bool split;
        std::set<SInt16> shown, hidden;
    } cases[] = {
        {false, {20, 21, 22, 26, 27}, {23, 24, 25}},
        {true, {20, 21, 22, 23, 24, 25, 26, 27}, {}},
    };
    for (const Case& c : cases) {
        // The overlay bit is set in both cases, so the split bit alone accounts for the difference
        // between them.
        watson->SetFeatureFlags(UInt32(kCCOverlayStats) | (c.split ? UInt32(kCCSplitSPhase) : 0u));
        const std::set<SInt16> flags = Flags(watson, false);
        for (SInt16 code : c.shown) EXPECT_EQ(flags.count(code), 1u) << code << " split " << c.split;
        for (SInt16 code : c.hidden) EXPECT_EQ(flags.count(code), 0u) << code << " split " << c.split;
    }

    // The layout preference limits layouts and commands, not the window.
    watson->SetFeatureFlags(0);
    ListOnlyG1AndG2();
    EXPECT_EQ(Flags(watson, true, &count), (std::set<SInt16>{kAttrPctG1, kAttrPctG2}));
    EXPECT_EQ(count, 2);
    // Matches the set taken before the preference was cut down. The feature flags had to go back
    // to 0 first, or the per-phase codes would still be in the list.
    EXPECT_EQ(Flags(watson, false), withModel);
    SStringArray commands;
    SString path;
    watson->GetQYMLStatCommands(commands, path);
    ASSERT_EQ(commands.GetCount(), 2);
    EXPECT_EQ(CCStatsStr(*commands[0]), "%G1:Watson Pragmatic");
    EXPECT_EQ(CCStatsStr(*commands[1]), "%G2:Watson Pragmatic");
}

// ---- statistics by name ----------------------------------------------------------------------

TEST_F(CCStatsTest, StatisticsAnswerByExactModelName)
{
    // Two models are needed here so that an answer from the wrong one can be told apart from an
    // answer from the right one.
    FCCNode* node = Fitted({kCCTypeWatson, kCCTypeDJF});
    struct Case {
        const char* attribute;
        const char* model;
        SInt32 index;   // the model answering, -1 for the parent
    } cases[] = {
        {"%G1", "Watson Pragmatic", 0}, {"%S", "Dean/Jett/Fox", 1}, {"G1 cv", "Dean/Jett/Fox", 1},
        {"RMS", "Watson Pragmatic", 0}, {"%S", "dean/jett/fox", -1}, {"%G1", "Unknown", -1},
    };
    // Runs parallel to cases: entry k is the attribute code for the name in cases[k], so both
    // lists must be changed together.
    const SInt16 codes[] = {kAttrPctG1, kAttrPctS, kAttrG1CV, kAttrRMSD, kAttrPctS, kAttrPctG1};
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SString out;
        const bool answered = node->GetStatValue(SString(c.attribute), SString(c.model), out, false, false);
        if (c.index >= 0) {
            EXPECT_TRUE(answered) << c.model;
            EXPECT_EQ(CCStatsStr(out), Attr(node, c.index, codes[k])) << c.attribute << " " << c.model;
            EXPECT_FALSE(out.IsEmpty());
        } else {
            // A name in other letter case does not match a model, so the request goes to the
            // parent. What the parent returns is left open; the text only has to differ from what
            // either model would give.
            EXPECT_NE(CCStatsStr(out), Attr(node, 0, codes[k])) << c.model;
            EXPECT_NE(CCStatsStr(out), Attr(node, 1, codes[k])) << c.model;
        }
    }
    EXPECT_TRUE(node->ModelInUse("Dean/Jett/Fox"));
    EXPECT_FALSE(node->ModelInUse("dean/jett/fox"));

    // The model exists under the right name but was never computed, and then GetStatValue must
    // return false instead of giving a number.
    FCCNode* uncomputed = Fitted({kCCTypeWatson}, false);
    SString out;
    EXPECT_FALSE(uncomputed->GetStatValue(SString("%G1"), SString("Watson Pragmatic"), out, false, false));
}

TEST_F(CCStatsTest, QYMLCommandsListEveryShownAttributeOfEveryModel)
{
    SStringArray commands;
    SString path;
    FCCNode* bare = Fitted({});
    bare->GetQYMLStatCommands(commands, path);
    // With no models there is nothing to ask for, so the list stays empty even though some
    // attributes are shown by default.
    EXPECT_EQ(commands.GetCount(), 0);
    SString parentPath;
    a->PopulationPath(parentPath);
    FCCNode* node = Fitted({kCCTypeWatson, kCCTypeDJF});
    node->GetQYMLStatCommands(commands, path);
    SString own;
    node->PopulationPath(own);
    EXPECT_EQ(CCStatsStr(path), CCStatsStr(own));
    const std::set<SInt16> flags = Flags(node, true);
    // The Model attribute is left out because the model's name already stands after the colon in
    // each command. If it is flagged, count gives 1 and the total drops by one; otherwise nothing
    // is subtracted.
    const size_t perModel = flags.size() - flags.count(kAttrModel);
    ASSERT_EQ(size_t(commands.GetCount()), 2 * perModel);
    // Skips the Model code when it is flagged, which works because that code sorts first in the
    // set. The entry after it must be the first command.
    EXPECT_EQ(CCStatsStr(*commands[0]), CCStatsAttrName(*std::next(flags.begin(), flags.count(kAttrModel))) +
                                             ":Watson Pragmatic");
    // Commands are grouped by model, so indexes 0 to perModel - 1 belong to Watson and index
    // perModel is the first one for Dean/Jett/Fox.
    EXPECT_EQ(CCStatsStr(*commands[SInt32(perModel)]).find(":Dean/Jett/Fox") != std::string::npos, true);
    // rfind with position 0 can match only at the very start of the text, so a result of 0 would
    // mean a command for the Model column had slipped in.
    for (SInt32 i = 0; i < commands.GetCount(); ++i)
        EXPECT_NE(CCStatsStr(*commands[i]).rfind("Model:", 0), 0u) << CCStatsStr(*commands[i]);
}

// ---- tables ----------------------------------------------------------------------------------

TEST_F(CCStatsTest, WindowTableHasAHeaderRowAndOneRowPerModel)
{
    FCCNode* node = Fitted({kCCTypeWatson, kCCTypeDJF});
    unsigned char flags[kCCAttributeCount];
    const SInt16 columns = node->BuildAttributeList(flags, false);
    SPaneInfo info{};
    info.width = 400;
    info.height = 60;
    // Three rows are one header plus two models. The column count must come from the same
    // BuildAttributeList call that filled flags, as the filler places its cells by those flags.
    FGraphTable table(info, 3, UInt32(columns));
    CCStatsIntoGraphTable(*node, table, flags);
    SString cell;
    table.GetCell({1, 1}, cell);
    EXPECT_EQ(CCStatsStr(cell), "Model");
    // Table cells count from 1, so 0 is free to mean that no %G1 column was found.
    UInt32 g1Column = 0;
    for (UInt32 col = 1; col <= UInt32(columns); ++col) {
        table.GetCell({1, col}, cell);
        if (CCStatsStr(cell) == "%G1") g1Column = col;
    }
    ASSERT_NE(g1Column, 0u);
    table.GetCell({2, 1}, cell);
    EXPECT_EQ(CCStatsStr(cell), "Watson Pragmatic");
    // Row 3 is the second model, because the header takes row 1. It is therefore compared with
    // model index 1.
    table.GetCell({3, g1Column}, cell);
    EXPECT_EQ(CCStatsStr(cell), Attr(node, 1, kAttrPctG1));
    // The header is not a legend row, so the first legend row is 2.
    EXPECT_EQ(table.SetFirstLegendRow(), 2);
}

TEST_F(CCStatsTest, TableEditorColumnsNameSubsetStatisticAndModel)
{
    struct Case {
        bool underSample;
        const char* subset;
    } cases[] = {{false, "A"}, {true, "Ungated"}};
    for (const Case& c : cases) {
        // The node hangs either from population A or straight from the sample's root. The subset
        // text follows the parent: A in the first case, Ungated in the second.
        FCCNode* node = Fitted({kCCTypeWatson}, true, c.underSample ? static_cast<FPopulationNode*>(root) : a);
        const std::set<SInt16> flags = Flags(node, false);
        // The caller owns the returned element, so it is held in a unique_ptr and freed on each
        // pass.
        std::unique_ptr<SXMLElement> columns(node->GetTableColumnsXML(nullptr, 0, 0));
        ASSERT_NE(columns, nullptr);
        // One model gives one column per shown attribute. Model gets none of its own, since the
        // model's name is carried in the parameter attribute of every column.
        ASSERT_EQ(size_t(columns->GetElementCount()), flags.size() - flags.count(kAttrModel)) << c.subset;
        SString id, whole;
        sample->GetSampleID().ConvertToString(id);
        columns->GetElementAt(0)->StreamTo(whole);
        // Compares the whole serialised element, so attribute order, spacing and the closing
        // return are all part of what is fixed here.
        EXPECT_EQ(CCStatsStr(whole), "<Column SampleID=\"" + CCStatsStr(id) + "\" valueType=\"" +
                                         XMLValue_TE_CO_Statistic + "\" subset=\"" + c.subset + "\" statistic=\"" +
                                         CCStatsAttrName(*std::next(flags.begin(), flags.count(kAttrModel))) +
                                         "\" parameter=\"Watson Pragmatic\" />\r");
    }
}

TEST_F(CCStatsTest, LayoutTextHasNamesThenACommandRowPerModel)
{
    ListOnlyG1AndG2();
    FCCNode* node = Fitted({kCCTypeWatson, kCCTypeDJF});
    SString path;
    node->PopulationPath(path);
    SampleIDT id = sample->GetSampleID();
    // The header row starts with the subset name. Each model row starts with a tab instead, which
    // leaves that first cell empty, and every row ends with a return.
    std::string expected = "A\t%G1\t%G2\r";
    for (const char* model : {"Watson Pragmatic", "Dean/Jett/Fox"}) {
        for (const char* statistic : {"%G1", "%G2"}) {
            SString command, name(statistic), parameter(model);
            // Builds the expected command with the same QYML function, so this test fixes the
            // order and separators of the rows, not the syntax of a command.
            QYML::ConstructStatCommand(command, path, name, parameter, &id, false);
            expected += "\t" + CCStatsStr(command);
        }
        expected += "\r";
    }
    EXPECT_EQ(CCStatsStr(node->LayoutTableText()), expected);
}

// ---- annotations -----------------------------------------------------------------------------

TEST_F(CCStatsTest, AnnotationsGivePhasesOfValidModels)
{
    FCCNode* node = Fitted({kCCTypeWatson});
    const std::string watson = "Watson Pragmatic: %G1 = " + Attr(node, 0, kAttrPctG1) + "; %S = " +
                               Attr(node, 0, kAttrPctS) + "; %G2 = " + Attr(node, 0, kAttrPctG2) + ".";
    SString out;
    node->GetAdditionalAnnotations(out, false);
    EXPECT_EQ(CCStatsStr(out), watson);
    // The second argument asks for names only. The same string is reused for each call, and the
    // comparisons hold only if the old text is replaced, not appended to.
    node->GetAdditionalAnnotations(out, true);
    EXPECT_EQ(CCStatsStr(out), "Watson Pragmatic.");

    // A model added without a fit is not valid.
    node->GetModelsInfo()->valid = false;
    node->AddModel(kCCTypeDJF);
    node->GetAdditionalAnnotations(out, false);
    // Clearing the info's flag does not touch the model fitted earlier, which keeps its numbers;
    // only the one added afterwards reads Invalid. A return separates the models.
    EXPECT_EQ(CCStatsStr(out), watson + "\rDean/Jett/Fox: Invalid.");
    node->GetAdditionalAnnotations(out, true);
    // The names-only form does not show whether a model is valid.
    EXPECT_EQ(CCStatsStr(out), "Watson Pragmatic.\rDean/Jett/Fox.");
}

// ---- pictures --------------------------------------------------------------------------------

TEST_F(CCStatsTest, AutomaticYScaleFollowsTheModelHistogram)
{
    FCCNode* node = Fitted({kCCTypeWatson});
    const float peak = node->GetModelsInfo()->histogram->CentralPeakHeight();
    // A fixed maximum of 500 is kept. With the automatic flag the 500 is ignored and the peak
    // decides, and a maximum of 0 counts as not set, so it is scaled from the peak even without
    // the flag.
    struct Case {
        bool automatic;
        float maximum;
        float expected;
    } cases[] = {
        {false, 500.0f, 500.0f},
        {true, 500.0f, GHistogram::GetScalerFactor() * peak * 4.0f},
        {false, 0.0f, GHistogram::GetScalerFactor() * peak * 4.0f},
    };
    for (const Case& c : cases) {
        GraphSpec spec;
        spec.SetYAxisLimits(0.0f, c.maximum, c.automatic);
        node->SetLimits(&spec);
        float low = 0, high = 0;
        spec.GetYAxisLimits(low, high);
        EXPECT_FLOAT_EQ(high, c.expected) << c.automatic << " " << c.maximum;
    }
}

TEST_F(CCStatsTest, ModelsAreDrawnUnlessOnlyTheBaseIsAsked)
{
    FCCNode* node = Fitted({kCCTypeWatson});
    node->SetFeatureFlags(kCCDrawSum);
    GraphSpec spec;
    spec.SetYAxisLimits(0.0f, 2000.0f, false);
    auto record = [&](bool baseOnly) {
        Pic pic;
        Rect frame{0, 0, 300, 500};
        {
            // The inner block closes the picture when open goes out of scope, so GetRecord below
            // sees a finished record.
            StPicOpen open(&pic, frame);
            node->DrawItems(&spec, -1, frame, false, false, baseOnly, -1);
        }
        return CCStatsStr(pic.GetRecord());
    };
    // Only the opening and closing of the picture without the models.
    EXPECT_LT(record(true).size(), 32u);
    // Compares only record sizes: drawing the models must add more than 100 bytes to the base
    // picture, whatever the exact drawing commands are.
    EXPECT_GT(record(false).size(), record(true).size() + 100);
}

// ---- per-phase statistic ---------------------------------------------------------------------

TEST_F(CCStatsTest, PhaseColumnsReadThePhasePoints)
{
    FCCNode* node = Fitted({kCCTypeWatson});
    node->StoreStat(SString("statType=Mean channel=FL1-H"));
    // Pairs an attribute code with an index into the phase points. The index moves with the split:
    // code 26 reads point 3 when the S phase is whole, but point 6 when codes 23 to 25 have points
    // of their own.
    struct Case {
        bool split;
        std::vector<std::pair<SInt16, SInt16>> codeToPoint;   // -1: no point
    } cases[] = {
        {false, {{20, 0}, {21, 1}, {22, 2}, {23, -1}, {25, -1}, {26, 3}, {27, 4}}},
        {true, {{20, 0}, {21, 1}, {22, 2}, {23, 3}, {24, 4}, {25, 5}, {26, 6}, {27, 7}}},
    };
    for (const Case& c : cases) {
        node->SetFeatureFlags(kCCOverlayStats | (c.split ? UInt32(kCCSplitSPhase) : 0u));
        // Has to run after the flags are set, because the split decides whether five or eight
        // points are made.
        node->CalculatePhaseStats(node->GetModelsInfo()->histogram);
        const auto [count, points, min, range] = CCStatsPhases(node);
        ASSERT_EQ(count, c.split ? 8 : 5);
        for (auto [code, point] : c.codeToPoint) {
            SString expected, text, byName;
            // For a code without a point the expected text stays empty, yet PhaseAttributeValue
            // must still return true, as it is a phase column all the same.
            if (point >= 0) expected.Assign(points[point].y, 3);
            EXPECT_TRUE(node->PhaseAttributeValue(code, text));
            EXPECT_EQ(CCStatsStr(text), CCStatsStr(expected)) << code << " split " << c.split;
            if (point < 0) continue;
            ASSERT_TRUE(node->GetStatValue(SString(CCStatsAttrName(code).c_str()), SString("Watson Pragmatic"), byName,
                                           false, false));
            EXPECT_EQ(CCStatsStr(byName), CCStatsStr(expected)) << code;
        }
        // Phase means of FL1-H rise from below G1 to above G2.
        EXPECT_LT(points[0].y, points[count - 1].y);
    }
    SString text;
    // False tells the caller that the code is no phase column and that the value has to come from
    // somewhere else.
    EXPECT_FALSE(node->PhaseAttributeValue(kAttrPctG1, text));

    // The window table's phase columns with the S phase whole.
    node->SetFeatureFlags(kCCOverlayStats);
    // The loop above ended with the split on, so the points are calculated again to bring them
    // down from eight to five.
    node->CalculatePhaseStats(node->GetModelsInfo()->histogram);
    unsigned char flags[kCCAttributeCount];
    const SInt16 columns = node->BuildAttributeList(flags, false);
    SPaneInfo info{};
    info.width = 600;
    info.height = 40;
    FGraphTable table(info, 2, UInt32(columns));
    CCStatsIntoGraphTable(*node, table, flags);
    std::vector<std::string> header, row;
    for (UInt32 col = 1; col <= UInt32(columns); ++col) {
        SString h, v;
        table.GetCell({1, col}, h);
        table.GetCell({2, col}, v);
        header.push_back(CCStatsStr(h));
        row.push_back(CCStatsStr(v));
    }
    const std::vector<std::string> phases{"stat <G1", "stat G1", "stat S1", "stat G2", "stat >G2"};
    auto first = std::find(header.begin(), header.end(), "stat <G1");
    // Must stop the test when the column is missing, because the next lines read five entries from
    // this position on.
    ASSERT_NE(first, header.end());
    EXPECT_EQ(std::vector<std::string>(first, first + 5), phases);
    const auto [count, points, min, range] = CCStatsPhases(node);
    SString g2, aboveG2;
    g2.Assign(points[3].y, 3);
    aboveG2.Assign(points[4].y, 3);
    // Header and row were filled in step, so a position in one is valid in the other. Point 3 is
    // then found at offset 3 and point 4 at offset 4.
    const size_t at = size_t(first - header.begin());
    EXPECT_EQ(row[at + 3], CCStatsStr(g2));
    EXPECT_EQ(row[at + 4], CCStatsStr(aboveG2));
}

TEST_F(CCStatsTest, OverlayAxisSpansThePointsAndIsNeverEmpty)
{
    struct Case {
        // The unknown statistic gives every phase the same value, which is the case where an axis
        // drawn from the data alone would have no height.
        const char* statistic;
        bool equal;   // every phase gives the same value
    } cases[] = {{"statType=Mean channel=FL1-H", false}, {"statType=Nonsense channel=FL1-H", true}};
    for (const Case& c : cases) {
        FCCNode* node = Fitted({kCCTypeWatson});
        node->SetFeatureFlags(kCCOverlayStats);
        node->StoreStat(SString(c.statistic));
        node->CalculatePhaseStats(node->GetModelsInfo()->histogram);
        const auto [count, points, min, range] = CCStatsPhases(node);
        ASSERT_GT(count, 0) << c.statistic;
        // The span starts one unit either side of the first point and only grows from there. With
        // values from 10 to 100 it runs from 9 to 100, the margin is 9.1, and the axis goes from
        // -0.1 to 109.1.
        double low = points[0].y - 1.0, high = points[0].y + 1.0;
        for (SInt16 i = 0; i < count; ++i) {
            low = std::min(low, double(points[i].y));
            high = std::max(high, double(points[i].y));
        }
        GraphSpec spec;
        spec.SetYAxisLimits(0.0f, 2000.0f, false);
        Pic pic;
        Rect frame{0, 0, 300, 500};
        {
            StPicOpen open(&pic, frame);
            node->DrawItems(&spec, -1, frame, false, false, false, -1);
        }
        double axisLow = 0, axisHigh = 0;
        SString label;
        // The axis is read after DrawItems, so it is the one that belongs to the picture just
        // made.
        node->GetAltYInfo(axisLow, axisHigh, label);
        const double margin = 0.1 * (high - low);
        EXPECT_DOUBLE_EQ(axisLow, low - margin) << c.statistic;
        EXPECT_DOUBLE_EQ(axisHigh, high + margin) << c.statistic;
        EXPECT_GT(axisHigh - axisLow, 0.0) << c.statistic;
        if (c.equal) {
            // Equal values leave the starting span of 2. A tenth of that, 0.2, is added at each
            // end, which makes 2.4.
            EXPECT_DOUBLE_EQ(axisHigh - axisLow, 2.4) << c.statistic;
        }
        EXPECT_EQ(CCStatsStr(label), CCStatsStr(node->GetPresentableStat()));
    }
}

// The graph picture played into a white 500 x 300 world: the phase points sit
// where the labelled axis puts them. Written as a PNG to look at.
TEST_F(CCStatsTest, PhasePointsAreDrawnOnTheLabelledAxis)
{
    FCCNode* node = Fitted({kCCTypeWatson, kCCTypeDJF});
    node->SetFeatureFlags(kCCOverlayStats | kCCDrawSum | kCCDrawComponents | kCCFillModels);
    node->StoreStat(SString("statType=Mean channel=FL1-H"));
    node->CalculatePhaseStats(node->GetModelsInfo()->histogram);
    GraphSpec spec;
    // Zero limits with the automatic flag leave the maximum to SetLimits, which takes it from the
    // model histogram.
    spec.SetYAxisLimits(0.0f, 0.0f, true);
    node->SetLimits(&spec);
    Pic pic;
    Rect frame{0, 0, 300, 500};
    {
        StPicOpen open(&pic, frame);
        node->DrawItems(&spec, -1, frame, false, false, false, -1);
    }
    // The current port and device are kept so that they can be put back before the offscreen world
    // is disposed of.
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &frame, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    const RGBColor white{65535, 65535, 65535};
    // EraseRect fills with the background colour, so white has to be set first for the picture to
    // lie on a known ground.
    RGBBackColor(&white);
    EraseRect(&frame);
    // Drawn into the same frame it was recorded in, so nothing is scaled and one picture unit is
    // one pixel.
    pic.Draw(&frame);

    const auto [count, points, min, range] = CCStatsPhases(node);
    // The range is the divisor in the loop below, so a zero must end the test here.
    ASSERT_GT(range, 0.0);
    for (SInt16 i = 0; i < count; ++i) {
        // x is a fraction of the frame width, so 0.5 lands on column 250.
        const SInt16 h = SInt16(std::lround(500.0 * points[i].x));
        // Pixel rows grow downwards while values grow upwards: a point at min lands on row 300,
        // one at min + range on row 0, and one halfway on row 150.
        const SInt16 v = SInt16(std::lround(300.0 - (points[i].y - min) / range * 300.0));
        // Somewhere on the mark's ring (half-size 3) or the line through its centre.
        bool found = false;
        // Searches a 9 by 9 square round the expected centre, which covers the ring of half-size 3
        // and leaves one pixel over for rounding.
        for (SInt16 dv = -4; dv <= 4 && !found; ++dv)
            for (SInt16 dh = -4; dh <= 4 && !found; ++dh) {
                RGBColor c;
                GetCPixel(SInt16(h + dh), SInt16(v + dv), &c);
                // Only the high bytes are compared, as a 32-bit world keeps eight bits per
                // channel. The mark's colour becomes 39, 78 and 125.
                found = (c.red >> 8) == (10000 >> 8) && (c.green >> 8) == (20000 >> 8) && (c.blue >> 8) == (32000 >> 8);
            }
        EXPECT_TRUE(found) << "point " << i << " at " << h << "," << v;
    }

    // Copies the pixels row by row, so pixel (h, v) sits at v * 500 + h. This must happen while
    // the offscreen world is still the current port, because GetCPixel reads from there.
    TSArray<RGBColor> pixels(500 * 300);
    for (SInt16 v = 0; v < 300; ++v)
        for (SInt16 h = 0; h < 500; ++h) GetCPixel(h, v, &pixels[v * 500 + h]);
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    SString png;
    RGBColor key = white;
    ASSERT_TRUE(SPNG::ConstructPNG(pixels, frame, png, false, key));
    // The link names the running test program on Linux, so the picture lands beside it whatever
    // the working directory is.
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    // Opened as binary and written by length, since PNG data contains zero bytes and must not have
    // its line ends changed.
    std::ofstream((dir / "cellcycle-graph-picture.png").string(), std::ios::binary)
        .write(png.Data(), std::streamsize(png.Length()));
}
