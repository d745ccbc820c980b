/*
 * Implements the workspace views interface with empty answers, keeping state only for the group
 * rows. MakePanes creates those rows, InsertNode and GroupRows work on them, and
 * DeleteGroupPaneAndColumns or the destructor drops them with their nodes. Outside that span the
 * group accessors answer null and a node meant for the groups pane is not inserted. Saving and
 * loading split in two: the binary stream calls throw, while the XML calls return null or ignore
 * their element.
 */
#pragma once
// The views of a workspace without the windows layer (the default of
// WorkspaceViewsService): no panes or editors; group nodes are kept as rows
// nobody sees; sample nodes join their parents, or the rows SampleRows()
// answers, which are none here.
#include "Source/Documents/Workspace/IWorkspaceViews.h"

// Only declared here; IWorkspaceViews.cpp defines it, which keeps its node headers out of this
// one.
class GroupRowsWithoutPane;

class HeadlessWorkspaceViews : public IWorkspaceViews {
public:
    // Constructor and destructor are defined in the source file because the unique_ptr member
    // needs the complete row class to destroy it. Defaulting them here would not compile for
    // includers that see only the forward declaration.
    HeadlessWorkspaceViews();
    HeadlessWorkspaceViews(const HeadlessWorkspaceViews&) = delete;
    HeadlessWorkspaceViews& operator=(const HeadlessWorkspaceViews&) = delete;
    ~HeadlessWorkspaceViews() override;

    // Ignores the widgets and returns an empty WorkspacePanes; its real effect is a fresh, empty
    // set of group rows. A second call replaces the earlier rows and deletes the nodes still in
    // them.
    WorkspacePanes MakePanes(FSampleTwistWidget*, FGroupTwistWidget*, FSplitViewCMgr*) override;
    void DeleteSamplePane(const WorkspacePanes&) override {}
    // Destroys the group rows, which take out and delete their first child until none is left.
    // Pointers got earlier from GroupRowsPane or GroupRows dangle afterwards; a repeated call
    // finds nothing to do.
    void DeleteGroupPaneAndColumns(const WorkspacePanes&) override;
    void ApplyColumnPreference(Handle) override {}
    FTableEditor* MakeTableEditor(const SString&) override { return nullptr; }
    FLayoutEditor* MakeLayoutEditor(const SString&) override { return nullptr; }
    VavArerView* MakeNotebookView(VavArer*, const SString&) override { return nullptr; }
    FSampleValidity* MakeSampleValidity(const SString&) override { return nullptr; }
    FAutoCompensation* MakeAutoCompensation() override { return nullptr; }
    // The Delete overloads can be empty because the matching Make calls above hand out only null.
    void Delete(FTableEditor*) override {}
    void Delete(FLayoutEditor*) override {}
    void Delete(FSampleValidity*) override {}
    void Delete(FAutoCompensation*) override {}
    void WorkspaceClosing() override {}
    void SetWindowNames(const SString&) override {}

    TwistWidget* SamplesPane() const override { return nullptr; }
    TwistWidget* GroupsPane() const override { return nullptr; }
    // Borrowed pointer, owned by fGroupRows: null before MakePanes and after
    // DeleteGroupPaneAndColumns.
    IGroupsPane* GroupRowsPane() const override;
    IDBTableWriter* TableWriterOf(TwistWidget*) const override { return nullptr; }
    // InsertNode asks this virtual for a place when a sample node has no parent. With null the
    // node is neither inserted nor deleted; a subclass that returns a root gets such nodes under
    // it.
    TwistListRootNode* SampleRows() const override { return nullptr; }
    TwistListRootNode* GroupRows() const override;
    // Sample nodes belong to their samples; only group nodes need a place.
    // A node joins its parent as in the samples pane, or the sample rows if
    // there are any; else it is lost.
    void InsertNode(FAnalysisNode* node, FAnalysisNode* parent, bool toGroupsPane) override;
    FGroup* GroupsPaneGroup() const override { return nullptr; }
    void EnsureGroupSelected(FGroup*) override {}
    void RemoveSampleFromActiveGroups(SampleIDT, UInt32&) override {}
    void RefreshGroupsPane() override {}
    void AdjustSamplesPane() override {}
    void AdjustGroupsPane() override {}
    void AdjustColumns() override {}
    std::unique_ptr<WorkspaceViewsDeferral> DeferImageSizes() override
    {
        // A plain base object rather than null, so a caller can hold it for a scope as it would a
        // real deferral.
        return std::make_unique<WorkspaceViewsDeferral>();
    }
    std::unique_ptr<WorkspaceViewsDeferral> DeferSamplesPaneSizes() override
    {
        return std::make_unique<WorkspaceViewsDeferral>();
    }
    // False means no drop was handled; the UInt32 reference is left as the caller set it.
    bool DropThroughSamplesPane(FAnalysisNode*, FAnalysisNode*, UInt32&, FGroup*) override { return false; }
    bool DropThroughGroupsPane(FAnalysisNode*, FAnalysisNode*, UInt32&) override { return false; }
    void SetBorderAttributes(bool, bool) override {}
    void SamplesSelectionStatus(bool& several, bool& severalSamples) override
    {
        // Both outputs are written, so a caller may pass uninitialised flags.
        several = false;
        severalSamples = false;
    }
    // The array is not cleared either: whatever it held before the call is still there afterwards.
    void GetSelectedSampleNodes(TSArray<FAnalysisNode*>&) override {}
    void GetSelectedGroupNodes(TSArray<FAnalysisNode*>&) override {}

    // Writing without these sections would make a file no reader accepts,
    // and reading past them is impossible without knowing their form.
    void WriteColumns(SCommonStreamIO&) override { Refuse(); }
    void ReadColumns(SCommonStreamIO&) override { Refuse(); }
    SXMLElement* ColumnsToXML() override { return nullptr; }
    void ColumnsFromXML(SXMLElement*) override {}
    void SamplesPaneFromXML(SXMLElement*, FAnalysisReadContext&) override {}
    void GroupsPaneFromXML(SXMLElement*, FAnalysisReadContext&) override {}
    void WriteAutoCompensation(SCommonStreamIO&) override { Refuse(); }
    void ReadAutoCompensation(SCommonStreamIO&) override { Refuse(); }
    SXMLElement* AutoCompensationToXML() override { return nullptr; }
    void AutoCompensationFromXML(SXMLElement*) override {}
    void CommitEditorRecords() override {}
    void AddReferencedSamples(SampleIDTArray&) override {}
    // Leaves the header untouched, so placement fields keep the values the caller gave them.
    void GetEditorPlacements(WorkspaceFileHeader&) override {}
    void RestoreEditorPlacements(const WorkspaceFileHeader&) override {}
    // Throws before anything reaches the stream, as do the two separate read calls below.
    void WriteEditors(SCommonStreamIO&) override { Refuse(); }
    void ReadTableEditor(SCommonStreamIO&) override { Refuse(); }
    void ReadLayoutEditor(SCommonStreamIO&) override { Refuse(); }
    SXMLElement* LayoutEditorToXML() override { return nullptr; }
    SXMLElement* TableEditorToXML() override { return nullptr; }
    void LayoutEditorFromXML(SXMLElement*, const SXMLReadContext&) override {}
    void TableEditorFromXML(SXMLElement*) override {}
    SRecListDocument* LayoutDocument() const override { return nullptr; }
    SRecListDocument* TableDocument() const override { return nullptr; }
    INotebookView* NotebookView() const override { return nullptr; }

    void LayoutGroupChanged() override {}
    void LayoutStatisticChanged(FSampleNode*) override {}
    void LayoutCompensationChanged(FSample*) override {}
    void LayoutNodesAdded() override {}
    void LayoutForcePlaceHolders() override {}
    void RunSortEditor() override {}

    void ShowStatisticRows() override {}
    void Rename() override {}
    void Clone() override {}
    void Export() override {}
    bool DoPrint() override { return false; }
    void ScrollWheel(SInt32, bool) override {}
    void AddKeywordToList() override {}
    void CopySamplesAsList() override {}
    void CheckForDrops() override {}
    void StartWorkspaceDrag() override {}
    void ReleaseNodeLists() override {}
    bool ObeyNodeClipboardCommand(CommandT) override { return false; }
    void ForgetDrops() override {}

private:
    // The answer of the real views without a table editor.
    [[noreturn]] static void Refuse();

    // Sole owner of the rows and, through them, of the group nodes; null until MakePanes, which is
    // why the source file tests it before use.
    std::unique_ptr<GroupRowsWithoutPane> fGroupRows;
};
