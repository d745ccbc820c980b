// The views of a workspace that has none: a program without the windows
// layer still builds, fills and closes workspaces. Nothing is shown or
// asked; the group nodes are kept as rows nobody sees; the binary sections
// that only the windows' objects know how to write and read are refused.
#include "Source/Workspace/IWorkspaceViews.h"

#include "Platform/Framework/LException.h"
#include "Source/Groups/IGroupsPane.h"
#include "Source/Workspace/Nodes/TwistListRootNode.h"

namespace {

// The groups pane's rows without the pane: in the groups' order, and gone
// with it, taking their groups along.
class GroupRowsWithoutPane : public IGroupsPane {
public:
    GroupRowsWithoutPane() = default;
    GroupRowsWithoutPane(const GroupRowsWithoutPane&) = delete;
    GroupRowsWithoutPane& operator=(const GroupRowsWithoutPane&) = delete;
    // The first child is fetched anew on each pass, because TakeOut changes the list that Child
    // reads. Taking the node out before Delete lets the loop advance without relying on Delete to
    // unlink it. fRoot is a member, so it is still alive while this body runs.
    ~GroupRowsWithoutPane() override
    {
        while (FAnalysisNode* node = fRoot.Child(0)) {
            node->TakeOut();
            node->Delete();
        }
    }

    // Points into this object, so the result is valid only as long as the pane is.
    TwistListRootNode* GroupRows() override { return &fRoot; }
    void InsertGroupRow(FAnalysisNode* node, bool sorted) override { Insert(node, nullptr, sorted); }
    void RedrawGroupRows() override {}

    // A null node is ignored and a null parent means the top level, which is how InsertGroupRow
    // adds its rows. The sorted flag is only handed on; InsertChild decides what it means.
    void Insert(FAnalysisNode* node, FAnalysisNode* parent, bool sorted)
    {
        if (node == nullptr) return;
        FAnalysisNode* under = parent != nullptr ? parent : &fRoot;
        under->InsertChild(node, sorted);
    }

private:
    // Held by value as the parent of the top-level rows; it is never handed over to a caller for
    // deletion.
    TwistListRootNode fRoot;
};

// Its only state is fGroupRows, which MakePanes fills and DeleteGroupPaneAndColumns empties. The
// other methods read that pointer, do nothing, give a null or false answer, or throw through
// Refuse.
class HeadlessWorkspaceViews : public IWorkspaceViews {
public:
    // The three arguments are ignored and the returned WorkspacePanes is empty, so the rows are
    // reached through GroupRowsPane or GroupRows instead. A second call builds a new pane first,
    // then destroys the old one with the nodes still in it.
    WorkspacePanes MakePanes(FSampleTwistWidget*, FGroupTwistWidget*, FSplitViewCMgr*) override
    {
        fGroupRows = std::make_unique<GroupRowsWithoutPane>();
        return {};
    }
    void DeleteSamplePane(const WorkspacePanes&) override {}
    // Destroys the group nodes still in the pane, so pointers obtained earlier from GroupRowsPane
    // or GroupRows dangle afterwards. Calling it with no pane does nothing.
    void DeleteGroupPaneAndColumns(const WorkspacePanes&) override { fGroupRows.reset(); }
    void ApplyColumnPreference(Handle) override {}
    // The Make methods for editors and the like return null, so callers have to cope without an
    // object. The matching Delete overloads can be empty because nothing was ever created here.
    FTableEditor* MakeTableEditor(const SString&) override { return nullptr; }
    FLayoutEditor* MakeLayoutEditor(const SString&) override { return nullptr; }
    VavArerView* MakeNotebookView(VavArer*, const SString&) override { return nullptr; }
    FSampleValidity* MakeSampleValidity(const SString&) override { return nullptr; }
    FAutoCompensation* MakeAutoCompensation() override { return nullptr; }
    void Delete(FTableEditor*) override {}
    void Delete(FLayoutEditor*) override {}
    void Delete(FSampleValidity*) override {}
    void Delete(FAutoCompensation*) override {}
    void WorkspaceClosing() override {}
    void SetWindowNames(const SString&) override {}

    TwistWidget* SamplesPane() const override { return nullptr; }
    TwistWidget* GroupsPane() const override { return nullptr; }
    // The pane stays owned by this object; the result is null before MakePanes and after
    // DeleteGroupPaneAndColumns.
    IGroupsPane* GroupRowsPane() const override { return fGroupRows.get(); }
    IDBTableWriter* TableWriterOf(TwistWidget*) const override { return nullptr; }
    TwistListRootNode* SampleRows() const override { return nullptr; }
    TwistListRootNode* GroupRows() const override { return fGroupRows != nullptr ? fGroupRows->GroupRows() : nullptr; }
    // Sample nodes belong to their samples; only group nodes need a place.
    // A node under a parent joins it as in the samples pane, or it is lost.
    void InsertNode(FAnalysisNode* node, FAnalysisNode* parent, bool toGroupsPane) override
    {
        // Group rows are inserted with sorted set, sample nodes without. When there is no pane,
        // the node is left untouched.
        if (toGroupsPane) {
            if (fGroupRows != nullptr) fGroupRows->Insert(node, parent, true);
        } else if (parent != nullptr) {
            parent->InsertChild(node, false);
        }
    }
    FGroup* GroupsPaneGroup() const override { return nullptr; }
    void EnsureGroupSelected(FGroup*) override {}
    void RemoveSampleFromActiveGroups(SampleIDT, UInt32&) override {}
    void RefreshGroupsPane() override {}
    void AdjustSamplesPane() override {}
    void AdjustGroupsPane() override {}
    void AdjustColumns() override {}
    // A plain base object is returned rather than null, so the caller has something to hold for
    // its scope although no sizes are deferred.
    std::unique_ptr<WorkspaceViewsDeferral> DeferImageSizes() override
    {
        return std::make_unique<WorkspaceViewsDeferral>();
    }
    std::unique_ptr<WorkspaceViewsDeferral> DeferSamplesPaneSizes() override
    {
        return std::make_unique<WorkspaceViewsDeferral>();
    }
    // Both drop methods refuse every drop and leave the UInt32 argument as the caller set it.
    bool DropThroughSamplesPane(FAnalysisNode*, FAnalysisNode*, UInt32&, FGroup*) override { return false; }
    bool DropThroughGroupsPane(FAnalysisNode*, FAnalysisNode*, UInt32&) override { return false; }
    void SetBorderAttributes(bool, bool) override {}
    // Both outputs are written, so the caller's variables hold defined values even if they were
    // never initialised.
    void SamplesSelectionStatus(bool& several, bool& severalSamples) override
    {
        several = false;
        severalSamples = false;
    }
    // The arrays are not cleared; whatever the caller put in them stays.
    void GetSelectedSampleNodes(TSArray<FAnalysisNode*>&) override {}
    void GetSelectedGroupNodes(TSArray<FAnalysisNode*>&) override {}

    // Writing without these sections would make a file no reader accepts,
    // and reading past them is impossible without knowing their form.
    void WriteColumns(SCommonStreamIO&) override { Refuse(); }
    // Refuse throws before the stream is touched, so its position is unchanged.
    void ReadColumns(SCommonStreamIO&) override { Refuse(); }
    // Unlike the binary pair above, the XML pair does not throw: writing yields no element, and
    // reading leaves the given one untouched.
    SXMLElement* ColumnsToXML() override { return nullptr; }
    void ColumnsFromXML(SXMLElement*) override {}
    void SamplesPaneFromXML(SXMLElement*) override {}
    void GroupsPaneFromXML(SXMLElement*) override {}
    void WriteAutoCompensation(SCommonStreamIO&) override { Refuse(); }
    void ReadAutoCompensation(SCommonStreamIO&) override { Refuse(); }
    SXMLElement* AutoCompensationToXML() override { return nullptr; }
    void AutoCompensationFromXML(SXMLElement*) override {}
    void CommitEditorRecords() override {}
    void AddReferencedSamples(SampleIDTArray&) override {}
    // The header is neither filled nor cleared, so it keeps the values the caller gave it.
    void GetEditorPlacements(WorkspaceFileHeader&) override {}
    void RestoreEditorPlacements(const WorkspaceFileHeader&) override {}
    // Throws even when the workspace has no editors, so a binary write that gets this far ends in
    // an exception.
    void WriteEditors(SCommonStreamIO&) override { Refuse(); }
    void ReadTableEditor(SCommonStreamIO&) override { Refuse(); }
    void ReadLayoutEditor(SCommonStreamIO&) override { Refuse(); }
    SXMLElement* LayoutEditorToXML() override { return nullptr; }
    SXMLElement* TableEditorToXML() override { return nullptr; }
    void LayoutEditorFromXML(SXMLElement*) override {}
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
    void AddKeywordToList() override {}
    void CopySamplesAsList() override {}
    void CheckForDrops() override {}
    void StartWorkspaceDrag() override {}
    void ReleaseNodeLists() override {}
    bool ObeyNodeClipboardCommand(CommandT) override { return false; }
    void ForgetDrops() override {}

private:
    // The answer of the real views without a table editor.
    [[noreturn]] static void Refuse() { Throw_('nilP'); }

    // Sole owner of the pane. Destroying the views therefore also destroys any group nodes still
    // in it.
    std::unique_ptr<GroupRowsWithoutPane> fGroupRows;
};

// Holds no state and ignores the workspace; each call makes a separate views object that the
// caller owns.
class HeadlessViewsFactory : public IWorkspaceViewsFactory {
public:
    std::unique_ptr<IWorkspaceViews> MakeViews(FWorkspace&) override
    {
        return std::make_unique<HeadlessWorkspaceViews>();
    }
};

}  // namespace

template <>
IWorkspaceViewsFactory& ServiceSlot<IWorkspaceViewsFactory>::Default()
{
    // Built on the first call and kept until the program exits, so the returned reference can be
    // held.
    static HeadlessViewsFactory sFactory;
    return sFactory;
}
