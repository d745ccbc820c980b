// The iteration values of a group: every Nth sample, sample names and
// keyword values, over bare samples and over the real data files.
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FValueList.h"

#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Documents/Workspace/FWorkspace.h"
// Groups are made only beside the samples pane of the program's windows.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copies the list, which counts from 0, into plain strings so that a whole list can be compared at
// once and printed on failure.
std::vector<std::string> ValueListTexts(const SStringArray& list)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < list.GetCount(); ++i) out.push_back(Str(*list[i]));
    return out;
}

// Gives each test its own workspace and short ways to fill it and to read the values of a group.
class ValueListTest : public ::testing::Test {
protected:
    // The double is shared by all tests, so notices left by an earlier one would spoil the counts.
    void SetUp() override { TheNotificationDouble().notices.clear(); }
    // Samples S1... with the keyword TUBE given (empty: none set).
    void AddSamples(const std::vector<std::pair<const char*, const char*>>& samples)
    {
        for (const auto& [name, tube] : samples) {
            wssample::HeaderKeywords keywords;
            // An empty text leaves the keyword out of the header altogether, instead of adding it
            // with an empty value.
            if (tube[0] != 0) keywords.push_back({"TUBE", tube});
            wssample::AddBareSample(workspace, name, keywords);
        }
    }
    std::vector<std::string> Values(const char* attribute, const char* discriminator, const char* group = "")
    {
        // A new list for each call, so results never mix. The call must succeed even when it finds
        // nothing: an unknown keyword gives an empty list, not a failure.
        FValueList list;
        EXPECT_TRUE(list.AddValueForSampleGroup(&workspace, SString(attribute), SString(discriminator),
                                                SString(group)));
        return ValueListTexts(list);
    }
    FWorkspace workspace;
};

}  // namespace

TEST_F(ValueListTest, EveryNthNamesTheFirstSampleOfEachBlockByItsPosition)
{
    AddSamples({{"S1", ""}, {"S2", ""}, {"S3", ""}, {"S4", ""}, {"S5", ""}, {"S6", ""}, {"S7", ""}});
    // With N = 3 the seven samples form the blocks 1-3, 4-6 and 7, named by samples 1, 4 and 7. An
    // N above the number of samples leaves one block, named by the first.
    const struct {
        const char* n;
        std::vector<std::string> values;
    } cases[] = {
        {"3", {"1: S1", "4: S4", "7: S7"}},
        {"1", {"1: S1", "2: S2", "3: S3", "4: S4", "5: S5", "6: S6", "7: S7"}},
        {"7", {"1: S1"}},
        {"10", {"1: S1"}},
        // Not a number, or below 1: every sample.
        {"0", {"1: S1", "2: S2", "3: S3", "4: S4", "5: S5", "6: S6", "7: S7"}},
        {"x", {"1: S1", "2: S2", "3: S3", "4: S4", "5: S5", "6: S6", "7: S7"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Values("*IterateByNth*", c.n), c.values) << "N = " << c.n;
    // Compared exactly: another spelling is a keyword nobody has.
    EXPECT_TRUE(Values("*iteratebynth*", "3").empty());
}

TEST_F(ValueListTest, KeywordValuesAreDistinctNonEmptyInSampleOrder)
{
    AddSamples({{"a", "T2"}, {"b", ""}, {"c", "T1"}, {"d", "T2"}, {"e", "t2"}, {"f", "T1"}});
    // b has no value and is passed over, the second T2 and T1 are dropped, and t2 stays because
    // values are compared with their case.
    EXPECT_EQ(Values("TUBE", ""), (std::vector<std::string>{"T2", "T1", "t2"}));
    EXPECT_TRUE(Values("NOSUCH", "").empty());
    // Repeated keyword values are normal and raise no notice, unlike repeated sample names.
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(ValueListTest, SampleNamesRepeatedAreListedOnceWithOneNotice)
{
    // Two names, x and y, are repeated, yet only one notice is expected for the whole call.
    AddSamples({{"x", ""}, {"y", ""}, {"x", ""}, {"z", ""}, {"y", ""}});
    // The attribute for sample names is accepted in either case, and an empty attribute means the
    // same.
    for (const char* attribute : {"Sample", "sample", ""}) {
        // Each call in the loop raises a notice of its own, so the count must start again from
        // none.
        TheNotificationDouble().notices.clear();
        EXPECT_EQ(Values(attribute, ""), (std::vector<std::string>{"x", "y", "z"})) << attribute;
        // Fatal, because the next line reads the first notice.
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u) << attribute;
        EXPECT_NE(TheNotificationDouble().notices[0].message.find("samples with the same name"), std::string::npos);
    }
}

TEST_F(ValueListTest, TheGroupIsNamedOrCurrentAndAMissingOneAddsNothing)
{
    AddSamples({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    SString name("Pair");
    FGroup* pair = workspace.CreateNewGroup(name);
    ASSERT_NE(pair, nullptr);
    // Sample 3 is added before sample 1 on purpose: the values below must follow the order of the
    // samples, not the order of joining the group.
    for (FSample* s : {workspace.GetSampleMgr()->GetSampleList()->Get(3), workspace.GetSampleMgr()->GetSampleList()->Get(1)})
        pair->Add(s->GetSampleID());
    EXPECT_EQ(Values("TUBE", "", "Pair"), (std::vector<std::string>{"1", "3"}));
    // An empty group name means the current group, which at this point still holds all three
    // samples.
    EXPECT_EQ(Values("TUBE", ""), (std::vector<std::string>{"1", "2", "3"}));
    workspace.SetCurrentGroup(pair);
    FValueList current;
    EXPECT_TRUE(current.AddValueForCurrentGroup(&workspace, SString("TUBE"), SString()));
    EXPECT_EQ(ValueListTexts(current), (std::vector<std::string>{"1", "3"}));

    // An entry put in beforehand shows that a refused call leaves the list as it was.
    FValueList list;
    *list[0] = SString("kept");
    // A group name that does not exist is an error and returns false, unlike an unknown keyword,
    // which only adds nothing.
    EXPECT_FALSE(list.AddValueForSampleGroup(&workspace, SString("TUBE"), SString(), SString("Nobody")));
    EXPECT_FALSE(list.AddValueForSampleGroup(nullptr, SString("TUBE"), SString(), SString()));
    EXPECT_EQ(ValueListTexts(list), (std::vector<std::string>{"kept"}));
}

// A second group's values go after the first's, each value still once.
TEST_F(ValueListTest, ValuesAddedToAListAlreadyFilledAreTheNewOnesOnly)
{
    AddSamples({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "2"}});
    SString name("Pair");
    FGroup* pair = workspace.CreateNewGroup(name);
    ASSERT_NE(pair, nullptr);
    // Get counts samples from 1, so these are samples c and a.
    for (SInt32 position : {3, 1}) pair->Add(workspace.GetSampleMgr()->GetSampleList()->Get(position)->GetSampleID());
    FValueList list;
    ASSERT_TRUE(list.AddValueForSampleGroup(&workspace, SString("TUBE"), SString(), SString("Pair")));
    ASSERT_TRUE(list.AddValueForSampleGroup(&workspace, SString("TUBE"), SString(), SString()));
    // The pair gives 1 and 3. The second call meets 1, 2, 3 and 2 and adds only the one new value,
    // at the end.
    EXPECT_EQ(ValueListTexts(list), (std::vector<std::string>{"1", "3", "2"}));
    ASSERT_TRUE(list.AddValueForSampleGroup(&workspace, SString("Sample"), SString(), SString()));
    EXPECT_EQ(ValueListTexts(list), (std::vector<std::string>{"1", "3", "2", "a", "b", "c", "d"}));
    // Skipping values that are already in the list is silent; the notice belongs to samples
    // sharing a name, and these four names differ.
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(ValueListTest, NextValueIsTheFollowingEntryOrEmpty)
{
    FValueList list;
    // Inserting at the current count appends, so the entries keep the order A, B, C.
    for (const char* v : {"A", "B", "C"}) list.InsertItemAt(list.GetCount(), SString(v));
    const struct {
        const char* current;
        const char* next;
    } cases[] = {{"A", "B"}, {"B", "C"}, {"C", ""}, {"Off", ""}, {"", ""}, {"a", ""}};
    for (const auto& c : cases) {
        // Starts with a text no case expects, so a result that should be empty must really be
        // cleared. The last entry, an unknown one and one in the wrong case all give an empty
        // result.
        SString next("stale");
        list.NextValue(SString(c.current), next);
        EXPECT_EQ(Str(next), c.next) << c.current;
    }
}

TEST_F(ValueListTest, NextValueFromAHintIsTheFollowingEntryWhateverTheHint)
{
    FValueList list;
    for (const char* v : {"A", "B", "C"}) list.InsertItemAt(list.GetCount(), SString(v));
    // The hint is the place, from 0, where the current value is thought to be. Afterwards it is
    // the place of the returned value, ready for the next call: A with 0 gives B and 1, then C and
    // 2, then nothing and -1. A wrong hint must only cost a search, never change the answer.
    const struct {
        const char* current;
        SInt32 hint;
        const char* next;
        SInt32 hintAfter;
    } cases[] = {
        {"A", 0, "B", 1},  {"B", 1, "C", 2},  {"C", 2, "", -1},    // the hint right
        {"A", 2, "B", 1},  {"B", 0, "C", 2},  {"C", 0, "", -1},    // the hint wrong
        {"A", -1, "B", 1}, {"B", 3, "C", 2},  {"B", 99, "C", 2},   // the hint outside the list
        {"b", 1, "", -1},  {"Off", 0, "", -1}, {"", 0, "", -1},    // current not in the list
    };
    for (const auto& c : cases) {
        SString next("stale");
        // A copy, since the call overwrites the hint and the failure message needs the one given.
        SInt32 hint = c.hint;
        list.NextValue(SString(c.current), next, hint);
        EXPECT_EQ(Str(next), c.next) << c.current << " hint " << c.hint;
        EXPECT_EQ(hint, c.hintAfter) << c.current << " hint " << c.hint;
    }
}

// ---- the real data files ----------------------------------------------------------------------

namespace {

// The order matters: samples are loaded in this order, and both the value order and the positions
// in the names are checked against it.
const char* const kValueListRealFiles[] = {
    "B01_KC-A-W---91-US.fcs",
    "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs",
    "System_II_listmode_with_extra_info_in_bits_D10-D15.LMD",
    "cyflow_cube_8.fcs",
    "Beckman_Coulter_-_Cytomics_FC500.LMD",
};

// The keyword's value in the reference of the file's first data set.
std::string ValueListReferenceKeyword(const std::string& file, const char* keyword)
{
    // Failures return a text starting with "?", so a broken reference shows up as a wrong value.
    // An empty string means that the keyword is absent from a reference that was read.
    FCSRealFiles::Json reference;
    if (!FCSRealFiles::JsonReader(FCSRealFiles::ReadFile(RealDataDir() + "/fcs/reference/" + file + ".json"))
             .Read(reference))
        return "?unreadable reference";
    const FCSRealFiles::Json* sets = reference.Find("datasets");
    if (sets == nullptr || sets->items.empty()) return "?no data set";
    const FCSRealFiles::Json* keywords = sets->items[0].Find("keywords");
    const FCSRealFiles::Json* value = keywords != nullptr ? keywords->Find(keyword) : nullptr;
    return value != nullptr ? value->text : std::string();
}

}  // namespace

TEST(ValueListRealFiles, KeywordsAndEveryNthFollowTheReferenceInSampleOrder)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FWorkspace workspace;
    std::vector<std::string> names;
    for (const char* file : kValueListRealFiles) {
        FSampleNode* node = nullptr;
        FSample* sample = LoadSharedSampleFile(file, workspace, node);
        if (sample == nullptr) QY_FAIL_OR_SKIP_MISSING(file << " absent");
        // The names keep the loading order, so names[p - 1] belongs to the sample at position p.
        names.push_back(file);
    }
    SString groupName("Real");
    FGroup* group = workspace.CreateNewGroup(groupName);
    ASSERT_NE(group, nullptr);
    FSampleList* all = workspace.GetSampleMgr()->GetSampleList();
    for (SInt32 i = 1; i <= SInt32(all->GetCount()); ++i) group->Add(all->Get(i)->GetSampleID());

    for (const char* keyword : {"$CYT", "TESTNAME"}) {
        // Builds the expected list from the references by the same rules, without the class under
        // test: empty values are left out and a repeated value stays at its first place.
        std::vector<std::string> expected;
        for (const std::string& file : names) {
            const std::string value = ValueListReferenceKeyword(file, keyword);
            if (!value.empty() && std::find(expected.begin(), expected.end(), value) == expected.end())
                expected.push_back(value);
        }
        FValueList list;
        ASSERT_TRUE(list.AddValueForSampleGroup(&workspace, SString(keyword), SString(), groupName));
        EXPECT_EQ(ValueListTexts(list), expected) << keyword;
    }

    const SInt32 n = SInt32(names.size());
    // Runs one step past the number of samples, where a single block must still name the first
    // sample.
    for (SInt32 every = 1; every <= n + 1; ++every) {
        FValueList list;
        SString discriminator;
        // The step is passed as text, as the discriminator is a string.
        discriminator.Append(every);
        ASSERT_TRUE(list.AddValueForSampleGroup(&workspace, SString("*IterateByNth*"), discriminator, groupName));
        // The block count is rounded up: 5 samples by twos give 3 blocks, labelled 1, 3 and 5.
        // Being fatal, the check also keeps the index k * every below inside names; the last one
        // here is 2 * 2 = 4.
        ASSERT_EQ(list.GetCount(), SInt32(std::ceil(double(n) / every))) << "every " << every;
        for (SInt32 k = 0; k < list.GetCount(); ++k)
            EXPECT_EQ(Str(*list[k]), std::to_string(k * every + 1) + ": " + names[size_t(k * every)]);
    }
}
