#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"

// The beacon records and the asset: the URL of one beacon or file.
struct VPClick : ns::Object {
    std::optional<std::string> type;
    std::optional<std::string> path;
};
struct VPStart : ns::Object {
    std::optional<std::string> path;
};
struct VPEnd : ns::Object {
    std::optional<std::string> path;
};
struct VPFirstQuartile : ns::Object {
    std::optional<std::string> path;
};
struct VPMid : ns::Object {
    std::optional<std::string> path;
};
struct VPThirdQuartile : ns::Object {
    std::optional<std::string> path;
};
struct VPAsset : ns::Object {
    std::optional<std::string> path;
};

// The beacons of one measurement vendor for a break, a creative or a promo.
struct VPTracker : ns::Object {
    std::optional<std::string> vendor;
    std::vector<ns::Ref<VPClick>> clicks;
    std::vector<ns::Ref<VPStart>> starts;
    std::vector<ns::Ref<VPEnd>> ends;
    std::vector<ns::Ref<VPFirstQuartile>> firsts;
    std::vector<ns::Ref<VPMid>> mids;
    std::vector<ns::Ref<VPThirdQuartile>> thirds;
};
