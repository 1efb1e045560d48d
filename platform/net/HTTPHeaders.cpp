/*
 * Keeps HTTP header fields as an ordered list of name–value pairs and compares names without
 * regard to ASCII case. set and add change the first field whose name matches, keeping its place
 * and spelling, or append a new field; add joins values with ", ". Lookups and removal scan the
 * list, so the first matching field decides.
 */
#include "net/HTTPHeaders.h"

namespace ns {

// Only A–Z are folded; other bytes, non-ASCII included, must match exactly, and different lengths
// never match.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Built through add, so repeated names merge: {"Accept","a"}, {"accept","b"} give one "Accept"
// field holding "a, b".
HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) {
    for (const auto& f : fields) add(f.first, f.second);
}

// Linear scan; the first matching field wins.
std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    for (const auto& f : fields_)
        if (equalsIgnoringASCIICase(f.first, name)) return f.second;
    return std::nullopt;
}

// The stored name keeps its first spelling; only the value is replaced.
void HTTPHeaders::set(std::string_view name, std::string_view value) {
    for (auto& f : fields_) {
        if (equalsIgnoringASCIICase(f.first, name)) {
            f.second = std::string(value);
            return;
        }
    }
    fields_.emplace_back(std::string(name), std::string(value));
}

// Appends ", value" to the existing value, e.g. "gzip" then "br" gives "gzip, br".
void HTTPHeaders::add(std::string_view name, std::string_view value) {
    for (auto& f : fields_) {
        if (equalsIgnoringASCIICase(f.first, name)) {
            f.second += ", ";
            f.second += value;
            return;
        }
    }
    fields_.emplace_back(std::string(name), std::string(value));
}

// Removes only the first matching field and reports whether one was found.
bool HTTPHeaders::remove(std::string_view name) {
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (equalsIgnoringASCIICase(it->first, name)) {
            fields_.erase(it);
            return true;
        }
    }
    return false;
}

// Fields are handed to the dictionary in list order.
Dictionary HTTPHeaders::toDictionary() const {
    Dictionary d;
    for (const auto& f : fields_) d.set(f.first, Value(f.second));
    return d;
}

}  // namespace ns
