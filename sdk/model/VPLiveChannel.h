#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Object.h"
#include "sdk/model/VPImage.h"
#include "sdk/model/VPSocial.h"

// One live channel of a local station: what the live tab shows and the live player plays.
struct VPLiveChannel : ns::Object {
    std::optional<std::string> channelID;
    std::optional<std::string> playURL;
    std::optional<std::string> title;
    std::optional<std::string> desc;
    std::optional<std::string> rating;
    std::optional<std::string> workflowID;
    std::optional<std::string> affiliate;
    bool premium = false;
    int accessLevel = 0;
    ns::Ref<VPSocial> social;
    ns::Ref<VPPreviews> previews;
    std::optional<ns::Date> expireDate;
    std::optional<ns::Date> availDate;
    std::optional<std::string> keywords;
    std::optional<std::string> longDescription;
    std::vector<ns::Ref<VPImage>> thumbnails;
    std::optional<std::string> genericCVideo;
    std::optional<std::string> url;
    std::optional<std::string> nielsenCType;
};

// The clip channel a tile stands for.
struct VPClipChannel : ns::Object {
    std::optional<std::string> channelID;
    std::optional<std::string> count;
    std::optional<std::string> playlist;
    std::optional<std::string> title;
};
