/*
 * Implements day-count date-times, in which the integer part counts days from 1899-12-30 and the
 * fraction is the time of day. Encoding goes through DaysFromCivil plus kEpochShift. Decoding
 * first splits a value into whole days and milliseconds with ToStamp, then CivilFromDays yields
 * the calendar date. FormatDateTime walks a pattern of letter runs and takes separators and the
 * nested 't', 'c' and five- or six-'d' formats from the current FormatSettings. Now reads the
 * system clock in local time unless SetClockForTesting has installed a test clock.
 */
#include "model/base/DateTime.h"

#include "model/base/FormatSettings.h"
#include "model/base/KelvoError.h"
#include "model/base/SharedHook.h"

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil-date algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // A year counted from March puts the leap day last, so January and February move into the
    // previous year.
    y -= m <= 2;
    // Floor division into 400-year eras of 146097 days, also correct for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year; for example, March 1 gives 0 and January 1 gives (153*10+2)/5 =
    // 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

DateParts CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February, which belong to the
    // following calendar year and are corrected in the return.
    const unsigned m = mp + (mp < 10 ? 3 : -9);
    return DateParts{int(y + (m <= 2)), int(m), int(d)};
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kEpochShift = -DaysFromCivil(1899, 12, 30);
static_assert(kEpochShift == 25569, "1970-01-01 is day 25569");

// The test clock, which Now consults on every call; it holds nothing until SetClockForTesting sets
// one.
SharedHook<std::function<TDateTime()>> g_clock;

const std::array<const char*, 12> kShortMonths = {"янв", "фев", "мар", "апр", "май", "июн",
                                                  "июл", "авг", "сен", "окт", "ноя", "дек"};
const std::array<const char*, 12> kLongMonths = {
    "Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
    "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const std::array<const char*, 7> kShortDays = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
const std::array<const char*, 7> kLongDays = {"воскресенье", "понедельник", "вторник", "среда",
                                              "четверг",     "пятница",     "суббота"};

// Whole milliseconds of a date-time: days and the time of day, the time never negative.
struct Stamp {
    std::int64_t days;
    std::int64_t msecOfDay;
};

// About 2.7 million years either way: far beyond any real date, yet every day count and year
// derived from it still fits its integer. A value outside (or not finite) comes from a damaged
// file or a wild calculation and is refused rather than decoded into nonsense.
constexpr double kMaxDays = 1e9;

// The fraction is taken by absolute value, so for a negative value the date counts back while the
// time counts forward; for example, -1.25 gives day -1 at 06:00.
Stamp ToStamp(TDateTime value) {
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays) {
        throw EConvertError("Invalid floating point operation");
    }
    double whole = std::trunc(value);
    std::int64_t days = std::int64_t(whole);
    std::int64_t ms = std::llround(std::fabs(value - whole) * kMSecsPerDay);
    // Rounding can reach a full day, as 0.9999999999 does, so the excess is carried into the day
    // count away from zero and the time stays below 24:00.
    if (ms >= std::int64_t(kMSecsPerDay)) {
        ms -= std::int64_t(kMSecsPerDay);
        days += value < 0 ? -1 : 1;
    }
    return {days, ms};
}

// Zero-pads on the left, and a value already wider than `digits` is kept whole.
std::string Pad(int value, int digits) {
    std::string s = std::to_string(value);
    while (int(s.size()) < digits) {
        s.insert(s.begin(), '0');
    }
    return s;
}

// Only `text` is lowered, so `what` must already be lower case.
bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view what) {
    if (pos + what.size() > text.size()) {
        return false;
    }
    for (size_t i = 0; i < what.size(); ++i) {
        char a = text[pos + i];
        if (a >= 'A' && a <= 'Z') {
            a = char(a - 'A' + 'a');
        }
        if (a != what[i]) {
            return false;
        }
    }
    return true;
}

void FormatInto(std::string& out, std::string_view pattern, TDateTime value, int depth);

} // namespace

bool IsValidDate(int year, int month, int day) {
    // Only years 1..9999 pass, so EncodeDate refuses dates outside that range even though
    // DaysFromCivil could count them.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int max = days[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= max;
}

TDateTime EncodeDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day)) {
        throw EConvertError("Invalid argument to date encode");
    }
    // For example, 2000-01-01 is 10957 days after 1970-01-01, plus 25569 gives 36526.
    return double(DaysFromCivil(year, unsigned(month), unsigned(day)) + kEpochShift);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        msec < 0 || msec >= 1000) {
        throw EConvertError("Invalid argument to time encode");
    }
    // Gives the fraction of a day, so 12:00:00.000 gives 0.5.
    return (double(hour) * 3600000.0 + double(minute) * 60000.0 + double(second) * 1000.0 +
            double(msec)) /
           kMSecsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec) {
    TDateTime date = EncodeDate(year, month, day);
    TDateTime time = EncodeTime(hour, minute, second, msec);
    // Before day 0 the time is subtracted to match ToStamp, which reads the time from the absolute
    // fraction; 1899-12-29 06:00 is -1 - 0.25 = -1.25.
    return date >= 0 ? date + time : date - time;
}

void DecodeDateTime(TDateTime value, DateParts& date, TimeParts& time) {
    Stamp s = ToStamp(value);
    // Converts from the 1899 count back to days since 1970, which CivilFromDays expects.
    date = CivilFromDays(s.days - kEpochShift);
    std::int64_t ms = s.msecOfDay;
    time.hour = int(ms / 3600000);
    time.minute = int(ms / 60000 % 60);
    time.second = int(ms / 1000 % 60);
    time.msec = int(ms % 1000);
}

DateParts DecodeDate(TDateTime value) {
    DateParts d;
    TimeParts t;
    DecodeDateTime(value, d, t);
    return d;
}

TimeParts DecodeTime(TDateTime value) {
    DateParts d;
    TimeParts t;
    DecodeDateTime(value, d, t);
    return t;
}

int DayOfWeek(TDateTime value) {
    std::int64_t days = ToStamp(value).days;
    // 1899-12-30 was a Saturday (7).
    std::int64_t k = ((days % 7) + 7 + 6) % 7; // 0 = Sunday
    return int(k) + 1;
}

TDateTime DateOf(TDateTime value) {
    // Truncation toward zero keeps the date and drops the time for negative values too, since
    // -1.25 gives -1.
    return std::trunc(value);
}

TDateTime TimeOf(TDateTime value) {
    // The result keeps the sign of `value`, so -1.25 gives -0.25.
    return value - std::trunc(value);
}

namespace {

void FormatInto(std::string& out, std::string_view p, TDateTime value, int depth) {
    // A nested pattern ('t', 'c', 'ddddd') recurses at most two levels, so a settings format that
    // names itself cannot loop; deeper levels add nothing.
    if (depth > 2) {
        return;
    }
    const FormatSettings& fs = CurrentFormatSettings();
    DateParts d;
    TimeParts t;
    // Decoding once up front throws for a value that ToStamp refuses.
    DecodeDateTime(value, d, t);
    // This flag is set after an h run so that a following m or mm means minutes, as in "hh:mm".
    // Separators and plain text keep it, and any other field clears it.
    bool lastWasHour = false;
    size_t i = 0;
    while (i < p.size()) {
        char c = p[i];
        char lc = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        // Counts the run of `ch` in either case starting at i, where `ch` is the lower-case
        // letter.
        auto run = [&](char ch) {
            size_t n = 0;
            while (i + n < p.size() &&
                   (p[i + n] == ch || p[i + n] == char(ch - 'a' + 'A'))) {
                ++n;
            }
            return n;
        };
        // Quoted text is copied as it is, and an unclosed quote copies the rest of the pattern.
        if (c == '"' || c == '\'') {
            size_t end = p.find(c, i + 1);
            if (end == std::string_view::npos) {
                end = p.size();
            }
            out.append(p.substr(i + 1, end - i - 1));
            i = end == p.size() ? end : end + 1;
            continue;
        }
        switch (lc) {
        case 'y': {
            size_t n = run('y');
            // One or two y give the two-digit year and three or more the full year, so 2024 gives
            // 24 or 2024.
            out += n <= 2 ? Pad(d.year % 100, 2) : Pad(d.year, 4);
            i += n;
            break;
        }
        case 'm': {
            size_t n = run('m');
            // After an hour, m and mm are minutes, while mmm and mmmm are still month names.
            if (lastWasHour && n <= 2) {
                out += n == 1 ? std::to_string(t.minute) : Pad(t.minute, 2);
            } else if (n == 1) {
                out += std::to_string(d.month);
            } else if (n == 2) {
                out += Pad(d.month, 2);
            } else if (n == 3) {
                out += kShortMonths[size_t(d.month - 1)];
            } else {
                out += kLongMonths[size_t(d.month - 1)];
            }
            i += n;
            lastWasHour = false;
            continue;
        }
        case 'd': {
            size_t n = run('d');
            // DayOfWeek gives 1 for Sunday, and the day tables also start with Sunday.
            int dow = DayOfWeek(value) - 1;
            if (n == 1) {
                out += std::to_string(d.day);
            } else if (n == 2) {
                out += Pad(d.day, 2);
            } else if (n == 3) {
                out += kShortDays[size_t(dow)];
            } else if (n == 4) {
                out += kLongDays[size_t(dow)];
            } else if (n == 5) {
                FormatInto(out, fs.ShortDateFormat, value, depth + 1);
            } else {
                FormatInto(out, fs.LongDateFormat, value, depth + 1);
            }
            i += n;
            break;
        }
        case 'h': {
            size_t n = run('h');
            out += n == 1 ? std::to_string(t.hour) : Pad(t.hour, 2);
            i += n;
            lastWasHour = true;
            continue;
        }
        case 'n': {
            size_t n = run('n');
            out += n == 1 ? std::to_string(t.minute) : Pad(t.minute, 2);
            i += n;
            break;
        }
        case 's': {
            size_t n = run('s');
            out += n == 1 ? std::to_string(t.second) : Pad(t.second, 2);
            i += n;
            break;
        }
        case 'z': {
            size_t n = run('z');
            // z and zz give the milliseconds unpadded and three or more pad them to three digits,
            // so 7 ms gives 7 or 007.
            out += n < 3 ? std::to_string(t.msec) : Pad(t.msec, 3);
            i += n;
            break;
        }
        case 't': {
            size_t n = run('t');
            FormatInto(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, depth + 1);
            i += n;
            break;
        }
        case 'c':
            FormatInto(out, fs.ShortDateFormat, value, depth + 1);
            // The time is added only when there is a time of day, so a midnight value shows the
            // date alone.
            if (TimeOf(value) != 0) {
                out.push_back(' ');
                FormatInto(out, fs.LongTimeFormat, value, depth + 1);
            }
            ++i;
            break;
        case 'a':
            // Only the full "am/pm", in any case, is a field, and a lone 'a' is copied. The hour
            // field itself stays in 24-hour form.
            if (StartsWithNoCase(p, i, "am/pm")) {
                out += t.hour < 12 ? "am" : "pm";
                i += 5;
            } else {
                out.push_back(c);
                ++i;
            }
            break;
        case '/':
            out.push_back(fs.DateSeparator);
            ++i;
            continue;
        case ':':
            out.push_back(fs.TimeSeparator);
            ++i;
            continue;
        default:
            out.push_back(c);
            ++i;
            continue; // plain text keeps a preceding hour in force, as in "hh:mm"
        }
        // Fields that break out of the switch reach this point and clear the hour context.
        lastWasHour = false;
    }
}

} // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    std::string out;
    FormatInto(out, pattern, value, 0);
    return out;
}

TDateTime UnixToDateTime(std::int64_t unixSeconds, int msec) {
    std::time_t tt = std::time_t(unixSeconds);
    std::tm local{};
    // Breaks the Unix time into calendar fields of the local time zone.
    localtime_r(&tt, &local);
    // A leap second (tm_sec 60) is folded into :59, because EncodeTime refuses 60.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), msec);
}

TDateTime Now() {
    // An installed test clock takes precedence over the system clock.
    if (auto clock = g_clock.Get()) {
        return (*clock)();
    }
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Splits the milliseconds since the Unix epoch into whole seconds and the millisecond
    // remainder.
    return UnixToDateTime(ms / 1000, int(ms % 1000));
}

void SetClockForTesting(std::function<TDateTime()> clock) {
    g_clock.Set(std::move(clock));
}
