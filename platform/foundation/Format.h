#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "foundation/Value.h"

namespace ns {

// One argument of a printf-style format. Integers keep their signedness, so "%u" of -1 prints
// as the platform would; "%@" takes anything and prints its description.
class FormatArg {
public:
    using Storage = std::variant<std::monostate, std::int64_t, std::uint64_t, double, std::string, Value>;

    FormatArg(bool b) : v_(std::int64_t(b)) {}
    FormatArg(char c) : v_(std::int64_t(c)) {}
    FormatArg(int i) : v_(std::int64_t(i)) {}
    FormatArg(long i) : v_(std::int64_t(i)) {}
    FormatArg(long long i) : v_(std::int64_t(i)) {}
    FormatArg(unsigned i) : v_(std::uint64_t(i)) {}
    FormatArg(unsigned long i) : v_(std::uint64_t(i)) {}
    FormatArg(unsigned long long i) : v_(std::uint64_t(i)) {}
    FormatArg(float d) : v_(double(d)) {}
    FormatArg(double d) : v_(d) {}
    FormatArg(const char* s) : v_(s ? Storage(std::string(s)) : Storage(Value())) {}
    FormatArg(const std::string& s) : v_(s) {}
    FormatArg(std::string_view s) : v_(std::string(s)) {}
    FormatArg(const Value& v) : v_(v) {}
    FormatArg(const Dictionary& d) : v_(Value(d)) {}
    FormatArg(const Array& a) : v_(Value(a)) {}
    template <class T, std::enable_if_t<std::is_base_of_v<Object, T>, int> = 0>
    FormatArg(const Ref<T>& o) : v_(Value(Ref<Object>(o))) {}
    template <class T>
    FormatArg(const std::optional<T>& o) : v_(o ? FormatArg(*o).v_ : Storage(Value())) {}

    const Storage& storage() const { return v_; }

private:
    Storage v_;
};

// printf-style formatting with the platform's specifiers: %@ %d %i %u %ld %lu %li %lld %llu %f %.Nf
// %02d %02.0f %08X %x %s %c %%. A missing or mistyped argument never crashes: a missing one prints
// as "(null)" for %@ and %s and as 0 for numbers.
std::string formatv(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatv(fmt, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatv(fmt, list);
    }
}

}  // namespace ns
