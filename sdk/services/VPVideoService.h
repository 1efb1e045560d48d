#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPEpisode.h"
#include "sdk/services/VPOrvelVexloService.h"

// The network's video lists: the videos of a brand, optionally of one show, season or video.
class VPVideoService : public VPOrvelVexloService {
  public:
    using EpisodesSuccess = std::function<void(const std::vector<ns::Ref<VPEpisode>>& episodes)>;

    void videosWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                         const std::optional<std::string>& type, const std::optional<std::string>& show,
                         const std::optional<std::string>& season, const std::optional<std::string>& video,
                         const std::optional<std::string>& start, const std::optional<std::string>& limit,
                         EpisodesSuccess success, Failure failure);
    bool parseVideoResponse(const std::optional<ns::Data>& body);
    // One "video" element; never none.
    ns::Ref<VPEpisode> xmlNodeToVideo(const VPSimpleXML& xml, VPXMLNode node) const;
    // A "show" element of a video.
    static ns::Ref<VPShow> xmlNodeToShow(const VPSimpleXML& xml, VPXMLNode node);
    // A "social" element (or none): always a VPSocial, with a share when "share" exists.
    static ns::Ref<VPSocial> xmlNodeToSocial(const VPSimpleXML& xml, VPXMLNode socialNode);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseVideoResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"video service request cancelled", "video service request cancelled"};
    }
    // Parses a list reply; `videoElementsOnly` keeps children that are not "video" out.
    bool parseEpisodeList(const std::optional<ns::Data>& body);
};
