// Matrices carried in data-file keywords, converted to matrix texts, and the
// assigned matrix written back as a "$SPILLOVER" value.
#include "Platform/Toolbox/Files.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Sets a decimal-comma LC_NUMERIC for its lifetime when one can be had.
class SpillCommaLocale {
public:
    SpillCommaLocale()
    {
        // The string is copied because a later setlocale call may overwrite the storage the
        // returned pointer refers to; the destructor needs the old name intact.
        fSaved = std::setlocale(LC_NUMERIC, nullptr);
        const char* oldPath = std::getenv("LOCPATH");
        // Whether LOCPATH was set is kept apart from its text, so that the destructor can tell an
        // empty variable from an absent one and unset it in the second case.
        fHadPath = oldPath != nullptr;
        if (fHadPath) fSavedPath = oldPath;
        fActive = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        if (!fActive) {
            // With no installed German locale, one is compiled into a temporary directory. A
            // directory left by an earlier run is used again without calling localedef.
            const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qy_spill_locale";
            std::filesystem::create_directories(dir);
            const std::string make =
                "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
            if (std::filesystem::exists(dir / "de_DE.UTF-8") || std::system(make.c_str()) == 0) {
                // LOCPATH has to be set before the second setlocale, since that is where the C
                // library looks for the freshly compiled locale.
                setenv("LOCPATH", dir.c_str(), 1);
                fActive = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
            }
        }
        // A successful setlocale is not enough: the test means something only if the decimal point
        // really is a comma, so that is asked of localeconv.
        fActive = fActive && std::string(std::localeconv()->decimal_point) == ",";
    }
    // Puts back both the locale and LOCPATH, also when a test leaves the scope early through
    // GTEST_SKIP. This runs whether or not a comma locale was obtained.
    ~SpillCommaLocale()
    {
        std::setlocale(LC_NUMERIC, fSaved.c_str());
        if (fHadPath) setenv("LOCPATH", fSavedPath.c_str(), 1); else unsetenv("LOCPATH");
    }
    bool Active() const { return fActive; }

private:
    std::string fSaved, fSavedPath;
    bool fHadPath = false, fActive = false;
};

// Builds the expected matrix text: a name line, a line showing the field separator between angle
// brackets, the tab-separated names, then one line per row, each ended by a carriage return. Names
// "FL1-A\tFL2-A" with rows "1\t0.1" and "0.05\t1" give five lines. The title is the one the
// converter gives to keyword matrices, so whole texts can be compared.
std::string SpillText(const std::string& names, const std::vector<std::string>& rows)
{
    std::string t = "Acquisition-defined\r<\t>\r" + names + "\r";
    for (const std::string& r : rows) t += r + "\r";
    return t;
}

// Each test gets a workspace of its own and samples built from keywords alone. The process-wide
// state it touches, namely the service doubles, the number of significant figures and the matrix
// managers, is set in SetUp or put back in TearDown, so tests do not depend on their order.
class SpilloverKeywordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheNotificationDouble().Reset();
        // Expected texts in these tests are written for four significant figures; the test on real
        // files sets this to 0 for itself.
        SString::fFloatingPointSigFigs = 4;
    }
    void TearDown() override
    {
        SString::fFloatingPointSigFigs = 0;
        // The samples go while the workspace they were built in still exists: TearDown runs before
        // the fixture's members are destroyed. The matrices are removed only after the samples
        // that may refer to them by ID.
        for (FSample* s : made) delete s;
        FCalcDimMgr::RemoveAllMatrices();
    }
    // Parameters FL1-A, FL2-A, FSC-A, then a derived one.
    FSample* NewSample(const wssample::HeaderKeywords& keywords)
    {
        FSample* s = wssample::NewBareSample(workspace, "s", keywords);
        for (const char* name : {"FL1-A", "FL2-A", "FSC-A", "Ratio"})
            s->AddParameter(new GParameter(SString(name), SString(), s), false);
        // The index here counts from 0, while parameter numbers in keywords count from 1, so
        // "Ratio" is index 3 but number 4 in a "$SPILLOVER" value. The tests use that number to
        // check that a derived parameter is refused.
        s->GetParmNoLoad(3)->SetKind(kParmDerived);
        // The fixture owns the sample from here on; a test that builds one without this function
        // has to push it to made itself.
        made.push_back(s);
        return s;
    }
    // Hands the value straight to the converter instead of storing it in the sample, so only the
    // conversion is tested and not the choice among keywords. Both "$SPILL" and "SPILL" take the
    // last branch and share one kind. A creator, when given, becomes the sample's CREATOR keyword,
    // which decides whether values are read by column.
    std::string Convert(const char* keyword, const std::string& value, const char* creator = nullptr)
    {
        wssample::HeaderKeywords keywords;
        if (creator != nullptr) keywords.push_back({"CREATOR", creator});
        const std::string k(keyword);
        const ESpilloverKeywordType kind = k == "$COMP"         ? kSpilloverKeywordCOMP
                                           : k == "$SPILLOVER" ? kSpilloverKeywordSPILLOVER
                                                               : kSpilloverKeywordSPILL;
        // The output starts as "old" so that a refusal which merely leaves the text alone fails
        // the test: refused values must give an empty text.
        SString v(value.c_str()), text("old");
        NewSample(keywords)->ConvertCompKeywordValue(v, kind, text);
        return Str(text);
    }

    // Members are destroyed in reverse order, so the task manager outlives the workspace.
    TaskManager tasks;
    FWorkspace workspace;
    std::vector<FSample*> made;
};

TEST_F(SpilloverKeywordTest, KeywordValuesConvertOrAreRefused)
{
    const std::string plain = SpillText("FL1-A\tFL2-A", {"1\t0.1", "0.05\t1"});
    // The same four values read by column: 1 and 0.1 form the first column, 0.05 and 1 the second,
    // so the rows become 1, 0.05 and 0.1, 1.
    const std::string turned = SpillText("FL1-A\tFL2-A", {"1\t0.05", "0.1\t1"});
    // For "2,100,-10,0,100" the percentages give the rows 1, -0.1 and 0, 1. The inverse has the
    // rows 1, 0.1 and 0, 1, and the spillover text holds its transpose: 1, 0 and 0.1, 1.
    const std::string fromComp = SpillText("FL1-A\tFL2-A", {"1\t0", "0.1\t1"});
    // Some counts are chosen for 32-bit arithmetic. 4294967298 is 2^32 + 2 and would wrap to 2,
    // which fits the rest of its value; 65536 squared is 2^32 and would wrap to 0. Both must be
    // refused. Among the singular ones, the 3 by 3 matrix has a column of zeros, while 1, 0.999,
    // 1, 1 has the determinant 0.001 and is therefore still accepted.
    const struct {
        const char* keyword;
        std::string value;
        const char* creator;
        // An empty string stands for a refused value.
        std::string expected;
    } cases[] = {
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0.1,0.05,1", nullptr, plain},
        {"$SPILL", "2,FL1-A,FL2-A,1,0.1,0.05,1", nullptr, plain},
        {"SPILL", "2,FL1-A,FL2-A,1,0.1,0.05,1", nullptr, plain},
        // Some instruments list the values column after column.
        {"$SPILL", "2,FL1-A,FL2-A,1,0.1,0.05,1", "Acq 4.0", turned},
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0.1,0.05,1", "Acq 3.1", turned},
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0.1,0.05,1", "BD FACSCanto v.1.2", turned},
        {"$SPILLOVER", "2,1,2,1,0.1,0.05,1", "Acq 4.0", plain},   // numbered: never turned
        // Parameter numbers name the sample's measured parameters.
        {"$SPILLOVER", "2,2,3,1,0.1,0,1", nullptr, SpillText("FL2-A\tFSC-A", {"1\t0.1", "0\t1"})},
        {"$SPILLOVER", "2,3,4,1,0.1,0,1", nullptr, ""},    // 4 is derived
        {"$SPILLOVER", "2,0,1,1,0.1,0,1", nullptr, ""},
        {"$SPILLOVER", "2,1,5,1,0.1,0,1", nullptr, ""},
        // Spaces around numbers would end a field early in the text.
        {"$SPILLOVER", "2,FL1-A,FL2-A,1, 0.1 ,0.05,1", nullptr, plain},
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0. 1,0.05,1", nullptr, ""},
        // Wrong counts and sides.
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0.1,0.05", nullptr, ""},
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0.1,0.05,1,0", nullptr, ""},
        {"$SPILLOVER", "0", nullptr, ""},
        {"$SPILLOVER", "-1,A", nullptr, ""},
        {"$SPILLOVER", "x,FL1-A,FL2-A,1,0.1,0.05,1", nullptr, ""},
        {"$SPILLOVER", "4294967298,FL1-A,FL2-A,1,0.1,0.05,1", nullptr, ""},
        {"$SPILLOVER", "65536,FL1-A", nullptr, ""},
        // Names that would break the text's lines and fields.
        {"$SPILLOVER", "2,FL1\t-A,FL2-A,1,0.1,0.05,1", nullptr, ""},
        {"$SPILLOVER", "2,FL1-A,FL2\r-A,1,0.1,0.05,1", nullptr, ""},
        {"$SPILL", "2,FL1-A,FL2\n-A,1,0.1,0.05,1", nullptr, ""},
        {"$SPILL", "2,FL1-A,FL2-A,1,0.1\t,0.05,1", nullptr, ""},
        // An identity is no compensation.
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0,0,1", nullptr, ""},
        {"$SPILL", "3,A,B,C,1.0,0,0,0,1.000,0,0,0,1", nullptr, ""},
        // No event can be solved by a singular matrix: it is no compensation.
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,1,1,1", nullptr, ""},
        {"$SPILLOVER", "2,1,2,1.000,1.000,1.000,1.000", nullptr, ""},
        {"$SPILL", "3,A,B,C,1,0.5,0,0,1,0,1,0.5,0", nullptr, ""},
        {"$SPILL", "2,FL1-A,FL2-A,1,0.999,1,1", nullptr, SpillText("FL1-A\tFL2-A", {"1\t0.999", "1\t1"})},
        // Compensation form: percentages or fractions of the inverse.
        {"$COMP", "2,100,-10,0,100", nullptr, fromComp},
        {"$COMP", "2,1,-0.1,0,1", nullptr, fromComp},
        {"$COMP", "2,100,-10,0", nullptr, ""},
        {"$COMP", "2,100,-10,0,100,0", nullptr, ""},
        {"$COMP", "2,100,0,0,100", nullptr, ""},
        {"$COMP", "2,100,100,100,100", nullptr, ""},   // singular
        {"$COMP", "0", nullptr, ""},
    };
    for (const auto& c : cases) {
        // A null creator is printed as an empty string, because streaming a null character pointer
        // is undefined.
        EXPECT_EQ(Convert(c.keyword, c.value, c.creator), c.expected)
            << c.keyword << " " << c.value << " " << (c.creator ? c.creator : "");
    }
}

// A "$COMP" value has no names, so position k is matched to the parameter "FLk", not to the k-th
// parameter: "FSC-H" comes first here and is passed over. FL1 has only zeros beside its diagonal
// and is left out of the result. The -20 in row 3, column 2 becomes 0.2 in row FL2, column FL3, as
// inverting changes the sign and the transpose swaps the places.
TEST_F(SpilloverKeywordTest, CompFormNamesFollowFLParameters)
{
    FSample* s = wssample::NewBareSample(workspace, "fl");
    for (const char* name : {"FSC-H", "FL1", "FL2", "FL3"})
        s->AddParameter(new GParameter(SString(name), SString(), s), false);
    made.push_back(s);
    SString value("3,100,0,0,0,100,0,0,-20,100"), text;
    s->ConvertCompKeywordValue(value, kSpilloverKeywordCOMP, text);
    EXPECT_EQ(Str(text), SpillText("FL2\tFL3", {"1\t0.2", "0\t1"}));
    // Position 4 has no "FL4".
    SString four("4,100,0,0,0,0,100,0,0,0,0,100,0,0,0,-20,100");
    s->ConvertCompKeywordValue(four, kSpilloverKeywordCOMP, text);
    EXPECT_EQ(Str(text), "");
}

TEST_F(SpilloverKeywordTest, FirstKeywordPresentDecides)
{
    const std::string good = "2,FL1-A,FL2-A,1,0.1,0.05,1";
    // A blank "$SPILLOVER" counts as absent and lets "$SPILL" answer, but one holding an identity
    // or a singular matrix ends the search: the good "$SPILL" behind it is not used. "SPILL" in
    // turn goes before "$COMP".
    const struct {
        wssample::HeaderKeywords keywords;
        bool defined;
        ESpilloverKeywordType kind;
        std::string value;
    } cases[] = {
        {{{"$SPILLOVER", "2,FL1-A,FL2-A,1,0,0,1"}, {"$SPILL", good}}, false, kSpilloverKeywordCOMP, ""},
        {{{"$SPILLOVER", " "}, {"$SPILL", good}}, true, kSpilloverKeywordSPILL, good},
        {{{"$SPILLOVER", "2,FL1-A,FL2-A,1,1,1,1"}, {"$SPILL", good}}, false, kSpilloverKeywordCOMP, ""},
        {{{"SPILL", good}, {"$COMP", "2,100,-10,0,100"}}, true, kSpilloverKeywordSPILL, good},
        {{{"$COMP", "2,100,-10,0,100"}}, true, kSpilloverKeywordCOMP, "2,100,-10,0,100"},
        {{{"$SPILLOVER", "2,1,2,1,0.1,0,1"}}, true, kSpilloverKeywordSPILLOVER, "2,1,2,1,0.1,0,1"},
        {{}, false, kSpilloverKeywordCOMP, ""},
    };
    for (const auto& c : cases) {
        FSample* s = NewSample(c.keywords);
        SString value;
        // Starts at a kind that no undefined case expects, so the call must write
        // kSpilloverKeywordCOMP itself when there is no matrix. The hash below starts at 1 for the
        // same reason and must come back as 0.
        ESpilloverKeywordType kind = kSpilloverKeywordSPILLOVER;
        EXPECT_EQ(s->HasKeywordDefinedCompMatrix(&value, &kind), c.defined) << c.value;
        EXPECT_EQ(kind, c.kind) << c.value;
        EXPECT_EQ(Str(value), c.value);
        UInt32 hash = 1;
        EXPECT_EQ(s->GetMatrixHashValue(hash), c.defined);
        if (!c.defined) {
            EXPECT_EQ(hash, 0u);
        }
    }
}

// One compensation set-up finds and converts a sample's keyword matrix once:
// its answers are those given without it, another sample asked meanwhile
// gets its own, and a keyword changed after the set-up is seen.
TEST_F(SpilloverKeywordTest, ASetUpReadsTheKeywordMatrixOnceAndForgetsItAfter)
{
    const std::string good = "2,FL1-A,FL2-A,1,0.1,0.05,1";
    const wssample::HeaderKeywords cases[] = {
        {{"$SPILL", good}},
        {{"$SPILLOVER", "2,FL1-A,FL2-A,1,0,0,1"}, {"$SPILL", good}},
        {{"$COMP", "2,100,-10,0,100"}},
        {},
    };
    // Everything the sample says about its keyword matrix, gathered so that answers with and
    // without the set-up can be compared in one step.
    struct Answers {
        bool defined = false, hashed = false;
        ESpilloverKeywordType kind = kSpilloverKeywordCOMP;
        std::string value, text;
        UInt32 hash = 0;
        bool operator==(const Answers&) const = default;
    };
    auto ask = [](FSample* s) {
        Answers a;
        SString value, text;
        a.defined = s->HasKeywordDefinedCompMatrix(&value, &a.kind);
        a.value = Str(value);
        s->ConvertKeyCompToQY(text);
        a.text = Str(text);
        a.hashed = s->GetMatrixHashValue(a.hash);
        return a;
    };
    // Its 0.2 where the good value has 0.1 makes its answers differ from those of every sample in
    // the loop, so an answer kept for the wrong sample would show.
    FSample* other = NewSample({{"$SPILL", "2,FL1-A,FL2-A,1,0.2,0.05,1"}});
    const Answers otherAlone = ask(other);
    for (const auto& keywords : cases) {
        FSample* s = NewSample(keywords);
        const Answers alone = ask(s);
        {
            // The order of the three questions matters: the first may fill what the set-up keeps,
            // the second asks about another sample, and the third checks that this did not disturb
            // the answers for s.
            FSample::StKeywordMatrixOnce once(*s);
            EXPECT_EQ(ask(s), alone) << alone.value;
            EXPECT_EQ(ask(other), otherAlone);
            EXPECT_EQ(ask(s), alone) << alone.value;
        }
        // "$SPILLOVER" is the first keyword looked at, so setting it changes the outcome in each
        // case, also where there was no matrix or a refused one. The 0.3 occurs in none of the
        // earlier values.
        s->SetKeywordValue(SString("$SPILLOVER"), SString("2,FL1-A,FL2-A,1,0.3,0.05,1"), true, false);
        const Answers changed = ask(s);
        EXPECT_NE(changed.text, alone.text);
        // Ended by hand before the question, while the object itself lives to the end of the loop
        // body; its destructor then runs on a set-up already ended.
        FSample::StKeywordMatrixOnce again(*s);
        again.End();
        EXPECT_EQ(ask(s), changed);
    }
}

// Detector-correction keywords count only in files the reader marked.
TEST_F(SpilloverKeywordTest, DFCKeywordsOfMarkedFiles)
{
    // In "$DFCaTOb" the numbers count FL parameters and the value is a percentage for row a,
    // column b. FL1 is parameter 3 here, so "$DFC1TO2" of 11.2 and "$DFC2TO1" of 5 give
    // "2,3,4,1,0.112,0.05,1". Zeros, detectors the sample lacks and malformed names add nothing.
    // "$DFC3TO1" of 2 joins parameters 3 and 5 alone, leaving FL2 out. The mark must read exactly
    // "Yes".
    const struct {
        wssample::HeaderKeywords keywords;
        std::string value;   // "" for no matrix
    } cases[] = {
        {{{"QY_CXPCorrection", "Yes"}, {"$DFC1TO2", "11.2"}, {"$DFC2TO1", "5"}, {"$DFC1TO3", "0"},
          {"$DFC9TO1", "7"}, {"$DFC1TOX", "7"}, {"$DFC3TO5", "7"}},
         "2,3,4,1,0.112,0.05,1"},
        {{{"QY_CXPCorrection", "Yes"}, {"$DFC3TO1", "2"}}, "2,3,5,1,0,0.02,1"},
        {{{"QY_CXPCorrection", "yes"}, {"$DFC1TO2", "11.2"}}, ""},
        {{{"$DFC1TO2", "11.2"}}, ""},
        {{{"QY_CXPCorrection", "Yes"}, {"$DFC1TO2", "0"}, {"$DFC2TO1", "0.0"}}, ""},
    };
    for (const auto& c : cases) {
        FSample* s = wssample::NewBareSample(workspace, "dfc", c.keywords);
        for (const char* name : {"FSC-A", "SSC-A", "FL1", "FL2", "FL3"})
            s->AddParameter(new GParameter(SString(name), SString(), s), false);
        made.push_back(s);
        SString value;
        ESpilloverKeywordType kind = kSpilloverKeywordCOMP;
        EXPECT_EQ(s->HasKeywordDefinedCompMatrix(&value, &kind), !c.value.empty()) << c.value;
        if (c.value.empty()) continue;
        EXPECT_EQ(Str(value), c.value);
        EXPECT_EQ(kind, kSpilloverKeywordSPILLOVER);
    }
    SString text;
    // The fixture is new for this test, so made[0] is the sample of the first case.
    made[0]->ConvertKeyCompToQY(text);
    EXPECT_EQ(Str(text), SpillText("FL1\tFL2", {"1\t0.112", "0.05\t1"}));
}

// 0.12341 and 0.12338 both round to 0.123, whereas 0.125 differs in the third figure. The first
// two samples also differ in keyword and in trailing zeros, neither of which may affect the hash.
// The calls are asserted, since a failed one would leave a hash that says nothing.
TEST_F(SpilloverKeywordTest, HashAgreesToThreeFigures)
{
    UInt32 a = 0, b = 0, c = 0;
    ASSERT_TRUE(NewSample({{"$SPILLOVER", "2,FL1-A,FL2-A,1,0.12341,0.05,1"}})->GetMatrixHashValue(a));
    ASSERT_TRUE(NewSample({{"$SPILL", "2,FL1-A,FL2-A,1.0,0.12338,0.050,1"}})->GetMatrixHashValue(b));
    ASSERT_TRUE(NewSample({{"$SPILL", "2,FL1-A,FL2-A,1,0.125,0.05,1"}})->GetMatrixHashValue(c));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// Numbers are read and written with a decimal point whatever the process
// locale: under a decimal comma 0.5 must not read as 0 (an identity).
TEST_F(SpilloverKeywordTest, NumbersIgnoreTheProcessLocale)
{
    // The results are taken under the comma locale but compared after it is gone, so that only the
    // conversion runs under it.
    std::string spill, comp;
    {
        SpillCommaLocale comma;
        if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma available";
        spill = Convert("$SPILL", "2,FL1-A,FL2-A,1,0.5,0,1");
        comp = Convert("$COMP", "2,100,-12.5,0,100");
    }
    EXPECT_EQ(spill, SpillText("FL1-A\tFL2-A", {"1\t0.5", "0\t1"}));
    EXPECT_EQ(comp, SpillText("FL1-A\tFL2-A", {"1\t0", "0.125\t1"}));
}

// Taking the file's own matrix: one that cannot be solved is told, naming
// the file and its keyword, and the sample stays uncompensated; one refused
// for its layout is passed over in silence, and a good one is applied.
TEST_F(SpilloverKeywordTest, KeywordMatrixThatCannotBeSolvedIsTold)
{
    // A compensator of 0 means uncompensated and -1 the file's own keyword matrix.
    const struct {
        const char* keyword;
        const char* value;
        bool told;
        SInt32 compensator;
    } cases[] = {
        {"$SPILLOVER", "2,1,2,1,1,1,1", true, 0},
        {"$COMP", "2,100,100,100,100", true, 0},
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0,0,1", false, 0},   // identity
        {"$SPILL", "2,FL1-A,FL2-A,1,0.1", false, 0},          // too few values
        {"$SPILLOVER", "2,3,4,1,0.1,0,1", false, 0},          // 4 is derived
        {"$SPILL", "2,FL1-A,FL2-A,1,0.1,0.05,1", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " " + c.value);
        FSample* s = wssample::NewBareSample(workspace, "x.fcs", wssample::HeaderKeywords{{c.keyword, c.value}},
                                             wssample::kBareSampleFileName);
        for (const char* name : {"FL1-A", "FL2-A", "FSC-A", "Ratio"})
            s->AddParameter(new GParameter(SString(name), SString(), s), false);
        s->GetParmNoLoad(3)->SetKind(kParmDerived);
        made.push_back(s);
        // Clears what building the sample may have reported, so the count below covers this one
        // call.
        TheNotificationDouble().Reset();
        // The result is false for the good matrix as well, so success has to be read from the
        // compensator ID.
        EXPECT_FALSE(s->ApplyKeywordCompensation(false));
        EXPECT_EQ(s->GetCompensatorID(), c.compensator);
        // The applied 2 by 2 matrix adds two parameters to the sample's four.
        EXPECT_EQ(s->GetNParms(), c.compensator == 0 ? 4 : 6);
        const auto& notices = TheNotificationDouble().notices;
        // Asserted rather than expected, because notices[0] is read next.
        ASSERT_EQ(notices.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_NE(notices[0].message.find(std::string("\"") + c.keyword + "\""), std::string::npos)
                << notices[0].message;
            EXPECT_NE(notices[0].message.find("singular"), std::string::npos) << notices[0].message;
        }
    }
}

// An assigned matrix written as a keyword and converted back is the same
// matrix; its accessors answer from it.
TEST_F(SpilloverKeywordTest, AssignedMatrixRoundTripsThroughTheKeyword)
{
    // No value has more than four significant figures, so the setting made in SetUp loses nothing
    // on the way out and back. The matrix is not symmetric, which would reveal rows and columns
    // being swapped.
    const std::string values = "1\t0.1234\t0\r0.05\t1\t0.02\r0\t0.3\t1\r";
    const std::string text = "Three\r<\t>\rFL1-A\tFL2-A\tFSC-A\r" + values;
    const SInt32 id = FCalcDimMgr::ManagerFor(nullptr)->AddIfNotPresent(SString(text.c_str()));
    ASSERT_GT(id, 0);
    FSample* s = NewSample({});
    SString keyword;
    EXPECT_FALSE(s->GetCompMatrixAsKeyword(keyword));
    EXPECT_EQ(s->GetCompMatrixNFluors(), 0);
    s->SetCompensatorID(id);
    ASSERT_TRUE(s->GetCompMatrixAsKeyword(keyword));
    EXPECT_EQ(Str(keyword), "3,FL1-A,FL2-A,FSC-A,1,0.1234,0,0.05,1,0.02,0,0.3,1");

    FSample* back = NewSample({{"$SPILLOVER", Str(keyword)}});
    SString converted;
    back->ConvertKeyCompToQY(converted);
    // Names and values survive, but the title does not: "Three" is not carried by the keyword, and
    // the converted text gets the common one.
    EXPECT_EQ(Str(converted), "Acquisition-defined\r<\t>\rFL1-A\tFL2-A\tFSC-A\r" + values);
    // An exported file carries it in place of the file's own spillover.
    FSample* exported = NewSample({{"$SPILL", "2,FL1-A,FL2-A,1,0.5,0,1"}});
    exported->SetCompensatorID(id);
    SString fil("e.fcs"), fcsText("\\");
    exported->CreateFCSInfo('\\', 10, 3, fil, fcsText, false, false);
    EXPECT_NE(Str(fcsText).find("\\$SPILLOVER\\" + Str(keyword) + "\\"), std::string::npos) << Str(fcsText);
    EXPECT_EQ(Str(fcsText).find("0.5"), std::string::npos);
    // The keyword's own matrix (-1) gives the same value back.
    back->SetCompensatorID(-1);
    SString again;
    ASSERT_TRUE(back->GetCompMatrixAsKeyword(again));
    EXPECT_EQ(Str(again), Str(keyword));

    EXPECT_EQ(s->GetCompMatrixNFluors(), 3);
    EXPECT_EQ(s->GetCompMatrixNDetectors(), 3);
    // Names and elements are numbered from 1. An index of 0 or beyond the matrix is refused, and
    // for a number too high the output is emptied or zeroed, which the old contents used here
    // would otherwise hide.
    SString name("old");
    EXPECT_TRUE(s->GetCompMatrixFluorName(2, name));
    EXPECT_EQ(Str(name), "FL2-A");
    EXPECT_TRUE(s->GetCompMatrixDetName(3, name));
    EXPECT_EQ(Str(name), "FSC-A");
    EXPECT_FALSE(s->GetCompMatrixFluorName(4, name));
    EXPECT_EQ(Str(name), "");
    EXPECT_FALSE(s->GetCompMatrixDetName(0, name));
    float v = -1;
    // Row first, then column: row 3, column 2 holds 0.3, while the swapped pair would give 0.02.
    EXPECT_TRUE(s->GetCompMatrixElement(3, 2, v));
    EXPECT_FLOAT_EQ(v, 0.3f);
    EXPECT_FALSE(s->GetCompMatrixElement(4, 1, v));
    EXPECT_EQ(v, 0.0f);

    // One row, a spectral matrix, or a name that would shift the items, is
    // no keyword.
    for (const char* other : {"One\r<\t>\rFL1-A\r1\r", "Comma\r<\t>\rFL1,A\tFL2-A\r1\t0.1\r0\t1\r", "*Spec\r<\t>\rP1\tP2\rFL1-A\tFL2-A\tFSC-A\r1\t0.1\t0\r0\t1\t0.2\r"}) {
        s->SetCompensatorID(FCalcDimMgr::ManagerFor(nullptr)->AddIfNotPresent(SString(other)));
        keyword.Assign("x");
        EXPECT_FALSE(s->GetCompMatrixAsKeyword(keyword)) << other;
        EXPECT_EQ(Str(keyword), "");
    }
}

// Every readable real file carrying a spillover keyword converts to a matrix
// holding the keyword's values under the names of the sample's parameters.
TEST_F(SpilloverKeywordTest, RealFilesConvertTheirSpillover)
{
    const std::string dir = RealDataDir();
    if (dir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    // Values are compared for exact equality further down, so the four figures of SetUp must not
    // apply here.
    SString::fFloatingPointSigFigs = 0;
    int checked = 0;
    std::string names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir + "/fcs")) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        FSSpec spec{};
        if (FSPathMakeFSSpec(path, &spec) != noErr) continue;
        FSample* sample = nullptr;
        TheNotificationDouble().Reset();
        if (workspace.AddFile(spec, sample, nullptr) != 1 || sample == nullptr) continue;
        SString keyword;
        // Remembered because numbers in place of names are looked for only under "$SPILLOVER"; the
        // test falls back to "SPILL" when that keyword is missing or blank.
        const bool spillover = sample->GetKeywordValue(SString("$SPILLOVER"), keyword, true) && !keyword.IsBlank();
        if (!spillover && !(sample->GetKeywordValue(SString("SPILL"), keyword, true) && !keyword.IsBlank()))
            continue;
        SCOPED_TRACE(path);
        std::vector<std::string> tokens;
        std::string token;
        // Runs one step past the last character so that the final field is stored too. Empty
        // fields are kept, and there is at least one token, so tokens[0] exists.
        for (SInt32 i = 0; i <= keyword.Length(); ++i) {
            if (i == keyword.Length() || keyword.Data()[i] == ',') {
                tokens.push_back(token);
                token.clear();
            } else {
                token.push_back(keyword.Data()[i]);
            }
        }
        const size_t n = size_t(std::atoi(tokens[0].c_str()));
        SString text;
        sample->ConvertKeyCompToQY(text);
        // A value needs its count, n names and n * n numbers: 7 tokens for n = 2. One that does
        // not fit must convert to nothing.
        if (tokens.size() != 1 + n + n * n) {
            EXPECT_EQ(Str(text), "");   // a value that does not fit its count
            names += " (" + entry.path().filename().string() + ": miscounted)";
            continue;
        }
        // Compared as numbers, so "1.0" and "1.000" count as ones.
        bool identity = true;
        for (size_t r = 0; r < n; ++r)
            for (size_t c = 0; c < n; ++c)
                if (std::strtod(tokens[1 + n + r * n + c].c_str(), nullptr) != (r == c ? 1.0 : 0.0)) identity = false;

        if (identity) {
            EXPECT_EQ(Str(text), "");
            names += " (" + entry.path().filename().string() + ": identity)";
            continue;
        }
        SStringArray rowNames, colNames;
        // Wanted() asks the parser for the values; they come back in an array that is disposed of
        // below. The arrays passed as null are not asked for.
        double* values = Compensation::Wanted();
        double *original = nullptr, *weights = nullptr, *origin = nullptr, *factors = nullptr;
        SInt32 rows = 0, cols = 0;
        SString prefix, suffix, name;
        ASSERT_EQ(Compensation::ParseSpecification(text, rowNames, colNames, values, rows, cols, prefix, suffix,
                                                   name, original, weights, origin, factors),
                  0);
        EXPECT_EQ(Str(name), "Acquisition-defined");
        ASSERT_EQ(size_t(rows), n);
        ASSERT_EQ(size_t(cols), n);
        const bool numbered = spillover && SString(tokens[1].c_str()).IsNumericString(false);
        for (size_t i = 0; i < n; ++i) {
            const SInt16 index = sample->FindParmIndex(*rowNames[SInt32(i)]);
            EXPECT_GE(index, 0) << Str(*rowNames[SInt32(i)]);
            // FindParmIndex counts from 0 and the keyword from 1.
            if (numbered)
                EXPECT_EQ(index + 1, std::atoi(tokens[1 + i].c_str()));
            else
                EXPECT_EQ(Str(*rowNames[SInt32(i)]), tokens[1 + i]);
        }
        // The parsed array runs by column and the keyword by row: for n = 2, row 0, column 1 is
        // values[2] but tokens[4].
        for (size_t r = 0; r < n; ++r)
            for (size_t c = 0; c < n; ++c)
                EXPECT_EQ(values[r + c * n], std::strtod(tokens[1 + n + r * n + c].c_str(), nullptr)) << r << "," << c;
        SMemoryManager::MyDisposePtr(values);
        ++checked;
        names += " " + entry.path().filename().string();
    }
    // Keeps the test from passing on a folder with few usable files; miscounted and identity
    // matrices are not counted.
    EXPECT_GE(checked, 5);
    // Files the reader corrected carry their matrix in detector keywords.
    int corrected = 0;
    // Samples are numbered from 1, and the first null ends the loop. It goes over the samples
    // added to the workspace above.
    for (SInt32 i = 1; FSample* sample = workspace.GetSampleMgr()->GetSample(i); ++i) {
        SString mark, dfc;
        if (!sample->GetKeywordValue(SString("QY_CXPCorrection"), mark, true) || !mark.IsEqual(SString("Yes")))
            continue;
        SString value, text;
        ESpilloverKeywordType kind = kSpilloverKeywordCOMP;
        EXPECT_TRUE(sample->HasKeywordDefinedCompMatrix(&value, &kind));
        sample->ConvertKeyCompToQY(text);
        EXPECT_NE(Str(text), "") << Str(value);
        ++corrected;
    }
    // Only printed: the data may hold no corrected file at all.
    std::printf("detector-corrected files: %d\n", corrected);
    std::printf("spillover keywords checked in %d real files:%s\n", checked, names.c_str());
}

}  // namespace
