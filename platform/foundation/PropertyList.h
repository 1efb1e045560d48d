#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace ns {

// The platform's XML property-list format: dict, array, string, integer, real, true/false,
// date (ISO 8601 in UTC, whole seconds) and data (base64). Dictionaries keep their order both ways.
class PropertyList {
  public:
    // Parses a document. A malformed one answers nullopt with an error (domain NSCocoaErrorDomain,
    // code 3840) describing what was wrong; nothing throws. Network access, DTD loading and entity
    // expansion are off.
    static std::optional<Value> read(const Data& data, Error* error = nullptr);
    static std::optional<Value> read(std::string_view text, Error* error = nullptr);
    static std::optional<Value> readFile(const std::string& path, Error* error = nullptr);

    // Serialises a compliant value in the platform's layout (XML header, DOCTYPE, tab indentation).
    // A value that is not compliant, or a string that XML cannot carry (invalid UTF-8 or a control
    // character), answers nullopt with an error (code 3851).
    static std::optional<Data> write(const Value& value, Error* error = nullptr);
    // Writes the serialised value to `path` atomically.
    static bool writeFile(const Value& value, const std::string& path, Error* error = nullptr);

    // Whether the value can be stored: no nil, null marker or object anywhere inside it.
    static bool isCompliant(const Value& value);
};

inline constexpr long long kPropertyListReadCorruptError = 3840;
inline constexpr long long kPropertyListWriteInvalidError = 3851;

}  // namespace ns
