/*
 * Keeps the samples of one workspace in a list, hands out their numbers from a counter, and saves
 * and loads both as a binary stream or as XML. Groups, pane rows and sample nodes belong to the
 * host, so the operations walk the list here and act through a sample's owner or the host. Both
 * readers take the stored counter first, settle number collisions before a sample is listed, and
 * raise the counter over numbers they meet. Binary records bring their nodes along, while samples
 * read from XML are listed without one and get it later. The sample list counts from 1, but
 * SampleIDTArray counts from 0.
 */
#include "Source/Data/Sample/FSampleMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/USampleDerivation.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

const char* const XMLElem_WS_SampleManager_v3 = "Samples";
const char* const XMLElem_WS_SampleList = "SampleList";
const char* const XMLAttr_SM_NextSampleID = "nextSampleID";
const char* const XMLElem_AN_Sample_v2 = "SampleNode";

namespace {

// The element of one sample (the sample's own form).
const char* const kSampleMgrSampleElement = "Sample";

// A busy cursor advanced per item.
class StItemCursor {
public:
    // A count of zero or less becomes 1, so Tick has no division by zero when the list is empty.
    explicit StItemCursor(SInt32 count) : fCount(count > 0 ? count : 1) {}
    void Tick(SInt32 index)
    {
        // The index counts from 0. Item 3 of 12 passes 0.25 as the position and about 0.083 as the
        // share of one item.
        fCursor.DoTick(static_cast<float>(index) / static_cast<float>(fCount),
                       1.0f / static_cast<float>(fCount));
    }

private:
    SInt32 fCount;
    SAnimationCursor fCursor{128, 95, 10, 0, false};
};

// Marks a node for the time its record is written, and puts the previous
// mark back on every path.
class StDeletedMark {
public:
    // The node must not be null. The initializer saves the old mark before the body overwrites it,
    // and the destructor relies on that order.
    StDeletedMark(ISampleOwner* node, bool mark) : fNode(node), fWas(node->OwnerWasDeleted())
    {
        fNode->SetOwnerDeleted(mark);
    }
    ~StDeletedMark() { fNode->SetOwnerDeleted(fWas); }
    StDeletedMark(const StDeletedMark&) = delete;
    StDeletedMark& operator=(const StDeletedMark&) = delete;

private:
    ISampleOwner* fNode;
    bool fWas;
};

// The sample numbers of ids, for membership tests that do not grow with
// the number of ids.
std::unordered_set<UInt32> NumbersOf(const SampleIDTArray& ids)
{
    // The key is sampleID alone. The batch and reserved parts are ignored, and repeated numbers
    // collapse into one entry.
    std::unordered_set<UInt32> numbers;
    numbers.reserve(static_cast<size_t>(ids.GetCount()));
    for (SInt32 i = 0; i < ids.GetCount(); ++i) numbers.insert(ids[i].sampleID);
    return numbers;
}

bool ListedIn(const std::unordered_set<UInt32>& numbers, const SampleIDT& id) { return numbers.count(id.sampleID) != 0; }

}  // namespace

FSampleMgr::FSampleMgr(SampleWorkspaceRef workspace)
    : fWorkspace(workspace.document), fList(new FSampleList), fHost(workspace.host)
{
}

FSampleMgr::~FSampleMgr()
{
    // The nodes go while the list still exists, because a node's end is reported through
    // SampleNodeDeleted, which takes the sample out of this list.
    fList->DeleteRemainingNodes();
    delete fList;
    // Cleared so that a SampleNodeDeleted arriving during the host call below meets the null test
    // there instead of a freed list.
    fList = nullptr;
    // The host is told only while it still names this manager, so the end of a manager it does not
    // hold leaves its current one in place.
    if (fHost != nullptr && fHost->GetSampleMgr() == this) fHost->DeletingSampleMgr();
}

// After a true result callers use GetOwner() without a null test of their own. A listed sample
// that has no node yet is not live.
bool FSampleMgr::IsLive(FSample* sample)
{
    return sample != nullptr && sample->GetOwner() != nullptr && !sample->GetOwner()->OwnerWasDeleted();
}

// ---- numbering and registration -------------------------------------------------------------------

SampleIDT FSampleMgr::NewSampleID()
{
    // The counter holds the last number handed out, not the next one: at 7 this returns 8 and
    // stays at 8. The batch and reserved parts are copied along unchanged.
    ++fNextID.sampleID;
    return fNextID;
}

void FSampleMgr::Record(SampleIDT id)
{
    // The counter only rises here. At 7, recording 12 makes the next new number 13, while
    // recording 5 changes nothing.
    if (id.sampleID > fNextID.sampleID) fNextID.sampleID = id.sampleID;
}

// Number 0 asks for a new number, and any other number is kept. A sample is listed first and then,
// if it is live, handed to the host for placing.
void FSampleMgr::Add(FSample* sample)
{
    if (sample == nullptr) return;
    // A number handed out just now is above every recorded one: no listed
    // sample has it, and the search (linear above the lookup) is skipped.
    const bool fresh = sample->GetSampleID().sampleID == 0;
    if (fresh) sample->SetSampleID(NewSampleID());
    const SampleIDT id = sample->GetSampleID();
    // A number that is already listed ends the call with nothing added, whether it belongs to this
    // same sample or to another. ReadRecord therefore settles collisions before it calls Add.
    if (!fresh && fList->FindByID(id) != nullptr) return;
    fList->Add(sample);
    Record(id);
    // A sample without a live node stays listed but is not placed. AddXMLList depends on this,
    // since its samples get their nodes after Add.
    if (!IsLive(sample) || fHost == nullptr) return;
    fHost->PlaceAddedSample(sample);
}

void FSampleMgr::TakeOut(FSample* sample, UInt32& flags)
{
    // For a null or unlisted sample, or without a host, flags comes back as it was passed in.
    if (sample == nullptr || fList->FindByID(sample->GetSampleID()) == nullptr) return;
    if (fHost != nullptr) fHost->RemoveSampleFromGroups(sample->GetSampleID(), flags);
}

void FSampleMgr::SampleNodeDeleted(FSample* sample)
{
    // The list is null once the destructor has freed it, and a late report is then ignored.
    if (fList != nullptr) fList->TakeOut(sample);
}

SInt32 FSampleMgr::SampleCount() { return static_cast<SInt32>(fList->GetCount()); }

FSample* FSampleMgr::GetSample(SInt32 index) { return fList->Get(index); }

FSample* FSampleMgr::GetSample(SampleIDT id) { return fList->FindByID(id); }

FSampleNode* FSampleMgr::FindSampleNodeByID(SampleIDT id)
{
    FSample* sample = fList->FindByID(id);
    return sample != nullptr ? sample->GetNode() : nullptr;
}

void FSampleMgr::GetList(SampleIDTArray& ids)
{
    ids.Clear();
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i)
        ids.InsertItem(ids.GetCount(), fList->Get(i)->GetSampleID());
}

// ---- sample view and groups ---------------------------------------------------------------------

void FSampleMgr::PutAllInSampleView(bool show)
{
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) {
        ISampleOwner* node = fList->Get(i)->GetOwner();
        if (node == nullptr) continue;
        // The two directions differ: showing passes over nodes marked deleted, while hiding
        // reaches them too.
        if (show && node->OwnerWasDeleted()) continue;
        node->SetOwnerVisible(show);
    }
}

void FSampleMgr::PutInSampleView(FSampleList* list, bool exclusive)
{
    // Hiding comes before the null test, so an exclusive call with no list leaves the whole view
    // empty.
    if (exclusive) PutAllInSampleView(false);
    if (list == nullptr) return;
    for (SInt32 i = 1; i <= static_cast<SInt32>(list->GetCount()); ++i) {
        FSample* sample = list->Get(i);
        if (sample == nullptr || sample->WasDeleted()) continue;
        // The lookup goes by number, so the list passed in may hold other sample objects than the
        // ones registered here.
        FSample* own = fList->FindByID(sample->GetSampleID());
        if (own == nullptr) break;
        if (own->GetOwner() != nullptr) own->GetOwner()->SetOwnerVisible(true);
    }
}

void FSampleMgr::UnselectInvisibleSamples()
{
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) {
        FSample* sample = fList->Get(i);
        if (!IsLive(sample) || sample->GetOwner()->OwnerIsVisible()) continue;
        sample->GetOwner()->DeselectOwnerTree();
    }
}

void FSampleMgr::NewGroupCriteria(FGroup* group)
{
    if (group == nullptr || fHost == nullptr) return;
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) {
        FSample* sample = fList->Get(i);
        if (IsLive(sample)) fHost->OfferSampleToGroup(group, sample);
    }
}

void FSampleMgr::LoadStainNames()
{
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) fList->Get(i)->LoadStainNames(fHost);
}

// ---- compensation and calibration ---------------------------------------------------------------

void FSampleMgr::Recompensate(FSample* sample, SInt32 matrix, SString& text, bool ask)
{
    // The old compensated parameters go before the new ones are added, so the two sets do not
    // stand side by side. The invalidation comes last, when the new parameters are in place.
    sample->RemoveCompensationParms();
    sample->AddCompensationParms(matrix, text, ask);
    sample->NewCompInvalidate();
}

bool FSampleMgr::ForceRecompensation(SInt32 matrix, UInt32 hash, bool)
{
    bool analysesBelow = false;
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) {
        FSample* sample = fList->Get(i);
        if (!IsLive(sample) || sample->GetCompensatorID() != matrix) continue;
        // For matrix -1 the number alone does not settle the match, so a nonzero hash narrows it:
        // a sample whose own hash differs is passed over. One that can give no hash is still
        // recompensated, and a hash of 0 turns the test off.
        if (hash != 0 && matrix == -1) {
            UInt32 own = 0;
            if (sample->GetMatrixHashValue(own) && own != hash) continue;
        }
        SString text;
        FCalcDimMgr::FindByID(matrix, text, sample);
        // Without matrix text the sample must be left alone, because Recompensate begins by
        // removing the compensation it has now.
        if (text.IsEmpty()) continue;
        Recompensate(sample, matrix, text, true);
        if (sample->GetOwner()->OwnerHasAnalyses()) analysesBelow = true;
    }
    return analysesBelow;
}

void FSampleMgr::ReassignMatrix(SInt32 matrix, UInt32 hash, bool ask)
{
    SString text;
    // The text is looked up once, without a sample, and serves all matches. If it is empty the
    // call ends before any sample is touched.
    FCalcDimMgr::FindByID(matrix, text, nullptr);
    if (text.IsEmpty()) return;
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) {
        FSample* sample = fList->Get(i);
        if (!IsLive(sample) || !sample->HasKeywordDefinedCompMatrix(nullptr, nullptr)) continue;
        UInt32 own = 0;
        // Stricter than ForceRecompensation: a sample that can give no hash is skipped here, not
        // included.
        if (!sample->GetMatrixHashValue(own) || own != hash) continue;
        // Each sample gets its own copy: the sample may keep what it is given.
        SString copy(text);
        Recompensate(sample, matrix, copy, ask);
    }
}

void FSampleMgr::PrepAllComps()
{
    const SInt32 n = static_cast<SInt32>(fList->GetCount());
    if (n == 0) return;
    StItemCursor cursor(n);
    for (SInt32 i = 1; i <= n; ++i) {
        cursor.Tick(i - 1);
        FSample* sample = fList->Get(i);
        if (!IsLive(sample)) continue;
        const SInt32 number = sample->GetCompensatorID();
        // Compensator number 0 means the sample has no compensation to prepare.
        if (number == 0) continue;
        SString text;
        FCalcDimMgr::FindByID(number, text, sample);
        if (text.IsBlank()) {
            // The number led to no matrix text, so it is reset to 0 and later runs pass this
            // sample by.
            sample->SetCompensatorID(0);
            continue;
        }
        sample->AddCompensationParms(number, text, true);
        sample->GetOwner()->RefreshStainNamesBelow();
    }
}

void FSampleMgr::CalibrationTableChanged(SInt32 table)
{
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) {
        FSample* sample = fList->Get(i);
        if (!IsLive(sample)) continue;
        // The changed parameters are gathered first so that the owner gets one notice per sample,
        // not one per parameter. The array lives only until the end of this turn of the loop, and
        // a sample with no changes sends no notice.
        std::vector<GParameter*> changed;
        for (SInt16 p = 0; p < sample->GetNParms(); ++p) {
            GParameter* parameter = sample->GetParm(p, false);
            if (parameter != nullptr && parameter->CalibrationTableChanged(table)) changed.push_back(parameter);
        }
        if (!changed.empty())
            sample->GetOwner()->OwnerParametersChanged(changed.data(), static_cast<SInt16>(changed.size()));
    }
}

void FSampleMgr::AddQCParmtoAllSamples()
{
    GenericPreferences* prefs = PrefObj(fHost != nullptr ? fHost->WorkspacePreferences() : nullptr);
    if (prefs == nullptr || !prefs->GetPreferenceSource(DV_AddQCParameter)->DV_AddQCParameter) return;
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) {
        // AddQCParm needs an array to work with. Its contents are not used here and are dropped
        // after each sample.
        SStringArray ignore;
        SampleDerivation::Get().AddQCParm(*fList->Get(i), ignore);
    }
}

void FSampleMgr::FollowWideDataScale()
{
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) fList->Get(i)->FollowWideDataScale();
}

// ---- binary form --------------------------------------------------------------------------------

void FSampleMgr::WriteRecord(SCommonStreamIO& stream, FSample* sample, bool markDeleted)
{
    // The sample must have a node, which is used below without a test.
    ISampleOwner* node = sample->GetOwner();
    {
        // A node already marked deleted stays so whatever markDeleted says. The inner block ends
        // before the header is written, so the node's own mark is back by then.
        StDeletedMark mark(node, node->OwnerWasDeleted() || markDeleted);
        node->WriteOwner(stream);
    }
    // A sample without a header writes an empty string, because ReadRecord expects one string
    // after each node.
    SString header;
    if (sample->GetFCSHeader() != nullptr) sample->GetFCSHeader()->GetHeader(header);
    stream << header;
}

void FSampleMgr::Write(SCommonStreamIO& stream, bool selectedOnly, SampleIDTArray& ids)
{
    stream.LogMilestone(SString("Sample Manager."), SString());
    FSampleList toWrite;
    std::unordered_set<FSample*> taken;
    if (!selectedOnly && fHost != nullptr) {
        std::vector<FSample*> rows;
        fHost->SamplesInPaneOrder(rows);
        for (FSample* sample : rows) {
            toWrite.Add(sample);
            // Remembered so that the walk over the list below does not write a pane row a second
            // time.
            taken.insert(sample);
        }
    }
    const std::unordered_set<UInt32> listed = NumbersOf(ids);
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) {
        FSample* sample = fList->Get(i);
        if (sample->GetOwner() == nullptr || taken.count(sample) != 0) continue;
        // In a full save the list adds only deleted samples named in ids. With rows A and B in the
        // pane, C and D deleted and only D in ids, the stream holds A, B, D. With selectedOnly
        // there are no pane rows, and ids alone decides.
        if (!selectedOnly && !sample->GetOwner()->OwnerWasDeleted()) continue;
        if (ListedIn(listed, sample->GetSampleID())) toWrite.Add(sample);
    }

    const SInt32 n = static_cast<SInt32>(toWrite.GetCount());
    // A reader refuses more records than that: the file could not be opened
    // again, so the save fails instead (and the file on disk stays).
    if (n > kSampleMgrMaxStreamSamples) Throw_(kSampleMgrBadStreamData);
    // Read takes these values back in the same order: reserved, batch, sample number, then the
    // record count.
    stream << static_cast<SInt32>(fNextID.reservedID) << static_cast<SInt32>(fNextID.batchID)
           << static_cast<SInt32>(fNextID.sampleID);
    stream << n;
    StItemCursor cursor(n);
    for (SInt32 i = 1; i <= n; ++i) {
        cursor.Tick(i - 1);
        WriteRecord(stream, toWrite.Get(i), selectedOnly);
    }
}

// A sample read without populations gets its gate manager here, as one
// added from its file does: its graphs collect their gates from it before
// the events are loaded.
static void AdoptReadSampleGateMgr(FSample* sample)
{
    if (sample != nullptr && sample->GetNRows() >= 0) sample->MakeGateMgr();
}

void FSampleMgr::ReadRecord(SCommonStreamIO& stream, SInt32 version)
{
    // The node (and the sample it brings) comes from the tree's side.
    FSample* sample = fHost->ReadSampleNode(stream, [&](FSample* sample) {
        fHost->NoteReadingDetail("its keywords");
        // A negative version is read as the newest format, as in Read. From 120 on the header is a
        // string, from 12 to 119 it is a length followed by bytes, and below 12 there is none.
        if (version >= kSampleMgrHeaderStringVersion || version < 0) {
            SString text;
            // The text is taken from the stream even if the sample already has a header, otherwise
            // the next record would start at the wrong place.
            stream >> text;
            if (sample->GetFCSHeader() == nullptr) sample->SetFCSHeader(new FFCSHeader(text));
        } else if (version >= kSampleMgrFirstHeaderVersion) {
            SInt32 length = 0;
            stream >> length;
            // The length comes from the file: never trust it beyond the stream.
            if (length < 0 || length > stream.GetLength() - stream.GetMarker()) Throw_(kSampleMgrBadStreamData);
            std::vector<char> bytes(static_cast<size_t>(length));
            if (length > 0) stream.ReadBlock(bytes.data(), length);
            SString text;
            text.Append(bytes.data(), length);
            FFCSHeader* header = new FFCSHeader(text);
            // The sample keeps a header it already has, and the one just built is then disposed
            // of.
            if (sample->GetFCSHeader() == nullptr) sample->SetFCSHeader(header);
            else header->DeleteExec();
            sample->FixParmNames();
            if (version == kSampleMgrFirstHeaderVersion) fHost->AddFCSHeader(sample->GetFCSHeader());
        }
        sample->AddComputedParms();
        AdoptReadSampleGateMgr(sample);
    });
    // A second record under a listed number (a damaged file) keeps its
    // analyses under a number of its own, and the person is told here, not
    // among the parts the read left out.
    bool renumbered = false;
    {
        StXMLDroppedParts toldHere;
        renumbered = GiveOwnIDIfTaken(sample);
    }
    if (renumbered) {
        fHost->NoteReadingDetail(nullptr);
        fHost->TellAboutReadRecord("gave", "a new number: another sample had its number");
    }
    // The number is free by now, so Add does not turn the sample away as a duplicate.
    Add(sample);
}

bool FSampleMgr::GiveOwnIDIfTaken(FSample* sample, const std::function<SString(FSample*)>& nameOf, bool unreadableID)
{
    if (sample == nullptr) return false;
    FSample* holder = unreadableID ? nullptr : fList->FindByID(sample->GetSampleID());
    // A number that nobody holds, or that this very sample holds, is no collision.
    if (!unreadableID && (holder == nullptr || holder == sample)) return false;
    // Numbers are drawn until one is unlisted: with the counter at 5 and samples 6 and 7 listed,
    // the result is 8.
    SampleIDT id = NewSampleID();
    while (fList->FindByID(id) != nullptr) id = NewSampleID();
    auto name = [&](FSample* s) {
        SString text;
        if (nameOf != nullptr) text = nameOf(s);
        else s->GetDescriptor(text);
        return text;
    };
    SString what("Sample \"");
    what.Append(name(sample));
    if (unreadableID) {
        what.Append("\" had a sample ID that is no number");
    } else {
        what.Append("\" had the sample ID ");
        what.Append(SString(SInt32(sample->GetSampleID().sampleID)));
        what.Append(" of sample \"");
        what.Append(name(holder));
        what.Append("\"");
    }
    what.Append(" and was given a new one");
    StXMLDroppedParts::Record(what, SString());
    // Set only now, because the message above quotes the old number.
    sample->SetSampleID(id);
    return true;
}

void FSampleMgr::Read(SCommonStreamIO& stream)
{
    const SInt32 version = stream.GetVersion();
    // Streams from before version 89 carry no counter. It then rises through Add as the records
    // come in.
    if (version < 0 || version >= kSampleMgrCounterVersion) {
        SInt32 reserved = 0, batch = 0, number = 0;
        stream >> reserved >> batch >> number;
        fNextID.reservedID = static_cast<UInt32>(reserved);
        fNextID.batchID = static_cast<UInt32>(batch);
        fNextID.sampleID = static_cast<UInt32>(number);
    }
    SInt32 n = 0;
    stream >> n;
    // Checked before the loop, so a damaged count stops the read before any record is taken.
    if (n > kSampleMgrMaxStreamSamples || n < 0) Throw_(kSampleMgrBadStreamData);
    if (fHost == nullptr) {
        // Records are nodes of the workspace's tree: there is none to read them into.
        if (n > 0) Throw_(kSampleMgrBadStreamData);
        return;
    }
    // The samples pane sizes itself once, after the last row.
    fHost->WithSamplesPaneSizesDeferred([&] {
        StItemCursor cursor(n);
        for (SInt32 i = 0; i < n; ++i) {
            cursor.Tick(i);
            fHost->NoteReadingPlace("sample", i + 1);
            ReadRecord(stream, version);
        }
    });
}

// ---- XML ----------------------------------------------------------------------------------------

FSample* FSampleMgr::ReadSampleFromXML(SXMLElement* child)
{
    SampleWorkspaceRef workspace;
    workspace.document = fWorkspace;
    workspace.host = fHost;
    // Held by a unique_ptr so that the sample is freed if reading its element throws. On success
    // the caller becomes the owner.
    auto sample = std::make_unique<FSample>(workspace);
    sample->StreamFromXML(child);
    sample->AddComputedParms();
    AdoptReadSampleGateMgr(sample.get());
    return sample.release();
}

// Works in passes: gather the children, read each one while raising the counter, then settle
// collisions and list the samples. Nothing enters the list until all children have been read.
bool FSampleMgr::StreamFromXML(SXMLElement* element, TwistWidget*)
{
    if (element == nullptr) return false;
    fNextID.StreamFromXML(element, XMLAttr_SM_NextSampleID);
    SXMLElement* child = nullptr;
    // Gathered in full before any is read, so that removing a damaged element below cannot disturb
    // the walk.
    std::vector<SXMLElement*> children;
    while (element->GetNextUnreadElement(kSampleMgrSampleElement, child) != nullptr) children.push_back(child);
    // A sample has no node yet: its name is in its node's element.
    std::vector<SXMLElement*> nodeElements(children.size(), nullptr);
    // If a sample element holds several node elements, the last one is kept.
    for (size_t i = 0; i < children.size(); ++i)
        for (SInt32 at = 0; at < children[i]->GetElementCount(); ++at)
            if (children[i]->GetElementAt(at)->GetName().IsEqual(SString(XMLElem_AN_Sample_v2)))
                nodeElements[i] = children[i]->GetElementAt(at);
    auto nameAt = [&](size_t i) {
        SString name;
        if (i < nodeElements.size() && nodeElements[i] != nullptr) nodeElements[i]->GetAttributeValue("nodeName", name);
        return name;
    };
    StItemCursor cursor(static_cast<SInt32>(children.size()));
    std::vector<std::unique_ptr<FSample>> read(children.size());
    std::vector<bool> unreadableID(children.size(), false);
    for (size_t i = 0; i < children.size(); ++i) {
        cursor.Tick(static_cast<SInt32>(i));
        try {
            // This read only tests whether the attribute is a number. The value is dropped, since
            // ReadSampleFromXML reads the ID itself.
            SInt32 number = 0;
            GetWholeNumber(children[i], XMLAttr_GR_Sample_WS_ID, number, 0);
        } catch (const LException& e) {
            if (!MayDropAsDamaged(e)) throw;
            unreadableID[i] = true;
        }
        try {
            read[i].reset(ReadSampleFromXML(children[i]));
        } catch (const LException& e) {
            // An error that does not count as damage ends the whole read. The samples read so far
            // are freed with the vector, and the list has not been touched, though the counter may
            // have moved.
            if (!MayDropAsDamaged(e)) throw;
            SString what("Sample \"");
            what.Append(nameAt(i));
            what.Append("\"");
            StXMLDroppedParts::Record(what, SString());
            // Out of the document, so that the samples pane does not look
            // for its analyses.
            element->DeleteElement(children[i]);
            delete children[i];
            // The node element lay inside the child just deleted, so the pointer must not stay
            // behind. The null read[i] makes the last pass skip this entry.
            nodeElements[i] = nullptr;
            continue;
        }
        // An ID that was no number must not move the counter.
        if (!unreadableID[i]) Record(read[i]->GetSampleID());
    }
    // Plain pointers are kept beside the owning ones because read[i] turns null once its sample is
    // listed, and nameOf must still find the holder of a number by its position.
    std::vector<FSample*> samples(children.size(), nullptr);
    for (size_t i = 0; i < children.size(); ++i) samples[i] = read[i].get();
    auto nameOf = [&](FSample* sample) {
        // A sample that is not among those just read gives an index past the end. nameAt answers
        // that with an empty name, and the descriptor is used instead.
        SString name = nameAt(size_t(std::find(samples.begin(), samples.end(), sample) - samples.begin()));
        if (name.IsEmpty()) sample->GetDescriptor(name);
        return name;
    };
    // New IDs for colliding ones are taken above every ID read.
    for (size_t i = 0; i < children.size(); ++i) {
        if (read[i] == nullptr) continue;
        // With IDs 4, 4 and 5 the counter already stands at 5, so the first keeps 4 and the second
        // becomes 6. Settled during reading, the second could have taken the 5 that the third
        // brings.
        if (GiveOwnIDIfTaken(read[i].get(), nameOf, unreadableID[i])) {
            // The samples pane finds a sample's analyses by the ID in its node.
            if (SXMLElement* nodeElement = nodeElements[i]) {
                const SampleIDT id = read[i]->GetSampleID();
                nodeElement->AddAttribute(XMLAttr_GR_Sample_WS_ID, SString(SInt32(id.sampleID)));
                nodeElement->AddAttribute(XMLAttr_GR_Sample_Batch_ID, SString(SInt32(id.batchID)));
                nodeElement->AddAttribute(XMLAttr_GR_Sample_Reserved_ID, SString(SInt32(id.reservedID)));
            }
        }
        // Goes straight to the list, not through Add: the number is settled, and with no node yet
        // there is nothing to place.
        fList->Add(read[i].release());
    }
    // The samples pane reads the same children for the nodes: only their
    // own marks are cleared, so what the samples left unread is reported.
    element->SetAllUnRead(1, false, false);
    return true;
}

SXMLElement* FSampleMgr::StreamToXML(SampleIDTArray& ids)
{
    const SInt32 n = static_cast<SInt32>(fList->GetCount());
    auto element = std::make_unique<SXMLElement>(SString(XMLElem_WS_SampleManager_v3), n + 5);
    fNextID.StreamToXML(element.get(), XMLAttr_SM_NextSampleID);
    const std::unordered_set<UInt32> listed = NumbersOf(ids);
    StItemCursor cursor(n);
    for (SInt32 i = 1; i <= n; ++i) {
        cursor.Tick(i - 1);
        FSample* sample = fList->Get(i);
        // A deleted sample is kept when its number is in ids.
        if (sample->WasDeleted() && !ListedIn(listed, sample->GetSampleID())) continue;
        SXMLElement* child = sample->StreamToXML();
        if (child == nullptr) continue;
        // The node's element goes inside the sample's own, which is where StreamFromXML looks for
        // the node's name.
        if (ISampleOwner* node = sample->GetOwner()) child->AddElement(node->OwnerToXML());
        element->AddElement(child);
    }
    return element.release();
}

SXMLElement* FSampleMgr::GetListAsXML(SampleIDTArray& ids)
{
    auto element = std::make_unique<SXMLElement>(SString(XMLElem_WS_SampleList), ids.GetCount() + 5);
    // Deleted samples are not filtered out here, and no node element is added. Unknown numbers are
    // skipped, so the result can have fewer children than ids has entries.
    for (SInt32 i = 0; i < ids.GetCount(); ++i) {
        FSample* sample = fList->FindByID(ids[i]);
        if (sample == nullptr) continue;
        if (SXMLElement* child = sample->StreamToXML()) element->AddElement(child);
    }
    return element.release();
}

void FSampleMgr::AddXMLList(SXMLElement* element, SampleIDTArray& oldIDs, SampleIDTArray& newIDs)
{
    // Without an element both arrays keep their old contents, as the clearing comes after this
    // test.
    if (element == nullptr) return;
    oldIDs.Clear();
    newIDs.Clear();
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(kSampleMgrSampleElement, child) != nullptr) {
        // Unlike in StreamFromXML, an error here is passed on to the caller, and samples added
        // before it stay listed.
        FSample* sample = ReadSampleFromXML(child);
        oldIDs.InsertItem(oldIDs.GetCount(), sample->GetSampleID());
        // The old number is noted first, then cleared so that Add hands out a new one. A sample
        // carrying 3 with the counter at 20 puts 3 in oldIDs and 21 in newIDs.
        sample->SetSampleID(SampleIDT());
        Add(sample);
        newIDs.InsertItem(newIDs.GetCount(), sample->GetSampleID());
        RecreateDeletedNodeForXML(sample);
    }
}

void FSampleMgr::RecreateDeletedNodesForXML()
{
    // Samples that already have a node are passed over by the call, so a second run adds nothing
    // for them.
    for (SInt32 i = 1; i <= static_cast<SInt32>(fList->GetCount()); ++i) RecreateDeletedNodeForXML(fList->Get(i));
}

void FSampleMgr::RecreateDeletedNodeForXML(FSample* sample)
{
    if (sample == nullptr || sample->GetOwner() != nullptr || fHost == nullptr) return;
    SString name;
    sample->GetDescriptor(name);
    fHost->MakeSampleNode(sample, name);
    // The mark keeps the sample out of operations that ask for live samples, such as
    // recompensation. The owner is tested again in case no node was attached.
    if (ISampleOwner* node = sample->GetOwner()) node->SetOwnerDeleted(true);
}
