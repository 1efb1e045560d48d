#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Object.h"
#include "graphics/Context.h"
#include "graphics/Geometry.h"
#include "graphics/Path.h"
#include "graphics/Recording.h"
#include "graphics/Transform3D.h"
#include "uikit/Animation.h"
#include "uikit/AnimationValue.h"
#include "uikit/Color.h"

namespace ui {

class Image;
class Layer;

// What a layer asks of the object it backs (a view): its drawing, its layout and whether a
// property change is animated.
class LayerDelegate {
  public:
    virtual ~LayerDelegate() = default;
    virtual void drawLayerInContext(Layer& layer, cg::Context& ctx) {}
    virtual void layoutSublayersOfLayer(Layer& layer) {}
    // Whether a change of `key` gets an action (an animation); asked before the change.
    virtual bool layerWantsActionForKey(Layer& layer, const std::string& key) { return false; }
    // The animation for a change of `key`, given the model value before the change and the
    // value on screen before it; nullptr for none.
    virtual ns::Ref<Animation> actionForLayer(Layer& layer, const std::string& key, const AnimationValue& oldValue,
                                              const AnimationValue& presentedValue) {
        return nullptr;
    }
    // The layer's bounds changed (a view lays out its subviews again).
    virtual void layerBoundsDidChange(Layer& layer, const cg::Rect& oldBounds) {}
};

// How contents are fitted into the bounds.
enum class ContentsGravity {
    Resize,
    ResizeAspect,
    ResizeAspectFill,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// A rectangle of content in a tree: geometry (bounds, position, anchor point, transform),
// looks (background, border, corner radius, shadow, opacity, mask, contents) and sublayers.
// Property changes of a layer that has been on screen are animated implicitly unless actions
// are disabled; a view's own layer animates only inside view animations. Main thread only.
class Layer : public ns::Object {
  public:
    Layer();
    ~Layer() override;
    static ns::Ref<Layer> layer();

    // Geometry.
    cg::Rect bounds() const { return p_.bounds; }
    void setBounds(const cg::Rect& b);
    cg::Point position() const { return p_.position; }
    void setPosition(const cg::Point& p);
    cg::Point anchorPoint() const { return p_.anchorPoint; }
    void setAnchorPoint(const cg::Point& p);
    double zPosition() const { return p_.zPosition; }
    void setZPosition(double z);
    const cg::Transform3D& transform() const { return p_.transform; }
    void setTransform(const cg::Transform3D& t);
    cg::AffineTransform affineTransform() const;
    void setAffineTransform(const cg::AffineTransform& t);
    // The box of the transformed bounds in the superlayer's coordinates.
    cg::Rect frame() const;
    void setFrame(const cg::Rect& f);

    // Looks.
    bool isHidden() const { return p_.hidden; }
    void setHidden(bool hidden);
    double opacity() const { return p_.opacity; }
    void setOpacity(double opacity);
    const std::optional<Color>& backgroundColor() const { return p_.backgroundColor; }
    void setBackgroundColor(std::optional<Color> c);
    double borderWidth() const { return p_.borderWidth; }
    void setBorderWidth(double w);
    const std::optional<Color>& borderColor() const { return p_.borderColor; }
    void setBorderColor(std::optional<Color> c);
    double cornerRadius() const { return p_.cornerRadius; }
    void setCornerRadius(double r);
    bool masksToBounds() const { return p_.masksToBounds; }
    void setMasksToBounds(bool on);
    bool isOpaque() const { return p_.opaque; }
    void setOpaque(bool on) { p_.opaque = on; }
    double shadowOpacity() const { return p_.shadowOpacity; }
    void setShadowOpacity(double o);
    const std::optional<Color>& shadowColor() const { return p_.shadowColor; }
    void setShadowColor(std::optional<Color> c);
    cg::Size shadowOffset() const { return p_.shadowOffset; }
    void setShadowOffset(cg::Size s);
    double shadowRadius() const { return p_.shadowRadius; }
    void setShadowRadius(double r);
    const std::optional<cg::Path>& shadowPath() const { return p_.shadowPath; }
    void setShadowPath(std::optional<cg::Path> path);
    const ns::Ref<Layer>& mask() const { return mask_; }
    void setMask(ns::Ref<Layer> mask);
    const std::string& name() const { return p_.name; }
    void setName(std::string n) { p_.name = std::move(n); }

    // Contents: an image fitted by the gravity (at the contents scale when given as a bitmap).
    const ns::Ref<Image>& contents() const { return p_.contents; }
    void setContents(ns::Ref<Image> image);
    void setContents(ns::Ref<cg::Image> bitmap);
    ContentsGravity contentsGravity() const { return p_.contentsGravity; }
    void setContentsGravity(ContentsGravity g);
    double contentsScale() const { return p_.contentsScale; }
    void setContentsScale(double s);

    // The tree.
    Layer* superlayer() const { return superlayer_; }
    const std::vector<ns::Ref<Layer>>& sublayers() const { return sublayers_; }
    // Replaces all sublayers (each leaves its previous superlayer).
    void setSublayers(const std::vector<ns::Ref<Layer>>& layers);
    void addSublayer(ns::Ref<Layer> layer);
    void insertSublayerAtIndex(ns::Ref<Layer> layer, std::size_t index);
    void insertSublayerAbove(ns::Ref<Layer> layer, const ns::Ref<Layer>& sibling);
    void insertSublayerBelow(ns::Ref<Layer> layer, const ns::Ref<Layer>& sibling);
    // The new layer takes the old one's place; nothing happens when `old` is not a sublayer.
    void replaceSublayer(const ns::Ref<Layer>& old, ns::Ref<Layer> replacement);
    void removeFromSuperlayer();
    bool isDescendantOf(const Layer* ancestor) const;
    // The topmost ancestor (itself when it has no superlayer).
    Layer* rootLayer();

    // The view (or other object) the layer backs.
    ns::Ref<LayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(ns::Weak<LayerDelegate> d) { delegate_ = std::move(d); }

    // Coordinates.
    cg::Point convertPointToLayer(cg::Point p, const Layer* layer) const;
    cg::Point convertPointFromLayer(cg::Point p, const Layer* layer) const;
    cg::Rect convertRectToLayer(cg::Rect r, const Layer* layer) const;
    cg::Rect convertRectFromLayer(cg::Rect r, const Layer* layer) const;
    // Maps a point of the superlayer into this layer's coordinates and back.
    cg::Point pointFromSuperlayer(cg::Point p) const;
    cg::Point pointToSuperlayer(cg::Point p) const;
    bool containsPoint(cg::Point p) const;
    // The deepest visible layer containing the point (in the superlayer's coordinates).
    ns::Ref<Layer> hitTest(cg::Point p);

    // Layout and display.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSublayers();
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    void displayIfNeeded();
    // Draws the layer's own content (drawInContext) into a recording kept as its backing store.
    virtual void display();
    // Default: the delegate's drawing.
    virtual void drawInContext(cg::Context& ctx);
    // The recorded drawing (nullptr when none or when nothing was drawn).
    const ns::Ref<cg::Recording>& displayedContents() const { return p_.displayed; }
    // Whether display() runs for this layer at all (a view's layer always draws).
    bool drawsContent() const { return drawsContent_; }
    void setDrawsContent(bool on) { drawsContent_ = on; }

    // Animations.
    // The layer's own actions by key, asked before the implicit animation of a free layer: a null
    // entry means no action (the change is immediate), an animation is added as the action.
    using ActionMap = std::map<std::string, ns::Ref<Animation>>;
    const ActionMap& actions() const { return actions_; }
    void setActions(ActionMap actions) { actions_ = std::move(actions); }
    void addAnimation(const ns::Ref<Animation>& animation, const std::string& key);
    ns::Ref<Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }
    // Each removed animation stops with finished = false, at once.
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // A copy with the values shown now: animated properties interpolated on the clock.
    ns::Ref<Layer> presentationLayer() const;
    // The value of an animatable property by key path ("opacity", "position.x",
    // "transform.rotation.z", "bounds.size.width" ...); none for unknown paths.
    AnimationValue valueForKeyPath(const std::string& keyPath) const;
    bool setValueForKeyPath(const std::string& keyPath, const AnimationValue& value);
    // The value shown now for a key path.
    AnimationValue presentationValueForKeyPath(const std::string& keyPath) const;

    // Rendering: the layer and its sublayers into the context, in this layer's coordinates.
    void renderInContext(cg::Context& ctx);
    // Draws the whole subtree as a sublayer (with its own position, transform and opacity).
    void renderAsSublayer(cg::Context& ctx);
    // Whether the layer has been drawn on screen (implicit animations start from then on).
    bool hasBeenRendered() const { return rendered_; }

    std::string describe() const override;

  protected:
    Layer(const Layer& other);  // copies the properties only (presentation copies)
    virtual ns::Ref<Layer> makeCopy() const;
    // The layer's own content between the background and the sublayers; subclasses add theirs.
    virtual void renderContents(cg::Context& ctx) const;
    // Animatable properties of subclasses.
    virtual bool getValue(const std::string& key, AnimationValue& out) const;
    virtual bool setValue(const std::string& key, const AnimationValue& value);
    // Wraps a property change: runs the action for `key` around `assign`.
    template <class F>
    void change(const char* key, F&& assign) {
        if (!wantsAction(key)) {
            assign();
            return;
        }
        AnimationValue before = valueForKeyPath(key);
        AnimationValue shown = presentationValueForKeyPath(key);
        assign();
        runAction(key, before, shown);
    }

  private:
    struct Props {
        cg::Rect bounds;
        cg::Point position;
        cg::Point anchorPoint{0.5, 0.5};
        double zPosition = 0;
        cg::Transform3D transform;
        bool hidden = false;
        double opacity = 1;
        std::optional<Color> backgroundColor;
        double borderWidth = 0;
        std::optional<Color> borderColor = Color::blackColor();
        double cornerRadius = 0;
        bool masksToBounds = false;
        bool opaque = false;
        double shadowOpacity = 0;
        std::optional<Color> shadowColor = Color::blackColor();
        cg::Size shadowOffset{0, -3};
        double shadowRadius = 3;
        std::optional<cg::Path> shadowPath;
        std::string name;
        ns::Ref<Image> contents;
        ContentsGravity contentsGravity = ContentsGravity::Resize;
        double contentsScale = 1;
        ns::Ref<cg::Recording> displayed;
    };
    struct Entry {
        std::string key;
        ns::Ref<Animation> animation;
        std::uint64_t timer = 0;
    };

    bool wantsAction(const std::string& key);
    void runAction(const std::string& key, const AnimationValue& before, const AnimationValue& shown);
    void attach(ns::Ref<Layer>& layer);
    void detachFromSuperlayer();
    void animationEnded(Animation* animation);
    void render(cg::Context& ctx, bool ownGeometry);

    Props p_;
    ns::Ref<Layer> mask_;
    Layer* superlayer_ = nullptr;
    std::vector<ns::Ref<Layer>> sublayers_;
    ns::Weak<LayerDelegate> delegate_;
    std::vector<Entry> animations_;
    ActionMap actions_;
    bool needsLayout_ = false;
    bool needsDisplay_ = false;
    bool drawsContent_ = false;
    bool rendered_ = false;

    friend class LayerRenderer;
};

}  // namespace ui
