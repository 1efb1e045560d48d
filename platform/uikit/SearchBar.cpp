/*
 * Builds a search bar from a background image view, a rounded text field and an optional cancel
 * button, and passes the field's events on to the bar's own delegate. A private FieldDelegate,
 * owned by the bar, answers each of the field's delegate questions by asking the bar's delegate,
 * and treats a missing delegate as yes. Editing changes and cancel taps reach the delegate through
 * actions that hold the bar only weakly. Each style setter stores its value and repaints through
 * refreshBackground. layoutSubviews puts the cancel button at the right and gives the field the
 * width that remains.
 */
#include "uikit/SearchBar.h"

#include <algorithm>

namespace ui {

// Turns the field's delegate calls into the search bar's.
class SearchBar::FieldDelegate : public TextFieldDelegate {
  public:
    // Keeps a raw pointer back to the bar; the bar owns this adapter through fieldDelegate_.
    explicit FieldDelegate(SearchBar* bar) : bar_(bar) {}
    bool textFieldShouldBeginEditing(TextField&) override {
        auto d = bar_->delegate_.lock();
        // A missing or expired delegate lets editing begin; only a delegate that answers no stops
        // it.
        return !d || d->searchBarShouldBeginEditing(*bar_);
    }
    void textFieldDidBeginEditing(TextField&) override {
        if (auto d = bar_->delegate_.lock()) d->searchBarTextDidBeginEditing(*bar_);
    }
    bool textFieldShouldEndEditing(TextField&) override {
        auto d = bar_->delegate_.lock();
        return !d || d->searchBarShouldEndEditing(*bar_);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (auto d = bar_->delegate_.lock()) d->searchBarTextDidEndEditing(*bar_);
    }
    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, Range range,
                                                                 const std::string& text) override {
        auto d = bar_->delegate_.lock();
        return !d || d->searchBarShouldChangeTextInRangeReplacementText(*bar_, range, text);
    }
    // The return key is reported as a search click, and the field is always told yes, with or
    // without a delegate.
    bool textFieldShouldReturn(TextField&) override {
        if (auto d = bar_->delegate_.lock()) d->searchBarSearchButtonClicked(*bar_);
        return true;
    }

  private:
    SearchBar* bar_;
};

ns::Ref<SearchBar> SearchBar::create(const cg::Rect& frame) { return make<SearchBar>(frame); }

void SearchBar::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    background_ = ImageView::create();
    field_ = TextField::create();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setFont(Font::systemFontOfSize(14));
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setPlaceholder("");
    // The adapter is held in a shared_ptr stored on the bar, so it lasts as long as the bar.
    fieldDelegate_ = std::make_shared<FieldDelegate>(this);
    field_->setDelegate(fieldDelegate_);
    // shared_from_this needs the bar to be owned by a shared pointer already when initWithFrame
    // runs. The weak copy lets the actions below reach the bar without keeping it alive.
    ns::Weak<SearchBar> weak = std::static_pointer_cast<SearchBar>(shared_from_this());
    field_->addAction(
        [weak](Control*, Event*) {
            auto bar = weak.lock();
            if (!bar) return;
            // The text is read from the field after the edit, so the delegate gets the new
            // contents.
            if (auto d = bar->delegate_.lock()) d->searchBarTextDidChange(*bar, bar->field_->text());
        },
        ControlEventEditingChanged, "textDidChange");
    // The cancel button is created here but only joins the view tree through setShowsCancelButton.
    cancel_ = Button::buttonWithType(ButtonType::System);
    cancel_->setTitle("Cancel", ControlStateNormal);
    cancel_->titleLabel()->setFont(Font::systemFontOfSize(17));
    cancel_->addAction(
        [weak](Control*, Event*) {
            if (auto bar = weak.lock()) bar->pressCancel();
        },
        ControlEventTouchUpInside, "cancel");
    addSubview(background_);
    addSubview(field_);
    // Paints the first background from the default styles.
    refreshBackground();
}

void SearchBar::setText(const std::string& text) {
    // Equal text returns early, so the delegate hears only real changes.
    if (text == field_->text()) return;
    field_->setText(text);
    // keep holds the bar alive while the delegate runs, even if the delegate drops its last
    // reference to it.
    auto keep = ns::self(this);
    if (auto d = delegate_.lock()) d->searchBarTextDidChange(*this, text);
}

// The animated flag is ignored and the button appears or goes at once. The superview check stops a
// second addSubview when it is already shown.
void SearchBar::setShowsCancelButton(bool on, bool) {
    showsCancel_ = on;
    if (on && cancel_->superview().get() != this) addSubview(cancel_);
    if (!on) cancel_->removeFromSuperview();
    setNeedsLayout();
}

void SearchBar::setBarStyle(BarStyle s) {
    barStyle_ = s;
    refreshBackground();
}
void SearchBar::setSearchBarStyle(SearchBarStyle s) {
    style_ = s;
    refreshBackground();
}
void SearchBar::setBarTintColor(std::optional<Color> c) {
    barTint_ = c;
    refreshBackground();
}
void SearchBar::setBackgroundImage(ns::Ref<Image> image) {
    backgroundImage_ = std::move(image);
    refreshBackground();
}
void SearchBar::setSearchFieldBackgroundImage(ns::Ref<Image> image, unsigned state) {
    fieldBackgrounds_[state] = std::move(image);
    // Only the normal-state image is put on the field, whatever state was just set. While the
    // field has a background, its rounded border is switched off.
    field_->setBackground(searchFieldBackgroundImageForState(ControlStateNormal));
    if (field_->background()) field_->setBorderStyle(TextBorderStyle::None);
}
// Falls back to the normal-state image, then to null. For example, asking for highlighted when
// only normal is set returns the normal image.
ns::Ref<Image> SearchBar::searchFieldBackgroundImageForState(unsigned state) const {
    auto it = fieldBackgrounds_.find(state);
    if (it == fieldBackgrounds_.end()) it = fieldBackgrounds_.find(ControlStateNormal);
    return it == fieldBackgrounds_.end() ? nullptr : it->second;
}

void SearchBar::refreshBackground() {
    background_->setImage(backgroundImage_);
    // A background image or the minimal style leaves the view with no colour. Otherwise it uses
    // the bar tint, or a grey chosen by bar style.
    if (backgroundImage_ || style_ == SearchBarStyle::Minimal) {
        background_->setBackgroundColor(std::nullopt);
    } else {
        // Any bar style other than Default counts as dark: white 0.1 instead of 0.79.
        bool dark = barStyle_ != BarStyle::Default;
        background_->setBackgroundColor(
            barTint_.value_or(dark ? Color::colorWithWhite(0.1, 1) : Color::colorWithWhite(0.79, 1)));
    }
}

// Pressing search goes through the field's own return-key handling.
void SearchBar::pressSearch() { field_->pressReturn(); }

void SearchBar::pressCancel() {
    auto keep = ns::self(this);
    if (auto d = delegate_.lock()) d->searchBarCancelButtonClicked(*this);
}

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    cg::Rect b = bounds();
    background_->setFrame(b);
    // Layout runs leftwards from an 8-point margin at the right edge.
    double right = b.maxX() - 8;
    if (showsCancel_) {
        cg::Size s = cancel_->sizeThatFits({0, 0});
        cancel_->setFrame({right - s.width, b.midY() - s.height / 2, s.width, s.height});
        right -= s.width + 8;
    }
    // The field is 28 high, centred, and spans from 8 points in on the left up to right. For
    // example, with width 320 and a 60-wide cancel button, the button sits at 252–312, right
    // becomes 244, and the field is x 8, width 228. On a bar too narrow for this, the width is
    // clamped to 0.
    field_->setFrame({b.origin.x + 8, b.midY() - 14, std::max(0.0, right - b.origin.x - 8), 28});
}

}  // namespace ui
