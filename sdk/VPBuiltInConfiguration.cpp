/*
 * Keeps, for the whole process, the back-end bases and the configuration text built for them,
 * behind one mutex in a lazily created State that readers copy from under the lock. setBaseURL
 * decodes the carried template, substitutes the placeholders for the new bases, re-encodes the
 * result and stores all three values together. A testing override, while set, wins over both the
 * regenerated and the generated text, and resetForTesting returns everything to the values the
 * build filled in.
 */
#include "sdk/VPBuiltInConfiguration.h"

#include <mutex>
#include <optional>

#include "sdk/VPConfiguration.h"

extern const char kVPBuiltInConfigurationHex[];
extern const char kVPBuiltInConfigurationTemplateHex[];
extern const char kVPBuiltInConfigurationBase[];
extern const char kVPBuiltInConfigurationSecureBase[];

namespace {

struct State {
    std::mutex mutex;
    std::string base = kVPBuiltInConfigurationBase;
    std::string secureBase = kVPBuiltInConfigurationSecureBase;
    std::optional<std::string> hex;  // none: the generated text
    // When set, hexString returns it whatever the bases are; an empty string passed to
    // overrideHexStringForTesting, or resetForTesting, clears it.
    std::optional<std::string> overrideHex;
};

State& state() {
    static State s;
    return s;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Scanning resumes just past the inserted text, so a replacement that itself contains `from`
    // is not rescanned and cannot loop.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

std::string withoutScheme(const std::string& url) {
    std::size_t p = url.find("://");
    return p == std::string::npos ? url : url.substr(p + 3);
}

}  // namespace

std::string VPBuiltInConfiguration::defaultBaseURL() { return kVPBuiltInConfigurationBase; }
std::string VPBuiltInConfiguration::defaultSecureBaseURL() { return kVPBuiltInConfigurationSecureBase; }

std::string VPBuiltInConfiguration::baseURL() {
    std::lock_guard lock(state().mutex);
    return state().base;
}

std::string VPBuiltInConfiguration::secureBaseURL() {
    std::lock_guard lock(state().mutex);
    return state().secureBase;
}

std::string VPBuiltInConfiguration::hexString() {
    std::lock_guard lock(state().mutex);
    if (state().overrideHex) return *state().overrideHex;
    return state().hex ? *state().hex : std::string(kVPBuiltInConfigurationHex);
}

void VPBuiltInConfiguration::setBaseURL(const std::string& base, const std::string& secureBase) {
    std::string secure = secureBase.empty() ? base : secureBase;
    // The text is built outside the lock and only the final store takes it, so a reader sees
    // either the old bases with the old text or the new bases with the new text.
    std::string text = VPConfiguration::dataFromHexString(kVPBuiltInConfigurationTemplateHex).toString();
    replaceAll(text, "@SECURE_BASE@", secure);
    replaceAll(text, "@BASE@", base);
    replaceAll(text, "@SECURE_HOST@", withoutScheme(secure));
    replaceAll(text, "@HOST@", withoutScheme(base));
    std::string hex = VPConfiguration::hexStringFromData(ns::Data::fromString(text));
    std::lock_guard lock(state().mutex);
    state().base = base;
    state().secureBase = secure;
    state().hex = std::move(hex);
}

void VPBuiltInConfiguration::overrideHexStringForTesting(const std::string& hex) {
    std::lock_guard lock(state().mutex);
    if (hex.empty())
        state().overrideHex.reset();
    else
        state().overrideHex = hex;
}

void VPBuiltInConfiguration::resetForTesting() {
    std::lock_guard lock(state().mutex);
    state().base = kVPBuiltInConfigurationBase;
    state().secureBase = kVPBuiltInConfigurationSecureBase;
    state().hex.reset();
    state().overrideHex.reset();
}
