/*
 * Builds layers for a player, keeps the video gravity to the three known values, and reports
 * display readiness from the current item's status.
 */
#include "media/PlayerLayer.h"

namespace av {

ns::Ref<PlayerLayer> PlayerLayer::playerLayerWithPlayer(ns::Ref<Player> player) {
    auto layer = ns::make<PlayerLayer>();
    layer->player_ = std::move(player);
    return layer;
}

void PlayerLayer::setVideoGravity(const std::string& gravity) {
    if (gravity == kLayerVideoGravityResize || gravity == kLayerVideoGravityResizeAspect ||
        gravity == kLayerVideoGravityResizeAspectFill)
        videoGravity_ = gravity;
}

bool PlayerLayer::isReadyForDisplay() const {
    // A layer with no player, or a player with no current item, is never ready.
    auto item = player_ ? player_->currentItem() : nullptr;
    return item && item->status() == PlayerItemStatus::ReadyToPlay;
}

}  // namespace av
