#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "sdk/model/VPEpisode.h"
#include "sdk/model/VPGame.h"
#include "sdk/model/VPImage.h"
#include "sdk/model/VPLiveChannel.h"
#include "sdk/model/VPShow.h"

struct VPMenuItem : ns::Object {
    int status = 0;  // 1 when the entry is "on"
    std::optional<std::string> menuID;
    std::optional<std::string> title;
    ns::Ref<VPLink> menuLink;
    std::vector<ns::Ref<VPImage>> menuItemImages;
};

struct VPMenu : ns::Object {
    std::optional<std::string> accessLevel;
    std::vector<ns::Ref<VPMenuItem>> items;
};

struct VPFooterItem : ns::Object {
    int status = 0;
    std::optional<std::string> footerID;
    std::optional<std::string> title;
    ns::Ref<VPLink> footerLink;
    std::vector<ns::Ref<VPImage>> footerImages;
};

struct VPFooter : ns::Object {
    std::vector<ns::Ref<VPFooterItem>> items;
};

struct VPSlide : ns::Object {
    std::optional<std::string> slideID;
    std::optional<std::string> slideType;
    std::optional<std::string> slideAccessLevel;
    std::optional<std::string> slidePlaylistID;
    std::vector<ns::Ref<VPImage>> slideImages;
    ns::Ref<VPLink> slideLink;
    int position = 0;
    std::optional<std::string> text;
    std::optional<std::string> text2;
    std::optional<std::string> text3;
    // Cleared once the show's logo has loaded, so the slide shows the logo instead.
    std::optional<std::string> title;
    ns::Ref<VPEpisode> episode;
    ns::Ref<VPLiveChannel> liveChannel;
    ns::Ref<VPShow> show;
    ns::Ref<VPGame> game;
    std::optional<std::string> playbackType;
};

struct VPSlideshow : ns::Object {
    bool autoplay = false;
    int slideDelay = 0;
    // "millisecond" means milliseconds, anything else seconds.
    std::optional<std::string> slideDelayUnit;
    bool loop = false;
    std::vector<ns::Ref<VPSlide>> slides;
    std::optional<std::string> slideshowType;
};

struct VPFilters;

struct VPFilter : ns::Object {
    std::optional<std::string> name;
    bool selected = false;
    std::optional<std::string> value;
    // The second level of a filter set; absent without one.
    ns::Ref<VPFilters> filters;
};

struct VPFilters : ns::Object {
    std::optional<std::string> type;
    std::vector<ns::Ref<VPFilter>> filters;
};

// One tile of a tile group; the application picks which content record to use by `type`.
struct VPTile : ns::Object {
    std::optional<std::string> tileAccessLevel;
    std::optional<std::string> tileID;
    std::optional<std::string> type;
    std::optional<std::string> height;
    std::optional<std::string> width;
    std::vector<ns::Ref<VPImage>> tileImages;
    ns::Ref<VPLink> tileLink;
    ns::Ref<VPEpisode> episode;
    ns::Ref<VPLiveChannel> liveChannel;
    ns::Ref<VPClipChannel> clipChannel;
    ns::Ref<VPShow> show;
    ns::Ref<VPGame> game;
};

struct VPTilegroup : ns::Object {
    std::optional<std::string> tilegroupTemplate;
    std::optional<std::string> landscapeFloat;
    std::optional<std::string> portraitFloat;
    std::optional<std::string> tileflow;
    std::optional<std::string> playlistID;
    std::optional<std::string> title;
    std::optional<std::string> type;
    bool pagination = false;
    // Tiles in this page, and in all pages.
    int tileCount = 0;
    int tileTotal = 0;
    std::vector<ns::Ref<VPTile>> tiles;
    ns::Ref<VPFilters> filters;
};

struct VPSurpriseMe : ns::Object {
    std::vector<ns::Ref<VPImage>> surpriseMeImages;
    std::vector<ns::Ref<VPLink>> links;
};

// One module of a page. `element` is its content: a VPMenu, VPFooter, VPSlideshow, VPTilegroup or
// VPSurpriseMe, or none.
struct VPModule : ns::Object {
    std::optional<std::string> moduleType;
    std::optional<std::string> moduleId;
    std::optional<std::string> moduleName;
    std::optional<std::string> moduleTitle;
    std::optional<std::string> moduleDescription;
    std::optional<std::string> moduleAccent;
    int modulePageSize = 0;
    ns::Ref<ns::Object> element;
    std::vector<ns::Ref<VPImage>> images;
};
