#include "storage/PERLegacyLocalSerializer.h"

#include "foundation/UserDefaults.h"
#include "storage/PERKeyConverter.h"

PERLegacyLocalSerializer::PERLegacyLocalSerializer()
    : keys_{{"IMAGE_QUALITY_CELL", 0},
            {"IMAGE_QUALITY_WIFI", 1},
            {"VIDEO_QUALITY_CELL", 2},
            {"VIDEO_QUALITY_WIFI", 3},
            {"SelectedAffiliate", 4},
            {"closedCaptionEnabled", 5},
            {"ChromecastSessionId", 6},
            {"FastShareNotification", 7},
            {"socialLensLastActiveSocialSite", 8},
            {"kFacebookPermissions", 9},
            {"kFacebookPermissionsLastUpdated", 10},
            {"ViewingHistoryKey", 11},
            {"IntroOverlay", 12},
            {"NotificationsSeen", 13},
            {"HaveSeenFSintro", 14},
            {"twitter", 15},
            {"facebook", 16},
            // The old "CurrentVersion" held the end points, which now live under key 18, not 17.
            {"CurrentVersion", 18},
            {"LiveVideoTimeStamp", 19},
            {"VideoTimeStamp", 20},
            {"VideoDataDictionary", 21},
            {"ShowDataDictionary", 22},
            {"ChromecastDeviceId", 24},
            {"LatestVersion", 25},
            {"APMVPDID", 26},
            {"APUserId", 27},
            {"APDeviceType", 28},
            {"APSDK", 29},
            {"APOS", 30},
            {"GeoLocationServerTimeStamp", 32},
            {"AppHasLaunched", 33},
            {"voiceOver", 34},
            {"FavoritesTopShowsTiles", 35},
            {"FavoritesTopVideosTiles", 36},
            {"FavoritesTopGamesTiles", 37},
            {"FavoritesMostRecentTiles", 38},
            {"VYLNeedsScrollHint", 39},
            {"jiggleSV", 40},
            {"ShouldDeleteFromCloud", 41},
            {"PreviousAppVersion", 42}} {}

ns::Dictionary PERLegacyLocalSerializer::load() {
    ns::Dictionary map;
    const ns::Dictionary snapshot = ns::UserDefaults::standardUserDefaults().dictionaryRepresentation();
    for (const auto& [legacyName, keyNumber] : keys_) {
        const ns::Value* value = snapshot.find(legacyName);
        if (!value || value->isData()) continue;
        auto converter = PERKeyConverter::fromKey(keyNumber.intValue());
        if (!converter || !converter->categoryStr || !converter->keyStr()) continue;
        ns::Value* category = map.find(*converter->categoryStr);
        if (!category) {
            map.set(*converter->categoryStr, ns::Dictionary());
            category = map.find(*converter->categoryStr);
        }
        category->mutableDictionaryPtr()->set(*converter->keyStr(), *value);
    }
    return map;
}
