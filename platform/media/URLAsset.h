#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "media/HLSPlaylist.h"
#include "media/Time.h"
#include "net/URL.h"

namespace av {

// Errors of the media stand-in (the platform's domain and codes).
inline constexpr const char* kAVFoundationErrorDomain = "AVFoundationErrorDomain";
namespace averror {
inline constexpr long long Unknown = -11800;
inline constexpr long long ContentIsUnavailable = -11863;
inline constexpr long long FailedToParse = -11853;
inline constexpr long long MediaServicesWereReset = -11819;
}  // namespace averror

// Load status of an asset key, with the platform's numbering.
enum class KeyValueStatus { Unknown = 0, Loading = 1, Loaded = 2, Failed = 3, Cancelled = 4 };

inline constexpr const char* kMediaTypeVideo = "vide";
inline constexpr const char* kMediaTypeAudio = "soun";

// A track of an asset, as far as the stream's playlist names it (the CODECS of its variant).
class AssetTrack : public ns::Object {
  public:
    AssetTrack(int trackID, std::string mediaType) : trackID_(trackID), mediaType_(std::move(mediaType)) {}
    int trackID() const { return trackID_; }
    const std::string& mediaType() const { return mediaType_; }

  private:
    int trackID_;
    std::string mediaType_;
};

// What loading an HLS asset found: the master playlist (when the URL named one), the variant
// chosen from it (the first listed, as players start) and that variant's media playlist.
struct HLSStream {
    ns::URL url;
    std::optional<HLSPlaylist> master;
    std::optional<HLSVariant> variant;
    ns::URL mediaURL;
    HLSPlaylist media;
};

// A media asset at a URL. Loading is real: the HLS master playlist (or a media playlist) is
// fetched over HTTP, then the chosen variant's media playlist. The keys are "tracks" (the
// playlists could be fetched and read), "playable" (the media playlist lists at least one
// segment) and "duration".
class URLAsset : public ns::Object {
  public:
    // URLAssetWithURL:options: (options are accepted and not used).
    static ns::Ref<URLAsset> URLAssetWithURL(const ns::URL& url, const ns::Dictionary& options = {});

    const ns::URL& URL() const { return url_; }

    // Loads the keys not yet loaded, then calls `completionHandler` once, on a worker thread,
    // when every key asked for has a final status (also when some failed or were cancelled).
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completionHandler);
    // The status of a key; `error` receives the load error of a failed key.
    KeyValueStatus statusOfValueForKey(const std::string& key, std::optional<ns::Error>* error = nullptr) const;
    // Keys still loading become cancelled and their completion handlers run.
    void cancelLoading();

    // Like the platform, reading a value that is not loaded yet loads it and waits (from a worker
    // thread; on the main thread this blocks the run loop).
    bool isPlayable();
    std::vector<ns::Ref<AssetTrack>> tracks();
    cm::Time duration();

    // The loaded stream, or null when loading has not finished or failed.
    std::shared_ptr<const HLSStream> stream() const;
    std::optional<ns::Error> loadError() const;

    // Fetches and reads a playlist, blocking the calling worker thread.
    static std::optional<HLSPlaylist> fetchPlaylist(const ns::URL& url, ns::Error* error);

  private:
    enum class Load { NotStarted, Loading, Done };
    void startLoading();
    void finishLoading(std::shared_ptr<HLSStream> stream, std::optional<ns::Error> error);
    void waitLoaded();

    ns::URL url_;
    mutable std::mutex mutex_;
    std::condition_variable loaded_;
    Load load_ = Load::NotStarted;
    bool cancelled_ = false;
    std::shared_ptr<HLSStream> stream_;
    std::optional<ns::Error> error_;
    std::vector<ns::Ref<AssetTrack>> tracks_;
    std::vector<std::function<void()>> handlers_;
};

}  // namespace av
