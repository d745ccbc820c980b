#pragma once
// A workspace: its samples' shared settings. Minimal form: the lookup-table
// manager, the creation time that identifies it for custom tables, its
// preferences, its sample manager, group manager and sample outline.
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Sample/SampleIDT.h"
#include "Source/FCSAndRelated/FKeywordList.h"
#include "Source/Workspace/FLookupTableMgr.h"

#include <vector>

class FFCSHeader;
class FGroup;
class FGroupMgr;
class FLayoutEditor;
class FSample;
class FSampleMgr;
class FSampleTwistWidget;
class FAnalysisNode;
class GenericPreferences;

class FWorkspace : public FLookupTableMgr {
public:
    FWorkspace();
    ~FWorkspace() override;

    // A number fixed when the workspace was created.
    UInt32 GetCreationTime() const { return fCreationTime; }
    // The workspace's preferences (their source is the application's).
    GenericPreferences* WorkspacePreferences() const { return fPreferences; }

    // ---- what samples tell their workspace (minimal) ----
    // The keyword names of all samples (for keyword columns and menus).
    void AddKeyword(const SString& name, const SString& value) { fKeywords.AddKeyword(name, value); }
    FKeywordList& GetKeywordList() { return fKeywords; }
    // The stain and channel names offered in menus; each name once.
    void AddStainChannelName(const SString& name);
    SStringArray& GetStainChannelNames() { return fStainChannelNames; }
    void SetModified(bool modified) { fModified = modified; }
    bool IsModified() const { return fModified; }
    // A sample's keywords changed: its group memberships are tested again
    // (groups come with the workspace).
    virtual void SampleAttributesModified(FSample* sample);
    virtual void Refresh() {}
    // The layout editor; null when the workspace has none.
    FLayoutEditor* GetLayoutEditor() const { return fLayoutEditor; }
    void SetLayoutEditor(FLayoutEditor* editor) { fLayoutEditor = editor; }
    // Records every keyword of a header in the keyword list.
    void AddFCSHeader(FFCSHeader* header);
    // The workspace's own file (cleared while it has none).
    const FSSpec& GetFSSpec() const { return fFileSpec; }
    void SetFSSpec(const FSSpec& file) { fFileSpec = file; }

    // ---- realias list: samples whose data files were found again ----
    SInt32 GetNRealiases() const { return static_cast<SInt32>(fRealiases.size()); }
    // The number of entries (0 = none).
    SInt32 GetLastRealiasIndex() const { return GetNRealiases(); }
    SInt32 GetLastRealiasCriterion() const { return fRealiasCriterion; }
    SInt32 GetRealiasCursor() const { return fRealiasIndex; }
    void ResetRealiasIndex()
    {
        fRealiasIndex = -1;
        fRealiasCriterion = 0;
    }
    // Adds the sample with the file it was found at (an existing entry of
    // the sample moves to the end).
    void AddNewRealiasedSampleID(SampleIDT id, const FSSpec& file);
    // The file of the realiased sample at index; false outside the list.
    // Records index and criterion as the cursor.
    bool GetRealiasedSampleFSpec(FSSpec& out, SInt16 index, SInt16 criterion);

    // ---- samples, groups and the sample outline (minimal) ----
    FSampleMgr* GetSampleMgr() const { return fSampleMgr; }
    FGroupMgr* GetGroupMgr() const { return fGroupMgr; }
    // The group shown as current: the all-samples group unless one was set.
    FGroup* GetCurrentGroup() const;
    void SetCurrentGroup(FGroup* group) { fCurrentGroup = group; }
    FSampleTwistWidget* GetSampleWidget() const { return fSampleWidget; }
    // The sample manager is going: the workspace forgets it.
    void DeletingSampleMgr() { fSampleMgr = nullptr; }
    // Shows a node in the sample outline, under parent (the root when null).
    virtual void AddNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool sorted);
    // The sample with that sample number, or null.
    FSample* FindSampleByID(SampleIDT id) const;
    // True while a workspace file is being read.
    bool IsReading() const { return fReading; }
    void SetReading(bool reading) { fReading = reading; }

private:
    FKeywordList fKeywords;
    SStringArray fStainChannelNames;
    bool fModified = false;
    FLayoutEditor* fLayoutEditor = nullptr;
    FSSpec fFileSpec{};
    struct Realias {
        SampleIDT id;
        FSSpec file;
    };
    std::vector<Realias> fRealiases;
    SInt32 fRealiasIndex = -1;
    SInt32 fRealiasCriterion = 0;
    UInt32 fCreationTime;
    GenericPreferences* fPreferences;
    FSampleTwistWidget* fSampleWidget;
    FGroupMgr* fGroupMgr;
    FGroup* fCurrentGroup = nullptr;
    FSampleMgr* fSampleMgr;
    bool fReading = false;
};
