/*
 * Acts as the root population of a sample's analysis tree: it ties the tree to its FSample,
 * supplies names and outline cells, and reads and writes the tree in binary and XML form. Each
 * node that holds a sample also holds a node reference on it, given back on destruction, while the
 * sample points back to one node. Both reading paths take the sample first and pass it on in the
 * read context, because the gates below belong to it; the count then comes from its events. New
 * populations are created, placed in the tree and then announced, in that order.
 */
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNodeXMLNames.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <memory>
#include <vector>

// ExtractComment tries these in order, so the first spelling wins when a sample has both.
const char* const kCommentKeywords[2] = {"$Comment", "$Com"};

namespace {

// Streams of this version and later carry the deleted byte.
constexpr SInt32 kDeletedByteVersion = 72;
constexpr const char* kAttrDeleted = "deleted";

// Outline column kinds a sample row fills itself.
enum : UInt8 {
    // Name, cells and file name can be filled without a sample; the other kinds need one. A column
    // kind not listed here goes to TwistListNode.
    kColumnName = 1,
    kColumnCells = 3,
    kColumnKeyword = 5,
    kColumnReagent = 6,
    kColumnMatrixName = 7,
    kColumnFileName = 8,
    kColumnCollectionTime = 9,
    kColumnMatrixValues = 14,
    kColumnDataFilePath = 15,
    kColumnFCSVersion = 17,
};

// The workspace's value of a preference (the application's defaults
// without workspace or preferences).
template <typename T>
T WorkspacePref(IAnalysisHost* host, UInt32 id, T PreferencesRecord::*field)
{
    // The id picks the record that supplies the value and the member pointer picks the field in
    // it, so callers must pass a matching pair.
    GenericPreferences* prefs = PrefObj(host != nullptr ? host->AnalysisPreferences() : nullptr);
    if (prefs == nullptr) return PreferencesRecord().*field;
    return prefs->GetPreferenceSource(id)->*field;
}

SString Heading(const SVColumn& column) { return SString().Assign(column.heading); }

// A sample identity missing from the workspace is reported once per
// workspace (a document's reading).
void ReportMissingSample(IAnalysisHost* host)
{
    static UInt32 sReportedFor = 0;
    // Without a host the key is 0, which is also the initial value of sReportedFor, so the test
    // below never takes 0 as already reported.
    const UInt32 key = host != nullptr ? host->CreationStamp() : 0;
    if (sReportedFor == key && key != 0) return;
    sReportedFor = key;
    Notify("The workspace refers to a sample it does not hold; that sample's analysis was not read.");
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

FSampleNode::FSampleNode(UInt32 type) : FPopulationNode(type) {}

FSampleNode::FSampleNode(FSample* sample, const SString& name, FWorkspace* workspace)
    : FPopulationNode(name, 1, 0, kSampleNodeType, workspace)
{
    if (sample != nullptr) TakeSample(sample);
}

// The copy shares the source's sample and adds its own reference, but does not call SetNode: the
// sample goes on pointing to the node it had. The destructor's comparisons with GetNode() rely on
// this.
FSampleNode::FSampleNode(FSampleNode* source) : FPopulationNode(source)
{
    FSample* sample = source != nullptr ? source->GetSample() : nullptr;
    if (sample == nullptr) AssertionFailed("fSample", __FILE__, __LINE__);
    fSample = sample;
    fSample->AddNodeReference();
}

FSampleNode::FSampleNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace)
    : FPopulationNode(stream, type, workspace, nullptr, FAnalysisReadContext())
{
    // Set before ReadSelf, which uses it to find the new sample's workspace and the host.
    fWorkspace = workspace;
    try {
        ReadSelf(stream);
    } catch (...) {
        // No destructor runs for a node whose reading failed: give back
        // what was read so far.
        if (TwistListNode* children = Child(short(0))) {
            // Unhooked before being discarded, because the base part of this node is still
            // destroyed after the rethrow and must not find children that are already gone.
            SetChild(nullptr);
            DiscardDetached(children);
        }
        // Still null if the sample's own record failed to read; the unique_ptr in ReadSelf has
        // then freed it. Once TakeSample has run, this node must undo both the back pointer and
        // the reference.
        if (FSample* sample = fSample) {
            fSample = nullptr;
            if (sample->GetNode() == this) sample->ClearNode();
            // A result of 1 or less is taken to mean that no other node uses the sample. ReadSelf
            // created it with make_unique, so a plain delete matches.
            if (sample->RemoveNodeReference() <= 1) delete sample;
        }
        throw;
    }
}

// Adds a reference and makes this node the one the sample points back to. It does not release a
// sample held before, so call it on a node that has none.
void FSampleNode::TakeSample(FSample* sample)
{
    fSample = sample;
    fSample->AddNodeReference();
    fSample->SetNode(this, this);
}

FSampleNode::~FSampleNode()
{
    SetDestroying(true);
    FSample* sample = fSample;
    if (sample == nullptr) return;
    // Cleared before the calls below, so code they reach finds no sample on a node that is being
    // destroyed.
    fSample = nullptr;
    // The manager reads the sample, which must still exist.
    IAnalysisHost* host = AnalysisHostOf(fWorkspace);
    // The manager hears about the master node alone: a node whose fAlias is another, or a copy the
    // sample does not point to, goes without notice.
    if (fAlias == this && sample->GetNode() == this && host != nullptr && host->SampleManager() != nullptr)
        host->SampleManager()->SampleNodeDeleted(sample);
    if (sample->GetNode() == this) sample->ClearNode();
    // Comes last, since it may end the sample's life and the steps above still use it.
    if (sample->RemoveNodeReference() <= 1) sample->DeleteExec();
}

// Falls back to this node when fAlias is not a sample node, so callers can use the result without
// a null test.
FSampleNode* FSampleNode::Alias(char*) const
{
    auto* master = dynamic_cast<FSampleNode*>(fAlias);
    return master != nullptr ? master : const_cast<FSampleNode*>(this);
}

void FSampleNode::UpdateDimensionMenu()
{
    UpdateDimensionMenuSelf();
    if (FAnalysisNode* child = Child()) child->UpdateDimensionMenu();
}

// The analysis stays in memory, so clearing the flag brings it back, though the closed window is
// not reopened. While the flag is set, WriteSelf leaves the children out.
void FSampleNode::SetDeleted(bool deleted)
{
    fDeleted = deleted;
    if (deleted) CloseWindow();
}

STreeNode* FSampleNode::CopyNode() { return new FSampleNode(this); }

// Like CopyNode, this yields a node on the same sample, not a copy of the sample; the gate owner
// is ignored.
TwistListNode* FSampleNode::DupSelf(FGateOwner*) { return new FSampleNode(this); }

// ---- the whole sample as a population ---------------------------------------------------

SInt32 FSampleNode::Count(bool)
{
    // The number is stored on the master node, so aliases share it, while the sample asked is the
    // one this node holds.
    FSampleNode* master = Alias(static_cast<char*>(nullptr));
    // The sample's own event count, never one a file held.
    master->fCountStored = 0;
    // A missing sample gives kCountNotCounted, which keeps it apart from a sample with 0 events.
    master->fCount = fSample != nullptr ? fSample->GetNRows() : kCountNotCounted;
    return master->fCount;
}

void FSampleNode::Open() { FPopulationNode::Open(); }

namespace {

// Each node below that shows a value read from a file, parents first.
void ScheduleStoredValues(FAnalysisNode* node)
{
    // Descends into c whether or not c itself was scheduled, since a stored statistic can sit
    // below a population whose count is not stored. The starting node is not checked; for a
    // sample, Count clears its stored mark anyway.
    for (FAnalysisNode* c = node->Child(); c != nullptr; c = c->Next()) {
        auto* statistic = dynamic_cast<FStatNode*>(c);
        auto* population = dynamic_cast<FPopulationNode*>(c);
        if ((statistic != nullptr && statistic->ValueIsStored()) ||
            (population != nullptr && population->CountIsStored()))
            c->ScheduleSavedValueCheck();
        ScheduleStoredValues(c);
    }
}

}  // namespace

void FSampleNode::OwnerDataLoaded()
{
    // The outline, tables and layouts then show what the events give, not
    // what the workspace was saved with; nothing else is recomputed.
    if (gTaskManager != nullptr && !fDeleted) ScheduleStoredValues(this);
}

// Returns false, with count and mask untouched, when the path leads to nothing or to a node that
// is not a population.
bool FSampleNode::OwnerPopulation(const SString& path, SInt32& count, SInt32* mask)
{
    FAnalysisNode* found = FindByPath(path, false);
    auto* population = found != nullptr && found->IsPopulation() ? dynamic_cast<FPopulationNode*>(found) : nullptr;
    if (population == nullptr) return false;
    // The gates are computed before the count and mask are read, as both depend on them.
    population->ComputePopulationGates();
    count = population->Count(true);
    if (mask != nullptr) *mask = population->GetFullMaskOrAll();
    return true;
}

void FSampleNode::GetInfo(SString& name, UInt32& indent, UInt32& type, bool& hasTwistDown, bool& showSublist,
                          UInt32& adornment, SInt32& badge)
{
    FPopulationNode::GetInfo(name, indent, type, hasTwistDown, showSublist, adornment, badge);
    // Replaces the name the base call filled in, because a sample's shown name depends on the
    // workspace preferences; the other values stay as the base set them.
    GetName(name);
}

void FSampleNode::GetInfo(SString& name, UInt32& indent, UInt32& type)
{
    FPopulationNode::GetInfo(name, indent, type);
    GetName(name);
}

// Tries the mapped keywords, then the file name, then the node's own name, and stops at the first
// that gives usable text.
void FSampleNode::NameFromSample(SString& out) const
{
    out.Clear();
    if (fSample != nullptr) {
        IAnalysisHost* host = GetHost();
        if (WorkspacePref(host, WS_MapKeywordsAsFilename, &PreferencesRecord::WS_MapKeywordsAsFilename)) {
            const SStringArray keywords =
                WorkspacePref(host, WS_KeywordsToMapAsFilename, &PreferencesRecord::WS_KeywordsToMapAsFilename);
            // Each value is followed by a space and the last space is cut: "Tube1" and "Day2" give
            // "Tube1 Day2". Two empty values leave a single space, which the blank test turns
            // down, so the file name is used instead.
            for (SInt32 i = 0; i < keywords.GetCount(); ++i) {
                SString value;
                fSample->GetKeywordValue(*keywords[i], value, false);
                out.Append(value);
                out.Append(' ');
            }
            if (!out.IsEmpty()) out.Truncate(out.Length() - 1);
            if (!out.IsBlank()) return;
        }
        fSample->GetFileName(out);
        if (!out.IsEmpty()) return;
    }
    TwistListNode::GetName(out);
}

// The node's own name is used when both preferences are off. With WS_ShowFilename alone,
// NameFromSample skips the keywords and starts at the file name.
void FSampleNode::GetName(SString& out) const
{
    IAnalysisHost* host = GetHost();
    if (!WorkspacePref(host, WS_ShowFilename, &PreferencesRecord::WS_ShowFilename) &&
        !WorkspacePref(host, WS_MapKeywordsAsFilename, &PreferencesRecord::WS_MapKeywordsAsFilename)) {
        TwistListNode::GetName(out);
        return;
    }
    NameFromSample(out);
}

SString FSampleNode::GetName() const
{
    SString name;
    GetName(name);
    return name;
}

// ---- outline ----------------------------------------------------------------------------

void FSampleNode::GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row, bool flag, bool* errorShown)
{
    // Cleared first because several cases below write nothing when the sample lacks the value, and
    // the cell must then be empty rather than keep old text.
    out.Clear();
    const SString heading = Heading(column);
    switch (column.columnType) {
        case kColumnName: GetName(out); return;
        case kColumnFileName: NameFromSample(out); return;
        case kColumnCells: out.Assign(Count(true)); return;
        default: break;
    }
    // The kinds handled above cope without a sample; from here on fSample is used directly, so a
    // node without one leaves to the base class.
    if (fSample == nullptr) {
        TwistListNode::GetDisplayColumn(column, out, row, flag, errorShown);
        return;
    }
    switch (column.columnType) {
        case kColumnKeyword: fSample->GetKeywordValue(heading, out, flag); break;
        case kColumnReagent:
            if (GParameter* parameter = fSample->FindParmByName(heading, false)) parameter->GetStain(out);
            break;
        case kColumnMatrixName:
            // An ID of 0 is treated as no matrix and leaves the cell empty.
            if (const SInt32 id = fSample->GetCompensatorID(); id != 0) FCalcDimMgr::GetNthName(id, out);
            break;
        case kColumnMatrixValues:
            if (const SInt32 id = fSample->GetCompensatorID(); id != 0) FCalcDimMgr::FindByID(id, out, fSample);
            break;
        case kColumnCollectionTime:
            if (FFCSHeader* header = fSample->GetFCSHeader()) header->GetDateTimeString(out);
            break;
        case kColumnDataFilePath: {
            SStringArray components;
            GetFullPath(fSample->GetAlias(), components, true);
            // The separator goes before each component but the first, so "Data", "run1" and
            // "a.fcs" become "Data/run1/a.fcs" with no slash at either end.
            for (SInt32 i = 0; i < components.GetCount(); ++i) {
                if (i > 0) out.Append('/');
                out.Append(*components[i]);
            }
            break;
        }
        case kColumnFCSVersion:
            // A version of 0 or less is treated as unknown and shown as an empty cell.
            if (const float version = fSample->GetFCSVersion(); version > 0) out.Assign(version, 3);
            break;
        default: TwistListNode::GetDisplayColumn(column, out, row, flag, errorShown); break;
    }
}

// Compares the texts the outline shows, so the sort agrees with what the user sees. A null other
// counts as empty text.
SInt16 FSampleNode::CompareDisplayValues(FSampleNode* other, const SVColumn& column)
{
    SString mine, theirs;
    GetDisplayColumn(column, mine);
    if (other != nullptr) other->GetDisplayColumn(column, theirs);
    SInt32 result = 0;
    if (column.columnType == kColumnKeyword && Heading(column).IsEqualCaseless(SString("$Date"))) {
        // Dates are compared as numbers because their text starts with the day: "02-JAN-2020"
        // would sort before "15-DEC-2019".
        const SInt32 a = FFCSHeader::ConvertDateToNumber(mine);
        const SInt32 b = FFCSHeader::ConvertDateToNumber(theirs);
        result = a > b ? 1 : (a < b ? -1 : 0);
    } else if (column.columnWidth != 0) {
        // A column with a nonzero width is compared as text, one with width 0 as numbers.
        result = CompareComponents(mine.Data(), mine.Length(), theirs.Data(), theirs.Length(), true);
    } else {
        double a = 0, b = 0;
        mine.CopyTo(a);
        theirs.CopyTo(b);
        result = a > b ? 1 : (a < b ? -1 : 0);
    }
    // A tabPosition of 1 reverses the order, so it is applied once, after whichever comparison
    // ran.
    if (column.tabPosition == 1) result = -result;
    return static_cast<SInt16>(result);
}

// ---- new and deleted populations --------------------------------------------------------

FPopulationNode* FSampleNode::CreatePopulationNode(SString& name, TwistListNode* parent, SInt16 gateBit)
{
    // "/" separates the components of population paths.
    name.Replace('/', '-');
    // The name is cleaned in place, so the caller's string changes too: "CD4/CD8" comes back as
    // "CD4-CD8".
    name.Trim(3, " \t");
    // The parent serves here to work out the indent, one deeper than its own or 1 without a
    // parent. The node is not inserted; AddPopulationNode does that.
    const UInt32 indent = parent != nullptr ? parent->GetIndent() + 1 : 1;
    // Gates made for a tree that no workspace holds yet (while a sample is
    // being set up) still get their population.
    return new FPopulationNode(name, indent, gateBit, kPopulationNodeType, GetWorkspace());
}

FPopulationNode* FSampleNode::CreatePopulationNode(const SString& name, TwistListNode* parent, SInt16 gateBit)
{
    // Works on a copy because the other overload edits the name it is given.
    SString copy(name);
    return CreatePopulationNode(copy, parent, gateBit);
}

void FSampleNode::AddPopulationNode(FPopulationNode* node, TwistListNode* parent)
{
    if (node == nullptr) return;
    // A parent that is null or not an analysis node makes the new node a direct child of the
    // sample.
    auto* under = dynamic_cast<FAnalysisNode*>(parent);
    if (under == nullptr) under = this;
    if (IAnalysisHost* host = GetHost())
        host->ShowNode(node, under, false);
    else
        under->InsertChild(node, false);
    // Must follow the insertion, since the announcement walks the tree and should meet the new
    // node there.
    TellAboutNewNode(node);
}

// Broadcasts first, then has the populations of the tree renew their listeners. A null node is
// allowed and makes AssignNodeListeners receive true.
void FSampleNode::TellAboutNewNode(TwistListNode* node)
{
    BroadcastMessage(kNodeAddedMessage, node);
    // Listeners are re-assigned from a snapshot: re-assigning may change
    // which nodes listen to which.
    std::vector<TaskExecutorRef> populations;
    TreeIterator walk(this, false, true);
    STreeNode* at = nullptr;
    while (walk.Next(at))
        if (at->AsPopulationNode() != nullptr) populations.emplace_back(at);
    // Each reference is resolved again just before use, so an entry that no longer gives a
    // population is skipped.
    for (const TaskExecutorRef& ref : populations)
        if (auto* population = dynamic_cast<FPopulationNode*>(ref.Get())) population->AssignNodeListeners(node == nullptr);
}

void FSampleNode::PopulationDeleted(FPopulationNode*)
{
    IAnalysisHost* host = GetHost();
    // While the workspace is closing no cleanup is queued, since the whole tree is going away.
    if (fSample == nullptr || (host != nullptr && host->IsBeingClosed())) return;
    TaskInput input;
    input.code = kSampleTaskNodeDeleted;
    // The task is addressed to the sample, not to the deleted population, so it does not depend on
    // that node still existing.
    NewTask(kCleanupTaskType, kPopulationDeletedPriority, fSample, input, nullptr, 0);
}

// ---- reagents, groups and comments ------------------------------------------------------

void FSampleNode::PutReagentsIntoListSelf(SListBox* list)
{
    if (fSample != nullptr) fSample->PutReagentsIntoListSelf(list);
}

// Adds the sample's ID to the group if both filters accept it. Null reagents or an empty name
// filter switch the respective test off.
void FSampleNode::PutReagentsIntoGroupSelf(FGroup* group, SString* reagents, const SString& nameFilter)
{
    if (group == nullptr || fSample == nullptr) return;
    if (reagents != nullptr && !fSample->ReagentsMatch(*reagents)) return;
    // Find gives a position, so 0, a match at the start of the name, must pass and a negative
    // result alone means no match.
    if (!nameFilter.IsEmpty() && fName.Find(static_cast<const char*>(nameFilter), 0, false) < 0) return;
    group->Add(fSample->GetSampleID());
}

// Does nothing unless the preference asks for it. The first keyword found replaces the annotation
// and ends the search.
void FSampleNode::ExtractComment()
{
    if (fSample == nullptr) return;
    if (!WorkspacePref(GetHost(), LE_Annotate_CopyComment, &PreferencesRecord::LE_Annotate_CopyComment)) return;
    for (const char* keyword : kCommentKeywords) {
        SString value;
        if (fSample->GetKeywordValue(SString(keyword), value, false)) {
            SetAnnotation(value);
            return;
        }
    }
}

// ---- binary form ------------------------------------------------------------------------

void FSampleNode::WriteSelf(SCommonStreamIO& stream)
{
    // Brings the count up to date before the base class writes its record.
    Count(false);
    FPopulationNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Sample node specifics."), SString());
    // The order of base record, deleted byte, sample and children is fixed by the reading side:
    // the constructor reads the base record and ReadSelf the rest.
    stream << static_cast<UInt8>(fDeleted ? 1 : 0);
    if (fSample == nullptr) AssertionFailed("fSample", __FILE__, __LINE__);
    fSample->WriteSelf(stream);
    if (fDeleted)
        stream << static_cast<UInt32>(0);
    else
        WriteChildren(stream);
}

void FSampleNode::ReadSelf(SCommonStreamIO& stream)
{
    // Version 71 has no deleted byte, so the sample counts as present; 72 has one. A negative
    // version is read as if it were current. Reading the byte in the wrong case would shift
    // everything after it.
    const SInt32 version = stream.GetVersion();
    UInt8 deleted = 0;
    if (version < 0 || version >= kDeletedByteVersion) stream >> deleted;
    fDeleted = deleted != 0;
    // The unique_ptr owns the sample until its record is complete, so a throw in between frees it.
    // After release, the node reference governs its life.
    auto sample = std::make_unique<FSample>(SampleWorkspaceOf(fWorkspace));
    sample->ReadSelf(stream);
    TakeSample(sample.release());
    // The population records below give their gates to this sample.
    FAnalysisReadContext context;
    context.sample = fSample;
    if (IAnalysisHost* host = AnalysisHostOf(fWorkspace)) {
        host->NoteReadingName(fSample->GetInfo().name);
        host->NoteReadingDetail("its analysis tree");
    }
    // Needs the sample taken above, and gives this node its event count before the children are
    // read.
    Count(false);
    ReadChildren(stream, context);
    // A deleted sample is written as 1 and without an analysis: any other
    // mark, or one over an analysis, is damage, and the sample stays.
    if (deleted > 1 || (fDeleted && Child() != nullptr)) {
        // A byte of 7 first sets the flag and is then undone here, as is a 1 followed by children.
        // A 1 without children stays deleted.
        fDeleted = false;
        SString what("Sample \"");
        what.Append(fSample->GetInfo().name);
        what.Append("\" marked deleted by damage; it is kept");
        StXMLDroppedParts::Record(what, SString());
    }
}

// ---- XML --------------------------------------------------------------------------------

void FSampleNode::StreamSelfToXML(SXMLElement* element)
{
    // Written so that StreamSelfFromXML can find the sample again by its ID; the sample's data is
    // not stored in the element here.
    if (fSample != nullptr) fSample->GetSampleID().StreamToXML(element, nullptr);
    element->Add(kAttrDeleted, fDeleted, false);
    Count(false);
    FPopulationNode::StreamSelfToXML(element);
}

SXMLElement* FSampleNode::StreamToXML(SXMLElement* element)
{
    if (!fDeleted) return FPopulationNode::StreamToXML(element);
    // Owns the element when the caller passed none, so a throw while filling it leaks nothing.
    // With a caller's element it stays empty and the release below has no effect.
    std::unique_ptr<SXMLElement> made;
    if (element == nullptr) {
        made = std::make_unique<SXMLElement>(SString(XMLElem_AN_Sample_v2), 5);
        element = made.get();
    }
    StreamSelfToXML(element);
    made.release();
    return element;
}

// Unlike ReadSelf, this creates no sample: it looks the ID up in the host, so the samples must be
// there before their trees are read.
void FSampleNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    if (element == nullptr) return;
    SampleIDT id;
    id.StreamFromXML(element, nullptr);
    IAnalysisHost* host = GetHost();
    FSample* sample = host != nullptr ? host->SampleByID(id) : nullptr;
    if (sample == nullptr) {
        // Nothing below can be placed without its sample.
        element->SetAllRead();
        // The node is left without a sample, which NodeFromXML recognises and answers by
        // discarding it.
        ReportMissingSample(host);
        return;
    }
    TakeSample(sample);
    // The gates and fits of the tree below belong to this sample.
    context.sample = sample;
    bool deleted = false;
    element->Get(kAttrDeleted, deleted, false);
    fDeleted = deleted;
    FPopulationNode::StreamSelfFromXML(element, context);
    // Repeated after the base class has read its part, so the sample's event count replaces one
    // the element may have held.
    Count(false);
    // The host cannot be null here, as a null host gives a null sample and an early return. A
    // deleted sample is kept out of the group.
    if (!fDeleted && host->GroupManager() != nullptr) host->GroupManager()->AddSampleToGroup(id, 0);
}

// Gives back a node only if it is a sample node with its sample found; otherwise whatever was
// built is discarded and the result is null. The caller can therefore use GetSample() untested.
FSampleNode* FSampleNode::NodeFromXML(SXMLElement* element, FWorkspace* workspace,
                                      FAnalysisReadContext& context)
{
    FAnalysisNode* node = FAnalysisNode::StreamFromXML(element, workspace, context);
    auto* sampleNode = dynamic_cast<FSampleNode*>(node);
    if (sampleNode != nullptr && sampleNode->GetSample() != nullptr) return sampleNode;
    if (node != nullptr) DiscardDetached(node);
    return nullptr;
}

// ---- the node as the sample manager sees it -------------------------------------------------------

void FSampleNode::DeselectOwnerTree()
{
    ClearSelected();
    DeselectChildren();
}

bool FSampleNode::OwnerHasAnalyses() const { return Child(0) != nullptr; }

// The caller owns the result. StreamToXML fills the element handed to it here and creates no
// second one, and a throw on the way frees it.
SXMLElement* FSampleNode::OwnerToXML()
{
    auto element = std::make_unique<SXMLElement>(SString(XMLElem_AN_Sample_v2), 5);
    StreamToXML(element.get());
    return element.release();
}

void FSampleNode::RefreshStainNamesBelow()
{
    // The whole tree below, this node excluded.
    std::vector<FAnalysisNode*> pending;
    // Seeds the list with the direct children. A list of pending nodes replaces recursion, so a
    // deep tree does not use up the call stack.
    for (FAnalysisNode* c = Child(0); c != nullptr; c = c->Next(0)) pending.push_back(c);
    while (!pending.empty()) {
        FAnalysisNode* node = pending.back();
        pending.pop_back();
        node->SetGateStainNames();
        // Children are added as their parent is handled, so each parent gets its stain names
        // before its descendants; siblings are taken last to first.
        for (FAnalysisNode* c = node->Child(0); c != nullptr; c = c->Next(0)) pending.push_back(c);
    }
}
