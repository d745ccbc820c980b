// Fuzzes the text form of CoreFoundation values: whatever reads must write
// back a text that reads to the same text again.
#include "Platform/Framework/LException.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/CFTextForm.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 16)) return 0;
    SString text(reinterpret_cast<const char*>(data), static_cast<SInt32>(size));
    CFTypeRef v = nullptr;
    try {
        v = ConvertToCFType(text);
    } catch (const LException& e) {
        int c = e.GetErrorCode();
        if (c != 9932 && c != 10001) { fprintf(stderr, "code %d\n", c); abort(); }
        return 0;
    }
    if (!v) return 0;
    SString once, twice;
    ConvertToString(v, once);
    CFRelease(v);
    CFTypeRef w = ConvertToCFType(once);
    ConvertToString(w, twice);
    CFRelease(w);
    if (once.Length() != twice.Length() || memcmp(once.Data(), twice.Data(), once.Length()) != 0) {
        fprintf(stderr, "not stable\n"); abort();
    }
    return 0;
}
