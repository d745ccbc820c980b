#pragma once
// Pieces the network streams share among their own files. Private to
// Platform/Network.
#include <curl/curl.h>

#include <string>

std::string NetPercentDecode(const std::string& text);
// Percent-encodes what a URL cannot carry (blanks, control characters,
// bytes above 0x7E and a few reserved marks); everything else stays.
std::string NetEncodeForCurl(const std::string& text);
int NetDefaultPort(const std::string& scheme);

// One transfer on the run's multi handle; told once when libcurl is done.
struct NetTransfer {
    virtual ~NetTransfer() = default;
    virtual void Finished(CURLcode result) = 0;
    CURL* easy = nullptr;
    bool added = false;  // on the multi handle
    bool opened = false;
    bool done = false;
    long error = 0;
};

namespace netmulti {
// Adds the transfer's handle to the run's multi handle.
bool Add(NetTransfer& transfer);
// Opens the transfer once: added to the multi handle, or ended with
// kNetBadRequest. False when it cannot run (or already failed).
bool Open(NetTransfer& transfer);
// Takes it off again (null-safe, idempotent).
void Remove(NetTransfer& transfer);
// Drives every transfer without waiting, then tells the finished ones.
void Pump();
// Waits at most waitMs for network activity on any transfer.
void Wait(int waitMs);
}  // namespace netmulti

// Settings every handle gets: no signals, TLS verified against the system's
// authorities (plus the tests' own CA when one was set).
void NetApplyCommonOptions(CURL* easy);

// SFTP host keys: sets the known_hosts file and the check on the handle.
// The host and port are those the question names.
struct NetHostKeyCheck {
    std::string host;
    int port = 22;
    bool askedAndRefused = false;
};
void NetApplyHostKeyCheck(CURL* easy, NetHostKeyCheck& check);
