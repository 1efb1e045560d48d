#pragma once

// Internal to the foundation's .cpp files: the bridge between our date types and ICU's.
// Never include this from a public header.

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/utypes.h>

#include <memory>
#include <string>

#include "foundation/Date.h"
#include "foundation/Locale.h"
#include "foundation/TimeZone.h"

namespace ns {

struct TimeZone::Impl {
    std::string name;
    std::unique_ptr<const icu::TimeZone> zone;
};

namespace detail {

struct TimeZoneAccess {
    static const TimeZone::Impl& impl(const TimeZone& zone) { return *zone.impl_; }
    static const std::shared_ptr<const TimeZone::Impl>& shared(const TimeZone& zone) { return zone.impl_; }
};

inline const icu::TimeZone& icuZone(const TimeZone& zone) { return *TimeZoneAccess::impl(zone).zone; }

inline icu::Locale icuLocale(const Locale& locale) { return icu::Locale(locale.identifier().c_str()); }

// ICU counts milliseconds from 1970; our dates count seconds from 2001.
inline UDate toUDate(Date date) { return (date.referenceSeconds + Date::kReferenceToUnix) * 1000.0; }
inline Date fromUDate(UDate udate) { return Date(udate / 1000.0 - Date::kReferenceToUnix); }

}  // namespace detail
}  // namespace ns
