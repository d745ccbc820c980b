#pragma once
// One running program per person and display. The first start listens on a
// local socket that only its user can reach; a later start hands its files
// over there (absolute paths, UTF-8, one a line), waits for the answer and
// ends. The listening side takes a request only from a peer of its own user
// id, and only a well-formed one no larger than the cap.
//
// A request on the wire: "qyntel-open" or "qyntel-print", a line feed, each
// path followed by a line feed, then an empty line. The answer is one line:
// "OK", or "REFUSED " and the reason.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct InstanceRequest {
    bool print = false;
    // Absolute paths; none: bring the front window forward.
    std::vector<std::string> paths;
};

// The most bytes one request may take.
constexpr size_t kMaxInstanceRequestBytes = 1u << 20;

// The socket's path for this user and display: in $XDG_RUNTIME_DIR when it is
// a private folder of ours, else in a private 0700 folder under the temporary
// folder (made when missing). Empty when no safe folder can be had.
std::string InstanceSocketPath();

// The request's bytes; false when a path cannot travel (relative, not
// UTF-8, holding a control character) or the whole is over the cap.
bool EncodeInstanceRequest(const InstanceRequest& inRequest, std::string& outBytes);

enum class EInstanceDecode { Incomplete, Complete, Malformed, TooLarge };
// Reads the bytes received so far: Incomplete until the closing empty line.
EInstanceDecode DecodeInstanceRequest(const std::string& inBytes, InstanceRequest& outRequest);

enum class EInstanceForward {
    NoInstance,  // nobody listens there: this start is the first
    Delivered,   // the running one took the request
    Refused,     // it answered with a refusal
    Failed,      // the request could not be sent or no answer came
};
// Hands the request to the program listening at the path (blocking; no
// event loop needed). outReason says why when it was not delivered.
EInstanceForward ForwardToRunningInstance(const std::string& inSocketPath, const InstanceRequest& inRequest,
                                          std::string* outReason = nullptr);

// The listening side, served by the Qt event loop (each pass of the event
// pump). The handler runs inside that pass: it should only take the request
// and answer whether it was accepted.
class LInstanceServer {
public:
    using Handler = std::function<bool(const InstanceRequest&)>;
    explicit LInstanceServer(Handler inHandler);
    ~LInstanceServer();
    LInstanceServer(const LInstanceServer&) = delete;
    LInstanceServer& operator=(const LInstanceServer&) = delete;

    // Listens at the path, replacing a socket file nobody answers on. False
    // when a running program answers there, or listening fails.
    bool Listen(const std::string& inSocketPath);
    void Close();
    bool IsListening() const;
    // Requests are taken from peers of this user id only (the effective one
    // by default).
    void SetAcceptedUser(uid_t inUid);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};
