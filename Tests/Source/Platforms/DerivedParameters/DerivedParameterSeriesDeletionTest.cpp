// Deleting the parameters of one reduction series by its base: only names of
// exactly that series go; an empty base still takes the whole kind.
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"

#include "Source/Data/Platforms/DerivedParameters/ReductionSeriesNames.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A sample with FL1 and the derived-parameter manager that adds to it.
struct DSDSample {
    // FL1 has to be in place before AddPCA runs, because the specification text there refers to it
    // by name. It also takes index 0, which is why the expected lists below start with "FL1".
    DSDSample()
    {
        auto* fl1 = new GParameter(SString("FL1"), SString(), &sample);
        fl1->SetDataLength(16);
        fl1->SetDataRange(1024);
        sample.AddParameter(fl1, true);
    }

    void AddPCA(const char* name)
    {
        // The specification text is the same on each call, so the parameters made here differ in
        // name alone. The record is a separate buffer that this method releases itself once the
        // manager has taken what it needs.
        SString spec("1\t1\t0\t1\tFL1\t1"), n(name), label;
        char* record = dp.CreatePCAParameterSpec(spec, n, label, false, 1024, 0.0, 0.0f, 1.0f);
        EXPECT_EQ(dp.AddNewDerivedParm(record), kDPAddedParameter) << name;
        DisposeDPRecord(record);
    }

    void AddTSNE(const char* name)
    {
        // A t-SNE parameter goes straight into the sample with its kind set by hand. The manager
        // is not involved and no record is created, unlike in AddPCA, so deletion has to cope with
        // both ways of storing a reduction.
        auto* p = new GParameter(SString(name), SString(), &sample);
        p->SetKind(kParmTSNE);
        sample.AddParameter(p, true);
    }

    // Every name after FL1, t-SNE ones as t-SNE parameters, the others as
    // PCA-specified derived parameters.
    void AddAll(const std::vector<std::string>& names)
    {
        // Starts at 1 because the constructor has already added names[0], FL1. The "LDA" names
        // also go to AddPCA, so an LDA parameter has the same specification as a PCA one and can
        // be told apart by its name alone.
        for (size_t i = 1; i < names.size(); ++i) {
            if (names[i].rfind("tSNE", 0) == 0)
                AddTSNE(names[i].c_str());
            else
                AddPCA(names[i].c_str());
        }
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (SInt16 i = 0; i < sample.GetNParms(); ++i)
            out.push_back(Str(sample.GetParmNoLoad(i)->Name()));
        return out;
    }

    // The order of these three members matters: the sample is built with the workspace's address
    // and the manager with a reference to the sample. Destruction runs the other way round, so
    // neither outlives what it refers to.
    FWorkspace workspace;
    FSample sample{&workspace};
    DerivedParameterManager dp{sample};
};

class DerivedSeriesDeletionTest : public ::testing::Test {
public:
    void SetUp() override { InstallServiceDoubles(); }
};

}  // namespace

TEST_F(DerivedSeriesDeletionTest, ABaseTakesOnlyItsOwnSeries)
{
    struct Case {
        const char* what;
        // The deletion is stored as a function so that one loop can drive three different methods.
        // "any" is the result it must return, and "left" lists the surviving names in their
        // original order.
        std::function<bool(DerivedParameterManager&)> remove;
        bool any;
        std::vector<std::string> left;
    };
    // "P" is the start of "Pop", so a plain prefix match on "PCA P" would also take "PCA Pop 1/3".
    // The series are interleaved as well, so a deletion has to skip over survivors between two
    // hits, as with "PCA P 1/2" and "PCA P 2/2".
    const std::vector<std::string> all = {"FL1", "PCA P 1/2", "PCA Pop 1/3", "PCA P 2/2", "LDA P 1/2",
                                          "LDA Pop 1/2", "tSNE P 1/2", "tSNE Pop 1/2", "tSNE P 2/2", "tSNE Pop 2/2"};
    const Case cases[] = {
        {"PCA P", [](DerivedParameterManager& m) { return m.DeletePCAParms(SString("P")); }, true,
         {"FL1", "PCA Pop 1/3", "LDA P 1/2", "LDA Pop 1/2", "tSNE P 1/2", "tSNE Pop 1/2", "tSNE P 2/2", "tSNE Pop 2/2"}},
        {"LDA Pop", [](DerivedParameterManager& m) { return m.DeleteLDAParms(SString("Pop")); }, true,
         {"FL1", "PCA P 1/2", "PCA Pop 1/3", "PCA P 2/2", "LDA P 1/2", "tSNE P 1/2", "tSNE Pop 1/2", "tSNE P 2/2",
          "tSNE Pop 2/2"}},
        {"tSNE P", [](DerivedParameterManager& m) { return m.DeletetSNEParms(SString("P")); }, true,
         {"FL1", "PCA P 1/2", "PCA Pop 1/3", "PCA P 2/2", "LDA P 1/2", "LDA Pop 1/2", "tSNE Pop 1/2", "tSNE Pop 2/2"}},
        {"PCA Po (no such series)", [](DerivedParameterManager& m) { return m.DeletePCAParms(SString("Po")); }, false,
         all},
        {"all PCA", [](DerivedParameterManager& m) { return m.DeletePCAParms(SString()); }, true,
         {"FL1", "LDA P 1/2", "LDA Pop 1/2", "tSNE P 1/2", "tSNE Pop 1/2", "tSNE P 2/2", "tSNE Pop 2/2"}},
        {"all t-SNE", [](DerivedParameterManager& m) { return m.DeletetSNEParms(SString()); }, true,
         {"FL1", "PCA P 1/2", "PCA Pop 1/3", "PCA P 2/2", "LDA P 1/2", "LDA Pop 1/2"}},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh sample, since the deletion changes it. The check on the names
        // before the deletion stops the test if the setup itself went wrong, so a later mismatch
        // can be blamed on the deletion.
        DSDSample f;
        f.AddAll(all);
        ASSERT_EQ(f.Names(), all);
        EXPECT_EQ(c.remove(f.dp), c.any) << c.what;
        EXPECT_EQ(f.Names(), c.left) << c.what;
        // Records and parameters stay paired: every derived parameter left
        // still finds its record.
        for (SInt16 i = 0; i < f.sample.GetNParms(); ++i) {
            GParameter* p = f.sample.GetParmNoLoad(i);
            // t-SNE parameters have a different kind and no record, so they are passed over here.
            if (p->GetKind() == kParmDerived) {
                EXPECT_GT(f.dp.GetDerivedSpecNumber(p), 0) << c.what << ": " << Str(p->Name());
            }
        }
    }
}

TEST_F(DerivedSeriesDeletionTest, ExistsTestFollowsTheSameRule)
{
    // Both series are called "Pop". Asking for "P" must fail despite the shared first letter, and
    // asking for LDA "Pop" must fail although PCA and t-SNE have a series of that name.
    DSDSample f;
    f.AddPCA("PCA Pop 1/2");
    f.AddTSNE("tSNE Pop 1/2");
    FSample& sample = f.sample;
    EXPECT_FALSE(SampleHasReductionSeries(sample, EReductionKind::kPCA, SString("P")));
    EXPECT_TRUE(SampleHasReductionSeries(sample, EReductionKind::kPCA, SString("Pop")));
    EXPECT_FALSE(SampleHasReductionSeries(sample, EReductionKind::kTSNE, SString("P")));
    EXPECT_TRUE(SampleHasReductionSeries(sample, EReductionKind::kTSNE, SString("Pop")));
    EXPECT_FALSE(SampleHasReductionSeries(sample, EReductionKind::kLDA, SString("Pop")));
}

TEST_F(DerivedSeriesDeletionTest, ASeriesDeletionNeverWidensToTheWholeKind)
{
    struct Case {
        const char* what;
        EReductionKind kind;
        const char* base;
        bool any;
        std::vector<std::string> left;
    };
    // The two spaces in "PCA  1/2" are deliberate: kind, space, empty base, space, number. Each
    // kind has such a series, and PCA and t-SNE also have a "P" series that must survive when the
    // empty base is deleted.
    const std::vector<std::string> all = {"FL1", "PCA  1/2", "PCA P 1/2", "LDA  1/1", "tSNE  1/2", "tSNE P 1/2"};
    const Case cases[] = {
        // A base left empty names the series "PCA  k/n", not every PCA parameter.
        {"PCA, empty base", EReductionKind::kPCA, "", true, {"FL1", "PCA P 1/2", "LDA  1/1", "tSNE  1/2", "tSNE P 1/2"}},
        {"LDA, empty base", EReductionKind::kLDA, "", true, {"FL1", "PCA  1/2", "PCA P 1/2", "tSNE  1/2", "tSNE P 1/2"}},
        {"t-SNE, empty base", EReductionKind::kTSNE, "", true, {"FL1", "PCA  1/2", "PCA P 1/2", "LDA  1/1", "tSNE P 1/2"}},
        {"PCA P", EReductionKind::kPCA, "P", true, {"FL1", "PCA  1/2", "LDA  1/1", "tSNE  1/2", "tSNE P 1/2"}},
        {"LDA P (none)", EReductionKind::kLDA, "P", false, all},
    };
    for (const auto& c : cases) {
        DSDSample f;
        f.AddAll(all);
        // DeleteReductionSeries treats an empty base as a literal series name, whereas
        // DeletePCAParms and DeletetSNEParms in the first test take an empty string to mean the
        // whole kind.
        EXPECT_EQ(f.dp.DeleteReductionSeries(c.kind, SString(c.base)), c.any) << c.what;
        EXPECT_EQ(f.Names(), c.left) << c.what;
    }
}
