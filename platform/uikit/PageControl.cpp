/*
 * Draws a centred row of page dots and moves one page per tap. currentPage_ is kept within 0 and
 * numberOfPages_ - 1, and is 0 when there are no pages. Changing the page count re-clamps the
 * current page and refreshes visibility. A tap in the left or right half moves one step and sends
 * value-changed only when the page actually changes.
 */
#include "uikit/PageControl.h"

#include <algorithm>

#include "uikit/Graphics.h"

namespace ui {

ns::Ref<PageControl> PageControl::create(const cg::Rect& frame) { return make<PageControl>(frame); }

void PageControl::setNumberOfPages(int n) {
    // A negative count becomes 0. The current page is then re-clamped: with 5 pages on page 4,
    // setting 3 leaves page 2.
    numberOfPages_ = std::max(0, n);
    setCurrentPage(currentPage_);
    updateVisibility();
}

void PageControl::setCurrentPage(int page) {
    // For 0 pages the upper bound max(0, -1) is 0, so the page stays 0.
    currentPage_ = std::clamp(page, 0, std::max(0, numberOfPages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool on) {
    hidesForSinglePage_ = on;
    updateVisibility();
}

void PageControl::updateVisibility() {
    // When the flag is off, the hidden state is left as it is.
    if (hidesForSinglePage_) setHidden(numberOfPages_ <= 1);
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(std::optional<Color> c) {
    indicatorTint_ = c;
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(std::optional<Color> c) {
    currentTint_ = c;
    setNeedsDisplay();
}

cg::Size PageControl::sizeForNumberOfPages(int pages) const {
    if (pages <= 0) return {0, 37};
    // Each dot adds 7 and each gap 9. For 3 pages, 21 + 18 = 39 wide.
    return {pages * 7.0 + (pages - 1) * 9.0, 37};
}

void PageControl::endTracking(cg::Point point, Event*) {
    if (!pointCountsAsInside(point) || numberOfPages_ <= 1) return;
    // A tap left of centre goes back one page. On page 0 this clamps back to 0 and sends nothing.
    int page = point.x < bounds().midX() ? currentPage_ - 1 : currentPage_ + 1;
    page = std::clamp(page, 0, numberOfPages_ - 1);
    if (page == currentPage_) return;
    currentPage_ = page;
    // With deferral on, the value changes but the redraw waits for updateCurrentPageDisplay.
    if (!defers_) setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::drawRect(const cg::Rect&) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    if (!ctx || numberOfPages_ <= 0) return;
    cg::Rect b = bounds();
    cg::Size s = sizeForNumberOfPages(numberOfPages_);
    // The row is centred on the bounds. For width 100 and 3 pages, x starts at 50 - 19.5 = 30.5
    // and the dots sit at 30.5, 46.5 and 62.5, since the 16-point step is one dot plus one gap.
    double x = b.midX() - s.width / 2, y = b.midY() - 3.5;
    for (int i = 0; i < numberOfPages_; ++i) {
        Color c = i == currentPage_ ? currentTint_.value_or(Color::whiteColor())
                                    : indicatorTint_.value_or(Color::colorWithWhite(1, 0.3));
        ctx->setFillColor(c.CGColor());
        ctx->fillEllipseInRect({x + i * 16.0, y, 7, 7});
    }
}

}  // namespace ui
