#pragma once
// The delimited-block reader shared by the file and handle streams.
#include "Platform/Framework/LStream.h"

namespace StreamText {

// Reads up to inMaxLen bytes after the marker; skips up to and including the
// first inStart byte (when inStart is not 0) and copies to outText up to,
// not including, the first inEnd byte (when inEnd is not 0). Without an end
// byte the copy runs to the end of the bytes read after a start byte, and
// one byte short of it without a start byte. outText needs inMaxLen + 1
// bytes; it is NUL-terminated. The marker moves past the bytes consumed
// (up to and including the end byte; n + 1 with a start byte and n without
// when none was found). Returns the bytes consumed, or -1 when no data
// remains after the new marker. A start byte that does not occur consumes
// the whole window and copies nothing.
SInt32 GetBlock(LStream& ioStream, char* outText, char inStart, char inEnd, SInt16 inMaxLen);

}  // namespace StreamText
