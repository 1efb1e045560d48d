/*
 * Tests the layout and behaviour of the toolbar and the navigation bar. The toolbar test checks
 * that a fixed space and a custom view keep their widths with 8-point gaps. It also checks that a
 * flexible space takes the remaining width, and that an item's button forwards taps only while the
 * item is enabled. The navigation bar test pushes and pops items and checks the centred title and
 * the back button titled from the previous item. It also checks the delegate's veto on popping,
 * title views, hidden back buttons and title text attributes.
 */
#include <gtest/gtest.h>

#include "foundation/testing/Testing.h"
#include "uikit/Button.h"
#include "uikit/NavigationBar.h"
#include "uikit/Toolbar.h"

using namespace ui;

namespace {
class BarTest : public ns::testing::Test {};
}  // namespace

TEST_F(BarTest, ToolbarSharesSpaceBetweenFlexibleItemsAndKeepsFixedAndCustomWidths) {
    auto bar = Toolbar::create({0, 0, 320, 44});
    auto custom = View::create({0, 0, 60, 20});
    int taps = 0;
    auto done =
        BarButtonItem::createWithBarButtonSystemItem(BarButtonSystemItem::Done, [&](BarButtonItem*) { ++taps; });
    auto fixed = BarButtonItem::createWithBarButtonSystemItem(BarButtonSystemItem::FixedSpace);
    fixed->setWidth(30);
    auto flex = BarButtonItem::createWithBarButtonSystemItem(BarButtonSystemItem::FlexibleSpace);
    auto item = BarButtonItem::createWithCustomView(custom);
    bar->setItems({fixed, item, flex, done});
    bar->layoutIfNeeded();
    // 8 margin + 30 fixed width + 8 gap gives x 46. y 12 centres the 20-high view in the 44-point
    // bar.
    EXPECT_EQ(custom->frame(), (cg::Rect{8 + 30 + 8, 12, 60, 20}));
    auto button = std::dynamic_pointer_cast<Button>(done->view());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview(), bar);
    EXPECT_NEAR(button->frame().maxX(), 320 - 8, 1e-9);  // pushed to the right by the flexible space
    button->simulateTap();
    EXPECT_EQ(taps, 1);
    // Once the item is disabled, its button no longer runs the action.
    done->setEnabled(false);
    button->simulateTap();
    EXPECT_EQ(taps, 1);
    // The hairline is a subview at most one point high.
    bool hairline = false;
    for (auto& v : bar->subviews()) hairline |= v->bounds().size.height <= 1.0;
    EXPECT_TRUE(hairline);
    // The height fits to 44 even when a zero size is asked.
    EXPECT_EQ(bar->sizeThatFits({0, 0}).height, 44);
    bar->setItems({});
    // Clearing the items takes the custom view out of the bar.
    EXPECT_FALSE(custom->superview());
}

TEST_F(BarTest, NavigationBarShowsTitleItemsAndABackButtonThatPops) {
    auto bar = NavigationBar::create({0, 0, 320, 44});
    struct Delegate : NavigationBarDelegate {
        bool allowPop = true;
        int pops = 0;
        bool navigationBarShouldPopItem(NavigationBar&, NavigationItem&) override { return allowPop; }
        void navigationBarDidPopItem(NavigationBar&, NavigationItem&) override { ++pops; }
    };
    auto delegate = std::make_shared<Delegate>();
    bar->setDelegate(delegate);
    auto root = NavigationItem::create("Shows");
    auto page = NavigationItem::create("Late Night");
    bar->pushNavigationItem(root);
    bar->layoutIfNeeded();
    // With only one item pushed there is no back button.
    EXPECT_FALSE(bar->backButton());
    EXPECT_EQ(bar->titleLabel()->text(), "Shows");
    // 160 is half the 320-point width, so the title is centred.
    EXPECT_NEAR(bar->titleLabel()->frame().midX(), 160, 1e-9);
    bar->pushNavigationItem(page);
    auto share = BarButtonItem::createWithTitle("Share", BarButtonItemStyle::Plain);
    page->setRightBarButtonItem(share);
    bar->layoutIfNeeded();
    ASSERT_TRUE(bar->backButton());
    EXPECT_EQ(bar->backButton()->currentTitle(), "\xE2\x80\xB9 Shows");
    EXPECT_EQ(bar->titleLabel()->text(), "Late Night");
    ASSERT_TRUE(share->view());
    // The right item ends 8 points in from the right edge: 320 - 8 = 312.
    EXPECT_NEAR(share->view()->frame().maxX(), 312, 1e-9);
    delegate->allowPop = false;
    bar->backButton()->simulateTap();
    // The delegate vetoed the pop, so the top item is unchanged.
    EXPECT_EQ(bar->topItem(), page);
    delegate->allowPop = true;
    bar->backButton()->simulateTap();
    EXPECT_EQ(bar->topItem(), root);
    // Only the allowed pop reached the delegate's did-pop callback.
    EXPECT_EQ(delegate->pops, 1);
    ns::testing::runUntilIdle();
    // The popped item's views leave the bar only on a later run-loop turn.
    EXPECT_FALSE(share->view()->superview());

    // A custom back item's title, a hidden back button, a title view and the bar's size.
    root->setBackBarButtonItem(BarButtonItem::createWithTitle("All", BarButtonItemStyle::Plain));
    bar->pushNavigationItem(page);
    bar->layoutIfNeeded();
    // A back item set on the previous item gives the back button its title, instead of that item's
    // own title.
    EXPECT_EQ(bar->backButton()->currentTitle(), "\xE2\x80\xB9 All");
    page->setHidesBackButton(true);
    bar->layoutIfNeeded();
    EXPECT_FALSE(bar->backButton());
    auto logo = View::create({0, 0, 100, 30});
    page->setTitleView(logo);
    bar->layoutIfNeeded();
    // The title view is centred: x = (320 - 100) / 2 = 110, y = (44 - 30) / 2 = 7.
    EXPECT_EQ(logo->frame(), (cg::Rect{110, 7, 100, 30}));
    EXPECT_TRUE(bar->titleLabel()->isHidden());
    // The requested width of 768 is kept, and the height stays 44.
    EXPECT_EQ(bar->sizeThatFits({768, 0}), (cg::Size{768, 44}));
    TextAttributes attributes;
    attributes.font = Font::fontWithName("QIVModernLight", 18);
    attributes.foregroundColor = Color::whiteColor();
    bar->setTitleTextAttributes(attributes);
    page->setTitleView(nullptr);
    bar->layoutIfNeeded();
    // The attributes reach the title label once the title view is removed and the label is used
    // again.
    EXPECT_EQ(bar->titleLabel()->font()->fontName(), "QIVModernLight");
    EXPECT_EQ(bar->titleLabel()->textColor(), Color::whiteColor());
    // Layout settles: no pass asks for another.
    ns::testing::runUntilIdle();
}
