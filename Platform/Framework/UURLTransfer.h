#pragma once
// Fetching an address: the service model code calls, and the libcurl
// transfer installed by default.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacErrors.h"

#include <cstdio>
#include <string>

struct URLGetRequest {
    std::string url;
    // Basic authentication when user is not empty; the password goes into
    // the authorization header only.
    std::string user;
    std::string password;
    // The whole transfer's limit; 0: none (a file's transfer still ends
    // when it stalls).
    long timeoutSeconds = 8;
};

class IURLTransferService {
public:
    virtual ~IURLTransferService() = default;
    // HTTP GET of request.url with the body kept in outBody (at most
    // inMaxBytes; a longer body fails with ioErr and keeps nothing). Codes
    // as for Get.
    virtual OSErr GetText(const URLGetRequest& /*request*/, std::string& /*outBody*/, size_t /*inMaxBytes*/)
    {
        return unimpErr;
    }
    // HTTP GET of request.url, the body dropped. 0 when the server answered
    // with a 2xx status; paramErr for an address the transfer refuses; ioErr
    // when the transfer failed or the server answered otherwise.
    virtual OSErr Get(const URLGetRequest& request) = 0;
    // HTTP GET of request.url into a new file at path (it must not exist).
    // 0 when the server answered with a 2xx status and the whole body was
    // written; otherwise the file is removed and the code is as for Get
    // (ioErr also when the file cannot be made or written).
    virtual OSErr GetToFile(const URLGetRequest& /*request*/, const std::string& /*path*/) { return unimpErr; }
};
using URLTransferService = ServiceSlot<IURLTransferService>;

// libcurl: https only (plain http only when constructed to allow it, for a
// loopback peer), redirects never followed, nothing logged.
class CurlURLTransfer : public IURLTransferService {
public:
    explicit CurlURLTransfer(bool inAllowPlainHTTP = false) : mAllowPlainHTTP(inAllowPlainHTTP) {}
    OSErr Get(const URLGetRequest& request) override;
    OSErr GetToFile(const URLGetRequest& request, const std::string& path) override;
    // The status line's code of the last answer (0 without one).
    long LastStatus() const { return mLastStatus; }
    OSErr GetText(const URLGetRequest& request, std::string& outBody, size_t inMaxBytes) override;

private:
    // One transfer; the body goes to sink (null: dropped).
    OSErr Perform(const URLGetRequest& request, std::FILE* sink);
    bool mAllowPlainHTTP;
    long mLastStatus = 0;
};

// Whether url starts with the scheme (compared without case) and "://".
bool URLHasScheme(const std::string& url, const char* scheme);
