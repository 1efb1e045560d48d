#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Date.h"

namespace ns {

namespace detail {
struct TimeZoneAccess;
}

// A time zone: a named zone of the time-zone database ("America/New_York") or a fixed offset from GMT.
// A cheap, immutable value, safe to share between threads.
class TimeZone {
  public:
    // The zone of that name: a database name, "UTC", "GMT", or a fixed offset written "GMT-0400".
    // nullopt for an unknown name.
    static std::optional<TimeZone> named(std::string_view name);
    // A fixed offset, named "GMT" for 0 and "GMT+0530" / "GMT-0400" otherwise.
    static TimeZone forSecondsFromGMT(int seconds);
    // The zone that a common abbreviation stands for (EST and EDT: America/New_York, PST: America/Los_Angeles,
    // GMT, UTC, CET, ...); nullopt for an unknown abbreviation.
    static std::optional<TimeZone> withAbbreviation(std::string_view abbreviation);
    static TimeZone utc();
    static TimeZone gmt();

    // The process's default zone, in which formatters and calendars work unless given one: the zone
    // last set with setDefaultTimeZone, else the system zone. Safe from any thread.
    static TimeZone defaultTimeZone();
    static void setDefaultTimeZone(const TimeZone& zone);
    // Forgets the set default, so that the system zone is the default again.
    static void resetDefaultTimeZone();
    // The machine's zone: the TZ environment variable's zone, else UTC.
    static TimeZone systemTimeZone();

    const std::string& name() const;
    int secondsFromGMT(Date date) const;
    int secondsFromGMT() const;  // now, on the runtime's clock
    // The short name in use at that date ("EST" / "EDT"; "GMT-4" for a fixed offset without one).
    std::string abbreviation(Date date) const;
    bool isDaylightSavingTime(Date date) const;

    bool operator==(const TimeZone& other) const;
    bool operator!=(const TimeZone& other) const { return !(*this == other); }

    struct Impl;

  private:
    explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
    friend struct detail::TimeZoneAccess;
};

}  // namespace ns
