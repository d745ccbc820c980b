/*
 * Takes URL text apart and puts it into a form libcurl accepts. NetFindAuthority marks where the
 * scheme, login and host part lie, as indexes into the text; NetSplitURL and NetURLWithoutLogin
 * cut along these marks, and NetURLHasScheme relies on NetSplitURL. A login is percent-decoded as
 * it is split off, while the path keeps its escapes. The functions share no changing state, so
 * they can be called in any order.
 */
#include "Platform/Network/NetPrivate.h"
#include "Platform/Network/NetStreams.h"

#include <cctype>

namespace {

struct NetAuthority {
    size_t schemeEnd = 0;   // index of "://"
    size_t begin = 0;       // first character after "://"
    size_t loginEnd = 0;    // index of the "@" ending the login, or npos
    size_t end = 0;         // first "/", "?" or "#" after the host, or the text's end
};

bool NetFindAuthority(const std::string& url, NetAuthority& a)
{
    a.schemeEnd = url.find("://");
    if (a.schemeEnd == std::string::npos || a.schemeEnd == 0)
        return false;
    for (size_t i = 0; i < a.schemeEnd; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.'))
            return false;
    }
    a.begin = a.schemeEnd + 3;
    a.end = url.find_first_of("/?#", a.begin);
    if (a.end == std::string::npos)
        a.end = url.size();
    // A password may hold "@" only escaped, so the last one ends the login.
    const size_t at = url.rfind('@', a.end == 0 ? 0 : a.end - 1);
    a.loginEnd = at != std::string::npos && at >= a.begin ? at : std::string::npos;
    return true;
}

int NetHexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A "%" without two hex digits after it is copied as it stands: "%41" becomes "A", but "50%" stays
// "50%".
std::string NetPercentDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = NetHexValue(text[i + 1]);
            const int lo = NetHexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Leaves "%" alone, so escapes already in the text are not encoded twice: "a b%20c" becomes
// "a%20b%20c". It works on bytes, so a UTF-8 character outside ASCII becomes several escapes.
std::string NetEncodeForCurl(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool unsafe = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' ||
                            c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
        if (unsafe) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int NetDefaultPort(const std::string& scheme)
{
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    if (scheme == "ftp") return 21;
    if (scheme == "ftps") return 990;
    if (scheme == "sftp") return 22;
    return 0;
}

bool NetSplitURL(const std::string& url, NetURLParts& out)
{
    NetAuthority a;
    if (!NetFindAuthority(url, a))
        return false;
    NetURLParts parts;
    for (size_t i = 0; i < a.schemeEnd; ++i)
        parts.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    size_t hostBegin = a.begin;
    if (a.loginEnd != std::string::npos) {
        const std::string login = url.substr(a.begin, a.loginEnd - a.begin);
        // The first colon splits, and before decoding, so "a%3Ab:c:d" gives the user "a:b" and the
        // password "c:d".
        const size_t colon = login.find(':');
        parts.user = NetPercentDecode(login.substr(0, colon));
        if (colon != std::string::npos)
            parts.password = NetPercentDecode(login.substr(colon + 1));
        hostBegin = a.loginEnd + 1;
    }
    std::string hostPort = url.substr(hostBegin, a.end - hostBegin);
    std::string portText;
    // A bracketed IPv6 address holds colons of its own, so the port is looked for only after "]".
    // The brackets stay in the host: "[::1]:2121" gives "[::1]" and 2121.
    if (!hostPort.empty() && hostPort[0] == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos)
            return false;
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':')
                return false;
            portText = hostPort.substr(close + 2);
        }
        hostPort.resize(close + 1);
    } else if (const size_t colon = hostPort.find(':'); colon != std::string::npos) {
        portText = hostPort.substr(colon + 1);
        hostPort.resize(colon);
    }
    if (hostPort.empty())
        return false;
    for (char& c : hostPort)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    parts.host = hostPort;
    parts.port = NetDefaultPort(parts.scheme);
    // An empty port, as in "host:", keeps the scheme's default, which is 0 for an unknown scheme.
    if (!portText.empty()) {
        // Five digits reach 99999 at most, so the int cannot overflow before the range check.
        if (portText.size() > 5)
            return false;
        int port = 0;
        for (char c : portText) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
            port = port * 10 + (c - '0');
        }
        if (port == 0 || port > 65535)
            return false;
        parts.port = port;
    }
    parts.path = url.substr(a.end);
    // Assigned only after every check has passed, so out is unchanged when the answer is false.
    out = std::move(parts);
    return true;
}

bool NetURLHasScheme(const std::string& url, const char* scheme)
{
    NetURLParts parts;
    return NetSplitURL(url, parts) && parts.scheme == scheme;
}

std::string NetURLWithoutLogin(const std::string& url)
{
    NetAuthority a;
    if (!NetFindAuthority(url, a) || a.loginEnd == std::string::npos)
        return url;
    return url.substr(0, a.begin) + url.substr(a.loginEnd + 1);
}
