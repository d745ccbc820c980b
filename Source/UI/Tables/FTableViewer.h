#pragma once
// The table window: turns a made table (one title line and one line per
// row, tab-separated QYML cells) into a live grid that fills in as the
// statistics arrive, computes formula columns and summary rows, and keeps
// one record per cell for the grid to draw from.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LTableView.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Analysis/Tables/FTableCalculations.h"
#include "Source/Analysis/Tables/FTableFormats.h"
#include "Source/Data/Tasks/TaskUtilities.h"
#include "Source/Data/Parameters/StatisticTypes.h"

#include <set>

class FPopulationNode;
class LBroadcaster;
class FTableEditor;
class FTableView;
class FWorkspace;
class LWindow;
class QYML;
class SXMLElement;

constexpr ResIDT kTableViewerWindowID = 950;

// The pending placeholder is kEllipses (SStdLib.h), the invalid statistic
// kInvalidStatString (StatisticTypes.h).

// Value types of the defined columns (fValueTypes).
enum : SInt32 {
    kTableValueKeyword = 0,
    kTableValueStatistic = 1,
    kTableValueAttribute = 2,
    kTableValueFormula = 3,
};

// Task codes and types of the viewer.
constexpr UInt32 kTableBuildTask = 'TBld';
constexpr UInt32 kTableDeleteTask = 'TDel';
constexpr SInt16 kTableBuildTaskType = 63;      // "Building Table..."
constexpr UInt32 kTableBuildPriority = 6000;
constexpr UInt32 kTableStatisticPriority = 1750;
constexpr SInt32 kTableRefillCountStart = 10000000;

class FTableViewer : public TaskScheduler, public TaskExecutor, public LListener, public LCommander {
public:
    // The table editor's table.
    FTableViewer(char** text, TSArray<FTableColumnFormatSet>& formats, TSArray<bool>& hidden,
                 FTableEditor* editor, SString& name, SString& groupName, SStringTable& formulas,
                 TSArray<bool>& isStatistic, TSArray<long>& significantFigures, SString summary,
                 TSArray<long>& valueTypes);
    // The comparison platform's table: a source text and a title only.
    FTableViewer(char** text, SString& name, FWorkspace* workspace);
    ~FTableViewer() override;
    FTableViewer(const FTableViewer&) = delete;
    FTableViewer& operator=(const FTableViewer&) = delete;

    // The live viewer of a registry ID, or null once it is gone.
    static FTableViewer* FindByID(UInt32 id);
    UInt32 GetViewerID() const { return fViewerID; }
    // Takes over a translator of another kind (owned from now on) and
    // translates the source with it.
    void ReplaceTranslator(QYML* translator);
    // The monitor's count: thousands followed by "K" above 9999.
    static SString PendingCountText(SInt32 pending);

    // ---- LListener / LCommander --------------------------------------------------------
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                           UInt16& outMark, Str255 outName) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    Boolean AllowSubRemoval(LCommander* inSub) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

    virtual Handle GetTextHandle();

    // ---- TaskExecutor / TaskScheduler -----------------------------------------------------
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    void TaskFinished(TaskOutput&) override {}

    // ---- sorting, cells, commands ----------------------------------------------------------
    virtual SInt32 GetSortIndex();
    virtual void SortClick(SInt32 column, bool descending);
    virtual void CheckGroupButton();
    virtual void ConvertText(SString& out, bool transpose, bool allRows);
    virtual void GetCellString(STableCell cell, SString& out);
    virtual FPopulationNode* GetPopulationForCell(STableCell cell, bool flag);
    virtual FWorkspace* GetWorkspace();
    virtual void ScheduleUpdate(bool retranslate);
    virtual void TranslateSource();
    virtual void FillTable(bool reset, bool keepWidths);
    virtual void AddSummaryStatRows();
    virtual bool RowPassesCriteria(SInt32 row, TSArray<SXMLElement*>& constraints);
    virtual void SetTableCellStatistics(TSArray<double>& means, TSArray<double>& standardDeviations);
    virtual void UpdateMonitor();
    virtual void ActivateTasks(bool start);
    virtual void MonitorVisible(bool show, SInt32 pending);
    virtual void ActionsVisible(bool enable);
    virtual void CreateGroup();
    virtual void OpenGraphForCell();
    virtual void DeleteSelectedRows();
    virtual void Save(bool openAfterwards);
    virtual void SaveAsXML();
    virtual void Copy(bool transpose, bool forLayout);
    virtual void CopyToVavArer();
    virtual void Print();
    // Writes the records of one line of text starting at position (which
    // moves past the line's cells).
    virtual void PutRowIntoTable(SInt32 row, const char* text, SInt32& position);
    virtual void AddLETableToScrap(bool forLayout);
    virtual void ComputeFormulas(SStringTable& table);

    // The window's button and control messages (the command set): true when
    // the message was one of them.
    bool HandleControlMessage(MessageT inMessage, void* ioParam);

    // ---- state, for the window's commands and exports ---------------------------------------
    LWindow* GetWindow() const { return fWindow; }
    FTableView* GetTableView() const { return fTable; }
    FTableEditor* GetEditor() const { return fEditor; }
    QYML* GetTranslator() const { return fTranslator; }
    Handle GetSourceHandle() const { return fSource; }
    const SString& GetTableName() const { return fTableName; }
    const SString& GetGroupName() const { return fGroupName; }
    const SString& GetWindowTitle() const { return fWindowTitle; }
    const SString& GetSummaryXML() const { return fSummaryXML; }
    UInt32 GetTableRows() const { return fTableRows; }
    UInt32 GetTableColumns() const { return fTableColumns; }
    bool GetSortDescending() const { return fSortDescending; }
    bool TasksPaused() const { return fTasksPaused; }
    bool MonitorShown() const { return fMonitorVisible; }
    bool ActionsEnabled() const { return fActionsEnabled; }
    bool TableUsed() const { return fTableUsed; }
    void SetTableUsed() { fTableUsed = true; }
    SInt32 GetMaxPending() const { return fMaxPending; }
    SInt32 GetLastRefillCount() const { return fLastRefillCount; }
    // The source position (0-based data line) shown in grid row r (1-based)
    // by the last fill; -1 when unknown.
    SInt32 GetSourcePosition(SInt32 row) const;
    // The population a data cell's QYML refers to (grid row and column from
    // 1), or null.
    FPopulationNode* CellNode(SInt32 row, SInt32 column) const;

protected:
    // The viewer deletes itself later, from the task manager's loop.
    void DeleteLater();
    void BroadcasterDied(LBroadcaster* broadcaster);
    // Settings of the translator: figures, the text translation, listening.
    void SetUpTranslator(SInt32 sigFigs);
    void ListenToCellPopulations();
    // The grid made anew for the current row and column counts.
    void ResetGrid(bool keepWidths);
    // Sorts the data rows by fSortIndex, carrying the cells' populations and
    // recording each row's source position.
    void SortRows(SStringTable& table);
    // 'QYts': refills once the finished share reached a new 5 % step.
    void StatisticFinished();
    // The cell records of the grid; false when the grid has none for the cell.
    bool GetCellRecord(STableCell cell, FTableViewCellData& out) const;

    LWindow* fWindow = nullptr;
    FTableEditor* fEditor = nullptr;
    FTableView* fTable = nullptr;
    SString fGroupName;
    Handle fSource = nullptr;
    Handle fText = nullptr;
    QYML* fTranslator = nullptr;
    SInt32 fMaxPending = 0;
    SInt32 fLastRefillCount = kTableRefillCountStart;
    bool fTableUsed = false;
    bool fMonitorVisible = true;
    bool fActionsEnabled = false;
    bool fTasksPaused = false;
    SString fWindowTitle;
    SString fTableName;
    SStringTable fFormulas;
    SInt32 fSortIndex = 0;
    bool fSortDescending = false;
    FWorkspace* fWorkspace = nullptr;
    UInt32 fTableRows = 0;
    UInt32 fTableColumns = 0;
    TSArray<bool> fStatisticColumns;
    TSArray<SInt32> fSigFigs;
    TSArray<FPopulationNode*> fCellNodes;
    TSArray<SInt32> fValueTypes;
    SString fSummaryXML;
    // Per grid row (index row - 1): the data line shown there.
    TSArray<SInt32> fRowSourcePositions;

private:
    void Construct(FWorkspace* workspace, SString& name, SInt32 sigFigs,
                   TSArray<FTableColumnFormatSet>* formats, TSArray<bool>* hidden);
    UInt32 fViewerID = 0;
    LBroadcaster* fEditorBroadcaster = nullptr;
    std::set<LBroadcaster*> fNodeBroadcasters;
    bool fRetranslatePending = false;
    bool fDeletionQueued = false;
};
