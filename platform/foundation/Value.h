#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Object.h"

namespace ns {

class Value;
class Dictionary;
using Array = std::vector<Value>;

// The explicit null marker of collections, distinct from nil (an absent value).
struct Null {
    bool operator==(const Null&) const = default;
};

// A heterogeneous value: nil, null, bool, integer, double, string, data, date, array,
// dictionary or an object. Arrays and dictionaries are shared until written (copy on write).
class Value {
public:
    enum class Type { Nil, Null, Bool, Integer, Double, String, Data, Date, Array, Dictionary, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(Null) : v_(Null{}) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(unsigned i) : v_(std::int64_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(unsigned long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    Value(unsigned long long i) : v_(std::int64_t(i)) {}
    Value(float d) : v_(double(d)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(ns::Data d) : v_(std::move(d)) {}
    Value(ns::Date d) : v_(d) {}
    Value(Array a);
    Value(Dictionary d);
    Value(Ref<Object> o) : v_(std::move(o)) {
        if (!std::get<Ref<Object>>(v_)) v_ = std::monostate{};
    }
    template <class T, std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>, int> = 0>
    Value(Ref<T> o) : Value(Ref<Object>(std::move(o))) {}
    template <class T>
    Value(const std::optional<T>& o) : Value(o ? Value(*o) : Value()) {}

    static Value null() { return Value(Null{}); }

    Type type() const;
    bool isNil() const { return v_.index() == 0; }
    bool isNull() const { return std::holds_alternative<Null>(v_); }
    // Nil or the null marker: "no value" in the loose sense.
    bool isNothing() const { return isNil() || isNull(); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(v_); }
    bool isDouble() const { return std::holds_alternative<double>(v_); }
    bool isNumber() const { return isBool() || isInteger() || isDouble(); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isData() const { return std::holds_alternative<ns::Data>(v_); }
    bool isDate() const { return std::holds_alternative<ns::Date>(v_); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<Array>>(v_); }
    bool isDictionary() const { return std::holds_alternative<std::shared_ptr<Dictionary>>(v_); }
    bool isObject() const { return std::holds_alternative<Ref<Object>>(v_); }
    explicit operator bool() const { return !isNil(); }

    // Typed access: null when the value is of another type. The pointer lives as long as this
    // value: don't take it from a temporary.
    const std::string* stringPtr() const { return std::get_if<std::string>(&v_); }
    const ns::Data* dataPtr() const { return std::get_if<ns::Data>(&v_); }
    const ns::Date* datePtr() const { return std::get_if<ns::Date>(&v_); }
    const Array* arrayPtr() const;
    const Dictionary* dictionaryPtr() const;
    Array* mutableArrayPtr();
    Dictionary* mutableDictionaryPtr();
    Ref<Object> object() const;
    template <class T>
    Ref<T> objectAs() const {
        return std::dynamic_pointer_cast<T>(object());
    }

    // The string if this is one, else nullopt.
    std::optional<std::string> optString() const;
    // The string, the description of a number, or "" otherwise.
    std::string stringValue() const;
    // Conversions with the platform's rules: numbers convert, strings are read as text.
    int intValue() const;
    std::int64_t integerValue() const;
    long long longLongValue() const { return integerValue(); }
    double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    bool boolValue() const;

    // Collections. Reading a missing key or index (or from a non-collection) gives nil.
    std::size_t count() const;
    const Value& operator[](std::string_view key) const;
    const Value& operator[](std::size_t index) const;
    const Value& operator[](int index) const { return (*this)[std::size_t(index)]; }
    const Value& objectForKey(std::string_view key) const { return (*this)[key]; }

    // A deterministic description, as "%@" prints it.
    std::string describe() const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    static const Value& nil();

private:
    using Storage = std::variant<std::monostate, Null, bool, std::int64_t, double, std::string, ns::Data, ns::Date,
                                 std::shared_ptr<Array>, std::shared_ptr<Dictionary>, Ref<Object>>;
    Storage v_;
};

// A dictionary with string keys that keeps insertion order.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    std::size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // nil when absent.
    const Value& operator[](std::string_view key) const;
    const Value& objectForKey(std::string_view key) const { return (*this)[key]; }
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Replaces the value in place (keeping its position) or appends. Setting nil removes the key.
    void set(std::string_view key, Value value);
    void setObject(Value value, std::string_view key) { set(key, std::move(value)); }
    bool remove(std::string_view key);
    void clear() {
        entries_.clear();
        index_.clear();
    }
    void addEntriesFrom(const Dictionary& other);
    std::vector<std::string> allKeys() const;
    std::vector<Value> allValues() const;

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool operator==(const Dictionary& other) const;

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Large dictionaries keep an index from key to position; small ones are searched in order.
    static constexpr std::size_t kIndexThreshold = 12;
    void rebuildIndex();
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
};

}  // namespace ns
