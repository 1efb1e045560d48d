/*
 * Draws and toggles an on/off switch. initWithFrame fixes the size at 51 x 31, and endTracking
 * flips the state and sends value-changed. Every setter asks for a redraw, which drawRect paints
 * from the current state and tints.
 */
#include "uikit/Switch.h"

#include "uikit/Graphics.h"

namespace ui {

ns::Ref<Switch> Switch::create(const cg::Rect& frame) { return make<Switch>(frame); }

void Switch::initWithFrame(const cg::Rect& frame) {
    // The switch keeps its own size wherever it is put.
    Control::initWithFrame({frame.origin.x, frame.origin.y, 51, 31});
}

void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(std::optional<Color> c) {
    onTint_ = c;
    setNeedsDisplay();
}

void Switch::setThumbTintColor(std::optional<Color> c) {
    thumbTint_ = c;
    setNeedsDisplay();
}

void Switch::endTracking(cg::Point point, Event*) {
    // A touch released outside the control leaves the state unchanged and sends nothing.
    if (!pointCountsAsInside(point)) return;
    setOn(!on_, true);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::drawRect(const cg::Rect&) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    cg::Rect b = bounds();
    double r = b.size.height / 2;
    Color track = on_ ? onTint_.value_or(Color{0.3, 0.85, 0.39, 1}) : Color::colorWithWhite(0.9, 1);
    ctx->setFillColor(track.CGColor());
    ctx->beginPath();
    ctx->addPath(cg::Path::withRoundedRect(b, r, r));
    ctx->fillPath();
    // The thumb is a circle inset 2 points on every side. For 51 x 31 bounds at the origin its
    // diameter is 27, placed at x 22 when on and x 2 when off.
    double d = b.size.height - 4;
    double x = on_ ? b.maxX() - 2 - d : b.origin.x + 2;
    ctx->setFillColor(thumbTint_.value_or(Color::whiteColor()).CGColor());
    ctx->fillEllipseInRect({x, b.origin.y + 2, d, d});
}

}  // namespace ui
