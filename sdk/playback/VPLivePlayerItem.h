#pragma once

#include <atomic>
#include <memory>

#include "foundation/Observable.h"
#include "foundation/Timer.h"
#include "sdk/playback/VPPlayerItem.h"

// What the live-channel and event items share: no seeking, the periodic re-authorisation timer,
// the re-authorisation itself and its outcome for the player ("authZFailed" is observable).
class VPLivePlayerItem : public VPPlayerItem {
  public:
    VPLivePlayerItem();

    bool authZFailed() const { return authZFailed_.get(); }
    void setAuthZFailed(bool failed);

    void startAuthTimer();
    void stopAuthTimer();
    void authTimerDone();
    bool authTimerRunning() const { return authTimer_ && authTimer_->isValid(); }
    void reauthorization() override;

    // Live streams cannot be sought: nothing moves, and a completion handler answers unfinished.
    void seekToTime(cm::Time) override {}
    void seekToTimeCompletionHandler(cm::Time, av::SeekCompletion completionHandler) override;
    void seekToTimeToleranceBeforeToleranceAfter(cm::Time, cm::Time, cm::Time) override {}
    void seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time, cm::Time, cm::Time,
                                                                  av::SeekCompletion completionHandler) override;

    void cleanUp() override;

  protected:
    // After a successful re-authorisation (the channel item fetches its schedule again).
    virtual void reauthorized() {}
    void postAuthorizationResult(bool result, const ns::Ref<VPMedia>& media);

  private:
    ns::Observable<bool> authZFailed_{false};
    ns::Ref<ns::Timer> authTimer_;
};
