/*
 * Rational media times: a 64-bit value over a positive timescale, with flags marking invalid,
 * indefinite and infinite times. Arithmetic uses 128-bit intermediates and saturates to the
 * infinities on overflow. A rounded flag records precision lost in conversion or inherited from
 * operands. Comparison orders by class first, then by cross-multiplied value.
 */
#include "media/Time.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace cm {

namespace {

// Order class of a time: -infinity < numeric < +infinity < indefinite < invalid.
int rank(const Time& t) {
    if (!t.isValid()) return 4;
    if (t.isIndefinite()) return 3;
    if (t.isPositiveInfinity()) return 2;
    if (t.isNegativeInfinity()) return 0;
    return 1;
}

// value * (to / from), rounded to nearest, with a wide intermediate so that common timescales
// (600, 90000, 10^9) don't overflow.
std::int64_t rescale(std::int64_t value, std::int32_t from, std::int32_t to) {
    if (from == to) return value;
    // Rounds half away from zero, since division truncates toward zero: 5 at 600 to 1000 gives
    // (5000+300)/600 = 8, and -5 gives -8.
    __int128 scaled = static_cast<__int128>(value) * to;
    __int128 half = from / 2;
    __int128 q = scaled >= 0 ? (scaled + half) / from : (scaled - half) / from;
    // Out-of-range results clamp to the int64 limits instead of wrapping.
    if (q > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (q < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(q);
}

}  // namespace

Time Time::make(std::int64_t value, std::int32_t timescale) {
    // A timescale of zero or less is rejected, so a valid numeric time always has a positive
    // timescale.
    if (timescale <= 0) return invalid();
    return Time(value, timescale, kValid);
}

Time Time::makeWithSeconds(double seconds, std::int32_t preferredTimescale) {
    if (std::isnan(seconds) || preferredTimescale <= 0) return invalid();
    if (std::isinf(seconds)) return seconds > 0 ? positiveInfinity() : negativeInfinity();
    double v = std::round(seconds * preferredTimescale);
    // These bounds stay just inside the int64 range, so the cast below is defined; larger
    // magnitudes become the matching infinity.
    if (v >= 9.2e18 || v <= -9.2e18) return seconds > 0 ? positiveInfinity() : negativeInfinity();
    Time t(static_cast<std::int64_t>(v), preferredTimescale, kValid);
    // For example, 0.0001 s at timescale 600 rounds 0.06 to 0 and is flagged.
    if (v != seconds * preferredTimescale) t.flags_ |= kHasBeenRounded;
    return t;
}

Time Time::indefinite() { return Time(0, 0, kValid | kIndefinite); }
Time Time::positiveInfinity() { return Time(0, 0, kValid | kPositiveInfinity); }
Time Time::negativeInfinity() { return Time(0, 0, kValid | kNegativeInfinity); }

double Time::seconds() const {
    if (!isValid() || isIndefinite()) return std::numeric_limits<double>::quiet_NaN();
    if (isPositiveInfinity()) return std::numeric_limits<double>::infinity();
    if (isNegativeInfinity()) return -std::numeric_limits<double>::infinity();
    return static_cast<double>(value_) / timescale_;
}

int Time::compare(const Time& a, const Time& b) {
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    // Non-numeric times of the same class compare equal, including two invalid times.
    if (ra != 1) return 0;
    // Cross-multiplying avoids rescaling: 1/2 against 300/600 gives 1*600 = 300*2, so the two are
    // equal.
    __int128 l = static_cast<__int128>(a.value_) * b.timescale_;
    __int128 r = static_cast<__int128>(b.value_) * a.timescale_;
    return l < r ? -1 : (l > r ? 1 : 0);
}

Time Time::add(const Time& a, const Time& b) {
    if (!a.isValid() || !b.isValid()) return invalid();
    // Indefinite outranks the infinities, and +infinity plus -infinity has no value, so it is
    // invalid.
    if (a.isIndefinite() || b.isIndefinite()) return indefinite();
    bool pinf = a.isPositiveInfinity() || b.isPositiveInfinity();
    bool ninf = a.isNegativeInfinity() || b.isNegativeInfinity();
    if (pinf && ninf) return invalid();
    if (pinf) return positiveInfinity();
    if (ninf) return negativeInfinity();
    // Sums at the finer timescale: 1/600 + 1/90000 rescales the first to 150 and gives 151/90000.
    std::int32_t ts = std::max(a.timescale_, b.timescale_);
    __int128 sum = static_cast<__int128>(rescale(a.value_, a.timescale_, ts)) + rescale(b.value_, b.timescale_, ts);
    if (sum > std::numeric_limits<std::int64_t>::max()) return positiveInfinity();
    if (sum < std::numeric_limits<std::int64_t>::min()) return negativeInfinity();
    Time t(static_cast<std::int64_t>(sum), ts, kValid);
    if ((a.flags_ | b.flags_) & kHasBeenRounded) t.flags_ |= kHasBeenRounded;
    return t;
}

Time Time::subtract(const Time& a, const Time& b) {
    // Subtraction adds the negated operand. An invalid or indefinite first operand is handled
    // inside add.
    if (!b.isValid()) return invalid();
    Time negated = b;
    if (b.isPositiveInfinity())
        negated = negativeInfinity();
    else if (b.isNegativeInfinity())
        negated = positiveInfinity();
    else if (b.isNumeric())
        negated.value_ = -b.value_;
    return add(a, negated);
}

Time Time::convertScale(std::int32_t timescale) const {
    // Non-numeric times and non-positive target timescales are returned unchanged.
    if (!isNumeric() || timescale <= 0) return *this;
    Time t(rescale(value_, timescale_, timescale), timescale, flags_);
    // A round trip detects lost precision: 1/3 to timescale 2 becomes 1/2, which maps back to 2/3,
    // not 1/3, so it is flagged.
    if (rescale(t.value_, timescale, timescale_) != value_) t.flags_ |= kHasBeenRounded;
    return t;
}

std::string Time::describe() const {
    if (!isValid()) return "INVALID";
    if (isIndefinite()) return "INDEFINITE";
    if (isPositiveInfinity()) return "+INFINITY";
    if (isNegativeInfinity()) return "-INFINITY";
    char buf[96];
    std::snprintf(buf, sizeof buf, "{%lld/%d = %.3f}", static_cast<long long>(value_), timescale_, seconds());
    return buf;
}

TimeRange TimeRange::fromSeconds(double start, double duration, std::int32_t timescale) {
    // Both start and duration are rounded at the same timescale.
    return {Time::makeWithSeconds(start, timescale), Time::makeWithSeconds(duration, timescale)};
}

bool TimeRange::containsTime(const Time& time) const {
    // The range is half-open, so [0, 2) contains 0 but not 2.
    return isValid() && time.isValid() && start <= time && time < end();
}

}  // namespace cm
