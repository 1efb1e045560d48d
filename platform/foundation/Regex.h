#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

// One match of a regular expression. Offsets are byte offsets into the searched UTF-8 text.
struct RegexMatch {
    struct Group {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::string text;
    };
    // Group 0 is the whole match; a group that took no part in the match is nullopt.
    std::vector<std::optional<Group>> groups;

    const std::string& text() const { return groups[0]->text; }
    std::size_t offset() const { return groups[0]->offset; }
    std::size_t length() const { return groups[0]->length; }
    // The text of group `i`, or nullopt when it did not take part or does not exist.
    std::optional<std::string> group(std::size_t i) const;
};

// A compiled regular expression (ICU syntax). Immutable and safe to share between threads.
class Regex {
  public:
    struct Options {
        bool caseInsensitive = false;
        bool multiline = false;  // ^ and $ match at line ends
        bool dotMatchesLineSeparators = false;
    };

    // nullopt for an invalid pattern; `error` then receives a short reason.
    static std::optional<Regex> compile(std::string_view pattern, Options options, std::string* error = nullptr);
    static std::optional<Regex> compile(std::string_view pattern) { return compile(pattern, Options{}); }

    // Whether the whole text matches (anchored at both ends).
    bool matches(std::string_view text) const;
    // Whether the pattern occurs anywhere in the text.
    bool search(std::string_view text) const { return firstMatch(text).has_value(); }
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    std::vector<RegexMatch> allMatches(std::string_view text) const;
    // Every match replaced by the template, in which $0..$9 (as many digits as name an existing
    // group) stand for groups and a backslash takes the next character literally.
    std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;
    std::size_t groupCount() const;
    const std::string& pattern() const;

  private:
    struct Impl;
    explicit Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

}  // namespace ns
