#pragma once

#include "uikit/Control.h"

namespace ui {

// A row of dots, one per page, the current one highlighted. A tap on the left or right half
// moves one page back or forward and sends value-changed.
class PageControl : public Control {
  public:
    static ns::Ref<PageControl> create(const cg::Rect& frame = cg::RectZero);

    int numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return currentPage_; }
    // Clamped to the pages.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool on);
    std::optional<Color> pageIndicatorTintColor() const { return indicatorTint_; }
    void setPageIndicatorTintColor(std::optional<Color> c);
    std::optional<Color> currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(std::optional<Color> c);
    bool defersCurrentPageDisplay() const { return defers_; }
    void setDefersCurrentPageDisplay(bool on) { defers_ = on; }
    void updateCurrentPageDisplay() { setNeedsDisplay(); }

    // 7-point dots 9 points apart, 37 points high.
    cg::Size sizeForNumberOfPages(int pages) const;
    cg::Size sizeThatFits(cg::Size size) override { return sizeForNumberOfPages(numberOfPages_); }
    void endTracking(cg::Point point, Event* event) override;
    void drawRect(const cg::Rect& rect) override;

  private:
    void updateVisibility();

    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    bool defers_ = false;
    std::optional<Color> indicatorTint_, currentTint_;
};

}  // namespace ui
