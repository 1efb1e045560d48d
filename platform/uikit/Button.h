/*
 * Declares the button types and the Button class. Per-state values are keyed by an unsigned mask
 * of control-state bits and read back with fallback to other states. The current* accessors
 * resolve them for state(). Placement is split into virtual rect methods that layoutSubviews
 * calls.
 */
#pragma once

#include <map>
#include <optional>
#include <string>

#include "uikit/Control.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace ui {

// buttonWithType gives ContactAdd, InfoLight, InfoDark and DetailDisclosure a 22×22 frame. System
// changes the title font size, the default title colours and the minimum height.
enum class ButtonType { Custom = 0, System = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

// A control with a title, an image and a background image for each state; a state without its
// own value shows the normal one. The image sits before the title, the pair aligned in the
// content rectangle (bounds less the content insets), each moved by its own insets.
class Button : public Control {
  public:
    // Sets the type before initialising, which create cannot do because it leaves the type at
    // Custom.
    static ns::Ref<Button> buttonWithType(ButtonType type);
    static ns::Ref<Button> create(const cg::Rect& frame = cg::RectZero);
    // Creates the background view, image view and title label. Per-state setters show nothing
    // until this has run.
    void initWithFrame(const cg::Rect& frame) override;

    ButtonType buttonType() const { return type_; }

    // state is a mask. Storing nullopt masks the fallback to Normal for that exact mask.
    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setAttributedTitle(ns::Ref<AttributedString> title, unsigned state);
    ns::Ref<AttributedString> attributedTitleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setTitleShadowColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleShadowColorForState(unsigned state) const;
    // When the Disabled state has no image entry of its own, refresh dims the normal image
    // instead.
    void setImage(ns::Ref<Image> image, unsigned state);
    ns::Ref<Image> imageForState(unsigned state) const;
    void setBackgroundImage(ns::Ref<Image> image, unsigned state);
    ns::Ref<Image> backgroundImageForState(unsigned state) const;

    // For the current state.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    // Computed on each call from the stored colour, the type, the tint, the enabled state and the
    // highlight; it is not stored.
    Color currentTitleColor() const;
    ns::Ref<Image> currentImage() const { return imageForState(state()); }
    ns::Ref<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    const ns::Ref<Label>& titleLabel() const { return titleLabel_; }
    const ns::Ref<ImageView>& imageView() const { return imageView_; }

    cg::EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(cg::EdgeInsets e);
    cg::EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(cg::EdgeInsets e);
    cg::EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(cg::EdgeInsets e);
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool on) { adjustsImageWhenHighlighted_ = on; }
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool on) { adjustsImageWhenDisabled_ = on; }
    bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
    void setShowsTouchWhenHighlighted(bool on) { showsTouchWhenHighlighted_ = on; }

    // Where the parts go in the given bounds.
    virtual cg::Rect contentRectForBounds(const cg::Rect& bounds);
    virtual cg::Rect titleRectForContentRect(const cg::Rect& content);
    virtual cg::Rect imageRectForContentRect(const cg::Rect& content);
    // Defaults to the whole bounds.
    virtual cg::Rect backgroundRectForBounds(const cg::Rect& bounds) { return bounds; }

    // Image and title side by side plus the content insets.
    cg::Size sizeThatFits(cg::Size size) override;
    // Runs the rect methods in turn and writes the results into the three subviews.
    void layoutSubviews() override;
    // Refreshes after the base class, so the subviews show the values for the new state.
    void stateDidChange() override;
    // Refreshes because System buttons derive the title colour from the tint.
    void tintColorDidChange() override;
    std::string describe() const override;

  private:
    // Returns an optional of V. An entry that holds an empty V still counts as found.
    template <class V>
    static std::optional<V> lookup(const std::map<unsigned, V>& values, unsigned state);
    // Copies the resolved values into the subviews and requests layout. It does nothing before
    // initWithFrame.
    void refresh();
    // Measures the label's current text. A width of 0 or less means unbounded.
    cg::Size titleSize(double maxWidth);

    // Read by initWithFrame for the font size, so it must be set first.
    ButtonType type_ = ButtonType::Custom;
    // The optional inside the map lets a state store "no title" as its own entry.
    std::map<unsigned, std::optional<std::string>> titles_;
    // refresh prefers an entry here over titles_.
    std::map<unsigned, ns::Ref<AttributedString>> attributedTitles_;
    std::map<unsigned, std::optional<Color>> titleColors_;
    std::map<unsigned, std::optional<Color>> shadowColors_;
    std::map<unsigned, ns::Ref<Image>> images_;
    std::map<unsigned, ns::Ref<Image>> backgrounds_;
    // Kept at index 0 by layoutSubviews whenever extra subviews exist.
    ns::Ref<ImageView> backgroundView_;
    ns::Ref<ImageView> imageView_;
    ns::Ref<Label> titleLabel_;
    cg::EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    bool adjustsImageWhenHighlighted_ = true;
    // Read by refresh for the disabled dimming.
    bool adjustsImageWhenDisabled_ = true;
    bool showsTouchWhenHighlighted_ = false;
};

}  // namespace ui
