/*
 * Tests the shared default NotificationCenter and ns::Observable. An observer is registered with
 * an owner object and a name and may filter by sender; posts reach matching observers before post
 * returns, carrying userInfo. Observers whose owner has been destroyed are not called and are
 * dropped from the center. They can be removed by owner, by owner and name, or by the token
 * returned from addObserverForName, and removing anything unknown is a no-op. One test posts from
 * four threads at once, and the last test covers Observable's old and new value callbacks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/NotificationCenter.h"
#include "foundation/Observable.h"
#include "foundation/testing/Testing.h"

using ns::NotificationCenter;

namespace {
struct Listener : ns::Object {
    std::vector<std::string> received;
};
}  // namespace

class NotificationCenterTest : public ns::testing::Test {};

TEST_F(NotificationCenterTest, DeliversSynchronouslyWithUserInfo) {
    auto listener = ns::make<Listener>();
    // The callback captures only a weak reference, so it does not own the listener it writes into.
    ns::Weak<Listener> weak = listener;
    NotificationCenter::defaultCenter().addObserver(listener, "QualitySettingsChanged",
                                                    [weak](const ns::Notification& n) {
                                                        if (auto l = weak.lock()) l->received.push_back(n.userInfo["q"].stringValue());
                                                    });
    // The arguments are name, sender and userInfo; the sender here is left empty.
    NotificationCenter::defaultCenter().post("QualitySettingsChanged", {}, {{"q", "high"}});
    NotificationCenter::defaultCenter().post("SomethingElse");
    // Checked right after posting with no waiting, so delivery happens inside post, and the post
    // of "SomethingElse" never reached this observer.
    EXPECT_EQ(listener->received, (std::vector<std::string>{"high"}));
}

TEST_F(NotificationCenterTest, SenderFilterMatchesByIdentity) {
    auto listener = ns::make<Listener>();
    auto sender = ns::make<ns::Object>();
    auto stranger = ns::make<ns::Object>();
    int count = 0;
    NotificationCenter::defaultCenter().addObserver(listener, "PlayerNotifications",
                                                    [&](const ns::Notification&) { ++count; }, ns::Value(sender));
    NotificationCenter::defaultCenter().post("PlayerNotifications", ns::Value(stranger));
    NotificationCenter::defaultCenter().post("PlayerNotifications");
    NotificationCenter::defaultCenter().post("PlayerNotifications", ns::Value(sender));
    EXPECT_EQ(count, 1);
}

TEST_F(NotificationCenterTest, ExpiredObserversAreDroppedAndRemovalIsHarmless) {
    int count = 0;
    {
        auto listener = ns::make<Listener>();
        // The listener goes out of scope at the closing brace while its observer entry is still
        // registered.
        NotificationCenter::defaultCenter().addObserver(listener, "X", [&](const ns::Notification&) { ++count; });
        EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("X"), 1u);
    }
    // With its owner gone the callback is not run, and the expired entry is removed, which the
    // observer count of zero confirms.
    NotificationCenter::defaultCenter().post("X");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("X"), 0u);

    auto never = ns::make<Listener>();
    // Removing an owner that never registered, an owner and name, or an arbitrary token does
    // nothing and does not fail.
    NotificationCenter::defaultCenter().removeObserver(never);
    NotificationCenter::defaultCenter().removeObserver(never.get(), "X");
    NotificationCenter::defaultCenter().removeObserver(NotificationCenter::Token(12345));
}

TEST_F(NotificationCenterTest, RemovingOneNameKeepsTheOthers) {
    auto listener = ns::make<Listener>();
    int a = 0, b = 0;
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(listener, "A", [&](const ns::Notification&) { ++a; });
    center.addObserver(listener, "B", [&](const ns::Notification&) { ++b; });
    // Only the "A" registration goes; the same listener keeps receiving "B".
    center.removeObserver(listener.get(), "A");
    center.post("A");
    center.post("B");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    // An observer added by name alone has no owner to expire with, so it stays until its token is
    // removed, as the unchanged count after the second post shows.
    auto token = center.addObserverForName("A", [&](const ns::Notification&) { ++a; });
    center.post("A");
    center.removeObserver(token);
    center.post("A");
    EXPECT_EQ(a, 1);
}

TEST_F(NotificationCenterTest, PostsFromSeveralThreadsAreAllDelivered) {
    std::atomic<int> count{0};
    // count is atomic because the callback runs on each posting thread; 4 threads times 1000 posts
    // must give exactly 4000.
    auto token = NotificationCenter::defaultCenter().addObserverForName("Tick", [&](const ns::Notification&) { ++count; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) NotificationCenter::defaultCenter().post("Tick");
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(count.load(), 4000);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(Observable, ReportsOldAndNewWithOptionalInitialReport) {
    ns::Observable<int> rate(0);
    std::vector<std::pair<int, int>> changes;
    // Passing true reports once at registration with old and new both 0; each later assignment
    // reports the old and new values, removing a token twice is harmless, and the change to 5
    // comes after removal so it is not reported.
    auto token = rate.observe([&](const int& o, const int& n) { changes.emplace_back(o, n); }, true);
    rate = 1;
    rate.set(0);
    rate.removeObserver(token);
    rate.removeObserver(token);
    rate = 5;
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}}));
    EXPECT_EQ(rate.get(), 5);
}
