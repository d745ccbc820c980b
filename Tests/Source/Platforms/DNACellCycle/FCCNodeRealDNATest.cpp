// The cell-cycle node on the real DNA files (Tests/Data/dna) as the program
// reads them: the DNA stain's 20-bit area FL3-A, which the default
// preferences put on a log scale and "Keep linear" keeps linear. On the log
// scale the node says once that it takes the data as linear and fits the
// histogram of the linear values, so both ways fit the same histogram.
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kDNAFiles[] = {"188-15.LMD", "222.LMD", "248+S.LMD", "734.LMD"};

bool HaveDNAFiles() { return !RealDataDir().empty() && std::filesystem::is_directory(RealDataDir() + "/dna"); }

// A workspace with one DNA file read, FL3-A kept linear or left to the
// default preferences.
struct DNASample {
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;

    DNASample(const char* file, bool keepLinear, bool pulseArea = false)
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
    ~DNASample() { root->Delete(); }
    DNASample(const DNASample&) = delete;
    DNASample& operator=(const DNASample&) = delete;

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
    for (const char* file : kDNAFiles) {
        SCOPED_TRACE(file);
        DNASample logScale(file, false), linearScale(file, true);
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
    DNASample dna(kDNAFiles[0], false);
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
        DNASample dna(kDNAFiles[0], c.keepLinear, c.pulseArea);
        auto* node = new FCCNode(dna.root);
        dna.root->InsertChild(node, false);
        GParameter* x = node->GetXParameter(false);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(Str(x->Name()), c.chosen);
        node->Delete();
    }
}

}  // namespace
