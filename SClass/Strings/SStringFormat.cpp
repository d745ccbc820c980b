// Numbers, dates and times as text, natural-order comparison and quoting.
#include "SClass/Strings/SStringFormat.h"

#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/Resources.h"
#include "SClass/Strings/SString.h"

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

// Turns numbers, dates and times into text, reads dates and times back, and compares texts in
// natural order. The "nice" number routines pick between fixed notation, where a decimal exponent
// decides how many decimals are needed, and a scientific form built digit by digit, and then strip
// zeros. Number formatting and parsing through the C library is held to the C locale, so the
// decimal sign stays a point. Results go to an output string whose old content is replaced, and
// most failures show as a plain value such as "0" or as a false return.
const char cDigitChars[] = "0123456789";
const char cFloatingChars[] = "0123456789+-.";
const char cIntegerChars[] = "0123456789+-";
const char cUnsignedFloatingChars[] = "0123456789.";
// One letter per factor of 1000, indexed by the number of divisions less one.
const char kEngAbbr[] = "KMGA";

namespace {

// Numbers are written with a decimal point whatever locale the GUI library
// put the process in.
class StCNumericLocale {
public:
    StCNumericLocale()
    {
        static locale_t sC = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        mOld = uselocale(sC);
    }
    ~StCNumericLocale() { uselocale(mOld); }

private:
    locale_t mOld;
};

// "%.*f" of x with the given decimals, of any length.
void FormatFixed(double x, int decimals, SString& out)
{
    StCNumericLocale cLocale;
    char small[64];
    // snprintf returns the length the full text needs, without the NUL. Up to 63 characters fit
    // here; 1e70 without decimals needs 71 and is written again into a buffer of the exact size.
    int n = std::snprintf(small, sizeof small, "%.*f", decimals, x);
    if (n < 0) {
        out.Clear();
        return;
    }
    if (n < static_cast<int>(sizeof small)) {
        out.Assign(small, n);
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", decimals, x);
    out.Assign(big.data(), n);
}

// Trailing zeros of a fixed text with a point, then a point left at the end.
void StripFixedZeros(SString& out)
{
    // Without a point the zeros are part of the number: "100" must stay, while "2.500" becomes
    // "2.5" and "3.000" becomes "3".
    if (out.Find('.') < 0)
        return;
    SInt32 n = out.Length();
    const char* s = out.Data();
    while (n > 0 && s[n - 1] == '0')
        --n;
    if (n > 0 && s[n - 1] == '.')
        --n;
    out.Truncate(n);
}

// The decimal exponent: log10 truncated toward zero, minus 1 below 1.
SInt32 DecimalExponent(double a)
{
    if (!(a > 0) || !std::isfinite(a))
        return 0;
    SInt32 e = static_cast<SInt32>(std::trunc(std::log10(a)));
    if (a < 1)
        --e;
    return e;
}

void NonFinite(double x, SString& out)
{
    if (std::isnan(x))
        out.Assign("0");
    else
        out.Assign(x < 0 ? "-inf" : "inf");
}

// Zeros at the end of the mantissa (before the 'e') go; a point stays.
void StripMantissaZeros(SString& out)
{
    SInt32 e = out.Find(kExponentChar);
    if (e < 0)
        return;
    SInt32 m = e;
    const char* s = out.Data();
    while (m > 0 && s[m - 1] == '0')
        --m;
    if (m < e)
        out.Delete(m, e - m);
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// A null set matches nothing, and neither does a NUL character, because the scan stops at the
// terminator before comparing it.
bool InSet(char c, const char* set)
{
    if (!set)
        return false;
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

}  // namespace

// ---- numbers to text -----------------------------------------------------------------

// Fixed notation with sigFigs figures for a number whose decimal exponent is
// given, or exactly -sigFigs decimals when sigFigs is negative.
static void FixedWithFigures(double x, SString& out, SInt16 sigFigs, SInt32 exponent,
                             int maxDecimals)
{
    int decimals;
    if (sigFigs < 0) {
        decimals = -sigFigs;
    } else {
        // Three figures of 3.14159 (exponent 0) need 2 decimals: "3.14". 12345.6 (exponent 4)
        // would need -2, which becomes 0 and gives "12346", so digits before the point are not
        // rounded away.
        decimals = sigFigs - exponent - 1;
        decimals = decimals < 0 ? 0 : (decimals > maxDecimals ? maxDecimals : decimals);
    }
    FormatFixed(x, decimals, out);
    // A negative sigFigs asks for a set number of decimals, so its zeros stay: -2 turns 3.1 into
    // "3.10".
    if (sigFigs >= 0)
        StripFixedZeros(out);
}

void Float2String(float x, SString& out, SInt16 sigFigs, SInt32 exponent)
{
    FixedWithFigures(x, out, sigFigs, exponent, 9);
}

void Double2String(double x, SString& out, SInt16 sigFigs, SInt32 exponent)
{
    FixedWithFigures(x, out, sigFigs, exponent, 16);
}

namespace {

// The scientific form, computed in the precision of T (float for the
// design's routine; double only for magnitudes a float cannot hold).
template <class T>
void SciString(T x, SString& out, SInt16 sigFigs)
{
    if (x == 0 || std::isnan(x)) {
        out.Assign("0");
        return;
    }
    if (!std::isfinite(x)) {
        NonFinite(x, out);
        return;
    }
    SInt32 n = sigFigs < 1 ? 1 : sigFigs;
    T a = std::fabs(x);
    SInt32 e = static_cast<SInt32>(std::trunc(std::log10(static_cast<double>(a))));
    if (a < 1)
        --e;
    T m = static_cast<T>(static_cast<double>(a) * std::pow(10.0, -e));
    // A power of ten below 1 can land here: 0.01f gets exponent -3 and a mantissa of 10, which
    // becomes 1 with exponent -2.
    if (m == T(10)) {
        ++e;
        m = T(1);
    }
    // Guard against a logarithm that came out one off: a digit must be 0-9.
    if (m >= T(10)) {
        m = m / T(10);
        ++e;
    } else if (m < T(1)) {
        m = m * T(10);
        --e;
    }

    char text[80];
    SInt32 len = 0;
    // Produces one digit more than asked for, to round by. The limit of 70 keeps a large sigFigs
    // inside the buffer, with room for the point and a carried digit.
    for (SInt32 i = 0; i < n + 1 && len < 70; ++i) {
        int digit = static_cast<int>(m);
        digit = digit < 0 ? 0 : (digit > 9 ? 9 : digit);
        text[len++] = static_cast<char>('0' + digit);
        if (i == 0 && n > 1)
            text[len++] = '.';
        m = (m - static_cast<T>(digit)) * T(10);
    }
    // The last digit rounds the rest.
    char last = text[--len];
    bool carriedOut = false;
    // The carry walks left over nines and skips the point. If it runs off the front, a 1 is
    // inserted: 9996 with three figures goes from "9.99" to "10.00", is cut to "10.0", and keeps
    // exponent 3.
    if (last >= '5') {
        SInt32 i = len - 1;
        for (; i >= 0; --i) {
            if (text[i] == '.')
                continue;
            if (text[i] == '9') {
                text[i] = '0';
            } else {
                ++text[i];
                break;
            }
        }
        if (i < 0) {
            std::memmove(text + 1, text, static_cast<size_t>(len));
            text[0] = '1';
            ++len;
            carriedOut = true;
        }
    }
    SInt32 keep = n + (n > 1 ? 1 : 0);
    // With one figure a carry would otherwise leave "1" for 9.6: keep "10".
    if (carriedOut && n == 1)
        keep = 2;
    if (len > keep)
        len = keep;

    out.Clear(len + 16);
    if (x < 0)
        out.Append('-');
    out.Append(text, len);
    // An exponent of 0 is left out, so 5 is written without one.
    if (e != 0) {
        out.Append(kExponentChar);
        out.Append(e);
    }
}

}  // namespace

void Float2SciString(float x, SString& out, SInt16 sigFigs)
{
    SciString<float>(x, out, sigFigs);
}

// Magnitudes from 0.009999 to 99999 use fixed notation and others the scientific form. A negative
// sigFigs forces fixed notation at any size, which is why zero is caught early only for positive
// sigFigs: 0 with -2 gives "0.00".
void Float2NiceString(float x, SString& out, SInt16 sigFigs)
{
    if (sigFigs > 0 && (x == 0 || std::isnan(x))) {
        out.Assign("0");
        return;
    }
    if (std::isinf(x)) {
        NonFinite(x, out);
        return;
    }
    float a = std::fabs(x);
    if (sigFigs < 0 || (static_cast<double>(a) >= 0.009999 && a <= 99999.0f)) {
        Float2String(x, out, sigFigs, DecimalExponent(a));
    } else {
        Float2SciString(x, out, sigFigs);
        StripMantissaZeros(out);
    }
}

void Double2NiceString(double x, SString& out, SInt16 sigFigs)
{
    if (sigFigs > 0 && (x == 0 || std::isnan(x))) {
        out.Assign("0");
        return;
    }
    if (std::isinf(x)) {
        NonFinite(x, out);
        return;
    }
    double a = std::fabs(x);
    // The upper limit is tested after rounding to float, so 99999.001 still counts as 99999 and
    // stays in fixed notation.
    if (sigFigs < 0 || (a >= 0.009999 && static_cast<float>(a) <= 99999.0f)) {
        Double2String(x, out, sigFigs, DecimalExponent(a));
    } else {
        // Digits are normally worked out in float. A value that turns infinite or zero in that
        // type, such as 1e300 or 1e-300, is worked out in double instead.
        float f = static_cast<float>(x);
        if (std::isinf(f) || (f == 0 && x != 0))
            SciString<double>(x, out, sigFigs);   // beyond the float range
        else
            Float2SciString(f, out, sigFigs);
        StripMantissaZeros(out);
    }
}

void IntegerWithCommas(SInt32 n, SString& out)
{
    if (n < 1000) {
        out.Assign(n);
        return;
    }
    char digits[16];
    int len = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(n));
    out.Clear(len + len / 3);
    // The first group takes the digits left over from groups of three, or a full three: 1234567
    // has 7 digits, so it starts with "1" and gives "1,234,567".
    int first = len % 3 == 0 ? 3 : len % 3;
    out.Append(digits, first);
    for (int i = first; i < len; i += 3) {
        out.Append(',');
        out.Append(digits + i, 3);
    }
}

// 1234567 is divided twice, shown with four figures and given the second letter: "1.235M". The
// sign is taken off first, so the size test works on the magnitude.
void IntegerWithEngineeringAbbr(float x, SString& out)
{
    if (x == 0 || std::isnan(x)) {
        out.Assign("0");
        return;
    }
    bool negative = x < 0;
    float a = std::fabs(x);
    int steps = 0;
    // Four letters: beyond millions of millions the number just grows.
    while (a >= 1000.0f && steps < 4) {
        a *= 0.001f;
        ++steps;
    }
    SStringSt text;
    Float2NiceString(a, text, 4);
    out.Clear(text.Length() + 2);
    if (negative)
        out.Append('-');
    out.Append(text);
    if (steps > 0)
        out.Append(kEngAbbr[steps - 1]);
}

// The suffix carries a trailing space, so a caller can append the next word directly.
void NumToCardinalString(SInt32 n, SString& out)
{
    out.Assign(n);
    // The remainder of a negative number is negative in C++, so abs is needed for -3 to find the
    // "rd" case.
    SInt32 lastDigit = std::abs(n % 10);
    if (n >= 10 && n <= 19)
        out.Append("th ");
    else if (lastDigit == 1)
        out.Append("st ");
    else if (lastDigit == 2)
        out.Append("nd ");
    else if (lastDigit == 3)
        out.Append("rd ");
    else
        out.Append("th ");
}

// ---- dates and times ----------------------------------------------------------------

void DateToString(UInt32 seconds, SString& out)
{
    Str255 text;
    DateString(seconds, shortDate, text);
    out.Assign(text);
}

void GetDateStr(SString& out, SInt32 dateForm)
{
    UInt32 now = 0;
    GetDateTime(&now);
    Str255 text;
    DateString(now, static_cast<DateForm>(dateForm), text);
    out.Assign(text);
}

void GetTimeStr(SString& out, Boolean withSeconds)
{
    UInt32 now = 0;
    GetDateTime(&now);
    Str255 text;
    TimeString(now, withSeconds, text);
    out.Assign(text);
}

void GetDateAndTimeStr(SString& out, SInt32 dateForm, Boolean)
{
    // The date must come first, because GetDateStr replaces what out holds and the rest is
    // appended.
    GetDateStr(out, dateForm);
    out.Append(", ");
    SStringSt time;
    GetTimeStr(time, true);
    out.Append(time);
}

void GetNumericDateStr(SString& out)
{
    UInt32 now = 0;
    GetDateTime(&now);
    DateTimeRec d;
    SecondsToDate(now, &d);
    char text[32];
    // Month and day are padded to two digits, so month 3 and day 5 end in "0305" and dates with
    // four-digit years sort in time order as plain text.
    int n = std::snprintf(text, sizeof text, "%d%02d%02d", static_cast<int>(d.year),
                          static_cast<int>(d.month), static_cast<int>(d.day));
    out.Assign(text, n);
}

namespace {

// The cache is filled on the first call and then shared by later parses, which saves setting it up
// each time.
DateCacheRecord& SharedDateCache()
{
    static DateCacheRecord sCache = [] {
        DateCacheRecord c{};
        InitDateCache(&c);
        return c;
    }();
    return sCache;
}

}  // namespace

// seconds is 0 on failure. Only year, month and day are taken from the parse, so a success means
// midnight of that day.
bool StringToDate(const SString& text, UInt32& seconds)
{
    seconds = 0;
    LongDateRec date{};
    SInt32 used = 0;
    StringToDateStatus status =
        StringToDate(text.Data(), text.Length(), &SharedDateCache(), &used, &date);
    if (status < 0)
        return false;
    DateTimeRec d{};
    d.year = date.ld.year;
    d.month = date.ld.month;
    d.day = date.ld.day;
    // 32-bit seconds counted from 1904 run out during 2040, so later years are moved back a
    // century: 2055 becomes 1955.
    if (d.year > 2040)
        d.year = static_cast<SInt16>(d.year - 100);
    DateToSeconds(&d, &seconds);
    return true;
}

// Reads up to three parts separated by colons, hours first. Parts that are not there stay 0, so
// "2:30" is 2 hours 30 minutes, or 9000 seconds.
bool StringTimeToSeconds(SString& text, SInt32& seconds)
{
    SInt32 parts[3] = {0, 0, 0};
    SInt32 position = 0;
    SStringSt token;
    for (int i = 0; i < 3 && position >= 0; ++i) {
        text.GetToken(token, ":", position);
        token.CopyTo(parts[i]);
    }
    SInt32 hours = parts[0];
    SInt32 minutes = parts[1];
    SInt32 secs = parts[2];
    // Widened to 64 bits so that a large hour count meets the limit below instead of wrapping:
    // 600000 hours are 2160000000 seconds, above the 32-bit maximum.
    SInt64 total = static_cast<SInt64>(hours) * 3600 + minutes * 60 + secs;
    if (secs < 0 || secs > 59 || minutes < 0 || minutes > 59 || hours < 0 || total > INT32_MAX) {
        seconds = 0;
        return false;
    }
    seconds = static_cast<SInt32>(total);
    return true;
}

// ---- texts -----------------------------------------------------------------------------

namespace {

// One run of a number inside a natural-order comparison.
struct NumberRun {
    SInt32 end;         // index after the run
    bool hasPoint;
};

// Stops at the first character that is not a digit, except that one point is accepted unless
// digitsOnly is set. The caller starts it on a digit, so the run is never empty.
NumberRun TakeRun(const char* s, SInt32 length, SInt32 start, bool digitsOnly)
{
    NumberRun run{start, false};
    SInt32 i = start;
    while (i < length) {
        char c = s[i];
        if (IsDigitChar(c)) {
            ++i;
        } else if (c == '.' && !digitsOnly && !run.hasPoint) {
            run.hasPoint = true;
            ++i;
        } else {
            break;
        }
    }
    run.end = i;
    return run;
}

double RunAsDouble(const char* s, SInt32 start, SInt32 end)
{
    static locale_t sC = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // The copy ends the number at the run's end; strtod_l on the original text could read on into
    // what follows, such as an exponent.
    std::string text(s + start, static_cast<size_t>(end - start));
    return strtod_l(text.c_str(), nullptr, sC);
}

// Expects digits only. Nine digits reach at most 999999999, which fits in 32 bits;
// CompareComponents sends longer runs and runs with a point to RunAsDouble.
SInt32 RunAsLong(const char* s, SInt32 start, SInt32 end)
{
    SInt32 v = 0;
    for (SInt32 i = start; i < end; ++i)
        v = v * 10 + (s[i] - '0');   // at most 9 digits
    return v;
}

// Letters fold to upper case, so without case they sort before '_'. The signed result places bytes
// from 0x80 up before ASCII.
signed char Fold(char c, bool caseSensitive)
{
    if (!caseSensitive && c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 32);
    return static_cast<signed char>(c);
}

}  // namespace

// Returns -1, 0 or 1. Characters are compared one by one until both texts stand on a digit, then
// whole runs compare by value: "file9" comes before "file10", and "007" equals "7". A text that
// ends first sorts first.
SInt32 CompareComponents(const char* a, SInt32 lengthA, const char* b, SInt32 lengthB,
                         Boolean caseSensitive)
{
    if (lengthA <= 0)
        return lengthB > 0 ? -1 : 0;
    if (lengthB <= 0)
        return 1;
    SInt32 i = 0;
    SInt32 j = 0;
    bool pointA = false;   // a point was taken in a: later runs take digits only
    bool pointB = false;
    bool number = IsDigitChar(a[0]) && IsDigitChar(b[0]);
    for (;;) {
        if (number) {
            NumberRun ra = TakeRun(a, lengthA, i, pointA);
            NumberRun rb = TakeRun(b, lengthB, j, pointB);
            // Once a point has been taken, later runs stop at points, so version-like texts
            // compare part by part: "1.2.3" and "1.2.10" tie on 1.2, then 3 is less than 10.
            pointA = pointA || ra.hasPoint;
            pointB = pointB || rb.hasPoint;
            SInt32 lenA = ra.end - i;
            SInt32 lenB = rb.end - j;
            if (pointA || pointB || lenA > 9 || lenB > 9) {
                double va = RunAsDouble(a, i, ra.end);
                double vb = RunAsDouble(b, j, rb.end);
                if (va != vb)
                    return va > vb ? 1 : -1;
            } else {
                SInt32 va = RunAsLong(a, i, ra.end);
                SInt32 vb = RunAsLong(b, j, rb.end);
                if (va != vb)
                    return va > vb ? 1 : -1;
            }
            i = ra.end;
            j = rb.end;
            bool endA = i >= lengthA;
            bool endB = j >= lengthB;
            if (endA && endB)
                return 0;
            if (endA)
                return -1;
            if (endB)
                return 1;
            // A run ends before a character it could not take, so the next pass compares plain
            // characters and moves both indexes on; this keeps the loop advancing.
            number = false;
            continue;
        }
        signed char ca = Fold(a[i], caseSensitive);
        signed char cb = Fold(b[j], caseSensitive);
        if (ca != cb)
            return ca > cb ? 1 : -1;
        ++i;
        ++j;
        bool endA = i >= lengthA;
        bool endB = j >= lengthB;
        if (endA && endB)
            return 0;
        if (endA)
            return -1;
        if (endB)
            return 1;
        bool da = IsDigitChar(a[i]);
        bool db = IsDigitChar(b[j]);
        // After an equal character, the text that goes on with a non-digit sorts before the one
        // that goes on with a digit.
        if (!da && db)
            return -1;
        if (da && !db)
            return 1;
        number = da && db;
    }
}

// A single quote inside the text becomes a double quote, so the outer quotes stay the only single
// ones: it's gives 'it"s'. Null gives an empty pair of quotes.
SString Quoted(const char* text)
{
    SString out;
    out.Append('\'');
    if (text) {
        for (const char* p = text; *p; ++p)
            out.Append(*p == '\'' ? '"' : *p);
    }
    out.Append('\'');
    return out;
}

bool IsOneOf(char c, const char* set) { return InSet(c, set); }

SString GetAppVersionString()
{
    SString out;
    GetAppVersionString(out);
    return out;
}

void GetAppVersionString(SString& out)
{
    std::string version = QyBundleVersionString();
    out.Assign(version.data(), static_cast<SInt32>(version.size()));
}
