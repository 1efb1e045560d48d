/*
 * Compiles patterns with ICU and runs them directly over UTF-8 text, so every reported offset is a
 * byte offset into the caller's text. compile stores the source, the compiled pattern and the
 * capture-group count in one Impl that copies of a Regex share. Each query goes through
 * withMatcher, which opens a UText over the text and a fresh matcher. currentMatch turns ICU's
 * group ranges into RegexMatch values, and replaceAll is built on allMatches plus the template
 * expansion in expand.
 */
#include "foundation/Regex.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <functional>

namespace ns {

// Held as shared_ptr<const Impl>, so copied Regex values share one compiled pattern and never
// mutate it; groups counts capture groups, not group 0.
struct Regex::Impl {
    std::string pattern;
    std::unique_ptr<icu::RegexPattern> compiled;
    std::size_t groups = 0;
};

namespace {

// Runs `body(matcher)` over UTF-8 text with native (byte) offsets.
bool withMatcher(const icu::RegexPattern& pattern, std::string_view text,
                 const std::function<void(icu::RegexMatcher&)>& body) {
    // A new matcher is made on every call, so concurrent queries on one Regex share no matcher
    // state. If the UText or matcher cannot be created, body is not called and callers keep their
    // defaults: false, nullopt or an empty list.
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status);
    if (U_FAILURE(status)) return false;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    if (U_FAILURE(status) || !matcher) {
        utext_close(ut);
        return false;
    }
    matcher->reset(ut);
    body(*matcher);
    // The matcher reads through ut, so it is destroyed before the UText is closed.
    matcher.reset();
    utext_close(ut);
    return true;
}

// Fills groups 0 through groups. ICU reports -1 offsets for a group that took no part, and that
// group becomes nullopt, as does any range falling outside text.
RegexMatch currentMatch(icu::RegexMatcher& m, std::string_view text, std::size_t groups) {
    RegexMatch match;
    for (std::size_t g = 0; g <= groups; ++g) {
        UErrorCode status = U_ZERO_ERROR;
        std::int64_t start = m.start64(std::int32_t(g), status);
        std::int64_t end = m.end64(std::int32_t(g), status);
        if (U_FAILURE(status) || start < 0 || end < start || std::size_t(end) > text.size()) {
            match.groups.emplace_back(std::nullopt);
            continue;
        }
        RegexMatch::Group group{std::size_t(start), std::size_t(end - start),
                                std::string(text.substr(std::size_t(start), std::size_t(end - start)))};
        match.groups.emplace_back(std::move(group));
    }
    return match;
}

// With 12 entries in groups (0 to 11), "$11" names group 11, while "$15" names group 1 followed by
// a literal 5. A trailing lone backslash, or a $ not followed by a digit, is copied as is. A group
// that does not exist or took no part expands to nothing.
std::string expand(std::string_view tmpl, const RegexMatch& match) {
    std::string out;
    std::size_t groups = match.groups.size();
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        char c = tmpl[i];
        if (c == '\\' && i + 1 < tmpl.size()) {
            out += tmpl[++i];
        } else if (c == '$' && i + 1 < tmpl.size() && tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9') {
            std::size_t n = std::size_t(tmpl[++i] - '0');
            // Take more digits only while they still name an existing group.
            while (i + 1 < tmpl.size() && tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9' &&
                   n * 10 + std::size_t(tmpl[i + 1] - '0') < groups) {
                n = n * 10 + std::size_t(tmpl[++i] - '0');
            }
            if (n < groups && match.groups[n]) out += match.groups[n]->text;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> RegexMatch::group(std::size_t i) const {
    if (i >= groups.size() || !groups[i]) return std::nullopt;
    return groups[i]->text;
}

// On failure, error receives ICU's error name and the parse offset, for example "... at offset 3".
// The UTF-8 pattern is converted to UTF-16 for compiling.
std::optional<Regex> Regex::compile(std::string_view pattern, Options options, std::string* error) {
    std::uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.multiline) flags |= UREGEX_MULTILINE;
    if (options.dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::string(pattern);
    impl->compiled.reset(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), std::int32_t(pattern.size()))), flags, parseError,
        status));
    if (U_FAILURE(status) || !impl->compiled) {
        if (error) *error = std::string(u_errorName(status)) + " at offset " + std::to_string(parseError.offset);
        return std::nullopt;
    }
    // A throwaway matcher supplies the group count that later bounds both currentMatch and expand.
    std::unique_ptr<icu::RegexMatcher> probe(impl->compiled->matcher(status));
    if (U_FAILURE(status) || !probe) {
        if (error) *error = u_errorName(status);
        return std::nullopt;
    }
    impl->groups = std::size_t(probe->groupCount());
    return Regex(std::move(impl));
}

bool Regex::matches(std::string_view text) const {
    bool result = false;
    withMatcher(*impl_->compiled, text, [&](icu::RegexMatcher& m) {
        UErrorCode status = U_ZERO_ERROR;
        result = m.matches(status) && U_SUCCESS(status);
    });
    return result;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    std::optional<RegexMatch> result;
    withMatcher(*impl_->compiled, text, [&](icu::RegexMatcher& m) {
        UErrorCode status = U_ZERO_ERROR;
        if (m.find(status) && U_SUCCESS(status)) result = currentMatch(m, text, impl_->groups);
    });
    return result;
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
    std::vector<RegexMatch> result;
    // Each find resumes after the previous match, so the list is left to right and without
    // overlaps.
    withMatcher(*impl_->compiled, text, [&](icu::RegexMatcher& m) {
        UErrorCode status = U_ZERO_ERROR;
        while (m.find(status) && U_SUCCESS(status)) result.push_back(currentMatch(m, text, impl_->groups));
    });
    return result;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
    std::string out;
    std::size_t last = 0;
    // Relies on allMatches giving ordered, non-overlapping byte ranges: the text before each match
    // is copied verbatim, the match is replaced, and the rest after the last match is appended at
    // the end.
    for (const RegexMatch& match : allMatches(text)) {
        out.append(text.substr(last, match.offset() - last));
        out += expand(replacementTemplate, match);
        last = match.offset() + match.length();
    }
    out.append(text.substr(last));
    return out;
}

std::size_t Regex::groupCount() const { return impl_->groups; }
const std::string& Regex::pattern() const { return impl_->pattern; }

}  // namespace ns
