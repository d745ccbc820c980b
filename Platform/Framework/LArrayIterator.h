#pragma once
// The array iterator lives with the array it walks.
#include "Platform/Framework/LArray.h"
