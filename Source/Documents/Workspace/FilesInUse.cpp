#include "Source/Documents/Workspace/FilesInUse.h"

#include "Platform/PowerPlant/LDocument.h"
#include "Platform/PowerPlant/UFilesInUse.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <sys/stat.h>

namespace {

// The same file under either name: the same path, or (both existing) the same
// file reached through another link, which a writer in place would clobber.
bool SameFile(const FSSpec& held, const FSSpec& chosen)
{
    if (FSSpecIsEmpty(held)) return false;
    if (FSSpecsEqual(held, chosen)) return true;
    struct stat a, b;
    return ::stat(FSSpecPath(held).c_str(), &a) == 0 && ::stat(FSSpecPath(chosen).c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool HeldByOpenDocument(const FSSpec& file, const LDocument* writer)
{
    for (LDocument* document : LDocument::GetDocumentList()) {
        auto* workspace = dynamic_cast<FWorkspace*>(document);
        if (document != writer) {
            // Another window's file holds its saved work: written over, that
            // window would still look saved while its file held this one.
            if (document->UsesFileSpec(file)) return true;
            if (workspace != nullptr && SameFile(workspace->GetFSSpec(), file)) return true;
        }
        // The writer's own samples too: a sample's events are read again
        // from its file whenever it reloads.
        FSampleMgr* samples = workspace != nullptr ? workspace->GetSampleMgr() : nullptr;
        for (SInt32 i = 1; samples != nullptr && i <= samples->SampleCount(); ++i)
            if (FSample* sample = samples->GetSample(i); sample != nullptr && SameFile(sample->GetFSSpec(), file))
                return true;
    }
    return false;
}

class OpenDocumentsFiles final : public IFilesInUse {
public:
    bool RefuseWriting(const FSSpec& file, const LDocument* writer) override
    {
        if (!HeldByOpenDocument(file, writer)) return false;
        NotifyFileError(kSaveFailedNotice, file, fBsyErr);
        return true;
    }
};

}  // namespace

void InstallFilesInUse()
{
    static OpenDocumentsFiles sFiles;
    FilesInUseService::Install(&sFiles);
}
