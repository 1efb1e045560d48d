#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "sdk/model/VPAdList.h"
#include "sdk/model/VPEpisode.h"

// A playable item: what the player factory fills and hands to the players. Plain setters: none of
// them checks or converts its value.
class VPMedia : public ns::Object {
  public:
    std::optional<std::string> brand;
    std::optional<std::string> device;
    std::optional<std::string> quality;
    std::optional<std::string> mediaId;
    std::optional<std::string> mediaType;
    std::optional<std::string> mediaTitle;
    std::optional<std::string> mediaDescription;
    std::optional<std::string> mediaSummary;
    float mediaDuration = 0;
    std::optional<std::string> contentUrl;
    std::optional<std::string> workflowId;
    std::optional<std::string> storageId;
    std::optional<std::string> tvRating;
    std::optional<std::string> thumbUrl;
    int accessLevel = 0;
    std::optional<std::string> assetUrl;
    std::vector<ns::Ref<VPCue>> cues;
    std::vector<ns::Ref<VPAdBreak>> adBreaks;
    std::optional<std::string> adId;
    std::optional<std::string> adTracking;
    std::optional<std::string> mvpd;
    std::optional<std::string> affiliate;
    std::optional<std::string> section;
    std::optional<std::string> zipcode;
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;
    bool isSponsored = false;
    // 1: play-manifest road with server-side ads; any other value: entitlement road.
    int admode = 0;
};
