/*
 * Formats a millisecond Unix time as ISO 8601 UTC text, turning the day count into a calendar date
 * by integer arithmetic alone.
 */
#include <cinttypes>
#include <cstdio>

#include "wall_clock.h"

namespace {

// The civil date of a day count since 1970-01-01 (proleptic Gregorian),
// without the C library's time zone state.
void civil_date(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    // The count is shifted so day 0 is 0000-03-01 and each year ends with its leap day; an era is
    // 400 years of 146097 days. For days 0: era 4, day_of_era 135080, year_of_era 369, day_of_year
    // 306, shifted_month 10, giving 1970-01-01.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string iso8601_utc(int64_t unix_ms) {
    constexpr int64_t kDayMs = 86400000;
    int64_t days = unix_ms / kDayMs;
    int64_t in_day = unix_ms % kDayMs;
    // Floor division for times before 1970: -1 ms becomes day -1 with 86399999 ms into it, printed
    // as 1969-12-31T23:59:59.999.
    if (in_day < 0) {
        in_day += kDayMs;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civil_date(days, year, month, day);
    char text[64];
    std::snprintf(text, sizeof text, "%04" PRId64 "-%02u-%02uT%02d:%02d:%02d.%03d+00:00", year,
                  month, day, static_cast<int>(in_day / 3600000),
                  static_cast<int>(in_day / 60000 % 60), static_cast<int>(in_day / 1000 % 60),
                  static_cast<int>(in_day % 1000));
    return text;
}
