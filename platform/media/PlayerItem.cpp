/*
 * Plays an HLS media playlist on a timeline computed from the main run loop's clock, fetching
 * segments over the network and turning the ID3 tags in their transport streams into timed
 * metadata. The play head is position_ at clock time anchor_, moving at rate_. advance() folds
 * elapsed time into position_, stops at the end of the loaded span (a stall) or at the stream end,
 * delivers the tags it crosses and tells the Player. update() then fetches the next needed
 * segment, recomputes the buffer flags and sets a timer for the next stop. Asynchronous results
 * carry loadGeneration_, which detach and fail bump, so late results are dropped.
 */
#include "media/PlayerItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "media/Player.h"
#include "media/TransportStream.h"
#include "net/URLConnection.h"
#include "net/URLRequest.h"
#include "net/URLResponse.h"

namespace av {

namespace {

// Slack in seconds for comparing play-head positions with segment bounds and tag times.
constexpr double kEps = 1e-7;
// Seconds buffered ahead of the play head when no preferred forward buffer is set.
constexpr double kDefaultForwardBuffer = 30.0;
// Loaded segments that end more than this many seconds behind the play head are evicted.
constexpr double kBackBuffer = 30.0;
// Seconds of loaded media ahead that count as likely to keep up.
constexpr double kLikelyAhead = 10.0;
constexpr double kLiveHoldBack = 3.0;  // target durations behind the newest segment's end
// Timeout in seconds for playlist and segment requests.
constexpr double kTransferTimeout = 30.0;
// Timescale of the cm::Time values this file makes: 1e9 units per second.
constexpr std::int32_t kTimescale = 1000000000;
// Transport stream timestamps are 33-bit, so differences are taken modulo 2^33.
constexpr std::uint64_t kTimestampWrap = 1ull << 33;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Builds an error in kAVFoundationErrorDomain with a fixed description and the given failure
// reason. Any underlying error is copied and attached.
ns::Error itemError(long long code, const std::string& reason,
                    const std::optional<ns::Error>& underlying = std::nullopt) {
    ns::Error e(kAVFoundationErrorDomain, code,
                ns::Dictionary{{ns::kLocalizedDescriptionKey, "The operation could not be completed"},
                               {ns::kLocalizedFailureReasonErrorKey, reason}});
    if (underlying) e.underlying = std::make_shared<const ns::Error>(*underlying);
    return e;
}

// Value of the "timedMetadata" key path: an array of the metadata objects.
ns::Value metadataArray(const MetadataItems& items) {
    ns::Array a;
    a.reserve(items.size());
    for (const auto& i : items) a.push_back(ns::Value(ns::Ref<ns::Object>(i)));
    return ns::Value(std::move(a));
}

// Reads one fetched segment: every ID3 sample becomes a tag at its presentation time, placed on
// the item's timeline through the segment's PCR (or its first timestamp when it carries none).
struct ParsedTag {
    double time;
    std::vector<ID3Frame> frames;
};
std::vector<ParsedTag> readSegment(const ns::Data& data, double start, double duration) {
    TSDemuxer demuxer;
    std::vector<std::pair<std::optional<std::uint64_t>, std::vector<ID3Frame>>> samples;
    demuxer.demux(data.data(), data.length(), [&](const TSDemuxer::MetadataSample& s) {
        auto frames = readID3Tags(s.payload.data(), s.payload.size());
        if (!frames.empty()) samples.emplace_back(s.pts, std::move(frames));
    });
    // The timeline origin is the segment's first PCR; without one it is the first sample that has
    // a timestamp.
    std::optional<std::uint64_t> origin = demuxer.firstPCR();
    if (!origin)
        for (const auto& s : samples)
            if (s.first) {
                origin = s.first;
                break;
            }
    std::vector<ParsedTag> out;
    for (auto& [pts, frames] : samples) {
        // A sample without a timestamp, or a segment without an origin, puts its tag at the
        // segment start.
        double offset = 0;
        if (pts && origin) {
            // The difference wraps. For example, with origin 2^33−9000 and pts 9000, delta is
            // 18000, which gives 0.2 s at 90000 units per second.
            std::uint64_t delta = (*pts + kTimestampWrap - *origin) % kTimestampWrap;
            if (delta < kTimestampWrap / 2) offset = double(delta) / 90000.0;  // else it precedes the origin
        }
        // The offset is capped so the tag stays inside its segment. For example, start 20,
        // duration 6 and offset 7.5 place the tag at 26.
        out.push_back({start + std::min(offset, duration), std::move(frames)});
    }
    // The stable sort keeps tags that share a time in stream order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    return out;
}

}  // namespace

PlayerItem::PlayerItem() = default;

PlayerItem::~PlayerItem() {
    // Timers and transfers are stopped with the item; their callbacks hold only weak references.
    if (timer_) ns::RunLoop::main().cancel(timer_);
    if (reloadTimer_) ns::RunLoop::main().cancel(reloadTimer_);
    if (segmentConnection_) segmentConnection_->cancel();
    if (playlistConnection_) playlistConnection_->cancel();
}

ns::Ref<PlayerItem> PlayerItem::playerItemWithAsset(ns::Ref<URLAsset> asset) {
    auto item = ns::make<PlayerItem>();
    // A null asset yields a null item.
    if (!item->initWithAsset(std::move(asset))) return nullptr;
    return item;
}

ns::Ref<PlayerItem> PlayerItem::playerItemWithURL(const ns::URL& url) {
    return playerItemWithAsset(URLAsset::URLAssetWithURL(url));
}

bool PlayerItem::initWithAsset(ns::Ref<URLAsset> asset) {
    if (!asset) return false;
    asset_ = std::move(asset);
    // Key paths are bound only once there is an asset to play.
    bindKeyPath("status", observableBinding(status_, [](int v) { return ns::Value(v); }));
    bindKeyPath("error", observableBinding(error_, [](const std::optional<ns::Error>& e) { return errorValue(e); }));
    bindKeyPath("playbackBufferEmpty", observableBinding(bufferEmpty_, [](bool v) { return ns::Value(v); }));
    bindKeyPath("playbackBufferFull", observableBinding(bufferFull_, [](bool v) { return ns::Value(v); }));
    bindKeyPath("playbackLikelyToKeepUp", observableBinding(likelyToKeepUp_, [](bool v) { return ns::Value(v); }));
    bindKeyPath("timedMetadata", observableBinding(timedMetadata_, metadataArray));
    return true;
}

// --- Properties ---

cm::Time PlayerItem::duration() const {
    // Invalid before the item is ready, and indefinite for a live stream with no end list;
    // otherwise the sum of all segment durations.
    if (status() != PlayerItemStatus::ReadyToPlay) return cm::Time::invalid();
    if (live_ && !endList_) return cm::Time::indefinite();
    return cm::Time::makeWithSeconds(streamEnd(), kTimescale);
}

cm::Time PlayerItem::currentTime() const { return cm::Time::makeWithSeconds(position(), kTimescale); }

double PlayerItem::position() const {
    // Without movement the stored position stands. Otherwise it is extrapolated from the anchor.
    if (status() != PlayerItemStatus::ReadyToPlay || rate_ <= 0 || stalled_ || ended_) return position_;
    double p = position_ + (ns::Clock::now() - anchor_) * rate_;
    double limit = contiguousEnd(position_);
    if (!live_ || endList_) limit = std::min(limit, streamEnd());
    // Extrapolation stops at the loaded span and at the end of a finite stream. For example, at 10
    // with rate 1, 2.5 s after the anchor and loaded up to 12, the result is 12 rather than 12.5.
    return std::max(position_, std::min(p, limit));
}

std::vector<cm::TimeRange> PlayerItem::loadedTimeRanges() const {
    std::vector<cm::TimeRange> ranges;
    // -1 marks that no run has started yet.
    double runStart = -1, runEnd = -1;
    for (const auto& s : segments_) {
        if (s.state != SegmentState::Loaded) continue;
        // A loaded segment that starts where the run ends extends the run. For example, loaded 0–6
        // and 6–12, missing 12–18, and loaded 18–24 give the ranges [0,12] and [18,24].
        if (runStart >= 0 && std::abs(s.start - runEnd) < 1e-6) {
            runEnd = s.end();
            continue;
        }
        if (runStart >= 0) ranges.push_back(cm::TimeRange::fromSeconds(runStart, runEnd - runStart, kTimescale));
        runStart = s.start;
        runEnd = s.end();
    }
    if (runStart >= 0) ranges.push_back(cm::TimeRange::fromSeconds(runStart, runEnd - runStart, kTimescale));
    return ranges;
}

std::vector<cm::TimeRange> PlayerItem::seekableTimeRanges() const {
    if (status() != PlayerItemStatus::ReadyToPlay || segments_.empty()) return {};
    // A finite stream can be sought from 0 to its end.
    if (!live_ || endList_) return {cm::TimeRange::fromSeconds(0, streamEnd(), kTimescale)};
    double start = segments_.front().start;
    for (const auto& s : segments_)
        if (s.sequence >= windowFirstSequence_) {
            start = s.start;
            break;
        }
    // The live range ends three target durations before the newest segment's end, never before its
    // start. For example, a window starting at 60 with end 120 and target 6 gives 60 to 102.
    double end = std::max(start, streamEnd() - kLiveHoldBack * targetDuration_);
    return {cm::TimeRange::fromSeconds(start, end - start, kTimescale)};
}

ns::Ref<PlayerItemAccessLog> PlayerItem::accessLog() const {
    if (!accessEvent_) return nullptr;
    auto log = ns::make<PlayerItemAccessLog>();
    // The log carries a copy of the single event, built at the time of the call.
    log->events.push_back(ns::make<PlayerItemAccessLogEvent>(*accessEvent_));
    return log;
}

void PlayerItem::setPreferredForwardBufferDuration(double seconds) {
    // A negative value becomes 0, which means the default buffer. A ready item applies the change
    // at once, fetching and reporting buffer state.
    preferredForwardBuffer_ = std::max(0.0, seconds);
    if (status() == PlayerItemStatus::ReadyToPlay) {
        pumpLoader();
        updateBufferState();
    }
}

double PlayerItem::forwardBuffer() const {
    return preferredForwardBuffer_ > 0 ? preferredForwardBuffer_ : kDefaultForwardBuffer;
}

bool PlayerItem::isLoading() const {
    // Also true while the item is attached and waiting for its asset to load.
    return segmentConnection_ != nullptr || playlistConnection_ != nullptr ||
           (started_ && attached_ && status() == PlayerItemStatus::Unknown);
}

// --- Player side ---

void PlayerItem::attach(const ns::Ref<Player>& player) {
    player_ = player;
    attached_ = true;
    // The first attach starts loading, and so does an attach after a detach that happened before
    // the item was ready.
    if (!started_) {
        startLoading();
        return;
    }
    if (status() == PlayerItemStatus::ReadyToPlay) {
        // The clock restarts now, so time spent detached is not counted as play. A failed item
        // does nothing here.
        anchor_ = ns::Clock::now();
        if (live_ && !endList_) scheduleReload();
        pumpLoader();
        updateBufferState();
        reschedule();
    }
}

void PlayerItem::detach() {
    // Play time up to the detach is folded in at the old rate before the rate drops to 0.
    advance();
    attached_ = false;
    player_.reset();
    rate_ = 0;
    // Pending asset, playlist and segment callbacks compare generations and drop themselves.
    ++loadGeneration_;
    if (timer_) ns::RunLoop::main().cancel(timer_);
    if (reloadTimer_) ns::RunLoop::main().cancel(reloadTimer_);
    timer_ = reloadTimer_ = 0;
    if (segmentConnection_) segmentConnection_->cancel();
    if (playlistConnection_) playlistConnection_->cancel();
    segmentConnection_ = playlistConnection_ = nullptr;
    loadingSequence_ = -1;
    // Interrupted transfers go back to Missing, so the next attach fetches them again.
    for (auto& s : segments_)
        if (s.state == SegmentState::Loading) s.state = SegmentState::Missing;
    // An item detached before it became ready loads again on the next attach.
    if (status() == PlayerItemStatus::Unknown) started_ = false;
    finishPendingSeek(false);
    // An end reached but not yet announced is not announced later.
    endReached_ = false;
}

void PlayerItem::setPlaybackRate(float rate) {
    // The span that is ending is accounted at the old rate before the new rate takes effect.
    advance();
    rate_ = std::max(0.0f, rate);
    anchor_ = ns::Clock::now();
    if (rate_ > 0 && accessEvent_ && !accessEvent_->playbackStartDate)
        accessEvent_->playbackStartDate = ns::Date(ns::Clock::wallNow());
    advance();  // tags under the play head are reached as playback starts
    update();
}

// --- Loading the stream ---

void PlayerItem::startLoading() {
    started_ = true;
    auto weak = ns::weakSelf(this);
    std::uint64_t generation = loadGeneration_;
    // The weak reference and the generation make a load that settles after destruction, detach or
    // failure do nothing.
    auto settle = [weak, generation] {
        auto self = weak.lock();
        if (!self || generation != self->loadGeneration_ || !self->attached_) return;
        if (auto stream = self->asset_->stream())
            self->becomeReady(stream);
        else
            self->fail(self->asset_->loadError().value_or(itemError(averror::Unknown, "the asset did not load")));
    };
    // Status changes are reported later, never from inside the call that gave the item a player.
    asset_->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [settle] { ns::RunLoop::main().post(settle); });
}

void PlayerItem::becomeReady(std::shared_ptr<const HLSStream> stream) {
    // Only an item still waiting becomes ready; a later call is ignored.
    if (status() != PlayerItemStatus::Unknown) return;
    const HLSPlaylist& media = stream->media;
    if (media.segments.empty()) {
        fail(itemError(averror::Unknown, "the stream lists no media segment"));
        return;
    }
    mediaURL_ = stream->mediaURL;
    if (stream->variant) bandwidth_ = stream->variant->bandwidth;
    live_ = media.isLive();
    endList_ = media.endList;
    targetDuration_ = media.targetDuration;
    windowFirstSequence_ = media.mediaSequence;
    // Segments are laid end to end from 0. For example, durations 6, 6 and 4 give starts 0, 6 and
    // 12, and an end of 16.
    double start = 0;
    for (const auto& s : media.segments) {
        Segment seg;
        seg.uri = s.uri.absoluteString();
        seg.start = start;
        seg.duration = s.duration;
        seg.sequence = s.sequence;
        segments_.push_back(std::move(seg));
        start += s.duration;
    }
    // Without a declared target duration, the longest segment is used.
    if (targetDuration_ <= 0)
        for (const auto& s : segments_) targetDuration_ = std::max(targetDuration_, s.duration);
    if (live_) {
        // Join at the live edge, on a segment start.
        double join = std::max(0.0, streamEnd() - kLiveHoldBack * targetDuration_);
        std::size_t i = segmentIndexAt(join);
        position_ = i < segments_.size() ? segments_[i].start : join;
    }
    accessEvent_ = ns::make<PlayerItemAccessLogEvent>();
    accessEvent_->URI = mediaURL_.absoluteString();
    // Counts the master playlist request as well when the stream came through one.
    accessEvent_->numberOfMediaRequests = stream->master ? 2 : 1;
    // The observed bitrate starts at the declared bandwidth.
    if (bandwidth_) accessEvent_->indicatedBitrate = accessEvent_->observedBitrate = double(*bandwidth_);
    // Time spent loading is not counted as play.
    anchor_ = ns::Clock::now();
    status_.set(int(PlayerItemStatus::ReadyToPlay));
    if (live_ && !endList_) scheduleReload();
    if (rate_ > 0 && !accessEvent_->playbackStartDate) accessEvent_->playbackStartDate = ns::Date(ns::Clock::wallNow());
    // advance() and update() start the timeline and the first segment fetch, possibly delivering
    // tags at the start position.
    advance();
    update();
}

void PlayerItem::fail(const ns::Error& error) {
    // Only the first failure is kept and reported.
    if (status() == PlayerItemStatus::Failed) return;
    advance();
    ++loadGeneration_;
    if (timer_) ns::RunLoop::main().cancel(timer_);
    if (reloadTimer_) ns::RunLoop::main().cancel(reloadTimer_);
    timer_ = reloadTimer_ = 0;
    if (segmentConnection_) segmentConnection_->cancel();
    if (playlistConnection_) playlistConnection_->cancel();
    segmentConnection_ = playlistConnection_ = nullptr;
    loadingSequence_ = -1;
    // The error is set before the status, so status observers already find it.
    error_.set(error);
    status_.set(int(PlayerItemStatus::Failed));
    finishPendingSeek(false);
}

void PlayerItem::scheduleReload() {
    if (reloadTimer_) ns::RunLoop::main().cancel(reloadTimer_);
    auto weak = ns::weakSelf(this);
    // The reload period is the target duration, but at least one second. For example, a target of
    // 0.5 gives 1 s.
    reloadTimer_ = ns::RunLoop::main().schedule(std::max(1.0, targetDuration_), [weak] {
        if (auto self = weak.lock()) {
            self->reloadTimer_ = 0;
            self->reload();
        }
    });
}

void PlayerItem::reload() {
    // Skipped while detached, not ready, or while a reload is already in flight.
    if (!attached_ || status() != PlayerItemStatus::ReadyToPlay || playlistConnection_) return;
    auto weak = ns::weakSelf(this);
    std::uint64_t generation = loadGeneration_;
    ns::URL url = mediaURL_;
    // The local cache is bypassed, so each reload sees the newest segments.
    ns::URLRequest request(url, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTransferTimeout);
    if (accessEvent_) ++accessEvent_->numberOfMediaRequests;
    playlistConnection_ = ns::URLConnection::sendAsynchronousRequest(
        request, ns::dispatch::global(),
        [weak, generation, url](const ns::URLResponse& response, const ns::Data& data,
                                const std::optional<ns::Error>& transport) {
            std::optional<HLSPlaylist> playlist;
            std::optional<ns::Error> error;
            std::string reason;
            // The response is checked on the worker thread. A transport error, an HTTP status of
            // 400 or more, an unparsable playlist, or a master playlist all fail the item.
            if (transport)
                error = itemError(averror::Unknown, transport->localizedDescription(), transport);
            else if (response.statusCode() >= 400)
                error =
                    itemError(averror::ContentIsUnavailable, "HTTP status " + std::to_string(response.statusCode()));
            else if (!(playlist = HLSPlaylist::parse(data.view(), url, &reason)) || playlist->isMaster)
                error = itemError(averror::FailedToParse,
                                  playlist ? "the media playlist became a master playlist" : reason);
            ns::RunLoop::main().post([weak, generation, playlist = std::move(playlist), error = std::move(error)] {
                auto self = weak.lock();
                // A result from an earlier generation is dropped.
                if (!self || generation != self->loadGeneration_) return;
                self->playlistConnection_ = nullptr;
                if (error) {
                    self->fail(*error);
                    return;
                }
                self->mergePlaylist(*playlist);
            });
        });
}

void PlayerItem::mergePlaylist(const HLSPlaylist& playlist) {
    // Play up to now is accounted against the old segment list.
    advance();
    // The new window start is used for the seekable range and for eviction.
    windowFirstSequence_ = playlist.mediaSequence;
    std::int64_t last = segments_.empty() ? std::numeric_limits<std::int64_t>::min() : segments_.back().sequence;
    for (const auto& s : playlist.segments) {
        // Only sequences after the last one known are appended. For example, with 104 known, a
        // playlist listing 102–107 adds 105, 106 and 107.
        if (s.sequence <= last) continue;
        Segment seg;
        seg.uri = s.uri.absoluteString();
        // Each new segment starts at the current stream end, so the timeline stays contiguous.
        seg.start = streamEnd();
        seg.duration = s.duration;
        seg.sequence = s.sequence;
        segments_.push_back(std::move(seg));
    }
    endList_ = playlist.endList;
    // Reloading continues until the playlist carries an end list.
    if (!endList_ && attached_) scheduleReload();
    update();
}

// --- Timeline ---

std::size_t PlayerItem::segmentIndexAt(double position) const {
    // Segments are in time order: the first one that ends after the position.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), position + kEps,
                               [](double p, const Segment& s) { return p < s.end(); });
    // A position in a gap between segments, or past the last one, yields size(). For example, with
    // [0,6] and [6,12], position 6 maps to index 1.
    if (it == segments_.end() || it->start > position + kEps) return segments_.size();
    return std::size_t(it - segments_.begin());
}

double PlayerItem::contiguousEnd(double position) const {
    std::size_t i = segmentIndexAt(position);
    double end = position;
    // Walks the loaded segments from the head until it meets one that is not loaded or a gap. For
    // example, with [0,6] and [6,12] loaded and [12,18] missing, position 3 gives 12. If the head
    // segment is not loaded, the result is the position itself.
    for (; i < segments_.size() && segments_[i].state == SegmentState::Loaded; ++i) {
        if (end != position && std::abs(segments_[i].start - end) > 1e-6) break;
        end = segments_[i].end();
    }
    return std::max(position, end);
}

double PlayerItem::streamEnd() const { return segments_.empty() ? 0 : segments_.back().end(); }

// Only a finite stream can end: live playback without an end list never does.
bool PlayerItem::hasEnded() const { return (!live_ || endList_) && position_ >= streamEnd() - kEps; }

void PlayerItem::tick() {
    // Cleared first, so reschedule does not cancel the timer that is running now.
    timer_ = 0;
    advance();
    update();
}

void PlayerItem::advance() {
    double now = ns::Clock::now();
    // Not moving: only the anchor follows the clock, so paused or stalled time is never counted
    // later.
    if (status() != PlayerItemStatus::ReadyToPlay || rate_ <= 0 || stalled_ || ended_) {
        anchor_ = now;
        return;
    }
    double from = position_;
    double to = from + (now - anchor_) * rate_;
    // A tick that lands within 1e-6 of the planned time counts as reaching that time exactly.
    if (scheduledTarget_ >= 0 && std::abs(to - scheduledTarget_) < 1e-6) to = scheduledTarget_;
    anchor_ = now;
    bool finite = !live_ || endList_;
    double limit = contiguousEnd(from);
    bool limitIsEnd = finite && limit >= streamEnd() - kEps;
    bool stall = false, end = false;
    // At the loaded limit the head stops. For example, from 10 at rate 1 over 5 s, loaded up to 12
    // of a 60-s stream, it stalls at 12; if loaded up to 60, it ends.
    if (to >= limit - kEps) {
        to = limit;
        if (limitIsEnd)
            end = true;
        else
            stall = true;
    }
    position_ = to;
    if (accessEvent_) accessEvent_->durationWatched += to - from;

    // The ID3 tags the play head reached, in order.
    for (std::size_t i = segmentIndexAt(from); i < segments_.size() && segments_[i].start <= to + kEps; ++i) {
        for (const auto& tag : segments_[i].tags) {
            if (tag.time < from - kEps || tag.time > to + kEps) continue;
            // A tag at `from` that was delivered at the end of the previous span is not delivered
            // twice.
            if (deliveredTagTime_ && tag.time <= *deliveredTagTime_ + kEps) continue;
            deliverTag(tag, segments_[i]);
        }
    }
    // The player hears of the span after the tags in it are delivered.
    if (auto player = player_.lock()) player->itemTimeAdvanced(from, to);
    if (stall) {
        stalled_ = true;
        if (accessEvent_) ++accessEvent_->numberOfStalls;
    }
    // endReached_ leaves the end notification to update, once.
    if (end && !ended_) {
        ended_ = true;
        endReached_ = true;
    }
}

void PlayerItem::deliverTag(const Tag& tag, const Segment&) {
    // The recorded time is what later spans compare against, so a tag is not delivered again.
    deliveredTagTime_ = tag.time;
    timedMetadata_.set(tag.items);
}

void PlayerItem::update() {
    // Fetch first, then the buffer flags, which can clear a stall, then the timer, so it sees the
    // new state. The end is announced last, and then the player may pause.
    pumpLoader();
    updateBufferState();
    reschedule();
    if (endReached_) {
        endReached_ = false;
        auto self = ns::self(this);
        ns::NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification,
                                                     ns::Value(ns::Ref<ns::Object>(self)));
        if (auto player = player_.lock()) player->itemDidReachEnd();
    }
}

void PlayerItem::reschedule() {
    if (timer_) ns::RunLoop::main().cancel(timer_);
    timer_ = 0;
    scheduledTarget_ = -1;
    // No timer when detached, not ready, paused, stalled or ended.
    if (!attached_ || status() != PlayerItemStatus::ReadyToPlay || rate_ <= 0 || stalled_ || ended_) return;
    double pos = position_;
    double next = contiguousEnd(pos);
    std::size_t head = segmentIndexAt(pos);
    // Each segment end is a stop, so fetching and buffer state are revisited as the head enters
    // the next segment.
    if (head < segments_.size()) next = std::min(next, segments_[head].end());
    bool found = false;
    // Tags are sorted, so only the first later tag in the loaded run from the head is needed.
    for (std::size_t i = head; i < segments_.size() && !found && segments_[i].state == SegmentState::Loaded; ++i)
        for (const auto& tag : segments_[i].tags)
            if (tag.time > pos + kEps) {
                next = std::min(next, tag.time);
                found = true;
                break;
            }
    if (auto player = player_.lock()) next = std::min(next, player->nextObserverTime(pos));
    // Nothing finite ahead leaves no timer.
    if (!std::isfinite(next)) return;
    next = std::max(next, pos);
    scheduledTarget_ = next;
    auto weak = ns::weakSelf(this);
    // The timer fires after the distance divided by the rate, counted from the anchor. For
    // example, from 10 at rate 2 with the next stop at 13, it fires 1.5 s after the anchor.
    timer_ = ns::RunLoop::main().scheduleAt(anchor_ + (next - pos) / rate_, [weak] {
        if (auto self = weak.lock()) self->tick();
    });
}

// --- Segments ---

void PlayerItem::pumpLoader() {
    if (!attached_ || status() != PlayerItemStatus::ReadyToPlay) return;
    // Eviction runs first, so segments that are no longer needed do not count.
    evict();
    double pos = position_;
    double horizon = pos + forwardBuffer();
    std::size_t wanted = segments_.size();
    // Looks for the first segment that is not loaded and starts within the forward buffer. For
    // example, at 10 with a 30-s buffer, that means segments starting before 40.
    for (std::size_t i = segmentIndexAt(pos); i < segments_.size() && segments_[i].start < horizon - kEps; ++i)
        if (segments_[i].state != SegmentState::Loaded) {
            wanted = i;
            break;
        }
    if (segmentConnection_) {
        // Only one transfer runs at a time, and it continues if it is already for the wanted
        // segment.
        if (wanted < segments_.size() && segments_[wanted].sequence == loadingSequence_) return;
        // The transfer under way is not the one the play head needs first: drop it.
        segmentConnection_->cancel();
        segmentConnection_ = nullptr;
        for (auto& s : segments_)
            if (s.sequence == loadingSequence_ && s.state == SegmentState::Loading) s.state = SegmentState::Missing;
        loadingSequence_ = -1;
    }
    if (wanted == segments_.size()) return;

    Segment& seg = segments_[wanted];
    seg.state = SegmentState::Loading;
    loadingSequence_ = seg.sequence;
    auto weak = ns::weakSelf(this);
    std::uint64_t generation = loadGeneration_;
    std::int64_t sequence = seg.sequence;
    double start = seg.start, duration = seg.duration;
    auto segmentURL = ns::URL::URLWithString(seg.uri);
    if (!segmentURL) {
        // A segment URI that does not form a URL fails the whole item.
        fail(itemError(averror::FailedToParse, "segment " + std::to_string(seg.sequence) + ": bad URI"));
        return;
    }
    ns::URLRequest request(*segmentURL, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTransferTimeout);
    if (accessEvent_) ++accessEvent_->numberOfMediaRequests;
    segmentConnection_ = ns::URLConnection::sendAsynchronousRequest(
        request, ns::dispatch::global(),
        [weak, generation, sequence, start, duration](const ns::URLResponse& response, const ns::Data& data,
                                                      const std::optional<ns::Error>& transport) {
            // A transport error or an HTTP status of 400 or more is sent to the main thread as a
            // segment failure.
            if (transport || response.statusCode() >= 400) {
                ns::Error error = transport ? itemError(averror::Unknown, transport->localizedDescription(), transport)
                                            : itemError(averror::ContentIsUnavailable,
                                                        "segment " + std::to_string(sequence) + ": HTTP status " +
                                                            std::to_string(response.statusCode()));
                ns::RunLoop::main().post([weak, generation, sequence, error] {
                    if (auto self = weak.lock()) self->segmentFailed(sequence, error, generation);
                });
                return;
            }
            // Demultiplexing stays on this worker; the main thread only takes the result.
            std::vector<Tag> tags;
            auto parsed = readSegment(data, start, duration);
            for (std::size_t i = 0; i < parsed.size(); ++i) {
                // Each tag lasts until the next tag or the segment end. For example, tags at 20.5
                // and 23 in [20,26] last 2.5 and 3 seconds.
                double next = i + 1 < parsed.size() ? parsed[i + 1].time : start + duration;
                Tag tag;
                tag.time = parsed[i].time;
                cm::Time at = cm::Time::makeWithSeconds(tag.time, kTimescale);
                cm::Time length = cm::Time::makeWithSeconds(std::max(0.0, next - tag.time), kTimescale);
                for (const auto& frame : parsed[i].frames)
                    tag.items.push_back(MetadataItem::fromID3Frame(frame, at, length));
                tags.push_back(std::move(tag));
            }
            std::size_t bytes = data.length();
            ns::RunLoop::main().post([weak, generation, sequence, tags = std::move(tags), bytes]() mutable {
                if (auto self = weak.lock()) self->segmentArrived(sequence, std::move(tags), bytes, generation);
            });
        });
}

void PlayerItem::segmentArrived(std::int64_t sequence, std::vector<Tag> tags, std::size_t bytes,
                                std::uint64_t generation) {
    // The existing comment covers transfers replaced by pumpLoader; a changed generation also
    // drops results from before a detach or failure.
    if (generation != loadGeneration_ || sequence != loadingSequence_) return;  // dropped meanwhile
    segmentConnection_ = nullptr;
    loadingSequence_ = -1;
    // Time up to arrival is accounted while the segment is still missing.
    advance();
    for (auto& s : segments_) {
        if (s.sequence != sequence) continue;
        s.state = SegmentState::Loaded;
        s.tags = std::move(tags);
        if (accessEvent_) {
            accessEvent_->numberOfBytesTransferred += (long long)bytes;
            accessEvent_->segmentsDownloadedDuration += s.duration;
            fetchedBits_ += double(bytes) * 8.0;
            // Measured only without a declared bandwidth: bits over seconds of media. For example,
            // 750000 bytes over 6 s gives 1 Mbit/s.
            if (!bandwidth_ && accessEvent_->segmentsDownloadedDuration > 0)
                accessEvent_->observedBitrate = fetchedBits_ / accessEvent_->segmentsDownloadedDuration;
        }
        break;
    }
    // A seek waiting for this segment can finish now, before update sets the next timer.
    checkSeekCompletion();
    update();
}

void PlayerItem::segmentFailed(std::int64_t sequence, const ns::Error& error, std::uint64_t generation) {
    // A stale failure is ignored; any current segment failure fails the whole item.
    if (generation != loadGeneration_ || sequence != loadingSequence_) return;
    segmentConnection_ = nullptr;
    fail(error);
}

void PlayerItem::evict() {
    double keepFrom = position_ - kBackBuffer;
    for (auto& s : segments_) {
        // Segments are in time order, so the scan stops at the first one ending at or after
        // keepFrom. For example, at 100, only segments ending before 70 are dropped.
        if (s.end() >= keepFrom) break;
        if (s.state == SegmentState::Loaded) {
            s.state = SegmentState::Missing;
            s.tags.clear();
            s.tags.shrink_to_fit();
        }
    }
    // A live stream's records that left the playlist and lie behind the play head go altogether.
    while (live_ && !segments_.empty() && segments_.front().sequence < windowFirstSequence_ &&
           segments_.front().end() < keepFrom && segments_.front().state != SegmentState::Loading)
        segments_.pop_front();
}

void PlayerItem::updateBufferState() {
    if (status() != PlayerItemStatus::ReadyToPlay) return;
    double pos = position_;
    bool empty, full, likely;
    // An item that has ended reports a full buffer that keeps up.
    if (hasEnded()) {
        empty = false;
        full = likely = true;
    } else {
        std::size_t head = segmentIndexAt(pos);
        bool headLoaded = head < segments_.size() && segments_[head].state == SegmentState::Loaded;
        bool wantsMore = false;
        double horizon = pos + forwardBuffer();
        for (std::size_t i = head; i < segments_.size() && segments_[i].start < horizon - kEps; ++i)
            if (segments_[i].state != SegmentState::Loaded) {
                wantsMore = true;
                break;
            }
        double ahead = contiguousEnd(pos) - pos;
        bool toTheEnd = (!live_ || endList_) && contiguousEnd(pos) >= streamEnd() - kEps;
        // Empty means the head segment is not loaded. Full means everything within the forward
        // buffer is loaded. Likely means full, loaded to a finite end, or at least kLikelyAhead
        // seconds loaded ahead.
        empty = !headLoaded;
        full = headLoaded && !wantsMore;
        likely = headLoaded && (full || toTheEnd || ahead >= kLikelyAhead);
        // A stall ends once the head segment is loaded. The anchor moves, so the wait is not
        // counted as play.
        if (stalled_ && headLoaded) {
            stalled_ = false;
            anchor_ = ns::Clock::now();
        }
    }
    // Observers of an emptied buffer find the item already unlikely to keep up, and observers of
    // a refilled one find it no longer empty.
    if (empty) {
        setIfChanged(likelyToKeepUp_, likely);
        setIfChanged(bufferFull_, full);
        setIfChanged(bufferEmpty_, empty);
    } else {
        setIfChanged(bufferEmpty_, empty);
        setIfChanged(likelyToKeepUp_, likely);
        setIfChanged(bufferFull_, full);
    }
}

// --- Seeking ---

void PlayerItem::seekToTime(cm::Time time) { performSeek(time, cm::Time::zero(), cm::Time::zero(), nullptr); }

void PlayerItem::seekToTimeCompletionHandler(cm::Time time, SeekCompletion completionHandler) {
    performSeek(time, cm::Time::zero(), cm::Time::zero(), std::move(completionHandler));
}

void PlayerItem::seekToTimeToleranceBeforeToleranceAfter(cm::Time time, cm::Time toleranceBefore,
                                                         cm::Time toleranceAfter) {
    performSeek(time, toleranceBefore, toleranceAfter, nullptr);
}

void PlayerItem::seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time time, cm::Time toleranceBefore,
                                                                          cm::Time toleranceAfter,
                                                                          SeekCompletion completionHandler) {
    performSeek(time, toleranceBefore, toleranceAfter, std::move(completionHandler));
}

// A pending completion runs with false.
void PlayerItem::cancelPendingSeeks() { finishPendingSeek(false); }

void PlayerItem::performSeek(cm::Time time, cm::Time toleranceBefore, cm::Time toleranceAfter,
                             SeekCompletion completion) {
    double target = time.seconds();
    // Not ready, detached or NaN: the seek does nothing, and a completion is posted with false.
    if (status() != PlayerItemStatus::ReadyToPlay || !attached_ || std::isnan(target)) {
        if (completion) ns::RunLoop::main().post([completion] { completion(false); });
        return;
    }
    // Play up to now is accounted, and an earlier seek still pending completes with false.
    advance();
    finishPendingSeek(false);

    auto ranges = seekableTimeRanges();
    double lo = ranges.empty() ? 0 : ranges.front().start.seconds();
    double hi = ranges.empty() ? 0 : ranges.front().end().seconds();
    // Clamped into the seekable range. For example, 75 in a 0–60 stream gives 60.
    target = std::clamp(target, lo, hi);

    // Within the tolerances the play head may land on a segment start instead (the nearest).
    auto tolerance = [](const cm::Time& t) {
        double s = t.seconds();
        // A NaN or negative tolerance counts as 0.
        return std::isnan(s) || s < 0 ? 0.0 : s;
    };
    double before = tolerance(toleranceBefore), after = tolerance(toleranceAfter);
    std::size_t i = segmentIndexAt(target);
    if (i < segments_.size() && (before > 0 || after > 0)) {
        double best = target, bestDistance = kInfinity;
        double startCandidate = segments_[i].start, endCandidate = segments_[i].end();
        // The segment start is taken when it lies within toleranceBefore. For example, a target of
        // 13 in [12,18] with a 2-s tolerance before lands on 12.
        if (target - startCandidate <= before + kEps) {
            best = startCandidate;
            bestDistance = target - startCandidate;
        }
        // The segment end is taken when it lies within toleranceAfter, is still seekable, and is
        // strictly nearer than the start. For example, a target of 17 with 2-s tolerances lands on
        // 18.
        if (endCandidate - target <= after + kEps && endCandidate <= hi + kEps && endCandidate - target < bestDistance)
            best = endCandidate;
        target = best;
    }

    position_ = target;
    anchor_ = ns::Clock::now();
    stalled_ = false;
    ended_ = false;
    // Tags may be delivered again after the jump. deliverAtHead_ asks the completion check to
    // deliver the tag that covers the new position.
    deliveredTagTime_.reset();
    deliverAtHead_ = true;
    pendingSeek_ = PendingSeek{std::move(completion), ++seekGeneration_};

    auto self = ns::self(this);
    ns::NotificationCenter::defaultCenter().post(kPlayerItemTimeJumpedNotification,
                                                 ns::Value(ns::Ref<ns::Object>(self)));
    // The player fires its periodic observers once for the jump.
    if (auto player = player_.lock()) player->itemTimeJumped();
    pumpLoader();
    // If the head segment is already loaded, the seek completes at once.
    checkSeekCompletion();
    update();
}

void PlayerItem::checkSeekCompletion() {
    if (!pendingSeek_) return;
    std::size_t head = segmentIndexAt(position_);
    // Waits while the head segment is not loaded. A position past the last segment completes at
    // once.
    if (head < segments_.size() && segments_[head].state != SegmentState::Loaded) return;
    if (deliverAtHead_ && head < segments_.size()) {
        // The tag that covers the new position, as the metadata now current.
        const Tag* current = nullptr;
        for (const auto& tag : segments_[head].tags)
            if (tag.time <= position_ + kEps) current = &tag;
        if (current) deliverTag(*current, segments_[head]);
    }
    deliverAtHead_ = false;
    auto completion = std::move(pendingSeek_->completion);
    pendingSeek_.reset();
    // Completion is always posted, never run inside the calling method.
    if (completion) ns::RunLoop::main().post([completion] { completion(true); });
}

void PlayerItem::finishPendingSeek(bool finished) {
    if (!pendingSeek_) return;
    auto completion = std::move(pendingSeek_->completion);
    pendingSeek_.reset();
    deliverAtHead_ = false;
    // Clears deliverAtHead_, so no tag is delivered for an abandoned seek.
    if (completion) ns::RunLoop::main().post([completion, finished] { completion(finished); });
}

}  // namespace av
