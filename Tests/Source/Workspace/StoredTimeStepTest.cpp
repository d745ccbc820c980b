// Workspaces saved by earlier versions store, among a sample's keywords, the
// $TIMESTEP those versions rewrote for its time parameter by the rule
// D = min(range, 32768) channels. For time values of 16 bits with a range
// above 32768, for wide values whose range is no power of two, and for a
// real range that is not whole, that step gives time in other seconds than
// the file's. Opened again in either form and read, whole or (a data
// store's sample) through its DATA alone, such a sample shows its time in
// the file's seconds (raw value x the file's $TIMESTEP, read by the tests'
// own reader), while a step a person set is kept as set. So does a sample
// whose workspace was saved right after its file was added, holding the step
// of the file's TEXT alone, when the reader makes finer channels of its time.
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
// The binary file's columns and editors come with the program's windows.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/IndependentFCSReader.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

// Named, so that its cases stay apart from those of the files batched with it.
namespace stored_time_step {

using fcsread::IndependentFCS;

struct Case {
    const char* file;
    const char* time;   // $PnN of the time parameter
    const char* why;
};

const Case kCases[] = {
    {"Beckman_Coulter_-_Cyan.fcs", "TIME", "16 bits, range 65536"},
    {"Stratedigm_-_S1400.fcs", "Time", "32 bits, range 2923409 (no power of two)"},
    {"EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs", "Time", "reals, range 25.6708"},
};

// Wide times whose values lie far below their range: the reader makes finer
// channels of them than their TEXT alone gives.
const Case kFinerCases[] = {
    {"Applied_Biosystems_-_Attune.fcs", "Time", "reals 0 to 52, range 2^24"},
    {"G11.fcs", "Time", "reals, range 2^26"},
    {"B01_KC-A-W---91-US.fcs", "Time", "32 bits, range 2^24, values below 2^12"},
    {"cyflow_cube_8.fcs", "TIME", "32 bits, range 2^31 - 1"},
};

// How a saved workspace is opened and its sample read: the first two rows
// save the workspace (SaveWith); dataOnly reads the sample as one of a data
// store, whose stored keywords and parameters stand for its TEXT: only the
// DATA is read.
struct Form {
    const char* name;
    EAppFileType kind;
    bool dataOnly;
};
const Form kForms[] = {{"Saved.qn", kWorkspaceAppFile, false},
                       {"Saved.xml", kXMLWorkspaceAppFile, false},
                       {"Saved.qn", kWorkspaceAppFile, true}};

double Number(const std::string& text)
{
    try {
        return std::stod(text);
    } catch (...) {
        return 0;
    }
}

// The step an earlier version stored for the file: D = min(range, 32768)
// with the range as a whole number, gain = D / (t x r), the step 1 / gain
// written to 7 significant figures.
std::string PriorStep(const IndependentFCS& f, int column)
{
    const double t = Number(f.KeywordOr("$TIMESTEP", ""));
    const double r = f.ranges[size_t(column)];
    const double range = std::trunc(r);
    const double d = std::min(range, 32768.0);
    SString text;
    text.Assign(t * r / d, 7);
    return Str(text);
}

std::string Trace(const Form& form) { return std::string(form.name) + (form.dataOnly ? " (data only)" : ""); }

// The sample becomes one of a data store whose copy of the file is `path`.
void ReadThroughDataOnly(FSample* sample, const std::string& path)
{
    FSSpec file;
    ASSERT_EQ(FSPathMakeFSSpec(path, &file), noErr);
    sample->SetFileLocator(kFileLocElectricDesk);
    sample->GetInfo().url.Assign("http://store.invalid/sample.fcs");
    sample->SetSpecAndAlias(file);
}

std::string Keyword(FSample* sample, const char* key)
{
    SString value;
    if (!sample->GetKeywordValue(SString(key), value, true)) return "(absent)";
    return Str(value);
}

class StoredTimeStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataDir = RealDataDir();
        if (dataDir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        InstallServiceDoubles();
        FGroup::ResetDefaultGroupIDs();
    }

    // A workspace of the file whose sample's $TIMESTEP is set to `step` as
    // stored keyword text (an earlier version's) or, with `byPerson`, as a
    // person's keyword edit; left as adding the file set it when `step` is
    // empty; saved in both forms.
    void SaveWith(const Case& c, const std::string& step, bool byPerson)
    {
        FWorkspace ws;
        ws.SetCreationDate(0xD0000000u);
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + c.file, &spec), noErr);
        FSample* sample = nullptr;
        ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1);
        ASSERT_NE(sample, nullptr);
        ASSERT_NE(sample->GetFCSHeader(), nullptr);
        if (!step.empty()) {
            if (byPerson)
                sample->SetKeywordValue(SString("$TIMESTEP"), SString(step.c_str()), false, false);
            else
                sample->GetFCSHeader()->SetKeywordValue(SString("$TIMESTEP"), SString(step.c_str()));
            ASSERT_EQ(Keyword(sample, "$TIMESTEP"), step);
        }
        for (const Form& form : kForms) std::filesystem::remove(folder.File(form.name));
        FSSpec binary = folder.Spec(kForms[0].name);
        ws.DoAESave(binary, '****');
        FSSpec xml = folder.Spec(kForms[1].name);
        ws.SaveAsXML(xml, kDuplicateFileRefuse);
    }

    TaskManager manager;
    ScratchFolder folder;
    std::string dataDir;
};

// Each event's time shown against raw x perTick: a channel holds the seconds
// from its own value up to the next channel's.
void ExpectSeconds(GParameter* time, const std::vector<double>& raw, double perTick)
{
    const double channel = time->ChannelToScale(1, false, false) - time->ChannelToScale(0, false, false);
    ASSERT_GT(channel, 0.0);
    size_t wrong = 0;
    std::string firstWrong;
    for (size_t e = 0; e < raw.size(); ++e) {
        const double w = std::max(raw[e], 0.0) * perTick;
        const double shown = time->GetScaleValue(SInt32(e), false);
        const double slack = 1e-6 * std::max(1.0, w);
        if (!(shown <= w + slack && w < shown + channel + slack) && wrong++ == 0)
            firstWrong = "event " + std::to_string(e) + ": " + std::to_string(shown) + " s for " +
                         std::to_string(w) + " s";
    }
    EXPECT_EQ(wrong, 0u) << firstWrong;
}

// The step stored is an earlier version's, or, for the times the reader
// makes finer channels of, the step of the file's TEXT alone, which a
// workspace saved right after its file was added holds. Opened in either
// form and read, whole or through its DATA alone, the sample shows its time
// in the file's seconds, read after read.
TEST_F(StoredTimeStepTest, AnEarlierVersionsStepGivesWayToTheFilesSeconds)
{
    struct Stored {
        Case c;
        bool textAlone;
    };
    std::vector<Stored> all;
    for (const Case& c : kCases) all.push_back({c, false});
    for (const Case& c : kFinerCases) all.push_back({c, true});
    for (const auto& [c, textAlone] : all) {
        SCOPED_TRACE(std::string(c.file) + " (" + c.why + ")");
        const IndependentFCS f =
            fcsread::ReadIndependentFCS(dataDir + "/fcs/" + c.file, fcsread::Leniency::kInstrumentQuirks);
        ASSERT_TRUE(f.Read()) << f.error;
        const int column = f.Column(c.time);
        ASSERT_GE(column, 0);
        const std::string fileStep = f.KeywordOr("$TIMESTEP", "");
        const double perTick = Number(fileStep);
        ASSERT_GT(perTick, 0.0);
        const std::string prior = textAlone ? "" : PriorStep(f, column);
        SaveWith(c, prior, false);
        for (const Form& form : kForms) {
            SCOPED_TRACE(Trace(form));
            FSSpec spec = folder.Spec(form.name);
            FWorkspace opened(nullptr);
            opened.FinishCreateSelf(&spec, form.kind, kNoUndoRedoAction);
            ASSERT_EQ(opened.GetSampleMgr()->SampleCount(), 1);
            FSample* sample = opened.GetSampleMgr()->GetSample(1);
            if (form.dataOnly) ReadThroughDataOnly(sample, dataDir + "/fcs/" + c.file);
            // What the file held was stored with the sample.
            const std::string stored = Keyword(sample, "$TIMESTEP");
            if (!textAlone) {
                EXPECT_EQ(stored, prior);
            }
            EXPECT_EQ(Keyword(sample, "QY_$TIMESTEP"), fileStep);
            ASSERT_EQ(sample->Reload(true), 0);
            ASSERT_EQ(size_t(sample->GetNRows()), f.events);
            EXPECT_NE(Keyword(sample, "$TIMESTEP"), stored);
            EXPECT_EQ(Keyword(sample, "QY_$TIMESTEP"), fileStep);
            GParameter* time = sample->FindTimeParameter();
            ASSERT_NE(time, nullptr);
            ExpectSeconds(time, f.columns[size_t(column)], perTick);
            // Read once more after a purge: the same seconds.
            sample->Purge(0);
            ASSERT_EQ(sample->Reload(true), 0);
            ExpectSeconds(sample->FindTimeParameter(), f.columns[size_t(column)], perTick);
        }
    }
}

// A workspace saved with today's step opens with it untouched and unmodified.
TEST_F(StoredTimeStepTest, TodaysStepIsLeftAsStored)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const IndependentFCS f =
            fcsread::ReadIndependentFCS(dataDir + "/fcs/" + c.file, fcsread::Leniency::kInstrumentQuirks);
        ASSERT_TRUE(f.Read()) << f.error;
        const int column = f.Column(c.time);
        ASSERT_GE(column, 0);
        std::string today;
        {
            FWorkspace ws;
            FSSpec spec;
            ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + c.file, &spec), noErr);
            FSample* sample = nullptr;
            ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1);
            today = Keyword(sample, "$TIMESTEP");
        }
        ASSERT_NE(today, PriorStep(f, column));
        SaveWith(c, today, false);
        for (const Form& form : kForms) {
            SCOPED_TRACE(Trace(form));
            FSSpec spec = folder.Spec(form.name);
            FWorkspace opened(nullptr);
            opened.FinishCreateSelf(&spec, form.kind, kNoUndoRedoAction);
            FSample* sample = opened.GetSampleMgr()->GetSample(1);
            ASSERT_NE(sample, nullptr);
            if (form.dataOnly) ReadThroughDataOnly(sample, dataDir + "/fcs/" + c.file);
            ASSERT_EQ(sample->Reload(true), 0);
            EXPECT_EQ(Keyword(sample, "$TIMESTEP"), today);
            EXPECT_FALSE(opened.IsModified());
            ExpectSeconds(sample->FindTimeParameter(), f.columns[size_t(column)],
                          Number(f.KeywordOr("$TIMESTEP", "")));
        }
    }
}

// A step a person set stays, and time follows it: one channel is that many
// seconds.
TEST_F(StoredTimeStepTest, APersonsOwnStepIsKept)
{
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    cases.insert(cases.end(), std::begin(kFinerCases), std::end(kFinerCases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string own = "0.25";
        SaveWith(c, own, true);
        for (const Form& form : kForms) {
            SCOPED_TRACE(Trace(form));
            FSSpec spec = folder.Spec(form.name);
            FWorkspace opened(nullptr);
            opened.FinishCreateSelf(&spec, form.kind, kNoUndoRedoAction);
            FSample* sample = opened.GetSampleMgr()->GetSample(1);
            ASSERT_NE(sample, nullptr);
            if (form.dataOnly) ReadThroughDataOnly(sample, dataDir + "/fcs/" + c.file);
            ASSERT_EQ(sample->Reload(true), 0);
            EXPECT_EQ(Keyword(sample, "$TIMESTEP"), own);
            GParameter* time = sample->FindTimeParameter();
            ASSERT_NE(time, nullptr);
            EXPECT_FLOAT_EQ(time->GetGain(), 4.0f);
        }
    }
}

}  // namespace stored_time_step
