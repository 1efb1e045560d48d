/*
 * Provides UTF-8 text helpers on ICU: case mapping, code-point trimming and splitting, normalised
 * search and comparison, grapheme counting, UTF-16 index conversion, hex scanning, percent and
 * HTML escaping, UTF-8 validation and repair, and link detection. Most helpers decode through
 * CodePoints, so ill-formed bytes count as U+FFFD rather than causing a failure. contains and
 * compare share folded, which decomposes before comparing so that canonically equivalent spellings
 * match. Grapheme work uses one break iterator per thread, with a code-point fallback when ICU
 * cannot create one.
 */
#include "foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace ns {

namespace {

// Walks the code points of UTF-8 text; an invalid byte reads as U+FFFD and advances one byte.
struct CodePoints {
    std::string_view text;
    // Byte offset of the next code point; done() holds once it reaches the text size.
    std::size_t pos = 0;

    bool done() const { return pos >= text.size(); }
    // The next code point; `start` receives its byte offset.
    UChar32 next(std::size_t* start = nullptr) {
        if (start) *start = pos;
        std::int32_t i = std::int32_t(pos);
        UChar32 c;
        // U8_NEXT moves i past the sequence and sets c negative for ill-formed input, which is
        // then reported as U+FFFD.
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, std::int32_t(text.size()), c);
        pos = std::size_t(i);
        return c < 0 ? 0xFFFD : c;
    }
};

// Tab plus ICU's space-separator category, such as the ordinary space. Line breaks are left to
// isNewline, so callers combine the two when both count.
bool isWhitespace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }
// Line feed through carriage return (which includes vertical tab and form feed), next line, and
// the Unicode line and paragraph separators.
bool isNewline(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

template <class Pred>
std::string trimWith(std::string_view text, Pred pred) {
    // begin is the first byte of the first kept code point; end is the byte after the last kept
    // one. For "  ab " with spaces trimmed, begin is 2 and end is 4, giving "ab". If nothing is
    // kept, begin stays at the size and end at 0, so the result is empty.
    CodePoints it{text};
    std::size_t begin = text.size(), end = 0;
    while (!it.done()) {
        std::size_t start;
        UChar32 c = it.next(&start);
        if (!pred(c)) {
            if (begin == text.size()) begin = start;
            end = it.pos;
        }
    }
    if (begin >= end) return {};
    return std::string(text.substr(begin, end - begin));
}

template <class Pred>
std::vector<std::string> splitWith(std::string_view text, Pred isSeparator) {
    // Each separator ends a piece, and the tail is always added, so n separators give n + 1
    // pieces. Adjacent separators give empty pieces, and empty text gives one empty piece.
    std::vector<std::string> pieces;
    CodePoints it{text};
    std::size_t pieceStart = 0;
    while (!it.done()) {
        std::size_t start;
        UChar32 c = it.next(&start);
        if (isSeparator(c)) {
            pieces.emplace_back(text.substr(pieceStart, start - pieceStart));
            pieceStart = it.pos;
        }
    }
    pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

// The text as the options compare it: canonically decomposed, then without combining marks and
// case-folded as asked.
icu::UnicodeString folded(std::string_view text, CompareOptions options) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString s = toUnicode(text);
    // If the NFD normaliser is unavailable or fails, the text is used undecomposed.
    if (U_SUCCESS(status)) {
        icu::UnicodeString decomposed = nfd->normalize(s, status);
        if (U_SUCCESS(status)) s = decomposed;
    }
    if (options & CompareOptions::DiacriticInsensitive) {
        icu::UnicodeString stripped;
        // Runs after decomposition, so a precomposed é has become e plus a combining accent and
        // loses only the accent.
        for (std::int32_t i = 0; i < s.length();) {
            UChar32 c = s.char32At(i);
            if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
            i += U16_LENGTH(c);
        }
        s = stripped;
    }
    // Case folding comes last, on the decomposed and possibly stripped text.
    if (options & CompareOptions::CaseInsensitive) s.foldCase();
    return s;
}

// One grapheme break iterator per thread: creating one is costly and they are not thread-safe.
icu::BreakIterator* graphemeIterator() {
    // Stays null if ICU cannot create the iterator; forEachGraphemeEnd then steps by code points.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> bi(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) bi.reset();
        return bi;
    }();
    return iterator.get();
}

// Calls `onBoundary(byteOffset)` for every grapheme boundary after the start until it answers false.
template <class F>
void forEachGraphemeEnd(std::string_view text, F onBoundary) {
    // Empty text has no boundary after the start, so onBoundary is never called.
    if (text.empty()) return;
    icu::BreakIterator* bi = graphemeIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status);
    if (!bi || U_FAILURE(status)) {
        // Without ICU data fall back to code points.
        CodePoints it{text};
        while (!it.done()) {
            it.next();
            if (!onBoundary(it.pos)) break;
        }
        if (ut) utext_close(ut);
        return;
    }
    bi->setText(ut, status);
    // The first next() skips offset 0, and the last boundary is the text's end, so a full walk
    // reports one boundary per grapheme.
    for (std::int32_t b = bi->next(); b != icu::BreakIterator::DONE; b = bi->next()) {
        if (!onBoundary(std::size_t(b))) break;
    }
    // Detach the iterator from the text before the text goes away.
    UErrorCode ignored = U_ZERO_ERROR;
    UText* empty = utext_openUTF8(nullptr, "", 0, &ignored);
    bi->setText(empty, ignored);
    utext_close(empty);
    utext_close(ut);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <class UInt>
bool scanHex(std::string_view text, UInt& value) {
    CodePoints it{text};
    // i starts at the end, so text made only of white space and newlines finds no digit and
    // answers false.
    std::size_t i = text.size();
    while (!it.done()) {
        std::size_t start;
        UChar32 c = it.next(&start);
        if (!isWhitespace(c) && !isNewline(c)) {
            i = start;
            break;
        }
    }
    // The 0x prefix is skipped only when a hex digit follows, so "0x" alone reads as 0 and stops
    // at the x.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        hexDigit(text[i + 2]) >= 0) {
        i += 2;
    }
    bool any = false, overflow = false;
    UInt v = 0;
    for (; i < text.size() && hexDigit(text[i]) >= 0; ++i) {
        any = true;
        // Shifting a value above max >> 4 would lose high bits, so the result saturates instead.
        // For uint32_t, "1FFFFFFFF" holds 0x1FFFFFFF before its ninth digit, which exceeds
        // 0x0FFFFFFF, so the result is 0xFFFFFFFF.
        if (v > (UInt(~UInt(0)) >> 4)) overflow = true;
        v = UInt(v << 4) | UInt(hexDigit(text[i]));
    }
    // Scanning stops at the first non-hex character and succeeds if at least one digit was read.
    // With none, value is left untouched.
    if (!any) return false;
    value = overflow ? UInt(~UInt(0)) : v;
    return true;
}

// Uppercase digits, indexed by nibble value.
const char kHex[] = "0123456789ABCDEF";

template <class Keep>
std::string percentEscape(std::string_view text, Keep keep) {
    std::string out;
    out.reserve(text.size());
    // Works per byte, so a multi-byte UTF-8 character becomes one escape per byte; a space becomes
    // %20.
    for (unsigned char c : text) {
        if (keep(c)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool isAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    // prefix must be lowercase ASCII, because only the text side is folded. at must not exceed the
    // text size.
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Characters that end a link: white space, controls and those that may not stand in a URL.
bool endsLink(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '`' || c == '{' || c == '}' || c == '|' ||
           c == '\\' || c == '^';
}

}  // namespace

std::string lowercase(std::string_view text) {
    icu::UnicodeString s = toUnicode(text);
    // The root locale keeps results independent of the user's language. The byte length can change
    // with full case mapping.
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string uppercase(std::string_view text) {
    icu::UnicodeString s = toUnicode(text);
    s.toUpper(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string capitalized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    CodePoints it{text};
    // A word starts only after white space or a newline, so "hELLO wORLD" gives "Hello World".
    // "(abc" stays "(abc", because the bracket takes the word start.
    bool wordStart = true;
    while (!it.done()) {
        UChar32 c = it.next();
        if (isWhitespace(c) || isNewline(c)) {
            appendUTF8(out, std::uint32_t(c));
            wordStart = true;
            continue;
        }
        // Each code point is cased on its own. The flags stop toTitle from lowercasing or from
        // moving to a later letter.
        icu::UnicodeString s(c);
        if (wordStart) {
            s.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
        } else {
            s.toLower(icu::Locale::getRoot());
        }
        s.toUTF8String(out);
        wordStart = false;
    }
    return out;
}

std::string trimWhitespace(std::string_view text) { return trimWith(text, isWhitespace); }

std::string trimWhitespaceAndNewlines(std::string_view text) {
    return trimWith(text, [](UChar32 c) { return isWhitespace(c) || isNewline(c); });
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    // An empty separator yields the whole text as one piece. Otherwise matches are found left to
    // right without overlap: "a,,b" split on "," gives "a", "" and "b", and empty text gives one
    // empty piece.
    if (separator.empty()) return {std::string(text)};
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size()) {
        pieces.emplace_back(text.substr(start, at - start));
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::vector<std::string> splitByCharacters(std::string_view text, std::string_view characters) {
    std::vector<UChar32> set;
    // Any code point of characters separates. An empty set separates nothing and returns the text
    // as one piece.
    for (CodePoints it{characters}; !it.done();) set.push_back(it.next());
    return splitWith(text, [&](UChar32 c) { return std::find(set.begin(), set.end(), c) != set.end(); });
}

std::vector<std::string> splitByWhitespaceAndNewlines(std::string_view text) {
    return splitWith(text, [](UChar32 c) { return isWhitespace(c) || isNewline(c); });
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) out.append(separator);
        out += pieces[i];
    }
    return out;
}

std::string replaceAll(std::string_view text, std::string_view target, std::string_view replacement) {
    // An empty target returns a copy. The search resumes after each replaced match and never looks
    // into the replacement, so "aaa" with "aa" replaced by "b" gives "ba".
    if (target.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(target, start)) != std::string_view::npos; start = at + target.size()) {
        out.append(text.substr(start, at - start));
        out.append(replacement);
    }
    out.append(text.substr(start));
    return out;
}

// Unlike starts_with and ends_with, an empty prefix or suffix answers false.
bool hasPrefix(std::string_view text, std::string_view prefix) { return !prefix.empty() && text.starts_with(prefix); }
bool hasSuffix(std::string_view text, std::string_view suffix) { return !suffix.empty() && text.ends_with(suffix); }

bool contains(std::string_view text, std::string_view needle, CompareOptions options) {
    if (needle.empty()) return false;
    // The byte search is a shortcut for valid UTF-8 only. A miss still falls through to the
    // normalised search, so canonically equivalent spellings are found even with no options.
    if (options == CompareOptions::None && isValidUTF8(text) && isValidUTF8(needle) &&
        text.find(needle) != std::string_view::npos) {
        return true;
    }
    icu::UnicodeString n = folded(needle, options);
    // A needle that folds to nothing, such as only combining marks with diacritics ignored,
    // answers false.
    if (n.isEmpty()) return false;
    return folded(text, options).indexOf(n) >= 0;
}

bool containsInsensitive(std::string_view text, std::string_view needle) {
    return contains(text, needle, CompareOptions::CaseInsensitive | CompareOptions::DiacriticInsensitive);
}

int compare(std::string_view a, std::string_view b, CompareOptions options) {
    // Both sides are decomposed even with no options, so canonically equivalent strings compare
    // equal. ICU's result is clamped to -1, 0 or 1.
    int r = folded(a, options).compareCodePointOrder(folded(b, options));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return compare(a, b, CompareOptions::CaseInsensitive) == 0;
}

std::size_t graphemeCount(std::string_view text) {
    std::size_t n = 0;
    forEachGraphemeEnd(text, [&](std::size_t) {
        ++n;
        return true;
    });
    return n;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
    if (count == 0) return {};
    // end starts at the text size, so a count beyond the number of graphemes returns the whole
    // text.
    std::size_t n = 0, end = text.size();
    forEachGraphemeEnd(text, [&](std::size_t b) {
        if (++n == count) {
            end = b;
            return false;
        }
        return true;
    });
    return std::string(text.substr(0, end));
}

std::size_t utf16Length(std::string_view text) {
    std::size_t n = 0;
    // Code points above U+FFFF take a surrogate pair. Ill-formed bytes read as U+FFFD and count as
    // one unit.
    for (CodePoints it{text}; !it.done();) n += it.next() >= 0x10000 ? 2 : 1;
    return n;
}

std::size_t utf16IndexToByteOffset(std::string_view text, std::size_t index) {
    std::size_t units = 0;
    for (CodePoints it{text}; !it.done();) {
        // Returns the start of the first code point at or after index, so an index inside a
        // surrogate pair rounds up. For a, then a four-byte code point above U+FFFF, then b, index
        // 2 maps to byte 5, the b. An index past the end gives the text size.
        if (units >= index) return it.pos;
        units += it.next() >= 0x10000 ? 2 : 1;
    }
    return text.size();
}

std::size_t byteOffsetToUtf16Index(std::string_view text, std::size_t offset) {
    std::size_t units = 0;
    // Counts whole code points that start before offset, so an offset inside a multi-byte
    // character counts that character: for é (2 bytes), offset 1 gives 1.
    for (CodePoints it{text}; !it.done() && it.pos < offset;) units += it.next() >= 0x10000 ? 2 : 1;
    return units;
}

std::string utf16Substring(std::string_view text, std::size_t from, std::size_t length) {
    // The start rounds up to a whole code point, the end down, so a split pair loses its half.
    std::size_t begin = utf16IndexToByteOffset(text, from);
    // Clamps from + length so that a huge length cannot wrap around.
    std::size_t endIndex = length > std::string_view::npos - from ? std::string_view::npos : from + length;
    std::size_t end = text.size(), units = 0;
    for (CodePoints it{text}; !it.done();) {
        std::size_t start;
        units += it.next(&start) >= 0x10000 ? 2 : 1;
        // end is the start of the first code point whose units run past endIndex. With a, a
        // surrogate-pair code point, then b: from 0 with length 2 gives "a", because the pair
        // would end at unit 3; from 2 with length 2 starts at b and gives "b".
        if (units > endIndex) {
            end = start;
            break;
        }
    }
    if (end <= begin) return {};
    return std::string(text.substr(begin, end - begin));
}

bool scanHexInt(std::string_view text, std::uint32_t& value) { return scanHex(text, value); }
bool scanHexLongLong(std::string_view text, std::uint64_t& value) { return scanHex(text, value); }

std::string addPercentEscapes(std::string_view text) {
    // Keeps alphanumerics and URL punctuation, including % itself, so existing escapes pass
    // through unchanged. NUL and every other byte are escaped.
    static constexpr std::string_view kLegal = "-._~!*'();:@&=+$,/?#[]%";
    return percentEscape(
        text, [](unsigned char c) { return isAlnum(c) || (c && kLegal.find(char(c)) != std::string_view::npos); });
}

std::string percentEncodeComponent(std::string_view text) {
    // Only unreserved characters survive, so "a b/c" becomes "a%20b%2Fc".
    return percentEscape(text,
                         [](unsigned char c) { return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; });
}

std::optional<std::string> removePercentEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A % without two hex digits after it fails the whole input, as does a result that is not
        // valid UTF-8. + is not turned into a space.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    if (!isValidUTF8(out)) return std::nullopt;
    return out;
}

void appendUTF8(std::string& out, std::uint32_t cp) {
    // Values past U+10FFFF and surrogate code points are written as U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                // The apostrophe is written as a numeric reference.
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string unescapeHTML(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "},
    };
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        std::size_t semi = text.find(';', i + 1);
        // Entities are short; a far-away ";" belongs to something else.
        if (semi == std::string_view::npos || semi - i > 12) {
            out += text[i++];
            continue;
        }
        // Anything between & and the nearest ; that is neither a known name nor a valid numeric
        // reference is left in place: only the & is copied, and scanning goes on from the next
        // character.
        std::string_view name = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            bool ok = !digits.empty();
            for (char d : digits) {
                int v = hex ? hexDigit(d) : (d >= '0' && d <= '9' ? d - '0' : -1);
                // Accumulation stops once cp passes U+10FFFF, so long digit runs cannot overflow.
                // Such references, &#0; and surrogates stay literal, while "&#x41;" becomes A.
                if (v < 0 || cp > 0x10FFFF) {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + std::uint32_t(v);
            }
            if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                appendUTF8(out, std::uint32_t(cp));
                done = true;
            }
        } else {
            for (auto& [entity, replacement] : kNamed) {
                if (name == entity) {
                    out += replacement;
                    done = true;
                    break;
                }
            }
        }
        if (done) {
            // Scanning resumes after the ;, so "&amp;lt;" decodes only once, to "&lt;".
            i = semi + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool isValidUTF8(std::string_view bytes) {
    std::int32_t i = 0, n = std::int32_t(bytes.size());
    auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    while (i < n) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // Empty input is valid; the first ill-formed sequence answers false.
        if (c < 0) return false;
    }
    return true;
}

std::string repairUTF8(std::string_view bytes) {
    // Valid input is copied unchanged. Otherwise each ill-formed sequence that U8_NEXT reports
    // becomes one U+FFFD, and well-formed sequences are copied byte for byte.
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::int32_t i = 0, n = std::int32_t(bytes.size());
    auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    while (i < n) {
        std::int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(std::size_t(start), std::size_t(i - start)));
        }
    }
    return out;
}

std::vector<TextLink> detectLinks(std::string_view text) {
    std::vector<TextLink> links;
    std::size_t i = 0;
    while (i < text.size()) {
        bool atWordStart = i == 0 || !(isAlnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '.' ||
                                       text[i - 1] == '/' || text[i - 1] == '@');
        std::size_t prefix = 0;
        bool www = false;
        if (atWordStart) {
            if (startsWithNoCase(text, i, "https://")) {
                prefix = 8;
            } else if (startsWithNoCase(text, i, "http://")) {
                prefix = 7;
            } else if (startsWithNoCase(text, i, "www.")) {
                prefix = 4;
                www = true;
            }
        }
        if (!prefix) {
            ++i;
            continue;
        }
        // Only ASCII bytes end a link, so non-ASCII characters stay inside it.
        std::size_t end = i + prefix;
        while (end < text.size() && !endsLink(static_cast<unsigned char>(text[end]))) ++end;
        // Sentence punctuation after a link, and a closing bracket that the link did not open, stay outside.
        while (end > i + prefix) {
            char last = text[end - 1];
            std::string_view body = text.substr(i, end - i);
            if (std::string_view(".,;:!?'\"").find(last) != std::string_view::npos) {
                --end;
            } else if ((last == ')' &&
                        std::count(body.begin(), body.end(), ')') > std::count(body.begin(), body.end(), '(')) ||
                       (last == ']' &&
                        std::count(body.begin(), body.end(), ']') > std::count(body.begin(), body.end(), '['))) {
                --end;
            } else {
                break;
            }
        }
        std::size_t hostStart = i + prefix;
        if (end == hostStart || !isAlnum(static_cast<unsigned char>(text[hostStart])) ||
            (www && text.substr(hostStart, end - hostStart).find('.') == std::string_view::npos)) {
            i = end > i + prefix ? end : i + prefix;
            continue;
        }
        TextLink link;
        link.byteOffset = i;
        link.byteLength = end - i;
        // location and length are UTF-16 units, converted from the byte range.
        link.location = byteOffsetToUtf16Index(text, i);
        link.length = byteOffsetToUtf16Index(text, end) - link.location;
        std::string_view raw = text.substr(i, end - i);
        link.url = www ? "http://" + std::string(raw) : std::string(raw);
        links.push_back(std::move(link));
        i = end;
    }
    return links;
}

}  // namespace ns
