/*
 * Plain data for the ads service's answer. A list holds breaks, each break holds groups (pods),
 * and each group holds ads; the list also carries a flat vector of ads. Trackers appear on ads, on
 * breaks and inside an ad's analytics. The types have no behaviour and share their children by
 * reference.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "sdk/model/VPTracker.h"

struct VPAnalytics : ns::Object {
    std::vector<ns::Ref<VPTracker>> trackers;
};

// One creative.
struct VPAd : ns::Object {
    std::optional<std::string> creativeId;
    bool onPlayEndAutoContinue = false;
    std::optional<std::string> type;
    std::optional<std::string> pellixId;
    std::optional<std::string> renditionId;
    std::vector<ns::Ref<VPTracker>> trackers;
    ns::Ref<VPAsset> asset;
    std::optional<std::string> height;
    std::optional<std::string> width;
    std::optional<std::string> format;
    std::optional<std::string> advertiser;
    std::optional<std::string> category;
    bool affiliate = false;
    float start = 0;
    float end = 0;
    float duration = 0;
    ns::Ref<VPAnalytics> analytics;
};

// One group (pod) of an ad break.
struct VPAdGroup : ns::Object {
    std::vector<ns::Ref<VPAd>> ads;
    std::optional<std::string> type;
    std::optional<std::string> label;
};

struct VPAdBreak : ns::Object {
    int index = 0;
    std::vector<ns::Ref<VPAdGroup>> adgroups;
    std::optional<std::string> type;
    // Seconds in the stream.
    float start = 0;
    float end = 0;
    // Both flags start false on a new break and are the only members here that describe playback
    // state rather than the service's answer.
    bool watched = false;
    bool adEventStarted = false;
    std::vector<ns::Ref<VPTracker>> trackers;
};

// The ads service's answer.
struct VPAdList : ns::Object {
    std::vector<ns::Ref<VPAdBreak>> adbreaks;
    std::vector<ns::Ref<VPAd>> ads;
};
