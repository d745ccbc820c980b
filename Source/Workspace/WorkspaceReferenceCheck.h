#pragma once
// What a read workspace refers to, checked once the whole of it is read, in
// either stored form: an analysis that refers to nothing, or holds a value no
// saved file holds, is left out and named, never kept to show wrong numbers.
#include "Platform/Toolbox/MacTypes.h"

class FWorkspace;

// Deletes, in every sample's and group's analysis tree, each node whose
// references do not resolve (a Boolean gate's operands, the ancestor a
// "Freq. of" statistic names) or whose stored kind is none this program
// has, with its subtree. Each is recorded as a part the read left out
// (StXMLDroppedParts), so that the reader's one notice names it. Repeats
// until nothing more goes: a dropped population may be another's operand.
// Returns the number of nodes left out.
SInt32 DropUnresolvedAnalyses(FWorkspace& ws);
