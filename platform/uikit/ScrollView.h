#pragma once

#include "foundation/RunLoop.h"
#include "uikit/PanGestureRecognizer.h"
#include "uikit/View.h"

namespace ui {

class ScrollView;

// What a scroll view tells its delegate, in the platform's order: will begin dragging, did
// scroll (for every move), will end dragging (with the velocity in points per millisecond and a
// target offset the delegate may change), did end dragging (with whether it decelerates), will
// begin decelerating, did end decelerating; did end scrolling animation after an animated offset
// change.
class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    virtual void scrollViewWillEndDragging(ScrollView& scrollView, cg::Point velocity, cg::Point* targetContentOffset) {
    }
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView& scrollView) {}
};

// A view whose bounds' origin (the content offset) moves over a larger content. Animated moves,
// deceleration after a flick and bouncing back run on the run loop's clock at 60 frames a second,
// each frame telling the delegate it scrolled. There is no finger here: the driver (or a test)
// drags with beginDragging / dragBy / endDragging.
class ScrollView : public View {
  public:
    static constexpr double DecelerationRateNormal = 0.998;
    static constexpr double DecelerationRateFast = 0.99;
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kFrameInterval = 1.0 / 60;

    ~ScrollView() override;
    static ns::Ref<ScrollView> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    cg::Size contentSize() const { return contentSize_; }
    virtual void setContentSize(cg::Size size);
    cg::Point contentOffset() const { return bounds().origin; }
    // Stops any animation or deceleration under way.
    void setContentOffset(cg::Point offset) { setContentOffset(offset, false); }
    void setContentOffset(cg::Point offset, bool animated);
    cg::EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(cg::EdgeInsets insets);
    cg::EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(cg::EdgeInsets insets) { indicatorInsets_ = insets; }
    // Scrolls as little as needed to show the rectangle (in content coordinates).
    void scrollRectToVisible(cg::Rect rect, bool animated);
    // The smallest and largest offsets the content allows (insets included).
    cg::Point minimumContentOffset() const;
    cg::Point maximumContentOffset() const;

    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsH_ = on; }
    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool on) { showsV_ = on; }
    void flashScrollIndicators() {}
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate) { decelerationRate_ = rate; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool on) { directionalLock_ = on; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool on) { delaysContentTouches_ = on; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool on) { canCancelContentTouches_ = on; }
    double zoomScale() const { return 1; }

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    // Whether an animated offset change or deceleration is under way.
    bool isScrollAnimating() const { return animation_.timer != 0; }

    ns::Weak<ScrollViewDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<ScrollViewDelegate> d) { delegate_ = std::move(d); }
    const ns::Ref<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    // ---- The finger (driver) ----------------------------------------------------------------
    // Touches down: stops an animation or deceleration where it is.
    void beginDragging();
    // The finger moved by `delta` since the last move: the content follows it (at half the pace
    // beyond the edges when bouncing, not at all there otherwise). The first move starts dragging.
    void dragBy(cg::Point delta);
    // The finger lifts with its velocity (points per second): the target is projected with the
    // deceleration rate (or the next page), offered to the delegate, and the content decelerates
    // to it (or bounces back inside the edges).
    void endDragging(cg::Point velocity);
    // The status bar tap: animates to the top when the delegate agrees.
    bool scrollToTop();
    // Runs an animation or deceleration under way to its end at once.
    void finishScrollAnimation();

    std::string describe() const override;

  protected:
    // Called after every change of the content offset (before the delegate hears of it).
    virtual void contentOffsetDidChange() { setNeedsLayout(); }
    // Where a flick is to stop before the delegate sees it (a collection view asks its layout).
    virtual cg::Point proposedTargetContentOffset(cg::Point proposed, cg::Point velocity) { return proposed; }
    // Moves the offset and tells the delegate (when it changed).
    void applyContentOffset(cg::Point offset);
    cg::Point clampOffset(cg::Point offset) const;
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;

  private:
    enum class Motion { None, Animation, Deceleration, ScrollToTop };
    struct Animation {
        Motion motion = Motion::None;
        cg::Point from, to;
        double start = 0, duration = 0;
        ns::RunLoop::TimerId timer = 0;
    };
    void startMotion(Motion motion, cg::Point to, double duration);
    void stepMotion();
    void endMotion(bool notify);
    cg::Point motionPosition(double t) const;

    cg::Size contentSize_;
    cg::EdgeInsets contentInset_, indicatorInsets_;
    bool paging_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false, alwaysBounceHorizontal_ = false;
    bool showsH_ = true, showsV_ = true;
    double decelerationRate_ = DecelerationRateNormal;
    bool scrollEnabled_ = true;
    bool scrollsToTop_ = true;
    bool directionalLock_ = false;
    bool delaysContentTouches_ = true, canCancelContentTouches_ = true;
    bool tracking_ = false, dragging_ = false, decelerating_ = false;
    cg::Point dragStartOffset_;
    Animation animation_;
    ns::Weak<ScrollViewDelegate> delegate_;
    ns::Ref<PanGestureRecognizer> pan_;
};

}  // namespace ui
