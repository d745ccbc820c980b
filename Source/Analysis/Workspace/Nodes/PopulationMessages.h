#pragma once
// The population node's kind, the messages broadcast around populations and
// samples, and the states of a cached count: what many callers need without
// the node's class.
#include "Platform/Toolbox/MacTypes.h"

// The node kind of a population node.
constexpr UInt32 kPopulationNodeType = 3;
// Broadcast by a population whose magnetic gate moved; listeners with
// referential gates recompute.
constexpr MessageT kPopulationGateMovedMessage = 9010;
// Broadcast with the population when a population child was inserted.
constexpr MessageT kPopulationAddedMessage = 9007;
// Broadcast by a sample whose keyword changed (the parameter's second field
// points to the keyword's name).
constexpr MessageT kKeywordChangedMessage = 9009;

// Count states.
constexpr SInt32 kCountNotCounted = -1;
constexpr SInt32 kCountComputing = -2;
