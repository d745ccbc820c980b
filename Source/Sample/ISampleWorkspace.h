#pragma once
// What a sample asks of the workspace it belongs to and of the analysis node
// that shows it. The workspace (FWorkspace) and the sample node (FSampleNode)
// implement these; the sample holds them as given and asks nothing when
// there is none.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Sample/SampleIDT.h"

#include <cstddef>
#include <type_traits>

class FFCSHeader;
class FLookupTableMgr;
class FPopulationNode;
class FSample;
class FSampleMgr;
class FSampleNode;
class FWorkspace;
class GParameter;
class GenericPreferences;
class SString;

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

// The same where only the workspace's name is known (Source/Workspace/Nodes/WorkspaceFaces.cpp).
SampleWorkspaceRef SampleWorkspaceOf(FWorkspace* workspace);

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

protected:
    ~ISampleOwner() = default;
};
