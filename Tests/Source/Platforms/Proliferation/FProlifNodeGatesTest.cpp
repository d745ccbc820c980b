// The proliferation node's range marker and the generation gates it makes.
#include "Platform/Framework/LException.h"
#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Tests/Source/Platforms/Proliferation/ProlifNodeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using prolifnodetest::ProlifTree;

ObRangeMarker* ProlifGatesMarker(const char* name)
{
    auto* marker = new ObRangeMarker(SDimension16{256, 256}, false);
    marker->SetName(SString(name));
    marker->SetGateRange(100, 200, 0.5f);
    return marker;
}

ObRangeMarker* ProlifGateMarkerOf(FPopulationNode* node)
{
    auto* gate = dynamic_cast<FPolygonGate*>(node->GetGate());
    return gate != nullptr ? dynamic_cast<ObRangeMarker*>(gate->GetPolygon()) : nullptr;
}

std::vector<std::string> ProlifChildNames(FAnalysisNode* parent)
{
    std::vector<std::string> names;
    for (FAnalysisNode* child = parent->Child(); child != nullptr; child = child->Next()) {
        SString name;
        child->GetName(name);
        names.push_back(Str(name));
    }
    return names;
}

void ProlifExpectFailedCheck(const std::function<void()>& action, const std::string& expression)
{
    TheFailedCheckDouble().reports.clear();
    try {
        action();
        ADD_FAILURE() << "no failed check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, expression);
}

class ProlifGatesTest : public ProlifTree {};

}  // namespace

// Peaks at 800, 400 and 200 of a 1024-channel parameter: each gate runs from
// the midpoint to the next peak up to one channel below the previous gate,
// a step higher than the one before, and counts the events of its range.
TEST_F(ProlifGatesTest, GenerationGatesSplitBetweenPeaks)
{
    FProlifNode* node = AddProlif(a);
    HalvingFit(*node, 3);
    TheNameQuestionDouble().answers.Push(std::optional<std::string>("Gen "));
    node->CreateGates();
    ASSERT_EQ(TheNameQuestionDouble().prompts.size(), 1u);
    EXPECT_EQ(TheNameQuestionDouble().prompts[0], "Enter the prefix for the new subsets' names:");
    ASSERT_EQ(node->CurGateListNum(), 3);
    RecalculateAll();

    struct Expected {
        const char* name;
        SInt16 low, high, level;
        SInt32 events;   // A's events (channel 10 i, i < 60) within the range
    };
    const Expected expected[] = {
        {"Gen 0", 150, 250, 76, 0},    // channels 600..1000
        {"Gen 1", 75, 149, 136, 30},   // channels 300..599
        {"Gen 2", 25, 74, 196, 20},    // channels 100..299
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        FPopulationNode* population = nullptr;
        for (FAnalysisNode* child = a->Child(); child != nullptr; child = child->Next()) {
            SString name;
            child->GetName(name);
            if (Str(name) == e.name) population = dynamic_cast<FPopulationNode*>(child);
        }
        ASSERT_NE(population, nullptr);
        ObRangeMarker* marker = ProlifGateMarkerOf(population);
        ASSERT_NE(marker, nullptr);
        SInt16 low = 0, high = 0;
        marker->GetGateRange(low, high);
        EXPECT_EQ(low, e.low);
        EXPECT_EQ(high, e.high);
        EXPECT_EQ(marker->GetGateYPosition(), e.level);
        SString axis;
        marker->GetXAxisName(axis);
        EXPECT_EQ(Str(axis), "FL1-H");
        EXPECT_EQ(population->Count(false), e.events);
    }
}

// A fit gone astray (peaks far beyond the range, or not a number) still
// makes its gates, pinned to what a gate's coordinates can hold, holding no
// events.
TEST_F(ProlifGatesTest, GatesOfAFitGoneAstrayArePinned)
{
    struct Case {
        float position;
        SInt16 bound;
    };
    const Case cases[] = {{1e30f, 32767}, {-1e30f, -32767}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        FProlifNode* node = AddProlif(b);
        node->SetNGenerations(3);
        prolifnodetest::SetFit(*node, parameter, 1024, {c.position, 20.0f, 0.5f, 0.0f, 100.0f, 100.0f, 100.0f});
        TheNameQuestionDouble().answers.Push(std::optional<std::string>("G"));
        node->CreateGates();
        ASSERT_EQ(node->CurGateListNum(), 3);
        RecalculateAll();
        for (FAnalysisNode* child = b->Child(); child != nullptr; child = child->Next()) {
            auto* population = dynamic_cast<FPopulationNode*>(child);
            if (population == nullptr) continue;
            ObRangeMarker* marker = ProlifGateMarkerOf(population);
            ASSERT_NE(marker, nullptr);
            SInt16 low = 1, high = 1;
            marker->GetGateRange(low, high);
            EXPECT_EQ(low, c.bound);
            EXPECT_EQ(high, c.bound);
            EXPECT_EQ(population->Count(false), 0);
        }
        while (FAnalysisNode* child = b->Child()) child->Delete();
    }
}

// Names carry two digits from ten generations on.
TEST_F(ProlifGatesTest, GenerationNamesAndDigits)
{
    struct Case {
        SInt32 generations;
        std::vector<std::string> first, last;
    };
    const Case cases[] = {
        {8, {"Generation #0", "Generation #1"}, {"Generation #7"}},
        {10, {"Generation #00", "Generation #01"}, {"Generation #09"}},
        {12, {"Generation #00"}, {"Generation #10", "Generation #11"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generations);
        FProlifNode* node = AddProlif(b);
        HalvingFit(*node, c.generations);
        TheNameQuestionDouble().answers.Push(std::optional<std::string>("Generation #"));
        node->CreateGates();
        EXPECT_EQ(node->CurGateListNum(), c.generations);
        const std::vector<std::string> names = ProlifChildNames(b);
        ASSERT_EQ(names.size(), static_cast<size_t>(c.generations) + 1);
        // The node itself first, then generation 0 on.
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(names[1 + i], c.first[i]);
        for (size_t i = 0; i < c.last.size(); ++i)
            EXPECT_EQ(names[names.size() - c.last.size() + i], c.last[i]);
        while (FAnalysisNode* child = b->Child()) child->Delete();
    }
}

// Without a fit only the notice shows; a cancelled prefix makes nothing; a
// node that hangs under no population cannot gate.
TEST_F(ProlifGatesTest, NoGatesWithoutFitOrPrefixOrPopulation)
{
    FProlifNode* node = AddProlif(a);
    const std::vector<std::string> before = ProlifChildNames(a);
    node->CreateGates();
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message,
              "You must have a valid computed model before Qyntel can create gates.");
    EXPECT_TRUE(TheNameQuestionDouble().prompts.empty());
    EXPECT_EQ(ProlifChildNames(a), before);

    HalvingFit(*node, 3);
    TheNameQuestionDouble().answers.Push(std::nullopt);
    node->CreateGates();
    EXPECT_EQ(node->CurGateListNum(), 0);
    EXPECT_EQ(ProlifChildNames(a), before);

    auto orphan = std::make_unique<FProlifNode>(static_cast<FPopulationNode*>(nullptr));
    HalvingFit(*orphan, 3);
    TheNameQuestionDouble().answers.Push(std::optional<std::string>("G"));
    try {
        orphan->CreateGates();
        ADD_FAILURE() << "gates made under the sample node";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), static_cast<ExceptionCode>('nilP'));
    }
    EXPECT_EQ(orphan->CurGateListNum(), 0);
}

// The overlay opens on the generations under their parent, and not once one
// of them is gone, even while the parent still has as many children.
TEST_F(ProlifGatesTest, OverlayOfTheGenerations)
{
    FProlifNode* node = AddProlif(a);
    HalvingFit(*node, 3);
    TheNameQuestionDouble().answers.Push(std::optional<std::string>("Gen "));
    node->CreateGates();
    const SInt32 children = a->CountChildren();
    auto overlays = [&] {
        SInt32 n = 0;
        for (FAnalysisNode* child = a->Child(); child != nullptr; child = child->Next())
            n += dynamic_cast<FOverlayNode*>(child) != nullptr ? 1 : 0;
        return n;
    };
    node->ShowOverlay();
    ASSERT_EQ(overlays(), 1);
    EXPECT_EQ(a->CountChildren(), children + 1);

    // Generation 1 deleted: the parent still has enough children, but one
    // of the listed populations is gone.
    for (FAnalysisNode* child = a->Child(); child != nullptr; child = child->Next()) {
        SString name;
        child->GetName(name);
        if (Str(name) == "Gen 1") {
            child->Delete();
            break;
        }
    }
    ASSERT_GE(a->CountChildren(), node->CurGateListNum() + 1);
    node->ShowOverlay();
    EXPECT_EQ(overlays(), 1);
}

// The one range: added with mask bit 1 and no annotation, found by name,
// deleted with the fit invalidated only when an option entry names it.
TEST_F(ProlifGatesTest, RangeListOperations)
{
    FProlifNode* node = AddProlif(a);
    ObRangeMarker* range = ProlifGatesMarker("Undivided");
    node->AddRange(range);
    EXPECT_EQ(range->GetMaskBit(), 1);
    EXPECT_EQ(node->NthCCRange(1), range);
    SInt16 position = -1;
    EXPECT_EQ(node->FindMarkerByName(SString("Undivided"), &position), range);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(node->FindMarkerByName(SString("Other"), &position), nullptr);
    EXPECT_EQ(position, 0);

    ProlifExpectFailedCheck([&] { node->AddRange(ProlifGatesMarker("Second")); }, "fRangeArray.GetCount() == 0");
    ProlifExpectFailedCheck([&] { node->NthCCRange(2); }, "inRowNum <= 1");

    ObDrawList list;
    node->AddAllPolys(list);
    ASSERT_EQ(list.Count(), 1);
    const RGBColor fill = range->GetFillColor(), first = IndexToColor(18, 128);
    EXPECT_TRUE(fill.red == first.red && fill.green == first.green && fill.blue == first.blue);

    // The model's option entry 0 names the range: deleting it drops the fit.
    struct Case {
        bool named;
        bool validAfter;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.named);
        if (node->CountRanges() == 0) node->AddRange(ProlifGatesMarker("Undivided"));
        CCModelsOptions options = node->GetModelsOptions();
        if (c.named) node->SetModelsOptions(options);   // entry 0 takes the range's name
        EXPECT_EQ(node->RangeInUse(SString("Undivided")), c.named);
        prolifnodetest::SetFit(*node, parameter, 1024, {800.0f, 20.0f, 0.5f, 0.0f, 100.0f});
        EXPECT_FALSE(node->DeleteRange(SString("Missing")));
        EXPECT_TRUE(node->DeleteRange(SString("Undivided")));
        EXPECT_EQ(node->CountRanges(), 0);
        EXPECT_EQ(node->GetModelsInfo()->valid, c.validAfter);
    }
}
