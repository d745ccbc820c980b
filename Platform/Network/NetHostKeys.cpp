/*
 * Checks an SFTP server's host key against a known_hosts file and asks about hosts the file does
 * not list. NetApplyHostKeyCheck makes sure the file exists and sets its path and a callback on
 * the handle; while connecting, libcurl compares the key and passes the outcome to NetOnHostKey. A
 * matching key goes through, a differing one is refused, and an unlisted one is put to the
 * INetQuestions service by its fingerprint and appended to the file once accepted.
 */
#include "Platform/CoreFoundation/CFPreferences.h"
#include "Platform/Network/NetPrivate.h"
#include "Platform/Network/NetStreams.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// With nobody to ask, an unknown host is refused.
class NetRefusingQuestions final : public INetQuestions {
public:
    bool AcceptUnknownHostKey(const std::string&, int, const std::string&) override { return false; }
};

std::string& NetKnownHostsOverride()
{
    static std::string sPath;
    return sPath;
}

std::string NetKnownHostsPath()
{
    if (!NetKnownHostsOverride().empty())
        return NetKnownHostsOverride();
    return QYCFPreferencesFolder() + "/known_hosts";
}

// Makes the file (and its folder) when missing, readable by the user only.
void NetEnsureKnownHostsFile(const std::string& path)
{
    // Creates only the last folder of the path; its parent must exist. The result of mkdir is
    // ignored, as the folder usually exists already.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    // Without O_TRUNC an existing file keeps its entries, and O_NOFOLLOW makes the open fail when
    // the path is a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
}

std::string NetBase64(const unsigned char* data, size_t length, bool keepPadding)
{
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // writes. A 32-byte digest needs 4 * 11 + 1 = 45, of which 44 are kept, or 43 without the
    // padding.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(length));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    if (!keepPadding)
        while (!out.empty() && out.back() == '=')
            out.pop_back();
    return out;
}

std::string NetFingerprint(const unsigned char* blob, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(blob, length, digest, &digestLength, EVP_sha256(), nullptr) != 1)
        return std::string();
    return "SHA256:" + NetBase64(digest, digestLength, false);
}

// The key type a key blob names in its first field ("ecdsa-sha2-nistp256"...).
std::string NetKeyTypeOfBlob(const unsigned char* blob, size_t length)
{
    if (length < 4)
        return std::string();
    // The field starts with its length, 4 bytes with the highest first: 0, 0, 0, 19 announces the
    // 19 characters of "ecdsa-sha2-nistp256". Comparing with length - 4 cannot wrap, as length is
    // at least 4 here.
    const size_t n = (size_t(blob[0]) << 24) | (size_t(blob[1]) << 16) | (size_t(blob[2]) << 8) | blob[3];
    if (n == 0 || n > 64 || n > length - 4)
        return std::string();
    std::string type(reinterpret_cast<const char*>(blob) + 4, n);
    // The type becomes a field of a known_hosts line, where a blank or line break would split the
    // entry.
    for (char c : type)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '@' || c == '.'))
            return std::string();
    return type;
}

// Appends "host type base64" (OpenSSH's form; "[host]:port" off port 22).
bool NetAddKnownHost(const std::string& path, const std::string& host, int port, const std::string& type,
                     const unsigned char* blob, size_t length)
{
    const std::string name = port == 22 ? host : "[" + host + "]:" + std::to_string(port);
    const std::string line = name + " " + type + " " + NetBase64(blob, length, true) + "\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const ssize_t written = ::write(fd, line.data(), line.size());
    const bool ok = written == static_cast<ssize_t>(line.size()) && ::close(fd) == 0;
    if (!ok && written >= 0)
        ::close(fd);
    return ok;
}

int NetOnHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* data)
{
    auto* check = static_cast<NetHostKeyCheck*>(data);
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    // A key other than the one kept for this host: never taken.
    if (match != CURLKHMATCH_MISSING || found == nullptr || found->len == 0)
        return CURLKHSTAT_REJECT;
    const auto* blob = reinterpret_cast<const unsigned char*>(found->key);
    const std::string type = NetKeyTypeOfBlob(blob, found->len);
    const std::string fingerprint = NetFingerprint(blob, found->len);
    // Decided before the question, so nobody is asked about a key that cannot be named or shown.
    if (type.empty() || fingerprint.empty())
        return CURLKHSTAT_REJECT;
    if (!NetQuestions::Get().AcceptUnknownHostKey(check->host, check->port, fingerprint)) {
        // Lets the owner of the check tell a refused question from other connection failures.
        check->askedAndRefused = true;
        return CURLKHSTAT_REJECT;
    }
    // The entry is written here, so libcurl is told FINE and not to add the key itself. The result
    // is not looked at: an accepted key serves this connection even if it could not be stored.
    NetAddKnownHost(NetKnownHostsPath(), check->host, check->port, type, blob, found->len);
    return CURLKHSTAT_FINE;
}

}  // namespace

template <>
INetQuestions& ServiceSlot<INetQuestions>::Default()
{
    static NetRefusingQuestions sDefault;
    return sDefault;
}

void NetSetKnownHostsFile(const std::string& path) { NetKnownHostsOverride() = path; }

void NetApplyHostKeyCheck(CURL* easy, NetHostKeyCheck& check)
{
    const std::string path = NetKnownHostsPath();
    NetEnsureKnownHostsFile(path);
    // libcurl copies this string, so the local path may go out of scope.
    curl_easy_setopt(easy, CURLOPT_SSH_KNOWNHOSTS, path.c_str());
    curl_easy_setopt(easy, CURLOPT_SSH_KEYFUNCTION, NetOnHostKey);
    curl_easy_setopt(easy, CURLOPT_SSH_KEYDATA, &check);
}
