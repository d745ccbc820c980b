#pragma once
// The file manager's result codes for POSIX errors.
#include "Platform/Toolbox/MacTypes.h"

// 0 is noErr; an errno without a closer code is ioErr.
OSErr ErrnoToOSErr(int e);
