/*
 * Loads and caches named images, builds images from files, data, bitmaps, colours and frame lists,
 * and draws them with their orientation or as nine-part resizable images. Named images are
 * searched across the resource folders, then kept in a mutex-guarded map keyed by name and screen
 * scale. The derived copies (resizable, rendering mode, blurred) share the source's other fields
 * and leave the source untouched. Drawing goes through draw(), which either transforms the whole
 * bitmap or splits it into nine regions through drawRegion. The blur effects work on a copy of the
 * pixels and return a new image at the same scale and orientation.
 */
#include "uikit/Image.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

#include "foundation/Bundle.h"
#include "graphics/Blur.h"
#include "uikit/Graphics.h"
#include "uikit/Screen.h"

namespace ui {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Guards namedCache(); both are function-local statics, so they are built on first use whatever
// the order of static initialisation.
std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, ns::Ref<Image>>& namedCache() {
    static std::map<std::string, ns::Ref<Image>> cache;
    return cache;
}

bool swapsAxes(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
           o == ImageOrientation::RightMirrored;
}

// Draws the pixel rectangle `src` of the bitmap stretched over `dst` (points).
void drawRegion(cg::Context& ctx, const cg::Image& bitmap, const cg::Rect& src, const cg::Rect& dst) {
    // Empty regions come from zero caps or from caps clamped to a small rect; skipping them also
    // avoids dividing by zero.
    if (src.size.width <= 0 || src.size.height <= 0 || dst.size.width <= 0 || dst.size.height <= 0) return;
    ctx.saveGState();
    ctx.clipToRect(dst);
    double sx = dst.size.width / src.size.width, sy = dst.size.height / src.size.height;
    cg::Rect whole{dst.origin.x - src.origin.x * sx, dst.origin.y - src.origin.y * sy, bitmap.width() * sx,
                   bitmap.height() * sy};
    ctx.drawImage(whole, bitmap);
    ctx.restoreGState();
}
}  // namespace

Image::Image(ns::Ref<cg::Image> bitmap, double scale, ImageOrientation orientation)
    : bitmap_(std::move(bitmap)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

ns::Ref<Image> Image::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    double screenScale = Screen::mainScreen()->scale();
    // The screen scale is part of the key, so the same name gives separate entries at different
    // screen scales.
    std::string key = name + "#" + std::to_string(screenScale);
    {
        std::lock_guard lock(cacheMutex());
        auto it = namedCache().find(key);
        if (it != namedCache().end()) return it->second;
    }
    std::string root = ns::Bundle::mainBundle().resourcePath();
    if (root.empty()) return nullptr;
    std::filesystem::path p(name);
    // replace_extension() strips `p` in place, so "icons/back.png" gives the stem "icons/back" and
    // the extension ".png".
    std::string stem = p.has_extension() ? p.replace_extension().string() : name;
    std::string ext =
        std::filesystem::path(name).has_extension() ? std::filesystem::path(name).extension().string() : "";
    std::vector<std::pair<std::string, double>> candidates;
    for (const std::string& dir : {root + "/images/", root + "/images/generated/", root + "/"}) {
        std::vector<std::string> exts =
            ext.empty() ? std::vector<std::string>{".png", ".jpg"} : std::vector<std::string>{ext};
        for (const auto& e : exts) {
            if (screenScale >= 2) {
                candidates.push_back({dir + stem + "@2x" + e, 2});
            }
            candidates.push_back({dir + stem + e, 1});
            if (screenScale < 2) candidates.push_back({dir + stem + "@2x" + e, 2});
        }
    }
    ns::Ref<Image> image;
    for (const auto& [path, scale] : candidates) {
        // The first file that exists and decodes wins; a file that fails to decode is passed over
        // for the next candidate.
        if (!std::filesystem::exists(path)) continue;
        auto bitmap = cg::Image::decodeFile(path);
        if (!bitmap) continue;
        // The scale comes from the candidate, not the screen: an @2x file found on a 1x screen
        // still has scale 2, so its point size is half its pixel size.
        image = ns::make<Image>(bitmap, scale, ImageOrientation::Up);
        image->name_ = name;
        break;
    }
    // Only hits are cached, so each lookup of a missing name searches the file system again.
    if (image) {
        std::lock_guard lock(cacheMutex());
        namedCache()[key] = image;
    }
    return image;
}

void Image::clearNamedCacheForTesting() {
    std::lock_guard lock(cacheMutex());
    namedCache().clear();
}

ns::Ref<Image> Image::imageWithContentsOfFile(const std::string& path) {
    auto bitmap = cg::Image::decodeFile(path);
    if (!bitmap) return nullptr;
    double scale = path.find("@2x.") != std::string::npos ? 2 : 1;
    return ns::make<Image>(bitmap, scale, ImageOrientation::Up);
}

ns::Ref<Image> Image::imageWithData(const ns::Data& data, double scale) {
    auto bitmap = cg::Image::decode(data);
    if (!bitmap) return nullptr;
    return ns::make<Image>(bitmap, scale, ImageOrientation::Up);
}

ns::Ref<Image> Image::imageWithCGImage(ns::Ref<cg::Image> bitmap, double scale, ImageOrientation orientation) {
    if (!bitmap) return nullptr;
    return ns::make<Image>(std::move(bitmap), scale, orientation);
}

ns::Ref<Image> Image::imageWithColor(const Color& color) {
    // One pixel at scale 1, so the size is 1 x 1 point.
    auto bitmap = cg::Image::create(1, 1);
    bitmap->fill(color.CGColor());
    return ns::make<Image>(bitmap, 1, ImageOrientation::Up);
}

ns::Ref<Image> Image::animatedImageWithImages(const std::vector<ns::Ref<Image>>& images, double duration) {
    if (images.empty() || !images.front()) return nullptr;
    auto first = images.front();
    // The result takes the first frame's bitmap, scale and orientation through the constructor, so
    // that frame's cap insets and rendering mode are not carried over. images_ keeps every frame,
    // including the first.
    auto out = ns::make<Image>(first->bitmap_, first->scale_, first->orientation_);
    out->images_ = images;
    out->duration_ = duration;
    return out;
}

cg::Size Image::size() const {
    if (!bitmap_) return {};
    // Example: 200 x 100 pixels at scale 2 is 100 x 50 points, and 50 x 100 for Left or Right.
    cg::Size s{bitmap_->width() / scale_, bitmap_->height() / scale_};
    return swapsAxes(orientation_) ? cg::Size{s.height, s.width} : s;
}

ns::Ref<Image> Image::resizableImageWithCapInsets(cg::EdgeInsets insets, ImageResizingMode mode) const {
    // A copy of every field, so the name, frames and rendering mode carry over. draw() reads only
    // the insets, not the mode.
    auto out = ns::make<Image>(*this);
    out->capInsets_ = insets;
    out->resizingMode_ = mode;
    return out;
}

ns::Ref<Image> Image::stretchableImageWithLeftCapWidth(int left, int top) const {
    cg::Size s = size();
    // Example: 20 x 10 points with left 5 and top 3 gives right 20 - 5 - 1 = 14 and bottom 10 - 3
    // - 1 = 6. A zero cap also makes its opposite cap zero.
    double right = left > 0 ? std::max(0.0, s.width - left - 1) : 0;
    double bottom = top > 0 ? std::max(0.0, s.height - top - 1) : 0;
    return resizableImageWithCapInsets({static_cast<double>(top), static_cast<double>(left), bottom, right},
                                       ImageResizingMode::Stretch);
}

ns::Ref<Image> Image::imageWithRenderingMode(ImageRenderingMode mode) const {
    auto out = ns::make<Image>(*this);
    out->renderingMode_ = mode;
    return out;
}

ns::Ref<Image> Image::scaledToSize(cg::Size size) const {
    // The offscreen context uses this image's scale, and drawInRect applies the caps and
    // orientation, so the result is already upright.
    GraphicsBeginImageContextWithOptions(size, false, scale_);
    drawInRect({0, 0, size.width, size.height});
    auto out = GraphicsGetImageFromCurrentImageContext();
    GraphicsEndImageContext();
    return out;
}

void Image::draw(cg::Context& ctx, const cg::Rect& rect0) const {
    if (!bitmap_) return;
    // Standardising turns a negative width or height into a positive size with a moved origin.
    cg::Rect rect = cg::RectStandardize(rect0);
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    const cg::EdgeInsets& c = capInsets_;
    bool caps = c.top > 0 || c.left > 0 || c.bottom > 0 || c.right > 0;
    // The caps are used only for Up; any other orientation draws the whole bitmap transformed,
    // with its insets ignored.
    if (orientation_ != ImageOrientation::Up || !caps) {
        ctx.saveGState();
        // Rotating about the rect's centre keeps the drawn image on the rect. For Left and Right,
        // w and h are swapped so that the rotated bitmap fills it.
        ctx.translateCTM(rect.midX(), rect.midY());
        double w = rect.size.width, h = rect.size.height;
        switch (orientation_) {
            case ImageOrientation::Down:
            case ImageOrientation::DownMirrored:
                ctx.rotateCTM(kPi);
                break;
            case ImageOrientation::Left:
            case ImageOrientation::LeftMirrored:
                ctx.rotateCTM(-kPi / 2);
                std::swap(w, h);
                break;
            case ImageOrientation::Right:
            case ImageOrientation::RightMirrored:
                ctx.rotateCTM(kPi / 2);
                std::swap(w, h);
                break;
            default:
                break;
        }
        // The mirror flip comes after the rotation, so it acts along the rotated x axis.
        if (orientation_ == ImageOrientation::UpMirrored || orientation_ == ImageOrientation::DownMirrored ||
            orientation_ == ImageOrientation::LeftMirrored || orientation_ == ImageOrientation::RightMirrored)
            ctx.scaleCTM(-1, 1);
        ctx.drawImage({-w / 2, -h / 2, w, h}, *bitmap_);
        ctx.restoreGState();
        return;
    }
    // Nine parts: the corners keep their size, the edges and the centre stretch. (Tiling a
    // stretchable centre looks the same for the one-colour centres the screens use.)
    double s = scale_;
    double W = bitmap_->width(), H = bitmap_->height();
    // Destination caps are clamped so that they never overlap. With width 10 and caps of 8 and 8,
    // l = 8 and r = 2, the centre column is empty, and the right cap is squeezed into 2 points.
    double l = std::min(c.left, rect.size.width), r = std::min(c.right, rect.size.width - l);
    double t = std::min(c.top, rect.size.height), b = std::min(c.bottom, rect.size.height - t);
    // The source edges are the caps in points times the scale, giving pixel positions in the
    // bitmap.
    double xs[4] = {0, c.left * s, W - c.right * s, W};
    double ys[4] = {0, c.top * s, H - c.bottom * s, H};
    double xd[4] = {rect.origin.x, rect.origin.x + l, rect.maxX() - r, rect.maxX()};
    double yd[4] = {rect.origin.y, rect.origin.y + t, rect.maxY() - b, rect.maxY()};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            drawRegion(ctx, *bitmap_, {xs[j], ys[i], xs[j + 1] - xs[j], ys[i + 1] - ys[i]},
                       {xd[j], yd[i], xd[j + 1] - xd[j], yd[i + 1] - yd[i]});
}

void Image::drawInRect(const cg::Rect& rect) const {
    // Does nothing when there is no current context.
    if (auto* ctx = GraphicsGetCurrentContext()) draw(*ctx, rect);
}

void Image::drawInRect(const cg::Rect& rect, cg::BlendMode mode, double alpha) const {
    auto* ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    // The blend mode and alpha are set inside a save and restore, so they do not leak to later
    // drawing.
    ctx->saveGState();
    ctx->setBlendMode(mode);
    ctx->setAlpha(alpha);
    draw(*ctx, rect);
    ctx->restoreGState();
}

void Image::drawAtPoint(cg::Point point) const {
    cg::Size s = size();
    drawInRect({point.x, point.y, s.width, s.height});
}

ns::Ref<Image> Image::applyBlurWithRadius(double radius, std::optional<Color> tintColor, double saturation,
                                          ns::Ref<Image> maskImage) const {
    // Blurs, then saturates, then restores the original through the mask, then tints. Because the
    // tint comes last, it covers the masked-out areas too. The mask is applied only if the blur or
    // saturation changed something, and it mixes the result with the untouched bitmap_.
    if (!bitmap_ || bitmap_->width() < 1 || bitmap_->height() < 1) return nullptr;
    auto out = bitmap_->copy();
    bool blurred = radius > 1e-4;
    // The radius is in points, so it is multiplied by the scale to get pixels.
    if (blurred) cg::gaussianBlur(*out, radius * scale_);
    if (std::fabs(saturation - 1) > 1e-4) cg::saturate(*out, saturation);
    if (maskImage && maskImage->CGImage() && (blurred || std::fabs(saturation - 1) > 1e-4))
        cg::blendWithMask(*out, *bitmap_, *maskImage->CGImage());
    if (tintColor) cg::tint(*out, tintColor->CGColor());
    return ns::make<Image>(out, scale_, orientation_);
}

ns::Ref<Image> Image::applyLightEffect() const {
    // The presets differ only in their arguments to applyBlurWithRadius, and none of them uses a
    // mask.
    return applyBlurWithRadius(30, Color::colorWithWhite(1.0, 0.3), 1.8, nullptr);
}
ns::Ref<Image> Image::applyExtraLightEffect() const {
    return applyBlurWithRadius(20, Color::colorWithWhite(0.97, 0.82), 1.8, nullptr);
}
ns::Ref<Image> Image::applyDarkEffect() const {
    return applyBlurWithRadius(20, Color::colorWithWhite(0.11, 0.73), 1.8, nullptr);
}
ns::Ref<Image> Image::applyTintEffectWithColor(const Color& tint) const {
    return applyBlurWithRadius(10, tint.colorWithAlphaComponent(0.6), -1.0, nullptr);
}

ns::Ref<Image> Image::blurredImageWithRadius(double radius, int iterations, std::optional<Color> tintColor) const {
    if (!bitmap_ || bitmap_->width() < 1 || bitmap_->height() < 1) return nullptr;
    auto out = bitmap_->copy();
    // The window is forced odd and boxBlur gets half of it. Example: radius 5 at scale 2 gives 10,
    // then 11, then 5. Radius 0.4 at scale 1 gives 0, then 1, so no blur. At least one pass is
    // made.
    int window = static_cast<int>(std::floor(radius * scale_));
    if (window % 2 == 0) ++window;
    if (window > 1) cg::boxBlur(*out, window / 2, std::max(1, iterations));
    if (tintColor && tintColor->alpha() > 0) {
        // The context draws into `out` itself. PlusLighter adds the tint at alpha 0.25 across the
        // whole bitmap, and the flush comes before the bitmap is wrapped.
        auto ctx = cg::Context::createBitmap(out, 1);
        ctx->setBlendMode(cg::BlendMode::PlusLighter);
        ctx->setFillColor(tintColor->colorWithAlphaComponent(0.25).CGColor());
        ctx->fillRect({0, 0, static_cast<double>(out->width()), static_cast<double>(out->height())});
        ctx->flush();
    }
    return ns::make<Image>(out, scale_, orientation_);
}

std::string Image::describe() const {
    cg::Size s = size();
    // The scale is truncated, so 1.5 prints "@1x".
    return "<Image " + (name_.empty() ? std::string() : "\"" + name_ + "\" ") + cg::StringFromSize(s) + " @" +
           std::to_string(static_cast<int>(scale_)) + "x>";
}

}  // namespace ui
