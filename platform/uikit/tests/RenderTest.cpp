/*
 * Checks the UI toolkit's software renderer by reading back pixels from rendered windows and
 * snapshots. The fixture resets the main screen after each test, so a size and scale set by one
 * test start fresh in the next. px turns one RGBA pixel into an array, so an expected colour can
 * be compared in a single assertion. scene() builds a window that mixes every drawing feature. It
 * is used for an off-screen snapshot of one subview and for a whole-window comparison against a
 * stored PNG, which an environment variable can rewrite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "foundation/testing/Testing.h"
#include "uikit/GradientLayer.h"
#include "uikit/Graphics.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"
#include "uikit/ShapeLayer.h"
#include "uikit/Window.h"

using namespace ui;

namespace {
constexpr double kPi = 3.14159265358979323846;

class RenderTest : public ns::testing::Test {
  protected:
    // Resets the screen that tests configure through Screen::setMainScreen before the base
    // tear-down runs, so no test inherits another's screen size or scale.
    void TearDown() override {
        Screen::resetForTesting();
        ns::testing::Test::TearDown();
    }
};

// Coordinates are in image pixels, not points, and the components come back as 0–255 in R, G, B, A
// order, which is the order the expected arrays below use.
std::array<int, 4> px(const ns::Ref<cg::Image>& img, int x, int y) {
    std::uint8_t c[4];
    img->pixelRGBA(x, y, c);
    return {c[0], c[1], c[2], c[3]};
}

// A small scene with every kind of drawing: backgrounds, borders, corners, shadow, gradient,
// shape, text and images.
ns::Ref<Window> scene() {
    // The window is made key and visible because, as the first test shows, a hidden window renders
    // as black.
    auto window = Window::create({0, 0, 160, 100});
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    auto card = View::create({8, 8, 70, 50});
    card->setBackgroundColor(Color::colorWithHex(0x2b2b2b));
    card->layer()->setCornerRadius(8);
    card->layer()->setBorderWidth(2);
    card->layer()->setBorderColor(Color::colorWithHex(0x34b5e5));
    card->layer()->setShadowOpacity(0.8);
    card->layer()->setShadowOffset({2, 2});
    card->layer()->setShadowRadius(2);
    window->addSubview(card);
    // The gradient covers the card's lower 20 points (y 30 to 50), below the label, fading from
    // clear to 70% black.
    auto gradient = GradientLayer::layer();
    gradient->setFrame({0, 30, 70, 20});
    gradient->setColors({Color::clearColor(), Color::colorWithWhite(0, 0.7)});
    card->layer()->addSublayer(gradient);
    auto label = Label::create({6, 6, 60, 20});
    label->setFont(Font::fontWithName("QIVModernBold", 14));
    label->setTextColor(Color::whiteColor());
    label->setText("Quorlo");
    card->addSubview(label);
    auto ring = ShapeLayer::layer();
    cg::Path path;
    // A full circle that starts at the top (−π/2) and runs round to 3π/2. With strokeEnd 0.5 only
    // its first half is stroked, and with no fill the inside stays white.
    path.addArc({120, 30}, 16, -kPi / 2, 3 * kPi / 2, true);
    ring->setPath(path);
    ring->setFillColor(std::nullopt);
    ring->setStrokeColor(Color::redColor());
    ring->setLineWidth(4);
    ring->setStrokeEnd(0.5);
    window->layer()->addSublayer(ring);
    auto icon = ImageView::createWithImage(Image::imageNamed("quo_g_btn_play_001"));
    icon->setFrame({90, 60, 28, 28});
    icon->setBackgroundColor(Color::colorWithHex(0x1e1e1e));
    window->addSubview(icon);
    // A 45° rotation and 60% alpha give slanted, anti-aliased edges that blend over the white
    // window.
    auto rotated = View::create({130, 62, 20, 20});
    rotated->setBackgroundColor(Color::colorWithHex(0x6a1b9a));
    rotated->setTransform(cg::AffineTransformMakeRotation(kPi / 4));
    rotated->setAlpha(0.6);
    window->addSubview(rotated);
    // A black view covering the whole window but hidden. If hidden views were drawn, the reference
    // image would be all black.
    auto hidden = View::create({0, 0, 160, 100});
    hidden->setBackgroundColor(Color::blackColor());
    hidden->setHidden(true);
    window->addSubview(hidden);
    return window;
}
}  // namespace

TEST_F(RenderTest, PixelsFollowBackgroundsAlphaClippingCornersAndScale) {
    // The window is 40×30 points at scale 2, so the image is 80×60 pixels and each pixel
    // coordinate below is twice its point coordinate.
    Screen::setMainScreen({40, 30}, 2);
    auto window = Window::create({0, 0, 40, 30});
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    auto red = View::create({0, 0, 20, 30});
    red->setBackgroundColor(Color::redColor());
    auto blue = View::create({20, 0, 20, 30});
    blue->setBackgroundColor(Color::blueColor());
    blue->setAlpha(0.5);
    auto clip = View::create({2, 2, 10, 10});
    clip->setClipsToBounds(true);
    auto overflow = View::create({5, 5, 30, 30});
    overflow->setBackgroundColor(Color::greenColor());
    window->addSubview(red);
    window->addSubview(blue);
    red->addSubview(clip);
    clip->addSubview(overflow);
    auto image = window->renderImage();
    ASSERT_EQ(image->width(), 80);
    ASSERT_EQ(image->height(), 60);
    // Pixel (2, 50) is point (1, 25), which is inside the red view and below the clip view, whose
    // bottom edge is at point 12.
    EXPECT_EQ(px(image, 2, 50), (std::array<int, 4>{255, 0, 0, 255}));
    // Blending 50% blue over white gives 255 × 0.5 = 127.5 in red and green, which comes out as
    // 127.
    EXPECT_EQ(px(image, 60, 10), (std::array<int, 4>{127, 127, 255, 255}));  // half blue over white
    // Pixel (20, 20) is point (10, 10). The overflow view begins at (7, 7) in window points, so
    // green shows there.
    EXPECT_EQ(px(image, 20, 20), (std::array<int, 4>{0, 255, 0, 255}));      // inside the clip
    // Pixel (30, 30) is point (15, 15), past the clip edge at 12. The overflow's green is cut off
    // there and red shows.
    EXPECT_EQ(px(image, 30, 30), (std::array<int, 4>{255, 0, 0, 255}));      // clipped away
    // The radius is set while the view is hidden: the next render draws white where red was, and
    // the radius appears once the view is shown again.
    red->setHidden(true);
    red->layer()->setCornerRadius(5);
    image = window->renderImage();
    EXPECT_EQ(px(image, 2, 50), (std::array<int, 4>{255, 255, 255, 255}));
    red->setHidden(false);
    image = window->renderImage();
    // Pixel (0, 0) lies in the 5-point (10-pixel) rounded corner, outside the curve, so the white
    // background shows.
    EXPECT_EQ(px(image, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));  // cut corner
    // A hidden window shows nothing.
    window->setHidden(true);
    EXPECT_EQ(px(window->renderImage(), 10, 10), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(RenderTest, PresentationValuesAreWhatIsDrawn) {
    // At scale 1, pixel (5, 5) is point (5, 5) of a white view over a black window.
    Screen::setMainScreen({20, 10}, 1);
    auto window = Window::create({0, 0, 20, 10});
    window->setBackgroundColor(Color::blackColor());
    window->makeKeyAndVisible();
    auto v = View::create({0, 0, 20, 10});
    v->setBackgroundColor(Color::whiteColor());
    window->addSubview(v);
    View::animate(1, 0, ViewAnimationOptionCurveLinear, [&] { v->setAlpha(0); });
    ns::testing::advance(0.5);
    // Halfway through a linear one-second fade, white at half alpha over black gives about 255 ×
    // 0.5 ≈ 128, within 2.
    EXPECT_NEAR(px(window->renderImage(), 5, 5)[0], 128, 2);
    // 0.5 + 0.6 seconds is past the one-second end, so the view is fully transparent and only
    // black remains.
    ns::testing::advance(0.6);
    EXPECT_EQ(px(window->renderImage(), 5, 5)[0], 0);
}

TEST_F(RenderTest, SnapshotsDrawTheWholeViewWhereverItStands) {
    auto window = scene();
    auto card = window->subviews()[0];
    // A non-opaque context at scale 1 sized to the card, so the snapshot is 70×50 pixels and keeps
    // alpha where nothing is drawn.
    GraphicsBeginImageContextWithOptions(card->bounds().size, false, 1);
    card->drawViewHierarchyInRect(card->bounds(), false);
    auto snap = GraphicsGetImageFromCurrentImageContext();
    GraphicsEndImageContext();
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->size(), (cg::Size{70, 50}));
    // The card's own top-left is at the snapshot's top-left, not (8, 8) in.
    EXPECT_EQ(px(snap->CGImage(), 35, 3), px(snap->CGImage(), 35, 4));
    std::uint8_t c[4];
    snap->CGImage()->pixelRGBA(35, 25, c);
    // Point (35, 25) is above the gradient's top at 30, inside the card's opaque background.
    EXPECT_EQ(c[3], 255);
    snap->CGImage()->pixelRGBA(0, 0, c);
    EXPECT_LT(c[3], 128);  // rounded corner
}

TEST_F(RenderTest, SceneMatchesTheReferenceImage) {
    // The screen matches the scene window at scale 1, so the render is 160×100 pixels.
    Screen::setMainScreen({160, 100}, 1);
    auto window = scene();
    auto image = window->renderImage();
    std::string reference = std::string(QUORLO_TEST_DIR) + "/reference/scene.png";
    // When the variable is set, the fresh render overwrites the reference before the comparison,
    // so that run passes by construction and records a new baseline.
    if (std::getenv("QUORLO_UPDATE_REFERENCES")) image->writePNG(reference);
    auto expected = cg::Image::decodeFile(reference);
    ASSERT_TRUE(expected) << reference;
    ASSERT_EQ(expected->width(), image->width());
    ASSERT_EQ(expected->height(), image->height());
    // Compared within a tolerance: anti-aliasing may move by a level or two.
    auto a = image->toRGBA(), b = expected->toRGBA();
    long total = 0;
    int bad = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int d = std::abs(int(a[i]) - int(b[i]));
        total += d;
        if (d > 48) ++bad;
    }
    EXPECT_LT(double(total) / a.size(), 1.0);
    EXPECT_LT(bad, 20);
}
