#pragma once

#include "foundation/Object.h"
#include "sdk/model/VPEpisode.h"
#include "sdk/playback/VPMedia.h"

// On-demand media: an episode or a clip. Its ads step asks the ads service for the client-side
// breaks.
class VPVideo : public VPMedia {
  public:
    // A record with no field set.
    static ns::Ref<VPVideo> init() { return ns::make<VPVideo>(); }
    // Keeps the episode and copies what playback needs from it.
    static ns::Ref<VPVideo> initWithEpisode(const ns::Ref<VPEpisode>& episode);

    void doLocalAds() override;

    // A JSON form of the media and its episode (pretty-printed), and a new media read from one; a
    // text that is not a JSON object gives a media with no field set.
    std::string serializeVPVideo() const;
    static ns::Ref<VPVideo> deserializeVPVideo(const std::string& text);

    ns::Ref<VPEpisode> episode;
};

// A list of media objects in the order of the reply.
class VPVideos : public ns::Object {
  public:
    static ns::Ref<VPVideos> initWithArray(std::vector<ns::Ref<VPMedia>> items);
    std::vector<ns::Ref<VPMedia>> items;
};

// Copies an episode's playback fields into a media item (the on-demand and event kinds).
void VPMediaCopyEpisode(VPMedia& media, const VPEpisode& episode, bool withCues);
