// The proliferation node: defaults, copies, the X parameter, the fit through
// the node and its settings, and both stored forms.
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Platforms/Proliferation/CCProlif.h"
#include "Tests/Source/Platforms/Proliferation/ProlifSyntheticHistograms.h"
#include "Tests/Source/Platforms/FitNodeTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using gatekinds::BE32;
using gatekinds::Bytes;
using gatekinds::Cat;
using gatekinds::Contents;
using gatekinds::HandleOf;
using gatekinds::MemoryStream;
using gatekinds::PString;

using fitnode::BE16;
using fitnode::OwnRecord;
using fitnode::XMLText;

// The stream form of a new eight-generation model, as the model writes it.
Bytes ProlifNodeModelRecord()
{
    // The new model is cut to eight peaks because a new node's settings say eight generations; the
    // bytes made here stand for the model part in ProlifNodeExpectedRecord. The downcast holds
    // only while kCCTypeProliferation makes a CCProlif.
    std::unique_ptr<CCModel> model(CCModel::CreateNewModel(kCCTypeProliferation));
    static_cast<CCProlif*>(model.get())->SetNPeaks(8);
    MemoryStream out;
    model->WriteToStream(out);
    return Contents(out);
}

// The node's ranges of those names (a node may read more than the one it
// makes), each with its position; then how many the node holds.
std::vector<std::string> ProlifNodeRanges(FProlifNode* node, std::initializer_list<const char*> names = {"R1"})
{
    std::vector<std::string> out;
    for (const char* name : names) {
        // Starting at -1 makes a marker that is found without its position being reported show up
        // in the text.
        SInt16 position = -1;
        ObRangeMarker* marker = node->FindMarkerByName(SString(name), &position);
        // A missing name becomes a row of its own instead of ending the loop, so a failed
        // comparison shows which of several ranges is lost.
        if (marker == nullptr) {
            out.push_back(std::string(name) + " missing");
            continue;
        }
        const Point p = marker->GetRawPoint(0);
        const Point q = marker->GetRawPoint(1);
        // Rows read "position name h,v h,v", horizontal before vertical: "1 R1 10,20 60,20" is the
        // marker at position 1, from 10 to 60 at level 20.
        out.push_back(std::to_string(position) + " " + name + " " + std::to_string(p.h) + "," + std::to_string(p.v) +
                      " " + std::to_string(q.h) + "," + std::to_string(q.v));
    }
    // The total comes last so that a range nobody asked for by name still breaks a comparison.
    out.push_back(std::to_string(node->CountRanges()) + " ranges");
    return out;
}

// The settings as one comparable text.
std::string ProlifNodeSettings(const FProlifNode& node)
{
    SInt32 generations = 0;
    bool fixedCV = false, fixedRatio = false, fixedBackground = false, constrained = false;
    float cv = 0, ratio = 0, background = 0;
    node.GetParameterValues(generations, fixedCV, cv, fixedRatio, ratio, fixedBackground, background, constrained);
    bool components = false, sum = false, fill = false, annotations = false;
    node.GetModelDrawOptions(components, sum, fill, annotations);
    char text[160];
    // The flags pass through the variable arguments as ints, hence %d. %g prints six significant
    // figures, so 0.45f reads "0.45" in spite of its rounding. The four draw digits are
    // components, sum, fill and annotations: "draw1101" has all but the fill switched on.
    std::snprintf(text, sizeof text, "g%d cv%d:%g ratio%d:%g bg%d:%g c%d draw%d%d%d%d", int(generations), fixedCV,
                  double(cv), fixedRatio, double(ratio), fixedBackground, double(background), constrained, components,
                  sum, fill, annotations);
    return text;
}

// Most expected texts below are this one with a field or two changed. The digit before each colon
// is the "fixed" flag and the number after it the value, so "cv0:5" is a CV of 5 that is not
// fixed.
constexpr const char* kProlifNodeDefaults = "g8 cv0:5 ratio0:0.5 bg0:0 c0 draw1101";

// A proliferation node under population A of the stat tree (FL1-H, linear).
class ProlifNodeTest : public stattree::StatTree {
protected:
    FProlifNode* AddProlif(FPopulationNode* parent = nullptr)
    {
        return fitnode::AddUnder<FProlifNode>(parent != nullptr ? parent : a);
    }
    FProlifNode* FromXML(const std::string& text, FSample* current, FAnalysisNode* parent = nullptr)
    {
        // The sample passed as current may be null; ranges then wait as text, which the last of
        // the XML tests relies on.
        return fitnode::FromXML<FProlifNode>(text, workspace, parent != nullptr ? parent : a, current);
    }
    // A sample parameter of that name, scale and kind.
    GParameter* AddParm(const char* name, bool log, UInt8 kind = kParmMeasured)
    {
        auto* p = new GParameter(SString(name), SString(), sample);
        // Only the first argument tells a log parameter from a linear one here; the other scale
        // values are the same for both.
        p->SetAxisValues(log ? 1 : 0, 1.0, 4.0f, 1024);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        p->SetKind(kind);
        sample->AddParameter(p, false);
        return p;
    }
};

// The two ends are given different levels, 20 and 5. Reading keeps the level of the lower end for
// both, so the range comes out as 10,20 to 60,20, and the records below expect that.
const char* const kProlifNodeXML = "<Proliferation name=\"Proliferation\" parameter=\"FL1-H\" minimum=\"0\" "
                                   "maximum=\"100\"><Range name=\"R1\" lower=\"10,20\" upper=\"60,5\"/>"
                                   "</Proliferation>";

// ---- records and copies ---------------------------------------------------------------

TEST_F(ProlifNodeTest, ANewNodeHoldsOneEightGenerationModelAndTheDefaults)
{
    FProlifNode* node = AddProlif();
    EXPECT_EQ(node->GetType(), UInt32(kProliferationNode));
    SString name;
    node->GetName(name);
    EXPECT_EQ(Str(name), "Proliferation");
    EXPECT_EQ(node->GetIndent(), a->GetIndent() + 1);
    EXPECT_FALSE(node->Rename());
    EXPECT_EQ(ProlifNodeSettings(*node), kProlifNodeDefaults);
    Rect layout{}, content{};
    node->GetLayoutRect(layout);
    node->GetContentRect(content);
    EXPECT_EQ(layout, (Rect{0, 0, 225, 309}));
    EXPECT_EQ(content, (Rect{7, 45, 184, 306}));

    // The model comes with the first computation or the options.
    SInt32 peaks = -1;
    // The -1 values cannot be mistaken for an answer: the second GetStats call has to overwrite
    // each of them with 0.
    float cv = -1, ratio = -1, background = -1, div = -1, rms = -1, rmsv = -1, prolif = -1, divided = -1,
          expansion = -1, sd = -1, replication = -1;
    // A pointer that is not null, and is never followed, so that a null afterwards can only have
    // been put there by GetStats.
    float* cells = reinterpret_cast<float*>(&peaks);
    // Without a model the call answers false, yet it still clears the cells pointer; a caller that
    // frees it in either case depends on that.
    EXPECT_FALSE(node->GetStats(peaks, cv, ratio, cells, div, background, rms, rmsv, prolif, divided, expansion, sd,
                                replication));
    EXPECT_EQ(cells, nullptr);
    // The number of generations has to be set first, since the model takes its peaks from the
    // settings when it is created: 6 here, not the default 8.
    node->SetNGenerations(6);
    node->CreateModelsFromOptions();
    CCModelsInfo* info = node->GetModelsInfo();
    ASSERT_EQ(info->nModels, 1);
    auto* model = dynamic_cast<CCProlif*>(info->models[0]);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetNPeaks(), 6);
    EXPECT_FALSE(info->valid);

    // An uncomputed model answers, with nothing in it.
    peaks = -1;
    // Both are spoiled again, because the call without a model may already have changed them.
    cells = reinterpret_cast<float*>(&peaks);
    // The answer is true as soon as a model exists, even though info->valid is still false.
    // Callers cannot take true to mean that a fit was made.
    EXPECT_TRUE(node->GetStats(peaks, cv, ratio, cells, div, background, rms, rmsv, prolif, divided, expansion, sd,
                               replication));
    EXPECT_EQ(peaks, 0);
    EXPECT_EQ(cells, nullptr);
    for (float v : {cv, ratio, background, div, rms, rmsv, prolif, divided, expansion, sd, replication})
        EXPECT_EQ(v, 0.0f);
}

TEST_F(ProlifNodeTest, PlainCopiesTakeTheDefaultsWhileDuplicatesCarryTheSettings)
{
    FProlifNode* node = FromXML(kProlifNodeXML, sample);
    ASSERT_NE(node, nullptr);
    node->SetNGenerations(5);
    node->SetFixedRatio(true, 0.45f);
    node->SetFixedCV(true, 7.0f);
    node->SetFixedBackground(true, 2.0f);
    node->SetConstrained(true);
    node->SetModelDrawOptions(false, true, true, false);
    const std::string settings = ProlifNodeSettings(*node);
    // Pinned before anything is copied: each setting but the drawn sum now differs from its
    // default, so a copy that lost one would show it.
    EXPECT_EQ(settings, "g5 cv1:7 ratio1:0.45 bg1:2 c1 draw0110");

    // CopyNode keeps the graph part, seen in the maximum of 100, but neither the settings nor the
    // ranges. The unique_ptr owns the copy; the cast pointer only borrows it.
    std::unique_ptr<STreeNode> copy(node->CopyNode());
    auto* plain = dynamic_cast<FProlifNode*>(copy.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(ProlifNodeSettings(*plain), kProlifNodeDefaults);
    EXPECT_EQ(plain->GetGInfo().maximum, 100);
    EXPECT_EQ(plain->CountRanges(), 0);

    // DupSelf, unlike CopyNode, brings the settings and the ranges along.
    std::unique_ptr<TwistListNode> dup(node->DupSelf(sample));
    auto* d = dynamic_cast<FProlifNode*>(dup.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ProlifNodeSettings(*d), settings);
    EXPECT_EQ(ProlifNodeRanges(d), ProlifNodeRanges(node));

    // The target is already in the tree with defaults of its own, so this checks that
    // CopyContentSelf overwrites settings, ranges and graph limits in place.
    FProlifNode* target = AddProlif(c);
    target->CopyContentSelf(node);
    EXPECT_EQ(ProlifNodeSettings(*target), settings);
    EXPECT_EQ(ProlifNodeRanges(target), ProlifNodeRanges(node));
    EXPECT_EQ(target->GetGInfo().maximum, 100);
}

TEST_F(ProlifNodeTest, TheDefaultXParameterPrefersLogFluorescenceOfTheRightKind)
{
    struct Case {
        const char* what;
        bool compensated;
        // Each entry is a name, then whether its scale is log, then its kind. They are added
        // behind the fixture's own linear FL1-H, which stays parameter 0 and is the last resort.
        std::vector<std::pair<const char*, std::pair<bool, UInt8>>> parameters;
        const char* chosen;
    };
    // The rows go down the order of preference. In the first, FSC-A is log but no fluorescence and
    // FL2-A is log but only measured, so Comp-FL3-A wins. In the fourth, no fluorescence has the
    // compensated kind, and the choice falls to the first log parameter, FSC-A, rather than to
    // FL2-A.
    const Case cases[] = {
        {"compensated sample: compensated log fluorescence",
         true,
         {{"FSC-A", {true, kParmMeasured}}, {"FL2-A", {true, kParmMeasured}}, {"Comp-FL3-A", {true, kParmCompensated}}},
         "Comp-FL3-A"},
        {"uncompensated sample: the first log fluorescence",
         false,
         {{"FSC-A", {true, kParmMeasured}}, {"FL2-A", {true, kParmMeasured}}},
         "FL2-A"},
        {"no log fluorescence: the first log parameter", false, {{"FSC-A", {true, kParmMeasured}}}, "FSC-A"},
        {"compensated, none compensated: the first log parameter",
         true,
         {{"FSC-A", {true, kParmMeasured}}, {"FL2-A", {true, kParmMeasured}}},
         "FSC-A"},
        {"nothing on a log scale: parameter 0", false, {{"FL2-A", {false, kParmMeasured}}}, "FL1-H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is rebuilt for each row; otherwise parameters added by earlier rows would
        // come first and decide the choice. Nodes and parameters obtained before this point must
        // not be used after it. The framework's own TearDown at the end matches the last SetUp.
        TearDown();
        SetUp();
        for (const auto& [name, how] : c.parameters) AddParm(name, how.first, how.second);
        sample->SetCompensatorID(c.compensated ? 1 : 0);
        FProlifNode* node = AddProlif();
        GParameter* x = node->GetXParameter();
        ASSERT_NE(x, nullptr);
        SString name;
        x->GetName(name);
        EXPECT_EQ(Str(name), c.chosen);
        // The name comes back as a Pascal string, a length byte and up to 255 characters, which is
        // why the buffer has 256 bytes. It must agree with the name of the parameter object.
        unsigned char out[256];
        node->GetXParameter(out);
        EXPECT_EQ(PStr(out), c.chosen);
    }
}

TEST_F(ProlifNodeTest, TheCommandOpensThePopulationsNodeOrMakesOne)
{
    // Counts direct children only. The tests compare with the count taken beforehand, so whatever
    // the fixture puts under the population does not matter.
    auto children = [](FAnalysisNode* parent) {
        SInt32 n = 0;
        for (FAnalysisNode* child = parent->Child(); child != nullptr; child = child->Next()) ++n;
        return n;
    };
    const SInt32 before = children(a);
    FProlifNode* made = FProlifNode::OpenForPopulation(a);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(children(a), before + 1);
    unsigned char name[256];
    made->GetXParameter(name);
    EXPECT_EQ(PStr(name), "FL1-H");
    // A second call must find the first node again: same pointer, and no further child.
    EXPECT_EQ(FProlifNode::OpenForPopulation(a), made);
    EXPECT_EQ(children(a), before + 1);
    // A population that happens to carry the name is no proliferation node.
    FPopulationNode* named = Add(c, "Proliferation", 50, 60);
    FProlifNode* under = FProlifNode::OpenForPopulation(c);
    ASSERT_NE(under, nullptr);
    // The two have different classes, so both are cast to their common base before the addresses
    // are compared.
    EXPECT_NE(static_cast<FAnalysisNode*>(under), static_cast<FAnalysisNode*>(named));
    EXPECT_EQ(FProlifNode::OpenForPopulation(nullptr), nullptr);
    // The windows opened go before the tree they show.
    for (FProlifNode* opened : {made, under})
        if (auto* window = dynamic_cast<GParentGraphWindow*>(opened->GetWindow(1))) {
            window->AllowDeletion();
            delete window;
        }
}

TEST_F(ProlifNodeTest, RemovingTheXParameterFromTheSampleDeletesTheNode)
{
    FProlifNode* node = FromXML("<Proliferation parameter=\"FL1-H\"/>", sample);
    ASSERT_NE(node, nullptr);
    // False means that the node stays, because its parameter is still in the sample.
    EXPECT_FALSE(node->NewParmInvalidateDataSelf(nullptr, 0));
    FProlifNode* orphan = FromXML("<Proliferation parameter=\"gone\"/>", sample);
    ASSERT_NE(orphan, nullptr);
    // True means that the node has deleted itself. From here on orphan is only an address to look
    // for among the children and must not be followed.
    EXPECT_TRUE(orphan->NewParmInvalidateDataSelf(nullptr, 0));
    for (FAnalysisNode* child = a->Child(); child != nullptr; child = child->Next())
        EXPECT_NE(child, static_cast<FAnalysisNode*>(orphan));
}

// ---- settings -------------------------------------------------------------------------

TEST_F(ProlifNodeTest, SettersClampAndDropTheStoredFitOnlyWhenTheyChangeIt)
{
    // With an uncomputed model the last computed values are 0; without a
    // model the flag and value are compared with the stored ones.
    struct Case {
        const char* what;
        // The lambdas capture nothing and so convert to plain function pointers; a null "before"
        // means that the row needs no preparation.
        void (*before)(FProlifNode*);
        void (*set)(FProlifNode*);
        bool keepsFit;
        const char* settings;
        // Rows that leave this out get a model, so only the "no model" rows have to spell it out.
        bool withModel = true;
    };
    // A row's outcome depends on what it is compared with. A fixed background of 0.005 is close
    // enough to the computed 0 to keep the fit, but without a model the changed flag alone drops
    // it. Likewise, without a model 0.601 counts as different from a stored 0.6. A value of -1
    // leaves the stored value alone, so unfixing the CV still shows 6.
    const Case cases[] = {
        {"generations 0", nullptr, [](FProlifNode* n) { n->SetNGenerations(0); }, false,
         "g1 cv0:5 ratio0:0.5 bg0:0 c0 draw1101"},
        {"generations 20", nullptr, [](FProlifNode* n) { n->SetNGenerations(20); }, false,
         "g12 cv0:5 ratio0:0.5 bg0:0 c0 draw1101"},
        {"the same generations", nullptr, [](FProlifNode* n) { n->SetNGenerations(8); }, true, kProlifNodeDefaults},
        {"the same constrained flag", nullptr, [](FProlifNode* n) { n->SetConstrained(false); }, true,
         kProlifNodeDefaults},
        {"constrained", nullptr, [](FProlifNode* n) { n->SetConstrained(true); }, false,
         "g8 cv0:5 ratio0:0.5 bg0:0 c1 draw1101"},
        {"unfixing a fixed CV keeps its value", [](FProlifNode* n) { n->SetFixedCV(true, 6.0f); },
         [](FProlifNode* n) { n->SetFixedCV(false, -1.0f); }, false, "g8 cv0:6 ratio0:0.5 bg0:0 c0 draw1101"},
        {"leaving an unfixed ratio unfixed", nullptr, [](FProlifNode* n) { n->SetFixedRatio(false, 0.7f); }, true,
         "g8 cv0:5 ratio0:0.7 bg0:0 c0 draw1101"},
        {"a fixed background near the 0 found", nullptr, [](FProlifNode* n) { n->SetFixedBackground(true, 0.005f); },
         true, "g8 cv0:5 ratio0:0.5 bg1:0.005 c0 draw1101"},
        {"draw options", nullptr, [](FProlifNode* n) { n->SetModelDrawOptions(true, false, true, true); }, true,
         "g8 cv0:5 ratio0:0.5 bg0:0 c0 draw1011"},
        {"no model: fixing the background", nullptr, [](FProlifNode* n) { n->SetFixedBackground(true, 0.005f); },
         false, "g8 cv0:5 ratio0:0.5 bg1:0.005 c0 draw1101", false},
        {"no model: the same fixed ratio again", [](FProlifNode* n) { n->SetFixedRatio(true, 0.6f); },
         [](FProlifNode* n) { n->SetFixedRatio(true, -1.0f); }, true, "g8 cv0:5 ratio1:0.6 bg0:0 c0 draw1101", false},
        {"no model: another fixed ratio", [](FProlifNode* n) { n->SetFixedRatio(true, 0.6f); },
         [](FProlifNode* n) { n->SetFixedRatio(true, 0.601f); }, false, "g8 cv0:5 ratio1:0.601 bg0:0 c0 draw1101",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FProlifNode* node = AddProlif();
        // Model and preparation come before the fit text is stored: a setter run as preparation
        // may itself drop the stored fit, which would spoil the row.
        if (c.withModel) node->CreateModelsFromOptions();
        if (c.before != nullptr) c.before(node);
        *node->GetSavedCoefficients()[0] = SString("stored fit");
        c.set(node);
        // Writing to entry 0 has made the list one long, so a count of 1 means that the text
        // survived the setter and any other count that it was dropped.
        EXPECT_EQ(node->GetSavedCoefficients().GetCount() == 1, c.keepsFit);
        EXPECT_EQ(ProlifNodeSettings(*node), c.settings);
    }
}

TEST_F(ProlifNodeTest, AGroupsCopyLeavesTheGroupOnlyForTheSettingsThatMatterToIt)
{
    ASSERT_NE(workspace.GetGroupMgr(), nullptr);
    FGroup& group = *workspace.GetGroupMgr()->CreateNewGroup(SString("G"), &workspace);
    ASSERT_NE(group.GetNode(), nullptr);
    // The group's own node hangs under the group's population, so it is made without one and then
    // inserted.
    auto* model = new FProlifNode(static_cast<FPopulationNode*>(nullptr));
    group.GetNode()->InsertChild(model, false);
    model->SetFixedRatio(true, 0.45f);
    struct Case {
        const char* what;
        void (*change)(FProlifNode*);
        bool staysInGroup;
    };
    // The CV and the background follow opposite rules. Fixing the CV keeps the tie to the group
    // while a new CV value cuts it, even when not fixed; fixing the background cuts the tie while
    // a new value that is not fixed keeps it.
    const Case cases[] = {
        {"the fixed-CV flag", [](FProlifNode* n) { n->SetFixedCV(true, -1.0f); }, true},
        {"the constrained flag", [](FProlifNode* n) { n->SetConstrained(true); }, true},
        {"the CV value", [](FProlifNode* n) { n->SetFixedCV(false, 6.0f); }, false},
        {"the generations", [](FProlifNode* n) { n->SetNGenerations(7); }, false},
        {"the fixed ratio", [](FProlifNode* n) { n->SetFixedRatio(true, 0.46f); }, false},
        {"the background while not fixed", [](FProlifNode* n) { n->SetFixedBackground(false, 3.0f); }, true},
        {"fixing the background", [](FProlifNode* n) { n->SetFixedBackground(true, -1.0f); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FProlifNode* node = AddProlif(root);
        // The node first gets the same fixed ratio as the group's node and only then its source.
        // In the other order this setter could itself cut the tie before the change under test.
        node->SetFixedRatio(true, 0.45f);
        node->SetSource(&group, false);
        c.change(node);
        EXPECT_EQ(node->GetSource() == &group, c.staysInGroup);
        // Each row starts from a fresh node, since a node that has left the group is of no use to
        // the next row.
        node->Delete();
    }
}

TEST_F(ProlifNodeTest, TheUndividedPeaksRangeBecomesTheFirstOptionInBuckets)
{
    FProlifNode* node = FromXML(kProlifNodeXML, sample);
    ASSERT_NE(node, nullptr);
    node->SetFixedCV(true, 4.0f);
    node->SetFixedRatio(true, 0.55f);
    node->CalcModels();   // remakes the model from the settings
    node->InvalidateModels();
    // The range's name lands in the G1 mean slot, the fixed CV in the G1 CV slot and the fixed
    // ratio in the G2 mean slot. The values are handed on without arithmetic, so they can be
    // compared exactly.
    const CCModelsOptions options = node->GetModelsOptions();
    EXPECT_EQ(options.slot[kCCSlotG1Mean].kind, WithinRange);
    EXPECT_EQ(PStr(options.slot[kCCSlotG1Mean].name), "R1");
    EXPECT_EQ(options.slot[kCCSlotG1CV].kind, FixedToValue);
    EXPECT_EQ(options.slot[kCCSlotG1CV].value, 4.0f);
    EXPECT_EQ(options.slot[kCCSlotG2Mean].kind, FixedToValue);
    EXPECT_EQ(options.slot[kCCSlotG2Mean].value, 0.55f);
    EXPECT_EQ(options.slot[kCCSlotSynchMean].kind, NotFixed);

    struct Case {
        SInt32 buckets;
        // The bounds are the raw positions times buckets / 256: with 1024 buckets 10..60 becomes
        // 40..240, with 128 it becomes 5..30, and with 256 it stays as it is.
        float low, high;
    };
    // The range spans raw positions 10..60; histograms of other sizes keep its place.
    for (const Case& c : {Case{1024, 40, 240}, Case{256, 10, 60}, Case{128, 5, 30}}) {
        SCOPED_TRACE(c.buckets);
        CCModelsInfo* info = node->GetModelsInfo();
        // The info holds its histogram by plain pointer, so the old one is deleted before the new
        // one takes its place, and the new one is left for the info to keep.
        delete info->histogram;
        info->histogram = new GHistogram(c.buckets, c.buckets);
        // ConvertOptions fills an array supplied by the caller, which must have room for every
        // option slot.
        CCParameterOptions out[kCCOptionSlots];
        node->ConvertOptions(out);
        EXPECT_EQ(out[kCCSlotG1Mean].low, c.low);
        EXPECT_EQ(out[kCCSlotG1Mean].high, c.high);
        // A high bound of -1 stands for "not bounded", so a slot without a range cannot be
        // confused with one whose range ends at 0.
        EXPECT_EQ(out[kCCSlotG2CV].high, -1.0f) << "no range, no bound";
    }
}

TEST_F(ProlifNodeTest, TheModelHistogramHasAtMost1024BucketsAndLinearDataIsNoticed)
{
    FProlifNode* node = AddProlif();
    // A data range of 4096 is folded into 1024 buckets, while 256 is below the limit and gets one
    // bucket for each value.
    for (auto [range, buckets] : {std::pair{4096u, 1024}, std::pair{256u, 256}}) {
        SCOPED_TRACE(range);
        parameter->SetDataRange(range);
        // What the node computed belongs to the old data range, so it is invalidated between
        // changing the range and making the histogram.
        node->InvalidateModels();
        node->MakeModelHistogram();
        ASSERT_NE(node->GetModelsInfo()->histogram, nullptr);
        EXPECT_EQ(node->GetModelsInfo()->histogram->GetNBuckets(), buckets);
        EXPECT_EQ(node->GetModelsInfo()->nBuckets, buckets);
    }
    // Cleared so that notice 0 below is the one raised by this CalcModels and not one left by
    // earlier steps.
    TheNotificationDouble().notices.clear();
    node->InvalidateModels();
    node->CalcModels();
    // This has to be an ASSERT, as the next lines index the first notice.
    ASSERT_FALSE(TheNotificationDouble().notices.empty());
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("LOG scaling"), std::string::npos);
    EXPECT_TRUE(TheNotificationDouble().notices[0].mayRemember);
}

// ---- the fit through the node ---------------------------------------------------------

// Eight generations at ratio 0.5 on a 4-decade log parameter, as events of
// a sample under population "All".
class ProlifNodeFitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The doubles are in place before any data is made, so the fit test can rely on seeing
        // every notice, or none.
        InstallServiceDoubles();
        prolifsynth::ProlifCase c;
        // The sum is 14900 cells, kept in total; the tolerances below are fractions of it.
        c.cells = {4000, 3000, 2500, 2000, 1500, 1000, 600, 300};
        data = prolifsynth::MakeProlifData(c, 7);
        const SInt32 n = data->sample->GetNRows();
        sample = new stattree::MemorySample(&workspace);
        FGateMgr* gates = sampletest::LoadEventsAndGates(*sample, n);
        auto* p = new GParameter(SString("CFSE-A"), SString(), sample);
        p->SetAxisValues(1, 1.0, 4.0f, prolifsynth::kChannels);
        p->SetDataLength(16);
        p->SetDataRange(prolifsynth::kChannels);
        p->SetNumEvents(n);
        // The array must exist with room for n values before the copy below writes into it.
        p->CreateDataArray(n);
        std::copy(data->parameter->GetDataPtr(), data->parameter->GetDataPtr() + n, p->GetDataPtr());
        sample->AddParameter(p, false);
        root = new FSampleNode(sample, SString("S"), &workspace);
        // The event bounds are inclusive, hence n - 1: the population holds all the events.
        all = stattree::AddEventPopulation(root, gates, root, "All", 0, n - 1);
        node = new FProlifNode(all);
        all->InsertChild(node, false);
        // Comes after the parameter is in the sample and the node in the tree. The expected cell
        // counts hold only if the choice falls on CFSE-A, whose data was copied in above.
        node->SetDefaultXParm();
        total = std::accumulate(c.cells.begin(), c.cells.end(), 0.0);
    }
    void TearDown() override
    {
        // Deleting the root takes down the tree with the node under test; after that the shared
        // histogram, which outlives any single node, is released for the next test.
        root->Delete();
        GHistogram::ReleasePersistentHistogram();
    }
    std::vector<float> Cells()
    {
        SInt32 peaks = 0;
        // Room for the eleven other statistics, which are needed only to make the call; v[0] is
        // the CV and v[1] the ratio.
        float v[11];
        float* cells = nullptr;
        EXPECT_TRUE(node->GetStats(peaks, v[0], v[1], cells, v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]));
        // The cell array belongs to the caller, so it is copied and then freed with delete[]. If
        // the call left it null with 0 peaks, both steps do nothing.
        std::vector<float> out(cells, cells + peaks);
        delete[] cells;
        return out;
    }
    float Ratio()
    {
        SInt32 peaks = 0;
        float cv = 0, ratio = 0, background = 0;
        // This is the ratio the last computation arrived at, not the one in the settings; the two
        // differ while the ratio is not fixed.
        EXPECT_TRUE(node->GetLastComputedParameters(peaks, cv, ratio, background));
        return ratio;
    }

    // Members are destroyed in reverse order, so the manager, declared first, is there before the
    // workspace and outlives it.
    TaskManager manager;
    FWorkspace workspace;
    std::unique_ptr<prolifsynth::ProlifData> data;
    stattree::MemorySample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* all = nullptr;
    FProlifNode* node = nullptr;
    double total = 0;
};

TEST_F(ProlifNodeFitTest, TheNodeFitsItsPopulationAndRestoresTheFitFromItsCoefficients)
{
    ASSERT_TRUE(node->CalcModels());
    EXPECT_TRUE(node->GetModelsInfo()->valid);
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << "a log parameter needs no advice";
    const std::vector<float> cells = Cells();
    ASSERT_EQ(cells.size(), 8u);
    // The same numbers as in SetUp; the two lists have to be changed together.
    const std::vector<double> truth = {4000, 3000, 2500, 2000, 1500, 1000, 600, 300};
    // 2% of the 14900 cells allows each generation to be off by 298, whatever its own size.
    for (size_t g = 0; g < cells.size(); ++g) EXPECT_NEAR(cells[g], truth[g], 0.02 * total) << g;
    EXPECT_NEAR(Ratio(), 0.5f, 0.01f);
    ASSERT_EQ(node->GetSavedCoefficients().GetCount(), 1);
    const std::string saved = Str(*node->GetSavedCoefficients()[0]);
    EXPECT_FALSE(saved.empty());

    // Invalidating the models keeps the texts; the next computation takes them.
    node->InvalidateModels();
    EXPECT_FALSE(node->GetModelsInfo()->valid);
    ASSERT_TRUE(node->CalcModels());
    // The texts carry the coefficients to limited figures.
    const std::vector<float> restored = Cells();
    ASSERT_EQ(restored.size(), cells.size());
    // Much closer than the tolerance against the truth, 14.9 cells, because only the rounding of
    // the saved text should separate the two results.
    for (size_t g = 0; g < cells.size(); ++g) EXPECT_NEAR(restored[g], cells[g], 0.001 * total) << g;
    // Taking the fit from the text must leave the text as it was; otherwise repeated invalidating
    // and restoring could make the values drift.
    EXPECT_EQ(Str(*node->GetSavedCoefficients()[0]), saved);
}

TEST_F(ProlifNodeFitTest, FixingAValueCloseToTheFitKeepsIt)
{
    ASSERT_TRUE(node->CalcModels());
    const float found = Ratio();
    // A step of 0.005 from the computed ratio keeps the fit and one of 0.012 drops it, so the
    // limit lies between the two. Both are measured from the value found, which is why it is read
    // once, before anything is fixed.
    node->SetFixedRatio(true, found + 0.005f);
    EXPECT_TRUE(node->GetModelsInfo()->valid);
    EXPECT_EQ(node->GetSavedCoefficients().GetCount(), 1);
    node->SetFixedRatio(true, found + 0.012f);
    EXPECT_FALSE(node->GetModelsInfo()->valid);
    EXPECT_EQ(node->GetSavedCoefficients().GetCount(), 0);
    // The refit honours the fixed ratio.
    ASSERT_TRUE(node->CalcModels());
    EXPECT_NEAR(Ratio(), found + 0.012f, 1e-4f);
}

// ---- the binary form ------------------------------------------------------------------

// The record kProlifNodeXML reads to, after the graph part.
Bytes ProlifNodeExpectedRecord()
{
    // In order: parameter name, minimum, maximum, model count and model, option block, range count
    // and ranges. Then the settings: two fixed flags, generations (8), ratio (0.5) and CV (5) as
    // IEEE floats, constrained, the background flag and value, components, sum and fill,
    // annotations, and last the number of saved coefficient texts. The node's reader depends on
    // this order, so a field moved here means a changed format.
    return Cat({PString("FL1-H"), BE32(0), BE32(100), BE32(1), ProlifNodeModelRecord(),
                [] {
                    // Entry 0 carries the range: kind 1, name "R1", value 0.
                    Bytes options(kCCModelsOptionsStreamSize, 0);
                    options[0] = WithinRange;
                    // The name is stored with its length in front, so this byte must equal the
                    // number of characters that follow it; the rest of the block stays zero.
                    options[1] = 2;
                    options[2] = 'R';
                    options[3] = '1';
                    return options;
                }(),
                BE32(1), PString("R1"), BE16(10), BE16(20), BE16(60),
                BE16(20), {0, 0}, BE32(8), BE32(0x3F000000), BE32(0x40A00000), {0}, {0}, BE32(0), {1, 1, 0},
                {1}, BE32(0)});
}

TEST_F(ProlifNodeTest, TheRecordIsPinnedAndReadsBackTheSame)
{
    FProlifNode* node = FromXML(kProlifNodeXML, sample);
    ASSERT_NE(node, nullptr);
    // Positions count from 1, not 0.
    EXPECT_EQ(ProlifNodeRanges(node), (std::vector<std::string>{"1 R1 10,20 60,20", "1 ranges"}));
    EXPECT_EQ(OwnRecord(*node), ProlifNodeExpectedRecord());

    node->SetNGenerations(6);
    node->SetFixedCV(true, 3.5f);
    node->SetFixedBackground(true, 1.25f);
    node->SetModelDrawOptions(false, false, true, false);
    *node->GetSavedCoefficients()[0] = SString("6,1.5,2,3");
    node->CreateModelsFromOptions();   // the options follow the settings
    const Bytes record = fitnode::Written(*node);
    const auto back = fitnode::ReadBack<FProlifNode>(record, kProliferationNode, workspace, sample);
    EXPECT_EQ(ProlifNodeSettings(*back), ProlifNodeSettings(*node));
    EXPECT_EQ(ProlifNodeRanges(back.get()), ProlifNodeRanges(node));
    ASSERT_EQ(back->GetSavedCoefficients().GetCount(), 1);
    // The number of peaks comes back with the stored model, although its fit is not used.
    EXPECT_EQ(static_cast<CCProlif*>(back->GetModelsInfo()->models[0])->GetNPeaks(), 6);
    EXPECT_FALSE(back->GetModelsInfo()->valid) << "the stored model is not taken as a fit";
    // Writing the node again must give the same bytes, which also covers fields that the checks
    // above do not look at.
    EXPECT_EQ(fitnode::Written(*back), record);
}

TEST(ProlifNodeStream, OlderRecordsReadAsTheirVersionsHoldThem)
{
    InstallServiceDoubles();
    // The part that all the versions below share: name, limits, no models, an empty option block
    // and no ranges. A version 46 record ends here.
    const Bytes head = Cat({PString("FL1-H"), BE32(0), BE32(0), BE32(0), Bytes(kCCModelsOptionsStreamSize, 0),
                            BE32(0)});
    const Bytes settings = Cat({{1, 1}, BE32(4), BE32(0x3F400000), BE32(0x40000000)});   // ratio 0.75, cv 2
    const Bytes background = Cat({{1}, BE32(0x3F800000)});                               // 1.0
    struct Case {
        SInt32 version;
        Bytes record;
        const char* settings;
        SInt32 saved;
    };
    // Up to version 74 each row appends what its version added: the two flags with generations,
    // ratio and CV, then constrained, background, three draw flags, annotations and saved texts.
    // Fields not yet in a record keep their defaults, so annotations are still on at 65 and go off
    // at 73. In the last row 40 generations become 12, while the zero ratio and CV are taken as
    // they are.
    const Case cases[] = {
        {46, head, kProlifNodeDefaults, 0},
        {47, Cat({head, settings}), "g4 cv1:2 ratio1:0.75 bg0:0 c0 draw1101", 0},
        {49, Cat({head, settings, {1}}), "g4 cv1:2 ratio1:0.75 bg0:0 c1 draw1101", 0},
        {51, Cat({head, settings, {0}, background}), "g4 cv1:2 ratio1:0.75 bg1:1 c0 draw1101", 0},
        {65, Cat({head, settings, {0}, background, {0, 0, 1}}), "g4 cv1:2 ratio1:0.75 bg1:1 c0 draw0011", 0},
        {73, Cat({head, settings, {0}, background, {0, 0, 1}, {0}}), "g4 cv1:2 ratio1:0.75 bg1:1 c0 draw0010", 0},
        {74, Cat({head, settings, {0}, background, {0, 0, 1}, {0}, BE32(1), BE32(1), {'c'}}),
         "g4 cv1:2 ratio1:0.75 bg1:1 c0 draw0010", 1},
        // Generations outside 1..12 are brought back into it.
        {74, Cat({head, {0, 0}, BE32(40), BE32(0), BE32(0), {0}, {0}, BE32(0), {1, 1, 0}, {1}, BE32(0)}),
         "g12 cv0:0 ratio0:0 bg0:0 c0 draw1101", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        FProlifNode node(kProliferationNode);
        MemoryStream in(HandleOf(c.record));
        // The version has to be set before reading, since it decides which fields the reader
        // expects.
        in.SetVersion(c.version);
        node.ReadSelf(in, static_cast<FSample*>(nullptr));
        // All bytes must be used up. A reader that skipped a field could still show the right
        // settings, but it would leave the next object in the stream misaligned.
        EXPECT_EQ(in.GetMarker(), in.GetLength());
        EXPECT_EQ(ProlifNodeSettings(node), c.settings);
        EXPECT_EQ(node.GetSavedCoefficients().GetCount(), c.saved);
        unsigned char name[256];
        node.GetXParameter(name);
        EXPECT_EQ(PStr(name), "FL1-H");
    }
}

TEST(ProlifNodeStream, DamagedRecordsAreRefusedWithTheStreamsError)
{
    InstallServiceDoubles();
    const Bytes head = Cat({PString("FL1-H"), BE32(0), BE32(0)});
    // A complete record, used only as the source for the shortened ones further down.
    const Bytes good = Cat({head, BE32(0), Bytes(kCCModelsOptionsStreamSize, 0), BE32(0), {0, 0}, BE32(8), BE32(0),
                            BE32(0), {0}, {0}, BE32(0), {1, 1, 0}, {1}, BE32(0)});
    struct Case {
        const char* what;
        Bytes record;
    };
    // The counts are signed when read, so the cast of -1 writes four bytes that come back as -1.
    // Each record ends with the bad count.
    const Case cases[] = {
        {"eleven models", Cat({head, BE32(11)})},
        {"a negative model count", Cat({head, BE32(UInt32(-1))})},
        {"a negative range count", Cat({head, BE32(0), Bytes(kCCModelsOptionsStreamSize, 0), BE32(UInt32(-2))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().notices.clear();
        FProlifNode node(kProliferationNode);
        MemoryStream in(HandleOf(c.record));
        // Later than all the versions in the test above, so every field up to the saved texts is
        // expected.
        in.SetVersion(125);
        try {
            node.ReadSelf(in, static_cast<FSample*>(nullptr));
            // Reached only when the damaged record was accepted; reading it without an exception
            // is itself the failure.
            ADD_FAILURE() << "read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
        EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    }
    // Cuts the good record at every fifth byte, starting with nothing at all. The length stays
    // below the full size, so each piece lacks something and must throw; which error code it
    // carries is left open here.
    for (size_t n = 0; n < good.size(); n += 5) {
        FProlifNode node(kProliferationNode);
        MemoryStream in(HandleOf(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n))));
        in.SetVersion(125);
        EXPECT_THROW(node.ReadSelf(in, static_cast<FSample*>(nullptr)), LException) << n;
    }
    // A parameter name longer than its field is cut, not written past it.
    const Bytes longName = Cat({PString(std::string(200, 'p')), BE32(0), BE32(0), BE32(0),
                                Bytes(kCCModelsOptionsStreamSize, 0), BE32(0)});
    FProlifNode node(kProliferationNode);
    MemoryStream in(HandleOf(longName));
    in.SetVersion(46);
    EXPECT_NO_THROW(node.ReadSelf(in, static_cast<FSample*>(nullptr)));
    unsigned char name[256];
    node.GetXParameter(name);
    // Of the 200 characters 31 remain.
    EXPECT_EQ(PStr(name), std::string(31, 'p'));
}

// ---- the XML form ---------------------------------------------------------------------

TEST_F(ProlifNodeTest, TheElementOmitsDefaultsAndReadsBackTheSame)
{
    FProlifNode* node = AddProlif();
    node->SetDefaultXParm();
    // The caller owns the element that StreamToXML returns.
    std::unique_ptr<SXMLElement> e(node->StreamToXML(nullptr));
    const std::string text = XMLText(e.get());
    // The limits are written even at 0, and the option slots even when they are not fixed; only
    // the settings listed below are left out at their defaults.
    for (const char* present : {"<Proliferation", "parameter=\"FL1-H\"", "minimum=\"0\"", "maximum=\"0\"", "<ModelOptions>",
                                "<G1Mean optionType=\"NotFixed\"", "<SecondG2CV optionType=\"NotFixed\""})
        EXPECT_NE(text.find(present), std::string::npos) << present << "\n" << text;
    // The search is case-sensitive, so "fixed" does not hit the "NotFixed" of the option slots.
    // The space before "ratio=" and "cv=" ties them to the start of an attribute name.
    for (const char* absent : {"fixed", "constrained", "draw", "fillModels", "numberGenerations", " ratio=", " cv=",
                               "background", "Coefficients", "showWatson", "<Range"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;

    node->SetFixedRatio(true, 0.45f);
    node->SetNGenerations(10);
    node->SetConstrained(true);
    node->SetModelDrawOptions(false, true, true, false);
    *node->GetSavedCoefficients()[0] = SString("6,1.5");
    // Needed for the G2Mean slot: the options take up the fixed ratio only when the models are
    // made from the settings again.
    node->CreateModelsFromOptions();
    std::unique_ptr<SXMLElement> full(node->StreamToXML(nullptr));
    const std::string fullText = XMLText(full.get());
    // Only the start of the ratio is compared, because 0.45 has no exact float and may be written
    // as 0.449999 or the like.
    for (const char* present : {"fixedRatio=\"1\"", "ratio=\"0.4", "constrained=\"1\"", "drawComponents=\"0\"",
                                "fillModels=\"1\"", "drawAnnotations=\"0\"", "numberGenerations=\"10\"",
                                "<G2Mean optionType=\"FixedToValue\"", "<Coefficients>", "<String>6,1.5</String>"})
        EXPECT_NE(fullText.find(present), std::string::npos) << present << "\n" << fullText;
    // Read back under another population, so the node that was written stays untouched for the
    // comparison.
    FProlifNode* back = FromXML(fullText, sample, c);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ProlifNodeSettings(*back), ProlifNodeSettings(*node));
    std::unique_ptr<SXMLElement> again(back->StreamToXML(nullptr));
    EXPECT_EQ(XMLText(again.get()), fullText);
}

TEST_F(ProlifNodeTest, TheElementsValuesReadAsTheBinaryFormLeavesThem)
{
    struct Case {
        const char* what;
        const char* attributes;
        const char* settings;
    };
    // An attribute that is absent leaves its default: fixing the CV alone does not touch the
    // ratio. Generations are brought into 1..12, so 20 becomes 12 and 0 becomes 1. Any flag value
    // other than 0 counts as on, as the 2 and the 5 show.
    const Case cases[] = {
        {"nothing fixed", "", kProlifNodeDefaults},
        {"a fixed CV alone", "fixedCV=\"1\" cv=\"3\"", "g8 cv1:3 ratio0:0.5 bg0:0 c0 draw1101"},
        {"too many generations", "numberGenerations=\"20\"", "g12 cv0:5 ratio0:0.5 bg0:0 c0 draw1101"},
        {"no generations", "numberGenerations=\"0\"", "g1 cv0:5 ratio0:0.5 bg0:0 c0 draw1101"},
        {"flags other than 1", "fixedRatio=\"2\" drawSum=\"5\" drawAnnotations=\"0\"",
         "g8 cv0:5 ratio1:0.5 bg0:0 c0 draw1100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FProlifNode* node =
            FromXML(std::string("<Proliferation parameter=\"FL1-H\" ") + c.attributes + "/>", sample);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(ProlifNodeSettings(*node), c.settings);
    }
}

TEST_F(ProlifNodeTest, RangesAreRaisedToLevel15AndWaitForTheirSampleWhenNeeded)
{
    // The level of the lower end decides and is raised to at least 15: "low" has 3 and gets 15,
    // with the 99 of its upper end ignored; "high" keeps its 40 and ignores the 2.
    const std::string ranges = "<Range name=\"low\" lower=\"10,3\" upper=\"60,99\"/>"
                               "<Range name=\"high\" lower=\"70,40\" upper=\"90,2\"/>";
    FProlifNode* node = FromXML("<Proliferation parameter=\"FL1-H\">" + ranges + "</Proliferation>", sample);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(ProlifNodeRanges(node, {"low", "high"}),
              (std::vector<std::string>{"1 low 10,15 60,15", "2 high 70,40 90,40", "2 ranges"}));
    EXPECT_TRUE(node->GetPendingRangeText().IsEmpty());

    FProlifNode* waiting = FromXML("<Proliferation parameter=\"FL1-H\">" + ranges + "</Proliferation>", nullptr);
    ASSERT_NE(waiting, nullptr);
    // Without a sample the ranges are kept as five fields each, name and two points, with a tab
    // after every field including the last. The levels are already adjusted at this stage.
    EXPECT_EQ(Str(waiting->GetPendingRangeText()), "low\t10\t15\t60\t15\thigh\t70\t40\t90\t40\t");
    // Turns the waiting text into markers and empties it, so that the ranges cannot be added twice
    // from the same text.
    waiting->SetGateStainNames();
    EXPECT_EQ(ProlifNodeRanges(waiting, {"low", "high"}), ProlifNodeRanges(node, {"low", "high"}));
    EXPECT_TRUE(waiting->GetPendingRangeText().IsEmpty());
}

// ---- in the workspace's tree ----------------------------------------------------------

TEST_F(ProlifNodeTest, APopulationCarriesItsProliferationNodeThroughBothForms)
{
    FProlifNode* node = FromXML(kProlifNodeXML, sample);
    ASSERT_NE(node, nullptr);
    // The result is kept in a local because read only points into what it holds.
    const auto carried = fitnode::ThroughStream<FProlifNode>(a, sample, workspace);
    FProlifNode* read = carried.node;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetType(), UInt32(kProliferationNode));
    EXPECT_EQ(OwnRecord(*read), ProlifNodeExpectedRecord());

    std::unique_ptr<SXMLElement> e(a->StreamToXML(nullptr));
    // The element found belongs to e, which must therefore live until its text has been taken.
    SXMLElement* element = e->GetFirstElement("Proliferation");
    ASSERT_NE(element, nullptr);
    FProlifNode* fromXML = FromXML(XMLText(element), sample, c);
    ASSERT_NE(fromXML, nullptr);
    // The stream and the XML are both held to the same pinned bytes, so the two stored forms
    // cannot drift apart unnoticed.
    EXPECT_EQ(OwnRecord(*fromXML), ProlifNodeExpectedRecord());
}

}  // namespace
