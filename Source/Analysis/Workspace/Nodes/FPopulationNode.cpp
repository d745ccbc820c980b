/*
 * Implements a tree node for a gated population of events: it owns a gate bit in the sample's gate
 * manager, counts the events that pass, and answers statistics from them. An alias shares its
 * master's bit and count, so most work goes through Alias(0). A full mask joins the node's bit
 * with those of its ancestors. ComputePopulationGates fills the bits and Count reads them, while
 * InvalidateDataSelf marks them stale. A count read from a file carries a flag and stands only
 * until the events can confirm it. Boolean, tethered and referential gates depend on other nodes,
 * which are followed as listeners.
 */
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/GraphWindow/GraphTypes.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/AnalysisServices.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

#include <cstring>
#include <vector>

namespace {

// The count attribute of the population element.
const char* const XMLAttr_PN_Count = "count";
// Streams of these versions carry an old colour and a word before the count.
constexpr SInt32 kFirstColourVersion = 10;
// Both ends are inclusive: a stream of version 119 still has the extra fields, one of version 120
// does not, nor does one of version 9.
constexpr SInt32 kLastColourVersion = 119;

// The manager that adopts a gate being read: that of the sample being read,
// else that of the group being read; none outside a read.
FGateMgr* ReadingGateMgr(FSample* sample, FGroup* group)
{
    // The sample takes precedence, so a gate read with both a sample and a group goes to the
    // sample's manager.
    if (sample != nullptr) {
        // A sample read from a workspace has no events loaded yet, so no
        // manager: its gates must not be dropped for that.
        sample->MakeGateMgr();
        return sample->GetGateMgr();
    }
    return group != nullptr ? group->GetGateMgr() : nullptr;
}

// The first child element named as a gate kind, marked read.
SXMLElement* FirstGateElement(SXMLElement* element)
{
    // The outer loop runs over the children, so the earliest child in the element wins, whatever
    // its place in the list of kinds. That list ends with a null pointer.
    for (SInt32 i = 0; i < element->GetElementCount(); ++i) {
        SXMLElement* child = element->GetElementAt(i);
        if (child == nullptr) continue;
        // Names compared as bytes: no string is made per kind.
        const SString& childName = child->GetName();
        for (const char* const* name = XMLElem_GT_Types; *name != nullptr; ++name) {
            const size_t length = std::strlen(*name);
            // The length is compared first, which keeps memcmp within both strings and stops a
            // kind's name from matching a longer name that merely begins with it.
            if (size_t(childName.Length()) != length || std::memcmp(childName.Data(), *name, length) != 0) continue;
            SXMLElement* read = nullptr;
            // Called for its marking only: the element it hands back is dropped, since child is
            // already known.
            element->GetNextUnreadElement(*name, read);
            return child;
        }
    }
    return nullptr;
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

FPopulationNode::FPopulationNode(UInt32 type) : FGraphNode(type) {}

FPopulationNode::FPopulationNode(const SString& name) : FGraphNode(name, 1, kPopulationNodeType, nullptr) {}

FPopulationNode::FPopulationNode(const SString& name, SInt16 maskBit)
    : FGraphNode(name, 1, kPopulationNodeType, nullptr), fMaskBit(maskBit)
{
}

FPopulationNode::FPopulationNode(const SString& name, UInt32 indent, SInt16 maskBit, UInt32 type,
                                 FWorkspace* workspace)
    : FGraphNode(name, indent, type, workspace), fMaskBit(maskBit)
{
}

// The bit comes from the source's master, so copying an alias yields the bit in real use and not
// whatever the alias's own field holds. A null source gives bit 0, which means no gate.
FPopulationNode::FPopulationNode(FPopulationNode* source)
    : FGraphNode(source), fMaskBit(source != nullptr ? source->Alias(0)->fMaskBit : SInt16(0))
{
}

FPopulationNode::FPopulationNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace,
                                 FPopulationNode* master, const FAnalysisReadContext& context)
    : FGraphNode(stream, type, workspace)
{
    // The base constructor has been given the stream first, so this goes on from where it stopped.
    // It also relies on fName being set by then, because the gate is created with that name.
    ReadSelf(stream, master, context);
}

// Only a master under a sample or another population frees anything. An alias leaves early,
// because the gate bit belongs to its master and must outlive it.
FPopulationNode::~FPopulationNode()
{
    // Set before anything else so that a node choosing whom to listen to, in AssignNodeListeners,
    // passes over this one while it goes away.
    SetDestroying(true);
    if (Alias(0) != this || GetType() != kPopulationNodeType) return;
    FAnalysisNode* parent = Parent();
    if (parent == nullptr || (parent->GetType() != kSampleNode && parent->GetType() != kPopulationNode)) return;
    try {
        RemoveOutlineFromParentWindows();
    } catch (...) {
    }
    // The sample's clean-up task; a destructor lets no failure out, and
    // without a task manager there is nobody to run it.
    if (FSampleNode* sampleNode = ParentSampleNode(); sampleNode != nullptr && gTaskManager != nullptr) {
        try {
            sampleNode->PopulationDeleted(this);
        } catch (...) {
        }
    }
    FGateMgr* manager = GetGateMgr();
    // A tree being torn down without its sample has nothing left to free.
    if (manager == nullptr || fMaskBit <= 0) return;
    // The negative bit is a bare reservation and is released, while the node's own bit stands for
    // a gate object and is deleted with it.
    if (fNegativeMaskBit > 0) manager->ReleaseGateBit(fNegativeMaskBit);
    manager->DeleteGate(fMaskBit);
}

STreeNode* FPopulationNode::CopyNode() { return new FPopulationNode(this); }

// ---- the master and the gate --------------------------------------------------------------

FPopulationNode* FPopulationNode::Alias(SInt32) const
{
    // The result is never null: a node without a master, or whose alias is not a population, is
    // its own master. Callers therefore use Alias(0)-> without a test. The index argument is
    // ignored.
    FPopulationNode* master = fAlias != nullptr ? fAlias->AsPopulationNode() : nullptr;
    return master != nullptr ? master : const_cast<FPopulationNode*>(this);
}

SInt16 FPopulationNode::GetMaskBit() { return Alias(0)->fMaskBit; }

// Writes to the master, so the change is seen at once through each of its aliases.
void FPopulationNode::SetMaskBit(SInt16 bit) { Alias(0)->fMaskBit = bit; }

FGateMgr* FPopulationNode::GetGateMgr()
{
    FSample* sample = Alias(0)->ParentSample();
    return sample != nullptr ? sample->GetGateMgr() : nullptr;
}

// Null means that the node has no gate bit or no sample. With both present a manager is required,
// and its absence is an assertion failure, not a null result.
FGate* FPopulationNode::GetGate()
{
    const SInt16 bit = GetMaskBit();
    if (bit <= 0) return nullptr;
    FSample* sample = Alias(0)->ParentSample();
    if (sample == nullptr) return nullptr;
    FGateMgr* manager = sample->GetGateMgr();
    AssertMsg_(manager != nullptr, "gateMgr");
    return manager->GetGate(bit);
}

// ---- membership and counts ----------------------------------------------------------------

SInt32 FPopulationNode::GetFullMask()
{
    // Another object may stand in for this node's own gate handling; it is asked first here, and
    // likewise in Count and ComputePopulationGates.
    if (IGatePopulationAccess* access = ReplacedPopulationAccess()) return access->GetFullMask(this);
    FGateMgr* manager = GetGateMgr();
    // A sample without gates measures all its events without a mask.
    if (manager == nullptr && GetType() == kSampleNode) return -1;
    AssertMsg_(manager != nullptr, "gateMgr");
    // The caller owns the new mask and must hand it to GMM_ReleaseMask; StGetFullMask does that on
    // leaving its scope. For a sample node the mask goes out with no bit set.
    const SInt32 mask = GMM_NewMask(manager->GetMaskSize());
    if (GetType() == kSampleNode) return mask;
    GMM_ModifyBit(mask, Alias(0)->fMaskBit, 1);
    // Climbs this node's own parents, not its master's, so an alias is limited by the place where
    // it stands. With bit 5 under a population with bit 3 under the sample, the mask has bits 3
    // and 5 set. Nodes without a gate add nothing.
    for (FAnalysisNode* node = Parent(); node != nullptr && node->GetType() != kSampleNode; node = node->Parent()) {
        const SInt16 bit = node->GetMaskBit();
        if (bit > 0) GMM_ModifyBit(mask, bit, 1);
    }
    return mask;
}

// For callers that may meet a sample without a manager: GetFullMask would fail its assertion there
// for a population, whereas this returns -1 for all events.
SInt32 FPopulationNode::GetFullMaskOrAll() { return GetGateMgr() != nullptr ? GetFullMask() : -1; }

// Holds just the negative bit, without the ancestors' bits, because SetNotBit has already worked
// from the full mask. ComputeNotGate must have succeeded before, and the caller releases the mask.
SInt32 FPopulationNode::GetNotMask()
{
    FGateMgr* manager = GetGateMgr();
    AssertMsg_(manager != nullptr, "gateMgr");
    AssertMsg_(fNegativeMaskBit > 0, "fNegativeMaskBit > 0");
    const SInt32 mask = GMM_NewMask(manager->GetMaskSize());
    GMM_ModifyBit(mask, fNegativeMaskBit, 1);
    return mask;
}

void FPopulationNode::ReleaseNotGate(FGateMgr* manager)
{
    if (fNegativeMaskBit > 0 && manager != nullptr) manager->ReleaseGateBit(fNegativeMaskBit);
    // Cleared even without a manager, so a bit number from a vanished manager is not used again.
    fNegativeMaskBit = -1;
}

bool FPopulationNode::ComputeNotGate()
{
    FSample* sample = ParentSample();
    AssertMsg_(sample != nullptr, "sample");
    FGateMgr* manager = sample->GetGateMgr();
    AssertMsg_(manager != nullptr, "gateMgr");
    if (fNegativeMaskBit > 0 && manager->TestMemberValid(fNegativeMaskBit)) return true;
    // The negative bit is derived from the full mask, so the positive gates have to be computed
    // before it.
    if (!ComputePopulationGates()) return false;
    // A stale bit from before an invalidation is given back first.
    ReleaseNotGate(manager);
    const SInt16 bit = manager->ReserveGateBit();
    if (bit <= 0) return false;
    // Recorded before SetNotBit is tried, so that after a failure the reserved bit is still known
    // and ReleaseNotGate can give it back.
    fNegativeMaskBit = bit;
    StGetFullMask mask(this);
    if (manager->SetNotBit(mask, bit) != noErr) return false;
    return true;
}

// Computes the bits of the full mask, then brings the counts on the path up to date. False means
// that the sample is missing or could not be reloaded. True does not promise a count: ComputeGate
// may have produced nothing, so callers look at the count itself.
bool FPopulationNode::ComputePopulationGates()
{
    if (IGatePopulationAccess* access = ReplacedPopulationAccess()) {
        access->ComputePopulationGates(this);
        return true;
    }
    FSample* sample = ParentSample();
    if (sample == nullptr) return false;
    if (sample->Reload(true) != 0) return false;
    // Taken only after the reload has succeeded, and held to the end of the function while the
    // manager and its bits are in use.
    StObjectLocker lock(sample);
    FGateMgr* manager = sample->GetGateMgr();
    AssertMsg_(manager != nullptr, "gateMgr");
    StGetFullMask mask(this);
    FPopulationNode* master = Alias(0);
    // The workspace changes only when the count does: a count from the file
    // is counted again from the events below, and may come out the same.
    const SInt32 before = master->fCount;
    const bool stored = master->fCountStored != 0;
    master->fCountStored = 0;
    // Only a count made from events is worth remembering. With 500 from the file, before is 500
    // but remembered is kCountNotCounted, so the early return below is not taken and the events
    // are still consulted.
    const SInt32 remembered = stored ? kCountNotCounted : master->fCount;
    // Marks the master as busy. The loop below tells an undisturbed computation from an
    // invalidated one by whether this value has turned into kCountNotCounted.
    master->fCount = kCountComputing;
    for (;;) {
        if (!manager->ComputeGate(mask)) {
            master->fCount = remembered;
            // Bits and count were valid already.
            if (remembered > 0) return true;
            break;
        }
        // Invalidated while computing: the bits just made are stale.
        if (master->fCount != kCountNotCounted) break;
        // Before another round the bit is marked invalid and the negative bit given back, as both
        // describe events from before the change. The busy mark is then set again, or the next
        // round could not detect a further change.
        manager->SetMemberValid(master->fMaskBit, false);
        master->ReleaseNotGate(manager);
        master->fCount = kCountComputing;
    }
    // The busy mark must not outlive this function. If nobody has counted meanwhile, the count
    // becomes unknown, and a number from the file is then put back with its flag. For a stored 500
    // the loop below recounts: 500 again leaves the node unmodified, 498 leads to NodeModified.
    if (master->fCount == kCountComputing) master->fCount = kCountNotCounted;
    if (stored && master->fCount == kCountNotCounted) {
        master->fCount = before;
        master->fCountStored = 1;
    }
    // From the topmost population below the sample down to this node.
    std::vector<FPopulationNode*> path;
    // Collected from this node upwards and walked backwards, so ancestors get their counts before
    // their descendants. Aliases count through their masters.
    for (FAnalysisNode* node = this; node != nullptr && node->GetType() != kSampleNode; node = node->Parent())
        if (auto* population = dynamic_cast<FPopulationNode*>(node)) path.push_back(population);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if ((*it)->Alias(0)->fCountStored)
            (*it)->Count(false);   // counted again from the valid bits, never computing
        else if ((*it)->Alias(0)->fCount < 0)
            (*it)->Count(true);
    if (IAnalysisHost* host = GetHost()) host->RedrawWindow();
    if (master->fCount != before) NodeModified();
    return true;
}

// Returns a known count at once, or counts valid bits if compute is set. It starts a gate
// computation only for a stored count whose events are loaded, which is why ComputePopulationGates
// can call Count(true) on uncounted nodes without recursing. A negative result means no count.
SInt32 FPopulationNode::Count(bool compute)
{
    if (IGatePopulationAccess* access = ReplacedPopulationAccess()) return access->Count(this, compute);
    FSample* sample = ParentSample();
    if (sample == nullptr) return kCountNotCounted;
    FPopulationNode* master = Alias(0);
    // A count from the file is shown while the events are not loaded; once
    // they are, only a count of them is.
    const bool recount = master->fCountStored && sample->DataLoaded();
    if (!recount && (master->fCount >= 0 || !compute)) return master->fCount;
    FGateMgr* manager = sample->GetGateMgr();
    if (manager == nullptr || !sample->DataLoaded()) return master->fCount;
    StGetFullMask mask(this);
    if (manager->TestMemberValid(SInt32(mask))) {
        // TestMemberValid has vouched for the mask, so this merely counts bits that are already
        // there.
        const SInt32 counted = manager->Count(mask);
        // A count from the file that the events confirm is no change to announce.
        const bool confirmed = master->fCountStored && counted == master->fCount;
        // The count and its flag are settled before the announcement, so a listener that calls
        // back into Count gets the new number.
        master->fCount = counted;
        master->fCountStored = 0;
        if (!confirmed) sample->StatisticChanged(ParentSampleNode());
    } else if (recount) {
        if (compute) ComputePopulationGates();
        // The flag still being set means that the events gave no count. The file's number stays in
        // fCount but is not passed off as current: with 500 stored, events loaded and bits
        // invalid, the answer is kCountNotCounted.
        if (master->fCountStored) return kCountNotCounted;
    }
    return master->fCount;
}

bool FPopulationNode::CountIsStored() const { return Alias(0)->fCountStored != 0; }

// A fraction, not a percentage: 250 of 1000 events give 0.25. An unknown count or a missing sample
// gives -1, while a sample without events gives 0, which also avoids the division by zero.
float FPopulationNode::Frequency(bool compute)
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return -1.0f;
    const SInt32 count = Count(compute);
    if (count < 0) return -1.0f;
    const SInt32 events = sample->GetNRows();
    if (events <= 0) return 0.0f;
    return float(count) / float(events);
}

void FPopulationNode::RecalculateSelf(bool force)
{
    StNodeLocker lock(this);
    // A count made from events is current, so even a forced call ends here, before the base class
    // is reached. InvalidateDataSelf has to reset the count first if a recalculation is wanted.
    if (Alias(0)->fCount >= 0 && !Alias(0)->fCountStored) return;
    // A count from the file stands until the events can be read.
    if (Alias(0)->fCountStored && !force && !(ParentSample() != nullptr && ParentSample()->DataLoaded())) return;
    FSample* sample = ParentSample();
    if (force || (sample != nullptr && sample->DataLoaded())) ComputePopulationGates();
    // The graph windows plot the new events.
    FGraphNode::RecalculateSelf(force);
}

namespace {

// value x 100 with the current significant figures.
void AssignPercent(SString& out, double fraction) { out.Assign(float(fraction * 100.0), 0); }

}  // namespace

// False means that no answer can be given now, either because the node is locked or because it
// would take a computation the caller did not allow. True with an empty out means that there is
// nothing to report, such as no matching ancestor.
bool FPopulationNode::GetStatValue(EStatType kind, const SString& parameter, SString& out, SInt32 percentile,
                                   bool onlyExisting, bool compute)
{
    out.Clear();
    if (IsLocked()) return false;
    SString name(parameter);
    // A name may come with a closing colon; "CD4:" and "CD4" then find the same statistic child
    // and the same parameter.
    if (name.EndsWith(':')) name.Truncate(name.Length() - 1);
    const bool ownKind = StatStoredByPopNode(kind);
    // A count from the file is no answer for those who can compute: they
    // get the events' count, or the file's only when the events cannot be read.
    if (ownKind && (Count(true) < 0 || CountIsStored())) {
        if (!compute) return false;
        ComputePopulationGates();
    }
    FAnalysisNode* child = HasStatNode(kind, name, percentile);
    // The caller wants only statistics that have a node in the tree, so a missing one is a
    // finished, empty answer and not a failure.
    if (!ownKind && child == nullptr && onlyExisting) return true;
    switch (kind) {
        case kStat_FreqOfTotal:
            AssignPercent(out, Frequency(true));
            return true;
        case kStat_FreqOfParent:
        case kStat_FreqOfGrandparent:
        case kStat_FreqOf: {
            FAnalysisNode* reference = nullptr;
            if (kind == kStat_FreqOfParent) {
                reference = Parent();
            } else if (kind == kStat_FreqOfGrandparent) {
                // The parent's type is tested first so that the climb does not go past the
                // outline's root.
                if (Parent() != nullptr && Parent()->GetType() != kOutlineRootNodeType) reference = Parent()->Parent();
            } else {
                reference = dynamic_cast<FAnalysisNode*>(FindAncestorByName(name));
            }
            auto* population = reference != nullptr && reference->GetType() != kOutlineRootNodeType
                                   ? dynamic_cast<FPopulationNode*>(reference)
                                   : nullptr;
            if (population == nullptr) return true;
            // The reference needs a confirmed count as much as this node does. Computing this
            // node's gates serves for both, because that function also counts the populations on
            // the path above it.
            if (population->Count(true) < 0 || population->CountIsStored()) {
                if (!compute) return false;
                ComputePopulationGates();
            }
            // Both frequencies are fractions of the same sample: 0.05 here and 0.2 for the
            // reference give 25. A reference with no events or an unknown count cannot be divided
            // by and gives the invalid text.
            const float whole = population->Frequency(true);
            if (whole > 0)
                out.Assign(float(double(Frequency(true)) * 100.0 / whole), 0);
            else
                out.Assign(kInvalidStatString);
            return true;
        }
        case kStat_Count:
            out.Assign(Count(true));
            return true;
        default: break;
    }
    // A statistic child answers with its own value, computing it when asked.
    if (auto* statistic = dynamic_cast<FStatNode*>(child)) {
        if (compute) {
            statistic->RecalculateSelf(true);
            statistic->GetInfo(out);
            return true;
        }
        // A value that only comes from the file is refused here, so that a caller not allowed to
        // compute does not take it for a result of the present events.
        if (statistic->ValueIsStored()) return false;
        statistic->GetInfo(out);
        return !out.IsEmpty();
    }
    if (!compute) return false;
    if (FSample* sample = ParentSample()) {
        // No statistic child exists, so the sample works the value out directly from this
        // population's mask and no node is added to the tree. Without a sample, out stays empty
        // and the result is still true.
        StGetFullMask mask(this);
        sample->ComputeStat(kind, name, mask, percentile, out);
    }
    return true;
}

bool FPopulationNode::GetStatValue(const SString& statistic, const SString& parameter, SString& out,
                                   bool onlyExisting, bool compute)
{
    SInt32 percentile = 0;
    const EStatType kind = StatNameLookup(statistic, percentile);
    return GetStatValue(kind, parameter, out, percentile, onlyExisting, compute);
}

void FPopulationNode::InvalidateDataSelf()
{
    FSample* sample = ParentSample();
    AssertMsg_(sample != nullptr, "sample");
    FGateMgr* manager = sample->GetGateMgr();
    // A sample node has no gate bit and needs no manager here.
    AssertMsg_(manager != nullptr || fMaskBit <= 0, "gateMgr");
    // Done even if no count is known: Count trusts whatever TestMemberValid reports, so stale bits
    // left valid would be counted later.
    if (fMaskBit > 0) manager->SetMemberValid(fMaskBit, false);
    SString path;
    PopulationPath(path);
    sample->InvalidatePopulation(path);
    // The negative bit was made from the bits just marked stale. ReleaseNotGate accepts a null
    // manager, which a sample node may have.
    ReleaseNotGate(manager);
    // An unknown count has nothing to re-plot; a count being computed is
    // left to its computation.
    fCountStored = 0;
    if (fCount < 0) return;
    fCount = kCountNotCounted;
    sample->StatisticChanged(ParentSampleNode());
    FGraphNode::InvalidateDataSelf();
    if (IAnalysisHost* host = GetHost()) host->RedrawWindow();
}

// ---- parameter statistics -----------------------------------------------------------------

namespace {

// The parameter's statistic over the population's events; 0 without a
// parent sample.
template <class Statistic>
double OverPopulation(FPopulationNode* node, GParameter* parameter, const SString* name, bool& enough,
                      Statistic statistic)
{
    // Cleared before the first return, so a node without a sample reports too few events along
    // with its 0.
    enough = false;
    FSample* sample = node->ParentSample();
    if (sample == nullptr) return 0.0;
    FGateMgr* manager = sample->GetGateMgr();
    AssertMsg_(manager != nullptr, "gateMgr");
    StGetFullMask mask(node);
    // A name, when given, replaces the parameter argument; the callers below pass one or the
    // other.
    if (name != nullptr) parameter = sample->FindParmByName(*name, true);
    AssertMsg_(parameter != nullptr, "parm");
    // The parameter is loaded before its number of events is read, as that number ends the range
    // handed to the statistic. The mask stays held until the statistic has returned.
    sample->LoadParm(parameter);
    return statistic(parameter, manager, SInt32(mask), parameter->GetNumEvents());
}

}  // namespace

double FPopulationNode::Median(const SString& parameterName, bool& enough)
{
    return OverPopulation(this, nullptr, &parameterName, enough,
                          [&enough](GParameter* p, FGateMgr* gates, SInt32 mask, SInt32 end) {
                              return p->Median(gates, mask, true, 0, end, enough);
                          });
}

double FPopulationNode::Median(GParameter* parameter, bool& enough)
{
    return OverPopulation(this, parameter, nullptr, enough,
                          [&enough](GParameter* p, FGateMgr* gates, SInt32 mask, SInt32 end) {
                              return p->Median(gates, mask, true, 0, end, enough);
                          });
}

double FPopulationNode::Percentile(const SString& parameterName, float percentile, bool& enough)
{
    return OverPopulation(this, nullptr, &parameterName, enough,
                          [&enough, percentile](GParameter* p, FGateMgr* gates, SInt32 mask, SInt32 end) {
                              return p->Percentile(gates, mask, percentile, true, 0, end, enough);
                          });
}

bool FPopulationNode::SampleHasParm(const SString& name)
{
    FSample* sample = ParentSample();
    AssertMsg_(sample != nullptr, "sample");
    return sample->FindParmByName(name, false) != nullptr;
}

void FPopulationNode::GetChildrensStatsStr(SString& out)
{
    for (FAnalysisNode* child = Child(); child != nullptr; child = child->Next()) {
        if (child->GetType() != kStatisticNode) continue;
        auto* statistic = dynamic_cast<FStatNode*>(child);
        if (statistic == nullptr) continue;
        SString name;
        statistic->GetFullName(name);
        // out is appended to, not cleared, and the separator goes in front of each name once there
        // is text. Statistics A and B give "A", a carriage return, "B"; text the caller already
        // had is kept and separated too.
        if (!out.IsEmpty()) out.Append('\r');
        out.Append(name);
    }
}

void FPopulationNode::GetQYMLStatCommands(SStringArray& commands, SString& path)
{
    PopulationPath(path);
    commands.Clear();
    IAnalysisHost* host = GetHost();
    GenericPreferences* preferences = PrefObj(host != nullptr ? host->AnalysisPreferences() : nullptr);
    // 3 stands for no fixed choice: this and any number other than 0, 1 or 2 falls through the
    // switch, leaving the kind to the ofParent setting. Without preferences the result is the
    // frequency of parent.
    SInt32 choice = 3;
    bool ofParent = true;
    if (preferences != nullptr) {
        choice = preferences->GetPreferenceSource(TE_DefaultStatistic)->TE_DefaultStatistic;
        ofParent = preferences->GetPreferenceSource(WS_ShowFrequencyOfParent)->WS_ShowFrequencyOfParent;
    }
    EStatType kind = ofParent ? kStat_FreqOfParent : kStat_FreqOfTotal;
    switch (choice) {
        case 0: kind = kStat_FreqOfParent; break;
        case 1: kind = kStat_FreqOfTotal; break;
        case 2: kind = kStat_Count; break;
        default: break;
    }
    commands.InsertItemAt(0, SString(kQyntelStatisticStrings[kind]));
}

// ---- tree ---------------------------------------------------------------------------------

void FPopulationNode::RefreshIfVisible()
{
    if (IAnalysisHost* host = GetHost()) host->RedrawWindow();
}

bool FPopulationNode::AcceptAsChild(TwistListNode* node)
{
    return node != nullptr && (node->GetType() == kSampleNode || node->GetType() == kPopulationNode);
}

void FPopulationNode::InsertChild(TwistListNode* node, bool invalidate)
{
    // The node is in the tree before anyone is told, so those who react can find it there. Only
    // populations are announced, and the message carries this parent, not the new child.
    FAnalysisNode::InsertChild(node, invalidate);
    if (node == nullptr || node->GetType() != kPopulationNode) return;
    TellGatingWindows(this, [](IGraphWindowService& windows, LWindow* window) { windows.PolygonAdded(window); });
    BroadcastMessage(kPopulationAddedMessage, this);
}

SInt16 FPopulationNode::CountSubpopulations()
{
    // Starts at 1 for the node itself: a population with two child populations, one of which has a
    // child of its own, gives 4.
    SInt16 n = 1;
    for (FAnalysisNode* child = Child(); child != nullptr; child = child->Next())
        if (child->GetType() == kSampleNode || child->GetType() == kPopulationNode)
            if (auto* population = dynamic_cast<FPopulationNode*>(child)) n += population->CountSubpopulations();
    return n;
}

// Looks at direct children only, and skips those without a gate.
SInt32 FPopulationNode::CountSquareKids()
{
    SInt32 n = 0;
    for (FAnalysisNode* child = Child(); child != nullptr; child = child->Next()) {
        if (child->GetType() != kPopulationNode) continue;
        auto* population = dynamic_cast<FPopulationNode*>(child);
        FGate* gate = population != nullptr ? population->GetGate() : nullptr;
        if (gate != nullptr && gate->IsRectangular()) ++n;
    }
    return n;
}

FPopulationNode* FPopulationNode::ParentPopulation() const
{
    FAnalysisNode* parent = Parent();
    return parent != nullptr && parent->IsPopulation() ? dynamic_cast<FPopulationNode*>(parent) : nullptr;
}

// Together with NextPopulation this walks the child populations while stepping over statistics and
// other nodes between them.
FPopulationNode* FPopulationNode::ChildPopulation() const
{
    for (FAnalysisNode* child = Child(); child != nullptr; child = child->Next())
        if (child->IsPopulation()) return dynamic_cast<FPopulationNode*>(child);
    return nullptr;
}

FPopulationNode* FPopulationNode::NextPopulation() const
{
    for (FAnalysisNode* next = Next(); next != nullptr; next = next->Next())
        if (next->IsPopulation()) return dynamic_cast<FPopulationNode*>(next);
    return nullptr;
}

void FPopulationNode::SetWorkspace(FWorkspace* workspace)
{
    FGraphNode::SetWorkspace(workspace);
    if (FSample* sample = ParentSample())
        if (FGateMgr* manager = sample->GetGateMgr())
            if (GetMaskBit() > 0)
                if (FGate* gate = manager->GetGate(GetMaskBit())) gate->SetPopulation(this);
}

void FPopulationNode::GetInfo(SString& name, UInt32& indent, UInt32& type, bool& hasTwistDown, bool& showSublist,
                              UInt32& adornment, SInt32& badge)
{
    FAnalysisNode::GetInfo(name, indent, type, hasTwistDown, showSublist, adornment, badge);
    FGate* gate = GetGate();
    if (gate == nullptr) return;
    // The order of the tests decides, since a gate can meet several: one that is both tethered and
    // outside gets 85, not 73. A gate that meets none keeps the type set by the base class.
    if (gate->IsMagnetic())
        type = 72;
    else if (gate->IsReferential())
        type = 83;
    else if (gate->IsTethered())
        type = 85;
    else if (gate->GetOutside())
        type = 73;
    else if (gate->GetGateType() == kGateTypeTree)
        type = 74;
    else if (gate->GetGateType() == kGateTypeBackground)
        type = 75;
    else if (gate->GetGateType() == kGateTypeBoolean)
        type = 76;
}

// ---- dependencies -------------------------------------------------------------------------

void FPopulationNode::ListenToMessage(MessageT message, void* param)
{
    switch (message) {
        case kNodeDataInvalidatedMessage:
        case msg_BroadcasterDied:
            // A closing workspace tears its nodes down: nothing to follow.
            if (IAnalysisHost* host = GetHost(); host != nullptr && host->IsBeingClosed()) return;
            // The links are renewed before the data is invalidated, because a path may now lead to
            // another node or to none.
            AssignNodeListeners(true);
            InvalidateData(false);
            return;
        case kPopulationGateMovedMessage:
            if (FGate* gate = GetGate(); gate != nullptr && gate->IsReferential()) InvalidateData(false);
            return;
        case kKeywordChangedMessage: {
            FGate* gate = GetGate();
            if (gate == nullptr || !gate->IsReferential() || param == nullptr) return;
            // The record's second field points to the keyword's name.
            const SString* keyword = static_cast<const SString* const*>(param)[1];
            if (keyword == nullptr || keyword->IsEmpty()) return;
            SString text, name(*keyword);
            gate->GetReferentialQYML(text);
            text.ToUpper();
            name.ToUpper();
            // Both strings are in upper case, so case does not matter. The search is for a
            // substring: the keyword DATE is also found in a text with UPDATED, which merely
            // causes an extra invalidation.
            if (text.Find(static_cast<const char*>(name)) >= 0) {
                AssignNodeListeners(true);
                InvalidateData(false);
            }
            return;
        }
        default: FGraphNode::ListenToMessage(message, param);
    }
}

// Finds the nodes this gate is defined by and listens to them, each gate kind naming them in its
// own way. It can be called repeatedly, since existing links are kept and only a new one
// invalidates the node. With warn set, a boolean gate's missing population is reported.
void FPopulationNode::AssignNodeListeners(bool warn)
{
    FGate* gate = GetGate();
    if (gate == nullptr) return;
    bool linked = false;
    auto listenTo = [this, &linked](FAnalysisNode* node) {
        // The node does not follow itself or its ancestors, nor a node in destruction, whose link
        // would be dead at once.
        if (node == nullptr || node == this || HasAncestor(node) || node->IsDestroying()) return;
        if (!node->HasListener(this)) {
            node->AddListener(this);
            linked = true;
        }
    };
    if (gate->IsTethered()) {
        SString tethering;
        gate->GetTethering(tethering);
        const SInt32 tab = tethering.Find('\t');
        // Only the text before the first tab is the path: "Lymphocytes", a tab and more text leave
        // "Lymphocytes". The path is looked up from the parent, not from this node.
        if (tab >= 0) tethering.Delete(tab, tethering.Length() - tab);
        if (FAnalysisNode* parent = Parent())
            if (FAnalysisNode* node = parent->FindByPath(tethering, true); node != nullptr && node->IsPopulation())
                listenTo(node);
    } else if (gate->IsReferential()) {
        SString text;
        gate->GetReferentialQYML(text);
        QYML qyml(true);
        char* broken = nullptr;
        LArray* pieces = nullptr;
        if (qyml.BreakText(text.Data(), text.Length(), broken, pieces) > 0 && pieces != nullptr) {
            FSample* sample = ParentSample();
            // LArray counts from 1, so the last piece has the index GetCount().
            for (ArrayIndexT i = 1; i <= ArrayIndexT(pieces->GetCount()); ++i) {
                QYMLPieceInfo piece;
                if (!pieces->FetchItemAt(i, &piece)) continue;
                // Set before GetDependentNode is asked, so that the piece is resolved within this
                // node's sample.
                piece.sample = sample;
                if (FAnalysisNode* node = qyml.GetDependentNode(piece); node != nullptr && !HasAncestor(node))
                    listenTo(node);
                // A keyword's value comes from the sample, which announces
                // its keyword changes.
                if (piece.type == kQYMLKeywordPiece && sample != nullptr && !sample->HasListener(this)) {
                    sample->AddListener(this);
                    linked = true;
                }
            }
        }
        DefiningGateChanged();
    } else if (auto* boolean = dynamic_cast<FBooleanGate*>(gate)) {
        SStringArray paths;
        boolean->GetPaths(paths);
        for (SInt32 i = 0; i < paths.GetCount(); ++i) {
            SString path(*paths[i]);
            FAnalysisNode* start = nullptr;
            if (path.StartsWith('/')) {
                FPopulationNode* at = this;
                while (at != nullptr && path.StartsWith('/')) {
                    // Each leading slash climbs one population. "//A" goes to the grandparent and
                    // looks for A there, while plain "A" is looked up from the sample node.
                    // Climbing past the topmost population leaves start null, and the path counts
                    // as not found.
                    at = at->ParentPopulation();
                    path.Delete(0, 1);
                }
                start = at;
            } else {
                start = ParentSampleNode();
            }
            FPopulationNode* found = nullptr;
            if (start != nullptr) start->HasPopulation(path, found);
            if (found != nullptr) {
                listenTo(found);
            } else if (warn && !fMissingRefReported) {
                SString own;
                Path(own);
                Notify(172, static_cast<const char*>(own));
                // Remembered in the node, so that one with several missing paths, or one whose
                // listeners are assigned again, notifies only once.
                fMissingRefReported = 1;
            }
        }
    }
    IAnalysisHost* host = GetHost();
    // While the host is still being read no invalidation follows, or the counts just taken from
    // the file would be thrown away.
    if (linked && (host == nullptr || !host->IsBeingRead())) InvalidateData(false);
}

// ---- saved forms --------------------------------------------------------------------------

void FPopulationNode::WriteSelf(SCommonStreamIO& stream)
{
    FGraphNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Population node specifics."), SString());
    // The order has to match ReadSelf: base data, the master's count, then the gate. A count left
    // at a negative marker is harmless, as TakeStoredCount turns any negative number into not
    // counted.
    stream << Alias(0)->fCount;
    if (FGate* gate = GetGate())
        gate->WriteSelf(stream);
    else
        stream << UInt32(0);
}

void FPopulationNode::ReadSelf(SCommonStreamIO& stream, FPopulationNode* master,
                               const FAnalysisReadContext& context)
{
    if (master == nullptr) master = Alias(0);
    FSample* sample = context.sample;
    const SInt32 version = stream.GetVersion();
    if (version >= kFirstColourVersion && version <= kLastColourVersion) {
        UInt16 red = 0, green = 0, blue = 0;
        UInt32 word = 0;
        // The values are read and dropped, just to bring the stream to the count that follows.
        stream >> red >> green >> blue >> word;
    }
    SInt32 count = kCountNotCounted;
    stream >> count;
    master->TakeStoredCount(count);
    SString name(fName);
    bool outOfRange = false;
    IAnalysisHost* host = GetHost();
    // Given a copy of the name, so the node's own fName cannot be altered by creating the gate.
    FGate* gate = FGate::CreateNewGate(stream, name, sample, host != nullptr ? host->AnalysisPreferences() : nullptr,
                                       &outOfRange);
    fReadDamaged = outOfRange ? 1 : 0;
    AdoptReadGate(gate, ReadingGateMgr(sample, context.group));
}

void FPopulationNode::TakeStoredCount(SInt32 count)
{
    // No count is below 0: any such number means not counted.
    fCount = count >= 0 ? count : kCountNotCounted;
    // The flag is what makes Count check the number against the events once they are loaded. 0 is
    // a proper stored count.
    fCountStored = count >= 0 ? 1 : 0;
}

// Undoes AdoptReadGate for a node whose reading is abandoned. It needs the same context as the
// read, because the manager is found from that. Aliases have no gate of their own to return.
void FPopulationNode::GiveBackReadGate(const FAnalysisReadContext& context)
{
    if (Alias(0) != this || fMaskBit <= 0) return;
    if (FGateMgr* manager = ReadingGateMgr(context.sample, context.group)) {
        if (fNegativeMaskBit > 0) manager->ReleaseGateBit(fNegativeMaskBit);
        manager->DeleteGate(fMaskBit);
    }
    // Cleared so that the destructor finds no bit and does not delete the gate a second time.
    fMaskBit = 0;
    fNegativeMaskBit = -1;
    fReadGate = nullptr;
}

// The one-argument form cannot supply a master or a context, so calling it is an error; the
// three-argument form does the reading.
void FPopulationNode::ReadSelf(SCommonStreamIO&) { AssertionFailed("false", __FILE__, __LINE__); }

void FPopulationNode::StreamSelfToXML(SXMLElement* element)
{
    FGraphNode::StreamSelfToXML(element);
    // The default is the same as in StreamSelfFromXML, so a count that is not known comes back as
    // not known.
    element->Add(XMLAttr_PN_Count, Alias(0)->fCount, SInt32(kCountNotCounted));
    if (FGate* gate = GetGate())
        if (SXMLElement* child = gate->StreamToXML()) element->AddElement(child);
}

void FPopulationNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    FGraphNode::StreamSelfFromXML(element, context);
    SInt32 count = kCountNotCounted;
    element->Get(XMLAttr_PN_Count, count, SInt32(kCountNotCounted));
    Alias(0)->TakeStoredCount(count);
    FGate* gate = nullptr;
    // A group's population may come without a gate element; gate then stays null, which
    // AdoptReadGate accepts.
    if (SXMLElement* child = FirstGateElement(element)) {
        gate = FGate::StreamFromXML(child, context.sample, context);
    } else if (GetType() == kPopulationNode && context.sample != nullptr && context.group == nullptr) {
        // Every population of a sample is written with its gate: without
        // one it would count no events and let its children count them all.
        Throw_(err_BadStreamData);
    }
    AdoptReadGate(gate, ReadingGateMgr(context.sample, context.group));
}

// Takes ownership of the gate: it is either handed to the manager or deleted here. In the failing
// cases fMaskBit is left as it was and fReadGate is null.
void FPopulationNode::AdoptReadGate(FGate* gate, FGateMgr* manager)
{
    fReadGate = nullptr;
    if (gate == nullptr) return;
    if (manager == nullptr) {
        delete gate;
        return;
    }
    SInt16 h = 0, v = 0;
    auto* polygonGate = dynamic_cast<FPolygonGate*>(gate);
    ObPolygon* polygon = polygonGate != nullptr ? polygonGate->GetPolygon() : nullptr;
    // Saved before the gate is added and put back afterwards, so the polygon ends with the offset
    // it was read with, whatever happens to it in between.
    if (polygon != nullptr) polygon->GetRawComputationalOffset(h, v);
    manager->AddGate(gate);
    // No free bit: the manager did not take the gate.
    if (gate->GetGateBit() <= 0 || manager->GetGate(gate->GetGateBit()) != gate) {
        delete gate;
        return;
    }
    gate->SetPopulation(this);
    if (polygon != nullptr) polygon->SetRawComputationalOffset(h, v);
    fMaskBit = gate->GetGateBit();
    // A plain reference, not ownership: the manager holds the gate, and GiveBackReadGate merely
    // sets this to null.
    fReadGate = gate;
}

// ---- the held full mask -------------------------------------------------------------------

StGetFullMask::StGetFullMask(TwistListNode* node) { SwitchToNode(node); }

StGetFullMask::~StGetFullMask()
{
    // Only masks numbered from 0 were allocated; -1 stands for no mask and has nothing to release.
    if (fMask >= 0) GMM_ReleaseMask(fMask);
}

void StGetFullMask::SwitchToNode(TwistListNode* node)
{
    if (fMask >= 0) GMM_ReleaseMask(fMask);
    // Reset before the new mask is fetched, so if GetFullMask fails the old mask is not released
    // twice. The constructor comes through here too and needs fMask to start below 0.
    fMask = -1;
    // Starts at the node itself and climbs to the nearest population, so a statistic node gets the
    // mask of the population it belongs to. If there is none, or the node is null, the mask stays
    // -1.
    for (TwistListNode* at = node; at != nullptr; at = at->Parent(short(0))) {
        if (auto* population = dynamic_cast<FPopulationNode*>(at)) {
            fMask = population->GetFullMask();
            return;
        }
    }
}
