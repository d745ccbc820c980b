#pragma once
// Logins kept beyond the run: the desktop's Secret Service (libsecret, the
// schema "org.gnome.keyring.NetworkPassword", keyed by protocol, server and
// port). Used only when a session bus is set and the caller allows it;
// otherwise, or when the service fails, nothing is kept beyond the run.
#include "Platform/Framework/UServices.h"

#include <string>

class IPasswordStore {
public:
    virtual ~IPasswordStore() = default;
    // Whether logins can be kept beyond the run at all (the "keep" check box
    // is disabled when not).
    virtual bool Available() = 0;
    // The login kept for protocol ("ftp", "https", "sftp"...), server and
    // port; false when there is none or the store cannot be asked.
    virtual bool Find(const std::string& protocol, const std::string& server, int port, std::string& outUser,
                      std::string& outPassword) = 0;
    // Keeps a login; false when it could not be kept.
    virtual bool Add(const std::string& protocol, const std::string& server, int port, const std::string& user,
                     const std::string& password) = 0;
};
// The default is the Secret Service store (unavailable without a session bus).
using PasswordStore = ServiceSlot<IPasswordStore>;
