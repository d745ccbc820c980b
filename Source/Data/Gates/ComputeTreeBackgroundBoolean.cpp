/*
 * Computes the bit columns of tree, background and Boolean gates. Each compute function prepares
 * shared read-only tables, cuts the events into pieces with one record each, runs a worker
 * function over them and marks the bit valid unless the person cancelled. The records point into
 * local vectors of the compute function, so these must outlive the run. Scratch values and formula
 * interpreters are changed while working and are therefore separate for each piece. The workers
 * must be registered before pieces are run, which the compute functions see to at their start.
 */
#include "Source/Data/Gates/ComputeTreeBackgroundBoolean.h"

#include "Source/Data/Gates/ComputeDownSample.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GatePieces.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parser/SimpleParser.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Marks a parameter value not yet read for the current event; a real value of -999 would merely be
// read again.
constexpr double kNotRead = -999.0;
// Stands in for a missing break point. It sorts behind the usable ones and ends the list of
// parameters that can spread.
constexpr float kNoSpread = 9.9e15f;
// Events evaluated per block by the formula form.
constexpr SInt32 kBooleanBlock = 256;

void SetSliceProgress(MPProgress& progress, SInt32 event, SInt32 first, SInt32 last)
{
    // Adding 1 to the length avoids a division by zero for a single event.
    progress = static_cast<float>(event - first) / static_cast<float>(last - first + 1);
}

// Every so many events a worker reports progress and looks for a cancel.
constexpr SInt32 kCheckEvery = 4096;

// At event e of a piece: reports progress now and then; true when the
// person cancelled (the piece then writes nothing more).
bool CheckPiece(MPProgress& progress, SInt32 e, SInt32 first, SInt32 last)
{
    // The offset is 0 at the first event, so even a short piece looks for a cancel once, before it
    // writes anything.
    if ((e - first) % kCheckEvery != 0)
        return false;
    SetSliceProgress(progress, e, first, last);
    return FGateMgr::CancelRequested();
}

// After the pieces: the bit becomes valid unless the person cancelled.
bool FinishColumn(SMemberMgr& matrix, SInt16 bit)
{
    if (FGateMgr::CancelRequested())
        return false;
    matrix.SetMemberValid(bit, true);
    return true;
}

// The sample's parameter of each name; a missing one is an internal error.
std::vector<GParameter*> ParametersByName(FSample* sample, const SStringArray& names)
{
    // The result runs parallel to names, which lets the table and node indices serve directly as
    // parameter indices.
    std::vector<GParameter*> parms(static_cast<size_t>(names.GetCount()), nullptr);
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        parms[static_cast<size_t>(i)] = sample ? sample->FindParmByName(*names[i], true) : nullptr;
        AssertMsg_(parms[static_cast<size_t>(i)] != nullptr, "parms[iParm]");
    }
    return parms;
}

SInt32 IndexOfName(const SStringArray& names, const SString& name)
{
    // Returns the first match, or -1 when the name is absent; the callers assert on that.
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        if (names[i]->IsEqual(name))
            return i;
    }
    return -1;
}

// Formulas of at most this many variables are computed through a table of
// their values.
constexpr SInt32 kMaxTruthTableVariables = 12;

// Only variables, numbers, the logical operators, parentheses and blanks: a
// formula whose value depends on nothing but its variables.
bool IsPlainExpression(const SString& specification)
{
    // With these characters alone a formula cannot call a function or read anything else, so its
    // results may be computed once and tabulated. A decimal point or a comparison is enough to
    // send it to the interpreter instead.
    for (SInt32 i = 0; i < specification.Length(); ++i) {
        const char c = specification.Data()[i];
        if (!(c == 'G' || (c >= '0' && c <= '9') || c == '&' || c == '|' || c == '!' || c == '(' ||
              c == ')' || c == ' ' || c == '\t'))
            return false;
    }
    return true;
}

// The value of a formula without variables; 0 when it cannot be evaluated.
double ConstantValue(const SString& specification)
{
    // A result that is not a number counts as 0, as it does for the events of a formula.
    try {
        SimpleFunctionInterpreter f(specification);
        const double v = f.Evaluate();
        return std::isnan(v) ? 0.0 : v;
    } catch (...) {
        return 0.0;
    }
}

// Releases the masks of a Boolean computation and its calculating flag on
// every path.
class StBooleanComputation {
public:
    // Does not set the flag itself: it must be created after SetCalculating has succeeded, or its
    // destructor would clear the flag of a computation already under way.
    explicit StBooleanComputation(FBooleanGate* gate) : fGate(gate) {}
    ~StBooleanComputation()
    {
        // Negative entries stand for operands without a mask and have nothing to release.
        for (SInt32 i = 0; i < fMasks.GetCount(); ++i)
            if (fMasks[i] >= 0)
                GMM_ReleaseMask(fMasks[i]);
        fGate->SetCalculating(false);
    }
    // A copy would release the same masks a second time.
    StBooleanComputation(const StBooleanComputation&) = delete;
    StBooleanComputation& operator=(const StBooleanComputation&) = delete;
    TSArray<SInt32>& Masks() { return fMasks; }

private:
    FBooleanGate* fGate;
    TSArray<SInt32> fMasks;
};

}  // namespace

// ---- workers --------------------------------------------------------------------

bool MP_ComputeTreeGate(void* record, MPProgress& progress, SInt32)
{
    // Walks the decision tree for each event, from the root down to a leaf. The divisions are
    // numbered from 1, so 0 is free to mark a leaf in lowerLeaf; in a leaf, upperLeaf of -1 means
    // inside the gate. The worker checks no index; the compute function validates the divisions
    // beforehand.
    auto* d = static_cast<MP_TreeGate*>(record);
    if (!d || !d->matrix)
        return false;
    for (SInt32 e = d->firstEvent; e <= d->lastEvent; ++e) {
        if (CheckPiece(progress, e, d->firstEvent, d->lastEvent))
            return false;
        bool in = false;
        // An empty tree has root 0, and every event is then outside.
        if (d->root > 0) {
            const LeafDivision* r = &d->divisions[d->root - 1];
            while (r->lowerLeaf != 0) {
                // Brings the value to the 1024-channel scale of the divisions: with a data range
                // of 4096 the scale is 4, so 2048 becomes 512. A value equal to the division's
                // channel goes to the upper side.
                const float v = static_cast<float>(d->parameters[r->parameter]->GetShort(e)) /
                                d->scales[r->parameter];
                const SInt32 next = v >= static_cast<float>(r->channel1024) ? r->upperLeaf : r->lowerLeaf;
                r = &d->divisions[next - 1];
            }
            in = r->upperLeaf == -1;
        }
        d->matrix->Set(e, d->gateBit, in ? 1 : 0);
    }
    return false;
}

bool MP_ComputeBackgroundGate(void* record, MPProgress& progress, SInt32)
{
    // Tests each event against the threshold of every gated parameter, after taking off what the
    // other parameters spread into it. An event must pass them all, and the first failure ends the
    // test.
    auto* d = static_cast<MP_BackgroundGate*>(record);
    if (!d || !d->matrix)
        return false;
    const SInt32 n = d->matrixParameters;
    for (SInt32 e = d->firstEvent; e <= d->lastEvent; ++e) {
        if (CheckPiece(progress, e, d->firstEvent, d->lastEvent))
            return false;
        // Values are read on demand and kept for the event, since several gated parameters may
        // need the same one. The buffer must belong to this piece alone.
        std::fill(d->values, d->values + n, kNotRead);
        auto value = [&](SInt32 k) {
            if (d->values[k] == kNotRead)
                d->values[k] = d->parameters[k]->GetScaleValue(e, false);
            return d->values[k];
        };
        bool in = true;
        for (SInt32 i = 0; i < d->gatedParameters && in; ++i) {
            const SInt32 c = d->tableIndex[i];
            const double t = d->thresholds[i];
            double v = value(c);
            // A value at or below the threshold is not corrected.
            if (v > t) {
                for (SInt32 k = 0; k < n; ++k) {
                    // Row k, column c holds the value of parameter k from which it spreads into c.
                    // A table entry that is 0, negative or not a number fails the test and
                    // contributes nothing.
                    const float spread = d->breakPoints[k * n + c];
                    if (k != c && spread > 0) {
                        const double x = value(k);
                        if (x > spread)
                            v -= t * (std::pow(10.0, static_cast<double>(kLogSlope) *
                                                         (std::log10(x) - d->logarithms[k * n + c])) -
                                      1.0);
                    }
                    // Stops as soon as the corrected value has come down to the threshold.
                    if (v <= t)
                        break;
                }
            }
            in = d->sides[i] ? !(v <= t) : (v <= t);
        }
        d->matrix->Set(e, d->gateBit, in ? 1 : 0);
    }
    return false;
}

bool MP_ComputeSingleBackgroundGate(void* record, MPProgress& progress, SInt32)
{
    // The form for one gated parameter: entry 0 is that parameter itself, and the others follow by
    // rising break point. Parameters that do not spread into it have been cut off by count, so the
    // loop needs no test for them.
    auto* d = static_cast<MP_SingleBckGate*>(record);
    if (!d || !d->matrix)
        return false;
    const double t = d->threshold;
    for (SInt32 e = d->firstEvent; e <= d->lastEvent; ++e) {
        if (CheckPiece(progress, e, d->firstEvent, d->lastEvent))
            return false;
        double g = d->parameters[0]->GetScaleValue(e, false);
        // The correction is skipped for values not above the threshold and when nothing spreads
        // into the parameter.
        if (d->count > 1 && g > t) {
            for (SInt32 s = 1; s < d->count; ++s) {
                const double h = d->parameters[s]->GetScaleValue(e, false);
                if (h > d->breakPoints[s])
                    g -= std::pow(10.0, static_cast<double>(kLogSlope) * (std::log10(h) - d->logarithms[s])) * t - t;
                if (g <= t)
                    break;
            }
        }
        // Here a value equal to the threshold belongs to the positive side, unlike in the general
        // form.
        const bool in = d->positive ? !(g < t) : (g < t);
        d->matrix->Set(e, d->gateBit, in ? 1 : 0);
    }
    return false;
}

bool MP_ComputeBooleanGate(void* record, MPProgress& progress, SInt32)
{
    // Evaluates the formula for each event, through the truth table when there is one and
    // otherwise in blocks through the piece's own interpreter. A record with neither is refused.
    auto* d = static_cast<MP_BooleanGate*>(record);
    if (!d || !d->matrix || !d->masks || !d->operandSlots || (!d->interpreter && !d->truthTable))
        return false;
    const TSArray<SInt32>& masks = *d->masks;
    const SInt32 nValues = masks.GetCount();
    // The computation checked the count before posting; a worker never asserts.
    if (d->interpreter && d->interpreter->GetNumberOfVariables() != nValues)
        return false;
    SMemberMgr& matrix = *d->matrix;
    // Tells whether the event is in operand j. Slots of 0 and up are looping slots; the negative
    // codes stand for a fixed answer or for a direct test of the mask, and what is left over, an
    // operand without events, is false.
    auto operand = [&](SInt32 j, SInt32 event) {
        const SInt32 slot = d->operandSlots[j];
        if (slot >= 0)
            return matrix.LoopingTest(event, slot);
        if (slot == kOperandAlways)
            return true;
        return slot == kOperandByTest && matrix.Test(event, masks[j]);
    };

    if (d->truthTable) {
        for (SInt32 e = d->firstEvent; e <= d->lastEvent; ++e) {
            if (CheckPiece(progress, e, d->firstEvent, d->lastEvent))
                return false;
            // Operand j supplies bit j of the index, the order in which the table was filled: with
            // operands 0 and 2 true the index is 1 + 4 = 5.
            UInt32 index = 0;
            for (SInt32 j = 0; j < nValues; ++j)
                index |= static_cast<UInt32>(operand(j, e)) << j;
            matrix.Set(e, d->gateBit, d->truthTable[index]);
        }
        return false;
    }

    SimpleFunctionInterpreter& f = *d->interpreter;
    // One run of 256 values per variable, as the block evaluation takes a pointer to each
    // variable's column.
    std::vector<double> columns(static_cast<size_t>(nValues) * kBooleanBlock);
    std::vector<const double*> columnPtrs(static_cast<size_t>(nValues));
    for (SInt32 j = 0; j < nValues; ++j)
        columnPtrs[static_cast<size_t>(j)] = columns.data() + static_cast<size_t>(j) * kBooleanBlock;
    double results[kBooleanBlock];
    for (SInt32 block = d->firstEvent; block <= d->lastEvent; block += kBooleanBlock) {
        SetSliceProgress(progress, block, d->firstEvent, d->lastEvent);
        if (FGateMgr::CancelRequested())
            return false;
        // The last block may be short: events 0 to 599 make blocks of 256, 256 and 88.
        const SInt32 n = std::min<SInt32>(kBooleanBlock, d->lastEvent - block + 1);
        for (SInt32 j = 0; j < nValues; ++j) {
            double* column = columns.data() + static_cast<size_t>(j) * kBooleanBlock;
            for (SInt32 k = 0; k < n; ++k)
                column[k] = operand(j, block + k) ? 1.0 : 0.0;
        }
        try {
            // One failing event makes the whole block throw, so nothing in results is relied on
            // after that; all n are computed again.
            f.EvaluateEvents(columnPtrs.data(), nValues, n, results);
        } catch (...) {
            // Event by event, so that only the failing events count as 0.
            for (SInt32 k = 0; k < n; ++k) {
                for (SInt32 j = 0; j < nValues; ++j)
                    f.SetVariableValue(columnPtrs[static_cast<size_t>(j)][k], j);
                try {
                    results[k] = f.Evaluate();
                } catch (...) {
                    results[k] = 0.0;
                }
            }
        }
        for (SInt32 k = 0; k < n; ++k) {
            // A formula may yield any number: nonzero is inside, while 0 and a result that is not
            // a number are outside.
            const bool in = results[k] != 0.0 && !std::isnan(results[k]);
            matrix.Set(block + k, d->gateBit, in ? 1 : 0);
        }
    }
    return false;
}

void RegisterGateComputationWorkers()
{
    // Lets each compute function call this without knowing whether another did so before. The flag
    // is set last, after the workers and the looping globals are ready.
    static bool registered = false;
    if (registered)
        return;
    MPRegisterWorkerFunction(kMP_ComputeTreeGate, MP_ComputeTreeGate);
    MPRegisterWorkerFunction(kMP_ComputeBackgroundGate, MP_ComputeBackgroundGate);
    MPRegisterWorkerFunction(kMP_ComputeSingleBackgroundGate, MP_ComputeSingleBackgroundGate);
    MPRegisterWorkerFunction(kMP_ComputeBooleanGate, MP_ComputeBooleanGate);
    MPRegisterWorkerFunction(kMP_ComputeDownSampleGateDist, MP_ComputeDownSampleGateDist);
    MPRegisterWorkerFunction(kMP_ComputeDownSampleGateSPADEPass1, MP_ComputeDownSampleGateSPADEPass1);
    MPRegisterWorkerFunction(kMP_ComputeDownSampleGateSPADEPass2, MP_ComputeDownSampleGateSPADEPass2);
    SMemberMgr::InitializeGlobals();
    registered = true;
}

// ---- tree gates ---------------------------------------------------------------------

bool ComputeTreeGate(SMemberMgr& matrix, FTreeGate* gate, FSample* sample)
{
    RegisterGateComputationWorkers();
    // Held as a local to the end, since the records point to its divisions.
    const LeafComparison tree = gate->GetLeafComparison();
    ValidateLeafDivisions(tree.divisions, tree.treeParameters.GetCount());
    std::vector<GParameter*> parms = ParametersByName(sample, tree.treeParameters);
    std::vector<float> scales(parms.size());
    // Factor from a parameter's own range to 1024 channels; a range of 1024 gives 1.
    for (size_t j = 0; j < parms.size(); ++j)
        scales[j] = static_cast<float>(parms[j]->GetDataRange(true)) / 1024.0f;

    const SInt32 events = matrix.GetTotalCount();
    const EventCut cut = MakeEventCut(events, kTreeGateThreshold);
    std::vector<MP_TreeGate> records(static_cast<size_t>(cut.pieces));
    for (SInt32 k = 0; k < cut.pieces; ++k) {
        MP_TreeGate& d = records[static_cast<size_t>(k)];
        d.firstEvent = cut.First(k);
        d.lastEvent = cut.Last(k, events);
        d.matrix = &matrix;
        d.parameters = parms.data();
        d.divisions = tree.divisions.data();
        d.gateBit = gate->GetGateBit();
        // The root is the last division, and with numbering from 1 its number is the count; 0
        // means there is no tree.
        d.root = static_cast<SInt32>(tree.divisions.size());
        d.scales = scales.data();
    }
    // The bit is marked valid in the next call, so the pieces must have finished when this
    // returns.
    RunGatePieces(kMP_ComputeTreeGate, records, cut.runHere);
    return FinishColumn(matrix, gate->GetGateBit());
}

// ---- background gates ---------------------------------------------------------------

bool ComputeBackgroundGate(SMemberMgr& matrix, FBackgroundGate* gate, FSample* sample)
{
    SStringArray tableNames;
    std::vector<float> table;
    // Reads the sample's spread table and its parameter names, then leaves the rest to the form
    // that takes them as arguments.
    GetBackgroundSpec(sample, tableNames, table);
    return ComputeBackgroundGate(matrix, gate, sample, tableNames, table);
}

bool ComputeBackgroundGate(SMemberMgr& matrix, FBackgroundGate* gate, FSample* sample,
                           const SStringArray& tableNames, const std::vector<float>& table)
{
    RegisterGateComputationWorkers();
    SStringArray* names = nullptr;
    float* thresholds = nullptr;
    unsigned char* sides = nullptr;
    // The three results are parallel: name i goes with thresholds[i] and sides[i].
    gate->GetComputeInfo(names, thresholds, sides);
    // A single gated parameter goes to the form that sorts and trims the spreading parameters once
    // for all events.
    if (names->GetCount() == 1)
        return ComputeSingleBackgroundGate(matrix, gate->GetGateBit(), sample, *(*names)[0],
                                           thresholds[0], sides[0], tableNames, table);

    const SInt32 n = tableNames.GetCount();
    const SInt32 m = names->GetCount();
    // The table must be square, with rows and columns in the order of tableNames, as the worker
    // computes its index as k * n + c.
    AssertMsg_(table.size() == static_cast<size_t>(n) * static_cast<size_t>(n), "nParms");
    std::vector<SInt32> tableIndex(static_cast<size_t>(m));
    for (SInt32 i = 0; i < m; ++i) {
        // The gate and the table list their parameters in their own orders; this leads from one to
        // the other.
        tableIndex[static_cast<size_t>(i)] = IndexOfName(tableNames, *(*names)[i]);
        AssertMsg_(tableIndex[static_cast<size_t>(i)] >= 0, "gateParmToMatrixIndex[iParm] >= 0");
    }
    std::vector<GParameter*> parms = ParametersByName(sample, tableNames);
    std::vector<double> logarithms(table.size());
    // Entries without a logarithm get 0, which the worker does not read because it skips break
    // points that are not above 0.
    for (size_t k = 0; k < table.size(); ++k)
        logarithms[k] = table[k] > 0 ? std::log10(static_cast<double>(table[k])) : 0.0;

    const SInt32 events = matrix.GetTotalCount();
    const EventCut cut = MakeEventCut(events, kBackgroundGateThreshold);
    std::vector<MP_BackgroundGate> records(static_cast<size_t>(cut.pieces));
    // One stretch of n values for each piece: with n = 8 and 3 pieces there are 24 values, and the
    // last piece starts at 16.
    std::vector<double> values(static_cast<size_t>(cut.pieces) * static_cast<size_t>(std::max(n, 1)));
    for (SInt32 k = 0; k < cut.pieces; ++k) {
        MP_BackgroundGate& d = records[static_cast<size_t>(k)];
        d.firstEvent = cut.First(k);
        d.lastEvent = cut.Last(k, events);
        d.matrix = &matrix;
        d.gateBit = gate->GetGateBit();
        d.matrixParameters = n;
        d.gatedParameters = m;
        d.tableIndex = tableIndex.data();
        d.parameters = parms.data();
        d.breakPoints = table.data();
        d.values = values.data() + static_cast<size_t>(k) * static_cast<size_t>(std::max(n, 1));
        d.thresholds = thresholds;
        d.logarithms = logarithms.data();
        d.sides = sides;
    }
    RunGatePieces(kMP_ComputeBackgroundGate, records, cut.runHere);
    return FinishColumn(matrix, gate->GetGateBit());
}

bool ComputeSingleBackgroundGate(SMemberMgr& matrix, SInt16 bit, FSample* sample,
                                 const SString& parameterName, float threshold, UInt8 positive)
{
    SStringArray tableNames;
    std::vector<float> table;
    // Fetches the table for callers that have a parameter and a threshold but no background gate.
    GetBackgroundSpec(sample, tableNames, table);
    return ComputeSingleBackgroundGate(matrix, bit, sample, parameterName, threshold, positive,
                                       tableNames, table);
}

bool ComputeSingleBackgroundGate(SMemberMgr& matrix, SInt16 bit, FSample* sample,
                                 const SString& parameterName, float threshold, UInt8 positive,
                                 const SStringArray& tableNames, const std::vector<float>& table)
{
    RegisterGateComputationWorkers();
    const SInt32 n = tableNames.GetCount();
    AssertMsg_(table.size() == static_cast<size_t>(n) * static_cast<size_t>(n), "nParms");
    const SInt32 base = IndexOfName(tableNames, parameterName);
    AssertMsg_(base >= 0, "baseParmIdx >= 0");
    // Fetches parameters for the whole table, although those that do not spread into the gated one
    // are left out further down.
    std::vector<GParameter*> parms = ParametersByName(sample, tableNames);

    std::vector<float> breaks(static_cast<size_t>(n));
    for (SInt32 k = 0; k < n; ++k) {
        // The gated parameter's column is picked out, one break point for each parameter that
        // might spread into it. Zero and not-a-number entries become kNoSpread, except on the
        // diagonal, which is not used as a break point.
        const float b = table[static_cast<size_t>(k) * n + base];
        breaks[static_cast<size_t>(k)] = k != base && (b == 0 || std::isnan(b)) ? kNoSpread : b;
    }
    // Smallest break point first; the gated parameter's own entry leads
    // whatever the diagonal holds.
    auto key = [&](SInt32 p, SInt32 k) {
        return k == base ? -HUGE_VALF : breaks[static_cast<size_t>(p)];
    };
    // owner[p] is the table index of the parameter whose break point now stands at p; the two
    // arrays must be exchanged together. For base 1 and the column 0, 7, 50, 20 the sort gives 7,
    // 20, 50, kNoSpread with owners 1, 3, 2, 0.
    std::vector<SInt32> owner(static_cast<size_t>(n));
    for (SInt32 k = 0; k < n; ++k)
        owner[static_cast<size_t>(k)] = k;
    for (SInt32 p = 0; p + 1 < n; ++p) {
        for (SInt32 q = p + 1; q < n; ++q) {
            if (key(q, owner[static_cast<size_t>(q)]) < key(p, owner[static_cast<size_t>(p)])) {
                std::swap(breaks[static_cast<size_t>(p)], breaks[static_cast<size_t>(q)]);
                std::swap(owner[static_cast<size_t>(p)], owner[static_cast<size_t>(q)]);
            }
        }
    }
    std::vector<GParameter*> sorted(static_cast<size_t>(n));
    for (SInt32 p = 0; p < n; ++p)
        sorted[static_cast<size_t>(p)] = parms[static_cast<size_t>(owner[static_cast<size_t>(p)])];
    std::vector<double> logarithms(static_cast<size_t>(n), 0.0);
    SInt32 count = n;
    for (SInt32 p = 1; p < n; ++p) {
        // Since the break points rise, the first missing one ends the list; in the example above
        // count becomes 3. Entry 0 is passed over, because it is the gated parameter itself.
        if (breaks[static_cast<size_t>(p)] >= kNoSpread) {
            count = p;
            break;
        }
        logarithms[static_cast<size_t>(p)] = std::log10(static_cast<double>(breaks[static_cast<size_t>(p)]));
    }

    const SInt32 events = matrix.GetTotalCount();
    const EventCut cut = MakeEventCut(events, kBackgroundGateThreshold);
    std::vector<MP_SingleBckGate> records(static_cast<size_t>(cut.pieces));
    for (SInt32 k = 0; k < cut.pieces; ++k) {
        MP_SingleBckGate& d = records[static_cast<size_t>(k)];
        d.firstEvent = cut.First(k);
        d.lastEvent = cut.Last(k, events);
        d.matrix = &matrix;
        d.gateBit = bit;
        d.count = count;
        // Parameters, break points and logarithms are now all in sorted order, as the worker uses
        // one index for the three.
        d.parameters = sorted.data();
        d.threshold = threshold;
        d.breakPoints = breaks.data();
        d.logarithms = logarithms.data();
        d.positive = positive;
    }
    RunGatePieces(kMP_ComputeSingleBackgroundGate, records, cut.runHere);
    return FinishColumn(matrix, bit);
}

// ---- Boolean gates -------------------------------------------------------------------

bool ComputeBooleanGate(SMemberMgr& matrix, FBooleanGate* gate)
{
    // A gate already being calculated is left alone: false is returned before the guard exists, so
    // its flag stays set.
    if (gate->SetCalculating(true))
        return false;
    RegisterGateComputationWorkers();
    StBooleanComputation computation(gate);
    // Filled further down and released by the guard on every return, so the records may point to
    // it until the function ends.
    TSArray<SInt32>& masks = computation.Masks();
    SString specification;
    gate->GetSpecification(specification);
    // A gate that needs itself would have its operands computed, and it
    // asked for again, without end: it includes no events instead.
    const bool reachesItself = gate->ReachesItself(matrix);
    if (!reachesItself) {
        // The operands' columns are computed before their masks are collected, because the formula
        // is evaluated from those columns. A gate that reaches itself skips both and has no masks.
        gate->ComputeDependents();
        gate->GetMasks(masks);
    }

    const SInt16 bit = gate->GetGateBit();
    const SInt32 events = matrix.GetTotalCount();
    const EventCut cut = MakeEventCut(events, kBooleanGateThreshold);

    // A formula without alternatives needs no interpreter: the operands' masks are merged into
    // one, and a single test per event answers it.
    if (reachesItself || FBooleanGate::IsWithoutAlternatives(specification)) {
        // The combined mask is as wide as the widest operand, so that no
        // operand's bits are cut off.
        bool missing = reachesItself;
        SInt16 width = 0;
        for (SInt32 i = 0; i < masks.GetCount(); ++i) {
            unsigned char* bytes = nullptr;
            SInt16 size = 0;
            // One operand without a mask leaves the whole formula without events, since there is
            // no alternative that could still hold.
            if (masks[i] < 0) {
                missing = true;
                continue;
            }
            GMM_MaskInfo(masks[i], bytes, size);
            width = std::max(width, size);
        }
        const SInt32 combined = GMM_NewMask(width);
        for (SInt32 i = 0; i < masks.GetCount(); ++i)
            if (masks[i] >= 0)
                GMM_Or(combined, masks[i]);
        // Without operands the formula is a constant: every event or none.
        if (masks.GetCount() == 0 && ConstantValue(specification) == 0)
            missing = true;
        StMask held(combined);
        SMemberMgr::EnsureLoopingSlots();
        bool allEvents = false, noData = false;
        SInt32 slot = -1;
        StLoopSetup setup(&matrix, combined, allEvents, noData, slot);
        if (setup.Error() != noErr)
            return false;  // no slot: the bit stays invalid and is computed again
        // Must come after the setup, which would otherwise decide from the merged mask alone. That
        // mask lacks the missing operand, or is clear, and so would let events in.
        if (missing) {
            allEvents = false;
            noData = true;
        }
        std::vector<MP_GateData> records =
            MakeGateMaskPieces(cut, events, allEvents, noData, slot, static_cast<SInt16>(bit), &matrix, true);
        RunGatePieces(kMP_ComputeGateMasks, records, cut.runHere);
    } else {
        // Used to check the formula, count its variables and fill the truth table; the pieces do
        // not share it. A formula that cannot be parsed leaves it null and fails the assertion.
        std::unique_ptr<SimpleFunctionInterpreter> checked;
        try {
            checked = std::make_unique<SimpleFunctionInterpreter>(specification);
        } catch (...) {
        }
        AssertMsg_(checked != nullptr, "false");
        const SInt32 nValues = checked->GetNumberOfVariables();
        // Variable j of the formula is read from mask j, so the counts must agree.
        AssertMsg_(nValues == masks.GetCount(), "nValues == masks.GetCount()");

        // Each operand tested through its own looping slot, held to the end.
        SMemberMgr::EnsureLoopingSlots();
        // The workers test through these slots, so the setups must stay alive until the pieces
        // have run.
        std::vector<std::unique_ptr<StLoopSetup>> setups;
        // Operands with a negative mask are passed over by the loop and keep this code, so they
        // are false for each event.
        std::vector<SInt32> slots(static_cast<size_t>(nValues), kOperandNever);
        for (SInt32 j = 0; j < nValues; ++j) {
            if (masks[j] < 0)
                continue;
            bool allEvents = false, noData = false;
            SInt32 slot = -1;
            auto setup = std::make_unique<StLoopSetup>(&matrix, masks[j], allEvents, noData, slot);
            // Without a free slot the operand is still usable, by testing its mask directly. The
            // error is looked at first, ahead of the other results of the setup.
            if (setup->Error() != noErr)
                slots[static_cast<size_t>(j)] = kOperandByTest;
            else if (noData)
                slots[static_cast<size_t>(j)] = kOperandNever;
            else if (allEvents)
                slots[static_cast<size_t>(j)] = kOperandAlways;
            else
                slots[static_cast<size_t>(j)] = slot;
            setups.push_back(std::move(setup));
        }

        std::vector<UInt8> table;
        if (IsPlainExpression(specification) && nValues <= kMaxTruthTableVariables) {
            // One entry for each combination of operands, at most 2^12 = 4096. Even a formula
            // without variables has one entry, so an empty table means that the interpreter is to
            // be used.
            table.resize(size_t(1) << nValues);
            for (size_t index = 0; index < table.size(); ++index) {
                // Bit j of the index is the value of variable j. For variable 0 and not variable 1
                // the four entries are 0, 1, 0, 0.
                for (SInt32 j = 0; j < nValues; ++j)
                    checked->SetVariableValue((index >> j) & 1 ? 1.0 : 0.0, j);
                double value = 0.0;
                try {
                    value = checked->Evaluate();
                } catch (...) {
                }
                // The same rule as for single events: a failed evaluation or a result that is not
                // a number is outside.
                table[index] = value != 0.0 && !std::isnan(value) ? 1 : 0;
            }
        }

        // Owns the interpreters the records point to. The vector may grow while records are
        // filled, since it moves the pointers and not the interpreters.
        std::vector<std::unique_ptr<SimpleFunctionInterpreter>> interpreters;
        std::vector<MP_BooleanGate> records(static_cast<size_t>(cut.pieces));
        for (SInt32 k = 0; k < cut.pieces; ++k) {
            MP_BooleanGate& d = records[static_cast<size_t>(k)];
            d.firstEvent = cut.First(k);
            d.lastEvent = cut.Last(k, events);
            d.matrix = &matrix;
            d.gateBit = bit;
            d.masks = &masks;
            d.operandSlots = slots.data();
            if (!table.empty()) {
                d.truthTable = table.data();
            } else {
                // Setting variables changes an interpreter, so pieces running side by side cannot
                // share one. The table is only read and is shared.
                interpreters.push_back(std::make_unique<SimpleFunctionInterpreter>(specification));
                d.interpreter = interpreters.back().get();
            }
        }
        RunGatePieces(kMP_ComputeBooleanGate, records, cut.runHere);
    }
    // Both branches end here, so a cancel in either leaves the bit unmarked; the guard then
    // releases the masks and clears the flag.
    return FinishColumn(matrix, bit);
}
