// The cell-cycle node on the real DNA files (Tests/Data/dna) as the program
// reads them: the DNA stain's 20-bit area FL3-A, which the default
// preferences put on a log scale and "Keep linear" keeps linear. On the log
// scale the node says once that it takes the data as linear and fits the
// histogram of the linear values, so both ways fit the same histogram; a
// fit shown valid lies on the sample's own G1 and G2, worked out from the
// files' bytes apart from the program's reader.
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphWindow/GraphTypes.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/SMultiPlot.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Source/Platforms/DNACellCycle/CCDNAFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/RenderedPicture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A DNA file as a sample of a workspace, FL3-A kept linear or not, with
// the sample's own G1 and G2 (in channels of 1024, which are the buckets of
// FL3-A kept linear).
class DNASample {
public:
    DNASample(const ccdna::DNAFileCase& c, bool keepLinear)
    {
        const std::string path = RealDataDir() + "/" + c.file;
        const std::vector<SInt32> counts = ccdna::DNAFileCounts(path, "FL3 INT LIN");
        if (counts.empty()) return;
        g1 = ccdna::HalfHeightCentroid(counts, c.g1Low, c.g1High);
        g2 = ccdna::HalfHeightCentroid(counts, c.g2Low, c.g2High);
        if (keepLinear) {
            PreferencesRecord* prefs = fWorkspace.WorkspacePreferences()->SetPreferenceSource(DT_32BitKeepAsLinear);
            prefs->DT_32BitKeepAsLinear[0]->Assign("FL3-A");
        }
        FSSpec spec;
        if (FSPathMakeFSSpec(path, &spec) != noErr) return;
        auto* sample = new FSample(spec, &fWorkspace);
        fRoot = new FSampleNode(sample, SString(c.file), &fWorkspace);
        fWorkspace.GetSampleMgr()->Add(sample);
        if (sample->Reload(true) != 0) return;
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        dna = sample->FindParmByName(SString("FL3-A"), false);
    }
    ~DNASample()
    {
        if (fRoot != nullptr) fRoot->Delete();
    }
    DNASample(const DNASample&) = delete;
    DNASample& operator=(const DNASample&) = delete;

    // A fitted node: models shown, feature flags, debris boundaries (data
    // units, 0 for the default), and a range on the G1 (raw 0-255) when given.
    FCCNode* Fit(const std::vector<SInt32>& shown, UInt32 features, float low = 0.0f, float high = 0.0f,
                 SInt16 rangeLow = 0, SInt16 rangeHigh = 0)
    {
        auto* node = new FCCNode(fRoot);
        fRoot->InsertChild(node, false);
        node->SetXParameter(dna);
        node->SetFeatureFlags(kCCDefaultFeatureFlags | features);
        if (high > 0.0f) node->SetBoundary(low, high);
        CCModelsOptions options = node->GetModelsOptions();
        std::fill(std::begin(options.show), std::end(options.show), UInt8(0));
        for (SInt32 s : shown) options.show[s] = 1;
        if (rangeHigh > 0) {
            auto* marker = new ObRangeMarker(SDimension16{256, 256}, false);
            marker->SetName(SString("G1"));
            marker->SetGateRange(rangeLow, rangeHigh, 0.5f);
            node->AddRange(marker);
            options.slot[kCCSlotG1Mean].kind = WithinRange;
            CCCopyName(SString("G1"), options.slot[kCCSlotG1Mean].name);
        }
        node->SetModelsOptions(options);
        node->CalcModels();
        return node;
    }

    double g1 = 0.0, g2 = 0.0;
    GParameter* dna = nullptr;

private:
    FWorkspace fWorkspace;
    FSampleNode* fRoot = nullptr;
};

// The model of the node with that name, null when it has none.
CCModel* NamedModel(FCCNode* node, const std::string& name)
{
    CCModelsInfo* info = node->GetModelsInfo();
    for (SInt32 i = 0; i < info->nModels; ++i) {
        SString text;
        info->models[i]->GetModelAttribute(info->histogram, kAttrModel, false, text);
        if (Str(text) == name) return info->models[i];
    }
    return nullptr;
}

std::string ModelText(FCCNode* node, CCModel* model, SInt16 code)
{
    SString text;
    model->GetModelAttribute(node->GetModelsInfo()->histogram, code, node->ShowSSubPhases(), text);
    return Str(text);
}

// The G1 and G2 positions of a cell-cycle model (first population).
float G1Of(CCModel* model) { return model->GetCoefficients()[1]; }
float G2Of(CCModel* model) { return model->GetCoefficients()[4]; }

#define QY_DNA_SAMPLE(var, which, linear)                                        \
    DNASample var(which, linear);                                                 \
    if (var.dna == nullptr) QY_FAIL_OR_SKIP_MISSING((which).file)

const ccdna::DNAFileCase& DNAFile(const char* name)
{
    for (const ccdna::DNAFileCase& c : ccdna::kDNAFiles)
        if (std::string(c.file) == name) return c;
    return ccdna::kDNAFiles[0];
}

// A G2 that is not at twice its G1, and a G1 that is no peak of the data,
// make a failed fit that says why; the Watson fit of the same node stays
// on the sample's peaks.
TEST(FCCNodeRealDNA, KeptLinearAG2NotAtTwiceG1OrAG1OnFlatDebrisFails)
{
    InstallServiceDoubles();
    struct Case {
        const char* file;
        float low, high;   // debris boundaries, 0 for none
        const char* model;
        CCFitFailure failure;
    };
    const Case kCases[] = {
        // Its G2 would be the standard's shoulder at 1.5 times G1.
        {"dna/188-15.LMD", 0, 0, "Dean/Jett/Fox", CCFitFailure::kNoG2Peak},
        // Its G1 on the flat debris above the cut, which has no peak there
        // (the sample's G1 taken into a polynomial S phase far below 0).
        {"dna/222.LMD", 1200, 3700, "Dean/Jett/Fox", CCFitFailure::kNoG1Peak},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.model);
        QY_DNA_SAMPLE(s, DNAFile(c.file), true);
        for (UInt32 split : {0u, UInt32(kCCSplitSPhase)}) {
            const UInt32 debris = c.high > 0.0f ? UInt32(kCCFilterDebris) : 0u;
            FCCNode* node = s.Fit({kCCShowWatson, kCCShowDeanJettFox}, debris | split, c.low, c.high);
            CCModel* model = NamedModel(node, c.model);
            ASSERT_NE(model, nullptr);
            EXPECT_FALSE(model->IsValid()) << "G1 " << G1Of(model) << " G2 " << G2Of(model);
            EXPECT_EQ(model->GetFailure(), c.failure) << CCFitFailureReason(model->GetFailure());
            EXPECT_EQ(ModelText(node, model, kAttrRMSD),
                      std::string("Failed (") + CCFitFailureReason(c.failure) + ")");
            if (c.high == 0.0f) {
                CCModel* watson = NamedModel(node, "Watson Pragmatic");
                ASSERT_TRUE(watson != nullptr && watson->IsValid());
                EXPECT_NEAR(G1Of(watson), s.g1, 0.03 * s.g1);
                EXPECT_NEAR(G2Of(watson), s.g2, 0.03 * s.g2);
            }
            node->Delete();
        }
    }
}

// Whether a fit is a result does not depend on showing the S phase whole
// or in quarters: a quarter a hair below 0 from the polynomial's bend near
// G2 is within the counting noise.
TEST(FCCNodeRealDNA, SplittingTheSPhaseLeavesAFitValid)
{
    InstallServiceDoubles();
    QY_DNA_SAMPLE(s, DNAFile("dna/188-15.LMD"), true);
    const std::vector<SInt32> kSets[] = {{kCCShowDeanJettFox, kCCShowDeanJettFoxSynch},
                                        {kCCShow2Populations}, {kCCShow2Populations, kCCShow2PopulationsDividing}};
    for (const std::vector<SInt32>& shown : kSets) {
        for (UInt32 split : {0u, UInt32(kCCSplitSPhase)}) {
            FCCNode* node = s.Fit(shown, split);
            CCModelsInfo* info = node->GetModelsInfo();
            ASSERT_EQ(info->nModels, 1);
            CCModel* model = info->models[0];
            SCOPED_TRACE(ModelText(node, model, kAttrModel) + (split ? ", split" : ""));
            if (shown.back() == kCCShow2PopulationsDividing) {
                // Its second population's G2 would be the off-scale pile.
                EXPECT_EQ(model->GetFailure(), CCFitFailure::kPeakOffScale);
            } else {
                ASSERT_TRUE(model->IsValid()) << ModelText(node, model, kAttrRMSD);
                EXPECT_NEAR(G1Of(model), s.g1, 0.03 * s.g1);
                EXPECT_NEAR(G2Of(model), s.g2, 0.03 * s.g2);
            }
            node->Delete();
        }
    }
}

// A debris cut set by the user inside the debris or on the peaks: the
// first peak above bucket 5 is then the cut's edge, and a fit that keeps it
// as G1 (or keeps a G2 against the upper cut) fails as cut off.
TEST(FCCNodeRealDNA, APeakAgainstADebrisCutFails)
{
    InstallServiceDoubles();
    struct Case {
        const char* file;
        bool g1Range;
        float low, high;   // 0, 0: the default 10 and 90 % of the scale
        const char* model;
    };
    const Case kCases[] = {
        {"dna/734.LMD", false, 320, 4000, "Watson Pragmatic"},
        {"dna/248+S.LMD", false, 600, 4000, "Watson Pragmatic"},
        {"dna/188-15.LMD", false, 600, 4000, "Dean/Jett/Fox"},
        // The G2 bump at channels 930-965 lies above the cut at 921.
        {"dna/222.LMD", true, 0, 0, "Watson Pragmatic"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.model);
        QY_DNA_SAMPLE(s, DNAFile(c.file), true);
        const SInt16 rangeLow = SInt16(std::ceil(0.97 * s.g1 / 4.0)), rangeHigh = SInt16(1.03 * s.g1 / 4.0);
        FCCNode* node = s.Fit({kCCShowWatson, kCCShowDeanJettFox}, kCCFilterDebris, c.low, c.high,
                              c.g1Range ? rangeLow : 0, c.g1Range ? rangeHigh : 0);
        CCModel* model = NamedModel(node, c.model);
        ASSERT_NE(model, nullptr);
        EXPECT_FALSE(model->IsValid()) << "G1 " << G1Of(model) << " G2 " << G2Of(model);
        EXPECT_EQ(model->GetFailure(), CCFitFailure::kPeakCut) << CCFitFailureReason(model->GetFailure());
        EXPECT_EQ(ModelText(node, model, kAttrRMSD),
                  std::string("Failed (") + CCFitFailureReason(CCFitFailure::kPeakCut) + ")");
        node->Delete();
    }
}

// Over the files, kept linear or not, with and without a range on the
// sample's G1, debris filter and split S phase, and debris boundaries from
// the debris across the G1 and below, at and above the G2: every model
// either fails or shows a G1 and a G2 within 3 % of the sample's own.
TEST(FCCNodeRealDNA, EveryFitShownValidLiesOnTheSamplesOwnPeaks)
{
    InstallServiceDoubles();
    struct Debris {
        bool on;
        float low, high;   // fractions of the own G1 and G2 when below 20, else data units
    };
    const Debris kDebris[] = {
        {false, 0, 0}, {true, 0, 0}, {true, 320, 4000}, {true, 600, 4000},
        {true, 0.25f, 4000}, {true, 0.5f, 4000}, {true, 0.7f, 4000}, {true, 0.75f, 4000}, {true, 0.8f, 4000},
        {true, 0.9f, 4000}, {true, 0.95f, 4000}, {true, 1.0f, 4000}, {true, 320, 0.9f}, {true, 320, 0.95f},
        {true, 320, 1.02f}, {true, 320, 1.1f},
    };
    for (const ccdna::DNAFileCase& file : ccdna::kDNAFiles) {
        for (bool linear : {true, false}) {
            SCOPED_TRACE(std::string(file.file) + (linear ? " kept linear" : " log"));
            QY_DNA_SAMPLE(s, file, linear);
            // A range a person draws on the sample's G1 peak (raw 0-255, 4 buckets each).
            const SInt16 rangeLow = SInt16(std::ceil(0.97 * s.g1 / 4.0)), rangeHigh = SInt16(1.03 * s.g1 / 4.0);
            int setting = 0;
            for (bool range : {false, true}) {
                for (const Debris& d : kDebris) {
                    ++setting;
                    // Every variant and both S-phase displays over the settings.
                    const bool variants = setting % 2 == 0, split = setting / 2 % 2 == 0;
                    auto units = [](float v, double peak) { return v < 20.0f ? float(v * peak * 4.0) : v; };
                    const float low = units(d.low, s.g1), high = units(d.high, s.g2);
                    std::vector<SInt32> shown = {kCCShowWatson, kCCShowDeanJettFox, kCCShow2Populations};
                    if (variants) shown.insert(shown.end(), {kCCShowDeanJettFoxSynch, kCCShow2PopulationsDividing});
                    const UInt32 features = (d.on ? kCCFilterDebris : 0u) | (split ? kCCSplitSPhase : 0u);
                    FCCNode* node = s.Fit(shown, features, low, high, range ? rangeLow : 0, range ? rangeHigh : 0);
                    CCModelsInfo* info = node->GetModelsInfo();
                    for (SInt32 i = 0; i < info->nModels; ++i) {
                        CCModel* model = info->models[i];
                        if (!model->IsValid()) continue;
                        SCOPED_TRACE(ModelText(node, model, kAttrModel) + (range ? ", G1 range" : "") +
                                     (d.on ? ", debris " + std::to_string(low) + ".." + std::to_string(high) : "") +
                                     (split ? ", split" : ""));
                        EXPECT_NEAR(G1Of(model), s.g1, 0.03 * s.g1);
                        EXPECT_NEAR(G2Of(model), s.g2, 0.03 * s.g2);
                    }
                    node->Delete();
                }
            }
        }
    }
}

// The files opened by name, FL3-A left to the default preferences or kept
// linear, and CC_UsePulseArea as given.
const char* const kDNAFileNames[] = {"188-15.LMD", "222.LMD", "248+S.LMD", "734.LMD"};

bool HaveDNAFiles() { return !RealDataDir().empty() && std::filesystem::is_directory(RealDataDir() + "/dna"); }

// A workspace with one DNA file read, FL3-A kept linear or left to the
// default preferences.
struct DNAOpened {
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;

    DNAOpened(const char* file, bool keepLinear, bool pulseArea = false)
    {
        if (keepLinear) {
            PreferencesRecord* prefs = workspace.WorkspacePreferences()->SetPreferenceSource(DT_32BitKeepAsLinear);
            prefs->DT_32BitKeepAsLinear.AddUnique(SString("FL3-A"));
        }
        workspace.WorkspacePreferences()->SetPreferenceSource(CC_UsePulseArea)->CC_UsePulseArea = pulseArea;
        FSSpec spec;
        EXPECT_EQ(FSPathMakeFSSpec(RealDataDir() + "/dna/" + file, &spec), noErr);
        sample = new FSample(spec, &workspace);
        root = new FSampleNode(sample, SString(file), &workspace);
        workspace.GetSampleMgr()->Add(sample);
        EXPECT_EQ(sample->Reload(true), 0);
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
    }
    ~DNAOpened() { root->Delete(); }
    DNAOpened(const DNAOpened&) = delete;
    DNAOpened& operator=(const DNAOpened&) = delete;

    GParameter* DNA() { return sample->FindParmByName(SString("FL3-A"), false); }

    FCCNode* Fit(const std::vector<SInt32>& shown, UInt32 preparation)
    {
        auto* node = new FCCNode(root);
        root->InsertChild(node, false);
        node->SetXParameter(DNA());
        node->SetFeatureFlags(kCCDefaultFeatureFlags | preparation);
        CCModelsOptions options = node->GetModelsOptions();
        std::fill(std::begin(options.show), std::end(options.show), UInt8(0));
        for (SInt32 s : shown) options.show[s] = 1;
        node->SetModelsOptions(options);
        node->CalcModels();
        return node;
    }
};

// The fit on the log scale takes the same linear histogram as the fit of
// the data kept linear: the same events, so the same total, and cumulative
// counts that differ only by the events of log channels shared between
// neighbouring buckets (well under 1 % of the events anywhere).
TEST(FCCNodeRealDNA, OnTheLogScaleTheFitTakesTheLinearValues)
{
    if (!HaveDNAFiles()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/dna");
    InstallServiceDoubles();
    for (const char* file : kDNAFileNames) {
        SCOPED_TRACE(file);
        DNAOpened logScale(file, false), linearScale(file, true);
        GParameter* logDNA = logScale.DNA();
        GParameter* linearDNA = linearScale.DNA();
        ASSERT_NE(logDNA, nullptr);
        ASSERT_NE(linearDNA, nullptr);
        ASSERT_TRUE(logDNA->IsLog());
        ASSERT_FALSE(linearDNA->IsLog());
        ASSERT_TRUE(FCCNode::FitsLinearValues(logDNA));
        ASSERT_FALSE(FCCNode::FitsLinearValues(linearDNA));
        TheNotificationDouble().Reset();
        FCCNode* onLog = logScale.Fit({kCCShowWatson, kCCShowDeanJettFox}, 0u);
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_NE(TheNotificationDouble().notices[0].message.find("LOG scale"), std::string::npos);
        FCCNode* onLinear = linearScale.Fit({kCCShowWatson, kCCShowDeanJettFox}, 0u);
        GHistogram* a = onLog->GetModelsInfo()->histogram;
        GHistogram* b = onLinear->GetModelsInfo()->histogram;
        ASSERT_TRUE(onLog->GetModelsInfo()->valid && a != nullptr && b != nullptr);
        ASSERT_EQ(a->GetNBuckets(), b->GetNBuckets());
        EXPECT_EQ(a->GetResolution(), b->GetResolution());
        EXPECT_EQ(a->GetTotal(), b->GetTotal());
        EXPECT_GT(a->GetTotal(), 0);
        SInt64 cumulativeA = 0, cumulativeB = 0, worst = 0;
        for (SInt32 i = 0; i < a->GetNBuckets(); ++i) {
            cumulativeA += a->EventsAt(i);
            cumulativeB += b->EventsAt(i);
            worst = std::max<SInt64>(worst, std::abs(cumulativeA - cumulativeB));
        }
        EXPECT_LT(double(worst), 0.01 * double(a->GetTotal()));

        // The graph shows what is fitted: a linear parameter of that name
        // whose events give the same histogram.
        GParameter* shown = onLog->GetGraphParameter(0, true, onLog->GetGraphSpec(1));
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->IsLog());
        EXPECT_EQ(Str(shown->Name()), "FL3-A");
        EXPECT_EQ(shown->GetDataRange(true), logDNA->GetDataRange(true));
        EXPECT_EQ(onLinear->GetGraphParameter(0, true, onLinear->GetGraphSpec(1)), linearDNA);
        GHistogram drawn(shown, logScale.sample->GetGateMgr(), 0, a->GetNBuckets(), 0, -1, false, false);
        ASSERT_EQ(drawn.GetTotal(), a->GetTotal());
        SInt64 cumulativeDrawn = 0, cumulativeFitted = 0, worstDrawn = 0;
        for (SInt32 i = 0; i < a->GetNBuckets(); ++i) {
            cumulativeDrawn += drawn.EventsAt(i);
            cumulativeFitted += a->EventsAt(i);
            worstDrawn = std::max<SInt64>(worstDrawn, std::abs(cumulativeDrawn - cumulativeFitted));
        }
        EXPECT_LT(double(worstDrawn), 0.01 * double(a->GetTotal()));
        onLog->Delete();
        onLinear->Delete();
    }
}

TEST(FCCNodeRealDNA, TheLogNoticeComesOnceWhileTheNodeFitsAgain)
{
    if (!HaveDNAFiles()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/dna");
    InstallServiceDoubles();
    DNAOpened dna(kDNAFileNames[0], false);
    TheNotificationDouble().Reset();
    FCCNode* node = dna.Fit({kCCShowWatson}, 0u);
    for (int i = 0; i < 3; ++i) {
        node->InvalidateData(false);
        node->CalcModels();
        ASSERT_TRUE(node->GetModelsInfo()->valid);
    }
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    node->Delete();
}

TEST(FCCNodeRealDNA, TheDefaultXParameterIsTheFirstFluorescenceFittedLinear)
{
    if (!HaveDNAFiles()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/dna");
    InstallServiceDoubles();
    struct Case {
        bool keepLinear, pulseArea;
        const char* chosen;
    };
    // Scatter comes first in these files, FL3-H before FL3-A; a linear one
    // before one fitted linear.
    const Case kCases[] = {{false, false, "FL3-H"}, {false, true, "FL3-A"}, {true, false, "FL3-A"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.keepLinear ? "kept linear" : "default") + (c.pulseArea ? ", pulse area" : ""));
        DNAOpened dna(kDNAFileNames[0], c.keepLinear, c.pulseArea);
        auto* node = new FCCNode(dna.root);
        dna.root->InsertChild(node, false);
        GParameter* x = node->GetXParameter(false);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(Str(x->Name()), c.chosen);
        node->Delete();
    }
}

}  // namespace

// The median of FL3-A as the program shows it: the value at rank
// ceil((n + 1) / 2) of the file's wide values. The instrument's wide data
// are shown as they are on a linear scale; on a log scale the log offset is
// divided by the DXP scaling factor (1024 by default), so the values read
// 1024 times smaller.
double ShownMedian(const std::vector<UInt32>& sorted, bool linear)
{
    const double median = double(sorted[(sorted.size() + 2) / 2 - 1]);
    return linear ? median : median / 1024.0;
}

// The median a statistic node shows, as a number.
double ShownValue(FStatNode* node)
{
    SString shown;
    node->GetInfo(shown);
    return std::atof(Str(shown).c_str());
}

// The scale's step at a value: one channel of the parameter's scale.
double ChannelStep(GParameter* p, double value)
{
    const SInt32 channel = p->ScaleToChannel(value, true);
    return std::fabs(p->ChannelToScale(channel + 1, false, true) - p->ChannelToScale(channel, false, true));
}

// The sample read again after a purge (as the memory manager does) shows
// FL3-A on the scale of its first read: the same median, log or linear.
TEST(FCCNodeRealDNA, ReadingTheFileAgainKeepsItsScale)
{
    if (!HaveDNAFiles()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/dna");
    InstallServiceDoubles();
    std::vector<UInt32> values = ccdna::DNAWideValues(RealDataDir() + "/dna/188-15.LMD", "FL3-A");
    ASSERT_FALSE(values.empty());
    std::sort(values.begin(), values.end());
    for (bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "kept linear" : "log");
        TaskManager tasks;
        DNAOpened opened("188-15.LMD", linear);
        auto* median = new FStatNode(SString("Median"), opened.root->GetIndent() + 1, kStat_Median, SString("FL3-A"),
                                     SString(), 0, &opened.workspace);
        opened.root->InsertChild(median, false);
        const double expected = ShownMedian(values, linear);
        for (int read = 1; read <= 2; ++read) {
            SCOPED_TRACE("read " + std::to_string(read));
            if (read == 2) {
                opened.sample->Purge(0);
                ASSERT_EQ(opened.sample->Reload(true), 0);
                median->InvalidateData(false);
            }
            opened.root->ScheduleRecalculate(true);
            tasks.DoTasks(false);
            ASSERT_NE(opened.DNA(), nullptr);
            EXPECT_EQ(opened.DNA()->IsLog(), !linear);
            EXPECT_NEAR(ShownValue(median), expected, ChannelStep(opened.DNA(), expected));
        }
    }
}

// A wide-data scale setting changed in the application's preferences while
// the sample is read: the keep-linear list (FL3-A named in it) or the switch
// that converts wide fluorescence data to log. A workspace whose setting came
// from the application follows it, whatever it set for itself of the other
// settings; one whose setting was set for the workspace keeps its own, and
// follows that when it changes. FL3-A goes to the scale its settings ask
// for, read again from the file: the median a statistic node shows stays
// the median of the file's own values (rank ceil((n + 1) / 2) of the 32-bit
// set), within a channel of the scale shown, and the fit is made again, on
// the sample's own G1 and G2.
TEST(FCCNodeRealDNA, ChangingWideDataScaleWithTheSampleReadTakesEffect)
{
    if (!HaveDNAFiles()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/dna");
    InstallServiceDoubles();
    const ccdna::DNAFileCase& file = DNAFile("dna/188-15.LMD");
    const std::string path = RealDataDir() + "/" + file.file;
    std::vector<UInt32> values = ccdna::DNAWideValues(path, "FL3-A");
    const std::vector<SInt32> counts = ccdna::DNAFileCounts(path, "FL3 INT LIN");
    ASSERT_FALSE(values.empty());
    std::sort(values.begin(), values.end());
    const double g1 = ccdna::HalfHeightCentroid(counts, file.g1Low, file.g1High);
    const double g2 = ccdna::HalfHeightCentroid(counts, file.g2Low, file.g2High);

    auto names = [](const char* name) {
        SStringArray list;
        if (name != nullptr) list.AddUnique(SString(name));
        return list;
    };
    // A setting that puts FL3-A on the linear scale or leaves it on log.
    struct Setting {
        UInt32 id;
        void (*put)(PreferencesRecord&, bool linear);
        bool (*linear)(GenericPreferences*);
    };
    const Setting keepLinear{DT_32BitKeepAsLinear,
                             [](PreferencesRecord& r, bool linear) {
                                 r.DT_32BitKeepAsLinear.Clear();
                                 if (linear) r.DT_32BitKeepAsLinear.AddUnique(SString("FL3-A"));
                             },
                             [](GenericPreferences* p) { return IsKeptAsLinear(p, SString("FL3-A")); }};
    const Setting fluorescenceToLog{
        DT_32BitConvertFlToLog, [](PreferencesRecord& r, bool linear) { r.DT_32BitConvertFlToLog = !linear; },
        [](GenericPreferences* p) { return !PreferenceOrFactory(p, DT_32BitConvertFlToLog).DT_32BitConvertFlToLog; }};

    struct Case {
        const char* what;
        const Setting& changed;   // in the application's preferences
        bool appStartsLinear;
        // What the workspace sets for itself before the changes (FL3-A on log).
        void (*own)(GenericPreferences&);
        bool follows;   // the workspace's setting follows the application's
    };
    auto ownList = [](GenericPreferences& p) {
        // A name the file lacks.
        p.SetPreferenceSource(DT_32BitKeepAsLinear)->DT_32BitKeepAsLinear.AddUnique(SString("FL9-A"));
    };
    auto ownFluorescenceToLog = [](GenericPreferences& p) {
        p.SetPreferenceSource(DT_32BitConvertFlToLog)->DT_32BitConvertFlToLog = true;
    };
    const Case kCases[] = {
        {"list from the application", keepLinear, false, nullptr, true},
        {"list set for the workspace", keepLinear, false, ownList, false},
        {"fluorescence to log from the application", fluorescenceToLog, false, nullptr, true},
        {"fluorescence to log set for the workspace", fluorescenceToLog, true, ownFluorescenceToLog, false},
        {"fluorescence to log from the application, list set for the workspace", fluorescenceToLog, false, ownList,
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The application's preferences, which the workspace takes its settings from.
        ScopedAppPreferences app;
        app.Set(DT_32BitKeepAsLinear)->DT_32BitKeepAsLinear = names(nullptr);
        c.changed.put(*app.Set(c.changed.id), c.appStartsLinear);
        TaskManager tasks;
        DNAOpened opened("188-15.LMD", false);
        if (c.own != nullptr) {
            c.own(*opened.workspace.WorkspacePreferences());
            // As the Workspace Preferences dialog's OK tells every workspace.
            gPrefsMgr->BroadcastMessage(msg_PreferencesChanged, nullptr);
        }
        auto* medianNode = new FStatNode(SString("Median"), opened.root->GetIndent() + 1, kStat_Median,
                                         SString("FL3-A"), SString(), 0, &opened.workspace);
        opened.root->InsertChild(medianNode, false);
        opened.root->ScheduleRecalculate(true);
        tasks.DoTasks(false);
        FCCNode* fit = opened.Fit({kCCShowWatson}, 0u);

        auto check = [&](bool linear) {
            GParameter* dna = opened.DNA();
            ASSERT_NE(dna, nullptr);
            EXPECT_EQ(dna->IsLog(), !linear);
            EXPECT_EQ(c.changed.linear(opened.workspace.WorkspacePreferences()), linear);
            const double median = ShownMedian(values, linear);
            EXPECT_NEAR(ShownValue(medianNode), median, ChannelStep(dna, median));
            EXPECT_EQ(FCCNode::FitsLinearValues(dna), !linear);
            fit->CalcModels();
            CCModel* watson = NamedModel(fit, "Watson Pragmatic");
            ASSERT_TRUE(watson != nullptr && watson->IsValid());
            EXPECT_NEAR(G1Of(watson), g1, 0.03 * g1);
            EXPECT_NEAR(G2Of(watson), g2, 0.03 * g2);
        };
        check(false);
        for (bool linear : {true, false}) {
            SCOPED_TRACE(linear ? "FL3-A linear in the application" : "FL3-A log in the application");
            c.changed.put(*app.Set(c.changed.id), linear);
            // As the Preferences dialog's OK tells every workspace.
            gPrefsMgr->BroadcastMessage(msg_PreferencesChanged, nullptr);
            EXPECT_FALSE(fit->GetModelsInfo()->valid && linear && c.follows) << "the fit on the old scale stayed";
            tasks.DoTasks(false);
            check(linear && c.follows);
        }
        if (!c.follows) {
            // The workspace's own setting changed (its Workspace Preferences),
            // which the same broadcast announces.
            SCOPED_TRACE("FL3-A linear in the workspace's own setting");
            c.changed.put(*opened.workspace.WorkspacePreferences()->SetPreferenceSource(c.changed.id), true);
            gPrefsMgr->BroadcastMessage(msg_PreferencesChanged, nullptr);
            tasks.DoTasks(false);
            check(true);
        }
        fit->Delete();
    }
}

// The graph of the fit with the debris filter on, on the default log
// display (the linear values fitted) and kept linear: the histogram is
// drawn on the Y axis the node sets for its labels and models, so its
// tallest bar stands at its count over the axis's top, within the axis.
// The bars are the file's own counts (buckets of 4 of its 1024 channels)
// between the boundaries, drawn to within 2 pixels when kept linear; the
// log display's linear values move some events between neighbouring
// buckets (up to 5 % of a bar).
TEST(FCCNodeRealDNA, WithTheDebrisFilterTheHistogramIsDrawnOnItsYAxis)
{
    if (!HaveDNAFiles()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/dna");
    InstallServiceDoubles();
    for (const char* name : kDNAFileNames) {
        const ccdna::DNAFileCase& file = DNAFile((std::string("dna/") + name).c_str());
        const std::vector<SInt32> counts = ccdna::DNAFileCounts(RealDataDir() + "/" + file.file, "FL3 INT LIN");
        ASSERT_EQ(counts.size(), 1024u);
        for (bool linear : {false, true}) {
            SCOPED_TRACE(std::string(name) + (linear ? " kept linear" : " log display"));
            DNAOpened opened(name, linear);
            FCCNode* node = opened.Fit({kCCShowWatson}, kCCFilterDebris);
            GraphSpec* spec = node->GetGraphSpec(1);
            ASSERT_NE(spec, nullptr);
            // As the cell-cycle window shows it: a histogram of the DNA parameter.
            spec->SetType(kGraphTypeHistogram);
            spec->SetXAxisName(SString("FL3-A"));
            spec->SetFlags(spec->GetFlags() & ~UInt32(kPlotSmooth));
            spec->SetYAxisLimits(0.0f, 0.0f, true);
            node->SetLimits(spec);
            float bottom = 0, top = 0;
            spec->GetYAxisLimits(bottom, top);
            ASSERT_GT(top, bottom);
            float low = 0, high = 0;
            node->GetBoundary(low, high);
            // Boundaries in the fitted histogram's units: its range over 1024 a file channel.
            const double perChannel = double(node->GetModelsInfo()->histogram->GetResolution()) / 1024.0;
            std::vector<double> bars(256, 0.0);
            for (SInt32 channel = 0; channel < 1024; ++channel) bars[size_t(channel / 4)] += counts[size_t(channel)];
            const SInt32 first = SInt32(double(low) / perChannel) / 4, last = SInt32(double(high) / perChannel) / 4;
            for (SInt32 b = 0; b < 256; ++b)
                if (b < first || b > last) bars[size_t(b)] = 0.0;
            const double tallest = *std::max_element(bars.begin(), bars.end());
            EXPECT_LE(tallest, double(top)) << "the tallest bar above the axis";

            FMultiPlot plotter(spec->GetPrefsSource());
            std::unique_ptr<PicList> picture(
                plotter.PlotGraph(node, spec, spec->GetFlags(), nullptr, -1, nullptr, nullptr, nullptr));
            ASSERT_NE(picture, nullptr);
            const Rect bounds = picture->BoundingRect(false);
            RenderedPicture drawn(picture.get(), SInt16(bounds.right - bounds.left), SInt16(bounds.bottom - bounds.top));
            const SInt32 highest = drawn.TopmostDarkRow();
            const double height = drawn.height;
            EXPECT_GT(highest, 0) << "the tallest bar reaches past the axis's top";
            EXPECT_NEAR(height - double(highest), tallest / double(top) * height, linear ? 2.0 : 0.05 * height)
                << "bar " << tallest << " on an axis to " << top;
            node->Delete();
        }
    }
}
