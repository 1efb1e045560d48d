/*
 * Exercises the SDK manager's creation and clean-up, its settings relays, brand translation, and
 * the API facade's geo and location calls, all against the development server. Creation either
 * returns the shared manager or throws VPSDKManagerCreationException, whose reason creationFailure
 * captures. A created manager installs its configuration and delegate on the facade and copies the
 * device settings; cleanUp takes all of these away except the settings. Geo calls need a
 * configuration and a brand before any request is sent. Their answers land in an Outcome that the
 * tests wait on, and the location manager keeps what they return.
 */
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPUserAgent.h"
#include "sdk/tests/SdkTestSupport.h"

namespace {

const char* kGeoPath = "/vp2/ws/utils/2015/geo/video/geolocation";

// Returns the reason of the creation exception fn throws, or a marker text when it throws none, so
// one EXPECT_EQ covers both. Other exception types pass through.
std::string creationFailure(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const VPSDKManagerCreationException& e) {
        EXPECT_EQ(e.name(), "VPSDKManagerCreationException");
        return e.reason();
    }
    return "(nothing raised)";
}

class VPManagerTest : public SdkTest {
  protected:
    // admode defaults to 2, which the creation test shows selects the LOCAL ad mode.
    ns::Ref<VPSDKManager> create(int admode = 2) {
        return VPSDKManager::getSDKManager("003_2", "001", "2.0", 1, admode, delegate);
    }
    // location chooses getCurrentLocationWithParams, which may ask the application for
    // coordinates, over getCurrentGeoWithParams. The outcome is returned at once and may still be
    // pending.
    std::shared_ptr<Outcome<ns::Ref<VPGeo>>> geo(const ns::Dictionary& params, bool location = false) {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPGeo>>>();
        auto facade = VPAPIManager::sharedInstance();
        if (location)
            facade->getCurrentLocationWithParams(params, outcome->success(), outcome->failure());
        else
            facade->getCurrentGeoWithParams(params, outcome->success(), outcome->failure());
        return outcome;
    }
    bool finish(const std::shared_ptr<Outcome<ns::Ref<VPGeo>>>& outcome) {
        return ns::testing::runUntil([&] { return outcome->done(); });
    }
    // Counts only POSTs to the geo path.
    std::size_t geoRequests() { return server().requests(kGeoPath, "POST").size(); }

    std::shared_ptr<TestSDKDelegate> delegate = std::make_shared<TestSDKDelegate>();
};

}  // namespace

TEST_F(VPManagerTest, CreationValidatesInOrder) {
    struct Case {
        std::optional<std::string> partner, version;
        int admode;
        bool withDelegate;
        const char* reason;
    };
    // The first failing check wins. The first case lacks both a partner key and a delegate yet
    // reports the partner key, and the version is checked before admode and the delegate.
    std::vector<Case> cases = {
        {std::nullopt, "2.0", 2, false, "Partner key supplied was invalid or nil"},
        {"003_2", "", 2, true, "Version supplied was invalid or nil"},
        {"003_2", "2.0", 0, true, "Admode supplied was invalid or nil"},
        {"003_2", "2.0", 2, false, "Delegate supplied is nil"},
        {"acme", "2.0", 2, true, "Partner name was not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(creationFailure([&] {
                      VPSDKManager::getSDKManager(c.partner, "001", c.version, 1, c.admode,
                                                  c.withDelegate ? delegate : nullptr);
                  }),
                  c.reason);
    }
    // No failed creation leaves a version behind or reaches the server.
    EXPECT_FALSE(VPSDKManager::sharedInstance()->getVersion());
    EXPECT_TRUE(server().journal().empty());
}

TEST_F(VPManagerTest, RemoteFailureRaisesConfigServiceFailure) {
    devserver::Fault fault;
    fault.status = 503;
    server().addFault("/vp2/ws/s/config/*", fault);
    // Settings copied before the failure are compared after it, to show that a failed start-up
    // leaves them alone.
    VPSettings before = VPSettings::current();
    EXPECT_EQ(creationFailure([&] { create(); }), "config service failure");
    EXPECT_EQ(VPSettings::current().deviceCode, before.deviceCode);
}

TEST_F(VPManagerTest, AFailedStartUpKeepsTheEarlierConfigurationAndSettings) {
    auto manager = create();
    auto earlier = manager->getConfiguration();
    ASSERT_TRUE(earlier);
    VPSettings settings = VPSettings::current();
    // Flushing the cache makes the second creation go to the server, where the fault is waiting.
    VPLocalCache::getLocalCache()->flush();
    devserver::Fault fault;
    fault.status = 500;
    server().addFault("/vp2/ws/s/config/*", fault);
    auto second = std::make_shared<TestSDKDelegate>();
    EXPECT_EQ(creationFailure([&] { VPSDKManager::getSDKManager("003_1", "001", "3.0", 1, 1, second); }),
              "config service failure");
    // The start-up's first step has run; the configuration, the facade and the copied settings have not moved.
    EXPECT_EQ(manager->delegate(), second);
    EXPECT_EQ(manager->partnerName(), "003_1");
    EXPECT_EQ(manager->getConfiguration(), earlier);
    EXPECT_EQ(VPAPIManager::sharedInstance()->configuration(), earlier);
    EXPECT_EQ(VPSettings::current().deviceCode, settings.deviceCode);
}

TEST_F(VPManagerTest, CreationInstallsEverything) {
    struct Case {
        int admode;
        const char* mode;
    };
    // admode 1 selects SERVER, 2 and −1 select LOCAL, and admode() returns the value passed in.
    for (const auto& c : std::vector<Case>{{1, "SERVER"}, {2, "LOCAL"}, {-1, "LOCAL"}}) {
        SCOPED_TRACE(c.admode);
        auto manager = create(c.admode);
        EXPECT_EQ(manager, VPSDKManager::sharedInstance());
        EXPECT_EQ(manager->getConfiguration()->admode, c.mode);
        EXPECT_EQ(manager->admode(), c.admode);
    }
    // The overload without admode uses 2.
    auto manager = VPSDKManager::getSDKManager("003_2", "001", "2.0", 1, delegate);
    EXPECT_EQ(manager->admode(), 2);
    EXPECT_EQ(manager->getVersion(), "1.0.0.0");
    EXPECT_EQ(manager->getLatestVersion(), "1.0.0.0");
    EXPECT_EQ(VPAPIManager::sharedInstance()->configuration(), manager->getConfiguration());
    EXPECT_EQ(VPAPIManager::sharedInstance()->delegate(), delegate);
    EXPECT_EQ(VPSettings::current().deviceCode, "003_2");
    EXPECT_EQ(VPSettings::current().geolocationURL, server().url(kGeoPath));
    // There is one observer of PlayerNotifications after four creations.
    EXPECT_EQ(ns::NotificationCenter::defaultCenter().observerCount("PlayerNotifications"), 1u);
    // The second creation was answered from the cache.
    EXPECT_EQ(server().requests("/vp2/ws/s/config/*").size(), 1u);

    // A later creation changes the delegate of the same shared manager.
    auto second = std::make_shared<TestSDKDelegate>();
    VPSDKManager::getSDKManager("003_2", "001", "2.0", 1, second);
    EXPECT_EQ(VPSDKManager::sharedInstance()->delegate(), second);

    // cleanUp empties the manager and the facade and removes the observer.
    manager->cleanUp();
    EXPECT_FALSE(manager->getConfiguration());
    EXPECT_FALSE(manager->delegate());
    EXPECT_FALSE(VPAPIManager::sharedInstance()->delegate());
    EXPECT_FALSE(VPAPIManager::sharedInstance()->configuration());
    EXPECT_EQ(ns::NotificationCenter::defaultCenter().observerCount("PlayerNotifications"), 0u);
    EXPECT_EQ(VPSettings::current().deviceCode, "003_2");  // settings outlive the clean-up
}

TEST_F(VPManagerTest, VideoQualityUserAgentAndAuthorisationRelays) {
    auto manager = VPSDKManager::sharedInstance();
    manager->setVideoQuality(std::string("high"));  // before creation: nothing to set
    create();
    struct Case {
        const char* text;
        std::optional<std::string> stored;
    };
    // Names match regardless of case: high gives 10, medium 5 and low 1. Any other text, empty
    // included, gives 8.
    std::vector<Case> cases = {{"HIGH", "10"},      {"low", "1"},   {"Medium", "5"},
                               {"chromecast", "8"}, {"ultra", "8"}, {"", "8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        manager->setVideoQuality(std::string(c.text));
        EXPECT_EQ(manager->getConfiguration()->quality(), c.stored);
    }

    manager->setUserAgent(std::string("Quorlo/1.0"));
    // An empty agent is ignored, so the earlier one stays.
    manager->setUserAgent(std::string(""));
    EXPECT_EQ(VPUserAgent::getUserAgentInstance()->appUserAgent(), "Quorlo/1.0");

    // Null media never reach the delegate: none of the three counters moves.
    manager->onAuthorizationTokenRequest(nullptr);
    manager->onAuthorizationSuccess(nullptr);
    manager->onAuthorizationFailure(nullptr, "no");
    EXPECT_EQ(delegate->tokenRequests + delegate->authSuccesses + delegate->authFailures, 0);
    // A UUID's text is 36 characters: 32 hex digits and four hyphens.
    EXPECT_EQ(VPSDKManager::createPlayerUUID().size(), 36u);
}

TEST_F(VPManagerTest, TranslateBrand) {
    EXPECT_FALSE(VPAPIManager::sharedInstance()->translateBrand(std::string("qiv")));  // no configuration
    VPSDKManager::getSDKManager("comcast", "001", "2.0", 1, delegate);
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> id;
    };
    // Names match regardless of case, a brand id passes through as itself, and an unknown or
    // absent name gives nullopt.
    std::vector<Case> cases = {{"QIV", "001"}, {"qiv", "001"},        {"001", "001"},
                               {"hux", "009"}, {"nbc", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("(none)"));
        EXPECT_EQ(VPAPIManager::sharedInstance()->translateBrand(c.name), c.id);
    }
}

TEST_F(VPManagerTest, GeoCallsBeforeAConfigurationFail) {
    // With no configuration, both calls fail at once with 6016 and send nothing.
    auto outcome = geo(VPAPIManager::namedParams({{"brand", "001"}, {"device", "003_2"}}));
    ASSERT_TRUE(outcome->done());
    EXPECT_EQ(outcome->error->code, 6016);
    auto location = geo(VPAPIManager::namedParams({{"brand", "001"}}), true);
    ASSERT_TRUE(location->done());
    EXPECT_EQ(location->error->code, 6016);
    EXPECT_EQ(geoRequests(), 0u);
}

TEST_F(VPManagerTest, GeoCallBrandChecks) {
    create();
    // A missing, empty or null brand all fail with the same code, reason and message.
    for (const ns::Dictionary& params : {ns::Dictionary{{"device", "003_2"}}, ns::Dictionary{{"brand", ""}},
                                         ns::Dictionary{{"brand", ns::Value::null()}}}) {
        auto outcome = geo(params);
        ASSERT_TRUE(outcome->done());
        EXPECT_EQ(outcome->error->code, 6016);
        EXPECT_EQ(outcome->reason(), "brand parameter was nil or invalid");
        EXPECT_EQ(outcome->message, "valid brand id is required");
    }
    EXPECT_EQ(geoRequests(), 0u);
}

TEST_F(VPManagerTest, GeoAnswersAreReusedForTenMinutesWhileAllowed) {
    create();
    struct Case {
        const char* name;
        std::optional<std::string> firstZip;
        double gap;
        std::optional<std::string> secondZip;
        std::size_t requests;
    };
    // Within 600 s the second call reuses the first answer. A new request goes out at 601 s, when
    // the second call carries a postal code, or after a first answer for 110001.
    std::vector<Case> cases = {
        {"10 s apart", std::nullopt, 10, std::nullopt, 1},
        {"601 s apart", std::nullopt, 601, std::nullopt, 2},
        {"with a postal code", std::nullopt, 10, "10001", 2},
        {"not allowed", "110001", 10, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a cleaned location manager and an empty journal, so its count
        // covers only its own two calls.
        VPLocationManager::GetLocationManager()->cleanup();
        VPAPIManager::sharedInstance()->setConfiguration(VPAPIManager::sharedInstance()->configuration());
        server().clearJournal();
        auto first =
            geo(VPAPIManager::namedParams({{"brand", "001"}, {"device", "003_2"}, {"postalCode", c.firstZip}}));
        ASSERT_TRUE(finish(first));
        ASSERT_EQ(first->successes, 1);
        ns::testing::advance(c.gap);
        auto second =
            geo(VPAPIManager::namedParams({{"brand", "001"}, {"device", "003_2"}, {"postalCode", c.secondZip}}));
        ASSERT_TRUE(finish(second));
        EXPECT_EQ(geoRequests(), c.requests);
        // Only a reused answer is the very same object.
        if (c.requests == 1) {
            EXPECT_EQ(second->value, first->value);
        }
    }
}

TEST_F(VPManagerTest, AnAnswerDescribesTheCoordinatesSent) {
    create();
    auto outcome = geo(VPAPIManager::namedParams(
        {{"brand", "001"}, {"device", "003_2"}, {"latitude", "37.77"}, {"longitude", "-122.42"}, {"postalCode", ""}}));
    ASSERT_TRUE(finish(outcome));
    ASSERT_EQ(outcome->successes, 1);
    // The answer echoes the coordinates sent. Its time zone and a server delta near zero are kept
    // by the location manager.
    EXPECT_EQ(outcome->value->lat, "37.77");
    EXPECT_EQ(outcome->value->lon, "-122.42");
    EXPECT_EQ(outcome->value->city, "San Francisco");
    auto location = VPLocationManager::GetLocationManager();
    EXPECT_EQ(location->getCurrentTimeZone(), "-0800");
    EXPECT_NEAR(location->getTimeDelta(), 0.0, 2.0);
}

TEST_F(VPManagerTest, GeoServiceFailureKeepsItsOwnCode) {
    create();
    devserver::Fault fault;
    fault.status = 500;
    server().addFault(kGeoPath, fault);
    auto outcome = geo(VPAPIManager::namedParams({{"brand", "001"}, {"device", "003_2"}, {"postalCode", "10001"}}));
    ASSERT_TRUE(finish(outcome));
    // The server failure surfaces as 5000, not the 6016 used for rejected input.
    EXPECT_EQ(outcome->error->code, 5000);
    EXPECT_EQ(outcome->message, "Geo service failed");
}

TEST_F(VPManagerTest, LocationCallAsksTheApplicationAfterASecond) {
    create();
    // The application will answer with an empty latitude, a longitude and a postal code.
    delegate->location = std::array<std::string, 3>{"", "-74.0", "10036"};
    auto outcome = geo(VPAPIManager::namedParams({{"brand", "001"}, {"device", "003_2"}}), true);
    // Running until idle is not enough, because the request to the application waits for one
    // second of clock.
    ns::testing::runUntilIdle();
    EXPECT_EQ(delegate->locationRequests, 0);
    ns::testing::advance(1);
    ASSERT_TRUE(finish(outcome));
    EXPECT_EQ(delegate->locationRequests, 1);
    ASSERT_EQ(outcome->successes, 1);
    auto journal = server().requests(kGeoPath, "POST");
    ASSERT_EQ(journal.size(), 1u);
    // The application's answer is sent as given, empty latitude included, and the location manager
    // keeps it.
    EXPECT_EQ(journal[0].field("latitude"), "");
    EXPECT_EQ(journal[0].field("longitude"), "-74.0");
    EXPECT_EQ(journal[0].field("zipcode"), "10036");
    auto location = VPLocationManager::GetLocationManager();
    EXPECT_EQ(location->currentLatitude(), "");
    EXPECT_EQ(location->currentPostalCode(), "10036");
}

TEST_F(VPManagerTest, LocationCallWithoutAnAnswerEndsAfterTheWait) {
    create();
    delegate->location.reset();  // the application never calls back
    auto outcome = geo(VPAPIManager::namedParams({{"brand", "001"}, {"device", "003_2"}}), true);
    // The application is asked after 1 s but never answers.
    ns::testing::advance(1);
    EXPECT_EQ(delegate->locationRequests, 1);
    // A further 0.1 s of waiting still sends nothing.
    ns::testing::runUntil([] { return false; }, 0.1);
    EXPECT_EQ(geoRequests(), 0u);
    // 29 s more, 30 s after the call, ends the wait. The geo request then goes out with an empty
    // latitude and postal code.
    ns::testing::advance(29);
    ASSERT_TRUE(finish(outcome));
    auto journal = server().requests(kGeoPath, "POST");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].field("latitude"), "");
    EXPECT_EQ(journal[0].field("zipcode"), "");
}

// After cleanup the location manager reports a zero delta and an empty time zone, and after setup
// no latitude.
TEST(VPLocationManager, NothingKnownBeforeAnAnswer) {
    auto location = VPLocationManager::GetLocationManager();
    location->cleanup();
    EXPECT_EQ(location->getTimeDelta(), 0.0);
    EXPECT_EQ(location->getCurrentTimeZone(), "");
    location->setup();
    EXPECT_EQ(location->currentLatitude(), "");
    location->delegate(nullptr);
    EXPECT_FALSE(location->delegate());
}
