/*
 * End-to-end tests of images, drawing contexts, recordings and blur filters, checked through pixel
 * reads. Colours are given as straight components in 0 to 1. A context created with a scale draws
 * in points mapped to that many device pixels, and the expected pixel coordinates reflect this.
 */
#include <gtest/gtest.h>

#include "graphics/Blur.h"
#include "graphics/Context.h"
#include "graphics/Image.h"

using namespace cg;

// Pixel (1, 0) has alpha 0.5 but keeps green 255 after the round trip, which shows the colour is
// not left premultiplied. Pixel (0, 1) was never set and stays transparent.
TEST(Image, PngRoundTripKeepsStraightColours) {
    auto img = Image::create(3, 2);
    img->setPixel(0, 0, {1, 0, 0, 1});
    img->setPixel(1, 0, {0, 1, 0, 0.5});
    img->setPixel(2, 1, {0, 0, 1, 1});
    auto png = img->encodePNG();
    ASSERT_GT(png.length(), 8u);
    EXPECT_EQ(png.bytes[1], 'P');
    auto back = Image::decode(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->height(), 2);
    std::uint8_t px[4];
    back->pixelRGBA(0, 0, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[3], 255);
    back->pixelRGBA(1, 0, px);
    EXPECT_EQ(px[1], 255);
    // 0.5 times 255 is 127.5, so rounding either way is accepted.
    EXPECT_NEAR(px[3], 128, 1);
    back->pixelRGBA(0, 1, px);
    EXPECT_EQ(px[3], 0);
    EXPECT_FALSE(Image::decode(ns::Data::fromString("not an image")));
    // An image with zero width cannot be created and yields a false handle.
    EXPECT_FALSE(Image::create(0, 5));
}

TEST(Image, JpegEncodesAndDecodes) {
    auto img = Image::create(16, 16);
    img->fill({0.2, 0.4, 0.6, 1});
    auto jpg = img->encodeJPEG(0.9);
    auto back = Image::decode(jpg);
    ASSERT_TRUE(back);
    Color c = back->pixelAt(8, 8);
    // JPEG is lossy, so only one channel is checked, with a loose tolerance.
    EXPECT_NEAR(c.b, 0.6, 0.03);
}

TEST(Context, FillsStrokesAndDrawsAtScale) {
    auto img = Image::create(20, 20);
    auto ctx = Context::createBitmap(img, 2);
    ctx->setFillColor({1, 0, 0, 1});
    ctx->fillRect({0, 0, 5, 5});  // 10x10 device pixels
    ctx->setAlpha(0.5);
    ctx->setFillColor({0, 0, 1, 1});
    ctx->fillRect({5, 5, 5, 5});
    ctx->flush();
    // At scale 2 the first rect covers device pixels 0 to 9, so (9, 9) is red and (10, 9) is
    // untouched.
    EXPECT_EQ(img->pixelAt(9, 9), (Color{1, 0, 0, 1}));
    EXPECT_EQ(img->pixelAt(10, 9).a, 0);
    // The alpha of 0.5 applies to the second fill, giving half-transparent blue over a clear
    // background.
    EXPECT_NEAR(img->pixelAt(15, 15).a, 0.5, 0.01);
    EXPECT_NEAR(img->pixelAt(15, 15).b, 1, 0.01);
}

TEST(Context, RecordingReplaysAtAnyScaleAndKnowsItsInk) {
    auto ctx = Context::createRecording();
    ctx->setFillColor({0, 1, 0, 1});
    ctx->fillRect({2, 2, 4, 4});
    auto recording = ctx->finishRecording();
    ASSERT_FALSE(recording->isEmpty());
    // Ink extents are in points and do not depend on the scale used for replay.
    EXPECT_EQ(recording->inkExtents(), (Rect{2, 2, 4, 4}));
    auto empty = Context::createRecording()->finishRecording();
    EXPECT_TRUE(empty->isEmpty());
    auto img = Image::create(20, 20);
    auto out = Context::createBitmap(img, 2);
    out->drawRecording(*recording);
    out->flush();
    // Replayed at scale 2, the rect from 2 to 6 points covers device pixels 4 to 11, so pixel 12
    // lies just outside.
    EXPECT_EQ(img->pixelAt(5, 5), (Color{0, 1, 0, 1}));
    EXPECT_EQ(img->pixelAt(11, 11), (Color{0, 1, 0, 1}));
    EXPECT_EQ(img->pixelAt(12, 12).a, 0);
}

TEST(Context, DrawsImagesUprightAndGradients) {
    auto src = Image::create(2, 2);
    src->setPixel(0, 0, {1, 0, 0, 1});  // top-left red
    src->setPixel(1, 1, {0, 0, 1, 1});
    auto img = Image::create(10, 10);
    auto ctx = Context::createBitmap(img);
    ctx->setInterpolationQuality(InterpolationQuality::None);
    ctx->drawImage({0, 0, 10, 10}, *src);
    ctx->flush();
    // With no interpolation each source pixel becomes a 5x5 block. Red at the top left, (1, 1),
    // shows the image is drawn upright rather than flipped.
    EXPECT_EQ(img->pixelAt(1, 1), (Color{1, 0, 0, 1}));
    EXPECT_EQ(img->pixelAt(8, 8), (Color{0, 0, 1, 1}));
    auto g = Image::create(10, 1);
    auto gctx = Context::createBitmap(g);
    gctx->drawLinearGradient({{0, 0, 0, 1}, {1, 1, 1, 1}}, {}, {0, 0}, {10, 0});
    gctx->flush();
    EXPECT_LT(g->pixelAt(0, 0).r, 0.1);
    EXPECT_GT(g->pixelAt(9, 0).r, 0.9);
}

TEST(Blur, BoxBlurSpreadsAndKeepsTotalsSaturateAndTint) {
    auto img = Image::create(21, 21);
    img->setPixel(10, 10, {1, 1, 1, 1});
    // A single opaque pixel spread over a 5x5 area gives alpha 1/25 at every covered pixel up to 2
    // pixels away. Pixel 13 is 3 away and stays empty.
    boxBlur(*img, 2, 1);
    EXPECT_NEAR(img->pixelAt(10, 10).a, 1.0 / 25, 0.01);
    EXPECT_NEAR(img->pixelAt(12, 12).a, 1.0 / 25, 0.01);
    EXPECT_EQ(img->pixelAt(13, 10).a, 0);
    auto flat = Image::create(4, 4);
    flat->fill({0.5, 0.5, 0.5, 1});
    gaussianBlur(*flat, 5);
    EXPECT_NEAR(flat->pixelAt(0, 0).r, 0.5, 0.01);  // a flat image stays flat

    auto red = Image::create(1, 1);
    red->fill({1, 0, 0, 1});
    saturate(*red, 0);
    Color grey = red->pixelAt(0, 0);
    EXPECT_NEAR(grey.r, grey.g, 0.01);
    // Fully desaturating pure red leaves every channel at red's luminance weight of 0.2126.
    EXPECT_NEAR(grey.r, 0.2126, 0.01);
    auto white = Image::create(1, 1);
    white->fill({1, 1, 1, 1});
    tint(*white, {0, 0, 0, 0.5});
    // Tinting with half-alpha black halves the colour channels, while the image's own alpha stays
    // 1.
    EXPECT_NEAR(white->pixelAt(0, 0).r, 0.5, 0.01);
    EXPECT_EQ(white->pixelAt(0, 0).a, 1);
}
