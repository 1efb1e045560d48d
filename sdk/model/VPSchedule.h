#pragma once

#include <vector>

#include "foundation/Object.h"
#include "sdk/playback/VPVideo.h"

// The schedule answer: one on-demand media object per scheduled programme, in the reply's order.
struct VPSchedule : ns::Object {
    std::vector<ns::Ref<VPVideo>> videos;
};
