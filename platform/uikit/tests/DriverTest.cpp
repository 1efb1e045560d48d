/*
 * Drives whole screens through ui::testing::Driver as a person would: finding views by text, type
 * or identifier, tapping, panning, typing, pressing alert buttons, answering system prompts,
 * rotating, taking screenshots and backgrounding. ShowList is a table controller that, inside a
 * navigation controller, pushes a page with a "watch" button whose action shows an alert, giving
 * the driver a flow from list to page to alert and back. DriverTest builds on ControllerTest and
 * also resets alert presentation so alerts never carry between tests. The gesture test runs its
 * cases in order on shared recognisers, each setup building on the previous ones.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ControllerTestSupport.h"
#include "uikit/AlertView.h"
#include "uikit/Button.h"
#include "uikit/NavigationController.h"
#include "uikit/PanGestureRecognizer.h"
#include "uikit/SystemPrompt.h"
#include "uikit/TableView.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/TextField.h"
#include "uikit/testing/Driver.h"

using namespace ui;
using namespace uitest;

namespace {

// A list of shows; a tap pushes a page with a button that asks for confirmation.
class ShowList : public ViewController, public TableViewDataSource, public TableViewDelegate {
  public:
    std::vector<std::string> shows{"Morning Desk", "City Lights", "Night Shift"};
    std::string confirmed;
    ns::Ref<TableView> table;
    // shared_from_this needs the controller to be owned by a reference already, which is why the
    // test creates it with ViewController::make.
    void loadView() override {
        table = TableView::create(Screen::mainScreen()->bounds());
        // The same object serves as data source and delegate.
        table->setDataSource(std::static_pointer_cast<ShowList>(shared_from_this()));
        table->setDelegate(std::static_pointer_cast<ShowList>(shared_from_this()));
        setView(table);
    }
    long tableViewNumberOfRowsInSection(TableView&, long) override { return static_cast<long>(shows.size()); }
    ns::Ref<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Show");
        // Reuses a free cell with the "Show" identifier and creates one otherwise.
        if (!cell) cell = TableViewCell::create(TableViewCellStyle::Default, "Show");
        cell->textLabel()->setText(shows[static_cast<std::size_t>(p.row)]);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
        // The page's title is the tapped show's name, which the test reads back from the top
        // controller.
        auto page = ViewController::create();
        page->setTitle(shows[static_cast<std::size_t>(p.row)]);
        auto button = Button::buttonWithType(ButtonType::System);
        button->setTitle("Watch", ControlStateNormal);
        button->setFrame({20, 100, 200, 44});
        // This identifier is what tapIdentifier("watch") finds.
        button->setAccessibilityIdentifier("watch");
        ns::Weak<ShowList> weak = std::static_pointer_cast<ShowList>(shared_from_this());
        button->addAction(
            [weak](Control*, Event*) {
                // No message, cancel button "Later" and one other button "Yes", the one the test
                // presses.
                auto alert = AlertView::create("Watch now?", std::nullopt, {}, "Later", {"Yes"});
                alert->show();
            },
            ControlEventTouchUpInside);
        page->view()->addSubview(button);
        // Requires this list to sit inside a navigation controller.
        navigationController()->pushViewController(page, true);
    }
};

class DriverTest : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // Alert presentation is global, so it is reset alongside the rest.
        AlertPresentation::resetForTesting();
    }
};
}  // namespace

TEST_F(DriverTest, UsesTheApplicationAsAPersonWould) {
    auto list = ViewController::make<ShowList>();
    auto nav = NavigationController::create(list);
    showWindow(nav);
    ui::testing::Driver driver;
    // settle lets pending layout and transitions finish before the screen is inspected.
    driver.settle();
    EXPECT_NE(driver.viewWithText("City Lights"), nullptr);
    // The three shows give three cells, found either by type or by class name.
    EXPECT_EQ(driver.findViewsOfType<TableViewCell>().size(), 3u);
    EXPECT_EQ(driver.findViews({.className = "TableViewCell"}).size(), 3u);

    ASSERT_TRUE(driver.tapText("City Lights"));
    driver.settle();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController()->title(), "City Lights");
    EXPECT_EQ(driver.viewWithText("Night Shift"), nullptr);  // the list left the screen

    ASSERT_TRUE(driver.tapIdentifier("watch"));
    // The tap ran the button's action, which showed one alert.
    ASSERT_EQ(driver.alerts().size(), 1u);
    EXPECT_EQ(driver.alerts()[0]->alertTitle(), "Watch now?");
    EXPECT_TRUE(driver.pressAlertButton("Yes"));
    // Pressing a button dismisses the alert.
    EXPECT_TRUE(driver.alerts().empty());

    auto tree = driver.describeTree();
    // The window's frame matches the 320×568 screen; the button line is matched with its leading
    // spaces as they appear in the tree.
    EXPECT_NE(tree.find("Window {{0, 0}, {320, 568}}"), std::string::npos) << tree;
    EXPECT_NE(tree.find("    Button {{20, 100}, {200, 44}} 'Watch' id=watch"), std::string::npos) << tree;
    EXPECT_NE(tree.find("NavigationBar"), std::string::npos);

    // The back button of the bar takes the person back.
    ASSERT_TRUE(driver.tapText("\xE2\x80\xB9 Shows") || driver.tap(nav->navigationBar()->backButton()));
    driver.settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    auto path = home() + "/shot.png";
    EXPECT_TRUE(driver.screenshot(path));
    // More than 100 bytes shows an image was written rather than an empty file.
    EXPECT_GT(std::filesystem::file_size(path), 100u);

    Application::sharedApplication()->beginIgnoringInteractionEvents();
    // While the application ignores interaction, taps fail.
    EXPECT_FALSE(driver.tapText("City Lights"));
    Application::sharedApplication()->endIgnoringInteractionEvents();
}

TEST_F(DriverTest, GestureRecognisersAreArbitratedLikeThePlatform) {
    auto root = ViewController::create();
    showWindow(root);
    auto outer = View::create({0, 0, 320, 300});
    auto inner = View::create({10, 10, 100, 100});
    outer->addSubview(inner);
    root->view()->addSubview(outer);
    std::vector<std::string> fired;
    auto innerTap = TapGestureRecognizer::create([&](GestureRecognizer&) { fired.push_back("inner"); });
    auto outerTap = TapGestureRecognizer::create([&](GestureRecognizer&) { fired.push_back("outer"); });
    inner->addGestureRecognizer(innerTap);
    outer->addGestureRecognizer(outerTap);
    ui::testing::Driver driver;

    struct Together : GestureRecognizerDelegate {
        bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                                                 GestureRecognizer&) override {
            return true;
        }
    };
    struct Refuse : GestureRecognizerDelegate {
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
    };
    auto together = ns::make<Together>();
    auto refuse = ns::make<Refuse>();
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::string> expected;
    };
    // Setups accumulate: each case keeps whatever earlier cases set.
    std::vector<Case> cases = {
        {"the deepest wins", [] {}, {"inner"}},
        {"simultaneous when a delegate allows", [&] { innerTap->setDelegate(together); }, {"inner", "outer"}},
        {"a refusal lets the next one win", [&] { innerTap->setDelegate(refuse); }, {"outer"}},
        {"waiting for another that recognizes fails",
         [&] {
             // Clearing the delegate undoes the refusal before the failure requirement is added.
             innerTap->setDelegate({});
             // Inner must wait for outer to fail; outer recognises, so inner never fires.
             innerTap->requireGestureRecognizerToFail(outerTap);
         },
         {"outer"}},
        {"a disabled one is skipped", [&] { outerTap->setEnabled(false); }, {"inner"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        fired.clear();
        // Each tap lands at the centre of the inner view.
        EXPECT_TRUE(driver.tap(inner));
        EXPECT_EQ(fired, c.expected);
    }
    // The centre of the 100×100 inner view, in its own coordinates.
    EXPECT_EQ(innerTap->locationInView(inner), (cg::Point{50, 50}));

    cg::Point translation, velocity;
    auto pan = PanGestureRecognizer::create([&](GestureRecognizer& g) {
        auto& p = static_cast<PanGestureRecognizer&>(g);
        // Values are read only once the pan has ended, so they describe the whole gesture.
        if (p.state() == GestureRecognizerState::Ended) {
            translation = p.translationInView(nullptr);
            velocity = p.velocityInView(nullptr);
        }
    });
    // A pan on outer must still receive a drag that starts on inner.
    outer->addGestureRecognizer(pan);
    EXPECT_TRUE(driver.pan(inner, {120, 0}, {800, 0}));
    // The driver reproduces the requested translation and velocity exactly.
    EXPECT_EQ(translation, (cg::Point{120, 0}));
    EXPECT_EQ(velocity, (cg::Point{800, 0}));
}

TEST_F(DriverTest, TypingPromptsTheDeviceAndTheSystem) {
    auto root = ViewController::create();
    showWindow(root);
    auto field = TextField::create({20, 100, 200, 30});
    field->setPlaceholder("Email");
    root->view()->addSubview(field);
    ui::testing::Driver driver;
    // The field is found through its placeholder text.
    ASSERT_TRUE(driver.typeText(driver.viewWithText("Email"), "ann@example.org"));
    EXPECT_EQ(field->text(), "ann@example.org");
    EXPECT_TRUE(driver.pressReturn());

    long answer = -1;
    SystemPrompt::show("Location", std::nullopt, {"Don't Allow", "Allow"}, [&](long i) { answer = i; });
    EXPECT_FALSE(driver.pressAlertButton("Allow"));  // prompts are answered as such
    // The callback receives the index of the chosen button, 1 for "Allow".
    EXPECT_TRUE(driver.answerSystemPrompt("Allow"));
    EXPECT_EQ(answer, 1);

    // Landscape right turns the 320×568 screen into a 568×320 window once settled.
    driver.rotate(DeviceOrientation::LandscapeRight);
    driver.settle();
    EXPECT_EQ(window->bounds().size, (cg::Size{568, 320}));
    driver.sendToBackground();
    EXPECT_EQ(Application::sharedApplication()->applicationState(), ApplicationState::NotRunning);  // never launched
}
