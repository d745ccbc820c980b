#pragma once
// XML names of the analysis tree that other parts of the workspace read and
// write: the sample manager and the sample rows store a sample's node under
// the same element the tree's reader makes a sample node from. The name is
// the sample's side's (Source/Data/Sample/ISampleWorkspace.h), defined with the
// sample manager.
#include "Source/Data/Sample/ISampleWorkspace.h"
