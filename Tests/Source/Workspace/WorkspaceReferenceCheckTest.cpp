// What a stored analysis refers to, checked when a workspace is opened the
// way a person opens one: a small full workspace is changed in memory the
// way one flipped bit changes its file (an operand, a name, a kind, a
// vertex, a graph type), saved in both forms and opened through the
// application. An analysis that refers to nothing is left out and named in
// one notice; every workspace that opens saves in both forms and reopens.
#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Workspace/WorkspaceDamageBuilders.h"
#include "Tests/Source/Workspace/WorkspaceOpenFixture.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace wsdamage;

FSampleNode* SampleRoot(FWorkspace& ws, const char* name)
{
    for (SInt32 i = 1; i <= ws.GetSampleMgr()->SampleCount(); ++i) {
        FSample* sample = ws.GetSampleMgr()->GetSample(i);
        if (sample == nullptr || sample->GetNode() == nullptr) continue;
        SString own;
        sample->GetNode()->GetName(own);
        if (own.IsEqual(SString(name))) return sample->GetNode();
    }
    return nullptr;
}

FAnalysisNode* At(FWorkspace& ws, const char* sample, const char* path)
{
    FSampleNode* root = SampleRoot(ws, sample);
    FAnalysisNode* found = nullptr;
    if (root == nullptr || !root->HasPopulation(SString(path), found)) return nullptr;
    return found;
}

FPopulationNode* Population(FWorkspace& ws, const char* sample, const char* path)
{
    FAnalysisNode* node = At(ws, sample, path);
    return node != nullptr ? node->AsPopulationNode() : nullptr;
}

FBooleanGate* BooleanOf(FWorkspace& ws, const char* sample, const char* path)
{
    FPopulationNode* population = Population(ws, sample, path);
    return population != nullptr ? dynamic_cast<FBooleanGate*>(population->GetGate()) : nullptr;
}

// A Boolean population under parent, over paths.
void AddBoolean(FWorkspace& ws, const char* sample, const char* parentPath, const char* name,
                const char* specification, std::vector<const char*> paths)
{
    FSampleNode* root = SampleRoot(ws, sample);
    FAnalysisNode* parent = parentPath[0] == 0 ? root : At(ws, sample, parentPath);
    ASSERT_NE(parent, nullptr);
    FBooleanGate* gate = root->GetSample()->GetGateMgr()->MakeBooleanGate();
    SStringArray operands;
    for (const char* p : paths) operands.InsertItemAt(operands.GetCount(), SString(p));
    gate->SetPaths(operands);
    gate->SetSpecification(SString(specification));
    wstree::AddPopulation(root, parent, name, gate);
}

void AddStatistic(FWorkspace& ws, const char* sample, const char* path, EStatType kind, const char* parameter)
{
    FAnalysisNode* parent = At(ws, sample, path);
    ASSERT_NE(parent, nullptr);
    const char* name = kind <= kLastStatType ? kQyntelStatisticStrings[kind] : "Odd kind";
    parent->InsertChild(new FStatNode(SString(name), parent->GetIndent() + 1, kind, SString(parameter), SString(), 0,
                                      &ws),
                        false);
}

bool HasStatistic(FAnalysisNode* parent, EStatType kind)
{
    for (FAnalysisNode* c = parent != nullptr ? parent->Child() : nullptr; c != nullptr; c = c->Next()) {
        auto* statistic = dynamic_cast<FStatNode*>(c);
        if (statistic == nullptr) continue;
        EStatType own{};
        SInt32 percentile = 0;
        SString parameter, stain;
        statistic->GetInfo(own, percentile, parameter, stain);
        if (own == kind) return true;
    }
    return false;
}

class WorkspaceReferenceCheckTest : public WorkspaceOpenTest {
protected:

    // The built workspace, changed, in both forms.
    struct Saved {
        Bytes binary, xml;
    };
    static Saved Save(const std::function<void(FWorkspace&)>& change, bool withXML)
    {
        Saved out;
        FWorkspace source;
        Build(source);
        if (change) change(source);
        CommonHandleStream stream;
        source.WriteWorkspaceFile(stream, false);
        out.binary = StreamBytes(stream);
        if (withXML) {
            CommonHandleStream text;
            source.SaveAsXML(static_cast<SCommonStreamIO&>(text));
            out.xml = StreamBytes(text);
        }
        return out;
    }

    // Opens the file through the application: the workspace (the test's),
    // or null when refused. Failed checks fail the test.
    std::unique_ptr<FWorkspace> Open(const std::string& path)
    {
        TheNotificationDouble().Reset();
        TheFailedCheckDouble().reports.clear();
        TheWorkspaceQuestionsDouble().answers.Push(true, true);   // "Open", "Try Reading"
        const size_t before = FWorkspace::OpenWorkspaces().size();
        fApp->OpenDocList({path}, false);
        TheWorkspaceQuestionsDouble().Reset();
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "failed check " << r.expression << " at " << r.file << ":" << r.line;
        if (FWorkspace::OpenWorkspaces().size() == before) return nullptr;
        return std::unique_ptr<FWorkspace>(FWorkspace::OpenWorkspaces().back());
    }

    std::unique_ptr<FWorkspace> OpenBytes(const char* name, const Bytes& bytes)
    {
        WriteFileBytes(folder.File(name), bytes);
        return Open(folder.File(name));
    }

    static std::vector<std::string> Notices()
    {
        std::vector<std::string> out;
        for (const auto& n : TheNotificationDouble().notices) out.push_back(n.message);
        return out;
    }

    // Saves the open workspace as XML and as binary, then opens both: each
    // opens whole, without a notice.
    // Closes the workspace (the binary file becomes its own). toldAgain: a
    // reference kept that names nothing is told again at each opening.
    void SavesInBothFormsAndReopens(std::unique_ptr<FWorkspace> ws, const std::string& stem,
                                    const std::string& toldAgain = std::string())
    {
        TheFailedCheckDouble().reports.clear();
        TheNotificationDouble().Reset();
        const std::string xml = stem + ".xml", binary = stem + ".wsp";
        std::remove(folder.File(xml.c_str()).c_str());
        std::remove(folder.File(binary.c_str()).c_str());
        FSSpec xmlSpec = folder.Spec(xml.c_str());
        ws->SaveAsXML(xmlSpec, kDuplicateFileRefuse);
        FSSpec binarySpec = folder.Spec(binary.c_str());
        ws->DoAESave(binarySpec, '****');
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "saving: failed check " << r.expression << " at " << r.file << ":" << r.line;
        EXPECT_TRUE(Notices().empty()) << "saving: " << Notices().front();
        const SInt32 samples = ws->GetSampleMgr()->SampleCount();
        ws.reset();
        for (const std::string& name : {xml, binary}) {
            SCOPED_TRACE("reopened " + name);
            std::unique_ptr<FWorkspace> again = Open(folder.File(name.c_str()));
            ASSERT_NE(again, nullptr) << (Notices().empty() ? "" : Notices().front());
            EXPECT_EQ(again->GetSampleMgr()->SampleCount(), samples);
            if (toldAgain.empty()) {
                EXPECT_TRUE(Notices().empty()) << Notices().front();
            } else {
                ASSERT_EQ(Notices().size(), 1u);
                EXPECT_NE(Notices().front().find(toldAgain), std::string::npos) << Notices().front();
            }
        }
    }

    ScratchFolder folder;
};

// Each change is what a flipped bit or two does to the file. What no saved
// file holds goes, with whatever hangs below it; what refers to a
// population that is not there (a person can leave that behind too) stays
// and is told. One notice names the file and each; the other sample's
// identical analysis is untouched. Both then save and reopen.
TEST_F(WorkspaceReferenceCheckTest, BrokenReferencesAreLeftOutOrToldInOneNotice)
{
    const std::string kNoOperand = "whose Boolean gate names a population that does not exist: it includes no events";
    const std::string kStay = "These analyses stay but refer to a population that is not there:\r";
    struct Case {
        const char* what;
        std::function<void(FWorkspace&)> change;
        bool inXML;                               // the XML form can hold the change
        std::vector<const char*> gone;            // paths in first.fcs
        std::vector<const char*> kept;            // paths in first.fcs
        std::vector<std::string> named;           // in the notice
        std::string toldAgain;                    // after saving, at each opening
    };
    const Case cases[] = {
        {"operand beyond the paths",
         [](FWorkspace& ws) { BooleanOf(ws, "first.fcs", "Odd")->SetSpecification(SString("G8 & !G1")); },
         true, {"Odd"}, {"Lymphocytes/CD4+"}, {"Population \"Odd\" whose Boolean expression is damaged (first.fcs)"}, ""},
        {"fewer operands than paths",
         [](FWorkspace& ws) { BooleanOf(ws, "first.fcs", "Odd")->SetSpecification(SString("G0")); },
         true, {"Odd"}, {"Lymphocytes"}, {"Population \"Odd\" whose Boolean expression is damaged"}, ""},
        {"one operand twice",
         [](FWorkspace& ws) { BooleanOf(ws, "first.fcs", "Odd")->SetSpecification(SString("G0 & !G0")); },
         true, {"Odd"}, {"Lymphocytes"}, {"Population \"Odd\" whose Boolean expression is damaged"}, ""},
        {"an operator no Boolean expression has",
         [](FWorkspace& ws) { BooleanOf(ws, "first.fcs", "Odd")->SetSpecification(SString("G0 < G1")); },
         true, {"Odd"}, {"Lymphocytes"}, {"Population \"Odd\" whose Boolean expression is damaged"}, ""},
        {"an operand path naming nothing",
         [](FWorkspace& ws) {
             SStringArray paths;
             paths.InsertItemAt(0, SString("Lymphocytes/CD5+"));
             paths.InsertItemAt(1, SString("Lymphocytes"));
             BooleanOf(ws, "first.fcs", "Odd")->SetPaths(paths);
         },
         true, {}, {"Odd", "Lymphocytes/CD4+"}, {kStay + "Population \"Odd\" " + kNoOperand + " (first.fcs)."},
         "Population \"Odd\" whose"},
        {"the operand population renamed",
         [](FWorkspace& ws) {
             // The bare rename: nothing that refers to it follows.
             Population(ws, "first.fcs", "Lymphocytes/CD4+")->TwistListNode::SetName(SString("Cd4+!"));
         },
         true, {}, {"Odd", "Lymphocytes/Cd4+!"}, {kStay + "Population \"Odd\" " + kNoOperand}, "Population \"Odd\" whose"},
        {"an operand of an operand",
         [](FWorkspace& ws) {
             AddBoolean(ws, "first.fcs", "", "Not odd", "!G0", {"Odd"});
             BooleanOf(ws, "first.fcs", "Odd")->SetSpecification(SString("G8 & !G1"));
         },
         true, {"Odd"}, {"Not odd", "Lymphocytes/CD4+"},
         {"Population \"Odd\" whose Boolean expression is damaged (first.fcs).\r" + kStay + "Population \"Not odd\" " + kNoOperand},
         "Population \"Not odd\" whose"},
        {"a frequency of an ancestor that is not there",
         [](FWorkspace& ws) { AddStatistic(ws, "first.fcs", "Lymphocytes/CD4+", kStat_FreqOf, "Lymphocytez"); },
         true, {}, {"Lymphocytes/CD4+", "Odd"},
         {kStay + "Statistic \"Freq. of Lymphocytez\" of an ancestor that does not exist: it has no value "
                  "(first.fcs/Lymphocytes/CD4+)."},
         "Statistic \"Freq. of Lymphocytez\" of"},
        {"a gate tethered to a sibling that is not there",
         [](FWorkspace& ws) {
             Population(ws, "first.fcs", "Lymphocytes/CD4+")->GetGate()->SetTethering(SString("CD8+\tFL1-H\t5\tFL2-H\t3"));
         },
         true, {}, {"Lymphocytes/CD4+", "Odd"},
         {kStay + "Population \"CD4+\" whose gate is tethered to a population that does not exist: it stays where "
                  "it is (first.fcs/Lymphocytes)."},
         "Population \"CD4+\" whose"},
        {"a statistic of no kind there is",
         [](FWorkspace& ws) { AddStatistic(ws, "first.fcs", "Lymphocytes", EStatType(kLastStatType + 19), "FL1-H"); },
         false, {}, {"Lymphocytes", "Odd"}, {"Statistic \"", "of no known kind (first.fcs/Lymphocytes)"}, ""},
        {"a gate vertex no one can draw",
         [](FWorkspace& ws) {
             auto* gate = dynamic_cast<FPolygonGate*>(Population(ws, "first.fcs", "Lymphocytes")->GetGate());
             ObPolygon* outline = gate->GetPolygon();
             FloatPoint p = outline->GetScalePoint(1);
             p.y = 8.26e-39f;
             outline->SetScalePoint(1, p);
         },
         true, {"Lymphocytes"}, {"Odd"}, {"Population \"Lymphocytes\" (first.fcs).\r" + kStay + "Population \"Odd\" " + kNoOperand},
         "Population \"Odd\" whose"},
        {"a group member that is no sample",
         [](FWorkspace& ws) {
             SampleIDT stranger = ws.GetSampleMgr()->GetSample(2)->GetSampleID();
             stranger.sampleID += 40;
             ws.GetGroupMgr()->GetGroup(1)->Add(stranger);
         },
         true, {}, {"Odd"}, {"A member of the group \"Runs\" that is no sample of the workspace (number 42)"}, ""},
    };
    for (const Case& c : cases) {
        const Saved saved = Save(c.change, c.inXML);
        std::vector<std::pair<std::string, const Bytes*>> forms = {{"damaged.wsp", &saved.binary}};
        if (c.inXML) forms.push_back({"damaged.xml", &saved.xml});
        for (const auto& [name, bytes] : forms) {
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            std::unique_ptr<FWorkspace> ws = OpenBytes(name.c_str(), *bytes);
            ASSERT_NE(ws, nullptr);
            ASSERT_EQ(Notices().size(), 1u);
            const std::string notice = Notices().front();
            EXPECT_NE(notice.find("\"" + name + "\""), std::string::npos) << notice;
            for (const std::string& part : c.named) EXPECT_NE(notice.find(part), std::string::npos) << notice;
            // Kept alone, in either form, it is no damage of construction.
            if (c.gone.empty() && !c.toldAgain.empty()) {
                EXPECT_EQ(notice.rfind("Qyntel opened the workspace \"" + name + "\".\rThese analyses stay", 0), 0u)
                    << notice;
            }
            for (const char* path : c.gone) EXPECT_EQ(At(*ws, "first.fcs", path), nullptr) << path;
            for (const char* path : c.kept) EXPECT_NE(At(*ws, "first.fcs", path), nullptr) << path;
            // The other sample's analysis is whole.
            ASSERT_NE(BooleanOf(*ws, "second.fcs", "Odd"), nullptr);
            EXPECT_NE(At(*ws, "second.fcs", "Lymphocytes/CD4+"), nullptr);
            EXPECT_FALSE(HasStatistic(At(*ws, "first.fcs", "Lymphocytes"), EStatType(kLastStatType + 19)));
            SavesInBothFormsAndReopens(std::move(ws), "saved", c.toldAgain);
        }
    }
}

// Damaged analyses go before any reference is judged: a Boolean gate
// whose operand comes later in the tree and is left out is told all the
// same, and damage below damage goes with it, named once. Several damaged
// nodes of one tree all go, each named.
TEST_F(WorkspaceReferenceCheckTest, DamageGoesBeforeReferencesAreJudged)
{
    const std::string kNoOperand = "whose Boolean gate names a population that does not exist: it includes no events";
    const std::string kStay = "These analyses stay but refer to a population that is not there:\r";
    const std::string kDamaged = "whose Boolean expression is damaged";
    auto operands = [](FWorkspace& ws, const char* path, std::vector<const char*> names) {
        SStringArray paths;
        for (const char* name : names) paths.InsertItemAt(paths.GetCount(), SString(name));
        BooleanOf(ws, "first.fcs", path)->SetPaths(paths);
    };
    struct Case {
        const char* what;
        std::function<void(FWorkspace&)> change;
        std::vector<const char*> gone, kept;   // paths in first.fcs
        std::vector<std::string> named, unnamed;
        std::string toldAgain;
    };
    const Case cases[] = {
        {"the operand after the Boolean gate",
         [&](FWorkspace& ws) {
             AddBoolean(ws, "first.fcs", "", "Zz late", "G0", {"Lymphocytes"});
             BooleanOf(ws, "first.fcs", "Zz late")->SetSpecification(SString("G8"));
             operands(ws, "Odd", {"Zz late", "Lymphocytes"});
         },
         {"Zz late"}, {"Odd", "Lymphocytes/CD4+"},
         {"Population \"Zz late\" " + kDamaged + " (first.fcs).\r" + kStay + "Population \"Odd\" " + kNoOperand},
         {}, "Population \"Odd\" whose"},
        {"damage below damage",
         [](FWorkspace& ws) {
             AddBoolean(ws, "first.fcs", "Odd", "Inner", "G0", {"Lymphocytes"});
             BooleanOf(ws, "first.fcs", "Odd/Inner")->SetSpecification(SString("G8"));
             BooleanOf(ws, "first.fcs", "Odd")->SetSpecification(SString("G8 & !G1"));
         },
         {"Odd", "Odd/Inner"}, {"Lymphocytes/CD4+"}, {"Population \"Odd\" " + kDamaged + " (first.fcs)."},
         {"Inner", kStay}, ""},
        {"damaged siblings and cousins",
         [](FWorkspace& ws) {
             AddBoolean(ws, "first.fcs", "Lymphocytes", "Bad one", "G0", {"Lymphocytes/CD4+"});
             AddBoolean(ws, "first.fcs", "", "Bad two", "G0", {"Lymphocytes"});
             AddBoolean(ws, "first.fcs", "", "Bad three", "G0", {"Lymphocytes"});
             for (const char* path : {"Lymphocytes/Bad one", "Bad two", "Bad three"})
                 BooleanOf(ws, "first.fcs", path)->SetSpecification(SString("G1"));
         },
         {"Lymphocytes/Bad one", "Bad two", "Bad three"}, {"Odd", "Lymphocytes/CD4+"},
         {"Population \"Bad one\" " + kDamaged + " (first.fcs/Lymphocytes)",
          "Population \"Bad two\" " + kDamaged + " (first.fcs)",
          "Population \"Bad three\" " + kDamaged + " (first.fcs)"},
         {kStay}, ""},
    };
    for (const Case& c : cases) {
        const Saved saved = Save(c.change, true);
        for (const auto& [name, bytes] : {std::pair<std::string, const Bytes*>{"damaged.wsp", &saved.binary},
                                          std::pair<std::string, const Bytes*>{"damaged.xml", &saved.xml}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            std::unique_ptr<FWorkspace> ws = OpenBytes(name.c_str(), *bytes);
            ASSERT_NE(ws, nullptr);
            ASSERT_EQ(Notices().size(), 1u);
            const std::string notice = Notices().front();
            EXPECT_NE(notice.find("\"" + name + "\""), std::string::npos) << notice;
            for (const std::string& part : c.named) EXPECT_NE(notice.find(part), std::string::npos) << notice;
            for (const std::string& part : c.unnamed) EXPECT_EQ(notice.find(part), std::string::npos) << notice;
            for (const char* path : c.gone) EXPECT_EQ(At(*ws, "first.fcs", path), nullptr) << path;
            for (const char* path : c.kept) EXPECT_NE(At(*ws, "first.fcs", path), nullptr) << path;
            ASSERT_NE(BooleanOf(*ws, "second.fcs", "Odd"), nullptr);
            SavesInBothFormsAndReopens(std::move(ws), "saved", c.toldAgain);
        }
    }
}

// Boolean gates that need themselves: one naming itself (by its full or
// its relative path), two or three naming each other round a cycle, one over
// a population below it. Each would include events were its own operand
// read as anything at all ("| !Lymphocytes"). looped: the paths (in
// first.fcs) of the gates in the cycle; besides: a gate in no cycle that is
// computed through one of them, and whether it then holds every event
// ("!" of an empty one) or none (below an empty one).
struct BooleanCycle {
    const char* what;
    std::function<void(FWorkspace&)> make;
    std::vector<const char*> looped;
    const char* besides;
    bool besidesHoldsAll;
};

std::vector<BooleanCycle> BooleanCycles()
{
    auto repoint = [](FWorkspace& ws, const char* path, std::vector<const char*> operands) {
        SStringArray paths;
        for (const char* operand : operands) paths.InsertItemAt(paths.GetCount(), SString(operand));
        BooleanOf(ws, "first.fcs", path)->SetPaths(paths);
    };
    return {
        {"a gate naming itself",
         [](FWorkspace& ws) { AddBoolean(ws, "first.fcs", "", "Self", "G0 | !G1", {"Self", "Lymphocytes"}); },
         {"Self"}, nullptr, false},
        {"a gate naming itself by its relative path",
         [](FWorkspace& ws) { AddBoolean(ws, "first.fcs", "", "Self", "(G0 | !G1)", {"/Self", "Lymphocytes"}); },
         {"Self"}, nullptr, false},
        {"two gates naming each other",
         [repoint](FWorkspace& ws) {
             AddBoolean(ws, "first.fcs", "", "A", "G0 | !G1", {"Lymphocytes", "Lymphocytes/CD4+"});
             AddBoolean(ws, "first.fcs", "", "B", "!G0 | G1", {"Lymphocytes", "A"});
             AddBoolean(ws, "first.fcs", "", "Over B", "!G0", {"B"});
             repoint(ws, "A", {"B", "Lymphocytes/CD4+"});
         },
         {"A", "B"}, "Over B", true},
        {"three gates round a cycle",
         [](FWorkspace& ws) {
             AddBoolean(ws, "first.fcs", "", "A", "G0 | !G1", {"Lymphocytes/B", "Lymphocytes/CD4+"});
             AddBoolean(ws, "first.fcs", "Lymphocytes", "B", "G0 & !G1", {"/C", "/CD4+"});
             AddBoolean(ws, "first.fcs", "Lymphocytes", "C", "(G0)", {"A"});
         },
         {"A", "Lymphocytes/B", "Lymphocytes/C"}, nullptr, false},
        {"a gate over a population below it",
         [repoint](FWorkspace& ws) {
             AddBoolean(ws, "first.fcs", "", "Outer", "!G0", {"Lymphocytes"});
             AddBoolean(ws, "first.fcs", "Outer", "Inner", "!G0", {"Lymphocytes"});
             repoint(ws, "Outer", {"Outer/Inner"});
         },
         {"Outer"}, "Outer/Inner", false},
    };
}

// The last name of a population path.
std::string LeafName(const char* path)
{
    const std::string p(path);
    return p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);
}

// A Boolean gate that needs itself is refused, in either stored form, as
// one that names nothing is: it stays, includes no events and is told by
// name at each opening. A gate over it is no cycle and is not told.
TEST_F(WorkspaceReferenceCheckTest, BooleanGatesThatNeedThemselvesAreToldByName)
{
    for (const BooleanCycle& c : BooleanCycles()) {
        const Saved saved = Save(c.make, true);
        for (const auto& [name, bytes] : {std::pair<std::string, const Bytes*>{"looped.wsp", &saved.binary},
                                          std::pair<std::string, const Bytes*>{"looped.xml", &saved.xml}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            std::unique_ptr<FWorkspace> ws = OpenBytes(name.c_str(), *bytes);
            ASSERT_NE(ws, nullptr);
            ASSERT_EQ(Notices().size(), 1u);
            const std::string notice = Notices().front();
            EXPECT_EQ(notice.rfind("Qyntel opened the workspace \"" + name +
                                       "\".\rThese analyses stay but depend on themselves:\r",
                                   0),
                      0u)
                << notice;
            for (const char* path : c.looped) {
                EXPECT_NE(notice.find("Population \"" + LeafName(path) +
                                      "\" whose Boolean gate depends on itself: it includes no events (first.fcs"),
                          std::string::npos)
                    << path << ": " << notice;
                EXPECT_NE(BooleanOf(*ws, "first.fcs", path), nullptr) << path;
            }
            if (c.besides != nullptr) {
                EXPECT_EQ(notice.find("\"" + LeafName(c.besides) + "\""), std::string::npos) << notice;
            }
            ASSERT_NE(BooleanOf(*ws, "second.fcs", "Odd"), nullptr);
            SavesInBothFormsAndReopens(std::move(ws), "saved", "whose Boolean gate depends on itself");
        }
    }
}

// However a cycle is made (here in memory, as an edit or a rename can),
// computing a gate in it ends, with no events, and so does computing a gate
// through it.
TEST_F(WorkspaceReferenceCheckTest, ComputingABooleanGateThatNeedsItselfEndsWithNoEvents)
{
    for (const BooleanCycle& c : BooleanCycles()) {
        SCOPED_TRACE(c.what);
        FWorkspace ws;
        Build(ws);
        c.make(ws);
        std::vector<const char*> all = c.looped;
        if (c.besides != nullptr) all.push_back(c.besides);
        for (const char* path : all) {
            SCOPED_TRACE(path);
            FPopulationNode* population = Population(ws, "first.fcs", path);
            ASSERT_NE(population, nullptr);
            population->AssignNodeListeners(false);
            ASSERT_TRUE(population->ComputePopulationGates());
            const bool holdsAll = path == c.besides && c.besidesHoldsAll;
            EXPECT_EQ(population->Count(true), holdsAll ? population->GetGateMgr()->GetTotalCount() : 0);
        }
    }
}

// What the program itself writes refers to something, however it is
// written: relative and full operand paths, a frequency of an ancestor, a
// Boolean gate over another, a gate tethered to a sibling. Such a workspace opens whole, without a notice.
TEST_F(WorkspaceReferenceCheckTest, ReferencesThatResolveOpenWhole)
{
    const Saved saved = Save(
        [](FWorkspace& ws) {
            AddBoolean(ws, "first.fcs", "Lymphocytes", "Not CD4", "!G0", {"/CD4+"});
            AddBoolean(ws, "first.fcs", "", "Either", "(G0 | G1) & !G2", {"Odd", "Lymphocytes/Not CD4", "/Odd"});
            Population(ws, "first.fcs", "Lymphocytes/CD4+")->GetGate()->SetTethering(SString("Not CD4\tFL1-H\t5\tFL2-H\t3"));
            AddStatistic(ws, "first.fcs", "Lymphocytes/CD4+", kStat_FreqOf, "Lymphocytes");
        },
        true);
    for (const auto& [name, bytes] : {std::pair{"whole.wsp", &saved.binary}, std::pair{"whole.xml", &saved.xml}}) {
        SCOPED_TRACE(name);
        std::unique_ptr<FWorkspace> ws = OpenBytes(name, *bytes);
        ASSERT_NE(ws, nullptr);
        EXPECT_TRUE(Notices().empty()) << Notices().front();
        for (const char* path : {"Lymphocytes/Not CD4", "Either", "Odd"}) EXPECT_NE(BooleanOf(*ws, "first.fcs", path), nullptr) << path;
        EXPECT_TRUE(HasStatistic(At(*ws, "first.fcs", "Lymphocytes/CD4+"), kStat_FreqOf));
    }
}

// Graph settings hold types and sources that index the tables of the XML
// form. One a damaged binary file holds and no graph has is given what a
// new graph has, and told: the workspace opens, saves in both forms and
// reopens whole.
TEST_F(WorkspaceReferenceCheckTest, GraphSettingsNoGraphHasAreRepairedSoBothFormsSave)
{
    constexpr UInt32 kNoType = 0x5A7E;
    auto lymphGraph = [](FWorkspace& ws) { return Population(ws, "first.fcs", "Lymphocytes")->GetGraphSpec(1); };
    auto gateGraph = [](FWorkspace& ws) {
        return dynamic_cast<FPolygonGate*>(Population(ws, "first.fcs", "Lymphocytes")->GetGate())->GetGraphSpec();
    };
    struct Case {
        const char* what;
        std::function<void(FWorkspace&)> change;
        const char* named;
        std::function<bool(FWorkspace&)> repaired;
    };
    const Case cases[] = {
        {"a graph type there is not",
         [&](FWorkspace& ws) {
             lymphGraph(ws)->SetXAxisName(SString("FSC-H"));
             lymphGraph(ws)->SetYAxisName(SString("SSC-H"));
             lymphGraph(ws)->SetType(kNoType);
         },
         "Graph settings of \"Lymphocytes\"",
         [&](FWorkspace& ws) { return lymphGraph(ws)->GetType() == kGraphTypeDotPlot; }},
        {"a one-parameter graph of a type there is not",
         [&](FWorkspace& ws) {
             lymphGraph(ws)->SetXAxisName(SString("FL1-H"));
             lymphGraph(ws)->SetYAxisName(SString());
             lymphGraph(ws)->SetType(kNoType);
         },
         "Graph settings of \"Lymphocytes\"",
         [&](FWorkspace& ws) { return lymphGraph(ws)->GetType() == kGraphTypeHistogram; }},
        {"a saved 2-D type there is not",
         [&](FWorkspace& ws) { lymphGraph(ws)->SetGraph2DSave(0, 0); },
         "Graph settings of \"Lymphocytes\"",
         [&](FWorkspace& ws) {
             UInt32 type = 0, flags = 0;
             lymphGraph(ws)->GetGraph2DSave(type, flags);
             return type == kGraphTypeDotPlot;
         }},
        {"a colour source there is not",
         [&](FWorkspace& ws) { lymphGraph(ws)->SetColorSource(0x77); },
         "Graph settings of \"Lymphocytes\"",
         [&](FWorkspace& ws) { return lymphGraph(ws)->GetColorSource() == kGraphPrefsGraphPreferences; }},
        {"a gate's graph of a type there is not",
         [&](FWorkspace& ws) { gateGraph(ws)->SetType(kNoType); },
         "Graph settings of the gate of \"Lymphocytes\"",
         [&](FWorkspace& ws) { return GraphSpec::IsKnownGraphType(gateGraph(ws)->GetType()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Saved saved = Save(c.change, false);
        std::unique_ptr<FWorkspace> ws = OpenBytes("graphs.wsp", saved.binary);
        ASSERT_NE(ws, nullptr);
        ASSERT_EQ(Notices().size(), 1u);
        EXPECT_NE(Notices().front().find("\"graphs.wsp\""), std::string::npos) << Notices().front();
        EXPECT_NE(Notices().front().find(c.named), std::string::npos) << Notices().front();
        EXPECT_TRUE(c.repaired(*ws));
        // Nothing of the analysis went.
        EXPECT_NE(BooleanOf(*ws, "first.fcs", "Odd"), nullptr);
        SavesInBothFormsAndReopens(std::move(ws), "graphs-saved");
    }
}

// Damaged copies of the binary file (flipped bytes, extreme values at record
// starts and at a seeded spread of places): every copy that opens saves in
// both forms and each reopens whole, but for references kept and told.
TEST_F(WorkspaceReferenceCheckTest, EveryDamagedCopyThatOpensSavesInBothFormsAndReopens)
{
    Bytes binary;
    std::set<SInt32> records;
    {
        FWorkspace source;
        Build(source);
        CommonHandleStream stream;
        stream.EnableMilestoneLogging();
        source.WriteWorkspaceFile(stream, false);
        binary = StreamBytes(stream);
        records = RecordOffsets(stream.GetMilestones());
    }
    int opened = 0, tried = 0;
    for (const Damaged& d : DamagedCopies(binary, records, 74, 240)) {
        if (d.what.rfind("cut", 0) == 0) continue;   // a cut file is refused or asked about
        SCOPED_TRACE(d.what);
        ++tried;
        std::unique_ptr<FWorkspace> ws = OpenBytes("copy.wsp", d.bytes);
        if (ws == nullptr) continue;
        ++opened;
        // A reference kept that names nothing (a population, a parameter)
        // is told at every opening.
        const std::string stay = "These analyses stay but ";
        const bool kept = !Notices().empty() && Notices().front().find(stay) != std::string::npos;
        SavesInBothFormsAndReopens(std::move(ws), "copy-saved", kept ? stay : "");
        if (HasFailure()) break;
    }
    std::printf("Damaged copies: %d tried, %d opened and saved in both forms\n", tried, opened);
    EXPECT_GT(opened, tried / 4);
}

// The mark of a deleted sample is 1 and such a sample is written without an
// analysis. A mark a flipped bit made, over an analysis, keeps the sample
// and is told; before, the sample vanished from the next save.
TEST_F(WorkspaceReferenceCheckTest, ASampleMarkedDeletedByDamageIsKeptAndTold)
{
    Bytes binary;
    SInt32 mark = -1;
    {
        FWorkspace source;
        Build(source);
        CommonHandleStream stream;
        stream.EnableMilestoneLogging();
        source.WriteWorkspaceFile(stream, false);
        binary = StreamBytes(stream);
        const SString log = stream.GetMilestones();
        const std::string text(log.Data(), size_t(log.Length()));
        const size_t label = text.find("Sample node specifics.");
        ASSERT_NE(label, std::string::npos);
        const size_t line = text.rfind('\r', label) + 1;
        mark = std::stoi(text.substr(line));
    }
    ASSERT_EQ(binary[size_t(mark)], 0);
    for (const unsigned char value : {0x01, 0x7F, 0x80}) {
        SCOPED_TRACE(value);
        Bytes damaged = binary;
        damaged[size_t(mark)] = value;
        std::unique_ptr<FWorkspace> ws = OpenBytes("marked.wsp", damaged);
        ASSERT_NE(ws, nullptr);
        ASSERT_EQ(Notices().size(), 1u);
        EXPECT_NE(Notices().front().find("\"marked.wsp\""), std::string::npos) << Notices().front();
        EXPECT_NE(Notices().front().find("Sample \"first.fcs\" marked deleted by damage; it is kept"),
                  std::string::npos)
            << Notices().front();
        EXPECT_FALSE(SampleRoot(*ws, "first.fcs")->WasDeleted());
        EXPECT_NE(BooleanOf(*ws, "first.fcs", "Odd"), nullptr);
        SavesInBothFormsAndReopens(std::move(ws), "marked-saved");
    }
}

// Past the sample numbers 16 bits hold (32,767 and 65,535) a workspace
// opens whole, in each stored form: every sample is there with its node,
// each number once, and nothing is told.
TEST_F(WorkspaceReferenceCheckTest, WorkspacesOfManySamplesOpenWhole)
{
    struct Case {
        SInt32 samples;
        bool xml;
    };
    for (const Case c : {Case{66000, false}, Case{33000, true}}) {
        SCOPED_TRACE(c.samples);
        Bytes bytes;
        {
            FWorkspace source;
            source.WithSamplesPaneSizesDeferred([&] {
                for (SInt32 i = 0; i < c.samples; ++i)
                    wssample::AddBareSample(source, ("s" + std::to_string(i) + ".fcs").c_str());
            });
            CommonHandleStream stream;
            if (c.xml)
                source.SaveAsXML(static_cast<SCommonStreamIO&>(stream));
            else
                source.WriteWorkspaceFile(stream, false);
            bytes = StreamBytes(stream);
        }
        std::unique_ptr<FWorkspace> ws = OpenBytes(c.xml ? "many.xml" : "many.wsp", bytes);
        ASSERT_NE(ws, nullptr);
        EXPECT_TRUE(Notices().empty()) << Notices().front();
        FSampleMgr& samples = *ws->GetSampleMgr();
        ASSERT_EQ(samples.SampleCount(), c.samples);
        std::set<UInt32> numbers;
        SInt32 withNode = 0;
        for (SInt32 i = 1; i <= samples.SampleCount(); ++i)
            if (FSample* sample = samples.GetSample(i); sample != nullptr && sample->GetNode() != nullptr) {
                ++withNode;
                numbers.insert(sample->GetSampleID().sampleID);
            }
        EXPECT_EQ(withNode, c.samples);
        EXPECT_EQ(numbers.size(), size_t(c.samples));
    }
}

}  // namespace
