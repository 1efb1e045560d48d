/*
 * Builds live-channel media from a channel record and wraps lists of such media.
 */
#include "sdk/playback/VPChannel.h"

ns::Ref<VPChannel> VPChannel::initWithChannel(const ns::Ref<VPLiveChannel>& channel) {
    auto media = ns::make<VPChannel>();
    media->channel_ = channel;
    media->mediaType = "lv";
    // A null channel still yields media with only the channel and the lv type set.
    if (!channel) return media;
    media->mediaId = channel->channelID;
    media->contentUrl = streamURLFromContentURL(channel->playURL);
    media->accessLevel = channel->accessLevel;
    media->workflowId = channel->workflowID;
    media->mediaTitle = channel->title;
    media->mediaDescription = channel->desc;
    media->mediaSummary = channel->describe();
    return media;
}

ns::Ref<VPChannels> VPChannels::initWithArray(std::vector<ns::Ref<VPMedia>> items) {
    auto list = ns::make<VPChannels>();
    list->items = std::move(items);
    return list;
}
