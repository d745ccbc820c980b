/*
 * Keeps a list of clone names and turns a change to one clone into a later copy to its namesakes.
 * UpdateClones records the changed node's name and path in fCloneChanges and queues a task;
 * ExecuteTask then runs PropagateCloneChanges, which finds the namesakes in the tree and copies
 * into them. Clone names are matched without regard to case. Only the name list is streamed, so
 * pending changes are not saved. The gate manager is made on first need and deleted with its
 * owner.
 */
#include "Source/Data/Gates/FGateOwner.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <memory>
#include <vector>

namespace {

SString NodeName(FAnalysisNode* node)
{
    SString name;
    if (node)
        CloneTreeAccess::Get().GetName(node, name);
    return name;
}

// Restores the propagation flag on every path.
class StPropagating {
public:
    explicit StPropagating(UInt8& flag) : fFlag(flag), fOld(flag) { fFlag = 1; }
    ~StPropagating() { fFlag = fOld; }
    StPropagating(const StPropagating&) = delete;
    StPropagating& operator=(const StPropagating&) = delete;

private:
    UInt8& fFlag;
    UInt8 fOld;
};

}  // namespace

FGateOwner::FGateOwner() : fCloneChanges(0)
{
    fCloneGateNames.SetCaseSensitive(false);
    fCloneChanges.Initialize(0);
    fCloneChanges.SetCaseSensitive(false);
}

FGateOwner::~FGateOwner() { delete fGateMgr; }

void FGateOwner::MakeGateMgr()
{
    // An existing manager is kept even if GetNRows() has changed since, so its event count is the
    // one from when it was made.
    if (fGateMgr != nullptr)
        return;
    const SInt32 rows = GetNRows();
    AssertMsg_(rows >= 0, "nRows >= 0");
    fGateMgr = new FGateMgr(static_cast<UInt32>(rows), this);
}

SInt16 FGateOwner::Load(bool withMembership)
{
    MakeGateMgr();
    if (withMembership && fGateMgr)
        return fGateMgr->Load();
    return 0;
}

SInt16 FGateOwner::Purge()
{
    if (fGateMgr)
        fGateMgr->Purge();
    return 0;
}

bool FGateOwner::IsClone(const SString& name)
{
    for (SInt32 i = 0; i < fCloneGateNames.GetCount(); ++i)
        if (fCloneGateNames[i]->IsEqualCaseless(name))
            return true;
    return false;
}

bool FGateOwner::IsClone(FAnalysisNode* node) { return node && IsClone(NodeName(node)); }

void FGateOwner::Clone(FAnalysisNode* node, bool propagate)
{
    if (!node)
        return;
    const SString name = NodeName(node);
    // Nothing happens when the name is already a clone and propagate is false. The name must be in
    // the list before UpdateClones runs, because that method ignores names it does not find there.
    if (propagate || !IsClone(name)) {
        if (!IsClone(name))
            fCloneGateNames.InsertItemAt(fCloneGateNames.GetCount(), name);
        UpdateClones(node);
    }
}

void FGateOwner::Unclone(FAnalysisNode* node)
{
    const SString name = NodeName(node);
    for (SInt32 i = fCloneGateNames.GetCount() - 1; i >= 0; --i)
        if (fCloneGateNames[i]->IsEqualCaseless(name))
            fCloneGateNames.Delete(i);
}

void FGateOwner::UpdateClones(FAnalysisNode* node)
{
    // While PropagateCloneChanges is copying, changes to the nodes it writes must not be recorded
    // as new ones.
    if (fPropagating || !node)
        return;
    const SString name = NodeName(node);
    if (!IsClone(name))
        return;
    // There is one row per name: a second change before the task runs adds nothing, and the row
    // keeps the path of the node changed first. Content is copied only when the task runs, so
    // later edits to that node are included.
    for (SInt32 r = 0; r < fCloneChanges.GetNRows(); ++r) {
        const SString* cell = fCloneChanges.GetCell(r, 0);
        if (cell && cell->IsEqualCaseless(name))
            return;
    }
    SString path;
    CloneTreeAccess::Get().PopulationPath(node, path);
    SStringArray* row = fCloneChanges[SStringArray::NextNewElement];
    row->InsertItemAt(0, name);
    row->InsertItemAt(1, path);
    // The task carries only its code. The rows stay in fCloneChanges, and without a task manager
    // they wait there until PropagateCloneChanges is called.
    if (gTaskManager) {
        TaskInput input;
        input.code = kClonePropagationCode;
        gTaskManager->AddTask(kCloneTaskType, kClonePropagationPriority, this, input, nullptr, 1);
    }
}

void FGateOwner::CloneDeleted(FAnalysisNode* node)
{
    const SString name = NodeName(node);
    if (!IsClone(name))
        return;
    TSArray<FAnalysisNode*> nodes;
    CloneTreeAccess::Get().AllNodes(CloneTreeAccess::Get().TreeRoot(GetOwnerNode()), nodes);
    // The name stays a clone while another node bears it. The node itself is skipped, so the
    // result is the same whether or not it is still in the tree.
    for (SInt32 i = 0; i < nodes.GetCount(); ++i)
        if (nodes[i] != node && NodeName(nodes[i]).IsEqualCaseless(name))
            return;
    Unclone(node);
}

void FGateOwner::PropagateCloneChanges()
{
    const SInt32 rows = fCloneChanges.GetNRows();
    if (rows == 0)
        return;
    // If a copy throws, the flag is still restored, but the rows are not cleared and remain
    // pending.
    StPropagating propagating(fPropagating);
    ICloneTreeAccess& tree = CloneTreeAccess::Get();
    FAnalysisNode* root = CloneTreeAccess::Get().TreeRoot(GetOwnerNode());
    // Both are indexed by row: changed remembers a source once found, so it is not looked up again
    // for the next namesake, and gone marks a row whose source no longer exists.
    std::vector<FAnalysisNode*> changed(static_cast<size_t>(rows), nullptr);
    std::vector<bool> gone(static_cast<size_t>(rows), false);
    TSArray<FAnalysisNode*> nodes;
    tree.AllNodes(root, nodes);
    for (SInt32 i = 0; i < nodes.GetCount(); ++i) {
        FAnalysisNode* node = nodes[i];
        const SString name = NodeName(node);
        SInt32 row = -1;
        for (SInt32 r = 0; r < rows && row < 0; ++r) {
            const SString* cell = fCloneChanges.GetCell(r, 0);
            if (cell && cell->IsEqualCaseless(name))
                row = r;
        }
        if (row < 0 || gone[static_cast<size_t>(row)])
            continue;
        const SString* rowPath = fCloneChanges.GetCell(row, 1);
        const SString wanted = rowPath ? *rowPath : SString();
        SString path;
        tree.PopulationPath(node, path);
        // The node at the recorded path is the source, which must not be copied onto itself.
        if (path.IsEqual(wanted))
            continue;
        FAnalysisNode*& source = changed[static_cast<size_t>(row)];
        if (!source) {
            source = tree.HasPopulation(root, wanted);
            // The changed population was deleted or renamed since: nothing
            // to copy from, so the row is dropped.
            if (!source) {
                gone[static_cast<size_t>(row)] = true;
                continue;
            }
        }
        tree.CopyContent(node, source);
    }
    fCloneChanges.Initialize(0);
}

void FGateOwner::ExecuteTask(TaskInput& input, TaskOutput&)
{
    if (input.code == kClonePropagationCode) {
        PropagateCloneChanges();
        return;
    }
    AssertionFailed("false", __FILE__, __LINE__);
}

void FGateOwner::ReadSelf(SCommonStreamIO& stream)
{
    // Nothing is read from such a stream, and the current names stay.
    if (stream.GetVersion() <= 114)
        return;
    SStringArray names;
    if (!names.StreamFrom(stream))
        Throw_(err_BadStreamData);
    fCloneGateNames.Clear();
    // The names were read into a separate array, so a failed read leaves the old list whole. Names
    // that differ only in case, such as CD4 and cd4, collapse into the first.
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (!IsClone(*names[i]))
            fCloneGateNames.InsertItemAt(fCloneGateNames.GetCount(), *names[i]);
}

void FGateOwner::WriteSelf(SCommonStreamIO& stream)
{
    if (!fCloneGateNames.StreamTo(stream))
        Throw_(writErr);
}

void FGateOwner::StreamGOToXML(SXMLElement* element)
{
    if (!element)
        return;
    auto list = std::make_unique<SXMLElement>(SString("CloneGateList"), 1);
    list->AddElement(fCloneGateNames.StreamToXML());
    element->AddElement(list.release());
}

void FGateOwner::StreamGOFromXML(SXMLElement* element)
{
    if (!element)
        return;
    SXMLElement* list = element->GetFirstElement("CloneGateList");
    // A missing list leaves the current names alone, while one that is present replaces them even
    // when it holds no names.
    if (!list)
        return;
    SXMLElement* names = SXMLElement::Unwrap(list, XMLElem_StringArray);
    if (!names)
        return;
    SStringArray read;
    read.StreamFromXML(names);
    fCloneGateNames.Clear();
    for (SInt32 i = 0; i < read.GetCount(); ++i)
        if (!IsClone(*read[i]))
            fCloneGateNames.InsertItemAt(fCloneGateNames.GetCount(), *read[i]);
}
