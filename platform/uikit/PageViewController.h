#pragma once

#include <functional>
#include <vector>

#include "uikit/SwipeGestureRecognizer.h"
#include "uikit/ViewController.h"

namespace ui {

class PageViewController;

enum class PageViewControllerTransitionStyle { PageCurl = 0, Scroll = 1 };
enum class PageViewControllerNavigationOrientation { Horizontal = 0, Vertical = 1 };
enum class PageViewControllerNavigationDirection { Forward = 0, Reverse = 1 };

// The pages around the one shown (nullptr: none that way).
class PageViewControllerDataSource {
  public:
    virtual ~PageViewControllerDataSource() = default;
    virtual ns::Ref<ViewController> pageViewControllerViewControllerBeforeViewController(PageViewController& pvc,
                                                                                         ViewController& vc) = 0;
    virtual ns::Ref<ViewController> pageViewControllerViewControllerAfterViewController(PageViewController& pvc,
                                                                                        ViewController& vc) = 0;
};

// Told about the person's page turns (not about pages set in code).
class PageViewControllerDelegate {
  public:
    virtual ~PageViewControllerDelegate() = default;
    virtual void pageViewControllerWillTransitionToViewControllers(
        PageViewController& pvc, const std::vector<ns::Ref<ViewController>>& pendingViewControllers) {}
    virtual void pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(
        PageViewController& pvc, bool finished, const std::vector<ns::Ref<ViewController>>& previousViewControllers,
        bool transitionCompleted) {}
};

// Pages that turn one at a time: set in code (with a direction, animated or not, and a completion
// on the clock) or by the person's swipe, which asks the data source for the neighbour and tells
// the delegate before and after. The page shown is a child whose appearance follows the turns.
class PageViewController : public ViewController {
  public:
    static constexpr double kTransitionDuration = 0.35;

    static ns::Ref<PageViewController> create(
        PageViewControllerTransitionStyle style = PageViewControllerTransitionStyle::Scroll,
        PageViewControllerNavigationOrientation orientation = PageViewControllerNavigationOrientation::Horizontal);

    PageViewControllerTransitionStyle transitionStyle() const { return style_; }
    PageViewControllerNavigationOrientation navigationOrientation() const { return orientation_; }
    const std::vector<ns::Ref<ViewController>>& viewControllers() const { return pages_; }
    void setViewControllers(std::vector<ns::Ref<ViewController>> controllers,
                            PageViewControllerNavigationDirection direction, bool animated,
                            std::function<void(bool finished)> completion = nullptr);
    ns::Weak<PageViewControllerDataSource> dataSource() const { return dataSource_; }
    void setDataSource(ns::Weak<PageViewControllerDataSource> d) { dataSource_ = std::move(d); }
    ns::Weak<PageViewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<PageViewControllerDelegate> d) { delegate_ = std::move(d); }

    // The person's page turn (swipes on the view do this too); `completes` false is a turn
    // started and let go, which springs back. False when there is no page that way.
    bool turnPage(PageViewControllerNavigationDirection direction, bool completes = true);

    void loadView() override;

  private:
    void show(const ns::Ref<ViewController>& to, bool animated, std::function<void(bool)> done);

    PageViewControllerTransitionStyle style_ = PageViewControllerTransitionStyle::Scroll;
    PageViewControllerNavigationOrientation orientation_ = PageViewControllerNavigationOrientation::Horizontal;
    std::vector<ns::Ref<ViewController>> pages_;
    ns::Weak<PageViewControllerDataSource> dataSource_;
    ns::Weak<PageViewControllerDelegate> delegate_;
};

}  // namespace ui
