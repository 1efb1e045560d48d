/*
 * Shows one child page at a time and turns pages by swipe or by an explicit call. The swipe
 * recognisers made in loadView call turnPage, which asks the data source for the neighbour and
 * passes it to show. show swaps the child controller. When the view is loaded, it brackets the
 * swap with appearance calls if on screen and defers removal of the old page to a pending
 * transition. setViewControllers also ends in show, so each page change passes through the same
 * swap and completion path.
 */
#include "uikit/PageViewController.h"

#include "foundation/RunLoop.h"
#include "uikit/Screen.h"

namespace ui {

ns::Ref<PageViewController> PageViewController::create(PageViewControllerTransitionStyle style,
                                                       PageViewControllerNavigationOrientation orientation) {
    auto pvc = make<PageViewController>();
    pvc->style_ = style;
    pvc->orientation_ = orientation;
    return pvc;
}

void PageViewController::loadView() {
    auto v = View::create(Screen::mainScreen()->bounds());
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    v->setClipsToBounds(true);
    // The gesture closures hold only a weak reference, so the view's recognisers do not keep the
    // controller alive.
    ns::Weak<PageViewController> weak = std::static_pointer_cast<PageViewController>(shared_from_this());
    bool horizontal = orientation_ == PageViewControllerNavigationOrientation::Horizontal;
    // A swipe towards the start of the axis shows the next page.
    for (auto [dir, forward] :
         {std::pair{horizontal ? SwipeGestureRecognizerDirectionLeft : SwipeGestureRecognizerDirectionUp, true},
          std::pair{horizontal ? SwipeGestureRecognizerDirectionRight : SwipeGestureRecognizerDirectionDown, false}}) {
        auto swipe = SwipeGestureRecognizer::create([weak, forward](GestureRecognizer&) {
            if (auto self = weak.lock())
                self->turnPage(forward ? PageViewControllerNavigationDirection::Forward
                                       : PageViewControllerNavigationDirection::Reverse);
        });
        swipe->setDirection(dir);
        v->addGestureRecognizer(swipe);
    }
    setView(v);
    // A page set before the view loaded is added here, because show skipped adding its view then.
    if (!pages_.empty()) {
        auto page = pages_.front();
        page->view()->setFrame(v->bounds());
        page->view()->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        v->addSubview(page->view());
    }
}

void PageViewController::setViewControllers(std::vector<ns::Ref<ViewController>> controllers,
                                            PageViewControllerNavigationDirection, bool animated,
                                            std::function<void(bool)> completion) {
    // Only the first controller is shown. An empty list or a null first entry is ignored without
    // calling completion.
    if (controllers.empty() || !controllers.front()) return;
    show(controllers.front(), animated, std::move(completion));
}

void PageViewController::show(const ns::Ref<ViewController>& to, bool animated, std::function<void(bool)> done) {
    finishPendingTransitions();
    auto from = pages_.empty() ? nullptr : pages_.front();
    if (from == to) {
        // Showing the current page again completes at once, synchronously, as finished.
        if (done) done(true);
        return;
    }
    pages_ = {to};
    addChildViewController(to);
    if (!isViewLoaded()) {
        if (from) {
            from->willMoveToParentViewController(nullptr);
            from->removeFromParentViewController();
        }
        to->didMoveToParentViewController(this);
        // Before the view loads, the swap is immediate, but completion is posted to the main run
        // loop, so it is never called synchronously here.
        if (done) ns::RunLoop::main().post([done] { done(true); });
        return;
    }
    bool onScreen = appearanceState() == AppearanceState::Appeared;
    // willMoveToParentViewController is sent whether or not the controller is on screen.
    // Appearance calls are made only when it is.
    if (from) from->willMoveToParentViewController(nullptr);
    if (onScreen) {
        if (from) {
            from->setAppearanceManagedByContainer(true);
            from->beginAppearanceTransition(false, animated);
        }
        to->setAppearanceManagedByContainer(true);
        to->beginAppearanceTransition(true, animated);
    }
    auto tv = to->view();
    tv->setFrame(view()->bounds());
    tv->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    view()->addSubview(tv);
    auto self = std::static_pointer_cast<PageViewController>(shared_from_this());
    // The old page's view stays until this runs after kTransitionDuration, or after 0 when not
    // animated. Only then is it removed and the new page told it moved in.
    beginPendingTransition(
        [self, from, to, onScreen, done] {
            if (from && from->isViewLoaded()) from->viewIfLoaded()->removeFromSuperview();
            if (onScreen) {
                if (from) from->endAppearanceTransition();
                to->endAppearanceTransition();
            }
            if (from) {
                from->setAppearanceManagedByContainer(false);
                from->removeFromParentViewController();
            }
            to->setAppearanceManagedByContainer(false);
            to->didMoveToParentViewController(self.get());
            if (done) done(true);
        },
        animated ? kTransitionDuration : 0);
}

bool PageViewController::turnPage(PageViewControllerNavigationDirection direction, bool completes) {
    auto ds = dataSource_.lock();
    // Returns false without a data source or a current page, and also below when the data source
    // has no neighbour.
    if (!ds || pages_.empty()) return false;
    finishPendingTransitions();
    auto current = pages_.front();
    auto next = direction == PageViewControllerNavigationDirection::Forward
                    ? ds->pageViewControllerViewControllerAfterViewController(*this, *current)
                    : ds->pageViewControllerViewControllerBeforeViewController(*this, *current);
    if (!next) return false;
    auto d = delegate_.lock();
    if (d) d->pageViewControllerWillTransitionToViewControllers(*this, {next});
    auto self = std::static_pointer_cast<PageViewController>(shared_from_this());
    std::vector<ns::Ref<ViewController>> previous{current};
    // With completes false, the delegate is told after 0.35 seconds that the turn did not
    // complete, and previous is still the current page.
    if (!completes) {
        // The turn springs back: the current page stays.
        beginPendingTransition(
            [self, previous] {
                if (auto d = self->delegate_.lock())
                    d->pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(*self, true,
                                                                                                      previous, false);
            },
            kTransitionDuration);
        return true;
    }
    // A completing turn is always animated. The delegate's did-finish call is chained onto show's
    // completion, with previous naming the page that left.
    show(next, true, [self, previous](bool finished) {
        if (auto d = self->delegate_.lock())
            d->pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(*self, finished, previous,
                                                                                              true);
    });
    return true;
}

}  // namespace ui
