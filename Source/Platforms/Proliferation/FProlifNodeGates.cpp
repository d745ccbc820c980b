/*
 * Keeps the node's range markers in fRanges, which owns them: AddRange takes a marker over and
 * RemoveAllRanges deletes it. Lookups by number and by name share 1-based positions, with null for
 * a miss. Range deletion, change notices, polygons, gates and the overlay have empty or constant
 * bodies here.
 */
#include "Source/Platforms/Proliferation/FProlifNode.h"

#include "SClass/ObjectDrawing/ObRangeMarker.h"

// ---- ranges ---------------------------------------------------------------------------

void FProlifNode::RemoveAllRanges()
{
    for (ObRangeMarker* marker : fRanges) delete marker;
    // Clearing straight after the deletes leaves no dangling pointer for the lookups.
    fRanges.clear();
}

ObRangeMarker* FProlifNode::NthCCRange(SInt16 n) const
{
    // With one range, n = 1 gives fRanges[0]; 0 and 2 give null.
    return n >= 1 && n <= CountRanges() ? fRanges[size_t(n - 1)] : nullptr;
}

ObRangeMarker* FProlifNode::FindMarkerByName(const SString& name, SInt16* position) const
{
    for (size_t i = 0; i < fRanges.size(); ++i) {
        // Written on each pass, so a match on the second marker leaves 2; the first of equal names
        // wins.
        if (position != nullptr) *position = SInt16(i + 1);
        SString held;
        fRanges[i]->GetName(held);
        if (held.IsEqual(name)) return fRanges[i];
    }
    if (position != nullptr) *position = 0;
    return nullptr;
}

bool FProlifNode::RangeInUse(const SString& name) const
{
    for (const FixValueOptions& slot : fOptions.slot)
        if (SString(slot.name).IsEqual(name)) return true;
    return false;
}

bool FProlifNode::DeleteRange(const SString&) { return false; }

void FProlifNode::RangeChanged(ObRangeMarker*) {}

void FProlifNode::AddRange(ObRangeMarker* marker)
{
    marker->SetMaskBit(1);
    NodeModified();
    fRanges.push_back(marker);
    marker->SetShowAnnotation(false);
    InvalidateDataSelf();
}

void FProlifNode::DeleteRangeFromList(ObRangeMarker*) {}

void FProlifNode::AddAllPolys(ObDrawList&) {}

// ---- generation gates -----------------------------------------------------------------

void FProlifNode::CreateGates() {}

void FProlifNode::ShowOverlay() {}
