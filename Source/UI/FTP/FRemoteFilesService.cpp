#include "Source/UI/FTP/FRemoteFilesService.h"

#include "SClass/Strings/SStringArray.h"
#include "Source/UI/FTP/FURLProcessing.h"
#include "Source/FTP/URemoteFilesService.h"

namespace {

class URLRemoteFiles : public IRemoteFilesService {
public:
    bool NavView(SStringArray& ioList, SInt16 mode) override
    {
        return gURLs != nullptr && gURLs->NavView(ioList, mode);
    }
    OSErr GetRemoteFiles(SStringArray& list, const SString& name, FSSpec& outSpec) override
    {
        if (gURLs == nullptr) return unimpErr;
        return GetRemoteFilesNamed(*gURLs, list, outSpec, name);
    }
    OSErr GetRemoteFilesList(SStringArray& urls, FSSpec& outSpec, const SString& name) override
    {
        if (gURLs == nullptr) return unimpErr;
        return gURLs->GetRemoteFilesList(urls, outSpec, name);
    }
};

}  // namespace

void InstallRemoteFilesService()
{
    static URLRemoteFiles sRemoteFiles;
    RemoteFilesService::Install(&sRemoteFiles);
}
