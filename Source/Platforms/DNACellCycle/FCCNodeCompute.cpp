/*
 * Supplies the cell cycle node's fitting and statistics entry points, with neutral results, and
 * leaves recalculation and histogram look-up to FGraphNode.
 */
#include "Source/Platforms/DNACellCycle/FCCNode.h"

#include "Source/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Platforms/DNACellCycle/CCModels.h"

void FCCNode::CalcModels() {}

void FCCNode::PreflightFit() {}

GHistogram* FCCNode::SubtractDoublets(GHistogram*, float, float) { return nullptr; }

bool FCCNode::FindPeakClosestTo(LArray*, long, PeakInfoT&) { return false; }

void FCCNode::GetGateBoundaries(CCModel*, GHistogram*, float& g1Low, float& g1High, float& g2Low, float& g2High)
{
    // Both ranges become 0 to 0, so the caller's four variables are set whatever the model or
    // histogram.
    g1Low = g1High = g2Low = g2High = 0.0f;
}

void FCCNode::CalculatePhaseStats(GHistogram*) {}

float FCCNode::CalculateStat(long, long) { return 0.0f; }

// Qualified so that the base method runs and not this one again.
void FCCNode::RecalculateSelf(bool force) { FGraphNode::RecalculateSelf(force); }

GHistogram* FCCNode::Histogram(const SString& name, bool everyOther) { return FGraphNode::Histogram(name, everyOther); }
