// Auto-compensation scripts run on real single-stained controls: controls
// found by keyword, medians of their gates, the matrix made, named and
// applied; and what a run refuses.
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string AutoRunStr(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// A file that cannot be opened gives an empty string, not an error.
std::string AutoRunReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Each control's file name by its stain ("unstained" or a channel name).
std::map<std::string, std::string> AutoRunStains(const std::string& dir)
{
    std::map<std::string, std::string> stains;
    std::istringstream lines(AutoRunReadFile(dir + "/comp_match"));
    std::string line;
    std::getline(lines, line);   // header
    while (std::getline(lines, line)) {
        // The line is split at its first comma, with the file name before it and the stain after
        // it. The stain becomes the key, so a stain listed twice keeps its last file.
        const size_t comma = line.find(',');
        if (comma != std::string::npos) stains[line.substr(comma + 1)] = line.substr(0, comma);
    }
    return stains;
}

// The reference spillover rows (stain) by columns (channel).
std::vector<std::vector<double>> AutoRunReference(const std::string& file)
{
    const std::string text = AutoRunReadFile(file);
    const size_t from = text.find("\"spillover_rows_stain_cols_channel\"");
    // Searching onward from the key bounds the block to the numbers between the spillover key and
    // the next "method" key.
    const size_t to = text.find("\"method\"", from);
    std::vector<double> values;
    // 36 is the length of the quoted key, 35 characters, plus the one character that follows it.
    const std::string part = text.substr(from + 36, to - from - 36);
    const std::regex number("-?[0-9]+\\.?[0-9]*(e-?[0-9]+)?");
    for (auto it = std::sregex_iterator(part.begin(), part.end(), number); it != std::sregex_iterator(); ++it)
        values.push_back(std::stod(it->str()));
    // Values are read row by row: number 6, counted from 0, goes to row 1 as its third column.
    // Numbers beyond the sixteenth are dropped.
    std::vector<std::vector<double>> rows(4);
    for (size_t i = 0; i < values.size() && i < 16; ++i) rows[i / 4].push_back(values[i]);
    return rows;
}

// This order is also the row and column order expected of both the reference and the computed
// matrix.
const char* const kAutoRunChannels[] = {"FL1-H", "FL2-H", "FL3-H", "FL4-H"};

// Fixture that loads every control listed in comp_match into one workspace and gives each an
// "All+" population, the gate name the scripts refer to. Tests reach a sample through its stain:
// stains gives the file name, and samples gives the sample for that file.
class AutoCompRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // Tests count notices exactly, so those left by an earlier test must go first.
        TheNotificationDouble().Reset();
        dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/compensation";
        if (dir.empty() || !std::ifstream(dir + "/comp_match")) QY_FAIL_OR_SKIP_MISSING("compensation controls not present");
        stains = AutoRunStains(dir);
        for (const auto& [stain, file] : stains) {
            FSampleNode* node = nullptr;
            FSample* sample = LoadSharedSampleFile(("compensation/" + file).c_str(), workspace, node);
            ASSERT_NE(sample, nullptr) << file;
            samples[file] = sample;
            // Every event of the control is in its gate "All+".
            FGateMgr* gates = sample->GetGateMgr();
            ASSERT_NE(gates, nullptr);
            FEventNumberGate* gate = gates->MakeEventGate();
            // Bounds are event indexes, so a control of 10000 events gets 0 to 9999.
            gate->SetGateBounds(0, sample->GetNRows() - 1);
            // The sample node is passed as the parent too, which puts "All+" directly under the
            // sample. The population takes the gate's bit, and the gate is then told its
            // population, so the two refer to each other.
            FPopulationNode* all = node->CreatePopulationNode(SString("All+"), node, gate->GetGateBit());
            node->AddPopulationNode(all, node);
            gate->SetPopulation(all);
        }
    }

    // A script finding each control by its file name; the unstained
    // control is the universal negative. extra goes inside the element.
    std::string Script(const char* name, const std::string& extra = "", const std::string& flatFor = "")
    {
        std::string text = std::string("<Script name=\"") + name + "\" overrideCompensation=\"1\">" + extra;
        // A blank negativeGate leaves the channel to the universal negative. For the channel named
        // in flatFor, "All+" of the same control is both positive and negative, so its two medians
        // are equal and its own detector shows no difference.
        for (const char* channel : kAutoRunChannels)
            text += std::string("<ParameterDefinition parameterName=\"") + channel +
                    "\" searchKeyword=\"$FIL\" searchValue=\"" + stains[channel] +
                    "\" positiveGate=\"All+\" negativeGate=\"" + (flatFor == channel ? "All+" : "") + "\"/>";
        text += "<ParameterDefinition parameterName=\"Universal Negative\" searchKeyword=\"$FIL\" searchValue=\"" +
                stains["unstained"] + "\" positiveGate=\"\" negativeGate=\"All+\"/></Script>";
        return text;
    }

    // Returns what RunScript returns: 1 in the tests where a matrix is made, 0 where none is. The
    // tests use mode 3 for an ordinary run, 2 to change only samples without a matrix, and 5 to
    // run the one set named in the last argument.
    SInt32 Run(const char* name, SInt32 mode = 3, const char* set = "")
    {
        SString n(name), s(set);
        return workspace.GetAutoCompensation()->RunScript(n, s, mode);
    }

    std::string MatrixText(SInt32 id)
    {
        SString text;
        workspace.GetCalcDimMgr()->FindByID(id, text, nullptr);
        return AutoRunStr(text);
    }

    FWorkspace workspace;
    std::string dir;
    std::map<std::string, std::string> stains;
    std::map<std::string, FSample*> samples;
};

TEST_F(AutoCompRunTest, ControlsFoundByKeywordGiveTheReferenceSpillover)
{
    const auto reference = AutoRunReference(RealDataDir() + "/fcs/reference/compensation_spillover.json");
    ASSERT_EQ(reference.size(), 4u);
    // The matrix is written with the process-wide figures; 6 here.
    const SInt32 saved = SString::fFloatingPointSigFigs;
    SString::fFloatingPointSigFigs = 6;
    workspace.GetAutoCompensation()->SetScript(SString("Real"), SString(Script("Real").c_str()));
    const SInt32 made = Run("Real");
    // The setting is put back before the first ASSERT, because a failed ASSERT leaves the test at
    // once and later tests in the process would then write with 6 figures.
    SString::fFloatingPointSigFigs = saved;
    ASSERT_EQ(made, 1);
    EXPECT_EQ(SString::fFloatingPointSigFigs, saved);
    FCalcDimMgr& matrices = *workspace.GetCalcDimMgr();
    const SInt32 id = matrices.FindByName(SString("AutoComp"));
    ASSERT_GT(id, 0);
    SString text;
    matrices.FindByID(id, text, nullptr);
    SStringArray rows, cols;
    double* values = nullptr;
    double *original = nullptr, *weights = nullptr, *origin = nullptr, *factors = nullptr;
    SInt32 nRows = 0, nCols = 0;
    SString name;
    Compensation::GetCompensationItems(text, rows, cols, values, nRows, nCols, name, original, weights, origin,
                                       factors);
    // These four blocks are not needed here, but the caller must release whichever were handed
    // out. That is done before the ASSERTs can leave the test; values is kept until the comparison
    // is over.
    for (double* block : {original, weights, origin, factors})
        if (block != nullptr) SMemoryManager::MyDisposePtr(block);
    ASSERT_NE(values, nullptr) << AutoRunStr(text);
    ASSERT_EQ(nRows, 4);
    ASSERT_EQ(nCols, 4);
    for (SInt32 r = 0; r < 4; ++r) {
        EXPECT_EQ(AutoRunStr(*rows[r]), kAutoRunChannels[r]);
        for (SInt32 c = 0; c < 4; ++c) {
            const double want = reference[size_t(r)][size_t(c)];
            // values is stored column by column: with 4 rows, row 1 and column 2 are at 1 + 2 * 4
            // = 9.
            const double got = values[r + c * nRows];
            // Rounding to 6 significant figures shifts a value by at most 5e-6 of itself, so 1e-5
            // leaves room for twice that. The added 1e-9 keeps the tolerance above zero when the
            // reference value is 0.
            EXPECT_NEAR(got, want, std::fabs(want) * 1e-5 + 1e-9) << r << "," << c;
        }
    }
    SMemoryManager::MyDisposePtr(values);
    // Every taking-part sample is compensated with it.
    for (const auto& [file, sample] : samples) EXPECT_EQ(sample->GetCompensatorID(), id) << file;
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(AutoCompRunTest, NamesAreMadeUniqueAndOnlyUncompensatedSamplesChangeInThatMode)
{
    workspace.GetAutoCompensation()->SetScript(SString("Real"), SString(Script("Real").c_str()));
    ASSERT_EQ(Run("Real"), 1);
    // The count doubles as the ID of the newest matrix, which holds while IDs run from 1 without
    // gaps.
    const SInt32 first = workspace.GetCalcDimMgr()->GetCount();
    FSample* kept = samples[stains["FL2-H"]];
    // An ID of 0 means no matrix. Clearing it on this sample alone, while the FL1-H control keeps
    // the first matrix, gives mode 2 one sample to change and one to leave alone.
    kept->SetCompensatorID(0);
    samples[stains["FL1-H"]]->SetCompensatorID(first);
    // Only uncompensated: the one without a matrix takes the new one.
    ASSERT_EQ(Run("Real", 2), 1);
    const SInt32 second = workspace.GetCalcDimMgr()->GetCount();
    EXPECT_EQ(second, first + 1);
    SString secondName;
    workspace.GetCalcDimMgr()->GetName(second, secondName);
    EXPECT_NE(AutoRunStr(secondName), "AutoComp");
    // rfind with position 0 can match only at the start, so 0 means the new name begins with
    // "AutoComp"; the check before it rules out the bare name.
    EXPECT_EQ(AutoRunStr(secondName).rfind("AutoComp", 0), 0u) << AutoRunStr(secondName);
    EXPECT_EQ(kept->GetCompensatorID(), second);
    EXPECT_EQ(samples[stains["FL1-H"]]->GetCompensatorID(), first);
    // An unknown script does nothing.
    EXPECT_EQ(Run("Nothing"), 0);
    EXPECT_EQ(workspace.GetCalcDimMgr()->GetCount(), second);
}

// Runs that make no matrix say why, once per run.
TEST_F(AutoCompRunTest, RefusedSetsAreReportedAndMakeNoMatrix)
{
    struct Case {
        const char* what;
        std::string script;
        const char* set;   // run only this set when not blank
        const char* said;  // in the one message
    };
    // Each case breaks one condition of a working script. The expected text "060909.00" stops
    // before the last digit, so it does not matter which control's set is reported.
    const Case cases[] = {
        {"own detector flat", Script("S", "", "FL3-H"), "", "FL3-H"},
        {"too few events, halting", Script("S", "<ValidateCompensation minimumEventCount=\"100000000\" haltScript=\"1\"/>"),
         "", "Not enough events in All+: positive gate"},
        // Sets by file name: no set holds all controls.
        {"controls missing in every set", Script("S", "<MatchingCriteria primaryKeyword=\"$FIL\"/>"), "",
         "controls were not all found for 060909.00"},
        {"a set of nothing", Script("S"), "nowhere", "for nowhere"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Cleared for each case, so the single notice expected below belongs to this run.
        TheNotificationDouble().Reset();
        // Every case stores its script under the same name, so the run must pick up the latest
        // one.
        workspace.GetAutoCompensation()->SetScript(SString("S"), SString(k.script.c_str()));
        const SInt32 before = workspace.GetCalcDimMgr()->GetCount();
        // A set name switches the run to mode 5; a blank one keeps the ordinary mode 3.
        EXPECT_EQ(Run("S", *k.set ? 5 : 3, k.set), 0);
        EXPECT_EQ(workspace.GetCalcDimMgr()->GetCount(), before);
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_NE(TheNotificationDouble().notices[0].message.find(k.said), std::string::npos)
            << TheNotificationDouble().notices[0].message;
        // No case makes a matrix, so the samples must still have the 0 they started with, even
        // after several cases.
        for (const auto& [file, sample] : samples) EXPECT_EQ(sample->GetCompensatorID(), 0) << file;
    }
}

}  // namespace

namespace {

// The all-scripts run follows every add of samples: a script whose controls
// are missing makes no matrix there and stays quiet however often it runs,
// while the same script run from the editor says so once.
TEST_F(AutoCompRunTest, AllScriptsRunAfterAddsIsQuietAboutMissingControls)
{
    // Matching on $FIL puts each control in a set of its own, so no set is complete.
    workspace.GetAutoCompensation()->SetScript(SString("S"),
                                               SString(Script("S", "<MatchingCriteria primaryKeyword=\"$FIL\"/>").c_str()));
    const SInt32 before = workspace.GetCalcDimMgr()->GetCount();
    TheNotificationDouble().Reset();
    // Three runs stand for three adds of samples, so a notice given on even one of them would
    // show.
    for (int add = 0; add < 3; ++add) workspace.GetAutoCompensation()->RunAllScripts();
    EXPECT_EQ(workspace.GetCalcDimMgr()->GetCount(), before);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    for (const auto& [file, sample] : samples) EXPECT_EQ(sample->GetCompensatorID(), 0) << file;

    // The same stored script now runs by name and does report, which shows that the silence above
    // comes from RunAllScripts and not from the script.
    EXPECT_EQ(Run("S", 3), 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("were not all found"), std::string::npos);
}

}  // namespace
