// A statistic table whose rows are analysis nodes and whose columns are
// QYML commands applied to them.
#include "Source/Documents/LayoutEditor/StatTables/FQYMLTable.h"

#include "Platform/Framework/LBroadcaster.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

#include <algorithm>
#include <memory>

// Both lists hold pointers, but with different ownership: the column infos belong to the table,
// the nodes do not.
FStatTableByNode::FStatTableByNode(GenericPreferences* prefs, FWorkspace* workspace)
    : FQYMLTable(prefs, workspace), fNodes(sizeof(FAnalysisNode*)), fColumnInfos(sizeof(StatColumnInfo*))
{
}

FStatTableByNode::FStatTableByNode(GenericPreferences* prefs, const FStatTableByNode& other)
    : FQYMLTable(prefs, other), fNodes(sizeof(FAnalysisNode*)), fColumnInfos(sizeof(StatColumnInfo*))
{
    // The copy shares the row nodes, so it hears their end as well.
    for (SInt32 r = 0, n = other.CountRows(); r < n; ++r) {
        FAnalysisNode* node = other.NodeAt(r);
        ListenToNode(node);
        fNodes.AddItem(&node);
    }
    for (SInt32 c = 0, n = other.CountColumns(); c < n; ++c) {
        // Column infos are cloned, since both tables delete theirs; the clone is released once the
        // list holds it.
        auto copy = std::make_unique<StatColumnInfo>(*other.ColumnAt(c));
        StatColumnInfo* p = copy.get();
        fColumnInfos.AddItem(&p);
        copy.release();
    }
}

// Deletes the column infos alone. The nodes are merely referred to.
FStatTableByNode::~FStatTableByNode()
{
    for (SInt32 c = 0, n = CountColumns(); c < n; ++c) delete ColumnAt(c);
}

// Gives null for a row outside the table and also for a row whose node has died, so callers have
// to test the result even for a valid row.
FAnalysisNode* FStatTableByNode::NodeAt(SInt32 row) const
{
    FAnalysisNode* node = nullptr;
    if (row >= 0 && row < CountRows()) fNodes.FetchItemAt(static_cast<ArrayIndexT>(row + 1), &node);
    return node;
}

StatColumnInfo* FStatTableByNode::ColumnAt(SInt32 column) const
{
    StatColumnInfo* info = nullptr;
    if (column >= 0 && column < CountColumns())
        fColumnInfos.FetchItemAt(static_cast<ArrayIndexT>(column + 1), &info);
    return info;
}

// Registers once per node, however many rows show it; a null node is ignored.
void FStatTableByNode::ListenToNode(FAnalysisNode* node)
{
    if (node != nullptr && !HasBroadcaster(node)) node->AddListener(this);
}

// Call this after the row has left fNodes. The search through the remaining rows keeps the
// registration while another row still shows the node, and the row being deleted would otherwise
// count as such.
void FStatTableByNode::StopListeningToNode(FAnalysisNode* node)
{
    if (node == nullptr || !HasBroadcaster(node)) return;
    for (SInt32 r = 0, n = CountRows(); r < n; ++r)
        if (NodeAt(r) == node) return;
    node->RemoveListener(this);
}

// ---- cell accessors --------------------------------------------------------------------------

void FStatTableByNode::GetTableSize(SInt32& rows, SInt32& columns)
{
    rows = CountRows();
    columns = CountColumns();
}

// The column supplies the command and the row supplies the sample and population path it is
// applied to. A row without a live node, or a node without a sample, gives false and empty text.
bool FStatTableByNode::GetCellQYML(SInt32 row, SInt32 column, SString& text)
{
    text.Clear();
    const StatColumnInfo* info = ColumnAt(column);
    FAnalysisNode* node = NodeAt(row);
    if (info == nullptr || node == nullptr) return false;
    FSample* sample = node->ParentSample();
    if (sample == nullptr) return false;
    SString path;
    node->PopulationPath(path);
    return CellQYML(info->type, sample->GetSampleID(), path, info->text, text);
}

void FStatTableByNode::GetCellSampleID(SInt32 row, SInt32, SampleIDT& id)
{
    FAnalysisNode* node = NodeAt(row);
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    // Without a node or sample the caller's id is left as it was.
    if (sample != nullptr) id = sample->GetSampleID();
}

void FStatTableByNode::GetCellPath(SInt32 row, SInt32, SString& path)
{
    path.Clear();
    if (FAnalysisNode* node = NodeAt(row)) node->PopulationPath(path);
}

QYMLPieceType FStatTableByNode::GetCellQYMLType(SInt32, SInt32 column)
{
    const StatColumnInfo* info = ColumnAt(column);
    return info != nullptr ? info->type : kQYMLTextPiece;
}

void FStatTableByNode::StreamTo(LStream&) {}

void FStatTableByNode::StreamFrom(LStream&) {}

void FStatTableByNode::GetQYMLCommand(SInt32 column, SString& text)
{
    text.Clear();
    if (const StatColumnInfo* info = ColumnAt(column)) text.Assign(info->text);
}

void FStatTableByNode::GetContents(SInt32 column, QYMLPieceType& type, SString& text)
{
    text.Clear();
    // For a missing column the text ends up empty and type keeps the caller's value.
    if (const StatColumnInfo* info = ColumnAt(column)) {
        type = info->type;
        text.Assign(info->text);
    }
}

// ---- rows ------------------------------------------------------------------------------------

void FStatTableByNode::AddNodeAt(SInt32 row, FAnalysisNode* node)
{
    // Out-of-range rows are pulled to the nearest end: with 3 rows, 10 becomes 3 and appends,
    // while -1 becomes 0.
    row = std::clamp<SInt32>(row, 0, CountRows());
    // Appending at the end shifts no existing row, so the change of shape is announced only for an
    // insertion before one.
    if (row < CountRows()) ShapeChanged();
    ListenToNode(node);
    fNodes.InsertItemsAt(1, static_cast<ArrayIndexT>(row + 1), &node);
    if (SStringTable* cache = GetCacheTable()) cache->InsertRow(static_cast<UInt32>(row));
    // The other rows keep their values, which moved along with the cache rows, so just the new row
    // is computed.
    ComputeStatValuesForRow(row);
}

void FStatTableByNode::DeleteRow(SInt32 row)
{
    if (row < 0 || row >= CountRows()) return;
    ShapeChanged();
    FAnalysisNode* node = NodeAt(row);
    fNodes.RemoveItemsAt(1, static_cast<ArrayIndexT>(row + 1));
    // Follows the removal from fNodes, as StopListeningToNode looks for further rows with the same
    // node.
    StopListeningToNode(node);
    if (SStringTable* cache = GetCacheTable()) cache->DeleteRow(static_cast<UInt32>(row));
    RefreshTable();
}

void FStatTableByNode::MoveRow(SInt32 from, SInt32 to)
{
    const SInt32 rows = CountRows();
    if (from < 0 || from >= rows || to < 0 || to >= rows) return;
    if (from != to) ShapeChanged();
    fNodes.MoveItem(from + 1, to + 1);
    if (SStringTable* cache = GetCacheTable()) {
        // A cache with fewer rows than the table is grown first, so that both places of the move
        // exist.
        if (cache->GetNRows() < rows) cache->ExpandTo(rows);
        cache->MoveRow(from, to);
    }
    RefreshTable();
}

void FStatTableByNode::DeleteRows()
{
    // From the last row down, so that a deletion leaves the remaining indices valid. Going through
    // DeleteRow also ends the listening and trims the cache.
    for (SInt32 r = CountRows() - 1; r >= 0; --r) DeleteRow(r);
}

void FStatTableByNode::ListenToMessage(MessageT message, void* parameter)
{
    // Only the death of a broadcaster is handled here; other messages go to the base class.
    if (message != msg_BroadcasterDied) {
        FQYMLTable::ListenToMessage(message, parameter);
        return;
    }
    auto* dying = static_cast<LBroadcaster*>(parameter);
    SStringTable* cache = GetCacheTable();
    for (SInt32 r = 0, n = CountRows(); r < n; ++r) {
        FAnalysisNode* node = NodeAt(r);
        // Compared as LBroadcaster pointers, because the message parameter carries the address of
        // that base. The loop does not stop at a hit, since the same node may stand in several
        // rows.
        if (node == nullptr || static_cast<LBroadcaster*>(node) != dying) continue;
        FAnalysisNode* none = nullptr;
        // The row stays with a null node instead of being removed, so row numbers still agree with
        // the cache. Its cached texts are blanked below, as nothing can compute them again.
        fNodes.SetItemAt(static_cast<ArrayIndexT>(r + 1), &none);
        if (SStringArray* strings = cache != nullptr ? cache->GetRow(r) : nullptr)
            for (SInt32 c = 0, m = strings->GetCount(); c < m; ++c) (*strings)[c]->Clear();
    }
}

// ---- columns ---------------------------------------------------------------------------------

void FStatTableByNode::AddQYMLAt(SInt32 column, QYMLPieceType type, const SString& text)
{
    // Clamped like the row in AddNodeAt: a column past the end is appended, a negative one goes to
    // the front.
    column = std::clamp<SInt32>(column, 0, CountColumns());
    if (column < CountColumns()) ShapeChanged();
    auto info = std::make_unique<StatColumnInfo>();
    info->type = type;
    info->text.Assign(text);
    StatColumnInfo* p = info.release();
    fColumnInfos.InsertItemsAt(1, static_cast<ArrayIndexT>(column + 1), &p);
    if (SStringTable* cache = GetCacheTable()) cache->InsertColumn(column);
    // Existing columns keep their cached texts, so just the new column is computed.
    ComputeStatValuesForCol(column);
}

void FStatTableByNode::DeleteColumn(SInt32 column)
{
    // ColumnAt also does the range check: an invalid column gives null and nothing is changed.
    StatColumnInfo* info = ColumnAt(column);
    if (info == nullptr) return;
    ShapeChanged();
    fColumnInfos.RemoveItemsAt(1, static_cast<ArrayIndexT>(column + 1));
    delete info;
    if (SStringTable* cache = GetCacheTable()) cache->DeleteColumn(column);
    RefreshTable();
}

void FStatTableByNode::MoveColumn(SInt32 from, SInt32 to)
{
    const SInt32 columns = CountColumns();
    if (from < 0 || from >= columns || to < 0 || to >= columns) return;
    if (from != to) ShapeChanged();
    fColumnInfos.MoveItem(from + 1, to + 1);
    if (SStringTable* cache = GetCacheTable()) {
        // The cache is widened through its row 0, so it needs at least one row before this can be
        // done.
        if (cache->GetNRows() > 0 && cache->GetNCols() < columns) cache->GetRow(0)->ExpandTo(columns);
        cache->MoveColumn(from, to);
    }
    RefreshTable();
}

void FStatTableByNode::DeleteColumns()
{
    for (SInt32 c = CountColumns() - 1; c >= 0; --c) DeleteColumn(c);
}
