#pragma once
// The run's one transfer object (gURLs): downloads over HTTP, HTTPS, FTP and
// FTPS into memory or a file, uploads of workspaces over FTP, FTPS and SFTP,
// the logins of the run, the remote file browser and the summaries of remote
// data files. Every transfer runs on the main thread and blocks its caller;
// progress and cancel keep working through the task manager's tick.
#include "Platform/CoreFoundation/CFStream.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/TextClasses/SSmartEditor.h"

#include <cstdint>
#include <memory>

class SStringTable;

// The browser's modes.
constexpr SInt16 kURLNavOpen = 0;
constexpr SInt16 kURLNavSave = 1;
constexpr SInt16 kURLNavAddFiles = 2;

class FURLProcessing : public SSmartEditor {
public:
    FURLProcessing();
    ~FURLProcessing() override;

    // The favourite URLs, for the browser's URL field.
    void GetMenuStrings(long inPaneID, SStringArray& outValues) override;

    // ---- the usage reporter's authenticated request ----
    // One GET with Basic authentication (https only), the answer dropped:
    // 0 for a 2xx status, the status for any other, else a transfer code.
    static long AuthenticateURLGet(SString& user, SString& password, SString& url, long timeoutSeconds);
    // The result code a stream error stands for (its code field).
    static long HandleStreamError(CFStreamError error);

    // ---- downloads and uploads ----
    // limit: exact bytes wanted (> 0) or -1. expected: the size expected in
    // bytes, 0 or below when unknown. Results: 0, or a code of NetStreams.h.
    long TransferDirectly(SString& url, SString& out, long expected, long limit);
    // Downloads into the new file spec names (created exclusively, owner
    // only); on failure no file is left.
    long TransferRemoteFileDirectly(SString& url, FSSpec& spec, long expected, long limit);
    long URLToString(SString& url, SString& out, long timeoutSeconds, long limit, bool allowCancel);
    long AuthenticateURLToString(SString& url, SString& out, long timeoutSeconds, long limit, long expected);
    long GetFileByFTP(SString& url, SString& out, long expected, long limit);
    long SendFileByFTP(SString& url, const char* data, int64_t count);
    // Uploads a local file to url (ftp, ftps or sftp); failures are shown.
    long UploadFile(FSSpec& spec, SString& url);
    // The SFTP upload to the target set by SetSFTPTarget.
    long SendFileUsingSFTP(FSSpec& spec);
    // Server, remote directory, file name and user name from the workspace's
    // remote URL (sftp://host/~/dir/name); no password is kept here.
    void SetSFTPTarget(const SString& url);

    // ---- logins ----
    // The login for url: the URL's own, the run's, the password store's, or
    // the login dialog's. False only when the user cancelled.
    bool AuthenticateCFURL(SString& url, SString& outUser, SString& outPassword, bool& outSave);
    void AddLoginInfo(SString& user, SString& password, bool save, SString& url);
    void ReportURLError(long code);

    bool GetShowProgress() const { return fShowProgress; }
    void SetShowProgress(bool show) { fShowProgress = show; }

    // ---- the remote file browser and summaries ----
    bool NavView(SStringArray& ioArray, SInt16 mode);
    bool ShowFTPDirectory(SString& url, SStringTable& outTable);
    OSErr GetRemoteFiles(SStringArray& array, FSSpec& outSpec);
    OSErr GetRemoteFilesList(SStringArray& urls, FSSpec& outSpec, const SString& name);
    OSErr GetRemoteFCSFilesListSize(SStringArray& pairs, FSSpec& outSpec, const SString& name);

private:
    struct Login;
    struct State;
    struct Transfers;  // the transfer loops, in FURLProcessing.cpp
    std::unique_ptr<State> fState;   // the run's logins, the authenticated hosts, the questions answered
    bool fShowProgress = false;
    SString fSFTPRemoteFileName;
    SString fSFTPServer;
    SString fSFTPUserName;
    SString fSFTPRemoteDirectory;
};

// The run's transfer object; null until the application makes it.
extern FURLProcessing* gURLs;

// Last bounds of the remote-file browser window (empty until shown).
extern Rect urlNavLastWindowSize;

// The summary, called name, of the files of a browser result (the
// directory's address, then name and size pairs).
OSErr GetRemoteFilesNamed(FURLProcessing& urls, SStringArray& array, FSSpec& outSpec, const SString& name);
