/*
 * Declares a reusable section header or footer built in two phases: make<T>() runs the virtual
 * initWithReuseIdentifier(), which sets a 320 by 22 frame, stretches a content view over it and
 * stores the identifier. The text label is made on first request.
 */
#pragma once

#include <string>

#include "uikit/Label.h"
#include "uikit/View.h"

namespace ui {

// A reusable section header or footer with a text label in its content view.
class TableViewHeaderFooterView : public View {
  public:
    template <class T = TableViewHeaderFooterView>
    static ns::Ref<T> make(const std::string& reuseIdentifier) {
        auto v = ns::make<T>();
        v->initWithReuseIdentifier(reuseIdentifier);
        return v;
    }
    virtual void initWithReuseIdentifier(const std::string& reuseIdentifier) {
        reuseIdentifier_ = reuseIdentifier;
        // The frame must be set first, since the content view is created from bounds().
        initWithFrame({0, 0, 320, 22});
        contentView_ = View::create(bounds());
        contentView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        addSubview(contentView_);
    }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const ns::Ref<View>& contentView() const { return contentView_; }
    ns::Ref<Label> textLabel() {
        if (!textLabel_) {
            textLabel_ = Label::create();
            contentView_->addSubview(textLabel_);
            setNeedsLayout();
        }
        return textLabel_;
    }
    virtual void prepareForReuse() {}
    void layoutSubviews() override {
        // 15 points in from each side; std::max keeps the width from going negative, so a 20-wide
        // view gives a 0-wide label rather than -10.
        if (textLabel_) textLabel_->setFrame({15, 0, std::max(0.0, bounds().size.width - 30), bounds().size.height});
    }

  private:
    std::string reuseIdentifier_;
    ns::Ref<View> contentView_;
    ns::Ref<Label> textLabel_;
};

}  // namespace ui
