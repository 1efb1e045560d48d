/*
 * Draws a layer filled with a linear gradient and exposes its start and end points as keyed
 * values, handing every other key to the base layer. The point setters pass the key name and the
 * assignment to the base layer's change.
 */
#include "uikit/GradientLayer.h"

namespace ui {

ns::Ref<GradientLayer> GradientLayer::layer() { return ns::make<GradientLayer>(); }

ns::Ref<Layer> GradientLayer::makeCopy() const { return ns::Ref<Layer>(new GradientLayer(*this)); }

void GradientLayer::setStartPoint(cg::Point p) {
    change("startPoint", [&] { start_ = p; });
}

void GradientLayer::setEndPoint(cg::Point p) {
    change("endPoint", [&] { end_ = p; });
}

void GradientLayer::renderContents(cg::Context& ctx) const {
    Layer::renderContents(ctx);
    // With no colours only the base contents are drawn; empty or negative bounds draw no gradient
    // either.
    if (colors_.empty()) return;
    cg::Rect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0) return;
    std::vector<cg::Color> stops;
    // Colours are converted in order to the drawing context's colour type.
    for (const auto& c : colors_) stops.push_back(c.CGColor());
    ctx.saveGState();
    ctx.clipToRect(b);
    // Unit points map into the bounds: start (0.5, 0) on bounds at 0,0 sized 200 by 100 gives
    // (100, 0).
    cg::Point s{b.origin.x + start_.x * b.size.width, b.origin.y + start_.y * b.size.height};
    cg::Point e{b.origin.x + end_.x * b.size.width, b.origin.y + end_.y * b.size.height};
    // Absent locations are passed on as an empty list.
    ctx.drawLinearGradient(stops, locations_.value_or(std::vector<double>{}), s, e);
    ctx.restoreGState();
}

bool GradientLayer::getValue(const std::string& key, AnimationValue& out) const {
    if (key == "startPoint")
        out = start_;
    else if (key == "endPoint")
        out = end_;
    else
        return Layer::getValue(key, out);
    return true;
}

bool GradientLayer::setValue(const std::string& key, const AnimationValue& v) {
    // A value of another type for these keys falls through to the base layer.
    if (key == "startPoint" && std::holds_alternative<cg::Point>(v))
        start_ = std::get<cg::Point>(v);
    else if (key == "endPoint" && std::holds_alternative<cg::Point>(v))
        end_ = std::get<cg::Point>(v);
    else
        return Layer::setValue(key, v);
    return true;
}

}  // namespace ui
