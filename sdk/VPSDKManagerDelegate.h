#pragma once

#include <string>

#include "foundation/Error.h"
#include "foundation/Object.h"
#include "sdk/VPLocationManager.h"

// The playback road's types, declared where the manager's interfaces need them.
class VPMedia;
class VPMetadata;
namespace av {
class Player;
}

// What the application answers for the library: provider tokens, player errors and events, the
// viewer's location, and authorisation results. The optional methods do nothing by default.
class VPSDKManagerDelegate {
  public:
    virtual ~VPSDKManagerDelegate() = default;
    // A protected media item needs a television-provider token.
    virtual void didRequestTokenForMedia(const ns::Ref<VPMedia>& media) = 0;
    virtual void playerDidReceiverErrorWithMessage(const ns::Ref<av::Player>& player, const ns::Error& error,
                                                   const std::string& message) = 0;
    // Call the callback once with latitude, longitude and postal code (three "" when unknown).
    virtual void didRequestLocationWithCallback(VPLocationCallback callback) = 0;
    virtual void playerDidReceiveVideoMetaDataForMedia(const ns::Ref<av::Player>& player,
                                                       const ns::Ref<VPMetadata>& metadata,
                                                       const ns::Ref<VPMedia>& media) {}
    virtual void playerDidReceiveChannelMetaDataForMedia(const ns::Ref<av::Player>& player,
                                                         const ns::Ref<VPMetadata>& metadata,
                                                         const ns::Ref<VPMedia>& media) {}
    virtual void didReceiveAuthorizationSucceededForMedia(const ns::Ref<VPMedia>& media) {}
    virtual void didReceiveAuthorizationFailureForMedia(const ns::Ref<VPMedia>& media, const std::string& message) {}
    virtual void playerDidReceiveAdMetaDataForMedia(const ns::Ref<av::Player>& player,
                                                    const ns::Ref<VPMetadata>& metadata,
                                                    const ns::Ref<VPMedia>& media) {}
};

// A media item's authorisation delegate.
class VPAuthDelegate {
  public:
    virtual ~VPAuthDelegate() = default;
    virtual void onAuthorizationSuccess(const ns::Ref<VPMedia>& media) = 0;
    virtual void onAuthorizationFailure(const ns::Ref<VPMedia>& media, const std::string& message) = 0;
    virtual void onAuthorizationTokenRequest(const ns::Ref<VPMedia>& media) = 0;
};
