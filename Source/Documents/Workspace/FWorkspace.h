#pragma once
// The document of one open workspace. It owns every per-workspace manager
// (keyword list, samples, groups, compensation matrices, calibrations,
// lookup tables, table and layout editors, notebook, sample validity,
// automatic compensation) and its own preferences; its window comes from
// the workspace-window service, so it runs without a window too, and its
// panes, editors and their windows are made and worked through its views
// (IWorkspaceViews.h).
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LSingleDoc.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Data/Sample/FLookupTableMgr.h"
#include "Source/Data/Sample/ISampleWorkspace.h"
#include "Source/Data/Preferences/WideDataScale.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Documents/Workspace/UWorkspaceCommandService.h"
#include "Source/Documents/Workspace/WorkspaceConstants.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DeCompensator;
class FAnalysisNode;
class FAutoCompensation;
class FCalcDimMgr;
class FCalibrationMgr;
class FFCSHeader;
class FFileStream;
class FGraphNode;
class FGroup;
class FGroupMgr;
class FGroupTwistWidget;
class FGroupNode;
class FSampleList;
class GraphSpec;
class FLayoutEditor;
class FPopulationNode;
class FSample;
class FSampleMgr;
class FSampleNode;
class FSampleTwistWidget;
class FSampleValidity;
class FSplitViewCMgr;
class FTableEditor;
class GenericPreferences;
class IWorkspaceViews;
class LWindow;
class SMenuUtility;
class SListBox;
class SXMLElement;
enum DuplicateFileStatus : UInt8;
class TwistListNode;
class TwistWidget;
class VavArer;
class VavArerView;
class XUndoHandleStream;
struct WorkspaceSaveEvent;
class LStream;
class SCommonStreamIO;
struct WorkspaceFileHeader;
struct QYCFString;
class WorkspaceStore;
class WorkspaceUndoState;
class XUndoStack;
class WorkspaceSelection;

class FWorkspace : public LSingleDoc,
                   public LListener,
                   public LPeriodical,
                   public SPaneValueProvider,
                   public FLookupTableMgr,
                   public LBroadcaster,
                   public IAnalysisHost,
                   public ISampleWorkspace {
public:
    // An empty, headless, finished new workspace (no super-commander):
    // managers, panes and name exist at once.
    FWorkspace();
    // Construction only; the caller then calls SetRecovering and
    // FinishCreateSelf.
    explicit FWorkspace(LCommander* inSuper);
    ~FWorkspace() override;
    FWorkspace(const FWorkspace&) = delete;
    FWorkspace& operator=(const FWorkspace&) = delete;

    // Builds the window and the managers and fills the workspace from the
    // file, snapshot or list named (inSpec may be null). Reading failures
    // leave by exception. Called again on a finished workspace, the window
    // and managers are made anew.
    virtual void FinishCreateSelf(FSSpec* inSpec, EAppFileType inType, UndoRedoActionType inAction);
    void FinishCreateSelf(EAppFileType inType, UndoRedoActionType inAction)
    {
        FinishCreateSelf(nullptr, inType, inAction);
    }
    bool IsFinished() const { return fGroupMgr != nullptr; }

    // The workspace of the frontmost workspace window; null when none.
    static FWorkspace* GetTopWorkspace();
    // Every open workspace, oldest first.
    static const std::vector<FWorkspace*>& OpenWorkspaces();
    // The open workspace constructed at creationTime; null when none (it
    // closed, or another was made in its place).
    static FWorkspace* FindOpenWorkspace(UInt32 creationTime);

    // A number fixed when the workspace was created (0 after destruction).
    UInt32 GetCreationTime() const { return fCreationTime; }
    // A random token fixed when the workspace object was made, never 0:
    // copies on the clipboard name their workspace by it, not by address.
    UInt32 GetIdentityToken() const { return fIdentityToken; }

    // ---- the document: name, file, modification (FWorkspace.cpp) ----
    // Today's date (YYYYMMDD), " Workspace.qn"; the date part numbered while
    // a window of that name exists.
    virtual void NameNewDoc();
    // The document's name; with a remote address, URLToDescriptor().
    virtual void GetDescriptor(SString& outName) const;
    SString GetDescriptor() const;
    // As a counted string (at most 255 characters).
    StringPtr GetDescriptor(Str255 outName) const override;
    // The name (the shortened remote address when there is one) becomes the
    // window's title and is given to the editors and the notebook.
    virtual void SetDescriptor(const SString& inName);
    // A remote address of more than 6 "/" pieces shortened to the first
    // three, an ellipsis, the last two; else the address itself.
    SString URLToDescriptor() const;
    // The descriptor without ".qn", ".qyntel", ".ws" (removed in that order
    // from the end, any case); outExtension the last one removed.
    void GetUnextendedName(SString& outName, SString* outExtension = nullptr) const;
    // (IsSpecified, IsModified and their setters are the document's: the
    // document has a file of its own, else Save asks for one.)
    // The workspace's own file (cleared while it has none).
    const FSSpec& GetFSSpec() const { return mFileSpec; }
    void SetFSSpec(const FSSpec& file) { mFileSpec = file; }
    // The workspace stands for the file it was read from or saved to.
    Boolean UsesFileSpec(const FSSpec& inFileSpec) const override;
    // The stream of the workspace file; null for a new or template-born
    // workspace. The workspace owns it: setting deletes the old one.
    FFileStream* GetFileStream() const { return fFileStream; }
    void SetFileStream(FFileStream* stream);
    // (GetWindow is the document's: null without one.)

    // ---- state read and written by the files ----
    SInt32 GetFileVersion() const { return fFileVersion; }
    void SetFileVersion(SInt32 version) { fFileVersion = version; }
    SInt16 GetReadError() const;
    UInt32 GetCreationDate() const { return fCreationDate; }
    void SetCreationDate(UInt32 date) { fCreationDate = date; }
    const SString& GetVersionList() const;
    void SetVersionList(const SString& versions);
    const SString& GetRemoteURL() const { return fRemoteURL; }
    UInt32 GetLastSaveTime() const { return fLastSaveTime; }
    void SetLastSaveTime(UInt32 time) { fLastSaveTime = time; }
    UInt32 GetLastAutoSaveTime() const { return fLastAutoSaveTime; }
    void SetLastAutoSaveTime(UInt32 time) { fLastAutoSaveTime = time; }
    bool GetKeywordCompensation() const { return fKeywordCompensation; }
    void SetKeywordCompensation(bool on) { fKeywordCompensation = on; }
    // A new sample whose keywords carry a matrix is compensated by it, and
    // the workspace notes that acquisition compensation is in use.
    void ApplyAcquisitionCompensation(FSample* sample);
    bool IsShowingStats() const { return fShowingStats; }
    void SetShowingStats(bool on) { fShowingStats = on; }
    bool IsSavingAs() const;
    bool IsRecovering() const { return fRecovering; }
    void SetRecovering(bool recovering) { fRecovering = recovering; }
    bool IsFromTemplate() const { return fFromTemplate; }
    const FSSpec& GetTemplateSpec() const { return fTemplateSpec; }
    // Forgets the template (on every save to a file).
    void ClearTemplate();
    UInt8 GetXMLVersion() const;
    void SetXMLVersion(UInt8 version);
    SStringArray& GetDropSummary() { return fDropSummary; }
    DeCompensator* GetDeCompensator() const { return fDeCompensator; }
    void SetDeCompensator(DeCompensator* d) { fDeCompensator = d; }

    // True while the workspace is read, saved or restored.
    bool IsReading() const { return fReading; }
    void SetReading(bool reading) { fReading = reading; }
    // Sets the reading flag for its scope and puts the old value back.
    class StReading {
    public:
        explicit StReading(FWorkspace& ws) : fWorkspace(ws), fOld(ws.fReading) { ws.fReading = true; }
        ~StReading() { fWorkspace.fReading = fOld; }
        StReading(const StReading&) = delete;
        StReading& operator=(const StReading&) = delete;

    private:
        FWorkspace& fWorkspace;
        bool fOld;
    };
    // True while the workspace is being closed: nodes skip redraws and
    // re-listening then.
    bool IsClosing() const { return fClosing; }
    void SetClosing(bool closing) { fClosing = closing; }

    // ---- managers, editors, notebook ----
    FSampleMgr* GetSampleMgr() const { return fSampleMgr; }
    FGroupMgr* GetGroupMgr() const { return fGroupMgr; }
    FCalcDimMgr* GetCalcDimMgr() const { return fCalcDimMgr; }
    FCalibrationMgr* GetCalibrationMgr() const { return fCalibrationMgr; }
    FTableEditor* GetTableEditor() const { return fTableEditor; }
    // The layout editor; null when the workspace has none.
    FLayoutEditor* GetLayoutEditor() const { return fLayoutEditor; }
    // Puts an editor the caller keeps in place of the workspace's own (which
    // is deleted); null removes it.
    void SetLayoutEditor(FLayoutEditor* editor);
    // The column manager of the sample pane.
    FSplitViewCMgr* GetCMgr() const { return fColumnManager; }
    FSplitViewCMgr* GetColumnManager() const { return fColumnManager; }
    // The notebook (null only before FinishCreateSelf); its window when open.
    VavArer* GetVavArer() const { return fVavArer; }
    VavArerView* GetVavArerView() const { return fVavArerView; }
    void SetVavArerView(VavArerView* view) { fVavArerView = view; }
    FAutoCompensation* GetAutoCompensation() const { return fAutoCompensation; }
    // The panes and windows the workspace works through (IWorkspaceViews.h).
    IWorkspaceViews& GetViews() const { return *fViews; }
    // Made on demand; forgotten without deleting when it closes by itself.
    FSampleValidity* MakeSampleValidity();
    FSampleValidity* GetSampleValidity() const { return fSampleValidity; }
    void SampleValidityClosing() { fSampleValidity = nullptr; }
    // Made in FinishCreateSelf.
    virtual void MakeTableEditor();
    virtual void MakeLayoutEditor();
    virtual void MakeVavArer();

    // ---- window, view options, preferences ----
    // Follows the preferences: time since save, row and column lines.
    virtual void SetViewOptions();
    // Redraws the window when there is one.
    virtual void Refresh();
    // The workspace's preferences (their source is the application's).
    GenericPreferences* WorkspacePreferences() const { return fPreferences; }
    // The workspace defines the data-transformation preferences itself,
    // with the values in force now.
    void AdoptPreferences();
    // After a change of preferences: each wide-data scale setting (the
    // keep-linear list, each convert-to-log flag) the workspace took from
    // the application and never changed follows the application's, and the
    // samples set up with other settings take the workspace's.
    void FollowWideDataScale();
    // Command 'WPrf': the preferences dialog on a copy of the workspace's
    // preferences defining all but the application-wide ones; true (and
    // modified) when confirmed.
    virtual bool EditWorkspacePreferences();
    // (The exclusion list and the adopted ones are the preferences':
    // kWorkspaceExcludedPreferences, kWorkspaceAdoptedPreferences.)

    // ---- closing ----
    // Ignored while blocked; refused with notification 125 while a task of
    // priority above 1000 is queued; else the framework's close request,
    // which asks to save changes. True when the workspace closed (it is
    // then deleted).
    Boolean AttemptClose(Boolean inQuitting) override;
    // Whether the workspace may go when the program quits: the same checks,
    // then by the save option: 'ask ' asks, 'yes ' saves (Save As when it
    // has no file), 'no  ' discards. The workspace stays open either way.
    Boolean AttemptQuitSelf(SInt32 inSaveOption) override;
    // The window's close box closes the workspace (which deletes the window).
    Boolean AllowSubRemoval(LCommander* inSub) override;
    void BlockClose() { ++fBlockCloseCount; }
    void UnblockClose() { --fBlockCloseCount; }
    bool IsBlocked() const { return fBlockCloseCount > 0; }
    // Windows that close with the workspace.
    virtual void AddDependentWindow(LWindow* window);
    virtual void RemoveDependentWindow(LWindow* window);
    const std::vector<LWindow*>& GetDependentWindows() const { return fDependentWindows; }

    // ---- the selection, the current group and the pane selected in last
    // (forwarded to its WorkspaceSelection, WorkspaceSelection.h) ----
    // Recomputes the facts the command states come from (not while closing).
    virtual void PreProcessMenuOptions();
    const WorkspaceSelectionSummary& GetSelectionSummary() const;
    FGroup* GetCurrentGroup() const;
    void SetCurrentGroup(FGroup* group);
    virtual void SelectOneGroup();
    void SetLastSelectedWidget(TwistWidget* pane);
    TwistWidget* GetLastSelectedWidget() const;
    bool LastSelectedWidgetIsGroup() const;
    virtual FSampleNode* FirstSampleNode() const;
    virtual TwistListNode* FirstSelectedPopulation(bool preferGroups) const;
    virtual FSample* FirstSelectedWSSample() const;

    // ---- commands (FWorkspaceCommands.cpp) ----
    // Performs a command: the selection is taken afresh first; work of
    // other subsystems goes to the workspace command service.
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    // Enabled state and menu text of a command (untouched while closing).
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    // Every command of the workspace's own list disabled.
    void DisableCommands(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName);
    // The answer to "select every n-th sample": a whole number of at least 1
    // (blanks around it allowed); false for anything else.
    static bool ParseEveryNth(const SString& answer, SInt32& n);
    // The window's live displays: 'SvTm' the time since the last save
    // (h:mm:ss, or mm:ss under an hour, seconds by fives; an unmodified
    // workspace counts as saved now), 'FrMm' the memory still available in
    // Mb above 9,999,999 bytes, else in Kb; 'FMTm' a green empty gauge.
    void GetCaptionValue(long inPaneID, SString& outText, Point inWhere) override;
    void GetThermValue(long inPaneID, float& outValue, RGBColor& ioColor, Point inWhere) override;
    static void FreeMemoryText(SInt64 bytes, SString& outText);
    static void ElapsedTimeText(UInt32 seconds, SString& outText);
    // Command 2045: the calibration of the selected row's sample; nothing
    // without a selected row.
    virtual void DefineCalibration();

    // ---- menus (FWorkspaceMenus.cpp) ----
    struct MenuItemRow {
        std::string text;
        CommandT command;
    };
    // Menu 160: one item per matrix (command 16000 + its number, at most
    // 999), by name with numbers in order, unused ones left out while they
    // are hidden; "/", "(" and ")" shown as "-", "[" and "]".
    void GetCompMenuItems(std::vector<MenuItemRow>& out) const;
    virtual void BuildCompMenu();
    // Menu 167: one item per calibration standard (17000 + its number, at
    // most 100), in their order.
    void GetDerivedMenuItems(std::vector<MenuItemRow>& out) const;
    virtual void BuildDerivedMenu();
    // Every broadcast is heard as a command.
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // Idle time: auto-save.
    void SpendTime(const EventRecord& inMacEvent) override;
    // A lookup table changed: the samples using it are refreshed.
    void CalibrationTableChanged(SInt32 index) override;

    // ---- what samples tell their workspace ----
    // The keyword names of all samples (for keyword columns and menus).
    void AddKeyword(const SString& name, const SString& value) { fKeywordList->AddKeyword(name, value); }
    FKeywordList& GetKeywordList() { return *fKeywordList; }
    // The stain and channel names offered in menus; each name once.
    void AddStainChannelName(const SString& name);
    SStringArray& GetStainChannelList() { return fStainChannelList; }
    SStringArray& GetStainChannelNames() { return fStainChannelList; }
    // A sample's keywords changed: its group memberships are tested again
    // (groups come with the workspace).
    virtual void SampleAttributesModified(FSample* sample);
    // Records every keyword of a header in the keyword list.
    void AddFCSHeader(FFCSHeader* header);
    void KeywordAdded(const SString& name, const SString& value) override
    {
        AddKeyword(name, value);
        SetModified(true);
    }
    FLookupTableMgr* LookupTables() override { return this; }
    // The layout editor, when there is one, is told (FWorkspaceViewCommands.cpp).
    void LayoutStatisticChanged(FSampleNode* node) override;
    void LayoutCompensationChanged(FSample* sample) override;
    void LayoutForcePlaceHolders() override;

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
    virtual SInt32 GetLastRealiasIndex() const { return fLastRealiasIndex; }
    virtual SInt32 GetLastRealiasCriterion() const { return fLastRealiasCriterion; }
    virtual void ResetRealiasIndex()
    {
        fLastRealiasIndex = -1;
        fLastRealiasCriterion = 0;
    }
    SInt32 GetRealiasCursor() const { return fLastRealiasIndex; }
    const SampleIDTArray& GetRealiases() const { return fRealiases; }
    // "FileRealiases" with one "sampleID" child per entry; null when empty.
    // The caller owns the element.
    SXMLElement* SaveRealiasingToXML() const;
    // Appends the entries of the "sampleID" children (null: nothing); 0.
    SInt32 GetRealiasingFromXML(SXMLElement* element);

    // ---- samples, groups and the sample outline ----
    // The groups pane (it owns the group nodes shown in it).
    FGroupTwistWidget* GetGroupWidget() const { return fGroupWidget; }
    FSampleTwistWidget* GetSampleWidget() const { return fSampleWidget; }
    // The sample manager is going: the workspace forgets it.
    void DeletingSampleMgr() override { fSampleMgr = nullptr; }
    // Shows a node in the groups pane (sorted) or the samples pane, under
    // parent (the root when null); the workspace is then modified (not while
    // it is read) and the layout editor told.
    virtual void AddNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool toGroupsPane);
    // Every population of the sample outline follows the nodes its gate
    // names again; the links are not stored, so each read or restore ends
    // with this.
    void ReassignNodeListeners();
    // The sample with that sample number, or null.
    FSample* FindSampleByID(SampleIDT id) const { return GetSampleByID(id); }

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
    // A drag that named this workspace's nodes is over: both panes drop
    // their node lists (Source/UI/Workspace/WorkspaceWindow/FWorkspaceDrops.cpp).
    virtual void ReleaseNodeLists();
    // Over the samples pane's rows in order: the first sample holding the
    // path decides (its node when a graph node, else null).
    virtual FGraphNode* FindGraphNodeByPath(const SString& path) const;
    // The same over the samples that have every parameter named (an empty
    // list: every sample).
    virtual FGraphNode* FindGraphNodeByPathParms(const SString& path, const SStringArray& parameters) const;
    // Database tables of the pane on duty: unless the samples pane was
    // selected in last, the current group writes them.
    virtual void MakeDBTables();
    // The keyword table of the node's sample (null: the samples pane's first
    // selected row), through the sample-information service.
    virtual void GetInfo(FAnalysisNode* node);
    // Asks for the next database key and stores it; a blank or non-numeric
    // answer changes nothing.
    virtual void ResetDBKeyCounter();

    // ---- sample sorting (FWorkspaceSort.cpp) ----
    // The criteria, most significant first: tabPosition 1 = decreasing,
    // columnWidth 1 = compare as text (set before every sort), columnType
    // the column kind, heading its heading (a keyword column's keyword).
    // useDefaults: an empty list is filled from the application's default
    // criteria first.
    virtual void GetSampleComparisonCriteria(TSArray<SVColumn>*& out, bool useDefaults);
    // A clicked column becomes criterion 0 (clicked again: its direction
    // turns); then the samples pane's rows are sorted, stably. showDialog:
    // the sort editor dialog instead.
    virtual void SortSamples(bool showDialog, SVColumn* column);
    // "SampleSortCriteria" with one "Criterion" each; null when empty. The
    // caller owns the element.
    SXMLElement* SaveSampleSortCriteriaToXML() const;
    // Fills criteria 0, 1 ... from the "Criterion" children (null: nothing).
    void ReadSampleSortCriteriaFromXML(SXMLElement* element);

    // ---- members of the other workspace topics: one group per topic ----

    // ---- what the analysis tree asks (FWorkspaceHost.cpp; the panes'
    // part through the views, FWorkspaceViewCommands.cpp) ----
    GenericPreferences* AnalysisPreferences() const override;
    FSampleMgr* SampleManager() const override;
    FGroupMgr* GroupManager() const override;
    FKeywordList& Keywords() override;
    FSample* SampleByID(SampleIDT id) const override;
    FGroup* CurrentGroup() const override;
    void ChangeCurrentGroup(FGroup* group) override;
    UInt32 CreationStamp() const override;
    bool IsBeingRead() const override;
    bool IsBeingClosed() const override;
    void MarkModified() override;
    void RedrawWindow() override;
    void NoteReadingPlace(const char* part, SInt32 number) override;
    void NoteReadingName(const SString& name) override;
    void NoteReadingDetail(const char* detail) override;
    void ShowNode(FAnalysisNode* node, FAnalysisNode* parent, bool groupsPane) override;
    void DropNodeLists() override;
    TwistListRootNode* SamplesPaneRoot() override;
    void AdjustPaneImage(bool groupsPane) override;
    bool DropThroughSamplesPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags,
                                FGroup* group) override;
    bool DropThroughGroupsPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags) override;
    void GroupsChangedForLayouts() override;
    void EditGroup(FGroup* group) override;

    // ---- what the sample manager asks (FWorkspaceSampleRegistry.cpp) ----
    void PlaceAddedSample(FSample* sample) override;
    void RemoveSampleFromGroups(SampleIDT id, UInt32& flags) override;
    void OfferSampleToGroup(FGroup* group, FSample* sample) override;
    void SamplesInPaneOrder(std::vector<FSample*>& out) override;
    FSample* ReadSampleNode(SCommonStreamIO& stream, const std::function<void(FSample*)>& readRest) override;
    void MakeSampleNode(FSample* sample, const SString& name) override;
    void WithSamplesPaneSizesDeferred(const std::function<void()>& work) override;
    void TellAboutReadRecord(const char* done, const char* what) override;

    // ---- binary workspace file (WorkspaceStore, FWorkspaceBinary.cpp, WorkspaceFileHeader.cpp) ----
    // The 1024-byte header at the stream's position: read into host order;
    // written as a big-endian copy (the caller's record is left as it was).
    static void ReadWorkspaceFileHeader(LStream* stream, WorkspaceFileHeader& header);
    static void WriteWorkspaceFileHeader(LStream* stream, WorkspaceFileHeader& header);
    // The rest is carried out by the workspace's store (WorkspaceStore.h,
    // where each is described); the virtual ones are called through here.
    virtual bool ReadWorkspace();
    void NoteReadPlace(const char* inPart, SInt32 inNumber = 0);
    void NoteReadPlaceName(const SString& inName);
    void NoteReadPlaceDetail(const char* inDetail);
    void NotifyAboutReadRecord(const char* inDone, const char* inWhat);
    virtual void Read();
    void ReadWorkspaceSection(SCommonStreamIO& stream, bool snapshot);
    virtual void Write(SCommonStreamIO* stream);
    void AssignStreamCompressions(bool assign, SCommonStreamIO* stream = nullptr);
    bool HoldsInUseMark() const;
    virtual bool MarkAsOpen();
    virtual void MarkAsNotOpen();
    void UpdateVersionList();
    void WriteWorkspaceFile(SCommonStreamIO& stream, bool inTemplate);
    // Deletes the keyword list and takes list in its place.
    void ReplaceKeywordList(FKeywordList* list);

    // ---- groups (FWorkspaceGroups.cpp) ----
    // Runs the create-group dialog (no group given) when the samples pane
    // has its list.
    virtual void CreateGroup();
    // A new group of that name, its node in the groups pane; null when the
    // samples pane has no list.
    virtual FGroup* CreateNewGroup(SString& name);
    // A blue group (text style 3) of the samples in list order, its node in
    // the groups pane; askName: the person names it first, and a cancel
    // removes it again (null then).
    virtual FGroup* CreateGroupFromSampleList(FSampleList& samples, SString& name, bool askName);
    // A group of the samples of the selected rows, named "<yyyymmdd> Group".
    virtual void MakeGroupFromSamples();
    // Makes the group current: selected in the groups pane, its samples
    // shown (exclusive: only those), every pane told.
    virtual void SetGroup(UInt32 groupID, bool exclusive);
    virtual void AllSamples();
    virtual FGroup* GetGroupByName(SString& name);
    virtual FGroup* GetAllSamplesGroup();
    // The group leaves the group manager's list.
    virtual void GroupDying(FGroup* group);
    virtual void OpenGroupPlots(GraphSpec* spec, TwistListNode* node, bool noAsk);
    virtual void RemoveSampleFromActiveGroups(SampleIDT id, UInt32& outCount);
    // The group-sort dialog; the chosen order sorts the groups pane.
    virtual void SortGroups();

    // ---- summary files and remote-file lists (FWorkspaceSummary.cpp) ----
    // Each returns the node of the group that received the samples, or null.
    virtual FGroupNode* ReadSummaryFile(FSSpec* spec);
    // lines: the summary text split at carriage returns (blank lines are
    // removed from it); an empty name: the current group takes the samples.
    virtual FGroupNode* AddSummaryHandle(SStringArray& lines, SString groupName);
    virtual FGroupNode* ReadDeskSummaryFile(FSSpec* spec);
    // A list of remote data files becomes a summary file, which is added.
    virtual void ConvertListFileAndLoad(FSSpec* spec);
    // The remote-file browser; the chosen files are added as a summary.
    virtual void AddRemoteFiles();
    // Runs every stored automatic-compensation script; its result (0
    // while the script runner is not there).
    virtual SInt32 AutoComp();

    // ---- adding samples (FWorkspaceAdd.cpp) ----
    // Asks for data files or a folder ("Add Samples"); out holds the chosen
    // items in the chooser's order. recurse is set (folders chosen here are
    // always walked). False when cancelled.
    virtual bool AskToChooseFiles(std::vector<FSSpec>& out, bool& recurse);
    // One folder; false when none was chosen.
    virtual bool AskToChooseFolder(FSSpec& out);
    // Commands 'AddF' and 'AddG': the chosen files and folders are added
    // (into the groups pane's current group when toCurrentGroup); the
    // automatic compensation runs also when nothing was chosen.
    virtual void AddSamples(bool toCurrentGroup);
    // A chosen folder is added, then the automatic compensation runs.
    virtual void AddSampleFolder(bool recurse);
    // A data file becomes a sample of the workspace; a summary, desk summary
    // or remote list is read as such; a folder is walked (sub-folders when
    // recurse, never through symbolic links to folders), each folder that
    // yields samples becoming a group. The sample added for a single data
    // file, else null.
    virtual FSample* AddFSSpec(bool recurse, FSSpec& spec, FGroup* group);
    // The contents of one folder; groups are named prefix + folder name, and
    // sub-folders get the folder's name and ":" as their prefix. True when
    // anything that looked like a data file was found.
    virtual bool ProcessFolder(const FSSpec& folder, bool recurse, FGroup* group, const SString& prefix);
    // 1 sample added, 2 read as a list, 3 refused, 4 nothing added, 6 not
    // meeting the group's criteria; sample is cleared first. A data file
    // whose events fail to load is still added (the sample reports it).
    virtual UInt8 AddFile(FSSpec& spec, FSample*& sample, FGroup* group);
    // After AddFile answered 4 for spec: notice 22 naming the file and why
    // it was not added, unless AddFile already told (the old export format).
    void NotifyFileNotAdded(const FSSpec& spec);
    // Notification inNotice followed by the file's name and, when given,
    // the reason; the name and reason are shown as they are.
    static void NotifyAboutFile(SInt16 inNotice, const SString& inFileName, const SString& inReason);
    // The file's name as the person sees it (the whole name, not the Mac
    // name of at most 63 characters).
    static SString FileDisplayName(const FSSpec& spec);
    // Why a file of an unknown kind (or one that is no data file) is not
    // read: empty, or not any kind of file that the program reads.
    static SString ReasonNotADataFile(const FSSpec& spec, SInt16 inKind);
    // A sample of another workspace: a remote one goes into the drop
    // summary (FinishDragReceipt adds it), any other is added by its file
    // with its keywords and matrix. The new sample node, else null.
    virtual FSampleNode* AddCopyOfSample(FSample* source);
    // Adds the remote samples gathered in the drop summary.
    virtual void FinishDragReceipt();

    // ---- XML document, saving, opening, reverting, undo snapshots and auto-save
    // (WorkspaceStore, FWorkspaceXML.cpp, FWorkspaceSave.cpp, FWorkspaceUndo.cpp) ----
    // Carried out by the store (WorkspaceStore.h, where each is described).
    virtual void SaveAsXML();
    virtual void SaveAsXML(FSSpec& spec, DuplicateFileStatus status);
    virtual void SaveAsXML(SCommonStreamIO& stream);
    virtual void SaveAsXML(FSRef&) {}
    virtual void ReadXML(FSSpec* spec);
    void SetXMLVersion(SXMLElement* root);

    virtual void SaveWorkspace(bool inTemplate, bool inFileVersioning);
    bool SaveWorkspaceToFile(bool inTemplate, bool inFileVersioning);
    void DoSave() override;
    Boolean AskSaveAs(FSSpec& outSpec, Boolean inRecordAE) override;
    virtual void DoAESave(FSSpec& inSpec, OSType inFileType);
    virtual void HandleAESave(const WorkspaceSaveEvent& inEvent);
    virtual void DoAEClose(WorkspaceSaveEvent& inEvent);
    virtual void SaveAsTemplate();
    virtual void SaveAsToRemoteURL();
    virtual void SetRemoteURL(const SString& inURL);
    virtual SInt32 OpenFile(FSSpec& inSpec);
    void DoRevert() override;
    bool NextVersionName(SString& outName) const;

    virtual void SaveWorkspaceToHandle(bool inTemplate, bool inFileVersioning, const QYCFString* inUndoName,
                                       const QYCFString* inRedoName, bool inTopOfStack);
    virtual void ReadWorkspaceFromHandle(UndoRedoActionType inAction);
    virtual void ReadFromHandle(SCommonStreamIO& inStream);
    virtual void WriteHandleSpecificPrefixData(SCommonStreamIO& inStream);
    virtual void ReadHandleSpecificPrefixData(SCommonStreamIO& inStream);
    virtual void WriteHandleSpecificSuffixData(SCommonStreamIO& inStream);
    virtual void ReadHandleSpecificSuffixData(SCommonStreamIO& inStream);
    virtual FWorkspace* DoUndoRedoWorkspace(UndoRedoActionType inAction);
    // A named snapshot before a change (see WorkspaceStore::SaveUndoStep).
    virtual void SaveUndoStep(const char* inUndoKey, const char* inRedoKey);
    // The undo or redo command run as a task (WorkspaceStore::ScheduleUndoRedo).
    virtual void ScheduleUndoRedo(UndoRedoActionType inAction, std::function<void(FWorkspace*)> then);
    virtual FWorkspace* UndoLastChange();
    virtual FWorkspace* RedoLastChange();
    virtual bool Undoable(SString& outName);
    virtual bool Redoable(SString& outName);
    virtual void ResetUndoable();
    XUndoStack& GetUndoStack();
    WorkspaceUndoState& GetUndoState();
    virtual void AutoSave();
    virtual bool PerformAutoSave();

    // ---- compensation and gate platform hooks (FWorkspaceCompensation.cpp) ----
    // Opens the gate-vertex window on the first selected population's
    // polygon gate; nothing for any other selection.
    virtual void EditReferentialGate();
    // The matrix editor on sample (null: the selected sample, else the
    // first listed): brought forward when already open, else run modally.
    virtual void Decompensate(FSample* sample);
    virtual bool ForceRecompensation(SInt32 matrix, UInt32 hash, bool flag);
    virtual void ReassignMatrix(SInt32 matrix, UInt32 hash, bool ask);

    // ---- window behaviour: statistic rows, rename, clone, export, printing,
    // the wheel (the commands the views carry out are handed to them in
    // FWorkspaceViewCommands.cpp and do nothing without them; their work is in
    // Source/UI/Workspace/WorkspaceWindow/FWorkspaceWindowBehaviour.cpp), placing windows and
    // the samples as lists (FWorkspaceSampleLists.cpp) ----
    // Command 2012: statistic rows shown or hidden in both panes.
    virtual void ShowStatistics();
    // Command 2019 on the one selected row of the pane on duty.
    virtual void Rename();
    // Command 'CNod': the selected populations become clones, or stop being
    // clones when the first selected one is.
    virtual void Clone();
    // Command 5509: the export dialog for the pane on duty.
    virtual void Export();
    // Command 9: prints the samples list under its column headings; nothing
    // without rows or when the print dialog is cancelled. True when printed.
    virtual bool DoPrint();
    // Puts window beside the workspace window, frames top-aligned, pulled
    // left to keep its right edge on the workspace window's screen.
    void ShoulderToShoulder(LWindow* window, bool show);
    // Where ShoulderToShoulder puts a window's content (global), from the
    // workspace window's frame, the other window's frame and content, and
    // the right edge of the screen.
    static Point ShoulderPosition(const Rect& workspaceFrame, const Rect& otherFrame, const Rect& otherContent,
                                  SInt16 screenRight);
    // The wheel: the pane on duty (else the samples pane) scrolls one row,
    // towards the start for a delta of 1 or more.
    void ScrollWheel(SInt32 delta, bool horizontal);
    // Command 'KeyW': a new keyword, named by the person (unique, without
    // blanks around it), with an empty value and a column showing it.
    virtual void AddKeywordToList();
    // Adds the parameter names of every sample not yet in list (option bits
    // 64, 32, 128 for a, b, c); answers the sample count.
    SInt32 AddUniqueParameterNames(SStringArray& list, bool a, bool b, bool c);
    // One row per distinct reagent text of the samples, in sample order.
    void PutReagentsIntoList(SListBox* list);
    // Command 'CpyT': the samples pane's rows as text on the clipboard.
    virtual void CopySamplesAsList();
    // Nodes were added to the outline: the layout editor is told.
    virtual void NodesAddedToWS();

    // ---- drops and node clipboard (FWorkspaceViewCommands.cpp; the panes' work in
    // Source/UI/Workspace/WorkspaceWindow/FWorkspaceDrops.cpp) ----
    // Carries out the drops waiting in the groups pane, then the samples pane.
    virtual void CheckForDrops();
    // A drag starts in one of the panes: the groups pane may not scroll
    // until the mouse has been in its middle.
    virtual void StartWorkspaceDrag();
    // Copy (13, 'CpyC', 'CpyA', 'CpyF') and Paste (14) on the pane selected
    // last (the samples pane before any); false for other commands.
    static bool IsNodeClipboardCommand(CommandT command);
    // Copies are always possible; Paste while the node clipboard holds nodes.
    static bool NodeClipboardCommandAvailable(CommandT command);
    virtual bool ObeyNodeClipboardCommand(CommandT command);
    // Closing: the clipboard node list and the waiting drops of other panes
    // let go of this workspace.
    void DetachDropsAndClipboard();

private:
    std::unique_ptr<IWorkspaceViews> fViews;
    // The stored forms; they reach the members below through accessors,
    // the raw ones private to them.
    friend class WorkspaceStore;
    std::unique_ptr<WorkspaceStore> fStore;

private:
    // Construction common to both constructors, and the release of all it
    // and FinishCreateSelf made (last step of destruction).
    void Construct();
    void Release();
    // Window, panes and managers (FinishCreateSelf steps 3 to 5), and their
    // deletion in the order of destruction.
    void MakeWindowAndManagers(bool isNew);
    void DeleteWindowAndManagers();
    // A new workspace's columns: those of the preferences, else the
    // standard set.
    void ApplyColumnPreference();
    // A workspace opened from a template without samples becomes unnamed
    // and without file, remembering the template.
    void CheckTemplate();
    // The save answered to the close question; true when saved.
    bool SaveBeforeClose();
    // AttemptClose and AttemptQuitSelf: true when the workspace may go.
    bool ReadyToGo(SInt32 inSaveOption, bool inQuitting);

    // For the stored forms: the raw fields they restore and read, without
    // the side effects of the public setters (SetFileStream deletes the
    // old stream, SetRemoteURL drops the sign-in and renames the workspace).
    void ReplaceFileStream(FFileStream* stream) { fFileStream = stream; }   // the caller keeps the old one
    void StoreRemoteURL(const SString& url) { fRemoteURL = url; }
    FKeywordList* KeywordListOrNull() const { return fKeywordList; }
    SampleIDTArray& MutableRealiases() { return fRealiases; }
    TSArray<SVColumn>& SortCriteria() { return fSortCriteria; }
    WorkspaceStore& Store() { return *fStore; }

    UInt32 fCreationTime = 0;
    UInt32 fIdentityToken = 0;
    FFileStream* fFileStream = nullptr;
    FGroupTwistWidget* fGroupWidget = nullptr;
    FSampleTwistWidget* fSampleWidget = nullptr;
    FSplitViewCMgr* fColumnManager = nullptr;
    FSampleMgr* fSampleMgr = nullptr;
    FGroupMgr* fGroupMgr = nullptr;
    FCalcDimMgr* fCalcDimMgr = nullptr;
    FCalibrationMgr* fCalibrationMgr = nullptr;
    FTableEditor* fTableEditor = nullptr;
    FLayoutEditor* fLayoutEditor = nullptr;
    FKeywordList* fKeywordList = nullptr;
    SStringArray fStainChannelList;
    SInt32 fFileVersion = kCurrentWorkspaceVersion;
    bool fShowingStats = true;
    SampleIDTArray fRealiases;
    SInt32 fLastRealiasIndex = -1;
    SInt32 fLastRealiasCriterion = 0;
    bool fClosing = false;
    bool fReading = false;
    UInt32 fLastSaveTime = 0;
    UInt32 fLastAutoSaveTime = 0;
    SString fRemoteURL;
    bool fKeywordCompensation = false;
    VavArerView* fVavArerView = nullptr;
    // Held by pointer so this header needs only the declaration.
    VavArer* fVavArer = nullptr;
    FSampleValidity* fSampleValidity = nullptr;
    SInt32 fBlockCloseCount = 0;
    DeCompensator* fDeCompensator = nullptr;
    TSArray<SVColumn> fSortCriteria;
    FAutoCompensation* fAutoCompensation = nullptr;
    std::vector<LWindow*> fDependentWindows;
    UInt32 fCreationDate = 0;
    bool fFromTemplate = false;
    FSSpec fTemplateSpec{};
    SStringArray fDropSummary;
    // Why the last AddFile added nothing, and whether it already told.
    SString fNotAddedReason;
    bool fNotAddedTold = false;
    bool fRecovering = false;

    // The name (the document's window, file and modified state are the
    // framework document's).
    SString fDescriptor;
    // Panes made by the workspace itself when the window service made none.
    bool fOwnsPanes = false;
    // The layout editor was made here (not lent by SetLayoutEditor).
    bool fOwnsLayoutEditor = false;
    GenericPreferences* fPreferences = nullptr;
    // The application's wide-data scale settings when the workspace last took them.
    WideDataScale fAppWideScale;
    std::unique_ptr<WorkspaceSelection> fSelection;
};
