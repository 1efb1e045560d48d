/*
 * Reads and writes XML property lists through libxml2. Reading parses the whole text into a libxml
 * tree, then Reader walks it recursively from the root, turning dict, array, string, data, date,
 * integer, real, true and false elements into Values and keeping the first error with its line
 * number. Writing runs the other way: Writer appends indented XML for each Value into one string,
 * checking text, dates and depth as it goes, and stops at the first value it cannot write. Both
 * directions report failure through an optional Error carrying one readable message.
 */
#include "foundation/PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/FileManager.h"
#include "foundation/Format.h"

namespace ns {
namespace {

// Deeper documents cannot be read back (the XML parser stops at 256 levels), so they are not written.
constexpr int kMaxWriteDepth = 250;

// A character's index in this alphabet is its six-bit value, used both for encoding and for
// building the decoding table.
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps every byte to its six-bit value, or -1 for bytes outside the alphabet, so decoding needs
// one lookup per character.
struct Base64Table {
    signed char value[256];
    Base64Table() {
        std::memset(value, -1, sizeof value);
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    }
};

// Decodes base64, skipping white space; "=" padding may close the text. nullopt on any other byte.
std::optional<Data> decodeBase64(std::string_view text) {
    // Built once, on first use; initialization of a function-local static is thread-safe.
    static const Base64Table table;
    Data out;
    // Every four characters carry three bytes, which is enough room for input without padding or
    // white space.
    out.bytes.reserve(text.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (char c : text) {
        auto uc = static_cast<unsigned char>(c);
        if (uc == ' ' || uc == '\n' || uc == '\r' || uc == '\t') continue;
        if (uc == '=') {
            ++padding;
            continue;
        }
        int v = table.value[uc];
        // An alphabet character after an equals sign is rejected, so padding can only close the
        // text.
        if (v < 0 || padding > 0) return std::nullopt;
        // Only the low bits matter: at most 13 bits are live at a time (up to 7 left over plus 6
        // new), so bits shifted out of the 32-bit word are never needed.
        accumulator = (accumulator << 6) | std::uint32_t(v);
        bits += 6;
        // Each time eight bits have gathered, one byte comes out; two characters give 12 bits,
        // which is one byte plus 4 bits that the next character extends.
        if (bits >= 8) {
            bits -= 8;
            out.bytes.push_back(std::uint8_t((accumulator >> bits) & 0xFF));
        }
    }
    // At most two padding characters are accepted; fewer than eight bits left over at the end
    // produce no byte.
    if (padding > 2) return std::nullopt;
    return out;
}

void appendBase64(std::string& out, const Data& data, int depth) {
    // Lines as the platform writes them: 76 columns counting each tab as eight.
    int indent = std::min(depth, 8);
    // Example: depth 1 gives (76 - 8) / 4 * 4 = 68 characters, which is 17 groups or 51 input
    // bytes per line. Capping the indent at 8 keeps the width at 12 or more, while the tabs
    // written still follow the full depth.
    std::size_t lineLength = std::size_t(76 - indent * 8) / 4 * 4;
    const std::uint8_t* p = data.data();
    std::size_t n = data.length();
    std::string line;
    line.reserve(lineLength + 4);
    // Writes the pending line with one tab per level of depth and starts a new one.
    auto flush = [&] {
        out.append(std::size_t(depth), '\t');
        out += line;
        out += '\n';
        line.clear();
    };
    // Each group of up to three bytes becomes four characters, and a short final group is padded
    // with '=' for each missing byte, so one remaining byte yields two characters and "==".
    for (std::size_t i = 0; i < n; i += 3) {
        std::uint32_t chunk = std::uint32_t(p[i]) << 16;
        if (i + 1 < n) chunk |= std::uint32_t(p[i + 1]) << 8;
        if (i + 2 < n) chunk |= std::uint32_t(p[i + 2]);
        line += kBase64Alphabet[(chunk >> 18) & 63];
        line += kBase64Alphabet[(chunk >> 12) & 63];
        line += i + 1 < n ? kBase64Alphabet[(chunk >> 6) & 63] : '=';
        line += i + 2 < n ? kBase64Alphabet[chunk & 63] : '=';
        // The width is a multiple of four and each group adds four, so lines break exactly at the
        // width.
        if (line.size() >= lineLength) flush();
    }
    // Empty data writes no line, leaving nothing between the data tags.
    if (!line.empty()) flush();
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so that the leap day falls at their end; January and February
    // belong to the previous year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // doy is the day of the year counted from March 1.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in a 400-year Gregorian cycle. Example: year 1970, month 1, day
    // 1 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Floors the division for negative day counts, so days before the start of era 0 fall in era
    // -1.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // yoe is the year within the 400-year era, corrected for the leap days at 4, 100 and 400
    // years.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February of the next civil year,
    // hence the year bump below.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// The format's dates are four-digit years; anything else could not be read back.
bool writableDate(const Date& date) {
    // Dates are written in whole seconds, so the check uses the floored value.
    double unix = std::floor(date.timeIntervalSince1970());
    // Bounds the value before it is converted to int64; 1e13 seconds lies far beyond the years 0
    // to 9999 in both directions, so the bound changes no answer.
    if (!std::isfinite(unix) || std::fabs(unix) > 1e13) return false;
    std::int64_t days = static_cast<std::int64_t>(std::floor(unix / 86400.0));
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    return y >= 0 && y <= 9999;
}

void appendDate(std::string& out, const Date& date) {
    double unix = std::floor(date.timeIntervalSince1970());
    if (!std::isfinite(unix)) unix = 0;
    auto seconds = static_cast<std::int64_t>(unix);
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Integer division truncates toward zero; this turns it into floor division. Example: -1
    // second gives days 0 and rest -1, corrected to days -1 and rest 86399, the last second of the
    // previous day.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64];
    // %04lld pads years below 1000 to four digits, as parseDate requires exactly four.
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                          int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
    out.append(buf, std::size_t(n));
}

// Reads exactly count decimal digits and consumes them only on success; a sign or a space fails.
bool readDigits(std::string_view& s, std::size_t count, int& out) {
    if (s.size() < count) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    s.remove_prefix(count);
    return true;
}

bool expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// "YYYY-MM-DDTHH:MM:SSZ", optionally with a fraction of a second.
std::optional<Date> parseDate(std::string_view s) {
    // Every field has a fixed width, and s advances past each part as it is consumed.
    int year, month, day, hour, minute, second;
    if (!readDigits(s, 4, year) || !expect(s, '-') || !readDigits(s, 2, month) || !expect(s, '-') ||
        !readDigits(s, 2, day) || !expect(s, 'T') || !readDigits(s, 2, hour) || !expect(s, ':') ||
        !readDigits(s, 2, minute) || !expect(s, ':') || !readDigits(s, 2, second))
        return std::nullopt;
    double fraction = 0;
    // Any number of fraction digits is accepted, each adding its digit times a falling power of
    // ten; a dot with no digits is an error.
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        double scale = 0.1;
        bool any = false;
        while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
            fraction += (s.front() - '0') * scale;
            scale /= 10;
            s.remove_prefix(1);
            any = true;
        }
        if (!any) return std::nullopt;
    }
    // Only the UTC marker may follow; an offset such as +01:00 is rejected.
    if (s != "Z") return std::nullopt;
    // Each field is range-checked on its own; a second of 60 is allowed and adds a whole minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::int64_t days = daysFromCivil(year, unsigned(month), unsigned(day));
    double unix = double(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second + fraction;
    return Date::fromUnix(unix);
}

// Strips spaces, tabs and line breaks from both ends without copying.
std::string_view trim(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<Value> parseInteger(std::string_view s) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // A 0x prefix needs at least one digit after it; "0x" alone stays base 10 and then fails at
    // the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    // from_chars takes no sign, so the sign was removed first and the magnitude is read unsigned.
    auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (r.ec == std::errc::result_out_of_range) return std::nullopt;
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    if (negative) {
        // The most negative int64 has a magnitude of INT64_MAX + 1; 0 - magnitude wraps in
        // unsigned arithmetic and converts back as the negative number, so 5 becomes -5.
        if (magnitude > std::uint64_t(INT64_MAX) + 1) return std::nullopt;
        return Value(static_cast<long long>(0 - magnitude));
    }
    // Positive values above INT64_MAX still read, as a double.
    if (magnitude > std::uint64_t(INT64_MAX)) return Value(double(magnitude));
    return Value(static_cast<long long>(magnitude));
}

std::optional<double> parseReal(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // Accepts the spellings Writer produces for NaN and the infinities, plus a few variants.
    if (s == "nan" || s == "NaN") return std::nan("");
    if (s == "inf" || s == "infinity" || s == "+infinity") return HUGE_VAL;
    if (s == "-inf" || s == "-infinity") return -HUGE_VAL;
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec == std::errc::result_out_of_range) return d;
    // Text with trailing characters, or no text at all, is rejected; from_chars also refuses a
    // leading '+', which is why it was removed above.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
    return d;
}

const char* nodeName(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Null content counts as blank.
bool isBlank(const xmlChar* text) {
    if (!text) return true;
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    }
    return true;
}

// Turns a libxml element tree into Values by recursive descent; error holds the first failure
// message, and each method returns nullopt or false once something has failed.
class Reader {
  public:
    std::string error;

    // Switches on the first letter before comparing full names; any unknown element, and a true or
    // false element with content, ends in the unexpected-element error.
    std::optional<Value> value(const xmlNode* node) {
        const char* name = nodeName(node);
        switch (name[0]) {
            case 'd':
                if (std::strcmp(name, "dict") == 0) return dictionary(node);
                if (std::strcmp(name, "data") == 0) {
                    std::string text;
                    if (!textOf(node, text)) return std::nullopt;
                    auto data = decodeBase64(text);
                    if (!data) return fail(node, "malformed base64 in <data>");
                    return Value(std::move(*data));
                }
                if (std::strcmp(name, "date") == 0) {
                    std::string text;
                    if (!textOf(node, text)) return std::nullopt;
                    // Date text is trimmed of surrounding white space, while string text keeps it.
                    auto date = parseDate(trim(text));
                    if (!date) return fail(node, "malformed <date> \"" + text + "\"");
                    return Value(*date);
                }
                break;
            case 's':
                if (std::strcmp(name, "string") == 0) {
                    std::string text;
                    if (!textOf(node, text)) return std::nullopt;
                    // An empty string element reads as an empty string.
                    return Value(std::move(text));
                }
                break;
            case 'i':
                if (std::strcmp(name, "integer") == 0) {
                    std::string text;
                    if (!textOf(node, text)) return std::nullopt;
                    auto v = parseInteger(text);
                    if (!v) return fail(node, "malformed <integer> \"" + text + "\"");
                    return v;
                }
                break;
            case 'r':
                if (std::strcmp(name, "real") == 0) {
                    std::string text;
                    if (!textOf(node, text)) return std::nullopt;
                    auto v = parseReal(text);
                    if (!v) return fail(node, "malformed <real> \"" + text + "\"");
                    return Value(*v);
                }
                break;
            case 'a':
                if (std::strcmp(name, "array") == 0) return array(node);
                break;
            case 't':
                // When the element has content, emptyElement has already recorded the specific
                // error, and the fail call below leaves it in place.
                if (std::strcmp(name, "true") == 0 && emptyElement(node)) return Value(true);
                break;
            case 'f':
                if (std::strcmp(name, "false") == 0 && emptyElement(node)) return Value(false);
                break;
            default:
                break;
        }
        return fail(node, std::string("unexpected element <") + name + ">");
    }

    // Keeps only the first failure, so the message names the innermost problem rather than every
    // enclosing element.
    std::optional<Value> fail(const xmlNode* node, std::string message) {
        if (error.empty()) error = format("%@ on line %d", message, int(xmlGetLineNo(node)));
        return std::nullopt;
    }

    // The next element among `node` and its following siblings; false on text or an entity.
    bool nextElement(const xmlNode*& node) {
        // Skips blank text, comments and processing instructions; on a true return, node is the
        // next element, or null when the siblings ran out.
        for (; node; node = node->next) {
            switch (node->type) {
                case XML_ELEMENT_NODE:
                    return true;
                case XML_TEXT_NODE:
                    if (!isBlank(node->content)) {
                        fail(node, "unexpected text");
                        return false;
                    }
                    break;
                case XML_COMMENT_NODE:
                case XML_PI_NODE:
                    break;
                // Anything else, such as an entity reference between elements, is an error.
                default:
                    fail(node, "unexpected content");
                    return false;
            }
        }
        return true;
    }

  private:
    // Allows only white space, comments and processing instructions inside the element.
    bool emptyElement(const xmlNode* node) {
        const xmlNode* child = node->children;
        if (!nextElement(child)) return false;
        if (child) {
            fail(child, "unexpected element inside <" + std::string(nodeName(node)) + ">");
            return false;
        }
        return true;
    }

    // Appends to out, and callers pass a fresh string; an element with no children leaves out
    // empty and succeeds.
    bool textOf(const xmlNode* node, std::string& out) {
        const xmlNode* child = node->children;
        // The common case, one text node, is read without concatenation.
        if (child && !child->next && child->type == XML_TEXT_NODE) {
            out.assign(reinterpret_cast<const char*>(child->content));
            return true;
        }
        for (; child; child = child->next) {
            switch (child->type) {
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    if (child->content) out += reinterpret_cast<const char*>(child->content);
                    break;
                case XML_COMMENT_NODE:
                case XML_PI_NODE:
                    break;
                // References that the parser left unexpanded are rejected rather than dropped.
                case XML_ENTITY_REF_NODE:
                    fail(child, "entity references are not expanded");
                    return false;
                default:
                    fail(child, "unexpected element inside <" + std::string(nodeName(node)) + ">");
                    return false;
            }
        }
        return true;
    }

    // Expects key and value elements strictly alternating; a key without a following value fails
    // at the key's line.
    std::optional<Value> dictionary(const xmlNode* node) {
        Dictionary dict;
        const xmlNode* child = node->children;
        for (;;) {
            if (!nextElement(child)) return std::nullopt;
            if (!child) break;
            if (std::strcmp(nodeName(child), "key") != 0) return fail(child, "expected <key> in <dict>");
            std::string key;
            if (!textOf(child, key)) return std::nullopt;
            const xmlNode* valueNode = child->next;
            if (!nextElement(valueNode)) return std::nullopt;
            if (!valueNode) return fail(child, "missing value for key \"" + key + "\"");
            auto v = value(valueNode);
            if (!v) return std::nullopt;
            dict.set(key, std::move(*v));
            // Continues after the value, so the next element must again be a key.
            child = valueNode->next;
        }
        return Value(std::move(dict));
    }

    // Items keep document order; an element with no children yields an empty Array.
    std::optional<Value> array(const xmlNode* node) {
        Array items;
        const xmlNode* child = node->children;
        for (;;) {
            if (!nextElement(child)) return std::nullopt;
            if (!child) break;
            auto v = value(child);
            if (!v) return std::nullopt;
            items.push_back(std::move(*v));
            child = child->next;
        }
        return Value(std::move(items));
    }
};

// xmlInitParser should run before parsing on several threads; call_once makes the first reader run
// it exactly once.
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// A null error pointer means the caller wants no details.
void setError(Error* error, long long code, const std::string& description) {
    if (error) *error = Error::withDescription(kCocoaErrorDomain, code, description);
}

// Deleters for unique_ptr, so read frees the document and the context on every return path.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct CtxtFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// ---- writing

bool validXmlText(std::string_view s, std::string& why) {
    // Walks the bytes as UTF-8 and accepts only what XML 1.0 text can carry; why gets the message
    // for the first rejected character.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) {
            // XML forbids C0 control characters other than tab, line feed and carriage return.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                why = format("the control character U+%04X cannot be written", c);
                return false;
            }
            ++p;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // The lead byte gives the number of continuation bytes and its own payload bits; a stray
        // continuation byte, or a byte from F8 up, is rejected.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            why = "a string is not valid UTF-8";
            return false;
        }
        // end - p includes the lead byte, so extra continuation bytes need end - p of at least
        // extra + 1.
        if (end - p <= extra) {
            why = "a string is not valid UTF-8";
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                why = "a string is not valid UTF-8";
                return false;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Rejects overlong forms, surrogates and values past U+10FFFF; for example, C0 80 decodes
        // to 0, but a two-byte form needs at least 0x80.
        static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            why = "a string is not valid UTF-8";
            return false;
        }
        // U+FFFE and U+FFFF are valid UTF-8 but not allowed in XML text.
        if (cp == 0xFFFE || cp == 0xFFFF) {
            why = format("the character U+%04X cannot be written", int(cp));
            return false;
        }
        p += extra + 1;
    }
    return true;
}

// Appends indented XML for a Value to out. On failure, error holds the first message and out is
// left partial, which write then discards.
class Writer {
  public:
    std::string out;
    std::string error;

    bool value(const Value& v, int depth) {
        // depth counts the nesting of arrays and dictionaries and is 0 for the top value.
        if (depth > kMaxWriteDepth) return fail("the value is nested too deeply");
        switch (v.type()) {
            case Value::Type::Nil:
                return fail("nil cannot be written");
            case Value::Type::Null:
                return fail("the null marker cannot be written");
            case Value::Type::Object:
                return fail("an object (" + v.describe() + ") cannot be written");
            case Value::Type::Bool:
                indent(depth);
                out += v.boolValue() ? "<true/>\n" : "<false/>\n";
                return true;
            case Value::Type::Integer: {
                indent(depth);
                char buf[32];
                // Writes the plain decimal form, with a minus sign when the number is negative.
                auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v.integerValue()));
                out += "<integer>";
                out.append(buf, r.ptr);
                out += "</integer>\n";
                return true;
            }
            case Value::Type::Double: {
                indent(depth);
                double d = v.doubleValue();
                out += "<real>";
                if (std::isnan(d)) {
                    out += "nan";
                } else if (std::isinf(d)) {
                    // parseReal reads these spellings back.
                    out += d > 0 ? "+infinity" : "-infinity";
                } else {
                    char buf[64];
                    // With no precision given, to_chars writes the shortest text that reads back
                    // to the same double, so 0.1 is written as 0.1.
                    auto r = std::to_chars(buf, buf + sizeof buf, d);
                    out.append(buf, r.ptr);
                }
                out += "</real>\n";
                return true;
            }
            case Value::Type::String:
                indent(depth);
                out += "<string>";
                if (!text(*v.stringPtr())) return false;
                out += "</string>\n";
                return true;
            case Value::Type::Data:
                indent(depth);
                out += "<data>\n";
                // The base64 lines take the element's own indentation and sit on their own lines
                // between the tags.
                appendBase64(out, *v.dataPtr(), depth);
                indent(depth);
                out += "</data>\n";
                return true;
            case Value::Type::Date:
                // Checked before anything is appended for this date.
                if (!writableDate(*v.datePtr())) return fail("a date outside the years 0000 to 9999 cannot be written");
                indent(depth);
                out += "<date>";
                appendDate(out, *v.datePtr());
                out += "</date>\n";
                return true;
            case Value::Type::Array: {
                const Array& a = *v.arrayPtr();
                indent(depth);
                // Empty containers use the self-closing form, which the reader also accepts.
                if (a.empty()) {
                    out += "<array/>\n";
                    return true;
                }
                out += "<array>\n";
                for (const auto& item : a) {
                    if (!value(item, depth + 1)) return false;
                }
                indent(depth);
                out += "</array>\n";
                return true;
            }
            case Value::Type::Dictionary: {
                const Dictionary& d = *v.dictionaryPtr();
                indent(depth);
                if (d.empty()) {
                    out += "<dict/>\n";
                    return true;
                }
                out += "<dict>\n";
                for (const auto& [key, item] : d) {
                    indent(depth + 1);
                    out += "<key>";
                    if (!text(key)) return false;
                    out += "</key>\n";
                    if (!value(item, depth + 1)) {
                        // Only a direct child that is nil, null or an object gets its key added; a
                        // deeper failure was already tagged by the inner dictionary, so only the
                        // innermost key appears.
                        if (item.isNil() || item.isNull() || item.isObject())
                            error += " (under the key \"" + key + "\")";
                        return false;
                    }
                }
                indent(depth);
                out += "</dict>\n";
                return true;
            }
        }
        return fail("unknown value type");
    }

  private:
    // Keeps the first message, so the innermost cause is the one reported.
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    void indent(int depth) { out.append(std::size_t(depth), '\t'); }

    // Validates first, then copies runs of ordinary bytes and replaces each special character, so
    // a<b becomes a&lt;b; quotes need no escaping in element content.
    bool text(std::string_view s) {
        std::string why;
        if (!validXmlText(s, why)) return fail(why);
        std::size_t start = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char* replacement = nullptr;
            switch (s[i]) {
                case '&':
                    replacement = "&amp;";
                    break;
                case '<':
                    replacement = "&lt;";
                    break;
                case '>':
                    replacement = "&gt;";
                    break;
                // A raw carriage return would come back as a line feed.
                case '\r':
                    replacement = "&#13;";
                    break;
                default:
                    continue;
            }
            out.append(s.data() + start, i - start);
            out += replacement;
            start = i + 1;
        }
        // Copies the tail after the last replacement, or the whole string when nothing needed
        // replacing.
        out.append(s.data() + start, s.size() - start);
        return true;
    }
};

}  // namespace

std::optional<Value> PropertyList::read(const Data& data, Error* error) { return read(data.view(), error); }

std::optional<Value> PropertyList::read(std::string_view text, Error* error) {
    initOnce();
    // Empty text is reported here, ahead of libxml's own message.
    if (text.empty()) {
        setError(error, kPropertyListReadCorruptError, "The property list is empty.");
        return std::nullopt;
    }
    // xmlCtxtReadMemory takes the length as an int.
    if (text.size() > std::size_t(INT32_MAX)) {
        setError(error, kPropertyListReadCorruptError, "The property list is too large.");
        return std::nullopt;
    }
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        setError(error, kPropertyListReadCorruptError, "The property list parser could not be created.");
        return std::nullopt;
    }
    // No network, no DTD loading, no entity substitution, no messages on stderr.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlCtxtReadMemory(ctxt.get(), text.data(), int(text.size()), nullptr, nullptr, options));
    // Rejects both a missing document and one flagged as not well-formed, whatever libxml managed
    // to build.
    if (!doc || !ctxt->wellFormed) {
        std::string message = "The property list is not well-formed XML";
        // libxml messages end in a line break, which is trimmed here so the detail fits inside the
        // parentheses.
        if (const xmlError* e = xmlCtxtGetLastError(ctxt.get()); e && e->message) {
            std::string detail = e->message;
            while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
            message += format(" (line %d: %@)", e->line, detail);
        }
        setError(error, kPropertyListReadCorruptError, message + ".");
        return std::nullopt;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    Reader reader;
    std::optional<Value> result;
    if (!root) {
        reader.error = "the document has no root element";
    } else if (std::strcmp(nodeName(root), "plist") == 0) {
        const xmlNode* child = root->children;
        if (reader.nextElement(child)) {
            if (!child) {
                reader.fail(root, "<plist> holds no value");
            } else {
                result = reader.value(child);
                const xmlNode* after = child->next;
                // A second element after the value is an error.
                if (result && reader.nextElement(after) && after) {
                    reader.fail(after, "<plist> holds more than one value");
                    result.reset();
                }
            }
        }
    } else {
        // Any other root element is read as a bare value, so a document without the plist wrapper
        // is accepted.
        result = reader.value(root);
    }
    if (!result) {
        setError(error, kPropertyListReadCorruptError, "The property list is malformed: " + reader.error + ".");
        return std::nullopt;
    }
    return result;
}

std::optional<Value> PropertyList::readFile(const std::string& path, Error* error) {
    // When the file cannot be read, FileManager has already filled in error.
    auto data = FileManager::defaultManager().contentsAtPath(path, error);
    if (!data) return std::nullopt;
    return read(*data, error);
}

std::optional<Data> PropertyList::write(const Value& value, Error* error) {
    Writer writer;
    writer.out.reserve(256);
    // The header and the plist wrapper are fixed; the value is written at depth 0, so the top
    // element has no indentation.
    writer.out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    if (!writer.value(value, 0)) {
        setError(error, kPropertyListWriteInvalidError,
                 "The value cannot be written as a property list: " + writer.error + ".");
        return std::nullopt;
    }
    writer.out += "</plist>\n";
    return Data::fromString(writer.out);
}

bool PropertyList::writeFile(const Value& value, const std::string& path, Error* error) {
    auto data = write(value, error);
    if (!data) return false;
    // Any error from the file write reaches the caller as FileManager set it.
    return FileManager::defaultManager().writeAtomically(path, *data, error);
}

// Checks value types only, recursing into containers; strings, dates and depth are left to write,
// which can still fail for a value that passes here.
bool PropertyList::isCompliant(const Value& value) {
    switch (value.type()) {
        case Value::Type::Nil:
        case Value::Type::Null:
        case Value::Type::Object:
            return false;
        case Value::Type::Array:
            for (const auto& item : *value.arrayPtr()) {
                if (!isCompliant(item)) return false;
            }
            return true;
        case Value::Type::Dictionary:
            for (const auto& [key, item] : *value.dictionaryPtr()) {
                if (!isCompliant(item)) return false;
            }
            return true;
        default:
            return true;
    }
}

}  // namespace ns
