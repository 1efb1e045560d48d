#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"

namespace net {

enum NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Posted on the main thread, with the monitor as its object, whenever a started monitor's status
// changes (the first reading after startNotifier counts as a change).
inline constexpr const char* kReachabilityChangedNotification = "knNetworkReachabilityChangedNotification";

// A network-reachability monitor for one host. The machine's reading: an interface that is up and
// a route from it to the host (cellular when that interface is a mobile-broadband one, Wi-Fi
// otherwise). A test or the simulator can force the status for every monitor at once.
class Reachability : public ns::Object {
  public:
    static ns::Ref<Reachability> reachabilityWithHostName(const std::string& hostName);
    // Any route out (the default route).
    static ns::Ref<Reachability> reachabilityForInternetConnection();

    // Reads now (the forced status if one is set). A name is resolved on the calling thread.
    NetworkStatus currentReachabilityStatus();
    bool isReachable() { return currentReachabilityStatus() != NotReachable; }

    // Starts watching on the main run loop: readings are taken off the main thread every
    // pollInterval() seconds of the runtime's clock and at once when a forced status changes.
    // Returns false when already started.
    bool startNotifier();
    void stopNotifier();
    bool isNotifying() const;

    // Runs on the main thread after the notification of a change.
    using ChangeHandler = std::function<void(const ns::Ref<Reachability>& monitor)>;
    void setChangeHandler(ChangeHandler handler);

    // The last status reported by the notifier (NotReachable before the first reading).
    NetworkStatus lastStatus() const;
    const std::string& hostName() const;

    // nullopt returns to the machine's reading. Started monitors re-read at once.
    static void setForcedStatus(std::optional<NetworkStatus> status);
    static std::optional<NetworkStatus> forcedStatus();
    static double pollInterval();
    static void setPollInterval(double seconds);
    static void resetForTesting();

    // What the machine says for a host ("" = any route), without forcing.
    static NetworkStatus machineStatus(const std::string& hostName);

    explicit Reachability(std::string hostName);
    ~Reachability() override;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace net
