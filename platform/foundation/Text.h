#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers over UTF-8 std::string, with the platform string class's rules. Input that is not
// valid UTF-8 never crashes: the Unicode-aware helpers read a bad byte as U+FFFD.
namespace ns {

// Case mapping, the same in every locale (full Unicode mappings: "straße" upper-cases to "STRASSE").
std::string lowercase(std::string_view text);
std::string uppercase(std::string_view text);
// The first letter of every word upper-cased and the rest of the word lower-cased ("hELLO wORLD" -> "Hello World").
std::string capitalized(std::string_view text);

// Without leading and trailing spaces and tabs (Unicode space separators included).
std::string trimWhitespace(std::string_view text);
// Without leading and trailing white space and line ends.
std::string trimWhitespaceAndNewlines(std::string_view text);

// The pieces between occurrences of `separator`, empty pieces kept: split("a,,b", ",") is {"a", "", "b"};
// the empty text gives {""}; an empty separator gives the text as the only piece.
std::vector<std::string> split(std::string_view text, std::string_view separator);
// The pieces between single characters (code points) of `characters`, empty pieces kept.
std::vector<std::string> splitByCharacters(std::string_view text, std::string_view characters);
// The pieces between single white-space or line-end characters, empty pieces kept (like splitting by the
// white-space-and-newline character set).
std::vector<std::string> splitByWhitespaceAndNewlines(std::string_view text);
// The pieces joined with `separator` between them.
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

// Every occurrence of `target` replaced, scanning left to right without rescanning replacements.
// An empty target leaves the text unchanged.
std::string replaceAll(std::string_view text, std::string_view target, std::string_view replacement);

bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);

// Options of the comparing and searching helpers.
enum class CompareOptions : unsigned {
    None = 0,
    CaseInsensitive = 1,
    DiacriticInsensitive = 128,
};
constexpr CompareOptions operator|(CompareOptions a, CompareOptions b) {
    return CompareOptions(unsigned(a) | unsigned(b));
}
constexpr bool operator&(CompareOptions a, CompareOptions b) { return (unsigned(a) & unsigned(b)) != 0; }

// Whether `text` contains `needle` under the options (Unicode case folding; diacritics ignored by
// decomposing and dropping combining marks). The empty needle is never found, as on the platform.
bool contains(std::string_view text, std::string_view needle, CompareOptions options = CompareOptions::None);
// Case- and diacritic-insensitive contains ("Café" contains "CAFE").
bool containsInsensitive(std::string_view text, std::string_view needle);
// -1, 0 or 1 comparing by Unicode code points after the options' folding.
int compare(std::string_view a, std::string_view b, CompareOptions options = CompareOptions::None);
// Case-insensitive equality.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The number of user-perceived characters (extended grapheme clusters): "e" + combining acute is 1.
std::size_t graphemeCount(std::string_view text);
// The first `count` user-perceived characters, never cutting one apart (the whole text when shorter).
std::string graphemePrefix(std::string_view text, std::size_t count);

// The length in UTF-16 code units, as the platform counts string length.
std::size_t utf16Length(std::string_view text);
// The part from UTF-16 index `from`, `length` units long (clamped to the text). A cut through a
// surrogate pair drops the broken half instead of producing invalid UTF-8.
std::string utf16Substring(std::string_view text, std::size_t from, std::size_t length = std::string_view::npos);
// The byte offset in `text` of UTF-16 index `index` (the text's size when past its end).
std::size_t utf16IndexToByteOffset(std::string_view text, std::size_t index);
// The UTF-16 index of byte offset `offset`.
std::size_t byteOffsetToUtf16Index(std::string_view text, std::size_t offset);

// Reads a hexadecimal number like a scanner: skips leading white space and line ends, an optional
// "0x"/"0X", then hex digits. True with the value when at least one digit was read; an overflowing
// number gives the largest value (and true).
bool scanHexInt(std::string_view text, std::uint32_t& value);
bool scanHexLongLong(std::string_view text, std::uint64_t& value);

// Percent-escaping with the legacy rule for complete URL strings: escapes what may not stand in a URL
// (controls, space, " < > \ ^ ` { | }, and every byte outside ASCII) and leaves letters, digits,
// - . _ ~ and ! * ' ( ) ; : @ & = + $ , / ? # [ ] % alone. Hex digits are upper-case.
std::string addPercentEscapes(std::string_view text);
// Percent-escaping of one URL component: everything except ALPHA DIGIT - . _ ~ is escaped.
std::string percentEncodeComponent(std::string_view text);
// Undoes percent-escaping; nullopt when a "%" is not followed by two hex digits or the result is
// not valid UTF-8.
std::optional<std::string> removePercentEscapes(std::string_view text);

// Appends the UTF-8 encoding of a code point; a surrogate or a value past U+10FFFF becomes U+FFFD.
void appendUTF8(std::string& out, std::uint32_t codePoint);

// & < > " ' as &amp; &lt; &gt; &quot; &#39;.
std::string escapeHTML(std::string_view text);
// Undoes &amp; &lt; &gt; &quot; &apos; &nbsp; (as a plain space) and numeric references (&#39; &#x27;).
// Unknown or malformed entities stay as they are.
std::string unescapeHTML(std::string_view text);

bool isValidUTF8(std::string_view bytes);
// The bytes with every invalid UTF-8 sequence replaced by U+FFFD.
std::string repairUTF8(std::string_view bytes);

// A link found in free text. Ranges are given in UTF-16 units (as the platform reports them) and in bytes.
struct TextLink {
    std::size_t location = 0;  // UTF-16 units
    std::size_t length = 0;    // UTF-16 units
    std::size_t byteOffset = 0;
    std::size_t byteLength = 0;
    std::string url;  // "www." links get "http://" in front
};
// The http://, https:// and www. links in the text, in order. Trailing sentence punctuation and an
// unbalanced closing bracket are not part of a link.
std::vector<TextLink> detectLinks(std::string_view text);

}  // namespace ns
