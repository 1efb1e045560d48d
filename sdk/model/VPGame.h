/*
 * A plain record of one game: its ids, type, access level, asset and configuration URLs,
 * descriptions, keywords, orientation, sponsorship flag, thumbnails, title and ad-targeting
 * values. The same record serves a slide, a tile or a games reply.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "sdk/model/VPImage.h"

// A game of a slide, of a tile, or of the games reply.
struct VPGame : ns::Object {
    std::optional<std::string> gameID;
    std::optional<std::string> type;
    // Text, unlike VPEpisode::accessLevel, which is an int.
    std::optional<std::string> accessLevel;
    std::optional<std::string> assetURL;
    std::optional<std::string> assetLang;
    std::optional<std::string> assetFormat;
    std::optional<std::string> configURL;
    std::optional<std::string> gameDescription;
    std::optional<std::string> keywords;
    std::optional<std::string> gameLongDescription;
    std::optional<std::string> orientation;
    // False unless set.
    bool sponsored = false;
    std::vector<ns::Ref<VPImage>> thumbnails;
    std::optional<std::string> title;
    std::optional<std::string> genericCVideo;
    std::optional<std::string> adTargetQivdvasCVideo;
    std::optional<std::string> adTargetFreewheelCid;
};
