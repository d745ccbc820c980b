#pragma once
// XML names of the analysis tree that other parts of the workspace read and
// write: the sample manager and the sample rows store a sample's node under
// the same element the tree's reader makes a sample node from.

extern const char* const XMLElem_AN_Sample_v2;   // "SampleNode"
