/*
 * Builds one table row: a white 320×44 view whose content view fills it minus any accessory. The
 * text label, detail label and image view are created only when first asked for, added to the
 * content view, and then flag the cell for layout. Selection and highlight share one look: a
 * custom or default background view inserted behind the content. The layout pass places the
 * accessory first, then sizes the content view from what is left, and then places the image and
 * labels according to the cell style.
 */
#include "uikit/TableViewCell.h"

#include <algorithm>

#include "uikit/Font.h"

namespace ui {

ns::Ref<TableViewCell> TableViewCell::create(TableViewCellStyle style, const std::string& reuseIdentifier) {
    return make<TableViewCell>(style, reuseIdentifier);
}

// The content view is created after initWithFrame so it takes the 320×44 bounds, and its
// autoresizing keeps it sized if the cell's frame changes before the next layout.
void TableViewCell::initWithStyle(TableViewCellStyle style, const std::string& reuseIdentifier) {
    style_ = style;
    reuseIdentifier_ = reuseIdentifier;
    initWithFrame({0, 0, 320, 44});
    setBackgroundColor(Color::whiteColor());
    contentView_ = View::create(bounds());
    contentView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
}

ns::Ref<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = Label::create();
        // Subtitle uses 16pt for the main text; every other style uses 17pt.
        textLabel_->setFont(style_ == TableViewCellStyle::Subtitle ? Font::systemFontOfSize(16)
                                                                   : Font::systemFontOfSize(17));
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

ns::Ref<Label> TableViewCell::detailTextLabel() {
    // A Default cell never gets a detail label, so callers must handle nullptr on every call.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = Label::create();
        // Subtitle's detail text is 12pt under the title; Value1 also greys its detail text.
        detailTextLabel_->setFont(Font::systemFontOfSize(style_ == TableViewCellStyle::Subtitle ? 12 : 17));
        if (style_ == TableViewCellStyle::Value1) detailTextLabel_->setTextColor(Color::grayColor());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

ns::Ref<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = ImageView::create();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
    accessoryType_ = t;
    // Any previous mark is dropped on every call. A new one is made only when the type is not None
    // and no custom accessory view is set, while the type is always stored.
    if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
    builtInAccessory_.reset();
    if (t != TableViewCellAccessoryType::None && !accessoryView_) {
        // A plain mark standing for the system's chevron, check or info button.
        auto mark = Label::create({0, 0, 20, 20});
        mark->setTextAlignment(TextAlignment::Center);
        mark->setTextColor(t == TableViewCellAccessoryType::DisclosureIndicator ? Color::lightGrayColor()
                                                                                : tintColor());
        mark->setText(t == TableViewCellAccessoryType::Checkmark             ? "\xE2\x9C\x93"
                      : t == TableViewCellAccessoryType::DisclosureIndicator ? "\xE2\x80\xBA"
                                                                             : "i");
        builtInAccessory_ = mark;
        addSubview(mark);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(ns::Ref<View> view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
        builtInAccessory_.reset();
        addSubview(accessoryView_);
    } else {
        // Clearing the custom view rebuilds the built-in mark from the stored type.
        setAccessoryType(accessoryType_);
    }
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(ns::Ref<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 keeps the background behind the content view and the accessory.
    if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(ns::Ref<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    // Re-evaluating at once makes a new view appear immediately if the cell is already selected or
    // highlighted.
    showSelectedLook();
}

void TableViewCell::setIndentationLevel(long level) {
    indentationLevel_ = level;
    setNeedsLayout();
}

void TableViewCell::setIndentationWidth(double w) {
    indentationWidth_ = w;
    setNeedsLayout();
}

void TableViewCell::setSelected(bool on, bool animated) {
    selected_ = on;
    showSelectedLook();
}

void TableViewCell::setHighlighted(bool on, bool animated) {
    highlighted_ = on;
    showSelectedLook();
}

void TableViewCell::showSelectedLook() {
    // Either flag shows the look, unless the selection style is None. A default grey background is
    // made lazily, only when no custom view exists and the look must show.
    bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    if (!selectedBackgroundView_ && show && !defaultSelectedBackground_) {
        defaultSelectedBackground_ = View::create();
        defaultSelectedBackground_->setBackgroundColor(Color::colorWithWhite(0.85, 1));
    }
    auto look = selectedBackgroundView_ ? selectedBackgroundView_ : defaultSelectedBackground_;
    if (!look) return;
    if (show) {
        look->setFrame(bounds());
        // The look sits just above the cell's own background view while that view is still a
        // subview here; otherwise it goes to index 0. Either way it stays behind the content.
        if (backgroundView_ && backgroundView_->superview().get() == this)
            insertSubviewAboveSubview(look, backgroundView_);
        else
            insertSubviewAtIndex(look, 0);
    } else {
        look->removeFromSuperview();
    }
    // Labels and the image view switch to their highlighted appearance with the same flag.
    for (auto& label : {textLabel_, detailTextLabel_})
        if (label) label->setHighlighted(show);
    if (imageView_) imageView_->setHighlighted(show);
}

// Only the selected and highlighted flags are cleared; text, image and accessory stay as the
// previous row left them.
void TableViewCell::prepareForReuse() {
    setSelected(false, false);
    setHighlighted(false, false);
}

void TableViewCell::layoutSubviews() {
    cg::Rect b = bounds();
    double accessoryWidth = 0;
    auto accessory = accessoryView_ ? accessoryView_ : builtInAccessory_;
    if (accessory) {
        cg::Size s = accessory->frame().size;
        // The accessory keeps its own size and sits 15pt from the right edge, centred vertically.
        // For a 320×44 cell with a 20×20 mark this gives x 285 and y 12, an accessory width of 35,
        // and a content view 285 wide.
        accessory->setFrame({b.size.width - 15 - s.width, (b.size.height - s.height) / 2, s.width, s.height});
        accessoryWidth = s.width + 15;
    }
    contentView_->setFrame({0, 0, b.size.width - accessoryWidth, b.size.height});
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    if (defaultSelectedBackground_) defaultSelectedBackground_->setFrame(b);

    cg::Rect c = contentView_->bounds();
    // Indentation shifts the start. For example, level 2 at width 10 starts at 35, and an image
    // then moves the text a further image width plus 15.
    double x = 15 + indentationLevel_ * indentationWidth_;
    if (imageView_ && imageView_->image()) {
        cg::Size s = imageView_->sizeThatFits(c.size);
        s.height = std::min(s.height, c.size.height);
        imageView_->setFrame({x, (c.size.height - s.height) / 2, s.width, s.height});
        x += s.width + 15;
    } else if (imageView_) {
        // An image view without an image collapses to a zero rect so it takes no room.
        imageView_->setFrame(cg::RectZero);
    }
    // The 15pt right margin applies only without an accessory, since the accessory width already
    // includes its own 15pt gap.
    double right = c.size.width - (accessory ? 0 : 15);
    double width = std::max(0.0, right - x);
    switch (style_) {
        case TableViewCellStyle::Default:
            if (textLabel_) textLabel_->setFrame({x, 0, width, c.size.height});
            break;
        case TableViewCellStyle::Subtitle: {
            double h1 = textLabel_ ? textLabel_->sizeThatFits({width, c.size.height}).height : 0;
            double h2 = detailTextLabel_ ? detailTextLabel_->sizeThatFits({width, c.size.height}).height : 0;
            // The two labels are centred as one block. With content height 44, h1 20 and h2 15,
            // top is 4.5 and the detail starts at 24.5.
            double top = (c.size.height - h1 - h2) / 2;
            if (textLabel_) textLabel_->setFrame({x, top, width, h1});
            if (detailTextLabel_) detailTextLabel_->setFrame({x, top + h1, width, h2});
            break;
        }
        case TableViewCellStyle::Value1: {
            // The detail label gets its fitted width, capped at the available width, against the
            // right edge; the text label gets the remainder less an 8pt gap.
            double dw = detailTextLabel_ ? std::min(width, detailTextLabel_->sizeThatFits(c.size).width) : 0;
            if (detailTextLabel_) detailTextLabel_->setFrame({right - dw, 0, dw, c.size.height});
            if (textLabel_) textLabel_->setFrame({x, 0, std::max(0.0, width - dw - 8), c.size.height});
            break;
        }
        case TableViewCellStyle::Value2: {
            // The text label takes a fixed column of at most 67pt, and the detail label starts 6pt
            // after it.
            double lw = std::min(width, 67.0);
            if (textLabel_) textLabel_->setFrame({x, 0, lw, c.size.height});
            if (detailTextLabel_)
                detailTextLabel_->setFrame({x + lw + 6, 0, std::max(0.0, width - lw - 6), c.size.height});
            break;
        }
    }
}

std::string TableViewCell::describe() const {
    std::string s = "<TableViewCell frame = " + cg::StringFromRect(frame());
    // Text appears only when non-empty, and highlight is not reported.
    if (textLabel_ && !textLabel_->text().empty()) s += "; text = '" + textLabel_->text() + "'";
    if (selected_) s += "; selected";
    return s + ">";
}

}  // namespace ui
