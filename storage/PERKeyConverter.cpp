#include "storage/PERKeyConverter.h"

#include <array>

namespace {

struct Row {
    const char* category;
    const char* key;
    const char* storageClass;
};

// Keys that no screen uses stay in the table: the legacy migration fills them, and the stored file
// carries them from one version to the next.
constexpr std::array<Row, 43> kKeys = {{
    {"qiv", "quality.imageCell", "NSNumber"},
    {"qiv", "quality.imageWifi", "NSNumber"},
    {"qiv", "quality.videoCell", "NSNumber"},
    {"qiv", "quality.videoWifi", "NSNumber"},
    {"qiv", "misc.selectedAffiliate", "NSString"},
    {"qiv", "misc.closedCaptionEnabled", "NSNumber"},
    {"qiv", "misc.chromecastSessionId", "NSString"},
    {"qiv", "fastShare.notification", "NSString"},
    {"qiv", "misc.socialLensLastActiveSocialite", "NSString"},
    {"qiv", "facebookHelper.permissions", "NSArray"},
    {"qiv", "facebookHelper.permissionsLastUpdated", "NSDate"},
    {"qiv", "misc.viewingHistory", "NSArray"},
    {"qiv", "misc.introOverlaySeen", "NSNumber"},
    {"qiv", "fastShare.notificationsSeen", "NSArray"},
    {"qiv", "fastShare.introSeen", "NSNumber"},
    {"qiv", "isSignedInto.twitter", "NSNumber"},
    {"qiv", "isSignedInto.facebook", "NSNumber"},
    {"qiv", "misc.currentVersion", "NSString"},
    {"qiv", "misc.endPoints", "NSDictionary"},
    {"qiv", "timestamp.liveVideo", "NSDate"},
    {"qiv", "timestamp.video", "NSDate"},
    {"shared", "content.videoData", "NSDictionary"},
    {"shared", "content.showData", "NSDictionary"},
    {"shared", "chromecast.detected", "NSNumber"},
    {"shared", "chromecast.deviceId", "NSString"},
    {"shared", "misc.latestVersion", "NSString"},
    {"shared", "adobePass.mvpdid", "NSString"},
    {"shared", "adobePass.userId", "NSString"},
    {"shared", "adobePass.deviceType", "NSString"},
    {"shared", "adobePass.sdk", "NSString"},
    {"shared", "adobePass.os", "NSString"},
    {"shared", "propertyBag", "NSDictionary"},
    {"morvane", "misc.geoLocationData", "NSDictionary"},
    {"morvane", "misc.appHasLaunched", "NSNumber"},
    {"morvane", "misc.voiceOver", "NSNumber"},
    {"morvane", "favorites.shows", "NSDictionary"},
    {"morvane", "favorites.videos", "NSDictionary"},
    {"morvane", "favorites.games", "NSDictionary"},
    {"morvane", "favorites.recent", "NSDictionary"},
    {"morvane", "misc.vylNeedsScrollHint", "NSNumber"},
    {"morvane", "misc.jiggleScrollView", "NSNumber"},
    {"morvane", "misc.shouldDeleteFromCloud", "NSNumber"},
    {"morvane", "misc.previousAppVersion", "NSString"},
}};

constexpr const char* kCategories[] = {"qiv", "morvane", "shared"};

}  // namespace

ns::Ref<PERKeyConverter> PERKeyConverter::fromKey(int key) {
    if (key < 0 || key >= int(kKeys.size())) return nullptr;
    const Row& row = kKeys[std::size_t(key)];
    return ns::make<PERKeyConverter>()->setFromArray({row.category, row.key, row.storageClass});
}

ns::Ref<PERKeyConverter> PERKeyConverter::fromCategory(int category, ns::Ref<PERVexloError>* error) {
    if (category == PERCategoryLast) {
        PERVexloError::fill(error, 1, 3, 1, "PERCategoryLast is for category count tracking only.");
        return nullptr;
    }
    if (category < 0 || category > PERCategoryLast) {
        PERVexloError::fill(error, 2, 3, 1, "Invalid category enum value for key conversion.");
        return nullptr;
    }
    auto converter = ns::make<PERKeyConverter>();
    converter->categoryStr = kCategories[category];
    return converter;
}

ns::Ref<PERKeyConverter> PERKeyConverter::setFromArray(const std::vector<std::string>& row) {
    if (row.size() < 3) return nullptr;
    categoryStr = row[0];
    keyStr_ = row[1];
    storageClass_ = row[2];
    return ns::self(this);
}
