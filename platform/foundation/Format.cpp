/*
 * Implements printf-style formatting over a list of FormatArg values. formatv scans the format
 * text, copies the literal runs and parses each specifier into a Spec. formatOne then converts the
 * chosen argument. Most numeric and floating conversions are rebuilt as a C format by cSpec and
 * run through snprintf in runPrintf. %@, %C, %p and %c of a string are padded by pad, which counts
 * code points rather than bytes. Arguments are taken in order through one shared counter unless a
 * "%n$" position names one, and any index past the list reads kMissing.
 */
#include "foundation/Format.h"

#include <cstdio>
#include <limits>

#include "foundation/Text.h"

namespace ns {

namespace {

// A missing argument: numbers read it as 0, text as "(null)".
const FormatArg::Storage kMissing{};

// One parsed specifier; -1 in width or precision means none was given.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;  // "", "hh", "h", "l", "ll", "q", "z", "t", "j", "L"
    char conversion = 0;
};

// A uint64 beyond the int64 range wraps here, so UINT64_MAX comes back as -1; the unsigned
// conversions cast it back to the same bits.
std::int64_t asSigned(const FormatArg::Storage& s) {
    if (auto* i = std::get_if<std::int64_t>(&s)) return *i;
    if (auto* u = std::get_if<std::uint64_t>(&s)) return std::int64_t(*u);
    if (auto* d = std::get_if<double>(&s)) {
        // Out-of-range doubles would be undefined behaviour to convert.
        if (!(*d == *d)) return 0;
        // Both bounds are 2^63, the first double outside the int64 range, so 1e19 saturates to
        // INT64_MAX.
        if (*d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (*d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(*d);
    }
    if (auto* v = std::get_if<Value>(&s)) {
        if (v->isNumber()) return v->integerValue();
    }
    return 0;
}

double asDouble(const FormatArg::Storage& s) {
    if (auto* d = std::get_if<double>(&s)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&s)) return double(*i);
    if (auto* u = std::get_if<std::uint64_t>(&s)) return double(*u);
    if (auto* v = std::get_if<Value>(&s)) {
        if (v->isNumber()) return v->doubleValue();
    }
    return 0;
}

// What "%@" prints: text as it is, numbers in decimal, values by their description.
std::string asObjectText(const FormatArg::Storage& s) {
    if (std::holds_alternative<std::monostate>(s)) return "(null)";
    if (auto* str = std::get_if<std::string>(&s)) return *str;
    if (auto* i = std::get_if<std::int64_t>(&s)) return std::to_string(*i);
    if (auto* u = std::get_if<std::uint64_t>(&s)) return std::to_string(*u);
    if (auto* d = std::get_if<double>(&s)) return Value(*d).describe();
    const Value& v = std::get<Value>(s);
    if (v.isNil()) return "(null)";
    if (auto* str = v.stringPtr()) return *str;
    return v.describe();
}

// What "%s" prints: C text; anything else shows as "%@" would.
std::string asCText(const FormatArg::Storage& s) { return asObjectText(s); }

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (two bytes) counts as
// 1.
std::size_t codePointCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

// Most results fit in 128 bytes. When snprintf reports a longer length n, the call runs again into
// a buffer of n+1 bytes and the terminator is trimmed. A negative return gives empty text.
std::string runPrintf(const std::string& spec, auto value) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
    if (n < 0) return {};
    if (std::size_t(n) < sizeof buf) return std::string(buf, std::size_t(n));
    std::string out(std::size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), value);
    out.resize(std::size_t(n));
    return out;
}

// Pads with spaces only, on the left unless the '-' flag is set. Width is measured in code points,
// so "é" padded to width 3 gains two spaces.
std::string pad(std::string text, const Spec& spec) {
    if (spec.width < 0) return text;
    std::size_t len = codePointCount(text);
    if (len >= std::size_t(spec.width)) return text;
    std::string fill(std::size_t(spec.width) - len, ' ');
    return spec.flags.find('-') != std::string::npos ? text + fill : fill + text;
}

// Rebuilds a C specifier from the parsed parts. For example, flags "0", width 8, length "ll" and
// 'X' give "%08llX".
std::string cSpec(const Spec& spec, const char* length, char conversion) {
    std::string s = "%" + spec.flags;
    if (spec.width >= 0) s += std::to_string(spec.width);
    if (spec.precision >= 0) s += "." + std::to_string(spec.precision);
    s += length;
    s += conversion;
    return s;
}

bool isLong(const std::string& length) {
    return length == "l" || length == "ll" || length == "q" || length == "j" || length == "z" || length == "t";
}

std::string formatOne(const Spec& spec, const FormatArg::Storage& arg) {
    switch (spec.conversion) {
        case 'd':
        case 'i': {
            std::int64_t v = asSigned(arg);
            // With l, ll, q, j, z or t the full 64 bits are printed.
            if (isLong(spec.length)) return runPrintf(cSpec(spec, "ll", 'd'), (long long)v);
            // Without a length modifier the platform reads an int, keeping the low 32 bits.
            long long narrowed = spec.length == "hh"  ? (long long)(signed char)v
                                 : spec.length == "h" ? (long long)(short)v
                                                      : (long long)(std::int32_t)(std::uint32_t)(std::uint64_t)v;
            // For example, 4294967301 printed with "%d" keeps only the low 32 bits and shows 5.
            return runPrintf(cSpec(spec, "ll", 'd'), narrowed);
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            std::uint64_t v = std::uint64_t(asSigned(arg));
            if (auto* u = std::get_if<std::uint64_t>(&arg)) v = *u;
            if (!isLong(spec.length)) {
                // Unsigned values are cut the same way, so -1 prints 4294967295 with "%u" and
                // 18446744073709551615 with "%lu".
                v = spec.length == "hh" ? std::uint8_t(v) : spec.length == "h" ? std::uint16_t(v) : std::uint32_t(v);
            }
            return runPrintf(cSpec(spec, "ll", spec.conversion), (unsigned long long)v);
        }
        case 'D':
        case 'U':
        case 'O': {
            // The platform's long forms.
            Spec s = spec;
            s.length = "l";
            // Lowers the letter ('D' to 'd') and recurses once with length "l".
            s.conversion = char(spec.conversion - 'A' + 'a');
            return formatOne(s, arg);
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return runPrintf(cSpec(spec, "", spec.conversion), asDouble(arg));
        case 'c': {
            if (auto* str = std::get_if<std::string>(&arg)) {
                Spec s = spec;
                s.precision = -1;
                return pad(str->substr(0, 1), s);
            }
            int c = int((unsigned char)asSigned(arg));
            // A zero character prints only its padding, so no NUL byte reaches the output.
            if (c == 0) return pad("", spec);
            return runPrintf(cSpec(spec, "", 'c'), c);
        }
        case 'C': {
            std::string out;
            appendUTF8(out, std::uint32_t(asSigned(arg)));
            return pad(out, spec);
        }
        case 's':
        case 'S': {
            std::string text = asCText(arg);
            return runPrintf(cSpec(spec, "", 's'), text.c_str());
        }
        case '@': {
            std::string text = asObjectText(arg);
            if (spec.precision >= 0) {
                // Precision limits characters, never cutting a UTF-8 sequence.
                std::size_t count = 0, i = 0;
                // A lead byte is counted only while fewer than precision have been kept. For
                // "héllo" with "%.2@", the loop stops at the 'l' at byte 3 and keeps "hé".
                for (; i < text.size(); ++i) {
                    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                        if (count == std::size_t(spec.precision)) break;
                        ++count;
                    }
                }
                text.resize(i);
            }
            return pad(std::move(text), spec);
        }
        case 'p': {
            std::uint64_t v = std::uint64_t(asSigned(arg));
            return pad(runPrintf("0x%llx", (unsigned long long)v), spec);
        }
        default:
            // formatv passes only the conversions it has checked, so this case is never reached
            // from there.
            return {};
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number, saturating so that absurd widths cannot ask for huge buffers.
int readNumber(std::string_view f, std::size_t& i) {
    // Caps at 4096 while reading, so "99999" gives 4096 and the long cannot overflow.
    long n = 0;
    while (i < f.size() && isDigit(f[i])) {
        n = n * 10 + (f[i] - '0');
        if (n > 4096) n = 4096;
        ++i;
    }
    return int(n);
}

}  // namespace

std::string formatv(std::string_view f, std::span<const FormatArg> args) {
    std::string out;
    // Guesses 16 bytes per argument so that most results need no reallocation.
    out.reserve(f.size() + 16 * args.size());
    std::size_t nextArg = 0;
    auto take = [&](int position) -> const FormatArg::Storage& {
        // Positions are 1-based and leave the sequential counter untouched; an index past the list
        // reads kMissing.
        std::size_t index = position > 0 ? std::size_t(position - 1) : nextArg++;
        return index < args.size() ? args[index].storage() : kMissing;
    };

    std::size_t i = 0;
    while (i < f.size()) {
        std::size_t pct = f.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(f.substr(i));
            break;
        }
        out.append(f.substr(i, pct - i));
        std::size_t start = pct;
        i = pct + 1;
        if (i >= f.size()) break;  // a lone "%" at the end prints nothing
        if (f[i] == '%') {
            out += '%';
            ++i;
            continue;
        }

        Spec spec;
        int position = 0;
        // A positional argument "%2$@".
        {
            std::size_t j = i;
            int n = readNumber(f, j);
            // Digits count as a position only when followed by '$' and nonzero. In "%5d" the scan
            // stops at 'd', so i stays put and the 5 is read again as the width.
            if (j > i && j < f.size() && f[j] == '$' && n > 0) {
                position = n;
                i = j + 1;
            }
        }
        while (i < f.size() && std::string_view("-+ #0'").find(f[i]) != std::string_view::npos) {
            // Each flag is kept once. The grouping apostrophe is accepted but dropped, because
            // snprintf is never given it.
            if (f[i] != '\'' && spec.flags.find(f[i]) == std::string::npos) spec.flags += f[i];
            ++i;
        }
        if (i < f.size() && f[i] == '*') {
            ++i;
            // A '*' width takes the next sequential argument, before the conversion's own
            // argument. A negative width turns into left alignment.
            long long w = asSigned(take(0));
            if (w < 0) {
                spec.flags += '-';
                w = -w;
            }
            spec.width = int(std::min<long long>(w, 4096));
        } else if (i < f.size() && isDigit(f[i])) {
            spec.width = readNumber(f, i);
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (i < f.size() && f[i] == '*') {
                ++i;
                long long p = asSigned(take(0));
                // A negative '*' precision counts as none. A '.' with no digits gives precision 0.
                spec.precision = p < 0 ? -1 : int(std::min<long long>(p, 4096));
            } else {
                spec.precision = readNumber(f, i);
            }
        }
        // "hh" and "ll" are tried before "h" and "l" so that the longer modifier wins.
        for (const char* len : {"hh", "ll", "h", "l", "q", "z", "t", "j", "L"}) {
            if (f.substr(i).starts_with(len)) {
                spec.length = len;
                i += std::char_traits<char>::length(len);
                break;
            }
        }
        if (i >= f.size()) {
            // A specifier cut off by the end of the text is copied out as written.
            out.append(f.substr(start));
            break;
        }
        spec.conversion = f[i++];
        if (std::string_view("diuxXoDUOfFeEgGaAcCsS@p").find(spec.conversion) == std::string_view::npos) {
            // Not a conversion we know: keep the text as written rather than guess.
            out.append(f.substr(start, i - start));
            // No argument is consumed for unknown text, so the later specifiers keep their
            // arguments.
            continue;
        }
        out += formatOne(spec, take(position));
    }
    return out;
}

}  // namespace ns
