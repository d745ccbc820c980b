// The views of a workspace: its outline panes and column bar, editors,
// notebook window, sample-validity window and automatic-compensation
// scripts, made, stored and told on the workspace's behalf; installed with
// the notebook's entry windows and the panes' commands.
#include "Source/UI/Workspace/WorkspaceWindow/FWorkspaceViews.h"
#include "Source/UI/Workspace/WorkspaceWindowWork.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/WorkspaceColumns.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"
#include "Source/UI/Platforms/SampleValidity/FSampleValidity.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Workspace/Editors/FColumnEditorDialog.h"
#include "Source/UI/Workspace/Notebook/VavArerView.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"
#include "Source/UI/Workspace/WorkspaceWindow/UWorkspaceCompCommands.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

namespace {

// A stored part written by its object or, without one, by a stand-in with
// the defaults; read into it or, without one, into a stand-in and dropped.
template <class T, class... StandInArgs>
void WritePart(T* object, SCommonStreamIO& stream, StandInArgs... args)
{
    // The stream gets no mark here for an absent part, so something must be written in either
    // case; skipping it would put the matching ReadPart out of step with the stream.
    if (object != nullptr) {
        object->Write(stream);
        return;
    }
    T standIn(args...);
    standIn.Write(stream);
}

// The mirror of WritePart. A part with nowhere to go is still read, so that the stream moves past
// it and the next read starts at the next part. Both must be given the same T for the same part.
template <class T, class... StandInArgs>
void ReadPart(T* object, SCommonStreamIO& stream, StandInArgs... args)
{
    if (object != nullptr) {
        object->Read(stream);
        return;
    }
    T standIn(args...);
    standIn.Read(stream);
}

// Holds one deferral for each pane for exactly as long as this object lives. Members are built in
// order, samples then groups, and destroyed in reverse. Callers see only the base class, so they
// need not know the pane types.
class PaneDeferral : public WorkspaceViewsDeferral {
public:
    PaneDeferral(TwistWidget* samples, TwistWidget* groups) : fSamples(samples), fGroups(groups) {}

private:
    TwistWidget::StDeferImageSize fSamples;
    TwistWidget::StDeferImageSize fGroups;
};

// Keeps no panes or editors of its own: each call asks the workspace for the current one, so an
// editor made or deleted between two calls is picked up without any notice. Many methods quietly
// do nothing when their pane or editor is absent; those that do not test for it need it to exist.
class FWorkspaceViews : public IWorkspaceViews {
public:
    explicit FWorkspaceViews(FWorkspace& workspace) : fWorkspace(workspace) {}

    // ---- making and deleting ----

    WorkspacePanes MakePanes(FSampleTwistWidget* samplePane, FGroupTwistWidget* groupPane,
                             FSplitViewCMgr* columnManager) override
    {
        // Two cases are told apart by the arguments. If any of the three is given, they are a
        // window's panes and all three are expected: a samples pane and a groups pane without a
        // column manager reports "fColumnManager". If all three are null, there is no window and a
        // set is made here.
        WorkspacePanes panes;
        if (samplePane != nullptr || groupPane != nullptr || columnManager != nullptr) {
            // The window's panes are its own; each must be there.
            if (samplePane == nullptr) AssertionFailed("fSampleWidget", __FILE__, __LINE__);
            if (groupPane == nullptr) AssertionFailed("fGroupWidget", __FILE__, __LINE__);
            if (columnManager == nullptr) AssertionFailed("fColumnManager", __FILE__, __LINE__);
            // The false is the owned flag: these panes belong to the window, so the two delete
            // methods below leave them alone.
            panes = {samplePane, groupPane, columnManager, false};
        } else {
            // Here owned is true, so the caller must hand the set back to both delete methods to
            // free all three objects.
            panes = {new FSampleTwistWidget(&fWorkspace), new FGroupTwistWidget(&fWorkspace), new FSplitViewCMgr,
                     true};
        }
        // Needed in both cases: the column manager made here is built without arguments and,
        // unlike the two panes beside it, does not get the workspace from its constructor.
        panes.columnManager->SetWorkspace(&fWorkspace);
        return panes;
    }

    void DeleteSamplePane(const WorkspacePanes& panes) override
    {
        // Frees only the samples pane, and only one that MakePanes made. The groups pane and the
        // column manager stay alive until DeleteGroupPaneAndColumns is called, which lets the
        // caller do other work between the two.
        if (panes.owned) delete panes.samplePane;
    }

    void DeleteGroupPaneAndColumns(const WorkspacePanes& panes) override
    {
        if (!panes.owned) return;
        delete panes.groupPane;
        delete panes.columnManager;
    }

    // Needs the column manager to exist already. A null handle means no stored preference and
    // selects the default columns.
    void ApplyColumnPreference(Handle stored) override
    {
        FSplitViewCMgr* columns = fWorkspace.GetColumnManager();
        if (stored != nullptr) {
            // The cast relies on the handle holding SVColumn records. The handle is not disposed
            // here and stays the caller's, unlike the default set below.
            columns->SetColumnInfo(reinterpret_cast<SVColumn**>(stored));
            return;
        }
        SVColumn** standard = MakeDefaultColumnSet();
        columns->SetColumnInfo(standard);
        // The default set was made for this one call and is released at once, so SetColumnInfo
        // must not hold on to the handle it is given.
        DisposeHandle(reinterpret_cast<Handle>(standard));
    }

    FTableEditor* MakeTableEditor(const SString& windowName) override
    {
        // The editor is created directly with new, so FinishCreateSelf is called by hand, before
        // the name is set. The caller receives a plain pointer and gives it back through the
        // matching Delete. MakeLayoutEditor follows the same steps.
        auto* editor = new FTableEditor(&fWorkspace, &fWorkspace);
        editor->FinishCreateSelf();
        editor->SetWindowName(windowName);
        return editor;
    }

    FLayoutEditor* MakeLayoutEditor(const SString& windowName) override
    {
        auto* editor = new FLayoutEditor(&fWorkspace, &fWorkspace);
        editor->FinishCreateSelf();
        editor->SetWindowName(windowName);
        return editor;
    }

    VavArerView* MakeNotebookView(VavArer* notebook, const SString& windowName) override
    {
        // Unlike the two editors, the view gets no FinishCreateSelf call here, and this class has
        // no Delete overload for it.
        auto* view = new VavArerView(notebook, &fWorkspace);
        view->SetWindowName(windowName);
        return view;
    }

    FSampleValidity* MakeSampleValidity(const SString& windowName) override
    {
        auto* window = new FSampleValidity(&fWorkspace);
        // A modifiable local copy is passed, so the caller's const string is not what
        // SetWindowName gets to work on.
        SString name(windowName);
        window->SetWindowName(name);
        return window;
    }

    FAutoCompensation* MakeAutoCompensation() override { return new FAutoCompensation(&fWorkspace); }

    // The overload is chosen by the pointer's static type. Null is allowed, since delete does
    // nothing with it. The workspace's getters must not go on returning the pointer afterwards,
    // because other methods here would use it.
    void Delete(FTableEditor* editor) override { delete editor; }
    void Delete(FLayoutEditor* editor) override { delete editor; }
    void Delete(FSampleValidity* window) override { delete window; }
    void Delete(FAutoCompensation* scripts) override { delete scripts; }

    void WorkspaceClosing() override { FStatDialog::ClearTarget(&fWorkspace); }

    void SetWindowNames(const SString& name) override
    {
        // A window that does not exist yet needs nothing here: it gets its name when its Make
        // method is called.
        if (FTableEditor* table = fWorkspace.GetTableEditor()) table->SetWindowName(name);
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor()) layout->SetWindowName(name);
        if (VavArerView* notebook = fWorkspace.GetVavArerView()) notebook->SetWindowName(name);
    }

    // ---- the outline panes ----

    TwistWidget* SamplesPane() const override { return fWorkspace.GetSampleWidget(); }
    TwistWidget* GroupsPane() const override { return fWorkspace.GetGroupWidget(); }
    // The same object as GroupsPane, seen through a different base class. These conversions need
    // the full class definitions included above, and a missing pane stays null, so callers must
    // test the result.
    IGroupsPane* GroupRowsPane() const override { return fWorkspace.GetGroupWidget(); }
    IDBTableWriter* TableWriterOf(TwistWidget* pane) const override { return pane; }

    TwistListRootNode* SampleRows() const override
    {
        FSampleTwistWidget* pane = fWorkspace.GetSampleWidget();
        return pane != nullptr ? pane->GetListHead() : nullptr;
    }

    TwistListRootNode* GroupRows() const override
    {
        FGroupTwistWidget* pane = fWorkspace.GetGroupWidget();
        return pane != nullptr ? pane->GetListHead() : nullptr;
    }

    void InsertNode(FAnalysisNode* node, FAnalysisNode* parent, bool toGroupsPane) override
    {
        // The last argument given to InsertNodeElement repeats the choice of pane: true for
        // groups, false for samples. If the chosen pane is absent the node is not inserted, and
        // the caller is not told.
        if (toGroupsPane) {
            if (FGroupTwistWidget* groups = fWorkspace.GetGroupWidget()) groups->InsertNodeElement(node, parent, true);
        } else if (FSampleTwistWidget* samples = fWorkspace.GetSampleWidget()) {
            samples->InsertNodeElement(node, parent, false);
        }
    }

    FGroup* GroupsPaneGroup() const override
    {
        FGroupTwistWidget* pane = fWorkspace.GetGroupWidget();
        return pane != nullptr ? pane->GetCurrentGroup() : nullptr;
    }

    // The groups pane must exist when this is called, and likewise for
    // RemoveSampleFromActiveGroups; RefreshGroupsPane, in contrast, may be called without one.
    void EnsureGroupSelected(FGroup* group) override { fWorkspace.GetGroupWidget()->EnsureSelected(group); }

    void RemoveSampleFromActiveGroups(SampleIDT id, UInt32& outCount) override
    {
        fWorkspace.GetGroupWidget()->RemoveSampleFromActiveGroups(id, outCount);
    }

    void RefreshGroupsPane() override
    {
        if (FGroupTwistWidget* pane = fWorkspace.GetGroupWidget()) pane->Refresh();
    }

    void AdjustSamplesPane() override
    {
        if (FSampleTwistWidget* pane = fWorkspace.GetSampleWidget()) pane->AdjustImageSize();
    }

    void AdjustGroupsPane() override
    {
        if (FGroupTwistWidget* pane = fWorkspace.GetGroupWidget()) pane->AdjustImageSize();
    }

    void AdjustColumns() override
    {
        if (FSplitViewCMgr* columns = fWorkspace.GetColumnManager()) columns->SetImageSizes();
    }

    std::unique_ptr<WorkspaceViewsDeferral> DeferImageSizes() override
    {
        // The caller must keep the returned pointer for as long as the sizing is to be put off;
        // discarding the result ends the deferral immediately.
        return std::make_unique<PaneDeferral>(SamplesPane(), GroupsPane());
    }

    std::unique_ptr<WorkspaceViewsDeferral> DeferSamplesPaneSizes() override
    {
        // Null takes the place of the groups pane, so one class serves both kinds of deferral.
        return std::make_unique<PaneDeferral>(SamplesPane(), nullptr);
    }

    bool DropThroughSamplesPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags,
                                FGroup* group) override
    {
        FSampleTwistWidget* pane = fWorkspace.GetSampleWidget();
        // False tells the caller that there was no pane and so no drop, with flags left as they
        // were. True says only that the pane was asked; what came of the drop has to be read from
        // flags.
        if (pane == nullptr) return false;
        pane->DropNodeOntoNode(source, target, flags, group);
        return true;
    }

    bool DropThroughGroupsPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags) override
    {
        FGroupTwistWidget* pane = fWorkspace.GetGroupWidget();
        if (pane == nullptr) return false;
        pane->DropNodeOntoNode(source, target, flags);
        return true;
    }

    void SetBorderAttributes(bool rowLines, bool columnLines) override
    {
        if (FSampleTwistWidget* samples = fWorkspace.GetSampleWidget()) samples->SetBorderAttributes(rowLines, columnLines);
        if (FGroupTwistWidget* groups = fWorkspace.GetGroupWidget()) groups->SetBorderAttributes(rowLines, columnLines);
    }

    void SamplesSelectionStatus(bool& several, bool& severalSamples) override
    {
        // This and the next two selection queries have no answer for an absent pane, so call them
        // only while the pane exists.
        fWorkspace.GetSampleWidget()->SelectionStatus(several, severalSamples);
    }

    void GetSelectedSampleNodes(TSArray<FAnalysisNode*>& out) override
    {
        fWorkspace.GetSampleWidget()->GetSelectedNodes(out);
    }

    void GetSelectedGroupNodes(TSArray<FAnalysisNode*>& out) override
    {
        fWorkspace.GetGroupWidget()->GetSelectedNodes(out);
    }

    // ---- stored parts ----

    void WriteColumns(SCommonStreamIO& stream) override { WritePart(fWorkspace.GetColumnManager(), stream); }
    void ReadColumns(SCommonStreamIO& stream) override { ReadPart(fWorkspace.GetColumnManager(), stream); }

    SXMLElement* ColumnsToXML() override
    {
        FSplitViewCMgr* columns = fWorkspace.GetColumnManager();
        return columns != nullptr ? columns->StreamToXML() : nullptr;
    }

    void ColumnsFromXML(SXMLElement* element) override
    {
        if (FSplitViewCMgr* columns = fWorkspace.GetColumnManager()) columns->StreamFromXML(element);
    }

    void SamplesPaneFromXML(SXMLElement* samples, FAnalysisReadContext& context) override
    {
        if (FSampleTwistWidget* pane = fWorkspace.GetSampleWidget()) pane->StreamFromXML(samples, context);
    }

    void GroupsPaneFromXML(SXMLElement* groups, FAnalysisReadContext& context) override
    {
        if (FGroupTwistWidget* pane = fWorkspace.GetGroupWidget()) pane->StreamFromXML(groups, context);
    }

    void WriteAutoCompensation(SCommonStreamIO& stream) override
    {
        WritePart(fWorkspace.GetAutoCompensation(), stream, &fWorkspace);
    }

    void ReadAutoCompensation(SCommonStreamIO& stream) override
    {
        ReadPart(fWorkspace.GetAutoCompensation(), stream, &fWorkspace);
    }

    SXMLElement* AutoCompensationToXML() override
    {
        FAutoCompensation* scripts = fWorkspace.GetAutoCompensation();
        return scripts != nullptr ? scripts->StreamToXML() : nullptr;
    }

    void AutoCompensationFromXML(SXMLElement* element) override
    {
        if (FAutoCompensation* scripts = fWorkspace.GetAutoCompensation()) scripts->StreamFromXML(element);
    }

    void CommitEditorRecords() override
    {
        if (FTableEditor* table = fWorkspace.GetTableEditor()) table->UpdateRecord(false);
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor()) layout->UpdateRecord(false);
    }

    void AddReferencedSamples(SampleIDTArray& referenced) override
    {
        // Both editors are given the same array, so the caller ends up with one combined list.
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor()) layout->AddReferencedSamples(referenced);
        if (FTableEditor* table = fWorkspace.GetTableEditor()) table->AddReferencedSamples(referenced);
    }

    void GetEditorPlacements(WorkspaceFileHeader& header) override
    {
        // The record of an absent editor is not touched, so the caller should fill the header with
        // defaults first. RestoreEditorPlacements reads the same two fields.
        if (FTableEditor* table = fWorkspace.GetTableEditor()) table->GetSRecListPersistanceRec(header.tableEditorRec);
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor())
            layout->GetSRecListPersistanceRec(header.layoutEditorRec);
    }

    void RestoreEditorPlacements(const WorkspaceFileHeader& header) override
    {
        if (FTableEditor* table = fWorkspace.GetTableEditor())
            table->SetSRecListPersistanceRec(header.tableEditorRec, false);
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor())
            layout->SetSRecListPersistanceRec(header.layoutEditorRec, false);
    }

    void WriteEditors(SCommonStreamIO& stream) override
    {
        // The table editor is required and the layout editor optional. The check throws before a
        // byte is written. The table part comes first, so reading must call ReadTableEditor and
        // then ReadLayoutEditor.
        FTableEditor* table = fWorkspace.GetTableEditor();
        ThrowIfNil_(table);
        table->Write(stream);
        WritePart(fWorkspace.GetLayoutEditor(), stream);
    }

    void ReadTableEditor(SCommonStreamIO& stream) override
    {
        FTableEditor* table = fWorkspace.GetTableEditor();
        ThrowIfNil_(table);
        table->Read(stream);
    }

    // Without a layout editor the stored part is read into a temporary one, built without a
    // workspace, and dropped.
    void ReadLayoutEditor(SCommonStreamIO& stream) override { ReadPart(fWorkspace.GetLayoutEditor(), stream); }

    SXMLElement* LayoutEditorToXML() override
    {
        FLayoutEditor* layout = fWorkspace.GetLayoutEditor();
        return layout != nullptr ? layout->StreamToXML() : nullptr;
    }

    SXMLElement* TableEditorToXML() override
    {
        FTableEditor* table = fWorkspace.GetTableEditor();
        return table != nullptr ? table->StreamToXML() : nullptr;
    }

    void LayoutEditorFromXML(SXMLElement* element, const SXMLReadContext& context) override
    {
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor()) layout->StreamFromXML(element, context);
    }

    void TableEditorFromXML(SXMLElement* element) override
    {
        if (FTableEditor* table = fWorkspace.GetTableEditor()) table->StreamFromXML(element);
    }

    SRecListDocument* LayoutDocument() const override { return fWorkspace.GetLayoutEditor(); }
    SRecListDocument* TableDocument() const override { return fWorkspace.GetTableEditor(); }
    // The same object as LayoutDocument through another type. The two pointers can differ in
    // address, so do not compare them as raw addresses.
    LayoutEditorHost* LayoutHost() const override { return fWorkspace.GetLayoutEditor(); }
    INotebookView* NotebookView() const override { return fWorkspace.GetVavArerView(); }

    void LayoutGroupChanged() override
    {
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor()) layout->GroupChanged();
    }

    void LayoutStatisticChanged(FSampleNode* node) override
    {
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor()) layout->StatisticChanged(node);
    }

    void LayoutCompensationChanged(FSample* sample) override
    {
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor()) layout->CompensationChanged(sample);
    }

    void LayoutNodesAdded() override
    {
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor()) layout->NodesAddedToWS();
    }

    void LayoutForcePlaceHolders() override
    {
        if (FLayoutEditor* layout = fWorkspace.GetLayoutEditor()) layout->ForcePlaceHolders(true);
    }

    // The :: is required: inside the class the plain name finds this member, which takes no
    // argument and hides the global function.
    void RunSortEditor() override { ::RunSortEditor(&fWorkspace); }

    // ---- the window's commands, drags and the node clipboard ----

    void ShowStatisticRows() override { WorkspaceWindowWork::ShowStatisticRows(fWorkspace); }
    void Rename() override { WorkspaceWindowWork::Rename(fWorkspace); }
    void Clone() override { WorkspaceWindowWork::Clone(fWorkspace); }
    void Export() override { WorkspaceWindowWork::Export(fWorkspace); }
    bool DoPrint() override { return WorkspaceWindowWork::DoPrint(fWorkspace); }
    void ScrollWheel(SInt32 delta, bool horizontal) override
    {
        WorkspaceWindowWork::ScrollWheel(fWorkspace, delta, horizontal);
    }
    void AddKeywordToList() override { WorkspaceWindowWork::AddKeywordToList(fWorkspace); }
    void CopySamplesAsList() override { WorkspaceWindowWork::CopySamplesAsList(fWorkspace); }
    // The work function comes back to this class: it reaches the layout editor through the
    // workspace's GetViews and LayoutDocument, so the workspace must already hold its views.
    void CheckForDrops() override { WorkspaceWindowWork::CheckForDrops(fWorkspace); }
    void StartWorkspaceDrag() override { WorkspaceWindowWork::StartWorkspaceDrag(fWorkspace); }
    void ReleaseNodeLists() override { WorkspaceWindowWork::ReleaseNodeLists(fWorkspace); }

    bool ObeyNodeClipboardCommand(CommandT command) override
    {
        // False means that the command is not one of the copy or paste commands, or that there is
        // no pane to take it, so the caller can try it elsewhere.
        return WorkspaceWindowWork::ObeyNodeClipboardCommand(fWorkspace, command);
    }

    // Also releases both panes' node lists, so ReleaseNodeLists need not be called first.
    void ForgetDrops() override { WorkspaceWindowWork::ForgetDrops(fWorkspace); }

private:
    // Not owned: the workspace must outlive this object.
    FWorkspace& fWorkspace;
};

// Has no state, so one instance can serve every workspace; each call makes a separate views
// object, owned by the caller.
class FWorkspaceViewsFactory : public IWorkspaceViewsFactory {
public:
    std::unique_ptr<IWorkspaceViews> MakeViews(FWorkspace& workspace) override
    {
        return std::make_unique<FWorkspaceViews>(workspace);
    }
};

// Passes an entry on to a static function of SPicListController, so code that knows only the
// interface can open entry windows.
class PicListEntryWindows : public INotebookEntryWindows {
public:
    void OpenEntry(VavArerEntry& entry, FWorkspace* workspace) override
    {
        SPicListController::OpenNotebookEntry(entry, workspace);
    }
};

}  // namespace

// The real views serve with and without a screen: the panes work windowless.
void InstallWorkspaceWindows()
{
    // Install receives plain addresses, so both objects must outlast this function; as statics
    // they are made on the first call and kept until the program ends.
    static FWorkspaceViewsFactory sFactory;
    static PicListEntryWindows sEntryWindows;
    WorkspaceViewsService::Install(&sFactory);
    NotebookEntryWindows::Install(&sEntryWindows);
    // After the workspace's own, as the table always held them.
    WorkspaceCommandTable::AddRegistrar(RegisterWorkspaceCompCommands);
    // A second call of this function would hand both registrars to the table again.
    WorkspaceCommandTable::AddRegistrar(RegisterWorkspacePaneCommands);
}
