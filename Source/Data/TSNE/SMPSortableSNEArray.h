#pragma once
// A float array sorted in place with the help of the worker pool: the
// calling thread partitions, and pieces no larger than an even share of the
// array per available worker go to worker function 20.
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"

#include <deque>

class SMPSortableSNEArray : public TSortableSArray<float> {
public:
    // Parts of at most this span (last - first) stay on the calling thread.
    static constexpr SInt32 kSerialSpan = 50000;

    SMPSortableSNEArray() = default;
    // Waits for any range still on a worker before the records and values go.
    ~SMPSortableSNEArray() override;
    SMPSortableSNEArray(const SMPSortableSNEArray&) = delete;
    SMPSortableSNEArray& operator=(const SMPSortableSNEArray&) = delete;

    // Sorts items first..last (inclusive). Set the sort count and the
    // available tasks first; afterwards wait on GetTaskList() with
    // gMPTaskController->WaitForTasks(list, -1) before reading the values.
    void SMPQuickSort(SInt32 first, SInt32 last, bool ascending);

    // Sets both counts for a sort of the whole array and sorts it, waiting
    // for the workers; the usual way to call it.
    void SortAll(bool ascending);

    SInt32 fAvailableTasks = 0;
    SInt32 fSortCount = 0;

    MPTaskList& GetTaskList() { return fTaskList; }
    // Ranges handed to workers by the sorts so far.
    SInt32 GetPostedCount() const { return static_cast<SInt32>(fWorkRecords.size()); }

private:
    void SortPart(SInt32 first, SInt32 last, bool ascending);
    void WaitForWorkers();

    MPTaskList fTaskList;
    // A deque: appending never moves the records workers are reading.
    std::deque<MP_QSDouble> fWorkRecords;
    MPTaskController* fPostedTo = nullptr;
};
