#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {

struct Notification {
    std::string name;
    // The sender ("object" of the notification); nil when none.
    Value object;
    Dictionary userInfo;
};

// Synchronous notifications by name, delivered on the posting thread in registration order.
// Observers are held weakly: a registration whose observer has gone is dropped.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // Registers `handler` for `name` (empty: every name) from `sender` (nil: any sender), for as
    // long as `observer` lives. The handler should capture the observer weakly.
    Token addObserver(const Ref<Object>& observer, const std::string& name, Handler handler,
                      const Value& sender = Value());
    // A registration owned by its token alone (the block form); remove it with removeObserver(token).
    Token addObserverForName(const std::string& name, Handler handler, const Value& sender = Value());

    void post(const Notification& notification);
    void post(const std::string& name, const Value& object = Value(), const Dictionary& userInfo = {});

    // Removal of what was never registered is harmless.
    void removeObserver(const Ref<Object>& observer);
    void removeObserver(const Object* observer);
    void removeObserver(const Object* observer, const std::string& name, const Value& sender = Value());
    void removeObserver(Token token);

    std::size_t observerCount(const std::string& name) const;
    void resetForTesting();

private:
    struct Registration {
        Token token;
        const Object* key;
        Weak<Object> observer;
        bool weakObserver;
        std::string name;
        Value sender;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex mutex_;
    std::vector<Registration> registrations_;
    Token next_ = 1;
};

// Whether `sender` matches a registration filter: nil matches anything; objects by identity.
bool senderMatches(const Value& filter, const Value& sender);

}  // namespace ns
