/*
 * Sorts by splitting ranges until each can be finished here or handed to a worker. SMPQuickSort
 * and SortPart call each other: one partitions, the other decides where each part goes. SortAll
 * sets the counts first and waits last, because posted ranges may still be changing when
 * SMPQuickSort returns.
 */
#include "Source/Data/TSNE/SMPSortableSNEArray.h"

SMPSortableSNEArray::~SMPSortableSNEArray() { WaitForWorkers(); }

void SMPSortableSNEArray::WaitForWorkers()
{
    if (fPostedTo && fTaskList.GetCount() > 0)
        fPostedTo->WaitForTasks(fTaskList, -1);
}

void SMPSortableSNEArray::SMPQuickSort(SInt32 first, SInt32 last, bool ascending)
{
    if (first < 0 || last >= GetCount() || first >= last)
        return;
    SInt32 i, j;
    PartitionRange(GetData(), first, last, ascending, i, j);
    if (i < last)
        SortPart(i, last, ascending);
    if (first < j)
        SortPart(first, j, ascending);
}

void SMPSortableSNEArray::SortPart(SInt32 first, SInt32 last, bool ascending)
{
    const SInt32 span = last - first;
    if (span <= kSerialSpan) {
        SInt32 i, j;
        PartitionRange(GetData(), first, last, ascending, i, j);
        QuickSort(i, last, ascending);
        QuickSort(first, j, ascending);
        return;
    }
    MPTaskController* pool = gMPTaskController;
    // The task count is tested before it divides. With 1,000,000 items and 4 tasks the share is
    // 250,000: a span of 200,000 is posted if a worker is free, one of 300,000 is split again.
    if (pool && fAvailableTasks >= 1 && span < fSortCount / fAvailableTasks &&
        pool->GetAvailableTaskCount() >= 1) {
        fWorkRecords.push_back(MP_QSDouble{first, last, UInt8(ascending ? 1 : 0), this});
        fPostedTo = pool;
        pool->DoTask({kMP_QuickSortDouble, &fWorkRecords.back(), nullptr}, fTaskList, false, true);
        return;
    }
    SMPQuickSort(first, last, ascending);
}

void SMPSortableSNEArray::SortAll(bool ascending)
{
    fSortCount = GetCount();
    fAvailableTasks = gMPTaskController ? gMPTaskController->GetAvailableTaskCount() : 0;
    SMPQuickSort(0, GetCount() - 1, ascending);
    WaitForWorkers();
}
