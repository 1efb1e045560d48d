/*
 * Shared behaviour of live items. Seeks never move and answer false. A timer built from the live
 * re-authorisation interval sets forceAuthZ when it fires. reauthorization fetches the playable
 * asset again off the main thread, then, on the main thread, updates the observable authZFailed,
 * posts the result on kPlayerItemNotifications and restarts the timer after a success. Players
 * observe "authZFailed" to hold playback and read the posted result to play or pause.
 */
#include "sdk/playback/VPLivePlayerItem.h"

#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "sdk/VPSettings.h"
#include "sdk/playback/VPMedia.h"

VPLivePlayerItem::VPLivePlayerItem() {
    // Exposes authZFailed_ under the key path "authZFailed", which the live players observe.
    bindKeyPath("authZFailed", observableBinding(authZFailed_, [](bool failed) { return failed; }));
}

void VPLivePlayerItem::setAuthZFailed(bool failed) { authZFailed_.set(failed); }

void VPLivePlayerItem::startAuthTimer() {
    // Any running timer is stopped first, so at most one timer exists per item. An interval of
    // zero or less disables timed re-authorisation.
    stopAuthTimer();
    int interval = VPSettings::current().liveStreamReauthInterval;
    if (interval <= 0) return;
    ns::Weak<VPLivePlayerItem> weak = ns::self(this);
    // The timer holds the item weakly, so firing after the item is freed does nothing.
    authTimer_ = ns::Timer::scheduledTimer(interval, false, [weak](ns::Timer&) {
        if (auto item = weak.lock()) item->authTimerDone();
    });
}

void VPLivePlayerItem::stopAuthTimer() {
    if (authTimer_) authTimer_->invalidate();
    authTimer_.reset();
}

// This only sets forceAuthZ; no request starts here.
void VPLivePlayerItem::authTimerDone() { forceAuthZ = true; }

void VPLivePlayerItem::postAuthorizationResult(bool result, const ns::Ref<VPMedia>& media) {
    auto self = ns::self(this);
    // The dictionary carries both the result and the media, and players act only when that media
    // is their item's own.
    ns::NotificationCenter::defaultCenter().post(kPlayerItemNotifications, ns::Value(ns::Ref<ns::Object>(self)),
                                                 ns::Dictionary{{"authorizationResult", result}, {"media", media}});
}

void VPLivePlayerItem::reauthorization() {
    // The timer stays stopped while the request is out and is restarted only after a success. With
    // no media, nothing is requested and the timer stays off.
    stopAuthTimer();
    auto media = mediaItem;
    if (!media) return;
    ns::Weak<VPLivePlayerItem> weak = ns::self(this);
    ns::dispatch::async(ns::dispatch::global(), [weak, media] {
        media->getPlayableAssetOnSuccess(
            [weak](const ns::Ref<VPMedia>& answered, const std::string&) {
                // Both answers move to the main thread, so item state and notifications change
                // only there.
                onMain([weak, answered] {
                    auto item = weak.lock();
                    if (!item) return;
                    item->forceAuthZ = false;
                    item->setAuthZFailed(false);
                    // A success with null media still clears the failure flag and calls
                    // reauthorized, but posts nothing and leaves the timer stopped.
                    if (answered) {
                        item->postAuthorizationResult(true, answered);
                        item->startAuthTimer();
                    }
                    item->reauthorized();
                });
            },
            [weak](const ns::Error& error, const std::string&) {
                onMain([weak, error] {
                    auto item = weak.lock();
                    if (!item) return;
                    // Setting the flag makes observing players hold playback. A false result is
                    // posted with the item's current media, and the timer is not restarted.
                    item->setAuthZFailed(true);
                    item->postAuthorizationResult(false, item->mediaItem);
                    item->sendItemTrackable("AUTHORIZATION_ERROR", errorParameters(error));
                });
            });
    });
}

void VPLivePlayerItem::seekToTimeCompletionHandler(cm::Time, av::SeekCompletion completionHandler) {
    // The completion is always called later on the main queue with false, never inside the call
    // itself.
    if (completionHandler) ns::dispatch::async(ns::dispatch::main(), [completionHandler] { completionHandler(false); });
}

void VPLivePlayerItem::seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time, cm::Time, cm::Time,
                                                                                av::SeekCompletion completionHandler) {
    if (completionHandler) ns::dispatch::async(ns::dispatch::main(), [completionHandler] { completionHandler(false); });
}

void VPLivePlayerItem::cleanUp() {
    // The timer is stopped before the base clean-up, so it cannot fire on a cleaned-up item.
    stopAuthTimer();
    VPPlayerItem::cleanUp();
}
