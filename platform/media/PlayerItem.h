#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Observable.h"
#include "foundation/RunLoop.h"
#include "media/KeyValueObserving.h"
#include "media/MetadataItem.h"
#include "media/Time.h"
#include "media/URLAsset.h"

namespace ns {
class URLConnection;
}

namespace av {

class Player;

inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* kPlayerItemTimeJumpedNotification = "AVPlayerItemTimeJumpedNotification";

// With the platform's numbering.
enum class PlayerItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

// One access-log entry: the variant played and what was fetched for it.
class PlayerItemAccessLogEvent : public ns::Object {
  public:
    std::string URI;
    double indicatedBitrate = -1;  // the variant's BANDWIDTH, -1 when the playlist names none
    // The variant's BANDWIDTH; for a stream without a master playlist, the bit rate of the
    // segments fetched (their bits over their media duration).
    double observedBitrate = -1;
    long long numberOfMediaRequests = 0;
    long long numberOfBytesTransferred = 0;
    double segmentsDownloadedDuration = 0;
    double durationWatched = 0;
    int numberOfStalls = 0;
    std::optional<ns::Date> playbackStartDate;
};

class PlayerItemAccessLog : public ns::Object {
  public:
    std::vector<ns::Ref<PlayerItemAccessLogEvent>> events;
};

using SeekCompletion = std::function<void(bool finished)>;

// A player item: one asset's timeline. Once a player holds it, it reads the stream's playlists,
// fetches segments ahead of the play head over HTTP, follows the timeline on the run loop's clock
// while the player's rate is above zero, and delivers the ID3 tags carried in the segments as
// timed metadata when the play head reaches them. No picture or sound is decoded.
//
// Key paths reported: "status", "playbackBufferEmpty", "playbackBufferFull",
// "playbackLikelyToKeepUp", "timedMetadata", "error". Every change is made on the main thread.
//
// Timeline: on demand, 0 to the sum of the segment durations; live, 0 is the start of the first
// segment of the first playlist read, playback starts three target durations before the newest
// segment's end, and the playlist is read again every target duration. The item keeps segments
// from 30 s behind the play head to its forward buffer ahead (30 s unless set).
class PlayerItem : public ns::Object, public KeyValueObserving {
  public:
    PlayerItem();
    ~PlayerItem() override;

    static ns::Ref<PlayerItem> playerItemWithAsset(ns::Ref<URLAsset> asset);
    static ns::Ref<PlayerItem> playerItemWithURL(const ns::URL& url);
    // The two-phase initialisation subclasses call; false without an asset.
    bool initWithAsset(ns::Ref<URLAsset> asset);

    ns::Ref<URLAsset> asset() const { return asset_; }
    PlayerItemStatus status() const { return PlayerItemStatus(status_.get()); }
    std::optional<ns::Error> error() const { return error_.get(); }
    // Invalid until ready; indefinite for a live stream.
    cm::Time duration() const;
    cm::Time currentTime() const;
    // Runs of fetched segments, in time order.
    std::vector<cm::TimeRange> loadedTimeRanges() const;
    std::vector<cm::TimeRange> seekableTimeRanges() const;
    bool isPlaybackBufferEmpty() const { return bufferEmpty_.get(); }
    bool isPlaybackBufferFull() const { return bufferFull_.get(); }
    bool isPlaybackLikelyToKeepUp() const { return likelyToKeepUp_.get(); }
    // The metadata of the last ID3 tag the play head reached (empty before the first).
    MetadataItems timedMetadata() const { return timedMetadata_.get(); }
    // A snapshot; null before the item read its media playlist.
    ns::Ref<PlayerItemAccessLog> accessLog() const;
    // Seconds fetched ahead of the play head; 0 means the default of 30 s.
    double preferredForwardBufferDuration() const { return preferredForwardBuffer_; }
    void setPreferredForwardBufferDuration(double seconds);

    // Seeks. The time is clamped to the seekable range; the play head is there at once (time-jump
    // notification) and the completion runs on the main queue once the segment under it has
    // arrived, with finished = false when another seek, cancelPendingSeeks(), the item's removal
    // from its player or its failure came first. Without tolerances the play head lands on the
    // start of the segment holding the time (the stream's key frames); with tolerances it lands
    // there only when that is within them, else exactly on the time.
    virtual void seekToTime(cm::Time time);
    virtual void seekToTimeCompletionHandler(cm::Time time, SeekCompletion completionHandler);
    virtual void seekToTimeToleranceBeforeToleranceAfter(cm::Time time, cm::Time toleranceBefore,
                                                         cm::Time toleranceAfter);
    virtual void seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time time, cm::Time toleranceBefore,
                                                                          cm::Time toleranceAfter,
                                                                          SeekCompletion completionHandler);
    void cancelPendingSeeks();

    // Whether a segment or playlist transfer is under way (tests wait for the network with it).
    bool isLoading() const;

  protected:
    // The seek itself, past any rule of a subclass.
    void performSeek(cm::Time time, cm::Time toleranceBefore, cm::Time toleranceAfter, SeekCompletion completion);

  private:
    friend class Player;

    enum class SegmentState { Missing, Loading, Loaded };
    struct Tag {
        double time = 0;
        MetadataItems items;
    };
    struct Segment {
        std::string uri;  // text until fetched: a long stream keeps many of these
        double start = 0;
        double duration = 0;
        std::int64_t sequence = 0;
        SegmentState state = SegmentState::Missing;
        std::vector<Tag> tags;
        double end() const { return start + duration; }
    };
    struct PendingSeek {
        SeekCompletion completion;
        std::uint64_t generation = 0;
    };

    // Player side.
    void attach(const ns::Ref<Player>& player);
    void detach();
    void setPlaybackRate(float rate);
    double position() const;

    void startLoading();
    void becomeReady(std::shared_ptr<const HLSStream> stream);
    void fail(const ns::Error& error);
    void mergePlaylist(const HLSPlaylist& playlist);
    void scheduleReload();
    void reload();

    // Timeline.
    void tick();
    void advance();
    // Loads ahead, updates the buffer flags, schedules the next timeline event and reports a
    // reached end: the common tail of every entry point.
    void update();
    void reschedule();
    void deliverTag(const Tag& tag, const Segment& segment);
    std::size_t segmentIndexAt(double position) const;  // segments_.size() when none
    double contiguousEnd(double position) const;
    double streamEnd() const;
    bool hasEnded() const;
    double forwardBuffer() const;

    // Loading.
    void pumpLoader();
    void segmentArrived(std::int64_t sequence, std::vector<Tag> tags, std::size_t bytes, std::uint64_t loadGeneration);
    void segmentFailed(std::int64_t sequence, const ns::Error& error, std::uint64_t loadGeneration);
    void evict();
    void updateBufferState();
    void checkSeekCompletion();
    void finishPendingSeek(bool finished);

    template <class T>
    static void setIfChanged(ns::Observable<T>& property, const T& value) {
        if (!(property.get() == value)) property.set(value);
    }

    ns::Ref<URLAsset> asset_;
    ns::Weak<Player> player_;
    bool attached_ = false;
    bool started_ = false;

    ns::Observable<int> status_{int(PlayerItemStatus::Unknown)};
    ns::Observable<std::optional<ns::Error>> error_;
    ns::Observable<bool> bufferEmpty_{true};
    ns::Observable<bool> bufferFull_{false};
    ns::Observable<bool> likelyToKeepUp_{false};
    ns::Observable<MetadataItems> timedMetadata_;

    // Stream.
    ns::URL mediaURL_;
    std::optional<long long> bandwidth_;
    bool live_ = false;
    bool endList_ = false;
    double targetDuration_ = 0;
    std::int64_t windowFirstSequence_ = 0;
    std::deque<Segment> segments_;

    // Timeline.
    double position_ = 0;
    double anchor_ = 0;  // clock time at which position_ was taken
    float rate_ = 0;
    bool stalled_ = false;
    bool ended_ = false;
    bool endReached_ = false;  // reported by the next update()
    double scheduledTarget_ = -1;
    ns::RunLoop::TimerId timer_ = 0;
    ns::RunLoop::TimerId reloadTimer_ = 0;
    std::optional<double> deliveredTagTime_;
    bool deliverAtHead_ = false;  // after a seek: the tag covering the new position
    std::optional<PendingSeek> pendingSeek_;
    std::uint64_t seekGeneration_ = 0;

    // Loading.
    double preferredForwardBuffer_ = 0;
    ns::Ref<ns::URLConnection> segmentConnection_;
    std::int64_t loadingSequence_ = -1;
    ns::Ref<ns::URLConnection> playlistConnection_;
    std::uint64_t loadGeneration_ = 0;  // bumped on detach so late replies are dropped
    ns::Ref<PlayerItemAccessLogEvent> accessEvent_;
    double fetchedBits_ = 0;
};

}  // namespace av
