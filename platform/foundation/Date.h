#pragma once

#include <compare>

namespace ns {

// A point in time: seconds since 2001-01-01 00:00:00 UTC, the platform's reference date.
struct Date {
    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double kReferenceToUnix = 978307200.0;

    double referenceSeconds = 0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReference) : referenceSeconds(secondsSinceReference) {}

    // "Now" on the runtime's clock (virtual in tests).
    static Date now();
    static constexpr Date fromUnix(double unixSeconds) { return Date(unixSeconds - kReferenceToUnix); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }
    static constexpr Date distantPast() { return Date(-63114076800.0); }

    constexpr double timeIntervalSinceReferenceDate() const { return referenceSeconds; }
    constexpr double timeIntervalSince1970() const { return referenceSeconds + kReferenceToUnix; }
    constexpr double timeIntervalSinceDate(const Date& other) const { return referenceSeconds - other.referenceSeconds; }
    double timeIntervalSinceNow() const;
    constexpr Date addingTimeInterval(double seconds) const { return Date(referenceSeconds + seconds); }

    constexpr auto operator<=>(const Date&) const = default;
};

}  // namespace ns
