/*
 * Implements Value, a tagged variant whose alternative index is its Type, and Dictionary, an
 * insertion-ordered list of key/value pairs. Arrays and dictionaries sit behind shared pointers,
 * so copies of a Value share them until a mutable accessor copies them. The conversion methods map
 * between bools, numbers, strings and dates, clamping doubles that overflow. describe renders any
 * value as text in a fixed nested layout. Dictionary searches its entries in order until it holds
 * 12, then keeps a hash index from key to position, which insertion and removal keep in step.
 */
#include "foundation/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/TextNumbers.h"

namespace ns {

// The collection is moved into a fresh shared block, so later copies of this Value share it.
Value::Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
Value::Value(Dictionary d) : v_(std::make_shared<Dictionary>(std::move(d))) {}

const Value& Value::nil() {
    // One static nil, returned by reference by the operator[] overloads on a miss, so no reference
    // to a temporary escapes.
    static const Value kNil;
    return kNil;
}

// Relies on the variant's alternatives being declared in the same order as Type: monostate is Nil,
// Null is Null, and so on.
Value::Type Value::type() const { return static_cast<Type>(v_.index()); }

const Array* Value::arrayPtr() const {
    auto* p = std::get_if<std::shared_ptr<Array>>(&v_);
    return p ? p->get() : nullptr;
}

const Dictionary* Value::dictionaryPtr() const {
    auto* p = std::get_if<std::shared_ptr<Dictionary>>(&v_);
    return p ? p->get() : nullptr;
}

Array* Value::mutableArrayPtr() {
    auto* p = std::get_if<std::shared_ptr<Array>>(&v_);
    if (!p) return nullptr;
    // Copy on write: when another Value shares this array it is copied first, so the write is not
    // seen through the other copies. Pointers taken earlier from those copies still point at the
    // old array.
    if (p->use_count() > 1) *p = std::make_shared<Array>(**p);
    return p->get();
}

Dictionary* Value::mutableDictionaryPtr() {
    auto* p = std::get_if<std::shared_ptr<Dictionary>>(&v_);
    if (!p) return nullptr;
    // Same copy-on-write rule as mutableArrayPtr.
    if (p->use_count() > 1) *p = std::make_shared<Dictionary>(**p);
    return p->get();
}

Ref<Object> Value::object() const {
    auto* p = std::get_if<Ref<Object>>(&v_);
    return p ? *p : nullptr;
}

std::optional<std::string> Value::optString() const {
    if (auto* s = stringPtr()) return *s;
    return std::nullopt;
}

namespace {

// Whole numbers below 1e15 in magnitude print with no fraction (3.0 gives "3"); the rest use
// to_chars' shortest round-trip form, so 0.1 gives "0.1" and 1e20 gives "1e+20".
std::string describeDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::string describeDate(const Date& date) {
    // The fraction of a second is dropped by flooring, which rounds toward earlier times for dates
    // before 1970 as well; the time is always shown in UTC.
    double unix = std::floor(date.timeIntervalSince1970());
    std::time_t t = static_cast<std::time_t>(unix);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

// A string prints bare only if every byte is a letter, a digit, '_', '.', '/' or a byte of 0x80
// and above; empty strings and anything with spaces or other punctuation get quotes.
bool needsQuotes(const std::string& s) {
    if (s.empty()) return true;
    for (unsigned char c : s) {
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '/' || c >= 0x80)) return true;
    }
    return false;
}

// Escapes quotes and backslashes and turns newlines into \n, so a"b becomes "a\"b"; other control
// characters pass through as they are.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out + "\"";
}

void describeInto(const Value& v, std::string& out, int indent, bool nested);

// Inside a collection strings are quoted when needed, while a top-level string prints raw; every
// other type is described the same way at any depth.
void describeNested(const Value& v, std::string& out, int indent) {
    if (auto* s = v.stringPtr()) {
        out += needsQuotes(*s) ? quoted(*s) : *s;
    } else {
        describeInto(v, out, indent, true);
    }
}

void describeInto(const Value& v, std::string& out, int indent, bool nested) {
    // Each level indents by four spaces, and elements sit one level deeper than their closing
    // bracket.
    std::string pad(indent * 4, ' ');
    switch (v.type()) {
        case Value::Type::Nil: out += "(null)"; break;
        case Value::Type::Null: out += "<null>"; break;
        // Bools print as 1 and 0, so true and the integer 1 describe alike.
        case Value::Type::Bool: out += v.boolValue() ? "1" : "0"; break;
        case Value::Type::Integer: out += std::to_string(v.integerValue()); break;
        case Value::Type::Double: out += describeDouble(v.doubleValue()); break;
        case Value::Type::String: out += *v.stringPtr(); break;
        case Value::Type::Data: {
            const auto& d = *v.dataPtr();
            // Shows the length and at most the first 24 bytes in hex, followed by "..." when there
            // are more.
            out += "{length = " + std::to_string(d.length()) + ", bytes = 0x";
            static const char* hex = "0123456789abcdef";
            for (std::size_t i = 0; i < d.length() && i < 24; ++i) {
                out.push_back(hex[d.bytes[i] >> 4]);
                out.push_back(hex[d.bytes[i] & 15]);
            }
            if (d.length() > 24) out += "...";
            out += "}";
            break;
        }
        case Value::Type::Date: out += describeDate(*v.datePtr()); break;
        case Value::Type::Array: {
            const auto& a = *v.arrayPtr();
            // Example: an array holding 1 and "a b" at depth 0 prints "(", then "    1,", then "
            // "a b"" with its quotes, then ")", each on its own line.
            out += "(\n";
            for (std::size_t i = 0; i < a.size(); ++i) {
                out += pad + "    ";
                describeNested(a[i], out, indent + 1);
                out += i + 1 < a.size() ? ",\n" : "\n";
            }
            out += pad + ")";
            break;
        }
        case Value::Type::Dictionary: {
            out += "{\n";
            for (const auto& [k, val] : *v.dictionaryPtr()) {
                // Keys follow insertion order and use the same quoting rule as nested strings.
                out += pad + "    " + (needsQuotes(k) ? quoted(k) : k) + " = ";
                describeNested(val, out, indent + 1);
                out += ";\n";
            }
            out += pad + "}";
            break;
        }
        case Value::Type::Object: {
            auto o = v.object();
            out += o ? o->describe() : "(null)";
            break;
        }
    }
    (void)nested;
}

}  // namespace

std::string Value::stringValue() const {
    if (auto* s = stringPtr()) return *s;
    // Numbers go through describe, so true becomes "1" and 2.5 becomes "2.5"; other types give an
    // empty string.
    if (isNumber()) return describe();
    return {};
}

int Value::intValue() const {
    if (auto* s = stringPtr()) return ns::intValue(*s);
    if (isInteger() || isBool()) {
        std::int64_t i = integerValue();
        return static_cast<int>(i);
    }
    if (isDouble()) {
        double d = std::get<double>(v_);
        if (std::isnan(d)) return 0;
        // Doubles are clamped to the int range and NaN gives 0, so 3e9 gives 2147483647 and -3.7
        // truncates to -3.
        if (d >= 2147483647.0) return 2147483647;
        if (d <= -2147483648.0) return -2147483647 - 1;
        return static_cast<int>(d);
    }
    return 0;
}

std::int64_t Value::integerValue() const {
    if (auto* s = stringPtr()) return ns::integerValue(*s);
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (auto* d = std::get_if<double>(&v_)) {
        if (std::isnan(*d)) return 0;
        // 9.2e18 lies just below INT64_MAX (about 9.223e18), so any double at or beyond it clamps
        // to the limit before the cast.
        if (*d >= 9.2e18) return INT64_MAX;
        if (*d <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

double Value::doubleValue() const {
    if (auto* s = stringPtr()) return ns::doubleValue(*s);
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return double(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    // A date converts to its referenceSeconds field.
    if (auto* dt = std::get_if<ns::Date>(&v_)) return dt->referenceSeconds;
    return 0.0;
}

bool Value::boolValue() const {
    // Strings use the text reading; dates, data, collections and objects read as false.
    if (auto* s = stringPtr()) return ns::boolValue(*s);
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i != 0;
    if (auto* d = std::get_if<double>(&v_)) return *d != 0.0;
    return false;
}

std::size_t Value::count() const {
    if (auto* a = arrayPtr()) return a->size();
    if (auto* d = dictionaryPtr()) return d->count();
    return 0;
}

const Value& Value::operator[](std::string_view key) const {
    // A non-dictionary receiver or a missing key gives the shared nil, so lookups chain:
    // v["a"]["b"] is nil when "a" is absent.
    if (auto* d = dictionaryPtr()) return (*d)[key];
    return nil();
}

const Value& Value::operator[](std::size_t index) const {
    // An out-of-range index gives nil; through the int overload, -1 converts to a huge size_t and
    // also gives nil.
    if (auto* a = arrayPtr(); a && index < a->size()) return (*a)[index];
    return nil();
}

std::string Value::describe() const {
    std::string out;
    describeInto(*this, out, 0, false);
    return out;
}

bool Value::operator==(const Value& other) const {
    // Numbers compare by value across kinds: if either side is a double both compare as doubles,
    // so 1 == 1.0, and true == 1 compares as integers.
    if (isNumber() && other.isNumber()) {
        if ((isDouble() || other.isDouble())) return doubleValue() == other.doubleValue();
        return integerValue() == other.integerValue();
    }
    // Otherwise the kinds must match exactly, so the string "1" never equals the number 1.
    if (v_.index() != other.v_.index()) return false;
    switch (type()) {
        // Collections compare by content, not by which shared block they point to.
        case Type::Array: return *arrayPtr() == *other.arrayPtr();
        case Type::Dictionary: return *dictionaryPtr() == *other.dictionaryPtr();
        default: return v_ == other.v_;
    }
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    // A repeated key keeps the position of its first entry and the last value given; nil values
    // add nothing.
    for (const auto& e : entries) set(e.first, e.second);
}

const Value& Dictionary::operator[](std::string_view key) const {
    auto* v = find(key);
    return v ? *v : Value::nil();
}

const Value* Dictionary::find(std::string_view key) const {
    // Delegates to the non-const search; nothing is changed through the cast.
    return const_cast<Dictionary*>(this)->find(key);
}

Value* Dictionary::find(std::string_view key) {
    // When the index exists it covers every entry, so a miss there is final.
    if (!index_.empty()) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    for (auto& e : entries_) {
        if (e.first == key) return &e.second;
    }
    return nullptr;
}

void Dictionary::rebuildIndex() {
    index_.clear();
    // Below the threshold the index stays empty, and find then searches the entries in order.
    if (entries_.size() < kIndexThreshold) return;
    index_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

void Dictionary::set(std::string_view key, Value value) {
    if (value.isNil()) {
        remove(key);
        return;
    }
    // An existing key keeps its position; only the value changes.
    if (auto* v = find(key)) {
        *v = std::move(value);
        return;
    }
    entries_.emplace_back(std::string(key), std::move(value));
    // Appending leaves every earlier position valid, so only the new key is indexed; the 12th
    // entry triggers the first full build.
    if (!index_.empty()) {
        index_.emplace(entries_.back().first, entries_.size() - 1);
    } else if (entries_.size() >= kIndexThreshold) {
        rebuildIndex();
    }
}

bool Dictionary::remove(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            // Erasing shifts every later position, so the index is rebuilt, and it is dropped
            // entirely once the count falls below 12.
            entries_.erase(it);
            if (!index_.empty()) rebuildIndex();
            return true;
        }
    }
    return false;
}

void Dictionary::addEntriesFrom(const Dictionary& other) {
    // Keys are set one at a time, so existing keys are overwritten in place and new ones are
    // appended in other's order.
    for (const auto& [k, v] : other) set(k, v);
}

std::vector<std::string> Dictionary::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& e : entries_) keys.push_back(e.first);
    return keys;
}

std::vector<Value> Dictionary::allValues() const {
    std::vector<Value> values;
    values.reserve(entries_.size());
    for (const auto& e : entries_) values.push_back(e.second);
    return values;
}

bool Dictionary::operator==(const Dictionary& other) const {
    // Order is ignored: the counts must match and every key must be found with an equal value, so
    // {a, b} equals {b, a}.
    if (count() != other.count()) return false;
    for (const auto& [k, v] : entries_) {
        auto* o = other.find(k);
        if (!o || !(*o == v)) return false;
    }
    return true;
}

}  // namespace ns
