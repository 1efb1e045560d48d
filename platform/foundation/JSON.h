#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace ns {

// JSON to and from ns::Value.
//
// Reading: objects become dictionaries in document order (a repeated key keeps its first place and
// its last value), numbers without a fraction or exponent that fit 64 bits become integers and all
// others doubles, null becomes the null marker. Invalid JSON or UTF-8, and nesting deeper than 512
// levels, answer nullopt with an error (domain NSCocoaErrorDomain, code 3840).
//
// Writing: data is written as a base64 string and a date as an ISO 8601 string in UTC with
// milliseconds ("2015-01-05T20:00:00.000Z"); nil, the null marker, objects and non-finite numbers
// are written as null. Invalid UTF-8 in a string is replaced by U+FFFD.
class JSON {
  public:
    static std::optional<Value> parse(std::string_view text, Error* error = nullptr);
    static std::string write(const Value& value, bool pretty = false);
};

}  // namespace ns
