/*
 * A slider made of three image views: the minimum track, the maximum track and the thumb, laid out
 * from value_ within [min_, max_]. Images are kept per control state and found with fallback
 * through pick. Tint colours apply only where no image is set. refresh reapplies images and tints
 * whenever an image, a tint or the state changes. Tracking turns the touch's x into a value with
 * the same track and thumb geometry that layout uses. It sends value-changed on each move when
 * continuous_ is set, or once when the touch ends otherwise.
 */
#include "uikit/Slider.h"

#include <algorithm>

namespace ui {

namespace {
// Side of the default round thumb, used when no thumb image is set.
constexpr double kThumbSide = 28;
}

ns::Ref<Slider> Slider::create(const cg::Rect& frame) { return make<Slider>(frame); }

void Slider::initWithFrame(const cg::Rect& frame) {
    Control::initWithFrame(frame);
    minTrackView_ = ImageView::create();
    maxTrackView_ = ImageView::create();
    thumbView_ = ImageView::create();
    addSubview(minTrackView_);
    addSubview(maxTrackView_);
    addSubview(thumbView_);
    refresh();
}

void Slider::setValue(double value, bool) {
    // The upper bound max(min_, max_) keeps clamp's low-not-above-high rule. With range 0–10,
    // setting 12 gives 10.
    value_ = std::clamp(value, min_, std::max(min_, max_));
    setNeedsLayout();
}

void Slider::setMinimumValue(double v) {
    min_ = v;
    // Raising the minimum above the maximum pulls the maximum up to it; the value is then clamped
    // again.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

// Tries the exact state, then highlighted if the state has that bit, then normal. The first two
// skip null entries, but a null normal entry is returned as null. For highlighted|selected with
// only highlighted and normal set, the result is the highlighted image.
ns::Ref<Image> Slider::pick(const std::map<unsigned, ns::Ref<Image>>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end() && it->second) return it->second;
    if (state & ControlStateHighlighted) {
        it = m.find(ControlStateHighlighted);
        if (it != m.end() && it->second) return it->second;
    }
    it = m.find(ControlStateNormal);
    return it != m.end() ? it->second : nullptr;
}

void Slider::setThumbImage(ns::Ref<Image> image, unsigned state) {
    thumbs_[state] = std::move(image);
    refresh();
}
ns::Ref<Image> Slider::thumbImageForState(unsigned state) const { return pick(thumbs_, state); }
void Slider::setMinimumTrackImage(ns::Ref<Image> image, unsigned state) {
    minTracks_[state] = std::move(image);
    refresh();
}
ns::Ref<Image> Slider::minimumTrackImageForState(unsigned state) const { return pick(minTracks_, state); }
void Slider::setMaximumTrackImage(ns::Ref<Image> image, unsigned state) {
    maxTracks_[state] = std::move(image);
    refresh();
}
ns::Ref<Image> Slider::maximumTrackImageForState(unsigned state) const { return pick(maxTracks_, state); }

void Slider::setMinimumTrackTintColor(std::optional<Color> c) {
    minTint_ = c;
    refresh();
}
void Slider::setMaximumTrackTintColor(std::optional<Color> c) {
    maxTint_ = c;
    refresh();
}
void Slider::setThumbTintColor(std::optional<Color> c) {
    thumbTint_ = c;
    refresh();
}

void Slider::refresh() {
    // Before initWithFrame creates the subviews there is nothing to update.
    if (!thumbView_) return;
    unsigned s = state();
    auto minImage = minimumTrackImageForState(s), maxImage = maximumTrackImageForState(s);
    minTrackView_->setImage(minImage);
    maxTrackView_->setImage(maxImage);
    minTrackView_->setBackgroundColor(minImage ? std::nullopt : std::optional<Color>(minTint_.value_or(tintColor())));
    // If either track has an image, the maximum track gets no fill colour, so a lone minimum-track
    // image is not paired with a grey bar.
    maxTrackView_->setBackgroundColor(
        minImage || maxImage ? std::nullopt : std::optional<Color>(maxTint_.value_or(Color::colorWithWhite(0.72, 1))));
    auto thumb = thumbImageForState(s);
    thumbView_->setImage(thumb);
    thumbView_->setBackgroundColor(thumb ? std::nullopt
                                         : std::optional<Color>(thumbTint_.value_or(Color::whiteColor())));
    // With no image, the thumb is drawn as a circle: corner radius 14 on a 28-point square.
    thumbView_->layer()->setCornerRadius(thumb ? 0 : kThumbSide / 2);
    setNeedsLayout();
}

void Slider::stateDidChange() {
    Control::stateDidChange();
    refresh();
}

cg::Rect Slider::trackRectForBounds(const cg::Rect& b) {
    auto image = minimumTrackImageForState(state());
    if (!image) image = maximumTrackImageForState(state());
    // The track's height comes from the minimum-track image, else the maximum-track image, else 2
    // points. The track is centred vertically and spans the full width.
    double h = image ? image->size().height : 2;
    return {b.origin.x, b.midY() - h / 2, b.size.width, h};
}

cg::Rect Slider::thumbRectForBounds(const cg::Rect& b, const cg::Rect& track, double value) {
    auto image = currentThumbImage();
    cg::Size s = image ? image->size() : cg::Size{kThumbSide, kThumbSide};
    double span = max_ - min_;
    // f is the value's fraction of the range, and a zero span puts the thumb at the left. The
    // thumb travels the track width minus its own width, so it stays on the track. For example,
    // width 200, thumb 28, range 0–10 and value 5 give x = 86.
    double f = span > 0 ? (std::clamp(value, min_, max_) - min_) / span : 0;
    double x = track.origin.x + f * (track.size.width - s.width);
    return {x, b.midY() - s.height / 2, s.width, s.height};
}

double Slider::valueForPoint(cg::Point p) {
    cg::Rect track = trackRectForBounds(bounds());
    // Only the thumb's size is used here, so any value would do.
    cg::Rect thumb = thumbRectForBounds(bounds(), track, min_);
    double usable = track.size.width - thumb.size.width;
    // A track no wider than the thumb always gives the minimum.
    if (usable <= 0) return min_;
    // The touch is taken as the thumb's centre. With x 100, track at 0, width 200 and thumb 28:
    // (100 − 14) / 172 = 0.5, which is value 5 in 0–10.
    double f = std::clamp((p.x - track.origin.x - thumb.size.width / 2) / usable, 0.0, 1.0);
    return min_ + f * (max_ - min_);
}

bool Slider::beginTracking(cg::Point point, Event*) {
    // Reset so a deferred change from an earlier touch is not sent again.
    changedWhileTracking_ = false;
    // The thumb is grabbed where it is or jumps to the touch.
    double v = valueForPoint(point);
    if (v != value_) {
        setValue(v);
        if (continuous_)
            sendActionsForControlEvents(ControlEventValueChanged);
        else
            changedWhileTracking_ = true;
    }
    return true;
}

bool Slider::continueTracking(cg::Point point, Event*) {
    double v = valueForPoint(point);
    if (v != value_) {
        setValue(v);
        if (continuous_)
            sendActionsForControlEvents(ControlEventValueChanged);
        else
            changedWhileTracking_ = true;
    }
    return true;
}

void Slider::endTracking(cg::Point point, Event* event) {
    // The lift point counts as a last move before the deferred value-changed is sent.
    continueTracking(point, event);
    if (!continuous_ && changedWhileTracking_) sendActionsForControlEvents(ControlEventValueChanged);
    changedWhileTracking_ = false;
}

cg::Size Slider::sizeThatFits(cg::Size size) {
    auto thumb = currentThumbImage();
    double h = thumb ? thumb->size().height : kThumbSide;
    // At least 31 points high; the width stays the current bounds width.
    return {bounds().size.width, std::max(h, 31.0)};
}

void Slider::layoutSubviews() {
    Control::layoutSubviews();
    cg::Rect b = bounds();
    cg::Rect track = trackRectForBounds(b);
    cg::Rect thumb = thumbRectForBounds(b, track, value_);
    // The two tracks meet under the thumb's centre, each clamped to a width of at least zero.
    double split = thumb.midX();
    minTrackView_->setFrame({track.origin.x, track.origin.y, std::max(0.0, split - track.origin.x), track.size.height});
    maxTrackView_->setFrame({split, track.origin.y, std::max(0.0, track.maxX() - split), track.size.height});
    thumbView_->setFrame(thumb);
}

}  // namespace ui
