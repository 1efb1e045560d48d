/*
 * Exercises the shared API facade's show, season, layout, module, entitlement and play-manifest
 * entry points against the test server. SetUp registers the SDK manager, so every test starts
 * configured. Tests compare exact request targets through onlyRequest, clearing the journal
 * between forms that share a route, and wait for asynchronous outcomes with runUntil. Table cases
 * cover how a module size is forwarded and how each refusal carries its call's own code before
 * anything is sent. The failure test ends by calling cleanup() on the shared instance, after which
 * path derivation refuses.
 */
#include <gtest/gtest.h>

#include "sdk/VPOrvelVexloError.h"
#include "sdk/model/VPLayout.h"
#include "sdk/model/VPModule.h"
#include "sdk/model/VPShow.h"
#include "sdk/playback/VPAuthToken.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

using Text = std::optional<std::string>;
const Text none = std::nullopt;

class VPAPIManagerPagesTest : public ContentTest {
  protected:
    // The base SetUp runs first; registration then happens before each test body, so no test here
    // needs its own install step.
    void SetUp() override {
        ContentTest::SetUp();
        VPSDKManager::getSDKManager("003_2", "001", "2.0", 1, delegate);
    }
    ns::Ref<VPAPIManager> facade() { return VPAPIManager::sharedInstance(); }
    template <class T>
    void wait(Outcome<T>& outcome) {
        EXPECT_TRUE(ns::testing::runUntil([&] { return outcome.done(); }));
    }
    // One delegate per fixture, given to the SDK manager in SetUp.
    std::shared_ptr<TestSDKDelegate> delegate = std::make_shared<TestSDKDelegate>();
};

}  // namespace

TEST_F(VPAPIManagerPagesTest, EachFormReachesItsService) {
    Outcome<ns::Ref<VPShows>> all;
    facade()->getShowsWithBrand("001", "003", all.success(), all.failure());
    wait(all);
    // Without a show ID the path ends in a slash after brand and device.
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2012/showlist/*"), "/vp2/ws/s/contents/2012/showlist/001/003/");
    ASSERT_TRUE(all.value);
    EXPECT_EQ(all.value->shows.size(), 12u);

    // Cleared so that onlyRequest sees only the single-show call on the same route.
    server().clearJournal();
    Outcome<ns::Ref<VPShows>> one;
    // The overload with a show ID appends it as the last segment.
    facade()->getShowsWithBrand("001", "003", "SH1005", one.success(), one.failure());
    wait(one);
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2012/showlist/*"), "/vp2/ws/s/contents/2012/showlist/001/003/SH1005");

    Outcome<ns::Ref<VPSeasons>> seasons;
    // The seasons path is brand, device and show, taken from the dictionary keys.
    facade()->getSeasonsWithParams(ns::Dictionary{{"brand", "001"}, {"device", "003"}, {"show", "SH1001"}},
                                   seasons.success(), seasons.failure());
    wait(seasons);
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2012/seasons/*"), "/vp2/ws/s/contents/2012/seasons/001/003/SH1001");
    EXPECT_EQ(seasons.successes, 1);

    // The named layout form fills its keys in order; "event" only comes through a dictionary.
    Outcome<ns::Ref<VPLayout>> layout;
    // The five trailing none arguments are left out of the query, leaving only brand, device,
    // authlevel and type.
    facade()->getLayoutWithBrand("001", "003", "0", "shows", none, none, none, none, none, layout.success(),
                                 layout.failure());
    wait(layout);
    EXPECT_EQ(onlyRequest("/api/ws/presentation/v1/layout"),
              "/api/ws/presentation/v1/layout?brand=001&device=003&authlevel=0&type=shows");
    EXPECT_EQ(layout.successes, 1);
}

// The size reaches the query as size from the named form's size argument and from a dictionary
// limit key, but not from a dictionary size key.
TEST_F(VPAPIManagerPagesTest, TheModuleSizeTravelsUnderLimit) {
    struct Case {
        const char* name;
        std::function<void(VPAPIManager::ModuleSuccess, VPAPIManager::Failure)> call;
        const char* target;
    };
    auto f = [this] { return facade(); };
    const std::vector<Case> cases = {
        {"named form",
         [&](auto ok, auto fail) {
             // Named form: start 0 and size 9 follow type in the query, and every unset argument
             // is omitted.
             f()->getModuleWithBrand("001", none, "tg-latest-episodes", "tilegroup", none, none, none, none, none, none,
                                     none, "0", "9", none, none, none, none, ok, fail);
         },
         "/api/ws/presentation/v1/module/tg-latest-episodes?brand=001&type=tilegroup&start=0&size=9"},
        {"dictionary with limit",
         [&](auto ok, auto fail) {
             // The dictionary's limit key becomes size=9 in the query.
             f()->getModuleWithParams(
                 ns::Dictionary{{"brand", "001"}, {"moduleID", "tg-latest-episodes"}, {"limit", "9"}}, ok, fail);
         },
         "/api/ws/presentation/v1/module/tg-latest-episodes?brand=001&size=9"},
        {"dictionary with size only",
         [&](auto ok, auto fail) {
             // A size key in the dictionary is dropped, so the query carries brand only.
             f()->getModuleWithParams(
                 ns::Dictionary{{"brand", "001"}, {"moduleID", "tg-latest-episodes"}, {"size", "9"}}, ok, fail);
         },
         "/api/ws/presentation/v1/module/tg-latest-episodes?brand=001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that onlyRequest sees this case's request alone.
        server().clearJournal();
        Outcome<ns::Ref<VPModule>> module;
        c.call(module.success(), module.failure());
        wait(module);
        EXPECT_EQ(module.successes, 1);
        EXPECT_EQ(onlyRequest("/api/ws/presentation/v1/module/*"), c.target);
    }
}

TEST_F(VPAPIManagerPagesTest, FailuresCarryEachCallsCode) {
    struct Case {
        const char* name;
        std::function<void(VPAPIManager::Failure)> call;
        long long code;
        const char* reason;
        const char* message;
    };
    auto f = [this] { return facade(); };
    // Reason and message are the same in every case; only the code tells the entry points apart.
    const std::vector<Case> cases = {
        {"shows without brand", [&](auto fail) { f()->getShowsWithBrand(none, "003", nullptr, fail); }, 6002,
         "brand parameter was nil or invalid", "valid brand id is required"},
        {"seasons with an empty brand",
         [&](auto fail) {
             // An empty brand string is refused like a missing one.
             f()->getSeasonsWithParams(ns::Dictionary{{"brand", ""}}, nullptr, fail);
         },
         6005, "brand parameter was nil or invalid", "valid brand id is required"},
        {"layout with the null placeholder",
         [&](auto fail) {
             // The named layout form given none as the brand.
             f()->getLayoutWithBrand(none, "003", "0", "shows", none, none, none, none, none, nullptr, fail);
         },
         6007, "brand parameter was nil or invalid", "valid brand id is required"},
        {"module without brand", [&](auto fail) { f()->getModuleWithParams(ns::Dictionary{}, nullptr, fail); }, 6008,
         "brand parameter was nil or invalid", "valid brand id is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome<int> outcome;
        // The success callback is null; only a refusal is expected.
        c.call(outcome.failure());
        // Refused before the call returns.
        ASSERT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(outcome.reason(), c.reason);
        EXPECT_EQ(outcome.message, c.message);
    }
    // Neither route saw a request from any of the refused cases.
    EXPECT_TRUE(server().requests("/api/ws/presentation/v1/*").empty());
    EXPECT_TRUE(server().requests("/vp2/ws/s/contents/2012/*").empty());

    // A service failure keeps the call's code and the service's message.
    server().addFault("/api/ws/presentation/v1/layout", devserver::Fault{.status = 500});
    Outcome<ns::Ref<VPLayout>> failed;
    // The dictionary form takes the layout type under pageType.
    f()->getLayoutWithParams(ns::Dictionary{{"brand", "001"}, {"pageType", "shows"}}, failed.success(),
                             failed.failure());
    wait(failed);
    ASSERT_EQ(failed.failures, 1);
    // The code matches the one the layout refusal above uses.
    EXPECT_EQ(failed.error->code, 6007);
    // The service's message text isn't fixed here, so only its presence is checked.
    EXPECT_FALSE(failed.message.empty());

    // After clean-up there is no configuration: the path check refuses.
    VPAPIManager::sharedInstance()->cleanup();
    Outcome<ns::Ref<VPShows>> unconfigured;
    // With no configuration left, the brand passes but the path check fails synchronously.
    f()->getShowsWithParams(ns::Dictionary{{"brand", "001"}}, unconfigured.success(), unconfigured.failure());
    ASSERT_EQ(unconfigured.failures, 1);
    EXPECT_EQ(unconfigured.message, "show service could not derive proper path");
}

// The named entitlement and play-manifest forms carry the two ad values their steps require.
TEST_F(VPAPIManagerPagesTest, NamedPlaybackFormsPassTheAdValues) {
    // The token is built from token and token_type keys and reused for all three calls.
    auto token = VPAuthToken::initAuthToken(ns::Dictionary{{"token", "tok"}, {"token_type", "ap"}});
    Outcome<ns::Ref<VPEntitlement>> entitlement;
    // Short form: brand, device, video ID, type and token, then the ad ID and the tracking value.
    facade()->getEntitlementWithBrand("001", "003", "E1", "lf", token, "AD-7", "1", entitlement.success(),
                                      entitlement.failure());
    wait(entitlement);
    EXPECT_EQ(entitlement.successes, 1);
    // The entitlement is sent as a POST form whose fields are read back by name.
    auto forms = server().requests("/vp2/ws-secure/entitlement/2016/authorize", "POST");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].field("video_id"), "E1");
    EXPECT_EQ(forms[0].field("adid"), "AD-7");
    EXPECT_EQ(forms[0].field("tracking"), "1");

    Outcome<ns::Ref<VPEntitlement>> longForm;
    // The long form adds five arguments before the token and one after it, then the same ad ID and
    // tracking value; only success is checked.
    facade()->getEntitlementWithBrand("001", "003", "E2", "lf", "KQRL", "Springfield", "40.7", "-74.0", "10001", token,
                                      "high", "AD-7", "1", longForm.success(), longForm.failure());
    wait(longForm);
    EXPECT_EQ(longForm.successes, 1);

    Outcome<ns::Ref<VPPlayManifest>> manifest;
    facade()->getPlayManifestWithBrand("001", "003", "E3", "lf", token, "AD-7", "1", manifest.success(),
                                       manifest.failure());
    wait(manifest);
    // Prints the message if the call failed.
    EXPECT_EQ(manifest.successes, 1) << manifest.message;
    auto manifestForms = server().requests("/vp2/ws-secure/entitlement/2016/playmanifest", "POST");
    ASSERT_EQ(manifestForms.size(), 1u);
    EXPECT_EQ(manifestForms[0].field("adid"), "AD-7");

    // Without them the steps still refuse, before anything is sent.
    Outcome<ns::Ref<VPPlayManifest>> refused;
    // none in the ad ID slot: refused synchronously, so no wait is needed.
    facade()->getPlayManifestWithBrand("001", "003", "E4", "lf", token, none, "1", refused.success(),
                                       refused.failure());
    ASSERT_EQ(refused.failures, 1);
    EXPECT_EQ(refused.message, "adId is a required parameter and cannot be null or empty");
}
