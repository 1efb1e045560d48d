#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "sdk/model/VPEpisode.h"
#include "sdk/model/VPEvent.h"
#include "sdk/model/VPImage.h"
#include "sdk/model/VPModule.h"
#include "sdk/model/VPShow.h"

struct VPLayoutMetadata : ns::Object {
    std::optional<std::string> metaDescription;
    std::optional<std::string> metaKeywords;
    std::optional<std::string> pageTitle;
    std::optional<std::string> ogTitle;
    std::optional<std::string> ogDescription;
    std::optional<std::string> ogUrl;
};

struct VPDeeplink : ns::Object {
    std::optional<std::string> linkUrl;
    std::optional<std::string> platform;
    std::optional<std::string> storeUrl;
};

// One page of the application: its modules, metadata, styling and deep links, and on a show,
// video or event page the show, video or live event it is about.
struct VPLayout : ns::Object {
    std::optional<std::string> brand;
    std::optional<std::string> build;
    std::optional<std::string> device;
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> canonicalurl;
    std::optional<std::string> title;
    std::optional<std::string> fontStyle;
    std::optional<std::string> fontFace;
    std::optional<std::string> accent;
    std::optional<std::string> backgroundColor;
    std::vector<ns::Ref<VPImage>> backgroundImages;
    std::optional<std::string> genericCShow;
    std::optional<std::string> genericCGenre;
    std::optional<std::string> genericCType;
    // The count the reply states, not the number of modules read.
    int moduleCount = 0;
    std::vector<ns::Ref<VPModule>> modules;
    std::vector<ns::Ref<VPDeeplink>> deeplinks;
    ns::Ref<VPLayoutMetadata> metadata;
    ns::Ref<VPShow> show;
    ns::Ref<VPEpisode> episode;
    ns::Ref<VPEvent> event;
};
