/*
 * Declares the on-demand player: the VPPlayer overrides for items, play, pause, seeks, stream-time
 * conversion and tracking, together with the per-item ping schedule and the observers and timer it
 * owns.
 */
#pragma once

#include <set>
#include <string>

#include "sdk/playback/VPPlayer.h"

class VPVideoPlayerItem;

// The player of on-demand media: pre-roll hand-off, programme start and resume on play, ad-break
// checks every second and at the item's break starts, progress and seek tracking, and the
// stream-session ping of streams with stitched ads.
class VPVideoPlayer : public VPPlayer {
  public:
    void initWithPlayerItem(const ns::Ref<VPPlayerItem>& item) override;
    void replaceCurrentItemWithPlayerItem(ns::Ref<av::PlayerItem> item) override;

    void play() override;
    void pause() override;
    void seekToTime(cm::Time time) override;
    void seekToTimeCompletionHandler(cm::Time time, av::SeekCompletion completionHandler) override;
    void seekToTimeToleranceBeforeToleranceAfter(cm::Time time, cm::Time before, cm::Time after) override;
    void seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time time, cm::Time before, cm::Time after,
                                                                  av::SeekCompletion completionHandler) override;

    cm::Time getLocalStreamTime(cm::Time time) override;
    cm::Time getServerStreamTime(cm::Time time) override;
    std::optional<ns::Array> getServerAdCues() override;
    void updateAdBreaks(cm::Time time) override;

    void playerPeriodicTimeObserverAction() override;
    void serverPlayerPeriodicTimeObserverAction() override;
    void playerProgramEndBoundaryTimeObserverAction();
    void trackVideoProgress();
    void pingSyncBeacon(long long time, const std::optional<std::string>& event);
    void createProgramBoundaries(const ns::Ref<VPPlayerItem>& item);
    void startProgressTimer();
    void stopProgressTimer();
    void startPeriodicObserver();
    void resetBoundaryObserver();

    void sendTrackableWithParameters(const std::string& event, ns::Dictionary params) override;
    void stopObservingPlayer() override;
    void cleanUp() override;

    // Cleared when a ping fails or answers with a negative next time; set back to true for each
    // new item.
    bool needsPing = true;
    // Whole second of the next ping; −1 once pinging has stopped.
    long long nextPingTime = 0;
    // True while the mode 1 progress timer exists and is still valid.
    bool progressTimerRunning() const { return progressTimer_ && progressTimer_->isValid(); }

  private:
    // The current item as a VPVideoPlayerItem, or null.
    ns::Ref<VPVideoPlayerItem> videoItem() const;
    // forward performs the platform seek with the completion it is given.
    void seekWithTracking(const std::function<void(av::SeekCompletion)>& forward, av::SeekCompletion handler);
    void newItemStarted();

    // Fires at the item's seek boundaries and is replaced whenever the boundaries are rebuilt.
    ns::Ref<av::TimeObserver> playerProgramEndBoundaryTimeObserver_;
    // One-second repeating timer for mode 1 items, started on play and stopped on pause.
    ns::Ref<ns::Timer> progressTimer_;
    ns::Ref<av::TimeObserver> extraPeriodicObserver_;
    // Quarter-progress events already sent for the current item.
    std::set<std::string> progressSent_;
};
