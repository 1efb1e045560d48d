/*
 * Drives a scroll view through simulated drags, flings, animated offset changes and paging on the
 * test clock. Each test checks both the final content offset and the exact order of delegate
 * callbacks. Recorder is the delegate: it logs each callback as a line and folds any run of
 * didScroll into one entry, which is flushed before the next logged callback. That way the
 * expected sequences do not depend on how many frames a motion took. Each test gets a 320×480 view
 * over 4800 points of content and a fresh Recorder.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/testing/Testing.h"
#include "uikit/ScrollView.h"

using namespace ui;
using Lines = std::vector<std::string>;

namespace {
class Recorder : public ScrollViewDelegate {
  public:
    Lines calls;
    // Counts didScroll calls since the last flush. Only whether the count is non-zero reaches the
    // journal.
    int scrolls = 0;
    // When set, replaces the deceleration target that the view proposes in willEndDragging.
    std::optional<cg::Point> retarget;
    // The velocity last passed to willEndDragging, kept so tests can check its units and sign.
    cg::Point velocity;
    void flushScrolls() {
        if (scrolls) calls.push_back("didScroll");
        scrolls = 0;
    }
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView& s) override {
        flushScrolls();
        // Records whether the view already reports dragging when it announces the drag begins. The
        // expected lines require that it does.
        calls.push_back(std::string("willBeginDragging") + (s.isDragging() ? " dragging" : ""));
    }
    void scrollViewWillEndDragging(ScrollView&, cg::Point v, cg::Point* target) override {
        flushScrolls();
        velocity = v;
        // Logs the target as proposed, before any retarget, so tests see the view's own
        // projection.
        calls.push_back("willEndDragging " + cg::StringFromPoint(*target));
        if (retarget) *target = *retarget;
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        flushScrolls();
        calls.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override {
        flushScrolls();
        calls.push_back("willBeginDecelerating");
    }
    void scrollViewDidEndDecelerating(ScrollView& s) override {
        flushScrolls();
        // The " still" suffix would show up if the view still reported decelerating after
        // announcing the end.
        calls.push_back(std::string("didEndDecelerating") + (s.isDecelerating() ? " still" : ""));
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override {
        flushScrolls();
        calls.push_back("didEndScrollingAnimation");
    }
    void scrollViewDidScrollToTop(ScrollView&) override {
        flushScrolls();
        calls.push_back("didScrollToTop");
    }
    // Flushes pending scrolls first so a trailing didScroll is not lost, then hands back the
    // journal and empties it.
    Lines take() {
        flushScrolls();
        auto out = calls;
        calls.clear();
        return out;
    }
};

class ScrollViewTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        scroll = ScrollView::create({0, 0, 320, 480});
        scroll->setContentSize({320, 4800});
        delegate = ns::make<Recorder>();
        scroll->setDelegate(delegate);
    }
    ns::Ref<ScrollView> scroll;
    ns::Ref<Recorder> delegate;
};
}  // namespace

TEST_F(ScrollViewTest, AFlickDeceleratesToTheProjectedTargetInThePlatformsOrder) {
    scroll->beginDragging();
    // Each drag of −20 adds 20 to the offset, giving 60 after three.
    for (int i = 0; i < 3; ++i) scroll->dragBy({0, -20});
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_EQ(scroll->contentOffset(), (cg::Point{0, 60}));
    // −1000 points per second reaches the delegate as 1 point per millisecond, with the sign
    // flipped to follow the offset.
    scroll->endDragging({0, -1000});
    // 1 point per millisecond carries 0.998 / 0.002 = 499 points further.
    EXPECT_DOUBLE_EQ(delegate->velocity.y, 1.0);
    EXPECT_TRUE(scroll->isDecelerating());
    ns::testing::advance(10);
    // The proposed target is 60 + 499 = 559, and ten seconds is long enough for deceleration to
    // finish.
    EXPECT_EQ(delegate->take(),
              (Lines{"willBeginDragging dragging", "didScroll", "willEndDragging {0, 559}", "didEndDragging decelerate",
                     "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
    EXPECT_NEAR(scroll->contentOffset().y, 559, 1e-9);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_FALSE(scroll->isDragging());
}

TEST_F(ScrollViewTest, TheDelegateMayMoveTheTargetAndADragWithoutVelocityStops) {
    struct Case {
        const char* name;
        cg::Point start;
        cg::Point drag;
        cg::Point velocity;
        std::optional<cg::Point> retarget;
        Lines expected;
        double finalY;
    };
    // Worked targets: from 150, −500 gives 150 + 0.5 × 499 = 399.5. From 4350, −3000 would pass
    // the last offset 4800 − 480 = 4320, so the target is clamped there. A pull to −40 above the
    // top bounces back to 0 and so still decelerates. Zero velocity inside the range stops at
    // once, with no deceleration callbacks.
    std::vector<Case> cases = {
        {"no velocity",
         {0, 100},
         {0, -50},
         {0, 0},
         std::nullopt,
         {"willBeginDragging dragging", "didScroll", "willEndDragging {0, 150}", "didEndDragging"},
         150},
        {"snapped by the delegate",
         {0, 100},
         {0, -50},
         {0, -500},
         cg::Point{0, 320},
         {"willBeginDragging dragging", "didScroll", "willEndDragging {0, 399.5}", "didEndDragging decelerate",
          "willBeginDecelerating", "didScroll", "didEndDecelerating"},
         320},
        {"pulled past the top bounces back",
         {0, 0},
         {0, 40},
         {0, 0},
         std::nullopt,
         {"willBeginDragging dragging", "didScroll", "willEndDragging {0, 0}", "didEndDragging decelerate",
          "willBeginDecelerating", "didScroll", "didEndDecelerating"},
         0},
        {"past the bottom, clamped",
         {0, 4300},
         {0, -50},
         {0, -3000},
         std::nullopt,
         {"willBeginDragging dragging", "didScroll", "willEndDragging {0, 4320}", "didEndDragging decelerate",
          "willBeginDecelerating", "didScroll", "didEndDecelerating"},
         4320},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentOffset(c.start);
        // Drops the didScroll caused by jumping to the start offset, so each case's journal holds
        // only its own drag.
        delegate->take();
        delegate->retarget = c.retarget;
        scroll->beginDragging();
        scroll->dragBy(c.drag);
        scroll->endDragging(c.velocity);
        ns::testing::advance(10);
        EXPECT_EQ(delegate->take(), c.expected);
        EXPECT_NEAR(scroll->contentOffset().y, c.finalY, 1e-9);
    }
}

TEST_F(ScrollViewTest, AnimatedOffsetChangesRunOnTheClockAndEndOnce) {
    scroll->setContentOffset({0, 300}, true);
    // An animated change leaves the offset untouched until the clock advances.
    EXPECT_EQ(scroll->contentOffset(), cg::PointZero);
    ns::testing::advance(0.15);
    double midway = scroll->contentOffset().y;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 300);
    // A new animated change replaces the first without ending it.
    scroll->setContentOffset({0, 600}, true);
    ns::testing::advance(0.3);
    EXPECT_EQ(scroll->contentOffset(), (cg::Point{0, 600}));
    // The interrupted first animation posts no end, so there is one folded didScroll and a single
    // didEndScrollingAnimation.
    EXPECT_EQ(delegate->take(), (Lines{"didScroll", "didEndScrollingAnimation"}));

    scroll->scrollRectToVisible({0, 1000, 320, 100}, false);
    // Showing y 1000–1100 in a 480-point view needs the smallest move that reveals it: 1100 − 480
    // = 620.
    EXPECT_EQ(scroll->contentOffset(), (cg::Point{0, 620}));
    scroll->scrollRectToVisible({0, 700, 320, 100}, true);  // already visible
    // The rect 700–800 already lies within the visible 620–1100, so no animation starts.
    EXPECT_FALSE(scroll->isScrollAnimating());
    // Returns true when a scroll starts. That scroll ends with didScrollToTop instead of
    // didEndScrollingAnimation.
    EXPECT_TRUE(scroll->scrollToTop());
    ns::testing::advance(0.3);
    EXPECT_EQ(scroll->contentOffset(), cg::PointZero);
    EXPECT_EQ(delegate->take(), (Lines{"didScroll", "didScrollToTop"}));
}

TEST_F(ScrollViewTest, PagingStopsOnTheNextPageInTheFlicksDirection) {
    // Five pages of 320 points. Starting at 640 puts the view on page 2.
    scroll->setContentSize({320 * 5, 480});
    scroll->setPagingEnabled(true);
    scroll->setContentOffset({640, 0});
    struct Case {
        double drag, velocity, page;
    };
    // Each case continues from where the last one stopped. With velocity, the view moves one page
    // in the flick's direction. Without velocity, the page nearest the release point wins: −200
    // from 960 releases at 760, which is 2.375 pages, so page 2.
    for (auto c :
         std::vector<Case>{{-40, -300, 3}, {40, 300, 2}, {-200, 0, 3}, {-60, 0, 3}, {100, 0, 3}, {200, 0, 2}}) {
        SCOPED_TRACE(c.drag);
        scroll->beginDragging();
        scroll->dragBy({c.drag, 0});
        scroll->endDragging({c.velocity, 0});
        ns::testing::advance(1);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 320 * c.page);
    }
}

TEST_F(ScrollViewTest, ATouchStopsDecelerationWhereItIs) {
    scroll->beginDragging();
    scroll->dragBy({0, -10});
    scroll->endDragging({0, -2000});
    ns::testing::advance(0.1);
    double y = scroll->contentOffset().y;
    // A new touch during deceleration freezes the offset where it is, and five further seconds
    // move nothing.
    scroll->beginDragging();
    EXPECT_FALSE(scroll->isDecelerating());
    ns::testing::advance(5);
    EXPECT_EQ(scroll->contentOffset().y, y);
    delegate->take();
    scroll->endDragging({0, 0});
    EXPECT_TRUE(delegate->take().empty());  // a touch that never moved is no drag
}
