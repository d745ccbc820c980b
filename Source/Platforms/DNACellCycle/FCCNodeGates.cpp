/*
 * Handles the ranges of the cell cycle node: AddRange prepares a marker and keeps its pointer in
 * fRanges.
 */
#include "Source/Platforms/DNACellCycle/FCCNode.h"

#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"

void FCCNode::AddRange(ObRangeMarker* marker)
{
    if (marker == nullptr) return;
    marker->SetMaskBit(1);
    NodeModified();
    fRanges.push_back(marker);
    // The marker is not copied, so it must live as long as fRanges refers to it.
    marker->SetShowAnnotation(false);
}

bool FCCNode::RangeInUse(const SString&) const { return false; }

bool FCCNode::DeleteRange(const SString&) { return false; }

void FCCNode::DeleteRangeFromList(ObRangeMarker*) {}

void FCCNode::RangeChanged(ObRangeMarker*) {}

// A new, empty array and never null; the caller has to delete it.
SStringArray* FCCNode::CCRanges(const char*, const char*) const { return new SStringArray; }

void FCCNode::AddAllPolys(ObDrawList&) {}

void FCCNode::CreateGates() {}

void FCCNode::CreateGate(const SString&, float, float, float) {}

void FCCNode::SetGateStainNames() {}
