#include "Source/Data/FTP/URemoteFilesService.h"

#include "Platform/Network/NetStreams.h"
#include "SClass/Strings/SString.h"

#include <string_view>

void StripURLCredentials(SString& ioAddress)
{
    ioAddress = SStringOfStd(NetURLWithoutLogin(StdOfSString(ioAddress)));
}

bool IsSafeFileNameComponent(const SString& name)
{
    if (name.IsEmpty()) return false;
    const std::string_view text(name.Data(), static_cast<size_t>(name.Length()));
    if (text == "." || text == "..") return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}
