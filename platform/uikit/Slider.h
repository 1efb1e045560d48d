#pragma once

#include <map>

#include "uikit/Control.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"

namespace ui {

// A value between a minimum and a maximum chosen by dragging a thumb along a track. Its parts
// are subviews: the minimum track, the maximum track and the thumb, in that order.
class Slider : public Control {
  public:
    static ns::Ref<Slider> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    double value() const { return value_; }
    // Clamped to the range; no event is sent.
    void setValue(double value, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    // Continuous sliders send value-changed while dragging, others when the touch ends.
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }

    void setThumbImage(ns::Ref<Image> image, unsigned state);
    ns::Ref<Image> thumbImageForState(unsigned state) const;
    void setMinimumTrackImage(ns::Ref<Image> image, unsigned state);
    ns::Ref<Image> minimumTrackImageForState(unsigned state) const;
    void setMaximumTrackImage(ns::Ref<Image> image, unsigned state);
    ns::Ref<Image> maximumTrackImageForState(unsigned state) const;
    ns::Ref<Image> currentThumbImage() const { return thumbImageForState(state()); }
    std::optional<Color> minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(std::optional<Color> c);
    std::optional<Color> maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(std::optional<Color> c);
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> c);

    // The track: the bounds' width, as high as the track image (2 points without one), centred.
    virtual cg::Rect trackRectForBounds(const cg::Rect& bounds);
    // The thumb (28 x 28 points without an image) over the value's place on the track.
    virtual cg::Rect thumbRectForBounds(const cg::Rect& bounds, const cg::Rect& trackRect, double value);
    // The value under a point of the control.
    double valueForPoint(cg::Point point);

    bool beginTracking(cg::Point point, Event* event) override;
    bool continueTracking(cg::Point point, Event* event) override;
    void endTracking(cg::Point point, Event* event) override;
    cg::Size sizeThatFits(cg::Size size) override;
    void layoutSubviews() override;
    void stateDidChange() override;

  private:
    void refresh();
    static ns::Ref<Image> pick(const std::map<unsigned, ns::Ref<Image>>& m, unsigned state);

    double value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    bool changedWhileTracking_ = false;
    std::map<unsigned, ns::Ref<Image>> thumbs_, minTracks_, maxTracks_;
    std::optional<Color> minTint_, maxTint_, thumbTint_;
    ns::Ref<ImageView> minTrackView_, maxTrackView_, thumbView_;
};

}  // namespace ui
