#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ns {

// An observable property (key-value observation): observers get (old, new) on the thread that
// changed the value; an "initial" report on request; removal by token, idempotent.
template <class T>
class Observable {
public:
    using Callback = std::function<void(const T& oldValue, const T& newValue)>;
    using Token = std::uint64_t;

    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    T get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    operator T() const { return get(); }

    // Sets the value and reports the change to every observer (also when the value is equal, as
    // a plain property setter does).
    void set(T value) {
        T old;
        std::vector<std::shared_ptr<Callback>> callbacks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            old = std::move(value_);
            value_ = value;
            for (auto& o : observers_) callbacks.push_back(o.second);
        }
        for (auto& cb : callbacks) (*cb)(old, value);
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    // Sets without reporting.
    void setQuietly(T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(value);
    }

    Token observe(Callback callback, bool initial = false) {
        auto cb = std::make_shared<Callback>(std::move(callback));
        Token token;
        T current;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            token = next_++;
            observers_.emplace_back(token, cb);
            current = value_;
        }
        if (initial) (*cb)(current, current);
        return token;
    }
    void removeObserver(Token token) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
    }
    std::size_t observerCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return observers_.size();
    }

private:
    mutable std::mutex mutex_;
    T value_{};
    std::vector<std::pair<Token, std::shared_ptr<Callback>>> observers_;
    Token next_ = 1;
};

}  // namespace ns
