/*
 * Defines the video record. VPEpisode carries show, episode and season identifiers, playback and
 * thumbnail URLs, availability dates, ratings, durations, cue points, tracking fields, a social
 * block, images and its VPShow. VPCue holds one cue point of the cues list. The fields are values
 * only; description() builds a log line from a subset of them.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Object.h"
#include "sdk/model/VPImage.h"
#include "sdk/model/VPShow.h"
#include "sdk/model/VPSocial.h"

// A cue point: seconds from the start and the type code ("pr" is a post-roll).
struct VPCue : ns::Object {
    // A float, so a cue can fall between whole seconds, e.g. 12.5.
    float time = 0;
    std::optional<std::string> type;
};

// One video, a full episode or a clip: the record most of the application reads.
class VPEpisode : public ns::Object {
  public:
    std::optional<std::string> showID;
    std::optional<std::string> showTitle;
    std::optional<std::string> showUrlTitle;
    std::optional<std::string> showUrl;
    std::optional<std::string> showPrefix;
    std::optional<std::string> keywords;
    std::optional<std::string> showDesc;
    std::optional<std::string> network;
    std::optional<std::string> episodeID;
    std::optional<std::string> episodenumber;
    std::optional<std::string> seasonnumber;
    std::optional<std::string> workflowID;
    std::optional<std::string> storageID;
    std::optional<std::string> title;
    std::optional<std::string> playURL;
    std::optional<std::string> pellixPlayURL;
    std::optional<std::string> thumbURL;
    std::optional<std::string> altThumbURL;
    std::optional<std::string> alt2ThumbURL;
    std::optional<std::string> playOnlineURL;
    bool shareable = false;
    // Each date is absent when none was set; description() passes an empty value in its place.
    std::optional<ns::Date> airDate;
    std::optional<ns::Date> expireDate;
    std::optional<ns::Date> availDate;
    std::optional<std::string> ccEnabled;
    std::optional<std::string> season;
    std::optional<std::string> number;
    std::optional<std::string> desc;
    std::optional<std::string> tvRating;
    std::optional<std::string> tvRatingDesc;
    // From the videos reply in milliseconds; from the others as their reply gives it.
    float duration = 0;
    float calcDuration = 0;
    // A long, unlike the float durations, so mixing it with them needs a conversion.
    long playedDur = 0;
    std::vector<ns::Ref<VPCue>> cues;
    // Only its presence reaches description(), as hasItunes 1 or 0.
    std::optional<std::string> iTunesLink;
    std::optional<std::string> cshow;
    std::optional<std::string> cvideo;
    std::optional<std::string> ccategory;
    std::optional<std::string> cgenre;
    std::optional<std::string> cseason;
    // False unless set; the int accessLevel below is a separate field, and nothing here derives
    // one from the other.
    bool premium = false;
    ns::Ref<VPSocial> social;
    bool hasCCFeed = false;
    std::optional<std::string> type;
    std::optional<std::string> showThumbURL;
    // An int here, whereas VPGame, VPMenu and VPSlide keep access level as text, so comparing
    // across them needs a conversion.
    int accessLevel = 0;
    std::optional<std::string> daypart;
    std::optional<std::string> tmsid;
    std::vector<ns::Ref<VPImage>> episodeImages;
    bool highlight = false;
    std::optional<std::string> houseid;
    std::optional<std::string> urlTitle;
    std::optional<std::string> url;
    // Kept apart from the flat show fields above (showID, showTitle and the others); nothing here
    // keeps the two in step, so a change to one does not reach the other.
    ns::Ref<VPShow> show;

    // One line for logs.
    std::string description() const;
};
