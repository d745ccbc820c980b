/*
 * Connects the remote files service and the transfer dialogs to their implementations here. File
 * requests go to the global transfer object gURLs; login and browse requests open the dialogs.
 * Each install function registers one object.
 */
#include "Source/UI/FTP/FRemoteFilesService.h"

#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Source/Data/FTP/URemoteFilesService.h"
#include "Source/Data/FTP/UTransferDialogs.h"
#include "Source/UI/FTP/FURLLoginDialog.h"
#include "Source/UI/FTP/FURLNavDialog.h"

namespace {

class URLRemoteFiles : public IRemoteFilesService {
public:
    bool NavView(SStringArray& ioList, SInt16 mode) override
    {
        // Without a transfer object the browser counts as not confirmed.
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

class URLDialogs : public ITransferDialogs {
public:
    bool AskLogin(const std::string& host, bool keepAllowed, bool keepChecked, URLLoginAnswer& outAnswer) override
    {
        return AskURLLogin(host, keepAllowed, keepChecked, outAnswer);
    }
    bool Browse(FURLProcessing& urls, SStringArray& ioArray, SInt16 mode) override
    {
        // The lister holds urls by reference, which is sound because the dialog is a local that
        // ends before this call returns.
        FURLNavDialog dialog(ioArray, mode, &urls,
                             [&urls](SString& url, SStringTable& listing) { urls.ShowFTPDirectory(url, listing); });
        return dialog.Run();
    }
};

}  // namespace

void InstallRemoteFilesService()
{
    // Static, since the service is handed the object's address and may use it long after this
    // function returns.
    static URLRemoteFiles sRemoteFiles;
    RemoteFilesService::Install(&sRemoteFiles);
}

void InstallTransferDialogs()
{
    static URLDialogs sDialogs;
    TransferDialogs::Install(&sDialogs);
}
