#pragma once
// Worker functions that belong to the pool itself. The others are
// registered by their own subsystems (MPRegisterWorkerFunction).
#include "Source/Data/MultiProcessing/MPTaskController.h"

template <class T> class TSortableSArray;

// Work record of MP_QuickSortDouble: sorts elements first..last inclusive.
struct MP_QSDouble {
    SInt32 first = 0;
    SInt32 last = 0;
    UInt8 ascending = 1;
    TSortableSArray<float>* array = nullptr;
};

// Does nothing; answers false.
bool MP_TaskManagerTask(void* record, MPProgress& progress, SInt32 workerNumber);
// One partition pass, then the array's own quicksort of both sides.
bool MP_QuickSortDouble(void* record, MPProgress& progress, SInt32 workerNumber);

// Worker function 1: compensates events fFirstEvent .. fLastEvent of the
// record (an MP_CompData prepared by FSample::PreCompensate): mode 1 solves
// through the LU factors, mode 2 through the QRSolver in slot iThread. Stops
// early when the pool asks it to; answers true. Made in
// Source/Data/Sample/CompensationWorker.cpp.
bool MP_Compensate(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_CompensateLU(struct MP_CompData& record, MPProgress& progress);
bool MP_CompensateQR(struct MP_CompData& record, MPProgress& progress);
// The conversions of the record's outputs into channels (bucket tables and
// fits of their scales), made once on the calling thread for every piece
// of a run instead of by each piece; a piece whose output has changed scale
// since makes its own. Made again after the outputs are rescaled; released
// with the record's other structures.
void MakeCompOutputPlans(struct MP_CompData& record);
void ReleaseCompOutputPlans(struct MP_CompData& record);
// The scales of the record's inputs and outputs read once on the calling
// thread, for pieces that run while it changes parameters and shared
// tables (a read ahead); released with the record's other structures.
void TakeCompScales(struct MP_CompData& record);
void ReleaseCompScales(struct MP_CompData& record);

// Work record of MP_ComputeBuildTable: finds, for rows firstRow .. endRow - 1
// of a table and for each column plan, the first candidate sample whose
// iteration keyword value equals the row's value. Everything is flat and
// belongs to the caller; the worker only writes its rows of out.
struct MP_BuildTable {
    SInt32 firstRow = 0;
    SInt32 endRow = 0;                 // exclusive
    const char* rowValues = nullptr;   // the rows' values, back to back
    const SInt32* rowStarts = nullptr; // row r: rowStarts[r] .. rowStarts[r + 1]
    SInt32 planCount = 0;
    const SInt32* planStarts = nullptr;   // plan p: candidates planStarts[p] .. planStarts[p + 1]
    const SInt32* candidates = nullptr;   // member numbers, in the group's order
    const char* memberValues = nullptr;   // each member's keyword value, back to back
    const SInt32* memberStarts = nullptr; // member m: memberStarts[m] .. memberStarts[m + 1]
    const UInt8* memberHasValue = nullptr; // 0: the member lacks the keyword
    SInt32* out = nullptr;             // row r, plan p at r * planCount + p: member number, -1 none
    SInt32 result = -1;                // 0 once done; 1 for an unusable record
};

// Worker function 12: matches the record's rows; answers true when done.
bool MP_ComputeBuildTable(void* record, MPProgress& progress, SInt32 workerNumber);

// Worker functions of the t-SNE engine (records in Source/Data/TSNE/TSNE.h): 18,
// attractive forces; 19, repulsive forces and normaliser sums; 21, nearest
// neighbours and kernels of the set-up; 22, pieces of the quadtree (record
// in Source/Data/TSNE/SPTree.h). Each takes blocks of points or pieces from its
// record's shared counter until none is left.
bool MP_tSNE_ComputeEdgeForces(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_tSNE_ComputeNonEdgeForces(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_tSNE_ComputeAffinities(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_tSNE_BuildTree(void* record, MPProgress& progress, SInt32 workerNumber);
