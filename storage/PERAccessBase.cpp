#include "storage/PERAccessBase.h"

#include "storage/PERPersistentStorage.h"

bool PERAccessBase::setObject(const ns::Value& value, int key, ns::Ref<PERVexloError>* error) {
    return PERPersistentStorage::sharedInstance()->setObject(value, key, error);
}

ns::Value PERAccessBase::getObjectWithKey(int key) {
    return PERPersistentStorage::sharedInstance()->getObjectFromKeyName(key);
}

bool PERAccessBase::removeObjectWithKey(int key, ns::Ref<PERVexloError>* error) {
    return PERPersistentStorage::sharedInstance()->removeKeyName(key, error);
}

ns::Dictionary PERAccessBase::getVideoDataDictionary() {
    ns::Value table = getObjectWithKey(kVideoDataKey);
    if (auto* d = table.dictionaryPtr()) return *d;
    return ns::Dictionary();
}

bool PERAccessBase::setVideoDataDictionary(const ns::Dictionary& table, ns::Ref<PERVexloError>* error) {
    return setObject(ns::Value(table), kVideoDataKey, error);
}

ns::Dictionary PERAccessBase::getShowDataDictionary() {
    ns::Value table = getObjectWithKey(kShowDataKey);
    if (auto* d = table.dictionaryPtr()) return *d;
    return ns::Dictionary();
}

ns::Dictionary PERAccessBase::getVideoData(const std::string& videoId) {
    // Looked up in the stored table itself: copying a table of thousands of videos per read adds up.
    ns::Value table = getObjectWithKey(kVideoDataKey);
    if (auto* d = table[videoId].dictionaryPtr()) return *d;
    return ns::Dictionary();
}

bool PERAccessBase::setVideo(const std::string& videoId, const std::optional<ns::Dictionary>& data,
                             ns::Ref<PERVexloError>* error) {
    ns::Value table = getObjectWithKey(kVideoDataKey);
    if (!table.isDictionary()) table = ns::Value(ns::Dictionary());
    ns::Dictionary* videos = table.mutableDictionaryPtr();
    if (data) {
        ns::Dictionary cleaned;
        for (const auto& [key, value] : *data) {
            if (!value.isNull()) cleaned.set(key, value);
        }
        videos->set(videoId, std::move(cleaned));
    } else {
        videos->remove(videoId);
    }
    return setObject(table, kVideoDataKey, error);
}

long long PERAccessBase::getProgressForVideo(const std::string& videoId) {
    return getVideoData(videoId)[getVideoDataKeys().at(0)].integerValue();
}

bool PERAccessBase::setProgressForVideo(const std::string& videoId, long long progress, ns::Ref<PERVexloError>* error) {
    ns::Dictionary data = getVideoData(videoId);
    data.set(getVideoDataKeys().at(0), progress);
    return setVideo(videoId, data, error);
}

bool PERAccessBase::resetProgressForVideo(const std::string& videoId, ns::Ref<PERVexloError>* error) {
    return setProgressForVideo(videoId, 0, error);
}

std::optional<ns::Date> PERAccessBase::getLastWatchedTimeStampForVideo(const std::string& videoId) {
    ns::Value stamp = getVideoData(videoId)[getVideoDataKeys().at(3)];
    if (auto* date = stamp.datePtr()) return *date;
    return std::nullopt;
}

bool PERAccessBase::setLastWatchedTimeStampForVideo(const std::string& videoId,
                                                    const std::optional<ns::Date>& timeStamp,
                                                    ns::Ref<PERVexloError>* error) {
    ns::Dictionary data = getVideoData(videoId);
    if (timeStamp) {
        data.set(getVideoDataKeys().at(3), *timeStamp);
    } else {
        data.remove(getVideoDataKeys().at(3));
    }
    return setVideo(videoId, data, error);
}

bool PERAccessBase::resetLastWatchedTimeStampForVideo(const std::string& videoId, ns::Ref<PERVexloError>* error) {
    return setLastWatchedTimeStampForVideo(videoId, std::nullopt, error);
}

const std::map<int, std::string>& PERAccessBase::getVideoDataKeys() {
    static const std::map<int, std::string> keys = {
        {0, "currentProgress"}, {1, "pointCount"}, {2, "segNum"},           {3, "lastWatchedTimeStamp"},
        {4, "showId"},          {5, "gameId"},     {6, "adIndexesWatched"}, {7, "adCuesWatched"},
    };
    return keys;
}
