#pragma once

#include <optional>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

// What the stream service says about the asset that is playing.
class VPAssetInfo : public ns::Object {
  public:
    std::optional<std::string> assetID;
    std::optional<std::string> desc;
    std::optional<std::string> thumbnailPrefix;
    std::optional<std::string> owner;
    std::optional<std::string> title;
    // Bit rates in the reply's order.
    ns::Array rates;
    std::optional<std::string> msg;
    int sliceNumber = 0;
    int sliceCount = 0;
    double sliceDuration = 0;
    int tvRating = 0;
    // The 4 bit marks fantasy violence.
    int ratingFlags = 0;
    // Above 0 the asset is a movie.
    int movieRating = 0;
    double duration = 0;
    bool isAd = false;
    bool error = false;
    // Index into `rates` of the rate playing now.
    int curRay = 0;
    ns::Array ads;

    bool hasError() const { return error; }
    bool assetIsMovie() const { return movieRating > 0; }
    // The asset's rating text; never absent.
    std::string ratingFromInfo() const;
    // "item_title", "item_duration", "item_rating" and "item_server_stream_rate" for the measurement
    // of the current program.
    ns::Dictionary assetProperties() const;
    std::string description() const;
};
