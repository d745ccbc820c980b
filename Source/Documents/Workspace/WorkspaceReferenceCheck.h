#pragma once
// What a read workspace refers to, checked once the whole of it is read, in
// either stored form: an analysis that holds a value no saved file holds is
// left out, one that refers to nothing is named, neither goes untold.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class FWorkspace;
class StXMLDroppedParts;

// In every sample's and group's analysis tree: deletes each node that holds
// what no saved file holds (a Boolean expression that is not one over its
// operands, a statistic of no kind there is) with its subtree, and tells
// each node kept that refers to a population that is not there (a Boolean
// gate's operand, the sibling a gate is tethered to, the ancestor of a
// "Freq. of" statistic: a person can leave one behind too, and fix it) or
// that names a parameter its sample does not list (a gate waits for it, a
// statistic or a comparison has no value, a kinetics or cell-cycle
// analysis takes another;
// a group's analysis naming it is no damage, and a group's own tree is
// judged against every sample). Each is recorded with
// the parts the read left out (StXMLDroppedParts; the kept ones as kept),
// so that the reader's one notice names it. Then takes out of each group
// the members that are no sample of the workspace, recorded the same way.
// Returns the number of parts left out (told ones aside).
SInt32 CheckReadReferences(FWorkspace& ws);

// The notice of a read that recorded parts: "Qyntel opened the workspace
// "<file>" without these damaged parts:" and the lines of those left out,
// then the paragraph below.
SString ReadPartsNotice(const SString& fileName, const StXMLDroppedParts& parts);
// The same lists to follow another notice's reason (empty when none).
SString ReadPartsLines(const StXMLDroppedParts& parts);
// The analyses kept that refer to nothing (populations, parameters), as
// the last paragraph of a notice (from a line break, without the closing
// full stop); empty when there are none.
SString KeptReferencesParagraph(const StXMLDroppedParts& parts);
