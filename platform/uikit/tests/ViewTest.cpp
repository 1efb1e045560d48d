/*
 * Checks View geometry, hierarchy, autoresizing, layout, drawing, hit-testing, conversion and
 * responder behaviour using small views built inside each test. Probe and the local subclasses
 * each override a hook or two to record calls or counts, so a test reads the order or number of
 * calls straight from those fields. Layout and drawing are deferred, and runUntilIdle drives them;
 * a check made before it sees only what the direct calls changed. Floating results from transforms
 * are compared through expectRectNear.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/testing/Testing.h"
#include "uikit/View.h"
#include "uikit/Window.h"

using namespace ui;

namespace {
constexpr double kPi = 3.14159265358979323846;

// Compares each of the four fields within eps and prints the whole rect on failure; used where
// rotation and scaling leave floating error.
void expectRectNear(const cg::Rect& a, const cg::Rect& b, double eps = 1e-9) {
    EXPECT_NEAR(a.origin.x, b.origin.x, eps) << cg::StringFromRect(a);
    EXPECT_NEAR(a.origin.y, b.origin.y, eps) << cg::StringFromRect(a);
    EXPECT_NEAR(a.size.width, b.size.width, eps) << cg::StringFromRect(a);
    EXPECT_NEAR(a.size.height, b.size.height, eps) << cg::StringFromRect(a);
}

// Records its hooks and layout passes.
class Probe : public View {
  public:
    std::vector<std::string> events;
    // Counts layoutSubviews calls only; the other hooks go into events.
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
    void didAddSubview(View* v) override { events.push_back("didAdd:" + std::to_string(v->tag())); }
    void willRemoveSubview(View* v) override {
        // The count is read inside the hook, so it shows how many subviews the superview still
        // holds at that moment.
        events.push_back("willRemove:" + std::to_string(v->tag()) + " count=" + std::to_string(subviews().size()));
    }
    void willMoveToSuperview(View* s) override { events.push_back(s ? "willMoveToSuperview" : "willMoveToNil"); }
    void didMoveToSuperview() override { events.push_back("didMoveToSuperview"); }
    void willMoveToWindow(Window* w) override { events.push_back(w ? "willMoveToWindow" : "willMoveToNoWindow"); }
    void didMoveToWindow() override { events.push_back("didMoveToWindow"); }
};

class ViewTest : public ns::testing::Test {};
}  // namespace

TEST_F(ViewTest, FrameBoundsCenterAndTransformAgree) {
    auto v = View::create({10, 20, 100, 50});
    EXPECT_EQ(v->center(), (cg::Point{60, 45}));
    EXPECT_EQ(v->bounds(), (cg::Rect{0, 0, 100, 50}));
    v->setTransform(cg::AffineTransformMakeScale(2, 2));
    // The 100 x 50 frame scaled by 2 about the center (60, 45) becomes 200 x 100 at (60 - 100, 45
    // - 50) = (-40, -5).
    expectRectNear(v->frame(), {-40, -5, 200, 100});
    EXPECT_EQ(v->bounds(), (cg::Rect{0, 0, 100, 50}));  // bounds stay
    v->setTransform(cg::AffineTransformMakeRotation(kPi / 2));
    // A quarter turn swaps the sides to 50 x 100 about the same center: (60 - 25, 45 - 50) = (35,
    // -5).
    expectRectNear(v->frame(), {35, -5, 50, 100});
    v->setTransform(cg::AffineTransformIdentity);
    v->setCenter({0, 0});
    // With the identity restored, a center of (0, 0) puts the 100 x 50 frame at (-50, -25).
    EXPECT_EQ(v->frame(), (cg::Rect{-50, -25, 100, 50}));
    v->setBounds({5, 5, 20, 10});
    // A 20 x 10 size about the center (0, 0) gives the origin (-10, -5); the bounds origin (5, 5)
    // does not move the frame.
    EXPECT_EQ(v->frame(), (cg::Rect{-10, -5, 20, 10}));  // grows about the center
    // Setting the frame under a scale keeps the scale: the bounds take frame / scale.
    v->setTransform(cg::AffineTransformMakeScale(2, 2));
    v->setFrame({0, 0, 40, 40});
    EXPECT_EQ(v->bounds().size, (cg::Size{20, 20}));
    expectRectNear(v->frame(), {0, 0, 40, 40});
}

TEST_F(ViewTest, SubviewOrderAndLayersFollowEveryInsertionForm) {
    auto parent = View::create({0, 0, 100, 100});
    auto a = View::create(), b = View::create(), c = View::create(), d = View::create();
    a->setTag(1);
    b->setTag(2);
    c->setTag(3);
    d->setTag(4);
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubviewAtIndex(c, 1);       // a c b
    parent->insertSubviewBelowSubview(d, a);  // d a c b
    // Returns the subview order as tags and also rebuilds that order from the layer's sublayers,
    // so every step checks that layer order follows view order.
    auto tags = [&] {
        std::string s;
        for (auto& v : parent->subviews()) s += std::to_string(v->tag());
        std::string l;
        for (auto& layer : parent->layer()->sublayers())
            for (auto& v : parent->subviews())
                if (v->layer() == layer) l += std::to_string(v->tag());
        EXPECT_EQ(s, l) << "layers follow views";
        return s;
    };
    EXPECT_EQ(tags(), "4132");
    parent->bringSubviewToFront(d);
    // d moves from first to last: 4132 becomes 1324.
    EXPECT_EQ(tags(), "1324");
    parent->sendSubviewToBack(b);
    // b moves from last to first: 1324 becomes 2134.
    EXPECT_EQ(tags(), "2134");
    parent->insertSubviewAboveSubview(b, c);
    // b leaves index 0 and goes in just after c: 2134 becomes 1324.
    EXPECT_EQ(tags(), "1324");
    parent->exchangeSubviewAtIndex(0, 3);
    // Positions 0 and 3 swap: 1324 becomes 4321.
    EXPECT_EQ(tags(), "4321");
    c->removeFromSuperview();
    EXPECT_EQ(tags(), "421");
    EXPECT_FALSE(c->superview());
    EXPECT_EQ(parent->viewWithTag(2), b);
    EXPECT_FALSE(parent->viewWithTag(3));
    EXPECT_TRUE(a->isDescendantOfView(parent));
    EXPECT_FALSE(parent->isDescendantOfView(a));
    // A view cannot become its own ancestor's subview.
    a->addSubview(parent);
    EXPECT_FALSE(parent->superview());
}

TEST_F(ViewTest, HooksRunInThePlatformsOrder) {
    auto window = Window::create({0, 0, 100, 100});
    auto parent = View::make<Probe>({0, 0, 50, 50});
    window->addSubview(parent);
    auto child = View::make<Probe>({});
    child->setTag(7);
    parent->addSubview(child);
    // Entering a superview that is already in a window runs the superview will, the window will
    // and did, then the superview did.
    EXPECT_EQ(child->events, (std::vector<std::string>{"willMoveToSuperview", "willMoveToWindow", "didMoveToWindow",
                                                       "didMoveToSuperview"}));
    EXPECT_EQ(parent->events.back(), "didAdd:7");
    child->events.clear();
    child->removeFromSuperview();
    // The superview hears of the removal while the subview is still there.
    EXPECT_EQ(parent->events.back(), "willRemove:7 count=1");
    // Removal sends the same four hooks with empty targets; the did hooks run even though there is
    // now no window or superview.
    EXPECT_EQ(child->events, (std::vector<std::string>{"willMoveToNil", "willMoveToNoWindow", "didMoveToWindow",
                                                       "didMoveToSuperview"}));
    EXPECT_FALSE(child->window());
}

TEST_F(ViewTest, AutoresizingMasksFollowTheSuperviewsSize) {
    struct Case {
        const char* name;
        unsigned mask;
        cg::Rect expected;
    };
    // Child (10, 20, 30, 40) in a 100 x 100 superview that grows to 200 x 150.
    std::vector<Case> cases = {
        {"none", ViewAutoresizingNone, {10, 20, 30, 40}},
        {"width", ViewAutoresizingFlexibleWidth, {10, 20, 130, 40}},
        {"left margin", ViewAutoresizingFlexibleLeftMargin, {110, 20, 30, 40}},
        {"right margin", ViewAutoresizingFlexibleRightMargin, {10, 20, 30, 40}},
        {"left and right",
         ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin,
         {10 + 100 * 10.0 / 70, 20, 30, 40}},
        {"width and height", ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight, {10, 20, 130, 90}},
        {"top and bottom",
         ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin,
         {10, 20 + 50 * 20.0 / 60, 30, 40}},
        {"all horizontal",
         ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleRightMargin,
         {10 + 10, 20, 30 + 30, 40}},
    };
    // The superview grows by 100 in width and 50 in height. A flexible width takes all 100 (30 to
    // 130); a flexible left margin alone takes it all (10 to 110); two flexible margins share it
    // by their sizes, the left getting 10 of the 70 total; all three share it as 10 : 30 : 60,
    // giving 10 + 10 and 30 + 30; top and bottom share the 50 as 20 : 40.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh parent and child, so every resize starts from the same 100 x 100
        // layout.
        auto parent = View::create({0, 0, 100, 100});
        auto child = View::create({10, 20, 30, 40});
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame({0, 0, 200, 150});
        expectRectNear(child->frame(), c.expected);
    }
    auto parent = View::create({0, 0, 100, 100});
    auto child = View::create({10, 20, 30, 40});
    child->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    parent->addSubview(child);
    // With autoresizesSubviews off, even a flexible-width child ignores the bounds change.
    parent->setAutoresizesSubviews(false);
    parent->setBounds({0, 0, 300, 100});
    EXPECT_EQ(child->frame(), (cg::Rect{10, 20, 30, 40}));
}

TEST_F(ViewTest, LayoutRunsOncePerTurnTopDownAndOnDemand) {
    auto parent = View::make<Probe>({0, 0, 100, 100});
    auto child = View::make<Probe>({0, 0, 10, 10});
    parent->addSubview(child);
    // Adding the subview gives each view one layout pass on the next turn.
    ns::testing::runUntilIdle();
    EXPECT_EQ(parent->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    // Repeated requests within one turn merge into a single pass that reaches both views.
    parent->setNeedsLayout();
    parent->setNeedsLayout();
    child->setNeedsLayout();
    EXPECT_EQ(parent->layouts, 1);  // not before the turn
    ns::testing::runUntilIdle();
    EXPECT_EQ(parent->layouts, 2);
    EXPECT_EQ(child->layouts, 2);
    child->setFrame({0, 0, 20, 20});  // a size change asks for layout
    // layoutIfNeeded runs the pending pass at once, so the next turn finds nothing left to do.
    parent->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 3);
    ns::testing::runUntilIdle();
    EXPECT_EQ(child->layouts, 3);
    child->setFrame({5, 5, 20, 20});  // a move does not
    ns::testing::runUntilIdle();
    EXPECT_EQ(child->layouts, 3);
}

TEST_F(ViewTest, HitTestingHonoursStateBoundsAndOverrides) {
    class Expanded : public View {
      public:
        bool pointInside(const cg::Point& p, Event*) override {
            // Widens the hit area by 10 on every side; for b that is 90 to 130 in root's
            // coordinates.
            return cg::RectContainsPoint(cg::RectInset(bounds(), -10, -10), p);
        }
    };
    auto root = View::create({0, 0, 200, 200});
    auto a = View::create({10, 10, 50, 50});
    auto b = View::make<Expanded>({100, 100, 20, 20});
    auto inner = View::create({5, 5, 10, 10});
    root->addSubview(a);
    root->addSubview(b);
    a->addSubview(inner);
    // (20, 20) is in a, and a's local (10, 10) falls in inner's 5 to 15 range, so the deepest view
    // answers.
    EXPECT_EQ(root->hitTest({20, 20}, nullptr), inner);
    EXPECT_EQ(root->hitTest({40, 40}, nullptr), a);
    EXPECT_EQ(root->hitTest({95, 95}, nullptr), b);  // within the expanded area
    // (85, 85) lies outside even b's widened 90 to 130 area, so root itself answers.
    EXPECT_EQ(root->hitTest({85, 85}, nullptr), root);
    inner->setUserInteractionEnabled(false);
    // A subview that does not take interaction is skipped and its superview answers.
    EXPECT_EQ(root->hitTest({20, 20}, nullptr), a);
    a->setHidden(true);
    EXPECT_EQ(root->hitTest({20, 20}, nullptr), root);
    a->setHidden(false);
    // An alpha as low as 0.005 takes a out of hit-testing, as hiding it does.
    a->setAlpha(0.005);
    EXPECT_EQ(root->hitTest({20, 20}, nullptr), root);
    EXPECT_FALSE(root->hitTest({300, 300}, nullptr));
}

TEST_F(ViewTest, ConvertsPointsAndRectsThroughTransformsAndBounds) {
    auto root = View::create({0, 0, 320, 480});
    auto a = View::create({10, 20, 100, 100});
    auto b = View::create({5, 5, 50, 50});
    root->addSubview(a);
    a->addSubview(b);
    // b's (1, 1) adds b's origin (5, 5) and a's origin (10, 20), giving (16, 26).
    EXPECT_EQ(b->convertPointToView(cg::Point{1, 1}, root.get()), (cg::Point{16, 26}));
    EXPECT_EQ(root->convertPointToView(cg::Point{16, 26}, b.get()), (cg::Point{1, 1}));
    // With no target view, the result here equals root's coordinates, since root sits at the
    // origin.
    EXPECT_EQ(b->convertPointToView(cg::Point{0, 0}, nullptr), (cg::Point{15, 25}));
    a->setBounds({0, 50, 100, 100});  // scrolled down by 50
    // A bounds origin of y = 50 shifts a's content up, so 25 becomes 25 - 50 = -25.
    EXPECT_EQ(b->convertPointToView(cg::Point{0, 0}, root.get()), (cg::Point{15, -25}));
    a->setBounds({0, 0, 100, 100});
    a->setTransform(cg::AffineTransformMakeScale(2, 2));  // about a's center (60, 70)
    cg::Point p = b->convertPointToView(cg::Point{0, 0}, root.get());
    // b's origin 5 is 45 short of a's bounds center 50, and the scale doubles that distance from
    // a's center.
    EXPECT_NEAR(p.x, 60 + (5 - 50) * 2, 1e-9);
    EXPECT_NEAR(p.y, 70 + (5 - 50) * 2, 1e-9);
    // b's 50 x 50 bounds double to 100 x 100, starting at 60 - 90 = -30 and 70 - 90 = -20.
    expectRectNear(b->convertRectToView(b->bounds(), root.get()), {-30, -20, 100, 100});
    cg::Point back = b->convertPointFromView(p, root.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
}

TEST_F(ViewTest, SizeToFitAndTagsAndTint) {
    class Fixed : public View {
      public:
        cg::Size sizeThatFits(cg::Size) override { return {33, 44}; }
    };
    auto v = View::make<Fixed>({5, 6, 1, 1});
    // The frame keeps its origin and takes the size from sizeThatFits.
    v->sizeToFit();
    EXPECT_EQ(v->frame(), (cg::Rect{5, 6, 33, 44}));
    auto parent = View::create();
    parent->addSubview(v);
    // The view has no tint of its own, so it shows system blue until its superview sets red.
    EXPECT_EQ(v->tintColor(), Color::systemBlueColor());
    parent->setTintColor(Color::redColor());
    EXPECT_EQ(v->tintColor(), Color::redColor());
}

TEST_F(ViewTest, DrawRectRunsInAPassOnceInAWindow) {
    class Drawing : public View {
      public:
        int draws = 0;
        void drawRect(const cg::Rect&) override { ++draws; }
    };
    auto v = View::make<Drawing>({0, 0, 10, 10});
    ns::testing::runUntilIdle();
    EXPECT_EQ(v->draws, 0);  // not in a window
    auto window = Window::create({0, 0, 100, 100});
    window->addSubview(v);
    ns::testing::runUntilIdle();
    EXPECT_EQ(v->draws, 1);
    // Two requests in one turn give one draw, and a turn with no request draws nothing.
    v->setNeedsDisplay();
    v->setNeedsDisplay();
    ns::testing::runUntilIdle();
    EXPECT_EQ(v->draws, 2);
    ns::testing::runUntilIdle();
    EXPECT_EQ(v->draws, 2);
}

TEST_F(ViewTest, EndEditingResignsTheFirstResponderInTheTree) {
    class Editable : public View {
      public:
        bool allow = true;
        bool canBecomeFirstResponder() const override { return true; }
        bool canResignFirstResponder() const override { return allow; }
    };
    auto root = View::create();
    auto e = View::make<Editable>({});
    root->addSubview(e);
    EXPECT_TRUE(e->becomeFirstResponder());
    EXPECT_TRUE(e->isFirstResponder());
    e->allow = false;
    // Without force, endEditing respects canResignFirstResponder and fails; with force it resigns
    // anyway.
    EXPECT_FALSE(root->endEditing(false));
    EXPECT_TRUE(e->isFirstResponder());
    EXPECT_TRUE(root->endEditing(true));
    EXPECT_FALSE(e->isFirstResponder());
    e->allow = true;
    e->becomeFirstResponder();
    // Leaving the tree resigns first responder status and leaves no next responder.
    e->removeFromSuperview();
    EXPECT_FALSE(e->isFirstResponder());
    EXPECT_EQ(e->nextResponder(), nullptr);
}
