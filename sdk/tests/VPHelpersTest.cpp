/*
 * Unit checks for the free helpers: emptiness of dynamic values, device codes derived from the
 * device info set by VPSetDeviceInfo, MD5 digests, placeholder substitution, HTML unescaping, the
 * ad key and the tracking flags. Tests that change the global device info reset it to a
 * default-constructed one at the end, so later tests do not inherit it.
 */
#include <gtest/gtest.h>

#include "sdk/VPHelpers.h"

TEST(VPHelpers, IsEmpty) {
    struct Case {
        const char* name;
        ns::Value value;
        bool empty;
    };
    // Only nil, null and zero-length strings, data, arrays or dictionaries count as empty. The
    // text "0", a space and the number 0 do not.
    std::vector<Case> cases = {
        {"nil", ns::Value(), true},
        {"null", ns::Value::null(), true},
        {"empty string", ns::Value(""), true},
        {"empty data", ns::Value(ns::Data()), true},
        {"empty array", ns::Value(ns::Array()), true},
        {"empty dictionary", ns::Value(ns::Dictionary()), true},
        {"string 0", ns::Value("0"), false},
        {"space", ns::Value(" "), false},
        {"number", ns::Value(0), false},
        {"array", ns::Value(ns::Array{ns::Value(1)}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VPIsEmpty(c.value), c.empty);
    }
}

TEST(VPHelpers, DeviceCodes) {
    struct Case {
        bool tablet;
        double scale;
        const char* withScale;
        const char* plain;
    };
    // Tablets map to 002 and other devices to 003. A tablet gets the _2 suffix only at a scale
    // above 1, while a phone gets _1 at scale 1 and _2 at scale 3.
    std::vector<Case> cases = {{true, 1.0, "002", "002"},
                               {true, 2.0, "002_2", "002"},
                               {false, 1.0, "003_1", "003"},
                               {false, 3.0, "003_2", "003"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withScale);
        VPDeviceInfo info;
        info.isTablet = c.tablet;
        info.screenScale = c.scale;
        VPSetDeviceInfo(info);
        EXPECT_EQ(VPDeviceCodeWithScale(), c.withScale);
        EXPECT_EQ(VPDeviceCode(), c.plain);
    }
    VPSetDeviceInfo({});
}

TEST(VPHelpers, MD5Hash) {
    // Digests are upper-case hex. An absent string gives empty text, not the digest of empty
    // input, and case differences in the input change the digest.
    EXPECT_EQ(VPMD5Hash(std::string()), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(VPMD5Hash(std::nullopt), "");
    EXPECT_EQ(VPMD5Hash(std::string("abc")), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_NE(VPMD5Hash(std::string("http://a/B")), VPMD5Hash(std::string("http://a/b")));
    // Hashing stops at the first NUL byte, so the seven-byte string hashes like abc.
    EXPECT_EQ(VPMD5Hash(std::string("abc\0def", 7)), VPMD5Hash(std::string("abc")));
}

TEST(VPHelpers, ReplacePlaceholders) {
    // Every occurrence of a listed key is replaced, and a placeholder with no entry stays as
    // written.
    EXPECT_EQ(VPReplacePlaceholders("/a/%BRAND%/%DEVICE%/%BRAND%/%SHOW%",
                                    ns::Dictionary{{"%BRAND%", "-1"}, {"%DEVICE%", "003"}}),
              "/a/-1/003/-1/%SHOW%");
    // An empty dictionary leaves the text unchanged.
    EXPECT_EQ(VPReplacePlaceholders("/a/%BRAND%", ns::Dictionary()), "/a/%BRAND%");
}

TEST(VPHelpers, UnescapeHTML) {
    struct Case {
        std::optional<std::string> in;
        std::string out;
    };
    // The expected outputs show HTML tags stripped, &nbsp; turned into a space, typographic quotes
    // and apostrophes made plain, numeric entities decoded, &copy; left as is, and an absent input
    // giving empty text.
    std::vector<Case> cases = {
        {"Tom &amp; Jerry&nbsp;&lt;b&gt;Live&lt;/b&gt;", "Tom & Jerry Live"},
        {"&quot;Hi&quot; it&#039;s &ldquo;x&rdquo; &rsquo;", "\"Hi\" it's \"x\" '"},
        {"&amp;lt;p&amp;gt;", "&lt;p&gt;"},
        {"&amp;quot;", "&quot;"},
        {"&amp;lt;b&amp;gt;bold", "bold"},
        {"Brand&#8482; &lt;em&gt;x&lt;/em&gt; &copy;", "Brand\u2122 x &copy;"},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.value_or("(none)"));
        EXPECT_EQ(VPUnescapeHTML(c.in), c.out);
    }
}

TEST(VPHelpers, AdsKeysAndTracking) {
    // Scaled and plain codes of one device family share a key. An absent code falls back to the
    // key for 003_1, and every key checked is 32 characters long.
    EXPECT_EQ(VPAdsKeyForDevice(std::string("002_2")), VPAdsKeyForDevice(std::string("002")));
    EXPECT_NE(VPAdsKeyForDevice(std::string("002_2")), VPAdsKeyForDevice(std::string("003_1")));
    EXPECT_EQ(VPAdsKeyForDevice(std::nullopt), VPAdsKeyForDevice(std::string("003_1")));
    EXPECT_EQ(VPAdsKeyForDevice(std::string("002")).size(), 32u);

    struct Case {
        const char* name;
        std::string version;
        bool manager;
        bool enabled;
        bool limited;
    };
    // Tracking counts as limited on the old system version, without an advertising manager, or
    // when tracking is off. Only an unlimited device reports its identifier; otherwise empty text
    // is returned.
    std::vector<Case> cases = {{"old system", "5.1.1", true, true, true},
                               {"no manager", "17.0", false, true, true},
                               {"tracking off", "17.0", true, false, true},
                               {"tracking on", "17.0", true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VPDeviceInfo info;
        info.systemVersion = c.version;
        info.hasAdvertisingManager = c.manager;
        info.advertisingTrackingEnabled = c.enabled;
        info.advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
        VPSetDeviceInfo(info);
        EXPECT_EQ(VPIsAdTrackingLimited(), c.limited);
        EXPECT_EQ(VPAdvertisingIdentifier(), c.limited ? "" : info.advertisingIdentifier);
    }
    VPSetDeviceInfo({});
}
