/*
 * Draws an optional path filled and stroked with the layer's own settings, and exposes the
 * animatable properties by key. The colour, width and stroke-range setters go through
 * Layer::change with their key name. getValue and setValue read and write those same five keys as
 * AnimationValue alternatives and pass any other key or value type on to Layer.
 */
#include "uikit/ShapeLayer.h"

#include <algorithm>

namespace ui {

ns::Ref<ShapeLayer> ShapeLayer::layer() { return ns::make<ShapeLayer>(); }

// Uses the protected copy constructor, so the copy gets every field, path included.
ns::Ref<Layer> ShapeLayer::makeCopy() const { return ns::Ref<Layer>(new ShapeLayer(*this)); }

void ShapeLayer::setFillColor(std::optional<Color> c) {
    change("fillColor", [&] { fill_ = c; });
}
void ShapeLayer::setStrokeColor(std::optional<Color> c) {
    change("strokeColor", [&] { stroke_ = c; });
}
void ShapeLayer::setLineWidth(double w) {
    change("lineWidth", [&] { lineWidth_ = w; });
}
void ShapeLayer::setStrokeStart(double s) {
    change("strokeStart", [&] { strokeStart_ = s; });
}
void ShapeLayer::setStrokeEnd(double e) {
    change("strokeEnd", [&] { strokeEnd_ = e; });
}

void ShapeLayer::renderContents(cg::Context& ctx) const {
    Layer::renderContents(ctx);
    // With no path, or an empty one, only the base layer's contents are drawn.
    if (!path_ || path_->isEmpty()) return;
    // Saving the state keeps the colour, width, cap, join and dash settings from leaking past this
    // layer's drawing.
    ctx.saveGState();
    // A fill colour with zero alpha skips the fill entirely.
    if (fill_ && fill_->alpha() > 0) {
        ctx.beginPath();
        ctx.addPath(*path_);
        ctx.setFillColor(fill_->CGColor());
        if (fillRule_ == FillRule::EvenOdd)
            ctx.eoFillPath();
        else
            ctx.fillPath();
    }
    // The ends are clamped to 0–1. Start -0.2 with end 0.5 strokes the first half; start 0.7 with
    // end 0.3 strokes nothing.
    double from = std::clamp(strokeStart_, 0.0, 1.0), to = std::clamp(strokeEnd_, 0.0, 1.0);
    if (stroke_ && stroke_->alpha() > 0 && lineWidth_ > 0 && to > from) {
        ctx.beginPath();
        // Only a partial range needs trimming; the full range uses the path as it is.
        ctx.addPath(from == 0 && to == 1 ? *path_ : path_->trimmed(from, to));
        ctx.setStrokeColor(stroke_->CGColor());
        ctx.setLineWidth(lineWidth_);
        ctx.setLineCap(lineCap_);
        ctx.setLineJoin(lineJoin_);
        // An empty pattern keeps the stroke solid; any pattern starts at phase 0.
        if (!dash_.empty()) ctx.setLineDash(0, dash_);
        ctx.strokePath();
    }
    ctx.restoreGState();
}

bool ShapeLayer::getValue(const std::string& key, AnimationValue& out) const {
    // A colour that is not set reads as clear, so an animation still gets a start value.
    if (key == "strokeEnd")
        out = strokeEnd_;
    else if (key == "strokeStart")
        out = strokeStart_;
    else if (key == "lineWidth")
        out = lineWidth_;
    else if (key == "fillColor")
        out = fill_.value_or(Color::clearColor());
    else if (key == "strokeColor")
        out = stroke_.value_or(Color::clearColor());
    else
        return Layer::getValue(key, out);
    return true;
}

bool ShapeLayer::setValue(const std::string& key, const AnimationValue& v) {
    // Doubles are matched only against the numeric keys and colours only against the colour keys.
    // For example, a double for "fillColor" is passed on to Layer.
    if (auto* d = std::get_if<double>(&v)) {
        if (key == "strokeEnd")
            strokeEnd_ = *d;
        else if (key == "strokeStart")
            strokeStart_ = *d;
        else if (key == "lineWidth")
            lineWidth_ = *d;
        else
            return Layer::setValue(key, v);
        return true;
    }
    if (auto* c = std::get_if<Color>(&v)) {
        if (key == "fillColor")
            fill_ = *c;
        else if (key == "strokeColor")
            stroke_ = *c;
        else
            return Layer::setValue(key, v);
        return true;
    }
    return Layer::setValue(key, v);
}

}  // namespace ui
