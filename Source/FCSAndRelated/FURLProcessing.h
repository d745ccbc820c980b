#pragma once
// Transfers of remote data files and workspaces through the URL transfer
// service (https; a user name and password in the address are sent as basic
// authentication).
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SString.h"

class FURLProcessing {
public:
    // Downloads url into the new local file (none is left on failure); 0,
    // else the transfer's code. bytes: the size expected, 0 or -1 when
    // unknown; timeout in seconds, 0 or below for none.
    static SInt16 TransferRemoteFileDirectly(SString& url, FSSpec& file, SInt32 bytes, SInt32 timeout);
    // GET of url with basic authentication (none when user is empty), the
    // answer dropped; 0, else the transfer service's code.
    static SInt16 AuthenticateURLGet(const SString& url, const SString& user, const SString& password,
                                     SInt32 timeoutSeconds);
    // GET of url (https), the answer's text appended to out (UTF-8 made Mac
    // Roman); at most maxBytes. 0, else the transfer service's code.
    static SInt16 URLToString(const SString& url, SString& out, SInt32 timeoutSeconds, size_t maxBytes);
};
