/*
 * Checks percent escaping, the validation of URL text, and the conversion between file paths and
 * URLs. Expected results are compared as UTF-8 text through the UTF8 helper. Escaping and
 * unescaping are tested on plain strings first, and the file URL tests then show both at work in
 * the two directions of a path conversion. Objects from Create and Copy calls are released by the
 * tests, while a string from CFURLGetString belongs to its URL.
 */
#include "Platform/CoreFoundation/CFURL.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Building a std::string from a null pointer is undefined, so null gets a text of its own. A
// failed conversion, which includes text too long for the buffer, does too, and either shows up as
// a readable mismatch.
std::string UTF8(CFStringRef s)
{
    if (!s)
        return "(null)";
    char buf[1024];
    if (!CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8))
        return "(unconvertible)";
    return buf;
}

}  // namespace

TEST(CFURL, AddingPercentEscapes)
{
    // The text in leave names characters to keep although they would be escaped, and escapeToo
    // names characters to escape although they are legal. Null stands for no such list.
    struct Case {
        const char* in;
        const char* leave;
        const char* escapeToo;
        const char* out;
    };
    // Legal and reserved characters such as '/', '?', '&' and '#' pass unchanged by default. A
    // character outside ASCII is escaped byte by byte in the given encoding, so the accented
    // letter becomes %C3%A9.
    const Case cases[] = {
        {"http://host/a b", nullptr, nullptr, "http://host/a%20b"},
        {"http://host/p?q=1&r=2#frag", nullptr, nullptr, "http://host/p?q=1&r=2#frag"},
        {"x<y>\"{}|\\^`", nullptr, nullptr, "x%3Cy%3E%22%7B%7D%7C%5C%5E%60"},
        {"caf\xC3\xA9", nullptr, nullptr, "caf%C3%A9"},
        {"a b", " ", nullptr, "a b"},
        {"a/b?c", nullptr, "/?", "a%2Fb%3Fc"},
    };
    for (const Case& c : cases) {
        CFStringRef in = CFStr(c.in);
        CFStringRef leave = c.leave ? CFStr(c.leave) : nullptr;
        CFStringRef too = c.escapeToo ? CFStr(c.escapeToo) : nullptr;
        CFStringRef out = CFURLCreateStringByAddingPercentEscapes(nullptr, in, leave, too,
                                                                  kCFStringEncodingUTF8);
        EXPECT_EQ(UTF8(out), c.out) << c.in;
        // The two lists are null in most cases, so this loop relies on CFRelease accepting null.
        for (CFTypeRef r : {static_cast<CFTypeRef>(in), static_cast<CFTypeRef>(leave),
                            static_cast<CFTypeRef>(too), static_cast<CFTypeRef>(out)})
            CFRelease(r);
    }
}

TEST(CFURL, ReplacingPercentEscapes)
{
    CFStringRef in = CFStr("a%20b%C3%A9%2F");
    CFStringRef all = CFURLCreateStringByReplacingPercentEscapes(nullptr, in, CFSTR(""));
    EXPECT_EQ(UTF8(all), "a b\xC3\xA9/");
    // The last argument lists characters whose escapes stay as they are: %2F remains while %20 and
    // %C3%A9 are decoded.
    CFStringRef some = CFURLCreateStringByReplacingPercentEscapes(nullptr, in, CFSTR("/"));
    EXPECT_EQ(UTF8(some), "a b\xC3\xA9%2F");
    // A null list replaces nothing and returns the same text.
    CFStringRef none = CFURLCreateStringByReplacingPercentEscapes(nullptr, in, nullptr);
    EXPECT_EQ(UTF8(none), "a%20b%C3%A9%2F");
    // An escape cut short, one without hex digits, and one that decodes to half a UTF-8 sequence.
    // Each makes the whole call return null, not a partly decoded string.
    for (const char* bad : {"a%2", "a%zz", "%C3"}) {
        CFStringRef b = CFStr(bad);
        EXPECT_EQ(CFURLCreateStringByReplacingPercentEscapes(nullptr, b, CFSTR("")), nullptr) << bad;
        CFRelease(b);
    }
    for (CFStringRef r : {in, all, some, none})
        CFRelease(r);
}

TEST(CFURL, FromStringAcceptsOnlyValidText)
{
    // A scheme is not required: a relative path is valid text even without a base.
    for (const char* good : {"http://example.org/a%20b?x=1", "ftp://h/p", "relative/path", ""}) {
        CFStringRef s = CFStr(good);
        CFURLRef u = CFURLCreateWithString(nullptr, s, nullptr);
        ASSERT_NE(u, nullptr) << good;
        EXPECT_EQ(UTF8(CFURLGetString(u)), good);
        CFRelease(u);
        CFRelease(s);
    }
    // A raw space, a cut escape, a digit outside hex, and a letter outside ASCII. The text is
    // refused and not escaped on the caller's behalf.
    for (const char* bad : {"http://a b", "http://x/%2", "http://x/%g0", "caf\xC3\xA9"}) {
        CFStringRef s = CFStr(bad);
        EXPECT_EQ(CFURLCreateWithString(nullptr, s, nullptr), nullptr) << bad;
        CFRelease(s);
    }
}

TEST(CFURL, FileURLsRoundTripTheirPath)
{
    CFStringRef path = CFStr("/tmp/My Files/caf\xC3\xA9 #1.fcs");
    CFURLRef u = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false);
    ASSERT_NE(u, nullptr);
    // The '#' must become %23. Left alone it would start a fragment, and the path would end before
    // "1.fcs".
    EXPECT_EQ(UTF8(CFURLGetString(u)), "file:///tmp/My%20Files/caf%C3%A9%20%231.fcs");
    CFStringRef back = CFURLCopyFileSystemPath(u, kCFURLPOSIXPathStyle);
    EXPECT_EQ(UTF8(back), "/tmp/My Files/caf\xC3\xA9 #1.fcs");
    CFStringRef last = CFURLCopyLastPathComponent(u);
    // The component comes back decoded, as a file name and not as URL text.
    EXPECT_EQ(UTF8(last), "caf\xC3\xA9 #1.fcs");
    CFStringRef scheme = CFURLCopyScheme(u);
    EXPECT_EQ(UTF8(scheme), "file");

    CFStringRef dir = CFStr("/tmp/dir");
    // The last argument marks the path as a directory, which adds a slash to the URL. Converting
    // back to a path drops that slash again.
    CFURLRef du = CFURLCreateWithFileSystemPath(nullptr, dir, kCFURLPOSIXPathStyle, true);
    EXPECT_EQ(UTF8(CFURLGetString(du)), "file:///tmp/dir/");
    CFStringRef dback = CFURLCopyFileSystemPath(du, kCFURLPOSIXPathStyle);
    EXPECT_EQ(UTF8(dback), "/tmp/dir");
    for (CFTypeRef r : {static_cast<CFTypeRef>(path), static_cast<CFTypeRef>(u),
                        static_cast<CFTypeRef>(back), static_cast<CFTypeRef>(last),
                        static_cast<CFTypeRef>(scheme), static_cast<CFTypeRef>(dir),
                        static_cast<CFTypeRef>(du), static_cast<CFTypeRef>(dback)})
        CFRelease(r);
}

TEST(CFURL, RelativeTextIsResolvedAgainstItsBase)
{
    CFStringRef b = CFStr("http://h/a/b/c?q");
    CFURLRef base = CFURLCreateWithString(nullptr, b, nullptr);
    CFStringRef r = CFStr("../d%20e");
    CFURLRef rel = CFURLCreateWithString(nullptr, r, base);
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(UTF8(CFURLGetString(rel)), "../d%20e");  // as given
    CFStringRef path = CFURLCopyFileSystemPath(rel, kCFURLPOSIXPathStyle);
    // The base path /a/b/c loses its last segment, ".." takes away b, and the relative part is
    // added to /a/ and decoded. The query of the base does not carry over.
    EXPECT_EQ(UTF8(path), "/a/d e");
    for (CFTypeRef x : {static_cast<CFTypeRef>(b), static_cast<CFTypeRef>(base),
                        static_cast<CFTypeRef>(r), static_cast<CFTypeRef>(rel),
                        static_cast<CFTypeRef>(path)})
        CFRelease(x);
}
