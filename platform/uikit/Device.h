#pragma once

#include <string>

#include "foundation/Object.h"
#include "uikit/InterfaceOrientation.h"

namespace ui {

enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

// The device the application runs on: idiom, orientation, names and version. Everything is
// settable, so that tests and the simulator can pose as a phone or a tablet and turn it.
class Device : public ns::Object {
  public:
    static ns::Ref<Device> currentDevice();
    // A phone held upright until set otherwise.
    static void resetForTesting();

    UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    // Also sets the model names ("iPhone" or "iPad").
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom);

    DeviceOrientation orientation() const { return orientation_; }
    // Turns the device: posts "UIDeviceOrientationDidChangeNotification" (when it changes) and lets
    // the application rotate its interface to match, as a person turning the device would.
    void setOrientation(DeviceOrientation orientation);
    bool isGeneratingDeviceOrientationNotifications() const { return orientationObservers_ > 0; }
    void beginGeneratingDeviceOrientationNotifications() { ++orientationObservers_; }
    void endGeneratingDeviceOrientationNotifications() {
        if (orientationObservers_ > 0) --orientationObservers_;
    }

    const std::string& systemName() const { return systemName_; }
    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string v) { systemVersion_ = std::move(v); }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& model() const { return model_; }
    const std::string& localizedModel() const { return model_; }
    void setModel(std::string m) { model_ = std::move(m); }
    // The machine identifier ("iPhone7,2"), as the system's model lookup answers it.
    const std::string& machine() const { return machine_; }
    void setMachine(std::string m) { machine_ = std::move(m); }
    // A UUID that stays the same for this device and vendor (for the process's life here).
    const std::string& identifierForVendor() const { return vendorId_; }
    void setIdentifierForVendor(std::string id) { vendorId_ = std::move(id); }

    bool isBatteryMonitoringEnabled() const { return batteryMonitoring_; }
    void setBatteryMonitoringEnabled(bool on) { batteryMonitoring_ = on; }
    bool isMultitaskingSupported() const { return true; }

  private:
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
    DeviceOrientation orientation_ = DeviceOrientation::Portrait;
    int orientationObservers_ = 0;
    std::string systemName_ = "iPhone OS";
    std::string systemVersion_ = "9.3";
    std::string name_ = "Quorlo Simulator";
    std::string model_ = "iPhone";
    std::string machine_ = "iPhone7,2";
    std::string vendorId_;
    bool batteryMonitoring_ = false;
};

// The platform's idiom test.
inline UserInterfaceIdiom UserInterfaceIdiomCurrent() { return Device::currentDevice()->userInterfaceIdiom(); }

}  // namespace ui
