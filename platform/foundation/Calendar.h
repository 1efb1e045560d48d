#pragma once

#include <cstdint>
#include <optional>

#include "foundation/Date.h"
#include "foundation/TimeZone.h"

namespace ns {

// Calendar units, with the platform's values (they are also combined as bit masks).
enum class CalendarUnit : unsigned {
    Era = 2,
    Year = 4,
    Month = 8,
    Day = 16,
    Hour = 32,
    Minute = 64,
    Second = 128,
    Weekday = 512,
    WeekdayOrdinal = 1024,
    WeekOfMonth = 4096,
    WeekOfYear = 8192,
};

enum class ComparisonResult { OrderedAscending = -1, OrderedSame = 0, OrderedDescending = 1 };

// A date split into its parts. Fields left unset are unknown (reading) or take their lowest value
// (building a date).
struct DateComponents {
    std::optional<int> era, year, month, day, hour, minute, second;
    std::optional<int> weekday;  // 1 = Sunday ... 7 = Saturday
    std::optional<int> weekdayOrdinal, weekOfMonth, weekOfYear;
    std::optional<std::int64_t> nanosecond;
};

// The Gregorian calendar in a time zone: the process's default zone at each use, unless set.
// A small value, safe to use from several threads.
class Calendar {
  public:
    Calendar() = default;
    // The user's calendar: Gregorian in the process's default zone.
    static Calendar current() { return Calendar(); }

    void setTimeZone(std::optional<TimeZone> zone) { zone_ = std::move(zone); }
    TimeZone timeZone() const { return zone_ ? *zone_ : TimeZone::defaultTimeZone(); }

    // Every component of the date.
    DateComponents components(Date date) const;
    // One component of the date (0 for a unit that is not a single field).
    int component(CalendarUnit unit, Date date) const;
    // The date the components name; unset fields take their lowest value (year 1, January, day 1,
    // 00:00:00), and out-of-range fields roll over (month 13 is January of the next year).
    std::optional<Date> dateFromComponents(const DateComponents& components) const;

    // 00:00 of the date's day.
    Date startOfDay(Date date) const;
    // The date moved by `amount` of one unit: era, year, month (the day clamped to the month's length),
    // day (the time of day kept across daylight-saving changes), hour, minute or second. Any other unit
    // leaves the date as it is.
    Date dateByAdding(CalendarUnit unit, std::int64_t amount, Date date) const;
    // Both dates cut down to the unit (era, year, month, day, hour, minute or second) and compared;
    // any other unit compares the full dates.
    ComparisonResult compare(Date a, Date b, CalendarUnit granularity) const;
    // Calendar days from the day of `from` to the day of `to`; negative when `to` is earlier.
    // 23:59 on one day and 00:01 on the next are 1 day apart.
    std::int64_t daysBetween(Date from, Date to) const;

    bool isSameDay(Date a, Date b) const { return compare(a, b, CalendarUnit::Day) == ComparisonResult::OrderedSame; }
    // Relative to now on the runtime's clock.
    bool isDateInToday(Date date) const;
    bool isDateInYesterday(Date date) const;
    bool isDateInTomorrow(Date date) const;

  private:
    std::optional<TimeZone> zone_;
};

}  // namespace ns
