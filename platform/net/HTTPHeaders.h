#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Value.h"

namespace ns {

// HTTP header fields in the order they were set, looked up without regard to case. A field set
// twice with add() keeps one entry whose values are joined with ", ", as the platform reports them.
class HTTPHeaders {
  public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<Field> fields);

    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    // Replaces the value of an existing field (keeping its place and first spelling) or appends it.
    void set(std::string_view name, std::string_view value);
    // Appends ", value" to an existing field, or adds the field.
    void add(std::string_view name, std::string_view value);
    bool remove(std::string_view name);
    void clear() { fields_.clear(); }

    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }
    const std::vector<Field>& fields() const { return fields_; }

    // Field name -> value, in order.
    Dictionary toDictionary() const;

    bool operator==(const HTTPHeaders&) const = default;

  private:
    std::vector<Field> fields_;
};

// ASCII case-insensitive equality, the rule for header names.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

}  // namespace ns
