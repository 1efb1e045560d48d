/*
 * Builds a cell from a content view that follows the cell's size, plus optional normal and
 * selected background views kept beneath it. The selected background is shown whenever the cell is
 * selected or highlighted and removed otherwise, and reuse clears both states.
 */
#include "uikit/CollectionViewCell.h"

namespace ui {

void CollectionViewCell::initWithFrame(const cg::Rect& frame) {
    CollectionReusableView::initWithFrame(frame);
    // The flexible width and height mask keeps the content view matching the cell when the cell is
    // resized.
    contentView_ = View::create(bounds());
    contentView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(ns::Ref<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        // Index 0 puts the background under the content view, which was added at init.
        insertSubviewAtIndex(backgroundView_, 0);
    }
}

void CollectionViewCell::setSelectedBackgroundView(ns::Ref<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    // Shows the new view at once if the cell is already selected or highlighted.
    showSelectedLook();
}

void CollectionViewCell::setSelected(bool on) {
    selected_ = on;
    showSelectedLook();
}

void CollectionViewCell::setHighlighted(bool on) {
    highlighted_ = on;
    showSelectedLook();
}

void CollectionViewCell::showSelectedLook() {
    if (!selectedBackgroundView_) return;
    if (selected_ || highlighted_) {
        selectedBackgroundView_->setFrame(bounds());
        // Keeps the selected look above the normal background but under the content view; with no
        // background it goes to the bottom.
        if (backgroundView_)
            insertSubviewAboveSubview(selectedBackgroundView_, backgroundView_);
        else
            insertSubviewAtIndex(selectedBackgroundView_, 0);
    } else {
        selectedBackgroundView_->removeFromSuperview();
    }
}

void CollectionViewCell::prepareForReuse() {
    // Clearing both flags also takes down the selected background, so a reused cell never starts
    // out looking selected.
    setSelected(false);
    setHighlighted(false);
}

void CollectionViewCell::layoutSubviews() {
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
}

std::string CollectionViewCell::describe() const {
    std::string s = "<CollectionViewCell frame = " + cg::StringFromRect(frame());
    if (auto a = appliedAttributes()) s += "; indexPath = " + a->indexPath.describe();
    if (selected_) s += "; selected";
    return s + ">";
}

}  // namespace ui
