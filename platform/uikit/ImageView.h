#pragma once

#include <vector>

#include "foundation/RunLoop.h"
#include "uikit/Image.h"
#include "uikit/View.h"

namespace ui {

// Shows an image fitted by the content mode, or a sequence of images in turn on the runtime's
// clock. Takes no touches unless told to.
class ImageView : public View {
  public:
    ~ImageView() override;
    static ns::Ref<ImageView> create(const cg::Rect& frame = cg::RectZero);
    // Sized to the image.
    static ns::Ref<ImageView> createWithImage(ns::Ref<Image> image);
    void initWithFrame(const cg::Rect& frame) override;

    const ns::Ref<Image>& image() const { return image_; }
    virtual void setImage(ns::Ref<Image> image);
    const ns::Ref<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ns::Ref<Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    void setContentMode(ViewContentMode mode) override;

    const std::vector<ns::Ref<Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<ns::Ref<Image>> images);
    // The time of one pass through the images; 0: 1/30 s per image.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double d) { animationDuration_ = d; }
    // 0: for ever.
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int n) { animationRepeatCount_ = n; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The image on screen now (a frame of the animation while it runs).
    ns::Ref<Image> displayedImage() const;

    // The image's size (zero without one).
    cg::Size sizeThatFits(cg::Size size) override;
    std::string describe() const override;

  private:
    void updateContents();
    void showFrame(std::size_t frame);
    void scheduleNext();

    ns::Ref<Image> image_;
    ns::Ref<Image> highlightedImage_;
    bool highlighted_ = false;
    std::vector<ns::Ref<Image>> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    bool animating_ = false;
    std::size_t frame_ = 0;
    int passes_ = 0;
    ns::RunLoop::TimerId timer_ = 0;
};

}  // namespace ui
