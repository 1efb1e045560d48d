/*
 * Converts between Date values and Gregorian calendar fields in a time zone, with a cached ICU
 * calendar per thread doing the field arithmetic. Each public method first gets that calendar from
 * calendarFor, which is also re-zoned to the Calendar's zone. It then sets the calendar's time
 * from the date, reads or changes fields, and converts back. When the calendar is unavailable, the
 * date is not finite, or ICU reports an error, each method returns a neutral answer instead: 0,
 * nullopt, the date unchanged, or a comparison of the raw seconds.
 */
#include "foundation/Calendar.h"

#include <unicode/gregocal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "foundation/IcuSupport.h"

namespace ns {

namespace {

using detail::fromUDate;
using detail::toUDate;

// One ICU calendar per thread (they are not thread-safe and costly to create), switched to the
// zone asked for only when it changes.
struct ThreadCalendar {
    std::unique_ptr<icu::GregorianCalendar> calendar;
    std::shared_ptr<const TimeZone::Impl> zone;
};

// Returns nullptr only when the calendar cannot be built, and callers treat that as failure. A
// Sunday week start with one minimal day makes week 1 of a year the week that contains January 1.
icu::GregorianCalendar* calendarFor(const TimeZone& zone) {
    thread_local ThreadCalendar tc;
    if (!tc.calendar) {
        UErrorCode status = U_ZERO_ERROR;
        auto cal = std::make_unique<icu::GregorianCalendar>(icu::Locale("en_US"), status);
        if (U_FAILURE(status)) return nullptr;
        cal->setFirstDayOfWeek(UCAL_SUNDAY);
        cal->setMinimalDaysInFirstWeek(1);
        tc.calendar = std::move(cal);
    }
    // Zones are compared by shared implementation pointer, so repeated calls with the same zone
    // skip setTimeZone. Holding the pointer also keeps that zone alive while it is cached.
    const auto& impl = detail::TimeZoneAccess::shared(zone);
    if (impl != tc.zone) {
        tc.calendar->setTimeZone(*impl->zone);
        tc.zone = impl;
    }
    return tc.calendar.get();
}

// Only single-field units map to a field; any other value, such as a combined bit mask, yields
// nullopt.
std::optional<UCalendarDateFields> fieldOf(CalendarUnit unit) {
    switch (unit) {
        case CalendarUnit::Era:
            return UCAL_ERA;
        case CalendarUnit::Year:
            return UCAL_YEAR;
        case CalendarUnit::Month:
            return UCAL_MONTH;
        case CalendarUnit::Day:
            return UCAL_DATE;
        case CalendarUnit::Hour:
            return UCAL_HOUR_OF_DAY;
        case CalendarUnit::Minute:
            return UCAL_MINUTE;
        case CalendarUnit::Second:
            return UCAL_SECOND;
        case CalendarUnit::Weekday:
            return UCAL_DAY_OF_WEEK;
        case CalendarUnit::WeekdayOrdinal:
            return UCAL_DAY_OF_WEEK_IN_MONTH;
        case CalendarUnit::WeekOfMonth:
            return UCAL_WEEK_OF_MONTH;
        case CalendarUnit::WeekOfYear:
            return UCAL_WEEK_OF_YEAR;
    }
    return std::nullopt;
}

// ICU counts months from 0, so March reads as 2 and is returned as 3; any other field is returned
// as ICU gives it. A failed read yields 0.
int get(icu::Calendar* cal, UCalendarDateFields field) {
    UErrorCode status = U_ZERO_ERROR;
    int value = cal->get(field, status);
    if (U_FAILURE(status)) return 0;
    return field == UCAL_MONTH ? value + 1 : value;
}

// The start of the date's unit (e.g. the first second of its minute) as ICU milliseconds.
std::optional<UDate> truncated(icu::Calendar* cal, Date date, CalendarUnit unit) {
    // The fallthrough cascade clears every field below the unit, so Day zeroes hour, minute,
    // second and millisecond. Era additionally sets year 1. The calendar keeps this state, so the
    // caller must set the time again before its next use.
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    switch (unit) {
        case CalendarUnit::Era:
            cal->set(UCAL_YEAR, 1);
            [[fallthrough]];
        case CalendarUnit::Year:
            cal->set(UCAL_MONTH, UCAL_JANUARY);
            [[fallthrough]];
        case CalendarUnit::Month:
            cal->set(UCAL_DATE, 1);
            [[fallthrough]];
        case CalendarUnit::Day:
            cal->set(UCAL_HOUR_OF_DAY, 0);
            [[fallthrough]];
        case CalendarUnit::Hour:
            cal->set(UCAL_MINUTE, 0);
            [[fallthrough]];
        case CalendarUnit::Minute:
            cal->set(UCAL_SECOND, 0);
            [[fallthrough]];
        case CalendarUnit::Second:
            cal->set(UCAL_MILLISECOND, 0);
            break;
        // Week and weekday units have no start here; nullopt tells compare to use the full dates.
        default:
            return std::nullopt;
    }
    UDate result = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return result;
}

bool finite(Date date) { return std::isfinite(date.referenceSeconds); }

}  // namespace

DateComponents Calendar::components(Date date) const {
    DateComponents c;
    icu::Calendar* cal = calendarFor(timeZone());
    if (!cal || !finite(date)) return c;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    if (U_FAILURE(status)) return c;
    c.era = get(cal, UCAL_ERA);
    c.year = get(cal, UCAL_YEAR);
    c.month = get(cal, UCAL_MONTH);
    c.day = get(cal, UCAL_DATE);
    c.hour = get(cal, UCAL_HOUR_OF_DAY);
    c.minute = get(cal, UCAL_MINUTE);
    c.second = get(cal, UCAL_SECOND);
    c.weekday = get(cal, UCAL_DAY_OF_WEEK);
    c.weekdayOrdinal = get(cal, UCAL_DAY_OF_WEEK_IN_MONTH);
    c.weekOfMonth = get(cal, UCAL_WEEK_OF_MONTH);
    c.weekOfYear = get(cal, UCAL_WEEK_OF_YEAR);
    // The fraction is taken against floor, so it is never negative: 10.25 gives 250000000 ns and
    // -1.25 gives 750000000 ns. The modulo keeps the value below one second when rounding reaches
    // 1e9, as with 0.9999999999, which gives 0.
    double seconds = date.referenceSeconds;
    double fraction = seconds - std::floor(seconds);
    c.nanosecond = std::int64_t(std::llround(fraction * 1e9)) % 1000000000;
    return c;
}

int Calendar::component(CalendarUnit unit, Date date) const {
    auto field = fieldOf(unit);
    icu::Calendar* cal = calendarFor(timeZone());
    if (!field || !cal || !finite(date)) return 0;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    return U_SUCCESS(status) ? get(cal, *field) : 0;
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents& c) const {
    icu::Calendar* cal = calendarFor(timeZone());
    if (!cal) return std::nullopt;
    // clear() drops the previously set time, so unset components really take the defaults below
    // rather than the last date's fields.
    cal->clear();
    cal->set(UCAL_ERA, c.era.value_or(1));
    cal->set(UCAL_YEAR, c.year.value_or(1));
    // Components use months 1 to 12 and ICU uses 0 to 11, so the default January is 0.
    cal->set(UCAL_MONTH, c.month.value_or(1) - 1);
    cal->set(UCAL_DATE, c.day.value_or(1));
    cal->set(UCAL_HOUR_OF_DAY, c.hour.value_or(0));
    cal->set(UCAL_MINUTE, c.minute.value_or(0));
    cal->set(UCAL_SECOND, c.second.value_or(0));
    UErrorCode status = U_ZERO_ERROR;
    UDate result = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    Date date = fromUDate(result);
    // Nanoseconds are added after the ICU conversion because ICU works in whole milliseconds.
    if (c.nanosecond) date = date.addingTimeInterval(double(*c.nanosecond) / 1e9);
    return date;
}

Date Calendar::startOfDay(Date date) const {
    icu::Calendar* cal = calendarFor(timeZone());
    if (!cal || !finite(date)) return date;
    auto start = truncated(cal, date, CalendarUnit::Day);
    return start ? fromUDate(*start) : date;
}

Date Calendar::dateByAdding(CalendarUnit unit, std::int64_t amount, Date date) const {
    // Hour, minute and second are fixed lengths, so they are plain second arithmetic, with no
    // calendar and no daylight-saving adjustment.
    if (amount == 0 || !finite(date)) return date;
    switch (unit) {
        case CalendarUnit::Hour:
            return date.addingTimeInterval(double(amount) * 3600);
        case CalendarUnit::Minute:
            return date.addingTimeInterval(double(amount) * 60);
        case CalendarUnit::Second:
            return date.addingTimeInterval(double(amount));
        case CalendarUnit::Era:
        case CalendarUnit::Year:
        case CalendarUnit::Month:
        case CalendarUnit::Day:
            break;
        default:
            return date;
    }
    icu::Calendar* cal = calendarFor(timeZone());
    if (!cal) return date;
    // ICU's add takes a 32-bit amount, so the amount is clamped to ±1073741823 units.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max() / 2;
    std::int32_t n = std::int32_t(std::clamp<std::int64_t>(amount, -kMax, kMax));
    UErrorCode status = U_ZERO_ERROR;
    // Keep the fraction of a second, which ICU's milliseconds would round away.
    double whole = std::floor(date.referenceSeconds);
    cal->setTime(toUDate(Date(whole)), status);
    // fieldOf cannot fail here because only era, year, month and day reach this point. One status
    // is shared by every step, so any failure is seen at the check below.
    cal->add(*fieldOf(unit), n, status);
    UDate result = cal->getTime(status);
    if (U_FAILURE(status)) return date;
    // For example, 100.75 s is added from 100 s, and the 0.75 s is put back on the result.
    return fromUDate(result).addingTimeInterval(date.referenceSeconds - whole);
}

ComparisonResult Calendar::compare(Date a, Date b, CalendarUnit granularity) const {
    double x = a.referenceSeconds, y = b.referenceSeconds;
    // ta and tb are computed one after the other on the same shared calendar. Each call sets its
    // own time first, so the first result is not disturbed by the second.
    if (icu::Calendar* cal = calendarFor(timeZone()); cal && finite(a) && finite(b)) {
        auto ta = truncated(cal, a, granularity);
        auto tb = truncated(cal, b, granularity);
        if (ta && tb) {
            x = *ta;
            y = *tb;
        }
    }
    return x < y   ? ComparisonResult::OrderedAscending
           : x > y ? ComparisonResult::OrderedDescending
                   : ComparisonResult::OrderedSame;
}

std::int64_t Calendar::daysBetween(Date from, Date to) const {
    icu::Calendar* cal = calendarFor(timeZone());
    if (!cal || !finite(from) || !finite(to)) return 0;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(from), status);
    // Julian day numbers count calendar days in the zone, so 23:59 and 00:01 the next day differ
    // by 1. The shared status carries an error from the first read to the final check.
    std::int64_t a = cal->get(UCAL_JULIAN_DAY, status);
    cal->setTime(toUDate(to), status);
    std::int64_t b = cal->get(UCAL_JULIAN_DAY, status);
    return U_SUCCESS(status) ? b - a : 0;
}

bool Calendar::isDateInToday(Date date) const { return isSameDay(date, Date::now()); }

bool Calendar::isDateInYesterday(Date date) const {
    // Moving by a calendar day keeps the time of day across daylight-saving changes before the
    // same-day comparison.
    return isSameDay(date, dateByAdding(CalendarUnit::Day, -1, Date::now()));
}

bool Calendar::isDateInTomorrow(Date date) const {
    return isSameDay(date, dateByAdding(CalendarUnit::Day, 1, Date::now()));
}

}  // namespace ns
