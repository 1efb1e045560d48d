#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "sdk/model/VPImage.h"
#include "sdk/model/VPSocial.h"

// One season of a show with its full-episode counts.
struct VPSeason : ns::Object {
    std::optional<std::string> seasonID;
    std::optional<std::string> number;
    int episodes = 0;
    // Access level as the reply writes it -> number of full episodes (integer).
    ns::Dictionary episodesForAccessLevels;
};

struct VPSeasons : ns::Object {
    std::vector<ns::Ref<VPSeason>> seasons;
};

// A show of the network: the show list's record, and the show of a video, module or layout.
class VPShow : public ns::Object {
  public:
    std::optional<std::string> showID;
    std::optional<std::string> showType;
    std::optional<std::string> showURL;
    std::optional<std::string> category;
    std::optional<std::string> title;
    std::optional<std::string> trackTitle;
    std::optional<std::string> desc;
    std::optional<std::string> thumbURL;
    std::optional<std::string> tuneIn;
    std::optional<std::string> brand;
    std::vector<ns::Ref<VPImage>> showImages;
    std::optional<std::string> aboutTheShow;
    std::optional<std::string> aboutTheShowSummary;
    std::optional<std::string> dailyShow;
    ns::Ref<VPSeasons> seasons;
    std::optional<std::string> accent;
    std::optional<std::string> theme;
    ns::Ref<VPImage> logo;
    ns::Ref<VPSocial> social;
    int lfCount = 0;
    int sfCount = 0;
    std::optional<std::string> lang;
    std::optional<std::string> prefix;

    // The title in capitals without a leading "THE "; worked out on first use and kept, so a later
    // change of `title` does not renew it.
    const std::optional<std::string>& sortTitle() const;
    void setSortTitle(std::optional<std::string> sortTitle) { sortTitle_ = std::move(sortTitle); }
    // The ordering of the two sort titles (-1, 0, 1); a show without a title sorts first.
    int compare(const VPShow& other) const;

  private:
    mutable std::optional<std::string> sortTitle_;
};

struct VPShows : ns::Object {
    std::vector<ns::Ref<VPShow>> shows;
};

// A grouping of shows by category; no reply fills it.
struct VPShowCategory : ns::Object {
    std::optional<std::string> categoryId;
    std::optional<std::string> categoryTitle;
    std::vector<ns::Ref<VPShow>> shows;
};

struct VPShowCategories : ns::Object {
    std::vector<ns::Ref<VPShowCategory>> showCategories;
};
