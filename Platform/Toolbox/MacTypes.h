#pragma once
// Basic types of the toolbox the system was designed for. The design's
// "long" is 32 bits: here it is int32_t, since Linux long is 64 bits.
#include <cstddef>
#include <cstdint>

typedef int8_t SInt8;
typedef uint8_t UInt8;
typedef int16_t SInt16;
typedef uint16_t UInt16;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef int64_t SInt64;
typedef uint64_t UInt64;
typedef uint8_t Byte;
typedef int8_t SignedByte;
typedef float Float32;
typedef double Float64;

typedef unsigned char Boolean;
typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef uint32_t FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode ResType;
typedef int32_t Fixed;
typedef uint16_t UniChar;
typedef uint32_t UniCharCount;
typedef int16_t ResIDT;
typedef int32_t MessageT;
typedef int32_t CommandT;
typedef int32_t PaneIDT;
typedef int32_t ClassIDT;
typedef int32_t ExceptionCode;
typedef int16_t ScriptCode;
typedef int16_t LangCode;
typedef uint32_t TextEncoding;
typedef int32_t ArrayIndexT;   // 1-based index into framework arrays
typedef uint32_t UInt32Date;   // seconds since 1 January 1904

typedef char* Ptr;
typedef Ptr* Handle;
typedef const char* ConstPtr;

// Byte counts of memory blocks. The design's are 32-bit; memory totals that
// can exceed 2 GB on today's machines use SInt64 where they are kept.
typedef int32_t Size;

typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str32[33];
typedef unsigned char Str31[32];
typedef unsigned char Str27[28];
typedef unsigned char Str15[16];
typedef unsigned char* StringPtr;
typedef StringPtr* StringHandle;
typedef const unsigned char* ConstStringPtr;
typedef const unsigned char* ConstStr255Param;
typedef const unsigned char* ConstStr63Param;
typedef const unsigned char* ConstStr31Param;

#ifndef nil
#define nil nullptr
#endif

constexpr OSErr noErr = 0;
enum { kNilOptions = 0 };

// QuickDraw's integer geometry: vertical first, as in the design.
struct Point {
    int16_t v;
    int16_t h;
};

struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

typedef Point* PointPtr;
typedef Rect* RectPtr;

inline bool operator==(const Point& a, const Point& b) { return a.v == b.v && a.h == b.h; }
inline bool operator==(const Rect& a, const Rect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline bool operator==(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

static_assert(sizeof(Point) == 4 && sizeof(Rect) == 8 && sizeof(RGBColor) == 6);

// Event record handed to periodicals and event handlers. The message may
// carry a window's address, so it is pointer-sized here.
typedef UInt16 EventKind;
typedef UInt16 EventModifiers;
struct EventRecord {
    EventKind what;
    uintptr_t message;
    UInt32 when;
    Point where;
    EventModifiers modifiers;
};

// The framework's text style record (272 bytes): size, style, justification,
// transfer mode, colour, font number, font name.
struct TextTraitsRecord {
    SInt16 size;
    SInt16 style;
    SInt16 justification;
    SInt16 mode;
    RGBColor color;
    SInt16 fontNumber;
    Str255 fontName;
};
typedef TextTraitsRecord* TextTraitsPtr;
typedef TextTraitsPtr* TextTraitsH;
static_assert(sizeof(TextTraitsRecord) == 272);

// Metrics of a font, in pixels.
struct FontInfo {
    int16_t ascent;
    int16_t descent;
    int16_t widMax;
    int16_t leading;
};
static_assert(sizeof(FontInfo) == 8);
