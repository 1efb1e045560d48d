/*
 * Implements the spinner. The style picks the default size and colour, hidesWhenStopped and
 * animating_ together decide visibility, and drawRect paints twelve spokes into the current
 * graphics context. Appearance setters call setNeedsDisplay, while visibility changes go straight
 * through setHidden.
 */
#include "uikit/ActivityIndicatorView.h"

#include <algorithm>
#include <cmath>

#include "uikit/Graphics.h"

namespace ui {

ns::Ref<ActivityIndicatorView> ActivityIndicatorView::create(ActivityIndicatorViewStyle style) {
    auto v = ns::make<ActivityIndicatorView>();
    v->style_ = style;
    // style_ is set before initWithFrame, and the side is 37 for WhiteLarge, 20 otherwise.
    double side = style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
    v->initWithFrame({0, 0, side, side});
    return v;
}

ns::Ref<ActivityIndicatorView> ActivityIndicatorView::create(const cg::Rect& frame) {
    return make<ActivityIndicatorView>(frame);
}

void ActivityIndicatorView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setUserInteractionEnabled(false);
    // A new view is not animating, so it starts hidden when hidesWhenStopped_ is true.
    setHidden(hidesWhenStopped_);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) {
    style_ = s;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    // While animating, visibility is left alone until stopAnimating applies the flag.
    if (!animating_) setHidden(on);
}

Color ActivityIndicatorView::color() const {
    if (color_) return *color_;
    return style_ == ActivityIndicatorViewStyle::Gray ? Color::grayColor() : Color::whiteColor();
}

void ActivityIndicatorView::setColor(std::optional<Color> c) {
    color_ = c;
    setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

cg::Size ActivityIndicatorView::sizeThatFits(cg::Size) {
    double side = style_ == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
    return {side, side};
}

void ActivityIndicatorView::drawRect(const cg::Rect&) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    cg::Rect b = bounds();
    // The radius is half the shorter side. For 20 x 20, r is 10, line width is max(1, 1.6) = 1.6,
    // and spokes run from 5 to 9 points from the centre.
    double r = std::min(b.size.width, b.size.height) / 2;
    if (r <= 0) return;
    Color c = color();
    ctx->saveGState();
    ctx->setLineWidth(std::max(1.0, r * 0.16));
    ctx->setLineCap(cg::LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        // Spokes sit 30 degrees apart. Alpha ramps from 0.25 of the colour's alpha at i = 0 to the
        // full alpha at i = 11.
        double a = i * 3.14159265358979323846 / 6;
        ctx->setStrokeColor(c.colorWithAlphaComponent(c.alpha() * (0.25 + 0.75 * i / 11.0)).CGColor());
        ctx->strokeLineSegments({{b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5},
                                 {b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9}});
    }
    ctx->restoreGState();
}

}  // namespace ui
