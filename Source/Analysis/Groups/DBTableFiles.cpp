/*
 * Keeps three new files open as streams until Commit closes them and puts them in place, or the
 * destructor clears up after an unfinished save.
 */
#include "Source/Analysis/Groups/DBTableFiles.h"

#include "Platform/Framework/LException.h"

DBTableFiles::DBTableFiles(const FSSpec& folder, const char* const names[3])
{
    for (size_t i = 0; i < 3; ++i) {
        FSSpec reserved;
        ThrowIfOSErr_(SafeCreateFileExclusive(folder, names[i], reserved));
        fSafe[i] = std::make_unique<StSafeNewFile>(reserved);
        auto stream = std::make_unique<SFileStream>(fSafe[i]->Temporary());
        stream->OpenDataFork(fsRdWrPerm);
        fStreams[i] = std::move(stream);
    }
}

DBTableFiles::~DBTableFiles()
{
    for (auto& stream : fStreams) {
        if (!stream) continue;
        try {
            stream->Close();
        } catch (...) {
            // The files go with their safe saves.
        }
    }
    // fCommitted is set only after the third file's commit. If the second commit throws, the first
    // file is already in place and is deleted here.
    if (fCommitted) return;
    for (auto& safe : fSafe)
        if (safe && safe->IsCommitted()) FSpDelete(&safe->Reserved());
}

void DBTableFiles::Commit()
{
    // Closing comes first, so a close that throws leaves no file committed.
    for (auto& stream : fStreams) {
        std::unique_ptr<SFileStream> closing = std::move(stream);
        closing->Close();
    }
    for (auto& safe : fSafe) safe->Commit();
    fCommitted = true;
}
