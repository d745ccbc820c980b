#include "Source/Documents/Workspace/WorkspaceReferenceCheck.h"

#include "SClass/Strings/SXMLDamage.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Sample/StatisticTypes.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <vector>

namespace {

// What becomes of a node read: kept; left out (what it holds no saved
// file holds); or kept and told (it refers to a population that is not
// there, which a person can also leave behind by deleting or moving one:
// the gate then includes no events, the statistic has no value, until the
// reference is fixed).
enum class Verdict { kKeep, kDrop, kTell };

// inSample: the tree is a sample's, where population paths resolve (a
// group's tree has no events to name).
Verdict Judge(FAnalysisNode* node, bool inSample, const char*& why)
{
    why = nullptr;
    if (FPopulationNode* population = node->AsPopulationNode()) {
        FGate* gate = population->GetReadGate() != nullptr ? population->GetReadGate() : population->GetGate();
        if (auto* boolean = dynamic_cast<FBooleanGate*>(gate)) {
            if (!boolean->OperandsResolve(false)) {
                why = "whose Boolean expression is damaged";
                return Verdict::kDrop;
            }
            if (inSample && !boolean->OperandsResolve(true)) {
                why = "whose Boolean gate names a population that does not exist: it includes no events";
                return Verdict::kTell;
            }
        }
        // A tethered gate follows a sibling named first in its text.
        if (gate != nullptr && gate->IsTethered() && node->Parent() != nullptr) {
            SString tethering;
            gate->GetTethering(tethering);
            const SInt32 tab = tethering.Find('\t');
            if (tab >= 0) tethering.Delete(tab, tethering.Length() - tab);
            FAnalysisNode* reference = node->Parent()->FindByPath(tethering, true);
            if (reference == nullptr || !reference->IsPopulation()) {
                why = "whose gate is tethered to a population that does not exist: it stays where it is";
                return Verdict::kTell;
            }
        }
        return Verdict::kKeep;
    }
    if (auto* statistic = dynamic_cast<FStatNode*>(node)) {
        EStatType kind{};
        SInt32 percentile = 0;
        SString parameter, stain;
        statistic->GetInfo(kind, percentile, parameter, stain);
        if (UInt32(kind) > kLastStatType) {
            why = "of no known kind";
            return Verdict::kDrop;
        }
        if (kind == kStat_FreqOf) {
            FAnalysisNode* parent = node->Parent();
            TwistListNode* ancestor = parent != nullptr ? parent->FindAncestorByName(parameter) : nullptr;
            if (ancestor == nullptr || ancestor->AsPopulationNode() == nullptr) {
                why = "of an ancestor that does not exist: it has no value";
                return Verdict::kTell;
            }
        }
    }
    return Verdict::kKeep;
}

// Judges each node below root in walk order and hands it to act with its
// verdict and reason; act answers false to end the walk.
template <class Act>
void WalkJudged(FAnalysisNode* root, bool inSample, Act act)
{
    TreeIterator walk(root, false, true);
    STreeNode* at = nullptr;
    while (walk.Next(at)) {
        auto* node = dynamic_cast<FAnalysisNode*>(at);
        if (node == nullptr || node == root || node->Parent() == nullptr) continue;
        const char* why = nullptr;
        const Verdict verdict = Judge(node, inSample, why);
        if (!act(node, verdict, why)) return;
    }
}

// Drops the first node below root to be left out; false when none.
bool DropOne(FAnalysisNode* root, bool inSample)
{
    bool dropped = false;
    WalkJudged(root, inSample, [&dropped](FAnalysisNode* node, Verdict verdict, const char* why) {
        if (verdict != Verdict::kDrop) return true;
        node->Parent()->RecordDroppedChild(node, why);
        node->Delete();
        dropped = true;
        return false;   // the walk stood on the node just deleted
    });
    return dropped;
}

// Records each node below root that stays but refers to nothing.
void TellUnresolved(FAnalysisNode* root, bool inSample)
{
    WalkJudged(root, inSample, [](FAnalysisNode* node, Verdict verdict, const char* why) {
        if (verdict == Verdict::kTell) node->Parent()->RecordDroppedChild(node, why, true);
        return true;
    });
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
    std::vector<std::pair<FAnalysisNode*, bool>> roots;
    if (FSampleMgr* samples = ws.GetSampleMgr())
        for (SInt16 i = 1; i <= samples->SampleCount(); ++i)
            if (FSample* sample = samples->GetSample(i); sample != nullptr && sample->GetNode() != nullptr)
                roots.emplace_back(sample->GetNode(), true);
    if (FGroupMgr* groups = ws.GetGroupMgr())
        for (SInt32 i = 0; i < groups->GetGroupCount(); ++i)
            if (FGroup* group = groups->GetGroup(i); group != nullptr && group->GetNode() != nullptr)
                roots.emplace_back(group->GetNode(), false);
    SInt32 dropped = 0;
    for (const auto& [root, inSample] : roots) {
        while (DropOne(root, inSample)) ++dropped;
        TellUnresolved(root, inSample);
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
    SString text("\rThese analyses stay but refer to a population that is not there:\r");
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
