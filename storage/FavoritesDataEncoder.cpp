#include "storage/FavoritesDataEncoder.h"

namespace {
const ns::CodingRegistration<FavoritesDataEncoder> registration(FavoritesDataEncoder::kClassName);

std::optional<std::string> optionalString(const ns::Value& value) { return value.optString(); }
}  // namespace

ns::Ref<FavoritesDataEncoder> FavoritesDataEncoder::create() {
    auto record = ns::make<FavoritesDataEncoder>();
    record->adIndexesWatched = ns::Array();
    record->adCuesWatched = ns::Array();
    return record;
}

void FavoritesDataEncoder::encodeWithCoder(ns::KeyedArchiver& coder) const {
    coder.encodeInt(currentProgress, "currentProgress");
    coder.encodeInt(pointCount, "pointCount");
    coder.encodeObject(segNum, "segNum");
    coder.encodeObject(showId, "showId");
    coder.encodeObject(gameId, "gameId");
    coder.encodeObject(adIndexesWatched, "adIndexesWatched");
    coder.encodeObject(lastWatchedTimeStamp, "lastWatchTimeStamp");
    coder.encodeObject(adCuesWatched, "adCuesWatched");
}

ns::Ref<FavoritesDataEncoder> FavoritesDataEncoder::initWithCoder(ns::KeyedUnarchiver& coder) {
    auto record = ns::make<FavoritesDataEncoder>();
    record->currentProgress = coder.decodeIntForKey("currentProgress");
    record->pointCount = coder.decodeIntForKey("pointCount");
    record->segNum = optionalString(coder.decodeObjectForKey("segNum"));
    record->showId = optionalString(coder.decodeObjectForKey("showId"));
    record->gameId = optionalString(coder.decodeObjectForKey("gameId"));
    ns::Value indexes = coder.decodeObjectForKey("adIndexesWatched");
    if (auto* a = indexes.arrayPtr()) record->adIndexesWatched = *a;
    ns::Value stamp = coder.decodeObjectForKey("lastWatchTimeStamp");
    if (auto* d = stamp.datePtr()) record->lastWatchedTimeStamp = *d;
    ns::Value cues = coder.decodeObjectForKey("adCuesWatched");
    if (auto* a = cues.arrayPtr()) record->adCuesWatched = *a;
    return record;
}
