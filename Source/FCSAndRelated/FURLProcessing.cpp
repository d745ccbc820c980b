/*
 * Turns SString arguments into a URLGetRequest and hands it to the shared URL transfer service,
 * whose result code goes back to the caller. The answer lands in a file, is dropped or becomes
 * text; no state is kept between calls.
 */
#include "Source/FCSAndRelated/FURLProcessing.h"

#include "Platform/Framework/UURLTransfer.h"
#include "Platform/Toolbox/TextUtils.h"

SInt16 FURLProcessing::TransferRemoteFileDirectly(SString& url, FSSpec& file, SInt32 /*bytes*/, SInt32 timeout)
{
    URLGetRequest request;
    request.url = StdOfSString(url);
    // Zero and negative timeouts both become 0: -1 gives 0, 30 stays 30.
    request.timeoutSeconds = timeout > 0 ? timeout : 0;
    return URLTransferService::Get().GetToFile(request, FSSpecPath(file));
}

SInt16 FURLProcessing::AuthenticateURLGet(const SString& url, const SString& user, const SString& password,
                                          SInt32 timeoutSeconds)
{
    URLGetRequest request;
    request.url = StdOfSString(url);
    request.user = StdOfSString(user);
    request.password = StdOfSString(password);
    request.timeoutSeconds = timeoutSeconds;
    return URLTransferService::Get().Get(request);
}

SInt16 FURLProcessing::URLToString(const SString& url, SString& out, SInt32 timeoutSeconds, size_t maxBytes)
{
    URLGetRequest request;
    request.url = StdOfSString(url);
    request.timeoutSeconds = timeoutSeconds;
    std::string body;
    const OSErr err = URLTransferService::Get().GetText(request, body, maxBytes);
    // Leaving here keeps out as it was; text is appended only after a complete success.
    if (err != noErr) return err;
    const std::string text = UTF8ToMacRoman(body);
    out.Append(text.data(), static_cast<SInt32>(text.size()));
    return noErr;
}
