/*
 * Drives the shared API facade end to end against the test server's content routes, checking that
 * each entry point, whether it takes a dictionary or named arguments, builds the expected service
 * path and parses the reply. install() registers an SDK manager with a partner code and the
 * fixture's delegate. facade() fetches the shared instance on every call, so calls made before
 * install() run without a configuration. Refusals are checked synchronously: the failure callback
 * has already run once when the call returns, and the server journal stays empty. Replies that
 * need the server are awaited with runUntil until the outcome reports done.
 */
#include <gtest/gtest.h>

#include "sdk/VPOrvelVexloError.h"
#include "sdk/model/VPDistributor.h"
#include "sdk/model/VPGame.h"
#include "sdk/model/VPPromo.h"
#include "sdk/model/VPSchedule.h"
#include "sdk/model/VPSupport.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

using Text = std::optional<std::string>;
// Empty optional, passed where a test wants an argument absent rather than empty; the refusal
// cases show it treated like a missing brand.
const Text none = std::nullopt;

class VPAPIManagerContentTest : public ContentTest {
  protected:
    // With the default code, videoAPIForNetwork and scheduleAPIForNetwork refuse (see
    // PartnerLookupsOutsidePartnerModeFail). PartnerLookupsInPartnerMode passes another code,
    // which lets both reach the server.
    void install(const char* partner = "003_2") { VPSDKManager::getSDKManager(partner, "001", "2.0", 1, delegate); }
    ns::Ref<VPAPIManager> facade() { return VPAPIManager::sharedInstance(); }
    template <class T>
    void wait(Outcome<T>& outcome) {
        // EXPECT rather than ASSERT, so a timed-out wait is reported but the caller goes on and
        // its own checks show what was missing.
        EXPECT_TRUE(ns::testing::runUntil([&] { return outcome.done(); }));
    }
    // One delegate per fixture, handed to the SDK manager by install().
    std::shared_ptr<TestSDKDelegate> delegate = std::make_shared<TestSDKDelegate>();
};

}  // namespace

TEST_F(VPAPIManagerContentTest, DictionaryFormsReachTheirServices) {
    install();
    Outcome<ns::Ref<VPDistributors>> providers;
    facade()->getDistributorsWithParams(ns::Dictionary{{"brand", "001"}, {"device", "003"}, {"tier", "0"}},
                                        providers.success(), providers.failure());
    wait(providers);
    // The distributors reply lists three providers.
    EXPECT_EQ(providers.value->distributors.size(), 3u);
    // No affiliate key is in the dictionary, so the last segment is -1, after brand 001, device
    // 003 and tier 0.
    EXPECT_EQ(onlyRequest("/vp2/ws/s/presentation/2018/distributors/*"),
              "/vp2/ws/s/presentation/2018/distributors/001/003/0/-1");

    Outcome<ns::Ref<VPMVPDPicker>> picker;
    // Named picker form; the result is a single record that echoes the requested video ID.
    facade()->getMvpdpickerWithBrand("001", "003", "1", "E10010208", "video", picker.success(), picker.failure());
    wait(picker);
    EXPECT_EQ(picker.value->videoID, "E10010208");  // one picker, not a list

    // The configuration's promo template spells its video placeholder VIDEOID.
    Outcome<ns::Ref<VPPromo>> promo;
    // The arguments fill the brand, device, video and playlist segments and then the trailing 0,
    // in the order the path check below shows.
    facade()->getPromoWithBrand("001", "003", "E10050309", "PL-SH1005", "0", promo.success(), promo.failure());
    wait(promo);
    EXPECT_EQ(onlyRequest("/vp2/ws/presentation/2013/promo/*"),
              "/vp2/ws/presentation/2013/promo/001/003/E10050309/PL-SH1005/0");
    EXPECT_EQ(promo.value->moreVideos.size(), 3u);

    Outcome<ns::Ref<VPGame>> game;
    // The game lookup needs only the brand and gameID keys.
    facade()->getGameWithParams(ns::Dictionary{{"brand", "001"}, {"gameID", "GM2003"}}, game.success(), game.failure());
    wait(game);
    EXPECT_EQ(game.value->title, "Pocket Rescue");

    Outcome<ns::Ref<VPSupport>> support;
    facade()->getSupportWithBrand("001", "003", support.success(), support.failure());
    wait(support);
    // Support replies nest their issues under help.
    EXPECT_EQ(support.value->help->helpissues.size(), 3u);
}

TEST_F(VPAPIManagerContentTest, RefusalsBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::function<void(VPAPIManager::Failure)> call;
        // The code is per entry point: the same brand message comes with different codes for
        // games, promo and providers.
        long long code;
        const char* message;
    };
    auto f = [this] { return facade(); };
    std::vector<Case> cases = {
        {"games without brand", [&](auto fail) { f()->getGameWithBrand("", "003", "GM2001", none, nullptr, fail); },
         6014, "valid brand id is required"},
        {"promo with the null placeholder",
         [&](auto fail) { f()->getPromoWithBrand(none, "003", "v", "p", "0", nullptr, fail); }, 6009,
         "valid brand id is required"},
        {"providers without brand",
         [&](auto fail) {
             // The dictionary has a device but no brand key, so the brand check refuses.
             f()->getDistributorsWithParams(ns::Dictionary{{"device", "003"}}, nullptr, fail);
         },
         6010, "valid brand id is required"},
        {"picker without configuration",
         [&](auto fail) {
             // This test never calls install(), so a brand alone passes the brand check but path
             // derivation then fails.
             f()->getMvpdpickerWithParams(ns::Dictionary{{"brand", "001"}}, nullptr, fail);
         },
         6011, "mvpdpicker service could not derive proper path"},
        {"support without configuration", [&](auto fail) { f()->getSupportWithBrand("001", "003", nullptr, fail); },
         6012, "utils support service could not derive proper path"},
        {"ticket without configuration",
         [&](auto fail) { f()->sendSupportFeedbackWithBrand("001", "003", "t", nullptr, fail); }, 6013,
         "utils support ticket service could not derive proper path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome<int> outcome;
        // The success callback is null in every case; only a refusal is expected.
        c.call(outcome.failure());
        ASSERT_EQ(outcome.failures, 1);  // before the call returned
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(outcome.message, c.message);
    }
    // No case reached the server.
    EXPECT_TRUE(server().journal().empty());
}

TEST_F(VPAPIManagerContentTest, ServiceFailuresKeepTheCallsCodeAndTheServicesMessage) {
    install();
    devserver::Fault fault;
    fault.status = 500;
    // Every distributors path answers with status 500.
    server().addFault("/vp2/ws/s/presentation/2018/distributors/*", fault);
    Outcome<ns::Ref<VPDistributors>> outcome;
    facade()->getDistributorsWithBrand("001", "003", "0", "KQRL", outcome.success(), outcome.failure());
    wait(outcome);
    ASSERT_EQ(outcome.failures, 1);
    // The code is the distributor call's own, the same one its missing-brand refusal uses.
    EXPECT_EQ(outcome.error->code, 6010);
    EXPECT_EQ(outcome.reason(), "distributor service has failed");
    // The message is the full request URL with the status appended directly; the fourth argument
    // became the last path segment.
    EXPECT_EQ(outcome.message, server().url("/vp2/ws/s/presentation/2018/distributors/001/003/0/KQRL") + "500");
}

TEST_F(VPAPIManagerContentTest, TicketIsSentWithoutASuccessCallback) {
    install();
    Outcome<int> failure;
    // Null success callback: the test watches the journal for the POST and checks that no failure
    // arrives.
    facade()->sendSupportFeedbackWithBrand("001", "003", "message=hello", nullptr, failure.failure());
    // Waits for exactly one POST under the utils path, because no success callback signals
    // completion.
    EXPECT_TRUE(ns::testing::runUntil([&] { return server().requests("/vp2/ws/utils/2013/*", "POST").size() == 1; }));
    // Drains the remaining work so that a late failure would be counted before the check below.
    ns::testing::runUntilIdle();
    EXPECT_EQ(failure.failures, 0);
}

TEST_F(VPAPIManagerContentTest, PartnerLookupsInPartnerMode) {
    install("comcast");
    Outcome<ns::Ref<VPVideos>> videos;
    facade()->videoAPIForNetwork("QIV", std::nullopt, std::nullopt, videos.success(), videos.failure());
    wait(videos);
    ASSERT_EQ(videos.successes, 1);
    // The partner video reply holds 192 items.
    ASSERT_EQ(videos.value->items.size(), 192u);
    // Items are held as a base type; the first is cast to VPVideo and must carry an episode.
    auto first = std::dynamic_pointer_cast<VPVideo>(videos.value->items[0]);
    ASSERT_TRUE(first && first->episode);
    EXPECT_EQ(first->brand, "001");
    // The device comes from the current settings, not from any argument of the call.
    EXPECT_EQ(first->device, VPSettings::current().deviceCode);
    EXPECT_EQ(first->mediaId, "E10010101");

    Outcome<ns::Ref<VPSchedule>> schedule;
    facade()->scheduleAPIForNetwork("001", std::nullopt, std::nullopt, -5, schedule.success(), schedule.failure());
    wait(schedule);
    ASSERT_EQ(schedule.successes, 1);
    EXPECT_EQ(schedule.value->videos.size(), 9u);
    EXPECT_EQ(schedule.value->videos[0]->brand, "001");

    Outcome<ns::Ref<VPVideos>> unknown;
    facade()->videoAPIForNetwork("nbc", std::nullopt, std::nullopt, unknown.success(), unknown.failure());
    // The unknown network is refused synchronously, so failures is read without waiting.
    ASSERT_EQ(unknown.failures, 1);
    EXPECT_EQ(unknown.message, "valid network id is required");
}

TEST_F(VPAPIManagerContentTest, PartnerLookupsOutsidePartnerModeFail) {
    // Without a configuration the plain video lookup's path check is the first to fail.
    Outcome<ns::Ref<VPVideos>> unconfigured;
    facade()->videoAPIForNetwork("001", std::nullopt, std::nullopt, unconfigured.success(), unconfigured.failure());
    ASSERT_EQ(unconfigured.failures, 1);
    EXPECT_EQ(unconfigured.error->code, 6001);
    EXPECT_EQ(unconfigured.message, "video service could not derive proper path");

    // After install() with the default code, both lookups are still refused, each with its own
    // code.
    install();
    Outcome<ns::Ref<VPVideos>> videos;
    facade()->videoAPIForNetwork("001", std::nullopt, std::nullopt, videos.success(), videos.failure());
    ASSERT_EQ(videos.failures, 1);
    EXPECT_EQ(videos.error->code, 6001);
    Outcome<ns::Ref<VPSchedule>> schedule;
    facade()->scheduleAPIForNetwork("001", std::nullopt, std::nullopt, 0, schedule.success(), schedule.failure());
    ASSERT_EQ(schedule.failures, 1);
    EXPECT_EQ(schedule.error->code, 6004);
    // No partner route was requested in either state.
    EXPECT_TRUE(server().requests("/vp2/orvel/*").empty());
}
