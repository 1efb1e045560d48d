/*
 * Builds time zones from identifiers, fixed GMT/UTC offsets or common abbreviations, and answers
 * offset, daylight-saving and abbreviation queries through ICU. Each zone shares an immutable Impl
 * that holds a name and an owned ICU zone. A process-wide default, guarded by a mutex, overrides
 * the system zone, which comes from the TZ environment variable and otherwise falls back to UTC.
 */
#include "foundation/TimeZone.h"

#include <unicode/simpletz.h>
#include <unicode/tzfmt.h>

#include <cstdlib>
#include <mutex>

#include "foundation/IcuSupport.h"

namespace ns {

namespace {

using detail::icuZone;
using detail::toUDate;

// Takes ownership of zone, and the Impl is shared and const, so copies of a TimeZone use the same
// ICU object.
std::shared_ptr<const TimeZone::Impl> makeImpl(std::string name, icu::TimeZone* zone) {
    auto impl = std::make_shared<TimeZone::Impl>();
    impl->name = std::move(name);
    impl->zone.reset(zone);
    return impl;
}

// "GMT", "UTC", "GMT+5", "GMT-0400", "UTC+05:30": a fixed offset in seconds, or nullopt.
std::optional<int> parseOffsetName(std::string_view name) {
    if (!(name.starts_with("GMT") || name.starts_with("UTC"))) return std::nullopt;
    std::string_view rest = name.substr(3);
    if (rest.empty()) return 0;
    if (rest[0] != '+' && rest[0] != '-') return std::nullopt;
    int sign = rest[0] == '-' ? -1 : 1;
    std::string digits;
    for (char c : rest.substr(1)) {
        // Colons are dropped, so "05:30" and "0530" read alike.
        if (c == ':') continue;
        if (c < '0' || c > '9') return std::nullopt;
        digits += c;
    }
    int hours = 0, minutes = 0;
    // One or two digits are hours, and three or four split off the last two as minutes. For
    // example, "0530" is 5 h 30 min, or 19800 s, and "123" is 1 h 23 min.
    if (digits.size() == 1 || digits.size() == 2) {
        hours = std::stoi(digits);
    } else if (digits.size() == 3 || digits.size() == 4) {
        hours = std::stoi(digits.substr(0, digits.size() - 2));
        minutes = std::stoi(digits.substr(digits.size() - 2));
    } else {
        return std::nullopt;
    }
    if (hours > 18 || minutes > 59) return std::nullopt;
    return sign * (hours * 3600 + minutes * 60);
}

// Holds the override used by defaultTimeZone, where an empty zone means no override is set.
struct DefaultZone {
    std::mutex mutex;
    std::optional<TimeZone> zone;
};

DefaultZone& defaultZone() {
    static DefaultZone d;
    return d;
}

}  // namespace

// Checks the special names first, so that UTC and GMT return the shared instances; offset names
// become fixed zones, and anything else goes to ICU.
std::optional<TimeZone> TimeZone::named(std::string_view name) {
    if (name == "UTC") return utc();
    if (name == "GMT") return gmt();
    if (auto offset = parseOffsetName(name)) return forSecondsFromGMT(*offset);
    std::string id(name);
    icu::UnicodeString uid = icu::UnicodeString::fromUTF8(id);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(uid));
    if (!zone) return std::nullopt;
    icu::UnicodeString got;
    zone->getID(got);
    // ICU answers an unrecognized ID with its unknown zone instead of null, so that zone is what
    // signals failure.
    if (got == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return std::nullopt;
    // The zone keeps the caller's spelling as its name rather than ICU's canonical ID, and that
    // name is what operator== compares.
    return TimeZone(makeImpl(std::move(id), zone.release()));
}

TimeZone TimeZone::forSecondsFromGMT(int seconds) {
    // Offsets beyond a day are not zones; keep them in the range ICU accepts.
    if (seconds > 18 * 3600) seconds = 18 * 3600;
    if (seconds < -18 * 3600) seconds = -18 * 3600;
    if (seconds == 0) return gmt();
    // For example, 19800 s gives 330 minutes and the name "GMT+0530", and -12600 gives "GMT-0330".
    // The name shows whole minutes only, while the ICU zone keeps the full offset in milliseconds.
    int minutes = (seconds < 0 ? -seconds : seconds) / 60;
    char name[16];
    std::snprintf(name, sizeof name, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return TimeZone(makeImpl(name, new icu::SimpleTimeZone(seconds * 1000, icu::UnicodeString(name))));
}

// Each abbreviation maps to one representative region. The lookup is an exact, case-sensitive
// linear scan, and a match still goes through named.
std::optional<TimeZone> TimeZone::withAbbreviation(std::string_view abbreviation) {
    static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
        {"ADT", "America/Halifax"},
        {"AKDT", "America/Juneau"},
        {"AKST", "America/Juneau"},
        {"ART", "America/Argentina/Buenos_Aires"},
        {"AST", "America/Halifax"},
        {"BDT", "Asia/Dhaka"},
        {"BRST", "America/Sao_Paulo"},
        {"BRT", "America/Sao_Paulo"},
        {"BST", "Europe/London"},
        {"CAT", "Africa/Harare"},
        {"CDT", "America/Chicago"},
        {"CEST", "Europe/Paris"},
        {"CET", "Europe/Paris"},
        {"CLST", "America/Santiago"},
        {"CLT", "America/Santiago"},
        {"COT", "America/Bogota"},
        {"CST", "America/Chicago"},
        {"EAT", "Africa/Addis_Ababa"},
        {"EDT", "America/New_York"},
        {"EEST", "Europe/Athens"},
        {"EET", "Europe/Athens"},
        {"EST", "America/New_York"},
        {"GMT", "GMT"},
        {"GST", "Asia/Dubai"},
        {"HKT", "Asia/Hong_Kong"},
        {"HST", "Pacific/Honolulu"},
        {"ICT", "Asia/Bangkok"},
        {"IRST", "Asia/Tehran"},
        {"IST", "Asia/Kolkata"},
        {"JST", "Asia/Tokyo"},
        {"KST", "Asia/Seoul"},
        {"MDT", "America/Denver"},
        {"MSK", "Europe/Moscow"},
        {"MST", "America/Denver"},
        {"NZDT", "Pacific/Auckland"},
        {"NZST", "Pacific/Auckland"},
        {"PDT", "America/Los_Angeles"},
        {"PET", "America/Lima"},
        {"PHT", "Asia/Manila"},
        {"PKT", "Asia/Karachi"},
        {"PST", "America/Los_Angeles"},
        {"SGT", "Asia/Singapore"},
        {"UTC", "UTC"},
        {"WAT", "Africa/Lagos"},
        {"WEST", "Europe/Lisbon"},
        {"WET", "Europe/Lisbon"},
        {"WIT", "Asia/Jakarta"},
    };
    for (auto& [abbr, name] : kTable) {
        if (abbr == abbreviation) return named(name);
    }
    return std::nullopt;
}

TimeZone TimeZone::utc() {
    // Built once. utc() and gmt() use the same ICU offset but have different names, so they
    // compare unequal.
    static const TimeZone zone(makeImpl("UTC", icu::TimeZone::getGMT()->clone()));
    return zone;
}

TimeZone TimeZone::gmt() {
    static const TimeZone zone(makeImpl("GMT", icu::TimeZone::getGMT()->clone()));
    return zone;
}

TimeZone TimeZone::defaultTimeZone() {
    {
        DefaultZone& d = defaultZone();
        std::lock_guard lock(d.mutex);
        // The lock is released before the fallback, so systemTimeZone reads TZ afresh on every
        // call while no override is set.
        if (d.zone) return *d.zone;
    }
    return systemTimeZone();
}

void TimeZone::setDefaultTimeZone(const TimeZone& zone) {
    DefaultZone& d = defaultZone();
    std::lock_guard lock(d.mutex);
    d.zone = zone;
}

void TimeZone::resetDefaultTimeZone() {
    DefaultZone& d = defaultZone();
    std::lock_guard lock(d.mutex);
    d.zone.reset();
}

TimeZone TimeZone::systemTimeZone() {
    const char* tz = std::getenv("TZ");
    std::string_view name = tz ? tz : "";
    // A leading colon, as POSIX allows in TZ, is dropped. An unset, empty or unknown TZ gives UTC.
    if (name.starts_with(':')) name.remove_prefix(1);
    if (!name.empty()) {
        if (auto zone = named(name)) return *zone;
    }
    return utc();
}

const std::string& TimeZone::name() const { return impl_->name; }

int TimeZone::secondsFromGMT(Date date) const {
    std::int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // With local set to false, the date is taken as UTC; the raw and DST parts come back in
    // milliseconds and are summed before converting to seconds.
    icuZone(*this).getOffset(toUDate(date), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

int TimeZone::secondsFromGMT() const { return secondsFromGMT(Date::now()); }

bool TimeZone::isDaylightSavingTime(Date date) const {
    std::int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    icuZone(*this).getOffset(toUDate(date), false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
}

std::string TimeZone::abbreviation(Date date) const {
    UErrorCode status = U_ZERO_ERROR;
    // Formatting objects are not thread-safe; one per thread.
    thread_local std::unique_ptr<icu::TimeZoneFormat> format(
        icu::TimeZoneFormat::createInstance(icu::Locale("en_US"), status));
    // When the formatter could not be created, or the short specific form comes back empty, the
    // zone's name is returned instead.
    if (!format) return name();
    icu::UnicodeString out;
    UTimeZoneFormatTimeType type = UTZFMT_TIME_TYPE_UNKNOWN;
    format->format(UTZFMT_STYLE_SPECIFIC_SHORT, icuZone(*this), toUDate(date), out, &type);
    std::string text;
    out.toUTF8String(text);
    return text.empty() ? name() : text;
}

bool TimeZone::operator==(const TimeZone& other) const {
    // Distinct instances with the same name are equal, so two separate results of
    // named("Europe/Paris") compare equal.
    return impl_ == other.impl_ || impl_->name == other.impl_->name;
}

}  // namespace ns
