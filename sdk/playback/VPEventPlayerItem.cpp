/*
 * The player item for live events. It clears authZFailed and reports AUTHORIZATION_SUCCESS when
 * initialised, and loads a sponsored media's ad breaks. adEvent announces a break once, on the
 * main thread, through kAdEventNotifications; sendPreRollAdEvent uses it for the first break.
 * processAssetSliceRay loads the info of each newly seen asset id and keeps it as the current
 * asset.
 */
#include "sdk/playback/VPEventPlayerItem.h"

#include <exception>

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "sdk/playback/VPMedia.h"
#include "sdk/playback/VPVideoPlayerItem.h"

// Returns null when initialisation fails, so callers must check before using the item.
ns::Ref<VPEventPlayerItem> VPEventPlayerItem::playerItemWithAsset(const ns::Ref<av::URLAsset>& asset,
                                                                  const ns::Ref<VPMedia>& media) {
    auto item = ns::make<VPEventPlayerItem>();
    if (!item->initWithAssetAndMedia(asset, media)) return nullptr;
    return item;
}

// Seeking is switched off from the start. Unsponsored or null media resets eventAds to nullopt, so
// getFirstAdBreak then returns null.
bool VPEventPlayerItem::initWithAssetAndMedia(const ns::Ref<av::URLAsset>& asset, const ns::Ref<VPMedia>& media) {
    if (!VPPlayerItem::initWithAssetAndMedia(asset, media)) return false;
    mediaItem = media;
    canSeek = false;
    setAuthZFailed(false);
    if (media && media->isSponsored)
        preloadLocalAds(media);
    else
        eventAds.reset();
    sendItemTrackable("AUTHORIZATION_SUCCESS");
    return true;
}

void VPEventPlayerItem::preloadLocalAds(const ns::Ref<VPMedia>& media) {
    const auto& breaks = media->adBreaks;
    // An empty break list tracks AD_ERROR 3009, yet it is still stored: eventAds is then set but
    // holds no pre-roll.
    if (breaks.empty())
        sendItemTrackable("AD_ERROR", ns::Dictionary{{"video_error_code", "3009"},
                                                     {"trackCode", "3009"},
                                                     {"video_error_message", "no ad breaks"},
                                                     {"error", "no ad breaks"}});
    eventAds = breaks;
}

ns::Ref<VPAdBreak> VPEventPlayerItem::getFirstAdBreak() const {
    if (!eventAds || eventAds->empty()) return nullptr;
    return eventAds->front();
}

void VPEventPlayerItem::sendPreRollAdEvent() {
    // canSeek is cleared even when there is no first break to announce.
    canSeek = false;
    if (auto first = getFirstAdBreak()) adEvent(first);
}

void VPEventPlayerItem::adEvent(const ns::Ref<VPAdBreak>& adBreak) {
    ns::log("<!~~~~~~~~adEvent~~~~~~~~~~!>");
    // A break is announced at most once: a break that has already started or been watched returns
    // before any tracking.
    if (!adBreak || adBreak->adEventStarted || adBreak->watched) return;
    sendItemTrackable("BREAKS_START");
    ns::log("<!~~~~~~~~adEvent Sending: index: %d~~~~~~~~~~!>", adBreak->index);
    bool wasStarted = adBreak->adEventStarted;
    // The break is marked started before its dictionary is built. If building it throws, the break
    // stays marked and is never announced again; only AD_ERROR 3000 with its index is tracked.
    adBreak->adEventStarted = true;
    try {
        auto name = mediaItem ? mediaItem->mediaTitle : std::nullopt;
        ns::Dictionary info = VPVideoPlayerItem::adBreakDictionary(*adBreak, std::nullopt, name);
        currentAdBreak = adBreak;
        auto self = ns::self(this);
        // The post runs on the main thread. The capture holds the item strongly, so it lives until
        // the notification is posted.
        onMain([self, info] {
            ns::NotificationCenter::defaultCenter().post(kAdEventNotifications, ns::Value(ns::Ref<ns::Object>(self)),
                                                         info);
        });
    } catch (const std::exception&) {
        ns::log("Ad break was bad, skipping commericals");
        if (!wasStarted)
            sendItemTrackable("AD_ERROR", ns::Dictionary{{"video_error_code", "3000"},
                                                         {"trackCode", "3000"},
                                                         {"video_error_message", "bad ad break"},
                                                         {"error", "bad ad break"},
                                                         {"indexForAdBreak", ns::format("%i", adBreak->index)}});
    }
}

void VPEventPlayerItem::processAssetSliceRay(const std::string& assetID, const std::string& slice, int) {
    std::uint32_t sliceNumber = 0;
    ns::scanHexInt(slice, sliceNumber);
    // The call is ignored while loadingAssetInfo is set or when the id is already curAssetID, so
    // each new asset id starts one load.
    if (loadingAssetInfo || assetID == curAssetID) return;
    ns::Weak<VPEventPlayerItem> weak = ns::self(this);
    loadAssetTask(
        assetID,
        [weak](const ns::Ref<VPAssetInfo>& info) {
            auto item = weak.lock();
            if (!item || !info) return;
            // A record that reports an error names no asset: the one playing stays.
            if (info->hasError()) {
                item->curAssetID.clear();
                return;
            }
            // The record's own id becomes current (empty if it has none), so later rays carrying
            // that id are ignored.
            item->curAssetID = info->assetID.value_or("");
            item->assetInfo = info;
        },
        [weak](const ns::Error&, const std::string&) {
            // A failed load clears curAssetID, so the next ray for the same asset tries the load
            // again.
            if (auto item = weak.lock()) item->curAssetID.clear();
        });
}
