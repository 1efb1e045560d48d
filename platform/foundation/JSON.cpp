/*
 * Converts between JSON text and Value trees. Parsing feeds nlohmann's SAX events into Builder,
 * which keeps a stack of open containers. Each scalar or finished container is added to the
 * innermost one, and the value that arrives while the stack is empty becomes the result. Nesting
 * is capped at kMaxDepth, and the first error message is kept for the ns::Error that parse
 * reports. Writing walks the Value recursively, escapes strings and replaces invalid UTF-8, writes
 * dates as ISO 8601 UTC text and data as base64, and indents two spaces per level when pretty is
 * set.
 */
#include "foundation/JSON.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <vector>

#include "foundation/Crypto.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"

namespace ns {
namespace {

using json = nlohmann::json;

// Bounds the Builder's frame stack; opening a container once 512 are already open ends the parse.
constexpr std::size_t kMaxDepth = 512;

// Builds the Value directly from parser events, without an intermediate nlohmann document.
class Builder : public nlohmann::json_sax<json> {
  public:
    std::optional<Value> result;
    std::string error;

    bool null() override { return add(Value::null()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t i) override { return add(Value(static_cast<long long>(i))); }
    bool number_unsigned(number_unsigned_t u) override {
        // An unsigned number above INT64_MAX becomes a double and loses precision rather than
        // wrapping negative.
        if (u > std::uint64_t(INT64_MAX)) return add(Value(double(u)));
        return add(Value(static_cast<long long>(u)));
    }
    bool number_float(number_float_t d, const string_t&) override { return add(Value(d)); }
    bool string(string_t& s) override { return add(Value(std::move(s))); }
    // Reading plain JSON text produces no binary values, so this case only keeps the event
    // interface complete.
    bool binary(binary_t&) override { return add(Value::null()); }

    bool start_object(std::size_t) override {
        if (stack_.size() >= kMaxDepth) return tooDeep();
        stack_.push_back(Frame{Value(Dictionary()), {}, true});
        return true;
    }
    bool key(string_t& k) override {
        // The key waits in the open frame until the next value arrives, and add stores that value
        // under it.
        stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (stack_.size() >= kMaxDepth) return tooDeep();
        stack_.push_back(Frame{Value(Array()), {}, false});
        return true;
    }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        // Only the first message is kept, so a later event cannot overwrite the real cause.
        // Returning false stops the parse.
        if (error.empty()) {
            std::string what = e.what();
            // nlohmann prefixes its messages with "[json.exception.parse_error.101] parse error at ...".
            if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
            error = what;
        }
        (void)position;
        return false;
    }

  private:
    // One open container. Values are built in place and moved into the parent when the container
    // closes.
    struct Frame {
        Value container;
        std::string key;
        bool isObject;
    };

    bool tooDeep() {
        if (error.empty()) error = format("nesting deeper than %d levels", int(kMaxDepth));
        return false;
    }

    bool add(Value v) {
        if (stack_.empty()) {
            // Only the top-level value arrives with the stack empty. Containers reach this point
            // through close after their last frame is popped.
            result = std::move(v);
            return true;
        }
        Frame& top = stack_.back();
        if (top.isObject) {
            top.container.mutableDictionaryPtr()->set(top.key, std::move(v));
        } else {
            top.container.mutableArrayPtr()->push_back(std::move(v));
        }
        return true;
    }

    bool close() {
        Value done = std::move(stack_.back().container);
        stack_.pop_back();
        // The finished container is moved out before pop_back, so it survives the pop and is added
        // to its parent, or becomes the result.
        return add(std::move(done));
    }

    std::vector<Frame> stack_;
};

std::string isoDate(const Date& date) {
    double unix = date.timeIntervalSince1970();
    if (!std::isfinite(unix)) unix = 0;
    double whole = std::floor(unix);
    // Rounding can reach 1000 ms. For example, 1.9996 seconds gives whole 1 and millis 1000, which
    // carries over to 2 seconds and 0 ms.
    int millis = int(std::lround((unix - whole) * 1000));
    if (millis == 1000) {
        whole += 1;
        millis = 0;
    }
    std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buf;
}

void appendString(std::string& out, std::string_view s) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += char(c);
                    }
            }
            ++p;
            continue;
        }
        // The lead byte gives the count of continuation bytes: 110xxxxx gives 1, 1110xxxx gives 2
        // and 11110xxx gives 3. A stray continuation byte, or 0xF8 and above, gives -1.
        int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // There must be extra bytes left after the lead byte, or the sequence is treated as
        // broken.
        bool ok = extra > 0 && end - p > extra;
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra
        // bytes.
        std::uint32_t cp = ok ? c & (0x3F >> extra) : 0;
        for (int i = 1; ok && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, values past U+10FFFF and surrogates. For example, C0 80 decodes
        // to 0, which is below 0x80, so it is replaced.
        if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
            // Only the lead byte is skipped, so the bytes after it are checked again on their own.
            ++p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), std::size_t(extra + 1));
        p += extra + 1;
    }
    out += '"';
}

void newline(std::string& out, bool pretty, int depth) {
    if (!pretty) return;
    out += '\n';
    out.append(std::size_t(depth) * 2, ' ');
}

void appendValue(std::string& out, const Value& v, bool pretty, int depth) {
    switch (v.type()) {
        case Value::Type::Nil:
        case Value::Type::Null:
        // Values of type Object have no JSON form and are written as null.
        case Value::Type::Object:
            out += "null";
            return;
        case Value::Type::Bool:
            out += v.boolValue() ? "true" : "false";
            return;
        case Value::Type::Integer: {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v.integerValue()));
            out.append(buf, r.ptr);
            return;
        }
        case Value::Type::Double: {
            double d = v.doubleValue();
            // JSON has no NaN or infinity, so these become null.
            if (!std::isfinite(d)) {
                out += "null";
                return;
            }
            char buf[64];
            // to_chars gives the shortest text that reads back exactly. "1e+20" already holds an
            // 'e' and stays as it is, while 3 is written "3.0".
            auto r = std::to_chars(buf, buf + sizeof buf, d);
            std::string_view text(buf, std::size_t(r.ptr - buf));
            out += text;
            // Keep a double a double when it is read back.
            if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
            return;
        }
        case Value::Type::String:
            appendString(out, *v.stringPtr());
            return;
        case Value::Type::Data:
            appendString(out, base64Encode(*v.dataPtr()));
            return;
        case Value::Type::Date:
            appendString(out, isoDate(*v.datePtr()));
            return;
        case Value::Type::Array: {
            const Array& a = *v.arrayPtr();
            out += '[';
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (i) out += ',';
                newline(out, pretty, depth + 1);
                appendValue(out, a[i], pretty, depth + 1);
            }
            // An empty container stays "[]" or "{}" on one line even when pretty is set.
            if (!a.empty()) newline(out, pretty, depth);
            out += ']';
            return;
        }
        case Value::Type::Dictionary: {
            const Dictionary& d = *v.dictionaryPtr();
            out += '{';
            bool first = true;
            for (const auto& [key, item] : d) {
                if (!first) out += ',';
                first = false;
                newline(out, pretty, depth + 1);
                appendString(out, key);
                out += pretty ? ": " : ":";
                appendValue(out, item, pretty, depth + 1);
            }
            if (!d.empty()) newline(out, pretty, depth);
            out += '}';
            return;
        }
    }
}

}  // namespace

std::optional<Value> JSON::parse(std::string_view text, Error* error) {
    Builder builder;
    bool ok = false;
    try {
        // The last argument asks for strict parsing, so text left over after the first complete
        // value fails the whole parse.
        ok = json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    } catch (const std::exception& e) {
        // Parse failures mostly arrive through parse_error. This records anything thrown, such as
        // a failed allocation, unless a message is already set.
        if (builder.error.empty()) builder.error = e.what();
        ok = false;
    }
    // A parse that succeeded but set no result is also reported as invalid JSON.
    if (!ok || !builder.result) {
        if (error) {
            std::string reason = builder.error.empty() ? "the text is not valid JSON" : builder.error;
            *error = Error::withDescription(
                kCocoaErrorDomain, 3840,
                "The data couldn\u2019t be read because it isn\u2019t in the correct format: " + reason + ".");
        }
        return std::nullopt;
    }
    return std::move(builder.result);
}

std::string JSON::write(const Value& value, bool pretty) {
    std::string out;
    appendValue(out, value, pretty, 0);
    return out;
}

}  // namespace ns
