/*
 * Implements the populations of a group's tree and keeps them in step with the group's gates and
 * with their copies in the member samples. A gate is found through the mask bit, the parent group
 * and that group's gate manager, and is null when one of them is missing. Rename collects the
 * names in the way, asks for a new one, then changes the sample copies and finally this node. When
 * reading, the population record must come first, because the stain names that follow are handed
 * to the gate it left in fReadGate. Destroying a master frees its gate bit and unties the samples'
 * copies.
 */
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <vector>

const char* const XMLElem_AN_GP_StainNames_v2 = "StainCriterion";
const char* const XMLElem_AN_GP_StainAttribute = "stainId";

namespace {

// Streams up to this version hold two short strings as stain names.
constexpr SInt32 kLastVersionWithShortStainNames = 48;

const char* const kRenameGroupPrompt = "Rename group & sample nodes";
const char* const kRenameGroupTakenMessage =
    "A sample already has a pre-existing gate with that name; choose a unique gate name";

// Rename collects names with this test, so "CD4" and "cd4" are both kept as separate entries.
bool ContainsExactly(const SStringArray& names, const SString& name)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i]->IsEqual(name)) return true;
    return false;
}

// The final test of a new name ignores case: "cd4" is refused while "CD4" is taken.
bool ContainsCaseless(const SStringArray& names, const SString& name)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i]->IsEqualCaseless(name)) return true;
    return false;
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

FGroupPopulationNode::FGroupPopulationNode(UInt32 type) : FPopulationNode(type) { fCount = kCountNotCounted; }

FGroupPopulationNode::FGroupPopulationNode(const SString& name, SInt16 indent, SInt16 maskBit, SInt16 type,
                                           FWorkspace* workspace)
    : FPopulationNode(name, static_cast<UInt32>(indent), maskBit, static_cast<UInt32>(type), workspace)
{
    // Set after the base constructor, so the node starts uncounted whatever the base part put
    // there.
    fCount = kCountNotCounted;
}

FGroupPopulationNode::FGroupPopulationNode(SCommonStreamIO& stream, SInt16 type, FWorkspace* workspace,
                                           const TwistListNode*, const FAnalysisReadContext& context)
    : FPopulationNode(stream, static_cast<UInt32>(type), workspace, nullptr, context)
{
    fCount = kCountNotCounted;
    // The typed null picks the overload that reads stain names; the one with only a stream is a
    // failed check. Inside a constructor the call reaches this class's version, even when a
    // derived node is being built.
    ReadSelf(stream, static_cast<FGroupPopulationNode*>(nullptr));
}

FGroupPopulationNode::FGroupPopulationNode(FPopulationNode* source) : FPopulationNode(source)
{
    // The source may be an ordinary population that has a count; a group population must not start
    // with one.
    fCount = kCountNotCounted;
}

FGroupPopulationNode::~FGroupPopulationNode()
{
    SetDestroying(true);
    // A copy must not free the gate of its master, and a group node has no gate bit to give back,
    // so both stop here.
    if (Alias(0) != this || GetType() != kPopulationNode) return;
    FAnalysisNode* parent = Parent();
    if (parent == nullptr) return;
    // The cast tells a group population from a sample's ordinary population, which has the same
    // node type.
    const bool underGroup = parent->GetType() == kGroupNode ||
                            (parent->GetType() == kPopulationNode && dynamic_cast<FGroupPopulationNode*>(parent));
    if (!underGroup) return;
    FGroup* group = ParentGroup();
    if (group == nullptr) return;
    // A destructor must not raise: a group without a gate manager has no
    // gate to give back.
    if (FGateMgr* manager = group->GetGateMgr(); manager != nullptr && fMaskBit > 0) {
        manager->DeleteGate(fMaskBit);
        // The base destructors run next and must not find a bit that is already given back.
        fMaskBit = 0;
    }
    IAnalysisHost* host = GetHost();
    // The gate bit is given back even while the workspace closes; only the untying of the samples'
    // copies is left out then.
    if (host != nullptr && host->IsBeingClosed()) return;
    try {
        group->DeassignSampleNodeOwnership(this);
    } catch (...) {
        // The samples keep their copies tied; nothing else is at stake here.
    }
}

STreeNode* FGroupPopulationNode::CopyNode() { return new FGroupPopulationNode(this); }

// ---- the master and the gate --------------------------------------------------------------

FGroupPopulationNode* FGroupPopulationNode::Alias(UInt8) const
{
    // An alias that is missing or is no group population gives null, and the node then counts as
    // its own master.
    auto* master = dynamic_cast<FGroupPopulationNode*>(fAlias);
    return master != nullptr ? master : const_cast<FGroupPopulationNode*>(this);
}

FGate* FGroupPopulationNode::GetGate()
{
    const SInt16 bit = GetMaskBit();
    if (bit <= 0) return nullptr;
    // The group is looked up from the master, so a copy finds the gate from wherever it hangs.
    FGroup* group = Alias(0)->ParentGroup();
    FGateMgr* manager = group != nullptr ? group->GetGateMgr() : nullptr;
    return manager != nullptr ? manager->GetGate(bit) : nullptr;
}

// ---- no events of its own -----------------------------------------------------------------

void FGroupPopulationNode::InvalidateDataSelf() { Alias(UInt8(0))->fCount = kCountNotCounted; }

SInt32 FGroupPopulationNode::Depth()
{
    // A population directly below the group node has depth 1 and its child depth 2; a group node
    // itself gives 0. In a tree without a group node the count runs up to the topmost node.
    SInt32 depth = 0;
    for (FAnalysisNode* node = this; node != nullptr && node->GetType() != kGroupNode; node = node->Parent())
        ++depth;
    return depth;
}

SInt32 FGroupPopulationNode::GetFullMask()
{
    FGroup* group = ParentGroup();
    FGateMgr* manager = group != nullptr ? group->GetGateMgr() : nullptr;
    // A node outside a group, or in a group without a gate manager, cannot have a mask made for it
    // and fails here.
    AssertMsg_(manager != nullptr, "gateMgr");
    const SInt32 mask = GMM_NewMask(manager->GetMaskSize());
    const SInt16 own = Alias(UInt8(0))->fMaskBit;
    if (own > 0) GMM_ModifyBit(mask, own, 1);
    // Adds the bits of the ancestors: a node with bit 5 below a population with bit 2 yields a
    // mask with bits 5 and 2 set. A bit of 0 or less means no gate and adds nothing.
    for (FAnalysisNode* node = Parent(); node != nullptr && node->GetType() != kGroupNode; node = node->Parent()) {
        const SInt16 bit = node->GetMaskBit();
        if (bit > 0) GMM_ModifyBit(mask, bit, 1);
    }
    return mask;
}

// ---- outline columns ----------------------------------------------------------------------

void FGroupPopulationNode::GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row, bool forExport,
                                            bool* errorShown)
{
    // Calls the TwistListNode version by name, which skips whatever FPopulationNode would show.
    TwistListNode::GetDisplayColumn(column, out, row, forExport, errorShown);
}

bool FGroupPopulationNode::UsesColumnType(UInt8 kind, SInt32)
{
    return kind == kColumnKindName || kind == kColumnKindAnnotation;
}

// ---- drops and renaming -------------------------------------------------------------------

bool FGroupPopulationNode::ReceiveDrop(FAnalysisNode* dropped, UInt32& flags, FGroup* group)
{
    if (dropped == nullptr) return false;
    // The content goes below this node, and group tells the dropped node which group the copy
    // belongs to.
    dropped->CopyContent(this, false, flags, group);
    ShowSublist(true);
    if (IsVisible())
        if (IAnalysisHost* host = GetHost()) host->AdjustPaneImage(true);
    return true;
}

bool FGroupPopulationNode::ReceiveDrop(FAnalysisNode* dropped, UInt32& flags)
{
    return ReceiveDrop(dropped, flags, ParentGroup());
}

bool FGroupPopulationNode::Rename()
{
    FGroup* group = ParentGroup();
    IAnalysisHost* host = GetHost();
    // Nothing is changed before the answer has passed the last name test, so every return of false
    // leaves the group and the samples as they were.
    if (group == nullptr || host == nullptr) return false;

    // The copies of this node in the member samples, found while this node
    // still has its old name.
    std::vector<TwistListNode*> copies;
    SStringArray taken;
    for (SInt32 i = 0; i < group->GetCount(); ++i) {
        FSample* sample = host->SampleByID(group->GetMember(i));
        FSampleNode* sampleNode = sample != nullptr ? sample->GetNode() : nullptr;
        TwistListNode* copy = sampleNode != nullptr ? sampleNode->FindEquivalentChild(this) : nullptr;
        // Samples that are not found, have no node or hold no copy of this population are skipped
        // and do not stop the rename.
        if (copy == nullptr) continue;
        copies.push_back(copy);
        // The walk over the siblings includes the copy itself, so the present name gets into taken
        // as well.
        if (TwistListNode* parent = copy->Parent(short(0)))
            for (TwistListNode* sibling = parent->Child(short(0)); sibling != nullptr; sibling = sibling->Next(short(0)))
                if (!ContainsExactly(taken, sibling->OwnName())) taken[SStringArray::NextNewElement]->Assign(sibling->OwnName());
    }
    // The group tree's own siblings must stay distinct too, or the group
    // side could not take the name after the samples did.
    if (TwistListNode* parent = Parent(short(0)))
        for (TwistListNode* sibling = parent->Child(short(0)); sibling != nullptr; sibling = sibling->Next(short(0)))
            if (sibling != this && !ContainsExactly(taken, sibling->OwnName()))
                taken[SStringArray::NextNewElement]->Assign(sibling->OwnName());
    // Takes the present name out again, so that it does not block itself: with "Lymph" being
    // renamed, "Lymph" and "Debris" shrink to "Debris". Going backwards keeps the remaining
    // indexes valid after a deletion.
    for (SInt32 i = taken.GetCount() - 1; i >= 0; --i)
        if (taken[i]->IsEqual(fName)) taken.Delete(i);

    SString answer;
    if (!GroupNodeDialogs::Get().AskLimited(SString(kRenameGroupPrompt), answer, taken, kRenameGroupTakenMessage,
                                            false))
        return false;
    // The dialog compared the text before this replacement. With "B-T" taken, "B/T" gets through
    // the dialog, becomes "B-T" here and is caught by the test below.
    answer.Replace('/', '-');
    if (ContainsCaseless(taken, answer)) {
        Notify(kSlashNameTakenNotice, "");
        return false;
    }

    for (TwistListNode* copy : copies) {
        auto* population = dynamic_cast<FPopulationNode*>(copy);
        if (population == nullptr || !population->IsPopulation()) continue;
        // The old name and the old path must be taken before SetName, because HandleRenamedNode
        // needs both afterwards.
        const SString oldName(population->OwnName());
        SStringArray paths;
        population->PopulationPath(*paths[0]);
        // The qualified call runs the plain TwistListNode version and skips any override in the
        // population classes.
        population->TwistListNode::SetName(answer);
        population->BroadcastMessage(kGroupNodeRenamedMessage, population);
        // The broadcast goes out even if the name is the same; the follow-up work is done only for
        // a real change, and a change of case counts as one.
        if (!oldName.IsEqual(answer)) population->HandleRenamedNode(oldName, paths, true);
    }
    TwistListNode::SetName(answer);
    host->MarkModified();
    return true;
}

// ---- saved forms --------------------------------------------------------------------------

void FGroupPopulationNode::WriteSelf(SCommonStreamIO& stream)
{
    FPopulationNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Group population node specifics."), SString());
    SStringArray names;
    // Without a gate an empty array is still written, because the reader expects one in every
    // record.
    if (FGate* gate = GetGate()) gate->GetStainNames(names);
    if (!names.StreamTo(stream)) Throw_(writErr);
}

void FGroupPopulationNode::ReadSelf(SCommonStreamIO&) { AssertionFailed("false", __FILE__, __LINE__); }

void FGroupPopulationNode::ReadSelf(SCommonStreamIO& stream, FGroupPopulationNode*)
{
    SStringArray names;
    const SInt32 version = stream.GetVersion();
    // Version 49 and the current format, marked by a negative version, hold an array; version 48
    // holds two short strings.
    if (version < 0 || version > kLastVersionWithShortStainNames) {
        if (!names.StreamFrom(stream)) Throw_(err_BadStreamData);
    } else {
        // Both strings are read even if they are empty, otherwise the stream would stand at the
        // wrong place for what follows.
        for (SInt32 i = 0; i < 2; ++i) {
            Str255 text;
            stream.ReadPString(text);
            names[i]->Assign(text);
        }
    }
    GiveReadGateStainNames(names);
}

void FGroupPopulationNode::GiveReadGateStainNames(SStringArray& names)
{
    // Without a gate just read, the names are dropped. The pointer is cleared in any case, so that
    // names read later cannot land on this gate.
    if (fReadGate != nullptr) fReadGate->SetStainNames(names);
    fReadGate = nullptr;
}

void FGroupPopulationNode::StreamSelfToXML(SXMLElement* element)
{
    FPopulationNode::StreamSelfToXML(element);
    SStringArray names;
    if (FGate* gate = GetGate()) gate->GetStainNames(names);
    // A gate with the stain names "CD4" and "CD8" yields two elements; a node without a gate
    // yields none.
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        element->AddElement(new SXMLElement(SString(XMLElem_AN_GP_StainNames_v2), XMLElem_AN_GP_StainAttribute,
                                            *names[i]));
}

void FGroupPopulationNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    // Must run first, since it is the population part that reads the gate the names below are
    // meant for.
    FPopulationNode::StreamSelfFromXML(element, context);
    SStringArray names;
    SXMLElement* child = nullptr;
    // Takes the matching elements one after another until none is left unread. Without such
    // elements the gate is given an empty list.
    while (element->GetNextUnreadElement(XMLElem_AN_GP_StainNames_v2, child) != nullptr) {
        SString name;
        child->GetAttributeValue(XMLElem_AN_GP_StainAttribute, name);
        names[SStringArray::NextNewElement]->Assign(name);
    }
    GiveReadGateStainNames(names);
}
