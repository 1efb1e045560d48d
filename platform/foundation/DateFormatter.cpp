#include "foundation/DateFormatter.h"

#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>

#include <mutex>

#include "foundation/IcuSupport.h"

namespace ns {

namespace {
// 1950-01-01 00:00 UTC: two-digit years read as 1950-2049 whatever today's date, so that parsing
// does not depend on the machine's clock.
constexpr UDate kTwoDigitYearStart = -631152000000.0;
}  // namespace

struct DateFormatter::Impl {
    mutable std::mutex mutex;
    std::string pattern;
    Locale locale = Locale::current();
    std::optional<TimeZone> zone;

    // Built on first use after a change of pattern or locale.
    mutable std::unique_ptr<icu::SimpleDateFormat> format;
    mutable bool stale = true;
    // The zone last given to `format`, kept alive so the identity check below stays sound.
    mutable std::shared_ptr<const TimeZone::Impl> appliedZone;

    // The ICU formatter ready for use in the zone in effect, or null for an empty or invalid pattern.
    icu::SimpleDateFormat* ready() const {
        if (stale) {
            stale = false;
            appliedZone.reset();
            format.reset();
            if (pattern.empty()) return nullptr;
            UErrorCode status = U_ZERO_ERROR;
            auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                             detail::icuLocale(locale), status);
            if (U_FAILURE(status)) return nullptr;
            f->setLenient(false);
            f->set2DigitYearStart(kTwoDigitYearStart, status);
            format = std::move(f);
        }
        if (!format) return nullptr;
        TimeZone effective = zone ? *zone : TimeZone::defaultTimeZone();
        const auto& impl = detail::TimeZoneAccess::shared(effective);
        if (impl != appliedZone) {
            format->setTimeZone(*impl->zone);
            appliedZone = impl;
        }
        return format.get();
    }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}

DateFormatter::DateFormatter(std::string_view pattern) : DateFormatter() { impl_->pattern = std::string(pattern); }

DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string_view pattern) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->pattern == pattern) return;
    impl_->pattern = std::string(pattern);
    impl_->stale = true;
}

std::string DateFormatter::dateFormat() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pattern;
}

void DateFormatter::setLocale(const Locale& locale) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->locale == locale) return;
    impl_->locale = locale;
    impl_->stale = true;
}

Locale DateFormatter::locale() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->locale;
}

void DateFormatter::setTimeZone(std::optional<TimeZone> zone) {
    std::lock_guard lock(impl_->mutex);
    impl_->zone = std::move(zone);
}

TimeZone DateFormatter::timeZone() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->zone ? *impl_->zone : TimeZone::defaultTimeZone();
}

std::string DateFormatter::stringFromDate(Date date) const {
    std::lock_guard lock(impl_->mutex);
    icu::SimpleDateFormat* f = impl_->ready();
    if (!f) return {};
    icu::UnicodeString out;
    f->format(detail::toUDate(date), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const {
    if (text.empty()) return std::nullopt;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
    std::lock_guard lock(impl_->mutex);
    icu::SimpleDateFormat* f = impl_->ready();
    if (!f) return std::nullopt;
    icu::ParsePosition position(0);
    UDate result = f->parse(input, position);
    // Strict: all of the text, and nothing but the pattern.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return detail::fromUDate(result);
}

}  // namespace ns
