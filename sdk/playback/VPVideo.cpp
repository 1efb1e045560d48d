#include "sdk/playback/VPVideo.h"

#include "foundation/Text.h"

ns::Ref<VPVideo> VPVideo::initWithEpisode(const ns::Ref<VPEpisode>& episode) {
    auto video = init();
    video->episode = episode;
    if (!episode) return video;
    video->mediaId = episode->episodeID;
    video->mediaType = episode->type;
    if (episode->pellixPlayURL) video->contentUrl = ns::replaceAll(*episode->pellixPlayURL, "json", "m3u8");
    video->accessLevel = episode->accessLevel;
    video->workflowId = episode->workflowID;
    video->storageId = episode->storageID;
    video->cues = episode->cues;
    video->mediaTitle = episode->title;
    video->mediaDescription = episode->desc;
    video->mediaDuration = episode->duration;
    video->tvRating = episode->tvRating;
    video->thumbUrl = episode->thumbURL;
    video->mediaSummary = episode->description();
    return video;
}

ns::Ref<VPVideos> VPVideos::initWithArray(std::vector<ns::Ref<VPMedia>> items) {
    auto list = ns::make<VPVideos>();
    list->items = std::move(items);
    return list;
}
