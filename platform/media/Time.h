#pragma once

#include <cstdint>
#include <string>

namespace cm {

// A rational media time: value / timescale seconds, with the platform's special times (invalid,
// indefinite, plus and minus infinity). Arithmetic keeps the larger timescale and saturates into
// the special times the way the platform's time arithmetic does.
class Time {
  public:
    enum Flags : std::uint32_t {
        kValid = 1u << 0,
        kHasBeenRounded = 1u << 1,
        kPositiveInfinity = 1u << 2,
        kNegativeInfinity = 1u << 3,
        kIndefinite = 1u << 4,
    };

    // The invalid time (all zero), as a default-constructed platform time.
    constexpr Time() = default;

    static Time make(std::int64_t value, std::int32_t timescale);
    // Rounds to the nearest value in `preferredTimescale` (NaN gives invalid, infinities give the
    // infinite times).
    static Time makeWithSeconds(double seconds, std::int32_t preferredTimescale);
    static Time zero() { return make(0, 1); }
    static Time invalid() { return Time(); }
    static Time indefinite();
    static Time positiveInfinity();
    static Time negativeInfinity();

    std::int64_t value() const { return value_; }
    std::int32_t timescale() const { return timescale_; }
    std::uint32_t flags() const { return flags_; }

    bool isValid() const { return (flags_ & kValid) != 0; }
    bool isIndefinite() const { return isValid() && (flags_ & kIndefinite) != 0; }
    bool isPositiveInfinity() const { return isValid() && (flags_ & kPositiveInfinity) != 0; }
    bool isNegativeInfinity() const { return isValid() && (flags_ & kNegativeInfinity) != 0; }
    // Valid and neither indefinite nor infinite.
    bool isNumeric() const {
        return isValid() && (flags_ & (kIndefinite | kPositiveInfinity | kNegativeInfinity)) == 0;
    }

    // Seconds as a double: NaN for invalid and indefinite times, +/-infinity for the infinite ones.
    double seconds() const;

    // The platform's total order: invalid == invalid; numeric and infinite times ordered; an
    // invalid time sorts after everything else and the indefinite time before invalid.
    static int compare(const Time& a, const Time& b);
    static Time add(const Time& a, const Time& b);
    static Time subtract(const Time& a, const Time& b);
    // Converts to another timescale, rounding to nearest.
    Time convertScale(std::int32_t timescale) const;

    std::string describe() const;

    friend bool operator==(const Time& a, const Time& b) { return compare(a, b) == 0; }
    friend bool operator!=(const Time& a, const Time& b) { return compare(a, b) != 0; }
    friend bool operator<(const Time& a, const Time& b) { return compare(a, b) < 0; }
    friend bool operator<=(const Time& a, const Time& b) { return compare(a, b) <= 0; }
    friend bool operator>(const Time& a, const Time& b) { return compare(a, b) > 0; }
    friend bool operator>=(const Time& a, const Time& b) { return compare(a, b) >= 0; }
    friend Time operator+(const Time& a, const Time& b) { return add(a, b); }
    friend Time operator-(const Time& a, const Time& b) { return subtract(a, b); }

  private:
    constexpr Time(std::int64_t value, std::int32_t timescale, std::uint32_t flags)
        : value_(value), timescale_(timescale), flags_(flags) {}

    std::int64_t value_ = 0;
    std::int32_t timescale_ = 0;
    std::uint32_t flags_ = 0;
};

// A range of media time: start and duration.
struct TimeRange {
    Time start;
    Time duration;

    static TimeRange make(Time start, Time duration) { return {start, duration}; }
    static TimeRange fromSeconds(double start, double duration, std::int32_t timescale = 600);
    static TimeRange zero() { return {Time::zero(), Time::zero()}; }
    static TimeRange invalid() { return {}; }

    bool isValid() const { return start.isValid() && duration.isValid() && duration >= Time::zero(); }
    bool isEmpty() const { return isValid() && duration == Time::zero(); }
    Time end() const { return start + duration; }
    // start <= time < end.
    bool containsTime(const Time& time) const;

    bool operator==(const TimeRange& other) const { return start == other.start && duration == other.duration; }
};

}  // namespace cm
