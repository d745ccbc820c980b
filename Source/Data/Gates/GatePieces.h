#pragma once
// Posting the pieces of one gate computation to the worker pool and waiting
// for them, on every path: no worker may still write through a record when
// the caller's records go away.
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"

#include <vector>

class StGatePieces {
public:
    StGatePieces() = default;
    ~StGatePieces()
    {
        if (gMPTaskController && fList.GetCount() > 0)
            gMPTaskController->WaitForTasks(fList, -1);
    }
    StGatePieces(const StGatePieces&) = delete;
    StGatePieces& operator=(const StGatePieces&) = delete;

    // Runs the record's function here when runHere or without a pool.
    void Post(UInt32 function, void* record, bool runHere)
    {
        if (!gMPTaskController) {
            MPProgress progress;
            MPDoFunctionCall(function, record, progress, -1);
            return;
        }
        MPTaskData item;
        item.function = function;
        item.record = record;
        gMPTaskController->DoTask(item, fList, runHere, true);
    }
    void Wait()
    {
        if (gMPTaskController)
            gMPTaskController->WaitForTasks(fList, -1);
    }
    // True when the person cancelled (the pieces have ended or been waited
    // for).
    bool Monitor(SAnimationCursor& cursor, bool cancellable, float start)
    {
        if (!gMPTaskController)
            return false;
        return gMPTaskController->Monitor(cursor, fList, cancellable, start);
    }

private:
    MPTaskList fList;
};

template <class Record>
void RunGatePieces(UInt32 function, std::vector<Record>& records, bool runHere)
{
    StGatePieces pieces;
    for (Record& r : records)
        pieces.Post(function, &r, runHere);
    pieces.Wait();
}
