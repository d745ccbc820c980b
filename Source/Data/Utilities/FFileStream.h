#pragma once
// The file stream of workspace files. Everything comes from SFileStream: on
// opening the data fork the stream takes its version from the 4 bytes at
// offset 8, the workspace header's version field.
#include "SClass/FilesAndStreams/SFileStream.h"

class FFileStream : public SFileStream {
public:
    FFileStream();
    explicit FFileStream(const FSSpec& inFileSpec);
    explicit FFileStream(const FSRef& inFileRef);
    ~FFileStream() override;
};
