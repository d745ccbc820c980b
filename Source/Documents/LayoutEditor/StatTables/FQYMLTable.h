#pragma once
// The model of statistic tables: grids whose every cell is one QYML piece
// (text, keyword, statistic or property) bound to a sample and, for
// statistics and properties, a population path. The model turns the cells
// into shown texts in a string table the subclass owns (the cache table),
// computing statistics not yet known through tasks, and recomputes cells
// when the samples and nodes they refer to change.
//
// FStatTable stores its cells one by one; FStatTableByNode derives them from
// row nodes and column commands. Rows and columns are numbered from 0.
#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Data/Tasks/TaskUtilities.h"

class FAnalysisNode;
class FSample;
class FWorkspace;
class GenericPreferences;
class LStream;
class SStringTable;

// Task of one cell whose statistic is not yet known.
constexpr SInt16 kQYMLTableTaskType = 61;  // "Parsing QYML string"
constexpr UInt32 kQYMLTableTaskPriority = 1900;
// A task code holds the row in its high and the column in its low 16 bits.
constexpr SInt32 kQYMLTableTaskMaxIndex = 0xFFFF;

class FQYMLTable : public LListener, public TaskScheduler, public TaskExecutor {
public:
    FQYMLTable(GenericPreferences* prefs, FWorkspace* workspace);
    // Takes the other table's workspace.
    FQYMLTable(GenericPreferences* prefs, const FQYMLTable& other);
    ~FQYMLTable() override;
    FQYMLTable(const FQYMLTable&) = delete;
    FQYMLTable& operator=(const FQYMLTable&) = delete;

    // Node renamed (9008), keyword changed (9009) and statistic changed
    // ('SDel') reschedule the cells concerned.
    void ListenToMessage(MessageT message, void* parameter) override;
    // Appends the identity of every referenced sample not yet in the list
    // (compared on the sample number).
    virtual void AddReferencedSamples(SampleIDTArray& samples);
    // From now on every cell not computed by force goes through a task.
    virtual void SetForceTasks();

    // ---- what a concrete table supplies ----
    virtual SStringTable* GetCacheTable() = 0;
    virtual void GetTableSize(SInt32& rows, SInt32& columns) = 0;
    // The cell's QYML text; true when it is a command.
    virtual bool GetCellQYML(SInt32 row, SInt32 column, SString& text) = 0;
    virtual void GetCellSampleID(SInt32 row, SInt32 column, SampleIDT& id) = 0;
    virtual void GetCellPath(SInt32 row, SInt32 column, SString& path) = 0;
    virtual QYMLPieceType GetCellQYMLType(SInt32 row, SInt32 column) = 0;

    // The model keeps nothing in streams of its own.
    virtual void StreamTo(LStream& stream);
    virtual void StreamFrom(LStream& stream);

    // ---- task roles ----
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    void TaskFinished(TaskOutput& output) override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    // This table's tasks still queued.
    virtual SInt32 GetTaskCount();

    // The cache table's texts changed.
    virtual void RefreshTable() = 0;
    // Brings one cell's text up to date, at once or through a task.
    virtual void ScheduleStatValue(SInt32 row, SInt32 column, bool force);

    // Computes one cell's text into the cache table; true when complete.
    bool ComputeStatValue(SInt32 row, SInt32 column, bool force);
    void ComputeStatValuesForRow(SInt32 row);
    void ComputeStatValuesForCol(SInt32 column);

    GenericPreferences* GetPreferences() const { return fPreferences; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    bool ForcesTasks() const { return fForceTasks != 0; }

protected:
    // The sample a cell refers to, or null.
    FSample* CellSample(SInt32 row, SInt32 column);
    SInt32 SignificantFigures() const;
    // The QYML text of a cell of this kind; true for a command. A kind
    // outside the four is a failed check.
    static bool CellQYML(QYMLPieceType type, SampleIDT id, const SString& path, const SString& name,
                         SString& text);
    // Rows or columns moved while tasks were queued: their codes may name
    // other cells now, so every cell is computed once the last one is done.
    void ShapeChanged();

    GenericPreferences* fPreferences = nullptr;
    FWorkspace* fWorkspace = nullptr;
    UInt8 fForceTasks = 0;
    UInt8 fRecomputeAfterTasks = 0;
};

// One stored cell of an FStatTable.
struct StatCellInfo {
    QYMLPieceType type = kQYMLTextPiece;
    SampleIDT sampleID;
    SString path;
    // Literal text, keyword, statistic (with its parameter) or property.
    SString text;
};

class FStatTable : public FQYMLTable {
public:
    FStatTable(GenericPreferences* prefs, FWorkspace* workspace);
    // A deep copy of the cells and the size.
    FStatTable(GenericPreferences* prefs, const FStatTable& other);
    ~FStatTable() override;

    void GetTableSize(SInt32& rows, SInt32& columns) override;
    bool GetCellQYML(SInt32 row, SInt32 column, SString& text) override;
    void GetCellSampleID(SInt32 row, SInt32 column, SampleIDT& id) override;
    void GetCellPath(SInt32 row, SInt32 column, SString& path) override;
    QYMLPieceType GetCellQYMLType(SInt32 row, SInt32 column) override;
    void StreamTo(LStream& stream) override;
    void StreamFrom(LStream& stream) override;

    // Replaces the cell and schedules it.
    virtual void AssignTo(SInt32 row, SInt32 column, QYMLPieceType type, const SampleIDT& sampleID,
                          const SString& path, const SString& text, bool force);
    // rows x columns empty cells; the subclass sizes the cache table.
    virtual void CreateEmptySize(SInt32 rows, SInt32 columns);
    virtual void DeleteRow(SInt32 row);
    virtual void MoveRow(SInt32 from, SInt32 to);
    virtual void InsertEmptyRowAt(SInt32 index);
    virtual void DeleteColumn(SInt32 column);
    virtual void MoveColumn(SInt32 from, SInt32 to);
    virtual void InsertEmptyColumnAt(SInt32 index);

    // The cell, or null outside the grid.
    const StatCellInfo* CellAt(SInt32 row, SInt32 column) const;

protected:
    // 1-based item of the cell, 0 outside the grid.
    ArrayIndexT ArrayIndex(SInt32 row, SInt32 column) const;
    StatCellInfo* Cell(SInt32 row, SInt32 column) const;
    void DisposeCells();

    LArray fCells;  // of StatCellInfo*, owned, row by row
    SInt32 fRows = 0;
    SInt32 fColumns = 0;
};

// One column of an FStatTableByNode.
struct StatColumnInfo {
    QYMLPieceType type = kQYMLTextPiece;
    SString text;
};

class FStatTableByNode : public FQYMLTable {
public:
    FStatTableByNode(GenericPreferences* prefs, FWorkspace* workspace);
    // The same row nodes (listened to as well), own copies of the columns.
    FStatTableByNode(GenericPreferences* prefs, const FStatTableByNode& other);
    ~FStatTableByNode() override;

    // A destroyed row node (202) leaves its row empty; the rest goes to the
    // model.
    void ListenToMessage(MessageT message, void* parameter) override;
    void GetTableSize(SInt32& rows, SInt32& columns) override;
    bool GetCellQYML(SInt32 row, SInt32 column, SString& text) override;
    void GetCellSampleID(SInt32 row, SInt32 column, SampleIDT& id) override;
    void GetCellPath(SInt32 row, SInt32 column, SString& path) override;
    QYMLPieceType GetCellQYMLType(SInt32 row, SInt32 column) override;
    void StreamTo(LStream& stream) override;
    void StreamFrom(LStream& stream) override;

    virtual void AddNodeAt(SInt32 row, FAnalysisNode* node);
    virtual void DeleteRow(SInt32 row);
    virtual void MoveRow(SInt32 from, SInt32 to);
    virtual void DeleteRows();
    virtual void AddQYMLAt(SInt32 column, QYMLPieceType type, const SString& text);
    virtual void DeleteColumn(SInt32 column);
    virtual void MoveColumn(SInt32 from, SInt32 to);
    virtual void DeleteColumns();
    virtual void GetContents(SInt32 column, QYMLPieceType& type, SString& text);

    // The column's text; empty when there is no such column.
    void GetQYMLCommand(SInt32 column, SString& text);
    SInt32 CountRows() const { return static_cast<SInt32>(fNodes.GetCount()); }
    SInt32 CountColumns() const { return static_cast<SInt32>(fColumnInfos.GetCount()); }
    // The row's node; null outside or after the node was destroyed.
    FAnalysisNode* NodeAt(SInt32 row) const;

protected:
    StatColumnInfo* ColumnAt(SInt32 column) const;
    void ListenToNode(FAnalysisNode* node);
    // Stops listening unless another row still shows the node.
    void StopListeningToNode(FAnalysisNode* node);

    LArray fNodes;        // of FAnalysisNode*, one per row
    LArray fColumnInfos;  // of StatColumnInfo*, owned
};
