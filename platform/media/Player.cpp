/*
 * Implements a player that holds at most one current PlayerItem and passes rate changes, seeks and
 * time observers on to it. The Observable fields rate_, status_, error_ and currentItem_ back the
 * key paths bound in bindKeys, so each set() is reported to key-value observers. The current item
 * drives the timeline. As its play head moves it calls itemTimeAdvanced, itemTimeJumped and
 * itemDidReachEnd, and it asks nextObserverTime when it sets its next timer. The player then runs
 * periodic and boundary blocks on their queues through runOn. Adding an observer makes the item
 * reschedule, so the new observer's times are taken into account.
 */
#include "media/Player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/RunLoop.h"
#include "media/AudioSession.h"

namespace av {

namespace {

// Slack in seconds for comparing play-head times, so a time that lands a hair off an interval
// multiple or a boundary still counts as reached, and is counted only once.
constexpr double kEps = 1e-7;
// Timescale of the cm::Time values handed to periodic blocks: 1e9 units per second.
constexpr std::int32_t kTimescale = 1000000000;

// Value of the "currentItem.timedMetadata" key path: a default ns::Value when there is no item,
// otherwise an array of the item's metadata objects.
ns::Value metadataArray(const ns::Ref<PlayerItem>& item) {
    if (!item) return ns::Value();
    ns::Array a;
    for (const auto& i : item->timedMetadata()) a.push_back(ns::Value(ns::Ref<ns::Object>(i)));
    return ns::Value(std::move(a));
}

}  // namespace

Player::Player() = default;

// Detaching stops the item's timers and transfers and makes it forget this player, so it no longer
// calls back into a destroyed object.
Player::~Player() {
    if (auto item = currentItem_.get()) item->detach();
}

// The key paths are bound by init after construction, the same step that subclasses call.
ns::Ref<Player> Player::player() {
    auto p = ns::make<Player>();
    p->init();
    return p;
}

ns::Ref<Player> Player::playerWithPlayerItem(ns::Ref<PlayerItem> item) {
    auto p = ns::make<Player>();
    p->initWithPlayerItem(std::move(item));
    return p;
}

// playerItemWithURL can return null, for example when no asset comes out of the URL.
// initWithPlayerItem then skips the item, and the player simply starts with no item.
ns::Ref<Player> Player::playerWithURL(const ns::URL& url) {
    return playerWithPlayerItem(PlayerItem::playerItemWithURL(url));
}

void Player::init() { bindKeys(); }

void Player::initWithPlayerItem(ns::Ref<PlayerItem> item) {
    bindKeys();
    // The qualified call bypasses virtual dispatch, so a subclass override is not run while the
    // player is still being initialised.
    if (item) Player::replaceCurrentItemWithPlayerItem(std::move(item));
}

void Player::bindKeys() {
    // A second init call must not bind every key path twice.
    if (keysBound_) return;
    keysBound_ = true;
    bindKeyPath("rate", observableBinding(rate_, [](float v) { return ns::Value(double(v)); }));
    bindKeyPath("status", observableBinding(status_, [](int v) { return ns::Value(v); }));
    bindKeyPath("error", observableBinding(error_, [](const std::optional<ns::Error>& e) { return errorValue(e); }));
    bindKeyPath("currentItem", observableBinding(currentItem_, [](const ns::Ref<PlayerItem>& i) {
                    return ns::Value(ns::Ref<ns::Object>(i));
                }));

    // "currentItem.timedMetadata": follows whichever item is current.
    Binding metadata;
    // Reads the metadata of whichever item is current at the moment of the call.
    metadata.current = [this] { return metadataArray(currentItem_.get()); };
    // Each subscription gets its own Follow record, shared by attach and by the unsubscribe
    // closure. The weak pointer keeps the subscription from holding the item alive, and the mutex
    // serialises re-attaching with removal.
    metadata.subscribe = [this](Report report) -> Unsubscribe {
        struct Follow {
            std::mutex mutex;
            ns::Weak<PlayerItem> item;
            std::uint64_t token = 0;
        };
        auto follow = std::make_shared<Follow>();
        // Moves the metadata observer from the previously followed item (if it still exists) to
        // `item`. For a null item the token stays 0 and nothing is observed.
        auto attach = [follow, report](const ns::Ref<PlayerItem>& item) {
            std::lock_guard<std::mutex> lock(follow->mutex);
            if (auto old = follow->item.lock()) old->timedMetadata_.removeObserver(follow->token);
            follow->item = item;
            follow->token = 0;
            if (item)
                follow->token = item->timedMetadata_.observe([report](const MetadataItems& o, const MetadataItems& n) {
                    ns::Array oa, na;
                    for (const auto& i : o) oa.push_back(ns::Value(ns::Ref<ns::Object>(i)));
                    for (const auto& i : n) na.push_back(ns::Value(ns::Ref<ns::Object>(i)));
                    report(ns::Value(std::move(oa)), ns::Value(std::move(na)));
                });
        };
        // Follow the item that is current when the subscription starts, before watching for
        // replacements.
        attach(currentItem_.get());
        auto itemToken =
            currentItem_.observe([attach, report](const ns::Ref<PlayerItem>& o, const ns::Ref<PlayerItem>& n) {
                // A replacement counts as a metadata change: observers get the old item's metadata
                // against the new item's, and later changes come from the new item.
                attach(n);
                report(metadataArray(o), metadataArray(n));
            });
        // The currentItem observer is removed first, so a replacement racing with unsubscription
        // cannot re-attach after the metadata observer is gone.
        return [this, follow, itemToken] {
            currentItem_.removeObserver(itemToken);
            std::lock_guard<std::mutex> lock(follow->mutex);
            if (auto item = follow->item.lock()) item->timedMetadata_.removeObserver(follow->token);
            follow->item.reset();
        };
    };
    bindKeyPath("currentItem.timedMetadata", std::move(metadata));
}

// --- Playback ---

void Player::play() { setRate(1.0f); }

void Player::pause() { setRate(0.0f); }

void Player::setRate(float rate) {
    if (!(rate > 0)) rate = 0;  // no reverse play, NaN is a pause
    // A failed player ignores every rate change. This is why failWithErrorForTesting pauses before
    // it sets the Failed status.
    if (status() == PlayerStatus::Failed) return;
    float old = rate_.get();
    // Setting the same rate again reports nothing and leaves the item's clock alone.
    if (old == rate) return;
    // The new rate is reported before anything the item reaches at it (the tag under the play head).
    rate_.set(rate);
    // The item first advances its play head to now at the old rate, then continues at the new one.
    if (auto item = currentItem_.get()) item->setPlaybackRate(rate);
    // Periodic observers fire once only when playback switches between paused and playing. For
    // example, 0→1.5 fires them, while 1→1.5 does not.
    if ((old == 0) != (rate == 0)) fireAllPeriodic();
}

void Player::replaceCurrentItemWithPlayerItem(ns::Ref<PlayerItem> item) {
    auto old = currentItem_.get();
    // Passing the current item again, or null when there is none, changes nothing.
    if (old == item) return;
    // The old item is detached before the new one is attached, so it stops its timers and
    // transfers and stops calling this player.
    if (old) old->detach();
    if (item) {
        // Taking over an item first empties the other player. The qualified call skips that
        // player's override of the replacement method.
        if (auto previous = item->player_.lock(); previous && previous.get() != this)
            previous->Player::replaceCurrentItemWithPlayerItem(nullptr);  // an item plays in one player
        item->attach(ns::self(this));
    }
    // Observers of currentItem are told only after the new item is attached and knows this player.
    currentItem_.set(item);
    // A fresh or detached item has rate 0, so the rate is pushed only while this player is
    // playing.
    if (item && rate_.get() > 0) item->setPlaybackRate(rate_.get());
}

cm::Time Player::currentTime() const {
    auto item = currentItem_.get();
    return item ? item->currentTime() : cm::Time::zero();
}

void Player::seekToTime(cm::Time time) {
    if (auto item = currentItem_.get()) item->seekToTime(time);
}

// Without an item the completion handler is posted to the main run loop with false; it never runs
// inside this call.
void Player::seekToTimeCompletionHandler(cm::Time time, SeekCompletion completionHandler) {
    if (auto item = currentItem_.get())
        item->seekToTimeCompletionHandler(time, std::move(completionHandler));
    else if (completionHandler)
        ns::RunLoop::main().post([completionHandler] { completionHandler(false); });
}

void Player::seekToTimeToleranceBeforeToleranceAfter(cm::Time time, cm::Time toleranceBefore, cm::Time toleranceAfter) {
    if (auto item = currentItem_.get())
        item->seekToTimeToleranceBeforeToleranceAfter(time, toleranceBefore, toleranceAfter);
}

void Player::seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time time, cm::Time toleranceBefore,
                                                                      cm::Time toleranceAfter,
                                                                      SeekCompletion completionHandler) {
    if (auto item = currentItem_.get())
        item->seekToTimeToleranceBeforeToleranceAfterCompletionHandler(time, toleranceBefore, toleranceAfter,
                                                                       std::move(completionHandler));
    else if (completionHandler)
        ns::RunLoop::main().post([completionHandler] { completionHandler(false); });
}

// The order matters. The pause must happen while the status is not yet Failed, because setRate
// ignores calls after that. The error is set before the status, so status observers already find
// it.
void Player::failWithErrorForTesting(const ns::Error& error) {
    if (rate_.get() != 0) setRate(0);
    error_.set(error);
    status_.set(int(PlayerStatus::Failed));
}

// NaN becomes 0, and other values are clamped. For example, 1.7 gives 1 and -0.2 gives 0.
void Player::setVolume(float volume) { volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }

// True only when external playback is allowed and the shared audio session's current route has an
// output of the kAudioSessionPortAirPlay type.
bool Player::isExternalPlaybackActive() const {
    return allowsExternalPlayback_ &&
           AudioSession::sharedInstance()->currentRoute()->hasOutputOfType(kAudioSessionPortAirPlay);
}

bool Player::isAirPlayVideoActive() const {
    return allowsAirPlayVideo_ &&
           AudioSession::sharedInstance()->currentRoute()->hasOutputOfType(kAudioSessionPortAirPlay);
}

// --- Time observers ---

ns::Ref<TimeObserver> Player::addPeriodicTimeObserverForInterval(cm::Time interval, ns::dispatch::QueueRef queue,
                                                                 std::function<void(cm::Time)> block) {
    // Entries are shared pointers, so the snapshot copies made while firing keep an entry alive
    // even if a block removes it. The token is the identity that removeTimeObserver matches.
    auto entry = std::make_shared<TimeObserverEntry>();
    entry->token = ns::make<TimeObserver>();
    entry->periodic = true;
    double seconds = interval.seconds();
    // A non-finite or non-positive interval is stored as 0. Such an entry never fires as time
    // advances and is ignored for scheduling, but it still fires in fireAllPeriodic.
    entry->interval = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    entry->queue = std::move(queue);
    entry->periodicBlock = std::move(block);
    timeObservers_.push_back(entry);
    // The item resets its timer so that it also stops at this observer's first time.
    if (auto item = currentItem_.get()) item->reschedule();
    return entry->token;
}

ns::Ref<TimeObserver> Player::addBoundaryTimeObserverForTimes(const std::vector<cm::Time>& times,
                                                              ns::dispatch::QueueRef queue,
                                                              std::function<void()> block) {
    auto entry = std::make_shared<TimeObserverEntry>();
    entry->token = ns::make<TimeObserver>();
    entry->periodic = false;
    // Non-numeric times are dropped, and duplicates are kept. The ascending sort is what
    // nextObserverTime's upper_bound relies on.
    for (const auto& t : times)
        if (t.isNumeric()) entry->times.push_back(t.seconds());
    std::sort(entry->times.begin(), entry->times.end());
    entry->queue = std::move(queue);
    entry->boundaryBlock = std::move(block);
    timeObservers_.push_back(entry);
    if (auto item = currentItem_.get()) item->reschedule();
    return entry->token;
}

void Player::removeTimeObserver(const ns::Ref<TimeObserver>& observer) {
    if (!observer) return;
    // Matches by token identity; a token that is unknown or already removed leaves the list
    // unchanged.
    std::erase_if(timeObservers_, [&](const auto& e) { return e->token == observer; });
}

void Player::runOn(const ns::dispatch::QueueRef& queue, std::function<void()> block) {
    // A null queue means main. On the main thread the block runs at once, in step with the item's
    // timeline; from any other thread it is posted to the main run loop.
    if (!queue || queue->isMain()) {
        if (ns::RunLoop::onMainThread())
            block();
        else
            ns::RunLoop::main().post(std::move(block));
        return;
    }
    queue->async(std::move(block));
}

void Player::firePeriodic(const TimeObserverEntry& entry, double time) {
    // The block is copied, so the queued call does not refer to the entry after a removal.
    auto block = entry.periodicBlock;
    if (!block) return;
    cm::Time t = cm::Time::makeWithSeconds(time, kTimescale);
    runOn(entry.queue, [block, t] { block(t); });
}

void Player::fireAllPeriodic() {
    auto item = currentItem_.get();
    // Every periodic observer gets the item's current position, or 0 when there is no item.
    double now = item ? item->position() : 0;
    // A block run inline may add or remove observers, so iteration goes over a copy.
    auto observers = timeObservers_;
    for (const auto& e : observers)
        if (e->periodic) firePeriodic(*e, now);
}

void Player::itemTimeAdvanced(double from, double to) {
    // An empty or backward span crosses no time.
    if (to <= from) return;
    auto observers = timeObservers_;  // a block may remove observers
    for (const auto& e : observers) {
        if (e->periodic) {
            if (e->interval <= 0) continue;
            // This is the first multiple of the interval strictly after `from`. With interval 2,
            // from 3.9 and to 6.1, k starts at 2 and fires at 4 and 6. If from is exactly 4.0, k
            // starts at 3, so 4 is not fired again.
            double k = std::floor((from + kEps) / e->interval) + 1;
            for (; k * e->interval <= to + kEps; k += 1) firePeriodic(*e, k * e->interval);
        } else {
            for (double t : e->times)
                if (t > from + kEps && t <= to + kEps) {
                    auto block = e->boundaryBlock;
                    if (block) runOn(e->queue, block);
                }
        }
    }
}

// A jump, such as a seek, fires each periodic observer once. Boundary observers are never fired
// for a jump.
void Player::itemTimeJumped() { fireAllPeriodic(); }

void Player::itemDidReachEnd() {
    // Only the Pause action stops the player; Advance and None leave the rate unchanged.
    if (actionAtItemEnd_ == PlayerActionAtItemEnd::Pause) setRate(0);
}

double Player::nextObserverTime(double position) const {
    double next = std::numeric_limits<double>::infinity();
    for (const auto& e : timeObservers_) {
        if (e->periodic) {
            // Uses the same formula as itemTimeAdvanced. For example, at position 4 with interval
            // 2 the next time is 6.
            if (e->interval > 0) next = std::min(next, (std::floor((position + kEps) / e->interval) + 1) * e->interval);
        } else {
            // The first boundary strictly beyond the position, which the ascending sort makes the
            // earliest one.
            auto it = std::upper_bound(e->times.begin(), e->times.end(), position + kEps);
            if (it != e->times.end()) next = std::min(next, *it);
        }
    }
    // Infinity when there is no observer ahead, which leaves the item to set its timer from
    // segments and tags alone.
    return next;
}

}  // namespace av
