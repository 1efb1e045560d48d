/*
 * Tests view and layer animation under virtual time. The model value changes at once, while the
 * presentation value moves along the timing curve as ns::testing::advance moves the clock. It
 * covers when completions fire and their finished flag on interruption, beginning from the current
 * state, zero-duration and empty animations, and frames animated through position and bounds. It
 * also covers keyframes, transitions, repeating basic layer animations, and implicit layer
 * animations governed by transactions and a layer's own actions. shownAlpha reads the on-screen
 * opacity, and Completion counts handler calls and keeps the last finished flag.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Clock.h"
#include "foundation/testing/Testing.h"
#include "uikit/Animation.h"
#include "uikit/Layer.h"
#include "uikit/Transaction.h"
#include "uikit/View.h"
#include "uikit/Window.h"

using namespace ui;

namespace {
// Rotation is in radians; one full turn of "transform.rotation.z" is 2 * kPi.
constexpr double kPi = 3.14159265358979323846;

// Reads the presentation layer's opacity, not the model alpha. std::get throws if the variant
// holds anything but a double.
double shownAlpha(const ns::Ref<View>& v) {
    return std::get<double>(v->layer()->presentationValueForKeyPath("opacity"));
}

// The closure from fn captures this, so each Completion lives on the test's stack for as long as
// its animation can call it.
struct Completion {
    int calls = 0;
    std::optional<bool> finished;
    std::function<void(bool)> fn() {
        return [this](bool f) {
            ++calls;
            finished = f;
        };
    }
};

class AnimationTest : public ns::testing::Test {};
}  // namespace

TEST_F(AnimationTest, EndValuesAtOnceCompletionAfterDelayPlusDuration) {
    auto v = View::create({0, 0, 10, 10});
    Completion done;
    View::animate(
        0.3, 0.2, ViewAnimationOptionCurveLinear, [&] { v->setAlpha(0.5); }, done.fn());
    EXPECT_EQ(v->alpha(), 0.5);           // model value at once
    EXPECT_NEAR(shownAlpha(v), 1, 1e-9);  // still at the start during the delay
    ns::testing::advance(0.35);           // 0.15 into 0.3 s, linear
    EXPECT_NEAR(shownAlpha(v), 0.75, 1e-6);
    EXPECT_EQ(done.calls, 0);
    // 0.35 + 0.149 = 0.499 s, just short of the 0.2 s delay plus 0.3 s duration. The next 0.002 s
    // crosses 0.5 s and the completion fires exactly once, with true.
    ns::testing::advance(0.149);
    EXPECT_EQ(done.calls, 0);
    ns::testing::advance(0.002);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.finished, true);
    // A finished animation is removed from the layer, so the presentation falls back to the model
    // value of 0.5.
    EXPECT_TRUE(v->layer()->animationKeys().empty());
    EXPECT_EQ(shownAlpha(v), 0.5);
}

TEST_F(AnimationTest, InterruptionsCompleteAtOnceWithFinishedFalse) {
    // Each case interrupts a one-second alpha animation 0.1 s in.
    struct Case {
        const char* name;
        std::function<void(const ns::Ref<View>&)> interrupt;
        bool secondCompletes;
    };
    std::vector<Case> cases = {
        {"remove all animations", [](const ns::Ref<View>& v) { v->layer()->removeAllAnimations(); }, false},
        {"new animation of the property", [](const ns::Ref<View>& v) { View::animate(0.3, [&] { v->setAlpha(0); }); },
         true},
        {"new animation from the current state",
         [](const ns::Ref<View>& v) {
             View::animate(0.3, 0, ViewAnimationOptionBeginFromCurrentState, [&] { v->setAlpha(0); });
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = View::create({0, 0, 10, 10});
        Completion first;
        View::animate(
            1.0, [&] { v->setAlpha(0.5); }, first.fn());
        ns::testing::advance(0.1);
        c.interrupt(v);
        // The first completion fires during the interrupting call itself, not on a later run-loop
        // turn.
        EXPECT_EQ(first.calls, 1);
        EXPECT_EQ(first.finished, false);
        // Advancing well past the original one-second end checks that the completion is not called
        // a second time.
        ns::testing::advance(2);
        EXPECT_EQ(first.calls, 1);
    }
    // A change of another property leaves the first animation alone.
    auto v = View::create({0, 0, 10, 10});
    Completion first;
    View::animate(
        1.0, [&] { v->setAlpha(0.5); }, first.fn());
    View::animate(1.0, [&] { v->setCenter({50, 50}); });
    // 1.01 s is past the one-second duration; finished true shows the center animation did not
    // cancel the alpha one.
    ns::testing::advance(1.01);
    EXPECT_EQ(first.finished, true);
}

TEST_F(AnimationTest, BeginFromCurrentStateStartsWhereTheScreenIs) {
    auto v = View::create({0, 0, 10, 10});
    v->setAlpha(0);
    View::animate(0.3, 0, ViewAnimationOptionBeginFromCurrentState | ViewAnimationOptionCurveLinear,
                  [&] { v->setAlpha(0.5); });
    // Linear from 0 to 0.5 over 0.3 s, so 0.15 s in the shown value is 0.25.
    ns::testing::advance(0.15);
    EXPECT_NEAR(shownAlpha(v), 0.25, 1e-6);
    Completion hide;
    View::animate(
        0.3, 0, ViewAnimationOptionBeginFromCurrentState | ViewAnimationOptionCurveLinear, [&] { v->setAlpha(0); },
        hide.fn());
    EXPECT_NEAR(shownAlpha(v), 0.25, 1e-6);  // reverses from 0.25, not from 0.5
    // Halfway through the reverse from 0.25 to 0, the shown value is 0.125.
    ns::testing::advance(0.15);
    EXPECT_NEAR(shownAlpha(v), 0.125, 1e-6);
    // Without the option the new animation starts from the previous end value.
    View::animate(0.3, 0, ViewAnimationOptionCurveLinear, [&] { v->setAlpha(1); });
    // The new animation starts from the previous end value of 0, not from the 0.125 on screen. It
    // replaces the hide animation, so that completion reports false.
    EXPECT_NEAR(shownAlpha(v), 0, 1e-6);
    EXPECT_EQ(hide.finished, false);
}

TEST_F(AnimationTest, ZeroDurationAppliesAtOnceAndCompletesOnTheNextTurn) {
    auto v = View::create({0, 0, 10, 10});
    Completion done;
    View::animate(
        0,
        [&] {
            v->setCenter({100, 100});
        },
        done.fn());
    EXPECT_EQ(v->center(), (cg::Point{100, 100}));
    // A zero duration applies the change with no animation added to the layer.
    EXPECT_TRUE(v->layer()->animationKeys().empty());
    // The completion is still deferred to a later run-loop turn.
    EXPECT_EQ(done.calls, 0);
    ns::testing::runUntilIdle();
    EXPECT_EQ(done.finished, true);
    // An animation that changes nothing still completes after its duration.
    Completion idle;
    View::animate(
        0.15, [] {}, idle.fn());
    // 0.1 s is before the 0.15 s duration; after 0.2 s in total the empty animation has completed
    // with true.
    ns::testing::advance(0.1);
    EXPECT_EQ(idle.calls, 0);
    ns::testing::advance(0.1);
    EXPECT_EQ(idle.finished, true);
}

TEST_F(AnimationTest, FramesAnimateThroughPositionAndBounds) {
    auto v = View::create({0, 0, 100, 100});
    View::animate(1, 0, ViewAnimationOptionCurveLinear, [&] { v->setFrame({100, 0, 200, 100}); });
    EXPECT_EQ(v->frame(), (cg::Rect{100, 0, 200, 100}));
    // Halfway through a linear move from x 0 to 100 and width 100 to 200, the presented frame is
    // at x 50 with width 150.
    ns::testing::advance(0.5);
    auto shown = v->layer()->presentationLayer();
    EXPECT_NEAR(shown->frame().origin.x, 50, 1e-6);
    EXPECT_NEAR(shown->frame().size.width, 150, 1e-6);
}

TEST_F(AnimationTest, KeyframesTimeTheirPartsAndCompleteOnce) {
    auto v = View::create({0, 0, 10, 10});
    Completion done;
    View::animateKeyframes(
        1.0, 0, 0, [&] { View::addKeyframe(0.5, 0.5, [&] { v->setAlpha(0); }); }, done.fn());
    ns::testing::advance(0.25);
    EXPECT_NEAR(shownAlpha(v), 1, 1e-6);
    // 0.25 + 0.5 = 0.75 s, halfway between 0.5 and 1 s, so alpha is 0.5.
    ns::testing::advance(0.5);  // halfway through the key frame
    EXPECT_NEAR(shownAlpha(v), 0.5, 1e-6);
    // 1.05 s is past the end, so the single completion fires once with true.
    ns::testing::advance(0.3);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.finished, true);
}

TEST_F(AnimationTest, TransitionCompletesAfterItsDurationOrWhenRemoved) {
    auto v = View::create({0, 0, 10, 10});
    Completion done;
    bool ran = false;
    View::transitionWithView(
        v, 0.4, ViewAnimationOptionTransitionCrossDissolve, [&] { ran = true; }, done.fn());
    // The change block runs synchronously inside transitionWithView.
    EXPECT_TRUE(ran);
    ns::testing::advance(0.41);
    EXPECT_EQ(done.finished, true);
    Completion cut;
    // A null change block is accepted. Removing the layer's animations ends the transition at once
    // with finished false.
    View::transitionWithView(v, 0.4, ViewAnimationOptionTransitionCrossDissolve, nullptr, cut.fn());
    v->layer()->removeAllAnimations();
    EXPECT_EQ(cut.finished, false);

    auto parent = View::create({0, 0, 100, 100});
    auto a = View::create(), b = View::create();
    parent->addSubview(a);
    Completion swap;
    // transitionFromView takes a out of its parent and puts b into the same parent immediately.
    // The completion follows after the 0.2 s duration.
    View::transitionFromView(a, b, 0.2, 0, swap.fn());
    EXPECT_FALSE(a->superview());
    EXPECT_EQ(b->superview(), parent);
    ns::testing::advance(0.3);
    EXPECT_EQ(swap.finished, true);
}

TEST_F(AnimationTest, BasicLayerAnimationsByKeyPathRepeatAndAccumulate) {
    auto layer = Layer::layer();
    auto spin = BasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->setFromValue(0.0);
    spin->setToValue(2 * kPi);
    spin->setDuration(1);
    spin->setCumulative(true);
    // Cumulative with three repeats: each turn adds a full rotation to the previous end, so the
    // animation lasts three seconds.
    spin->setRepeatCount(3);
    struct Stop : AnimationDelegate {
        int stops = 0;
        bool finished = false;
        void animationDidStop(Animation&, bool f) override {
            ++stops;
            finished = f;
        }
    };
    auto delegate = std::make_shared<Stop>();
    spin->setDelegate(delegate);
    layer->addAnimation(spin, "spin");
    ns::testing::advance(1.25);  // second turn, a quarter in (default timing eases)
    double angle = std::get<double>(layer->presentationValueForKeyPath("transform.rotation.z"));
    // At 1.25 s the second turn is a quarter in: one full turn plus 2 * kPi times the default
    // curve evaluated at 0.25.
    double expected = 2 * kPi + 2 * kPi * MediaTimingFunction().evaluate(0.25);
    // std::remainder folds the difference into the range from minus kPi to kPi, so angles a whole
    // turn apart compare as equal.
    double wrapped = std::remainder(angle - expected, 2 * kPi);
    EXPECT_NEAR(wrapped, 0, 1e-6);
    EXPECT_TRUE(cg::Transform3DIsIdentity(layer->transform()));  // the model is untouched
    // At 3.25 s all three turns are over: the delegate is told once, with true, and the key is
    // removed.
    ns::testing::advance(2);
    EXPECT_EQ(delegate->stops, 1);
    EXPECT_TRUE(delegate->finished);
    EXPECT_FALSE(layer->animationForKey("spin"));

    auto forever = BasicAnimation::animationWithKeyPath("opacity");
    forever->setToValue(0.0);
    // An infinite repeat count never stops on its own. Only removal stops it, and then finished is
    // false.
    forever->setRepeatCount(Animation::kInfinity);
    auto d2 = std::make_shared<Stop>();
    forever->setDelegate(d2);
    layer->addAnimation(forever, "pulse");
    ns::testing::advance(100);
    EXPECT_EQ(d2->stops, 0);
    layer->removeAnimationForKey("pulse");
    EXPECT_EQ(d2->stops, 1);
    EXPECT_FALSE(d2->finished);
}

TEST_F(AnimationTest, FreeLayersAnimateImplicitlyOnceOnScreenUnlessActionsAreDisabled) {
    auto window = Window::create({0, 0, 100, 100});
    window->makeKeyAndVisible();
    auto layer = Layer::layer();
    layer->setFrame({0, 0, 10, 10});
    window->layer()->addSublayer(layer);
    layer->setOpacity(0.5);  // never drawn yet: no animation
    EXPECT_TRUE(layer->animationKeys().empty());
    // Rendering once counts as being on screen; from then on, property changes on a free layer get
    // implicit animations.
    window->renderImage();
    layer->setOpacity(0);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"opacity"});
    EXPECT_NEAR(std::get<double>(layer->presentationValueForKeyPath("opacity")), 0.5, 1e-9);
    // 0.26 s is enough for the implicit opacity animation to end and be removed.
    ns::testing::advance(0.26);
    EXPECT_TRUE(layer->animationKeys().empty());

    bool committed = false;
    Transaction::begin();
    // With actions disabled the change is applied without animation, yet the completion block
    // still runs on a later turn.
    Transaction::setDisableActions(true);
    Transaction::setCompletionBlock([&] { committed = true; });
    layer->setOpacity(1);
    Transaction::commit();
    EXPECT_TRUE(layer->animationKeys().empty());
    ns::testing::runUntilIdle();
    EXPECT_TRUE(committed);

    bool done = false;
    Transaction::begin();
    // The one-second transaction duration governs the implicit position animation. Its completion
    // has not run at 0.5 s and has run by 1.1 s.
    Transaction::setAnimationDuration(1.0);
    Transaction::setCompletionBlock([&] { done = true; });
    layer->setPosition({50, 50});
    Transaction::commit();
    ns::testing::advance(0.5);
    EXPECT_FALSE(done);
    ns::testing::advance(0.6);
    EXPECT_TRUE(done);

    // A view's own layer never animates outside view animations.
    auto v = View::create({0, 0, 10, 10});
    window->addSubview(v);
    window->renderImage();
    v->setAlpha(0.2);
    EXPECT_TRUE(v->layer()->animationKeys().empty());
}

TEST_F(AnimationTest, ALayersOwnActionsStopOrReplaceItsImplicitAnimations) {
    auto window = Window::create({0, 0, 100, 100});
    window->makeKeyAndVisible();
    auto layer = Layer::layer();
    layer->setFrame({0, 0, 10, 10});
    window->layer()->addSublayer(layer);
    window->renderImage();

    // Null actions: moving and resizing is immediate, other properties still animate.
    layer->setActions({{"position", nullptr}, {"bounds", nullptr}});
    layer->setFrame({20, 20, 30, 30});
    layer->setOpacity(0.5);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"opacity"});
    // The frame at 20,20 sized 30 by 30 has its center at 35,35, and that is shown at once.
    EXPECT_EQ(std::get<cg::Point>(layer->presentationValueForKeyPath("position")), (cg::Point{35, 35}));
    ns::testing::advance(1);

    // Cleared: the transaction's duration and timing apply again.
    layer->setActions({});
    Transaction::begin();
    Transaction::setAnimationDuration(0.15);
    Transaction::setAnimationTimingFunction(MediaTimingFunction::functionWithName(MediaTimingFunction::Name::Linear));
    layer->setPosition({45, 35});
    Transaction::commit();
    // Linear from x 35 to 45 over 0.15 s gives x 40 at 0.075 s.
    ns::testing::advance(0.075);
    EXPECT_NEAR(std::get<cg::Point>(layer->presentationValueForKeyPath("position")).x, 40, 1e-6);
    ns::testing::advance(0.076);
    EXPECT_TRUE(layer->animationKeys().empty());

    // An animation as the action is used in place of the implicit one.
    auto slow = BasicAnimation::animationWithKeyPath("opacity");
    slow->setDuration(2);
    slow->setTimingFunction(MediaTimingFunction::functionWithName(MediaTimingFunction::Name::Linear));
    // The animation given as the action replaces the implicit one. Without a fromValue it runs
    // from the current 0.5 to 1 linearly over 2 s, which is 0.75 at 1 s.
    layer->setActions({{"opacity", slow}});
    layer->setOpacity(1);
    ns::testing::advance(1);
    EXPECT_NEAR(std::get<double>(layer->presentationValueForKeyPath("opacity")), 0.75, 1e-6);
    ns::testing::advance(1.01);
    EXPECT_TRUE(layer->animationKeys().empty());
}
