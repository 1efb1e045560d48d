/*
 * Tests the config and partner-config services against the test server. Both check their inputs
 * before sending, fetch XML and flatten it into a dictionary with serverDate, features and
 * webservices; only the main config also has application. VPConfigServiceTest builds a fresh
 * service over the settings' config URL for each fetch() and can replace the route's reply with
 * serve(). VPPartnerServiceTest does the same over an optional path template. Outcomes record
 * whether the callback ran on the main thread, which separates synchronous refusals from transport
 * failures. A config reply that parses is cached, so tests that change replies flush the local
 * cache between fetches.
 */
#include <gtest/gtest.h>

#include "foundation/Locale.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPConfigService.h"
#include "sdk/services/VPPartnerService.h"
#include "sdk/tests/SdkTestSupport.h"

namespace {

// The target the default fetch() requests for version 1.0, brand 001 and device 003_2; the request
// adds a ?v1 query to it.
const char* kConfigPath = "/vp2/ws/s/config/1.0/001/003_2/";

// Builds a whole config document around the given features and webservices XML, with a fixed
// English-format server time unless one is passed.
std::string configReply(const std::string& features, const std::string& services,
                        const std::string& time = "Mon, 1 Dec 2025 10:00:00 +0000") {
    return "<config><server><time>" + time +
           "</time></server><application><author>A</author><copyright>C</copyright><email>e@x</email>"
           "<link>L</link><version><latest>2.0</latest><required>1.5</required></version></application>"
           "<features>" +
           features + "</features><webservices>" + services + "</webservices></config>";
}

class VPConfigServiceTest : public SdkTest {
  protected:
    std::shared_ptr<Outcome<ns::Dictionary>> fetch(std::optional<std::string> brand = "001",
                                                   std::optional<std::string> device = "003_2",
                                                   std::optional<std::string> version = "1.0") {
        auto outcome = std::make_shared<Outcome<ns::Dictionary>>();
        // Fresh service per fetch, so a later fetch answered without a request shows the cache,
        // not the service object, kept the reply.
        auto service =
            VPOrvelVexloService::initWithServicePath<VPConfigService>(VPSettings::current().configServiceURL, 10);
        service->configWithBrand(brand, device, version, outcome->success(), outcome->failure());
        // Spins until a callback has run; a refusal completes before this loop starts.
        EXPECT_TRUE(ns::testing::runUntil([&] { return outcome->done(); }));
        return outcome;
    }
    void serve(std::string body, int status = 200) {
        // Replaces the config route's reply for later fetches; the lambda captures body and status
        // by value, so the strings outlive this call.
        server().route("GET", kConfigPath,
                       [body, status](const devserver::Request&) { return devserver::Response::xml(body, status); });
    }
};

}  // namespace

TEST_F(VPConfigServiceTest, RequiredValuesAreCheckedBeforeSending) {
    struct Case {
        std::optional<std::string> brand, device, version;
        const char* reason;
        const char* message;
    };
    // Brand is checked first: the last row is missing all three values and reports only the brand.
    // The device row's reason and message differ in wording.
    std::vector<Case> cases = {
        {std::nullopt, "003_2", "1.0", "network id is required", "network id is required"},
        {"001", "", "1.0", "device is required", "device id is required"},
        {"001", "003_2", std::nullopt, "version is required", "version is required"},
        {"", std::nullopt, std::nullopt, "network id is required", "network id is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        auto outcome = fetch(c.brand, c.device, c.version);
        EXPECT_EQ(outcome->failures, 1);
        // Every refusal shares one code; only the texts tell them apart.
        EXPECT_EQ(outcome->error->code, 1006);
        EXPECT_EQ(outcome->reason(), c.reason);
        EXPECT_EQ(outcome->message, c.message);
        EXPECT_TRUE(outcome->onMainThread);  // the caller's thread
    }
    // No case sent a request.
    EXPECT_TRUE(server().journal().empty());
}

TEST_F(VPConfigServiceTest, ParsesTheBackEndsConfiguration) {
    auto outcome = fetch();
    ASSERT_EQ(outcome->successes, 1);
    const ns::Dictionary& config = outcome->value;
    EXPECT_TRUE(config["serverDate"].isDate());
    // These values come from the route's default reply, not from configReply.
    EXPECT_EQ(config["application"]["version"]["latest"], ns::Value("1.0.0.0"));
    EXPECT_EQ(config["features"]["environment_name"], ns::Value("PROD"));
    // Feature keys join the group name and the param name with an underscore; the param's value
    // attribute is the value.
    EXPECT_EQ(config["features"]["analytics_account"], ns::Value("kxmfepvp1,kxmasec"));
    EXPECT_EQ(config["webservices"]["nonsecure"]["layout"]["url"],
              ns::Value(server().url("/api/ws/presentation/v1/layout")));
    // A service's params are nested by name under the service entry.
    EXPECT_EQ(config["webservices"]["secure"]["entitlement-manifest"]["params"]["version"], ns::Value("2"));
    auto journal = server().requests("/vp2/ws/s/config/*");
    ASSERT_EQ(journal.size(), 1u);
    // The request target gains a ?v1 query.
    EXPECT_EQ(journal[0].target(), std::string(kConfigPath) + "?v1");
    EXPECT_NE(journal[0].header("Accept"), "application/xml");  // no reply format set
}

TEST_F(VPConfigServiceTest, ReplyShapes) {
    struct Case {
        const char* name;
        std::string body;
        bool succeeds;
        const char* reason;
        const char* message;
    };
    const std::string feature = "<group name=\"analytics\"><param value=\"rs1\">account</param></group>";
    // Features alone are enough to succeed. Webservices without any feature fail, even though the
    // document is otherwise complete.
    std::vector<Case> cases = {
        {"features, no web services", "<config><features>" + feature + "</features></config>", true, "", ""},
        {"web services, no feature",
         configReply("", "<webservice name=\"a\"><nonsecure><url>u</url></nonsecure></webservice>"), false,
         "invalid config downloaded an parsed", "invalid config downloaded and parsed"},
        {"not xml", "this is not xml", false, "data is invalid",
         "data returned in the response is invalid or malformed"},
        {"empty body", "", false, "data is empty or nil", "data returned in the response is nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Flushed per case; otherwise the first good reply would answer later fetches from the
        // cache.
        VPLocalCache::getLocalCache()->flush();
        serve(c.body);
        auto outcome = fetch();
        EXPECT_EQ(outcome->successes, c.succeeds ? 1 : 0);
        if (c.succeeds) {
            EXPECT_EQ(outcome->value["features"]["analytics_account"], ns::Value("rs1"));
            // A reply without webservices still gives secure and nonsecure entries with no
            // members.
            EXPECT_EQ(outcome->value["webservices"]["secure"].count(), 0u);
            EXPECT_EQ(outcome->value["webservices"]["nonsecure"].count(), 0u);
        } else {
            // Parse failures share the code the input refusals use.
            EXPECT_EQ(outcome->error->code, 1006);
            EXPECT_EQ(outcome->reason(), c.reason);
            EXPECT_EQ(outcome->message, c.message);
        }
    }
}

TEST_F(VPConfigServiceTest, SecureAndNonSecureEntriesAreSeparate) {
    // Three services: one with both sides, one with only a nonsecure side, and one with an empty
    // secure element.
    serve(configReply("<group name=\"g\"><param value=\"1\">p</param></group>",
                      "<webservice name=\"both\" responsetype=\"xml\">"
                      "<secure><url method=\"POST\">https://secure/x</url><param value=\"s\">k</param></secure>"
                      "<nonsecure><url>http://plain/x</url></nonsecure></webservice>"
                      "<webservice name=\"plain\"><nonsecure><url>http://plain/y</url></nonsecure></webservice>"
                      "<webservice name=\"hollow\"><secure/></webservice>"));
    auto outcome = fetch();
    ASSERT_EQ(outcome->successes, 1);
    const ns::Value& services = outcome->value["webservices"];
    EXPECT_EQ(services["secure"]["both"]["url"], ns::Value("https://secure/x"));
    // The url element's method attribute is stored as urlMethod; where the attribute is absent, as
    // on the nonsecure side, it reads as an empty string.
    EXPECT_EQ(services["secure"]["both"]["urlMethod"], ns::Value("POST"));
    EXPECT_EQ(services["secure"]["both"]["params"]["k"], ns::Value("s"));
    EXPECT_EQ(services["nonsecure"]["both"]["url"], ns::Value("http://plain/x"));
    EXPECT_EQ(services["nonsecure"]["both"]["urlMethod"], ns::Value(""));
    // A missing responsetype attribute also reads as empty rather than nil.
    EXPECT_EQ(services["nonsecure"]["plain"]["responsetype"], ns::Value(""));
    EXPECT_TRUE(services["secure"]["plain"].isNil());
    // A service without a secure side has no secure entry, and neither does one whose secure
    // element is empty.
    EXPECT_TRUE(services["secure"]["hollow"].isNil());
}

TEST_F(VPConfigServiceTest, ServerTimeIsReadInEnglishWhateverTheLocale) {
    // A French locale is set around the fetch, and the English day and month names must still
    // parse.
    ns::Locale::setCurrent(ns::Locale("fr_FR"));
    auto outcome = fetch();
    // Restored before the asserts, so a failed check can't leave the locale set for later tests.
    ns::Locale::setCurrent(std::nullopt);
    ASSERT_EQ(outcome->successes, 1);
    EXPECT_TRUE(outcome->value["serverDate"].isDate());
}

TEST_F(VPConfigServiceTest, ASecondFetchIsServedFromTheCacheOnTheCallersThread) {
    // The first fetch goes to the server and fills the cache.
    EXPECT_EQ(fetch()->successes, 1);
    auto outcome = std::make_shared<Outcome<ns::Dictionary>>();
    auto service =
        VPOrvelVexloService::initWithServicePath<VPConfigService>(VPSettings::current().configServiceURL, 10);
    service->configWithBrand("001", "003_2", "1.0", outcome->success(), outcome->failure());
    EXPECT_EQ(outcome->successes, 1);  // before the entry method returned
    // Still a single request.
    EXPECT_EQ(server().requests("/vp2/ws/s/config/*").size(), 1u);
}

TEST_F(VPConfigServiceTest, FailuresAreNotCached) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        const char* message;
    };
    // Neither a bad status nor a malformed body is cached: after each, a good reply is fetched
    // with a second request.
    std::vector<Case> cases = {
        {"status 500", 500, "oops", "config service failure"},
        {"malformed", 200, "<config><features>", "data returned in the response is invalid or malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearJournal();
        serve(c.body, c.status);
        // A status failure gets fixed text, while a malformed body reports invalid data.
        EXPECT_EQ(fetch()->message, c.message);
        serve(configReply("<group name=\"g\"><param value=\"1\">p</param></group>", ""));
        EXPECT_EQ(fetch()->successes, 1);  // asked the server again
        // Two requests per case, because the journal was cleared at the top of the loop.
        EXPECT_EQ(server().requests("/vp2/ws/s/config/*").size(), 2u);
        // Flushed so that the good reply cached in this case can't answer the next case's first
        // fetch.
        VPLocalCache::getLocalCache()->flush();
    }
}

TEST_F(VPConfigServiceTest, TransportFailureReachesTheCallbackOnAWorker) {
    devserver::Fault fault;
    // The connection closes before any headers: a transport failure rather than a status.
    fault.breakage = devserver::Fault::Break::CloseBeforeHeaders;
    server().addFault(kConfigPath, fault);
    auto outcome = fetch();
    EXPECT_EQ(outcome->failures, 1);
    // The transport failure is delivered on a worker thread, unlike the refusals above.
    EXPECT_FALSE(outcome->onMainThread);
    EXPECT_EQ(outcome->error->code, 1006);
    // Reason and message carry the same text here.
    EXPECT_EQ(outcome->reason(), outcome->message);
}

// --- Partner configuration ---

namespace {

class VPPartnerServiceTest : public SdkTest {
  protected:
    void serve(const char* path, std::string body) {
        server().route("GET", path, [body](const devserver::Request&) { return devserver::Response::xml(body); });
    }
    // With no template, the requests still go under /vp2/orvel/v4/config, as the tests below show.
    std::shared_ptr<Outcome<ns::Dictionary>> fetch(std::optional<std::string> brand, std::optional<std::string> code,
                                                   std::optional<std::string> key,
                                                   std::optional<std::string> path = std::nullopt) {
        auto outcome = std::make_shared<Outcome<ns::Dictionary>>();
        auto service = VPOrvelVexloService::initWithServicePath<VPPartnerService>(path, 10);
        service->partnerConfigWithBrand(brand, code, key, outcome->success(), outcome->failure());
        EXPECT_TRUE(ns::testing::runUntil([&] { return outcome->done(); }));
        return outcome;
    }
};

}  // namespace

TEST_F(VPPartnerServiceTest, ChecksComeFirst) {
    struct Case {
        std::optional<std::string> brand, code, key;
        const char* text;
    };
    // The second row lacks both brand and key and reports the brand, so the brand is checked
    // before the key.
    std::vector<Case> cases = {{"qiv", "7", "", "api key is required"},
                               {"", "7", std::nullopt, "network id is required"},
                               {"qiv", std::nullopt, "K", "partner id is required"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto outcome = fetch(c.brand, c.code, c.key);
        // Every partner refusal shares one code.
        EXPECT_EQ(outcome->error->code, 1003);
        EXPECT_EQ(outcome->reason(), c.text);
        EXPECT_EQ(outcome->message, c.text);
    }
    // No case reached the server.
    EXPECT_TRUE(server().journal().empty());
}

TEST_F(VPPartnerServiceTest, FetchesWithTheDeviceAndKeyAndParsesFeatures) {
    VPDeviceInfo tablet;
    tablet.isTablet = true;
    // With the tablet flag set, the device segment is 002_7 rather than the 003_7 the other tests
    // use; the partner code 7 follows the underscore.
    VPSetDeviceInfo(tablet);
    auto outcome = fetch("qiv", "7", "K");
    ASSERT_EQ(outcome->successes, 1);
    auto journal = server().requests("/vp2/orvel/v4/config/*");
    ASSERT_EQ(journal.size(), 1u);
    // The key travels in the ak query parameter.
    EXPECT_EQ(journal[0].target(), "/vp2/orvel/v4/config/qiv/002_7/?ak=K");
    EXPECT_EQ(outcome->value["features"]["partner_device"], ns::Value("002_7"));
    // Partner replies carry no application section.
    EXPECT_FALSE(outcome->value.contains("application"));
    EXPECT_TRUE(outcome->value["serverDate"].isDate());
}

TEST_F(VPPartnerServiceTest, UsesTheTemplateItWasGiven) {
    // A template with BRAND and DEVICE placeholders under another prefix; the service fills both
    // and requests it.
    std::string qa = server().url("/qa/vp2/orvel/v4/config/%BRAND%/%DEVICE%");
    auto outcome = fetch("qiv", "3", "K", qa);
    ASSERT_EQ(outcome->successes, 1);
    // The QA route's own reply is what was parsed.
    EXPECT_EQ(outcome->value["features"]["environment_name"], ns::Value("QA"));
    EXPECT_EQ(server().requests("/qa/*").size(), 1u);
}

TEST_F(VPPartnerServiceTest, RepliesWithoutFeaturesFailAndAreNotCached) {
    const char* path = "/vp2/orvel/v4/config/qiv/003_7/";
    struct Case {
        const char* name;
        std::string body;
        const char* reason;
        const char* message;
    };
    std::vector<Case> cases = {
        {"empty features",
         "<config><features/><webservices><webservice name=\"a\"><nonsecure><url>u</url></nonsecure>"
         "</webservice></webservices></config>",
         "invalid config downloaded an parsed", "invalid config downloaded and parsed"},
        {"not xml", "nope", "data is invalid", "data returned in the response is invalid or malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(path, c.body);
        auto outcome = fetch("qiv", "7", "K");
        EXPECT_EQ(outcome->error->code, 1003);
        EXPECT_EQ(outcome->reason(), c.reason);
        EXPECT_EQ(outcome->message, c.message);
        // Nothing was stored under the full request URL, key included.
        EXPECT_FALSE(VPLocalCache::getLocalCache()->get(server().url(std::string(path) + "?ak=K")));
    }
    serve(path,
          "<config><features><group name=\"player\"><param value=\"true\">autoplay</param></group>"
          "</features></config>");
    auto outcome = fetch("qiv", "7", "K");
    ASSERT_EQ(outcome->successes, 1);
    // A reply with features only succeeds, and one group with one param gives one key.
    EXPECT_EQ(outcome->value["features"].count(), 1u);
    EXPECT_EQ(outcome->value["features"]["player_autoplay"], ns::Value("true"));
}

TEST_F(VPPartnerServiceTest, ServerTimeIsReadInEnglishWhateverTheLocale) {
    serve("/vp2/orvel/v4/config/qiv/003_7/",
          "<config><server><time>Mon, 1 Dec 2025 10:00:00 +0000</time></server><features><group name=\"g\">"
          "<param value=\"1\">p</param></group></features></config>");
    ns::Locale::setCurrent(ns::Locale("fr_FR"));
    auto outcome = fetch("qiv", "7", "K");
    ns::Locale::setCurrent(std::nullopt);
    ASSERT_EQ(outcome->successes, 1);
    ASSERT_TRUE(outcome->value["serverDate"].isDate());
    // The parsed time is compared as seconds since the epoch.
    EXPECT_EQ(outcome->value["serverDate"].datePtr()->timeIntervalSince1970(), 1764583200.0);
}

TEST_F(VPPartnerServiceTest, StatusFailureNamesTheURLAndStatus) {
    devserver::Fault fault;
    fault.status = 503;
    server().addFault("/vp2/orvel/v4/config/*", fault);
    auto outcome = fetch("qiv", "7", "K");
    std::string url = server().url("/vp2/orvel/v4/config/qiv/003_7/?ak=K");
    // The message is the URL followed directly by the status, with no separator.
    EXPECT_EQ(outcome->message, url + "503");
    EXPECT_EQ(outcome->reason(), url + "503");
    // This status failure arrives on the main thread, unlike the config service's transport
    // failure.
    EXPECT_TRUE(outcome->onMainThread);
}
