#pragma once

#include <mutex>
#include <optional>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace mp {

inline constexpr const char* kMediaItemPropertyTitle = "title";
inline constexpr const char* kMediaItemPropertyAlbumTitle = "albumTitle";
inline constexpr const char* kMediaItemPropertyArtist = "artist";
inline constexpr const char* kMediaItemPropertyPlaybackDuration = "playbackDuration";
inline constexpr const char* kNowPlayingInfoPropertyElapsedPlaybackTime = "MPNowPlayingInfoPropertyElapsedPlaybackTime";
inline constexpr const char* kNowPlayingInfoPropertyPlaybackRate = "MPNowPlayingInfoPropertyPlaybackRate";

// What the lock screen shows about the media playing: a dictionary the application sets (nil
// when none was set or it was cleared).
class NowPlayingInfoCenter : public ns::Object {
  public:
    static ns::Ref<NowPlayingInfoCenter> defaultCenter();
    static void resetForTesting();

    std::optional<ns::Dictionary> nowPlayingInfo() const;
    void setNowPlayingInfo(std::optional<ns::Dictionary> info);

  private:
    mutable std::mutex mutex_;
    std::optional<ns::Dictionary> info_;
};

}  // namespace mp
