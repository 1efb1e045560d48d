#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graphics/AffineTransform.h"
#include "graphics/Geometry.h"
#include "uikit/Color.h"
#include "uikit/Event.h"
#include "uikit/Layer.h"
#include "uikit/Responder.h"

namespace ui {

class GestureRecognizer;
class Window;

// How a view's content fits its bounds, with the platform's values.
enum class ViewContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

// Which margins and sizes follow a superview's size change (bit values of the platform).
enum ViewAutoresizing : unsigned {
    ViewAutoresizingNone = 0,
    ViewAutoresizingFlexibleLeftMargin = 1 << 0,
    ViewAutoresizingFlexibleWidth = 1 << 1,
    ViewAutoresizingFlexibleRightMargin = 1 << 2,
    ViewAutoresizingFlexibleTopMargin = 1 << 3,
    ViewAutoresizingFlexibleHeight = 1 << 4,
    ViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

// Options of view animations (bit values of the platform).
enum ViewAnimationOptions : unsigned {
    ViewAnimationOptionLayoutSubviews = 1 << 0,
    ViewAnimationOptionAllowUserInteraction = 1 << 1,
    ViewAnimationOptionBeginFromCurrentState = 1 << 2,
    ViewAnimationOptionRepeat = 1 << 3,
    ViewAnimationOptionAutoreverse = 1 << 4,
    ViewAnimationOptionOverrideInheritedDuration = 1 << 5,
    ViewAnimationOptionOverrideInheritedCurve = 1 << 6,
    ViewAnimationOptionAllowAnimatedContent = 1 << 7,
    ViewAnimationOptionShowHideTransitionViews = 1 << 8,
    ViewAnimationOptionCurveEaseInOut = 0 << 16,
    ViewAnimationOptionCurveEaseIn = 1 << 16,
    ViewAnimationOptionCurveEaseOut = 2 << 16,
    ViewAnimationOptionCurveLinear = 3 << 16,
    ViewAnimationOptionTransitionNone = 0 << 20,
    ViewAnimationOptionTransitionFlipFromLeft = 1 << 20,
    ViewAnimationOptionTransitionFlipFromRight = 2 << 20,
    ViewAnimationOptionTransitionCurlUp = 3 << 20,
    ViewAnimationOptionTransitionCurlDown = 4 << 20,
    ViewAnimationOptionTransitionCrossDissolve = 5 << 20,
    ViewAnimationOptionTransitionFlipFromTop = 6 << 20,
    ViewAnimationOptionTransitionFlipFromBottom = 7 << 20,
};

// A rectangle on screen with a layer behind it, in a tree of views. Geometry lives in the layer:
// the frame is derived from the center, the bounds and the transform. Views are created through
// create() (or a subclass's), which runs initWithFrame() after construction; subclasses extend
// initWithFrame() and the hooks below, calling the base first. Main thread only.
class View : public Responder, public LayerDelegate {
  public:
    View();
    ~View() override;
    static ns::Ref<View> create(const cg::Rect& frame = cg::RectZero);
    // Makes a view of class T and runs its initWithFrame().
    template <class T, class... Args>
    static ns::Ref<T> make(const cg::Rect& frame, Args&&... args) {
        auto view = ns::make<T>(std::forward<Args>(args)...);
        view->initWithFrame(frame);
        return view;
    }

    // Two-phase initialisation: creates the layer (makeBackingLayer) and sets the frame.
    virtual void initWithFrame(const cg::Rect& frame);
    // The class of the view's layer (a gradient or player layer for views that are one).
    virtual ns::Ref<Layer> makeBackingLayer();
    const ns::Ref<Layer>& layer() const { return layer_; }

    // Geometry.
    cg::Rect frame() const;
    virtual void setFrame(const cg::Rect& frame);
    cg::Rect bounds() const;
    virtual void setBounds(const cg::Rect& bounds);
    cg::Point center() const;
    virtual void setCenter(const cg::Point& center);
    cg::AffineTransform transform() const;
    virtual void setTransform(const cg::AffineTransform& t);

    // The tree.
    ns::Ref<View> superview() const { return superview_.lock(); }
    const std::vector<ns::Ref<View>>& subviews() const { return subviews_; }
    // The window at the root of the tree, or nullptr.
    ns::Ref<Window> window() const;
    void addSubview(const ns::Ref<View>& view);
    void insertSubviewAtIndex(const ns::Ref<View>& view, std::size_t index);
    void insertSubviewAboveSubview(const ns::Ref<View>& view, const ns::Ref<View>& sibling);
    void insertSubviewBelowSubview(const ns::Ref<View>& view, const ns::Ref<View>& sibling);
    void bringSubviewToFront(const ns::Ref<View>& view);
    void sendSubviewToBack(const ns::Ref<View>& view);
    void exchangeSubviewAtIndex(std::size_t a, std::size_t b);
    void removeFromSuperview();
    // True for the view itself, too.
    bool isDescendantOfView(const View* view) const;
    bool isDescendantOfView(const ns::Ref<View>& view) const { return isDescendantOfView(view.get()); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // The view itself or the first descendant (depth first, in subview order) with the tag.
    ns::Ref<View> viewWithTag(int tag);
    virtual bool isWindow() const { return false; }

    // Looks.
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    double alpha() const;
    virtual void setAlpha(double alpha);
    std::optional<Color> backgroundColor() const;
    virtual void setBackgroundColor(std::optional<Color> color);
    bool isOpaque() const;
    void setOpaque(bool opaque);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    ViewContentMode contentMode() const { return contentMode_; }
    virtual void setContentMode(ViewContentMode mode);
    // The tint of the view: its own or the nearest ancestor's, else the system blue.
    Color tintColor() const;
    virtual void setTintColor(std::optional<Color> color);
    // Called when the tint (own or inherited) changes.
    virtual void tintColorDidChange() {}

    // Interaction and accessibility.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool on) { multipleTouch_ = on; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    bool isAccessibilityElement() const { return accessibilityElement_; }
    void setIsAccessibilityElement(bool on) { accessibilityElement_ = on; }

    // Autoresizing.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    // Applies the autoresizing mask after the superview's bounds changed from `oldSize`.
    void resizeWithOldSuperviewSize(cg::Size oldSize);

    // Layout: one pass per turn of the main run loop lays out every view marked as needing it.
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    // Default: the current size.
    virtual cg::Size sizeThatFits(cg::Size size);
    // Resizes to sizeThatFits(current size), keeping the frame's origin.
    void sizeToFit();

    // Drawing: drawRect() runs in a later pass (or before rendering) after setNeedsDisplay().
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const cg::Rect& rect);
    virtual void drawRect(const cg::Rect& rect) {}

    // Hooks.
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToWindow() {}

    // Hit-testing, in the view's coordinates.
    virtual ns::Ref<View> hitTest(const cg::Point& point, Event* event);
    virtual bool pointInside(const cg::Point& point, Event* event);

    // Coordinates; a null view stands for the window (the root of the tree).
    cg::Point convertPointToView(const cg::Point& point, const View* view) const;
    cg::Point convertPointFromView(const cg::Point& point, const View* view) const;
    cg::Rect convertRectToView(const cg::Rect& rect, const View* view) const;
    cg::Rect convertRectFromView(const cg::Rect& rect, const View* view) const;
    cg::Point convertPointToView(const cg::Point& p, const ns::Ref<View>& v) const {
        return convertPointToView(p, v.get());
    }
    cg::Point convertPointFromView(const cg::Point& p, const ns::Ref<View>& v) const {
        return convertPointFromView(p, v.get());
    }
    cg::Rect convertRectToView(const cg::Rect& r, const ns::Ref<View>& v) const {
        return convertRectToView(r, v.get());
    }
    cg::Rect convertRectFromView(const cg::Rect& r, const ns::Ref<View>& v) const {
        return convertRectFromView(r, v.get());
    }

    // Gesture recognisers attached to the view (a recogniser belongs to one view at a time).
    void addGestureRecognizer(const ns::Ref<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const ns::Ref<GestureRecognizer>& recognizer);
    const std::vector<ns::Ref<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // Makes the first responder in this view's tree resign (with `force`, whether or not it agrees).
    bool endEditing(bool force);

    // The responder chain: the view's controller when it has one, else the superview.
    ns::Ref<Responder> nextResponder() const override;
    const ns::Weak<Responder>& viewDelegate() const { return viewDelegate_; }
    void setViewDelegate(ns::Weak<Responder> delegate) { viewDelegate_ = std::move(delegate); }

    // Snapshots: draws the view's tree into the current graphics context, scaled to fill `rect`.
    bool drawViewHierarchyInRect(const cg::Rect& rect, bool afterScreenUpdates);

    // Animations. The end values are set at once; the completion runs on the run loop's clock
    // after delay + duration with finished = true, or at once with false when the animation is
    // removed or replaced by a new animation of the same property. Duration 0 applies the changes
    // without animation and completes on a later turn of the main loop.
    static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                        std::function<void(bool)> completion = nullptr);
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool)> completion = nullptr);
    static void animateKeyframes(double duration, double delay, unsigned options,
                                 const std::function<void()>& animations,
                                 std::function<void(bool)> completion = nullptr);
    // Inside animateKeyframes: changes timed over a part (0 to 1) of the whole duration.
    static void addKeyframe(double relativeStartTime, double relativeDuration, const std::function<void()>& animations);
    // The changes apply at once (the cross-dissolve is not drawn); the completion comes after
    // the duration, or with false when the view's layer animations are removed first.
    static void transitionWithView(const ns::Ref<View>& view, double duration, unsigned options,
                                   const std::function<void()>& animations,
                                   std::function<void(bool)> completion = nullptr);
    // Replaces `from` by `to` in from's superview (or hides one and shows the other with
    // ViewAnimationOptionShowHideTransitionViews).
    static void transitionFromView(const ns::Ref<View>& from, const ns::Ref<View>& to, double duration,
                                   unsigned options, std::function<void(bool)> completion = nullptr);
    static void performWithoutAnimation(const std::function<void()>& changes);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // LayerDelegate.
    void drawLayerInContext(Layer& layer, cg::Context& ctx) override;
    void layoutSublayersOfLayer(Layer& layer) override;
    bool layerWantsActionForKey(Layer& layer, const std::string& key) override;
    ns::Ref<Animation> actionForLayer(Layer& layer, const std::string& key, const AnimationValue& oldValue,
                                      const AnimationValue& presentedValue) override;
    void layerBoundsDidChange(Layer& layer, const cg::Rect& oldBounds) override;

    std::string describe() const override;

  protected:
    // Moves a subtree into or out of a window, telling every view in it.
    void notifyWillMoveToWindow(Window* window);
    void notifyDidMoveToWindow();
    void tintChanged();

  private:
    void insertSubviewAt(const ns::Ref<View>& view, std::size_t index);

    ns::Ref<Layer> layer_;
    ns::Weak<View> superview_;
    std::vector<ns::Ref<View>> subviews_;
    ns::Weak<Responder> viewDelegate_;
    std::vector<ns::Ref<GestureRecognizer>> gestureRecognizers_;
    int tag_ = 0;
    ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
    std::optional<Color> tintColor_;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    bool multipleTouch_ = false;
    bool accessibilityElement_ = false;
    std::string accessibilityIdentifier_;
    std::string accessibilityLabel_;
    unsigned autoresizingMask_ = ViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
};

}  // namespace ui
