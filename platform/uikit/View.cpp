/*
 * Views own a layer that holds all geometry and looks, while the view keeps the tree itself:
 * subviews_ owns the children, superview_ is a weak back link, and every tree change is mirrored
 * into the layer's sublayers so both orders agree. Moves call their hooks in a fixed order:
 * will-hooks, window notifications, the list changes, then did-hooks. As the layer's delegate the
 * view answers layout, drawing, bounds changes (autoresizing) and implicit actions. The static
 * animation methods push an AnimationContext while the caller's block runs; property changes made
 * meanwhile reach actionForLayer, which builds an animation from the innermost context and ties it
 * to that context's group, whose completion is scheduled on the main run loop.
 */
#include "uikit/View.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "uikit/AnimationGroup.h"
#include "uikit/Graphics.h"
#include "uikit/LayoutPass.h"
#include "uikit/Window.h"

namespace ui {

namespace {

// One level of nested view animations.
struct AnimationContext {
    double duration = 0;
    double delay = 0;
    unsigned options = 0;
    // Shared by every animation created at this level; it carries the caller's completion.
    std::shared_ptr<detail::AnimationGroup> group;
    // Set only by animateKeyframes; addKeyframe derives its timing only when this is true.
    bool keyframes = false;
    double keyframeDuration = 0;  // the whole keyframe animation, for addKeyframe
    // Start offset of the whole keyframe animation, added to each keyframe's relative start.
    double keyframeDelay = 0;
};

// Innermost level is back(); when the stack is empty, property changes are not animated.
std::vector<AnimationContext>& contexts() {
    static std::vector<AnimationContext> stack;
    return stack;
}

// Process-wide switch; performWithoutAnimation saves and restores it around its block.
bool& animationsEnabled() {
    static bool enabled = true;
    return enabled;
}

// Only these keys get implicit animations inside an animation block; any other key changes at
// once.
bool isViewAnimatableKey(const std::string& key) {
    return key == "position" || key == "bounds" || key == "transform" || key == "opacity" || key == "backgroundColor" ||
           key == "anchorPoint" || key == "cornerRadius" || key == "borderWidth" || key == "borderColor" ||
           key == "shadowOpacity" || key == "shadowOffset" || key == "shadowRadius" || key == "shadowColor" ||
           key == "zPosition";
}

MediaTimingFunction curveFor(unsigned options) {
    // The curve sits in the four bits from bit 16: ViewAnimationOptionCurveEaseOut (2 << 16) gives
    // case 2 and EaseOut; values 0 and 4 to 15 fall back to ease-in-ease-out.
    switch ((options >> 16) & 0xf) {
        case 1:
            return MediaTimingFunction::functionWithName(MediaTimingFunction::Name::EaseIn);
        case 2:
            return MediaTimingFunction::functionWithName(MediaTimingFunction::Name::EaseOut);
        case 3:
            return MediaTimingFunction::functionWithName(MediaTimingFunction::Name::Linear);
        default:
            return MediaTimingFunction::functionWithName(MediaTimingFunction::Name::EaseInEaseOut);
    }
}

// Schedules the group's completion after `after` seconds (when it does not repeat for ever).
void scheduleGroup(const std::shared_ptr<detail::AnimationGroup>& group, double after) {
    // A group without a completion gets no timer at all.
    if (!group->completion) return;
    // A negative time is clamped to 0, so the timer fires no earlier than the next turn.
    group->timer = ns::RunLoop::main().schedule(std::max(0.0, after), [group] {
        group->timer = 0;
        group->finish(true);
    });
}

// Used when nothing animates: the completion still runs asynchronously with finished = true, after
// `delay` when positive, else on the next turn.
void completeLater(double delay, std::function<void(bool)> completion) {
    if (!completion) return;
    if (delay > 0)
        ns::RunLoop::main().schedule(delay, [completion] { completion(true); });
    else
        ns::RunLoop::main().post([completion] { completion(true); });
}

}  // namespace

View::View() = default;

View::~View() {
    // Children held elsewhere report no superview afterwards.
    for (auto& s : subviews_) s->superview_.reset();
}

ns::Ref<View> View::create(const cg::Rect& frame) { return make<View>(frame); }

ns::Ref<Layer> View::makeBackingLayer() { return Layer::layer(); }

void View::initWithFrame(const cg::Rect& frame) {
    // The layer must exist before any geometry call, since all of it forwards to layer_.
    // shared_from_this() needs the view already owned by a shared pointer, which is why make()
    // runs this after construction.
    layer_ = makeBackingLayer();
    layer_->setDelegate(ns::Weak<LayerDelegate>(std::static_pointer_cast<View>(shared_from_this())));
    layer_->setDrawsContent(true);
    layer_->setFrame(frame);
    // Both marks are set so the first pass lays out and draws the new view.
    layer_->setNeedsLayout();
    layer_->setNeedsDisplay();
}

// ---- Geometry -------------------------------------------------------------------------------

cg::Rect View::frame() const { return layer_->frame(); }
void View::setFrame(const cg::Rect& frame) { layer_->setFrame(frame); }
cg::Rect View::bounds() const { return layer_->bounds(); }
void View::setBounds(const cg::Rect& bounds) { layer_->setBounds(bounds); }
cg::Point View::center() const { return layer_->position(); }
void View::setCenter(const cg::Point& center) { layer_->setPosition(center); }
cg::AffineTransform View::transform() const { return layer_->affineTransform(); }
void View::setTransform(const cg::AffineTransform& t) { layer_->setAffineTransform(t); }

void View::layerBoundsDidChange(Layer& layer, const cg::Rect& oldBounds) {
    cg::Size size = layer_->bounds().size;
    // Changes of origin alone (scrolling the bounds) neither autoresize nor redraw.
    if (oldBounds.size == size) return;
    if (autoresizesSubviews_) {
        // Iterates a copy because resizing a subview can run code that edits subviews_.
        auto subs = subviews_;
        for (auto& s : subs) s->resizeWithOldSuperviewSize(oldBounds.size);
    }
    if (contentMode_ == ViewContentMode::Redraw) setNeedsDisplay();
}

void View::resizeWithOldSuperviewSize(cg::Size oldSize) {
    unsigned m = autoresizingMask_;
    if (m == ViewAutoresizingNone) return;
    auto parent = superview();
    if (!parent) return;
    cg::Size newSize = parent->bounds().size;
    cg::Rect f = frame();
    // The change is shared by the flexible parts in proportion to their sizes (equally when they
    // are all zero).
    auto axis = [](double oldSuper, double newSuper, double& pos, double& len, bool flexMin, bool flexLen,
                   bool flexMax) {
        double delta = newSuper - oldSuper;
        int count = int(flexMin) + int(flexLen) + int(flexMax);
        if (delta == 0 || count == 0) return;
        // Both margins are measured against the old superview size.
        double minMargin = pos, maxMargin = oldSuper - (pos + len);
        double total = (flexMin ? minMargin : 0) + (flexLen ? len : 0) + (flexMax ? maxMargin : 0);
        auto share = [&](bool flex, double part) {
            if (!flex) return 0.0;
            return total != 0 ? delta * part / total : delta / count;
        };
        double dMin = share(flexMin, minMargin);
        double dLen = share(flexLen, len);
        // The max margin's share is never applied directly; it is whatever remains once pos and
        // len have moved.
        pos += dMin;
        len += dLen;
    };
    axis(oldSize.width, newSize.width, f.origin.x, f.size.width, m & ViewAutoresizingFlexibleLeftMargin,
         m & ViewAutoresizingFlexibleWidth, m & ViewAutoresizingFlexibleRightMargin);
    axis(oldSize.height, newSize.height, f.origin.y, f.size.height, m & ViewAutoresizingFlexibleTopMargin,
         m & ViewAutoresizingFlexibleHeight, m & ViewAutoresizingFlexibleBottomMargin);
    setFrame(f);
}

// ---- Tree -----------------------------------------------------------------------------------

ns::Ref<Window> View::window() const {
    const View* v = this;
    // Walks up to the first view that reports isWindow(); a root that is not a window yields
    // nullptr.
    while (true) {
        if (v->isWindow()) return std::static_pointer_cast<Window>(std::const_pointer_cast<View>(ns::self(v)));
        auto parent = v->superview_.lock();
        if (!parent) return nullptr;
        v = parent.get();
    }
}

bool View::isDescendantOfView(const View* view) const {
    if (!view) return false;
    for (auto v = ns::self(this); v; v = v->superview_.lock())
        if (v.get() == view) return true;
    return false;
}

void View::notifyWillMoveToWindow(Window* window) {
    // The controller hears first, then the view, then its subtree top-down; the copy lets hooks
    // edit the list.
    if (auto owner = viewDelegate_.lock()) owner->ownedViewWillMoveToWindow(*this, window);
    willMoveToWindow(window);
    auto subs = subviews_;
    for (auto& s : subs) s->notifyWillMoveToWindow(window);
}

void View::notifyDidMoveToWindow() {
    // Holds this view alive while hooks run, since they may drop the last outside reference.
    auto keep = ns::self(this);
    // Display marked while outside a window is handed to the layout pass once a window is reached.
    if (layer_->needsDisplay() && window()) detail::LayoutPass::scheduleDisplay(layer_.get());
    if (!window()) clearFirstResponder(this);
    didMoveToWindow();
    auto subs = subviews_;
    for (auto& s : subs) s->notifyDidMoveToWindow();
    // The controller hears last, after the whole subtree, the reverse of the will-notification.
    if (auto owner = viewDelegate_.lock()) owner->ownedViewDidMoveToWindow(*this);
}

void View::insertSubviewAt(const ns::Ref<View>& view, std::size_t index) {
    // Refuses null, the view itself, and any ancestor of this view, which would make the tree a
    // cycle.
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    // Keeps the view alive while it is out of its old parent's list.
    auto keep = view;
    auto self = ns::self(this);
    auto oldParent = view->superview();
    // Reordering within the same parent sends no move or window notifications, only didAddSubview.
    if (oldParent.get() == this) {
        // Already ours: only its place changes.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t from = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifted later views left. Example: moving b in [a, b, c, d] to index 3 gives
        // index 2 and [a, c, b, d], so b still lands before d.
        if (index > from) --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        // The layer goes below the layer of the view now after it, or on top when last, keeping
        // sublayer order equal to subview order.
        if (index + 1 < subviews_.size())
            layer_->insertSublayerBelow(view->layer_, subviews_[index + 1]->layer_);
        else
            layer_->addSublayer(view->layer_);
        didAddSubview(view.get());
        return;
    }
    // Windows are compared before the lists change; window notifications are sent only when the
    // window differs.
    auto oldWindow = view->window();
    auto newWindow = window();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow.get());
    if (oldParent) {
        oldParent->willRemoveSubview(view.get());
        auto& list = oldParent->subviews_;
        list.erase(std::remove(list.begin(), list.end(), view), list.end());
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = self;
    if (index + 1 < subviews_.size())
        layer_->insertSublayerBelow(view->layer_, subviews_[index + 1]->layer_);
    else
        layer_->addSublayer(view->layer_);
    if (oldWindow != newWindow) view->notifyDidMoveToWindow();
    view->didMoveToSuperview();
    didAddSubview(view.get());
    // A view without its own tint now inherits the new parent's, so it and its untinted
    // descendants get tintColorDidChange.
    if (!view->tintColor_) view->tintChanged();
    setNeedsLayout();
    view->setNeedsLayout();
}

void View::addSubview(const ns::Ref<View>& view) { insertSubviewAt(view, subviews_.size()); }

void View::insertSubviewAtIndex(const ns::Ref<View>& view, std::size_t index) { insertSubviewAt(view, index); }

void View::insertSubviewAboveSubview(const ns::Ref<View>& view, const ns::Ref<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // An unknown sibling makes the view go on top.
    if (it == subviews_.end()) return addSubview(view);
    insertSubviewAt(view, static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelowSubview(const ns::Ref<View>& view, const ns::Ref<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) return addSubview(view);
    insertSubviewAt(view, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::bringSubviewToFront(const ns::Ref<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    // A view that is not a subview is ignored.
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(view);
    layer_->addSublayer(view->layer_);
}

void View::sendSubviewToBack(const ns::Ref<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), view);
    layer_->insertSublayerAtIndex(view->layer_, 0);
}

void View::exchangeSubviewAtIndex(std::size_t a, std::size_t b) {
    // Out-of-range or equal indices change nothing.
    if (a >= subviews_.size() || b >= subviews_.size() || a == b) return;
    std::swap(subviews_[a], subviews_[b]);
    // Layers follow: each takes the other's place among the sublayers.
    auto la = subviews_[a]->layer_, lb = subviews_[b]->layer_;
    auto& subs = layer_->sublayers();
    // The views are already swapped, so each layer is found at its old place; the swap happens in
    // a copy that then replaces the sublayers.
    auto ia = std::find(subs.begin(), subs.end(), la), ib = std::find(subs.begin(), subs.end(), lb);
    // If either layer is not a sublayer, only the view order changes.
    if (ia == subs.end() || ib == subs.end()) return;
    auto list = subs;
    std::iter_swap(list.begin() + (ia - subs.begin()), list.begin() + (ib - subs.begin()));
    layer_->setSublayers(list);
}

void View::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    // The parent's list may hold the last reference; this one lasts until the method returns.
    auto keep = ns::self(this);
    bool inWindow = static_cast<bool>(window());
    // The parent hears first, then the view, then the subtree about the window, all before any
    // list changes.
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (inWindow) notifyWillMoveToWindow(nullptr);
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    superview_.reset();
    layer_->removeFromSuperlayer();
    // A first responder leaving the tree gives up its status.
    if (auto first = Responder::currentFirstResponder()) {
        auto* v = dynamic_cast<View*>(first.get());
        // The first responder resigns when it is this view or anywhere inside it.
        if (v && v->isDescendantOfView(this)) first->resignFirstResponder();
    }
    if (inWindow) notifyDidMoveToWindow();
    didMoveToSuperview();
    parent->setNeedsLayout();
}

ns::Ref<View> View::viewWithTag(int tag) {
    // Depth-first, self before children; with the default tag 0, viewWithTag(0) returns the first
    // untagged view it reaches.
    if (tag_ == tag) return ns::self(this);
    for (auto& s : subviews_)
        if (auto found = s->viewWithTag(tag)) return found;
    return nullptr;
}

// ---- Looks ----------------------------------------------------------------------------------

bool View::isHidden() const { return layer_->isHidden(); }
void View::setHidden(bool hidden) { layer_->setHidden(hidden); }
double View::alpha() const { return layer_->opacity(); }
void View::setAlpha(double alpha) { layer_->setOpacity(alpha); }
std::optional<Color> View::backgroundColor() const { return layer_->backgroundColor(); }
void View::setBackgroundColor(std::optional<Color> color) { layer_->setBackgroundColor(color); }
bool View::isOpaque() const { return layer_->isOpaque(); }
void View::setOpaque(bool opaque) { layer_->setOpaque(opaque); }
bool View::clipsToBounds() const { return layer_->masksToBounds(); }
void View::setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }

void View::setContentMode(ViewContentMode mode) {
    contentMode_ = mode;
    setNeedsDisplay();
}

Color View::tintColor() const {
    // The first explicit tint found walking up wins, starting with the view's own.
    for (auto v = ns::self(this); v; v = v->superview_.lock())
        if (v->tintColor_) return *v->tintColor_;
    return Color::systemBlueColor();
}

void View::setTintColor(std::optional<Color> color) {
    tintColor_ = color;
    tintChanged();
}

void View::tintChanged() {
    tintColorDidChange();
    // A descendant with its own tint stops the propagation; its subtree keeps that tint.
    for (auto& s : subviews_)
        if (!s->tintColor_) s->tintChanged();
}

// ---- Layout and drawing ---------------------------------------------------------------------

void View::setNeedsLayout() { layer_->setNeedsLayout(); }

void View::layoutIfNeeded() { layer_->layoutIfNeeded(); }

void View::layoutSublayersOfLayer(Layer& layer) {
    // Only the view's own layer triggers layoutSubviews; the owner's hooks wrap it.
    if (&layer != layer_.get()) return;
    auto owner = viewDelegate_.lock();
    if (owner) owner->ownedViewWillLayoutSubviews(*this);
    layoutSubviews();
    if (owner) owner->ownedViewDidLayoutSubviews(*this);
}

cg::Size View::sizeThatFits(cg::Size) { return bounds().size; }

void View::sizeToFit() {
    cg::Size s = sizeThatFits(bounds().size);
    cg::Rect f = frame();
    setFrame({f.origin.x, f.origin.y, s.width, s.height});
}

void View::setNeedsDisplay() { layer_->setNeedsDisplay(); }

// The rect is ignored; the whole view is redrawn.
void View::setNeedsDisplayInRect(const cg::Rect&) { setNeedsDisplay(); }

void View::drawLayerInContext(Layer& layer, cg::Context& ctx) {
    // drawRect always receives the full bounds.
    if (&layer == layer_.get()) drawRect(bounds());
}

// ---- Hit-testing and coordinates ------------------------------------------------------------

ns::Ref<View> View::hitTest(const cg::Point& point, Event* event) {
    // A hidden, non-interactive or nearly transparent view (alpha under 0.01) hides its whole
    // subtree from hits.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
    // Points outside the bounds miss even subviews that extend beyond them.
    if (!pointInside(point, event)) return nullptr;
    auto subs = subviews_;
    // Topmost first: the last subview is tested first, with the point converted into its
    // coordinates; if no child is hit, the view itself is.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        cg::Point local = (*it)->layer_->pointFromSuperlayer(point);
        if (auto hit = (*it)->hitTest(local, event)) return hit;
    }
    return ns::self(this);
}

bool View::pointInside(const cg::Point& point, Event*) { return cg::RectContainsPoint(bounds(), point); }

cg::Point View::convertPointToView(const cg::Point& point, const View* view) const {
    // A null view passes a null layer, meaning the root of the tree.
    return layer_->convertPointToLayer(point, view ? view->layer_.get() : nullptr);
}

cg::Point View::convertPointFromView(const cg::Point& point, const View* view) const {
    return layer_->convertPointFromLayer(point, view ? view->layer_.get() : nullptr);
}

cg::Rect View::convertRectToView(const cg::Rect& rect, const View* view) const {
    return layer_->convertRectToLayer(rect, view ? view->layer_.get() : nullptr);
}

cg::Rect View::convertRectFromView(const cg::Rect& rect, const View* view) const {
    return layer_->convertRectFromLayer(rect, view ? view->layer_.get() : nullptr);
}

bool View::endEditing(bool force) {
    auto first = Responder::currentFirstResponder();
    auto* v = dynamic_cast<View*>(first.get());
    // Returns true when nothing in this tree is first responder, when it resigns, or with force;
    // false only when it refuses without force.
    if (!v || !v->isDescendantOfView(this)) return true;
    if (v->resignFirstResponder()) return true;
    if (force) {
        clearFirstResponder(v);
        return true;
    }
    return false;
}

ns::Ref<Responder> View::nextResponder() const {
    // The controller comes before the superview in the chain.
    if (auto d = viewDelegate_.lock()) return d;
    return superview();
}

// ---- Snapshots ------------------------------------------------------------------------------

bool View::drawViewHierarchyInRect(const cg::Rect& rect, bool afterScreenUpdates) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    // Without a current context nothing is drawn and false is returned.
    if (!ctx) return false;
    if (afterScreenUpdates) detail::LayoutPass::flush();
    cg::Rect b = bounds();
    ctx->saveGState();
    ctx->translateCTM(rect.origin.x, rect.origin.y);
    // Zero sizes skip scaling, avoiding a division by zero. Example: bounds 100 × 50 into rect
    // (10, 10, 200, 100) scales by 2 in both axes, so the view's origin lands at (10, 10).
    if (b.size.width > 0 && b.size.height > 0)
        ctx->scaleCTM(rect.size.width / b.size.width, rect.size.height / b.size.height);
    // The view in its own coordinates: wherever it stands and however its superview turns it.
    ctx->translateCTM(-b.origin.x, -b.origin.y);
    layer_->renderInContext(*ctx);
    ctx->restoreGState();
    return true;
}

// ---- Animations -----------------------------------------------------------------------------

bool View::layerWantsActionForKey(Layer& layer, const std::string& key) {
    auto& stack = contexts();
    // An action is wanted only inside an animation block with animations enabled, a positive
    // duration and an animatable key.
    return !stack.empty() && animationsEnabled() && stack.back().duration > 0 && isViewAnimatableKey(key);
}

ns::Ref<Animation> View::actionForLayer(Layer& layer, const std::string& key, const AnimationValue& oldValue,
                                        const AnimationValue& presentedValue) {
    auto& stack = contexts();
    if (stack.empty()) return nullptr;
    const AnimationContext& c = stack.back();
    bool fromCurrent = c.options & ViewAnimationOptionBeginFromCurrentState;
    // With BeginFromCurrentState an in-flight animation continues from what is on screen;
    // otherwise it starts at the old model value.
    AnimationValue from = fromCurrent ? presentedValue : oldValue;
    AnimationValue now = layer.valueForKeyPath(key);
    // Nothing to animate when the value does not change and nothing is moving it.
    if (now == oldValue && !layer.animationForKey(key)) return nullptr;
    auto a = BasicAnimation::animationWithKeyPath(key);
    a->setFromValue(from);
    a->setDuration(c.duration);
    // The delay becomes an absolute begin time on the clock; the backwards fill holds the
    // from-value during the delay.
    if (c.delay > 0) a->setBeginTime(ns::Clock::now() + c.delay);
    a->setFillMode(FillMode::Backwards);
    a->setTimingFunction(curveFor(c.options));
    if (c.options & ViewAnimationOptionRepeat) a->setRepeatCount(Animation::kInfinity);
    if (c.options & ViewAnimationOptionAutoreverse) a->setAutoreverses(true);
    // All animations created in one block share the group, so one completion serves them all.
    a->group_ = c.group;
    return a;
}

void View::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
    // Zero or negative duration, or animations off: the changes apply at once and the completion
    // still comes asynchronously.
    if (duration <= 0 || !animationsEnabled()) {
        performWithoutAnimation([&] {
            if (animations) animations();
        });
        completeLater(delay, std::move(completion));
        return;
    }
    auto group = std::make_shared<detail::AnimationGroup>();
    group->completion = std::move(completion);
    // Nested animate calls push their own level; actionForLayer reads only the innermost.
    contexts().push_back({duration, delay, options, group});
    if (animations) animations();
    contexts().pop_back();
    if (group->done) return;  // interrupted while being set up
    // A repeating animation never gets a clock-driven completion.
    if (options & ViewAnimationOptionRepeat) return;
    // Example: delay 0.5, duration 1 with Autoreverse gives 0.5 + 2 = 2.5 s.
    double total = delay + duration * ((options & ViewAnimationOptionAutoreverse) ? 2 : 1);
    scheduleGroup(group, total);
}

void View::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion) {
    animate(duration, 0, 0, animations, std::move(completion));
}

void View::animateKeyframes(double duration, double delay, unsigned options, const std::function<void()>& animations,
                            std::function<void(bool)> completion) {
    if (duration <= 0 || !animationsEnabled()) {
        performWithoutAnimation([&] {
            if (animations) animations();
        });
        completeLater(delay, std::move(completion));
        return;
    }
    auto group = std::make_shared<detail::AnimationGroup>();
    group->completion = std::move(completion);
    // The key-frame calculation modes share bits with the curve; key frames run linearly.
    unsigned keyOptions = (options & ~(0xfu << 16)) | ViewAnimationOptionCurveLinear;
    // keyframeDuration and keyframeDelay keep the whole span so addKeyframe can scale relative
    // times.
    AnimationContext c{duration, delay, keyOptions, group, true, duration, delay};
    contexts().push_back(c);
    if (animations) animations();
    contexts().pop_back();
    if (group->done || (options & ViewAnimationOptionRepeat)) return;
    scheduleGroup(group, delay + duration * ((options & ViewAnimationOptionAutoreverse) ? 2 : 1));
}

void View::addKeyframe(double relativeStartTime, double relativeDuration, const std::function<void()>& animations) {
    auto& stack = contexts();
    // Outside animateKeyframes the block just runs, animated by whatever level is current, if any.
    if (stack.empty() || !stack.back().keyframes) {
        if (animations) animations();
        return;
    }
    AnimationContext parent = stack.back();
    AnimationContext c = parent;
    // Example: whole duration 2 s with delay 0.5, keyframe start 0.25 and length 0.5 give delay
    // 1.0 and duration 1.0. The copy keeps keyframes and the whole span, so nested keyframes still
    // scale against the full animation.
    c.delay = parent.keyframeDelay + relativeStartTime * parent.keyframeDuration;
    c.duration = relativeDuration * parent.keyframeDuration;
    // A zero duration would fail the duration > 0 test in layerWantsActionForKey; a tiny one keeps
    // the change animated as a near jump.
    if (c.duration <= 0) c.duration = 1e-6;
    stack.push_back(c);
    if (animations) animations();
    contexts().pop_back();
}

void View::transitionWithView(const ns::Ref<View>& view, double duration, unsigned options,
                              const std::function<void()>& animations, std::function<void(bool)> completion) {
    // The changes apply without animation before the transition is added, in every case.
    performWithoutAnimation([&] {
        if (animations) animations();
    });
    if (!view || duration <= 0) {
        completeLater(0, std::move(completion));
        return;
    }
    auto group = std::make_shared<detail::AnimationGroup>();
    group->completion = std::move(completion);
    auto t = Transition::animation();
    t->setDuration(duration);
    t->group_ = group;
    view->layer()->addAnimation(t, "transition");
    // Skipped when adding the transition already finished the group.
    if (!group->done) scheduleGroup(group, duration);
}

void View::transitionFromView(const ns::Ref<View>& from, const ns::Ref<View>& to, double duration, unsigned options,
                              std::function<void(bool)> completion) {
    if (!from || !to) {
        completeLater(0, std::move(completion));
        return;
    }
    // Read before `from` is removed below.
    auto parent = from->superview();
    if (options & ViewAnimationOptionShowHideTransitionViews) {
        from->setHidden(true);
        to->setHidden(false);
    } else if (parent) {
        // `to` goes above `from` first, so it takes from's place in the subview order.
        parent->insertSubviewAboveSubview(to, from);
        from->removeFromSuperview();
    }
    // The transition runs on the parent, or on `to` when `from` had no superview.
    auto host = parent ? parent : to;
    transitionWithView(host, duration, options, nullptr, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    // Restoring the saved value, not true, keeps an enclosing disable in force after a nested
    // call.
    bool was = animationsEnabled();
    animationsEnabled() = false;
    if (changes) changes();
    animationsEnabled() = was;
}

void View::setAnimationsEnabled(bool enabled) { animationsEnabled() = enabled; }

bool View::areAnimationsEnabled() { return animationsEnabled(); }

std::string View::describe() const {
    std::string s = "<View frame = " + cg::StringFromRect(frame());
    if (tag_) s += "; tag = " + std::to_string(tag_);
    if (isHidden()) s += "; hidden";
    return s + ">";
}

}  // namespace ui
