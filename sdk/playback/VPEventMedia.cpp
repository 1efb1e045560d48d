/*
 * Builds live-event media and its free preview from an episode. Both give the same ads step:
 * unsponsored media goes straight to onAuthSuccess, and sponsored media requests local ads for the
 * episode's id.
 */
#include "sdk/playback/VPEventMedia.h"

#include "sdk/playback/VPVideo.h"

// The episode reference is stored even when null. Its fields are copied into the media only when
// it exists.
ns::Ref<VPEventMedia> VPEventMedia::initWithEpisode(const ns::Ref<VPEpisode>& episode) {
    auto media = ns::make<VPEventMedia>();
    media->episode = episode;
    if (episode) VPMediaCopyEpisode(*media, *episode, false);
    return media;
}

void VPEventMedia::doLocalAds() {
    if (!isSponsored) {
        onAuthSuccess();
        return;
    }
    // Without an episode, the ad request is sent with no id.
    requestLocalAds(episode ? episode->episodeID : std::nullopt, true);
}

ns::Ref<VPPreviewEventMedia> VPPreviewEventMedia::initWithEpisode(const ns::Ref<VPEpisode>& episode) {
    auto media = ns::make<VPPreviewEventMedia>();
    media->episode = episode;
    // Same construction as the event media, but the result reports itself as never premium.
    if (episode) VPMediaCopyEpisode(*media, *episode, false);
    return media;
}

void VPPreviewEventMedia::doLocalAds() {
    if (!isSponsored) {
        onAuthSuccess();
        return;
    }
    requestLocalAds(episode ? episode->episodeID : std::nullopt, true);
}
