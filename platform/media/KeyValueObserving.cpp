/*
 * Keeps the key-path bindings that subclasses register, plus one undo action per observer
 * subscription, filed under a numbered token. The mutex guards only these two maps. Subscribing,
 * reading the current value and unsubscribing all happen after it is released.
 */
#include "media/KeyValueObserving.h"

namespace av {

ns::Value errorValue(const std::optional<ns::Error>& error) {
    // No error gives a nil Value.
    if (!error) return ns::Value();
    return ns::Value(ns::Ref<ns::Object>(ns::make<ErrorValue>(*error)));
}

void KeyValueObserving::bindKeyPath(const std::string& keyPath, Binding binding) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Rebinding replaces the earlier binding, but existing subscriptions stay attached to the old
    // one.
    bindings_[keyPath] = std::move(binding);
}

bool KeyValueObserving::observesKeyPath(const std::string& keyPath) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bindings_.count(keyPath) != 0;
}

std::size_t KeyValueObserving::observationCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscriptions_.size();
}

KeyValueObserving::Token KeyValueObserving::addObserver(const std::string& keyPath, unsigned options,
                                                        Observer observer) {
    Binding binding;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = bindings_.find(keyPath);
        // Returns 0 for an unknown key path or an empty observer; next_ starts at 1, so 0 is never
        // issued as a real token.
        if (it == bindings_.end() || !observer) return 0;
        binding = it->second;
    }
    // The kind entry is always present; new and old are added by option, with nil sent as null.
    // The initial call has no old entry.
    auto makeChange = [options](const ns::Value& oldValue, const ns::Value& newValue, bool initial) {
        ns::Dictionary change{{kKeyValueChangeKindKey, kKeyValueChangeSetting}};
        if (options & kKeyValueObservingOptionNew)
            change.set(kKeyValueChangeNewKey, newValue.isNil() ? ns::Value::null() : newValue);
        if ((options & kKeyValueObservingOptionOld) && !initial)
            change.set(kKeyValueChangeOldKey, oldValue.isNil() ? ns::Value::null() : oldValue);
        return change;
    };
    // Shared so that the subscription closure and the initial call use the same observer.
    auto shared = std::make_shared<Observer>(std::move(observer));
    Unsubscribe unsubscribe = binding.subscribe([shared, keyPath, makeChange](const ns::Value& o, const ns::Value& n) {
        (*shared)(keyPath, makeChange(o, n, false));
    });
    Token token;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        token = next_++;
        subscriptions_[token] = std::move(unsubscribe);
    }
    // Delivered after registration, with the current value as the new entry.
    if (options & kKeyValueObservingOptionInitial) {
        ns::Value now = binding.current();
        (*shared)(keyPath, makeChange(now, now, true));
    }
    return token;
}

void KeyValueObserving::removeObserver(Token token) {
    Unsubscribe unsubscribe;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = subscriptions_.find(token);
        if (it == subscriptions_.end()) return;
        unsubscribe = std::move(it->second);
        subscriptions_.erase(it);
    }
    // Run outside the lock.
    if (unsubscribe) unsubscribe();
}

}  // namespace av
