#pragma once
// Clocks and dates of the toolbox.
//
// Dates are seconds since 1 January 1904, 00:00 local time, unsigned 32-bit
// (they run to 2040), as the design's clock was. Conversions to and from
// time_t go through the local time zone.
//
// Text forms are fixed US English, the settings the design ran with:
//   short date        3/5/09           (month/day/two-digit year)
//   long date         Thursday, March 5, 2009
//   abbreviated date  Thu, Mar 5, 2009
//   time              1:02 PM, with seconds 1:02:03 PM (12-hour clock)
// StringToDate reads month/day/year with '/', '-', '.' or space between
// the numbers, and month names (full or three letters, any case) in the
// forms "March 5, 2009", "Thu, Mar 5, 2009", "5 Mar 2009", "5-MAR-2009";
// a weekday name is skipped. A one- or two-digit year yy is 2000 + yy.
// StringToTime reads h:mm[:ss] with an optional AM/PM.
#include "Platform/Toolbox/MacTypes.h"

#include <ctime>

constexpr UInt32 kQySecondsFrom1904To1970 = 2082844800u;

struct DateTimeRec {
    SInt16 year;
    SInt16 month;      // 1-12
    SInt16 day;        // 1-31
    SInt16 hour;
    SInt16 minute;
    SInt16 second;
    SInt16 dayOfWeek;  // 1 = Sunday
};
static_assert(sizeof(DateTimeRec) == 14);

typedef SInt64 LongDateTime;   // seconds since 1904, signed 64-bit

union LongDateRec {
    struct {
        SInt16 era;
        SInt16 year;
        SInt16 month;
        SInt16 day;
        SInt16 hour;
        SInt16 minute;
        SInt16 second;
        SInt16 dayOfWeek;
        SInt16 dayOfYear;
        SInt16 weekOfYear;
        SInt16 pm;
        SInt16 res1;
        SInt16 res2;
        SInt16 res3;
    } ld;
    SInt16 list[14];
    struct {
        SInt16 eraAlt;
        DateTimeRec oldDate;
    } od;
};
static_assert(sizeof(LongDateRec) == 28);

// The parser's tables; the design shared one, set up once at start-up.
struct DateCacheRecord {
    SInt16 hidden[256];
};
typedef DateCacheRecord* DateCachePtr;

typedef SInt16 DateForm;
enum : DateForm {
    shortDate = 0,
    longDate = 1,
    abbrevDate = 2,
};

typedef SInt16 StringToDateStatus;
enum : StringToDateStatus {
    fatalDateTime = static_cast<SInt16>(0x8000),
    longDateFound = 1,
    leftOverChars = 2,
    sepNotIntlSep = 4,
    fieldOrderNotIntl = 8,
    extraneousStrings = 16,
    tooManySeps = 32,
    sepNotConsistent = 64,
    tokenErr = static_cast<SInt16>(0x8100),
    cantReadUtilities = static_cast<SInt16>(0x8200),
    dateTimeNotFound = static_cast<SInt16>(0x8400),
    dateTimeInvalid = static_cast<SInt16>(0x8800),
};
typedef StringToDateStatus String2DateStatus;

// ---- clocks ---------------------------------------------------------------------

// Current local time in seconds since 1904.
void GetDateTime(UInt32* secs);
UInt32 QyGetDateTime();
// Ticks (1/60 s) since the program started.
UInt32 TickCount();

struct UnsignedWide {
    UInt32 hi;
    UInt32 lo;
};
// Microseconds since the program started, from a monotonic clock.
UInt64 Microseconds();
void Microseconds(UnsignedWide* microTickCount);

// ---- conversions ---------------------------------------------------------------------

// Seconds since 1904 (local time) <-> time_t. Times outside 1904-2040 are
// clamped to the ends of the range.
UInt32 QyMacSecondsFromTimeT(time_t t);
time_t QyTimeTFromMacSeconds(UInt32 secs);

void SecondsToDate(UInt32 secs, DateTimeRec* d);
// Fields out of range are carried (month 13 is January of the next year);
// a result outside 1904-2040 is clamped to the ends of the range.
void DateToSeconds(const DateTimeRec* d, UInt32* secs);
void LongSecondsToDate(const LongDateTime* lSecs, LongDateRec* lDate);
void LongDateToSeconds(const LongDateRec* lDate, LongDateTime* lSecs);

// ---- text ---------------------------------------------------------------------------

// Mac Roman text with a length byte; intlHandle is ignored.
void DateString(UInt32 dateTime, DateForm longFlag, Str255 result, Handle intlHandle = nullptr);
void TimeString(UInt32 dateTime, Boolean wantSeconds, Str255 result, Handle intlHandle = nullptr);

OSErr InitDateCache(DateCachePtr theCache);

// Reads a date at the start of the text. On success the year, month and day
// of dateTime are set (the other fields are left alone), *lengthUsed is the
// bytes read and the status is 0 or a combination of the positive flags
// (leftOverChars when text follows, longDateFound for a month name).
// Failure is a negative status (dateTimeNotFound, dateTimeInvalid).
StringToDateStatus StringToDate(const char* textPtr, SInt32 textLen, DateCachePtr theCache,
                                SInt32* lengthUsed, LongDateRec* dateTime);
// Reads a time; sets hour, minute, second (24-hour) and pm.
StringToDateStatus StringToTime(const char* textPtr, SInt32 textLen, DateCachePtr theCache,
                                SInt32* lengthUsed, LongDateRec* dateTime);
