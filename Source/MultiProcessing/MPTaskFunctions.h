#pragma once
// Worker functions that belong to the pool itself. The others are
// registered by their own subsystems (MPRegisterWorkerFunction).
#include "Source/MultiProcessing/MPTaskController.h"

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
// early when the pool asks it to; answers true.
bool MP_Compensate(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_CompensateLU(struct MP_CompData& record, MPProgress& progress);
bool MP_CompensateQR(struct MP_CompData& record, MPProgress& progress);

class FTableEditor;
class SString;
class SStringArray;
class SStringTable;
class SXMLElement;

// Work record of MP_ComputeBuildTable: text rows firstRow .. endRow - 1 of a
// table, one per row name, appended to text. Every pointer is the caller's.
struct MP_BuildTable {
    SInt32 firstRow = 0;
    SInt32 endRow = 0;   // exclusive
    SString* text = nullptr;
    SStringArray* rowNames = nullptr;
    FTableEditor* editor = nullptr;
    SStringTable* formulas = nullptr;   // the formula columns, listed by row 0
    SXMLElement** columns = nullptr;
    SInt32 columnCount = 0;
    SString* group = nullptr;
    SString* discriminator = nullptr;
    SString* iterator = nullptr;
};

// Worker function 12: appends the rows of the record; answers false (also
// when a row could not be made).
bool MP_ComputeBuildTable(void* record, MPProgress& progress, SInt32 workerNumber);

// Worker functions of the t-SNE engine (records in Source/TSNE/TSNE.h): 18,
// attractive forces; 19, repulsive forces and normaliser sums; 21, nearest
// neighbours and kernels of the set-up; 22, pieces of the quadtree (record
// in Source/TSNE/SPTree.h). Each takes blocks of points or pieces from its
// record's shared counter until none is left.
bool MP_tSNE_ComputeEdgeForces(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_tSNE_ComputeNonEdgeForces(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_tSNE_ComputeAffinities(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_tSNE_BuildTree(void* record, MPProgress& progress, SInt32 workerNumber);
