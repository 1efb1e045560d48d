/*
 * Declares a layer that holds an optional path and its fill and stroke settings, draws them, and
 * lets its stroke range, line width and colours be read and written by key for animation. The fill
 * is black by default and there is no stroke, so a new layer given a path draws a filled shape
 * with no outline. The path, cap, join, dash and fill-rule setters store their value directly. The
 * colour, width and stroke-range setters, defined in ShapeLayer.cpp, go through the layer's change
 * mechanism.
 */
#pragma once

#include <optional>
#include <vector>

#include "graphics/Context.h"
#include "graphics/Path.h"
#include "uikit/Layer.h"

namespace ui {

// A layer that fills and strokes a path; the stroke covers the part of the path between
// strokeStart and strokeEnd (fractions of its length).
class ShapeLayer : public Layer {
  public:
    enum class FillRule { NonZero, EvenOdd };
    ShapeLayer() = default;
    static ns::Ref<ShapeLayer> layer();

    const std::optional<cg::Path>& path() const { return path_; }
    // Stored directly, without the change() call the colour setters make.
    void setPath(std::optional<cg::Path> path) { path_ = std::move(path); }
    // Black by default; nullopt fills nothing.
    const std::optional<Color>& fillColor() const { return fill_; }
    void setFillColor(std::optional<Color> c);
    // None by default.
    const std::optional<Color>& strokeColor() const { return stroke_; }
    void setStrokeColor(std::optional<Color> c);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w);
    double strokeStart() const { return strokeStart_; }
    void setStrokeStart(double s);
    double strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(double e);
    cg::LineCap lineCap() const { return lineCap_; }
    void setLineCap(cg::LineCap c) { lineCap_ = c; }
    cg::LineJoin lineJoin() const { return lineJoin_; }
    void setLineJoin(cg::LineJoin j) { lineJoin_ = j; }
    const std::vector<double>& lineDashPattern() const { return dash_; }
    void setLineDashPattern(std::vector<double> d) { dash_ = std::move(d); }
    FillRule fillRule() const { return fillRule_; }
    void setFillRule(FillRule r) { fillRule_ = r; }

  protected:
    // Protected so that only makeCopy and subclasses copy a layer.
    ShapeLayer(const ShapeLayer&) = default;
    ns::Ref<Layer> makeCopy() const override;
    void renderContents(cg::Context& ctx) const override;
    bool getValue(const std::string& key, AnimationValue& out) const override;
    bool setValue(const std::string& key, const AnimationValue& value) override;

  private:
    std::optional<cg::Path> path_;
    std::optional<Color> fill_ = Color::blackColor();
    std::optional<Color> stroke_;
    double lineWidth_ = 1;
    // 0 to 1 covers the whole path; values outside that range are clamped when drawing.
    double strokeStart_ = 0;
    double strokeEnd_ = 1;
    cg::LineCap lineCap_ = cg::LineCap::Butt;
    cg::LineJoin lineJoin_ = cg::LineJoin::Miter;
    // Empty means a solid line.
    std::vector<double> dash_;
    FillRule fillRule_ = FillRule::NonZero;
};

}  // namespace ui
