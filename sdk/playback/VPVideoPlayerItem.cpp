/*
 * Implements a player item's ad logic in two modes. In mode 2, breaks come from the media's cues
 * and ad breaks and are announced to observers before content resumes. In mode 1, breaks come from
 * the play manifest and lie inside the stream, so the item tracks the playhead within them and
 * converts between stream and content time. Seek boundaries (one per break start) and the break
 * list drive getAdBreakBefore and getCurrentCue. canSeek gates seeks and break checks: it is
 * cleared while a break is due or playing and set again on resume, on leaving a break, or after a
 * finished seek.
 */
#include "sdk/playback/VPVideoPlayerItem.h"

#include <cmath>
#include <exception>

#include "foundation/Dispatch.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPSDKManager.h"
#include "sdk/VPSettings.h"
#include "sdk/playback/VPMedia.h"

namespace {

// Nanosecond timescale for every time this file builds.
constexpr std::int32_t kTimescale = 1000000000;

cm::Time seconds(double s) { return cm::Time::makeWithSeconds(s, kTimescale); }

// Each beacon gives one entry, empty when the beacon or its path is missing, so the list keeps the
// beacons' count and order.
ns::Array beaconList(const auto& beacons) {
    ns::Array list;
    for (const auto& beacon : beacons) {
        ns::Dictionary entry;
        if (beacon && beacon->path) entry.set("value", *beacon->path);
        list.push_back(entry);
    }
    return list;
}

// Each quartile list is written under its own key; a missing vendor is simply left out.
ns::Dictionary trackerDictionary(const VPTracker& tracker) {
    ns::Dictionary dict;
    if (tracker.vendor) dict.set("vendor", *tracker.vendor);
    ns::Array clicks;
    for (const auto& click : tracker.clicks) {
        ns::Dictionary entry;
        if (click && click->path) entry.set("value", *click->path);
        if (click && click->type) entry.set("type", *click->type);
        clicks.push_back(entry);
    }
    dict.set("clicks", clicks);
    dict.set("ends", beaconList(tracker.ends));
    dict.set("firstQuartiles", beaconList(tracker.firsts));
    dict.set("mids", beaconList(tracker.mids));
    dict.set("starts", beaconList(tracker.starts));
    dict.set("thirdQuartiles", beaconList(tracker.thirds));
    return dict;
}

ns::Dictionary creativeDictionary(const VPAd& ad) {
    ns::Dictionary dict;
    if (ad.creativeId) dict.set("id", *ad.creativeId);
    dict.set("onPlayEndAutoContinue", ad.onPlayEndAutoContinue);
    if (ad.renditionId) dict.set("renditionid", *ad.renditionId);
    if (ad.type) dict.set("type", *ad.type);
    if (ad.asset) dict.set("asset", ns::Value(ad.asset));
    // A zero duration is left out rather than written.
    if (ad.duration != 0) dict.set("duration", ad.duration);
    if (ad.format) dict.set("format", *ad.format);
    if (ad.height) dict.set("height", *ad.height);
    if (ad.width) dict.set("width", *ad.width);
    dict.set("affiliate", ad.affiliate);
    ns::Array trackers;
    for (const auto& tracker : ad.trackers)
        if (tracker) trackers.push_back(trackerDictionary(*tracker));
    dict.set("analytics", ns::Dictionary{{"trackers", trackers}});
    return dict;
}

// True once any ad in any group has an asset with a non-empty path; null groups and ads are
// skipped.
bool hasPlayableCreative(const VPAdBreak& adBreak) {
    for (const auto& group : adBreak.adgroups)
        if (group)
            for (const auto& ad : group->ads)
                if (ad && ad->asset && !VPIsEmpty(ad->asset->path)) return true;
    return false;
}

}  // namespace

// Returns null when initialisation fails or throws, so callers get either a ready item or nothing.
ns::Ref<VPVideoPlayerItem> VPVideoPlayerItem::playerItemWithAsset(const ns::Ref<av::URLAsset>& asset,
                                                                  const ns::Ref<VPMedia>& media, int admode) {
    auto item = ns::make<VPVideoPlayerItem>();
    try {
        if (!item->initWithAssetAndMediaAndAdMode(asset, media, admode)) return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return item;
}

bool VPVideoPlayerItem::initWithAssetAndMediaAndAdMode(const ns::Ref<av::URLAsset>& asset,
                                                       const ns::Ref<VPMedia>& media, int mode) {
    admode = mode;
    // The base must accept the asset and media first; otherwise nothing else is set up.
    if (!initWithAssetAndMedia(asset, media)) return false;
    mediaItem = media;
    // Seeking stays off until play resumes the item or the pre-roll path turns it on.
    canSeek = false;
    if (admode == 2) {
        // Mode 2 preloads only when the media has both cues and ad breaks, and mode 1 only when
        // the settings name an entitlement manifest URL; other modes load no ads.
        if (media && !media->cues.empty() && !media->adBreaks.empty()) preloadLocalAds(media);
    } else if (admode == 1) {
        if (!VPSettings::current().entitlementManifestURL.empty()) preloadServerAds(media);
    }
    // Sent for every item that reaches this point, whether or not ads were preloaded.
    sendItemTrackable("AUTHORIZATION_SUCCESS");
    return true;
}

// One number per break, the count of its ad groups, joined by "-": breaks with 2, 3 and 1 groups
// give "2-3-1", a null break counts as "0", and no breaks give an empty text.
std::string VPVideoPlayerItem::adFormatText(const std::vector<ns::Ref<VPAdBreak>>& breaks) {
    std::vector<std::string> parts;
    for (const auto& adBreak : breaks)
        parts.push_back(adBreak ? ns::format("%lu", (unsigned long)adBreak->adgroups.size()) : std::string("0"));
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "-" : "") + parts[i];
    return text;
}

void VPVideoPlayerItem::preloadServerAds(const ns::Ref<VPMedia>& media) {
    if (!media || !media->mediaPlayManifest) return;
    auto manifest = media->mediaPlayManifest;
    // With ads, each break start becomes a seek boundary (0 for a null break) in break order, and
    // the manifest is kept for the ping; without ads the format is "0" and earlier boundaries stay
    // as they were.
    if (hasAds(manifest)) {
        currentSeekBoundaries.clear();
        for (const auto& adBreak : manifest->adbreaks) currentSeekBoundaries.push_back(adBreak ? adBreak->start : 0);
        currentAdBreaks = manifest->adbreaks;
        playerManifest = manifest;
        media->adFormat = adFormatText(currentAdBreaks);
    } else {
        media->adFormat = "0";
    }
}

void VPVideoPlayerItem::preloadLocalAds(const ns::Ref<VPMedia>& media) {
    if (!media) return;
    cues = media->cues;
    const auto& breaks = media->adBreaks;
    // Cues and breaks pair by position, so their counts must match; each break's start is
    // overwritten with its cue's time, so cues at 0, 600 and 1200 move three breaks to those
    // starts.
    if (cues.size() == breaks.size()) {
        currentSeekBoundaries.clear();
        currentAdBreaks.clear();
        for (std::size_t i = 0; i < cues.size(); ++i) {
            double time = cues[i] ? cues[i]->time : 0;
            currentSeekBoundaries.push_back(time);
            if (breaks[i]) breaks[i]->start = float(time);
            currentAdBreaks.push_back(breaks[i]);
        }
        media->adFormat = adFormatText(currentAdBreaks);
    } else {
        sendItemTrackable("AD_ERROR", ns::Dictionary{{"video_error_code", "3001"},
                                                     {"trackCode", "3001"},
                                                     {"video_error_message", "cues and ad breaks do not match"},
                                                     {"error", "cues and ad breaks do not match"}});
        // On a mismatch, AD_ERROR 3001 is reported, the format becomes "-1", and the boundaries
        // and breaks stay as they were.
        media->adFormat = "-1";
    }
}

// --- Breaks and boundaries ---

ns::Ref<VPAdBreak> VPVideoPlayerItem::breakAt(int index) const {
    // A negative index or no breaks gives null; an index past the end gives the last break.
    if (index < 0 || currentAdBreaks.empty()) return nullptr;
    return std::size_t(index) < currentAdBreaks.size() ? currentAdBreaks[index] : currentAdBreaks.back();
}

// Finds the boundary interval that holds time: boundaries 0, 300 and 900 put 301 in index 1 and
// 950 in index 2, since the last one has no upper end, and a time equal to a boundary belongs to
// the earlier interval. A following boundary at or below 0 returns the current index at once.
// Times before the first boundary give −1.
int VPVideoPlayerItem::boundaryIndexAt(double time, bool logged) const {
    for (std::size_t i = 0; i < currentSeekBoundaries.size(); ++i) {
        double b = currentSeekBoundaries[i];
        bool hasNext = i + 1 < currentSeekBoundaries.size();
        double n = hasNext ? currentSeekBoundaries[i + 1] : 0;
        if (logged) ns::log("getAdBreakBefore curBoundary: %f time: %f nextBoundary: %f", b, time, n);
        if (hasNext && n <= 0) return int(i);
        if (b <= time && (!hasNext || time <= n)) return int(i);
    }
    return -1;
}

ns::Ref<VPAdBreak> VPVideoPlayerItem::getAdBreakBefore(double time) const {
    // Looks one second ahead: with boundaries 0 and 300, the lookup at 299 s uses 300 and still
    // finds the break of boundary 0, while 299.5 s crosses into the next one.
    double u = time + 1.0;
    if (currentSeekBoundaries.empty() || currentAdBreaks.empty()) return nullptr;
    auto found = breakAt(boundaryIndexAt(u, true));
    ns::log("getAdBreakBefore time: %f", u);
    // In mode 2 a break counts only if it has groups and a creative with an asset path; mode 1
    // returns whatever the lookup found.
    if (admode == 2) {
        if (!found || found->adgroups.empty()) {
            ns::log("Current AdBreak is Nil");
            return nullptr;
        }
        if (!hasPlayableCreative(*found)) return nullptr;
    }
    return found;
}

// Unlike getAdBreakBefore there is no one-second lead, and the result is the boundary's time, not
// the break.
std::optional<double> VPVideoPlayerItem::getCurrentCue(double time) const {
    int index = boundaryIndexAt(time);
    if (index < 0) return std::nullopt;
    return currentSeekBoundaries[index];
}

// Always returns a new break, empty unless the first break has groups labelled "bb"; those groups
// are shared with it, not copied.
ns::Ref<VPAdBreak> VPVideoPlayerItem::getBillBoardAdBreak() const {
    auto billboard = ns::make<VPAdBreak>();
    if (!currentAdBreaks.empty() && currentAdBreaks.front())
        for (const auto& group : currentAdBreaks.front()->adgroups)
            if (group && group->label && *group->label == "bb") billboard->adgroups.push_back(group);
    return billboard;
}

ns::Dictionary VPVideoPlayerItem::adBreakDictionary(const VPAdBreak& adBreak, std::optional<float> cpos,
                                                    const std::optional<std::string>& liveStreamName) {
    ns::Dictionary dict;
    if (cpos) dict.set("cpos", *cpos);
    // A negative index is left out.
    if (adBreak.index >= 0) dict.set("num", adBreak.index);
    if (adBreak.type) dict.set("type", *adBreak.type);
    ns::Array groups;
    for (const auto& group : adBreak.adgroups) {
        if (!group) continue;
        ns::Dictionary g;
        if (group->label) g.set("label", *group->label);
        if (group->type) g.set("type", *group->type);
        ns::Array creatives;
        for (const auto& ad : group->ads)
            if (ad) creatives.push_back(creativeDictionary(*ad));
        g.set("creatives", creatives);
        groups.push_back(g);
    }
    dict.set("adGroups", groups);
    ns::Array trackers;
    for (const auto& tracker : adBreak.trackers) trackers.push_back(ns::Value(tracker));
    dict.set("trackers", trackers);
    if (liveStreamName) dict.set("liveStreamName", *liveStreamName);
    return dict;
}

// Announces a break once: posts kAdEventNotifications with the break's details on the main thread
// and makes it the current break.
void VPVideoPlayerItem::adEvent(const ns::Ref<VPAdBreak>& adBreak) {
    ns::log("<!~~~~~~~~adEvent~~~~~~~~~~!>");
    // Only a break that is announced opens a break for measurement.
    if (!adBreak || adBreak->adEventStarted || adBreak->watched) return;
    // The content segment is closed only if content has started.
    if (contentStarted) sendItemTrackable("VIDEO_SEGMENT_EXIT");
    sendItemTrackable("BREAKS_START");
    ns::log("<!~~~~~~~~adEvent Sending: index: %d~~~~~~~~~~!>", adBreak->index);
    bool wasStarted = adBreak->adEventStarted;
    // Marked before posting, so a second call for the same break returns at the guard.
    adBreak->adEventStarted = true;
    try {
        ns::Dictionary info = adBreakDictionary(*adBreak, adBreak->start, std::nullopt);
        currentAdBreak = adBreak;
        auto self = ns::self(this);
        onMain([self, info] {
            ns::NotificationCenter::defaultCenter().post(kAdEventNotifications, ns::Value(ns::Ref<ns::Object>(self)),
                                                         info);
        });
    } catch (const std::exception&) {
        // If building the details throws, the break is not announced and AD_ERROR 3000 reports its
        // index; adEventStarted stays set.
        ns::log("Ad break was bad, skipping commericals");
        if (!wasStarted)
            sendItemTrackable("AD_ERROR", ns::Dictionary{{"video_error_code", "3000"},
                                                         {"trackCode", "3000"},
                                                         {"video_error_message", "bad ad break"},
                                                         {"error", "bad ad break"},
                                                         {"indexForAdBreak", ns::format("%i", adBreak->index)}});
    }
}

// --- Seeks ---

void VPVideoPlayerItem::seekWithRules(double target, const std::function<void(av::SeekCompletion)>& platformSeek,
                                      av::SeekCompletion handler) {
    // With seeking off no platform seek happens; the false answer is posted to the main queue, so
    // it never arrives inside this call.
    if (!canSeek) {
        // A refused seek still answers its caller.
        if (handler) ns::dispatch::async(ns::dispatch::main(), [handler] { handler(false); });
        return;
    }
    auto adBreak = getAdBreakBefore(target);
    auto cue = getCurrentCue(target);
    ns::Weak<VPVideoPlayerItem> weak = ns::self(this);
    if (adBreak && cue) {
        // calledSeek marks this seek as the item's own for isCurrentTimeInAdBreak.
        calledSeek = true;
        // A watched break needs nothing more: seeking is turned back on once the seek finishes.
        if (adBreak->watched) {
            platformSeek([weak, handler](bool finished) {
                if (auto item = weak.lock(); item && finished) item->canSeek = true;
                if (handler) handler(finished);
            });
        } else {
            // An unwatched break blocks further seeks and is announced once the seek lands, unless
            // it became watched in between.
            canSeek = false;
            platformSeek([weak, handler, adBreak](bool finished) {
                auto item = weak.lock();
                if (item && finished && !adBreak->watched) item->adEvent(adBreak);
                if (handler) handler(finished);
            });
        }
        return;
    }
    // With no break ahead of the target this is a plain seek that turns seeking back on when it
    // succeeds.
    platformSeek([weak, handler](bool finished) {
        if (auto item = weak.lock(); item && finished) item->canSeek = true;
        if (handler) handler(finished);
    });
}

// Synchronous form: the seek is issued first, an unwatched break at the target is announced right
// after, and seeking is left on.
void VPVideoPlayerItem::seekToTime(cm::Time time) {
    if (!canSeek) return;
    auto adBreak = getAdBreakBefore(time.seconds());
    auto cue = getCurrentCue(time.seconds());
    av::PlayerItem::seekToTime(time);
    if (adBreak && cue) {
        calledSeek = true;
        if (!adBreak->watched) adEvent(adBreak);
    }
    canSeek = true;
}

// Like seekToTime, except that announcing an unwatched break turns seeking off, and a seek with no
// break leaves canSeek as it was.
void VPVideoPlayerItem::seekToTimeToleranceBeforeToleranceAfter(cm::Time time, cm::Time before, cm::Time after) {
    if (!canSeek) return;
    auto adBreak = getAdBreakBefore(time.seconds());
    auto cue = getCurrentCue(time.seconds());
    av::PlayerItem::seekToTimeToleranceBeforeToleranceAfter(time, before, after);
    if (adBreak && cue) {
        calledSeek = true;
        if (!adBreak->watched) {
            adEvent(adBreak);
            canSeek = false;
        }
    }
}

// Routes through seekWithRules with a call to the platform item's own seek.
void VPVideoPlayerItem::seekToTimeCompletionHandler(cm::Time time, av::SeekCompletion handler) {
    seekWithRules(
        time.seconds(),
        [this, time](av::SeekCompletion c) { av::PlayerItem::seekToTimeCompletionHandler(time, std::move(c)); },
        std::move(handler));
}

void VPVideoPlayerItem::seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time time, cm::Time before,
                                                                                 cm::Time after,
                                                                                 av::SeekCompletion handler) {
    seekWithRules(
        time.seconds(),
        [this, time, before, after](av::SeekCompletion c) {
            av::PlayerItem::seekToTimeToleranceBeforeToleranceAfterCompletionHandler(time, before, after, std::move(c));
        },
        std::move(handler));
}

// Seeks to a resume point without showing the break before it; after a finished seek, if billBoard
// is set, the first break's "bb" groups are announced when there are any.
void VPVideoPlayerItem::seekToVideoProgressWithBillBoard(cm::Time time, bool billBoard) {
    if (!canSeek) return;
    // A resumed episode skips the break before its resume point.
    if (auto adBreak = getAdBreakBefore(time.seconds()); adBreak && !adBreak->watched) adBreak->watched = true;
    // Clearing startsWithAd keeps play from handing over to the pre-roll again.
    if (mediaItem) mediaItem->startsWithAd = false;
    ns::Weak<VPVideoPlayerItem> weak = ns::self(this);
    av::PlayerItem::seekToTimeCompletionHandler(time, [weak, billBoard](bool finished) {
        auto item = weak.lock();
        if (!item || !finished || !billBoard) return;
        auto billboard = item->getBillBoardAdBreak();
        if (!billboard->adgroups.empty()) item->adEvent(billboard);
    });
}

// --- Periodic checks ---

void VPVideoPlayerItem::checkAdBreak(long long s) {
    double t = double(s);
    // Mode 1: the in-ad state is updated first; then, if seeking is allowed and the break ahead is
    // unwatched, the player is sent to the break's start so its ads play, and seeking stays off
    // afterwards.
    if (admode == 1) {
        isCurrentTimeInAdBreak(t);
        if (!canSeek) return;
        auto adBreak = getAdBreakBefore(t);
        ns::log("<!~~~~~~~~adEvent index: %d~~~~~~~~~~!>", adBreak ? adBreak->index : -1);
        if (adBreak && !adBreak->watched) {
            ns::Weak<VPVideoPlayerItem> weak = ns::self(this);
            // This seek goes through seekWithRules, which sets calledSeek; when the in-ad check
            // later sees the jump, that flag keeps seeking off instead of turning it back on.
            seekToTimeCompletionHandler(seconds(adBreak->start), [weak](bool) {
                if (auto item = weak.lock()) {
                    item->canSeek = false;
                    item->didSeek = false;
                }
            });
        }
    } else if (admode == 2) {
        // Mode 2: a break that is neither announced nor watched is announced, and seeking stays
        // off until resume.
        if (!canSeek) return;
        auto adBreak = getAdBreakBefore(t);
        ns::log("<!~~~~~~~~adEvent index: %d~~~~~~~~~~!>", adBreak ? adBreak->index : -1);
        if (adBreak && !adBreak->adEventStarted && !adBreak->watched) {
            canSeek = false;
            adEvent(adBreak);
        }
    }
}

void VPVideoPlayerItem::sendPreRollAdEvent() {
    // Seeking must be on for checkAdBreak to act; at time 0 the one-second lead finds the break
    // whose boundary is 0.
    canSeek = true;
    checkAdBreak(0);
}

void VPVideoPlayerItem::postServerAdReport(const ns::Dictionary& report) {
    auto self = ns::self(this);
    onMain([self, report] {
        ns::NotificationCenter::defaultCenter().post(kServerAdEventNotifications, ns::Value(ns::Ref<ns::Object>(self)),
                                                     report);
    });
}

float VPVideoPlayerItem::contentTimeOf(double streamSeconds) const {
    return float(convertToLocalStreamTimeSeconds(streamSeconds));
}

bool VPVideoPlayerItem::isCurrentTimeInAdBreak(double t) {
    double u = t + 1.0;
    // A playhead jump of more than 3 s between checks, such as from 10 to 20, counts as a seek;
    // only mode 1 records it.
    if (lastTimePlaying && std::fabs(u - *lastTimePlaying) > 3.0) setSeeked();
    lastTimePlaying = u;
    if (admode == 1) {
        auto adBreak = getAdBreakBefore(t);
        // The playhead is inside a break while the shifted time has not passed its end; a break
        // with end 0 never counts.
        if (adBreak && adBreak->end != 0 && u <= adBreak->end) {
            currentAdBreak = adBreak;
            inServerAd = true;
            ns::Dictionary report{{"inAd", "YES"}, {"adBreakStart", contentTimeOf(adBreak->start)}};
            int total = int(adBreak->adgroups.size());
            for (int i = 0; i < total; ++i) {
                const auto& group = adBreak->adgroups[i];
                if (!group) continue;
                if (group->type) report.set("type", *group->type);
                for (const auto& ad : group->ads) {
                    if (!ad || !(ad->start <= u && u <= ad->end)) continue;
                    // A report with total and current goes out only when the group under the
                    // playhead changes: in a break of 3 groups, entering the second one posts
                    // current 2, total 3 once.
                    if (total != currentServerAdTotal || i + 1 != currentServerAdIndex) {
                        currentServerAdTotal = total;
                        currentServerAdIndex = i + 1;
                        report.set("total", total);
                        report.set("current", i + 1);
                        postServerAdReport(report);
                    }
                }
            }
            // After a jump inside a break, a seek made by this item (calledSeek) keeps seeking
            // off, and any other seek turns it back on.
            if (didSeek) {
                didSeek = false;
                if (calledSeek)
                    calledSeek = false;
                else
                    canSeek = true;
            }
            return true;
        }
    }
    // On leaving a break, listeners get inAd NO and the counters reset. If the exit came from a
    // seek, the break is not marked watched; otherwise it is marked through updateAdBreaks and
    // BREAKS_COMPLETE is sent. Seeking is turned on either way.
    if (inServerAd) {
        postServerAdReport(ns::Dictionary{{"inAd", "NO"}});
        inServerAd = false;
        currentServerAdIndex = 0;
        currentServerAdTotal = 0;
        if (didSeek) {
            didSeek = false;
        } else {
            updateAdBreaks(seconds(u));
            sendItemTrackable("BREAKS_COMPLETE");
        }
        canSeek = true;
    }
    ns::log("isCurrentTimeInAdBreak time: %f", u);
    return false;
}

void VPVideoPlayerItem::setSeeked() {
    if (admode == 1) didSeek = true;
}

void VPVideoPlayerItem::updateAdBreaks(cm::Time time) {
    double t = time.seconds();
    auto adBreak = getAdBreakBefore(t);
    if (!adBreak) return;
    if (admode == 1) {
        // Mode 1 marks the break watched once its end is behind t and turns seeking on; mode 2
        // marks it as soon as playback is past its start.
        if (!adBreak->watched && adBreak->end <= t) {
            adBreak->watched = true;
            canSeek = true;
        }
    } else if (admode == 2) {
        if (adBreak->start < t) adBreak->watched = true;
    }
}

// --- Stream time ---

cm::Time VPVideoPlayerItem::convertToLocalStreamTime(cm::Time time) {
    return seconds(convertToLocalStreamTimeSeconds(time.seconds()));
}

// Removes the length of every break that ended at or before t. With breaks at 100–130 and 400–460,
// stream 200 s gives 170 and 500 s gives 410; other modes, or no breaks, return t unchanged.
double VPVideoPlayerItem::convertToLocalStreamTimeSeconds(double t) const {
    if (admode != 1 || currentAdBreaks.empty()) return t;
    double sum = 0;
    for (const auto& adBreak : currentAdBreaks) {
        if (!adBreak) continue;
        if (adBreak->end > t) {
            // Inside a break: the content time of its start plus the time spent in it.
            if (adBreak->start <= t) return adBreak->start - sum + (t - adBreak->start);
            return t - sum;
        }
        sum += adBreak->end - adBreak->start;
    }
    return t - sum;
}

// The inverse adds the length of each break whose content-time start is below t: with the breaks
// above, content 170 s gives 200 and 410 gives 500.
cm::Time VPVideoPlayerItem::convertToServerStreamTime(cm::Time time) {
    double t = time.seconds();
    if (admode != 1 || currentAdBreaks.empty()) return seconds(t);
    double sum = 0;
    for (const auto& adBreak : currentAdBreaks) {
        if (!adBreak) continue;
        if (adBreak->start - sum >= t) return seconds(t + sum);
        sum += adBreak->end - adBreak->start;
    }
    return seconds(t + sum);
}

// Boundaries in content time; with no boundaries the array is empty but still present.
std::optional<ns::Array> VPVideoPlayerItem::getServerAdCues() {
    ns::Array cuesOut;
    for (double boundary : currentSeekBoundaries) cuesOut.push_back(float(convertToLocalStreamTimeSeconds(boundary)));
    return cuesOut;
}

// --- Content ---

void VPVideoPlayerItem::sendContentStart() {
    // Sent at most once per item.
    if (contentStarted) return;
    contentStarted = true;
    sendItemTrackable("VIDEO_CONTENT_START");
}

// Runs on each play. It turns seeking on and closes a break that was announced but not yet watched
// (BREAKS_COMPLETE in mode 2, then VIDEO_SEGMENT_ENTER). Content start follows unless an unwatched
// break is still current or a media that starts with an ad is still in its first second.
void VPVideoPlayerItem::resume(cm::Time) {
    canSeek = true;
    ns::log("<!~~~~~~~~Resume~~~~~~~ index: %d ~~~!>", currentAdBreak ? currentAdBreak->index : -1);
    bool startsWithAd = mediaItem && mediaItem->startsWithAd;
    if (currentAdBreak && currentAdBreak->adEventStarted) {
        ns::log("<!~~~~~~~~Resume - ad event started setting watched~~~~~~~~~~!>");
        if (!currentAdBreak->watched) {
            if (admode == 2) sendItemTrackable("BREAKS_COMPLETE");
            if (startsWithAd) sendContentStart();
            sendItemTrackable("VIDEO_SEGMENT_ENTER");
        }
        // Only mode 2 marks the break watched here; mode 1 waits for the playhead to leave it.
        if (admode == 2) currentAdBreak->watched = true;
    }
    // With pre-roll disabled, the first break of a mode 2 item counts as watched.
    if (!VPSDKManager::getPrerollEnabled() && !currentAdBreaks.empty() && admode == 2 && currentAdBreaks.front())
        currentAdBreaks.front()->watched = true;
    if (currentAdBreak && !currentAdBreak->watched) return;
    if (!mediaItem) return;
    if (mediaItem->startsWithAd && std::trunc(currentTime().seconds()) < 1) return;
    sendContentStart();
}

// The segment number is the current break's index, plus one when the media does not start with an
// ad: index 2 gives 3 without a pre-roll and 2 with one, and no break gives 0.
int VPVideoPlayerItem::getCurrentSegmentNumber() {
    if (!currentAdBreak) return 0;
    return currentAdBreak->index + (mediaItem && mediaItem->startsWithAd ? 0 : 1);
}

void VPVideoPlayerItem::processAssetSliceRay(const std::string& assetID, const std::string& slice, int ray) {
    // The current asset is skipped except on the first start, and an asset equal to
    // pendingAssetID_ is skipped too.
    if (assetID == curAssetID && !isFirstStartFlag) return;
    if (assetID == pendingAssetID_) return;
    ns::Weak<VPVideoPlayerItem> weak = ns::self(this);
    loadAssetTask(
        assetID,
        [weak, ray](const ns::Ref<VPAssetInfo>& info) {
            auto item = weak.lock();
            if (!item || !info) return;
            // An error with no asset ID drops the answer; an error that names an asset still goes
            // through.
            if (info->hasError() && !info->assetID) return;
            item->curAssetID = info->assetID.value_or("");
            if (info->isAd) {
                if (item->assetInfo && item->assetInfo->isAd) {
                    // Boundaries are posted with the previous asset's info, since assetInfo is
                    // replaced only at the end; an ad that follows an ad sends AD_END for the
                    // earlier one before AD_START.
                    item->postBoundary(item->assetInfo, 3);
                    item->sendItemTrackable("AD_END");
                }
                item->postBoundary(item->assetInfo, 2);
                item->sendItemTrackable("AD_START");
            } else {
                // Back in content, an item with boundaries asks listeners to reset the ad
                // boundaries, and seeking is turned on.
                if (!item->currentSeekBoundaries.empty()) {
                    auto self = item;
                    onMain([self] {
                        ns::NotificationCenter::defaultCenter().post(
                            kPlayerItemNotifications, ns::Value(ns::Ref<ns::Object>(self)),
                            ns::Dictionary{{"resetAdBoundaries", ns::Value(ns::Ref<ns::Object>(self))}});
                    });
                }
                item->canSeek = true;
                bool startsWithAd = item->mediaItem && item->mediaItem->startsWithAd;
                // For the same programme as before, only a media that starts with an ad may still
                // owe its content start. A new programme posts its boundaries (boundary 1 not on
                // the first start) and sends content start unless a pre-roll is pending, then
                // records the programme's ID, movie flag and rating.
                if (item->curAssetID == item->curProgramID) {
                    if (startsWithAd) item->sendContentStart();
                } else {
                    if (!item->isFirstStartFlag) item->postBoundary(item->assetInfo, 1);
                    item->postBoundary(item->assetInfo, 0);
                    if (!startsWithAd) item->sendContentStart();
                    item->curProgramID = item->curAssetID;
                    item->curProgramIsMovie = info->assetIsMovie();
                    item->curProgramRating = info->ratingFromInfo();
                }
            }
            info->curRay = ray;
            item->isFirstStartFlag = false;
            item->assetInfo = info;
        },
        [](const ns::Error& error, const std::string& message) {
            // Failures are only logged, and the item's state is unchanged.
            ns::log("Receiving Error From Player Item -- %@", error.localizedDescription());
            ns::log("Error -- %@", error.describe());
            ns::log("failureMessage -- %@\n", message);
        });
}
