/*
 * Sorts a range of floats on a pool worker: one partition step, then a QuickSort of each side,
 * with progress set to half in between. A record with a missing array or bad range is refused
 * before anything moves.
 */
#include "Source/MultiProcessing/MPTaskFunctions.h"

#include "SClass/ListsAndIterators/TSArray.h"

bool MP_TaskManagerTask(void*, MPProgress&, SInt32) { return false; }

bool MP_QuickSortDouble(void* record, MPProgress& progress, SInt32)
{
    auto* qs = static_cast<MP_QSDouble*>(record);
    // The items are reached directly: indexing a TSArray may grow it, and a
    // worker never allocates.
    if (!qs || !qs->array || qs->first < 0 || qs->last >= qs->array->GetCount() ||
        qs->first > qs->last)
        return false;
    float* a = qs->array->GetData();
    const bool ascending = qs->ascending != 0;
    SInt32 i, j;
    TSortableSArray<float>::PartitionRange(a, qs->first, qs->last, ascending, i, j);
    progress = 0.5f;
    // A side of fewer than two elements is skipped: with first 0 and j 0 the left side needs no
    // sort.
    if (i < qs->last)
        qs->array->QuickSort(i, qs->last, ascending);
    if (qs->first < j)
        qs->array->QuickSort(qs->first, j, ascending);
    progress = 1.0f;
    return true;
}
