/*
 * Hands construction from a file spec or reference to SFileStream and adds nothing.
 */
#include "Source/Data/Utilities/FFileStream.h"

FFileStream::FFileStream() = default;

FFileStream::FFileStream(const FSSpec& inFileSpec) : SFileStream(inFileSpec) {}

FFileStream::FFileStream(const FSRef& inFileRef) : SFileStream(inFileRef) {}

FFileStream::~FFileStream() = default;
