#pragma once
// What a workspace needs of its views: the outline panes and column bar,
// the table and layout editors, the notebook's window, the sample-validity
// window and the automatic-compensation scripts. The workspace owns one
// collaborator, made by the factory in WorkspaceViewsService when the
// workspace is constructed; the windows layer implements both. The objects
// made here are held by the workspace's fields (its getters hand them out)
// and deleted here again.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <memory>

class FAnalysisNode;
class FAutoCompensation;
class FGroup;
class FGroupTwistWidget;
class FSample;
class FSampleNode;
class FLayoutEditor;
class FSampleTwistWidget;
class FSampleValidity;
class FSplitViewCMgr;
class FTableEditor;
class FWorkspace;
class IDBTableWriter;
class IGroupsPane;
class LayoutEditorHost;
class INotebookView;
class LWindow;
class SCommonStreamIO;
class SRecListDocument;
class SString;
class SXMLElement;
struct FAnalysisReadContext;
struct SXMLReadContext;
class TwistListRootNode;
class TwistWidget;
class VavArer;
class VavArerView;
struct WorkspaceFileHeader;
template <class T> class TSArray;

// The outline panes and column bar of a workspace; owned: made by the
// workspace rather than found in its window.
struct WorkspacePanes {
    FSampleTwistWidget* samplePane = nullptr;
    FGroupTwistWidget* groupPane = nullptr;
    FSplitViewCMgr* columnManager = nullptr;
    bool owned = false;
};

// Held while many rows come and go: the panes' image sizes wait until it goes.
class WorkspaceViewsDeferral {
public:
    virtual ~WorkspaceViewsDeferral() = default;
};

class IWorkspaceViews {
public:
    virtual ~IWorkspaceViews() = default;

    // ---- making and deleting the view objects ----
    // The panes the window brought (each must be there when any is), else
    // panes of the workspace's own; their column bar knows the workspace.
    virtual WorkspacePanes MakePanes(FSampleTwistWidget* samplePane, FGroupTwistWidget* groupPane,
                                     FSplitViewCMgr* columnManager) = 0;
    virtual void DeleteSamplePane(const WorkspacePanes& panes) = 0;
    virtual void DeleteGroupPaneAndColumns(const WorkspacePanes& panes) = 0;
    // A new workspace's columns: the stored preference, else the standard set.
    virtual void ApplyColumnPreference(Handle storedColumns) = 0;
    virtual FTableEditor* MakeTableEditor(const SString& windowName) = 0;
    virtual FLayoutEditor* MakeLayoutEditor(const SString& windowName) = 0;
    // The notebook owns the window controller made for it.
    virtual VavArerView* MakeNotebookView(VavArer* notebook, const SString& windowName) = 0;
    virtual FSampleValidity* MakeSampleValidity(const SString& windowName) = 0;
    virtual FAutoCompensation* MakeAutoCompensation() = 0;
    virtual void Delete(FTableEditor* editor) = 0;
    virtual void Delete(FLayoutEditor* editor) = 0;
    virtual void Delete(FSampleValidity* window) = 0;
    virtual void Delete(FAutoCompensation* scripts) = 0;
    // The workspace is going: windows that show it let go of it.
    virtual void WorkspaceClosing() = 0;
    // The editors' and notebook's titles follow the workspace's name.
    virtual void SetWindowNames(const SString& name) = 0;

    // ---- the outline panes ----
    // The panes as their common kind (null without).
    virtual TwistWidget* SamplesPane() const = 0;
    virtual TwistWidget* GroupsPane() const = 0;
    // The groups pane as the group manager sees it, and a pane as the
    // database-table dialog sees it.
    virtual IGroupsPane* GroupRowsPane() const = 0;
    virtual IDBTableWriter* TableWriterOf(TwistWidget* pane) const = 0;
    // The root of each pane's rows; null without the pane.
    virtual TwistListRootNode* SampleRows() const = 0;
    virtual TwistListRootNode* GroupRows() const = 0;
    // Shows a node in the groups pane (sorted) or the samples pane.
    virtual void InsertNode(FAnalysisNode* node, FAnalysisNode* parent, bool toGroupsPane) = 0;
    // The group the groups pane shows as current (null without the pane).
    virtual FGroup* GroupsPaneGroup() const = 0;
    virtual void EnsureGroupSelected(FGroup* group) = 0;
    virtual void RemoveSampleFromActiveGroups(SampleIDT id, UInt32& outCount) = 0;
    virtual void RefreshGroupsPane() = 0;
    // The image sizes follow the rows: samples pane, groups pane, column bar.
    virtual void AdjustSamplesPane() = 0;
    virtual void AdjustGroupsPane() = 0;
    virtual void AdjustColumns() = 0;
    virtual std::unique_ptr<WorkspaceViewsDeferral> DeferImageSizes() = 0;
    virtual std::unique_ptr<WorkspaceViewsDeferral> DeferSamplesPaneSizes() = 0;
    // A node dropped onto another through the pane's own drop (false: no pane).
    virtual bool DropThroughSamplesPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags,
                                        FGroup* group) = 0;
    virtual bool DropThroughGroupsPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags) = 0;
    virtual void SetBorderAttributes(bool rowLines, bool columnLines) = 0;
    virtual void SamplesSelectionStatus(bool& several, bool& severalSamples) = 0;
    virtual void GetSelectedSampleNodes(TSArray<FAnalysisNode*>& out) = 0;
    virtual void GetSelectedGroupNodes(TSArray<FAnalysisNode*>& out) = 0;

    // ---- stored parts ----
    // Without the object the defaults are written, and what is read is
    // dropped.
    virtual void WriteColumns(SCommonStreamIO& stream) = 0;
    virtual void ReadColumns(SCommonStreamIO& stream) = 0;
    virtual SXMLElement* ColumnsToXML() = 0;
    virtual void ColumnsFromXML(SXMLElement* element) = 0;
    // The analysis trees of the panes, read in the document's context.
    virtual void SamplesPaneFromXML(SXMLElement* samples, FAnalysisReadContext& context) = 0;
    virtual void GroupsPaneFromXML(SXMLElement* groups, FAnalysisReadContext& context) = 0;
    virtual void WriteAutoCompensation(SCommonStreamIO& stream) = 0;
    virtual void ReadAutoCompensation(SCommonStreamIO& stream) = 0;
    virtual SXMLElement* AutoCompensationToXML() = 0;
    virtual void AutoCompensationFromXML(SXMLElement* element) = 0;
    // The editors commit the record being edited (table, then layout).
    virtual void CommitEditorRecords() = 0;
    // The samples the layout editor and then the table editor refer to.
    virtual void AddReferencedSamples(SampleIDTArray& referenced) = 0;
    // The editors' window records of the file header.
    virtual void GetEditorPlacements(WorkspaceFileHeader& header) = 0;
    virtual void RestoreEditorPlacements(const WorkspaceFileHeader& header) = 0;
    // The table editor's section, then the layout editor's.
    virtual void WriteEditors(SCommonStreamIO& stream) = 0;
    virtual void ReadTableEditor(SCommonStreamIO& stream) = 0;
    virtual void ReadLayoutEditor(SCommonStreamIO& stream) = 0;
    virtual SXMLElement* LayoutEditorToXML() = 0;
    virtual SXMLElement* TableEditorToXML() = 0;
    virtual void LayoutEditorFromXML(SXMLElement* element, const SXMLReadContext& context) = 0;
    virtual void TableEditorFromXML(SXMLElement* element) = 0;
    // The editors as documents (null without).
    virtual SRecListDocument* LayoutDocument() const = 0;
    virtual SRecListDocument* TableDocument() const = 0;
    // The layout editor as the layout items see it (null without).
    virtual LayoutEditorHost* LayoutHost() const { return nullptr; }
    // The notebook's window controller (null without).
    virtual INotebookView* NotebookView() const = 0;

    // ---- telling the editors, asking the person ----
    // The groups or their samples changed.
    virtual void LayoutGroupChanged() = 0;
    // A sample node's statistic or a sample's compensation changed, nodes
    // were added to the outline, or every item waits for its picture again.
    virtual void LayoutStatisticChanged(FSampleNode* node) = 0;
    virtual void LayoutCompensationChanged(FSample* sample) = 0;
    virtual void LayoutNodesAdded() = 0;
    virtual void LayoutForcePlaceHolders() = 0;
    // The sort editor dialog on the workspace's criteria.
    virtual void RunSortEditor() = 0;

    // ---- the window's commands on the selected rows (FWorkspace's of the same names) ----
    // The statistic rows of both panes follow the workspace's setting.
    virtual void ShowStatisticRows() = 0;
    virtual void Rename() = 0;
    virtual void Clone() = 0;
    virtual void Export() = 0;
    // True when printed.
    virtual bool DoPrint() = 0;
    // The pane on duty (else the samples pane) scrolls one row, towards the
    // start for a delta of 1 or more.
    virtual void ScrollWheel(SInt32 delta, bool horizontal) = 0;
    virtual void AddKeywordToList() = 0;
    virtual void CopySamplesAsList() = 0;

    // ---- drags, drops and the node clipboard ----
    virtual void CheckForDrops() = 0;
    virtual void StartWorkspaceDrag() = 0;
    virtual void ReleaseNodeLists() = 0;
    // False when no pane carried the command out.
    virtual bool ObeyNodeClipboardCommand(CommandT command) = 0;
    // The panes drop their node lists and forget their waiting drops.
    virtual void ForgetDrops() = 0;
};

// Makes the views of a workspace.
class IWorkspaceViewsFactory {
public:
    virtual ~IWorkspaceViewsFactory() = default;
    virtual std::unique_ptr<IWorkspaceViews> MakeViews(FWorkspace& workspace) = 0;
};
// The windows layer installs the real views, windowless until the window
// service gives a window. The default makes views without any: no panes,
// editors or notebook window; commands on them do nothing, and the binary
// sections those objects write cannot be written or read (ThrowIfNil_).
using WorkspaceViewsService = ServiceSlot<IWorkspaceViewsFactory>;
