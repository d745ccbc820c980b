// Damaged workspace files opened the way a person opens them: through the
// application's open of a list of files, with the notices captured. A small
// but full workspace is saved in both forms; its copies are cut at record
// boundaries and at a seeded spread of lengths, have bytes flipped, and (XML)
// have attribute values replaced by empty, NaN, infinite, huge and negative
// values or by another record's id. Every copy either opens or is refused,
// never with a failed internal check, never to nothing without a word, and
// never with a gate vertex that is not a finite number.
#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Workspace/WorkspaceDamageBuilders.h"
#include "Tests/Source/Workspace/WorkspaceOpenFixture.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace wsdamage;

// How an open ended.
enum class Ending { kRefused, kPartial, kWhole };

struct Tally {
    int tried = 0;
    std::map<Ending, int> endings;
    // Refusals only the opener told, by the error the reader stopped with.
    std::map<std::string, int> toldByOpener;
};

// The first vertex of a gate under node that is not a finite number, as
// "<population>: vertex <i>"; empty when all are.
std::string NonFiniteVertex(FAnalysisNode* node)
{
    for (FAnalysisNode* c = node->Child(); c != nullptr; c = c->Next()) {
        auto* population = dynamic_cast<FPopulationNode*>(c);
        FGate* gate = population == nullptr ? nullptr
                      : population->GetReadGate() != nullptr ? population->GetReadGate()
                                                             : population->GetGate();
        auto* polygonGate = dynamic_cast<FPolygonGate*>(gate);
        if (ObPolygon* outline = polygonGate != nullptr ? polygonGate->GetPolygon() : nullptr) {
            for (SInt32 i = 0; i < outline->PointSet().GetCount(); ++i) {
                const FloatPoint p = outline->PointSet().GetScalePoint(i);
                if (std::isfinite(p.x) && std::isfinite(p.y)) continue;
                SString name;
                c->GetName(name);
                return std::string(name.Data(), size_t(name.Length())) + ": vertex " + std::to_string(i);
            }
        }
        const std::string below = NonFiniteVertex(c);
        if (!below.empty()) return below;
    }
    return std::string();
}

class WorkspaceDamageSweepTest : public WorkspaceOpenTest {
protected:

    // Opens the bytes as the named file through the application and checks
    // how it ended: the number of samples opened, -1 when refused.
    int OpenCopy(const std::string& name, const Bytes& bytes, bool checkVertices)
    {
        const std::string path = folder.File(name.c_str());
        WriteFileBytes(path, bytes);
        TheNotificationDouble().Reset();
        TheFailedCheckDouble().reports.clear();
        TheWorkspaceQuestionsDouble().answers.Push(true, true);   // "Open", "Try Reading"
        const size_t before = FWorkspace::OpenWorkspaces().size();
        fApp->OpenDocList({path}, false);
        TheWorkspaceQuestionsDouble().Reset();

        FWorkspace* ws = FWorkspace::OpenWorkspaces().size() > before ? FWorkspace::OpenWorkspaces().back() : nullptr;
        const bool told = !TheNotificationDouble().notices.empty();
        ++fTally.tried;
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "failed check " << r.expression << " at " << r.file << ":" << r.line;
        if (ws == nullptr) {
            EXPECT_TRUE(told) << "refused without a notice";
            ++fTally.endings[Ending::kRefused];
            const std::string opener = "reading it stopped with error ";
            if (told) {
                const std::string& notice = TheNotificationDouble().notices.front().message;
                if (const size_t at = notice.find(opener); at != std::string::npos)
                    ++fTally.toldByOpener[notice.substr(at + opener.size(), notice.find('.', at) - at - opener.size())];
            }
            return -1;
        }
        ++fTally.endings[told ? Ending::kPartial : Ending::kWhole];
        EXPECT_TRUE(told || ws->GetSampleMgr()->SampleCount() > 0) << "opened empty without a notice";
        if (checkVertices) {
            for (SInt32 i = 1; i <= ws->GetSampleMgr()->SampleCount(); ++i) {
                FSample* sample = ws->GetSampleMgr()->GetSample(i);
                if (sample == nullptr || sample->GetNode() == nullptr) continue;
                EXPECT_EQ(NonFiniteVertex(sample->GetNode()), "");
            }
        }
        const int opened = ws->GetSampleMgr()->SampleCount();
        delete ws;
        return opened;
    }

    static std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

    ScratchFolder folder;
    Tally fTally;
};

// Each attribute's value replaced in turn by one of the odd values, or (for
// ids) by the value the first attribute of its name has.
std::vector<Damaged> OddAttributeCopies(const std::string& whole)
{
    static const char* const kOdd[] = {"", "NaN", "inf", "-inf", "1e300", "99999999999999999999", "-1", "-2147483648"};
    std::vector<Damaged> out;
    std::map<std::string, std::string> firstIDs;
    size_t n = 0;
    for (size_t eq = whole.find("=\""); eq != std::string::npos; eq = whole.find("=\"", eq + 1), ++n) {
        const size_t nameStart = whole.find_last_of(" \t\r\n", eq) + 1;
        const std::string name = whole.substr(nameStart, eq - nameStart);
        const size_t at = eq + 2, end = whole.find('"', at);
        if (end == std::string::npos) break;
        const std::string value = whole.substr(at, end - at);
        const bool isID = name.size() >= 2 && (name.compare(name.size() - 2, 2, "ID") == 0 ||
                                              name.compare(name.size() - 2, 2, "Id") == 0 || name == "id");
        if (isID) {
            auto [first, fresh] = firstIDs.emplace(name, value);
            if (!fresh && first->second != value) {
                std::string text = whole;
                text.replace(at, end - at, first->second);
                out.push_back({"duplicate " + name + " at " + std::to_string(at), Bytes(text.begin(), text.end())});
            }
        }
        for (size_t k : {n % std::size(kOdd), (n + 3) % std::size(kOdd)}) {
            std::string text = whole;
            text.replace(at, end - at, kOdd[k]);
            out.push_back({name + "=\"" + kOdd[k] + "\" at " + std::to_string(at), Bytes(text.begin(), text.end())});
        }
    }
    return out;
}

TEST_F(WorkspaceDamageSweepTest, DamagedCopiesOpenOrAreRefusedWithANotice)
{
    Bytes binary, xml;
    std::set<SInt32> records = {0, 8, 12, 88, 100, 1023, 1024};
    {
        FWorkspace source;
        Build(source);
        CommonHandleStream stream;
        stream.EnableMilestoneLogging();
        source.WriteWorkspaceFile(stream, false);
        binary = StreamBytes(stream);
        for (SInt32 at : RecordOffsets(stream.GetMilestones())) records.insert(at);
        CommonHandleStream text;
        source.SaveAsXML(static_cast<SCommonStreamIO&>(text));
        xml = StreamBytes(text);
    }
    ASSERT_GT(records.size(), 30u);
    // Seeds for the workspace fuzz target, written on request.
    if (const char* seeds = std::getenv("QY_WORKSPACE_SEED_DIR")) {
        WriteFileBytes(std::string(seeds) + "/full.wsp", binary);
        WriteFileBytes(std::string(seeds) + "/full.xml", xml);
        FWorkspace empty;
        CommonHandleStream stream, text;
        empty.WriteWorkspaceFile(stream, false);
        WriteFileBytes(std::string(seeds) + "/empty.wsp", StreamBytes(stream));
        empty.SaveAsXML(static_cast<SCommonStreamIO&>(text));
        WriteFileBytes(std::string(seeds) + "/empty.xml", StreamBytes(text));
    }

    // Both whole files open whole.
    for (const auto& [name, bytes] : {std::pair{"whole.wsp", binary}, std::pair{"whole.xml", xml}}) {
        SCOPED_TRACE(name);
        OpenCopy(name, bytes, true);
        EXPECT_EQ(fTally.endings[Ending::kWhole], fTally.tried);
        if (!TheNotificationDouble().notices.empty()) {
            ADD_FAILURE() << TheNotificationDouble().notices.front().message;
        }
    }

    for (const Damaged& d : DamagedCopies(binary, records, 2026, 240)) {
        SCOPED_TRACE("binary " + d.what);
        OpenCopy("copy.wsp", d.bytes, true);
    }

    std::set<SInt32> elements;
    const std::string text = Text(xml);
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        elements.insert(SInt32(at));
        elements.insert(SInt32(text.find('>', at)));
    }
    for (Damaged& d : DamagedCopies(xml, elements, 77, 160)) {
        if (d.what.rfind("cut", 0) != 0 && d.what.rfind("flip", 0) != 0) continue;
        SCOPED_TRACE("xml " + d.what);
        OpenCopy("copy.xml", d.bytes, true);
    }
    for (const Damaged& d : OddAttributeCopies(text)) {
        SCOPED_TRACE("xml " + d.what);
        OpenCopy("copy.xml", d.bytes, true);
    }

    std::printf("Damage sweep: %d copies tried, %d refused with a message, %d opened in part with a notice, "
                "%d opened whole\n",
                fTally.tried, fTally.endings[Ending::kRefused], fTally.endings[Ending::kPartial],
                fTally.endings[Ending::kWhole]);
    for (const auto& [code, n] : fTally.toldByOpener) std::printf("  refused with error %s untold by the reader: %d\n", code.c_str(), n);
    RecordProperty("copies", fTally.tried);
    EXPECT_GT(fTally.endings[Ending::kRefused], 0);
    EXPECT_GT(fTally.endings[Ending::kWhole], 2);
}

// A refusal names the file and what is wrong: the record the read stopped
// in and the byte, or the header that is no workspace's. One notice, never
// a second from the opener.
TEST_F(WorkspaceDamageSweepTest, RefusalNamesFileAndWhatIsWrong)
{
    Bytes binary;
    {
        FWorkspace source;
        Build(source);
        CommonHandleStream stream;
        source.WriteWorkspaceFile(stream, false);
        binary = StreamBytes(stream);
    }
    // Just before the second sample's keywords: its analysis tree is cut.
    const size_t keywords = Text(binary).rfind("$TOT");
    ASSERT_NE(keywords, std::string::npos);
    Bytes badMagic = binary;
    badMagic[6] = '!';

    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> expected;   // each in the notice
    };
    const Case cases[] = {
        {"cut in the workspace section", Bytes(binary.begin(), binary.begin() + 1030),
         {"in the workspace section at byte "}},
        {"cut in the second sample", Bytes(binary.begin(), binary.begin() + SInt32(keywords) - 12),
         {"in sample 2 \"second.fcs\", its analysis tree at byte "}},
        {"not a workspace header", badMagic, {"its header is not that of a workspace"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenCopy("damaged.wsp", c.bytes, false);
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        const std::string notice = TheNotificationDouble().notices.front().message;
        EXPECT_NE(notice.find("File \"damaged.wsp\""), std::string::npos) << notice;
        for (const std::string& part : c.expected) {
            EXPECT_NE(notice.find(part), std::string::npos) << notice;
        }
    }
}

// Two sample records under one number: the second keeps its analyses under
// a number of its own, and the person is told which. The group that lists
// the second under the number it had lists no sample by it: told too.
TEST_F(WorkspaceDamageSweepTest, ASecondSampleUnderATakenNumberGetsANewOneAndIsTold)
{
    Bytes binary;
    {
        FWorkspace source;
        Build(source);
        FSampleMgr* samples = source.GetSampleMgr();
        ASSERT_EQ(samples->SampleCount(), 2);
        samples->GetSample(2)->SetSampleID(samples->GetSample(1)->GetSampleID());
        CommonHandleStream stream;
        source.WriteWorkspaceFile(stream, false);
        binary = StreamBytes(stream);
    }
    EXPECT_EQ(OpenCopy("twice.wsp", binary, true), 2);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 2u) << TheNotificationDouble().notices.back().message;
    EXPECT_EQ(TheNotificationDouble().notices.front().message,
              "Qyntel gave sample 2 \"second.fcs\" of the workspace \"twice.wsp\" a new number: another sample "
              "had its number.");
    EXPECT_EQ(TheNotificationDouble().notices.back().message,
              "Qyntel opened the workspace \"twice.wsp\" without these damaged parts:\r"
              "A member of the group \"Runs\" that is no sample of the workspace (number 2).");
    EXPECT_EQ(fTally.endings[Ending::kPartial], 1);
}

// A sample whose data file went bad after the workspace was saved: the
// workspace opens in both forms, the other sample's events load, and one
// notice names the file and what is wrong with it.
TEST_F(WorkspaceDamageSweepTest, ASampleWhoseDataFileFailsLeavesTheRestOpenAndIsTold)
{
    auto data = [](const char* btim, const char* fil, bool dataOffsets) {
        FCSFixture f;
        f.keywords = ListModeKeywords(2, 2, 16, "1,2");
        if (!dataOffsets) f.dataBegin = f.dataEnd = 0;
        f.keywords.push_back({"$DATE", "01-JAN-2020"});
        f.keywords.push_back({"$BTIM", btim});
        f.keywords.push_back({"$FIL", fil});
        f.data = std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8);
        return BytesOf(BuildFCS(f));
    };
    WriteFileBytes(folder.File("good.fcs"), data("10:00:00", "good.fcs", true));
    WriteFileBytes(folder.File("bad.fcs"), data("11:00:00", "bad.fcs", true));
    {
        FWorkspace source;
        for (const char* name : {"good.fcs", "bad.fcs"}) {
            FSSpec spec = folder.Spec(name);
            FSample* sample = nullptr;
            ASSERT_EQ(source.AddFile(spec, sample, nullptr), 1) << name;
        }
        FSSpec binary = folder.Spec("runs.qn");
        source.DoAESave(binary, '****');
        FSSpec xml = folder.Spec("runs.xml");
        source.SaveAsXML(xml, kDuplicateFileRefuse);
    }
    // Rewritten since without the offsets of its DATA.
    WriteFileBytes(folder.File("bad.fcs"), data("11:00:00", "bad.fcs", false));

    for (const char* name : {"runs.qn", "runs.xml"}) {
        SCOPED_TRACE(name);
        TheNotificationDouble().Reset();
        const size_t before = FWorkspace::OpenWorkspaces().size();
        fApp->OpenDocList({folder.File(name)}, false);
        ASSERT_EQ(FWorkspace::OpenWorkspaces().size(), before + 1);
        std::unique_ptr<FWorkspace> ws(FWorkspace::OpenWorkspaces().back());
        ASSERT_EQ(ws->GetSampleMgr()->SampleCount(), 2);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        // The person looks at both samples: their events are read.
        std::map<std::string, SInt16> loads;
        for (SInt16 i = 1; i <= 2; ++i) {
            FSample* sample = ws->GetSampleMgr()->GetSample(i);
            loads[FSSpecLeafName(sample->GetFSSpec())] = sample->Reload(true);
        }
        EXPECT_EQ(loads["good.fcs"], noErr);
        EXPECT_NE(loads["bad.fcs"], noErr);
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        const std::string notice = TheNotificationDouble().notices.front().message;
        EXPECT_NE(notice.find("does not seem to be an FCS file"), std::string::npos) << notice;
        EXPECT_NE(notice.find("File \"bad.fcs\": neither the HEADER nor the TEXT gives the DATA segment's offsets."),
                  std::string::npos)
            << notice;
    }
}

}  // namespace

namespace {

// The built workspace with a first-events gate beside the others, saved as
// XML text.
std::string BuiltXMLWithEventGate()
{
    FWorkspace source;
    Build(source);
    FSample* first = source.GetSampleMgr()->GetSample(1);
    FEventNumberGate* firstFive = first->GetGateMgr()->MakeEventGate();
    firstFive->SetGateBounds(0, 4);
    wstree::AddPopulation(first->GetNode(), first->GetNode(), "First five", firstFive);
    CommonHandleStream text;
    source.SaveAsXML(static_cast<SCommonStreamIO&>(text));
    const Bytes bytes = StreamBytes(text);
    return std::string(bytes.begin(), bytes.end());
}

// The text with the first what found after the anchors in turn replaced by
// with; empty when there is none.
std::string Replaced(std::string text, const std::vector<std::string>& anchors, const std::string& what,
                     const std::string& with)
{
    size_t at = 0;
    for (const std::string& anchor : anchors) {
        at = text.find(anchor, at);
        if (at == std::string::npos) return std::string();
    }
    at = text.find(what, at);
    if (at == std::string::npos) return std::string();
    return text.replace(at, what.size(), with);
}

// The text with count elements that begin with open and end with close,
// found after the anchors in turn, cut out; empty when there are fewer.
std::string Cut(std::string text, const std::vector<std::string>& anchors, const std::string& open,
                const std::string& close, int count)
{
    size_t at = 0;
    for (const std::string& anchor : anchors) {
        at = text.find(anchor, at);
        if (at == std::string::npos) return std::string();
    }
    for (int i = 0; i < count; ++i) {
        at = text.find(open, at);
        const size_t end = at == std::string::npos ? at : text.find(close, at);
        if (end == std::string::npos) return std::string();
        text.erase(at, end + close.size() - at);
    }
    return text;
}

// Line (from 1) of the first byte of what after anchor: one more than the
// CRs before it.
int LineOf(const std::string& text, const std::string& anchor, const std::string& what)
{
    const size_t at = text.find(what, text.find(anchor));
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\r'));
}

// Twenty events of two channels: FL1 = 20 + 40 i, FL2 = 1000 - 50 i. The
// rectangle "Mid" (FL1 channels 200 to 599) holds the ten from i = 5 on.
std::string StoredStatEvents(bool readable)
{
    FCSFixture f;
    f.keywords = ListModeKeywords(2, 20);
    f.keywords.push_back({"$FIL", "events.fcs"});
    if (!readable) f.dataBegin = f.dataEnd = 0;
    for (int i = 0; i < 20; ++i)
        for (int v : {20 + 40 * i, 1000 - 50 * i}) {
            f.data.push_back(char(v >> 8));
            f.data.push_back(char(v & 0xFF));
        }
    return BuildFCS(f);
}

// The value shown in the outline by every statistic of the tree, by its
// parent's name and its own.
std::map<std::string, std::string> ShownStatistics(FAnalysisNode* node, const std::string& parent = "")
{
    std::map<std::string, std::string> out;
    for (FAnalysisNode* c = node->Child(); c != nullptr; c = c->Next()) {
        SString name;
        c->GetName(name);
        if (c->GetType() == kStatisticNode) {
            SVColumn column{};
            column.columnType = 2;
            SString value;
            c->GetDisplayColumn(column, value);
            out[parent + "/" + Str(name)] = Str(value);
        }
        for (const auto& [key, value] : ShownStatistics(c, Str(name))) out[key] = value;
    }
    return out;
}

// The binary form with every statistic value as long as text replaced by it.
Bytes WithStoredValues(Bytes bytes, const SString& milestones, const std::string& text)
{
    const std::string log(milestones.Data(), size_t(milestones.Length()));
    const auto field = [&bytes](size_t at) {
        return size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    for (size_t line = 0; line < log.size(); line = log.find('\r', line) + 1) {
        const size_t end = log.find('\r', line);
        if (end == std::string::npos) break;
        if (log.substr(line, end - line).find("Stat node specifics.") == std::string::npos) continue;
        size_t at = size_t(std::stoul(log.substr(line)));
        at += 8;                                    // kind, percentile
        for (int skip = 0; skip < 2; ++skip) at += 4 + field(at);   // stain, parameter
        if (field(at) == text.size()) std::copy(text.begin(), text.end(), bytes.begin() + SInt32(at + 4));
    }
    return bytes;
}

}  // namespace

// Malformed XML and missing numbers found in damaged copies: each opens with
// one notice that names the file and the part left out or the line where
// the document goes wrong; a missing coordinate or bound is never read as 0,
// and a bound no event can have is never kept.
TEST_F(WorkspaceDamageSweepTest, MalformedXMLAndMissingNumbersAreToldNeverReadAsZero)
{
    const std::string whole = BuiltXMLWithEventGate();
    ASSERT_NE(whole.find("nodeName=\"First five\""), std::string::npos);
    const std::string lymph = "nodeName=\"Lymphocytes\"";
    const std::string axes = "xAxisName=\"FSC-H\" yAxisName=\"SSC-H\">";
    const std::string names = "<String>FL1-H</String>";
    const struct {
        const char* what;
        std::string damaged;
        std::vector<std::string> told;   // each in the notice
        std::vector<std::string> gone;   // populations of first.fcs left out
    } cases[] = {
        {"first bound -2^31", Replaced(whole, {"\"First five\""}, "firstEvent=\"0\"", "firstEvent=\"-2147483648\""),
         {"Population \"First five\" (first.fcs)"}, {"First five"}},
        {"last bound -2^31", Replaced(whole, {"\"First five\""}, "lastEvent=\"4\"", "lastEvent=\"-2147483648\""),
         {"Population \"First five\" (first.fcs)"}, {"First five"}},
        {"last bound missing", Replaced(whole, {"\"First five\""}, "lastEvent=", "lastEvenx="),
         {"Population \"First five\" (first.fcs)"}, {"First five"}},
        {"gate element missing", Cut(whole, {lymph}, "<PolygonGate", "</PolygonGate>", 1),
         {"Population \"Lymphocytes\" (first.fcs)"}, {"Lymphocytes", "Lymphocytes/CD4+"}},
        {"outline of one vertex", Cut(whole, {lymph, "<Polygon "}, "<Vertex", "/>", 3),
         {"Population \"Lymphocytes\" (first.fcs)"}, {"Lymphocytes", "Lymphocytes/CD4+"}},
        {"outline of no vertex", Cut(whole, {lymph, "<Polygon "}, "<Vertex", "/>", 4),
         {"Population \"Lymphocytes\" (first.fcs)"}, {"Lymphocytes", "Lymphocytes/CD4+"}},
        {"vertex y's name damaged", Replaced(whole, {lymph, "<Vertex"}, " y=\"", " q=\""),
         {"Population \"Lymphocytes\" (first.fcs)"}, {"Lymphocytes", "Lymphocytes/CD4+"}},
        {"vertex x's name damaged", Replaced(whole, {lymph}, "<Vertex x=\"", "<Vertex \x07=\""),
         {"Population \"Lymphocytes\" (first.fcs)"}, {"Lymphocytes", "Lymphocytes/CD4+"}},
        {"end tag of a parameter name damaged", Replaced(whole, {"nodeName=\"CD4+\""}, "FL1-H</String>", "FL1-H</Strin\x07>"),
         {"it is badly formed at line " + std::to_string(LineOf(whole, "nodeName=\"CD4+\"", names)) + ", in \"String\""},
         {}},
        // The axis names are swallowed by the value before them.
        {"quote lost before an outline's axis names",
         Replaced(whole, {lymph, "<Polygon "}, "lineArrow=\"None\" xAxisName", "lineArrow=\"None xAxisName"),
         {"it is badly formed at line " + std::to_string(LineOf(whole, lymph, axes)) + ", in \"Polygon\""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.damaged.empty()) << "no place to damage";
        ASSERT_NE(c.damaged, whole);
        const std::string path = folder.File("copy.xml");
        WriteFileBytes(path, Bytes(c.damaged.begin(), c.damaged.end()));
        TheNotificationDouble().Reset();
        TheWorkspaceQuestionsDouble().answers.Push(true, true);
        TheWorkspaceQuestionsDouble().answers.AllowUnused();
        const size_t before = FWorkspace::OpenWorkspaces().size();
        fApp->OpenDocList({path}, false);
        TheWorkspaceQuestionsDouble().Reset();
        ASSERT_EQ(FWorkspace::OpenWorkspaces().size(), before + 1) << "refused";
        std::unique_ptr<FWorkspace> ws(FWorkspace::OpenWorkspaces().back());
        ASSERT_EQ(ws->GetSampleMgr()->SampleCount(), 2);
        ASSERT_FALSE(TheNotificationDouble().notices.empty());
        const std::string notice = TheNotificationDouble().notices.front().message;
        EXPECT_NE(notice.find("incorrect construction"), std::string::npos) << notice;
        EXPECT_NE(notice.find("File \"copy.xml\""), std::string::npos) << notice;
        for (const std::string& part : c.told) EXPECT_NE(notice.find(part), std::string::npos) << notice;

        FSample* first = ws->GetSampleMgr()->GetSample(1);
        for (const char* population : {"Lymphocytes", "Lymphocytes/CD4+", "Odd", "First five"}) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), population) != c.gone.end();
            EXPECT_EQ(ws->FindPopulationByPath(first->GetSampleID(), SString(population)) == nullptr, gone)
                << population;
        }
        // What stays holds what was written: the kept event gate its bounds,
        // every kept outline its vertices, none of them at 0.
        if (auto* five = ws->FindPopulationByPath(first->GetSampleID(), SString("First five"))) {
            auto* gate = dynamic_cast<FEventNumberGate*>(five->GetReadGate() ? five->GetReadGate() : five->GetGate());
            ASSERT_NE(gate, nullptr);
            SInt32 from = -1, to = -1;
            gate->GetGateBounds(from, to);
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, 4);
        }
        if (auto* kept = ws->FindPopulationByPath(first->GetSampleID(), SString("Lymphocytes"))) {
            auto* gate = dynamic_cast<FPolygonGate*>(kept->GetReadGate() ? kept->GetReadGate() : kept->GetGate());
            ASSERT_NE(gate, nullptr);
            ASSERT_EQ(gate->GetPolygon()->GetNVertices(), 4);
            for (SInt32 i = 0; i < 4; ++i) {
                const FloatPoint p = gate->GetPolygon()->PointSet().GetScalePoint(i);
                EXPECT_TRUE(p.x != 0 && p.y != 0) << "vertex " << i;
            }
        }
    }
}

// Statistic values that no events give (not a number, infinite, huge,
// negative) in either form: the workspace opens whole and, once the sample's
// events load, shows what they give; when they cannot be read, a value that
// is no finite number shows as none and a finite one as it was saved.
TEST_F(WorkspaceDamageSweepTest, StoredStatisticsNoEventsGiveOpenWholeAndRight)
{
    WriteFileBytes(folder.File("events.fcs"), BytesOf(StoredStatEvents(true)));
    std::string xml;
    Bytes binary;
    SString milestones;
    std::map<std::string, std::string> saved;
    {
        FWorkspace source;
        FSSpec spec = folder.Spec("events.fcs");
        FSample* sample = nullptr;
        ASSERT_EQ(source.AddFile(spec, sample, nullptr), 1);
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        FSampleNode* root = sample->GetNode();
        FPopulationNode* mid = wstree::AddPopulation(
            root, root, "Mid",
            wstree::ShapeGate(sample->GetGateMgr(), "FL1", "FL2", {{0, 50}, {250, 50}, {250, 150}, {0, 150}}, false));
        for (FAnalysisNode* parent : {static_cast<FAnalysisNode*>(root), static_cast<FAnalysisNode*>(mid)}) {
            AddStat(source, parent, kStat_Count, "");
            AddStat(source, parent, kStat_ChannelMean, "FL1");
        }
        AddStat(source, mid, kStat_ChannelMedian, "FL1");
        root->ScheduleRecalculate(true);
        gTaskManager->DoTasks(false);
        saved = ShownStatistics(root);
        CommonHandleStream stream;
        stream.EnableMilestoneLogging();
        source.WriteWorkspaceFile(stream, false);
        binary = StreamBytes(stream);
        milestones = stream.GetMilestones();
        CommonHandleStream text;
        source.SaveAsXML(static_cast<SCommonStreamIO&>(text));
        xml = Text(StreamBytes(text));
    }
    ASSERT_EQ(saved.size(), 5u);
    // What the events give, worked out from them: the counts, the mean
    // channel 400 of both, and the median of "Mid" between its middle two
    // events' channels 380 and 420.
    const auto truth = [](const std::string& path) {
        const bool mid = path.rfind("Mid/", 0) == 0;
        if (path.find("Count") != std::string::npos) return std::pair{mid ? 10.0 : 20.0, mid ? 10.0 : 20.0};
        if (path.find("Median") != std::string::npos) return std::pair{380.0, 421.0};
        return std::pair{399.5, 400.5};
    };

    struct Case {
        const char* form;
        const char* value;
        bool finite;
    };
    const Case cases[] = {
        {"xml", "NaN", false},
        {"xml", "-inf", false},
        {"xml", "1e999", false},
        {"xml", "1e308", true},
        {"xml", "-2147483648", true},
        {"xml", "99999999999999999999", true},
        {"xml", "-1", true},
        {"binary", "nan", false},
        {"binary", "inf", false},
        {"binary", "1e9", true},
        {"binary", "-1", true},
    };
    for (bool readable : {true, false}) {
        WriteFileBytes(folder.File("events.fcs"), BytesOf(StoredStatEvents(readable)));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.form) + " " + c.value + (readable ? " readable" : " unreadable"));
            const bool isXML = std::string(c.form) == "xml";
            const std::string name = isXML ? "stored.xml" : "stored.wsp";
            WriteFileBytes(folder.File(name.c_str()),
                           isXML ? BytesOf(std::regex_replace(xml, std::regex(R"re(statValue="[^"]*")re"),
                                                              "statValue=\"" + std::string(c.value) + "\""))
                                 : WithStoredValues(binary, milestones, c.value));
            TheNotificationDouble().Reset();
            TheWorkspaceQuestionsDouble().answers.Push(true, true);
            const size_t before = FWorkspace::OpenWorkspaces().size();
            fApp->OpenDocList({folder.File(name.c_str())}, false);
            TheWorkspaceQuestionsDouble().Reset();
            ASSERT_EQ(FWorkspace::OpenWorkspaces().size(), before + 1);
            std::unique_ptr<FWorkspace> ws(FWorkspace::OpenWorkspaces().back());
            // Bytes patched into a binary file no longer match its checksum:
            // that alone is told.
            const auto& notices = TheNotificationDouble().notices;
            if (isXML) {
                EXPECT_TRUE(notices.empty());
            } else {
                ASSERT_EQ(notices.size(), 1u);
                EXPECT_NE(notices[0].message.find("no longer match the checksum"), std::string::npos)
                    << notices[0].message;
            }
            FSample* sample = ws->GetSampleMgr()->GetSample(1);
            ASSERT_NE(sample, nullptr);
            EXPECT_EQ(sample->Reload(true) == noErr, readable);
            gTaskManager->DoTasks(false);
            const std::map<std::string, std::string> shown = ShownStatistics(sample->GetNode());
            ASSERT_EQ(shown.size(), saved.size());
            for (const auto& [path, text] : shown) {
                SCOPED_TRACE(path);
                if (readable) {
                    const auto [low, high] = truth(path);
                    const double value = text.empty() ? -1 : std::strtod(text.c_str(), nullptr);
                    EXPECT_TRUE(value >= low && value <= high) << text;
                    continue;
                }
                // The binary form's values of another length were left as saved.
                const bool replaced = isXML || saved.at(path).size() == std::strlen(c.value);
                EXPECT_EQ(text, !replaced ? saved.at(path) : c.finite ? c.value : "");
            }
        }
    }
}

// Names are Mac Roman text, every byte a character (a file's "CELLQuest" with
// its trade mark sign is one byte the UTF-8 reading of which is broken):
// population and parameter names come back byte for byte in both forms.
// A name longer than the outline and the binary record hold (255) comes
// only from damage: it is cut to 255 and the notice says which.
TEST_F(WorkspaceDamageSweepTest, NamesComeBackByteForByteAndOverlongOnesAreCutWithANotice)
{
    const std::string whole = BuiltXMLWithEventGate();
    const std::string odd[] = {"\xC3\x28", "\xF8\x88\x80\x80\x80", "\xED\xA0\x80", "\x80", "\xFF\xFE", "\xC0\xAF",
                               "CELLQuest\xAA"};
    for (const std::string& bytes : odd) {
        std::string hex;
        for (unsigned char b : bytes) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15], hex += ' ';
        SCOPED_TRACE(hex);
        std::string text = Replaced(whole, {"nodeName=\"First five\""}, "First five", "Five " + bytes);
        text = Replaced(text, {"nodeName=\"CD4+\"", "<PolyRect"}, "xAxisName=\"FL1-H\"",
                        "xAxisName=\"FL1-H" + bytes + "\"");
        ASSERT_FALSE(text.empty());
        const std::string path = folder.File("odd.xml");
        WriteFileBytes(path, Bytes(text.begin(), text.end()));
        TheNotificationDouble().Reset();
        fApp->OpenDocList({path}, false);
        std::unique_ptr<FWorkspace> ws(FWorkspace::OpenWorkspaces().back());
        // Odd bytes are no damage; the one word is that the sample has no
        // parameter of the gate's new name, which it gives byte for byte.
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_EQ(TheNotificationDouble().notices.front().message,
                  "Qyntel opened the workspace \"odd.xml\".\rThese analyses stay but name a parameter that is not "
                  "there:\rPopulation \"CD4+\" whose gate names the parameter \"FL1-H" + bytes +
                      "\", which its sample does not have: it is not computed (first.fcs/Lymphocytes).");
        FSample* first = ws->GetSampleMgr()->GetSample(1);
        EXPECT_NE(ws->FindPopulationByPath(first->GetSampleID(), SString(("Five " + bytes).c_str())), nullptr);
        auto* cd4 = ws->FindPopulationByPath(first->GetSampleID(), SString("Lymphocytes/CD4+"));
        ASSERT_NE(cd4, nullptr);
        SStringArray parameters;
        (cd4->GetReadGate() ? cd4->GetReadGate() : cd4->GetGate())->GetParmNames(parameters);
        ASSERT_GE(parameters.GetCount(), 1);
        EXPECT_EQ(Str(*parameters[0]), "FL1-H" + bytes);
        // The binary form keeps the same bytes.
        CommonHandleStream binary;
        ws->WriteWorkspaceFile(binary, false);
        const Bytes written = StreamBytes(binary);
        EXPECT_NE(std::string(written.begin(), written.end()).find("Five " + bytes), std::string::npos);
    }

    const struct {
        size_t length;
        bool cut;
    } lengths[] = {{255, false}, {256, true}, {16u << 20, true}};
    for (const auto& l : lengths) {
        SCOPED_TRACE(l.length);
        std::string name(l.length, 'A');
        name[0] = 'L';
        const std::string text = Replaced(whole, {"nodeName=\"First five\""}, "First five", name);
        const std::string path = folder.File("long.xml");
        WriteFileBytes(path, Bytes(text.begin(), text.end()));
        TheNotificationDouble().Reset();
        fApp->OpenDocList({path}, false);
        std::unique_ptr<FWorkspace> ws(FWorkspace::OpenWorkspaces().back());
        FSample* first = ws->GetSampleMgr()->GetSample(1);
        FPopulationNode* kept = ws->FindPopulationByPath(first->GetSampleID(), SString(name.substr(0, 255).c_str()));
        ASSERT_NE(kept, nullptr);
        SString shown;
        kept->GetName(shown);
        EXPECT_EQ(shown.Length(), 255);
        if (!l.cut) {
            EXPECT_TRUE(TheNotificationDouble().notices.empty()) << TheNotificationDouble().notices.front().message;
            continue;
        }
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        const std::string notice = TheNotificationDouble().notices.front().message;
        EXPECT_NE(notice.find("File \"long.xml\""), std::string::npos) << notice;
        EXPECT_NE(notice.find("Population \"" + name.substr(0, 32) + "\xC9\": its name's characters past the 255th (of " +
                              std::to_string(l.length) + ") (first.fcs)"),
                  std::string::npos)
            << notice.substr(0, 400);
    }
}

namespace {

// Every population a damaged read names reaches the person: a notice past
// the message field's 255 characters goes whole to the long-text dialog, in
// both forms; an ordinary one stays in the message field.
TEST_F(WorkspaceDamageSweepTest, ReadNoticesNamingManyPopulationsAreShownWhole)
{
    const std::string whole = BuiltXMLWithEventGate();
    // The CD4+ gate of each sample names a parameter the samples do not have.
    std::string text = whole;
    size_t changed = 0;
    for (size_t at = text.find("xAxisName=\"FL1-H\""); at != std::string::npos;
         at = text.find("xAxisName=\"FL1-H\"", at + 1), ++changed)
        text.replace(at, 17, "xAxisName=\"FL1-Q\"");
    ASSERT_GE(changed, 2u);
    std::string oneGate = Replaced(whole, {"nodeName=\"CD4+\"", "<PolyRect"}, "xAxisName=\"FL1-H\"",
                                   "xAxisName=\"FL1-Q\"");
    ASSERT_FALSE(oneGate.empty());

    const std::vector<std::string> both = {"(first.fcs/Lymphocytes)", "(second.fcs/Lymphocytes)"};
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        bool viaBinary;   // the opened workspace saved in the binary form and that opened
        std::vector<std::string> named;
        bool whole;       // in the long-text dialog
    };
    const Case cases[] = {
        {"XML, two gates", "many.xml", text, false, both, true},
        {"binary, two gates", "many.xml", text, true, both, true},
        {"XML, one gate", "one.xml", oneGate, false, {"(first.fcs/Lymphocytes)"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder.File(c.name.c_str());
        WriteFileBytes(path, Bytes(c.bytes.begin(), c.bytes.end()));
        TheNotificationDouble().Reset();
        fApp->OpenDocList({path}, false);
        ASSERT_FALSE(FWorkspace::OpenWorkspaces().empty());
        if (c.viaBinary) {
            std::unique_ptr<FWorkspace> ws(FWorkspace::OpenWorkspaces().back());
            CommonHandleStream binary;
            ws->WriteWorkspaceFile(binary, false);
            path = folder.File("many.qn");
            WriteFileBytes(path, StreamBytes(binary));
            ws.reset();
            TheNotificationDouble().Reset();
            fApp->OpenDocList({path}, false);
        }
        std::unique_ptr<FWorkspace> ws(FWorkspace::OpenWorkspaces().back());
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        const std::string& notice = TheNotificationDouble().notices.front().message;
        for (const std::string& n : c.named) EXPECT_NE(notice.find(n), std::string::npos) << notice;
        EXPECT_NE(notice.find(c.viaBinary ? "many.qn" : c.name), std::string::npos) << notice;
        if (c.whole) {
            EXPECT_GT(notice.size(), 255u);
            ASSERT_EQ(TheNotificationDouble().longNotices.size(), 1u);
            EXPECT_EQ(TheNotificationDouble().longNotices.front(), notice);
        } else {
            EXPECT_LE(notice.size(), 255u);
            EXPECT_TRUE(TheNotificationDouble().longNotices.empty());
        }
    }
}

}  // namespace

namespace {

// The population of the named path below the first sample, or null.
FPopulationNode* FirstSamplePopulation(FWorkspace& ws, const char* path)
{
    FSample* sample = ws.GetSampleMgr()->SampleCount() > 0 ? ws.GetSampleMgr()->GetSample(1) : nullptr;
    return sample != nullptr ? ws.FindPopulationByPath(sample->GetSampleID(), SString(path)) : nullptr;
}

// What a sample's record holds about its events and its data file, damaged
// in a real workspace: a stored event count that is not the file's, and no
// place of the data file at all. The file's own count is what is read and
// gated, a count that disagrees is told once naming the sample, the file
// and both counts; a sample with no place of its file fails to load as a
// missing file does, told once, its stored values kept. Never a crash or
// a failed internal check.
TEST_F(WorkspaceDamageSweepTest, StoredSampleRecordsThatLieAboutTheirDataAreTold)
{
    const std::string dataDir = RealDataDir();
    if (dataDir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    const char* const kFile = "3FITC_4PE_004.fcs";
    const char* const kPaths[] = {"Lymphocytes", "Lymphocytes/CD4+"};
    std::string xml;
    Bytes binary;
    SString milestones;
    std::map<std::string, SInt32> truth;
    SInt32 fileEvents = 0;
    std::string shownAs;   // the sample's name as the outline shows it
    {
        FWorkspace source;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + kFile, &spec), noErr);
        FSample* sample = nullptr;
        ASSERT_EQ(source.AddFile(spec, sample, nullptr), 1);
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        const auto [lymph, cd4] = wstree::AddLymphAndCD4(sample->GetNode(), sample->GetGateMgr());
        for (FPopulationNode* p : {lymph, cd4}) AddStat(source, p, kStat_Count, "");
        ASSERT_EQ(sample->Reload(true), noErr);
        sample->GetNode()->ScheduleRecalculate(true);
        gTaskManager->DoTasks(false);
        SString tot;
        ASSERT_TRUE(sample->GetKeywordValue(SString("$TOT"), tot, true));
        fileEvents = SInt32(std::strtol(Str(tot).c_str(), nullptr, 10));
        ASSERT_EQ(sample->GetNRows(), fileEvents);
        SString descriptor;
        sample->GetDescriptor(descriptor);
        shownAs = Str(descriptor);
        for (const char* path : kPaths) truth[path] = FirstSamplePopulation(source, path)->Count(false);
        ASSERT_GT(truth["Lymphocytes"], 1000);
        CommonHandleStream text;
        source.SaveAsXML(static_cast<SCommonStreamIO&>(text));
        xml = Text(StreamBytes(text));
        CommonHandleStream stream;
        stream.EnableMilestoneLogging();
        source.WriteWorkspaceFile(stream, false);
        binary = StreamBytes(stream);
        milestones = stream.GetMilestones();
    }
    const std::string count = "eventCount=\"" + std::to_string(fileEvents) + "\"";
    ASSERT_NE(xml.find(count), std::string::npos);
    // The binary record's count follows the FCS version that opens it.
    const std::string log = Str(milestones);
    const size_t mark = log.find("\tSample: ");
    ASSERT_NE(mark, std::string::npos);
    const size_t record = size_t(std::stoul(log.substr(log.rfind('\r', mark) + 1)));
    auto binaryWithCount = [&](UInt32 n) {
        Bytes b = binary;
        EXPECT_EQ(UInt32(b[record + 4]) << 24 | UInt32(b[record + 5]) << 16 | UInt32(b[record + 6]) << 8 | b[record + 7],
                  UInt32(fileEvents));
        wsdamage::Overwrite32(b, record + 4, n);
        return b;
    };

    const std::string sampleName = "sample \"" + shownAs + "\"";
    const std::string fileName = "data file \"" + std::string(kFile) + "\"";
    const std::string holds = "holds " + std::to_string(fileEvents) + " ($TOT)";
    struct Case {
        std::string what;
        std::string name;   // the file opened
        Bytes bytes;
        bool loads;         // else the load fails as for a missing file
        std::vector<std::string> told;   // each in the one notice about the sample
    };
    auto withCount = [&](const std::string& value) {
        std::string text = xml;
        text.replace(text.find(count), count.size(), "eventCount=\"" + value + "\"");
        return Bytes(text.begin(), text.end());
    };
    const size_t dataSet = xml.find("<DataSet");
    const size_t dataSetEnd = xml.find("</DataSet>", dataSet);
    ASSERT_NE(dataSetEnd, std::string::npos);
    const std::string aliasSize = std::regex_replace(xml, std::regex("aliasSize=\"[0-9]+\""), "aliasSize=\"-2147483648\"");
    ASSERT_NE(aliasSize, xml);

    std::vector<Case> cases;
    for (const std::string& value : {std::to_string(fileEvents + 1), std::string("200000"), std::string("100")})
        cases.push_back({"XML count " + value, "count.xml", withCount(value), true,
                         {sampleName + " " + value + " events", fileName, holds}});
    for (const char* value : {"nan", "inf", "-2147483648", "0x7fffffff", "1e308", ""})
        cases.push_back({std::string("XML count '") + value + "'", "count.xml", withCount(value), true,
                         {sampleName + " no readable number of events", fileName, holds}});
    for (const UInt32 value : {UInt32(fileEvents + 1), 200000u, 100u})
        cases.push_back({"binary count " + std::to_string(value), "count.wsp", binaryWithCount(value), true,
                         {sampleName + " " + std::to_string(value) + " events", fileName, holds}});
    const std::string noPlace = "Qyntel can't find the data file of " + sampleName + ": the workspace keeps no place for it.";
    {
        std::string text = xml;
        text.erase(dataSet, dataSetEnd + std::strlen("</DataSet>") - dataSet);
        cases.push_back({"XML without its DataSet", "place.xml", Bytes(text.begin(), text.end()), false, {noPlace}});
    }
    {
        // As a file path sample's is written: no alias, and no path read back.
        std::string text = xml;
        text.replace(dataSet, dataSetEnd + std::strlen("</DataSet>") - dataSet, "<DataSet locationType=\"FilePath\" />");
        cases.push_back({"XML DataSet of a file path", "place.xml", Bytes(text.begin(), text.end()), false, {noPlace}});
    }
    cases.push_back({"XML alias of size -2^31", "place.xml", Bytes(aliasSize.begin(), aliasSize.end()), false, {noPlace}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        WriteFileBytes(folder.File(c.name.c_str()), c.bytes);
        TheNotificationDouble().Reset();
        TheFailedCheckDouble().reports.clear();
        TheWorkspaceQuestionsDouble().answers.Push(true, true);
        TheWorkspaceQuestionsDouble().answers.AllowUnused();
        const size_t before = FWorkspace::OpenWorkspaces().size();
        fApp->OpenDocList({folder.File(c.name.c_str())}, false);
        TheWorkspaceQuestionsDouble().Reset();
        ASSERT_EQ(FWorkspace::OpenWorkspaces().size(), before + 1) << "refused";
        std::unique_ptr<FWorkspace> ws(FWorkspace::OpenWorkspaces().back());
        FSample* sample = ws->GetSampleMgr()->GetSample(1);
        ASSERT_NE(sample, nullptr);
        // The person looks at the populations, then has them counted again
        // from the events: the events are wanted more than once.
        EXPECT_EQ(sample->Reload(true), c.loads ? SInt16(noErr) : SInt16(fnfErr));
        sample->GetNode()->ScheduleRecalculate(true);
        gTaskManager->DoTasks(false);
        if (c.loads)
            for (const char* path : kPaths)
                if (FPopulationNode* p = FirstSamplePopulation(*ws, path)) p->InvalidateData(false);
        sample->GetNode()->ScheduleRecalculate(true);
        gTaskManager->DoTasks(false);
        EXPECT_EQ(sample->Reload(true), c.loads ? SInt16(noErr) : SInt16(fnfErr));
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "failed check " << r.expression << " at " << r.file << ":" << r.line;

        // Loaded, the file's events are gated; not, the stored counts stay.
        if (c.loads) {
            EXPECT_EQ(sample->GetNRows(), fileEvents);
        }
        for (const char* path : kPaths) {
            FPopulationNode* p = FirstSamplePopulation(*ws, path);
            ASSERT_NE(p, nullptr) << path;
            EXPECT_EQ(p->Count(false), truth[path]) << path;
        }
        std::vector<std::string> aboutSample;
        for (const RecordedNotice& n : TheNotificationDouble().notices)
            if (n.message.find(sampleName) != std::string::npos) aboutSample.push_back(n.message);
        std::string all;
        for (const RecordedNotice& n : TheNotificationDouble().notices) all += n.message + "\n";
        ASSERT_EQ(aboutSample.size(), 1u) << all;
        // The binary copy's changed bytes no longer match its checksum:
        // that alone is told besides.
        EXPECT_EQ(TheNotificationDouble().notices.size(), c.name == "count.wsp" ? 2u : 1u) << all;
        for (const std::string& part : c.told) EXPECT_NE(aboutSample[0].find(part), std::string::npos) << aboutSample[0];
    }
}

}  // namespace
