#pragma once

#include "foundation/Object.h"
#include "sdk/model/VPLiveChannel.h"
#include "sdk/playback/VPMedia.h"

// Live-channel media: the live stream of a local station. It has no client-side ads.
class VPChannel : public VPMedia {
  public:
    static ns::Ref<VPChannel> initWithChannel(const ns::Ref<VPLiveChannel>& channel);
    const ns::Ref<VPLiveChannel>& channel() const { return channel_; }

  private:
    ns::Ref<VPLiveChannel> channel_;
};

// A list of live-channel media in the order of the reply.
class VPChannels : public ns::Object {
  public:
    static ns::Ref<VPChannels> initWithArray(std::vector<ns::Ref<VPMedia>> items);
    std::vector<ns::Ref<VPMedia>> items;
};
