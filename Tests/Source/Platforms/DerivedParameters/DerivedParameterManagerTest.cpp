/*
 * Exercises the manager that turns definition records into derived parameters of a sample and
 * computes their values. A test adds measured parameters, has the manager create a record or
 * builds one by hand, adds it and disposes of the record itself. Adding both stores a definition,
 * numbered from 1, and puts a parameter into the sample; ComputeParm fills in that parameter's
 * events later. Removing, rebuilding, deleting and the XML round trip then work on those
 * definitions. The compute tests fill the source channels with simple repeating patterns, so that
 * expected values can be worked out per event. Test doubles take the place of notifications,
 * questions and failed-check reports.
 */
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"

#include "Platform/Framework/LException.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/ISampleWorkspace.h"
#include "Source/Documents/Workspace/FWorkspace.h"
// Calibrations are the workspace's, reached through the program's own services.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Tests/Source/Platforms/DerivedParameters/DPTestElements.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A sample with measured parameters and its derived-parameter manager.
class DerivedParameterManagerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        InstallServiceDoubles();
        // Some tests count these reports, so none may be left from an earlier test.
        TheFailedCheckDouble().reports.clear();
    }

    // Gives the sample a 16-bit parameter of 1024 channels, with four decades if it is to be
    // logarithmic. The parameter is not deleted here, and the tests go on using the returned
    // pointer while the sample holds it.
    GParameter* AddMeasured(const char* name, const char* stain = "", bool log = false)
    {
        auto* p = new GParameter(SString(name), SString(stain), &sample);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        if (log)
            p->SetLogDecadesOffset(4.0f, 1.0, false);
        sample.AddParameter(p, true);
        return p;
    }

    UInt8 AddAlgebraic(const char* name, const char* formula)
    {
        SString f(formula), n(name), label;
        // Disposed also when the add fails a check and throws.
        std::unique_ptr<char, void (*)(char*)> record(
            dp.CreateAlgebraicParameterSpec(f, n, label, false, 1024, 0.0, 0.0f, 1.0f),
            [](char* r) { DisposeDPRecord(r); });
        return dp.AddNewDerivedParm(record.get());
    }

    // Fills in the record by hand, so nothing looks at the two source names before
    // AddNewDerivedParm does. That lets a test name a parameter that does not exist. The text
    // fields are Pascal strings of at most 31 characters.
    UInt8 AddRatio(const char* name, const char* a, const char* b)
    {
        char* record = NewDPRecord(DPRecordSize(kDPKindRatio));
        auto* r = reinterpret_cast<RatioParameterInfo*>(record);
        r->common.kind = kDPKindRatio;
        r->common.range = 4096;
        r->common.gain = 1.0f;
        DPSetText(r->common.name, 31, SString(name));
        DPSetText(r->numerator, 31, SString(a));
        DPSetText(r->denominator, 31, SString(b));
        const UInt8 result = dp.AddNewDerivedParm(record);
        DisposeDPRecord(record);
        return result;
    }

    // The index is the number of the definition, counted from 1, and not the position of the
    // parameter in the sample.
    std::string FormulaOf(SInt16 index)
    {
        SString text;
        dp.GetAlgebraicSpecification(index, text, 1.0f);
        return Str(text);
    }

    // The order of these members matters: the sample is built on the workspace and the manager on
    // the sample, and they are destroyed in reverse.
    FWorkspace workspace;
    FSample sample{&workspace};
    DerivedParameterManager dp{sample};
};

}  // namespace

TEST_F(DerivedParameterManagerTest, UniqueNamesCompareCaselessly)
{
    AddMeasured("FL1");
    AddMeasured("fl1-1");
    SString name("FL1");
    dp.MakeParameterNameUnique(name);
    // "FL1" is taken, and the next try, "FL1-1", equals "fl1-1" when case is ignored, so the
    // suffix goes on to 2.
    EXPECT_EQ(Str(name), "FL1-2");
    SString free("FL2");
    dp.MakeParameterNameUnique(free);
    EXPECT_EQ(Str(free), "FL2");
}

TEST_F(DerivedParameterManagerTest, LongerNamesAreReplacedFirst)
{
    AddMeasured("CD4");
    AddMeasured("CD45");
    SString formula("CD45 + CD4 * EVENT #");
    dp.DP_ReplaceParameterNames(formula);
    // The numbers are positions in the sample counted from 0: CD4 is 0 and CD45 is 1. Were CD4
    // replaced first, "CD45" would turn into "QY_Parmx_05".
    EXPECT_EQ(Str(formula), "QY_Parmx_1 + QY_Parmx_0 * QY_Parmx_#");
}

TEST_F(DerivedParameterManagerTest, TestAlgebra)
{
    AddMeasured("CD4");
    AddMeasured("CD45");
    // Makes 251 characters: the 4 of "CD4+" and 247 digits. The formula is well formed, so its
    // length alone gets it refused, and that refusal comes without a message.
    const std::string tooLong = "CD4+" + std::string(247, '1');
    const struct { std::string formula; bool ok; const char* error; } cases[] = {
        {"CD45 + cd4", true, ""},
        {"log(CD4) * 2", true, ""},
        {"FOO + 1", false, "Parameter name not recognized."},
        {tooLong, false, ""},
    };
    for (const auto& c : cases) {
        SString formula(c.formula.c_str()), error;
        EXPECT_EQ(dp.TestAlgebra(formula, &error), c.ok) << c.formula;
        EXPECT_EQ(Str(error), c.error) << c.formula;
        // The message is optional; without a place to put it the verdict must be the same.
        EXPECT_EQ(dp.TestAlgebra(formula, nullptr), c.ok) << c.formula;
    }
    SString broken("CD4 + (CD45"), error;
    EXPECT_FALSE(dp.TestAlgebra(broken, &error));
    // Only the presence of a message is checked for an unclosed bracket, not its wording.
    EXPECT_GT(error.Length(), 0);
}

TEST_F(DerivedParameterManagerTest, AddingAndReplacing)
{
    AddMeasured("CD4", "A");
    AddMeasured("CD8", "B");
    ASSERT_EQ(AddAlgebraic("Sum", "CD4 + CD8"), kDPAddedParameter);
    ASSERT_EQ(sample.GetNParms(), 3);
    GParameter* sum = sample.GetParm(2, false);
    EXPECT_EQ(sum->GetKind(), kParmDerived);
    EXPECT_EQ(Str(sum->Name()), "Sum");
    // Definitions are numbered from 1, which leaves 0 to say that a parameter is not derived.
    EXPECT_EQ(dp.GetDerivedSpecNumber(sum), 1);
    EXPECT_EQ(dp.GetDerivedSpecNumber(sample.GetParm(0, false)), 0);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // Same name: the old one goes, with notification 67.
    ASSERT_EQ(AddAlgebraic("sum", "CD4 * 2"), kDPReplacedParameter);
    EXPECT_EQ(sample.GetNParms(), 3);
    EXPECT_EQ(dp.GetDerivationSpecs().GetCount(), 1u);
    EXPECT_EQ(FormulaOf(1), "CD4 * 2");
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("previous version of a derived parameter"),
              std::string::npos);
}

// The node that shows the sample hears of every change to its parameters:
// a new one rebuilds its parameter menus, a computed one invalidates what
// was drawn of that parameter, a deletion invalidates everything.
struct RecordingSampleOwner final : ISampleOwner {
    void GetOwnerName(SString& out) const override { out.Assign("owner"); }
    bool OwnerWasDeleted() const override { return false; }
    void OwnerParametersChanged(GParameter** parameters, SInt16 count) override
    {
        // Reduces each call to one entry: the parameter when exactly one is named, otherwise null.
        changed.push_back(count == 1 && parameters != nullptr ? parameters[0] : nullptr);
    }
    void OwnerDimensionsChanged() override { ++dimensions; }
    void DeleteOwner() override {}
    FPopulationNode* OwnerRootPopulation() override { return nullptr; }
    void SetOwnerDeleted(bool) override {}
    bool OwnerIsVisible() const override { return true; }
    void SetOwnerVisible(bool) override {}
    void DeselectOwnerTree() override {}
    bool OwnerHasAnalyses() const override { return false; }
    void WriteOwner(SCommonStreamIO&) override {}
    SXMLElement* OwnerToXML() override { return nullptr; }
    void RefreshStainNamesBelow() override {}

    std::vector<GParameter*> changed;   // null: all of them
    int dimensions = 0;
};

TEST_F(DerivedParameterManagerTest, TheSamplesNodeHearsOfAddedComputedAndDeletedParameters)
{
    RecordingSampleOwner owner;
    sample.SetNode(nullptr, &owner);
    AddMeasured("CD4");
    // Read after CD4 went in, since adding a measured parameter may count as well. From here each
    // addition and each deletion must raise it by exactly one.
    const int before = owner.dimensions;
    ASSERT_EQ(AddAlgebraic("Twice", "CD4 * 2"), kDPAddedParameter);
    EXPECT_EQ(owner.dimensions, before + 1);

    GParameter* twice = sample.GetParm(1, false);
    // Forgets what adding the parameter reported, so that the list holds the effect of the
    // computation alone.
    owner.changed.clear();
    dp.ComputeParm(twice);
    EXPECT_EQ(owner.changed, std::vector<GParameter*>{twice});

    owner.changed.clear();
    dp.DeleteDerivedParameter(twice);
    EXPECT_EQ(owner.changed, std::vector<GParameter*>{nullptr});
    EXPECT_EQ(owner.dimensions, before + 2);
    // The owner is a local object while the sample belongs to the fixture and lives longer, so the
    // link has to be cut before the owner goes.
    sample.ClearNode();
}

// A replacement that fails its check leaves the old parameter in place and
// says so with its own result.
TEST_F(DerivedParameterManagerTest, FailedReplacementKeepsTheOldParameter)
{
    AddMeasured("CD4");
    AddMeasured("CD8");
    ASSERT_EQ(AddAlgebraic("Mix", "CD4 + CD8"), kDPAddedParameter);
    // The additions are lambdas without captures, which convert to plain function pointers; the
    // fixture is therefore passed in. The last two rows name the very parameter being replaced,
    // once in other case: the old one would be gone when the new one needed it.
    const struct { const char* what; UInt8 (*add)(DerivedParameterManagerTest&); } cases[] = {
        {"ratio with a missing denominator", [](DerivedParameterManagerTest& t) { return t.AddRatio("Mix", "CD4", "CD9"); }},
        {"formula naming no parameter", [](DerivedParameterManagerTest& t) { return t.AddAlgebraic("Mix", "FOO * 2"); }},
        {"formula naming the replaced parameter", [](DerivedParameterManagerTest& t) { return t.AddAlgebraic("Mix", "MIX * 2"); }},
        {"ratio of the replaced parameter", [](DerivedParameterManagerTest& t) { return t.AddRatio("Mix", "Mix", "CD4"); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.add(*this), kDPNotAdded) << c.what;
        EXPECT_EQ(sample.GetNParms(), 3) << c.what;
        ASSERT_EQ(dp.GetDerivationSpecs().GetCount(), 1u) << c.what;
        EXPECT_EQ(FormulaOf(1), "CD4 + CD8") << c.what;
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    // A new name that fails changes nothing either.
    EXPECT_EQ(AddRatio("R", "CD4", "CD9"), kDPNotAdded);
    EXPECT_EQ(sample.GetNParms(), 3);
    EXPECT_EQ(AddRatio("R", "CD4", "CD8"), kDPAddedParameter);
    // A ratio has no formula text of its own in its record; its specification is put together from
    // the two source names.
    EXPECT_EQ(FormulaOf(2), "CD4 / CD8");
}

TEST_F(DerivedParameterManagerTest, ReplacingAMeasuredParameterIsAFailedCheck)
{
    AddMeasured("CD4");
    AddMeasured("CD8");
    // A measured parameter holds acquired data, so it is not replaced in the way a derived one is.
    // The check throws out of AddNewDerivedParm, and the sample must still have its two
    // parameters.
    EXPECT_THROW(AddAlgebraic("CD8", "CD4 * 2"), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "parm->IsDerived()");
    EXPECT_EQ(sample.GetNParms(), 2);
}

TEST_F(DerivedParameterManagerTest, GainOffsetFormulaUsesTheParameterGain)
{
    AddMeasured("FL1", "CD3");
    char* record = dp.CreateGainOffsetParameterSpec(sample.GetParm(0, false), 2.0f, 5.0f);
    ASSERT_EQ(dp.AddNewDerivedParm(record), kDPAddedParameter);
    DisposeDPRecord(record);
    GParameter* adj = sample.GetParm(1, false);
    EXPECT_EQ(Str(adj->Name()), "Adj. FL1");
    EXPECT_EQ(Str(adj->Stain()), "CD3");
    // Starts with other text to show that success overwrites it. When the parameter is not
    // derived, the call returns false and also empties the text.
    SString text("old");
    ASSERT_TRUE(dp.GetAlgebraicSpecification(adj, text));
    EXPECT_EQ(Str(text), "FL1 * 2 + 5");
    EXPECT_FALSE(dp.GetAlgebraicSpecification(sample.GetParm(0, false), text));
    EXPECT_EQ(Str(text), "");
}

TEST_F(DerivedParameterManagerTest, TimeScale)
{
    // The gain is channels per second. 120 seconds on 256 channels give 2.13, and 1023 seconds
    // still fit that range; from 1024 on the range is 1024 channels, which makes the gain exactly
    // 1 here.
    const struct { SInt32 seconds; SInt16 range; float gain; } cases[] = {
        {120, 256, 256.0f / 120}, {1023, 256, 256.0f / 1023}, {1024, 1024, 1.0f}};
    for (const auto& c : cases) {
        DerivedParameterCommon record{};
        dp.SetTimeParameterInfo(&record, c.seconds);
        EXPECT_EQ(record.range, c.range) << c.seconds;
        EXPECT_FLOAT_EQ(record.gain, c.gain) << c.seconds;
        EXPECT_EQ(record.log, 0);
    }
    DerivedParameterCommon record{};
    dp.SetTimeParameterInfo(&record, 0);
    EXPECT_TRUE(std::isinf(record.gain));
}

TEST_F(DerivedParameterManagerTest, TimeAcrossMidnight)
{
    // The sample releases its header.
    auto* header = new FFCSHeader;
    header->AddKeywordValue(SString("$BTIM"), SString("23:59:00"));
    header->AddKeywordValue(SString("$ETIM"), SString("00:01:00"));
    sample.SetFCSHeader(header);
    SInt32 seconds = 0;
    ASSERT_TRUE(dp.GetElapsedTime(seconds));
    // The end lies before the start on the clock, so a day is added: 60 - 86340 + 86400 = 120
    // seconds.
    EXPECT_EQ(seconds, 120);
    char* record = dp.CreateTimeParameterSpec();
    // In a time record that has not been added yet, a negative gain carries the duration in
    // seconds. Adding the record turns it into a real gain, 256 / 120 channels per second.
    EXPECT_EQ(reinterpret_cast<DerivedParameterCommon*>(record)->gain, -120.0f);
    ASSERT_EQ(dp.AddNewDerivedParm(record), kDPAddedParameter);
    DisposeDPRecord(record);
    GParameter* time = sample.GetParm(0, false);
    EXPECT_EQ(Str(time->Name()), "Time");
    EXPECT_FLOAT_EQ(time->GetGain(), 256.0f / 120);
}

TEST_F(DerivedParameterManagerTest, TimeFromThePersonRefusesNonPositiveAnswers)
{
    // The first two answers are refused, each with a notice of its own, and the question is asked
    // again until 90 is accepted.
    TheNameQuestionDouble().answers.Push("0", "-3", "90");
    EXPECT_EQ(dp.GetElapsedTimeFromUser(), 90);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 2u);
    ASSERT_FALSE(TheNameQuestionDouble().prompts.empty());
    // rfind with position 0 tests for the beginning only, so whatever follows the fixed words is
    // left open.
    EXPECT_EQ(TheNameQuestionDouble().prompts[0].rfind("Enter how long acquisition took (in seconds), for sample ", 0), 0u);
}

TEST_F(DerivedParameterManagerTest, PCADeletionTakesThePrefixWithItsBlank)
{
    AddMeasured("FL1");
    // All three records are of the PCA kind, but only two names begin with "PCA" and a blank.
    for (const char* name : {"PCA 1", "PCA1", "PCA 2"}) {
        SString spec("1\t1"), n(name), label;
        char* record = dp.CreatePCAParameterSpec(spec, n, label, false, 1024, 0.0, 0.0f, 1.0f);
        ASSERT_EQ(dp.AddNewDerivedParm(record), kDPAddedParameter) << name;
        DisposeDPRecord(record);
    }
    EXPECT_TRUE(dp.HasParmOfType(kDPPCA));
    EXPECT_FALSE(dp.HasParmOfType(kDPLDA));
    // Deletion goes by the start of the name, so "PCA1" survives although HasParmOfType, which
    // asks for the kind, still counts it. Its definition moves up from number 2 to number 1.
    dp.DeleteDerivedParms(kDPPCA);
    ASSERT_EQ(sample.GetNParms(), 2);
    EXPECT_EQ(Str(sample.GetParm(1, false)->Name()), "PCA1");
    EXPECT_EQ(dp.GetDerivationSpecs().GetCount(), 1u);
    EXPECT_EQ(dp.GetDerivedSpecNumber(sample.GetParm(1, false)), 1);
    EXPECT_TRUE(dp.HasParmOfType(kDPPCA));
    dp.DeleteDerivedParms(kDPAll);
    EXPECT_EQ(sample.GetNParms(), 1);
    EXPECT_FALSE(dp.HasDerivedParameters());
}

TEST_F(DerivedParameterManagerTest, RebuildKeepsDefinitionsAndOrder)
{
    AddMeasured("CD4");
    AddMeasured("CD8");
    ASSERT_EQ(AddAlgebraic("A", "CD4 * 2"), kDPAddedParameter);
    ASSERT_EQ(AddAlgebraic("B", "CD8 * 2"), kDPAddedParameter);
    // Takes the parameters out of the sample but keeps their definitions, unlike
    // DeleteDerivedParms. AddDerivedParms can therefore make them again in the order of the
    // definitions.
    dp.RemoveDerivedParms();
    EXPECT_EQ(sample.GetNParms(), 2);
    EXPECT_EQ(dp.GetDerivationSpecs().GetCount(), 2u);
    dp.AddDerivedParms();
    ASSERT_EQ(sample.GetNParms(), 4);
    EXPECT_EQ(Str(sample.GetParm(2, false)->Name()), "A");
    EXPECT_EQ(Str(sample.GetParm(3, false)->Name()), "B");

    // Numbers outside 1 to 2 give null here, as there are two definitions.
    EXPECT_EQ(dp.CopyDerivedParmSpec(0), nullptr);
    EXPECT_EQ(dp.CopyDerivedParmSpec(3), nullptr);
    // The copy belongs to the caller and is released like any other record. Its block has the full
    // size for its kind.
    char* copy = dp.CopyDerivedParmSpec(2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(DPRecordBlockSize(copy), DPRecordSize(kDPKindAlgebraic));
    DisposeDPRecord(copy);
}

TEST_F(DerivedParameterManagerTest, CalibratedParameterNeedsItsStandard)
{
    AddMeasured("FL1", "CD3", true);
    AddMeasured("FL2", "", false);
    FCalibrationMgr& mgr = *workspace.GetCalibrationMgr();
    CalibrationStandard log;
    log.name = "Absolute";
    log.sourceParameter = "FL1";
    log.logarithmic = true;
    log.offset = 10.0f;
    log.gainOrDecades = 5.0f;
    mgr.AddStandard(log);
    CalibrationStandard lin;
    lin.name = "Beads";
    lin.sourceParameter = "FL2";
    lin.offset = -0.0f;
    lin.gainOrDecades = 4.0f;   // channels per unit
    mgr.AddStandard(lin);

    // Takes the number of the standard in the workspace's manager, counted from 1, so this is
    // "Absolute". Its five decades replace the four of the source FL1.
    dp.AddCalibratedParameter(1);
    ASSERT_EQ(sample.GetNParms(), 3);
    GParameter* calibrated = sample.GetParm(2, false);
    EXPECT_EQ(Str(calibrated->Name()), "Absolute");
    EXPECT_TRUE(calibrated->IsLog());
    EXPECT_FLOAT_EQ(calibrated->GetDecades(), 5.0f);
    dp.AddCalibratedParameter(1);   // present already
    EXPECT_EQ(sample.GetNParms(), 3);

    char* record = dp.CreateCalibParameterSpec(lin);
    const auto* c = reinterpret_cast<CalibratedParameterInfo*>(record);
    EXPECT_EQ(c->common.range, 1024);
    EXPECT_FLOAT_EQ(c->common.gain, 4.0f);
    // A standard made from another parameter is refused.
    DPSetText(reinterpret_cast<CalibratedParameterInfo*>(record)->source, 31, SString("FL1"));
    EXPECT_EQ(dp.AddNewDerivedParm(record), kDPNotAdded);
    DisposeDPRecord(record);
    EXPECT_EQ(sample.GetNParms(), 3);
}

TEST_F(DerivedParameterManagerTest, XmlOfTheSampleRoundTrips)
{
    AddMeasured("CD4");
    AddMeasured("CD8");
    ASSERT_EQ(AddRatio("R", "CD4", "CD8"), kDPAddedParameter);
    SStringArray ignore;
    *ignore[0] = "FSC";
    *ignore[1] = "SSC";
    dp.AddQCParm(ignore);
    ASSERT_EQ(sample.GetNParms(), 4);

    SXMLElement* parent = DPTestNewElement("Sample");
    dp.StreamDerivedParametersToXML(parent);
    SXMLElement* reread = DPTestReparse(parent);
    // The definitions live in the sample: read them into another one.
    FSample otherSample{&workspace};
    DerivedParameterManager other(otherSample);
    other.StreamDerivedParametersFromXML(reread);
    DPTestDeleteElement(parent);
    DPTestDeleteElement(reread);
    ASSERT_EQ(other.GetDerivationSpecs().GetCount(), 2u);
    SString text;
    other.GetAlgebraicSpecification(1, text, 1.0f);
    EXPECT_EQ(Str(text), "CD4 / CD8");
    // The second definition is the quality record, so the order survived the trip. Its list of
    // ignored names comes back as one Pascal string with tabs between the names.
    const auto* qc = static_cast<const SampleQCParameterInfo*>(other.GetDerivationSpecs().GetItemPtr(2));
    EXPECT_EQ(qc->common.kind, kDPKindSampleQC);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(qc->ignore + 1), qc->ignore[0]), "FSC\tSSC");
    EXPECT_EQ(qc->qcFlags, 1);
}

namespace {

// Percentiles by script, to pin the scale rules of the creators.
class ScriptedPercentiles : public DerivedParameterManager {
public:
    using DerivedParameterManager::DerivedParameterManager;
    SInt32 low = 0, high = 0;
    bool scripted = true;

    SInt32 ChannelPercentile(GParameter* p, double percent) override
    {
        if (!scripted)
            return DerivedParameterManager::ChannelPercentile(p, percent);
        return percent < 50.0 ? low : high;
    }
};

}  // namespace

TEST_F(DerivedParameterManagerTest, LogConversionScale)
{
    GParameter* fl1 = AddMeasured("FL1", "CD3");
    ScriptedPercentiles scripted(sample);
    // The offset is high / 10^decades, raised by half the decades that the data do not use, which
    // centres them on the scale. For 100 to 150 that is 1.5 x 10^0.912 = 12.25, and the middle of
    // two decades, 122.5, is the geometric mean of both. From 1 to 60000 the data span more than
    // four decades, so nothing is spare and the offset is just 6.
    const struct { SInt32 low, high; float decades; double offset; } cases[] = {
        // A zero low percentile counts as 0.1.
        {0, 100, 4.0f, 100e-4 * std::pow(10.0, (4.0 - 3.0) * 0.5)},
        {4, 1265, 3.0f, 1265e-3 * std::pow(10.0, (3.0 - std::log10(1265.0 / 4)) * 0.5)},
        {100, 150, 2.0f, 150e-2 * std::pow(10.0, (2.0 - std::log10(1.5)) * 0.5)},
        {1, 60000, 4.0f, 60000e-4},
    };
    for (const auto& c : cases) {
        scripted.low = c.low;
        scripted.high = c.high;
        char* record = scripted.CreateLogParameterSpec(fl1);
        const auto* r = reinterpret_cast<ConversionParameterInfo*>(record);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->common.name + 1), r->common.name[0]), "Log FL1");
        EXPECT_EQ(r->common.range, 1024);
        EXPECT_EQ(r->common.log, 1);
        EXPECT_EQ(r->common.decades, c.decades) << c.high;
        EXPECT_NEAR(r->common.offset, c.offset, c.offset * 1e-5) << c.high;
        DisposeDPRecord(record);
    }
}

TEST_F(DerivedParameterManagerTest, PercentilesOfTheChannels)
{
    GParameter* fl1 = AddMeasured("FL1");
    fl1->SetNumEvents(1000);
    fl1->CreateDataArray(1000);
    // One event in each channel from 0 to 999, so the count up to and including channel c is c +
    // 1.
    for (SInt32 i = 0; i < 1000; ++i)
        fl1->SetShort(i, static_cast<UInt16>(i));
    ScriptedPercentiles real(sample);
    real.scripted = false;
    // The running count reaches percent x (N + 1) / 100.
    const struct { double percent; SInt32 channel; } cases[] = {
        {0.0, 0}, {0.1, 1}, {50.0, 500}, {99.9, 999}, {100.0, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(real.ChannelPercentile(fl1, c.percent), c.channel) << c.percent;
    // The gain puts the scale value of the high percentile, here channel 999, at 4096.
    char* record = real.CreateLinearParameterSpec(fl1);
    EXPECT_FLOAT_EQ(reinterpret_cast<DerivedParameterCommon*>(record)->gain,
                    static_cast<float>(4096.0 / fl1->ChannelToScaleF(999.0f)));
    DisposeDPRecord(record);
}

TEST_F(DerivedParameterManagerTest, SumOfLinearAndLogIsLog)
{
    GParameter* lin = AddMeasured("FL1", "CD4");
    GParameter* log = AddMeasured("FL2", "CD8", true);
    char* record = dp.CreateSumParameterSpec(lin, log);
    const auto* s = reinterpret_cast<SumParameterInfo*>(record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->common.name + 1), s->common.name[0]), "FL1+FL2");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->common.label + 1), s->common.label[0]), "CD4+CD8");
    // One logarithmic source is enough to make the sum logarithmic. It takes the larger decades
    // and the larger offset of the two, and the gain stays 0.
    EXPECT_EQ(s->common.log, 1);
    EXPECT_EQ(s->common.decades, std::max(lin->GetDecades(), log->GetDecades()));
    EXPECT_EQ(s->common.offset, std::max(lin->GetLogOffset(), log->GetLogOffset()));
    EXPECT_EQ(s->common.gain, 0.0f);
    DisposeDPRecord(record);
}

namespace {

// Sources with data: FL1 channel i % 500, FL2 channel 1 + i % 300.
class ComputeTest : public DerivedParameterManagerTest {
protected:
    // The first pattern repeats every 500 events and the second every 300, so the pairs of
    // channels keep changing. FL2 never reaches channel 0, while FL1 does so at events 0, 500,
    // 1000 and 1500.
    static constexpr SInt32 kEvents = 2000;
    void SetUp() override
    {
        // The base class comes first because it installs the doubles that the following calls may
        // need.
        DerivedParameterManagerTest::SetUp();
        sample.SetNRows(kEvents);
        fl1 = Filled("FL1", [](SInt32 i) { return i % 500; });
        fl2 = Filled("FL2", [](SInt32 i) { return 1 + i % 300; });
    }
    GParameter* Filled(const char* name, SInt32 (*channel)(SInt32))
    {
        // AddMeasured sets the data length and range, and the event count follows, before the
        // array is created and filled.
        GParameter* p = AddMeasured(name);
        p->SetNumEvents(kEvents);
        p->CreateDataArray(kEvents);
        for (SInt32 i = 0; i < kEvents; ++i)
            p->SetShort(i, static_cast<UInt16>(channel(i)));
        return p;
    }
    // Gives null when the sample has no such parameter, so callers test the result before using
    // it.
    GParameter* Derived(const char* name) { return sample.FindParmByName(SString(name), false); }
    GParameter* fl1 = nullptr;
    GParameter* fl2 = nullptr;
};

}  // namespace

TEST_F(ComputeTest, FormulaKindsFollowTheirSources)
{
    ASSERT_EQ(AddAlgebraic("Twice", "FL1 * 2 + FL2"), kDPAddedParameter);
    char* record = dp.CreateGainOffsetParameterSpec(fl1, 2.0f, 5.0f);
    ASSERT_EQ(dp.AddNewDerivedParm(record), kDPAddedParameter);
    DisposeDPRecord(record);
    ASSERT_EQ(AddAlgebraic("Ev", "EVENT # / 2"), kDPAddedParameter);

    const struct { const char* name; double (*expected)(double a, double b, SInt32 i); } cases[] = {
        {"Twice", [](double a, double b, SInt32) { return a * 2 + b; }},
        {"Adj. FL1", [](double a, double, SInt32) { return a * 2 + 5; }},
        {"Ev", [](double, double, SInt32 i) { return i / 2.0; }},
    };
    for (const auto& c : cases) {
        GParameter* d = Derived(c.name);
        ASSERT_NE(d, nullptr) << c.name;
        dp.ComputeParm(d);
        // The result is stored as a channel number, so a value can be off by up to the width of
        // one channel; that width is the tolerance.
        const double step = d->ChannelToScaleF(1.0f) - d->ChannelToScaleF(0.0f);
        for (SInt32 i : {0, 1, 499, 777, kEvents - 1}) {
            const double want = c.expected(fl1->GetScaleValue(i, false), fl2->GetScaleValue(i, false), i);
            // A result above the scale is kept in the highest channel. The expected value is cut
            // off at the same point before comparing.
            const double top = d->ChannelToScaleF(static_cast<float>(d->GetDataRange(false) - 1));
            EXPECT_NEAR(d->GetScaleValue(i, false), std::min(want, top), step + 1e-6) << c.name << " " << i;
        }
    }
}

TEST_F(ComputeTest, TimeRampAndRatioOverflow)
{
    char* record = dp.CreateTimeParameterSpec();
    reinterpret_cast<DerivedParameterCommon*>(record)->gain = -120.0f;   // no keywords: 120 s given
    ASSERT_EQ(dp.AddNewDerivedParm(record), kDPAddedParameter);
    DisposeDPRecord(record);
    GParameter* time = Derived("Time");
    dp.ComputeParm(time);
    const double step = time->ChannelToScaleF(1.0f) - time->ChannelToScaleF(0.0f);
    EXPECT_NEAR(time->GetScaleValue(0, false), 0.0, step);
    // Time rises evenly with the event number, so half of the events stand for half of the 120
    // seconds.
    EXPECT_NEAR(time->GetScaleValue(kEvents / 2, false), 60.0, step);
    EXPECT_NEAR(time->GetScaleValue(kEvents - 1, false), 120.0, step + 0.1);

    // FL1 at its highest channel or a zero sum gives the top of the scale.
    ASSERT_EQ(AddRatio("R", "FL2", "FL1"), kDPAddedParameter);
    GParameter* r = Derived("R");
    dp.ComputeParm(r);
    const double top = r->ChannelToScale(static_cast<SInt32>(r->GetDataRange(false)) - 1, false, true);
    // Event 0 divides 1 by channel 0. Event 499 has FL1 at its highest channel; a plain quotient,
    // channel 200 over 499, would be near 0.4 and not at the top. Both must land on the same
    // value, while event 1 keeps its ordinary ratio.
    EXPECT_DOUBLE_EQ(r->GetScaleValue(0, false), r->GetScaleValue(499, false));   // 1/0 and FL1 at its top
    EXPECT_NEAR(r->GetScaleValue(0, false), top, top * 0.01);
    EXPECT_NEAR(r->GetScaleValue(1, false), fl2->GetScaleValue(1, false) / fl1->GetScaleValue(1, false), 1.0);
}

// A manager made for the workspace beside its own (a scratch copy while
// reading) neither hides nor, when it goes, removes the workspace's standards.
TEST_F(ComputeTest, CalibratedParametersUseTheWorkspacesOwnManager)
{
    CalibrationStandard typed;
    typed.name = "Beads";
    typed.sourceParameter = "FL1";
    typed.offset = 10.0f;
    typed.gainOrDecades = 0.5f;
    workspace.GetCalibrationMgr()->AddStandard(typed);
    {
        // Shares the workspace and goes away at the end of this block. Meanwhile number 1 must
        // still mean "Beads", and computing afterwards must still find that standard.
        FCalibrationMgr scratch(&workspace);
        CalibrationStandard other = typed;
        other.name = "Scratch";
        scratch.AddStandard(other);
        dp.AddCalibratedParameter(1);
        EXPECT_NE(Derived("Beads"), nullptr);
        EXPECT_EQ(Derived("Scratch"), nullptr);
    }
    GParameter* beads = Derived("Beads");
    ASSERT_NE(beads, nullptr);
    dp.ComputeParm(beads);
    // The background of 10 channels is taken off: event 100 has FL1 channel 100, which leaves 90.
    EXPECT_EQ(beads->GetShort(100), 90);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}

TEST_F(ComputeTest, LinearCalibrationShiftsChannels)
{
    FCalibrationMgr& mgr = *workspace.GetCalibrationMgr();
    CalibrationStandard typed;
    typed.name = "Beads";
    typed.sourceParameter = "FL1";
    typed.offset = 10.0f;          // background channel
    typed.gainOrDecades = 0.5f;    // units per channel
    mgr.AddStandard(typed);
    dp.AddCalibratedParameter(1);
    GParameter* beads = Derived("Beads");
    ASSERT_NE(beads, nullptr);
    // Gain is the inverse of the standard's 0.5 units per channel. Source channel 100 becomes
    // channel 90, which at 2 channels per unit reads 45, the same as (100 - 10) x 0.5.
    EXPECT_FLOAT_EQ(beads->GetGain(), 2.0f);   // channels per unit
    dp.ComputeParm(beads);
    // FL1's channel equals the event number for these events. Channels at or below the background
    // of 10 end in 0, since a channel cannot be negative; 11 is the first to give 1.
    const struct { SInt32 event; UInt16 channel; } cases[] = {{5, 0}, {10, 0}, {11, 1}, {100, 90}, {499, 489}};
    for (const auto& c : cases)
        EXPECT_EQ(beads->GetShort(c.event), c.channel) << c.event;
}

// Events whose ratio is not finite (FL1 channel 0 as denominator) are left
// out of the ratio histogram; the scale comes from the others.
TEST_F(ComputeTest, RatioScaleSkipsNonFiniteRatios)
{
    // The label of the ratio is made from the stains, as its name is made from the parameter
    // names.
    fl1->SetStain(SString("CD4"));
    fl2->SetStain(SString("CD8"));
    for (unsigned char log : {0, 1}) {
        char* record = dp.CreateRatioParameterSpec(fl2, fl1, log, 1, 0.0f, 3.0f);
        const auto* r = reinterpret_cast<RatioParameterInfo*>(record);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->common.name + 1), r->common.name[0]), "FL2/FL1");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->common.label + 1), r->common.label[0]), "CD8/CD4");
        EXPECT_EQ(r->addNumerator, 1);
        EXPECT_EQ(r->common.range, 4096);
        EXPECT_EQ(r->common.log, log);
        if (log) {
            // The log record carries the decades it was given and an offset found from the data;
            // the linear one a gain found from the data. A single division by 0 let into the
            // histogram could make either of them infinite.
            EXPECT_EQ(r->common.decades, 3.0f);
            EXPECT_TRUE(std::isfinite(r->common.offset) && r->common.offset > 0.0);
        } else {
            EXPECT_TRUE(std::isfinite(r->common.gain) && r->common.gain > 0.0f);
        }
        DisposeDPRecord(record);
    }
    // Here the top of the scale is given as 1000 instead of being sought in the data. With two
    // decades the offset is 1000 / 100 = 10.
    char* record = dp.CreateRatioParameterSpec(fl2, fl1, 1, 0, 1000.0f, 2.0f);
    EXPECT_DOUBLE_EQ(reinterpret_cast<DerivedParameterCommon*>(record)->offset, 1000.0 * 1e-2);
    DisposeDPRecord(record);
}

// One segment of FL1 far from the others scores high; steady segments 0.
TEST_F(DerivedParameterManagerTest, SampleQCScoresAnOutlyingSegment)
{
    constexpr SInt32 n = 3000;   // 30 segments of 100 events, one event apart
    sample.SetNRows(n);
    for (const char* name : {"FL1", "FL2"}) {
        GParameter* p = AddMeasured(name);
        p->SetNumEvents(n);
        p->CreateDataArray(n);
        // Events 1010 to 1109 of FL1 form exactly one segment: the segments start 101 events
        // apart, so the eleventh starts at 10 x 101. Every other event, and all of FL2, stays at
        // 100.
        for (SInt32 i = 0; i < n; ++i)
            p->SetShort(i, static_cast<UInt16>(name[2] == '1' && i >= 1010 && i < 1110 ? 1000 : 100));
    }
    SStringArray ignore;
    *ignore[0] = "FL2";
    dp.AddQCParm(ignore);
    GParameter* qc = sample.FindParmByName(sQCParmName, false);
    ASSERT_NE(qc, nullptr);
    dp.ComputeParm(qc);
    // The smaller number is 10, so the expected peak is about 554 and the tolerance about 28. It
    // is read at event 1060, the middle of the outlying segment, where neighbouring segments have
    // no share in the score.
    const double peak = std::min(10.0, 446.0) * 332.3333435058594 / 6.0;
    EXPECT_NEAR(qc->GetScaleValue(1060, false), peak, peak * 0.05);
    EXPECT_LT(qc->GetScaleValue(100, false), 2.0);
    EXPECT_LT(qc->GetScaleValue(2500, false), 2.0);
    // Between the peak and the next segment's centre the score falls.
    EXPECT_LT(qc->GetScaleValue(1120, false), qc->GetScaleValue(1060, false));
}

TEST_F(ComputeTest, PrincipalComponentFromItsCoefficients)
{
    // Well-formed first; the others must leave the values alone.
    const struct { const char* name; const char* spec; bool computed; } cases[] = {
        {"PCA A 1/1", "1\t2\t10\t0.5\tFL1\t2\tFL2\t-1", true},
        {"PCA B 1/1", "2\t2\t10\t0.5\tFL1\t2\tFL2\t-1", false},
        {"PCA C 1/1", "1\t2\t10\t0.5\tFL1\t2\tFL9\t-1", false},
        {"PCA D 1/1", "1\t3\t10\t0.5\tFL1\t2\tFL2\t-1", false},
        {"PCA E 1/1", "1\t1\t0\tx\tFL1\t1", false},
    };
    for (const auto& c : cases) {
        SString spec(c.spec), name(c.name), label;
        char* record = dp.CreatePCAParameterSpec(spec, name, label, false, 4096, 0.0, 0.0f, 1.0f);
        ASSERT_EQ(dp.AddNewDerivedParm(record), kDPAddedParameter) << c.name;
        DisposeDPRecord(record);
        GParameter* d = Derived(c.name);
        ASSERT_NE(d, nullptr) << c.name;
        dp.ComputeParm(d);
        SInt32 nonZero = 0;
        for (SInt32 i = 0; i < kEvents; ++i) {
            // With FL1 reading 400 and FL2 reading 404, this is (800 - 404 - 10) x 0.5 = 193.
            const double v = (2.0 * fl1->Get4096(i) - fl2->Get4096(i) - 10) * 0.5;
            // Limited to the 4096 channels first and then cut to a whole number, not rounded.
            const SInt32 want = c.computed ? static_cast<SInt32>(std::clamp(v, 0.0, 4095.0)) : 0;
            ASSERT_EQ(d->GetShort(i), want) << c.name << " " << i;
            nonZero += want != 0;
        }
        // Makes sure that the well-formed row produced something. If the formula gave 0 for every
        // event, a computation that did nothing would match it too.
        EXPECT_EQ(nonZero > 0, c.computed) << c.name;
    }
}
