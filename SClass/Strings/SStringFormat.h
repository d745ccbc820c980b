#pragma once
// Numbers, dates and times as text and back, natural-order comparison, and
// quoting. The number formats are the ones the person sees everywhere:
// a given count of significant figures, fixed notation for moderate
// magnitudes and a compact scientific notation otherwise.
#include "Platform/Toolbox/MacTypes.h"

class SString;

// Character sets used when reading numbers.
extern const char cDigitChars[];             // "0123456789"
extern const char cFloatingChars[];          // "0123456789+-."
extern const char cIntegerChars[];           // "0123456789+-"
extern const char cUnsignedFloatingChars[];  // "0123456789."
// Letters for thousands, millions, thousands of millions, millions of millions.
extern const char kEngAbbr[];                // "KMGA"
constexpr char kExponentChar = 'e';
// The default trim set of tokens: space and tab.
extern const char cTabSpace[];

// Date forms of the platform (short, long, abbreviated).
enum { kShortDateForm = 0, kLongDateForm = 1, kAbbrevDateForm = 2 };

// Numbers to text; out is replaced.
void Float2NiceString(float x, SString& out, SInt16 sigFigs);
void Double2NiceString(double x, SString& out, SInt16 sigFigs);
// Fixed notation; exponent is the decimal exponent of x. sigFigs < 0 asks
// for exactly -sigFigs decimals.
void Float2String(float x, SString& out, SInt16 sigFigs, SInt32 exponent);
void Double2String(double x, SString& out, SInt16 sigFigs, SInt32 exponent);
void Float2SciString(float x, SString& out, SInt16 sigFigs);
void IntegerWithCommas(SInt32 n, SString& out);
void IntegerWithEngineeringAbbr(float x, SString& out);
void NumToCardinalString(SInt32 n, SString& out);

// Dates (seconds since 1904) and times.
void DateToString(UInt32 seconds, SString& out);
void GetDateStr(SString& out, SInt32 dateForm);
void GetTimeStr(SString& out, Boolean withSeconds);
void GetDateAndTimeStr(SString& out, SInt32 dateForm, Boolean unused = false);
void GetNumericDateStr(SString& out);
bool StringToDate(const SString& text, UInt32& seconds);
bool StringTimeToSeconds(SString& text, SInt32& seconds);

// Natural order: -1, 0 or 1; runs of digits compare as numbers.
SInt32 CompareComponents(const char* a, SInt32 lengthA, const char* b, SInt32 lengthB,
                         Boolean caseSensitive);

// The text in single quotes, its own single quotes turned into double quotes.
SString Quoted(const char* text);
bool IsOneOf(char c, const char* set);

// The application's short version string; empty when unknown.
SString GetAppVersionString();
void GetAppVersionString(SString& out);
