#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/Value.h"

namespace ns {

// The application's preferences: one property list in the preferences folder, named after the
// bundle identifier. Values set here override the registered defaults; `synchronize` writes the
// file atomically, and the process writes pending changes at exit. Safe to use from any thread.
class UserDefaults {
  public:
    static UserDefaults& standardUserDefaults();

    // nil when the key is set nowhere.
    Value objectForKey(std::string_view key) const;
    // Setting nil removes the key. A value that is not property-list compliant is refused (logged,
    // nothing changes).
    void setObject(const Value& value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // nullopt when the value is not a string (numbers read as their description).
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const { return float(doubleForKey(key)); }
    std::optional<Data> dataForKey(std::string_view key) const;
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const;
    std::optional<Array> arrayForKey(std::string_view key) const;

    void setInteger(std::int64_t value, std::string_view key) { setObject(Value(static_cast<long long>(value)), key); }
    void setBool(bool value, std::string_view key) { setObject(Value(value), key); }
    void setDouble(double value, std::string_view key) { setObject(Value(value), key); }

    // Fallback values, kept in memory only.
    void registerDefaults(const Dictionary& defaults);
    // Every value: the registered defaults overridden by what is set.
    Dictionary dictionaryRepresentation() const;

    // Writes pending changes; false when the file could not be written.
    bool synchronize();

    // The preferences file of the current application home.
    std::string path() const;

    // Forgets everything in memory and reads the file of the current application home again.
    void resetForTesting();

  private:
    UserDefaults();
    void loadLocked();
    bool writeLocked(bool atExit);

    mutable std::mutex mutex_;
    Dictionary values_;
    Dictionary registered_;
    std::string path_;
    bool dirty_ = false;
};

}  // namespace ns
