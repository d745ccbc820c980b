#pragma once
// Text services of the toolbox for Mac Roman text: the codec to and from
// UTF-8, case conversion, ordering, numbers and length-prefixed strings.
//
// Case and order follow Mac Roman: UppercaseText maps every letter that has
// an upper-case form in Mac Roman (a-z and the accented letters); ß, ı and
// the Greek and mathematical signs are left alone. CompareText orders by
// letters first, ignoring case and accents (ligatures count as their two
// letters: Æ as AE, ß as ss), with punctuation and symbols before digits
// and digits before letters; ties are broken by accents (plain before
// accented), then by case (upper before lower), then by bytes. Lengths are
// 32-bit: texts of any size are compared and converted.
#include "Platform/Toolbox/MacTypes.h"

#include <string>
#include <string_view>

// ---- codec ------------------------------------------------------------------------

// The Unicode code point of a Mac Roman byte (0x00-0x7F are ASCII).
UInt32 MacRomanToUnicode(UInt8 b);
// The Mac Roman byte of a code point, or -1 when Mac Roman lacks it.
int UnicodeToMacRoman(UInt32 codePoint);

// Appends the UTF-8 form of one code point.
void AppendUTF8(std::string& out, UInt32 codePoint);
// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is
// malformed (overlong forms, surrogates and code points past U+10FFFF too).
size_t DecodeUTF8(std::string_view s, size_t i, UInt32& codePoint);

std::string MacRomanToUTF8(std::string_view macRoman);
std::string MacRomanToUTF8(const void* bytes, size_t n);
// A letter followed by a combining accent is read as the accented letter.
// Characters that Mac Roman lacks, and malformed UTF-8 bytes, become
// lossByte; *lossy (when given) tells whether that happened. A lossByte of 0
// drops them.
std::string UTF8ToMacRoman(std::string_view utf8, char lossByte = '?', bool* lossy = nullptr);

// ---- case and order --------------------------------------------------------------------

void UppercaseText(Ptr textPtr, SInt32 len, ScriptCode script = 0);
void LowercaseText(Ptr textPtr, SInt32 len, ScriptCode script = 0);
// Removes accents (é -> e); letters without a plain form are kept.
void StripDiacritics(Ptr textPtr, SInt32 len, ScriptCode script = 0);
void UppercaseStripDiacritics(Ptr textPtr, SInt32 len, ScriptCode script = 0);
UInt8 MacRomanToUpper(UInt8 b);
UInt8 MacRomanToLower(UInt8 b);

// -1, 0 or 1 as a sorts before, with or after b. itl2Handle is ignored.
SInt16 CompareText(const void* aPtr, const void* bPtr, SInt32 aLen, SInt32 bLen,
                   Handle itl2Handle = nullptr);
// 0 when the texts are the same bytes, 1 otherwise.
SInt16 IdenticalText(const void* aPtr, const void* bPtr, SInt32 aLen, SInt32 bLen,
                     Handle itl2Handle = nullptr);
// Length-byte strings: RelString orders by bytes after folding case and/or
// accents as asked (-1, 0, 1); EqualString is RelString == 0.
SInt16 RelString(ConstStr255Param a, ConstStr255Param b, Boolean caseSensitive, Boolean diacSensitive);
Boolean EqualString(ConstStr255Param a, ConstStr255Param b, Boolean caseSensitive, Boolean diacSensitive);

// ---- numbers -------------------------------------------------------------------------

// Decimal text with '-' before negative numbers.
void NumToString(SInt32 theNum, Str255 theString);
// Reads an optional sign and digits; stops at the first other byte. Wraps
// as 32-bit, as the design did.
void StringToNum(ConstStr255Param theString, SInt32* theNum);

// ---- length-prefixed strings -------------------------------------------------------------

// Copies of at most 255 characters.
void c2pstrcpy(Str255 dst, const char* src);
void p2cstrcpy(char* dst, ConstStr255Param src);
void CopyCStringToPascal(const char* src, Str255 dst);
void CopyPascalStringToC(ConstStr255Param src, char* dst);
// In place.
StringPtr c2pstr(char* aStr);
char* p2cstr(StringPtr aStr);
// dst = src (length byte included).
void PLstrcpy(StringPtr dst, ConstStr255Param src);
SInt16 PLstrcmp(ConstStr255Param a, ConstStr255Param b);
StringPtr PLstrcat(StringPtr dst, ConstStr255Param src);
// The std::string of a length-byte string, and back (cut to 255).
std::string PStringToStd(ConstStr255Param p);
void StdToPString(std::string_view s, Str255 dst);
