#include "Source/FCSAndRelated/FURLProcessing.h"

#include "Platform/Framework/UURLTransfer.h"

SInt16 FURLProcessing::TransferRemoteFileDirectly(SString&, FSSpec&, SInt32, SInt32) { return unimpErr; }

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
