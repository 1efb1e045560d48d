/*
 * Small helpers shared by the client library: a device record kept behind a mutex, text utilities,
 * an MD5 digest and a choice between two ads keys. Tests or the host replace the device record
 * with VPSetDeviceInfo. The device-code and advertising functions read it only through
 * VPCurrentDeviceInfo, which copies it under the lock, so each call works on one consistent
 * snapshot even while another thread replaces the record.
 */
#include "sdk/VPHelpers.h"

#include <openssl/evp.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/TextNumbers.h"

namespace {

// Never destroyed: requests on worker threads may read them while the process exits.
std::mutex& gDeviceMutex = *new std::mutex;
VPDeviceInfo& gDevice = *new VPDeviceInfo;

// The result is built in a second string, so text inserted from `to` is never searched again. An
// empty `from` returns at once, because find would match at the same position forever. Example:
// "a{x}b{x}" with "{x}" → "1" gives "a1b1".
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::size_t pos = text.find(from);
    if (pos == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    std::size_t last = 0;
    while (pos != std::string::npos) {
        out.append(text, last, pos - last);
        out.append(to);
        last = pos + from.size();
        pos = text.find(from, last);
    }
    out.append(text, last, std::string::npos);
    text.swap(out);
}

// Compares dotted versions as numbers, part by part; missing parts count as 0.
int compareVersions(std::string_view a, std::string_view b) {
    auto parts = [](std::string_view v) {
        std::vector<long long> out;
        std::size_t start = 0;
        // `<=` lets an empty tail become a part of its own. "6." parses "6" and then the empty
        // text after the dot, and "" yields a single part.
        while (start <= v.size()) {
            std::size_t dot = v.find('.', start);
            out.push_back(ns::longLongValue(v.substr(start, dot == v.npos ? v.npos : dot - start)));
            if (dot == v.npos) break;
            start = dot + 1;
        }
        return out;
    };
    auto pa = parts(a), pb = parts(b);
    // The shorter list is padded with 0. Example: "10.3" against "6.0" compares 10 with 6 and
    // returns 1, and "6" against "6.0" returns 0.
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        long long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

constexpr const char* kTabletAdsKey = "5f1c9a07e2b84d36a9c0e4f7b21d8a63";
constexpr const char* kPhoneAdsKey = "qv7m2k9x4r8t1w6z3n5p0s2d8f4h6j1b";

}  // namespace

bool VPIsEmpty(const ns::Value& value) {
    if (value.isNothing()) return true;
    if (auto s = value.stringPtr()) return s->empty();
    if (auto d = value.dataPtr()) return d->empty();
    if (value.isArray() || value.isDictionary()) return value.count() == 0;
    return false;
}

// Returns a copy, so callers can read several fields without holding the lock and without seeing
// half of a concurrent VPSetDeviceInfo.
VPDeviceInfo VPCurrentDeviceInfo() {
    std::lock_guard lock(gDeviceMutex);
    return gDevice;
}

void VPSetDeviceInfo(const VPDeviceInfo& info) {
    std::lock_guard lock(gDeviceMutex);
    gDevice = info;
}

std::string VPDeviceCodeWithScale() {
    VPDeviceInfo device = VPCurrentDeviceInfo();
    // A scale of exactly 2.0 already counts as retina, so a phone at scale 3 also gets "003_2".
    bool retina = device.screenScale >= 2.0;
    if (device.isTablet) return retina ? "002_2" : "002";
    return retina ? "003_2" : "003_1";
}

std::string VPDeviceCode() { return VPCurrentDeviceInfo().isTablet ? "002" : "003"; }

std::string VPReplacePlaceholders(std::string_view urlTemplate, const ns::Dictionary& placeholders) {
    std::string text(urlTemplate);
    // Keys are applied one after another to the text as it grows. A value that itself contains a
    // later key is therefore replaced again.
    for (const auto& [key, value] : placeholders) replaceAll(text, key, value.stringValue());
    return text;
}

std::string VPMD5Hash(const std::optional<std::string>& text) {
    if (!text) return "";
    // The platform digests the C string, so the text ends at its first zero byte.
    std::size_t length = std::strlen(text->c_str());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(text->data(), length, digest, &digestLength, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(digestLength * 2, '0');
    for (unsigned i = 0; i < digestLength; ++i) {
        // High nibble first, with upper-case digits: byte 0x3A becomes "3A".
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    return out;
}

std::string VPUnescapeHTML(const std::optional<std::string>& text) {
    if (!text) return "";
    static const std::pair<std::string_view, std::string_view> kReplacements[] = {
        {"&quot;", "\""},   {"&lt;p&gt;", ""},  {"&lt;/p&gt;", ""},  {"&#039;", "'"},
        {"&amp;", "&"},     {"&lt;i&gt;", ""},  {"&lt;b&gt;", ""},   {"&lt;/i&gt;", ""},
        {"&lt;/b&gt;", ""}, {"&nbsp;", " "},    {"&rsquo;", "'"},    {"&ldquo;", "\""},
        {"&rdquo;", "\""},  {"&lt;em&gt;", ""}, {"&lt;/em&gt;", ""}, {"&#8482;", "\u2122"},
    };
    std::string out = *text;
    // Rules run in table order on the changing string. Example: "&amp;quot;" passes the &quot;
    // rule untouched, becomes "&quot;" under &amp;, and stays that way.
    for (const auto& [from, to] : kReplacements) replaceAll(out, from, to);
    return out;
}

std::string VPAdsKeyForDevice(const std::optional<std::string>& deviceCode) {
    // rfind at position 0 tests for the prefix, so "002" and "002_2" both pick the tablet key. An
    // absent code or any other prefix picks the phone key.
    if (deviceCode && deviceCode->rfind("002", 0) == 0) return kTabletAdsKey;
    return kPhoneAdsKey;
}

bool VPIsAdTrackingLimited() {
    VPDeviceInfo device = VPCurrentDeviceInfo();
    // Below system version 6.0, or without an advertising manager, tracking counts as limited
    // whatever the user setting says.
    if (compareVersions(device.systemVersion, "6.0") < 0) return true;
    if (!device.hasAdvertisingManager) return true;
    return !device.advertisingTrackingEnabled;
}

std::string VPAdvertisingIdentifier() {
    // An empty string, not an absent value, is what signals that no identifier may be used.
    if (VPIsAdTrackingLimited()) return "";
    return VPCurrentDeviceInfo().advertisingIdentifier;
}
