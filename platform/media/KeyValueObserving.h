#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Observable.h"
#include "foundation/Value.h"

namespace av {

// Observation options, with the platform's numbering.
enum KeyValueObservingOptions : unsigned {
    kKeyValueObservingOptionNew = 0x01,
    kKeyValueObservingOptionOld = 0x02,
    kKeyValueObservingOptionInitial = 0x04,
};
// Keys of a change dictionary: "kind" (1, a setting), "new" and "old" when asked for.
inline constexpr const char* kKeyValueChangeKindKey = "kind";
inline constexpr const char* kKeyValueChangeNewKey = "new";
inline constexpr const char* kKeyValueChangeOldKey = "old";
inline constexpr int kKeyValueChangeSetting = 1;

// An error carried as an object value (the "new"/"old" entries of an "error" change).
class ErrorValue : public ns::Object {
  public:
    explicit ErrorValue(ns::Error error) : error_(std::move(error)) {}
    const ns::Error& error() const { return error_; }
    std::string describe() const override { return error_.describe(); }

  private:
    ns::Error error_;
};
ns::Value errorValue(const std::optional<ns::Error>& error);

// Key-value observation of a media object's properties by key path. The properties themselves
// are ns::Observable members of the object; each observable key path is bound to one of them (or,
// for a path through another object such as "currentItem.timedMetadata", to a chain of them).
// Observers get the key path and the platform's change dictionary on the thread that changed the
// value (the media objects change theirs on the main thread). Removing an unknown token is
// harmless, so a clean-up may run twice.
class KeyValueObserving {
  public:
    using Observer = std::function<void(const std::string& keyPath, const ns::Dictionary& change)>;
    using Token = std::uint64_t;

    KeyValueObserving() = default;
    KeyValueObserving(const KeyValueObserving&) = delete;
    KeyValueObserving& operator=(const KeyValueObserving&) = delete;
    virtual ~KeyValueObserving() = default;

    // Registers `observer` for `keyPath` with a mask of KeyValueObservingOptions. Returns 0 (and
    // registers nothing) for a key path the object does not report.
    Token addObserver(const std::string& keyPath, unsigned options, Observer observer);
    void removeObserver(Token token);
    // Whether the object reports changes of `keyPath`.
    bool observesKeyPath(const std::string& keyPath) const;
    std::size_t observationCount() const;

  protected:
    // What a binding reports: the old and the new value.
    using Report = std::function<void(const ns::Value& oldValue, const ns::Value& newValue)>;
    // Undoes one subscription.
    using Unsubscribe = std::function<void()>;
    struct Binding {
        std::function<ns::Value()> current;
        std::function<Unsubscribe(Report)> subscribe;
    };
    void bindKeyPath(const std::string& keyPath, Binding binding);

    // A binding for an ns::Observable member, with a conversion of its values.
    template <class T, class Convert>
    static Binding observableBinding(ns::Observable<T>& property, Convert convert) {
        ns::Observable<T>* p = &property;
        Binding b;
        b.current = [p, convert] { return ns::Value(convert(p->get())); };
        b.subscribe = [p, convert](Report report) -> Unsubscribe {
            auto token = p->observe([report, convert](const T& o, const T& n) { report(convert(o), convert(n)); });
            return [p, token] { p->removeObserver(token); };
        };
        return b;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Binding> bindings_;
    std::map<Token, Unsubscribe> subscriptions_;
    Token next_ = 1;
};

}  // namespace av
