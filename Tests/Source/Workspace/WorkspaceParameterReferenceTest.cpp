// The parameters a stored analysis names, checked when a workspace is opened
// the way a person opens one. A byte changed in a gate's or a statistic's
// parameter name in an XML workspace (which carries no checksum) leaves an
// analysis over a parameter its sample does not have: it stays, as a gate
// on a sample without its parameter waits for it, and one notice names the
// file, the population and the parameter, at every opening in either form.
// What the program itself writes (a real workspace, a group's gate on a
// member without its parameter, a name in another case) opens without a word.
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Workspace/WorkspaceDamageBuilders.h"
#include "Tests/Source/Workspace/WorkspaceOpenFixture.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

// Named: the unity build puts this file beside others with helpers of the
// same names.
namespace parameter_reference {

using namespace wsdamage;

const std::string kOverParameters = "These analyses stay but name a parameter that is not there:\r";
const std::string kOverEither = "These analyses stay but refer to a population or a parameter that is not there:\r";

// One change to the text: the first `what` after each anchor in turn
// becomes `with`.
struct Edit {
    std::vector<std::string> anchors;
    std::string what, with;
};

std::string Edited(std::string text, const std::vector<Edit>& edits)
{
    for (const Edit& e : edits) {
        size_t at = 0;
        for (const std::string& anchor : e.anchors) {
            at = text.find(anchor, at);
            if (at == std::string::npos) {
                ADD_FAILURE() << "no " << anchor;
                return text;
            }
        }
        at = text.find(e.what, at);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no " << e.what << " after " << e.anchors.back();
            return text;
        }
        text.replace(at, e.what.size(), e.with);
    }
    return text;
}

std::string Written(FWorkspace& ws)
{
    CommonHandleStream text;
    ws.SaveAsXML(static_cast<SCommonStreamIO&>(text));
    const Bytes bytes = StreamBytes(text);
    return std::string(bytes.begin(), bytes.end());
}

FSample* SampleNamed(FWorkspace& ws, const char* name)
{
    for (SInt32 i = 1; i <= ws.GetSampleMgr()->SampleCount(); ++i) {
        FSample* sample = ws.GetSampleMgr()->GetSample(i);
        if (sample != nullptr && sample->GetNode() != nullptr && Str(sample->GetNode()->OwnName()) == name)
            return sample;
    }
    return nullptr;
}

FPopulationNode* PopulationAt(FWorkspace& ws, const char* sample, const char* path)
{
    FSample* s = SampleNamed(ws, sample);
    return s != nullptr ? ws.FindPopulationByPath(s->GetSampleID(), SString(path)) : nullptr;
}

// The parameters of the statistics right below node, in order.
std::vector<std::string> StatisticParameters(FAnalysisNode* node)
{
    std::vector<std::string> out;
    for (FAnalysisNode* c = node != nullptr ? node->Child() : nullptr; c != nullptr; c = c->Next())
        if (auto* statistic = dynamic_cast<FStatNode*>(c)) {
            EStatType kind{};
            SInt32 percentile = 0;
            SString parameter, stain;
            statistic->GetInfo(kind, percentile, parameter, stain);
            if (!parameter.IsEmpty()) out.push_back(Str(parameter));
        }
    return out;
}

std::vector<std::string> GateParameters(FPopulationNode* population)
{
    std::vector<std::string> out;
    FGate* gate = population == nullptr ? nullptr
                  : population->GetReadGate() != nullptr ? population->GetReadGate()
                                                         : population->GetGate();
    if (gate == nullptr) return out;
    SStringArray names;
    gate->GetParmNames(names);
    for (SInt32 i = 0; i < names.GetCount(); ++i) out.push_back(Str(*names[i]));
    return out;
}

class WorkspaceParameterReferenceTest : public WorkspaceOpenTest {
protected:
    static std::vector<std::string> Notices()
    {
        std::vector<std::string> out;
        for (const auto& n : TheNotificationDouble().notices) out.push_back(n.message);
        return out;
    }

    // Opens the file through the application: the workspace, or null when
    // refused. Failed checks fail the test.
    std::unique_ptr<FWorkspace> Open(const std::string& name)
    {
        TheNotificationDouble().Reset();
        TheFailedCheckDouble().reports.clear();
        TheWorkspaceQuestionsDouble().answers.Push(true, true);   // "Open", "Try Reading"
        const size_t before = FWorkspace::OpenWorkspaces().size();
        fApp->OpenDocList({folder.File(name)}, false);
        TheWorkspaceQuestionsDouble().Reset();
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "failed check " << r.expression << " at " << r.file << ":" << r.line;
        if (FWorkspace::OpenWorkspaces().size() == before) return nullptr;
        return std::unique_ptr<FWorkspace>(FWorkspace::OpenWorkspaces().back());
    }

    std::unique_ptr<FWorkspace> OpenText(const std::string& name, const std::string& text)
    {
        WriteFileBytes(folder.File(name), BytesOf(text));
        return Open(name);
    }

    // The one notice of an opening of `name`: the file, then the heading,
    // then exactly the lines (each matched as the end of its line, the
    // analysis's name before it aside when the expected line starts with a
    // space).
    static void ExpectToldOnce(const std::string& name, const std::string& heading,
                               const std::vector<std::string>& lines)
    {
        const std::vector<std::string> notices = Notices();
        ASSERT_EQ(notices.size(), 1u);
        const std::string& notice = notices.front();
        const std::string opening = "Qyntel opened the workspace \"" + name + "\".\r" + heading;
        ASSERT_EQ(notice.rfind(opening, 0), 0u) << notice;
        ASSERT_EQ(notice.back(), '.') << notice;
        std::vector<std::string> shown;
        const std::string body = notice.substr(opening.size(), notice.size() - opening.size() - 1);
        for (size_t start = 0; start <= body.size();) {
            const size_t end = std::min(body.find('\r', start), body.size());
            shown.push_back(body.substr(start, end - start));
            start = end + 1;
        }
        ASSERT_EQ(shown.size(), lines.size()) << notice;
        for (const std::string& line : lines) {
            bool found = false;
            for (const std::string& s : shown)
                found = found || (line[0] == ' ' ? s.size() >= line.size() &&
                                                       s.compare(s.size() - line.size(), line.size(), line) == 0
                                                 : s == line);
            EXPECT_TRUE(found) << line << "\nnot in\n" << notice;
        }
    }

    // Saves the open workspace in both forms and opens each: told again as
    // at the first opening (nothing told: opened without a word).
    void ReopensTelling(std::unique_ptr<FWorkspace> ws, const std::string& heading,
                        const std::vector<std::string>& lines)
    {
        TheNotificationDouble().Reset();
        for (const char* name : {"again.xml", "again.wsp"}) std::remove(folder.File(name).c_str());
        FSSpec xml = folder.Spec("again.xml");
        ws->SaveAsXML(xml, kDuplicateFileRefuse);
        FSSpec binary = folder.Spec("again.wsp");
        ws->DoAESave(binary, '****');
        ASSERT_TRUE(Notices().empty()) << "saving: " << Notices().front();
        ws.reset();
        for (const char* name : {"again.xml", "again.wsp"}) {
            SCOPED_TRACE(name);
            std::unique_ptr<FWorkspace> again = Open(name);
            ASSERT_NE(again, nullptr);
            if (lines.empty())
                EXPECT_TRUE(Notices().empty()) << Notices().front();
            else
                ExpectToldOnce(name, heading, lines);
        }
    }

    ScratchFolder folder;
};

// A changed byte in what a gate or statistic names, or in the sample's own
// list of parameters: each analysis stays and is named once, with the
// parameter as the file now has it; the other sample's same analysis is
// not named. A parameter named in another case is found, as the gate and
// statistic computations find it.
TEST_F(WorkspaceParameterReferenceTest, AParameterNameChangedInTheFileIsToldAndTheAnalysisKept)
{
    FWorkspace source;
    Build(source);
    const std::string whole = Written(source);
    const std::string first = "nodeName=\"first.fcs\"";
    const Edit lymphX{{first, "nodeName=\"Lymphocytes\"", "<Polygon "}, "xAxisName=\"FSC-H\"", "xAxisName=\"FSC-C\""};
    const std::string lymphLine = "Population \"Lymphocytes\" whose gate names the parameter \"FSC-C\", which its "
                                  "sample does not have: it is not computed (first.fcs)";
    const Edit median{{first}, "parameter=\"FL1-H\"", "parameter=\"FL1-J\""};
    const std::string medianLine = " over the parameter \"FL1-J\", which its sample does not have: it has no value "
                                   "(first.fcs/Lymphocytes)";
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        std::string heading;
        std::vector<std::string> lines;   // none: opens without a word
    };
    const Case cases[] = {
        {"a polygon's x parameter", {lymphX}, kOverParameters, {lymphLine}},
        {"a rectangle's y parameter, to a byte above 127",
         {{{first, "nodeName=\"CD4+\"", "<PolyRect"}, "yAxisName=\"FL2-H\"", "yAxisName=\"FL2-\xC8\""}},
         kOverParameters,
         {"Population \"CD4+\" whose gate names the parameter \"FL2-\xC8\", which its sample does not have: it is "
          "not computed (first.fcs/Lymphocytes)"}},
        {"a statistic's parameter", {median}, kOverParameters, {medianLine}},
        {"a gate's and a statistic's", {lymphX, median}, kOverParameters, {lymphLine, medianLine}},
        {"the sample's own parameter record",
         {{{"<Sample ", "<Parameter "}, "name=\"SSC-H\"", "name=\"SSC-I\""}},
         kOverParameters,
         {"Population \"Lymphocytes\" whose gate names the parameter \"SSC-H\", which its sample does not have: it "
          "is not computed (first.fcs)"}},
        {"a parameter and a Boolean operand",
         {lymphX, {{first, "nodeName=\"Odd\""}, "<String>Lymphocytes/CD4+</String>", "<String>Lymphocytes/CD5+</String>"}},
         kOverEither,
         {lymphLine, "Population \"Odd\" whose Boolean gate names a population that does not exist: it includes no "
                     "events (first.fcs)"}},
        {"a name in another case", {{{first, "nodeName=\"Lymphocytes\"", "<Polygon "}, "xAxisName=\"FSC-H\"",
                                     "xAxisName=\"fsc-h\""}}, "", {}},
        {"nothing", {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FWorkspace> ws = OpenText("damaged.xml", Edited(whole, c.edits));
        ASSERT_NE(ws, nullptr);
        if (c.lines.empty())
            EXPECT_TRUE(Notices().empty()) << Notices().front();
        else
            ExpectToldOnce("damaged.xml", c.heading, c.lines);
        // Nothing was left out, in either sample.
        for (const char* sample : {"first.fcs", "second.fcs"})
            for (const char* path : {"Lymphocytes", "Lymphocytes/CD4+", "Odd"})
                EXPECT_NE(PopulationAt(*ws, sample, path), nullptr) << sample << "/" << path;
        EXPECT_EQ(StatisticParameters(PopulationAt(*ws, "first.fcs", "Lymphocytes")).size(), 1u);
        EXPECT_EQ(GateParameters(PopulationAt(*ws, "second.fcs", "Lymphocytes")),
                  (std::vector<std::string>{"FSC-H", "SSC-H"}));
        ReopensTelling(std::move(ws), c.heading, c.lines);
    }
}

// Every parameter a gate outline or a statistic of the built workspace
// names, changed in its last byte one at a time: each opening names that
// one analysis, with the parameter as changed, and nothing else.
TEST_F(WorkspaceParameterReferenceTest, EachNamedParameterChangedAloneIsToldAlone)
{
    FWorkspace source;
    Build(source);
    const std::string whole = Written(source);
    const std::regex named(R"re(\b(xAxisName|yAxisName|parameter)="([^"]+)")re");
    int tried = 0;
    for (auto m = std::sregex_iterator(whole.begin(), whole.end(), named); m != std::sregex_iterator(); ++m) {
        const std::string value = (*m)[2];
        const size_t last = size_t(m->position(2)) + value.size() - 1;
        // Outline names of graphs inside gates are written too; only those
        // of gates' own outlines (Polygon, PolyRect) and statistics count.
        const size_t element = whole.rfind('<', last);
        const std::string kind = whole.substr(element + 1, whole.find(' ', element) - element - 1);
        if (kind != "Polygon" && kind != "PolyRect" && kind != "Statistic") continue;
        std::string damaged = whole;
        damaged[last] = damaged[last] == 'Q' ? 'R' : 'Q';
        const std::string changed = value.substr(0, value.size() - 1) + damaged[last];
        SCOPED_TRACE(kind + " " + std::string((*m)[1]) + " at " + std::to_string(m->position(2)));
        ++tried;
        std::unique_ptr<FWorkspace> ws = OpenText("one.xml", damaged);
        ASSERT_NE(ws, nullptr);
        const std::vector<std::string> notices = Notices();
        ASSERT_EQ(notices.size(), 1u);
        const std::string opening = "Qyntel opened the workspace \"one.xml\".\r" + kOverParameters;
        EXPECT_EQ(notices.front().rfind(opening, 0), 0u) << notices.front();
        const std::string line = notices.front().substr(std::min(opening.size(), notices.front().size()));
        EXPECT_EQ(line.find('\r'), std::string::npos) << notices.front();
        EXPECT_NE(line.find((kind == "Statistic" ? "over the parameter \"" : "whose gate names the parameter \"") +
                            changed + "\""),
                  std::string::npos)
            << notices.front();
    }
    // Both samples' polygon, rectangle and median.
    EXPECT_EQ(tried, 10);
}

// Kinetics over time and a cell-cycle model name the parameter they show,
// a population comparison the one or the several it compares on; one
// changed in the file is named, not silently replaced by another nor
// compared without a word.
TEST_F(WorkspaceParameterReferenceTest, PlatformAnalysesNameTheirParameter)
{
    FWorkspace source;
    Build(source);
    FSample* drawnOn = SampleNamed(source, "first.fcs");
    FPopulationNode* lymph = PopulationAt(source, "first.fcs", "Lymphocytes");
    auto* kinetics = new FKineticsNode(lymph);
    lymph->InsertChild(kinetics, false);
    kinetics->SetYParameter(drawnOn->FindParmByName(SString("FL1-H"), false));
    auto* cycle = new FCCNode(lymph);
    lymph->InsertChild(cycle, false);
    cycle->SetXParameter(drawnOn->FindParmByName(SString("FL2-H"), false));
    // One comparison on SSC-H, one on FSC-H and FL2-H together, each
    // against the other sample's Lymphocytes.
    FPopulationNode* cd4 = PopulationAt(source, "first.fcs", "Lymphocytes/CD4+");
    FPopulationNode* control = PopulationAt(source, "second.fcs", "Lymphocytes");
    auto* oneParameter = new FComparisonNode(lymph);
    lymph->InsertChild(oneParameter, false);
    oneParameter->GetGraphSpec(1)->SetXAxisName(SString("SSC-H"));
    oneParameter->SetControlPopulation(control, false);
    auto* several = new FComparisonNode(cd4);
    cd4->InsertChild(several, false);
    several->SetDimensionality(false);
    for (const char* name : {"FSC-H", "FL2-H"}) several->IncludeParameter(UInt32(drawnOn->FindParmIndex(SString(name))), true);
    several->SetControlPopulation(control, false);
    ASSERT_EQ(several->GetParameterList().GetCount(), 2);
    const std::string whole = Written(source);
    const std::string first = "nodeName=\"first.fcs\"";
    const struct {
        const char* what;
        std::vector<Edit> edits;
        std::vector<std::string> lines;
    } cases[] = {
        {"as written", {}, {}},
        {"the kinetics' parameter",
         {{{first, "<Kinetics"}, "parameter=\"FL1-H\"", "parameter=\"FL1-J\""}},
         {"Kinetics \"Kinetics\" over the parameter \"FL1-J\", which its sample does not have: another parameter "
          "takes its place (first.fcs/Lymphocytes)"}},
        {"the cell-cycle model's parameter",
         {{{first, "<CellCycle"}, "parameter=\"FL2-H\"", "parameter=\"FL2-J\""}},
         {"CellCycle \"Cell Cycle\" over the parameter \"FL2-J\", which its sample does not have: another "
          "parameter takes its place (first.fcs/Lymphocytes)"}},
        {"a comparison's parameter",
         {{{first, "<Comparison", "<Axis "}, "name=\"SSC-H\"", "name=\"SSC-J\""}},
         {"Comparison \"Population Comparison\" over the parameter \"SSC-J\", which its sample does not have: it "
          "has no value (first.fcs/Lymphocytes)"}},
        {"one of a comparison's several parameters",
         {{{first, "nodeName=\"CD4+\"", "<ParameterList"}, "<String>FL2-H</String>", "<String>FL2-J</String>"}},
         {"Comparison \"Population Comparison\" over the parameter \"FL2-J\", which its sample does not have: it "
          "has no value (first.fcs/Lymphocytes/CD4+)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FWorkspace> ws = OpenText("platforms.xml", Edited(whole, c.edits));
        ASSERT_NE(ws, nullptr);
        if (c.lines.empty())
            EXPECT_TRUE(Notices().empty()) << Notices().front();
        else
            ExpectToldOnce("platforms.xml", kOverParameters, c.lines);
        int platforms = 0;
        for (const char* path : {"Lymphocytes", "Lymphocytes/CD4+"})
            for (FAnalysisNode* n = PopulationAt(*ws, "first.fcs", path)->Child(); n != nullptr; n = n->Next())
                if (dynamic_cast<FKineticsNode*>(n) != nullptr || dynamic_cast<FCCNode*>(n) != nullptr ||
                    dynamic_cast<FComparisonNode*>(n) != nullptr)
                    ++platforms;
        EXPECT_EQ(platforms, 4);
        ReopensTelling(std::move(ws), kOverParameters, c.lines);
    }
}

// A group's gate (and a statistic under it) on FL2-H applied to its
// members: one run never measured FL2-H (the group's analysis leaves such a
// gate out of it), another lost it after the analysis reached it (the copy
// waits for it). Both states are the program's own and open without a
// word. A changed byte in the group's gate, which no sample then has, or
// in a member's copy, which no longer follows the group, is told.
TEST_F(WorkspaceParameterReferenceTest, AGroupGateOnAMemberWithoutItsParameterIsNoDamage)
{
    FWorkspace source;
    Build(source);
    SString runsName("Runs");
    FGroup* runs = source.GetGroupByName(runsName);
    ASSERT_NE(runs, nullptr);
    auto addRun = [&](const char* name, std::vector<const char*> channels) {
        auto* run = new FSample(&source);
        run->GetInfo().name.Assign(name);
        auto* header = new FFCSHeader;
        header->SetKeywordValue(SString("$TOT"), SString("6"));
        header->SetKeywordValue(SString("TUBE"), SString("3"));
        run->SetFCSHeader(header);
        for (const char* channel : channels) {
            GParameter* p = wssample::NewChannel(run, channel);
            p->CreateDataArray(6);
            run->AddParameter(p, false);
        }
        run->MakeGateMgr();
        new FSampleNode(run, SString(name), &source);
        source.GetSampleMgr()->Add(run);
        source.GetGroupMgr()->AddSampleToGroup(run->GetSampleID(), runs->GetID());
        return run;
    };
    FSample* third = addRun("third.fcs", {"FSC-H", "SSC-H", "FL1-H"});
    FSample* fourth = addRun("fourth.fcs", {"FSC-H", "SSC-H", "FL1-H", "FL2-H"});
    // Drawn on the second run and dragged onto the group.
    FSample* second = SampleNamed(source, "second.fcs");
    FPopulationNode* drawn = wstree::AddSampleGate(second, second->GetNode(), "Bright", "FL1-H", "FL2-H",
                                                   {{10, 60}, {10, 250}, {200, 250}, {200, 60}}, false);
    AddStat(source, drawn, kStat_Median, "FL2-H");
    source.SetGroup(runs->GetID(), true);
    UInt32 flags = kDefaultDropControlFlags;
    source.GetSampleWidget()->DropNodeOntoNode(drawn, runs->GetNode(), flags, nullptr);
    ASSERT_NE(runs->GetNode()->Child(), nullptr);
    ASSERT_TRUE(runs->ContainsSample(second) && runs->ContainsSample(third) && runs->ContainsSample(fourth));
    EXPECT_EQ(PopulationAt(source, "third.fcs", "Bright"), nullptr);
    ASSERT_NE(PopulationAt(source, "fourth.fcs", "Bright"), nullptr);
    fourth->FindParmByName(SString("FL2-H"), false)->SetName(SString("FL3-H"));
    const std::string whole = Written(source);

    {
        SCOPED_TRACE("as written");
        std::unique_ptr<FWorkspace> ws = OpenText("runs.xml", whole);
        ASSERT_NE(ws, nullptr);
        EXPECT_TRUE(Notices().empty()) << Notices().front();
        SString name("Runs");
        FGroup* group = ws->GetGroupByName(name);
        ASSERT_NE(group, nullptr);
        ASSERT_NE(group->GetNode()->Child(), nullptr);
        EXPECT_EQ(GateParameters(group->GetNode()->Child()->AsPopulationNode()),
                  (std::vector<std::string>{"FL1-H", "FL2-H"}));
        EXPECT_EQ(GateParameters(PopulationAt(*ws, "second.fcs", "Bright")),
                  (std::vector<std::string>{"FL1-H", "FL2-H"}));
        EXPECT_EQ(PopulationAt(*ws, "third.fcs", "Bright"), nullptr);
        EXPECT_EQ(GateParameters(PopulationAt(*ws, "fourth.fcs", "Bright")),
                  (std::vector<std::string>{"FL1-H", "FL2-H"}));
        EXPECT_EQ(StatisticParameters(PopulationAt(*ws, "fourth.fcs", "Bright")), std::vector<std::string>{"FL2-H"});
        ReopensTelling(std::move(ws), "", {});
    }

    const std::string groupBright = "nodeName=\"Bright\"";
    const struct {
        const char* what;
        Edit edit;
        std::string line;
    } cases[] = {
        {"the group's gate",
         {{"nodeName=\"Runs\"", groupBright, "<PolyRect"}, "xAxisName=\"FL1-H\"", "xAxisName=\"FL1-J\""},
         "Population \"Bright\" whose gate names the parameter \"FL1-J\", which no sample has: it is not computed "
         "(Runs)"},
        {"a member's copy, where the group's parameter is missing too",
         {{"nodeName=\"fourth.fcs\"", groupBright, "<Statistic"}, "parameter=\"FL2-H\"", "parameter=\"FL2-G\""},
         " over the parameter \"FL2-G\", which its sample does not have: it has no value (fourth.fcs/Bright)"},
        {"a member's copy",
         {{"nodeName=\"fourth.fcs\"", groupBright, "<PolyRect"}, "xAxisName=\"FL1-H\"", "xAxisName=\"FL1-J\""},
         "Population \"Bright\" whose gate names the parameter \"FL1-J\", which its sample does not have: it is not "
         "computed (fourth.fcs)"},
        {"the run it was drawn on",
         {{"nodeName=\"second.fcs\"", groupBright, "<PolyRect"}, "yAxisName=\"FL2-H\"", "yAxisName=\"FL2-J\""},
         "Population \"Bright\" whose gate names the parameter \"FL2-J\", which its sample does not have: it is not "
         "computed (second.fcs)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FWorkspace> ws = OpenText("runs.xml", Edited(whole, {c.edit}));
        ASSERT_NE(ws, nullptr);
        ExpectToldOnce("runs.xml", kOverParameters, {c.line});
        EXPECT_NE(PopulationAt(*ws, "second.fcs", "Bright"), nullptr);
    }
}

// Compensated and derived parameters are no part of the sample's stored
// list: they are made again from the matrix and the formulas as the
// workspace is read, before its references are checked. A gate and a
// statistic over them open without a word in either form.
TEST_F(WorkspaceParameterReferenceTest, ParametersMadeAgainOnReadingResolve)
{
    FWorkspace source;
    Build(source);
    FSample* first = SampleNamed(source, "first.fcs");
    SString matrix("Spill\r<\t>\rFL1-H\tFL2-H\r1\t0.1\r0.2\t1\r");
    bool notified = false;
    const SInt32 id = source.GetCalcDimMgr()->Add(matrix, notified);
    first->AddCompensationParms(id, matrix, false);
    ASSERT_EQ(first->GetCompensatorID(), id);
    DerivedParameterManager derived(*first);
    SString formula("FL1-H*2"), name("Twice FL1"), label;
    char* record = derived.CreateAlgebraicParameterSpec(formula, name, label, false, 1024, 0.0, 0.0f, 1.0f);
    ASSERT_EQ(derived.AddNewDerivedParm(record), kDPAddedParameter);
    DisposeDPRecord(record);
    for (const char* made : {"<FL1-H>", "<FL2-H>", "Twice FL1"})
        ASSERT_NE(first->FindParmByName(SString(made), false), nullptr) << made;
    FPopulationNode* over = wstree::AddSampleGate(first, first->GetNode(), "Over made", "<FL1-H>", "Twice FL1",
                                                  {{10, 60}, {10, 250}, {200, 250}, {200, 60}}, false);
    AddStat(source, over, kStat_Median, "<FL2-H>");

    CommonHandleStream binary;
    source.WriteWorkspaceFile(binary, false);
    const std::pair<const char*, Bytes> forms[] = {{"made.xml", BytesOf(Written(source))},
                                                   {"made.wsp", StreamBytes(binary)}};
    for (const auto& [file, bytes] : forms) {
        SCOPED_TRACE(file);
        WriteFileBytes(folder.File(file), bytes);
        std::unique_ptr<FWorkspace> ws = Open(file);
        ASSERT_NE(ws, nullptr);
        EXPECT_TRUE(Notices().empty()) << Notices().front();
        EXPECT_EQ(GateParameters(PopulationAt(*ws, "first.fcs", "Over made")),
                  (std::vector<std::string>{"<FL1-H>", "Twice FL1"}));
        EXPECT_EQ(StatisticParameters(PopulationAt(*ws, "first.fcs", "Over made")),
                  std::vector<std::string>{"<FL2-H>"});
    }
}

// A sample whose record lists none of its measured parameters (its events
// bring them) cannot be judged before they are loaded: its gates and
// statistics open without a word, even with the event number, which any
// sample can have, in its list.
TEST_F(WorkspaceParameterReferenceTest, ASampleListingNoMeasuredParameterIsNotJudged)
{
    FWorkspace source;
    Build(source);
    source.WorkspacePreferences()->SetPreferenceSource(QY_AddEventNumberParameter)->QY_AddEventNumberParameter = true;
    std::string text = Written(source);
    // The first sample's four parameter records.
    const std::regex record(R"re(<Parameter [^>]*>\s*<ParameterBlob[^>]*/>\s*</Parameter>\s*)re");
    for (int i = 0; i < 4; ++i) text = std::regex_replace(text, record, "", std::regex_constants::format_first_only);
    size_t left = 0;
    for (size_t at = text.find("<Parameter "); at != std::string::npos; at = text.find("<Parameter ", at + 1)) ++left;
    ASSERT_EQ(left, 4u);   // the second sample's
    std::unique_ptr<FWorkspace> ws = OpenText("bare.xml", text);
    ASSERT_NE(ws, nullptr);
    EXPECT_TRUE(Notices().empty()) << Notices().front();
    FSample* first = SampleNamed(*ws, "first.fcs");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetNParms(), 1);   // the event number
    EXPECT_EQ(GateParameters(PopulationAt(*ws, "first.fcs", "Lymphocytes")),
              (std::vector<std::string>{"FSC-H", "SSC-H"}));
    EXPECT_EQ(StatisticParameters(PopulationAt(*ws, "first.fcs", "Lymphocytes")), std::vector<std::string>{"FL1-H"});
}

// A workspace made from real data files (three instruments' samples,
// polygon, rectangle, Boolean and event gates, statistics, a group) opens
// without a word; the same file with one byte changed in a gate's and in a
// statistic's parameter names both, and only them.
TEST_F(WorkspaceParameterReferenceTest, ARealWorkspaceOpensWithoutAWordAndItsDamageIsNamed)
{
    const std::string path = RealDataDir() + "/Workspace/RealFiles.xml.masked";
    const Bytes bytes = ReadFileBytes(path);
    if (bytes.empty()) QY_FAIL_OR_SKIP_MISSING(path);
    const std::string whole(bytes.begin(), bytes.end());
    {
        std::unique_ptr<FWorkspace> ws = OpenText("real.xml", whole);
        ASSERT_NE(ws, nullptr);
        EXPECT_EQ(ws->GetSampleMgr()->SampleCount(), 3);
        EXPECT_TRUE(Notices().empty()) << Notices().front();
        ASSERT_NE(PopulationAt(*ws, "CD3 FITC", "Bright"), nullptr);
    }
    const std::vector<Edit> edits = {
        {{"nodeName=\"CD3 FITC\"", "nodeName=\"Bright\"", "<PolyRect"}, "xAxisName=\"FL1-H\"", "xAxisName=\"FL1-I\""},
        {{"nodeName=\"Data.001\""}, "parameter=\"FL2-H\"", "parameter=\"FL2-\x48\x48\""},
    };
    std::unique_ptr<FWorkspace> ws = OpenText("real.xml", Edited(whole, edits));
    ASSERT_NE(ws, nullptr);
    ExpectToldOnce("real.xml", kOverParameters,
                   {"Population \"Bright\" whose gate names the parameter \"FL1-I\", which its sample does not have: "
                    "it is not computed (CD3 FITC)",
                    " over the parameter \"FL2-HH\", which its sample does not have: it has no value (Data.001)"});
    EXPECT_NE(PopulationAt(*ws, "CD3 FITC", "Bright"), nullptr);
    EXPECT_EQ(GateParameters(PopulationAt(*ws, "Data.001", "Bright")), (std::vector<std::string>{"FL1-H", "FL2-H"}));
}

}  // namespace parameter_reference
