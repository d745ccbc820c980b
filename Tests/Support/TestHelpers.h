#pragma once
// Small helpers many test files need: one home for each, so that test files
// compiled together in one unity batch never define the same name twice.
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "Tests/Support/TestHelpers.h"

// True under CI=true, where nothing a test needs may be missing.
inline bool QyUnderCI()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// In a test body: data or a writer the test needs is missing. Under CI that
// is a fault of the set-up and fails the test; elsewhere the test skips,
// saying what is missing. `what` may be a stream expression (a << b).
#define QY_FAIL_OR_SKIP_MISSING(what)                                 \
    do {                                                              \
        if (QyUnderCI()) FAIL() << "missing under CI: " << what;      \
        GTEST_SKIP() << "missing: " << what;                          \
    } while (0)

// The characters of a string, for comparisons and failure messages.
inline std::string Str(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

// A new string object from UTF-8 text; the caller releases it.
inline CFStringRef CFStr(const char* utf8) { return CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8); }

// An element's XML text as it streams out.
inline std::string ElementText(SXMLElement& e)
{
    SString out;
    e.StreamTo(out);
    return Str(out);
}

// The characters of a Pascal string (length byte first).
inline std::string PStr(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The error code an action throws, 0 when it throws none.
inline ExceptionCode CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const LException& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// A point from its horizontal and vertical coordinates (the struct holds
// them the other way round).
inline Point P(SInt16 h, SInt16 v)
{
    Point p;
    p.h = h;
    p.v = v;
    return p;
}

inline std::string Str(Point p) { return "(" + std::to_string(p.h) + ", " + std::to_string(p.v) + ")"; }

// A column of a workspace's column layout; a heading longer than the field
// holds is cut.
inline SVColumn ColumnOfType(UInt8 type, const char* heading = "", SInt16 tab = 0, SInt16 width = 0,
                             SInt8 justification = 0)
{
    SVColumn c{};
    c.tabPosition = tab;
    c.columnWidth = width;
    c.justification = justification;
    c.columnType = type;
    const size_t length = std::min(std::strlen(heading), sizeof(c.heading) - 1);
    c.heading[0] = static_cast<unsigned char>(length);
    std::memcpy(c.heading + 1, heading, length);
    return c;
}

// Big-endian encodings as the stored forms write them.
inline std::string Be16(unsigned v) { return {char(v >> 8), char(v & 0xFF)}; }
inline std::string Be32(UInt32 v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string BeFloat(float f) { return Be32(std::bit_cast<UInt32>(f)); }

// The newest workspace stream version, the one tests write and read.
inline constexpr SInt32 kCurrentVersion = 125;

// A memory stream with the stream mix-in of the stored forms.
class CommonHandleStream : public LHandleStream, public SCommonStreamIO {};

// What a memory stream holds, as bytes or as characters.
inline std::vector<UInt8> StreamBytes(const LHandleStream& s)
{
    Handle h = s.GetDataHandle();
    if (h == nullptr) return {};
    const auto* p = reinterpret_cast<const UInt8*>(*h);
    return std::vector<UInt8>(p, p + s.GetLength());
}
inline std::string StreamString(const LHandleStream& s)
{
    Handle h = s.GetDataHandle();
    return h ? std::string(*h, static_cast<size_t>(s.GetLength())) : std::string();
}

// The preferences folder ($XDG_CONFIG_HOME, or the folder of inVariable)
// moved to a fresh folder under /tmp for one scope (or to inSub inside it);
// the old value comes back and the folder goes when the scope ends.
class ScopedConfigHome {
public:
    explicit ScopedConfigHome(const char* inPrefix = "qy-config", const char* inSub = nullptr,
                              const char* inVariable = "XDG_CONFIG_HOME")
        : fVariable(inVariable)
    {
        std::string templ = std::string("/tmp/") + inPrefix + "-XXXXXX";
        if (::mkdtemp(templ.data()) != nullptr) fRoot = templ;
        if (const char* old = std::getenv(fVariable.c_str())) {
            fHadOld = true;
            fOld = old;
        }
        const std::string home = inSub != nullptr ? fRoot + "/" + inSub : fRoot;
        ::setenv(fVariable.c_str(), home.c_str(), 1);
    }
    ~ScopedConfigHome()
    {
        if (fHadOld)
            ::setenv(fVariable.c_str(), fOld.c_str(), 1);
        else
            ::unsetenv(fVariable.c_str());
        std::error_code ec;
        if (!fRoot.empty()) std::filesystem::remove_all(fRoot, ec);
    }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;
    // The temporary folder; empty when it could not be made.
    const std::string& Root() const { return fRoot; }

private:
    std::string fVariable;
    std::string fRoot;
    std::string fOld;
    bool fHadOld = false;
};
