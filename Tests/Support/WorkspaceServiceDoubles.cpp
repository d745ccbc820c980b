#include "Tests/Support/WorkspaceServiceDoubles.h"

#include <gtest/gtest.h>

namespace {

void InstallWorkspaceServiceDoubles()
{
    WorkspaceGroupDialogs::Install(&TheWorkspaceGroupDialogsDouble());
    WorkspaceQuestions::Install(&TheWorkspaceQuestionsDouble());
    WorkspaceFileService::Install(&TheWorkspaceFileDouble());
    WorkspaceWindowService::Install(&TheWorkspaceWindowDouble());
    TheWorkspaceGroupDialogsDouble().Reset();
    TheWorkspaceQuestionsDouble().Reset();
    TheWorkspaceFileDouble().Reset();
    TheWorkspaceWindowDouble().Reset();
}

void ResetWorkspaceServiceDoubles()
{
    TheWorkspaceQuestionsDouble().Reset();
    TheWorkspaceGroupDialogsDouble().Reset();
    TheWorkspaceFileDouble().Reset();
    TheWorkspaceWindowDouble().Reset();
}

}  // namespace

void AddWorkspaceServiceDoubles() { AddServiceDoubles(&InstallWorkspaceServiceDoubles, &ResetWorkspaceServiceDoubles); }

// ---- confirmations while a workspace file opens ------------------------------------------

bool WorkspaceQuestionsDouble::Confirm(const SString& text, const char* confirmButton, const char* cancelButton)
{
    questions.push_back({std::string(text.Data(), static_cast<size_t>(text.Length())), confirmButton, cancelButton});
    return answers.Take(questions.back().text);
}

WorkspaceQuestionsDouble& TheWorkspaceQuestionsDouble()
{
    static WorkspaceQuestionsDouble d;
    return d;
}

// ---- the workspace's group dialogs and remote files ----------------------------------------

WorkspaceGroupDialogsDouble& TheWorkspaceGroupDialogsDouble()
{
    static WorkspaceGroupDialogsDouble d;
    return d;
}


// ---- saving and reverting workspaces --------------------------------------------------------

#include "Source/FCSAndRelated/FCSFileStream.h"
#include "Source/Workspace/FWorkspace.h"

void WorkspaceFileDouble::AddToRecentItems(const FSSpec& file) { recentFiles.push_back(FSSpecPath(file)); }

void WorkspaceFileDouble::AddToRecentItems(const SString& url)
{
    recentURLs.emplace_back(url.Data(), static_cast<size_t>(url.Length()));
}

void WorkspaceFileDouble::ReplaceRecentItem(const FSSpec& oldFile, const FSSpec& newFile)
{
    replacedRecent.emplace_back(FSSpecPath(oldFile), FSSpecPath(newFile));
}

OSErr WorkspaceFileDouble::UploadFile(const FSSpec& file, const SString& url, bool useSFTP)
{
    uploads.push_back({FSSpecPath(file), std::string(url.Data(), static_cast<size_t>(url.Length())), useSFTP});
    return uploadResult;
}

OSErr WorkspaceFileDouble::CreateNewCacheEntry(FSSpec& outFile)
{
    if (cacheFile.empty()) return fnfErr;
    std::remove(cacheFile.c_str());
    const OSErr err = FSPathMakeFSSpec(cacheFile, &outFile);
    return err == fnfErr ? OSErr(noErr) : err;
}

void WorkspaceFileDouble::CloseWorkspace(FWorkspace* workspace)
{
    ++closed;
    delete workspace;
}

FWorkspace* WorkspaceFileDouble::OpenWorkspaceFile(const FSSpec& file)
{
    openedFiles.push_back(FSSpecPath(file));
    FSSpec spec = file;
    const SInt16 kind = FCSFileStream::GetQyntelFileType(spec);
    auto* workspace = new FWorkspace(nullptr);
    try {
        workspace->FinishCreateSelf(&spec, static_cast<EAppFileType>(kind), kNoUndoRedoAction);
    } catch (...) {
        delete workspace;
        throw;
    }
    lastOpened = workspace;
    return workspace;
}

FWorkspace* WorkspaceFileDouble::OpenWorkspaceRemoteFile(const SString& url)
{
    openedURLs.emplace_back(url.Data(), static_cast<size_t>(url.Length()));
    return nullptr;
}

WorkspaceFileDouble& TheWorkspaceFileDouble()
{
    static WorkspaceFileDouble d;
    return d;
}

// ---- the workspace window -------------------------------------------------------------------

WorkspaceWindowParts WorkspaceWindowDouble::MakeWorkspaceWindow(FWorkspace*)
{
    ++windowsMade;
    return {};
}

IWorkspaceWindowService::SaveChangesAnswer WorkspaceWindowDouble::AskSaveChanges(FWorkspace*, bool)
{
    ++saveQuestions;
    return saveAnswers.Take();
}

bool WorkspaceWindowDouble::ModifyPreferences(const SString& title, GenericPreferences& edited,
                                              GenericPreferences&)
{
    ++preferenceDialogs;
    preferenceTitles.emplace_back(title.Data(), title.Length());
    return preferenceAnswers.Take(preferenceTitles.back())(edited);
}

WorkspaceWindowDouble& TheWorkspaceWindowDouble()
{
    static WorkspaceWindowDouble d;
    return d;
}

void WorkspaceCommandDouble::Obey(FWorkspace* workspace, CommandT command, TwistWidget* pane,
                                  const WorkspaceSelectionSummary& summary, void* param)
{
    if (!IsAvailable(workspace, command))
        ADD_FAILURE() << "command " << command << " handed on while its subsystem is not there";
    const bool counted = command == 'Seln' || (command >= 'Sel2' && command <= 'Sel6');
    calls.push_back({command, pane, summary.first, counted && param != nullptr ? *static_cast<SInt32*>(param) : 0});
}

std::vector<CommandT> WorkspaceCommandDouble::Obeyed() const
{
    std::vector<CommandT> out;
    for (const Call& c : calls) out.push_back(c.command);
    return out;
}

// ---- the views without the windows layer ---------------------------------------------------

#include "Source/Workspace/Nodes/TwistListRootNode.h"

namespace {

class SampleRowsViews : public IWorkspaceViews {
public:
    explicit SampleRowsViews(std::unique_ptr<IWorkspaceViews> headless) : fHeadless(std::move(headless)) {}
    // The nodes belong to their samples: they leave the rows, not the tree.
    ~SampleRowsViews() override
    {
        while (FAnalysisNode* node = fRoot.Child(0)) node->TakeOut();
    }

    TwistListRootNode* SampleRows() const override { return &fRoot; }
    void InsertNode(FAnalysisNode* node, FAnalysisNode* parent, bool toGroupsPane) override
    {
        if (toGroupsPane)
            fHeadless->InsertNode(node, parent, true);
        else if (node != nullptr)
            (parent != nullptr ? parent : &fRoot)->InsertChild(node, false);
    }

    void RunSortEditor() override { WindowCommand("the sort editor"); }
    void Rename() override { WindowCommand("Rename"); }
    void Clone() override { WindowCommand("Clone"); }
    void Export() override { WindowCommand("Export"); }
    bool DoPrint() override
    {
        WindowCommand("Print");
        return false;
    }
    void AddKeywordToList() override { WindowCommand("Add Keyword to List"); }
    void CopySamplesAsList() override { WindowCommand("Copy Samples as List"); }
    void StartWorkspaceDrag() override { WindowCommand("a drag"); }

    WorkspacePanes MakePanes(FSampleTwistWidget* samplePane, FGroupTwistWidget* groupPane, FSplitViewCMgr* columnManager) override
    {
        return fHeadless->MakePanes(samplePane, groupPane, columnManager);
    }
    void DeleteSamplePane(const WorkspacePanes& panes) override { fHeadless->DeleteSamplePane(panes); }
    void DeleteGroupPaneAndColumns(const WorkspacePanes& panes) override
    {
        fHeadless->DeleteGroupPaneAndColumns(panes);
    }
    void ApplyColumnPreference(Handle storedColumns) override
    {
        fHeadless->ApplyColumnPreference(storedColumns);
    }
    FTableEditor* MakeTableEditor(const SString& windowName) override
    {
        return fHeadless->MakeTableEditor(windowName);
    }
    FLayoutEditor* MakeLayoutEditor(const SString& windowName) override
    {
        return fHeadless->MakeLayoutEditor(windowName);
    }
    VavArerView* MakeNotebookView(VavArer* notebook, const SString& windowName) override
    {
        return fHeadless->MakeNotebookView(notebook, windowName);
    }
    FSampleValidity* MakeSampleValidity(const SString& windowName) override
    {
        return fHeadless->MakeSampleValidity(windowName);
    }
    FAutoCompensation* MakeAutoCompensation() override { return fHeadless->MakeAutoCompensation(); }
    void Delete(FTableEditor* editor) override { fHeadless->Delete(editor); }
    void Delete(FLayoutEditor* editor) override { fHeadless->Delete(editor); }
    void Delete(FSampleValidity* window) override { fHeadless->Delete(window); }
    void Delete(FAutoCompensation* scripts) override { fHeadless->Delete(scripts); }
    void WorkspaceClosing() override { fHeadless->WorkspaceClosing(); }
    void SetWindowNames(const SString& name) override { fHeadless->SetWindowNames(name); }
    TwistWidget* SamplesPane() const override { return fHeadless->SamplesPane(); }
    TwistWidget* GroupsPane() const override { return fHeadless->GroupsPane(); }
    IGroupsPane* GroupRowsPane() const override { return fHeadless->GroupRowsPane(); }
    IDBTableWriter* TableWriterOf(TwistWidget* pane) const override { return fHeadless->TableWriterOf(pane); }
    TwistListRootNode* GroupRows() const override { return fHeadless->GroupRows(); }
    FGroup* GroupsPaneGroup() const override { return fHeadless->GroupsPaneGroup(); }
    void EnsureGroupSelected(FGroup* group) override { fHeadless->EnsureGroupSelected(group); }
    void RemoveSampleFromActiveGroups(SampleIDT id, UInt32& outCount) override
    {
        fHeadless->RemoveSampleFromActiveGroups(id, outCount);
    }
    void RefreshGroupsPane() override { fHeadless->RefreshGroupsPane(); }
    void AdjustSamplesPane() override { fHeadless->AdjustSamplesPane(); }
    void AdjustGroupsPane() override { fHeadless->AdjustGroupsPane(); }
    void AdjustColumns() override { fHeadless->AdjustColumns(); }
    std::unique_ptr<WorkspaceViewsDeferral> DeferImageSizes() override { return fHeadless->DeferImageSizes(); }
    std::unique_ptr<WorkspaceViewsDeferral> DeferSamplesPaneSizes() override
    {
        return fHeadless->DeferSamplesPaneSizes();
    }
    bool DropThroughSamplesPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags, FGroup* group) override
    {
        return fHeadless->DropThroughSamplesPane(source, target, flags, group);
    }
    bool DropThroughGroupsPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags) override
    {
        return fHeadless->DropThroughGroupsPane(source, target, flags);
    }
    void SetBorderAttributes(bool rowLines, bool columnLines) override
    {
        fHeadless->SetBorderAttributes(rowLines, columnLines);
    }
    void SamplesSelectionStatus(bool& several, bool& severalSamples) override
    {
        fHeadless->SamplesSelectionStatus(several, severalSamples);
    }
    void GetSelectedSampleNodes(TSArray<FAnalysisNode*>& out) override
    {
        fHeadless->GetSelectedSampleNodes(out);
    }
    void GetSelectedGroupNodes(TSArray<FAnalysisNode*>& out) override { fHeadless->GetSelectedGroupNodes(out); }
    void WriteColumns(SCommonStreamIO& stream) override { fHeadless->WriteColumns(stream); }
    void ReadColumns(SCommonStreamIO& stream) override { fHeadless->ReadColumns(stream); }
    SXMLElement* ColumnsToXML() override { return fHeadless->ColumnsToXML(); }
    void ColumnsFromXML(SXMLElement* element) override { fHeadless->ColumnsFromXML(element); }
    void SamplesPaneFromXML(SXMLElement* samples) override { fHeadless->SamplesPaneFromXML(samples); }
    void GroupsPaneFromXML(SXMLElement* groups) override { fHeadless->GroupsPaneFromXML(groups); }
    void WriteAutoCompensation(SCommonStreamIO& stream) override { fHeadless->WriteAutoCompensation(stream); }
    void ReadAutoCompensation(SCommonStreamIO& stream) override { fHeadless->ReadAutoCompensation(stream); }
    SXMLElement* AutoCompensationToXML() override { return fHeadless->AutoCompensationToXML(); }
    void AutoCompensationFromXML(SXMLElement* element) override { fHeadless->AutoCompensationFromXML(element); }
    void CommitEditorRecords() override { fHeadless->CommitEditorRecords(); }
    void AddReferencedSamples(SampleIDTArray& referenced) override
    {
        fHeadless->AddReferencedSamples(referenced);
    }
    void GetEditorPlacements(WorkspaceFileHeader& header) override { fHeadless->GetEditorPlacements(header); }
    void RestoreEditorPlacements(const WorkspaceFileHeader& header) override
    {
        fHeadless->RestoreEditorPlacements(header);
    }
    void WriteEditors(SCommonStreamIO& stream) override { fHeadless->WriteEditors(stream); }
    void ReadTableEditor(SCommonStreamIO& stream) override { fHeadless->ReadTableEditor(stream); }
    void ReadLayoutEditor(SCommonStreamIO& stream) override { fHeadless->ReadLayoutEditor(stream); }
    SXMLElement* LayoutEditorToXML() override { return fHeadless->LayoutEditorToXML(); }
    SXMLElement* TableEditorToXML() override { return fHeadless->TableEditorToXML(); }
    void LayoutEditorFromXML(SXMLElement* element) override { fHeadless->LayoutEditorFromXML(element); }
    void TableEditorFromXML(SXMLElement* element) override { fHeadless->TableEditorFromXML(element); }
    SRecListDocument* LayoutDocument() const override { return fHeadless->LayoutDocument(); }
    SRecListDocument* TableDocument() const override { return fHeadless->TableDocument(); }
    LayoutEditorHost* LayoutHost() const override { return fHeadless->LayoutHost(); }
    INotebookView* NotebookView() const override { return fHeadless->NotebookView(); }
    void LayoutGroupChanged() override { fHeadless->LayoutGroupChanged(); }
    void LayoutStatisticChanged(FSampleNode* node) override { fHeadless->LayoutStatisticChanged(node); }
    void LayoutCompensationChanged(FSample* sample) override { fHeadless->LayoutCompensationChanged(sample); }
    void LayoutNodesAdded() override { fHeadless->LayoutNodesAdded(); }
    void LayoutForcePlaceHolders() override { fHeadless->LayoutForcePlaceHolders(); }
    void ShowStatisticRows() override { fHeadless->ShowStatisticRows(); }
    void CheckForDrops() override { fHeadless->CheckForDrops(); }
    void ReleaseNodeLists() override { fHeadless->ReleaseNodeLists(); }
    bool ObeyNodeClipboardCommand(CommandT command) override
    {
        return fHeadless->ObeyNodeClipboardCommand(command);
    }
    void ForgetDrops() override { fHeadless->ForgetDrops(); }

private:
    static void WindowCommand(const char* what) { ADD_FAILURE() << what << " needs the workspace's window"; }

    std::unique_ptr<IWorkspaceViews> fHeadless;
    mutable TwistListRootNode fRoot;
};

}  // namespace

std::unique_ptr<IWorkspaceViews> WorkspaceViewsDouble::MakeViews(FWorkspace& workspace)
{
    // With the slot empty for a moment its default makes the headless views.
    std::unique_ptr<IWorkspaceViews> headless;
    {
        ScopedService<WorkspaceViewsService> none(nullptr);
        headless = WorkspaceViewsService::Get().MakeViews(workspace);
    }
    return std::make_unique<SampleRowsViews>(std::move(headless));
}

WorkspaceViewsDouble& TheWorkspaceViewsDouble()
{
    static WorkspaceViewsDouble d;
    return d;
}
