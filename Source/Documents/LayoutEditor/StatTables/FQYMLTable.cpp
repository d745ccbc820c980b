// The statistic-table model's common part: computing, scheduling and
// refreshing cell texts, the task roles and the listener.
#include "Source/Documents/LayoutEditor/StatTables/FQYMLTable.h"

#include "Platform/Framework/LBroadcaster.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

namespace {

// For this message the parameter is the node whose statistic changed; ListenToMessage casts it on
// that basis.
constexpr MessageT kStatTableStatisticChanged = 'SDel';

// The cache table's string of a cell, made when missing.
SString& CacheCell(SStringTable& table, SInt32 row, SInt32 column)
{
    // Grows the table to hold the cell, so a caller has to check the indexes against the grid
    // first, as ComputeStatValue does. Negative indexes are not caught here.
    if (row >= table.GetNRows()) table.ExpandTo(row + 1);
    SStringArray* cells = table.GetRow(row);
    if (column >= cells->GetCount()) cells->ExpandTo(column + 1);
    return *(*cells)[column];
}

UInt32 StatTableTaskCode(SInt32 row, SInt32 column)
{
    // Row 3, column 5 gives 0x00030005. A column above 0xFFFF would spill into the row bits, which
    // is why ScheduleStatValue computes such cells directly.
    return (static_cast<UInt32>(row) << 16) | static_cast<UInt32>(column);
}

void StatTableTaskCell(const TaskInput& input, SInt32& row, SInt32& column)
{
    row = static_cast<SInt32>(input.code >> 16);
    column = static_cast<SInt32>(input.code & 0xFFFF);
}

}  // namespace

FQYMLTable::FQYMLTable(GenericPreferences* prefs, FWorkspace* workspace)
    : fPreferences(prefs), fWorkspace(workspace)
{
}

// Only the workspace is taken over; the forced-task setting and a pending recompute stay with the
// other table, since they concern its own tasks.
FQYMLTable::FQYMLTable(GenericPreferences* prefs, const FQYMLTable& other)
    : fPreferences(prefs), fWorkspace(other.fWorkspace)
{
}

FQYMLTable::~FQYMLTable() = default;

void FQYMLTable::SetForceTasks()
{
    // One-way: nothing in this class sets it back to 0. ScheduleStatValue still computes at once
    // when called with force.
    fForceTasks = 1;
}

void FQYMLTable::StreamTo(LStream&) {}

void FQYMLTable::StreamFrom(LStream&) {}

SInt32 FQYMLTable::GetTaskCount()
{
    return QueuedTaskCount();
}

SInt32 FQYMLTable::SignificantFigures() const
{
    if (GenericPreferences* prefs = PrefObj(fPreferences)) return prefs->GetSigFigs();
    return PreferenceOrFactory(nullptr, QY_SignificantFigures).QY_SignificantFigures;
}

bool FQYMLTable::CellQYML(QYMLPieceType type, SampleIDT id, const SString& path, const SString& name,
                          SString& text)
{
    // The command builders get copies, so the caller's path and name stay as they are.
    SString target(path), command(name);
    switch (type) {
    case kQYMLTextPiece:
        text.Assign(name);
        // False marks literal text, which can be shown as it stands; the other kinds return true
        // because they need a sample to give a value.
        return false;
    case kQYMLKeywordPiece:
        QYML::ConstructKeyCommand(text, command, &id, false);
        return true;
    case kQYMLStatisticPiece:
        QYML::ConstructStatCommand(text, target, command, &id);
        return true;
    case kQYMLPropertyPiece:
        QYML::ConstructPropCommand(text, target, command, &id, false);
        return true;
    }
    AssertMsg_(false, "false");
}

FSample* FQYMLTable::CellSample(SInt32 row, SInt32 column)
{
    IAnalysisHost* host = AnalysisHostOf(fWorkspace);
    if (host == nullptr) return nullptr;
    SampleIDT id;
    GetCellSampleID(row, column, id);
    // The result may be null, for instance when the workspace has no host, so callers have to test
    // it.
    return host->SampleByID(id);
}

// ---- computing -------------------------------------------------------------------------------

void FQYMLTable::ScheduleStatValue(SInt32 row, SInt32 column, bool force)
{
    // Tries the cell at once unless tasks are forced. False from ComputeStatValue means the value
    // is not complete, and the cell goes on to the queue, even when force was set.
    if (fForceTasks == 0 || force) {
        if (ComputeStatValue(row, column, force)) {
            RefreshTable();
            return;
        }
    }
    // A task code holds 16 bits of row and of column: a cell beyond that is
    // computed now rather than queued under another cell's code.
    if (row > kQYMLTableTaskMaxIndex || column > kQYMLTableTaskMaxIndex) {
        ComputeStatValue(row, column, true);
        RefreshTable();
        return;
    }
    TaskInput input;
    input.code = StatTableTaskCode(row, column);
    // The table is its own executor: the task comes back through ExecuteTask, which computes by
    // force, and then TaskFinished, which refreshes the display.
    NewTask(kQYMLTableTaskType, kQYMLTableTaskPriority, this, input, kThisScheduler, 0);
}

bool FQYMLTable::ComputeStatValue(SInt32 row, SInt32 column, bool force)
{
    // A task left from before the grid shrank must not grow the cache table.
    SInt32 rows = 0, columns = 0;
    GetTableSize(rows, columns);
    // True here means there is nothing left to do, so the caller does not queue a task for a cell
    // that no longer exists.
    if (row < 0 || column < 0 || row >= rows || column >= columns) return true;
    SStringTable* cache = GetCacheTable();
    FSample* sample = CellSample(row, column);
    // Listening starts with the first cell computed for a sample, and the test keeps it from being
    // added again. ListenToMessage ends it once no cell refers to the sample.
    if (sample != nullptr && !HasBroadcaster(sample)) sample->AddListener(this);

    SString qyml;
    const bool command = GetCellQYML(row, column, qyml);
    if (cache == nullptr) return true;
    SString& cell = CacheCell(*cache, row, column);
    if (sample != nullptr) {
        const SInt32 figures = SignificantFigures();
        // Has to stay a named local, so that it is still alive while CalculateQYML runs.
        StQYMLSigFigs shownFigures(figures);
        return sample->CalculateQYML(qyml, cell, figures, force);
    }
    // Without a sample a command has no value, so the cell is emptied instead of showing the
    // command text or an old result.
    if (command)
        cell.Clear();
    else
        cell.Assign(qyml);
    return true;
}

void FQYMLTable::ComputeStatValuesForRow(SInt32 row)
{
    SInt32 rows = 0, columns = 0;
    GetTableSize(rows, columns);
    // Not forced, so cells with unknown statistics go through tasks and the loop does not wait for
    // them.
    for (SInt32 c = 0; c < columns; ++c) ScheduleStatValue(row, c, false);
}

void FQYMLTable::ComputeStatValuesForCol(SInt32 column)
{
    SInt32 rows = 0, columns = 0;
    GetTableSize(rows, columns);
    for (SInt32 r = 0; r < rows; ++r) ScheduleStatValue(r, column, false);
}

void FQYMLTable::AddReferencedSamples(SampleIDTArray& samples)
{
    SInt32 rows = 0, columns = 0;
    GetTableSize(rows, columns);
    for (SInt32 r = 0; r < rows; ++r) {
        for (SInt32 c = 0; c < columns; ++c) {
            SampleIDT id;
            GetCellSampleID(r, c, id);
            // Sample number 0 means that the cell refers to no sample.
            if (id.sampleID == 0) continue;
            bool present = false;
            const SampleIDTArray& known = samples;
            // The count is taken anew for each cell, so samples added earlier in this pass are
            // found too: cells with 4, 4 and 7 add 4 and 7 once each.
            for (SInt32 i = 0, n = known.GetCount(); i < n && !present; ++i)
                present = known[i].sampleID == id.sampleID;
            if (!present) samples.InsertItem(samples.GetCount(), id);
        }
    }
}

// ---- tasks -----------------------------------------------------------------------------------

void FQYMLTable::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    SInt32 row = 0, column = 0;
    StatTableTaskCell(input, row, column);
    // Forced, and the result is not looked at: the task reports itself done either way, so an
    // incomplete cell is not queued again from here.
    ComputeStatValue(row, column, true);
    output.result = kTaskDone;
}

void FQYMLTable::ShapeChanged()
{
    // With nothing queued there are no stale codes, so no recompute is needed. Otherwise a task
    // coded for row 2 may now fill whichever row moved there.
    if (GetTaskCount() > 0) fRecomputeAfterTasks = 1;
}

void FQYMLTable::TaskFinished(TaskOutput&)
{
    // Waits for the last task, so a batch ends in a single refresh.
    if (GetTaskCount() > 0) return;
    if (fRecomputeAfterTasks != 0) {
        // Cleared before the loop, which calls ComputeStatValue directly rather than scheduling,
        // so the recompute queues no tasks of its own.
        fRecomputeAfterTasks = 0;
        SInt32 rows = 0, columns = 0;
        GetTableSize(rows, columns);
        for (SInt32 r = 0; r < rows; ++r)
            for (SInt32 c = 0; c < columns; ++c) ComputeStatValue(r, c, true);
    }
    RefreshTable();
}

SInt32 FQYMLTable::SampleLoaded(TaskInput& input)
{
    SInt32 row = 0, column = 0;
    StatTableTaskCell(input, row, column);
    // Only statistics need the sample's events; the other kinds can run before the data is loaded.
    if (GetCellQYMLType(row, column) != kQYMLStatisticPiece) return kTaskNeedsNoEvents;
    FSample* sample = CellSample(row, column);
    return sample != nullptr ? sample->DataStatus() : kTaskEventsNotLoaded;
}

void FQYMLTable::ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples)
{
    // Emptied first, so a cell that is no statistic or has no sample leaves an empty list, not the
    // entries of an earlier call.
    samples.Clear();
    SInt32 row = 0, column = 0;
    StatTableTaskCell(input, row, column);
    if (GetCellQYMLType(row, column) != kQYMLStatisticPiece) return;
    if (FSample* sample = CellSample(row, column)) samples.InsertItem(0, sample);
}

// ---- listening -------------------------------------------------------------------------------

void FQYMLTable::ListenToMessage(MessageT message, void* parameter)
{
    FAnalysisNode* node = nullptr;
    switch (message) {
    case kGroupNodeRenamedMessage:
    case kStatTableStatisticChanged:
        node = static_cast<FAnalysisNode*>(parameter);
        break;
    case kSampleChangedMessage:
        // This message wraps its node in a SampleChangeMessage, while the other two pass the node
        // itself; mixing up the casts would read the wrong object.
        if (parameter != nullptr) node = static_cast<SampleChangeMessage*>(parameter)->node;
        break;
    default:
        return;
    }
    if (node == nullptr) return;
    FSample* sample = node->ParentSample();
    if (sample == nullptr) return;

    SString nodePath;
    // Only a changed statistic is matched by population path, so the path is not built for the
    // other messages.
    if (message == kStatTableStatisticChanged) node->PopulationPath(nodePath);
    const UInt32 sampleNumber = sample->GetSampleID().sampleID;

    SInt32 rows = 0, columns = 0;
    GetTableSize(rows, columns);
    bool referenced = false;
    SString cellPath;
    for (SInt32 r = 0; r < rows; ++r) {
        for (SInt32 c = 0; c < columns; ++c) {
            SampleIDT id;
            GetCellSampleID(r, c, id);
            if (id.sampleID != sampleNumber) continue;
            // Set before the kind of cell is looked at, so a sample whose cells are not touched by
            // this message is still listened to.
            referenced = true;
            const QYMLPieceType type = GetCellQYMLType(r, c);
            bool concerned = false;
            switch (message) {
            case kGroupNodeRenamedMessage:
                concerned = type == kQYMLPropertyPiece;
                break;
            case kSampleChangedMessage:
                concerned = type == kQYMLKeywordPiece;
                break;
            default:
                if (type == kQYMLStatisticPiece || type == kQYMLPropertyPiece) {
                    GetCellPath(r, c, cellPath);
                    // The path has to be equal as a whole; cells showing a parent or child
                    // population are not rescheduled by this message.
                    concerned = cellPath.IsEqual(nodePath);
                }
                break;
            }
            if (concerned) ScheduleStatValue(r, c, false);
        }
    }
    // Cells can be changed or removed without the sample being told, so listening is dropped here,
    // when a message shows that no cell uses the sample any more.
    if (!referenced && HasBroadcaster(sample)) sample->RemoveListener(this);
}
