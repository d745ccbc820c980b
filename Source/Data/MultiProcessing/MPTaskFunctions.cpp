/*
 * Two worker functions for the pool, one sorting a stretch of floats and one matching table rows
 * to samples, and a third that does nothing. Each casts the untyped record to its own struct,
 * refuses one it cannot use, and reports through progress and its return value.
 */
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"

#include "SClass/ListsAndIterators/TSArray.h"

#include <cstring>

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
    // A side of one element is already in order and is skipped; both sides are sorted on this
    // worker, one after the other.
    if (i < qs->last)
        qs->array->QuickSort(i, qs->last, ascending);
    if (qs->first < j)
        qs->array->QuickSort(qs->first, j, ascending);
    progress = 1.0f;
    return true;
}

bool MP_ComputeBuildTable(void* record, MPProgress& progress, SInt32)
{
    auto* r = static_cast<MP_BuildTable*>(record);
    if (r == nullptr) return false;
    if (r->rowValues == nullptr || r->rowStarts == nullptr || r->out == nullptr || r->firstRow < 0 ||
        (r->planCount > 0 && (r->planStarts == nullptr || r->memberStarts == nullptr ||
                              r->memberHasValue == nullptr || r->memberValues == nullptr))) {
        r->result = 1;
        return false;
    }
    const SInt32 span = r->endRow - r->firstRow;
    for (SInt32 row = r->firstRow; row < r->endRow; ++row) {
        // A stop is noticed between rows: result becomes 2, and the rows matched so far stay in
        // out.
        if (MPStopRequested()) {
            r->result = 2;
            return false;
        }
        progress = span > 0 ? static_cast<float>(row - r->firstRow) / static_cast<float>(span) : 1.0f;
        const char* value = r->rowValues + r->rowStarts[row];
        const SInt32 length = r->rowStarts[row + 1] - r->rowStarts[row];
        for (SInt32 p = 0; p < r->planCount; ++p) {
            SInt32 found = -1;
            // The loop ends at the first match, so the order of the candidates decides between
            // members with equal values.
            for (SInt32 c = r->planStarts[p]; c < r->planStarts[p + 1] && found < 0; ++c) {
                const SInt32 m = r->candidates[c];
                if (r->memberHasValue[m] == 0) continue;
                const SInt32 start = r->memberStarts[m];
                // Lengths are compared first, so "A1" never matches "A10"; two empty values match
                // without a memcmp.
                if (r->memberStarts[m + 1] - start == length &&
                    (length == 0 || std::memcmp(r->memberValues + start, value, size_t(length)) == 0))
                    found = m;
            }
            r->out[size_t(row) * size_t(r->planCount) + size_t(p)] = found;
        }
    }
    progress = 1.0f;
    r->result = 0;
    return true;
}
