// The cell-cycle node on the real DNA files (Tests/Data/dna) as the program
// reads them: the DNA stain's 20-bit area FL3-A, which the preferences put
// on a log scale unless it is kept linear. On that scale the peaks lie
// within the top decade and doubling a channel leaves the scale: the node
// notes once per fit that it takes the data as linear, and every model,
// whatever the options and the preparation of the histogram, says that it
// failed rather than show shares or means.
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(FCCNodeRealDNA, OnTheLogScaleEveryModelSaysItFailed)
{
    if (RealDataDir().empty() || !std::filesystem::is_directory(RealDataDir() + "/dna"))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/dna");
    InstallServiceDoubles();
    struct Models {
        const char* name;
        std::vector<SInt32> shown;
    };
    const Models kModels[] = {
        {"Watson and Dean-Jett-Fox", {kCCShowWatson, kCCShowDeanJettFox}},
        {"Dean-Jett-Fox synchronised", {kCCShowDeanJettFox, kCCShowDeanJettFoxSynch}},
        {"two populations", {kCCShow2Populations}},
        {"two populations, the second dividing", {kCCShow2Populations, kCCShow2PopulationsDividing}},
    };
    const UInt32 kPreparations[] = {0u, kCCFilterDebris, kCCFilterDoublets, kCCFilterDebris | kCCFilterDoublets};
    for (const char* file : {"188-15.LMD", "222.LMD", "248+S.LMD", "734.LMD"}) {
        SCOPED_TRACE(file);
        FWorkspace workspace;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(RealDataDir() + "/dna/" + file, &spec), noErr);
        auto* sample = new FSample(spec, &workspace);
        auto* root = new FSampleNode(sample, SString(file), &workspace);
        workspace.GetSampleMgr()->Add(sample);
        ASSERT_EQ(sample->Reload(true), 0);
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        GParameter* dna = sample->FindParmByName(SString("FL3-A"), false);
        ASSERT_NE(dna, nullptr);
        ASSERT_TRUE(dna->IsLog());
        for (const Models& m : kModels) {
            for (UInt32 preparation : kPreparations) {
                SCOPED_TRACE(std::string(m.name) + ", preparation " + std::to_string(preparation));
                TheNotificationDouble().Reset();
                auto* node = new FCCNode(root);
                root->InsertChild(node, false);
                node->SetXParameter(dna);
                node->SetFeatureFlags(kCCDefaultFeatureFlags | preparation);
                CCModelsOptions options = node->GetModelsOptions();
                std::fill(std::begin(options.show), std::end(options.show), UInt8(0));
                for (SInt32 s : m.shown) options.show[s] = 1;
                node->SetModelsOptions(options);
                node->CalcModels();
                CCModelsInfo* info = node->GetModelsInfo();
                ASSERT_TRUE(info->valid);
                ASSERT_GT(info->nModels, 0);
                const auto& notices = TheNotificationDouble().notices;
                ASSERT_EQ(notices.size(), 1u);
                EXPECT_NE(notices[0].message.find("LOG scale"), std::string::npos) << notices[0].message;
                for (SInt32 i = 0; i < info->nModels; ++i) {
                    CCModel* model = info->models[i];
                    SString name, g1, share;
                    model->GetModelAttribute(info->histogram, kAttrModel, false, name);
                    SCOPED_TRACE(Str(name));
                    EXPECT_FALSE(model->IsValid());
                    EXPECT_NE(model->GetFailure(), CCFitFailure::kNone);
                    model->GetModelAttribute(info->histogram, kAttrG1Mean, false, g1);
                    model->GetModelAttribute(info->histogram, kAttrPctG1, false, share);
                    EXPECT_EQ(Str(g1), "");
                    EXPECT_EQ(Str(share), "");
                }
                node->Delete();
            }
        }
        root->Delete();
    }
}

}  // namespace
