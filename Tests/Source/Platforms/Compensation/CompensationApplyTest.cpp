// Compensated parameters of samples: values computed from the measured ones
// on the pool, refused matrices, cancel, assigning and removing matrices, and
// real files compensated and multiplied back.
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Platforms/Compensation/FSampleMatrixLayout.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A sample whose events are set by the test: nothing to read.
class InMemorySample : public FSample {
public:
    using FSample::FSample;
    SInt16 Reload(bool) override { return noErr; }
};

// A sample whose compensation can be computed again.
class RecomputableSample : public InMemorySample {
public:
    using InMemorySample::InMemorySample;
    void Invalidate() { fCompensated = 0; }
};

struct CompParmSpec {
    const char* name;
    bool log;
};

// The reference spillover of the controls, rows the stains, columns FL1-H ..
// FL4-H.
std::vector<std::vector<double>> ReferenceSpillover(const std::string& dir)
{
    std::ifstream in(dir + "/fcs/reference/compensation_spillover.json");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<std::vector<double>> rows;
    size_t at = text.find("\"spillover_rows_stain_cols_channel\"");
    if (at == std::string::npos) return rows;
    at = text.find('[', at) + 1;
    for (int r = 0; r < 4; ++r) {
        at = text.find('[', at) + 1;
        const size_t end = text.find(']', at);
        std::vector<double> row;
        std::stringstream values(text.substr(at, end - at));
        std::string token;
        while (std::getline(values, token, ',')) row.push_back(std::strtod(token.c_str(), nullptr));
        rows.push_back(row);
        at = end + 1;
    }
    return rows;
}

std::string MatrixText(const std::string& name, const std::vector<std::string>& columns,
                       const std::vector<std::vector<double>>& rows, const std::vector<std::string>& rowNames = {})
{
    std::ostringstream t;
    t.precision(17);
    t << name << "\r<\t>\r";
    if (!rowNames.empty()) {
        for (size_t i = 0; i < rowNames.size(); ++i) t << (i ? "\t" : "") << rowNames[i];
        t << "\r";
    }
    for (size_t i = 0; i < columns.size(); ++i) t << (i ? "\t" : "") << columns[i];
    t << "\r";
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) t << (i ? "\t" : "") << row[i];
        t << "\r";
    }
    return t.str();
}

class CompensationApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheNotificationDouble().Reset();
        TheProgressDouble().Reset();
        saved = gMPTaskController;
        gMPTaskController = &pool;
        // The reader compensates through the sample, as in the program.
        savedReadComp = ReadCompensationService::Install(nullptr);
        randomize = Prefs()->GetPreferenceSource(QY_RandomizeChannelValues)->QY_RandomizeChannelValues;
        transform = Prefs()->GetPreferenceSource(DT_TransformCompByDefault)->DT_TransformCompByDefault;
        Prefs()->GetPreferenceSource(QY_RandomizeChannelValues)->QY_RandomizeChannelValues = false;
        kBadCompNotified = false;
    }
    void TearDown() override
    {
        Prefs()->GetPreferenceSource(QY_RandomizeChannelValues)->QY_RandomizeChannelValues = randomize;
        Prefs()->GetPreferenceSource(DT_TransformCompByDefault)->DT_TransformCompByDefault = transform;
        for (FSample* s : made) delete s;
        FCalcDimMgr::RemoveAllMatrices();
        gMPTaskController = saved;
        ReadCompensationService::Install(savedReadComp);
    }
    GenericPreferences* Prefs() { return PrefObj(workspace.WorkspacePreferences()); }

    // Parameters of the given scales (range 1024; log ones over 4 decades)
    // holding channels from fill(event, parameter).
    template <class Sample = InMemorySample, class Fill>
    Sample* NewSample(const std::vector<CompParmSpec>& parms, SInt32 events, Fill fill, UInt32 range = 1024)
    {
        auto* s = wssample::NewBareSample<Sample>(workspace, "mem");
        made.push_back(s);
        s->SetNRows(events);
        for (size_t k = 0; k < parms.size(); ++k) {
            auto* p = new GParameter(SString(parms[k].name), SString(), s);
            p->SetAxisValues(parms[k].log ? 1 : 0, 1.0, parms[k].log ? 4.0f : 0.0f, static_cast<SInt32>(range));
            p->SetDataLength(16);
            p->SetDataRange(range);
            s->AddParameter(p, false);
            p->CreateDataArray(events);
            UInt16* data = p->GetDataPtr();
            for (SInt32 e = 0; e < events; ++e) data[e] = static_cast<UInt16>(fill(e, static_cast<SInt32>(k)));
        }
        return s;
    }
    SInt32 AddMatrix(const std::string& text)
    {
        return FCalcDimMgr::ManagerFor(nullptr)->AddIfNotPresent(SString(text.c_str()));
    }
    std::vector<GParameter*> Compensated(FSample* s)
    {
        std::vector<GParameter*> out;
        for (SInt16 i = 0; i < s->GetNParms(); ++i)
            if (GParameter* p = s->GetParmNoLoad(i); p != nullptr && p->GetKind() == kParmCompensated) out.push_back(p);
        return out;
    }

    TaskManager tasks;
    FWorkspace workspace;
    MPTaskController pool{true};
    MPTaskController* saved = nullptr;
    IReadCompensationService* savedReadComp = nullptr;
    bool randomize = true, transform = true;
    std::vector<FSample*> made;
};

// Linear channels through small matrices: the solution lands in the right
// channel, pinned at the top, 0 below zero.
TEST_F(CompensationApplyTest, LinearChannelsOfSquareMatrices)
{
    const struct {
        const char* what;
        std::vector<std::vector<double>> matrix;   // rows: outputs, columns: detectors
        UInt16 a, b;                               // measured channels
        UInt16 outA, outB;
    } cases[] = {
        {"identity", {{1, 0}, {0, 1}}, 400, 100, 400, 100},
        {"spill of A into B", {{1, 0.5}, {0, 1}}, 400, 300, 400, 100},
        {"negative becomes 0", {{1, 0.5}, {0, 1}}, 400, 100, 400, 0},
        {"halved diagonal doubles, pinned at the top", {{0.5, 0}, {0, 0.5}}, 400, 600, 800, 1023},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FSample* s = NewSample({{"A", false}, {"B", false}}, 1000,
                               [&](SInt32, SInt32 k) { return k == 0 ? c.a : c.b; });
        SString text(MatrixText(std::string("M ") + c.what, {"A", "B"}, c.matrix).c_str());
        const SInt32 id = AddMatrix(Str(text));
        EXPECT_FALSE(s->AddCompensationParms(id, text, false));
        ASSERT_EQ(s->GetCompensatorID(), id);
        const auto comp = Compensated(s);
        ASSERT_EQ(comp.size(), 2u);
        EXPECT_EQ(Str(comp[0]->Name()), "<A>");
        s->CalcCompensation(false);
        EXPECT_TRUE(s->HasBeenCompensated());
        for (SInt32 e : {0, 251, 999}) {
            EXPECT_EQ(comp[0]->GetShort(e), c.outA) << e;
            EXPECT_EQ(comp[1]->GetShort(e), c.outB) << e;
        }
    }
}

// Log inputs and outputs, LU and least squares (weighted and not) agree with
// solving each event directly; events of each piece are all written.
TEST_F(CompensationApplyTest, LogEventsMatchDirectSolution)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> channel(300, 900);
    std::vector<std::vector<UInt16>> channels(3, std::vector<UInt16>(5000));
    for (auto& p : channels)
        for (auto& v : p) v = static_cast<UInt16>(channel(rng));
    const std::vector<std::vector<double>> square = {{1, 0.2, 0.05}, {0.1, 1, 0.3}, {0.02, 0.1, 1}};
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"LU", MatrixText("Sq", {"A", "B", "C"}, square)},
        {"least squares of a square matrix", MatrixText("*Sq", {"A", "B", "C"}, square, {"A", "B", "C"})},
        {"weighted", MatrixText("*Sq", {"A", "B", "C"}, square, {"A", "B", "C"}) + "Weights\r1\t1\t1\r"},
    };
    // Compensated parameters on the plain log scale of their detectors.
    Prefs()->GetPreferenceSource(DT_TransformCompByDefault)->DT_TransformCompByDefault = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FCalcDimMgr::RemoveAllMatrices();
        FSample* s = NewSample({{"A", true}, {"B", true}, {"C", true}}, 5000,
                               [&](SInt32 e, SInt32 k) { return channels[size_t(k)][size_t(e)]; });
        SString text(c.text.c_str());
        const SInt32 id = AddMatrix(c.text);
        s->AddCompensationParms(id, text, false);
        ASSERT_EQ(s->GetCompensatorID(), id);
        s->CalcCompensation(false);
        const auto comp = Compensated(s);
        ASSERT_EQ(comp.size(), 3u);
        for (SInt32 e = 0; e < 5000; e += 7) {
            // y = S^T x.
            double y[3], a[9];
            for (int k = 0; k < 3; ++k) y[k] = std::pow(10.0, channels[size_t(k)][size_t(e)] * 4.0 / 1024.0);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) a[i * 3 + j] = square[size_t(j)][size_t(i)];
            // Cramer's rule for a 3 x 3 system.
            auto det = [](const double* m) {
                return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
            };
            const double d = det(a);
            for (int r = 0; r < 3; ++r) {
                double m[9];
                std::copy(a, a + 9, m);
                for (int i = 0; i < 3; ++i) m[i * 3 + r] = y[i];
                const double x = det(m) / d;
                const double ch = x > 0 ? std::floor(std::log10(x) * 1024.0 / 4.0 + 0.01) : 0.0;
                const double expected = std::clamp(ch, 0.0, 1023.0);
                // One channel either way: the floor of nearly equal values.
                EXPECT_NEAR(comp[size_t(r)]->GetShort(e), expected, 1.0) << "event " << e << " row " << r;
            }
        }
    }
}

// Events solved in blocks side by side get exactly the channels they get
// alone (a one-event sample goes event by event): LU, least squares and the
// weighted inverse, linear and log, with leading zero inputs among them.
TEST_F(CompensationApplyTest, EventsInBlocksMatchEventsAlone)
{
    const std::vector<std::string> detectors = {"A", "B", "C", "D"};
    const std::vector<std::vector<double>> square = {
        {1, 0.2, 0.05, 0.01}, {0.1, 1, 0.3, 0.02}, {0.02, 0.1, 1, 0.2}, {0.05, 0.01, 0.1, 1}};
    const std::vector<std::vector<double>> wide = {{1, 0.2, 0.05, 0.3}, {0.1, 1, 0.3, 0.02}, {0.02, 0.1, 1, 0.4}};
    const struct {
        const char* what;
        std::string text;
        size_t outputs;
    } cases[] = {
        {"LU", MatrixText("Sq", detectors, square), 4},
        {"least squares", MatrixText("*W", detectors, wide, {"A", "B", "C"}), 3},
        {"weighted", MatrixText("*W", detectors, wide, {"A", "B", "C"}) + "Weights\r1\t2\t1\t0.5\r", 3},
    };
    const SInt32 n = 45;   // five blocks and a short tail
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> channel(0, 1023);
    std::vector<std::vector<UInt16>> channels(4, std::vector<UInt16>(size_t(n)));
    for (SInt32 e = 0; e < n; ++e)
        for (size_t k = 0; k < 4; ++k)
            // Some events start with zero inputs.
            channels[k][size_t(e)] = e % 5 == 0 && k < size_t(e % 3 + 1) ? 0 : static_cast<UInt16>(channel(rng));
    Prefs()->GetPreferenceSource(DT_TransformCompByDefault)->DT_TransformCompByDefault = false;
    for (const bool log : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (log ? " log" : " linear"));
            FCalcDimMgr::RemoveAllMatrices();
            const SInt32 id = AddMatrix(c.text);
            const std::vector<CompParmSpec> parms = {{"A", log}, {"B", log}, {"C", log}, {"D", log}};
            auto compensate = [&](SInt32 from, SInt32 count) {
                FSample* s = NewSample(parms, count, [&](SInt32 e, SInt32 k) { return channels[size_t(k)][size_t(from + e)]; });
                SString text(c.text.c_str());
                s->AddCompensationParms(id, text, false);
                EXPECT_EQ(s->GetCompensatorID(), id);
                s->CalcCompensation(false);
                EXPECT_TRUE(s->HasBeenCompensated());
                return Compensated(s);
            };
            const auto all = compensate(0, n);
            ASSERT_EQ(all.size(), c.outputs);
            for (SInt32 e = 0; e < n; ++e) {
                const auto one = compensate(e, 1);
                ASSERT_EQ(one.size(), c.outputs);
                for (size_t r = 0; r < c.outputs; ++r)
                    EXPECT_EQ(all[r]->GetShort(e), one[r]->GetShort(0)) << "event " << e << " output " << r;
            }
        }
    }
}

// A matrix that cannot be applied leaves the sample uncompensated: singular,
// too large, or naming a parameter the sample lacks.
TEST_F(CompensationApplyTest, RefusedMatricesLeaveTheSampleUncompensated)
{
    FSample* s = NewSample({{"A", false}, {"B", false}}, 500, [](SInt32 e, SInt32 k) { return 100 + e % 7 + k; });
    SString singular(MatrixText("Flat", {"A", "B"}, {{1, 1}, {1, 1}}).c_str());
    const SInt32 id = AddMatrix(Str(singular));
    s->AddCompensationParms(id, singular, false);
    ASSERT_EQ(Compensated(s).size(), 2u);
    try {
        s->CalcCompensation(false);
        ADD_FAILURE() << "a singular matrix was applied";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 12556);
        EXPECT_NE(e.GetErrorString().find("\"Flat\""), std::string::npos) << e.GetErrorString();
    }
    EXPECT_FALSE(s->HasBeenCompensated());
    for (GParameter* p : Compensated(s)) EXPECT_FALSE(p->IsLoaded());
    // Loading the parameter says why and gives no values.
    TheNotificationDouble().Reset();
    GParameter* p = Compensated(s)[0];
    EXPECT_FALSE(s->LoadParm(p));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("Flat"), std::string::npos);

    // More than 256 columns: nothing is made, and a run is refused.
    std::vector<std::string> names;
    std::vector<double> row;
    for (int i = 0; i < 257; ++i) {
        names.push_back("P" + std::to_string(i));
        row.push_back(i == 0 ? 1 : 0);
    }
    SString wide(MatrixText("Wide", names, {row}).c_str());
    s->RemoveCompensationParms();
    const SInt32 wideID = AddMatrix(Str(wide));
    EXPECT_FALSE(s->AddCompensationParms(wideID, wide, false));
    EXPECT_TRUE(Compensated(s).empty());
    s->SetCompensatorID(wideID);
    try {
        s->CalcCompensation(false);
        ADD_FAILURE() << "a matrix of 257 columns was applied";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 12556);
    }
    EXPECT_FALSE(s->HasBeenCompensated());
}

// Assigning: the same matrix again is replaced without asking, another one
// asks, "Don't Change" keeps everything, and a text that does not fit the
// sample keeps the old compensation.
TEST_F(CompensationApplyTest, AssigningAskingAndKeeping)
{
    FSample* s = NewSample({{"A", false}, {"B", false}}, 200, [](SInt32, SInt32 k) { return 100 + k; });
    SString first(MatrixText("First", {"A", "B"}, {{1, 0.1}, {0, 1}}).c_str());
    SString second(MatrixText("Second", {"A", "B"}, {{1, 0}, {0.2, 1}}).c_str());
    SString missing(MatrixText("Missing", {"A", "Z"}, {{1, 0}, {0, 1}}).c_str());
    const SInt32 a = AddMatrix(Str(first)), b = AddMatrix(Str(second)), m = AddMatrix(Str(missing));
    EXPECT_FALSE(s->AddCompensationParms(a, first, true));
    s->CalcCompensation(false);
    ASSERT_TRUE(s->HasBeenCompensated());
    SString keyword;
    ASSERT_TRUE(s->GetKeywordValue(kQY_CompensationName, keyword, true));
    EXPECT_EQ(Str(keyword), "First");

    EXPECT_FALSE(s->AddCompensationParms(a, first, true));   // no question
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
    EXPECT_EQ(Compensated(s).size(), 2u);
    EXPECT_FALSE(s->HasBeenCompensated());
    s->CalcCompensation(false);

    TheNotificationDouble().confirmAnswers.Push(kDialogCancelMessage);
    EXPECT_FALSE(s->AddCompensationParms(b, second, true));
    EXPECT_EQ(s->GetCompensatorID(), a);
    EXPECT_TRUE(s->HasBeenCompensated());
    EXPECT_EQ(Compensated(s).size(), 2u);

    // The text is checked before the old parameters go.
    EXPECT_FALSE(s->AddCompensationParms(m, missing, false));
    EXPECT_EQ(s->GetCompensatorID(), a);
    EXPECT_EQ(Compensated(s).size(), 2u);
    EXPECT_TRUE(s->HasBeenCompensated());

    TheNotificationDouble().confirmAnswers.Push(kDialogConfirmMessage);
    EXPECT_TRUE(s->AddCompensationParms(b, second, true));
    EXPECT_EQ(s->GetCompensatorID(), b);
    s->CalcCompensation(false);
    // A = 0.2 B + x: 100 - 20.2, on its channel below.
    EXPECT_EQ(Compensated(s)[0]->GetShort(0), 79);
    EXPECT_EQ(Compensated(s)[1]->GetShort(0), 101);

    s->SetCompensatorID(0);
    EXPECT_FALSE(s->HasBeenCompensated());
    ASSERT_TRUE(s->GetKeywordValue(kQY_CompensationName, keyword, true));
    EXPECT_EQ(Str(keyword), "");
}

// Removing compensated parameters between measured ones keeps the measured
// parameters, their order, values and cached histograms.
TEST_F(CompensationApplyTest, RemovingKeepsMeasuredParameters)
{
    FSample* s = NewSample({{"A", false}, {"B", false}}, 300, [](SInt32 e, SInt32 k) { return e + k; });
    SString text(MatrixText("M", {"A", "B"}, {{1, 0.1}, {0, 1}}).c_str());
    s->AddCompensationParms(AddMatrix(Str(text)), text, false);
    s->AddParameter(new GParameter(SString("C"), SString(), s), false);
    ASSERT_EQ(s->GetNParms(), 5);
    s->CalcCompensation(false);
    EXPECT_EQ(s->RemoveCompensationParms(), 3);
    EXPECT_FALSE(s->HasBeenCompensated());
    ASSERT_EQ(s->GetNParms(), 3);
    const char* names[] = {"A", "B", "C"};
    for (SInt16 i = 0; i < 3; ++i) EXPECT_EQ(Str(s->GetParmNoLoad(i)->Name()), names[i]);
    for (SInt32 e = 0; e < 300; e += 37) EXPECT_EQ(s->GetParmNoLoad(1)->GetShort(e), e + 1);
    EXPECT_EQ(s->RemoveCompensationParms(), 0);
}

// An edited matrix recompensates the samples that use it, and the sample's
// node answers the matrix's properties.
TEST_F(CompensationApplyTest, EditedMatrixRecompensatesAndNodeShowsIt)
{
    auto* s = wssample::AddBareSample<InMemorySample>(workspace, "live");
    s->SetNRows(100);
    for (const char* name : {"A", "B"}) {
        auto* p = new GParameter(SString(name), SString(), s);
        p->SetAxisValues(0, 1.0, 0.0f, 1024);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        s->AddParameter(p, false);
        p->CreateDataArray(100);
        for (SInt32 e = 0; e < 100; ++e) p->GetDataPtr()[e] = 500;
    }
    const std::string before = MatrixText("Edited", {"A", "B"}, {{1, 0.1}, {0, 1}});
    SString text(before.c_str());
    const SInt32 id = AddMatrix(before);
    s->AddCompensationParms(id, text, false);
    GParameter* b = s->FindParmByName(SString("<B>"), true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetShort(0), 450);

    SString out;
    const struct {
        const char* property;
        const char* expected;
    } properties[] = {
        {"CompMatrixFluorName_2", "B"}, {"CompMatrixDetectorName_1", "A"}, {"CompMatrixValue_1_2", "0.1"},
        {"CompMatrixValue_2_1", "0"},   {"CompMatrixValue_3_1", ""},       {"CompMatrixValue_1", ""},
    };
    for (const auto& p : properties) {
        s->GetNode()->GetQYMLProperty(SString(p.property), out);
        EXPECT_EQ(Str(out), p.expected) << p.property;
    }

    // The layout's table: commands for the name, the detectors, then one
    // line per row, so that it follows the matrix.
    SString table;
    ASSERT_TRUE(MatrixLayoutText(*s, table));
    std::vector<std::vector<std::string>> cells(1);
    std::string cell;
    for (char ch : Str(table)) {
        if (ch == '\t' || ch == '\r') {
            cells.back().push_back(cell);
            cell.clear();
            if (ch == '\r') cells.emplace_back();
        } else {
            cell.push_back(ch);
        }
    }
    cells.pop_back();
    ASSERT_EQ(cells.size(), 3u);
    const std::vector<std::vector<std::string>> names = {
        {"CompensationMatrixName", "CompMatrixDetectorName_1", "CompMatrixDetectorName_2"},
        {"CompMatrixFluorName_1", "CompMatrixValue_1_1", "CompMatrixValue_1_2"},
        {"CompMatrixFluorName_2", "CompMatrixValue_2_1", "CompMatrixValue_2_2"}};
    for (size_t r = 0; r < 3; ++r) {
        ASSERT_EQ(cells[r].size(), 3u) << r;
        for (size_t c = 0; c < 3; ++c) EXPECT_NE(cells[r][c].find(names[r][c]), std::string::npos) << cells[r][c];
    }
    EXPECT_EQ(CopyMatrixToLayout(*s, nullptr), nullptr);

    FCalcDimMgr::ManagerFor(nullptr)->Replace(id, SString(MatrixText("Edited", {"A", "B"}, {{1, 0.3}, {0, 1}}).c_str()));
    workspace.ForceRecompensation(id, 0, true);
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
    b = s->FindParmByName(SString("<B>"), true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetShort(0), 350);

    // One row makes no table.
    const std::string one = MatrixText("One", {"A"}, {{1}});
    SString oneText(one.c_str());
    s->AddCompensationParms(AddMatrix(one), oneText, false);
    EXPECT_FALSE(MatrixLayoutText(*s, table));
    EXPECT_EQ(Str(table), "");
}

// Rescaled compensated parameters get a symmetric display: a linear band of
// an eighth of the channels between -lo and +lo, log decades either side.
TEST_F(CompensationApplyTest, RescaledParametersGetASymmetricTable)
{
    Prefs()->GetPreferenceSource(DT_TransformCompByDefault)->DT_TransformCompByDefault = false;
    FSample* s = NewSample({{"A", true}, {"B", true}}, 4000, [](SInt32 e, SInt32 k) { return 200 + (e * 13 + k) % 600; });
    s->MakeGateMgr();
    SString text(MatrixText("Rescaled", {"A", "B"}, {{1, 0.1}, {0.05, 1}}).c_str());
    s->AddCompensationParms(AddMatrix(Str(text)), text, false);
    s->CalcCompensation(true);
    ASSERT_TRUE(s->HasBeenCompensated());
    for (GParameter* p : Compensated(s)) {
        SCOPED_TRACE(Str(p->Name()));
        bool has = false;
        PCEEntry* e = p->GetPCETable(has);
        ASSERT_TRUE(has) << "a rescaled parameter has no channel table";
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->pceStride, 1);
        const double* T = e->pceValues;
        for (int c = 1; c < 1024; ++c) ASSERT_GT(T[c], T[c - 1]) << c;
        // The band: 128 equal steps from -lo to +lo.
        int z = 0;
        while (z < 1023 && T[z] < 0 && std::fabs((T[z + 1] - T[z]) - (T[z + 2] - T[z + 1])) > 1e-9 * std::fabs(T[z])) ++z;
        const double step = T[z + 1] - T[z];
        int t = z;
        while (t < 1023 && std::fabs((T[t + 1] - T[t]) - step) <= 1e-9 * std::fabs(T[t + 1])) ++t;
        EXPECT_EQ(t - z, 128);
        EXPECT_NEAR(T[z], -T[t], 1e-9 * T[t]);
        // Mirrored decades: as many channels per decade on both sides.
        for (int k : {10, 50, 100})
            if (z - k >= 0 && t + k < 1024) {
                EXPECT_NEAR(T[z - k] / -T[t + k], 1.0, 1e-4) << k;
            }
    }
}

// A piece that holds on until the pool asks it to stop, then compensates:
// it must stop at once.
bool CompensateAfterStop(void* record, MPProgress& progress, SInt32 worker)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!MPStopRequested() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return MP_Compensate(record, progress, worker);
}

// A cancel during the run stops every piece and discards the values only
// after all have ended; the next request computes again.
TEST_F(CompensationApplyTest, CancelMidRunDiscardsAndRecomputes)
{
    const SInt32 events = 200000;
    FSample* s = NewSample({{"A", true}, {"B", true}, {"C", true}}, events,
                           [](SInt32 e, SInt32 k) { return 200 + (e * 7 + k * 13) % 700; });
    SString text(MatrixText("*Spectral", {"A", "B", "C"}, {{1, 0.5, 0.1}, {0.1, 0.2, 1}}, {"X", "Y"}).c_str());
    s->AddCompensationParms(AddMatrix(Str(text)), text, false);
    ASSERT_EQ(Compensated(s).size(), 2u);
    {
        struct Restore {
            MPWorkerFunction saved = MPRegisterWorkerFunction(kMP_Compensate, &CompensateAfterStop);
            ~Restore() { MPRegisterWorkerFunction(kMP_Compensate, saved); }
        } restore;
        TheProgressDouble().stopAnswers.Push(true);
        try {
            s->CalcCompensation(false);
            ADD_FAILURE() << "the run was not cancelled";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), 12033);
        }
    }
    EXPECT_FALSE(s->HasBeenCompensated());
    for (GParameter* p : Compensated(s)) EXPECT_FALSE(p->IsLoaded());
    TheProgressDouble().Reset();
    s->CalcCompensation(false);
    EXPECT_TRUE(s->HasBeenCompensated());
    for (GParameter* p : Compensated(s)) EXPECT_TRUE(p->IsLoaded());
}

// ---- real files ---------------------------------------------------------------------------------

// For every event whose compensated values all lie on scale, the compensated
// values multiplied back by the spillover give the measured values within one
// output channel per term. Answers the number of events checked.
int CheckMultipliedBack(FSample* s, SString& text, const std::string& what)
{
    SStringArray rowNames, colNames;
    double* values = Compensation::Wanted();
    double *original = nullptr, *weights = nullptr, *origin = nullptr, *factors = nullptr;
    SInt32 R = 0, C = 0;
    SString prefix, suffix, name;
    EXPECT_EQ(Compensation::ParseSpecification(text, rowNames, colNames, values, R, C, prefix, suffix, name, original,
                                               weights, origin, factors),
              0);
    if (R == 0) return 0;
    std::vector<GParameter*> in(static_cast<size_t>(C)), out(static_cast<size_t>(R));
    for (SInt32 c = 0; c < C; ++c) {
        for (SInt16 i = 0; i < s->GetNParms(); ++i) {
            GParameter* p = s->GetParmNoLoad(i);
            if (p->GetKind() == kParmMeasured && p->Name().IsEqual(*colNames[c])) in[size_t(c)] = p;
        }
    }
    for (SInt32 r = 0; r < R; ++r) {
        SString n(prefix);
        n.Append(*rowNames[r]);
        n.Append(suffix);
        out[size_t(r)] = s->FindParmByName(n, true);
    }
    int checked = 0, failed = 0;
    for (SInt32 c = 0; c < C; ++c) EXPECT_NE(in[size_t(c)], nullptr) << what << " " << Str(*colNames[c]);
    for (SInt32 r = 0; r < R; ++r) {
        EXPECT_NE(out[size_t(r)], nullptr) << what;
        if (out[size_t(r)] == nullptr || !out[size_t(r)]->IsLoaded()) return 0;
    }
    const SInt32 n = s->GetNRows();
    std::vector<double> lo(static_cast<size_t>(R)), hi(static_cast<size_t>(R));
    for (SInt32 e = 0; e < n; ++e) {
        bool onScale = true;
        for (SInt32 r = 0; r < R && onScale; ++r) {
            GParameter* p = out[size_t(r)];
            const SInt32 range = static_cast<SInt32>(p->GetDataRange(false));
            const SInt32 ch = p->GetShort(e);
            bool has = false;
            PCEEntry* table = p->GetPCETable(has);
            const SInt32 stride = has && table != nullptr ? std::max<SInt32>(table->pceStride, 1) : 1;
            onScale = ch > 0 && ch + stride < range - 1;
            lo[size_t(r)] = p->ChannelToScale(ch, false, true);
            hi[size_t(r)] = p->ChannelToScale(ch + stride, false, true);
        }
        if (!onScale) continue;
        for (SInt32 c = 0; c < C; ++c) {
            const double measured = in[size_t(c)]->ChannelToScale(in[size_t(c)]->GetShort(e), false, true);
            double back = 0, tolerance = 0;
            for (SInt32 r = 0; r < R; ++r) {
                const double sv = values[r + c * R];
                back += lo[size_t(r)] * sv;
                tolerance += std::fabs(sv) * std::fabs(hi[size_t(r)] - lo[size_t(r)]);
            }
            if (std::fabs(back - measured) > tolerance * 1.000001 + 1e-9 * std::fabs(measured)) {
                if (++failed <= 3)
                    ADD_FAILURE() << what << " event " << e << " detector " << Str(*colNames[c]) << ": measured "
                                  << measured << ", multiplied back " << back << ", allowed " << tolerance;
            }
        }
        ++checked;
    }
    SMemoryManager::MyDisposePtr(values);
    return checked;
}

// The five controls compensated with the reference matrix multiply back; the
// measured channels are exactly as read, also after removing compensation.
TEST_F(CompensationApplyTest, ControlsWithReferenceMatrixMultiplyBack)
{
    const std::string dir = RealDataDir();
    if (dir.empty() || !std::filesystem::exists(dir + "/fcs/compensation/060909.001"))
        QY_FAIL_OR_SKIP_MISSING("no compensation controls");
    const auto spill = ReferenceSpillover(dir);
    ASSERT_EQ(spill.size(), 4u);
    SString text(MatrixText("Reference", {"FL1-H", "FL2-H", "FL3-H", "FL4-H"}, spill).c_str());
    const SInt32 id = AddMatrix(Str(text));
    for (const char* file : {"060909.001", "060909.002", "060909.003", "060909.004", "060909.005"}) {
        SCOPED_TRACE(file);
        FSSpec spec{};
        ASSERT_EQ(FSPathMakeFSSpec(dir + "/fcs/compensation/" + file, &spec), noErr);
        FSample* s = nullptr;
        ASSERT_EQ(workspace.AddFile(spec, s, nullptr), 1);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->Reload(true), noErr);
        std::vector<std::vector<UInt16>> read;
        for (SInt16 i = 0; i < s->GetNParms(); ++i) {
            GParameter* p = s->GetParmNoLoad(i);
            std::vector<UInt16> v(size_t(s->GetNRows()));
            for (SInt32 e = 0; e < s->GetNRows(); ++e) v[size_t(e)] = p->GetShortUnPinned(e);
            read.push_back(v);
        }
        const SInt16 measuredCount = s->GetNParms();
        s->AddCompensationParms(id, text, false);
        ASSERT_EQ(s->GetCompensatorID(), id);
        const int checked = CheckMultipliedBack(s, text, file);
        EXPECT_GT(checked, s->GetNRows() / 10);
        std::printf("%s: %d of %d events on scale checked\n", file, checked, s->GetNRows());
        s->RemoveCompensationParms();
        s->SetCompensatorID(0);
        ASSERT_EQ(s->GetNParms(), measuredCount);
        for (SInt16 i = 0; i < measuredCount; ++i) {
            GParameter* p = s->GetParmNoLoad(i);
            for (SInt32 e = 0; e < s->GetNRows(); ++e)
                if (p->GetShortUnPinned(e) != read[size_t(i)][size_t(e)]) {
                    ADD_FAILURE() << Str(p->Name()) << " event " << e << " changed";
                    break;
                }
        }
    }
}

// Worker function 1 solving each LU event alone: the reference.
bool CompensateEventByEvent(void* record, MPProgress& progress, SInt32 worker)
{
    static_cast<MP_CompData*>(record)->eventByEvent = 1;
    return MP_Compensate(record, progress, worker);
}

std::vector<std::vector<UInt16>> CompensatedValues(FSample* s)
{
    std::vector<std::vector<UInt16>> values;
    for (SInt16 i = 0; i < s->GetNParms(); ++i)
        if (GParameter* p = s->GetParmNoLoad(i); p != nullptr && p->GetKind() == kParmCompensated && p->IsLoaded())
            values.emplace_back(p->GetDataPtr(), p->GetDataPtr() + s->GetNRows());
    return values;
}

// Computes the compensated values of s again (compute() once the state is
// cleared) with the events solved one at a time, then with each instruction
// set this processor has (the baseline among them) and with the one chosen
// by default; every run must give the same bytes.
template <class Compute>
void ExpectSameOnEveryTarget(FSample* s, Compute compute, const std::string& what)
{
    std::vector<std::vector<UInt16>> reference;
    {
        struct Restore {
            MPWorkerFunction saved = MPRegisterWorkerFunction(kMP_Compensate, &CompensateEventByEvent);
            ~Restore() { MPRegisterWorkerFunction(kMP_Compensate, saved); }
        } restore;
        compute();
        reference = CompensatedValues(s);
    }
    ASSERT_FALSE(reference.empty()) << what;
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    targets.push_back(0);   // no mask: the default choice
    for (const int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        hwy::GetChosenTarget().Update(hwy::SupportedTargets());
        compute();
        const auto got = CompensatedValues(s);
        hwy::SetSupportedTargetsForTest(0);
        hwy::GetChosenTarget().Update(hwy::SupportedTargets());
        ASSERT_EQ(got.size(), reference.size()) << what;
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_EQ(std::memcmp(got[k].data(), reference[k].data(), reference[k].size() * sizeof(UInt16)), 0)
                << what << ": output " << k << " on " << (target != 0 ? hwy::TargetName(target) : "the default");
    }
}

// Every readable real file with a spillover keyword opens compensated by it
// and multiplies back; solved side by side on every instruction set its
// events hold the values they get solved one at a time.
TEST_F(CompensationApplyTest, RealFilesOpenCompensatedAndMultiplyBack)
{
    const std::string dir = RealDataDir();
    if (dir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    int files = 0;
    std::string skipped;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir + "/fcs")) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        const std::string file = entry.path().filename().string();
        FSSpec spec{};
        if (FSPathMakeFSSpec(path, &spec) != noErr) continue;
        FSample* s = nullptr;
        TheNotificationDouble().Reset();
        if (workspace.AddFile(spec, s, nullptr) != 1 || s == nullptr || s->Reload(true) != noErr) {
            skipped += " " + file;
            continue;
        }
        SString keyword;
        const bool keyed = (s->GetKeywordValue(SString("$SPILLOVER"), keyword, true) && !keyword.IsBlank()) ||
                           (s->GetKeywordValue(SString("SPILL"), keyword, true) && !keyword.IsBlank());
        if (!keyed) continue;
        SCOPED_TRACE(file);
        SString text;
        s->ConvertKeyCompToQY(text);
        if (text.IsEmpty()) {
            skipped += " " + file + "(no matrix)";
            continue;
        }
        EXPECT_EQ(s->GetCompensatorID(), -1);
        // Read again: the events are compensated as they are read.
        s->Purge(0);
        ASSERT_EQ(s->Reload(true), noErr);
        EXPECT_TRUE(s->HasBeenCompensated());
        const int checked = CheckMultipliedBack(s, text, file);
        EXPECT_TRUE(s->HasBeenCompensated());
        // Compensated while read or afterwards, the values are the same.
        std::vector<std::vector<UInt16>> whileRead;
        for (GParameter* p : Compensated(s)) whileRead.emplace_back(p->GetDataPtr(), p->GetDataPtr() + s->GetNRows());
        {
            ScopedService<ReadCompensationService> plainReading(&TheReadCompensationDouble());
            s->Purge(0);
            ASSERT_EQ(s->Reload(true), noErr);
        }
        EXPECT_FALSE(s->HasBeenCompensated());
        s->CalcCompensation(false);
        const auto afterwards = Compensated(s);
        ASSERT_EQ(afterwards.size(), whileRead.size());
        for (size_t k = 0; k < afterwards.size(); ++k)
            EXPECT_TRUE(std::equal(whileRead[k].begin(), whileRead[k].end(), afterwards[k]->GetDataPtr()))
                << Str(afterwards[k]->Name());
        ExpectSameOnEveryTarget(
            s,
            [&] {
                // Read again, uncompensated, then compensated here.
                SInt16 read = noErr;
                {
                    ScopedService<ReadCompensationService> plainReading(&TheReadCompensationDouble());
                    s->Purge(0);
                    read = s->Reload(true);
                }
                ASSERT_EQ(read, noErr);
                ASSERT_FALSE(s->HasBeenCompensated());
                s->CalcCompensation(false);
                ASSERT_TRUE(s->HasBeenCompensated());
            },
            file);
        std::printf("%s: %d of %d events on scale checked\n", file.c_str(), checked, s->GetNRows());
        ++files;
    }
    std::printf("files not read or without a matrix:%s\n", skipped.c_str());
    EXPECT_GE(files, 5);
}

// A plate well whose spillover matrix maps detectors on their custom
// (biexponential) lookups into compensated parameters on a scale that
// reaches below zero: solved side by side on every instruction set, with
// and without dithering of the channels, its events hold the values they
// get solved one at a time.
TEST_F(CompensationApplyTest, CustomLookupsSideBySideMatchEventByEvent)
{
    const std::string dir = RealDataDir();
    if (dir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FSSpec spec{};
    ASSERT_EQ(FSPathMakeFSSpec(dir + "/fcs/HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", &spec), noErr);
    FSample* s = nullptr;
    ASSERT_EQ(workspace.AddFile(spec, s, nullptr), 1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Reload(true), noErr);
    ASSERT_TRUE(s->HasBeenCompensated());
    const auto outputs = Compensated(s);
    ASSERT_EQ(outputs.size(), 4u);
    bool below = false;
    for (GParameter* p : outputs) {
        bool has = false;
        const PCEEntry* e = p->GetPCETable(has);
        below = below || (has && e != nullptr && e->pceValues != nullptr && e->pceValues[1] < 0.0);
    }
    EXPECT_TRUE(below) << "no compensated scale reaches below zero";
    int custom = 0;
    for (const char* name : {"FITC-A", "PerCP-Cy5-5-A", "AmCyan-A", "PE-TxRed YG-A"})
        if (GParameter* p = s->FindParmByName(SString(name), false); p != nullptr && p->HasCustomLookup()) ++custom;
    EXPECT_GT(custom, 0) << "no detector on a custom lookup";
    for (const bool dither : {false, true}) {
        Prefs()->GetPreferenceSource(QY_RandomizeChannelValues)->QY_RandomizeChannelValues = dither;
        ExpectSameOnEveryTarget(
            s,
            [&] {
                SInt16 read = noErr;
                {
                    ScopedService<ReadCompensationService> plainReading(&TheReadCompensationDouble());
                    s->Purge(0);
                    read = s->Reload(true);
                }
                ASSERT_EQ(read, noErr);
                s->CalcCompensation(false);
                ASSERT_TRUE(s->HasBeenCompensated());
            },
            dither ? "dithered" : "plain");
    }
}

// A file's own matrix that no event can be solved by (the DNA files carry an
// all-ones "$SPILLOVER" over parameters 7 and 8, FL3-H and FL3-A) is told
// once, naming the file and why, and the sample stays uncompensated: FL3-A is
// offered as measured, with all its events. A file whose "SPILL" can be
// applied opens compensated, its compensated parameter offered instead.
TEST_F(CompensationApplyTest, FileMatrixThatCannotBeAppliedLeavesThePlainParameters)
{
    const std::string dir = RealDataDir();
    if (dir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    const struct {
        const char* file;
        const char* parameter;   // a measured parameter the matrix covers
        SInt32 events;           // the file's $TOT
        bool compensated;
    } cases[] = {
        {"dna/188-15.LMD", "FL3-A", 11369, false},
        {"fcs/FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs", "FITC-A", 11585, true},
    };
    // Measured fluorescence is hidden behind its compensated equivalent.
    auto& show = Prefs()->GetPreferenceSource(QY_ShowUncompensatedParameters)->QY_ShowUncompensatedParameters;
    const auto savedShow = show;
    show = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        if (!std::filesystem::exists(path)) {
            show = savedShow;
            QY_FAIL_OR_SKIP_MISSING(path);
        }
        FSSpec spec{};
        ASSERT_EQ(FSPathMakeFSSpec(path, &spec), noErr);
        FSample* s = nullptr;
        TheNotificationDouble().Reset();
        ASSERT_EQ(workspace.AddFile(spec, s, nullptr), 1);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->Reload(true), noErr);

        const std::string measured = c.parameter, compensated = "<" + measured + ">";
        SStringArray list;
        s->GetParameterList(list, false, Prefs(), 0);
        auto offered = [&list](const std::string& name) {
            for (SInt32 i = 0; i < list.GetCount(); ++i)
                if (Str(*list[i]) == name) return true;
            return false;
        };
        EXPECT_EQ(offered(compensated), c.compensated);
        EXPECT_EQ(offered(measured), !c.compensated);
        EXPECT_EQ(s->GetCompensatorID(), c.compensated ? -1 : 0);
        EXPECT_EQ(Compensated(s).empty(), !c.compensated);

        // The parameter offered holds every event, most of them above zero.
        GParameter* p = s->FindParmByName(SString((c.compensated ? compensated : measured).c_str()), false);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(s->LoadParm(p));
        ASSERT_EQ(p->GetNumEvents(), c.events);
        SInt32 above = 0;
        for (SInt32 e = 0; e < c.events; ++e) above += p->GetShort(e) > 0 ? 1 : 0;
        EXPECT_GT(above, c.events / 2);
        EXPECT_EQ(s->HasBeenCompensated(), c.compensated);

        const auto& notices = TheNotificationDouble().notices;
        if (c.compensated) {
            EXPECT_TRUE(notices.empty()) << notices[0].message;
        } else {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_NE(notices[0].message.find("188-15.LMD"), std::string::npos) << notices[0].message;
            EXPECT_NE(notices[0].message.find("singular"), std::string::npos) << notices[0].message;
        }
    }
    show = savedShow;
}

}  // namespace

namespace {

// A sample in memory that notes how its compensation is computed.
class RescaleNotingSample : public InMemorySample {
public:
    using InMemorySample::InMemorySample;
    void CalcCompensation(bool rescale, const double* weights = nullptr, SInt32 n = 0) override
    {
        calls.push_back(rescale);
        InMemorySample::CalcCompensation(rescale, weights, n);
    }
    std::vector<bool> calls;
};

// A display transformation made from a negative population computes the
// compensated values on freshly re-scaled compensated parameters before it
// measures their widths.
TEST_F(CompensationApplyTest, TransformationFromPopulationRescalesCompensatedParameters)
{
    auto* s = wssample::AddBareSample<RescaleNotingSample>(workspace, "negative");
    const SInt32 events = 2000;
    sampletest::LoadEventsAndGates(*s, events);
    for (const char* name : {"FL1-H", "FL2-H"}) {
        auto* p = new GParameter(SString(name), SString(), s);
        p->SetAxisValues(1, 1.0, 4.0f, 1024);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        s->AddParameter(p, false);
        p->CreateDataArray(events);
        for (SInt32 e = 0; e < events; ++e) p->GetDataPtr()[e] = UInt16(200 + (e * 7 + (name[2] - '0') * 13) % 600);
    }
    FSampleNode* node = s->GetNode();
    ASSERT_NE(node, nullptr);
    FEventNumberGate* gate = s->GetGateMgr()->MakeEventGate();
    gate->SetGateBounds(0, events - 1);
    FPopulationNode* all = node->CreatePopulationNode(SString("All"), node, gate->GetGateBit());
    node->AddPopulationNode(all, node);
    gate->SetPopulation(all);

    SString text(MatrixText("T", {"FL1-H", "FL2-H"}, {{1, 0.3}, {0.2, 1}}).c_str());
    const SInt32 id = AddMatrix(Str(text));
    s->AddCompensationParms(id, text, false);
    s->calls.clear();
    SString unused;
    StGetFullMask negative(all);
    s->CreateTransformation(negative.Get(), id, unused, 0.0f, 5.0f, 0.0f);
    ASSERT_FALSE(s->calls.empty());
    EXPECT_TRUE(s->calls.front()) << "the first computation re-scales";
    ASSERT_EQ(Compensated(s).size(), 2u);
}

}  // namespace

namespace {

// The numbers of a matrix text after its name line, as single precision,
// and its name lines as they are.
struct CompExportMatrix {
    std::vector<std::string> names;
    std::vector<float> values;
};

CompExportMatrix CompExportParse(const SString& text)
{
    CompExportMatrix m;
    std::stringstream lines(Str(text));
    std::string line;
    std::getline(lines, line, '\r');   // the matrix's name
    while (std::getline(lines, line, '\r')) {
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) {
            char* end = nullptr;
            const double v = std::strtod(cell.c_str(), &end);
            if (!cell.empty() && end != nullptr && *end == 0)
                m.values.push_back(float(v));
            else
                m.names.push_back(cell);
        }
    }
    return m;
}

// A real file carrying a spillover keyword exported as FCS with its measured
// parameters carries its matrix as "$SPILLOVER" and opens with the same
// matrix; exported compensated, the file carries no spillover keyword.
TEST_F(CompensationApplyTest, ExportedFilesCarryTheirMatrixOnlyWhenUncompensated)
{
    const std::string dir = RealDataDir();
    if (dir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    ScratchFolder out;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir + "/fcs")) {
        if (!entry.is_regular_file() || files >= 4) continue;
        const std::string file = entry.path().filename().string();
        FSSpec spec{};
        if (FSPathMakeFSSpec(entry.path().string(), &spec) != noErr) continue;
        FSample* s = nullptr;
        if (workspace.AddFile(spec, s, nullptr) != 1 || s == nullptr || s->Reload(true) != noErr) continue;
        SString keyword;
        if (!((s->GetKeywordValue(SString("$SPILLOVER"), keyword, true) && !keyword.IsBlank()) ||
              (s->GetKeywordValue(SString("SPILL"), keyword, true) && !keyword.IsBlank())))
            continue;
        SString original;
        s->ConvertKeyCompToQY(original);
        if (original.IsEmpty() || s->GetCompensatorID() != -1) continue;
        SCOPED_TRACE(file);
        ++files;

        for (const bool uncompensated : {true, false}) {
            SCOPED_TRACE(uncompensated ? "uncompensated" : "compensated");
            const std::string name = std::to_string(files) + (uncompensated ? "u.fcs" : "c.fcs");
            ExportTaskRecord r;
            FSPathMakeFSSpec(out.File(name), &r.file);
            r.format = kExportFCS;
            r.delimiter.Assign("\t");
            r.lineEnd.Assign("\r");
            r.keepUncompensated = uncompensated;
            // Uncompensated: every measured parameter by name. Compensated:
            // an empty list, the measured fluorescence left out.
            if (uncompensated)
                for (SInt16 i = 0; i < s->GetNParms(); ++i)
                    if (GParameter* p = s->GetParmNoLoad(i); p != nullptr && p->GetKind() == kParmMeasured)
                        r.parameters.InsertItemAt(r.parameters.GetCount(), p->Name());
            s->WriteTheFile(r.ToHandle());
            FSSpec written{};
            ASSERT_EQ(FSPathMakeFSSpec(out.File(name), &written), noErr);
            FSample* back = nullptr;
            ASSERT_EQ(workspace.AddFile(written, back, nullptr), 1);
            ASSERT_NE(back, nullptr);
            ASSERT_EQ(back->Reload(true), noErr);
            SString spill, other;
            const bool hasSpillover = back->GetKeywordValue(SString("$SPILLOVER"), spill, true) && !spill.IsBlank();
            EXPECT_FALSE(back->GetKeywordValue(SString("SPILL"), other, true) && !other.IsBlank());
            EXPECT_FALSE(back->GetKeywordValue(SString("$COMP"), other, true) && !other.IsBlank());
            if (!uncompensated) {
                EXPECT_FALSE(hasSpillover) << Str(spill);
                EXPECT_EQ(back->GetCompensatorID(), 0);
                continue;
            }
            ASSERT_TRUE(hasSpillover);
            EXPECT_EQ(back->GetCompensatorID(), -1);
            SString again;
            back->ConvertKeyCompToQY(again);
            const CompExportMatrix want = CompExportParse(original), got = CompExportParse(again);
            EXPECT_EQ(got.names, want.names);
            // The keyword carries each value with the default significant
            // figures: the same matrix to that precision, zeros and the
            // diagonal exactly.
            ASSERT_EQ(got.values.size(), want.values.size()) << Str(again);
            for (size_t k = 0; k < want.values.size(); ++k) {
                const double w = want.values[k], g = got.values[k];
                if (w == 0 || w == 1)
                    EXPECT_EQ(g, w) << k;
                else
                    EXPECT_LE(std::fabs(g - w), 1e-6 * std::fabs(w)) << k << ": " << g << " " << w;
            }
        }
    }
    EXPECT_GE(files, 1) << "no readable file with a spillover keyword";
}

}  // namespace

// ---- events side by side on every instruction set ------------------------------------------------

namespace {

// Square matrices of 8 and 20 detectors with small random spill, linear and
// log (of 1024 and 65536 channels), channels dithered or not, some events
// starting with zero inputs, a few events past the range in the first
// thousand only (blocks with and without them) and a count that leaves a
// short last block in each piece.
TEST_F(CompensationApplyTest, EventsSideBySideMatchEventByEventOnEveryTarget)
{
    Prefs()->GetPreferenceSource(DT_TransformCompByDefault)->DT_TransformCompByDefault = false;
    std::mt19937 rng(5);
    for (const int side : {8, 20}) {
        std::uniform_real_distribution<double> spill(-0.05, 0.3 / side);
        std::vector<std::vector<double>> matrix(size_t(side), std::vector<double>(static_cast<size_t>(side)));
        std::vector<std::string> names;
        for (int r = 0; r < side; ++r) {
            names.push_back("P" + std::to_string(r));
            for (int c = 0; c < side; ++c) matrix[size_t(r)][size_t(c)] = r == c ? 1.0 : spill(rng);
        }
        const std::string text = MatrixText("Side" + std::to_string(side), names, matrix);
        const struct {
            bool log, dither;
            UInt32 range;   // 65536: many channels to a bucket of the output tables
        } kinds[] = {{false, false, 1024}, {false, true, 1024}, {true, false, 1024}, {true, true, 1024}, {true, false, 65536}};
        for (const auto& kind : kinds) {
            const std::string what = std::to_string(side) + (kind.log ? " log" : " linear") +
                                     (kind.dither ? " dithered" : "") + " range " + std::to_string(kind.range);
            SCOPED_TRACE(what);
            Prefs()->GetPreferenceSource(QY_RandomizeChannelValues)->QY_RandomizeChannelValues = kind.dither;
            FCalcDimMgr::RemoveAllMatrices();
            std::vector<CompParmSpec> parms;
            for (const auto& n : names) parms.push_back({n.c_str(), kind.log});
            std::uniform_int_distribution<int> channel(0, static_cast<int>(kind.range) - 1);
            auto* s = NewSample<RecomputableSample>(
                parms, 20011,
                [&](SInt32 e, SInt32 k) {
                    if (e < 1000 && e % 97 == k) return 65535;
                    return e % 7 == 0 && k < e % 5 ? 0 : channel(rng);
                },
                kind.range);
            SString matrixText(text.c_str());
            s->AddCompensationParms(AddMatrix(text), matrixText, false);
            ASSERT_EQ(Compensated(s).size(), size_t(side));
            ExpectSameOnEveryTarget(
                s,
                [&] {
                    s->Invalidate();
                    s->CalcCompensation(false);
                    EXPECT_TRUE(s->HasBeenCompensated());
                },
                what);
        }
    }
}

}  // namespace
