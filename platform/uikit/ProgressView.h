/*
 * Declares the progress bar view. It holds a fraction, a style, and optional colours or images for
 * the track and the progress, each settable. When sized to fit it asks for a fixed height of two
 * points.
 */
#pragma once

#include "uikit/Image.h"
#include "uikit/View.h"

namespace ui {

enum class ProgressViewStyle { Default = 0, Bar = 1 };

// A bar showing a fraction from 0 to 1.
class ProgressView : public View {
  public:
    static ns::Ref<ProgressView> create(ProgressViewStyle style = ProgressViewStyle::Default);
    static ns::Ref<ProgressView> create(const cg::Rect& frame);
    void initWithFrame(const cg::Rect& frame) override;

    double progress() const { return progress_; }
    // Clamped to 0 to 1.
    void setProgress(double progress, bool animated = false);
    ProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(ProgressViewStyle s);
    std::optional<Color> progressTintColor() const { return progressTint_; }
    void setProgressTintColor(std::optional<Color> c);
    std::optional<Color> trackTintColor() const { return trackTint_; }
    void setTrackTintColor(std::optional<Color> c);
    const ns::Ref<Image>& progressImage() const { return progressImage_; }
    void setProgressImage(ns::Ref<Image> image);
    const ns::Ref<Image>& trackImage() const { return trackImage_; }
    void setTrackImage(ns::Ref<Image> image);

    // Keeps the current width and asks for a height of 2 points, whatever size is offered.
    cg::Size sizeThatFits(cg::Size size) override { return {bounds().size.width, 2}; }
    void drawRect(const cg::Rect& rect) override;

  private:
    // Stays within 0 to 1, since setProgress is the only setter and it clamps.
    double progress_ = 0;
    ProgressViewStyle style_ = ProgressViewStyle::Default;
    // nullopt makes drawing fall back on the defaults: a style-dependent track and the tint colour
    // for progress.
    std::optional<Color> progressTint_, trackTint_;
    // An image, when set, is drawn in place of the matching colour.
    ns::Ref<Image> progressImage_, trackImage_;
};

}  // namespace ui
