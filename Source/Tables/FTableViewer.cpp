/*
 * The window object behind a table, made either from an editor's table definition or from a text
 * with a workspace. Both constructors only record what they are given; no table is filled during
 * construction. The lookups report absence through null, false or -1, which callers have to test.
 */
#include "Source/Tables/FTableViewer.h"

// Keeps the editor, source text, names and summary. The unnamed parameters, among them the column
// formats, are not stored.
FTableViewer::FTableViewer(char** text, TSArray<FTableColumnFormatSet>&, TSArray<bool>&, FTableEditor* editor,
                           SString& name, SString& groupName, SStringTable&, TSArray<bool>&, TSArray<long>&,
                           SString summary, TSArray<long>&)
    : fEditor(editor), fGroupName(groupName), fSource(text), fTableName(name), fSummaryXML(summary)
{
}

// This way in has no editor, group name or summary to record, and takes the workspace directly
// instead.
FTableViewer::FTableViewer(char** text, SString& name, FWorkspace* workspace)
    : fSource(text), fTableName(name), fWorkspace(workspace)
{
}

FTableViewer::~FTableViewer() = default;

FTableViewer* FTableViewer::FindByID(UInt32) { return nullptr; }
void FTableViewer::ListenToMessage(MessageT, void*) {}
// False refuses the removal of any subcommander, whichever one asks.
Boolean FTableViewer::AllowSubRemoval(LCommander*) { return false; }
// Hands out the handle itself, not a copy, so changes made through it reach the viewer's own text.
Handle FTableViewer::GetTextHandle() { return fText; }
void FTableViewer::ExecuteTask(TaskInput&, TaskOutput&) {}
SInt32 FTableViewer::SampleLoaded(TaskInput&) { return kTaskNeedsNoEvents; }
void FTableViewer::ExecutorSamples(TaskInput&, TSArray<FSample*>&) {}
SInt32 FTableViewer::GetSortIndex() { return fSortIndex; }
void FTableViewer::SortClick(SInt32, bool) {}
void FTableViewer::GetCellString(STableCell, SString&) {}
FWorkspace* FTableViewer::GetWorkspace() { return nullptr; }
void FTableViewer::ScheduleUpdate(bool) {}
void FTableViewer::TranslateSource() {}
void FTableViewer::FillTable(bool, bool) {}
void FTableViewer::UpdateMonitor() {}
void FTableViewer::ActivateTasks(bool) {}
void FTableViewer::MonitorVisible(bool, SInt32) {}
void FTableViewer::PutRowIntoTable(SInt32, const char*, SInt32&) {}
// -1 stands for no position and must not be used as an offset.
SInt32 FTableViewer::GetSourcePosition(SInt32) const { return -1; }
void FTableViewer::DeleteLater() {}
void FTableViewer::StatisticFinished() {}
bool FTableViewer::GetCellRecord(STableCell, FTableViewCellData&) const { return false; }
void FTableViewer::Construct(FWorkspace*, SString&, bool) {}
