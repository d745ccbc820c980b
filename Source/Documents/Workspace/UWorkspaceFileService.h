#pragma once
// What saving, opening and reverting a workspace needs of the application
// around it: the recent-items list, whether a request from outside may talk
// to the person, transfers and the disk cache, and
// closing and opening workspaces for a revert. The application installs its
// own; the headless default keeps no recent items, may not interact, refuses
// every remote operation and reopens a file as a new workspace.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"

class FWorkspace;

// A save or close request from outside (the scripting events of the
// system): the file type asked for ('Sxml' the XML form), the file when one
// is given, and the save option of a close ('yes ', 'no  ', 'ask ').
struct WorkspaceSaveEvent {
    OSType fileType = 0;
    bool hasFile = false;
    FSSpec file{};
    OSType saveOption = 'ask ';
};

class IWorkspaceFileService {
public:
    virtual ~IWorkspaceFileService() = default;

    // Recent items: a file, a remote address (without user name or
    // password), a file that took another's place.
    virtual void AddToRecentItems(const FSSpec& file) = 0;
    virtual void AddToRecentItems(const SString& url) = 0;
    virtual void ReplaceRecentItem(const FSSpec& oldFile, const FSSpec& newFile) = 0;

    // Whether a request from outside may ask the person anything.
    virtual bool MayInteract() = 0;

    // Sends the file to the address (by SFTP when asked); 0 or the
    // transfer's code. The transfer reports its own errors.
    virtual OSErr UploadFile(const FSSpec& file, const SString& url, bool useSFTP) = 0;
    // The specification of a new file in the disk cache (an older file of
    // that name is removed first).
    virtual OSErr CreateNewCacheEntry(FSSpec& outFile) = 0;

    // A revert: the workspace is closed without asking, then opened again
    // from its file or its remote address. The new workspace, or null.
    virtual void CloseWorkspace(FWorkspace* workspace) = 0;
    virtual FWorkspace* OpenWorkspaceFile(const FSSpec& file) = 0;
    virtual FWorkspace* OpenWorkspaceRemoteFile(const SString& url) = 0;
};
using WorkspaceFileService = ServiceSlot<IWorkspaceFileService>;

// The remote-file browser's mode for choosing where to save.
constexpr SInt16 kRemoteBrowseSave = 1;
