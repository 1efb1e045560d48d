#pragma once

#include "foundation/Object.h"
#include "graphics/Geometry.h"

namespace ui {

// The device's screen: its bounds in points and its scale (pixels per point). Settable, so that
// tests and the simulator can pose as a phone or a tablet.
class Screen : public ns::Object {
  public:
    Screen(cg::Rect bounds, double scale) : bounds_(bounds), scale_(scale) {}

    // A phone screen of 320 x 568 points at scale 2 until set otherwise.
    static ns::Ref<Screen> mainScreen();
    // Replaces the main screen's size and scale.
    static void setMainScreen(cg::Size size, double scale);
    static void resetForTesting();

    cg::Rect bounds() const { return bounds_; }
    cg::Rect applicationFrame() const { return bounds_; }
    double scale() const { return scale_; }
    double nativeScale() const { return scale_; }
    // The bounds held upright (portrait), whichever way the interface is turned.
    cg::Rect fixedCoordinateSpaceBounds() const {
        double w = bounds_.size.width, h = bounds_.size.height;
        return {0, 0, w < h ? w : h, w < h ? h : w};
    }
    // The bounds in pixels.
    cg::Rect nativeBounds() const { return {0, 0, bounds_.size.width * scale_, bounds_.size.height * scale_}; }
    void setBounds(cg::Rect bounds) { bounds_ = bounds; }
    void setScale(double scale) { scale_ = scale; }

  private:
    cg::Rect bounds_;
    double scale_;
};

}  // namespace ui
