/*
 * Exercises the control family: target-action and block registration by event on Button, per-state
 * button values and their fallback to the normal state, button content layout and sizing, slider
 * clamping and touch tracking, and the fixed sizes and clamps of Switch, PageControl,
 * ActivityIndicatorView and ProgressView. Target records which of its two actions ran, and box
 * builds a plain image of a given size for layout checks. Touches are driven by simulateTap or by
 * explicit began, moved and ended calls, and tests count action runs to tell user changes from
 * programmatic ones.
 */
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/testing/Testing.h"
#include "uikit/ActivityIndicatorView.h"
#include "uikit/Button.h"
#include "uikit/PageControl.h"
#include "uikit/ProgressView.h"
#include "uikit/Slider.h"
#include "uikit/StringDrawing.h"
#include "uikit/Switch.h"

using namespace ui;

namespace {
class ControlTest : public ns::testing::Test {};

class Target : public ns::Object {
  public:
    std::vector<std::string> calls;
    // The sender is passed through to the action; "tapped:null" would mean it arrived empty.
    void tapped(Button* b) { calls.push_back(b ? "tapped:button" : "tapped:null"); }
    void changed() { calls.push_back("changed"); }
};

ns::Ref<Image> box(double w, double h) {
    // Sizes are truncated to int for the bitmap and the image has scale 1, so points equal pixels.
    return Image::imageWithCGImage(cg::Image::create(static_cast<int>(w), static_cast<int>(h)), 1);
}
}  // namespace

TEST_F(ControlTest, TargetActionsByEventWithRemovalAndWeakTargets) {
    auto button = Button::create({0, 0, 100, 40});
    auto target = ns::make<Target>();
    // The target is registered by raw pointer and member pointer, without the button taking
    // ownership, as the end of the test relies on.
    button->addTarget(target.get(), &Target::tapped, ControlEventTouchUpInside);
    button->addTarget(target.get(), &Target::changed, ControlEventValueChanged | ControlEventTouchDown);
    std::vector<std::string> blocks;
    button->addAction([&](Control*, Event*) { blocks.push_back("outside"); }, ControlEventTouchUpOutside);
    // allControlEvents is the OR of every event with a target or action attached.
    EXPECT_EQ(button->allControlEvents(), unsigned(ControlEventTouchUpInside | ControlEventValueChanged |
                                                   ControlEventTouchDown | ControlEventTouchUpOutside));

    button->simulateTap();
    // A tap sends touch down first, reaching changed, then touch up inside, reaching tapped.
    EXPECT_EQ(target->calls, (std::vector<std::string>{"changed", "tapped:button"}));
    target->calls.clear();
    // A drag that ends far away is a touch up outside; a small slip still counts as inside.
    button->touchBegan({10, 10});
    // At x 150 the touch is still near enough to the 100-wide button to stay highlighted; at 300
    // it is not.
    button->touchMoved({150, 10});
    EXPECT_TRUE(button->isHighlighted());
    button->touchMoved({300, 10});
    EXPECT_FALSE(button->isHighlighted());
    // Ending away from the button fires touch up outside, which only the block handles; the target
    // saw just the touch down from the drag's start.
    button->touchEnded({300, 10});
    EXPECT_EQ(blocks, std::vector<std::string>{"outside"});
    EXPECT_EQ(target->calls, std::vector<std::string>{"changed"});

    target->calls.clear();
    // Removal is per event: this drops changed for touch down only.
    button->removeTarget(target.get(), &Target::changed, ControlEventTouchDown);
    button->sendActionsForControlEvents(ControlEventTouchDown | ControlEventValueChanged);
    EXPECT_EQ(target->calls, std::vector<std::string>{"changed"});  // still registered for value changed
    // A null target, an empty action and all events together clear every registration.
    button->removeTarget(nullptr, "", ControlEventAllEvents);
    EXPECT_EQ(button->allControlEvents(), 0u);

    button->addTarget(target.get(), &Target::tapped, ControlEventTouchUpInside);
    target.reset();  // gone: its action does not run
    // The tap must complete with no target left to receive it.
    button->simulateTap();

    auto disabled = Button::create({0, 0, 10, 10});
    int taps = 0;
    disabled->addAction([&](Control*, Event*) { ++taps; }, ControlEventTouchUpInside);
    // A disabled control takes no taps, and its state is exactly the disabled bit.
    disabled->setEnabled(false);
    disabled->simulateTap();
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(disabled->state(), unsigned(ControlStateDisabled));
}

TEST_F(ControlTest, ButtonValuesPerStateFallBackToNormal) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setTitle("Watch", ControlStateNormal);
    b->setTitle("Watching", ControlStateSelected);
    b->setTitleColor(Color::redColor(), ControlStateHighlighted);
    // Normal values serve any state without its own; a custom button's default title color is
    // white.
    EXPECT_EQ(b->currentTitle(), "Watch");
    EXPECT_EQ(b->currentTitleColor(), Color::whiteColor());
    b->setSelected(true);
    EXPECT_EQ(b->currentTitle(), "Watching");
    EXPECT_EQ(b->titleLabel()->text(), "Watching");
    b->setSelected(false);
    b->setHighlighted(true);
    // Highlighted has no title, so the normal one is used, while its own red color wins.
    EXPECT_EQ(b->currentTitle(), "Watch");
    EXPECT_EQ(b->currentTitleColor(), Color::redColor());
    EXPECT_EQ(b->titleLabel()->textColor(), Color::redColor());
    // Disabled has no title of its own and falls back to normal as well.
    EXPECT_EQ(b->titleForState(ControlStateDisabled), "Watch");
    auto system = Button::buttonWithType(ButtonType::System);
    // System buttons default to the system blue instead.
    EXPECT_EQ(system->currentTitleColor(), Color::systemBlueColor());
    EXPECT_EQ(system->buttonType(), ButtonType::System);
}

TEST_F(ControlTest, ButtonLaysOutImageAndTitleWithInsetsAndSizesToFit) {
    auto b = Button::create({0, 0, 200, 50});
    b->titleLabel()->setFont(Font::fontWithName("QIVModernLight", 13));
    b->setTitle("Watch", ControlStateNormal);
    b->setImage(box(20, 20), ControlStateNormal);
    // Measured with the label's own font so the expectations match the laid-out title width.
    cg::Size title = sizeWithFont("Watch", b->titleLabel()->font());
    b->layoutIfNeeded();
    // Image and title sit side by side, so the content width is their sum.
    double total = 20 + title.width;
    // Centred in 200×50: x is (200 - total) / 2 and y is (50 - 20) / 2 = 15.
    EXPECT_EQ(b->imageView()->frame(), (cg::Rect{(200 - total) / 2, 15, 20, 20}));
    EXPECT_EQ(b->titleLabel()->frame().origin.x, (200 - total) / 2 + 20);
    // With no insets the fitting size is the content alone, 20 high.
    EXPECT_EQ(b->sizeThatFits({0, 0}), (cg::Size{total, 20}));

    b->setContentEdgeInsets({5, 10, 5, 10});
    // Content insets add 10 + 10 to the width and 5 + 5 to the height.
    EXPECT_EQ(b->sizeThatFits({0, 0}), (cg::Size{total + 20, 30}));
    b->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
    b->setTitleEdgeInsets({0, 6, 0, 0});
    b->layoutIfNeeded();
    EXPECT_EQ(b->imageView()->frame().origin.x, 10);
    // Left aligned, the image starts at the content inset of 10 and the title follows it at 10 +
    // 20, moved a further 6 by its own inset.
    EXPECT_EQ(b->titleLabel()->frame().origin.x, 10 + 6 + 20);
    b->sizeToFit();
    // sizeToFit adopts the size sizeThatFits reported.
    EXPECT_EQ(b->frame().size, (cg::Size{total + 20, 30}));
    // The background image fills the bounds whatever the insets.
    b->setBackgroundImage(box(4, 4)->resizableImageWithCapInsets({1, 1, 1, 1}), ControlStateNormal);
    b->layoutIfNeeded();
    EXPECT_EQ(b->currentBackgroundImage()->capInsets(), (cg::EdgeInsets{1, 1, 1, 1}));
}

TEST_F(ControlTest, SliderClampsTracksAndReportsByContinuity) {
    auto slider = Slider::create({0, 0, 228, 31});
    int changes = 0;
    slider->addAction([&](Control*, Event*) { ++changes; }, ControlEventValueChanged);
    slider->setMaximumValue(10);
    // Out-of-range values are clamped to the minimum and maximum, here 0 and 10.
    slider->setValue(42);
    EXPECT_EQ(slider->value(), 10);
    slider->setValue(-1);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(changes, 0);  // setting is silent
    // The slider is built from three subviews; index 2 is checked below as the thumb.
    EXPECT_EQ(slider->subviews().size(), 3u);
    // The track is 228 wide with a 28-point thumb: x = 14 + v / 10 * 200.
    slider->touchBegan({14, 15});
    EXPECT_TRUE(slider->isTracking());
    // Moving to 114 gives (114 - 14) / 200 * 10 = 5.
    slider->touchMoved({114, 15});
    EXPECT_DOUBLE_EQ(slider->value(), 5);
    // Past the track's end the value clamps to 10.
    slider->touchMoved({500, 15});
    EXPECT_DOUBLE_EQ(slider->value(), 10);
    slider->touchEnded({500, 15});
    EXPECT_FALSE(slider->isTracking());
    // While continuous, each of the two moves reported a change.
    EXPECT_EQ(changes, 2);
    slider->setContinuous(false);
    slider->touchBegan({114, 15});
    // Not continuous: the move reports nothing until the touch ends.
    slider->touchMoved({64, 15});
    EXPECT_EQ(changes, 2);
    slider->touchEnded({64, 15});
    EXPECT_EQ(changes, 3);
    // x 64 maps to (64 - 14) / 200 * 10 = 2.5.
    EXPECT_DOUBLE_EQ(slider->value(), 2.5);
    slider->layoutIfNeeded();
    // The thumb centre sits at 64, so its frame starts at 64 - 14 = 50, and (31 - 28) / 2 = 1.5
    // centres it vertically.
    EXPECT_EQ(slider->subviews()[2]->frame(), (cg::Rect{50, 1.5, 28, 28}));
}

TEST_F(ControlTest, SwitchPageControlSpinnerAndProgress) {
    auto sw = Switch::create({10, 10, 200, 200});
    // A switch keeps its own 51×31 size whatever frame it is given.
    EXPECT_EQ(sw->frame().size, (cg::Size{51, 31}));
    int flips = 0;
    sw->addAction([&](Control*, Event*) { ++flips; }, ControlEventValueChanged);
    sw->simulateTap();
    EXPECT_TRUE(sw->isOn());
    sw->setOn(false);
    // setOn is programmatic and sends no event, so only the tap counted.
    EXPECT_EQ(flips, 1);

    auto pages = PageControl::create({0, 0, 100, 37});
    pages->setNumberOfPages(3);
    pages->setCurrentPage(7);
    // The current page clamps to the last page, index 2.
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(pages->sizeForNumberOfPages(3), (cg::Size{39, 37}));
    int moves = 0;
    pages->addAction([&](Control*, Event*) { ++moves; }, ControlEventValueChanged);
    pages->touchBegan({10, 10});
    pages->touchEnded({10, 10});
    // A tap at x 10, left of centre, steps one page back from 2 to 1 and reports it.
    EXPECT_EQ(pages->currentPage(), 1);
    EXPECT_EQ(moves, 1);
    pages->setHidesForSinglePage(true);
    pages->setNumberOfPages(1);
    // With a single page and hidesForSinglePage set, the control hides itself.
    EXPECT_TRUE(pages->isHidden());

    auto spinner = ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_EQ(spinner->frame().size, (cg::Size{37, 37}));
    // A spinner starts stopped, and by default stopped means hidden.
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    spinner->setHidesWhenStopped(false);
    spinner->stopAnimating();
    // With hidesWhenStopped off it stays visible after stopping.
    EXPECT_FALSE(spinner->isHidden());

    auto progress = ProgressView::create(ProgressViewStyle::Default);
    progress->setProgress(1.7);
    // Progress clamps to the range 0 to 1.
    EXPECT_EQ(progress->progress(), 1);
    progress->setProgress(-1);
    EXPECT_EQ(progress->progress(), 0);
}
