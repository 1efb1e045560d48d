/*
 * Reads integers, floating-point numbers and booleans from the start of text, stopping at the
 * first character that cannot continue the number. The three integer readers share one template
 * that skips white space and a sign, then builds the value as a negative number. doubleValue finds
 * where the number ends by itself and passes only that slice to strtod.
 */
#include "foundation/TextNumbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace ns {
namespace {

// Only ASCII white space counts here, so a Unicode space character ends the scan like any other
// non-digit.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads [space][sign]digits, saturating at the given limits.
template <class T>
T readInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so that the minimum value fits.
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    T acc = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int d = text[i] - '0';
        if (overflow) continue;
        // acc * 10 - d stays at or above lo exactly when acc is at least (lo + d) / 10. For int
        // and acc = -214748364, d = 8 gives a bound of -214748364 and fits at -2147483648, while d
        // = 9 gives -214748363 and overflows.
        if (acc < (lo + d) / 10) {
            overflow = true;
            continue;
        }
        acc = acc * 10 - d;
    }
    if (overflow) return negative ? lo : hi;
    if (negative) return acc;
    // lo has no positive counterpart, so "2147483648" read as an int ends at lo and saturates to
    // hi.
    return acc == lo ? hi : T(-acc);
}

}  // namespace

int intValue(std::string_view text) { return readInteger<int>(text); }
std::int64_t integerValue(std::string_view text) { return readInteger<std::int64_t>(text); }
long long longLongValue(std::string_view text) { return readInteger<long long>(text); }

double doubleValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // Text such as "", "+" or "." has no digits and reads as 0.
    if (digits == 0) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++expDigits;
        // An exponent marker without digits is left out of the number, so "2e" and "2e+" both read
        // as 2.
        if (expDigits > 0) i = j;
    }
    // strtod on a copy that holds only the number: locale-independent because the number
    // contains '.' only and we run in the "C" numeric locale.
    std::string number(text.substr(start, i - start));
    return std::strtod(number.c_str(), nullptr);
}

float floatValue(std::string_view text) { return static_cast<float>(doubleValue(text)); }

bool boolValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    // Leading zeros are skipped first, so "-007" reaches 7 and is true, while "0", "" and "no" are
    // false.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace ns
