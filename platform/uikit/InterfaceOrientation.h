#pragma once

namespace ui {

// How the device is held (the platform's values).
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

// Which way the interface is drawn. A device turned left shows the interface turned right, so
// the landscape values are swapped against the device's (as on the platform).
enum class InterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 4,
    LandscapeRight = 3,
};

// Sets of interface orientations (bit values of the platform).
enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1 << 1,
    InterfaceOrientationMaskLandscapeLeft = 1 << 4,
    InterfaceOrientationMaskLandscapeRight = 1 << 3,
    InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    InterfaceOrientationMaskLandscape = (1 << 4) | (1 << 3),
    InterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    InterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

inline bool InterfaceOrientationIsLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}
inline bool InterfaceOrientationIsPortrait(InterfaceOrientation o) {
    return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
}
inline bool DeviceOrientationIsLandscape(DeviceOrientation o) {
    return o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight;
}
inline bool DeviceOrientationIsPortrait(DeviceOrientation o) {
    return o == DeviceOrientation::Portrait || o == DeviceOrientation::PortraitUpsideDown;
}
inline bool DeviceOrientationIsValidInterfaceOrientation(DeviceOrientation o) {
    return o >= DeviceOrientation::Portrait && o <= DeviceOrientation::LandscapeRight;
}
// The interface orientation that matches a device orientation (Unknown for face up or down).
inline InterfaceOrientation InterfaceOrientationForDeviceOrientation(DeviceOrientation o) {
    return DeviceOrientationIsValidInterfaceOrientation(o) ? static_cast<InterfaceOrientation>(o)
                                                           : InterfaceOrientation::Unknown;
}
inline unsigned InterfaceOrientationMaskFor(InterfaceOrientation o) {
    return o == InterfaceOrientation::Unknown ? 0u : 1u << static_cast<unsigned>(o);
}

}  // namespace ui
