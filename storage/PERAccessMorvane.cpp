#include "storage/PERAccessMorvane.h"

#include "foundation/Format.h"

namespace {
ns::Value storedOrEmptyArray(int key) {
    ns::Value value = PERAccessBase::getObjectWithKey(key);
    return value.isNil() ? ns::Value(ns::Array()) : value;
}
}  // namespace

long long PERAccessMorvane::getShowPoints(const std::string& showId) {
    return getShowDataDictionary()[showId].integerValue();
}

bool PERAccessMorvane::setShow(const std::string& showId, long long points, ns::Ref<PERVexloError>* error) {
    ns::Dictionary table = getShowDataDictionary();
    table.set(showId, ns::format("%li", points));
    return setObject(ns::Value(std::move(table)), kShowDataKey, error);
}

ns::Value PERAccessMorvane::getFavoritesTopShowsTiles() { return storedOrEmptyArray(35); }
ns::Value PERAccessMorvane::getFavoritesTopVideosTiles() { return storedOrEmptyArray(36); }
ns::Value PERAccessMorvane::getFavoritesTopGamesTiles() { return storedOrEmptyArray(37); }
ns::Value PERAccessMorvane::getFavoritesMostRecentTiles() { return storedOrEmptyArray(38); }

bool PERAccessMorvane::getVYLNeedsScrollHint() {
    ns::Value flag = getObjectWithKey(39);
    return flag.isNil() ? true : flag.boolValue();
}
