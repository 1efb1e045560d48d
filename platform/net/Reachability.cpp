/*
 * Reports whether the network is reachable, and over which kind of interface, either for a named
 * host or, without one, for the default route. A reading resolves the host, lets the kernel choose
 * a route with a UDP connect, and matches the local address against the machine's interfaces,
 * classing mobile interface names as WWAN. Monitors started with startNotifier take readings on a
 * global queue, apply them on the main run loop and re-arm a one-shot timer each poll. A
 * generation counter in the shared State drops readings that land after stopNotifier. A
 * process-wide forced status overrides every reading and is pushed to all notifying monitors.
 */
#include "net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

namespace net {

namespace {

// Guards the forced status, the poll interval and the list of notifying monitors.
std::mutex gMutex;
std::optional<NetworkStatus> gForced;
double gPollInterval = 2.0;
// Weak references, so the list keeps no monitor alive; expired entries are pruned by stopNotifier.
std::vector<ns::Weak<Reachability>> gNotifying;

// Prefix match on the interface name, e.g. "rmnet0" or "wwan0"; anything else counts as WiFi.
bool isMobileInterface(const std::string& name) {
    for (const char* prefix : {"ww", "rmnet", "ccmni", "pdp_ip"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// The interface of the IPv4 default route, from the kernel's routing table; empty when there is none.
std::string defaultRouteInterface() {
    // Columns are whitespace-separated, the destination and flags in hex; an all-zero destination
    // is the default route.
    std::ifstream table("/proc/net/route");
    std::string line;
    std::getline(table, line);  // column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        unsigned flags = 0;
        // Lines that do not parse are skipped rather than ending the scan.
        if (!(fields >> name >> destination >> gateway >> std::hex >> flags)) continue;
        if (destination == "00000000" && (flags & 0x1 /* RTF_UP */)) return name;
    }
    return {};
}

NetworkStatus interfaceStatus(const std::string& name) {
    NetworkStatus status = NotReachable;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return NotReachable;
    // getifaddrs lists an interface once per address, so later entries are tried until one is both
    // up and running.
    for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
        if (name != i->ifa_name) continue;
        if ((i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING)) {
            status = isMobileInterface(name) ? ReachableViaWWAN : ReachableViaWiFi;
            break;
        }
    }
    freeifaddrs(interfaces);
    return status;
}

// Compares only the address, not the port; other families never match.
bool sameAddress(const sockaddr* a, const sockaddr* b) {
    if (!a || !b || a->sa_family != b->sa_family) return false;
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    if (a->sa_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

}  // namespace

// Held through a shared_ptr so queued blocks can keep it while holding the monitor only weakly.
struct Reachability::State {
    std::string hostName;
    std::mutex mutex;
    bool notifying = false;
    std::uint64_t generation = 0;  // bumped by stopNotifier, so late readings are dropped
    // False until the first reading after startNotifier, so that reading is reported even when it
    // equals last.
    bool haveReading = false;
    NetworkStatus last = NotReachable;
    ChangeHandler handler;
    ns::RunLoop::TimerId timer = 0;
};

// Blocks on name resolution, so the notifier calls it only from a worker; direct callers block
// their own thread.
NetworkStatus Reachability::machineStatus(const std::string& hostName) {
    // Without a host, the question is whether the machine has a default route at all.
    if (hostName.empty()) {
        std::string name = defaultRouteInterface();
        return name.empty() ? NotReachable : interfaceStatus(name);
    }
    addrinfo hints{};
    // The UDP connect below sends nothing; it only makes the kernel pick a route and a local
    // address. A port is needed to connect, and any will do.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), "9", &hints, &found) != 0 || !found) return NotReachable;

    NetworkStatus status = NotReachable;
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    bool routed = false;
    // Stops at the first resolved address that can be routed.
    for (addrinfo* ai = found; ai && !routed; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0)
            routed = true;
        ::close(fd);
    }
    freeaddrinfo(found);
    if (!routed) return NotReachable;

    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return NotReachable;
    for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
        // The first interface carrying the chosen local address decides; if it is down the status
        // stays NotReachable.
        if (!sameAddress(i->ifa_addr, reinterpret_cast<sockaddr*>(&local))) continue;
        bool up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
        if (up) status = isMobileInterface(i->ifa_name) ? ReachableViaWWAN : ReachableViaWiFi;
        break;
    }
    freeifaddrs(interfaces);
    return status;
}

Reachability::Reachability(std::string hostName) : state_(std::make_shared<State>()) {
    state_->hostName = std::move(hostName);
}

// Cancels a pending poll timer; a timer block that has already fired finds the monitor gone
// through its weak reference.
Reachability::~Reachability() {
    if (state_->timer) ns::RunLoop::main().cancel(state_->timer);
}

ns::Ref<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    return ns::make<Reachability>(hostName);
}

// The empty host selects the default-route check.
ns::Ref<Reachability> Reachability::reachabilityForInternetConnection() { return ns::make<Reachability>(""); }

const std::string& Reachability::hostName() const { return state_->hostName; }

NetworkStatus Reachability::currentReachabilityStatus() {
    // A forced status wins over any real reading.
    if (auto forced = forcedStatus()) return *forced;
    return machineStatus(state_->hostName);
}

NetworkStatus Reachability::lastStatus() const {
    std::lock_guard lock(state_->mutex);
    return state_->last;
}

bool Reachability::isNotifying() const {
    std::lock_guard lock(state_->mutex);
    return state_->notifying;
}

void Reachability::setChangeHandler(ChangeHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

namespace {

// On the main thread: records a reading and reports it when it differs from the last one.
void applyReading(const ns::Ref<Reachability>& monitor, const std::shared_ptr<Reachability::State>& state,
                  std::uint64_t generation, NetworkStatus status);

// Snapshots the generation under the lock; a stopNotifier during the slow reading bumps it, and
// applyReading then drops the result.
void takeReading(const ns::Ref<Reachability>& monitor, const std::shared_ptr<Reachability::State>& state) {
    std::uint64_t generation;
    {
        std::lock_guard lock(state->mutex);
        if (!state->notifying) return;
        generation = state->generation;
    }
    // A forced status is applied at once, without a worker.
    if (auto forced = Reachability::forcedStatus()) {
        applyReading(monitor, state, generation, *forced);
        return;
    }
    // Name resolution and the route lookup may block: never on the main thread.
    ns::Weak<Reachability> weak = monitor;
    // The worker holds the State strongly to read the host name but the monitor only weakly, so a
    // pending reading does not keep it alive.
    ns::dispatch::global()->async([weak, state, generation] {
        NetworkStatus status = Reachability::machineStatus(state->hostName);
        ns::RunLoop::main().post([weak, state, generation, status] {
            if (auto m = weak.lock()) applyReading(m, state, generation, status);
        });
    });
}

// One-shot timer that re-arms itself after each reading; the interval is read at each arming, so
// setPollInterval takes effect from the next poll.
void schedulePoll(const ns::Ref<Reachability>& monitor, const std::shared_ptr<Reachability::State>& state) {
    ns::Weak<Reachability> weak = monitor;
    auto id = ns::RunLoop::main().schedule(Reachability::pollInterval(), [weak, state] {
        auto m = weak.lock();
        if (!m) return;
        {
            std::lock_guard lock(state->mutex);
            if (!state->notifying) return;
        }
        takeReading(m, state);
        schedulePoll(m, state);
    });
    // The newest timer id replaces the old so stopNotifier and the destructor cancel the pending
    // one.
    std::lock_guard lock(state->mutex);
    state->timer = id;
}

void applyReading(const ns::Ref<Reachability>& monitor, const std::shared_ptr<Reachability::State>& state,
                  std::uint64_t generation, NetworkStatus status) {
    Reachability::ChangeHandler handler;
    {
        std::lock_guard lock(state->mutex);
        // Drops readings from before a stop or restart and readings arriving while stopped.
        if (!state->notifying || generation != state->generation) return;
        // Only changes are reported, besides the first reading after start.
        if (state->haveReading && state->last == status) return;
        state->haveReading = true;
        state->last = status;
        // The handler is copied and called after the lock is released, so it may call
        // setChangeHandler or stopNotifier without deadlocking.
        handler = state->handler;
    }
    ns::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, ns::Value(monitor));
    if (handler) handler(monitor);
}

}  // namespace

bool Reachability::startNotifier() {
    {
        std::lock_guard lock(state_->mutex);
        // A second start while notifying does nothing and returns false.
        if (state_->notifying) return false;
        state_->notifying = true;
        state_->haveReading = false;
    }
    {
        std::lock_guard lock(gMutex);
        // Registered so setForcedStatus can reach this monitor.
        gNotifying.push_back(ns::self(this));
    }
    auto self = ns::self(this);
    auto state = state_;
    // An immediate reading on the main loop, before the first timer fires.
    ns::RunLoop::main().post([weak = ns::Weak<Reachability>(self), state] {
        if (auto m = weak.lock()) takeReading(m, state);
    });
    schedulePoll(self, state);
    return true;
}

void Reachability::stopNotifier() {
    ns::RunLoop::TimerId timer;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->notifying) return;
        state_->notifying = false;
        // Invalidates readings already in flight.
        ++state_->generation;
        timer = state_->timer;
        state_->timer = 0;
    }
    // The timer is cancelled outside the state lock; the two mutexes are never held together.
    if (timer) ns::RunLoop::main().cancel(timer);
    std::lock_guard lock(gMutex);
    // Removes this monitor and any expired entries.
    gNotifying.erase(std::remove_if(gNotifying.begin(), gNotifying.end(),
                                    [this](const ns::Weak<Reachability>& w) {
                                        auto m = w.lock();
                                        return !m || m.get() == this;
                                    }),
                     gNotifying.end());
}

void Reachability::setForcedStatus(std::optional<NetworkStatus> status) {
    std::vector<ns::Ref<Reachability>> monitors;
    {
        std::lock_guard lock(gMutex);
        // Collects strong references under the global lock, then posts outside it.
        gForced = status;
        for (auto& w : gNotifying)
            if (auto m = w.lock()) monitors.push_back(m);
    }
    for (auto& m : monitors) {
        // Each monitor takes a fresh reading, so clearing the forced status (nullopt) brings back
        // a real reading.
        ns::RunLoop::main().post([weak = ns::Weak<Reachability>(m), state = m->state_] {
            if (auto monitor = weak.lock()) takeReading(monitor, state);
        });
    }
}

std::optional<NetworkStatus> Reachability::forcedStatus() {
    std::lock_guard lock(gMutex);
    return gForced;
}

double Reachability::pollInterval() {
    std::lock_guard lock(gMutex);
    return gPollInterval;
}

void Reachability::setPollInterval(double seconds) {
    std::lock_guard lock(gMutex);
    // A non-positive interval falls back to 2 seconds: setPollInterval(0) gives 2.0.
    gPollInterval = seconds > 0 ? seconds : 2.0;
}

void Reachability::resetForTesting() {
    std::lock_guard lock(gMutex);
    gForced.reset();
    gPollInterval = 2.0;
    // Empties the list without stopping monitors, so setForcedStatus no longer reaches those
    // started earlier.
    gNotifying.clear();
}

}  // namespace net
