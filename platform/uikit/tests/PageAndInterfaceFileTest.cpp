/*
 * Tests page turning, interface files, captioning status, and loading remote images into views.
 * Pages acts as both data source and delegate over a fixed list of probe pages, and logs
 * transition calls into the journal the probes share, so everything lands in one ordered list. The
 * interface-file test registers builder lambdas and factories by name, loads them with an owner
 * whose outlet the builder fills, and then unregisters the nib. The loader test runs a local dev
 * server with a single image route. It checks the placeholder, memory and disk caching, a replaced
 * request being cancelled, a failed decode, and a released view getting no callback.
 */
#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "devserver/DevServer.h"
#include "foundation/Log.h"
#include "graphics/Image.h"
#include "uikit/Accessibility.h"
#include "uikit/ImageLoader.h"
#include "uikit/Label.h"
#include "uikit/Nib.h"
#include "uikit/PageViewController.h"
#include "uikit/Storyboard.h"
#include "uikit/testing/Driver.h"

using namespace ui;
using namespace uitest;
using Lines = std::vector<std::string>;

namespace {
class PagesTest : public ControllerTest {};

// Pages named A, B, C in a row.
class Pages : public PageViewControllerDataSource, public PageViewControllerDelegate {
  public:
    std::vector<ns::Ref<ProbeController>> pages;
    Journal journal;
    // Finds a page by object identity and returns -1 when the controller is not one of the pages.
    long indexOf(ViewController& vc) {
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].get() == &vc) return static_cast<long>(i);
        return -1;
    }
    ns::Ref<ViewController> pageViewControllerViewControllerBeforeViewController(PageViewController&,
                                                                                 ViewController& vc) override {
        long i = indexOf(vc);
        // Index 0 and a missing controller (-1) both have no page before them.
        return i > 0 ? pages[static_cast<std::size_t>(i - 1)] : nullptr;
    }
    ns::Ref<ViewController> pageViewControllerViewControllerAfterViewController(PageViewController&,
                                                                                ViewController& vc) override {
        long i = indexOf(vc);
        // The last page has no page after it; with three pages, index 2 gives 3 < 3, which is
        // false.
        return i + 1 < static_cast<long>(pages.size()) ? pages[static_cast<std::size_t>(i + 1)] : nullptr;
    }
    void pageViewControllerWillTransitionToViewControllers(PageViewController&,
                                                           const std::vector<ns::Ref<ViewController>>& p) override {
        // Only the first incoming controller is logged, since each turn here brings in one page.
        journal->push_back("willTransitionTo " + p.front()->describe());
    }
    void pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(
        PageViewController&, bool finished, const std::vector<ns::Ref<ViewController>>& previous,
        bool completed) override {
        // " finished" and " completed" are added only when true, so a turn that springs back logs
        // "finished" without "completed".
        journal->push_back("didFinish from " + previous.front()->describe() + (finished ? " finished" : "") +
                           (completed ? " completed" : ""));
    }
};
}  // namespace

TEST_F(PagesTest, PagesTurnInCodeAndBySwipes) {
    auto pages = ns::make<Pages>();
    pages->journal = journal;
    for (auto name : {"A", "B", "C"}) pages->pages.push_back(probe(name, journal));
    auto pvc = PageViewController::create();
    pvc->setDataSource(pages);
    pvc->setDelegate(pages);
    bool done = false;
    // The completion runs once the first page is in place and the run loop is idle.
    pvc->setViewControllers({pages->pages[0]}, PageViewControllerNavigationDirection::Forward, false,
                            [&](bool) { done = true; });
    showWindow(pvc);
    ns::testing::runUntilIdle();
    EXPECT_TRUE(done);
    take();

    ui::testing::Driver driver;
    // A left swipe turns forward to B. The whole containment and appearance sequence below arrives
    // once kTransitionDuration has passed.
    EXPECT_TRUE(driver.swipe(pvc->view(), SwipeGestureRecognizerDirectionLeft));
    ns::testing::advance(PageViewController::kTransitionDuration);
    EXPECT_EQ(take(),
              (Lines{"willTransitionTo <B>", "B.willMoveToParent", "A.willMoveToNil", "A.viewWillDisappear moving",
                     "B.viewDidLoad", "B.viewWillAppear moving", "A.viewDidDisappear moving", "B.viewDidAppear moving",
                     "A.didMoveToNil", "B.didMoveToParent", "didFinish from <A> finished completed"}));
    EXPECT_EQ(pvc->viewControllers().front(), pages->pages[1]);

    // A turn let go springs back; no page before the first.
    EXPECT_TRUE(pvc->turnPage(PageViewControllerNavigationDirection::Forward, false));
    ns::testing::advance(1);
    EXPECT_EQ(take(), (Lines{"willTransitionTo <C>", "didFinish from <B> finished"}));
    EXPECT_EQ(pvc->viewControllers().front(), pages->pages[1]);
    pvc->setViewControllers({pages->pages[0]}, PageViewControllerNavigationDirection::Reverse, true);
    ns::testing::advance(1);
    // A has no page before it, so the turn is refused and only one child remains.
    EXPECT_FALSE(pvc->turnPage(PageViewControllerNavigationDirection::Reverse));
    EXPECT_EQ(pvc->childViewControllers().size(), 1u);
}

TEST_F(PagesTest, InterfaceFilesBuildWithOutlets) {
    struct Owner : ns::Object {
        ns::Ref<Label> titleLabel;
    };
    // The builder makes a view holding a label, fills the owner's outlet when the owner is an
    // Owner, and returns the top-level objects as view then label. The checks below read the view
    // back from load<View> and the label from lastTopLevelObject.
    Nib::registerNib("TitleView", [](const ns::Ref<ns::Object>& owner) {
        auto view = View::create({0, 0, 320, 50});
        auto label = Label::create({10, 10, 300, 30});
        view->addSubview(label);
        if (auto o = std::dynamic_pointer_cast<Owner>(owner)) o->titleLabel = label;
        return std::vector<ns::Ref<ns::Object>>{view, label};
    });
    auto owner = ns::make<Owner>();
    auto view = Nib::load<View>("TitleView", owner);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(owner->titleLabel->superview(), view);
    EXPECT_NE(std::dynamic_pointer_cast<Label>(Nib::lastTopLevelObject("TitleView")), nullptr);
    ns::LogCapture logs;
    // An unregistered name gives an empty list and logs "Could not load NIB".
    EXPECT_TRUE(Nib::loadNibNamed("Missing").empty());
    EXPECT_TRUE(logs.contains("Could not load NIB"));

    // Registers "Main" with "root" as its first controller and a factory for each identifier.
    Storyboard::registerStoryboard(
        "Main", "root", {{"root", [] { return ViewController::create(); }}, {"settings", [] {
                                                                                 auto vc = ViewController::create();
                                                                                 vc->setTitle("Settings");
                                                                                 return vc;
                                                                             }}});
    auto board = Storyboard::storyboardWithName("Main");
    ASSERT_NE(board, nullptr);
    // The controller made from the "root" factory gets that identifier as its restoration
    // identifier.
    EXPECT_EQ(board->instantiateInitialViewController()->restorationIdentifier(), "root");
    EXPECT_EQ(board->instantiateViewControllerWithIdentifier("settings")->title(), "Settings");
    // An unknown identifier and an unknown storyboard name both give null.
    EXPECT_EQ(board->instantiateViewControllerWithIdentifier("nope"), nullptr);
    EXPECT_EQ(Storyboard::storyboardWithName("Other"), nullptr);
    // The registration is global, so it is removed here.
    Nib::unregisterNib("TitleView");

    int changes = 0;
    auto token = ns::NotificationCenter::defaultCenter().addObserverForName(
        "UIAccessibilityClosedCaptioningStatusDidChangeNotification", [&](const ns::Notification&) { ++changes; });
    AccessibilitySetClosedCaptioningEnabled(true);
    // Setting the same value again posts nothing: true, true, false gives 2 notifications.
    AccessibilitySetClosedCaptioningEnabled(true);
    EXPECT_TRUE(AccessibilityIsClosedCaptioningEnabled());
    AccessibilitySetClosedCaptioningEnabled(false);
    EXPECT_EQ(changes, 2);
    ns::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(PagesTest, ImagesLoadIntoViewsWithPlaceholderCacheAndCancellation) {
    // Resets the shared loader, so cache contents and load counts start at zero for this test.
    img::ImageLoader::resetForTesting();
    devserver::DevServer::Options options;
    // Starts the server without its built-in routes, so it answers only the route added below.
    options.registeredRoutes = false;
    devserver::DevServer server(options);
    auto bitmap = cg::Image::create(4, 3);
    bitmap->fill({1, 0, 0, 1});
    // A 4x3 red PNG is served for every name except broken.png. That name gets text labelled as a
    // PNG, so decoding it fails.
    auto png = bitmap->encodePNG();
    std::string bytes(reinterpret_cast<const char*>(png.data()), png.length());
    server.route("GET", "/img/:name", [bytes](const devserver::Request& r) {
        if (r.params.at("name") == "broken.png") return devserver::Response::text("not an image", "image/png");
        return devserver::Response::text(bytes, "image/png");
    });
    ASSERT_TRUE(server.start());
    // Builds an absolute URL on the running server and dereferences the optional.
    auto url = [&](const std::string& p) { return *ns::URL::URLWithString(server.url(p)); };
    auto loader = img::ImageLoader::sharedLoader();
    auto view = ImageView::create({0, 0, 40, 30});
    auto placeholder = Image::imageWithColor(Color::grayColor());

    int successes = 0, failures = 0;
    bool lastCached = true;
    // The placeholder is shown at once. After the network load the completion runs with cached
    // false, and the view takes the 4x3 image.
    loader->setImageWithURL(view, url("/img/a.png"), placeholder, [&](const ns::Ref<Image>&, bool cached) {
        ++successes;
        lastCached = cached;
    });
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(ns::testing::runUntil([&] { return successes == 1; }));
    EXPECT_FALSE(lastCached);
    EXPECT_EQ(view->image()->size(), (cg::Size{4, 3}));

    // Reuse: a second request for the view cancels the first.
    loader->setImageWithURL(view, url("/img/b.png"), placeholder, [&](const ns::Ref<Image>&, bool) { ++successes; });
    loader->setImageWithURL(view, url("/img/a.png"), nullptr, [&](const ns::Ref<Image>&, bool cached) {
        ++successes;
        lastCached = cached;
    });
    ns::testing::runUntilIdle();
    EXPECT_EQ(successes, 2);
    EXPECT_TRUE(lastCached);

    // The disk keeps what memory forgot; a broken image fails; a gone view hears nothing.
    loader->clearMemoryCache();
    std::size_t loads = loader->networkLoads();
    loader->setImageWithURL(view, url("/img/a.png"), nullptr, [&](const ns::Ref<Image>&, bool) { ++successes; });
    ns::testing::runUntilIdle();
    EXPECT_EQ(successes, 3);
    EXPECT_EQ(loader->networkLoads(), loads);
    // Undecodable bytes call the failure handler once.
    loader->setImageWithURL(view, url("/img/broken.png"), nullptr, nullptr, [&](const ns::Error&) { ++failures; });
    ASSERT_TRUE(ns::testing::runUntil([&] { return failures == 1; }));
    auto doomed = ImageView::create();
    loader->setImageWithURL(doomed, url("/img/c.png"), nullptr, [&](const ns::Ref<Image>&, bool) { ++successes; });
    // The view is released while its request is pending. The wait ends once the loader has made
    // two more network loads and holds two images in memory. successes stays 3, so the released
    // view's completion never ran.
    doomed.reset();
    ns::testing::runUntil([&] { return loader->networkLoads() == loads + 2 && loader->memoryCount() == 2; }, 5);
    EXPECT_EQ(successes, 3);
    server.stop();
}
