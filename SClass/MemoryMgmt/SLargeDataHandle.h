#pragma once
// The memory manager's handles for bulk data (a sample's event arrays): the
// checks, purging and accounting of SMemoryManager::MyNewHandle, the block
// from NewLargeDataHandle. Disposed with SMemoryManager::MyDisposeHandle.
#include "Platform/Toolbox/MacTypes.h"

Handle MyNewLargeDataHandle(SInt32 size);
