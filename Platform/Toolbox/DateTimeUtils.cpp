/*
 * Converts between seconds counted from 1904, calendar fields and US English text, and reads the
 * wall clock and a monotonic clock. Both directions pass through day numbers relative to 1970:
 * FieldsOf splits a count into fields, SecondsOf joins fields into a count, and kEpoch1904Days
 * shifts between the two epochs. Formatting starts from FieldsOf and ends in a length-prefixed
 * string. Parsing moves a Scanner over a bounded buffer and writes the caller's record only after
 * the checks have passed; date and time fill different fields, so one record can take both in
 * either order. The state kept between calls is the monotonic start instant and a per-thread memo
 * of the last wall-clock conversion.
 */
#include "Platform/Toolbox/DateTimeUtils.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const auto kStart = std::chrono::steady_clock::now();

constexpr SInt64 kSecondsPerDay = 86400;
// Days from 1970-01-01 to 1904-01-01.
constexpr SInt64 kEpoch1904Days = -24107;

const char* const kMonthNames[12] = {"January", "February", "March", "April", "May", "June",
                                     "July", "August", "September", "October", "November", "December"};
const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Days since 1970-01-01 of a proleptic Gregorian date (any month and day
// values: they are carried).
SInt64 DaysFromCivil(SInt64 y, SInt64 m, SInt64 d)
{
    // Carry the month into the year first.
    SInt64 m0 = m - 1;
    // Division in C++ truncates toward zero, so negative months need their own branch to round
    // down. Month 13 gives m0 = 12, one year more and month 1; month 0 gives m0 = -1, one year
    // less and month 12.
    y += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    m0 -= 12 * (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
    m = m0 + 1;
    // The year is counted from March, which puts the leap day last and lets one formula serve for
    // the month lengths. January and February therefore belong to the year before.
    y -= m <= 2;
    // An era is 400 years, after which the calendar repeats. The -399 rounds down for negative
    // years, so yoe stays within 0-399.
    const SInt64 era = (y >= 0 ? y : y - 399) / 400;
    const SInt64 yoe = y - era * 400;
    // Days from 1 March to the first of the month: 0 for March, 31 for April, 306 for January. The
    // day of the month is not in it; it is added in the return line.
    const SInt64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + 1 - 1;
    const SInt64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the distance from 1 March of year 0 to 1970-01-01. For
    // 1904-01-01 the year becomes 1903, era 4, yoe 303, doy 306 and doe 110973, so the result is
    // 584388 + 110973 - 719468 = -24107, the value of kEpoch1904Days. Since d is simply added, day
    // 0 is the last day of the month before.
    return era * 146097 + doe - 719468 + (d - 1);
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras. The month and
// day it gives are always in range.
void CivilFromDays(SInt64 z, SInt64& y, int& m, int& d)
{
    z += 719468;
    const SInt64 era = (z >= 0 ? z : z - 146096) / 146097;
    const SInt64 doe = z - era * 146097;
    // Takes the leap days out of doe before dividing by 365; without this the last days of a year
    // would spill into the next one.
    const SInt64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const SInt64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp is the month counted from March as 0, so 10 and 11 are January and February, which go
    // back to the following calendar year below.
    const SInt64 mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
}

bool IsLeap(SInt64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1-12, as it indexes the table directly.
int DaysInMonth(SInt64 y, int m)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

UInt32 Clamp32(SInt64 v)
{
    return static_cast<UInt32>(std::clamp<SInt64>(v, 0, 0xFFFFFFFFLL));
}

// The year is 64 bits wide because a LongDateTime can lie far outside the 16-bit years of the
// records. dayOfWeek and dayOfYear both count from 1.
struct Fields {
    SInt64 year;
    int month, day, hour, minute, second, dayOfWeek, dayOfYear;
};

Fields FieldsOf(SInt64 secs1904)
{
    Fields f{};
    SInt64 days = secs1904 / kSecondsPerDay;
    SInt64 rest = secs1904 % kSecondsPerDay;
    // Moments before 1904 leave a negative remainder, which is moved into the day before: -1
    // becomes day -1 with rest 86399, that is 31 December 1903, 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    const SInt64 unixDays = days + kEpoch1904Days;
    CivilFromDays(unixDays, f.year, f.month, f.day);
    f.hour = static_cast<int>(rest / 3600);
    f.minute = static_cast<int>(rest / 60 % 60);
    f.second = static_cast<int>(rest % 60);
    // 1970-01-01 was a Thursday (5 with Sunday = 1).
    f.dayOfWeek = static_cast<int>(((unixDays + 4) % 7 + 7) % 7) + 1;
    f.dayOfYear = static_cast<int>(unixDays - DaysFromCivil(f.year, 1, 1)) + 1;
    return f;
}

// Checks no ranges: excess hours, minutes and seconds add up into later days, and DaysFromCivil
// carries months and days. Callers that need 32 bits clamp the result.
SInt64 SecondsOf(SInt64 y, SInt64 mo, SInt64 d, SInt64 h, SInt64 mi, SInt64 s)
{
    return (DaysFromCivil(y, mo, d) - kEpoch1904Days) * kSecondsPerDay + h * 3600 + mi * 60 + s;
}

void ToPString(const std::string& s, Str255 out)
{
    // The length byte can count no more than 255, so longer text is cut. No terminating zero is
    // written.
    const size_t n = std::min<size_t>(s.size(), 255);
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, s.data(), n);
}

// ---- parsing ----

struct Scanner {
    // The text is bounded by end and need not be zero-terminated. begin stays put so that the
    // parsers can work out the bytes used as p - begin.
    const char* p;
    const char* end;
    const char* begin;

    bool AtEnd() const { return p >= end; }
    // Gives a zero character at the end, so callers can compare with a separator without testing
    // for the end first.
    char Peek() const { return p < end ? *p : '\0'; }
    void SkipSpaces()
    {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
    }
    // Digits; returns the count read (0 when none).
    int Number(SInt32& value)
    {
        int n = 0;
        SInt64 v = 0;
        // Stopping after nine digits keeps the value at or below 999999999, which fits in SInt32.
        // A tenth digit stays unread.
        while (p < end && std::isdigit(static_cast<unsigned char>(*p)) && n < 9) {
            v = v * 10 + (*p - '0');
            ++p, ++n;
        }
        value = static_cast<SInt32>(v);
        return n;
    }
    // Reads a run of letters in lower case, the form MonthOf and IsDayName compare with. When no
    // letter is next, it returns an empty string and p does not move.
    std::string Word()
    {
        std::string w;
        while (p < end && std::isalpha(static_cast<unsigned char>(*p)))
            w.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p++))));
        return w;
    }
};

// 1-12 for a month name (full or its first three letters), else 0.
int MonthOf(const std::string& w)
{
    for (int i = 0; i < 12; ++i) {
        std::string full = kMonthNames[i];
        for (auto& c : full)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (w == full || (w.size() == 3 && full.compare(0, 3, w) == 0) || (w == "sept" && i == 8))
            return i + 1;
    }
    return 0;
}

bool IsDayName(const std::string& w)
{
    for (const char* name : kDayNames) {
        std::string full = name;
        for (auto& c : full)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (w == full || (w.size() == 3 && full.compare(0, 3, w) == 0))
            return true;
    }
    return false;
}

SInt16 CurrentYear()
{
    DateTimeRec now;
    SecondsToDate(QyGetDateTime(), &now);
    return now.year;
}

} // namespace

// ---- clocks ----

UInt32 QyMacSecondsFromTimeT(time_t t)
{
    struct tm lt;
    if (!localtime_r(&t, &lt))
        return 0;
    // Adding the zone's offset from UTC, summer time included, turns the count into local seconds.
    return Clamp32(static_cast<SInt64>(t) + lt.tm_gmtoff + kQySecondsFrom1904To1970);
}

time_t QyTimeTFromMacSeconds(UInt32 secs)
{
    const Fields f = FieldsOf(secs);
    struct tm lt {};
    lt.tm_year = static_cast<int>(f.year - 1900);
    lt.tm_mon = f.month - 1;
    lt.tm_mday = f.day;
    lt.tm_hour = f.hour;
    lt.tm_min = f.minute;
    lt.tm_sec = f.second;
    // A negative value makes mktime work out whether summer time applies. The local count does not
    // carry this, so the hour repeated when summer time ends is ambiguous.
    lt.tm_isdst = -1;
    return mktime(&lt);
}

void GetDateTime(UInt32* secs)
{
    *secs = QyGetDateTime();
}

UInt32 QyGetDateTime()
{
    // The clock is read many times a second (each touch of a purgeable
    // object): the local-time conversion is done once per second, again
    // when the time zone in use changes (tzset shows in these globals).
    struct ClockMemo {
        time_t now = -1;
        long zone = 0;
        int summer = 0;
        const char* names[2] = {nullptr, nullptr};
        UInt32 mac = 0;
    };
    // One memo per thread, so no lock is needed. Its initial time of -1 keeps an ordinary first
    // call from matching.
    thread_local ClockMemo memo;
    const time_t now = time(nullptr);
    // The zone names are compared as pointers, not as text.
    if (now == memo.now && memo.zone == timezone && memo.summer == daylight && memo.names[0] == tzname[0] &&
        memo.names[1] == tzname[1])
        return memo.mac;
    const UInt32 mac = QyMacSecondsFromTimeT(now);
    // The zone globals are copied after the conversion, since localtime_r may itself set them up.
    memo.now = now;
    memo.zone = timezone;
    memo.summer = daylight;
    memo.names[0] = tzname[0];
    memo.names[1] = tzname[1];
    memo.mac = mac;
    return mac;
}

UInt32 TickCount()
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - kStart).count();
    // Multiplying before dividing keeps the fractions of a second: 1500000 microseconds give 90
    // ticks. The cast wraps after 2^32 ticks, about 828 days, so intervals should be taken by
    // unsigned subtraction.
    return static_cast<UInt32>(static_cast<UInt64>(us) * 60u / 1000000u);
}

UInt64 Microseconds()
{
    return static_cast<UInt64>(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - kStart).count());
}

void Microseconds(UnsignedWide* microTickCount)
{
    const UInt64 us = Microseconds();
    microTickCount->hi = static_cast<UInt32>(us >> 32);
    microTickCount->lo = static_cast<UInt32>(us);
}

// ---- conversions ----

void SecondsToDate(UInt32 secs, DateTimeRec* d)
{
    const Fields f = FieldsOf(secs);
    d->year = static_cast<SInt16>(f.year);
    d->month = static_cast<SInt16>(f.month);
    d->day = static_cast<SInt16>(f.day);
    d->hour = static_cast<SInt16>(f.hour);
    d->minute = static_cast<SInt16>(f.minute);
    d->second = static_cast<SInt16>(f.second);
    d->dayOfWeek = static_cast<SInt16>(f.dayOfWeek);
}

void DateToSeconds(const DateTimeRec* d, UInt32* secs)
{
    *secs = Clamp32(SecondsOf(d->year, d->month, d->day, d->hour, d->minute, d->second));
}

void LongSecondsToDate(const LongDateTime* lSecs, LongDateRec* lDate)
{
    const Fields f = FieldsOf(*lSecs);
    std::memset(lDate, 0, sizeof *lDate);
    // Year 0 and earlier get era -1, while the year field keeps its zero or negative number.
    // LongDateToSeconds reads only that year, not the era.
    lDate->ld.era = f.year > 0 ? 0 : -1;
    lDate->ld.year = static_cast<SInt16>(f.year);
    lDate->ld.month = static_cast<SInt16>(f.month);
    lDate->ld.day = static_cast<SInt16>(f.day);
    lDate->ld.hour = static_cast<SInt16>(f.hour);
    lDate->ld.minute = static_cast<SInt16>(f.minute);
    lDate->ld.second = static_cast<SInt16>(f.second);
    lDate->ld.dayOfWeek = static_cast<SInt16>(f.dayOfWeek);
    lDate->ld.dayOfYear = static_cast<SInt16>(f.dayOfYear);
    // Weeks are blocks of seven days from 1 January, whatever the weekday: day 7 is in week 1, day
    // 8 in week 2.
    lDate->ld.weekOfYear = static_cast<SInt16>((f.dayOfYear - 1) / 7 + 1);
    lDate->ld.pm = f.hour >= 12;
}

// Takes the hour as 24-hour time and ignores pm, so an afternoon hour must already have its 12
// added. The result is not clamped.
void LongDateToSeconds(const LongDateRec* lDate, LongDateTime* lSecs)
{
    *lSecs = SecondsOf(lDate->ld.year, lDate->ld.month, lDate->ld.day, lDate->ld.hour,
                       lDate->ld.minute, lDate->ld.second);
}

// ---- text ----

void DateString(UInt32 dateTime, DateForm longFlag, Str255 result, Handle)
{
    const Fields f = FieldsOf(dateTime);
    char buf[64];
    switch (longFlag) {
    case longDate:
        std::snprintf(buf, sizeof buf, "%s, %s %d, %d", kDayNames[f.dayOfWeek - 1],
                      kMonthNames[f.month - 1], f.day, static_cast<int>(f.year));
        break;
    case abbrevDate:
        std::snprintf(buf, sizeof buf, "%.3s, %.3s %d, %d", kDayNames[f.dayOfWeek - 1],
                      kMonthNames[f.month - 1], f.day, static_cast<int>(f.year));
        break;
    default:
        // Any form other than long or abbreviated ends up here as the short date.
        std::snprintf(buf, sizeof buf, "%d/%d/%02d", f.month, f.day, static_cast<int>(f.year % 100));
        break;
    }
    ToPString(buf, result);
}

void TimeString(UInt32 dateTime, Boolean wantSeconds, Str255 result, Handle)
{
    const Fields f = FieldsOf(dateTime);
    // Hours 0 and 12 both show as 12: 0:05 becomes 12:05 AM and 12:05 becomes 12:05 PM.
    const int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
    const char* half = f.hour < 12 ? "AM" : "PM";
    char buf[32];
    if (wantSeconds)
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, f.minute, f.second, half);
    else
        std::snprintf(buf, sizeof buf, "%d:%02d %s", h12, f.minute, half);
    ToPString(buf, result);
}

// The parsers here never read the cache, so clearing it is all the setup there is, and null is
// accepted.
OSErr InitDateCache(DateCachePtr theCache)
{
    if (theCache)
        std::memset(theCache, 0, sizeof *theCache);
    return noErr;
}

StringToDateStatus StringToDate(const char* textPtr, SInt32 textLen, DateCachePtr, SInt32* lengthUsed,
                                LongDateRec* dateTime)
{
    // A negative length counts as empty text, which ends in dateTimeNotFound.
    Scanner s{textPtr, textPtr + std::max<SInt32>(textLen, 0), textPtr};
    if (lengthUsed)
        *lengthUsed = 0;
    StringToDateStatus status = 0;
    s.SkipSpaces();

    SInt32 year = 0, month = 0, day = 0;
    int yearDigits = 0;
    const char* mark = s.p;
    std::string word = s.Word();
    if (!word.empty() && IsDayName(word)) {
        if (s.Peek() == '.')
            ++s.p;
        s.SkipSpaces();
        if (s.Peek() == ',')
            ++s.p;
        s.SkipSpaces();
        // What follows the weekday may be a month name or a number, so the choice below is made
        // afresh from here.
        mark = s.p;
        word = s.Word();
    }
    if (!word.empty()) {
        // "March 5, 2009" and "Mar 5, 2009"
        month = MonthOf(word);
        if (month == 0)
            return dateTimeNotFound;
        status |= longDateFound;
        if (s.Peek() == '.')
            ++s.p;
        s.SkipSpaces();
        if (s.Number(day) == 0)
            return dateTimeNotFound;
        s.SkipSpaces();
        // Without a year, the comma and spaces are given back: "March 5, noon" uses 7 bytes, takes
        // the current year and reports leftOverChars.
        const char* beforeYear = s.p;
        if (s.Peek() == ',')
            ++s.p;
        s.SkipSpaces();
        yearDigits = s.Number(year);
        if (yearDigits == 0)
            s.p = beforeYear;
    } else {
        s.p = mark;
        SInt32 first = 0;
        if (s.Number(first) == 0)
            return dateTimeNotFound;
        const char sep = s.Peek();
        if (sep != '/' && sep != '-' && sep != '.' && sep != ' ')
            return dateTimeNotFound;
        ++s.p;
        if (sep == ' ')
            s.SkipSpaces();
        // A word after the first number means the day came first; otherwise the first number is
        // the month.
        const std::string monthWord = s.Word();
        if (!monthWord.empty()) {
            // "5 Mar 2009", "5-MAR-2009"
            month = MonthOf(monthWord);
            if (month == 0)
                return dateTimeNotFound;
            status |= longDateFound;
            day = first;
        } else {
            month = first;
            if (s.Number(day) == 0)
                return dateTimeNotFound;
        }
        const char* beforeYear = s.p;
        const char sep2 = s.Peek();
        if (sep2 == '/' || sep2 == '-' || sep2 == '.' || sep2 == ' ' || sep2 == ',') {
            // A comma after a space-separated date, as in "5 Mar, 2009", is not counted as
            // inconsistent.
            if (sep2 != sep && !(sep == ' ' && sep2 == ','))
                status |= sepNotConsistent;
            ++s.p;
            s.SkipSpaces();
            yearDigits = s.Number(year);
        }
        // The second separator belonged to the text after the date, so it is given back and its
        // flag dropped: "3/5 today" uses 3 bytes.
        if (yearDigits == 0) {
            s.p = beforeYear;
            status &= ~sepNotConsistent;
        }
    }
    // The number of digits decides, not the value: "09" is 2009 but "009" is year 9.
    if (yearDigits == 0)
        year = CurrentYear();
    else if (yearDigits <= 2)
        year += 2000;
    // The month is tested before DaysInMonth uses it as an index, and the year limit is what the
    // 16-bit field can hold.
    if (month < 1 || month > 12 || day < 1 || year < 1 || year > 32767 || day > DaysInMonth(year, month))
        return dateTimeInvalid;

    dateTime->ld.year = static_cast<SInt16>(year);
    dateTime->ld.month = static_cast<SInt16>(month);
    dateTime->ld.day = static_cast<SInt16>(day);
    // Counted before the trailing spaces are skipped, so they are neither included in the length
    // nor reported as left over.
    const SInt32 used = static_cast<SInt32>(s.p - s.begin);
    if (lengthUsed)
        *lengthUsed = used;
    s.SkipSpaces();
    if (!s.AtEnd())
        status |= leftOverChars;
    return status;
}

StringToDateStatus StringToTime(const char* textPtr, SInt32 textLen, DateCachePtr, SInt32* lengthUsed,
                                LongDateRec* dateTime)
{
    Scanner s{textPtr, textPtr + std::max<SInt32>(textLen, 0), textPtr};
    if (lengthUsed)
        *lengthUsed = 0;
    s.SkipSpaces();
    SInt32 hour = 0, minute = 0, second = 0;
    // The hour alone is enough: "5" reads as 5:00:00. A colon, however, must be followed by
    // digits.
    if (s.Number(hour) == 0)
        return dateTimeNotFound;
    if (s.Peek() == ':') {
        ++s.p;
        if (s.Number(minute) == 0)
            return dateTimeNotFound;
        if (s.Peek() == ':') {
            ++s.p;
            if (s.Number(second) == 0)
                return dateTimeNotFound;
        }
    }
    const char* beforeHalf = s.p;
    s.SkipSpaces();
    std::string half = s.Word();
    if (half == "a" || half == "p") {   // "a.m." / "p.m."
        if (s.Peek() == '.') {
            ++s.p;
            half += s.Word();
            if (s.Peek() == '.')
                ++s.p;
        }
    }
    bool pm = false;
    if (half == "am" || half == "pm") {
        if (hour < 1 || hour > 12)
            return dateTimeInvalid;
        pm = half == "pm";
        // The remainder turns 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is 12 and
        // 1 PM is 13.
        hour = hour % 12 + (pm ? 12 : 0);
    } else {
        // The word was no AM or PM, so it goes back to the caller along with the spaces before it,
        // and the hour is read as 24-hour time.
        s.p = beforeHalf;
        pm = hour >= 12;
    }
    if (hour > 23 || minute > 59 || second > 59)
        return dateTimeInvalid;
    dateTime->ld.hour = static_cast<SInt16>(hour);
    dateTime->ld.minute = static_cast<SInt16>(minute);
    dateTime->ld.second = static_cast<SInt16>(second);
    dateTime->ld.pm = pm;
    if (lengthUsed)
        *lengthUsed = static_cast<SInt32>(s.p - s.begin);
    s.SkipSpaces();
    return s.AtEnd() ? 0 : leftOverChars;
}
