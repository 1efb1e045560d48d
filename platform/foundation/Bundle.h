#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace ns {

// The application's resources: the `resources` folder (QUORLO_RESOURCES, else the nearest
// `resources` folder beside the executable or one of its parent folders), its information
// property list "Info.plist", resources by name and type, and localised string tables.
class Bundle {
  public:
    static Bundle& mainBundle();

    // The resources folder; empty when none was found.
    std::string resourcePath() const;
    std::string bundlePath() const { return resourcePath(); }
    Dictionary infoDictionary() const;
    Value objectForInfoDictionaryKey(std::string_view key) const;
    // "CFBundleIdentifier", or nullopt.
    std::optional<std::string> bundleIdentifier() const;

    // The full path of "<name>.<type>" (or "<name>" when the type is empty) in the subdirectory
    // (or the resources folder itself); nullopt when there is no such file.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                               std::string_view subdirectory = {}) const;

    // The entry `key` of the table "<table>.strings" ("Localizable" when the table is empty). A key
    // the table lacks yields `value` when it is not empty, else the key itself.
    std::string localizedString(std::string_view key, std::string_view value = {}, std::string_view table = {}) const;

    // Reads a `.strings` text: "key" = "value"; lines with /* */ and // comments and the escapes
    // \n \t \r \" \\ \' \Uxxxx and octal. UTF-16 with a byte-order mark is accepted. nullopt with an
    // error description when malformed.
    static std::optional<std::map<std::string, std::string>> parseStrings(std::string_view text,
                                                                          std::string* error = nullptr);

    // Looks for the resources folder again and forgets the cached tables.
    void resetForTesting();

  private:
    Bundle();
    void locateLocked() const;
    const std::map<std::string, std::string>& tableLocked(const std::string& table) const;

    mutable std::mutex mutex_;
    mutable bool located_ = false;
    mutable std::string resourcePath_;
    mutable Dictionary info_;
    mutable std::map<std::string, std::map<std::string, std::string>> tables_;
};

}  // namespace ns
