// Binary workspace files damaged in ways no reader's structure sees: an
// unwritten sector (512 zero bytes), one flipped bit, a changed name or
// number. Each copy opens through the application as a person opens it and
// ends refused with a message, opened in part with a notice, or opened
// whole with the same analysis: the same tree, gates, parameters and, after
// the samples load, the same statistics.
#include "Platform/Framework/LException.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceOpenFixture.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

const char* const kRealFiles[] = {"3FITC_4PE_004.fcs", "Data001.fcs"};

// The analysis as a person sees it: per sample its name and parameters,
// then every node below it with its kind, the gate of each population
// (kind and vertices) and the value of each statistic.
void FingerprintBelow(FAnalysisNode* node, const std::string& path, std::string& out)
{
    for (FAnalysisNode* c = node->Child(); c != nullptr; c = c->Next()) {
        const std::string p = path + "/" + Str(c->OwnName());
        out += p + " type " + std::to_string(c->GetType());
        if (auto* stat = dynamic_cast<FStatNode*>(c)) {
            SString value;
            stat->GetInfo(value);
            out += " value " + Str(value);
        } else if (auto* population = dynamic_cast<FPopulationNode*>(c)) {
            std::string gate = "no gate";
            try {
                // The membership bit is the manager's choice when reading.
                if (FGate* g = population->GetGate())
                    gate = std::regex_replace(gatekinds::XMLText(*g), std::regex("gateBitID=\"[0-9]+\""), "");
            } catch (const LException&) {
                gate = "no gate manager";
            }
            out += " gate " + gate;
        }
        out += "\n";
        FingerprintBelow(c, p, out);
    }
}

std::string Fingerprint(FWorkspace& ws)
{
    std::string out;
    FSampleMgr* samples = ws.GetSampleMgr();
    for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
        FSample* s = samples->GetSample(i);
        if (s == nullptr || s->GetNode() == nullptr) continue;
        const std::string root = Str(s->GetNode()->OwnName());
        out += "sample " + root + " parameters";
        for (SInt16 k = 0; k < s->GetNParms(); ++k)
            if (GParameter* parm = s->GetParm(k, false)) out += " " + Str(parm->Name());
        out += "\n";
        FingerprintBelow(s->GetNode(), root, out);
    }
    return out;
}

class WorkspaceIntegrityTest : public WorkspaceOpenTest {
protected:
    void SetUp() override
    {
        dataDir = RealDataDir();
        if (dataDir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        WorkspaceOpenTest::SetUp();
    }

    static void Recalculate(FWorkspace& ws)
    {
        FSampleMgr* samples = ws.GetSampleMgr();
        for (SInt32 i = 1; i <= samples->SampleCount(); ++i)
            if (FSample* s = samples->GetSample(i)) s->GetNode()->ScheduleRecalculate(true);
        gTaskManager->DoTasks(false);
    }

    // Real data files as samples, each with polygon, rectangle, event-number
    // and Boolean gates and statistics.
    void Build(FWorkspace& ws)
    {
        for (const char* name : kRealFiles) {
            FSSpec spec;
            ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + name, &spec), noErr) << name;
            FSample* sample = nullptr;
            ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1) << name;
            if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
            FGateMgr* gates = sample->GetGateMgr();
            FSampleNode* root = sample->GetNode();
            const auto [lymph, cd4] = wstree::AddLymphAndCD4(root, gates);
            FEventNumberGate* first = gates->MakeEventGate();
            first->SetGateBounds(0, 499);
            FPopulationNode* early = wstree::AddPopulation(root, root, "First 500", first);
            FBooleanGate* either = gates->MakeBooleanGate();
            SStringArray paths;
            paths.InsertItemAt(0, SString("Lymphocytes/CD4+"));
            paths.InsertItemAt(1, SString("First 500"));
            either->SetPaths(paths);
            either->SetSpecification(SString("G0 | G1"));
            FPopulationNode* both = wstree::AddPopulation(root, root, "CD4 or early", either);
            for (FPopulationNode* p : {lymph, cd4, early, both}) AddStat(ws, p, kStat_Count, "");
            AddStat(ws, lymph, kStat_Median, "FL1-H");
            AddStat(ws, cd4, kStat_FreqOfParent, "");
            AddStat(ws, cd4, kStat_Mean, "FSC-H");
            AddStat(ws, both, kStat_CV, "SSC-H");
        }
    }
    static void AddStat(FWorkspace& ws, FAnalysisNode* parent, EStatType kind, const char* parameter)
    {
        parent->InsertChild(new FStatNode(SString(kQyntelStatisticStrings[kind]), parent->GetIndent() + 1, kind,
                                          SString(parameter), SString(), 0, &ws),
                            false);
    }

    // The built workspace saved as a binary file; its bytes and fingerprint.
    Bytes SaveBuilt(std::string& fingerprint)
    {
        FWorkspace ws;
        Build(ws);
        Recalculate(ws);
        fingerprint = Fingerprint(ws);
        FSSpec spec = folder.Spec("built.wsp");
        ws.DoAESave(spec, '****');
        return ReadFileBytes(folder.File("built.wsp"));
    }

    struct Opened {
        bool refused = true;
        std::vector<std::string> notices;
        std::string fingerprint;
    };
    // Opens the bytes as the named file through the application.
    Opened Open(const std::string& name, const Bytes& bytes)
    {
        const std::string path = folder.File(name);
        WriteFileBytes(path, bytes);
        TheNotificationDouble().Reset();
        TheFailedCheckDouble().reports.clear();
        TheWorkspaceQuestionsDouble().answers.Push(true, true);   // "Open", "Try Reading"
        // A damaged data file name is asked for as a moved file would be:
        // the person cancels.
        for (int i = 0; i < 8; ++i) TheFCSRelocationDouble().choices.Push(kFileSearchCancel);
        TheFCSRelocationDouble().choices.AllowUnused();
        const size_t before = FWorkspace::OpenWorkspaces().size();
        fApp->OpenDocList({path}, false);
        TheWorkspaceQuestionsDouble().Reset();
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "failed check " << r.expression << " at " << r.file << ":" << r.line;
        Opened out;
        for (const auto& n : TheNotificationDouble().notices) out.notices.push_back(n.message);
        if (FWorkspace::OpenWorkspaces().size() > before) {
            std::unique_ptr<FWorkspace> ws(FWorkspace::OpenWorkspaces().back());
            out.refused = false;
            // What opened with a notice is not compared: the samples need not load.
            if (out.notices.empty()) {
                Recalculate(*ws);
                out.fingerprint = Fingerprint(*ws);
            }
        }
        TheFCSRelocationDouble().choices.Clear();
        return out;
    }

    ScratchFolder folder;
    std::string dataDir;
};

// The bytes as an earlier version writes them: no checksum record, and the
// length in the header without it.
Bytes WithoutChecksumRecord(const Bytes& withRecord)
{
    Bytes b(withRecord.begin(), withRecord.end() - kWorkspaceChecksumRecordSize);
    const UInt32 length = UInt32(b.size());
    for (int i = 0; i < 4; ++i) b[88 + size_t(i)] = static_cast<unsigned char>(length >> (24 - 8 * i));
    return b;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

UInt32 BigEndianAt(const Bytes& b, size_t at)
{
    return (UInt32(b.at(at)) << 24) | (UInt32(b.at(at + 1)) << 16) | (UInt32(b.at(at + 2)) << 8) | UInt32(b.at(at + 3));
}

std::string NoticeText(SInt16 n)
{
    SString text;
    GetDialogText(kQyntelNotifyStringsTable, n, text);
    return Str(text);
}

// Files with and without the checksum record, and the stored workspaces
// earlier versions wrote, open whole with no notice; the record follows the
// last section, where a reader that stops after the layouts never looks,
// and the header's length counts it, so that a cut file is still seen as cut.
TEST_F(WorkspaceIntegrityTest, FilesWithAndWithoutTheChecksumRecordOpenWithoutANotice)
{
    std::string whole;
    const Bytes saved = SaveBuilt(whole);
    ASSERT_GT(saved.size(), size_t(kWorkspaceFileHeaderSize + kWorkspaceChecksumRecordSize));
    const size_t covered = saved.size() - kWorkspaceChecksumRecordSize;
    EXPECT_EQ(BigEndianAt(saved, covered), UInt32(kWorkspaceChecksumTag));
    EXPECT_EQ(BigEndianAt(saved, covered + 4), UInt32(covered));
    EXPECT_EQ(BigEndianAt(saved, 88), UInt32(saved.size()));
    // The save marked the file in use after writing the checksum.
    EXPECT_NE(BigEndianAt(saved, 100), 0u);

    struct Case {
        const char* what;
        Bytes bytes;
        bool compare;   // with the analysis built
    };
    const std::string seeds = dataDir + "/FuzzSeeds/workspace/";
    const Case cases[] = {
        {"as saved", saved, true},
        {"as an earlier version writes it", WithoutChecksumRecord(saved), true},
        {"stored full workspace", ReadFileBytes(seeds + "full.wsp"), false},
        {"stored empty workspace", ReadFileBytes(seeds + "empty.wsp"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        const Opened o = Open("copy.wsp", c.bytes);
        EXPECT_FALSE(o.refused);
        EXPECT_EQ(o.notices, std::vector<std::string>{});
        if (c.compare) {
            EXPECT_EQ(o.fingerprint, whole);
        }
    }
}

// What no reader's structure sees is told: a changed name or number by the
// checksum, an unwritten sector that makes a part read as empty by where
// the sections end, in files with and without the record.
TEST_F(WorkspaceIntegrityTest, ChangesAndEmptyReadPartsAreToldNamingTheFile)
{
    std::string whole;
    const Bytes saved = SaveBuilt(whole);
    const Bytes older = WithoutChecksumRecord(saved);
    auto replaced = [](Bytes b, const std::string& from, const std::string& to) {
        const std::string text(b.begin(), b.end());
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) std::copy(to.begin(), to.end(), b.begin() + long(at));
        return b;
    };
    auto flipped = [](Bytes b, size_t at) {
        b.at(at) ^= 0x01;
        return b;
    };
    // The first zeroed sector that leaves the read short, not refused.
    auto emptyRead = [&](const Bytes& b) {
        for (size_t at = kWorkspaceFileHeaderSize; at + 512 <= b.size(); at += 512) {
            Bytes z = b;
            std::fill(z.begin() + long(at), z.begin() + long(at) + 512, 0);
            const Opened o = Open("probe.wsp", z);
            if (!o.refused && !o.notices.empty() && o.notices.front().find(NoticeText(214)) == 0) return z;
        }
        ADD_FAILURE() << "no sector reads as empty";
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        SInt16 notice;
        const char* reason;
    };
    const Case cases[] = {
        {"population renamed", replaced(saved, "Lymphocytes", "Lymphocytez"), 215,
         "its bytes no longer match the checksum written when it was saved"},
        {"sample renamed", replaced(saved, "Data.001", "Data.007"), 215, "no longer match the checksum"},
        {"header's creation date", flipped(saved, 95), 215, "no longer match the checksum"},
        {"a gate vertex", flipped(saved, Text(saved).find("Lymphocytes") - 40), 215, "no longer match the checksum"},
        {"sector unwritten", emptyRead(saved), 214, "its parts end at byte "},
        {"sector unwritten, earlier version", emptyRead(older), 214,
         "part of the samples' analyses, tables or layouts read as empty and was left out"},
        {"record cut off", Bytes(saved.begin(), saved.end() - 4), 214, ", not at byte "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened o = Open("damaged.wsp", c.bytes);
        EXPECT_FALSE(o.refused);
        ASSERT_EQ(o.notices.size(), 1u) << (o.notices.empty() ? "" : o.notices.back());
        const std::string& notice = o.notices.front();
        EXPECT_EQ(notice.find(NoticeText(c.notice)), 0u) << notice;
        EXPECT_NE(notice.find("File \"damaged.wsp\": "), std::string::npos) << notice;
        EXPECT_NE(notice.find(c.reason), std::string::npos) << notice;
    }
}

// Unwritten sectors (512 zero bytes at every sector and at a seeded spread
// of other offsets) and single flipped bits. Every copy ends refused with a
// message, opened with a notice, or opened whole with the analysis it was
// saved with; with the checksum record every flipped bit outside the
// in-use mark is told.
TEST_F(WorkspaceIntegrityTest, UnwrittenSectorsAndFlippedBitsNeverOpenSilentlyChanged)
{
    std::string whole;
    const Bytes saved = SaveBuilt(whole);
    const Bytes older = WithoutChecksumRecord(saved);
    struct Copy {
        std::string what;
        Bytes bytes;
        bool mustBeTold;
    };
    std::mt19937 random(1904);
    auto copies = [&](const Bytes& b, const std::string& form, bool withFlips) {
        std::vector<Copy> out;
        std::set<size_t> starts;
        for (size_t at = 0; at < b.size(); at += 512) starts.insert(at);
        for (int i = 0; i < 40; ++i) starts.insert(random() % b.size());
        for (size_t at : starts) {
            Bytes z = b;
            std::fill(z.begin() + long(at), z.begin() + long(std::min(at + 512, z.size())), 0);
            if (z != b) out.push_back({form + " zeroed from " + std::to_string(at), std::move(z), false});
        }
        if (!withFlips) return out;
        for (int i = 0; i < 300; ++i) {
            const size_t at = random() % b.size();
            const int bit = int(random() % 8);
            Bytes f = b;
            f[at] ^= static_cast<unsigned char>(1u << bit);
            const bool inUseMark = at >= size_t(kWorkspaceInUseMarkStart) && at < size_t(kWorkspaceInUseMarkEnd);
            out.push_back({form + " bit " + std::to_string(bit) + " of byte " + std::to_string(at), std::move(f),
                           !inUseMark});
        }
        return out;
    };
    std::vector<Copy> all = copies(saved, "with checksum", true);
    for (Copy& c : copies(older, "earlier version", false)) all.push_back(std::move(c));

    std::map<std::string, int> endings;
    for (const Copy& c : all) {
        SCOPED_TRACE(c.what);
        const Opened o = Open("copy.wsp", c.bytes);
        const bool told = !o.notices.empty();
        if (o.refused) {
            EXPECT_TRUE(told) << "refused without a message";
            ++endings["refused"];
        } else if (told) {
            ++endings["opened with a notice"];
        } else {
            EXPECT_FALSE(c.mustBeTold) << "a changed byte opened without a notice";
            EXPECT_EQ(o.fingerprint, whole) << "opened whole with a changed analysis";
            ++endings["opened whole"];
        }
    }
    std::printf("Unwritten sectors and flipped bits: %zu copies:", all.size());
    for (const auto& [ending, n] : endings) std::printf(" %d %s;", n, ending.c_str());
    std::printf("\n");
    EXPECT_GT(endings["opened with a notice"], 0);
}

}  // namespace
