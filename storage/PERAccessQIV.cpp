#include "storage/PERAccessQIV.h"

#include <cmath>

#include "foundation/NotificationCenter.h"

namespace {

PERQualityType readSetting(int key, PERQualityType fallback) {
    PERQualityType quality = PERAccessQIV::convertToQualityType(PERAccessBase::getObjectWithKey(key));
    return quality == PERQualityNotSet ? fallback : quality;
}

bool writeImageSetting(int key, PERQualityType current, PERQualityType quality, ns::Ref<PERVexloError>* error) {
    bool changed = quality != current;
    // Announced only once written: observers re-read the setting, and a refused write changed nothing.
    if (!PERAccessBase::setObject(ns::Value(int(quality)), key, error)) return false;
    if (changed) ns::NotificationCenter::defaultCenter().post(kQualitySettingsChangedNotification);
    return true;
}

}  // namespace

PERQualityType PERAccessQIV::convertToQualityType(const ns::Value& stored) {
    if (!stored.isNumber()) return PERQualityNotSet;
    if (stored.isDouble() && std::isnan(stored.doubleValue())) return PERQualityNotSet;
    long long value = stored.integerValue();
    if (value < PERQualityOff || value > PERQualityNotSet) return PERQualityNotSet;
    return static_cast<PERQualityType>(value);
}

PERQualityType PERAccessQIV::getImageQualityCellular() { return readSetting(kImageQualityCellKey, PERQualityMedium); }
PERQualityType PERAccessQIV::getImageQualityWifi() { return readSetting(kImageQualityWifiKey, PERQualityHigh); }
PERQualityType PERAccessQIV::getVideoQualityCellular() { return readSetting(kVideoQualityCellKey, PERQualityOff); }
PERQualityType PERAccessQIV::getVideoQualityWifi() { return readSetting(kVideoQualityWifiKey, PERQualityHigh); }

bool PERAccessQIV::setImageQualityCellular(PERQualityType quality, ns::Ref<PERVexloError>* error) {
    return writeImageSetting(kImageQualityCellKey, getImageQualityCellular(), quality, error);
}

bool PERAccessQIV::setImageQualityWifi(PERQualityType quality, ns::Ref<PERVexloError>* error) {
    return writeImageSetting(kImageQualityWifiKey, getImageQualityWifi(), quality, error);
}

bool PERAccessQIV::setVideoQualityCellular(PERQualityType quality, ns::Ref<PERVexloError>* error) {
    return setObject(ns::Value(int(quality)), kVideoQualityCellKey, error);
}

bool PERAccessQIV::setVideoQualityWifi(PERQualityType quality, ns::Ref<PERVexloError>* error) {
    return setObject(ns::Value(int(quality)), kVideoQualityWifiKey, error);
}
