/*
 * Carries out plain GET requests through the shared URL transfer service: with a login, into a
 * file or into text. The FTP, SFTP, upload and remaining transfer calls start nothing and return
 * kNetBadRequest at once. The login hooks likewise do nothing, so callers get an answer without
 * any dialog or stored login.
 */
#include "Source/FTP/FURLProcessing.h"

#include "Platform/Framework/UURLTransfer.h"
#include "Platform/Network/NetStreams.h"
#include "Platform/Toolbox/TextUtils.h"

FURLProcessing* gURLs = nullptr;

// Empty, but it must be complete before the constructor below can create one with make_unique.
struct FURLProcessing::State {};

FURLProcessing::FURLProcessing() : fState(std::make_unique<State>()) {}
FURLProcessing::~FURLProcessing() = default;

long FURLProcessing::HandleStreamError(CFStreamError error) { return error.error; }

long FURLProcessing::AuthenticateURLGet(SString& user, SString& password, SString& url, long timeoutSeconds)
{
    URLGetRequest request;
    request.url = StdOfSString(url);
    request.user = StdOfSString(user);
    request.password = StdOfSString(password);
    request.timeoutSeconds = timeoutSeconds;
    return URLTransferService::Get().Get(request);
}

// The two unnamed numbers are ignored, and the request always carries a timeout of 0.
long FURLProcessing::TransferRemoteFileDirectly(SString& url, FSSpec& spec, long, long)
{
    URLGetRequest request;
    request.url = StdOfSString(url);
    request.timeoutSeconds = 0;
    return URLTransferService::Get().GetToFile(request, FSSpecPath(spec));
}

long FURLProcessing::URLToString(SString& url, SString& out, long timeoutSeconds, long limit, bool)
{
    // Cleared before the transfer, so a failure leaves out empty instead of holding earlier text.
    out.Clear();
    URLGetRequest request;
    request.url = StdOfSString(url);
    request.timeoutSeconds = timeoutSeconds;
    std::string body;
    // A limit of 0 or below falls back to 1u << 20, which is 1048576 bytes; a limit of 500 is
    // passed on as 500.
    const OSErr err = URLTransferService::Get().GetText(request, body, limit > 0 ? static_cast<size_t>(limit) : 1u << 20);
    if (err != noErr) return err;
    const std::string text = UTF8ToMacRoman(body);
    out.Append(text.data(), static_cast<SInt32>(text.size()));
    return 0;
}

long FURLProcessing::TransferDirectly(SString&, SString&, long, long) { return kNetBadRequest; }
long FURLProcessing::AuthenticateURLToString(SString&, SString&, long, long, long) { return kNetBadRequest; }
long FURLProcessing::GetFileByFTP(SString&, SString&, long, long) { return kNetBadRequest; }
long FURLProcessing::SendFileByFTP(SString&, const char*, int64_t) { return kNetBadRequest; }
long FURLProcessing::UploadFile(FSSpec&, SString&) { return kNetBadRequest; }
long FURLProcessing::SendFileUsingSFTP(FSSpec&) { return kNetBadRequest; }
void FURLProcessing::SetSFTPTarget(const SString&) {}
bool FURLProcessing::AuthenticateCFURL(SString&, SString&, SString&, bool& outSave)
{
    // Set even though the answer is false, so the caller never reads an unset flag.
    outSave = false;
    return false;
}
void FURLProcessing::AddLoginInfo(SString&, SString&, bool, SString&) {}
void FURLProcessing::ReportURLError(long) {}
