#pragma once
// The file manager's result codes for POSIX errors, and what they mean in
// words for a notice.
#include "Platform/Toolbox/MacTypes.h"

#include <string>

// 0 is noErr; an errno without a closer code is ioErr.
OSErr ErrnoToOSErr(int e);

// Why a file could not be written or read, in words ("the disk is full");
// a code without words of its own gives "error N".
std::string FileErrorReason(ExceptionCode code);
