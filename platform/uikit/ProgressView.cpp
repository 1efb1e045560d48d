/*
 * Implements the progress bar. Each setter stores its value and asks for a redraw. drawRect paints
 * the whole bounds as the track, then paints the left part, sized by the progress fraction, over
 * it. Images, where set, take the place of the flat colours.
 */
#include "uikit/ProgressView.h"

#include <algorithm>

#include "uikit/Graphics.h"

namespace ui {

ns::Ref<ProgressView> ProgressView::create(ProgressViewStyle style) {
    auto v = ns::make<ProgressView>();
    v->style_ = style;
    // A bar made from a style starts 2 points high and 0 wide, so its owner must give it a width.
    v->initWithFrame({0, 0, 0, 2});
    return v;
}

ns::Ref<ProgressView> ProgressView::create(const cg::Rect& frame) { return make<ProgressView>(frame); }

void ProgressView::initWithFrame(const cg::Rect& frame) { View::initWithFrame(frame); }

void ProgressView::setProgress(double progress, bool) {
    // Out-of-range values are clamped: 1.4 stores 1 and -0.2 stores 0. The animated flag is
    // ignored.
    progress_ = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}
void ProgressView::setProgressViewStyle(ProgressViewStyle s) {
    style_ = s;
    setNeedsDisplay();
}
void ProgressView::setProgressTintColor(std::optional<Color> c) {
    progressTint_ = c;
    setNeedsDisplay();
}
void ProgressView::setTrackTintColor(std::optional<Color> c) {
    trackTint_ = c;
    setNeedsDisplay();
}
void ProgressView::setProgressImage(ns::Ref<Image> image) {
    progressImage_ = std::move(image);
    setNeedsDisplay();
}
void ProgressView::setTrackImage(ns::Ref<Image> image) {
    trackImage_ = std::move(image);
    setNeedsDisplay();
}

void ProgressView::drawRect(const cg::Rect&) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    cg::Rect b = bounds();
    // The filled part starts at the left edge and spans the progress times the width: 0.25 of 200
    // points is 50.
    cg::Rect done{b.origin.x, b.origin.y, b.size.width * progress_, b.size.height};
    if (trackImage_) {
        trackImage_->draw(*ctx, b);
    } else {
        ctx->setFillColor(
            trackTint_.value_or(Color::colorWithWhite(0.72, style_ == ProgressViewStyle::Bar ? 0 : 1)).CGColor());
        ctx->fillRect(b);
    }
    if (progressImage_) {
        progressImage_->draw(*ctx, done);
    } else {
        // With no progress colour set, the view's tint colour fills the done part.
        ctx->setFillColor(progressTint_.value_or(tintColor()).CGColor());
        ctx->fillRect(done);
    }
}

}  // namespace ui
