/*
 * Keeps one process-wide device, created on first use with a fresh vendor UUID, which tests can
 * swap for a default one that keeps the same vendor id. Setting the idiom rewrites the model and
 * machine names with it; turning the device notifies observers and then the application.
 */
#include "uikit/Device.h"

#include "foundation/Crypto.h"
#include "foundation/NotificationCenter.h"
#include "uikit/Application.h"

namespace ui {

namespace {
ns::Ref<Device>& deviceRef() {
    static ns::Ref<Device> device = [] {
        auto d = ns::make<Device>();
        d->setIdentifierForVendor(ns::uuidString());
        return d;
    }();
    return device;
}
}  // namespace

ns::Ref<Device> Device::currentDevice() { return deviceRef(); }

void Device::resetForTesting() {
    std::string vendor = deviceRef()->identifierForVendor();
    // Replaces the shared reference, so references callers took earlier still point at the old
    // device.
    deviceRef() = ns::make<Device>();
    deviceRef()->setIdentifierForVendor(vendor);
}

void Device::setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
    idiom_ = idiom;
    model_ = idiom == UserInterfaceIdiom::Pad ? "iPad" : "iPhone";
    machine_ = idiom == UserInterfaceIdiom::Pad ? "iPad5,3" : "iPhone7,2";
}

void Device::setOrientation(DeviceOrientation orientation) {
    if (orientation == orientation_) return;
    orientation_ = orientation;
    // The reference keeps the device alive while observers and the application run.
    auto keep = ns::self(this);
    ns::NotificationCenter::defaultCenter().post("UIDeviceOrientationDidChangeNotification", ns::Value(keep));
    Application::sharedApplication()->deviceOrientationDidChange(orientation);
}

}  // namespace ui
