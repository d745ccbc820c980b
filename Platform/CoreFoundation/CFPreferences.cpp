/*
 * Keeps each application's preferences as a dictionary in memory, backed by one XML file per
 * application. A request turns the application ID into a file path, and the path selects a domain
 * that is loaded from its file on first use. Setting a value changes just the memory and marks the
 * domain dirty; synchronizing then writes the whole dictionary, or rereads the file if nothing was
 * changed. The writer and the Reader class are two halves of one text format and must be changed
 * together. One mutex guards all domains, and the public getters and setters take it themselves.
 */
#include "Platform/CoreFoundation/CFPreferences.h"

#include "Platform/CoreFoundation/CFInternal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/TextUtils.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

const CFStringRef kCFPreferencesCurrentApplication = CFSTR("kCFPreferencesCurrentApplication");
const CFStringRef kCFPreferencesAnyApplication = CFSTR("kCFPreferencesAnyApplication");
// The user and host constants complete the interface; the calls that accept them ignore those
// arguments, so they select no other file.
const CFStringRef kCFPreferencesCurrentUser = CFSTR("kCFPreferencesCurrentUser");
const CFStringRef kCFPreferencesAnyUser = CFSTR("kCFPreferencesAnyUser");
const CFStringRef kCFPreferencesCurrentHost = CFSTR("kCFPreferencesCurrentHost");
const CFStringRef kCFPreferencesAnyHost = CFSTR("kCFPreferencesAnyHost");

namespace {

// ---------------------------------------------------------------------------
// Text form: a property-list-like XML document in UTF-8.
//   <dict> <key>k</key> value ... </dict>, <array> value ... </array>,
//   <string>, <true/>, <false/>, <integer size="8|16|32|64">,
//   <real size="32|64">, <data> (Base64), <url>.

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const std::vector<UInt8>& in)
{
    std::string out;
    size_t i = 0;
    // Each three bytes form 24 bits, cut into four groups of six. Writing the test as i + 2 < size
    // avoids subtracting from an unsigned size, which would wrap for empty input.
    for (; i + 2 < in.size(); i += 3) {
        UInt32 v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    // One or two bytes remain. Example: the single byte 77 ('M') gives the groups 19 and 16, so
    // the text is "TQ==".
    if (i < in.size()) {
        UInt32 v = in[i] << 16;
        if (i + 1 < in.size())
            v |= in[i + 1] << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < in.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool Base64Decode(const std::string& in, std::vector<UInt8>& out)
{
    // Collects six bits a character and emits a byte once eight are there. Example: "TQ==" gives
    // 19, then 19 * 64 + 16 = 1232 with 12 bits; shifting by 4 yields 77, and the last 4 bits are
    // dropped. Older bits overflow out of acc unharmed, as just the newest are used.
    UInt32 acc = 0;
    int bits = 0;
    bool padding = false;
    for (char ch : in) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')
            continue;
        if (ch == '=') {
            padding = true;
            continue;
        }
        const char* p = std::strchr(kBase64, ch);
        // strchr also finds the terminating zero of the alphabet, hence the separate test for
        // '\0'. Once a '=' was seen, just white space and further '=' may follow.
        if (!p || ch == '\0' || padding)
            return false;
        acc = (acc << 6) | static_cast<UInt32>(p - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<UInt8>((acc >> bits) & 0xFF));
        }
    }
    return true;
}

// UTF-16 to escaped UTF-8 text; control characters and lone surrogate
// halves become character references so that they survive.
void AppendEscaped(std::string& out, const std::u16string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        UniChar c = s[i];
        UInt32 cp = c;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Example: the units 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra step of i passes over the second half of the pair.
            cp = 0x10000 + ((static_cast<UInt32>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || (c < 0x20 && c != '\t' && c != '\n') ||
                   c == 0xFFFE || c == 0xFFFF) {
            char buf[16];
            // A lone 0xD800 becomes "&#xD800;", which ReadText turns back into the same unit; it
            // has no valid UTF-8 form of its own.
            std::snprintf(buf, sizeof buf, "&#x%X;", static_cast<unsigned>(c));
            out += buf;
            continue;
        }
        // The continue statements belong to the for loop, so an escaped character skips
        // AppendUTF8. Quotes can stay as they are because this text goes between tags and not into
        // attributes.
        switch (cp) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            default: break;
        }
        AppendUTF8(out, cp);
    }
}

std::string FormatReal(double d, bool single)
{
    // Not-a-number and the infinities are spelled the way strtod reads them, so they come back
    // when the file is loaded.
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d < 0 ? "-inf" : "inf";
    char buf[40];
    // Nine significant digits identify any float and seventeen any double, so reading the text
    // gives the same value. The float 0.1 is written as 0.100000001.
    std::snprintf(buf, sizeof buf, single ? "%.9g" : "%.17g", d);
    return buf;
}

void WriteValue(std::string& out, CFTypeRef v, int depth);

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth), '\t'); }

void WriteDict(std::string& out, CFDictionaryRef d, int depth)
{
    if (d->entries.empty()) {
        Indent(out, depth);
        out += "<dict/>\n";
        return;
    }
    Indent(out, depth);
    out += "<dict>\n";
    // Entries are kept in order of addition, so saving unchanged values again gives the same text.
    for (auto& e : d->entries) {
        auto key = static_cast<CFTypeRef>(e.first);
        if (CFGetTypeID(key) != kQYCFTypeIDString)
            continue;  // the text form has string keys only
        Indent(out, depth + 1);
        out += "<key>";
        AppendEscaped(out, static_cast<CFStringRef>(key)->chars);
        out += "</key>\n";
        WriteValue(out, static_cast<CFTypeRef>(e.second), depth + 1);
    }
    Indent(out, depth);
    out += "</dict>\n";
}

void WriteValue(std::string& out, CFTypeRef v, int depth)
{
    switch (CFGetTypeID(v)) {
        case kQYCFTypeIDString:
            Indent(out, depth);
            out += "<string>";
            AppendEscaped(out, static_cast<CFStringRef>(v)->chars);
            out += "</string>\n";
            break;
        case kQYCFTypeIDBoolean:
            Indent(out, depth);
            out += CFBooleanGetValue(static_cast<CFBooleanRef>(v)) ? "<true/>\n" : "<false/>\n";
            break;
        case kQYCFTypeIDNumber: {
            auto n = static_cast<CFNumberRef>(v);
            Indent(out, depth);
            if (n->IsFloat()) {
                bool single = n->type == kCFNumberFloat32Type;
                out += single ? "<real size=\"32\">" : "<real size=\"64\">";
                out += FormatReal(n->d, single);
                out += "</real>\n";
            } else {
                // The size attribute records the stored type, so an SInt16 is an SInt16 again
                // after loading and not merely an equal number.
                int size = n->type == kCFNumberSInt8Type    ? 8
                           : n->type == kCFNumberSInt16Type ? 16
                           : n->type == kCFNumberSInt32Type ? 32
                                                            : 64;
                out += "<integer size=\"" + std::to_string(size) + "\">" + std::to_string(n->i) +
                       "</integer>\n";
            }
            break;
        }
        case kQYCFTypeIDData:
            Indent(out, depth);
            out += "<data>" + Base64Encode(static_cast<CFDataRef>(v)->bytes) + "</data>\n";
            break;
        case kQYCFTypeIDURL:
            Indent(out, depth);
            out += "<url>";
            // The resolved text is ASCII, so widening each char to a UTF-16 unit is correct. The
            // base is not written; a URL read back is absolute and has none.
            AppendEscaped(out, std::u16string(static_cast<CFURLRef>(v)->absolute.begin(),
                                              static_cast<CFURLRef>(v)->absolute.end()));
            out += "</url>\n";
            break;
        case kQYCFTypeIDArray: {
            auto a = static_cast<CFArrayRef>(v);
            Indent(out, depth);
            if (a->values.empty()) {
                out += "<array/>\n";
                break;
            }
            out += "<array>\n";
            // Items carry no names in the text, so their order in the file is their order in the
            // array.
            for (const void* item : a->values)
                WriteValue(out, static_cast<CFTypeRef>(item), depth + 1);
            Indent(out, depth);
            out += "</array>\n";
            break;
        }
        case kQYCFTypeIDDictionary: WriteDict(out, static_cast<CFDictionaryRef>(v), depth); break;
        default: break;  // no text form
    }
}

// The reader: strict about structure, so that a damaged file is noticed and
// read as empty instead of half-read.
class Reader {
public:
    explicit Reader(const std::string& text) : mText(text) {}

    CFTypeRef ReadDocument()
    {
        // Accepts the value either inside a plist element or bare. The result is a reference that
        // the caller must release, or null when anything in the text does not fit.
        SkipMisc();
        bool plist = false;
        std::string name;
        std::map<std::string, std::string> attrs;
        bool empty = false;
        size_t save = mPos;
        if (!ReadStartTag(name, attrs, empty))
            return nullptr;
        if (name == "plist") {
            if (empty)
                return nullptr;
            plist = true;
        } else {
            // The first tag was not a wrapper, so it belongs to the value itself; going back lets
            // ReadValue read it again.
            mPos = save;
        }
        CFTypeRef v = ReadValue(0);
        if (!v)
            return nullptr;
        SkipMisc();
        if (plist && !ReadEndTag("plist")) {
            CFRelease(v);
            return nullptr;
        }
        SkipMisc();
        // Anything left over after the document makes the whole text invalid, so the finished
        // value is thrown away.
        if (mPos != mText.size()) {
            CFRelease(v);
            return nullptr;
        }
        return v;
    }

private:
    // Bounds the recursion of ReadValue so that deeply nested text cannot exhaust the stack. The
    // outermost value has depth 0, and a value at depth 257 fails the document.
    static constexpr int kMaxDepth = 256;

    void SkipSpace()
    {
        // strchr would match a zero character against the end of its list, so zero is excluded
        // explicitly and stays an error in the text.
        while (mPos < mText.size() && std::strchr(" \t\r\n", mText[mPos]) && mText[mPos] != '\0')
            ++mPos;
    }

    // White space, the declaration, comments and a document type.
    void SkipMisc()
    {
        for (;;) {
            SkipSpace();
            // mPos never goes beyond the size of the text, which compare requires; at the very end
            // it simply finds no match. An unclosed construct moves to the end, and the reads that
            // follow then fail.
            if (mText.compare(mPos, 2, "<?") == 0) {
                size_t end = mText.find("?>", mPos);
                mPos = end == std::string::npos ? mText.size() : end + 2;
            } else if (mText.compare(mPos, 4, "<!--") == 0) {
                size_t end = mText.find("-->", mPos);
                mPos = end == std::string::npos ? mText.size() : end + 3;
            } else if (mText.compare(mPos, 2, "<!") == 0) {
                // This test has to come after the one for comments, which also begin with "<!" but
                // may contain a '>' before they end.
                size_t end = mText.find('>', mPos);
                mPos = end == std::string::npos ? mText.size() : end + 1;
            } else {
                return;
            }
        }
    }

    bool ReadStartTag(std::string& name, std::map<std::string, std::string>& attrs, bool& empty)
    {
        SkipMisc();
        // An end tag is refused without moving on, so the position still points at it.
        if (mPos >= mText.size() || mText[mPos] != '<' || mText.compare(mPos, 2, "</") == 0)
            return false;
        size_t end = mText.find('>', mPos);
        if (end == std::string::npos)
            return false;
        // Example: for <integer size="32"> the tag text is split into the name "integer" and the
        // attribute size with the value 32.
        std::string tag = mText.substr(mPos + 1, end - mPos - 1);
        mPos = end + 1;
        // The trailing slash is removed before the name is cut off, so <true/> and <true /> both
        // give the name "true".
        empty = !tag.empty() && tag.back() == '/';
        if (empty)
            tag.pop_back();
        size_t sp = tag.find_first_of(" \t\r\n");
        name = tag.substr(0, sp);
        attrs.clear();
        // Each round takes one name="value" pair and continues behind its closing quote. Remaining
        // text without a '=' ends the loop, while a value without both double quotes fails the
        // tag.
        while (sp != std::string::npos && sp < tag.size()) {
            size_t eq = tag.find('=', sp);
            if (eq == std::string::npos)
                break;
            std::string key = Trim(tag.substr(sp, eq - sp));
            size_t q1 = tag.find('"', eq);
            size_t q2 = q1 == std::string::npos ? q1 : tag.find('"', q1 + 1);
            if (q2 == std::string::npos)
                return false;
            attrs[key] = tag.substr(q1 + 1, q2 - q1 - 1);
            sp = q2 + 1;
        }
        return !name.empty();
    }

    static std::string Trim(const std::string& s)
    {
        size_t a = s.find_first_not_of(" \t\r\n");
        size_t b = s.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    }

    bool ReadEndTag(const char* name)
    {
        SkipMisc();
        std::string want = std::string("</") + name;
        if (mText.compare(mPos, want.size(), want) != 0)
            return false;
        // The comparison matched just a prefix, so the '>' must follow after optional white space.
        // That is why "</dictionary>" does not close "dict".
        mPos += want.size();
        SkipSpace();
        if (mPos >= mText.size() || mText[mPos] != '>')
            return false;
        ++mPos;
        return true;
    }

    // Character data up to the next '<', references replaced.
    bool ReadText(std::u16string& out)
    {
        // Text must be followed by a tag, so a missing '<' means the file was cut short. The
        // position stays on the '<' for ReadEndTag.
        size_t end = mText.find('<', mPos);
        if (end == std::string::npos)
            return false;
        std::string raw = mText.substr(mPos, end - mPos);
        mPos = end;
        // Raw bytes gather here and are converted in one go, so a character of several UTF-8 bytes
        // is never split. They must be flushed before each reference to keep the order of the
        // output.
        std::string pending;
        auto flush = [&]() -> bool {
            bool ok = false;
            out += qycf::FromUTF8(pending, &ok);
            pending.clear();
            return ok;
        };
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                pending.push_back(raw[i]);
                continue;
            }
            size_t semi = raw.find(';', i);
            if (semi == std::string::npos || !flush())
                return false;
            std::string ref = raw.substr(i + 1, semi - i - 1);
            // Continues behind the semicolon, as the loop's own step adds one.
            i = semi;
            if (ref == "amp") out.push_back(u'&');
            else if (ref == "lt") out.push_back(u'<');
            else if (ref == "gt") out.push_back(u'>');
            else if (ref == "quot") out.push_back(u'"');
            else if (ref == "apos") out.push_back(u'\'');
            else if (ref.size() > 1 && ref[0] == '#') {
                char* endp = nullptr;
                // strtoul reports overflow through errno and does not clear it, so an old error
                // would be mistaken for a new one.
                errno = 0;
                unsigned long cp = ref[1] == 'x' || ref[1] == 'X'
                                       ? std::strtoul(ref.c_str() + 2, &endp, 16)
                                       : std::strtoul(ref.c_str() + 1, &endp, 10);
                if (errno || !endp || *endp || cp > 0x10FFFF)
                    return false;
                // Reverses the pairing in AppendEscaped: 0x1F600 less 0x10000 is 0xF600, which
                // splits into 0x3D and 0x200 and gives 0xD83D and 0xDE00.
                if (cp >= 0x10000) {
                    cp -= 0x10000;
                    out.push_back(static_cast<UniChar>(0xD800 + (cp >> 10)));
                    out.push_back(static_cast<UniChar>(0xDC00 + (cp & 0x3FF)));
                } else {
                    // Surrogate values are taken as they are, which is how a lone half written by
                    // AppendEscaped is restored.
                    out.push_back(static_cast<UniChar>(cp));
                }
            } else {
                return false;
            }
        }
        return flush();
    }

    bool ReadSimple(const char* name, bool empty, std::u16string& text)
    {
        text.clear();
        // An element such as <string/> has no end tag to read and stands for empty text.
        if (empty)
            return true;
        return ReadText(text) && ReadEndTag(name);
    }

    static bool ParseInteger(const std::string& s, SInt64& out)
    {
        std::string t = Trim(s);
        if (t.empty())
            return false;
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(t.c_str(), &end, 10);
        // Rejects a number too large for 64 bits, which sets errno, as well as trailing characters
        // such as the "x" in "12x".
        if (errno || !end || *end)
            return false;
        out = v;
        return true;
    }

    CFTypeRef ReadValue(int depth)
    {
        // Reads one element with everything inside it and returns a reference the caller must
        // release. Null means failure, and each container on the way up releases what it has built
        // and fails too.
        if (depth > kMaxDepth)
            return nullptr;
        std::string name;
        std::map<std::string, std::string> attrs;
        bool empty = false;
        if (!ReadStartTag(name, attrs, empty))
            return nullptr;
        std::u16string text;
        if (name == "true" || name == "false") {
            // The long form <true></true> is accepted as well as <true/>.
            if (!empty && !ReadEndTag(name.c_str()))
                return nullptr;
            // No retain is needed for the shared booleans, since the caller's release does nothing
            // to them.
            return name == "true" ? kCFBooleanTrue : kCFBooleanFalse;
        }
        if (name == "string") {
            if (!ReadSimple("string", empty, text))
                return nullptr;
            return qycf::MakeString(std::move(text));
        }
        if (name == "integer") {
            SInt64 v;
            if (!ReadSimple("integer", empty, text) || !ParseInteger(qycf::ToUTF8(text), v))
                return nullptr;
            // A missing or unfamiliar size is read as 64 bits. A number too large for its stated
            // size keeps its low bytes, so 300 with size 8 becomes 44.
            std::string size = attrs.count("size") ? attrs["size"] : "64";
            if (size == "8") { SInt8 x = static_cast<SInt8>(v); return CFNumberCreate(nullptr, kCFNumberSInt8Type, &x); }
            if (size == "16") { SInt16 x = static_cast<SInt16>(v); return CFNumberCreate(nullptr, kCFNumberSInt16Type, &x); }
            if (size == "32") { SInt32 x = static_cast<SInt32>(v); return CFNumberCreate(nullptr, kCFNumberSInt32Type, &x); }
            return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
        }
        if (name == "real") {
            if (!ReadSimple("real", empty, text))
                return nullptr;
            std::string t = Trim(qycf::ToUTF8(text));
            char* end = nullptr;
            double d = std::strtod(t.c_str(), &end);
            // Requires the whole trimmed text to be used up; strtod alone would accept "1.5abc" as
            // 1.5.
            if (t.empty() || !end || *end)
                return nullptr;
            if (attrs.count("size") && attrs["size"] == "32") {
                float f = static_cast<float>(d);
                return CFNumberCreate(nullptr, kCFNumberFloat32Type, &f);
            }
            return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
        }
        if (name == "data") {
            std::vector<UInt8> bytes;
            if (!ReadSimple("data", empty, text) || !Base64Decode(qycf::ToUTF8(text), bytes))
                return nullptr;
            return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
        }
        if (name == "url") {
            if (!ReadSimple("url", empty, text))
                return nullptr;
            CFStringRef s = qycf::MakeString(std::move(text));
            CFURLRef u = CFURLCreateWithString(nullptr, s, nullptr);
            // The URL holds its own reference to the string, so the one made here is given up.
            CFRelease(s);
            return u;
        }
        if (name == "array") {
            CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
            if (empty)
                return a;
            for (;;) {
                SkipMisc();
                // An end tag of any name ends the loop; ReadEndTag below then checks that it is
                // the right one.
                if (mText.compare(mPos, 2, "</") == 0)
                    break;
                CFTypeRef item = ReadValue(depth + 1);
                if (!item) {
                    CFRelease(a);
                    return nullptr;
                }
                CFArrayAppendValue(a, item);
                // The array retained the item when it was appended, so the reader's own reference
                // is released.
                CFRelease(item);
            }
            if (!ReadEndTag("array")) {
                CFRelease(a);
                return nullptr;
            }
            return a;
        }
        if (name == "dict") {
            CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                 &kCFTypeDictionaryValueCallBacks);
            if (empty)
                return d;
            for (;;) {
                SkipMisc();
                if (mText.compare(mPos, 2, "</") == 0)
                    break;
                std::string keyTag;
                bool keyEmpty = false;
                // Keys and values must alternate, so anything but a key element at this point
                // fails the dictionary.
                if (!ReadStartTag(keyTag, attrs, keyEmpty) || keyTag != "key" ||
                    !ReadSimple("key", keyEmpty, text)) {
                    CFRelease(d);
                    return nullptr;
                }
                CFStringRef key = qycf::MakeString(text);
                // The key is already owned while its value is read, so the failure path has to
                // release it along with the dictionary.
                CFTypeRef value = ReadValue(depth + 1);
                if (!value) {
                    CFRelease(key);
                    CFRelease(d);
                    return nullptr;
                }
                // A key that occurs twice ends up with the later value.
                CFDictionarySetValue(d, key, value);
                CFRelease(key);
                CFRelease(value);
            }
            if (!ReadEndTag("dict")) {
                CFRelease(d);
                return nullptr;
            }
            return d;
        }
        // An element name not handled above fails the document instead of being skipped.
        return nullptr;
    }

    // A reference and not a copy: the text must outlive the reader, as the local string in
    // LoadFile does.
    const std::string& mText;
    size_t mPos = 0;
};

// ---------------------------------------------------------------------------
// Domains

struct Domain {
    // Owned by the domain and null until DomainFor loads the file.
    CFMutableDictionaryRef values = nullptr;
    // Set when memory has changes that the file lacks; it decides whether synchronizing writes or
    // rereads.
    bool dirty = false;
};

std::mutex& PrefsMutex()
{
    // Built on the first call, so other static initializers can use it. It is not recursive: a
    // function that holds it must not call one of the public functions that lock it.
    static std::mutex sMutex;
    return sMutex;
}

// Keyed by file path, so a change of the preferences folder (tests) gives
// fresh domains. Never destroyed: values may be asked for during exit.
std::map<std::string, Domain>& Domains()
{
    static auto* sDomains = new std::map<std::string, Domain>;
    return *sDomains;
}

CFMutableDictionaryRef NewDict()
{
    // The type callbacks make the dictionary retain its keys and values and compare keys by
    // content, so a key string need not be the same object. The caller owns the result.
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

bool WriteFileAtomically(const std::string& path, const std::string& text);

// Copies path's bytes to the first free "<path>.damaged[-N]" beside it.
bool KeepPreferencesFileAside(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream ss;
    ss << in.rdbuf();
    // Tries ".damaged", then ".damaged-1" up to ".damaged-99", and gives up with false when all of
    // them are taken. Earlier copies are never overwritten.
    for (int n = 0; n < 100; ++n) {
        std::string aside = path + ".damaged" + (n == 0 ? std::string() : "-" + std::to_string(n));
        struct stat st;
        // lstat looks at the name itself, so even a symbolic link that leads nowhere counts as
        // taken.
        if (lstat(aside.c_str(), &st) == 0)
            continue;
        return WriteFileAtomically(aside, ss.str());
    }
    return false;
}

// The file's values; an absent or damaged file gives an empty dictionary.
// A damaged file is copied aside first: the next write would replace it.
CFMutableDictionaryRef LoadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return NewDict();
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    Reader reader(text);
    CFTypeRef v = reader.ReadDocument();
    // Valid text may still hold another kind of value at the top, such as an array; it cannot
    // serve as a domain and is treated as damaged.
    if (CFGetTypeID(v) != kQYCFTypeIDDictionary) {
        CFRelease(v);
        // A file of nothing but white space holds no values worth a copy.
        if (text.find_first_not_of(" \t\r\n") != std::string::npos)
            KeepPreferencesFileAside(path);
        return NewDict();
    }
    // The domain needs a dictionary that can be changed, so it gets a mutable copy and the value
    // that was read is released.
    CFMutableDictionaryRef d = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(v));
    CFRelease(v);
    return d;
}

bool MakeFolders(const std::string& path)
{
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 passes over the leading slash. For "/home/u/.config" the rounds
        // create "/home", "/home/u" and finally the whole path, where pos is npos and the loop
        // ends.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        // New folders are open to the owner alone. A name that exists already is accepted here,
        // even if it is a plain file, which the check at the end catches.
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Temporary file beside the target, written, flushed to disk, renamed over
// the target: the old file stays whole until the new one is complete. It goes
// through the toolbox's file calls, as every save does.
bool WriteFileAtomically(const std::string& path, const std::string& text)
{
    // The path must contain a slash, which separates the folder from the file name; paths from
    // QYCFPreferencesFileFor do.
    size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash);
    if (!MakeFolders(folder))
        return false;
    FSSpec folderSpec, target, temp;
    if (FSPathMakeFSSpec(folder, &folderSpec) != noErr)
        return false;
    // A missing target is normal on the first save, so fnfErr is let through and other errors stop
    // the write.
    const OSErr targetErr = FSPathMakeFSSpec(path, &target);
    if (targetErr != noErr && targetErr != fnfErr)
        return false;
    const std::string stem = "." + path.substr(slash + 1) + ".";
    // The temporary file lies in the target's own folder, because a rename works just within one
    // file system.
    if (FSpMakeUniqueTempFile(&folderSpec, stem.c_str(), &temp) != noErr)
        return false;
    SInt16 ref = 0;
    OSErr err = FSpOpenDF(&temp, fsRdWrPerm, &ref);
    if (err == noErr) {
        size_t done = 0;
        while (err == noErr && done < text.size()) {
            // Writes at most 1 MiB (1048576 bytes) at a time, which keeps the count well inside an
            // SInt32. A text of 2.5 MiB takes three rounds.
            SInt32 count = static_cast<SInt32>(std::min<size_t>(text.size() - done, 1 << 20));
            err = FSWrite(ref, &count, text.data() + done);
            // FSWrite leaves in count the number of bytes it wrote, so the next round starts right
            // behind them.
            done += static_cast<size_t>(count);
        }
        if (err == noErr)
            err = FSFlushFork(ref);
        // The file is closed even after a failed write, but the first error is the one that is
        // kept.
        const OSErr closeErr = FSClose(ref);
        if (err == noErr)
            err = closeErr;
    }
    if (err == noErr)
        err = FSpReplaceFile(&temp, &target);
    // After a failure at any step the temporary file is removed and the target has not been
    // replaced.
    if (err != noErr)
        FSpDelete(&temp);
    return err == noErr;
}

Domain& DomainFor(const std::string& path)
{
    // Call with the mutex held. The first access creates an empty domain and fills it from the
    // file. Elements of a map do not move, so the returned reference stays valid when other
    // domains are added.
    Domain& d = Domains()[path];
    if (!d.values)
        d.values = LoadFile(path);
    return d;
}

// A copy that later changes of a mutable original do not reach.
CFTypeRef DeepCopy(CFTypeRef v)
{
    // Containers are copied with all they hold, since a copy of the outer one alone would still
    // share mutable inner ones.
    switch (CFGetTypeID(v)) {
        case kQYCFTypeIDString: return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(v));
        case kQYCFTypeIDData: return CFDataCreateCopy(nullptr, static_cast<CFDataRef>(v));
        case kQYCFTypeIDArray: {
            CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
            for (const void* item : static_cast<CFArrayRef>(v)->values) {
                CFTypeRef c = DeepCopy(static_cast<CFTypeRef>(item));
                CFArrayAppendValue(a, c);
                // The new array retained the copy, so the reference from DeepCopy is released.
                CFRelease(c);
            }
            return a;
        }
        case kQYCFTypeIDDictionary: {
            CFMutableDictionaryRef d = NewDict();
            for (auto& e : static_cast<CFDictionaryRef>(v)->entries) {
                CFTypeRef k = DeepCopy(static_cast<CFTypeRef>(e.first));
                CFTypeRef c = DeepCopy(static_cast<CFTypeRef>(e.second));
                CFDictionarySetValue(d, k, c);
                CFRelease(k);
                CFRelease(c);
            }
            return d;
        }
        // Other kinds, such as numbers and booleans, are shared through one more reference, so the
        // caller releases the result in every case.
        default: return CFRetain(v);
    }
}

}  // namespace

std::string QYCFPreferencesFolder()
{
    // Reads the environment anew on each call, so a changed variable leads to other paths and with
    // them to other domains. A relative XDG_CONFIG_HOME is ignored, as it would depend on the
    // current directory.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/Qyntel";
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; the user database is asked next, and /tmp is the last resort.
    // With HOME set to /home/u the folder lies below /home/u/.config.
    std::string h = home && home[0] ? home : "";
    if (h.empty()) {
        if (struct passwd* pw = getpwuid(getuid()))
            h = pw->pw_dir ? pw->pw_dir : "";
    }
    if (h.empty())
        h = "/tmp";
    return h + "/.config/Qyntel";
}

bool QYCFPreferencesKeepAside(CFStringRef applicationID)
{
    // Returns false when the file cannot be read, when no free name is left or when the copy
    // cannot be written. The original stays where it is.
    return KeepPreferencesFileAside(QYCFPreferencesFileFor(applicationID));
}

std::string QYCFPreferencesFileFor(CFStringRef applicationID)
{
    std::string name;
    // A null ID means the current application, the same as the constant for it.
    if (!applicationID || CFEqual(applicationID, kCFPreferencesCurrentApplication))
        name = "Qyntel";
    else if (CFEqual(applicationID, kCFPreferencesAnyApplication))
        name = "GlobalPreferences";
    else
        name = qycf::ToUTF8(applicationID->chars);
    // One path component, whatever the domain's name holds.
    for (char& c : name) {
        // Example: the ID "a/b" gives the file name "a_b.plist" and not a file "b.plist" in a
        // folder "a".
        if (c == '/' || c == '\0')
            c = '_';
    }
    // An ID such as ".." becomes "_..", so the file is not hidden and the name cannot stand for a
    // folder.
    if (name.empty() || name[0] == '.')
        name.insert(0, "_");
    return QYCFPreferencesFolder() + "/" + name + ".plist";
}

CFTypeRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID)
{
    if (!key)
        return nullptr;
    std::lock_guard<std::mutex> lock(PrefsMutex());
    Domain& d = DomainFor(QYCFPreferencesFileFor(applicationID));
    // The value is retained while the lock is still held, so it stays alive even if another thread
    // replaces it right afterwards. The caller releases it.
    return CFRetain(static_cast<CFTypeRef>(CFDictionaryGetValue(d.values, key)));
}

void CFPreferencesSetAppValue(CFStringRef key, CFTypeRef value, CFStringRef applicationID)
{
    if (!key)
        return;
    std::lock_guard<std::mutex> lock(PrefsMutex());
    Domain& d = DomainFor(QYCFPreferencesFileFor(applicationID));
    // A null value is the way to delete a key.
    if (!value) {
        CFDictionaryRemoveValue(d.values, key);
    } else {
        // The stored value must not change behind the lock when the caller later alters its own
        // array or dictionary; the key is copied for the same reason.
        CFTypeRef copy = DeepCopy(value);
        CFStringRef keyCopy = CFStringCreateCopy(nullptr, key);
        CFDictionarySetValue(d.values, keyCopy, copy);
        CFRelease(keyCopy);
        CFRelease(copy);
    }
    // Nothing reaches the file until the domain is synchronized.
    d.dirty = true;
}

Boolean CFPreferencesAppSynchronize(CFStringRef applicationID)
{
    std::lock_guard<std::mutex> lock(PrefsMutex());
    std::string path = QYCFPreferencesFileFor(applicationID);
    Domain& d = DomainFor(path);
    if (!d.dirty) {
        // With no changes of its own the domain takes over whatever the file holds now, so edits
        // by another process become visible. A dirty domain does not merge them: its dictionary
        // replaces the whole file.
        CFMutableDictionaryRef fresh = LoadFile(path);
        CFRelease(d.values);
        d.values = fresh;
        return true;
    }
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    WriteDict(text, d.values, 0);
    text += "</plist>\n";
    // On failure the domain stays dirty with its values intact, so a later call tries again.
    if (!WriteFileAtomically(path, text))
        return false;
    d.dirty = false;
    return true;
}

Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat)
{
    // The lock is taken and released inside this call, and the reference obtained keeps the value
    // alive for the tests below.
    CFTypeRef v = CFPreferencesCopyAppValue(key, applicationID);
    bool valid = false;
    bool result = false;
    if (CFGetTypeID(v) == kQYCFTypeIDBoolean) {
        valid = true;
        result = CFBooleanGetValue(static_cast<CFBooleanRef>(v));
    } else if (CFGetTypeID(v) == kQYCFTypeIDNumber) {
        SInt64 n = 0;
        // The result can be ignored because a converted value is stored even when inexact. A real
        // 0.5 is truncated to 0 and so reads as false, yet still counts as a valid format.
        CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &n);
        valid = true;
        result = n != 0;
    }
    CFRelease(v);
    if (keyExistsAndHasValidFormat)
        *keyExistsAndHasValidFormat = valid;
    return result;
}

CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat)
{
    CFTypeRef v = CFPreferencesCopyAppValue(key, applicationID);
    bool valid = false;
    SInt64 n = 0;
    if (CFGetTypeID(v) == kQYCFTypeIDNumber) {
        // Fractions are dropped and large reals clamped: a stored 2.7 gives 2 with a valid format.
        // A value that is no number leaves n at 0 and the format invalid.
        CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &n);
        valid = true;
    }
    CFRelease(v);
    if (keyExistsAndHasValidFormat)
        *keyExistsAndHasValidFormat = valid;
    return static_cast<CFIndex>(n);
}

CFTypeRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef,
                                 CFStringRef)
{
    // User and host are ignored, so each combination of them reaches the same domain as the
    // application calls.
    return CFPreferencesCopyAppValue(key, applicationID);
}

void CFPreferencesSetValue(CFStringRef key, CFTypeRef value, CFStringRef applicationID,
                           CFStringRef, CFStringRef)
{
    // Stores into the application's one domain, where CFPreferencesCopyValue finds the value again
    // under any user and host.
    CFPreferencesSetAppValue(key, value, applicationID);
}

Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef, CFStringRef)
{
    return CFPreferencesAppSynchronize(applicationID);
}

std::string QYCFPreferencesCopyAppString(const char* key, CFStringRef applicationID)
{
    CFStringRef cfKey = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFPreferencesCopyAppValue(cfKey, applicationID);
    std::string text;
    // Values of other kinds are not converted, so a stored number gives empty text.
    if (value != nullptr && CFGetTypeID(value) == CFStringGetTypeID()) {
        char buffer[2048];
        // The buffer limits the UTF-8 text to 2047 bytes and a terminator. When the conversion
        // fails the result stays empty, which a caller cannot tell from a missing key.
        if (CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8))
            text = buffer;
    }
    if (value != nullptr) CFRelease(value);
    // The key made for the lookup is owned here and is released whether or not a value was found.
    CFRelease(cfKey);
    return text;
}
