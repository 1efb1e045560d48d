/*
 * A byte buffer that keeps its bytes in a public vector. It can be built from raw memory or from
 * text and read back as characters or a string. Equality compares the bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

// An immutable-by-convention run of bytes.
struct Data {
    std::vector<std::uint8_t> bytes;

    Data() = default;
    explicit Data(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    // Copies n bytes starting at p. With n zero, nothing is read and the result is empty.
    Data(const void* p, std::size_t n)
        : bytes(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n) {}
    static Data fromString(std::string_view s) { return Data(s.data(), s.size()); }

    std::size_t length() const { return bytes.size(); }
    bool empty() const { return bytes.empty(); }
    const std::uint8_t* data() const { return bytes.data(); }
    // The view borrows the vector's storage, so an append or any other change to bytes can leave
    // it dangling.
    std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
    std::string toString() const { return std::string(view()); }
    void append(const void* p, std::size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    bool operator==(const Data&) const = default;
};

}  // namespace ns
