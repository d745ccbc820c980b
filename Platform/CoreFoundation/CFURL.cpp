/*
 * Turns text, raw bytes or POSIX paths into URL objects and gives back their text, scheme and
 * path. The creators end in MakeURL, which keeps the text as given, a reference to the base, and
 * an absolute text resolved once against that base. The readers of scheme and path split that
 * absolute text on demand, so nothing parsed is stored. MakeURL narrows the text without a check,
 * so callers must hand it ASCII, either validated or escaped. The two percent-escape functions
 * work on plain strings and need no URL object.
 */
#include "Platform/CoreFoundation/CFInternal.h"

#include <cctype>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool IsAlnum(UInt32 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHex(UInt32 c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Call only after IsHex has accepted c: whatever is neither a decimal digit nor a lower-case
// letter is computed as if it were 'A' to 'F'.
int HexValue(UInt32 c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return static_cast<int>(c - 'A' + 10);
}

// Characters that may stand in a URL as they are: unreserved, reserved, and
// the fragment and escape marks.
bool IsLegalURLChar(UInt32 c)
{
    // strchr also finds the terminating NUL when asked for 0, so without the c != 0 test a NUL
    // would count as legal.
    return IsAlnum(c) || (c < 0x80 && std::strchr("-_.!~*'();/?:@&=+$,#%[]", static_cast<int>(c)) &&
                          c != 0);
}

// Characters a file path keeps unescaped in a file URL.
bool IsPathChar(UInt8 c)
{
    // "%", "?" and "#" are missing from the set on purpose of the format: left bare in a path,
    // Split would take them for an escape's text, a query or a fragment.
    return IsAlnum(c) || (c != 0 && std::strchr("-._~/!$&'()*+,;=:@", c));
}

// A null set contains nothing. The search is by single UTF-16 unit, so half of a surrogate pair
// can match by itself.
bool Contains(CFStringRef set, UniChar c)
{
    return set && set->chars.find(c) != std::u16string::npos;
}

// Bytes of the UTF-8 sequence a lead byte starts (0 for no lead byte).
size_t Utf8Length(UInt8 lead)
{
    // Looks at the lead byte's high bits and nothing else. Continuation bytes (0x80 to 0xBF) give
    // 0; whether the following bytes fit is left to qycf::FromUTF8.
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

void AppendEscape(std::string& out, UInt8 b)
{
    static const char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
}

// A URL text is ASCII, without characters that must be escaped, and every
// "%" starts a two-digit escape.
bool ValidURLText(const std::u16string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        UniChar c = s[i];
        if (c >= 0x80 || !IsLegalURLChar(c))
            return false;
        // Must come before the next test, which reads s[i + 1] and s[i + 2]. For "a%4", i is 1 and
        // the size 3, so 1 + 2 >= 3 rejects it.
        if (c == '%' && i + 2 >= s.size())
            return false;
        if (c == '%' && !(IsHex(s[i + 1]) && IsHex(s[i + 2])))
            return false;
    }
    return true;
}

std::string ASCII(const std::u16string& s)
{
    std::string out;
    out.reserve(s.size());
    for (UniChar c : s)
        out.push_back(static_cast<char>(c));
    return out;
}

struct Parts {
    std::string scheme;     // without ':'
    bool hasAuthority = false;
    std::string authority;  // without "//"
    std::string path;
    std::string query;      // with '?'
    std::string fragment;   // with '#'
};

Parts Split(const std::string& s)
{
    Parts p;
    size_t i = 0;
    size_t colon = s.find(':');
    // A colon ends a scheme only if a letter comes first and scheme characters fill the space up
    // to it. In "a/b:c" the "/" fails that test, so the whole text stays a path.
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(s[0]))) {
        bool ok = true;
        for (size_t k = 0; k < colon; ++k) {
            char c = s[k];
            if (!(IsAlnum(static_cast<UInt8>(c)) || c == '+' || c == '-' || c == '.'))
                ok = false;
        }
        if (ok) {
            p.scheme = s.substr(0, colon);
            i = colon + 1;
        }
    }
    if (s.compare(i, 2, "//") == 0) {
        p.hasAuthority = true;
        // The authority runs to the first "/", "?" or "#", so "//h?q" has the authority "h", an
        // empty path and the query "?q".
        size_t end = s.find_first_of("/?#", i + 2);
        if (end == std::string::npos)
            end = s.size();
        p.authority = s.substr(i + 2, end - i - 2);
        i = end;
    }
    size_t end = s.find_first_of("?#", i);
    if (end == std::string::npos)
        end = s.size();
    p.path = s.substr(i, end - i);
    i = end;
    if (i < s.size() && s[i] == '?') {
        size_t h = s.find('#', i);
        if (h == std::string::npos)
            h = s.size();
        p.query = s.substr(i, h - i);
        i = h;
    }
    if (i < s.size())
        p.fragment = s.substr(i);
    return p;
}

std::string Join(const Parts& p)
{
    std::string s;
    if (!p.scheme.empty())
        s += p.scheme + ":";
    if (p.hasAuthority)
        s += "//" + p.authority;
    return s + p.path + p.query + p.fragment;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string input)
{
    // Moves segments from input to output, and each pass shortens input, so the loop ends. For
    // "/a/b/../c", output grows to "/a/b"; "/../c" then becomes "/c" and drops "/b", which leaves
    // "/a/c".
    std::string output;
    auto dropLastSegment = [&output] {
        // With no slash left in output everything is erased, so ".." cannot climb above the root:
        // "/../a" gives "/a".
        size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.replace(0, 3, "/");
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0) {
            input.replace(0, 4, "/");
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // The search skips a leading "/" so that at least one character moves per pass;
            // finding that same slash would move nothing and loop forever.
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            if (next == std::string::npos)
                next = input.size();
            output += input.substr(0, next);
            input.erase(0, next);
        }
    }
    return output;
}

// RFC 3986 reference resolution.
std::string Resolve(const std::string& base, const std::string& rel)
{
    Parts r = Split(rel);
    // A reference with its own scheme is returned untouched, dot segments included.
    if (!r.scheme.empty())
        return rel;
    Parts b = Split(base);
    Parts t;
    t.scheme = b.scheme;
    if (r.hasAuthority) {
        t.hasAuthority = true;
        t.authority = r.authority;
        t.path = RemoveDotSegments(r.path);
        t.query = r.query;
    } else {
        t.hasAuthority = b.hasAuthority;
        t.authority = b.authority;
        if (r.path.empty()) {
            t.path = b.path;
            t.query = r.query.empty() ? b.query : r.query;
        } else {
            if (r.path[0] == '/') {
                t.path = RemoveDotSegments(r.path);
            } else {
                std::string merged;
                if (b.hasAuthority && b.path.empty())
                    merged = "/" + r.path;
                else {
                    size_t slash = b.path.rfind('/');
                    merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
                }
                t.path = RemoveDotSegments(merged);
            }
            t.query = r.query;
        }
    }
    t.fragment = r.fragment;
    return Join(t);
}

// Replaces every escape; false for a malformed one or bytes that are not UTF-8.
bool Unescape(const std::string& s, std::u16string& out)
{
    // Bytes are gathered first and decoded together at the end, because one character may span
    // several escapes: "%C3%A9" is a single é.
    std::string bytes;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (i + 2 >= s.size() || !IsHex(static_cast<UInt8>(s[i + 1])) ||
                !IsHex(static_cast<UInt8>(s[i + 2])))
                return false;
            bytes.push_back(static_cast<char>(HexValue(static_cast<UInt8>(s[i + 1])) * 16 +
                                              HexValue(static_cast<UInt8>(s[i + 2]))));
            i += 2;
        } else {
            bytes.push_back(s[i]);
        }
    }
    bool ok = false;
    out = qycf::FromUTF8(bytes, &ok);
    return ok;
}

// The new URL takes its own references to text and base, so the caller keeps and must still
// release its own. Since base->absolute is already resolved, a chain of bases needs no walking.
CFURLRef MakeURL(CFStringRef text, CFURLRef base)
{
    auto* u = new QYCFURL;
    u->string = static_cast<CFStringRef>(CFRetain(text));
    u->base = static_cast<CFURLRef>(CFRetain(base));
    std::string s = ASCII(text->chars);
    u->absolute = base ? Resolve(base->absolute, s) : s;
    return u;
}

}  // namespace

// Balances the two CFRetain calls in MakeURL.
QYCFURL::~QYCFURL()
{
    CFRelease(string);
    CFRelease(base);
}

// Compares text and base, not the resolved form, so two URLs that resolve to the same absolute
// text can still be unequal.
bool QYCFURL::Equals(const QYCFObject& other) const
{
    auto& o = static_cast<const QYCFURL&>(other);
    return CFEqual(string, o.string) && CFEqual(base, o.base);
}

// Equal URLs have equal texts, so leaving the base out is consistent with Equals; URLs that differ
// just in their base share a hash.
CFHashCode QYCFURL::Hash() const { return CFHash(string); }

CFTypeID CFURLGetTypeID() { return kQYCFTypeIDURL; }

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL)
{
    if (!URLString || !ValidURLText(URLString->chars))
        return nullptr;
    // Without a base a relative text is accepted too. Its absolute form is then the relative text
    // itself, and CFURLCopyScheme returns null for it.
    return MakeURL(URLString, baseURL);
}

CFURLRef CFURLCreateWithBytes(CFAllocatorRef allocator, const UInt8* URLBytes, CFIndex length,
                              CFStringEncoding encoding, CFURLRef baseURL)
{
    CFStringRef s = CFStringCreateWithBytes(allocator, URLBytes, length, encoding, false);
    if (!s)
        return nullptr;
    CFURLRef u = CFURLCreateWithString(allocator, s, baseURL);
    // The URL holds its own reference by now, so the temporary string can go whether or not
    // creation succeeded.
    CFRelease(s);
    return u;
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory)
{
    if (!buffer || bufLen <= 0)
        return nullptr;
    std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
    if (path[0] != '/') {
        // A current folder whose path does not fit in 4096 bytes with its NUL makes getcwd fail,
        // and the result is null.
        std::vector<char> cwd(4096);
        if (!getcwd(cwd.data(), cwd.size()))
            return nullptr;
        std::string dir(cwd.data());
        if (dir.empty() || dir.back() != '/')
            dir += "/";
        path = dir + path;
    }
    // The slash matters when this URL serves as a base: Resolve cuts after the last "/", so "c"
    // against "/a/b/" gives "/a/b/c", but against "/a/b" it gives "/a/c".
    if (isDirectory && path.back() != '/')
        path += "/";
    std::string text = "file://";
    for (unsigned char c : path) {
        if (IsPathChar(c))
            text.push_back(static_cast<char>(c));
        else
            AppendEscape(text, c);
    }
    CFStringRef s = qycf::MakeString(std::u16string(text.begin(), text.end()));
    CFURLRef u = MakeURL(s, nullptr);
    CFRelease(s);
    return u;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory)
{
    if (!filePath || filePath->chars.empty() || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    std::string utf8 = qycf::ToUTF8(filePath->chars);
    return CFURLCreateFromFileSystemRepresentation(
        allocator, reinterpret_cast<const UInt8*>(utf8.data()), static_cast<CFIndex>(utf8.size()),
        isDirectory);
}

CFStringRef CFURLGetString(CFURLRef anURL) { return anURL ? anURL->string : nullptr; }

CFStringRef CFURLCopyScheme(CFURLRef anURL)
{
    if (!anURL)
        return nullptr;
    // Taken from the absolute text, so a relative URL reports the scheme of its base.
    Parts p = Split(anURL->absolute);
    if (p.scheme.empty())
        return nullptr;
    return qycf::MakeString(std::u16string(p.scheme.begin(), p.scheme.end()));
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle)
{
    if (!anURL || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    Parts p = Split(anURL->absolute);
    std::u16string path;
    if (!Unescape(p.path, path))
        return nullptr;
    // The size test keeps the root "/" from becoming empty; "/a/" becomes "/a".
    if (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    return qycf::MakeString(std::move(path));
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen)
{
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    if (!path)
        return false;
    std::string utf8 = qycf::ToUTF8(path->chars);
    CFRelease(path);
    // The extra byte is for the NUL that memcpy takes along from c_str(). On failure nothing is
    // written to buffer.
    if (!buffer || static_cast<CFIndex>(utf8.size()) + 1 > maxBufLen)
        return false;
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return true;
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url)
{
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    if (!path)
        return nullptr;
    // Copied before the release, which may free path and its characters.
    std::u16string s = path->chars;
    CFRelease(path);
    if (s == u"/")
        return qycf::MakeString(s);
    // CFURLCopyFileSystemPath has already removed a final slash, so a folder "/a/b/" yields "b"
    // and not an empty name.
    size_t slash = s.rfind(u'/');
    return qycf::MakeString(slash == std::u16string::npos ? s : s.substr(slash + 1));
}

CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef, CFStringRef originalString,
                                                    CFStringRef charactersToLeaveUnescaped,
                                                    CFStringRef legalURLCharactersToBeEscaped,
                                                    CFStringEncoding encoding)
{
    if (!originalString)
        return nullptr;
    const std::u16string& s = originalString->chars;
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        UniChar c = s[i];
        // charactersToLeaveUnescaped wins when a character is in both sets. "%" counts as legal,
        // so an existing "%20" stays as it is unless legalURLCharactersToBeEscaped contains "%".
        bool keep = Contains(charactersToLeaveUnescaped, c) ||
                    (c < 0x80 && IsLegalURLChar(c) && !Contains(legalURLCharactersToBeEscaped, c));
        if (keep && c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // One character (a surrogate pair counts as one) in the encoding.
        size_t units = (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                        s[i + 1] <= 0xDFFF)
                           ? 2
                           : 1;
        QYCFString one(s.substr(i, units));
        UInt8 bytes[8];
        CFIndex used = 0;
        // With a loss byte of 0 the conversion stops at a character the encoding lacks, so done
        // falls short of units and the whole call returns null. An é becomes "%C3%A9" in UTF-8 but
        // "%8E" in Mac Roman.
        CFIndex done = CFStringGetBytes(&one, CFRangeMake(0, static_cast<CFIndex>(units)), encoding, 0,
                                        false, bytes, sizeof bytes, &used);
        if (done != static_cast<CFIndex>(units))
            return nullptr;
        if (keep) {  // a non-ASCII character the caller wants as it is
            out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(used));
        } else {
            for (CFIndex k = 0; k < used; ++k)
                AppendEscape(out, bytes[k]);
        }
        // Steps over the second half of a surrogate pair; the loop's own ++i accounts for the
        // first.
        i += units - 1;
    }
    bool ok = false;
    std::u16string chars = qycf::FromUTF8(out, &ok);
    if (!ok)
        chars.assign(out.begin(), out.end());
    return qycf::MakeString(std::move(chars));
}

CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef, CFStringRef originalString,
                                                       CFStringRef charactersToLeaveEscaped)
{
    if (!originalString)
        return nullptr;
    // In this case the text is copied without a look at its escapes, so malformed ones do not lead
    // to null here.
    if (!charactersToLeaveEscaped)
        return CFStringCreateCopy(nullptr, originalString);
    const std::u16string& s = originalString->chars;
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != u'%') {
            out.push_back(s[i++]);
            continue;
        }
        // A run of escapes is decoded as UTF-8 bytes.
        size_t start = i;
        std::string bytes;
        while (i < s.size() && s[i] == u'%') {
            if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2]))
                return nullptr;
            bytes.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 3;
        }
        // Character by character, so that only the ones to leave stay escaped.
        size_t b = 0;
        while (b < bytes.size()) {
            UInt8 lead = static_cast<UInt8>(bytes[b]);
            size_t len = Utf8Length(lead);
            // Rejects a stray continuation byte and a sequence cut short by the end of the run. A
            // character cannot continue past an unescaped one.
            if (len == 0 || b + len > bytes.size())
                return nullptr;
            bool ok = false;
            std::u16string decoded = qycf::FromUTF8(bytes.substr(b, len), &ok);
            if (!ok)
                return nullptr;
            bool leave = false;
            for (UniChar c : decoded)
                leave = leave || Contains(charactersToLeaveEscaped, c);
            // Each decoded byte came from three characters, so byte b starts at start + 3 * b. In
            // "%41%2F" with "/" to be left, b is 1 and the three characters from offset 3 are
            // copied, which also keeps the case of the original digits.
            if (leave)
                out.append(s, start + 3 * b, 3 * len);
            else
                out += decoded;
            b += len;
        }
    }
    return qycf::MakeString(std::move(out));
}
