/*
 * Keeps a list of registrations under one mutex. addObserver registrations key on the observer's
 * pointer and hold it weakly. addObserverForName registrations have no observer and are removed by
 * token. post gathers the matching handlers under the lock, then calls them outside it, checking
 * before each call that its token is still registered. Registrations whose observer has died are
 * pruned on each post and left out of observerCount.
 */
#include "foundation/NotificationCenter.h"

#include <algorithm>

namespace ns {

// A nil filter matches any sender. An object filter matches only the same object, and any other
// value matches by equality.
bool senderMatches(const Value& filter, const Value& sender) {
    if (filter.isNil()) return true;
    if (filter.isObject()) return sender.isObject() && filter.object() == sender.object();
    return filter == sender;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    // The center is allocated and never deleted, so it stays valid during static destruction.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const Ref<Object>& observer, const std::string& name,
                                                          Handler handler, const Value& sender) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tokens increase from next_, so each one names exactly one registration, both for removal and
    // for the recheck in post.
    Token token = next_++;
    registrations_.push_back(
        {token, observer.get(), observer, true, name, sender, std::make_shared<Handler>(std::move(handler))});
    return token;
}

NotificationCenter::Token NotificationCenter::addObserverForName(const std::string& name, Handler handler,
                                                                 const Value& sender) {
    std::lock_guard<std::mutex> lock(mutex_);
    Token token = next_++;
    registrations_.push_back({token, nullptr, {}, false, name, sender, std::make_shared<Handler>(std::move(handler))});
    return token;
}

void NotificationCenter::post(const Notification& notification) {
    struct Delivery {
        Ref<Object> keepAlive;
        std::shared_ptr<Handler> handler;
        Token token;
    };
    std::vector<Delivery> deliveries;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(registrations_, [](const Registration& r) { return r.weakObserver && r.observer.expired(); });
        for (const auto& r : registrations_) {
            // An empty registered name matches every notification.
            if (!r.name.empty() && r.name != notification.name) continue;
            if (!senderMatches(r.sender, notification.object)) continue;
            // The strong reference travels with the delivery, so the observer cannot be destroyed
            // while its handler runs.
            Ref<Object> alive = r.weakObserver ? r.observer.lock() : nullptr;
            if (r.weakObserver && !alive) continue;
            deliveries.push_back({alive, r.handler, r.token});
        }
    }
    // Handlers run without the mutex, so they may post, add or remove observers.
    for (const auto& d : deliveries) {
        // A handler removed by an earlier handler of this same post is not called.
        bool stillRegistered;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stillRegistered = std::any_of(registrations_.begin(), registrations_.end(),
                                          [&](const Registration& r) { return r.token == d.token; });
        }
        if (stillRegistered) (*d.handler)(notification);
    }
}

void NotificationCenter::post(const std::string& name, const Value& object, const Dictionary& userInfo) {
    post(Notification{name, object, userInfo});
}

void NotificationCenter::removeObserver(const Ref<Object>& observer) { removeObserver(observer.get()); }

void NotificationCenter::removeObserver(const Object* observer) {
    // Registrations from addObserverForName store a null key, and a null observer is rejected
    // here. Those registrations are therefore removed only by token.
    if (!observer) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(registrations_, [observer](const Registration& r) { return r.key == observer; });
}

void NotificationCenter::removeObserver(const Object* observer, const std::string& name, const Value& sender) {
    if (!observer) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(registrations_, [&](const Registration& r) {
        // An empty name or a nil sender widens the match. A registration with a nil filter matches
        // any sender that is given.
        return r.key == observer && (name.empty() || r.name == name) && (sender.isNil() || senderMatches(r.sender, sender));
    });
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(registrations_, [token](const Registration& r) { return r.token == token; });
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::count_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
        // Only registrations for exactly this name are counted. Empty-name registrations, which
        // receive every notification, are not.
        return r.name == name && (!r.weakObserver || !r.observer.expired());
    });
}

void NotificationCenter::resetForTesting() {
    // dropped is declared before the lock, so it is destroyed after the lock is released. Handlers
    // and observer references are then freed without holding the mutex.
    std::vector<Registration> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(registrations_);
}

}  // namespace ns
