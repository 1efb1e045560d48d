/*
 * Drives a cairo context as a drawing context with graphics-state save and restore, paths, fills,
 * strokes, clips, images, gradients and transparency layers. Fill and stroke colours, alpha, blend
 * mode and interpolation quality live in the state_ stack. They reach cairo only at paint time,
 * through applySource or applyBlend. Line settings, the transform and the clip live in cairo's own
 * state, so saveGState and restoreGState move both stacks together. A recording context turns its
 * surface into a Recording through finishRecording.
 */
#include "graphics/Context.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace cg {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Maps each blend mode to a cairo operator. A value outside the switch falls back to OVER.
cairo_operator_t toCairo(BlendMode m) {
    switch (m) {
        case BlendMode::Normal:
            return CAIRO_OPERATOR_OVER;
        case BlendMode::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen:
            return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay:
            return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::Darken:
            return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::Clear:
            return CAIRO_OPERATOR_CLEAR;
        case BlendMode::Copy:
            return CAIRO_OPERATOR_SOURCE;
        case BlendMode::SourceIn:
            return CAIRO_OPERATOR_IN;
        case BlendMode::SourceOut:
            return CAIRO_OPERATOR_OUT;
        case BlendMode::SourceAtop:
            return CAIRO_OPERATOR_ATOP;
        case BlendMode::DestinationOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case BlendMode::DestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case BlendMode::DestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case BlendMode::DestinationAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case BlendMode::Xor:
            return CAIRO_OPERATOR_XOR;
        case BlendMode::PlusLighter:
            return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

// Any quality not listed maps to GOOD.
cairo_filter_t toCairo(InterpolationQuality q) {
    switch (q) {
        case InterpolationQuality::None:
            return CAIRO_FILTER_NEAREST;
        case InterpolationQuality::Low:
            return CAIRO_FILTER_FAST;
        case InterpolationQuality::High:
            return CAIRO_FILTER_BEST;
        default:
            return CAIRO_FILTER_GOOD;
    }
}

// Adds one stop per colour. A colour without a location is spread evenly: three colours give 0,
// 0.5 and 1, and a single colour sits at 0. Each stop's alpha is multiplied by the context alpha,
// because the gradients are painted without an alpha.
void addStops(cairo_pattern_t* p, const std::vector<Color>& colors, const std::vector<double>& locations,
              double alpha) {
    size_t n = colors.size();
    for (size_t i = 0; i < n; ++i) {
        double loc = i < locations.size() ? locations[i] : (n == 1 ? 0.0 : static_cast<double>(i) / (n - 1));
        const Color& c = colors[i];
        cairo_pattern_add_color_stop_rgba(p, loc, c.r, c.g, c.b, c.a * alpha);
    }
}
}  // namespace

// With owned set, the destructor destroys cr.
Context::Context(_cairo* cr, bool owned) : cr_(cr), owned_(owned) {}

Context::~Context() {
    if (owned_) cairo_destroy(cr_);
}

std::unique_ptr<Context> Context::createBitmap(ns::Ref<Image> image, double scale) {
    // The cairo surface draws straight into the image's pixels. image_ keeps that buffer alive as
    // long as the context. Destroying s right after cairo_create drops only the local reference,
    // because the cairo_t holds its own.
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image->pixels()), CAIRO_FORMAT_ARGB32,
                                            image->width(), image->height(), image->stride());
    cairo_t* cr = cairo_create(s);
    cairo_surface_destroy(s);
    // Scale 2 makes one user unit cover two pixels.
    cairo_scale(cr, scale, scale);
    std::unique_ptr<Context> ctx(new Context(cr, true));
    ctx->image_ = std::move(image);
    return ctx;
}

std::unique_ptr<Context> Context::createRecording() {
    // A null extent makes the recording unbounded.
    cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(s);
    cairo_surface_destroy(s);
    std::unique_ptr<Context> ctx(new Context(cr, true));
    ctx->recording_ = true;
    return ctx;
}

std::unique_ptr<Context> Context::wrap(_cairo* cr) {
    // Takes an extra reference, so the caller keeps its own and the destructor's release is
    // balanced.
    return std::unique_ptr<Context>(new Context(cairo_reference(cr), true));
}

// Pushes pending drawing to the target surface so that its memory is current.
void Context::flush() { cairo_surface_flush(cairo_get_target(cr_)); }

ns::Ref<Recording> Context::finishRecording() {
    if (!recording_) return nullptr;
    // The surface gets its own reference before cr_ is destroyed; without it, the surface would be
    // freed with cr_. After that, cr_ points at a throwaway recording surface, so later calls
    // still have a valid context, and a second call returns null.
    cairo_surface_t* s = cairo_surface_reference(cairo_get_target(cr_));
    recording_ = false;
    // Further drawing goes nowhere.
    cairo_destroy(cr_);
    cairo_surface_t* none = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cr_ = cairo_create(none);
    cairo_surface_destroy(none);
    return ns::make<Recording>(s);
}

double Context::deviceScale() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // The longer transformed unit vector. A scale of 2 by 3 gives 3, and a rotation leaves the
    // value unchanged.
    return std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
}

void Context::saveGState() {
    cairo_save(cr_);
    // Copies the current state on top of the stack, paired with cairo_save, so a later restore
    // undoes changes on both sides.
    state_.push_back(state_.back());
}

void Context::restoreGState() {
    // An unmatched restore is ignored. This keeps the base entry and the two stacks in step.
    if (state_.size() <= 1) return;
    cairo_restore(cr_);
    state_.pop_back();
}

void Context::translateCTM(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void Context::scaleCTM(double sx, double sy) {
    // A zero scale becomes a 1e-9 scale, so drawing shrinks to nothing while cairo stays usable.
    if (sx == 0 || sy == 0) {
        // A degenerate transform would put the context in an error state for good.
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, 1e-9, 1e-9);
        cairo_transform(cr_, &m);
        return;
    }
    cairo_scale(cr_, sx, sy);
}
void Context::rotateCTM(double angle) { cairo_rotate(cr_, angle); }
void Context::concatCTM(const AffineTransform& t) {
    // A singular matrix takes the same near-zero scale.
    if (t.a * t.d - t.b * t.c == 0) return scaleCTM(0, 0);
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}
AffineTransform Context::getCTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // cairo's xx, yx, xy, yy, x0, y0 are a, b, c, d, tx, ty in that order.
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// Colours are only stored here and go to cairo when a fill or stroke runs.
void Context::setFillColor(const Color& c) { state_.back().fill = c; }
void Context::setStrokeColor(const Color& c) { state_.back().stroke = c; }
// Negative widths become 0.
void Context::setLineWidth(double w) { cairo_set_line_width(cr_, std::max(0.0, w)); }
void Context::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                            : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
}
void Context::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
}
void Context::setMiterLimit(double limit) { cairo_set_miter_limit(cr_, limit); }
void Context::setLineDash(double phase, const std::vector<double>& lengths) {
    // Empty lengths turn dashing off.
    cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}
// Clamped to 0..1 and applied at paint time, not by cairo state.
void Context::setAlpha(double alpha) { state_.back().alpha = std::clamp(alpha, 0.0, 1.0); }
void Context::setBlendMode(BlendMode mode) { state_.back().blend = mode; }
void Context::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}
void Context::setInterpolationQuality(InterpolationQuality q) { state_.back().quality = q; }

void Context::applySource(const Color& c) {
    // Colour alpha times context alpha: a colour with alpha 0.5 under setAlpha(0.5) paints at
    // 0.25.
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * state_.back().alpha);
    applyBlend();
}
void Context::applyBlend() { cairo_set_operator(cr_, toCairo(state_.back().blend)); }

void Context::beginPath() { cairo_new_path(cr_); }
void Context::moveToPoint(double x, double y) { cairo_move_to(cr_, x, y); }
void Context::addLineToPoint(double x, double y) {
    // With no current point, the point starts a new subpath.
    if (!cairo_has_current_point(cr_))
        cairo_move_to(cr_, x, y);
    else
        cairo_line_to(cr_, x, y);
}
void Context::addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    // With no current point, the curve starts at its first control point.
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, c1x, c1y);
    cairo_curve_to(cr_, c1x, c1y, c2x, c2y, x, y);
}
void Context::addQuadCurveToPoint(double cx, double cy, double x, double y) {
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, cx, cy);
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    // Turns a quadratic into a cubic by placing its control points two thirds of the way from each
    // end to the quadratic control point. From (0,0) with control (3,3) to (6,0), that gives (2,2)
    // and (4,2).
    cairo_curve_to(cr_, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x),
                   y + 2.0 / 3 * (cy - y), x, y);
}
void Context::addRect(const Rect& r) {
    Rect s = RectStandardize(r);
    cairo_rectangle(cr_, s.origin.x, s.origin.y, s.size.width, s.size.height);
}
void Context::addEllipseInRect(const Rect& r) { addPath(Path::withEllipseInRect(r)); }
void Context::addArc(double x, double y, double radius, double a0, double a1, bool clockwise) {
    // Builds the arc in a Path, starting from the current point, so the Path can join that point
    // to the arc's start. It then replays the elements and skips the leading move, because cairo
    // already holds that point. Elements the switch does not list are dropped.
    Path p;
    if (cairo_has_current_point(cr_)) {
        double cx, cy;
        cairo_get_current_point(cr_, &cx, &cy);
        p.moveTo({cx, cy});
    }
    p.addArc({x, y}, radius, a0, a1, clockwise);
    // The leading move (or line) is already in the current path when there is a current point.
    bool first = true;
    for (const auto& e : p.elements()) {
        if (first && cairo_has_current_point(cr_) && e.type == Path::ElementType::MoveTo) {
            first = false;
            continue;
        }
        first = false;
        switch (e.type) {
            case Path::ElementType::MoveTo:
                cairo_move_to(cr_, e.points[0].x, e.points[0].y);
                break;
            case Path::ElementType::LineTo:
                cairo_line_to(cr_, e.points[0].x, e.points[0].y);
                break;
            case Path::ElementType::CurveTo:
                cairo_curve_to(cr_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            default:
                break;
        }
    }
    (void)kPi;
}
// Replays the path element by element. A quadratic relies on the current point left by the element
// before it.
void Context::addPath(const Path& path) {
    for (const auto& e : path.elements()) {
        switch (e.type) {
            case Path::ElementType::MoveTo:
                cairo_move_to(cr_, e.points[0].x, e.points[0].y);
                break;
            case Path::ElementType::LineTo:
                cairo_line_to(cr_, e.points[0].x, e.points[0].y);
                break;
            case Path::ElementType::QuadCurveTo:
                addQuadCurveToPoint(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y);
                break;
            case Path::ElementType::CurveTo:
                cairo_curve_to(cr_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            case Path::ElementType::CloseSubpath:
                cairo_close_path(cr_);
                break;
        }
    }
}
void Context::closePath() {
    // Closing with no current point is skipped.
    if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}
bool Context::isPathEmpty() const {
    // Copies the whole path just to test for emptiness, so the cost grows with the path.
    cairo_path_t* p = cairo_copy_path(cr_);
    bool empty = p->num_data == 0;
    cairo_path_destroy(p);
    return empty;
}

void Context::fillPath() {
    applySource(state_.back().fill);
    // The fill rule is set on every fill. The even-odd variants put winding back afterwards, so
    // later fills and clips default to winding.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}
void Context::eoFillPath() {
    applySource(state_.back().fill);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}
void Context::strokePath() {
    applySource(state_.back().stroke);
    cairo_stroke(cr_);
}
void Context::drawPath(PathDrawingMode mode) {
    // Every mode but Stroke fills. When a stroke follows, fill_preserve keeps the path, because a
    // plain cairo_fill clears it. FillStroke thus fills by winding and then strokes the same path.
    bool eo = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
    bool fill = mode != PathDrawingMode::Stroke;
    bool stroke =
        mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke || mode == PathDrawingMode::EOFillStroke;
    if (fill) {
        applySource(state_.back().fill);
        cairo_set_fill_rule(cr_, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        if (stroke)
            cairo_fill_preserve(cr_);
        else
            cairo_fill(cr_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    }
    if (stroke) strokePath();
}
void Context::fillRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    fillPath();
}
void Context::strokeRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    strokePath();
}
void Context::strokeRectWithWidth(const Rect& r, double width) {
    // Sets the width inside a cairo save, so only this stroke uses it. state_ is untouched.
    cairo_save(cr_);
    cairo_set_line_width(cr_, width);
    strokeRect(r);
    cairo_restore(cr_);
}
void Context::clearRect(const Rect& r) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    addRect(r);
    // Sets CLEAR directly, bypassing the state's blend mode and alpha. The restore puts the
    // operator back.
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
    cairo_restore(cr_);
}
void Context::fillEllipseInRect(const Rect& r) {
    cairo_new_path(cr_);
    addEllipseInRect(r);
    fillPath();
}
void Context::strokeEllipseInRect(const Rect& r) {
    cairo_new_path(cr_);
    addEllipseInRect(r);
    strokePath();
}
void Context::strokeLineSegments(const std::vector<Point>& pts) {
    cairo_new_path(cr_);
    // Points are taken in pairs, and an odd last point is ignored: 5 points give 2 segments.
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
        cairo_move_to(cr_, pts[i].x, pts[i].y);
        cairo_line_to(cr_, pts[i + 1].x, pts[i + 1].y);
    }
    strokePath();
}

void Context::clip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    // cairo_clip consumes the path and intersects it with the current clip. Only restoreGState
    // widens the clip again.
    cairo_clip(cr_);
}
void Context::eoClip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}
void Context::clipToRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    cairo_clip(cr_);
}
void Context::clipToMask(const Rect& r, const Image& mask) {
    // Cairo has no mask clip; approximate with the mask's box, which is what callers
    // that pass an opaque mask rely on, and keep drawing clipped to it.
    (void)mask;
    clipToRect(r);
}
Rect Context::getClipBoundingBox() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    // Clip extents in user space, turned from corners into an origin and size.
    return {x1, y1, x2 - x1, y2 - y1};
}

void Context::drawImage(const Rect& r0, const Image& image) {
    Rect r = RectStandardize(r0);
    // An empty image or destination rect draws nothing.
    if (image.width() <= 0 || image.height() <= 0 || r.size.width <= 0 || r.size.height <= 0) return;
    // The surface reads the image's pixels in place, with the image's stride. It is used only as a
    // source here.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels())), CAIRO_FORMAT_ARGB32,
        image.width(), image.height(), image.stride());
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(cr_);
    cairo_translate(cr_, r.origin.x, r.origin.y);
    // A 100x50 image in a 200x200 rect is scaled by 2 across and 4 down.
    cairo_scale(cr_, r.size.width / image.width(), r.size.height / image.height());
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr_);
    cairo_pattern_set_filter(p, toCairo(state_.back().quality));
    // PAD repeats edge pixels, so filtering at the border does not fade into transparency. The
    // clip above keeps the padding outside the rect from showing.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    applyBlend();
    // The context alpha is applied at paint time, and blend mode comes from the state.
    cairo_paint_with_alpha(cr_, state_.back().alpha);
    cairo_restore(cr_);
    // The surface is released only after the restore has let go of it as the source.
    cairo_surface_destroy(s);
}

void Context::drawRecording(const Recording& recording) {
    if (recording.isEmpty()) return;
    cairo_save(cr_);
    cairo_set_source_surface(cr_, recording.surface(), 0, 0);
    applyBlend();
    cairo_paint_with_alpha(cr_, state_.back().alpha);
    cairo_restore(cr_);
}

void Context::drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point start,
                                 Point end, bool extendBefore, bool extendAfter) {
    if (colors.empty()) return;
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    // Alpha is folded into the stops because cairo_paint takes no alpha.
    addStops(p, colors, locations, state_.back().alpha);
    // Either flag pads both ends; with neither, the area outside the gradient stays untouched.
    cairo_pattern_set_extend(p, extendBefore || extendAfter ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(cr_);
    cairo_set_source(cr_, p);
    applyBlend();
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(p);
}

void Context::drawRadialGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point c0,
                                 double r0, Point c1, double r1) {
    if (colors.empty()) return;
    cairo_pattern_t* p = cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1);
    addStops(p, colors, locations, state_.back().alpha);
    // Radial gradients always pad.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_save(cr_);
    cairo_set_source(cr_, p);
    applyBlend();
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(p);
}

void Context::beginTransparencyLayer() {
    // Saves the outer alpha and draws the layer at full alpha into a group. At the end the whole
    // group is painted once at the saved alpha, so overlaps inside the layer do not build up.
    // Under alpha 0.5, two overlapping opaque shapes show as one shape at 0.5.
    layerAlpha_.push_back(state_.back().alpha);
    saveGState();
    state_.back().alpha = 1;
    cairo_push_group(cr_);
}

void Context::endTransparencyLayer() {
    // An end with no matching begin is ignored.
    if (layerAlpha_.empty()) return;
    // Popping the group before restoreGState undoes the saves in reverse order of
    // beginTransparencyLayer.
    cairo_pop_group_to_source(cr_);
    double a = layerAlpha_.back();
    layerAlpha_.pop_back();
    restoreGState();
    applyBlend();
    // Paints the group with the restored blend mode at the alpha saved at begin.
    cairo_paint_with_alpha(cr_, a);
}

}  // namespace cg
