#pragma once
// Opening an address in the person's browser or a file in its program.
// Only http, https and file addresses are opened; any other scheme is
// refused before it reaches the desktop. The GUI installs the desktop's
// opener; the headless default writes the address to stderr.
#include "Platform/CoreFoundation/CFURL.h"
#include "Platform/Framework/UServices.h"

#include <string>

constexpr OSStatus kLSApplicationNotFoundErr = -10814;
constexpr OSStatus kLSUnknownErr = -10810;

class IURLOpenService {
public:
    virtual ~IURLOpenService() = default;
    // inURL is UTF-8 and has an allowed scheme. 0 on success.
    virtual OSStatus OpenURL(const std::string& inURL) = 0;
};
using URLOpenService = ServiceSlot<IURLOpenService>;

// Whether the address's scheme is http, https or file (any case).
bool URLSchemeMayBeOpened(const std::string& inURL);
// kLSApplicationNotFoundErr for a refused scheme or a null URL; else the
// opener's status. outLaunchedURL is not filled.
OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL);
// The same from UTF-8 text.
OSStatus QyOpenURL(const std::string& inURL);
