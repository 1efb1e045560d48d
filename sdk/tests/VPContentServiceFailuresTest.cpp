/*
 * Runs five GET content services against the test server's fault injection and checks how each one
 * fails. The Service table gives, per service, the pattern its faults are keyed on, the exact path
 * it requests, its error code, its parse-failure message, and a call that runs it through run. run
 * hands a fresh Outcome to the call, waits with finish, and condenses the result into an Ended.
 * Each test clears faults before every call, so each call sees only the fault it sets.
 */
#include <gtest/gtest.h>

#include "sdk/model/VPDistributor.h"
#include "sdk/model/VPGame.h"
#include "sdk/model/VPPromo.h"
#include "sdk/model/VPSupport.h"
#include "sdk/services/VPGamesService.h"
#include "sdk/services/VPMVPDPickerService.h"
#include "sdk/services/VPPromoService.h"
#include "sdk/services/VPSeasonService.h"
#include "sdk/services/VPUtilsSupportService.h"
#include "sdk/tests/ContentTestSupport.h"

// The failure paths of the GET services whose own tests drive only their parsers: each against
// the back end's fault injection, with the service's own error code.

namespace {

// One call of a service against the back end; what it ended in.
struct Ended {
    // Counts of success and failure callbacks received.
    int successes = 0;
    int failures = 0;
    // The error's code, or 0 when the outcome recorded no error.
    long long code = 0;
    std::string message;
    std::string reason;
    // Whether the callback ran on the main thread.
    bool onMainThread = false;
};

class VPContentServiceFailuresTest : public ContentTest {
  protected:
    // Passes call an Outcome whose success and failure callbacks the service invokes, waits for
    // them through finish, and then copies the counts, code, message, reason and thread flag.
    template <class T, class Call>
    Ended run(Call call) {
        auto outcome = std::make_shared<Outcome<ns::Ref<T>>>();
        call(outcome);
        EXPECT_TRUE(finish(outcome));
        Ended ended;
        ended.successes = outcome->successes;
        ended.failures = outcome->failures;
        ended.code = outcome->error ? outcome->error->code : 0;
        ended.message = outcome->message;
        ended.reason = outcome->reason();
        ended.onMainThread = outcome->onMainThread;
        return ended;
    }

    struct Service {
        const char* name;
        const char* pattern;    // the paths the service requests
        std::string requested;  // the path it requests here
        // The service's own error code, expected on every failure it reports.
        long long code;
        const char* parseFailure;  // none: a body that is not XML is an empty success
        std::function<Ended()> call;
    };

    std::vector<Service> services() {
        // Placeholders a call leaves unset become -1 in the requested path, as with promo's
        // playlist and games' show. The picker instead drops unset parameters from its query.
        return {
            {"promo", "/vp2/ws/presentation/2013/promo/*", "/vp2/ws/presentation/2013/promo/001/003/E10050309/-1/0",
             2009, "Parse failure of Promo response",
             [this] {
                 return run<VPPromo>([this](const auto& o) {
                     service<VPPromoService>(
                         "/vp2/ws/presentation/2013/promo/%BRAND%/%DEVICE%/%VIDEO%/%PLAYLISTID%/"
                         "%ACCESSLEVEL%")
                         ->promoWithBrand("001", "003", "E10050309", std::nullopt, "0", o->success(), o->failure());
                 });
             }},
            {"games", "/vp2/ws/s/contents/2020/games/*", "/vp2/ws/s/contents/2020/games/001/003/GM2001/-1", 2014,
             "Parse failure of Games response",
             [this] {
                 return run<VPGame>([this](const auto& o) {
                     service<VPGamesService>("/vp2/ws/s/contents/2020/games/%BRAND%/%DEVICE%/%GAMEID%/%SHOW%")
                         ->gameWithBrand("001", "003", "GM2001", std::nullopt, o->success(), o->failure());
                 });
             }},
            {"support", "/vp2/ws/utils/2015/support/*", "/vp2/ws/utils/2015/support/001/003", 2012,
             "Parse failure of Utils Support response",
             [this] {
                 return run<VPSupport>([this](const auto& o) {
                     service<VPUtilsSupportService>("/vp2/ws/utils/2015/support/%BRAND%/%DEVICE%")
                         ->supportWithBrand("001", "003", o->success(), o->failure());
                 });
             }},
            {"picker", "/api/ws/presentation/v1/mvpdpicker", "/api/ws/presentation/v1/mvpdpicker?brand=001&type=video",
             2011, nullptr,
             [this] {
                 return run<VPMVPDPicker>([this](const auto& o) {
                     service<VPMVPDPickerService>("/api/ws/presentation/v1/mvpdpicker")
                         ->mvpdpickerWithBrand("001", std::nullopt, std::nullopt, std::nullopt, "video", o->success(),
                                               o->failure());
                 });
             }},
            {"seasons", "/vp2/ws/s/contents/2012/seasons/*", "/vp2/ws/s/contents/2012/seasons/001/003/SH1001", 2005,
             nullptr,
             [this] {
                 return run<VPSeasons>([this](const auto& o) {
                     service<VPSeasonService>("/vp2/ws/s/contents/2012/seasons/%BRAND%/%DEVICE%/%SHOW%")
                         ->seasonsWithBrand("001", "003", "SH1001", o->success(), o->failure());
                 });
             }},
        };
    }
};

}  // namespace

TEST_F(VPContentServiceFailuresTest, StatusAndTransportFailuresCarryTheServicesCode) {
    devserver::Fault status503;
    status503.status = 503;
    devserver::Fault reset;
    reset.breakage = devserver::Fault::Break::CloseBeforeHeaders;
    for (const auto& s : services()) {
        SCOPED_TRACE(s.name);
        server().clearFaults();
        server().addFault(s.pattern, status503);
        Ended status = s.call();
        // A 503 gives exactly one failure whose message is the full requested URL followed by the
        // status, also used as the reason, delivered on the main thread.
        ASSERT_EQ(status.failures, 1);
        EXPECT_EQ(status.code, s.code);
        EXPECT_EQ(status.message, server().url(s.requested) + "503");
        EXPECT_EQ(status.reason, status.message);
        EXPECT_TRUE(status.onMainThread);

        server().clearFaults();
        server().addFault(s.pattern, reset);
        Ended transport = s.call();
        // A connection closed before headers also fails with the service's code, but with a
        // non-empty message and off the main thread.
        ASSERT_EQ(transport.failures, 1);
        EXPECT_EQ(transport.code, s.code);
        EXPECT_FALSE(transport.message.empty());
        EXPECT_FALSE(transport.onMainThread);
    }
}

TEST_F(VPContentServiceFailuresTest, ABodyThatIsNotXMLIsNeverServedAgain) {
    devserver::Fault notXML;
    notXML.status = 200;
    notXML.body = "this is not XML";
    for (const auto& s : services()) {
        SCOPED_TRACE(s.name);
        server().clearFaults();
        server().clearJournal();
        server().addFault(s.pattern, notXML);
        Ended first = s.call();
        // Services with a parse-failure message fail with it; the rest take the text as an empty
        // record.
        if (s.parseFailure) {
            ASSERT_EQ(first.failures, 1);
            EXPECT_EQ(first.code, s.code);
            EXPECT_EQ(first.message, s.parseFailure);
            EXPECT_EQ(first.reason, s.parseFailure);
        } else {
            EXPECT_EQ(first.successes, 1);  // an empty record
        }
        // The same call again goes to the back end: the broken reply was not cached.
        server().clearFaults();
        Ended second = s.call();
        // With the fault cleared, the real reply parses as one success.
        EXPECT_EQ(second.successes, 1);
        EXPECT_EQ(server().requests(s.pattern).size(), 2u);
    }
}
