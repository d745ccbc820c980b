// A workspace made from real data files, with a group with criteria, gates
// of several kinds, populations and statistics, saved as a binary file and
// as an XML document and opened again: the same tree, the same gate
// definitions, and, computed again from the files' events, the same counts
// and statistic values, which for a rectangle and the whole sample are
// also worked out from the files by the tests' own reader. The bytes of both forms, with the
// fields that vary from run to run masked, are compared with golden files
// under Tests/Data/Workspace (QY_UPDATE_GOLDEN=1 writes them anew). Skipped
// without the real test data.
#include "Platform/Framework/LException.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
// Groups and the binary file's columns and editors come with the program's windows.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/FCSIntegerEvents.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <filesystem>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

const char* const kFiles[] = {"3FITC_4PE_004.fcs", "Data001.fcs", "data1.fcs"};

// A rectangle on FL1-H and FL2-H, in the 256 steps of the gate tools (4
// channels each at the files' range of 1024).
const char* const kBright = "Bright";
const std::vector<Point> kBrightCorners = {{60, 40}, {60, 200}, {250, 200}, {250, 40}};

// What a workspace holds, by node path below each sample: the node kind,
// the gate's XML text of populations, the value of statistics.
using Summary = std::map<std::string, std::string>;

void Collect(FAnalysisNode* node, const std::string& path, Summary& out)
{
    for (FAnalysisNode* c = node->Child(); c != nullptr; c = c->Next()) {
        const std::string p = path + "/" + Str(c->OwnName());
        std::string what = "type " + std::to_string(c->GetType());
        if (auto* stat = dynamic_cast<FStatNode*>(c)) {
            SString value;
            stat->GetInfo(value);
            what += " value " + Str(value);
            // A value as the file held it is no value computed here.
            if (stat->ValueIsStored()) what += " (as stored)";
        } else if (auto* population = dynamic_cast<FPopulationNode*>(c)) {
            what += " count " + std::to_string(population->Count(false));
            if (population->CountIsStored()) what += " (as stored)";
            std::string gateText = "no gate";
            try {
                // The membership bit is the manager's choice at reading time,
                // not part of the gate's definition.
                if (FGate* gate = population->GetGate())
                    gateText = std::regex_replace(gatekinds::XMLText(*gate), std::regex("gateBitID=\"[0-9]+\""),
                                                  "gateBitID=\"*\"");
            } catch (const LException&) {
                gateText = "no gate manager";
            }
            out[p + "#gate"] = gateText;
        }
        out[p] = what;
        Collect(c, p, out);
    }
}

Summary Summarize(FWorkspace& ws)
{
    Summary out;
    FSampleMgr* samples = ws.GetSampleMgr();
    for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
        FSample* s = samples->GetSample(i);
        if (s == nullptr || s->GetNode() == nullptr) continue;
        const std::string root = Str(s->GetNode()->OwnName());
        out[root] = "sample";
        Collect(s->GetNode(), root, out);
    }
    SString runs("Runs");
    FGroup* group = ws.GetGroupByName(runs);
    if (group != nullptr) {
        GroupAttributes* a = group->GetAttributes();
        std::string criteria = "group criteria " + std::to_string(a->nCriteria);
        for (SInt32 k = 0; k < a->criteria.GetCount(); ++k) {
            const ValCriteria& c = a->criteria[k];
            criteria += " " + std::string(reinterpret_cast<const char*>(c.keyword + 1), c.keyword[0]) + "=" +
                        std::string(reinterpret_cast<const char*>(c.value + 1), c.value[0]);
        }
        out["@group Runs"] = criteria;
    }
    return out;
}

// The fields of the two forms that change from run to run: dates, times,
// the user's name, the folder of the data files.
std::string MaskXML(std::string text, const std::string& dataDir)
{
    for (size_t at = text.find(dataDir); at != std::string::npos; at = text.find(dataDir, at))
        text.replace(at, dataDir.size(), "$DATA");
    static const std::regex dated(R"re(\b([A-Za-z]*(?:[Dd]ate|[Tt]ime|[Uu]ser)[A-Za-z]*=")[^"]*")re");
    return std::regex_replace(text, dated, "$1#\"");
}

Bytes MaskBinary(Bytes bytes, const std::string& dataDir)
{
    // Header: creation date, save date, in-use time and user.
    for (size_t i = 92; i < 168 && i < bytes.size(); ++i) bytes[i] = 0;
    // Paths of the data files, wherever they lie.
    std::string s(bytes.begin(), bytes.end());
    for (size_t at = s.find(dataDir); at != std::string::npos; at = s.find(dataDir, at + 1))
        for (size_t i = 0; i < dataDir.size(); ++i) s[at + i] = '#';
    // The checksum that ends the file covers the save date and the paths.
    for (size_t i = s.size() >= 4 ? s.size() - 4 : 0; i < s.size(); ++i) s[i] = 0;
    return Bytes(s.begin(), s.end());
}

std::string GoldenPath(const std::string& name) { return SourceDir() + "/Tests/Data/Workspace/" + name; }

// Compares with the golden file, or writes it when asked.
void CheckGolden(const std::string& name, const Bytes& bytes)
{
    const std::string path = GoldenPath(name);
    const char* update = std::getenv("QY_UPDATE_GOLDEN");
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, bytes);
        return;
    }
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << "no golden file " << path << " (QY_UPDATE_GOLDEN=1 writes it)";
        return;
    }
    const Bytes golden = ReadFileBytes(path);
    EXPECT_EQ(golden.size(), bytes.size()) << name;
    size_t first = 0;
    while (first < golden.size() && first < bytes.size() && golden[first] == bytes[first]) ++first;
    EXPECT_TRUE(golden == bytes) << name << " differs first at byte " << first;
}

class WorkspaceRoundTripRealFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataDir = RealDataDir();
        if (dataDir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        InstallServiceDoubles();
        FGroup::ResetDefaultGroupIDs();
    }

    static FPopulationNode* AddPopulation(FSampleNode* root, FAnalysisNode* parent, const char* name, FGate* gate)
    {
        return wstree::AddPopulation(root, parent, name, gate);
    }
    static FGate* ShapeGate(FGateMgr* gates, const char* x, const char* y, std::vector<Point> shape, bool polygon)
    {
        return wstree::ShapeGate(gates, x, y, std::move(shape), polygon);
    }
    void AddStat(FWorkspace& ws, FAnalysisNode* parent, EStatType kind, const char* parameter)
    {
        auto* node = new FStatNode(SString(kQyntelStatisticStrings[kind]), parent->GetIndent() + 1, kind,
                                   SString(parameter), SString(), 0, &ws);
        parent->InsertChild(node, false);
    }

    // The files as samples, each with the same analysis, and a group.
    void Build(FWorkspace& ws)
    {
        for (const char* name : kFiles) {
            FSSpec spec;
            ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + name, &spec), noErr) << name;
            FSample* sample = nullptr;
            ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1) << name;
            ASSERT_NE(sample, nullptr);
            if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
            FGateMgr* gates = sample->GetGateMgr();
            FSampleNode* root = sample->GetNode();

            const auto [lymph, cd4] = wstree::AddLymphAndCD4(root, gates);
            FEventNumberGate* first = gates->MakeEventGate();
            first->SetGateBounds(0, 499);
            FPopulationNode* early = AddPopulation(root, root, "First 500", first);
            FBooleanGate* either = gates->MakeBooleanGate();
            SStringArray paths;
            paths.InsertItemAt(0, SString("Lymphocytes/CD4+"));
            paths.InsertItemAt(1, SString("First 500"));
            either->SetPaths(paths);
            either->SetSpecification(SString("G0 | G1"));
            FPopulationNode* both = AddPopulation(root, root, "CD4 or early", either);

            FPopulationNode* bright = AddPopulation(root, root, kBright,
                                                    ShapeGate(gates, "FL1-H", "FL2-H", kBrightCorners, false));

            for (FPopulationNode* p : {lymph, cd4, early, both, bright}) AddStat(ws, p, kStat_Count, "");
            AddStat(ws, lymph, kStat_Median, "FL1-H");
            AddStat(ws, cd4, kStat_FreqOfParent, "");
            AddStat(ws, cd4, kStat_Mean, "FSC-H");
            AddStat(ws, both, kStat_CV, "SSC-H");
            AddStat(ws, bright, kStat_ChannelMedian, "FL1-H");
            AddStat(ws, root, kStat_Count, "");
            AddStat(ws, root, kStat_ChannelMedian, "FL2-H");
        }
        SString runs("Runs");
        FGroup* group = ws.CreateNewGroup(runs);
        ASSERT_NE(group, nullptr);
        ValCriteria c;
        c.connector = 0;
        c.comparator = 0;
        const char* keyword = "$CYT";
        const char* value = "FACScan";
        c.keyword[0] = UInt8(std::strlen(keyword));
        std::memcpy(c.keyword + 1, keyword, c.keyword[0]);
        c.value[0] = UInt8(std::strlen(value));
        std::memcpy(c.value + 1, value, c.value[0]);
        GroupAttributes* a = group->GetAttributes();
        a->criteria.InsertItem(a->criteria.GetCount(), c);
        a->nCriteria = 1;
    }
    void Recalculate(FWorkspace& ws)
    {
        FSampleMgr* samples = ws.GetSampleMgr();
        for (SInt32 i = 1; i <= samples->SampleCount(); ++i)
            if (FSample* s = samples->GetSample(i)) s->GetNode()->ScheduleRecalculate(true);
        manager.DoTasks(false);
    }

    Summary SaveBoth();
    void Compare(const Summary& before, const char* name, EAppFileType kind, bool gates);

    TaskManager manager;
    ScratchFolder folder;
    std::string dataDir;
};

// Saves the workspace built from the files in both forms; its summary.
Summary WorkspaceRoundTripRealFileTest::SaveBoth()
{
    FWorkspace ws;
    ws.SetCreationDate(0xD0000000u);
    Build(ws);
    Recalculate(ws);
    FSSpec binary = folder.Spec("Real.qn");
    ws.DoAESave(binary, '****');
    EXPECT_FALSE(ws.IsModified());
    FSSpec xml = folder.Spec("Real.xml");
    ws.SaveAsXML(xml, kDuplicateFileRefuse);
    return Summarize(ws);
}

// The entries of before (gates: those named "#gate"; else the others) that
// the workspace opened from the file gives differently.
void WorkspaceRoundTripRealFileTest::Compare(const Summary& before, const char* name, EAppFileType kind, bool gates)
{
    SCOPED_TRACE(name);
    FSSpec spec = folder.Spec(name);
    FWorkspace opened(nullptr);
    opened.FinishCreateSelf(&spec, kind, kNoUndoRedoAction);
    Recalculate(opened);
    const Summary after = Summarize(opened);
    for (const auto& [path, what] : before) {
        if ((path.find("#gate") != std::string::npos) != gates) continue;
        auto it = after.find(path);
        if (it == after.end()) {
            ADD_FAILURE() << "missing " << path;
            continue;
        }
        EXPECT_EQ(it->second, what) << path;
    }
    EXPECT_EQ(after.size(), before.size());
    // The Boolean population follows the populations its gate names again.
    FSampleMgr* samples = opened.GetSampleMgr();
    for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
        const SampleIDT id = samples->GetSample(i)->GetSampleID();
        FPopulationNode* either = opened.FindPopulationByPath(id, SString("CD4 or early"));
        for (const char* operand : {"Lymphocytes/CD4+", "First 500"}) {
            FPopulationNode* named = opened.FindPopulationByPath(id, SString(operand));
            ASSERT_TRUE(either != nullptr && named != nullptr) << operand;
            EXPECT_TRUE(named->HasListener(either)) << operand;
        }
    }
}

TEST_F(WorkspaceRoundTripRealFileTest, BothFormsOpenWithTheSameTreeGroupAndStatistics)
{
    const Summary before = SaveBoth();
    ASSERT_GT(before.size(), 30u);
    EXPECT_EQ(before.count("@group Runs"), 1u);
    Compare(before, "Real.qn", kWorkspaceAppFile, false);
    Compare(before, "Real.xml", kXMLWorkspaceAppFile, false);
    EXPECT_TRUE(TheWorkspaceQuestionsDouble().questions.empty());
}

// The value shown by the statistic of that kind under parent; "none" when
// there is no such statistic.
std::string ShownStat(FAnalysisNode* parent, EStatType kind)
{
    for (FAnalysisNode* c = parent != nullptr ? parent->Child() : nullptr; c != nullptr; c = c->Next())
        if (auto* stat = dynamic_cast<FStatNode*>(c); stat != nullptr && stat->GetStatType() == kind) {
            SString value;
            stat->GetInfo(value);
            return Str(value);
        }
    return "none";
}

// Opened again in either form and recalculated, each sample shows what its
// file's events give: the rectangle's count and median channel, and the
// whole sample's, worked out from the file by the tests' own reader.
TEST_F(WorkspaceRoundTripRealFileTest, ReopenedValuesAreThoseOfTheFilesEvents)
{
    SaveBoth();
    struct Form {
        const char* name;
        EAppFileType kind;
    };
    for (const Form& form : {Form{"Real.qn", kWorkspaceAppFile}, Form{"Real.xml", kXMLWorkspaceAppFile}}) {
        SCOPED_TRACE(form.name);
        FSSpec spec = folder.Spec(form.name);
        FWorkspace opened(nullptr);
        opened.FinishCreateSelf(&spec, form.kind, kNoUndoRedoAction);
        Recalculate(opened);
        FSampleMgr* samples = opened.GetSampleMgr();
        ASSERT_EQ(samples->SampleCount(), SInt32(std::size(kFiles)));
        for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
            FSample* sample = samples->GetSample(i);
            const std::string file = FSSpecLeafName(sample->GetFSSpec());
            SCOPED_TRACE(file);
            const testfcs::IntegerEvents events = testfcs::ReadIntegerEvents(dataDir + "/fcs/" + file);
            ASSERT_FALSE(events.rows.empty());
            const std::vector<uint32_t> fl1 = events.Channels("FL1-H"), fl2 = events.Channels("FL2-H");
            // The gate tests a channel by its step of 4, lower edge in, upper out.
            std::vector<uint32_t> bright;
            for (size_t e = 0; e < fl1.size(); ++e)
                if (fl1[e] / 4 >= 40 && fl1[e] / 4 < 200 && fl2[e] / 4 >= 60 && fl2[e] / 4 < 250)
                    bright.push_back(fl1[e]);
            ASSERT_GT(bright.size(), 100u);

            FSampleNode* root = sample->GetNode();
            FAnalysisNode* rectangle = wstree::ChildNamed(root, kBright);
            ASSERT_NE(rectangle, nullptr);
            EXPECT_EQ(ShownStat(rectangle, kStat_Count), std::to_string(bright.size()));
            EXPECT_EQ(ShownStat(root, kStat_Count), std::to_string(events.rows.size()));
            // The median is interpolated within its channel and shown to
            // three figures.
            const struct {
                FAnalysisNode* node;
                double median;
            } medians[] = {{rectangle, testfcs::MedianChannel(bright)}, {root, testfcs::MedianChannel(fl2)}};
            for (const auto& m : medians) {
                const std::string shown = ShownStat(m.node, kStat_ChannelMedian);
                EXPECT_NEAR(std::atof(shown.c_str()), m.median, 1.0 + m.median * 0.005) << shown;
            }
        }
    }
}

TEST_F(WorkspaceRoundTripRealFileTest, TheXMLFormKeepsEveryGateDefinition)
{
    const Summary before = SaveBoth();
    Compare(before, "Real.xml", kXMLWorkspaceAppFile, true);
}

TEST_F(WorkspaceRoundTripRealFileTest, TheBinaryFormKeepsEveryGateDefinition)
{
    const Summary before = SaveBoth();
    Compare(before, "Real.qn", kWorkspaceAppFile, true);
}

// The data files' paths and aliases are part of the bytes, so the files are
// read from copies in one fixed folder, whatever machine or checkout runs the
// test. A lock keeps concurrent runs from sharing the folder half-written.
class FixedDataFolder {
public:
    static constexpr const char* kPath = "/tmp/qyntel-golden-data";
    explicit FixedDataFolder(const std::string& sharedData)
    {
        lockFd = ::open("/tmp/qyntel-golden-data.lock", O_RDWR | O_CREAT, 0666);
        if (lockFd >= 0) ::flock(lockFd, LOCK_EX);
        std::filesystem::create_directories(std::string(kPath) + "/fcs");
        for (const char* name : kFiles)
            std::filesystem::copy_file(sharedData + "/fcs/" + name, std::string(kPath) + "/fcs/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    ~FixedDataFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(kPath, ec);
        if (lockFd >= 0) ::close(lockFd);
    }
    FixedDataFolder(const FixedDataFolder&) = delete;
    FixedDataFolder& operator=(const FixedDataFolder&) = delete;

private:
    int lockFd = -1;
};

TEST_F(WorkspaceRoundTripRealFileTest, TheBytesOfBothFormsMatchTheGoldenFiles)
{
    FixedDataFolder fixed(dataDir);
    dataDir = FixedDataFolder::kPath;
    FWorkspace ws;
    ws.SetCreationDate(0xD0000000u);
    Build(ws);
    Recalculate(ws);
    FSSpec binary = folder.Spec("Real.qn");
    ws.DoAESave(binary, '****');
    FSSpec xml = folder.Spec("Real.xml");
    ws.SaveAsXML(xml, kDuplicateFileRefuse);

    CheckGolden("RealFiles.qn.masked", MaskBinary(ReadFileBytes(folder.File("Real.qn")), dataDir));
    const Bytes text = ReadFileBytes(folder.File("Real.xml"));
    CheckGolden("RealFiles.xml.masked", BytesOf(MaskXML(std::string(text.begin(), text.end()), dataDir)));
}

}  // namespace

// A sample with only a statistic below it has no population to bring its
// gate manager along; opened again it still has one, so its graphs can
// collect their gates, and its events load from the file on demand.
TEST_F(WorkspaceRoundTripRealFileTest, ASampleWithoutPopulationsOpensWithItsGateManager)
{
    {
        FWorkspace ws;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + kFiles[0], &spec), noErr);
        FSample* sample = nullptr;
        ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1);
        AddStat(ws, sample->GetNode(), kStat_Mean, "FSC-H");
        Recalculate(ws);
        FSSpec binary = folder.Spec("Plain.qn");
        ws.DoAESave(binary, '****');
        FSSpec xml = folder.Spec("Plain.xml");
        ws.SaveAsXML(xml, kDuplicateFileRefuse);
    }
    struct Case {
        const char* name;
        EAppFileType kind;
    };
    for (const Case& c : {Case{"Plain.qn", kWorkspaceAppFile}, Case{"Plain.xml", kXMLWorkspaceAppFile}}) {
        SCOPED_TRACE(c.name);
        FSSpec spec = folder.Spec(c.name);
        FWorkspace opened(nullptr);
        opened.FinishCreateSelf(&spec, c.kind, kNoUndoRedoAction);
        FSample* sample = opened.GetSampleMgr()->GetSample(1);
        ASSERT_NE(sample, nullptr);
        ASSERT_NE(sample->GetGateMgr(), nullptr);
        EXPECT_EQ(sample->Reload(true), noErr);
        EXPECT_TRUE(sample->DataLoaded());
        EXPECT_GT(sample->GetNRows(), 0);
    }
}

namespace {

// Every event's channel of the sample's parameter of that name; empty when
// there is no such parameter.
std::vector<UInt16> RoundTripChannels(FSample* sample, const char* name)
{
    std::vector<UInt16> out;
    GParameter* p = sample != nullptr ? sample->FindParmByName(SString(name), true) : nullptr;
    if (p == nullptr || !p->IsLoaded()) return out;
    for (SInt32 i = 0; i < p->GetNumEvents(); ++i) out.push_back(p->GetShort(i));
    return out;
}

}  // namespace

// Calibrated parameters name their standards: the standards go with the
// workspace in both forms, so the parameters have the same values when it
// is opened again. A document that lost a standard opens with a notice and
// the parameter without values, never a failed check.
TEST_F(WorkspaceRoundTripRealFileTest, CalibratedParametersKeepTheirValuesInBothForms)
{
    struct Standard {
        const char* name;
        const char* source;
        bool log;
        float offset;
        float gainOrDecades;
    };
    const Standard standards[] = {{"Beads", "FSC-H", false, 10.0f, 0.5f},
                                  {"Peaks", "FSC-H", false, -0.0f, 3.0f},
                                  {"MESF", "FL1-H", true, 125.5f, 4.0f}};
    std::map<std::string, std::vector<UInt16>> before;
    {
        FWorkspace ws;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + kFiles[0], &spec), noErr);
        FSample* sample = nullptr;
        ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1);
        SInt32 index = 0;
        for (const Standard& s : standards) {
            CalibrationStandard standard;
            standard.name = s.name;
            standard.sourceParameter = s.source;
            standard.logarithmic = s.log;
            standard.offset = s.offset;
            standard.gainOrDecades = s.gainOrDecades;
            ws.GetCalibrationMgr()->AddStandard(standard);
            DerivedParameterManager(*sample).AddCalibratedParameter(++index);
            before[s.name] = RoundTripChannels(sample, s.name);
            ASSERT_FALSE(before[s.name].empty()) << s.name;
        }
        FSSpec binary = folder.Spec("Calibrated.qn");
        ws.DoAESave(binary, '****');
        FSSpec xml = folder.Spec("Calibrated.xml");
        ws.SaveAsXML(xml, kDuplicateFileRefuse);
    }
    // The same document without its standards.
    const Bytes xmlBytes = ReadFileBytes(folder.File("Calibrated.xml"));
    std::string damaged(xmlBytes.begin(), xmlBytes.end());
    const size_t from = damaged.find("<Calibrations");
    const size_t to = damaged.find("</Calibrations>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    damaged.erase(from, to + std::strlen("</Calibrations>") - from);
    WriteFileBytes(folder.File("Lost.xml"), BytesOf(damaged));

    struct Case {
        const char* name;
        EAppFileType kind;
        bool kept;
    };
    for (const Case& c : {Case{"Calibrated.qn", kWorkspaceAppFile, true},
                          Case{"Calibrated.xml", kXMLWorkspaceAppFile, true},
                          Case{"Lost.xml", kXMLWorkspaceAppFile, false}}) {
        SCOPED_TRACE(c.name);
        TheFailedCheckDouble().reports.clear();
        TheNotificationDouble().Reset();
        FSSpec spec = folder.Spec(c.name);
        FWorkspace opened(nullptr);
        opened.FinishCreateSelf(&spec, c.kind, kNoUndoRedoAction);
        EXPECT_EQ(opened.GetCalibrationMgr()->GetCount(), c.kept ? 3u : 0u);
        FSample* sample = opened.GetSampleMgr()->GetSample(1);
        ASSERT_NE(sample, nullptr);
        for (const Standard& s : standards) {
            SCOPED_TRACE(s.name);
            const std::vector<UInt16> after = RoundTripChannels(sample, s.name);
            if (c.kept) {
                EXPECT_EQ(after, before[s.name]);
                CalibrationStandard* standard = nullptr;
                ASSERT_TRUE(opened.GetCalibrationMgr()->FindStandardByName(SString(s.name), standard));
                EXPECT_EQ(Str(standard->sourceParameter), s.source);
                EXPECT_EQ(standard->logarithmic, s.log);
                EXPECT_EQ(standard->offset, s.offset);
                EXPECT_EQ(std::signbit(standard->offset), std::signbit(s.offset));
                EXPECT_EQ(standard->gainOrDecades, s.gainOrDecades);
            } else {
                ASSERT_EQ(after.size(), before[s.name].size());
                EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](UInt16 v) { return v == 0; }));
                bool told = false;
                for (const RecordedNotice& n : TheNotificationDouble().notices)
                    told = told || (n.message.find(s.name) != std::string::npos &&
                                    n.message.find("has no values") != std::string::npos);
                EXPECT_TRUE(told);
            }
        }
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
    }
}
