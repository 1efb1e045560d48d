/*
 * Loads an HLS asset lazily. The first loadValuesAsynchronouslyForKeys() call or blocking getter
 * moves load_ from NotStarted to Loading and starts one worker task. That task fetches the
 * playlist and, for a master, its first variant's media playlist. finishLoading() records the
 * stream or error, derives tracks from the variant's CODECS, marks Done, wakes waitLoaded()
 * callers and runs the queued completion handlers. mutex_ guards all load state; cancelLoading()
 * releases the handlers early, and a load that finishes after it leaves the stream empty.
 */
#include "media/URLAsset.h"

#include "foundation/Dispatch.h"
#include "net/URLConnection.h"
#include "net/URLRequest.h"
#include "net/URLResponse.h"

namespace av {

namespace {

// Seconds given to each playlist request as its timeout.
constexpr double kPlaylistTimeout = 30.0;

// Only these keys make loadValuesAsynchronouslyForKeys() start a load, and statusOfValueForKey()
// refuses any other.
bool knownKey(const std::string& key) { return key == "tracks" || key == "playable" || key == "duration"; }

ns::Error loadFailure(long long code, const std::string& description, const std::string& reason,
                      const std::optional<ns::Error>& underlying = std::nullopt) {
    ns::Error e(
        kAVFoundationErrorDomain, code,
        ns::Dictionary{{ns::kLocalizedDescriptionKey, description}, {ns::kLocalizedFailureReasonErrorKey, reason}});
    // The transport error is copied into a shared pointer so the returned error carries its cause.
    if (underlying) e.underlying = std::make_shared<const ns::Error>(*underlying);
    return e;
}

}  // namespace

ns::Ref<URLAsset> URLAsset::URLAssetWithURL(const ns::URL& url, const ns::Dictionary&) {
    auto asset = ns::make<URLAsset>();
    asset->url_ = url;
    return asset;
}

std::optional<HLSPlaylist> URLAsset::fetchPlaylist(const ns::URL& url, ns::Error* error) {
    ns::URLRequest request(url, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kPlaylistTimeout);
    ns::URLResponse response;
    ns::Error transport;
    auto body = ns::URLConnection::sendSynchronousRequest(request, &response, &transport);
    // Failures are reported in order. No body gives Unknown with the transport's message, an HTTP
    // status of 400 or more gives ContentIsUnavailable, and text that does not parse gives
    // FailedToParse with the parser's reason.
    if (!body) {
        if (error)
            *error = loadFailure(averror::Unknown, "The operation could not be completed",
                                 transport.localizedDescription(), transport);
        return std::nullopt;
    }
    // Non-HTTP responses have no status to check.
    if (response.isHTTP() && response.statusCode() >= 400) {
        if (error)
            *error = loadFailure(averror::ContentIsUnavailable, "Cannot Open",
                                 "HTTP status " + std::to_string(response.statusCode()) + " (" +
                                     ns::URLResponse::localizedStringForStatusCode(response.statusCode()) + ")");
        return std::nullopt;
    }
    std::string reason;
    // Relative URIs resolve against the response's URL when it is valid, else against the
    // requested one.
    auto playlist = HLSPlaylist::parse(body->view(), response.url().isValid() ? response.url() : url, &reason);
    if (!playlist && error) *error = loadFailure(averror::FailedToParse, "Cannot Open", reason);
    return playlist;
}

void URLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys,
                                               std::function<void()> completionHandler) {
    bool needsLoad = false;
    // A request naming no known key completes without loading.
    for (const auto& k : keys) needsLoad = needsLoad || knownKey(k);
    std::unique_lock<std::mutex> lock(mutex_);
    // After Done or a cancel, the handler is still called, but asynchronously, so it never runs
    // inside this call.
    if (!needsLoad || load_ == Load::Done || cancelled_) {
        lock.unlock();
        if (completionHandler) ns::dispatch::global()->async(std::move(completionHandler));
        return;
    }
    // Handlers queued here run once, from finishLoading() or cancelLoading().
    if (completionHandler) handlers_.push_back(std::move(completionHandler));
    // Setting Loading under the lock makes a concurrent caller only queue its handler, so a single
    // load runs.
    if (load_ == Load::NotStarted) {
        load_ = Load::Loading;
        lock.unlock();
        startLoading();
    }
}

void URLAsset::startLoading() {
    auto self = ns::self(this);
    ns::dispatch::global()->async([self] {
        ns::Error error;
        auto first = fetchPlaylist(self->url_, &error);
        if (!first) {
            self->finishLoading(nullptr, error);
            return;
        }
        auto stream = std::make_shared<HLSStream>();
        stream->url = self->url_;
        // Only the first listed variant's media playlist is fetched.
        if (first->isMaster) {
            stream->master = *first;
            stream->variant = first->variants.front();
            stream->mediaURL = stream->variant->uri;
            auto media = fetchPlaylist(stream->mediaURL, &error);
            // A variant URI that returns another master playlist is a parse failure and is not
            // followed.
            if (!media || media->isMaster) {
                if (media)
                    error = loadFailure(averror::FailedToParse, "Cannot Open", "a variant names a master playlist");
                self->finishLoading(nullptr, error);
                return;
            }
            stream->media = std::move(*media);
        } else {
            stream->mediaURL = self->url_;
            stream->media = std::move(*first);
        }
        self->finishLoading(std::move(stream), std::nullopt);
    });
}

void URLAsset::finishLoading(std::shared_ptr<HLSStream> stream, std::optional<ns::Error> error) {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        load_ = Load::Done;
        // The handlers were already released by cancelLoading(). The stream and error stay empty,
        // so statusOfValueForKey() reports Cancelled, and waiters are still woken.
        if (cancelled_) {
            loaded_.notify_all();
            return;
        }
        stream_ = std::move(stream);
        error_ = std::move(error);
        if (stream_ && stream_->variant) {
            const std::string& codecs = stream_->variant->codecs;
            // Track IDs count from 1, video first and then audio. Example: CODECS
            // "mp4a.40.2,avc1.4d401f" gives video 1 and audio 2; a media playlist loaded directly
            // has no variant and so no tracks.
            int id = 1;
            if (codecs.find("avc1") != std::string::npos || codecs.find("hvc1") != std::string::npos ||
                codecs.find("hev1") != std::string::npos)
                tracks_.push_back(ns::make<AssetTrack>(id++, kMediaTypeVideo));
            if (codecs.find("mp4a") != std::string::npos || codecs.find("ac-3") != std::string::npos ||
                codecs.find("ec-3") != std::string::npos)
                tracks_.push_back(ns::make<AssetTrack>(id++, kMediaTypeAudio));
        }
        // Handlers are taken under the lock and run after its release, on this worker thread, so a
        // handler that calls back into the asset and locks mutex_ does not deadlock.
        handlers.swap(handlers_);
        loaded_.notify_all();
    }
    for (auto& h : handlers) h();
}

KeyValueStatus URLAsset::statusOfValueForKey(const std::string& key, std::optional<ns::Error>* error) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!knownKey(key)) {
        if (error)
            *error = loadFailure(averror::Unknown, "The operation could not be completed",
                                 "\"" + key + "\" is not a key of the asset");
        return KeyValueStatus::Failed;
    }
    // A cancelled load reports Cancelled for every known key, both while loading and after it ends
    // empty.
    if (cancelled_ && load_ != Load::NotStarted && !stream_ && !error_) return KeyValueStatus::Cancelled;
    switch (load_) {
        case Load::NotStarted:
            return KeyValueStatus::Unknown;
        case Load::Loading:
            return KeyValueStatus::Loading;
        case Load::Done:
            break;
    }
    // A load error fails all three keys alike.
    if (error_) {
        if (error) *error = error_;
        return KeyValueStatus::Failed;
    }
    return KeyValueStatus::Loaded;
}

void URLAsset::cancelLoading() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a load in progress can be cancelled; before or after one, this does nothing.
        if (load_ != Load::Loading) return;
        cancelled_ = true;
        handlers.swap(handlers_);
    }
    // Released handlers run on worker threads, not on the caller's.
    for (auto& h : handlers) ns::dispatch::global()->async(std::move(h));
}

void URLAsset::waitLoaded() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A blocking getter starts the load itself when none was asked for yet.
    if (load_ == Load::NotStarted) {
        load_ = Load::Loading;
        lock.unlock();
        startLoading();
        lock.lock();
    }
    // This also returns after a cancel, since finishLoading() still sets Done.
    loaded_.wait(lock, [this] { return load_ == Load::Done; });
}

bool URLAsset::isPlayable() {
    waitLoaded();
    std::lock_guard<std::mutex> lock(mutex_);
    return stream_ && !stream_->media.segments.empty();
}

std::vector<ns::Ref<AssetTrack>> URLAsset::tracks() {
    waitLoaded();
    std::lock_guard<std::mutex> lock(mutex_);
    return tracks_;
}

cm::Time URLAsset::duration() {
    waitLoaded();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stream_) return cm::Time::invalid();
    // A live playlist has no fixed length. Otherwise the segment durations are summed at timescale
    // 600, so 10.5 s becomes 6300/600.
    if (stream_->media.isLive()) return cm::Time::indefinite();
    return cm::Time::makeWithSeconds(stream_->media.totalDuration(), 600);
}

std::shared_ptr<const HLSStream> URLAsset::stream() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stream_;
}

std::optional<ns::Error> URLAsset::loadError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

}  // namespace av
