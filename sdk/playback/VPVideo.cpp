#include "sdk/playback/VPVideo.h"

void VPMediaCopyEpisode(VPMedia& media, const VPEpisode& episode, bool withCues) {
    media.mediaId = episode.episodeID;
    media.mediaType = episode.type;
    media.contentUrl = VPMedia::streamURLFromContentURL(episode.pellixPlayURL);
    media.accessLevel = episode.accessLevel;
    media.workflowId = episode.workflowID;
    media.storageId = episode.storageID;
    if (withCues) media.cues = episode.cues;
    media.mediaTitle = episode.title;
    media.mediaDescription = episode.desc;
    media.mediaDuration = episode.duration;
    media.mediaRating = episode.tvRating;
    media.mediaThumb = episode.thumbURL;
    media.mediaSummary = episode.description();
}

ns::Ref<VPVideo> VPVideo::initWithEpisode(const ns::Ref<VPEpisode>& episode) {
    auto video = init();
    video->episode = episode;
    if (episode) VPMediaCopyEpisode(*video, *episode, true);
    return video;
}

void VPVideo::doLocalAds() { requestLocalAds(episode ? episode->episodeID : std::nullopt, false); }

ns::Ref<VPVideos> VPVideos::initWithArray(std::vector<ns::Ref<VPMedia>> items) {
    auto list = ns::make<VPVideos>();
    list->items = std::move(items);
    return list;
}
