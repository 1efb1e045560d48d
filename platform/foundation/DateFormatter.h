#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Date.h"
#include "foundation/Locale.h"
#include "foundation/Object.h"
#include "foundation/TimeZone.h"

namespace ns {

// Dates to text and back with a fixed pattern of the platform's (Unicode) pattern letters:
// "EEE, dd MMM yyyy HH:mm:ss z", "yyyyMMdd-HHmm", "h:mma", "yyyy-MM-dd'T'HH:mm:ssZZZZZ".
// Parsing is strict: the whole text must match the pattern, else the answer is nullopt. Zone fields
// read abbreviations (EST, EDT, GMT) and numeric offsets (-0500, Z, -05:00); a parsed zone wins over
// the formatter's zone. Two-digit years ("yy") fall in 1950-2049.
// Safe to use from several threads at once.
class DateFormatter : public Object {
  public:
    // An empty pattern, the current locale and, until setTimeZone, the process's default zone as it
    // is at each use.
    DateFormatter();
    explicit DateFormatter(std::string_view pattern);
    ~DateFormatter() override;
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    static Ref<DateFormatter> create(std::string_view pattern = {}) { return make<DateFormatter>(pattern); }

    void setDateFormat(std::string_view pattern);
    std::string dateFormat() const;
    void setLocale(const Locale& locale);
    Locale locale() const;
    // nullopt goes back to following the process's default zone.
    void setTimeZone(std::optional<TimeZone> zone);
    // The zone in effect now.
    TimeZone timeZone() const;

    // The empty string when the pattern is empty or invalid.
    std::string stringFromDate(Date date) const;
    std::optional<Date> dateFromString(std::string_view text) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ns
