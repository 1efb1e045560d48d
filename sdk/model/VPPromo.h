#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "sdk/model/VPImage.h"
#include "sdk/model/VPTracker.h"
#include "sdk/playback/VPVideo.h"

// The video the end card offers next; values are the reply's text, unconverted.
struct VPNextVideo : ns::Object {
    std::optional<std::string> playlistID;
    std::optional<std::string> videoID;
    std::optional<std::string> accessLevel;
    std::optional<std::string> videoType;
    std::optional<std::string> episodeTitle;
    std::optional<std::string> showTitle;
    std::optional<std::string> showPrefix;
    std::vector<ns::Ref<VPImage>> thumbnails;
    std::optional<std::string> airDate;
    std::optional<std::string> trackCode;
    std::optional<std::string> episodeNumber;
    std::optional<std::string> description;
    std::optional<std::string> tvrating;
    std::optional<std::string> seasonNumber;
    std::optional<std::string> duration;
};

struct VPWidget : ns::Object {
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<std::string> widgetID;
    std::optional<std::string> format;
    ns::Ref<VPAsset> asset;
    std::optional<std::string> vars;
};

struct VPTuneIn : ns::Object {
    std::optional<std::string> type;
    std::vector<ns::Ref<VPImage>> logos;
    int duration = 0;
    std::optional<std::string> tunein;
};

// The end card of a video, and the tune-in entry.
struct VPPromo : ns::Object {
    // "ec" once an end card was read.
    std::optional<std::string> type;
    std::vector<ns::Ref<VPTracker>> trackers;
    std::vector<ns::Ref<VPClick>> events;
    // Whole seconds; the application has its own default for 0 or less.
    int duration = 0;
    std::vector<ns::Ref<VPVideo>> moreVideos;
    ns::Ref<VPNextVideo> nextVideo;
    ns::Ref<VPWidget> widget;
    ns::Ref<VPTuneIn> tunein;
};
