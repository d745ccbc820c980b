/*
 * Sends an address to the installed opener after checking it. Both entry points meet in QyOpenURL,
 * where control characters are refused first and then schemes outside the allowed list;
 * LSOpenCFURLRef only turns the CFURL into UTF-8 text beforehand.
 */
#include "Platform/Framework/ULaunchService.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// Without a desktop the address is only reported.
class HeadlessURLOpener : public IURLOpenService {
public:
    OSStatus OpenURL(const std::string& inURL) override
    {
        std::fprintf(stderr, "Open: %s\n", inURL.c_str());
        return noErr;
    }
};

}  // namespace

template <>
IURLOpenService& ServiceSlot<IURLOpenService>::Default()
{
    static HeadlessURLOpener sDefault;
    return sDefault;
}

bool URLSchemeMayBeOpened(const std::string& inURL)
{
    size_t colon = inURL.find(':');
    // An address without a colon, or starting with one, has no scheme and is refused.
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string scheme;
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF.
    for (size_t i = 0; i < colon; ++i)
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(inURL[i])));
    return scheme == "http" || scheme == "https" || scheme == "file";
}

OSStatus QyOpenURL(const std::string& inURL)
{
    // Control characters never reach the desktop's opener.
    for (unsigned char c : inURL)
        if (c < 0x20 || c == 0x7F)
            return kLSApplicationNotFoundErr;
    if (!URLSchemeMayBeOpened(inURL))
        return kLSApplicationNotFoundErr;
    return URLOpenService::Get().OpenURL(inURL);
}

OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL)
{
    if (outLaunchedURL)
        *outLaunchedURL = nullptr;
    if (inURL == nullptr)
        return kLSApplicationNotFoundErr;
    CFStringRef text = CFURLGetString(inURL);
    if (text == nullptr)
        return kLSApplicationNotFoundErr;
    CFIndex length = CFStringGetLength(text);
    // Four bytes for each UTF-16 unit cover any UTF-8 result, plus one for the terminating null.
    std::vector<char> buffer(static_cast<size_t>(length) * 4 + 1);
    if (!CFStringGetCString(text, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8))
        return kLSApplicationNotFoundErr;
    return QyOpenURL(std::string(buffer.data()));
}
