#pragma once
// Transfers of remote data files. Minimal form: there is no network layer
// yet, so every transfer fails with unimpErr and leaves no file.
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"

class FURLProcessing {
public:
    // Downloads url into the new local file; 0, else the transfer's code.
    static SInt16 TransferRemoteFileDirectly(SString& url, FSSpec& file, SInt32 bytes, SInt32 timeout);
    // GET of url with basic authentication (none when user is empty), the
    // answer dropped; 0, else the transfer service's code.
    static SInt16 AuthenticateURLGet(const SString& url, const SString& user, const SString& password,
                                     SInt32 timeoutSeconds);
    // GET of url (https), the answer's text appended to out (UTF-8 made Mac
    // Roman); at most maxBytes. 0, else the transfer service's code.
    static SInt16 URLToString(const SString& url, SString& out, SInt32 timeoutSeconds, size_t maxBytes);
};
