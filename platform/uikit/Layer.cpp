/*
 * Keeps a tree of layers whose model properties live in p_, with children in sublayers_, an
 * optional mask_ and a raw superlayer_ back-pointer. Setters of animatable properties go through
 * change(). Animations added to a layer sit in animations_, each ended by a main run loop timer,
 * and presentationLayer applies them to a property-only copy at the current time. Rendering with
 * cairo replays delegate drawing recorded in display(), paints background, contents, sublayers by
 * z order and border, and wraps the result in groups for mask, shadow and opacity. Points convert
 * between layers through anchor point, position and transform.
 */
#include "uikit/Layer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/Blur.h"
#include "uikit/AnimationGroup.h"
#include "uikit/Graphics.h"
#include "uikit/Image.h"
#include "uikit/LayoutPass.h"
#include "uikit/Transaction.h"

namespace ui {

namespace {

// These keys get an implicit animation when neither a delegate nor an own action decides; "frame"
// is not among them.
bool isAnimatableKey(const std::string& key) {
    static const char* keys[] = {"bounds",        "position",        "anchorPoint",    "zPosition",    "transform",
                                 "opacity",       "backgroundColor", "borderWidth",    "borderColor",  "cornerRadius",
                                 "shadowOpacity", "shadowColor",     "shadowOffset",   "shadowRadius", "strokeEnd",
                                 "strokeStart",   "lineWidth",       "fillColor",      "strokeColor",  "startPoint",
                                 "endPoint",      "fontSize",        "foregroundColor"};
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

struct Decomposed {
    double tx, ty, sx, sy, angle;
};
// Reads only the 2D part. sx and the angle come from the first row, and sy from the determinant
// over sx, so a mirrored layer gets a negative sy. A scale of 2 by 3 without rotation gives sx 2,
// angle 0 and sy 6 / 2 = 3.
Decomposed decompose(const cg::Transform3D& m) {
    double a = m.m11, b = m.m12, c = m.m21, d = m.m22;
    double sx = std::hypot(a, b);
    double angle = std::atan2(b, a);
    double det = a * d - b * c;
    double sy = sx != 0 ? det / sx : std::hypot(c, d);
    return {m.m41, m.m42, sx, sy, angle};
}
// Builds the scale, then the rotation, and copies the translation. The z scale and z translation
// come from base; any shear or other 3D part of the original is not kept.
cg::Transform3D recompose(const Decomposed& d, const cg::Transform3D& base) {
    cg::Transform3D t = cg::Transform3DMakeScale(d.sx, d.sy, base.m33);
    t = cg::Transform3DConcat(t, cg::Transform3DMakeRotation(d.angle, 0, 0, 1));
    t.m41 = d.tx;
    t.m42 = d.ty;
    t.m43 = base.m43;
    return t;
}

std::optional<double> asNumber(const AnimationValue& v) {
    if (auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

// A key path's first component and the rest ("bounds.size.width" -> "bounds", "size.width").
std::pair<std::string, std::string> splitKey(const std::string& path) {
    auto dot = path.find('.');
    if (dot == std::string::npos) return {path, ""};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

// An empty sub-path returns the whole value; an unknown one, or any sub-path of a colour, returns
// monostate. "scale" is the mean of both axes: sx 2 and sy 4 give 3.
AnimationValue subValue(const AnimationValue& whole, const std::string& sub) {
    if (sub.empty()) return whole;
    if (auto* p = std::get_if<cg::Point>(&whole)) {
        if (sub == "x") return p->x;
        if (sub == "y") return p->y;
    }
    if (auto* s = std::get_if<cg::Size>(&whole)) {
        if (sub == "width") return s->width;
        if (sub == "height") return s->height;
    }
    if (auto* r = std::get_if<cg::Rect>(&whole)) {
        if (sub == "origin") return r->origin;
        if (sub == "size") return r->size;
        if (sub == "origin.x") return r->origin.x;
        if (sub == "origin.y") return r->origin.y;
        if (sub == "size.width") return r->size.width;
        if (sub == "size.height") return r->size.height;
    }
    if (auto* t = std::get_if<cg::Transform3D>(&whole)) {
        Decomposed d = decompose(*t);
        if (sub == "rotation" || sub == "rotation.z") return d.angle;
        if (sub == "scale") return (d.sx + d.sy) / 2;
        if (sub == "scale.x") return d.sx;
        if (sub == "scale.y") return d.sy;
        if (sub == "scale.z") return t->m33;
        if (sub == "translation") return cg::Size{d.tx, d.ty};
        if (sub == "translation.x") return d.tx;
        if (sub == "translation.y") return d.ty;
        if (sub == "translation.z") return t->m43;
    }
    if (auto* c = std::get_if<Color>(&whole)) {
        (void)c;
    }
    return std::monostate{};
}

// Returns false and leaves whole as it was when the sub-path is unknown or the value has the wrong
// type. "scale.z" and "translation.z" can be read through subValue but cannot be set here.
bool setSubValue(AnimationValue& whole, const std::string& sub, const AnimationValue& v) {
    if (sub.empty()) {
        whole = v;
        return true;
    }
    auto n = asNumber(v);
    if (auto* p = std::get_if<cg::Point>(&whole)) {
        if (!n) return false;
        if (sub == "x")
            p->x = *n;
        else if (sub == "y")
            p->y = *n;
        else
            return false;
        return true;
    }
    if (auto* s = std::get_if<cg::Size>(&whole)) {
        if (!n) return false;
        if (sub == "width")
            s->width = *n;
        else if (sub == "height")
            s->height = *n;
        else
            return false;
        return true;
    }
    if (auto* r = std::get_if<cg::Rect>(&whole)) {
        if (sub == "origin" && std::holds_alternative<cg::Point>(v))
            r->origin = std::get<cg::Point>(v);
        else if (sub == "size" && std::holds_alternative<cg::Size>(v))
            r->size = std::get<cg::Size>(v);
        else if (n && sub == "origin.x")
            r->origin.x = *n;
        else if (n && sub == "origin.y")
            r->origin.y = *n;
        else if (n && sub == "size.width")
            r->size.width = *n;
        else if (n && sub == "size.height")
            r->size.height = *n;
        else
            return false;
        return true;
    }
    if (auto* t = std::get_if<cg::Transform3D>(&whole)) {
        Decomposed d = decompose(*t);
        if (sub == "translation" && std::holds_alternative<cg::Size>(v)) {
            d.tx = std::get<cg::Size>(v).width;
            d.ty = std::get<cg::Size>(v).height;
        } else if (!n) {
            return false;
        } else if (sub == "rotation" || sub == "rotation.z") {
            d.angle = *n;
        } else if (sub == "scale") {
            // Setting "scale" makes both axes equal.
            d.sx = d.sy = *n;
        } else if (sub == "scale.x") {
            d.sx = *n;
        } else if (sub == "scale.y") {
            d.sy = *n;
        } else if (sub == "translation.x") {
            d.tx = *n;
        } else if (sub == "translation.y") {
            d.ty = *n;
        } else {
            return false;
        }
        *t = recompose(d, *t);
        return true;
    }
    return false;
}

// No colour reads as clear, which gives animations a value to start from.
AnimationValue colorValue(const std::optional<Color>& c) {
    return c ? AnimationValue(*c) : AnimationValue(Color::clearColor());
}

}  // namespace

Layer::Layer() = default;

// Only the model properties and drawsContent_ are copied, so the copy has no superlayer,
// sublayers, mask or animations.
Layer::Layer(const Layer& other) : ns::Object(), p_(other.p_), drawsContent_(other.drawsContent_) {}

// The back-pointers of the children and the mask are raw, so they are cleared rather than left
// pointing at this freed layer.
Layer::~Layer() {
    for (auto& e : animations_)
        if (e.timer) ns::RunLoop::main().cancel(e.timer);
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
    if (mask_) mask_->superlayer_ = nullptr;
}

ns::Ref<Layer> Layer::layer() { return ns::make<Layer>(); }

ns::Ref<Layer> Layer::makeCopy() const { return ns::Ref<Layer>(new Layer(*this)); }

// ---- Geometry -------------------------------------------------------------------------------

void Layer::setBounds(const cg::Rect& b) {
    cg::Rect old = p_.bounds;
    change("bounds", [&] { p_.bounds = b; });
    // Only a size change asks for layout; moving the origin does not. The delegate hears of any
    // change, with the old bounds.
    if (old.size != b.size) setNeedsLayout();
    if (old != b)
        if (auto d = delegate()) d->layerBoundsDidChange(*this, old);
}

void Layer::setPosition(const cg::Point& p) {
    change("position", [&] { p_.position = p; });
}

void Layer::setAnchorPoint(const cg::Point& p) {
    change("anchorPoint", [&] { p_.anchorPoint = p; });
}

void Layer::setZPosition(double z) {
    change("zPosition", [&] { p_.zPosition = z; });
}

void Layer::setTransform(const cg::Transform3D& t) {
    change("transform", [&] { p_.transform = t; });
}

cg::AffineTransform Layer::affineTransform() const { return cg::Transform3DGetAffineTransform(p_.transform); }

void Layer::setAffineTransform(const cg::AffineTransform& t) { setTransform(cg::Transform3DMakeAffineTransform(t)); }

// Bounds of 100 by 50 with anchor (0.5, 0.5) at position (60, 40) give local {-50, -25, 100, 50}
// and frame {10, 15, 100, 50}.
cg::Rect Layer::frame() const {
    const cg::Size& s = p_.bounds.size;
    cg::Rect local{-p_.anchorPoint.x * s.width, -p_.anchorPoint.y * s.height, s.width, s.height};
    cg::Rect r =
        cg::Transform3DIsIdentity(p_.transform) ? local : cg::RectApplyAffineTransform(local, affineTransform());
    return cg::RectOffset(r, p_.position.x, p_.position.y);
}

void Layer::setFrame(const cg::Rect& f0) {
    // Negative sizes are standardised first. Under a scale of 2, a frame of 200 by 100 gives
    // bounds of 100 by 50.
    cg::Rect f = cg::RectStandardize(f0);
    cg::Size size = f.size;
    if (!cg::Transform3DIsIdentity(p_.transform)) {
        // Under a transform only a plain scale maps the frame's size back to the bounds; any other
        // transform keeps the bounds size and moves the layer only.
        cg::AffineTransform t = affineTransform();
        if (t.b == 0 && t.c == 0 && t.a != 0 && t.d != 0)
            size = {f.size.width / std::fabs(t.a), f.size.height / std::fabs(t.d)};
        else
            size = p_.bounds.size;
    }
    // The position is found from the frame's own size, so the anchor point lands at the same
    // fraction of the frame whatever the transform.
    setPosition({f.origin.x + p_.anchorPoint.x * f.size.width, f.origin.y + p_.anchorPoint.y * f.size.height});
    if (size != p_.bounds.size) setBounds({p_.bounds.origin, size});
}

// ---- Looks ----------------------------------------------------------------------------------

void Layer::setHidden(bool hidden) { p_.hidden = hidden; }

void Layer::setOpacity(double opacity) {
    change("opacity", [&] { p_.opacity = opacity; });
}

void Layer::setBackgroundColor(std::optional<Color> c) {
    change("backgroundColor", [&] { p_.backgroundColor = c; });
}

void Layer::setBorderWidth(double w) {
    change("borderWidth", [&] { p_.borderWidth = w; });
}

void Layer::setBorderColor(std::optional<Color> c) {
    change("borderColor", [&] { p_.borderColor = c; });
}

void Layer::setCornerRadius(double r) {
    change("cornerRadius", [&] { p_.cornerRadius = r; });
}

// Like hidden, the shadow path, contents and contents gravity, masking is set directly and never
// animated.
void Layer::setMasksToBounds(bool on) { p_.masksToBounds = on; }

void Layer::setShadowOpacity(double o) {
    change("shadowOpacity", [&] { p_.shadowOpacity = o; });
}

void Layer::setShadowColor(std::optional<Color> c) {
    change("shadowColor", [&] { p_.shadowColor = c; });
}

void Layer::setShadowOffset(cg::Size s) {
    change("shadowOffset", [&] { p_.shadowOffset = s; });
}

void Layer::setShadowRadius(double r) {
    change("shadowRadius", [&] { p_.shadowRadius = r; });
}

void Layer::setShadowPath(std::optional<cg::Path> path) { p_.shadowPath = std::move(path); }

// The mask leaves any earlier parent. Its superlayer_ points here although it is not in
// sublayers_, which is why detachFromSuperlayer checks mask_ first.
void Layer::setMask(ns::Ref<Layer> mask) {
    if (mask_ == mask) return;
    if (mask_) mask_->superlayer_ = nullptr;
    if (mask) mask->removeFromSuperlayer();
    mask_ = std::move(mask);
    if (mask_) mask_->superlayer_ = this;
}

void Layer::setContents(ns::Ref<Image> image) { p_.contents = std::move(image); }

void Layer::setContents(ns::Ref<cg::Image> bitmap) {
    // The bitmap is wrapped at the current contentsScale; later scale changes do not rewrap it.
    p_.contents = bitmap ? Image::imageWithCGImage(std::move(bitmap), p_.contentsScale) : nullptr;
}

void Layer::setContentsGravity(ContentsGravity g) { p_.contentsGravity = g; }

// Zero or negative scales become 1.
void Layer::setContentsScale(double s) { p_.contentsScale = s > 0 ? s : 1; }

// ---- Tree -----------------------------------------------------------------------------------

void Layer::detachFromSuperlayer() {
    // Does not keep this layer alive: leaving the parent's list may drop its last owner, so
    // callers hold a reference, as removeFromSuperlayer does.
    Layer* parent = superlayer_;
    if (!parent) return;
    if (parent->mask_.get() == this) {
        superlayer_ = nullptr;
        parent->mask_.reset();
        return;
    }
    auto& list = parent->sublayers_;
    auto it = std::find_if(list.begin(), list.end(), [this](const ns::Ref<Layer>& l) { return l.get() == this; });
    // Cleared before the erase, which may destroy this layer.
    superlayer_ = nullptr;
    if (it != list.end()) list.erase(it);
}

// Layers flagged while outside a tree are scheduled again here, because setNeedsLayout and
// setNeedsDisplay skip scheduling when the flag is already set.
void Layer::attach(ns::Ref<Layer>& layer) {
    layer->superlayer_ = this;
    if (layer->needsLayout_) detail::LayoutPass::scheduleLayout(layer.get());
    if (layer->needsDisplay_) detail::LayoutPass::scheduleDisplay(layer.get());
}

void Layer::setSublayers(const std::vector<ns::Ref<Layer>>& layers) {
    auto keep = layers;  // the list may be this layer's own
    // Old children are cut loose first, so detaching one of them in the loop below does nothing,
    // while a layer from another tree is taken out of it. Null entries and this layer itself are
    // skipped.
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
    sublayers_.clear();
    for (auto& l : keep) {
        if (!l || l.get() == this) continue;
        ns::Ref<Layer> ref = l;
        ref->detachFromSuperlayer();
        sublayers_.push_back(ref);
        attach(ref);
    }
}

void Layer::addSublayer(ns::Ref<Layer> layer) { insertSublayerAtIndex(std::move(layer), sublayers_.size()); }

// The layer is detached before the index is used, so moving an existing child shifts the others:
// in [A, B, C], inserting A at 2 gives [B, C, A]. An index past the end appends.
void Layer::insertSublayerAtIndex(ns::Ref<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    ns::Ref<Layer> keep = layer;
    keep->detachFromSuperlayer();
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    attach(keep);
}

void Layer::insertSublayerAbove(ns::Ref<Layer> layer, const ns::Ref<Layer>& sibling) {
    if (!layer) return;
    ns::Ref<Layer> keep = layer;
    keep->detachFromSuperlayer();
    // A sibling that is not a child puts the layer on top.
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    std::size_t index =
        it == sublayers_.end() ? sublayers_.size() : static_cast<std::size_t>(it - sublayers_.begin()) + 1;
    insertSublayerAtIndex(keep, index);
}

void Layer::insertSublayerBelow(ns::Ref<Layer> layer, const ns::Ref<Layer>& sibling) {
    if (!layer) return;
    ns::Ref<Layer> keep = layer;
    keep->detachFromSuperlayer();
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    // A sibling that is not a child puts the layer at the bottom.
    std::size_t index = it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin());
    insertSublayerAtIndex(keep, index);
}

// Nothing happens when old is not a child, the replacement is null, or both are the same layer.
// Otherwise the replacement takes old's index.
void Layer::replaceSublayer(const ns::Ref<Layer>& old, ns::Ref<Layer> replacement) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), old);
    if (it == sublayers_.end() || !replacement) return;
    std::size_t index = static_cast<std::size_t>(it - sublayers_.begin());
    if (old == replacement) return;
    ns::Ref<Layer> keepOld = old;
    keepOld->detachFromSuperlayer();
    insertSublayerAtIndex(std::move(replacement), index);
}

void Layer::removeFromSuperlayer() {
    // Holds this layer while it leaves a parent that may own its last reference.
    auto keep = std::static_pointer_cast<Layer>(shared_from_this());
    detachFromSuperlayer();
}

bool Layer::isDescendantOf(const Layer* ancestor) const {
    // A layer counts as its own descendant.
    for (const Layer* l = this; l; l = l->superlayer_)
        if (l == ancestor) return true;
    return false;
}

Layer* Layer::rootLayer() {
    Layer* l = this;
    while (l->superlayer_) l = l->superlayer_;
    return l;
}

// ---- Coordinates ----------------------------------------------------------------------------

cg::Point Layer::pointToSuperlayer(cg::Point p) const {
    // Subtracts the anchor point within the bounds, applies the transform, then adds the position.
    // With bounds {0, 0, 100, 50}, anchor (0.5, 0.5) and position (60, 40), the point (0, 0)
    // becomes (-50, -25) and then (10, 15).
    const cg::Rect& b = p_.bounds;
    cg::Point a{b.origin.x + p_.anchorPoint.x * b.size.width, b.origin.y + p_.anchorPoint.y * b.size.height};
    cg::Point d{p.x - a.x, p.y - a.y};
    if (!cg::Transform3DIsIdentity(p_.transform)) d = cg::PointApplyAffineTransform(d, affineTransform());
    return {p_.position.x + d.x, p_.position.y + d.y};
}

cg::Point Layer::pointFromSuperlayer(cg::Point p) const {
    const cg::Rect& b = p_.bounds;
    cg::Point a{b.origin.x + p_.anchorPoint.x * b.size.width, b.origin.y + p_.anchorPoint.y * b.size.height};
    // Undoes pointToSuperlayer step by step in reverse, using the inverted transform.
    cg::Point d{p.x - p_.position.x, p.y - p_.position.y};
    if (!cg::Transform3DIsIdentity(p_.transform))
        d = cg::PointApplyAffineTransform(d, cg::AffineTransformInvert(affineTransform()));
    return {a.x + d.x, a.y + d.y};
}

// A null target means the root's space. The loop also stops when it reaches the target, and the
// first layer found with the target below it is the nearest common ancestor.
cg::Point Layer::convertPointToLayer(cg::Point p, const Layer* target) const {
    // Up to the root, then down to the target.
    for (const Layer* l = this; l && l != target; l = l->superlayer_) {
        if (target && target->isDescendantOf(l)) {
            // `l` is a common ancestor: come down from it.
            std::vector<const Layer*> chain;
            for (const Layer* t = target; t != l; t = t->superlayer_) chain.push_back(t);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->pointFromSuperlayer(p);
            return p;
        }
        if (!l->superlayer_) {
            if (!target) return p;
            // Different trees: both in their roots' space.
            std::vector<const Layer*> chain;
            for (const Layer* t = target; t; t = t->superlayer_) chain.push_back(t);
            // Starting one past the first reversed entry skips the target's root, since the point
            // is already taken to be in that root's space.
            for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) p = (*it)->pointFromSuperlayer(p);
            return p;
        }
        p = l->pointToSuperlayer(p);
    }
    return p;
}

cg::Point Layer::convertPointFromLayer(cg::Point p, const Layer* source) const {
    // A null source means the point is in the root's space; it is taken down through each layer
    // from just below the root to this one.
    if (!source) {
        std::vector<const Layer*> chain;
        for (const Layer* t = this; t->superlayer_; t = t->superlayer_) chain.push_back(t);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->pointFromSuperlayer(p);
        return p;
    }
    return source->convertPointToLayer(p, this);
}

// The four corners are converted and then bounded, so a rotated rectangle comes back as the larger
// box around it. A null rectangle is returned unchanged.
cg::Rect Layer::convertRectToLayer(cg::Rect r, const Layer* layer) const {
    if (cg::RectIsNull(r)) return r;
    r = cg::RectStandardize(r);
    cg::Point pts[4] = {r.origin, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
    cg::Rect out = cg::RectNull;
    for (auto& p : pts) {
        cg::Point q = convertPointToLayer(p, layer);
        out = cg::RectUnion(out, {q.x, q.y, 0, 0});
    }
    return out;
}

cg::Rect Layer::convertRectFromLayer(cg::Rect r, const Layer* layer) const {
    if (cg::RectIsNull(r)) return r;
    r = cg::RectStandardize(r);
    cg::Point pts[4] = {r.origin, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
    cg::Rect out = cg::RectNull;
    for (auto& p : pts) {
        cg::Point q = convertPointFromLayer(p, layer);
        out = cg::RectUnion(out, {q.x, q.y, 0, 0});
    }
    return out;
}

bool Layer::containsPoint(cg::Point p) const { return cg::RectContainsPoint(p_.bounds, p); }

// p is in the superlayer's space. A hidden or fully transparent layer hides its whole subtree, and
// masking to bounds cuts off children outside the bounds. Children are tried from the end of the
// list, without the z sort used when rendering.
ns::Ref<Layer> Layer::hitTest(cg::Point p) {
    if (p_.hidden || p_.opacity <= 0) return nullptr;
    cg::Point local = pointFromSuperlayer(p);
    if (p_.masksToBounds && !containsPoint(local)) return nullptr;
    for (auto it = sublayers_.rbegin(); it != sublayers_.rend(); ++it)
        if (auto hit = (*it)->hitTest(local)) return hit;
    if (containsPoint(local)) return std::static_pointer_cast<Layer>(shared_from_this());
    return nullptr;
}

// ---- Layout and display ---------------------------------------------------------------------

void Layer::setNeedsLayout() {
    // Repeated requests before the layout pass schedule only once.
    if (needsLayout_) return;
    needsLayout_ = true;
    detail::LayoutPass::scheduleLayout(this);
}

void Layer::layoutIfNeeded() {
    auto keep = std::static_pointer_cast<Layer>(shared_from_this());
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSublayers();
    }
    // Own layout first, then the children from a copy of the list, since layout may add or remove
    // sublayers.
    auto subs = sublayers_;
    for (auto& s : subs) s->layoutIfNeeded();
}

void Layer::layoutSublayers() {
    if (auto d = delegate()) d->layoutSublayersOfLayer(*this);
}

void Layer::setNeedsDisplay() {
    // Once asked to display, a layer keeps drawing content on later displays.
    drawsContent_ = true;
    if (needsDisplay_) return;
    needsDisplay_ = true;
    detail::LayoutPass::scheduleDisplay(this);
}

void Layer::displayIfNeeded() {
    if (needsDisplay_) {
        needsDisplay_ = false;
        display();
    }
}

// Delegate drawing is recorded rather than drawn, and an empty recording is dropped so
// renderContents has nothing to replay.
void Layer::display() {
    if (!drawsContent_) return;
    auto ctx = cg::Context::createRecording();
    GraphicsPushContext(ctx.get());
    drawInContext(*ctx);
    GraphicsPopContext();
    auto recording = ctx->finishRecording();
    p_.displayed = recording->isEmpty() ? nullptr : recording;
}

void Layer::drawInContext(cg::Context& ctx) {
    if (auto d = delegate()) d->drawLayerInContext(*this, ctx);
}

// ---- Animations -----------------------------------------------------------------------------

bool Layer::wantsAction(const std::string& key) {
    // A delegate decides alone. Otherwise only a layer that has been drawn at least once and sits
    // in a tree animates, and only outside transactions that disable actions. An own action entry
    // of null turns the key off.
    if (auto d = delegate()) return d->layerWantsActionForKey(*this, key);
    if (!rendered_ || !superlayer_ || Transaction::disableActions()) return false;
    auto own = actions_.find(key);
    if (own != actions_.end()) return own->second != nullptr;
    return isAnimatableKey(key);
}

void Layer::runAction(const std::string& key, const AnimationValue& before, const AnimationValue& shown) {
    ns::Ref<Animation> action;
    if (auto d = delegate()) {
        action = d->actionForLayer(*this, key, before, shown);
    } else if (auto own = actions_.find(key); own != actions_.end()) {
        action = own->second;
        // A basic animation without values runs from what was shown to the new value.
        auto basic = std::dynamic_pointer_cast<BasicAnimation>(action);
        if (basic && isNone(basic->fromValue()) && isNone(basic->toValue()) && isNone(basic->byValue())) {
            auto filled = std::static_pointer_cast<BasicAnimation>(basic->copy());
            filled->setFromValue(shown);
            if (filled->keyPath().empty()) filled->setKeyPath(key);
            action = filled;
        }
    } else {
        // Without an own action, an unchanged model value starts nothing. Otherwise the implicit
        // animation starts from the value on screen, so a change during an animation continues
        // from where the layer was drawn, using the transaction's duration and timing.
        if (valueForKeyPath(key) == before) return;
        auto basic = BasicAnimation::animationWithKeyPath(key);
        basic->setFromValue(shown);
        basic->setDuration(Transaction::animationDuration());
        basic->setTimingFunction(Transaction::animationTimingFunction());
        action = basic;
    }
    if (action) addAnimation(action, key);
}

void Layer::addAnimation(const ns::Ref<Animation>& animation, const std::string& key) {
    if (!animation) return;
    // A copy is stored, so later changes to the caller's animation do not reach the running one;
    // group and transaction are carried over onto it. The transaction counts one more pending
    // animation, and a begin time of 0 means now.
    auto copy = animation->copy();
    copy->group_ = animation->group_;
    copy->transaction_ = animation->transaction_;
    if (!copy->transaction_) {
        if (auto t = Transaction::currentGroup()) copy->transaction_ = t;
    }
    if (copy->transaction_) copy->transaction_->pending++;
    double now = ns::Clock::now();
    if (copy->beginTime() == 0) copy->setBeginTime(now);
    // Without a key, each animation gets its own key from the copy's address, so keyless
    // animations never replace each other.
    std::string k = key.empty() ? "animation-" + std::to_string(reinterpret_cast<std::uintptr_t>(copy.get())) : key;

    // A new animation under the same key replaces the old one, which stops unfinished; within
    // one view animation the replacement is silent.
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const Entry& e) { return e.key == k; });
    if (it != animations_.end()) {
        Entry old = *it;
        animations_.erase(it);
        if (old.timer) ns::RunLoop::main().cancel(old.timer);
        if (old.animation->group_ && old.animation->group_ == copy->group_) old.animation->group_.reset();
        old.animation->notifyStop(false);
    }

    Entry e{k, copy, 0};
    double end = copy->beginTime() + copy->activeDuration();
    // An animation with an infinite active duration gets no timer and runs until it is removed.
    if (!std::isinf(end)) {
        ns::Weak<Layer> weak = std::static_pointer_cast<Layer>(shared_from_this());
        Animation* raw = copy.get();
        // The timer holds the layer weakly and names the animation by address. animationEnded
        // looks it up and does nothing if the animation was replaced or removed in the meantime.
        e.timer = ns::RunLoop::main().schedule(std::max(0.0, end - now), [weak, raw] {
            if (auto self = weak.lock()) self->animationEnded(raw);
        });
    }
    animations_.push_back(e);
    if (auto d = copy->delegate()) d->animationDidStart(*copy);
}

void Layer::animationEnded(Animation* animation) {
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const Entry& e) { return e.animation.get() == animation; });
    if (it == animations_.end()) return;
    // Held so that notifyStop can run after the entry is erased. An animation kept on completion
    // stays listed, with no timer.
    ns::Ref<Animation> keep = it->animation;
    it->timer = 0;
    if (keep->isRemovedOnCompletion()) animations_.erase(it);
    keep->notifyStop(true);
}

ns::Ref<Animation> Layer::animationForKey(const std::string& key) const {
    for (const auto& e : animations_)
        if (e.key == key) return e.animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> out;
    for (const auto& e : animations_) out.push_back(e.key);
    return out;
}

// Stopping early reports the animation as unfinished.
void Layer::removeAnimationForKey(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const Entry& e) { return e.key == key; });
    if (it == animations_.end()) return;
    Entry old = *it;
    animations_.erase(it);
    if (old.timer) ns::RunLoop::main().cancel(old.timer);
    old.animation->notifyStop(false);
}

void Layer::removeAllAnimations() {
    auto keepSelf = std::static_pointer_cast<Layer>(shared_from_this());
    // The list is emptied before any stop is reported, so callbacks that add animations see an
    // empty list and are not removed by this call. The layer is held while they run.
    auto removed = std::move(animations_);
    animations_.clear();
    for (auto& e : removed)
        if (e.timer) ns::RunLoop::main().cancel(e.timer);
    for (auto& e : removed) {
        // An animation whose time is already up counts as finished.
        e.animation->notifyStop(false);
    }
}

// Animations apply in list order to a property-only copy. Each reads the value left by the ones
// before it, so two animations on the same key path stack. Animations without a key path, or with
// no value at this time, change nothing.
ns::Ref<Layer> Layer::presentationLayer() const {
    auto copy = makeCopy();
    double now = ns::Clock::now();
    for (const auto& e : animations_) {
        std::string path = e.animation->keyPath();
        if (path.empty()) continue;
        AnimationValue underlying = copy->valueForKeyPath(path);
        if (auto v = e.animation->valueAt(now, underlying)) copy->setValueForKeyPath(path, *v);
    }
    return copy;
}

AnimationValue Layer::presentationValueForKeyPath(const std::string& keyPath) const {
    // Without animations, the model value is the presented one.
    if (animations_.empty()) return valueForKeyPath(keyPath);
    return presentationLayer()->valueForKeyPath(keyPath);
}

// "frame" can be read, derived from bounds, anchor point, position and transform, but setValue
// does not accept it.
bool Layer::getValue(const std::string& key, AnimationValue& out) const {
    if (key == "bounds")
        out = p_.bounds;
    else if (key == "position")
        out = p_.position;
    else if (key == "anchorPoint")
        out = p_.anchorPoint;
    else if (key == "zPosition")
        out = p_.zPosition;
    else if (key == "transform")
        out = p_.transform;
    else if (key == "opacity")
        out = p_.opacity;
    else if (key == "backgroundColor")
        out = colorValue(p_.backgroundColor);
    else if (key == "borderWidth")
        out = p_.borderWidth;
    else if (key == "borderColor")
        out = colorValue(p_.borderColor);
    else if (key == "cornerRadius")
        out = p_.cornerRadius;
    else if (key == "shadowOpacity")
        out = p_.shadowOpacity;
    else if (key == "shadowColor")
        out = colorValue(p_.shadowColor);
    else if (key == "shadowOffset")
        out = p_.shadowOffset;
    else if (key == "shadowRadius")
        out = p_.shadowRadius;
    else if (key == "frame")
        out = frame();
    else
        return false;
    return true;
}

// Writes p_ directly, with no change(), no layout request and no delegate call. A value of the
// wrong type, or a key not listed, returns false and changes nothing; numbers must be doubles.
bool Layer::setValue(const std::string& key, const AnimationValue& v) {
    auto num = asNumber(v);
    if (key == "bounds" && std::holds_alternative<cg::Rect>(v))
        p_.bounds = std::get<cg::Rect>(v);
    else if (key == "position" && std::holds_alternative<cg::Point>(v))
        p_.position = std::get<cg::Point>(v);
    else if (key == "anchorPoint" && std::holds_alternative<cg::Point>(v))
        p_.anchorPoint = std::get<cg::Point>(v);
    else if (key == "zPosition" && num)
        p_.zPosition = *num;
    else if (key == "transform" && std::holds_alternative<cg::Transform3D>(v))
        p_.transform = std::get<cg::Transform3D>(v);
    else if (key == "opacity" && num)
        p_.opacity = *num;
    else if (key == "backgroundColor" && std::holds_alternative<Color>(v))
        p_.backgroundColor = std::get<Color>(v);
    else if (key == "borderWidth" && num)
        p_.borderWidth = *num;
    else if (key == "borderColor" && std::holds_alternative<Color>(v))
        p_.borderColor = std::get<Color>(v);
    else if (key == "cornerRadius" && num)
        p_.cornerRadius = *num;
    else if (key == "shadowOpacity" && num)
        p_.shadowOpacity = *num;
    else if (key == "shadowColor" && std::holds_alternative<Color>(v))
        p_.shadowColor = std::get<Color>(v);
    else if (key == "shadowOffset" && std::holds_alternative<cg::Size>(v))
        p_.shadowOffset = std::get<cg::Size>(v);
    else if (key == "shadowRadius" && num)
        p_.shadowRadius = *num;
    else
        return false;
    return true;
}

// "bounds.size.width" reads the bounds and takes their width; an unknown head gives monostate.
AnimationValue Layer::valueForKeyPath(const std::string& keyPath) const {
    auto [head, rest] = splitKey(keyPath);
    AnimationValue whole;
    if (!getValue(head, whole)) return std::monostate{};
    return subValue(whole, rest);
}

// A sub-path is a read, change and write of the whole property: "transform.rotation.z" decomposes
// the transform, replaces the angle and stores the rebuilt transform.
bool Layer::setValueForKeyPath(const std::string& keyPath, const AnimationValue& value) {
    auto [head, rest] = splitKey(keyPath);
    if (rest.empty()) return setValue(head, value);
    AnimationValue whole;
    if (!getValue(head, whole)) return false;
    if (!setSubValue(whole, rest, value)) return false;
    return setValue(head, whole);
}

// ---- Rendering ------------------------------------------------------------------------------

namespace {

// ResizeAspect with bounds 100 by 50 and content 200 by 200 scales by min(0.5, 0.25) = 0.25 to 50
// by 50 at x + 25; ResizeAspectFill scales by 0.5 to 100 by 100, starting 25 above the bounds.
// Zero-sized content fills the bounds. Results may reach outside the bounds, and only
// masksToBounds cuts them.
cg::Rect gravityRect(ContentsGravity g, const cg::Rect& bounds, cg::Size content) {
    double bw = bounds.size.width, bh = bounds.size.height;
    double cw = content.width, ch = content.height;
    double x = bounds.origin.x, y = bounds.origin.y;
    switch (g) {
        case ContentsGravity::Resize:
            return bounds;
        case ContentsGravity::ResizeAspect:
        case ContentsGravity::ResizeAspectFill: {
            if (cw <= 0 || ch <= 0) return bounds;
            double s = g == ContentsGravity::ResizeAspect ? std::min(bw / cw, bh / ch) : std::max(bw / cw, bh / ch);
            double w = cw * s, h = ch * s;
            return {x + (bw - w) / 2, y + (bh - h) / 2, w, h};
        }
        case ContentsGravity::Center:
            return {x + (bw - cw) / 2, y + (bh - ch) / 2, cw, ch};
        case ContentsGravity::Top:
            return {x + (bw - cw) / 2, y, cw, ch};
        case ContentsGravity::Bottom:
            return {x + (bw - cw) / 2, y + bh - ch, cw, ch};
        case ContentsGravity::Left:
            return {x, y + (bh - ch) / 2, cw, ch};
        case ContentsGravity::Right:
            return {x + bw - cw, y + (bh - ch) / 2, cw, ch};
        case ContentsGravity::TopLeft:
            return {x, y, cw, ch};
        case ContentsGravity::TopRight:
            return {x + bw - cw, y, cw, ch};
        case ContentsGravity::BottomLeft:
            return {x, y + bh - ch, cw, ch};
        case ContentsGravity::BottomRight:
            return {x + bw - cw, y + bh - ch, cw, ch};
    }
    return bounds;
}

void roundedRectPath(cairo_t* cr, const cg::Rect& r, double radius) {
    // Starts a fresh path each time, so callers fill, stroke or clip just this shape.
    cairo_new_path(cr);
    if (radius <= 0) {
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        return;
    }
    // Replays the rounded-rect path's elements as cairo calls.
    cg::Path p = cg::Path::withRoundedRect(r, radius, radius);
    for (const auto& e : p.elements()) {
        switch (e.type) {
            case cg::Path::ElementType::MoveTo:
                cairo_move_to(cr, e.points[0].x, e.points[0].y);
                break;
            case cg::Path::ElementType::LineTo:
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                break;
            case cg::Path::ElementType::CurveTo:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            case cg::Path::ElementType::CloseSubpath:
                cairo_close_path(cr);
                break;
            default:
                break;
        }
    }
}

// Blurs the group surface of a pattern in place (device pixels).
void blurPatternSurface(cairo_pattern_t* pattern, double sigma) {
    cairo_surface_t* s = nullptr;
    if (cairo_pattern_get_surface(pattern, &s) != CAIRO_STATUS_SUCCESS || !s) return;
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return;
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    // Only ARGB32 image surfaces are blurred; any other pattern is left as it is. Rows are copied
    // one by one because the stride may be wider than the pixels.
    if (!data || w <= 0 || h <= 0 || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return;
    cg::Image img(w, h);
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride), w,
                    img.pixels() + static_cast<std::size_t>(y) * w);
    cg::gaussianBlur(img, sigma);
    for (int y = 0; y < h; ++y)
        std::copy_n(img.pixels() + static_cast<std::size_t>(y) * w, w,
                    reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride));
    cairo_surface_mark_dirty(s);
}

}  // namespace

void Layer::renderContents(cg::Context& ctx) const {
    // Contents go under the recorded delegate drawing.
    if (p_.contents) {
        cg::Size size = p_.contents->size();
        p_.contents->draw(ctx, gravityRect(p_.contentsGravity, p_.bounds, size));
    }
    if (p_.displayed) ctx.drawRecording(*p_.displayed);
}

void Layer::renderInContext(cg::Context& ctx) { render(ctx, false); }

void Layer::renderAsSublayer(cg::Context& ctx) { render(ctx, true); }

void Layer::render(cg::Context& ctx, bool ownGeometry) {
    // Marking the layer as rendered lets later property changes animate, as wantsAction checks.
    rendered_ = true;
    displayIfNeeded();
    // The presentation copy supplies this layer's own properties. Sublayers and mask still come
    // from this layer, since the copy has none.
    ns::Ref<Layer> presented = animations_.empty() ? nullptr : presentationLayer();
    const Layer& p = presented ? *presented : *this;
    if (p.p_.hidden || p.p_.opacity <= 0) return;

    cairo_t* cr = ctx.cairo();
    ctx.saveGState();
    const cg::Rect& b = p.p_.bounds;
    // Sublayers are drawn with their position and transform, while renderInContext draws the top
    // layer in its own bounds space.
    if (ownGeometry) {
        ctx.translateCTM(p.p_.position.x, p.p_.position.y);
        if (!cg::Transform3DIsIdentity(p.p_.transform)) ctx.concatCTM(p.affineTransform());
        // Moves the anchor point within the bounds onto the position.
        ctx.translateCTM(-(b.origin.x + p.p_.anchorPoint.x * b.size.width),
                         -(b.origin.y + p.p_.anchorPoint.y * b.size.height));
    }

    double opacity = std::min(1.0, p.p_.opacity);
    bool shadow = p.p_.shadowOpacity > 0 && p.p_.shadowColor && p.p_.shadowColor->alpha() > 0;
    // Opacity, a mask and a shadow each need the finished layer as one image, so it is drawn into
    // a group first.
    bool grouped = opacity < 1 || mask_ || shadow;
    if (grouped) cairo_push_group(cr);

    bool clip = p.p_.masksToBounds;
    // The clip covers background, contents and sublayers, and is restored before the border is
    // drawn.
    if (clip) {
        cairo_save(cr);
        roundedRectPath(cr, b, p.p_.cornerRadius);
        cairo_clip(cr);
    }
    if (p.p_.backgroundColor && p.p_.backgroundColor->alpha() > 0) {
        const Color& c = *p.p_.backgroundColor;
        roundedRectPath(cr, b, p.p_.cornerRadius);
        cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_fill(cr);
    }
    p.renderContents(ctx);

    // Sublayers in order, those with a larger z position above.
    auto subs = sublayers_;
    // The stable sort keeps list order among layers with equal z.
    std::stable_sort(subs.begin(), subs.end(), [](const ns::Ref<Layer>& a, const ns::Ref<Layer>& c) {
        return a->p_.zPosition < c->p_.zPosition;
    });
    for (auto& s : subs) s->render(ctx, true);
    if (clip) cairo_restore(cr);

    if (p.p_.borderWidth > 0 && p.p_.borderColor && p.p_.borderColor->alpha() > 0) {
        const Color& c = *p.p_.borderColor;
        double w = p.p_.borderWidth;
        // The border lies inside the bounds.
        cg::Rect inner = cg::RectInset(b, w / 2, w / 2);
        if (!cg::RectIsNull(inner)) {
            // A 4 point border on a corner radius of 10 strokes a path inset by 2 with radius 8,
            // so the outer edge of the stroke follows the corners of the bounds.
            roundedRectPath(cr, inner, std::max(0.0, p.p_.cornerRadius - w / 2));
            cairo_set_line_width(cr, w);
            cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_stroke(cr);
        }
    }

    if (grouped) {
        cairo_pattern_t* content = cairo_pop_group(cr);
        if (mask_) {
            cairo_push_group(cr);
            // The mask is drawn with its own geometry in this layer's space, and its alpha cuts
            // the content.
            mask_->render(ctx, true);
            cairo_pattern_t* maskPattern = cairo_pop_group(cr);
            cairo_push_group(cr);
            cairo_set_source(cr, content);
            cairo_mask(cr, maskPattern);
            cairo_pattern_destroy(maskPattern);
            cairo_pattern_destroy(content);
            content = cairo_pop_group(cr);
        }
        cairo_push_group(cr);
        // The shadow is painted under the content, shaped by the shadow path or, without one, by
        // the content's alpha.
        if (shadow) {
            const Color& sc = *p.p_.shadowColor;
            double alpha = sc.alpha() * std::min(1.0, p.p_.shadowOpacity);
            cairo_push_group(cr);
            cairo_save(cr);
            cairo_translate(cr, p.p_.shadowOffset.width, p.p_.shadowOffset.height);
            cairo_set_source_rgba(cr, sc.red(), sc.green(), sc.blue(), alpha);
            if (p.p_.shadowPath) {
                auto wrap = cg::Context::wrap(cr);
                wrap->beginPath();
                wrap->addPath(*p.p_.shadowPath);
                cairo_fill(cr);
            } else {
                cairo_mask(cr, content);
            }
            cairo_restore(cr);
            cairo_pattern_t* shadowPattern = cairo_pop_group(cr);
            // A shadow radius of 6 at device scale 2 gives a sigma of 6 device pixels.
            if (p.p_.shadowRadius > 0) blurPatternSurface(shadowPattern, p.p_.shadowRadius * ctx.deviceScale() / 2);
            cairo_set_source(cr, shadowPattern);
            cairo_paint(cr);
            cairo_pattern_destroy(shadowPattern);
        }
        cairo_set_source(cr, content);
        cairo_paint(cr);
        cairo_pattern_destroy(content);
        // Content and shadow become one source, so the opacity is applied once to both.
        cairo_pop_group_to_source(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_paint_with_alpha(cr, opacity);
    }
    ctx.restoreGState();
}

std::string Layer::describe() const { return "<Layer frame = " + cg::StringFromRect(frame()) + ">"; }

}  // namespace ui
