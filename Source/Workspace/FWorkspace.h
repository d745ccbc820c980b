#pragma once
// A workspace: its samples' shared settings. Minimal form: the lookup-table
// manager, the creation time that identifies it for custom tables, its
// preferences, its sample manager, group manager and sample outline.
#include "Platform/Toolbox/Files.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Sample/SampleIDT.h"
#include "Source/FCSAndRelated/FKeywordList.h"
#include "Source/Workspace/FLookupTableMgr.h"

#include <vector>

class FFCSHeader;
class FGroup;
class FGroupMgr;
class FGroupTwistWidget;
class FLayoutEditor;
class FSample;
class FSampleMgr;
class FSampleTwistWidget;
class FAnalysisNode;
class FGraphNode;
class FPopulationNode;
class FSampleNode;
class TwistListNode;
class TwistWidget;
class GenericPreferences;
class SXMLElement;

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
    // (FWorkspaceRealias.cpp) The identities, most recent last, and the memo
    // of the last lookup (index -1, criterion 0 after a reset).
    // The current file of the realiased sample at index; false (memo
    // unchanged) outside the list. Else records index and criterion as the
    // memo and answers whether that sample is still in the workspace.
    virtual bool GetRealiasedSampleFSpec(FSSpec& out, SInt16 index, SInt16 criterion);
    // Moves the entry of the same sample number to the end, or appends.
    virtual void AddNewRealiasedSampleID(SampleIDT id);
    // The sample's own location is read back from the sample itself.
    void AddNewRealiasedSampleID(SampleIDT id, const FSSpec&) { AddNewRealiasedSampleID(id); }
    virtual SInt32 GetNRealiases() const { return fRealiases.GetCount(); }
    virtual SInt32 GetLastRealiasIndex() const { return fRealiasIndex; }
    virtual SInt32 GetLastRealiasCriterion() const { return fRealiasCriterion; }
    virtual void ResetRealiasIndex()
    {
        fRealiasIndex = -1;
        fRealiasCriterion = 0;
    }
    SInt32 GetRealiasCursor() const { return fRealiasIndex; }
    const SampleIDTArray& GetRealiases() const { return fRealiases; }
    // "FileRealiases" with one "sampleID" child per entry; null when empty.
    // The caller owns the element.
    SXMLElement* SaveRealiasingToXML() const;
    // Appends the entries of the "sampleID" children (null: nothing); 0.
    SInt32 GetRealiasingFromXML(SXMLElement* element);

    // ---- samples, groups and the sample outline (minimal) ----
    FSampleMgr* GetSampleMgr() const { return fSampleMgr; }
    FGroupMgr* GetGroupMgr() const { return fGroupMgr; }
    // The groups pane (it owns the group nodes shown in it).
    FGroupTwistWidget* GetGroupWidget() const { return fGroupWidget; }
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
    // True while the workspace is being closed: nodes skip redraws and
    // re-listening then.
    bool IsClosing() const { return fClosing; }
    void SetClosing(bool closing) { fClosing = closing; }

    // ---- finding samples and nodes (FWorkspaceFind.cpp) ----
    // A path is population names separated by "/" below a sample node; the
    // empty path and "Ungated" name the sample node itself.
    // Null while the workspace has no sample manager.
    virtual FSample* GetSampleByID(SampleIDT id) const;
    virtual FSampleNode* GetSampleNodeByID(SampleIDT id) const;
    // The graph node (populations included) the path names under that
    // sample; null when the sample, the path or a graph node is missing.
    virtual FGraphNode* FindGraphNodeByPath(SampleIDT id, const SString& path) const;
    virtual FPopulationNode* FindPopulationByPath(SampleIDT id, const SString& path) const;
    // Over the samples pane's rows in order: the first sample holding the
    // path decides (its node when a graph node, else null).
    virtual FGraphNode* FindGraphNodeByPath(const SString& path) const;
    // The same over the samples that have every parameter named (an empty
    // list: every sample).
    virtual FGraphNode* FindGraphNodeByPathParms(const SString& path, const SStringArray& parameters) const;
    // The first row of the samples pane when a sample node.
    virtual FSampleNode* FirstSampleNode() const;
    // The first selected row of the groups pane when asked and it was the
    // pane last selected in; else of the samples pane. Any node kind.
    virtual TwistListNode* FirstSelectedPopulation(bool preferGroups) const;
    // The sample of the samples pane's first selected row.
    virtual FSample* FirstSelectedWSSample() const;
    // The pane selected in last (null: none yet).
    void SetLastSelectedWidget(TwistWidget* pane) { fLastSelectedWidget = pane; }
    bool LastSelectedWidgetIsGroup() const;
    // Database tables of the pane on duty: unless the samples pane was
    // selected in last, the current group writes them.
    virtual void MakeDBTables();

    // ---- sample sorting (FWorkspaceSort.cpp) ----
    // The criteria, most significant first: tabPosition 1 = decreasing,
    // columnWidth 1 = compare as text (set before every sort), columnType
    // the column kind, heading its heading (a keyword column's keyword).
    // useDefaults: an empty list is filled from the application's default
    // criteria first.
    virtual void GetSampleComparisonCriteria(TSArray<SVColumn>*& out, bool useDefaults);
    // A clicked column becomes criterion 0 (clicked again: its direction
    // turns); then the samples pane's rows are sorted, stably. The sort
    // editor dialog comes with the workspace window (showDialog: nothing).
    virtual void SortSamples(bool showDialog, SVColumn* column);
    // "SampleSortCriteria" with one "Criterion" each; null when empty. The
    // caller owns the element.
    SXMLElement* SaveSampleSortCriteriaToXML() const;
    // Fills criteria 0, 1 ... from the "Criterion" children (null: nothing).
    void ReadSampleSortCriteriaFromXML(SXMLElement* element);

private:
    FKeywordList fKeywords;
    SStringArray fStainChannelNames;
    bool fModified = false;
    FLayoutEditor* fLayoutEditor = nullptr;
    FSSpec fFileSpec{};
    SampleIDTArray fRealiases;
    SInt32 fRealiasIndex = -1;
    SInt32 fRealiasCriterion = 0;
    UInt32 fCreationTime;
    GenericPreferences* fPreferences;
    FSampleTwistWidget* fSampleWidget;
    FGroupMgr* fGroupMgr;
    FGroupTwistWidget* fGroupWidget;
    FGroup* fCurrentGroup = nullptr;
    FSampleMgr* fSampleMgr;
    bool fReading = false;
    bool fClosing = false;
    TwistWidget* fLastSelectedWidget = nullptr;
    TSArray<SVColumn> fSortCriteria;
};
