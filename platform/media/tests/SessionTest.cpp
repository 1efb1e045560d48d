/*
 * Checks the shared audio session, the player's settings and external-playback flags, the player
 * layer, and the now-playing info center, with no network involved. The fixture resets the
 * process-wide session and info center before each test, so category, route and info values cannot
 * carry over from earlier tests.
 */
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "media/AudioSession.h"
#include "media/NowPlayingInfoCenter.h"
#include "media/PlayerLayer.h"

using namespace mediatest;

// Derives from the plain test base rather than MediaTest, so no development server is started.
class SessionTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        av::AudioSession::resetForTesting();
        mp::NowPlayingInfoCenter::resetForTesting();
    }
};

TEST_F(SessionTest, AudioSessionCategoryActivationAndRouteChanges) {
    auto session = av::AudioSession::sharedInstance();
    EXPECT_EQ(session->category(), av::kAudioSessionCategorySoloAmbient);
    EXPECT_TRUE(session->setCategory(av::kAudioSessionCategoryPlayback));
    ns::Error error;
    // An unknown category is refused with error code -50, and the earlier category is kept.
    EXPECT_FALSE(session->setCategory("Loud", &error));
    EXPECT_EQ(error.code, -50);
    EXPECT_EQ(session->category(), av::kAudioSessionCategoryPlayback);
    EXPECT_TRUE(session->setActive(true));
    EXPECT_TRUE(session->isActive());
    EXPECT_TRUE(session->currentRoute()->hasOutputOfType(av::kAudioSessionPortBuiltInSpeaker));

    std::vector<ns::Notification> posted;
    auto token = ns::NotificationCenter::defaultCenter().addObserverForName(
        av::kAudioSessionRouteChangeNotification, [&](const ns::Notification& n) { posted.push_back(n); });
    // The route-change notification is posted synchronously, which is why it is checked without
    // running the loop.
    session->changeRouteForTesting(
        av::AudioSessionRouteDescription::withOutput(av::kAudioSessionPortHeadphones, "Headphones"),
        av::AudioSessionRouteChangeReason::NewDeviceAvailable);
    ASSERT_EQ(posted.size(), 1u);
    // The reason arrives as a plain integer. The test expects NewDeviceAvailable to be reported as
    // 1.
    EXPECT_EQ(posted[0].userInfo[av::kAudioSessionRouteChangeReasonKey].intValue(), 1);
    auto previous =
        posted[0].userInfo[av::kAudioSessionRouteChangePreviousRouteKey].objectAs<av::AudioSessionRouteDescription>();
    ASSERT_TRUE(previous);
    EXPECT_TRUE(previous->hasOutputOfType(av::kAudioSessionPortBuiltInSpeaker));
    EXPECT_TRUE(session->currentRoute()->hasOutputOfType(av::kAudioSessionPortHeadphones));
    ns::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(SessionTest, ExternalPlaybackIsActiveOnAnAirPlayRouteWhenAllowed) {
    auto player = av::Player::player();
    EXPECT_FALSE(player->isExternalPlaybackActive());
    // Both allow flags start on, so the route change alone makes playback external.
    av::AudioSession::sharedInstance()->changeRouteForTesting(
        av::AudioSessionRouteDescription::withOutput(av::kAudioSessionPortAirPlay, "Living Room"),
        av::AudioSessionRouteChangeReason::NewDeviceAvailable);
    EXPECT_TRUE(player->isExternalPlaybackActive());
    EXPECT_TRUE(player->isAirPlayVideoActive());
    // Clearing the flags turns external playback off while the route stays the same.
    player->setAllowsExternalPlayback(false);
    player->setAllowsAirPlayVideo(false);
    EXPECT_FALSE(player->isExternalPlaybackActive());
    EXPECT_FALSE(player->isAirPlayVideoActive());
}

TEST_F(SessionTest, PlayerSettingsLayerAndNowPlayingInfo) {
    auto player = av::Player::player();
    // Volume is clamped into [0, 1], so 1.7 becomes 1 and -1 becomes 0.
    player->setVolume(1.7f);
    EXPECT_EQ(player->volume(), 1.0f);
    player->setVolume(-1);
    EXPECT_EQ(player->volume(), 0.0f);
    player->setMuted(true);
    EXPECT_TRUE(player->isMuted());
    player->setClosedCaptionDisplayEnabled(true);
    EXPECT_TRUE(player->isClosedCaptionDisplayEnabled());
    EXPECT_EQ(player->rate(), 0.0f);
    EXPECT_FALSE(player->currentItem());

    auto layer = av::PlayerLayer::playerLayerWithPlayer(player);
    EXPECT_EQ(layer->videoGravity(), av::kLayerVideoGravityResizeAspect);
    layer->setVideoGravity(av::kLayerVideoGravityResizeAspectFill);
    // An unknown gravity is ignored and the previous value stays.
    layer->setVideoGravity("sideways");
    EXPECT_EQ(layer->videoGravity(), av::kLayerVideoGravityResizeAspectFill);
    EXPECT_EQ(layer->player(), player);
    EXPECT_FALSE(layer->isReadyForDisplay());

    auto center = mp::NowPlayingInfoCenter::defaultCenter();
    EXPECT_FALSE(center->nowPlayingInfo());
    center->setNowPlayingInfo(
        ns::Dictionary{{mp::kMediaItemPropertyTitle, "Pilot"}, {mp::kNowPlayingInfoPropertyPlaybackRate, "1.0f"}});
    EXPECT_EQ((*center->nowPlayingInfo())[mp::kMediaItemPropertyTitle].stringValue(), "Pilot");
    // An empty dictionary is stored as present but empty, unlike the unset info at the start.
    center->setNowPlayingInfo(ns::Dictionary{});
    EXPECT_TRUE(center->nowPlayingInfo()->empty());
}
