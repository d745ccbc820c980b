#pragma once
// What a sample asks of the workspace it belongs to and of the analysis node
// that shows it. The workspace (FWorkspace) and the sample node (FSampleNode)
// implement these; the sample holds them as given and asks nothing when
// there is none.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

class FFCSHeader;
class FGroup;
class FLookupTableMgr;
class FPopulationNode;
class FSample;
class FSampleMgr;
class FSampleNode;
class FWorkspace;
class GParameter;
class GenericPreferences;
class SCommonStreamIO;
class SString;
class SXMLElement;

class ISampleWorkspace {
public:
    virtual GenericPreferences* WorkspacePreferences() const = 0;
    virtual FLookupTableMgr* LookupTables() = 0;
    virtual FSampleMgr* GetSampleMgr() const = 0;
    virtual UInt32 GetCreationDate() const = 0;
    virtual UInt32 GetCreationTime() const = 0;
    // The workspace file (its folder is one place a moved data file is
    // looked for).
    virtual const FSSpec& GetFSSpec() const = 0;
    virtual void Refresh() = 0;

    // ---- keywords and headers the samples bring ----
    virtual void AddFCSHeader(FFCSHeader* header) = 0;
    virtual void AddStainChannelName(const SString& name) = 0;
    // A keyword value a sample took: listed, and the workspace is modified.
    virtual void KeywordAdded(const SString& name, const SString& value) = 0;
    virtual void SampleAttributesModified(FSample* sample) = 0;

    // ---- the layouts that show the samples' statistics ----
    // node null: every statistic may have changed.
    virtual void LayoutStatisticChanged(FSampleNode* node) = 0;
    virtual void LayoutCompensationChanged(FSample* sample) = 0;
    // The layouts draw place holders until the samples are read again.
    virtual void LayoutForcePlaceHolders() = 0;

    // ---- data files found again after they moved ----
    virtual SInt32 GetNRealiases() const = 0;
    virtual SInt32 GetRealiasCursor() const = 0;
    virtual SInt32 GetLastRealiasCriterion() const = 0;
    virtual bool GetRealiasedSampleFSpec(FSSpec& out, SInt16 index, SInt16 criterion) = 0;
    virtual void AddNewRealiasedSampleID(SampleIDT id) = 0;
    virtual void ResetRealiasIndex() = 0;

    // ---- what the sample manager asks of the workspace's tree ----
    virtual void DeletingSampleMgr() = 0;
    // A sample just listed, whose node is live: into the first group and the
    // samples pane.
    virtual void PlaceAddedSample(FSample* sample) = 0;
    virtual void RemoveSampleFromGroups(SampleIDT id, UInt32& flags) = 0;
    // Adds the sample to the group when it meets the group's criteria.
    virtual void OfferSampleToGroup(FGroup* group, FSample* sample) = 0;
    // The samples whose own node is a row of the samples pane, in its order
    // (none without the pane).
    virtual void SamplesInPaneOrder(std::vector<FSample*>& out) = 0;
    // Reads a sample node (which brings its sample) from the stream, then
    // runs readRest on the sample; when either throws, the node and the tree
    // read under it are given back.
    virtual FSample* ReadSampleNode(SCommonStreamIO& stream, const std::function<void(FSample*)>& readRest) = 0;
    // Gives a sample without node a node of that name.
    virtual void MakeSampleNode(FSample* sample, const SString& name) = 0;
    // Runs work with the samples pane sizing itself once, afterwards.
    virtual void WithSamplesPaneSizesDeferred(const std::function<void()>& work) = 0;
    // Where a read stands, for the notices of damaged records.
    virtual void NoteReadingPlace(const char* part, SInt32 number) = 0;
    // null: back to the place alone.
    virtual void NoteReadingDetail(const char* detail) = 0;
    // Tells the person what was done to the record being read, and why.
    virtual void TellAboutReadRecord(const char* done, const char* what) = 0;

protected:
    ~ISampleWorkspace() = default;
};

// A workspace handed to a sample: the document and its side the sample asks.
// Converts from a pointer to the workspace where its class is known, and
// from null.
struct SampleWorkspaceRef {
    SampleWorkspaceRef(std::nullptr_t = nullptr) {}
    template <class Workspace>
        requires std::is_convertible_v<Workspace*, ISampleWorkspace*>
    SampleWorkspaceRef(Workspace* workspace) : document(workspace), host(workspace)
    {
    }
    FWorkspace* document = nullptr;
    ISampleWorkspace* host = nullptr;
};

// The same where only the workspace's name is known (Source/Analysis/Workspace/Nodes/WorkspaceFaces.cpp).
SampleWorkspaceRef SampleWorkspaceOf(FWorkspace* workspace);

// The element a sample's node is stored in, beside the sample's own in the
// workspace's "Samples" and by itself in the analysis tree: "SampleNode".
extern const char* const XMLElem_AN_Sample_v2;

// The analysis node that shows a sample (its root in the workspace's tree).
class ISampleOwner {
public:
    virtual void GetOwnerName(SString& out) const = 0;
    virtual bool OwnerWasDeleted() const = 0;
    // The sample's parameters changed: null and 0 for all of them.
    virtual void OwnerParametersChanged(GParameter** parameters, SInt16 count) = 0;
    virtual void OwnerDimensionsChanged() = 0;
    // The sample's events were read: values saved with the workspace are
    // to be computed from them.
    virtual void OwnerDataLoaded() {}
    // Deletes the node and what lies under it.
    virtual void DeleteOwner() = 0;
    // The population at the top of the sample's tree (the node itself).
    virtual FPopulationNode* OwnerRootPopulation() = 0;
    // The population at that path below the node, its gates computed: its
    // event count and, when mask is given, a new mask of its events (-1:
    // all), which the caller releases. False when the path names no
    // population (a node without a tree finds none).
    virtual bool OwnerPopulation(const SString& /*path*/, SInt32& /*count*/, SInt32* /*mask*/) { return false; }

    // ---- the node as the sample manager sees it ----
    virtual void SetOwnerDeleted(bool deleted) = 0;
    virtual bool OwnerIsVisible() const = 0;
    virtual void SetOwnerVisible(bool visible) = 0;
    // The node and every node below it are deselected.
    virtual void DeselectOwnerTree() = 0;
    // Analyses stand below the node.
    virtual bool OwnerHasAnalyses() const = 0;
    // The node's record in the binary stream (it carries the sample).
    virtual void WriteOwner(SCommonStreamIO& stream) = 0;
    // A new element "SampleNode" holding the node (the caller owns it).
    virtual SXMLElement* OwnerToXML() = 0;
    // Every node below refreshes its gates' stain names.
    virtual void RefreshStainNamesBelow() = 0;

protected:
    ~ISampleOwner() = default;
};
