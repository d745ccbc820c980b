#pragma once
// The text form of CoreFoundation values built of numbers, booleans,
// strings, data, dictionaries and arrays: a four-letter tag, one space and a
// body. Nested texts stand between "<" and ">" with every ">" doubled:
//   "Numb 2.5"   "Bool T"   "Strg text"   "Data 3 5 *abc\r"
//   "Dict 1 <Strg Batchable><Bool T>"   "Aray 2 <Strg a>>b><Strg c>"
// Integers are written exactly, fractions with 17 significant digits, so
// every number reads back as the same value.
#include "Platform/CoreFoundation/CoreFoundation.h"
#include "Platform/Toolbox/MacTypes.h"

class SString;

extern const char* const kCF_Number;       // "Numb"
extern const char* const kCF_Bool;         // "Bool"
extern const char* const kCF_String;       // "Strg"
extern const char* const kCF_Data;         // "Data"
extern const char* const kCF_Dictionary;   // "Dict"
extern const char* const kCF_Array;        // "Aray"

// Replaces out with the text form of value. A value of another kind (a
// URL, ...) is a failed check "false" (LException 9932).
void ConvertToString(CFTypeRef value, SString& out);

// A new value (the caller releases it) from a text form. A missing "<" or
// an unknown tag is a failed check (9932); a count or length that the rest
// of the text cannot hold, or a text that ends early, throws
// LException(10001). Nothing is leaked on either.
CFTypeRef ConvertToCFType(const SString& text);
