#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"

// Encodings and digests of bytes.
namespace ns {

// Standard base64 with "=" padding and no line breaks.
std::string base64Encode(std::string_view bytes);
std::string base64Encode(const Data& data);
// nullopt for malformed input: a character outside the alphabet (white space included), a length
// that is not a multiple of four, or misplaced padding.
std::optional<Data> base64Decode(std::string_view text);

// Two hex digits per byte, lower-case unless asked otherwise.
std::string hexEncode(std::string_view bytes, bool uppercase = false);
std::string hexEncode(const Data& data, bool uppercase = false);

// The MD5 digest as 32 upper-case hex digits: of the bytes, or of the text's UTF-8 bytes.
std::string md5Hex(std::string_view bytes);
std::string md5Hex(const Data& data);

// A new random (version 4) UUID in upper-case 8-4-4-4-12 form.
std::string uuidString();

}  // namespace ns
