#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

// Free functions shared by the whole client library.

// True for nil, the null marker, an empty string or byte buffer, and an empty array or dictionary.
bool VPIsEmpty(const ns::Value& value);
inline bool VPIsEmpty(const std::optional<std::string>& value) { return !value || value->empty(); }

// "002" / "002_2" on a tablet below / from scale 2; "003_1" / "003_2" on anything else.
std::string VPDeviceCodeWithScale();
// "002" on a tablet, "003" otherwise.
std::string VPDeviceCode();

// Replaces every occurrence of each key by its value, keys in the dictionary's order.
std::string VPReplacePlaceholders(std::string_view urlTemplate, const ns::Dictionary& placeholders);

// MD5 of the UTF-8 text up to its first zero byte, as 32 upper-case hexadecimal digits; "" for none.
std::string VPMD5Hash(const std::optional<std::string>& text);

// The fixed entity and tag replacements applied to texts of XML replies; "" for none.
std::string VPUnescapeHTML(const std::optional<std::string>& text);

// The ads-service client key for a device code (the tablet key for codes starting with "002").
std::string VPAdsKeyForDevice(const std::optional<std::string>& deviceCode);
std::string VPAdvertisingIdentifier();
bool VPIsAdTrackingLimited();

// What the helpers read of the device. The platform's device and screen stand-ins are not part of
// the library's dependencies yet, so the answers live here; tests set them.
struct VPDeviceInfo {
    bool isTablet = false;
    double screenScale = 2.0;
    std::string systemVersion = "17.0";
    bool hasAdvertisingManager = true;
    bool advertisingTrackingEnabled = true;
    std::string advertisingIdentifier;
};
VPDeviceInfo VPCurrentDeviceInfo();
void VPSetDeviceInfo(const VPDeviceInfo& info);
