#pragma once
// The workspace's layout editor: layouts as records of a record-list
// document, shown one at a time on the page view of the editor window. The
// commander of the layout commands, the receiver of drops on the page, the
// maker of batch output and the executor of work that waits for the page's
// graphs.
//   FLayoutEditor.cpp           creation, records, stored forms, XML, tasks
//   FLayoutEditorCommands.cpp   commands, single-page output
//   FLayoutEditorIteration.cpp  iteration values and batch samples
//   FLayoutEditorBatch.cpp      batch output
//   FLayoutEditorDrops.cpp      drops on the page and on the list
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/UI/LayoutEditor/SLayout/SLayoutEditor.h"
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/Data/Tasks/TaskUtilities.h"

#include <memory>
#include <string>
#include <vector>

class FAnalysisNode;
class FAnnotationItem;
class FChartItem;
class FGroup;
class FLayoutStream;
class FLayoutView;
class FValueList;
class FLEItemStatTable;
class FLegendItem;
class FSample;
class FWorkspace;
class GenericPreferences;
class LArray;
class LBevelButton;
class LCommander;
class MultiTaskPlaceHolder;
class Pic;
class PicList;
class SHtml;
class SEditField;
class SPopupMenu;
class SStringArray;

// Layout IDs of the editor's two windows.
constexpr SInt16 kLayoutEditorWindowID = 4302;
constexpr SInt16 kLayoutListWindowID = 4308;
// The private clipboard and drag flavour of a whole layout.
constexpr FlavorType kLayoutScrapFlavor = 'LElm';
// Task inputs of the editor: a deferred add/remove and a deferred list click.
constexpr UInt32 kLayoutTaskSwitch = 'LySw';
constexpr UInt32 kLayoutTaskViewClick = 'VwCk';
// Task type ("Building Layout: ") and priority of the editor's tasks.
constexpr SInt16 kLayoutTaskType = 5;
constexpr UInt32 kLayoutTaskPriority = 9800;

class FLayoutEditor : public SLayoutEditor, public LBroadcaster, public TaskExecutor, public LayoutEditorHost {
    friend class StKeepEditMarks;

public:
    // Pane IDs of the editor window.
    static constexpr PaneIDT kListPane = 1;
    static constexpr PaneIDT kPlaceholderPaneNumber = 4;
    static constexpr PaneIDT kLayoutArea = 'Layo';
    static constexpr PaneIDT kStatusPane = 'Stat';
    static constexpr PaneIDT kMagnificationPane = 'PMag';
    static constexpr PaneIDT kValuePopupPane = 'Valu';
    static constexpr PaneIDT kPrevPane = 'Prev';
    static constexpr PaneIDT kNextPane = 'Next';

    explicit FLayoutEditor(LCommander* super = nullptr, FWorkspace* workspace = nullptr);
    ~FLayoutEditor() override;
    FLayoutEditor(const FLayoutEditor&) = delete;
    FLayoutEditor& operator=(const FLayoutEditor&) = delete;

    // ---- creation (FLayoutEditor.cpp) ----
    using SLayoutEditor::FinishCreateSelf;
    virtual void FinishCreateSelf();
    // Builds the windows when they are not there yet; whether they are.
    bool EnsureWindows();
    void Select() override;
    void Show() override;
    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetWindowName(const SString& name) override;
    FWorkspace* GetWorkspace() const override { return fWorkspace; }
    FLayoutView* GetLayoutView() const override;
    // A page view to use while the editor has no window; tells the view its
    // editor.
    virtual void SetLayoutView(FLayoutView* view);
    LView* GetScrollView() override;

    // ---- records (FLayoutEditor.cpp) ----
    void SetDirty(bool dirty) override;
    SInt32 UpdateRecord(bool clearAfter) override;
    void SetData(Handle data) override;
    void PackRecord(Handle data) override;
    SInt32 UnpackRecord(char* data, SInt32 length) override;
    void AddRecord(bool isNew, SInt16 kind) override;
    void InitializeRecord() override;
    void DeleteRecord(SInt32 row) override;
    void WriteFields(bool clear) override;
    void ReadFields() override;
    void LinkTextFieldsToEditList(SEditListView* list) override;
    void ClearUndoBuffer() override;
    void CurrentRecordName(SString& name) override;
    // Whether a record's layout could not be loaded (kept byte for byte).
    bool IsCorruptedReported() const { return fCorruptReported != 0; }

    // ---- stored forms (FLayoutEditor.cpp) ----
    void Write(SCommonStreamIO& stream) override;
    void Read(SCommonStreamIO& stream) override;
    // "LayoutEditor": "WindowPosition", then one "Layout" per record. A new
    // element the caller owns.
    virtual SXMLElement* StreamToXML();
    // False for a null element. The layouts are read in the context's
    // version of the document form.
    virtual bool StreamFromXML(SXMLElement* element, const SXMLReadContext& context);
    virtual SXMLElement* GetSingleLayoutAsXML(SInt32 row);
    virtual void AddReferencedSamples(SampleIDTArray& ids);
    virtual void AddReferencedSamples(SInt16 row, SampleIDTArray& ids);
    // "LayoutScrap": the layout and the samples it refers to.
    virtual SXMLElement* GetLayoutAsXML(SInt16 row);
    // A copy made today (a paste) needs no context.
    virtual SInt32 MakeRecordFromXML(SXMLElement* layout, const SXMLReadContext& context = SXMLReadContext());
    virtual void AddNewLayoutFromXML(SXMLElement* scrap);

    // ---- layout records by name (FLayoutEditor.cpp) ----
    virtual bool GetState(const SString& name, LayoutInfoRec& info);
    virtual void SetState(const SString& name, LayoutInfoRec& info);
    void SetState(const SString& name, LayoutInfoRec& info, bool makeDefault) override;

    // ---- items for chart items (FLayoutEditor.cpp) ----
    FLegendItem* CreateOverlayLegend(FChartItem* item) override;
    FAnnotationItem* CreateAnnotationItem(FChartItem* item) override;
    FLEItemStatTable* CreateStatTableItem(FChartItem* item) override;

    // ---- workspace notifications (FLayoutEditor.cpp) ----
    virtual void StatisticChanged(FAnalysisNode* node);
    virtual void NodesAddedToWS();
    virtual void CompensationChanged(FSample* sample);
    virtual void GroupChanged();

    // ---- view forwarding and page controls (FLayoutEditor.cpp) ----
    virtual void ChangeMagnification(SInt32 command, void* param);
    virtual void SetPageBreaks(SInt32 breaks);
    virtual void SetScaleToPage(bool scale);
    bool GetForcePlaceholders() override;
    void ForcePlaceHolders(bool force) override;
    bool IsGeneratingOutput() override { return fGeneratingOutput != 0; }
    void ResetPanelNumber() { fPanelNumber = 0; }
    SInt32 GetPanelNumber() const { return fPanelNumber; }

    // ---- tasks (FLayoutEditor.cpp) ----
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    // Queues a task of the editor with data (taken over).
    void PostEditorTask(UInt32 code, Handle data);

    // ---- commands and single-page output (FLayoutEditorCommands.cpp) ----
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    void ListenToMessage(MessageT message, void* param) override;
    void SuggestFileName(SString& name) override;
    virtual void DoOptions();
    virtual void LayoutOutput(SInt32 command);
    virtual bool OutputOneFrame(FLayoutStream& stream, SInt32 command);
    virtual void DoPrint(Pic* picture);
    // 'CpLy': the first selected layout as "LayoutScrap" text under 'LElm'.
    void CopyLayoutToScrap();
    // 'PsLy': a layout from the clipboard's 'LElm' text; whether one came.
    bool PasteLayoutFromScrap();
    bool AddLayoutFromScrapText(const std::string& text);

    // ---- iteration (FLayoutEditorIteration.cpp) ----
    void ValueChanged() override;
    virtual void GetIterationByNthInfo(FGroup*& group, SInt32& n);
    virtual void SetIterationAttribute(const SString& text);
    virtual void SetDiscriminator(const SString& text);
    void GetIterationAttribute(SString& text) override;
    virtual void PokeIterationValue(const SString& text);
    void SetIterationValue(const SString& text) override;
    // Puts the editor window's value pop-up back on its first item ("Off").
    void ResetValuePopup() override;
    virtual void GetIterationValue(SString& text);
    virtual void GetDiscriminator(SString& text);
    virtual bool GetBatchFlag();
    virtual void SetBatchFlag(bool flag);
    virtual bool IncrementIterationValue(SString* groupName);
    // The same over values made once for a whole batch (those of the
    // batch's group); hint is the index of the value this stepped to last,
    // -1 at first.
    bool StepIterationValue(FValueList& values, SInt32& hint);
    virtual void ResetIterationValue();
    virtual void ChangeIterationValue(SInt32 how);
    virtual void AttributeChanged();
    virtual void DiscriminatorChanged();
    SInt32 GetBatchSamples(SampleIDT& id, bool useSample, SString& nodePath, SStringArray& parameters,
                           SampleArray& out, SInt32 index) override;
    virtual bool CheckIteratorsForTemplate();
    virtual bool ResetIteratorsForTemplate();
    virtual void EnableLayoutButtons();
    const SString& GetBatchGroupName() const { return fBatchGroupName; }
    void SetBatchGroupName(const SString& name) { fBatchGroupName = name; }

    // ---- batch output (FLayoutEditorBatch.cpp) ----
    void DoIt() override;
    virtual void DoIt(SInt32 command);
    virtual void MakeLayout(DataListElement* record, SInt32 command);
    virtual void MakeHTMLLayout(FLayoutStream& stream, const SString& sourceName, const SString& outputName,
                                LayoutInfoRec& record);
    virtual bool AskBatchLayout(const SString& name, LayoutInfoRec* record);
    virtual void BatchedLayout(LayoutInfoRec record, DataListElement* source);
    virtual void BatchLayoutLoop(Handle data, LayoutInfoRec record, SInt16 width, SInt16 height, SInt32& count);
    virtual void MakeLayoutLoop(FLayoutStream& stream, PicList* pictures, MultiTaskPlaceHolder* job,
                                LayoutInfoRec record);
    virtual PicList* MakeFramePic(FLayoutStream& stream, MultiTaskPlaceHolder* job);
    virtual void MakeRowMarkup(FLayoutStream& stream, SHtml* html);
    virtual void OutputToView(FLayoutStream& stream, const SString& sourceName, const SString& outputName,
                              LayoutInfoRec& record);
    virtual void OutputToPrint(FLayoutStream& stream, const SString& sourceName, const SString& outputName,
                               LayoutInfoRec& record);
    void SetGeneratingOutput(bool on) { fGeneratingOutput = on ? 1 : 0; }

    // ---- drops (FLayoutEditorDrops.cpp) ----
    bool ControlsDrags() override { return true; }
    void AddDragInfo(SInt32 row, DragReference drag, ItemReference item) override;
    bool ListItemIsAcceptable(DragReference drag, ItemReference item) override;
    void ListDragReceive(DragReference drag) override;
    virtual void HandleDrop(void* dropRecord);
    void QueueDragInfoRec(FlavorType flavor, const DragInfoRec& record) override;
    virtual void CheckForDrops();
    void PostCheckForDrops() override { CheckForDrops(); }
    // The queued drop records (null until the first drop).
    LArray* GetDropQueue() const { return fDropQueue.get(); }
    size_t QueuedDropCount() const;

protected:
    // The controls follow a new iteration value and the items are told.
    void IterationValueChanged();
    // ' Add' and 'Remv': deferred while the page computes; 'Remv' asks first.
    Boolean AddOrRemoveLayout(CommandT command, void* param);
    void BuildWindowContents();
    // The page view, or one of the editor's own when it has no window: the
    // parsing of stored layouts needs a view.
    FLayoutView* WorkView();
    // A stream over a copy of a stored layout; null when it does not parse.
    std::unique_ptr<FLayoutStream> ParseStoredLayout(Handle payload);
    // The view's preferences, else the workspace's, else the application's.
    GenericPreferences& LayoutPreferences();
    void GetWorkspaceDefaultLayoutInfo(LayoutInfoRec& info);
    // The notice once per editor; the usage count every time.
    void ReportCorruptLayouts();
    SEditField* NameField() const;
    // The value pop-up of the editor window, or null.
    SPopupMenu* GetValuePopup() const;
    LBevelButton* GetMagnificationButton() const { return fMagButton; }

    UInt8 fGeneratingOutput = 0;
    FWorkspace* fWorkspace = nullptr;
    LBevelButton* fMagButton = nullptr;
    SInt32 fPanelNumber = 0;
    std::unique_ptr<LArray> fDropQueue;
    SString fBatchGroupName;
    UInt8 fCorruptReported = 0;
    // A view given without an editor window (drops and tests); the window's
    // page view wins when there is one.
    FLayoutView* fLayoutView = nullptr;
    std::unique_ptr<FLayoutView> fWorkView;
    std::unique_ptr<GenericPreferences> fOwnPreferences;
    bool fWindowsWanted = false;
};

// One-shot timer that builds the queued drops once its time is due.
class LayoutEditorDelay : public LPeriodical, public StImportantTask {
public:
    LayoutEditorDelay(FLayoutEditor* editor, UInt32 delaySeconds);
    ~LayoutEditorDelay() override;
    LayoutEditorDelay(const LayoutEditorDelay&) = delete;
    LayoutEditorDelay& operator=(const LayoutEditorDelay&) = delete;
    void SpendTime(const EventRecord& event) override;
    bool IsBusy() const { return fBusy != 0; }

private:
    FLayoutEditor* fEditor;
    UInt32 fDueTime;
    UInt8 fBusy = 0;
};

// Changes the program makes only to show what is stored or derived (a page
// loaded into the view, an annotation's text made from its graph) are no
// edits: the editor's dirty mark and the workspace's modified mark are put
// back as they were when it leaves scope.
class StKeepEditMarks {
public:
    explicit StKeepEditMarks(FLayoutEditor* editor);
    ~StKeepEditMarks();
    StKeepEditMarks(const StKeepEditMarks&) = delete;
    StKeepEditMarks& operator=(const StKeepEditMarks&) = delete;

private:
    FLayoutEditor* fEditor;
    bool fDirty = false;
    bool fModified = false;
};

// Forces placeholders for its lifetime, then restores the earlier state.
class StForcePlaceHolder {
public:
    explicit StForcePlaceHolder(FLayoutEditor* editor);
    ~StForcePlaceHolder();
    StForcePlaceHolder(const StForcePlaceHolder&) = delete;
    StForcePlaceHolder& operator=(const StForcePlaceHolder&) = delete;

private:
    FLayoutEditor* fEditor;
    UInt8 fWasForced;
};

// Keeps the editor's iteration attribute, value and discriminator and puts
// them back (then ValueChanged) when it leaves scope.
class StIterationInfoSaver {
public:
    explicit StIterationInfoSaver(FLayoutEditor* editor);
    ~StIterationInfoSaver();
    StIterationInfoSaver(const StIterationInfoSaver&) = delete;
    StIterationInfoSaver& operator=(const StIterationInfoSaver&) = delete;

private:
    FLayoutEditor* fEditor;
    SString fAttribute;
    SString fValue;
    SString fDiscriminator;
};
