#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Observable.h"
#include "media/KeyValueObserving.h"
#include "media/PlayerItem.h"
#include "media/Time.h"

namespace av {

// With the platform's numbering.
enum class PlayerStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };
enum class PlayerActionAtItemEnd { Advance = 0, Pause = 1, None = 2 };

// The token of a time observer (removeTimeObserver takes it back).
class TimeObserver : public ns::Object {};

// A player of one item at a time. The timeline advances on the run loop's clock while the rate is
// above zero; at the end of an on-demand item the player pauses (the default action at the end).
//
// Key paths reported: "rate", "error", "status", "currentItem", and "currentItem.timedMetadata"
// (a change of the current item's timed metadata, and of the current item itself). Every change
// is made on the main thread.
class Player : public ns::Object, public KeyValueObserving {
  public:
    Player();
    ~Player() override;

    static ns::Ref<Player> player();
    static ns::Ref<Player> playerWithPlayerItem(ns::Ref<PlayerItem> item);
    static ns::Ref<Player> playerWithURL(const ns::URL& url);
    // The two-phase initialisations subclasses call.
    void init();
    void initWithPlayerItem(ns::Ref<PlayerItem> item);

    virtual void play();
    virtual void pause();
    float rate() const { return rate_.get(); }
    virtual void setRate(float rate);

    ns::Ref<PlayerItem> currentItem() const { return currentItem_.get(); }
    // Also with null: the player then has no item.
    virtual void replaceCurrentItemWithPlayerItem(ns::Ref<PlayerItem> item);
    // The current item's time; zero without an item.
    cm::Time currentTime() const;

    // The platform player's seeks go to its current item's seeks (overrides included); nothing
    // happens without an item, except that a completion handler runs with finished = false.
    virtual void seekToTime(cm::Time time);
    virtual void seekToTimeCompletionHandler(cm::Time time, SeekCompletion completionHandler);
    virtual void seekToTimeToleranceBeforeToleranceAfter(cm::Time time, cm::Time toleranceBefore,
                                                         cm::Time toleranceAfter);
    virtual void seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time time, cm::Time toleranceBefore,
                                                                          cm::Time toleranceAfter,
                                                                          SeekCompletion completionHandler);

    PlayerStatus status() const { return PlayerStatus(status_.get()); }
    std::optional<ns::Error> error() const { return error_.get(); }
    // The player can no longer play (the platform's media services went away): status failed and
    // the error set. Tests and the simulator use it; nothing in the stand-in fails a player.
    void failWithErrorForTesting(const ns::Error& error);

    PlayerActionAtItemEnd actionAtItemEnd() const { return actionAtItemEnd_; }
    void setActionAtItemEnd(PlayerActionAtItemEnd action) { actionAtItemEnd_ = action; }

    bool isMuted() const { return muted_; }
    void setMuted(bool muted) { muted_ = muted; }
    float volume() const { return volume_; }
    // Clamped to 0...1.
    void setVolume(float volume);
    bool allowsAirPlayVideo() const { return allowsAirPlayVideo_; }
    void setAllowsAirPlayVideo(bool allows) { allowsAirPlayVideo_ = allows; }
    bool allowsExternalPlayback() const { return allowsExternalPlayback_; }
    void setAllowsExternalPlayback(bool allows) { allowsExternalPlayback_ = allows; }
    // Whether the picture goes to an external screen now: external playback is allowed and the
    // audio session's current route leads to an AirPlay output.
    bool isExternalPlaybackActive() const;
    bool isAirPlayVideoActive() const;
    bool isClosedCaptionDisplayEnabled() const { return closedCaptionDisplayEnabled_; }
    void setClosedCaptionDisplayEnabled(bool enabled) { closedCaptionDisplayEnabled_ = enabled; }

    // Calls `block` with the current time every `interval` of play time while the time advances,
    // and once whenever the rate changes between zero and non-zero and after each time jump.
    // `queue` null means the main queue (where the block then runs in step with the timeline).
    ns::Ref<TimeObserver> addPeriodicTimeObserverForInterval(cm::Time interval, ns::dispatch::QueueRef queue,
                                                             std::function<void(cm::Time)> block);
    // Calls `block` whenever normal playback crosses one of `times` (not on seeks).
    ns::Ref<TimeObserver> addBoundaryTimeObserverForTimes(const std::vector<cm::Time>& times,
                                                          ns::dispatch::QueueRef queue, std::function<void()> block);
    // Harmless for an observer that is unknown, already removed or null.
    void removeTimeObserver(const ns::Ref<TimeObserver>& observer);
    std::size_t timeObserverCount() const { return timeObservers_.size(); }

  private:
    friend class PlayerItem;

    struct TimeObserverEntry {
        ns::Ref<TimeObserver> token;
        bool periodic = true;
        double interval = 0;
        std::vector<double> times;
        ns::dispatch::QueueRef queue;
        std::function<void(cm::Time)> periodicBlock;
        std::function<void()> boundaryBlock;
    };

    void bindKeys();
    // Called by the current item as its play head moves from `from` to `to`.
    void itemTimeAdvanced(double from, double to);
    void itemTimeJumped();
    void itemDidReachEnd();
    // The earliest observer time after `position` (infinity when none).
    double nextObserverTime(double position) const;
    void firePeriodic(const TimeObserverEntry& entry, double time);
    void fireAllPeriodic();
    void runOn(const ns::dispatch::QueueRef& queue, std::function<void()> block);

    ns::Observable<float> rate_{0.0f};
    ns::Observable<int> status_{int(PlayerStatus::ReadyToPlay)};
    ns::Observable<std::optional<ns::Error>> error_;
    ns::Observable<ns::Ref<PlayerItem>> currentItem_;
    bool keysBound_ = false;

    PlayerActionAtItemEnd actionAtItemEnd_ = PlayerActionAtItemEnd::Pause;
    bool muted_ = false;
    float volume_ = 1.0f;
    bool allowsAirPlayVideo_ = true;
    bool allowsExternalPlayback_ = true;
    bool closedCaptionDisplayEnabled_ = false;
    std::vector<std::shared_ptr<TimeObserverEntry>> timeObservers_;
};

}  // namespace av
