// Compensated values of a sample's events: the preparation shared by the
// sample and the data-file reader, and the run of worker function 1 over
// pieces of the events on the pool.
#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Platforms/Compensation/QRSolver.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Thrown at the end of CalcCompensation when Monitor reports a cancelled run, after the partly
// written outputs have been destroyed.
constexpr ExceptionCode kCompCancelledErr = 12033;
constexpr SInt16 kCompNoMatchNotification = 1;

// The first line of a matrix text: the matrix's name.
SString CompMatrixName(const SString& text)
{
    // The scan stops at the first '\r' or '\n', so either line-ending style works. A text without
    // a line break is taken whole, and an empty text gives an empty name.
    const char* d = text.Data();
    SInt32 n = 0;
    while (n < text.Length() && d[n] != '\r' && d[n] != '\n') ++n;
    return SString(d, n);
}

}  // namespace

// ---- matching and building the solver's matrix ------------------------------------------------

SInt16 FSample::MatchParmNames(SStringArray& rowNames, SStringArray& colNames, SInt32 rows, SInt32 cols,
                               GParameter** outputs, GParameter** inputs, SString& prefix, SString& suffix)
{
    // Fills inputs by column name and outputs by prefix + row name + suffix, then compares the
    // number found with the matrix size. It returns 0 when both sides are complete, -2 when the
    // outputs are complete but a measured parameter is missing, and -1 when an output is missing.
    // PreCompensate tells the two failures apart.
    SInt32 measured = 0, compensated = 0;
    for (SInt32 k = 0; k < cols; ++k) {
        inputs[k] = nullptr;
        if (k >= colNames.GetCount()) continue;
        // The measured parameter of that name, not a compensated one that
        // happens to share it.
        for (SInt16 i = 0; i < GetNParms(); ++i) {
            GParameter* p = GetParmNoLoad(i);
            if (p != nullptr && p->GetKind() == kParmMeasured && p->IsNamed(*colNames[k])) {
                inputs[k] = p;
                break;
            }
        }
        // Second try, for a name that no measured parameter carries. The next line rejects a
        // compensated parameter found this way, since an output must not serve as a source.
        if (inputs[k] == nullptr) inputs[k] = FindParmByName(*colNames[k], false);
        if (inputs[k] != nullptr && inputs[k]->GetKind() == kParmCompensated) inputs[k] = nullptr;
        if (inputs[k] != nullptr) ++measured;
    }
    // Runs over cols, not rows, so with fewer rows than columns the surplus output slots become
    // null. With more rows than columns the count cannot reach rows, and the result is -1.
    for (SInt32 k = 0; k < cols; ++k) {
        outputs[k] = nullptr;
        if (k >= rows || k >= rowNames.GetCount()) continue;
        SString name(prefix);
        name.Append(*rowNames[k]);
        name.Append(suffix);
        for (SInt16 i = 0; i < GetNParms(); ++i) {
            GParameter* p = GetParmNoLoad(i);
            if (p != nullptr && p->GetKind() == kParmCompensated && p->IsNamed(name)) {
                outputs[k] = p;
                break;
            }
        }
        if (outputs[k] != nullptr) ++compensated;
    }
    if (compensated == rows && measured == cols) return 0;
    if (compensated == rows) return -2;
    return -1;
}

// Copies the square matrix without the indices that lack an output or an input; row and column go
// together so that the block stays square. values is read with R as its leading dimension: with R
// = 3 and indices 0 and 2 kept, block[1] comes from values[0 + 2 * 3]. The parameter arrays are
// not compacted, so block and arrays agree by index when nothing is dropped, as after a match of
// 0.
double* Compensation::SqueezeUnusedParmsLU(GParameter** outputs, GParameter** inputs, double* values, long& n)
{
    const long R = n;
    std::vector<long> keep;
    for (long r = 0; r < R; ++r)
        if (outputs[r] != nullptr && inputs[r] != nullptr) keep.push_back(r);
    const long m = static_cast<long>(keep.size());
    // At least one element is requested, so an empty matrix still gets a block and a null result
    // can be read as lack of memory.
    auto* block = reinterpret_cast<double*>(SMemoryManager::MyNewPtrClear(static_cast<SInt32>(std::max<long>(m * m, 1) * sizeof(double))));
    if (block == nullptr) Throw_(memFullErr);
    // By rows: read by columns, as the factorisation does, it is the
    // transpose, the system the events are solved by.
    for (long i = 0; i < m; ++i)
        for (long j = 0; j < m; ++j) block[i * m + j] = values[keep[size_t(i)] + keep[size_t(j)] * R];
    n = m;
    return block;
}

// Rows and columns are filtered independently here, as the least-squares matrix need not be
// square. The copy also swaps the leading dimension: with 2 outputs and 3 detectors, output 1 at
// detector 0 moves from values[1] to block[3]. Both counts are handed back through the references.
double* Compensation::SqueezeUnusedParmsQR(GParameter** outputs, GParameter** inputs, double* values, long& rows,
                                           long& cols)
{
    const long R = rows, C = cols;
    std::vector<long> keepRows, keepCols;
    for (long r = 0; r < R; ++r)
        if (outputs[r] != nullptr) keepRows.push_back(r);
    for (long c = 0; c < C; ++c)
        if (inputs[c] != nullptr) keepCols.push_back(c);
    const long nr = static_cast<long>(keepRows.size()), nc = static_cast<long>(keepCols.size());
    auto* block = reinterpret_cast<double*>(SMemoryManager::MyNewPtrClear(static_cast<SInt32>(std::max<long>(nr * nc, 1) * sizeof(double))));
    if (block == nullptr) Throw_(memFullErr);
    // Detectors down, outputs across, leading dimension the detector count.
    for (long j = 0; j < nr; ++j)
        for (long i = 0; i < nc; ++i) block[i + j * nc] = values[keepRows[size_t(j)] + keepCols[size_t(i)] * R];
    rows = nr;
    cols = nc;
    return block;
}

// ---- preparing and releasing ---------------------------------------------------------------------

void FSample::ReleaseCompStructures(MP_CompData& shared)
{
    // Frees what PreCompensate put into shared, including a half-finished preparation, because the
    // fields not reached yet are null. Run it on the shared record and not on the per-piece
    // copies, which hold the same pointers.
    ReleaseCompOutputPlans(shared);
    ReleaseCompScales(shared);
    if (shared.matrix != nullptr) {
        auto* m = static_cast<double*>(shared.matrix);
        SMemoryManager::MyDisposePtr(m);
    }
    delete[] static_cast<GParameter**>(shared.sourceParms);
    delete[] static_cast<GParameter**>(shared.compParms);
    // solver is an untyped pointer, and mode says how to delete it: 2 is a QRSolver, anything else
    // an array of short. PreCompensate therefore sets mode before it stores the solver.
    if (shared.mode == 2)
        delete static_cast<QRSolver*>(shared.solver);
    else
        delete[] static_cast<short*>(shared.solver);
    shared.matrix = nullptr;
    shared.solver = nullptr;
    shared.sourceParms = nullptr;
    shared.compParms = nullptr;
}

void FSample::PreCompensate(MP_CompData& shared, SInt32 slots, const double* trialWeights, SInt32 nTrialWeights)
{
    // These fields are set before anything below can throw, so that ReleaseCompStructures finds
    // either null or an owned block. PreCompensate frees nothing in shared on failure; that is
    // left to the caller's handlers.
    shared.iThread = 0;
    shared.mode = 0;
    shared.matrix = nullptr;
    shared.solver = nullptr;
    // The trailing () clears both arrays. Entries beyond the matrix size stay null, which matters
    // because the failure path of CalcCompensation passes the full kMaxCompMatrixSide length to
    // DestroyParmData.
    shared.sourceParms = new GParameter*[kMaxCompMatrixSide]();
    shared.compParms = new GParameter*[kMaxCompMatrixSide]();
    auto** inputs = static_cast<GParameter**>(shared.sourceParms);
    auto** outputs = static_cast<GParameter**>(shared.compParms);

    // The matrix text and the set-up below read the keyword matrix again and
    // again: found and converted once, until parameters are added.
    StKeywordMatrixOnce keywordMatrix(*this);
    SString text;
    FCalcDimMgr::FindByID(GetCompensatorID(), text, this);
    // Taken before text goes to ParseCompensationSpec by non-const reference. The solvers receive
    // this name along with the matrix.
    const SString name = CompMatrixName(text);
    // A text the reader cannot take (more than 256 rows or columns among
    // them) is refused before any block is filled.
    if (text.IsEmpty()) Throw_(kCompensationRefusedErr);

    SStringArray rowNames, colNames;
    // Wanted() is a marker and not a block: it asks the parser for that result. A pointer that
    // still equals it after the call was not filled, and must become null before Blocks may free
    // it.
    double* values = Compensation::Wanted();
    double* weights = Compensation::Wanted();
    double* origin = Compensation::Wanted();
    SInt32 R = 0, C = 0;
    SString prefix, suffix;
    ParseCompensationSpec(text, rowNames, colNames, values, R, C, prefix, suffix, GetCompensatorID(), weights,
                          origin);
    keywordMatrix.End();
    if (values == Compensation::Wanted()) values = nullptr;
    if (weights == Compensation::Wanted()) weights = nullptr;
    if (origin == Compensation::Wanted()) origin = nullptr;
    // Holds references rather than copies, so the destructor sees the pointers as they stand at
    // scope exit, on a throw as well as on return.
    struct Blocks {
        double*& v;
        double*& w;
        double*& o;
        ~Blocks()
        {
            Compensation::FreeBlock(v);
            Compensation::FreeBlock(w);
            Compensation::FreeBlock(o);
        }
    } blocks{values, weights, origin};
    // Must come before MatchParmNames, which writes up to C entries into arrays of
    // kMaxCompMatrixSide.
    if (R < 1 || C < 1 || R > kMaxCompMatrixSide || C > kMaxCompMatrixSide || values == nullptr)
        Throw_(kCompensationRefusedErr);

    // A leading '*' in the text selects the least-squares solver; other texts go to LU
    // decomposition, which needs R == C.
    const bool leastSquares = text.Length() > 0 && text.Data()[0] == '*';
    const SInt16 match = MatchParmNames(rowNames, colNames, R, C, outputs, inputs, prefix, suffix);
    if (match < 0) {
        if (match != -2) Notify(kCompNoMatchNotification, nullptr);
        Throw_(kCompensationRefusedErr);
    }
    if (!leastSquares && R != C) Throw_(kCompensationRefusedErr);

    // In-out copies: the squeeze functions replace them with the sizes of the block they return.
    long rows = R, cols = C;
    double* matrix = leastSquares ? Compensation::SqueezeUnusedParmsQR(outputs, inputs, values, rows, cols)
                                  : Compensation::SqueezeUnusedParmsLU(outputs, inputs, values, rows);
    // Stored at once so that a throw further down still gets the block released.
    shared.matrix = matrix;
    // The LU squeeze updates just one count, which serves for both sides.
    if (!leastSquares) cols = rows;
    shared.rows = static_cast<SInt32>(rows);
    shared.columns = static_cast<SInt32>(cols);
    Compensation::FreeBlock(values);

    // The workers read the ranges unchecked: a parameter without one fails
    // here, on this thread.
    for (long c = 0; c < cols; ++c) inputs[c]->GetDataRange(false);
    for (long r = 0; r < rows; ++r) outputs[r]->GetDataRange(false);

    StObjectLocker lock(this);
    // The SInt64 start keeps the product from overflowing: 100,000,000 events with 12 outputs give
    // 2,400,000,000, too large for a signed 32-bit value.
    SMemoryManager::MemoryCheck(SInt64{GetNRows()} * rows * 2);
    // Sized for the sample's events, whatever count the parameter was made with;
    // every value is written below.
    for (long r = 0; r < rows; ++r) outputs[r]->ReuseOrCreateDataArray(GetNRows());
    // A separate pass after the last array is made, so an array disturbed by the making of a later
    // one is caught too.
    for (long r = 0; r < rows; ++r)
        if (outputs[r]->GetNumEvents() != GetNRows() || !outputs[r]->IsLoaded())
            AssertionFailed("compData.fluorParmArray[i]->GetNRows() == GetNRows() and compData.fluorParmArray[i]->IsLoaded()",
                            "Source/Data/Platforms/Compensation/FSampleApplyComp", __LINE__);

    GenericPreferences* prefs = SamplePreferences();
    // Randomizing is on when the sample has no preferences at all.
    shared.randomize =
        prefs == nullptr || prefs->GetPreferenceSource(QY_RandomizeChannelValues)->QY_RandomizeChannelValues ? 1 : 0;

    if (leastSquares) {
        // Trial weights of the caller (the wizard's optimisation) stand for
        // this run only.
        const double* w = trialWeights != nullptr && nTrialWeights >= 2 && nTrialWeights == cols ? trialWeights
                                                                                                   : weights;
        // The matrix from SqueezeUnusedParmsQR has detectors down, hence cols before rows in the
        // constructor. The slot count is the number of pieces, matching the distinct iThread of
        // each record. Trial weights count only if there are at least two and exactly one per
        // detector: 4 weights for 5 detectors fall back to those of the text. origin belongs to
        // the text's weights and is withheld when trial weights are used.
        shared.mode = 2;
        shared.solver = new QRSolver(static_cast<int>(cols), static_cast<int>(rows), matrix, std::max<SInt32>(slots, 1),
                                     const_cast<double*>(w), w == weights ? origin : nullptr, name);
    } else {
        shared.mode = 1;
        auto* pivots = new short[static_cast<size_t>(rows)]();
        // Ownership passes to shared before the decomposition, which may throw.
        shared.solver = pivots;
        Compensation::LUDecomposeChecked(matrix, static_cast<short>(rows), pivots, name);
    }
    MakeCompOutputPlans(shared);
}

// ---- computing -------------------------------------------------------------------------------------

void FSample::CalcCompensation(bool rescale, const double* trialWeights, SInt32 nTrialWeights)
{
    StObjectLocker lock(this);
    // A sample that cannot be reloaded or is already compensated is left alone without an error,
    // as is one whose compensator ID is 0.
    if (Reload(true) != noErr || HasBeenCompensated()) return;
    if (GetCompensatorID() == 0) return;

    MP_CompData shared;
    // Cancellation is noted here and thrown after the try block, so the handlers below do not run
    // for it and the structures are released once.
    ExceptionCode remembered = 0;
    try {
        const SInt32 n = GetNRows();
        SInt32 available = gMPTaskController != nullptr ? gMPTaskController->GetAvailableTaskCount() : 1;
        if (available <= 1) available = 1;
        // Small samples get fewer pieces than there are tasks: 250 events with 8 tasks available
        // give min(8, 250 / 100 + 1) = 3. The result is at least 1, also for an empty sample.
        const SInt32 pieces = std::max<SInt32>(1, std::min<SInt32>(available, n / 100 + 1));
        PreCompensate(shared, pieces, trialWeights, nTrialWeights);
        if (rescale) {
            RescaleCompParms();
            // The outputs' scales have changed.
            MakeCompOutputPlans(shared);
        }

        MPTaskList list;
        SAnimationCursor cursor(321, 16, 10, 40, 0);
        // Sized up front and not grown later, because the tasks keep pointers to the elements.
        std::vector<MP_CompData> records(static_cast<size_t>(pieces));
        // Rounded up so that the pieces cover the events: 250 events in 3 pieces give size 84 and
        // the ranges 0-83, 84-167 and 168-249.
        const SInt32 size = n / pieces + 1;
        bool cancelled = false;
        {
            // No piece may still write once the records go.
            StWaitForTasks waitAll(list);
            for (SInt32 k = 0; k < pieces; ++k) {
                MP_CompData& r = records[static_cast<size_t>(k)];
                // A plain copy: the pieces share matrix, solver and parameter arrays, and differ
                // in iThread and event range.
                r = shared;
                r.iThread = k;
                r.fFirstEvent = k * size;
                r.fLastEvent = std::min<SInt32>(n, (k + 1) * size) - 1;
                // With no events the range is 0 to -1, and the piece is skipped.
                if (r.fLastEvent < r.fFirstEvent) continue;
                // Without a controller the single piece runs directly on this thread, and list
                // stays empty.
                if (gMPTaskController == nullptr) {
                    MPProgress progress;
                    MP_Compensate(&r, progress, 0);
                    continue;
                }
                MPTaskData item;
                item.function = kMP_Compensate;
                item.record = &r;
                gMPTaskController->DoTask(item, list, false, true);
            }
            if (gMPTaskController != nullptr && list.GetCount() > 0)
                cancelled = gMPTaskController->Monitor(cursor, list, true, 0.0f);
        }
        // Every piece has ended here: the data can go.
        if (cancelled) {
            // Some pieces may have written their events and others not, so the outputs are dropped
            // and the sample is not marked as compensated.
            GParameter::DestroyParmData(static_cast<GParameter**>(shared.compParms), static_cast<SInt16>(shared.rows));
            remembered = kCompCancelledErr;
        } else {
            SetCompensated();
        }
    } catch (const LException& e) {
        // Arrays made before the failure hold no values.
        if (shared.compParms != nullptr)
            GParameter::DestroyParmData(static_cast<GParameter**>(shared.compParms), kMaxCompMatrixSide);
        ReleaseCompStructures(shared);
        throw LException(static_cast<SInt16>(e.GetErrorCode()), e.GetErrorString().c_str());
    } catch (const std::bad_alloc&) {
        ReleaseCompStructures(shared);
        Throw_(memFullErr);
    }
    ReleaseCompStructures(shared);
    if (remembered != 0) Throw_(static_cast<SInt16>(remembered));
}
