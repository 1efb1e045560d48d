/*
 * Shared fixtures for playback tests. Delegates and outcome records count what a media's road
 * reported, and a recorder keeps playback notifications in arrival order. A test base points
 * entitlement at the in-process back end and waits for work in flight. Tests start a road with
 * start, drive simulated time with play, which settles after each step, and read results from the
 * recorders. serveGeo installs a geolocation reply with a chosen server clock.
 */
#pragma once

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/OperationQueue.h"
#include "net/URLConnection.h"
#include "sdk/VPHttpSync.h"
#include "sdk/VPSettings.h"
#include "sdk/playback/VPAuthToken.h"
#include "sdk/playback/VPEventPlayer.h"
#include "sdk/playback/VPMedia.h"
#include "sdk/playback/VPPlayer.h"
#include "sdk/tests/SdkTestSupport.h"

// A media's authorisation delegate that records what the road asked and reported.
class RecordingAuthDelegate : public VPAuthDelegate {
  public:
    // Counters only go up; lastMessage holds the text of the latest failure.
    std::atomic<int> tokenRequests{0}, successes{0}, failures{0};
    std::string lastMessage;
    void onAuthorizationSuccess(const ns::Ref<VPMedia>&) override { ++successes; }
    void onAuthorizationFailure(const ns::Ref<VPMedia>&, const std::string& message) override {
        lastMessage = message;
        ++failures;
    }
    void onAuthorizationTokenRequest(const ns::Ref<VPMedia>&) override { ++tokenRequests; }
};

// What a media's road ended in.
struct RoadOutcome {
    // Guards every field; the road's callbacks and the test's reads both take it.
    std::mutex mutex;
    int successes = 0, failures = 0;
    std::string assetUrl;
    std::optional<ns::Error> error;
    std::string message;
    // True once either callback has run at least once.
    bool done() {
        std::lock_guard lock(mutex);
        return successes + failures > 0;
    }
    std::string reason() {
        std::lock_guard lock(mutex);
        return error ? error->localizedFailureReason().value_or("") : "";
    }
    long long code() {
        std::lock_guard lock(mutex);
        return error ? error->code : 0;
    }
};

// Notifications of the playback road, recorded in order.
struct PlaybackRecorder {
    struct Entry {
        std::string name;
        ns::Notification notification;
    };
    std::vector<Entry> entries;
    std::vector<ns::NotificationCenter::Token> tokens;

    // Subscribes to six notification names on the default centre. The closures capture this, so
    // the recorder must stay in place until its destructor removes them.
    PlaybackRecorder() {
        for (const char* name : {kPlayerNotifications, kPlayerTrackingNotifications, kPlayerWillPlay,
                                 kPlayerItemNotifications, kAdEventNotifications, kServerAdEventNotifications})
            tokens.push_back(ns::NotificationCenter::defaultCenter().addObserverForName(
                name, [this, name](const ns::Notification& n) {
                    entries.push_back({name, n});
                }));
    }
    ~PlaybackRecorder() {
        for (auto token : tokens) ns::NotificationCenter::defaultCenter().removeObserver(token);
    }
    // Yields the "trackingEvent" string of each tracking notification, in order.
    std::vector<std::string> tracking() const {
        std::vector<std::string> events;
        for (const auto& e : entries)
            if (e.name == kPlayerTrackingNotifications)
                events.push_back(e.notification.userInfo["trackingEvent"].stringValue());
        return events;
    }
    int count(const std::string& event) const {
        int n = 0;
        // Each matching event adds one, since the comparison converts to 0 or 1.
        for (const auto& e : tracking()) n += e == event;
        return n;
    }
    std::vector<ns::Dictionary> named(const std::string& name) const {
        std::vector<ns::Dictionary> out;
        for (const auto& e : entries)
            if (e.name == name) out.push_back(e.notification.userInfo);
        return out;
    }
    // The boundary names and player states relayed as player metadata, in order.
    std::vector<std::string> metadataStates() const {
        std::vector<std::string> out;
        for (const auto& e : entries) {
            if (e.name != kPlayerNotifications) continue;
            // Only the first element of the status array is read, and only when it is a
            // VPMetadata; a missing state is recorded as an empty string.
            const ns::Array* status = e.notification.userInfo["PlayerStatusNotification"].arrayPtr();
            if (!status || status->empty()) continue;
            if (auto m = (*status)[0].objectAs<VPMetadata>()) out.push_back(m->playerState.value_or(""));
        }
        return out;
    }
    std::vector<std::string> pellixIds() const {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (e.name == kPlayerTrackingNotifications) {
                auto id = e.notification.userInfo["map"]["pellixid"].stringValue();
                // Skips "none" and consecutive repeats: ids a, a, none, a, b give a, b, while a,
                // b, a stays a, b, a.
                if (id != "none" && (out.empty() || out.back() != id)) out.push_back(id);
            }
        return out;
    }
};

class PlaybackTest : public SdkTest {
  protected:
    void SetUp() override {
        SdkTest::SetUp();
        // Clears event items left by an earlier test before this one starts.
        VPEventPlayer::resetManagerEventItemsForTesting();
        VPSettings::update([this](VPSettings& s) {
            // Entitlement manifests are fetched from the in-process back end.
            s.entitlementManifestURL = server().url("/vp2/ws-secure/entitlement/2016/playmanifest");
        });
    }
    void TearDown() override {
        // Waits for outstanding work before the resets below. The watched items are cleared
        // because their list outlives each test.
        ns::testing::runUntilQuiet(outsideTheRuntimeIsQuiet);
        VPEventPlayer::resetManagerEventItemsForTesting();
        watchedItems().clear();
        SdkTest::TearDown();
    }

    // Starts the media's road, recording its outcome.
    std::shared_ptr<RoadOutcome> start(const ns::Ref<VPMedia>& media) {
        auto outcome = std::make_shared<RoadOutcome>();
        // Both callbacks hold the shared outcome, so it stays alive however late they run.
        media->getPlayableAssetOnSuccess(
            [outcome](const ns::Ref<VPMedia>&, const std::string& url) {
                std::lock_guard lock(outcome->mutex);
                ++outcome->successes;
                outcome->assetUrl = url;
            },
            [outcome](const ns::Error& error, const std::string& message) {
                std::lock_guard lock(outcome->mutex);
                ++outcome->failures;
                outcome->error = error;
                outcome->message = message;
            });
        return outcome;
    }
    bool finish(const std::shared_ptr<RoadOutcome>& outcome) {
        return ns::testing::runUntil([&] { return outcome->done(); });
    }
    // Builds a token from a fixed dictionary in which only the token text varies.
    static ns::Ref<VPAuthToken> providerToken(const std::string& token = "tok") {
        return VPAuthToken::initAuthToken(ns::Dictionary{{"token", token},
                                                         {"token_type", "ap"},
                                                         {"token_provider", "ap"},
                                                         {"adobe_requestor_id", "QRL"},
                                                         {"adobe_resource_id", "resource"}});
    }
    // What the runtime's own quiescence check cannot see: transfers on their own threads, the
    // library's HTTP queue, and players' items between their steps.
    static bool outsideTheRuntimeIsQuiet() {
        if (ns::URLConnection::activeTransfers() != 0) return false;
        if (VPHttpSync::getSharedInstance()->sharedHttpQue()->operationCount() != 0) return false;
        // Expired items are skipped; a live item that is still loading means work is not yet
        // quiet.
        for (const auto& weak : watchedItems())
            if (auto item = weak.lock(); item && item->isLoading()) return false;
        return true;
    }
    // Lets all work in flight finish without moving the clock: transfers, the hops of their
    // results through the queues and the main loop, and what those start in turn.
    static void settle() {
        EXPECT_TRUE(ns::testing::runUntilQuiet(outsideTheRuntimeIsQuiet)) << "work still in flight";
    }
    // Items whose transfers settle() waits for.
    static std::vector<ns::Weak<av::PlayerItem>>& watchedItems() {
        // A function-local static that lives across tests, hence the clear in TearDown.
        static std::vector<ns::Weak<av::PlayerItem>> items;
        return items;
    }
    static void watch(const ns::Ref<av::Player>& player) {
        if (player && player->currentItem()) watchedItems().push_back(player->currentItem());
    }
    static void play(double seconds, double step = 1.0) {
        // Advances in steps of step, shortening the last one and settling after each: play(2.5)
        // advances 1, 1 and 0.5. The 1e-9 margin stops rounding error from adding a near-zero
        // extra step.
        for (double done = 0; done < seconds - 1e-9; done += step) {
            ns::testing::advance(std::min(step, seconds - done));
            settle();
        }
    }
};

// Makes the back end's geolocation answer with the given stations (XML "affiliate" elements) and
// a server clock `secondsBehind` seconds behind the device's (negative: ahead). The device clock
// is first moved to a whole second, so the clock adjustment comes out exact.
inline void serveGeo(devserver::DevServer& server, const std::string& affiliates, double secondsBehind) {
    double now = ns::Date::now().timeIntervalSince1970();
    // Moves to the next whole second: a clock at 100.3 advances 0.7 to 101.0.
    if (double frac = now - std::floor(now); frac > 0) ns::testing::advance(1 - frac);
    server.route("POST", "/vp2/ws/utils/2015/geo/video/geolocation", [affiliates, secondsBehind](const auto&) {
        static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // Server time is the device time minus secondsBehind, rounded: device time 101 with
        // secondsBehind 30 gives 71.
        time_t t = time_t(std::llround(ns::Date::now().timeIntervalSince1970() - secondsBehind));
        std::tm tm{};
        gmtime_r(&t, &tm);
        char time[64];
        // Writes the time from its UTC breakdown as day name, day, month name, four-digit year and
        // clock time, with a +0000 offset.
        std::snprintf(time, sizeof time, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                      kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
        // The affiliates text is inserted as given, so callers pass whole XML elements.
        return devserver::Response::xml("<geo><affiliates>" + affiliates +
                                        "</affiliates><user allowed=\"true\" id=\"U\"><city>Springfield</city>"
                                        "<zipcode>10001</zipcode><time>" +
                                        std::string(time) + "</time></user></geo>");
    });
}
