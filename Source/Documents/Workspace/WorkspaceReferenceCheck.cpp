#include "Source/Documents/Workspace/WorkspaceReferenceCheck.h"

#include "SClass/Strings/SXMLDamage.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCFitNode.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/ParameterKinds.h"
#include "Source/Data/Parameters/SParameter.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <vector>

namespace {

// A node read is kept; left out when it holds what no saved file holds
// (judged on the node alone); or kept and told when it refers to a
// population or a parameter that is not there, which a person can also
// leave behind by deleting or moving one, and which a sample's events may
// still bring: the gate then is not computed, the statistic has no value,
// until the reference is fixed. References are judged once the damaged
// nodes are gone, as one of those may be what a kept node refers to.

// Where a tree is judged. root: the tree's sample or group node; sample:
// the tree's sample (null for a group's tree, which has no events to
// name) and listsMeasured, whether it lists what it measured; groups:
// every group's tree, whose analysis a sample may carry; samples: the
// workspace's samples and allListMeasured, whether each lists what it
// measured.
struct Judging {
    FAnalysisNode* root = nullptr;
    FSample* sample = nullptr;
    bool listsMeasured = false;
    const std::vector<FAnalysisNode*>* groups = nullptr;
    const std::vector<FSample*>* samples = nullptr;
    bool allListMeasured = false;
};

// The words by which a reason tells of a parameter: the notice lists such
// analyses apart from those over a missing population.
constexpr const char kParameterWords[] = " the parameter \"";
// And of a Boolean gate that needs itself to be computed.
constexpr const char kItselfWords[] = "whose Boolean gate depends on itself";

// Whether sample has a parameter of that name, as the gate and statistic
// computations look it up (exactly, else ignoring case; the event number
// is made when asked for), but without making or loading anything.
bool HasParameter(const FSample& sample, const SString& name)
{
    return SParameter::IsEventNumber(name) || sample.NamedParmIndex(name) >= 0;
}

// Whether sample lists what it measured. Its record may hold no parameter
// (only the ones made on reading, the event number, derived ones); its
// events then bring them, and what names them cannot be judged before.
bool ListsMeasuredParameters(FSample& sample)
{
    for (SInt16 i = 0; i < sample.GetNParms(); ++i)
        if (GParameter* p = sample.GetParmNoLoad(i); p != nullptr && p->GetKind() == kParmMeasured) return true;
    return false;
}

// The parameters a gate is computed over, empty names aside.
std::vector<SString> GateParameters(FGate& gate)
{
    SStringArray names;
    gate.GetParmNames(names);
    std::vector<SString> out;
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (!names[i]->IsEmpty()) out.push_back(*names[i]);
    return out;
}

// The parameter a statistic is computed over; empty for the kinds that
// count events (a "Freq. of" names an ancestor there, not a parameter) and
// for no kind, which computes nothing.
SString StatisticParameter(FStatNode& statistic)
{
    EStatType kind{};
    SInt32 percentile = 0;
    SString parameter, stain;
    statistic.GetInfo(kind, percentile, parameter, stain);
    if (kind == kStat_None || UInt32(kind) > kLastStatType || !NeedsParameter(kind) || kind == kStat_FreqOf)
        return SString();
    return parameter;
}

FGate* GateOf(FPopulationNode& population)
{
    return population.GetReadGate() != nullptr ? population.GetReadGate() : population.GetGate();
}

// The parameters a comparison is computed over: its list when it compares
// on several, else its X parameter.
std::vector<SString> ComparisonParameters(FComparisonNode& comparison)
{
    std::vector<SString> out;
    if (comparison.IsMultiDimensional()) {
        const SStringArray& names = comparison.GetParameterList();
        for (SInt32 i = 0; i < names.GetCount(); ++i)
            if (!names[i]->IsEmpty()) out.push_back(*names[i]);
    } else if (GraphSpec* spec = comparison.GetGraphSpec(1)) {
        if (SString x = spec->GetXAxisName(); !x.IsEmpty()) out.push_back(x);
    }
    return out;
}

// The parameters node is computed over, as it names them; empty names
// aside (a kinetics or cell-cycle analysis without one chooses its own).
std::vector<SString> ParametersNamed(FAnalysisNode* node)
{
    if (FPopulationNode* population = node->AsPopulationNode()) {
        FGate* gate = GateOf(*population);
        return gate != nullptr ? GateParameters(*gate) : std::vector<SString>();
    }
    if (auto* comparison = dynamic_cast<FComparisonNode*>(node)) return ComparisonParameters(*comparison);
    SString name;
    if (auto* statistic = dynamic_cast<FStatNode*>(node)) {
        name = StatisticParameter(*statistic);
    } else if (auto* kinetics = dynamic_cast<FKineticsNode*>(node)) {
        kinetics->GetYParameter(name);
    } else if (auto* fit = dynamic_cast<FCCFitNode*>(node)) {
        unsigned char x[256] = {0};
        fit->GetXParameter(x);
        name = SString(x);
    }
    if (name.IsEmpty()) return {};
    return {name};
}

// Whether a group's analysis names the parameter at node's place: a
// group's gates and statistics reach samples that lack their parameters,
// and that is no damage.
bool GroupAnalysisNames(const Judging& judging, FAnalysisNode* node, const SString& parameter)
{
    if (judging.groups == nullptr) return false;
    for (FAnalysisNode* groupRoot : *judging.groups) {
        auto* equivalent = dynamic_cast<FAnalysisNode*>(groupRoot->FindEquivalentChild(node));
        if (equivalent == nullptr || equivalent->GetType() != node->GetType()) continue;
        for (const SString& name : ParametersNamed(equivalent))
            if (name.IsEqual(parameter)) return true;
    }
    return false;
}

// The first of names that the tree's sample does not have and no group's
// analysis there names; in a group's tree, the first that no sample of the
// workspace has (a group's gate was drawn on some sample). Empty when all
// resolve, or when a sample concerned lists nothing it measured.
SString MissingParameter(const Judging& judging, FAnalysisNode* node, const std::vector<SString>& names)
{
    if (judging.sample != nullptr) {
        if (!judging.listsMeasured) return SString();
        for (const SString& name : names)
            if (!HasParameter(*judging.sample, name) && !GroupAnalysisNames(judging, node, name)) return name;
        return SString();
    }
    if (judging.samples == nullptr || judging.samples->empty() || !judging.allListMeasured) return SString();
    for (const SString& name : names) {
        bool found = false;
        for (const FSample* sample : *judging.samples)
            if ((found = HasParameter(*sample, name))) break;
        if (!found) return name;
    }
    return SString();
}

SString ParameterReason(const char* lead, const SString& parameter, bool inSample, const char* outcome)
{
    SString why(lead);
    why.Append(kParameterWords);
    why.Append(parameter);
    why.Append(inSample ? "\", which its sample does not have: " : "\", which no sample has: ");
    why.Append(outcome);
    return why;
}

// What node holds that no saved file holds, judged on the node alone:
// the reason it is left out, or null.
const char* DamageOf(FAnalysisNode* node)
{
    if (FPopulationNode* population = node->AsPopulationNode()) {
        auto* boolean = dynamic_cast<FBooleanGate*>(GateOf(*population));
        if (boolean != nullptr && !boolean->OperandsResolve(false)) return "whose Boolean expression is damaged";
    } else if (auto* statistic = dynamic_cast<FStatNode*>(node)) {
        EStatType kind{};
        SInt32 percentile = 0;
        SString parameter, stain;
        statistic->GetInfo(kind, percentile, parameter, stain);
        if (UInt32(kind) > kLastStatType) return "of no known kind";
    }
    return nullptr;
}

// Whether node, kept, refers to a population or a parameter that is not
// there; why then says which and what follows.
bool Unresolved(FAnalysisNode* node, const Judging& judging, SString& why)
{
    const bool inSample = judging.sample != nullptr;
    why.Clear();
    if (FPopulationNode* population = node->AsPopulationNode()) {
        FGate* gate = GateOf(*population);
        auto* boolean = dynamic_cast<FBooleanGate*>(gate);
        if (boolean != nullptr && inSample && !boolean->OperandsResolve(true)) {
            why.Assign("whose Boolean gate names a population that does not exist: it includes no events");
            return true;
        }
        // Itself, or a population computed through it (A of B of A).
        if (boolean != nullptr && inSample && judging.sample->GetGateMgr() != nullptr &&
            boolean->ReachesItself(*judging.sample->GetGateMgr())) {
            why.Assign(kItselfWords);
            why.Append(": it includes no events");
            return true;
        }
        // A tethered gate follows a sibling named first in its text.
        if (gate != nullptr && gate->IsTethered() && node->Parent() != nullptr) {
            SString tethering;
            gate->GetTethering(tethering);
            const SInt32 tab = tethering.Find('\t');
            if (tab >= 0) tethering.Delete(tab, tethering.Length() - tab);
            FAnalysisNode* reference = node->Parent()->FindByPath(tethering, true);
            if (reference == nullptr || !reference->IsPopulation()) {
                why.Assign("whose gate is tethered to a population that does not exist: it stays where it is");
                return true;
            }
        }
    } else if (auto* statistic = dynamic_cast<FStatNode*>(node)) {
        EStatType kind{};
        SInt32 percentile = 0;
        SString parameter, stain;
        statistic->GetInfo(kind, percentile, parameter, stain);
        if (kind == kStat_FreqOf) {
            FAnalysisNode* parent = node->Parent();
            TwistListNode* ancestor = parent != nullptr ? parent->FindAncestorByName(parameter) : nullptr;
            if (ancestor == nullptr || ancestor->AsPopulationNode() == nullptr) {
                why.Assign("of an ancestor that does not exist: it has no value");
                return true;
            }
        }
    }
    const SString missing = MissingParameter(judging, node, ParametersNamed(node));
    if (missing.IsEmpty()) return false;
    // A gate over a missing parameter waits for it; a statistic, and a
    // comparison (its statistics), has no value; a kinetics or cell-cycle
    // analysis takes another parameter.
    if (node->AsPopulationNode() != nullptr)
        why = ParameterReason("whose gate names", missing, inSample, "it is not computed");
    else if (dynamic_cast<FStatNode*>(node) != nullptr || dynamic_cast<FComparisonNode*>(node) != nullptr)
        why = ParameterReason("over", missing, inSample, "it has no value");
    else
        why = ParameterReason("over", missing, inSample, "another parameter takes its place");
    return true;
}

// at, when it is an analysis node below root (those are judged); else null.
FAnalysisNode* Judged(STreeNode* at, FAnalysisNode* root)
{
    auto* node = dynamic_cast<FAnalysisNode*>(at);
    return node != nullptr && node != root && node->Parent() != nullptr ? node : nullptr;
}

bool IsBelow(FAnalysisNode* node, FAnalysisNode* ancestor)
{
    for (FAnalysisNode* at = node->Parent(); at != nullptr; at = at->Parent())
        if (at == ancestor) return true;
    return false;
}

// Leaves out, in walk order, each node below the root that holds what no
// saved file holds, with its subtree (unjudged); returns how many.
SInt32 DropDamaged(FAnalysisNode* root)
{
    std::vector<std::pair<FAnalysisNode*, const char*>> damaged;
    TreeIterator walk(root, false, true);
    STreeNode* at = nullptr;
    while (walk.Next(at)) {
        FAnalysisNode* node = Judged(at, root);
        // A subtree is walked whole before what follows it.
        if (node == nullptr || (!damaged.empty() && IsBelow(node, damaged.back().first))) continue;
        if (const char* why = DamageOf(node)) damaged.emplace_back(node, why);
    }
    // Apart from each other: deleting one leaves the others where they are.
    for (const auto& [node, why] : damaged) {
        node->Parent()->RecordDroppedChild(node, why);
        node->Delete();
    }
    return SInt32(damaged.size());
}

// Records each node below the root that stays but refers to nothing.
void TellUnresolved(const Judging& judging)
{
    TreeIterator walk(judging.root, false, true);
    STreeNode* at = nullptr;
    SString why;
    while (walk.Next(at))
        if (FAnalysisNode* node = Judged(at, judging.root); node != nullptr && Unresolved(node, judging, why))
            node->Parent()->RecordDroppedChild(node, why.Data(), true);
}

// Takes out of group the members that are no sample of the workspace: a
// damaged number in its list stands for a sample that left the group.
SInt32 DropUnknownMembers(FGroup& group, FSampleMgr& samples)
{
    SampleIDTArray unknown;
    for (SInt32 i = 0; i < group.GetCount(); ++i)
        if (samples.GetSample(group.GetMember(i)) == nullptr) unknown.InsertItem(unknown.GetCount(), group.GetMember(i));
    for (SInt32 i = 0; i < unknown.GetCount(); ++i) {
        UInt32 flags = kDeleteQuestionAsked;
        group.TakeOut(unknown[i], flags);
        SString what("A member of the group \"");
        what.Append(group.GetName());
        what.Append("\" that is no sample of the workspace (number ");
        what.Append(SString(SInt32(unknown[i].sampleID)));
        what.Append(")");
        StXMLDroppedParts::Record(what, SString());
    }
    return unknown.GetCount();
}

}  // namespace

SInt32 CheckReadReferences(FWorkspace& ws)
{
    // Each root with its sample, and whether that lists what it measured.
    struct Root {
        FAnalysisNode* node;
        FSample* sample;
        bool listsMeasured;
    };
    std::vector<Root> roots;
    std::vector<FSample*> samples;
    std::vector<FAnalysisNode*> groupRoots;
    bool allListMeasured = true;
    if (FSampleMgr* manager = ws.GetSampleMgr())
        for (SInt32 i = 1; i <= manager->SampleCount(); ++i)
            if (FSample* sample = manager->GetSample(i); sample != nullptr && sample->GetNode() != nullptr) {
                const bool lists = ListsMeasuredParameters(*sample);
                roots.push_back({sample->GetNode(), sample, lists});
                samples.push_back(sample);
                allListMeasured = allListMeasured && lists;
            }
    if (FGroupMgr* groups = ws.GetGroupMgr())
        for (SInt32 i = 0; i < groups->GetGroupCount(); ++i)
            if (FGroup* group = groups->GetGroup(i); group != nullptr && group->GetNode() != nullptr) {
                roots.push_back({group->GetNode(), nullptr, false});
                groupRoots.push_back(group->GetNode());
            }
    SInt32 dropped = 0;
    for (const Root& root : roots) {
        dropped += DropDamaged(root.node);
        TellUnresolved({root.node, root.sample, root.listsMeasured, &groupRoots, &samples, allListMeasured});
    }
    // All Samples lists every sample by its making.
    if (FGroupMgr* groups = ws.GetGroupMgr(); groups != nullptr && ws.GetSampleMgr() != nullptr)
        for (SInt32 i = 0; i < groups->GetGroupCount(); ++i)
            if (FGroup* group = groups->GetGroup(i); group != nullptr && group->GetID() != kAllSamplesGroupID)
                dropped += DropUnknownMembers(*group, *ws.GetSampleMgr());
    return dropped;
}

SString KeptReferencesParagraph(const StXMLDroppedParts& parts)
{
    if (parts.KeptCount() == 0) return SString();
    // Named by what they miss: populations, parameters, or both; or by
    // needing themselves.
    SInt32 overParameters = 0, needingThemselves = 0;
    for (SInt32 row = 0; row < parts.Rows().GetNRows(); ++row) {
        const SStringArray& cells = *parts.Rows().GetRow(row);
        if (cells.GetCount() <= 2 || cells[2]->IsEmpty()) continue;
        if (cells[1]->Find(kParameterWords) >= 0) ++overParameters;
        if (cells[1]->Find(kItselfWords) >= 0) ++needingThemselves;
    }
    const SInt32 missing = parts.KeptCount() - needingThemselves;
    const char* heading = needingThemselves == parts.KeptCount()
                              ? "\rThese analyses stay but depend on themselves:\r"
                          : needingThemselves > 0
                              ? "\rThese analyses stay but depend on themselves or refer to something that is not there:\r"
                          : overParameters == 0 ? "\rThese analyses stay but refer to a population that is not there:\r"
                          : overParameters == missing
                              ? "\rThese analyses stay but name a parameter that is not there:\r"
                              : "\rThese analyses stay but refer to a population or a parameter that is not there:\r";
    SString text(heading);
    text.Append(parts.KeptLines());
    return text;
}

SString ReadPartsLines(const StXMLDroppedParts& parts)
{
    SString text;
    if (parts.Count() > parts.KeptCount()) {
        text.Append(".\rThese damaged parts were left out:\r");
        text.Append(parts.LeftOutLines());
    }
    if (parts.KeptCount() > 0) {
        if (text.IsEmpty()) text.Append(".");
        text.Append(KeptReferencesParagraph(parts));
    }
    return text;
}

SString ReadPartsNotice(const SString& fileName, const StXMLDroppedParts& parts)
{
    SString notice("Qyntel opened the workspace \"");
    notice.Append(fileName);
    notice.Append("\"");
    if (parts.Count() > parts.KeptCount()) {
        notice.Append(" without these damaged parts:\r");
        notice.Append(parts.LeftOutLines());
    }
    notice.Append(".");
    if (parts.KeptCount() > 0) {
        notice.Append(KeptReferencesParagraph(parts));
        notice.Append(".");
    }
    return notice;
}
