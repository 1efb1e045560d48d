#pragma once

#include <map>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/Value.h"
#include "storage/PERVexloError.h"

// Typed access to the persistent store by storage key, and the per-video watch-state table under
// key 21: video id -> watch-state dictionary ("currentProgress", "pointCount", "segNum",
// "lastWatchedTimeStamp", "showId", "gameId", "adIndexesWatched", "adCuesWatched").
// Setters answer the store's success and fill the caller's error slot on failure.
class PERAccessBase {
  public:
    static constexpr int kVideoDataKey = 21;
    static constexpr int kShowDataKey = 22;

    static bool setObject(const ns::Value& value, int key, ns::Ref<PERVexloError>* error);
    static ns::Value getObjectWithKey(int key);
    static bool removeObjectWithKey(int key, ns::Ref<PERVexloError>* error);

    // The watch-state table, or an empty one.
    static ns::Dictionary getVideoDataDictionary();
    static bool setVideoDataDictionary(const ns::Dictionary& table, ns::Ref<PERVexloError>* error);
    // The show-points table (key 22), or an empty one.
    static ns::Dictionary getShowDataDictionary();

    // The video's watch state, or an empty dictionary.
    static ns::Dictionary getVideoData(const std::string& videoId);
    // Replaces the video's watch state (null markers dropped); nullopt removes the video's entry.
    // Other videos are untouched.
    static bool setVideo(const std::string& videoId, const std::optional<ns::Dictionary>& data,
                         ns::Ref<PERVexloError>* error);

    static long long getProgressForVideo(const std::string& videoId);
    static bool setProgressForVideo(const std::string& videoId, long long progress, ns::Ref<PERVexloError>* error);
    // Sets the progress to 0 (the entry stays).
    static bool resetProgressForVideo(const std::string& videoId, ns::Ref<PERVexloError>* error);

    static std::optional<ns::Date> getLastWatchedTimeStampForVideo(const std::string& videoId);
    // nullopt removes the time stamp.
    static bool setLastWatchedTimeStampForVideo(const std::string& videoId, const std::optional<ns::Date>& timeStamp,
                                                ns::Ref<PERVexloError>* error);
    static bool resetLastWatchedTimeStampForVideo(const std::string& videoId, ns::Ref<PERVexloError>* error);

    // Index -> entry name of a watch-state dictionary.
    static const std::map<int, std::string>& getVideoDataKeys();
};
