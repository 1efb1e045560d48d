#pragma once

#include <string>

#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/TextField.h"
#include "uikit/View.h"

namespace ui {

class SearchBar;

// What a search bar asks of and tells its delegate. Unanswered questions count as yes.
class SearchBarDelegate {
  public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& bar) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& bar) {}
    virtual bool searchBarShouldEndEditing(SearchBar& bar) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& bar) {}
    virtual void searchBarTextDidChange(SearchBar& bar, const std::string& text) {}
    virtual bool searchBarShouldChangeTextInRangeReplacementText(SearchBar& bar, Range range, const std::string& text) {
        return true;
    }
    virtual void searchBarSearchButtonClicked(SearchBar& bar) {}
    virtual void searchBarCancelButtonClicked(SearchBar& bar) {}
};

enum class SearchBarStyle { Default = 0, Prominent = 1, Minimal = 2 };

// A search field on a bar, 44 points high, with an optional cancel button. Its text field is
// reachable for typing; the search key and the cancel button go to the delegate.
class SearchBar : public View {
  public:
    static ns::Ref<SearchBar> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    std::string text() const { return field_->text(); }
    // Tells the delegate of the change, as the platform does.
    void setText(const std::string& text);
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& text) { field_->setPlaceholder(text); }
    ns::Weak<SearchBarDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<SearchBarDelegate> d) { delegate_ = std::move(d); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool on, bool animated = false);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s);
    SearchBarStyle searchBarStyle() const { return style_; }
    void setSearchBarStyle(SearchBarStyle s);
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> c);
    const ns::Ref<Image>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(ns::Ref<Image> image);
    void setSearchFieldBackgroundImage(ns::Ref<Image> image, unsigned state);
    ns::Ref<Image> searchFieldBackgroundImageForState(unsigned state) const;
    ReturnKeyType returnKeyType() const { return field_->returnKeyType(); }
    void setReturnKeyType(ReturnKeyType t) { field_->setReturnKeyType(t); }

    const ns::Ref<TextField>& searchField() const { return field_; }
    const ns::Ref<Button>& cancelButton() const { return cancel_; }
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isFirstResponder() const { return field_->isFirstResponder(); }
    // The keyboard's search key and the cancel button, as a person presses them.
    void pressSearch();
    void pressCancel();

    cg::Size sizeThatFits(cg::Size size) override { return {bounds().size.width, 44}; }
    void layoutSubviews() override;

  private:
    class FieldDelegate;
    void refreshBackground();

    ns::Ref<TextField> field_;
    ns::Ref<Button> cancel_;
    ns::Ref<ImageView> background_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    ns::Weak<SearchBarDelegate> delegate_;
    bool showsCancel_ = false;
    BarStyle barStyle_ = BarStyle::Default;
    SearchBarStyle style_ = SearchBarStyle::Default;
    std::optional<Color> barTint_;
    ns::Ref<Image> backgroundImage_;
    std::map<unsigned, ns::Ref<Image>> fieldBackgrounds_;
};

}  // namespace ui
