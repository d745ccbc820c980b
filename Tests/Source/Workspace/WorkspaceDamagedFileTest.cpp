// Damaged workspace files, binary and XML: a small but full workspace is
// written, then cut at every record boundary and at a spread of lengths,
// and damaged by flipped bytes and 4-byte fields overwritten with extreme
// values. Each copy is read into a new workspace: the read ends well or with
// the refusal the format gives, never with a crash, a failed internal check
// or a huge allocation.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Utilities/FFileStream.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Workspace/WorkspaceDamageBuilders.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace wsdamage;

// The largest handle or pointer request the allocator refused while a read
// ran under a cap: a reader that sizes memory by an unchecked count asks for
// far more than the file holds.
SInt32 gLargestRefused = 0;
int32_t RecordRefusal(int32_t bytesNeeded)
{
    gLargestRefused = std::max(gLargestRefused, bytesNeeded);
    return 0;
}

class StAllocationCap {
public:
    explicit StAllocationCap(SInt64 extra) : fPrevious(GetGrowZoneProc())
    {
        gLargestRefused = 0;
        SetGrowZoneProc(RecordRefusal);
        SetAllocationLimitForTesting(PlatformAllocatedBytes() + extra);
    }
    ~StAllocationCap()
    {
        SetAllocationLimitForTesting(-1);
        SetGrowZoneProc(fPrevious);
    }

private:
    GrowZoneProcPtr fPrevious;
};

// The internal checks that failed, one a line: damaged data must be refused,
// never reach the failed-check service.
std::string FailedChecks()
{
    std::string out;
    for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
        out += r.expression + " at " + r.file + ":" + std::to_string(r.line) + "\n";
    return out;
}

const std::string kFailedCheck = "exception " + std::to_string(kAssertionFailedException);

constexpr SInt64 kReadAllowance = 64 << 20;
class WorkspaceDamagedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheFailedCheckDouble().reports.clear();
        FGroup::ResetDefaultGroupIDs();
    }

    // A workspace made as for an opened file, still without one.
    std::unique_ptr<FWorkspace> Unopened()
    {
        WriteFileBytes(folder.File("none.txt"), BytesOf("not a workspace"));
        auto ws = std::make_unique<FWorkspace>(static_cast<LCommander*>(nullptr));
        FSSpec none = folder.Spec("none.txt");
        ws->FinishCreateSelf(&none, kWorkspaceAppFile, kNoUndoRedoAction);
        return ws;
    }

    // Reads the bytes as a binary workspace file: 0 or the code thrown.
    // look, when given, sees the workspace read.
    SInt16 ReadBinary(const Bytes& bytes, const std::function<void(FWorkspace&)>& look = {})
    {
        WriteFileBytes(folder.File("w.qn"), bytes);
        auto ws = Unopened();
        auto* stream = new FFileStream(folder.Spec("w.qn"));
        ws->SetFileStream(stream);
        stream->OpenDataFork(fsRdPerm);
        TheWorkspaceQuestionsDouble().answers.Push(true, true);   // "Open", "Try Reading"
        SInt16 code = 0;
        {
            StAllocationCap cap(kReadAllowance);
            try {
                ws->ReadWorkspace();
            } catch (const LException& e) {
                code = static_cast<SInt16>(e.GetErrorCode());
                // Only the reader's own refusal, with its read code, may end it.
                if (e.GetErrorCode() != ws->GetReadError()) {
                    ADD_FAILURE() << "LException " << e.GetErrorCode() << " escaped the reader";
                    code = -1;
                }
            }
        }
        if (code == 0 && look) look(*ws);
        ws.reset();
        TheWorkspaceQuestionsDouble().Reset();
        return code;
    }

    // Reads the text as an XML workspace document. How it ended: "read",
    // "refused" (a code thrown after a notice) or "exception <code>".
    std::string ReadXML(const std::string& text)
    {
        WriteFileBytes(folder.File("w.xml"), BytesOf(text));
        FSSpec spec = folder.Spec("w.xml");
        auto ws = std::make_unique<FWorkspace>();
        const size_t notices = TheNotificationDouble().notices.size();
        std::string how = "read";
        {
            StAllocationCap cap(kReadAllowance);
            try {
                ws->ReadXML(&spec);
            } catch (const LException& e) {
                const SInt32 code = e.GetErrorCode();
                if (ws->GetReadError() != 0 && code == ws->GetReadError())
                    how = TheNotificationDouble().notices.size() > notices ? "refused" : "silent code " + std::to_string(code);
                else
                    how = "exception " + std::to_string(code);
            }
        }
        EXPECT_FALSE(ws->IsReading());
        ws.reset();
        return how;
    }

    ScratchFolder folder;
};

TEST_F(WorkspaceDamagedFileTest, DamagedBinaryFilesAreRefusedCleanly)
{
    Bytes whole;
    std::set<SInt32> boundaries = {0, 8, 12, 88, 100, 1023, 1024};
    {
        FWorkspace source;
        Build(source);
        CommonHandleStream stream;
        stream.EnableMilestoneLogging();
        source.WriteWorkspaceFile(stream, false);
        whole = StreamBytes(stream);
        for (SInt32 at : RecordOffsets(stream.GetMilestones())) boundaries.insert(at);
    }
    ASSERT_GT(whole.size(), 2048u);
    ASSERT_GT(boundaries.size(), 30u);   // the records of the samples, gates and nodes are among them
    ASSERT_EQ(ReadBinary(whole), 0);
    EXPECT_EQ(FailedChecks(), "");

    const std::set<SInt16> refusals = {0, kWSReadBadMagic, kWSReadFailed, kWSReadTooOld, kWSReadTooNew,
                                       kWSReadShortCancelled};
    std::map<SInt16, SInt32> outcomes;
    const std::vector<Damaged> copies = DamagedCopies(whole, boundaries, 2026, 300);
    for (const Damaged& d : copies) {
        SCOPED_TRACE(d.what);
        TheNotificationDouble().Reset();
        TheFailedCheckDouble().reports.clear();
        const SInt16 code = ReadBinary(d.bytes);
        ++outcomes[code];
        EXPECT_TRUE(refusals.count(code)) << "code " << code;
        if (code == kWSReadTooOld || code == kWSReadTooNew) {
            EXPECT_FALSE(TheNotificationDouble().notices.empty());
        }
        EXPECT_EQ(FailedChecks(), "");
        EXPECT_EQ(gLargestRefused, 0) << "asked for " << gLargestRefused << " bytes";
    }
    // The damage reached past the header: some copies still read, most fail.
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[kWSReadFailed], SInt32(copies.size() / 2));
    RecordProperty("copies", SInt32(copies.size()));
}

// A gate vertex that no drawing gives is damage in the binary file too. The
// record was read whole, so the population goes with what lies below it, and
// one notice names the file and the population; the rest opens. One drawn
// past an axis end reads.
TEST_F(WorkspaceDamagedFileTest, BinaryPopulationsWithGateVerticesOfNoFiniteOrAbsurdSizeAreLeftOut)
{
    const struct {
        const char* what;
        float value;
        bool dropped;
    } cases[] = {
        {"past the axis", -5.0e5f, false},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), true},
        {"infinity", std::numeric_limits<float>::infinity(), true},
        {"1e11", 1.0e11f, true},
        {"2^31", 2147483648.0f, true},
        {"-2^31", -2147483648.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes;
        {
            FWorkspace source;
            Build(source);
            FSample* first = source.GetSampleMgr()->GetSample(1);
            FPopulationNode* lymph = source.FindPopulationByPath(first->GetSampleID(), SString("Lymphocytes"));
            ASSERT_NE(lymph, nullptr);
            auto* gate = dynamic_cast<FPolygonGate*>(lymph->GetGate());
            ASSERT_NE(gate, nullptr);
            FloatPoint p = gate->GetPolygon()->GetScalePoint(2);
            p.x = c.value;
            gate->GetPolygon()->SetScalePoint(2, p);
            CommonHandleStream stream;
            source.WriteWorkspaceFile(stream, false);
            bytes = StreamBytes(stream);
        }
        TheNotificationDouble().Reset();
        bool looked = false;
        EXPECT_EQ(ReadBinary(bytes,
                             [&](FWorkspace& ws) {
                                 looked = true;
                                 ASSERT_EQ(ws.GetSampleMgr()->SampleCount(), 2);
                                 const SampleIDT first = ws.GetSampleMgr()->GetSample(1)->GetSampleID();
                                 const SampleIDT second = ws.GetSampleMgr()->GetSample(2)->GetSampleID();
                                 for (const char* path : {"Lymphocytes", "Lymphocytes/CD4+"}) {
                                     EXPECT_EQ(ws.FindPopulationByPath(first, SString(path)) == nullptr, c.dropped)
                                         << path;
                                     EXPECT_NE(ws.FindPopulationByPath(second, SString(path)), nullptr) << path;
                                 }
                                 EXPECT_NE(ws.FindPopulationByPath(first, SString("Odd")), nullptr);
                                 // The gates of the populations left out went with them.
                                 FGateMgr* gates = ws.GetSampleMgr()->GetSample(1)->GetGateMgr();
                                 ASSERT_NE(gates, nullptr);
                                 for (SInt16 bit = 1; bit < 64; ++bit) {
                                     if (FGate* gate = gates->GetGate(bit)) {
                                         EXPECT_NE(gate->GetPopulation(), nullptr) << "bit " << bit;
                                     }
                                 }
                             }),
                  0);
        EXPECT_TRUE(looked);
        EXPECT_EQ(FailedChecks(), "");
        std::vector<std::string> notices;
        for (const RecordedNotice& n : TheNotificationDouble().notices) notices.push_back(n.message);
        if (!c.dropped) {
            EXPECT_TRUE(notices.empty()) << notices.front();
            continue;
        }
        ASSERT_FALSE(notices.empty());
        // The Boolean population over it stays, told: it includes no events.
        EXPECT_EQ(notices.front(), "Qyntel opened the workspace \"w.qn\" without these damaged parts:\r"
                                   "Population \"Lymphocytes\" (first.fcs).\r"
                                   "These analyses stay but refer to a population that is not there:\r"
                                   "Population \"Odd\" whose Boolean gate names a population that does not exist: it "
                                   "includes no events (first.fcs).");
    }
}

TEST_F(WorkspaceDamagedFileTest, DamagedXMLDocumentsAreRefusedCleanly)
{
    std::string whole;
    {
        FWorkspace source;
        Build(source);
        CommonHandleStream stream;
        source.SaveAsXML(static_cast<SCommonStreamIO&>(stream));
        const Bytes b = StreamBytes(stream);
        whole.assign(b.begin(), b.end());
    }
    ASSERT_EQ(ReadXML(whole), "read") << FailedChecks();
    // Everything written is read again: no unread-item report, no notice.
    std::string unread;
    TheClipboardDouble().Fetch('TEXT', unread);
    EXPECT_EQ(unread, "");
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << TheNotificationDouble().notices.front().message;

    // Every element's start and end, and the numbers the document holds.
    std::set<SInt32> boundaries;
    for (size_t at = whole.find('<'); at != std::string::npos; at = whole.find('<', at + 1)) {
        boundaries.insert(SInt32(at));
        boundaries.insert(SInt32(whole.find('>', at)));
    }
    std::vector<Damaged> copies;
    for (Damaged& d : DamagedCopies(Bytes(whole.begin(), whole.end()), boundaries, 77, 200))
        if (d.what.rfind("cut", 0) == 0 || d.what.rfind("flip", 0) == 0) copies.push_back(std::move(d));
    std::vector<size_t> numbers;
    for (size_t at = whole.find("=\""); at != std::string::npos; at = whole.find("=\"", at + 1))
        if (std::isdigit(static_cast<unsigned char>(whole[at + 2])) || whole[at + 2] == '-') numbers.push_back(at + 2);
    const char* extremes[] = {"2147483647", "4294967295", "-2147483648", "-1", "99999999999999999999"};
    for (size_t i = 0; i < numbers.size(); ++i) {
        const size_t at = numbers[i], end = whole.find('"', at);
        std::string text = whole;
        text.replace(at, end - at, extremes[i % std::size(extremes)]);
        copies.push_back({std::string("number ") + extremes[i % std::size(extremes)] + " at " + std::to_string(at),
                          Bytes(text.begin(), text.end())});
    }

    std::map<std::string, SInt32> outcomes;
    for (const Damaged& d : copies) {
        SCOPED_TRACE(d.what);
        TheNotificationDouble().Reset();
        TheClipboardDouble().Reset();
        TheFailedCheckDouble().reports.clear();
        const std::string how = ReadXML(std::string(d.bytes.begin(), d.bytes.end()));
        ++outcomes[how];
        // A refusal comes with its notice; a reader's exception ends the
        // read and goes to the opener, but never as a failed internal check.
        const std::string unexpected = FailedChecks();
        EXPECT_EQ(unexpected, "");
        const bool openCheck = how == kFailedCheck && !TheFailedCheckDouble().reports.empty() && unexpected.empty();
        EXPECT_TRUE(how == "read" || how == "refused" || (how.rfind("exception", 0) == 0 && how != kFailedCheck) ||
                    openCheck)
            << how;
        EXPECT_EQ(gLargestRefused, 0) << "asked for " << gLargestRefused << " bytes";
    }
    EXPECT_GT(outcomes["read"], 0);
    RecordProperty("copies", SInt32(copies.size()));
}

}  // namespace
