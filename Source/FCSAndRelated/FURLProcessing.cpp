#include "Source/FCSAndRelated/FURLProcessing.h"

SInt16 FURLProcessing::TransferRemoteFileDirectly(SString&, FSSpec&, SInt32, SInt32) { return unimpErr; }
