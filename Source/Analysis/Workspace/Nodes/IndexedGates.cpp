// Indexed gates: one event-number population per well of an index-sorted
// plate, made in the analysis tree.
#include "Source/Analysis/Workspace/Nodes/AnalysisServices.h"

#include "Source/Data/Gates/FEventNumberGate.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

namespace {

constexpr SInt32 kIndexedGatesUsageCounter = 56;
constexpr SInt16 kNoticeWellsOutOfOrder = 200;
constexpr SInt16 kNoticeWellsConsecutive = 201;
const char* const kTooManyCellsNotice = "Too many cells to create individual gates.";

void NotifyWells(SInt16 notice, const SStringArray& wells)
{
    // An empty list shows no notice, so callers can pass their lists unconditionally.
    if (wells.GetCount() == 0)
        return;
    SString text;
    for (SInt32 i = 0; i < wells.GetCount(); ++i) {
        if (i > 0)
            text.Append(", ");
        text.Append(*wells[i]);
    }
    Notify(notice, text);
}

// One event-number gate of the 1-based events first..last and its
// population under parent; null when no gate bit is free.
FPopulationNode* AddEventGate(FGateMgr* mgr, FAnalysisNode* parent, const SString& name,
                              SInt32 first, SInt32 last)
{
    FEventNumberGate* gate = mgr->MakeEventGate();
    if (!gate)
        return nullptr;
    // The gate counts events from 0 and both bounds are inclusive: events 1 to 10 become 0 to 9.
    gate->SetGateBounds(first - 1, last - 1);
    return AddGatePopulation(gate, parent, name);
}

}  // namespace

void TreeCreateIndexedGates(FAnalysisNode* node, bool organizeByRow)
{
    // Counted before any check, so a request that is turned down below still adds to the usage.
    TaskApplicationService::Get().AddUsage(kIndexedGatesUsageCounter, 1.0f);
    AssertMsg_(node && (node->GetType() == kSampleNodeType || node->GetType() == kPopulationNodeType),
               "node is a population node");
    FGateMgr* mgr = nullptr;
    // The call fills mgr by reference, so both results are tested before either is used.
    FSample* sample = GateSampleOf(node, mgr);
    if (!sample || !mgr)
        return;
    const SInt32 events = sample->GetNRows();
    // Tested before the first gate is made, so a sample that is too large leaves the tree
    // untouched.
    if (events > kIndexSortMaxEvents) {
        Notify(kTooManyCellsNotice);
        return;
    }
    SString locations;
    FEventNumberGate::GetIndexSortLocations(sample, locations);
    IndexedGatePlan plan;
    FEventNumberGate::PlanIndexedGates(locations, events, plan);
    // Both notices only inform: the gates are still made from the plan afterwards.
    NotifyWells(kNoticeWellsOutOfOrder, plan.outOfOrder);
    NotifyWells(kNoticeWellsConsecutive, plan.consecutive);
    for (const IndexedRow& row : plan.rows) {
        // Reset for each row, so that wells hang directly under node unless a row population
        // replaces it.
        FAnalysisNode* parent = node;
        if (organizeByRow) {
            SString name("Row ");
            // Rows count from 0, so row 2 is named "Row C".
            name.Append(static_cast<char>('A' + row.row));
            // The row's population must exist before its wells, which become its children. Two
            // rows of three wells make eight populations this way, and six without row grouping.
            parent = AddEventGate(mgr, node, name, row.firstEvent, row.lastEvent);
            if (!parent)
                return;
        }
        for (const IndexedWell& well : row.wells) {
            SString name;
            FEventNumberGate::WellName(well.row, well.column, name);
            // The first failure ends the whole run, not just this row. Populations already added
            // stay in the tree.
            if (!AddEventGate(mgr, parent, name, well.firstEvent, well.lastEvent))
                return;
        }
    }
}
