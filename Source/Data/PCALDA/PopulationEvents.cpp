/*
 * Resolves a population to concrete event indices, and parameter names to the parameters of one
 * sample. Both functions clear their output first, so a failure leaves it empty, and the indices
 * come out in ascending order.
 */
#include "Source/Data/PCALDA/PopulationEvents.h"

#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>

void PopulationEventIndices(SInt32 mask, FSample* sample, std::vector<SInt32>& out)
{
    out.clear();
    if (sample == nullptr) return;
    const SInt32 events = sample->GetNRows();
    FGateMgr* mgr = sample->GetGateMgr();
    // A negative mask or a sample without a gate manager means no gating, so every row is listed.
    if (mask < 0 || mgr == nullptr) {
        out.resize(size_t(std::max<SInt32>(events, 0)));
        for (SInt32 e = 0; e < events; ++e) out[size_t(e)] = e;
        return;
    }
    bool allEvents = false, noData = false;
    SInt32 slot = -1;
    SMemberMgr::EnsureLoopingSlots();
    StLoopSetup loop(mgr, mask, allEvents, noData, slot);
    if (loop.Error() != noErr || noData) return;
    // The sample and its gate manager may disagree on the count; the smaller one bounds the loop.
    const SInt32 total = std::min<SInt32>(events, mgr->GetTotalCount());
    for (SInt32 e = 0; e < total; ++e)
        if (allEvents || mgr->LoopingTest(e, slot)) out.push_back(e);
}

bool FindSelectedParameters(FSample* sample, const SStringArray& names, std::vector<GParameter*>& out)
{
    out.clear();
    if (sample == nullptr) return false;
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        GParameter* p = sample->FindParmByName(*names[i], true);
        // A parameter without data counts as missing. The list is emptied so that callers never
        // see a partial one.
        if (p == nullptr || p->GetDataPtr() == nullptr) {
            AssertionFailed("parms[i]", __FILE__, __LINE__);
            out.clear();
            return false;
        }
        out.push_back(p);
    }
    return true;
}
