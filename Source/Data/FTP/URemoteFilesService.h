#pragma once
// Remote data files: the remote-file browser and the building of summary
// files of remote files in the cache folder. The headless default has no
// network access: it browses nothing and refuses to build, with a notice.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"

class SString;
class SStringArray;

// The browser's mode for choosing a remote workspace to open: ioList then
// holds the server part of the address, the file's path and its listed
// size in bytes (empty or "-1" when unknown).
constexpr SInt16 kRemoteBrowseOpen = 0;
// The browser's mode for choosing remote data files (the save mode is
// kRemoteBrowseSave of UWorkspaceFileService.h).
constexpr SInt16 kRemoteBrowseChooseFiles = 2;
// The notice of a summary file that could not be made in the cache folder.
constexpr SInt16 kCannotCreateSummaryNotice = 178;

class IRemoteFilesService {
public:
    virtual ~IRemoteFilesService() = default;
    // True when the person confirmed; in mode 2 ioList then holds the
    // folder's address followed by (file name, size in bytes) pairs.
    virtual bool NavView(SStringArray& ioList, SInt16 mode) = 0;
    // A summary file, called name, of the files of list (as NavView fills
    // it); outSpec names it. 0, else an error the service has shown. Its
    // address lines carry no user names or passwords.
    virtual OSErr GetRemoteFiles(SStringArray& list, const SString& name, FSSpec& outSpec) = 0;
    // The same for addresses of files of unknown size, one per line (blank
    // lines are skipped).
    virtual OSErr GetRemoteFilesList(SStringArray& urls, FSSpec& outSpec, const SString& name) = 0;
};
using RemoteFilesService = ServiceSlot<IRemoteFilesService>;

// The address without a user name or password ("scheme://user:pass@host/x"
// becomes "scheme://host/x"); other text is left as it is.
void StripURLCredentials(SString& ioAddress);
// A name taken from outside that may name a file in a folder: not empty,
// not "." or "..", without "/", NUL or other control characters.
bool IsSafeFileNameComponent(const SString& name);
