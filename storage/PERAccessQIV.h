#pragma once

#include <cstdint>

#include "storage/PERAccessBase.h"

// Quality levels of the stored image and video settings; PERQualityNotSet means no value is stored.
enum PERQualityType : std::int8_t {
    PERQualityOff = 0,
    PERQualityLow = 1,
    PERQualityMedium = 2,
    PERQualityHigh = 3,
    PERQualityNotSet = 4,
};

// The name of the notification posted (no sender, no user information) when an image-quality
// setting changes.
inline constexpr const char* kQualitySettingsChangedNotification = "QualitySettingsChanged";

// The image and video quality settings for Wi-Fi and cellular, with their defaults.
class PERAccessQIV : public PERAccessBase {
  public:
    static constexpr int kImageQualityCellKey = 0;
    static constexpr int kImageQualityWifiKey = 1;
    static constexpr int kVideoQualityCellKey = 2;
    static constexpr int kVideoQualityWifiKey = 3;

    // The stored setting, or its default when none is stored: image cellular Medium, image Wi-Fi
    // High, video cellular Off, video Wi-Fi High.
    static PERQualityType getImageQualityCellular();
    static PERQualityType getImageQualityWifi();
    static PERQualityType getVideoQualityCellular();
    static PERQualityType getVideoQualityWifi();

    // Store the setting. The image setters post "QualitySettingsChanged" once the new value, when it
    // differs from what the getter answered, has been written.
    static bool setImageQualityCellular(PERQualityType quality, ns::Ref<PERVexloError>* error);
    static bool setImageQualityWifi(PERQualityType quality, ns::Ref<PERVexloError>* error);
    static bool setVideoQualityCellular(PERQualityType quality, ns::Ref<PERVexloError>* error);
    static bool setVideoQualityWifi(PERQualityType quality, ns::Ref<PERVexloError>* error);

    // A number from 0 to 4 answers its value; anything else (nil, a string, another number) 4.
    static PERQualityType convertToQualityType(const ns::Value& stored);
};
