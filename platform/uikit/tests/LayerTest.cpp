/*
 * Tests the layer tree and its rendering. Sublayer lists are edited and layers move between
 * parents. A frame is derived from bounds, position, anchor point and transform, and hit testing
 * follows it. Views create their own layer type through makeBackingLayer. Pixel checks cover
 * masks, shadows, gradients, text truncation, and scrolled content under a gradient mask. render
 * paints a layer over an opaque black bitmap at scale 1, so any pixel that is not black came from
 * the layer.
 */
#include <gtest/gtest.h>

#include "foundation/testing/Testing.h"
#include "uikit/GradientLayer.h"
#include "uikit/Graphics.h"
#include "uikit/Image.h"
#include "uikit/ShapeLayer.h"
#include "uikit/TextLayer.h"
#include "uikit/Transaction.h"
#include "uikit/View.h"

using namespace ui;

namespace {
class LayerTest : public ns::testing::Test {};

// Renders a layer (in its own coordinates) into a w x h bitmap at scale 1 over black.
ns::Ref<cg::Image> render(const ns::Ref<Layer>& layer, int w, int h) {
    auto image = cg::Image::create(w, h);
    // The black fill is the "nothing drawn" value the tests compare against.
    image->fill({0, 0, 0, 1});
    auto ctx = cg::Context::createBitmap(image, 1);
    layer->renderInContext(*ctx);
    // The context is flushed before the bitmap is returned, so callers read finished drawing.
    ctx->flush();
    return image;
}

// Joins sublayer names in order, so a whole list can be checked as one string such as "acb".
std::string names(const ns::Ref<Layer>& parent) {
    std::string s;
    for (auto& l : parent->sublayers()) s += l->name();
    return s;
}

class GradientView : public View {
  public:
    // Gives the view a gradient layer as its own layer instead of a plain one.
    ns::Ref<Layer> makeBackingLayer() override { return GradientLayer::layer(); }
};
}  // namespace

TEST_F(LayerTest, SublayersInsertReplaceAndMoveBetweenParents) {
    auto parent = Layer::layer(), other = Layer::layer();
    std::vector<ns::Ref<Layer>> l;
    for (const char* n : {"a", "b", "c", "d"}) {
        l.push_back(Layer::layer());
        l.back()->setName(n);
    }
    parent->addSublayer(l[0]);
    parent->addSublayer(l[1]);
    // Index 1 puts c between a and b.
    parent->insertSublayerAtIndex(l[2], 1);
    EXPECT_EQ(names(parent), "acb");
    // Placing d below a, the first sublayer, puts it at the front.
    parent->insertSublayerBelow(l[3], l[0]);
    EXPECT_EQ(names(parent), "dacb");
    // d is already a child, so placing it above b moves it from the front to the end instead of
    // adding it twice.
    parent->insertSublayerAbove(l[3], l[1]);
    EXPECT_EQ(names(parent), "acbd");
    // d is taken from the end into c's slot, and c loses its parent.
    parent->replaceSublayer(l[2], l[3]);
    EXPECT_EQ(names(parent), "adb");
    EXPECT_EQ(l[2]->superlayer(), nullptr);
    other->addSublayer(l[0]);  // taken from its old parent
    EXPECT_EQ(names(parent), "db");
    EXPECT_EQ(l[0]->superlayer(), other.get());
    // Setting the list takes a from other, and detaches d and b from parent.
    parent->setSublayers({l[2], l[0]});
    EXPECT_EQ(names(parent), "ca");
    EXPECT_EQ(names(other), "");
    EXPECT_EQ(l[3]->superlayer(), nullptr);
    // Passing the layer its own current list keeps the same order and does not empty it.
    parent->setSublayers(parent->sublayers());  // its own list
    EXPECT_EQ(names(parent), "ca");
}

TEST_F(LayerTest, FrameAnchorPointAndHitTesting) {
    auto layer = Layer::layer();
    layer->setBounds({0, 0, 100, 40});
    // With the default anchor at the centre, position 50,20 is the middle of the 100x40 bounds,
    // which gives frame origin 0,0.
    layer->setPosition({50, 20});
    EXPECT_EQ(layer->frame(), (cg::Rect{0, 0, 100, 40}));
    // Anchor 0,0 makes the position the top-left corner, 50,20.
    layer->setAnchorPoint({0, 0});
    EXPECT_EQ(layer->frame(), (cg::Rect{50, 20, 100, 40}));
    // Scaling by 2 about the anchor doubles the size to 200x80 and keeps the origin at 50,20.
    layer->setTransform(cg::Transform3DMakeScale(2, 2, 1));
    EXPECT_EQ(layer->frame(), (cg::Rect{50, 20, 200, 80}));
    auto child = Layer::layer();
    child->setFrame({10, 10, 10, 10});
    layer->addSublayer(child);
    auto root = Layer::layer();
    root->setFrame({0, 0, 500, 500});
    root->addSublayer(layer);
    // Point 15,15 in the layer lies inside the child's 10 to 20 square; scaled and moved into root
    // it is (80,50), so the child is hit.
    EXPECT_EQ(root->hitTest({50 + 2 * 15, 20 + 2 * 15}), child);
    // (60,25) in root is (5,2.5) in the layer, short of the child's start at 10, so the layer
    // itself is hit.
    EXPECT_EQ(root->hitTest({60, 25}), layer);
    EXPECT_EQ(root->hitTest({5, 5}), root);
    // A point beyond root's 500-wide frame hits nothing.
    EXPECT_EQ(root->hitTest({600, 5}), nullptr);
}

TEST_F(LayerTest, ViewsTakeTheirLayerClass) {
    auto view = View::make<GradientView>({0, 0, 10, 10});
    auto gradient = std::dynamic_pointer_cast<GradientLayer>(view->layer());
    ASSERT_TRUE(gradient);
    // A gradient layer defaults to running from top centre to bottom centre, and the view that
    // made it is its delegate.
    EXPECT_EQ(gradient->startPoint(), (cg::Point{0.5, 0}));
    EXPECT_EQ(gradient->endPoint(), (cg::Point{0.5, 1}));
    EXPECT_EQ(gradient->delegate(), view);
}

TEST_F(LayerTest, MaskShadowGradientShapeAndTextDrawWhereExpected) {
    auto root = Layer::layer();
    root->setFrame({0, 0, 60, 40});
    // A white square masked to its left half.
    auto square = Layer::layer();
    square->setFrame({0, 0, 20, 20});
    square->setBackgroundColor(Color::whiteColor());
    auto mask = Layer::layer();
    mask->setFrame({0, 0, 10, 20});
    mask->setBackgroundColor(Color::blackColor());
    // The opaque mask covers only the left 10 of the 20 points. Pixel 5 shows white, and pixel 15
    // shows the black background.
    square->setMask(mask);
    root->addSublayer(square);
    // A shadowed red square: the shadow shows beside it.
    auto shadowed = Layer::layer();
    shadowed->setFrame({30, 0, 10, 10});
    shadowed->setBackgroundColor(Color::redColor());
    shadowed->setShadowColor(Color::whiteColor());
    shadowed->setShadowOpacity(1);
    shadowed->setShadowOffset({10, 0});
    // Offset 10 with radius 0 copies the square 10 points to the right, at x 40 to 50, so pixel 45
    // is white.
    shadowed->setShadowRadius(0);
    root->addSublayer(shadowed);
    auto image = render(root, 60, 40);
    EXPECT_EQ(image->pixelAt(5, 5), (cg::Color{1, 1, 1, 1}));
    EXPECT_EQ(image->pixelAt(15, 5), (cg::Color{0, 0, 0, 1}));
    EXPECT_EQ(image->pixelAt(35, 5), (cg::Color{1, 0, 0, 1}));
    EXPECT_EQ(image->pixelAt(45, 5), (cg::Color{1, 1, 1, 1}));

    auto gradient = GradientLayer::layer();
    gradient->setFrame({0, 0, 10, 100});
    gradient->setColors({Color::blackColor(), Color::whiteColor()});
    // With locations 0.5 and 1, black holds down to y = 50 and then shades to white at the bottom.
    gradient->setLocations(std::vector<double>{0.5, 1.0});
    auto g = render(gradient, 10, 100);
    EXPECT_LT(g->pixelAt(5, 40).r, 0.02);  // black until halfway
    EXPECT_GT(g->pixelAt(5, 98).r, 0.95);

    auto text = TextLayer::layer();
    text->setFrame({0, 0, 40, 20});
    text->setFontSize(14);
    text->setString("Watch now and later");
    // The string is wider than the 40-point bounds. It is drawn into an 80-wide bitmap, so any lit
    // pixel beyond x = 40 would show that it was not cut.
    text->setTruncationMode(TextLayer::TruncationMode::End);
    auto t = render(text, 80, 20);
    int inked = 0, outside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x) {
            // A pixel counts as lit when its red channel tops 0.5 against the black background.
            bool lit = t->pixelAt(x, y).r > 0.5;
            inked += lit && x < 40;
            outside += lit && x >= 40;
        }
    EXPECT_GT(inked, 10);
    EXPECT_EQ(outside, 0);  // cut to the bounds
}

TEST_F(LayerTest, ShapeStrokeEndChangesAtOnceWithActionsDisabled) {
    auto shape = ShapeLayer::layer();
    // A new shape has a black fill and no stroke colour.
    EXPECT_EQ(shape->fillColor(), Color::blackColor());
    EXPECT_FALSE(shape->strokeColor());
    auto parent = Layer::layer();
    parent->addSublayer(shape);
    render(parent, 1, 1);  // on screen: changes now animate implicitly
    shape->setStrokeEnd(0.5);
    // A strokeEnd change on a rendered layer adds an animation under the key "strokeEnd".
    EXPECT_EQ(shape->animationKeys(), std::vector<std::string>{"strokeEnd"});
    // Removed so that the next check sees only what the transaction adds.
    shape->removeAllAnimations();
    Transaction::begin();
    // With actions disabled, the change adds no animation, and the presentation value is already
    // 0.25.
    Transaction::setDisableActions(true);
    shape->setStrokeEnd(0.25);
    Transaction::commit();
    EXPECT_TRUE(shape->animationKeys().empty());
    EXPECT_EQ(std::get<double>(shape->presentationValueForKeyPath("strokeEnd")), 0.25);
}

TEST_F(LayerTest, AGradientMaskOnTheVisibleAreaFadesScrolledContent) {
    // A tall white content under a container scrolled down by 100, masked by a gradient that
    // covers the visible area: opaque in the top half, fading out over the bottom half.
    auto container = Layer::layer();
    // Bounds origin y = 100 makes content y 100 to 140 visible. Position 10,20 centres the 20x40
    // container in root.
    container->setBounds({0, 100, 20, 40});
    container->setPosition({10, 20});
    auto content = Layer::layer();
    content->setFrame({0, 0, 20, 400});
    content->setBackgroundColor(Color::whiteColor());
    container->addSublayer(content);
    auto fade = GradientLayer::layer();
    fade->setColors({Color::colorWithWhite(0, 1), Color::colorWithWhite(0, 0)});
    fade->setStartPoint({0, 0.5});
    fade->setEndPoint({0, 1});
    // The mask's frame is the container's bounds, origin 0,100, so it covers exactly the visible
    // area. Its gradient runs from y fraction 0.5 to 1: opaque down to screen row 20, about half
    // at row 30, near clear at row 39.
    fade->setFrame(container->bounds());
    container->setMask(fade);
    auto root = Layer::layer();
    root->setBounds({0, 0, 20, 40});
    root->addSublayer(container);
    auto image = render(root, 20, 40);
    EXPECT_EQ(image->pixelAt(10, 2), (cg::Color{1, 1, 1, 1}));
    EXPECT_EQ(image->pixelAt(10, 18), (cg::Color{1, 1, 1, 1}));
    EXPECT_NEAR(image->pixelAt(10, 30).r, 0.5, 0.06);
    EXPECT_LT(image->pixelAt(10, 39).r, 0.06);
}
