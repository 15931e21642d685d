#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Date-times as the files and the database keep them: days since 1899-12-30 as a double, the
// fraction being the time of day in local wall-clock time (no time-zone shift). 1.5 is
// 1899-12-31 12:00; a negative value counts days back, its fraction still the time of day.
using TDateTime = double;

constexpr double kMSecsPerDay = 86400000.0;
constexpr double kSecsPerDay = 86400.0;

struct DateParts {
    int year = 0, month = 0, day = 0;
};
struct TimeParts {
    int hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsValidDate(int year, int month, int day);
// Whether a day count has a calendar date of the years 1 to 9999 (1 January 1 up to the day after
// 31 December 9999); false for a value that is not a number.
constexpr bool HasCalendarDate(TDateTime value) {
    return value >= -693593.0 && value < 2958466.0;
}
// Raise EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

// Splits a date-time, rounded to the millisecond.
void DecodeDateTime(TDateTime value, DateParts& date, TimeParts& time);
DateParts DecodeDate(TDateTime value);
TimeParts DecodeTime(TDateTime value);
int DayOfWeek(TDateTime value); // 1 = Sunday .. 7 = Saturday

TDateTime DateOf(TDateTime value); // the whole days (truncated towards zero)
TDateTime TimeOf(TDateTime value); // the fraction

// Formats with the tokens c, d, dd, ddd, dddd, ddddd, dddddd, m, mm, mmm, mmmm, yy, yyyy, h, hh,
// n, nn, s, ss, z, zzz, t, tt, am/pm, '/', ':', and quoted text ("..." or '...'). An m or mm right
// after an h or hh token means minutes. Uses CurrentFormatSettings().
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// Now: local wall-clock time. Tests may replace the clock; pass an empty function to restore it.
TDateTime Now();
void SetClockForTesting(std::function<TDateTime()> clock);

// Local wall-clock time from seconds since the Unix epoch (and back), through the C library's
// time-zone rules.
TDateTime UnixToDateTime(std::int64_t unixSeconds, int msec = 0);
