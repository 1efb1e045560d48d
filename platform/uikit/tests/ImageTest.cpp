/*
 * Tests images and their processing. Named images pick a variant by screen scale and come back
 * from a cache. Bitmap contexts produce images, and PNG and JPEG encoding round-trips. Cap insets
 * resize an image, blur, tint and saturation change its pixels, and an image view fits and
 * animates frames on the test clock. Pixels are read through at, which turns one bitmap pixel into
 * a Color so channels can be compared. The fixture resets the main screen and the named-image
 * cache after each test, so scale settings and cached images do not carry over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "foundation/testing/Testing.h"
#include "uikit/Graphics.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Screen.h"

using namespace ui;

namespace {
class ImageTest : public ns::testing::Test {
  protected:
    // Tests change the main screen's scale and fill the named cache, so both go back to their
    // starting state before the base teardown runs.
    void TearDown() override {
        Screen::resetForTesting();
        Image::clearNamedCacheForTesting();
        ns::testing::Test::TearDown();
    }
};

// Builds a w x h point image filled with c. Its bitmap is w*scale by h*scale pixels. The context
// is ended before returning, so no current context is left behind.
ns::Ref<Image> solid(double w, double h, const Color& c, double scale = 1) {
    GraphicsBeginImageContextWithOptions({w, h}, false, scale);
    GraphicsGetCurrentContext()->setFillColor(c.CGColor());
    RectFill({0, 0, w, h});
    auto image = GraphicsGetImageFromCurrentImageContext();
    GraphicsEndImageContext();
    return image;
}

// x and y are pixel coordinates in the bitmap; they match points only at scale 1.
Color at(const ns::Ref<Image>& image, int x, int y) { return Color::fromCGColor(image->CGImage()->pixelAt(x, y)); }
}  // namespace

TEST_F(ImageTest, NamedImagesPreferTwiceTheScaleOnRetinaAndMissingNamesAreNil) {
    struct Case {
        double screenScale;
        double expectedScale;
    };
    // At screen scale 2 the lookup returns the double-resolution variant: size stays 28x28 points
    // while the bitmap is 28*2 = 56 pixels wide. At scale 1 it is 28 pixels wide.
    for (auto c : std::vector<Case>{{2, 2}, {1, 1}}) {
        SCOPED_TRACE(c.screenScale);
        Screen::setMainScreen({320, 568}, c.screenScale);
        auto play = Image::imageNamed("quo_g_btn_play_001");
        ASSERT_TRUE(play);
        EXPECT_EQ(play->size(), (cg::Size{28, 28}));
        EXPECT_EQ(play->scale(), c.expectedScale);
        EXPECT_EQ(play->CGImage()->width(), 28 * c.expectedScale);
        EXPECT_EQ(Image::imageNamed("quo_g_btn_play_001"), play);  // cached
        // Adding the ".png" extension finds the same asset.
        EXPECT_EQ(Image::imageNamed("quo_g_btn_play_001.png")->size(), (cg::Size{28, 28}));
    }
    // An unknown name and the empty name both give a null image instead of failing.
    EXPECT_FALSE(Image::imageNamed("no_such_image"));
    EXPECT_FALSE(Image::imageNamed(""));
}

TEST_F(ImageTest, ImageContextsColourImagesAndEncoding) {
    // A colour image is 1x1 point at scale 1. Red reads back as 1 at alpha 0.5 rather than scaled
    // down by the alpha.
    auto translucent = Image::imageWithColor(Color::colorWithRGBA(1, 0, 0, 0.5));
    EXPECT_EQ(translucent->size(), (cg::Size{1, 1}));
    EXPECT_EQ(translucent->scale(), 1);
    EXPECT_NEAR(at(translucent, 0, 0).alpha(), 0.5, 0.01);
    EXPECT_NEAR(at(translucent, 0, 0).red(), 1, 0.01);

    // A 10x5 point opaque context at scale 3 gives a bitmap 30 pixels wide, while the image still
    // reports 10x5 points.
    GraphicsBeginImageContextWithOptions({10, 5}, true, 3);
    auto opaque = GraphicsGetImageFromCurrentImageContext();
    GraphicsEndImageContext();
    EXPECT_EQ(opaque->CGImage()->width(), 30);
    EXPECT_EQ(opaque->size(), (cg::Size{10, 5}));
    EXPECT_EQ(at(opaque, 0, 0), Color::blackColor());  // an opaque context starts black
    // After the only context has ended, none is current, and asking for an image gives null.
    EXPECT_FALSE(GraphicsGetCurrentContext());
    EXPECT_FALSE(GraphicsGetImageFromCurrentImageContext());

    // The blue image is 4x4 points at scale 2, so 8x8 pixels. Decoding its PNG with scale 2 gives
    // back 8 / 2 = 4 points on each side.
    auto png = ImagePNGRepresentation(solid(4, 4, Color::blueColor(), 2));
    auto back = Image::imageWithData(png, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), (cg::Size{4, 4}));
    // Bytes that don't decode give null. A JPEG at quality 0.8 encodes to data that is not empty.
    EXPECT_FALSE(Image::imageWithData(ns::Data::fromString("garbage")));
    EXPECT_FALSE(ImageJPEGRepresentation(back, 0.8).empty());
}

TEST_F(ImageTest, ResizableImagesKeepTheirCapsAndStretchTheMiddle) {
    // 3 x 3 points: red border one point wide, green centre.
    GraphicsBeginImageContextWithOptions({3, 3}, false, 1);
    auto* ctx = GraphicsGetCurrentContext();
    ctx->setFillColor(Color::redColor().CGColor());
    ctx->fillRect({0, 0, 3, 3});
    ctx->setFillColor(Color::greenColor().CGColor());
    ctx->fillRect({1, 1, 1, 1});
    auto base = GraphicsGetImageFromCurrentImageContext();
    GraphicsEndImageContext();
    // One-point caps on every side leave the 1x1 green centre as the only part that stretches.
    auto resizable = base->resizableImageWithCapInsets({1, 1, 1, 1});
    EXPECT_EQ(resizable->capInsets(), (cg::EdgeInsets{1, 1, 1, 1}));
    GraphicsBeginImageContextWithOptions({20, 10}, false, 1);
    // With interpolation off, stretched pixels keep their exact colours, so the equality checks
    // below can hold.
    GraphicsGetCurrentContext()->setInterpolationQuality(cg::InterpolationQuality::None);
    // In 20x10 the caps keep columns 0 and 19 (and the top and bottom rows) red. The centre
    // stretches over columns 1 to 18 and rows 1 to 8, which puts (1,5) and (18,8) in green.
    resizable->drawInRect({0, 0, 20, 10});
    auto drawn = GraphicsGetImageFromCurrentImageContext();
    GraphicsEndImageContext();
    EXPECT_EQ(at(drawn, 0, 5), Color::redColor());
    EXPECT_EQ(at(drawn, 19, 5), Color::redColor());
    EXPECT_EQ(at(drawn, 1, 5), Color::greenColor());  // the cap stays one point wide
    EXPECT_EQ(at(drawn, 18, 8), Color::greenColor());
    // A left cap of 1 and a top cap of 1 give insets of 1 on all four sides, in Stretch mode.
    auto stretchable = base->stretchableImageWithLeftCapWidth(1, 1);
    EXPECT_EQ(stretchable->capInsets(), (cg::EdgeInsets{1, 1, 1, 1}));
    EXPECT_EQ(stretchable->resizingMode(), ImageResizingMode::Stretch);
}

TEST_F(ImageTest, BlursTintAndSaturateOnPixels) {
    // Left half white, right half black.
    GraphicsBeginImageContextWithOptions({40, 10}, true, 1);
    GraphicsGetCurrentContext()->setFillColor({1, 1, 1, 1});
    RectFill({0, 0, 20, 10});
    auto edge = GraphicsGetImageFromCurrentImageContext();
    GraphicsEndImageContext();
    // Radius 4, no tint, saturation 1, no mask. Pixel 19, beside the edge, comes out mid grey;
    // pixels 2 and 38 lie beyond the radius and keep their colour.
    auto blurred = edge->applyBlurWithRadius(4, std::nullopt, 1, nullptr);
    EXPECT_EQ(blurred->size(), edge->size());
    EXPECT_NEAR(at(blurred, 19, 5).red(), 0.5, 0.12);  // the edge is soft
    EXPECT_NEAR(at(blurred, 2, 5).red(), 1, 0.02);     // far from it, unchanged
    EXPECT_NEAR(at(blurred, 38, 5).red(), 0, 0.02);

    auto dark = edge->applyDarkEffect();
    EXPECT_LT(at(dark, 2, 5).red(), 0.4);  // darkened by the tint
    // A clear 1x1 mask leaves the original where it applies, so pixel 19 stays pure white instead
    // of blurred grey.
    auto masked = edge->applyBlurWithRadius(4, std::nullopt, 1, solid(1, 1, Color::clearColor()));
    EXPECT_EQ(at(masked, 19, 5), Color::whiteColor());  // a clear mask keeps the original

    auto red = solid(4, 4, Color::redColor());
    // Radius 0 with saturation 0 only drains colour: red turns grey, with equal red and green.
    auto grey = red->applyBlurWithRadius(0, std::nullopt, 0, nullptr);
    EXPECT_NEAR(at(grey, 1, 1).red(), at(grey, 1, 1).green(), 0.01);
    auto tinted = edge->applyTintEffectWithColor(Color::blueColor());
    // The blue tint brightens even the black half.
    EXPECT_GT(at(tinted, 38, 5).blue(), 0.5);

    // Blurs the same edge with the three arguments 5, 20 and black. Pixel 19 ends near mid grey,
    // and the far-left pixel stays white.
    auto box = edge->blurredImageWithRadius(5, 20, Color::blackColor());
    EXPECT_NEAR(at(box, 19, 5).red(), 0.5, 0.1);
    EXPECT_NEAR(at(box, 0, 5).red(), 1, 0.05);  // a black tint adds nothing
    // An image with no bitmap gives null from an effect.
    EXPECT_FALSE(Image(nullptr, 1, ImageOrientation::Up).applyLightEffect());
}

TEST_F(ImageTest, ImageViewsFitByContentModeAndAnimateFramesOnTheClock) {
    // Creating the view with an image sizes its frame to the image, 30x10.
    auto view = ImageView::createWithImage(solid(30, 10, Color::redColor()));
    EXPECT_EQ(view->frame(), (cg::Rect{0, 0, 30, 10}));
    // The aspect-fit content mode is carried into the layer as ResizeAspect gravity.
    view->setContentMode(ViewContentMode::ScaleAspectFit);
    EXPECT_EQ(view->layer()->contentsGravity(), ContentsGravity::ResizeAspect);
    auto a = solid(1, 1, Color::redColor()), b = solid(1, 1, Color::greenColor()), c = solid(1, 1, Color::blueColor());
    // Three frames over 0.3 s give 0.1 s per frame. The clock reads a at 0, b after 0.101, c after
    // 0.201, and a again at 0.301 on the second pass. After another 0.3 s, more than the 0.6 s of
    // two passes has gone by, so animating stops and the plain image shows again.
    view->setAnimationImages({a, b, c});
    view->setAnimationDuration(0.3);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), a);
    ns::testing::advance(0.101);
    EXPECT_EQ(view->displayedImage(), b);
    ns::testing::advance(0.1);
    EXPECT_EQ(view->displayedImage(), c);
    ns::testing::advance(0.1);
    EXPECT_EQ(view->displayedImage(), a);  // second pass
    ns::testing::advance(0.3);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), view->image());
}
