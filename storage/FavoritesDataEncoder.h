#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

// The on-demand player's watch state of one video. Archived under the keys "currentProgress",
// "pointCount", "segNum", "showId", "gameId", "adIndexesWatched", "lastWatchTimeStamp" and
// "adCuesWatched" (the time stamp's archive key differs from the store dictionary's
// "lastWatchedTimeStamp"; each format keeps its own).
class FavoritesDataEncoder : public ns::Object, public ns::Coding {
  public:
    std::int32_t currentProgress = 0;  // whole seconds
    std::int32_t pointCount = 0;
    std::optional<std::string> segNum;
    std::optional<ns::Date> lastWatchedTimeStamp;
    std::optional<std::string> showId;
    std::optional<std::string> gameId;
    std::optional<ns::Array> adIndexesWatched;
    std::optional<ns::Array> adCuesWatched;

    // Both integers 0, both arrays empty, everything else unset.
    static ns::Ref<FavoritesDataEncoder> create();

    static constexpr const char* kClassName = "FavoritesDataEncoder";
    std::string classNameForCoder() const override { return kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    // Starts from a bare record (no empty arrays): an absent integer reads 0, an absent object unset.
    static ns::Ref<FavoritesDataEncoder> initWithCoder(ns::KeyedUnarchiver& coder);
};
