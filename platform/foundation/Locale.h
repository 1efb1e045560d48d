#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ns {

// A locale by its identifier ("en_US_POSIX", "en_US", "fr_FR"). Formatters read their month and day
// names from it.
class Locale {
  public:
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}

    // The fixed locale for machine-readable dates: English names, Gregorian calendar, no user preferences.
    static Locale enUSPOSIX() { return Locale("en_US_POSIX"); }
    // The user's locale: the one set with setCurrent(), else the language of LANG ("fr_FR.UTF-8" gives
    // "fr_FR"), else "en_US" (also for the C and POSIX locales).
    static Locale current();
    // Sets (or with nullopt clears) the user's locale, as the simulator and tests do to play a device
    // in another language. Safe from any thread.
    static void setCurrent(std::optional<Locale> locale);

    const std::string& identifier() const { return identifier_; }
    bool operator==(const Locale& other) const { return identifier_ == other.identifier_; }

  private:
    std::string identifier_;
};

}  // namespace ns
