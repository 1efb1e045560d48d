/*
 * Tests alert presentation for four kinds of alert: the delegate-based alert view, the
 * action-based alert controller, the share sheet and the system prompt. Each shows up in the
 * shared list of visible alerts, and the test answers it there by button title. SetUp empties that
 * list after the base fixture's own setup, so topAlert and visibleAlerts only see this test's
 * alerts. Delegate callbacks are recorded as strings so their order can be compared. The run loop
 * is advanced to reach callbacks that arrive on a later turn.
 */
#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "uikit/ActivityViewController.h"
#include "uikit/AlertController.h"
#include "uikit/AlertView.h"
#include "uikit/SystemPrompt.h"

using namespace ui;
using namespace uitest;
using Lines = std::vector<std::string>;

namespace {
class AlertTest : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // Runs after the base SetUp so that alerts left by an earlier test are cleared from the
        // presentation list before this test shows its own.
        AlertPresentation::resetForTesting();
    }
};

// Records each delegate callback as one line with its button index. The click line also carries
// the alert's tag, which shows the delegate was handed the alert itself.
class Listener : public AlertViewDelegate {
  public:
    Lines calls;
    void alertViewClickedButtonAtIndex(AlertView& a, long i) override {
        calls.push_back("clicked " + std::to_string(i) + " tag " + std::to_string(a.tag()));
    }
    void alertViewWillDismissWithButtonIndex(AlertView&, long i) override {
        calls.push_back("willDismiss " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, long i) override {
        calls.push_back("didDismiss " + std::to_string(i));
    }
};
}  // namespace

TEST_F(AlertTest, AlertViewListsItselfAndTellsTheDelegateInOrder) {
    auto listener = ns::make<Listener>();
    {
        // The cancel title is placed first, so it takes index 0 and the first other title,
        // "Retry", takes index 1.
        auto alert = AlertView::create("WARNING", "Internet connection not available", listener, "OK", {"Retry"});
        alert->setTag(7);
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        alert->show();
        EXPECT_TRUE(alert->isVisible());
    }
    // The showing alert stays alive on its own.
    auto top = AlertPresentation::topAlert();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->alertTitle(), "WARNING");
    EXPECT_EQ(top->alertButtonTitles(), (Lines{"OK", "Retry"}));
    // An unknown title returns false and leaves the alert up, so the next press still finds it.
    EXPECT_FALSE(top->pressAlertButtonWithTitle("Nope"));
    EXPECT_TRUE(top->pressAlertButtonWithTitle("Retry"));
    EXPECT_TRUE(AlertPresentation::visibleAlerts().empty());
    // The click and will-dismiss callbacks arrive during the press. Did-dismiss only comes once
    // the run loop runs.
    EXPECT_EQ(listener->calls, (Lines{"clicked 1 tag 7", "willDismiss 1"}));
    ns::testing::runUntilIdle();
    EXPECT_EQ(listener->calls.back(), "didDismiss 1");

    // There is no cancel title here, so the button added afterwards takes index 0.
    auto second = AlertView::create(std::nullopt, "m", listener, std::nullopt);
    second->addButtonWithTitle("Only");
    second->show();
    // Dismissing in code adds "willDismiss 0" and "didDismiss 0" to the three earlier lines,
    // giving five.
    second->dismissWithClickedButtonIndex(0, true);
    ns::testing::runUntilIdle();
    EXPECT_EQ(listener->calls.size(), 5u);  // no click for a dismissal in code
    // Once dismissed, the alert no longer accepts a press.
    EXPECT_FALSE(second->pressAlertButtonAtIndex(0));
}

TEST_F(AlertTest, AlertControllerDismissesThenRunsTheHandler) {
    auto root = probe("Root", journal);
    showWindow(root);
    auto alert = AlertController::alertControllerWithTitle("Sign out?", std::nullopt, AlertControllerStyle::Alert);
    std::string chosen;
    alert->addAction(
        AlertAction::actionWithTitle("Cancel", AlertActionStyle::Cancel, [&](AlertAction& a) { chosen = a.title(); }));
    alert->addAction(AlertAction::actionWithTitle("Sign out", AlertActionStyle::Destructive,
                                                  [&](AlertAction& a) { chosen = a.title(); }));
    alert->addAction(AlertAction::actionWithTitle("Second cancel", AlertActionStyle::Cancel));
    // The second Cancel-style action is not kept, so only two actions remain.
    EXPECT_EQ(alert->actions().size(), 2u);
    root->presentViewController(alert, true);
    // Presentation is animated; one second of virtual time lets it finish before the alert is
    // listed.
    ns::testing::advance(1);
    ASSERT_EQ(AlertPresentation::visibleAlerts().size(), 1u);
    EXPECT_TRUE(AlertPresentation::topAlert()->pressAlertButtonWithTitle("Sign out"));
    // The handler has not run at the moment of the press. It runs only when the dismissal
    // completes, after another second.
    EXPECT_EQ(chosen, "");
    ns::testing::advance(1);
    EXPECT_EQ(chosen, "Sign out");
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(AlertPresentation::visibleAlerts().empty());
}

TEST_F(AlertTest, ShareSheetAndSystemPrompt) {
    auto root = probe("Root", journal);
    showWindow(root);
    auto share = ActivityViewController::create({ns::Value("Watch this"), ns::Value("http://127.0.0.1/x")});
    share->setExcludedActivityTypes({activity::Print, activity::AirDrop, activity::AssignToContact});
    std::optional<std::string> type;
    // Starts true, so the false seen after Cancel proves the handler ran and reported no
    // completion.
    bool completed = true;
    share->setCompletionHandler([&](const std::optional<std::string>& t, bool c) {
        type = t;
        completed = c;
    });
    root->presentViewController(share, false);
    ns::testing::runUntilIdle();
    auto titles = AlertPresentation::topAlert()->alertButtonTitles();
    // After the three exclusions the sheet lists eight buttons, with Cancel last.
    EXPECT_EQ(titles.size(), 8u);
    EXPECT_EQ(titles.back(), "Cancel");
    EXPECT_TRUE(AlertPresentation::topAlert()->pressAlertButtonWithTitle("Cancel"));
    ns::testing::advance(1);
    EXPECT_EQ(type, std::nullopt);
    EXPECT_FALSE(completed);

    long answer = -1;
    SystemPrompt::show("Allow \"Quorlo\" to access your location while you use the app?", std::nullopt,
                       {"Don't Allow", "Allow"}, [&](long i) { answer = i; });
    EXPECT_EQ(AlertPresentation::topAlert()->alertKind(), AlertPresentation::Kind::SystemPrompt);
    EXPECT_TRUE(AlertPresentation::topAlert()->pressAlertButtonWithTitle("Allow"));
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(AlertPresentation::visibleAlerts().empty());
}
