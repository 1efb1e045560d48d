/*
 * Shows a still image (or the highlighted one) through the layer's contents, and plays a frame
 * sequence with a chain of one-shot main run loop timers. While frames play, the timer chain owns
 * the layer contents and updateContents does nothing; stopping hands the contents back to the
 * still or highlighted image. The view's content mode is mirrored into the layer's contents
 * gravity.
 */
#include "uikit/ImageView.h"

namespace ui {

namespace {
// Modes with no entry here, such as scale-to-fill, stretch the image over the bounds.
ContentsGravity gravityFor(ViewContentMode m) {
    switch (m) {
        case ViewContentMode::ScaleAspectFit:
            return ContentsGravity::ResizeAspect;
        case ViewContentMode::ScaleAspectFill:
            return ContentsGravity::ResizeAspectFill;
        case ViewContentMode::Center:
            return ContentsGravity::Center;
        case ViewContentMode::Top:
            return ContentsGravity::Top;
        case ViewContentMode::Bottom:
            return ContentsGravity::Bottom;
        case ViewContentMode::Left:
            return ContentsGravity::Left;
        case ViewContentMode::Right:
            return ContentsGravity::Right;
        case ViewContentMode::TopLeft:
            return ContentsGravity::TopLeft;
        case ViewContentMode::TopRight:
            return ContentsGravity::TopRight;
        case ViewContentMode::BottomLeft:
            return ContentsGravity::BottomLeft;
        case ViewContentMode::BottomRight:
            return ContentsGravity::BottomRight;
        default:
            return ContentsGravity::Resize;
    }
}
}  // namespace

// A queued frame timer is cancelled so it is not left on the main run loop after the view is gone.
ImageView::~ImageView() {
    if (timer_) ns::RunLoop::main().cancel(timer_);
}

ns::Ref<ImageView> ImageView::create(const cg::Rect& frame) { return make<ImageView>(frame); }

// A null image gives a zero-sized view.
ns::Ref<ImageView> ImageView::createWithImage(ns::Ref<Image> image) {
    cg::Size s = image ? image->size() : cg::SizeZero;
    auto v = make<ImageView>({0, 0, s.width, s.height});
    v->setImage(std::move(image));
    return v;
}

void ImageView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setUserInteractionEnabled(false);
    layer()->setContentsGravity(ContentsGravity::Resize);
}

void ImageView::setImage(ns::Ref<Image> image) {
    image_ = std::move(image);
    updateContents();
}

void ImageView::setHighlightedImage(ns::Ref<Image> image) {
    highlightedImage_ = std::move(image);
    updateContents();
}

void ImageView::setHighlighted(bool on) {
    highlighted_ = on;
    updateContents();
}

void ImageView::setContentMode(ViewContentMode mode) {
    View::setContentMode(mode);
    layer()->setContentsGravity(gravityFor(mode));
}

ns::Ref<Image> ImageView::displayedImage() const { return layer()->contents(); }

// While frames play, setting the image only stores it; it appears when stopAnimating calls this
// again.
void ImageView::updateContents() {
    if (animating_) return;
    ns::Ref<Image> shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    // An animated image plays its frames as the view's animation.
    layer()->setContents(shown);
}

void ImageView::setAnimationImages(std::vector<ns::Ref<Image>> images) {
    animationImages_ = std::move(images);
    if (animationImages_.empty()) stopAnimating();
}

void ImageView::showFrame(std::size_t frame) {
    if (frame < animationImages_.size()) layer()->setContents(animationImages_[frame]);
}

// The per-frame delay is the pass time split over the frames: 4 images over 2 s wait 0.5 s each;
// with duration 0 and 10 images the pass is 10/30 s, so 1/30 s each. It is only reached with at
// least one image, which startAnimating checks. The timer holds the view weakly, so a queued tick
// never keeps it alive.
void ImageView::scheduleNext() {
    std::size_t n = animationImages_.size();
    double perFrame = (animationDuration_ > 0 ? animationDuration_ : n / 30.0) / static_cast<double>(n);
    ns::Weak<ImageView> weak = std::static_pointer_cast<ImageView>(shared_from_this());
    timer_ = ns::RunLoop::main().schedule(perFrame, [weak] {
        auto self = weak.lock();
        if (!self || !self->animating_) return;
        self->timer_ = 0;
        self->frame_ += 1;
        // With 3 frames and repeat count 2, the frames shown are 0, 1, 2, 0, 1, 2; the second wrap
        // stops the animation and restores the still image.
        if (self->frame_ >= self->animationImages_.size()) {
            self->frame_ = 0;
            self->passes_ += 1;
            if (self->animationRepeatCount_ > 0 && self->passes_ >= self->animationRepeatCount_) {
                self->stopAnimating();
                return;
            }
        }
        self->showFrame(self->frame_);
        self->scheduleNext();
    });
}

// A second start while running is ignored, so the frame and pass counters are not reset.
void ImageView::startAnimating() {
    if (animating_ || animationImages_.empty()) return;
    animating_ = true;
    frame_ = 0;
    passes_ = 0;
    showFrame(0);
    scheduleNext();
}

// The timer is cancelled even when not animating, clearing any tick left queued.
void ImageView::stopAnimating() {
    if (timer_) ns::RunLoop::main().cancel(timer_);
    timer_ = 0;
    if (!animating_) return;
    animating_ = false;
    updateContents();
}

// The proposed size is ignored; the answer is the size of the image updateContents would show.
cg::Size ImageView::sizeThatFits(cg::Size) {
    ns::Ref<Image> shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    return shown ? shown->size() : cg::SizeZero;
}

std::string ImageView::describe() const {
    return "<ImageView frame = " + cg::StringFromRect(frame()) + (image_ ? "; image = " + image_->describe() : "") +
           ">";
}

}  // namespace ui
