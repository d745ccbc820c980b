/*
 * Checks the Toolbox date and time calls: seconds counted from 1904 to calendar fields and back,
 * dates and times written as text, and text read back into fields. Small helpers turn Pascal
 * strings into C++ strings and run the two parsers on a cleared record, so the tests can compare
 * plain values. Most tests are tables of inputs and expected results. The last one changes the
 * time zone of the whole process and has to put it back.
 */
#include "Platform/Toolbox/DateTimeUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// 5 March 2009, 13:02:03. From 1 January 2009 at 3313612800 it is 63 days, 13 hours, 2 minutes and
// 3 seconds later.
constexpr UInt32 k20090305_130203 = 3319102923u;

// Byte 0 of a Pascal string is its length and the text starts at byte 1, without a terminating
// zero.
std::string P(const Str255 s)
{
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Gathers the three results of a parse: the status, the number of characters read and the fields
// found.
struct Parsed {
    StringToDateStatus status;
    SInt32 used;
    LongDateRec rec;
};

Parsed ParseDate(const std::string& text)
{
    Parsed p{};
    // The record is cleared first, so a field the parser leaves alone reads as 0 and not as chance
    // memory.
    std::memset(&p.rec, 0, sizeof p.rec);
    p.status = StringToDate(text.data(), static_cast<SInt32>(text.size()), nullptr, &p.used, &p.rec);
    return p;
}

Parsed ParseTime(const std::string& text)
{
    Parsed p{};
    std::memset(&p.rec, 0, sizeof p.rec);
    p.status = StringToTime(text.data(), static_cast<SInt32>(text.size()), nullptr, &p.used, &p.rec);
    return p;
}

} // namespace

TEST(DateTime, SecondsAndDatesConvertBothWaysOver1904To2040)
{
    // The last field is the weekday, with 1 for Sunday. The largest 32-bit value is 49710 days and
    // 23295 seconds, which gives 6:28:15 on 6 February 2040.
    struct Case {
        UInt32 secs;
        DateTimeRec date;
    } cases[] = {
        {0u, {1904, 1, 1, 0, 0, 0, 6}},                     // a Friday
        {k20090305_130203, {2009, 3, 5, 13, 2, 3, 5}},      // a Thursday
        {0xFFFFFFFFu, {2040, 2, 6, 6, 28, 15, 2}},          // a Monday
        {3313612800u - 86400u, {2008, 12, 31, 0, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        DateTimeRec d;
        SecondsToDate(c.secs, &d);
        // The comparison covers the whole record, so the weekday has to be worked out correctly
        // too.
        EXPECT_EQ(std::memcmp(&d, &c.date, sizeof d), 0) << c.secs << ": " << d.year << "-" << d.month << "-"
                                                        << d.day << " " << d.dayOfWeek;
        UInt32 back = 0;
        DateToSeconds(&c.date, &back);
        EXPECT_EQ(back, c.secs);
    }
}

TEST(DateTime, DateToSecondsCarriesFieldsAndClampsTheRange)
{
    UInt32 s = 0;
    // The weekday is 0 in these inputs, which is no valid day; the seconds come from the other
    // fields alone.
    DateTimeRec carried = {2008, 13, 1, 0, 0, 0, 0};   // month 13 = January 2009
    DateToSeconds(&carried, &s);
    EXPECT_EQ(s, 3313612800u);
    DateTimeRec dayCarried = {2008, 12, 32, 0, 0, 0, 0};
    DateToSeconds(&dayCarried, &s);
    EXPECT_EQ(s, 3313612800u);
    // The 32-bit count ends in 2040 and begins in 1904, so a date outside is held at the nearer
    // end instead of wrapping round.
    DateTimeRec late = {2050, 1, 1, 0, 0, 0, 0};
    DateToSeconds(&late, &s);
    EXPECT_EQ(s, 0xFFFFFFFFu);
    DateTimeRec early = {1850, 1, 1, 0, 0, 0, 0};
    DateToSeconds(&early, &s);
    EXPECT_EQ(s, 0u);

    // The long form has a wider count, so the year 2100 comes back whole where the short form
    // would stop at its maximum. The weekday was 0 on the way in, so the 6 is worked out from the
    // seconds.
    LongDateTime l = 0;
    LongDateRec lr;
    std::memset(&lr, 0, sizeof lr);
    lr.ld.year = 2100;
    lr.ld.month = 1;
    lr.ld.day = 1;
    LongDateToSeconds(&lr, &l);
    LongDateRec back;
    LongSecondsToDate(&l, &back);
    EXPECT_EQ(back.ld.year, 2100);
    EXPECT_EQ(back.ld.dayOfWeek, 6);   // 1 Jan 2100 is a Friday
}

TEST(DateTime, TextFormsAreUSEnglish)
{
    Str255 s;
    DateString(k20090305_130203, shortDate, s);
    EXPECT_EQ(P(s), "3/5/09");
    DateString(k20090305_130203, longDate, s);
    EXPECT_EQ(P(s), "Thursday, March 5, 2009");
    DateString(k20090305_130203, abbrevDate, s);
    EXPECT_EQ(P(s), "Thu, Mar 5, 2009");
    TimeString(k20090305_130203, false, s);
    EXPECT_EQ(P(s), "1:02 PM");
    TimeString(k20090305_130203, true, s);
    EXPECT_EQ(P(s), "1:02:03 PM");
    TimeString(3313612800u, true, s);   // midnight
    EXPECT_EQ(P(s), "12:00:00 AM");
    // Twelve hours after midnight is noon. Hours 0 and 12 are both written as 12, and only AM or
    // PM tells them apart.
    TimeString(3313612800u + 12 * 3600, false, s);
    EXPECT_EQ(P(s), "12:00 PM");
}

TEST(DateTime, StringToDateReadsTheCommonForms)
{
    // used counts leading blanks, so "  2/29/2008" gives 2 + 9 = 11. With text left over it stops
    // after the date: 6 for "3/5/09, 1:02 PM", before the comma.
    struct Case {
        const char* text;
        StringToDateStatus status;
        SInt32 used;
        int year, month, day;
    } cases[] = {
        {"3/5/09", 0, 6, 2009, 3, 5},
        {"03/05/2009", 0, 10, 2009, 3, 5},
        {"12-31-41", 0, 8, 2041, 12, 31},
        {"March 5, 2009", longDateFound, 13, 2009, 3, 5},
        {"Thursday, March 5, 2009", longDateFound, 23, 2009, 3, 5},
        {"Thu, Mar 5, 2009", longDateFound, 16, 2009, 3, 5},
        {"5-MAR-2009", longDateFound, 10, 2009, 3, 5},
        {"5 mar 2009", longDateFound, 10, 2009, 3, 5},
        {"  2/29/2008", 0, 11, 2008, 2, 29},
        {"3/5/09, 1:02 PM", leftOverChars, 6, 2009, 3, 5},
    };
    for (const Case& c : cases) {
        const Parsed p = ParseDate(c.text);
        EXPECT_EQ(p.status, c.status) << c.text;
        EXPECT_EQ(p.used, c.used) << c.text;
        EXPECT_EQ(p.rec.ld.year, c.year) << c.text;
        EXPECT_EQ(p.rec.ld.month, c.month) << c.text;
        EXPECT_EQ(p.rec.ld.day, c.day) << c.text;
    }
    // Text that does not read as a date is not found, while a date that reads well but does not
    // exist is invalid. 29 February therefore passes for 2008 above and fails for 2009.
    struct Bad {
        const char* text;
        StringToDateStatus status;
    } bad[] = {
        {"", dateTimeNotFound},       {"hello", dateTimeNotFound}, {"2/30/2009", dateTimeInvalid},
        {"13/1/2009", dateTimeInvalid}, {"Foo 5, 2009", dateTimeNotFound}, {"2/29/2009", dateTimeInvalid},
    };
    for (const Bad& b : bad) {
        const Parsed p = ParseDate(b.text);
        EXPECT_EQ(p.status, b.status) << b.text;
        // Failures are negative, and a date followed by other text is not, so a caller can test
        // the sign alone.
        EXPECT_LT(p.status, 0) << b.text;
    }
    DateCacheRecord cache;
    EXPECT_EQ(InitDateCache(&cache), noErr);
}

TEST(DateTime, EveryDateFormReadsBack)
{
    // The third value falls in January 1999. Its short form ends in 99 and reads back as 2099,
    // while the two longer forms keep 1999.
    const UInt32 dates[] = {k20090305_130203, 3313612800u, 3000000000u, 3600000000u};
    for (UInt32 secs : dates) {
        DateTimeRec d;
        SecondsToDate(secs, &d);
        for (DateForm form : {shortDate, longDate, abbrevDate}) {
            Str255 s;
            DateString(secs, form, s);
            const Parsed p = ParseDate(P(s));
            ASSERT_GE(p.status, 0) << P(s);
            EXPECT_EQ(p.used, s[0]) << P(s);
            EXPECT_EQ(p.rec.ld.day, d.day) << P(s);
            EXPECT_EQ(p.rec.ld.month, d.month) << P(s);
            // The short form's two-digit year reads as 20yy.
            EXPECT_EQ(p.rec.ld.year, form == shortDate ? 2000 + d.year % 100 : d.year) << P(s);
        }
    }
}

TEST(DateTime, StringToTimeReadsTwelveAndTwentyFourHourClocks)
{
    // With AM or PM, 12 stands for hour 0 or hour 12. A lone number is taken as the hour, so "7"
    // is 7:00:00.
    struct Case {
        const char* text;
        StringToDateStatus status;
        int hour, minute, second;
    } cases[] = {
        {"1:02 PM", 0, 13, 2, 0},       {"1:02:03 pm", 0, 13, 2, 3}, {"12:00 AM", 0, 0, 0, 0},
        {"12:30 PM", 0, 12, 30, 0},     {"23:59:59", 0, 23, 59, 59}, {"7", 0, 7, 0, 0},
        {"10:15 a.m.", 0, 10, 15, 0},   {"9:05 later", leftOverChars, 9, 5, 0},
    };
    for (const Case& c : cases) {
        const Parsed p = ParseTime(c.text);
        EXPECT_EQ(p.status, c.status) << c.text;
        EXPECT_EQ(p.rec.ld.hour, c.hour) << c.text;
        EXPECT_EQ(p.rec.ld.minute, c.minute) << c.text;
        EXPECT_EQ(p.rec.ld.second, c.second) << c.text;
    }
    // These are an hour above 12 with PM, minute 60, hour 24 and text without a number.
    for (const char* bad : {"13:00 PM", "1:60", "24:00", "x"})
        EXPECT_LT(ParseTime(bad).status, 0) << bad;
}

TEST(DateTime, TimeTConversionsUseLocalTime)
{
    const char* old = std::getenv("TZ");
    // The value is copied because setenv may change or free the text that getenv points to. Later,
    // old is only compared with null.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(QyMacSecondsFromTimeT(0), kQySecondsFrom1904To1970);
    EXPECT_EQ(QyTimeTFromMacSeconds(kQySecondsFrom1904To1970), 0);
    const UInt32 clockInUTC = QyGetDateTime();
    setenv("TZ", "EST5", 1);   // fixed five hours behind, no summer time
    tzset();
    // Local time is five hours behind, so time 0 falls at 19:00 on 31 December 1969, which is
    // 18000 seconds less.
    EXPECT_EQ(QyMacSecondsFromTimeT(0), kQySecondsFrom1904To1970 - 5 * 3600);
    // The clock follows the new zone at once, not only at the next second.
    const UInt32 clockInEST = QyGetDateTime();
    // A second may tick over between the two readings, so a difference of 0 or 1 is accepted.
    EXPECT_GE(clockInEST + 5 * 3600, clockInUTC);
    EXPECT_LE(clockInEST + 5 * 3600, clockInUTC + 1);
    EXPECT_EQ(QyTimeTFromMacSeconds(k20090305_130203), QyTimeTFromMacSeconds(k20090305_130203 - 3600) + 3600);
    EXPECT_EQ(QyMacSecondsFromTimeT(QyTimeTFromMacSeconds(k20090305_130203)), k20090305_130203);
    // A variable that was not set has to be removed again, because an empty TZ is not the same as
    // none.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
