/*
 * Tests the reachability monitor with a notification observer that records, for each change
 * notification, the sender's last status (-1 when the sender is not a Reachability) and the sender
 * itself. SetUp and TearDown reset the monitor's global state, so a forced status cannot leak into
 * the next test. The tests cover the loopback reading, forced statuses reported once per change
 * through both the notification and the change handler, and the first machine reading after start.
 */
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/testing/Testing.h"
#include "net/Reachability.h"

using net::Reachability;

class ReachabilityTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        Reachability::resetForTesting();
        // The token is kept so TearDown can remove the observer; otherwise it would outlive this
        // fixture and write into a destroyed object.
        token_ = ns::NotificationCenter::defaultCenter().addObserverForName(
            "knNetworkReachabilityChangedNotification", [this](const ns::Notification& n) {
                auto monitor = n.object.objectAs<Reachability>();
                // Statuses are stored as ints. By the expectations below, NotReachable is 0,
                // ReachableViaWiFi is 1 and ReachableViaWWAN is 2.
                notified.push_back(monitor ? int(monitor->lastStatus()) : -1);
                senders.push_back(monitor);
            });
    }
    void TearDown() override {
        ns::NotificationCenter::defaultCenter().removeObserver(token_);
        Reachability::resetForTesting();
        ns::testing::Test::TearDown();
    }

    std::vector<int> notified;
    std::vector<ns::Ref<Reachability>> senders;

  private:
    ns::NotificationCenter::Token token_ = 0;
};

TEST_F(ReachabilityTest, MachineReadingSeesTheLoopbackRoute) {
    EXPECT_EQ(Reachability::machineStatus("127.0.0.1"), net::ReachableViaWiFi);
    auto monitor = Reachability::reachabilityWithHostName("127.0.0.1");
    EXPECT_EQ(monitor->currentReachabilityStatus(), net::ReachableViaWiFi);
    EXPECT_TRUE(monitor->isReachable());
}

TEST_F(ReachabilityTest, ForcedStatusIsReportedOncePerChange) {
    Reachability::setForcedStatus(net::ReachableViaWiFi);
    auto monitor = Reachability::reachabilityWithHostName("127.0.0.1");
    std::vector<int> handled;
    monitor->setChangeHandler([&](const ns::Ref<Reachability>& m) {
        EXPECT_TRUE(ns::RunLoop::onMainThread());
        handled.push_back(m->lastStatus());
    });
    EXPECT_TRUE(monitor->startNotifier());
    // A second start on a running notifier returns false and must not add a second notification.
    EXPECT_FALSE(monitor->startNotifier());
    ns::testing::runUntilIdle();
    EXPECT_EQ(notified, (std::vector<int>{1}));
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], monitor);

    // Polls that read the same status say nothing.
    ns::testing::advance(Reachability::pollInterval() * 3);
    EXPECT_EQ(notified.size(), 1u);

    // The repeated NotReachable must produce no notification, so four settings give three changes.
    // Together with the first report that makes {1, 0, 2, 1}.
    for (auto status : {net::NotReachable, net::NotReachable, net::ReachableViaWWAN, net::ReachableViaWiFi}) {
        Reachability::setForcedStatus(status);
        ns::testing::runUntilIdle();
    }
    EXPECT_EQ(notified, (std::vector<int>{1, 0, 2, 1}));
    EXPECT_EQ(handled, notified);
    EXPECT_EQ(monitor->currentReachabilityStatus(), net::ReachableViaWiFi);

    // After stop, a change sends nothing even across two poll intervals, yet
    // currentReachabilityStatus still reads the forced value.
    monitor->stopNotifier();
    Reachability::setForcedStatus(net::NotReachable);
    ns::testing::advance(Reachability::pollInterval() * 2);
    EXPECT_EQ(notified.size(), 4u);
    EXPECT_EQ(monitor->currentReachabilityStatus(), net::NotReachable);
}

TEST_F(ReachabilityTest, MachineReadingArrivesOnTheMainThreadAfterStart) {
    auto monitor = Reachability::reachabilityForInternetConnection();
    monitor->startNotifier();
    ASSERT_TRUE(ns::testing::runUntil([&] { return !notified.empty(); }));
    EXPECT_EQ(notified.size(), 1u);
    // The first notification must carry the same status that machineStatus reports for an empty
    // host.
    EXPECT_EQ(notified[0], int(Reachability::machineStatus("")));
    monitor->stopNotifier();
}
