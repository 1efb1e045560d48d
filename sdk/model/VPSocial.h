#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "sdk/model/VPImage.h"

// One social account of a show.
struct VPAccount : ns::Object {
    std::optional<std::string> type;
    std::optional<std::string> value;
};

struct VPNetworks : ns::Object {
    std::optional<std::string> sharingType;
};

struct VPThumbnail : ns::Object {
    std::optional<std::string> type;
    std::optional<std::string> path;
};

// What sharing a video posts.
struct VPShare : ns::Object {
    std::optional<std::string> caption;
    std::optional<std::string> description;
    bool fastshare = false;
    // Its `value` is the address to share.
    ns::Ref<VPLink> link;
    std::optional<std::string> name;
    ns::Ref<VPNetworks> networks;
    ns::Ref<VPThumbnail> thumbnail;
    std::vector<ns::Ref<VPAccount>> accounts;
};

// The social block of a video, a show or a live channel.
struct VPSocial : ns::Object {
    std::vector<ns::Ref<VPAccount>> accounts;
    ns::Ref<VPShare> share;
};

struct VPPreview : ns::Object {
    std::optional<std::string> refresh;
    std::optional<std::string> type;
    std::optional<std::string> url;
};

// The preview list of a live channel.
struct VPPreviews : ns::Object {
    std::vector<ns::Ref<VPPreview>> previews;
    bool enabled = false;
};
