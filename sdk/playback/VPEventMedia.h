#pragma once

#include "foundation/Object.h"
#include "sdk/model/VPEpisode.h"
#include "sdk/playback/VPMedia.h"

// A live event. Its ads step asks the ads service only when the event is sponsored.
class VPEventMedia : public VPMedia {
  public:
    static ns::Ref<VPEventMedia> initWithEpisode(const ns::Ref<VPEpisode>& episode);
    void doLocalAds() override;

    ns::Ref<VPEpisode> episode;
};

// The free preview of a live event: never premium.
class VPPreviewEventMedia : public VPMedia {
  public:
    static ns::Ref<VPPreviewEventMedia> initWithEpisode(const ns::Ref<VPEpisode>& episode);
    bool isPremium() const override { return false; }
    void doLocalAds() override;

    ns::Ref<VPEpisode> episode;
};
