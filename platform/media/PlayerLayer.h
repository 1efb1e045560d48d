#pragma once

#include <string>

#include "foundation/Object.h"
#include "media/Player.h"

namespace av {

inline constexpr const char* kLayerVideoGravityResize = "AVLayerVideoGravityResize";
inline constexpr const char* kLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* kLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

// Where a player's picture would show: the player and how the picture fills the layer. Nothing is
// drawn; a screen reads the state.
class PlayerLayer : public ns::Object {
  public:
    static ns::Ref<PlayerLayer> playerLayerWithPlayer(ns::Ref<Player> player);

    ns::Ref<Player> player() const { return player_; }
    void setPlayer(ns::Ref<Player> player) { player_ = std::move(player); }
    const std::string& videoGravity() const { return videoGravity_; }
    // Takes one of the three gravities; anything else is ignored.
    void setVideoGravity(const std::string& gravity);
    // Whether a picture would be on screen: the player's current item is ready to play.
    bool isReadyForDisplay() const;

  private:
    ns::Ref<Player> player_;
    std::string videoGravity_ = kLayerVideoGravityResizeAspect;
};

}  // namespace av
