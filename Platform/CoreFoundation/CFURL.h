#pragma once
// URLs held as their (percent-escaped) text.
#include "Platform/CoreFoundation/CFBase.h"
#include "Platform/CoreFoundation/CFString.h"

struct QYCFURL;
typedef const QYCFURL* CFURLRef;

typedef CFIndex CFURLPathStyle;
enum : CFURLPathStyle { kCFURLPOSIXPathStyle = 0 };

CFTypeID CFURLGetTypeID();
// Null when the text is not a valid URL (characters that must be escaped,
// or a "%" not followed by two hexadecimal digits). A relative text is
// resolved against baseURL when one is given.
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
CFURLRef CFURLCreateWithBytes(CFAllocatorRef allocator, const UInt8* URLBytes, CFIndex length,
                              CFStringEncoding encoding, CFURLRef baseURL);
// "file://" and the escaped UTF-8 path; a folder ends with "/". A relative
// path is taken from the current folder.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory);

// The URL's text; not owned by the caller.
CFStringRef CFURLGetString(CFURLRef anURL);
// The absolute URL's text, owned by the caller.
CFStringRef CFURLCopyScheme(CFURLRef anURL);
// The path with escapes replaced and no trailing "/" (except the root);
// null when the URL has no path.
CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);
// The unescaped path as UTF-8 with a NUL; false when it does not fit.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen);
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);

// Escapes, as %XX of the encoding's bytes, every character that may not
// stand in a URL, except those in charactersToLeaveUnescaped, and also the
// legal ones in legalURLCharactersToBeEscaped. Null when a character has no
// form in the encoding.
CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef allocator,
                                                    CFStringRef originalString,
                                                    CFStringRef charactersToLeaveUnescaped,
                                                    CFStringRef legalURLCharactersToBeEscaped,
                                                    CFStringEncoding encoding);
// Replaces %XX escapes (UTF-8) except those of charactersToLeaveEscaped
// (null: replace none; empty: replace all). Null for a malformed escape or
// bytes that are not UTF-8.
CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef allocator,
                                                       CFStringRef originalString,
                                                       CFStringRef charactersToLeaveEscaped);
