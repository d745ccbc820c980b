/*
 * Turns a source text with pieces to be computed into the rows and cells of a table window, and
 * refills them while the statistics come in. TranslateSource counts rows and columns, has the
 * editor fill in each piece and queues the statistics; FillTable then takes the translator's
 * current text, works out formulas, sorts, rebuilds fText and stores an offset and length into it
 * per cell. TranslateSource must come before a resetting FillTable, which sizes the grid from
 * fTableRows and fTableColumns. Messages lead to further fills, some direct and some as queued
 * tasks. Those tasks, and the viewer's deletion, carry its registry ID instead of a pointer.
 */
#include "Source/UI/Tables/FTableViewer.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LProgressBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Tables/FTableView.h"
#include "Source/UI/Tables/FTableViewTitles.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Tasks/WindowIDRegistry.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr SInt16 kTableUnknownTaskNote = 191;      // "Execute Task received unknown identifier"
constexpr SInt16 kTableCloseUnsavedConfirm = 9;    // the table will be lost...
constexpr SInt16 kTableDeleteTaskType = 57;
constexpr UInt32 kTableDeletePriority = 9990;
constexpr SInt16 kTableFirstColumnWidth = 180;
constexpr SInt16 kTableColumnWidth = 50;
constexpr UInt16 kTableDefaultColumnWidth = 60;
constexpr UInt16 kTableDefaultRowHeight = 16;

const char kTablePendingText[2] = {kEllipses, 0};

TWindowIDRegistry<FTableViewer>& TableViewerRegistry()
{
    // Allocated once and never deleted, so the registry still exists for a viewer destroyed while
    // the program's static objects are being torn down.
    static auto* registry = new TWindowIDRegistry<FTableViewer>;
    return *registry;
}

// Runs the viewers' refills and deferred deletions, finding each viewer by
// its ID: a task that outlives its viewer ends as cancelled.
class TableViewerTaskRunner : public TaskExecutor {
public:
    void ExecuteTask(TaskInput& input, TaskOutput& output) override
    {
        output.code = input.code;
        FTableViewer* viewer = ViewerOf(input);
        if (viewer == nullptr) {
            output.result = kTaskCancelled;
            return;
        }
        // Handled here and not in the viewer's ExecuteTask, so that no method of the viewer is
        // running when it is deleted; the pointer must not be used after this.
        if (input.code == kTableDeleteTask) {
            delete viewer;
            return;
        }
        viewer->ExecuteTask(input, output);
    }
    SInt32 SampleLoaded(TaskInput& input) override
    {
        FTableViewer* viewer = ViewerOf(input);
        // With the viewer gone the answer is the one the viewer itself gives, so the task can go
        // on to ExecuteTask and end there.
        return viewer != nullptr ? viewer->SampleLoaded(input) : kTaskNeedsNoEvents;
    }
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override
    {
        if (FTableViewer* viewer = ViewerOf(input)) viewer->ExecutorSamples(input, samples);
        else samples.Clear();
    }

private:
    // Reads the ID that MakeTableTaskInput wrote: bytes 0, 0, 1, 2 give 258. Null or too short
    // data gives no viewer, the same result as an ID that is no longer registered.
    static FTableViewer* ViewerOf(const TaskInput& input)
    {
        if (input.data == nullptr || GetHandleSize(input.data) < 4) return nullptr;
        const auto* bytes = reinterpret_cast<const UInt8*>(*input.data);
        const UInt32 id = (UInt32(bytes[0]) << 24) | (UInt32(bytes[1]) << 16) | (UInt32(bytes[2]) << 8) | bytes[3];
        return FTableViewer::FindByID(id);
    }
};

TableViewerTaskRunner& TableTaskRunner()
{
    // One runner serves the tasks of all viewers; it holds no state, since each task names its
    // viewer in its input.
    static TableViewerTaskRunner runner;
    return runner;
}

// The task input: the viewer's ID (4 bytes, most significant first), then
// the retranslate byte of a refill.
TaskInput MakeTableTaskInput(UInt32 code, UInt32 id, bool retranslate)
{
    TaskInput input;
    input.code = code;
    input.data = NewHandleClear(5);
    // If the handle can't be allocated the input goes out without data; ViewerOf then finds no
    // viewer and the task ends as cancelled.
    if (input.data != nullptr) {
        auto* bytes = reinterpret_cast<UInt8*>(*input.data);
        bytes[0] = UInt8(id >> 24);
        bytes[1] = UInt8(id >> 16);
        bytes[2] = UInt8(id >> 8);
        bytes[3] = UInt8(id);
        bytes[4] = retranslate ? 1 : 0;
    }
    return input;
}

SString TableTextOfHandle(Handle h)
{
    // A null handle, or one whose block has been purged (*h is null), gives an empty string.
    SString text;
    if (h != nullptr && *h != nullptr) text.Assign(*h, static_cast<SInt32>(GetHandleSize(h)));
    return text;
}

// The caller owns the new handle. Empty text gives a handle of length 0, not null, and nothing is
// copied into it.
Handle TableHandleOfText(const SString& text)
{
    Handle h = NewHandle(text.Length());
    if (h != nullptr && text.Length() > 0) std::memcpy(*h, text.Data(), static_cast<size_t>(text.Length()));
    return h;
}

// Rows at carriage returns (every row ended by one; text after the last
// one is a row too), cells at tabs; empty cells are kept.
void TableParseRows(const SString& text, SStringTable& table)
{
    table.Clear();
    const char* p = text.Data();
    const SInt32 n = text.Length();
    SInt32 row = 0, start = 0;
    SInt32 cell = 0;
    // Runs one step past the text so that its end closes a cell as a tab or return would; end is
    // tested first, so p[n] is not read.
    for (SInt32 i = 0; i <= n; ++i) {
        const bool end = i == n;
        // Nothing follows the last return, so no further row is made: "a<tab>b<return>" is one
        // row. After "a<tab>" the cell index is 1, so the empty second cell is still stored.
        if (end && start == i && cell == 0) break;
        if (end || p[i] == '\t' || p[i] == '\r') {
            SStringArray* cells = table[row];
            cells->ExpandTo(cell + 1);
            (*cells)[cell]->Assign(p + start, i - start);
            start = i + 1;
            if (end || p[i] == '\r') {
                ++row;
                cell = 0;
            } else {
                ++cell;
            }
        }
    }
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

FTableViewer::FTableViewer(char** text, TSArray<FTableColumnFormatSet>& formats, TSArray<bool>& hidden,
                           FTableEditor* editor, SString& name, SString& groupName, SStringTable& formulas,
                           TSArray<bool>& isStatistic, TSArray<long>& significantFigures, SString summary,
                           TSArray<long>& valueTypes)
    : fEditor(editor), fGroupName(groupName), fSource(text), fFormulas(formulas), fSummaryXML(summary)
{
    // One column with negative significant figures is enough to hand the translator -8 in place of
    // 8. Entry 0 of fSigFigs and of fValueTypes belongs to table column 2, as PutRowIntoTable
    // reads them with c - 2.
    fStatisticColumns.CopyFrom(isStatistic);
    bool automatic = false;
    for (SInt32 i = 0; i < significantFigures.GetCount(); ++i) {
        fSigFigs[i] = static_cast<SInt32>(significantFigures[i]);
        automatic = automatic || significantFigures[i] < 0;
    }
    for (SInt32 i = 0; i < valueTypes.GetCount(); ++i) fValueTypes[i] = static_cast<SInt32>(valueTypes[i]);
    // Kept beside fEditor so that BroadcasterDied can recognise the editor by comparing pointers
    // alone, without using an object that is being destroyed.
    fEditorBroadcaster = editor;
    Construct(editor != nullptr ? editor->GetWorkspace() : nullptr, name, automatic ? -8 : 8, &formats, &hidden);
}

// A viewer without an editor: no formats or hidden columns are passed, and TranslateSource
// attaches no populations to cells. The source handle belongs to the viewer here too, and the
// destructor disposes it.
FTableViewer::FTableViewer(char** text, SString& name, FWorkspace* workspace) : fSource(text)
{
    Construct(workspace, name, 8, nullptr, nullptr);
    // Passes through the default case of ListenToMessage to HandleControlMessage. fTableUsed is
    // cleared again afterwards, so that handling this message doesn't count as use of the table.
    ListenToMessage('Resi', nullptr);
    fTableUsed = false;
}

void FTableViewer::Construct(FWorkspace* workspace, SString& name, SInt32 sigFigs,
                             TSArray<FTableColumnFormatSet>* formats, TSArray<bool>* hidden)
{
    // Comes first because refill and deletion tasks find the viewer by this ID.
    fViewerID = TableViewerRegistry().Add(this);
    fWorkspace = workspace;
    fTableName = name;
    SString base;
    if (fWorkspace != nullptr) fWorkspace->GetUnextendedName(base);
    fWindowTitle = base;
    fWindowTitle.Append("-");
    fWindowTitle.Append(name);

    try {
        fWindow = LWindow::CreateWindow(kTableViewerWindowID, this);
    } catch (const LException&) {
        fWindow = nullptr;
    }
    // Without a window there is no translator and no listening either. The viewer still exists and
    // stays registered, so the other methods have to allow for null fWindow, fTable and
    // fTranslator.
    if (fWindow == nullptr) return;

    fTable = FindRequiredPane<FTableView>(fWindow, 'Tabl', "fTable");
    FTableViewTitles* titles = FindRequiredPane<FTableViewTitles>(fWindow, 'TITL', "titleView");
    // The editor is preferred as super commander. BroadcasterDied clears this link when the editor
    // goes.
    if (fEditor != nullptr) SetSuperCommander(fEditor);
    else if (fWorkspace != nullptr) SetSuperCommander(fWorkspace);
    if (titles != nullptr) {
        titles->fActive = fEditor == nullptr;
        titles->fEditor = fEditor;
    }
    if (fTable != nullptr) {
        fTable->SetSuperCommander(fWindow);
        // Has to precede the first FillTable, because ResetGrid asks IsHidden when it sets the
        // column widths.
        if (formats != nullptr && hidden != nullptr) fTable->SetColumnFormats(*formats, *hidden);
    }

    fWindow->SetDescriptor(fWindowTitle.PStr());
    LinkListenerToBroadcastersDeep(this, fWindow);

    fTranslator = new QYML();
    SetUpTranslator(sigFigs);
    if (fEditor != nullptr) fEditor->AddListener(this);
    if (gTaskManager != nullptr) gTaskManager->AddListener(this);

    // In this order: TranslateSource sets the row and column counts from which the resetting fill
    // builds the grid.
    TranslateSource();
    FillTable(true, false);

    UWindowsUsher::AddWindow(fWindow);
    fWindow->Show();
    // The new window in front is the one the menus and keys speak to: shown
    // alone, File > Close in it would close the workspace behind.
    fWindow->Select();
    fWindow->Refresh();
    // Cleared last, so that filling and showing the window don't count as use. While it is false,
    // AllowSubRemoval asks before closing.
    fTableUsed = false;
}

FTableViewer::~FTableViewer()
{
    // Taken out of the registry before anything is torn down, so that a task still queued can't
    // find a viewer that is half destroyed.
    TableViewerRegistry().Remove(fViewerID);
    if (fWindow != nullptr) {
        UWindowsUsher::RemoveWindow(fWindow);
        // The table must not call back into a viewer that is being destroyed. Both members are
        // cleared before the window is deleted, so code reached from that deletion sees no window
        // or table.
        if (fTable != nullptr) fTable->SetController(nullptr);
        LWindow* window = fWindow;
        fWindow = nullptr;
        fTable = nullptr;
        delete window;
    }
    if (fTranslator != nullptr) {
        // Stops listening first, so that messages sent while the translator goes don't arrive
        // here.
        fTranslator->RemoveListener(this);
        fTranslator->Delete();
        fTranslator = nullptr;
    }
    if (fSource != nullptr) DisposeHandle(fSource);
    if (fText != nullptr) DisposeHandle(fText);
}

FTableViewer* FTableViewer::FindByID(UInt32 id)
{
    return TableViewerRegistry().Find(id);
}

void FTableViewer::SetUpTranslator(SInt32 sigFigs)
{
    fTranslator->fSigFigs = sigFigs;
    // No substituted value may add a row or a column.
    SStringTable translation;
    // Each row of the translation pairs a character with its replacement: a return becomes a
    // backslash and a tab a semicolon, so a value "A<tab>B" is put in as "A;B" and stays one cell.
    translation[0]->ExpandTo(2);
    (*translation[0])[0]->Assign("\r");
    (*translation[0])[1]->Assign("\\");
    translation[1]->ExpandTo(2);
    (*translation[1])[0]->Assign("\t");
    (*translation[1])[1]->Assign(";");
    fTranslator->SetTextTranslation(translation);
    fTranslator->AddListener(this);
}

// The viewer takes over the new translator and later releases it with Delete. The old one's
// significant figures carry over, or 8 if there was none; a null argument changes nothing. The
// grid is rebuilt with default widths, since the fill resets without keeping them.
void FTableViewer::ReplaceTranslator(QYML* translator)
{
    if (translator == nullptr) return;
    const SInt32 sigFigs = fTranslator != nullptr ? fTranslator->fSigFigs : 8;
    if (fTranslator != nullptr) {
        fTranslator->RemoveListener(this);
        fTranslator->Delete();
    }
    fTranslator = translator;
    SetUpTranslator(sigFigs);
    TranslateSource();
    FillTable(true, false);
}

// ---- messages -----------------------------------------------------------------------------

void FTableViewer::ListenToMessage(MessageT inMessage, void* ioParam)
{
    switch (inMessage) {
        case msg_QYMLTaskDone:
            // Sent per finished statistic, so StatisticFinished refills at intervals only. The
            // all-done case below fills unconditionally, which brings in results skipped in
            // between.
            StatisticFinished();
            return;
        case msg_QYMLAllDone:
            FillTable(false, false);
            return;
        case msg_QYMLTaskError:
        case msg_TaskCancelled:
            // A viewer whose editor went waits only to be deleted: its
            // window may be gone already.
            if (!fDeletionQueued) ActivateTasks(false);
            return;
        case 'Strt':
            if (!fDeletionQueued) ActivateTasks(true);
            return;
        case kNodeDataInvalidatedMessage:
        case kGroupNodeRenamedMessage:
        case kKeywordChangedMessage:
            // Queued instead of done at once. A translator that is executing isn't asked to
            // translate again by this message; the refill then just shows its current text.
            ScheduleUpdate(fTranslator != nullptr && !fTranslator->IsExecuting());
            return;
        case msg_BroadcasterDied:
            BroadcasterDied(static_cast<LBroadcaster*>(ioParam));
            return;
        default:
            HandleControlMessage(inMessage, ioParam);
            return;
    }
}

void FTableViewer::BroadcasterDied(LBroadcaster* broadcaster)
{
    if (broadcaster == nullptr) return;
    if (broadcaster == fEditorBroadcaster) {
        // The editor goes: the table goes with it, later, and never touches
        // the editor again.
        fEditorBroadcaster = nullptr;
        fEditor = nullptr;
        if (fWindow != nullptr) {
            // The title bar holds its own copy of the editor pointer, which has to be cleared
            // along with the viewer's.
            if (auto* titles = dynamic_cast<FTableViewTitles*>(fWindow->FindPaneByID('TITL'))) titles->fEditor = nullptr;
            fWindow->Hide();
        }
        SetSuperCommander(nullptr);
        // A cancelled run drops the queued deletion with the other tasks;
        // the viewer must not hear that run's messages meanwhile.
        if (gTaskManager != nullptr) gTaskManager->RemoveListener(this);
        // Not deleted on the spot, because this runs inside a message call to the viewer itself.
        DeleteLater();
        return;
    }
    // Looked up by pointer value in the set made by ListenToCellPopulations; a broadcaster that
    // isn't in it needs no refill.
    auto node = fNodeBroadcasters.find(broadcaster);
    if (node == fNodeBroadcasters.end()) return;
    fNodeBroadcasters.erase(node);
    // Cells must not keep a population that is gone.
    for (SInt32 i = 0; i < fCellNodes.GetCount(); ++i)
        if (fCellNodes[i] != nullptr && static_cast<LBroadcaster*>(fCellNodes[i]) == broadcaster) fCellNodes[i] = nullptr;
    // No retranslation is asked for, though one already pending is still passed on by
    // ScheduleUpdate.
    ScheduleUpdate(false);
}

// Returns false in every case, so the window isn't removed by whoever asked. A close that goes
// ahead hides the window and queues the deletion, and the destructor deletes the window. A table
// already used closes without the question.
Boolean FTableViewer::AllowSubRemoval(LCommander* inSub)
{
    if (fWindow != nullptr && inSub == fWindow) {
        if (fTableUsed || ConfirmButtonNames(kTableCloseUnsavedConfirm, "Close", "Keep Open", 0)) {
            fWindow->Hide();
            DeleteLater();
        }
    }
    return false;
}

void FTableViewer::DeleteLater()
{
    // The flag lets just one deletion be queued, however often a close or the editor's end asks
    // for it. It also keeps ListenToMessage from pausing or resuming a viewer that is about to go.
    if (fDeletionQueued || gTaskManager == nullptr) return;
    fDeletionQueued = true;
    TaskInput input = MakeTableTaskInput(kTableDeleteTask, fViewerID, false);
    gTaskManager->AddTask(kTableDeleteTaskType, kTableDeletePriority, &TableTaskRunner(), input, nullptr, 0);
}

// The handle stays the viewer's: FillTable disposes and replaces it on each fill, so callers must
// not dispose it or keep it beyond the next one.
Handle FTableViewer::GetTextHandle()
{
    return fText;
}

// ---- tasks ------------------------------------------------------------------------------------

void FTableViewer::ScheduleUpdate(bool retranslate)
{
    // A queued refill that is superseded passes its retranslation on.
    fRetranslatePending = fRetranslatePending || retranslate;
    // The flag stays set until ExecuteTask clears it. A request with retranslation followed by one
    // without still puts 1 in the second task's last byte.
    TaskInput input = MakeTableTaskInput(kTableBuildTask, fViewerID, fRetranslatePending);
    NewTask(kTableBuildTaskType, kTableBuildPriority, &TableTaskRunner(), input, kThisScheduler, 1);
}

void FTableViewer::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    output.code = input.code;
    if (input.code != kTableBuildTask) {
        Notify(kTableUnknownTaskNote, "");
        return;
    }
    if (fWindow == nullptr) return;
    // Either the member or the task's fifth byte can call for retranslation. The size is checked
    // again because ViewerOf makes sure of four bytes only.
    bool retranslate = fRetranslatePending;
    if (input.data != nullptr && GetHandleSize(input.data) >= 5) retranslate = retranslate || (*input.data)[4] != 0;
    // Cleared before the work starts, so that a request arriving while it runs is kept for the
    // next refill.
    fRetranslatePending = false;
    if (retranslate) TranslateSource();
    FillTable(false, false);
}

SInt32 FTableViewer::SampleLoaded(TaskInput&)
{
    return kTaskNeedsNoEvents;
}

void FTableViewer::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples)
{
    samples.Clear();
}

// ---- sorting and cells ---------------------------------------------------------------------

SInt32 FTableViewer::GetSortIndex()
{
    return fSortIndex;
}

// Columns count from 1; FillTable skips the sort for an index of 0 or less or beyond the last
// column. The sort itself happens in the refill, and later refills use the same column and
// direction.
void FTableViewer::SortClick(SInt32 column, bool descending)
{
    fSortIndex = column;
    fSortDescending = descending;
    FillTable(false, false);
    if (fWindow != nullptr) fWindow->Refresh();
}

bool FTableViewer::GetCellRecord(STableCell cell, FTableViewCellData& out) const
{
    return fTable != nullptr && fTable->GetCellRecord(cell, out);
}

// Leaves out unchanged if the cell has no record, or one with a negative offset, as
// PutRowIntoTable writes for cells missing from a short line.
void FTableViewer::GetCellString(STableCell cell, SString& out)
{
    FTableViewCellData record;
    if (!GetCellRecord(cell, record) || record.textOffset < 0 || fText == nullptr) return;
    const SInt32 size = static_cast<SInt32>(GetHandleSize(fText));
    // Offset and length are held within the present size of fText: with size 100, a record of
    // offset 95 and length 10 yields 5 characters.
    const SInt32 start = std::min(record.textOffset, size);
    const SInt32 length = std::clamp(record.textLength, SInt32(0), size - start);
    out.Assign(*fText + start, length);
    // FillTable ends numeric cells with kSpacePad; the same Trim(2) it applies before padding is
    // applied here on the way out.
    if (out.IsNumericString(true)) out.Trim(2);
}

FWorkspace* FTableViewer::GetWorkspace()
{
    // Goes by the editor alone: a viewer built without one, or whose editor has gone, gives null
    // even if fWorkspace is set.
    return fEditor != nullptr ? fEditor->GetWorkspace() : nullptr;
}

// Takes a table row counted from 1 and gives a source row counted from 0, the heading line left
// out: in an unsorted table row 3 gives 2. The result is -1 for a row out of range or one whose
// source position couldn't be read after sorting.
SInt32 FTableViewer::GetSourcePosition(SInt32 row) const
{
    if (row < 1 || row > fRowSourcePositions.GetCount()) return -1;
    return fRowSourcePositions[row - 1];
}

FPopulationNode* FTableViewer::CellNode(SInt32 row, SInt32 column) const
{
    const SInt32 columns = static_cast<SInt32>(fTableColumns);
    if (row < 1 || row > static_cast<SInt32>(fTableRows) || column < 1 || column > columns) return nullptr;
    // Cells lie row by row without the heading line: with 4 columns, row 2 and column 3 give (2 -
    // 1) * 4 + 3 - 1 = 6.
    const SInt32 index = (row - 1) * columns + column - 1;
    return index < fCellNodes.GetCount() ? fCellNodes[index] : nullptr;
}

// ---- translation ----------------------------------------------------------------------------

void FTableViewer::TranslateSource()
{
    if (fTranslator == nullptr || fSource == nullptr) return;
    // Locked because source points into the block, and calls that allocate memory could otherwise
    // move it.
    HLock(fSource);
    const char* source = *fSource;
    SInt32 size = static_cast<SInt32>(GetHandleSize(fSource));
    // The text ends at the first zero byte, if there is one, even when the handle is longer.
    if (const void* nul = std::memchr(source, 0, static_cast<size_t>(size)))
        size = static_cast<SInt32>(static_cast<const char*>(nul) - source);

    char* broken = nullptr;
    LArray* pieces = nullptr;
    const SInt32 brokenLength = fTranslator->BreakText(source, size, broken, pieces);

    // Columns come from the tabs of the first line, rows from the returns less one for that
    // heading line. "Name<tab>X<return>A<tab>1<return>B<tab>2<return>" has 3 returns and 1 tab
    // there, so 2 rows and 2 columns. The count relies on the last line ending in a return too.
    SInt32 returns = 0, tabs = 0;
    bool firstLine = true;
    for (SInt32 i = 0; i < size; ++i) {
        if (source[i] == '\r') {
            ++returns;
            firstLine = false;
        } else if (source[i] == '\t' && firstLine) {
            ++tabs;
        }
    }
    fTableRows = returns > 0 ? static_cast<UInt32>(returns - 1) : 0;
    fTableColumns = static_cast<UInt32>(tabs + 1);
    fCellNodes.Clear();
    const SInt32 cells = static_cast<SInt32>(fTableRows * fTableColumns);
    for (SInt32 i = 0; i < cells; ++i) fCellNodes[i] = nullptr;

    if (pieces != nullptr && broken != nullptr && brokenLength > 0) {
        // Tracks the cell in which a piece lies by counting tabs and returns in the broken text,
        // to which piece.start refers. Row 0 is the heading line and columns count from 0, so
        // after one return and two tabs a piece is in row 1, column 2.
        SInt32 row = 0, column = 0, scanned = 0;
        const SInt32 count = static_cast<SInt32>(pieces->GetCount());
        // LArray counts its items from 1.
        for (SInt32 n = 1; n <= count; ++n) {
            QYMLPieceInfo piece;
            if (!pieces->FetchItemAt(n, &piece)) continue;
            FPopulationNode* population = nullptr;
            if (fEditor != nullptr) fEditor->FillTextPieceInfo(piece, broken, this, population);
            if (population != nullptr) {
                // The scan only moves forward, which relies on pieces coming in order of their
                // start. The clamp keeps it from running back or past the end of the text.
                const SInt32 to = std::clamp(piece.start, scanned, brokenLength);
                for (SInt32 i = scanned; i < to; ++i) {
                    if (broken[i] == '\t') ++column;
                    else if (broken[i] == '\r') {
                        ++row;
                        column = 0;
                    }
                }
                scanned = to;
                if (row >= 1 && row <= static_cast<SInt32>(fTableRows) && column < static_cast<SInt32>(fTableColumns))
                    fCellNodes[(row - 1) * static_cast<SInt32>(fTableColumns) + column] = population;
            }
            // The piece was filled in as a local copy, so it has to be put back into the list,
            // also when it has no population.
            pieces->SetItemAt(n, &piece, sizeof(QYMLPieceInfo));
        }
    }
    HUnlock(fSource);
    ListenToCellPopulations();
    // Queued last, once the pieces are complete and the viewer listens to the populations.
    fTranslator->ParseText(kQYMLQueueTasks, kTableStatisticPriority, nullptr);
}

void FTableViewer::ListenToCellPopulations()
{
    // The nodes this viewer hears (those the editor attached and the cells'
    // populations), so that their going is noticed.
    for (SInt32 i = 0; i < fCellNodes.GetCount(); ++i)
        if (FPopulationNode* population = fCellNodes[i]) population->AddListener(this);
    // Picked out by type now, while the nodes are whole: a broadcaster reports its death from its
    // base destructor, where a cast to FAnalysisNode no longer succeeds. BroadcasterDied therefore
    // needs just the stored pointers.
    fNodeBroadcasters.clear();
    for (LBroadcaster* b : mBroadcasters)
        if (dynamic_cast<FAnalysisNode*>(b) != nullptr) fNodeBroadcasters.insert(b);
}

// ---- filling -----------------------------------------------------------------------------------

void FTableViewer::FillTable(bool reset, bool keepWidths)
{
    if (fWindow == nullptr) return;
    UpdateMonitor();

    if (fText != nullptr) DisposeHandle(fText);
    fText = nullptr;
    if (fTranslator != nullptr) fTranslator->GetCurrentText(fText, kTablePendingText);
    // The steps below need a handle, so a missing translator or text is replaced by an empty one.
    if (fText == nullptr) fText = NewHandle(0);
    HLock(fText);

    if (reset && fTable != nullptr) ResetGrid(keepWidths);

    if (fTable != nullptr) {
        UInt32 rows = 0, cols = 0;
        fTable->GetTableSize(rows, cols);
        // Takes away what lies below the data: with 12 rows in the grid and 10 of data, 2 rows go,
        // starting at row 11.
        if (rows > fTableRows) fTable->RemoveRows(rows - fTableRows, fTableRows + 1);
        fTable->SetNDataRows(static_cast<SInt32>(fTableRows));
    }

    SStringTable table;
    TableParseRows(TableTextOfHandle(fText), table);

    // Formulas wait until no statistic is pending, as the cells they draw on may be unfinished
    // before that.
    if (fTranslator == nullptr || fTranslator->TaskCount() == 0) ComputeFormulas(table);

    // Row 0 holds the headings, so the last index is also the number of data rows. An empty table
    // gives -1 and the row loops below don't run.
    const SInt32 lastRow = table.GetNRows() - 1;
    fRowSourcePositions.Clear();
    if (fSortIndex > 0 && fSortIndex <= static_cast<SInt32>(fTableColumns) && lastRow >= 1) SortRows(table);
    else
        for (SInt32 r = 1; r <= lastRow; ++r) fRowSourcePositions[r - 1] = r - 1;

    if (reset && fTable != nullptr) {
        for (UInt32 c = 1; c <= fTableColumns; ++c) {
            const SString* label = table.GetCell(0, static_cast<SInt32>(c - 1));
            fTable->SetColumnLabel(static_cast<SInt32>(c), label != nullptr ? *label : SString());
        }
    }

    // The translator's text no longer matches once the table has been sorted or computed, so it is
    // dropped and the text is written again from the table.
    DisposeHandle(fText);
    fText = nullptr;
    SInt32 widest = 0;
    for (SInt32 r = 0; r <= lastRow; ++r) {
        SStringArray* row = table.GetRow(r);
        // The heading line counts towards the widest row, but is left out of the numeric padding
        // that follows.
        widest = std::max(widest, row != nullptr ? row->GetCount() : 0);
        if (r == 0 || row == nullptr) continue;
        for (SInt32 c = 0; c < row->GetCount(); ++c) {
            SString* cell = (*row)[c];
            if (!cell->IsNumericString(true)) continue;
            cell->Trim(2);
            cell->Append(kSpacePad);
        }
    }
    // Rows with fewer cells get the missing tabs, so each line has the same number of cells and
    // ends in a return.
    SString text;
    for (SInt32 r = 0; r <= lastRow; ++r) {
        for (SInt32 c = 0; c < widest; ++c) {
            if (c > 0) text.Append('\t');
            if (const SString* cell = table.GetCell(r, c)) text.Append(*cell);
        }
        text.Append('\r');
    }
    fText = TableHandleOfText(text);
    // Locked because data, and the pointer PutRowIntoTable writes through, must stay valid while
    // cell records are stored.
    HLock(fText);

    const char* data = *fText;
    const SInt32 size = text.Length();
    // Steps over the heading line and its return. PutRowIntoTable then moves position past each
    // line it reads, so the rows have to be taken in order.
    SInt32 position = 0;
    while (position < size && data[position] != '\r') ++position;
    ++position;
    for (SInt32 r = 1; r <= lastRow && position < size; ++r) PutRowIntoTable(r, data, position);

    AddSummaryStatRows();
    if (fTable != nullptr) fTable->Refresh();
}

void FTableViewer::ResetGrid(bool keepWidths)
{
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    // Read before the columns are removed, since their widths go with them.
    std::vector<UInt16> widths;
    if (keepWidths)
        for (UInt32 c = 1; c <= cols; ++c) widths.push_back(fTable->GetColWidth(c));

    fTable->SetController(this);
    if (fWindow != nullptr) fWindow->SetLatentSub(fTable);

    // The grid is emptied before its geometry, selector and storage are replaced, and rows and
    // columns go in after. The storage's item size must match the FTableViewCellData records
    // written later.
    fTable->RemoveRows(rows, 1);
    fTable->RemoveCols(cols, 1);
    fTable->SetTableGeometry(new LTableMultiGeometry(fTable, kTableDefaultColumnWidth, kTableDefaultRowHeight));
    fTable->SetTableSelector(new LTableMultiSelector(fTable));
    fTable->SetUseDragSelect(false);
    fTable->SetTableStorage(new LTableArrayStorage(fTable, sizeof(FTableViewCellData)));
    const FTableViewCellData empty;
    fTable->InsertRows(fTableRows, 0, &empty, sizeof(empty));
    fTable->InsertCols(fTableColumns, 0, &empty, sizeof(empty));

    if (keepWidths) {
        // Stops at the smaller count: 3 saved widths for 5 columns leave columns 4 and 5 at the
        // default of 60. A hidden column's 0 is carried over like other widths.
        for (UInt32 c = 1; c <= widths.size() && c <= fTableColumns; ++c) fTable->SetColWidth(widths[c - 1], c, c);
    } else {
        for (UInt32 c = 1; c <= fTableColumns; ++c) {
            // Column 1 gets 180 without being asked whether it is hidden; a later column gets 50,
            // or 0 if hidden.
            const SInt16 width = c == 1 ? kTableFirstColumnWidth
                                        : (fTable->IsHidden(static_cast<SInt32>(c)) ? 0 : kTableColumnWidth);
            fTable->SetColWidth(static_cast<UInt16>(width), c, c);
        }
    }
    // Comes after the widths are set, as the title bar's image size does, so both go by the final
    // columns.
    fTable->AdjustImageSize(false);
    if (FTableViewTitles* titles = fTable->GetTitleBar()) {
        titles->fActive = true;
        titles->SetImageSize();
    }
}

// Sorts by a column from 1 to fTableColumns, which FillTable has checked. Each data row carries
// its source index in a helper cell behind the last column; the sort moves it along with the row,
// and afterwards it is read back and cut off.
void FTableViewer::SortRows(SStringTable& table)
{
    const SInt32 lastRow = table.GetNRows() - 1;
    const SInt32 extra = static_cast<SInt32>(fTableColumns);
    for (SInt32 r = 1; r <= lastRow; ++r) {
        SStringArray* row = table[r];
        row->ExpandTo(extra + 1);
        (*row)[extra]->Assign(static_cast<SInt32>(r - 1));
    }
    table.SortPossibleNumeric(fSortIndex - 1, !fSortDescending, false, true);

    TSArray<FPopulationNode*> nodes;
    const SInt32 columns = static_cast<SInt32>(fTableColumns);
    for (SInt32 r = 1; r <= lastRow; ++r) {
        SStringArray* row = table[r];
        SInt32 p = -1;
        // With 3 columns the helper cell has index 3: a "4" there in row 1 stores 4 as the first
        // source position, then the items after index 2 are removed. An unreadable index stores
        // -1.
        if (row->GetCount() > extra) {
            SInt32 value = -1;
            if ((*row)[extra]->CopyTo(value) == 1) p = value;
            row->RemoveItemsAfter(extra - 1);
        }
        fRowSourcePositions[r - 1] = p;
        for (SInt32 c = 0; c < columns; ++c) {
            FPopulationNode* node = nullptr;
            if (p >= 0 && p * columns + c < fCellNodes.GetCount()) node = fCellNodes[p * columns + c];
            if (r - 1 < static_cast<SInt32>(fTableRows)) nodes[(r - 1) * columns + c] = node;
        }
    }
    fCellNodes.CopyFrom(nodes);
}

// Stores one line's cells, starting at position, and leaves position behind the line's return for
// the next call. The text passed in must be that of the locked fText, because numbers are
// rewritten through a second pointer to the same bytes.
void FTableViewer::PutRowIntoTable(SInt32 row, const char* text, SInt32& position)
{
    // The text is the viewer's own (fText): numbers are re-formatted in it.
    if (fText == nullptr || text == nullptr) return;
    const SInt32 size = static_cast<SInt32>(GetHandleSize(fText));
    char* writable = *fText;
    for (UInt32 c = 1; c <= fTableColumns; ++c) {
        const SInt32 start = position;
        while (position < size && text[position] != '\t' && text[position] != '\r') ++position;
        SInt32 length = position - start;
        const bool lineEnds = position >= size || text[position] == '\r';
        // Steps over the tab or return; lineEnds has already noted which of the two it was.
        if (position < size) ++position;

        // Column 1 has no value type or significant figures, so entry 0 serves column 2.
        if (c >= 2 && start < size) {
            const SInt32 type = fValueTypes[static_cast<SInt32>(c) - 2];
            if (type == kTableValueStatistic || type == kTableValueFormula) {
                SString cell(text + start, length);
                SString trimmed(cell);
                trimmed.Trim();
                // A blank cell stays blank: it is no number.
                if (trimmed.Length() > 0 && cell.IsNumericString(false)) {
                    float value = 0;
                    cell.CopyTo(value);
                    SString formatted;
                    formatted.Assign(value, fSigFigs[static_cast<SInt32>(c) - 2]);
                    // Written in place only if it fits, so the offsets of later cells hold. If
                    // "12.3456" becomes "12.3", four bytes are overwritten and the record's length
                    // drops from 7 to 4; a longer result leaves the cell as it was.
                    if (formatted.Length() <= length) {
                        std::memcpy(writable + start, formatted.Data(), static_cast<size_t>(formatted.Length()));
                        length = formatted.Length();
                    }
                }
            }
        }
        FTableViewCellData record;
        record.textOffset = start;
        record.textLength = length;
        record.numeric = 1;
        if (fTable != nullptr) fTable->SetCellRecord({static_cast<UInt32>(row), c}, record);
        if (lineEnds) {
            // A short line: the rest of its cells keep no text.
            for (UInt32 rest = c + 1; rest <= fTableColumns; ++rest) {
                FTableViewCellData none;
                // GetCellString takes a negative offset to mean a cell without text.
                none.textOffset = -1;
                none.numeric = 1;
                if (fTable != nullptr) fTable->SetCellRecord({static_cast<UInt32>(row), rest}, none);
            }
            return;
        }
    }
    // A line with more cells than columns: skip to its end.
    while (position < size && text[position - 1] != '\r') ++position;
}

// ---- progress, pausing ----------------------------------------------------------------------------

void FTableViewer::StatisticFinished()
{
    if (fTranslator == nullptr) return;
    const SInt32 pending = fTranslator->TaskCount();
    const SInt32 m = std::max<SInt32>(fMaxPending, 1);
    // Turns the pending count into twentieths done. With a maximum of 200, 192 pending is 4
    // percent and step 0, 191 is 5 percent and step 1, so the table is refilled about every 5
    // percent. The maximum is taken as at least 1 to avoid dividing by zero, and the product is 64
    // bits wide so that it can't overflow.
    auto step = [m](SInt32 x) { return (100 - static_cast<SInt32>((static_cast<SInt64>(x) * 100) / m)) / 5; };
    if (step(pending) > step(fLastRefillCount)) {
        fLastRefillCount = pending;
        FillTable(false, false);
    }
}

void FTableViewer::UpdateMonitor()
{
    const SInt32 pending = fTranslator != nullptr ? fTranslator->TaskCount() : 0;
    if (pending > 0) {
        // The largest count seen in this run is the measure for the bar and for the refill steps.
        // It is set back to 0 when nothing is pending, so the next run starts afresh.
        fMaxPending = std::max(fMaxPending, pending);
        MonitorVisible(true, pending);
        ActionsVisible(false);
    } else if (fMonitorVisible) {
        MonitorVisible(false, 0);
        ActionsVisible(true);
        fMaxPending = 0;
    }
}

void FTableViewer::MonitorVisible(bool show, SInt32 pending)
{
    if (fWindow == nullptr) return;
    LPane* message = FindRequiredPane<LPane>(fWindow, 'Tsks', "msg");
    LPane* count = FindRequiredPane<LPane>(fWindow, 'Itm#', "tsk");
    auto* bar = FindRequiredPane<LProgressBar>(fWindow, 'PBar', "bar");
    LPane* panes[3] = {message, count, bar};
    if (!show) {
        if (fMonitorVisible) {
            for (LPane* p : panes)
                if (p != nullptr) p->Hide();
            fMonitorVisible = false;
        }
    } else if (!fMonitorVisible && !fTasksPaused) {
        for (LPane* p : panes)
            if (p != nullptr) {
                p->Show();
                p->Enable();
            }
        fMonitorVisible = true;
    }
    if (!fMonitorVisible) return;
    const SInt32 most = std::max<SInt32>(fMaxPending, 1);
    if (bar != nullptr) {
        bar->SetMinValue(0);
        bar->SetMaxValue(1000);
        // The bar runs from 0 to 1000: with a maximum of 200 and 50 pending it stands at 150 *
        // 1000 / 200 = 750.
        bar->SetValue(static_cast<SInt32>((static_cast<SInt64>(fMaxPending - pending) * 1000) / most));
    }
    if (count != nullptr) count->SetDescriptor(PendingCountText(pending).PStr());
}

SString FTableViewer::PendingCountText(SInt32 pending)
{
    SString text;
    if (pending > 9999) {
        // Whole thousands, the rest dropped: 9999 is written out, 10000 gives "10K" and 12999
        // gives "12K".
        text.Assign(pending / 1000);
        text.Append("K");
    } else {
        text.Assign(pending);
    }
    return text;
}

void FTableViewer::ActivateTasks(bool start)
{
    if (fWindow == nullptr) return;
    // Set before the fill below, which reaches MonitorVisible, where a pause would keep the
    // monitor from showing.
    fTasksPaused = !start;
    LPane* startButton = FindRequiredPane<LPane>(fWindow, 'Strt', "start");
    if (start) {
        if (startButton != nullptr) {
            startButton->Hide();
            startButton->Disable();
        }
        // Resuming translates the source again, which queues its statistics anew; the grid and its
        // widths stay as they are.
        TranslateSource();
        // The start button is offered only if statistics are still pending.
        FillTable(false, false);
    } else if (fTranslator != nullptr && fTranslator->TaskCount() > 0) {
        MonitorVisible(false, 0);
        ActionsVisible(false);
        if (startButton != nullptr) {
            startButton->Show();
            startButton->Enable();
        }
    }
}
