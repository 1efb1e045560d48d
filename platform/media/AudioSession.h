#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Object.h"

namespace av {

inline constexpr const char* kAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* kAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* kAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* kAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* kAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

inline constexpr const char* kAudioSessionPortBuiltInSpeaker = "Speaker";
inline constexpr const char* kAudioSessionPortHeadphones = "Headphones";
inline constexpr const char* kAudioSessionPortBluetoothA2DP = "BluetoothA2DPOutput";
inline constexpr const char* kAudioSessionPortAirPlay = "AirPlay";
inline constexpr const char* kAudioSessionPortHDMI = "HDMIOutput";

inline constexpr const char* kAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
inline constexpr const char* kAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";
inline constexpr const char* kAudioSessionRouteChangePreviousRouteKey = "AVAudioSessionRouteChangePreviousRouteKey";

// With the platform's numbering.
enum class AudioSessionRouteChangeReason {
    Unknown = 0,
    NewDeviceAvailable = 1,
    OldDeviceUnavailable = 2,
    CategoryChange = 3,
    Override = 4,
    WakeFromSleep = 6,
    NoSuitableRouteForCategory = 7,
    RouteConfigurationChange = 8,
};

struct AudioSessionPortDescription {
    std::string portType;
    std::string portName;
    std::string UID;
};

class AudioSessionRouteDescription : public ns::Object {
  public:
    std::vector<AudioSessionPortDescription> inputs;
    std::vector<AudioSessionPortDescription> outputs;

    bool hasOutputOfType(const std::string& portType) const;
    // The built-in speaker alone (a fresh session's route).
    static ns::Ref<AudioSessionRouteDescription> speaker();
    static ns::Ref<AudioSessionRouteDescription> withOutput(const std::string& portType, const std::string& portName);
    std::string describe() const override;
};

// The process's audio session: category, activation and the current output route. The route is
// the machine's: the simulator or a test changes it, and the change is announced with the
// route-change notification (reason and previous route) on the calling thread.
class AudioSession : public ns::Object {
  public:
    static ns::Ref<AudioSession> sharedInstance();
    static void resetForTesting();

    // Refuses a category it does not know (an error in the platform's OSStatus domain).
    bool setCategory(const std::string& category, ns::Error* error = nullptr);
    std::string category() const;
    bool setActive(bool active, ns::Error* error = nullptr);
    bool isActive() const;
    ns::Ref<AudioSessionRouteDescription> currentRoute() const;
    float outputVolume() const;

    // The simulator's and tests' side: a new route (posts the notification), the hardware volume.
    void changeRouteForTesting(ns::Ref<AudioSessionRouteDescription> route, AudioSessionRouteChangeReason reason);
    void setOutputVolumeForTesting(float volume);

  private:
    mutable std::mutex mutex_;
    std::string category_ = kAudioSessionCategorySoloAmbient;
    bool active_ = false;
    ns::Ref<AudioSessionRouteDescription> route_ = AudioSessionRouteDescription::speaker();
    float outputVolume_ = 0.5f;
};

}  // namespace av
