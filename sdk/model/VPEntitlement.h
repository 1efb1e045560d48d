/*
 * Records for two service answers read before playback: the entitlement answer with its error
 * messages by code and pellix session details, and the play manifest with ad breaks, video assets,
 * rating, title, live channel and session identifiers. The authorized and hasError flags are
 * std::atomic<bool>, so one thread may set them while another reads them without a data race. The
 * other fields are plain members with no such guarantee, so they need their own synchronisation if
 * shared across threads.
 */
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "sdk/model/VPAdList.h"
#include "sdk/model/VPLiveChannel.h"
#include "sdk/model/VPTracker.h"

// The entitlement service's answer.
struct VPEntitlement : ns::Object {
    // Error code -> message.
    ns::Dictionary errorCodes;
    std::optional<std::string> pellixToken;
    std::optional<std::string> pellixSessionId;
    std::optional<std::string> pellixHost;
    // Both flags start false, so a record that is never filled reads as not authorized and without
    // error.
    std::atomic<bool> authorized{false};
    std::atomic<bool> hasError{false};
};

// The play-manifest service's answer.
struct VPPlayManifest : ns::Object {
    std::vector<ns::Ref<VPAdBreak>> adbreaks;
    std::optional<std::string> pellixHost;
    std::optional<std::string> pellixSessionId;
    std::optional<std::string> userID;
    std::optional<std::string> sessionKey;
    // The first one is played.
    std::vector<ns::Ref<VPAsset>> videoAssets;
    std::optional<std::string> videoTVRating;
    std::optional<std::string> videoTitle;
    ns::Ref<VPLiveChannel> liveChannel;
    ns::Dictionary errorCodes;
    // Kept separately from VPEntitlement's flag; a manifest's authorization says nothing about the
    // entitlement record's.
    std::atomic<bool> authorized{false};
    std::atomic<bool> hasError{false};
    std::optional<std::string> systemIpaddress;
    std::optional<std::string> kalturaKs;
};
