/*
 * Puts the question of an unknown SFTP host key to the person as a Trust or Cancel dialog, and
 * hands the object that asks it to the network layer.
 */
#include "Source/Data/FTP/FURLQuestions.h"

#include "Platform/Network/NetStreams.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SString.h"

#include <string>

namespace {

class URLHostKeyQuestions : public INetQuestions {
public:
    bool AcceptUnknownHostKey(const std::string& host, int port, const std::string& fingerprint) override
    {
        const std::string text = "The SFTP server " + host + " (port " + std::to_string(port) +
                                 ") is not known yet. Its key's fingerprint is " + fingerprint +
                                 ". Trust this server and connect?";
        return ConfirmPlainText(SString(UTF8ToMacRoman(text).c_str()), "Trust", "Cancel");
    }
};

}  // namespace

void InstallURLQuestions()
{
    // Static, so the pointer given to Install stays good after this function returns.
    static URLHostKeyQuestions sQuestions;
    NetQuestions::Install(&sQuestions);
}
