#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "graphics/Context.h"
#include "graphics/Image.h"
#include "uikit/Color.h"

namespace ui {

enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };
enum class ImageResizingMode { Tile, Stretch };
enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

// An image: a bitmap with a scale (pixels per point) and an orientation; optionally resizable
// with cap insets, or a sequence of frames.
class Image : public ns::Object {
  public:
    Image(ns::Ref<cg::Image> bitmap, double scale, ImageOrientation orientation);

    // From the resources' `images` folder (then its `generated` folder, then the resources
    // themselves): "<name>@2x.png" on a screen of scale 2 or more when it exists, else
    // "<name>.png" (or the name as given when it has an extension, or ".jpg").
    // nullptr when there is no such image. Images are cached by name.
    static ns::Ref<Image> imageNamed(const std::string& name);
    static ns::Ref<Image> imageWithContentsOfFile(const std::string& path);
    static ns::Ref<Image> imageWithData(const ns::Data& data, double scale = 1);
    static ns::Ref<Image> imageWithCGImage(ns::Ref<cg::Image> bitmap, double scale = 1,
                                           ImageOrientation orientation = ImageOrientation::Up);
    // A 1 x 1 point image of the colour at scale 1.
    static ns::Ref<Image> imageWithColor(const Color& color);
    // Frames shown in turn over `duration` seconds; the first frame gives the size.
    static ns::Ref<Image> animatedImageWithImages(const std::vector<ns::Ref<Image>>& images, double duration);
    static void clearNamedCacheForTesting();

    // In points; width and height swap for the left and right orientations.
    cg::Size size() const;
    double scale() const { return scale_; }
    ImageOrientation imageOrientation() const { return orientation_; }
    const ns::Ref<cg::Image>& CGImage() const { return bitmap_; }
    cg::EdgeInsets capInsets() const { return capInsets_; }
    ImageResizingMode resizingMode() const { return resizingMode_; }
    ImageRenderingMode renderingMode() const { return renderingMode_; }
    const std::vector<ns::Ref<Image>>& images() const { return images_; }
    double duration() const { return duration_; }
    // The name it was loaded by (empty otherwise): lets tests and the view-tree print tell images apart.
    const std::string& name() const { return name_; }

    ns::Ref<Image> resizableImageWithCapInsets(cg::EdgeInsets insets,
                                               ImageResizingMode mode = ImageResizingMode::Tile) const;
    // Caps of `left` and `top` points; the right and bottom caps are the rest less one point.
    ns::Ref<Image> stretchableImageWithLeftCapWidth(int left, int top) const;
    ns::Ref<Image> imageWithRenderingMode(ImageRenderingMode mode) const;
    // The same bitmap redrawn at `size` points (same scale).
    ns::Ref<Image> scaledToSize(cg::Size size) const;

    // Draws into the current graphics context, honouring cap insets and orientation.
    void drawInRect(const cg::Rect& rect) const;
    void drawInRect(const cg::Rect& rect, cg::BlendMode mode, double alpha) const;
    void drawAtPoint(cg::Point point) const;
    void draw(cg::Context& ctx, const cg::Rect& rect) const;

    // Blurs (computed on the pixels). Radius in points; the tint is laid over the blurred image;
    // the saturation factor scales colour saturation; where the mask is opaque the result is
    // blurred, elsewhere the original shows. nullptr for an image without pixels.
    ns::Ref<Image> applyBlurWithRadius(double radius, std::optional<Color> tintColor, double saturationDeltaFactor,
                                       ns::Ref<Image> maskImage) const;
    ns::Ref<Image> applyLightEffect() const;
    ns::Ref<Image> applyExtraLightEffect() const;
    ns::Ref<Image> applyDarkEffect() const;
    ns::Ref<Image> applyTintEffectWithColor(const Color& tint) const;
    // The iterated box blur: `iterations` passes of a box `radius` points wide, then the tint
    // added (lightening) at a quarter of its strength, so a black tint leaves the blur as it is.
    ns::Ref<Image> blurredImageWithRadius(double radius, int iterations, std::optional<Color> tintColor) const;

    std::string describe() const override;

  private:
    ns::Ref<cg::Image> bitmap_;
    double scale_ = 1;
    ImageOrientation orientation_ = ImageOrientation::Up;
    cg::EdgeInsets capInsets_;
    ImageResizingMode resizingMode_ = ImageResizingMode::Tile;
    ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
    std::vector<ns::Ref<Image>> images_;
    double duration_ = 0;
    std::string name_;
};

}  // namespace ui
