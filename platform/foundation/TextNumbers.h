#pragma once

#include <cstdint>
#include <string_view>

namespace ns {

// Numbers read from text the way the platform's string class reads them: leading white space,
// an optional sign, then as many digits as there are; anything else ends the number, and text
// without a number reads as 0 ("3rd" is 3, "abc" is 0). Out-of-range values saturate.
int intValue(std::string_view text);
std::int64_t integerValue(std::string_view text);
long long longLongValue(std::string_view text);
double doubleValue(std::string_view text);
float floatValue(std::string_view text);
// Skips white space, a sign and leading zeros; then Y, y, T, t or a digit 1-9 is true.
bool boolValue(std::string_view text);

}  // namespace ns
