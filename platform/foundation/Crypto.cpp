/*
 * Provides byte encodings and identifiers: standard padded Base64 in both directions, hex, MD5
 * digests, and random UUID strings. OpenSSL supplies the digest and the random bytes. hexEncode is
 * the shared last step for md5Hex and uuidString.
 */
#include "foundation/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <random>

namespace ns {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Every started group of 3 bytes becomes 4 characters, so 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // A tail of 1 byte gives two characters and "==", and 2 bytes give three characters and "=".
    // For example, "M" (0x4D) becomes "TQ==".
    if (std::size_t rest = bytes.size() - i) {
        std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64Encode(const Data& data) { return base64Encode(data.view()); }

std::optional<Data> base64Decode(std::string_view text) {
    // Length must be a multiple of 4; empty text decodes to empty data.
    if (text.size() % 4 != 0) return std::nullopt;
    Data out;
    out.bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pads = 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                // Padding only at the very end, and only in the last two places.
                if (!last || k < 2) return std::nullopt;
                ++pads;
                // A padding place still shifts v, so the real bytes stay at the top 16 bits and
                // the shifts below stay correct.
                v <<= 6;
                continue;
            }
            int d = base64Value(c);
            // A character after '=' in the same group is rejected because pads is already
            // non-zero.
            if (d < 0 || pads) return std::nullopt;
            v = v << 6 | std::uint32_t(d);
        }
        out.bytes.push_back(std::uint8_t(v >> 16));
        // Two pads leave one byte and one pad leaves two; "TQ==" decodes back to the single byte
        // 0x4D.
        if (pads < 2) out.bytes.push_back(std::uint8_t(v >> 8));
        if (pads < 1) out.bytes.push_back(std::uint8_t(v));
    }
    return out;
}

std::string hexEncode(std::string_view bytes, bool uppercase) {
    const char* digits = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // The high nibble comes first, so byte 0xA5 becomes "a5", or "A5" in uppercase.
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string hexEncode(const Data& data, bool uppercase) { return hexEncode(data.view(), uppercase); }

std::string md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest yields an empty string; otherwise the 16-byte digest becomes 32 uppercase
    // hex digits.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    return hexEncode(std::string_view(reinterpret_cast<const char*>(digest), length), true);
}

std::string md5Hex(const Data& data) { return md5Hex(data.view()); }

std::string uuidString() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), int(b.size())) != 1) {
        // The system's entropy should never fail; if it does, still answer a well-formed identifier.
        std::random_device rd;
        for (auto& x : b) x = static_cast<unsigned char>(rd());
    }
    // These two lines set the version-4 bits in byte 6 and the variant bits in byte 8; the other
    // 122 bits stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    std::string hex = hexEncode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), true);
    // The 32 hex digits are split 8-4-4-4-12 with hyphens, giving 36 characters.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

}  // namespace ns
