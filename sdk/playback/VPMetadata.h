/*
 * Declares the names used for player states, boundaries and events, and the metadata object that
 * carries one update to the application. VPPlayer builds the object through PlayerStateUpdate for
 * its own events, sets `playerId` to its guid and posts it on the main thread, together with the
 * media item when there is one.
 */
#pragma once

#include <optional>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

// Event names, state names and boundary names the application compares with.
inline constexpr const char* kPlayerStateChange = "PLAYER_STATE_CHANGE";
inline constexpr const char* kProgramBoundaryChange = "PROGRAM_BOUNDARY_CHANGE";
inline constexpr const char* kChannelListingUpdate = "CHANNEL_LISTING_UPDATE";
// Event name VPPlayer sends when its item plays to the end, together with the media-ended state.
inline constexpr const char* kEventProgramEnd = "EVENT_PROGRAM_END";
// Event name VPPlayer sends when the application goes away while it is playing; the state sent
// with it is the paused one.
inline constexpr const char* kAppGoingToBackground = "APP_GOING_TO_BACKGROUND";
inline constexpr const char* kEventProgramStart = "EVENT_PROGRAM_START";
inline constexpr const char* kEventAdStart = "EVENT_AD_START";
inline constexpr const char* kEventAdEnd = "EVENT_AD_END";
// VPPlayer's state table lists the eight state names from here to the failed one in this order and
// maps state numbers 0 to 7 onto them, so the two lists must stay in the same order.
inline constexpr const char* kPlayerStateLoading = "PLAYER_STATE_LOADING";
inline constexpr const char* kPlayerStateReady = "PLAYER_STATE_READY";
inline constexpr const char* kPlayerStatePlaying = "PLAYER_STATE_PLAYING";
inline constexpr const char* kPlayerStatePaused = "PLAYER_STATE_PAUSED";
inline constexpr const char* kPlayerStateSeeking = "PLAYER_STATE_SEEKING";
inline constexpr const char* kPlayerStateBuffering = "PLAYER_STATE_BUFFERING";
inline constexpr const char* kPlayerStateMediaEnded = "PLAYER_STATE_MEDIA_ENDED";
inline constexpr const char* kPlayerStateFailed = "PLAYER_STATE_FAILED";
inline constexpr const char* kPlayerItemFailed = "PLAYER_ITEM_FAILED";

// One player event for the application: a state change, a programme or ad boundary, or the
// application going away.
class VPMetadata : public ns::Object {
  public:
    // A fresh object with every optional field empty and `boundaryState` at -1, outside the
    // boundary codes.
    static ns::Ref<VPMetadata> init() { return ns::make<VPMetadata>(); }
    static ns::Ref<VPMetadata> PlayerStateUpdate(const std::optional<std::string>& state,
                                                 const std::optional<std::string>& desc,
                                                 const ns::Dictionary& properties,
                                                 const std::optional<std::string>& transactionId);
    // VPPlayer calls this form with the event name second, e.g. the media-ended state with the
    // programme-end event, and passes its guid as `transactionId`.
    static ns::Ref<VPMetadata> PlayerStateUpdate(const std::optional<std::string>& state,
                                                 const std::optional<std::string>& event,
                                                 const std::optional<std::string>& desc,
                                                 const ns::Dictionary& properties,
                                                 const std::optional<std::string>& transactionId);
    // The boundary name goes into `playerState`; the caller sets `boundaryState`.
    static ns::Ref<VPMetadata> PlayerBoundaryUpdate(const std::optional<std::string>& boundary,
                                                    const std::optional<std::string>& type,
                                                    const std::optional<std::string>& desc,
                                                    const ns::Dictionary& properties,
                                                    const std::optional<std::string>& transactionId);
    static ns::Ref<VPMetadata> ChannelListingUpdate(const std::optional<ns::Array>& affiliates,
                                                    const ns::Dictionary& properties,
                                                    const std::optional<std::string>& transactionId);

    // Whatever is set here is overwritten with the player's guid when VPPlayer posts the object.
    std::optional<std::string> playerId;
    std::optional<std::string> playerState;
    std::optional<std::string> contentType;
    std::optional<std::string> eventName;
    std::optional<std::string> eventDesc;
    // Boundary events: 0 programme start, 1 programme end, 2 ad start, 3 ad end.
    int boundaryState = -1;
    ns::Dictionary metaDataProperties;

    std::string describe() const override;
};
