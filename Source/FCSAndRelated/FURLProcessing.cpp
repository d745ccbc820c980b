#include "Source/FCSAndRelated/FURLProcessing.h"

#include "Platform/Framework/UURLTransfer.h"

SInt16 FURLProcessing::TransferRemoteFileDirectly(SString& url, FSSpec& file, SInt32 /*bytes*/, SInt32 timeout)
{
    URLGetRequest request;
    request.url = StdOfSString(url);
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
