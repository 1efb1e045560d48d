/*
 * Drives VPConfiguration through its two ways of building a configuration: from the built-in
 * bundle, and from the remote config service answered by the test server. It also checks the
 * settings that VPApplyConfiguration derives from the result. Built-in cases pin partner and
 * network name mapping, the defaults, and the reasons raised for bad input or a broken built-in
 * plist, which is swapped in through a hex override. Remote cases check which URL template each
 * environment requests, how the reply is merged, and that a failing or silent service ends the
 * build with an error after the service timeout. The last test checks that VPSettings readers
 * never see a half-applied update.
 */
#include <gtest/gtest.h>

#include <future>

#include "sdk/VPConfiguration.h"
#include "sdk/tests/SdkTestSupport.h"

namespace {

// Runs fn and returns the reason of the VPConfigInitializationException it throws; any other
// exception escapes to gtest and fails the test. When fn returns normally, the sentinel text comes
// back instead, so a comparison with an expected reason fails with a readable message.
std::string raised(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const VPConfigInitializationException& e) {
        // The exception's reported name is pinned on every raise, not only its reason.
        EXPECT_EQ(e.name(), "VPConfigInitializationException");
        return e.reason();
    }
    return "(nothing raised)";
}

using VPConfigurationTest = SdkTest;

}  // namespace

TEST(VPConfigurationHex, DecodingRules) {
    struct Case {
        const char* hex;
        std::vector<std::uint8_t> bytes;
    };
    // A lone trailing digit is dropped ("a" gives nothing, "abc" gives only 0xab), and both letter
    // cases decode. Each pair is read only as far as its hex digits go, so "7z" yields 7 rather
    // than 0x70 and "zz" yields 0.
    std::vector<Case> cases = {{"", {}},    {"a", {}},   {"0aff", {0x0a, 0xff}}, {"abc", {0xab}},
                               {"zz", {0}}, {"7z", {7}}, {"FF", {0xff}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(VPConfiguration::dataFromHexString(c.hex).bytes, c.bytes);
    }
    // Encoding writes two lowercase digits per byte.
    EXPECT_EQ(VPConfiguration::hexStringFromData(ns::Data(std::vector<std::uint8_t>{0x0a, 0xff})), "0aff");
}

TEST_F(VPConfigurationTest, BuiltInStage) {
    struct Case {
        std::optional<std::string> partner, network;
        const char* error;  // nullptr: builds
        const char* partnerName;
        const char* networkName;
    };
    // The expected names show that lookup may rename a partner (comcast_qa becomes comcast with
    // network qiv) and may rewrite a network id (att with QIV gives 001). Lookup is case-sensitive
    // (Comcast fails), and an absent partner raises a different reason from an empty one.
    std::vector<Case> cases = {
        {"002_2", "001", nullptr, "002_2", "001"},
        {"comcast_qa", "001", nullptr, "comcast", "qiv"},
        {"att", "QIV", nullptr, "att", "001"},
        {"Comcast", "001", "Partner name was not found", "", ""},
        {"", "001", "Partner name was not found", "", ""},
        {std::nullopt, "001", "Partner name cannot be nil or empty", "", ""},
        {"dish", "nbc", "unrecognized networkId was supplied", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.partner.value_or("(none)"));
        if (c.error) {
            EXPECT_EQ(raised([&] { VPConfiguration::initBundleWithPartnerName(c.partner, c.network, 1, 2); }), c.error);
            continue;
        }
        auto config = VPConfiguration::initBundleWithPartnerName(c.partner, c.network, 1, 2);
        EXPECT_EQ(config->partnerName, c.partnerName);
        EXPECT_EQ(config->networkName, c.networkName);
    }
    // A second build checks the built-in defaults for 002_2: no partner key, pub id or brands, the
    // QA environment, SERVER ads, the built-in timeouts, and nineteen webservices.
    auto device = VPConfiguration::initBundleWithPartnerName("002_2", "001", 0, 1);
    EXPECT_EQ(device->partnerPubId(), "");
    EXPECT_EQ(device->partnerKey(), "");
    EXPECT_FALSE(device->brands);
    EXPECT_EQ(device->environment, "QA");
    EXPECT_EQ(device->admode, "SERVER");
    EXPECT_EQ(device->serviceTimeout, 10);
    EXPECT_EQ(device->authZTimeout, 10);
    EXPECT_EQ(device->lbsRequestTimeout, 30);
    EXPECT_EQ(device->liveStreamReauthTimeout, 21600);
    EXPECT_EQ(device->applicationVersion(), "1.0.0.0");
    EXPECT_EQ(device->webservices.count(), 19u);
    // Built-in webservice URLs resolve against the test server here, so the layout URL is compared
    // with server().url.
    EXPECT_EQ(device->webserviceBundleForName("layout")["url"],
              ns::Value(server().url("/api/ws/presentation/v1/layout")));

    auto verizon = VPConfiguration::initBundleWithPartnerName("verizon", "001", 1, 2);
    EXPECT_EQ(verizon->partnerKey().size(), 24u);  // stored with a trailing space
    EXPECT_EQ(verizon->partnerPubId(), "5");
}

TEST_F(VPConfigurationTest, BrokenBuiltInConfigurations) {
    struct Case {
        std::string plist;
        const char* error;
    };
    // Wraps a dict body in a minimal plist document, so each case differs only in the keys
    // present.
    auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
    };
    // Each case leaves out a different required piece, and the expected reason names the check
    // that rejects it. The pieces are unparseable text, a missing config entry, a partner without
    // partnerCode, one without apiKey, and a complete partner with no brands.
    std::vector<Case> cases = {
        {"not a plist", "root dictionary could not be initialized"},
        {plist("<key>brands</key><dict/>"), "No such key 'config' in NSBundle dictionary"},
        {plist("<key>partners</key><dict><key>cox</key><dict><key>apiKey</key><string>k</string></dict></dict>"),
         "partnerPubID constant needs to be present"},
        {plist("<key>partners</key><dict><key>cox</key><dict><key>partnerCode</key><string>8</string></dict></dict>"),
         "partner api key not present"},
        {plist("<key>partners</key><dict><key>cox</key><dict><key>partnerCode</key><string>8</string>"
               "<key>apiKey</key><string>k</string></dict></dict>"),
         "brands to map against are not present"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // The built-in data is read as hex, so the plist is encoded with the helper tested above
        // before it replaces the built-in data.
        VPBuiltInConfiguration::overrideHexStringForTesting(
            VPConfiguration::hexStringFromData(ns::Data::fromString(c.plist)));
        EXPECT_EQ(raised([] { VPConfiguration::initBundleWithPartnerName("cox", "001", 1, 2); }), c.error);
    }
    VPBuiltInConfiguration::overrideHexStringForTesting("");
}

TEST_F(VPConfigurationTest, DeviceCodeBuildMergesTheRemoteConfiguration) {
    struct Case {
        int environment;
        const char* path;
        const char* name;
    };
    // Environment 1 requests the secure /s/ path and environment 0 the plain one; the reply's
    // environment_name shows which template answered.
    std::vector<Case> cases = {{1, "/vp2/ws/s/config/2.0/001/003_2/", "PROD"},
                               {0, "/vp2/ws/config/2.0/001/003_2/", "QA"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache and journal are emptied per case, so the previous case's stored config cannot
        // answer this build, and exactly one request is expected.
        VPLocalCache::getLocalCache()->flush();
        server().clearJournal();
        auto config = VPConfiguration::initURLwithPartnerName("003_2", "001", "2.0", c.environment, 2);
        EXPECT_EQ(server().requests(c.path).size(), 1u);
        // The remote reply's values reach both the features and the analytics bundle, and this
        // reply sets serverDate, unlike the partner build below.
        EXPECT_EQ(config->featureForName("environment_name"), ns::Value(c.name));
        EXPECT_EQ(config->analyticsBundleForName("environment_name"), ns::Value(c.name));
        EXPECT_TRUE(config->serverDate);
        EXPECT_TRUE(config->webserviceBundleForName("entitlement-manifest")["url"].isString());
        EXPECT_TRUE(config->webserviceBundleForName("showlist")["url"].isString());
        EXPECT_EQ(config->applicationVersion(), "1.0.0.0");
        // Building also updates the global settings: environment 0 takes the config webservice's
        // QAurl, and any other value takes its url.
        EXPECT_EQ(VPSettings::current().configServiceURL,
                  config->webserviceBundleForName("config")[c.environment == 0 ? "QAurl" : "url"].stringValue());
    }
}

TEST_F(VPConfigurationTest, SecureTemplateWinsOverNonSecure) {
    // Overrides the secure config route for any version, brand and device with a reply that offers
    // both templates for one webservice.
    server().route("GET", "/vp2/ws/s/config/:v/:b/:d/", [](const devserver::Request&) {
        return devserver::Response::xml(
            "<config><features><group name=\"g\"><param value=\"1\">p</param></group></features><webservices>"
            "<webservice name=\"geolocation\"><secure><url>https://secure.example/geo</url></secure>"
            "<nonsecure><url>http://plain.example/geo</url></nonsecure></webservice></webservices></config>");
    });
    auto config = VPConfiguration::initURLwithPartnerName("003_2", "001", "2.0", 1, 2);
    EXPECT_EQ(config->webserviceBundleForName("geolocation")["url"], ns::Value("https://secure.example/geo"));
    // Feature keys join the group and param names with an underscore: group g with param p gives
    // g_p, valued from the param's value attribute.
    EXPECT_EQ(config->featureForName("g_p"), ns::Value("1"));
    EXPECT_FALSE(config->applicationLatestVersion());  // the reply had no "application"
}

TEST_F(VPConfigurationTest, PartnerBuildUsesTheEnvironmentsTemplate) {
    struct Case {
        int environment;
        const char* pattern;
    };
    for (const auto& c :
         std::vector<Case>{{1, "/vp2/orvel/v4/config/qiv/003_3/"}, {0, "/qa/vp2/orvel/v4/config/qiv/003_3/"}}) {
        SCOPED_TRACE(c.pattern);
        server().clearJournal();
        auto config = VPConfiguration::initURLwithPartnerName("comcast_qa", "001", "2.0", c.environment, 2);
        auto journal = server().requests(c.pattern);
        ASSERT_EQ(journal.size(), 1u);
        // The partner key is sent as the request's ak field.
        EXPECT_EQ(journal[0].field("ak"), config->partnerKey());
        EXPECT_EQ(config->analyticsBundleForName("partner_device"), ns::Value("003_3"));
        EXPECT_TRUE(config->featureForName("partner_device").isNil());  // features stay built-in
        // Unlike the device-code build, this build leaves serverDate unset.
        EXPECT_FALSE(config->serverDate);
        EXPECT_TRUE(config->webserviceBundleForName("partnerVideos")["url"].isString());
    }
}

TEST_F(VPConfigurationTest, RemoteFailureFailsTheBuild) {
    devserver::Fault fault;
    fault.status = 500;
    // A 500 on every secure config path makes the build throw the service-failure reason.
    server().addFault("/vp2/ws/s/config/*", fault);
    EXPECT_EQ(raised([] { VPConfiguration::initURLwithPartnerName("003_2", "001", "2.0", 1, 2); }),
              "config service failure");
}

TEST_F(VPConfigurationTest, TheWaitEndsAfterTheServiceTimeOutEvenWithoutAnAnswer) {
    std::promise<void> release;
    // The handler blocks on this until the end of the test, so the service never answers in time;
    // a shared_future can be copied into the handler, where a plain future could not.
    auto released = release.get_future().share();
    server().route("GET", "/vp2/ws/s/config/:v/:b/:d/", [released](const devserver::Request&) {
        released.wait();
        return devserver::Response::withStatus(500);
    });
    // Built on a worker, as the application builds it on a private queue.
    std::atomic<bool> finished{false};
    std::string reason;
    std::thread builder([&] {
        reason = raised([] { VPConfiguration::initURLwithPartnerName("003_2", "001", "2.0", 1, 2); });
        finished = true;
    });
    // Waits until the request has reached the server, so the clock advances only after the wait
    // has begun.
    ASSERT_TRUE(ns::testing::runUntil([&] { return server().requests("/vp2/ws/s/config/*").size() == 1; }));
    // With a service timeout of 10 and margin M, the build waits 10 + M. Advancing to 10 + M - 1
    // must leave it waiting, and two more units, to 10 + M + 1, must end it.
    ns::testing::advance(10 + VPConfiguration::kRemoteWaitMargin - 1);
    EXPECT_FALSE(finished);
    ns::testing::advance(2);
    ASSERT_TRUE(ns::testing::runUntil([&] { return finished.load(); }));
    builder.join();
    EXPECT_EQ(reason, "config service failure");
    // The late answer is still delivered, and changes nothing.
    release.set_value();
    // The predicate never holds, so the loop runs for the whole 0.5 limit and the late 500 is
    // handled before teardown.
    ns::testing::runUntil([] { return false; }, 0.5);
}

TEST_F(VPConfigurationTest, ApplyConfigurationFillsTheSettings) {
    // Snapshot of the defaults, taken before any configuration is applied.
    VPSettings before = VPSettings::current();
    EXPECT_EQ(before.deviceCode, "002");
    EXPECT_EQ(before.serviceTimeout, 10);
    EXPECT_EQ(before.lbsRequestTimeout, 30);
    EXPECT_EQ(before.entitlementManifestURL, "");

    struct Case {
        const char* partner;
        bool tablet;
        const char* deviceCode;
        const char* pubId;
    };
    std::vector<Case> cases = {
        {"002_2", false, "002_2", ""}, {"comcast", true, "002_3", "3"}, {"comcast", false, "003_3", "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceCode);
        VPDeviceInfo device;
        device.isTablet = c.tablet;
        VPSetDeviceInfo(device);
        auto config = VPConfiguration::initBundleWithPartnerName(c.partner, "001", 1, 2);
        // The ads url gets a trailing newline, and the applied adsURL must come out without it.
        config->webservices.set("ads", ns::Dictionary{{"url", server().url("/ads") + "\n"}});
        VPApplyConfiguration(config);
        VPSettings s = VPSettings::current();
        EXPECT_EQ(s.deviceCode, c.deviceCode);
        EXPECT_EQ(s.partnerPubId, c.pubId);
        EXPECT_EQ(s.adsURL, server().url("/ads"));
        EXPECT_EQ(s.entitlementManifestURL, "");
        // Applying takes the partner videos URL with a /v3/ path, and the service timeout stays at
        // 10.
        EXPECT_EQ(s.partnerVideosURL.find("/v3/") != std::string::npos, true);
        EXPECT_EQ(s.serviceTimeout, 10);
    }
}

TEST_F(VPConfigurationTest, SettingsAreSwappedWhole) {
    // Readers on other threads see one creation's pair of values or the other's, never a mix.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                VPSettings s = VPSettings::current();
                // A snapshot counts as torn when one field comes from an A update and the other
                // from a B update.
                if ((s.deviceCode == "A") != (s.adsURL == "a")) ++torn;
            }
        });
    // Even i writes A and a, odd i writes B and b, so every complete update leaves the pair
    // matched.
    for (int i = 0; i < 2000; ++i) {
        VPSettings::update([&](VPSettings& s) {
            bool a = i % 2 == 0;
            s.deviceCode = a ? "A" : "B";
            s.adsURL = a ? "a" : "b";
        });
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn, 0);
}
