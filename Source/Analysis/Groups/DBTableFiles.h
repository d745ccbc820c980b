#pragma once
// The three database tables (gating, boundary, statistics) of an export,
// each written to a temporary file that takes its name only when all three
// are complete; a failure, or a table that took its name before a later one
// failed, leaves none of them behind.
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SFileStream.h"
#include "SClass/FilesAndStreams/SafeFileName.h"

#include <memory>

class DBTableFiles {
public:
    // The files' names in the order gating, boundary, statistics. Raises the
    // error of making a file.
    DBTableFiles(const FSSpec& folder, const char* const names[3]);
    ~DBTableFiles();
    DBTableFiles(const DBTableFiles&) = delete;
    DBTableFiles& operator=(const DBTableFiles&) = delete;

    SFileStream& Gating() { return *fStreams[0]; }
    SFileStream& Boundary() { return *fStreams[1]; }
    SFileStream& Statistics() { return *fStreams[2]; }

    // Closes the three files and gives them their names; raises the error of
    // a failing step.
    void Commit();

private:
    std::unique_ptr<StSafeNewFile> fSafe[3];
    std::unique_ptr<SFileStream> fStreams[3];
    bool fCommitted = false;
};
